// Two databases playing two machines, and another CalDAV client, kept in
// agreement through a real Radicale server.
#include "base/clock.h"
#include "kernel/database_stream.h"
#include "kernel/encryption.h"
#include "kernel/icalendar.h"
#include "model/recurrence_rule_kinds.h"
#include "model/undo_journal.h"
#include "support/caldav_test_server.h"
#include "support/qt_print.h"
#include "support/smtp_peer.h"
#include "support/test_kernel.h"
#include "sync/caldav_client.h"
#include "sync/sync_engine.h"
#include "sync/sync_run.h"

#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quill {

using DateUtil::Make;

namespace {

// The user that the tests' transports log in as; the Machine constructor puts the same user name
// in its state.
ServerAccess Ann()
{
    ServerAccess access;
    access.user = QStringLiteral("ann");
    access.password = QStringLiteral("secret");
    return access;
}
const ServerAccess kAnn = Ann();

// One machine: a database and what its sync keeps between runs.
struct Machine
{
    TestKernel kernel;
    SyncState state;
    Category* home = nullptr;
    Category* work = nullptr;

    // Both machines get categories named Home and Work, so that category paths agree between them
    // although each has its own category objects. The list's address is fixed here: a machine made
    // before Restart still points at the old server's list.
    explicit Machine(const QString& list)
    {
        kernel.SetStream(std::make_unique<MemoryDatabase>());
        home = kernel.categories->GetRoot()->Children(0); // "My Tasks"
        home->SetName(QStringLiteral("Home"));
        work = kernel.AddCategory(QStringLiteral("Work"));
        state.list = list;
        state.user = QStringLiteral("ann");
    }

    Task* Add(const QString& name, Category* category = nullptr)
    {
        // The batch stays open until the return, so naming, filing and announcing the new task
        // fall within one update.
        UpdateBatch batch(&kernel);
        Task* task = kernel.tasks->CreateTask();
        task->SetName(name);
        task->SetCategory(category ? category : home);
        kernel.tasks->NotifyTaskAdded(task);
        return task;
    }

    // Changes a task found by its present name. The assertion leaves only this function: for an
    // unknown name the failure is recorded, the change is not made and the test goes on.
    void Edit(const QString& name, const std::function<void(Task&)>& change)
    {
        Task* task = kernel.Named(name);
        ASSERT_NE(task, nullptr) << name.toStdString();
        UpdateBatch batch(&kernel);
        change(*task);
    }

    // Each task as a line, in name order: what two machines must agree on.
    QStringList Picture() const
    {
        QStringList lines;
        for (int i = 0; i < kernel.tasks->Count(); ++i) {
            const Task* t = kernel.tasks->Items(i);
            // Name, category path, done, due date, priority and note. The due date is blank when
            // the task has none, whatever date it still stores, and the note's lines are joined by
            // slashes to stay on one line.
            lines << QStringLiteral("%1|%2|%3|%4|%5|%6")
                         .arg(t->GetName(), TestKernel::PathOf(t->GetCategory()))
                         .arg(t->GetDone())
                         .arg(t->GetIsDueDate() ? t->GetDueDateStr() : QString())
                         .arg(t->GetPriority())
                         .arg(t->PlainNote().Lines().join(QLatin1Char('/')));
        }
        // Sorted because two machines may hold the same tasks in different order.
        lines.sort();
        return lines;
    }
};

// A transport that lets a test act on the server just before a request.
class Interposer final : public HttpTransport
{
public:
    // Keeps a reference, so the inner transport must outlive this one.
    explicit Interposer(HttpTransport& inner) : mInner(inner) {}
    std::function<void(const HttpRequest&)> beforePut;

    HttpResponse Send(const HttpRequest& request) override
    {
        if (request.method == "PUT" && beforePut) {
            // The hook is taken out before it is called, so it runs for one PUT only. A retry of
            // the upload goes straight through; otherwise every attempt could be upset again.
            auto once = std::exchange(beforePut, nullptr);
            once(request);
        }
        // Passed on after the hook has returned, so whatever the hook did on the server has
        // happened before this request arrives.
        return mInner.Send(request);
    }

private:
    HttpTransport& mInner;
};

// Every case on two servers, so that the client is tuned to no one
// server's habits.
class SyncTest : public ::testing::TestWithParam<const char*>
{
protected:
    // The parameter is a C string, so its text is compared and not its address.
    bool OnRadicale() const { return qstrcmp(GetParam(), "Radicale") == 0; }

