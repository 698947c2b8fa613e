/*
 * Checks how the current filter decides which tasks pass and how presets are saved from it and
 * applied back to it, with a TestKernel standing in for the application. Tests add typed fields
 * through Add, set conditions on them and run tasks through Passes, which calls Evaluate. Events
 * posted on the way are collected as "kind text" strings. SetUp fixes the clock before a test
 * creates its tasks, because the relative periods and the task dates depend on it; TearDown gives
 * the system clock back so that later tests are not affected.
 */
#include "base/clock.h"
#include "base/errors.h"
#include "model/task.h"
#include "support/qt_print.h"
#include "support/test_kernel.h"

#include <gtest/gtest.h>

namespace quill {

using DateUtil::Make;

namespace {

class FilterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Clock::SetFixed(Make(2024, 3, 10, 12, 0)); // a Sunday
        // An event without text leaves a trailing blank, as in "15 ", which the exact comparisons
        // below rely on. The lambda holds this, so it must not run once the fixture is gone.
        hub.OnEvent = [this](const Event& e) {
            events << QStringLiteral("%1 %2").arg(e.Kind).arg(e.Text);
        };
        hub.SetEventManager(kernel.GetEventManager());
    }
    void TearDown() override { Clock::UseSystem(); }

    FilterManager* Filters() { return kernel.Filters(); }
    FilterItem* Current() { return Filters()->WorkItem(); }
    Task* NewTask(const char* name)
    {
        Task* t = kernel.tasks->CreateTask();
        t->SetName(QString::fromLatin1(name));
        return t;
    }
    // The flag starts at true and goes in by reference, so a filter that leaves it alone lets the
    // task through. The current filter is fetched on each call, so conditions set between two
    // calls count at once.
    bool Passes(Task* task)
    {
        bool pass = true;
        Current()->Evaluate(task, pass);
        return pass;
    }
    // The cast is unchecked: kind has to be the one that makes AddField build a Field, such as
    // kKindString with FilterItemField_String.
    template <typename Field> Field* Add(const QString& kind, const char* name)
    {
        return static_cast<Field*>(Current()->AddField(kind, QString::fromLatin1(name)));
    }

    TestKernel kernel;
    EventListener hub;
    QStringList events;
};

} // namespace

TEST_F(FilterTest, CatalogueAndCurrentFilter)
{
    const FilterStruct* catalogue = kernel.GetFilterStruct();
    ASSERT_EQ(catalogue->Count(), 11);
    EXPECT_EQ(catalogue->Item(0)->Name(), QStringLiteral("FDone"));
    EXPECT_EQ(catalogue->Item(9)->Caption(), QStringLiteral("Date Completted"));
    EXPECT_EQ(catalogue->Find(QStringLiteral("fcategory"))->KindClass(),
              QStringLiteral("TTMFilterItemField_Array"));
    EXPECT_EQ(Current()->GetName(), QStringLiteral("WorkItem"));
    // A fresh filter already holds one system field. With nothing selected in it, the filter as a
    // whole still counts as empty.
    ASSERT_EQ(Current()->FieldCount(), 1);
    EXPECT_TRUE(Current()->Field(0)->IsSystem());
    EXPECT_TRUE(Current()->IsEmpty());
}

