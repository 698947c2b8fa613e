#include "base/archive.h"
#include "model/note_lines.h"
#include "support/qt_print.h"

#include <QBuffer>
#include <functional>
#include <gtest/gtest.h>

namespace quill {

namespace {

QByteArray Written(const std::function<void(Archive&)>& write)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    Archive arch(&buffer);
    write(arch);
    return buffer.data();
}

} // namespace

// A note read from a file behaves as its lines would, whether or not it has
// been split yet, and is written back as the lines would be.
TEST(NoteLines, AStoredNoteIsItsLinesWhenReadAndWritten)
{
    const struct
    {
        QString stored;
        bool hasText;
    } cases[] = {
        {QString(), false},
        {QStringLiteral("one line\r\n"), true},
        {QStringLiteral("first\r\nsecond\r\n"), true},
        {QStringLiteral("no line end"), true},
        {QStringLiteral("a blank line follows\r\n\r\n"), true},
        {QStringLiteral(" \r\n\t\r\n"), false},
        {QStringLiteral("bare\nline feeds\r\n"), true},
    };
    for (const auto& c : cases) {
        const QStringList lines = Archive::SplitLines(c.stored);
        const QByteArray expected =
            Written([&](Archive& a) { a.WriteString(Archive::JoinLines(lines)); });
        const NoteLines note = NoteLines::FromStored(c.stored);
        EXPECT_EQ(note.IsEmpty(), lines.isEmpty()) << c.stored.toStdString();
        EXPECT_EQ(note.HasText(), c.hasText) << c.stored.toStdString();
        EXPECT_EQ(Written([&](Archive& a) { note.WriteTo(a); }), expected)
            << c.stored.toStdString();

        NoteLines split = note;
        EXPECT_EQ(split.Lines(), lines) << c.stored.toStdString();
        EXPECT_EQ(split.HasText(), c.hasText) << c.stored.toStdString();
        EXPECT_EQ(Written([&](Archive& a) { split.WriteTo(a); }), expected)
            << c.stored.toStdString();

        // A change to the lines is written; a copy taken before keeps the note.
        split.Lines().append(QStringLiteral("added"));
        EXPECT_EQ(Written([&](Archive& a) { split.WriteTo(a); }),
                  Written([&](Archive& a) { a.WriteString(Archive::JoinLines(split.Lines())); }));
        EXPECT_FALSE(split.IsEmpty());
        EXPECT_EQ(Written([&](Archive& a) { note.WriteTo(a); }), expected)
            << c.stored.toStdString();
    }
}

} // namespace quill
