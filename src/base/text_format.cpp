/*
 * Turns moments and numbers into text by one set of format settings shared by the whole process.
 * It starts as the fixed formats, and SetSettings replaces it, usually with what FromSystem took
 * from the locale. The short time pattern without its seconds is kept beside it as a second shared
 * value, so the two must change together.
 */
#include "text_format.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace quill {

namespace {
// A static inside the function is made at first use, so it is ready even for code that runs during
// static initialization.
FormatSettings& Current()
{
    static FormatSettings settings = FormatSettings::Fixed();
    return settings;
}

// A time pattern without its seconds (and their fractions): "h:mm:ss AP"
// becomes "h:mm AP".
QString WithoutSeconds(QString pattern)
{
    // Takes the separator before the seconds along with them: "HH:mm:ss.zzz" becomes "HH:mm".
    static const QRegularExpression seconds(QStringLiteral("[:.,]?s{1,2}([.,]z{1,3})?"));
    return pattern.remove(seconds).trimmed();
}

QString& MinutePattern()
{
    // This initializer runs only once; later changes of the settings reach the pattern through
    // SetSettings.
    static QString pattern = WithoutSeconds(Current().shortTimeFormat);
    return pattern;
}
} // namespace

FormatSettings FormatSettings::FromSystem()
{
    const QLocale locale = QLocale::system();
    // Only the formats come from the locale. The duration modes and notesAsPlainText keep their
    // defaults until the caller sets them.
    FormatSettings s;
    s.shortDateFormat = locale.dateFormat(QLocale::ShortFormat);
    s.shortTimeFormat = locale.timeFormat(QLocale::ShortFormat);
    // The long time format of a locale may name the time zone; a task's time
    // is wall-clock time, so that part is dropped.
    QString time = locale.timeFormat(QLocale::LongFormat);
    time.remove(QLatin1Char('t'));
    s.longTimeFormat = time.trimmed();
    if (!s.longTimeFormat.contains(QLatin1Char('s')))
        s.longTimeFormat = locale.timeFormat(QLocale::ShortFormat) + QStringLiteral(":ss");
    const QString dec = locale.decimalPoint();
    s.decimalSeparator = dec.isEmpty() ? QLatin1Char('.') : dec.at(0);
    return s;
}

FormatSettings FormatSettings::Fixed()
{
    FormatSettings s;
    s.shortDateFormat = QStringLiteral("yyyy-MM-dd");
    s.shortTimeFormat = QStringLiteral("HH:mm");
    s.longTimeFormat = QStringLiteral("HH:mm:ss");
    s.decimalSeparator = QLatin1Char('.');
    return s;
}

const FormatSettings& TextFormat::Settings()
{
    return Current();
}

void TextFormat::SetSettings(const FormatSettings& settings)
{
    // Replaces every field, so a caller that wants to change one starts from a copy of Settings().
    Current() = settings;
    MinutePattern() = WithoutSeconds(settings.shortTimeFormat);
}

QString TextFormat::ShortDate(DateTime value)
{
    return DateUtil::ToQDate(value).toString(Current().shortDateFormat);
}

QString TextFormat::ShortTime(DateTime value)
{
    return DateUtil::ToQDateTime(value).time().toString(Current().shortTimeFormat);
}

QString TextFormat::LongTime(DateTime value)
{
    return DateUtil::ToQDateTime(value).time().toString(Current().longTimeFormat);
}

QString TextFormat::GeneralDateTime(DateTime value)
{
    const auto timeMs = DateUtil::ToMSecs(value) % DateUtil::kMSecsPerDay;
    if (timeMs == 0)
        return ShortDate(value);
    return ShortDate(value) + QLatin1Char(' ') + LongTime(value);
}

QString TextFormat::MinuteTime(DateTime value)
{
    return DateUtil::ToQDateTime(value).time().toString(MinutePattern());
}

QString TextFormat::DueMoment(DateTime value)
{
    // The time of day is a fraction of a day, and 1440 is the minutes in a day: 0.25 gives 360.
    // Rounding absorbs floating-point error, and a fraction just below 1 rounds to 1440, which
    // counts as midnight too.
    const auto minutes = std::llround(DateUtil::TimePart(value) * 1440);
    if (minutes == 0 || minutes == 1440)
        return ShortDate(value);
    return ShortDate(value) + QLatin1Char(' ') + MinuteTime(value);
}

QString TextFormat::Number(double value, int decimals)
{
    // Negative decimals mean up to 15 significant digits without trailing zeros. QString::number
    // writes a point in every locale and no grouping, so the replacement below can only meet the
    // decimal point.
    QString text =
        decimals < 0 ? QString::number(value, 'g', 15) : QString::number(value, 'f', decimals);
    if (Current().decimalSeparator != QLatin1Char('.'))
        text.replace(QLatin1Char('.'), Current().decimalSeparator);
    return text;
}

} // namespace quill
