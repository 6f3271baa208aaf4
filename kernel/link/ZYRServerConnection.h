#pragma once
// The console's end of the workstation link. TZYRServerConnection listens for
// workstations on TCP, binds every accepted socket to one of its connection
// slots (TZYRServerClientConnection, created in advance, MaxConnections of
// them), forwards the slots' happenings as its own events, runs the console's
// watchdog timer and answers discovery datagrams on UDP with "host:port".
//
// A slot stands for one workstation while its TCP connection lasts: it sends
// the console's handshake, answers the workstation's CLIENT_CONNECTION
// messages, keeps the link alive with pings, offers the console the commands
// and requests it can send, and owns the user connection that answers the
// workstation's logins and session reports (ZYRUserConnection).
//
// Everything runs on the main thread: the sockets are Qt's event-driven
// sockets, and nothing here pumps the event loop.
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "ZYRCommon.h"
#include "ZYRCrypt.h"
#include "ZYRErrorLogger.h"
#include "ZYRLinkGuards.h"
#include "ZYRLoginThrottle.h"
#include "ZYRFraming.h"
#include "ZYRSessionRules.h"

class QTcpServer;
class QUdpSocket;
class TZYRDataBase;
class TZYRFrameReader;
class TZYRMachine;
class TZYRMessageDispatcher;
class TZYRServerClientConfig;
class TZYRServerUserConnection;
class TZYRSvrTasks;
class TZYRUserSession;
class TZYRUserTicket;
class TZYRCustomServerConnection;
class TZYRServerClientConnection;

// Default ports of the link: workstations connect to the TCP port and look
// for the console with a datagram to the discovery port.
inline constexpr quint16 c_DefaultServerPort = 12345;
inline constexpr quint16 c_DefaultDiscoveryPort = 12346;
inline constexpr quint8 c_DefaultMaxConnections = 10;
inline constexpr quint32 c_DefaultWatchDogInterval = 10000;
// The ping timers of a new slot, and what the server connection reports
// while it has no slot.
inline constexpr quint32 c_SlotPingInterval = 120000;
inline constexpr quint32 c_SlotPingTimeOut = 60000;
inline constexpr quint32 c_NoSlotPingInterval = 10000;
inline constexpr quint32 c_NoSlotPingTimeOut = 30000;

// At most this many games and programs of a workstation's handshake are
// taken (and recorded in the database); the rest are left out and logged.
inline constexpr int c_MaxWorkstationGames = 500;
inline constexpr int c_MaxWorkstationApplications = 500;
// Milliseconds the workstations' queued database writes wait, to be
// committed together.
inline constexpr int c_WriteBatchInterval = 500;

// The console's versions sent in every SERVER_HANDSHAKE.
inline const QString c_ServerSvrVersion = QStringLiteral("2.3");
inline const QString c_ServerSvrProtocolVersion = QStringLiteral("0.4");

// What kind of failure a socket reported (the error handler's table).
enum TZYRSocketErrorKind : quint8 { eeGeneral, eeSend, eeReceive, eeConnect, eeDisconnect, eeAccept, eeLookup };

// Slot events.
using TZYRTicketAddCreditEvent = std::function<void(QObject *Sender, TZYRUserTicket *aTicket)>;
// Server connection events.
using TZYRClientConnectionEvent = std::function<void(QObject *Sender, TZYRServerClientConnection *aConnection)>;
using TZYRClientConfigConnectionEvent =
    std::function<void(QObject *Sender, TZYRServerClientConnection *aConnection, const QStringList &cfgList)>;
using TZYRClientConnectionInfoMessageEvent =
    std::function<void(QObject *Sender, TZYRServerClientConnection *aConnection, const QString &msg)>;
using TZYRClientTicketAddCreditEvent =
    std::function<void(QObject *Sender, TZYRServerClientConnection *aConnection, TZYRUserTicket *aTicket)>;

// ------------------------------------------------------------------ slot

class TZYRServerClientConnection : public QObject {
    Q_OBJECT
public:
    explicit TZYRServerClientConnection(QObject *aOwner = nullptr);
    // Shuts a connected slot down first (errors ignored).
    ~TZYRServerClientConnection() override;

