/*
 * Writes a record as a list of "Key=Value" lines and reads it back. Writing a field ends in Add,
 * which passes the value through SafeValue so that it stays on one line; reading starts in Value,
 * and the To functions convert the text it finds or throw EConvertError. A missing key reads as an
 * empty text, so an absent number or flag throws while ReadString gives "". AddNested and Nested
 * carry one record's lines inside another's behind a prefix, and JoinLines and SplitLines change
 * between the list and one text.
 */
#include "ZYRTextForm.h"
#include "ZYRDateTime.h"
#include "ZYRErrorLogger.h"

#include <algorithm>

namespace ZYRText {
namespace {
// Covers more than the CR and LF that ForEachLine splits at, so a reader that also ends lines at a
// form feed or a Unicode separator finds none in a safe value.
bool IsBreak(QChar c) {
    const char16_t u = c.unicode();
    return u == u'\r' || u == u'\n' || u == 0x0B || u == 0x0C || u == 0x85 || u == 0x2028 || u == 0x2029;
}

[[noreturn]] void BadInteger(const QString &Text) {
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(ZYRLogQuote(Text)));
}

// The frame marker of the workstation link: a value holding it would cut
// the message that carries it.
const QString kFrameMarker = QStringLiteral("#ZYR2_SC_DATA#");

// The marker's first character, in every place the marker appears, becomes
// '_' (no '#' is added, so no new marker can form).
void BreakMarkers(QString &Text) {
    qsizetype at = Text.indexOf(kFrameMarker);
    while (at >= 0) {
        Text[at] = QLatin1Char('_');
        // The marker begins and ends with '#', so two may share one: in
        // "#ZYR2_SC_DATA#ZYR2_SC_DATA#" they start at 0 and 13. Going on at at + 1 finds the
        // second; skipping a whole marker, 14 characters, would miss it.
        at = Text.indexOf(kFrameMarker, at + 1);
    }
}
}

QString SafeValue(const QString &Value) {
    qsizetype i = 0;
    while (i < Value.size() && !IsBreak(Value.at(i)))
        ++i;
    if (i == Value.size()) {
        if (!Value.contains(kFrameMarker))
            return Value;
        QString out = Value;
        BreakMarkers(out);
        return out;
    }
    // Everything before i is free of breaks, so only the rest is walked. inBreak makes a run count
    // once: "a\r\n\nb" becomes "a b".
    QString out = Value.left(i);
    bool inBreak = false;
    for (; i < Value.size(); ++i) {
        const QChar c = Value.at(i);
        if (IsBreak(c)) {
            if (!inBreak)
                out += QLatin1Char(' ');
            inBreak = true;
        } else {
            out += c;
            inBreak = false;
        }
    }
    BreakMarkers(out);
    return out;
}

QString BoolToStr(bool Value) { return Value ? QStringLiteral("-1") : QStringLiteral("0"); }

void Add(QStringList &List, const QString &Key, const QString &Value) {
    // Key is written unchanged and must hold no '=', because Value takes the first '=' as the
    // key's end. The value may hold more of them: "A=b=c" reads back as "b=c".
    List.append(Key + QLatin1Char('=') + SafeValue(Value));
}
void AddBool(QStringList &List, const QString &Key, bool Value) { Add(List, Key, BoolToStr(Value)); }
void AddInt(QStringList &List, const QString &Key, qint64 Value) { Add(List, Key, QString::number(Value)); }
void AddUInt(QStringList &List, const QString &Key, quint64 Value) { Add(List, Key, QString::number(Value)); }
void AddDateTime(QStringList &List, const QString &Key, const QDateTime &Value) {
    Add(List, Key, ZYRDateTime::DateTimeToStr(Value));
}
void AddNested(QStringList &List, const QString &Prefix, const QStringList &Lines) {
    for (const QString &l : Lines)
        List.append(Prefix + SafeValue(l));
}

QString Value(const QStringList &List, const QString &Key, bool *Found) {
    for (const QString &line : List) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (eq == Key.size() && QStringView(line).left(eq).compare(Key, Qt::CaseInsensitive) == 0) {
            if (Found)
                *Found = true;
            return line.mid(eq + 1);
        }
    }
    if (Found)
        *Found = false;
    return QString();
}

bool HasKey(const QStringList &List, const QString &Key) {
    bool found = false;
    Value(List, Key, &found);
    return found;
}

qint64 ToInt64(const QString &Text) {
    // Decimal only: every writer writes decimal, and a peer must not find
    // other spellings ("$10", "0x10") of a number.
    const QString t = Text.trimmed();
    bool ok = false;
    const qint64 v = t.toLongLong(&ok, 10);
    // toLongLong also fails beyond 64 bits, so 9223372036854775808 is refused rather than wrapped.
    // The message quotes the text as it was before trimming.
    if (!ok || t.isEmpty())
        BadInteger(Text);
    return v;
}

qint32 ToInt32(const QString &Text) {
    const qint64 v = ToInt64(Text);
    // The range is tested while the number is still 64 bits wide; 2147483648 cast first would pass
    // as -2147483648.
    if (v < INT32_MIN || v > INT32_MAX)
        BadInteger(Text);
    return qint32(v);
}

quint32 ToUInt32(const QString &Text) {
    const qint64 v = ToInt64(Text);
    if (v < 0 || v > qint64(UINT32_MAX))
        BadInteger(Text);
    return quint32(v);
}

