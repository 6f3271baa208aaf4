/*
 * Checks how the setup library is found, loaded and called to install or uninstall the server and
 * the client, and what the registry says afterwards. Each test starts from an empty registry in
 * memory, a fake platform and a temporary home directory that ZYR_HOME points to. A test first
 * copies a library to ZyrSetupLibraryPath(), then calls an install function. The trace file shows
 * which entry ran with which arguments, and the setup values show what was recorded.
 */
#include <QtTest>

#include "ZYRClientConfig.h"
#include "ZYRFakePlatform.h"
#include "ZYRRegistry.h"
#include "ZYRServerConfig.h"
#include "ZYRSetupLib.h"

namespace {
// The path of a library loaded in this process whose name contains Part.
QString LoadedLibrary(const QString &Part) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return QString();
    // The file is read in one go, because files under /proc report a size of 0 and a loop on
    // atEnd() could stop before the first line.
    for (const QByteArray &line : maps.readAll().split('\n')) {
        // The address, rights, offset, device and inode before the path hold no slash, so the
        // first one starts the path. Anonymous mappings have none and are passed over.
        const qsizetype slash = line.indexOf('/');
        if (slash < 0)
            continue;
        const QString path = QString::fromLocal8Bit(line.mid(slash)).trimmed();
        // Only the file name is compared, so a directory that happens to contain Part does not
        // match.
        if (QFileInfo(path).fileName().contains(Part))
            return path;
    }
    return QString();
}
} // namespace

class TestSetupLib : public QObject {
    Q_OBJECT
    std::shared_ptr<TZYRMemoryRegistryBackend> fRegistry;
    std::unique_ptr<QTemporaryDir> fHome;
    std::unique_ptr<TZYRFakePlatform> fPlatform;
    QString fTrace;

