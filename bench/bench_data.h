/*
 * Fills a kernel with categories, tasks and filter presets from a fixed random seed, and hands it
 * to benchmarks in two forms. LargeKernel() keeps one filled kernel for the whole process, so a
 * change one benchmark makes in it is seen by the next. WriteLargeDatabase() saves a kernel of its
 * own through a new file and lets it go, leaving the file to be loaded. The categories come first
 * because each task draws one from their list; the presets come last, saved one after another from
 * the kernel's single working filter.
 */
#pragma once

#include "base/clock.h"
#include "kernel/database_file.h"
#include "kernel/kernel.h"
#include "model/recurrence_rule_kinds.h"
#include "model/task.h"

#include <random>

namespace quill {

// A realistic large database: 100,000 tasks with names of 20 to 60
// characters, a third with a two-line note, a tenth recurring, 200
// categories in three levels and five presets.
inline void FillLargeDatabase(Kernel& kernel, int taskCount = 100000)
{
    // The fixed seed gives every run the same draws. All values share this one generator, so an
    // added or moved pick() changes whatever is drawn after it.
    std::mt19937 rng(42);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    static const char* const kWords[] = {"call",    "write",  "review",  "plan",   "fix",
                                         "order",   "send",   "prepare", "budget", "report",
                                         "meeting", "client", "invoice", "garden", "draft"};
    std::vector<Category*> categories;
    Category* root = kernel.Categories()->GetRoot();
    for (int i = 0; i < 8; ++i) {
        Category* top = root->AddChild();
        top->SetName(QStringLiteral("Area %1").arg(i));
        categories.push_back(top);
        for (int j = 0; j < 4; ++j) {
            Category* mid = top->AddChild();
            mid->SetName(QStringLiteral("Project %1.%2").arg(i).arg(j));
            categories.push_back(mid);
            // The counts just meet the limit: 8 * (1 + 4 * (1 + 5)) = 200.
            for (int k = 0; k < 5 && categories.size() < 200; ++k) {
                Category* leaf = mid->AddChild();
                leaf->SetName(QStringLiteral("Stage %1.%2.%3").arg(i).arg(j).arg(k));
                categories.push_back(leaf);
            }
        }
    }
    const DateTime base = DateUtil::Make(2024, 1, 1, 9, 0);
    TaskManager* tasks = kernel.Tasks();
    for (int i = 0; i < taskCount; ++i) {
        Task* task = tasks->CreateTask();
        QString name;
        // Words are added until the name is long enough, then it is cut, so it can end inside a
        // word: for length 20, "call write review plan " has 23 characters and becomes "call write
        // review pl".
        const int length = pick(20, 60);
        while (name.size() < length)
            name += QLatin1String(kWords[pick(0, 14)]) + QLatin1Char(' ');
        task->SetName(name.left(length));
        task->SetCategory(
            categories[static_cast<std::size_t>(pick(0, static_cast<int>(categories.size()) - 1))]);
        task->SetPriority(static_cast<std::uint8_t>(pick(0, 5)));
        task->SetStatus(static_cast<std::uint8_t>(pick(0, 3)));
        if (i % 3 == 0)
            task->SetNotePlainText({QStringLiteral("First line of the note for task %1").arg(i),
                                    QStringLiteral("Second line with more detail")});
        if (i % 2 == 0) {
            task->SetIsDueDate(true);
            // Days from 200 before to 400 after the base, plus whole hours. The 24.0 matters: in
            // integers, 23 / 24 would be 0.
            task->SetDueDate(base + pick(-200, 400) + pick(0, 23) / 24.0);
        }
        // Multiples of 10 are even, so every recurring task also got a due date above.
        if (i % 10 == 0) {
            RecurrenceRule* weekly = task->GetRecurrenceRules()->FindByKind(rkWeekly);
            weekly->SetStartDate(base + pick(0, 6));
            task->SetRecurrenceKind(rkWeekly);
        }
    }
    FilterManager* filters = kernel.Filters();
    for (int p = 0; p < 5; ++p) {
        auto* text = static_cast<FilterItemField_String*>(
            filters->WorkItem()->AddField(kKindString, QStringLiteral("FTaskName")));
        text->SetText(QLatin1String(kWords[p]));
        filters->SavePreset(QStringLiteral("Preset %1").arg(p));
        // The field goes once its preset is saved, so that the next preset doesn't start with this
        // one's condition.
        filters->WorkItem()->DeleteField(QStringLiteral("FTaskName"));
    }
    // The tasks Taskwarrior would call priority:H.
    auto* high = static_cast<FilterItemField_Array*>(
        filters->WorkItem()->AddField(kKindArray, QStringLiteral("FPriority")));
    high->AddMember(QStringLiteral("3"), QStringLiteral("High"));
    high->AddMember(QStringLiteral("4"), QStringLiteral("Highest"));
    high->AddMember(QStringLiteral("5"), QStringLiteral("Urgent"));
    filters->SavePreset(QStringLiteral("High"));
    filters->WorkItem()->DeleteField(QStringLiteral("FPriority"));
}

// The large database in memory, filled once for the whole program.
inline Kernel& LargeKernel()
{
    static Kernel kernel;
    // Initialised on the first call only, after `kernel`, which the lambda can use without a
    // capture because it is static.
    [[maybe_unused]] static const bool filled = [] {
        FillLargeDatabase(kernel);
        return true;
    }();
    return kernel;
}

// Writes a new file at `path` holding the large database of `taskCount`
// tasks (an empty database for 0); the reason when it could not.
inline QString WriteLargeDatabase(const QString& path, int taskCount = 100000)
{
    auto file = std::make_unique<DatabaseFile>();
    QString error;
    if (!file->Open(path, true, &error))
        return error.isEmpty() ? QStringLiteral("cannot be created") : error;
    Kernel kernel;
    kernel.SetStream(std::move(file));
    // For 0 the filling is skipped altogether, so the file gets no categories or presets from it
    // either.
    if (taskCount > 0)
        FillLargeDatabase(kernel, taskCount);
    kernel.Save();
    return {};
}

} // namespace quill
