/*
 * Drives the task view's controller through the commands a user would give and checks what the
 * grid shows afterwards. A typical test adds tasks, puts the focus and the selection on some of
 * them, runs a command on the view and then reads back the shown names, the focused task and the
 * tasks themselves. Questions and messages end up in a prompt object that records them and can be
 * told to refuse, and copied tasks travel through a clipboard object whose bytes a test may
 * replace. Much of the checking concerns focus and selection, which have to stay with their tasks
 * when rows are deleted, sorted, filtered or grouped.
 */
#include "model/filter_field.h"
#include "model/filter_manager.h"
#include "model/task_fields.h"
#include "support/qt_print.h"
#include "support/view_fixture.h"

#include <QSignalSpy>

namespace quill {

using DateUtil::Make;

namespace {

class TaskViewTest : public ViewFixture
{
protected:
    // Deletes what is selected, as the command does.
    void DeleteSelected() { view->DeleteTasks(); }
    FilterItem* ActiveFilter() { return kernel.Filters()->WorkItem(); }
    // Takes two steps: the task's position in the manager is its record number, and the grid model
    // turns that into an index for the row where the record now stands. Ask again after sorting,
    // grouping or any reset, since an index kept from before may no longer be valid.
    QModelIndex RowOf(Task* task, int field = tfName)
    {
        return view->Model()->IndexOfRecord(tasks->IndexOf(task), TaskGridColumnOfField(field));
    }
};

} // namespace

TEST_F(TaskViewTest, TwentyColumnsWithTheirCaptionsAndNames)
{
    const auto& columns = TaskGridColumns();
    // An ASSERT, because the lines below take elements from the list. The header text of the Info
    // column is read from the model, so it also shows that the model is wired to this table.
    ASSERT_EQ(columns.size(), 20u);
    EXPECT_STREQ(columns.front().caption, "Done");
    EXPECT_STREQ(columns.front().name, "gridTaskViewColumnTasksDone");
    EXPECT_EQ(columns.front().width, 55);
    EXPECT_STREQ(columns[TaskGridColumnOfField(tfDueDateTime)].caption, "Due Date&Time");
    EXPECT_STREQ(columns[TaskGridColumnOfField(tfDateCompleted)].name,
                 "gridTaskViewColumnTaskDateComplleted");
    int filtering = 0;
    for (const TaskColumn& column : columns)
        filtering += column.filtering ? 1 : 0;
    EXPECT_EQ(filtering, 8);
    EXPECT_EQ(
        view->Model()->headerData(TaskGridColumnOfField(tfIndicators), Qt::Horizontal).toString(),
        QStringLiteral("Info"));
}

TEST_F(TaskViewTest, DeletingTheFocusedTaskFocusesTheNextThenTheNewLast)
{
    Add(QStringLiteral("A"));
    Task* b = Add(QStringLiteral("B"));
    Task* c = Add(QStringLiteral("C"));
    Focus(b);
    ASSERT_EQ(FocusedName(), QStringLiteral("B"));
    // B leaves and C takes its row, so the focus goes to the task that followed.
    DeleteSelected();
    EXPECT_EQ(prompt.questions.size(), 1);
    EXPECT_EQ(ShownNames(), (QStringList{QStringLiteral("A"), QStringLiteral("C")}));
    EXPECT_EQ(FocusedName(), QStringLiteral("C"));

    Focus(c);
    // C is the last row and nothing follows it, so the focus falls back to A.
    DeleteSelected();
    EXPECT_EQ(FocusedName(), QStringLiteral("A"));
    // The selection has to move along with the focus; otherwise the next command would act on
    // nothing although a row looks current.
    EXPECT_EQ(view->SelectedRecords(), (std::vector<int>{0}));
}

TEST_F(TaskViewTest, DeletingSeveralFocusesTheFirstUnselectedBelowElseAbove)
{
    Task* a = Add(QStringLiteral("A"));
    Task* b = Add(QStringLiteral("B"));
    Task* c = Add(QStringLiteral("C"));
    Task* d = Add(QStringLiteral("D"));
    Task* e = Add(QStringLiteral("E"));
    Focus(b);
    // The focus lies inside the selection. Below it C goes as well, so the first row that survives
    // is D.
    Select({b, c});
    DeleteSelected();
    EXPECT_EQ(prompt.questions.back(), QStringLiteral("Do you want to delete all selected tasks?"));
    EXPECT_EQ(ShownNames(),
              (QStringList{QStringLiteral("A"), QStringLiteral("D"), QStringLiteral("E")}));
    EXPECT_EQ(FocusedName(), QStringLiteral("D"));

    // Nothing below: the first unselected row above.
    Focus(e);
    // A, D and E are left at this point. Both rows from D downwards go, so the search turns round
    // and finds A above them.
    Select({d, e});
    DeleteSelected();
    EXPECT_EQ(ShownNames(), QStringList{QStringLiteral("A")});
    EXPECT_EQ(FocusedName(), QStringLiteral("A"));

    // Refusing keeps everything.
    prompt.answers = {false};
    Focus(a);
    DeleteSelected();
    EXPECT_EQ(tasks->Count(), 1);
}

TEST_F(TaskViewTest, DuplicateKeepsTheFocusOnTheSource)
{
    Add(QStringLiteral("A"));
    Task* b = Add(QStringLiteral("B"));
    Focus(b);
    view->DuplicateTask();
    EXPECT_EQ(tasks->Count(), 3);
    EXPECT_EQ(view->FocusedTask(), b);
    // The copy carries the same name, so focus is checked by the task's address above and not by
    // name.
    EXPECT_EQ(ShownNames().count(QStringLiteral("B")), 2);
}

TEST_F(TaskViewTest, CopyAndPasteSelectThePastedTasks)
{
    Category* work = AddCategory(QStringLiteral("Work"));
    Task* a = Add(QStringLiteral("A"));
    Task* b = Add(QStringLiteral("B"));
    Add(QStringLiteral("C"));
    Focus(a);
    Select({a, b});
    ASSERT_TRUE(view->CanCopy());
    view->CopyTasks();
    ASSERT_TRUE(view->CanPaste());

    // Without a chosen category nothing is pasted.
    view->PasteTasks();
    // The message is all that may happen: the count below shows that no task was created before
    // the category was checked.
    EXPECT_EQ(prompt.informations,
              QStringList{QStringLiteral("In the beginning you necessary to choose category for "
                                         "insertion.")});
    EXPECT_EQ(tasks->Count(), 3);

    treeCtrl->SelectCategory(work);
    view->PasteTasks();
    ASSERT_EQ(tasks->Count(), 5);
    // Pasting replaces the selection: the two new tasks are selected and the copied ones no longer
    // are.
    const std::vector<Task*> selected = view->CollectSelectedTasks(false);
    ASSERT_EQ(selected.size(), 2u);
    for (Task* task : selected)
        EXPECT_EQ(task->GetCategory(), work);
    // The pasted tasks are objects of their own and not the copied ones moved to another category.
    EXPECT_NE(selected[0], a);
}

// Whatever another program left under our clipboard format, pasting it into
// the chosen category says so, keeps what could be read in that category and
// leaves a database that saves and loads again.
TEST_F(TaskViewTest, DamagedBlocksPastedIntoAChosenCategory)
{
    Category* work = AddCategory(QStringLiteral("Work"));
    Task* a = Add(QStringLiteral("A"));
    a->SetNotePlainText(QStringList{QStringLiteral("a note")});
    Task* b = Add(QStringLiteral("B"));
    Focus(a);
    Select({a, b});
    view->CopyTasks();
    // A real block, taken from the clipboard as the copy command wrote it, serves as the pattern
    // for the damaged ones.
    const QByteArray block = clipboard.Data(kClipboardFormat);
    // Guards the test itself: with a tiny or empty block the loops below would hardly run, and the
    // splice at bytes 8 to 12 would not fit.
    ASSERT_GT(block.size(), 100);

    std::vector<QByteArray> cut; // cut off anywhere: always refused
    // Lengths 1, 8, 15 and so on, always shorter than the whole block.
    for (qsizetype at = 1; at < block.size(); at += 7)
        cut.push_back(block.left(at));
    std::vector<QByteArray> changed; // one byte changed anywhere, or a wild count
    // Starts behind the first four bytes and damages one byte in five, a single one per copy. XOR
    // with a mask other than zero is certain to change the byte.
    for (qsizetype at = 4; at < block.size(); at += 5) {
        QByteArray flipped = block;
        flipped[at] = static_cast<char>(flipped[at] ^ 0xA5);
        changed.push_back(flipped);
    }
    // Overwrites bytes 8 to 11 and keeps the rest, so the length stays right and just the number
    // is wrong. Read low byte first it is 2147483647, the largest signed 32-bit value, which a
    // reader must not take as a number of items to allocate or loop over.
    changed.push_back(block.left(8) + QByteArray("\xff\xff\xff\x7f", 4) + block.mid(12));
    changed.push_back(QByteArray(block.size(), '\xff'));

    treeCtrl->SelectCategory(work);
    // Pastes the given bytes and returns whether exactly one error was shown. The errors are
    // cleared first, so a message from an earlier paste does not count. The checks inside hold for
    // any input: a paste that fails halfway must still close its batch, or the grid would stop
    // following the manager.
    const auto paste = [&](const QByteArray& bytes) {
        clipboard.SetData(kClipboardFormat, bytes);
        prompt.errors.clear();
        view->PasteTasks();
        EXPECT_TRUE(kernel.NotInUpdate());
        EXPECT_EQ(view->Model()->rowCount(), tasks->Count()); // the grid shows every task
        return prompt.errors.size() == 1;
    };
    for (const QByteArray& bytes : cut)
        EXPECT_TRUE(paste(bytes)) << "cut at " << bytes.size();
    // The result is ignored on purpose: a changed byte may sit inside a name or a number and still
    // give a readable block, so an error is possible but not required.
    for (const QByteArray& bytes : changed)
        paste(bytes);
    // Records 0 and 1 are A and B themselves; whatever lies behind them was pasted.
    for (int i = 2; i < tasks->Count(); ++i)
        EXPECT_EQ(tasks->Items(i)->GetCategory(), work);

    // Saves everything the damaged blocks left behind, then loads the saved bytes into a second
    // kernel. An equal count shows that no half-read task made the database unreadable.
    const int count = tasks->Count();
    kernel.Save();
    // The cast is unchecked and relies on the fixture's kernel having a MemoryDatabase as its
    // stream.
    const QByteArray saved = static_cast<MemoryDatabase*>(kernel.GetStream())->Bytes();
    Kernel again;
    again.SetStream(std::make_unique<MemoryDatabase>(saved));
    ASSERT_TRUE(again.Load(false));
    EXPECT_EQ(again.Tasks()->Count(), count);
}

TEST_F(TaskViewTest, DueDatesOfOneDayGroupTogetherAfterTheUndated)
{
    AddDue(QStringLiteral("Morning"), Make(2024, 5, 7, 9, 0));
    AddDue(QStringLiteral("Evening"), Make(2024, 5, 7, 17, 0));
    Add(QStringLiteral("Someday"));
    AddDue(QStringLiteral("Later"), Make(2024, 5, 9, 9, 0));
    // Four tasks make three groups: one without a date, 7 May with two tasks, and 9 May. Groups
    // are formed by the day, so 09:00 and 17:00 do not part.
    view->GroupBy(TaskGridColumnOfField(tfDueDate));
    TaskGridModel* model = view->Model();
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->RowKindOf(model->index(0, 0)), TaskGridModel::GroupRow);
    // The undated group comes first and shows the caption with nothing behind it.
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("Due Date: "));
    EXPECT_EQ(model->index(1, 0).data().toString(), QStringLiteral("Due Date: 2024-05-07"));
    const QModelIndex day = model->index(1, 0);
    // The footer is an ordinary last child of its group, so a group of two tasks has three rows.
    // Code that walks the children must not take the last one for a task.
    ASSERT_EQ(model->rowCount(day), 3); // two tasks and the group footer
    EXPECT_EQ(model->index(2, TaskGridColumnOfField(tfName), day).data().toString(),
              QStringLiteral("Count: 2"));
    EXPECT_EQ(model->GroupSummary(day).count, 2);
    EXPECT_EQ(ShownNames(), (QStringList{QStringLiteral("Someday"), QStringLiteral("Morning"),
                                         QStringLiteral("Evening"), QStringLiteral("Later")}));

    // Sorting by the time of day inside the groups.
    view->SortBy(TaskGridColumnOfField(tfDueDateTime), Qt::DescendingOrder);
    EXPECT_EQ(ShownNames(), (QStringList{QStringLiteral("Someday"), QStringLiteral("Evening"),
                                         QStringLiteral("Morning"), QStringLiteral("Later")}));
}

