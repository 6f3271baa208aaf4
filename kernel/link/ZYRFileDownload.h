#pragma once
// Fetches one file over HTTP(S) and stores it under a local name.
//
// The transfer is event-driven on the calling thread's event loop:
// Download checks its arguments, creates (truncates) the local file, starts
// the GET and returns; the body is written to the file as it arrives, and
// the outcome comes through OnDownloadComplete or OnDownloadFailed, fired
// from the event loop once Busy is cleared and the file is closed. A
// handler of OnDownloadComplete may start the next Download at once.
// Redirections are followed (never from https to http). Only web addresses
// (http, https) are fetched. A failed transfer leaves the partial (or empty)
// file on disk; its reason is in LastError.
#include <QObject>
#include <QPointer>
#include <QString>

#include "ZYRCommon.h"

class QFile;
class QNetworkAccessManager;
class QNetworkReply;

class TZYRCustomFileDownload : public QObject {
    Q_OBJECT
public:
    explicit TZYRCustomFileDownload(QObject *aOwner = nullptr);
    // A running transfer is dropped without any event.
    ~TZYRCustomFileDownload() override;

    // Raises "Still executing last request", "Url required" (the stored Url
    // and LocalFile unchanged), "Local file name required", "Invalid url"
    // (not an http or https address), or the file error when the local file
    // cannot be created; nothing is started then.
    void Download(const QString &aUrl, const QString &aLocalFile);
    void Download(const QString &aUrl);
    void Download();

signals:
    // Emitted by DoDownloadComplete and DoDownloadFailed with the hooks of
    // the same name.
    void DownloadComplete(QObject *Sender);
    void DownloadFailed(QObject *Sender);

protected:
    virtual void DoDownloadComplete();
    virtual void DoDownloadFailed();

    QString fUrl;
    QString fLocalFile;
    TZYRNotifyEvent fOnDownloadComplete;
    TZYRNotifyEvent fOnDownloadFailed;
    bool fBusy = false;
    QString fLastError;

private:
    void Handler_ReadyRead();
    void Handler_Finished();
    // Bytes of the body that reach the file: none of an error page.
    bool BodyWanted() const;

    QNetworkAccessManager *fHttp = nullptr;
    QPointer<QNetworkReply> fReply;
    QFile *fFile = nullptr;
};

class TZYRFileDownload : public TZYRCustomFileDownload {
    Q_OBJECT
public:
    using TZYRCustomFileDownload::TZYRCustomFileDownload;

    QString Url() const { return fUrl; }
    void SetUrl(const QString &Value) { fUrl = Value; }
    QString LocalFile() const { return fLocalFile; }
    void SetLocalFile(const QString &Value) { fLocalFile = Value; }
    bool Busy() const { return fBusy; }
    // Why the last transfer failed (empty after a success).
    QString LastError() const { return fLastError; }
    const TZYRNotifyEvent &OnDownloadComplete() const { return fOnDownloadComplete; }
    void SetOnDownloadComplete(const TZYRNotifyEvent &Value) { fOnDownloadComplete = Value; }
    const TZYRNotifyEvent &OnDownloadFailed() const { return fOnDownloadFailed; }
    void SetOnDownloadFailed(const TZYRNotifyEvent &Value) { fOnDownloadFailed = Value; }
};
