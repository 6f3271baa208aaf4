// The console speaks French on a machine set to another language: this test
// runs as under LANG=C / LC_ALL=C, starts the console as its program does,
// and reads dates, numbers, Qt's message box and file dialog. The kernel's
// data formats stay as they are.
#include <QtTest>

#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include "OpenForm.h"
#include "ServerStartup.h"
#include "ZYRPlatform.h"
#include "ZYRConsoleRig.h"
#include "ZYRCredit.h"
#include "ZYRDateTime.h"

// Checks that a process started under the C locale still shows French text, dates and sizes. main
// prepares the environment and the region before the application exists; initTestCase then starts
// one console that serves all the slots, and these read QLocale, a message box and a file dialog
// on top of it. The rig and the startup object are shared state: the startup lives inside the
// rig's home, so it is built after the rig and destroyed before it.
class TestFrenchLocale : public QObject {
    Q_OBJECT
    std::unique_ptr<TZYRConsoleRig> fRig;
    // Declared after fRig, so that even without cleanupTestCase the members are destroyed in
    // reverse order: the console first, then the rig it runs on.
    std::unique_ptr<TZYRServerStartup> fStartup;

private Q_SLOTS:
    void initTestCase() {
        fRig = std::make_unique<TZYRConsoleRig>();
        QVERIFY(fRig->Setup());
        fStartup = std::make_unique<TZYRServerStartup>();
        fStartup->Options.ListenAddress = QHostAddress(QHostAddress::LocalHost);
        // Port 0 lets the system pick a free port, so runs side by side do not collide.
        fStartup->Options.ServerPort = 0;
        fStartup->Options.DiscoveryPort = 0;
        fStartup->LockFile = fRig->Home() + QStringLiteral("/zyr server.lock");
        QCOMPARE(fStartup->Start({"Server"}), TZYRServerStartup::soRun);
    }
    void cleanupTestCase() {
        fStartup.reset();
        // Moved into a local: QVERIFY2 returns at once on failure, and the rig is still destroyed
        // with the function.
        const auto rig = std::move(fRig);
        QVERIFY2(rig->Messages().Done(), qPrintable(rig->Messages().Report()));
    }

    // The machine's settings are left to the C library and to the programs
    // the console starts; Qt reads them as French.
    void machineSettingsKept() {
        QCOMPARE(qgetenv("LC_ALL"), QByteArray("C"));
        QCOMPARE(qgetenv("LANG"), QByteArray("C"));
        QVERIFY(!qEnvironmentVariableIsSet("LANGUAGE"));
        const QLocale system = QLocale::system();
        QCOMPARE(system.language(), QLocale::French);
        // Day 1 and hour 9 are below ten, so the comparison also proves the zero padding and that
        // the day comes before the month.
        QCOMPARE(system.toString(QDateTime(QDate(2026, 12, 1), QTime(9, 5)), QLocale::ShortFormat),
                 QStringLiteral("01/12/2026 09:05"));
        // 123456 is no whole multiple of 1000 or 1024, so the size has decimals and the separator
        // shows.
        QVERIFY2(system.formattedDataSize(123456).contains(QLatin1Char(',')),
                 qPrintable(system.formattedDataSize(123456)));
    }

    void datesAndNumbers() {
        const QLocale l;
        QCOMPARE(l.language(), QLocale::French);
        QCOMPARE(l.territory(), QLocale::France);
        QCOMPARE(l.toString(QDate(2026, 12, 17), QStringLiteral("d MMM yyyy")), QStringLiteral("17 déc. 2026"));
        QCOMPARE(l.toString(QDate(2026, 12, 17), QStringLiteral("dddd d MMMM")), QStringLiteral("jeudi 17 décembre"));
        // Only the end is compared: French puts a kind of space after the 1, and which one depends
        // on Qt's locale data.
        QVERIFY2(l.toString(1234.5).endsWith(QStringLiteral("234,5")), qPrintable(l.toString(1234.5)));
        // A widget made now takes the same.
        QCOMPARE(QWidget().locale().language(), QLocale::French);
        // The data formats do not follow the locale.
        QCOMPARE(ZYRDateTime::DateToStr(QDate(2026, 12, 17)), QStringLiteral("17/12/2026"));
        TZYRCredit credit;
        credit.SetCreditValue(3661);
        QCOMPARE(credit.CreditFormatted(c_DefaultCreditFormat), QStringLiteral("01h01m01s"));
    }

    void qtDialogs() {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Zentora"), QStringLiteral("?"),
                        QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(box.button(QMessageBox::Yes)->text(), QStringLiteral("&Oui"));

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Sous-dossier")));
        for (const char *name : {"etat.qrp", "notes.txt"}) {
            QFile f(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("\x01\x02\x03\x04", 4);
        }
        QFileDialog dlg(nullptr, QStringLiteral("Ouvrir"), dir.path());
        // A native dialog has no Qt children, and the findChild calls below would return null.
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        dlg.show();
        auto *lookIn = dlg.findChild<QLabel *>(QStringLiteral("lookInLabel"));
        QVERIFY(lookIn);
        QCOMPARE(lookIn->text(), QStringLiteral("Voir dans :"));
        auto *model = dlg.findChild<QFileSystemModel *>();
        QVERIFY(model);
        QCOMPARE(model->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Dernière modification"));
        // The path gives the row; the cell is then taken in the wanted column under the folder's
        // index: 1 size, 2 type, 3 date.
        auto cell = [&](const QString &aName, int aColumn) {
            return model->index(model->index(dir.filePath(aName)).row(), aColumn, model->index(dir.path()))
                .data()
                .toString();
        };
        // The model reads folders in the background, hence the retry: one subfolder and two files
        // make 3 rows.
        QTRY_COMPARE(model->rowCount(model->index(dir.path())), 3);
        QTRY_COMPARE(cell(QStringLiteral("Sous-dossier"), 2), QStringLiteral("Dossier"));
        const QString unknown = cell(QStringLiteral("etat.qrp"), 2);
        QVERIFY2(!unknown.isEmpty() && !unknown.contains(QStringLiteral("unknown"), Qt::CaseInsensitive),
                 qPrintable(unknown));
        QCOMPARE(cell(QStringLiteral("notes.txt"), 2), QStringLiteral("document texte brut"));
        const QString date = cell(QStringLiteral("notes.txt"), 3);
        // The files were written just now, so the shape of the date is checked and not its value.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d$")).match(date).hasMatch(),
                 qPrintable(date));
        QVERIFY2(cell(QStringLiteral("notes.txt"), 1).contains(QStringLiteral("octets")),
                 qPrintable(cell(QStringLiteral("notes.txt"), 1)));
    }
};

int main(int argc, char **argv) {
    // A machine that speaks no French.
    qputenv("LC_ALL", "C");
    qputenv("LANG", "C");
    qunsetenv("LANGUAGE");
    // As the console's main does, before the application.
    ZYRPlatform::FrenchRegion();
    QApplication app(argc, argv);
    TestFrenchLocale test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_frenchlocale.moc"
