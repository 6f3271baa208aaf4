#pragma once
// Keeps the workstation's folder of advertising animations (".swf") in step
// with the list a web server publishes for the workstation's owner: fetches
// the list, downloads the files the folder lacks, deletes the files the list
// no longer names.
//
// The list is an HTML page whose body holds one file address per line,
// fetched from BaseUrl + "?UserId=" + UserID. Transfers are event-driven on
// the calling thread: GetNetList and DownloadSwfs check their preconditions
// (raising), start, and return; the outcome comes through the events.
// DownloadSwfs downloads the missing files one after the other, each started
// from the completion of the one before, into TempPath, and copies each into
// SwfPath; OnSwfDownloadComplete ends a complete run, OnFailure a broken one
// (the files completed before stay).
//
// Names from the list are trusted only as plain ".swf" file names: an entry
// whose address is not a web address (http, https), or whose file name is
// empty, "." or "..", holds a control character or does not end in ".swf",
// stays in NetList but gets no net file name: it is neither downloaded nor
// kept when cleaning. Paths end in "/" (an empty path stays empty, and an
// empty SwfPath is never listed nor cleaned).
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include "ZYRClientConfig.h"
#include "ZYRCommon.h"

class QNetworkAccessManager;
class QNetworkReply;
class TZYRFileDownload;

// The list's default address: the workstation setting's default.
inline const QString c_DefBaseUrl = ZYRClientConfig::c_DefBaseSwf;

class TZYRCustomSwfManager : public QObject {
    Q_OBJECT
public:
    explicit TZYRCustomSwfManager(QObject *aOwner = nullptr);
    ~TZYRCustomSwfManager() override;

    // Raises "Invalid base url" (empty, or not a web address) or "Already
    // retrieving net list"; NetList is left as it was then.
    void GetNetList();
    // Raises "NetList is empty", "Unable to create temp directory", "Unable
    // to create Swf directory", or the downloader's errors for the first
    // file.
    void DownloadSwfs();
    void CleanSwfDir();
    void DoRefreshLocalList();

    void SetSwfPath(const QString &Value);
    void SetTempPath(const QString &Value);
    void SetBaseUrl(const QString &Value) { fBaseUrl = Value; }
    void SetUserID(quint32 Value) { fUserID = Value; }

    // The file name part of each accepted NetList line.
    const QStringList &NetFileNames() const { return fNetFileNames; }

signals:
    // Each emitted by its DoX together with the OnX hook of the same name.
    void NewFileAvailable(QObject *Sender);
    void BeforeCleanSwfDir(QObject *Sender);
    void AfterCleanSwfDir(QObject *Sender);
    void NetListAvailable(QObject *Sender);
    void Failure(QObject *Sender);
    void SwfDownloadComplete(QObject *Sender);

protected:
    virtual void DoNewFileAvailable();
    virtual void DoBeforeCleanSwfDir();
    virtual void DoAfterCleanSwfDir();
    virtual void DoNetListAvailable();
    virtual void DoFailure();
    virtual void DoSwfDownloadComplete();

    TZYRFileDownload *fDownloader = nullptr;
    quint32 fUserID = 0;
    QString fTempPath;
    QString fBaseUrl;
    QString fSwfPath;
    TZYRNotifyEvent fOnNetListAvailable, fOnAfterCleanSwfDir, fOnBeforeCleanSwfDir, fOnNewFileAvailable;
    QStringList fSwfList;
    QStringList fLocalList;
    QStringList fNetList;
    QStringList fNetFileNames;
    TZYRNotifyEvent fOnFailure;
    TZYRNotifyEvent fOnSwfDownloadComplete;

private:
    void Handler_DownloadComplete();
    void Handler_DownloadFailed();
    void Handler_NetListFinished();
    // Starts the next missing file, or ends the run.
    void DownloadNext();
    // Fires DoFailure, keeping any handler error inside.
    void SafeFailure();

    QNetworkAccessManager *fHttp = nullptr;
    QPointer<QNetworkReply> fListReply;
    // Addresses of the accepted lines, aligned with fNetFileNames.
    QStringList fNetAddresses;
    // Names tried in the current run (lower case): each is fetched once.
    QSet<QString> fTried;
    QString fCurrentName;
};

class TZYRSwfManager : public TZYRCustomSwfManager {
    Q_OBJECT
public:
    using TZYRCustomSwfManager::TZYRCustomSwfManager;

    const QStringList &NetList() const { return fNetList; }
    const QStringList &LocalList() const { return fLocalList; }
    const QStringList &SwfList() const { return fSwfList; }
    QString TempPath() const { return fTempPath; }
    QString SwfPath() const { return fSwfPath; }
    quint32 UserID() const { return fUserID; }
    QString BaseUrl() const { return fBaseUrl; }
    void SetOnNewFileAvailable(const TZYRNotifyEvent &Value) { fOnNewFileAvailable = Value; }
    void SetOnBeforeCleanSwfDir(const TZYRNotifyEvent &Value) { fOnBeforeCleanSwfDir = Value; }
    void SetOnAfterCleanSwfDir(const TZYRNotifyEvent &Value) { fOnAfterCleanSwfDir = Value; }
    void SetOnNetListAvailable(const TZYRNotifyEvent &Value) { fOnNetListAvailable = Value; }
    void SetOnFailure(const TZYRNotifyEvent &Value) { fOnFailure = Value; }
    void SetOnSwfDownloadComplete(const TZYRNotifyEvent &Value) { fOnSwfDownloadComplete = Value; }
};
