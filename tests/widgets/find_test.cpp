// "Find Task(s)": the find dialog and the "Search result" panel, offscreen.
#include "kernel/database_file.h"
#include "model/task.h"
#include "model/task_fields.h"
#include "model/task_manager.h"
#include "presentation/task_grid_model.h"
#include "support/scripted_dialogs.h"
#include "widgets/app_context.h"
#include "widgets/find_dialog.h"
#include "widgets/main_window.h"
#include "widgets/window_fixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace quill {

namespace {

// Runs the find command of a real window with a scripted dialog in place of the modal one, and
// reads the hits from the result panel's list. SetUp writes five tasks that differ in letter case,
// notes, accents and completion, so each scope gives its own set of hits. Find stores the answer,
// hands the dialog to the search and triggers the action; Rows then returns the list as texts. The
// last test needs no window: it opens the find dialog several times on one placement file to see
// what is remembered.
class FindTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        WriteDatabase([](Kernel& k) {
            const struct
            {
                const char* name;
                const char* note;
                bool done;
            } tasks[] = {{"Call the BANK", "", false},
                         {"Bankruptcy papers", "", true},
                         {"Water plants", "ask the bank about fees", false},
                         {"Café bank visit", "", false},
                         {"Renew passport", "", true}};
            for (const auto& t : tasks) {
                Task* task = k.Tasks()->CreateTask();
                // The names are read as UTF-8 because of the é in "Café"; the notes are plain
                // ASCII.
                task->SetName(QString::fromUtf8(t.name));
                task->SetCategory(k.Categories()->GetRoot()->Children(0));
                // An empty string means no note, so the task's note is left untouched.
                if (*t.note)
                    task->SetNotePlainText({QString::fromLatin1(t.note)});
                // Two tasks are done, "Bankruptcy papers" and "Renew passport"; the second holds
                // no "bank" and should not turn up in any scope.
                task->SetDone(t.done);
            }
        });
        // The database must be complete by now, since the window loads it here.
        Start();
        list = window->SearchBar()->findChild<QListView*>(QStringLiteral("lbSearchResult"));
        ASSERT_NE(list, nullptr);
        find = window->findChild<QAction*>(QStringLiteral("actionFindTasks"));
        ASSERT_NE(find, nullptr);
    }
    QStringList Rows() const
    {
        QStringList rows;
        for (int i = 0; i < list->model()->rowCount(); ++i)
            rows.append(list->model()->index(i, 0).data().toString());
        return rows;
    }
    // Runs the command with the dialog answered by `request`.
    void Find(const QString& text, int scope, bool notes)
    {
        // Captured by copy, because the answer stays in the fixture after this call has returned.
        // Returning true stands for OK.
        dialog.answer = [=](FindTaskParam& request) {
            request.searchText = text;
            request.scope = scope;
            request.searchInNote = notes;
            return true;
        };
        // Set before the trigger, so that the command asks the scripted dialog and does not wait
        // for a user.
        dm->SearchResults().SetDialog(&dialog);
        find->trigger();
    }
    ScriptedFindDialog dialog;
    QListView* list = nullptr;
    QAction* find = nullptr;
};

} // namespace

TEST_F(FindTest, ScopesNotesAndLetterCase)
{
    // As the expected rows show, scope 0 takes all tasks, 1 the done ones and 2 those not done.
    // "Water plants" has "bank" in its note alone, so it appears in scope 0 with notes but not in
    // scope 1, as it is not done.
    const struct
    {
        int scope;
        bool notes;
        QStringList rows;
    } cases[] = {
        {0,
         false,
         {QStringLiteral("Call the BANK"), QStringLiteral("Bankruptcy papers"),
          QString::fromUtf8("Café bank visit")}},
        {0,
         true,
         {QStringLiteral("Call the BANK"), QStringLiteral("Bankruptcy papers"),
          QStringLiteral("Water plants"), QString::fromUtf8("Café bank visit")}},
        {1, true, {QStringLiteral("Bankruptcy papers")}},
        {2, false, {QStringLiteral("Call the BANK"), QString::fromUtf8("Café bank visit")}},
    };
    for (const auto& c : cases) {
        Find(QStringLiteral("bank"), c.scope, c.notes);
        EXPECT_EQ(Rows(), c.rows) << "scope " << c.scope << (c.notes ? " with notes" : "");
        // The first hit is made current after each search, ready for Enter.
        EXPECT_EQ(list->currentIndex().row(), 0);
    }
    EXPECT_TRUE(window->SearchBar()->isVisible());
    if (const QByteArray shots = qgetenv("QUILLMATE_SCREENSHOT_DIR"); !shots.isEmpty()) {
        window->resize(1024, 640);
        QTest::qWait(500);
        EXPECT_TRUE(window->grab().save(QString::fromLocal8Bit(shots) +
                                        QStringLiteral("/search-result.png")));
    }

    // An accented letter is not folded.
    BoxAnswerer boxes;
    // "BANK" was found by "bank", but É and é count as different letters, so nothing matches.
    Find(QString::fromUtf8("CAFÉ"), 0, false);
    EXPECT_EQ(boxes.texts, QStringList{QString::fromUtf8("Search task for 'CAFÉ' not found")});
    // A search without a hit also empties the list of the search before it.
    EXPECT_TRUE(Rows().isEmpty());
}

