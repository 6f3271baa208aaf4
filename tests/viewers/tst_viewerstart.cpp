// The viewers started where no display can be reached: one clear line and
// status 2, never an abort.
#include <QProcess>
#include <QtTest>

// Runs each viewer as a separate process, since a failed start ends the program. The viewers have
// to lie in the same folder as this test.
class TestViewerStart : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void withoutADisplay_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("display"); // empty: none at all
        QTest::newRow("statview, no DISPLAY") << QStringLiteral("statview") << QString();
        QTest::newRow("statview, a display that is not there") << QStringLiteral("statview") << QStringLiteral(":987");
        QTest::newRow("tickhist, no DISPLAY") << QStringLiteral("tickhist") << QString();
    }
    void withoutADisplay() {
        QFETCH(QString, program);
        QFETCH(QString, display);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // QT_QPA_PLATFORM goes too: a value such as "offscreen" would let the viewer start without
        // a display.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        // An empty value leaves DISPLAY unset, which is not the same as set but empty.
        if (!display.isEmpty())
            env.insert(QStringLiteral("DISPLAY"), display);
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationDirPath() + QLatin1Char('/') + program, {});
        QVERIFY2(p.waitForFinished(60000), qPrintable(p.errorString()));
        // An abort would be reported as CrashExit, so this check comes before the exit code.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 2);
        const QString err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        QVERIFY2(!err.contains(QLatin1Char('\n')) && err.contains(QStringLiteral("affichage")) &&
                     err.contains(program),
                 qPrintable(err));
    }
};

// Creates no GUI application, so the test itself runs without a display.
QTEST_GUILESS_MAIN(TestViewerStart)
#include "tst_viewerstart.moc"
