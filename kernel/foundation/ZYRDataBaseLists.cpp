// The console's lists: accounts and tickets by selection, the key lists of
// the account form, the e-mail addresses and the bonuses given by hand.
#include "ZYRDataBase.h"
#include "ZYRDateTime.h"

namespace {

// How often a long list tells its progress (rows).
constexpr int c_ProgressStep = 2048;

// The day count of a date: what the expired selections compare against
// the whole day of the last use (or activation) plus the days allowed.
qint64 DayNumber(const QDate &aDay) { return qint64(ZYRDateTime::ToDays(QDateTime(aDay, QTime(0, 0)))); }

// Gives the WHERE clause of an account selection, to be put straight after the table name: it
// starts with a space, and an empty string keeps every row. Only the expired selection carries the
// :today parameter, which ReadList finds by looking for that name in the text.
QString AccountCondition(TZYRAccountDisplayMode aMode) {
    switch (aMode) {
    case admValids:
        return QStringLiteral(" WHERE Active <> 0");
    case admDeleted:
        return QStringLiteral(" WHERE DeletedFlag <> 0");
    case admExpired:
        // The sum is cut to a whole day, so the time of the last use does not count. With
        // LastUseDate 45000.75 and 30 days allowed, 45030.75 becomes 45030, and the account is
        // listed from day 45030 on. A negative DaysAllowed or a LastUseDate of 0 keeps an account
        // out of this selection.
        return QStringLiteral(" WHERE DaysAllowed >= 0 AND LastUseDate <> 0 "
                              "AND :today >= CAST(LastUseDate + DaysAllowed AS INTEGER)");
    case admNoCredit:
        return QStringLiteral(" WHERE Credit <= 60");
    case admAll:
        break;
    }
    return QString();
}

// Follows the same contract as AccountCondition: leading space, empty for every ticket, :today for
// the expired ones alone.
QString TicketCondition(TZYRTicketDisplayMode aMode) {
    switch (aMode) {
    case tdmValids:
        return QStringLiteral(" WHERE Active <> 0");
    case tdmDeleted:
        return QStringLiteral(" WHERE DeletedFlag <> 0");
    case tdmExpired:
        // The days run from the activation here, not from a last use: a ticket with an
        // ActivationDate of 0 is left out however old it is.
        return QStringLiteral(" WHERE DaysAllowed >= 0 AND ActivationDate <> 0 "
                              "AND :today >= CAST(ActivationDate + DaysAllowed AS INTEGER)");
    case tdmNoCredit:
        return QStringLiteral(" WHERE Credit <= 60");
    case tdmNonPrinted:
        return QStringLiteral(" WHERE PrintFlag = 0");
    case tdmUsed:
        return QStringLiteral(" WHERE UsedFlag <> 0");
    case tdmByOwner:
        // A condition that holds for no row: this mode gives a count of 0 and an empty list.
        return QStringLiteral(" WHERE 0");
    case tdmAll:
        break;
    }
    return QString();
}

// Runs the count, then the rows of one selection, handing each row to aRow.
template <class Row>
void ReadList(TZYRSqlConnection &aConnection, const QString &aColumns, const QString &aTable,
              const QString &aCondition, const QDate &aToday, const TZYRListProgress &aProgress,
              std::vector<Row> &aRows, const std::function<void(const TZYRSqlStatement &, Row &)> &aRead) {
    // Opened before the count, so that the count and the rows are read within one read
    // transaction.
    TZYRSqlReadTransaction snapshot(aConnection);
    // The count and the row query share aCondition, so this one test decides for both whether
    // :today is bound.
    const bool today = aCondition.contains(QStringLiteral(":today"));
    TZYRSqlStatement count(aConnection, QStringLiteral("SELECT count(*) FROM ") + aTable + aCondition);
    if (today)
        count.Bind(":today", DayNumber(aToday));
    // The total serves the reservation and the progress; the reading loop itself stops when the
    // rows run out.
    const int total = count.Next() ? int(count.Int64(0)) : 0;
    aRows.reserve(size_t(total));
    if (aProgress)
        aProgress(0, total);
    // The condition has no order of its own; sorting by rowid keeps the list in the same order
    // from one reading to the next.
    TZYRSqlStatement st(aConnection, QStringLiteral("SELECT ") + aColumns + QStringLiteral(" FROM ") + aTable +
                                         aCondition + QStringLiteral(" ORDER BY rowid"));
    if (today)
        st.Bind(":today", DayNumber(aToday));
    while (st.Next()) {
        // The row is made in place and filled through a reference. aRead must not keep that
        // reference: a later emplace_back may move the rows if more come than were reserved.
        aRows.emplace_back();
        aRead(st, aRows.back());
        // With 5000 rows the calls are 0, 2048, 4096 and, after the loop, 5000. The total passed
        // on is raised to the rows read if these exceed the count, so the progress does not go
        // beyond its end.
        if (aProgress && aRows.size() % c_ProgressStep == 0)
            aProgress(int(aRows.size()), std::max(total, int(aRows.size())));
    }
    // Sent even for an empty list, as 0 of 0, so that a listener sees the end of each completed
    // read.
    if (aProgress)
        aProgress(int(aRows.size()), std::max(total, int(aRows.size())));
}

} // namespace

