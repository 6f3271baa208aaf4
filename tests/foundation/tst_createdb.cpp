// The database creation command: password from standard input or from the
// console's protected setting, never from the command line.
#include <QtTest>

#include "ZYRDataBase.h"
#include "ZYRServerConfig.h"

// Runs the real zyr-createdb program as a child process and judges it by its exit code, its error
// text and whether the resulting file opens. Settings pass between the two processes through a
// registry folder inside the temporary directory.
class TestCreateDb : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // Gives the exit code, or -1 when the program could not start or crashed. The tests expect 0
    // for a created database, 1 for a refusal and 2 for an argument that is not accepted.
    int Run(const QStringList &aArgs, const QByteArray &aInput, QByteArray *aError = nullptr) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child must use the same registry folder as this process, or --from-settings would
        // not find the password stored by the test.
        env.insert(QStringLiteral("ZYR_REGISTRY_DIR"), dir.filePath(QStringLiteral("registry")));
        env.insert(QStringLiteral("ZYR_HOME"), dir.path());
        p.setProcessEnvironment(env);
        // The program is looked for beside the test executable, so both have to be built into one
        // directory.
        p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/zyr-createdb"), aArgs);
        if (!p.waitForStarted())
            return -1;
        p.write(aInput);
        // Ends the child's standard input, so that it does not wait for more.
        p.closeWriteChannel();
        p.waitForFinished(60000);
        if (aError)
            *aError = p.readAllStandardError();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    // False covers both a refused open and a raised EZYRException. The schema version is asked for
    // only once the file is open.
    static bool Opens(const QString &aFile, const QString &aPassword) {
        TZYRDataBase db;
        db.SetDBName(aFile);
        db.SetPassword(aPassword);
        try {
            return db.Open() && db.ADOConnection()->UserVersion() == c_DataBaseSchemaVersion;
        } catch (const EZYRException &) {
            return false;
        }
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir.isValid());
        // Set for this process too, before a TZYRServerConfig is made here.
        qputenv("ZYR_REGISTRY_DIR", QFile::encodeName(dir.filePath(QStringLiteral("registry"))));
    }

    void passwordFromStandardInput() {
        const QString file = dir.filePath(QStringLiteral("a/zyr_db.mdb"));
        // The quote in the password must survive any SQL it passes through, and the line feed ends
        // the input without belonging to the password. The folder a does not exist beforehand.
        QCOMPARE(Run({file}, "mot d'passe\n"), 0);
        QVERIFY(Opens(file, QStringLiteral("mot d'passe")));
        // Without encryption a wrong password proves nothing, so this is checked only where the
        // connection encrypts.
        if (TZYRSqlConnection::Encrypting())
            QVERIFY(!Opens(file, QStringLiteral("mot d'passe ")));
        // An existing file is never replaced.
        const QByteArray before = [&] { QFile f(file); f.open(QIODevice::ReadOnly); return f.readAll(); }();
        QByteArray error;
        QCOMPARE(Run({file}, "other\n", &error), 1);
        QVERIFY(error.contains("already exists"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Compares the bytes, since a file that still exists could have been altered.
        QCOMPARE(f.readAll(), before);
        // An empty password is refused.
        QCOMPARE(Run({dir.filePath(QStringLiteral("b.mdb"))}, "\n"), 1);
        // The refusal leaves no empty database behind.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("b.mdb"))));
    }

    void defaultFileBesideTheConsole() {
        // With no file named, the database goes to Data/zyr_db.mdb under ZYR_HOME.
        QCOMPARE(Run({}, "pw\n"), 0);
        QVERIFY(Opens(dir.filePath(QStringLiteral("Data/zyr_db.mdb")), QStringLiteral("pw")));
    }

    void passwordFromTheProtectedSetting() {
        const QString file = dir.filePath(QStringLiteral("c.mdb"));
        QCOMPARE(Run({QStringLiteral("--from-settings"), file}, QByteArray()), 1); // none installed yet
        QVERIFY(!QFile::exists(file));
        TZYRServerConfig config;
        QVERIFY(config.SetDB_Password(QStringLiteral("from settings")));
        // The same command that failed above now works, the stored password being the only
        // difference.
        QCOMPARE(Run({QStringLiteral("--from-settings"), file}, QByteArray()), 0);
        QVERIFY(Opens(file, QStringLiteral("from settings")));
        // A password given as an argument is not accepted.
        QCOMPARE(Run({QStringLiteral("--password=x"), dir.filePath(QStringLiteral("d.mdb"))}, QByteArray()), 2);
    }
};

QTEST_GUILESS_MAIN(TestCreateDb)
#include "tst_createdb.moc"
