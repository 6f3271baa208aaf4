/*
 * Changes the stored credit of an account or a ticket and writes the matching journal or bonus row
 * as one unit. CreditAccount, CreditTicket and CancelCredit each hand their steps as a lambda to
 * InTransaction, which commits only on mrDone; ChangeCredit does the read, the clamped change and
 * the write for all three. TellSession stands apart: it opens no transaction, changes the running
 * session's credit in memory and sends the workstation its reply, so it belongs after a result of
 * mrDone.
 */
#include "ZYRMoneyOperations.h"

#include <memory>

#include "ZYRAuctions.h"
#include "ZYRCredit.h"
#include "ZYRDataBase.h"
#include "ZYRProtocol.h"
#include "ZYRServerConnection.h"
#include "ZYRUserAccount.h"
#include "ZYRUserConnection.h"
#include "ZYRUserSession.h"
#include "ZYRUserTicket.h"

namespace ZYRMoney {

namespace {

// The room left below the maximum is compared before adding, so the unsigned sum cannot wrap. If
// the maximum were 100, 90 raised by 20 has room for 10 and gives 100. aValue must not be above
// the maximum already.
quint32 Raised(quint32 aValue, quint32 aBy) { return aBy > c_MaxCreditValue - aValue ? c_MaxCreditValue : aValue + aBy; }
// Stops at 0 instead of wrapping round: 300 lowered by 500 gives 0, 500 lowered by 300 gives 200.
quint32 Lowered(quint32 aValue, quint32 aBy) { return aBy >= aValue ? 0 : aValue - aBy; }

// The one gate before a transaction. Each missing piece gives nullptr, which InTransaction reports
// as mrTillClosed, a closed database included.
TZYRSqlConnection *Connection(TZYRDataBase *aDataBase, TZYRAuctions *aAuctions) {
    if (!aDataBase || !aAuctions || !aAuctions->Ok() || !aDataBase->ADOConnection())
        return nullptr;
    return aDataBase->ADOConnection();
}

// Runs aStep inside one transaction: committed when it answers mrDone,
// rolled back otherwise or when it raises.
template <class Step>
TZYRMoneyResult InTransaction(TZYRDataBase *aDataBase, TZYRAuctions *aAuctions, Step aStep) {
    TZYRSqlConnection *c = Connection(aDataBase, aAuctions);
    if (!c)
        return mrTillClosed;
    try {
        // Declared inside the try block, so an exception destroys it uncommitted before the
        // handler below answers mrFailed.
        TZYRSqlTransaction transaction(*c);
        const TZYRMoneyResult result = aStep();
        if (result == mrDone)
            transaction.Commit();
        return result;
    } catch (const std::exception &) {
        return mrFailed;
    }
}

// Changes the stored credit of an account or a ticket; mrNotFound when it
// cannot be read.
TZYRMoneyResult ChangeCredit(TZYRDataBase *aDataBase, bool aTicket, quint32 aID, quint32 aCredit, bool aRaise) {
    if (aTicket) {
        std::unique_ptr<TZYRUserTicket> ticket(aDataBase->ReadTicket(aID));
        // A record bearing another ID is refused like a null one, so the credit of the wrong
        // ticket is not touched.
        if (!ticket || ticket->TicketID() != aID)
            return mrNotFound;
        ticket->SetCredit(aRaise ? Raised(ticket->Credit(), aCredit) : Lowered(ticket->Credit(), aCredit));
        return aDataBase->UpdateTicket(ticket.get()) ? mrDone : mrFailed;
    }
    std::unique_ptr<TZYRUserAccount> account(aDataBase->ReadAccount(aID));
    if (!account || account->AccountID() != aID)
        return mrNotFound;
    account->SetCredit(aRaise ? Raised(account->Credit(), aCredit) : Lowered(account->Credit(), aCredit));
    account->SetActive(true);
    return aDataBase->UpdateAccount(account.get()) ? mrDone : mrFailed;
}

} // namespace

TZYRMoneyResult CreditAccount(TZYRDataBase *aDataBase, TZYRAuctions *aAuctions, quint32 aAccountID, quint32 aCredit,
                              qint32 aPrice, bool aBonus) {
    return InTransaction(aDataBase, aAuctions, [&] {
        const TZYRMoneyResult r = ChangeCredit(aDataBase, false, aAccountID, aCredit, true);
        if (r != mrDone)
            return r;
        bool recorded = false;
        if (aBonus) {
            // The bonus row is recorded under the account's name while the caller gave its ID,
            // hence this second read.
            std::unique_ptr<TZYRUserAccount> account(aDataBase->ReadAccount(aAccountID));
            recorded = account && aAuctions->AddAccountBonus(account->AccountName(), qint32(aCredit));
        } else {
            recorded = aAuctions->AddAccountCredit(aAccountID, aPrice, aCredit);
        }
        // Answering mrFailed here also undoes the credit already written by ChangeCredit.
        return recorded ? mrDone : mrFailed;
    });
}

TZYRMoneyResult CreditTicket(TZYRDataBase *aDataBase, TZYRAuctions *aAuctions, quint32 aTicketID, quint32 aCredit,
                             qint32 aPrice, bool aBonus) {
    return InTransaction(aDataBase, aAuctions, [&] {
        const TZYRMoneyResult r = ChangeCredit(aDataBase, true, aTicketID, aCredit, true);
        if (r != mrDone)
            return r;
        const bool recorded = aBonus ? aAuctions->AddTicketBonus(aTicketID, qint32(aCredit))
                                     : aAuctions->AddTicketCredit(aTicketID, aPrice, aCredit);
        return recorded ? mrDone : mrFailed;
    });
}

TZYRMoneyResult CancelCredit(TZYRDataBase *aDataBase, TZYRAuctions *aAuctions, bool aTicket, quint32 aID,
                             quint32 aCredit, const QString &aLabel, const QString &aDateText) {
    return InTransaction(aDataBase, aAuctions, [&] {
        // The row first: a row already taken back lowers nothing.
        if (!aAuctions->CancelTimeRefillRecord(aLabel, aDateText))
            return mrFailed;
        // A record that cannot be read gives mrNotFound, which brings the removed row back since
        // nothing is committed. With 1000 seconds left, taking back 3600 leaves 0.
        return ChangeCredit(aDataBase, aTicket, aID, aCredit, false);
    });
}

bool TellSession(TZYRServerConnection *aConnection, bool aTicket, quint32 aID, quint32 aCredit, bool aRaise,
                 const QString &aMessage) {
    if (!aConnection)
        return false;
    const int k = aTicket ? aConnection->TicketSessionRunning(aID) : aConnection->AccountSessionRunning(aID);
    if (k <= 0)
        return false;
    TZYRServerClientConnection *slot = aConnection->GetActiveConnections(k);
    if (!slot || !slot->UserConnection() || !slot->UserConnection()->Session())
        return false;
    TZYRCredit *credit = slot->UserConnection()->Session()->Credit();
    credit->SetCreditValue(aRaise ? Raised(credit->CreditValue(), aCredit) : Lowered(credit->CreditValue(), aCredit));
    // The reply carries the change, not the new total: a session at 600 raised by 300 holds 900
    // and 300 is sent. aMessage is used for a raise only.
    slot->Send(aRaise ? ZYRProtocol::AddCreditReply(aMessage, aCredit) : ZYRProtocol::FixCreditReply(aCredit));
    return true;
}

} // namespace ZYRMoney
