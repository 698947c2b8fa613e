#include "kernel/database_file.h"
#include "kernel/encryption.h"
#include "kernel/kernel.h"
#include "model/category.h"
#include "model/category_manager.h"
#include "model/task.h"
#include "model/task_manager.h"
#include "model/undo_journal.h"
#include "presentation/application_prop_manager.h"
#include "presentation/database_commands.h"
#include "presentation/sync_controller.h"
#include "presentation/task_edit_controller.h"
#include "support/caldav_test_server.h"
#include "support/no_dialogs.h"
#include "support/scripted_dialogs.h"
#include "support/scripted_prompt.h"
#include "support/smtp_peer.h"
#include "sync/caldav_client.h"
#include "sync/http_transport.h"
#include "sync/sync_engine.h"
#include "sync/sync_state.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace quill {

namespace {

ServerAccess Ann()
{
    ServerAccess access;
    access.user = QStringLiteral("ann");
    access.password = QStringLiteral("secret");
    return access;
}

// Another client of the list (a phone): a database in memory synced by
// the engine itself.
struct Phone
{
    Kernel kernel;
    SyncState state;

    explicit Phone(const QString& list)
    {
        kernel.SetStream(std::make_unique<MemoryDatabase>());
        state.list = list;
        state.user = QStringLiteral("ann");
    }
    Task* Add(const QString& name)
    {
        UpdateBatch batch(&kernel);
        Task* task = kernel.Tasks()->CreateTask();
        task->SetName(name);
        task->SetCategory(kernel.Categories()->GetRoot()->Children(0));
        kernel.Tasks()->NotifyTaskAdded(task);
        return task;
    }
    Task* Named(const QString& name) const
    {
        for (int i = 0; i < kernel.Tasks()->Count(); ++i)
            if (kernel.Tasks()->Items(i)->GetName() == name)
                return kernel.Tasks()->Items(i);
        return nullptr;
    }
    void Edit(const QString& name, const std::function<void(Task&)>& change)
    {
        UpdateBatch batch(&kernel);
        Task* task = Named(name);
        change(*task);
        kernel.Tasks()->NotifyTaskChanged(task);
    }
    void Sync()
    {
        CurlHttpTransport transport(Ann());
        CalDavClient client(transport);
        SyncEngine(kernel, client, state).Run({});
    }
};

class SyncControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const QString missing = RadicaleServer::Missing(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        mServer = std::make_unique<RadicaleServer>();
        ASSERT_TRUE(mServer->Started());
        mList = MakeList();
        mPath = mDir.filePath(QStringLiteral("tasks.qmdb"));
        {
            auto file = std::make_unique<DatabaseFile>();
            ASSERT_TRUE(file->Open(mPath, true));
            Kernel k;
            k.SetStream(std::move(file));
            Task* task = k.Tasks()->CreateTask();
            task->SetName(QStringLiteral("Pay the rent"));
            task->SetCategory(k.Categories()->GetRoot()->Children(0));
            k.Save();
        }
        mKernel.EnableUndo();
        mProps.SetSettingsFile(mDir.filePath(QStringLiteral("quillmate.dsk")));
        mCommands.OpenDatabase(mPath);
        ASSERT_TRUE(mKernel.IsOpen());
        mSync = std::make_unique<SyncController>(mKernel, mCommands, mPrompt,
                                                 mDir.filePath(QStringLiteral("passwords")),
                                                 mDir.filePath(QStringLiteral("key")));
        mSync->DatabaseSwitched();
        mSync->WaitUntilIdle();
        QObject::connect(mSync.get(), &SyncController::statusChanged,
                         [this](const QString& text) { mStatuses << text; });
    }
    void TearDown() override
    {
        mSync.reset();
        mCommands.WaitForSaves();
    }

