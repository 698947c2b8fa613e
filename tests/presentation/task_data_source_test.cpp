/*
 * Checks a Qt table model that lays a kernel's tasks out as rows and their field ids as columns,
 * without any view on top. Tasks are changed through the kernel's task manager, and the tests read
 * the result back as raw values, cell texts, sort keys and group texts. Signal spies then show how
 * the model passes a change on: row signals or a ranged dataChanged for small changes, one reset
 * where a batch changed the list itself or touched very many rows. The clock is fixed while a test
 * body runs, so time left and date stamps compare exactly. A batch opened on the kernel must be
 * closed before the model's rows and signals show what was done in it.
 */
#include "base/clock.h"
#include "base/text_format.h"
#include "kernel/kernel.h"
#include "model/resource.h"
#include "model/task.h"
#include "model/task_fields.h"
#include "presentation/task_data_source.h"
#include "support/qt_print.h"

#include <QAbstractItemModelTester>
#include <QFont>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace quill {

using DateUtil::Make;

namespace {

class DataSourceTest : public ::testing::Test
{
protected:
    // GoogleTest constructs the fixture's members before it calls SetUp, so the kernel and the
    // source are built under the ordinary clock; the tasks, which the test bodies create, see noon
    // of 6 May 2024.
    void SetUp() override { Clock::SetFixed(Make(2024, 5, 6, 12, 0)); }
    void TearDown() override { Clock::UseSystem(); }

    // The name is set before the manager tells of the task, so the new row is complete when the
    // model inserts it. Setters called on the returned task afterwards tell nobody; the tests then
    // read the model directly, which takes the current values from the task.
    Task* Add(const char* name)
    {
        Task* t = kernel.Tasks()->CreateTask();
        t->SetName(QString::fromLatin1(name));
        kernel.Tasks()->NotifyTaskAdded(t);
        return t;
    }
    // Turns a field id into a column number, because ids have a gap and are not positions. An id
    // that is not among the columns gives the column count, one past the last, for which the model
    // has no cell.
    int Column(int field) const
    {
        const auto& columns = source.Columns();
        return static_cast<int>(std::find(columns.begin(), columns.end(), field) - columns.begin());
    }