// Without a connection the list is empty and aProgress is not called at all. aToday matters to the
// expired selection only.
std::vector<TZYRAccountRow> TZYRCustomDataBase::AccountList(TZYRAccountDisplayMode aMode, const QDate &aToday,
                                                            const TZYRListProgress &aProgress) {
    std::vector<TZYRAccountRow> rows;
    TZYRSqlConnection *c = OpenConnection();
    if (!c)
        return rows;
    ReadList<TZYRAccountRow>(
        *c,
        QStringLiteral("Active, AccountName, Account_ID, FirstName, SecondName, CreationDate, Credit, CreditTotal, "
                       "DaysAllowed, LastUseDate"),
        QStringLiteral("tblAccounts"), AccountCondition(aMode), aToday, aProgress, rows,
        [](const TZYRSqlStatement &st, TZYRAccountRow &r) {
            // The column numbers follow the order of the column text above: a column added or
            // moved there must be renumbered here.
            r.Active = st.Int64(0) != 0;
            r.AccountName = st.Text(1);
            r.AccountID = quint32(st.Int64(2));
            r.FullName = st.Text(3) + QLatin1Char(' ') + st.Text(4);
            r.CreationDate = st.Real(5);
            r.Credit = quint32(st.Int64(6));
            r.CreditTotal = quint32(st.Int64(7));
            // Kept signed, unlike the credits: the expired selection gives negative values a
            // meaning of their own.
            r.DaysAllowed = qint32(st.Int64(8));
            r.LastUseDate = st.Real(9);
        });
    return rows;
}

// The ticket counterpart of AccountList, through the same ReadList, with the same empty result
// when no connection opens.
std::vector<TZYRTicketRow> TZYRCustomDataBase::TicketList(TZYRTicketDisplayMode aMode, const QDate &aToday,
                                                          const TZYRListProgress &aProgress) {
    std::vector<TZYRTicketRow> rows;
    TZYRSqlConnection *c = OpenConnection();
    if (!c)
        return rows;
    ReadList<TZYRTicketRow>(
        *c,
        QStringLiteral("Active, Code, Ticket_ID, Credit, DaysAllowed, ActivationDate, PrintFlag, UsedFlag, "
                       "CreationDate"),
        QStringLiteral("tblTickets"), TicketCondition(aMode), aToday, aProgress, rows,
        [](const TZYRSqlStatement &st, TZYRTicketRow &r) {
            // These numbers too are tied to the order of the column text; CreationDate comes last,
            // at 8.
            r.Active = st.Int64(0) != 0;
            r.Code = st.Text(1);
            r.TicketID = quint32(st.Int64(2));
            r.Credit = quint32(st.Int64(3));
            r.DaysAllowed = qint32(st.Int64(4));
            r.ActivationDate = st.Real(5);
            r.PrintFlag = st.Int64(6) != 0;
            r.UsedFlag = st.Int64(7) != 0;
            r.CreationDate = st.Real(8);
        });
    return rows;
}

// A result of 0 may mean no connection, a ticket number of 0, an unknown ticket or a stored owner
// of 0; the caller cannot tell these apart.
quint32 TZYRCustomDataBase::TicketOwner(quint32 aTicketID) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c || aTicketID == 0)
        return 0;
    TZYRSqlStatement st(*c, QStringLiteral("SELECT Owner FROM tblTickets WHERE Ticket_ID = :id LIMIT 1"));
    st.Bind(":id", aTicketID);
    return st.Next() ? quint32(st.Int64(0)) : 0;
}

