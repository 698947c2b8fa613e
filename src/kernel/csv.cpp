/*
 * Reads tasks from CSV text and writes them back, with every value in double quotes. On import the
 * parser works out the encoding, feeds the bytes in chunks through a state machine and calls back
 * for each record begun and each field finished. The first record fixes which column each position
 * holds; the fields of later records are applied one by one to the current task. That task is
 * announced only when the next record begins or the input ends, so the import closes the last
 * record itself. Export walks the tasks the other way, and both directions share one table of
 * column names.
 */
#include "csv.h"

#include "base/archive.h"
#include "base/atomic_file.h"
#include "base/clock.h"
#include "base/text_format.h"
#include "kernel/kernel.h"
#include "model/category_manager.h"
#include "model/task.h"
#include "model/task_manager.h"

#include <QBuffer>
#include <QIODevice>
#include <QScopeGuard>
#include <QStringDecoder>
#include <cstring>

namespace quill {

using namespace DateUtil;

namespace {

// Indexed by CSVColumn, so the names must stand in the order of the enum. The row of values built
// in Export follows the same order; a new column has to go into all three at the same place.
constexpr const char* kColumnNames[ccColumnCount] = {"id",
                                                     "name",
                                                     "priority",
                                                     "due_date",
                                                     "estimated_time",
                                                     "actual_time",
                                                     "done",
                                                     "category",
                                                     "reminder_datetime",
                                                     "reminder_file",
                                                     "complete",
                                                     "daysLeft",
                                                     "status",
                                                     "reminder_msgbox",
                                                     "link_file",
                                                     "note",
                                                     "note_rtf",
                                                     "date_created",
                                                     "date_opened",
                                                     "date_modified",
                                                     "date_completed"};

QString DateTimeText(DateTime value)
{
    return FormatIso(value);
}

// "yyyy-mm-dd hh:mm:ss"; a value that does not parse gives the current moment.
DateTime ParseDateTime(const QString& text)
{
    bool ok = false;
    const DateTime value = Parse(text, &ok);
    return ok ? value : Clock::Now();
}

// Takes the decimal separator of the current settings as well as a point. With a comma as
// separator, "1,5" becomes "1.5" and gives 1.5. Text that is still no number, such as "1.234,5",
// which turns into "1.234.5", gives 0, as does an empty value.
double ParseNumber(const QString& text)
{
    QString plain = text.trimmed();
    const QChar separator = TextFormat::Settings().decimalSeparator;
    if (separator != QLatin1Char('.'))
        plain.replace(separator, QLatin1Char('.'));
    bool ok = false;
    const double value = plain.toDouble(&ok);
    return ok ? value : 0;
}

// Puts the value in quotes and doubles the quotes inside it, which is the form Feed undoes: a"b is
// written as "a""b".
void AppendQuoted(QString& line, const QString& value)
{
    line += QLatin1Char('"');
    if (value.contains(QLatin1Char('"'))) {
        // QString::replace works in place, so the caller's constant value is copied first; values
        // without a quote skip the copy.
        QString doubled = value;
        line += doubled.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    } else {
        line += value;
    }
    line += QLatin1Char('"');
}

QString Quoted(const QString& value)
{
    QString text;
    AppendQuoted(text, value);
    return text;
}

} // namespace

// --- Parser ---------------------------------------------------------------

void CSVParser::ReportField()
{
    // Decodes one whole field at a time, so a character split between two chunks is complete again
    // by now.
    mConsumer->OnField(Archive::DecodeText(mField.constData(), mField.size()));
}

// The state and the field read so far outlive the call, so a field, a doubled quote or a line end
// may be split between two chunks at any byte.
void CSVParser::Feed(const char* data, qint64 size)
{
    for (qint64 i = 0; i < size; ++i) {
        const char byte = data[i];
        switch (mState) {
        case TCSVStateWaitBeginField:
            if (byte == '"') {
                mField.clear();
                mState = TCSVStateWaitEndField;
            }
            break;
        case TCSVStateWaitEndField: {
            // Take the run of bytes up to the next quote in one go.
            const auto* quote = static_cast<const char*>(
                std::memchr(data + i, '"', static_cast<std::size_t>(size - i)));
            // Without a quote in this chunk the run goes to its end and the field stays open for
            // the next call.
            const qint64 end = quote ? quote - data : size;
            // From here on the field is no longer copied; only the stream position where the rest
            // begins is kept. With full chunks of 65536 bytes and a field opened by the first byte
            // of the stream, 1048575 bytes are held after 16 chunks, and the 17th, if it holds no
            // quote, sets the mark at 1048576.
            if (mDeferredFrom < 0 && mSeekable && mField.size() + (end - i) > kFieldHeld)
                mDeferredFrom = mChunkPos + i;
            if (mDeferredFrom < 0)
                mField.append(data + i, end - i);
            else if (quote && !TakeDeferredField(mChunkPos + end))
                return;
            // The loop's own increment then steps over the quote, or past the end of the chunk
            // when there was none.
            i = end;
            if (quote)
                mState = TCSVStateWaitDelimetr;
            break;
        }
        // The quote just seen may close the field or be the first of a doubled pair; only the next
        // byte tells. A comma or line end reports the field, a second quote goes into it as one
        // quote and reopens it, and other bytes are skipped while the question stays open.
        case TCSVStateWaitDelimetr:
            if (byte == ',') {
                ReportField();
                mState = TCSVStateWaitBeginField;
            } else if (byte == '\r' || byte == '\n') {
                ReportField();
                mState = TCSVStateWaitBeginRecord;
            } else if (byte == '"') {
                mField.append('"');
                mState = TCSVStateWaitEndField;
            }
            break;
        // Line ends are skipped here, so CR LF ends one record rather than two and blank lines
        // make none. The record is announced at its opening quote, before any of its fields is
        // reported.
        case TCSVStateWaitBeginRecord:
            if (byte == '"') {
                mField.clear();
                mConsumer->OnBeginRecord();
                mState = TCSVStateWaitEndField;
            }
            break;
        }
    }
}

// Appends the part of the field left in the stream, from the mark up to the closing quote at
// `end`, to the bytes already held. The stream goes back to where it stood, because ParseBytes has
// already read past this point and continues from there. On failure the field is emptied and
// mReadFailed makes ParseBytes stop with an error.
bool CSVParser::TakeDeferredField(qint64 end)
{
    const qint64 resume = mStream->pos();
    const qint64 length = end - mDeferredFrom;
    const qsizetype held = mField.size();
    mField.resize(held + length);
    const bool ok = mStream->seek(mDeferredFrom) &&
                    mStream->read(mField.data() + held, length) == length && mStream->seek(resume);
    mDeferredFrom = -1;
    if (!ok) {
        mField.clear();
        mReadFailed = true;
    }
    return ok;
}

void CSVParser::Finish()
{
    // The last byte was a closing quote with no line end after it, so the field is complete and
    // still has to be reported.
    if (mState == TCSVStateWaitDelimetr) {
        ReportField();
        mState = TCSVStateWaitBeginRecord;
    }
    // An unterminated field at the end is dropped.
    mDeferredFrom = -1;
    mField.clear();
}

namespace {

enum class TextKind : std::uint8_t
{
    Bytes,
    Utf16LE,
    Utf16BE,
    NotText
};

// Tells the kind of text from the stream's first bytes. UTF-16 without a
// byte-order mark shows itself by the zero half of its ASCII characters (the
// quotes and commas at least) all falling on the same side.
TextKind Sniff(const QByteArray& head)
{
    if (head.startsWith("\xFF\xFE"))
        return TextKind::Utf16LE;
    if (head.startsWith("\xFE\xFF"))
        return TextKind::Utf16BE;
    // In little-endian text the zero half of an ASCII character is the second byte of the pair, at
    // an odd offset; in big-endian text it is the first.
    qsizetype evenZeros = 0;
    qsizetype oddZeros = 0;
    const qsizetype pairs = head.size() / 2;
    for (qsizetype i = 0; i < pairs * 2; i += 2) {
        evenZeros += head[i] == '\0';
        oddZeros += head[i + 1] == '\0';
    }
    // At least a quarter of the pairs must have the zero on this side, and the other side may have
    // at most an eighth as many, which leaves room for characters whose low byte is zero. The text
    // "id","name" has 11 characters: 11 odd zeros, no even ones, so it is little-endian. An empty
    // stream has no zeros and counts as Bytes.
    if (oddZeros * 4 >= pairs && oddZeros > 0 && evenZeros * 8 <= oddZeros)
        return TextKind::Utf16LE;
    if (evenZeros * 4 >= pairs && evenZeros > 0 && oddZeros * 8 <= evenZeros)
        return TextKind::Utf16BE;
    return head.contains('\0') ? TextKind::NotText : TextKind::Bytes;
}

// Always returns false, so a caller can store the reason and leave in one statement; `error` may
// be null.
bool Fail(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return false;
}

} // namespace

bool CSVParser::Parse(QString* error)
{
    mReadFailed = false;
    // Peeking leaves the bytes in the stream, so the chosen reader still starts at the first one.
    switch (Sniff(mStream->peek(4096))) {
    case TextKind::NotText:
        return Fail(error, QStringLiteral("it is not a text file"));
    case TextKind::Utf16LE:
        return ParseUtf16(false, error);
    case TextKind::Utf16BE:
        return ParseUtf16(true, error);
    case TextKind::Bytes:
        break;
    }
    return ParseBytes(error);
}

bool CSVParser::ParseBytes(QString* error)
{
    // Only a stream with random access can be read back by TakeDeferredField. The flag is cleared
    // on every way out, so bytes given to Feed directly are held in memory whatever the size of
    // the field.
    mSeekable = !mStream->isSequential();
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    while (true) {
        // Taken before the read, so that this position plus an offset in the chunk is the position
        // of that byte in the stream.
        mChunkPos = mStream->pos();
        const qint64 n = mStream->read(chunk.data(), chunk.size());
        if (n == 0)
            break;
        // Text holds no zero bytes: binary data is refused rather than
        // skipped as bytes outside quotes.
        if (n > 0 && std::memchr(chunk.constData(), '\0', static_cast<std::size_t>(n))) {
            Finish();
            mSeekable = false;
            return Fail(error, QStringLiteral("it is not a text file"));
        }
        if (n > 0)
            Feed(chunk.constData(), n);
        // A read error and a failed read-back inside Feed end the same way; fields reported before
        // stay reported.
        if (n < 0 || mReadFailed) {
            Finish();
            mSeekable = false;
            return Fail(error, mStream->errorString());
        }
    }
    Finish();
    mSeekable = false;
    return true;
}

// mSeekable stays false here: Feed gets converted bytes, whose offsets do not match positions in
// the stream, so a long field cannot be read back and is held whole.
bool CSVParser::ParseUtf16(bool bigEndian, QString* error)
{
    // The text is handed on as UTF-8, which every field decodes as it is.
    QStringDecoder decoder(bigEndian ? QStringDecoder::Utf16BE : QStringDecoder::Utf16LE);
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    while (true) {
        const qint64 n = mStream->read(chunk.data(), chunk.size());
        if (n < 0) {
            Finish();
            return Fail(error, mStream->errorString());
        }
        if (n == 0)
            break;
        // The decoder keeps its state between calls, so a code unit or surrogate pair cut by the
        // end of a chunk is completed by the next one.
        const QByteArray utf8 =
            QString(decoder.decode(QByteArrayView(chunk.constData(), n))).toUtf8();
        Feed(utf8.constData(), utf8.size());
    }
    Finish();
    return true;
}

// --- Import ---------------------------------------------------------------

namespace {

// A file in UTF-16 or UTF-32 says so with its byte order mark: its text
// comes in as UTF-8, what the parser reads. Null when there is no such mark.
std::optional<QByteArray> FromWideText(QIODevice* stream)
{
    const QByteArray head = stream->peek(4);
    std::optional<QStringConverter::Encoding> encoding;
    // UTF-32 is tested before UTF-16 because its little-endian mark begins with the same two
    // bytes, FF FE. The length is given since the mark contains zero bytes.
    if (head.startsWith(QByteArray("\xFF\xFE\x00\x00", 4)))
        encoding = QStringConverter::Utf32LE;
    else if (head.startsWith(QByteArray("\x00\x00\xFE\xFF", 4)))
        encoding = QStringConverter::Utf32BE;
    else if (head.startsWith("\xFF\xFE"))
        encoding = QStringConverter::Utf16LE;
    else if (head.startsWith("\xFE\xFF"))
        encoding = QStringConverter::Utf16BE;
    if (!encoding)
        return std::nullopt;
    // The mark is kept as a character, which the parser skips as bytes outside quotes. A file with
    // nothing but a mark therefore still gives some text, and an empty result stands for a
    // decoding error alone.
    QStringDecoder decode(*encoding, QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decode(stream->readAll());
    if (decode.hasError())
        return QByteArray();
    return text.toUtf8();
}

} // namespace

bool CSVImport::Import(QIODevice* stream, QString* error)
{
    // The converted text begins with the mark in UTF-8, which FromWideText does not take for a
    // wide one, so the second call goes straight on to the import.
    if (std::optional<QByteArray> text = FromWideText(stream)) {
        if (text->isEmpty()) {
            if (error)
                *error = QStringLiteral("it is not text in the encoding it names");
            return false;
        }
        QBuffer utf8(&*text);
        utf8.open(QIODevice::ReadOnly);
        return Import(&utf8, error);
    }
    const ClockFreeze importMoment;
    // Lives until the function returns, so the last record is finished inside the batch too.
    // Locals are destroyed in reverse order, so the category tables go before the batch ends.
    UpdateBatch batch(mKernel);
    mCategories.emplace(*mKernel->Categories());
    // Its tables are good for this import only.
    const auto forget = qScopeGuard([this] { mCategories.reset(); });
    mHeaderDone = false;
    mInHeader = false;
    mTask = nullptr;
    mModified.reset();
    mImported = mUpdated = 0;
    mColumns.clear();
    CSVParser parser(stream, this);
    const bool read = parser.Parse(error);
    // No further record will begin to close the last one. This runs after a failed read as well,
    // so the task already made is announced and counted.
    FinishRecord();
    return read;
}

// A file without quotes is no error to the parser, which just skips its bytes: Import returns true
// with both counts at 0.
QString CSVImport::NothingImportedText()
{
    return QStringLiteral("0 tasks imported: the file holds no task in the form Quillmate reads "
                          "(a line of column names, then one line a task, each value in double "
                          "quotes).");
}

void CSVImport::FinishRecord()
{
    // There is no task after the header, nor for a record that never completed a field; neither is
    // counted.
    if (!mTask)
        return;
    if (mModified)
        mTask->SetDateModified(*mModified);
    if (mTaskIsNew) {
        mKernel->Tasks()->NotifyTaskAdded(mTask);
        ++mImported;
    } else {
        mKernel->Tasks()->NotifyTaskChanged(mTask);
        ++mUpdated;
    }
    mTask = nullptr;
    mModified.reset();
}

void CSVImport::OnBeginRecord()
{
    FinishRecord();
    mFieldIndex = 0;
    // True for the first record alone, whose fields are column names; from the second record on
    // the fields are values.
    mInHeader = !mHeaderDone;
    if (!mHeaderDone) {
        mColumns.clear();
        mHeaderDone = true;
    }
}

void CSVImport::OnField(const QString& text)
{
    if (mInHeader) {
        // An unknown name still takes its place as ccIgnored, so later values keep their position:
        // "name","foo","priority" gives ccName, ccIgnored, ccPriority.
        mColumns.push_back(CSVExport::ColumnByName(text));
        return;
    }
    // Made only now, so that a record cut off inside its first field makes
    // no blank task.
    if (!mTask) {
        mTask = mKernel->Tasks()->CreateTask();
        mTaskIsNew = true;
    }
    // Fields beyond the last named column are dropped, and columns a short record does not reach
    // leave the task as it is.
    if (mFieldIndex < mColumns.size())
        Apply(mColumns[mFieldIndex], text);
    ++mFieldIndex;
}

void CSVImport::Apply(CSVColumn column, const QString& value)
{
    TaskManager* tasks = mKernel->Tasks();
    switch (column) {
    case ccId:
        // The export writes the id first, so nothing else has been set yet on the task that is
        // deleted here. When two records of a file carry the same id, the first makes the task and
        // the second updates it, which counts as one imported and one updated.
        if (Task* existing = tasks->FindById(value); existing && existing != mTask) {
            // The record updates that task from here on; the task made for it goes.
            tasks->DeleteAt(tasks->IndexOf(mTask));
            mTask = existing;
            mTaskIsNew = false;
        } else {
            mTask->SetId(value);
        }
        break;
    case ccName:
        mTask->SetName(value);
        break;
    case ccPriority: {
        // Matched by the exact text of each level; a text that fits none gives prNormal.
        std::uint8_t priority = prNormal;
        for (std::uint8_t p = prLowest; p <= prUrgent; ++p)
            if (PriorityText(p) == value)
                priority = p;
        mTask->SetPriority(priority);
        break;
    }
    case ccDueDate:
        // An empty value is how the export writes a task without a due date; the flag goes off and
        // the date itself is set to the current moment.
        mTask->SetIsDueDate(!value.isEmpty());
        mTask->SetDueDate(value.isEmpty() ? Clock::Now() : ParseDateTime(value));
        break;
    case ccEstimatedTime:
        mTask->SetEstimatedTime(ParseNumber(value));
        break;
    case ccActualTime:
        mTask->SetActualTime(ParseNumber(value));
        break;
    case ccDone:
        mTask->SetDone(value == QStringLiteral("True"));
        break;
    case ccCategory:
        // A task that already has a category keeps it, so updating by id does not move a task. The
        // category is announced only after the task was put into it.
        if (!mTask->GetCategory()) {
            CategoryManager* categories = mKernel->Categories();
            bool created = false;
            Category* category = mCategories->FindOrCreateByName(value, created);
            mTask->SetCategory(category);
            if (created)
                categories->NotifyAdded(category);
            else
                categories->NotifyChanged(category);
        }
        break;
    case ccReminderDateTime:
        if (value.isEmpty()) {
            mTask->SetIsReminder(false);
        } else {
            // Splits the moment into its day and the rest: "2024-03-05 14:30:00" gives 5 March as
            // the date and 14:30 as the time.
            const DateTime moment = ParseDateTime(value);
            mTask->SetIsReminder(true);
            mTask->SetReminderDate(DatePart(moment));
            mTask->SetReminderTime(moment - DatePart(moment));
        }
        break;
    case ccReminderFile:
        mTask->SetReminderFile(value);
        break;
    case ccComplete: {
        bool ok = false;
        // Anything besides the number makes the conversion fail, so "50%" gives 0, not 50.
        const int complete = value.trimmed().toInt(&ok);
        mTask->SetComplete(ok ? complete : 0);
        break;
    }
    case ccStatus: {
        // As with the priority, a text that fits no status falls back, here to stCreated.
        std::uint8_t status = stCreated;
        for (std::uint8_t s = stCreated; s <= stOk; ++s)
            if (StatusText(s) == value)
                status = s;
        mTask->SetStatus(status);
        break;
    }
    case ccReminderMsgBox:
        mTask->SetReminderMsgBox(value == QStringLiteral("True"));
        break;
    case ccLinkFile:
        mTask->SetURL(value);
        break;
    case ccNote:
        // A note may span lines: Feed treats line ends inside quotes as part of the field.
        mTask->SetNotePlainText(Archive::SplitLines(value));
        break;
    case ccNoteRtf:
        mTask->SetNoteRTFText(Archive::SplitLines(value));
        break;
    case ccDateCreated:
        mTask->SetDateCreated(ParseDateTime(value));
        break;
    case ccDateOpened:
        mTask->SetDateOpened(ParseDateTime(value));
        break;
    case ccDateModified:
        // Only kept for now; FinishRecord sets it once the other columns are done.
        mModified = ParseDateTime(value);
        break;
    case ccDateCompleted:
        mTask->SetDateCompleted(ParseDateTime(value));
        break;
    // Unknown columns end here, and so does ccDaysLeft, which is written by the export but not
    // read back.
    default:
        break;
    }
}

// --- Export ---------------------------------------------------------------

QString CSVExport::ColumnName(CSVColumn column)
{
    // The enum also holds ccIgnored (-1) and ccColumnCount, which are no places in the table; both
    // give an empty name.
    return column >= 0 && column < ccColumnCount ? QString::fromLatin1(kColumnNames[column])
                                                 : QString();
}

// The name must match exactly, including case: "daysLeft" is found, "daysleft" gives ccIgnored.
CSVColumn CSVExport::ColumnByName(const QString& name)
{
    for (int c = 0; c < ccColumnCount; ++c)
        if (name == QLatin1String(kColumnNames[c]))
            return static_cast<CSVColumn>(c);
    return ccIgnored;
}

void CSVExport::Export(QIODevice* stream, const std::vector<Task*>* tasks) const
{
    QString header;
    for (int c = 0; c < ccColumnCount; ++c)
        header +=
            (c ? QStringLiteral(",") : QString()) + Quoted(QString::fromLatin1(kColumnNames[c]));
    QByteArray out = header.toUtf8() + '\r';

    QString text;
    auto line = [&text](Task* t) {
        // The columns have room for one date and time, so only a reminder at a fixed moment is
        // written; otherwise its date and file stay empty.
        const bool fixedReminder = t->GetIsReminder() && t->GetReminderKind() == rmAtMoment;
        // In the order of CSVColumn, since the loop below writes them by index under the header's
        // names.
        const QString values[ccColumnCount] = {
            t->GetId(),
            t->GetName(),
            t->GetPriorityStr(),
            t->GetIsDueDate() ? DateTimeText(t->GetDueDate()) : QString(),
            TextFormat::Number(t->GetEstimatedTime()),
            TextFormat::Number(t->GetActualTime()),
            t->GetDone() ? QStringLiteral("True") : QStringLiteral("False"),
            t->GetCategory() ? t->GetCategory()->GetName() : QString(),
            fixedReminder ? DateTimeText(Combine(DatePart(t->GetReminderDate()),
                                                 TimePart(t->GetReminderTime())))
                          : QString(),
            fixedReminder ? t->GetReminderFile() : QString(),
            QString::number(t->GetComplete()),
            t->GetDaysLeftStr(),
            t->GetStatusStr(),
            t->GetReminderMsgBox() ? QStringLiteral("True") : QStringLiteral("False"),
            t->GetURL(),
            Archive::JoinLines(t->NotePlainText()),
            Archive::JoinLines(t->NoteRTFText()),
            DateTimeText(t->GetDateCreated()),
            DateTimeText(t->GetDateOpened()),
            DateTimeText(t->GetDateModified()),
            DateTimeText(t->GetDateCompleted()),
        };
        text.resize(0); // keeps its capacity from line to line
        for (int c = 0; c < ccColumnCount; ++c) {
            if (c)
                text += QLatin1Char(',');
            AppendQuoted(text, values[c]);
        }
        text += QLatin1Char('\r');
        return text.toUtf8();
    };

    // Lines gather in `out` until 64 KiB are reached, which bounds the memory for a long list and
    // avoids a write for each task.
    auto flush = [&](bool force) {
        if (out.size() < (1 << 16) && !force)
            return;
        // A short write counts as a failure. What was written before the throw stays in the
        // stream.
        if (stream->write(out) != out.size())
            throw ArchWriteError(WriteFailureOf(*stream).toStdString());
        out.clear();
    };
    // A null pointer means all tasks, while an empty vector gives a file with the header alone.
    if (tasks) {
        for (Task* t : *tasks) {
            out += line(t);
            flush(false);
        }
    } else {
        TaskManager* all = mKernel->Tasks();
        for (int i = 0; i < all->Count(); ++i) {
            out += line(all->Items(i));
            flush(false);
        }
    }
    // Writes what is left below the threshold; for a short list this is the only write.
    flush(true);
}

} // namespace quill
