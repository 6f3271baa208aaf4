#include <QtTest>
#include <memory>

#include "ZYRErrorLogger.h"

namespace {
// A logger whose clock the test sets.
class TClockedLogger : public TZYRErrorLogger {
public:
    QDateTime fNow = QDateTime(QDate(2026, 12, 14), QTime(10, 11, 12));
protected:
    QDateTime Now() const override { return fNow; }
};

QByteArray ReadAll(const QString &Path) {
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

// Adds bytes to a log file until it holds aSize (a log filled by others).
void FillTo(const QString &Path, qint64 aSize) {
    QFile f(Path);
    QVERIFY(f.open(QIODevice::Append));
    QVERIFY(f.size() <= aSize);
    QCOMPARE(f.write(QByteArray(aSize - f.size(), 'x')), aSize - f.size());
}

const QByteArray kStart = "[ZYR2-LOGSTART=14/12/2026 10:11:12]\r\n";
const QByteArray kStop = "[ZYR2-LOGSTOP=14/12/2026 10:11:12]\r\n\r\n";
}

class TestErrorLogger : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> fDir;
    QString P(const QString &Name) const { return fDir->filePath(Name); }

private Q_SLOTS:
    void init() {
        fDir = std::make_unique<QTemporaryDir>();
        QVERIFY(fDir->isValid());
        QVERIFY(QDir::setCurrent(fDir->path()));
    }

