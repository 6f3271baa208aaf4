#pragma once
// The console's view of the customer logged in on one workstation
// (TZYRServerUserConnection, owned by a connection slot): it answers the
// workstation's user requests - account and ticket logins, recharge codes,
// account creation and update, session reports, logout - and writes the
// customer's account or ticket back to the database.
//
// The requests that need the database are served by tasks (TZYRSvrTasks,
// TZYRSvrSQList) queued to the main thread: each runs after the handler of
// the message that started it has returned, in the order they were started,
// and only while the slot still serves the workstation that asked (a slot
// closed or handed to another workstation meanwhile gets nothing).
//
// The workstation side of the user connection is another class of this unit
// (TZYRUserConnection, on TZYRCustomUserConnection).
#include <QElapsedTimer>
#include <QObject>
#include <memory>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "ZYRCommon.h"
#include "ZYRErrorLogger.h"
#include "ZYRLinkGuards.h"
#include "ZYRLoginThrottle.h"

class QTimer;
class TZYRDataBase;
class TZYRServerClientConnection;
class TZYRUserAccount;
class TZYRUserSession;
class TZYRUserTicket;

// Seconds by which a workstation's report may exceed the console's own
// count before the refused part is logged (the two ends tick apart).
inline constexpr quint32 c_ReportedCreditDrift = 5;
// The least time (milliseconds) between two database writes that one
// workstation's session reports cause.
inline constexpr qint64 c_SessionWriteInterval = 1000;

enum TZYRSvrTasksEnum : quint8 {
    steGetList, steGetAccount, steGetTicket, steAddCredit, steCreateAccount, steAddUpdateMachine, steUpdateAccount
};

class TZYRServerUserConnection : public QObject {
    Q_OBJECT
public:
    explicit TZYRServerUserConnection(QObject *aOwner = nullptr);
    // Closes a logged-in customer first (write-back included).
    ~TZYRServerUserConnection() override;

    // A customer is logged in through this slot.
    bool Connected() const { return fConnected; }
    // The slot's user session; never null. It has no server clock: each
    // opening dates it with the database's clock (the console's time).
    TZYRUserSession *Session() const { return fSession; }
    // Write the credit of every plain SESSION_UPDATE to the database.
    bool AutoDBUpdateSession() const { return f_AutoDBUpdateSession; }
    void SetAutoDBUpdateSession(bool Value) { f_AutoDBUpdateSession = Value; }
    TZYRErrorLogger *ErrorLogger() const { return fErrorLogger; }
    // Also given to the session.
    void SetErrorLogger(TZYRErrorLogger *Value);

    void SetOnOpen(const TZYRNotifyEvent &Value) { fOnOpen = Value; }
    void SetOnClose(const TZYRNotifyEvent &Value) { fOnClose = Value; }
    void SetOnFail(const TZYRNotifyEvent &Value) { fOnFail = Value; }
    void SetOnSessionStart(const TZYRNotifyEvent &Value) { fOnSessionStart = Value; }
    void SetOnSessionStop(const TZYRNotifyEvent &Value) { fOnSessionStop = Value; }

    // Handles one USER_CONNECTION message (or a CLIENT_CONNECTION reason the
    // slot does not handle itself). It reads the text itself, taking only the
    // lines its request needs.
    void ProcessMessage(QObject *Sender, const QString &aData);
    // True for the reasons ProcessMessage answers (compared without regard
    // to case): the slot need not split their text into lines.
    static bool Handles(const QString &aReason);
    // Logs the customer out: the session closed, the record written back,
    // OnClose fired (also when nobody was logged in).
    void Close();
    // A new workstation on the slot: nobody logged in, an empty session; no
    // event and no write-back.
    void Reset();
    // Writes the session's credit and use (credit, cumulated credit, last
    // use date, time and workstation) to its account or ticket, never the
    // rest of the copy read at login: what the console changed meanwhile
    // stays. False when no account or ticket pays, or nothing was written.
    bool WriteSessionRecord(TZYRDataBase *aDb);

