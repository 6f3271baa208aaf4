/*
 * Runs the workstation's end of a link to a console over a TCP socket. Bytes read from the socket
 * pass through the frame reader, which hands over message bodies; the dispatcher routes each to a
 * handler, and the default handler acts on its reason word. The link is connected once the socket
 * is up and ready once the server says so, and a one-shot timer closes a link that does not get
 * that far. A serial number, raised at each connect and disconnect, keeps late work of an old link
 * away from the next one. Events go out as a signal first and then through an optional hook. Two
 * small threads at the end open a URL and ask browser windows to close.
 */
#include "ZYRClientConnection.h"

#include <QTcpSocket>

#include "ZYRClientConfig.h"
#include "ZYRCrypt.h"
#include "ZYRException.h"
#include "ZYRFraming.h"
#include "ZYRFunctions.h"
#include "ZYRMachine.h"
#include "ZYRProtocol.h"
#include "ZYRServerConnection.h"
#include "ZYRServerTimerSync.h"
#include "ZYRSystem.h"
#include "ZYRUserAccount.h"
#include "ZYRUserConnection.h"
#include "ZYRUserSession.h"

using namespace ZYRPlatform;

namespace {
const QString kUnit = QStringLiteral("ZYRClientConnection");
const QString kDefaultHandler = QStringLiteral("TZYRCustomClientConnection.DefaultHandler_ClientConnection_msgid");
const QString kReadPlace = QStringLiteral("TZYRClientConnection.SocketReadHandler");
const QString kErrorPlace = QStringLiteral("TZYRClientConnection.SocketErrorHandler");

QString ExceptionText(const std::exception &e) { return QString::fromUtf8(e.what()); }

// Reason words match in upper or lower case alike.
bool IsWord(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Window classes that are asked to close rather than have their program
// ended (browsers and folder windows).
bool ClosedByRequest(const QString &aLowerClass) {
    // The names here must be in lower case, because the caller lowers the class name before the
    // test.
    return aLowerClass == QLatin1String("ieframe") || aLowerClass == QLatin1String("cabinetwclass") ||
           aLowerClass == QLatin1String("cconvwndbase") || aLowerClass == QLatin1String("mozillawindowclass");
}
}

// ================================================================ component

TZYRCustomClientConnection::TZYRCustomClientConnection(QObject *aOwner) : QObject(aOwner) {
    // The connection is built even when the cipher cannot be, so Crypt may be null and code that
    // calls it must test for that.
    try {
        Crypt = new TZYRCrypt(this);
    } catch (...) {
        Crypt = nullptr;
    }
    // The clock must exist before BindUserConnection runs below, since that hands it to the user's
    // session.
    fOwnServerTime = new TZYRServerTimerSync(this);
    fServerTime = fOwnServerTime;
    fReader = new TZYRFrameReader(this);
    fReader->Receiver().SetCompleteTest([](const TZYRMessageLines &aLines) {
        return ZYRProtocol::MessageComplete(aLines, ZYRProtocol::leWorkstation);
    });
    fDispatcher = new TZYRMessageDispatcher(this);
    // The first two routes end in a default handler unless a hook takes them over; custom messages
    // have no default.
    fDispatcher->SetOnClientConnection([this](QObject *, const QString &aData) { DoClientConnection_msgid(aData); });
    fDispatcher->SetOnUserConnection([this](QObject *, const QString &aData) { DoUserConnection_msgid(aData); });
    fDispatcher->SetOnCustomMessage([this](QObject *, const QString &aData) { DoCustomMessage(aData); });
    fDispatcher->SetOnUnrecognized([this](QObject *, const QString &aData) { Unrecognized(aData); });
    fOwnSocket = new QTcpSocket(this);
    // fSocket is the socket in use and may be replaced later; fOwnSocket stays as the one that a
    // null SetSocketValue returns to.
    fSocket = fOwnSocket;
    BindSocket(fOwnSocket);
    fMachine = new TZYRMachine(this);
    fMachine->ProbeLocalNames();
    fOwnUserConnection = new TZYRUserConnection(this);
    fUserConnection = fOwnUserConnection;
    BindUserConnection(fOwnUserConnection);
    // This is the only place where the own user connection is followed. SetUserConnectionValue
    // relies on it and skips the own one, as a second call would deliver each event twice.
    FollowUserConnection(fOwnUserConnection);
    fShuttedDown = false;
    fSystem = std::make_unique<TZYRSystemEx>();
    fPingTimer = new QTimer(this);
    fPingTimer->setInterval(int(c_DefaultClientPingInterval));
    // Both ping timers end in Handler_Timer, which tells them apart by the address of the sender.
    connect(fPingTimer, &QTimer::timeout, this, [this]() { Handler_Timer(fPingTimer); });
    fPingTimeOutTimer = new QTimer(this);
    fPingTimeOutTimer->setInterval(int(c_DefaultClientPingTimeOut));
    connect(fPingTimeOutTimer, &QTimer::timeout, this, [this]() { Handler_Timer(fPingTimeOutTimer); });
    f_ClientPingEnabled = false;
    fHandshakeTimer = new QTimer(this);
    // Started by Handler_SocketConnect and stopped by HandleServerReady or DoDisconnect, so it
    // measures the whole time from connect to ready.
    fHandshakeTimer->setSingleShot(true);
    fHandshakeTimer->setInterval(c_HandshakeTimeOut);
    connect(fHandshakeTimer, &QTimer::timeout, this, [this]() { HandshakeTimedOut(); });
}

int TZYRCustomClientConnection::HandshakeTimeOut() const { return fHandshakeTimer->interval(); }

// Anything below 1 becomes 1 ms, so 0 does not mean "no limit".
void TZYRCustomClientConnection::SetHandshakeTimeOut(int Msecs) { fHandshakeTimer->setInterval(std::max(Msecs, 1)); }

void TZYRCustomClientConnection::HandshakeTimedOut() {
    // A timeout that finds the link gone or already ready has nothing left to do.
    if (!fConnected || fReady)
        return;
    LogError(QStringLiteral("Connection closed: the console did not complete the handshake within %1 ms")
                 .arg(HandshakeTimeOut()),
             kUnit, QStringLiteral("TZYRCustomClientConnection.HandshakeTimedOut"), QStringLiteral("Close the connection"));
    ShutDownConnection();
}

TZYRCustomClientConnection::~TZYRCustomClientConnection() {
    // Set before anything else, so that the event methods that test it stay silent while the link
    // is shut down and the parts are freed.
    fDestroying = true;
    try {
        if (fConnected)
            ShutDownConnection();
    } catch (...) {
    }
    // Each timer pointer is cleared after deletion because DoDisconnect tests these pointers
    // before it stops a timer.
    delete fPingTimer;
    fPingTimer = nullptr;
    delete fPingTimeOutTimer;
    fPingTimeOutTimer = nullptr;
    delete fHandshakeTimer;
    fHandshakeTimer = nullptr;
    // The user connection closes a logged-in customer now, while this object
    // is still a workstation connection that is not ready: the session's
    // last report goes to the stored session.
    if (fUserConnection && fUserConnection != fOwnUserConnection && fUserConnection->parent() == this)
        delete fUserConnection.data();
    // Freed here rather than left to the QObject base, which deletes children only after this
    // class's own members are gone.
    delete fOwnUserConnection;
    fOwnUserConnection = nullptr;
    // The socket may outlive this destructor body as a child or as somebody else's object, so its
    // signals are cut before they could reach freed members.
    if (fSocket)
        QObject::disconnect(fSocket, nullptr, this, nullptr);
    delete fDispatcher;
    fDispatcher = nullptr;
}

void TZYRCustomClientConnection::LogError(const QString &aMessage, const QString &aUnit, const QString &aLocation,
                                          const QString &aAction) const {
    // Without a logger the message is dropped.
    if (fErrorLogger)
        fErrorLogger->LogError(aMessage, aUnit, aLocation, aAction);
}

// ---------------------------------------------------------------- binding

void TZYRCustomClientConnection::BindSocket(QTcpSocket *aSocket) {
    if (!aSocket)
        return;
    // Each handler below compares its own socket with fSocket when the signal arrives, so a socket
    // that has been replaced can no longer drive this connection.
    connect(aSocket, &QAbstractSocket::stateChanged, this, [this, aSocket](QAbstractSocket::SocketState aState) {
        if (aSocket != fSocket)
            return;
        // An ordinary attempt passes through both states, so DoLookUp can run twice for one
        // OpenConnection.
        if (aState == QAbstractSocket::HostLookupState || aState == QAbstractSocket::ConnectingState)
            DoLookUp();
    });
    connect(aSocket, &QAbstractSocket::connected, this, [this, aSocket]() {
        if (aSocket == fSocket)
            Handler_SocketConnect();
    });
    connect(aSocket, &QAbstractSocket::disconnected, this, [this, aSocket]() {
        // A disconnection already handled (by ShutDownConnection or the
        // error handler) is not handled twice.
        if (aSocket == fSocket && fConnected)
            Handler_SocketDisconnect();
    });
    connect(aSocket, &QIODevice::readyRead, this, [this, aSocket]() {
        if (aSocket == fSocket)
            Handler_SocketRead();
    });
    connect(aSocket, &QAbstractSocket::errorOccurred, this, [this, aSocket](QAbstractSocket::SocketError aError) {
        if (aSocket == fSocket)
            SocketErrorOccurred(int(aError));
    });
}

void TZYRCustomClientConnection::BindUserConnection(TZYRUserConnection *u) {
    if (!u)
        return;
    // Runs for every user connection put in use, so a replacement works with the same logger and
    // server clock as the own one.
    u->SetErrorLogger(fErrorLogger);
    if (fServerTime)
        u->Session()->SetSTimer(fServerTime);
}

void TZYRCustomClientConnection::FollowUserConnection(TZYRUserConnection *u) {
    // Through its signals and its session's: their public hooks stay their
    // owners'.
    using User = TZYRCustomUserConnection;
    connect(u, &User::Open, this, [this](QObject *s) { DoUserConnectionOpen(s); });
    // Close is also the name of a call without arguments, so qOverload picks the form that carries
    // the sender.
    connect(u, qOverload<QObject *>(&User::Close), this, [this](QObject *s) { DoUserConnectionClose(s); });
    connect(u, &User::Fail, this, [this](QObject *s) { DoUserConnectionFail(s); });
    connect(u, &User::AddCredit, this, [this](QObject *s) { DoUserConnectionAddCredit(s); });
    connect(u, &User::FixCredit, this, [this](QObject *s) { DoUserConnectionFixCredit(s); });
    connect(u, &User::AccountCreated, this, [this](QObject *s) { DoUserConnectionAccountCreated(s); });
    connect(u, &User::AccountUpdated, this, [this](QObject *s) { DoUserConnectionAccountUpdated(s); });
    // The user connection is the sender; the session is passed on.
    connect(u, &User::SessionStart, this, [this, u]() { DoUserSessionStart(u->Session()); });
    connect(u, &User::SessionStop, this, [this, u]() { DoUserSessionStop(u->Session()); });
    // No object is passed on here; the event names this connection as its sender.
    connect(u, &User::SessionWarnCredit, this, [this]() { DoUserSessionWarnCredit(); });
    // The session's own credit events come here directly.
    connect(u->Session(), &TZYRCustomUserSession::CreditChange, this,
            [this](QObject *s) { DoUserSessionCreditChange(s); });
    connect(u->Session(), &TZYRCustomUserSession::CreditEmpty, this,
            [this](QObject *s) { DoUserSessionCreditEmpty(s); });
}

void TZYRCustomClientConnection::UnfollowUserConnection(TZYRUserConnection *u) {
    // Undoes both groups of links made by FollowUserConnection. The session needs its own call
    // because its credit signals were connected directly.
    u->disconnect(this);
    u->Session()->disconnect(this);
}

// ------------------------------------------------------------- properties

void TZYRCustomClientConnection::SetErrorLoggerValue(TZYRErrorLogger *Value) {
    fErrorLogger = Value;
    // The receiver and the user connection in use get the logger now; one put in use later gets it
    // from BindUserConnection.
    fReader->Receiver().SetErrorLogger(Value);
    if (TZYRUserConnection *u = GetUserConnection())
        u->SetErrorLogger(Value);
}

// Without a socket the address reads as empty and cannot be set; the port behaves the same way and
// reads as 0.
QString TZYRCustomClientConnection::GetServerAddress() const { return fSocket ? fServerAddress : QString(); }

void TZYRCustomClientConnection::SetServerAddressValue(const QString &Value) {
    if (fSocket)
        fServerAddress = Value;
}

int TZYRCustomClientConnection::GetServerPort() const { return fSocket ? fServerPort : 0; }

void TZYRCustomClientConnection::SetServerPortValue(int Value) {
    if (fSocket)
        fServerPort = Value;
}

void TZYRCustomClientConnection::SetShuttedDownValue(bool Value) {
    // The state is kept even when the message cannot go out. HandleServerReady sends it again with
    // ClientReady, so the console learns it once the link is ready.
    fShuttedDown = Value;
    Send(ZYRProtocol::ClientShutdownState(Value)); // nothing goes out while not connected
    DoShutdownStateChange();
}

void TZYRCustomClientConnection::SetClientPingEnabledValue(bool Value) {
    f_ClientPingEnabled = Value;
    // Starting a timer that already runs begins its interval anew, so the next ping is a full
    // interval away.
    if (Value)
        fPingTimer->start();
    else
        fPingTimer->stop();
}

quint32 TZYRCustomClientConnection::GetClientPingInterval() const { return quint32(fPingTimer->interval()); }

void TZYRCustomClientConnection::SetClientPingIntervalValue(quint32 Value) {
    // QTimer takes an int, so large values are cut to 2147483647. Without the limit 3000000000
    // would turn into -1294967296.
    fPingTimer->setInterval(int(std::min<quint32>(Value, INT32_MAX)));
}

quint32 TZYRCustomClientConnection::GetClientPingTimeOut() const { return quint32(fPingTimeOutTimer->interval()); }

void TZYRCustomClientConnection::SetClientPingTimeOutValue(quint32 Value) {
    fPingTimeOutTimer->setInterval(int(std::min<quint32>(Value, INT32_MAX)));
}

TZYRUserConnection *TZYRCustomClientConnection::GetUserConnection() const {
    // The own user connection steps in when none is set. The result can still be null during
    // destruction, which is why callers test it.
    return fUserConnection ? fUserConnection.data() : fOwnUserConnection;
}

void TZYRCustomClientConnection::SetUserConnectionValue(TZYRUserConnection *Value) {
    // Null means "go back to the own one".
    if (!Value)
        Value = fOwnUserConnection;
    // Only an object without owner is adopted. The destructor frees the replacement in use by this
    // same parent test, so one that belongs to someone else is left to its owner.
    if (Value && !Value->parent())
        Value->setParent(this);
    TZYRUserConnection *former = fUserConnection;
    fUserConnection = Value;
    // The own user connection is followed for good, a replacement while it
    // is in use.
    if (former != Value) {
        // The former replacement is unhooked but not freed; if it was adopted, it stays a child of
        // this object.
        if (former && former != fOwnUserConnection)
            UnfollowUserConnection(former);
        if (Value != fOwnUserConnection)
            FollowUserConnection(Value);
    }
    // Done also when the same object is set again, which refreshes its logger and clock.
    BindUserConnection(Value);
}

TZYRServerTimerSync *TZYRCustomClientConnection::GetServerTime() const {
    return fServerTime ? fServerTime.data() : fOwnServerTime;
}

void TZYRCustomClientConnection::SetServerTimeValue(TZYRServerTimerSync *Value) {
    // Null brings back the own clock, which lives as long as this object.
    if (!Value)
        Value = fOwnServerTime;
    if (!Value->parent())
        Value->setParent(this);
    fServerTime = Value;
    // The session keeps its own reference to the clock and has to be told of the new one, or it
    // would go on with the former.
    if (TZYRUserConnection *u = GetUserConnection())
        u->Session()->SetSTimer(Value);
}

void TZYRCustomClientConnection::SetSocketValue(QTcpSocket *Value) {
    if (!Value)
        Value = fOwnSocket;
    // Binding the same socket again would connect its signals twice and handle each event twice.
    if (Value == fSocket)
        return;
    if (fSocket)
        QObject::disconnect(fSocket, nullptr, this, nullptr);
    if (!Value->parent())
        Value->setParent(this);
    fSocket = Value;
    BindSocket(Value);
}

// ------------------------------------------------------------- operations

void TZYRCustomClientConnection::OpenConnection() {
    if (fConnected || !fSocket)
        return;
    try {
        // abort leaves the socket unconnected at once, so the next test lets the new attempt
        // through.
        if (fSocket->state() == QAbstractSocket::ClosingState)
            fSocket->abort(); // the former link is still flushing: drop it
        if (fSocket->state() != QAbstractSocket::UnconnectedState)
            return; // a connection is already under way
        // Drops a message begun on an earlier link, so that its first half is not joined to new
        // data.
        fReader->Receiver().Reset();
        const QString host = fServerAddress.isEmpty() ? c_DefaultClientServerHost : fServerAddress;
        // Port 0 or 70000 is refused here; cut to 16 bits, 70000 would become port 4464. The
        // exception is caught below, so the caller sees a log entry and no connection.
        if (fServerPort <= 0 || fServerPort > 65535)
            throw EZYRInvalidValue(QStringLiteral("Invalid server port: %1").arg(fServerPort));
        // Returns before the link is up; success and failure arrive later through the socket's
        // signals.
        fSocket->connectToHost(host, quint16(fServerPort));
    } catch (const std::exception &e) {
        LogError(ExceptionText(e), QStringLiteral("ClientConnection"),
                 QStringLiteral("TZYRCustomClientConnection.OpenConnection"), QStringLiteral("Exit"));
    }
}

void TZYRCustomClientConnection::ShutDownConnection() {
    // The socket may have ended without the handler having run, so a link still marked as
    // connected is wound up here.
    if (!fSocket || fSocket->state() == QAbstractSocket::UnconnectedState) {
        if (fConnected)
            Handler_SocketDisconnect();
        return;
    }
    // Read beforehand, because disconnectFromHost may change the state at once.
    const bool wasConnected = fSocket->state() == QAbstractSocket::ConnectedState;
    if (wasConnected)
        fSocket->disconnectFromHost(); // what was written still goes out
    else
        fSocket->abort();
    // With nothing left to write, the disconnected signal may already have run the handler and
    // cleared fConnected. With data still waiting, the handler runs here and the later signal is
    // ignored. An attempt that never got connected raises no usable signal, so it is also wound up
    // here.
    if (fConnected || !wasConnected)
        Handler_SocketDisconnect();
}

bool TZYRCustomClientConnection::Send(const QString &aData) {
    // False means that nothing was queued. After an overflow every send fails until the next
    // connect clears the flag.
    if (!fConnected || !fSocket || fSocket->state() != QAbstractSocket::ConnectedState || fUnsentOverflow)
        return false;
    const QByteArray bytes = ZYRFraming::EncodeFrame(aData, Crypt);
    // Counts the new frame together with what already waits, so one large frame can pass the limit
    // by itself.
    if (fSocket->bytesToWrite() + bytes.size() > c_FrameMaxUnsent) {
        // The console does not read what it is sent: the link is closed
        // once the current handler has returned, and what waits goes with it.
        fUnsentOverflow = true;
        LogError(QStringLiteral("Connection closed: %1 bytes wait to be written, the console does not read them")
                     .arg(fSocket->bytesToWrite()),
                 kUnit, QStringLiteral("TZYRCustomClientConnection.Send"), QStringLiteral("Close the connection"));
        // Ties the queued close to this link. If serial 3 is kept, the link ends (4) and a new one
        // connects (5) before the call runs, 3 no longer matches and the new link is left alone.
        const quint64 serial = fConnectionSerial;
        QMetaObject::invokeMethod(
            this,
            [this, serial]() {
                if (serial == fConnectionSerial && fConnected) {
                    if (fSocket)
                        fSocket->abort();
                    // abort normally runs the disconnect handler through the signal; this covers
                    // the case where it did not.
                    if (fConnected)
                        Handler_SocketDisconnect();
                }
            },
            Qt::QueuedConnection);
        return false;
    }
    // True means that the socket took all the bytes into its buffer, not that the console has
    // received them.
    return fSocket->write(bytes) == bytes.size();
}

bool TZYRCustomClientConnection::SendServerMessage(const QString &msg) {
    // Send alone would accept the message on any connected link; this test holds it back until the
    // server has declared the link ready.
    if (!fReady)
        return false;
    return Send(ZYRProtocol::InfoMessage(msg));
}

void TZYRCustomClientConnection::RequestSQList() {
    if (fReady)
        Send(ZYRProtocol::GetSecretQuestionsListRequest());
}

void TZYRCustomClientConnection::RequestCreateAccount(const TZYRUserAccount *aAccount) {
    // A null account is ignored. There is no ready test here, so Send's own conditions decide
    // whether the request goes out.
    if (aAccount)
        Send(ZYRProtocol::GeneralCreateAccount(aAccount->SaveToStringList()));
}

void TZYRCustomClientConnection::RequestUpdateAccount(const TZYRUserAccount *aAccount) {
    if (aAccount)
        Send(ZYRProtocol::GeneralUpdateAccount(aAccount->SaveToStringList()));
}

int TZYRCustomClientConnection::DataSplit(const QString &aText, QStringList &aBodies) {
    return ZYRFraming::DataSplit(aText, aBodies);
}

// -------------------------------------------------------- socket handlers

void TZYRCustomClientConnection::Handler_SocketConnect() {
    // Raised before the reader gets its callback, so bodies of this link carry the new number.
    ++fConnectionSerial;
    fReader->Receiver().Reset();
    const quint64 serial = fConnectionSerial;
    // The callback is renewed for each link with its serial. When a message closes the link, the
    // serial changes and the bodies that follow it from the same data are dropped.
    fReader->SetOnBody([this, serial](const QString &aBody) {
        if (serial == fConnectionSerial)
            HandleBody(aBody);
    });
    if (fSocket) {
        // Sends small frames at once instead of holding them back to be joined with later ones.
        fSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // One read event takes a bounded chunk; the rest waits in the system.
        fSocket->setReadBufferSize(c_FrameReadChunk);
    }
    // The flags are set before DoConnect, so a listener can already send from its connect handler.
    fConnected = true;
    fReady = false;
    fUnsentOverflow = false;
    // From here the server has HandshakeTimeOut milliseconds to declare the link ready.
    fHandshakeTimer->start();
    // A workstation working on a local account leaves it as soon as the
    // console can be reached.
    TZYRUserConnection *u = GetUserConnection();
    if (u && u->Connected() && u->Session()->SessionType() == stLocalAccount)
        u->Close();
    DoConnect();
}

void TZYRCustomClientConnection::Handler_SocketDisconnect() {
    // What arrived before the close is still handled, in order.
    try {
        // This must come while fConnected is still true, since answers to these last messages and
        // the serial test in the reader's callback depend on the link's state.
        if (fConnected && fSocket && fSocket->bytesAvailable() > 0)
            fReader->Receive(fSocket->readAll());
        // Tested again because a message just handled may itself have shut the link down.
        if (fConnected)
            fReader->Flush();
    } catch (const std::exception &e) {
        LogError(ExceptionText(e), kUnit, kReadPlace, QStringLiteral("free objects and exit"));
    }
    // Lowered before DoDisconnect, so a listener that calls OpenConnection from there passes its
    // fConnected test.
    fConnected = false;
    fReady = false;
    // Makes the reader's callback and a queued overflow close of the ended link stale.
    ++fConnectionSerial;
    fReader->Receiver().Reset();
    DoDisconnect();
}

void TZYRCustomClientConnection::SocketErrorOccurred(int aSocketError) {
    TZYRClientSocketErrorKind kind = ceGeneral;
    switch (QAbstractSocket::SocketError(aSocketError)) {
    case QAbstractSocket::RemoteHostClosedError:
        return; // an ordinary end of the link: the disconnection handler has it
    case QAbstractSocket::HostNotFoundError:
        kind = ceLookup;
        break;
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::NetworkError:
        // The same error means a failed attempt before the link is up and a lost link afterwards.
        kind = fConnected ? ceDisconnect : ceConnect;
        break;
    case QAbstractSocket::DatagramTooLargeError:
    case QAbstractSocket::TemporaryError:
        kind = ceSend;
        break;
    default:
        // A connected link counts as lost and an idle or absent socket as a failed attempt. While
        // an attempt is still under way the error stays general, which is logged without running
        // the disconnect handler.
        kind = (fConnected || !fSocket || fSocket->state() == QAbstractSocket::UnconnectedState)
                   ? (fConnected ? ceDisconnect : ceConnect)
                   : ceGeneral;
        break;
    }
    // A copy, because the handler takes the code by reference and sets it to 0.
    int code = aSocketError;
    Handler_SocketError(kind, code);
}

void TZYRCustomClientConnection::Handler_SocketError(TZYRClientSocketErrorKind ErrorEvent, int &ErrorCode) {
    const QString code = QString::number(ErrorCode);
    switch (ErrorEvent) {
    case ceGeneral:
        if (!fDestroying)
            LogError(code + QStringLiteral("/General"), kUnit, kErrorPlace, QStringLiteral("Exit"));
        break;
    case ceSend:
        if (!fDestroying)
            LogError(code + QStringLiteral("/Send"), kUnit, kErrorPlace, QStringLiteral("Exit"));
        break;
    case ceReceive:
        if (!fDestroying)
            LogError(code + QStringLiteral("/Receive"), kUnit, kErrorPlace, QStringLiteral("Exit"));
        break;
    case ceConnect:
    case ceDisconnect:
        if (!fDestroying) {
            // Runs before the log entry and clears fConnected, so the socket's own disconnected
            // signal is not handled a second time. A refused connection has Qt's code 0 and is
            // logged as "0/Connect".
            Handler_SocketDisconnect();
            LogError(code + (ErrorEvent == ceConnect ? QStringLiteral("/Connect") : QStringLiteral("/Disconnect")),
                     kUnit, kErrorPlace, QStringLiteral("Call SocketDisconnectHandler and Exit"));
        }
        break;
    default:
        if (!fDestroying)
            LogError(QStringLiteral("Unknow socket error"), kUnit, kErrorPlace, QStringLiteral("Log and exit"));
        break;
    }
    // Done for every kind of error, so the user connection does not stay busy after one that left
    // the link open.
    if (TZYRUserConnection *u = GetUserConnection())
        u->SetBusy(false);
    DoSocketError();
    ErrorCode = 0;
}

void TZYRCustomClientConnection::Handler_SocketRead() {
    if (!fSocket)
        return;
    try {
        // The data may hold a part of a message or several messages; what is incomplete stays in
        // the reader until the next read.
        fReader->Receive(fSocket->readAll());
    } catch (const std::exception &e) {
        LogError(ExceptionText(e), kUnit, kReadPlace, QStringLiteral("free objects and exit"));
    }
}

void TZYRCustomClientConnection::HandleBody(const QString &aBody) {
    // Each message is handled by itself: a failure ends that message only.
    try {
        // Nothing thrown by a handler leaves this method, so the reader can go on with the next
        // body.
        fDispatcher->Dispatch(aBody);
    } catch (const std::exception &e) {
        LogError(ExceptionText(e), kUnit, kReadPlace, QStringLiteral("free objects and exit"));
    } catch (...) {
        LogError(QStringLiteral("Unknown exception"), kUnit, kReadPlace, QStringLiteral("free objects and exit"));
    }
}

void TZYRCustomClientConnection::Unrecognized(const QString &aBody) {
    // The body goes through ZYRMaskSecrets before it reaches the log; keep that step when the text
    // is changed.
    LogError(QStringLiteral("Message not recognized := ") + ZYRMaskSecrets(aBody), kUnit,
             QStringLiteral("TZYRCustomClientConnection.Handler_SocketRead"),
             QStringLiteral("Log and continue messages loop"));
}

// ------------------------------------------------------- message handling

void TZYRCustomClientConnection::DefaultHandler_ClientConnection_msgid(QObject *, const QString &aData) {
    using namespace ZYRProtocol;
    try {
        const QStringList lines = Lines(aData);
        const QString reason = MessageReason(lines);
        auto is = [&reason](const QString &aReason) { return IsWord(reason, aReason); };
        // The reasons are tried in order and the first match ends the search.
        if (is(c_SERVER_HANDSHAKE)) {
            HandleServerHandshake(lines);
        } else if (is(c_SERVER_READY)) {
            HandleServerReady(lines);
        } else if (is(c_cmdCLOSE_CLIENT_CONNECTION)) {
            // Closes before logging, so the entry is written after the disconnect event.
            ShutDownConnection();
            LogError(QStringLiteral("Server sends the command to shutdown connection"), kUnit, kDefaultHandler,
                     QStringLiteral("Log"));
        } else if (is(c_cmdCLOSE_CLIENT_MODULE)) {
            DoQueryCloseClientModule();
        } else if (is(c_cmdLAUNCH_CLIENT_MODULE)) {
            DoQueryLaunchClientModule();
        } else if (is(c_cmdCLOSE_USER_CONNECTION)) {
            // Closes the user connection and keeps the link to the console; the next branch closes
            // only the session inside it.
            if (TZYRUserConnection *u = GetUserConnection())
                u->Close();
        } else if (is(c_cmdCLOSE_USER_SESSION)) {
            if (TZYRUserConnection *u = GetUserConnection())
                u->Session()->Close();
        } else if (is(c_cmdREBOOT_WORKSTATION)) {
            DoQueryRebootWorkStation();
        } else if (is(c_cmdSHUTDOWN_WORKSTATION)) {
            DoQueryShutdownWorkStation();
        } else if (is(c_GET_CONFIG_LIST)) {
            TZYRClientConfig config;
            Send(GetConfigListReply(config.SaveToStringList()));
        } else if (is(c_SET_CONFIG_LIST)) {
            TZYRClientConfig config;
            // The whole message is passed on, including the lines that carry its reason.
            config.LoadFromStringList(lines);
        } else if (is(c_GET_SECRETQUESTIONS_LIST)) {
            // The list is replaced before the event, so listeners read the new one.
            fSecretQuestionList = ReadSecretQuestionsList(lines);
            DoSecretQuestionListAvailable();
        } else if (is(c_INFOMESSAGE)) {
            DoInfoMessage(ReadInfoMessage(lines));
        } else if (is(c_GET_RUNNING_APPLICATIONS_LIST)) {
            HandleRunningApplications();
        } else if (is(c_TERMINATE_APPLICATION)) {
            HandleTerminateApplication(lines);
        } else if (is(c_CLIENT_PING)) {
            // The console's answer to ClientPing ends the wait; Handler_Timer starts it again with
            // the next ping.
            fPingTimeOutTimer->stop();
        } else if (is(c_SERVER_PING)) {
            // The ping goes back word for word, before any listener runs and could delay it.
            Send(aData);
            DoServerPing();
        } else if (TZYRUserConnection *u = GetUserConnection()) {
            // What no branch above knows is left to the user connection.
            u->ProcessMessage(this, aData);
        }
    } catch (const std::exception &e) {
        LogError(ExceptionText(e), kUnit, QStringLiteral("ClientConnection_MsgIDDefaultHandler"),
                 QStringLiteral("free objects and exit"));
    }
}

void TZYRCustomClientConnection::HandleServerHandshake(const QStringList &aLines) {
    // A missing or malformed date ends the handshake here, unanswered.
    const ZYRProtocol::TZYRServerHandshakeFields f = ZYRProtocol::ReadServerHandshake(aLines);
    // The clock is set before the event and the reply, so listeners already work with the
    // console's time.
    GetServerTime()->SetsDateTime(f.SvrDateTime);
    if (TZYRUserConnection *u = GetUserConnection()) {
        // The session may have been given a clock other than GetServerTime's, so its own is set
        // too. When both are the same one, it just gets the same date twice.
        if (TZYRServerTimerSync *clock = u->Session()->STimer())
            clock->SetsDateTime(f.SvrDateTime);
    }
    fServerInfos = f.ServerInfos;
    // Listeners can change fClientInfos here, before the reply is sent.
    DoHandShake(fClientInfos);
    Send(ZYRProtocol::ClientHandshake(fMachine->SaveToStringList()));
}

void TZYRCustomClientConnection::HandleServerReady(const QStringList &aLines) {
    const ZYRProtocol::TZYRServerReadyFields f = ZYRProtocol::ReadServerReady(aLines);
    if (f.ReadyValue) {
        // Set before the answer goes out; from now on the methods that need a ready link send.
        fReady = true;
        fHandshakeTimer->stop();
        TZYRClientConfig config;
        // Tells the console the shutdown state and the configuration, either of which may have
        // changed while there was no link.
        Send(ZYRProtocol::ClientReady(fShuttedDown, config.SaveToStringList()));
    } else {
        // A refusal closes the link, and the server's comment is logged as the reason.
        fReady = false;
        ShutDownConnection();
        LogError(QStringLiteral("Authentication sequence aborted by server::") + f.ReadyComment, kUnit, kDefaultHandler,
                 QStringLiteral("Log"));
    }
    // Called after a refusal too. After an acceptance it comes behind ClientReady, so a stored
    // session is replayed only after that message.
    DoReady();
}

void TZYRCustomClientConnection::HandleRunningApplications() {
    QStringList names;
    QList<quint32> handles;
    QString failure;
    try {
        // Rebuilds the task list that HandleTerminateApplication later searches by window handle.
        fSystem->Refresh();
        for (int i = 0; i < fSystem->Count(); ++i) {
            const TZYRTaskEx *task = fSystem->Items(i);
            names.append(task->Caption());
            // Entry i of the handles belongs to entry i of the names. Window handles have 32
            // significant bits, so the shorter type loses nothing.
            handles.append(quint32(task->WindowHandle()));
        }
    } catch (const std::exception &e) {
        failure = ExceptionText(e);
    }
    // Sent also after a failure, with what was gathered.
    Send(ZYRProtocol::GetRunningApplicationsListReply(names, handles));
    // Thrown again only after the reply, so the default handler logs the failure and the console
    // still gets its answer.
    if (!failure.isEmpty())
        throw EZYRException(failure);
}

void TZYRCustomClientConnection::HandleTerminateApplication(const QStringList &aLines) {
    try {
        const ZYRProtocol::TZYRTerminateApplicationFields f = ZYRProtocol::ReadTerminateApplicationRequest(aLines);
        const TZYRWindowHandle handle = f.Handle;
        bool success = false;
        // Success here means that the close request was posted; the window itself may still ask
        // its user or stay open.
        if (ClosedByRequest(GetWindowClassName(handle).toLower()))
            success = Windows().PostClose(handle);
        else
            // Only a program of the last list the console asked for.
            success = handle != 0 && fSystem->TerminateByWindowHandle(handle);
        // The notice appears only when the request succeeded and the console asked for it.
        if (success && f.Notify)
            DoInfoMessage(c_ApplicationClosedByServer);
        Send(ZYRProtocol::TerminateApplicationReply(success));
    } catch (...) {
        // The console gets an answer even on failure, one without a result; the exception then
        // goes on to the default handler, which logs it.
        Send(ZYRProtocol::TerminateApplicationReplyWithoutResult());
        throw;
    }
}

void TZYRCustomClientConnection::ReplayStoredSession() {
    TZYRClientConfig config;
    QString stored = config.StoredSession();
    // The usual case: no session was left to report.
    if (stored.isEmpty())
        return;
    // Decrypts the text in place. Without a cipher it is sent as it was stored.
    if (Crypt)
        Crypt->Decrypt(stored);
    TZYRUserConnection *u = GetUserConnection();
    // The second value tells whether a user is connected at the moment of the replay.
    Send(ZYRProtocol::StoredSessionReplay(stored, u && u->Connected()));
    // Sent once, whether the send went out or not.
    config.setStoredSession(QString());
}

void TZYRCustomClientConnection::Handler_Timer(QObject *Sender) {
    try {
        if (!Sender)
            return;
        if (Sender == fPingTimer) {
            // DoReady starts this timer whether pings are enabled or not; when they are not, the
            // first tick stops it here.
            if (!f_ClientPingEnabled) {
                fPingTimer->stop();
                return;
            }
            // Skips this tick only; the timer goes on.
            if (!fReady)
                return;
            Send(ZYRProtocol::ClientPing());
            // A running wait is not started again, so it counts from the first unanswered ping.
            // With pings every 10 s and a limit of 25 s, a ping sent at 10 s times out at 35 s,
            // although others followed at 20 s and 30 s.
            if (!fPingTimeOutTimer->isActive())
                fPingTimeOutTimer->start();
        } else if (Sender == fPingTimeOutTimer) {
            DoClientPingTimeOut();
        }
    } catch (const std::exception &e) {
        LogError(ExceptionText(e), kUnit, QStringLiteral("TZYRCustomClientConnection.Handler_Timer"),
                 QStringLiteral("Log"));
    }
}

// ---------------------------------------------------------------- events

void TZYRCustomClientConnection::DoLookUp() {
    // Where this test stands in the event methods, neither signal nor hook runs once the
    // destructor has begun, since listeners would meet a half-freed object.
    if (fDestroying)
        return;
    emit LookUp(this);
    if (fOnLookUp)
        fOnLookUp(this);
}

void TZYRCustomClientConnection::DoConnect() {
    if (fDestroying)
        return;
    emit Connect(this);
    if (fOnConnect)
        fOnConnect(this);
}

void TZYRCustomClientConnection::DoDisconnect() {
    // The timers are tested because the destructor clears these pointers.
    if (fPingTimer)
        fPingTimer->stop();
    // A ping of the link that ended must not close the next one.
    if (fPingTimeOutTimer)
        fPingTimeOutTimer->stop();
    if (fHandshakeTimer)
        fHandshakeTimer->stop();
    // A request cut off by the disconnection must not leave the user connection busy.
    if (TZYRUserConnection *u = GetUserConnection())
        u->SetBusy(false);
    // The clean-up above is done even during destruction; only the announcement is left out.
    if (fDestroying)
        return;
    emit Disconnect(this);
    if (fOnDisconnect)
        fOnDisconnect(this);
}

void TZYRCustomClientConnection::DoClientConnection_msgid(const QString &aData) {
    emit ClientConnection_msgid(this, aData);
    // A hook takes the place of the default handler, so with one set, handshake and pings are
    // answered only if the hook sees to it. The signal changes nothing in this.
    if (fOnClientConnection_msgid)
        fOnClientConnection_msgid(this, aData);
    else
        DefaultHandler_ClientConnection_msgid(this, aData);
}

void TZYRCustomClientConnection::DoUserConnection_msgid(const QString &aData) {
    emit UserConnection_msgid(this, aData);
    // Without a hook, user messages take the same default handler, whose last branch passes them
    // to the user connection.
    if (fOnUserConnection_msgid)
        fOnUserConnection_msgid(this, aData);
    else
        DefaultHandler_ClientConnection_msgid(this, aData);
}

void TZYRCustomClientConnection::DoReady() {
    // The original paused the main thread for 100 ms here; the console's
    // receiver takes back-to-back messages, so nothing waits.
    fPingTimer->start();
    // Replayed before the ready event, so the old session's report goes out ahead of anything a
    // listener sends from there.
    if (fReady)
        ReplayStoredSession();
    if (fDestroying)
        return;
    emit Ready(this);
    if (fOnReady)
        fOnReady(this);
}

void TZYRCustomClientConnection::DoHandShake(QStringList &aInfos) {
    if (fDestroying)
        return;
    // The list goes by reference: the hook sees what signal listeners changed, and the result
    // stays with the caller.
    emit HandShake(this, aInfos);
    if (fOnHandShake)
        fOnHandShake(this, aInfos);
}

void TZYRCustomClientConnection::DoCustomMessage(const QString &aData) {
    if (fDestroying)
        return;
    // There is no default action, so a custom message nobody listens for is dropped.
    emit CustomMessage(this, aData);
    if (fOnCustomMessage)
        fOnCustomMessage(this, aData);
}

void TZYRCustomClientConnection::DoSocketError() {
    emit SocketError(this);
    if (fOnSocketError)
        fOnSocketError(this);
}

void TZYRCustomClientConnection::DoQueryCloseClientModule() {
    if (fDestroying)
        return;
    // Only announces the request. Closing the module is left to the listener, and the same holds
    // for the launch, reboot and shutdown requests that follow.
    emit QueryCloseClientModule(this);
    if (fOnQueryCloseClientModule)
        fOnQueryCloseClientModule(this);
}

void TZYRCustomClientConnection::DoQueryLaunchClientModule() {
    if (fDestroying)
        return;
    emit QueryLaunchClientModule(this);
    if (fOnQueryLaunchClientModule)
        fOnQueryLaunchClientModule(this);
}

void TZYRCustomClientConnection::DoQueryRebootWorkStation() {
    if (fDestroying)
        return;
    emit QueryRebootWorkStation(this);
    if (fOnQueryRebootWorkStation)
        fOnQueryRebootWorkStation(this);
}

void TZYRCustomClientConnection::DoQueryShutdownWorkStation() {
    if (fDestroying)
        return;
    emit QueryShutdownWorkStation(this);
    if (fOnQueryShutdownWorkStation)
        fOnQueryShutdownWorkStation(this);
}

void TZYRCustomClientConnection::DoUserConnectionAccountCreated(QObject *Sender) {
    if (fDestroying)
        return;
    // The sender passed on is the user connection, not this object, so a listener can read the
    // account from it.
    emit UserConnectionAccountCreated(Sender);
    if (fOnUserConnectionAccountCreated)
        fOnUserConnectionAccountCreated(Sender);
}

void TZYRCustomClientConnection::DoUserConnectionAccountUpdated(QObject *Sender) {
    if (fDestroying)
        return;
    emit UserConnectionAccountUpdated(Sender);
    if (fOnUserConnectionAccountUpdated)
        fOnUserConnectionAccountUpdated(Sender);
}

void TZYRCustomClientConnection::DoUserConnectionAddCredit(QObject *Sender) {
    if (fDestroying)
        return;
    emit UserConnectionAddCredit(Sender);
    if (fOnUserConnectionAddCredit)
        fOnUserConnectionAddCredit(Sender);
}

void TZYRCustomClientConnection::DoUserConnectionFixCredit(QObject *Sender) {
    if (fDestroying)
        return;
    emit UserConnectionFixCredit(Sender);
    if (fOnUserConnectionFixCredit)
        fOnUserConnectionFixCredit(Sender);
}

void TZYRCustomClientConnection::DoUserConnectionClose(QObject *Sender) {
    if (fDestroying)
        return;
    // The destructor frees a user connection that may still be logged in; the test above keeps
    // that closing from the listeners.
    emit UserConnectionClose(Sender);
    if (fOnUserConnectionClose)
        fOnUserConnectionClose(Sender);
}

void TZYRCustomClientConnection::DoUserConnectionFail(QObject *Sender) {
    if (fDestroying)
        return;
    emit UserConnectionFail(Sender);
    if (fOnUserConnectionFail)
        fOnUserConnectionFail(Sender);
}

void TZYRCustomClientConnection::DoUserConnectionOpen(QObject *Sender) {
    if (fDestroying)
        return;
    emit UserConnectionOpen(Sender);
    if (fOnUserConnectionOpen)
        fOnUserConnectionOpen(Sender);
}

void TZYRCustomClientConnection::DoUserSessionStart(QObject *Sender) {
    if (fDestroying)
        return;
    // The sender here is the session, passed in by FollowUserConnection in place of the user
    // connection.
    emit UserSessionStart(Sender);
    if (fOnUserSessionStart)
        fOnUserSessionStart(Sender);
}

void TZYRCustomClientConnection::DoUserSessionStop(QObject *Sender) {
    if (fDestroying)
        return;
    emit UserSessionStop(Sender);
    if (fOnUserSessionStop)
        fOnUserSessionStop(Sender);
}

void TZYRCustomClientConnection::DoUserSessionCreditChange(QObject *Sender) {
    if (fDestroying)
        return;
    // Comes straight from the session's own signal, without passing through the user connection.
    emit UserSessionCreditChange(Sender);
    if (fOnUserSessionCreditChange)
        fOnUserSessionCreditChange(Sender);
}

void TZYRCustomClientConnection::DoUserSessionCreditEmpty(QObject *Sender) {
    if (fDestroying)
        return;
    emit UserSessionCreditEmpty(Sender);
    if (fOnUserSessionCreditEmpty)
        fOnUserSessionCreditEmpty(Sender);
}

void TZYRCustomClientConnection::DoUserSessionWarnCredit() {
    // Names this connection as the sender, unlike the other session events.
    emit UserSessionWarnCredit(this);
    if (fOnUserSessionWarnCredit)
        fOnUserSessionWarnCredit(this);
}

void TZYRCustomClientConnection::DoShutdownStateChange() {
    // Raised at each assignment of the state, also when the value is the same as before.
    emit ShutdownStateChange(this);
    if (fOnShutdownStateChange)
        fOnShutdownStateChange(this);
}

void TZYRCustomClientConnection::DoSecretQuestionListAvailable() {
    emit SecretQuestionListAvailable(this);
    if (fOnSecretQuestionListAvailable)
        fOnSecretQuestionListAvailable(this);
}

void TZYRCustomClientConnection::DoInfoMessage(const QString &aText) {
    if (fDestroying)
        return;
    // Carries both messages from the console and the local notice that it closed a program.
    emit InfoMessage(this, aText);
    if (fOnInfoMessage)
        fOnInfoMessage(this, aText);
}

void TZYRCustomClientConnection::DoClientPingTimeOut() {
    // The timer repeats by nature, so it is stopped by hand to report once; the next ping starts
    // it again.
    fPingTimeOutTimer->stop();
    emit ClientPingTimeOut(this);
    if (fOnClientPingTimeOut) {
        // A hook decides alone what happens next: the link stays open unless the hook closes it.
        fOnClientPingTimeOut(this);
        return;
    }
    // Without a hook the silent link is closed. The disconnect event comes before the log entry,
    // which gives both intervals in milliseconds.
    ShutDownConnection();
    LogError(QStringLiteral("Connection shutted down because timeout default handler (pi=%1 to=%2)")
                 .arg(GetClientPingInterval())
                 .arg(GetClientPingTimeOut()),
             QStringLiteral("ZYRCLientConnection"), QStringLiteral("TZYRCustomClientConnection.DoClientPingTimeOut"),
             QStringLiteral("Log"));
}

void TZYRCustomClientConnection::DoServerPing() {
    // Raised after the ping has been sent back, so a slow listener does not hold up the answer.
    emit ServerPing(this);
    if (fOnServerPing)
        fOnServerPing(this);
}

// ================================================================ threads

TZYROpenUrl::TZYROpenUrl(const QString &Url, bool CreateSuspended, bool UseIE) : fUseIE(UseIE), fUrl(Url) {
    // The thread object frees itself after it has finished, so whoever created it must not delete
    // it then or keep using the pointer.
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    // When created suspended, it does nothing, and does not free itself, until someone calls
    // start.
    if (!CreateSuspended)
        start();
}

void TZYROpenUrl::run() {
    // An exception that left run would end the whole program, so a failed attempt to open the
    // address is dropped silently.
    try {
        OpenUrl(fUrl, false);
    } catch (...) {
    }
}

TZYRCloseNavigators::TZYRCloseNavigators(bool CreateSuspended) {
    // Frees itself in the same way as TZYROpenUrl, so its result has to be read before that
    // happens.
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    if (!CreateSuspended)
        start();
}

int TZYRCloseNavigators::CloseNavigators() {
    int count = 0;
    // Holds the shared handle list from here to its end.
    TZYRWindowEnumeration enumeration;
    for (TZYRWindowHandle h : enumeration.Handles()) {
        QString cls;
        // A window whose class name cannot be read, for instance because it has just closed, is
        // passed over.
        if (!LowerClassName(h, cls))
            continue;
        // The names are compared whole, except the last, which may stand anywhere in the class
        // name. Folder windows, which ClosedByRequest accepts, are left alone here.
        if (cls == QLatin1String("ieframe") || cls == QLatin1String("mozillauiwindowclass") ||
            cls == QLatin1String("chrome_widgetwin_0") || cls == QLatin1String("opera") ||
            cls == QLatin1String("mozillawindowclass") || cls.contains(QLatin1String("tfrmavantbrowser"))) {
            // Counts the requests that were posted, not the windows that really closed.
            if (Windows().PostClose(h))
                ++count;
        }
    }
    return count;
}

void TZYRCloseNavigators::run() {
    // Set first, so the number reads 0 while the work is going on and also if it fails.
    fNumber.storeRelease(0);
    try {
        // Stored in one step at the end, so another thread never reads a partial count.
        fNumber.storeRelease(CloseNavigators());
    } catch (...) {
    }
}
