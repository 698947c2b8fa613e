/*
 * Walks the task grid or a tree view into rows of typed cells for exporting, and carries the
 * export and import commands from the choice of a file to the closing message. An export asks for
 * a path, writes the file and shows the reason if that failed. The imports share ImportFile, which
 * reads the bytes, passes them to a format's own callback, then saves the database and shows the
 * callback's report. Throughout, an empty path means the user cancelled and an empty failure text
 * means success, so neither cancelling nor succeeding needs a separate flag.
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
#include "model/task_fields.h"
#include "presentation/task_data_source.h"
#include "presentation/task_grid_model.h"
#include "widgets/task_grid.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QTreeView>
#include <QUrl>

namespace quill {

namespace {

// Takes the text from what the grid displays, the type from the column's kind and the number from
// the raw field value. A Progress column with the field value 50 gives a Percent cell with number
// 50, whatever text the grid shows for it.
ExportCell CellOf(const QModelIndex& index, const TaskColumn& column)
{
    ExportCell cell;
    const QVariant value = index.data(TaskGridModel::FieldValueRole);
    const bool none = !value.isValid() || value.isNull();
    cell.text = index.data(Qt::DisplayRole).toString();
    switch (column.kind) {
    case ColumnKind::Check:
        cell.type = ExportCell::Flag;
        // Read from the check state, not from the field value, and returned early, so a check cell
        // is never empty: an unset one exports as "No" and 0. A partially checked state counts as
        // "No" too.
        cell.number = index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? 1 : 0;
        cell.text = cell.number != 0 ? QStringLiteral("Yes") : QStringLiteral("No");
        cell.empty = false;
        return cell;
    case ColumnKind::StateImages:
        // These cells show pictures, so their wording comes from the tooltip; emptiness is then
        // judged by that text.
        cell.text = index.data(Qt::ToolTipRole).toString();
        break;
    case ColumnKind::DateTime:
    case ColumnKind::Label:
        cell.type = ExportCell::DateTime;
        break;
    case ColumnKind::Date:
        cell.type = ExportCell::Date;
        break;
    case ColumnKind::Hours:
    case ColumnKind::Duration:
        cell.type = ExportCell::Duration;
        break;
    case ColumnKind::Integer:
        cell.type = ExportCell::Number;
        break;
    case ColumnKind::Progress:
        cell.type = ExportCell::Percent;
        break;
    default:
        break;
    }
    if (cell.type != ExportCell::Text) {
        // A typed cell is empty when the field has no value or when the grid shows nothing for it.
        // An empty cell without a value still gets the number 0, so `empty` has to be looked at to
        // tell it from a real 0.
        cell.empty = none || cell.text.isEmpty();
        cell.number = value.toDouble();
    } else {
        cell.empty = cell.text.isEmpty();
    }
    return cell;
}

// The columns shown, in the order shown.
std::vector<int> ShownColumns(const QHeaderView& header)
{
    std::vector<int> columns;
    for (int visual = 0; visual < header.count(); ++visual) {
        // The header counts positions as shown, while the model wants logical columns. With
        // columns 0, 1, 2, column 2 dragged to the front and column 1 hidden, the result is {2,
        // 0}.
        const int logical = header.logicalIndex(visual);
        if (logical >= 0 && !header.isSectionHidden(logical))
            columns.push_back(logical);
    }
    return columns;
}

// The column choice is fixed at construction, but the rows are read from the model when ForEachRow
// runs. The grid is held by reference and must outlive this object.
class GridSource final : public ExportSource
{
public:
    GridSource(const TaskGrid& grid, const QString& title)
        : mGrid(grid), mTitle(title), mColumns(ShownColumns(*grid.View()->header()))
    {
    }
    QString Title() const override { return mTitle; }
    int ColumnCount() const override { return int(mColumns.size()); }
    QString Caption(int column) const override
    {
        return TaskDataSource::FieldCaption(TaskGridColumns()[mColumns[column]].fieldId);
    }
    int KeyColumn() const override
    {
        // Gives the position among the exported columns, not the grid's column number, or -1 when
        // the name column is hidden.
        for (std::size_t c = 0; c < mColumns.size(); ++c)
            if (TaskGridColumns()[mColumns[c]].fieldId == tfName)
                return int(c);
        return -1;
    }
    void ForEachRow(const std::function<void(const ExportRow&)>& visit) const override
    {
        Walk(QModelIndex(), 0, visit);
    }

private:
    // Goes depth first: a group row is visited before its members, which get one level more. One
    // ExportRow serves all siblings, so a visitor that keeps a row must copy it.
    void Walk(const QModelIndex& parent, int level,
              const std::function<void(const ExportRow&)>& visit) const
    {
        const TaskGridModel* model = mGrid.Model();
        ExportRow row;
        row.level = level;
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const QModelIndex first = model->index(r, 0, parent);
            const int kind = model->RowKindOf(first);
            if (kind == TaskGridModel::FooterRow)
                continue;
            // The row still holds its predecessor's cells; without this a group row after a task
            // would carry that task's cells, and task rows would grow longer and longer.
            row.cells.clear();
            row.group = kind == TaskGridModel::GroupRow;
            if (row.group) {
                row.groupText = first.data(TaskGridModel::GroupTextRole).toString();
                visit(row);
                Walk(first, level + 1, visit); // every group expanded
                continue;
            }
            row.groupText.clear();
            // The same logical number picks both the model's column and the entry of
            // TaskGridColumns(), so the two must stay in the same order.
            for (int column : mColumns)
                row.cells.push_back(
                    CellOf(model->index(r, column, parent), TaskGridColumns()[column]));
            visit(row);
        }
    }

    const TaskGrid& mGrid;
    QString mTitle;
    std::vector<int> mColumns;
};

// Keeps the model the tree had at construction, by reference: the model must outlive this object,
// and a model set on the tree later is not noticed.
class TreeSource final : public ExportSource
{
public:
    TreeSource(const QTreeView& tree, const QString& title)
        : mModel(*tree.model()), mTitle(title), mColumns(ShownColumns(*tree.header()))
    {
    }
    QString Title() const override { return mTitle; }
    int ColumnCount() const override { return int(mColumns.size()); }
    QString Caption(int column) const override
    {
        return mModel.headerData(mColumns[column], Qt::Horizontal).toString();
    }
    // The first column shown is the key, whichever it is; -1 when every column is hidden.
    int KeyColumn() const override { return mColumns.empty() ? -1 : 0; }
    void ForEachRow(const std::function<void(const ExportRow&)>& visit) const override
    {
        for (int i = 0; i < mModel.rowCount(); ++i)
            Walk(mModel.index(i, 0), 0, visit);
    }

private:
    void Walk(const QModelIndex& item, int level,
              const std::function<void(const ExportRow&)>& visit) const
    {
        ExportRow row;
        row.level = level;
        // `item` is always in column 0, where the children hang; the other cells of the row are
        // reached as its siblings.
        for (int column : mColumns) {
            ExportCell cell;
            cell.text = item.siblingAtColumn(column).data().toString();
            bool number = false;
            // The type follows from each cell's text, as there is no column kind to ask. "12"
            // becomes a Number cell, "12 open" stays Text with number 0, and an empty text fails
            // the conversion and is marked empty.
            cell.number = cell.text.toDouble(&number);
            cell.type = number ? ExportCell::Number : ExportCell::Text;
            cell.empty = cell.text.isEmpty();
            row.cells.push_back(cell);
        }
        visit(row);
        // Asks the model and not the view, so children of collapsed items are visited too.
        for (int i = 0; i < mModel.rowCount(item); ++i)
            Walk(mModel.index(i, 0, item), level + 1, visit);
    }

    const QAbstractItemModel& mModel;
    QString mTitle;
    std::vector<int> mColumns;
};

} // namespace

std::unique_ptr<ExportSource> GridExportSource(const TaskGrid& grid, const QString& title)
{
    return std::make_unique<GridSource>(grid, title);
}

std::unique_ptr<ExportSource> TreeExportSource(const QTreeView& tree, const QString& title)
{
    return std::make_unique<TreeSource>(tree, title);
}

// DisplayOrder holds record numbers of the data source. A record without a task is skipped, so the
// result can be shorter than the order. The pointers are borrowed and last only as long as the
// tasks do.
std::vector<const Task*> GridTasks(const TaskGrid& grid)
{
    const TaskGridModel* model = grid.Model();
    std::vector<const Task*> tasks;
    tasks.reserve(model->DisplayOrder().size());
    for (const int record : model->DisplayOrder())
        if (const Task* task = model->Source()->TaskAt(record))
            tasks.push_back(task);
    return tasks;
}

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

// A save dialog that asks before replacing a file.
QString AskSaveFile(QWidget* parent, const QString& proposed, const QString& filter,
                    const QString& extension)
{
    QFileDialog dialog(parent, QStringLiteral("Enter a filename for the export operation"),
                       proposed, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Added only when the typed name has no suffix: "tasks" becomes "tasks.csv" for a CSV export.
    dialog.setDefaultSuffix(extension);
    dialog.selectFile(proposed);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        return dialog.selectedFiles().front();
    return {};
}

// Reads the whole file, so that nothing is imported from a file that
// breaks off.
class NoFields final : public CSVCallback
{
public:
    void OnField(const QString&) override {}
    void OnBeginRecord() override {}
};

} // namespace

bool ViewExporter::ExportCsv(Kernel& kernel, QWidget* parent)
{
    const QString proposed = QStringLiteral("quill_export_file.csv");
    const QString path = AskFile ? AskFile(proposed, kCsvFilter)
                                 : AskSaveFile(parent, proposed, kCsvFilter, QStringLiteral("csv"));
    if (path.isEmpty())
        return false;
    QString failure;
    // The exporter runs inside the write callback; an exception from it is turned into the same
    // failure text as a write error, so both end in one message.
    try {
        failure =
            WriteFileAtomically(path, [&](QIODevice& out) { CSVExport(&kernel).Export(&out); });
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

bool ViewExporter::ImportCsv(Kernel& kernel, QWidget* parent)
{
    // The bytes are taken by value because QBuffer needs an array it may modify, while ImportFile
    // passes a const reference.
    return ImportFile(kCsvFilter, parent, [&](QByteArray bytes, QString& failure) {
        QBuffer check(&bytes);
        check.open(QIODevice::ReadOnly);
        NoFields none;
        // A trial run that discards each field and only collects a failure. It comes before the
        // undo step, so a file that does not parse is turned away before anything is begun on the
        // database.
        CSVParser(&check, &none).Parse(&failure);
        if (!failure.isEmpty())
            return QString();
        // A second buffer, since the trial run has already read through the first.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        const UndoStep step(&kernel, QStringLiteral("Import from CSV"));
        CSVImport import(&kernel);
        import.Import(&buffer, &failure);
        // Updates count as well: 0 imported and 3 updated is a success. When both are 0 the user
        // is told so, but the command still counts as done and ImportFile still saves.
        return import.Imported() + import.Updated() > 0
                   ? QStringLiteral("Operation is successfully accomplished")
                   : CSVImport::NothingImportedText();
    });
}

bool ViewExporter::ExportICalendar(const std::vector<const Task*>& tasks, QWidget* parent)
{
    const QString proposed = QStringLiteral("quill_export_file.ics");
    const QString path =
        AskFile ? AskFile(proposed, kICalendarFilter)
                : AskSaveFile(parent, proposed, kICalendarFilter, QStringLiteral("ics"));
    if (path.isEmpty())
        return false;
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
    // With 23 notes, 20 are listed, followed by "... and 3 more."; exactly 20 are listed without
    // that line.
    if (notes.isEmpty())
        return counts;
    constexpr int kShown = 20;
    QStringList lines = notes.mid(0, kShown);
    if (notes.size() > kShown)
        lines << QStringLiteral("... and %1 more.").arg(notes.size() - kShown);
    return counts + QStringLiteral("\n\n") + lines.join(QLatin1Char('\n'));
}

} // namespace

// `import` runs only when the file was read. It reports an error by setting the failure text; its
// return value is then ignored.
bool ViewExporter::ImportFile(const QString& filter, QWidget* parent,
                              const std::function<QString(const QByteArray&, QString&)>& import)
{
    const QString path =
        AskOpenFile
            ? AskOpenFile(filter)
            : QFileDialog::getOpenFileName(
                  parent, QStringLiteral("Enter a filename for the import operation"), {}, filter);
    if (path.isEmpty())
        return false;
    QString failure;
    const QByteArray bytes = ReadWhole(path, failure);
    QString report;
    if (failure.isEmpty())
        report = import(bytes, failure);
    // Covers both a failed read and a failed import. The message says that the database is
    // unchanged, so a new callback has to detect its errors before it alters anything.
    if (!failure.isEmpty()) {
        mPrompt.ErrorAbout(
            QStringLiteral("The file could not be imported: %1. The database is unchanged.")
                .arg(failure),
            path);
        return false;
    }
    // Saved at once, as a confirmed dialog is; the report follows.
    if (SaveDatabase)
        SaveDatabase();
    mPrompt.Information(report);
    return true;
}

bool ViewExporter::ImportICalendar(Kernel& kernel, QWidget* parent)
{
    return ImportFile(kICalendarFilter, parent, [&](const QByteArray& bytes, QString& failure) {
        ICalendar::Report report;
        // Opened before the import and kept until the report is built, so that all changes of this
        // file fall within one undo step.
        const UndoStep step(&kernel, QStringLiteral("Import from iCalendar"));
        if (!ICalendar::Import(kernel, bytes, report, failure))
            return QString();
        return ReportText(QStringLiteral("Imported %1 new and %2 updated task(s).")
                              .arg(report.added)
                              .arg(report.updated),
                          report.notes);
    });
}

bool ViewExporter::ImportTaskwarrior(Kernel& kernel, QWidget* parent)
{
    return ImportFile(kJsonFilter, parent, [&](const QByteArray& bytes, QString& failure) {
        TaskwarriorImport::Report report;
        const UndoStep step(&kernel, QStringLiteral("Import from Taskwarrior"));
        // The empty text returned here is never shown: ImportFile goes by `failure`.
        if (!TaskwarriorImport(kernel).Import(bytes, report, failure))
            return QString();
        return ReportText(QStringLiteral("Imported %1 task(s).").arg(report.imported),
                          report.notes);
    });
}

bool ViewExporter::Export(const ExportSource& source, ExportFormat format, QWidget* parent)
{
    const QString extension = ExportExtension(format);
    const QString proposed = QStringLiteral("quill_export_file.") + extension;
    const QString path = AskFile ? AskFile(proposed, ExportFilter(format))
                                 : AskSaveFile(parent, proposed, ExportFilter(format), extension);
    if (path.isEmpty())
        return false;
    const QString failure = ExportView(source, format, path);
    if (!failure.isEmpty()) {
        mPrompt.ErrorAbout(QStringLiteral("The export could not be written: %1").arg(failure),
                           path);
        return false;
    }
    // The file is already written, so the answer only decides about opening it; declining still
    // returns true.
    if (mPrompt.Confirm(QStringLiteral(
            "Operation is successfully accomplished.\nDo you want to open the file?"))) {
        // The path is made absolute for the desktop because a relative one would not give a
        // complete file URL.
        if (OpenFile)
            OpenFile(path);
        else
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    }
    return true;
}

} // namespace quill
