/*
 * Each rule is a plain comparison on its arguments, and RechargeVerdict combines two of the
 * others, InRechargeWindow and Expired, with the ticket's own fields.
 */
#include "ZYRSessionRules.h"

#include <algorithm>

#include "ZYRDateTime.h"
#include "ZYRUserTicket.h"

namespace ZYRSessionRules {

bool IsZeroDate(const QDateTime &aValue) { return !aValue.isValid() || aValue <= ZYRDateTime::ZeroDateTime(); }

// Both ends are inclusive: an end hour of 18 still accepts 18:59, because only the hour is
// compared. The day and the hour are tested apart, so the hours apply to each day of the range.
bool InRechargeWindow(qint32 aHourFormula, const QDateTime &aNow) {
    const int day = aNow.date().dayOfWeek();
    const int hour = aNow.time().hour();
    return ZYRHourFormula::StartDay(aHourFormula) <= day && day <= ZYRHourFormula::EndDay(aHourFormula) &&
           ZYRHourFormula::StartHour(aHourFormula) <= hour && hour <= ZYRHourFormula::EndHour(aHourFormula);
}

// The widening to qint64 comes before the multiplication, which would overflow 32 bits from 24856
// days on. With 1 day allowed, a ticket activated on the 1st at 10:00 is still valid on the 2nd at
// 10:00:00 exactly.
bool Expired(const QDateTime &aActivationDate, qint32 aDaysAllowed, const QDateTime &aNow) {
    return !IsZeroDate(aActivationDate) && aDaysAllowed >= 0 &&
           aNow > aActivationDate.addSecs(qint64(aDaysAllowed) * 24 * 3600);
}

TZYRRechargeVerdict RechargeVerdict(const TZYRUserTicket &aTicket, const QDateTime &aNow) {
    if (!InRechargeWindow(aTicket.HourFormula(), aNow))
        return rvNotNow;
    if (!aTicket.Active())
        return rvNotSold;
    if (Expired(aTicket.ActivationDate(), aTicket.DaysAllowed(), aNow) || aTicket.Credit() == 0)
        return rvExpired;
    return rvAccepted;
}

int SessionsUsing(const QList<TZYROpenSession> &aSessions, TZYRSessionType aType, quint32 aID, const QString &aName) {
    return int(std::count_if(aSessions.begin(), aSessions.end(), [&](const TZYROpenSession &s) {
        if (s.Type != aType)
            return false;
        return aID != 0 ? s.ID == aID : s.Name.compare(aName, Qt::CaseInsensitive) == 0;
    }));
}

bool LastUsedOn(quint32 aMachine, quint32 aLastUsePC, quint32 aLastUseTime) {
    return aMachine != 0 && aLastUseTime != 0 && aLastUsePC == aMachine;
}

quint32 ReportedCredit(quint32 aStored, quint32 aReported, bool aIncremental) {
    return aIncremental ? std::max(aStored, aReported) : std::min(aStored, aReported);
}

// The three harmless rights are taken out of a copy; whatever remains is a right customers may not
// hold.
bool CustomerRights(TZYRUserRights aRights) {
    TZYRUserRights rest = aRights;
    rest.Exclude(urNone);
    rest.Exclude(urGamesAll);
    rest.Exclude(urApplicationsAll);
    return rest.IsEmpty();
}

} // namespace ZYRSessionRules