    void SetUp() override
    {
        const QString missing =
            OnRadicale() ? RadicaleServer::Missing() : XandikosServer::Missing();
        // A skip in SetUp keeps the test body from running, so a machine without this server
        // reports a skip and not a failure.
        if (!missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        Restart();
    }
    void TearDown() override { Clock::UseSystem(); }

    // A server of its own, with one empty list.
    void Restart()
    {
        // The old server is gone before the new one starts. Machines made earlier keep the old
        // list's address, so tests call this before they make theirs.
        mServer.reset();
        if (OnRadicale())
            mServer = std::make_unique<RadicaleServer>();
        else
            mServer = std::make_unique<XandikosServer>();
        // A failure here leaves Restart before the list is made; when SetUp made the call, the
        // test body does not run either.
        ASSERT_TRUE(mServer->Started());
        CurlHttpTransport transport(kAnn);
        CalDavClient client(transport);
        // The calendar home is found from the server's address, the list is made in it, and the
        // address that comes back is what the machines sync with.
        mList = client.MakeTaskList(client.CalendarHome(mServer->Url()), QStringLiteral("Tasks"));
        mNow = Make(2027, 3, 1, 9, 0, 0);
        Clock::SetFixed(mNow);
    }

    // A minute on: edits and syncs come one after another.
    void Later() { Clock::SetFixed(mNow += 1.0 / 1440); }

    // Syncs, keeping the state through its file as a program does.
    SyncReport Sync(Machine& machine, SyncOptions options = {},
                    const std::function<void(Interposer&)>& arrange = {})
    {
        // A request goes from the engine through the client and the interposer to curl. The
        // caller's arrange step sees the interposer before the engine runs, so a hook is in place
        // for the first upload.
        CurlHttpTransport curl(kAnn);
        Interposer transport(curl);
        if (arrange)
            arrange(transport);
        CalDavClient client(transport);
        SyncEngine engine(machine.kernel, client, machine.state);
        // When the run throws, the state is neither written nor read back, and the exception
        // reaches the test.
        const SyncReport report = engine.Run(options);
        const QString path = mFiles.filePath(QStringLiteral("state"));
        // One file serves both machines because the state is read back right after it is written.
        // Anything the file does not keep would be lost here and show up in the next sync.
        EXPECT_EQ(machine.state.Write(path, {}), QString());
        QString error;
        EXPECT_TRUE(machine.state.Read(path, {}, error)) << error.toStdString();
        return report;
    }

    // Syncs both until a round changes nothing, as two machines would.
    void Converge(Machine& a, Machine& b)
    {
        // The first sync sends A's changes, the second brings them to B and sends B's, and the
        // third brings those to A. The fourth must then find nothing to do.
        Sync(a);
        Sync(b);
        Sync(a);
        const SyncReport again = Sync(b);
        EXPECT_EQ(again.received + again.sent, 0) << again.Summary().toStdString();
    }

    // Every resource of the list, as the server gives it.
    QStringList ServerTexts() const
    {
        CurlHttpTransport transport(kAnn);
        CalDavClient client(transport);
        QStringList urls;
        // Fetch takes addresses, so the list is first asked which resources it has. No machine is
        // involved: this is the server's own view, whatever the sync states say.
        for (const RemoteVersion& version : client.Versions(mList))
            urls << version.url;
        QStringList texts;
        for (const RemoteResource& resource : client.Fetch(mList, urls))
            texts << QString::fromUtf8(resource.data);
        return texts;
    }

    // Runs the Python client on the list with the given arguments and returns what it prints. A
    // caller that passes status gets the exit code and judges it; without one, a code other than 0
    // fails the test.
    QString Foreign(const QStringList& args, int* status = nullptr)
    {
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     QStringList{QStringLiteral(QUILL_SYNC_TESTS_DIR "/foreign_client.py"), mList} +
                         args);
        python.waitForFinished(60000);
        if (status)
            *status = python.exitCode();
        else
            EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        return QString::fromUtf8(python.readAllStandardOutput());
    }

    std::unique_ptr<CalDavTestServer> mServer;
    QString mList;
    // The folder goes with the test, and the state files in it.
    QTemporaryDir mFiles;
    DateTime mNow = Make(2027, 3, 1, 9, 0, 0);
};

// Makes a task repeat daily from a date that is also its due date, so a completion on a due date
// of 2 March 08:00 moves it to 3 March 08:00. The rule gets its start before the kind is switched
// on. Callers wrap this in an update batch.
void MakeDailyFrom(Task& task, DateTime start)
{
    auto* rule = static_cast<RecurrenceRuleDaily*>(task.GetRecurrenceRules()->FindByKind(rkDaily));
    rule->SetStartDate(start);
    task.SetRecurrenceKind(rkDaily);
    task.SetIsDueDate(true);
    task.SetDueDate(start);
}

} // namespace

