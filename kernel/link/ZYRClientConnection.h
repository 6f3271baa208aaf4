#pragma once
// The workstation's end of the console-workstation link. TZYRClientConnection
// connects over TCP to the console, lives the workstation side of the
// handshake and ready sequence, keeps the link alive with optional pings,
// answers the console's requests (settings, running programs, closing a
// program), turns the console's commands into events for the workstation
// program, and carries the workstation user connection (TZYRUserConnection)
// with its user session.
//
// Everything runs on the main thread: the socket is Qt's event-driven
// socket, and nothing here pumps the event loop. There is no automatic
// reconnection: the program calls OpenConnection again.
//
// The unit also holds the workstation program's two small threads:
// TZYROpenUrl opens a web address, TZYRCloseNavigators asks the browsers'
// windows to close.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <memory>

#include "ZYRCommon.h"
#include "ZYRErrorLogger.h"
#include "ZYRPlatform.h"

class QTcpSocket;
class TZYRCrypt;
class TZYRFrameReader;
class TZYRMachine;
class TZYRMessageDispatcher;
class TZYRServerTimerSync;
class TZYRSystemEx;
class TZYRUserAccount;
class TZYRUserConnection;

inline constexpr quint16 c_DefaultClientServerPort = 12345;
inline const QString c_DefaultClientServerHost = QStringLiteral("127.0.0.1");
inline constexpr quint32 c_DefaultClientPingInterval = 120000;
inline constexpr quint32 c_DefaultClientPingTimeOut = 60000;
// Shown on the workstation when a program was closed on the console's order.
inline const QString c_ApplicationClosedByServer = QStringLiteral("Une application a été fermée sur ordre du serveur !");

// What kind of failure the socket reported (the error handler's table).
enum TZYRClientSocketErrorKind : quint8 {
    ceGeneral, ceSend, ceReceive, ceConnect, ceDisconnect, ceLookup
};

class TZYRCustomClientConnection : public QObject {
    Q_OBJECT
public:
    // The crypt hook, the lists, the server clock, the socket (127.0.0.1,
    // port 12345), the machine description, the user connection with its
    // events bound here, the two ping timers (off); pings off.
    explicit TZYRCustomClientConnection(QObject *aOwner = nullptr);
    // Shuts a connected link down (no events), then frees the user connection,
    // which closes a logged-in customer while the link is no longer ready, so
    // the running session's last report is stored for the next ready link.
    ~TZYRCustomClientConnection() override;

    // Opens the socket unless connected or already connecting; the outcome
    // arrives through the socket's events. Errors are logged, not raised.
    void OpenConnection();
    // Closes the socket when it is active; the disconnection is handled at
    // once.
    void ShutDownConnection();
    // Frames the text and hands it to the socket in one write; false unless
    // connected, or when the socket refused the bytes.
    bool Send(const QString &aData);
    // INFOMESSAGE to the console; only while ready.
    bool SendServerMessage(const QString &msg);
    // GET_SECRETQUESTIONS_LIST; only while ready.
    void RequestSQList();
    // GENERAL_REQUEST CREATE_ACCOUNT / UPDATE_ACCOUNT with the account's
    // lines; the console does not answer these (the user connection's own
    // requests are the ones it answers).
    void RequestCreateAccount(const TZYRUserAccount *aAccount);
    void RequestUpdateAccount(const TZYRUserAccount *aAccount);
    // Splits a received text at every marker (ZYRFraming::DataSplit).
    static int DataSplit(const QString &aText, QStringList &aBodies);

    // The default handling of CLIENT_CONNECTION and USER_CONNECTION
    // messages; reasons it does not know go to the user connection.
    void DefaultHandler_ClientConnection_msgid(QObject *Sender, const QString &aData);

    // Socket handlers (bound to the socket; callable directly).
    void Handler_SocketConnect();
    void Handler_SocketDisconnect();
    // Logs by kind; ErrorCode is set to 0.
    void Handler_SocketError(TZYRClientSocketErrorKind ErrorEvent, int &ErrorCode);
    void Handler_SocketRead();
    // Both ping timers tick here; the sender tells which.
    void Handler_Timer(QObject *Sender);

