/*
 * Runs three recurring database jobs, automatic credit, bonus and cleaning, from a timer or by
 * direct call. Each job checks the connection, reads the settings afresh and, except for the
 * cleaning on demand, compares today with the day of its last run. The work then goes through
 * RunJob, which pairs a database transaction with the run date kept in the registry, so that a
 * failed run stays due. Whole days are compared, so the timer may fire often without repeating a
 * job. Failures leave the jobs as exceptions, and the timer handler logs them.
 */
#include "ZYRServerInitialisations.h"

#include <QTimer>
#include <algorithm>
#include <memory>
#include <vector>

#include "ZYRCommon.h"
#include "ZYRDateTime.h"
#include "ZYRErrorLogger.h"
#include "ZYRServerConfig.h"

namespace {

const QString c_Unit = QStringLiteral("ZYRServerInitialisations");

QDateTime Midnight(const QDate &aDate) { return ZYRDateTime::Wall(aDate); }

// The day of a stored date of last run; a missing one is the zero date, so
// that a job never run is due.
QDate DayOf(const QDateTime &aValue) {
    return aValue.isValid() ? aValue.date() : ZYRDateTime::ZeroDateTime().date();
}

// Runs a job's statements in one transaction and records the day of the run
// with them: the day is written only after the statements succeeded, read
// back to be sure it took, and put back as it was when the commit fails.
template <class Work, class Getter, class Setter>
quint32 RunJob(TZYRSqlConnection &aConnection, const QDate &aToday, Work &&aWork, Getter &&aGet, Setter &&aSet) {
    // The registry takes no part in the database transaction, so the old date is kept here to be
    // put back by hand.
    const QDateTime previous = aGet();
    TZYRSqlTransaction transaction(aConnection);
    const quint32 changed = aWork();
    // The date is written before the commit on purpose. If the commit came first and the date then
    // failed to be stored, the job would still be due and the next timeout would give the same
    // bonus again.
    aSet(Midnight(aToday));
    // The setter reports no failure, so reading the day back is the only check. Throwing here
    // leaves the transaction uncommitted.
    if (aGet().date() != aToday) {
        aSet(previous);
        throw EZYRException(c_Error_RunNotRecorded);
    }
    try {
        transaction.Commit();
    } catch (...) {
        // With the old day back in place the job is due again, and the rethrow hands the cause to
        // the caller.
        aSet(previous);
        throw;
    }
    return changed;
}

} // namespace

TZYRCustomServerInitialisations::TZYRCustomServerInitialisations(QObject *aOwner) : QObject(aOwner) {
    // The timer is created stopped. After SetAutomatic(true) the first run comes one full interval
    // later, not at once.
    TimerHour = new QTimer(this);
    TimerHour->setObjectName(QStringLiteral("TimerHour"));
    TimerHour->setInterval(c_TimerHourInterval);
    QObject::connect(TimerHour, &QTimer::timeout, this, [this] { Handler_OnTimer(); });
}

TZYRCustomServerInitialisations::~TZYRCustomServerInitialisations() { TimerHour->stop(); }

bool TZYRCustomServerInitialisations::Automatic() const { return TimerHour->isActive(); }

void TZYRCustomServerInitialisations::SetAutomatic(bool Value) {
    // start() would restart a running timer: only start one that is off.
    if (Value && !TimerHour->isActive())
        TimerHour->start();
    else if (!Value)
        TimerHour->stop();
}

QDate TZYRCustomServerInitialisations::Today() const {
    return ZYRDateTime::Now(fClock).date();
}

void TZYRCustomServerInitialisations::LogError(const QString &aMessage, const QString &aUnit,
                                               const QString &aLocation, const QString &aAction) {
    // Logging is optional: with no logger set the call does nothing.
    if (fErrorLogger)
        fErrorLogger->LogError(aMessage, aUnit, aLocation, aAction);
}

TZYRSqlConnection &TZYRCustomServerInitialisations::CheckDataBase(const QString &aNotAssigned,
                                                                  const QString &aNotReady) const {
    // Each job passes its own pair of messages, so the error tells which job was refused and
    // whether the database was missing or merely not open. The returned connection still belongs
    // to fDb.
    if (!fDb)
        throw EZYRException(aNotAssigned);
    if (!fDb->Openned() || !fDb->ADOConnection())
        throw EZYRException(aNotReady);
    return *fDb->ADOConnection();
}

// ------------------------------------------------------- automatic credit