    // The order of these three members matters: the source takes the kernel's address and the
    // tester watches the source, and C++ destroys them in reverse, so neither outlives what it
    // points to.
    Kernel kernel;
    TaskDataSource source{&kernel};
    // Checks the model's consistency whenever it signals a change, in all tests of this fixture.
    // In Fatal mode a broken rule, such as a row count that does not match the announced
    // insertion, ends the program instead of failing one expectation.
    QAbstractItemModelTester tester{&source, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

} // namespace

TEST_F(DataSourceTest, ValuesAndNullsByFieldId)
{
    Add("Plain");
    Task* dated = Add("Dated");
    dated->SetIsDueDate(true);
    dated->SetDueDate(Make(2024, 5, 8, 9, 0));
    // Two lines, the second of them blank: the expected text further down has lost both the spaces
    // after the word and the blank line.
    dated->SetNotePlainText({QStringLiteral("note  "), QStringLiteral("  ")});
    Task* done = Add("Done");
    done->SetIsDueDate(true);
    done->SetDueDate(Make(2024, 5, 1, 9, 0));
    done->SetDone(true);

    EXPECT_EQ(source.columnCount(), 24); // ids 1 to 25 without 10
    EXPECT_EQ(source.Value(0, tfName).toString(), QStringLiteral("Plain"));
    // A plain task gives null for these and not zero or an empty date, which would sort and print
    // as real values.
    for (int field : {tfDueDateTime, tfDueDate, tfTimeLeft, tfDaysLeft, tfCategoryName,
                      tfCategoryId, tfReminderMoment, tfDateOpened, tfDateCompleted})
        EXPECT_TRUE(source.Value(0, field).isNull()) << field;
    EXPECT_EQ(source.Value(1, tfDueDateTime).toDouble(), Make(2024, 5, 8, 9, 0));
    // Days left come out as 2 although less than two full days remain. Time left is the exact span
    // in days: from 6 May 12:00 to 8 May 09:00 is 45 hours, and 45 / 24 = 1.875.
    EXPECT_EQ(source.Value(1, tfDaysLeft).toInt(), 2);
    EXPECT_NEAR(source.Value(1, tfTimeLeft).toDouble(), 1.875, 1e-9);
    EXPECT_EQ(source.Value(1, tfNote).toString(),
              QStringLiteral("note")); // trailing white space dropped
    // A done task keeps its due date but has no time left.
    EXPECT_EQ(source.Value(2, tfDueDate).toDouble(), Make(2024, 5, 1, 9, 0));
    EXPECT_TRUE(source.Value(2, tfTimeLeft).isNull());
    EXPECT_TRUE(source.Value(2, tfDaysLeft).isNull());
    // Marking the task done stamped it with the current moment; the comparison can be exact
    // because the clock stands still.
    EXPECT_EQ(source.Value(2, tfDateCompleted).toDouble(), Clock::Now());
    EXPECT_TRUE(source.Value(7, tfName).isNull()); // outside the list
    EXPECT_TRUE(source.Value(0, 10).isNull());     // no such field

    // The grid's text of a date with time: short date and short time.
    EXPECT_EQ(source.index(1, Column(tfDueDateTime)).data().toString(),
              QStringLiteral("2024-05-08 09:00"));
    // The display role gives the priority's name and the check state role gives the done flag, so
    // a view needs no knowledge of the stored numbers.
    EXPECT_EQ(source.index(1, Column(tfPriority)).data().toString(), QStringLiteral("Normal"));
    EXPECT_EQ(source.index(2, Column(tfDone)).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(source.headerData(Column(tfDueDateTime), Qt::Horizontal).toString(),
              QStringLiteral("Due Date&Time"));
    // A record id is the task's own id and not its row, and the two calls are inverse to one
    // another.
    EXPECT_EQ(source.RecordId(1), dated->GetId());
    EXPECT_EQ(source.RowOfRecord(dated->GetId()), 1);
}

TEST_F(DataSourceTest, AssignmentTextsAreRebuiltForTheTaskAsked)
{
    Task* a = Add("A");
    Task* b = Add("B");
    Resource* ann = kernel.Resources()->CreateResource();
    ann->SetName(QStringLiteral("Ann"));
    ann->SetDepartment(QStringLiteral("Sales"));
    kernel.Assignments()->Assign(a, ann);
    kernel.Assignments()->Assign(b, ann);
    // Asking for these texts rebuilds them for the task in row 0 and clears its dirty flag. B has
    // the same resource assigned but was not asked for, so it must stay dirty.
    EXPECT_EQ(source.Value(0, tfAssignedResources).toString(), QStringLiteral("Ann"));
    EXPECT_EQ(source.Value(0, tfAssignedDepartments).toString(), QStringLiteral("Sales"));
    EXPECT_FALSE(a->GetAssignmentsDirty());
    EXPECT_TRUE(b->GetAssignmentsDirty()); // a cell does not rebuild the whole list
}

TEST_F(DataSourceTest, OnlyTheDoneFieldIsWritable)
{
    Task* t = Add("Task");
    // No role is given, so this is an ordinary edit, and it has to be refused without touching the
    // task.
    EXPECT_FALSE(source.setData(source.index(0, Column(tfPriority)), 5));
    EXPECT_EQ(t->GetPriority(), prNormal);
    // Adding a task did not count as a modification either; the flag turns true below, after an
    // edit made through the model.
    EXPECT_FALSE(source.Modified());
    // The spies start after the task was added, so they count nothing but the signals of the edit
    // that follows.
    QSignalSpy reset(&source, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&source, &QAbstractItemModel::dataChanged);
    EXPECT_TRUE(source.setData(source.index(0, Column(tfDone)), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(t->GetDone());
    EXPECT_EQ(t->GetStatus(), stOk); // the task's own rules applied
    EXPECT_TRUE(source.Modified());
    // The change came through the manager, inside a batch: told once, when
    // the batch closed, as the one changed row.
    EXPECT_EQ(reset.count(), 0);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 0);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 0);
    EXPECT_TRUE(source.flags(source.index(0, Column(tfDone))) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(source.flags(source.index(0, Column(tfName))) & Qt::ItemIsUserCheckable);
}

TEST_F(DataSourceTest, FollowsTheTaskManager)
{
    QSignalSpy inserted(&source, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&source, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&source, &QAbstractItemModel::modelReset);
    Add("A");
    Add("B");
    Add("C");
    EXPECT_EQ(inserted.count(), 3);
    EXPECT_EQ(source.rowCount(), 3);
    // B goes from the middle, so C moves up from row 2 to row 1.
    kernel.Tasks()->Delete(1, false);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(source.Value(1, tfName).toString(), QStringLiteral("C"));

    // Inside a batch the model resets once, at its end.
    kernel.BeginUpdate();
    Add("D");
    Add("E");
    // The manager now holds A, C, D and E. The move leaves the task from position 3 at position 0,
    // which is why E is expected first after the batch.
    kernel.Tasks()->Move(0, 3);
    // The model still answers with the rows from before the batch, although the manager already
    // holds four tasks. A view may therefore ask at any point of a batch and find rows that agree
    // with the signals sent so far.
    EXPECT_EQ(source.rowCount(), 2);
    kernel.EndUpdate();
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(source.rowCount(), 4);
    EXPECT_EQ(source.Value(0, tfName).toString(), QStringLiteral("E"));

    kernel.Tasks()->Clear();
    EXPECT_EQ(source.rowCount(), 0);
}

TEST_F(DataSourceTest, ABatchOfChangesIsToldAsTheChangedRows)
{
    for (const char* name : {"A", "B", "C", "D", "E"})
        Add(name);
    QSignalSpy reset(&source, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&source, &QAbstractItemModel::dataChanged);
    TaskManager* tasks = kernel.Tasks();

    // Outside a batch: at once, the one row.
    tasks->Items(2)->SetPriority(prHigh);
    // The setter alone reaches no one; it is this call that makes the model send its signal.
    tasks->NotifyTaskChanged(tasks->Items(2));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 2);

    // In a batch: nothing until it closes, then neighbouring rows as one range.
    changed.clear();
    {
        UpdateBatch batch(&kernel);
        // Out of order and with row 0 twice: the rows must be sorted and freed of duplicates to
        // become the ranges 0 to 1 and 4 to 4, hence two signals.
        for (int row : {4, 0, 1, 0})
            tasks->NotifyTaskChanged(tasks->Items(row));
        EXPECT_EQ(changed.count(), 0);
    }
    // UpdateBatch closes the batch when it goes out of scope, so the signals can be counted from
    // here on and not inside the braces.
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 0);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 1);
    EXPECT_EQ(changed[1][0].toModelIndex().row(), 4);
    EXPECT_EQ(changed[1][1].toModelIndex().row(), 4);
    EXPECT_EQ(reset.count(), 0);