    // The workstation's socket; null while the slot is free. Not owned: the
    // server connection hands it over at accept and the slot lets it go at
    // disconnection.
    QTcpSocket *WinSocket() const { return fWinSocket; }
    void SetWinSocket(QTcpSocket *Value);
    // The workstation's machine name, from CLIENT_HANDSHAKE.
    QString RemoteHost() const { return fRemoteHost; }
    // The socket's remote IP address, set when the socket is accepted.
    QString RemoteAddress() const { return fRemoteAddress; }
    void SetRemoteAddress(const QString &Value) { fRemoteAddress = Value; }
    // "Infos_" lines of the last CLIENT_HANDSHAKE, without the prefix.
    const QStringList &ClientInfos() const { return fClientInfos; }
    bool Connected() const { return fConnected; }
    bool Ready() const { return fReady; }
    void SetReady(bool Value) { fReady = Value; }
    // The workstation's running programs, index-aligned: captions and window
    // handles in decimal. Only a list the console asked for is taken, and
    // at most ZYRProtocol::c_MaxRunningApplications entries of it.
    const QStringList &AppsNames() const { return fAppsNames; }
    const QStringList &AppsHandles() const { return fAppsHandles; }
    bool KillResult() const { return fKillResult; }
    // The console's copy of the workstation's settings; never null. A
    // replacement is a plain change of reference (one without owner is
    // adopted); the slot keeps owning its own copy.
    TZYRServerClientConfig *ClientConfig() const;
    void SetClienConfig(TZYRServerClientConfig *Value);
    TZYRServerUserConnection *UserConnection() const { return fUserConnection; }
    // The workstation record received in CLIENT_HANDSHAKE; never null.
    TZYRMachine *ClientMachine() const { return fClientMachine; }
    // The console's row for this slot, set and used by the console's views.
    void *ListItem() const { return fListItem; }
    void SetListItem(void *Value) { fListItem = Value; }
    TZYRErrorLogger *ErrorLogger() const { return fErrorLogger; }
    // Also given to the user connection, which gives it to its session.
    void SetErrorLogger(TZYRErrorLogger *Value);
    // The connection's share of the error log, owned by the slot: what the
    // slot, its reader and its user connection log goes through it. Under a
    // server connection it counts with the other connections of the same
    // address in the server connection's PeerLog: each kind of entry
    // written once, then counted, whatever the address's reconnections.
    TZYRLogOnce *ConnectionLog() const { return fConnectionLog; }
    // The workstation's client module is hidden, as last reported by it.
    bool ShuttedDown() const { return fShuttedDown; }
    // Asks the workstation to hide (true) or show (false) its client module
    // when Value differs from ShuttedDown; ShuttedDown itself changes only
    // when the workstation reports its state.
    void SetShuttedDown(bool Value);

    // The server connection that owns the slot; null for a lone slot.
    TZYRCustomServerConnection *ServerConnection() const;
    // The console database through the owner; null when there is none.
    TZYRDataBase *DataBase() const;
    // Changes at every accept and every disconnection: work deferred for one
    // workstation compares it before it acts on the slot.
    quint64 ConnectionSerial() const { return fConnectionSerial; }
    // The receive side of the socket (tests drive its clock).
    TZYRFrameReader *Reader() const { return fReader; }
    const QTimer *PingTimer() const { return fPingTimer; }
    const QTimer *PingTimeOutTimer() const { return fPingTimeOutTimer; }
    bool ServerPingEnabled() const { return f_ServerPingEnabled; }
    // Milliseconds an accepted socket has to complete the handshake before
    // the slot closes it (c_HandshakeTimeOut).
    int HandshakeTimeOut() const { return fHandshakeTimer->interval(); }
    void SetHandshakeTimeOut(int Msecs) { fHandshakeTimer->setInterval(std::max(Msecs, 1)); }

    // ------------------------------------------------- commands and requests
    void CommandCloseClientConnection();
    void CommandCloseClientModule();
    void CommandLaunchClientModule();
    void CommandCloseUserConnection();
    void CommandCloseUserSession();
    void CommandRebootWorkStation();
    void CommandShutdownWorkStation();
    // Only while connected.
    void RequestClientConfigList();
    // SET_CONFIG_LIST with the lines of ClientConfig.
    void ApplyClientConfig();
    // SET_CONFIG_LIST with the caller's lines; the two header lines are
    // appended to the caller's list. Only while connected and when the list
    // is not empty.
    void SendClientConfigList(QStringList &List);
    void RequestRunningApplications();
    void TerminateApplication(quint32 aHandle, bool aNotify);
    // Only while ready; Send's result, false when not ready.
    bool SendClientMessage(const QString &aText);
    // Creates the account in the database on behalf of the workstation and
    // answers CREATE_ACCOUNT (CLIENT_CONNECTION) to it.
    void RequestCreateAccount(class TZYRUserAccount *aAccount);

