/*
 * Feeds database bytes of several format versions to a kernel and checks the model that comes out,
 * and in several tests the bytes a save writes back. Old and damaged files are put together by
 * hand with ByteWriter and DbFixture, while current ones also come from BuildFullDatabase(), which
 * fills a kernel through its API. Loaded wraps most of the loads: it puts the bytes in a memory
 * database, loads them and keeps the result for the checks. The last two tests use real files, for
 * locking, failed saves and missing paths. The clock is fixed throughout, so that times set during
 * a load or save can be compared exactly.
 */
#include "base/archive.h"
#include "base/clock.h"
#include "kernel/database_file.h"
#include "kernel/database_stream.h"
#include "kernel/password.h"
#include "model/recurrence_rule_kinds.h"
#include "model/task.h"
#include "support/db_fixture.h"
#include "support/qt_print.h"
#include "support/test_kernel.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

namespace quill {

using DateUtil::Make;

namespace {

// Identifiers in the form the program stores: upper case, with braces. Records in the fixtures
// refer to each other by these texts, so a task finds its category only if the same bytes stand in
// the category list.
const QByteArray kCat1 = "{C0000000-0000-0000-0000-000000000001}";
const QByteArray kCat2 = "{C0000000-0000-0000-0000-000000000002}";
const QByteArray kTask1 = "{70000000-0000-0000-0000-000000000001}";
const QByteArray kTask2 = "{70000000-0000-0000-0000-000000000002}";
const QByteArray kRes1 = "{50000000-0000-0000-0000-000000000001}";

// Loads bytes into a fresh kernel; the kernel keeps the memory database.
struct Loaded
{
    // A null password means that no callback is set, while an empty one would still be checked.
    // The callback must be in place before Load(), and it captures this, so a Loaded must stay
    // where it was built.
    explicit Loaded(const QByteArray& bytes, bool saveUpgraded = false,
                    const QString& password = {})
    {
        if (!password.isNull())
            kernel.SetOpenCallback(
                [this, password](bool& cancelled) { cancelled = !kernel.CheckPassword(password); });
        kernel.SetStream(std::make_unique<MemoryDatabase>(bytes));
        ok = kernel.Load(saveUpgraded);
    }
    // The cast holds because the constructor gives the kernel a MemoryDatabase. Without a stream
    // the result is empty, which VersionOf() cannot take.
    QByteArray Stored() const
    {
        auto* db = static_cast<MemoryDatabase*>(kernel.GetStream());
        return db ? db->Bytes() : QByteArray();
    }
    Task* TaskAt(int i) const { return kernel.tasks->Items(i); }

    TestKernel kernel;
    // What Load() returned. True does not mean that the database is open: after a wrong password
    // this is true while IsOpen() is false.
    bool ok = false;
};

// The bytes of a rule list with one daily rule: first the count, then the kind, then the fields of
// the rule. The last number comes back as Days(), so tasks built with this repeat every 2 days.
QByteArray DailyRuleList(double start)
{
    ByteWriter w;
    w.i32(1).i32(rkDaily).f64(start).i32(0).i32(10).f64(start).i32(2);
    return w.bytes();
}

// The four times lie one day apart, so a reader that swapped two of them would be caught. The
// category is kCat1, which the file must list too, or the task loads without one.
FixtureTask BasicTask(const QByteArray& id, const QByteArray& name)
{
    FixtureTask t;
    t.id = id;
    t.name = name;
    t.category = kCat1;
    t.created = Make(2020, 1, 1, 9, 0);
    t.opened = Make(2020, 1, 2, 9, 0);
    t.completed = Make(2020, 1, 3, 9, 0);
    t.modified = Make(2020, 1, 4, 9, 0);
    return t;
}

// "Child" is nested in "Work". The pairs are a view and its expanded state: "Work" is expanded in
// view 0 and not in view 1.
std::vector<FixtureCategory> TwoCategories()
{
    FixtureCategory child{kCat2, "Child", 3, {{0, 1}}, {}};
    return {FixtureCategory{kCat1, "Work", 2, {{0, 1}, {1, 0}}, {child}}};
}

// A file of the current version with these categories and tasks and
// nothing else.
QByteArray Current(const std::vector<FixtureCategory>& categories,
                   const std::vector<FixtureTask>& tasks)
{
    // The calls follow the order of the sections in the file. The format is read front to back, so
    // a section left out or moved would make the reader take one kind of record for another.
    return DbFixture(22)
        .Header()
        .Categories(categories)
        .Tasks(tasks)
        .Raw(DbFixture::FilterSection({}, 0))
        .Resources({})
        .Assignments({})
        .EmptyLayouts()
        .bytes();
}

int32_t VersionOf(const QByteArray& bytes)
{
    // The version is the first number of the file, stored with its low byte first, so one byte is
    // enough for versions up to 255. The bytes must not be empty.
    return static_cast<std::int32_t>(static_cast<unsigned char>(bytes[0]));
}

// With the clock stopped at noon on 1 June 2024, a time taken from the clock during a load differs
// from the 2020 times in the fixtures and can be compared without tolerance.
class DatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override { Clock::SetFixed(Make(2024, 6, 1, 12, 0)); }
    void TearDown() override { Clock::UseSystem(); }
};

} // namespace

