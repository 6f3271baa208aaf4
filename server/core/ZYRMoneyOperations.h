#pragma once
// The console's changes of credit with their journal rows. Each database
// step is one transaction: the account or ticket row and the journal (or
// bonus) row are written together or not at all, and only a committed step
// reaches a live session and its workstation (ADD_CREDIT / FIX_CREDIT).
// Nothing here shows a message: callers speak once the step is over.
#include <QString>

class TZYRAuctions;
class TZYRDataBase;
class TZYRServerConnection;

namespace ZYRMoney {

enum TZYRMoneyResult {
    mrDone,        // written and committed
    mrNotFound,    // no such account or ticket: nothing written
    mrTillClosed,  // the cash desk has no open till: nothing written
    mrFailed       // a step failed: everything rolled back
};

// Raises the credit of the account (or ticket) by aCredit seconds, no
// further than the largest credit, and records it: a sale at aPrice in the
// till's journal, or a bonus (aBonus) in the bonus journal. An account is
// made active.
TZYRMoneyResult CreditAccount(TZYRDataBase *aDataBase, TZYRAuctions *aAuctions, quint32 aAccountID,
                              quint32 aCredit, qint32 aPrice, bool aBonus);
TZYRMoneyResult CreditTicket(TZYRDataBase *aDataBase, TZYRAuctions *aAuctions, quint32 aTicketID, quint32 aCredit,
                             qint32 aPrice, bool aBonus);

// Takes a credit sale back: lowers the account's (or ticket's) credit by
// aCredit seconds, to no less than 0, and removes exactly the journal row
// of that label and date text. When the row is gone already nothing is
// lowered (mrFailed).
TZYRMoneyResult CancelCredit(TZYRDataBase *aDataBase, TZYRAuctions *aAuctions, bool aTicket, quint32 aID,
                             quint32 aCredit, const QString &aLabel, const QString &aDateText);

// The live side, after a committed step: when a session runs on the
// account (or ticket), its credit goes up (aRaise) or down by aCredit and
// its workstation gets ADD_CREDIT with aMessage, or FIX_CREDIT. False when
// no session runs on it.
bool TellSession(TZYRServerConnection *aConnection, bool aTicket, quint32 aID, quint32 aCredit, bool aRaise,
                 const QString &aMessage = QString());

} // namespace ZYRMoney
