// quillmate-cli sync, run as a user runs it, against a real Radicale.
#include "kernel/database_file.h"
#include "model/task.h"
#include "support/caldav_test_server.h"
#include "support/cli_runner.h"
#include "support/fault_proxy.h"
#include "support/qt_print.h"
#include "support/smtp_peer.h"
#include "support/test_kernel.h"
#include "sync/caldav_client.h"
#include "sync/sync_state.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <signal.h>

namespace quill {

namespace {

class SyncCliTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const QString missing = RadicaleServer::Missing(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        mServer = std::make_unique<RadicaleServer>();
        ASSERT_TRUE(mServer->Started());
        QFile password(Path("server-password"));
        ASSERT_TRUE(password.open(QIODevice::WriteOnly));
        password.write("secret\n");
        // The kept passwords and the secret key go to a folder of the test.
        mEnv.insert(QStringLiteral("XDG_CONFIG_HOME"), Path("config"));
        mEnv.remove(QStringLiteral("QUILLMATE_SYNC_PASSWORD"));
    }

    QString Path(const char* name) const { return mDir.filePath(QString::fromLatin1(name)); }

    QString MakeList(const QString& name, const QString& caFile = {})
    {
        ServerAccess access;
        access.user = QStringLiteral("ann");
        access.password = QStringLiteral("secret");
        access.caFile = caFile;
        CurlHttpTransport transport(access);
        CalDavClient client(transport);
        return client.MakeTaskList(client.CalendarHome(mServer->Url()), name);
    }

    Result Sync(const QString& db, const QStringList& options = {})
    {
        return Cli(QStringList{QStringLiteral("sync"), db} + options, {}, mEnv);
    }
    Result SetUpSync(const QString& db, const QStringList& options = {})
    {
        return Sync(db,
                    QStringList{QStringLiteral("--setup"), mServer->Url(), QStringLiteral("--user"),
                                QStringLiteral("ann"), QStringLiteral("--server-password-file"),
                                Path("server-password")} +
                        options);
    }

    // A database with `count` tasks, written through the engine.
    void Write(const QString& path, const std::function<void(TestKernel&)>& fill)
    {
        auto file = std::make_unique<DatabaseFile>();
        ASSERT_TRUE(file->Open(path, !QFileInfo::exists(path)));
        TestKernel kernel;
        kernel.SetStream(std::move(file));
        ASSERT_TRUE(kernel.Load(true));
        {
            UpdateBatch batch(&kernel);
            fill(kernel);
        }
        kernel.Save();
    }
    void AddTasks(const QString& path, int count)
    {
        Write(path, [count](TestKernel& kernel) {
            for (int i = 0; i < count; ++i) {
                Task* task = kernel.tasks->CreateTask();
                task->SetName(QStringLiteral("Task %1").arg(i, 3, 10, QLatin1Char('0')));
                task->SetCategory(kernel.categories->GetRoot()->Children(0));
                kernel.tasks->NotifyTaskAdded(task);
            }
        });
    }
    QStringList TaskNames(const QString& path)
    {
        const Result r =
            Cli({QStringLiteral("list"), path, QStringLiteral("--no-filter")}, {}, mEnv);
        QStringList names;
        for (const QString& line : r.Lines())
            names << line.section(QLatin1Char('\t'), 1);
        names.sort();
        return names;
    }

    QTemporaryDir mDir;
    QProcessEnvironment mEnv = QProcessEnvironment::systemEnvironment();
    std::unique_ptr<RadicaleServer> mServer;
};

} // namespace

