#include "model/filter_field.h"
#include "model/filter_manager.h"
#include "model/task_fields.h"
#include "support/qt_print.h"
#include "support/view_fixture.h"
#include "widgets/column_chooser.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

namespace quill {

using DateUtil::Make;

namespace {

class TaskView : public ViewFixture
{
protected:
    // Deletes what the grid has selected, as the command does.
    void DeleteSelected() { view->DeleteTasks(); }
    FilterItem* ActiveFilter() { return kernel.Filters()->WorkItem(); }
    QModelIndex RowOf(Task* task, int field = tfName)
    {
        return grid->Model()->IndexOfRecord(tasks->IndexOf(task), TaskGridColumnOfField(field));
    }
};

} // namespace

TEST_F(TaskView, TwentyColumnsWithTheirCaptionsAndNames)
{
    const auto& columns = TaskGridColumns();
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
        grid->Model()->headerData(TaskGridColumnOfField(tfIndicators), Qt::Horizontal).toString(),
        QStringLiteral("Info"));
}

// "Edit Task" edits the focused task; with none it is off and opens nothing
// (never an empty new-task dialog).
TEST_F(TaskView, EditTaskNeedsAFocusedTask)
{
    int opened = 0;
    std::vector<Task*> edited;
    view->OpenNewTask = [&] { ++opened; };
    view->OpenEditTask = [&](Task* task) { edited.push_back(task); };
    ASSERT_EQ(view->FocusedTask(), nullptr); // an empty list
    EXPECT_TRUE(view->CanCreateTask());
    EXPECT_FALSE(view->CanEditTask());
    view->EditFocusedTask();
    QTest::keyClick(grid->View(), Qt::Key_Return);
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(edited.empty());

    Task* one = Add(QStringLiteral("One"));
    view->SetFocusedTask(one);
    EXPECT_TRUE(view->CanEditTask());
    view->EditFocusedTask();
    EXPECT_EQ(edited, std::vector<Task*>{one});
    EXPECT_EQ(opened, 0);
}

TEST_F(TaskView, DeletingTheFocusedTaskFocusesTheNextThenTheNewLast)
{
    Add(QStringLiteral("A"));
    Task* b = Add(QStringLiteral("B"));
    Task* c = Add(QStringLiteral("C"));
    Focus(b);
    ASSERT_EQ(FocusedName(), QStringLiteral("B"));
    DeleteSelected();
    EXPECT_EQ(prompt.questions.size(), 1);
    EXPECT_EQ(ShownNames(), (QStringList{QStringLiteral("A"), QStringLiteral("C")}));
    EXPECT_EQ(FocusedName(), QStringLiteral("C"));

    Focus(c);
    DeleteSelected();
    EXPECT_EQ(FocusedName(), QStringLiteral("A"));
    EXPECT_EQ(grid->SelectedRecords(), (std::vector<int>{0}));
}

TEST_F(TaskView, DeletingSeveralFocusesTheFirstUnselectedBelowElseAbove)
{
    Task* a = Add(QStringLiteral("A"));
    Task* b = Add(QStringLiteral("B"));
    Task* c = Add(QStringLiteral("C"));
    Task* d = Add(QStringLiteral("D"));
    Task* e = Add(QStringLiteral("E"));
    Focus(b);
    Select({b, c});
    DeleteSelected();
    EXPECT_EQ(prompt.questions.back(), QStringLiteral("Do you want to delete all selected tasks?"));
    EXPECT_EQ(ShownNames(),
              (QStringList{QStringLiteral("A"), QStringLiteral("D"), QStringLiteral("E")}));
    EXPECT_EQ(FocusedName(), QStringLiteral("D"));

    // Nothing below: the first unselected row above.
    Focus(e);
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

TEST_F(TaskView, DuplicateKeepsTheFocusOnTheSource)
{
    Add(QStringLiteral("A"));
    Task* b = Add(QStringLiteral("B"));
    Focus(b);
    view->DuplicateTask();
    EXPECT_EQ(tasks->Count(), 3);
    EXPECT_EQ(view->FocusedTask(), b);
    EXPECT_EQ(ShownNames().count(QStringLiteral("B")), 2);
}

TEST_F(TaskView, CopyAndPasteSelectThePastedTasks)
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
    EXPECT_EQ(prompt.informations,
              QStringList{QStringLiteral("In the beginning you necessary to choose category for "
                                         "insertion.")});
    EXPECT_EQ(tasks->Count(), 3);

    treeCtrl->SelectCategory(work);
    view->PasteTasks();
    ASSERT_EQ(tasks->Count(), 5);
    const std::vector<Task*> selected = view->CollectSelectedTasks(false);
    ASSERT_EQ(selected.size(), 2u);
    for (Task* task : selected)
        EXPECT_EQ(task->GetCategory(), work);
    EXPECT_NE(selected[0], a);
}

