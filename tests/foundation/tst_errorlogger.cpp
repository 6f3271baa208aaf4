#include <QtTest>
#include <limits>
#include <memory>
#include <sys/inotify.h>
#include <unistd.h>

#include "ZYRErrorLogger.h"
#include "ZYRSqlite.h"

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

// What the logger says on the standard error (through Qt's warnings).
QStringList gWarnings;
void KeepWarning(QtMsgType aType, const QMessageLogContext &, const QString &aText) {
    if (aType == QtWarningMsg)
        gWarnings.append(aText);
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
        // It keeps its newest entries: the older half goes, whole lines.
        const QByteArray kept = ReadAll(f);
        QCOMPARE(kept.count(entry), 100);
        QVERIFY(kept.endsWith(entry));
        QVERIFY(kept.size() <= c_ErrorLogMaxBytes / 2 + 2 * 4096);
        QVERIFY(kept.startsWith(QByteArray(16, 'x')) || kept.startsWith("["));
        for (int i = 0; i < 2000; ++i)
            log.LogError(QStringLiteral("n%1").arg(i) + QString(4000, QLatin1Char('n')), "u", "l", "a");
        QVERIFY(QFileInfo(f).size() <= c_ErrorLogMaxBytes);
        QVERIFY(ReadAll(f).contains(";n1999nnn"));
        for (const QByteArray &line : ReadAll(f).split('\n'))
            QVERIFY(line.isEmpty() || line == "\r" || line.startsWith('[') || line.startsWith('x'));
    }

    // The log moved aside replaces the older file in one step: there is
    // never a moment without it, and a rename that fails leaves it.
    void olderFileReplacedInOneStep() {
        const QString f = P("o.lgf"), old = f + c_ErrorLogOldSuffix;
        FillTo(old, 100); // the older file of an earlier run
        TClockedLogger log;
        log.SetLogFile(f);
        const int watch = inotify_init1(IN_NONBLOCK);
        QVERIFY(watch >= 0);
        QVERIFY(inotify_add_watch(watch, QFile::encodeName(fDir->path()).constData(), IN_DELETE | IN_MOVED_TO) >= 0);
        QStringList seen;
        const auto events = [&]() {
            QByteArray buffer(64 * 1024, '\0');
            const ssize_t n = ::read(watch, buffer.data(), size_t(buffer.size()));
            for (ssize_t at = 0; at < n;) {
                const auto *e = reinterpret_cast<const inotify_event *>(buffer.constData() + at);
                seen.append(QStringLiteral("%1 %2").arg(e->mask & IN_DELETE ? "deleted" : "moved to").arg(QString::fromUtf8(e->name)));
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        };
        for (int round = 0; round < 2; ++round) {
            FillTo(f, c_ErrorLogMaxBytes - 64);
            log.LogError(QStringLiteral("round %1").arg(round), "u", "l", "a");
            // (the log as it was, its stop marker added)
            QVERIFY(ReadAll(old).startsWith(round == 0 ? kStart + "xxx" : kStart + "[14/12/2026 10:11:12];round 0;"));
            QVERIFY(ReadAll(old).endsWith("xxx" + kStop));
            QCOMPARE(ReadAll(f), kStart + QStringLiteral("[14/12/2026 10:11:12];round %1;u;l;a;\r\n").arg(round).toUtf8());
            events();
        }
        ::close(watch);
        QCOMPARE(seen, QStringList({"moved to o.lgf.old", "moved to o.lgf.old"}));
    }

    // An entry the log cannot take is copied to the standard error as it
    // would have been written: cut, on one line, no control character; a
    // few a minute, the others counted.
    void lostEntriesCopiedToStandardError() {
        const QString f = P("lost.lgf");
        TClockedLogger log;
        log.SetLogFile(f);
        QVERIFY(QFile::remove(f));
        QVERIFY(QDir().mkdir(f)); // the path can no longer be opened as a file
        gWarnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(KeepWarning);
        const QString message = QStringLiteral("a\r\nb\x1b[2Jc") + QString(c_ErrorLogMessageMax + 100, QLatin1Char('m'));
        for (int i = 0; i < 100; ++i)
            log.LogError(message, "u", "l", "a");
        const QStringList first = gWarnings;
        log.fNow = log.fNow.addSecs(61);
        log.LogError("later", "u", "l", "a");
        qInstallMessageHandler(previous);
        QCOMPARE(first.size(), c_ErrorLogLostCopiesMax);
        const QString copy = first.first();
        QVERIFY2(copy.contains(QStringLiteral("cannot be written; entry lost: [14/12/2026 10:11:12];a\\r\\nb\\x1b[2Jcmmm")),
                 qPrintable(copy.left(200)));
        // (CR LF written as four characters)
        QVERIFY(copy.endsWith(QStringLiteral("mmm...(%1 more characters);u;l;a;").arg(message.size() + 2 - c_ErrorLogMessageMax)));
        QVERIFY(copy.size() < c_ErrorLogMessageMax + 300);
        for (const QChar c : copy)
            QVERIFY(c.unicode() >= 0x20);
        QCOMPARE(gWarnings.size(), c_ErrorLogLostCopiesMax + 2);
        QVERIFY(gWarnings.at(c_ErrorLogLostCopiesMax).endsWith(QStringLiteral("; %1 more entries lost").arg(100 - c_ErrorLogLostCopiesMax)));
        QVERIFY2(gWarnings.last().endsWith(QStringLiteral("entry lost: [14/12/2026 10:12:13];later;u;l;a;")),
                 qPrintable(gWarnings.last()));
        QVERIFY(QDir().rmdir(f));
    }

    // What the workstations cause never pushes the console's own entries
    // out: those stay in a file of their own, which no peer entry reaches;
    // and the peers have a budget of the log's room, given back over time.
    void ownEntriesOutliveAPeerFlood() {
        const QString f = P("s.lgf"), old = f + c_ErrorLogOldSuffix;
        TClockedLogger log;
        log.SetLogFile(f);
        QCOMPARE(log.OwnLogFile(), P("s.console.lgf"));
        log.LogError("the console's own, before", "u", "l", "a");
        const QString filler = QString(1000, QLatin1Char('p'));
        qint64 written = QFileInfo(f).size();
        while (log.LogPeerError(filler, "peer", "l", "a"))
            ;
        // The budget at once, then nothing until time gives some back.
        written = QFileInfo(f).size() - written;
        QVERIFY2(written <= c_PeerLogBudget && written > c_PeerLogBudget - 1100, qPrintable(QString::number(written)));
        for (int i = 0; i < 9; ++i)
            QVERIFY(!log.LogPeerError(filler, "peer", "l", "a"));
        log.fNow = log.fNow.addSecs(60);
        QVERIFY(log.LogPeerError("after a minute", "peer", "l", "a"));
        QVERIFY(ReadAll(f).contains(";10 entries caused by workstations were not written: their share of the log "
                                    "(524288 bytes an hour) was used up;ZYRErrorLogger;"));
        // Hours of a flood: the log turns over twice, the own file stays.
        for (int hour = 0; hour < 20; ++hour) {
            log.fNow = log.fNow.addSecs(3600);
            while (log.LogPeerError(filler, "peer", "l", "a"))
                ;
        }
        QVERIFY(!ReadAll(f).contains("before") && !ReadAll(old).contains("before"));
        QVERIFY(QFileInfo(f).size() <= c_ErrorLogMaxBytes);
        QVERIFY(ReadAll(log.OwnLogFile()).startsWith(kStart.left(15)));
        QVERIFY(ReadAll(log.OwnLogFile()).contains(";the console's own, before;u;l;a;\r\n"));
        QVERIFY(!ReadAll(log.OwnLogFile()).contains("peer"));
    }

    // The console's own kinds fill their table, then go quiet for an hour
    // (nothing of them left to write): a new kind is written as its own
    // entry, not counted with the others; while they are not quiet, a new
    // kind is counted with the others.
    void quietOwnKindsMakeRoom() {
        const QString f = P("q.lgf");
        TClockedLogger log;
        log.SetLogFile(f);
        for (int i = 0; i < c_LogRepeatKindsMax; ++i)
            log.LogOwnRepeat(QStringLiteral("failure %1").arg(i), "u", "l", "a");
        log.LogOwnRepeat(QStringLiteral("one more, soon"), "u", "l", "a");
        QVERIFY(!ReadAll(f).contains("one more, soon"));
        log.fNow = log.fNow.addSecs(c_OwnRepeatIntervalMax / 1000 + 60);
        log.LogOwnRepeat(QStringLiteral("a new kind, later"), "u", "l", "a");
        QVERIFY(ReadAll(f).contains(";a new kind, later;u;l;a;\r\n"));
        QVERIFY(ReadAll(log.OwnLogFile()).contains(";a new kind, later;u;l;a;\r\n"));
    }

    // Past the budget, an hour of short entries, each tried as soon as
    // time gives a little back: the log takes the hour's share and no more
    // (the lines saying how many were kept out paid for like the others),
    // and no less (nothing given back is lost to rounding).
    void peerBudgetHoldsOverAnHour() {
        const QString f = P("h.lgf");
        TClockedLogger log;
        log.SetLogFile(f);
        while (log.LogPeerError(QStringLiteral("x"), "p", "l", "a"))
            ;
        const qint64 start = QFileInfo(f).size();
        int written = 0;
        for (int step = 0; step < 3600 * 20; ++step) {
            log.fNow = log.fNow.addMSecs(50);
            written += log.LogPeerError(QStringLiteral("x"), "p", "l", "a") ? 1 : 0;
        }
        const qint64 grown = QFileInfo(f).size() - start;
        const QString figures = QStringLiteral("%1 bytes in %2 entries").arg(grown).arg(written);
        QVERIFY2(grown <= c_PeerLogBudget && grown >= c_PeerLogBudget - 200, qPrintable(figures));
        QVERIFY2(written > 1000 && QString::fromUtf8(ReadAll(f)).count(QStringLiteral("were not written")) == written,
                 qPrintable(figures));
    }

    // Per address, not per connection: an address reconnecting has each
    // kind written a few times, then counted, with its connections; the
    // console's own failures (an error of the database) are told apart by
    // their message, written once for the whole console whatever address
    // met them, then counted at growing intervals, in its own file too.
    void peersCountedPerAddress() {
        const QString f = P("a.lgf");
        TClockedLogger log;
        log.SetLogFile(f);
        TZYRPeerLog peers;
        peers.SetErrorLogger(&log);
        peers.SetRepeatInterval(std::numeric_limits<int>::max());
        const auto stranger = []() { return QStringLiteral("workstation 10.0.0.5"); };
        for (int i = 0; i < 100; ++i) {
            quint64 connection = 0;
            const QString key = peers.Opened("10.0.0.5", connection);
            QCOMPARE(key, QStringLiteral("10.0.0.5"));
            peers.LogError(key, connection, stranger, QString(), QStringLiteral("unknown %1").arg(i), "u", "l", "a");
            peers.LogError(key, connection, stranger, QString(), QStringLiteral("again %1").arg(i), "u", "l", "a");
            // The console's own failure there, told apart by its message.
            try {
                throw EZYRSqlError(i % 2 ? QStringLiteral("disk I/O error") : QStringLiteral("database is locked"), 10);
            } catch (const EZYRSqlError &e) {
                peers.LogError(key, connection, stranger, QString(), e.Message(), "u", "l", "a");
            }
            peers.Closed(key);
        }
        QString text = QString::fromUtf8(ReadAll(f));
        QCOMPARE(text.count(QStringLiteral(";unknown ")), c_LogKindWritesMax);
        QCOMPARE(text.count(QStringLiteral("again")), 0);
        QCOMPARE(text.count(QStringLiteral(";disk I/O error;u;l;a;")), 1);
        QCOMPARE(text.count(QStringLiteral(";database is locked;u;l;a;")), 1);
        QCOMPARE(peers.Followed(), 1);
        // Another address is another source.
        quint64 connection = 0;
        const QString other = peers.Opened("10.0.0.6", connection);
        peers.LogError(other, connection, nullptr, QString(), "unknown", "u", "l", "a");
        QCOMPARE(peers.Followed(), 2);
        peers.Forget("10.0.0.5");
        text = QString::fromUtf8(ReadAll(f));
        // (the first connection's count written when it ended; the others'
        // wait for the interval)
        QVERIFY(text.contains(";Repeated 1 more times from workstation 10.0.0.5 since first logged: unknown 0;u;l;a;"));
        QVERIFY2(text.contains(QStringLiteral(";Repeated %1 more times from address 10.0.0.5 over 99 connections since "
                                              "first logged: unknown 0;u;l;a;")
                                   .arg(100 * 2 - c_LogKindWritesMax - 1)),
                 qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("logged: disk I/O error")));
        QCOMPARE(text.count(QStringLiteral("\r\n")), 1 + c_LogKindWritesMax + 2 + 1 + 1 + 1);
        // (the console's repeats: a line a kind a minute on, then at
        // doubling intervals)
        const auto diskError = [&]() {
            try {
                throw EZYRSqlError(QStringLiteral("disk I/O error"), 10);
            } catch (const EZYRSqlError &e) {
                peers.LogError(other, connection, nullptr, QString(), e.Message(), "u", "l", "a");
            }
        };
        log.fNow = log.fNow.addSecs(c_LogRepeatInterval / 1000);
        diskError();
        text = QString::fromUtf8(ReadAll(f));
        QVERIFY2(text.contains(QStringLiteral(";Repeated 50 more times since first logged: disk I/O error;u;l;a;")), qPrintable(text));
        for (int i = 0; i < 10; ++i)
            diskError();
        log.fNow = log.fNow.addSecs(c_LogRepeatInterval / 1000);
        diskError();
        QVERIFY(!QString::fromUtf8(ReadAll(f)).contains(QStringLiteral("Repeated 11 more")));
        log.fNow = log.fNow.addSecs(c_LogRepeatInterval / 1000);
        diskError();
        QVERIFY(QString::fromUtf8(ReadAll(f)).contains(QStringLiteral(";Repeated 12 more times since first logged: disk I/O error;")));
        const QString own = QString::fromUtf8(ReadAll(log.OwnLogFile()));
        QCOMPARE(own.count(QStringLiteral(";disk I/O error;")), 1);
        QVERIFY(own.contains(QStringLiteral(";Repeated 50 more times since first logged: disk I/O error;")));
        QVERIFY(!own.contains("unknown"));
        // An address never seen past the bound is counted with the others.
        for (int i = 0; i < c_PeerLogAddressesMax; ++i)
            peers.Opened(QStringLiteral("10.1.%1.%2").arg(i / 256).arg(i % 256), connection);
        QCOMPARE(peers.Followed(), c_PeerLogAddressesMax + 1);
        QCOMPARE(peers.Opened("10.9.9.9", connection), c_PeerLogOtherAddresses);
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
        // The console's own entries in their file, bounded alike.
        const QString own = log.OwnLogFile();
        QCOMPARE(own, P("r.console.lgf"));
        QVERIFY(QFileInfo(own).size() <= c_ErrorLogOwnMaxBytes);
        QVERIFY(QFileInfo(own + c_ErrorLogOldSuffix).size() <= c_ErrorLogOwnMaxBytes);
        QVERIFY(ReadAll(own).endsWith("[14/12/2026 10:11:12];last;u;l;a;\r\n"));
        QCOMPARE(QDir(fDir->path()).entryList(QDir::Files).size(), 4);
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
