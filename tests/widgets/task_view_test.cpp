/*
 * Drives the task grid and its view controller with synthetic clicks, keys, drags and menu
 * triggers, then checks the rows shown, the model, the footer and the tasks themselves. The tests
 * share the fixture's kernel, task list, grid and save counter. Plain setters on a task are
 * followed by NotifyTaskChanged where the grid must react at once, and fields are turned into
 * columns with TaskGridColumnOfField before an index or a header position is taken. Tests that
 * click in the grid show it first, so that cells and header sections have real positions.
 */
#include "model/filter_field.h"
#include "model/filter_manager.h"
#include "model/task_fields.h"
#include "presentation/task_edit_controller.h"
#include "support/grid_fixture.h"
#include "support/qt_print.h"
#include "support/scripted_dialogs.h"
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

class TaskView : public GridFixture
{
protected:
    // Deletes what the grid has selected, as the command does.
    void DeleteSelected() { view->DeleteTasks(); }
    FilterItem* ActiveFilter() { return kernel.Filters()->WorkItem(); }
    // Goes from the task to its record number in the list, then from that to the row the model
    // shows it in now. A sort, a regrouping or a reload can move the row, so callers ask again
    // instead of keeping an index.
    QModelIndex RowOf(Task* task, int field = tfName)
    {
        return grid->Model()->IndexOfRecord(tasks->IndexOf(task), TaskGridColumnOfField(field));
    }
};

} // namespace

// "Edit Task" edits the focused task; with none it is off and opens nothing
// (never an empty new-task dialog).
TEST_F(TaskView, EditTaskNeedsAFocusedTask)
{
    int opened = 0;
    std::vector<Task*> edited;
    TaskEditController editor(kernel, QString());
    ScriptedTaskDialog dialog([&](TaskDataObject& buffer, int mode) {
        // Mode 1 is only counted; in the other case the buffer leads back to its task by name. The
        // names in this test must therefore differ: two tasks named alike would both be recorded
        // and the comparison with one task would fail.
        if (mode == 1)
            ++opened;
        else
            for (int i = 0; i < tasks->Count(); ++i)
                if (tasks->Items(i)->GetName() == buffer.name)
                    edited.push_back(tasks->Items(i));
        return false;
    });
    editor.SetDialog(&dialog);
    view->SetTaskEditor(&editor);
    ASSERT_EQ(view->FocusedTask(), nullptr); // an empty list
    EXPECT_TRUE(view->CanCreateTask());
    EXPECT_FALSE(view->CanEditTask());
    // Two ways in are tried with nothing focused, the command itself and Return in the grid.
    // Neither may reach the dialog in any mode, so both recorders must stay empty.
    view->EditFocusedTask();
    QTest::keyClick(grid->View(), Qt::Key_Return);
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(edited.empty());

    Task* one = Add(QStringLiteral("One"));
    view->SetFocusedTask(one);
    EXPECT_TRUE(view->CanEditTask());
    view->EditFocusedTask();
    // Equality with a one-element vector shows two things at once: the dialog ran a single time,
    // and it ran for the focused task.
    EXPECT_EQ(edited, std::vector<Task*>{one});
    EXPECT_EQ(opened, 0);
}

TEST_F(TaskView, TypingFindsATaskByName)
{
    Task* first = Add(QStringLiteral("Buy milk"));
    Add(QStringLiteral("Call Ann"));
    Task* report = Add(QStringLiteral("Send the report"));
    grid->show();
    Focus(first);
    // The letters arrive as two key presses and have to be gathered into one search text.
    // Lower-case "se" must match "Send the report", so letter case does not count, and no other
    // name here begins that way.
    QTest::keyClicks(grid->View(), QStringLiteral("se"));
    EXPECT_EQ(view->FocusedTask(), report);
}

TEST_F(TaskView, DoneClickSavesAndSpaceDoesNot)
{
    Task* a = Add(QStringLiteral("A"));
    grid->show();
    Focus(a);
    TaskTreeView* rows = grid->View();
    // visualRect answers in viewport coordinates, so the click has to go to the viewport. Sent to
    // the tree view itself, the same point would be off by the height of the header.
    const QModelIndex done = RowOf(a, tfDone);
    const QRect cell = rows->visualRect(done);
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_TRUE(a->GetDone());
    EXPECT_EQ(saves, 1);

    QTest::keyClick(rows, Qt::Key_Space);
    // The flag went from true back to false, so the key was handled. The save count staying at 1
    // is what sets the key apart from the click.
    EXPECT_FALSE(a->GetDone());
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(view->FocusedTask(), a);
}