quint32 TZYRCustomServerInitialisations::GiveAutomaticCredit() {
    TZYRSqlConnection &c = CheckDataBase(c_Error_CreditDBNotAssigned, c_Error_CreditDBNotReady);
    const auto config = std::make_unique<TZYRServerConfig>();
    const QDate today = Today();
    // Due from the calendar day after the last run: credit given on Monday at 23:50 is due again
    // on Tuesday at 00:00. Several missed days lead to one run, not one for each day.
    if (today < DayOf(config->LastAutoCreditDate()).addDays(1))
        return 0;

    auto work = [&c]() -> quint32 {
        struct TGroupRow {
            quint32 Id;
            quint32 Rights;
            qint64 AutoCredit;
        };
        // The groups are copied and the SELECT ends with the inner block, so no read is open on
        // the connection while the accounts are updated.
        std::vector<TGroupRow> groups;
        {
            TZYRSqlStatement st(c, QStringLiteral("SELECT Group_ID, Authorisations1, AutoCredit FROM tblGroups "
                                                  "ORDER BY Group_ID"));
            while (st.Next())
                groups.push_back({quint32(st.Int64(0)), quint32(st.Int64(1)), st.Int64(2)});
        }
        // Sets the credit instead of adding to it: an account with 500 left in a group whose
        // AutoCredit is 3600 starts again at 3600.
        TZYRSqlStatement update(c, QStringLiteral("UPDATE tblAccounts SET Credit = :Credit WHERE \"Group\" = :Group"));
        quint32 total = 0;
        for (const TGroupRow &g : groups) {
            // The unlimited right is tested first and wins over AutoCredit. A group with neither
            // that right nor a positive AutoCredit is skipped, and its accounts keep what they
            // have.
            qint64 credit;
            // Sessions of an unlimited-credit group count up from 0.
            if (TZYRUserRights::FromInteger(g.Rights).Contains(urInfiniteCredit))
                credit = 0;
            else if (g.AutoCredit > 0)
                credit = g.AutoCredit;
            else
                continue;
            // One prepared statement serves all groups, so it must be reset before new values are
            // bound.
            update.Reset();
            update.Bind(":Credit", credit).Bind(":Group", g.Id);
            total += update.Exec();
        }
        return total;
    };
    return RunJob(
        c, today, work, [&] { return config->LastAutoCreditDate(); },
        [&](const QDateTime &v) { config->SetLastAutoCreditDate(v); });
}

// -------------------------------------------------------- automatic bonus

quint32 TZYRCustomServerInitialisations::GiveAutomaticBonus() {
    TZYRSqlConnection &c = CheckDataBase(c_Error_BonusDBNotAssigned, c_Error_BonusDBNotReady);
    const auto config = std::make_unique<TZYRServerConfig>();
    if (!config->Bonus_AutoBonus())
        return 0;
    const QDate last = DayOf(config->Bonus_LastBonusDate());
    // The period counts from the day the bonus was really given: a weekly bonus due on Monday but
    // given on Wednesday is next due on a Wednesday.
    QDate due = last;
    switch (config->Bonus_Frequency()) {
    case 0:
        due = last.addDays(7);
        break;
    case 1:
        due = last.addMonths(1); // the month's last day when it is shorter
        break;
    case 2:
        due = last.addMonths(2);
        break;
    case 3:
        due = last.addDays(config->Bonus_DaysInterval());
        break;
    default:
        break;
    }
    // Whatever the period, at most once a day: an interval of 0 days or
    // less, or an unknown frequency, must not give the bonus at every call.
    due = std::max(due, last.addDays(1));
    const QDate today = Today();
    if (today < due)
        return 0;

    // Mode 0 adds a fixed time; every other value, the default 1 included, adds a percentage of
    // CreditTotal.
    const bool minutes = config->Bonus_ValueMode() == 0;
    // Widened before multiplying: 40000000 minutes make 2400000000 seconds, more than a qint32
    // holds.
    const qint64 seconds = qint64(config->Bonus_Minutes()) * 60;
    const qint64 percent = config->Bonus_Percent();
    auto work = [&]() -> quint32 {
        if (minutes) {
            // CreditTotal is cleared in this mode too, so a later change to percentages does not
            // count amounts from before this bonus.
            TZYRSqlStatement st(c, QStringLiteral("UPDATE tblAccounts SET Credit = (Credit + :Seconds), CreditTotal = 0 "
                                                  "WHERE NOT (DeletedFlag <> 0)"));
            st.Bind(":Seconds", seconds);
            return st.Exec();
        }
        // SQL computes both assignments from the row's old values, so clearing CreditTotal does
        // not affect the bonus. Dividing by 100.0 keeps the fraction for round: 1255 at 10 percent
        // gives 125.5 and adds 126, where integer division would give 125.
        TZYRSqlStatement st(c, QStringLiteral("UPDATE tblAccounts SET "
                                              "Credit = (Credit + CAST(round((CreditTotal * :Percent) / 100.0) AS INTEGER)), "
                                              "CreditTotal = 0 WHERE NOT (DeletedFlag <> 0)"));
        st.Bind(":Percent", percent);
        return st.Exec();
    };
    return RunJob(
        c, today, work, [&] { return config->Bonus_LastBonusDate(); },
        [&](const QDateTime &v) { config->SetBonus_LastBonusDate(v); });
}

