// The names that files store (filter field kinds, layout column names,
// placement file sections and keys) are part of the file formats: these tests
// load committed fixture files that hold every kind of them, so that no
// change of the code's own names can change what is read or written.
#include "base/clock.h"
#include "base/settings.h"
#include "kernel/column_list.h"
#include "kernel/database_stream.h"
#include "kernel/kernel.h"
#include "model/filter_field.h"
#include "model/filter_manager.h"
#include "model/task.h"
#include "support/db_fixture.h"
#include "support/qt_print.h"

#include <QFile>
#include <gtest/gtest.h>

namespace quill {

using DateUtil::Make;

namespace {

QString FixturePath(const char* name)
{
    // The directory is a string macro set by the build and joined to the slash at compile time, so
    // the tests do not depend on the working directory.
    return QStringLiteral(QUILL_FIXTURES_DIR "/") + QString::fromLatin1(name);
}

// A file that cannot be opened gives an empty array, which then shows up as a failed comparison or
// load in the test that asked for it.
QByteArray ReadFixture(const char* name)
{
    QFile file(FixturePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The field header every filter field kind starts with.
void FieldHead(ByteWriter& w, const char* kind, const char* id, const char* name, bool system)
{
    // The order is fixed: kind, id and field name as strings, then two single bytes, the second
    // being the system flag. What follows depends on the kind, so each caller appends its own
    // values straight after this.
    w.str(kind).str(id).str(name).u8(1).u8(system ? 1 : 0);
}

// Writes two fields without a count in front; the numbers that go with them are passed to
// FilterSection in FullFixture and have to be kept in step with this function.
QByteArray CurrentFilterFields()
{
    ByteWriter f;
    FieldHead(f, "TTMFilterItemField_Array", "{F0000000-0000-0000-0000-000000000001}", "FCategory",
              true);
    // In an array field the second number counts the pairs of value and text that follow: here 1,
    // for the single category "Work".
    f.i32(0).i32(1).str("{C0000000-0000-0000-0000-000000000001}").str("Work");
    FieldHead(f, "TTMFilterItemField_Integer", "{F0000000-0000-0000-0000-000000000002}", "FDone",
              false);
    f.i32(0).u8(1);
    return f.bytes();
}

// Two presets that together hold every field kind.
QByteArray Presets()
{
    ByteWriter p;
    // The number after the preset's id and name counts its fields. Adding a field below means
    // raising this 4 as well, or the reader would take the field for the start of the next preset.
    p.str("{F1000000-0000-0000-0000-000000000000}").str("Urgent and open").i32(4);
    FieldHead(p, "TTMFilterItemField_Integer", "{F1000000-0000-0000-0000-000000000001}", "FDone",
              false);
    p.i32(0).u8(1);
    FieldHead(p, "TTMFilterItemField_String", "{F1000000-0000-0000-0000-000000000002}", "FTaskName",
              false);
    p.str("report");
    FieldHead(p, "TTMFilterItemField_Array", "{F1000000-0000-0000-0000-000000000003}", "FPriority",
              false);
    // Two pairs follow the count, "4" with "Highest" and "5" with "Urgent"; the load test later
    // asks for member "5".
    p.i32(1).i32(2).str("4").str("Highest").str("5").str("Urgent");
    FieldHead(p, "TTMFilterItemField_Date", "{F1000000-0000-0000-0000-000000000004}", "FDueDate",
              false);
    // A date field has a fixed length whatever its mode: one number, three dates as doubles, two
    // more numbers and a byte. Dates that are not used are written as 0, not left out.
    p.i32(1).f64(0).f64(0).f64(0).i32(3).i32(0).u8(1);

    p.str("{F2000000-0000-0000-0000-000000000000}").str("Due before June").i32(2);
    FieldHead(p, "TTMFilterItemField_Date", "{F2000000-0000-0000-0000-000000000001}", "FDueDate",
              false);
    // The same shape as the date field above, this time with a real date in the third double.
    p.i32(2).f64(0).f64(0).f64(Make(2024, 6, 1)).i32(0).i32(2).u8(0);
    FieldHead(p, "TTMFilterItemField_Array", "{F2000000-0000-0000-0000-000000000002}", "FStatus",
              false);
    p.i32(0).i32(1).str("1").str("Open");
    return p.bytes();
}

QByteArray Layouts()
{
    ByteWriter l;
    // The number of layouts comes first, and each layout gives its name, a number and its column
    // count before the columns.
    l.i32(2);
    l.str("Compact").i32(0).i32(4);
    l.str("gridTaskViewColumnTasksDone").u8(1).i32(55).i32(-1);
    l.str("gridTaskViewColumnTasksName").u8(1).i32(300).i32(-1);
    // The last number of a column is its group index: 0 makes this the first grouping column,
    // while the others have -1 for no grouping.
    l.str("gridTaskViewColumnTaskGroupImage").u8(0).i32(120).i32(0);
    l.str("gridTaskViewColumnTasksdue_date").u8(1).i32(150).i32(-1);
    // Sort entries are one string with a line end after each, which the kernel reads as a list
    // with the single entry "3=2".
    l.str("3=2\r\n");
    l.str("Review").i32(0).i32(2);
    // The double l belongs to the stored name. The load test looks for exactly this spelling, and
    // a file holding it would not match any other.
    l.str("gridTaskViewColumnTaskDateComplleted").u8(1).i32(130).i32(-1);
    l.str("gridTaskViewColumnTaskEstimatedTime").u8(1).i32(100).i32(-1);
    l.str("");
    // After the layouts come two strings; the first names the layout that MappedCurrent(0) has to
    // find.
    l.str("Compact").str("");
    return l.bytes();
}

// The committed fixture, written field by field from the format tables.
QByteArray FullFixture()
{
    FixtureTask open;
    open.id = "{70000000-0000-0000-0000-000000000001}";
    open.name = "Send the report";
    open.plainNote = "first line\r\nsecond line\r\n";
    open.richNote = "{\\rtf1 first line}\r\n";
    open.priority = 4;
    open.isDueDate = true;
    open.dueDate = Make(2024, 5, 8, 9, 0);
    open.storedDueDate = open.dueDate;
    // Tasks refer to their category by id. This is "Reports", a child of "Work", so the link must
    // also be found below the top level.
    open.category = "{C0000000-0000-0000-0000-000000000002}";
    open.complete = 40;
    open.status = 1;
    open.url = "https://example.org/report";
    open.estimated = 1.5;
    open.actual = 0.25;
    open.created = Make(2024, 5, 1, 8, 0);
    open.opened = Make(2024, 5, 2, 8, 0);
    open.modified = Make(2024, 5, 3, 8, 0);
    open.reminderDate = Make(2024, 5, 8);
    // In a count of days that starts on 30 December 1899, a time on that very day is a bare
    // fraction: 8:30 is 8.5 / 24, about 0.354.
    open.reminderTime = Make(1899, 12, 30, 8, 30);

    FixtureTask done;
    done.id = "{70000000-0000-0000-0000-000000000002}";
    done.name = "Call Ann";
    done.done = true;
    done.status = 5;
    done.complete = 100;
    done.category = "{C0000000-0000-0000-0000-000000000001}";
    done.created = Make(2024, 4, 1, 8, 0);
    done.opened = Make(2024, 4, 2, 8, 0);
    done.completed = Make(2024, 4, 3, 8, 0);
    done.modified = Make(2024, 4, 3, 8, 0);

    // Has to be filled before "Work", which takes a copy of it as its child.
    FixtureCategory reports{"{C0000000-0000-0000-0000-000000000002}", "Reports", 3, {{0, 1}}, {}};
    FixtureCategory work{
        "{C0000000-0000-0000-0000-000000000001}", "Work", 2, {{0, 1}, {1, 0}}, {reports}};
    FixtureCategory home{"{C0000000-0000-0000-0000-000000000003}", "Home", 1, {}, {}};
    // The chained calls follow the order of the sections in the file. The load test expects a save
    // to give the same bytes, so 22 has to be the version the kernel writes.
    return DbFixture(22)
        .Header()
        .Categories({work, home})
        .Tasks({open, done})
        .Raw(DbFixture::FilterSection(CurrentFilterFields(), 2, 2, Presets()))
        .Resources({{"{50000000-0000-0000-0000-000000000001}", "Ann", "ann@example.org", "", "",
                     "Editor", "", "Sales"}})
        .Assignments(
            {{"{A0000000-0000-0000-0000-000000000001}", "",
              "{50000000-0000-0000-0000-000000000001}", "{70000000-0000-0000-0000-000000000001}"}})
        .Raw(Layouts())
        .bytes();
}

} // namespace

TEST(StoredNames, DatabaseFixtureIsTheOneFromTheFormatTables)
{
    // Ties the committed file to the code above: whoever changes one of them alone gets a failure
    // here.
    EXPECT_EQ(ReadFixture("full-v22.qmdb"), FullFixture());
}

// Loads the fixture, looks up fields and columns by their stored names, then saves and compares
// bytes. The lookups tell which name went wrong; the comparison catches the rest.
TEST(StoredNames, DatabaseFixtureLoadsEveryFieldKindAndLayoutAndSavesTheSameBytes)
{
    Kernel kernel;
    kernel.SetStream(std::make_unique<MemoryDatabase>(ReadFixture("full-v22.qmdb")));
    ASSERT_TRUE(kernel.Load(false));

    FilterManager* filters = kernel.Filters();
    ASSERT_EQ(filters->PresetCount(), 2);
    const struct
    {
        int preset;
        const char* field;
        const char* kind;
    } kinds[] = {
        {0, "FDone", "TTMFilterItemField_Integer"},   {0, "FTaskName", "TTMFilterItemField_String"},
        {0, "FPriority", "TTMFilterItemField_Array"}, {0, "FDueDate", "TTMFilterItemField_Date"},
        {1, "FDueDate", "TTMFilterItemField_Date"},   {1, "FStatus", "TTMFilterItemField_Array"},
    };
    for (const auto& k : kinds) {
        const FilterItemField* field =
            filters->Preset(k.preset)->FindField(QString::fromLatin1(k.field));
        // Stops the test here, since the next check would follow a null pointer.
        ASSERT_NE(field, nullptr) << k.field;
        EXPECT_EQ(field->KindClass(), QString::fromLatin1(k.kind)) << k.field;
    }
    EXPECT_EQ(filters->Preset(0)->GetName(), QStringLiteral("Urgent and open"));
    // The cast gives null both for a field that is not found and for one of another kind, so one
    // ASSERT covers the two cases.
    const auto* priority = dynamic_cast<const FilterItemField_Array*>(
        filters->Preset(0)->FindField(QStringLiteral("FPriority")));
    ASSERT_NE(priority, nullptr);
    EXPECT_TRUE(priority->HasMember(QStringLiteral("5")));
    // The system flag was written as 1 for this field of the current filter.
    EXPECT_TRUE(filters->WorkItem()->FindField(QStringLiteral("FCategory"))->IsSystem());

    ColumnListList* layouts = kernel.ColumnLayouts();
    ASSERT_EQ(layouts->Count(), 2);
    EXPECT_EQ(layouts->MappedCurrent(0), layouts->FindByName(QStringLiteral("Compact")));
    const ColumnList* compact = layouts->FindByName(QStringLiteral("Compact"));
    ASSERT_EQ(compact->Columns().size(), 4u);
    EXPECT_EQ(compact->Columns()[2].Name, QStringLiteral("gridTaskViewColumnTaskGroupImage"));
    EXPECT_EQ(compact->Columns()[2].GroupIndex, 0);
    EXPECT_EQ(compact->SortLines, QStringList{QStringLiteral("3=2")});
    EXPECT_EQ(layouts->FindByName(QStringLiteral("Review"))->Columns()[0].Name,
              QStringLiteral("gridTaskViewColumnTaskDateComplleted"));

    ASSERT_EQ(kernel.Tasks()->Count(), 2);
    Task* assigned = kernel.Tasks()->Items(0);
    // The fixture's task does not contain the name "Ann"; it is reached through the assignment,
    // which links the task's id to the resource's id.
    kernel.Tasks()->RefreshTaskAssignmentTexts(assigned);
    EXPECT_EQ(assigned->GetAssignedResources(), QStringLiteral("Ann"));

    kernel.Save();
    const auto* stored = static_cast<MemoryDatabase*>(kernel.GetStream());
    // Saving without a change must reproduce the file, including the values that no check above
    // looks at.
    EXPECT_EQ(stored->Bytes(), FullFixture());
}

TEST(StoredNames, PlacementFileKeepsItsSectionsAndKeys)
{
    // A form's placement file is named after the form's stored name, never
    // after a class of the code.
    Settings placement(FixturePath("Dsk/TFrmMain.dsk"));
    // Each default differs from the expected value, here 0 against 120, so a renamed section or
    // key fails and cannot pass by falling back to the default.
    EXPECT_EQ(placement.Read(QStringLiteral("Default"), QStringLiteral("Left"), 0), 120);
    EXPECT_EQ(placement.Read(QStringLiteral("Default"), QStringLiteral("Top"), 0), 80);
    EXPECT_EQ(placement.Read(QStringLiteral("Default"), QStringLiteral("Width"), 0), 1180);
    EXPECT_EQ(placement.Read(QStringLiteral("Default"), QStringLiteral("Height"), 0), 720);
    EXPECT_EQ(placement.Read(QStringLiteral("Default"), QStringLiteral("Maximized"), true), false);
    EXPECT_EQ(placement.Read(QStringLiteral("Tray"), QStringLiteral("HintCount"), 5), 3);
}

} // namespace quill