TEST_F(DatabaseTest, OldFormatVersion5WithPlainPasswordIsRewrittenAtOnce)
{
    // This version is written by hand. Its password stands in the file as plain text, and its
    // categories carry plain numbers: "Home" is 1 and "Office" is 7, with 5 as the image index of
    // "Office".
    ByteWriter w;
    w.i32(5).u8(1).str("secret").i32(0);
    w.i32(2).i32(1).str("Home").i32(4).i32(7).str("Office").i32(5);
    w.i32(4);
    // Only the name, the priority, the category number and the percent differ between the four
    // tasks; everything else is the same for each.
    auto task = [&](const char* name, std::uint8_t priority, std::int32_t category,
                    std::int32_t complete) {
        w.i32(0)
            .str(name)
            .str("line 1\r\nline 2\r\n")
            .u8(priority)
            .u8(1)
            .f64(Make(2001, 5, 6, 10, 0))
            .u8(0);
        w.i32(category).u8(0).f64(0).f64(0).str("").i32(complete).str("boss@example.org");
    };
    // Priorities 0, 1 and 2 become low, normal and high, and the unknown 9 falls back to normal.
    // Category 99 is not in the list, so "high" loads without a category.
    task("low", 0, 1, 0);
    task("normal", 1, 7, 50);
    task("high", 2, 99, 100);
    task("odd", 9, 1, 0);

    // The second argument is false, so the rewriting checked below is not asked for by the caller;
    // the old format alone brings it about.
    Loaded db(w.bytes(), false, QStringLiteral("secret"));
    ASSERT_TRUE(db.ok);
    ASSERT_TRUE(db.kernel.IsOpen());
    ASSERT_EQ(db.kernel.tasks->Count(), 4);
    EXPECT_EQ(db.TaskAt(0)->GetPriority(), prLow);
    EXPECT_EQ(db.TaskAt(1)->GetPriority(), prNormal);
    EXPECT_EQ(db.TaskAt(2)->GetPriority(), prHigh);
    EXPECT_EQ(db.TaskAt(3)->GetPriority(), prNormal);
    EXPECT_EQ(db.TaskAt(0)->GetCategory()->GetName(), QStringLiteral("Home"));
    EXPECT_EQ(db.TaskAt(1)->GetCategory()->GetName(), QStringLiteral("Office"));
    EXPECT_EQ(db.TaskAt(2)->GetCategory(), nullptr);
    EXPECT_EQ(db.TaskAt(1)->GetStatus(), stOpen);    // 0 < 50 < 100
    EXPECT_EQ(db.TaskAt(2)->GetStatus(), stCreated); // 100 does not open
    // The line break at the end of the stored text closes the second line and does not start an
    // empty third one.
    EXPECT_EQ(db.TaskAt(0)->NotePlainText(),
              (QStringList{QStringLiteral("line 1"), QStringLiteral("line 2")}));
    EXPECT_EQ(db.TaskAt(0)->NoteRTFText(), db.TaskAt(0)->NotePlainText());
    EXPECT_EQ(db.TaskAt(0)->GetReminderEMail(), QStringLiteral("boss@example.org"));
    EXPECT_EQ(db.TaskAt(0)->GetDueDate(), Make(2001, 5, 6, 10, 0));
    EXPECT_EQ(db.kernel.categories->GetRoot()->Children(1)->GetImageIndex(), 5);
    // Rewritten at once as the current version, the plain password given
    // replaced by its verifier.
    EXPECT_EQ(VersionOf(db.Stored()), 22);
    EXPECT_TRUE(db.kernel.PasswordFlag());
    EXPECT_TRUE(Password::IsVerifier(db.kernel.Password()));
    EXPECT_TRUE(Password::Check(db.kernel.Password(), QStringLiteral("secret")));
    // Once the file is rewritten, the password must no longer be readable anywhere in its bytes.
    EXPECT_FALSE(db.Stored().contains("secret"));

    // A wrong password is no read error: the load reports success, but the kernel stays closed.
    Loaded wrong(w.bytes(), false, QStringLiteral("guess"));
    EXPECT_TRUE(wrong.ok);
    EXPECT_FALSE(wrong.kernel.IsOpen());
}

TEST_F(DatabaseTest, IdentifiersAreReadAsStoredWhateverTheirForm)
{
    // Lower case, a text that is no identifier, one identifier twice (a
    // damaged file) and a category named in lower case.
    FixtureTask lower = BasicTask("{7000000a-0000-0000-0000-00000000000b}", "lower");
    lower.category = kCat1.toLower();
    FixtureTask malformed = BasicTask("not an identifier", "malformed");
    FixtureTask unbraced = BasicTask("70000000-0000-0000-0000-000000000003", "unbraced");
    FixtureTask first = BasicTask(kTask1, "first");
    FixtureTask second = BasicTask(kTask1, "second");
    second.category = "{C0000000-0000-0000-0000-00000000000F}"; // no such category
    const QByteArray bytes = Current(TwoCategories(), {lower, malformed, unbraced, first, second});
    Loaded db(bytes);
    ASSERT_TRUE(db.ok);
    ASSERT_EQ(db.kernel.tasks->Count(), 5);
    // The stored text has lower-case letters; the identifier in the model is brought to upper
    // case.
    EXPECT_EQ(db.TaskAt(0)->GetId(), QStringLiteral("{7000000A-0000-0000-0000-00000000000B}"));
    EXPECT_EQ(db.TaskAt(0)->GetCategory(),
              db.kernel.categories->FindById(QString::fromLatin1(kCat1)));
    // Both "not an identifier" and the text without braces count as no identifier. Each task gets
    // a new one, under which the index finds it.
    for (int i : {1, 2}) {
        const QString id = db.TaskAt(i)->GetId();
        EXPECT_TRUE(BaseItem::ParseId(id)) << "a fresh identifier: " << id.toStdString();
        EXPECT_EQ(db.kernel.tasks->FindById(id), db.TaskAt(i));
    }
    EXPECT_NE(db.TaskAt(1)->GetId(), db.TaskAt(2)->GetId());
    EXPECT_EQ(db.TaskAt(3)->GetId(), QString::fromLatin1(kTask1));
    EXPECT_EQ(db.TaskAt(4)->GetId(), QString::fromLatin1(kTask1));
    // The search text is in lower case here, so this also shows that the lookup does not depend on
    // case.
    EXPECT_EQ(db.kernel.tasks->FindById(QString::fromLatin1(kTask1).toLower()), db.TaskAt(4))
        << "of two tasks with one identifier, the later is found";
    // A category that the file does not list leaves the task without one. The task itself is kept.
    EXPECT_EQ(db.TaskAt(4)->GetCategory(), nullptr);
    // The index holds the other tasks as usual.
    EXPECT_EQ(db.kernel.tasks->FindById(db.TaskAt(0)->GetId()), db.TaskAt(0));
}