// --------------------------------------------------------------- cleaning

quint32 TZYRCustomServerInitialisations::RunCleaning(TZYRSqlConnection &aConnection, TZYRServerConfig &aConfig,
                                                     const QDate &aToday) {
    // Opens no transaction itself and relies on CleanInTransaction for that, so that the enabled
    // steps take effect together. Midnight is bound, which makes the value the same at any hour of
    // the day.
    const double today = ZYRDateTime::ToDays(Midnight(aToday));
    quint32 total = 0;
    if (aConfig.DB_CleanExpiredAccounts()) {
        TZYRSqlStatement st(aConnection, c_rqtDeleteExpiredAccounts);
        st.Bind(":Today", today);
        total += st.Exec();
    }
    if (aConfig.DB_CleanExpiredTickets()) {
        TZYRSqlStatement st(aConnection, c_rqtDeleteExpiredTickets);
        st.Bind(":Today", today);
        total += st.Exec();
    }
    if (aConfig.DB_CleanEmptyTickets()) {
        TZYRSqlStatement st(aConnection, c_rqtMarkEmptyTickets);
        st.Bind(":Threshold", aConfig.DB_EmptyTicketsValue());
        total += st.Exec();
    }
    return total;
}

quint32 TZYRCustomServerInitialisations::CleanInTransaction(TZYRSqlConnection &aConnection,
                                                            TZYRServerConfig &aConfig) {
    // Read once, so that a run that crosses midnight cleans for and records the same day.
    const QDate today = Today();
    return RunJob(
        aConnection, today, [&] { return RunCleaning(aConnection, aConfig, today); },
        [&] { return aConfig.DB_LastCleanDate(); }, [&](const QDateTime &v) { aConfig.SetDB_LastCleanDate(v); });
}

void TZYRCustomServerInitialisations::AutomaticFreeDataBase() {
    TZYRSqlConnection &c = CheckDataBase(c_Error_CleanDBNotAssigned, c_Error_CleanDBNotReady);
    const auto config = std::make_unique<TZYRServerConfig>();
    if (!config->DB_AutoClean())
        return;
    const QDate last = DayOf(config->DB_LastCleanDate());
    QDate due = last;
    // The codes differ from those of the bonus: 0 is daily and 1 weekly here, but weekly and
    // monthly there.
    switch (config->DB_CleanFrequency()) {
    case 0:
        due = last.addDays(1);
        break;
    case 1:
        due = last.addDays(7);
        break;
    case 2:
        due = last.addDays(14);
        break;
    case 3:
        due = last.addMonths(1);
        break;
    default:
        break;
    }
    // Whatever the period, at most once a day.
    due = std::max(due, last.addDays(1));
    if (Today() < due)
        return;
    CleanInTransaction(c, *config);
}

quint32 TZYRCustomServerInitialisations::FreeDataBase() {
    TZYRSqlConnection &c = CheckDataBase(c_Error_CleanDBNotAssigned, c_Error_CleanDBNotReady);
    const auto config = std::make_unique<TZYRServerConfig>();
    // Ignores DB_AutoClean and the due date, but the options for the single cleaning steps still
    // apply. It records today as well, so the automatic period starts again from this run.
    return CleanInTransaction(c, *config);
}

// ------------------------------------------------------------------ timer

void TZYRCustomServerInitialisations::Handler_OnTimer() {
    static const QString location = QStringLiteral("TZYRCustomServerInitialisations.Handler_OnTimer");
    static const QString action = QStringLiteral("Nothing");
    // An exception ends this round. The next timeout starts again with the first job, and those
    // already recorded for today are passed over as not due.
    try {
        // Credit must come before the bonus, because it sets the column the bonus adds to. With
        // both due, 3600 and a bonus of 900 make 4500; in the reverse order the bonus would be
        // overwritten.
        GiveAutomaticCredit();
        GiveAutomaticBonus();
        AutomaticFreeDataBase();
    } catch (const EZYRException &e) {
        LogError(e.Message(), c_Unit, location, action);
    } catch (const std::exception &e) {
        LogError(QString::fromUtf8(e.what()), c_Unit, location, action);
    } catch (...) {
        LogError(QStringLiteral("Unknown error"), c_Unit, location, action);
    }
}
