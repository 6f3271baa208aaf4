#include "ZYRHttpTestServer.h"

#include <QTcpSocket>

TZYRHttpTestServer::TZYRHttpTestServer(QObject *aOwner) : QObject(aOwner) {
    connect(&fServer, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = fServer.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Serve(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

bool TZYRHttpTestServer::Listen() { return fServer.listen(QHostAddress::LocalHost, 0); }

QString TZYRHttpTestServer::Url(const QString &Path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(fServer.serverPort()).arg(Path);
}

void TZYRHttpTestServer::SetResponse(const QString &Path, int Status, const QByteArray &Body,
                                     const QList<QPair<QByteArray, QByteArray>> &Headers) {
    QByteArray raw = "HTTP/1.1 " + QByteArray::number(Status) + (Status < 400 ? " OK" : " Error") + "\r\n";
    for (const auto &h : Headers)
        raw += h.first + ": " + h.second + "\r\n";
    raw += "Content-Length: " + QByteArray::number(Body.size()) + "\r\nConnection: close\r\n\r\n" + Body;
    fResponses.insert(Path, TResponse{raw, false});
}

void TZYRHttpTestServer::SetRedirect(const QString &Path, const QString &Location) {
    SetResponse(Path, 302, QByteArray(), {{"Location", Location.toUtf8()}});
}

void TZYRHttpTestServer::SetTruncated(const QString &Path, const QByteArray &Part, int DeclaredLength) {
    const QByteArray raw = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(DeclaredLength) +
                           "\r\nConnection: close\r\n\r\n" + Part;
    fResponses.insert(Path, TResponse{raw, true});
}

void TZYRHttpTestServer::Serve(QTcpSocket *Socket) {
    QByteArray pending = Socket->property("pending").toByteArray() + Socket->readAll();
    Socket->setProperty("pending", pending);
    if (!pending.contains("\r\n\r\n") || Socket->property("served").toBool())
        return;
    Socket->setProperty("served", true);
    const QList<QByteArray> request = pending.left(pending.indexOf("\r\n")).split(' ');
    const QString path = request.value(1).isEmpty() ? QStringLiteral("/") : QString::fromUtf8(request.value(1));
    fRequests.append(path);
    const auto it = fResponses.constFind(path);
    if (it == fResponses.constEnd()) {
        Socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nNot found");
        Socket->disconnectFromHost();
        return;
    }
    Socket->write(it->Raw);
    if (it->Drop) {
        Socket->flush();
        Socket->abort();
        return;
    }
    Socket->disconnectFromHost();
}