TEST_F(DatabaseTest, Version11HasNoRulesReminderKindsOrEstimates)
{
    // The fixture sets the reminder's date and time but no kind, lead or rules, as version 11 has
    // no place for them. The checks below name the values the reader fills in instead.
    FixtureTask t = BasicTask(kTask1, "Plain");
    t.plainNote = "note\r\n";
    t.isReminder = true;
    t.reminderDate = Make(2024, 7, 1);
    t.reminderTime = Make(2024, 1, 1, 8, 30);
    const QByteArray bytes =
        DbFixture(11)
            .Header()
            .Categories(TwoCategories())
            .Tasks({t})
            .LegacyFilter()
            .Resources({{kRes1, "Ann", "ann@x", "Street", "123", "Boss", "todo.qmdb", "Sales"}})
            .Assignments({{"{A0000000-0000-0000-0000-000000000001}", "", kRes1, kTask1}})
            .EmptyLayouts()
            .bytes();
    Loaded db(bytes);
    ASSERT_TRUE(db.ok);
    Task* task = db.TaskAt(0);
    EXPECT_EQ(task->GetRecurrenceKind(), rkOnce);
    EXPECT_EQ(task->GetReminderKind(), rmAtMoment);
    EXPECT_EQ(task->GetReminderLeadValue(), 1);
    EXPECT_EQ(task->GetReminderLeadUnit(), luMinutes);
    EXPECT_EQ(task->GetEstimatedTime(), 0.0);
    EXPECT_EQ(task->GetActualTime(), 0.0);
    // This version stores only a plain note, so the rich note is filled from it.
    EXPECT_EQ(task->NoteRTFText(), QStringList{QStringLiteral("note")});
    // The clock says 2024 here. A setter that ran after the stored times were put in and stamped
    // the change would leave that year instead of 2020.
    EXPECT_EQ(task->GetDateModified(), Make(2020, 1, 4, 9, 0)); // timestamps set last
    EXPECT_EQ(task->GetDateCreated(), Make(2020, 1, 1, 9, 0));
    ASSERT_EQ(db.kernel.resources->Count(), 1);
    EXPECT_EQ(db.kernel.resources->Items(0)->GetDepartment(), QStringLiteral("Sales"));
    EXPECT_EQ(db.kernel.resources->Items(0)->GetTodoFileName(), QStringLiteral("todo.qmdb"));
    // The assignment stores only the two identifiers, so this shows that both were matched to the
    // loaded objects.
    EXPECT_TRUE(db.kernel.assignments->IsAssigned(task, db.kernel.resources->Items(0)));
    EXPECT_EQ(db.kernel.categories->FindById(QString::fromLatin1(kCat1))->GetExpanded(0),
              0); // no map before 21
    EXPECT_EQ(db.kernel.ColumnLayouts()->Count(), 0);
    EXPECT_EQ(db.kernel.LoadedVersion(), 11);
    EXPECT_EQ(VersionOf(db.Stored()), 11); // not rewritten unless asked

    // The same bytes once more, now with the rewriting asked for.
    Loaded upgraded(bytes, true);
    EXPECT_EQ(VersionOf(upgraded.Stored()), 22);
}

