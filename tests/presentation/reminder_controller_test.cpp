#include "base/clock.h"
#include "model/task.h"
#include "model/task_manager.h"
#include "model/undo_journal.h"
#include "presentation/reminder_controller.h"
#include "support/test_kernel.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

namespace quill {

using DateUtil::Make;

// A snooze moves the alarm and is told to the views, but it is no one's
// edit: Undo passes it by and still takes back the edit before it.
TEST(ReminderControllerTest, ASnoozeIsToldButIsNoUndoStep)
{
    Clock::SetFixed(Make(2024, 5, 6, 9, 0));
    TestKernel kernel;
    kernel.EnableUndo();
    TaskEventLog events;
    kernel.tasks->AddListener(&events);
    ReminderController reminders(&kernel);
    QAbstractItemModelTester tester(&reminders,
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    Task* call = kernel.tasks->CreateTask();
    call->SetName(QStringLiteral("Call Ann"));
    kernel.tasks->NotifyTaskAdded(call);
    {
        const UndoStep step(&kernel, QStringLiteral("Rename Task"));
        call->SetName(QStringLiteral("Call Ann back"));
    }
    reminders.AddTask(call);
    events.log.clear();

    SnoozeChoice in10;
    in10.number = 10;
    in10.unit = SnoozeChoice::Minutes;
    ASSERT_TRUE(reminders.SnoozeTask(call->GetId(), in10));
    EXPECT_EQ(call->GetAlarmTime(), Make(2024, 5, 6, 9, 10));
    EXPECT_EQ(events.log, QStringList{QStringLiteral("changed Call Ann back 0")});
    EXPECT_EQ(reminders.Count(), 0);
    EXPECT_EQ(kernel.Journal()->UndoName(), QStringLiteral("Rename Task"));
    kernel.tasks->RemoveListener(&events);
    Clock::UseSystem();
}

} // namespace quill
