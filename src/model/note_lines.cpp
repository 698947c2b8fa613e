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

void NoteLines::SplitStored() const
{
    mLines = Archive::SplitLines(mStored);
    mStored.clear();
    mSplit = true;
}

} // namespace quill
