#pragma once
// A customer account: login name and password, personal data, remaining and
// used credit, validity, flags, and three records it owns: its group, the
// workstation it was last used on and its secret question.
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

// The longest text each field of an account holds: as much as the console's
// account form lets the operator type. What comes from elsewhere (a
// workstation) is held to them before it is stored (FitToFields).
inline constexpr int c_AccountNameLength = 20;
inline constexpr int c_AccountPasswordLength = 20;
inline constexpr int c_AccountFirstNameLength = 20;
inline constexpr int c_AccountSecondNameLength = 20;
inline constexpr int c_AccountPseudoLength = 20;
inline constexpr int c_AccountEmailLength = 50;
inline constexpr int c_AccountPhoneLength = 10;
inline constexpr int c_AccountDescriptionLength = 50;
inline constexpr int c_SecretQuestionLength = 50;
inline constexpr int c_SecretAnswerLength = 50;

class TZYRCustomUserAccount : public QObject, public TZYRTextForm {
public:
    // A new account has every number 0, every text empty, every date the
    // zero date, no sex, a cleared group, and a last-use workstation that
    // holds this machine's computer and user names.
    explicit TZYRCustomUserAccount(QObject *aOwner = nullptr);

    // Resets the account, its group and its secret question; keeps
    // CreditTotal, SecretAnswer, the three dates, Sex and the last-use
    // workstation.
    void Clear();
    QStringList SaveToStringList() const override;
    // Clears the account, then reads it (an empty list only clears it). An
    // empty date leaves the date as it was.
    void LoadFromStringList(const QStringList &List) override;
    // Cuts every text (the secret question's too) to its field's length.
    // False when the name or the password had to be cut: a customer gets
    // in with what they typed, so an account that holds them cut must not
    // be made of them.
    bool FitToFields();

protected:
    bool fActive = false;
    quint32 fCreditTotal = 0;
    quint32 fLastUseTime = 0;
    quint32 fCredit = 0;
    quint32 fAccountID = 0;
    bool fDeletedFlag = false;
    qint32 fDaysAllowed = 0;
    qint32 fOld = 0;
    QString fFirstName;
    QString fSecretAnswer;
    QString fPseudo;
    QString fPhone;
    QPointer<TZYRSecretQuestion> fSecretQuestion;
    QString fDescription;
    QString fAccountName;
    QString fAccountPassword;
    QString fEmail;
    QString fSecondName;
    QPointer<TZYRErrorLogger> fErrorLogger; // not owned; forgotten when freed
    QPointer<TZYRGroup> fGroup;
    QDateTime fcreationDate;
    QDateTime fLastUpdateDate;
    QDateTime fLastUseDate;
    QPointer<TZYRMachine> fLastUsePC;
    TZYRSex fSex = sNone;

    // The owned records, made again should a replacement have been freed by
    // its own owner.
    TZYRGroup *EnsureGroup();
    TZYRMachine *EnsureLastUsePC();
    TZYRSecretQuestion *EnsureSecretQuestion();
    // A null date-time stands for the zero date.
    static QDateTime DateOrZero(const QDateTime &Value);
};

class TZYRUserAccount : public TZYRCustomUserAccount {
public:
    explicit TZYRUserAccount(QObject *aOwner = nullptr) : TZYRCustomUserAccount(aOwner) {}

    TZYRErrorLogger *ErrorLogger() const { return fErrorLogger; }
    void SetErrorLogger(TZYRErrorLogger *Value) { fErrorLogger = Value; }
    // The family name ("Nom").
    QString FirstName() const { return fFirstName; }
    void SetFirstName(const QString &Value) { fFirstName = Value; }
    // The given name ("Prénom").
    QString SecondName() const { return fSecondName; }
    void SetSecondName(const QString &Value) { fSecondName = Value; }
    QString Email() const { return fEmail; }
    void SetEmail(const QString &Value) { fEmail = Value; }
    QString Phone() const { return fPhone; }
    void SetPhone(const QString &Value) { fPhone = Value; }
    QString Pseudo() const { return fPseudo; }
    void SetPseudo(const QString &Value) { fPseudo = Value; }
    qint32 Old() const { return fOld; }
    void SetOld(qint32 Value) { fOld = Value; }
    TZYRSex Sex() const { return fSex; }
    void SetSex(TZYRSex Value) { fSex = Value; }
    QString Description() const { return fDescription; }
    void SetDescription(const QString &Value) { fDescription = Value; }
    QString AccountName() const { return fAccountName; }
    void SetAccountName(const QString &Value) { fAccountName = Value; }
    QString AccountPassword() const { return fAccountPassword; }
    void SetAccountPassword(const QString &Value) { fAccountPassword = Value; }
    QString SecretAnswer() const { return fSecretAnswer; }
    void SetSecretAnswer(const QString &Value) { fSecretAnswer = Value; }
    // Validity in days; negative: the account never expires.
    qint32 DaysAllowed() const { return fDaysAllowed; }
    void SetDaysAllowed(qint32 Value) { fDaysAllowed = Value; }
    bool Active() const { return fActive; }
    void SetActive(bool Value) { fActive = Value; }
    quint32 Credit() const { return fCredit; }
    void SetCredit(quint32 Value) { fCredit = Value; }
    quint32 CreditTotal() const { return fCreditTotal; }
    void SetCreditTotal(quint32 Value) { fCreditTotal = Value; }
    QDateTime LastUseDate() const { return fLastUseDate; }
    void SetLastUseDate(const QDateTime &Value) { fLastUseDate = DateOrZero(Value); }
    quint32 LastUseTime() const { return fLastUseTime; }
    void SetLastUseTime(quint32 Value) { fLastUseTime = Value; }
    bool DeletedFlag() const { return fDeletedFlag; }
    void SetDeletedFlag(bool Value) { fDeletedFlag = Value; }
    QDateTime CreationDate() const { return fcreationDate; }
    void SetCreationDate(const QDateTime &Value) { fcreationDate = DateOrZero(Value); }
    QDateTime LastUpdateDate() const { return fLastUpdateDate; }
    void SetLastUpdateDate(const QDateTime &Value) { fLastUpdateDate = DateOrZero(Value); }
    quint32 AccountID() const { return fAccountID; }
    void SetAccountID(quint32 Value) { fAccountID = Value; }

    // The owned records; never null while the account lives.
    TZYRGroup *Group() const { return fGroup; }
    TZYRMachine *LastUsePC() const { return fLastUsePC; }
    TZYRSecretQuestion *SecretQuestion() const { return fSecretQuestion; }
    // Replace the reference without freeing the former record: the account
    // keeps owning it until it is destroyed itself (or its owner frees it
    // sooner). A record without owner is adopted, one with an owner stays
    // its owner's. A null one is refused.
    void SetGroup(TZYRGroup *Value);
    void SetLastUsePC(TZYRMachine *Value);
    void SetSecretQuestion(TZYRSecretQuestion *Value);
};
