// Reads of the cash-journal reports and the ticket batches.
#include "ZYRDataBase.h"
#include "ZYRDateTime.h"
#include "ZYRUserTicket.h"

#include <algorithm>

namespace {

// Bounds of a period: its first day's midnight, and the midnight after its
// last day (dates keep their milliseconds: "<= 23:59:59" would drop the
// last second).
void BindPeriod(TZYRSqlStatement &aStatement, const QDate &aFrom, const QDate &aTo) {
    aStatement.Bind(":from", aFrom.isValid() ? ZYRDateTime::ToDays(QDateTime(aFrom, QTime(0, 0))) : -1e9);
    aStatement.Bind(":before", aTo.isValid() ? ZYRDateTime::ToDays(QDateTime(aTo.addDays(1), QTime(0, 0))) : 1e9);
}

// Rows repeat their till, cashier and rubric texts: equal texts share one string.
void Share(QString &aText, const QString &aPrevious) {
    if (aText == aPrevious)
        aText = aPrevious;
}

QList<TZYRReportOperation> ReadOperations(TZYRSqlStatement &aStatement, bool aWithTill) {
    QList<TZYRReportOperation> rows;
    TZYRReportOperation previous;
    while (aStatement.Next()) {
        TZYRReportOperation r;
        int i = 0;
        if (aWithTill) {
            r.TillID = quint32(aStatement.Int64(i++));
            r.TillStart = aStatement.Real(i++);
            r.TillEnd = aStatement.Real(i++);
            r.RubricCode = aStatement.Text(i++);
            r.RubricLabel = aStatement.Text(i++);
            Share(r.RubricCode, previous.RubricCode);
            Share(r.RubricLabel, previous.RubricLabel);
        }
        r.AccountID = quint32(aStatement.Int64(i++));
        r.Name = aStatement.Text(i++);
        r.GroupName = aStatement.Text(i++);
        r.Date = aStatement.Real(i++);
        r.Label = aStatement.Text(i++);
        r.Amount = aStatement.Int64(i++);
        Share(r.Name, previous.Name);
        Share(r.GroupName, previous.GroupName);
        Share(r.Label, previous.Label);
        rows.append(r);
        previous = r;
    }
    return rows;
}

const char *const c_TillColumns =
    "SELECT Caisse_id, DateDebut, DateFin, CodeRubrique, \"tblRubriques.Intitule\", Employe, Nom, GroupName, "
    "DateOperation, \"tblOperations.Intitule\", Solde FROM rqtOperationsCaisses ";

} // namespace

// ------------------------------------------------------ ticket batches

QStringList TZYRCustomDataBase::GroupNames() {
    QStringList names;
    TZYRSqlConnection *c = OpenConnection();
    if (!c)
        return names;
    TZYRSqlStatement st(*c, QStringLiteral("SELECT GroupName FROM tblGroups ORDER BY Group_ID"));
    while (st.Next())
        names.append(st.Text(0));
    return names;
}

QList<TZYRCreditLine> TZYRCustomDataBase::ReadCreditLines(const QString &aHourFormulaName) {
    QList<TZYRCreditLine> lines;
    TZYRSqlConnection *c = OpenConnection();
    if (!c)
        return lines;
    TZYRSqlStatement st(*c, QStringLiteral(
        "SELECT ValeurCredit, Cout FROM rqtCreditsTemps WHERE Intitule = :name ORDER BY CreditTemps_id"));
    st.Bind(":name", aHourFormulaName);
    while (st.Next())
        lines.append({quint32(st.Int64(0)), qint32(st.Int64(1))});
    return lines;
}

bool TZYRCustomDataBase::AddTickets(const QList<TZYRUserTicket *> &aTickets, quint32 aOwner, QList<quint32> &aIDs) {
    aIDs.clear();
    TZYRSqlConnection *c = OpenConnection();
    if (!c || aTickets.isEmpty())
        return false;
    QList<quint32> ids;
    TZYRSqlTransaction transaction(*c);
    for (TZYRUserTicket *ticket : aTickets) {
        if (!AddTicket(ticket, aOwner, false))
            return false; // the transaction rolls back every ticket of the batch
        ids.append(quint32(c->LastInsertRowId()));
    }
    transaction.Commit();
    aIDs = ids;
    return true;
}

