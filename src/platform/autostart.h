#pragma once

#include <QString>

namespace quill {

// Starting with the desktop session: an entry in
// "$XDG_CONFIG_HOME/autostart/quillmate.desktop" (~/.config when unset).
namespace Autostart {

QString EntryPath();
// Writes the entry with the executable's current path when `on`, removes
// it otherwise. Failures are ignored: the session then starts without it.
void Apply(bool on, const QString& executablePath);

} // namespace Autostart

} // namespace quill