    // The slot that owns this user connection; null otherwise.
    TZYRServerClientConnection *Slot() const;
    // The console database through the slot's server connection; null when
    // there is none.
    TZYRDataBase *DataBase() const;

    // Used by the tasks.
    void SetConnected(bool Value) { fConnected = Value; }
    virtual void DoOpen();
    virtual void DoClose();
    virtual void DoFail();
    virtual void DoSessionStart();
    virtual void DoSessionStop();
    // In a slot, through the slot's connection log (each kind of entry
    // written once a connection, then counted): aKind names the kind, or
    // when empty the entry's unit, location and action do.
    void LogError(const QString &aMessage, const QString &aUnit, const QString &aLocation,
                  const QString &aAction) const;
    void LogError(const QString &aKind, const QString &aMessage, const QString &aUnit, const QString &aLocation,
                  const QString &aAction) const;

signals:
    // Each emitted by its DoX together with the OnX hook of the same name.
    // Close shares its name with the method: connect it as
    // qOverload<QObject *>(&TZYRServerUserConnection::Close).
    void Open(QObject *Sender);
    void Close(QObject *Sender);
    void Fail(QObject *Sender);
    void SessionStart(QObject *Sender);
    void SessionStop(QObject *Sender);

private:
    // The credit a workstation's live report may set: while an account or a
    // ticket pays, a count-down credit never above the console's own count
    // (which holds what the console added), a count-up one never below;
    // a larger difference is logged once for each account or ticket logged
    // in on the connection, then counted.
    quint32 ReportedCredit(quint32 aReported);
    void SessionUpdate(const QStringList &aLines);
    // Writes the paying record's credit reported last.
    void WriteSessionCredit();
    // A stored session report sent after a reconnection.
    void ReplayStoredSession(TZYRDataBase *aDb, const QStringList &aLines);

    QPointer<TZYRErrorLogger> fErrorLogger;
    bool fConnected = false;
    TZYRUserSession *fSession = nullptr;
    TZYRNotifyEvent fOnOpen, fOnSessionStop, fOnSessionStart, fOnClose, fOnFail;
    bool f_AutoDBUpdateSession = false;
    QElapsedTimer fSessionWriteClock;
    QTimer *fSessionWriteTimer = nullptr;
};

// One database request of a workstation, run on the main thread after the
// handler that started it has returned.
class TZYRSvrTasks {
public:
    // Raises EZYRException "Objet client invalide" when aClient is null.
    // aRequest: the request's lines, of which the task keeps only what its
    // operation needs (a name and password or a code, cut to their fields;
    // an account, its lists left out); null for the workstation
    // registration.
    TZYRSvrTasks(TZYRServerClientConnection *aClient, TZYRSvrTasksEnum aTask, const QStringList *aRequest);
    ~TZYRSvrTasks();

    // Creates the task and queues it. Logins, ticket codes and recharge
    // codes go through the server connection's login throttle, paced by the
    // workstation's recent failures; accounts created go through its account
    // throttle, each one counted as a failure of its address there. A
    // connection has one login and one account request waiting at most, and
    // a paced address a share of the slots in each: one past is answered at
    // once as a request under way. A waiting request leaves when its
    // connection closes.
    static void Start(TZYRServerClientConnection *aClient, TZYRSvrTasksEnum aTask, const QStringList &aRequest);
    static void Start(TZYRServerClientConnection *aClient, TZYRSvrTasksEnum aTask);
    // Runs the task's operation now, when the slot still serves the
    // workstation that asked; errors end it without a reply.
    void Execute();

    // The operations (public for the console's own use and for tests).
    static void GetList(TZYRServerClientConnection *aClient);
    void GetAccount();
    void GetTicket();
    void AddCredit();
    void CreateAccount();
    void AddUpdateMachine();
    void UpdateAccount();
    // How the login, ticket or recharge attempt ended (refused, accepted, or
    // nothing to count: no answer, or the database not there).
    TZYRLoginThrottle::TZYRLoginOutcome Outcome() const { return fOutcome; }

private:
    bool StillServed() const;
    TZYRLoginThrottle::TZYRLoginOutcome fOutcome = TZYRLoginThrottle::loNone;

