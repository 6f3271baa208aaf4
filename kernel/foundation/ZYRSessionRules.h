#pragma once
// The rules that decide what a workstation may do with an account or a
// ticket: when a ticket's credit may be added, when a ticket has expired,
// when an account or a ticket is in use on another workstation, and what a
// session report kept by a workstation may change. Functions of their
// arguments and of "now" only: no socket, no database.
#include <QDateTime>
#include <QList>
#include <QString>

#include "ZYRCommon.h"

class TZYRUserTicket;

namespace ZYRSessionRules {

// True for a date-time that is not set: invalid, or the zero date or before.
bool IsZeroDate(const QDateTime &aValue);

// The hour formula lets a ticket's credit be added at aNow: the day of the
// week (1 Monday .. 7 Sunday) and the hour both lie within the formula's.
bool InRechargeWindow(qint32 aHourFormula, const QDateTime &aNow);

// An activated ticket is spent aDaysAllowed days after its activation. A
// ticket not activated yet has not begun to age; a negative validity never
// ends.
bool Expired(const QDateTime &aActivationDate, qint32 aDaysAllowed, const QDateTime &aNow);

enum TZYRRechargeVerdict { rvAccepted, rvNotNow, rvNotSold, rvExpired };
// Whether a ticket's credit may be added to a session at aNow, checked in
// this order: the hour formula, the sale (Active), then expiry or a ticket
// already emptied (redeemed before).
TZYRRechargeVerdict RechargeVerdict(const TZYRUserTicket &aTicket, const QDateTime &aNow);

// An account or a ticket logged in on a workstation.
struct TZYROpenSession {
    TZYRSessionType Type = stNone;
    quint32 ID = 0;
    QString Name; // account name or ticket code
};

// How many of aSessions use the account or ticket: the same type and, when
// aID is not 0, the same key; when it is 0, the same name or code, letter
// case aside.
int SessionsUsing(const QList<TZYROpenSession> &aSessions, TZYRSessionType aType, quint32 aID, const QString &aName);

// A session kept by a workstation counts only for the record last used
// there: it carries the workstation's key (aMachine, not 0) and time was
// counted on it (new records carry workstation 1 and no time).
bool LastUsedOn(quint32 aMachine, quint32 aLastUsePC, quint32 aLastUseTime);

// The credit a workstation's report leaves on a record: a count-down
// credit only goes down, a count-up one only up, so that a workstation
// cannot give itself time.
quint32 ReportedCredit(quint32 aStored, quint32 aReported, bool aIncremental);

// The rights a group that customers join from a workstation may hold:
// nothing that opens the console or gives time for free.
bool CustomerRights(TZYRUserRights aRights);

} // namespace ZYRSessionRules
