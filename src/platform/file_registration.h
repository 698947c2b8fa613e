#pragma once

#include <QString>

// Makes the desktop open *.qmdb files with this program: a shared-mime-info
// package and a .desktop file under $XDG_DATA_HOME. Failures are ignored.
namespace TFileRegistration {
void Register(const QString& executablePath);
}