TEST_F(DatabaseTest, Version16FillsRichNotesFromPlainNotesAndReadsRules)
{
    FixtureTask t = BasicTask(kTask1, "Recurring");
    t.plainNote = "a\r\nb\r\n";
    // The rule starts at 9:00 on 3 June, while the stored due date below is midnight of that day.
    // The two differ so that the checks can tell which one GetDueDate() follows.
    t.rules = DailyRuleList(Make(2024, 6, 3, 9, 0));
    t.recurrenceKind = rkDaily;
    t.lastRecurrenceKind = rkDaily;
    t.reminderKind = rmBeforeDue;
    t.leadValue = 2;
    t.leadUnit = luHours;
    t.storedDueDate = Make(2024, 6, 3);
    const QByteArray bytes = DbFixture(16)
                                 .Header()
                                 .Categories(TwoCategories())
                                 .Tasks({t})
                                 .LegacyFilter()
                                 .Resources({})
                                 .Assignments({})
                                 .EmptyLayouts()
                                 .bytes();
    Loaded db(bytes);
    ASSERT_TRUE(db.ok);
    Task* task = db.TaskAt(0);
    EXPECT_EQ(task->NoteRTFText(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(task->GetRecurrenceKind(), rkDaily);
    ASSERT_EQ(task->GetRecurrenceRules()->Count(), 1);
    // The due date is that of the rule, with its 9:00, and not the stored date, which is kept
    // apart and checked further down.
    EXPECT_EQ(task->GetDueDate(), Make(2024, 6, 3, 9, 0));
    // The cast is valid only because the selected kind is daily. The 2 is the last number that
    // DailyRuleList() writes.
    EXPECT_EQ(static_cast<RecurrenceRuleDaily*>(task->SelectedRule())->Days(), 2);
    EXPECT_EQ(task->GetReminderKind(), rmBeforeDue);
    EXPECT_EQ(task->GetReminderLeadUnit(), luHours);
    EXPECT_EQ(task->GetStoredDueDate(), Make(2024, 6, 3));
    EXPECT_EQ(task->GetEstimatedTime(), 0.0);
}

TEST_F(DatabaseTest, FilterSectionVersionRules)
{
    // A current filter with an array field and a date field, for 19, 20, 21 and 22.
    auto fields = [](std::int32_t v) {
        ByteWriter f;
        f.str("TTMFilterItemField_Array")
            .str("{F0000000-0000-0000-0000-000000000001}")
            .str("FStatus")
            .u8(1)
            .u8(0);
        if (v >= 20)
            f.i32(1);
        f.i32(1).str("1").str("Open");
        f.str("TTMFilterItemField_Date")
            .str("{F0000000-0000-0000-0000-000000000002}")
            .str("FDueDate")
            .u8(1)
            .u8(0);
        f.i32(1).f64(0).f64(0).f64(0).i32(6).i32(0);
        if (v >= 22)
            f.u8(1);
        // The second of the two bytes is 1 here and 0 in the other fields; it is what makes
        // IsSystem() true below.
        f.str("TTMFilterItemField_Array")
            .str("{F0000000-0000-0000-0000-000000000003}")
            .str("FCategory")
            .u8(1)
            .u8(1);
        if (v >= 20)
            f.i32(0);
        f.i32(1).str(kCat1).str("Work");
        return f.bytes();
    };
    for (std::int32_t v : {19, 20, 21, 22}) {
        const QByteArray bytes = DbFixture(v)
                                     .Header()
                                     .Categories(TwoCategories())
                                     .Tasks({BasicTask(kTask1, "T")})
                                     .Raw(DbFixture::FilterSection(fields(v), 3))
                                     .Resources({})
                                     .Assignments({})
                                     .EmptyLayouts()
                                     .bytes();
        Loaded db(bytes);
        ASSERT_TRUE(db.ok) << v;
        FilterItem* current = db.kernel.Filters()->WorkItem();
        ASSERT_EQ(current->FieldCount(), 3) << v;
        auto* status =
            static_cast<FilterItemField_Array*>(current->FindField(QStringLiteral("FStatus")));
        auto* due =
            static_cast<FilterItemField_Date*>(current->FindField(QStringLiteral("FDueDate")));
        auto* category =
            static_cast<FilterItemField_Array*>(current->FindField(QStringLiteral("FCategory")));
        // For version 19 nothing is stored and the mode is 0. From 20 on the stored 1 comes back.
        EXPECT_EQ(status->EmptyMode(), v >= 20 ? 1 : 0) << v;
        EXPECT_EQ(due->IncludeEmpty(), v >= 22) << v;
        EXPECT_EQ(due->Period(), 6) << v;
        EXPECT_TRUE(category->IsSystem());
        EXPECT_TRUE(
            category->HasMember(QString::fromLatin1(kCat1))); // the stored selection comes back
        const auto* cat = db.kernel.categories->FindById(QString::fromLatin1(kCat1));
        // View 1 gives 0 either way, stored or missing. Only view 0 shows whether the map was
        // read, which starts with version 21.
        EXPECT_EQ(cat->GetExpanded(1), 0) << v;
        EXPECT_EQ(cat->GetExpanded(0), v >= 21 ? 1 : 0) << v;
    }
}

TEST_F(DatabaseTest, RecordsLoadAsStoredWithoutTheSettersRules)
{
    // Values that the setters would bend (a done task's status and percent,
    // an open task's zero percent, a new task's percent, the reminder of a
    // done task) come back exactly as stored, and save byte for byte.
    const struct
    {
        // Each row holds a combination that the setters would not leave alone, such as a done task
        // that is waiting at 40 percent.
        bool done;
        std::uint8_t status;
        std::int32_t complete;
        bool isReminder;
    } cases[] = {
        {true, stWaiting, 40, true},
        {false, stOpen, 0, false},
        {false, stCreated, 30, false},
        {false, stOk, 100, true},
    };
    std::vector<FixtureTask> records;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The prefix ends in eleven zeros, and the digit of i completes the last group of twelve.
        // This works for up to ten cases.
        FixtureTask t = BasicTask(QByteArray("{70000000-0000-0000-0000-00000000000") +
                                      QByteArray::number(int(i)) + "}",
                                  "T" + QByteArray::number(int(i)));
        t.done = cases[i].done;
        t.status = cases[i].status;
        t.complete = cases[i].complete;
        t.isReminder = cases[i].isReminder;
        t.reminderDate = Make(2024, 7, 1);
        t.reminderTime = Make(1899, 12, 30, 8, 0);
        t.alarmTime = Make(2024, 7, 1, 8, 0);
        records.push_back(t);
    }
    ByteWriter current;
    // The current filter of a kernel has the FCategory field from the start; BuildFullDatabase()
    // finds it there without adding it. It is written here, without members, so that the saved
    // bytes can match the input.
    current.str("TTMFilterItemField_Array")
        .str("{F0000000-0000-0000-0000-000000000001}")
        .str("FCategory")
        .u8(1)
        .u8(1)
        .i32(0)
        .i32(0);
    const QByteArray bytes = DbFixture(22)
                                 .Header()
                                 .Categories(TwoCategories())
                                 .Tasks(records)
                                 .Raw(DbFixture::FilterSection(current.bytes(), 1))
                                 .Resources({})
                                 .Assignments({})
                                 .EmptyLayouts()
                                 .bytes();
    Loaded db(bytes);
    ASSERT_TRUE(db.ok);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Task* t = db.TaskAt(int(i));
        EXPECT_EQ(t->GetDone(), cases[i].done) << i;
        EXPECT_EQ(t->GetStatus(), cases[i].status) << i;
        EXPECT_EQ(t->GetComplete(), cases[i].complete) << i;
        EXPECT_EQ(t->GetIsReminder(), cases[i].isReminder) << i;
        EXPECT_EQ(t->GetAlarmTime(), Make(2024, 7, 1, 8, 0)) << i;
        EXPECT_EQ(t->GetDateCompleted(), Make(2020, 1, 3, 9, 0)) << i;
        EXPECT_EQ(t->GetDateModified(), Make(2020, 1, 4, 9, 0)) << i;
    }
    db.kernel.Save();
    // The bytes can only match because the input already has the current version and no save
    // stamps the records with the time.
    EXPECT_EQ(db.Stored(), bytes);
}