TEST_F(TaskView, AClickOnTheFocusedTasksLinkOpensIt)
{
    QStringList opened;
    QObject::connect(view.get(), &TaskViewController::linkActivated, view.get(),
                     [&](const QString& link) { opened << link; });
    // Both tasks carry a link, and the links differ, so the recorded text tells which row the
    // click acted on.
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
    // The size is compared, not the text: a signal sent with an empty link would add a second
    // entry and be noticed here.
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(TaskView, CtrlClickSortsByMoreColumnsInTurn)
{
    // The priorities form two pairs, b and c with 4, a and d with 2. Each pair is a tie that only
    // the second sort column can settle.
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
        // Eight pixels from the left edge keeps the click clear of the filter button, which sits
        // near the right edge of a section. The viewport position already takes horizontal
        // scrolling into account.
        const int x = header->sectionViewportPosition(column) + 8;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, keys,
                          QPoint(x, header->height() / 2));
    };
    click(priority, {});
    click(priority, {}); // round: highest first
    click(name, Qt::ControlModifier);
    // Priority descending puts b and c (4) before a and d (2); name ascending then orders each
    // pair, giving b, c, a, d.
    EXPECT_EQ(ShownNames(), (QStringList{QStringLiteral("b"), QStringLiteral("c"),
                                         QStringLiteral("a"), QStringLiteral("d")}));
    click(name, Qt::ControlModifier); // the second column turns round, the first stays
    // The pairs keep their places and only turn round inside: c, b for priority 4, then d, a for
    // priority 2.
    EXPECT_EQ(ShownNames(), (QStringList{QStringLiteral("c"), QStringLiteral("b"),
                                         QStringLiteral("d"), QStringLiteral("a")}));
    using Sort = TaskGridModel::SortSpec;
    // The list runs from the first sort key to the next, so priority must stand before name even
    // though name was clicked last.
    EXPECT_EQ(grid->Model()->Sorts(),
              (std::vector<Sort>{{priority, Qt::DescendingOrder}, {name, Qt::DescendingOrder}}));
    click(name, {}); // a plain click sorts by that column alone
    // Name was descending as the second key, yet the plain click starts it afresh at ascending
    // instead of reversing it.
    EXPECT_EQ(grid->Model()->Sorts(), (std::vector<Sort>{{name, Qt::AscendingOrder}}));
    EXPECT_EQ(ShownNames().front(), QStringLiteral("a"));
}

