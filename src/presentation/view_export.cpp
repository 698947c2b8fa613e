/*
 * Turns the rows of an ExportSource into plain text, HTML, XML or an .xlsx workbook, and into the
 * HTML of a printed report. ExportView picks the writer, and the writer pulls the rows through
 * ForEachRow callbacks. Text and spreadsheet walk the source twice, first to measure and then to
 * write, and HTML walks it once per band of columns, so a source has to hand over the same rows on
 * each walk, with one cell per column in a record row. A callback cannot return a failure, so the
 * stream writers throw, and ExportView turns the exception into the text it returns.
 * ExportReportHtml measures the columns, has them laid out to the page and runs the same HTML
 * writer into memory.
 */
#include "view_export.h"

#include "base/atomic_file.h"
#include "presentation/report_layout.h"

#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QIODevice>
#include <QTemporaryDir>
#include <QXmlStreamWriter>
#include <stdexcept>
#include <xlsxwriter.h>

namespace quill {

QString ExportExtension(ExportFormat format)
{
    // No default case, so that a compiler can warn when a new format is missing here. The return
    // after the switch serves only values outside the enumeration.
    switch (format) {
    case ExportFormat::Spreadsheet:
        return QStringLiteral("xlsx");
    case ExportFormat::Html:
        return QStringLiteral("html");
    case ExportFormat::Text:
        return QStringLiteral("txt");
    case ExportFormat::Xml:
        return QStringLiteral("xml");
    }
    return {};
}

// The form "name (*.ext)" is what Qt's file dialog parses, so the pattern in the brackets has to
// agree with ExportExtension.
QString ExportFilter(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Spreadsheet:
        return QStringLiteral("Microsoft Excel files (*.xlsx)");
    case ExportFormat::Html:
        return QStringLiteral("HTML files (*.html)");
    case ExportFormat::Text:
        return QStringLiteral("Text files (*.txt)");
    case ExportFormat::Xml:
        return QStringLiteral("XML files (*.xml)");
    }
    return {};
}

// For example, "Due date" becomes "Due_date", "% done" becomes "__done", "2nd" becomes "_2nd" and
// an empty caption becomes "_". Different captions can end up with the same name, so a name does
// not identify a column.
QString XmlElementName(const QString& caption)
{
    QString name;
    for (const QChar c : caption) {
        // The test runs per QChar, so a character outside the 16-bit range counts as two and gives
        // two underscores.
        const bool allowed = c.isLetterOrNumber() || c == QLatin1Char('_') ||
                             c == QLatin1Char('-') || c == QLatin1Char('.');
        name += allowed ? c : QLatin1Char('_');
    }
    // The empty test comes first because front() needs at least one character. Digits, '-' and '.'
    // are allowed inside a name but not at its start, and names that begin with "xml" in any case
    // are reserved by the XML standard.
    if (name.isEmpty() || !(name.front().isLetter() || name.front() == QLatin1Char('_')) ||
        name.startsWith(QLatin1String("xml"), Qt::CaseInsensitive))
        name.prepend(QLatin1Char('_'));
    return name;
}

