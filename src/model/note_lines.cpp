/*
 * Keeps a note in one of two forms, the stored text or its lines, with mSplit telling which one
 * holds the content. HasText, WriteTo and TextBytes work on the form at hand, while Lines and a
 * comparison that involves a split note turn the text into lines once and for good.
 */
#include "note_lines.h"

#include "base/archive.h"

#include <algorithm>

namespace quill {

NoteLines NoteLines::FromStored(const QString& text)
{
    NoteLines note;
    if (text.isEmpty())
        return note;
    if (!text.endsWith(QStringLiteral("\r\n"))) {
        note.mLines = Archive::SplitLines(text);
        return note;
    }
    note.mStored = text;
    note.mSplit = false;
    return note;
}

bool NoteLines::HasText() const
{
    const auto blank = [](QChar c) { return c.isSpace(); };
    if (!mSplit)
        return !std::all_of(mStored.begin(), mStored.end(), blank);
    return std::any_of(mLines.begin(), mLines.end(), [&](const QString& line) {
        return !std::all_of(line.begin(), line.end(), blank);
    });
}

void NoteLines::WriteTo(Archive& arch) const
{
    if (mSplit)
        arch.WriteLines(mLines);
    else
        arch.WriteString(mStored);
}

bool NoteLines::operator==(const NoteLines& other) const
{
    if (!mSplit && !other.mSplit)
        return mStored == other.mStored;
    return Lines() == other.Lines();
}

qsizetype NoteLines::TextBytes() const
{
    if (!mSplit)
        return mStored.size() * qsizetype(sizeof(QChar));
    qsizetype bytes = 0;
    for (const QString& line : mLines)
        bytes += line.size() * qsizetype(sizeof(QChar)) + qsizetype(sizeof(QString));
    return bytes;
}

void NoteLines::SplitStored() const
{
    // The lines are made from the text, so it is cleared only afterwards. Even a const read may
    // come here and change the fields.
    mLines = Archive::SplitLines(mStored);
    mStored.clear();
    mSplit = true;
}

} // namespace quill
