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
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "ZYRCommon.h"
#include "ZYRErrorLogger.h"

class TZYRDataBase;
class TZYRServerClientConnection;
class TZYRUserAccount;
class TZYRUserSession;
class TZYRUserTicket;

enum TZYRSvrTasksEnum : quint8 {
    steGetList, steGetAccount, steGetTicket, steAddCredit, steCreateAccount, steAddUpdateMachine, steUpdateAccount
};

class TZYRServerUserConnection : public QObject {
public:
    explicit TZYRServerUserConnection(QObject *aOwner = nullptr);
    // Closes a logged-in customer first (write-back included).
    ~TZYRServerUserConnection() override;

    // A customer is logged in through this slot.
    bool Connected() const { return fConnected; }
    // The slot's user session; never null.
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
    // slot does not handle itself).
    void ProcessMessage(QObject *Sender, const QString &aData);
    // Logs the customer out: the session closed, the record written back,
    // OnClose fired (also when nobody was logged in).
    void Close();
    // A new workstation on the slot: nobody logged in, an empty session; no
    // event and no write-back.
    void Reset();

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
    void LogError(const QString &aMessage, const QString &aUnit, const QString &aLocation,
                  const QString &aAction) const;

private:
    void SessionUpdate(const QStringList &aLines);
    // A stored session report sent after a reconnection.
    void ReplayStoredSession(TZYRDataBase *aDb, const QStringList &aLines);

    QPointer<TZYRErrorLogger> fErrorLogger;
    bool fConnected = false;
    TZYRUserSession *fSession = nullptr;
    TZYRNotifyEvent fOnOpen, fOnSessionStop, fOnSessionStart, fOnClose, fOnFail;
    bool f_AutoDBUpdateSession = false;
};

// One database request of a workstation, run on the main thread after the
// handler that started it has returned.
class TZYRSvrTasks {
public:
    // Raises EZYRException "Objet client invalide" when aClient is null.
    // aRequest: the request's lines, copied; null for the workstation
    // registration.
    TZYRSvrTasks(TZYRServerClientConnection *aClient, TZYRSvrTasksEnum aTask, const QStringList *aRequest);

    // Creates the task and queues it.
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

private:
    bool StillServed() const;

    QPointer<TZYRServerClientConnection> fClient;
    quint64 fSerial = 0;
    TZYRSvrTasksEnum fTask;
    bool fHasRequest = false;
    QStringList fRequest;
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
