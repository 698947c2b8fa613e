/*
 * Builds the bytes of a database file of a chosen version for tests that read such files. The
 * constructor writes the version, and each section method then appends its part at once, so
 * callers must make the calls in the order of the file. The version also decides which fields a
 * section contains, so the same fixture structs serve old and new formats.
 */
#pragma once

#include "support/byte_writer.h"

#include <QStringList>
#include <vector>

namespace quill {

// Database bytes written field by field from the format tables, for any
// version, independent of the production writer.
struct FixtureCategory
{
    QByteArray id;
    QByteArray name;
    std::int32_t image = 0;
    // Pairs of a key and a flag byte, written from version 21 on.
    std::vector<std::pair<std::int32_t, std::uint8_t>> expanded;
    // A vector of the still incomplete struct is allowed here since C++17.
    std::vector<FixtureCategory> children;
};

struct FixtureTask
{
    QByteArray id;
    QByteArray name;
    QByteArray plainNote; // already with CR LF after each line
    std::uint8_t priority = 2;
    bool isDueDate = false;
    double dueDate = 0;
    bool done = false;
    QByteArray category;
    bool isReminder = false;
    double reminderDate = 0;
    double reminderTime = 0;
    QByteArray reminderFile;
    QByteArray reminderEMail;
    bool reminderMsgBox = true;
    std::int32_t complete = 0;
    std::uint8_t status = 0;
    double created = 0, opened = 0, completed = 0, modified = 0;
    QByteArray url;
    // v12+: the rule list bytes (count and rules) and the kinds
    QByteArray rules = ByteWriter().i32(0).bytes();
    std::int32_t recurrenceKind = 5;
    std::int32_t lastRecurrenceKind = 5;
    // v13+
    std::int32_t reminderKind = 0, leadValue = 1, leadUnit = 0;
    double alarmBase = 0, alarmTime = 0;
    // v14+
    double storedDueDate = 0;
    // v17+
    QByteArray richNote;
    // v18+
    double estimated = 0, actual = 0;
};

class DbFixture
{
public:
    // The version is both written and kept, because later sections choose their fields by it.
    explicit DbFixture(std::int32_t version) : v(version) { w.i32(version); }

    DbFixture& Header(bool passwordFlag = false, const QByteArray& password = {},
                      std::uint8_t owner = 1)
    {
        // The flag is not derived from the password, so a test can set either without the other.
        w.u8(owner).u8(passwordFlag ? 1 : 0).str(password);
        return *this;
    }
    DbFixture& Categories(const std::vector<FixtureCategory>& top)
    {
        WriteChildren(top);
        return *this;
    }
    DbFixture& Tasks(const std::vector<FixtureTask>& tasks)
    {
        w.i32(static_cast<std::int32_t>(tasks.size()));
        for (const auto& t : tasks)
            WriteTask(t);
        return *this;
    }
    // Versions 7 to 18.
    DbFixture& LegacyFilter()
    {
        // Fixed content whatever the version. The 2 has to agree with the two strings after it.
        w.u8(1).f64(2.5).u8(0).i32(2).str("one").str("two");
        return *this;
    }
    // Versions 19+: raw filter section bytes.
    DbFixture& Raw(const QByteArray& bytes)
    {
        // Adds no length of its own; FilterSection builds bytes that can be passed here.
        w.raw(bytes);
        return *this;
    }
    DbFixture& Resources(const std::vector<QByteArrayList>& resources)
    {
        w.i32(static_cast<std::int32_t>(resources.size()));
        // value() gives an empty string past the end of the list, so a test may list just the
        // leading fields of a resource. Version 8 gets six strings, version 10 seven and version
        // 11 eight.
        for (const auto& r : resources) {
            // Id, Name, EMail, Address, Phone, JobTitle, TodoFileName (v9+), Department (v11+)
            for (int i = 0; i < 6; ++i)
                w.str(r.value(i));
            if (v >= 9)
                w.str(r.value(6));
            if (v >= 11)
                w.str(r.value(7));
        }
        return *this;
    }
    DbFixture& Assignments(const std::vector<QByteArrayList>& assignments)
    {
        w.i32(static_cast<std::int32_t>(assignments.size()));
        for (const auto& a : assignments)
            for (int i = 0; i < 4; ++i)
                w.str(a.value(i));
        return *this;
    }
    DbFixture& EmptyLayouts()
    {
        w.i32(0).str("").str("");
        return *this;
    }

    // A filter section with a current filter holding the given fields bytes.
    static QByteArray FilterSection(const QByteArray& currentFields, std::int32_t fieldCount,
                                    std::int32_t presets = 0, const QByteArray& presetBytes = {})
    {
        // Uses a writer of its own, so the result joins a file only when passed to Raw. Both
        // counts are written as given and must match the bytes supplied with them.
        ByteWriter s;
        s.str("{AAAAAAAA-0000-0000-0000-000000000001}").str("");
        s.str("{AAAAAAAA-0000-0000-0000-000000000002}")
            .str("WorkItem")
            .i32(fieldCount)
            .raw(currentFields);
        s.i32(presets).raw(presetBytes);
        return s.bytes();
    }

    // Refers to the fixture's own buffer; copy it if the bytes must outlive a temporary fixture.
    const QByteArray& bytes() const { return w.bytes(); }

private:
    // Writes a count, then each category followed by its whole subtree. A with child A1, then B,
    // gives 2, A, 1, A1, 0, B, 0; the zeros end the recursion.
    void WriteChildren(const std::vector<FixtureCategory>& children)
    {
        w.i32(static_cast<std::int32_t>(children.size()));
        for (const auto& c : children) {
            w.str(c.id).str(c.name).i32(c.image);
            // For older versions the pairs are left out, even if the test filled them in.
            if (v >= 21) {
                w.i32(static_cast<std::int32_t>(c.expanded.size()));
                for (const auto& [key, value] : c.expanded)
                    w.i32(key).u8(value);
            }
            WriteChildren(c.children);
        }
    }
    void WriteTask(const FixtureTask& t)
    {
        w.str(t.id)
            .str(t.name)
            .str(t.plainNote)
            .u8(t.priority)
            .u8(t.isDueDate)
            .f64(t.dueDate)
            .u8(t.done);
        w.str(t.category)
            .u8(t.isReminder)
            .f64(t.reminderDate)
            .f64(t.reminderTime)
            .str(t.reminderFile);
        w.str(t.reminderEMail).u8(t.reminderMsgBox).i32(t.complete).u8(t.status);
        w.f64(t.created).f64(t.opened).f64(t.completed).f64(t.modified).str(t.url);
        // The version checks add up and their order is the byte order: version 14 gets the first
        // three groups but no rich note. The rules go in raw because they already start with their
        // own count.
        if (v >= 12)
            w.raw(t.rules).i32(t.recurrenceKind).i32(t.lastRecurrenceKind);
        if (v >= 13)
            w.i32(t.reminderKind)
                .i32(t.leadValue)
                .i32(t.leadUnit)
                .f64(t.alarmBase)
                .f64(t.alarmTime);
        if (v >= 14)
            w.f64(t.storedDueDate);
        if (v >= 17)
            w.str(t.richNote);
        if (v >= 18)
            w.f64(t.estimated).f64(t.actual);
    }

    std::int32_t v;
    ByteWriter w;
};

} // namespace quill
