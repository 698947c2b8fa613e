/*
 * Replaces the kernel's category tree with a fixed two-level one, then adds `taskCount` tasks
 * whose fields are drawn from a seeded random generator. Every category created is collected in
 * one list, from which each task picks its own.
 */
#pragma once

#include "base/date_time.h"
#include "kernel/kernel.h"
#include "model/category_manager.h"
#include "model/task.h"
#include "model/task_manager.h"

#include <random>

namespace quill {

// A to-do list that reads like a real one: a few areas of life with projects,
// tasks with notes, due dates around `today`, links and reminders.
inline void FillSampleDatabase(Kernel& kernel, DateTime today, int taskCount = 300)
{
    struct Area
    {
        const char* name;
        int image;
        std::vector<const char*> projects;
    };
    const std::vector<Area> areas = {
        {"Work", 1, {"Quarterly report", "Hiring", "Customer visits"}},
        {"Home", 2, {"Garden", "Kitchen renovation"}},
        {"Errands", 3, {}},
        {"Health", 4, {"Running"}},
        {"Learning", 5, {"Spanish", "Woodworking"}},
    };
    // The draws below use the fixed index ranges 0 to 14 and 0 to 19 for these two arrays, so a
    // change in their length needs the same change there.
    static const char* const kVerbs[] = {"Call",  "Email", "Buy",   "Book",  "Review",
                                         "Draft", "Fix",   "Plan",  "Order", "Prepare",
                                         "Send",  "Clean", "Renew", "Check", "Schedule"};
    static const char* const kObjects[] = {
        "the plumber",        "Ann about the budget", "new running shoes", "the dentist",
        "the slides",         "tomatoes and basil",   "the car insurance", "the team lunch",
        "a birthday present", "the gutter",           "invoice #2231",     "the garden hose",
        "chapter 4 notes",    "the contract draft",   "flights to Lisbon", "the kitchen tiles",
        "the quarterly KPIs", "Bob's reference",      "the pull request",  "library books"};
    // The constant seed makes runs repeatable. All fields share this one sequence, so adding or
    // removing a draw changes the values of everything drawn later.
    std::mt19937 rng(7);
    // Both bounds are included: pick(0, 3) gives 0, 1, 2 or 3.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

    CategoryManager* categories = kernel.Categories();
    Category* root = categories->GetRoot();
    // Deleting index 0 until none is left avoids skipping children as the rest move up.
    while (root->ChildCount() > 0)
        root->DeleteChild(0);
    // Holds areas and projects alike, 5 + 8 = 13 entries, so tasks also land directly in an area
    // such as "Errands" that has no projects.
    std::vector<Category*> targets;
    for (const Area& area : areas) {
        Category* top = root->AddChild();
        top->SetName(QString::fromUtf8(area.name));
        top->SetImageIndex(area.image);
        top->SetExpanded(0, 1);
        targets.push_back(top);
        for (const char* project : area.projects) {
            Category* child = top->AddChild();
            child->SetName(QString::fromUtf8(project));
            child->SetImageIndex(area.image);
            targets.push_back(child);
        }
    }
    TaskManager* tasks = kernel.Tasks();
    for (int i = 0; i < taskCount; ++i) {
        Task* task = tasks->CreateTask();
        task->SetName(QStringLiteral("%1 %2").arg(QString::fromUtf8(kVerbs[pick(0, 14)]),
                                                  QString::fromUtf8(kObjects[pick(0, 19)])));
        task->SetCategory(targets[pick(0, int(targets.size()) - 1)]);
        // About one task in ten gets priority 5; the others are spread evenly over 1 to 4.
        task->SetPriority(static_cast<std::uint8_t>(pick(0, 9) == 0 ? 5 : pick(1, 4)));
        task->SetStatus(static_cast<std::uint8_t>(pick(0, 3)));
        if (pick(0, 2) == 0)
            task->SetNotePlainText({QStringLiteral("Ask about the options before Friday; keep "
                                                   "the receipt.")});
        if (pick(0, 3) != 0) {
            task->SetIsDueDate(true);
            // Dates count in days, with the time of day as a fraction: draws of 3 and 12 give
            // today + 3.5, which is noon three days ahead if `today` is a midnight. Negative draws
            // make some tasks overdue. Dividing by 24.0 rather than 24 keeps the fraction.
            task->SetDueDate(today + pick(-5, 40) + pick(8, 18) / 24.0);
        }
        if (pick(0, 9) == 0)
            task->SetURL(QStringLiteral("https://example.org/item/%1").arg(i));
        // Drawn independently of the due date, so a task may have a reminder without one.
        if (pick(0, 7) == 0)
            task->SetIsReminder(true);
        // One of 0, 20, 40, 60, 80 or 100.
        task->SetComplete(pick(0, 4) * 20);
        // From 0.125 to 2 in steps of an eighth.
        task->SetEstimatedTime(pick(1, 16) / 8.0);
        if (pick(0, 5) == 0)
            task->SetDone(true);
    }
}

} // namespace quill