namespace {

void WriteUtf8(QIODevice& out, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // A short write counts as a failure too. Throwing is what gets out of a ForEachRow walk, whose
    // callback returns nothing.
    if (out.write(bytes) != bytes.size())
        throw std::runtime_error(WriteFailureOf(out).toStdString());
}

// Columns padded to their widest text, so that the lines read as a table
// without a separator character.
void WriteText(const ExportSource& source, QIODevice& out)
{
    // The first walk finds the widths, in characters, and the second writes the lines. A group row
    // is one free text that ignores the columns, so it must not widen them.
    const int columns = source.ColumnCount();
    std::vector<int> widths(std::size_t(columns), 0);
    for (int c = 0; c < columns; ++c)
        widths[std::size_t(c)] = int(source.Caption(c).size());
    source.ForEachRow([&](const ExportRow& row) {
        if (row.group)
            return;
        for (int c = 0; c < columns && c < int(row.cells.size()); ++c)
            widths[std::size_t(c)] =
                std::max(widths[std::size_t(c)], int(row.cells[std::size_t(c)].text.size()));
    });
    // Captions and record rows share this, so both are padded alike. Each column but the last gets
    // one space beyond its width: with widths 5 and 3, the cells "Ab" and "x" give "Ab", four
    // spaces and "x".
    const auto line = [&](const std::function<QString(int)>& cell, int indent) {
        QString text(indent * 2, QLatin1Char(' '));
        for (int c = 0; c < columns; ++c)
            text += cell(c).leftJustified(widths[std::size_t(c)] + (c + 1 < columns ? 1 : 0));
        // The padding of the last column, and of empty cells before it, would otherwise end the
        // line in blanks.
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        WriteUtf8(out, text + QLatin1Char('\n'));
    };
    line([&](int c) { return source.Caption(c); }, 0);
    source.ForEachRow([&](const ExportRow& row) {
        // Group rows and the records inside them are indented by two spaces per level. A record
        // with too few cells makes at() throw, which ends the export.
        if (row.group)
            WriteUtf8(out,
                      QString(row.level * 2, QLatin1Char(' ')) + row.groupText + QLatin1Char('\n'));
        else
            line([&](int c) { return row.cells.at(std::size_t(c)).text; }, row.level);
    });
}

// Decides which HTML cells are right-aligned and kept on one line. Dates and flags are not among
// them, although they carry a number as well.
bool IsNumeric(ExportCell::Type type)
{
    return type == ExportCell::Number || type == ExportCell::Percent ||
           type == ExportCell::Duration;
}

// A font family as a CSS string: only the characters a family name uses.
QString CssFamily(const QString& family)
{
    // The name ends up in a quoted string inside the style element, where HTML escaping has no
    // effect. Dropping quotes, backslashes and angle brackets keeps a name from ending the string
    // or the element early.
    QString clean;
    for (const QChar ch : family)
        if (ch.isLetterOrNumber() || ch == u' ' || ch == u'-' || ch == u'_')
            clean += ch;
    clean = clean.trimmed();
    // The generic family has to stand without quotes; quoted, CSS would look for a font of that
    // name.
    if (clean.isEmpty() || clean == QStringLiteral("sans-serif"))
        return QStringLiteral("sans-serif");
    return QStringLiteral("\"%1\", sans-serif").arg(clean);
}

// A page of HTML: one table of every column, or, for a printed report laid
// out to its page, one table per band of columns, each after a page break.
void WriteHtml(const ExportSource& source, QIODevice& out, const ReportStyle& style,
               const ReportLayout* layout = nullptr)
{
    const QString title = source.Title().toHtmlEscaped();
    const QString border =
        style.gridLines ? QStringLiteral("1px solid #b8b8b8") : QStringLiteral("none");
    // The layout's column widths hold only at the font size it settled on, so that size takes
    // precedence over the style's.
    const double points = layout ? layout->points : style.points;
    // All nine values go into one arg() call, which replaces the markers in a single pass. With
    // chained calls, a title containing "%2" would be taken for a marker. The optional
    // declarations bring their own spaces and semicolons, so an empty one leaves the rule valid.
    // Shown as a table-header-group, the head is repeated on each printed page; as a
    // table-row-group it appears once. The 2px 6px cell padding is also counted in
    // ExportReportHtml, so change both together.
    WriteUtf8(out, QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
                                  "<title>%1</title>\n<style>\n"
                                  "body { font-family: %2; font-size: %3pt; margin: %9; }\n"
                                  "h1 { font-size: 1.4em; }\n"
                                  "table { border-collapse: collapse; }\n"
                                  "th, td { border: %4; padding: 2px 6px; vertical-align: top; }\n"
                                  "th { %5text-align: left;%6 }\n"
                                  "td.num { text-align: right; white-space: nowrap; }\n"
                                  "td.one { white-space: nowrap; }\n"
                                  "tr.group td { %7font-weight: bold; }\n"
                                  "thead { display: %8; }\n"
                                  "tr { page-break-inside: avoid; }\n"
                                  "</style>\n</head>\n<body>\n<h1>%1</h1>\n")
                       .arg(title, CssFamily(style.fontFamily), QString::number(points), border,
                            style.shadeHeader ? QStringLiteral("background: #e8e8e8; ") : QString(),
                            layout ? QString() : QStringLiteral(" white-space: nowrap;"),
                            style.shadeGroups ? QStringLiteral("background: #f2f2f2; ") : QString(),
                            style.headerOnEveryPage ? QStringLiteral("table-header-group")
                                                    : QStringLiteral("table-row-group"),
                            // A report's page has its margins already.
                            layout ? QStringLiteral("0") : QStringLiteral("1.5em")));

