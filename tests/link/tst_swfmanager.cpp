/*
 * Drives a TZYRSwfManager against a local HTTP test server and temporary folders. A test publishes
 * a list page with its files, has the manager fetch that page, then lets it clean or download, and
 * compares three records: the events raised, the requests the server logged and the files on disk.
 * The manager's callbacks append to one event log, and the waiting helpers look for an end event
 * in it. A test that starts a second operation therefore clears the log first, or the wait could
 * end at once on an old entry.
 */
#include <QtTest>

#include "ZYRException.h"
#include "ZYRHttpTestServer.h"
#include "ZYRSwfManager.h"

namespace {
// A file that can't be opened gives a marker text, so a failed comparison tells a missing file
// from an empty one.
QByteArray ReadAll(const QString &Path) {
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
// The parent folder must exist already, since opening for writing creates the file but no folders.
bool Write(const QString &Path, const QByteArray &Data) {
    QFile f(Path);
    return f.open(QIODevice::WriteOnly) && f.write(Data) == Data.size();
}
// An empty result means that nothing was raised. Exceptions of other types pass through and fail
// the test.
QString Raised(const std::function<void()> &Call) {
    try {
        Call();
    } catch (const EZYRException &e) {
        return e.Message();
    }
    return QString();
}
} // namespace

class TestSwfManager : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> fDir;
    std::unique_ptr<TZYRHttpTestServer> fServer;
    std::unique_ptr<TZYRSwfManager> fSwf;
    // Shared by the callbacks and the waits, in order of arrival, for example "list", "new a.swf",
    // "complete".
    QStringList fEvents;

    // The trailing slash lets tests append a file name directly. The folder itself is not created
    // here; tests that put files in it first call mkpath.
    QString SwfDir() const { return fDir->filePath(QStringLiteral("swf")) + QLatin1Char('/'); }
    QString TempDir() const { return fDir->filePath(QStringLiteral("temp")) + QLatin1Char('/'); }
    // Serves the list page naming Files, and each file with its own name as
    // content.
    void Publish(const QStringList &Files) {
        // The opening body tag carries an attribute and the closing one a space, so the entries
        // must be found without an exact match on plain tags.
        QByteArray page = "<html><head><title>ads</title></head>\r\n<body bgcolor=\"#fff\">\r\n";
        for (const QString &f : Files) {
            // An entry with a colon is taken as a full URL and listed as it stands; "a.swf"
            // becomes the server's own URL for /ads/a.swf.
            page += (f.contains(QLatin1Char(':')) ? f : fServer->Url(QStringLiteral("/ads/") + f)).toUtf8() + "\r\n";
            fServer->SetResponse(QStringLiteral("/ads/") + f, 200, "data of " + f.toUtf8());
        }
        page += "</body >\r\n</html>\r\n";
        // The query must match the user ID that init() sets, 42, or the manager would ask for
        // another address than this one.
        fServer->SetResponse(QStringLiteral("/list.php?UserId=42"), 200, page);
    }
    // A failure ends the wait too, so a broken request shows at once instead of after ten seconds.
    // Callers tell the two ends apart by what they check next.
    void FetchList() {
        fSwf->GetNetList();
        QVERIFY(QTest::qWaitFor([this] { return fEvents.contains(QStringLiteral("list")) ||
                                                fEvents.contains(QStringLiteral("failure")); }, 10000));
    }
    // True means only that the run ended, well or badly; callers compare fEvents to know which. It
    // is returned rather than verified here so that the caller's QVERIFY stops the test itself.
    bool WaitRunEnd() {
        return QTest::qWaitFor([this] { return fEvents.contains(QStringLiteral("complete")) ||
                                               fEvents.contains(QStringLiteral("failure")); }, 10000);
    }
    // The server's log covers the whole test: clearing fEvents does not shorten it, so counts here
    // add up over several runs.
    QStringList Downloads() const { return fServer->Requests().filter(QStringLiteral("/ads/")); }

private Q_SLOTS:
    void init() {
        fDir = std::make_unique<QTemporaryDir>();
        fServer = std::make_unique<TZYRHttpTestServer>();
        QVERIFY(fServer->Listen());
        fSwf = std::make_unique<TZYRSwfManager>();
        fSwf->SetBaseUrl(fServer->Url(QStringLiteral("/list.php")));
        fSwf->SetUserID(42);
        fSwf->SetSwfPath(SwfDir());
        fSwf->SetTempPath(TempDir());
        // Qt Test runs all the test functions on one object, so events of the previous test would
        // still be here.
        fEvents.clear();
        fSwf->SetOnNetListAvailable([this](QObject *) { fEvents << QStringLiteral("list"); });
        fSwf->SetOnFailure([this](QObject *) { fEvents << QStringLiteral("failure"); });
        // Reads the last entry of SwfList, which relies on the manager adding the file to that
        // list before it raises the event.
        fSwf->SetOnNewFileAvailable([this](QObject *) { fEvents << QStringLiteral("new ") + fSwf->SwfList().last(); });
        fSwf->SetOnSwfDownloadComplete([this](QObject *) { fEvents << QStringLiteral("complete"); });
        fSwf->SetOnBeforeCleanSwfDir([this](QObject *) { fEvents << QStringLiteral("before clean"); });
        fSwf->SetOnAfterCleanSwfDir([this](QObject *) { fEvents << QStringLiteral("after clean"); });
    }
    void cleanup() {
        // The manager goes first, while the server and the folders it works with still exist.
        fSwf.reset();
        fServer.reset();
        fDir.reset();
    }

