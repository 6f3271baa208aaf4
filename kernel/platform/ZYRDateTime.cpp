/*
 * Converts dates between QDateTime, the fixed French text form and a day count from 30 December
 * 1899. Wall is the common gate: clock readings, parsed texts and day counts all become QDateTime
 * values through it, so they carry Qt::UTC as a mark for "no zone". An invalid value is written as
 * the zero date and counted as 0.0, so neither form can give it back as invalid.
 */
#include "ZYRDateTime.h"
#include "ZYRException.h"

#include <cmath>

namespace ZYRDateTime {
namespace {
const QDate kZeroDate(1899, 12, 30);
constexpr qint64 kMsPerDay = 86400000;
}

QDateTime ZeroDateTime() { return Wall(kZeroDate); }

QDateTime Wall(const QDate &aDate, const QTime &aTime) {
    if (!aDate.isValid())
        return QDateTime();
    // An unusable time of day counts as midnight; only an invalid date makes the result invalid.
    return QDateTime(aDate, aTime.isValid() ? aTime : QTime(0, 0), Qt::UTC);
}

QDateTime Wall(const QDateTime &aValue) {
    // The reading itself, taken before any rule of its zone applies; a
    // local reading that falls in a skipped hour keeps its date and time.
    if (aValue.timeSpec() == Qt::UTC || !aValue.date().isValid())
        return aValue.isValid() ? aValue : QDateTime();
    return Wall(aValue.date(), aValue.time());
}

// The reading is relabelled, not shifted: 14:00 local time becomes 14:00 marked as UTC.
QDateTime Now(const TZYRClock &aClock) { return Wall(aClock ? aClock() : QDateTime::currentDateTime()); }

QString DateToStr(const QDate &Value) {
    return (Value.isValid() ? Value : kZeroDate).toString(ShortDateFormat);
}

QString TimeToStr(const QTime &Value) {
    return (Value.isValid() ? Value : QTime(0, 0)).toString(LongTimeFormat);
}

QString DateTimeToStr(const QDateTime &Value) {
    const QDateTime v = Value.isValid() ? Value : ZeroDateTime();
    QString s = DateToStr(v.date());
    const QTime t = v.time();
    // Milliseconds count here though the format does not show them: half a second past midnight is
    // still written with " 00:00:00".
    if (t.hour() != 0 || t.minute() != 0 || t.second() != 0 || t.msec() != 0)
        s += QLatin1Char(' ') + TimeToStr(t);
    return s;
}

QDateTime TryStrToDateTime(const QString &Text, bool *Ok) {
    const QString s = Text.trimmed();
    const QStringList parts = s.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QDateTime result;
    if (parts.size() == 1 || parts.size() == 2) {
        // The one-letter fields also take single digits, so "5/3/2024" is read like "05/03/2024".
        const QDate d = QDate::fromString(parts.at(0), QStringLiteral("d/M/yyyy"));
        QTime t(0, 0);
        bool timeOk = true;
        if (parts.size() == 2) {
            t = QTime::fromString(parts.at(1), QStringLiteral("H:m:s"));
            if (!t.isValid())
                t = QTime::fromString(parts.at(1), QStringLiteral("H:m"));
            timeOk = t.isValid();
        }
        if (d.isValid() && timeOk)
            result = Wall(d, t);
    }
    // Ok may be null; the caller then tells failure by the invalid result.
    if (Ok)
        *Ok = result.isValid();
    return result;
}

QDateTime StrToDateTime(const QString &Text) {
    bool ok = false;
    QDateTime v = TryStrToDateTime(Text, &ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(Text));
    return v;
}

double ToDays(const QDateTime &Value) {
    if (!Value.isValid())
        return 0.0;
    const qint64 day = kZeroDate.daysTo(Value.date());
    const double frac = double(Value.time().msecsSinceStartOfDay()) / double(kMsPerDay);
    // The fraction is moved away from zero on both sides: 29 December 1899 at 06:00 is day -1 with
    // fraction 0.25, hence -1.25 and not -0.75.
    return day >= 0 ? double(day) + frac : double(day) - frac;
}

QDateTime FromDays(double Days) {
    // Beyond 1 January 100 .. 31 December 9999 a stored value is damaged.
    if (!std::isfinite(Days) || Days < -657434.0 || Days >= 2958466.0)
        return ZeroDateTime();
    // Truncation goes toward zero, which undoes ToDays for negative counts: -1.25 splits into day
    // -1 and 0.25, again 29 December 1899 at 06:00.
    const double whole = std::trunc(Days);
    const double frac = std::fabs(Days - whole);
    qint64 ms = qint64(std::llround(frac * double(kMsPerDay)));
    qint64 day = qint64(whole);
    if (ms >= kMsPerDay) { // rounding up to the next midnight
        ms -= kMsPerDay;
        day += (Days >= 0 ? 1 : -1);
    }
    return Wall(kZeroDate.addDays(day), QTime::fromMSecsSinceStartOfDay(int(ms)));
}
}
