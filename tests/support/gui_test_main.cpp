#include "base/clock.h"
#include "base/text_format.h"

#include <QGuiApplication>
#include <QLocale>
#include <QTemporaryDir>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

using namespace quill;

// A GUI application without widgets on the offscreen platform, with locale,
// time zone and the user's data folders pinned so that nothing depends on
// the machine.
int main(int argc, char** argv)
{
    // QUILL_TEST_TZ runs the date rules once more under a zone with daylight
    // saving.
    const char* zone = getenv("QUILL_TEST_TZ");
    setenv("TZ", zone && *zone ? zone : "UTC", 1);
    tzset();
    setenv("QT_HASH_SEED", "0", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QTemporaryDir home;
    setenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8().constData(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8().constData(), 1);
    QLocale::setDefault(QLocale::c());
    QGuiApplication app(argc, argv);
    TextFormat::SetSettings(FormatSettings::Fixed());
    Clock::UseSystem();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
