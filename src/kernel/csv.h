#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstdint>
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

    // False when reading the stream failed; what was parsed was reported.
    bool Parse();
    // Feeds bytes directly (for tests and fuzzing); Finish ends the input.
    void Feed(const char* data, qint64 size);
    void Finish();
    CSVState State() const { return mState; }

private:
    void ReportField();

    QIODevice* mStream;
    CSVCallback* mConsumer;
    QByteArray mField;
    CSVState mState = TCSVStateWaitBeginRecord;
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

    // Runs inside a batch of the kernel. False when reading failed; the
    // tasks read until then stay.
    bool Import(QIODevice* stream);

    void OnField(const QString& text) override;
    void OnBeginRecord() override;

private:
    void Apply(CSVColumn column, const QString& value);

    Kernel* mKernel;
    QHash<QString, Category*> mCategoryByName;
    Task* mTask = nullptr;
    std::vector<CSVColumn> mColumns;
    std::size_t mFieldIndex = 0;
    bool mHeaderDone = false;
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