// Each change on either side reaches the other, and a sync after that
// changes nothing: with the server's sync report and, as for a server that
// has none, by comparing versions.
TEST_P(SyncTest, TwoMachinesConvergeThroughOneList)
{
    for (const bool report : {true, false}) {
        SCOPED_TRACE(report ? "sync report" : "versions compared");
        // The first pass leaves tasks on the server; the second needs an empty list or its counts
        // would be off.
        if (!report)
            Restart();
        SyncOptions options;
        options.useSyncReport = report;
        // Made inside the loop, after Restart, so that they get the address of the pass's own
        // list.
        Machine a(mList);
        Machine b(mList);
        // Like Converge, but with this pass's options on every sync, and it also compares the two
        // machines task by task.
        const auto converge = [&] {
            Sync(a, options);
            Sync(b, options);
            Sync(a, options);
            const SyncReport again = Sync(b, options);
            EXPECT_EQ(again.received + again.sent, 0) << again.Summary().toStdString();
            EXPECT_EQ(a.Picture(), b.Picture());
        };
        // The cases run in order and build on each other: "Buy milk" is created, renamed on B,
        // moved on A and deleted on B. They cannot be reordered or run alone.
        const struct
        {
            const char* what;
            std::function<void()> change;
            std::function<void()> check;
        } cases[] = {
            {"created on A",
             [&] {
                 Task* task = a.Add(QStringLiteral("Buy milk"));
                 task->SetIsDueDate(true);
                 task->SetDueDate(Make(2027, 3, 4, 17, 30, 0));
                 a.Add(QStringLiteral("Water the roses"), a.work);
             },
             [&] {
                 ASSERT_NE(b.kernel.Named(QStringLiteral("Buy milk")), nullptr);
                 EXPECT_EQ(b.kernel.Named(QStringLiteral("Buy milk"))->GetDueDate(),
                           Make(2027, 3, 4, 17, 30, 0));
             }},
            {"edited on B",
             [&] {
                 b.Edit(QStringLiteral("Buy milk"), [](Task& t) {
                     t.SetName(QStringLiteral("Buy oat milk"));
                     t.SetPriority(prHigh);
                     t.SetNotePlainText({QStringLiteral("2 litres")});
                 });
             },
             [&] {
                 ASSERT_NE(a.kernel.Named(QStringLiteral("Buy oat milk")), nullptr);
                 EXPECT_EQ(a.kernel.Named(QStringLiteral("Buy oat milk"))->GetPriority(), prHigh);
             }},
            {"a recurring task completed on A",
             [&] {
                 a.Edit(QStringLiteral("Water the roses"),
                        [](Task& t) { MakeDailyFrom(t, Make(2027, 3, 2, 8, 0, 0)); });
                 // B must know the task as a daily one before A completes it; otherwise the rule
                 // and the completion would arrive as one change.
                 Sync(a, options);
                 Sync(b, options);
                 Later();
                 a.Edit(QStringLiteral("Water the roses"), [](Task& t) { t.SetDone(true); });
             },
             [&] {
                 // Two tasks on B now bear this name: the open one, moved from 2 to 3 March, and
                 // one done copy. Looking up by name would find just one of them, so the loop goes
                 // through all tasks.
                 int copies = 0;
                 for (int i = 0; i < b.kernel.tasks->Count(); ++i) {
                     const Task* t = b.kernel.tasks->Items(i);
                     if (t->GetName() != QLatin1String("Water the roses"))
                         continue;
                     if (t->GetDone())
                         ++copies;
                     else
                         EXPECT_EQ(t->GetDueDate(), Make(2027, 3, 3, 8, 0, 0)) << "moved on";
                 }
                 EXPECT_EQ(copies, 1) << "the done copy";
             }},
            {"moved to a new category on A",
             [&] {
                 // The new category exists on A alone, so B has to make it under its own Work from
                 // the path that came with the task.
                 Category* projects = a.kernel.AddCategory(QStringLiteral("Projects"), a.work);
                 a.Edit(QStringLiteral("Buy oat milk"),
                        [projects](Task& t) { t.SetCategory(projects); });
             },
             [&] {
                 EXPECT_EQ(TestKernel::PathOf(
                               b.kernel.Named(QStringLiteral("Buy oat milk"))->GetCategory()),
                           QStringLiteral("Work/Projects"));
             }},
            {"deleted on B",
             [&] { b.kernel.tasks->Remove(b.kernel.Named(QStringLiteral("Buy oat milk"))); },
             [&] {
                 // Two "Water the roses" tasks remain, so this is not a deletion of everything and
                 // needs no allowDeletions in the options.
                 EXPECT_EQ(a.kernel.Named(QStringLiteral("Buy oat milk")), nullptr);
                 for (const QString& text : ServerTexts())
                     EXPECT_FALSE(text.contains(QLatin1String("Buy oat milk")));
             }},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            Later();
            c.change();
            converge();
            c.check();
        }
        // One resource for each task: here the open roses task and its done copy, so 2 on both
        // sides.
        EXPECT_EQ(ServerTexts().size(), a.kernel.tasks->Count());
    }
}

// The same task changed on both sides: fields changed on one side each are
// merged; a field changed on both goes to the later change, and the other
// value becomes a line of the note on both machines.
TEST_P(SyncTest, AnEditOnBothSidesIsMergedAndTheLoserNoted)
{
    Machine a(mList);
    Machine b(mList);
    a.Add(QStringLiteral("Call Ann"));
    Converge(a, b);

    Later();
    a.Edit(QStringLiteral("Call Ann"), [](Task& t) {
        t.SetName(QStringLiteral("Call Ann about Friday"));
        t.SetPriority(prHigh);
    });
    // A's edit is at 09:01 and B's at 09:02, so B's name is the later one. Without the step
    // between them neither would be later.
    Later();
    b.Edit(QStringLiteral("Call Ann"), [](Task& t) {
        t.SetName(QStringLiteral("Phone Ann"));
        t.SetIsDueDate(true);
        t.SetDueDate(Make(2027, 3, 5, 10, 0, 0));
    });
    // A goes first and meets no conflict. B then finds the server's version changed as well as its
    // own, and the merge happens there.
    Sync(a);
    const SyncReport report = Sync(b);
    // The name is the one field changed on both sides. A alone changed the priority and B alone
    // the due date, so those two merge without being counted.
    EXPECT_EQ(report.conflicts, 1);
    EXPECT_EQ(report.Summary(), QStringLiteral("1 received, 1 sent, 1 conflict"));
    // The merged task exists on B and the server so far; A needs another sync to get it and the
    // note line.
    Sync(a);

    for (Machine* m : {&a, &b}) {
        const Task* task = m->kernel.Named(QStringLiteral("Phone Ann"));
        ASSERT_NE(task, nullptr) << "the later name wins";
        EXPECT_EQ(task->GetPriority(), prHigh);
        // The due date came from B and the priority above from A, so both machines must hold a mix
        // that neither had before the merge.
        EXPECT_EQ(task->GetDueDate(), Make(2027, 3, 5, 10, 0, 0));
        EXPECT_EQ(task->PlainNote().Lines(),
                  QStringList{QStringLiteral(
                      "Sync conflict 2027-03-01 09:02: name was \"Call Ann about Friday\" on "
                      "the server")});
    }
    EXPECT_EQ(a.Picture(), b.Picture());
    // The same conflict is told to the user in the report, not only in the task's note.
    EXPECT_TRUE(report.notes.join(QLatin1Char('\n')).contains(QLatin1String("name was")));
}