// Whatever another program left under our clipboard format, pasting it into
// the chosen category says so, keeps what could be read in that category and
// leaves a database that saves and loads again.
TEST_F(TaskView, DamagedBlocksPastedIntoAChosenCategory)
{
    Category* work = AddCategory(QStringLiteral("Work"));
    Task* a = Add(QStringLiteral("A"));
    a->SetNotePlainText(QStringList{QStringLiteral("a note")});
    Task* b = Add(QStringLiteral("B"));
    Focus(a);
    Select({a, b});
    view->CopyTasks();
    const QByteArray block = clipboard.Data(kClipboardFormat);
    ASSERT_GT(block.size(), 100);

    std::vector<QByteArray> cut; // cut off anywhere: always refused
    for (qsizetype at = 1; at < block.size(); at += 7)
        cut.push_back(block.left(at));
    std::vector<QByteArray> changed; // one byte changed anywhere, or a wild count
    for (qsizetype at = 4; at < block.size(); at += 5) {
        QByteArray flipped = block;
        flipped[at] = static_cast<char>(flipped[at] ^ 0xA5);
        changed.push_back(flipped);
    }
    changed.push_back(block.left(8) + QByteArray("\xff\xff\xff\x7f", 4) + block.mid(12));
    changed.push_back(QByteArray(block.size(), '\xff'));

    treeCtrl->SelectCategory(work);
    const auto paste = [&](const QByteArray& bytes) {
        clipboard.SetData(kClipboardFormat, bytes);
        prompt.errors.clear();
        view->PasteTasks();
        EXPECT_TRUE(kernel.NotInUpdate());
        EXPECT_EQ(grid->Model()->rowCount(), tasks->Count()); // the grid shows every task
        return prompt.errors.size() == 1;
    };
    for (const QByteArray& bytes : cut)
        EXPECT_TRUE(paste(bytes)) << "cut at " << bytes.size();
    for (const QByteArray& bytes : changed)
        paste(bytes);
    for (int i = 2; i < tasks->Count(); ++i)
        EXPECT_EQ(tasks->Items(i)->GetCategory(), work);

    const int count = tasks->Count();
    kernel.Save();
    const QByteArray saved = static_cast<MemoryDatabase*>(kernel.GetStream())->Bytes();
    Kernel again;
    again.SetStream(std::make_unique<MemoryDatabase>(saved));
    ASSERT_TRUE(again.Load(false));
    EXPECT_EQ(again.Tasks()->Count(), count);
}

TEST_F(TaskView, TypingFindsATaskByName)
{
    Task* first = Add(QStringLiteral("Buy milk"));
    Add(QStringLiteral("Call Ann"));
    Task* report = Add(QStringLiteral("Send the report"));
    grid->show();
    Focus(first);
    QTest::keyClicks(grid->View(), QStringLiteral("se"));
    EXPECT_EQ(view->FocusedTask(), report);
}

TEST_F(TaskView, DoneClickSavesAndSpaceDoesNot)
{
    Task* a = Add(QStringLiteral("A"));
    grid->show();
    Focus(a);
    TaskTreeView* rows = grid->View();
    const QModelIndex done = RowOf(a, tfDone);
    const QRect cell = rows->visualRect(done);
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_TRUE(a->GetDone());
    EXPECT_EQ(saves, 1);

    QTest::keyClick(rows, Qt::Key_Space);
    EXPECT_FALSE(a->GetDone());
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(view->FocusedTask(), a);
}

TEST_F(TaskView, AClickOnTheFocusedTasksLinkOpensIt)
{
    QStringList opened;
    view->OpenLink = [&](const QString& link) { opened << link; };
    Task* linked = Add(QStringLiteral("linked"));
    linked->SetURL(QStringLiteral("https://example.org/plan"));
    Task* other = Add(QStringLiteral("other"));
    other->SetURL(QStringLiteral("https://example.org/other"));
    tasks->NotifyTaskChanged(other);
    grid->show();
    Focus(linked);
    TaskTreeView* rows = grid->View();
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {},
                      rows->visualRect(RowOf(linked, tfURL)).center());
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://example.org/plan")});
    // An empty link opens nothing.
    linked->SetURL(QString());
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {},
                      rows->visualRect(RowOf(linked, tfURL)).center());
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(TaskView, DueDatesOfOneDayGroupTogetherAfterTheUndated)
{
    AddDue(QStringLiteral("Morning"), Make(2024, 5, 7, 9, 0));
    AddDue(QStringLiteral("Evening"), Make(2024, 5, 7, 17, 0));
    Add(QStringLiteral("Someday"));
    AddDue(QStringLiteral("Later"), Make(2024, 5, 9, 9, 0));
    grid->GroupBy(TaskGridColumnOfField(tfDueDate));
    TaskGridModel* model = grid->Model();
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->RowKindOf(model->index(0, 0)), TaskGridModel::GroupRow);
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("Due Date: "));
    EXPECT_EQ(model->index(1, 0).data().toString(), QStringLiteral("Due Date: 2024-05-07"));
    const QModelIndex day = model->index(1, 0);
    ASSERT_EQ(model->rowCount(day), 3); // two tasks and the group footer
    EXPECT_EQ(model->index(2, TaskGridColumnOfField(tfName), day).data().toString(),
              QStringLiteral("Count: 2"));
    EXPECT_EQ(model->GroupSummary(day).count, 2);
    EXPECT_EQ(ShownNames(), (QStringList{QStringLiteral("Someday"), QStringLiteral("Morning"),
                                         QStringLiteral("Evening"), QStringLiteral("Later")}));

    // Sorting by the time of day inside the groups.
    grid->SortBy(TaskGridColumnOfField(tfDueDateTime), Qt::DescendingOrder);
    EXPECT_EQ(ShownNames(), (QStringList{QStringLiteral("Someday"), QStringLiteral("Evening"),
                                         QStringLiteral("Morning"), QStringLiteral("Later")}));
}

