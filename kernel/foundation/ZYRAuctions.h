#pragma once
// The console's cash desk: the till of the console user (a row of tblCaisses),
// the cash journal (tblOperations), the bonus journal (tblBonus) and every
// money operation that writes them: ticket sales and their cancellation,
// product orders, credit sold to accounts and tickets and the cancellation
// of such a record, bonuses given away.
//
// The operations record and mark; they never change an account's or a
// ticket's credit (the caller does that before recording).
//
// Transactions: an operation that writes several rows (a ticket sale, a
// cancellation) writes them all or none. When the caller has already opened
// a transaction on the connection (for instance to change a credit and record
// its journal row together), the operation takes part in it through a
// savepoint: its own rows are undone on failure, and the caller's commit or
// rollback decides for the whole.
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

#include "ZYRDataBase.h"
#include "ZYRException.h"

class TZYRListViewModel;
class TZYRUserAccount;

// Rubric codes of the journal; the stored code is the rubric followed by
// c_Defaut ("0001" ticket sale, "0101" credit sold, "0201" product order).
inline const QString c_VENTES_DE_TICKETS = QStringLiteral("00");
inline const QString c_AJOUTS_DE_CREDIT = QStringLiteral("01");
inline const QString c_VENTES_DE_PRODUITS = QStringLiteral("02");
inline const QString c_Defaut = QStringLiteral("01");

inline const QString c_Error_TillNotOpenned = QStringLiteral("Till is not yet openned or database is not set");
inline const QString c_Error_DBNotSet = QStringLiteral("Database is not set");
inline const QString c_Error_BadCashier = QStringLiteral("You are not allowed to open sells view");
inline const QString c_Error_InvalidProductCommand = QStringLiteral("Invalid products");
inline const QString c_Error_InvalidTicketCode = QStringLiteral("Le code de ticket entré n'est pas valide");
inline const QString c_Error_IndexOutOfBounds = QStringLiteral("Index out of bounds");

// Labels of the journal rows. The console reads the ID and the credit back
// out of the "%1/%2" credit labels, so their form must not change.
inline const QString c_Label_TicketSell = QStringLiteral("Ticket N°");
inline const QString c_Label_AccountCredit = QStringLiteral("Ajout de crédit au compte N°");
inline const QString c_Label_TicketCredit = QStringLiteral("Ajout de crédit au ticket N°");
inline const QString c_Label_ProductsCommand = QStringLiteral("Commande de produits");
// Beneficiary of a ticket bonus: this prefix and the ticket ID.
inline const QString c_Label_TicketBonus = QStringLiteral("N°");

// A refusal of the cash desk (no till, no right, bad order or ticket number).
class EZYRAuctionsError : public EZYRException {
public:
    using EZYRException::EZYRException;
};

// The ticket on the cash-desk page: TicketId is set by the caller, the rest
// by CheckTicket.
struct TZYRTicketInfos {
    quint32 TicketId = 0;
    QString Code;
    quint32 Credit = 0;
    qint32 Cost = 0;
    bool Printed = false;
    bool Deleted = false;
    bool Expired = false;
    bool Active = false;
    bool Used = false;
};

// One line of a product order. Cost is the amount of the line (the console
// sets unit cost x quantity).
struct TZYRProductSellInfos {
    quint32 Id = 0;
    QString Name;
    quint32 Quantity = 0;
    qint32 Cost = 0;
};

// The product order being prepared at the cash desk. Sub-total and total are
// kept in 64 bits so that no order can overflow them.
class TZYRSellCommand : public QObject {
public:
    explicit TZYRSellCommand(QObject *aOwner = nullptr);
    ~TZYRSellCommand() override;

    // Appends a copy; SubTotal grows by its Cost. The new line's index, or
    // -1 when the order cannot grow (nothing changes then).
    int AddProduct(const TZYRProductSellInfos &aProduct);
    // A copy of a line; EZYRInvalidValue "Index out of bounds" for a wrong index.
    TZYRProductSellInfos GetProduct(int aIndex) const;
    // Removes a line (the later ones move down); "Index out of bounds" for a
    // wrong index.
    bool DeleteProduct(int aIndex);
    // Removes every line; SubTotal and Discount back to 0.
    void ClearCommand();

    int Count() const { return int(fProducts.size()); }
    qint32 Discount() const { return fDiscount; }
    void SetDiscount(qint32 Value) { fDiscount = Value; }
    qint64 SubTotal() const { return fSubTotal; }
    // SubTotal - Discount; negative when the discount is larger.
    qint64 Total() const { return fSubTotal - fDiscount; }

private:
    QVector<TZYRProductSellInfos> fProducts;
    qint32 fDiscount = 0;
    qint64 fSubTotal = 0;
};

class TZYRCustomAuctions : public QObject {
public:
    explicit TZYRCustomAuctions(QObject *aOwner = nullptr);

protected:
    // ------------------------------------------------------- the till
    bool Openned() const { return fOpenned; }
    quint32 TillId() const { return fTillId; }
    QDateTime StartDate() const { return fStartDate; }
    quint32 BudgetId() const { return fBudgetId; }
    quint32 CashierId() const { return fCashierId; }
    TZYRDataBase *DB() const { return fDatabase; }
    // A reference, not owned. Another database resets the till state; the
    // same one again changes nothing.
    void SetDataBase(TZYRDataBase *Value);

    // The clock of every date written or compared ("now" and "today");
    // the system's clock when none is set.
    TZYRClock Clock() const { return fClock; }
    void SetClock(TZYRClock Value) { fClock = std::move(Value); }