// The address may lead to several lists: they are printed and one is
// chosen; the account and password are kept, so that a plain 'sync' works.
TEST_F(SyncCliTest, SetUpChoosesOrMakesAListAndKeepsTheAccount)
{
    MakeList(QStringLiteral("Work"));
    const QString home = MakeList(QStringLiteral("Home"));
    const QString db = Path("a.qmdb");
    ASSERT_EQ(Cli({QStringLiteral("new"), db}).code, 0);
    AddTasks(db, 3);

    Result r = SetUpSync(db);
    EXPECT_EQ(r.code, 2) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QLatin1String("Several task lists")));
    EXPECT_TRUE(r.out.contains(QLatin1String("Work")) && r.out.contains(home));
    EXPECT_FALSE(SyncState::Exists(db)) << "nothing kept before a list is chosen";

    r = SetUpSync(db, {QStringLiteral("--list"), QStringLiteral("Home")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.Lines().value(0), QStringLiteral("0 received, 3 sent, 0 conflicts"));
    EXPECT_EQ(mServer->ResourceFiles().size(), 3);

    // No password given: the one kept at the setup.
    r = Sync(db);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.Lines().value(0), QStringLiteral("0 received, 0 sent, 0 conflicts"));
    const QByteArray kept = Bytes(Path("config/quillmate/sync-passwords"));
    EXPECT_TRUE(kept.contains("qmsecret1:"));
    EXPECT_FALSE(kept.contains("\"secret\"")) << "kept protected, never in clear";

    const QString other = Path("b.qmdb");
    ASSERT_EQ(Cli({QStringLiteral("new"), other}).code, 0);
    r = SetUpSync(other, {QStringLiteral("--create-list"), QStringLiteral("Holidays"),
                          QStringLiteral("--no-store-password")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(mServer->ResourceFiles().size(), 3) << "a new list of its own";

    const QString third = Path("c.qmdb");
    ASSERT_EQ(Cli({QStringLiteral("new"), third}).code, 0);
    r = SetUpSync(third, {QStringLiteral("--list"), home});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(TaskNames(third), TaskNames(db));
}

// Each failure is one clear sentence with exit status 1 (2 for wrong use),
// and the database is as it was.
TEST_F(SyncCliTest, FailuresSayWhyAndChangeNothing)
{
    MakeList(QStringLiteral("Tasks"));
    const QString db = Path("a.qmdb");
    ASSERT_EQ(Cli({QStringLiteral("new"), db}).code, 0);
    AddTasks(db, 2);
    const QByteArray before = Bytes(db);
    QFile wrong(Path("wrong-password"));
    ASSERT_TRUE(wrong.open(QIODevice::WriteOnly));
    wrong.write("guess\n");
    wrong.close();
    const QString closedPort = QStringLiteral("http://127.0.0.1:%1/").arg(mServer->Port() + 1);

    const struct
    {
        const char* what;
        QStringList args;
        int code;
        const char* says;
    } cases[] = {
        {"not set up", {}, 1, "is not set up to sync"},
        {"wrong password",
         {QStringLiteral("--setup"), mServer->Url(), QStringLiteral("--user"),
          QStringLiteral("ann"), QStringLiteral("--server-password-file"), wrong.fileName()},
         1,
         "refused the user name or the password"},
        {"server unreachable",
         {QStringLiteral("--setup"), closedPort, QStringLiteral("--user"), QStringLiteral("ann"),
          QStringLiteral("--server-password-file"), Path("server-password")},
         1,
         "cannot be reached"},
        {"plain HTTP beyond this computer",
         {QStringLiteral("--setup"), QStringLiteral("http://192.0.2.1/dav/"),
          QStringLiteral("--user"), QStringLiteral("ann"), QStringLiteral("--server-password-file"),
          Path("server-password")},
         1,
         "plain HTTP address"},
        {"no such list",
         {QStringLiteral("--setup"), mServer->Url(), QStringLiteral("--user"),
          QStringLiteral("ann"), QStringLiteral("--server-password-file"), Path("server-password"),
          QStringLiteral("--list"), QStringLiteral("Garden")},
         1,
         "No task list named \"Garden\""},
        {"a password in the address",
         {QStringLiteral("--setup"), QStringLiteral("http://ann:secret@127.0.0.1/"),
          QStringLiteral("--user"), QStringLiteral("ann")},
         2,
         "never in the address"},
        {"setup without a user", {QStringLiteral("--setup"), mServer->Url()}, 2, "--user"},
        {"a password as an argument",
         {QStringLiteral("--server-password"), QStringLiteral("secret")},
         2,
         "Unexpected argument"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = Sync(db, c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QLatin1String("secret")));
        EXPECT_EQ(Bytes(db), before);
    }
    EXPECT_TRUE(mServer->ResourceFiles().isEmpty());

    // The list deleted on the server meanwhile.
    ASSERT_EQ(SetUpSync(db).code, 0);
    {
        ServerAccess access;
        access.user = QStringLiteral("ann");
        access.password = QStringLiteral("secret");
        CurlHttpTransport transport(access);
        SyncState state;
        QString error;
        ASSERT_TRUE(state.Read(SyncState::PathFor(db), {}, error));
        ASSERT_EQ(transport.Send({"DELETE", state.list, {}, {}}).status, 200);
    }
    const QByteArray synced = Bytes(db);
    const Result gone = Sync(db);
    EXPECT_EQ(gone.code, 1);
    EXPECT_TRUE(gone.err.contains(QLatin1String("There is nothing at"))) << gone.err.toStdString();
    EXPECT_EQ(Bytes(db), synced);

    // Held by the window: the window syncs it.
    DatabaseFile window;
    ASSERT_TRUE(window.Open(db, false));
    const Result held = Sync(db);
    EXPECT_EQ(held.code, 1);
    EXPECT_TRUE(held.err.contains(QLatin1String("open in the Quillmate window, which syncs it")))
        << held.err.toStdString();
}

// HTTPS checks the server's certificate: one signed by an authority the
// system does not know is refused before anything is sent, unless that
// authority is given.
TEST_F(SyncCliTest, HttpsTrustsOnlyKnownAuthorities)
{
    const TestCa ca;
    ASSERT_TRUE(ca.ok);
    mServer = std::make_unique<RadicaleServer>(ca.Path("server.pem"), ca.Path("server.key"));
    ASSERT_TRUE(mServer->Started());
    MakeList(QStringLiteral("Tasks"), ca.Path("ca.pem"));
    const QString db = Path("a.qmdb");
    ASSERT_EQ(Cli({QStringLiteral("new"), db}).code, 0);
    AddTasks(db, 1);

    Result r = SetUpSync(db);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QLatin1String("is not trusted"))) << r.err.toStdString();
    r = SetUpSync(db, {QStringLiteral("--ca-file"), ca.Path("ca.pem")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.Lines().value(0), QStringLiteral("0 received, 1 sent, 0 conflicts"));
    r = Sync(db);
    EXPECT_EQ(r.code, 0) << "the authority is kept with the account: " << r.err.toStdString();
}