    bool KeyHasSetup(const QString &Key) {
        TZYRRegistry reg(c_KeyRead);
        reg.SetRootKey(rkLocalMachine);
        return reg.OpenKeyReadOnly(Key) && reg.ValueExists(c_SetupValue);
    }
    // Asks without opening the key. ServerSetupValue() creates the key it reads, so it could not
    // show that a key is absent.
    bool KeyExists(const QString &Key) {
        TZYRRegistry reg(c_KeyRead);
        reg.SetRootKey(rkLocalMachine);
        return reg.KeyExists(Key);
    }
    // QFile::copy does not overwrite, so a test that wants a second library has to remove the
    // first.
    void PutLibrary(const QString &From) {
        QVERIFY2(QFile::copy(From, ZyrSetupLibraryPath()), qPrintable(From));
    }
    // A missing file gives an empty text, which the tests read as "no entry ran".
    QString Trace() {
        QFile f(fTrace);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private Q_SLOTS:
    // Runs before every test function; the registry and the environment must be in place before
    // any setup function is called.
    void init() {
        fRegistry = std::make_shared<TZYRMemoryRegistryBackend>();
        ZYRRegistry::SetDefaultBackend(fRegistry);
        fHome = std::make_unique<QTemporaryDir>();
        qputenv("ZYR_HOME", fHome->path().toLocal8Bit());
        fPlatform = std::make_unique<TZYRFakePlatform>(); // uninstalling lifts the lockdown
        fTrace = fHome->filePath(QStringLiteral("trace.txt"));
        qputenv("ZYR_SETUP_TRACE", fTrace.toLocal8Bit());
    }
    // Runs after every test, failed ones included. The home directory is deleted last, when no
    // variable points to it any more.
    void cleanup() {
        fPlatform.reset();
        ZYRRegistry::SetDefaultBackend(nullptr);
        qunsetenv("ZYR_HOME");
        qunsetenv("ZYR_SETUP_TRACE");
        fHome.reset();
    }

    void neverInstalled() {
        // Has to come before the first ServerSetupValue(), whose reading creates the key.
        QVERIFY(!KeyExists(ZYRServerConfig::c_MAINKEY));
        QCOMPARE(ServerSetupValue(), 0);
        QVERIFY(KeyExists(ZYRServerConfig::c_MAINKEY)); // created on opening
        QCOMPARE(ClientSetupValue(), 0);
    }

    void libraryBesideTheProgram() {
        QCOMPARE(ZyrSetupLibraryPath(), QDir(fHome->path()).absoluteFilePath(QStringLiteral("libzyrsetup.so")));
        // Without the variable, the directory of the running program is used.
        qunsetenv("ZYR_HOME");
        QCOMPARE(ZyrSetupLibraryPath(), QCoreApplication::applicationDirPath() + QStringLiteral("/libzyrsetup.so"));
    }

    void installServer() {
        PutLibrary(QCoreApplication::applicationDirPath() + QStringLiteral("/libzyrsetup.so"));
        // The accented letter shows that the path reaches the library and its trace unharmed.
        QVERIFY(InstallServer(0, QStringLiteral("/opt/zyr/Server é")));
        QCOMPARE(Trace(), QStringLiteral("DoServerSetup 0 /opt/zyr/Server é\n"));
        QCOMPARE(ServerSetupValue(), 1);
        QCOMPARE(ClientSetupValue(), 0);
        TZYRRegistry reg(c_KeyRead);
        reg.SetRootKey(rkLocalMachine);
        QVERIFY(reg.OpenKeyReadOnly(ZYRServerConfig::c_MAINKEY));
        // The type matters as much as the value: registryFailures() shows that a text "1" reads as
        // 0.
        QCOMPARE(reg.GetDataType(c_SetupValue), rdInteger);

        QVERIFY(InstallClient(7, QStringLiteral("/opt/zyr/Client")));
        // The trace grows with each call, so only its end belongs to this one.
        QVERIFY(Trace().endsWith(QStringLiteral("DoClientSetup 7 /opt/zyr/Client\n")));
        QCOMPARE(ClientSetupValue(), 1);

        QVERIFY(UnInstallServer(0, QString()));
        QCOMPARE(ServerSetupValue(), 0);
        QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/libClient.so"),
                            fHome->filePath(QStringLiteral("libClient.so"))));
        QVERIFY(UnInstallClient(0, QString()));
        QCOMPARE(ClientSetupValue(), 0);
    }

    void missingLibraryOrEntry() {
        QVERIFY(!InstallServer(0, QStringLiteral("/opt/zyr/Server")));
        QVERIFY(!InstallClient(0, QStringLiteral("/opt/zyr/Client")));
        // A file that is not a library.
        QFile junk(ZyrSetupLibraryPath());
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a library");
        junk.close();
        QVERIFY(!InstallServer(0, QStringLiteral("/opt/zyr/Server")));
        // Clears the way for PutLibrary(), which cannot replace the junk file.
        QVERIFY(QFile::remove(ZyrSetupLibraryPath()));
        // A library without the entries.
        const QString other = LoadedLibrary(QStringLiteral("libsodium"));
        // Skipping ends the function here, so the registry and trace checks below do not run
        // either.
        if (other.isEmpty())
            QSKIP("no plain library to stand for one without the entries");
        PutLibrary(other);
        QVERIFY(!InstallServer(0, QStringLiteral("/opt/zyr/Server")));
        QVERIFY(!InstallClient(0, QStringLiteral("/opt/zyr/Client")));
        // A failed installation must leave the registry untouched. No setup value may be read
        // earlier in this test, since that would create the key.
        QVERIFY(!KeyExists(ZYRServerConfig::c_MAINKEY));
        QVERIFY(!KeyExists(ZYRClientConfig::c_MAINKEY));
        QVERIFY(Trace().isEmpty());
    }

    void registryFailures() {
        PutLibrary(QCoreApplication::applicationDirPath() + QStringLiteral("/libzyrsetup.so"));
        {
            // The block ends the life of this registry object before the value is read back
            // through another.
            TZYRRegistry reg;
            reg.SetRootKey(rkLocalMachine);
            QVERIFY(reg.OpenKey(ZYRServerConfig::c_MAINKEY, true));
            reg.WriteString(c_SetupValue, QStringLiteral("1"));
        }
        QCOMPARE(ServerSetupValue(), 0); // another type
        fRegistry->SetFailWrites(true);
        // The library's entry succeeded but the result could not be recorded; that is thrown, not
        // returned as false like a library that fails to load.
        QVERIFY_THROWS_EXCEPTION(ERegistryException, InstallServer(0, QStringLiteral("/opt/zyr/Server")));
        QCOMPARE(Trace(), QStringLiteral("DoServerSetup 0 /opt/zyr/Server\n")); // the wizard ran
        fRegistry->SetAccessDenied(true);
        // When the key cannot even be opened, the value reads as 0, as if never installed, and
        // nothing is thrown.
        QCOMPARE(ServerSetupValue(), 0);
    }
};

// The setup functions need no display, only the QCoreApplication that gives applicationDirPath()
// its answer.
QTEST_GUILESS_MAIN(TestSetupLib)
#include "tst_setuplib.moc"