TEST_F(TaskViewTest, SpecialSortOrders)
{
    // Created in the opposite order to their names, so the two ways of sorting give different
    // results: by name A second would come first, by the tree B first does. The task without a
    // category precedes both.
    Category* b = AddCategory(QStringLiteral("B first"));
    Category* a = AddCategory(QStringLiteral("A second"));
    Task* urgent = Add(QStringLiteral("urgent"), a);
    urgent->SetPriority(5);
    Task* low = Add(QStringLiteral("low"), b);
    low->SetPriority(1);
    Task* soon = AddDue(QStringLiteral("soon"), Make(2024, 5, 6, 13, 0));
    tasks->NotifyTaskChanged(urgent);

    view->SortBy(TaskGridColumnOfField(tfPriority), Qt::AscendingOrder);
    EXPECT_EQ(ShownNames().front(), QStringLiteral("low"));
    EXPECT_EQ(ShownNames().back(), QStringLiteral("urgent"));
    // Category by the tree, not by the name.
    view->SortBy(TaskGridColumnOfField(tfCategoryId), Qt::AscendingOrder);
    EXPECT_EQ(ShownNames(), (QStringList{QStringLiteral("soon"), QStringLiteral("low"),
                                         QStringLiteral("urgent")}));
    // Time left sorts by the computed value even where the cell is empty:
    // a done task due in ten days comes before one due in an hour.
    Task* later = AddDue(QStringLiteral("later"), Make(2024, 5, 16, 12, 0));
    later->SetDone(true);
    tasks->NotifyTaskChanged(later);
    // The cell is empty because the task is done, so the order checked next cannot come from the
    // shown text.
    EXPECT_EQ(RowOf(later, tfTimeLeft).data().toString(), QString());
    view->SortBy(TaskGridColumnOfField(tfTimeLeft), Qt::DescendingOrder);
    // Just the first two rows are compared, as the other two tasks have no due date.
    EXPECT_EQ(ShownNames().mid(0, 2), (QStringList{QStringLiteral("later"), soon->GetName()}));
}