// Deleting every task of the list is asked for: the command line needs
// --yes, and without it nothing changes on either side.
TEST_F(SyncCliTest, DeletingEveryTaskNeedsYes)
{
    MakeList(QStringLiteral("Tasks"));
    const QString db = Path("a.qmdb");
    ASSERT_EQ(Cli({QStringLiteral("new"), db}).code, 0);
    AddTasks(db, 2);
    ASSERT_EQ(SetUpSync(db).code, 0);
    Write(db, [](TestKernel& kernel) {
        while (kernel.tasks->Count() > 0)
            kernel.tasks->Remove(kernel.tasks->Items(0));
    });
    Result r = Sync(db);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QLatin1String("every task of the list")) &&
                r.err.contains(QLatin1String("--yes")))
        << r.err.toStdString();
    EXPECT_EQ(mServer->ResourceFiles().size(), 2);
    r = Sync(db, {QStringLiteral("--yes")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.Lines().value(0), QStringLiteral("0 received, 2 sent, 0 conflicts"));
    EXPECT_TRUE(mServer->ResourceFiles().isEmpty());
}

// kill -9 in the middle of a sync leaves the database and the server
// whole; the next sync finishes the job, and nothing is there twice.
TEST_F(SyncCliTest, AKilledSyncIsFinishedByTheNextWithoutDuplicates)
{
    MakeList(QStringLiteral("Tasks"));
    const QString db = Path("a.qmdb");
    ASSERT_EQ(Cli({QStringLiteral("new"), db}).code, 0);
    AddTasks(db, 300);
    const QByteArray before = Bytes(db);

    QProcess sync;
    sync.setProcessEnvironment(mEnv);
    sync.start(QStringLiteral(QUILLMATE_CLI),
               {QStringLiteral("sync"), db, QStringLiteral("--setup"), mServer->Url(),
                QStringLiteral("--user"), QStringLiteral("ann"),
                QStringLiteral("--server-password-file"), Path("server-password")});
    ASSERT_TRUE(sync.waitForStarted());
    QElapsedTimer timer;
    timer.start();
    while (mServer->ResourceFiles().size() < 60 && timer.elapsed() < 60000 &&
           sync.state() == QProcess::Running)
        QThread::msleep(5);
    ASSERT_EQ(sync.state(), QProcess::Running) << "finished before it could be killed";
    ::kill(static_cast<pid_t>(sync.processId()), SIGKILL);
    sync.waitForFinished();
    const qsizetype written = mServer->ResourceFiles().size();
    EXPECT_GE(written, 60);
    EXPECT_LT(written, 300);
    EXPECT_EQ(Bytes(db), before) << "the database is untouched";

    const Result r = Sync(db);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(mServer->ResourceFiles().size(), 300);
    EXPECT_EQ(TaskNames(db).size(), 300);

    const QString other = Path("b.qmdb");
    ASSERT_EQ(Cli({QStringLiteral("new"), other}).code, 0);
    ASSERT_EQ(SetUpSync(other).code, 0);
    QStringList names = TaskNames(other);
    names.removeAll(QString());
    EXPECT_EQ(names, TaskNames(db));
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 300);
}

