/*
 * Runs the console's end of the workstation connections: a TCP listener hands each accepted socket
 * to a free slot of a table, and the slot holds what is known of that workstation and its user.
 * Bytes go from the socket through SlotOfSocket to the slot's frame reader, then to its
 * dispatcher, and on to DefaultHandler_ClientConnection_msgid or to a hook set in its place.
 * Events travel outwards: the slot emits a signal and calls its hook, and the server connection
 * listens to the signals and does the same for the console. Slots are used again, so
 * ResetWorkstation clears them at each connection and fConnectionSerial separates late work of an
 * old connection from the present one.
 */
#include "ZYRServerConnection.h"
#include "ZYRServerTimerSync.h"

#include <QDateTime>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <optional>

#include "ZYRClientConfig.h"
#include "ZYRDataBase.h"
#include "ZYRFraming.h"
#include "ZYRMachine.h"
#include "ZYRProtocol.h"
#include "ZYRSqlite.h"
#include "ZYRTextForm.h"
#include "ZYRUserAccount.h"
#include "ZYRUserConnection.h"
#include "ZYRUserSession.h"
#include "ZYRUserTicket.h"

namespace {
const QString kUnit = QStringLiteral("ZYRServerConnection");
// Unit name in the entries about reading a socket and about socket errors; the other entries carry
// kUnit.
const QString kClientUnit = QStringLiteral("ZYRClientConnection");
const QString kSlot = QStringLiteral("TZYRServerClientConnection.");
const QString kServer = QStringLiteral("TZYRCustomServerConnection.");
// Logged when a signal comes from a socket that no slot holds and that was not marked with
// kReleased.
const QString kNotFound = QStringLiteral("SocketToConnectionIndex not found (scc not assigned)");
const QString kPingTimeOut =
    QStringLiteral("ServerClient shutdown connection (%1:%2) because default ping timeout (pi=%3 to=%4)");
// Marks a socket the slots have let go of: its late signals are expected.
const char *const kReleased = "zyrReleased";
constexpr int c_ListenBacklog = 256;

QString ExceptionText(const std::exception &e) { return QString::fromUtf8(e.what()); }

// A line of a workstation's game or program list that the bounded read
// would not take: an item past the bound, or a line of no item at all. Such
// lines are left out as the handshake is split into lines, so a list of any
// length costs no more than a scan.
bool BeyondListBounds(QStringView aLine) {
    static const QLatin1String games("Mcn_Games_"), programs("Mcn_Applications_");
    QStringView rest;
    qint64 bound = 0;
    // A cheap way out for the bulk of the lines. The games prefix, with 10 characters, is the
    // shorter of the two, so no program line is lost by testing against its length.
    if (aLine.size() < games.size() || (aLine.at(0) != QLatin1Char('M') && aLine.at(0) != QLatin1Char('m')))
        return false;
    if (aLine.startsWith(games, Qt::CaseInsensitive)) {
        rest = aLine.mid(games.size());
        bound = c_MaxWorkstationGames;
    } else if (aLine.startsWith(programs, Qt::CaseInsensitive)) {
        rest = aLine.mid(programs.size());
        bound = c_MaxWorkstationApplications;
    } else {
        return false;
    }
    if (!rest.isEmpty() && rest.at(0).isLetter())
        return false; // the list's own fields: its count and owner
    // Compares with '0' to '9' directly, since QChar's own digit test also takes digits of other
    // scripts.
    qsizetype digits = 0;
    while (digits < rest.size() && rest.at(digits).unicode() >= '0' && rest.at(digits).unicode() <= '9')
        ++digits;
    // Items count from 0, so with a bound of N the last one kept is N - 1. "Mcn_Games_12" is left
    // out when the bound is 12 and kept when it is 13. More than nine digits are past any bound
    // and are not converted at all.
    return digits == 0 || digits > 9 || rest.left(digits).toLongLong() >= bound;
}

// A workstation's plain session report, the one it sends every interval
// while its customer is logged in: the two header lines, then
// "CreditValue=" as the last line. The stored report that a workstation
// replays after a reconnection goes on after that line, but only to a slot
// with nobody logged in.
bool PlainSessionReport(const TZYRMessageLines &aLines) {
    static const QLatin1String credit("CreditValue=");
    const QStringList &lines = aLines.Lines();
    // The line count is tested first, so a message of another length is turned down without a
    // search for its fields.
    return lines.size() == 3 && lines.at(2).startsWith(credit, Qt::CaseInsensitive) &&
           aLines.Value(c_MessageID).compare(c_USER_CONNECTION, Qt::CaseInsensitive) == 0 &&
           aLines.Value(c_MessageReason).compare(c_SESSION_UPDATE, Qt::CaseInsensitive) == 0;
}

// An IPv4 peer seen through a dual-stack socket reads as "::ffff:a.b.c.d".
QString PlainAddress(const QHostAddress &aAddress) {
    // Both a plain IPv4 address and a mapped one give ok, so a workstation has the same text
    // whichever way its connection came in. A true IPv6 address keeps its own form.
    bool ok = false;
    const quint32 v4 = aAddress.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : aAddress.toString();
}
}

// ===================================================================== slot

TZYRServerClientConnection::TZYRServerClientConnection(QObject *aOwner) : QObject(aOwner) {
    // The objects made here are children of the slot. Those the destructor does not delete by hand
    // are freed by Qt after it.
    fCrypt = new TZYRCrypt(this);
    fConnectionLog = new TZYRLogOnce(this);
    // The name is worked out by a function, not stored, because the host is known only after the
    // handshake; until then the address stands alone.
    fConnectionLog->SetSource([this]() {
        return fRemoteHost.isEmpty() ? QStringLiteral("workstation %1").arg(fRemoteAddress)
                                     : QStringLiteral("workstation \"%1\" %2").arg(ZYRLogQuote(fRemoteHost, 64), fRemoteAddress);
    });
    fClientMachine = new TZYRMachine(this);
    // Two pointers: the slot's own configuration, and the one in use. They are the same object
    // until SetClienConfig puts another in its place.
    fOwnClientConfig = new TZYRServerClientConfig(this);
    fClientConfig = fOwnClientConfig;
    // The slot follows its user connection and session through their
    // signals: their public hooks stay their owners'.
    fUserConnection = new TZYRServerUserConnection(this);
    connect(fUserConnection, &TZYRServerUserConnection::Open, this, [this]() { DoUserConnectionOpen(); });
    // Close is both a method and a signal of the user connection; the overload picks the signal.
    connect(fUserConnection, qOverload<QObject *>(&TZYRServerUserConnection::Close), this,
            [this]() { DoUserConnectionClose(); });
    connect(fUserConnection->Session(), &TZYRCustomUserSession::Start, this, [this]() { DoSessionStart(); });
    connect(fUserConnection->Session(), &TZYRCustomUserSession::Stop, this, [this]() { DoSessionStop(); });

    // The first timer sends pings at a steady pace. The second runs only while an answer is
    // awaited: SendServerPing starts it and the workstation's reply stops it.
    fPingTimer = new QTimer(this);
    fPingTimer->setInterval(int(c_SlotPingInterval));
    fPingTimeOutTimer = new QTimer(this);
    fPingTimeOutTimer->setInterval(int(c_SlotPingTimeOut));
    connect(fPingTimer, &QTimer::timeout, this, [this]() { Handler_Timer(fPingTimer); });
    connect(fPingTimeOutTimer, &QTimer::timeout, this, [this]() { Handler_Timer(fPingTimeOutTimer); });
    // Single shot: started at each connection and stopped by the handshake or by the
    // disconnection, whichever comes first.
    fHandshakeTimer = new QTimer(this);
    fHandshakeTimer->setSingleShot(true);
    fHandshakeTimer->setInterval(c_HandshakeTimeOut);
    connect(fHandshakeTimer, &QTimer::timeout, this, [this]() { HandshakeTimedOut(); });

    fReader = new TZYRFrameReader(this);
    fReader->Receiver().SetConnectionLog(fConnectionLog);
    // A logged-in workstation's plain session report ends with its credit
    // line: handled as soon as it is in, without waiting for the quiet time.
    fReader->Receiver().SetCompleteTest([this](const TZYRMessageLines &aLines) {
        // The short test holds only while a user is connected. Without one, a report may go on
        // after its credit line and would be cut in two if it were taken as complete there.
        return (fUserConnection && fUserConnection->Connected() && PlainSessionReport(aLines)) ||
               ZYRProtocol::MessageComplete(aLines, ZYRProtocol::leConsole);
    });
    // Sorts each message into one of three groups. The first two end in the same default handler
    // unless a hook takes them.
    fDispatcher = new TZYRMessageDispatcher(this);
    fDispatcher->SetOnClientConnection([this](QObject *, const QString &aData) { DoClientConnection_msgid(aData); });
    fDispatcher->SetOnUserConnection([this](QObject *, const QString &aData) { DoUserConnection_msgid(aData); });
    fDispatcher->SetOnCustomMessage([this](QObject *, const QString &aData) { DoCustomMessage(aData); });
}

TZYRServerClientConnection::~TZYRServerClientConnection() {
    // DoInfoMessage reads this flag and passes nothing on while the slot is being taken down.
    fDestroying = true;
    if (fConnected) {
        // An exception must not leave a destructor, so whatever the shutdown's handlers raise ends
        // here.
        try {
            ShutDownConnection();
        } catch (...) {
        }
    }
    // An unconnected slot can still have its ping timer running, as SetServerPingEnabled starts it
    // whether or not a workstation is there.
    fPingTimer->stop();
    fPingTimeOutTimer->stop();
    fHandshakeTimer->stop();
    delete fDispatcher;
    fDispatcher = nullptr;
    // The user connection goes before the rest: its Close reaches back here.
    delete fUserConnection;
    fUserConnection = nullptr;
}

// The slot takes charge of the socket: its disconnection schedules the deletion. The socket's
// signals are not connected here; the server connection does that.
void TZYRServerClientConnection::SetWinSocket(QTcpSocket *Value) { fWinSocket = Value; }

// If the configuration in use is gone, the slot's own one stands in, so callers need no null test.
TZYRServerClientConfig *TZYRServerClientConnection::ClientConfig() const {
    return fClientConfig ? fClientConfig.data() : fOwnClientConfig;
}

