/*
 * Keeps a cashier's till and writes its sales, credits and bonuses to an SQL database. A database
 * is set first, then OpenTill starts a till or takes up the cashier's last open one and remembers
 * its id, start time, cashier and budget; the methods that record, cancel, list or sum operations
 * go through TillConnection, which throws while no till is open. Journal rows carry no till id: a
 * row belongs to the till when its cashier matches and its time is not before the till's start.
 * Cancelling finds a row by its label text, so the labels written and the labels searched must
 * stay identical. A sell command gathers products and their running subtotal before SellProducts
 * books them as one row.
 */
#include "ZYRAuctions.h"

#include <new>
#include <optional>

#include "ZYRDateTime.h"
#include "ZYRGroup.h"
#include "ZYRListViewModel.h"
#include "ZYRUserAccount.h"

namespace {

// Whole seconds of a stored date-time (days since 1899) in SQL, counted the
// way a difference in seconds between two date-times is counted: each side
// is cut to its second, then they are subtracted. The stored value is first
// rounded to the millisecond so that a time like 10:00:00 held as
// 10:00:59.9999999 days-fraction still reads as 10:00:00.
QString SqlSeconds(const QString &aExpression) {
    // A day has 86400000 ms, and adding 0.5 before the cast rounds to the nearest one; the integer
    // division by 1000 then drops the milliseconds. A fraction of 0.5 gives 43200000 ms and so
    // 43200 seconds, which is 12:00:00.
    return QStringLiteral("(CAST(%1 * 86400000.0 + 0.5 AS INTEGER) / 1000)").arg(aExpression);
}

// The changes of one cash-desk operation, made all or none. Without a
// transaction of the caller the operation has its own; inside the caller's
// it works under a savepoint, so that its own changes go back on failure
// while the caller still decides for the whole.
class TZYROperationScope {
public:
    // Asks the connection whether a transaction is running and picks the means from that. Exactly
    // one of fSavepoint and fTransaction is in use afterwards, and Commit and the destructor rely
    // on it.
    explicit TZYROperationScope(TZYRSqlConnection &aConnection) : fConnection(aConnection) {
        if (aConnection.InTransaction()) {
            aConnection.Execute(QStringLiteral("SAVEPOINT zyr_cashdesk"));
            fSavepoint = true;
        } else {
            fTransaction.emplace(aConnection);
        }
    }
    // Undoes the savepoint unless Commit went through; a transaction of its own is left to
    // fTransaction's destructor. Leaving an operation early with return false therefore drops its
    // changes.
    ~TZYROperationScope() {
        if (fSavepoint && !fDone) {
            try {
                // ROLLBACK TO undoes the changes but leaves the savepoint on the stack, so RELEASE
                // must follow to remove it. Nothing may escape from here, because an exception
                // leaving a destructor ends the program.
                fConnection.Execute(QStringLiteral("ROLLBACK TO zyr_cashdesk"));
                fConnection.Execute(QStringLiteral("RELEASE zyr_cashdesk"));
            } catch (...) {
                // The engine already undid the caller's whole transaction.
            }
        }
    }
    TZYROperationScope(const TZYROperationScope &) = delete;
    TZYROperationScope &operator=(const TZYROperationScope &) = delete;

    void Commit() {
        if (fSavepoint)
            fConnection.Execute(QStringLiteral("RELEASE zyr_cashdesk"));
        else
            fTransaction->Commit();
        // Set last: if RELEASE throws, fDone is still false and the destructor rolls the savepoint
        // back.
        fDone = true;
    }

private:
    TZYRSqlConnection &fConnection;
    // Empty when the scope works under a savepoint, so it may be dereferenced only when fSavepoint
    // is false.
    std::optional<TZYRSqlTransaction> fTransaction;
    bool fSavepoint = false;
    bool fDone = false;
};

QDateTime Midnight(const QDate &aDate) { return ZYRDateTime::Wall(aDate); }

} // namespace

// ====================================================== TZYRSellCommand

TZYRSellCommand::TZYRSellCommand(QObject *aOwner) : QObject(aOwner) { ClearCommand(); }

TZYRSellCommand::~TZYRSellCommand() { ClearCommand(); }

