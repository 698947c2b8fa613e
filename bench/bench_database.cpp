// Loading, saving and filtering a database of 100,000 tasks, next to the
// cost of merely reading and writing the same bytes.
#include "base/atomic_file.h"
#include "bench_data.h"
#include "kernel/database_file.h"
#include "kernel/encryption.h"
#include "kernel/kernel.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <unistd.h>

namespace quill {

namespace {

struct LargeFile
{
    LargeFile()
    {
        path = dir.filePath(QStringLiteral("large.qmdb"));
        auto file = std::make_unique<DatabaseFile>();
        file->Open(path, true);
        Kernel kernel;
        kernel.SetStream(std::move(file));
        FillLargeDatabase(kernel);
        kernel.Save();
        size = QFileInfo(path).size();
    }
    QTemporaryDir dir;
    QString path;
    qint64 size = 0;
};

LargeFile& Large()
{
    static LargeFile file;
    return file;
}

// The large file opened and loaded into `kernel`.
bool OpenLarge(Kernel& kernel)
{
    auto file = std::make_unique<DatabaseFile>();
    file->Open(Large().path, false);
    kernel.SetStream(std::move(file));
    return kernel.Load(false);
}

void ReadBytesOnly(benchmark::State& state)
{
    for (auto _ : state) {
        QFile file(Large().path);
        file.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(file.readAll());
    }
    state.counters["file_MB"] = static_cast<double>(Large().size) / 1e6;
}
BENCHMARK(ReadBytesOnly)->Unit(benchmark::kMillisecond);

void LoadIntoKernel(benchmark::State& state)
{
    for (auto _ : state) {
        Kernel kernel;
        if (!OpenLarge(kernel))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(kernel.Tasks()->Count());
        state.PauseTiming(); // freeing the model is not part of loading
        kernel.ClearAll();
        state.ResumeTiming();
    }
}
BENCHMARK(LoadIntoKernel)->Unit(benchmark::kMillisecond);

// The same database encrypted, opened with its password: the key's
// derivation (moderate limits, as the program writes them) and the rest of
// the load are reported apart.
void LoadEncrypted(benchmark::State& state)
{
    static const QString password = QStringLiteral("a long enough password");
    static const QString path = [] {
        const QString sealed = Large().dir.filePath(QStringLiteral("sealed.qmdb"));
        Kernel kernel;
        OpenLarge(kernel);
        kernel.SetEncryption(password);
        kernel.TakeStream().reset();
        auto file = std::make_unique<DatabaseFile>();
        file->Open(sealed, true);
        kernel.SetStream(std::move(file));
        kernel.Save();
        return sealed;
    }();
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    QElapsedTimer timer;
    timer.start();
    Encryption::Opener first(bytes);
    first.OpenWith(password);
    const auto key = first.TakeKey();
    const double withDerivation = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    Encryption::Opener again(bytes);
    again.OpenWith(*key);
    const double unsealing = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    const double derivation = withDerivation - unsealing;
    for (auto _ : state) {
        Kernel kernel;
        kernel.SetOpenCallback(
            [&](bool& cancelled) { cancelled = !kernel.CheckPassword(password); });
        auto stream = std::make_unique<DatabaseFile>();
        stream->Open(path, false);
        kernel.SetStream(std::move(stream));
        if (!kernel.Load(false) || !kernel.IsOpen())
            state.SkipWithError("load failed");
        state.PauseTiming();
        kernel.ClearAll();
        state.ResumeTiming();
    }
    state.counters["derivation_ms"] = derivation;
    state.counters["unsealing_ms"] = unsealing;
}
BENCHMARK(LoadEncrypted)->Unit(benchmark::kMillisecond)->Iterations(3);

void WriteAndFlushBytesOnly(benchmark::State& state)
{
    QFile source(Large().path);
    source.open(QIODevice::ReadOnly);
    const QByteArray bytes = source.readAll();
    const QString target = Large().dir.filePath(QStringLiteral("plain.bin"));
    for (auto _ : state) {
        QFile file(target);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
        file.flush();
        ::fsync(file.handle());
    }
}
BENCHMARK(WriteAndFlushBytesOnly)->Unit(benchmark::kMillisecond);

void SaveAtomically(benchmark::State& state)
{
    Kernel kernel;
    OpenLarge(kernel);
    for (auto _ : state)
        kernel.Save();
}
BENCHMARK(SaveAtomically)->Unit(benchmark::kMillisecond)->Iterations(4);

// The part of a save that needs the model: the file's bytes in memory.
void SerializeOnly(benchmark::State& state)
{
    Kernel kernel;
    OpenLarge(kernel);
    for (auto _ : state)
        benchmark::DoNotOptimize(kernel.Serialize());
}
BENCHMARK(SerializeOnly)->Unit(benchmark::kMillisecond);

// The part of a save that holds up the window: the picture of the database
// that is written afterwards on another thread.
void SnapshotOnly(benchmark::State& state)
{
    Kernel kernel;
    OpenLarge(kernel);
    for (auto _ : state)
        benchmark::DoNotOptimize(kernel.Snapshot());
}
BENCHMARK(SnapshotOnly)->Unit(benchmark::kMillisecond);

// The part of a save that does not: the bytes to a temporary file, synced
// and renamed over the database.
void WriteBytesAtomically(benchmark::State& state)
{
    QFile source(Large().path);
    source.open(QIODevice::ReadOnly);
    const QByteArray bytes = source.readAll();
    const QString target = Large().dir.filePath(QStringLiteral("atomic.bin"));
    for (auto _ : state)
        if (!WriteFileAtomically(target, bytes).isEmpty())
            state.SkipWithError("write failed");
}
BENCHMARK(WriteBytesAtomically)->Unit(benchmark::kMillisecond);

// The current filter with three conditions over every task.
void EvaluateThreeConditions(benchmark::State& state)
{
    Clock::SetFixed(DateUtil::Make(2024, 3, 10, 12, 0));
    Kernel kernel;
    OpenLarge(kernel);
    FilterItem* current = kernel.Filters()->WorkItem();
    auto* status = static_cast<FilterItemField_Array*>(
        current->AddField(kKindArray, QStringLiteral("FStatus")));
    status->AddMember(QStringLiteral("0"), QStringLiteral("Created"));
    status->AddMember(QStringLiteral("1"), QStringLiteral("Open"));
    static_cast<FilterItemField_String*>(
        current->AddField(kKindString, QStringLiteral("FTaskName")))
        ->SetText(QStringLiteral("rep"));
    auto* due = static_cast<FilterItemField_Date*>(
        current->AddField(kKindDate, QStringLiteral("FDueDate")));
    due->SetMode(FilterItemField_Date::InPeriod);
    due->SetPeriod(8); // this year
    TaskManager* tasks = kernel.Tasks();
    int passed = 0;
    for (auto _ : state) {
        passed = 0;
        for (int i = 0; i < tasks->Count(); ++i) {
            bool pass = true;
            current->Evaluate(tasks->Items(i), pass);
            passed += pass ? 1 : 0;
        }
    }
    state.counters["passed"] = passed;
    Clock::UseSystem();
}
BENCHMARK(EvaluateThreeConditions)->Unit(benchmark::kMillisecond);

} // namespace

} // namespace quill

using namespace quill;

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Large(); // build the file before anything is timed
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