TEST_F(FindTest, TheFilterScopeSkipsHiddenTasks)
{
    // Only tasks still "Created" show; the done ones are hidden.
    dm->TaskView().ApplyColumnFilter(TaskGridColumnOfField(tfStatus), stCreated);
    QApplication::processEvents();
    // Scope 3 looks through the tasks the grid shows. "Bankruptcy papers" would match but is done
    // and filtered out.
    Find(QStringLiteral("bank"), 3, true);
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("Call the BANK"), QStringLiteral("Water plants"),
                                   QString::fromUtf8("Café bank visit")}));
}

TEST_F(FindTest, ResultsFollowTheTaskList)
{
    Find(QStringLiteral("bank"), 0, false);
    ASSERT_EQ(list->model()->rowCount(), 3);
    TaskManager* tasks = dm->GetKernel().Tasks();
    tasks->Items(0)->SetName(QStringLiteral("renamed"));
    // Even a reported change leaves the text of a hit as it was found.
    tasks->NotifyTaskChanged(tasks->Items(0));
    EXPECT_EQ(Rows().first(), QStringLiteral("Call the BANK")) << "kept until the next search";
    // Item 1 is "Bankruptcy papers", the second hit; its row goes at once, while the renamed task
    // keeps its old text.
    tasks->Delete(1, false);
    EXPECT_EQ(Rows(),
              (QStringList{QStringLiteral("Call the BANK"), QString::fromUtf8("Café bank visit")}));

    // Enter opens the task; Escape hides the panel.
    QString title;
    // Enter opens a modal dialog that holds up keyClick, so the timer notes its title and closes
    // it from inside.
    QTimer closing;
    closing.setInterval(20);
    QObject::connect(&closing, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            title = dialog->windowTitle();
            dialog->reject();
        }
    });
    closing.start();
    // After the deletion row 1 is "Café bank visit".
    list->setCurrentIndex(list->model()->index(1, 0));
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(title, QStringLiteral("Edit Task"));
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_FALSE(window->SearchBar()->isVisible());

    // With the tasks gone, the list must not keep hits that point to them.
    dm->GetKernel().ClearAll();
    EXPECT_EQ(list->model()->rowCount(), 0);
}

TEST(FindDialogTest, RecentTextsScopeAndNoteAreRemembered)
{
    QTemporaryDir dir;
    const QString placement = dir.filePath(QStringLiteral("Dsk/TFrmFind.dsk"));
    {
        FindDialog dialog(placement, false);
        EXPECT_FALSE(dialog.OkButton()->isEnabled()) << "no text, no search";
        EXPECT_TRUE(dialog.SearchInNote()) << "notes are searched by default";
        // Eleven texts for a list that keeps ten, newest first, so "text 1" drops out.
        for (int i = 1; i <= 11; ++i) {
            dialog.TextBox()->setEditText(QStringLiteral("text %1").arg(i));
            dialog.CommitText();
        }
        // Differs from a remembered text in letter case alone, so it must not become an entry of
        // its own.
        dialog.TextBox()->setEditText(QStringLiteral("TEXT 5"));
        dialog.CommitText();
        EXPECT_TRUE(dialog.OkButton()->isEnabled());
        const QStringList recent = dialog.Recent();
        ASSERT_EQ(recent.size(), 10);
        EXPECT_EQ(recent.first(), QStringLiteral("text 11"));
        EXPECT_EQ(recent.last(), QStringLiteral("text 2")) << "the oldest went";
        // After the loop "text n" stands at 11 - n, so "text 5" is at 6, and committing "TEXT 5"
        // leaves it there in its old spelling.
        EXPECT_EQ(recent.indexOf(QStringLiteral("text 5")), 6) << "a known text keeps its place";
        dialog.SetScope(2);
        // The opposite of the default, so that the value read later must come from the file.
        dialog.findChild<QCheckBox*>(QStringLiteral("chNote"))->setChecked(false);
        dialog.reject(); // remembered however it closes
    }
    FindDialog again(placement, false);
    EXPECT_EQ(again.Recent().size(), 10);
    // The box brings back the text as last typed, not the spelling kept in the recent list.
    EXPECT_EQ(again.TextBox()->currentText(), QStringLiteral("TEXT 5"));
    EXPECT_EQ(again.Scope(), 2);
    EXPECT_FALSE(again.SearchInNote());
    FindDialog proposed(placement, true);
    EXPECT_TRUE(proposed.TextBox()->currentText().isEmpty()) << "a proposed text wins";
}

} // namespace quill
