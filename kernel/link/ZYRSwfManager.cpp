/*
 * Fetches a list of .swf addresses from a web server, copies the ones missing locally into a
 * folder and can delete local files the list does not name. GetNetList must finish before
 * DownloadSwfs is called. From there DownloadNext and Handler_DownloadComplete call on each other,
 * one file at a time through the temp folder, until no listed name is left to try. Direct calls
 * report bad settings by throwing, while errors in the network handlers end in the Failure event.
 */
#include "ZYRSwfManager.h"
#include "ZYRAnsiCodec.h"
#include "ZYRException.h"
#include "ZYRFileDownload.h"
#include "ZYRPlatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>
#include <utility>

namespace {
// Empty stays empty: a slash added to it would name the root folder and defeat the isEmpty checks
// on the paths.
QString WithSlash(const QString &Value) {
    if (Value.isEmpty() || Value.endsWith(QLatin1Char('/')))
        return Value;
    return Value + QLatin1Char('/');
}

// The file name part of one list line: after the last "/", "\" or ":".
QString FileNamePart(const QString &Line) {
    QString name = Line.trimmed();
    name.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // In "dir/b.swf" the last separator is at 3, so mid(4) gives "b.swf". With no separator both
    // searches give -1 and mid(0) keeps the whole name.
    const qsizetype cut = qMax(name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char(':')));
    return name.mid(cut + 1);
}

bool SafeSwfName(const QString &Name) {
    // The limit counts UTF-8 bytes, not characters: 130 two-byte letters make 260 bytes and are
    // refused.
    if (Name.isEmpty() || Name == QLatin1String(".") || Name == QLatin1String("..") || Name.toUtf8().size() > 255)
        return false;
    for (const QChar c : Name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return false;
    return Name.size() > 4 && Name.endsWith(QLatin1String(".swf"), Qt::CaseInsensitive);
}

bool ContainsNoCase(const QStringList &List, const QString &Name) {
    return List.contains(Name, Qt::CaseInsensitive);
}
} // namespace

TZYRCustomSwfManager::TZYRCustomSwfManager(QObject *aOwner)
    : QObject(aOwner), fDownloader(new TZYRFileDownload(this)), fHttp(new QNetworkAccessManager(this)) {
    fHttp->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    connect(fDownloader, &TZYRCustomFileDownload::DownloadComplete, this, [this]() { Handler_DownloadComplete(); });
    connect(fDownloader, &TZYRCustomFileDownload::DownloadFailed, this, [this]() { Handler_DownloadFailed(); });
    const QString temp = QDir::tempPath();
    // Without an existing temp directory the path stays empty, and DownloadSwfs throws until
    // SetTempPath supplies one.
    fTempPath = QFileInfo(temp).isDir() ? WithSlash(temp) : QString();
    fBaseUrl = c_DefBaseUrl;
}

TZYRCustomSwfManager::~TZYRCustomSwfManager() {
    if (fListReply) {
        // Disconnected first because abort() emits finished, which would run the handler on an
        // object being destroyed.
        fListReply->disconnect(this);
        fListReply->abort();
        delete fListReply;
    }
}

// ------------------------------------------------------------------ list

void TZYRCustomSwfManager::GetNetList() {
    if (fBaseUrl.isEmpty() || !ZYRPlatform::IsWebAddress(fBaseUrl))
        throw EZYRException(QStringLiteral("Invalid base url"));
    if (fListReply)
        throw EZYRException(QStringLiteral("Already retrieving net list"));
    const QString address = fBaseUrl.trimmed() + QStringLiteral("?UserId=") + QString::number(fUserID);
    // Emptied before the request goes out, so DownloadSwfs throws until a new list has arrived.
    fNetList.clear();
    fListReply = fHttp->get(QNetworkRequest(QUrl(address)));
    connect(fListReply, &QNetworkReply::finished, this, &TZYRCustomSwfManager::Handler_NetListFinished);
}

void TZYRCustomSwfManager::Handler_NetListFinished() {
    QNetworkReply *reply = fListReply;
    if (!reply)
        return;
    // A set fListReply marks a request in progress. Clearing it before the listeners run lets them
    // call GetNetList again.
    fListReply = nullptr;
    reply->deleteLater();
    try {
        if (reply->error() != QNetworkReply::NoError)
            throw EZYRException(reply->errorString());
        const QByteArray body = reply->readAll();
        const QString type = reply->header(QNetworkRequest::ContentTypeHeader).toString().toLower();
        QString text = type.contains(QLatin1String("charset=utf-8")) ? QString::fromUtf8(body) : ZYRAnsi::Decode(body);
        const qsizetype body_at = text.indexOf(QLatin1String("<body"));
        if (body_at >= 0)
            text = text.mid(body_at);
        // Attributes go with the tag: "<body x=1>a.swf</body></html>" leaves "a.swf".
        static const QRegularExpression tags(QStringLiteral("((<body)|(</body)|(</html))([^>]*)>"));
        text.remove(tags);
        text = text.trimmed();
        // Splitting an empty text would give one empty line, and DownloadSwfs would no longer see
        // an empty list. "\r\n" is tried first so that it counts as one line break.
        fNetList = text.isEmpty() ? QStringList() : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
        DoNetListAvailable();
    } catch (const std::exception &) {
        SafeFailure();
    }
}

void TZYRCustomSwfManager::DoNetListAvailable() {
    // The two lists run in parallel: DownloadNext uses one index for a name and its address.
    fNetFileNames.clear();
    fNetAddresses.clear();
    for (const QString &line : fNetList) {
        const QString name = FileNamePart(line);
        if (!SafeSwfName(name) || !ZYRPlatform::IsWebAddress(line))
            continue;
        fNetFileNames.append(name);
        fNetAddresses.append(line.trimmed());
    }
    emit NetListAvailable(this);
    if (fOnNetListAvailable)
        fOnNetListAvailable(this);
}