    // Without a layout, one band holds every column and has no widths, so no width attributes are
    // written below.
    ReportLayout::Band everything;
    for (int c = 0; c < source.ColumnCount(); ++c)
        everything.columns.push_back(c);
    const std::vector<ReportLayout::Band> bands =
        layout ? layout->bands : std::vector<ReportLayout::Band>{everything};
    // Every band repeats the whole set of rows with its own columns, which takes another walk over
    // the source.
    for (std::size_t b = 0; b < bands.size(); ++b) {
        const ReportLayout::Band& band = bands[b];
        const int columns = int(band.columns.size());
        // The table's share of the page; each column's share of the text
        // width, which is what is left of the table after the cells' padding.
        double total = 0;
        for (const double width : band.widths)
            total += width;
        // With a padding of 9.75 and two columns 109.75 and 59.75 wide, the total is 169.5 and the
        // text width 150. On a page of 500 the table gets 33.9%, and its columns get 66.67% and
        // 33.33%.
        const double text = layout ? total - layout->padding * double(columns) : 0;
        QString head = b == 0 ? QStringLiteral("<table")
                              : QStringLiteral("<table style=\"page-break-before: always\"");
        if (layout)
            head += QStringLiteral(" width=\"%1%\"")
                        .arg(QString::number(std::min(100.0, 100 * total / layout->page), 'f', 1));
        head += QStringLiteral(">\n<thead><tr>");
        for (int i = 0; i < columns; ++i) {
            const QString caption = source.Caption(band.columns[std::size_t(i)]).toHtmlEscaped();
            if (layout && text > 0)
                head += QStringLiteral("<th width=\"%1%\">%2</th>")
                            .arg(QString::number(
                                     100 * (band.widths[std::size_t(i)] - layout->padding) / text,
                                     'f', 2),
                                 caption);
            else
                head += QStringLiteral("<th>%1</th>").arg(caption);
        }
        head += QStringLiteral("</tr></thead>\n<tbody>\n");
        WriteUtf8(out, head);
        source.ForEachRow([&](const ExportRow& row) {
            QString html;
            if (row.group) {
                // The group text goes in with the last arg() call, so a percent sign in it is not
                // taken for a marker. The indent is 0.5em plus 1.5em per level, so level 2 starts
                // at 3.5em.
                html = QStringLiteral("<tr class=\"group\"><td colspan=\"%1\" "
                                      "style=\"padding-left: %2em\">%3</td></tr>\n")
                           .arg(columns)
                           .arg(0.5 + row.level * 1.5)
                           .arg(row.groupText.toHtmlEscaped());
            } else {
                html = QStringLiteral("<tr>");
                for (int i = 0; i < columns; ++i) {
                    // Bands list column numbers of the source. Cells and the layout's wraps are
                    // looked up by that number, not by the position in the band.
                    const std::size_t c = std::size_t(band.columns[std::size_t(i)]);
                    const ExportCell& cell = row.cells.at(c);
                    const QString text = cell.text.toHtmlEscaped();
                    // In a report, only text wraps.
                    const QString kind = IsNumeric(cell.type) ? QStringLiteral(" class=\"num\"")
                                         : !layout || layout->wraps.at(c)
                                             ? QString()
                                             : QStringLiteral(" class=\"one\"");
                    // Only the first cell of a band shows the depth. The 1.5em per level has to
                    // match the indent that MeasureColumns adds, or the text outgrows its column.
                    if (i == 0 && row.level > 0)
                        html += QStringLiteral("<td%1 style=\"padding-left: %2em\">%3</td>")
                                    .arg(kind)
                                    .arg(0.5 + row.level * 1.5)
                                    .arg(text);
                    else
                        html += QStringLiteral("<td%1>%2</td>").arg(kind, text);
                }
                html += QStringLiteral("</tr>\n");
            }
            WriteUtf8(out, html);
        });
        WriteUtf8(out, QStringLiteral("</tbody>\n</table>\n"));
    }
    WriteUtf8(out, QStringLiteral("</body>\n</html>\n"));
}

