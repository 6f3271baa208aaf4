#pragma once
// The running use of a workstation by one customer: which record pays for it
// (an account, a ticket or a local account), the credit left (or used, for
// incremental credit), since when it runs. Once a second while open the
// session ticks its credit, keeps the paying record's credit and usage
// counters in step and raises events that its owner turns into warnings,
// protocol messages or the end of the session. The same component serves the
// workstation's user connection and the console's mirror of it in each
// connection slot. Its text form has keys beginning "Ssn_".
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "ZYRCommon.h"
#include "ZYRDateTime.h"
#include "ZYRErrorLogger.h"
#include "ZYRServerTimerSync.h"
#include "ZYRTextForm.h"

class QTimer;
class TZYRCredit;
class TZYRUserAccount;
class TZYRUserTicket;

// What a session asks of a workstation-side owner, the workstation user
// connection, which implements it and is the session's QObject parent. A
// session whose parent does not implement it (a console slot's user
// connection, no owner) makes no call at Close and refuses AddCredit.
class IZYRUserSessionOwner {
public:
    virtual ~IZYRUserSessionOwner() = default;
    // A customer is logged in on this user connection.
    virtual bool Connected() const = 0;
    // Sends the session's latest credit to the console, or stores it for the
    // next ready link while the console is not ready. Called by Close before
    // the session counts as closed.
    virtual void UpdateSession() = 0;
    // Sends one message to the console through the workstation connection
    // that owns the user connection, and gives Send's result. Raises
    // EZYRInvalidCast when the user connection belongs to no workstation
    // connection.
    virtual bool SendToServer(const QString &aData) = 0;
};

inline constexpr quint32 c_DefaultWarnCreditLevel = 300;

class TZYRCustomUserSession : public QObject, public TZYRTextForm {
    Q_OBJECT
public:
    // Creates the account, ticket, credit, one-second timer (stopped) and
    // server clock it owns, then Clear.
    explicit TZYRCustomUserSession(QObject *aOwner = nullptr);
    // Closes an open session first (owner call and events included).
    ~TZYRCustomUserSession() override;

    // Starts the session; false (and nothing changes) when a closed session
    // has no credit left and does not count up.
    bool Open();
    // Stops an open session: timer off, the owner's UpdateSession, closed,
    // OnStop. Nothing when not open.
    void Close();
    // Back to a closed, empty session without any event; the timer, the tick
    // interval and AutoChangeCredit stay as they are.
    void Clear();
    // Asks the console to recharge the session with a ticket code. Raises
    // "Invalid reload code" for an empty code, EZYRInvalidCast under an owner
    // that is not a workstation user connection, and "No user connection
    // established" while nobody is logged in on it.
    void AddCredit(const QString &aReloadCode);

    QStringList SaveToStringList() const override;
    // Clear, then read. A field that cannot be read stops the load where it
    // is; the error is logged, not raised.
    void LoadFromStringList(const QStringList &List) override;

    // One tick of the session's timer; the timer calls it every
    // ChangeInterval ms while the session runs. It may also be called
    // directly.
    void Handler_OnTimerSecond();

    // The seconds of a session on a shared tick come from its owner: the
    // session's own timer and its clock's stay off, and the owner calls
    // SharedSecond once a second (the console ticks all its slots' sessions
    // together). The session counts exactly as on its own timer: from Open
    // to Close, while AutoChangeCredit was on at Open. A ChangeInterval
    // other than one second takes the session back to its own timer. Off by
    // default.
    bool SharedTick() const { return fSharedTick; }
    void SetSharedTick(bool Value);
    // One second of the shared tick: the session's own clock moves on, and a
    // running session ticks (nothing raised escapes; it is logged).
    void SharedSecond();

signals:
    // Each emitted by its DoX together with the OnX hook of the same name.
    void Start(QObject *Sender);
    void Stop(QObject *Sender);
    void CreditEmpty(QObject *Sender);
    void CreditChange(QObject *Sender);
    void WarnCredit(QObject *Sender);

protected:
    virtual void DoStart();
    virtual void DoStop();
    virtual void DoCreditEmpty();
    virtual void DoCreditChange();
    virtual void DoWarnCredit();
    virtual void LogError(const QString &aMessage, const QString &aUnit, const QString &aLocation,
                          const QString &aAction);

    // Follows the credit's CreditEmpty signal.
    void Handler_OnUserCreditEmpty(QObject *Sender);

    // The records in use: never null (a record freed by another owner is made
    // again, empty).
    TZYRUserAccount *EnsureAccount() const;
    TZYRUserTicket *EnsureTicket() const;
    TZYRCredit *EnsureCredit() const;
    QTimer *EnsureTimerSecond() const;
    void BindCredit(TZYRCredit *aCredit) const;
    void BindTimer(QTimer *aTimer) const;
    bool PaidByAccount() const { return fSessionType == stAccount || fSessionType == stLocalAccount; }
    QDateTime Now() const;
    // The tick, with what it raises logged.
    void GuardedTick();
    // The shared tick stands for the timer (one second).
    bool OnSharedTick() const;
    // Moves a running tick between the own timer and the shared tick after
    // a change of SharedTick or of the interval.
    void PlaceTick();