TEST_F(TaskView, SpecialSortOrders)
{
    Category* b = AddCategory(QStringLiteral("B first"));
    Category* a = AddCategory(QStringLiteral("A second"));
    Task* urgent = Add(QStringLiteral("urgent"), a);
    urgent->SetPriority(5);
    Task* low = Add(QStringLiteral("low"), b);
    low->SetPriority(1);
    Task* soon = AddDue(QStringLiteral("soon"), Make(2024, 5, 6, 13, 0));
    tasks->NotifyTaskChanged(urgent);

    grid->SortBy(TaskGridColumnOfField(tfPriority), Qt::AscendingOrder);
    EXPECT_EQ(ShownNames().front(), QStringLiteral("low"));
    EXPECT_EQ(ShownNames().back(), QStringLiteral("urgent"));
    // Category by the tree, not by the name.
    grid->SortBy(TaskGridColumnOfField(tfCategoryId), Qt::AscendingOrder);
    EXPECT_EQ(ShownNames(), (QStringList{QStringLiteral("soon"), QStringLiteral("low"),
                                         QStringLiteral("urgent")}));
    // Time left sorts by the computed value even where the cell is empty:
    // a done task due in ten days comes before one due in an hour.
    Task* later = AddDue(QStringLiteral("later"), Make(2024, 5, 16, 12, 0));
    later->SetDone(true);
    tasks->NotifyTaskChanged(later);
    EXPECT_EQ(RowOf(later, tfTimeLeft).data().toString(), QString());
    grid->SortBy(TaskGridColumnOfField(tfTimeLeft), Qt::DescendingOrder);
    EXPECT_EQ(ShownNames().mid(0, 2), (QStringList{QStringLiteral("later"), soon->GetName()}));
}

TEST_F(TaskView, CtrlClickSortsByMoreColumnsInTurn)
{
    Add(QStringLiteral("b"))->SetPriority(4);
    Add(QStringLiteral("a"))->SetPriority(2);
    Add(QStringLiteral("c"))->SetPriority(4);
    Task* d = Add(QStringLiteral("d"));
    d->SetPriority(2);
    tasks->NotifyTaskChanged(d);
    const int priority = TaskGridColumnOfField(tfPriority);
    const int name = TaskGridColumnOfField(tfName);
    TaskHeader* header = grid->Header();
    const auto click = [header](int column, Qt::KeyboardModifiers keys) {
        const int x = header->sectionViewportPosition(column) + 8;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, keys,
                          QPoint(x, header->height() / 2));
    };
    click(priority, {});
    click(priority, {}); // round: highest first
    click(name, Qt::ControlModifier);
    EXPECT_EQ(ShownNames(), (QStringList{QStringLiteral("b"), QStringLiteral("c"),
                                         QStringLiteral("a"), QStringLiteral("d")}));
    click(name, Qt::ControlModifier); // the second column turns round, the first stays
    EXPECT_EQ(ShownNames(), (QStringList{QStringLiteral("c"), QStringLiteral("b"),
                                         QStringLiteral("d"), QStringLiteral("a")}));
    using Sort = TaskGridModel::SortSpec;
    EXPECT_EQ(grid->Model()->Sorts(),
              (std::vector<Sort>{{priority, Qt::DescendingOrder}, {name, Qt::DescendingOrder}}));
    click(name, {}); // a plain click sorts by that column alone
    EXPECT_EQ(grid->Model()->Sorts(), (std::vector<Sort>{{name, Qt::AscendingOrder}}));
    EXPECT_EQ(ShownNames().front(), QStringLiteral("a"));
}

