#pragma once

#include <QJsonObject>

class TTMFacade;

// The whole open database as one JSON object, for scripts and tests.
QJsonObject DumpDatabase(TTMFacade& kernel);