    // A database is set and open and a till is open in this component.
    bool Ok() const;
    // Opens a new till for the cashier (aOpenLast false) or resumes the last
    // one still open (aOpenLast true; false when there is none). Raises
    // "Database is not set" and "You are not allowed to open sells view".
    bool OpenTill(TZYRUserAccount *aCashier, bool aOpenLast);
    // Caisse_id of the cashier's last open till; 0 when none.
    quint32 GetLastOpennedTill(TZYRUserAccount *aCashier);
    // The last Budget_id of tblBudgets; 0 when there is none.
    quint32 GetCurrentBudgetId();
    // Writes the till's end date; the component stays open.
    bool CloseTill();
    // The sum of the cashier's journal amounts since the till was opened.
    qint64 CheckBalance();
    // Lists those journal rows: caption the date and time, then the running
    // number, the rubric code, the amount followed by " F" and the label.
    bool FillListView(TZYRListViewModel &aListView);
    // The same rows from a point on, for a list that already shows the rows
    // up to the journal row aLastOperation (Operation_id): adds the later
    // ones, numbered after the rows the list holds, sets aLastOperation to
    // the last row shown and adds their amounts to aBalance. With
    // aLastOperation 0 the list is emptied and the whole till is read
    // (aBalance then becomes CheckBalance). Reads only the new rows: the
    // cost does not grow with the till. Rows removed from the journal are
    // not taken out of the list: a cancellation reads the till again.
    bool AppendListView(TZYRListViewModel &aListView, qint64 &aLastOperation, qint64 &aBalance);

    // -------------------------------------------------------- the sales
    bool CheckTicket(TZYRTicketInfos &aInfos);
    // Sells a ticket not sold yet: its journal row and its activation in
    // one step. A ticket already sold (by another console meanwhile) is
    // refused: false, nothing written.
    bool SellTicket(const TZYRTicketInfos &aTicketInfo);
    // Removes the latest sale row of the ticket in this till; the ticket
    // becomes unsold only when no sale of it is left in the till, so that
    // the journal and the ticket always agree. False when the till holds no
    // sale of it.
    bool CancelTicketSell(quint32 aTicketID);
    bool SellProducts(const TZYRSellCommand *aCommand);
    bool AddAccountCredit(quint32 aAccountId, qint32 aCost);
    bool AddAccountCredit(quint32 aAccountId, qint32 aCost, quint32 aCreditTime);
    bool AddTicketCredit(quint32 aTicketID, qint32 aCost);
    bool AddTicketCredit(quint32 aTicketID, qint32 aCost, quint32 aCreditTime);
    bool CancelTimeRefillRecord(const QString &aIntitule, const QString &aDateTimeStr);
    bool AddAccountBonus(const QString &aAccountName, qint32 aCreditValue);
    bool AddTicketBonus(quint32 aTicketID, qint32 aCreditValue);

    QDateTime Now() const;

private:
    // The open connection, or raises "Database is not set".
    TZYRSqlConnection &OpenedConnection() const;
    // The open connection of an open till, or raises "Till is not yet
    // openned or database is not set".
    TZYRSqlConnection &TillConnection() const;
    void WriteOperation(TZYRSqlConnection &aConnection, const QString &aRubrique, const QString &aIntitule,
                        qint64 aAmount);
    bool RecordCredit(const QString &aIntitule, qint32 aCost);
    bool WriteBonus(const QString &aBeneficiaire, bool aAccount, qint32 aCreditValue);
    void ResetTill();

    bool fOpenned = false;
    quint32 fTillId = 0;
    QPointer<TZYRDataBase> fDatabase;
    QDateTime fStartDate;
    // DateDebut exactly as stored, so that the journal reads compare with
    // the stored value and not with a rounded copy.
    double fStartDays = 0;
    quint32 fBudgetId = 0;
    quint32 fCashierId = 0;
    TZYRClock fClock;
};

class TZYRAuctions : public TZYRCustomAuctions {
public:
    explicit TZYRAuctions(QObject *aOwner = nullptr) : TZYRCustomAuctions(aOwner) {}

    using TZYRCustomAuctions::BudgetId;
    using TZYRCustomAuctions::CashierId;
    using TZYRCustomAuctions::Clock;
    using TZYRCustomAuctions::DB;
    using TZYRCustomAuctions::Openned;
    using TZYRCustomAuctions::SetClock;
    using TZYRCustomAuctions::SetDataBase;
    using TZYRCustomAuctions::StartDate;
    using TZYRCustomAuctions::TillId;

    using TZYRCustomAuctions::CheckBalance;
    using TZYRCustomAuctions::CloseTill;
    using TZYRCustomAuctions::AppendListView;
    using TZYRCustomAuctions::FillListView;
    using TZYRCustomAuctions::GetCurrentBudgetId;
    using TZYRCustomAuctions::GetLastOpennedTill;
    using TZYRCustomAuctions::Ok;
    using TZYRCustomAuctions::OpenTill;

    using TZYRCustomAuctions::AddAccountBonus;
    using TZYRCustomAuctions::AddAccountCredit;
    using TZYRCustomAuctions::AddTicketBonus;
    using TZYRCustomAuctions::AddTicketCredit;
    using TZYRCustomAuctions::CancelTicketSell;
    using TZYRCustomAuctions::CancelTimeRefillRecord;
    using TZYRCustomAuctions::CheckTicket;
    using TZYRCustomAuctions::SellProducts;
    using TZYRCustomAuctions::SellTicket;
};
