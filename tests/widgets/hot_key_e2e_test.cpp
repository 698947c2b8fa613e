// The window program on a virtual display: a system-wide key reaches it
// from wherever the keyboard is, and a first start writes the defaults.
#include "base/settings.h"
#include "kernel/database_file.h"
#include "kernel/kernel.h"
#include "support/virtual_display.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quill {

namespace {

// "Data/list.qmdb" in the program folder, saved empty; empty on failure.
QString EmptyDatabaseIn(const QTemporaryDir& home)
{
    QDir().mkpath(home.filePath(QStringLiteral("Data")));
    const QString database = home.filePath(QStringLiteral("Data/list.qmdb"));
    auto file = std::make_unique<DatabaseFile>();
    if (!file->Open(database, true))
        return {};
    Kernel k;
    k.SetStream(std::move(file));
    k.Save();
    // No tip of the day: it would take the keyboard at a moment of its own.
    QDir().mkpath(home.filePath(QStringLiteral("Dsk")));
    Settings(home.filePath(QStringLiteral("Dsk/quillmate.dsk")))
        .Write(QStringLiteral("Options"), QStringLiteral("ShowTipsAtStartup"), false);
    return database;
}

} // namespace

TEST(EndToEnd, CtrlAltAOpensCreateTaskFromAnywhere)
{
    if (const QString tool = MissingTool({"Xvfb", "xdotool"}); !tool.isEmpty())
        GTEST_SKIP() << tool.toStdString() << " is not installed";
    QTemporaryDir home;
    QTemporaryDir runtime;
    const QString database = EmptyDatabaseIn(home);
    ASSERT_FALSE(database.isEmpty());

    VirtualDisplay display;
    ASSERT_FALSE(display.name.isEmpty()) << "Xvfb did not start";
    QProcess program;
    ASSERT_TRUE(display.Start(program, QStringLiteral(QUILLMATE_EXE), home.path(), runtime.path(),
                              {database}));
    const QString title = QStringLiteral("Quillmate \\[") + database + QStringLiteral("\\] ");
    ASSERT_TRUE(WaitUntil([&] { return !display.Windows(title).isEmpty(); })) << "no main window";

    // The defaults are written at the first start.
    QFile keys(home.filePath(QStringLiteral("Dsk/quillmate_hotkey_pro.dsk")));
    ASSERT_TRUE(WaitUntil([&] { return keys.exists(); }));
    ASSERT_TRUE(keys.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(keys.readAll());
    for (const char* section : {"[ControlAlt_S]", "[ControlAlt_H]", "[ControlAlt_A]"})
        EXPECT_TRUE(text.contains(QLatin1String(section))) << section;

    // No window of the program has the keyboard; the keys still arrive.
    display.Xdo({QStringLiteral("key"), QStringLiteral("ctrl+alt+a")});
    EXPECT_TRUE(WaitUntil([&] { return display.CountWindows(QStringLiteral("Create Task")) == 1; }))
        << "Ctrl+Alt+A did not open the task dialog";
    display.Xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                 display.Windows(QStringLiteral("Create Task")).value(0)});
    display.Xdo({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(
        WaitUntil([&] { return display.CountWindows(QStringLiteral("Create Task")) == 0; }));

    program.terminate();
    program.waitForFinished(10000);
}

// With a tray host on the display: the icon sits in the tray, a click
// hides and brings back the window, Ctrl+Alt+H and Ctrl+Alt+S do the same
// from another program, and the autostart entry starts this executable.
TEST(EndToEnd, TrayIconAndHotKeysHideAndRestoreTheWindow)
{
    if (const QString tool = MissingTool({"Xvfb", "xdotool", "trayer", "xmessage"});
        !tool.isEmpty())
        GTEST_SKIP() << tool.toStdString() << " is not installed";
    QTemporaryDir home;
    QTemporaryDir runtime;
    const QString database = EmptyDatabaseIn(home);
    ASSERT_FALSE(database.isEmpty());
    QDir().mkpath(home.filePath(QStringLiteral("Dsk")));
    {
        Settings settings(home.filePath(QStringLiteral("Dsk/quillmate.dsk")));
        settings.Write(QStringLiteral("Options"), QStringLiteral("MinimizeToTray"), true);
        settings.Write(QStringLiteral("Options"), QStringLiteral("AutoRun"), true);
    }

    VirtualDisplay display;
    ASSERT_FALSE(display.name.isEmpty()) << "Xvfb did not start";
    std::unique_ptr<DisplayProgram> tray;
    ASSERT_TRUE(StartTrayHost(display, tray)) << "the tray host did not start";

    QProcessEnvironment extra;
    const QString config = home.filePath(QStringLiteral("config"));
    extra.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    QProcess program;
    ASSERT_TRUE(display.Start(program, QStringLiteral(QUILLMATE_EXE), home.path(), runtime.path(),
                              {database}, extra));
    const QString title = QStringLiteral("Quillmate \\[") + database + QStringLiteral("\\] ");
    const auto shown = [&] { return display.CountWindows(title) == 1; };
    ASSERT_TRUE(WaitUntil(shown)) << "no main window";

    // The autostart entry starts this very program.
    QFile entry(config + QStringLiteral("/autostart/quillmate.desktop"));
    ASSERT_TRUE(WaitUntil([&] { return entry.exists(); }));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString exec = QStringLiteral("Exec=\"%1\"")
                             .arg(QFileInfo(QStringLiteral(QUILLMATE_EXE)).canonicalFilePath());
    EXPECT_TRUE(QString::fromUtf8(entry.readAll()).contains(exec)) << exec.toStdString();

    // The icon is embedded in the tray host: the tray's panel holds it.
    const QString panel = display.Xdo(
        {QStringLiteral("search"), QStringLiteral("--classname"), QStringLiteral("^panel$")});
    QPoint icon;
    ASSERT_TRUE(WaitUntil([&] {
        const QRect geometry = display.Geometry(panel.section(QLatin1Char('\n'), 0, 0));
        icon = geometry.center();
        return geometry.width() >= 16; // an empty tray is a few pixels wide
    })) << "no icon in the tray";

    const auto click = [&] { display.Click(icon); };
    click();
    EXPECT_TRUE(WaitUntil([&] { return !shown(); }, 5000)) << "a click did not hide the window";
    click();
    EXPECT_TRUE(WaitUntil(shown, 5000)) << "a second click did not bring it back";

    // Another program has the keyboard; the keys still reach the window.
    DisplayProgram other(display, QStringLiteral("xmessage"),
                         {QStringLiteral("-title"), QStringLiteral("another program"),
                          QStringLiteral("Another program")});
    ASSERT_TRUE(WaitUntil([&] { return display.CountWindows(QStringLiteral("another program")); }));
    const QString otherWindow = display.Windows(QStringLiteral("another program")).value(0);
    display.Xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), otherWindow});
    EXPECT_EQ(display.Xdo({QStringLiteral("getwindowfocus")}), otherWindow);
    display.Xdo({QStringLiteral("key"), QStringLiteral("ctrl+alt+h")});
    EXPECT_TRUE(WaitUntil([&] { return !shown(); }, 5000)) << "Ctrl+Alt+H did not hide it";
    display.Xdo({QStringLiteral("key"), QStringLiteral("ctrl+alt+s")});
    EXPECT_TRUE(WaitUntil(shown, 5000)) << "Ctrl+Alt+S did not bring it back";

    program.terminate();
    program.waitForFinished(10000);
}

} // namespace quill
