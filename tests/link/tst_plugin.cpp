/*
 * Checks how plug-in libraries are loaded, called and unloaded through TZYRPlugIn and
 * TZYRDefClientCfgPlugIn. Every test gets a fresh temporary folder, announced in ZYR_HOME and
 * holding a copy of the sample library, so tests share no files. What the library did is read back
 * from a trace file, and whether it is still loaded from the process's memory map. Refused names
 * and foreign libraries must end in an EZYRException with an exact text.
 */
#include <QtTest>

#include "ZYRException.h"
#include "ZYRPlugIn.h"

namespace {
// True when a library of that path is mapped in this process.
bool Mapped(const QString &Path) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    // The map lists resolved paths, hence the canonical form. The file must still exist: a missing
    // one gives an empty string, which every line ends with.
    const QByteArray wanted = QFileInfo(Path).canonicalFilePath().toLocal8Bit();
    for (const QByteArray &line : maps.readAll().split('\n'))
        if (line.endsWith(wanted))
            return true;
    return false;
}

const QString c_Sample = QStringLiteral("libzyrsampleplugin.so");
} // namespace

class TestPlugIn : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> fHome;
    QString fTrace;

    QString Home(const QString &Name) const { return fHome->filePath(Name); }
    // QFile::copy does not overwrite, so AsName must be new and its subfolder must exist. A failed
    // check leaves only this helper; the calling test goes on.
    void Put(const QString &FromName, const QString &AsName) {
        QVERIFY2(QFile::copy(QCoreApplication::applicationDirPath() + QLatin1Char('/') + FromName, Home(AsName)),
                 qPrintable(FromName));
    }
    // A trace file that was never created reads as an empty string, which is how the tests state
    // that nothing was called.
    QString Trace() const {
        QFile f(fTrace);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private Q_SLOTS:
    void init() {
        fHome = std::make_unique<QTemporaryDir>();
        qputenv("ZYR_HOME", fHome->path().toLocal8Bit());
        fTrace = Home(QStringLiteral("trace.txt"));
        qputenv("ZYR_PLUGIN_TRACE", fTrace.toLocal8Bit());
        // Clears a value inherited from the shell, which would leave the sample without its click
        // action.
        qunsetenv("ZYR_PLUGIN_NO_CLICK");
        Put(c_Sample, c_Sample);
    }
    void cleanup() {
        qunsetenv("ZYR_HOME");
        qunsetenv("ZYR_PLUGIN_TRACE");
        qunsetenv("ZYR_PLUGIN_NO_CLICK");
        fHome.reset();
    }

    void menuPlugIn() {
        QObject owner;
        auto *plugIn = new TZYRPlugIn(&owner, c_Sample);
        QCOMPARE(plugIn->parent(), &owner);
        QVERIFY(Mapped(Home(c_Sample)));
        QCOMPARE(plugIn->Caption(), QStringLiteral("Exemple d'extension"));
        // 'E' is 0x45, so the expected value is 0x4045.
        QCOMPARE(plugIn->Options().ShortCut, quint16(0x4000 | 'E'));
        QCOMPARE(plugIn->Options().Bitmap, 0u);
        plugIn->DoClick();
        plugIn->DoClick();
        QCOMPARE(Trace(), QStringLiteral("Click\nClick\n"));
        // Deleting the child also detaches it from owner, so owner does not delete it again.
        delete plugIn;
        QVERIFY(!Mapped(Home(c_Sample)));
        // The same file named by its absolute path.
        TZYRPlugIn again(nullptr, Home(c_Sample));
        QVERIFY(again.Options().OnClick);
    }

    void commandWithoutAction() {
        // Has to be set before the constructor runs, since the options are examined right after
        // it.
        qputenv("ZYR_PLUGIN_NO_CLICK", "1");
        TZYRPlugIn plugIn(nullptr, c_Sample);
        QVERIFY(!plugIn.Options().OnClick);
        plugIn.DoClick();
        QCOMPARE(Trace(), QString());
    }

    void configurationPlugIn() {
        {
            TZYRDefClientCfgPlugIn plugIn(c_Sample);
            QVERIFY(plugIn.PlugIn());
            void *other = nullptr;
            QCOMPARE(plugIn.PlugIn()->QueryInterface("IZYRDefClientCfgPlugIn", &other), 0);
            QCOMPARE(other, static_cast<void *>(plugIn.PlugIn()));
            // QueryInterface handed out a reference of its own; without this Release the
            // "Released" line expected below would not appear.
            static_cast<IZYRDefClientCfgPlugIn *>(other)->Release();
            QCOMPARE(Trace(), QString()); // the loader holds exactly one reference
        }
        QCOMPARE(Trace(), QStringLiteral("Released\n")); // released before the library went
        QVERIFY(!Mapped(Home(c_Sample)));
    }

    void libraryWithoutTheEntry() {
        Put(QStringLiteral("libzyrsetup.so"), QStringLiteral("libother.so"));
        const QString other = QStringLiteral("libother.so");
        try {
            TZYRPlugIn plugIn(nullptr, other);
            QFAIL("loaded");
        } catch (const EZYRException &e) {
            QCOMPARE(e.Message(), QStringLiteral("This is not a plugin"));
        }
        // A constructor that throws gets no destructor call, so it must unload the library itself.
        QVERIFY(!Mapped(Home(other)));
        try {
            TZYRDefClientCfgPlugIn plugIn(other);
            QFAIL("loaded");
        } catch (const EZYRException &e) {
            QCOMPARE(e.Message(), QStringLiteral("That is not an i-DefClientCfgPlugIn"));
        }
        QVERIFY(!Mapped(Home(other)));
    }

    void refusedNames_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing") << QStringLiteral("libmissing.so");
        QTest::newRow("not a library") << QStringLiteral("junk.so");
        QTest::newRow("relative path") << QStringLiteral("sub/") + c_Sample;
        QTest::newRow("parent folder") << QStringLiteral("../") + c_Sample;
        QTest::newRow("empty") << QString();
        // A real plug-in, but outside the program's folder.
        QTest::newRow("outside the folder") << QCoreApplication::applicationDirPath() + QLatin1Char('/') + c_Sample;
        QTest::newRow("link leading outside") << QStringLiteral("link.so");
    }
    void refusedNames() {
        QFETCH(QString, name);
        QFile junk(Home(QStringLiteral("junk.so")));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a library");
        junk.close();
        QVERIFY(QDir(fHome->path()).mkpath(QStringLiteral("sub")));
        // The copy really exists there, so the refusal is due to the path in the name and not to a
        // missing file.
        Put(c_Sample, QStringLiteral("sub/") + c_Sample);
        QVERIFY(QFile::link(QCoreApplication::applicationDirPath() + QLatin1Char('/') + c_Sample,
                            Home(QStringLiteral("link.so"))));
        try {
            TZYRPlugIn plugIn(nullptr, name);
            QFAIL("loaded");
        } catch (const EZYRException &e) {
            QCOMPARE(e.Message(), QStringLiteral("DLL loading failure\r\n") + name);
        }
        try {
            TZYRDefClientCfgPlugIn plugIn(name);
            QFAIL("loaded");
        } catch (const EZYRException &e) {
            QCOMPARE(e.Message(), QStringLiteral("Unable to load DLL\r\n") + name);
        }
        QCOMPARE(Trace(), QString());
    }
};

// Creates the QCoreApplication that applicationDirPath depends on, without needing a display.
QTEST_GUILESS_MAIN(TestPlugIn)
#include "tst_plugin.moc"
