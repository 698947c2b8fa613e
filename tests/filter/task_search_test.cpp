/*
 * Fills a kernel with six tasks and compares the names that a text search returns with the
 * expected list. The tasks are set up once, so the searches differ only in their text, their
 * status filter, whether notes count, and an optional predicate. Results must come in the order of
 * creation, which makes the order of the add calls part of the test.
 */
#include "engine/task.h"
#include "filter/task_search.h"
#include "support/qt_print.h"
#include "support/test_kernel.h"

#include <gtest/gtest.h>

namespace {

QStringList Names(const std::vector<ITMTask*>& tasks)
{
    QStringList names;
    for (ITMTask* t : tasks)
        names << t->GetName();
    return names;
}

} // namespace

TEST(TaskSearch, FoldsOnlyAToZAndKeepsListOrder)
{
    TestKernel kernel;
    auto add = [&](const char* name, const char* note = nullptr, bool done = false) {
        ITMTask* t = kernel.tasks->CreateTask();
        t->SetName(QString::fromUtf8(name));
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

    // With the last argument false only names are searched, so "Other", whose note holds "bob", is
    // missing.
    EXPECT_EQ(Names(TTMTaskSearch::FindTasks(*kernel.tasks, QStringLiteral("bob"), ssAll, false)),
              (QStringList{QStringLiteral("Call BOBBY"), QStringLiteral("bob done"),
                           QStringLiteral("Bob twice")}));
    // é is outside a to z: no folding.
    EXPECT_EQ(Names(TTMTaskSearch::FindTasks(*kernel.tasks, QStringLiteral("café"), ssAll, false)),
              QStringList{QStringLiteral("café meeting")});
    // Notes count now: "Other" gets in by its note, "Bob twice" matches in both name and note yet
    // is listed once, and "bob done" is dropped by the status filter.
    EXPECT_EQ(Names(TTMTaskSearch::FindTasks(*kernel.tasks, QStringLiteral("bob"), ssUndone, true)),
              (QStringList{QStringLiteral("Call BOBBY"), QStringLiteral("Other"),
                           QStringLiteral("Bob twice")}));
    EXPECT_EQ(Names(TTMTaskSearch::FindTasks(*kernel.tasks, QStringLiteral("bob"), ssDone, true)),
              QStringList{QStringLiteral("bob done")});
    // For ssVisible the caller passes a predicate; of the four tasks that match "bob", only
    // "Other" starts with O.
    auto visible = [](ITMTask* t) { return t->GetName().startsWith(QLatin1Char('O')); };
    EXPECT_EQ(Names(TTMTaskSearch::FindTasks(*kernel.tasks, QStringLiteral("bob"), ssVisible, true,
                                             visible)),
              QStringList{QStringLiteral("Other")});
    EXPECT_TRUE(
        TTMTaskSearch::FindTasks(*kernel.tasks, QStringLiteral("zzz"), ssAll, true).empty());
}