    // Frames the text and hands the bytes to the socket in one write. False
    // when the slot is not connected, holds no socket, or the bytes could not
    // be handed to the socket.
    bool Send(const QString &aData);
    // Sends SERVER_HANDSHAKE.
    void OpenConnection();
    // Closes the user connection, then the socket; the disconnection handling
    // runs at once.
    void ShutDownConnection();
    // The default handling of every received CLIENT_CONNECTION message (and
    // of USER_CONNECTION messages, whose unknown reasons go to the user
    // connection).
    void DefaultHandler_ClientConnection_msgid(QObject *Sender, const QString &aData);

    // Socket handlers, called by the server connection.
    void Handler_OnClientConnect();
    void Handler_OnClientDisconnect();
    // Logs by kind; ErrorCode is set to 0.
    void Handler_OnClientError(TZYRSocketErrorKind ErrorEvent, int &ErrorCode);
    void Handler_OnClientRead();
    // Both ping timers tick here; the sender tells which.
    void Handler_Timer(QObject *Sender);

    quint32 GetServerPingInterval() const;
    quint32 GetServerPingTimeOut() const;
    void SetServerPingInterval(quint32 Value);
    void SetServerPingTimeOut(quint32 Value);
    // Stores the flag and enables or disables the ping timer to match.
    void SetServerPingEnabled(bool Value);

    // ---------------------------------------------------------------- events
    void SetOnCustomMessage(const TZYRCustomMessageEvent &Value) { fOnCustomMessage = Value; }
    void SetOnConnect(const TZYRNotifyEvent &Value) { fOnConnect = Value; }
    void SetOnClientConnection_msgid(const TZYRMessageIDEvent &Value) { fOnClientConnection_msgid = Value; }
    void SetOnDisconnect(const TZYRNotifyEvent &Value) { fOnDisconnect = Value; }
    void SetOnUserConnection_msgid(const TZYRMessageIDEvent &Value) { fOnUserConnection_msgid = Value; }
    void SetOnServerHandShake(const TZYRHandShakeEvent &Value) { fOnServerHandShake = Value; }
    void SetOnClientHandShake(const TZYRHandShakeEvent &Value) { fOnClientHandShake = Value; }
    void SetOnReady(const TZYRNotifyEvent &Value) { fOnReady = Value; }
    void SetOnSessionStart(const TZYRNotifyEvent &Value) { fOnSessionStart = Value; }
    void SetOnSessionStop(const TZYRNotifyEvent &Value) { fOnSessionStop = Value; }
    void SetOnUserConnectionOpen(const TZYRNotifyEvent &Value) { fOnUserConnectionOpen = Value; }
    void SetOnUserConnectionClose(const TZYRNotifyEvent &Value) { fOnUserConnectionClose = Value; }
    void SetOnClientConfigListAvailable(const TZYRClientConfigListAvailableEvent &Value) {
        fOnClientConfigListAvailable = Value;
    }
    void SetOnShutdownStateChange(const TZYRNotifyEvent &Value) { fOnShutdownStateChange = Value; }
    void SetOnInfoMessage(const TZYRInfoMessageEvent &Value) { fOnInfoMessage = Value; }
    void SetOnClientAppsListAvailable(const TZYRNotifyEvent &Value) { fOnClientAppsListAvailable = Value; }
    void SetOnClientAppKillResult(const TZYRNotifyEvent &Value) { fOnClientAppKillResult = Value; }
    void SetOnServerPingTimeOut(const TZYRNotifyEvent &Value) { fOnServerPingTimeOut = Value; }
    void SetOnClientPing(const TZYRNotifyEvent &Value) { fOnClientPing = Value; }
    void SetOnTicketAddCredit(const TZYRTicketAddCreditEvent &Value) { fOnTicketAddCredit = Value; }
    const TZYRNotifyEvent &OnServerPingTimeOut() const { return fOnServerPingTimeOut; }