TEST_F(DatabaseTest, CompletedRecurringTaskLoadsUndoneFromNow)
{
    // The task is stored as done in every respect, but its daily rule has no end in this test's
    // eyes: loading turns it back into an open task.
    FixtureTask t = BasicTask(kTask1, "Daily");
    t.done = true;
    t.status = stOk;
    t.complete = 100;
    t.rules = DailyRuleList(Make(2024, 1, 1, 9, 0));
    t.recurrenceKind = rkDaily;
    // The category list is empty, so the kCat1 that BasicTask() sets is unknown to this file.
    const QByteArray bytes = Current({}, {t});
    Loaded db(bytes);
    ASSERT_TRUE(db.ok);
    EXPECT_FALSE(db.TaskAt(0)->GetDone());
    // The stored start in January is replaced by the moment of loading. Exact equality is possible
    // because the clock stands still.
    EXPECT_EQ(db.TaskAt(0)->SelectedRule()->StartDate(), Clock::Now());
    EXPECT_EQ(db.TaskAt(0)->GetCategory(), nullptr); // unknown category: none, task kept
}

namespace {

// A database with every kind of record and field set, built through the API.
void BuildFullDatabase(TestKernel& k)
{
    // The kernel must be a fresh one: the first category under the root is taken as it stands and
    // renamed. The tests rely on what is built here, such as three tasks, three assignments and
    // two presets.
    k.SetStream(std::make_unique<MemoryDatabase>());
    Category* work = k.categories->GetRoot()->Children(0);
    // This name and that of the first task hold characters outside ASCII, so an encoding that lost
    // them would show.
    work->SetName(QStringLiteral("Wörk"));
    work->SetExpanded(0, 1);
    work->SetExpanded(1, 1);
    // Three levels, Work, Mid and Leaf, make sure that children of children are written and read
    // too.
    Category* mid = k.AddCategory(QStringLiteral("Mid"), work);
    Category* leaf = k.AddCategory(QStringLiteral("Leaf"), mid);
    leaf->SetImageIndex(7);
    k.AddCategory(QStringLiteral("Home"));

    Task* a = k.tasks->CreateTask();
    a->SetName(QStringLiteral("Call Ann ☎"));
    a->SetCategory(leaf);
    // The empty line in the middle must survive. The rich note below has another text and another
    // number of lines, so neither note can stand in for the other unnoticed.
    a->SetNotePlainText({QStringLiteral("first"), QString(), QStringLiteral("third")});
    a->SetNoteRTFText({QStringLiteral("{\\rtf1 first}")});
    a->SetPriority(prUrgent);
    a->SetIsDueDate(true);
    a->SetDueDate(Make(2024, 7, 1, 10, 30));
    a->SetIsReminder(true);
    a->SetReminderKind(rmBeforeDue);
    a->SetReminderLeadUnit(luDays);
    a->SetReminderLeadValue(2);
    a->SetReminderFile(QStringLiteral("/usr/share/sounds/ding.wav"));
    a->SetReminderEMail(QStringLiteral("ann@example.org"));
    a->SetReminderMsgBox(false);
    a->SetStatus(stWaiting);
    a->SetComplete(40);
    a->SetURL(QStringLiteral("https://example.org/a?b=c"));
    a->SetEstimatedTime(1.25);
    a->SetActualTime(0.5);
    // Comes after the due date and the reminder fields, so that the alarm time compared after
    // loading reflects them all.
    a->UpdateAlarmTime();

    Task* b = k.tasks->CreateTask();
    b->SetName(QStringLiteral("Weekly report"));
    b->SetCategory(mid);
    // The weekly rule is there before the kind is selected, so it can be filled in first and
    // chosen afterwards.
    auto* weekly =
        static_cast<RecurrenceRuleWeekly*>(b->GetRecurrenceRules()->FindByKind(rkWeekly));
    weekly->SetStartDate(Make(2024, 6, 3, 9, 0));
    // A bit mask with one bit for each day: bits 1 and 5 give 2 + 32 = 34, two days a week.
    weekly->SetWeekdays((1 << 1) | (1 << 5));
    weekly->SetEndKind(ekAfterOccurrences);
    weekly->SetOccurrences(12);
    b->SetRecurrenceKind(rkWeekly);
    b->SetLastRecurrenceKind(rkWeekly);

    Task* c = k.tasks->CreateTask();
    c->SetName(QStringLiteral("Done thing"));
    c->SetDone(true);

    Resource* ann = k.resources->CreateResource();
    ann->SetName(QStringLiteral("Ann"));
    ann->SetEMail(QStringLiteral("ann@example.org"));
    ann->SetAddress(QStringLiteral("1 Road"));
    ann->SetPhone(QStringLiteral("555"));
    ann->SetJobTitle(QStringLiteral("Lead"));
    ann->SetTodoFileName(QStringLiteral("ann.qmdb"));
    ann->SetDepartment(QStringLiteral("Sales"));
    Resource* bob = k.resources->CreateResource();
    bob->SetName(QStringLiteral("Bob"));
    k.assignments->Assign(a, ann);
    // Task b gets Bob before Ann. The round trip test expects "Bob, Ann", so this order has to be
    // stored, not an alphabetical one.
    k.assignments->Assign(b, bob);
    k.assignments->Assign(b, ann);

    FilterManager* filters = k.Filters();
    FilterItem* current = filters->WorkItem();
    static_cast<FilterItemField_Array*>(current->FindField(QStringLiteral("FCategory")))
        ->AddMember(work->GetId(), work->GetName());
    auto* done = static_cast<FilterItemField_Integer*>(
        current->AddField(kKindInteger, QStringLiteral("FDone")));
    done->SetValue(2);
    done->SetActive(true);
    static_cast<FilterItemField_String*>(
        current->AddField(kKindString, QStringLiteral("FTaskName")))
        ->SetText(QStringLiteral("call"));
    auto* status = static_cast<FilterItemField_Array*>(
        current->AddField(kKindArray, QStringLiteral("FStatus")));
    status->AddMember(QStringLiteral("2"), QStringLiteral("Waiting"));
    status->SetEmptyMode(1);
    auto* due = static_cast<FilterItemField_Date*>(
        current->AddField(kKindDate, QStringLiteral("FDueDate")));
    // The range, the period, the operator and the single value are all set, though one mode is
    // chosen, so that each stored part has a value other than zero to bring back.
    due->SetMode(FilterItemField_Date::InRange);
    due->SetFrom(Make(2024, 1, 1));
    due->SetTo(Make(2024, 12, 31));
    due->SetPeriod(9);
    due->SetOperator(4);
    due->SetValue(Make(2024, 5, 5));
    due->SetIncludeEmpty(true);
    due->SetEnabled(false);
    // The filter is saved, loses its name field and is saved again, which gives two presets that
    // differ.
    filters->SavePreset(QStringLiteral("Everything"));
    current->ClearField(QStringLiteral("FTaskName"));
    filters->SavePreset(QStringLiteral("No name"));

    ColumnList* l1 = k.ColumnLayouts()->AddNamed(QStringLiteral("Standard"));
    Column& col = l1->AddColumn();
    col.Name = QStringLiteral("colName");
    col.Width = 250;
    col.GroupIndex = 0;
    l1->SortLines = {QStringLiteral("4=2")};
    ColumnList* l2 = k.ColumnLayouts()->AddNamed(QStringLiteral("Compact"));
    l2->AddColumn().Name = QStringLiteral("colDone");
    // The second layout is made the current one, so a reader that simply took the first would
    // fail.
    k.ColumnLayouts()->SetCurrent(0, l2);
}

} // namespace

