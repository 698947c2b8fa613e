// The "Filters Bar" presets in the window, offscreen, on a real database.
#include "base/settings.h"
#include "kernel/database_file.h"
#include "model/filter_field.h"
#include "model/filter_item.h"
#include "model/filter_manager.h"
#include "model/filter_struct.h"
#include "model/task.h"
#include "model/task_fields.h"
#include "model/task_manager.h"
#include "presentation/filter_bar_controller.h"
#include "presentation/task_grid_model.h"
#include "widgets/app_context.h"
#include "widgets/filter_bar.h"
#include "widgets/filter_editors.h"
#include "widgets/filter_property_grid.h"
#include "widgets/main_window.h"
#include "widgets/task_grid.h"
#include "widgets/window_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace quill {

namespace {

// Drives the presets list, the filter rows, their drop-down editors and the presets menu of a real
// window, and checks them against the kernel's working filter and the rows left in the task grid.
// SetUp writes four tasks and two presets to a database, then Reopen starts the window and looks
// up its widgets. The helpers act as a user would and process events before returning, so a test
// can read the result at once. The presets list and the rows are two views of one filter: a change
// in either must show in the other.
class FilterBarTest : public WindowFixture
{
protected:
    // Both presets come from one working filter whose name text changes between the saves, so a
    // preset has to keep the text it was saved with. "Calls" then matches two of the four tasks
    // and "Mail" one.
    void SetUp() override
    {
        WindowFixture::SetUp();
        WriteDatabase([](Kernel& k) {
            for (const char* name : {"call Ann", "mail Bob", "call Carl", "buy milk"}) {
                Task* task = k.Tasks()->CreateTask();
                task->SetName(QString::fromLatin1(name));
                task->SetCategory(k.Categories()->GetRoot()->Children(0));
            }
            FilterManager* filters = k.Filters();
            static_cast<FilterItemField_String*>(
                filters->WorkItem()->AddField(kKindString, QStringLiteral("FTaskName")))
                ->SetText(QStringLiteral("call"));
            filters->SavePreset(QStringLiteral("Calls"));
            // The field added for "Calls" is still in the working filter, so it is found and
            // changed here instead of added a second time.
            static_cast<FilterItemField_String*>(
                filters->WorkItem()->FindField(QStringLiteral("FTaskName")))
                ->SetText(QStringLiteral("mail"));
            filters->SavePreset(QStringLiteral("Mail"));
            // Without this the window would start with the "mail" condition still set, not with
            // all four tasks and "Custom".
            filters->WorkItem()->RemoveFields(false);
        });
        Reopen();
    }
    // The widgets belong to the window just started, so both pointers are fetched again at each
    // start. A failed ASSERT leaves this helper but not the test that called it.
    void Reopen()
    {
        Start();
        presets = window->FiltersBar()->findChild<QComboBox*>(QStringLiteral("cbFilterPresets"));
        ASSERT_NE(presets, nullptr);
        grid = window->FiltersBar()->findChild<FilterPropertyGrid*>();
        ASSERT_NE(grid, nullptr);
    }
    // A bold caption marks a row that holds a condition; the row is given by its ff number.
    bool Bold(int row) const { return grid->Caption(row)->font().bold(); }
    // Setting the text alone applies nothing; the Return key does.
    void EnterName(const QString& text)
    {
        grid->NameEdit()->setText(text);
        QTest::keyClick(grid->NameEdit(), Qt::Key_Return);
        QApplication::processEvents();
    }
    // The value is the item's data, not its position in the list.
    void ChooseCompletion(int value)
    {
        QComboBox* list = grid->CompletionList();
        const int index = list->findData(value);
        list->setCurrentIndex(index);
        // Qt emits activated for a user's choice, not for setCurrentIndex, so the signal is sent
        // by hand.
        Q_EMIT list->activated(index);
        QApplication::processEvents();
    }
    // Opens the editor of a row and returns it, or null if the open editor is of another type. The
    // EXPECT merely records a failure, so callers check for null before using the result.
    template <typename Editor> Editor* DropDown(int row)
    {
        grid->Field(row)->showPopup();
        QApplication::processEvents();
        auto* editor = dynamic_cast<Editor*>(window->FilterBarWidgets().OpenEditor());
        EXPECT_TRUE(editor && editor->isVisible()) << "row " << row;
        return editor;
    }
    const FilterItem* Current() { return dm->GetKernel().Filters()->WorkItem(); }
    // The screen with the window and its open drop-down, when screenshots are asked for.
    void Shoot(const char* name)
    {
        const QByteArray shots = qgetenv("QUILLMATE_SCREENSHOT_DIR");
        if (shots.isEmpty())
            return;
        // Gives the window and the drop-down time to be painted before the grab.
        QTest::qWait(300);
        // The drop-down can reach beyond the window's frame, so the area grown to hold both is cut
        // from the screen; grabbing the window alone could miss part of it.
        QRect area = window->frameGeometry();
        if (const QWidget* editor = window->FilterBarWidgets().OpenEditor())
            area = area.united(editor->frameGeometry());
        EXPECT_TRUE(
            window->screen()
                ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                .save(QString::fromLocal8Bit(shots) + QLatin1Char('/') + QLatin1String(name)));
    }
    // Counts what the grid shows after filtering, not the tasks in the kernel.
    int Rows() const { return static_cast<int>(window->Grid()->Model()->DisplayOrder().size()); }
    // The index follows the order of saving: 0 is "Calls", 1 is "Mail". As in ChooseCompletion,
    // the signal has to be sent by hand.
    void Choose(int index)
    {
        presets->setCurrentIndex(index);
        Q_EMIT presets->activated(index);
        QApplication::processEvents();
    }