// ------------------------------------------------------------- downloads

void TZYRCustomSwfManager::DownloadSwfs() {
    if (fNetList.isEmpty())
        throw EZYRException(QStringLiteral("NetList is empty"));
    if (fTempPath.isEmpty() || !QDir().mkpath(fTempPath))
        throw EZYRException(QStringLiteral("Unable to create temp directory"));
    if (fSwfPath.isEmpty() || !QDir().mkpath(fSwfPath))
        throw EZYRException(QStringLiteral("Unable to create Swf directory"));
    fTried.clear();
    DoRefreshLocalList();
    DownloadNext();
}

void TZYRCustomSwfManager::DownloadNext() {
    // Each call scans from the start and takes the first name neither local nor tried in this run.
    // With "a.swf" and "A.SWF" listed, only the first is fetched, as both checks ignore case.
    for (qsizetype i = 0; i < fNetFileNames.size(); ++i) {
        const QString &name = fNetFileNames.at(i);
        if (ContainsNoCase(fLocalList, name) || fTried.contains(name.toLower()))
            continue;
        fTried.insert(name.toLower());
        fCurrentName = name;
        fDownloader->Download(fNetAddresses.at(i), fTempPath + name);
        return;
    }
    DoSwfDownloadComplete();
}

void TZYRCustomSwfManager::Handler_DownloadComplete() {
    try {
        const QString from = fTempPath + fCurrentName;
        const QString to = fSwfPath + fCurrentName;
        // QFile::copy does not overwrite, so an old target must go first. The link test also
        // catches a link whose target is gone, for which isFile() is false.
        if (QFileInfo(to).isFile() || QFileInfo(to).isSymLink())
            QFile::remove(to);
        // A file that cannot be put in place ends the run: fetching it again
        // would not help.
        if (!QFile::copy(from, to))
            throw EZYRException(QStringLiteral("Unable to copy %1").arg(fCurrentName));
        fSwfList.append(fCurrentName);
        DoNewFileAvailable();
        DoRefreshLocalList();
        DownloadNext();
    } catch (const std::exception &) {
        SafeFailure();
    }
}

// DownloadNext is not called here, so one failed download ends the run. Files already copied stay,
// and a later DownloadSwfs skips them.
void TZYRCustomSwfManager::Handler_DownloadFailed() { SafeFailure(); }

void TZYRCustomSwfManager::SafeFailure() {
    // A std::exception thrown by a Failure listener is dropped here, so it does not escape into
    // the event loop.
    try {
        DoFailure();
    } catch (const std::exception &) {
    }
}

void TZYRCustomSwfManager::DoSwfDownloadComplete() {
    for (const QString &name : std::as_const(fNetFileNames))
        QFile::remove(fTempPath + name);
    // During the run the list held just the files copied; now it also names those that were
    // already local.
    fSwfList = fNetFileNames;
    emit SwfDownloadComplete(this);
    if (fOnSwfDownloadComplete)
        fOnSwfDownloadComplete(this);
}

// ------------------------------------------------------------ local files

void TZYRCustomSwfManager::CleanSwfDir() {
    DoBeforeCleanSwfDir();
    // Works from fLocalList as last refreshed. Case is ignored, so a local "A.SWF" stays when the
    // list names "a.swf".
    if (!fSwfPath.isEmpty())
        for (const QString &name : std::as_const(fLocalList))
            if (!ContainsNoCase(fNetFileNames, name))
                QFile::remove(fSwfPath + name);
    DoRefreshLocalList();
    DoAfterCleanSwfDir();
}

void TZYRCustomSwfManager::DoRefreshLocalList() {
    fLocalList.clear();
    if (fSwfPath.isEmpty())
        return;
    const QDir dir(fSwfPath);
    // QDir name filters ignore case by default, so "A.SWF" is found too.
    fLocalList = dir.entryList({QStringLiteral("*.swf")}, QDir::Files | QDir::Hidden, QDir::Name);
}

void TZYRCustomSwfManager::SetSwfPath(const QString &Value) {
    // The stored path ends in a slash, so "swf" differs from a stored "swf/" and is refused during
    // a download.
    if (Value == fSwfPath)
        return;
    if (fDownloader->Busy())
        throw EZYRException(QStringLiteral("Can't change this property while downloading files"));
    fSwfPath = WithSlash(Value);
}

void TZYRCustomSwfManager::SetTempPath(const QString &Value) {
    if (Value == fTempPath)
        return;
    if (fDownloader->Busy())
        throw EZYRException(QStringLiteral("Can't change this property while downloading files"));
    fTempPath = WithSlash(Value);
}

// ----------------------------------------------------------------- events

void TZYRCustomSwfManager::DoNewFileAvailable() {
    // Listeners find the new file last in fSwfList, but fLocalList is refreshed only after they
    // return.
    emit NewFileAvailable(this);
    if (fOnNewFileAvailable)
        fOnNewFileAvailable(this);
}

void TZYRCustomSwfManager::DoBeforeCleanSwfDir() {
    emit BeforeCleanSwfDir(this);
    if (fOnBeforeCleanSwfDir)
        fOnBeforeCleanSwfDir(this);
}

void TZYRCustomSwfManager::DoAfterCleanSwfDir() {
    emit AfterCleanSwfDir(this);
    if (fOnAfterCleanSwfDir)
        fOnAfterCleanSwfDir(this);
}

void TZYRCustomSwfManager::DoFailure() {
    emit Failure(this);
    if (fOnFailure)
        fOnFailure(this);
}
