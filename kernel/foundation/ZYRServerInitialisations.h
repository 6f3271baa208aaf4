#pragma once
// The console's periodic database jobs: the daily automatic credit of the
// accounts by group, the automatic bonus on used time, and the cleaning of
// expired accounts and tickets. Each job keeps the day of its last run in
// the console settings and runs when its due day (that day plus its period,
// in calendar days or calendar months) is today or earlier.
//
// A job runs its statements in one transaction and records the day of its
// run only when they all succeeded: a failed job is tried again at the next
// call, and a job run twice the same day does nothing the second time.
#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include "ZYRDataBase.h"

class QTimer;
class TZYRErrorLogger;
class TZYRServerConfig;

// Removes the accounts in the recycle bin and those whose reference day
// (last use, or creation when never used) plus DaysAllowed is before today;
// DaysAllowed -1 never expires. :Today is today at 00:00 in days since 1899.
inline const QString c_rqtDeleteExpiredAccounts = QStringLiteral(
    "DELETE FROM tblAccounts WHERE tblAccounts.DeletedFlag <> 0 OR "
    "(((CASE WHEN tblAccounts.LastUseDate IS NULL OR tblAccounts.LastUseDate = 0 "
    "THEN tblAccounts.CreationDate ELSE tblAccounts.LastUseDate END) + tblAccounts.DaysAllowed) < :Today "
    "AND tblAccounts.DaysAllowed <> -1)");
// Removes the tickets in the recycle bin and the sold ones whose activation
// day plus DaysAllowed is before today; unsold tickets stay.
inline const QString c_rqtDeleteExpiredTickets = QStringLiteral(
    "DELETE FROM tblTickets WHERE tblTickets.DeletedFlag <> 0 OR "
    "(tblTickets.Active <> 0 AND (tblTickets.ActivationDate + tblTickets.DaysAllowed) < :Today)");
// Marks deleted the used tickets whose remaining credit is below :Threshold.
inline const QString c_rqtMarkEmptyTickets =
    QStringLiteral("UPDATE rqtGetExpiredTickets SET DeletedFlag = 1 WHERE Credit < :Threshold");

inline const QString c_Error_CreditDBNotAssigned = QStringLiteral("Database property not assigned");
inline const QString c_Error_CreditDBNotReady = QStringLiteral("Database not ready");
inline const QString c_Error_BonusDBNotAssigned = QStringLiteral("Objet base de données non assigné");
inline const QString c_Error_BonusDBNotReady = QStringLiteral("Base de données non prête");
inline const QString c_Error_CleanDBNotAssigned = QStringLiteral("Objet base de données inassigné");
inline const QString c_Error_CleanDBNotReady = QStringLiteral("Base de données non prête");
inline const QString c_Error_RunNotRecorded =
    QStringLiteral("La date de la dernière exécution n'a pas pu être enregistrée");

// The hourly timer's interval.
inline constexpr int c_TimerHourInterval = 3600000;

class TZYRCustomServerInitialisations : public QObject {
public:
    explicit TZYRCustomServerInitialisations(QObject *aOwner = nullptr);
    ~TZYRCustomServerInitialisations() override;

protected:
    // Sets every account of an unlimited-credit group to 0 and every account
    // of a group with a positive AutoCredit to that credit, once a day. The
    // number of accounts changed; 0 when not due.
    quint32 GiveAutomaticCredit();
    // Adds the bonus to every account not deleted, when switched on and due:
    // Bonus_Minutes minutes, or Bonus_Percent percent of CreditTotal rounded
    // to the nearest second; CreditTotal back to 0. The number of accounts.
    quint32 GiveAutomaticBonus();
    // The cleaning, when switched on and due.
    void AutomaticFreeDataBase();
    // The cleaning at once; the number of rows removed or marked.
    quint32 FreeDataBase();

    // Each tick: the three jobs in order; the first failure ends the tick
    // and is logged.
    void Handler_OnTimer();

    bool Automatic() const;
    void SetAutomatic(bool Value);
    TZYRDataBase *DB() const { return fDb; }
    void SetDB(TZYRDataBase *Value) { fDb = Value; }
    TZYRErrorLogger *ErrorLogger() const { return fErrorLogger; }
    void SetErrorLogger(TZYRErrorLogger *Value) { fErrorLogger = Value; }
    // The clock of "today"; the system's clock when none is set.
    TZYRClock Clock() const { return fClock; }
    void SetClock(TZYRClock Value) { fClock = std::move(Value); }

    void LogError(const QString &aMessage, const QString &aUnit, const QString &aLocation, const QString &aAction);
    QDate Today() const;

    QTimer *TimerHour;

private:
    TZYRSqlConnection &CheckDataBase(const QString &aNotAssigned, const QString &aNotReady) const;
    quint32 RunCleaning(TZYRSqlConnection &aConnection, TZYRServerConfig &aConfig, const QDate &aToday);
    quint32 CleanInTransaction(TZYRSqlConnection &aConnection, TZYRServerConfig &aConfig);

    QPointer<TZYRDataBase> fDb;
    QPointer<TZYRErrorLogger> fErrorLogger;
    TZYRClock fClock;
};

class TZYRServerInitialisations : public TZYRCustomServerInitialisations {
public:
    explicit TZYRServerInitialisations(QObject *aOwner = nullptr) : TZYRCustomServerInitialisations(aOwner) {}

    using TZYRCustomServerInitialisations::Automatic;
    using TZYRCustomServerInitialisations::Clock;
    using TZYRCustomServerInitialisations::DB;
    using TZYRCustomServerInitialisations::ErrorLogger;
    using TZYRCustomServerInitialisations::SetAutomatic;
    using TZYRCustomServerInitialisations::SetClock;
    using TZYRCustomServerInitialisations::SetDB;
    using TZYRCustomServerInitialisations::SetErrorLogger;

    using TZYRCustomServerInitialisations::AutomaticFreeDataBase;
    using TZYRCustomServerInitialisations::FreeDataBase;
    using TZYRCustomServerInitialisations::GiveAutomaticBonus;
    using TZYRCustomServerInitialisations::GiveAutomaticCredit;
};