    QString MakeList()
    {
        CurlHttpTransport transport(Ann());
        CalDavClient client(transport);
        return client.MakeTaskList(client.CalendarHome(mServer->Url()), QStringLiteral("Tasks"));
    }
    SyncController::Account Account() const
    {
        SyncController::Account account;
        account.server = mServer->Url();
        account.user = QStringLiteral("ann");
        account.list = mList;
        return account;
    }
    void SetUpAccount(const SyncController::Account& account,
                      const QString& password = QStringLiteral("secret"))
    {
        ASSERT_EQ(mSync->SetAccount(account, password), QString());
        mSync->WaitUntilIdle();
    }
    Task* Named(const QString& name) const
    {
        for (int i = 0; i < mKernel.Tasks()->Count(); ++i)
            if (mKernel.Tasks()->Items(i)->GetName() == name)
                return mKernel.Tasks()->Items(i);
        return nullptr;
    }
    // The tasks of the file on disk, by name.
    QStringList NamesOnDisk() const
    {
        auto file = std::make_unique<DatabaseFile>();
        if (!file->OpenForReading(mPath))
            return {QStringLiteral("(cannot be read)")};
        Kernel k;
        k.SetStream(std::move(file));
        k.Load(false);
        QStringList names;
        for (int i = 0; i < k.Tasks()->Count(); ++i)
            names << k.Tasks()->Items(i)->GetName();
        names.sort();
        return names;
    }
    // As the options do: a new password, sealing the file or not; saved.
    void Protect(const QString& password, bool encrypt)
    {
        DatabaseDialogs::NewPassword chosen{password, encrypt};
        mCommands.ApplyPassword(true, chosen);
        mCommands.WaitForSaves();
    }
    void Edit(const QString& name, const std::function<void(Task&)>& change)
    {
        Task* task = Named(name);
        ASSERT_NE(task, nullptr) << name.toStdString();
        const UndoStep step(&mKernel, QStringLiteral("Edit Task"));
        change(*task);
        mKernel.Tasks()->NotifyTaskChanged(task);
    }

    QTemporaryDir mDir;
    std::unique_ptr<RadicaleServer> mServer;
    QString mList;
    QString mPath;
    ScriptedPrompt mPrompt;
    Kernel mKernel{&mPrompt};
    ApplicationPropManager mProps;
    NoDialogs mDialogs;
    DatabaseCommands mCommands{mKernel, mProps, mPrompt, mDialogs};
    std::unique_ptr<SyncController> mSync;
    QStringList mStatuses;
};

} // namespace

// Sync Now brings the phone's tasks in, a few at a time and told in the
// status bar; they are no step to undo; the file is saved before the state
// that records them, and the file, the state and the server agree.
TEST_F(SyncControllerTest, SyncNowBringsTheTasksInSavesThemAndUndoStopsThere)
{
    Phone phone(mList);
    for (const char* name : {"Call the bank", "Water the plants", "Buy stamps"})
        phone.Add(QString::fromLatin1(name));
    phone.Sync();

    SetUpAccount(Account());
    ASSERT_TRUE(mSync->CanSyncNow());
    Edit(QStringLiteral("Pay the rent"), [](Task& t) { t.SetPriority(prHigh); });
    ASSERT_TRUE(mKernel.Journal()->CanUndo());
    mSync->SetApplyStep(1, 0);
    QSignalSpy finished(mSync.get(), &SyncController::finished);
    mSync->SyncNow();
    EXPECT_FALSE(mSync->CanSyncNow()) << "one run at a time";
    mSync->WaitUntilIdle();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_TRUE(finished.at(0).at(0).toBool())
        << mPrompt.errors.join(QLatin1Char('\n')).toStdString();

    EXPECT_EQ(mStatuses.first(), QStringLiteral("Sync: connecting to 127.0.0.1..."));
    EXPECT_FALSE(
        mStatuses.filter(QRegularExpression(QStringLiteral("^Sync: 1 of [34] tasks\\.\\.\\.$")))
            .isEmpty())
        << mStatuses.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(mSync->Status(), QStringLiteral("Sync: 3 received, 1 sent, 0 conflicts"));
    EXPECT_FALSE(mKernel.Journal()->CanUndo()) << "undo stops at what the server sent";
    EXPECT_EQ(NamesOnDisk(),
              (QStringList{QStringLiteral("Buy stamps"), QStringLiteral("Call the bank"),
                           QStringLiteral("Pay the rent"), QStringLiteral("Water the plants")}));
    SyncState state;
    QString error;
    ASSERT_TRUE(state.Read(SyncState::PathFor(mPath), {}, error)) << error.toStdString();
    EXPECT_EQ(state.resources.size(), 4u);
    EXPECT_EQ(mServer->ResourceFiles().size(), 4);

    phone.Sync();
    ASSERT_NE(phone.Named(QStringLiteral("Pay the rent")), nullptr);
    EXPECT_EQ(phone.Named(QStringLiteral("Pay the rent"))->GetPriority(), prHigh);

    // Nothing new (once the server's token after our own upload is known):
    // nothing is written, the state file stays as it is.
    mSync->SyncNow();
    mSync->WaitUntilIdle();
    const QDateTime written = QFileInfo(SyncState::PathFor(mPath)).lastModified();
    QTest::qWait(20);
    mSync->SyncNow();
    mSync->WaitUntilIdle();
    EXPECT_EQ(mSync->Status(), QStringLiteral("Sync: 0 received, 0 sent, 0 conflicts"));
    EXPECT_EQ(QFileInfo(SyncState::PathFor(mPath)).lastModified(), written);
}

