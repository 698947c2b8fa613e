// The window program on a virtual display: a system-wide key reaches it
// from wherever the keyboard is, and a first start writes the defaults.
#include "kernel/database_file.h"
#include "kernel/kernel.h"
#include "support/virtual_display.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quill {

TEST(EndToEnd, CtrlAltAOpensCreateTaskFromAnywhere)
{
    for (const char* tool : {"Xvfb", "xdotool"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed";
    QTemporaryDir home;
    QTemporaryDir runtime;
    QDir().mkpath(home.filePath(QStringLiteral("Data")));
    const QString database = home.filePath(QStringLiteral("Data/list.qmdb"));
    {
        auto file = std::make_unique<DatabaseFile>();
        ASSERT_TRUE(file->Open(database, true));
        Kernel k;
        k.SetStream(std::move(file));
        k.Save();
    }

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

} // namespace quill
