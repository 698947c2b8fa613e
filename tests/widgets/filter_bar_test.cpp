// The "Filters Bar" presets in the window, offscreen, on a real database.
#include "kernel/database_file.h"
#include "model/filter_field.h"
#include "model/filter_item.h"
#include "model/filter_manager.h"
#include "model/filter_struct.h"
#include "model/task.h"
#include "model/task_fields.h"
#include "model/task_manager.h"
#include "presentation/task_grid_model.h"
#include "widgets/app_context.h"
#include "widgets/filter_bar_controller.h"
#include "widgets/main_window.h"
#include "widgets/task_grid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace quill {

namespace {

class FilterBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir().mkpath(home.filePath(QStringLiteral("Data")));
        qputenv("QUILLMATE_HOME", home.path().toUtf8());
        path = home.filePath(QStringLiteral("Data/list.qmdb"));
        {
            auto file = std::make_unique<DatabaseFile>();
            ASSERT_TRUE(file->Open(path, true));
            Kernel k;
            k.SetStream(std::move(file));
            for (const char* name : {"call Ann", "mail Bob", "call Carl", "buy milk"}) {
                Task* task = k.GetTaskManager()->CreateTask();
                task->SetName(QString::fromLatin1(name));
                task->SetCategory(k.GetCategoryManager()->GetRoot()->Children(0));
            }
            FilterManager* filters = k.GetFilterManager();
            static_cast<FilterItemField_String*>(
                filters->WorkItem()->AddField(kKindString, QStringLiteral("FTaskName")))
                ->SetText(QStringLiteral("call"));
            filters->SavePreset(QStringLiteral("Calls"));
            static_cast<FilterItemField_String*>(
                filters->WorkItem()->FindField(QStringLiteral("FTaskName")))
                ->SetText(QStringLiteral("mail"));
            filters->SavePreset(QStringLiteral("Mail"));
            filters->WorkItem()->RemoveFields(false);
            k.Save();
        }
        Start();
    }
    void TearDown() override
    {
        window.reset();
        dm.reset();
        qunsetenv("QUILLMATE_HOME");
    }
    void Start()
    {
        window.reset();
        if (dm)
            dm->Shutdown();
        dm.reset();
        dm = std::make_unique<AppContext>(home.filePath(QStringLiteral("quillmate")));
        dm->StartUp({path});
        window = std::make_unique<MainWindow>(*dm);
        window->show();
        QApplication::processEvents();
        presets = window->FiltersBar()->findChild<QComboBox*>(QStringLiteral("cbFilterPresets"));
        ASSERT_NE(presets, nullptr);
    }
    int Rows() const { return static_cast<int>(window->Grid()->Model()->DisplayOrder().size()); }
    void Choose(int index)
    {
        presets->setCurrentIndex(index);
        Q_EMIT presets->activated(index);
        QApplication::processEvents();
    }

    QTemporaryDir home;
    QString path;
    std::unique_ptr<AppContext> dm;
    std::unique_ptr<MainWindow> window;
    QComboBox* presets = nullptr;
};

} // namespace

TEST_F(FilterBarTest, AChosenPresetFiltersTheGridAndIsThereAfterReopening)
{
    EXPECT_EQ(presets->count(), 2);
    EXPECT_EQ(presets->currentText(), QStringLiteral("Custom"));
    EXPECT_EQ(Rows(), 4);
    Choose(0);
    EXPECT_EQ(presets->currentText(), QStringLiteral("Calls"));
    EXPECT_EQ(Rows(), 2);
    dm->GetKernel().Save();
    Start();
    EXPECT_EQ(presets->currentText(), QStringLiteral("Calls"));
    EXPECT_EQ(Rows(), 2);

    // A change made elsewhere (a column filter) shows as "Custom" at once.
    dm->TaskView().ApplyColumnFilter(TaskGridColumnOfField(tfPriority), 4);
    QApplication::processEvents();
    EXPECT_EQ(presets->currentText(), QStringLiteral("Custom"));
}

TEST_F(FilterBarTest, NewAndDeletePresets)
{
    Choose(1);
    ASSERT_EQ(Rows(), 1);
    dm->FilterBar().AskName = [] { return QStringLiteral("Mail again"); };
    dm->FilterBar().NewPreset();
    EXPECT_EQ(presets->count(), 3);
    EXPECT_EQ(presets->currentText(), QStringLiteral("Mail again"))
        << "of two equal presets the later is selected";

    QTimer yes;
    yes.setInterval(20);
    QStringList questions;
    QObject::connect(&yes, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            questions.append(box->text());
            box->button(QMessageBox::Yes)->click();
        }
    });
    yes.start();
    dm->FilterBar().DeletePreset();
    EXPECT_EQ(questions,
              QStringList{QStringLiteral("Do you want to delete filter preset 'Mail again'?")});
    EXPECT_EQ(presets->count(), 2);
    EXPECT_EQ(presets->currentText(), QStringLiteral("Mail")) << "the one before is applied";
    EXPECT_EQ(Rows(), 1);
}

} // namespace quill