void WriteXml(const ExportSource& source, QIODevice& out)
{
    // The names are made once, in column order, and used again for every row.
    std::vector<QString> names;
    for (int c = 0; c < source.ColumnCount(); ++c)
        names.push_back(XmlElementName(source.Caption(c)));
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("view"));
    xml.writeAttribute(QStringLiteral("title"), source.Title());
    source.ForEachRow([&](const ExportRow& row) {
        if (row.group) {
            xml.writeStartElement(QStringLiteral("group"));
            xml.writeAttribute(QStringLiteral("level"), QString::number(row.level));
            xml.writeCharacters(row.groupText);
            xml.writeEndElement();
            return;
        }
        xml.writeStartElement(QStringLiteral("row"));
        if (row.level > 0)
            xml.writeAttribute(QStringLiteral("level"), QString::number(row.level));
        // An empty cell still writes its element, so all rows have the same elements in the same
        // order.
        for (std::size_t c = 0; c < names.size(); ++c)
            xml.writeTextElement(names[c], row.cells.at(c).text);
        xml.writeEndElement();
        // The stream writer only remembers a failed write. Asking after each record stops the walk
        // early; the test at the end covers group rows and the closing tags.
        if (xml.hasError())
            throw std::runtime_error(WriteFailureOf(out).toStdString());
    });
    xml.writeEndElement();
    xml.writeEndDocument();
    if (xml.hasError())
        throw std::runtime_error(WriteFailureOf(out).toStdString());
}