    QPointer<TZYRServerClientConnection> fClient;
    quint64 fSerial = 0;
    TZYRSvrTasksEnum fTask;
    bool fHasRequest = false;
    // What the operation takes of the request: a login's name and
    // password, or a ticket or recharge code; an account created or updated.
    QString fKey, fPassword;
    std::unique_ptr<TZYRUserAccount> fAccount;
    // The account's name or password was too long for its field.
    bool fAccountTooLong = false;
    // Why the request could not be read (the operation then does nothing).
    QString fReadError;
};

// The secret-question list asked by a workstation.
class TZYRSvrSQList {
public:
    explicit TZYRSvrSQList(TZYRServerClientConnection *aClient);
    static void Start(TZYRServerClientConnection *aClient);
    void Execute();

private:
    QPointer<TZYRServerClientConnection> fClient;
    quint64 fSerial = 0;
};

// ======================================================= workstation side
// The customer's login on a workstation (TZYRUserConnection, owned by the
// workstation connection TZYRClientConnection): account and ticket logins
// asked of the console, local accounts opened without it, the user session
// that counts the credit, and the session reports sent to the console - or
// kept in the workstation's "Session" setting while the console is not ready,
// to be replayed at the next ready link.

#include "ZYRUserSession.h"

class QTimer;
class TZYRCrypt;
class TZYRCustomClientConnection;

// The identity of the current login, for the workstation program.
class TZYROpenConnectionInfo : public QObject {
public:
    explicit TZYROpenConnectionInfo(QObject *aOwner = nullptr) : QObject(aOwner) {}

    QString AccountName() const { return fAccountName; }
    // A change is stored, then Active := name and password both given.
    void SetAccountName(const QString &Value);
    QString TicketCode() const { return fTicketCode; }
    // Stored, then Active := code given.
    void SetTicketCode(const QString &Value);
    QString AccountPassword() const { return fAccountPassword; }
    void SetAccountPassword(const QString &Value);
    bool Active() const { return fActive; }
    QString SecretAnswer() const { return fSecretAnswer; }
    void SetSecretAnswer(const QString &Value) { fSecretAnswer = Value; }
    QString SecretQuestion() const { return fSecretQuestion; }
    // Stored, then Active := question given.
    void SetSecretQuestion(const QString &Value);

    // Empties name, code and password, Active false; the secret question and
    // answer stay.
    void Clear();
    bool IsAccount() const { return fTicketCode.isEmpty(); }
    bool IsTicket() const { return !fTicketCode.isEmpty(); }

    // Plain fills, used by the user connection (Active is not recomputed).
    void FillAccount(const QString &aName, const QString &aPassword, const QString &aAnswer,
                     const QString &aQuestion);
    void FillTicket(const QString &aCode) { fTicketCode = aCode; }

private:
    QString fAccountName;
    QString fTicketCode;
    QString fAccountPassword;
    bool fActive = false;
    QString fSecretAnswer;
    QString fSecretQuestion;
};

inline constexpr quint32 c_DefaultSessionUpdateInterval = 2; // minutes
inline constexpr quint8 c_DefaultBusyTimeOut = 5;            // seconds

class TZYRCustomUserConnection : public QObject, public IZYRUserSessionOwner {
    Q_OBJECT
public:
    // The session (its start, stop, credit-empty and warning bound here),
    // the update timer running every 2 minutes, the busy timer (5 s, off).
    explicit TZYRCustomUserConnection(QObject *aOwner = nullptr);
    // Logs a logged-in customer out first (Close).
    ~TZYRCustomUserConnection() override;