// Deleted on one side and changed on the other: it comes back with the
// change, whichever side syncs first.
TEST_P(SyncTest, ADeletedTaskChangedElsewhereComesBack)
{
    for (const bool deleterFirst : {true, false}) {
        SCOPED_TRACE(deleterFirst ? "the deletion reaches the server first"
                                  : "the change reaches the server first");
        if (!deleterFirst)
            Restart();
        Machine a(mList);
        Machine b(mList);
        a.Add(QStringLiteral("Renew the passport"));
        // Both sides must first agree on the task: a deletion can be told from a task never seen
        // only if the state remembers it.
        Converge(a, b);
        Later();
        a.kernel.tasks->Remove(a.kernel.Named(QStringLiteral("Renew the passport")));
        b.Edit(QStringLiteral("Renew the passport"),
               [](Task& t) { t.SetNotePlainText({QStringLiteral("photos first")}); });
        // The list's only task: the deletion is asked for, and allowed.
        SyncOptions allow;
        // Answers yes only to a deletion of the whole list. Here the count is 1 of 1, so all is
        // true and the deletion goes ahead.
        allow.allowDeletions = [](int, bool all) { return all; };
        if (deleterFirst) {
            // The deletion reaches the server, so B finds its changed task gone there and has to
            // send it again.
            Sync(a, allow);
            Sync(b);
        } else {
            // The server already has B's change when A comes with its deletion, so A has to take
            // the task back.
            Sync(b);
            Sync(a, allow);
        }
        Converge(a, b);
        for (Machine* m : {&a, &b}) {
            const Task* task = m->kernel.Named(QStringLiteral("Renew the passport"));
            ASSERT_NE(task, nullptr);
            EXPECT_EQ(task->PlainNote().Lines(), QStringList{QStringLiteral("photos first")});
        }
        // It came back as one resource, not as a second one beside the old.
        EXPECT_EQ(ServerTexts().size(), 1);
    }
}

// Another client writes the task between this sync's fetch and its upload:
// the server refuses the upload (412), and the sync fetches, merges and
// writes again, losing neither change.
TEST_P(SyncTest, AChangeOnTheServerDuringTheUploadIsMergedNotOverwritten)
{
    Machine a(mList);
    Machine b(mList);
    a.Add(QStringLiteral("Book the hotel"));
    Converge(a, b);

    Later();
    a.Edit(QStringLiteral("Book the hotel"), [](Task& t) { t.SetPriority(prHighest); });
    Later();
    b.Edit(QStringLiteral("Book the hotel"),
           [](Task& t) { t.SetNotePlainText({QStringLiteral("near the station")}); });
    int refused = 0;
    const SyncReport report = Sync(a, {}, [&](Interposer& transport) {
        // Runs inside A's sync, after its fetch and just before its first upload. B's whole sync
        // takes place there, so the version A is about to replace is no longer the one it read.
        transport.beforePut = [&](const HttpRequest&) {
            Sync(b);
            ++refused;
        };
    });
    // The hook was reached, and once. Without this check the test would pass even if A had sent
    // nothing.
    EXPECT_EQ(refused, 1);
    // A changed the priority and B the note, so the merge has no field in dispute.
    EXPECT_EQ(report.conflicts, 0);
    Converge(a, b);
    for (Machine* m : {&a, &b}) {
        const Task* task = m->kernel.Named(QStringLiteral("Book the hotel"));
        ASSERT_NE(task, nullptr);
        EXPECT_EQ(task->GetPriority(), prHighest);
        EXPECT_EQ(task->PlainNote().Lines(), QStringList{QStringLiteral("near the station")});
    }
    EXPECT_EQ(ServerTexts().size(), 1);
}

// A sync that would delete more than 50 tasks on the server, or all of
// them, asks first; without a yes nothing changes anywhere.
// A run tells how far it has come: the resources received, 200 to a
// request, then each task gone through, of the whole.
TEST_P(SyncTest, ARunTellsHowFarItHasCome)
{
    Machine a(mList);
    // More than one request's worth: 250 resources are fetched as 200 and then 50.
    for (int i = 0; i < 250; ++i)
        a.Add(QStringLiteral("Task %1").arg(i));
    Sync(a);
    // A new machine with an empty state, so all 250 tasks have to be fetched.
    Machine b(mList);
    std::vector<std::pair<int, int>> received;
    int done = 0;
    int total = 0;
    SyncOptions options;
    // Called after each request with the sum so far, hence 200 and then 250 of 250.
    options.fetching = [&](int n, int of) { received.emplace_back(n, of); };
    options.progress = [&](int n, int of) {
        // Done starts at 0 and each call must be greater than the last, so a repeated number fails
        // as well as a step back.
        EXPECT_GT(n, done) << "forward only";
        done = n;
        total = of;
    };
    EXPECT_EQ(Sync(b, options).received, 250);
    EXPECT_EQ(received, (std::vector<std::pair<int, int>>{{200, 250}, {250, 250}}));
    EXPECT_EQ(total, 250);
    EXPECT_EQ(done, 250);
}