    // Fired by the user connection's tasks.
    virtual void DoTicketAddCredit(TZYRUserTicket *aTicket);
    // Through ConnectionLog, the entry's unit, location and action naming
    // its kind.
    void LogError(const QString &aMessage, const QString &aUnit, const QString &aLocation,
                  const QString &aAction) const;

signals:
    // Each emitted by its DoX, with the arguments of the OnX hook of the same
    // name, before the hook runs; the server connection follows its slots
    // through them. A signal is emitted whenever its DoX fires: the hooks
    // that replace a default handling (OnClientConnection_msgid,
    // OnUserConnection_msgid, OnServerPingTimeOut) replace it, the signals
    // only tell. Ready shares its name with the getter: connect it as
    // qOverload<QObject *>(&TZYRServerClientConnection::Ready). The handshake
    // lists and the ticket are the caller's own objects, alive only during
    // the emission: connect directly.
    void CustomMessage(QObject *Sender, const QString &aMsg);
    void Connect(QObject *Sender);
    void ClientConnection_msgid(QObject *Sender, const QString &aData);
    void Disconnect(QObject *Sender);
    void UserConnection_msgid(QObject *Sender, const QString &aData);
    void ServerHandShake(QObject *Sender, QStringList &AIOInfos);
    void ClientHandShake(QObject *Sender, QStringList &AIOInfos);
    void Ready(QObject *Sender);
    void SessionStart(QObject *Sender);
    void SessionStop(QObject *Sender);
    void UserConnectionOpen(QObject *Sender);
    void UserConnectionClose(QObject *Sender);
    void ClientConfigListAvailable(QObject *Sender, const QStringList &CfgList);
    void ShutdownStateChange(QObject *Sender);
    void InfoMessage(QObject *Sender, const QString &msg);
    void ClientAppsListAvailable(QObject *Sender);
    void ClientAppKillResult(QObject *Sender);
    void ServerPingTimeOut(QObject *Sender);
    void ClientPing(QObject *Sender);
    void TicketAddCredit(QObject *Sender, TZYRUserTicket *aTicket);

protected:
    virtual void DoCustomMessage(const QString &aData);
    virtual void DoConnect();
    virtual void DoDisconnect();
    virtual void DoClientConnection_msgid(const QString &aData);
    virtual void DoUserConnection_msgid(const QString &aData);
    virtual void DoReady();
    virtual void DoClientHandShake(QStringList &aInfos);
    virtual void DoServerHandShake(QStringList &aInfos);
    virtual void DoSessionStop();
    virtual void DoShutdownStateChange();
    virtual void DoUserConnectionOpen();
    virtual void DoUserConnectionClose();
    virtual void DoClientConfigListAvailable(const QStringList &aList);
    virtual void DoInfoMessage(const QString &aText);
    virtual void DoClientAppsListAvailable();
    virtual void DoClientAppKillResult();
    virtual void DoClientPing();
    virtual void DoServerPingTimeOut();
    void DoSessionStart();

private:
    // One received body, with its own exception handling: a failure ends
    // only that message.
    void HandleBody(const QString &aBody);
    void HandleClientHandShake(const QStringList &aLines);
    void HandleClientReady(const QStringList &aLines);
    void SendServerPing();
    void HandshakeTimedOut();
    // Forgets everything of the workstation that had the slot before.
    void ResetWorkstation();
    void StartAddUpdateMachine();
    // A customer's session cut by the connection going (not by a logout):
    // remembered so that the workstation may resume it with its stored
    // report.
    void NoteDroppedSession();

    QPointer<QTcpSocket> fWinSocket;
    TZYRCrypt *fCrypt = nullptr;
    bool fReady = false;
    bool fConnected = false;
    TZYRMachine *fClientMachine = nullptr;
    TZYRMessageIDEvent fOnClientConnection_msgid;
    TZYRCustomMessageEvent fOnCustomMessage;
    TZYRMessageIDEvent fOnUserConnection_msgid;
    TZYRNotifyEvent fOnDisconnect, fOnReady, fOnConnect;
    QPointer<TZYRErrorLogger> fErrorLogger;
    TZYRLogOnce *fConnectionLog = nullptr;
    TZYRServerUserConnection *fUserConnection = nullptr;
    TZYRHandShakeEvent fOnServerHandShake, fOnClientHandShake;
    QStringList fClientInfos;
    TZYRNotifyEvent fOnSessionStart, fOnSessionStop, fOnUserConnectionClose, fOnUserConnectionOpen;
    bool fShuttedDown = false;
    TZYRNotifyEvent fOnShutdownStateChange;
    TZYRClientConfigListAvailableEvent fOnClientConfigListAvailable;
    TZYRServerClientConfig *fOwnClientConfig = nullptr;
    QPointer<TZYRServerClientConfig> fClientConfig;
    QString fRemoteHost;
    QString fRemoteAddress;
    void *fListItem = nullptr;
    TZYRInfoMessageEvent fOnInfoMessage;
    TZYRNotifyEvent fOnClientAppKillResult, fOnClientAppsListAvailable;
    QStringList fAppsHandles, fAppsNames;
    // A running-programs list was asked for and not received yet.
    bool fAppsListRequested = false;
    bool fKillResult = false;
    QTimer *fPingTimer = nullptr;
    QTimer *fPingTimeOutTimer = nullptr;
    QTimer *fHandshakeTimer = nullptr;
    bool fUnsentOverflow = false;
    TZYRNotifyEvent fOnClientPing, fOnServerPingTimeOut;
    TZYRTicketAddCreditEvent fOnTicketAddCredit;
    bool f_ServerPingEnabled = false;