    // The receive side of the socket (tests drive its clock).
    TZYRFrameReader *Reader() const { return fReader; }
    const QTimer *PingTimer() const { return fPingTimer; }
    const QTimer *PingTimeOutTimer() const { return fPingTimeOutTimer; }
    // Milliseconds the console has, once connected, to make the link ready;
    // past it the connection is closed (c_HandshakeTimeOut).
    int HandshakeTimeOut() const;
    void SetHandshakeTimeOut(int Msecs);
    // The running-application list of the console's program requests: the
    // programs of its last running-applications request.
    TZYRSystemEx *System() const { return fSystem.get(); }

    virtual void LogError(const QString &aMessage, const QString &aUnit, const QString &aLocation,
                          const QString &aAction) const;

    bool GetConnected() const { return fConnected; }
    bool GetReady() const { return fReady; }
    TZYRUserConnection *GetUserConnection() const;

signals:
    // Each emitted by its DoX, with the arguments of the OnX hook of the same
    // name, before the hook runs, and not where the hook is skipped while the
    // connection is being destroyed. The hooks that replace a default
    // handling (OnClientConnection_msgid, OnUserConnection_msgid,
    // OnClientPingTimeOut) replace it, the signals only tell. Ready shares its
    // name with TZYRClientConnection's getter: connect it as
    // qOverload<QObject *>(&TZYRClientConnection::Ready). The handshake list
    // is the caller's own: connect directly.
    void LookUp(QObject *Sender);
    void Connect(QObject *Sender);
    void Disconnect(QObject *Sender);
    void HandShake(QObject *Sender, QStringList &AIOInfos);
    void Ready(QObject *Sender);
    void ClientConnection_msgid(QObject *Sender, const QString &aData);
    void UserConnection_msgid(QObject *Sender, const QString &aData);
    void CustomMessage(QObject *Sender, const QString &aMsg);
    void SocketError(QObject *Sender);
    void QueryCloseClientModule(QObject *Sender);
    void QueryLaunchClientModule(QObject *Sender);
    void QueryRebootWorkStation(QObject *Sender);
    void QueryShutdownWorkStation(QObject *Sender);
    // Sender: the user connection.
    void UserConnectionOpen(QObject *Sender);
    void UserConnectionClose(QObject *Sender);
    void UserConnectionFail(QObject *Sender);
    void UserConnectionAddCredit(QObject *Sender);
    void UserConnectionFixCredit(QObject *Sender);
    void UserConnectionAccountCreated(QObject *Sender);
    void UserConnectionAccountUpdated(QObject *Sender);
    // Sender: the user session (UserSessionWarnCredit: this connection).
    void UserSessionStart(QObject *Sender);
    void UserSessionStop(QObject *Sender);
    void UserSessionCreditChange(QObject *Sender);
    void UserSessionCreditEmpty(QObject *Sender);
    void UserSessionWarnCredit(QObject *Sender);
    void ShutdownStateChange(QObject *Sender);
    void SecretQuestionListAvailable(QObject *Sender);
    void InfoMessage(QObject *Sender, const QString &msg);
    void ClientPingTimeOut(QObject *Sender);
    void ServerPing(QObject *Sender);

protected:
    virtual void DoLookUp();
    virtual void DoConnect();
    virtual void DoDisconnect();
    virtual void DoClientConnection_msgid(const QString &aData);
    virtual void DoUserConnection_msgid(const QString &aData);
    virtual void DoReady();
    virtual void DoHandShake(QStringList &aInfos);
    virtual void DoCustomMessage(const QString &aData);
    virtual void DoSocketError();
    virtual void DoQueryCloseClientModule();
    virtual void DoQueryLaunchClientModule();
    virtual void DoQueryRebootWorkStation();
    virtual void DoQueryShutdownWorkStation();
    virtual void DoUserConnectionAccountCreated(QObject *Sender);
    virtual void DoUserConnectionAccountUpdated(QObject *Sender);
    virtual void DoUserConnectionAddCredit(QObject *Sender);
    virtual void DoUserConnectionFixCredit(QObject *Sender);
    virtual void DoUserConnectionClose(QObject *Sender);
    virtual void DoUserConnectionFail(QObject *Sender);
    virtual void DoUserConnectionOpen(QObject *Sender);
    virtual void DoUserSessionStart(QObject *Sender);
    virtual void DoUserSessionStop(QObject *Sender);
    virtual void DoUserSessionCreditChange(QObject *Sender);
    virtual void DoUserSessionCreditEmpty(QObject *Sender);
    virtual void DoUserSessionWarnCredit();
    virtual void DoShutdownStateChange();
    virtual void DoSecretQuestionListAvailable();
    virtual void DoInfoMessage(const QString &aText);
    virtual void DoClientPingTimeOut();
    virtual void DoServerPing();

