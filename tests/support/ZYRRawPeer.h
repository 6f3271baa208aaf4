#pragma once
// A workstation reduced to its socket: it connects to the console over the
// loopback, sends frames written byte for byte by the test, and keeps every
// message body the console sent, in order. Waiting pumps the test's event
// loop, so the console side runs in between.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpSocket>

class TZYRRawPeer : public QObject {
public:
    explicit TZYRRawPeer(QObject *aParent = nullptr);

    // Connects to 127.0.0.1:aPort and waits for the connection.
    bool Connect(quint16 aPort, int aTimeoutMs = 5000);
    void Close();
    QTcpSocket *Socket() { return &fSocket; }
    bool IsConnected() const { return fSocket.state() == QAbstractSocket::ConnectedState; }
    // Waits until the console closed the connection.
    bool WaitDisconnected(int aTimeoutMs = 5000);

    // The marker, then the lines each ended by CR LF, in Windows-1252.
    static QByteArray Frame(const QStringList &aLines);
    void SendRaw(const QByteArray &aBytes);
    void SendLines(const QStringList &aLines) { SendRaw(Frame(aLines)); }

    // Every body received so far.
    QStringList Bodies() const;
    // Bytes received so far.
    const QByteArray &Received() const { return fReceived; }
    // The lines of the next body (after those already waited for) whose
    // reason is aReason, waiting for it; empty when none came in time.
    QStringList WaitFor(const QString &aReason, int aTimeoutMs = 5000);
    // True when a body with that reason arrived after those waited for,
    // without waiting.
    bool Has(const QString &aReason) const;
    // Forgets what was received.
    void ClearReceived();

    // The standard opening of a workstation: waits for SERVER_HANDSHAKE,
    // sends CLIENT_HANDSHAKE for aMachineName, waits for SERVER_READY, sends
    // CLIENT_READY. False when a step did not come.
    bool HandShake(const QString &aMachineName, bool aShutdownState = false);

private:
    int FindFrom(const QString &aReason, int aFrom) const;

    QTcpSocket fSocket;
    QByteArray fReceived;
    int fNext = 0;
};

// The value of Key in Lines (first match, key compared without case).
QString ZYRLineValue(const QStringList &aLines, const QString &aKey);
