#pragma once

#include <QString>

namespace quill {

// Makes the desktop open *.qmdb files with this program: a shared-mime-info
// package and a .desktop file under $XDG_DATA_HOME. Failures are ignored.
namespace FileRegistration {
void Register(const QString& executablePath);
}

} // namespace quill
