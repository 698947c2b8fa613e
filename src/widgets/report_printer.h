#pragma once

#include "presentation/report_style.h"

#include <QString>
#include <functional>

class QPrinter;
class QTextDocument;
class QWidget;

namespace quill {

// Prints and previews reports (the task grid, the category tree, the note)
// with the desktop's printing system. Page settings are kept between runs
// in a settings file of their own; the preview window's size and state in
// the window's stored view properties; each report kind's "Print" style in
// its own file.
class ReportPrinter
{
public:
    ReportPrinter(const QString& pageFile, const QString& viewFile)
        : mPageFile(pageFile), mViewFile(viewFile)
    {
    }

    struct Report
    {
        QString caption;
        // Where the report's style is kept; empty for a report without one.
        QString styleFile;
        double points = 8; // the style's type size until the user sets one
        // Fills the document in the style, for a page `pageWidth` points wide.
        std::function<void(QTextDocument&, const ReportStyle&, double pageWidth)> build;
    };

    // The print dialog, then the report printed; false on cancel.
    bool Print(const Report& report, QWidget* parent);
    // The preview window, maximized at first, with "Print Style..." where
    // the report has a style.
    void Preview(const Report& report, QWidget* parent);

    // The "Print Style" dialog; false on cancel.
    static bool EditStyle(ReportStyle& style, QWidget* parent);

    // The print dialog and the "Print Style" dialog, each false for Cancel:
    // the real ones unless other ones are given (tests answer from a script).
    class Dialogs
    {
    public:
        virtual ~Dialogs() = default;
        virtual bool AskPrinter(QPrinter& printer, QWidget* parent) = 0;
        virtual bool AskStyle(ReportStyle& style, QWidget* parent) = 0;
    };
    // Not owned; none for the real dialogs.
    void SetDialogs(Dialogs* dialogs) { mDialogs = dialogs; }

    // The width a report's text may take on the printer's page, in points.
    static double TextWidth(const QPrinter& printer);

private:
    void Restore(QPrinter& printer) const;
    void Store(const QPrinter& printer) const;

    QString mPageFile;
    QString mViewFile;
    Dialogs* mDialogs = nullptr;
};

} // namespace quill
