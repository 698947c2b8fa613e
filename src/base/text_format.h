#pragma once

#include "base/date_time.h"

#include <QString>

namespace quill {

// How dates, times and numbers are written "in the system's format". The
// programs take it from the system locale; tests fix it so that texts do not
// depend on the machine.
struct FormatSettings
{
    QString shortDateFormat; // QDate::toString pattern
    QString shortTimeFormat; // QTime::toString pattern
    QString longTimeFormat;  // QTime::toString pattern
    QChar decimalSeparator = QLatin1Char('.');
    // Application choices that change how task values read.
    int estimatedTimeMode = 0; // duration text mode of estimated time
    int actualTimeMode = 0;    // duration text mode of actual time
    bool notesAsPlainText = true;

    static FormatSettings FromSystem();
    static FormatSettings Fixed(); // yyyy-MM-dd, HH:mm, HH:mm:ss, '.'
};

class TextFormat
{
public:
    static const FormatSettings& Settings();
    static void SetSettings(const FormatSettings& settings);

    static QString ShortDate(DateTime value);
    static QString ShortTime(DateTime value);
    static QString LongTime(DateTime value);
    // Short date and long time; the time is left out at exactly midnight.
    static QString GeneralDateTime(DateTime value);
    // Hours and minutes in the short time pattern, seconds left out.
    static QString MinuteTime(DateTime value);
    // A due or reminder moment: the short date, then hours and minutes
    // unless the time is 00:00. These moments are whole minutes.
    static QString DueMoment(DateTime value);
    // A number with the system's decimal separator and no grouping.
    static QString Number(double value, int decimals = -1);
};

} // namespace quill
