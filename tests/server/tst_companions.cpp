// An installed copy of the console (the folder ZYR_HOME names) gets, from the
// script that run-console calls, every companion file the programs load from
// beside the program: each library loads from there, the language file is
// there. A link left by an earlier build is renewed; a file of the copy's
// own is kept.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "ZYRPlatform.h"
#include "ZYRPopup.h"
#include "ZYRSetupLib.h"
#include "ZYRSystem.h"

namespace {
// Runs the script for the copy aHome; its exit code (-1: it did not run),
// what it wrote in aOutput.
int LinkCompanions(const QString &aHome, QString *aOutput = nullptr) {
    QProcess script;
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral("bash"), {QStringLiteral(ZYR_SOURCE_DIR "/scripts/link-companions"),
                                         QCoreApplication::applicationDirPath(), aHome});
    if (!script.waitForFinished(120000) || script.exitStatus() != QProcess::NormalExit)
        return -1;
    if (aOutput)
        *aOutput = QString::fromLocal8Bit(script.readAll());
    return script.exitCode();
}

// The companion libraries, at the paths the programs load them from.
QStringList Libraries() {
    return {ZyrSetupLibraryPath(), ZYRClientLib::LibraryPath(), ZYRPopup::LibraryPath()};
}
} // namespace

class TstCompanions : public QObject {
    Q_OBJECT

    QTemporaryDir fDir;

private slots:
    void initTestCase() { QVERIFY(fDir.isValid()); }

    void cleanup() { qunsetenv("ZYR_HOME"); }

    void everyCompanionBesideTheCopy() {
        const QString home = fDir.filePath(QStringLiteral("copy"));
        QString output;
        QCOMPARE(LinkCompanions(home, &output), 0);
        qputenv("ZYR_HOME", home.toLocal8Bit());
        QCOMPARE(ZYRPlatform::ProgramFolder(), QFileInfo(home).absoluteFilePath());
        for (const QString &path : Libraries()) {
            QLibrary library(path);
            library.setLoadHints(QLibrary::PreventUnloadHint);
            QVERIFY2(library.load(), qPrintable(library.errorString()));
        }
        QVERIFY(QFileInfo(ZYRPlatform::ProgramFolder() + QStringLiteral("/Lang/French.ini")).isFile());
        // Run again, it changes nothing and says nothing.
        QCOMPARE(LinkCompanions(home, &output), 0);
        QCOMPARE(output, QString());
        QCOMPARE(QDir(home).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size(), 4);
    }

    void earlierLinksRenewedOwnFilesKept() {
        const QString home = fDir.filePath(QStringLiteral("earlier"));
        QVERIFY(QDir().mkpath(home));
        // A link to a build folder that is gone, and a set-up library of the
        // copy's own.
        QVERIFY(QFile::link(fDir.filePath(QStringLiteral("gone/libClient.so")), home + QStringLiteral("/libClient.so")));
        QFile own(home + QStringLiteral("/libzyrsetup.so"));
        QVERIFY(own.open(QIODevice::WriteOnly));
        own.write("the copy's own");
        own.close();
        QCOMPARE(LinkCompanions(home), 0);
        qputenv("ZYR_HOME", home.toLocal8Bit());
        QCOMPARE(QFileInfo(ZYRClientLib::LibraryPath()).canonicalFilePath(),
                 QFileInfo(QCoreApplication::applicationDirPath() + QLatin1Char('/') + c_ClientLibrary).canonicalFilePath());
        QVERIFY(own.open(QIODevice::ReadOnly));
        QCOMPARE(own.readAll(), QByteArray("the copy's own"));
    }
};

QTEST_GUILESS_MAIN(TstCompanions)
#include "tst_companions.moc"
