#pragma once

#include <QString>

class QTextDocument;

// Task notes as rich text in the RTF that Windows RichEdit reads and writes:
// paragraphs, bold, italic, underline, font, size, colour, alignment and
// bullet lists. Everything else in a note is read past without showing.
namespace quill::Rtf {

// Reads RTF source into `document`, which is cleared first. False when the
// text is not RTF or cannot be parsed; the document is then left empty and
// the caller falls back to the plain note.
bool Read(const QString& source, QTextDocument& document);

// The document as RTF of the same subset, readable by older builds that use
// Windows RichEdit (ASCII only: everything else escaped).
QString Write(const QTextDocument& document);

} // namespace quill::Rtf