    void atCreation() {
        TZYRSwfManager swf;
        QCOMPARE(swf.UserID(), 0u);
        QCOMPARE(swf.BaseUrl(), c_DefBaseUrl);
        QVERIFY(swf.BaseUrl().endsWith(QStringLiteral("/zyr/ads/swfquery.php")));
        // A private folder of the process under the temporary folder.
        const QFileInfo temp(swf.TempPath());
        QVERIFY(swf.TempPath().startsWith(QDir::tempPath() + QLatin1Char('/')) && swf.TempPath().endsWith(QLatin1Char('/')));
        QVERIFY(temp.isDir() && !temp.isSymLink());
        // cleanPath drops the trailing slash; with it, absolutePath would give the folder itself
        // and not its parent.
        QCOMPARE(QFileInfo(QDir::cleanPath(swf.TempPath())).absolutePath(), QDir::tempPath());
        // Qt reports the current user's rights beside the owner's, so both sets are masked out.
        // Any bit left would be a right of the group or of others.
        QCOMPARE(QFile::permissions(swf.TempPath()) & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                         QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 QFileDevice::Permissions());
        // A second manager in the same process gets the same folder: it belongs to the process,
        // not to the object.
        QCOMPARE(TZYRSwfManager().TempPath(), swf.TempPath());
        QCOMPARE(swf.SwfPath(), QString());
    }

    void listPage() {
        Publish({QStringLiteral("a.swf"), QStringLiteral("b.swf")});
        FetchList();
        // Comparing the whole log also shows that fetching the list downloads none of the files.
        QCOMPARE(fServer->Requests(), QStringList{QStringLiteral("/list.php?UserId=42")});
        QCOMPARE(fEvents, QStringList{QStringLiteral("list")});
        QCOMPARE(fSwf->NetList(), (QStringList{fServer->Url(QStringLiteral("/ads/a.swf")),
                                               fServer->Url(QStringLiteral("/ads/b.swf"))}));
        QCOMPARE(fSwf->NetFileNames(), (QStringList{QStringLiteral("a.swf"), QStringLiteral("b.swf")}));
    }

    void untrustedEntriesGetNoName() {
        const QString h = fServer->Url(QString());
        // Only the last two entries get a file name. The others end in "..", in nothing or in
        // another extension, or use the file scheme. "%2F" stays undecoded, so that name holds no
        // slash, and the extension matches in either case. NetList keeps all six, so positions in
        // the two lists don't correspond.
        Publish({h + QStringLiteral("/ads/.."), h + QStringLiteral("/ads/"), h + QStringLiteral("/evil.sh"),
                 QStringLiteral("file:///etc/x.swf"), h + QStringLiteral("/a%2F..%2Fb.swf"),
                 h + QStringLiteral("/ok.SWF")});
        FetchList();
        QCOMPARE(fSwf->NetList().size(), 6);
        QCOMPARE(fSwf->NetFileNames(), (QStringList{QStringLiteral("a%2F..%2Fb.swf"), QStringLiteral("ok.SWF")}));
    }

