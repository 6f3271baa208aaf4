#pragma once
// A customer's time in seconds: the counter a running session ticks once a
// second (down, or up for unlimited groups), split into hours, minutes and
// seconds, and formatted as text such as "01h02m05s".
#include <QObject>
#include <QString>
#include <QStringList>

#include "ZYRCommon.h"
#include "ZYRTextForm.h"

inline const QString c_DefaultCreditFormat = QStringLiteral("%.2uh%.2um%.2us");
inline constexpr quint32 c_MaxCreditValue = 4294967295u;

class TZYRCustomCredit : public QObject, public TZYRTextForm {
    Q_OBJECT
public:
    explicit TZYRCustomCredit(QObject *aOwner = nullptr);
    ~TZYRCustomCredit() override;

    quint32 CreditValue() const { return fCreditValue; }
    bool Incremental() const { return fIncremental; }
    TZYRHour Hour() const { return fHour; }
    TZYRMinute Minute() const { return fMinute; }
    TZYRSecond Second() const { return fSecond; }
    const TZYRNotifyEvent &OnCreditEmpty() const { return fOnCreditEmpty; }

    void Clear();
    // Stores the value and derives the parts; fires nothing.
    void SetCreditValue(quint32 Value);
    void SetIncremental(bool Value) { fIncremental = Value; }
    void SetOnCreditEmpty(const TZYRNotifyEvent &Value) { fOnCreditEmpty = Value; }

    // Adds Seconds + Minutes * 60 + Hours * 3600 (minutes and seconds are
    // not limited to 59). The credit stops at 4294967295 seconds instead of
    // wrapping round. Returns the credit in the default format.
    QString Add(TZYRSecond Seconds, TZYRMinute Minutes, TZYRHour Hours);
    // Takes the same amount away, down to 0 at most; fires nothing.
    QString Remove(TZYRSecond Seconds, TZYRMinute Minutes, TZYRHour Hours);
    // One tick. Counting down, the empty event fires once on the tick that
    // reaches 0 and twice on every later tick; counting up it never fires.
    QString Next();

    // Format applied to Hour, Minute and Second in this order; "" means the
    // default "%.2uh%.2um%.2us". Understands "%%" and "%[-][width][.digits]"
    // followed by u or d; anything else raises EConvertError.
    QString CreditFormatted(const QString &Format = QString()) const;

    QStringList SaveToStringList() const override;
    void LoadFromStringList(const QStringList &List) override;

signals:
    // Emitted by DoCreditEmpty with OnCreditEmpty (nothing while the counter
    // is being destroyed).
    void CreditEmpty(QObject *Sender);

protected:
    virtual void DoCreditEmpty();

private:
    void Derive();

    bool fIncremental = false;
    quint32 fCreditValue = 0;
    TZYRHour fHour = 0;
    TZYRMinute fMinute = 0;
    TZYRNotifyEvent fOnCreditEmpty;
    TZYRSecond fSecond = 0;
    bool fDestroying = false;
};

class TZYRCredit : public TZYRCustomCredit {
public:
    explicit TZYRCredit(QObject *aOwner = nullptr) : TZYRCustomCredit(aOwner) {}
};

namespace ZYRCreditText {
// The formatter behind CreditFormatted: each "%[-][width][.digits](u|d)"
// takes the next of Values (precision = least number of digits, width =
// least field width, '-' = padded on the right); "%%" is a '%'. An unknown
// conversion or a missing value raises EConvertError.
QString FormatUnsigned(const QString &Format, const QList<quint32> &Values);
}