    // Properties (published by TZYRClientConnection).
    TZYRErrorLogger *GetErrorLogger() const { return fErrorLogger; }
    void SetErrorLoggerValue(TZYRErrorLogger *Value);
    QString GetServerAddress() const;
    void SetServerAddressValue(const QString &Value);
    int GetServerPort() const;
    void SetServerPortValue(int Value);
    bool GetShuttedDown() const { return fShuttedDown; }
    // Stores the state, reports it to the console (while connected), then
    // DoShutdownStateChange.
    void SetShuttedDownValue(bool Value);
    bool GetClientPingEnabled() const { return f_ClientPingEnabled; }
    // Also starts or stops the ping interval timer.
    void SetClientPingEnabledValue(bool Value);
    quint32 GetClientPingInterval() const;
    void SetClientPingIntervalValue(quint32 Value);
    quint32 GetClientPingTimeOut() const;
    void SetClientPingTimeOutValue(quint32 Value);
    void SetUserConnectionValue(TZYRUserConnection *Value);
    TZYRServerTimerSync *GetServerTime() const;
    void SetServerTimeValue(TZYRServerTimerSync *Value);
    QTcpSocket *GetSocket() const { return fSocket; }
    void SetSocketValue(QTcpSocket *Value);

    TZYRCrypt *Crypt = nullptr;
    std::unique_ptr<TZYRSystemEx> fSystem;
    bool fReady = false;
    bool fConnected = false;
    QPointer<TZYRErrorLogger> fErrorLogger;
    QPointer<TZYRUserConnection> fUserConnection;
    QPointer<QTcpSocket> fSocket;
    QPointer<TZYRServerTimerSync> fServerTime;
    QStringList fServerInfos;
    QStringList fClientInfos;
    QStringList fSecretQuestionList;
    TZYRMachine *fMachine = nullptr;
    bool fShuttedDown = false;
    QTimer *fPingTimer = nullptr;
    QTimer *fPingTimeOutTimer = nullptr;
    bool f_ClientPingEnabled = false;
    bool fDestroying = false;

    TZYRNotifyEvent fOnLookUp, fOnConnect, fOnDisconnect, fOnReady;
    TZYRHandShakeEvent fOnHandShake;
    TZYRMessageIDEvent fOnClientConnection_msgid, fOnUserConnection_msgid;
    TZYRCustomMessageEvent fOnCustomMessage;
    TZYRNotifyEvent fOnSocketError, fOnQueryCloseClientModule, fOnQueryLaunchClientModule,
        fOnQueryRebootWorkStation, fOnQueryShutdownWorkStation;
    TZYRNotifyEvent fOnUserConnectionOpen, fOnUserConnectionClose, fOnUserConnectionFail,
        fOnUserConnectionAddCredit, fOnUserConnectionFixCredit, fOnUserConnectionAccountCreated,
        fOnUserConnectionAccountUpdated;
    TZYRNotifyEvent fOnUserSessionStart, fOnUserSessionStop, fOnUserSessionCreditChange,
        fOnUserSessionCreditEmpty, fOnUserSessionWarnCredit;
    TZYRNotifyEvent fOnShutdownStateChange, fOnSecretQuestionListAvailable;
    TZYRInfoMessageEvent fOnInfoMessage;
    TZYRNotifyEvent fOnClientPingTimeOut, fOnServerPing;

private:
    void BindSocket(QTcpSocket *aSocket);
    void BindUserConnection(TZYRUserConnection *aUserConnection);
    void FollowUserConnection(TZYRUserConnection *aUserConnection);
    void UnfollowUserConnection(TZYRUserConnection *aUserConnection);
    void HandleBody(const QString &aBody);
    void Unrecognized(const QString &aBody);
    void HandleServerHandshake(const QStringList &aLines);
    void HandleServerReady(const QStringList &aLines);
    void HandleRunningApplications();
    void HandleTerminateApplication(const QStringList &aLines);
    void ReplayStoredSession();
    void SocketErrorOccurred(int aSocketError);
    void HandshakeTimedOut();