    void listRefusedOrFailing() {
        fSwf->SetBaseUrl(QString());
        Publish({QStringLiteral("a.swf")});
        QCOMPARE(Raised([this] { fSwf->GetNetList(); }), QStringLiteral("Invalid base url"));
        fSwf->SetBaseUrl(QStringLiteral("file:///etc/passwd"));
        QCOMPARE(Raised([this] { fSwf->GetNetList(); }), QStringLiteral("Invalid base url"));
        fSwf->SetBaseUrl(fServer->Url(QStringLiteral("/list.php")));
        FetchList();
        // A call refused for its base URL leaves the earlier list as it was, whereas a request
        // that was sent and failed, as below, empties it.
        const QStringList before = fSwf->NetList();
        fSwf->SetBaseUrl(QString());
        QCOMPARE(Raised([this] { fSwf->GetNetList(); }), QStringLiteral("Invalid base url"));
        QCOMPARE(fSwf->NetList(), before);

        fSwf->SetBaseUrl(fServer->Url(QStringLiteral("/missing.php")));
        fEvents.clear();
        fSwf->GetNetList();
        // The event loop has not run since the first call, so that request is still pending.
        // Refusing the second call doesn't disturb it: its single failure still arrives.
        QCOMPARE(Raised([this] { fSwf->GetNetList(); }), QStringLiteral("Already retrieving net list"));
        QVERIFY(QTest::qWaitFor([this] { return !fEvents.isEmpty(); }, 10000));
        QCOMPARE(fEvents, QStringList{QStringLiteral("failure")});
        QVERIFY(fSwf->NetList().isEmpty());
    }

    void cleanThenDownloadTheMissing() {
        QVERIFY(QDir().mkpath(SwfDir()));
        // Three cases for the cleaning: a name on the page in another case is kept, a .swf absent
        // from the page is removed, and a file of another type is left alone.
        QVERIFY(Write(SwfDir() + QStringLiteral("B.SWF"), "local b"));
        QVERIFY(Write(SwfDir() + QStringLiteral("old.swf"), "old"));
        QVERIFY(Write(SwfDir() + QStringLiteral("notes.txt"), "kept"));
        Publish({QStringLiteral("a.swf"), QStringLiteral("b.swf"), QStringLiteral("c.swf")});
        FetchList();
        fSwf->DoRefreshLocalList();
        fSwf->CleanSwfDir();
        QCOMPARE(fSwf->LocalList(), QStringList{QStringLiteral("B.SWF")});
        QVERIFY(QFile::exists(SwfDir() + QStringLiteral("notes.txt")));

        // Drops the events of the list and of the cleaning, so that the comparison below covers
        // the download alone.
        fEvents.clear();
        fSwf->DownloadSwfs();
        QVERIFY(WaitRunEnd());
        QCOMPARE(fEvents, (QStringList{QStringLiteral("new a.swf"), QStringLiteral("new c.swf"),
                                       QStringLiteral("complete")}));
        QCOMPARE(Downloads(), (QStringList{QStringLiteral("/ads/a.swf"), QStringLiteral("/ads/c.swf")}));
        // The files appear in the page's order and spelling, the one already present included:
        // "b.swf", although the disk has "B.SWF".
        QCOMPARE(fSwf->SwfList(), (QStringList{QStringLiteral("a.swf"), QStringLiteral("b.swf"), QStringLiteral("c.swf")}));
        QCOMPARE(ReadAll(SwfDir() + QStringLiteral("a.swf")), QByteArray("data of a.swf"));
        QCOMPARE(ReadAll(SwfDir() + QStringLiteral("B.SWF")), QByteArray("local b"));
        QCOMPARE(QDir(TempDir()).entryList(QDir::Files), QStringList());
    }

    void nothingMissing() {
        QVERIFY(QDir().mkpath(SwfDir()));
        QVERIFY(QDir().mkpath(TempDir()));
        Publish({QStringLiteral("a.swf")});
        QVERIFY(Write(SwfDir() + QStringLiteral("a.swf"), "here"));
        QVERIFY(Write(TempDir() + QStringLiteral("a.swf"), "stale copy"));
        FetchList();
        fEvents.clear();
        fSwf->DownloadSwfs();
        // No wait is needed: with nothing to fetch, completion is raised before DownloadSwfs
        // returns. The leftover of the same name in the temporary folder is still removed.
        QCOMPARE(fEvents, QStringList{QStringLiteral("complete")});
        QVERIFY(Downloads().isEmpty());
        QVERIFY(!QFile::exists(TempDir() + QStringLiteral("a.swf")));
        QCOMPARE(fSwf->SwfList(), QStringList{QStringLiteral("a.swf")});
    }

