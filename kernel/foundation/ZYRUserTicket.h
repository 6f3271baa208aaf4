#pragma once
// A prepaid ticket: its code, price, remaining credit, validity, flags,
// owner, the hour formula that limits when it may be used, and two records
// it owns: its group and the workstation it was last used on.
//
// The packing of an hour formula is in ZYRCommon.h (ZYRHourFormula).
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "ZYRCommon.h"
#include "ZYRErrorLogger.h"
#include "ZYRGroup.h"
#include "ZYRMachine.h"
#include "ZYRTextForm.h"

// The longest ticket code: as long as the console's batches make them.
inline constexpr int c_TicketCodeLength = 20;

// Monday 0 h to Sunday 23 h.
inline constexpr qint32 c_AllWeekHourFormula = 48897;
// The formula and name of a cleared ticket (Monday 16 h to Sunday 11 h).
inline constexpr qint32 c_DefaultHourFormula = 24449;
inline const QString c_DefaultHourFormulaName = QStringLiteral("Default");

class TZYRCustomUserTicket : public QObject, public TZYRTextForm {
public:
    // Creates the group and the last-use workstation, then clears the ticket.
    explicit TZYRCustomUserTicket(QObject *aOwner = nullptr);

    // Flags false, numbers 0, code empty, dates the zero date, the default
    // hour formula, the group cleared. The last-use workstation is kept.
    void Clear();
    // Stores the formula unchanged (bits above 15 included) when its hours
    // are 0..23; raises EZYRInvalidValue "Invalid value" otherwise, keeping
    // the former formula.
    void SetHourFormula(qint32 Value);
    QStringList SaveToStringList() const override;
    // Clears the ticket, then reads it (an empty list only clears it). Every
    // date must be there; the hour formula is stored as read, unchecked.
    void LoadFromStringList(const QStringList &List) override;

protected:
    bool fPrintFlag = false;
    bool fUsedFlag = false;
    bool fActive = false;
    quint32 fCredit = 0;
    quint32 fTicketID = 0;
    quint32 fLastUseTime = 0;
    bool fDeletedFlag = false;
    qint32 fDaysAllowed = 0;
    QString fCode;
    QPointer<TZYRErrorLogger> fErrorLogger; // not owned; forgotten when freed
    QPointer<TZYRGroup> fGroup;
    QPointer<TZYRMachine> fLastUsePC;
    QDateTime fLastUseDate;
    QDateTime fcreationDate;
    quint32 fOwnerID = 0;
    QDateTime fActivationDate;
    qint32 fHourFormula = c_DefaultHourFormula;
    QString fHourFormulaName;
    qint32 fCost = 0;

    TZYRGroup *EnsureGroup();
    TZYRMachine *EnsureLastUsePC();
    static QDateTime DateOrZero(const QDateTime &Value);
};

class TZYRUserTicket : public TZYRCustomUserTicket {
public:
    explicit TZYRUserTicket(QObject *aOwner = nullptr) : TZYRCustomUserTicket(aOwner) {}

    TZYRErrorLogger *ErrorLogger() const { return fErrorLogger; }
    void SetErrorLogger(TZYRErrorLogger *Value) { fErrorLogger = Value; }
    quint32 TicketID() const { return fTicketID; }
    void SetTicketID(quint32 Value) { fTicketID = Value; }
    QString Code() const { return fCode; }
    void SetCode(const QString &Value) { fCode = Value; }
    qint32 Cost() const { return fCost; }
    void SetCost(qint32 Value) { fCost = Value; }
    quint32 Credit() const { return fCredit; }
    void SetCredit(quint32 Value) { fCredit = Value; }
    QDateTime LastUseDate() const { return fLastUseDate; }
    void SetLastUseDate(const QDateTime &Value) { fLastUseDate = DateOrZero(Value); }
    quint32 LastUseTime() const { return fLastUseTime; }
    void SetLastUseTime(quint32 Value) { fLastUseTime = Value; }
    qint32 DaysAllowed() const { return fDaysAllowed; }
    void SetDaysAllowed(qint32 Value) { fDaysAllowed = Value; }
    bool Active() const { return fActive; }
    void SetActive(bool Value) { fActive = Value; }
    bool DeletedFlag() const { return fDeletedFlag; }
    void SetDeletedFlag(bool Value) { fDeletedFlag = Value; }
    bool PrintFlag() const { return fPrintFlag; }
    void SetPrintFlag(bool Value) { fPrintFlag = Value; }
    bool UsedFlag() const { return fUsedFlag; }
    void SetUsedFlag(bool Value) { fUsedFlag = Value; }
    QDateTime CreationDate() const { return fcreationDate; }
    void SetCreationDate(const QDateTime &Value) { fcreationDate = DateOrZero(Value); }
    qint32 HourFormula() const { return fHourFormula; }
    QString HourFormulaName() const { return fHourFormulaName; }
    void SetHourFormulaName(const QString &Value) { fHourFormulaName = Value; }
    QDateTime ActivationDate() const { return fActivationDate; }
    void SetActivationDate(const QDateTime &Value) { fActivationDate = DateOrZero(Value); }
    // Key of the account that owns the ticket; not part of the text form.
    quint32 OwnerID() const { return fOwnerID; }
    void SetOnwerID(quint32 Value) { fOwnerID = Value; }

    // The owned records; never null while the ticket lives.
    TZYRGroup *Group() const { return fGroup; }
    TZYRMachine *LastUsePC() const { return fLastUsePC; }
    // Replace the reference without freeing the former record: the ticket
    // keeps owning it until it is destroyed itself (or its owner frees it
    // sooner). A record without owner is adopted, one with an owner stays
    // its owner's. A null one is refused.
    void SetGroup(TZYRGroup *Value);
    void SetLastUsePC(TZYRMachine *Value);
};