TEST_F(TaskView, MoveUpFollowsSortingGroupsAndEnds)
{
    Task* a = Add(QStringLiteral("A"));
    Task* b = Add(QStringLiteral("B"));
    Focus(a);
    EXPECT_FALSE(view->CanMoveUp()); // first row
    EXPECT_TRUE(view->CanMoveDown());
    Focus(b);
    ASSERT_TRUE(view->CanMoveUp());
    view->MoveFocusedTask(true);
    EXPECT_EQ(ShownNames(), (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
    EXPECT_EQ(view->FocusedTask(), b);

    grid->SortBy(TaskGridColumnOfField(tfName), Qt::AscendingOrder);
    Focus(b);
    EXPECT_FALSE(view->CanMoveUp()); // sorted
    grid->ClearSorting();

    // Below a group row.
    grid->GroupBy(TaskGridColumnOfField(tfPriority));
    Focus(b);
    EXPECT_FALSE(view->CanMoveUp());
    EXPECT_TRUE(view->CanMoveDown());
}

TEST_F(TaskView, PriorityStepsStopAtTheEnds)
{
    Task* a = Add(QStringLiteral("A"));
    a->SetPriority(4);
    Focus(a);
    view->ChangePriority(true);
    EXPECT_EQ(a->GetPriority(), 5);
    EXPECT_FALSE(view->CanChangePriority(true));
    EXPECT_TRUE(view->CanChangePriority(false));
    EXPECT_EQ(view->FocusedTask(), a);
}

TEST_F(TaskView, ColumnFilterPicksWriteTheActiveFilter)
{
    Task* open = Add(QStringLiteral("open"));
    open->SetStatus(1);
    Add(QStringLiteral("created"));
    const int status = TaskGridColumnOfField(tfStatus);
    auto values = view->FillColumnFilterValues(status);
    ASSERT_EQ(values.size(), 7u);
    EXPECT_EQ(values[0], (std::pair<QString, int>{QStringLiteral("(All)"), -1}));
    EXPECT_EQ(values[2].first, QStringLiteral("Open"));

    view->ApplyColumnFilter(status, 1);
    auto* condition =
        dynamic_cast<FilterItemField_Array*>(ActiveFilter()->FindField(QStringLiteral("FStatus")));
    ASSERT_NE(condition, nullptr);
    EXPECT_TRUE(condition->HasMember(QStringLiteral("1")));
    EXPECT_EQ(ShownNames(), QStringList{QStringLiteral("open")}); // refreshed through the event
    values = view->FillColumnFilterValues(status);
    EXPECT_EQ(values.size(), 6u); // "Open" is taken

    view->ApplyColumnFilter(status, -1);
    EXPECT_EQ(ActiveFilter()->FindField(QStringLiteral("FStatus")), nullptr);
    EXPECT_EQ(ShownNames().size(), 2);

    // Date columns choose a period of the due date.
    const int due = TaskGridColumnOfField(tfDueDate);
    EXPECT_EQ(view->FillColumnFilterValues(due).size(), 13u);
    view->ApplyColumnFilter(due, 3);
    auto* date =
        dynamic_cast<FilterItemField_Date*>(ActiveFilter()->FindField(QStringLiteral("FDueDate")));
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->GetMode(), FilterItemField_Date::InPeriod);
    EXPECT_EQ(date->Period(), 3);
}

TEST_F(TaskView, OverdueIsRedAndDoneIsStruckOut)
{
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
    EXPECT_EQ(RowOf(done, tfTimeLeft).data().toString(), QString());
    EXPECT_FALSE(RowOf(done, tfDueDateTime).data().toString().isEmpty());
    view->SetCrossOutDone(false);
    EXPECT_FALSE(RowOf(done, tfName).data(Qt::FontRole).value<QFont>().strikeOut());
}

TEST_F(TaskView, StatusCategoryAndDueDateForTheSelection)
{
    Category* work = AddCategory(QStringLiteral("Work"));
    Task* a = Add(QStringLiteral("A"));
    Task* b = Add(QStringLiteral("B"));
    Focus(a);
    Select({a, b});
    view->SetStatus(3);
    EXPECT_EQ(a->GetStatus(), 3);
    EXPECT_EQ(b->GetStatus(), 3);
    view->SetDueDate(Make(2024, 6, 1));
    EXPECT_TRUE(b->GetIsDueDate());
    view->MoveToCategory(work->GetId());
    EXPECT_EQ(a->GetCategory(), work);
    EXPECT_EQ(b->GetCategory(), work);
}

TEST_F(TaskView, ALoadOfManyTasksKeepsTheViewUsable)
{
    {
        UpdateBatch batch(&kernel);
        for (int i = 0; i < 500; ++i)
            Add(QStringLiteral("Task %1").arg(i));
    }
    EXPECT_EQ(grid->Model()->rowCount(), 500);
    EXPECT_EQ(grid->Footer()->TextOf(TaskGridColumnOfField(tfName)), QStringLiteral("Count: 500"));
    EXPECT_FALSE(grid->Locked());
    grid->GroupBy(TaskGridColumnOfField(tfCategoryId));
    EXPECT_EQ(grid->Model()->rowCount(), 1);
}

TEST_F(TaskView, HeadersGroupSortAndOfferFilters)
{
    Add(QStringLiteral("b"));
    Add(QStringLiteral("a"));
    grid->resize(1300, 600); // wide enough for every column's content
    grid->show();
    TaskHeader* header = grid->Header();
    const int name = TaskGridColumnOfField(tfName);
    const int status = TaskGridColumnOfField(tfStatus);

    // A click on a header sorts; the next one reverses.
    const QPoint nameCentre(header->sectionViewportPosition(name) + header->sectionSize(name) / 2,
                            header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, nameCentre);
    EXPECT_EQ(ShownNames(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, nameCentre);
    EXPECT_EQ(ShownNames(), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));

    // The button at the right of a filterable header asks for its values.
    int asked = -1;
    QObject::connect(header, &TaskHeader::filterButtonClicked,
                     [&](int column, const QPoint&) { asked = column; });
    const QPoint button(header->sectionViewportPosition(status) + header->sectionSize(status) - 9,
                        header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, button);
    EXPECT_EQ(asked, status);
    EXPECT_EQ(grid->Model()->SortColumn(), name); // not a sort click

    // A header dropped on the group-by box groups by it.
    QMimeData mime;
    mime.setData(QString::fromLatin1(TaskHeader::kColumnMimeType),
                 QByteArray::number(TaskGridColumnOfField(tfPriority)));
    GroupByBox* box = grid->GroupBox();
    QDragEnterEvent enter(QPoint(10, 5), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(box, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 5), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(box, &drop);
    EXPECT_EQ(grid->Model()->GroupColumns(), std::vector<int>{TaskGridColumnOfField(tfPriority)});
    EXPECT_TRUE(grid->View()->isColumnHidden(TaskGridColumnOfField(tfPriority)));
    QCoreApplication::processEvents(); // the columns refit after the header settles
    const auto visibleWidth = [&] {
        int sum = 0;
        for (int c = 0; c < header->count(); ++c)
            sum += header->isSectionHidden(c) ? 0 : header->sectionSize(c);
        return sum;
    };
    EXPECT_EQ(header->length(), visibleWidth()); // no room left by the hidden column
    EXPECT_LE(header->length(), grid->View()->viewport()->width());
    grid->Ungroup(TaskGridColumnOfField(tfPriority));
    QCoreApplication::processEvents();
    EXPECT_EQ(header->length(), visibleWidth());
    EXPECT_TRUE(grid->Model()->GroupColumns().empty());
    EXPECT_FALSE(grid->View()->isColumnHidden(TaskGridColumnOfField(tfPriority)));
}

TEST_F(TaskView, GroupsKeepTheirExpandedStateAcrossReloads)
{
    Task* high = Add(QStringLiteral("high"));
    high->SetPriority(3);
    Add(QStringLiteral("normal"));
    tasks->NotifyTaskChanged(high);
    grid->GroupBy(TaskGridColumnOfField(tfPriority));
    TaskGridModel* model = grid->Model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_TRUE(grid->View()->isExpanded(model->index(0, 0)));
    grid->View()->collapse(model->index(1, 0));
    Add(QStringLiteral("another"));
    EXPECT_TRUE(grid->View()->isExpanded(model->index(0, 0)));
    EXPECT_FALSE(grid->View()->isExpanded(model->index(1, 0)));
    grid->SetAlwaysExpand(true);
    EXPECT_TRUE(grid->View()->isExpanded(model->index(1, 0)));
}

TEST_F(TaskView, FocusStaysWhereItWasWhenABatchKeepsTheTask)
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
    grid->SortBy(TaskGridColumnOfField(tfName), Qt::DescendingOrder);
    EXPECT_EQ(view->FocusedTask(), b);
    EXPECT_EQ(view->CollectSelectedTasks(false).size(), 2u);
    grid->GroupBy(TaskGridColumnOfField(tfPriority));
    EXPECT_EQ(view->FocusedTask(), b);
    EXPECT_EQ(view->CollectSelectedTasks(false).size(), 2u);
}

TEST_F(TaskView, DeletingAnotherTaskOutsideABatchKeepsTheFocus)
{
    Task* a = Add(QStringLiteral("A"));
    Task* b = Add(QStringLiteral("B"));
    Add(QStringLiteral("C"));
    Focus(b);
    tasks->Delete(tasks->IndexOf(a), false);
    EXPECT_EQ(view->FocusedTask(), b);
    tasks->Delete(tasks->IndexOf(b), false);
    EXPECT_EQ(FocusedName(), QStringLiteral("C")); // the focused one went: its place
}

TEST_F(TaskView, SelectingAllOfManyTasksStaysOneRange)
{
    {
        UpdateBatch batch(&kernel);
        for (int i = 0; i < 2000; ++i)
            Add(QStringLiteral("Task %1").arg(i));
    }
    grid->View()->selectAll();
    Focus(tasks->Items(10));
    grid->View()->selectAll();
    view->Refresh();
    EXPECT_EQ(grid->View()->selectionModel()->selection().size(), 1);
    EXPECT_EQ(grid->SelectedRecords().size(), 2000u);
    EXPECT_EQ(view->FocusedTask(), tasks->Items(10));
}

TEST_F(TaskView, AChangeThatKeepsItsPlaceRepaintsTheRowAlone)
{
    Task* a = Add(QStringLiteral("A"));
    Task* b = Add(QStringLiteral("B"));
    Task* c = Add(QStringLiteral("C"));
    a->SetEstimatedTime(1);
    b->SetEstimatedTime(0.5);
    tasks->NotifyTaskChanged(a);
    tasks->NotifyTaskChanged(b);
    grid->SortBy(TaskGridColumnOfField(tfName), Qt::AscendingOrder);
    Focus(b);
    TaskGridModel* model = grid->Model();
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    const int estimated = TaskGridColumnOfField(tfEstimatedTime);
    EXPECT_EQ(grid->Footer()->TextOf(estimated), QStringLiteral("1d 12h 0m"));

    // A done tick keeps the name and the filter's answer: the row alone.
    tasks->ToggleDone(tasks->IndexOf(b));
    EXPECT_EQ(reset.count(), 0);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(model->RecordOf(changed[0][0].toModelIndex()), tasks->IndexOf(b));
    EXPECT_TRUE(RowOf(b, tfName).data(Qt::FontRole).value<QFont>().strikeOut());
    EXPECT_EQ(view->FocusedTask(), b);

    // A new estimate keeps the place too; the sums follow.
    a->SetEstimatedTime(2);
    tasks->NotifyTaskChanged(a);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(grid->Footer()->TextOf(estimated), QStringLiteral("2d 12h 0m"));

    // A new name under a name sort moves the task: the rows are rebuilt.
    c->SetName(QStringLiteral("0 first"));
    tasks->NotifyTaskChanged(c);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(ShownNames(),
              (QStringList{QStringLiteral("0 first"), QStringLiteral("A"), QStringLiteral("B")}));

    // A change the filter no longer accepts hides the task.
    view->ApplyColumnFilter(TaskGridColumnOfField(tfStatus), stCreated);
    ASSERT_EQ(ShownNames().size(), 2); // B is done, its status Ok
    tasks->SetStatusForTasks(stOpen, {a->GetId()});
    EXPECT_EQ(ShownNames(), QStringList{QStringLiteral("0 first")});
}

TEST_F(TaskView, GroupFootersFollowAChangeInPlace)
{
    Task* a = Add(QStringLiteral("A"));
    Task* b = Add(QStringLiteral("B"));
    a->SetEstimatedTime(1);
    tasks->NotifyTaskChanged(a);
    grid->GroupBy(TaskGridColumnOfField(tfPriority));
    TaskGridModel* model = grid->Model();
    const QModelIndex group = model->index(0, 0);
    ASSERT_EQ(model->rowCount(group), 3); // two tasks and the footer
    const QModelIndex footer = model->index(2, TaskGridColumnOfField(tfEstimatedTime), group);
    EXPECT_EQ(footer.data().toString(), FormatDuration(dmDefault, 1));

    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    b->SetEstimatedTime(0.25);
    tasks->NotifyTaskChanged(b);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(changed.count(), 2); // the footer row and the task's row
    EXPECT_EQ(footer.data().toString(), FormatDuration(dmDefault, 1.25));
    EXPECT_NE(FormatDuration(dmDefault, 1.25), FormatDuration(dmDefault, 1));
    EXPECT_DOUBLE_EQ(model->GroupSummary(group).estimated, 1.25);
}

TEST_F(TaskView, TheHeaderShowsTheSortColumnAndItsDirection)
{
    Add(QStringLiteral("b"));
    Add(QStringLiteral("a"));
    grid->show();
    TaskHeader* header = grid->Header();
    EXPECT_EQ(header->sortIndicatorSection(), -1); // nothing is sorted at first
    const int name = TaskGridColumnOfField(tfName);
    grid->SortBy(name, Qt::DescendingOrder);
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), name);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    Add(QStringLiteral("c")); // a rebuild of the rows keeps it
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), name);
    grid->ClearSorting();
    EXPECT_NE(header->sortIndicatorSection(), name);
}

