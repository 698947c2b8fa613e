#pragma once

#include "presentation/report_style.h"

#include <QString>
#include <functional>
#include <vector>

namespace quill {

// One cell of an exported row: its text as the grid shows it and, where
// the value is a number, a date or a flag, that value for a spreadsheet.
struct ExportCell
{
    enum Type
    {
        Text,
        Number,
        Percent,  // `number` is 0..100
        Duration, // `number` counts days
        Date,     // `number` is a date-time (days since 1899-12-30)
        DateTime,
        Flag // `number` is 0 or 1
    };
    QString text;
    Type type = Text;
    double number = 0;
    bool empty = true; // no value: an empty cell in every format
};

// A row of the view: a group row (its text) or a record row (its cells).
struct ExportRow
{
    int level = 0; // depth below the top, for group rows and their contents
    bool group = false;
    QString groupText;
    std::vector<ExportCell> cells;
};

// What an export reads: the columns shown, in order, and the rows with
// every group expanded, handed over one by one.
class ExportSource
{
public:
    virtual ~ExportSource() = default;
    virtual QString Title() const = 0;
    virtual int ColumnCount() const = 0;
    virtual QString Caption(int column) const = 0;
    // The column a printed report repeats on every band of pages; -1 for none.
    virtual int KeyColumn() const { return -1; }
    virtual void ForEachRow(const std::function<void(const ExportRow&)>& visit) const = 0;
};

enum class ExportFormat
{
    Spreadsheet, // .xlsx
    Html,
    Text,
    Xml
};

// "xlsx", "html", "txt", "xml".
QString ExportExtension(ExportFormat format);
// The file dialog's filter of the format.
QString ExportFilter(ExportFormat format);

// An XML element name made of a caption: letters, digits, '_', '-' and '.'
// kept, other characters as '_', and '_' in front where a name may not start.
QString XmlElementName(const QString& caption);

// The source as a printed report, in HTML for a text document: in the report
// style, laid out to a page `pageWidth` points wide (see LayOutReport).
QString ExportReportHtml(const ExportSource& source, const ReportStyle& style, double pageWidth);

// Writes the source to `path` in the format, replacing the file only when
// everything is written. Returns the system's reason on failure, an empty
// text on success.
QString ExportView(const ExportSource& source, ExportFormat format, const QString& path);

} // namespace quill
