#pragma once
// A user group: its key, name and description, its rights, whether its
// tickets count time up, the credit its accounts get each day, and the games
// and applications it may use.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "ZYRCommon.h"
#include "ZYRErrorLogger.h"
#include "ZYRTextForm.h"

class TZYRCustomGroup : public QObject, public TZYRTextForm {
public:
    explicit TZYRCustomGroup(QObject *aOwner = nullptr);

    // Name and description empty, counting down, no games nor applications,
    // rights {urNone}, no daily credit, key 0.
    void Clear();
    QStringList SaveToStringList() const override;
    // Clears the group, then reads it; an empty list changes nothing. The
    // daily credit is not part of the text and reads as 0.
    void LoadFromStringList(const QStringList &List) override;

protected:
    bool fIncrementalCredit = false;
    QString fGroupName;
    QString fGroupDesciption;
    QPointer<TZYRErrorLogger> fErrorLogger; // not owned; forgotten when freed
    QPointer<TZYRGames> fAllowedGames;
    QPointer<TZYRApplications> fAllowedApplications;
    quint32 fGroupID = 0;
    quint32 fAutoCredit = 0;
    TZYRUserRights fAuthorisations{urNone};

    TZYRGames *EnsureAllowedGames();
    TZYRApplications *EnsureAllowedApplications();
};

class TZYRGroup : public TZYRCustomGroup {
public:
    explicit TZYRGroup(QObject *aOwner = nullptr) : TZYRCustomGroup(aOwner) {}

    quint32 AutoCredit() const { return fAutoCredit; }
    void SetAutoCredit(quint32 Value) { fAutoCredit = Value; }
    TZYRUserRights Authorisations() const { return fAuthorisations; }
    void SetAuthorisations(TZYRUserRights Value) { fAuthorisations = Value; }
    bool IncrementalCredit() const { return fIncrementalCredit; }
    void SetIncrementalCredit(bool Value) { fIncrementalCredit = Value; }
    QString GroupName() const { return fGroupName; }
    void SetGroupName(const QString &Value) { fGroupName = Value; }
    QString GroupDescription() const { return fGroupDesciption; }
    void SetGroupDescription(const QString &Value) { fGroupDesciption = Value; }
    TZYRErrorLogger *ErrorLogger() const { return fErrorLogger; }
    void SetErrorLogger(TZYRErrorLogger *Value) { fErrorLogger = Value; }
    quint32 GroupID() const { return fGroupID; }
    void SetGroupID(quint32 Value) { fGroupID = Value; }

    // The collections; never null while the record lives.
    TZYRGames *AllowedGames() const { return fAllowedGames; }
    TZYRApplications *AllowedApplications() const { return fAllowedApplications; }
    // Replace the reference without freeing the former collection: the
    // group keeps owning it until it is destroyed itself. A collection
    // without owner is adopted, one with an owner stays its owner's. A null
    // one is refused.
    void SetAllowedGames(TZYRGames *Value);
    void SetAllowedApplications(TZYRApplications *Value);
};