TEST_F(TaskView, ALoadOfManyTasksKeepsTheViewUsable)
{
    {
        // The batch lives in this inner block only, so it has ended before the rows are counted.
        // The checks below are about the state after the batch.
        UpdateBatch batch(&kernel);
        for (int i = 0; i < 500; ++i)
            Add(QStringLiteral("Task %1").arg(i));
    }
    EXPECT_EQ(grid->Model()->rowCount(), 500);
    EXPECT_EQ(grid->Footer()->TextOf(TaskGridColumnOfField(tfName)), QStringLiteral("Count: 500"));
    // The view must not stay locked once the batch is over, or it would show the rows but be of no
    // use.
    EXPECT_FALSE(view->Locked());
    grid->GroupBy(TaskGridColumnOfField(tfCategoryId));
    // rowCount without a parent counts top-level rows only. None of the 500 tasks was given a
    // category of its own, so they fall into a single group and the count is 1.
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
    // The variable starts at -1, which is no column, so a match with the status column shows that
    // the signal came and named the right one.
    QObject::connect(header, &TaskHeader::filterButtonClicked,
                     [&](int column, const QPoint&) { asked = column; });
    // Nine pixels in from the right edge of the section is a point on the button.
    const QPoint button(header->sectionViewportPosition(status) + header->sectionSize(status) - 9,
                        header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, button);
    EXPECT_EQ(asked, status);
    // Status was clicked but the model is still sorted by name from the two clicks before, so the
    // button kept the click from the header's sorting.
    EXPECT_EQ(grid->Model()->SortColumn(), name); // not a sort click

    // A header dropped on the group-by box groups by it.
    QMimeData mime;
    // The payload is the column number as decimal text under the header's own type. A header drag
    // is imitated by this data alone; the header itself takes no part.
    mime.setData(QString::fromLatin1(TaskHeader::kColumnMimeType),
                 QByteArray::number(TaskGridColumnOfField(tfPriority)));
    GroupByBox* box = grid->GroupBox();
    QDragEnterEvent enter(QPoint(10, 5), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(box, &enter);
    // In a real drag Qt sends no drop to a widget that refused the enter event, so acceptance is
    // asserted before the drop is delivered by hand.
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 5), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(box, &drop);
    EXPECT_EQ(grid->Model()->GroupColumns(), std::vector<int>{TaskGridColumnOfField(tfPriority)});
    // The grouped column leaves the rows while its value stands in the group headings, and it
    // comes back after Ungroup below.
    EXPECT_TRUE(grid->View()->isColumnHidden(TaskGridColumnOfField(tfPriority)));
    QCoreApplication::processEvents(); // the columns refit after the header settles
    // Adds up the shown sections only. If the header's length is larger than this sum, a hidden
    // column still takes up room.
    const auto visibleWidth = [&] {
        int sum = 0;
        for (int c = 0; c < header->count(); ++c)
            sum += header->isSectionHidden(c) ? 0 : header->sectionSize(c);
        return sum;
    };
    EXPECT_EQ(header->length(), visibleWidth()); // no room left by the hidden column
    // With one column gone the others are refitted, but they must still fit the viewport without a
    // horizontal scroll.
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
    // One task has priority 3 and the other keeps the default, which makes two groups. The row
    // numbers below make sense only if there are exactly two.
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_TRUE(grid->View()->isExpanded(model->index(0, 0)));
    // Only the second group is closed, so the two rows carry different states and a reload that
    // opened or closed everything would show.
    grid->View()->collapse(model->index(1, 0));
    // The new task has the same default priority as "normal", so no third group appears and rows 0
    // and 1 still stand for the same groups after the reload.
    Add(QStringLiteral("another"));
    EXPECT_TRUE(grid->View()->isExpanded(model->index(0, 0)));
    EXPECT_FALSE(grid->View()->isExpanded(model->index(1, 0)));
    grid->SetAlwaysExpand(true);
    // Always expanding wins over a remembered collapse: the group closed by hand opens as soon as
    // the switch is set.
    EXPECT_TRUE(grid->View()->isExpanded(model->index(1, 0)));
}

TEST_F(TaskView, SelectingAllOfManyTasksStaysOneRange)
{
    {
        UpdateBatch batch(&kernel);
        for (int i = 0; i < 2000; ++i)
            Add(QStringLiteral("Task %1").arg(i));
    }
    grid->View()->selectAll();
    // Focusing one task in between disturbs the first selection. The second selectAll must bring
    // back every row and leave the focus on task 10, which the last check confirms.
    Focus(tasks->Items(10));
    grid->View()->selectAll();
    view->Refresh();
    // The selection's size counts ranges, not rows. Selecting row by row could leave up to 2000
    // ranges here, which would make later selection work slow; the number of tasks is checked
    // separately below.
    EXPECT_EQ(grid->View()->selectionModel()->selection().size(), 1);
    EXPECT_EQ(view->SelectedRecords().size(), 2000u);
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
    // The spies are created after the sort and the focus change, so the counts below hold only
    // what the later edits cause.
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    const int estimated = TaskGridColumnOfField(tfEstimatedTime);
    // The estimates are in days: 1 for A, 0.5 for B and nothing for C give 1.5, shown as one day
    // and twelve hours.
    EXPECT_EQ(grid->Footer()->TextOf(estimated), QStringLiteral("1d 12h 0m"));

    // A done tick keeps the name and the filter's answer: the row alone.
    tasks->ToggleDone(tasks->IndexOf(b));
    EXPECT_EQ(reset.count(), 0);
    ASSERT_EQ(changed.count(), 1);
    // The first argument of dataChanged is the top left index of the changed area. Its record
    // number must be B's, which shows that the right row was repainted.
    EXPECT_EQ(model->RecordOf(changed[0][0].toModelIndex()), tasks->IndexOf(b));
    EXPECT_TRUE(RowOf(b, tfName).data(Qt::FontRole).value<QFont>().strikeOut());
    EXPECT_EQ(view->FocusedTask(), b);

    // A new estimate keeps the place too; the sums follow.
    a->SetEstimatedTime(2);
    tasks->NotifyTaskChanged(a);
    EXPECT_EQ(reset.count(), 0);
    // 2 days for A and 0.5 for B make 2.5. The footer was worked out anew although the rows were
    // not rebuilt.
    EXPECT_EQ(grid->Footer()->TextOf(estimated), QStringLiteral("2d 12h 0m"));

    // A new name under a name sort moves the task: the rows are rebuilt.
    c->SetName(QStringLiteral("0 first"));
    tasks->NotifyTaskChanged(c);
    // The count runs from the creation of the spy, so 1 means that the tick and the new estimate
    // caused no reset and the rename caused exactly one.
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(ShownNames(),
              (QStringList{QStringLiteral("0 first"), QStringLiteral("A"), QStringLiteral("B")}));

    // A change the filter no longer accepts hides the task.
    view->ApplyColumnFilter(TaskGridColumnOfField(tfStatus), stCreated);
    ASSERT_EQ(ShownNames().size(), 2); // B is done, its status Ok
    // A and C pass the filter before this. The call takes task ids, and once A is open it no
    // longer has the created status, which leaves C alone.
    tasks->SetStatusForTasks(stOpen, {a->GetId()});
    EXPECT_EQ(ShownNames(), QStringList{QStringLiteral("0 first")});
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
    // The check is only that the name column has lost the mark, not which section value the header
    // reports when nothing is sorted.
    EXPECT_NE(header->sortIndicatorSection(), name);
}