TEST_P(SyncTest, ManyDeletionsAreAskedForFirst)
{
    Machine a(mList);
    for (int i = 0; i < 60; ++i)
        a.Add(QStringLiteral("Task %1").arg(i));
    Sync(a);
    Later();
    // 55 of 60 is over the limit of 50 but leaves 5, so the question comes with a count of 55 and
    // all false.
    for (int i = 0; i < 55; ++i)
        a.kernel.tasks->Remove(a.kernel.Named(QStringLiteral("Task %1").arg(i)));
    int asked = 0;
    SyncOptions refuse;
    refuse.allowDeletions = [&](int count, bool all) {
        ++asked;
        EXPECT_EQ(count, 55);
        EXPECT_FALSE(all);
        return false;
    };
    // The refusal ends the run with an exception, and the server still has all 60 tasks below.
    EXPECT_THROW(Sync(a, refuse), SyncError);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ServerTexts().size(), 60);

    SyncOptions allow;
    allow.allowDeletions = [](int, bool) { return true; };
    // The refusal did not make the machine forget its deletions: the next run finds the same 55
    // again. Deletions count as sent.
    EXPECT_EQ(Sync(a, allow).sent, 55);
    EXPECT_EQ(ServerTexts().size(), 5);
}

// To-dos of another client come in with their UID and everything this
// program does not know; edits made here go back under the same UID and
// address with all of that intact, never as a second copy.
TEST_P(SyncTest, AnotherClientsTodoKeepsItsUidAndEverythingElse)
{
    QFile file(mFiles.filePath(QStringLiteral("foreign.ics")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The to-do holds things with a field here, such as the due time and the alarm, and things
    // without one, such as the X- lines and RELATED-TO. The second kind can come back only if the
    // original text is kept.
    file.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//Other//EN\r\n"
               "BEGIN:VTODO\r\nUID:plumber-7@phone.example\r\nDTSTAMP:20270301T070000Z\r\n"
               "LAST-MODIFIED:20270301T070000Z\r\nSUMMARY:Call the plumber\r\n"
               "DESCRIPTION:the kitchen tap\r\nDUE:20270302T100000\r\nCATEGORIES:Errands,Phone\r\n"
               "RELATED-TO:parent-1@phone.example\r\nX-PHONE-COLOUR:teal\r\n"
               "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:plumber\r\n"
               "TRIGGER:-PT15M\r\nX-PHONE-SNOOZE:5\r\nEND:VALARM\r\n"
               "END:VTODO\r\nEND:VCALENDAR\r\n");
    // Closed before the Python client runs, so that the text is on disk when it reads the file.
    file.close();
    Foreign({QStringLiteral("put"), file.fileName()});

    Machine a(mList);
    EXPECT_EQ(Sync(a).received, 1);
    Task* task = a.kernel.Named(QStringLiteral("Call the plumber"));
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->GetCategory(), a.home) << "no category of ours: the first top-level one";
    EXPECT_EQ(task->GetDueDate(), Make(2027, 3, 2, 10, 0, 0));
    EXPECT_TRUE(task->GetIsReminder());
    // Taking the to-do in must not mark the task as changed here, or each sync would send back
    // what it had just received.
    const SyncReport quiet = Sync(a);
    EXPECT_EQ(quiet.received + quiet.sent, 0) << "nothing changed, nothing sent";

    Later();
    // Only the name and the category change, so any other difference in the server's text would
    // come from the sync itself.
    a.Edit(QStringLiteral("Call the plumber"), [&a](Task& t) {
        t.SetName(QStringLiteral("Call the plumber again"));
        t.SetCategory(a.work);
    });
    EXPECT_EQ(Sync(a).sent, 1);

    const QString back =
        Foreign({QStringLiteral("get"), QStringLiteral("plumber-7@phone.example")});
    EXPECT_TRUE(back.contains(QLatin1String("SUMMARY:Call the plumber again")));
    for (const char* kept : {"RELATED-TO:parent-1@phone.example", "X-PHONE-COLOUR:teal",
                             "X-PHONE-SNOOZE:5", "DESCRIPTION:the kitchen tap", "TRIGGER:-PT15M"})
        EXPECT_TRUE(back.contains(QLatin1String(kept))) << kept << "\n" << back.toStdString();
    // The values may stand on one CATEGORIES line or on several, so they are gathered from all of
    // them. The prefix with its colon is 11 characters long.
    QStringList categories;
    for (const QString& line : back.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("CATEGORIES:")))
            categories << line.trimmed().mid(11).split(QLatin1Char(','));
    EXPECT_EQ(categories, (QStringList{QStringLiteral("Errands"), QStringLiteral("Phone"),
                                       QStringLiteral("Work")}))
        << "theirs kept, ours added";
    // The script lists the UIDs on the server; a single line shows that the edit replaced the
    // resource.
    EXPECT_EQ(Foreign({QStringLiteral("uids")}).trimmed(),
              QStringLiteral("plumber-7@phone.example"))
        << "no second copy";

    // The other client's next edit comes here too.
    Foreign({QStringLiteral("replace"), QStringLiteral("plumber-7@phone.example"),
             QStringLiteral("DESCRIPTION:the kitchen tap"),
             QStringLiteral("DESCRIPTION:the bathroom tap")});
    // The other client changed only the description, so the name given here stays, as checked
    // below.
    EXPECT_EQ(Sync(a).received, 1);
    EXPECT_EQ(task->PlainNote().Lines(), QStringList{QStringLiteral("the bathroom tap")});
    EXPECT_EQ(task->GetName(), QStringLiteral("Call the plumber again"));
}