// Null is ignored. A configuration without a parent becomes the slot's and is deleted at the next
// connection; one that has a parent stays with its owner. Either way it serves only until
// ResetWorkstation puts the slot's own configuration back.
void TZYRServerClientConnection::SetClienConfig(TZYRServerClientConfig *Value) {
    if (!Value)
        return;
    if (!Value->parent())
        Value->setParent(this);
    fClientConfig = Value;
}

// The connection log and the user connection write entries of their own, so they have to follow
// the change.
void TZYRServerClientConnection::SetErrorLogger(TZYRErrorLogger *Value) {
    if (fErrorLogger == Value)
        return;
    fErrorLogger = Value;
    fConnectionLog->SetErrorLogger(Value);
    fUserConnection->SetErrorLogger(Value);
}

// Only sends the command. fShuttedDown changes when the workstation reports its state, so reading
// it just after this call still gives the old value.
void TZYRServerClientConnection::SetShuttedDown(bool Value) {
    if (Value == fShuttedDown)
        return;
    if (Value)
        CommandCloseClientModule();
    else
        CommandLaunchClientModule();
}

// Null for a slot that lives on its own, which is why the callers test it. The cast also needs the
// server connection to be whole, so slots must go before its destructor has ended.
TZYRCustomServerConnection *TZYRServerClientConnection::ServerConnection() const {
    return dynamic_cast<TZYRCustomServerConnection *>(parent());
}

// Null without a server connection as well as without a database; it does not tell whether the
// database is open.
TZYRDataBase *TZYRServerClientConnection::DataBase() const {
    TZYRCustomServerConnection *server = ServerConnection();
    return server ? server->DB() : nullptr;
}

void TZYRServerClientConnection::LogError(const QString &aMessage, const QString &aUnit,
                                          const QString &aLocation, const QString &aAction) const {
    // Goes through the connection log and not straight to the logger, so that what a workstation
    // causes is counted with the other entries of its address.
    fConnectionLog->LogError(QString(), aMessage, aUnit, aLocation, aAction);
}

// ------------------------------------------------------------ commands

void TZYRServerClientConnection::CommandCloseClientConnection() { Send(ZYRProtocol::CommandCloseClientConnection()); }
void TZYRServerClientConnection::CommandCloseClientModule() { Send(ZYRProtocol::CommandCloseClientModule()); }
void TZYRServerClientConnection::CommandLaunchClientModule() { Send(ZYRProtocol::CommandLaunchClientModule()); }
void TZYRServerClientConnection::CommandCloseUserConnection() { Send(ZYRProtocol::CommandCloseUserConnection()); }
void TZYRServerClientConnection::CommandCloseUserSession() { Send(ZYRProtocol::CommandCloseUserSession()); }
void TZYRServerClientConnection::CommandRebootWorkStation() { Send(ZYRProtocol::CommandRebootWorkStation()); }
void TZYRServerClientConnection::CommandShutdownWorkStation() { Send(ZYRProtocol::CommandShutdownWorkStation()); }

void TZYRServerClientConnection::RequestClientConfigList() {
    if (fConnected)
        Send(ZYRProtocol::GetConfigListRequest());
}

void TZYRServerClientConnection::ApplyClientConfig() {
    Send(ZYRProtocol::SetConfigList(ClientConfig()->SaveToStringList()));
}

void TZYRServerClientConnection::SendClientConfigList(QStringList &List) {
    if (!fConnected || List.isEmpty())
        return;
    // Changes the caller's list: it comes back with the header added behind its own lines, so a
    // list sent a second time would carry the header twice.
    List.append(ZYRProtocol::Header(c_CLIENT_CONNECTION, c_SET_CONFIG_LIST));
    Send(ZYRText::JoinLines(List));
}

// The flag is set only when the request went out. Without it, the handler of the reply drops the
// list as one that nobody asked for.
void TZYRServerClientConnection::RequestRunningApplications() {
    if (Send(ZYRProtocol::GetRunningApplicationsListRequest()))
        fAppsListRequested = true;
}

void TZYRServerClientConnection::TerminateApplication(quint32 aHandle, bool aNotify) {
    Send(ZYRProtocol::TerminateApplicationRequest(aHandle, aNotify));
}

bool TZYRServerClientConnection::SendClientMessage(const QString &aText) {
    // Asks for more than Send does: between the connection and the handshake, Send would take the
    // message but this refuses it.
    if (!fReady)
        return false;
    return Send(ZYRProtocol::InfoMessage(aText));
}

void TZYRServerClientConnection::RequestCreateAccount(TZYRUserAccount *aAccount) {
    try {
        // Each test relies on the one before: the server connection gives the database, and only
        // an open database can be asked for the name. Exactly one reply comes out of the chain.
        // AddAccount is reached only when no account bears the name, and the reply of success is
        // built afterwards, from the account as that call left it.
        QString reply;
        TZYRCustomServerConnection *server = ServerConnection();
        TZYRDataBase *db = server ? server->DB() : nullptr;
        if (!aAccount)
            reply = ZYRProtocol::ServerCreateAccountRefused(ZYRProtocol::c_rplInvalidAccount);
        else if (!server)
            reply = ZYRProtocol::ServerCreateAccountRefused(ZYRProtocol::c_rplDataBaseNotReady);
        else if (!db || !db->Openned())
            reply = ZYRProtocol::ServerCreateAccountRefused(ZYRProtocol::c_rplDataBaseNotOpen);
        else if (db->AccountExists(aAccount->AccountName()) != 0)
            reply = ZYRProtocol::ServerCreateAccountRefused(ZYRProtocol::c_rplAccountNameExists);
        else if (!db->AddAccount(aAccount))
            reply = ZYRProtocol::ServerCreateAccountRefused(ZYRProtocol::c_rplServerAccountCreateError);
        else
            reply = ZYRProtocol::ServerCreateAccountSucceeded(aAccount->SaveToStringList());
        Send(reply);
    } catch (const std::exception &e) {
        LogError(ExceptionText(e), kUnit, kSlot + QStringLiteral("RequestCreateAccount"), QStringLiteral("free and exit"));
    }
}

// ---------------------------------------------------------------- Send

bool TZYRServerClientConnection::Send(const QString &aData) {
    // True means that the socket took the whole frame, not that the workstation has read it. False
    // covers a slot without a connection, a socket on its way down, a full queue and an error.
    QTcpSocket *socket = fWinSocket;
    if (!fConnected || !socket)
        return false;
    try {
        const QByteArray bytes = ZYRFraming::EncodeFrame(aData, fCrypt);
        // Once a frame has been refused for want of room, the later ones are refused too until the
        // next connection: a workstation that missed one message should not get those after it.
        if (socket->state() != QAbstractSocket::ConnectedState || fUnsentOverflow)
            return false;
        // Counts the bytes still waiting and the new frame together. With 10 bytes left below the
        // bound, a frame of 10 goes out and one of 11 closes the connection.
        if (socket->bytesToWrite() + bytes.size() > c_FrameMaxUnsent) {
            // The workstation does not read what it is sent: the slot is
            // closed once the current handler has returned, and the socket
            // with what it holds goes with it.
            fUnsentOverflow = true;
            LogError(QStringLiteral("Connection closed (%1:%2): %3 bytes wait to be written, the workstation does not "
                                    "read them")
                         .arg(fRemoteHost, fRemoteAddress)
                         .arg(socket->bytesToWrite()),
                     kUnit, kSlot + QStringLiteral("Send"), QStringLiteral("Close the connection"));
            // The slot may already serve another workstation when the queued call runs. The serial
            // then differs, and the new connection is left alone.
            const quint64 serial = fConnectionSerial;
            QMetaObject::invokeMethod(
                this,
                [this, serial]() {
                    if (serial == fConnectionSerial && fConnected)
                        ShutDownConnection();
                },
                Qt::QueuedConnection);
            return false;
        }
        // Qt's socket keeps everything it accepts and writes it as the
        // connection allows; anything short of the whole frame is a failure.
        return socket->write(bytes) == bytes.size();
    } catch (const std::exception &e) {
        LogError(ExceptionText(e), kUnit, kSlot + QStringLiteral("Send"), QStringLiteral("Log"));
        return false;
    }
}

void TZYRServerClientConnection::OpenConnection() {
    fConnected = true;
    QStringList infos;
    TZYRCustomServerConnection *server = ServerConnection();
    if (server)
        infos = server->ServerInfos();
    // Built from a copy of the infos before the handlers run. What they change in the server
    // connection's list therefore shows in the next handshake, not in this one.
    const QString handshake = ZYRProtocol::ServerHandshake(QDateTime::currentDateTime(), infos);
    if (server)
        DoServerHandShake(server->ServerInfos());
    Send(handshake);
}

// Tells the server connection which account or ticket was in use on this workstation when the
// connection broke. It reads the live session, so it has to come before the user connection's
// Close. Other session types, and a workstation whose name is not known, leave no note.
void TZYRServerClientConnection::NoteDroppedSession() {
    const TZYRUserSession *session = fUserConnection->Session();
    TZYRCustomServerConnection *server = ServerConnection();
    if (!server || !fUserConnection->Connected() || fClientMachine->MachineName().isEmpty())
        return;
    if (session->SessionType() == stAccount)
        server->DroppedSessions().Note(fClientMachine->MachineName(), fRemoteAddress, stAccount,
                                       session->Account()->AccountID());
    else if (session->SessionType() == stTicket)
        server->DroppedSessions().Note(fClientMachine->MachineName(), fRemoteAddress, stTicket,
                                       session->Ticket()->TicketID());
}

