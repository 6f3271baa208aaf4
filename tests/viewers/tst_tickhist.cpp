// The ticket-recharge history viewer: loading files written by the console,
// its error display and its "A propos" box, answered without modal dialogs.
#include "Main.h"

#include "ZYRFunctions.h"
#include "ZYRListViewModel.h"
#include "ZYRVersionInfo.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QStringList>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

namespace {
// One message the form wanted to show. Errors come without a title, so Title stays empty for them.
struct TShown {
    QString Title;
    QString Text;
};

// Writes rows the way the console writes its monthly history.
void WriteHistory(const QString &FileName, const QList<QStringList> &Rows) {
    // The rows go through a list model and the program's own save function, so the tests load the
    // real file format. The first cell becomes the caption and the rest the sub-items: a row of
    // five cells gives a date caption and four sub-items. A row needs at least one cell, because
    // first() requires it.
    TZYRListViewModel model;
    model.SetColumns({"Date", "N° de ticket", "Crédit", "Machine", "Utilisateur"});
    for (const QStringList &r : Rows) {
        TZYRListRow row;
        row.Caption = r.first();
        row.SubItems = r.mid(1);
        model.AddRow(row);
    }
    SauverListViewDansFichier(&model, FileName);
}

// Reads a row through the view's model, column by column, as the text the user would see, so that
// it can be compared with the list given to WriteHistory.
QStringList Shown(const QTreeView *View, int Row) {
    QStringList out;
    for (int c = 0; c < View->model()->columnCount(); ++c)
        out << View->model()->index(Row, c).data().toString();
    return out;
}
} // namespace

// Each test makes its own form. Wire replaces the form's dialogs with functions that take file
// names from fOpenAnswers and record messages in fErrors and fInfos, and the tests then trigger
// the menu actions by object name and read the list back through its model. init empties the
// records before each test and data row, but nothing checks them afterwards, so a test that
// expects no error has to verify fErrors itself. History files are written to fDir, which all the
// tests share.
class TestTickHist : public QObject {
    Q_OBJECT
private:
    QTemporaryDir fDir;
    QStringList fOpenAnswers;     // files the open dialog returns, in turn
    QList<TShown> fErrors;
    QList<TShown> fInfos;
    // The filter of the latest open dialog, kept so that a test can check what the form asked for.
    QString fFilterAsked;

    // The functions capture this and write to the test object's lists. Without them an action
    // could open a modal box and the test would wait for a user.
    void Wire(TForm1 &Form) {
        Form.OpenDialog1 = [this](QWidget *, const QString &Filter) {
            fFilterAsked = Filter;
            if (fOpenAnswers.isEmpty()) {
                // An unexpected dialog counts as an error the test did not expect.
                fErrors.append({QString(), QStringLiteral("unexpected open dialog")});
                return QString();
            }
            return fOpenAnswers.takeFirst();
        };
        Form.ShowError = [this](QWidget *, const QString &Text) { fErrors.append({QString(), Text}); };
        Form.ShowInformation = [this](QWidget *, const QString &Title, const QString &Text) {
            fInfos.append({Title, Text});
        };
    }

    QAction *Action(TForm1 &Form, const char *Name) {
        auto *a = Form.findChild<QAction *>(QString::fromLatin1(Name));
        // qFatal ends the whole run with the missing name. QVERIFY cannot be used here, since on
        // failure it returns without a value and this function has to return one.
        if (!a)
            qFatal("no action %s", Name);
        return a;
    }

private slots:
    void init() {
        fOpenAnswers.clear();
        fErrors.clear();
        fInfos.clear();
        fFilterAsked.clear();
    }