// Another client changes the standard property but leaves our twin as it
// was: the standard one wins and the stale twin goes from the server.
TEST_P(SyncTest, AStaleTwinGivesWayToTheStandardProperty)
{
    Machine a(mList);
    Task* task = a.Add(QStringLiteral("Plan the trip"));
    {
        // Both notes and the daily rule are set in one batch, so that they go out together as the
        // task's first version.
        UpdateBatch batch(&a.kernel);
        task->SetNotePlainText({QStringLiteral("by train")});
        task->SetNoteRTFText({QStringLiteral("{\\rtf1 by \\b train\\b0}")});
        MakeDailyFrom(*task, Make(2027, 3, 2, 8, 0, 0));
    }
    Task* started = a.Add(QStringLiteral("Pack"));
    started->SetStatus(stOpen);
    Sync(a);
    // A task made here goes to the server under its own UUID without braces, which is how the
    // other client finds it.
    const QString packUid = started->GetUuid().toString(QUuid::WithoutBraces);
    const QString uid = task->GetUuid().toString(QUuid::WithoutBraces);
    const QString before = Foreign({QStringLiteral("get"), uid});
    // Both must be there before the edits; otherwise their absence afterwards would prove nothing.
    ASSERT_TRUE(before.contains(QLatin1String("X-QUILLMATE-RICH-NOTE")));
    ASSERT_TRUE(before.contains(QLatin1String("RRULE:FREQ=DAILY")));

    // Replaces text in the standard line alone. The rich note, which still says "by train", stays
    // in the resource as another client would leave it.
    Foreign({QStringLiteral("replace"), uid, QStringLiteral("DESCRIPTION:by train"),
             QStringLiteral("DESCRIPTION:by plane")});
    Foreign({QStringLiteral("replace"), uid, QStringLiteral("RRULE:FREQ=DAILY"),
             QStringLiteral("RRULE:FREQ=WEEKLY")});
    // The standard status now disagrees with the program's own status line beside it, which still
    // holds the old value.
    Foreign({QStringLiteral("replace"), packUid, QStringLiteral("STATUS:IN-PROCESS"),
             QStringLiteral("STATUS:NEEDS-ACTION")});
    Later();
    Sync(a);
    EXPECT_EQ(task->PlainNote().Lines(), QStringList{QStringLiteral("by plane")});
    // The old formatting is given up: the rich note belonged to the former text and cannot be
    // matched to the new one.
    EXPECT_EQ(task->RichNote().Lines(), QStringList{QStringLiteral("by plane")})
        << "rebuilt from the plain text";
    EXPECT_EQ(task->GetRecurrenceKind(), rkWeekly);
    const QString after = Foreign({QStringLiteral("get"), uid});
    // One sync does both halves, taking in the change and writing the resource again without the
    // outdated property.
    EXPECT_FALSE(after.contains(QLatin1String("X-QUILLMATE-RICH-NOTE"))) << after.toStdString();
    EXPECT_TRUE(after.contains(QLatin1String("RRULE:FREQ=WEEKLY")));
    // NEEDS-ACTION comes in as stCreated. Had the program's own line won, the task would still be
    // stOpen.
    EXPECT_EQ(started->GetStatus(), stCreated);
    const QString pack = Foreign({QStringLiteral("get"), packUid});
    EXPECT_FALSE(pack.contains(QLatin1String("X-QUILLMATE-STATUS:1"))) << pack.toStdString();
    EXPECT_TRUE(pack.contains(QLatin1String("STATUS:NEEDS-ACTION")));
}

// A recurring to-do marked completed by another client is a Done tick
// here: the task moves on, a done copy stays, and both go to the server.
TEST_P(SyncTest, ARecurringTodoCompletedElsewhereMovesOnHere)
{
    Machine a(mList);
    Task* task = a.Add(QStringLiteral("Feed the cat"));
    {
        UpdateBatch batch(&a.kernel);
        MakeDailyFrom(*task, Make(2027, 3, 1, 18, 0, 0));
    }
    Sync(a);
    const QString uid = task->GetUuid().toString(QUuid::WithoutBraces);
    // Only the status changes. The rule stays in the to-do, which is what makes this a tick on a
    // recurring task and not the end of it.
    Foreign({QStringLiteral("replace"), uid, QStringLiteral("STATUS:NEEDS-ACTION"),
             QStringLiteral("STATUS:COMPLETED")});
    Later();
    const SyncReport report = Sync(a);
    EXPECT_EQ(report.received, 1);
    // One resource was received, but there are two tasks: the completion made a copy here.
    EXPECT_EQ(a.kernel.tasks->Count(), 2);
    EXPECT_FALSE(task->GetDone());
    // Due on 1 March at 18:00 before the tick and a day later after it.
    EXPECT_EQ(task->GetDueDate(), Make(2027, 3, 2, 18, 0, 0));
    const QStringList texts = ServerTexts();
    ASSERT_EQ(texts.size(), 2) << "the moved-on task and its done copy";
    // One resource is completed and one has the new due date, so neither stands in for the other.
    EXPECT_EQ(texts.filter(QStringLiteral("STATUS:COMPLETED")).size(), 1);
    EXPECT_EQ(texts.filter(QStringLiteral("DUE:20270302T180000")).size(), 1);
    // The moved-on task and the copy went out in the same run, so nothing is left for this one.
    const SyncReport again = Sync(a);
    EXPECT_EQ(again.received + again.sent, 0);
}

