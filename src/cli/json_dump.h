#pragma once

#include <QJsonObject>

namespace quill {

class Kernel;

// The whole open database as one JSON object, for scripts and tests.
QJsonObject DumpDatabase(Kernel& kernel);

} // namespace quill
