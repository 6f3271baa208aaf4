/*
 * Plays the console's end of the link with a plain TCP server. The latest accepted socket becomes
 * fSocket, and the bytes it delivers are appended to fReceived, which is never cleared. Bodies
 * splits that whole buffer anew on each call, and fNext is the index in that list of the first
 * body not yet consumed. WaitFor and Skip move fNext, while Has and PendingReasons only look from
 * it.
 */
#include "ZYRRawConsole.h"

#include <QDateTime>
#include <QTest>

#include "ZYRAnsiCodec.h"
#include "ZYRDateTime.h"
#include "ZYRFraming.h"
#include "ZYRRawPeer.h"

TZYRRawConsole::TZYRRawConsole(QObject *aParent) : QObject(aParent) {
    fServer.listen(QHostAddress(QHostAddress::LocalHost), 0);
    connect(&fServer, &QTcpServer::newConnection, this, [this]() {
        while (QTcpSocket *s = fServer.nextPendingConnection()) {
            s->setParent(this);
            fSocket = s;
            connect(s, &QIODevice::readyRead, this, [this, s]() {
                // A newer connection replaces fSocket without closing the older socket; this check
                // keeps late bytes of the older one out of fReceived.
                if (s == fSocket)
                    Read();
            });
        }
    });
}

void TZYRRawConsole::Read() {
    if (fSocket)
        fReceived += fSocket->readAll();
}

bool TZYRRawConsole::WaitConnected(int aTimeoutMs) {
    return QTest::qWaitFor([this]() { return IsConnected(); }, aTimeoutMs);
}

bool TZYRRawConsole::IsConnected() const {
    return fSocket && fSocket->state() == QAbstractSocket::ConnectedState;
}

// Clearing fSocket makes IsConnected false at once, before the close has finished, and bytes that
// arrive afterwards are no longer collected.
void TZYRRawConsole::Drop() {
    if (fSocket) {
        fSocket->disconnectFromHost();
        fSocket = nullptr;
    }
}

// Also true at once after Drop, or when no workstation ever connected, as fSocket is null then.
bool TZYRRawConsole::WaitDisconnected(int aTimeoutMs) {
    return QTest::qWaitFor([this]() { return !IsConnected(); }, aTimeoutMs);
}

QByteArray TZYRRawConsole::Frame(const QStringList &aLines) { return TZYRRawPeer::Frame(aLines); }

void TZYRRawConsole::SendRaw(const QByteArray &aBytes) {
    if (fSocket) {
        fSocket->write(aBytes);
        fSocket->flush();
    }
}

void TZYRRawConsole::SendCC(const QString &aReason, const QStringList &aFields) {
    SendLines(QStringList{QStringLiteral("MessageID=CLIENT_CONNECTION"), QStringLiteral("MessageReason=") + aReason} +
              aFields);
}

void TZYRRawConsole::SendUC(const QString &aReason, const QStringList &aFields) {
    SendLines(QStringList{QStringLiteral("MessageID=USER_CONNECTION"), QStringLiteral("MessageReason=") + aReason} +
              aFields);
}

QStringList TZYRRawConsole::Bodies() const {
    QStringList bodies;
    ZYRFraming::DataSplit(ZYRFraming::DecodeText(fReceived), bodies);
    return bodies;
}

// The result is an index into Bodies, not an offset from aFrom; -1 when no body matches.
int TZYRRawConsole::FindFrom(const QString &aReason, int aFrom) const {
    const QStringList bodies = Bodies();
    for (int i = aFrom; i < bodies.size(); ++i) {
        const QStringList lines = bodies[i].split(QStringLiteral("\r\n"));
        if (ZYRLineValue(lines, QStringLiteral("MessageReason")).compare(aReason, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QStringList TZYRRawConsole::WaitFor(const QString &aReason, int aTimeoutMs) {
    int found = -1;
    (void)QTest::qWaitFor([&]() { return (found = FindFrom(aReason, fNext)) >= 0; }, aTimeoutMs);
    if (found < 0)
        return QStringList();
    // Bodies passed over are consumed too: with fNext at 2 and a match at 4, fNext becomes 5, and
    // later waits no longer see bodies 2 and 3. A timeout leaves fNext as it was.
    fNext = found + 1;
    QStringList lines = Bodies()[found].split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool TZYRRawConsole::Has(const QString &aReason) const { return FindFrom(aReason, fNext) >= 0; }

QStringList TZYRRawConsole::PendingReasons() const {
    QStringList reasons;
    const QStringList bodies = Bodies();
    for (int i = fNext; i < bodies.size(); ++i)
        reasons.append(ZYRLineValue(bodies[i].split(QStringLiteral("\r\n")), QStringLiteral("MessageReason")));
    return reasons;
}

void TZYRRawConsole::Skip() { fNext = int(Bodies().size()); }

// The workstation must be connected first: SendRaw drops the frame when there is no socket, and
// the opening is not sent again.
bool TZYRRawConsole::HandShake(const QStringList &aInfos) {
    QStringList fields{QStringLiteral("SvrVersion=2.3"), QStringLiteral("SvrProtocolVersion=0.4"),
                       QStringLiteral("SvrDateTime=") + ZYRDateTime::DateTimeToStr(QDateTime::currentDateTime())};
    for (const QString &line : aInfos)
        fields.append(QStringLiteral("Nfos_") + line);
    SendCC(QStringLiteral("SERVER_HANDSHAKE"), fields);
    if (WaitFor(QStringLiteral("CLIENT_HANDSHAKE")).isEmpty())
        return false;
    SendCC(QStringLiteral("SERVER_READY"), {QStringLiteral("ReadyValue=-1")});
    return !WaitFor(QStringLiteral("CLIENT_READY")).isEmpty();
}
