/*
 * Builds small category trees in a test kernel, changes them, and checks the resulting order of
 * children together with the notices sent on the way. The fixture hooks a recording listener to
 * the kernel's category list, so each operation leaves text lines that a test compares in
 * sequence. Adding a category leaves no line, so a tree can be built first and the log then shows
 * just the operation under test. Later tests cover the depth limit, tree order, lookup by name or
 * path, display paths and task counts.
 */
#include "base/clock.h"
#include "model/task.h"
#include "support/qt_print.h"
#include "support/test_kernel.h"

#include <gtest/gtest.h>
#include <random>

namespace quill {

namespace {

// Turns each notice into one line of text, so a test can compare a whole sequence, order included,
// with a list of strings. Names are read while the notice is being delivered, because after a
// deletion the category can no longer be asked.
class CategoryLog : public CategoryEventListener
{
public:
    QStringList log;
    void CategoryAdded(Category* c, int index) override
    {
        log << QStringLiteral("added %1 %2").arg(c->GetName()).arg(index);
    }
    // Only an index arrives here, so a "deleted" line can be matched to its "deleting" line by
    // nesting alone.
    void CategoryDeleted(int index) override { log << QStringLiteral("deleted %1").arg(index); }
    void CategoryDeleting(Category* c, int index) override
    {
        log << QStringLiteral("deleting %1 %2").arg(c->GetName()).arg(index);
    }
    // The index is left out of the line, so expected strings hold just the name.
    void CategoryChanged(Category* c, int) override
    {
        log << QStringLiteral("changed %1").arg(c->GetName());
    }
    // The two numbers are logged in the order they arrive. ReorderAndSort shows how to read them:
    // "moved Root 0 3" stands for the child at 3 coming to 0, so the first number is the place
    // where it ends up.
    void CategoryMoved(Category* parent, int from, int to) override
    {
        log << QStringLiteral("moved %1 %2 %3").arg(parent->GetName()).arg(from).arg(to);
    }
    void CategoriesSorted(Category* parent) override
    {
        log << QStringLiteral("sorted %1").arg(parent->GetName());
    }
    // Logs how many identifiers came, not which ones. MoveCategories passes on the identifiers it
    // was asked to move, so the number can be larger than the count of categories that really
    // moved.
    void CategoriesReparented(const QStringList& ids) override
    {
        log << QStringLiteral("reparented %1").arg(ids.size());
    }
    void CategoryOutdented(Category* c) override
    {
        log << QStringLiteral("outdented %1").arg(c->GetName());
    }
};

// GoogleTest makes a new fixture object for each test, so each one starts with a fresh kernel that
// holds only the root, and with an empty log.
class CategoryTest : public ::testing::Test
{
protected:
    void SetUp() override { kernel.categories->AddListener(&log); }
    // Without a parent the category becomes a top-level one, at level 1 under Root. New children
    // go to the end, so the order of the calls is the order of the siblings.
    Category* Add(const char* name, Category* parent = nullptr)
    {
        return kernel.AddCategory(QString::fromLatin1(name), parent);
    }
    // Joins the names of the direct children with single blanks, so one string comparison checks
    // both which children there are and their order. It does not descend into grandchildren.
    QString Children(const Category* c) const
    {
        QStringList names;
        for (int i = 0; i < c->ChildCount(); ++i)
            names << c->Children(i)->GetName();
        return names.join(QLatin1Char(' '));
    }
    Category* Root() const { return kernel.categories->GetRoot(); }

