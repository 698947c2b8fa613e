// What a sync spends on each task of a large database before it talks to
// the server: the to-do as the server would get it, with a hash of each
// field (how a change here is told), next to a hash of the task's record.
#include "base/archive.h"
#include "bench_data.h"
#include "kernel/database_format.h"
#include "kernel/icalendar.h"
#include "model/task_manager.h"
#include "sync/sync_state.h"
#include "sync/todo_resource.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <benchmark/benchmark.h>

namespace quill {

namespace {

void BM_FieldHashesOfEveryTask(benchmark::State& state)
{
    Kernel& kernel = LargeKernel();
    const int count = kernel.Tasks()->Count();
    for (auto _ : state) {
        for (int i = 0; i < count; ++i) {
            const TodoResource todo =
                TodoResource::OfTodo(ICalendar::TodoText(*kernel.Tasks()->Items(i), 46000));
            for (int f = 0; f < kSyncFieldCount; ++f)
                benchmark::DoNotOptimize(SyncState::HashOf(todo.Group(static_cast<SyncField>(f))));
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_FieldHashesOfEveryTask)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_RecordHashOfEveryTask(benchmark::State& state)
{
    Kernel& kernel = LargeKernel();
    const int count = kernel.Tasks()->Count();
    for (auto _ : state) {
        for (int i = 0; i < count; ++i) {
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            Arch arch(&buffer);
            arch.SetMode(Arch::ModeWrite);
            DatabaseFormat::WriteTaskRecord(arch, kernel.Tasks()->Items(i));
            benchmark::DoNotOptimize(
                QCryptographicHash::hash(buffer.data(), QCryptographicHash::Sha256));
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_RecordHashOfEveryTask)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace

} // namespace quill

BENCHMARK_MAIN();
