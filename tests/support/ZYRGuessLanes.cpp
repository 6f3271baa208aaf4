#include "ZYRGuessLanes.h"

#include <QCoreApplication>
#include <QTimer>

#include "ZYRLoginThrottle.h"
#include "ZYRPeerBench.h"
#include "ZYRRawPeer.h"
#include "ZYRServerConnection.h"

namespace ZYRLogins {
QStringList UC(const QString &aReason, const QStringList &aFields) {
    return QStringList{QStringLiteral("MessageID=USER_CONNECTION"), QStringLiteral("MessageReason=") + aReason} + aFields;
}
QStringList GetAccount(const QString &aName, const QString &aPassword) {
    return UC(QStringLiteral("GET_ACCOUNT"), {QStringLiteral("AccountName=") + aName, QStringLiteral("AccountPassword=") + aPassword});
}
QStringList GetTicket(const QString &aCode) { return UC(QStringLiteral("GET_TICKET"), {QStringLiteral("TicketCode=") + aCode}); }
QStringList AddCredit(const QString &aCode) { return UC(QStringLiteral("ADD_CREDIT"), {QStringLiteral("ReloadCode=") + aCode}); }
QByteArray WithPing(const QStringList &aLines) {
    return TZYRRawPeer::Frame(aLines) +
           TZYRRawPeer::Frame({QStringLiteral("MessageID=CLIENT_CONNECTION"), QStringLiteral("MessageReason=CLIENT_PING")});
}
int PacedFailures(qint64 aMs) {
    int n = 1;
    qint64 at = 0;
    while ((at += TZYRLoginThrottle::DelayFor(n)) <= aMs)
        ++n;
    return n;
}
} // namespace ZYRLogins

namespace {
// What a lane may take to connect and shake hands, however loaded the
// machine.
constexpr int c_LaneSetUp = 60000; // ms
}

TZYRGuessLanes::TZYRGuessLanes(TZYRPeerBench &aBench, int aLanes, const TRequest &aRequest, const TAnswer &aAnswer)
    : fBench(aBench), fLanes(size_t(aLanes)), fRequest(aRequest), fAnswer(aAnswer) {}

TZYRGuessLanes::~TZYRGuessLanes() { Stop(); }

QHostAddress TZYRGuessLanes::FreshAddress(int aN) {
    return QHostAddress((127u << 24) | ((16u + quint32(aN) / 62500u) << 16) | ((quint32(aN) / 250u % 250u) << 8) |
                        (1u + quint32(aN) % 250u));
}

bool TZYRGuessLanes::Start(TLane &aLane) {
    aLane.Peer = std::make_unique<TZYRRawPeer>();
    aLane.State = stConnecting;
    aLane.Until = QDeadlineTimer(c_LaneSetUp);
    aLane.Step = 0;
    const QHostAddress from = fAddressOf ? fAddressOf(fNextAddress++) : FreshAddress(fNextAddress++);
    if (!aLane.Peer->Socket()->bind(from))
        return false;
    const bool v6 = from.protocol() == QAbstractSocket::IPv6Protocol;
    aLane.Peer->Socket()->connectToHost(QHostAddress(v6 ? QHostAddress::LocalHostIPv6 : QHostAddress::LocalHost),
                                        fBench.Server()->ListeningPort());
    return true;
}

void TZYRGuessLanes::Send(TLane &aLane) {
    aLane.Request = fRequest(aLane.Step++, fSerial++);
    if (aLane.Request.isEmpty()) {
        aLane.Peer->Close();
        aLane.Peer.reset();
        return;
    }
    for (const QString &line : aLane.Request)
        if (line.startsWith(QStringLiteral("MessageReason=")))
            aLane.Reason = line.mid(14);
    // (the answer to a recharge comes as a ticket's)
    if (aLane.Reason == QStringLiteral("ADD_CREDIT"))
        aLane.Reason = QStringLiteral("GET_TICKET");
    aLane.Peer->SendRaw(ZYRLogins::WithPing(aLane.Request));
    aLane.State = stAnswer;
}

bool TZYRGuessLanes::Advance(TLane &aLane) {
    TZYRRawPeer *peer = aLane.Peer.get();
    switch (aLane.State) {
    case stConnecting:
        if (peer->Socket()->state() != QAbstractSocket::ConnectedState)
            return !aLane.Until.hasExpired();
        aLane.State = stHandshake;
        [[fallthrough]];
    case stHandshake:
        if (!peer->Has(QStringLiteral("SERVER_HANDSHAKE")))
            return !aLane.Until.hasExpired();
        peer->WaitFor(QStringLiteral("SERVER_HANDSHAKE"));
        peer->SendLines({QStringLiteral("MessageID=CLIENT_CONNECTION"), QStringLiteral("MessageReason=CLIENT_HANDSHAKE"),
                         QStringLiteral("Mcn_MID=1"), QStringLiteral("Mcn_Ram=4096"),
                         QStringLiteral("Mcn_MNm=PC-S%1").arg(fNextAddress), QStringLiteral("Mcn_Cpu=2400 Mhz"),
                         QStringLiteral("Mcn_OSm=Linux"), QStringLiteral("Mcn_LUN=player"),
                         QStringLiteral("Mcn_Geo=Salle 1")});
        aLane.State = stReady;
        [[fallthrough]];
    case stReady:
        if (!peer->Has(QStringLiteral("SERVER_READY")))
            return !aLane.Until.hasExpired();
        peer->WaitFor(QStringLiteral("SERVER_READY"));
        peer->SendLines({QStringLiteral("MessageID=CLIENT_CONNECTION"), QStringLiteral("MessageReason=CLIENT_READY"),
                         QStringLiteral("ReadyValue=-1"), QStringLiteral("ShutdownState=0"), QString()});
        peer->ClearReceived();
        Send(aLane);
        return true;
    case stAnswer:
        if (!peer->Has(aLane.Reason))
            return true;
        const QStringList answer = peer->WaitFor(aLane.Reason);
        peer->ClearReceived();
        ++fAnswers;
        if (fAnswer)
            fAnswer(aLane.Request, answer);
        Send(aLane);
        return true;
    }
    return true;
}

bool TZYRGuessLanes::Step() {
    for (TLane &lane : fLanes) {
        if (!lane.Peer && !Start(lane))
            return false;
        if (!Advance(lane))
            return false;
    }
    return true;
}

bool TZYRGuessLanes::Run(const QDeadlineTimer &aUntil, const std::function<bool()> &aDone) {
    while (!(aDone && aDone())) {
        if (aUntil.hasExpired())
            return !aDone;
        if (!Step())
            return false;
        QTimer wake;
        wake.start(10);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void TZYRGuessLanes::Stop() {
    for (TLane &lane : fLanes)
        if (lane.Peer) {
            lane.Peer->Close();
            lane.Peer.reset();
        }
}
