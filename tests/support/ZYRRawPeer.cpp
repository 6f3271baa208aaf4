/*
 * Plays the workstation's end of the link on a single socket. Incoming bytes pile up in fReceived,
 * Bodies cuts them at each marker, and fNext is the index of the first body that WaitFor has not
 * consumed. HandShake is built on these waits and on Frame, which the raw console uses as well.
 * The waits run the event loop, without which readyRead would not fill fReceived.
 */
#include "ZYRRawPeer.h"

#include <QTest>

#include "ZYRAnsiCodec.h"

namespace {
const QByteArray kMarker = QByteArrayLiteral("#ZYR2_SC_DATA#");
}

// Only the first '=' separates key from value, so "Key=a=b" gives "a=b". Lines without '=' are
// skipped, and a missing key gives a null string.
QString ZYRLineValue(const QStringList &aLines, const QString &aKey) {
    for (const QString &line : aLines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && line.left(eq).compare(aKey, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return QString();
}

TZYRRawPeer::TZYRRawPeer(QObject *aParent) : QObject(aParent) {
    connect(&fSocket, &QTcpSocket::readyRead, this, [this]() { fReceived.append(fSocket.readAll()); });
}

// A test that wants another source address binds Socket() before this call; the bound address then
// decides which loopback is dialled, since both ends must be of the same family.
bool TZYRRawPeer::Connect(quint16 aPort, int aTimeoutMs) {
    // (a peer bound to an IPv6 address comes from the IPv6 loopback)
    const bool v6 = fSocket.state() == QAbstractSocket::BoundState &&
                    fSocket.localAddress().protocol() == QAbstractSocket::IPv6Protocol;
    fSocket.connectToHost(QHostAddress(v6 ? QHostAddress::LocalHostIPv6 : QHostAddress::LocalHost), aPort);
    return QTest::qWaitFor([this]() { return fSocket.state() == QAbstractSocket::ConnectedState; }, aTimeoutMs);
}

// abort drops whatever is still waiting to be written, so a frame sent just before may not arrive.
void TZYRRawPeer::Close() { fSocket.abort(); }

bool TZYRRawPeer::WaitDisconnected(int aTimeoutMs) {
    return QTest::qWaitFor([this]() { return fSocket.state() == QAbstractSocket::UnconnectedState; }, aTimeoutMs);
}

QByteArray TZYRRawPeer::Frame(const QStringList &aLines) {
    QString text;
    for (const QString &line : aLines)
        text += line + QStringLiteral("\r\n");
    return kMarker + ZYRAnsi::Encode(text);
}

void TZYRRawPeer::SendRaw(const QByteArray &aBytes) {
    fSocket.write(aBytes);
    fSocket.flush();
}

// Bytes before the first marker belong to no body, and the last body runs to the end of what has
// arrived. The marker is 14 characters long: with markers at 0 and 30, the first body is the 16
// characters from 14, and the second starts at 44.
QStringList TZYRRawPeer::Bodies() const {
    QStringList bodies;
    const QString text = ZYRAnsi::Decode(fReceived);
    const QString marker = QString::fromLatin1(kMarker);
    qsizetype at = text.indexOf(marker);
    while (at >= 0) {
        const qsizetype start = at + marker.size();
        at = text.indexOf(marker, start);
        bodies.append(text.mid(start, at < 0 ? -1 : at - start));
    }
    return bodies;
}

int TZYRRawPeer::FindFrom(const QString &aReason, int aFrom) const {
    const QStringList bodies = Bodies();
    for (int i = aFrom; i < bodies.size(); ++i) {
        const QStringList lines = bodies[i].split(QStringLiteral("\r\n"));
        // A body still arriving has no final line break yet.
        if (!bodies[i].endsWith(QStringLiteral("\r\n")))
            continue;
        if (ZYRLineValue(lines, QStringLiteral("MessageReason")).compare(aReason, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Consumes the match and the bodies before it: a match at index 3 sets fNext to 4. On a timeout
// fNext does not move, so the same bodies can still be searched for another reason.
QStringList TZYRRawPeer::WaitFor(const QString &aReason, int aTimeoutMs) {
    int found = -1;
    (void)QTest::qWaitFor([&]() { return (found = FindFrom(aReason, fNext)) >= 0; }, aTimeoutMs);
    if (found < 0)
        return QStringList();
    fNext = found + 1;
    QStringList lines = Bodies()[found].split(QStringLiteral("\r\n"));
    // No check for an empty list is needed, as FindFrom only accepts bodies that end with CR LF.
    lines.removeLast(); // after the last CR LF
    return lines;
}

bool TZYRRawPeer::Has(const QString &aReason) const { return FindFrom(aReason, fNext) >= 0; }

// Both go together: fNext counts bodies of fReceived, and an old index would hide the first bodies
// of the new buffer.
void TZYRRawPeer::ClearReceived() {
    fReceived.clear();
    fNext = 0;
}

// The console speaks first, so the peer must already be connected. True means that CLIENT_READY
// was written, not that the console has handled it.
bool TZYRRawPeer::HandShake(const QString &aMachineName, bool aShutdownState) {
    if (WaitFor(QStringLiteral("SERVER_HANDSHAKE")).isEmpty())
        return false;
    SendLines({QStringLiteral("MessageID=CLIENT_CONNECTION"), QStringLiteral("MessageReason=CLIENT_HANDSHAKE"),
               QStringLiteral("Mcn_MID=1"), QStringLiteral("Mcn_Ram=4096"), QStringLiteral("Mcn_MNm=") + aMachineName,
               QStringLiteral("Mcn_Cpu=2400 Mhz"), QStringLiteral("Mcn_OSm=Linux"), QStringLiteral("Mcn_LUN=player"),
               QStringLiteral("Mcn_Geo=Salle 1")});
    if (WaitFor(QStringLiteral("SERVER_READY")).isEmpty())
        return false;
    SendLines({QStringLiteral("MessageID=CLIENT_CONNECTION"), QStringLiteral("MessageReason=CLIENT_READY"),
               QStringLiteral("ReadyValue=-1"), QStringLiteral("ShutdownState=") + (aShutdownState ? "-1" : "0"),
               QString()});
    return true;
}
