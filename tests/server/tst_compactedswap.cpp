// The swap of the compacted copy at start: only a newer copy of a database
// at rest takes its place; a stale one is set aside, a busy database keeps
// it for later.
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

#include "ZYRCompactedSwap.h"

// Runs the swap on small files in a temporary folder, where the content tells which file is which:
// "live" for the database, "compacted" for the copy. The table in swap_data varies the copy's age,
// a journal and a foreign lock, and swap builds each case from it. Afterwards the result code, the
// database's content and the place of the copy must agree.
class TestCompactedSwap : public QObject {
    Q_OBJECT

    static void Write(const QString &aFile, const QByteArray &aData, const QDateTime &aTime) {
        QFile f(aFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(aData);
        f.close();
        // The time is set after a close and a second opening, so the write of buffered data cannot
        // move it to the present. ReadWrite keeps the content, where WriteOnly would empty the
        // file.
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(aTime, QFileDevice::FileModificationTime));
    }
    static QByteArray Read(const QString &aFile) {
        QFile f(aFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private Q_SLOTS:
    void names() {
        QCOMPARE(ZYRCompactedName(QStringLiteral("/h/Data/zyr_db.mdb")), QStringLiteral("/h/Data/zyr_dbCOMPACTED.mdb"));
        QCOMPARE(ZYRBackupName(QStringLiteral("/h/Data/zyr_db.mdb")), QStringLiteral("/h/Data/zyr_db.BAK"));
    }

    void swap_data() {
        QTest::addColumn<int>("copyAge");    // seconds, relative to the database
        QTest::addColumn<bool>("journal");   // a hot journal beside the database
        QTest::addColumn<bool>("locked");    // another program holds the database
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArray>("database");
        QTest::newRow("newer copy") << 60 << false << false << int(srSwapped) << QByteArray("compacted");
        QTest::newRow("older copy") << -60 << false << false << int(srSetAside) << QByteArray("live");
        QTest::newRow("hot journal") << 60 << true << false << int(srSetAside) << QByteArray("live");
        QTest::newRow("database in use") << 60 << false << true << int(srKept) << QByteArray("live");
    }
    void swap() {
        QFETCH(int, copyAge);
        QFETCH(bool, journal);
        QFETCH(bool, locked);
        QFETCH(int, result);
        QFETCH(QByteArray, database);
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("zyr_db.mdb"));
        const QString copy = ZYRCompactedName(db);
        // An hour back leaves room for the copy to be 60 seconds newer than the database and still
        // lie in the past.
        const QDateTime t = QDateTime::currentDateTime().addSecs(-3600);
        Write(db, "live", t);
        Write(copy, "compacted", t.addSecs(copyAge));
        if (journal)
            Write(db + QStringLiteral("-journal"), "pages", t);
        int fd = -1;
        if (locked) {
            // As the database engine of another program does.
            fd = ::open(QFile::encodeName(db).constData(), O_RDWR);
            // An F_OFD_SETLK lock belongs to the open file, not to the process, so it conflicts
            // with locks taken through another descriptor even inside this test. The call demands
            // l_pid to be 0, which the empty initializer gives.
            struct flock lk = {};
            lk.l_type = F_RDLCK;
            lk.l_whence = SEEK_SET;
            lk.l_start = 0x40000002;
            lk.l_len = 510;
            QCOMPARE(::fcntl(fd, F_OFD_SETLK, &lk), 0);
        }
        QString detail;
        QCOMPARE(int(ZYRSwapCompactedCopy(db, detail)), result);
        if (fd >= 0)
            ::close(fd);
        QCOMPARE(Read(db), database);
        QVERIFY(!QFileInfo::exists(ZYRBackupName(db)));
        // The copy keeps its name only when the swap is put off; swapped or set aside, it has
        // moved.
        QCOMPARE(QFileInfo::exists(copy), result == srKept);
        if (result == srSetAside) {
            QVERIFY(detail.startsWith(copy));
            QCOMPARE(Read(detail), QByteArray("compacted"));
        }
    }

    void noCopyNoChange() {
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("zyr_db.mdb"));
        Write(db, "live", QDateTime::currentDateTime());
        QString detail;
        QCOMPARE(ZYRSwapCompactedCopy(db, detail), srNoCopy);
        QCOMPARE(Read(db), QByteArray("live"));
    }
};

QTEST_GUILESS_MAIN(TestCompactedSwap)
#include "tst_compactedswap.moc"