TEST_F(FilterTest, TaskFieldValues)
{
    Category* work = kernel.AddCategory(QStringLiteral("Work"));
    Task* t = NewTask("Call");
    t->SetCategory(work);
    // FDone is coded as 2 for a task that is not done and 1 for a done one, not as 0 and 1. Field
    // names are matched without regard to case.
    EXPECT_EQ(kernel.GetTaskFieldValue(t, QStringLiteral("fdone")), FilterValue(std::int32_t{2}));
    EXPECT_EQ(kernel.GetTaskFieldValue(t, QStringLiteral("FTaskName")),
              FilterValue(QStringLiteral("Call")));
    EXPECT_EQ(kernel.GetTaskFieldValue(t, QStringLiteral("FCategory")), FilterValue(work->GetId()));
    EXPECT_TRUE(IsNoValue(kernel.GetTaskFieldValue(t, QStringLiteral("FDateOpened")))); // status 0
    EXPECT_TRUE(IsNoValue(kernel.GetTaskFieldValue(t, QStringLiteral("FDueDate"))));
    EXPECT_TRUE(IsNoValue(kernel.GetTaskFieldValue(t, QStringLiteral("FAssignment"))));
    EXPECT_TRUE(IsNoValue(kernel.GetTaskFieldValue(t, QStringLiteral("FUnknown"))));
    // Setting stOk also completes the task: FDone goes from 2 to 1. As the clock stands still, the
    // dates can be compared with Clock::Now() for exact equality.
    t->SetStatus(stOk);
    t->SetIsDueDate(true);
    EXPECT_EQ(kernel.GetTaskFieldValue(t, QStringLiteral("FDone")), FilterValue(std::int32_t{1}));
    EXPECT_EQ(kernel.GetTaskFieldValue(t, QStringLiteral("FStatus")), FilterValue(std::int32_t{5}));
    EXPECT_EQ(kernel.GetTaskFieldValue(t, QStringLiteral("FDateOpened")),
              FilterValue(FilterDate{Clock::Now()}));
    EXPECT_EQ(kernel.GetTaskFieldValue(t, QStringLiteral("FDateCompletted")),
              FilterValue(FilterDate{Clock::Now()}));
    EXPECT_EQ(kernel.GetTaskFieldValue(t, QStringLiteral("FDueDate")),
              FilterValue(FilterDate{t->GetDueDate()}));
    Resource* ann = kernel.resources->CreateResource();
    kernel.assignments->Assign(t, ann);
    EXPECT_EQ(kernel.GetTaskFieldValue(t, QStringLiteral("FAssignment")),
              FilterValue(QStringList{ann->GetId()}));
    // A null task throws, whereas an unknown field name, as above, only yields no value.
    EXPECT_THROW(kernel.GetTaskFieldValue(nullptr, QStringLiteral("FDone")), ProgrammingError);
}

TEST_F(FilterTest, EmptyFilterPassesEverything)
{
    Task* t = NewTask("x");
    Filters()->SavePreset(QStringLiteral("p1"));
    Filters()->SavePreset(QStringLiteral("p2"));
    EXPECT_TRUE(Passes(t));
}

TEST_F(FilterTest, TextIsACaseInsensitiveSubstring)
{
    auto* name = Add<FilterItemField_String>(kKindString, "FTaskName");
    // A match anywhere in the name is enough: "abc" is found in "xxABCyy", but the blank in "AB C"
    // breaks it.
    name->SetText(QStringLiteral("abc"));
    EXPECT_TRUE(Passes(NewTask("xxABCyy")));
    EXPECT_FALSE(Passes(NewTask("AB C")));
    name->SetEnabled(false);
    EXPECT_TRUE(Passes(NewTask("AB C")));
}

TEST_F(FilterTest, IntegerAndArrayFields)
{
    Task* created = NewTask("created");
    Task* open = NewTask("open");
    open->SetStatus(stOpen);
    Task* done = NewTask("done");
    done->SetDone(true);

    auto* status = Add<FilterItemField_Array>(kKindArray, "FStatus");
    // Keys are status numbers as text, and members are alternatives: with "0" and "1" selected,
    // created and open tasks pass, while the done one has neither status.
    status->AddMember(QStringLiteral("0"), StatusText(0));
    status->AddMember(QStringLiteral("1"), StatusText(1));
    EXPECT_TRUE(Passes(created));
    EXPECT_TRUE(Passes(open));
    EXPECT_FALSE(Passes(done));
    status->RemoveMember(QStringLiteral("1"));
    EXPECT_FALSE(Passes(open));
    EXPECT_EQ(status->FirstKey(), QStringLiteral("0"));
    // An array field without members sets no condition, so the status cannot disturb the checks on
    // FDone that follow.
    status->Clear();

    auto* completion = Add<FilterItemField_Integer>(kKindInteger, "FDone");
    completion->SetValue(1);
    EXPECT_TRUE(Passes(done)); // not active: the field is empty
    // The value counts only once the field is active. From here 1 selects done tasks and 2 the
    // others, the codes GetTaskFieldValue returns for FDone.
    completion->SetActive(true);
    EXPECT_TRUE(Passes(done));
    EXPECT_FALSE(Passes(open));
    completion->SetValue(2);
    EXPECT_TRUE(Passes(open));

    // Tasks without a value: EmptyMode decides.
    Current()->ClearField(QStringLiteral("FDone"));
    auto* assignment = Add<FilterItemField_Array>(kKindArray, "FAssignment");
    // Mode 1 refuses a task without assignments although no member is selected. Mode 0 lets it
    // through even with a member selected that it does not have.
    assignment->SetEmptyMode(1);
    EXPECT_FALSE(Passes(open));
    assignment->SetEmptyMode(0);
    assignment->AddMember(QStringLiteral("{00000000-0000-0000-0000-000000000001}"),
                          QStringLiteral("Ann"));
    EXPECT_TRUE(Passes(open));
}

