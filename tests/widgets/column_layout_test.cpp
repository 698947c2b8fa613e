// Column layouts of the task grid, stored in the database, offscreen.
#include "kernel/column_list.h"
#include "kernel/database_file.h"
#include "model/task.h"
#include "model/task_fields.h"
#include "model/task_manager.h"
#include "presentation/column_layout_controller.h"
#include "presentation/task_data_source.h"
#include "presentation/task_grid_model.h"
#include "widgets/app_context.h"
#include "widgets/main_window.h"
#include "widgets/task_grid.h"
#include "widgets/window_fixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace quill {

namespace {

// Takes the task grid's column arrangement through its life in a real main window: changed in the
// grid, saved under a name, stored with the database and read back after a restart. SetUp writes
// three tasks before the window opens, and Reopen starts the window again on the same data. The
// tests act through the grid, its header, the layout controller or the combo box and read the
// outcome back from the grid. Message boxes are answered No unless a test says otherwise, and
// their texts are kept for checking.
class ColumnLayoutTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        WriteDatabase([](Kernel& k) {
            for (const char* name : {"b", "a", "c"}) {
                Task* task = k.Tasks()->CreateTask();
                task->SetName(QString::fromLatin1(name));
                task->SetCategory(k.Categories()->GetRoot()->Children(0));
            }
        });
        Reopen();
    }
    // Looks the combo box up anew after each start. Header and action pointers that a test took
    // earlier belong to the previous window and have to be fetched again too.
    void Reopen()
    {
        Start();
        combo = window->findChild<QComboBox*>(QStringLiteral("cbColumnLayouts"));
        // A fatal failure during SetUp keeps the test body from running, so no test starts with a
        // null combo.
        ASSERT_NE(combo, nullptr);
    }
    TaskGrid* Grid() { return window->Grid(); }
    ColumnLayoutController& Layouts() { return dm->ColumnLayouts(); }
    QStringList ComboItems() const
    {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items.append(combo->itemText(i));
        return items;
    }
    QComboBox* combo = nullptr;
    BoxAnswerer boxes{QMessageBox::No};
    // Another name for the list in boxes, so it also shows questions asked later. It stands after
    // boxes because members are initialised in the order of declaration.
    QStringList& questions = boxes.texts;
};

} // namespace

// A layout comes back after the database is reopened: order, visibility,
// widths, grouping and sorting.
TEST_F(ColumnLayoutTest, ALayoutSurvivesSaveAndReopen)
{
    EXPECT_EQ(ComboItems(), QStringList{QStringLiteral("Default Task View Layout")});
    QAction* remove = window->findChild<QAction*>(QStringLiteral("actionDeleteColumnLayout"));
    window->UpdateCommands();
    EXPECT_FALSE(remove->isEnabled()) << "a single layout cannot be deleted";

    const int name = TaskGridColumnOfField(tfName);
    const int priority = TaskGridColumnOfField(tfPriority);
    const int status = TaskGridColumnOfField(tfStatus);
    QHeaderView* header = Grid()->View()->header();
    // moveSection takes visual positions while name is a logical index, hence the conversion.
    header->moveSection(header->visualIndex(name), 0);
    header->resizeSection(name, 333);
    Grid()->SetColumnVisible(status, false);
    Grid()->GroupBy(priority);
    const int due = TaskGridColumnOfField(tfDueDateTime);
    // SortBy sets the first sort key and AddSort puts a second one behind it, so tasks with the
    // same due date are ordered by name.
    Grid()->SortBy(due, Qt::AscendingOrder);
    Grid()->AddSort(name, Qt::DescendingOrder);
    // Measured after the hiding, grouping and sorting, so it describes the arrangement that is
    // saved next.
    const double ratio = double(header->sectionSize(name)) / header->sectionSize(due);
    {
        // Within this block name is the answerer and hides the column index of the same name.
        TextAnswerer name(QStringLiteral("Work"));
        Layouts().SaveCurrentAsAsk();
        EXPECT_EQ(name.captions, QStringList{QStringLiteral("Default Task View Layout")})
            << "the current layout's name is proposed";
    }
    EXPECT_EQ(ComboItems(),
              (QStringList{QStringLiteral("Default Task View Layout"), QStringLiteral("Work")}));
    EXPECT_EQ(combo->currentText(), QStringLiteral("Work"));
    dm->GetKernel().Save();

    Reopen();
    header = Grid()->View()->header();
    EXPECT_EQ(combo->currentText(), QStringLiteral("Work"));
    EXPECT_EQ(header->logicalIndex(0), name);
    // Columns share the grid's width: the stored widths come back in proportion.
    EXPECT_NEAR(double(header->sectionSize(name)) / header->sectionSize(due), ratio, ratio * 0.15);
    EXPECT_FALSE(Grid()->IsColumnVisible(status));
    EXPECT_EQ(Grid()->Model()->GroupColumns(), std::vector<int>{priority});
    using Sort = TaskGridModel::SortSpec;
    EXPECT_EQ(Grid()->Model()->Sorts(),
              (std::vector<Sort>{{due, Qt::AscendingOrder}, {name, Qt::DescendingOrder}}))
        << "both sorted columns in their order of priority";

    // Choosing the default layout brings its arrangement back.
    combo->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, which Qt reserves for a choice made by the user, so
    // the test emits it itself.
    Q_EMIT combo->activated(0);
    EXPECT_TRUE(Grid()->IsColumnVisible(status));
    EXPECT_TRUE(Grid()->Model()->GroupColumns().empty());
}