// A task changed here while the run works on its copy keeps the change;
// the next run merges it with the server's change of another field.
TEST_F(SyncControllerTest, AnEditDuringASyncIsKeptAndMergedByTheNext)
{
    SetUpAccount(Account());
    mSync->SyncNow();
    mSync->WaitUntilIdle();
    Phone phone(mList);
    phone.Sync();
    ASSERT_NE(phone.Named(QStringLiteral("Pay the rent")), nullptr);
    QTest::qWait(1100); // modification times count in seconds
    phone.Edit(QStringLiteral("Pay the rent"), [](Task& t) { t.SetPriority(prHighest); });
    phone.Sync();

    mSync->SyncNow();
    // The run has its copy; the user goes on working.
    Edit(QStringLiteral("Pay the rent"),
         [](Task& t) { t.SetNotePlainText({QStringLiteral("by Friday")}); });
    mSync->WaitUntilIdle();
    EXPECT_EQ(Named(QStringLiteral("Pay the rent"))->PlainNote().Lines(),
              QStringList{QStringLiteral("by Friday")});

    mSync->SyncNow();
    mSync->WaitUntilIdle();
    const Task* here = Named(QStringLiteral("Pay the rent"));
    EXPECT_EQ(here->GetPriority(), prHighest);
    EXPECT_EQ(here->PlainNote().Lines(), QStringList{QStringLiteral("by Friday")});
    phone.Sync();
    const Task* there = phone.Named(QStringLiteral("Pay the rent"));
    EXPECT_EQ(there->GetPriority(), prHighest);
    EXPECT_EQ(there->PlainNote().Lines(), QStringList{QStringLiteral("by Friday")});
    EXPECT_EQ(mServer->ResourceFiles().size(), 1);
}

// A task open in the task dialog when the server's change to it arrives:
// OK keeps what the user changed there as a change of this side, the
// server's change of another field stays, and the next sync merges them.
TEST_F(SyncControllerTest, TheTaskDialogsChangesStayOverWhatArrivedMeanwhile)
{
    SetUpAccount(Account());
    mSync->SyncNow();
    mSync->WaitUntilIdle();
    Phone phone(mList);
    phone.Sync();
    QTest::qWait(1100); // modification times count in seconds
    phone.Edit(QStringLiteral("Pay the rent"), [](Task& t) { t.SetPriority(prHighest); });
    phone.Sync();

    TaskEditController editor(mKernel, {});
    ScriptedTaskDialog dialog([this](TaskDataObject& buffer, int) {
        buffer.name = QStringLiteral("Pay the rent and the phone bill");
        // The sync runs while the dialog is open.
        mSync->SyncNow();
        mSync->WaitUntilIdle();
        EXPECT_EQ(Named(QStringLiteral("Pay the rent"))->GetPriority(), prHighest);
        return true;
    });
    editor.SetDialog(&dialog);
    ASSERT_TRUE(editor.EditTask(Named(QStringLiteral("Pay the rent"))));
    const Task* task = Named(QStringLiteral("Pay the rent and the phone bill"));
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->GetPriority(), prHighest) << "the server's change stays";

    mSync->SyncNow();
    mSync->WaitUntilIdle();
    phone.Sync();
    const Task* there = phone.Named(QStringLiteral("Pay the rent and the phone bill"));
    ASSERT_NE(there, nullptr);
    EXPECT_EQ(there->GetPriority(), prHighest);
    EXPECT_EQ(mServer->ResourceFiles().size(), 1);
}

