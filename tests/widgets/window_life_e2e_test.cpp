// The window program as it lives on a desktop, on a virtual X display: in
// the notification area with no window shown, and as the target of file
// managers that start it again with a file.
#include "base/clock.h"
#include "base/date_time.h"
#include "base/settings.h"
#include "kernel/database_file.h"
#include "kernel/kernel.h"
#include "model/category_manager.h"
#include "model/task.h"
#include "model/task_manager.h"
#include "support/virtual_display.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quill {

namespace {

// A program folder with "Data/list.qmdb" holding the named tasks, each
// with a reminder that came an hour ago when `remind` is set.
QString DatabaseIn(const QTemporaryDir& home, const QStringList& names, bool remind)
{
    QDir().mkpath(home.filePath(QStringLiteral("Data")));
    QDir().mkpath(home.filePath(QStringLiteral("Dsk")));
    const QString database = home.filePath(QStringLiteral("Data/list.qmdb"));
    auto file = std::make_unique<DatabaseFile>();
    if (!file->Open(database, true))
        return {};
    Kernel k;
    k.SetStream(std::move(file));
    const DateTime past = Clock::Now() - 1.0 / 24;
    for (const QString& name : names) {
        Task* task = k.Tasks()->CreateTask();
        task->SetName(name);
        task->SetCategory(k.Categories()->GetRoot()->Children(0));
        if (remind) {
            task->SetIsReminder(true);
            task->SetReminderDate(DateUtil::DatePart(past));
            task->SetReminderTime(past - DateUtil::DatePart(past));
            task->UpdateAlarmTime();
        }
    }
    k.Save();
    return database;
}

// The program stays up for `milliseconds`.
bool StaysRunning(const QProcess& program, int milliseconds = 3000)
{
    return !WaitUntil([&] { return program.state() != QProcess::Running; }, milliseconds);
}

QString MainTitle(const QString& database)
{
    return QStringLiteral("Quillmate \\[") + database + QStringLiteral("\\] ");
}

} // namespace

// Hidden in the tray at start, a reminder comes: "Close" in the Reminders
// window, then a task made with Ctrl+Alt+A and its dialog closed with Esc,
// leave the program running; Ctrl+Alt+S brings the window back and Exit
// ends it.
TEST(EndToEnd, ClosingTheLastShownWindowWhileInTheTrayKeepsTheProgramRunning)
{
    if (const QString tool = MissingTool({"Xvfb", "xdotool", "trayer"}); !tool.isEmpty())
        GTEST_SKIP() << tool.toStdString() << " is not installed";
    QTemporaryDir home;
    QTemporaryDir runtime;
    const QString database = DatabaseIn(home, {QStringLiteral("Pay the rent")}, true);
    ASSERT_FALSE(database.isEmpty());
    {
        Settings settings(home.filePath(QStringLiteral("Dsk/quillmate.dsk")));
        settings.Write(QStringLiteral("Options"), QStringLiteral("MinimizeToTray"), true);
        settings.Write(QStringLiteral("Options"), QStringLiteral("MinimizeOnStartUp"), true);
        settings.Write(QStringLiteral("Options"), QStringLiteral("ShowTipsAtStartup"), false);
        settings.Write(QStringLiteral("Options"), QStringLiteral("AutoRun"), false);
    }

    VirtualDisplay display;
    ASSERT_FALSE(display.name.isEmpty()) << "Xvfb did not start";
    std::unique_ptr<DisplayProgram> tray;
    ASSERT_TRUE(StartTrayHost(display, tray)) << "the tray host did not start";
    QProcess program;
    QProcessEnvironment fastTicks;
    fastTicks.insert(QStringLiteral("QUILLMATE_REMINDER_TICK_MS"), QStringLiteral("200"));
    ASSERT_TRUE(display.Start(program, QStringLiteral(QUILLMATE_EXE), home.path(), runtime.path(),
                              {database}, fastTicks));
    const QString title = MainTitle(database);

    // The reminder comes while the window is in the tray.
    ASSERT_TRUE(WaitUntil([&] { return display.CountWindows(QStringLiteral("Reminders")) == 1; }))
        << "no reminder window";
    EXPECT_EQ(display.CountWindows(title), 0) << "the window should start in the tray";
    // "Close" sits at the bottom right of the window.
    const QRect reminders = display.Geometry(display.Windows(QStringLiteral("Reminders")).value(0));
    ASSERT_TRUE(reminders.isValid());
    display.Click(reminders.bottomRight() - QPoint(45, 22));
    ASSERT_TRUE(
        WaitUntil([&] { return display.CountWindows(QStringLiteral("Reminders")) == 0; }, 5000))
        << "the click did not reach \"Close\"";
    EXPECT_TRUE(StaysRunning(program)) << "closing the reminders ended the program";

    display.Keys(QStringLiteral("ctrl+alt+a"));
    ASSERT_TRUE(WaitUntil([&] { return display.CountWindows(QStringLiteral("Create Task")) == 1; }))
        << "Ctrl+Alt+A did not open the task dialog";
    display.Xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                 display.Windows(QStringLiteral("Create Task")).value(0)});
    display.Keys(QStringLiteral("Escape"));
    ASSERT_TRUE(
        WaitUntil([&] { return display.CountWindows(QStringLiteral("Create Task")) == 0; }));
    EXPECT_TRUE(StaysRunning(program)) << "closing the task dialog ended the program";

    display.Keys(QStringLiteral("ctrl+alt+s"));
    ASSERT_TRUE(WaitUntil([&] { return display.CountWindows(title) == 1; }))
        << "Ctrl+Alt+S did not bring the window back";
    // Exit still ends it.
    display.Xdo(
        {QStringLiteral("windowfocus"), QStringLiteral("--sync"), display.Windows(title).value(0)});
    display.Keys(QStringLiteral("alt+F4"));
    EXPECT_TRUE(program.waitForFinished(10000)) << "Exit did not end the program";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