    TestKernel kernel;
    CategoryLog log;
};

} // namespace

TEST_F(CategoryTest, RootAndBasics)
{
    // The root is itself an entry of the category list: an empty tree has a Count of 1, and adding
    // Office and Phone makes it 3.
    Category* root = Root();
    EXPECT_EQ(root->GetName(), QStringLiteral("Root"));
    EXPECT_TRUE(root->IsRoot());
    EXPECT_EQ(root->GetImageIndex(), -1);
    EXPECT_EQ(root->GetLevel(), 0);
    EXPECT_EQ(kernel.categories->Count(), 1);

    Category* office = Add("Office");
    Category* phone = Add("Phone", office);
    EXPECT_EQ(office->GetImageIndex(), 0);
    EXPECT_EQ(phone->GetLevel(), 2);
    EXPECT_EQ(phone->GetParent(), office);
    // The search for an ancestor starts at the parent, so a category does not count as its own
    // ancestor.
    EXPECT_TRUE(phone->HasAncestor(root));
    EXPECT_TRUE(phone->HasAncestor(office));
    EXPECT_FALSE(phone->HasAncestor(phone));
    EXPECT_EQ(kernel.categories->Count(), 3);
    // Identifiers are found without regard to case, and one that nobody has gives null instead of
    // an error.
    EXPECT_EQ(kernel.categories->FindById(phone->GetId().toLower()), phone);
    EXPECT_EQ(kernel.categories->FindById(QStringLiteral("{00000000-0000-0000-0000-000000000000}")),
              nullptr);
    // The identifier index is sorted.
    for (int i = 1; i < kernel.categories->Count(); ++i)
        EXPECT_LT(kernel.categories->ItemsById(i - 1)->GetId(),
                  kernel.categories->ItemsById(i)->GetId());
    // IndexOfId gives a position in the sorted index, not among the siblings, so it has to lead
    // back to the same category through ItemsById.
    EXPECT_EQ(kernel.categories->ItemsById(kernel.categories->IndexOfId(office)), office);

    // The expanded state is kept separately for each number. One that was never set, such as 7,
    // reads as 0.
    EXPECT_EQ(office->GetExpanded(0), 0);
    office->SetExpanded(1, 1);
    EXPECT_EQ(office->GetExpanded(1), 1);
    EXPECT_EQ(office->GetExpanded(7), 0);

    // A new identifier must also move the category within the index. If the index kept the old
    // key, the old identifier would still be found and the new one would not.
    const QString old = phone->GetId();
    phone->SetId(QStringLiteral("{00000000-0000-0000-0000-0000000000AA}"));
    EXPECT_EQ(kernel.categories->FindById(old), nullptr);
    EXPECT_EQ(kernel.categories->FindById(QStringLiteral("{00000000-0000-0000-0000-0000000000aa}")),
              phone);
    EXPECT_TRUE(log.log.isEmpty()); // AddChild announces nothing
}

TEST_F(CategoryTest, DeleteTakesTheWholeSubtreeWithItsTasksInNestedOrder)
{
    // The tree is A with B and D below it, C below B, and Other beside A. The loop makes six
    // tasks, two of them in A, so a category with more than one task is covered too.
    Category* a = Add("A");
    Category* b = Add("B", a);
    Category* c = Add("C", b);
    Category* d = Add("D", a);
    Category* other = Add("Other");
    for (Category* cat : {a, b, c, d, other, a}) {
        Task* t = kernel.tasks->CreateTask();
        t->SetName(cat->GetName());
        t->SetCategory(cat);
    }
    QStringList forgotten;
    kernel.categories->OnCategoryDeleted = [&](const QString& id) { forgotten << id; };
    // Copied before the deletion, because the four categories cannot be asked for their
    // identifiers afterwards.
    const QStringList ids{a->GetId(), b->GetId(), c->GetId(), d->GetId()};

    // "deleting" comes before the children of a category are removed and "deleted" after them, so
    // the pairs nest. D starts at index 1 under A but is announced with 0, because B has already
    // gone by then.
    Root()->DeleteChild(0);
    EXPECT_EQ(log.log, (QStringList{QStringLiteral("deleting A 0"), QStringLiteral("deleting B 0"),
                                    QStringLiteral("deleting C 0"), QStringLiteral("deleted 0"),
                                    QStringLiteral("deleted 0"), QStringLiteral("deleting D 0"),
                                    QStringLiteral("deleted 0"), QStringLiteral("deleted 0")}));
    // Five of the six tasks sat in the subtree and go with it. Root and Other are the two
    // categories left.
    ASSERT_EQ(kernel.tasks->Count(), 1);
    EXPECT_EQ(kernel.tasks->Items(0)->GetName(), QStringLiteral("Other"));
    EXPECT_EQ(kernel.categories->Count(), 2);
    // The callback reports parents before their children, A B C D, while the "deleted" notices
    // come the other way round, children first.
    EXPECT_EQ(forgotten, ids);
    Root()->DeleteChild(5); // outside: nothing
    EXPECT_EQ(Children(Root()), QStringLiteral("Other"));
}

TEST_F(CategoryTest, IndentAndOutdent)
{
    // The starting tree is A, B, C and D at the top level, with c1 and c2 under C.
    Category* a = Add("A");
    Category* b = Add("B");
    Category* c = Add("C");
    Add("D");
    Category* c1 = Add("c1", c);
    Category* c2 = Add("c2", c);

    a->Indent();  // first child: nothing
    b->Outdent(); // top level: nothing
    c1->Indent(); // first child of C: nothing
    EXPECT_TRUE(log.log.isEmpty());
    EXPECT_EQ(Children(Root()), QStringLiteral("A B C D"));

    // Outdenting puts the category right behind its former parent, not at the end: C is at 2, so
    // c2 lands at 3 and D moves on to 4.
    c2->Outdent();
    EXPECT_EQ(Children(Root()), QStringLiteral("A B C c2 D"));
    EXPECT_EQ(c2->GetIndex(), 3);
    EXPECT_EQ(Children(c), QStringLiteral("c1"));
    EXPECT_EQ(log.log.last(), QStringLiteral("outdented c2"));

    c2->Indent(); // under its previous sibling C, as its last child
    EXPECT_EQ(Children(c), QStringLiteral("c1 c2"));
    EXPECT_EQ(log.log.last(), QStringLiteral("reparented 1"));
    // The previous sibling of B is A, which has no children yet, so B becomes its first one.
    b->Indent();
    EXPECT_EQ(Children(a), QStringLiteral("B"));
}

TEST_F(CategoryTest, ReorderAndSort)
{
    for (const char* n : {"delta", "Alpha", "charlie", "Bravo"})
        Add(n);
    // The second number is where the child comes from and the first is where it goes. Bravo is
    // taken from 3 to 0 and the others shift back by one: delta Alpha charlie Bravo becomes Bravo
    // delta Alpha charlie.
    Root()->MoveChild(0, 3);
    EXPECT_EQ(Children(Root()), QStringLiteral("Bravo delta Alpha charlie"));
    Root()->Children(0)->MoveDown();
    EXPECT_EQ(Children(Root()), QStringLiteral("delta Bravo Alpha charlie"));
    Root()->Children(0)->MoveUp();   // first: nothing
    Root()->Children(3)->MoveDown(); // last: nothing
    Root()->MoveChild(1, 9);         // outside: nothing
    EXPECT_EQ(Children(Root()), QStringLiteral("delta Bravo Alpha charlie"));
    // Only the two moves that changed something are logged. MoveDown on the first child shows up
    // as 0 1, and the three calls without effect leave no line.
    EXPECT_EQ(log.log,
              (QStringList{QStringLiteral("moved Root 0 3"), QStringLiteral("moved Root 0 1")}));
    // Sorting ends with a notice that names the parent whose children were put in order.
    Root()->SortChildren();
    EXPECT_EQ(Children(Root()), QStringLiteral("Alpha Bravo charlie delta"));
    EXPECT_EQ(log.log.last(), QStringLiteral("sorted Root"));
}

TEST_F(CategoryTest, MoveCategoriesNeverIntoItself)
{
    Category* a = Add("A");
    Category* a1 = Add("a1", a);
    Category* b = Add("B");
    Category* c = Add("C");
    // The target a1 lies below A, so moving A there would cut a loop out of the tree. A alone is
    // skipped, while B and C still move, in the order of the list.
    kernel.categories->MoveCategories({a->GetId(), b->GetId(), c->GetId()}, a1->GetId());
    EXPECT_EQ(a->GetParent(), Root()); // the target lies in A's subtree
    EXPECT_EQ(Children(a1), QStringLiteral("B C"));
    // The 3 counts the identifiers passed in, including the refused A. The "changed" lines follow
    // the "reparented" line in a fixed order.
    EXPECT_EQ(log.log, (QStringList{QStringLiteral("reparented 3"), QStringLiteral("changed Root"),
                                    QStringLiteral("changed a1"), QStringLiteral("changed A")}));
    log.log.clear();
    // A target that is not in the tree and an empty list both end before any notice is sent.
    kernel.categories->MoveCategories({b->GetId()},
                                      QStringLiteral("{00000000-0000-0000-0000-000000000001}"));
    kernel.categories->MoveCategories({}, a->GetId());
    EXPECT_TRUE(log.log.isEmpty());
}

// No move makes the tree deeper than the reader of the file takes.
TEST_F(CategoryTest, NoMoveGoesDeeperThanTheTreeMayBe)
{
    // Builds a chain with one category per level, from Top at level 1 down to bottom at kMaxLevel,
    // where nothing more fits below.
    Category* top = Add("Top");
    Category* bottom = top;
    for (int level = 2; level <= Category::kMaxLevel; ++level)
        bottom = Add("level", bottom);
    ASSERT_EQ(bottom->GetLevel(), Category::kMaxLevel);
    // Pair is two levels high, so under a parent at level L its child lands at L + 2. Under
    // bottom's parent that would be kMaxLevel + 1, which is refused; one level further up it is
    // exactly kMaxLevel, which is allowed.
    Category* pair = Add("Pair");
    Add("child", pair);
    EXPECT_FALSE(pair->FitsUnder(bottom));
    EXPECT_FALSE(pair->FitsUnder(bottom->GetParent()));
    EXPECT_TRUE(pair->FitsUnder(bottom->GetParent()->GetParent()));

    // MoveCategories has to come to the same answer as FitsUnder in both cases, or a move could
    // still break the limit.
    kernel.categories->MoveCategories({pair->GetId()}, bottom->GetParent()->GetId());
    EXPECT_EQ(pair->GetParent(), Root()) << "a drag that would go too deep moves nothing";
    kernel.categories->MoveCategories({pair->GetId()}, bottom->GetParent()->GetParent()->GetId());
    EXPECT_EQ(pair->GetParent(), bottom->GetParent()->GetParent());

    // Indent under a sibling at the deepest level: refused.
    Category* lone = Add("Lone", bottom->GetParent());
    // Lone must have a sibling before it. At index 0 Indent would do nothing anyway, and the check
    // below would prove nothing about the limit.
    ASSERT_EQ(lone->GetIndex(), 1);
    lone->Indent();
    EXPECT_EQ(lone->GetParent(), bottom->GetParent());

    // A path longer than the limit ends at the limit.
    QStringList names;
    // Five names more than there are levels. The surplus makes no deeper category, and the flag
    // tells the caller that the path was cut short.
    for (int i = 0; i < Category::kMaxLevel + 5; ++i)
        names << QStringLiteral("n%1").arg(i);
    bool folded = false;
    const Category* end = kernel.categories->FindOrAddPath(names, &folded);
    EXPECT_TRUE(folded);
    EXPECT_EQ(end->GetLevel(), Category::kMaxLevel);
    // Set back by hand, so the next check does not depend on whether the call writes false or
    // leaves the flag alone.
    folded = false;
    kernel.categories->FindOrAddPath(names.mid(0, 3), &folded);
    EXPECT_FALSE(folded);
}

TEST_F(CategoryTest, CompareTreeOrderFollowsADepthFirstWalk)
{
    // A fixed seed repeats the same choices on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 rng(3);
    // Each new category joins the list of possible parents, which gives a tree of irregular depth
    // and width. Root is in the list too, so top-level categories keep coming.
    std::vector<Category*> all{Root()};
    for (int i = 0; i < 300; ++i) {
        Category* parent = all[std::uniform_int_distribution<std::size_t>(0, all.size() - 1)(rng)];
        all.push_back(Add("x", parent));
    }
    std::vector<Category*> walk;
    // A std::function, because the lambda has to call itself by name. It notes a category before
    // going into its children, and leaves out the root it starts from, hence 300 entries and not
    // 301.
    std::function<void(Category*)> visit = [&](Category* c) {
        for (int i = 0; i < c->ChildCount(); ++i) {
            walk.push_back(c->Children(i));
            visit(c->Children(i));
        }
    };
    visit(Root());
    ASSERT_EQ(walk.size(), 300U);
    for (int n = 0; n < 3000; ++n) {
        const auto i = std::uniform_int_distribution<std::size_t>(0, walk.size() - 1)(rng);
        const auto j = std::uniform_int_distribution<std::size_t>(0, walk.size() - 1)(rng);
        // The place in the walk is the reference: for places 4 and 9 the answer must be -1, for 9
        // and 4 it must be 1, and for the same category 0. The values are compared exactly, not
        // just by sign.
        const int expected = i < j ? -1 : (i > j ? 1 : 0);
        ASSERT_EQ(kernel.categories->CompareTreeOrder(walk[i], walk[j]), expected);
    }
}

TEST_F(CategoryTest, FindOrCreateByNameAndDescendants)
{
    Category* a = Add("A");
    Category* a1 = Add("a1", a);
    Category* a11 = Add("a11", a1);
    Category* a2 = Add("a2", a);
    // Starts as true, so the check below passes only if the call itself writes false when it finds
    // something.
    bool created = true;
    EXPECT_EQ(kernel.categories->FindOrCreateByName(QStringLiteral("Root"), created), Root());
    EXPECT_FALSE(created);
    // The search by name covers all levels, here the third, and also finds the root.
    EXPECT_EQ(kernel.categories->FindOrCreateByName(QStringLiteral("a11"), created), a11);
    Category* made = kernel.categories->FindOrCreateByName(QStringLiteral("A1"), created);
    EXPECT_TRUE(created); // names compare with case
    EXPECT_EQ(made->GetParent(), Root());
    EXPECT_TRUE(log.log.isEmpty());

    // Starts with an entry to show that the list is replaced and not added to. A itself is left
    // out, and its descendants come depth first: a1, then a11 below it, then a2.
    QStringList ids{QStringLiteral("stale")};
    kernel.categories->GetDescendantIds(a, ids);
    EXPECT_EQ(ids, (QStringList{a1->GetId(), a11->GetId(), a2->GetId()}));
}

// An import finds categories through a table made once: by name the first
// in the order of the tree, by path each level under its parent; a new name
// is made once, and later lookups find it.
TEST_F(CategoryTest, AFinderFindsAsTheTreeDoesAndMakesEachNewNameOnce)
{
    // There are two categories named Dup, one below P and one at the top level. P comes first in
    // the tree, so a depth-first search meets the nested one first.
    Category* p = Add("P");
    Category* nested = Add("Dup", p);
    Add("Dup");
    CategoryFinder finder(*kernel.categories);
    bool created = true;
    EXPECT_EQ(finder.FindOrCreateByName(QStringLiteral("Dup"), created), nested);
    EXPECT_FALSE(created);
    EXPECT_EQ(finder.FindOrCreateByName(QStringLiteral("Root"), created), Root());
    // A new name becomes a top-level category and must enter the finder's own table as well, or
    // the second call would make another Fresh.
    Category* fresh = finder.FindOrCreateByName(QStringLiteral("Fresh"), created);
    EXPECT_TRUE(created);
    EXPECT_EQ(fresh->GetParent(), Root());
    EXPECT_EQ(finder.FindOrCreateByName(QStringLiteral("Fresh"), created), fresh);
    EXPECT_FALSE(created);
    // A path finds the top-level category made by name, and the other way.
    EXPECT_EQ(finder.FindOrAddPath({QStringLiteral("Fresh")}), fresh);
    // Blanks around a name in a path are ignored. The level matters here: this Dup is looked up
    // under P.
    EXPECT_EQ(finder.FindOrAddPath({QStringLiteral("P"), QStringLiteral(" Dup ")}), nested);
    Category* made = finder.FindOrAddPath({QStringLiteral("Later")});
    EXPECT_EQ(finder.FindOrCreateByName(QStringLiteral("Later"), created), made);
    EXPECT_FALSE(created);
    // P exists, so only the missing last level is made. The second call must find it and not add a
    // twin.
    Category* deep = finder.FindOrAddPath({QStringLiteral("P"), QStringLiteral("New")});
    EXPECT_EQ(deep->GetParent(), p);
    EXPECT_EQ(finder.FindOrAddPath({QStringLiteral("P"), QStringLiteral("New")}), deep);
    // The final order proves that the repeated lookups made no duplicates: Fresh and Later each
    // appear once, behind the two that were there before.
    EXPECT_EQ(Children(Root()), QStringLiteral("P Dup Fresh Later"));
    EXPECT_EQ(Children(p), QStringLiteral("Dup New"));
    // Every category made is in the index.
    for (Category* c : {fresh, made, deep})
        EXPECT_EQ(kernel.categories->FindByUuid(c->GetUuid()), c);
}

TEST_F(CategoryTest, DisplayPath)
{
    Category* office = Add("Office");
    Category* phone = Add("Phone", office);
    Category* calls = Add("Calls", phone);
    EXPECT_EQ(office->GetDisplayPath(), QStringLiteral("Office"));
    // The own name comes first, then the ancestors from the top down in brackets, without Root. A
    // top-level category has no ancestors to show and gets no brackets.
    EXPECT_EQ(calls->GetDisplayPath(), QStringLiteral("Calls    [ Office->Phone ]"));

    Category* c = Add("Level one with a long name");
    for (const char* n :
         {"Level two with a long name", "Level three", "Level four with a long name"})
        c = Add(n, c);
    Category* deep = Add("Five", c);
    const QString path = deep->GetDisplayPath();
    EXPECT_TRUE(path.startsWith(QStringLiteral("Five    [ ...")));
    EXPECT_TRUE(path.endsWith(QStringLiteral(" ]")));
    // The ancestor text is cut to 35 characters: 13 for the name, bracket and dots, 35 for the
    // text and 2 for the closing part make 50. The piece kept is the one nearest the category, so
    // the 27 characters of level four survive whole.
    EXPECT_EQ(path.size(), QStringLiteral("Five    [ ...").size() + 35 + 2);
    EXPECT_TRUE(path.contains(QStringLiteral("Level four with a long name")));
}

TEST_F(CategoryTest, CountsOfEveryCategoryInOnePass)
{
    // The clock is set through a static call, so it would stay fixed for later tests without the
    // UseSystem at the end.
    Clock::SetFixed(DateUtil::Make(2024, 1, 1));
    Category* a = Add("A");
    Category* a1 = Add("a1", a);
    Category* b = Add("B");
    auto addTask = [&](Category* cat, bool done) {
        Task* t = kernel.tasks->CreateTask();
        t->SetCategory(cat);
        t->SetDone(done);
    };
    addTask(a, false);
    addTask(a1, true);
    addTask(a1, false);
    addTask(nullptr, false);
    // Fills the counts that the getters below return. A category includes its subtree: A has 1
    // task of its own and 2 in a1, which makes 3, of which 1 + 1 are not done. The task without a
    // category is counted nowhere.
    kernel.categories->CountAllTasks();
    auto* ta = a;
    auto* ta1 = a1;
    auto* tb = b;
    EXPECT_EQ(ta->GetTotalCount(), 3);
    EXPECT_EQ(ta->GetUndoneCount(), 2);
    EXPECT_EQ(ta1->GetTotalCount(), 2);
    EXPECT_EQ(ta1->GetUndoneCount(), 1);
    EXPECT_EQ(tb->GetTotalCount(), 0);
    // The per-category count agrees.
    EXPECT_EQ(a->CountTasks(), 3);
    EXPECT_EQ(a->GetUndoneCount(), 2);
    EXPECT_EQ(a1->CountTasks(), 2);
    EXPECT_EQ(b->CountTasks(), 0);
    Clock::UseSystem();
}

TEST_F(CategoryTest, ClearDeletesEveryCategoryAndItsTasks)
{
    Category* a = Add("A");
    Add("a1", a);
    Add("B");
    Task* t = kernel.tasks->CreateTask();
    t->SetCategory(a);
    kernel.tasks->CreateTask(); // no category: stays
    // Clear empties the tree but keeps the root, so Count goes back to 1. The task in A goes with
    // its category.
    kernel.categories->Clear();
    EXPECT_EQ(Root()->ChildCount(), 0);
    EXPECT_EQ(kernel.categories->Count(), 1);
    EXPECT_EQ(kernel.tasks->Count(), 1);
    // Whatever update Clear opens has to be closed again when it returns.
    EXPECT_TRUE(kernel.NotInUpdate());
}

} // namespace quill
