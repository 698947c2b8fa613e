// The filter bar's rows as values: their texts, and the way they become a
// filter and come back from one.
#include "base/clock.h"
#include "kernel/kernel.h"
#include "model/filter_field.h"
#include "model/filter_item.h"
#include "model/filter_manager.h"
#include "model/filter_struct.h"
#include "model/task.h"
#include "model/task_manager.h"
#include "presentation/filter_rows.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

namespace quill {

using DateUtil::Make;

namespace {

// Each test fills the fixture's row values, writes them into the kernel's current filter with
// Apply, and then looks at the filter's fields, at what the filter says about a task, or at a
// second set of rows filled by Show. The kernel and the rows are new for every test, so no
// condition leaks from one to the next. The clock stands still while a test runs because the date
// rows take their starting value from it.
class FilterRowsTest : public ::testing::Test
{
protected:
    // Noon rather than midnight shows that the time part is dropped: DateTexts expects a new date
    // buffer to hold plain 2024-03-10.
    void SetUp() override { Clock::SetFixed(Make(2024, 3, 10, 12, 0)); }
    // The clock override is static and would otherwise stay in force for later tests of the same
    // program.
    void TearDown() override { Clock::UseSystem(); }

    FilterItem& Current() { return *kernel.Filters()->WorkItem(); }
    const FilterStruct& Catalogue() { return *kernel.GetFilterStruct(); }
    void Apply()
    {
        // The old conditions go first, so that what is found afterwards was written by this
        // ApplyTo. The argument false spares system fields such as FCategory.
        Current().RemoveFields(false);
        rows.ApplyTo(Current(), Catalogue());
    }
    Task* NewTask(int status, bool done = false)
    {
        Task* t = kernel.Tasks()->CreateTask();
        t->SetStatus(status);
        t->SetDone(done);
        return t;
    }
    bool Passes(Task* task)
    {
        // Evaluate reports through this argument. Starting with true means that a filter which
        // leaves it alone counts as letting the task through.
        bool pass = true;
        Current().Evaluate(task, pass);
        return pass;
    }