    QString fServerAddress;
    int fServerPort = c_DefaultClientServerPort;
    TZYRUserConnection *fOwnUserConnection = nullptr;
    TZYRServerTimerSync *fOwnServerTime = nullptr;
    QTcpSocket *fOwnSocket = nullptr;
    TZYRFrameReader *fReader = nullptr;
    TZYRMessageDispatcher *fDispatcher = nullptr;
    quint64 fConnectionSerial = 0;
    QTimer *fHandshakeTimer = nullptr;
    bool fUnsentOverflow = false;
};

class TZYRClientConnection : public TZYRCustomClientConnection {
    Q_OBJECT
public:
    explicit TZYRClientConnection(QObject *aOwner = nullptr) : TZYRCustomClientConnection(aOwner) {}

    bool Connected() const { return GetConnected(); }
    bool Ready() const { return GetReady(); }
    using TZYRCustomClientConnection::Ready; // the signal
    TZYRErrorLogger *ErrorLogger() const { return GetErrorLogger(); }
    // Also given to the user connection and its session.
    void SetErrorLogger(TZYRErrorLogger *Value) { SetErrorLoggerValue(Value); }
    // The console's host name or address; empty means 127.0.0.1.
    QString ServerAddress() const { return GetServerAddress(); }
    void SetServerAddress(const QString &Value) { SetServerAddressValue(Value); }
    // 12345 by default; 0 without a socket.
    int ServerPort() const { return GetServerPort(); }
    void SetServerPort(int Value) { SetServerPortValue(Value); }
    bool ShuttedDown() const { return GetShuttedDown(); }
    void SetShuttedDown(bool Value) { SetShuttedDownValue(Value); }
    bool ClientPingEnabled() const { return GetClientPingEnabled(); }
    void SetClientPingEnabled(bool Value) { SetClientPingEnabledValue(Value); }
    quint32 ClientPingInterval() const { return GetClientPingInterval(); }
    void SetClientPingInterval(quint32 Value) { SetClientPingIntervalValue(Value); }
    quint32 ClientPingTimeOut() const { return GetClientPingTimeOut(); }
    void SetClientPingTimeOut(quint32 Value) { SetClientPingTimeOutValue(Value); }

    const QStringList &ClientInfos() const { return fClientInfos; }
    QStringList &ClientInfos() { return fClientInfos; }
    const QStringList &ServerInfos() const { return fServerInfos; }
    const QStringList &SecretQuestionList() const { return fSecretQuestionList; }
    TZYRMachine *Machine() const { return fMachine; }
    // Never null. A replacement is a plain change of reference (one without
    // owner is adopted) that also gets this component's error logger; null
    // puts the component's own back.
    TZYRUserConnection *UserConnection() const { return GetUserConnection(); }
    void SetUserConnection(TZYRUserConnection *Value) { SetUserConnectionValue(Value); }
    // Never null; a replacement is also the user session's clock.
    TZYRServerTimerSync *ServerTime() const { return GetServerTime(); }
    void SetServerTime(TZYRServerTimerSync *Value) { SetServerTimeValue(Value); }
    // Never null; a replacement gets its events bound here.
    QTcpSocket *Socket() const { return GetSocket(); }
    void SetSocket(QTcpSocket *Value) { SetSocketValue(Value); }

