// Syncs as the window does, against a Radicale (or Xandikos) started here: the first
// sync of a large database (every task goes up), syncs with nothing
// changed, syncs of one changed task, and a second, empty database's first
// sync (every task comes down, into a task grid and a category tree that
// show them). For each: this process's CPU time (user + system, the sync's
// thread included), the server's CPU time apart, the requests and bytes on
// the wire, and the longest the user-interface thread went without turning
// its event loop (a 1 ms timer's longest gap). Repeated steps report the
// median.
//   [BENCH_SERVER=xandikos] bench_sync_window [TASKS (10000)] [RUNS (3)] [--down-only]
// Needs radicale (scripts/install-deps.sh installs it). Runs on the
// offscreen platform unless another is chosen.
#include "bench_data.h"
#include "kernel/database_file.h"
#include "kernel/database_stream.h"
#include "kernel/icalendar.h"
#include "model/task_manager.h"
#include "presentation/application_prop_manager.h"
#include "presentation/category_tree_controller.h"
#include "presentation/database_commands.h"
#include "presentation/sync_controller.h"
#include "presentation/task_view_controller.h"
#include "support/caldav_test_server.h"
#include "support/no_dialogs.h"
#include "support/scripted_prompt.h"
#include "sync/caldav_client.h"
#include "sync/http_transport.h"
#include "widgets/category_tree.h"
#include "widgets/task_grid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace quill {

namespace {

double OwnCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double ProcessCpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The fields after the command's closing parenthesis; utime and stime
    // are the 12th and 13th of them.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / sysconf(_SC_CLK_TCK);
}

struct Figures
{
    double ownCpu = 0;
    double serverCpu = 0;
    double wall = 0;
    long long requests = 0;
    long long bytesSent = 0;
    long long bytesReceived = 0;
    double longestStall = 0; // ms
};

// A window's parts over one database file: the kernel, the grid and the
// tree that show it, the database commands and the sync.
struct Window
{
    ScriptedPrompt prompt;
    Kernel kernel{&prompt};
    ApplicationPropManager props;
    NoDialogs dialogs;
    DatabaseCommands commands{kernel, props, prompt, dialogs};
    TaskViewController view{&kernel};
    TaskGrid grid{&view};
    CategoryTreeController treeController;
    std::unique_ptr<CategoryTree> tree;
    std::unique_ptr<SyncController> sync;

    Window(const QString& path, const QString& folder)
    {
        kernel.EnableUndo();
        props.SetSettingsFile(folder + QStringLiteral("/quillmate.dsk"));
        commands.SetBackgroundSaves(true);
        treeController.SetCategoryManager(kernel.Categories(), kernel.Tasks());
        treeController.SetKernel(&kernel);
        tree = std::make_unique<CategoryTree>(&treeController);
        grid.resize(1200, 800);
        grid.show();
        tree->show();
        commands.OpenDatabase(path);
        sync = std::make_unique<SyncController>(kernel, commands, prompt,
                                                folder + QStringLiteral("/passwords"),
                                                folder + QStringLiteral("/key"));
        sync->DatabaseSwitched();
        sync->WaitUntilIdle();
    }

    // Sync Now, until the state is written; the event loop turns meanwhile.
    Figures SyncNow(qint64 serverPid)
    {
        // What is left to paint from before is no part of the sync.
        grid.repaint();
        tree->repaint();
        QCoreApplication::processEvents();
        Figures f;
        HttpTraffic& traffic = ProcessHttpTraffic();
        const long long requests = traffic.requests, sent = traffic.bytesSent,
                        received = traffic.bytesReceived;
        const double own = OwnCpuSeconds();
        const double server = ProcessCpuSeconds(serverPid);
        QElapsedTimer wall;
        wall.start();
        QElapsedTimer sinceTick;
        QTimer heartbeat;
        heartbeat.setTimerType(Qt::PreciseTimer);
        heartbeat.setInterval(1);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            f.longestStall = std::max(f.longestStall, sinceTick.nsecsElapsed() / 1e6);
            sinceTick.start();
        });
        // Until the run has ended, its outcome is in and saved, and the
        // state written; the event loop turns meanwhile as in the window.
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!sync->Running() && !commands.SavePending())
                loop.quit();
        });
        sinceTick.start();
        heartbeat.start();
        sync->SyncNow();
        f.longestStall = std::max(f.longestStall, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.start();
        poll.start();
        loop.exec();
        heartbeat.stop();
        sync->WaitUntilIdle();
        f.wall = wall.nsecsElapsed() / 1e9;
        f.ownCpu = OwnCpuSeconds() - own;
        f.serverCpu = ProcessCpuSeconds(serverPid) - server;
        f.requests = traffic.requests - requests;
        f.bytesSent = traffic.bytesSent - sent;
        f.bytesReceived = traffic.bytesReceived - received;
        if (!prompt.errors.isEmpty())
            std::printf("  failed: %s\n", qPrintable(prompt.errors.last()));
        return f;
    }
};