TEST_F(DatabaseTest, FullVersion22DatabaseRoundTrips)
{
    TestKernel original;
    BuildFullDatabase(original);
    original.Save();
    const QByteArray first = static_cast<MemoryDatabase*>(original.GetStream())->Bytes();
    // Identifiers are stored in their upper-case text form with braces.
    for (int i = 0; i < original.tasks->Count(); ++i) {
        const Task* task = original.tasks->Items(i);
        EXPECT_TRUE(first.contains(task->GetId().toUtf8())) << task->GetId().toStdString();
        // A task may have no category, and then there is no identifier to look for.
        if (task->GetCategory()) {
            EXPECT_TRUE(first.contains(task->GetCategory()->GetId().toUtf8()));
        }
    }

    Loaded db(first);
    ASSERT_TRUE(db.ok);
    // Everything written is read back: saving again gives the same bytes.
    db.kernel.Save();
    // Compared as hex text, so that a difference can be read in the failure message.
    EXPECT_EQ(db.Stored().toHex(), first.toHex());

    // And field by field for the records that matter most.
    ASSERT_EQ(db.kernel.tasks->Count(), 3);
    for (int i = 0; i < 3; ++i) {
        Task* x = original.tasks->Items(i);
        Task* y = db.TaskAt(i);
        EXPECT_EQ(y->GetId(), x->GetId());
        EXPECT_EQ(y->GetName(), x->GetName());
        EXPECT_EQ(y->NotePlainText(), x->NotePlainText());
        EXPECT_EQ(y->NoteRTFText(), x->NoteRTFText());
        EXPECT_EQ(y->GetPriority(), x->GetPriority());
        EXPECT_EQ(y->GetIsDueDate(), x->GetIsDueDate());
        EXPECT_EQ(y->GetDueDate(), x->GetDueDate());
        EXPECT_EQ(y->GetStoredDueDate(), x->GetStoredDueDate());
        EXPECT_EQ(y->GetDone(), x->GetDone());
        // The two kernels have objects of their own, so the categories are compared by identifier
        // and not by pointer. A task without one gives an empty text on both sides.
        EXPECT_EQ(y->GetCategory() ? y->GetCategory()->GetId() : QString(),
                  x->GetCategory() ? x->GetCategory()->GetId() : QString());
        EXPECT_EQ(y->GetIsReminder(), x->GetIsReminder());
        EXPECT_EQ(y->GetReminderDate(), x->GetReminderDate());
        EXPECT_EQ(y->GetReminderTime(), x->GetReminderTime());
        EXPECT_EQ(y->GetReminderFile(), x->GetReminderFile());
        EXPECT_EQ(y->GetReminderEMail(), x->GetReminderEMail());
        EXPECT_EQ(y->GetReminderMsgBox(), x->GetReminderMsgBox());
        EXPECT_EQ(y->GetComplete(), x->GetComplete());
        EXPECT_EQ(y->GetStatus(), x->GetStatus());
        EXPECT_EQ(y->GetDateCreated(), x->GetDateCreated());
        EXPECT_EQ(y->GetDateOpened(), x->GetDateOpened());
        EXPECT_EQ(y->GetDateCompleted(), x->GetDateCompleted());
        EXPECT_EQ(y->GetDateModified(), x->GetDateModified());
        EXPECT_EQ(y->GetURL(), x->GetURL());
        EXPECT_TRUE(y->GetRecurrenceRules()->Equals(*x->GetRecurrenceRules()));
        EXPECT_EQ(y->GetRecurrenceKind(), x->GetRecurrenceKind());
        EXPECT_EQ(y->GetLastRecurrenceKind(), x->GetLastRecurrenceKind());
        EXPECT_EQ(y->GetReminderKind(), x->GetReminderKind());
        EXPECT_EQ(y->GetReminderLeadValue(), x->GetReminderLeadValue());
        EXPECT_EQ(y->GetReminderLeadUnit(), x->GetReminderLeadUnit());
        EXPECT_EQ(y->GetAlarmBase(), x->GetAlarmBase());
        EXPECT_EQ(y->GetAlarmTime(), x->GetAlarmTime());
        EXPECT_EQ(y->GetEstimatedTime(), x->GetEstimatedTime());
        EXPECT_EQ(y->GetActualTime(), x->GetActualTime());
    }
    EXPECT_EQ(db.kernel.categories->Count(), original.categories->Count());
    // Follows the path root, Work, Mid, Leaf, which also shows that the order of the children was
    // kept.
    const Category* leaf = db.kernel.categories->GetRoot()->Children(0)->Children(0)->Children(0);
    EXPECT_EQ(leaf->GetName(), QStringLiteral("Leaf"));
    EXPECT_EQ(leaf->GetImageIndex(), 7);
    EXPECT_EQ(db.kernel.categories->GetRoot()->Children(0)->GetExpanded(1), 1);
    // The display name is put together from the name and the job title.
    EXPECT_EQ(db.kernel.resources->Items(0)->GetDisplayName(), QStringLiteral("Ann (Lead)"));
    EXPECT_EQ(db.kernel.assignments->Count(), 3);
    EXPECT_EQ(db.kernel.assignments->AssignedResourcesText(db.TaskAt(1)),
              QStringLiteral("Bob, Ann"));
    FilterManager* filters = db.kernel.Filters();
    ASSERT_EQ(filters->PresetCount(), 2);
    EXPECT_TRUE(filters->Preset(0)->EqualsFilter(*original.Filters()->Preset(0)));
    EXPECT_TRUE(filters->WorkItem()->EqualsFilter(*original.Filters()->WorkItem()));
    EXPECT_EQ(db.kernel.ColumnLayouts()->CurrentOf(0)->Name, QStringLiteral("Compact"));
}