// Returns the index of the new product, or -1 when memory runs out. The subtotal is raised after
// the append, so a failed append leaves it unchanged.
int TZYRSellCommand::AddProduct(const TZYRProductSellInfos &aProduct) {
    try {
        fProducts.append(aProduct);
    } catch (const std::bad_alloc &) {
        return -1;
    }
    fSubTotal += aProduct.Cost;
    return int(fProducts.size()) - 1;
}

TZYRProductSellInfos TZYRSellCommand::GetProduct(int aIndex) const {
    if (aIndex < 0 || aIndex >= Count())
        throw EZYRInvalidValue(c_Error_IndexOutOfBounds);
    return fProducts.at(aIndex);
}

// Products after the removed one move down by one, so indexes handed out earlier by AddProduct no
// longer fit them. The cost is subtracted first, while the product can still be read from the
// list.
bool TZYRSellCommand::DeleteProduct(int aIndex) {
    if (aIndex < 0 || aIndex >= Count())
        throw EZYRInvalidValue(c_Error_IndexOutOfBounds);
    fSubTotal -= fProducts.at(aIndex).Cost;
    fProducts.removeAt(aIndex);
    return true;
}

// Clears the discount along with the products, so that a discount given for one command does not
// carry over into the next. The constructor uses it to set the starting state.
void TZYRSellCommand::ClearCommand() {
    fProducts.clear();
    fSubTotal = 0;
    fDiscount = 0;
}

// =================================================== TZYRCustomAuctions

TZYRCustomAuctions::TZYRCustomAuctions(QObject *aOwner) : QObject(aOwner) {}

// Till times, operation times, ticket activation and expiry, and bonus times all come from this
// one clock, so the comparisons with the till's start stay consistent.
QDateTime TZYRCustomAuctions::Now() const { return ZYRDateTime::Now(fClock); }

// Forgets the till in memory only. Its row in tblCaisses is not touched, so a till with DateFin
// still 0 can be taken up again through OpenTill with aOpenLast.
void TZYRCustomAuctions::ResetTill() {
    fOpenned = false;
    fTillId = 0;
    fStartDate = QDateTime();
    fStartDays = 0;
    fBudgetId = 0;
    fCashierId = 0;
}

// Setting the same database again keeps the till open. A different one, or null, drops it, since
// the till and budget ids belong to the former database.
void TZYRCustomAuctions::SetDataBase(TZYRDataBase *Value) {
    if (Value == fDatabase.data())
        return;
    fDatabase = Value;
    ResetTill();
}

// Answers false instead of throwing when asking the database fails, so TillConnection turns that
// case into its own "till not opened" error.
bool TZYRCustomAuctions::Ok() const {
    try {
        return fDatabase && fOpenned && fDatabase->Openned();
    } catch (...) {
        return false;
    }
}

// Needs an open database but no till; the lookups that run before a till is open use this one.
TZYRSqlConnection &TZYRCustomAuctions::OpenedConnection() const {
    if (!fDatabase || !fDatabase->Openned() || !fDatabase->ADOConnection())
        throw EZYRAuctionsError(c_Error_DBNotSet);
    return *fDatabase->ADOConnection();
}

// The gate of the till's operations. Callers that turn database errors into false call it outside
// their try block, so a till that is not open still reaches their caller as an exception.
TZYRSqlConnection &TZYRCustomAuctions::TillConnection() const {
    if (!Ok() || !fDatabase->ADOConnection())
        throw EZYRAuctionsError(c_Error_TillNotOpenned);
    return *fDatabase->ADOConnection();
}

// ------------------------------------------------------------- the till

