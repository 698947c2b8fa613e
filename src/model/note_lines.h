#pragma once

#include <QString>
#include <QStringList>

namespace quill {

class Archive;

// A note's lines. A note read from a file stays the one text it was stored
// as (each line followed by CR LF) until its lines are asked for: most
// notes are only ever written back.
class NoteLines
{
public:
    NoteLines() = default;
    NoteLines(const QStringList& lines) : mLines(lines) {} // NOLINT: a note is its lines
    // The text as stored; a text that the lines would not give back exactly
    // is split at once.
    static NoteLines FromStored(const QString& text);

    QStringList& Lines()
    {
        Split();
        return mLines;
    }
    const QStringList& Lines() const
    {
        Split();
        return mLines;
    }
    bool IsEmpty() const { return mSplit ? mLines.isEmpty() : mStored.isEmpty(); }
    // Whether any line holds more than blanks.
    bool HasText() const;
    // Writes the note as stored text, splitting nothing.
    void WriteTo(Archive& arch) const;
    // Equal notes write the same text; two stored texts are compared as they are.
    bool operator==(const NoteLines& other) const;
    // About the memory its text takes, in bytes.
    qsizetype TextBytes() const;

private:
    void Split() const
    {
        if (!mSplit)
            SplitStored();
    }
    void SplitStored() const;

    mutable QString mStored;
    mutable QStringList mLines;
    mutable bool mSplit = true;
};

} // namespace quill