// A workbook written by the spreadsheet library into a file of its own,
// whose bytes then replace the target in one step.
QString WriteSpreadsheet(const ExportSource& source, const QString& path)
{
    // The directory and the workbook in it are removed when this function returns, on every path.
    // It is declared before the QFile that reads the workbook, so that file is closed first.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return scratch.errorString();
    const QByteArray file = scratch.filePath(QStringLiteral("export.xlsx")).toLocal8Bit();
    lxw_workbook_options options{};
    // In this mode the library lets go of a row as soon as a later one begins, so rows have to be
    // written from top to bottom, each with its options and cells together.
    options.constant_memory = LXW_TRUE; // rows stream out; a large view stays small
    const QByteArray tmpdir = scratch.path().toLocal8Bit();
    options.tmpdir = const_cast<char*>(tmpdir.constData());
    lxw_workbook* book = workbook_new_opt(file.constData(), &options);
    if (!book)
        return QStringLiteral("The spreadsheet could not be created.");
    // Excel limits a sheet name to 31 characters. For an empty title, null lets the library choose
    // its default name.
    const QByteArray sheetName = source.Title().left(31).toUtf8();
    lxw_worksheet* sheet =
        workbook_add_worksheet(book, sheetName.isEmpty() ? nullptr : sheetName.constData());
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format* dateTime = workbook_add_format(book);
    format_set_num_format(dateTime, "yyyy-mm-dd hh:mm");
    lxw_format* percent = workbook_add_format(book);
    format_set_num_format(percent, "0%");
    lxw_format* duration = workbook_add_format(book);
    // The brackets let the hours run past a day: 1.5 days show as 36:00, where a plain h would
    // show 12:00.
    format_set_num_format(duration, "[h]:mm");

    const int columns = source.ColumnCount();
    // Widths are in characters, with two to spare: at least 8, and at most 60 once a record has
    // been measured. A text of 20 characters asks for 22, one of 80 gets 60. Group texts do not
    // count, as they can run on over the empty cells beside them.
    std::vector<double> widths(std::size_t(columns), 8);
    for (int c = 0; c < columns; ++c)
        widths[std::size_t(c)] = std::max(8.0, source.Caption(c).size() + 2.0);
    source.ForEachRow([&](const ExportRow& row) {
        for (int c = 0; !row.group && c < columns; ++c)
            widths[std::size_t(c)] =
                std::min(60.0, std::max(widths[std::size_t(c)],
                                        row.cells[std::size_t(c)].text.size() + 2.0));
    });
    for (int c = 0; c < columns; ++c)
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), widths[std::size_t(c)], nullptr);
    // The second flag puts the outline symbols above the details, because a group row stands
    // before its contents.
    worksheet_outline_settings(sheet, LXW_TRUE, LXW_FALSE, LXW_TRUE, LXW_FALSE);

    for (int c = 0; c < columns; ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), source.Caption(c).toUtf8().constData(),
                               bold);
    lxw_row_t line = 1;
    // Keeps the first error. The walk cannot be broken off, so the remaining rows are passed over.
    // A text beyond Excel's cell limit or a row beyond the sheet's last one ends up here.
    lxw_error failure = LXW_NO_ERROR;
    source.ForEachRow([&](const ExportRow& row) {
        if (failure != LXW_NO_ERROR)
            return;
        // Group rows and their contents become outline levels (at most 7).
        lxw_row_col_options outline{};
        outline.level = std::uint8_t(std::min(row.level, 7));
        if (row.level > 0)
            worksheet_set_row_opt(sheet, line, LXW_DEF_ROW_HEIGHT, row.group ? bold : nullptr,
                                  &outline);
        else if (row.group)
            worksheet_set_row(sheet, line, LXW_DEF_ROW_HEIGHT, bold);
        if (row.group) {
            failure =
                worksheet_write_string(sheet, line, 0, row.groupText.toUtf8().constData(), bold);
        } else {
            for (int c = 0; c < columns && failure == LXW_NO_ERROR; ++c) {
                const ExportCell& cell = row.cells[std::size_t(c)];
                // Leaves the cell out of the sheet, so that a missing number does not turn into a
                // 0.
                if (cell.empty)
                    continue;
                const lxw_col_t col = lxw_col_t(c);
                switch (cell.type) {
                case ExportCell::Number:
                    failure = worksheet_write_number(sheet, line, col, cell.number, nullptr);
                    break;
                case ExportCell::Percent:
                    // Excel's percent format multiplies by 100, so 45 is stored as 0.45 to show as
                    // 45%.
                    failure = worksheet_write_number(sheet, line, col, cell.number / 100, percent);
                    break;
                case ExportCell::Duration:
                    failure = worksheet_write_number(sheet, line, col, cell.number, duration);
                    break;
                case ExportCell::Date:
                    // The number already counts days from 1899-12-30, as Excel's serial dates do,
                    // and needs no conversion: 45292 is 2024-01-01, and 45292.5 is noon of that
                    // day.
                    failure = worksheet_write_number(sheet, line, col, cell.number, date);
                    break;
                case ExportCell::DateTime:
                    failure = worksheet_write_number(sheet, line, col, cell.number, dateTime);
                    break;
                case ExportCell::Flag:
                    failure = worksheet_write_boolean(sheet, line, col, cell.number != 0, nullptr);
                    break;
                case ExportCell::Text:
                    failure = worksheet_write_string(sheet, line, col,
                                                     cell.text.toUtf8().constData(), nullptr);
                    break;
                }
            }
        }
        ++line;
    });
    // Closing writes the file and also frees the workbook, so it has to happen after a failed row
    // too. The row's error is reported first, since it came first.
    const lxw_error closed = workbook_close(book);
    if (failure != LXW_NO_ERROR)
        return QString::fromUtf8(lxw_strerror(failure));
    if (closed != LXW_NO_ERROR)
        return QString::fromUtf8(lxw_strerror(closed));
    QFile written(QString::fromLocal8Bit(file));
    if (!written.open(QIODevice::ReadOnly))
        return written.errorString();
    // Only now is the target touched, so a failure up to here leaves an existing file as it was.
    return WriteFileAtomically(path, [&](QIODevice& out) {
        while (!written.atEnd()) {
            const QByteArray chunk = written.read(1 << 20);
            // An empty chunk before the end means that reading failed; without this test the loop
            // might never finish.
            if (chunk.isEmpty() || out.write(chunk) != chunk.size())
                throw std::runtime_error(
                    (chunk.isEmpty() ? written.errorString() : WriteFailureOf(out)).toStdString());
        }
    });
}

} // namespace

