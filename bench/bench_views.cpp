// Times the task grid and the category tree over 100,000 tasks: opening the
// database until the first rows are painted, re-filtering, sorting, grouping,
// refreshing the category counts after a batch, and scrolling from the top
// to the bottom. Every step but the scroll runs several times (the first
// argument after the task count, 5 by default); the median and the fastest
// run are reported. "--no-scroll" as third argument leaves the scroll out.
// Runs on the offscreen platform unless another is chosen.
#include "bench_data.h"
#include "kernel/database_file.h"
#include "model/filter_field.h"
#include "model/filter_item.h"
#include "model/filter_manager.h"
#include "model/filter_struct.h"
#include "model/task_fields.h"
#include "model/undo_journal.h"
#include "presentation/application_prop_manager.h"
#include "presentation/category_tree_controller.h"
#include "presentation/database_commands.h"
#include "presentation/filter_bar_controller.h"
#include "presentation/task_grid_model.h"
#include "presentation/task_view_controller.h"
#include "support/no_dialogs.h"
#include "support/scripted_prompt.h"
#include "widgets/category_tree.h"
#include "widgets/filter_bar.h"
#include "widgets/filter_property_grid.h"
#include "widgets/task_grid.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace quill {

namespace {

// Wall time in fractional milliseconds, by a clock that never goes back. Calls can be nested, as
// the scroll at the end of main() does.
double Millis(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Must stay at 1 or more: Repeat() reads the median and the first element without checking for an
// empty list.
int gRuns = 5;

void Report(const char* what, double ms)
{
    std::printf("%-52s %9.1f ms\n", what, ms);
}

// Runs `prepare` (untimed) and `work` (timed) the set number of times and
// reports the median and the fastest run.
void Repeat(const char* what, const std::function<void()>& work,
            const std::function<void()>& prepare = {})
{
    std::vector<double> times;
    for (int i = 0; i < gRuns; ++i) {
        if (prepare)
            prepare();
        times.push_back(Millis(work));
    }
    // Sorted, the middle element is the median and the first the best. With 5 runs the median is
    // index 2; with 4 it is also index 2, the slower of the middle two.
    std::sort(times.begin(), times.end());
    std::printf("%-52s %9.1f ms  (best %.1f)\n", what, times[times.size() / 2], times.front());
}

} // namespace

} // namespace quill

using namespace quill;