    // A change and an addition in one batch: one reset, no stale rows told.
    changed.clear();
    {
        UpdateBatch batch(&kernel);
        tasks->NotifyTaskChanged(tasks->Items(3));
        Add("F");
    }
    // The reset makes views read everything again, row 3 included, so a dataChanged on top of it
    // would be superfluous.
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(source.rowCount(), 6);
}

TEST_F(DataSourceTest, ManyChangesInOneBatchAreOneReset)
{
    {
        // Filling the list in a batch spares 600 single insertions, and the spies are created
        // after it so that its reset is not counted.
        UpdateBatch batch(&kernel);
        for (int i = 0; i < 600; ++i)
            Add("T");
    }
    QSignalSpy reset(&source, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&source, &QAbstractItemModel::dataChanged);
    {
        UpdateBatch batch(&kernel);
        // Toggles rows 0, 2, 4 up to 598. No two of them are neighbours, so telling them as ranges
        // would take 300 signals; for that many the model resets instead.
        for (int i = 0; i < 600; i += 2)
            kernel.Tasks()->ToggleDone(i);
    }
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_TRUE(source.Value(598, tfDone).toBool());
}

TEST_F(DataSourceTest, OneFormatterForCellsKeysAndGroupTexts)
{
    Task* t = Add("Report");
    t->SetIsDueDate(true);
    t->SetDueDate(Make(2024, 5, 8, 9, 30));
    t->SetPriority(prUrgent);
    t->SetEstimatedTime(1.5);
    // The same value as a cell shows it and as a group row shows it. The two differ for a date
    // with time, whose group text drops the time, and for the done field, whose cell text is empty
    // while the group says No. The estimate is held in days: 1.5 reads as 1d 12h 0m.
    const struct
    {
        int field;
        const char* display;
        const char* group;
    } cases[] = {
        {tfName, "Report", "Name: Report"},
        {tfPriority, "Urgent", "Priority: Urgent"},
        {tfDueDateTime, "2024-05-08 09:30", "Due Date&Time: 2024-05-08"},
        {tfDueDate, "2024-05-08", "Due Date: 2024-05-08"},
        {tfDone, "", "Done: No"},
        {tfComplete, "0%", "Complete: 0%"},
        {tfEstimatedTime, "1d 12h 0m", "Estimated Time: 1d 12h 0m"},
    };
    for (const auto& c : cases) {
        const QModelIndex cell = source.index(0, Column(c.field));
        EXPECT_EQ(cell.data().toString(), QString::fromLatin1(c.display)) << c.field;
        EXPECT_EQ(cell.data(TaskDataSource::GroupTextRole).toString(), QString::fromLatin1(c.group))
            << c.field;
        // CellData must give what the index gives, so that callers with a row and a field id need
        // no column.
        EXPECT_EQ(source.CellData(0, c.field, Qt::DisplayRole), cell.data()) << c.field;
    }
    // Keys: dates by the day while grouped, by the moment while sorted.
    EXPECT_EQ(source.KeyOf(0, tfDueDateTime, true).number, double(Make(2024, 5, 8)));
    EXPECT_EQ(source.KeyOf(0, tfDueDateTime, false).number, Make(2024, 5, 8, 9, 30));
    // The key is in lower case, so sorting by name does not depend on capitals.
    EXPECT_EQ(source.KeyOf(0, tfName, false).text, QStringLiteral("report"));
    EXPECT_TRUE(source.KeyOf(0, tfDateCompleted, false).null);
    EXPECT_EQ(TaskDataSource::SummaryText(tfName, TaskSummary{3, 0, 0}),
              QStringLiteral("Count: 3"));

    // A due time reads in hours and minutes even where the system's short
    // time has seconds, and a due time of 00:00 is the date alone.
    FormatSettings seconds = FormatSettings::Fixed();
    seconds.shortTimeFormat = QStringLiteral("HH:mm:ss");
    // These settings are shared by the whole program, so they are put back below. The checks in
    // between are EXPECTs, which let the test run on after a failure and reach that line.
    TextFormat::SetSettings(seconds);
    EXPECT_EQ(source.index(0, Column(tfDueDateTime)).data().toString(),
              QStringLiteral("2024-05-08 09:30"));
    t->SetDueDate(Make(2024, 5, 8));
    EXPECT_EQ(source.index(0, Column(tfDueDateTime)).data().toString(),
              QStringLiteral("2024-05-08"));
    EXPECT_EQ(source.index(0, Column(tfDateModified)).data().toString(),
              QStringLiteral("2024-05-06 12:00:00"))
        << "other moments keep the system's short time";
    TextFormat::SetSettings(FormatSettings::Fixed());

    // Done tasks are struck out while the setting says so.
    t->SetDone(true);
    EXPECT_TRUE(source.index(0, Column(tfName)).data(Qt::FontRole).value<QFont>().strikeOut());
    QSignalSpy looks(&source, &QAbstractItemModel::dataChanged);
    // Switching the setting changes no task, so the model itself has to tell the views to repaint,
    // and does so in one signal. Afterwards the font role gives no value at all, which leaves the
    // view's own font in force.
    source.SetCrossOutDone(false);
    EXPECT_EQ(looks.count(), 1);
    EXPECT_FALSE(source.index(0, Column(tfName)).data(Qt::FontRole).isValid());
}

} // namespace quill
