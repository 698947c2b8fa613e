/*
 * Copies tasks to an in-memory clipboard and pastes them back, checking ids, timestamps, category
 * and the events sent. The fixture gives the kernel that clipboard and two categories, and fixes
 * the clock so that timestamps can be compared exactly. Other tests cut the clipboard block short
 * or replace it, to show what a failed paste leaves behind and how plain text is treated.
 */
#include "base/clock.h"
#include "base/errors.h"
#include "model/recurrence_rule_kinds.h"
#include "model/task.h"
#include "support/qt_print.h"
#include "support/test_kernel.h"

#include <QSet>
#include <gtest/gtest.h>

namespace quill {

using DateUtil::Make;

namespace {

class ClipboardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Clock::SetFixed(Make(2024, 1, 1, 9, 0));
        kernel.SetClipboard(&clipboard);
        home = kernel.AddCategory(QStringLiteral("Home"));
        work = kernel.AddCategory(QStringLiteral("Work"));
    }
    void TearDown() override { Clock::UseSystem(); }

    TestKernel kernel;
    MemoryClipboard clipboard;
    Category* home = nullptr;
    Category* work = nullptr;
};

} // namespace

TEST_F(ClipboardTest, CopyTwoPasteTwiceGivesFourNewTasks)
{
    Task* a = kernel.tasks->CreateTask();
    a->SetName(QStringLiteral("A"));
    a->SetCategory(home);
    a->SetDone(true);
    Task* b = kernel.tasks->CreateTask();
    b->SetName(QStringLiteral("B"));
    b->SetCategory(home);
    auto* daily = b->GetRecurrenceRules()->FindByKind(rkDaily);
    // The value of 3 days lets the later Equals check show that the rule's settings travel too,
    // not just its kind.
    static_cast<RecurrenceRuleDaily*>(daily)->SetDays(3);
    b->SetRecurrenceKind(rkDaily);

    EXPECT_FALSE(kernel.ClipboardHasTasks());
    kernel.CopyTasksToClipboard({a, b});
    EXPECT_TRUE(kernel.ClipboardHasTasks());
    EXPECT_TRUE(clipboard.HasFormat(QStringLiteral("Quill Listwright Data")));

    // Moved on a month so that the timestamps of the pasted tasks cannot be mistaken for those of
    // the copied ones.
    Clock::SetFixed(Make(2024, 2, 2, 10, 0));
    TaskEventLog events;
    kernel.tasks->AddListener(&events);
    std::vector<Task*> pasted;
    ASSERT_TRUE(kernel.PasteTasksFromClipboard(work, pasted));
    // Each paste appends to the vector, so two pastes of two tasks leave four entries, the first
    // two being A and B in the order copied.
    ASSERT_TRUE(kernel.PasteTasksFromClipboard(work, pasted));
    ASSERT_EQ(pasted.size(), 4U);
    EXPECT_EQ(kernel.tasks->Count(), 6);
    // Starts with the two source ids. A set drops duplicates, so it reaches 2 + 4 = 6 only if the
    // pasted ids are all new and distinct.
    QSet<QString> ids{a->GetId(), b->GetId()};
    for (Task* t : pasted) {
        ids.insert(t->GetId());
        EXPECT_EQ(t->GetCategory(), work);
        EXPECT_EQ(t->GetDateCreated(), Clock::Now());
        // This holds for the unfinished B as well, so a completion date does not tell that a
        // pasted task is done.
        EXPECT_EQ(t->GetDateCompleted(), Clock::Now());
        EXPECT_EQ(t->GetDateModified(), Clock::Now());
        EXPECT_EQ(t->GetDateOpened(), Clock::Now());
    }
    EXPECT_EQ(ids.size(), 6);
    EXPECT_TRUE(pasted[0]->GetDone());
    EXPECT_EQ(pasted[0]->GetStatus(), stOk);
    EXPECT_EQ(pasted[1]->GetRecurrenceKind(), rkDaily);
    EXPECT_TRUE(pasted[1]->GetRecurrenceRules()->Equals(*b->GetRecurrenceRules()));
    EXPECT_EQ(a->GetCategory(), home); // the copied tasks are unchanged
    EXPECT_EQ(events.log.filter(QStringLiteral("added")).size(), 4);
    // The log is a local that is destroyed before the kernel, so the kernel must not keep a
    // pointer to it.
    kernel.tasks->RemoveListener(&events);
}

TEST_F(ClipboardTest, ADamagedBlockKeepsWhatWasRead)
{
    Task* a = kernel.tasks->CreateTask();
    a->SetName(QStringLiteral("A"));
    a->SetDateCreated(Make(2020, 1, 1));
    Task* b = kernel.tasks->CreateTask();
    b->SetName(QStringLiteral("B"));
    kernel.CopyTasksToClipboard({a, b});
    const QByteArray block = clipboard.Data(kClipboardFormat);
    // The ten bytes come off the end, so the record of A stays whole and that of B is cut.
    clipboard.SetData(kClipboardFormat, block.left(block.size() - 10));

    TaskEventLog events;
    kernel.tasks->AddListener(&events);
    std::vector<Task*> pasted;
    // False does not mean that nothing was added; the caller still has to look at the vector.
    EXPECT_FALSE(kernel.PasteTasksFromClipboard(work, pasted));
    ASSERT_EQ(kernel.tasks->Count(), 3); // the first record; the one cut off is not kept
    EXPECT_EQ(pasted.size(), 1U);
    EXPECT_EQ(pasted[0]->GetDateCreated(), Make(2020, 1, 1));        // the record's timestamps
    EXPECT_EQ(events.log.filter(QStringLiteral("added")).size(), 1); // shown in the views
    EXPECT_TRUE(kernel.NotInUpdate());
    kernel.tasks->RemoveListener(&events);

    // The length 9 is given because the data holds zero bytes, and without it the array would end
    // at the first of them.
    for (const QByteArray& junk :
         {QByteArray(), QByteArray("\x16\x00\x00\x00\x01\xff\xff\xff\x7f", 9)}) {
        clipboard.SetData(kClipboardFormat, junk);
        std::vector<Task*> none;
        EXPECT_FALSE(kernel.PasteTasksFromClipboard(work, none));
        EXPECT_TRUE(none.empty());
    }
}

TEST_F(ClipboardTest, PasteIntoNoCategoryIsAProgrammingError)
{
    std::vector<Task*> pasted;
    try {
        // The clipboard is still empty here, so a missing category is an error even when there is
        // nothing to paste.
        kernel.PasteTasksFromClipboard(nullptr, pasted);
        FAIL() << "pasted into no category";
    } catch (const ProgrammingError& e) {
        EXPECT_EQ(e.Unit(), QStringLiteral("TMFacade"));
    }
    // Text alone does not count as tasks. AddTasksFromText skips the blank line, so these three
    // lines give two tasks.
    clipboard.SetText(QStringLiteral("one\n\nthree"));
    EXPECT_FALSE(kernel.ClipboardHasTasks());
    kernel.tasks->AddTasksFromText(work->GetId(), clipboard.Text());
    EXPECT_EQ(kernel.tasks->Count(), 2);
}

} // namespace quill