void TZYRServerClientConnection::ShutDownConnection() {
    // Kept in a local variable because the disconnection that abort sets off clears fWinSocket.
    QTcpSocket *socket = fWinSocket;
    try {
        NoteDroppedSession();
        fUserConnection->Close();
        if (socket) {
            // Hands the system what it will take at once, such as a last command; abort then drops
            // the rest without waiting.
            socket->flush();
            // Aborting a connected socket runs the disconnection at once,
            // through the server connection.
            socket->abort();
        }
    } catch (const std::exception &e) {
        LogError(ExceptionText(e), kUnit, kSlot + QStringLiteral("ShutDownConnection"),
                 QStringLiteral("Log, and call <Handler_OnClientDisconnect> event handler manually"));
    }
    // Usual way out: abort has already run the whole disconnection through the socket's signal,
    // and doing it again would tell the console twice.
    if (!fConnected && !fWinSocket)
        return;
    // The socket said nothing (a lone slot, or a socket already down).
    TZYRCustomServerConnection *server = ServerConnection();
    // By way of the server connection when it still knows the socket, so that the console hears of
    // the disconnection too. Otherwise only the slot's own part is done.
    if (server && socket && fWinSocket == socket)
        server->Handler_OnClientDisconnect(socket);
    else
        Handler_OnClientDisconnect();
}

// ------------------------------------------------------ socket handlers

void TZYRServerClientConnection::ResetWorkstation() {
    // The log names its workstation through fRemoteHost, so what it holds is written before that
    // name is cleared.
    fConnectionLog->Flush();
    fReader->Receiver().Reset();
    fClientInfos.clear();
    fAppsNames.clear();
    fAppsHandles.clear();
    fAppsListRequested = false;
    fKillResult = false;
    fShuttedDown = false;
    // fRemoteAddress is left alone: the server connection has already set it for the workstation
    // that is coming in.
    fRemoteHost.clear();
    // Replaced and not just emptied, so that no field of the previous workstation can remain. A
    // pointer to the machine kept from before the reset is no longer valid.
    delete fClientMachine;
    fClientMachine = new TZYRMachine(this);
    fClientMachine->SetMachineName(QString());
    fClientMachine->SetMachineID(0);
    // Deletes a configuration that was handed over to the slot. One that belongs to someone else
    // is only let go.
    if (fClientConfig && fClientConfig != fOwnClientConfig && fClientConfig->parent() == this)
        delete fClientConfig.data();
    delete fOwnClientConfig;
    fOwnClientConfig = new TZYRServerClientConfig(this);
    fClientConfig = fOwnClientConfig;
    fUserConnection->Reset();
}

void TZYRServerClientConnection::Handler_OnClientConnect() {
    // Raised before anything else, so that calls still queued under the previous number do
    // nothing.
    ++fConnectionSerial;
    ResetWorkstation();
    // What this connection causes counts with its address's other
    // connections: reconnecting does not make a stranger's entries new.
    if (TZYRCustomServerConnection *server = ServerConnection())
        fConnectionLog->Attach(server->PeerLog(), fRemoteAddress);
    const quint64 serial = fConnectionSerial;
    // One chunk of bytes can hold several messages, and handling the first may end the connection.
    // The serial keeps the rest from being handled as if they came from the next workstation.
    fReader->SetOnBody([this, serial](const QString &aBody) {
        if (serial == fConnectionSerial)
            HandleBody(aBody);
    });
    // Has to be set before OpenConnection, as Send refuses everything while the slot is not
    // connected.
    fConnected = true;
    fReady = false;
    fUnsentOverflow = false;
    // Runs before the handlers and the console's own handshake, so the time allowed counts from
    // the connection and includes both.
    fHandshakeTimer->start();
    DoConnect();
    OpenConnection();
}

void TZYRServerClientConnection::HandshakeTimedOut() {
    // The handshake stops the timer, but a ready message also sets fReady and leaves the timer
    // running. This test keeps such a connection open.
    if (!fConnected || fReady)
        return;
    LogError(QStringLiteral("Connection closed (%1): no handshake within %2 ms").arg(fRemoteAddress).arg(HandshakeTimeOut()),
             kUnit, kSlot + QStringLiteral("HandshakeTimedOut"), QStringLiteral("Close the connection"));
    ShutDownConnection();
}

void TZYRServerClientConnection::Handler_OnClientDisconnect() {
    // Handlers called below may shut the connection down again. The flag ends that second pass, so
    // the user connection is closed and the event raised once.
    if (fDisconnecting)
        return;
    fDisconnecting = true;
    QTcpSocket *socket = fWinSocket;
    try {
        // What arrived before the close is still handled, in order.
        if (socket && socket->bytesAvailable() > 0)
            fReader->Receive(socket->readAll());
        // Closes off what the reader still holds, since no further bytes will come to complete it.
        fReader->Flush();
    } catch (const std::exception &e) {
        LogError(ExceptionText(e), kClientUnit, QStringLiteral("TZYRClientConnection.SocketReadHandler"),
                 QStringLiteral("free objects and exit"));
    }
    // Cleared only after the last messages were handled, as their handlers expect a connected
    // slot. From here on Send refuses, and the raised serial voids the queued calls.
    fReady = false;
    fConnected = false;
    ++fConnectionSerial;
    fReader->Receiver().Reset();
    // Its requests still waiting their turn go with it.
    if (TZYRCustomServerConnection *server = ServerConnection()) {
        server->LoginThrottle()->Withdraw(this);
        server->AccountThrottle()->Withdraw(this);
    }
    try {
        // Finds a user only when the workstation went away by itself. After ShutDownConnection,
        // the note was taken and the user connection closed before the socket was.
        NoteDroppedSession();
        fUserConnection->Close();
    } catch (const std::exception &e) {
        LogError(ExceptionText(e), kUnit, kSlot + QStringLiteral("Handler_OnClientDisconnect"), QStringLiteral("Nothing"));
    }
    fConnectionLog->Flush();
    // The handlers still find the socket in place, but the slot already says that it is not
    // connected.
    DoDisconnect();
    fWinSocket = nullptr;
    if (socket) {
        // Marked before it is let go: signals it may still send until Qt deletes it are then
        // passed over without an entry. deleteLater is needed because this often runs inside one
        // of the socket's own signals.
        socket->setProperty(kReleased, true);
        socket->deleteLater();
    }
    fDisconnecting = false;
}

// ErrorCode comes in as the number to log and goes out as 0, which tells the caller that the error
// has been dealt with.
void TZYRServerClientConnection::Handler_OnClientError(TZYRSocketErrorKind ErrorEvent, int &ErrorCode) {
    const QString code = QString::number(ErrorCode);
    const QString place = QStringLiteral("TZYRClientConnection.SocketErrorHandler");
    switch (ErrorEvent) {
    case eeGeneral:
        LogError(code + QStringLiteral("/General"), kClientUnit, place, QStringLiteral("Exit"));
        break;
    case eeSend:
        LogError(code + QStringLiteral("/Send"), kClientUnit, place, QStringLiteral("Exit"));
        break;
    case eeReceive:
        LogError(code + QStringLiteral("/Receive"), kClientUnit, place, QStringLiteral("Exit"));
        break;
    // A failed connection and a failed disconnection end the link, so the slot is disconnected
    // before the entry is written. The other kinds only leave an entry.
    case eeConnect:
        Handler_OnClientDisconnect();
        LogError(code + QStringLiteral("/Connect"), kClientUnit, place, QStringLiteral("Call SocketDisconnectHandler and Exit"));
        break;
    case eeDisconnect:
        Handler_OnClientDisconnect();
        LogError(code + QStringLiteral("/Disconnect"), kClientUnit, place,
                 QStringLiteral("Call SocketDisconnectHandler and Exit"));
        break;
    default:
        LogError(QString(), kClientUnit, place, QStringLiteral("Log and exit"));
        break;
    }
    ErrorCode = 0;
}

void TZYRServerClientConnection::Handler_OnClientRead() {
    QTcpSocket *socket = fWinSocket;
    if (!socket)
        return;
    try {
        // The server connection bounds the socket's read buffer, so one call takes one buffer at
        // most, and readyRead comes again for the rest.
        fReader->Receive(socket->readAll());
    } catch (const std::exception &e) {
        LogError(ExceptionText(e), kClientUnit, QStringLiteral("TZYRClientConnection.SocketReadHandler"),
                 QStringLiteral("free objects and exit"));
    }
}

void TZYRServerClientConnection::HandleBody(const QString &aBody) {
    // Each message is handled by itself: a failure ends that message only.
    try {
        fDispatcher->Dispatch(aBody);
    } catch (const std::exception &e) {
        LogError(ExceptionText(e), kClientUnit, QStringLiteral("TZYRClientConnection.SocketReadHandler"),
                 QStringLiteral("free objects and exit"));
    } catch (...) {
        // Anything that is not a std::exception would otherwise go up through the frame reader
        // into Qt's event loop.
        LogError(QStringLiteral("Unknown exception"), kClientUnit, QStringLiteral("TZYRClientConnection.SocketReadHandler"),
                 QStringLiteral("free objects and exit"));
    }
}

// ----------------------------------------------------- received messages

void TZYRServerClientConnection::DoClientConnection_msgid(const QString &aData) {
    // Signal listeners only look on, while a hook takes the place of the default handling,
    // handshake included. Whoever sets one has to see to it that the default handler is still
    // called for what the hook leaves alone.
    emit ClientConnection_msgid(this, aData);
    if (fOnClientConnection_msgid)
        fOnClientConnection_msgid(this, aData);
    else
        DefaultHandler_ClientConnection_msgid(this, aData);
}

void TZYRServerClientConnection::DoUserConnection_msgid(const QString &aData) {
    // Falls back to the same default handler as the other group; it passes reasons it does not
    // know to the user connection.
    try {
        emit UserConnection_msgid(this, aData);
        if (fOnUserConnection_msgid)
            fOnUserConnection_msgid(this, aData);
        else
            DefaultHandler_ClientConnection_msgid(this, aData);
    } catch (const std::exception &e) {
        LogError(ExceptionText(e), kUnit, kSlot + QStringLiteral("DoUserConnection_msgid"), QStringLiteral("Nothing"));
    }
}

void TZYRServerClientConnection::DoCustomMessage(const QString &aData) {
    // There is no default here: without a listener or a hook the message is dropped.
    emit CustomMessage(this, aData);
    if (fOnCustomMessage)
        fOnCustomMessage(this, aData);
}

