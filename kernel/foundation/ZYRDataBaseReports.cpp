// Reads of the cash-journal reports and the ticket batches.
#include "ZYRDataBase.h"
#include "ZYRDateTime.h"
#include "ZYRUserTicket.h"

#include <QHash>

#include <algorithm>
#include <functional>
#include <vector>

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

QList<TZYRReportOperation> ReadOperations(TZYRSqlStatement &aStatement) {
    QList<TZYRReportOperation> rows;
    TZYRReportOperation previous;
    while (aStatement.Next()) {
        TZYRReportOperation r;
        r.AccountID = quint32(aStatement.Int64(0));
        r.Name = aStatement.Text(1);
        r.GroupName = aStatement.Text(2);
        r.Date = aStatement.Real(3);
        r.Label = aStatement.Text(4);
        r.Amount = aStatement.Int64(5);
        Share(r.Name, previous.Name);
        Share(r.GroupName, previous.GroupName);
        rows.append(r);
        previous = r;
    }
    return rows;
}

struct TTill {
    quint32 ID;
    double Start;
    double End; // 0 while open
};

// Journal rows with their tills, as rqtOperationsCaisses joins them (a row
// belongs to its cashier's till that was open at the time), joined here
// through one read of each table: the view's join is too slow for a long
// journal. aWhere selects rows of tblOperations (aliased o); aBind binds its
// parameters. aTillID keeps the rows of that till only (0: every till).
// Rows come by till, then (aByRubric) rubric, then date.
QList<TZYRReportOperation> ReadWithTills(TZYRSqlConnection &c, const QString &aWhere,
                                         const std::function<void(TZYRSqlStatement &)> &aBind, quint32 aTillID,
                                         bool aByRubric) {
    TZYRSqlReadTransaction snapshot(c);
    QHash<quint32, std::vector<TTill>> tills; // by cashier, by opening
    {
        TZYRSqlStatement st(c, QStringLiteral(
            "SELECT Caisse_id, Caissier_id, DateDebut, DateFin FROM tblCaisses ORDER BY Caissier_id, DateDebut, Caisse_id"));
        while (st.Next())
            tills[quint32(st.Int64(1))].push_back({quint32(st.Int64(0)), st.Real(2), st.Real(3)});
    }
    QHash<quint32, QPair<QString, QString>> cashiers; // name, group
    {
        TZYRSqlStatement st(c, QStringLiteral(
            "SELECT a.Account_ID, trim(a.FirstName || ' ' || a.SecondName), g.GroupName FROM tblAccounts a "
            "LEFT JOIN tblGroups g ON g.Group_ID = a.\"Group\" "
            "WHERE a.Account_ID IN (SELECT Caissier_id FROM tblCaisses)"));
        while (st.Next())
            cashiers.insert(quint32(st.Int64(0)), {st.Text(1), st.Text(2)});
    }
    QHash<QString, QString> rubrics;
    {
        TZYRSqlStatement st(c, QStringLiteral("SELECT CodeRubrique, Intitule FROM tblRubriques"));
        while (st.Next())
            rubrics.insert(st.Text(0), st.Text(1));
    }

    TZYRSqlStatement st(c, QStringLiteral("SELECT o.DateOperation, o.CodeRubrique, o.Intitule, o.Solde, o.Employe "
                                          "FROM tblOperations o WHERE ") +
                               aWhere + QStringLiteral(" ORDER BY o.DateOperation"));
    aBind(st);
    QList<TZYRReportOperation> rows;
    TZYRReportOperation previous;
    while (st.Next()) {
        const double date = st.Real(0);
        const quint32 cashier = quint32(st.Int64(4));
        const auto found = tills.constFind(cashier);
        if (found == tills.constEnd())
            continue;
        // The last till opened at or before the operation, if still open then.
        const std::vector<TTill> &own = found.value();
        auto after = std::upper_bound(own.begin(), own.end(), date,
                                      [](double d, const TTill &t) { return d < t.Start; });
        if (after == own.begin())
            continue;
        const TTill &till = *(after - 1);
        if (till.End != 0 && date > till.End)
            continue;
        if (aTillID != 0 && till.ID != aTillID)
            continue;
        TZYRReportOperation r;
        r.TillID = till.ID;
        r.TillStart = till.Start;
        r.TillEnd = till.End;
        r.AccountID = cashier;
        const QPair<QString, QString> who = cashiers.value(cashier);
        r.Name = who.first;
        r.GroupName = who.second;
        r.RubricCode = st.Text(1);
        Share(r.RubricCode, previous.RubricCode);
        r.RubricLabel = rubrics.value(r.RubricCode);
        r.Date = date;
        r.Label = st.Text(2);
        r.Amount = st.Int64(3);
        rows.append(r);
        previous = r;
    }
    const auto before = [aByRubric](const TZYRReportOperation &a, const TZYRReportOperation &b) {
        if (a.TillID != b.TillID)
            return a.TillID < b.TillID;
        return aByRubric && a.RubricCode < b.RubricCode;
    };
    if (!std::is_sorted(rows.begin(), rows.end(), before))
        std::stable_sort(rows.begin(), rows.end(), before);
    return rows;
}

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
    if (aTillID == 0)
        return ReadWithTills(*c, QStringLiteral("1"), [](TZYRSqlStatement &) {}, 0, true);
    // Only the till's cashier and time span can hold its rows.
    return ReadWithTills(
        *c,
        QStringLiteral("o.Employe = (SELECT Caissier_id FROM tblCaisses WHERE Caisse_id = :till) "
                       "AND o.DateOperation >= (SELECT DateDebut FROM tblCaisses WHERE Caisse_id = :till)"),
        [aTillID](TZYRSqlStatement &aStatement) { aStatement.Bind(":till", aTillID); }, aTillID, true);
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
    return ReadOperations(st);
}

QList<TZYRReportOperation> TZYRCustomDataBase::ReadPeriodOperations(const QDate &aFrom, const QDate &aTo) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c)
        return {};
    return ReadWithTills(
        *c, QStringLiteral("o.DateOperation >= :from AND o.DateOperation < :before"),
        [&](TZYRSqlStatement &aStatement) { BindPeriod(aStatement, aFrom, aTo); }, 0, false);
}
