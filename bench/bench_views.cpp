// Times the task grid and the category tree over 100,000 tasks: opening the
// database until the first rows are painted, re-filtering, sorting, grouping,
// refreshing the category counts after a batch, and scrolling from the top
// to the bottom. Runs on the offscreen platform unless another is chosen.
#include "bench_data.h"
#include "kernel/database_file.h"
#include "model/task_fields.h"
#include "presentation/task_grid_model.h"
#include "widgets/category_tree_controller.h"
#include "widgets/task_grid.h"
#include "widgets/task_view_controller.h"

#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

namespace quill {

namespace {

double Millis(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

void Report(const char* what, double ms)
{
    std::printf("%-52s %9.1f ms\n", what, ms);
}

} // namespace

} // namespace quill

using namespace quill;

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.qmdb"));
    {
        auto file = std::make_unique<DatabaseFile>();
        file->Open(path, true);
        Kernel kernel;
        kernel.SetStream(std::move(file));
        FillLargeDatabase(kernel, count);
        kernel.Save();
    }
    std::printf("%d tasks\n", count);

    Kernel kernel;
    TaskViewController view(&kernel);
    TaskGrid grid(view.GetTaskDataSource());
    grid.resize(1200, 800);
    view.SetGrid(&grid);
    CategoryTreeController treeCtrl;
    treeCtrl.SetCategoryManager(kernel.GetCategoryManager(), kernel.GetTaskManager());
    treeCtrl.SetFacade(&kernel);
    CategoryTree tree;
    treeCtrl.SetTree(&tree);
    grid.show();
    tree.show();
    QApplication::processEvents();

    Report("open: load the file and paint the first rows", Millis([&] {
               auto file = std::make_unique<DatabaseFile>();
               file->Open(path, false);
               kernel.SetStream(std::move(file));
               kernel.Load(false);
               grid.View()->viewport()->repaint();
               tree.viewport()->repaint();
           }));
    std::printf("  rows shown: %d\n", grid.Model()->rowCount());
    Report("  of which the grid's reload and first paint", Millis([&] {
               grid.Reload();
               grid.View()->viewport()->repaint();
           }));

    const int status = TaskGridColumnOfField(tfStatus);
    Report("re-filter: status Open picked in the column filter",
           Millis([&] { view.ApplyColumnFilter(status, 1); }));
    std::printf("  rows shown: %zu\n", grid.Model()->DisplayOrder().size());
    Report("re-filter: the condition removed again",
           Millis([&] { view.ApplyColumnFilter(status, -1); }));

    Report("sort by due date",
           Millis([&] { grid.SortBy(TaskGridColumnOfField(tfDueDateTime), Qt::AscendingOrder); }));
    grid.ClearSorting();
    Report("group by category", Millis([&] {
               grid.GroupBy(TaskGridColumnOfField(tfCategoryId));
               grid.View()->viewport()->repaint();
           }));
    std::printf("  group rows: %d\n", grid.Model()->rowCount());
    grid.Ungroup(TaskGridColumnOfField(tfCategoryId));

    grid.View()->selectAll();
    Report("all rows selected: a reload keeps the selection", Millis([&] { view.Refresh(); }));
    std::printf("  selected: %zu\n", grid.SelectedRecords().size());
    grid.ClearSelection();

    TaskManager* tasks = kernel.GetTaskManager();
    Report("batch of 100 done toggles: grid and all category counts", Millis([&] {
               UpdateBatch batch(&kernel);
               for (int i = 0; i < 100; ++i)
                   tasks->ToggleDone(i * 7);
           }));
    Report("one task changed outside a batch: grid and counts",
           Millis([&] { tasks->ToggleDone(3); }));

    // A full scroll, one page at a time, painting each page.
    QScrollBar* bar = grid.View()->verticalScrollBar();
    bar->setValue(0);
    double slowest = 0;
    int pages = 0;
    const double total = Millis([&] {
        while (true) {
            slowest = std::max(slowest, Millis([&] { grid.View()->viewport()->repaint(); }));
            ++pages;
            if (bar->value() >= bar->maximum())
                break;
            bar->setValue(bar->value() + bar->pageStep());
        }
    });
    Report("scroll top to bottom, page by page, painted", total);
    std::printf("  pages: %d, slowest page %.2f ms, average %.2f ms\n", pages, slowest,
                total / std::max(1, pages));
    return 0;
}