    Kernel kernel;
    FilterRowValues rows;
};

} // namespace

TEST_F(FilterRowsTest, CheckListTexts)
{
    struct Case
    {
        std::vector<int> checked;
        std::uint8_t emptyMode;
        const char* text;
    };
    // Captions are joined with a bare comma, so keys 1 and 2 give "Open,Waiting", while all six
    // keys collapse to "All". An emptyMode of 1 is added after " + ", or stands alone when nothing
    // is checked.
    const Case cases[] = {
        {{}, 0, ""},
        {{1, 2}, 0, "Open,Waiting"},
        {{0, 1, 2, 3, 4, 5}, 0, "All"},
        {{}, 1, "Doesn't show empty"},
        {{3}, 1, "Put On Hold + Doesn't show empty"},
        {{0, 1, 2, 3, 4, 5}, 1, "All + Doesn't show empty"},
    };
    for (const Case& c : cases) {
        // This is a reference into the rows, so the changes below are what RowText reads. The same
        // buffer serves all cases, which is why every item and emptyMode are set again each time.
        ArrayFilterDataObject& statuses = rows.ArrayBuffer(ffStatus);
        for (auto& item : statuses.items)
            item.checked =
                std::find(c.checked.begin(), c.checked.end(), item.key.toInt()) != c.checked.end();
        statuses.emptyMode = c.emptyMode;
        EXPECT_EQ(rows.RowText(ffStatus), QString::fromUtf8(c.text));
    }
    EXPECT_EQ(rows.ArrayBuffer(ffPriority).items.back().caption, QStringLiteral("Urgent"));
    EXPECT_FALSE(rows.ArrayBuffer(ffPriority).showEmptyOption);
}

TEST_F(FilterRowsTest, DateTexts)
{
    DateFilterDataObject& due = rows.DateBuffer(ffDueDate);
    EXPECT_EQ(due.value, Make(2024, 3, 10)) << "a new buffer starts on today";
    EXPECT_EQ(due.period, 1);
    EXPECT_TRUE(due.showEmptyOption);
    struct Case
    {
        std::uint8_t mode;
        bool includeEmpty;
        const char* text;
    };
    // Mode 0 gives no text even with includeEmpty set. Mode 1 names the period, still at its
    // default of 1, mode 2 shows the operator with one date, and mode 3 shows the range.
    const Case cases[] = {
        {0, false, ""},
        {0, true, ""},
        {1, false, "Today"},
        {1, true, "Today+Empty date"},
        {2, false, "less 2024-02-29"},
        {3, true, "2024-01-01 - 2024-01-31+Empty date"},
    };
    // These values stay the same through all cases, so the mode alone decides which of them
    // appear: 2024-02-29 shows up only in mode 2 and the January range only in mode 3.
    due.op = FilterItemField_Date::Less;
    due.value = Make(2024, 2, 29);
    due.from = Make(2024, 1, 1);
    due.to = Make(2024, 1, 31);
    for (const Case& c : cases) {
        due.mode = c.mode;
        due.includeEmpty = c.includeEmpty;
        EXPECT_EQ(rows.RowText(ffDueDate), QString::fromUtf8(c.text))
            << int(c.mode) << " " << c.includeEmpty;
    }
}

TEST_F(FilterRowsTest, RowsBecomeAFilterAndComeBackFromIt)
{
    // Completion 2 stands for tasks not done and has to arrive unchanged as the value of the FDone
    // field.
    rows.completion = 2;
    rows.name = QStringLiteral("call");
    for (auto& item : rows.ArrayBuffer(ffPriority).items)
        item.checked = item.key == QStringLiteral("4") || item.key == QStringLiteral("5");
    DateFilterDataObject& opened = rows.DateBuffer(ffDateOpened);
    opened.mode = FilterItemField_Date::Compare;
    opened.op = FilterItemField_Date::GreaterOrEqual;
    opened.value = Make(2024, 1, 5);
    opened.includeEmpty = true;
    Apply();

    // A condition for each row that sets one, and none for the others.
    const auto* done =
        dynamic_cast<FilterItemField_Integer*>(Current().FindField(QStringLiteral("FDone")));
    // The cast gives null for a missing field as well as for one of another type, so the test
    // stops here before the pointer is used.
    ASSERT_NE(done, nullptr);
    EXPECT_TRUE(done->Active());
    EXPECT_EQ(done->Value(), 2);
    EXPECT_EQ(
        dynamic_cast<FilterItemField_String*>(Current().FindField(QStringLiteral("FTaskName")))
            ->Text(),
        QStringLiteral("call"));
    const auto* priority =
        dynamic_cast<FilterItemField_Array*>(Current().FindField(QStringLiteral("FPriority")));
    ASSERT_NE(priority, nullptr);
    EXPECT_EQ(priority->Members().keys(), (QStringList{QStringLiteral("4"), QStringLiteral("5")}));
    // Members map a key to its caption, so the filter carries the text along with the key.
    EXPECT_EQ(priority->Members().value(QStringLiteral("5")), QStringLiteral("Urgent"));
    // The status and due date rows were never given a value, and such rows must not leave an
    // inactive field behind.
    EXPECT_EQ(Current().FindField(QStringLiteral("FStatus")), nullptr);
    EXPECT_EQ(Current().FindField(QStringLiteral("FDueDate")), nullptr);
    const auto* date =
        dynamic_cast<FilterItemField_Date*>(Current().FindField(QStringLiteral("FDateOpened")));
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->GetMode(), FilterItemField_Date::Compare);
    EXPECT_EQ(date->GetOperator(), FilterItemField_Date::GreaterOrEqual);
    EXPECT_EQ(date->Value(), Make(2024, 1, 5));
    EXPECT_TRUE(date->IncludeEmpty());
    // Filtering is static and answers from the filter itself, without looking at any row values.
    EXPECT_TRUE(FilterRowValues::Filtering(Current(), Catalogue(), ffPriority));
    EXPECT_FALSE(FilterRowValues::Filtering(Current(), Catalogue(), ffStatus));

