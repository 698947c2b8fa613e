/*
 * Keeps a print style in a settings file, under the style's own name. Load starts from the
 * built-in defaults and replaces those for which the file holds a usable value; Save writes the
 * same keys, then commits.
 */
#include "report_style.h"

#include "base/settings.h"

namespace quill {

namespace {
// Load and Save share these keys, so changing one makes values already saved under it fall back to
// the default.
const QString kFontFamily = QStringLiteral("FontFamily");
const QString kFontSize = QStringLiteral("FontSize");
const QString kGridLines = QStringLiteral("GridLines");
const QString kShadeHeader = QStringLiteral("ShadeHeader");
const QString kShadeGroups = QStringLiteral("ShadeGroups");
const QString kHeaderOnEveryPage = QStringLiteral("HeaderOnEveryPage");
const QString kLandscape = QStringLiteral("Landscape");
// Load ignores a size outside these limits instead of clamping it: a stored 40 gives the caller's
// default, not 36.
constexpr double kMinPoints = 4;
constexpr double kMaxPoints = 36;
} // namespace

ReportStyle ReportStyle::Load(const QString& file, double points, const QString& name)
{
    ReportStyle style;
    style.name = name;
    style.points = points;
    const Settings settings(file);
    // A family that is empty or just spaces leaves the default in place.
    if (const QString family = settings.Read(name, kFontFamily, style.fontFamily).trimmed();
        !family.isEmpty())
        style.fontFamily = family;
    if (const double size = settings.Read(name, kFontSize, points);
        size >= kMinPoints && size <= kMaxPoints)
        style.points = size;
    style.gridLines = settings.Read(name, kGridLines, style.gridLines);
    style.shadeHeader = settings.Read(name, kShadeHeader, style.shadeHeader);
    style.shadeGroups = settings.Read(name, kShadeGroups, style.shadeGroups);
    style.headerOnEveryPage = settings.Read(name, kHeaderOnEveryPage, style.headerOnEveryPage);
    style.landscape = settings.Read(name, kLandscape, style.landscape);
    return style;
}

void ReportStyle::Save(const QString& file) const
{
    Settings settings(file);
    settings.Hold();
    settings.Write(name, kFontFamily, fontFamily);
    settings.Write(name, kFontSize, points);
    settings.Write(name, kGridLines, gridLines);
    settings.Write(name, kShadeHeader, shadeHeader);
    settings.Write(name, kShadeGroups, shadeGroups);
    settings.Write(name, kHeaderOnEveryPage, headerOnEveryPage);
    settings.Write(name, kLandscape, landscape);
    // Commit comes after the last write, so it covers the whole style.
    settings.Commit();
}

} // namespace quill