    QComboBox* presets = nullptr;
    FilterPropertyGrid* grid = nullptr;
};

} // namespace

TEST_F(FilterBarTest, AChosenPresetFiltersTheGridAndIsThereAfterReopening)
{
    EXPECT_EQ(presets->count(), 2);
    // "Custom" stands for a filter equal to no preset and is not counted among the two entries.
    EXPECT_EQ(presets->currentText(), QStringLiteral("Custom"));
    EXPECT_EQ(Rows(), 4);
    Choose(0);
    EXPECT_EQ(presets->currentText(), QStringLiteral("Calls"));
    EXPECT_EQ(Rows(), 2);
    // Saved before the restart, so that the file holds the chosen filter when the second window
    // loads it.
    dm->GetKernel().Save();
    Reopen();
    EXPECT_EQ(presets->currentText(), QStringLiteral("Calls"));
    EXPECT_EQ(Rows(), 2);

    // A change made elsewhere (a column filter) shows as "Custom" at once.
    dm->TaskView().ApplyColumnFilter(TaskGridColumnOfField(tfPriority), 4);
    // The list is brought up to date through the event loop, so events run before it is read.
    QApplication::processEvents();
    EXPECT_EQ(presets->currentText(), QStringLiteral("Custom"));
}

TEST_F(FilterBarTest, NewAndDeletePresets)
{
    // With "Mail" applied, the preset made next gets the same condition, which gives two equal
    // presets to choose between.
    Choose(1);
    ASSERT_EQ(Rows(), 1);
    {
        // The answerer has to exist before the call, because the question for the name holds up
        // NewPreset until it is answered. The block ends it before the next question is asked.
        TextAnswerer name(QStringLiteral("Mail again"));
        dm->FilterBar().NewPreset();
        EXPECT_EQ(name.captions, QStringList{QStringLiteral("Enter filter preset name")});
    }
    EXPECT_EQ(presets->count(), 3);
    EXPECT_EQ(presets->currentText(), QStringLiteral("Mail again"))
        << "of two equal presets the later is selected";

    BoxAnswerer yes(QMessageBox::Yes);
    dm->FilterBar().DeletePreset();
    EXPECT_EQ(yes.texts,
              QStringList{QStringLiteral("Do you want to delete filter preset 'Mail again'?")});
    EXPECT_EQ(presets->count(), 2);
    EXPECT_EQ(presets->currentText(), QStringLiteral("Mail")) << "the one before is applied";
    // Both presets ask for "mail", so the row count is the same before and after the deletion.
    EXPECT_EQ(Rows(), 1);
}