void TZYRServerClientConnection::HandleClientHandShake(const QStringList &aLines) {
    fClientInfos = ZYRProtocol::ReadClientInfos(aLines);
    try {
        // Each game and program costs the database work: a workstation gets
        // a bounded number of them, and those beyond are not even read.
        if (TZYRGames *games = fClientMachine->Games())
            games->SetMaxRead(c_MaxWorkstationGames);
        if (TZYRApplications *apps = fClientMachine->Applications())
            apps->SetMaxRead(c_MaxWorkstationApplications);
        fClientMachine->LoadFromStringList(aLines);
        // The key is the console database's, known once the workstation is
        // registered; the one the workstation sends is its own belief.
        fClientMachine->SetMachineID(0);
        // From now on log entries name the workstation by its host and not only by its address.
        fRemoteHost = fClientMachine->MachineName();
        TZYRGames *games = fClientMachine->Games();
        TZYRApplications *apps = fClientMachine->Applications();
        // The listed count can be higher than what was read, since reading stopped at the bounds
        // set above. That difference is what the entry below reports.
        const int gameCount = games ? games->ListedCount() : 0, appCount = apps ? apps->ListedCount() : 0;
        if (gameCount > c_MaxWorkstationGames || appCount > c_MaxWorkstationApplications) {
            LogError(QStringLiteral("Workstation \"%1\" (%2) lists %3 games and %4 programs; only the first %5 and %6 are kept")
                         .arg(ZYRLogQuote(fRemoteHost, 64), fRemoteAddress)
                         .arg(gameCount)
                         .arg(appCount)
                         .arg(c_MaxWorkstationGames)
                         .arg(c_MaxWorkstationApplications),
                     kUnit, kSlot + QStringLiteral("DefaultHandler_ClientConnection_msgid::CLIENTHANDSHAKE"),
                     QStringLiteral("Log and continue"));
        }
        TZYRDataBase *db = DataBase();
        // Without an open database the handshake goes on all the same, and the machine keeps the
        // ID 0.
        if (db && db->Openned())
            StartAddUpdateMachine();
    } catch (const std::exception &e) {
        LogError(ExceptionText(e), kUnit,
                 kSlot + QStringLiteral("DefaultHandler_ClientConnection_msgid::CLIENTHANDSHAKE"),
                 QStringLiteral("free and exit"));
    }
    // Stands outside the try block: a machine that could not be read or registered is logged, but
    // the workstation is still let in.
    DoClientHandShake(fClientInfos);
    // Set after the handshake handlers, so SendClientMessage called from one of them still
    // refuses. The workstation is told last, when the slot is prepared for its messages.
    fReady = true;
    fHandshakeTimer->stop();
    Send(ZYRProtocol::ServerReady(true));
}

void TZYRServerClientConnection::StartAddUpdateMachine() {
    TZYRSvrTasks::Start(this, steAddUpdateMachine);
}

void TZYRServerClientConnection::HandleClientReady(const QStringList &aLines) {
    // A missing value counts as "0", that is, not ready, and the connection is closed. A
    // workstation has to state that it is ready in order to stay.
    const QString readyText = ZYRText::Value(aLines, c_ReadyValue);
    const bool ready = ZYRText::ToBool(readyText.isEmpty() ? QStringLiteral("0") : readyText);
    if (ready) {
        fReady = true;
        fShuttedDown = ZYRProtocol::ReadBoolField(aLines, QStringLiteral("ShutdownState"));
        // The ready message also carries the workstation's configuration, so no separate request
        // is needed at the start.
        ClientConfig()->LoadFromStringList(aLines);
    } else {
        fReady = false;
        ZYRText::Value(aLines, c_ReadyComment);
        ShutDownConnection();
    }
    DoReady();
}

void TZYRServerClientConnection::DefaultHandler_ClientConnection_msgid(QObject *Sender, const QString &aData) {
    try {
        const QString reason = ZYRText::TextValue(aData, c_MessageReason);
        auto is = [&reason](const QString &aReason) { return reason.compare(aReason, Qt::CaseInsensitive) == 0; };
        // Splits only as far as the reason calls for. A handshake loses its surplus list lines
        // here, before a string is made for each; a message that belongs to the user connection is
        // not split, because it is handed on whole; the others are split in full.
        const QStringList lines = is(c_CLIENT_HANDSHAKE) ? ZYRText::SplitLines(aData, [](QStringView aLine) { return !BeyondListBounds(aLine); })
                                  : TZYRServerUserConnection::Handles(reason) ? QStringList() : ZYRText::SplitLines(aData);
        if (is(c_CLIENT_HANDSHAKE)) {
            HandleClientHandShake(lines);
        } else if (is(c_CLIENT_READY)) {
            HandleClientReady(lines);
        } else if (is(c_CLIENT_SHUTDOWN_STATE)) {
            // The only place besides the ready message where fShuttedDown follows the workstation.
            // It is set before the event so that handlers read the new state.
            fShuttedDown = ZYRProtocol::ReadClientShutdownState(lines);
            DoShutdownStateChange();
        } else if (is(c_GET_CONFIG_LIST)) {
            // Loaded before the event, so a handler finds the same values in ClientConfig as in
            // the lines it is given.
            ClientConfig()->LoadFromStringList(lines);
            DoClientConfigListAvailable(lines);
        } else if (is(c_GET_SECRETQUESTIONS_LIST)) {
            TZYRSvrSQList::Start(this);
        } else if (is(c_INFOMESSAGE)) {
            DoInfoMessage(ZYRProtocol::ReadInfoMessage(lines));
        } else if (is(c_GET_RUNNING_APPLICATIONS_LIST)) {
            if (!fAppsListRequested)
                return; // a list nobody asked for
            // One request admits one list; a second one that arrives without a new request is
            // dropped.
            fAppsListRequested = false;
            fAppsNames.clear();
            fAppsHandles.clear();
            // A list that cannot be read leaves names and handles empty together, and the event
            // still comes, so that whoever waits for the list is not left waiting.
            try {
                const ZYRProtocol::TZYRRunningApplicationsFields apps = ZYRProtocol::ReadRunningApplicationsList(lines);
                fAppsNames = apps.Names;
                fAppsHandles = apps.Handles;
            } catch (const std::exception &e) {
                LogError(ExceptionText(e), kUnit, kSlot + QStringLiteral("DefaultHandler_ClientConnection_msgid"),
                         QStringLiteral("free and exit"));
            }
            DoClientAppsListAvailable();
        } else if (is(c_TERMINATE_APPLICATION)) {
            fKillResult = ZYRProtocol::ReadTerminateApplicationReply(lines);
            // The list shown before is out of date after a program was ended. The new one arrives
            // later as a message of its own, so the handler of the result still sees the old
            // names.
            RequestRunningApplications();
            DoClientAppKillResult();
        } else if (is(c_SERVER_PING)) {
            // Any reply will do: it is not matched with a particular ping.
            fPingTimeOutTimer->stop();
        } else if (is(c_CLIENT_PING)) {
            // The ping goes back unchanged, as the workstation sent it.
            Send(aData);
            DoClientPing();
        } else {
            // Reasons not known here are the user connection's: login, session and account
            // messages take this way.
            fUserConnection->ProcessMessage(Sender, aData);
        }
    } catch (const std::exception &e) {
        LogError(ExceptionText(e), kUnit, kSlot + QStringLiteral("DefaultHandler_ClientConnection_msgid"),
                 QStringLiteral("free and exit"));
    }
}

// ------------------------------------------------------------- pinging

quint32 TZYRServerClientConnection::GetServerPingInterval() const { return quint32(fPingTimer->interval()); }
quint32 TZYRServerClientConnection::GetServerPingTimeOut() const { return quint32(fPingTimeOutTimer->interval()); }

void TZYRServerClientConnection::SetServerPingInterval(quint32 Value) {
    // QTimer takes a signed number. 3000000000 would turn negative in the conversion and is cut to
    // 2147483647.
    fPingTimer->setInterval(int(std::min<quint32>(Value, INT32_MAX)));
}

void TZYRServerClientConnection::SetServerPingTimeOut(quint32 Value) {
    fPingTimeOutTimer->setInterval(int(std::min<quint32>(Value, INT32_MAX)));
}

void TZYRServerClientConnection::SetServerPingEnabled(bool Value) {
    // A timer already running is not started again, since that would put off the next ping each
    // time the setting is repeated.
    f_ServerPingEnabled = Value;
    if (!Value)
        fPingTimer->stop();
    else if (!fPingTimer->isActive())
        fPingTimer->start();
}

void TZYRServerClientConnection::Handler_Timer(QObject *Sender) {
    // An error raised while pinging must not reach Qt's event loop; it is logged and the timers go
    // on.
    try {
        if (Sender == fPingTimer)
            SendServerPing();
        else if (Sender == fPingTimeOutTimer)
            DoServerPingTimeOut();
    } catch (const std::exception &e) {
        LogError(ExceptionText(e), kUnit, kSlot + QStringLiteral("Handler_Timer"), QStringLiteral("Log"));
    }
}

void TZYRServerClientConnection::SendServerPing() {
    // DoReady starts the timer whatever the setting is. With pings turned off, the first tick ends
    // here and stops it.
    if (!f_ServerPingEnabled) {
        fPingTimer->stop();
        return;
    }
    // The timer keeps running, so pings begin by themselves at the first tick after the slot
    // becomes ready.
    if (!fReady)
        return;
    // The time-out counts from the first ping without an answer. With pings every 10 seconds and a
    // time-out of 30, a workstation that falls silent before the ping at second 10 is given up at
    // second 40, although more pings went out between.
    Send(ZYRProtocol::ServerPing());
    // Enabling a running time-out timer does not restart its count.
    if (!fPingTimeOutTimer->isActive())
        fPingTimeOutTimer->start();
}

void TZYRServerClientConnection::DoServerPingTimeOut() {
    // This timer repeats, so it is stopped before anything else; otherwise the same silence would
    // be reported again.
    fPingTimeOutTimer->stop();
    // A server connection applies its own handling when it hears the signal.
    emit ServerPingTimeOut(this);
    // The hook takes over completely: no entry is written and the connection stays open unless the
    // hook closes it.
    if (fOnServerPingTimeOut) {
        fOnServerPingTimeOut(this);
        return;
    }
    // The server connection has already dealt with it while the signal was being emitted, so only
    // a slot on its own goes further.
    if (ServerConnection())
        return;
    // Copied before the shutdown, whose handlers run in between and may bring the slot into
    // another state.
    const QString host = ZYRLogQuote(fRemoteHost, 64), address = fRemoteAddress;
    ShutDownConnection();
    // Host and address are filled in by one call, so a percent sign in the host's name cannot be
    // taken for one of the remaining places.
    LogError(kPingTimeOut.arg(host, address).arg(GetServerPingInterval()).arg(GetServerPingTimeOut()), kUnit,
             kSlot + QStringLiteral("DoServerPingTimeOut"), QStringLiteral("LOG-CONTINUE"));
}

