/*
 * Keeps a count of seconds together with the hours, minutes and seconds derived from it.
 * fCreditValue is the one source: a method that changes it calls Derive before making any text, so
 * that the parts agree with it. The count stops at 0 and at the 32-bit maximum instead of
 * wrapping. Text comes from a small printf-like formatter that takes its values in order.
 */
#include "ZYRCredit.h"
#include "ZYRException.h"

#include <algorithm>

namespace {
// SaveToStringList and LoadFromStringList share these keys, so renaming one would leave values
// already stored unread.
const QString kKeyIncremental = QStringLiteral("Cdt_Inc");
const QString kKeyCreditValue = QStringLiteral("Cdt_CrV");

quint32 Saturated(quint64 Value) { return Value > c_MaxCreditValue ? c_MaxCreditValue : quint32(Value); }

// Each part is widened before it is multiplied, so large hours cannot wrap in 32 bits: 1 h 2 min 5
// s gives 5 + 120 + 3600 = 3725.
quint64 Amount(TZYRSecond Seconds, TZYRMinute Minutes, TZYRHour Hours) {
    return quint64(Seconds) + quint64(Minutes) * 60u + quint64(Hours) * 3600u;
}
}

namespace ZYRCreditText {
QString FormatUnsigned(const QString &Format, const QList<quint32> &Values) {
    auto invalid = [&Format]() {
        return EConvertError(
            QStringLiteral("Format '%1' invalid or incompatible with argument").arg(Format));
    };
    auto readNumber = [&Format](qsizetype &i) {
        int n = 0;
        // isDigit also accepts digits of other scripts, for which subtracting '0' gives no digit
        // value, hence the ASCII test.
        while (i < Format.size() && Format.at(i).isDigit() && Format.at(i).unicode() < 128) {
            // Capped at each digit, so that a long run of digits cannot overflow n: 12345 ends as
            // 9999.
            n = std::min(n * 10 + (Format.at(i).unicode() - '0'), 9999);
            ++i;
        }
        return n;
    };
    QString out;
    qsizetype next = 0;
    for (qsizetype i = 0; i < Format.size();) {
        const QChar c = Format.at(i++);
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        if (i < Format.size() && Format.at(i) == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        bool left = false;
        if (i < Format.size() && Format.at(i) == QLatin1Char('-')) {
            left = true;
            ++i;
        }
        const int width = readNumber(i);
        int precision = 0;
        if (i < Format.size() && Format.at(i) == QLatin1Char('.')) {
            ++i;
            precision = readNumber(i);
        }
        if (i >= Format.size())
            throw invalid();
        const QChar kind = Format.at(i++).toLower();
        if ((kind != QLatin1Char('u') && kind != QLatin1Char('d')) || next >= Values.size())
            throw invalid();
        QString digits = QString::number(Values.at(next++));
        if (digits.size() < precision)
            digits.prepend(QString(precision - digits.size(), QLatin1Char('0')));
        // Zeros go in before spaces, so the width counts them: "%-5.2u" with 7 gives "07" and
        // three spaces.
        if (digits.size() < width) {
            const QString pad(width - digits.size(), QLatin1Char(' '));
            digits = left ? digits + pad : pad + digits;
        }
        out += digits;
    }
    return out;
}
}

TZYRCustomCredit::TZYRCustomCredit(QObject *aOwner) : QObject(aOwner) { Clear(); }

TZYRCustomCredit::~TZYRCustomCredit() { fDestroying = true; }

void TZYRCustomCredit::Derive() {
    // Hours stay within their range; only credits beyond 1048575 h 59 min
    // 59 s (far more than a lifetime) are shown short.
    fHour = std::min<TZYRHour>(fCreditValue / 3600u, c_MaxHour);
    // Taken from the full count, so minutes and seconds stay exact even when the hours are capped.
    fMinute = TZYRMinute((fCreditValue % 3600u) / 60u);
    fSecond = TZYRSecond(fCreditValue % 60u);
}

void TZYRCustomCredit::Clear() {
    fCreditValue = 0;
    fIncremental = false;
    Derive();
}

void TZYRCustomCredit::SetCreditValue(quint32 Value) {
    fCreditValue = Value;
    Derive();
}

QString TZYRCustomCredit::Add(TZYRSecond Seconds, TZYRMinute Minutes, TZYRHour Hours) {
    fCreditValue = Saturated(quint64(fCreditValue) + Amount(Seconds, Minutes, Hours));
    Derive();
    return CreditFormatted();
}

QString TZYRCustomCredit::Remove(TZYRSecond Seconds, TZYRMinute Minutes, TZYRHour Hours) {
    const quint64 amount = Amount(Seconds, Minutes, Hours);
    // Compared first, because an unsigned subtraction below 0 would wrap to a huge credit.
    fCreditValue = amount >= fCreditValue ? 0u : quint32(fCreditValue - amount);
    Derive();
    return CreditFormatted();
}

QString TZYRCustomCredit::Next() {
    if (!fIncremental) {
        // Already at 0, the event fires here and again below, unless a handler has added credit in
        // between.
        if (fCreditValue == 0)
            DoCreditEmpty();
        else
            --fCreditValue;
    } else {
        fCreditValue = Saturated(quint64(fCreditValue) + 1u);
    }
    Derive();
    // Made before the event below, so a handler that changes the credit does not alter the text
    // returned for this tick.
    const QString text = CreditFormatted();
    if (!fIncremental && fCreditValue == 0)
        DoCreditEmpty();
    return text;
}

void TZYRCustomCredit::DoCreditEmpty() {
    if (fDestroying)
        return;
    emit CreditEmpty(this);
    if (fOnCreditEmpty)
        fOnCreditEmpty(this);
}

QString TZYRCustomCredit::CreditFormatted(const QString &Format) const {
    return ZYRCreditText::FormatUnsigned(Format.isEmpty() ? c_DefaultCreditFormat : Format,
                                         {fHour, fMinute, fSecond});
}

QStringList TZYRCustomCredit::SaveToStringList() const {
    QStringList list;
    ZYRText::AddBool(list, kKeyIncremental, fIncremental);
    ZYRText::AddUInt(list, kKeyCreditValue, fCreditValue);
    return list;
}

void TZYRCustomCredit::LoadFromStringList(const QStringList &List) {
    // An empty list therefore gives a zero credit that counts down; the OnCreditEmpty handler
    // stays set.
    Clear();
    if (List.isEmpty())
        return;
    fIncremental = ZYRText::ReadBool(List, kKeyIncremental);
    fCreditValue = ZYRText::ReadInt32AsUInt32(List, kKeyCreditValue);
    Derive();
}