TEST_F(TaskView, OnlyTasksWithANoteHaveAPreviewLine)
{
    Task* noted = Add(QStringLiteral("noted"));
    noted->SetNotePlainText({QStringLiteral("call back after lunch")});
    tasks->NotifyTaskChanged(noted);
    Task* plain = Add(QStringLiteral("plain"));
    Task* blank = Add(QStringLiteral("blank note"));
    // A note of nothing but spaces counts as no note, so this task must get a single line like the
    // one without any.
    blank->SetNotePlainText({QStringLiteral("  ")});
    tasks->NotifyTaskChanged(blank);
    grid->show();
    TaskTreeView* rows = grid->View();
    rows->SetRowHeight(24);
    const int line = rows->LineHeight();
    // The set row height is a lower bound: a font 17 pixels high needs 21 and gets 24, while one
    // 30 pixels high gets 34.
    EXPECT_EQ(line, std::max(24, rows->fontMetrics().height() + 4));
    EXPECT_EQ(rows->visualRect(RowOf(noted)).height(), 2 * line);
    EXPECT_EQ(rows->visualRect(RowOf(plain)).height(), line);
    EXPECT_EQ(rows->visualRect(RowOf(blank)).height(), line);

    grid->SetPreview(false);
    EXPECT_EQ(rows->visualRect(RowOf(noted)).height(), line);

    // A larger font makes the lines taller, with or without previews.
    QFont larger = rows->font();
    // A pixel size of three lines is at least 72, so the font now decides the height and the bound
    // of 24 drops out of the expected value.
    larger.setPixelSize(3 * line);
    rows->setFont(larger);
    const int tall = rows->LineHeight();
    EXPECT_EQ(tall, rows->fontMetrics().height() + 4);
    EXPECT_GT(tall, line);
    // A font change only schedules a new layout. Laying out here makes visualRect answer with the
    // new heights without a turn of the event loop.
    rows->doItemsLayout();
    EXPECT_EQ(rows->visualRect(RowOf(noted)).height(), tall);
    grid->SetPreview(true);
    EXPECT_EQ(rows->visualRect(RowOf(noted)).height(), 2 * tall);
    rows->setFont(QFont());
    rows->doItemsLayout();

    // Group rows take one line too.
    grid->GroupBy(TaskGridColumnOfField(tfPriority));
    // Previews are on again at this point, so a group row must keep to one line even then.
    EXPECT_EQ(rows->visualRect(grid->Model()->index(0, 0)).height(), rows->LineHeight());
}

} // namespace quill

namespace quill {

namespace {

// The entry of a menu (or of its sub-menus) with that text.
QAction* Entry(QMenu* menu, const QString& text)
{
    // The search goes depth first in menu order: the sub-menu of an earlier entry is looked
    // through before a later entry of the same menu. The first match wins, and null means the text
    // was found nowhere.
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
        if (action->menu())
            if (QAction* inner = Entry(action->menu(), text))
                return inner;
    }
    return nullptr;
}

// Lists the top level alone, in order and without separators. A sub-menu appears as its own title
// and its entries are left out.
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
    // Items carry their column number in the user role. The search goes by that number, since an
    // item's row in the list need not equal its column.
    QListWidgetItem* statusItem = nullptr;
    for (int i = 0; i < chooser->List()->count(); ++i)
        if (chooser->List()->item(i)->data(Qt::UserRole).toInt() == status)
            statusItem = chooser->List()->item(i);
    ASSERT_NE(statusItem, nullptr);
    EXPECT_EQ(statusItem->text(), QStringLiteral("Status"));
    EXPECT_EQ(statusItem->checkState(), Qt::Checked);