// In one-category mode only that category and its sub-categories travel:
// a task moved out is deleted on the server, one moved in is added, and
// to-dos of no known category land in it.
TEST_P(SyncTest, OneCategoryAndItsSubCategoriesAreSynced)
{
    Machine a(mList);
    Category* errands = a.kernel.AddCategory(QStringLiteral("Errands"), a.work);
    // A category's UUID in the state turns on the one-category mode; the machines of the other
    // tests leave it unset.
    a.state.category = a.work->GetUuid();
    a.Add(QStringLiteral("Private"), a.home);
    a.Add(QStringLiteral("Report"), a.work);
    a.Add(QStringLiteral("Post office"), errands);
    // Report lies in Work and Post office in its sub-category, so 2 go out; Private stays in Home.
    EXPECT_EQ(Sync(a).sent, 2);
    EXPECT_FALSE(ServerTexts().join(QString()).contains(QLatin1String("Private")));

    Later();
    // Report leaves the synced part while it still exists on A: on the server this has to look
    // like a deletion. Private goes the other way.
    a.Edit(QStringLiteral("Report"), [&a](Task& t) { t.SetCategory(a.home); });
    a.Edit(QStringLiteral("Private"), [errands](Task& t) { t.SetCategory(errands); });
    Sync(a);
    const QString all = ServerTexts().join(QString());
    EXPECT_FALSE(all.contains(QLatin1String("SUMMARY:Report")));
    EXPECT_TRUE(all.contains(QLatin1String("SUMMARY:Private")));

    Machine b(mList);
    Category* jobs = b.kernel.AddCategory(QStringLiteral("Jobs"));
    // B syncs Jobs, which no path on the server mentions: the two tasks come in with a path
    // through Work.
    b.state.category = jobs->GetUuid();
    Sync(b);
    for (int i = 0; i < b.kernel.tasks->Count(); ++i)
        EXPECT_TRUE(b.kernel.tasks->Items(i)->GetCategory() == jobs ||
                    b.kernel.tasks->Items(i)->GetCategory()->HasAncestor(jobs))
            << "a path outside the synced part lands in it";
    // Post office and Private. Without the count the loop above would also pass with no tasks at
    // all.
    EXPECT_EQ(b.kernel.tasks->Count(), 2);
}

