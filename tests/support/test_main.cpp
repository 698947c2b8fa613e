#include "base/clock.h"
#include "base/text_format.h"

#include <QCoreApplication>
#include <QLocale>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

using namespace quill;

// Results must not depend on the machine: fixed time zone, locale, hash seed
// and text formats.
int main(int argc, char** argv)
{
    // QUILL_TEST_TZ runs the date rules once more under a zone with daylight
    // saving.
    const char* zone = getenv("QUILL_TEST_TZ");
    setenv("TZ", zone && *zone ? zone : "UTC", 1);
    tzset();
    setenv("QT_HASH_SEED", "0", 1);
    QLocale::setDefault(QLocale::c());
    QCoreApplication app(argc, argv);
    TextFormat::SetSettings(FormatSettings::Fixed());
    Clock::UseSystem();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
