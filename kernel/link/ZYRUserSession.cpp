/*
 * Runs the session of one customer: a periodic tick moves the credit, copies it into the account
 * or ticket that pays, and raises the change, warning and empty events. Open arms the tick, which
 * comes either from the session's own QTimer or from SharedSecond called from outside, and both
 * paths end in GuardedTick. Close disarms it, lets the parent report the session if it is an
 * IZYRUserSessionOwner, then raises the stop event. The same state can be saved to lines and
 * loaded back, but a loaded session is not open until Open is called.
 */
#include "ZYRUserSession.h"

#include <QTimer>
#include <exception>

#include "ZYRCredit.h"
#include "ZYRDateTime.h"
#include "ZYRErrorLogger.h"
#include "ZYRException.h"
#include "ZYRProtocol.h"
#include "ZYRServerTimerSync.h"
#include "ZYRUserAccount.h"
#include "ZYRUserTicket.h"

using namespace ZYRText;

namespace {
const QString kUnit = QStringLiteral("ZYRUserSession");
// Saving passes it as the prefix of the nested records, and loading passes its length, 4, as the
// cut, so both directions must keep using the same text.
const QString kPrefix = QStringLiteral("Ssn_");

// A usage counter of the paying record goes up by one second and stays at
// the top rather than wrapping round to 0.
quint32 PlusOne(quint32 Value) { return Value == UINT32_MAX ? Value : Value + 1; }
}

// The clock is made with the session as parent, and that parentage is what later marks it as the
// session's own. Clear does not touch fAutoChangeCredit, so it gets its starting value here.
TZYRCustomUserSession::TZYRCustomUserSession(QObject *aOwner) : QObject(aOwner) {
    EnsureTicket();
    EnsureAccount();
    EnsureCredit();
    EnsureTimerSecond();
    fSTimer = new TZYRServerTimerSync(this);
    fAutoChangeCredit = true;
    Clear();
}

// Close runs the owner's report and the stop handlers, and an exception leaving a destructor would
// end the program, so it is caught and logged.
TZYRCustomUserSession::~TZYRCustomUserSession() {
    try {
        Close();
    } catch (const std::exception &e) {
        LogError(QString::fromUtf8(e.what()), kUnit, QStringLiteral("TZYRCustomUserSession.Destroy"),
                 QStringLiteral("Free Exit"));
    }
    // Set only after Close, which still has to work in full. From here on a tick does nothing, and
    // the disconnects keep a timer or counter that outlives this part of the object from calling
    // into it.
    fDestroying = true;
    if (fTimerSecond)
        fTimerSecond->disconnect(this);
    if (fCredit)
        fCredit->disconnect(this);
}

// ------------------------------------------------------------- records

TZYRUserAccount *TZYRCustomUserSession::EnsureAccount() const {
    // Made on first use, also from const methods such as SaveToStringList. The const_cast is there
    // because the record needs the session as its QObject parent.
    if (!fAccount)
        fAccount = new TZYRUserAccount(const_cast<TZYRCustomUserSession *>(this));
    return fAccount;
}

TZYRUserTicket *TZYRCustomUserSession::EnsureTicket() const {
    if (!fTicket)
        fTicket = new TZYRUserTicket(const_cast<TZYRCustomUserSession *>(this));
    return fTicket;
}

TZYRCredit *TZYRCustomUserSession::EnsureCredit() const {
    if (!fCredit) {
        // A counter made here must be bound at once, or its running out would never reach the
        // session.
        fCredit = new TZYRCredit(const_cast<TZYRCustomUserSession *>(this));
        BindCredit(fCredit);
    }
    return fCredit;
}

QTimer *TZYRCustomUserSession::EnsureTimerSecond() const {
    if (!fTimerSecond) {
        fTimerSecond = new QTimer(const_cast<TZYRCustomUserSession *>(this));
        fTimerSecond->setInterval(c_TimerInterval);
        BindTimer(fTimerSecond);
    }
    return fTimerSecond;
}

void TZYRCustomUserSession::BindCredit(TZYRCredit *aCredit) const {
    auto *self = const_cast<TZYRCustomUserSession *>(this);
    // The session is the context object of the connection. That is what lets disconnect(this) on
    // the counter remove the lambda later, and Qt drops it when the session goes.
    QObject::connect(aCredit, &TZYRCustomCredit::CreditEmpty, self,
                     [self](QObject *Sender) { self->Handler_OnUserCreditEmpty(Sender); });
}

void TZYRCustomUserSession::BindTimer(QTimer *aTimer) const {
    auto *self = const_cast<TZYRCustomUserSession *>(this);
    QObject::connect(aTimer, &QTimer::timeout, self, [self] { self->GuardedTick(); });
}