    TZYRFrameReader *fReader = nullptr;
    TZYRMessageDispatcher *fDispatcher = nullptr;
    quint64 fConnectionSerial = 0;
    bool fDisconnecting = false;
    bool fDestroying = false;
};

// ----------------------------------------------------- server connection

class TZYRCustomServerConnection : public QObject {
    Q_OBJECT
public:
    explicit TZYRCustomServerConnection(QObject *aOwner = nullptr);
    // Stops the watchdog, closes (errors ignored), frees every slot.
    ~TZYRCustomServerConnection() override;

    // The slot with that number (1 .. MaxConnections); null otherwise.
    TZYRServerClientConnection *GetConnection(int aIndex) const;
    quint8 GetConnectionsCount() const;
    quint8 ConnectionsCount() const { return GetConnectionsCount(); }
    // The n-th connected slot in slot order (1-based); null when n is 0 or
    // above ConnectionsCount.
    TZYRServerClientConnection *GetActiveConnections(int n) const;
    // Slots whose user connection is open on an account (ticket) session
    // with that name (code), compared without regard to case.
    int DuplicatedAccount(const QString &aAccountName) const;
    int DuplicatedTicket(const QString &aTicketCode) const;
    // Slots whose user connection is open on a session of the same type and
    // the same non-zero account or ticket ID.
    int DuplicatedSession(const TZYRUserSession *aSession) const;
    // The account and ticket sessions open on the slots, aExcept's aside.
    QList<ZYRSessionRules::TZYROpenSession> OpenSessions(const TZYRServerClientConnection *aExcept = nullptr) const;
    const QStringList &ServerInfos() const { return fServerInfos; }
    QStringList &ServerInfos() { return fServerInfos; }
    // The console database (not owned). The login throttle keeps the
    // room's workstations beside its file, once it is open.
    TZYRDataBase *DB() const;
    void SetDB(TZYRDataBase *Value);
    TZYRErrorLogger *ErrorLogger() const { return fErrorLogger; }
    void SetErrorLogger(TZYRErrorLogger *Value);
    // What the workstations cause in the error log, per address (every
    // slot's ConnectionLog writes into it); owned.
    TZYRPeerLog *PeerLog() const { return fPeerLog; }

    // The disconnection of an accepted socket: the slot's own handling,
    // then OnClientDisconnection. Also run by a slot whose socket went
    // without a word.
    void Handler_OnClientDisconnect(QTcpSocket *aSocket);
    // Queues a database write of a workstation: its registration (aSoon:
    // at the next turn of the event loop), the credit of its session reports
    // (within c_WriteBatchInterval). The writes queued meanwhile run together
    // in one transaction, each under its own savepoint: a roomful of
    // workstations shaking hands costs a few commits, not one each, and the
    // session reports make the main thread wait for the disk a few times a
    // second at most. A write that fails is logged; the others stay.
    void QueueWrite(const std::function<void()> &aWrite, bool aSoon);

    void LogError(const QString &aMessage, const QString &aUnit, const QString &aLocation,
                  const QString &aAction) const;
    // A failure of the console's own that may come at every turn, whoever
    // causes the turns: written once per kind, then counted.
    void LogRepeatedError(const QString &aMessage, const QString &aUnit, const QString &aLocation,
                          const QString &aAction) const;