// -------------------------------------------------------------- events

void TZYRServerClientConnection::DoConnect() {
    // The slot's events from here on follow one order: the signal first, which the server
    // connection hears, then the single hook. By the time a slot's hook runs, the console has
    // often been told through the server connection already. An exception from either goes up to
    // the caller.
    emit Connect(this);
    if (fOnConnect)
        fOnConnect(this);
}

void TZYRServerClientConnection::DoDisconnect() {
    // The timers stop before the handlers run, so no ping and no time-out can come for a
    // connection that has ended.
    fPingTimer->stop();
    fPingTimeOutTimer->stop();
    fHandshakeTimer->stop();
    emit Disconnect(this);
    if (fOnDisconnect)
        fOnDisconnect(this);
}

void TZYRServerClientConnection::DoReady() {
    // A workstation may report its state more than once. Starting a running timer again would push
    // the next ping back.
    if (!fPingTimer->isActive())
        fPingTimer->start();
    emit Ready(this);
    if (fOnReady)
        fOnReady(this);
}

void TZYRServerClientConnection::DoClientHandShake(QStringList &aInfos) {
    // The list is passed by reference: signal listeners may change it, the hook then sees their
    // changes, and the slot keeps the result until its next connection.
    emit ClientHandShake(this, aInfos);
    if (fOnClientHandShake)
        fOnClientHandShake(this, aInfos);
}

void TZYRServerClientConnection::DoServerHandShake(QStringList &aInfos) {
    // The list belongs to the server connection and serves every slot, so a change made by a
    // handler holds for the workstations that connect afterwards.
    emit ServerHandShake(this, aInfos);
    if (fOnServerHandShake)
        fOnServerHandShake(this, aInfos);
}

void TZYRServerClientConnection::DoSessionStart() {
    // Set off by the session's own Start signal, which the constructor connected. The session's
    // hook thus stays free for its owner.
    emit SessionStart(this);
    if (fOnSessionStart)
        fOnSessionStart(this);
}

void TZYRServerClientConnection::DoSessionStop() {
    emit SessionStop(this);
    if (fOnSessionStop)
        fOnSessionStop(this);
}

void TZYRServerClientConnection::DoShutdownStateChange() {
    emit ShutdownStateChange(this);
    if (fOnShutdownStateChange)
        fOnShutdownStateChange(this);
}

void TZYRServerClientConnection::DoUserConnectionOpen() {
    emit UserConnectionOpen(this);
    if (fOnUserConnectionOpen)
        fOnUserConnectionOpen(this);
}

void TZYRServerClientConnection::DoUserConnectionClose() {
    // Also runs while the slot is being destroyed, when the user connection is deleted. Handlers
    // should not take for granted that a workstation is still there.
    emit UserConnectionClose(this);
    if (fOnUserConnectionClose)
        fOnUserConnectionClose(this);
}

void TZYRServerClientConnection::DoClientConfigListAvailable(const QStringList &aList) {
    // Hands over the raw lines of the message; ClientConfig has read them already.
    emit ClientConfigListAvailable(this, aList);
    if (fOnClientConfigListAvailable)
        fOnClientConfigListAvailable(this, aList);
}

void TZYRServerClientConnection::DoInfoMessage(const QString &aText) {
    if (fDestroying)
        return;
    emit InfoMessage(this, aText);
    if (fOnInfoMessage)
        fOnInfoMessage(this, aText);
}

void TZYRServerClientConnection::DoClientAppsListAvailable() {
    // Names and handles may both be empty here, after an unreadable list as well as after an empty
    // one.
    emit ClientAppsListAvailable(this);
    if (fOnClientAppsListAvailable)
        fOnClientAppsListAvailable(this);
}

void TZYRServerClientConnection::DoClientAppKillResult() {
    emit ClientAppKillResult(this);
    if (fOnClientAppKillResult)
        fOnClientAppKillResult(this);
}

void TZYRServerClientConnection::DoClientPing() {
    // The answer has been sent by now, so a slow handler does not hold it up.
    emit ClientPing(this);
    if (fOnClientPing)
        fOnClientPing(this);
}

void TZYRServerClientConnection::DoTicketAddCredit(TZYRUserTicket *aTicket) {
    emit TicketAddCredit(this, aTicket);
    if (fOnTicketAddCredit)
        fOnTicketAddCredit(this, aTicket);
}

// ======================================================== server connection

TZYRCustomServerConnection::TZYRCustomServerConnection(QObject *aOwner) : QObject(aOwner) {
    fPeerLog = new TZYRPeerLog(this);
    fServerSocket = new QTcpServer(this);
    fLoginThrottle = new TZYRLoginThrottle(this);
    fAccountThrottle = new TZYRLoginThrottle(this);
    // A room of workstations switched on together connects at once: the
    // queue of connections waiting to be accepted holds all of them.
    fServerSocket->setListenBacklogSize(c_ListenBacklog);
    fServerSocket->setMaxPendingConnections(c_ListenBacklog);
    // Accepting is left to Handler_OnClientConnect, which empties the whole queue at each signal.
    connect(fServerSocket, &QTcpServer::newConnection, this, [this]() { Handler_OnClientConnect(); });
    // Fills the table at once, as GetFreeConnection only hands out slots that exist. It comes
    // after the peer log and the two throttles because the slots reach them through this object.
    SetMaxConnections(c_DefaultMaxConnections);
    fWatchDogTimer = new QTimer(this);
    fWatchDogTimer->setInterval(int(c_DefaultWatchDogInterval));
    connect(fWatchDogTimer, &QTimer::timeout, this, [this]() {
        // A failing handler is logged and the timer goes on; the error must not enter Qt's event
        // loop.
        try {
            emit WatchDog(fWatchDogTimer);
            if (fOnWatchDog)
                fOnWatchDog(fWatchDogTimer);
        } catch (const std::exception &e) {
            LogError(ExceptionText(e), kUnit, kServer + QStringLiteral("WatchDog"), QStringLiteral("Nothing"));
        }
    });
    FDhcpUDPServer = new QUdpSocket(this);
    connect(FDhcpUDPServer, &QUdpSocket::readyRead, this, [this]() { OnUDPServerRead(); });
    // One tick for the credit of every slot's session.
    fSecondTick = new QTimer(this);
    fSecondTick->setInterval(c_TimerInterval);
    connect(fSecondTick, &QTimer::timeout, this, [this]() {
        // By index: a handler of a session's events may resize the table.
        for (size_t i = 0; i < fServerClientConnection.size(); ++i)
            if (TZYRServerUserConnection *user = fServerClientConnection[i]->UserConnection())
                user->Session()->SharedSecond();
    });
    // Runs whether or not the console is listening. NewSlot sets the sessions to the shared tick,
    // so they rely on this timer for their seconds.
    fSecondTick->start();
}

TZYRCustomServerConnection::~TZYRCustomServerConnection() {
    // No event reaches the console from here on: its handlers may belong to
    // objects that are going too.
    fDestroying = true;
    fWatchDogTimer->stop();
    // Does nothing when the console is not listening. Slots that are still connected then are shut
    // down by the next step.
    try {
        Close();
    } catch (...) {
    }
    try {
        // The slots are deleted here and not left to Qt's clean-up of children: they reach back to
        // this object for the database, the throttles and the dropped sessions, which needs it to
        // be whole.
        SetMaxConnections(0);
    } catch (...) {
    }
    delete fServerSocket;
    fServerSocket = nullptr;
}

TZYRDataBase *TZYRCustomServerConnection::DB() const { return fDb; }
void TZYRCustomServerConnection::SetDB(TZYRDataBase *Value) {
    // The previous database must no longer trigger FollowDataBase. Slots ask for the database each
    // time they need it, so the new one counts for them at once.
    if (fDb)
        disconnect(fDb, &TZYRDataBase::Opened, this, nullptr);
    fDb = Value;
    if (Value)
        connect(Value, &TZYRDataBase::Opened, this, [this]() { FollowDataBase(); });
    // Called at once as well as on the signal, since the database may have been opened before it
    // was set here.
    FollowDataBase();
}

void TZYRCustomServerConnection::FollowDataBase() {
    // The room's workstations are kept beside the database their accounts
    // and tickets are in, so that they outlive the console.
    if (fDb && fDb->Openned() && !fDb->DBName().isEmpty())
        fLoginThrottle->SetHomesFile(fDb->DBName() + c_LoginHomesFileSuffix);
}

void TZYRCustomServerConnection::SetErrorLogger(TZYRErrorLogger *Value) {
    fErrorLogger = Value;
    fPeerLog->SetErrorLogger(Value);
    // Reaches the slots that exist now; a slot made later gets the logger in NewSlot.
    for (TZYRServerClientConnection *slot : fServerClientConnection)
        slot->SetErrorLogger(Value);
}

void TZYRCustomServerConnection::LogError(const QString &aMessage, const QString &aUnit, const QString &aLocation,
                                          const QString &aAction) const {
    if (fErrorLogger)
        fErrorLogger->LogError(aMessage, aUnit, aLocation, aAction);
}

void TZYRCustomServerConnection::LogRepeatedError(const QString &aMessage, const QString &aUnit,
                                                  const QString &aLocation, const QString &aAction) const {
    // Meant for failures that can come back with every batch of queued writes, as opposed to the
    // single events of LogError.
    if (fErrorLogger)
        fErrorLogger->LogOwnRepeat(aMessage, aUnit, aLocation, aAction);
}

// -------------------------------------------------------------- opening

bool TZYRCustomServerConnection::Active() const { return fServerSocket && fServerSocket->isListening(); }

// Asking for the state it already has does nothing, so a repeated call neither raises an error nor
// reports a second opening.
void TZYRCustomServerConnection::SetActive(bool Value) {
    if (Value == Active())
        return;
    if (Value)
        Open();
    else
        Close();
}