TEST_F(FilterTest, DateFieldModes)
{
    auto* due = Add<FilterItemField_Date>(kKindDate, "FDueDate");
    auto withDue = [this](DateTime d) {
        Task* t = NewTask("due");
        // Without this flag FDueDate has no value, whatever date is stored.
        t->SetIsDueDate(true);
        t->SetDueDate(d);
        return t;
    };
    Task* sunday = withDue(Make(2024, 3, 10, 23, 0));
    Task* monday = withDue(Make(2024, 3, 4, 0, 0));
    Task* lastSunday = withDue(Make(2024, 3, 3, 12, 0));
    Task* feb28 = withDue(Make(2024, 2, 28, 23, 59));
    Task* mar1 = withDue(Make(2024, 3, 1, 0, 1));
    Task* undated = NewTask("undated");

    EXPECT_TRUE(Passes(undated)); // mode 0: the field is empty
    due->SetMode(FilterItemField_Date::InPeriod);
    // The week runs from Monday 4 March to Sunday 10 March in whole days: 0:00 on the 4th and
    // 23:00 on the 10th are in, noon on the 3rd is out.
    due->SetPeriod(6); // This Week, today being Sunday
    EXPECT_TRUE(Passes(sunday));
    EXPECT_TRUE(Passes(monday));
    EXPECT_FALSE(Passes(lastSunday));
    EXPECT_FALSE(Passes(undated));
    due->SetIncludeEmpty(true);
    EXPECT_TRUE(Passes(undated));
    due->SetIncludeEmpty(false);

    due->SetMode(FilterItemField_Date::Compare);
    due->SetOperator(FilterItemField_Date::Less);
    // SetValue drops the time of day. Were 15:00 kept, mar1 at 0:01 would count as less; compared
    // by day it is equal and fails.
    due->SetValue(Make(2024, 3, 1, 15, 0));
    EXPECT_EQ(due->Value(), Make(2024, 3, 1));
    EXPECT_TRUE(Passes(feb28));
    EXPECT_FALSE(Passes(mar1));
    EXPECT_FALSE(Passes(undated));

    due->SetMode(FilterItemField_Date::InRange);
    // Both limits are whole days and inclusive: mar1 at 0:01 passes although the range was given
    // from 18:00 on that day.
    due->SetFrom(Make(2024, 3, 1, 18, 0));
    due->SetTo(Make(2024, 3, 4, 1, 0));
    EXPECT_TRUE(Passes(mar1));
    EXPECT_TRUE(Passes(monday));
    EXPECT_FALSE(Passes(feb28));
    EXPECT_FALSE(Passes(undated));
}

