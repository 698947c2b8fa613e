#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstdint>
#include <vector>

class QIODevice;
class ITMTask;
class ITMKernel;
class ITMCategory;

// Receives what the parser finds.
class ICSVCallback
{
public:
    virtual ~ICSVCallback() = default;
    virtual void OnField(const QString& text) = 0;
    virtual void OnBeginRecord() = 0;
};

enum TCSVState : std::uint8_t
{
    TCSVStateWaitBeginField = 0,
    TCSVStateWaitEndField = 1,
    TCSVStateWaitDelimetr = 2,
    TCSVStateWaitBeginRecord = 3,
};

// A small state machine that accepts only quoted fields: bytes outside quotes
// are skipped, a doubled quote inside a field stands for one quote.
class TCSVParser
{
public:
    TCSVParser(QIODevice* stream, ICSVCallback* consumer) : mStream(stream), mConsumer(consumer) {}

    // False when reading the stream failed; what was parsed was reported.
    bool Parse();
    // Feeds bytes directly (for tests and fuzzing); Finish ends the input.
    void Feed(const char* data, qint64 size);
    void Finish();
    TCSVState State() const { return mState; }

private:
    void ReportField();

    QIODevice* mStream;
    ICSVCallback* mConsumer;
    QByteArray mField;
    TCSVState mState = TCSVStateWaitBeginRecord;
};

// The columns of the exchange format, in the order of the export.
enum TCSVColumn : std::int8_t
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
class TCSVImport final : public ICSVCallback
{
public:
    explicit TCSVImport(ITMKernel* kernel) : mKernel(kernel) {}

    // Runs inside a batch of the kernel. False when reading failed; the
    // tasks read until then stay.
    bool Import(QIODevice* stream);

    void OnField(const QString& text) override;
    void OnBeginRecord() override;

private:
    void Apply(TCSVColumn column, const QString& value);

    ITMKernel* mKernel;
    QHash<QString, ITMCategory*> mCategoryByName;
    ITMTask* mTask = nullptr;
    std::vector<TCSVColumn> mColumns;
    std::size_t mFieldIndex = 0;
    bool mHeaderDone = false;
};

// Writes tasks with a header line, every field quoted, CR line ends.
class TCSVExport
{
public:
    explicit TCSVExport(ITMKernel* kernel) : mKernel(kernel) {}

    // All tasks in list order, or the given ones. Throws EArchWriteError.
    void Export(QIODevice* stream, const std::vector<ITMTask*>* tasks = nullptr) const;

    static QString ColumnName(TCSVColumn column);
    static TCSVColumn ColumnByName(const QString& name);

private:
    ITMKernel* mKernel;
};