void TZYRCustomUserSession::GuardedTick() {
    // Nothing raised by the tick or its events may reach the event loop.
    try {
        Handler_OnTimerSecond();
    } catch (const EZYRException &e) {
        LogError(e.Message(), kUnit, QStringLiteral("TZYRCustomUserSession.Handler_OnTimerSecond"),
                 QStringLiteral("Log"));
    } catch (const std::exception &e) {
        LogError(QString::fromUtf8(e.what()), kUnit, QStringLiteral("TZYRCustomUserSession.Handler_OnTimerSecond"),
                 QStringLiteral("Log"));
    }
}

// ---------------------------------------------------------- shared tick

bool TZYRCustomUserSession::OnSharedTick() const {
    // The shared tick comes at a fixed pace, so it can stand in for the timer only while the
    // interval is c_TimerInterval. With another interval the session keeps its own timer even when
    // sharing is on.
    return fSharedTick && EnsureTimerSecond()->interval() == c_TimerInterval;
}

// Moves a count in progress to the source that now applies, and starts nothing when no count is
// running. At most one source is left driving the session, otherwise each second would be taken
// from the credit twice.
void TZYRCustomUserSession::PlaceTick() {
    QTimer *timer = EnsureTimerSecond();
    if (OnSharedTick() && timer->isActive()) {
        timer->stop();
        fSharedRunning = true;
    } else if (!OnSharedTick() && fSharedRunning) {
        fSharedRunning = false;
        timer->start();
    }
}

void TZYRCustomUserSession::SetSharedTick(bool Value) {
    if (Value == fSharedTick)
        return;
    // Must be stored before PlaceTick, which decides from the new value.
    fSharedTick = Value;
    PlaceTick();
    // Only the clock the session made is ticked with it.
    if (fSTimer && fSTimer->parent() == this)
        fSTimer->SetTickOnItsOwn(!Value);
}

void TZYRCustomUserSession::SharedSecond() {
    if (fDestroying || !fSharedTick)
        return;
    // The clock goes first, so the count and its events see the new time. It advances even while
    // no session is open, and an error in it is logged without costing the session its tick.
    if (fSTimer && fSTimer->parent() == this && !fSTimer->TickOnItsOwn()) {
        try {
            fSTimer->Handler_OnTimer();
        } catch (const std::exception &e) {
            LogError(QString::fromUtf8(e.what()), kUnit, QStringLiteral("TZYRServerTimerSync.OnTimer"),
                     QStringLiteral("Log"));
        }
    }
    if (fSharedRunning)
        GuardedTick();
}

QDateTime TZYRCustomUserSession::Now() const {
    return fSTimer ? fSTimer->sDateTime() : ZYRDateTime::Now(fClock);
}

// ------------------------------------------------------- open and close

bool TZYRCustomUserSession::Open() {
    TZYRCredit *credit = EnsureCredit();
    // A count-down credit of 0 leaves nothing to spend, so opening is refused, while a count-up
    // credit may start from 0. A session already open passes this test: its dates are renewed and
    // the start event is raised again.
    if (!fOpenned && !credit->Incremental() && credit->CreditValue() == 0)
        return false;
    if (fAutoChangeCredit && OnSharedTick()) {
        fSharedRunning = true;
    } else if (fAutoChangeCredit) {
        // Enabling a running timer does not restart its count.
        QTimer *timer = EnsureTimerSecond();
        if (!timer->isActive())
            timer->start();
    }
    fOpenned = true;
    // The tick adds to this value, so it has to start from 0 for each opening.
    if (PaidByAccount())
        EnsureAccount()->SetLastUseTime(0);
    else
        EnsureTicket()->SetLastUseTime(0);
    // Read once, so that the start of the session and the record's last use carry the same moment.
    const QDateTime now = Now();
    fStartDateTime = now;
    if (PaidByAccount()) {
        EnsureAccount()->SetLastUseDate(now);
    } else {
        EnsureTicket()->SetLastUseDate(now);
        EnsureTicket()->SetUsedFlag(true);
    }
    // Comes last, so handlers find the session open and its record already dated.
    DoStart();
    return true;
}

void TZYRCustomUserSession::Close() {
    // A second call returns here, so one opening gives one stop event.
    if (!fOpenned)
        return;
    // The tick is stopped before the report, so the credit does not move while it is being sent.
    if (fTimerSecond && fTimerSecond->isActive())
        fTimerSecond->stop();
    fSharedRunning = false;
    // The owner is called while fOpenned is still true, because its report is about the open
    // session. The flag falls before DoStop, so a stop handler that calls Close again returns at
    // once.
    if (auto *owner = dynamic_cast<IZYRUserSessionOwner *>(parent()))
        owner->UpdateSession();
    fOpenned = false;
    DoStop();
}

