#pragma once
// A tiny HTTP/1.1 server on the loopback (port 0) for tests: it answers each
// GET with the canned response set for its path (query included), or 404,
// and closes the connection after each answer. Requests are recorded in
// arrival order.
#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <QTcpServer>

class TZYRHttpTestServer : public QObject {
public:
    explicit TZYRHttpTestServer(QObject *aOwner = nullptr);

    bool Listen();
    // "http://127.0.0.1:<port>" + Path.
    QString Url(const QString &Path) const;
    void SetResponse(const QString &Path, int Status, const QByteArray &Body,
                     const QList<QPair<QByteArray, QByteArray>> &Headers = {});
    // A 302 to Location.
    void SetRedirect(const QString &Path, const QString &Location);
    // Sends the headers and part of the body, then drops the connection.
    void SetTruncated(const QString &Path, const QByteArray &Part, int DeclaredLength);
    const QStringList &Requests() const { return fRequests; }

private:
    struct TResponse {
        QByteArray Raw;
        bool Drop = false;
    };
    void Serve(QTcpSocket *Socket);

    QTcpServer fServer;
    QHash<QString, TResponse> fResponses;
    QStringList fRequests;
};
