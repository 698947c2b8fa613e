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
#include "widgets/window_fixture.h"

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

class FilterBarTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        WriteDatabase([](Kernel& k) {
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
        });
        Reopen();
    }
    void Reopen()
    {
        Start();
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
    Reopen();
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

    BoxAnswerer yes(QMessageBox::Yes);
    dm->FilterBar().DeletePreset();
    EXPECT_EQ(yes.texts,
              QStringList{QStringLiteral("Do you want to delete filter preset 'Mail again'?")});
    EXPECT_EQ(presets->count(), 2);
    EXPECT_EQ(presets->currentText(), QStringLiteral("Mail")) << "the one before is applied";
    EXPECT_EQ(Rows(), 1);
}

} // namespace quill
