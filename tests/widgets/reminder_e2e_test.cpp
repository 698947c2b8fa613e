// The window program as a user starts it, on a virtual X display, with a
// loopback SMTP server: reminders already due are mailed at once after the
// load and listed in the reminder window, and nothing is sent twice.
#include "base/clock.h"
#include "base/date_time.h"
#include "kernel/database_file.h"
#include "kernel/kernel.h"
#include "model/category_manager.h"
#include "model/task.h"
#include "model/task_manager.h"
#include "support/smtp_peer.h"
#include "support/virtual_display.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace quill {

TEST(EndToEnd, DueRemindersAreMailedAtStartAndListedOnce)
{
    QString why;
    if (!SmtpPeer::Available(&why))
        GTEST_SKIP() << why.toStdString();
    if (const QString tool = MissingTool({"Xvfb", "xdotool"}); !tool.isEmpty())
        GTEST_SKIP() << tool.toStdString() << " is not installed";

    // The peer comes first because its port goes into the settings file the program reads at
    // start.
    SmtpPeer peer;
    ASSERT_GT(peer.Port(), 0);
    // Declared before the process, so the directories are removed only after the process object is
    // gone.
    QTemporaryDir home;
    QTemporaryDir runtime;
    // Opening a file for writing does not create its parent directories.
    QDir().mkpath(home.filePath(QStringLiteral("Data")));
    QDir().mkpath(home.filePath(QStringLiteral("Dsk")));
    {
        QFile settings(home.filePath(QStringLiteral("Dsk/quillmate.dsk")));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(
            QStringLiteral(
                "[Options]\nShowTipsAtStartup=N\n[Options_SMTP]\nHost=127.0.0.1\nPort=%1\nType=0\n"
                "SenderName=Quillmate\nSenderEMail=quill@example.org\n")
                .arg(peer.Port())
                .toUtf8());
    }
    const QString database = home.filePath(QStringLiteral("Data/list.qmdb"));
    {
        // The inner block ends the kernel, and with it the stream it owns, before the program
        // opens the same file.
        auto file = std::make_unique<DatabaseFile>();
        ASSERT_TRUE(file->Open(database, true));
        Kernel k;
        k.SetStream(std::move(file));
        // DateTime counts in days, so 1.0 / 24 is one hour: all three reminders are overdue when
        // the program loads the list.
        const DateTime past = Clock::Now() - 1.0 / 24;
        const struct
        {
            const char* name;
            const char* mail;
        } tasks[] = {{"Pay the rent", "ann@example.org"},
                     {"Water the plants", "ann@example.org, bob@example.net"},
                     {"No mail for this one", ""}};
        for (const auto& t : tasks) {
            Task* task = k.Tasks()->CreateTask();
            task->SetName(QString::fromLatin1(t.name));
            task->SetCategory(k.Categories()->GetRoot()->Children(0));
            task->SetIsReminder(true);
            // Date and time of day are stored apart, both taken from the same moment. At 00:30 the
            // hour before is 23:30 yesterday, and the two parts still agree.
            task->SetReminderDate(DateUtil::DatePart(past));
            task->SetReminderTime(past - DateUtil::DatePart(past));
            task->SetReminderEMail(QString::fromLatin1(t.mail));
            // Comes last, since the alarm is worked out from the reminder fields set above.
            task->UpdateAlarmTime();
        }
        k.Save();
    }

    VirtualDisplay display;
    ASSERT_FALSE(display.name.isEmpty()) << "Xvfb did not start";
    QProcess program;
    QProcessEnvironment fastTicks;
    // Passes come every 200 ms here, so a short wait covers several of them.
    fastTicks.insert(QStringLiteral("QUILLMATE_REMINDER_TICK_MS"), QStringLiteral("200"));
    ASSERT_TRUE(display.Start(program, QStringLiteral(QUILLMATE_EXE), home.path(), runtime.path(),
                              {database}, fastTicks));

    // Fatal, because both messages are indexed below.
    ASSERT_TRUE(WaitUntil([&] { return peer.Messages().size() >= 2; }))
        << "the reminders were not mailed after the load";
    const auto messages = peer.Messages();
    // The expected order is the reverse of creation: "Water the plants" was created second but is
    // mailed first. The brackets after "Due on:" are empty because no due date was set.
    EXPECT_TRUE(messages[0][QStringLiteral("content")].toString().contains(
        QStringLiteral("Subject: Reminder: My Tasks\\Water the plants (Due on: )")))
        << messages[0][QStringLiteral("content")].toString().toStdString();
    // One address field with a comma gives one message with two recipients, not two messages.
    EXPECT_EQ(messages[0][QStringLiteral("rcpt_tos")].toVariant().toStringList(),
              (QStringList{QStringLiteral("ann@example.org"), QStringLiteral("bob@example.net")}));
    EXPECT_TRUE(messages[1][QStringLiteral("content")].toString().contains(
        QStringLiteral("Subject: Reminder: My Tasks\\Pay the rent")))
        << messages[1][QStringLiteral("content")].toString().toStdString();
    EXPECT_TRUE(WaitUntil([&] { return display.CountWindows(QStringLiteral("Reminders")) == 1; }))
        << "no reminder window on the screen";

    // Many ticks later nothing more has gone out.
    QThread::msleep(1500);
    // 1500 ms hold about seven ticks of 200 ms. The count stays at two for three due tasks, as the
    // third has no address.
    EXPECT_EQ(peer.Messages().size(), 2);
    // A program that had crashed would send nothing more either, so the count above proves
    // something only while it still runs.
    EXPECT_EQ(program.state(), QProcess::Running);
    program.terminate();
    program.waitForFinished(10000);
}

} // namespace quill