TEST_F(TaskView, OnlyTasksWithANoteHaveAPreviewLine)
{
    Task* noted = Add(QStringLiteral("noted"));
    noted->SetNotePlainText({QStringLiteral("call back after lunch")});
    tasks->NotifyTaskChanged(noted);
    Task* plain = Add(QStringLiteral("plain"));
    Task* blank = Add(QStringLiteral("blank note"));
    blank->SetNotePlainText({QStringLiteral("  ")});
    tasks->NotifyTaskChanged(blank);
    grid->show();
    TaskTreeView* rows = grid->View();
    rows->SetRowHeight(24);
    const int line = rows->LineHeight();
    EXPECT_EQ(line, std::max(24, rows->fontMetrics().height() + 4));
    EXPECT_EQ(rows->visualRect(RowOf(noted)).height(), 2 * line);
    EXPECT_EQ(rows->visualRect(RowOf(plain)).height(), line);
    EXPECT_EQ(rows->visualRect(RowOf(blank)).height(), line);

    grid->SetPreview(false);
    EXPECT_EQ(rows->visualRect(RowOf(noted)).height(), line);

    // A larger font makes the lines taller, with or without previews.
    QFont larger = rows->font();
    larger.setPixelSize(3 * line);
    rows->setFont(larger);
    const int tall = rows->LineHeight();
    EXPECT_EQ(tall, rows->fontMetrics().height() + 4);
    EXPECT_GT(tall, line);
    rows->doItemsLayout();
    EXPECT_EQ(rows->visualRect(RowOf(noted)).height(), tall);
    grid->SetPreview(true);
    EXPECT_EQ(rows->visualRect(RowOf(noted)).height(), 2 * tall);
    rows->setFont(QFont());
    rows->doItemsLayout();

    // Group rows take one line too.
    grid->GroupBy(TaskGridColumnOfField(tfPriority));
    EXPECT_EQ(rows->visualRect(grid->Model()->index(0, 0)).height(), rows->LineHeight());
}

} // namespace quill