    void window() {
        TForm1 form;
        QCOMPARE(form.windowTitle(),
                 QStringLiteral("Visualiseur de fichiers d'historique des recharges de crédit (tickets)"));
        auto *view = form.findChild<QTreeView *>("ListView1");
        QVERIFY(view);
        // The list has to be the central widget itself, not a child of some panel, so it fills the
        // window.
        QCOMPARE(view, form.centralWidget());
        QStringList headers;
        for (int c = 0; c < view->model()->columnCount(); ++c)
            headers << view->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(headers, QStringList({"Date", "N° de ticket", "Crédit", "Machine", "Utilisateur"}));
        QVERIFY(form.findChild<QMenuBar *>("MainMenu1"));
        QCOMPARE(Action(form, "Chargerunfichier1")->text(), QStringLiteral("Charger un fichier"));
        QCOMPARE(Action(form, "Quitter1")->text(), QStringLiteral("Quitter"));
        QCOMPARE(Action(form, "Apropos1")->text(), QStringLiteral("A propos"));
        // The version component reads the running program.
        QCOMPARE(form.ZYRVersionInfo1->App(), QCoreApplication::applicationFilePath());
    }

    // A file chosen in the dialog fills the list; a second one replaces it;
    // a cancelled dialog changes nothing.
    void loadAndReplace() {
        const QString first = fDir.filePath("2026-11.lvf");
        const QString second = fDir.filePath("2026-12.lvf");
        // Three rows here against one in the second file: if the second load appended instead of
        // replacing, the list would hold four.
        WriteHistory(first, {{"01/11/2026 10:00:00", "1234567890", "5,00 €", "Poste 1", "Admin"},
                             {"02/11/2026 11:30:00", "2234567890", "10,00 €", "Poste 2", "Caisse"},
                             {"03/11/2026 18:45:00", "3234567890", "2,50 €", "Poste 3", "Admin"}});
        WriteHistory(second, {{"05/12/2026 09:15:00", "9876543210", "20,00 €", "Poste 7", "Soir"}});

        TForm1 form;
        Wire(form);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        // Assigning the list, not appending to it, leaves exactly one answer, so a second dialog
        // for the same action would be recorded as an error.
        fOpenAnswers = {first};
        Action(form, "Chargerunfichier1")->trigger();
        QCOMPARE(fFilterAsked, QStringLiteral("Fichiers historique de recharges (*.lvf);;Tous les fichiers (*.*)"));
        QVERIFY(fErrors.isEmpty());
        QCOMPARE(form.ListView1->model()->rowCount(), 3);
        // Row 1 is the second line of the file. Comparing all five cells checks both the order of
        // the rows and the split into caption and sub-items.
        QCOMPARE(Shown(form.ListView1, 1),
                 QStringList({"02/11/2026 11:30:00", "2234567890", "10,00 €", "Poste 2", "Caisse"}));
        // mkpath also succeeds when the folder exists already. Without the folder the save on the
        // next line would fail, and the test with it.
        QDir().mkpath(QCoreApplication::applicationDirPath() + "/screenshots");
        QVERIFY(form.grab().save(QCoreApplication::applicationDirPath() + "/screenshots/tickhist_TForm1.png"));

        fOpenAnswers = {second};
        Action(form, "Chargerunfichier1")->trigger();
        QVERIFY(fErrors.isEmpty());
        QCOMPARE(form.ListView1->model()->rowCount(), 1);
        QCOMPARE(Shown(form.ListView1, 0),
                 QStringList({"05/12/2026 09:15:00", "9876543210", "20,00 €", "Poste 7", "Soir"}));

        // A queued null name stands for a dialog the user cancelled. It differs from an empty
        // queue, which Wire records as an unexpected dialog.
        fOpenAnswers = {QString()};
        Action(form, "Chargerunfichier1")->trigger();
        QVERIFY(fErrors.isEmpty());
        QCOMPARE(form.ListView1->model()->rowCount(), 1);
    }

    // The console keeps writing the current month's file: it can be read
    // while another handle has it open for writing.
    void loadWhileOpenForWriting() {
        const QString name = fDir.filePath("current.lvf");
        WriteHistory(name, {{"17/12/2026 07:00:00", "5555555555", "3,00 €", "Poste 4", "Matin"}});
        QFile writer(name);
        // ReadWrite without Truncate keeps the row just written. The handle stays open until the
        // end of the test, so the load below happens while it is held.
        QVERIFY(writer.open(QIODevice::ReadWrite));
        TForm1 form;
        Wire(form);
        fOpenAnswers = {name};
        Action(form, "Chargerunfichier1")->trigger();
        QVERIFY(fErrors.isEmpty());
        QCOMPARE(form.ListView1->model()->rowCount(), 1);
    }

