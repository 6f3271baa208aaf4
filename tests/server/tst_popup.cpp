// The notice library and the console's binding of it: a missing library
// gives -1 and is looked for again at the next call; once there, notices are
// frameless, above the other windows, plain text, numbered upwards, and
// close after their time-out or on ResetPopups.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include "ZYRPopup.h"

class TstPopup : public QObject {
    Q_OBJECT

    QTemporaryDir fHome;

    static QList<QWidget *> Notices() {
        QList<QWidget *> list;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName().startsWith(QLatin1String("ZYRPopup")) && w->isVisible())
                list.append(w);
        return list;
    }

    QString Trace() const {
        QFile f(fHome.filePath(QStringLiteral("popup.trace")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private slots:
    void initTestCase() {
        QVERIFY(fHome.isValid());
        qputenv("ZYR_HOME", fHome.path().toUtf8());
        qputenv("ZYR_POPUP_TRACE", fHome.filePath(QStringLiteral("popup.trace")).toUtf8());
    }

    void missingThenFound() {
        QCOMPARE(ZYRPopup::LibraryPath(), fHome.filePath(QStringLiteral("libzyrpopup.so")));
        QCOMPARE(ZYRPopup::Popup(QStringLiteral("T"), QStringLiteral("M"), 60), -1);
        ZYRPopup::ResetPopups(); // nothing to call: no failure either
        QVERIFY(!ZYRPopup::Loaded());

        // The library appears beside the program: the next call finds it.
        const QString built = QCoreApplication::applicationDirPath() + QStringLiteral("/libzyrpopup.so");
        QVERIFY2(QFile::copy(built, ZYRPopup::LibraryPath()), qPrintable(built));
        const qint32 first = ZYRPopup::Popup(QStringLiteral("<b>Awa</b> sur POSTE-1"), QStringLiteral("a&b\r\nc"), 60);
        QVERIFY(first > 0);
        QVERIFY(ZYRPopup::Loaded());
        QCOMPARE(ZYRPopup::Popup(QStringLiteral("Fermeture d'une application"), QStringLiteral("Le programme a été terminé"), 1),
                 first + 1);
        QCOMPARE(Trace(), QStringLiteral("Popup %1 60 <b>Awa</b> sur POSTE-1|a&b\\r\\nc\n"
                                         "Popup %2 1 Fermeture d'une application|Le programme a été terminé\n")
                              .arg(first)
                              .arg(first + 1));

        const QList<QWidget *> shown = Notices();
        QCOMPARE(shown.size(), 2);
        for (QWidget *w : shown) {
            QVERIFY(w->windowFlags() & Qt::FramelessWindowHint);
            QVERIFY(w->windowFlags() & Qt::WindowStaysOnTopHint);
            for (QLabel *label : w->findChildren<QLabel *>())
                QCOMPARE(label->textFormat(), Qt::PlainText);
        }
        QWidget *firstNotice = shown.at(0)->objectName() == QStringLiteral("ZYRPopup%1").arg(first) ? shown.at(0) : shown.at(1);
        QCOMPARE(firstNotice->findChildren<QLabel *>().value(0)->text(), QStringLiteral("<b>Awa</b> sur POSTE-1"));

        // The one-second notice closes by itself; the other stays.
        QTRY_COMPARE_WITH_TIMEOUT(Notices().size(), 1, 10000);
        ZYRPopup::ResetPopups();
        QTRY_COMPARE_WITH_TIMEOUT(Notices().size(), 0, 10000);
        QVERIFY(Trace().endsWith(QStringLiteral("ResetPopups\n")));
    }
};

QTEST_MAIN(TstPopup)
#include "tst_popup.moc"
