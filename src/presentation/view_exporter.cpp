/*
 * Runs the export and import commands from the question for a file to the closing message. An
 * export asks for a path, writes the file and shows the reason if that fails. The imports share
 * ImportFile, which asks, reads the bytes and passes them to a function for the format; that
 * function changes the kernel and returns the report to show. Two conventions hold throughout: an
 * empty path means there is nothing to do, and an empty failure text means success. The bool
 * results do not tell a cancelled command from a failed one, but only a failure shows an error.
 */
#include "view_exporter.h"

#include "base/atomic_file.h"
#include "base/clock.h"
#include "base/file_reading.h"
#include "base/prompt.h"
#include "kernel/csv.h"
#include "kernel/icalendar.h"
#include "kernel/kernel.h"
#include "kernel/taskwarrior_import.h"

#include <QBuffer>

namespace quill {

namespace {

const QString kCsvFilter = QStringLiteral("CSV files (*.csv)");
const QString kICalendarFilter = QStringLiteral("iCalendar files (*.ics *.ical *.ifb *.icalendar)");
const QString kJsonFilter = QStringLiteral("Taskwarrior export (*.json)");

// The whole file, or the reason it could not be read.
QByteArray ReadWhole(const QString& path, QString& failure)
{
    QByteArray bytes;
    failure = ReadRegularFile(path, kMaxImportBytes, bytes);
    return bytes;
}

// Reads the whole file, so that nothing is imported from a file that
// breaks off.
class NoFields final : public CSVCallback
{
public:
    // The parser needs a receiver, but the trial pass only wants its failure text, so fields and
    // records are dropped.
    void OnField(const QString&) override {}
    void OnBeginRecord() override {}
};

} // namespace

bool ViewExporter::ExportCsv()
{
    const QString proposed = QStringLiteral("quill_export_file.csv");
    const QString path = AskSaveFile(proposed, kCsvFilter, QStringLiteral("csv"));
    if (path.isEmpty())
        return false;
    QString failure;
    // Failures come in two ways, as the text WriteFileAtomically returns or as an exception from
    // Export. An exception unwinds through the assignment, so the handler fills `failure` instead
    // and both end in the same message.
    try {
        failure =
            WriteFileAtomically(path, [&](QIODevice& out) { CSVExport(&mKernel).Export(&out); });
    } catch (const std::exception& e) {
        failure = QString::fromStdString(e.what());
    }
    if (!failure.isEmpty()) {
        mPrompt.ErrorAbout(QStringLiteral("The export could not be written: %1").arg(failure),
                           path);
        return false;
    }
    return true;
}

bool ViewExporter::ImportCsv()
{
    // The bytes are taken by value because QBuffer needs a pointer to an array that is not const.
    return ImportFile(kCsvFilter, [&](QByteArray bytes, QString& failure) {
        QBuffer check(&bytes);
        check.open(QIODevice::ReadOnly);
        NoFields none;
        CSVParser(&check, &none).Parse(&failure);
        // Returning here, before the undo step exists, leaves the kernel untouched; ImportFile
        // sees `failure` and shows it.
        if (!failure.isEmpty())
            return QString();
        // The trial pass has moved the first buffer's position, so the import reads through a new
        // one that starts at the first byte.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        const UndoStep step(&mKernel, QStringLiteral("Import from CSV"));
        CSVImport import(&mKernel);
        import.Import(&buffer, &failure);
        // Updates count as much as new tasks: 0 imported and 3 updated still reports success.
        return import.Imported() + import.Updated() > 0
                   ? QStringLiteral("Operation is successfully accomplished")
                   : CSVImport::NothingImportedText();
    });
}

bool ViewExporter::ExportICalendar(const std::vector<const Task*>& tasks)
{
    const QString proposed = QStringLiteral("quill_export_file.ics");
    const QString path = AskSaveFile(proposed, kICalendarFilter, QStringLiteral("ics"));
    if (path.isEmpty())
        return false;
    // The calendar text is complete in memory before the file is touched, and the clock is read
    // once for the whole file.
    const QString failure = WriteFileAtomically(path, ICalendar::Export(tasks, Clock::Now()));
    if (!failure.isEmpty()) {
        mPrompt.ErrorAbout(QStringLiteral("The export could not be written: %1").arg(failure),
                           path);
        return false;
    }
    return true;
}

namespace {

// The report of an import: the counts, then each note on a line.
QString ReportText(const QString& counts, const QStringList& notes)
{
    if (notes.isEmpty())
        return counts;
    constexpr int kShown = 20;
    // With 23 notes this keeps 20 lines and adds "... and 3 more."; with exactly 20 no line is
    // added.
    QStringList lines = notes.mid(0, kShown);
    if (notes.size() > kShown)
        lines << QStringLiteral("... and %1 more.").arg(notes.size() - kShown);
    return counts + QStringLiteral("\n\n") + lines.join(QLatin1Char('\n'));
}

} // namespace

bool ViewExporter::ImportFile(const QString& filter,
                              const std::function<QString(const QByteArray&, QString&)>& import)
{
    const QString path = mFiles ? mFiles->AskOpenFile(filter) : QString();
    if (path.isEmpty())
        return false;
    QString failure;
    const QByteArray bytes = ReadWhole(path, failure);
    QString report;
    if (failure.isEmpty())
        report = import(bytes, failure);
    // Catches a failed read as well as a failed import; whatever report the import returned is
    // then ignored.
    if (!failure.isEmpty()) {
        mPrompt.ErrorAbout(
            QStringLiteral("The file could not be imported: %1. The database is unchanged.")
                .arg(failure),
            path);
        return false;
    }
    // Saved at once, as a confirmed dialog is; the report follows.
    Q_EMIT saveRequested();
    mPrompt.Information(report);
    return true;
}

bool ViewExporter::ImportICalendar()
{
    return ImportFile(kICalendarFilter, [&](const QByteArray& bytes, QString& failure) {
        ICalendar::Report report;
        // The step lives until the lambda returns, so it spans the whole import and is closed
        // before ImportFile asks for the save.
        const UndoStep step(&mKernel, QStringLiteral("Import from iCalendar"));
        if (!ICalendar::Import(mKernel, bytes, report, failure))
            return QString();
        return ReportText(QStringLiteral("Imported %1 new and %2 updated task(s).")
                              .arg(report.added)
                              .arg(report.updated),
                          report.notes);
    });
}

bool ViewExporter::ImportTaskwarrior()
{
    return ImportFile(kJsonFilter, [&](const QByteArray& bytes, QString& failure) {
        TaskwarriorImport::Report report;
        const UndoStep step(&mKernel, QStringLiteral("Import from Taskwarrior"));
        if (!TaskwarriorImport(mKernel).Import(bytes, report, failure))
            return QString();
        return ReportText(QStringLiteral("Imported %1 task(s).").arg(report.imported),
                          report.notes);
    });
}

bool ViewExporter::Export(const ExportSource& source, ExportFormat format)
{
    const QString extension = ExportExtension(format);
    const QString proposed = QStringLiteral("quill_export_file.") + extension;
    const QString path = AskSaveFile(proposed, ExportFilter(format), extension);
    if (path.isEmpty())
        return false;
    const QString failure = ExportView(source, format, path);
    if (!failure.isEmpty()) {
        mPrompt.ErrorAbout(QStringLiteral("The export could not be written: %1").arg(failure),
                           path);
        return false;
    }
    // The file is already written here, so the result is true whatever the answer to the question
    // is.
    if (mPrompt.Confirm(QStringLiteral(
            "Operation is successfully accomplished.\nDo you want to open the file?")) &&
        mFiles)
        mFiles->Open(path);
    return true;
}

bool ViewExporter::ExportICalendarOf(const Category* category)
{
    // Without a category the result is false and no dialog appears. Otherwise the tasks are
    // gathered before the file is asked for.
    return category && ExportICalendar(ICalendar::TasksIn(mKernel, category));
}

bool ViewExporter::ExportICalendarAll()
{
    return ExportICalendar(ICalendar::AllTasks(mKernel));
}

QString ViewExporter::AskSaveFile(const QString& proposed, const QString& filter,
                                  const QString& extension) const
{
    // Without mFiles the empty path makes every export behave as if cancelled.
    return mFiles ? mFiles->AskSaveFile(proposed, filter, extension) : QString();
}

} // namespace quill