TEST_F(FilterTest, PeriodsAndOperators)
{
    const int today = DateUtil::EncodeDay(2024, 3, 10); // a Sunday
    struct Case
    {
        int period;
        DateTime first;
        DateTime last;
    } cases[] = {
        {0, Make(2024, 3, 9), Make(2024, 3, 9)},   {1, Make(2024, 3, 10), Make(2024, 3, 10)},
        {2, Make(2024, 3, 11), Make(2024, 3, 11)}, {3, Make(2024, 2, 26), Make(2024, 3, 3)},
        {4, Make(2024, 2, 1), Make(2024, 2, 29)},  {5, Make(2023, 1, 1), Make(2023, 12, 31)},
        {6, Make(2024, 3, 4), Make(2024, 3, 10)},  {7, Make(2024, 3, 1), Make(2024, 3, 31)},
        {8, Make(2024, 1, 1), Make(2024, 12, 31)}, {9, Make(2024, 3, 11), Make(2024, 3, 17)},
        {10, Make(2024, 4, 1), Make(2024, 4, 30)}, {11, Make(2025, 1, 1), Make(2025, 12, 31)},
    };
    for (const auto& c : cases) {
        int first = 0;
        int last = 0;
        FilterItemField_Date::PeriodDays(static_cast<std::uint8_t>(c.period), today, first, last);
        // The whole part of a DateTime is its day number, so the cast makes it comparable with
        // what PeriodDays returns.
        EXPECT_EQ(first, static_cast<int>(c.first))
            << FilterItemField_Date::PeriodCaption(c.period).toStdString();
        EXPECT_EQ(last, static_cast<int>(c.last))
            << FilterItemField_Date::PeriodCaption(c.period).toStdString();
    }
    int first = 0;
    int last = 0;
    FilterItemField_Date::PeriodDays(4, DateUtil::EncodeDay(2024, 1, 15), first,
                                     last); // last month over a year end
    EXPECT_EQ(first, DateUtil::EncodeDay(2023, 12, 1));

    auto* due = Add<FilterItemField_Date>(kKindDate, "FDueDate");
    due->SetMode(FilterItemField_Date::Compare);
    due->SetValue(Make(2024, 3, 5));
    Task* t = NewTask("t");
    t->SetIsDueDate(true);
    t->SetDueDate(Make(2024, 3, 5, 18, 0));
    // Indexed by operator number. The task is due on 5 March at 18:00 and the value is 5 March, so
    // by day they are equal and just =, <= and >= hold; with the time counted, > would hold and =
    // would not.
    const bool expected[] = {true, false, false, true, false, true}; // = != < <= > >=
    for (std::uint8_t op = 0; op < 6; ++op) {
        due->SetOperator(op);
        EXPECT_EQ(Passes(t), expected[op])
            << FilterItemField_Date::OperatorCaption(op).toStdString();
    }
}

