/*
 * Turns dates, times and numbers into text according to one set of format settings shared by the
 * whole process. The formatters read that set on each call, so replacing it through SetSettings
 * affects all later output.
 */
#include "text_format.h"

#include <QLocale>
#include <cmath>

namespace {
TFormatSettings& Current()
{
    // Created on first use with the fixed formats, so formatting works before anyone has called
    // SetSettings.
    static TFormatSettings settings = TFormatSettings::Fixed();
    return settings;
}
} // namespace

TFormatSettings TFormatSettings::FromSystem()
{
    const QLocale locale = QLocale::system();
    TFormatSettings s;
    s.shortDateFormat = locale.dateFormat(QLocale::ShortFormat);
    // The long time format of a locale may name the time zone; a task's time
    // is wall-clock time, so that part is dropped.
    QString time = locale.timeFormat(QLocale::LongFormat);
    time.remove(QLatin1Char('t'));
    s.longTimeFormat = time.trimmed();
    // A long format without seconds is replaced by the short one with seconds appended, as in
    // "HH:mm" becoming "HH:mm:ss".
    if (!s.longTimeFormat.contains(QLatin1Char('s')))
        s.longTimeFormat = locale.timeFormat(QLocale::ShortFormat) + QStringLiteral(":ss");
    const QString dec = locale.decimalPoint();
    s.decimalSeparator = dec.isEmpty() ? QLatin1Char('.') : dec.at(0);
    return s;
}

TFormatSettings TFormatSettings::Fixed()
{
    TFormatSettings s;
    s.shortDateFormat = QStringLiteral("yyyy-MM-dd");
    s.longTimeFormat = QStringLiteral("HH:mm:ss");
    s.decimalSeparator = QLatin1Char('.');
    return s;
}

// The reference is to the shared object itself, so a later SetSettings shows through it.
const TFormatSettings& TTextFormat::Settings()
{
    return Current();
}

void TTextFormat::SetSettings(const TFormatSettings& settings)
{
    Current() = settings;
}

QString TTextFormat::ShortDate(TDateTime value)
{
    return DateUtil::ToQDate(value).toString(Current().shortDateFormat);
}

QString TTextFormat::LongTime(TDateTime value)
{
    return DateUtil::ToQDateTime(value).time().toString(Current().longTimeFormat);
}

QString TTextFormat::GeneralDateTime(TDateTime value)
{
    const auto timeMs = DateUtil::ToMSecs(value) % DateUtil::kMSecsPerDay;
    // Midnight can't be told from a date without a time, so it prints as the date alone. With the
    // fixed formats, 14:30 prints as "2024-03-05 14:30:00" and midnight as "2024-03-05".
    if (timeMs == 0)
        return ShortDate(value);
    return ShortDate(value) + QLatin1Char(' ') + LongTime(value);
}

QString TTextFormat::Number(double value, int decimals)
{
    // A negative count means up to 15 significant digits without trailing zeros. 2.5 gives "2.5"
    // with -1 and "2.50" with 2, or "2,50" if the separator is a comma.
    QString text =
        decimals < 0 ? QString::number(value, 'g', 15) : QString::number(value, 'f', decimals);
    if (Current().decimalSeparator != QLatin1Char('.'))
        text.replace(QLatin1Char('.'), Current().decimalSeparator);
    return text;
}
