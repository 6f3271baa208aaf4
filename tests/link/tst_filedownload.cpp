/*
 * Runs the downloader against a local HTTP test server and checks what it reports, what it leaves
 * on disk and when it counts as busy. A fresh temporary directory, server and downloader are built
 * around each test, with both outcome events hooked to shared counters. The tests that transfer
 * something start it, let the event loop run, then compare the counters, the files and the
 * server's request log. A test that replaces a hooked handler has to keep the count itself.
 */
#include <QtTest>

#include "ZYRException.h"
#include "ZYRFileDownload.h"
#include "ZYRHttpTestServer.h"

namespace {
// Gives a marker text when the file cannot be opened, so that a missing file is not taken for an
// empty one in a comparison.
QByteArray ReadAll(const QString &Path) {
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
} // namespace

// Qt Test runs the private slots on one object, so members keep their values from one test or data
// row to the next unless init resets them.
class TestFileDownload : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> fDir;
    std::unique_ptr<TZYRHttpTestServer> fServer;
    std::unique_ptr<TZYRFileDownload> fDl;
    int fComplete = 0;
    int fFailed = 0;
    // What Busy() answered inside each outcome handler. The tests expect false: the downloader is
    // already idle when it reports.
    QList<bool> fBusyInEvents;

    QString Local(const QString &Name) const { return fDir->filePath(Name); }
    // Processes events while polling, which lets the transfer advance; gives false if it is still
    // busy after ten seconds.
    bool WaitIdle() { return QTest::qWaitFor([this] { return !fDl->Busy(); }, 10000); }

private Q_SLOTS:
    void init() {
        fDir = std::make_unique<QTemporaryDir>();
        fServer = std::make_unique<TZYRHttpTestServer>();
        QVERIFY(fServer->Listen());
        fDl = std::make_unique<TZYRFileDownload>();
        fComplete = fFailed = 0;
        fBusyInEvents.clear();
        fDl->SetOnDownloadComplete([this](QObject *) {
            ++fComplete;
            fBusyInEvents.append(fDl->Busy());
        });
        fDl->SetOnDownloadFailed([this](QObject *) {
            ++fFailed;
            fBusyInEvents.append(fDl->Busy());
        });
    }
    void cleanup() {
        // The downloader goes first, while the server and the directory it works with still exist.
        fDl.reset();
        fServer.reset();
        fDir.reset();
    }