    // The pace of every workstation's failed logins, that of the accounts
    // workstations ask for, and the sessions cut by a dropped connection
    // that a stored report may resume.
    TZYRLoginThrottle *LoginThrottle() const { return fLoginThrottle; }
    TZYRLoginThrottle *AccountThrottle() const { return fAccountThrottle; }
    TZYRDroppedSessions &DroppedSessions() { return fDroppedSessions; }
    // The room's workstations are kept in a file beside the database: its
    // name with this added.
    static inline const QString c_LoginHomesFileSuffix = QStringLiteral("-logins");

signals:
    // Each emitted by its DoX, with the arguments of the OnX hook of the same
    // name, before the hook runs, and not where the hook is skipped while the
    // server connection is being destroyed. OnServerPingTimeOut replaces the
    // default handling, the signal only tells; ServerPingTimeOut shares its
    // name with the getter: connect it as
    // qOverload<QObject *, TZYRServerClientConnection *>(&TZYRServerConnection::ServerPingTimeOut).
    // The ticket of ClientTicketAddCredit lives only during the emission:
    // connect directly.
    void ServerConnectionClosed(QObject *Sender);
    void Listen(QObject *Sender);
    void NewClientConnection(QObject *Sender, TZYRServerClientConnection *aConnection);
    void ClientConnectionReady(QObject *Sender, TZYRServerClientConnection *aConnection);
    void ClientDisconnection(QObject *Sender, TZYRServerClientConnection *aConnection);
    void UserConnectionOpen(QObject *Sender, TZYRServerClientConnection *aConnection);
    void UserConnectionStop(QObject *Sender, TZYRServerClientConnection *aConnection);
    void ClientSessionStart(QObject *Sender, TZYRServerClientConnection *aConnection);
    void ClientSessionStop(QObject *Sender, TZYRServerClientConnection *aConnection);
    void ClientShutdownStateChange(QObject *Sender, TZYRServerClientConnection *aConnection);
    void ClientConfigListAvailable(QObject *Sender, TZYRServerClientConnection *aConnection,
                                   const QStringList &cfgList);
    void ClientConnectionInfoMessage(QObject *Sender, TZYRServerClientConnection *aConnection, const QString &msg);
    void ClientAppKillResult(QObject *Sender, TZYRServerClientConnection *aConnection);
    void ClientAppsListAvailable(QObject *Sender, TZYRServerClientConnection *aConnection);
    void ClientTicketAddCredit(QObject *Sender, TZYRServerClientConnection *aConnection, TZYRUserTicket *aTicket);
    void ClientPing(QObject *Sender, TZYRServerClientConnection *aConnection);
    void ServerPingTimeOut(QObject *Sender, TZYRServerClientConnection *aConnection);
    // Sender is the watchdog timer.
    void WatchDog(QObject *Sender);

protected:
    void Open();
    void Close();
    quint8 GetFreeConnection() const;
    int AccountSessionRunning(quint32 aAccountID) const;
    int TicketSessionRunning(quint32 aTicketID) const;

    bool Active() const;
    void SetActive(bool Value);
    quint8 MaxConnections() const { return fMaxConnections; }
    void SetMaxConnections(quint8 Value);
    int ServerPort() const { return fServerPort; }
    void SetServerPort(int Value);
    QTimer *WatchDogTimer() const { return fWatchDogTimer; }
    quint32 WatchDogInterval() const;
    void SetWatchDogInterval(quint32 Value);
    const TZYRNotifyEvent &OnWatchDog() const { return fOnWatchDog; }
    void SetOnWatchDog(const TZYRNotifyEvent &Value) { fOnWatchDog = Value; }
    quint32 ServerPingTimeOut() const;
    void SetServerPingTimeOut(quint32 Value);
    quint32 ServerPingInterval() const;
    void SetServerPingInterval(quint32 Value);
    bool ServerPingEnabled() const;
    void SetServerPingEnabled(bool Value);
    bool AutoDBUpdateSession() const;
    void SetAutoDBUpdateSession(bool Value);
    // Every slot's handshake time-out (c_HandshakeTimeOut by default).
    int HandshakeTimeOut() const { return fHandshakeTimeOut; }
    void SetHandshakeTimeOut(int Msecs);

    // Where to listen (every interface by default) and the discovery port
    // (12346 by default; 0 takes a free one). Tests listen on the loopback.
    QHostAddress ListenAddress() const { return fListenAddress; }
    void SetListenAddress(const QHostAddress &Value) { fListenAddress = Value; }
    quint16 DiscoveryPort() const { return fDiscoveryPort; }
    void SetDiscoveryPort(quint16 Value) { fDiscoveryPort = Value; }
    // The ports actually bound while active (ServerPort 0 takes a free one).
    quint16 ListeningPort() const;
    quint16 DiscoveryListeningPort() const;
    bool DiscoveryActive() const;