    bool fOpenned = false;
    bool fAutoChangeCredit = true;
    mutable QPointer<TZYRCredit> fCredit;
    TZYRSessionType fSessionType = stNone;
    mutable QPointer<TZYRUserAccount> fAccount;
    mutable QPointer<TZYRUserTicket> fTicket;
    QDateTime fStartDateTime;
    TZYRNotifyEvent fOnCreditEmpty, fOnCreditChange, fOnStop, fOnStart;
    mutable QPointer<QTimer> fTimerSecond;
    QPointer<TZYRErrorLogger> fErrorLogger; // not owned; forgotten when freed
    QPointer<TZYRServerTimerSync> fSTimer;
    TZYRClock fClock;
    quint32 fWarnCreditLevel = c_DefaultWarnCreditLevel;
    TZYRNotifyEvent fOnWarnCredit;
    bool fCreditLow = false;
    bool fDestroying = false;
    bool fSharedTick = false;
    bool fSharedRunning = false; // the session ticks on the shared tick
};

class TZYRUserSession : public TZYRCustomUserSession {
public:
    explicit TZYRUserSession(QObject *aOwner = nullptr) : TZYRCustomUserSession(aOwner) {}

    // Whether the tick changes the credit; a plain store, the timer is not
    // started or stopped.
    bool AutoChangeCredit() const { return fAutoChangeCredit; }
    void SetAutoChangeCredit(bool Value) { fAutoChangeCredit = Value; }
    // The tick interval in milliseconds (1000).
    quint32 ChangeInterval() const;
    void SetChangeInterval(quint32 Value);
    bool Openned() const { return fOpenned; }
    quint32 WarnCreditLevel() const { return fWarnCreditLevel; }
    void SetWarnCreditLevel(quint32 Value) { fWarnCreditLevel = Value; }
    bool CreditLow() const { return fCreditLow; }
    void SetCreditLow(bool Value) { fCreditLow = Value; }
    TZYRSessionType SessionType() const { return fSessionType; }
    void SetSessionType(TZYRSessionType Value) { fSessionType = Value; }
    // The zero date while the session has never been opened.
    QDateTime StartDateTime() const { return fStartDateTime; }
    TZYRErrorLogger *ErrorLogger() const { return fErrorLogger; }
    void SetErrorLogger(TZYRErrorLogger *Value) { fErrorLogger = Value; }

    // The records and timers in use. A replacement is a plain change of
    // reference: the former object is not freed then (the session keeps
    // owning what it owned). A replacement without owner is adopted, one with
    // an owner stays its owner's; a null one is refused, except for STimer,
    // whose absence makes the session date itself with Clock (below).
    TZYRUserAccount *Account() const { return EnsureAccount(); }
    void SetAccount(TZYRUserAccount *Value);
    TZYRUserTicket *Ticket() const { return EnsureTicket(); }
    void SetTicket(TZYRUserTicket *Value);
    TZYRCredit *Credit() const { return EnsureCredit(); }
    void SetCredit(TZYRCredit *Value);
    QTimer *TimerSecond() const { return EnsureTimerSecond(); }
    void SetTimerSecond(QTimer *Value);
    TZYRServerTimerSync *STimer() const { return fSTimer; }
    // A clock the session owns and no longer uses stops ticking; one it owns
    // and uses ticks as the session does (on the shared tick or its own).
    void SetSTimer(TZYRServerTimerSync *Value);
    // The machine's clock that dates a session without STimer, read once at
    // each Open (the console's slots date their sessions so); empty: the
    // system's clock.
    const TZYRClock &Clock() const { return fClock; }
    void SetClock(const TZYRClock &Value) { fClock = Value; }

    const TZYRNotifyEvent &OnStart() const { return fOnStart; }
    void SetOnStart(const TZYRNotifyEvent &Value) { fOnStart = Value; }
    const TZYRNotifyEvent &OnStop() const { return fOnStop; }
    void SetOnStop(const TZYRNotifyEvent &Value) { fOnStop = Value; }
    const TZYRNotifyEvent &OnCreditEmpty() const { return fOnCreditEmpty; }
    void SetOnCreditEmpty(const TZYRNotifyEvent &Value) { fOnCreditEmpty = Value; }
    const TZYRNotifyEvent &OnCreditChange() const { return fOnCreditChange; }
    void SetOnCreditChange(const TZYRNotifyEvent &Value) { fOnCreditChange = Value; }
    const TZYRNotifyEvent &OnWarnCredit() const { return fOnWarnCredit; }
    void SetOnWarnCredit(const TZYRNotifyEvent &Value) { fOnWarnCredit = Value; }
};