// Raises no event and sends no report, so Close has to come first where those are wanted. The
// constructor and LoadFromStringList use it to start from a known state.
void TZYRCustomUserSession::Clear() {
    fOpenned = false;
    EnsureAccount()->Clear();
    EnsureTicket()->Clear();
    fStartDateTime = ZYRDateTime::ZeroDateTime();
    fSessionType = stNone;
    EnsureCredit()->Clear();
    fWarnCreditLevel = c_DefaultWarnCreditLevel;
    fCreditLow = false;
}

void TZYRCustomUserSession::AddCredit(const QString &aReloadCode) {
    // The code, the owner and the connection are checked in that order, each with its own
    // exception. The session's credit is not changed here, since this only sends the request.
    if (aReloadCode.isEmpty())
        throw EZYRInvalidValue(QStringLiteral("Invalid reload code"));
    auto *owner = dynamic_cast<IZYRUserSessionOwner *>(parent());
    if (!owner)
        throw EZYRInvalidCast();
    if (!owner->Connected())
        throw EZYRException(QStringLiteral("No user connection established"));
    // Nothing goes out while the link is down; the answer, if any, comes
    // back to the user connection.
    owner->SendToServer(ZYRProtocol::AddCreditRequest(aReloadCode));
}

// ---------------------------------------------------------------- tick

void TZYRCustomUserSession::Handler_OnTimerSecond() {
    if (fDestroying)
        return;
    TZYRCredit *credit = EnsureCredit();
    if (fOpenned && fAutoChangeCredit) {
        // The credit moves first and the record then copies the result, so the two agree when the
        // events below are raised.
        credit->Next();
        if (fSessionType == stTicket) {
            TZYRUserTicket *ticket = EnsureTicket();
            ticket->SetCredit(credit->CreditValue());
            // Adds one per tick from the 0 set by Open, so 90 ticks give 90.
            ticket->SetLastUseTime(PlusOne(ticket->LastUseTime()));
        } else if (PaidByAccount()) {
            TZYRUserAccount *account = EnsureAccount();
            account->SetCredit(credit->CreditValue());
            account->SetCreditTotal(PlusOne(account->CreditTotal()));
            account->SetLastUseTime(PlusOne(account->LastUseTime()));
        }
    }
    // Raised on every tick, even when the credit did not move because the session is closed or
    // automatic change is off.
    DoCreditChange();
    // The level itself counts as low: with a level of 60, a count-down credit going from 61 to 60
    // warns, and warns again at 59 and on each later tick. fCreditLow is updated after the event,
    // so it is still false during the first of these warnings. A count-up credit sets the flag but
    // never warns.
    const bool low = credit->CreditValue() <= fWarnCreditLevel;
    if (low && !credit->Incremental())
        DoWarnCredit();
    fCreditLow = low;
}

void TZYRCustomUserSession::Handler_OnUserCreditEmpty(QObject *) {
    TZYRCredit *credit = EnsureCredit();
    // The record gets the final value before the event, so a handler that writes it back does not
    // store the credit of the tick before.
    if (fSessionType == stTicket)
        EnsureTicket()->SetCredit(credit->CreditValue());
    else if (PaidByAccount())
        EnsureAccount()->SetCredit(credit->CreditValue());
    if (!credit->Incremental())
        DoCreditEmpty();
}

// ----------------------------------------------------------- text form

QStringList TZYRCustomUserSession::SaveToStringList() const {
    QStringList l;
    AddDateTime(l, QStringLiteral("Ssn_SDT"), fStartDateTime);
    AddUInt(l, QStringLiteral("Ssn_STp"), quint32(fSessionType));
    AddBool(l, QStringLiteral("Ssn_ACC"), fAutoChangeCredit);
    // For stNone and stLocalAccount no record is written, only the date, type, flag and credit.
    if (fSessionType == stAccount)
        AddNested(l, kPrefix, EnsureAccount()->SaveToStringList());
    else if (fSessionType == stTicket)
        AddNested(l, kPrefix, EnsureTicket()->SaveToStringList());
    AddNested(l, kPrefix, EnsureCredit()->SaveToStringList());
    return l;
}