// An encrypted database syncs with its state sealed by its key; a new
// password seals the state again.
TEST_F(SyncCliTest, AnEncryptedDatabasesStateIsSealedAndFollowsItsPassword)
{
    MakeList(QStringLiteral("Tasks"));
    const QString db = Path("a.qmdb");
    ASSERT_EQ(Cli({QStringLiteral("new"), db}).code, 0);
    Write(db, [](TestKernel& kernel) {
        Task* task = kernel.tasks->CreateTask();
        task->SetName(QStringLiteral("Surprise party"));
        task->SetCategory(kernel.categories->GetRoot()->Children(0));
        kernel.tasks->NotifyTaskAdded(task);
    });
    QFile first(Path("first"));
    ASSERT_TRUE(first.open(QIODevice::WriteOnly));
    first.write("correct horse battery\n");
    first.close();
    QFile second(Path("second"));
    ASSERT_TRUE(second.open(QIODevice::WriteOnly));
    second.write("staple and more\n");
    second.close();
    Result r = Cli({QStringLiteral("password"), db, QStringLiteral("--new-password-file"),
                    first.fileName(), QStringLiteral("--encrypt")},
                   {}, mEnv);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();

    mEnv.insert(QStringLiteral("QUILLMATE_PASSWORD"), QStringLiteral("correct horse battery"));
    r = SetUpSync(db);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QByteArray state = Bytes(SyncState::PathFor(db));
    EXPECT_FALSE(state.isEmpty());
    for (const char* text : {"Surprise", "SUMMARY", "ann", "127.0.0.1"})
        EXPECT_FALSE(state.contains(text)) << text;

    r = Cli({QStringLiteral("password"), db, QStringLiteral("--new-password-file"),
             second.fileName(), QStringLiteral("--encrypt")},
            {}, mEnv);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    mEnv.insert(QStringLiteral("QUILLMATE_PASSWORD"), QStringLiteral("staple and more"));
    r = Sync(db);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.Lines().value(0), QStringLiteral("0 received, 0 sent, 0 conflicts"));

    // A protected database (not encrypted): the texts in its state are
    // sealed with its password, the rest is in clear.
    const QString other = Path("b.qmdb");
    ASSERT_EQ(Cli({QStringLiteral("new"), other}).code, 0);
    ASSERT_EQ(
        Cli({QStringLiteral("password"), other, QStringLiteral("--set"), QStringLiteral("lock")},
            {}, mEnv)
            .code,
        0);
    mEnv.insert(QStringLiteral("QUILLMATE_PASSWORD"), QStringLiteral("lock"));
    r = SetUpSync(other);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.Lines().value(0), QStringLiteral("1 received, 0 sent, 0 conflicts"));
    const QByteArray protectedState = Bytes(SyncState::PathFor(other));
    EXPECT_TRUE(protectedState.contains("\"sealed\""));
    for (const char* text : {"Surprise", "SUMMARY"})
        EXPECT_FALSE(protectedState.contains(text)) << text;
    r = Sync(other);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.Lines().value(0), QStringLiteral("0 received, 0 sent, 0 conflicts"));
}