    virtual void DoServerConnectionClosed();
    virtual void DoListen();
    virtual void DoNewClientConnection(TZYRServerClientConnection *aConnection);
    virtual void DoClientConnectionReady(TZYRServerClientConnection *aConnection);
    virtual void DoClientConnectionInfoMessage(TZYRServerClientConnection *aConnection, const QString &aMsg);
    virtual void DoClientDisconnection(TZYRServerClientConnection *aConnection);
    virtual void DoUserConnectionOpen(TZYRServerClientConnection *aConnection);
    virtual void DoUserConnectionClose(TZYRServerClientConnection *aConnection);
    virtual void DoClientSessionStart(TZYRServerClientConnection *aConnection);
    virtual void DoClientSessionStop(TZYRServerClientConnection *aConnection);
    virtual void DoClientShutdownStateChange(TZYRServerClientConnection *aConnection);
    virtual void DoClientConfigListAvailable(TZYRServerClientConnection *aConnection, const QStringList &aList);
    virtual void DoClientAppsListAvailable(TZYRServerClientConnection *aConnection);
    virtual void DoClientAppKillResult(TZYRServerClientConnection *aConnection);
    virtual void DoClientPing(TZYRServerClientConnection *aConnection);
    virtual void DoServerPingTimeOut(TZYRServerClientConnection *aConnection);
    void DoClientTicketAddCredit(TZYRServerClientConnection *aConnection, TZYRUserTicket *aTicket);

    // Socket events of the listening socket and of accepted sockets.
    void Handler_OnListen();
    void Handler_OnClientConnect();
    void Handler_OnClientRead(QTcpSocket *aSocket);
    void Handler_OnClientError(QTcpSocket *aSocket, int aSocketError);
    // A discovery datagram arrived.
    void OnUDPServerRead();

    TZYRNotifyEvent fOnServerConnectionClosed;
    TZYRNotifyEvent fOnListen;
    TZYRClientConnectionEvent fOnNewClientConnection, fOnClientDisconnection, fOnClientSessionStart,
        fOnClientSessionStop, fOnUserConnectionClose, fOnUserConnectionOpen, fOnClientConnectionReady,
        fOnClientShutdownStateChange;
    TZYRClientConfigConnectionEvent fOnClientConfigListAvailable;
    TZYRClientConnectionInfoMessageEvent fOnClientConnectionInfoMessage;
    TZYRClientConnectionEvent fOnClientAppsListAvailable, fOnClientAppKillResult;
    TZYRClientConnectionEvent fOnClientPing, fOnServerPingTimeOut;
    TZYRClientTicketAddCreditEvent fOnClientTicketAddCredit;

private:
    // The one walk over the table: every connected slot in slot order, with
    // its place among the connected ones (1-based, the numbering of
    // GetActiveConnections). aVisit returns true to stop there; the result
    // is that place, 0 when the walk ran to the end.
    int WalkConnected(const std::function<bool(int, TZYRServerClientConnection *)> &aVisit) const;
    // The place of the first ready slot whose user connection is open on a
    // session of that type (account or ticket) and record ID; 0 when none.
    int ReadySessionOf(TZYRSessionType aType, quint32 aID) const;
    // The slot bound to the socket; null when none is.
    TZYRServerClientConnection *SlotOfSocket(const QTcpSocket *aSocket) const;
    // Applies a setting to every slot; a failure is logged under aMethod.
    void ToEverySlot(const QString &aMethod, const std::function<void(TZYRServerClientConnection *)> &aApply);
    TZYRServerClientConnection *NewSlot();
    void StartDiscovery();
    void StopDiscovery();
    void RunQueuedWrites();
    // The login throttle keeps its file beside the database open now.
    void FollowDataBase();

    QPointer<TZYRErrorLogger> fErrorLogger;
    TZYRPeerLog *fPeerLog = nullptr;
    TZYRLoginThrottle *fLoginThrottle = nullptr;
    TZYRLoginThrottle *fAccountThrottle = nullptr;
    TZYRDroppedSessions fDroppedSessions;
    std::vector<TZYRServerClientConnection *> fServerClientConnection;
    // The slot each accepted socket was bound to (checked against the slot's
    // socket; an entry leaves with its socket).
    QHash<const QObject *, TZYRServerClientConnection *> fSlotOfSocket;
    // The one-second tick of every slot's session (its clock and credit).
    QTimer *fSecondTick = nullptr;
    QTcpServer *fServerSocket = nullptr;
    QStringList fServerInfos;
    QPointer<TZYRDataBase> fDb;
    quint8 fMaxConnections = 0;
    QTimer *fWatchDogTimer = nullptr;
    TZYRNotifyEvent fOnWatchDog;
    QUdpSocket *FDhcpUDPServer = nullptr;
    int fServerPort = c_DefaultServerPort;
    quint16 fDiscoveryPort = c_DefaultDiscoveryPort;
    QHostAddress fListenAddress = QHostAddress(QHostAddress::Any);
    bool fDestroying = false;
    std::vector<std::function<void()>> fQueuedWrites;
    QTimer *fWriteTimer = nullptr;
    int fHandshakeTimeOut = c_HandshakeTimeOut;
};

