/*
 * Checks how people, tasks and the assignments between them behave when driven through the
 * managers of a TestKernel. The tests build their data with the fixture's helpers, link it through
 * kernel.assignments, then read back counts, lookups and joined texts. Deleting a task or a
 * resource must take its own links along and leave the other end alive. A dirty flag on the task
 * tells when its joined texts have to be rebuilt.
 */
#include "model/task.h"
#include "support/qt_print.h"
#include "support/test_kernel.h"

#include <gtest/gtest.h>

namespace quill {

namespace {

class ResourceTest : public ::testing::Test
{
protected:
    Resource* Person(const char* name, const char* department = "", const char* title = "")
    {
        Resource* r = kernel.resources->CreateResource();
        r->SetName(QString::fromLatin1(name));
        r->SetDepartment(QString::fromLatin1(department));
        r->SetJobTitle(QString::fromLatin1(title));
        return r;
    }
    Task* NewTask(const char* name)
    {
        Task* t = kernel.tasks->CreateTask();
        t->SetName(QString::fromLatin1(name));
        return t;
    }
    TestKernel kernel;
};

} // namespace

TEST_F(ResourceTest, AssignTwiceGivesOneAssignment)
{
    Resource* ann = Person("Ann");
    Task* t = NewTask("T");
    Assignment* first = kernel.assignments->Assign(t, ann);
    Assignment* second = kernel.assignments->Assign(t, ann);
    EXPECT_EQ(first, second);
    EXPECT_EQ(kernel.assignments->Count(), 1);
    EXPECT_TRUE(kernel.assignments->IsAssigned(t, ann));
    // A null resource is a legal question and counts as not assigned.
    EXPECT_FALSE(kernel.assignments->IsAssigned(t, nullptr));
    EXPECT_EQ(kernel.assignments->FindById(first->GetId()), first);
    kernel.assignments->Unassign(t, ann);
    EXPECT_EQ(kernel.assignments->Count(), 0);
}

TEST_F(ResourceTest, DeletingATaskRemovesExactlyItsAssignments)
{
    Resource* ann = Person("Ann");
    Resource* bob = Person("Bob");
    Task* t1 = NewTask("T1");
    Task* t2 = NewTask("T2");
    kernel.assignments->Assign(t1, ann);
    kernel.assignments->Assign(t2, ann);
    kernel.assignments->Assign(t1, bob);
    // Index 0 is T1, so its links to Ann and Bob both go: 3 - 2 leaves the one between T2 and Ann.
    // The resources themselves stay.
    kernel.tasks->DeleteAt(0);
    ASSERT_EQ(kernel.assignments->Count(), 1);
    EXPECT_EQ(kernel.assignments->Items(0)->GetTask(), t2);
    EXPECT_EQ(kernel.resources->Count(), 2);

    // Deleting a resource removes its assignments too.
    kernel.resources->Delete(ann);
    EXPECT_EQ(kernel.assignments->Count(), 0);
    EXPECT_EQ(kernel.resources->Count(), 1);
    EXPECT_EQ(kernel.resources->FindById(bob->GetId()), bob);
    EXPECT_EQ(kernel.resources->FindById(QStringLiteral("{00000000-0000-0000-0000-000000000001}")),
              nullptr);
    EXPECT_EQ(kernel.resources->IndexOfId(bob->GetId().toLower()), -1); // exact comparison
}

TEST_F(ResourceTest, AssignmentTexts)
{
    Resource* ann = Person("Ann", "Sales", "Manager");
    Resource* bob = Person("Bob");
    Resource* cy = Person("Cy", "Support");
    Task* t = NewTask("T");
    EXPECT_EQ(kernel.assignments->AssignedResourcesText(t), QString());
    kernel.assignments->Assign(t, ann);
    kernel.assignments->Assign(t, bob);
    kernel.assignments->Assign(t, cy);
    EXPECT_EQ(kernel.assignments->AssignedResourcesText(t), QStringLiteral("Ann, Bob, Cy"));
    // Bob has no department, so he is skipped and leaves no empty entry between the commas.
    EXPECT_EQ(kernel.assignments->AssignedDepartmentsText(t), QStringLiteral("Sales, Support"));
    EXPECT_EQ(ann->GetDisplayName(), QStringLiteral("Ann (Manager)"));
    EXPECT_EQ(bob->GetDisplayName(), QStringLiteral("Bob"));

    // The texts come back through the dirty flag.
    EXPECT_TRUE(t->GetAssignmentsDirty());
    QStringList visited;
    kernel.tasks->RefreshAssignmentTexts([&](Task* task) { visited << task->GetName(); });
    EXPECT_EQ(visited, QStringList{QStringLiteral("T")});
    EXPECT_FALSE(t->GetAssignmentsDirty());
    kernel.assignments->MarkTasksOfResourceDirty(bob);
    EXPECT_TRUE(t->GetAssignmentsDirty());

    std::vector<Task*> tasks;
    kernel.assignments->TasksOfResource(ann, tasks, false);
    EXPECT_EQ(tasks, std::vector<Task*>{t});
    t->SetDone(true);
    // True leaves out done tasks. The vector still holds T from the call before, so an empty
    // result also shows that old content is dropped.
    kernel.assignments->TasksOfResource(ann, tasks, true);
    EXPECT_TRUE(tasks.empty());

    Task* u = NewTask("U");
    kernel.assignments->Assign(u, bob);
    std::vector<Resource*> resources;
    // Four links name three people, since Bob is on both tasks: he must come back once.
    kernel.assignments->ResourcesOfTasks({t, u}, resources);
    EXPECT_EQ(resources.size(), 3U);
    // The result is sorted by id, not by name; the strict comparison would also catch a duplicate.
    for (std::size_t i = 1; i < resources.size(); ++i)
        EXPECT_LT(resources[i - 1]->GetId(), resources[i]->GetId());
}

} // namespace quill