TEST_F(ColumnLayoutTest, NamesClashWithoutRegardToCaseAndDeletingMovesOn)
{
    {
        TextAnswerer name(QStringLiteral("work"));
        Layouts().SaveCurrentAsAsk();
    }
    // Hidden only after "work" was saved, so the column can be visible again at the end only if a
    // layout has been applied.
    Grid()->SetColumnVisible(TaskGridColumnOfField(tfStatus), false);
    boxes.Answer(QMessageBox::No);
    EXPECT_FALSE(Layouts().SaveAs(QStringLiteral("Work")));
    EXPECT_EQ(questions,
              QStringList{QStringLiteral(
                  "The Layout with name 'Work' already exists.\rDo you want to replace it?")});
    EXPECT_EQ(ComboItems().size(), 2);

    window->UpdateCommands();
    EXPECT_TRUE(
        window->findChild<QAction*>(QStringLiteral("actionDeleteColumnLayout"))->isEnabled());
    // DeleteCurrent has to go through here, so a confirmation may no longer be answered with No.
    boxes.Answer(QMessageBox::Yes);
    Layouts().DeleteCurrent();
    EXPECT_EQ(ComboItems(), QStringList{QStringLiteral("Default Task View Layout")});
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_TRUE(Grid()->IsColumnVisible(TaskGridColumnOfField(tfStatus)))
        << "the remaining layout is applied";
}

// A column moved by the user goes into the current layout when the database
// is saved, without a question.
TEST_F(ColumnLayoutTest, AChangedArrangementIsSavedWithTheDatabase)
{
    QHeaderView* header = Grid()->View()->header();
    const int priority = TaskGridColumnOfField(tfPriority);
    header->moveSection(header->visualIndex(priority), 0);
    EXPECT_TRUE(Layouts().Changed());
    dm->GetKernel().Save();
    EXPECT_FALSE(Layouts().Changed());
    EXPECT_TRUE(questions.isEmpty());
    Reopen();
    EXPECT_EQ(Grid()->View()->header()->logicalIndex(0), priority);
}

TEST_F(ColumnLayoutTest, TheColumnsMenuShowsAndHidesColumnsAndMarksTheLayout)
{
    auto* menu = window->findChild<QMenu*>(QStringLiteral("Tasks List Columns"));
    ASSERT_NE(menu, nullptr);
    // The menu is never opened on screen, so its opening signal is sent by hand before the entries
    // are read.
    Q_EMIT menu->aboutToShow();
    QAction* status = nullptr;
    for (QAction* entry : menu->actions()) {
        EXPECT_NE(entry->text(), QStringLiteral("Note")) << "the note is the preview row";
        if (entry->text() == QStringLiteral("Status"))
            status = entry;
    }
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->isChecked());
    // Cleared first, so a set flag afterwards comes from the menu entry.
    Layouts().SetChanged(false);
    status->trigger();
    EXPECT_FALSE(Grid()->IsColumnVisible(TaskGridColumnOfField(tfStatus)));
    EXPECT_TRUE(Layouts().Changed());
}

} // namespace quill