    void cryptLeavesTextAlone_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("message") << QStringLiteral("MessageID=CLIENT_CONNECTION\r\nCrédit=90\r\n");
    }
    void cryptLeavesTextAlone() {
        QFETCH(QString, text);
        TZYRCrypt c;
        QCOMPARE(c.CryptAlgorythm(), ca2Complement);
        for (TZYRCryptAlgorythm a : {ca2Complement, caInvert}) {
            c.SetCryptAlgorythm(a);
            QString t = text;
            QVERIFY(c.Encrypt(t));
            QCOMPARE(t, text);
            QVERIFY(c.Decrypt(t));
            QCOMPARE(t, text);
        }
    }

    void autoFileName_data() {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("name");
        QTest::newRow("december") << QDate(2026, 12, 14) << "2026-12.lgf";
        QTest::newRow("january, no leading zero") << QDate(2027, 1, 5) << "2027-1.lgf";
    }
    void autoFileName() {
        QFETCH(QDate, date);
        QFETCH(QString, name);
        TClockedLogger log;
        log.fNow = QDateTime(date, QTime(10, 11, 12));
        log.SetLogFile(c_AutoFileName);
        QCOMPARE(log.LogFile(), name);
        QCOMPARE(ReadAll(P(name)),
                 "[ZYR2-LOGSTART=" + date.toString("dd/MM/yyyy").toLatin1() + " 10:11:12]\r\n");
        // The name is kept at the turn of the month.
        log.fNow = log.fNow.addMonths(1);
        log.LogError("m", "u", "l", "a");
        QCOMPARE(log.LogFile(), name);
    }
    void autoFileNameFollowsTheRealClock() {
        TZYRErrorLogger log;
        const QDate before = QDate::currentDate();
        const QString name = log.AutoFileName();
        const QDate after = QDate::currentDate();
        auto expected = [](QDate d) { return QStringLiteral("%1-%2.lgf").arg(d.year()).arg(d.month()); };
        QVERIFY2(name == expected(before) || name == expected(after), qPrintable(name));
    }

    void markers() {
        const QString a = P("a.lgf"), b = P("b.lgf");
        {
            TClockedLogger log;
            log.SetLogFile(a);
            log.SetLogFile(a); // same name: one start marker
            QCOMPARE(ReadAll(a), kStart);
            log.SetLogFile(b);
            QCOMPARE(ReadAll(a), kStart + kStop);
            QCOMPARE(ReadAll(b), kStart);
            log.SetLogFile(QString());
            QCOMPARE(log.LogFile(), QString());
            QCOMPARE(ReadAll(b), kStart + kStop);
            log.LogError("m", "u", "l", "a"); // off: nothing written
            log.SetLogFile(a); // appended, never truncated
        }
        // Destroying the logger stops its file.
        QVERIFY(ReadAll(a).startsWith(kStart + kStop + kStart + "[ZYR2-LOGSTOP="));
        QVERIFY(ReadAll(a).endsWith("]\r\n\r\n"));
        QCOMPARE(ReadAll(b), kStart + kStop);
    }

    void entryKeepsTextsUnchanged() {
        TClockedLogger log;
        log.SetLogFile(P("e.lgf"));
        log.LogError(QStringLiteral("Crédit; épuisé"), "ZYRLocalAccount",
                     "TZYRCustomLocalAccount.GetCount", "LOG-CONTINUE");
        const QByteArray all = ReadAll(P("e.lgf"));
        const QByteArray entry = all.mid(kStart.size());
        QCOMPARE(entry, QStringLiteral("[14/12/2026 10:11:12];Crédit; épuisé;ZYRLocalAccount;"
                                       "TZYRCustomLocalAccount.GetCount;LOG-CONTINUE;\r\n").toUtf8());
        QVERIFY(!all.startsWith("\xEF\xBB\xBF")); // no byte-order mark
        QCOMPARE(QString::fromUtf8(entry).trimmed().split(';').size(), 7); // one field more
    }

    void folders() {
        TClockedLogger log;
        log.SetLogFile(P("new/x.lgf")); // one missing level is created
        QCOMPARE(log.LogFile(), P("new/x.lgf"));
        QCOMPARE(ReadAll(P("new/x.lgf")), kStart);
        log.SetLogFile(P("no/such/x.lgf")); // two missing levels: logging off
        QCOMPARE(log.LogFile(), QString());
        log.LogError("m", "u", "l", "a");
        QVERIFY(!QFileInfo::exists(P("no")));
        log.SetLogFile("rel.lgf"); // no folder part: the current directory
        QCOMPARE(ReadAll(P("rel.lgf")), kStart);
    }

    void unwritableFileLosesTheEntryQuietly() {
        const QString f = P("held.lgf");
        TClockedLogger log;
        log.SetLogFile(f);
        QVERIFY(QFile::remove(f));
        QVERIFY(QDir().mkdir(f)); // the path can no longer be opened as a file
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot be written"));
        log.LogError("m", "u", "l", "a"); // returns normally
        QCOMPARE(log.LogFile(), f);
        QVERIFY(QDir().rmdir(f));
        // A file gone meanwhile gets no stop marker and is not re-created.
        log.StopLog();
        QVERIFY(!QFileInfo::exists(f));
        log.LogError("m", "u", "l", "a"); // an entry re-creates it
        QVERIFY(ReadAll(f).startsWith("[14/12/2026 10:11:12];m;u;l;a;\r\n"));
    }

    // An entry is one line whatever its texts hold; a new log is its
    // owner's only.
    void entriesStayOnOneLine() {
        const QString f = P("one.lgf");
        TClockedLogger log;
        log.SetLogFile(f);
        QCOMPARE(QFile::permissions(f) & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
                 QFileDevice::Permissions());
        log.LogError("a\r\n[14/12/2026 10:11:12];forged;u;l;a;\rb\nc", "u", "l", "a");
        QCOMPARE(ReadAll(f), kStart + "[14/12/2026 10:11:12];a\\r\\n[14/12/2026 10:11:12];forged;u;l;a;\\rb\\nc;u;l;a;\r\n");
    }

    // A log that an entry would take past its bound is closed and moved
    // aside, replacing the older one, and a new one begun; an entry's
    // message is cut to its bound.
    void logMovedAsidePastItsBound() {
        const QString f = P("b.lgf"), old = f + c_ErrorLogOldSuffix;
        TClockedLogger log;
        log.SetLogFile(f);
        const QByteArray entry = "[14/12/2026 10:11:12];" + QByteArray(100, 'm') + ";u;l;a;\r\n";
        const auto write = [&]() { log.LogError(QString(100, QLatin1Char('m')), "u", "l", "a"); };
        // (the stop marker's room is kept)
        FillTo(f, c_ErrorLogMaxBytes - entry.size() - 64);
        write();
        QCOMPARE(QFileInfo(f).size(), c_ErrorLogMaxBytes - 64);
        QVERIFY(!QFileInfo::exists(old));
        write();
        const QByteArray first = ReadAll(old);
        QVERIFY(first.startsWith(kStart + "xxx"));
        QVERIFY(first.endsWith(entry + kStop));
        QVERIFY(first.size() <= c_ErrorLogMaxBytes);
        QCOMPARE(ReadAll(f), kStart + entry);
        write();
        QCOMPARE(ReadAll(f), kStart + entry + entry);
        // The next time, the older file is replaced.
        FillTo(f, c_ErrorLogMaxBytes - 64);
        write();
        QVERIFY(ReadAll(old).startsWith(kStart + entry + entry + "xxx"));
        QCOMPARE(ReadAll(f), kStart + entry);

        // A message of any length is cut.
        log.LogError(QString(c_ErrorLogMessageMax + 10, QLatin1Char('n')), "u", "l", "a");
        QVERIFY(ReadAll(f).endsWith(QByteArray(c_ErrorLogMessageMax, 'n') + "...(10 more characters);u;l;a;\r\n"));

        // A log past its bound when it starts (written before the bound)
        // is moved aside as it is.
        log.SetLogFile(QString());
        FillTo(f, c_ErrorLogMaxBytes + 1);
        log.SetLogFile(f);
        QCOMPARE(QFileInfo(old).size(), c_ErrorLogMaxBytes + 1);
        QCOMPARE(ReadAll(f), kStart);

        // A full log that cannot be moved aside (a folder has the older
        // name) loses the entries past its bound and stays within it.
        log.SetLogFile(QString());
        QVERIFY(QFile::remove(old));
        QVERIFY(QDir().mkpath(old + "/kept"));
        FillTo(f, c_ErrorLogMaxBytes - 64);
        log.SetLogFile(f);
        for (int i = 0; i < 100; ++i)
            write();
        QVERIFY2(QFileInfo(f).size() <= c_ErrorLogMaxBytes, qPrintable(QString::number(QFileInfo(f).size())));
        QVERIFY(QFileInfo(old + "/kept").isDir());
    }

    // However much is logged, the log and its older file each stay within
    // the bound, each with its markers, and the last entry is written.
    void logKeepsToItsRoom() {
        const QString f = P("r.lgf"), old = f + c_ErrorLogOldSuffix;
        TClockedLogger log;
        log.SetLogFile(f);
        const QString message = QString(2000, QLatin1Char('m'));
        qint64 written = 0, largest = 0;
        for (int i = 0; written < 3 * c_ErrorLogMaxBytes; ++i) {
            log.LogError(message + QString::number(i), "u", "l", "a");
            written += message.size() + 40;
            largest = std::max(largest, QFileInfo(f).size());
        }
        log.LogError("last", "u", "l", "a");
        QVERIFY2(largest <= c_ErrorLogMaxBytes, qPrintable(QString::number(largest)));
        QVERIFY(QFileInfo(old).size() <= c_ErrorLogMaxBytes);
        QVERIFY(QFileInfo(old).size() > c_ErrorLogMaxBytes - 4096);
        QVERIFY(ReadAll(old).startsWith(kStart));
        QVERIFY(ReadAll(old).endsWith(kStop));
        QVERIFY(ReadAll(f).startsWith(kStart));
        QVERIFY(ReadAll(f).endsWith("[14/12/2026 10:11:12];last;u;l;a;\r\n"));
        QCOMPARE(QDir(fDir->path()).entryList(QDir::Files).size(), 2);
    }

    // The entries of one source: each kind written once, then counted; the
    // counts written when the source goes, and the kinds begun again.
    void sourceLogsEachKindOnce() {
        const QString f = P("s.lgf");
        TClockedLogger log;
        log.SetLogFile(f);
        TZYRLogOnce once;
        once.LogError(QString(), "lost", "u", "l", "a"); // no logger: nothing, not even counted
        QCOMPARE(once.Counted(), 0);
        once.SetErrorLogger(&log);
        once.SetSource([]() { return QStringLiteral("workstation \"PC-01\" 10.0.0.5"); });
        for (int i = 1; i <= 5; ++i)
            once.LogError(QString(), QStringLiteral("m%1").arg(i), "u", "l", "a");
        once.LogError(QString(), "other place", "u", "l2", "a");
        // (a kind named by the caller, whatever the place)
        once.LogError("refused 7", "r1", "u", "l", "b");
        once.LogError("refused 7", "r2", "u", "l3", "c");
        once.LogError("refused 8", "r3", "u", "l", "b");
        const QByteArray before = kStart + "[14/12/2026 10:11:12];m1;u;l;a;\r\n"
                                  "[14/12/2026 10:11:12];other place;u;l2;a;\r\n"
                                  "[14/12/2026 10:11:12];r1;u;l;b;\r\n"
                                  "[14/12/2026 10:11:12];r3;u;l;b;\r\n";
        QCOMPARE(ReadAll(f), before);
        QCOMPARE(once.Counted(), 5);
        once.Flush();
        const QByteArray counts =
            "[14/12/2026 10:11:12];Repeated 4 more times from workstation \"PC-01\" 10.0.0.5 since first logged: m1;u;l;a;\r\n"
            "[14/12/2026 10:11:12];Repeated 1 more times from workstation \"PC-01\" 10.0.0.5 since first logged: r1;u;l;b;\r\n";
        QCOMPARE(ReadAll(f), before + counts);
        QCOMPARE(once.Counted(), 0);
        once.Flush(); // nothing counted: nothing written
        once.LogError(QString(), "m6", "u", "l", "a");
        QCOMPARE(ReadAll(f), before + counts + "[14/12/2026 10:11:12];m6;u;l;a;\r\n");

        // Kinds past the bound are counted together, quoting the first.
        once.Flush();
        const qsizetype size = ReadAll(f).size();
        for (int i = 0; i < c_LogRepeatKindsMax + 10; ++i)
            once.LogError(QString(), QStringLiteral("k%1").arg(i), "u", QStringLiteral("place %1").arg(i), "a");
        QCOMPARE(ReadAll(f).mid(size).count("\r\n"), c_LogRepeatKindsMax);
        once.Flush();
        QVERIFY(ReadAll(f).endsWith(QStringLiteral(";10 entries of further kinds from workstation \"PC-01\" 10.0.0.5 not "
                                                   "written; the first: k%1;u;place %1;a;\r\n")
                                        .arg(c_LogRepeatKindsMax)
                                        .toUtf8()));
    }

    // A kind's count is written once its interval has passed since the
    // first repeat counted, never sooner, and then counts again.
    void sourceCountsWrittenEachInterval() {
        const QString f = P("i.lgf");
        TClockedLogger log;
        log.SetLogFile(f);
        TZYRLogOnce once;
        once.SetErrorLogger(&log);
        once.SetRepeatInterval(300);
        once.LogError(QString(), "m", "u", "l", "a");
        for (int repeats : {3, 7}) {
            QElapsedTimer t;
            t.start();
            for (int i = 0; i < repeats; ++i)
                once.LogError(QString(), "m", "u", "l", "a");
            const QString count = QStringLiteral("Repeated %1 more times").arg(repeats);
            QTRY_VERIFY_WITH_TIMEOUT(QString::fromUtf8(ReadAll(f)).contains(count), 20000);
            // (the timer may fire up to 5 % early)
            QVERIFY2(t.elapsed() >= 280, qPrintable(QString::number(t.elapsed())));
        }
        QCOMPARE(ReadAll(f).count("\r\n"), 4); // start marker, first entry, two counts
    }

    void quoteOfOutsideText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << "Crédit=90; ok" << "Crédit=90; ok";
        QTest::newRow("breaks") << "a\r\nb\rc\nd" << "a\\r\\nb\\rc\\nd";
        QTest::newRow("controls") << QStringLiteral("t\tu") + QChar(0x2028) + QChar(0x85) << "t\\x09u\\x2028\\x85";
        QTest::newRow("long") << QString(c_LogQuoteMax + 10, QLatin1Char('x'))
                              << QString(c_LogQuoteMax, QLatin1Char('x')) + "...(10 more characters)";
    }
    void quoteOfOutsideText() {
        QFETCH(QString, text);
        QFETCH(QString, quoted);
        QCOMPARE(ZYRLogQuote(text), quoted);
    }
};

QTEST_GUILESS_MAIN(TestErrorLogger)
#include "tst_errorlogger.moc"