// A server's bad days, made by a proxy in front of Radicale: each fault
// gives one clear sentence and changes nothing here (or is taken in its
// stride), and the next sync after it converges with no duplicate.
TEST_F(SyncCliTest, EveryFaultIsToldAndTheNextSyncConverges)
{
    const struct
    {
        const char* what;
        const char* fault; // for the proxy's control file
        const char* says;  // null: the sync goes through
    } cases[] = {
        {"401", R"({"fault": "status", "status": 401})", "refused the user name or the password"},
        {"403 on writing", R"({"fault": "status", "status": 403, "method": "PUT"})",
         "does not allow writing"},
        {"404 on the report", R"({"fault": "status", "status": 404, "method": "REPORT"})",
         "There is nothing at"},
        {"409 on writing", R"({"fault": "status", "status": 409, "method": "PUT"})",
         "refused writing"},
        {"412 once", R"({"fault": "status", "status": 412, "method": "PUT", "times": 1})", nullptr},
        {"500", R"({"fault": "status", "status": 500, "method": "REPORT"})", "had a fault"},
        {"503 with Retry-After",
         R"({"fault": "status", "status": 503, "headers": {"Retry-After": "120"}})",
         "busy and asks to wait 120 seconds"},
        {"507", R"({"fault": "status", "status": 507, "method": "PUT"})", "no room left"},
        {"garbage XML", R"({"fault": "garbage", "method": "REPORT"})", "cannot be read"},
        {"a truncated body", R"({"fault": "truncate", "method": "REPORT"})",
         "The connection to 127.0.0.1 failed"},
        {"a stalled connection", R"({"fault": "stall", "method": "REPORT", "seconds": 20})",
         "stopped answering"},
        {"cut after half the uploads", R"({"fault": "cut", "method": "PUT", "skip": 1})",
         "The connection to 127.0.0.1 failed"},
        {"Digest authentication", R"({"fault": "digest"})", nullptr},
        {"no sync report", R"({"fault": "no-sync-report"})", nullptr},
    };
    mEnv.insert(QStringLiteral("QUILLMATE_SYNC_TIMEOUT"), QStringLiteral("2"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mServer = std::make_unique<RadicaleServer>();
        ASSERT_TRUE(mServer->Started());
        FaultProxy proxy(mServer->Url());
        ASSERT_TRUE(proxy.Started()) << proxy.Why().toStdString();
        const QString list = MakeList(QStringLiteral("Tasks"));
        const QString proxied = proxy.Url() + QUrl(list).path().mid(1);
        const QString a =
            mDir.filePath(QStringLiteral("a-%1.qmdb").arg(QString::fromLatin1(c.what)));
        const QString b =
            mDir.filePath(QStringLiteral("b-%1.qmdb").arg(QString::fromLatin1(c.what)));
        ASSERT_EQ(Cli({QStringLiteral("new"), a}).code, 0);
        ASSERT_EQ(Cli({QStringLiteral("new"), b}).code, 0);
        AddTasks(a, 5);
        const QStringList account{QStringLiteral("--user"), QStringLiteral("ann"),
                                  QStringLiteral("--server-password-file"), Path("server-password"),
                                  QStringLiteral("--no-store-password")};
        ASSERT_EQ(Sync(a, QStringList{QStringLiteral("--setup"), proxied} + account).code, 0);
        ASSERT_EQ(Sync(b, QStringList{QStringLiteral("--setup"), list} + account).code, 0);

        // Changes on both sides, then the fault.
        Write(a, [](TestKernel& kernel) {
            kernel.Named(QStringLiteral("Task 000"))->SetName(QStringLiteral("Task 000 here"));
            kernel.tasks->Remove(kernel.Named(QStringLiteral("Task 001")));
            Task* task = kernel.tasks->CreateTask();
            task->SetName(QStringLiteral("New here"));
            task->SetCategory(kernel.categories->GetRoot()->Children(0));
            kernel.tasks->NotifyTaskAdded(task);
        });
        Write(b, [](TestKernel& kernel) {
            kernel.Named(QStringLiteral("Task 002"))->SetName(QStringLiteral("Task 002 there"));
        });
        const QStringList direct{QStringLiteral("--server-password-file"), Path("server-password")};
        ASSERT_EQ(Sync(b, direct).code, 0);
        const QByteArray before = Bytes(a);
        const QByteArray stateBefore = Bytes(SyncState::PathFor(a));
        proxy.SetFault(QJsonDocument::fromJson(c.fault).object());
        const Result faulty = Sync(a, direct);
        if (c.says) {
            EXPECT_EQ(faulty.code, 1) << faulty.out.toStdString();
            EXPECT_TRUE(faulty.err.contains(QLatin1String(c.says))) << faulty.err.toStdString();
            EXPECT_EQ(faulty.err.count(QLatin1Char('\n')), 1) << "one sentence";
            EXPECT_EQ(Bytes(a), before);
            EXPECT_EQ(Bytes(SyncState::PathFor(a)), stateBefore);
        } else {
            EXPECT_EQ(faulty.code, 0) << faulty.err.toStdString();
        }

        proxy.Clear();
        Result r = Sync(a, direct);
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        ASSERT_EQ(Sync(b, direct).code, 0);
        r = Sync(a, direct);
        EXPECT_EQ(r.Lines().value(0), QStringLiteral("0 received, 0 sent, 0 conflicts"));
        const QStringList expected{QStringLiteral("New here"), QStringLiteral("Task 000 here"),
                                   QStringLiteral("Task 002 there"), QStringLiteral("Task 003"),
                                   QStringLiteral("Task 004")};
        EXPECT_EQ(TaskNames(a), expected);
        EXPECT_EQ(TaskNames(b), expected);
        EXPECT_EQ(mServer->ResourceFiles().size(), expected.size()) << "no duplicate";
    }
}

} // namespace quill