void TZYRCustomServerConnection::SetServerPort(int Value) {
    // A port given while listening is ignored without an error: the socket is bound, and only
    // closing it allows another. Port 0 lets the system choose, and ListeningPort then gives the
    // one obtained.
    if (Active())
        return;
    fServerPort = Value;
}

quint16 TZYRCustomServerConnection::ListeningPort() const { return Active() ? fServerSocket->serverPort() : 0; }

quint16 TZYRCustomServerConnection::DiscoveryListeningPort() const {
    return DiscoveryActive() ? FDhcpUDPServer->localPort() : 0;
}

bool TZYRCustomServerConnection::DiscoveryActive() const {
    return FDhcpUDPServer && FDhcpUDPServer->state() == QAbstractSocket::BoundState;
}

void TZYRCustomServerConnection::StartDiscovery() {
    if (DiscoveryActive())
        return;
    try {
        // bind reports a failure by its result, which is not looked at; DiscoveryActive tells
        // whether it worked. Sharing the address lets other programs on the machine bind the same
        // port.
        FDhcpUDPServer->bind(fListenAddress, fDiscoveryPort, QAbstractSocket::ShareAddress);
    } catch (...) {
    }
}

void TZYRCustomServerConnection::StopDiscovery() {
    if (FDhcpUDPServer)
        FDhcpUDPServer->close();
}

void TZYRCustomServerConnection::Open() {
    // Stands before the test of Active, so calling Open on a listening console gives a failed
    // discovery port another try.
    StartDiscovery(); // a discovery port that cannot be had does not stop the console
    if (Active())
        return;
    // Unlike discovery, this port is essential: without it the caller gets an exception with the
    // socket's own error text, and the listen event is not raised.
    if (!fServerSocket->listen(fListenAddress, quint16(fServerPort)))
        throw EZYRException(fServerSocket->errorString());
    Handler_OnListen();
}

void TZYRCustomServerConnection::Close() {
    if (!Active())
        return;
    if (GetConnectionsCount() > 0) {
        // Goes through a copy of the table, because each shutdown runs handlers and a change of
        // the table would upset a loop over the original.
        for (TZYRServerClientConnection *slot : std::vector<TZYRServerClientConnection *>(fServerClientConnection))
            if (slot->Connected())
                slot->ShutDownConnection();
    }
    // The listener closes after the workstations have been let go, and the console is told last,
    // when nothing is open any more.
    fServerSocket->close();
    StopDiscovery();
    DoServerConnectionClosed();
}

void TZYRCustomServerConnection::Handler_OnListen() { DoListen(); }

// ------------------------------------------------------------ the table

TZYRServerClientConnection *TZYRCustomServerConnection::GetConnection(int aIndex) const {
    // Slot numbers start at 1, so 0 and anything past the table give null. That agrees with
    // GetFreeConnection, whose 0 means that there is no free slot.
    if (aIndex < 1 || aIndex > int(fServerClientConnection.size()))
        return nullptr;
    return fServerClientConnection[size_t(aIndex - 1)];
}

// Places count connected slots only, starting at 1. With slots 1, 3 and 4 connected, slot 3 has
// place 2. The walk ends at the first visit that answers true and returns its place, or 0 if there
// is none.
int TZYRCustomServerConnection::WalkConnected(
    const std::function<bool(int, TZYRServerClientConnection *)> &aVisit) const {
    int place = 0;
    for (TZYRServerClientConnection *slot : fServerClientConnection)
        if (slot->Connected() && aVisit(++place, slot))
            return place;
    return 0;
}

// The result is a place among the connected slots, to be used with GetActiveConnections and not
// with GetConnection. Slots that are not ready, or have nobody logged in, are passed over. Types
// other than stAccount are compared by ticket, so only stAccount and stTicket make sense here.
int TZYRCustomServerConnection::ReadySessionOf(TZYRSessionType aType, quint32 aID) const {
    return WalkConnected([aType, aID](int, TZYRServerClientConnection *slot) {
        if (!slot->Ready())
            return false;
        const TZYRServerUserConnection *user = slot->UserConnection();
        if (!user->Connected() || user->Session()->SessionType() != aType)
            return false;
        const TZYRUserSession *session = user->Session();
        return (aType == stAccount ? session->Account()->AccountID() : session->Ticket()->TicketID()) == aID;
    });
}

quint8 TZYRCustomServerConnection::GetConnectionsCount() const {
    int n = 0;
    // Answering false each time makes the walk go to the end, so the last place seen is the count.
    // It fits quint8 because SetMaxConnections allows 255 slots at most.
    WalkConnected([&n](int aPlace, TZYRServerClientConnection *) {
        n = aPlace;
        return false;
    });
    return quint8(n);
}

quint8 TZYRCustomServerConnection::GetFreeConnection() const {
    // A full table is answered here without a search. Otherwise the free slot with the lowest
    // number is taken, so slots are used again from the front.
    if (GetConnectionsCount() >= fMaxConnections)
        return 0;
    for (size_t i = 0; i < fServerClientConnection.size(); ++i)
        if (!fServerClientConnection[i]->Connected())
            return quint8(i + 1);
    return 0;
}

// A place shifts when a slot before it connects or disconnects, so callers should keep the pointer
// and not the number. Null for 0, for negative numbers and past the last connected slot.
TZYRServerClientConnection *TZYRCustomServerConnection::GetActiveConnections(int n) const {
    TZYRServerClientConnection *found = nullptr;
    if (n >= 1)
        WalkConnected([&](int aPlace, TZYRServerClientConnection *slot) {
            if (aPlace != n)
                return false;
            found = slot;
            return true;
        });
    return found;
}

int TZYRCustomServerConnection::AccountSessionRunning(quint32 aAccountID) const {
    // ID 0 means no account. Looking for it could match a session whose account has no key yet.
    if (aAccountID == 0)
        return 0;
    try {
        return ReadySessionOf(stAccount, aAccountID);
    } catch (const std::exception &e) {
        LogError(ExceptionText(e), kUnit, kServer + QStringLiteral("AccountSessionRunning"), QStringLiteral("Exit"));
    }
    return 0;
}

int TZYRCustomServerConnection::TicketSessionRunning(quint32 aTicketID) const {
    // As for accounts, ID 0 is no ticket and is not looked for.
    if (aTicketID == 0)
        return 0;
    try {
        return ReadySessionOf(stTicket, aTicketID);
    } catch (const std::exception &e) {
        LogError(ExceptionText(e), kUnit, kServer + QStringLiteral("TicketSessionRunning"), QStringLiteral("Exit"));
    }
    return 0;
}

QList<ZYRSessionRules::TZYROpenSession>
TZYRCustomServerConnection::OpenSessions(const TZYRServerClientConnection *aExcept) const {
    // Takes every slot with a connected user, ready or not, so it is wider than ReadySessionOf.
    // aExcept leaves out one slot, for instance the one on whose behalf the question is asked.
    // Sessions that are neither account nor ticket are not listed.
    QList<ZYRSessionRules::TZYROpenSession> sessions;
    for (TZYRServerClientConnection *slot : fServerClientConnection) {
        const TZYRServerUserConnection *user = slot->UserConnection();
        if (slot == aExcept || !user->Connected())
            continue;
        const TZYRUserSession *session = user->Session();
        if (session->SessionType() == stAccount)
            sessions.append({stAccount, session->Account()->AccountID(), session->Account()->AccountName()});
        else if (session->SessionType() == stTicket)
            sessions.append({stTicket, session->Ticket()->TicketID(), session->Ticket()->Code()});
    }
    return sessions;
}

int TZYRCustomServerConnection::DuplicatedAccount(const QString &aAccountName) const {
    // Passes ID 0 since only a name is given. No slot is left out, so a session of that name open
    // in any slot takes part.
    return ZYRSessionRules::SessionsUsing(OpenSessions(), stAccount, 0, aAccountName);
}

int TZYRCustomServerConnection::DuplicatedTicket(const QString &aTicketCode) const {
    return ZYRSessionRules::SessionsUsing(OpenSessions(), stTicket, 0, aTicketCode);
}

int TZYRCustomServerConnection::DuplicatedSession(const TZYRUserSession *aSession) const {
    if (!aSession)
        return 0;
    // The ID is read according to the type; a local account or an empty session gives 0 and is
    // never a duplicate. No slot is left out, so a session that is itself open in a slot is among
    // those it is compared with.
    const TZYRSessionType type = aSession->SessionType();
    const quint32 id = type == stAccount ? aSession->Account()->AccountID()
                       : type == stTicket ? aSession->Ticket()->TicketID()
                                          : 0;
    return id == 0 ? 0 : ZYRSessionRules::SessionsUsing(OpenSessions(), type, id, QString());
}

TZYRServerClientConnection *TZYRCustomServerConnection::NewSlot() {
    // The server connection follows its slots through their signals: the
    // slots' public hooks stay free for the console.
    auto *slot = new TZYRServerClientConnection(this);
    // Goes with the timer made in the constructor, which calls SharedSecond for the session of
    // each slot.
    slot->UserConnection()->Session()->SetSharedTick(true);
    using Slot = TZYRServerClientConnection;
    // The connections end when the slot is deleted, so the captured pointer is not used after
    // that.
    connect(slot, &Slot::SessionStart, this, [this, slot]() { DoClientSessionStart(slot); });
    connect(slot, &Slot::SessionStop, this, [this, slot]() { DoClientSessionStop(slot); });
    connect(slot, &Slot::UserConnectionClose, this, [this, slot]() { DoUserConnectionClose(slot); });
    connect(slot, &Slot::UserConnectionOpen, this, [this, slot]() { DoUserConnectionOpen(slot); });
    // Ready is both a question and a signal of the slot; the overload picks the signal.
    connect(slot, qOverload<QObject *>(&Slot::Ready), this, [this, slot]() { DoClientConnectionReady(slot); });
    connect(slot, &Slot::InfoMessage, this,
            [this, slot](QObject *, const QString &aText) { DoClientConnectionInfoMessage(slot, aText); });
    connect(slot, &Slot::ClientConfigListAvailable, this,
            [this, slot](QObject *, const QStringList &aList) { DoClientConfigListAvailable(slot, aList); });
    connect(slot, &Slot::ClientAppsListAvailable, this, [this, slot]() { DoClientAppsListAvailable(slot); });
    connect(slot, &Slot::ClientAppKillResult, this, [this, slot]() { DoClientAppKillResult(slot); });
    connect(slot, &Slot::ClientPing, this, [this, slot]() { DoClientPing(slot); });
    connect(slot, &Slot::ServerPingTimeOut, this, [this, slot]() { DoServerPingTimeOut(slot); });
    connect(slot, &Slot::TicketAddCredit, this,
            [this, slot](QObject *, TZYRUserTicket *aTicket) { DoClientTicketAddCredit(slot, aTicket); });
    connect(slot, &Slot::ShutdownStateChange, this, [this, slot]() { DoClientShutdownStateChange(slot); });
    // A new slot is given the logger and the handshake time here, because their setters reach only
    // slots already in the table.
    slot->SetErrorLogger(fErrorLogger);
    slot->SetHandshakeTimeOut(fHandshakeTimeOut);
    return slot;
}

