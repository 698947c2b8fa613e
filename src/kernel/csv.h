#pragma once

#include "base/date_time.h"
#include "model/category_manager.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

class QIODevice;

namespace quill {

class Task;
class Kernel;
class Category;

// Receives what the parser finds.
class CSVCallback
{
public:
    virtual ~CSVCallback() = default;
    virtual void OnField(const QString& text) = 0;
    virtual void OnBeginRecord() = 0;
};

enum CSVState : std::uint8_t
{
    TCSVStateWaitBeginField = 0,
    TCSVStateWaitEndField = 1,
    TCSVStateWaitDelimetr = 2,
    TCSVStateWaitBeginRecord = 3,
};

// A small state machine that accepts only quoted fields: bytes outside quotes
// are skipped, a doubled quote inside a field stands for one quote.
class CSVParser
{
public:
    CSVParser(QIODevice* stream, CSVCallback* consumer) : mStream(stream), mConsumer(consumer) {}

    // Reads the stream to its end: 8-bit text (UTF-8 or ANSI, field by
    // field) or UTF-16 of either byte order, with or without a byte-order
    // mark. False, with the reason in *error, when the stream cannot be read
    // or holds no text; what was parsed until then was reported.
    bool Parse(QString* error = nullptr);
    // Feeds bytes directly (for tests and fuzzing); Finish ends the input.
    void Feed(const char* data, qint64 size);
    void Finish();
    CSVState State() const { return mState; }

    // A field that grows beyond this many bytes in a stream that can seek is
    // read back from the stream once its closing quote is found, so an
    // unterminated one costs no memory.
    static constexpr qsizetype kFieldHeld = 1 << 20;

private:
    bool ParseBytes(QString* error);
    bool ParseUtf16(bool bigEndian, QString* error);
    bool TakeDeferredField(qint64 end);
    void ReportField();

    QIODevice* mStream;
    CSVCallback* mConsumer;
    QByteArray mField;
    CSVState mState = TCSVStateWaitBeginRecord;
    bool mSeekable = false;
    qint64 mChunkPos = 0;      // stream position of the chunk being fed
    qint64 mDeferredFrom = -1; // where the part of the field not held begins
    bool mReadFailed = false;
};

// The columns of the exchange format, in the order of the export.
enum CSVColumn : std::int8_t
{
    ccIgnored = -1,
    ccId,
    ccName,
    ccPriority,
    ccDueDate,
    ccEstimatedTime,
    ccActualTime,
    ccDone,
    ccCategory,
    ccReminderDateTime,
    ccReminderFile,
    ccComplete,
    ccDaysLeft,
    ccStatus,
    ccReminderMsgBox,
    ccLinkFile,
    ccNote,
    ccNoteRtf,
    ccDateCreated,
    ccDateOpened,
    ccDateModified,
    ccDateCompleted,
    ccColumnCount
};

// Creates (or, by "id", updates) a task for each record of a CSV file.
class CSVImport final : public CSVCallback
{
public:
    explicit CSVImport(Kernel* kernel) : mKernel(kernel) {}

    // Runs inside a batch of the kernel. False, with the reason in *error,
    // when the stream cannot be read to its end or holds no text; the tasks
    // read until then stay.
    bool Import(QIODevice* stream, QString* error = nullptr);

    void OnField(const QString& text) override;
    void OnBeginRecord() override;
    // What the last import brought: new tasks, and tasks it updated by
    // their identifier.
    int Imported() const { return mImported; }
    int Updated() const { return mUpdated; }
    // What a report says when an import brought nothing.
    static QString NothingImportedText();

private:
    void Apply(CSVColumn column, const QString& value);
    // The record's task is complete: it takes the file's date of change, if
    // any, last (every setter stamps its own), and the views are told.
    void FinishRecord();

    Kernel* mKernel;
    // Within one import a name always finds the same category.
    std::optional<CategoryFinder> mCategories;
    Task* mTask = nullptr; // made at the record's first field
    bool mTaskIsNew = false;
    int mImported = 0;
    int mUpdated = 0;
    std::optional<DateTime> mModified; // the record's "date_modified"
    std::vector<CSVColumn> mColumns;
    std::size_t mFieldIndex = 0;
    bool mHeaderDone = false;
    bool mInHeader = false;
};

// Writes tasks with a header line, every field quoted, CR line ends.
class CSVExport
{
public:
    explicit CSVExport(Kernel* kernel) : mKernel(kernel) {}

    // All tasks in list order, or the given ones. Throws ArchWriteError.
    void Export(QIODevice* stream, const std::vector<Task*>* tasks = nullptr) const;

    static QString ColumnName(CSVColumn column);
    static CSVColumn ColumnByName(const QString& name);

private:
    Kernel* mKernel;
};

} // namespace quill