    void brokenRuns() {
        Publish({QStringLiteral("a.swf"), QStringLiteral("b.swf"), QStringLiteral("c.swf")});
        // Has to follow Publish, which registers a normal answer for each file. The run then keeps
        // a.swf, stops at b.swf and never asks for c.swf.
        fServer->SetResponse(QStringLiteral("/ads/b.swf"), 404, "gone");
        FetchList();
        fEvents.clear();
        fSwf->DownloadSwfs();
        QVERIFY(WaitRunEnd());
        // Leaves time for a second failure or a further download to show up, if the run went on
        // after its end.
        QTest::qWait(20);
        QCOMPARE(fEvents, (QStringList{QStringLiteral("new a.swf"), QStringLiteral("failure")}));
        QVERIFY(QFile::exists(SwfDir() + QStringLiteral("a.swf")));
        QCOMPARE(Downloads(), (QStringList{QStringLiteral("/ads/a.swf"), QStringLiteral("/ads/b.swf")}));

        // A file that cannot be put in place ends the run, once.
        fServer->SetResponse(QStringLiteral("/ads/b.swf"), 200, "b");
        // A folder that is not empty occupies the name b.swf, so the downloaded file can't take
        // its place. a.swf is present from the first run and raises no event, while b.swf is
        // requested a second time.
        QVERIFY(QDir().mkpath(SwfDir() + QStringLiteral("b.swf/inside")));
        fEvents.clear();
        fSwf->DownloadSwfs();
        QVERIFY(WaitRunEnd());
        QTest::qWait(50);
        QCOMPARE(fEvents, QStringList{QStringLiteral("failure")});
        QCOMPARE(Downloads().count(QStringLiteral("/ads/b.swf")), 2);
    }

    void downloadPreconditions() {
        QCOMPARE(Raised([this] { fSwf->DownloadSwfs(); }), QStringLiteral("NetList is empty"));
        Publish({QStringLiteral("a.swf")});
        FetchList();
        // A plain file used as a parent makes creating a folder below it fail, whatever rights the
        // test runs with. Each case leaves just one of the two folders unusable.
        QVERIFY(Write(fDir->filePath(QStringLiteral("file")), "x"));
        fSwf->SetTempPath(fDir->filePath(QStringLiteral("file/temp")));
        QCOMPARE(Raised([this] { fSwf->DownloadSwfs(); }), QStringLiteral("Unable to create temp directory"));
        fSwf->SetTempPath(TempDir());
        fSwf->SetSwfPath(fDir->filePath(QStringLiteral("file/swf")));
        QCOMPARE(Raised([this] { fSwf->DownloadSwfs(); }), QStringLiteral("Unable to create Swf directory"));
        fSwf->SetSwfPath(QString());
        QCOMPARE(Raised([this] { fSwf->DownloadSwfs(); }), QStringLiteral("Unable to create Swf directory"));
        QVERIFY(Downloads().isEmpty());
    }

    void paths() {
        fSwf->SetSwfPath(fDir->filePath(QStringLiteral("ads")));
        QCOMPARE(fSwf->SwfPath(), fDir->filePath(QStringLiteral("ads/")));
        // A path that already ends in a slash does not get a second one.
        fSwf->SetTempPath(fSwf->SwfPath());
        QCOMPARE(fSwf->TempPath(), fSwf->SwfPath());
        // An empty folder stays empty and is never listed nor cleaned.
        fSwf->SetSwfPath(QString());
        QCOMPARE(fSwf->SwfPath(), QString());
        fSwf->DoRefreshLocalList();
        QVERIFY(fSwf->LocalList().isEmpty());

        fSwf->SetSwfPath(SwfDir());
        fServer->SetTruncated(QStringLiteral("/ads/a.swf"), "p", 100000);
        // The page is written by hand because Publish would replace the truncated answer just set
        // for a.swf with a complete one.
        fServer->SetResponse(QStringLiteral("/list.php?UserId=42"), 200,
                             "<body>" + fServer->Url(QStringLiteral("/ads/a.swf")).toUtf8() + "</body>");
        FetchList();
        fSwf->DownloadSwfs();
        // Control has not returned to the event loop since DownloadSwfs, so the run is still under
        // way and a new value is refused for both folders.
        QCOMPARE(Raised([this] { fSwf->SetSwfPath(TempDir()); }),
                 QStringLiteral("Can't change this property while downloading files"));
        QCOMPARE(Raised([this] { fSwf->SetTempPath(SwfDir()); }),
                 QStringLiteral("Can't change this property while downloading files"));
        fSwf->SetSwfPath(SwfDir()); // the same value
        // Either end will do here. The "list" event still in the log doesn't satisfy this wait.
        QVERIFY(WaitRunEnd());
    }
};

// The manager's requests need an event loop but no display, so a core application is enough.
QTEST_GUILESS_MAIN(TestSwfManager)
#include "tst_swfmanager.moc"