    void badFile_data() {
        QTest::addColumn<QByteArray>("bytes");
        // The rows "empty" and "missing" have the same empty bytes; this flag alone decides
        // whether the file is created, and so which message is due.
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a list file") << QByteArray("[Section]\nKey=Value\n") << true
                                         << "\"%1\" n'est pas un fichier de vue liste correct!";
        QTest::newRow("empty") << QByteArray() << true << "\"%1\" n'est pas un fichier de vue liste correct!";
        QTest::newRow("missing") << QByteArray() << false << "Le fichier \"%1\" n'existe pas!";
    }

    // The reader's error is shown with the full path, and the list keeps
    // the rows it had.
    void badFile() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, exists);
        QFETCH(QString, message);
        const QString good = fDir.filePath("good.lvf");
        WriteHistory(good, {{"01/12/2026 10:00:00", "1111111111", "5,00 €", "Poste 1", "Admin"},
                            {"01/12/2026 10:05:00", "2222222222", "5,00 €", "Poste 2", "Admin"}});
        // The data tag gives each row a file of its own: "not a list file" becomes
        // "bad-not_a_list_file.txt". So no other row can create the file that "missing" needs to
        // be absent.
        const QString bad = fDir.filePath(QStringLiteral("bad-%1.txt").arg(QTest::currentDataTag()).replace(' ', '_'));
        if (exists) {
            QFile f(bad);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }

        TForm1 form;
        Wire(form);
        // The good file answers the first trigger and the bad one the second, so the list has rows
        // to lose when the error comes.
        fOpenAnswers = {good, bad};
        Action(form, "Chargerunfichier1")->trigger();
        QCOMPARE(form.ListView1->model()->rowCount(), 2);
        Action(form, "Chargerunfichier1")->trigger();
        QCOMPARE(fErrors.size(), 1);
        // The template's %1 takes the full path, so a message with only the file name would fail.
        QCOMPARE(fErrors.first().Text, message.arg(bad));
        QCOMPARE(form.ListView1->model()->rowCount(), 2);
        // The count alone could also be right after a reload, so the content of the last row is
        // compared too.
        QCOMPARE(Shown(form.ListView1, 1).first(), QStringLiteral("01/12/2026 10:05:00"));
    }

    // "A propos" shows the version strings of the program, one a line.
    void about() {
        const QString exe = fDir.filePath("fakeviewer");
        {
            QFile f(exe);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The filler puts the version block at offset 64, so the reader has to find it inside
            // the file and not at its start.
            f.write(QByteArray(64, 'x'));
            f.write(ZYRVersionInfo::Block(c_VersionTranslation, {{"CompanyName", "Entreprise"},
                                                                  {"FileVersion", "2.3.0"},
                                                                  {"LegalCopyright", "Copyright © 2026"},
                                                                  {"ProductName", "Produit"}}));
        }
        TForm1 form;
        Wire(form);
        // Takes the place of the running program, which the component reads by default, so the
        // expected text does not depend on how the test was built.
        form.ZYRVersionInfo1->SetApp(exe);
        Action(form, "Apropos1")->trigger();
        QCOMPARE(fInfos.size(), 1);
        QCOMPARE(fInfos.first().Title, QStringLiteral("A propos"));
        QCOMPARE(fInfos.first().Text, QStringLiteral("Produit\nVersion 2.3.0\nCopyright © 2026\nEntreprise"));
    }

    void quit() {
        TForm1 form;
        form.show();
        QVERIFY(form.isVisible());
        Action(form, "Quitter1")->trigger();
        // Checked right after the trigger, with no events processed in between, so the action has
        // to close the window before it returns.
        QVERIFY(!form.isVisible());
    }
};

QTEST_MAIN(TestTickHist)
#include "tst_tickhist.moc"