bool TZYRCustomAuctions::OpenTill(TZYRUserAccount *aCashier, bool aOpenLast) {
    // Refuses a null cashier, account id 0, and a group without the urSellsView right before
    // anything is read from or written to the till table.
    TZYRSqlConnection &c = OpenedConnection();
    const quint32 cashier = aCashier ? aCashier->AccountID() : 0;
    if (cashier == 0)
        throw EZYRAuctionsError(c_Error_BadCashier);
    const TZYRGroup *group = aCashier->Group();
    if (!group || !group->Authorisations().Contains(urSellsView))
        throw EZYRAuctionsError(c_Error_BadCashier);

    quint32 till = 0;
    double start = 0;
    quint32 budget = 0;
    if (aOpenLast) {
        till = GetLastOpennedTill(aCashier);
        // With aOpenLast, having no open till is an ordinary answer: false is returned, no row is
        // written and the fields keep their former values.
        if (till == 0)
            return false;
        TZYRSqlStatement st(c, QStringLiteral("SELECT DateDebut FROM tblCaisses WHERE Caisse_id = :id"));
        st.Bind(":id", till);
        if (!st.Next())
            return false;
        start = st.Real(0);
        budget = GetCurrentBudgetId();
    } else {
        // The budget first: a till row is written only for a till that opens.
        budget = GetCurrentBudgetId();
        start = ZYRDateTime::ToDays(Now());
        // DateFin is not given here, so the new row takes the column's default; GetLastOpennedTill
        // finds the till only if that default is 0.
        TZYRSqlStatement st(c, QStringLiteral("INSERT INTO tblCaisses (Caissier_id, DateDebut) VALUES (:Caissier, :DateDebut)"));
        st.Bind(":Caissier", cashier).Bind(":DateDebut", start);
        st.Exec();
        // Must be read before another insert on this connection, which would replace the id.
        till = quint32(c.LastInsertRowId());
    }
    // The fields are set only once all the queries have succeeded, so an exception above leaves
    // the former till state whole. fStartDays keeps the number as stored, because the SQL
    // comparisons need exactly that value; fStartDate is its converted form.
    fOpenned = true;
    fTillId = till;
    fStartDays = start;
    fStartDate = ZYRDateTime::FromDays(start);
    fCashierId = cashier;
    fBudgetId = budget;
    return true;
}

// Looks for tills whose DateFin is still 0 and takes the highest id when there are several. A
// database error also gives 0, which OpenTill cannot tell from having no open till.
quint32 TZYRCustomAuctions::GetLastOpennedTill(TZYRUserAccount *aCashier) {
    TZYRSqlConnection &c = OpenedConnection();
    try {
        TZYRSqlStatement st(c, QStringLiteral("SELECT Caisse_id AS TillId FROM tblCaisses "
                                              "WHERE Caissier_id = :Caissier AND DateFin = 0 "
                                              "ORDER BY Caisse_id DESC LIMIT 1"));
        st.Bind(":Caissier", aCashier ? aCashier->AccountID() : 0u);
        if (!st.Next() || st.IsNull(0))
            return 0;
        return quint32(st.Int64(0));
    } catch (const std::exception &) {
        return 0;
    }
}

// The budget with the highest id counts as the current one, and 0 stands for an empty table.
// Errors are not caught here, so they stop OpenTill before it writes a till row.
quint32 TZYRCustomAuctions::GetCurrentBudgetId() {
    TZYRSqlConnection &c = OpenedConnection();
    TZYRSqlStatement st(c, QStringLiteral("SELECT Budget_id AS CurrentBudgetId FROM tblBudgets "
                                          "ORDER BY Budget_id DESC LIMIT 1"));
    if (!st.Next() || st.IsNull(0))
        return 0;
    return quint32(st.Int64(0));
}

bool TZYRCustomAuctions::CloseTill() {
    TZYRSqlConnection &c = TillConnection();
    try {
        TZYRSqlStatement st(c, QStringLiteral("UPDATE tblCaisses SET DateFin = :DateDeFin WHERE Caisse_id = :id"));
        st.Bind(":DateDeFin", Now()).Bind(":id", fTillId);
        return st.Exec() > 0;
    } catch (const std::exception &) {
        return false;
    }
}

// Sum over no rows is NULL in SQL, so a till without operations needs the null test to read as 0.
qint64 TZYRCustomAuctions::CheckBalance() {
    TZYRSqlConnection &c = TillConnection();
    TZYRSqlStatement st(c, QStringLiteral("SELECT Sum(Solde) AS Balance FROM tblOperations "
                                          "WHERE DateOperation >= :DateDebutOperations AND Employe = :Employe"));
    st.Bind(":DateDebutOperations", fStartDays).Bind(":Employe", fCashierId);
    if (!st.Next() || st.IsNull(0))
        return 0;
    return st.Int64(0);
}

bool TZYRCustomAuctions::FillListView(TZYRListViewModel &aListView) {
    qint64 last = 0, balance = 0;
    return AppendListView(aListView, last, balance);
}

