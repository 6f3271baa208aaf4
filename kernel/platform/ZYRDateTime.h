#pragma once
// "The machine's default date and time format" of the original, fixed to the
// French regional format whatever the locale of the machine: dd/MM/yyyy then
// HH:mm:ss, the time left out when it is exactly midnight. Also the
// conversion to and from the original's day count (0 = 30 December 1899).
#include <QDateTime>
#include <QString>

namespace ZYRDateTime {
inline const QString ShortDateFormat = QStringLiteral("dd/MM/yyyy");
inline const QString LongTimeFormat = QStringLiteral("HH:mm:ss");

// 30 December 1899 at midnight, local time: the "zero" date.
QDateTime ZeroDateTime();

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