// A password-protected and an encrypted database sync like any other: the
// copy the run works on opens, and the state beside them holds no task
// text in clear.
TEST_F(SyncControllerTest, AProtectedOrEncryptedDatabaseSyncsWithItsStateSealed)
{
    const Encryption::Limits saved = Encryption::LimitsForNewKeys();
    const auto restore = qScopeGuard([&] { Encryption::SetLimitsForNewKeys(saved); });
    Encryption::SetLimitsForNewKeys(Encryption::SmallestLimits());
    SetUpAccount(Account());
    Phone phone(mList);
    for (const auto& [what, protect] :
         std::initializer_list<std::pair<const char*, std::function<void()>>>{
             {"protected", [this] { Protect(QStringLiteral("lowercase"), false); }},
             {"encrypted", [this] { Protect(QStringLiteral("correct horse"), true); }}}) {
        SCOPED_TRACE(what);
        protect();
        phone.Add(QStringLiteral("Secret %1").arg(QLatin1String(what)));
        phone.Sync();
        mPrompt.errors.clear();
        mSync->SyncNow();
        mSync->WaitUntilIdle();
        EXPECT_TRUE(mPrompt.errors.isEmpty())
            << mPrompt.errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_NE(Named(QStringLiteral("Secret %1").arg(QLatin1String(what))), nullptr);
        QFile state(SyncState::PathFor(mPath));
        ASSERT_TRUE(state.open(QIODevice::ReadOnly));
        const QByteArray bytes = state.readAll();
        for (const char* text : {"Secret", "Pay the rent", "SUMMARY"})
            EXPECT_FALSE(bytes.contains(text)) << text;
        if (QLatin1String(what) == QLatin1String("protected")) {
            // Sealed with the password the command line is given.
            SyncState read;
            QString error;
            SyncState::Protection password;
            password.password = QStringLiteral("lowercase");
            EXPECT_TRUE(read.Read(SyncState::PathFor(mPath), password, error))
                << error.toStdString();
        }
    }
    // The command line reads the protected state with the password too:
    // the state read back with the database's key holds both tasks.
    SyncState read;
    QString error;
    SyncState::Protection key;
    key.databaseKey = mKernel.EncryptionKey();
    ASSERT_TRUE(read.Read(SyncState::PathFor(mPath), key, error)) << error.toStdString();
    EXPECT_EQ(read.resources.size(), 3u);
}

// The program closing while a run goes: the run is let go, nothing here is
// changed, and the next run finishes the work with no duplicate.
TEST_F(SyncControllerTest, ClosingDuringARunLosesNothingAndTheNextFinishesIt)
{
    Phone phone(mList);
    for (const char* name : {"Call the bank", "Water the plants", "Buy stamps"})
        phone.Add(QString::fromLatin1(name));
    phone.Sync();
    SetUpAccount(Account());
    mSync->SyncNow();
    mSync->Stop();
    mSync.reset();
    EXPECT_EQ(NamesOnDisk(), QStringList{QStringLiteral("Pay the rent")});

    mSync = std::make_unique<SyncController>(mKernel, mCommands, mPrompt,
                                             mDir.filePath(QStringLiteral("passwords")),
                                             mDir.filePath(QStringLiteral("key")));
    mSync->DatabaseSwitched();
    mSync->WaitUntilIdle();
    mSync->SyncNow();
    mSync->WaitUntilIdle();
    EXPECT_EQ(mKernel.Tasks()->Count(), 4) << mPrompt.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(NamesOnDisk().size(), 4);
    EXPECT_EQ(mServer->ResourceFiles().size(), 4);
}

