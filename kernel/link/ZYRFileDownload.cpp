/*
 * Streams the body of one GET into a local file and reports the outcome once. Download checks its
 * arguments, opens the file and starts the request; the reply's readyRead and finished signals
 * carry on from the event loop. fReply and fFile are set only while a transfer runs, and
 * Handler_Finished clears them, with fBusy, before it calls the outcome methods, so a hook finds
 * the object idle. The first error noted in fLastError is the one kept.
 */
#include "ZYRFileDownload.h"
#include "ZYRException.h"
#include "ZYRPlatform.h"

#include <QFile>
#include <memory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

TZYRCustomFileDownload::TZYRCustomFileDownload(QObject *aOwner)
    : QObject(aOwner), fHttp(new QNetworkAccessManager(this)) {
    fHttp->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

TZYRCustomFileDownload::~TZYRCustomFileDownload() {
    if (fReply) {
        // Disconnected first: abort emits finished, which would run Handler_Finished on an object
        // being destroyed.
        fReply->disconnect(this);
        fReply->abort();
        delete fReply;
    }
    delete fFile;
}

void TZYRCustomFileDownload::Download(const QString &aUrl, const QString &aLocalFile) {
    if (fBusy)
        throw EZYRException(QStringLiteral("Still executing last request"));
    if (aUrl.isEmpty())
        throw EZYRException(QStringLiteral("Url required"));
    fUrl = aUrl;
    // A call refused from here on has already replaced the stored url.
    if (aLocalFile.isEmpty())
        throw EZYRException(QStringLiteral("Local file name required"));
    fLocalFile = aLocalFile;
    // Nothing but web addresses: a file: or other address would copy what
    // this machine holds instead of fetching it.
    if (!ZYRPlatform::IsWebAddress(fUrl))
        throw EZYRInvalidValue(QStringLiteral("Invalid url"));

    // The unique_ptr frees the file when open fails. fLastError and fBusy change only after that,
    // so a failed start leaves the object idle with its earlier error.
    auto file = std::make_unique<QFile>(fLocalFile);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EZYRException(
            QStringLiteral("Cannot create file \"%1\". %2").arg(fLocalFile, file->errorString()));
    fFile = file.release();
    fLastError.clear();
    fBusy = true;
    QNetworkRequest request(QUrl(fUrl.trimmed(), QUrl::StrictMode));
    fReply = fHttp->get(request);
    connect(fReply, &QIODevice::readyRead, this, &TZYRCustomFileDownload::Handler_ReadyRead);
    connect(fReply, &QNetworkReply::finished, this, &TZYRCustomFileDownload::Handler_Finished);
}

void TZYRCustomFileDownload::Download(const QString &aUrl) { Download(aUrl, fLocalFile); }

void TZYRCustomFileDownload::Download() { Download(fUrl, fLocalFile); }

bool TZYRCustomFileDownload::BodyWanted() const {
    const QVariant status = fReply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without a status there was no HTTP answer, as after a refused connection; it counts as
    // wanted so that the network error is reported instead. 206 is wanted, 404 is not.
    if (!status.isValid())
        return true;
    const int code = status.toInt();
    return code >= 200 && code < 300;
}

void TZYRCustomFileDownload::Handler_ReadyRead() {
    if (!fReply || !fFile)
        return;
    // Read even when unwanted, so that an error page does not pile up in the reply.
    const QByteArray chunk = fReply->readAll();
    if (!BodyWanted() || chunk.isEmpty())
        return;
    if (fFile->write(chunk) != chunk.size() && fLastError.isEmpty()) {
        // Set before abort, which can run Handler_Finished at once: the disk error is then
        // reported, not the cancellation.
        fLastError = fFile->errorString();
        fReply->abort();
    }
}

void TZYRCustomFileDownload::Handler_Finished() {
    QNetworkReply *reply = fReply;
    if (!reply)
        return;
    Handler_ReadyRead();
    bool ok = fLastError.isEmpty() && reply->error() == QNetworkReply::NoError && BodyWanted();
    // QFile buffers its writes, so a full disk may show only here.
    if (ok && !fFile->flush()) {
        fLastError = fFile->errorString();
        ok = false;
    }
    if (!ok && fLastError.isEmpty()) {
        // An error status says why; a transfer cut short after a good status
        // says what cut it (the status alone would read as a success).
        if (!BodyWanted()) {
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            fLastError = QStringLiteral("HTTP %1 %2").arg(status.toInt()).arg(
                reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
        } else {
            fLastError = reply->errorString();
        }
    }
    fReply = nullptr;
    // Not deleted directly, as the reply is still emitting finished.
    reply->deleteLater();
    fFile->close();
    delete fFile;
    fFile = nullptr;
    fBusy = false;
    // No exception leaves the event loop: a handler's failure ends here.
    try {
        if (ok)
            DoDownloadComplete();
        else
            DoDownloadFailed();
    } catch (const std::exception &) {
    }
}

void TZYRCustomFileDownload::DoDownloadComplete() {
    emit DownloadComplete(this);
    if (fOnDownloadComplete)
        fOnDownloadComplete(this);
}

void TZYRCustomFileDownload::DoDownloadFailed() {
    emit DownloadFailed(this);
    if (fOnDownloadFailed)
        fOnDownloadFailed(this);
}