// A file manager opens files in the running window by starting the program
// again. A damaged file and two requests in a row each end in a message, a
// missing file is ignored, and the window goes on with its database.
TEST(EndToEnd, FilesHandedOverBySecondStartsNeverBringTheWindowDown)
{
    if (const QString tool = MissingTool({"Xvfb", "xdotool"}); !tool.isEmpty())
        GTEST_SKIP() << tool.toStdString() << " is not installed";
    QTemporaryDir home;
    QTemporaryDir runtime;
    const QString database = DatabaseIn(home, {QStringLiteral("Keep me")}, false);
    ASSERT_FALSE(database.isEmpty());
    {
        Settings settings(home.filePath(QStringLiteral("Dsk/quillmate.dsk")));
        settings.Write(QStringLiteral("Options"), QStringLiteral("ShowTipsAtStartup"), false);
        settings.Write(QStringLiteral("Options"), QStringLiteral("AutoRun"), false);
    }
    const auto damaged = [&](const QString& name) {
        const QString path = home.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            QByteArray bytes(4096, '\0');
            for (char& byte : bytes)
                byte = char(QRandomGenerator::global()->bounded(256));
            file.write(bytes);
        }
        return path;
    };

    VirtualDisplay display;
    ASSERT_FALSE(display.name.isEmpty()) << "Xvfb did not start";
    QProcess program;
    ASSERT_TRUE(display.Start(program, QStringLiteral(QUILLMATE_EXE), home.path(), runtime.path(),
                              {database}));
    const QString title = MainTitle(database);
    ASSERT_TRUE(WaitUntil([&] { return display.CountWindows(title) == 1; })) << "no main window";

    const auto secondStart = [&](const QString& file) {
        QProcess second;
        EXPECT_TRUE(display.Start(second, QStringLiteral(QUILLMATE_EXE), home.path(),
                                  runtime.path(), {file}));
        EXPECT_TRUE(second.waitForFinished(15000)) << "the second start did not hand over";
        EXPECT_EQ(second.exitCode(), 0);
    };
    // Every message box is answered with Enter until none is left.
    const auto answerMessages = [&](int expected) {
        int answered = 0;
        while (WaitUntil([&] { return !display.Windows(QStringLiteral("Quillmate")).isEmpty(); },
                         answered < expected ? 10000 : 2000)) {
            display.Xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                         display.Windows(QStringLiteral("Quillmate")).value(0)});
            display.Keys(QStringLiteral("Return"));
            ++answered;
            WaitUntil([&] { return display.CountWindows(QStringLiteral("Quillmate")) == 0; }, 2000);
            if (program.state() != QProcess::Running)
                break;
        }
        return answered;
    };

    secondStart(damaged(QStringLiteral("damaged.qmdb")));
    EXPECT_GE(answerMessages(1), 1) << "no message about the damaged file";
    ASSERT_TRUE(StaysRunning(program, 1500)) << "the damaged file brought the window down";
    EXPECT_EQ(display.CountWindows(title), 1) << "the open database should stay open";

    // Two in a row: the second waits for the first one's messages.
    secondStart(damaged(QStringLiteral("first.qmdb")));
    secondStart(damaged(QStringLiteral("second.qmdb")));
    EXPECT_GE(answerMessages(2), 2) << "each damaged file has its message";
    ASSERT_TRUE(StaysRunning(program, 1500)) << "two requests in a row brought the window down";

    // A path to a missing file is ignored: the window only comes forward.
    secondStart(home.filePath(QStringLiteral("missing.qmdb")));
    EXPECT_EQ(answerMessages(0), 0);
    ASSERT_TRUE(StaysRunning(program, 1500)) << "a missing file brought the window down";
    EXPECT_EQ(display.CountWindows(title), 1) << "the open database should stay open";

    display.Xdo(
        {QStringLiteral("windowfocus"), QStringLiteral("--sync"), display.Windows(title).value(0)});
    display.Keys(QStringLiteral("alt+F4"));
    EXPECT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
}

} // namespace quill