// A damaged sync state: said at once in the status bar and by Sync Now,
// never written over by a sync; setting the account up again starts anew.
TEST_F(SyncControllerTest, ADamagedStateIsToldAndSettingUpAgainStartsAnew)
{
    SetUpAccount(Account());
    const QString statePath = SyncState::PathFor(mPath);
    {
        QFile state(statePath);
        ASSERT_TRUE(state.open(QIODevice::WriteOnly | QIODevice::Truncate));
        state.write("{\"format\": 1, \"list\": ");
    }
    // As at the next start.
    mSync = std::make_unique<SyncController>(mKernel, mCommands, mPrompt,
                                             mDir.filePath(QStringLiteral("passwords")),
                                             mDir.filePath(QStringLiteral("key")));
    mSync->DatabaseSwitched();
    mSync->WaitUntilIdle();
    EXPECT_TRUE(mSync->Status().contains(QLatin1String("Set the sync up again")))
        << mSync->Status().toStdString();
    ASSERT_TRUE(mSync->CanSyncNow()) << "Sync Now says why it cannot";
    mSync->SyncNow();
    mSync->WaitUntilIdle();
    ASSERT_EQ(mPrompt.errors.size(), 1);
    EXPECT_TRUE(mPrompt.errors[0].contains(statePath)) << mPrompt.errors[0].toStdString();
    QFile state(statePath);
    ASSERT_TRUE(state.open(QIODevice::ReadOnly));
    EXPECT_EQ(state.readAll(), QByteArray("{\"format\": 1, \"list\": "));
    state.close();

    SetUpAccount(Account());
    mSync->SyncNow();
    mSync->WaitUntilIdle();
    EXPECT_EQ(mSync->Status(), QStringLiteral("Sync: 0 received, 1 sent, 0 conflicts"));
    EXPECT_EQ(mServer->ResourceFiles().size(), 1);
}

// Syncs after saves: at most one per gap, and a save during a run asks for
// one more after it; the run's own save asks for none.
TEST_F(SyncControllerTest, SyncsAfterSavesAreSpacedOut)
{
    SyncController::Account account = Account();
    account.afterSave = true;
    SetUpAccount(account);
    mSync->SetSaveGap(1500);
    QSignalSpy finished(mSync.get(), &SyncController::finished);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 4; ++i) {
        Edit(QStringLiteral("Pay the rent"), [i](Task& t) { t.SetComplete(10 * (i + 1)); });
        mCommands.SaveDatabase();
        mCommands.WaitForSaves();
    }
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(finished.count(), 1) << "four saves, one sync";
    // A save soon after; the run it starts brings a task and saves it.
    Phone phone(mList);
    phone.Sync();
    phone.Add(QStringLiteral("Buy stamps"));
    phone.Sync();
    Edit(QStringLiteral("Pay the rent"), [](Task& t) { t.SetComplete(90); });
    mCommands.SaveDatabase();
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_GE(clock.elapsed(), 1400) << "the second waits for the gap";
    QTest::qWait(2500);
    EXPECT_EQ(finished.count(), 2) << "its own save starts no third run";
    EXPECT_NE(Named(QStringLiteral("Buy stamps")), nullptr);
    phone.Sync();
    ASSERT_NE(phone.Named(QStringLiteral("Pay the rent")), nullptr);
    EXPECT_EQ(phone.Named(QStringLiteral("Pay the rent"))->GetComplete(), 90);
}

