// The window killer: its data, one pass on the main thread, and its end.
#include <QSignalSpy>
#include <QTest>

#include "ZYRClientConfig.h"
#include "ZYRFakePlatform.h"
#include "ZYRKiller.h"
#include "ZYRRegistry.h"

using namespace ZYRPlatform;

// Runs the killer against a fake platform and an in-memory registry, and takes its
// QObject::destroyed signal as proof that it ended.
class TestKiller : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Set before each test, so no registry value carries over from one to the next.
    void init() { ZYRRegistry::SetDefaultBackend(std::make_shared<TZYRMemoryRegistryBackend>()); }
    void cleanup() { ZYRRegistry::SetDefaultBackend(nullptr); }

    // The list keeps the upper-cased last path part, so "/opt/Programmes" gives "PROGRAMMES"; a
    // folder that fails keeps its default. The spy must precede start(), and killer may dangle
    // after the wait.
    void preparesRunsOnceAndFreesItself() {
        TZYRFakePlatform fake;
        fake.FolderMap[sfProgramFiles] = QStringLiteral("/opt/Programmes");
        fake.FolderMap[sfSystem] = QStringLiteral("/usr/bin");
        fake.FolderErrors[sfWindows] = QStringLiteral("No such file or directory");
        auto *killer = new TZYRKiller(true);
        QVERIFY(killer->ClientCfg());
        QCOMPARE(killer->ExclusionList()[0], QStringLiteral("PROGRAMMES"));
        QCOMPARE(killer->ExclusionList()[1], QStringLiteral("BIN"));
        QCOMPARE(killer->ExclusionList()[2], QStringLiteral("WINDOWS")); // the default
        QVERIFY(!killer->isRunning());
        QSignalSpy destroyed(killer, &QObject::destroyed);
        killer->start();
        QVERIFY(destroyed.wait(10000));
    }

    // With false no start() is needed; the spy relies on the killer outliving its constructor.
    void startsAtOnce() {
        TZYRFakePlatform fake;
        auto *killer = new TZYRKiller(false);
        QSignalSpy destroyed(killer, &QObject::destroyed);
        QVERIFY(destroyed.wait(10000));
    }
};

QTEST_GUILESS_MAIN(TestKiller)
#include "tst_killer.moc"
