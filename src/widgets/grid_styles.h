#pragma once

#include <QStringList>

class QWidget;

namespace quill {

// The "Style Sheets" of the task grid: "System" (the desktop's own colours,
// light or dark) and then the named sheets, each a palette of its own for
// rows, selection, header, groups and footer; "(large)" ones in a larger
// font.
QStringList GridStyleNames();

// Applies a sheet by name to the grid and everything in it; false (and
// "System") for a name that is not one of them.
bool ApplyGridStyle(QWidget* grid, const QString& name);

} // namespace quill
