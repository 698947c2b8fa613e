// The window program on a virtual display: Insert opens "Create Task", a
// name and Enter put the task into the file on disk.
#include "base/settings.h"
#include "kernel/database_file.h"
#include "kernel/kernel.h"
#include "model/category.h"
#include "model/category_manager.h"
#include "model/filter_field.h"
#include "model/filter_item.h"
#include "model/filter_manager.h"
#include "model/task.h"
#include "model/task_manager.h"
#include "support/virtual_display.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quill {

TEST(EndToEnd, InsertCreatesATaskThatReachesTheFile)
{
    if (const QString tool = MissingTool({"Xvfb", "xdotool"}); !tool.isEmpty())
        GTEST_SKIP() << tool.toStdString() << " is not installed";
    QTemporaryDir home;
    QTemporaryDir runtime;
    QDir().mkpath(home.filePath(QStringLiteral("Data")));
    QDir().mkpath(home.filePath(QStringLiteral("Dsk")));
    // No tip of the day: it would take the keyboard from the window, at a
    // moment of its own.
    Settings(home.filePath(QStringLiteral("Dsk/quillmate.dsk")))
        .Write(QStringLiteral("Options"), QStringLiteral("ShowTipsAtStartup"), false);
    const QString database = home.filePath(QStringLiteral("Data/list.qmdb"));
    QString errandsId;
    {
        auto file = std::make_unique<DatabaseFile>();
        ASSERT_TRUE(file->Open(database, true));
        Kernel k;
        k.SetStream(std::move(file));
        Category* errands = k.Categories()->GetRoot()->AddChild();
        errands->SetName(QStringLiteral("Errands"));
        errandsId = errands->GetId();
        // Chosen in the category tree when the list was last open.
        static_cast<FilterItemField_Array*>(
            k.Filters()->WorkItem()->FindField(QStringLiteral("FCategory")))
            ->AddMember(errandsId, errands->GetName());
        k.Save();
    }

    VirtualDisplay display;
    ASSERT_FALSE(display.name.isEmpty()) << "Xvfb did not start";
    QProcess program;
    ASSERT_TRUE(display.Start(program, QStringLiteral(QUILLMATE_EXE), home.path(), runtime.path(),
                              {database}));

    QStringList main;
    ASSERT_TRUE(WaitUntil([&] {
        main = display.Windows(QStringLiteral("Quillmate \\[") + database + QStringLiteral("\\] "));
        return !main.isEmpty();
    })) << "no main window";
    display.Xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), main.first()});
    display.Xdo({QStringLiteral("key"), QStringLiteral("Insert")});
    ASSERT_TRUE(WaitUntil([&] { return display.CountWindows(QStringLiteral("Create Task")) == 1; }))
        << "Insert did not open the dialog";
    // No window manager here to give the new window the keyboard.
    display.Xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                 display.Windows(QStringLiteral("Create Task")).value(0)});
    display.Xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                 QStringLiteral("Buy stamps")});
    display.Xdo({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(
        WaitUntil([&] { return display.CountWindows(QStringLiteral("Create Task")) == 0; }));

    // Saved at once: the file on disk holds the task, in its category.
    bool found = false;
    ASSERT_TRUE(WaitUntil([&] {
        auto file = std::make_unique<DatabaseFile>();
        if (!file->OpenForReading(database))
            return false;
        Kernel k;
        k.SetStream(std::move(file));
        if (!k.Load(false))
            return false;
        TaskManager* tasks = k.Tasks();
        for (int i = 0; i < tasks->Count(); ++i)
            if (tasks->Items(i)->GetName() == QStringLiteral("Buy stamps")) {
                found = tasks->Items(i)->GetCategory() &&
                        tasks->Items(i)->GetCategory()->GetId() == errandsId;
                return true;
            }
        return false;
    })) << "the task is not in the file";
    EXPECT_TRUE(found) << "the task is not in its category";
    program.terminate();
    program.waitForFinished(10000);
}

} // namespace quill