    void SetOnLookUp(const TZYRNotifyEvent &Value) { fOnLookUp = Value; }
    void SetOnConnect(const TZYRNotifyEvent &Value) { fOnConnect = Value; }
    void SetOnDisconnect(const TZYRNotifyEvent &Value) { fOnDisconnect = Value; }
    void SetOnHandShake(const TZYRHandShakeEvent &Value) { fOnHandShake = Value; }
    void SetOnReady(const TZYRNotifyEvent &Value) { fOnReady = Value; }
    void SetOnClientConnection_msgid(const TZYRMessageIDEvent &Value) { fOnClientConnection_msgid = Value; }
    void SetOnUserConnection_msgid(const TZYRMessageIDEvent &Value) { fOnUserConnection_msgid = Value; }
    void SetOnCustomMessage(const TZYRCustomMessageEvent &Value) { fOnCustomMessage = Value; }
    void SetOnSocketError(const TZYRNotifyEvent &Value) { fOnSocketError = Value; }
    void SetOnQueryCloseClientModule(const TZYRNotifyEvent &Value) { fOnQueryCloseClientModule = Value; }
    void SetOnQueryLaunchClientModule(const TZYRNotifyEvent &Value) { fOnQueryLaunchClientModule = Value; }
    void SetOnQueryRebootWorkStation(const TZYRNotifyEvent &Value) { fOnQueryRebootWorkStation = Value; }
    void SetOnQueryShutdownWorkStation(const TZYRNotifyEvent &Value) { fOnQueryShutdownWorkStation = Value; }
    void SetOnUserConnectionOpen(const TZYRNotifyEvent &Value) { fOnUserConnectionOpen = Value; }
    void SetOnUserConnectionClose(const TZYRNotifyEvent &Value) { fOnUserConnectionClose = Value; }
    void SetOnUserConnectionFail(const TZYRNotifyEvent &Value) { fOnUserConnectionFail = Value; }
    void SetOnUserConnectionAddCredit(const TZYRNotifyEvent &Value) { fOnUserConnectionAddCredit = Value; }
    void SetOnUserConnectionFixCredit(const TZYRNotifyEvent &Value) { fOnUserConnectionFixCredit = Value; }
    void SetOnUserConnectionAccountCreated(const TZYRNotifyEvent &Value) { fOnUserConnectionAccountCreated = Value; }
    void SetOnUserConnectionAccountUpdated(const TZYRNotifyEvent &Value) { fOnUserConnectionAccountUpdated = Value; }
    void SetOnUserSessionStart(const TZYRNotifyEvent &Value) { fOnUserSessionStart = Value; }
    void SetOnUserSessionStop(const TZYRNotifyEvent &Value) { fOnUserSessionStop = Value; }
    void SetOnUserSessionCreditChange(const TZYRNotifyEvent &Value) { fOnUserSessionCreditChange = Value; }
    void SetOnUserSessionCreditEmpty(const TZYRNotifyEvent &Value) { fOnUserSessionCreditEmpty = Value; }
    void SetOnUserSessionWarnCredit(const TZYRNotifyEvent &Value) { fOnUserSessionWarnCredit = Value; }
    void SetOnShutdownStateChange(const TZYRNotifyEvent &Value) { fOnShutdownStateChange = Value; }
    void SetOnSecretQuestionListAvailable(const TZYRNotifyEvent &Value) { fOnSecretQuestionListAvailable = Value; }
    void SetOnInfoMessage(const TZYRInfoMessageEvent &Value) { fOnInfoMessage = Value; }
    void SetOnClientPingTimeOut(const TZYRNotifyEvent &Value) { fOnClientPingTimeOut = Value; }
    void SetOnServerPing(const TZYRNotifyEvent &Value) { fOnServerPing = Value; }
};

// Opens a web address through the shell on its own thread and frees itself
// when done; any error is swallowed. Only web addresses are opened (see
// ZYRFunctions::OpenUrl). UseIE is stored only.
class TZYROpenUrl : public QThread {
public:
    TZYROpenUrl(const QString &Url, bool CreateSuspended, bool UseIE);

protected:
    void run() override;

private:
    bool fUseIE;
    QString fUrl;
};

// Asks every top-level browser window to close on its own thread and frees
// itself when done; Number is the count of requests delivered. Shares the
// window-handle list of the utility routines, so it waits for any other
// enumeration through that list to end.
class TZYRCloseNavigators : public QThread {
public:
    explicit TZYRCloseNavigators(bool CreateSuspended);
    int Number() const { return fNumber.loadAcquire(); }
    // The routine the thread runs, also usable on the calling thread.
    static int CloseNavigators();

protected:
    void run() override;

private:
    QAtomicInt fNumber{0};
};