// Sync Now that would delete many tasks on the server asks first: no
// deletes nothing, yes deletes them.
TEST_F(SyncControllerTest, ManyDeletionsAreAskedAboutFirst)
{
    {
        UpdateBatch batch(&mKernel);
        for (int i = 0; i < 60; ++i) {
            Task* task = mKernel.Tasks()->CreateTask();
            task->SetName(QStringLiteral("Task %1").arg(i));
            task->SetCategory(mKernel.Categories()->GetRoot()->Children(0));
            mKernel.Tasks()->NotifyTaskAdded(task);
        }
    }
    SetUpAccount(Account());
    mSync->SyncNow();
    mSync->WaitUntilIdle();
    ASSERT_EQ(mServer->ResourceFiles().size(), 61);
    {
        UpdateBatch batch(&mKernel);
        for (int i = 0; i < 55; ++i)
            mKernel.Tasks()->Remove(Named(QStringLiteral("Task %1").arg(i)));
    }
    mPrompt.answers = {false};
    mSync->SyncNow();
    mSync->WaitUntilIdle();
    ASSERT_EQ(mPrompt.questions.size(), 1);
    EXPECT_TRUE(mPrompt.questions[0].contains(QLatin1String("55")))
        << mPrompt.questions[0].toStdString();
    EXPECT_EQ(mServer->ResourceFiles().size(), 61);
    mPrompt.answers = {true};
    mSync->SyncNow();
    mSync->WaitUntilIdle();
    EXPECT_EQ(mPrompt.questions.size(), 2) << "asked again; yes goes through";
    EXPECT_EQ(mServer->ResourceFiles().size(), 6);
    EXPECT_TRUE(mPrompt.errors.isEmpty()) << mPrompt.errors.join(QLatin1Char('\n')).toStdString();
}

// By the clock: a sync every interval with nothing asked for, and none
// once the interval is set to never.
TEST_F(SyncControllerTest, TheIntervalSyncsByTheClock)
{
    mSync->SetMinute(300);
    mSync->SetSaveGap(0);
    SyncController::Account account = Account();
    account.interval = 1;
    SetUpAccount(account);
    Phone phone(mList);
    phone.Add(QStringLiteral("Call the bank"));
    phone.Sync();
    QSignalSpy finished(mSync.get(), &SyncController::finished);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() >= 2; }, 5000));
    mSync->WaitUntilIdle();
    EXPECT_NE(Named(QStringLiteral("Call the bank")), nullptr);

    account.interval = 0;
    SetUpAccount(account);
    const int runs = finished.count();
    QTest::qWait(900);
    EXPECT_EQ(finished.count(), runs);
}