    // Raise "Busy" while a login request is on its way, "Already connected"
    // while logged in. Under a workstation connection the request goes out
    // (also when the link is down) and Busy becomes true.
    void OpenAccount(const QString &aAccountName, const QString &aAccountPassword);
    void OpenTicket(const QString &aTicketCode);
    // Logs in on an account of the workstation's local store, without the
    // console; false when no entry has that name and password. Raises
    // "Already connected" while logged in.
    bool OpenLocalAccount(const QString &aAccountName, const QString &aAccountPassword);
    // Logs the customer out: the open session closed (its last report sent
    // or stored), USER_CONNECTION_CLOSED while ready, the session cleared,
    // OnClose. Errors are logged, not raised.
    void Close();
    // Handles one message of the console that the workstation connection
    // does not handle itself. Errors are logged, not raised.
    void ProcessMessage(QObject *Sender, const QString &aData);
    // Sends the open session's credit to the console, or keeps it in the
    // workstation's "Session" setting while the console is not ready.
    void UpdateSession() override;
    // Raise "Invalid account object parameter", "Owner object is not a
    // TZYRClientConnection type" or "Server connection required to perform
    // this action"; otherwise the request goes out.
    void RequestCreateAccount(const TZYRUserAccount *aAccount);
    void RequestUpdateAccount(const TZYRUserAccount *aAccount);

    // IZYRUserSessionOwner
    bool Connected() const override { return fConnected; }
    bool SendToServer(const QString &aData) override;

    // The customer's session; never null.
    TZYRUserSession *Session() const { return fSession; }
    // The workstation connection that owns this user connection; null
    // otherwise.
    TZYRCustomClientConnection *ClientConnection() const;

    // The timers' handlers (also callable directly).
    void Handler_TimerUpdate();
    void Handler_TimerBusy();
    const QTimer *TimerUpdate() const { return fTimerUpdate; }
    const QTimer *TimerBusy() const { return fTimerBusy; }

signals:
    // Each emitted by its DoX together with the OnX hook of the same name.
    // Close shares its name with the method: connect it as
    // qOverload<QObject *>(&TZYRUserConnection::Close).
    void AddCredit(QObject *Sender);
    void AccountCreated(QObject *Sender);
    void AccountUpdated(QObject *Sender);
    void Open(QObject *Sender);
    void Close(QObject *Sender);
    void Fail(QObject *Sender);
    void SessionCreditEmpty(QObject *Sender);
    void SessionStart(QObject *Sender);
    void SessionStop(QObject *Sender);
    void SessionWarnCredit(QObject *Sender);
    void FixCredit(QObject *Sender);

protected:
    virtual void DoAddCredit();
    virtual void DoAccountCreated();
    virtual void DoAccountUpdated();
    virtual void DoOpen();
    virtual void DoClose();
    virtual void DoFail();
    virtual void DoSessionCreditEmpty();
    virtual void DoSessionStart();
    virtual void DoSessionStop();
    virtual void DoSessionWarnCredit();
    virtual void DoFixCredit();
    virtual void LogError(const QString &aMessage, const QString &aUnit, const QString &aLocation,
                          const QString &aAction) const;

    bool GetBusy() const { return fBusy; }
    void SetBusy(bool Value);
    quint32 GetSessionUpdateInterval() const { return fSessionUpdateInterval; }
    // Above 15 raises "Out of range interval value (0->15)"; 0 stops the
    // periodic updates.
    void SetSessionUpdateInterval(quint32 Value);
    quint8 BusyTimeOut() const { return FBusyTimeOut; }
    // 1 .. 30 seconds; other values are ignored.
    void SetBusyTimeOut(quint8 Value);
    void SetErrorLoggerValue(TZYRErrorLogger *Value);

    // Session handlers.
    void Handler_SessionStart(QObject *Sender);
    void Handler_SessionStop(QObject *Sender);

