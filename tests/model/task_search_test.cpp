/*
 * Checks the text search over a task list. Names are matched anywhere in the text, notes too when
 * the flag after the scope is true, and the scope then narrows the result by done state or by a
 * caller's predicate. Hits come back in list order.
 */
#include "model/task.h"
#include "model/task_search.h"
#include "support/qt_print.h"
#include "support/test_kernel.h"

#include <gtest/gtest.h>

namespace quill {

namespace {

QStringList Names(const std::vector<Task*>& tasks)
{
    QStringList names;
    for (Task* t : tasks)
        names << t->GetName();
    return names;
}

} // namespace

TEST(TaskSearch, FoldsOnlyAToZAndKeepsListOrder)
{
    TestKernel kernel;
    auto add = [&](const char* name, const char* note = nullptr, bool done = false) {
        Task* t = kernel.tasks->CreateTask();
        t->SetName(QString::fromUtf8(name));
        // Without a note text the task's note is left untouched.
        if (note)
            t->SetNotePlainText({QString::fromUtf8(note)});
        t->SetDone(done);
        return t;
    };
    add("Call BOBBY");
    add("café meeting");
    add("CAFÉ MEETING");
    add("Other", "ask bob about it");
    add("bob done", nullptr, true);
    add("Bob twice", "bob again");

    // "Other" has the word in its note alone, so it is missing while notes are not searched.
    EXPECT_EQ(Names(TaskSearch::FindTasks(*kernel.tasks, QStringLiteral("bob"), ssAll, false)),
              (QStringList{QStringLiteral("Call BOBBY"), QStringLiteral("bob done"),
                           QStringLiteral("Bob twice")}));
    // é is outside a to z: no folding.
    EXPECT_EQ(Names(TaskSearch::FindTasks(*kernel.tasks, QStringLiteral("café"), ssAll, false)),
              QStringList{QStringLiteral("café meeting")});
    // "Bob twice" matches by name and by note but is listed once.
    EXPECT_EQ(Names(TaskSearch::FindTasks(*kernel.tasks, QStringLiteral("bob"), ssUndone, true)),
              (QStringList{QStringLiteral("Call BOBBY"), QStringLiteral("Other"),
                           QStringLiteral("Bob twice")}));
    EXPECT_EQ(Names(TaskSearch::FindTasks(*kernel.tasks, QStringLiteral("bob"), ssDone, true)),
              QStringList{QStringLiteral("bob done")});
    // For the visible scope the caller decides: of the tasks that match, just those starting with
    // O pass.
    auto visible = [](Task* t) { return t->GetName().startsWith(QLatin1Char('O')); };
    EXPECT_EQ(Names(TaskSearch::FindTasks(*kernel.tasks, QStringLiteral("bob"), ssVisible, true,
                                          visible)),
              QStringList{QStringLiteral("Other")});
    EXPECT_TRUE(TaskSearch::FindTasks(*kernel.tasks, QStringLiteral("zzz"), ssAll, true).empty());
}

} // namespace quill