// An encrypted database's sync state is sealed with its key; a protected
// one keeps the agreed texts sealed with its password. Neither holds task
// text in clear, and each reads back only with its key or password.
TEST_P(SyncTest, TheStateOfAProtectedDatabaseHoldsNoTaskText)
{
    const Encryption::Limits saved = Encryption::LimitsForNewKeys();
    // The limits hold for the whole process, so they are put back however the test ends, also when
    // an assertion returns early.
    const auto restore = qScopeGuard([&] { Encryption::SetLimitsForNewKeys(saved); });
    // The smallest limits keep the key derivation short; the test is about what the file holds,
    // not about the cost of a key.
    Encryption::SetLimitsForNewKeys(Encryption::SmallestLimits());
    Machine a(mList);
    a.Add(QStringLiteral("Secret birthday present"))
        ->SetNotePlainText({QStringLiteral("the blue scarf")});
    // Fills the state with the agreed text of the task, which the checks below look for in the
    // file.
    Sync(a);
    const QString path = mFiles.filePath(QStringLiteral("protected.sync"));

    a.kernel.SetEncryption(QStringLiteral("correct horse battery"));
    SyncState::Protection sealed;
    // Read after SetEncryption, which gives the kernel the key that seals the state.
    sealed.databaseKey = a.kernel.EncryptionKey();
    SyncState::Protection byPassword;
    // The second case has a password and no database key, so the state must be sealed through the
    // password.
    byPassword.password = QStringLiteral("lowercase");
    for (const auto& [what, protection] :
         {std::pair{"encrypted", sealed}, std::pair{"protected", byPassword}}) {
        SCOPED_TRACE(what);
        ASSERT_EQ(a.state.Write(path, protection), QString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Two pieces of the user's text and a property name: finding the last would mean that
        // iCalendar text lies open in the file.
        for (const char* text : {"Secret birthday", "blue scarf", "SUMMARY"})
            EXPECT_FALSE(bytes.contains(text)) << text;
        SyncState read;
        QString error;
        // The read without a key must fail, and the same object must then be able to read with the
        // right one.
        EXPECT_FALSE(read.Read(path, {}, error)) << "not without the key or password";
        ASSERT_TRUE(read.Read(path, protection, error)) << error.toStdString();
        ASSERT_EQ(read.resources.size(), 1u);
        // The sealed parts come back as they were: a lost agreed text would leave the next sync
        // nothing to compare with.
        EXPECT_EQ(read.resources[0].agreed, a.state.resources[0].agreed);
        EXPECT_EQ(read.resources[0].fields, a.state.resources[0].fields);
    }
    SyncState wrong;
    QString error;
    SyncState::Protection other;
    other.password = QStringLiteral("another");
    // The file is the one written last, sealed by password; a different password must not open it.
    EXPECT_FALSE(wrong.Read(path, other, error));
}

// The window syncs a copy of its database on a thread of its own and puts
// the outcome in afterwards: a task changed meanwhile keeps the change,
// and the next sync merges it with the server's.
TEST_P(SyncTest, ASyncOfACopyKeepsWhatChangedMeanwhile)
{
    Machine a(mList);
    Machine b(mList);
    a.Add(QStringLiteral("Water the plants"));
    a.Add(QStringLiteral("Pay the rent"));
    Converge(a, b);
    Later();
    // B's three changes, two edits and a new task, wait on the server and make up the 3 that the
    // copy receives.
    b.Edit(QStringLiteral("Water the plants"), [](Task& t) { t.SetPriority(prHigh); });
    b.Edit(QStringLiteral("Pay the rent"), [](Task& t) { t.SetPriority(prHighest); });
    b.Add(QStringLiteral("Call the bank"));
    Sync(b);

    a.kernel.EnableUndo();
    {
        // This edit comes before the image, so the copy knows it and can merge it with B's
        // priority. It also leaves a step to undo, which the check after the sync needs.
        const UndoStep step(&a.kernel, QStringLiteral("Edit Task"));
        a.kernel.Named(QStringLiteral("Pay the rent"))
            ->SetNotePlainText({QStringLiteral("by Friday")});
    }
    ASSERT_TRUE(a.kernel.Journal()->CanUndo());
    // The state as it was when the image was taken; the applier gets it along with the outcome.
    const SyncState before = a.state;
    const auto image = TakeSyncImage(a.kernel);
    // The user goes on working while the copy syncs.
    Later();
    // Made after the image, so the copy syncs without knowing it. This is the change that the
    // applier must not overwrite.
    a.Edit(QStringLiteral("Water the plants"),
           [](Task& t) { t.SetNotePlainText({QStringLiteral("the ferns too")}); });
    // Works from the image and the state, not from A's kernel, and runs on the test's own thread
    // here. Nothing of the outcome is in the database yet.
    SyncOutcome outcome = RunSyncOnCopy(image, a.state, kAnn, {});
    ASSERT_TRUE(outcome.ok) << outcome.failure.toStdString();
    EXPECT_EQ(outcome.report.received, 3);
    SyncApplier applier(a.kernel, std::move(outcome), before);
    // One at a time, as a window would do between its events; the call returns true when nothing
    // is left.
    while (!applier.ApplySome(1)) {
    }
    // Only "Water the plants" was changed after the image was taken, so one task is kept as it is.
    EXPECT_EQ(applier.Kept(), 1);
    EXPECT_FALSE(a.kernel.Journal()->CanUndo()) << "undo stops at what the server sent";
    // Taken over once the applier has finished, so that the state fits what is now in the
    // database.
    a.state = applier.State();
    EXPECT_EQ(a.kernel.Named(QStringLiteral("Pay the rent"))->GetPriority(), prHighest);
    // The note from before the image and B's priority are both there: the copy merged this task.
    EXPECT_EQ(a.kernel.Named(QStringLiteral("Pay the rent"))->PlainNote().Lines(),
              QStringList{QStringLiteral("by Friday")});
    ASSERT_NE(a.kernel.Named(QStringLiteral("Call the bank")), nullptr);
    const Task* plants = a.kernel.Named(QStringLiteral("Water the plants"));
    EXPECT_EQ(plants->GetPriority(), prNormal) << "changed meanwhile: not yet merged";

    // An ordinary sync now finds the note changed on A and the priority on the server and merges
    // the two.
    Converge(a, b);
    for (Machine* m : {&a, &b}) {
        const Task* task = m->kernel.Named(QStringLiteral("Water the plants"));
        EXPECT_EQ(task->GetPriority(), prHigh);
        EXPECT_EQ(task->PlainNote().Lines(), QStringList{QStringLiteral("the ferns too")});
    }
    EXPECT_EQ(a.Picture(), b.Picture());
    EXPECT_EQ(ServerTexts().size(), 3);
}

// A certificate no authority vouches for is shown by its fingerprint; the
// key the user accepts is trusted from then on, and only that key.
TEST(SyncCertificate, AnAcceptedKeyIsTrustedAndNoOther)
{
    if (const QString missing = RadicaleServer::Missing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    // Two separate authorities, each with its own server certificate and key; curl knows neither.
    const TestCa ca;
    const TestCa other;
    ASSERT_TRUE(ca.ok && other.ok);
    auto server = std::make_unique<RadicaleServer>(ca.Path("server.pem"), ca.Path("server.key"));
    ASSERT_TRUE(server->Started());
    ServerAccess access = kAnn;
    QString pin;
    try {
        CurlHttpTransport transport(access);
        CalDavClient(transport).FindTaskLists(server->Url());
        // Reached only when no exception came, so a connection that succeeds fails the test.
        FAIL() << "an unknown authority was trusted";
    } catch (const SyncError& e) {
        EXPECT_EQ(e.GetKind(), SyncError::Kind::Certificate);
        // A SHA-256 digest has 32 bytes, each shown as two digits with a colon between neighbours:
        // 32 * 3 - 1 = 95 characters.
        EXPECT_EQ(e.Fingerprint().size(), 32 * 3 - 1) << "AB:CD:... of SHA-256";
        EXPECT_TRUE(e.Pin().startsWith(QLatin1String("sha256//")));
        // Kept from the first refusal, as a program would keep the key that the user accepts.
        pin = e.Pin();
    }
    access.pinnedKey = pin;
    {
        // A new transport, because the first one was built from the access data before the key was
        // pinned.
        CurlHttpTransport transport(access);
        EXPECT_NO_THROW(CalDavClient(transport).FindTaskLists(server->Url()));
    }
    // The same address with another key: refused before anything is sent.
    server.reset();
    // The pinned key is still in the access data, but this server has the other authority's key,
    // so the pin must not match.
    server = std::make_unique<RadicaleServer>(other.Path("server.pem"), other.Path("server.key"));
    ASSERT_TRUE(server->Started());
    try {
        CurlHttpTransport transport(access);
        CalDavClient(transport).FindTaskLists(server->Url());
        FAIL() << "another key was trusted";
    } catch (const SyncError& e) {
        EXPECT_EQ(e.GetKind(), SyncError::Kind::Certificate);
        // The message differs from that for an unknown key, so the user can tell a changed key
        // from a new server.
        EXPECT_TRUE(e.Message().contains(QLatin1String("not the one accepted")))
            << e.Message().toStdString();
    }
}

// Runs each TEST_P once for each name. The name reaches OnRadicale as the parameter and also ends
// the test's name, so it may hold only characters that GoogleTest allows there.
INSTANTIATE_TEST_SUITE_P(Servers, SyncTest, ::testing::Values("Radicale", "Xandikos"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace quill