int main(int argc, char** argv)
{
    // Has to be set before the QApplication is constructed, which picks the platform then.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    if (argc > 2)
        gRuns = std::max(1, std::atoi(argv[2]));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.qmdb"));
    WriteLargeDatabase(path, count);
    std::printf("%d tasks\n", count);

    Kernel kernel;
    kernel.EnableUndo(); // as the window does: every change below is kept for undo
    TaskViewController view(&kernel);
    TaskGrid grid(&view);
    grid.resize(1200, 800);
    CategoryTreeController treeCtrl;
    treeCtrl.SetCategoryManager(kernel.Categories(), kernel.Tasks());
    treeCtrl.SetKernel(&kernel);
    CategoryTree tree(&treeCtrl);
    grid.show();
    tree.show();
    // Handles the events of showing both widgets now, so that the first timed step doesn't pay for
    // them.
    QApplication::processEvents();

    // Both paints use repaint(), which paints before it returns. update() would only queue the
    // painting, and it would fall outside the measured time.
    Repeat(
        "open: load the file and paint the first rows",
        [&] {
            auto file = std::make_unique<DatabaseFile>();
            file->Open(path, false);
            kernel.SetStream(std::move(file));
            kernel.Load(false);
            grid.View()->viewport()->repaint();
            tree.viewport()->repaint();
        },
        [&] { kernel.TakeStream().reset(); }); // the file is opened anew
    std::printf("  rows shown: %d\n", grid.Model()->rowCount());
    Repeat("  of which the grid's reload and first paint", [&] {
        grid.Reload();
        grid.View()->viewport()->repaint();
    });

    const int status = TaskGridColumnOfField(tfStatus);
    // The untimed step lifts the condition before each run, or the later runs would pick a status
    // that is already set. Repeat() ends with the timed step, so the filter is still on when the
    // rows are counted below.
    Repeat(
        "re-filter: status Open picked in the column filter",
        [&] { view.ApplyColumnFilter(status, 1); }, [&] { view.ApplyColumnFilter(status, -1); });
    std::printf("  rows shown: %zu\n", grid.Model()->DisplayOrder().size());
    Repeat(
        "re-filter: the condition removed again", [&] { view.ApplyColumnFilter(status, -1); },
        [&] { view.ApplyColumnFilter(status, 1); });
    view.ApplyColumnFilter(status, -1);

    // A stored preset: names holding "garden".
    FilterManager* filters = kernel.Filters();
    static_cast<FilterItemField_String*>(
        filters->WorkItem()->AddField(kKindString, QStringLiteral("FTaskName")))
        ->SetText(QStringLiteral("garden"));
    filters->SavePreset(QStringLiteral("Garden"));
    // Empties the working filter and announces it with Changed(). It serves as the untimed step
    // and also cleans up between the measurements.
    const auto clearFilter = [&] {
        filters->WorkItem()->RemoveFields(false);
        filters->Changed();
    };
    clearFilter();
    Repeat(
        "filter preset applied (names holding a word)", [&] { filters->ApplyPreset(0); },
        clearFilter);
    std::printf("  rows shown: %zu\n", grid.Model()->DisplayOrder().size());
    clearFilter();

    // The filter bar's rows, as a user fills them.
    FilterBarController filterBar;
    filterBar.SetKernel(&kernel);
    FilterPropertyGrid rows;
    FilterBar barWidgets(filterBar, QString());
    barWidgets.SetGrid(&rows);
    Repeat(
        "filter bar: a name typed and applied with Enter",
        [&] {
            // setText() emits textChanged but not textEdited, and Enter is the signal emitted by
            // hand, so no key events are part of the time.
            rows.NameEdit()->setText(QStringLiteral("garden"));
            Q_EMIT rows.NameEdit()->returnPressed();
        },
        [&] { filterBar.ClearFilter(); });
    std::printf("  rows shown: %zu\n", grid.Model()->DisplayOrder().size());
    filterBar.ClearFilter();
    Repeat(
        "filter bar: \"Uncompleted\" chosen", [&] { Q_EMIT rows.completionChosen(2); },
        [&] { filterBar.ClearFilter(); });
    std::printf("  rows shown: %zu\n", grid.Model()->DisplayOrder().size());
    filterBar.ClearFilter();
    barWidgets.SetGrid(nullptr);

    Repeat(
        "sort by due date",
        [&] { grid.SortBy(TaskGridColumnOfField(tfDueDateTime), Qt::AscendingOrder); },
        [&] { grid.ClearSorting(); });
    Repeat(
        "sort by priority, then by due date",
        [&] {
            // The order of the list is the order of precedence: due dates decide only among tasks
            // of equal priority.
            grid.SetSorts({{TaskGridColumnOfField(tfPriority), Qt::DescendingOrder},
                           {TaskGridColumnOfField(tfDueDateTime), Qt::AscendingOrder}});
        },
        [&] { grid.ClearSorting(); });
    grid.ClearSorting();
    const int category = TaskGridColumnOfField(tfCategoryId);
    Repeat(
        "group by category",
        [&] {
            grid.GroupBy(category);
            grid.View()->viewport()->repaint();
        },
        [&] { grid.Ungroup(category); });
    // Without a parent, rowCount() counts the top-level rows, which are the groups now and no
    // longer the tasks.
    std::printf("  group rows: %d\n", grid.Model()->rowCount());
    grid.Ungroup(category);

    Repeat(
        "all rows selected: a reload keeps the selection", [&] { view.Refresh(); },
        [&] { grid.View()->selectAll(); });
    std::printf("  selected: %zu\n", view.SelectedRecords().size());
    // Drops the selection of all rows, so that the steps below are not measured with it.
    view.ClearSelection();

    TaskManager* tasks = kernel.Tasks();
    Repeat("batch of 100 done toggles: grid and all category counts", [&] {
        // The batch ends with the lambda, so what its end sets off is timed too. The numbers run
        // from 0 to 693 in steps of 7, and each run flips the same 100 tasks again.
        UpdateBatch batch(&kernel);
        for (int i = 0; i < 100; ++i)
            tasks->ToggleDone(i * 7);
    });
    Repeat("one task changed outside a batch: grid and counts", [&] { tasks->ToggleDone(3); });

    UndoJournal* journal = kernel.Journal();
    Repeat(
        "undo of a batch of 100 done toggles", [&] { journal->Undo(); },
        [&] {
            // The scope closes the batch before the timed Undo() starts, which then takes back all
            // 100 toggles as one step.
            UpdateBatch batch(&kernel);
            for (int i = 0; i < 100; ++i)
                tasks->ToggleDone(i * 7);
        });
    // Kept by id, since the same tasks are deleted and restored many times over: positions shift
    // with each removal, and a pointer need not outlive it.
    std::vector<QUuid> tenth;
    for (int i = 0; i < tasks->Count(); i += 10)
        tenth.push_back(tasks->Items(i)->GetUuid());
    const auto deleteTenth = [&] {
        UpdateBatch batch(&kernel);
        for (const QUuid& id : tenth)
            if (Task* task = tasks->FindByUuid(id))
                tasks->Remove(task); // as a delete of the selection does
    };
    const int whole = tasks->Count();
    // Before each run but the first, the previous delete is undone. On the first run the count is
    // still whole, and an Undo() then would take back an older step instead.
    Repeat("every tenth task deleted in one batch, kept for undo", deleteTenth, [&] {
        if (tasks->Count() < whole)
            journal->Undo();
    });
    std::printf("  deleted: %zu, the history holds %d steps in %.1f MB\n", tenth.size(),
                journal->StepCount(), double(journal->Bytes()) / 1e6);
    // The last run left its tasks deleted. They are put back here because the next measurement
    // swaps the roles: it deletes untimed and times the undo.
    journal->Undo();
    Repeat(
        "  and put back by undo", [&] { journal->Undo(); }, deleteTenth);
    std::printf("  tasks: %d\n", tasks->Count());

    // A "Done" tick as the window makes it: the change, then a save. Timed is
    // what the interface thread waits for before it takes input again.
    ScriptedPrompt prompt;
    NoDialogs dialogs;
    ApplicationPropManager props;
    // Keeps the settings in the temporary directory, away from those of the user.
    props.SetSettingsFile(dir.filePath(QStringLiteral("bench.dsk")));
    DatabaseCommands commands(kernel, props, prompt, dialogs);
    commands.SetBackgroundSaves(true);
    // The untimed step waits for the save the previous run started, so that no run has to compete
    // with it.
    Repeat(
        "a Done tick and its save, written in the background",
        [&] {
            tasks->ToggleDone(5);
            commands.SaveDatabase();
        },
        [&] { commands.WaitForSaves(); });
    commands.SetBackgroundSaves(false);
    Repeat("  the same, the save written before the tick returns", [&] {
        tasks->ToggleDone(5);
        commands.SaveDatabase();
    });
    if (!prompt.errors.isEmpty())
        std::printf("  save failed: %s\n", qPrintable(prompt.errors.join(QLatin1Char('\n'))));

    // The option is read only as the third argument, so the task count and the number of runs have
    // to be given before it.
    if (argc > 3 && qstrcmp(argv[3], "--no-scroll") == 0)
        return 0;
    // A full scroll, one page at a time, painting each page.
    QScrollBar* bar = grid.View()->verticalScrollBar();
    bar->setValue(0);
    double slowest = 0;
    int pages = 0;
    const double total = Millis([&] {
        while (true) {
            // Painted before the end is tested, so the last page counts too. setValue() stops at
            // the maximum: with a maximum of 250 and a page step of 100 the positions are 0, 100,
            // 200 and 250, four pages.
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