namespace {

// How wide each column's texts are, in ems of the style's font.
std::vector<ReportColumnSize> MeasureColumns(const ExportSource& source, const ReportStyle& style)
{
    constexpr int kSize = 1000; // large, so that rounding to pixels does not matter
    QFont font(style.fontFamily);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(kSize);
    QFont bold = font;
    bold.setBold(true);
    const QFontMetricsF plain(font);
    const QFontMetricsF heading(bold);
    const auto width = [](const QFontMetricsF& metrics, const QString& text) {
        // Dividing by the pixel size gives ems: an advance of 5230 pixels is 5.23 em, whatever
        // size the report is printed in.
        return metrics.horizontalAdvance(text) / kSize;
    };
    const auto longestWord = [&](const QFontMetricsF& metrics, const QString& text) {
        double longest = 0;
        for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            longest = std::max(longest, width(metrics, word));
        return longest;
    };
    // Captions wrap at their spaces; cells of text too, other cells do not.
    struct Measure
    {
        double caption = 0, captionWord = 0, cell = 0, cellWord = 0;
        bool text = false;
    };
    std::vector<Measure> measures(std::size_t(source.ColumnCount()));
    for (int c = 0; c < source.ColumnCount(); ++c) {
        measures[std::size_t(c)].caption = width(heading, source.Caption(c));
        measures[std::size_t(c)].captionWord = longestWord(heading, source.Caption(c));
    }
    source.ForEachRow([&](const ExportRow& row) {
        // A group row spans all columns of its band and so says nothing about the width of any
        // one.
        if (row.group)
            return;
        for (std::size_t c = 0; c < row.cells.size() && c < measures.size(); ++c) {
            const ExportCell& cell = row.cells[c];
            Measure& measure = measures[c];
            // A row inside groups is indented in its first cell.
            const double indent = c == 0 && row.level > 0 ? row.level * 1.5 : 0;
            // One non-empty text cell is enough to make the whole column wrap.
            measure.text = measure.text || (cell.type == ExportCell::Text && !cell.empty);
            measure.cell = std::max(measure.cell, indent + width(plain, cell.text));
            if (cell.type == ExportCell::Text)
                measure.cellWord =
                    std::max(measure.cellWord, indent + longestWord(plain, cell.text));
        }
    });
    std::vector<ReportColumnSize> sizes;
    // The widest size fits every caption and cell on one line. The least size is where wrapping
    // ends: the longest caption word and, in a column of text, the longest word of a cell. Other
    // columns cannot break their cells, so there the least size takes the widest whole cell.
    for (const Measure& measure : measures)
        sizes.push_back(
            {.widest = std::max(measure.caption, measure.cell),
             .least = std::max(measure.captionWord, measure.text ? measure.cellWord : measure.cell),
             .wraps = measure.text});
    return sizes;
}

} // namespace

QString ExportReportHtml(const ExportSource& source, const ReportStyle& style, double pageWidth)
{
    // A cell adds its padding (2 x 6 px) and a line to its text.
    constexpr double kCellPadding = 13 * 0.75;
    // A CSS pixel is 0.75 points, so 13 pixels make a padding of 9.75 points, the unit of the page
    // width and font size too.
    const ReportLayout layout = LayOutReport(MeasureColumns(source, style), source.KeyColumn(),
                                             pageWidth, style.points, kCellPadding);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    WriteHtml(source, buffer, style, &layout);
    return QString::fromUtf8(bytes);
}

QString ExportView(const ExportSource& source, ExportFormat format, const QString& path)
{
    try {
        // The spreadsheet library writes to a file name and not to a QIODevice, so this format
        // replaces the target by itself.
        if (format == ExportFormat::Spreadsheet)
            return WriteSpreadsheet(source, path);
        return WriteFileAtomically(path, [&](QIODevice& out) {
            switch (format) {
            case ExportFormat::Html:
                WriteHtml(source, out, ReportStyle{.points = 10});
                break;
            case ExportFormat::Text:
                WriteText(source, out);
                break;
            case ExportFormat::Xml:
                WriteXml(source, out);
                break;
            // Handled before the switch; the case is here so that the switch names every format.
            case ExportFormat::Spreadsheet:
                break;
            }
        });
    } catch (const std::exception& e) {
        // Write failures and a record with too few cells arrive here as exceptions, and the caller
        // gets their text.
        return QString::fromStdString(e.what());
    }
}

} // namespace quill