void TZYRCustomServerConnection::SetHandshakeTimeOut(int Msecs) {
    // At least 1 ms: with 0 the timer would fire at the next turn of the event loop, before a
    // workstation could answer.
    fHandshakeTimeOut = std::max(Msecs, 1);
    for (TZYRServerClientConnection *slot : fServerClientConnection)
        slot->SetHandshakeTimeOut(fHandshakeTimeOut);
}

void TZYRCustomServerConnection::SetMaxConnections(quint8 Value) {
    const size_t m = Value;
    try {
        if (m == fServerClientConnection.size())
            return;
        // Shrinks from the back, so the remaining slots keep their numbers: going from 10 to 4
        // removes slots 10 down to 5.
        while (fServerClientConnection.size() > m) {
            TZYRServerClientConnection *slot = fServerClientConnection.back();
            // Shut down while still in the table and in the socket map, so that the disconnection
            // takes its normal way and the console hears of it.
            if (slot->Connected())
                slot->ShutDownConnection();
            fServerClientConnection.pop_back();
            // SlotOfSocket reads the slot it finds in the map, so no entry may point to it once it
            // is deleted.
            fSlotOfSocket.removeIf([slot](const auto &aEntry) { return aEntry.value() == slot; });
            delete slot;
        }
        while (fServerClientConnection.size() < m)
            fServerClientConnection.push_back(NewSlot());
    } catch (const std::exception &e) {
        LogError(ExceptionText(e), kUnit, kServer + QStringLiteral("SetMaxConnections"), QStringLiteral("Nothing"));
    }
    // Taken from the table and not from Value, so the limit matches the slots that exist even when
    // an error stopped the change halfway.
    fMaxConnections = quint8(fServerClientConnection.size());
}

quint32 TZYRCustomServerConnection::WatchDogInterval() const { return quint32(fWatchDogTimer->interval()); }

void TZYRCustomServerConnection::SetWatchDogInterval(quint32 Value) {
    // Cut to the largest signed number, for the same reason as the slots' ping intervals.
    fWatchDogTimer->setInterval(int(std::min<quint32>(Value, INT32_MAX)));
}

// An error ends the loop, so the slots after the failing one keep their former value. aMethod is
// there only to name the setter in the entry.
void TZYRCustomServerConnection::ToEverySlot(const QString &aMethod,
                                             const std::function<void(TZYRServerClientConnection *)> &aApply) {
    try {
        for (TZYRServerClientConnection *slot : fServerClientConnection)
            aApply(slot);
    } catch (const std::exception &e) {
        LogError(ExceptionText(e), kUnit, kServer + aMethod, QStringLiteral("LOG-EXIT PROC"));
    }
}

quint32 TZYRCustomServerConnection::ServerPingTimeOut() const {
    // The first slot answers for all, since the setter gives each of them the same value. With no
    // slots a fixed default is returned.
    return fServerClientConnection.empty() ? c_NoSlotPingTimeOut : fServerClientConnection[0]->GetServerPingTimeOut();
}

void TZYRCustomServerConnection::SetServerPingTimeOut(quint32 Value) {
    ToEverySlot(QStringLiteral("SetServerPingTimeOut"), [Value](TZYRServerClientConnection *slot) { slot->SetServerPingTimeOut(Value); });
}

quint32 TZYRCustomServerConnection::ServerPingInterval() const {
    return fServerClientConnection.empty() ? c_NoSlotPingInterval : fServerClientConnection[0]->GetServerPingInterval();
}

void TZYRCustomServerConnection::SetServerPingInterval(quint32 Value) {
    ToEverySlot(QStringLiteral("SetServerPingInterval"), [Value](TZYRServerClientConnection *slot) { slot->SetServerPingInterval(Value); });
}

bool TZYRCustomServerConnection::ServerPingEnabled() const {
    return fServerClientConnection.empty() ? false : fServerClientConnection[0]->ServerPingEnabled();
}

void TZYRCustomServerConnection::SetServerPingEnabled(bool Value) {
    ToEverySlot(QStringLiteral("SetServerPingEnabled"), [Value](TZYRServerClientConnection *slot) { slot->SetServerPingEnabled(Value); });
}

bool TZYRCustomServerConnection::AutoDBUpdateSession() const {
    return fServerClientConnection.empty() ? false
                                           : fServerClientConnection[0]->UserConnection()->AutoDBUpdateSession();
}

void TZYRCustomServerConnection::SetAutoDBUpdateSession(bool Value) {
    // Does not use ToEverySlot, so an error here reaches the caller instead of the log.
    for (TZYRServerClientConnection *slot : fServerClientConnection)
        slot->UserConnection()->SetAutoDBUpdateSession(Value);
}

// ------------------------------------------------------ socket handlers

TZYRServerClientConnection *TZYRCustomServerConnection::SlotOfSocket(const QTcpSocket *aSocket) const {
    if (!aSocket)
        return nullptr;
    // A map entry lasts until the socket is destroyed, and by then the slot may serve another one.
    // Comparing with the slot's present socket keeps a late signal of the old one away from the
    // new workstation.
    TZYRServerClientConnection *slot = fSlotOfSocket.value(aSocket);
    // A slot lets its socket go on every path of a disconnection.
    return slot && slot->WinSocket() == aSocket ? slot : nullptr;
}

void TZYRCustomServerConnection::Handler_OnClientConnect() {
    // One signal can stand for several waiting connections, so the queue is emptied each time.
    while (fServerSocket && fServerSocket->hasPendingConnections()) {
        QTcpSocket *socket = fServerSocket->nextPendingConnection();
        if (!socket)
            break;
        const quint8 n = GetFreeConnection();
        if (n == 0) {
            // No slot is free: the connection is dropped at once and the loop goes on, which also
            // clears the others from the queue.
            socket->setProperty(kReleased, true);
            socket->abort();
            socket->deleteLater();
            continue;
        }
        TZYRServerClientConnection *slot = GetConnection(n);
        // Sends small messages without waiting to gather them into larger packets.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // One read event takes a bounded chunk: a peer flooding bytes is
        // served in turn with the others, and the rest waits in the system.
        socket->setReadBufferSize(c_FrameReadChunk);
        // Socket, map entry and address must be in place before the slot's
        // Handler_OnClientConnect, which uses the address for its log and sends the handshake.
        slot->SetWinSocket(socket);
        fSlotOfSocket.insert(socket, slot);
        // The pointer serves only as a key here. Without the removal, a new socket at the same
        // address in memory could be taken for the old one.
        connect(socket, &QObject::destroyed, this, [this, socket]() { fSlotOfSocket.remove(socket); });
        slot->SetRemoteAddress(PlainAddress(socket->peerAddress()));
        connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { Handler_OnClientRead(socket); });
        // Connected before the slot starts its connection, so that a shutdown during the first
        // handlers is heard as well.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket]() { Handler_OnClientDisconnect(socket); });
        connect(socket, &QAbstractSocket::errorOccurred, this,
                [this, socket](QAbstractSocket::SocketError e) { Handler_OnClientError(socket, int(e)); });
        // An error with one workstation is logged, and the loop goes on to the next connection in
        // the queue.
        try {
            slot->Handler_OnClientConnect();
            DoNewClientConnection(slot);
        } catch (const std::exception &e) {
            LogError(ExceptionText(e), kUnit, kServer + QStringLiteral("Handler_OnClientConnect"), QStringLiteral("Nothing"));
        }
    }
}

void TZYRCustomServerConnection::Handler_OnClientDisconnect(QTcpSocket *aSocket) {
    TZYRServerClientConnection *slot = SlotOfSocket(aSocket);
    if (!slot) {
        if (!aSocket->property(kReleased).toBool())
            LogError(kNotFound, kUnit, kServer + QStringLiteral("Handler_OnClientDisconnect"), QStringLiteral("Nothing"));
        return;
    }
    // The slot finishes first, so when the console is told, the slot is free and its user
    // connection has been closed.
    slot->Handler_OnClientDisconnect();
    DoClientDisconnection(slot);
}

// Gathers writes so that many of them share one transaction. They run later and in the order
// given, so whatever aWrite captures must live until then. The timer is made at the first use.
void TZYRCustomServerConnection::QueueWrite(const std::function<void()> &aWrite, bool aSoon) {
    if (!fWriteTimer) {
        fWriteTimer = new QTimer(this);
        fWriteTimer->setSingleShot(true);
        connect(fWriteTimer, &QTimer::timeout, this, [this]() { RunQueuedWrites(); });
    }
    // The first write of a batch sets the waiting time and later ones do not extend it, so a
    // steady stream cannot put the batch off. With a wait T, writes at 0 and at T/2 both run at T.
    // An urgent write brings the whole batch forward to the next turn of the event loop, the
    // earlier writes included, which keeps the order.
    if (!fWriteTimer->isActive())
        fWriteTimer->start(aSoon ? 0 : c_WriteBatchInterval);
    else if (aSoon && fWriteTimer->remainingTime() > 0)
        fWriteTimer->start(0);
    fQueuedWrites.push_back(aWrite);
}