namespace {
// Expects a query whose first column is the key and whose second is the text. It accepts a null
// connection, because its callers pass the result of OpenConnection unchecked.
QList<TZYRKeyedName> KeyedNames(TZYRSqlConnection *aConnection, const QString &aSQL) {
    QList<TZYRKeyedName> list;
    if (!aConnection)
        return list;
    TZYRSqlStatement st(*aConnection, aSQL);
    while (st.Next())
        list.append({quint32(st.Int64(0)), st.Text(1)});
    return list;
}
} // namespace

// The key is the second sort term, so that two questions with the same wording keep a fixed order.
QList<TZYRKeyedName> TZYRCustomDataBase::SecretQuestionList() {
    return KeyedNames(OpenConnection(), QStringLiteral("SELECT SecretQuestion_ID, Question FROM tblSecretQuestions "
                                                       "ORDER BY Question ASC, SecretQuestion_ID ASC"));
}

QList<TZYRKeyedName> TZYRCustomDataBase::GroupList() {
    return KeyedNames(OpenConnection(), QStringLiteral("SELECT Group_ID, GroupName FROM tblGroups ORDER BY Group_ID ASC"));
}

QList<TZYRMailRow> TZYRCustomDataBase::MailList() {
    QList<TZYRMailRow> list;
    TZYRSqlConnection *c = OpenConnection();
    if (!c)
        return list;
    // No order is asked for here: the rows come as rqtEmails yields them.
    TZYRSqlStatement st(*c, QStringLiteral("SELECT AccountName, Nom, Email FROM rqtEmails"));
    while (st.Next())
        list.append({st.Text(0), st.Text(1), st.Text(2)});
    return list;
}

// Works in two passes: the givers rqtFreeGivers knows, then the numbers found in tblBonus that
// have no account row any more. The second group therefore stands at the end of the list.
QList<TZYRBonusGiver> TZYRCustomDataBase::BonusGivers() {
    QList<TZYRBonusGiver> list;
    TZYRSqlConnection *c = OpenConnection();
    if (!c)
        return list;
    TZYRSqlStatement st(*c, QStringLiteral("SELECT Account_ID, AccountName, EmployeeName FROM rqtFreeGivers"));
    while (st.Next())
        list.append({quint32(st.Int64(0)), st.Text(1), st.Text(2)});
    // Givers whose account was deleted since: their bonuses stay listed.
    TZYRSqlStatement gone(*c, QStringLiteral("SELECT DISTINCT Employe FROM tblBonus WHERE Employe NOT IN "
                                             "(SELECT Account_ID FROM tblAccounts) ORDER BY Employe"));
    while (gone.Next()) {
        TZYRBonusGiver g;
        g.AccountID = quint32(gone.Int64(0));
        // Only the number and this mark are set: the names went with the account, so a caller has
        // to show such a giver by its number.
        g.Deleted = true;
        list.append(g);
    }
    return list;
}

// Takes the numbers BonusGivers returns, those marked as deleted included, since no account table
// is joined.
QList<TZYRBonusRow> TZYRCustomDataBase::BonusesGivenBy(quint32 aAccountID) {
    QList<TZYRBonusRow> list;
    TZYRSqlConnection *c = OpenConnection();
    if (!c)
        return list;
    // From the journal itself: a giver whose account was deleted keeps its rows.
    TZYRSqlStatement st(*c, QStringLiteral("SELECT DateBonus, ValeurCredit, Beneficiaire, TypeCompte FROM tblBonus "
                                           "WHERE Employe = :id"));
    st.Bind(":id", aAccountID);
    while (st.Next())
        list.append({st.Real(0), quint32(st.Int64(1)), st.Text(2), st.Int64(3) != 0});
    return list;
}

// Number 0 is turned away before any statement runs; otherwise the value returned is that of
// ExecuteWithIDs.
quint32 TZYRCustomDataBase::DeleteBonusesGivenBy(quint32 aAccountID) {
    if (aAccountID == 0)
        return 0;
    return ExecuteWithIDs(QStringLiteral("DELETE FROM tblBonus WHERE Employe = :id1"), aAccountID);
}

// Has no condition, so the bonuses of deleted givers go too. A result of 0 means either an empty
// table or no connection.
quint32 TZYRCustomDataBase::DeleteAllBonuses() {
    TZYRSqlConnection *c = OpenConnection();
    return c ? c->Execute(QStringLiteral("DELETE FROM tblBonus")) : 0;
}