TEST_F(FilterBarTest, RowsFilterTheGridAndFollowTheFilter)
{
    // The name row applies on Enter only.
    grid->NameEdit()->setText(QStringLiteral("call"));
    QApplication::processEvents();
    EXPECT_EQ(Rows(), 4);
    // Typed text that is not applied yet must not mark the row as filtering.
    EXPECT_FALSE(Bold(ffTaskName));
    EnterName(QStringLiteral("call"));
    EXPECT_EQ(Rows(), 2);
    EXPECT_TRUE(Bold(ffTaskName));
    EXPECT_EQ(presets->currentText(), QStringLiteral("Calls")) << "the rows equal a preset";

    // A chosen preset shows in the rows; a changed row is "Custom" again
    // unless it equals another preset.
    Choose(1);
    EXPECT_EQ(grid->NameEdit()->text(), QStringLiteral("mail"));
    EnterName(QStringLiteral("call"));
    EXPECT_EQ(presets->currentText(), QStringLiteral("Calls"));
    ChooseCompletion(2); // "Uncompleted"
    // The filter now asks for "call" and uncompleted; neither preset has a condition on
    // completion, so no name fits.
    EXPECT_EQ(presets->currentText(), QStringLiteral("Custom"));
    EXPECT_TRUE(Bold(ffDone));
    // No task is done, so the added condition takes nothing from the two "call" tasks.
    EXPECT_EQ(Rows(), 2);
    ChooseCompletion(1); // "Completed": none is done
    EXPECT_EQ(Rows(), 0);

    // A column filter of the grid shows in the rows at once, and the grid's
    // filter buttons show the rows' conditions.
    dm->TaskView().ApplyColumnFilter(TaskGridColumnOfField(tfPriority), 4);
    QApplication::processEvents();
    // The column filter was given the number 4; the row shows the same priority by its name.
    EXPECT_EQ(grid->Field(ffPriority)->Text(), QStringLiteral("Highest"));
    EXPECT_TRUE(Bold(ffPriority));
    EXPECT_EQ(grid->CompletionList()->currentData().toInt(), 1) << "other rows stay";
    const std::vector<int> columns = dm->TaskView().ActiveFilterColumns();
    EXPECT_NE(std::find(columns.begin(), columns.end(), TaskGridColumnOfField(tfPriority)),
              columns.end());

    // Clearing empties every row and keeps the category choice.
    const int categoryFields = Current()->FieldCount() - 3;
    dm->FilterBar().ClearFilter();
    QApplication::processEvents();
    EXPECT_EQ(grid->NameEdit()->text(), QString());
    EXPECT_EQ(grid->Field(ffPriority)->Text(), QString());
    // Data 0 is the entry that sets no condition on completion.
    EXPECT_EQ(grid->CompletionList()->currentData().toInt(), 0);
    for (const FilterRow& row : FilterRows())
        EXPECT_FALSE(Bold(row.number)) << row.caption;
    // Name, completion and priority were the three conditions set when the fields were counted, so
    // that count less three is what the category choice holds and what clearing must leave.
    EXPECT_EQ(Current()->FieldCount(), categoryFields);
    EXPECT_EQ(Rows(), 4);
}