TEST_F(TaskViewTest, MoveUpFollowsSortingGroupsAndEnds)
{
    Task* a = Add(QStringLiteral("A"));
    Task* b = Add(QStringLiteral("B"));
    Focus(a);
    EXPECT_FALSE(view->CanMoveUp()); // first row
    EXPECT_TRUE(view->CanMoveDown());
    Focus(b);
    ASSERT_TRUE(view->CanMoveUp());
    // Moves the task in the manager's own order, which the grid shows as long as nothing is
    // sorted. The focus follows the task to its new row.
    view->MoveFocusedTask(true);
    EXPECT_EQ(ShownNames(), (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
    EXPECT_EQ(view->FocusedTask(), b);

    view->SortBy(TaskGridColumnOfField(tfName), Qt::AscendingOrder);
    Focus(b);
    // The manager now has B before A, but the sorted grid shows B second. It is therefore the
    // sorting that forbids the move and not the first row.
    EXPECT_FALSE(view->CanMoveUp()); // sorted
    view->ClearSorting();

    // Below a group row.
    view->GroupBy(TaskGridColumnOfField(tfPriority));
    // Both tasks have the same priority and share one group, with B first in it. There is no task
    // above it within the group to change places with, but A is still below.
    Focus(b);
    EXPECT_FALSE(view->CanMoveUp());
    EXPECT_TRUE(view->CanMoveDown());
}

TEST_F(TaskViewTest, PriorityStepsStopAtTheEnds)
{
    Task* a = Add(QStringLiteral("A"));
    a->SetPriority(4);
    Focus(a);
    // One step from 4 reaches 5, the upper end, where another step up is refused and a step down
    // is still allowed.
    view->ChangePriority(true);
    EXPECT_EQ(a->GetPriority(), 5);
    EXPECT_FALSE(view->CanChangePriority(true));
    EXPECT_TRUE(view->CanChangePriority(false));
    EXPECT_EQ(view->FocusedTask(), a);
}

TEST_F(TaskViewTest, ColumnFilterPicksWriteTheActiveFilter)
{
    Task* open = Add(QStringLiteral("open"));
    open->SetStatus(1);
    Add(QStringLiteral("created"));
    const int status = TaskGridColumnOfField(tfStatus);
    auto values = view->FillColumnFilterValues(status);
    // The first entry stands for no filter and has the value -1; six choices follow. An entry's
    // position is not its value: Open is at position 2 but is applied below as 1.
    ASSERT_EQ(values.size(), 7u);
    EXPECT_EQ(values[0], (std::pair<QString, int>{QStringLiteral("(All)"), -1}));
    EXPECT_EQ(values[2].first, QStringLiteral("Open"));

    view->ApplyColumnFilter(status, 1);
    // The cast gives null both when the condition is missing and when it is of another kind, so
    // the ASSERT covers the two cases before the pointer is used.
    auto* condition =
        dynamic_cast<FilterItemField_Array*>(ActiveFilter()->FindField(QStringLiteral("FStatus")));
    ASSERT_NE(condition, nullptr);
    EXPECT_TRUE(condition->HasMember(QStringLiteral("1")));
    EXPECT_EQ(ShownNames(), QStringList{QStringLiteral("open")}); // refreshed through the event
    values = view->FillColumnFilterValues(status);
    // A value that is already part of the condition is no longer offered, which brings the list
    // from seven entries to six.
    EXPECT_EQ(values.size(), 6u); // "Open" is taken

    // Choosing (All) takes the condition out of the filter altogether instead of leaving an empty
    // one, and both tasks show again.
    view->ApplyColumnFilter(status, -1);
    EXPECT_EQ(ActiveFilter()->FindField(QStringLiteral("FStatus")), nullptr);
    EXPECT_EQ(ShownNames().size(), 2);

    // Date columns choose a period of the due date.
    const int due = TaskGridColumnOfField(tfDueDate);
    EXPECT_EQ(view->FillColumnFilterValues(due).size(), 13u);
    // For a date column the number picks a period; it ends up in the condition as mode InPeriod
    // with the same number 3.
    view->ApplyColumnFilter(due, 3);
    auto* date =
        dynamic_cast<FilterItemField_Date*>(ActiveFilter()->FindField(QStringLiteral("FDueDate")));
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->GetMode(), FilterItemField_Date::InPeriod);
    EXPECT_EQ(date->Period(), 3);
}

TEST_F(TaskViewTest, OverdueIsRedAndDoneIsStruckOut)
{
    // Both tasks have the same due date in the past, so the differences below come from the done
    // flag alone.
    Task* late = AddDue(QStringLiteral("late"), Make(2024, 5, 5, 9, 0));
    Task* done = AddDue(QStringLiteral("done"), Make(2024, 5, 5, 9, 0));
    done->SetDone(true);
    tasks->NotifyTaskChanged(done);
    const QColor red = RowOf(late, tfTimeLeft).data(Qt::ForegroundRole).value<QColor>();
    EXPECT_EQ(red, QColor(0xc8, 0x1e, 0x1e));
    EXPECT_TRUE(RowOf(late, tfDaysLeft).data(Qt::ForegroundRole).isValid());
    EXPECT_FALSE(RowOf(late, tfName).data(Qt::FontRole).value<QFont>().strikeOut());
    for (int field : {tfName, tfPriority, tfDueDateTime})
        EXPECT_TRUE(RowOf(done, field).data(Qt::FontRole).value<QFont>().strikeOut()) << field;
    // A done task has no time left to show but keeps its due date, which is the cell that gets
    // struck out.
    EXPECT_EQ(RowOf(done, tfTimeLeft).data().toString(), QString());
    EXPECT_FALSE(RowOf(done, tfDueDateTime).data().toString().isEmpty());
    view->SetCrossOutDone(false);
    EXPECT_FALSE(RowOf(done, tfName).data(Qt::FontRole).value<QFont>().strikeOut());
}

TEST_F(TaskViewTest, StatusCategoryAndDueDateForTheSelection)
{
    Category* work = AddCategory(QStringLiteral("Work"));
    Task* a = Add(QStringLiteral("A"));
    Task* b = Add(QStringLiteral("B"));
    Focus(a);
    // Each command below acts on the whole selection, not just on the focused A.
    Select({a, b});
    view->SetStatus(3);
    EXPECT_EQ(a->GetStatus(), 3);
    EXPECT_EQ(b->GetStatus(), 3);
    // Setting a date also switches on the task's flag for having one; without the flag the date
    // would not count as a due date.
    view->SetDueDate(Make(2024, 6, 1));
    EXPECT_TRUE(b->GetIsDueDate());
    view->MoveToCategory(work->GetId());
    EXPECT_EQ(a->GetCategory(), work);
    EXPECT_EQ(b->GetCategory(), work);
}

TEST_F(TaskViewTest, FocusStaysWhereItWasWhenABatchKeepsTheTask)
{
    Task* a = Add(QStringLiteral("A"));
    Task* b = Add(QStringLiteral("B"));
    Add(QStringLiteral("C"));
    Focus(b);

    // A refused delete moves nothing: a second Del must not take two tasks.
    prompt.answers = {false};
    view->DeleteTasks();
    EXPECT_EQ(tasks->Count(), 3);
    EXPECT_EQ(view->FocusedTask(), b);
    EXPECT_EQ(view->CollectSelectedTasks(false), std::vector<Task*>{b});

    // A filter change that still shows the task.
    view->ApplyColumnFilter(TaskGridColumnOfField(tfStatus), 0);
    EXPECT_EQ(view->FocusedTask(), b);
    EXPECT_EQ(view->CollectSelectedTasks(false), std::vector<Task*>{b});

    // Sorting and grouping keep focus and selection on the same tasks.
    Select({a, b});
    // In descending order the rows swap places, so a focus remembered by row number would end up
    // on another task.
    view->SortBy(TaskGridColumnOfField(tfName), Qt::DescendingOrder);
    EXPECT_EQ(view->FocusedTask(), b);
    EXPECT_EQ(view->CollectSelectedTasks(false).size(), 2u);
    view->GroupBy(TaskGridColumnOfField(tfPriority));
    EXPECT_EQ(view->FocusedTask(), b);
    EXPECT_EQ(view->CollectSelectedTasks(false).size(), 2u);
}

TEST_F(TaskViewTest, DeletingAnotherTaskOutsideABatchKeepsTheFocus)
{
    Task* a = Add(QStringLiteral("A"));
    Task* b = Add(QStringLiteral("B"));
    Add(QStringLiteral("C"));
    Focus(b);
    // Deletes straight through the manager, without the view's command or a batch. A stood above
    // B, so B's row number drops from 1 to 0 and the focus has to follow the task.
    tasks->Delete(tasks->IndexOf(a), false);
    EXPECT_EQ(view->FocusedTask(), b);
    tasks->Delete(tasks->IndexOf(b), false);
    EXPECT_EQ(FocusedName(), QStringLiteral("C")); // the focused one went: its place
}

TEST_F(TaskViewTest, GroupFootersFollowAChangeInPlace)
{
    Task* a = Add(QStringLiteral("A"));
    Task* b = Add(QStringLiteral("B"));
    a->SetEstimatedTime(1);
    tasks->NotifyTaskChanged(a);
    view->GroupBy(TaskGridColumnOfField(tfPriority));
    TaskGridModel* model = view->Model();
    // Kept and used again after the change below. A plain model index does not survive a reset, so
    // this works because the model updates the group in place.
    const QModelIndex group = model->index(0, 0);
    ASSERT_EQ(model->rowCount(group), 3); // two tasks and the footer
    const QModelIndex footer = model->index(2, TaskGridColumnOfField(tfEstimatedTime), group);
    // The footer adds up the estimates of its group: 1 for A and nothing yet for B.
    EXPECT_EQ(footer.data().toString(), FormatDuration(dmDefault, 1));

    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    b->SetEstimatedTime(0.25);
    tasks->NotifyTaskChanged(b);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(changed.count(), 2); // the footer row and the task's row
    EXPECT_EQ(footer.data().toString(), FormatDuration(dmDefault, 1.25));
    // Guards the check above: if both durations read alike, the footer text would match even
    // without having been updated.
    EXPECT_NE(FormatDuration(dmDefault, 1.25), FormatDuration(dmDefault, 1));
    EXPECT_DOUBLE_EQ(model->GroupSummary(group).estimated, 1.25);
}

// The focus that takes a deleted task's place walks the rows as they are
// shown: the tasks of a closed group are passed over.
TEST_F(TaskViewTest, ADeletedTasksPlaceSkipsTheRowsOfAClosedGroup)
{
    Task* a = Add(QStringLiteral("A"));
    Task* b = Add(QStringLiteral("B"));
    Task* c = Add(QStringLiteral("C"));
    c->SetPriority(prHigh);
    tasks->NotifyTaskChanged(c);
    // A and B form the first group and C, with its higher priority, the second.
    view->GroupBy(TaskGridColumnOfField(tfPriority));
    TaskGridModel* model = view->Model();
    ASSERT_EQ(model->rowCount(), 2);
    const QModelIndex high = model->index(1, 0);
    ASSERT_EQ(model->RecordOf(model->index(0, 0, high)), tasks->IndexOf(c));

    model->SetExpanded(high, false);
    Focus(b);
    DeleteSelected();
    // C would be the next record below B, but its group is closed and the row is not on screen, so
    // the search turns upwards to A.
    EXPECT_EQ(view->FocusedTask(), a) << "not C, whose group is closed";

    // The index is looked up anew, as the deletion may have made the one held in high invalid.
    model->SetExpanded(model->index(1, 0), true);
    Focus(a);
    DeleteSelected();
    EXPECT_EQ(view->FocusedTask(), c);
    // With A gone the first group has disappeared, so C's group now stands at row 0 and must have
    // stayed open through the change.
    EXPECT_TRUE(model->IsExpanded(model->index(0, 0)));
}

// Sorting and grouping are what a column layout keeps: every way of
// changing them says so, "Clear Sorting" too.
TEST_F(TaskViewTest, SortingAndGroupingTellTheyChanged)
{
    Add(QStringLiteral("a"));
    QSignalSpy arranged(view.get(), &TaskViewController::arrangementChanged);
    view->SortBy(TaskGridColumnOfField(tfName), Qt::AscendingOrder);
    view->AddSort(TaskGridColumnOfField(tfPriority), Qt::DescendingOrder);
    view->ClearSorting();
    view->GroupBy(TaskGridColumnOfField(tfPriority));
    view->Ungroup(TaskGridColumnOfField(tfPriority));
    view->GroupBy(TaskGridColumnOfField(tfDone)); // no grouping by it: nothing
    // Five calls count: SortBy, AddSort, ClearSorting, GroupBy and Ungroup, with one signal for
    // each. The sixth asks to group by a column that does not allow it, changes nothing and so
    // stays silent.
    EXPECT_EQ(arranged.count(), 5);
}

} // namespace quill