void TZYRCustomServerConnection::RunQueuedWrites() {
    // Taken out before running, so a write that queues another one adds it to the next batch and
    // does not disturb this loop.
    const std::vector<std::function<void()>> writes = std::move(fQueuedWrites);
    // A vector that was moved from has no promised content; clearing it makes sure it is empty.
    fQueuedWrites.clear();
    TZYRDataBase *db = DB();
    // Without an open database the writes still run, only without a transaction around them.
    TZYRSqlConnection *connection = db && db->Openned() ? db->ADOConnection() : nullptr;
    std::optional<TZYRSqlTransaction> batch;
    // If the transaction cannot be started, that is logged and each write is left to stand by
    // itself.
    try {
        if (connection)
            batch.emplace(*connection);
    } catch (const std::exception &e) {
        LogRepeatedError(ExceptionText(e), kUnit, kServer + QStringLiteral("RunQueuedWrites"), QStringLiteral("Log"));
    }
    for (const std::function<void()> &write : writes) {
        // A failing write does not keep the others from running, and those that worked are
        // committed together.
        try {
            write();
        } catch (const std::exception &e) {
            LogRepeatedError(ExceptionText(e), kUnit, kServer + QStringLiteral("RunQueuedWrites"), QStringLiteral("Log"));
        }
    }
    try {
        if (batch)
            batch->Commit();
    } catch (const std::exception &e) {
        LogRepeatedError(ExceptionText(e), kUnit, kServer + QStringLiteral("RunQueuedWrites"), QStringLiteral("Log"));
    }
}

void TZYRCustomServerConnection::Handler_OnClientRead(QTcpSocket *aSocket) {
    TZYRServerClientConnection *slot = SlotOfSocket(aSocket);
    if (!slot) {
        if (!aSocket->property(kReleased).toBool())
            LogError(kNotFound, kUnit, kServer + QStringLiteral("Handler_OnClientRead"), QStringLiteral("Nothing"));
        return;
    }
    // Reading is the slot's task; here the socket is only matched to the slot that holds it.
    slot->Handler_OnClientRead();
}

void TZYRCustomServerConnection::Handler_OnClientError(QTcpSocket *aSocket, int aSocketError) {
    // The peer closing its end is the ordinary end of a connection: the
    // disconnection follows on its own.
    if (aSocketError == QAbstractSocket::RemoteHostClosedError)
        return;
    TZYRServerClientConnection *slot = SlotOfSocket(aSocket);
    if (!slot) {
        if (!aSocket->property(kReleased).toBool())
            LogError(kNotFound, kUnit, kServer + QStringLiteral("Handler_OnClientError"), QStringLiteral("Nothing"));
        return;
    }
    // A copy, because the slot's handler sets the code to 0 when it is done.
    int code = aSocketError;
    TZYRSocketErrorKind kind = eeGeneral;
    // Only these errors have a kind of their own; everything else counts as general and merely
    // leaves an entry.
    switch (aSocketError) {
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::HostNotFoundError:
        kind = eeConnect;
        break;
    case QAbstractSocket::SocketTimeoutError:
        kind = eeReceive;
        break;
    default:
        kind = eeGeneral;
        break;
    }
    slot->Handler_OnClientError(kind, code);
    // A socket that the error left unconnected has lost its workstation.
    if (slot->WinSocket() == aSocket && aSocket->state() == QAbstractSocket::UnconnectedState) {
        // The slot lets the socket go and marks it, so a disconnected signal that still comes
        // finds no slot and is passed over without an entry.
        slot->Handler_OnClientDisconnect();
        DoClientDisconnection(slot);
    }
}

void TZYRCustomServerConnection::OnUDPServerRead() {
    // Reads until nothing waits, as readyRead does not come again for datagrams left unread.
    while (FDhcpUDPServer->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = FDhcpUDPServer->receiveDatagram();
        if (!datagram.isValid())
            continue;
        // While listening, the real port is given, which matters when the configured one is 0;
        // otherwise the configured port has to do.
        const int port = Active() ? int(fServerSocket->serverPort()) : fServerPort;
        // For a host named CONSOLE and port 5000 the answer is "CONSOLE:5000". The content of the
        // question is not looked at.
        const QString text = QString::asprintf("%s:%d", QHostInfo::localHostName().toUtf8().constData(), port);
        FDhcpUDPServer->writeDatagram(text.toUtf8(), datagram.senderAddress(), quint16(datagram.senderPort()));
    }
}

// -------------------------------------------------------------- events

void TZYRCustomServerConnection::DoServerConnectionClosed() {
    if (fDestroying)
        return;
    emit ServerConnectionClosed(this);
    if (fOnServerConnectionClosed)
        fOnServerConnectionClosed(this);
}

void TZYRCustomServerConnection::DoListen() {
    // The server connection's events below keep the slots' order, signal first and hook second,
    // and add the slot concerned.
    emit Listen(this);
    if (fOnListen)
        fOnListen(this);
}

void TZYRCustomServerConnection::DoNewClientConnection(TZYRServerClientConnection *aConnection) {
    // Comes after the console's handshake was sent but before the workstation has answered, so the
    // address is known and the host name is still empty.
    emit NewClientConnection(this, aConnection);
    if (fOnNewClientConnection)
        fOnNewClientConnection(this, aConnection);
}

void TZYRCustomServerConnection::DoClientConnectionReady(TZYRServerClientConnection *aConnection) {
    // Comes with every ready message, including one that says the workstation is not ready; the
    // slot's Ready tells which.
    emit ClientConnectionReady(this, aConnection);
    if (fOnClientConnectionReady)
        fOnClientConnectionReady(this, aConnection);
}

void TZYRCustomServerConnection::DoClientConnectionInfoMessage(TZYRServerClientConnection *aConnection,
                                                               const QString &aMsg) {
    emit ClientConnectionInfoMessage(this, aConnection, aMsg);
    if (fOnClientConnectionInfoMessage)
        fOnClientConnectionInfoMessage(this, aConnection, aMsg);
}

void TZYRCustomServerConnection::DoClientDisconnection(TZYRServerClientConnection *aConnection) {
    if (fDestroying)
        return;
    // Caught here because this also runs inside shutdowns and socket signals, which have to go on.
    // Handlers can still read the workstation's name and machine: they stay in the slot until its
    // next connection.
    try {
        emit ClientDisconnection(this, aConnection);
        if (fOnClientDisconnection)
            fOnClientDisconnection(this, aConnection);
    } catch (const std::exception &e) {
        LogError(ExceptionText(e), kUnit, kServer + QStringLiteral("DoClientDisconnection"), QStringLiteral("Nothing"));
    }
}

void TZYRCustomServerConnection::DoUserConnectionOpen(TZYRServerClientConnection *aConnection) {
    emit UserConnectionOpen(this, aConnection);
    if (fOnUserConnectionOpen)
        fOnUserConnectionOpen(this, aConnection);
}

void TZYRCustomServerConnection::DoUserConnectionClose(TZYRServerClientConnection *aConnection) {
    // The signal and the hook have different names but stand for the same event, the end of the
    // user connection.
    emit UserConnectionStop(this, aConnection);
    if (fOnUserConnectionClose)
        fOnUserConnectionClose(this, aConnection);
}

void TZYRCustomServerConnection::DoClientSessionStart(TZYRServerClientConnection *aConnection) {
    emit ClientSessionStart(this, aConnection);
    if (fOnClientSessionStart)
        fOnClientSessionStart(this, aConnection);
}

void TZYRCustomServerConnection::DoClientSessionStop(TZYRServerClientConnection *aConnection) {
    emit ClientSessionStop(this, aConnection);
    if (fOnClientSessionStop)
        fOnClientSessionStop(this, aConnection);
}

void TZYRCustomServerConnection::DoClientShutdownStateChange(TZYRServerClientConnection *aConnection) {
    // The slot already holds the new state, so handlers can read ShuttedDown directly.
    emit ClientShutdownStateChange(this, aConnection);
    if (fOnClientShutdownStateChange)
        fOnClientShutdownStateChange(this, aConnection);
}

void TZYRCustomServerConnection::DoClientConfigListAvailable(TZYRServerClientConnection *aConnection,
                                                             const QStringList &aList) {
    emit ClientConfigListAvailable(this, aConnection, aList);
    if (fOnClientConfigListAvailable)
        fOnClientConfigListAvailable(this, aConnection, aList);
}

void TZYRCustomServerConnection::DoClientAppsListAvailable(TZYRServerClientConnection *aConnection) {
    emit ClientAppsListAvailable(this, aConnection);
    if (fOnClientAppsListAvailable)
        fOnClientAppsListAvailable(this, aConnection);
}

void TZYRCustomServerConnection::DoClientAppKillResult(TZYRServerClientConnection *aConnection) {
    emit ClientAppKillResult(this, aConnection);
    if (fOnClientAppKillResult)
        fOnClientAppKillResult(this, aConnection);
}

void TZYRCustomServerConnection::DoClientPing(TZYRServerClientConnection *aConnection) {
    emit ClientPing(this, aConnection);
    if (fOnClientPing)
        fOnClientPing(this, aConnection);
}

void TZYRCustomServerConnection::DoServerPingTimeOut(TZYRServerClientConnection *aConnection) {
    emit ServerPingTimeOut(this, aConnection);
    // With a hook set, neither the entry nor the shutdown below takes place. All this runs inside
    // the slot's own DoServerPingTimeOut, which goes on afterwards, so a handler may close the
    // slot's connection but must not delete the slot.
    if (fOnServerPingTimeOut) {
        fOnServerPingTimeOut(this, aConnection);
        return;
    }
    // (the workstation's doing: its entry, limited with the rest of what
    // its address causes, written before its connection ends)
    const QString host = ZYRLogQuote(aConnection->RemoteHost(), 64), address = aConnection->RemoteAddress();
    aConnection->LogError(kPingTimeOut.arg(host, address).arg(ServerPingInterval()).arg(ServerPingTimeOut()), kUnit,
                          kServer + QStringLiteral("DoServerPingTimeOut"), QStringLiteral("LOG-CONTINUE"));
    aConnection->ShutDownConnection();
}

void TZYRCustomServerConnection::DoClientTicketAddCredit(TZYRServerClientConnection *aConnection,
                                                         TZYRUserTicket *aTicket) {
    emit ClientTicketAddCredit(this, aConnection, aTicket);
    if (fOnClientTicketAddCredit)
        fOnClientTicketAddCredit(this, aConnection, aTicket);
}
