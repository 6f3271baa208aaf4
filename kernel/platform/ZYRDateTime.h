#pragma once
// "The machine's default date and time format" of the original, fixed to the
// French regional format whatever the locale of the machine: dd/MM/yyyy then
// HH:mm:ss, the time left out when it is exactly midnight. Also the
// conversion to and from the original's day count (0 = 30 December 1899).
//
// Stored and exchanged dates are wall-clock values: the date and time as
// read on the clock, held in a QDateTime that no time-zone rule touches
// (Qt::UTC is used only as "no zone"). Every reading exists, also on a day
// whose local midnight was skipped by a change of clocks, so converting a
// day count, a text or "today" never fails.
#include <QDateTime>
#include <QString>
#include <functional>

// The current local date and time; tests hand in their own clock.
using TZYRClock = std::function<QDateTime()>;

namespace ZYRDateTime {
inline const QString ShortDateFormat = QStringLiteral("dd/MM/yyyy");
inline const QString LongTimeFormat = QStringLiteral("HH:mm:ss");

// 30 December 1899 at midnight: the "zero" date.
QDateTime ZeroDateTime();

// The wall-clock value of a reading; an invalid value stays invalid.
QDateTime Wall(const QDateTime &aValue);
// The wall-clock value of a day and time of day (midnight by default).
QDateTime Wall(const QDate &aDate, const QTime &aTime = QTime(0, 0));
// The wall-clock reading of now: aClock's when given, else the machine's.
QDateTime Now(const TZYRClock &aClock = TZYRClock());

// The date and time in the default format; an invalid (null) date-time is
// written as the zero date.
QString DateTimeToStr(const QDateTime &Value);
QString DateToStr(const QDate &Value);
QString TimeToStr(const QTime &Value);

// Reads "dd/MM/yyyy", "dd/MM/yyyy HH:mm:ss" or "dd/MM/yyyy HH:mm" (surrounding
// blanks ignored); raises EConvertError "'<text>' is not a valid date and time"
// otherwise.
QDateTime StrToDateTime(const QString &Text);
// The same, without raising: Ok tells whether the text was a date.
QDateTime TryStrToDateTime(const QString &Text, bool *Ok);

// Days since 30 December 1899, the fraction being the time of day. Negative
// values follow the original: the integer part is the day, the fraction's
// absolute value the time.
double ToDays(const QDateTime &Value);
QDateTime FromDays(double Days);
}
