// The task engine at 100,000 tasks: creation, lookups, reminder passes, bulk
// deletion, memory per task and counting the tasks of a category tree.
#include "base/clock.h"
#include "bench_data.h"
#include "model/task.h"
#include "model/task_search.h"
#include "support/test_kernel.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <random>

namespace quill {

using DateUtil::Make;

namespace {

constexpr int kTasks = 100000;

// Stands in for the interface during a reminder pass, so that the pass itself is measured and no
// window work.
class NullReminders : public ReminderListener
{
public:
    int reminded = 0;
    void RemindersChecked() override {}
    void Remind(Task*) override { ++reminded; }
};

// The number is padded to six digits, as in "Task number 000042 abcd", so names have equal length
// below a million tasks.
void Fill(TestKernel& kernel, int count)
{
    for (int i = 0; i < count; ++i) {
        Task* task = kernel.tasks->CreateTask();
        task->SetName(QStringLiteral("Task number %1 abcd").arg(i, 6, 10, QLatin1Char('0')));
    }
}

void CreateTasks(benchmark::State& state)
{
    for (auto _ : state) {
        TestKernel kernel;
        Fill(kernel, kTasks);
        benchmark::DoNotOptimize(kernel.tasks->Count());
        // Clearing the tasks is not timed, but the kernel's construction and its destructor at the
        // end of the pass are.
        state.PauseTiming();
        kernel.tasks->Clear();
        state.ResumeTiming();
    }
}
BENCHMARK(CreateTasks)->Unit(benchmark::kMillisecond);

void FindByIdEveryTask(benchmark::State& state)
{
    TestKernel kernel;
    Fill(kernel, kTasks);
    // The ids are gathered before the loop, so the timing covers the lookups and not the walk by
    // index.
    QStringList ids;
    for (int i = 0; i < kTasks; ++i)
        ids << kernel.tasks->Items(i)->GetId();
    for (auto _ : state)
        for (const QString& id : ids)
            benchmark::DoNotOptimize(kernel.tasks->FindById(id));
    state.SetItemsProcessed(state.iterations() * kTasks);
}
BENCHMARK(FindByIdEveryTask)->Unit(benchmark::kMillisecond);

// "Find Task(s)" over every name and note: a text that few tasks hold, so
// that the scan, not the result list, is measured.
void FindInNamesAndNotes(benchmark::State& state)
{
    TestKernel kernel;
    FillLargeDatabase(kernel, kTasks); // names of words, a note on every third task
    std::size_t found = 0;
    // Notes exist for multiples of 3 and end their first line with the task's number, so five
    // tasks hold this text: 9990, 99900, 99903, 99906 and 99909.
    for (auto _ : state)
        found = TaskSearch::FindTasks(*kernel.tasks, QStringLiteral("for task 9990"), ssAll, true)
                    .size();
    state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(FindInNamesAndNotes)->Unit(benchmark::kMillisecond);

void CheckReminders(benchmark::State& state)
{
    // The clock is fixed for the whole process. It must go back to the system's at the end, or
    // later benchmarks would run at this time too.
    Clock::SetFixed(Make(2024, 1, 1, 12, 0));
    TestKernel kernel;
    Fill(kernel, kTasks);
    for (int i = 0; i < kTasks; i += 3) { // a third with a pending reminder
        Task* task = kernel.tasks->Items(i);
        task->SetIsReminder(true);
        // The alarm lies five months after the fixed time, so no reminder falls due and the passes
        // all meet the same pending 33,334.
        task->SetAlarmTime(Make(2024, 6, 1));
    }
    NullReminders reminders;
    kernel.tasks->SetReminderListener(&reminders);
    for (auto _ : state)
        kernel.tasks->CheckReminders();
    Clock::UseSystem();
}
BENCHMARK(CheckReminders)->Unit(benchmark::kMillisecond);

void DeleteTenThousandOfHundredThousand(benchmark::State& state)
{
    // Seeded outside the loop: passes delete different tasks, but a new run of the program repeats
    // the same series.
    std::mt19937 rng(1);
    for (auto _ : state) {
        state.PauseTiming();
        TestKernel kernel;
        Fill(kernel, kTasks);
        QStringList ids;
        // Tasks are drawn with replacement, so some ids repeat: about 9,500 of the 10,000 are
        // distinct, and DeleteTasks has to cope with an id whose task is already gone.
        for (int i = 0; i < 10000; ++i)
            ids << kernel.tasks->Items(std::uniform_int_distribution<int>(0, kTasks - 1)(rng))
                       ->GetId();
        state.ResumeTiming();
        kernel.tasks->DeleteTasks(ids);
        benchmark::DoNotOptimize(kernel.tasks->Count());
        state.PauseTiming();
        kernel.tasks->Clear();
        state.ResumeTiming();
    }
}
BENCHMARK(DeleteTenThousandOfHundredThousand)->Unit(benchmark::kMillisecond);

// Heap bytes per task with a 20-character name and empty notes.
void BytesPerTask(benchmark::State& state)
{
    for (auto _ : state) {
        TestKernel kernel;
        // uordblks is the C library's count of allocated heap bytes. Blocks that malloc maps
        // separately, as it may for large arrays, are not in it.
        const std::size_t before = mallinfo2().uordblks;
        // The last digit runs from 0 to 9, which keeps all names the same length, while each task
        // still gets a string built for it.
        for (int i = 0; i < kTasks; ++i)
            kernel.tasks->CreateTask()->SetName(QStringLiteral("Twenty chars name %1").arg(i % 10));
        const std::size_t after = mallinfo2().uordblks;
        state.counters["bytes_per_task"] = static_cast<double>(after - before) / kTasks;
    }
}
// One pass is enough, since the result is the counter and not the time.
BENCHMARK(BytesPerTask)->Iterations(1)->Unit(benchmark::kMillisecond);

// A tree of 1,000 categories in three levels over 100,000 tasks.
void CountAllCategories(benchmark::State& state)
{
    // The tree has 10 * (1 + 9 * (1 + 10)) = 1,000 categories.
    TestKernel kernel;
    std::vector<Category*> all;
    for (int i = 0; i < 10; ++i) {
        Category* top = kernel.AddCategory(QStringLiteral("Top %1").arg(i));
        all.push_back(top);
        for (int j = 0; j < 9; ++j) {
            Category* mid = kernel.AddCategory(QStringLiteral("Mid %1").arg(j), top);
            all.push_back(mid);
            for (int k = 0; k < 10; ++k)
                all.push_back(kernel.AddCategory(QStringLiteral("Leaf %1").arg(k), mid));
        }
    }
    Fill(kernel, kTasks);
    // Tasks are dealt out in turn over all three levels, 100 to a category, so parents have tasks
    // of their own besides those of their children.
    for (int i = 0; i < kTasks; ++i)
        kernel.tasks->Items(i)->SetCategory(all[static_cast<std::size_t>(i) % all.size()]);
    for (auto _ : state)
        kernel.categories->CountAllTasks();
    state.counters["categories"] = static_cast<double>(all.size());
}
BENCHMARK(CountAllCategories)->Unit(benchmark::kMillisecond);

} // namespace

} // namespace quill

BENCHMARK_MAIN();