Figures Median(std::vector<Figures> runs)
{
    std::sort(runs.begin(), runs.end(),
              [](const Figures& a, const Figures& b) { return a.ownCpu < b.ownCpu; });
    Figures median = runs[runs.size() / 2];
    for (const Figures& run : runs)
        median.longestStall = std::max(median.longestStall, run.longestStall);
    return median;
}

void Print(const char* what, const Figures& f)
{
    std::printf("%-34s %8.2f %8.2f %8.2f %9lld %11.1f %11.1f %9.1f\n", what, f.ownCpu, f.serverCpu,
                f.wall, f.requests, f.bytesSent / 1024.0, f.bytesReceived / 1024.0, f.longestStall);
}

} // namespace

} // namespace quill

using namespace quill;

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    // BENCH_SERVER=xandikos for Debian's other server.
    const bool xandikos = qgetenv("BENCH_SERVER") == "xandikos";
    const QString missing = xandikos ? XandikosServer::Missing() : RadicaleServer::Missing();
    if (!missing.isEmpty()) {
        std::printf("%s\n", qPrintable(missing));
        return 1;
    }
    std::unique_ptr<CalDavTestServer> started;
    if (xandikos)
        started = std::make_unique<XandikosServer>();
    else
        started = std::make_unique<RadicaleServer>();
    CalDavTestServer& server = *started;
    if (!server.Started()) {
        std::printf("the server did not start\n");
        return 1;
    }
    SyncController::Account account;
    account.server = server.Url();
    account.user = QStringLiteral("ann");
    {
        ServerAccess access;
        access.user = account.user;
        access.password = QStringLiteral("secret");
        CurlHttpTransport transport(access);
        CalDavClient client(transport);
        account.list =
            client.MakeTaskList(client.CalendarHome(server.Url()), QStringLiteral("Bench"));
    }
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.qmdb"));
    const QString second = dir.filePath(QStringLiteral("second.qmdb"));
    WriteLargeDatabase(first, count);
    WriteLargeDatabase(second, 0);

    std::printf("%d tasks, against %s on this computer\n", count,
                xandikos ? "Xandikos" : "Radicale");
    {
        // The stall meter's own cost, which "own CPU" includes.
        QTimer heartbeat;
        heartbeat.setTimerType(Qt::PreciseTimer);
        heartbeat.setInterval(1);
        QObject::connect(&heartbeat, &QTimer::timeout, [] {});
        const double before = OwnCpuSeconds();
        heartbeat.start();
        QEventLoop idle;
        QTimer::singleShot(2000, &idle, &QEventLoop::quit);
        idle.exec();
        std::printf("the 1 ms stall meter alone: %.1f ms of CPU a second (in \"own CPU\")\n",
                    (OwnCpuSeconds() - before) / 2 * 1000);
    }
    std::printf("%-34s %8s %8s %8s %9s %11s %11s %9s\n", "", "own CPU", "server", "wall",
                "requests", "sent (KiB)", "recv (KiB)", "stall ms");
    // An empty second database's first sync: every task comes down.
    const auto downIntoSecond = [&] {
        Window two(second, dir.path());
        two.sync->SetAccount(account, QStringLiteral("secret"));
        two.sync->WaitUntilIdle();
        Print("second database, every task down", two.SyncNow(server.Pid()));
        std::printf("  tasks in the second database: %d\n", two.kernel.Tasks()->Count());
        return 0;
    };
    if (argc > 3 && QByteArray(argv[3]) == "--down-only" && !xandikos) {
        // The list written straight into the server's storage, as if every
        // task had gone up (a first upload to Radicale takes it half an hour
        // at 10,000): only the second database's first sync is measured.
        Kernel source;
        source.SetStream(std::make_unique<MemoryDatabase>());
        FillLargeDatabase(source, count);
        const QString folder = static_cast<RadicaleServer&>(server).StoragePath() +
                               QStringLiteral("/collection-root") + QUrl(account.list).path();
        for (int i = 0; i < source.Tasks()->Count(); ++i) {
            const Task* task = source.Tasks()->Items(i);
            QFile file(folder + task->GetUuid().toString(QUuid::WithoutBraces) +
                       QStringLiteral(".ics"));
            if (file.open(QIODevice::WriteOnly))
                file.write(ICalendar::Export({task}, Clock::Now()));
        }
        return downIntoSecond();
    }
    Window one(first, dir.path());
    one.sync->SetAccount(account, QStringLiteral("secret"));
    one.sync->WaitUntilIdle();
    Print("first sync, every task up", one.SyncNow(server.Pid()));

    std::vector<Figures> same;
    for (int i = 0; i < runs; ++i)
        same.push_back(one.SyncNow(server.Pid()));
    Print("nothing changed (median)", Median(same));

    std::vector<Figures> changed;
    for (int i = 0; i < runs; ++i) {
        Task* task = one.kernel.Tasks()->Items(i);
        {
            UpdateBatch batch(&one.kernel);
            task->SetComplete((task->GetComplete() + 10) % 100);
            one.kernel.Tasks()->NotifyTaskChanged(task);
        }
        changed.push_back(one.SyncNow(server.Pid()));
    }
    Print("one task changed (median)", Median(changed));

    return downIntoSecond();
}