    // Unticking the item is the whole action: the grid must follow the chooser with no further
    // call.
    statusItem->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(grid->IsColumnVisible(status));

    // Dragged from the chooser onto the header: shown where it was dropped.
    TaskHeader* header = grid->Header();
    // The position is read before the drop, because the drop itself moves the name column one
    // place to the right.
    const int at = header->visualIndex(name);
    QMimeData mime;
    mime.setData(QString::fromLatin1(TaskHeader::kColumnMimeType), QByteArray::number(status));
    // Three pixels into the name section is close to its left edge, so the dropped column is
    // placed in front of it and takes over its position.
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
    // This is the opposite direction, from the grid to the chooser. The item is searched for
    // again, so nothing depends on the earlier pointer.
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

    // Ticks and enabled states are read from a menu requested after the change in question, so the
    // menu is asked for again after each trigger.
    auto menu = grid->HeaderMenu(name);
    EXPECT_FALSE(Entry(menu.get(), QStringLiteral("Clear Sorting"))->isEnabled());
    Entry(menu.get(), QStringLiteral("Sort Descending"))->trigger();
    EXPECT_EQ(ShownNames(), (QStringList{QStringLiteral("beta"), QStringLiteral("alpha")}));
    menu = grid->HeaderMenu(name);
    EXPECT_TRUE(Entry(menu.get(), QStringLiteral("Sort Descending"))->isChecked());
    EXPECT_FALSE(Entry(menu.get(), QStringLiteral("Sort Ascending"))->isChecked());

    // The menu is a temporary here. It lives until the end of the full expression, so its action
    // still exists while it is triggered; a stored action pointer would outlast its menu.
    Entry(grid->HeaderMenu(priority).get(), QStringLiteral("Group By This Field"))->trigger();
    EXPECT_EQ(grid->Model()->GroupColumns(), std::vector<int>{priority});
    menu = grid->HeaderMenu(priority);
    EXPECT_TRUE(Entry(menu.get(), QStringLiteral("Group By This Field"))->isChecked());
    Entry(menu.get(), QStringLiteral("Group By This Field"))->trigger(); // and back
    EXPECT_TRUE(grid->Model()->GroupColumns().empty());

    Entry(grid->HeaderMenu(name).get(), QStringLiteral("Align Right"))->trigger();
    // The role can combine horizontal and vertical flags, so the right-hand flag is masked out
    // before it is compared.
    EXPECT_EQ(RowOf(first).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight,
              Qt::AlignRight);
    EXPECT_TRUE(Entry(grid->HeaderMenu(name).get(), QStringLiteral("Align Right"))->isChecked());

    // The column is first squeezed to 10 pixels, so that Best Fit has something to widen.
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

    // The name column offers only a count, while the estimate, being a number, also offers sum,
    // least, most and average.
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
    // With estimates 1 and 3 the average is 2, the least 1 and the most 3. Max stands last because
    // the checks after the loop need it to be the chosen kind.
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
    // B falls from 3 to 0.5, so A's 1 becomes the largest value. The footer cannot just compare
    // the new value with the old maximum.
    tasks->NotifyTaskChanged(b);
    EXPECT_EQ(grid->Footer()->TextOf(estimated),
              QStringLiteral("Max: ") + FormatDuration(dmDefault, 1.0));
    grid->GroupBy(TaskGridColumnOfField(tfPriority));
    const QModelIndex highest = grid->Model()->index(1, 0); // "b" alone
    // The group holds one task at row 0 and its own footer after it at row 1. That footer covers
    // the group alone, so it shows 0.5 while the whole grid's maximum is 1.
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
    // The index is fetched again after each menu action, so the checks hold even if the action
    // rebuilt the rows.
    EXPECT_FALSE(grid->View()->isExpanded(model->index(0, 0)));
    Entry(grid->GroupRowMenu(model->index(0, 0)).get(), QStringLiteral("Full Expand"))->trigger();
    EXPECT_TRUE(grid->View()->isExpanded(model->index(0, 0)));
    Entry(grid->GroupRowMenu(model->index(0, 0)).get(), QStringLiteral("Ungroup"))->trigger();
    EXPECT_TRUE(model->GroupColumns().empty());
}

} // namespace quill