TEST_F(DatabaseTest, APictureWrittenOnAnotherThreadHoldsTheDatabaseAsItWasTaken)
{
    TestKernel original;
    BuildFullDatabase(original);
    original.Save();
    Loaded db(static_cast<MemoryDatabase*>(original.GetStream())->Bytes());
    ASSERT_TRUE(db.ok);
    // Taken before any change, as the yardstick for both serializations of the picture.
    const QByteArray expected = db.kernel.Serialize();

    const std::shared_ptr<const DatabaseImage> image = db.kernel.Snapshot();
    // The edits wait until the writer thread is running. Without this they could all be over
    // before it starts.
    QSemaphore started;
    QByteArray written;
    // The thread writes to a local variable by reference, so written may be read only after
    // join().
    std::thread writer([&] {
        started.release();
        written = image->Serialize();
    });
    started.acquire();
    // Everything a user may do while the picture is written.
    for (int i = 0; i < db.kernel.tasks->Count(); ++i) {
        Task* task = db.TaskAt(i);
        task->SetName(task->GetName() + QStringLiteral(" (edited)"));
        // The note lists are changed through the references they are returned by, without a
        // setter. A picture that relied on setters to notice changes would miss these.
        task->NotePlainText().append(QStringLiteral("a line added in place"));
        task->NoteRTFText().clear();
        task->SetURL(QStringLiteral("https://example.org/changed"));
        task->GetRecurrenceRules()->FindByKind(rkDaily)->SetStartDate(DateUtil::Make(2031, 1, 1));
        task->SetDone(!task->GetDone());
    }
    // The objects themselves go away now, while the picture may still be in use by the other
    // thread.
    db.kernel.tasks->DeleteAt(0);
    db.kernel.ClearAll();
    writer.join();
    EXPECT_EQ(written.toHex(), expected.toHex());
    EXPECT_EQ(image->Serialize().toHex(), expected.toHex()) << "the picture outlives the model";
}

// The writer never writes what the reader refuses: a tree exactly as deep as
// the reader takes is written and read back; one level more is not written.
TEST_F(DatabaseTest, TheCategoryTreeIsWrittenOnlyAsDeepAsItIsRead)
{
    for (const int levels : {Category::kMaxLevel, Category::kMaxLevel + 1}) {
        SCOPED_TRACE(levels);
        TestKernel deep;
        deep.SetStream(std::make_unique<MemoryDatabase>());
        Category* category = deep.categories->GetRoot();
        // The root has level 0, so after this loop the category has exactly the level given by
        // levels.
        for (int level = 1; level <= levels; ++level) {
            category = category->AddChild();
            category->SetName(QStringLiteral("c%1").arg(level));
        }
        Task* task = deep.tasks->CreateTask();
        task->SetName(QStringLiteral("At the bottom"));
        task->SetCategory(category);
        if (levels > Category::kMaxLevel) {
            // The stream was empty to begin with and must still be so: a refused save leaves no
            // half-written tree behind.
            EXPECT_THROW(deep.Save(), ArchWriteError);
            EXPECT_TRUE(static_cast<MemoryDatabase*>(deep.GetStream())->Bytes().isEmpty());
            continue;
        }
        deep.Save();
        const Loaded back(static_cast<MemoryDatabase*>(deep.GetStream())->Bytes());
        ASSERT_TRUE(back.ok);
        ASSERT_EQ(back.kernel.tasks->Count(), 1);
        // The task hangs on the deepest category, so finding it there proves that the whole chain
        // was read.
        EXPECT_EQ(back.TaskAt(0)->GetCategory()->GetLevel(), Category::kMaxLevel);
    }
}