namespace quill {

namespace {

// The entry of a menu (or of its sub-menus) with that text.
QAction* Entry(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
        if (action->menu())
            if (QAction* inner = Entry(action->menu(), text))
                return inner;
    }
    return nullptr;
}

QStringList Entries(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            texts << action->text();
    return texts;
}

} // namespace

TEST_F(TaskView, TheColumnChooserTicksAndTakesColumnsBack)
{
    Add(QStringLiteral("a"));
    grid->show();
    const int status = TaskGridColumnOfField(tfStatus);
    const int name = TaskGridColumnOfField(tfName);
    grid->ShowColumnChooser();
    ColumnChooser* chooser = grid->Chooser();
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(chooser->isVisible());
    QListWidgetItem* statusItem = nullptr;
    for (int i = 0; i < chooser->List()->count(); ++i)
        if (chooser->List()->item(i)->data(Qt::UserRole).toInt() == status)
            statusItem = chooser->List()->item(i);
    ASSERT_NE(statusItem, nullptr);
    EXPECT_EQ(statusItem->text(), QStringLiteral("Status"));
    EXPECT_EQ(statusItem->checkState(), Qt::Checked);

    statusItem->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(grid->IsColumnVisible(status));

    // Dragged from the chooser onto the header: shown where it was dropped.
    TaskHeader* header = grid->Header();
    const int at = header->visualIndex(name);
    QMimeData mime;
    mime.setData(QString::fromLatin1(TaskHeader::kColumnMimeType), QByteArray::number(status));
    const QPointF drop(header->sectionViewportPosition(name) + 3, header->height() / 2);
    QDragEnterEvent enter(drop.toPoint(), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(header->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent dropped(drop, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(header->viewport(), &dropped);
    EXPECT_TRUE(grid->IsColumnVisible(status));
    EXPECT_EQ(header->visualIndex(status), at);
    EXPECT_EQ(header->visualIndex(name), at + 1);

    // A column hidden elsewhere shows unticked in the open chooser.
    grid->SetColumnVisible(status, false);
    for (int i = 0; i < chooser->List()->count(); ++i) {
        if (chooser->List()->item(i)->data(Qt::UserRole).toInt() == status) {
            EXPECT_EQ(chooser->List()->item(i)->checkState(), Qt::Unchecked);
        }
    }
}

TEST_F(TaskView, HeaderMenuSortsGroupsAlignsAndFits)
{
    Task* first = Add(QStringLiteral("alpha"));
    Add(QStringLiteral("beta"))->SetPriority(4);
    grid->show();
    const int name = TaskGridColumnOfField(tfName);
    const int priority = TaskGridColumnOfField(tfPriority);

    auto menu = grid->HeaderMenu(name);
    EXPECT_FALSE(Entry(menu.get(), QStringLiteral("Clear Sorting"))->isEnabled());
    Entry(menu.get(), QStringLiteral("Sort Descending"))->trigger();
    EXPECT_EQ(ShownNames(), (QStringList{QStringLiteral("beta"), QStringLiteral("alpha")}));
    menu = grid->HeaderMenu(name);
    EXPECT_TRUE(Entry(menu.get(), QStringLiteral("Sort Descending"))->isChecked());
    EXPECT_FALSE(Entry(menu.get(), QStringLiteral("Sort Ascending"))->isChecked());

    Entry(grid->HeaderMenu(priority).get(), QStringLiteral("Group By This Field"))->trigger();
    EXPECT_EQ(grid->Model()->GroupColumns(), std::vector<int>{priority});
    menu = grid->HeaderMenu(priority);
    EXPECT_TRUE(Entry(menu.get(), QStringLiteral("Group By This Field"))->isChecked());
    Entry(menu.get(), QStringLiteral("Group By This Field"))->trigger(); // and back
    EXPECT_TRUE(grid->Model()->GroupColumns().empty());

    Entry(grid->HeaderMenu(name).get(), QStringLiteral("Align Right"))->trigger();
    EXPECT_EQ(RowOf(first).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight,
              Qt::AlignRight);
    EXPECT_TRUE(Entry(grid->HeaderMenu(name).get(), QStringLiteral("Align Right"))->isChecked());

    grid->Header()->resizeSection(name, 10);
    Entry(grid->HeaderMenu(name).get(), QStringLiteral("Best Fit"))->trigger();
    EXPECT_GE(grid->Header()->sectionSize(name), grid->MinimumWidth(name));

    Entry(grid->HeaderMenu(name).get(), QStringLiteral("Remove This Column"))->trigger();
    EXPECT_FALSE(grid->IsColumnVisible(name));
}

TEST_F(TaskView, FooterAndGroupRowMenus)
{
    Task* a = Add(QStringLiteral("a"));
    a->SetEstimatedTime(1.0);
    Task* b = Add(QStringLiteral("b"));
    b->SetEstimatedTime(3.0);
    b->SetPriority(4);
    tasks->NotifyTaskChanged(a);
    tasks->NotifyTaskChanged(b);
    grid->show();
    const int estimated = TaskGridColumnOfField(tfEstimatedTime);
    const int name = TaskGridColumnOfField(tfName);

    EXPECT_EQ(
        Entries(grid->FooterMenu(name).get()),
        (QStringList{QStringLiteral("None"), QStringLiteral("Count"), QStringLiteral("Footer")}));
    auto menu = grid->FooterMenu(estimated);
    EXPECT_TRUE(Entry(menu.get(), QStringLiteral("Sum"))->isChecked());
    EXPECT_EQ(grid->Footer()->TextOf(estimated), FormatDuration(dmDefault, 4.0));
    EXPECT_EQ(Entries(grid->FooterMenu(estimated).get()),
              (QStringList{QStringLiteral("None"), QStringLiteral("Sum"), QStringLiteral("Min"),
                           QStringLiteral("Max"), QStringLiteral("Count"),
                           QStringLiteral("Average"), QStringLiteral("Footer")}));
    const struct
    {
        const char* kind;
        QString text;
    } kinds[] = {
        {"Average", QStringLiteral("AVG: ") + FormatDuration(dmDefault, 2.0)},
        {"Min", QStringLiteral("Min: ") + FormatDuration(dmDefault, 1.0)},
        {"Max", QStringLiteral("Max: ") + FormatDuration(dmDefault, 3.0)},
    };
    for (const auto& k : kinds) {
        Entry(grid->FooterMenu(estimated).get(), QLatin1String(k.kind))->trigger();
        EXPECT_EQ(grid->Footer()->TextOf(estimated), k.text) << k.kind;
    }
    // A changed estimate moves the most at once, in place.
    b->SetEstimatedTime(0.5);
    tasks->NotifyTaskChanged(b);
    EXPECT_EQ(grid->Footer()->TextOf(estimated),
              QStringLiteral("Max: ") + FormatDuration(dmDefault, 1.0));
    grid->GroupBy(TaskGridColumnOfField(tfPriority));
    const QModelIndex highest = grid->Model()->index(1, 0); // "b" alone
    const QModelIndex footer = grid->Model()->index(1, estimated, highest);
    EXPECT_EQ(footer.data().toString(), QStringLiteral("Max: ") + FormatDuration(dmDefault, 0.5));
    grid->Ungroup(TaskGridColumnOfField(tfPriority));
    Entry(grid->FooterMenu(estimated).get(), QStringLiteral("Count"))->trigger();
    EXPECT_EQ(grid->Footer()->TextOf(estimated), QStringLiteral("Count: 2"));
    Entry(grid->FooterMenu(name).get(), QStringLiteral("None"))->trigger();
    EXPECT_EQ(grid->Footer()->TextOf(name), QString());

    // A group row: collapse it, then take the grouping away.
    grid->GroupBy(TaskGridColumnOfField(tfPriority));
    TaskGridModel* model = grid->Model();
    const QModelIndex group = model->index(0, 0);
    ASSERT_EQ(model->RowKindOf(group), TaskGridModel::GroupRow);
    EXPECT_TRUE(grid->View()->isExpanded(group));
    Entry(grid->GroupRowMenu(group).get(), QStringLiteral("Collapse"))->trigger();
    EXPECT_FALSE(grid->View()->isExpanded(model->index(0, 0)));
    Entry(grid->GroupRowMenu(model->index(0, 0)).get(), QStringLiteral("Full Expand"))->trigger();
    EXPECT_TRUE(grid->View()->isExpanded(model->index(0, 0)));
    Entry(grid->GroupRowMenu(model->index(0, 0)).get(), QStringLiteral("Ungroup"))->trigger();
    EXPECT_TRUE(model->GroupColumns().empty());
}

} // namespace quill