QList<TZYRTicketSheetRow> TZYRCustomDataBase::ReadTicketSheet(const QList<quint32> &aIDs) {
    QList<TZYRTicketSheetRow> rows;
    TZYRSqlConnection *c = OpenConnection();
    if (!c)
        return rows;
    QList<quint32> ids = aIDs;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    TZYRSqlReadTransaction snapshot(*c);
    TZYRSqlStatement st(*c, QStringLiteral(
        "SELECT Ticket_ID, Code, Cost, Credit, DaysAllowed, Intitule, StartDay, StartHour, EndDay, EndHour, PrintFlag "
        "FROM rqtTickets WHERE Ticket_ID = :id"));
    for (quint32 id : ids) {
        st.Reset();
        st.Bind(":id", id);
        if (!st.Next())
            continue;
        TZYRTicketSheetRow r;
        r.TicketID = st.UInt("Ticket_ID");
        r.Code = st.Text("Code");
        r.Cost = st.Int("Cost");
        r.Credit = st.UInt("Credit");
        r.DaysAllowed = st.Int("DaysAllowed");
        r.HourFormulaName = st.Text("Intitule");
        r.StartDay = st.Int("StartDay");
        r.StartHour = st.Int("StartHour");
        r.EndDay = st.Int("EndDay");
        r.EndHour = st.Int("EndHour");
        r.PrintFlag = st.Bool("PrintFlag");
        rows.append(r);
    }
    return rows;
}

bool TZYRCustomDataBase::SetTicketsPrinted(const QList<quint32> &aIDs) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c || aIDs.isEmpty())
        return false;
    TZYRSqlTransaction transaction(*c);
    TZYRSqlStatement st(*c, QStringLiteral("UPDATE tblTickets SET PrintFlag = 1 WHERE Ticket_ID = :id"));
    for (quint32 id : aIDs) {
        st.Reset();
        st.Bind(":id", id);
        st.Exec();
    }
    transaction.Commit();
    return true;
}

// ------------------------------------------------------------- reports

QList<TZYRClosedTill> TZYRCustomDataBase::ReadClosedTills(int aMax) {
    QList<TZYRClosedTill> tills;
    TZYRSqlConnection *c = OpenConnection();
    if (!c || aMax <= 0)
        return tills;
    TZYRSqlStatement st(*c, QStringLiteral(
        "SELECT Caisse_id, DateDebut FROM tblCaisses WHERE DateFin <> 0 ORDER BY DateDebut DESC, Caisse_id DESC "
        "LIMIT :max"));
    st.Bind(":max", qint64(aMax));
    while (st.Next())
        tills.append({quint32(st.Int64(0)), ZYRDateTime::FromDays(st.Real(1))});
    return tills;
}

QStringList TZYRCustomDataBase::ReadCashierNames(int aMax) {
    QStringList names;
    TZYRSqlConnection *c = OpenConnection();
    if (!c || aMax <= 0)
        return names;
    TZYRSqlStatement st(*c, QStringLiteral("SELECT AccountName FROM rqtCashiersAccountName LIMIT :max"));
    st.Bind(":max", qint64(aMax));
    while (st.Next())
        names.append(st.Text(0));
    return names;
}

QList<TZYRReportOperation> TZYRCustomDataBase::ReadLastOperations(int aMax) {
    QList<TZYRReportOperation> rows;
    TZYRSqlConnection *c = OpenConnection();
    if (!c || aMax <= 0)
        return rows;
    TZYRSqlStatement st(*c, QStringLiteral(
        "SELECT DateOperation, Solde, Intitule FROM tblOperations ORDER BY DateOperation DESC, Operation_id DESC "
        "LIMIT :max"));
    st.Bind(":max", qint64(aMax));
    while (st.Next()) {
        TZYRReportOperation r;
        r.Date = st.Real(0);
        r.Amount = st.Int64(1);
        r.Label = st.Text(2);
        rows.append(r);
    }
    return rows;
}

QList<TZYRReportOperation> TZYRCustomDataBase::ReadTillOperations(quint32 aTillID) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c)
        return {};
    // Rows come by till then rubric, so that each rubric of a till makes one sub-total.
    TZYRSqlStatement st(*c, QString::fromLatin1(c_TillColumns) +
                                QStringLiteral("WHERE (:till = 0 OR Caisse_id = :till) "
                                               "ORDER BY Caisse_id, CodeRubrique, DateOperation"));
    st.Bind(":till", aTillID);
    return ReadOperations(st, true);
}

QList<TZYRReportOperation> TZYRCustomDataBase::ReadCashierOperations(quint32 aAccountID, const QDate &aFrom,
                                                                     const QDate &aTo) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c)
        return {};
    TZYRSqlStatement st(*c, QStringLiteral(
        "SELECT Account_ID, Nom, GroupName, DateOperation, \"tblOperations.Intitule\", Solde FROM rqtOperations1 "
        "WHERE (:account = 0 OR Account_ID = :account) AND DateOperation >= :from AND DateOperation < :before "
        "ORDER BY Account_ID, DateOperation"));
    st.Bind(":account", aAccountID);
    BindPeriod(st, aFrom, aTo);
    return ReadOperations(st, false);
}

QList<TZYRReportOperation> TZYRCustomDataBase::ReadPeriodOperations(const QDate &aFrom, const QDate &aTo) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c)
        return {};
    TZYRSqlStatement st(*c, QString::fromLatin1(c_TillColumns) +
                                QStringLiteral("WHERE DateOperation >= :from AND DateOperation < :before "
                                               "ORDER BY Caisse_id, DateOperation"));
    BindPeriod(st, aFrom, aTo);
    return ReadOperations(st, true);
}