TEST_F(DatabaseTest, DamagedFilesAreRefusedCleanly)
{
    TestKernel original;
    BuildFullDatabase(original);
    original.Save();
    const QByteArray good = static_cast<MemoryDatabase*>(original.GetStream())->Bytes();

    FixtureTask badRule = BasicTask(kTask1, "T");
    // A list of one rule whose kind, 6, does not exist. The file ends after the tasks, since the
    // reader should stop at the rule and never get to the missing sections.
    badRule.rules = ByteWriter().i32(1).i32(6).f64(0).i32(0).i32(1).f64(0).bytes();
    const QByteArray unknownRule = DbFixture(22).Header().Categories({}).Tasks({badRule}).bytes();
    const QByteArray unknownField =
        DbFixture(22)
            .Header()
            .Categories({})
            .Tasks({})
            .Raw(DbFixture::FilterSection(ByteWriter()
                                              .str("TTMFilterItemField_Color")
                                              .str("{F}")
                                              .str("FX")
                                              .u8(1)
                                              .u8(0)
                                              .bytes(),
                                          1))
            .bytes();
    ByteWriter hugeString;
    // A string length of 2147483392, still positive as a signed 32-bit number, with no bytes
    // behind it. The reader has to notice that the file is shorter.
    hugeString.i32(22).u8(1).u8(0).i32(0x7FFFFF00);
    ByteWriter deep;
    deep.i32(22).u8(1).u8(0).str("");
    // Every round opens one more child inside the last one, 300 levels in all. The zero after the
    // loop closes the innermost.
    for (int i = 0; i < 300; ++i)
        deep.i32(1).str("{C0000000-0000-0000-0000-000000000001}").str("x").i32(0).i32(0);
    deep.i32(0);

    struct Case
    {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"truncated header", good.left(6)},
        {"cut in a task record", good.left(good.indexOf("Weekly report") + 20)},
        {"cut in the layouts", good.left(good.size() - 3)},
        {"string longer than the file", hugeString.bytes()},
        {"unknown rule kind", unknownRule},
        {"unknown filter field kind", unknownField},
        {"version 0", ByteWriter().i32(0).i32(0).bytes()},
        {"category tree too deep", deep.bytes()},
    };
    for (const auto& c : cases) {
        Loaded db(c.bytes);
        // A refused file must leave the kernel as if nothing had been loaded: no tasks, one
        // category, one message, and neither an open update nor the busy state, either of which
        // would hamper later work.
        EXPECT_FALSE(db.ok) << c.what;
        EXPECT_FALSE(db.kernel.IsOpen()) << c.what;
        EXPECT_EQ(db.kernel.tasks->Count(), 0) << c.what;
        EXPECT_EQ(db.kernel.categories->Count(), 1) << c.what;
        EXPECT_EQ(db.kernel.prompt.errors, QStringList{QStringLiteral("Error while reading file.")})
            << c.what;
        EXPECT_TRUE(db.kernel.NotInUpdate()) << c.what;
        EXPECT_FALSE(db.kernel.IsBusy()) << c.what;
    }

    // Every cut of a good file fails cleanly (or, cut after the last
    // section's end, cannot happen: the file is cut inside it).
    for (qsizetype n = 1; n < good.size(); n += 7) {
        Loaded db(good.left(n));
        ASSERT_FALSE(db.ok) << n;
    }

    // The last argument sets an owner that the program does not accept. The reader then gives its
    // own message before the general one.
    QByteArray foreign = DbFixture(22).Header(false, {}, 2).bytes();
    Loaded owner(foreign);
    EXPECT_FALSE(owner.ok);
    EXPECT_EQ(owner.kernel.prompt.errors,
              (QStringList{QStringLiteral("The file ownership is another application."),
                           QStringLiteral("Error while reading file.")}));

    // Bytes after the last section are ignored.
    Loaded longer(good + QByteArray("trailing garbage"));
    EXPECT_TRUE(longer.ok);
}

TEST_F(DatabaseTest, AtomicSaveKeepsTheOldFileWhenWritingFails)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.qmdb"));
    {
        // The braces matter: the kernel and its file are gone at their end, which releases the
        // lock so that the path can be opened again below.
        auto file = std::make_unique<DatabaseFile>();
        QString error;
        ASSERT_TRUE(file->Open(path, true, &error)) << error.toStdString();
        TestKernel kernel;
        kernel.SetStream(std::move(file));
        ASSERT_TRUE(kernel.Load(false));
        kernel.tasks->CreateTask()->SetName(QStringLiteral("keep me"));
        kernel.Save();
    }
    QFile check(path);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    const QByteArray before = check.readAll();
    check.close();
    ASSERT_FALSE(before.isEmpty());

    auto file = std::make_unique<DatabaseFile>();
    ASSERT_TRUE(file->Open(path, false));
    TestKernel kernel;
    kernel.SetStream(std::move(file));
    ASSERT_TRUE(kernel.Load(false));
    ASSERT_EQ(kernel.tasks->Count(), 1);

    // A second opener is refused while the file is open.
    DatabaseFile second;
    // The lock also holds against a second DatabaseFile within the same process.
    QString error;
    EXPECT_FALSE(second.Open(path, false, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("another Quillmate program")));

    // A failure part way through the write.
    struct Failing : KernelListener
    {
        // Gets the device that the save writes to, leaves some bytes there and throws, as a full
        // disk would do in the middle of a save.
        void BeforeSave(QIODevice* device) override
        {
            device->write("half a database");
            throw ArchWriteError("No space left on device");
        }
        void AfterSave(QIODevice*) override {}
        void AfterLoad(QIODevice*, bool) override {}
        void BeginUpdate() override {}
        void EndUpdate() override {}
    } failing;
    kernel.tasks->CreateTask()->SetName(QStringLiteral("lost"));
    kernel.AddKernelListener(&failing);
    EXPECT_THROW(kernel.Save(), ArchWriteError);
    // The listener must go before the next save, which would fail again, and before the local
    // object it points to ends.
    kernel.RemoveKernelListener(&failing);
    EXPECT_FALSE(kernel.IsBusy());
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    // The file at the path still has its old bytes, so the partial text went elsewhere.
    EXPECT_EQ(check.readAll(), before);
    check.close();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("list.qmdb")});

    // The folder gone: the save reports it.
    kernel.Save();
    QDir(dir.path()).removeRecursively();
    // The save before this one worked, so the earlier failure did not stick. Now there is no
    // folder to write in, and the error has to reach the caller.
    EXPECT_THROW(kernel.Save(), ArchWriteError);
    EXPECT_FALSE(kernel.IsBusy());
}

TEST_F(DatabaseTest, OpeningMissingFilesAndFolders)
{
    QTemporaryDir dir;
    DatabaseFile file;
    QString error;
    // The same object is used for all the attempts, so a refused Open() must leave it ready for
    // the next one.
    EXPECT_FALSE(file.Open(dir.filePath(QStringLiteral("missing.qmdb")), false, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("does not exist")));
    EXPECT_FALSE(file.Open(dir.path(), false, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("folder")));
    // The flag allows a new file to be created, but not the folders on the way to it.
    EXPECT_FALSE(file.Open(dir.filePath(QStringLiteral("no/such/list.qmdb")), true, &error));
    EXPECT_TRUE(file.Open(dir.filePath(QStringLiteral("new.qmdb")), true, &error));
    file.Close();
    EXPECT_TRUE(file.Open(dir.filePath(QStringLiteral("new.qmdb")), false,
                          &error)); // the lock was released
}

} // namespace quill