class TZYRServerConnection : public TZYRCustomServerConnection {
    Q_OBJECT
public:
    explicit TZYRServerConnection(QObject *aOwner = nullptr) : TZYRCustomServerConnection(aOwner) {}

    using TZYRCustomServerConnection::AccountSessionRunning;
    using TZYRCustomServerConnection::Close;
    using TZYRCustomServerConnection::GetFreeConnection;
    using TZYRCustomServerConnection::Open;
    using TZYRCustomServerConnection::TicketSessionRunning;

    using TZYRCustomServerConnection::Active;
    using TZYRCustomServerConnection::AutoDBUpdateSession;
    using TZYRCustomServerConnection::DiscoveryActive;
    using TZYRCustomServerConnection::DiscoveryListeningPort;
    using TZYRCustomServerConnection::DiscoveryPort;
    using TZYRCustomServerConnection::HandshakeTimeOut;
    using TZYRCustomServerConnection::SetHandshakeTimeOut;
    using TZYRCustomServerConnection::ListenAddress;
    using TZYRCustomServerConnection::ListeningPort;
    using TZYRCustomServerConnection::MaxConnections;
    using TZYRCustomServerConnection::OnWatchDog;
    using TZYRCustomServerConnection::ServerPingEnabled;
    using TZYRCustomServerConnection::ServerPingInterval;
    using TZYRCustomServerConnection::ServerPingTimeOut;
    using TZYRCustomServerConnection::ServerPort;
    using TZYRCustomServerConnection::SetActive;
    using TZYRCustomServerConnection::SetAutoDBUpdateSession;
    using TZYRCustomServerConnection::SetDiscoveryPort;
    using TZYRCustomServerConnection::SetListenAddress;
    using TZYRCustomServerConnection::SetMaxConnections;
    using TZYRCustomServerConnection::SetOnWatchDog;
    using TZYRCustomServerConnection::SetServerPingEnabled;
    using TZYRCustomServerConnection::SetServerPingInterval;
    using TZYRCustomServerConnection::SetServerPingTimeOut;
    using TZYRCustomServerConnection::SetServerPort;
    using TZYRCustomServerConnection::SetWatchDogInterval;
    using TZYRCustomServerConnection::WatchDogInterval;
    using TZYRCustomServerConnection::WatchDogTimer;

    void SetOnNewClientConnection(const TZYRClientConnectionEvent &Value) { fOnNewClientConnection = Value; }
    void SetOnClientConnectionReady(const TZYRClientConnectionEvent &Value) { fOnClientConnectionReady = Value; }
    void SetOnClientDisconnection(const TZYRClientConnectionEvent &Value) { fOnClientDisconnection = Value; }
    void SetOnServerConnectionClosed(const TZYRNotifyEvent &Value) { fOnServerConnectionClosed = Value; }
    void SetOnListen(const TZYRNotifyEvent &Value) { fOnListen = Value; }
    void SetOnUserConnectionOpen(const TZYRClientConnectionEvent &Value) { fOnUserConnectionOpen = Value; }
    void SetOnUserConnectionStop(const TZYRClientConnectionEvent &Value) { fOnUserConnectionClose = Value; }
    void SetOnClientSessionStart(const TZYRClientConnectionEvent &Value) { fOnClientSessionStart = Value; }
    void SetOnClientSessionStop(const TZYRClientConnectionEvent &Value) { fOnClientSessionStop = Value; }
    void SetOnClientShutdownStateChange(const TZYRClientConnectionEvent &Value) {
        fOnClientShutdownStateChange = Value;
    }
    void SetOnClientConfigListAvailable(const TZYRClientConfigConnectionEvent &Value) {
        fOnClientConfigListAvailable = Value;
    }
    void SetOnClientConnectionInfoMessage(const TZYRClientConnectionInfoMessageEvent &Value) {
        fOnClientConnectionInfoMessage = Value;
    }
    void SetOnClientAppKillResult(const TZYRClientConnectionEvent &Value) { fOnClientAppKillResult = Value; }
    void SetOnClientAppsListAvailable(const TZYRClientConnectionEvent &Value) { fOnClientAppsListAvailable = Value; }
    void SetOnClientTicketAddCredit(const TZYRClientTicketAddCreditEvent &Value) { fOnClientTicketAddCredit = Value; }
    void SetOnClientPing(const TZYRClientConnectionEvent &Value) { fOnClientPing = Value; }
    void SetOnServerPingTimeOut(const TZYRClientConnectionEvent &Value) { fOnServerPingTimeOut = Value; }
};