    void refusedBeforeAnythingIsTouched_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        QTest::newRow("no url") << QString() << QStringLiteral("a.bin") << QStringLiteral("Url required");
        QTest::newRow("no file") << QStringLiteral("http://127.0.0.1:1/x") << QString()
                                 << QStringLiteral("Local file name required");
        QTest::newRow("local file address") << QStringLiteral("file:///etc/passwd") << QStringLiteral("a.bin")
                                            << QStringLiteral("Invalid url");
        QTest::newRow("other scheme") << QStringLiteral("ftp://127.0.0.1/x") << QStringLiteral("a.bin")
                                      << QStringLiteral("Invalid url");
    }
    void refusedBeforeAnythingIsTouched() {
        QFETCH(QString, url);
        QFETCH(QString, file);
        QFETCH(QString, message);
        fDl->SetUrl(QStringLiteral("http://before/"));
        fDl->SetLocalFile(QStringLiteral("before"));
        try {
            // An empty name is passed on as it is: Local() would turn it into the path of the
            // directory, and the row would no longer test a missing name.
            fDl->Download(url, file.isEmpty() ? QString() : Local(file));
            QFAIL("no error raised");
        } catch (const EZYRException &e) {
            QCOMPARE(e.Message(), message);
        }
        if (url.isEmpty()) { // the previous values are kept
            QCOMPARE(fDl->Url(), QStringLiteral("http://before/"));
            QCOMPARE(fDl->LocalFile(), QStringLiteral("before"));
        }
        QVERIFY(!fDl->Busy());
        QVERIFY(!QFile::exists(Local(QStringLiteral("a.bin"))));
        // Gives a queued event time to arrive before the counts are read: a refusal is reported by
        // the exception alone.
        QTest::qWait(20);
        QCOMPARE(fComplete + fFailed, 0);
    }

    void fileThatCannotBeCreated() {
        // The folder no/dir does not exist, so the local file cannot be created. The error comes
        // out of the call itself, with no request logged by the server.
        QVERIFY_THROWS_EXCEPTION(EZYRException,
                                 fDl->Download(fServer->Url(QStringLiteral("/f")), Local(QStringLiteral("no/dir/f"))));
        QVERIFY(!fDl->Busy());
        QVERIFY(fServer->Requests().isEmpty());
    }

    void downloadsAndFollowsRedirections() {
        // 200003 bytes, shorter than the 300000 already in the file: an old tail left behind would
        // make the final comparison fail.
        const QByteArray body = QByteArray(200000, 'x') + "end";
        fServer->SetResponse(QStringLiteral("/final.swf"), 200, body);
        fServer->SetRedirect(QStringLiteral("/start"), fServer->Url(QStringLiteral("/final.swf")));
        QFile old(Local(QStringLiteral("f.swf")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(300000, 'o')); // truncated by the download
        old.close();
        fDl->Download(fServer->Url(QStringLiteral("/start")), Local(QStringLiteral("f.swf")));
        QVERIFY(fDl->Busy());
        // The refused second call must not disturb the running transfer, which the checks below
        // expect to complete once.
        QVERIFY_THROWS_EXCEPTION(EZYRException, fDl->Download()); // still busy
        QVERIFY(WaitIdle());
        QCOMPARE(fComplete, 1);
        QCOMPARE(fFailed, 0);
        QCOMPARE(fBusyInEvents, QList<bool>{false});
        QCOMPARE(ReadAll(Local(QStringLiteral("f.swf"))), body);
        QCOMPARE(fServer->Requests(), (QStringList{QStringLiteral("/start"), QStringLiteral("/final.swf")}));
        QVERIFY(fDl->LastError().isEmpty());
    }

    void failuresLeaveTheFile_data() {
        QTest::addColumn<bool>("truncated");
        QTest::addColumn<QByteArray>("left");
        QTest::addColumn<QString>("error");
        QTest::newRow("error status") << false << QByteArray() << QStringLiteral("HTTP 500 Error");
        // The status was good; the reason is what cut the transfer short.
        QTest::newRow("connection dropped") << true << QByteArray("part") << QStringLiteral("Connection closed");
    }
    void failuresLeaveTheFile() {
        QFETCH(bool, truncated);
        QFETCH(QByteArray, left);
        if (truncated)
            fServer->SetTruncated(QStringLiteral("/f"), "part", 1000);
        else
            fServer->SetResponse(QStringLiteral("/f"), 500, "server error page");
        fDl->Download(fServer->Url(QStringLiteral("/f")), Local(QStringLiteral("f")));
        QVERIFY(WaitIdle());
        QCOMPARE(fFailed, 1);
        QCOMPARE(fComplete, 0);
        QCOMPARE(fBusyInEvents, QList<bool>{false});
        QTEST(fDl->LastError(), "error");
        QVERIFY(QFile::exists(Local(QStringLiteral("f"))));
        // How much of "part" was written before the connection broke is not fixed, so an empty
        // file, "pa" and "part" all pass.
        if (truncated)
            QVERIFY(left.startsWith(ReadAll(Local(QStringLiteral("f")))));
        else
            QCOMPARE(ReadAll(Local(QStringLiteral("f"))), left); // no error page in the file
    }

    void nextDownloadFromTheCompletionEvent() {
        fServer->SetResponse(QStringLiteral("/1"), 200, "one");
        fServer->SetResponse(QStringLiteral("/2"), 200, "two");
        fDl->SetOnDownloadComplete([this](QObject *Sender) {
            QCOMPARE(Sender, fDl.get());
            // Counting before the test keeps the second completion from starting a third download.
            if (++fComplete == 1)
                fDl->Download(fServer->Url(QStringLiteral("/2")), Local(QStringLiteral("2")));
        });
        fDl->SetUrl(fServer->Url(QStringLiteral("/1")));
        fDl->SetLocalFile(Local(QStringLiteral("1")));
        fDl->Download();
        QVERIFY(QTest::qWaitFor([this] { return fComplete == 2; }, 10000));
        QCOMPARE(ReadAll(Local(QStringLiteral("1"))), QByteArray("one"));
        QCOMPARE(ReadAll(Local(QStringLiteral("2"))), QByteArray("two"));
        // The two-argument call also replaced the stored address.
        QCOMPARE(fDl->Url(), fServer->Url(QStringLiteral("/2")));
    }

    void destroyedWhileBusy() {
        fServer->SetTruncated(QStringLiteral("/slow"), "p", 1000);
        fDl->Download(fServer->Url(QStringLiteral("/slow")), Local(QStringLiteral("s")));
        fDl.reset();
        // The handlers use fDl, which is now null, so no event may come out of the destruction or
        // after it.
        QTest::qWait(50);
        QCOMPARE(fComplete + fFailed, 0);
    }
};

QTEST_GUILESS_MAIN(TestFileDownload)
#include "tst_filedownload.moc"
