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
