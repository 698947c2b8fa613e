#include "model/task.h"
#include "model/task_manager.h"
#include "presentation/search_result_controller.h"
#include "presentation/task_edit_controller.h"
#include "support/scripted_dialogs.h"
#include "support/view_fixture.h"

#include <QSignalSpy>

namespace quill {

namespace {

class SearchResultTest : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        results.SetTaskManager(tasks);
        results.SetTaskView(view.get());
        results.SetDialog(&dialog);
    }
    QStringList Rows() const
    {
        QStringList rows;
        for (int i = 0; i < results.rowCount(); ++i)
            rows << results.index(i).data().toString();
        return rows;
    }

    SearchResultController results;
    QAbstractItemModelTester resultsTester{&results,
                                           QAbstractItemModelTester::FailureReportingMode::Fatal};
    ScriptedFindDialog dialog;
};

} // namespace

// The rows are the tasks found, named as they were when found; a deleted
// task leaves its row, a database that goes takes them all.
TEST_F(SearchResultTest, RowsAreTheTasksFoundUntilTheyGo)
{
    Task* bank = Add(QStringLiteral("Call the bank"));
    Add(QStringLiteral("Water plants"));
    Task* visit = Add(QStringLiteral("Bank visit"));
    Focus(visit);
    QString proposed;
    dialog.answer = [&](FindTaskParam& request) {
        proposed = request.searchText;
        request.searchText = QStringLiteral("bank");
        return true;
    };
    QSignalSpy found(&results, &SearchResultController::resultsFound);
    results.FindTasks();
    EXPECT_EQ(proposed, QStringLiteral("Bank visit")) << "the focused task's name is proposed";
    EXPECT_EQ(found.count(), 1);
    ASSERT_EQ(Rows(), (QStringList{QStringLiteral("Call the bank"), QStringLiteral("Bank visit")}));
    EXPECT_EQ(results.index(1).data(SearchResultController::MatchRole).toString(),
              QStringLiteral("bank"));
    EXPECT_EQ(results.TaskAt(0), bank);

    bank->SetName(QStringLiteral("renamed"));
    tasks->NotifyTaskChanged(bank);
    EXPECT_EQ(Rows().first(), QStringLiteral("Call the bank"));
    tasks->Delete(tasks->IndexOf(bank), false);
    EXPECT_EQ(Rows(), QStringList{QStringLiteral("Bank visit")});

    QSignalSpy none(&results, &SearchResultController::nothingFound);
    results.Search({QStringLiteral("dentist"), 0, true});
    EXPECT_EQ(none.count(), 1);
    EXPECT_EQ(none.first().first().toString(), QStringLiteral("dentist"));
    EXPECT_TRUE(Rows().isEmpty());

    results.Search({QStringLiteral("bank"), 0, true});
    kernel.ClearAll();
    EXPECT_EQ(results.rowCount(), 0);
}

// A row opens its task in the task dialog; a cancelled "Find" searches
// nothing.
TEST_F(SearchResultTest, ARowOpensItsTaskAndACancelledFindSearchesNothing)
{
    Add(QStringLiteral("Call the bank"));
    TaskEditController editor(kernel, QString());
    QStringList edited;
    ScriptedTaskDialog taskDialog([&](TaskDataObject& buffer, int mode) {
        if (mode == 0)
            edited << buffer.name;
        return false;
    });
    editor.SetDialog(&taskDialog);
    results.SetEditController(&editor);
    results.Search({QStringLiteral("bank"), 0, false});
    results.OpenRow(0);
    results.OpenRow(5);
    EXPECT_EQ(edited, QStringList{QStringLiteral("Call the bank")});

    dialog.answer = [](FindTaskParam&) { return false; };
    QSignalSpy none(&results, &SearchResultController::nothingFound);
    results.FindTasks();
    EXPECT_EQ(none.count(), 0);
    EXPECT_EQ(results.rowCount(), 1);
}

} // namespace quill