TEST_F(FilterBarTest, DropDownsApplyTheirRowAndKeepTheirSize)
{
    // Kept so that the popup's size can be read back from the file itself further down.
    const QString settingsFile = dm->Props().SettingsFile();
    auto* statuses = DropDown<EditFilterCheckListDialog>(ffStatus);
    ASSERT_NE(statuses, nullptr);
    ASSERT_EQ(statuses->List()->topLevelItemCount(), 6);
    EXPECT_FALSE(statuses->OkButton()->isEnabled()) << "OK waits for a change";
    statuses->List()->topLevelItem(0)->setCheckState(0, Qt::Checked); // "Created"
    statuses->List()->topLevelItem(1)->setCheckState(0, Qt::Checked); // "Open"
    // An odd size that is unlikely to be the default, so finding it again shows that it was
    // remembered.
    statuses->resize(333, 222);
    Shoot("filter-bar-status.png");
    statuses->OkButton()->click();
    QApplication::processEvents();
    EXPECT_FALSE(statuses->isVisible());
    // The checked names are joined by a comma in list order.
    EXPECT_EQ(grid->Field(ffStatus)->Text(), QStringLiteral("Created,Open"));
    EXPECT_TRUE(Bold(ffStatus));
    EXPECT_EQ(Rows(), 4) << "every task is still \"Created\"";
    {
        // A new Settings object reads the file, so the size must have been written by the time the
        // drop-down closed. The fallback 0 cannot pass for 333 or 222.
        const Settings settings(settingsFile);
        EXPECT_EQ(settings.Read(QStringLiteral("PopupPosition1"), QStringLiteral("PopupWidth"), 0),
                  333);
        EXPECT_EQ(settings.Read(QStringLiteral("PopupPosition1"), QStringLiteral("PopupHeight"), 0),
                  222);
    }

    // Opened again: the remembered size and the row's choices; Escape
    // closes it without a change.
    statuses = DropDown<EditFilterCheckListDialog>(ffStatus);
    ASSERT_NE(statuses, nullptr);
    EXPECT_EQ(statuses->size(), QSize(333, 222));
    EXPECT_EQ(statuses->List()->topLevelItem(1)->checkState(0), Qt::Checked);
    // Leaves "Open" as the single choice. Had Escape applied it, the row would read "Open" and not
    // "Created,Open".
    statuses->CheckAll(false);
    statuses->List()->topLevelItem(1)->setCheckState(0, Qt::Checked);
    QTest::keyClick(statuses->List(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(statuses->isVisible());
    EXPECT_EQ(grid->Field(ffStatus)->Text(), QStringLiteral("Created,Open"));

    // "Date Created" has no empty-date option (every task has one), "Due
    // Date" has; opening one row lets go of the other.
    auto* created = DropDown<EditDateFilterDialog>(ffDateCreated);
    ASSERT_NE(created, nullptr);
    // isHidden asks whether the box itself was hidden, whatever the state of its parents.
    EXPECT_TRUE(created->IncludeEmptyBox()->isHidden());
    auto* due = DropDown<EditDateFilterDialog>(ffDueDate);
    ASSERT_EQ(due, created) << "one editor serves every date row";
    // The shared editor must know which row it now serves, or its result would go to "Date
    // Created".
    EXPECT_EQ(window->FilterBarWidgets().EditingRow(), ffDueDate);
    EXPECT_FALSE(due->IncludeEmptyBox()->isHidden());
    EXPECT_FALSE(due->PeriodList()->isEnabled()) << "controls of options not chosen are off";
    // The number is the button's id in the group, not its position on screen.
    due->Options()->button(1)->click(); // "Relative"
    EXPECT_TRUE(due->PeriodList()->isEnabled());
    due->PeriodList()->setCurrentIndex(1); // "Today"
    due->IncludeEmptyBox()->setChecked(true);
    Shoot("filter-bar-date.png");
    // Return inside the editor applies the row, as the OK button does for the statuses.
    QTest::keyClick(due->PeriodList(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(grid->Field(ffDueDate)->Text(), QStringLiteral("Today+Empty date"));
    // The row's text could be right while the filter is wrong, so the condition itself is examined
    // too.
    const auto* condition =
        dynamic_cast<const FilterItemField_Date*>(Current()->FindField(QStringLiteral("FDueDate")));
    ASSERT_NE(condition, nullptr);
    EXPECT_EQ(condition->GetMode(), FilterItemField_Date::InPeriod);
    EXPECT_TRUE(condition->IncludeEmpty());
    // "Today" alone would hide all four tasks; they stay because empty dates are included.
    EXPECT_EQ(Rows(), 4) << "no task has a due date";
    EXPECT_NE(Current()->FindField(QStringLiteral("FStatus")), nullptr) << "other rows stay";
}

TEST_F(FilterBarTest, NewPresetAsksForANameAndWantsOne)
{
    // "milk" equals neither stored preset, so the new one is selected by its own condition.
    EnterName(QStringLiteral("milk"));
    QStringList seen;
    // The action does not return while the dialog is open, so a timer running in the dialog's own
    // event loop has to answer it.
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        // Null until the dialog is up; the name check passes over any other modal window, and the
        // next tick tries again.
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != QStringLiteral("TFrmInputText"))
            return;
        auto* text = dialog->findChild<QLineEdit*>(QStringLiteral("eText"));
        auto* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        seen << dialog->windowTitle()
             << dialog->findChild<QLabel*>(QStringLiteral("lLabel"))->text()
             << (ok->isEnabled() ? QStringLiteral("OK on") : QStringLiteral("OK off"));
        // The OK button is off while the name is empty, and clicking a disabled button does
        // nothing, so the text goes in first.
        text->setText(QStringLiteral("Shopping"));
        seen << (ok->isEnabled() ? QStringLiteral("OK on") : QStringLiteral("OK off"));
        ok->click();
    });
    answer.start();
    window->findChild<QAction*>(QStringLiteral("actionNewFilterPreset"))->trigger();
    // The exact list also shows that the dialog was answered once: a second round would add four
    // more entries.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Enter filter preset name"), QStringLiteral("Name"),
                                 QStringLiteral("OK off"), QStringLiteral("OK on")}));
    EXPECT_EQ(presets->count(), 3);
    EXPECT_EQ(presets->currentText(), QStringLiteral("Shopping"));
}

TEST_F(FilterBarTest, PresetsAreAlsoChosenFromTheTasksMenu)
{
    auto* menu = window->findChild<QMenu*>(QStringLiteral("mnuFilterPresets"));
    ASSERT_NE(menu, nullptr);
    // The menu is not popped up here, so the signal that prepares it is sent by hand before its
    // entries are read.
    Q_EMIT menu->aboutToShow();
    QStringList entries;
    for (QAction* entry : menu->actions())
        entries << entry->text();
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Calls"), QStringLiteral("Mail")}));
    EXPECT_FALSE(menu->actions().front()->isChecked());
    menu->actions().front()->trigger();
    QApplication::processEvents();
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(presets->currentText(), QStringLiteral("Calls"));
    // Sent again to bring the tick up to date; the actions are fetched anew instead of kept from
    // before.
    Q_EMIT menu->aboutToShow();
    EXPECT_TRUE(menu->actions().front()->isChecked());
}

} // namespace quill
