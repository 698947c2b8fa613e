#pragma once

#include <QString>
#include <functional>

class QPrinter;
class QTextDocument;
class QWidget;

namespace quill {

// Prints and previews reports (the task grid, the category tree, the note)
// with the desktop's printing system. Page settings are kept between runs
// in a settings file of their own.
class ReportPrinter
{
public:
    explicit ReportPrinter(const QString& settingsFile) : mSettingsFile(settingsFile) {}

    // The print dialog, then the document printed; false on cancel.
    bool Print(QTextDocument& document, const QString& caption, QWidget* parent);
    // The preview window, maximized.
    void Preview(QTextDocument& document, const QString& caption, QWidget* parent);

    // Replaceable for tests: sets up the printer instead of the print
    // dialog; false for cancel.
    std::function<bool(QPrinter&)> AskPrinter;

private:
    void Restore(QPrinter& printer) const;
    void Store(const QPrinter& printer) const;

    QString mSettingsFile;
};

} // namespace quill
