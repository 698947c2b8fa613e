#include "csv.h"

#include "base/archive.h"
#include "base/clock.h"
#include "base/text_format.h"
#include "kernel/kernel.h"
#include "model/category_manager.h"
#include "model/task.h"
#include "model/task_manager.h"

#include <QIODevice>
#include <cstring>

namespace quill {

using namespace DateUtil;

namespace {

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

void AppendQuoted(QString& line, const QString& value)
{
    line += QLatin1Char('"');
    if (value.contains(QLatin1Char('"'))) {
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
    mConsumer->OnField(Archive::DecodeText(mField.constData(), mField.size()));
}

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
            const qint64 end = quote ? quote - data : size;
            mField.append(data + i, end - i);
            i = end;
            if (quote)
                mState = TCSVStateWaitDelimetr;
            break;
        }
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

void CSVParser::Finish()
{
    if (mState == TCSVStateWaitDelimetr) {
        ReportField();
        mState = TCSVStateWaitBeginRecord;
    }
}

bool CSVParser::Parse()
{
    char chunk[1 << 16];
    while (true) {
        const qint64 n = mStream->read(chunk, sizeof chunk);
        if (n < 0) {
            Finish();
            return false;
        }
        if (n == 0)
            break;
        Feed(chunk, n);
    }
    Finish();
    return true;
}

// --- Import ---------------------------------------------------------------

bool CSVImport::Import(QIODevice* stream)
{
    const ClockFreeze importMoment;
    UpdateBatch batch(mKernel);
    mCategoryByName.clear();
    mHeaderDone = false;
    mTask = nullptr;
    mColumns.clear();
    CSVParser parser(stream, this);
    return parser.Parse();
}

void CSVImport::OnBeginRecord()
{
    if (!mHeaderDone) {
        mTask = nullptr;
        mColumns.clear();
        mHeaderDone = true;
        return;
    }
    mTask = mKernel->GetTaskManager()->CreateTask();
    mFieldIndex = 0;
}

void CSVImport::OnField(const QString& text)
{
    if (!mTask) {
        if (mHeaderDone)
            mColumns.push_back(CSVExport::ColumnByName(text));
        return;
    }
    if (mFieldIndex < mColumns.size())
        Apply(mColumns[mFieldIndex], text);
    ++mFieldIndex;
}

void CSVImport::Apply(CSVColumn column, const QString& value)
{
    TaskManager* tasks = mKernel->GetTaskManager();
    switch (column) {
    case ccId:
        if (Task* existing = tasks->FindById(value); existing && existing != mTask) {
            // The record updates that task from here on; the task made for it goes.
            tasks->DeleteAt(tasks->IndexOf(mTask));
            mTask = existing;
        } else {
            mTask->SetId(value);
        }
        break;
    case ccName:
        mTask->SetName(value);
        break;
    case ccPriority: {
        std::uint8_t priority = prNormal;
        for (std::uint8_t p = prLowest; p <= prUrgent; ++p)
            if (PriorityText(p) == value)
                priority = p;
        mTask->SetPriority(priority);
        break;
    }
    case ccDueDate:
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
        if (!mTask->GetCategory()) {
            CategoryManager* categories = mKernel->GetCategoryManager();
            bool created = false;
            // Within one import a name always finds the same category, so the
            // walk over all categories is made once per name.
            Category* category = mCategoryByName.value(value, nullptr);
            if (!category) {
                category = categories->FindOrCreateByName(value, created);
                mCategoryByName.insert(value, category);
            }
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
        const int complete = value.trimmed().toInt(&ok);
        mTask->SetComplete(ok ? complete : 0);
        break;
    }
    case ccStatus: {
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
        mTask->SetDateModified(ParseDateTime(value));
        break;
    case ccDateCompleted:
        mTask->SetDateCompleted(ParseDateTime(value));
        break;
    default:
        break;
    }
}

// --- Export ---------------------------------------------------------------

QString CSVExport::ColumnName(CSVColumn column)
{
    return column >= 0 && column < ccColumnCount ? QString::fromLatin1(kColumnNames[column])
                                                 : QString();
}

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
        const bool fixedReminder = t->GetIsReminder() && t->GetReminderKind() == rmAtMoment;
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

    auto flush = [&](bool force) {
        if (out.size() < (1 << 16) && !force)
            return;
        if (stream->write(out) != out.size())
            throw ArchWriteError(stream->errorString().toStdString());
        out.clear();
    };
    if (tasks) {
        for (Task* t : *tasks) {
            out += line(t);
            flush(false);
        }
    } else {
        TaskManager* all = mKernel->GetTaskManager();
        for (int i = 0; i < all->Count(); ++i) {
            out += line(all->Items(i));
            flush(false);
        }
    }
    flush(true);
}

} // namespace quill
