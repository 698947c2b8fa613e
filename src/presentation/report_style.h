#pragma once

#include <QString>

namespace quill {

// How a printed report looks: the user's own "Print" style of a report kind
// (the task grid, the category tree), kept in a file of its own per kind.
struct ReportStyle
{
    QString name = QStringLiteral("Print");
    QString fontFamily = QStringLiteral("sans-serif");
    double points = 8;
    bool gridLines = true;
    bool shadeHeader = true;
    bool shadeGroups = true;
    bool headerOnEveryPage = true;
    bool landscape = true;

    bool operator==(const ReportStyle&) const = default;

    // The style named `name` in `file`; the defaults (with `points` as given)
    // where the file or a key is missing or out of range.
    static ReportStyle Load(const QString& file, double points,
                            const QString& name = QStringLiteral("Print"));
    // Throws SettingsWriteError.
    void Save(const QString& file) const;
};

} // namespace quill
