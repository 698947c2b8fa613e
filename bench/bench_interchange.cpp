// CSV export and import and the task search at 100,000 tasks.
#include "bench_data.h"
#include "kernel/csv.h"
#include "model/task_search.h"

#include <QBuffer>
#include <benchmark/benchmark.h>

namespace quill {

namespace {

// Exports the shared kernel to memory. CsvExport times this call; CsvImport uses it once, untimed,
// for its input.
QByteArray ExportAll()
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    CSVExport(&LargeKernel()).Export(&buffer);
    return buffer.data();
}

void CsvExport(benchmark::State& state)
{
    qsizetype size = 0;
    for (auto _ : state)
        size = ExportAll().size();
    state.counters["csv_MB"] = static_cast<double>(size) / 1e6;
}
BENCHMARK(CsvExport)->Unit(benchmark::kMillisecond);

void CsvImport(benchmark::State& state)
{
    QByteArray csv = ExportAll();
    for (auto _ : state) {
        // A new kernel for each iteration, so that every import starts without the tasks of the
        // one before.
        Kernel kernel;
        QBuffer buffer(&csv);
        buffer.open(QIODevice::ReadOnly);
        CSVImport(&kernel).Import(&buffer);
        benchmark::DoNotOptimize(kernel.Tasks()->Count());
        // Clearing the tasks is kept out of the time. It has to happen before ResumeTiming(), as
        // the kernel's destructor runs after it.
        state.PauseTiming();
        kernel.ClearAll();
        state.ResumeTiming();
    }
}
BENCHMARK(CsvImport)->Unit(benchmark::kMillisecond);

void FindInNames(benchmark::State& state)
{
    std::size_t found = 0;
    for (auto _ : state)
        found = TaskSearch::FindTasks(*LargeKernel().Tasks(), QStringLiteral("BUDGET REP"), ssAll,
                                      false)
                    .size();
    state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(FindInNames)->Unit(benchmark::kMillisecond);

// The last argument takes in the notes. "detail" stands in no name, only in the second note line
// that every third task has: 33,334 of 100,000.
void FindInNamesAndNotes(benchmark::State& state)
{
    std::size_t found = 0;
    for (auto _ : state)
        found = TaskSearch::FindTasks(*LargeKernel().Tasks(), QStringLiteral("detail"), ssAll, true)
                    .size();
    state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(FindInNamesAndNotes)->Unit(benchmark::kMillisecond);

} // namespace

} // namespace quill

using namespace quill;

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Fills the kernel up front; otherwise the first benchmark to ask for it would do so inside
    // its timed loop.
    LargeKernel();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