// A failure is one message, in a box for Sync Now and in the status bar
// for a sync of its own accord, and changes nothing here or there.
TEST_F(SyncControllerTest, AFailureIsToldOnceAndChangesNothing)
{
    Phone phone(mList);
    phone.Add(QStringLiteral("Call the bank"));
    phone.Sync();
    SyncController::Account account = Account();
    account.afterOpen = true;
    SetUpAccount(account, QStringLiteral("wrong"));
    const QByteArray before = [this] {
        QFile file(mPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    mSync->SyncNow();
    mSync->WaitUntilIdle();
    ASSERT_EQ(mPrompt.errors.size(), 1);
    EXPECT_TRUE(mPrompt.errors[0].contains(QLatin1String("refused the user name or the password")))
        << mPrompt.errors[0].toStdString();
    EXPECT_EQ(mSync->Status(), QStringLiteral("Sync failed"));
    EXPECT_EQ(mKernel.Tasks()->Count(), 1);

    // Opened again: the sync after opening fails in the status bar alone.
    mSync = std::make_unique<SyncController>(mKernel, mCommands, mPrompt,
                                             mDir.filePath(QStringLiteral("passwords")),
                                             mDir.filePath(QStringLiteral("key")));
    mSync->DatabaseSwitched();
    QSignalSpy finished(mSync.get(), &SyncController::finished);
    ASSERT_TRUE(finished.wait(10000));
    mSync->WaitUntilIdle();
    EXPECT_EQ(mPrompt.errors.size(), 1);
    EXPECT_TRUE(mSync->Status().startsWith(QLatin1String("Sync: ")));
    EXPECT_TRUE(mSync->Status().contains(QLatin1String("refused the user name")));
    QFile file(mPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    EXPECT_EQ(mServer->ResourceFiles().size(), 1);
}

// A certificate no authority vouches for: its fingerprint is shown, and
// once accepted the account trusts that key and no other.
TEST(SyncControllerCertificate, AnAcceptedFingerprintIsKeptAndAChangedOneRefused)
{
    if (const QString missing = RadicaleServer::Missing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    const TestCa ca;
    const TestCa other;
    ASSERT_TRUE(ca.ok && other.ok);
    auto server = std::make_unique<RadicaleServer>(ca.Path("server.pem"), ca.Path("server.key"));
    ASSERT_TRUE(server->Started());
    QString list;
    {
        ServerAccess access = Ann();
        access.caFile = ca.Path("ca.pem");
        CurlHttpTransport transport(access);
        CalDavClient client(transport);
        list = client.MakeTaskList(client.CalendarHome(server->Url()), QStringLiteral("Tasks"));
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tasks.qmdb"));
    ScriptedPrompt prompt;
    Kernel kernel{&prompt};
    ApplicationPropManager props;
    props.SetSettingsFile(dir.filePath(QStringLiteral("quillmate.dsk")));
    NoDialogs dialogs;
    DatabaseCommands commands{kernel, props, prompt, dialogs};
    {
        auto file = std::make_unique<DatabaseFile>();
        ASSERT_TRUE(file->Open(path, true));
        Kernel k;
        k.SetStream(std::move(file));
        k.Tasks()->CreateTask()->SetName(QStringLiteral("Renew the certificate"));
        k.Save();
    }
    commands.OpenDatabase(path);
    SyncController sync(kernel, commands, prompt, dir.filePath(QStringLiteral("passwords")),
                        dir.filePath(QStringLiteral("key")));
    sync.DatabaseSwitched();
    sync.WaitUntilIdle();

    SyncController::Account account;
    account.server = server->Url();
    account.user = QStringLiteral("ann");
    // The options page looks for lists first: the certificate is told.
    SyncController::Lookup found;
    sync.FindTaskLists(account, QStringLiteral("secret"),
                       [&found](const SyncController::Lookup& lookup) { found = lookup; });
    sync.WaitUntilIdle();
    QTRY_VERIFY_WITH_TIMEOUT(!found.failure.isEmpty() || !found.lists.empty(), 10000);
    ASSERT_EQ(found.fingerprint.size(), 32 * 3 - 1) << found.failure.toStdString();
    account.list = list;
    ASSERT_EQ(sync.SetAccount(account, QStringLiteral("secret")), QString());
    sync.WaitUntilIdle();

    // Declined: nothing is synced or kept.
    prompt.answers = {false};
    sync.SyncNow();
    sync.WaitUntilIdle();
    ASSERT_EQ(prompt.questions.size(), 1);
    EXPECT_TRUE(prompt.questions[0].contains(found.fingerprint)) << "the fingerprint is shown";
    EXPECT_TRUE(sync.GetAccount().pinnedKey.isEmpty());
    EXPECT_EQ(server->ResourceFiles().size(), 0);
    // Accepted: kept for the account, and the sync goes through.
    prompt.answers = {true};
    sync.SyncNow();
    sync.WaitUntilIdle();
    EXPECT_EQ(prompt.questions.size(), 2);
    EXPECT_EQ(sync.Status(), QStringLiteral("Sync: 0 received, 1 sent, 0 conflicts"))
        << prompt.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(sync.GetAccount().fingerprint, found.fingerprint);
    EXPECT_EQ(server->ResourceFiles().size(), 1);
    SyncState state;
    QString error;
    ASSERT_TRUE(state.Read(SyncState::PathFor(path), {}, error));
    EXPECT_EQ(state.fingerprint, found.fingerprint);
    EXPECT_EQ(state.pinnedKey, sync.GetAccount().pinnedKey);

    // The server shows another certificate: refused, and not asked about.
    server.reset();
    server = std::make_unique<RadicaleServer>(other.Path("server.pem"), other.Path("server.key"));
    ASSERT_TRUE(server->Started());
    account = sync.GetAccount();
    account.server = server->Url();
    account.list = server->Url() + QUrl(list).path().mid(1);
    ASSERT_EQ(sync.SetAccount(account, QStringLiteral("secret")), QString());
    sync.WaitUntilIdle();
    prompt.errors.clear();
    sync.SyncNow();
    sync.WaitUntilIdle();
    EXPECT_EQ(prompt.questions.size(), 2) << "a changed certificate is not asked about";
    ASSERT_EQ(prompt.errors.size(), 1);
    EXPECT_TRUE(prompt.errors[0].contains(QLatin1String("not the one accepted")))
        << prompt.errors[0].toStdString();
}

} // namespace quill