    // Back to a fresh set of rows: the same values and texts.
    FilterRowValues shown;
    shown.ArrayBuffer(ffStatus).items[0].checked = true; // a leftover of an earlier filter
    shown.DateBuffer(ffDueDate).mode = FilterItemField_Date::InPeriod;
    // Show has to reset rows that have no field in the filter as well as fill the others.
    // Otherwise the checked status and the due date period set above would turn into conditions at
    // the next ApplyTo.
    shown.Show(Current(), Catalogue());
    EXPECT_EQ(shown.completion, 2);
    EXPECT_EQ(shown.name, QStringLiteral("call"));
    EXPECT_EQ(shown.RowText(ffPriority), QStringLiteral("Highest,Urgent"));
    EXPECT_EQ(shown.RowText(ffStatus), QString()) << "rows without a condition are cleared";
    EXPECT_EQ(shown.RowText(ffDueDate), QString());
    EXPECT_EQ(shown.RowText(ffDateOpened),
              QStringLiteral("greater or equal 2024-01-05+Empty date"));

    // Rows without a value take their conditions away again.
    shown.completion = 0;
    shown.name.clear();
    for (auto& item : shown.ArrayBuffer(ffPriority).items)
        item.checked = false;
    shown.DateBuffer(ffDateOpened).mode = 0;
    // Apply works on the fixture's own rows, so its two steps are repeated here for the second
    // set.
    Current().RemoveFields(false);
    shown.ApplyTo(Current(), Catalogue());
    EXPECT_TRUE(Current().IsEmpty());
}

TEST_F(FilterRowsTest, AllStatusesCheckedIsAConditionEveryTaskPasses)
{
    for (auto& item : rows.ArrayBuffer(ffStatus).items)
        item.checked = true;
    EXPECT_EQ(rows.RowText(ffStatus), QStringLiteral("All"));
    Apply();
    const auto* statuses =
        dynamic_cast<FilterItemField_Array*>(Current().FindField(QStringLiteral("FStatus")));
    ASSERT_NE(statuses, nullptr);
    // Only the text is shortened to "All". The field still lists all six keys, whereas a row with
    // nothing checked writes no field.
    EXPECT_EQ(statuses->Members().size(), 6);
    for (int status = 0; status <= 5; ++status)
        EXPECT_TRUE(Passes(NewTask(status))) << status;
}

TEST_F(FilterRowsTest, UncompletedKeepsOnlyTasksNotDone)
{
    Task* open = NewTask(0);
    Task* finished = NewTask(5, true);
    rows.completion = 2;
    Apply();
    EXPECT_TRUE(Passes(open));
    EXPECT_FALSE(Passes(finished));
    EXPECT_TRUE(FilterRowValues::Filtering(Current(), Catalogue(), ffDone));
}

TEST_F(FilterRowsTest, TheCategoryChoiceSurvivesApplyingTheRows)
{
    // The category tree's choice is a system field of the current filter.
    auto* category =
        dynamic_cast<FilterItemField_Array*>(Current().FindField(QStringLiteral("FCategory")));
    ASSERT_NE(category, nullptr);
    ASSERT_TRUE(category->IsSystem());
    category->AddMember(QStringLiteral("7"), {});
    // Some row must have a value, so that ApplyTo really writes a condition next to the category
    // field.
    rows.completion = 1;
    Apply();
    // The field is looked up again because the earlier pointer need not be valid after fields were
    // removed.
    const auto* kept =
        dynamic_cast<FilterItemField_Array*>(Current().FindField(QStringLiteral("FCategory")));
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(kept->HasMember(QStringLiteral("7")));
}

} // namespace quill
