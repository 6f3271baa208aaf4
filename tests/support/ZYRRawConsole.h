#pragma once
// A console reduced to its listening socket: it listens on the loopback
// (ephemeral port), takes one workstation at a time, sends frames written
// byte for byte by the test, and keeps every message body the workstation
// sent, in order. Waiting pumps the test's event loop, so the workstation
// side runs in between.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

class TZYRRawConsole : public QObject {
public:
    explicit TZYRRawConsole(QObject *aParent = nullptr);

    quint16 Port() const { return fServer.serverPort(); }
    // Waits for a workstation to connect (the latest one is kept).
    bool WaitConnected(int aTimeoutMs = 5000);
    bool IsConnected() const;
    // Closes the workstation's socket from the console's side.
    void Drop();
    // Waits until the workstation closed its side.
    bool WaitDisconnected(int aTimeoutMs = 5000);
    QTcpSocket *Socket() const { return fSocket; }

    // The marker, then the lines each ended by CR LF, in Windows-1252.
    static QByteArray Frame(const QStringList &aLines);
    void SendRaw(const QByteArray &aBytes);
    void SendLines(const QStringList &aLines) { SendRaw(Frame(aLines)); }
    // "MessageID=CLIENT_CONNECTION" / "USER_CONNECTION", the reason, then
    // the fields.
    void SendCC(const QString &aReason, const QStringList &aFields = QStringList());
    void SendUC(const QString &aReason, const QStringList &aFields = QStringList());

    // Every body received so far, from every connection.
    QStringList Bodies() const;
    // The lines of the next body (after those already waited for) whose
    // reason is aReason, waiting for it; empty when none came in time.
    QStringList WaitFor(const QString &aReason, int aTimeoutMs = 5000);
    // True when a body with that reason arrived after those waited for.
    bool Has(const QString &aReason) const;
    // The reasons of the bodies after those waited for, in order.
    QStringList PendingReasons() const;
    // Marks every body received so far as seen.
    void Skip();

    // The console's opening: SERVER_HANDSHAKE (the current date and time),
    // waits for CLIENT_HANDSHAKE, SERVER_READY "-1", waits for CLIENT_READY.
    bool HandShake(const QStringList &aInfos = QStringList());

private:
    int FindFrom(const QString &aReason, int aFrom) const;
    void Read();

    QTcpServer fServer;
    QPointer<QTcpSocket> fSocket;
    QByteArray fReceived;
    int fNext = 0;
};