    QPointer<TZYRErrorLogger> fErrorLogger;
    TZYRCrypt *fCrypt = nullptr;
    bool fConnected = false;
    QString FSessionFile, fSessionTypeFile;
    QPointer<TZYROpenConnectionInfo> fOpenConnectionInfo;
    TZYROpenConnectionInfo *fOwnOpenConnectionInfo = nullptr;
    TZYRUserSession *fSession = nullptr;
    QTimer *fTimerUpdate = nullptr;
    QTimer *fTimerBusy = nullptr;
    qint32 fFailCode = 0;
    QString fFailMessage;
    quint32 fSessionUpdateInterval = c_DefaultSessionUpdateInterval;
    bool fBusy = false;
    quint8 FBusyTimeOut = c_DefaultBusyTimeOut;
    TZYRNotifyEvent fOnOpen, fOnSessionStop, fOnSessionStart, fOnClose, fOnFail, fOnSessionCreditEmpty,
        fOnAddCredit, fOnAccountCreated, fOnSessionWarnCredit, fOnAccountUpdated, fOnFixCredit;

private:
    // The login info in use; never null.
    TZYROpenConnectionInfo *Info() const;
    void LoginAnswer(const QStringList &aLines, bool aTicket);
    void CreditAnswer(const QStringList &aLines, bool aAdd);
    void SuccessAnswer(const QStringList &aLines, bool aCreated);
    void Refused(const QString &aMessage, bool aClearInfo);
};

class TZYRUserConnection : public TZYRCustomUserConnection {
    Q_OBJECT
public:
    explicit TZYRUserConnection(QObject *aOwner = nullptr) : TZYRCustomUserConnection(aOwner) {}

    bool Busy() const { return GetBusy(); }
    // Also starts (true) or stops (false) the busy timer.
    void SetBusy(bool Value) { TZYRCustomUserConnection::SetBusy(Value); }
    QString SessionFile() const { return FSessionFile; }
    void SetSessionFile(const QString &Value) { FSessionFile = Value; }
    QString SessionTypeFile() const { return fSessionTypeFile; }
    void SetSessionTypeFile(const QString &Value) { fSessionTypeFile = Value; }
    quint32 SessionUpdateInterval() const { return GetSessionUpdateInterval(); }
    void SetSessionUpdateInterval(quint32 Value) { TZYRCustomUserConnection::SetSessionUpdateInterval(Value); }
    quint8 BusyTimeOut() const { return TZYRCustomUserConnection::BusyTimeOut(); }

    TZYRErrorLogger *ErrorLogger() const { return fErrorLogger; }
    // Also given to the session.
    void SetErrorLogger(TZYRErrorLogger *Value) { SetErrorLoggerValue(Value); }
    QString FailMessage() const { return fFailMessage; }
    qint32 FailCode() const { return fFailCode; }
    // Never null. A replacement is a plain change of reference (one without
    // owner is adopted); null puts the user connection's own back.
    TZYROpenConnectionInfo *OpenConnectionInfo() const;
    void SetOpenConnectionInfo(TZYROpenConnectionInfo *Value);

    void SetOnAccountCreated(const TZYRNotifyEvent &Value) { fOnAccountCreated = Value; }
    void SetOnAccountUpdated(const TZYRNotifyEvent &Value) { fOnAccountUpdated = Value; }
    void SetOnAddCredit(const TZYRNotifyEvent &Value) { fOnAddCredit = Value; }
    void SetOnOpen(const TZYRNotifyEvent &Value) { fOnOpen = Value; }
    void SetOnClose(const TZYRNotifyEvent &Value) { fOnClose = Value; }
    void SetOnFail(const TZYRNotifyEvent &Value) { fOnFail = Value; }
    void SetOnSessionCreditEmpty(const TZYRNotifyEvent &Value) { fOnSessionCreditEmpty = Value; }
    void SetOnSessionStart(const TZYRNotifyEvent &Value) { fOnSessionStart = Value; }
    void SetOnSessionStop(const TZYRNotifyEvent &Value) { fOnSessionStop = Value; }
    void SetOnSessionWarnCredit(const TZYRNotifyEvent &Value) { fOnSessionWarnCredit = Value; }
    void SetOnFixCredit(const TZYRNotifyEvent &Value) { fOnFixCredit = Value; }
};