void TZYRCustomUserSession::LoadFromStringList(const QStringList &List) {
    // Lines that cannot be read do not raise to the caller: the error is logged, what was read
    // before it stays, and the rest keeps the cleared values.
    Clear();
    try {
        fStartDateTime = ReadDateTime(List, QStringLiteral("Ssn_SDT"));
        const qint32 type = ReadInt32(List, QStringLiteral("Ssn_STp"));
        // Checked before the cast, so a stray number never becomes a session type. The type is
        // then still stNone, and neither record nor credit is read.
        if (type < stNone || type > stLocalAccount)
            throw EConvertError(QStringLiteral("'%1' is not a valid session type").arg(type));
        fSessionType = TZYRSessionType(type);
        fAutoChangeCredit = ReadBool(List, QStringLiteral("Ssn_ACC"));
        const int cut = int(kPrefix.size());
        if (fSessionType == stAccount)
            EnsureAccount()->LoadFromStringList(Nested(List, QStringLiteral("Ssn_UAt_"), cut));
        else if (fSessionType == stTicket)
            EnsureTicket()->LoadFromStringList(Nested(List, QStringLiteral("Ssn_UTt_"), cut));
        EnsureCredit()->LoadFromStringList(Nested(List, QStringLiteral("Ssn_Cdt_"), cut));
    } catch (const EZYRException &e) {
        LogError(e.Message(), kUnit, QStringLiteral("TZYRCustomUserSession.LoadFromStringList"),
                 QStringLiteral("Free Exit"));
    } catch (const std::exception &e) {
        LogError(QString::fromUtf8(e.what()), kUnit, QStringLiteral("TZYRCustomUserSession.LoadFromStringList"),
                 QStringLiteral("Free Exit"));
    }
}

// -------------------------------------------------------------- events

void TZYRCustomUserSession::DoStart() {
    // The signal goes out before the hook, so directly connected slots run first; the other events
    // below keep the same order.
    emit Start(this);
    if (fOnStart)
        fOnStart(this);
}

void TZYRCustomUserSession::DoStop() {
    emit Stop(this);
    if (fOnStop)
        fOnStop(this);
}

void TZYRCustomUserSession::DoCreditEmpty() {
    emit CreditEmpty(this);
    if (fOnCreditEmpty)
        fOnCreditEmpty(this);
}

void TZYRCustomUserSession::DoCreditChange() {
    emit CreditChange(this);
    if (fOnCreditChange)
        fOnCreditChange(this);
}

void TZYRCustomUserSession::DoWarnCredit() {
    emit WarnCredit(this);
    if (fOnWarnCredit)
        fOnWarnCredit(this);
}

void TZYRCustomUserSession::LogError(const QString &aMessage, const QString &aUnit, const QString &aLocation,
                                     const QString &aAction) {
    // Without a logger the message is dropped.
    if (fErrorLogger)
        fErrorLogger->LogError(aMessage, aUnit, aLocation, aAction);
}

// ---------------------------------------------------------- properties

quint32 TZYRUserSession::ChangeInterval() const { return quint32(EnsureTimerSecond()->interval()); }

void TZYRUserSession::SetChangeInterval(quint32 Value) {
    QTimer *timer = EnsureTimerSecond();
    // QTimer takes an int, so larger values are cut: 3000000000 becomes 2147483647.
    const int ms = int(qMin<quint32>(Value, quint32(INT_MAX)));
    // Setting the interval of a running QTimer restarts its count, so an unchanged value is left
    // alone.
    if (ms != timer->interval())
        timer->setInterval(ms);
    // A new interval can take the session off the shared tick or bring it back, so a running count
    // is moved at once.
    if (fSharedTick)
        PlaceTick();
}

void TZYRUserSession::SetAccount(TZYRUserAccount *Value) { ZYRReplaceOwned(this, fAccount, Value); }
void TZYRUserSession::SetTicket(TZYRUserTicket *Value) { ZYRReplaceOwned(this, fTicket, Value); }

void TZYRUserSession::SetCredit(TZYRCredit *Value) {
    // Null is ignored, so the session is not left without a counter.
    if (!Value || Value == fCredit)
        return;
    // The former counter no longer reports to this session.
    if (fCredit)
        fCredit->disconnect(this);
    ZYRReplaceOwned(this, fCredit, Value);
    // Without this the new counter would run out with no event from the session.
    BindCredit(Value);
}

void TZYRUserSession::SetTimerSecond(QTimer *Value) {
    if (!Value || Value == fTimerSecond)
        return;
    if (fTimerSecond)
        fTimerSecond->disconnect(this);
    ZYRReplaceOwned(this, fTimerSecond, Value);
    BindTimer(Value);
    // The new timer may be running already or have another interval, so the source of the tick is
    // decided again.
    if (fSharedTick)
        PlaceTick();
}

void TZYRUserSession::SetSTimer(TZYRServerTimerSync *Value) {
    // Null is accepted here: Now then falls back on fClock.
    if (Value == fSTimer)
        return;
    // Only a clock of the session's own is ticked with it (SetSharedTick).
    if (fSTimer && fSTimer->parent() == this)
        fSTimer->SetTickOnItsOwn(false);
    // A clock without parent is adopted, and this must come before the test below, which takes the
    // parent as the sign of ownership. A clock that belongs to something else keeps its own
    // ticking.
    if (Value && !Value->parent())
        Value->setParent(this);
    fSTimer = Value;
    if (Value && Value->parent() == this)
        Value->SetTickOnItsOwn(!fSharedTick);
}