// Fills or extends the list depending on aLastOperation, and hands back the last id read and the
// running balance for the next call. Starting from 0 with rows 5 (500) and 9 (200), it returns 9
// and 700; called again with these, it reads only ids above 9 and adds to the 700. The caller must
// pass both values back unchanged along with the same list.
bool TZYRCustomAuctions::AppendListView(TZYRListViewModel &aListView, qint64 &aLastOperation, qint64 &aBalance) {
    TZYRSqlConnection &c = TillConnection();
    try {
        // The whole till through the cashier's index; later rows through
        // the journal's own key (NOT INDEXED keeps the planner off the
        // cashier's index, which would read the whole till again).
        const bool whole = aLastOperation <= 0;
        TZYRSqlStatement st(c, whole ? QStringLiteral("SELECT Operation_id, DateOperation, CodeRubrique, Solde, Intitule "
                                                      "FROM tblOperations "
                                                      "WHERE (Employe = :Employe) AND (DateOperation >= :DateDebutOperations) "
                                                      "ORDER BY Operation_id")
                                     : QStringLiteral("SELECT Operation_id, DateOperation, CodeRubrique, Solde, Intitule "
                                                      "FROM tblOperations NOT INDEXED "
                                                      "WHERE Operation_id > :Last AND (Employe = :Employe) "
                                                      "AND (DateOperation >= :DateDebutOperations) "
                                                      "ORDER BY Operation_id"));
        st.Bind(":Employe", fCashierId).Bind(":DateDebutOperations", fStartDays);
        if (whole) {
            aListView.Clear();
            aLastOperation = 0;
            aBalance = 0;
        } else {
            st.Bind(":Last", aLastOperation);
        }
        // Row numbers continue from the rows already in the list, so it must hold nothing but the
        // rows of earlier calls.
        int number = aListView.Count();
        while (st.Next()) {
            const qint64 amount = st.Int64(3);
            TZYRListRow row;
            row.Caption = ZYRDateTime::DateTimeToStr(ZYRDateTime::FromDays(st.Real(1)));
            row.SubItems << QString::number(++number) << st.Text(2) << QString::number(amount) + QStringLiteral(" F")
                         << st.Text(4);
            aListView.AddRow(row);
            // Id and balance advance together after each row added. If a later row fails, false is
            // returned, but both still match the list and the next call can go on from there.
            aLastOperation = st.Int64(0);
            aBalance += amount;
        }
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// Writes one journal row for the open till's cashier and budget, with the amount in both Recette
// and Solde; CheckBalance sums Solde. c_Defaut is appended to the rubric, so a search by rubric
// must append it too, as CancelTicketSell does. Errors pass to the caller.
void TZYRCustomAuctions::WriteOperation(TZYRSqlConnection &aConnection, const QString &aRubrique,
                                        const QString &aIntitule, qint64 aAmount) {
    TZYRSqlStatement st(aConnection,
                        QStringLiteral("INSERT INTO tblOperations "
                                       "(DateOperation, CodeRubrique, Intitule, CodeBudget, Recette, Solde, Employe) "
                                       "VALUES (:DateOperation, :CodeRubrique, :Intitule, :CodeBudget, :Recette, "
                                       ":Solde, :Employe)"));
    st.Bind(":DateOperation", Now())
        .Bind(":CodeRubrique", aRubrique + c_Defaut)
        .Bind(":Intitule", aIntitule)
        .Bind(":CodeBudget", fBudgetId)
        .Bind(":Recette", aAmount)
        .Bind(":Solde", aAmount)
        .Bind(":Employe", fCashierId);
    st.Exec();
}

// ------------------------------------------------------------ the sales

bool TZYRCustomAuctions::CheckTicket(TZYRTicketInfos &aInfos) {
    TZYRSqlConnection &c = TillConnection();
    if (aInfos.TicketId == 0)
        throw EZYRAuctionsError(c_Error_InvalidTicketCode);
    TZYRSqlStatement st(c, QStringLiteral("SELECT * FROM rqtTickets WHERE Ticket_ID = :pTicketID"));
    st.Bind(":pTicketID", aInfos.TicketId);
    if (!st.Next())
        return false;
    aInfos.Credit = st.UInt("Credit");
    aInfos.Code = st.Text("Code");
    aInfos.Cost = st.Int("Cost");
    aInfos.Printed = st.Bool("PrintFlag");
    aInfos.Active = st.Bool("Active");
    aInfos.Deleted = st.Bool("DeletedFlag");
    aInfos.Used = st.Bool("UsedFlag");
    // Valid through the last day of its period: expired from the day after.
    const double activation = st.Real("ActivationDate");
    const QDate lastDay = ZYRDateTime::FromDays(activation).date().addDays(st.Int("DaysAllowed"));
    // Activated on 1 March with 30 days allowed, the last day is 31 March: the ticket is still
    // good that day and expired on 1 April. A ticket that is not active, or has no activation
    // date, does not count as expired.
    aInfos.Expired = aInfos.Active && activation != 0 && lastDay < Now().date();
    return true;
}

bool TZYRCustomAuctions::SellTicket(const TZYRTicketInfos &aTicketInfo) {
    TZYRSqlConnection &c = TillConnection();
    // Activation and journal row stand or fall together. The scope is declared before the
    // statement, so the statement is destroyed first and is gone when the scope rolls back.
    TZYROperationScope scope(c);
    // The Active = 0 condition makes the test and the change a single statement, so a ticket
    // cannot pass the test twice and be booked twice.
    TZYRSqlStatement st(c, QStringLiteral("UPDATE tblTickets SET Active = 1, ActivationDate = :Today "
                                          "WHERE Ticket_ID = :id AND Active = 0"));
    st.Bind(":Today", Midnight(Now().date())).Bind(":id", aTicketInfo.TicketId);
    if (st.Exec() == 0)
        return false; // sold already, or gone: no second sale row
    WriteOperation(c, c_VENTES_DE_TICKETS, c_Label_TicketSell + QString::number(aTicketInfo.TicketId),
                   aTicketInfo.Cost);
    scope.Commit();
    return true;
}

// Deletes the sale row first, then frees the ticket, both in one scope. A sale by another cashier
// or from before this till's start is not found and gives false.
bool TZYRCustomAuctions::CancelTicketSell(quint32 aTicketID) {
    TZYRSqlConnection &c = TillConnection();
    TZYROperationScope scope(c);
    // The latest sale of this ticket in this till, and that one only.
    TZYRSqlStatement del(c, QStringLiteral("DELETE FROM tblOperations WHERE Operation_id = ("
                                           "SELECT Operation_id FROM tblOperations "
                                           "WHERE Intitule = :Intitule AND CodeRubrique = :CodeRubrique "
                                           "AND Employe = :Employe AND DateOperation >= :DateDebutOperations "
                                           "ORDER BY DateOperation DESC, Operation_id DESC LIMIT 1)"));
    del.Bind(":Intitule", c_Label_TicketSell + QString::number(aTicketID))
        .Bind(":CodeRubrique", c_VENTES_DE_TICKETS + c_Defaut)
        .Bind(":Employe", fCashierId)
        .Bind(":DateDebutOperations", fStartDays);
    if (del.Exec() == 0)
        return false;
    // A ticket sold twice in this till (before sales refused a sold ticket)
    // stays sold while a sale of it is left.
    TZYRSqlStatement st(c, QStringLiteral("UPDATE tblTickets SET Active = 0, ActivationDate = 0 WHERE Ticket_ID = :id "
                                          "AND NOT EXISTS (SELECT 1 FROM tblOperations "
                                          "WHERE Intitule = :Intitule AND CodeRubrique = :CodeRubrique "
                                          "AND Employe = :Employe AND DateOperation >= :DateDebutOperations)"));
    st.Bind(":id", aTicketID)
        .Bind(":Intitule", c_Label_TicketSell + QString::number(aTicketID))
        .Bind(":CodeRubrique", c_VENTES_DE_TICKETS + c_Defaut)
        .Bind(":Employe", fCashierId)
        .Bind(":DateDebutOperations", fStartDays);
    st.Exec();
    scope.Commit();
    return true;
}

bool TZYRCustomAuctions::SellProducts(const TZYRSellCommand *aCommand) {
    TZYRSqlConnection &c = TillConnection();
    if (!aCommand || aCommand->Count() < 1)
        throw EZYRAuctionsError(c_Error_InvalidProductCommand);
    // The whole command becomes one journal row. A single product lends it its name; with two or
    // more, a general label is used and the single products do not appear in the journal.
    const QString label = aCommand->Count() == 1 ? aCommand->GetProduct(0).Name : c_Label_ProductsCommand;
    WriteOperation(c, c_VENTES_DE_PRODUITS, label, aCommand->Total());
    return true;
}

// Gives false on a database error, but throws when no till is open.
bool TZYRCustomAuctions::RecordCredit(const QString &aIntitule, qint32 aCost) {
    TZYRSqlConnection &c = TillConnection();
    try {
        WriteOperation(c, c_AJOUTS_DE_CREDIT, aIntitule, aCost);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

bool TZYRCustomAuctions::AddAccountCredit(quint32 aAccountId, qint32 aCost) {
    return RecordCredit(c_Label_AccountCredit + QString::number(aAccountId), aCost);
}

bool TZYRCustomAuctions::AddAccountCredit(quint32 aAccountId, qint32 aCost, quint32 aCreditTime) {
    // The credit time becomes part of the label: account 12 with 3600 ends in "12/3600", while the
    // overload without a time ends in "12". CancelTimeRefillRecord compares the full label, so it
    // must be given the same form.
    return RecordCredit(c_Label_AccountCredit + QStringLiteral("%1/%2").arg(aAccountId).arg(aCreditTime), aCost);
}

bool TZYRCustomAuctions::AddTicketCredit(quint32 aTicketID, qint32 aCost) {
    return RecordCredit(c_Label_TicketCredit + QString::number(aTicketID), aCost);
}

bool TZYRCustomAuctions::AddTicketCredit(quint32 aTicketID, qint32 aCost, quint32 aCreditTime) {
    return RecordCredit(c_Label_TicketCredit + QStringLiteral("%1/%2").arg(aTicketID).arg(aCreditTime), aCost);
}

// Removes the journal row only; the credit itself is not changed here. Returns false when no row
// matches.
bool TZYRCustomAuctions::CancelTimeRefillRecord(const QString &aIntitule, const QString &aDateTimeStr) {
    TZYRSqlConnection &c = TillConnection();
    const double t = ZYRDateTime::ToDays(ZYRDateTime::StrToDateTime(aDateTimeStr));
    // The one row of this till with that label whose time is within one
    // second of t (the closest, the latest on a tie).
    const QString sql = QStringLiteral("DELETE FROM tblOperations WHERE Operation_id = ("
                                       "SELECT Operation_id FROM tblOperations "
                                       "WHERE Intitule = :p1 AND Employe = :Employe "
                                       "AND DateOperation >= :DateDebutOperations "
                                       "AND (%1 - %2) BETWEEN -1 AND 1 "
                                       "ORDER BY abs(DateOperation - :p2), Operation_id DESC LIMIT 1)")
                            .arg(SqlSeconds(QStringLiteral(":p2")), SqlSeconds(QStringLiteral("DateOperation")));
    TZYRSqlStatement st(c, sql);
    st.Bind(":p1", aIntitule).Bind(":p2", t).Bind(":Employe", fCashierId).Bind(":DateDebutOperations", fStartDays);
    return st.Exec() > 0;
}

// Bonuses go to tblBonus and not to the journal, so they change neither the till's balance nor its
// list. aAccount is stored in TypeCompte and tells an account from a ticket.
bool TZYRCustomAuctions::WriteBonus(const QString &aBeneficiaire, bool aAccount, qint32 aCreditValue) {
    TZYRSqlConnection &c = TillConnection();
    try {
        TZYRSqlStatement st(c, QStringLiteral("INSERT INTO tblBonus (DateBonus, ValeurCredit, Beneficiaire, TypeCompte, Employe) "
                                              "VALUES (:DateBonus, :ValeurCredit, :Beneficiaire, :TypeCompte, :Employe)"));
        st.Bind(":DateBonus", Now())
            .Bind(":ValeurCredit", aCreditValue)
            .Bind(":Beneficiaire", aBeneficiaire)
            .Bind(":TypeCompte", aAccount)
            .Bind(":Employe", fCashierId);
        st.Exec();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

bool TZYRCustomAuctions::AddAccountBonus(const QString &aAccountName, qint32 aCreditValue) {
    return WriteBonus(aAccountName, true, aCreditValue);
}

bool TZYRCustomAuctions::AddTicketBonus(quint32 aTicketID, qint32 aCreditValue) {
    // An account is recorded by its bare name, a ticket by a label followed by its id.
    return WriteBonus(c_Label_TicketBonus + QString::number(aTicketID), false, aCreditValue);
}