bool ToBool(const QString &Text) {
    const QString t = Text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    // The -1 and 0 of BoolToStr are read here, and any other integer, such as 2, counts as true.
    // Text that is no number, the empty text included, throws.
    bool ok = false;
    const qint64 v = t.toLongLong(&ok, 10);
    if (!ok || t.isEmpty())
        throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(ZYRLogQuote(Text)));
    return v != 0;
}

QDateTime ToDateTime(const QString &Text) { return ZYRDateTime::StrToDateTime(Text); }

QString ReadString(const QStringList &List, const QString &Key) { return Value(List, Key); }
qint32 ReadInt32(const QStringList &List, const QString &Key) { return ToInt32(Value(List, Key)); }
quint32 ReadUInt32(const QStringList &List, const QString &Key) { return ToUInt32(Value(List, Key)); }
quint32 ReadInt32AsUInt32(const QStringList &List, const QString &Key) {
    const QString text = Value(List, Key);
    const qint64 v = ToInt64(text);
    if (v < INT32_MIN || v > qint64(UINT32_MAX))
        BadInteger(text);
    // The cast works modulo 2 to the power 32: -1 gives 4294967295 and -2147483648 gives
    // 2147483648.
    return quint32(v);
}
bool ReadBool(const QStringList &List, const QString &Key) { return ToBool(Value(List, Key)); }
QDateTime ReadDateTime(const QStringList &List, const QString &Key) { return ToDateTime(Value(List, Key)); }

// Prefix chooses the lines and RemoveCount cuts them, independently: "UAt_Grp_" with 4 keeps the
// inner "Grp_" on the nested record's lines.
QStringList Nested(const QStringList &List, const QString &Prefix, int RemoveCount) {
    QStringList out;
    for (const QString &line : List)
        if (line.startsWith(Prefix, Qt::CaseInsensitive))
            out.append(line.mid(RemoveCount));
    return out;
}

QString JoinLines(const QStringList &Lines) {
    QString out;
    for (const QString &l : Lines) {
        out += l;
        out += QLatin1String("\r\n");
    }
    return out;
}

namespace {
// Calls aLine with each line of aText (ended by CR LF, a lone CR or a lone
// LF; the last one may have no end) until it returns false. The line ends
// are found by the library's searches, each CR and LF searched again only
// once passed.
template <class F>
void ForEachLine(QStringView aText, F &&aLine) {
    const qsizetype n = aText.size();
    qsizetype cr = -2, lf = -2; // -2: not searched yet; -1: none left
    // Where every CR is the first half of a CR LF, the LFs alone end the lines.
    if (aText.count(QLatin1Char('\r')) == aText.count(QLatin1String("\r\n"))) {
        qsizetype start = 0;
        while (start < n) {
            qsizetype end = aText.indexOf(QLatin1Char('\n'), start);
            if (end < 0) {
                aLine(aText.mid(start));
                return;
            }
            const qsizetype next = end + 1;
            if (end > start && aText.at(end - 1) == QLatin1Char('\r'))
                --end;
            if (!aLine(aText.mid(start, end - start)))
                return;
            start = next;
        }
        return;
    }
    qsizetype start = 0;
    while (start < n) {
        // A found position is kept until start has passed it. Otherwise a text with many LFs and
        // one distant CR would be scanned up to that CR for every line.
        if (cr != -1 && cr < start)
            cr = aText.indexOf(QLatin1Char('\r'), start);
        if (lf != -1 && lf < start)
            lf = aText.indexOf(QLatin1Char('\n'), start);
        const qsizetype end = cr < 0 ? lf : lf < 0 ? cr : std::min(cr, lf);
        if (end < 0) {
            aLine(aText.mid(start));
            return;
        }
        if (!aLine(aText.mid(start, end - start)))
            return;
        start = end + 1;
        // CR LF is one end: in "a\rb\r\nc" the CR at 3 ends "b" and the LF at 4 is stepped over,
        // so "c" starts at 5 with no empty line before it.
        if (aText.at(end) == QLatin1Char('\r') && start < n && aText.at(start) == QLatin1Char('\n'))
            ++start;
    }
}
}

QStringList SplitLines(const QString &Text) {
    QStringList out;
    ForEachLine(Text, [&out](QStringView aLine) {
        out.append(aLine.toString());
        return true;
    });
    return out;
}

QStringList SplitLines(const QString &Text, const std::function<bool(QStringView Line)> &Keep) {
    QStringList out;
    ForEachLine(Text, [&](QStringView aLine) {
        if (!Keep || Keep(aLine))
            out.append(aLine.toString());
        return true;
    });
    return out;
}

QString TextValue(QStringView Text, QStringView Key, bool *Found) {
    QString value;
    bool found = false;
    ForEachLine(Text, [&](QStringView aLine) {
        const qsizetype eq = aLine.indexOf(QLatin1Char('='));
        // A line without '=' gives eq -1, which equals no key size, so it needs no test of its
        // own.
        if (eq != Key.size() || aLine.left(eq).compare(Key, Qt::CaseInsensitive) != 0)
            return true;
        value = aLine.mid(eq + 1).toString();
        found = true;
        return false;
    });
    if (Found)
        *Found = found;
    return value;
}
}