TEST_F(FilterTest, PresetsKeepTheCategorySelectionOfTheCurrentFilter)
{
    Category* work = kernel.AddCategory(QStringLiteral("Work"));
    auto* category =
        static_cast<FilterItemField_Array*>(Current()->FindField(QStringLiteral("FCategory")));
    category->AddMember(work->GetId(), work->GetName());
    auto* name = Add<FilterItemField_String>(kKindString, "FTaskName");
    name->SetText(QStringLiteral("call"));

    events.clear();
    const int index = Filters()->SavePreset(QStringLiteral("Calls"));
    EXPECT_EQ(index, 0);
    FilterItem* preset = Filters()->Preset(0);
    // The current filter has two fields, FCategory and FTaskName, but the system one is left out
    // of the preset. Equals still holds, because it ignores that field too.
    EXPECT_EQ(preset->FieldCount(), 1); // no system field
    EXPECT_TRUE(events.contains(QStringLiteral("19 %1").arg(preset->GetId())));
    EXPECT_TRUE(Current()->Equals(preset));

    category->RemoveMember(work->GetId());
    EXPECT_TRUE(Current()->EqualsFilter(*preset)); // system fields are not compared
    name->SetText(QStringLiteral("mail"));
    EXPECT_FALSE(Current()->EqualsFilter(*preset));

    // Selected again so that the check after ApplyPreset can show that the category choice
    // survives, while the text goes back from "mail" to "call".
    category->AddMember(work->GetId(), work->GetName());
    events.clear();
    Filters()->ApplyPreset(0);
    EXPECT_EQ(
        static_cast<FilterItemField_String*>(Current()->FindField(QStringLiteral("FTaskName")))
            ->Text(),
        QStringLiteral("call"));
    EXPECT_TRUE(
        static_cast<FilterItemField_Array*>(Current()->FindField(QStringLiteral("FCategory")))
            ->HasMember(work->GetId()));
    EXPECT_TRUE(events.contains(QStringLiteral("15 ")));

    Current()->ClearField(QStringLiteral("FTaskName"));
    events.clear();
    Filters()->ReplacePreset(0);
    EXPECT_TRUE(Filters()->Preset(0)->IsFieldEmpty(QStringLiteral("FTaskName")));
    EXPECT_TRUE(events.contains(QStringLiteral("18 %1").arg(preset->GetId())));

    events.clear();
    // The id is copied first, since the expected event needs it after the preset has been deleted.
    const QString id = preset->GetId();
    Filters()->DeletePreset(0);
    EXPECT_EQ(Filters()->PresetCount(), 0);
    EXPECT_EQ(Filters()->Preset(0), nullptr);
    EXPECT_EQ(events, QStringList{QStringLiteral("17 %1").arg(id)});
    // Setting a condition alone posts nothing; the filter bar calls Changed.
    events.clear();
    static_cast<FilterItemField_String*>(Current()->FindField(QStringLiteral("FTaskName")))
        ->SetText(QStringLiteral("z"));
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(FilterTest, ProgrammingErrorsNameTheirUnit)
{
    // Returns an empty string when nothing is thrown, so a missing error fails the comparison.
    // Exceptions of other types pass through and fail the test.
    auto unitOf = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const ProgrammingError& e) {
            return e.Unit();
        }
        return QString();
    };
    // The system field FCategory is already there, and a name differing only in case counts as a
    // duplicate.
    EXPECT_EQ(unitOf([&] { Current()->AddField(kKindArray, QStringLiteral("fcategory")); }),
              QStringLiteral("TMFilterManager"));
    EXPECT_EQ(unitOf([&] {
                  Current()->AddField(QStringLiteral("TTMFilterItemField_Color"),
                                      QStringLiteral("FX"));
              }),
              QStringLiteral("TMFilterManager"));
    EXPECT_EQ(unitOf([&] { Filters()->ApplyPreset(0); }), QStringLiteral("TMFilterManager"));
    EXPECT_EQ(unitOf([&] { Filters()->DeletePreset(-1); }), QStringLiteral("TMFilterManager"));
    auto* text = Add<FilterItemField_String>(kKindString, "FTaskName");
    auto* date = Add<FilterItemField_Date>(kKindDate, "FDueDate");
    EXPECT_EQ(unitOf([&] { text->Assign(*date); }), QStringLiteral("TMFilterItemFieldTypes"));
}

TEST_F(FilterTest, ResetAndCategoryDeletion)
{
    Category* work = kernel.AddCategory(QStringLiteral("Work"));
    Category* home = kernel.AddCategory(QStringLiteral("Home"));
    auto* category =
        static_cast<FilterItemField_Array*>(Current()->FindField(QStringLiteral("FCategory")));
    category->AddMember(work->GetId(), QStringLiteral("Work"));
    category->AddMember(home->GetId(), QStringLiteral("Home"));
    const QString workId = work->GetId(); // the category is gone after the deletion
    // Work was added first and so is child 0. Its deletion must also take its id out of the
    // current filter, without touching the other member.
    kernel.categories->GetRoot()->DeleteChild(0);
    EXPECT_FALSE(category->HasMember(workId));
    EXPECT_TRUE(category->HasMember(home->GetId()));

    Add<FilterItemField_String>(kKindString, "FTaskName")->SetText(QStringLiteral("x"));
    Filters()->SavePreset(QStringLiteral("a"));
    Filters()->SavePreset(QStringLiteral("b"));
    events.clear();
    // Home is still selected and a text condition is set at this point, so the checks show that
    // Reset removes added fields but keeps the system field and empties it. The two presets are
    // announced one by one.
    Filters()->Reset();
    EXPECT_EQ(Filters()->PresetCount(), 0);
    ASSERT_EQ(Current()->FieldCount(), 1);
    EXPECT_TRUE(Current()->Field(0)->IsEmpty());
    EXPECT_EQ(events.filter(QStringLiteral("17 ")).size(), 2);
}

} // namespace quill
