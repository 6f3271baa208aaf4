// The reports page: closed tills offered with their keys, the till report
// with one sub-total per rubric (detailed or not), the cashier report up to
// the last millisecond of its last day, the period report's titles and a
// long period's first page shown before the rest is read, a long report's
// pages, totals, sub-totals and page numbers of every report
// equal to the database's own sums over a long journal (with the gauge
// moving while the rows are read), the messages of missing choices, the
// history list. The page stands on the console object alone, without a
// main window.
#include <QtTest>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <numeric>

#include "TabSheetReports.h"
#include "ZYRConsole.h"
#include "ZYRConsoleClock.h"
#include "ZYRConsoleRig.h"
#include "ZYRDataBase.h"
#include "ZYRDateTime.h"
#include "ZYRPdfTools.h"
#include "OperationsReports.h"
#include "ZYRReportPreview.h"

// Each test runs against a new console and page: init builds both with two cashier accounts,
// cleanup takes them down and checks that the expected messages came. Tests write tills and
// operations straight into the console's database, set the page's controls, then click its button.
// The page passes its preview to the OnPreview hook, where Execute prints it to PDF and reads the
// text back for the checks. Expected figures come from amounts worked out by hand or from SQL sums
// over the same rows. A message has to be announced with Expect before the click that raises it.
class TestReportsPage : public QObject {
    Q_OBJECT
    std::unique_ptr<TZYRConsoleRig> fRig;
    // Lent by fRig and set again by init; nothing here deletes it.
    TZYRConsole *fConsole = nullptr;
    // Declared after fRig, so it is also destroyed before it: the page works on the rig's console.
    std::unique_ptr<TTabSheetReports> fPage;
    // One directory serves all the tests of the run, so file names must differ between them.
    QTemporaryDir fDir;
    quint32 fAlice = 0, fBob = 0;
    // Numbers the PDF files of Execute. It is not reset between tests, and it rises even when no
    // preview comes.
    int fPreviews = 0;

    TZYRSqlConnection &Sql() { return *fConsole->DataBase()->ADOConnection(); }
    // An invalid aEnd is stored as 0.0, which marks the till as still open. The returned row id is
    // the key that the page's list carries.
    quint32 Till(quint32 aCashier, const QDateTime &aStart, const QDateTime &aEnd) {
        TZYRSqlStatement st(Sql(), QStringLiteral(
            "INSERT INTO tblCaisses (Caissier_id, DateDebut, DateFin) VALUES (:c, :s, :e)"));
        st.Bind(":c", aCashier).Bind(":s", aStart).Bind(":e", aEnd.isValid() ? ZYRDateTime::ToDays(aEnd) : 0.0);
        st.Exec();
        return quint32(Sql().LastInsertRowId());
    }
    // No till is named here: an operation belongs to a till only through its cashier and its date,
    // so a test can place a row outside every till by its date alone.
    void Operation(quint32 aCashier, const QDateTime &aDate, const QString &aRubric, const QString &aLabel,
                   qint64 aAmount) {
        TZYRSqlStatement st(Sql(), QStringLiteral(
            "INSERT INTO tblOperations (DateOperation, CodeRubrique, Intitule, Solde, Employe) "
            "VALUES (:d, :r, :l, :s, :e)"));
        st.Bind(":d", aDate).Bind(":r", aRubric).Bind(":l", aLabel).Bind(":s", aAmount).Bind(":e", aCashier);
        st.Exec();
    }
    // Runs the chosen report; its text as printed to PDF (empty: no preview).
    QString Execute(int *aPages = nullptr) {
        const QString pdf = fDir.filePath(QStringLiteral("report-%1.pdf").arg(++fPreviews));
        QString text;
        // When a report is previewed twice, first page then whole, the second call overwrites the
        // file, the text and the page count, so the caller gets the last one. If the page refuses
        // the report the hook does not run and the text stays empty.
        fPage->OnPreview = [&](TZYRReportPreview &aPreview) {
            QString error;
            QVERIFY2(aPreview.Document().ExportToPdf(pdf, error), qPrintable(error));
            if (aPages)
                *aPages = aPreview.Document().PageCount();
            text = ZYRPdf::Text(pdf);
        };
        fPage->ButtonReportsExecute->click();
        return text;
    }

private Q_SLOTS:
    void init() {
        fRig = std::make_unique<TZYRConsoleRig>();
        QVERIFY(fRig->Setup());
        fRig->AddAccount(QStringLiteral("alice"), QStringLiteral("Secret1"), TZYRUserRights(), QStringLiteral("Caissiers"),
                         QStringLiteral("Alice"), QStringLiteral("Martin"));
        fRig->AddAccount(QStringLiteral("o'brien"), QStringLiteral("Secret1"), TZYRUserRights(),
                         QStringLiteral("Caissiers"), QStringLiteral("Bob"), QStringLiteral("O'Brien"));
        fConsole = fRig->CreateConsole();
        fPage = std::make_unique<TTabSheetReports>(fConsole);
        fPage->InitPage();
        // Frozen so that nothing in a test depends on the day it is run.
        fConsole->Clock()->Freeze(QDateTime(QDate(2027, 3, 10), QTime(9, 0)));
        QCOMPARE(fConsole->Page<TTabSheetReports>(), fPage.get());
        fAlice = fConsole->DataBase()->AccountExists(QStringLiteral("alice"));
        fBob = fConsole->DataBase()->AccountExists(QStringLiteral("o'brien"));
        // An id of 0 would mean that the account was not found, and the rows written later would
        // belong to nobody.
        QVERIFY(fAlice && fBob);
    }
    // The page goes first because it uses the console. The messages are checked while the rig
    // still exists; one that was expected but never shown fails the test here.
    void cleanup() {
        fPage.reset();
        if (fRig)
            QVERIFY2(fRig->Messages().Done(), qPrintable(fRig->Messages().Report()));
        fRig.reset();
    }

    void tillListOffersClosedTillsWithTheirKeys() {
        const QDateTime start(QDate(2027, 3, 1), QTime(8, 0));
        const quint32 a = Till(fAlice, start, start.addSecs(3600));
        // Both entries show the same text, so only their keys can tell the two tills apart. Their
        // order is not fixed, hence the comparison as sets below.
        const quint32 b = Till(fBob, start, start.addSecs(3600)); // same opening
        Till(fAlice, start.addDays(1), QDateTime());              // still open
        fPage->ButtonReportsRefreshCashesList->click();
        QCOMPARE(fPage->ComboBoxReportsCashes->count(), 2);
        QCOMPARE(fPage->ComboBoxReportsCashes->itemText(0), ZYRDateTime::DateTimeToStr(start));
        QCOMPARE(QSet<quint32>({fPage->ComboBoxReportsCashes->itemData(0).toUInt(),
                                fPage->ComboBoxReportsCashes->itemData(1).toUInt()}),
                 QSet<quint32>({a, b}));
        // click() rather than setChecked(), as the user would do it, so that the clicked signal is
        // sent too.
        fPage->CheckBoxReportAllCashes->click();
        QVERIFY(!fPage->ComboBoxReportsCashes->isEnabled());
    }

    void tillReport_data() {
        QTest::addColumn<bool>("detailed");
        QTest::newRow("detailed") << true;
        QTest::newRow("totals only") << false;
    }
    void tillReport() {
        QFETCH(bool, detailed);
        const QDateTime start(QDate(2027, 3, 1), QTime(8, 0));
        const quint32 till = Till(fAlice, start, start.addSecs(8 * 3600));
        // Bob's till covers the same hours as Alice's: only the cashier keeps his 777 out of her
        // report.
        Till(fBob, start, start.addSecs(8 * 3600));
        // Rubrics interleaved in time still give one sub-total each.
        Operation(fAlice, start.addSecs(60), "0201", "Coca", 300);
        Operation(fAlice, start.addSecs(120), "0001", "Ticket 1", 1000);
        Operation(fAlice, start.addSecs(180), "0201", "Chips", 200);
        // Alice's rows make 1000 + 1000 = 2000 for rubric 0001, 300 + 200 = 500 for 0201, and 2500
        // for the till.
        Operation(fAlice, start.addSecs(240), "0001", "Ticket 2", 1000);
        Operation(fBob, start.addSecs(300), "0101", "Crédit de Bob", 777);
        fPage->ButtonReportsRefreshCashesList->click();
        // Chosen by key, since the two tills have the same opening and so the same text in the
        // list.
        fPage->ComboBoxReportsCashes->setCurrentIndex(fPage->ComboBoxReportsCashes->findData(till));
        fPage->CheckBoxReportsDetailled->setChecked(detailed);
        const QString text = Execute();
        QCOMPARE(text.count(QStringLiteral("Total rubrique")), 2);
        QVERIFY(text.contains(QStringLiteral("Total de caisse")));
        QVERIFY(text.contains(QStringLiteral("2500")));
        QVERIFY(text.contains(QStringLiteral("2000")));
        QVERIFY(text.contains(QStringLiteral("500")));
        QVERIFY(text.contains(QStringLiteral("CAISSE DU")));
        QVERIFY(text.contains(QStringLiteral("Alice Martin")));
        QVERIFY(!text.contains(QStringLiteral("Crédit de Bob")));
        QCOMPARE(text.contains(QStringLiteral("Ticket 1")), detailed);
        QCOMPARE(text.contains(QStringLiteral("Opération")), detailed);
        // Totals only: each rubric's name stands in its footer.
        QVERIFY(text.contains(QStringLiteral("Vente de produits")));

        // The cash desk's report of one till after its close.
        QString closed;
        fPage->OnPreview = [&](TZYRReportPreview &aPreview) {
            QString error;
            QVERIFY(aPreview.Document().ExportToPdf(fDir.filePath("closed.pdf"), error));
            closed = ZYRPdf::Text(fDir.filePath("closed.pdf"));
        };
        // The key is given directly, so the choice in the list plays no part. Both data rows
        // expect two sub-totals, whether or not the details are printed.
        fPage->ShowCashReport(till);
        QCOMPARE(closed.count(QStringLiteral("Total rubrique")), 2);
    }

    void previewSavesTheTypeChosen() {
        // Through the console's save dialog: "Document PDF" chosen and a
        // name typed without extension write a PDF file, not a saved report.
        const QDateTime start(QDate(2027, 3, 1), QTime(8, 0));
        const quint32 till = Till(fAlice, start, start.addSecs(3600));
        Operation(fAlice, start.addSecs(60), "0201", "Coca", 300);
        const QString name = fDir.filePath(QStringLiteral("caisse"));
        // The announced answer to the dialog: Ok, the bare name, and PDF as the chosen type. The
        // extension must therefore come from the type, giving caisse.pdf.
        fRig->Messages().Expect(QStringLiteral("Enregistrer l'état"), QMessageBox::Ok, name,
                                TZYRReportPreview::PdfType());
        fPage->OnPreview = [](TZYRReportPreview &aPreview) { aPreview.ActionSave->trigger(); };
        fPage->ShowCashReport(till);
        // Checked at once rather than left to cleanup, because the next line reads the last
        // message shown and needs the list not to be empty.
        QVERIFY2(fRig->Messages().Done(), qPrintable(fRig->Messages().Report()));
        QCOMPARE(fRig->Messages().Shown().last().Extra, TZYRReportPreview::SaveFilter());
        QVERIFY(!QFile::exists(name) && !QFile::exists(name + QStringLiteral(".qrp")));
        QVERIFY(ZYRPdf::Text(name + QStringLiteral(".pdf")).contains(QStringLiteral("CAISSE DU")));
    }

    void missingChoicesAreSaid() {
        fPage->ButtonReportsRefreshCashesList->click(); // no closed till
        fRig->Messages().Expect(QStringLiteral("Vous devez choisir une caisse"));
        QVERIFY(Execute().isEmpty());
        // The cashiers' list has not been filled in this test, so there is nothing to choose.
        fPage->RadioButtonReportCashiers->setChecked(true);
        fRig->Messages().Expect(QStringLiteral("Vous devez choisir un caissier"));
        QVERIFY(Execute().isEmpty());
        // The first item added to an empty combo box becomes the current one. This passes the
        // check for a missing choice, but the name matches no account and the filter fails
        // instead.
        fPage->ComboBoxReportsCashiers->addItem(QStringLiteral("personne"));
        fRig->Messages().Expect(QStringLiteral("Impossible de filtrer le jeu de données\r\nFilter error"));
        QVERIFY(Execute().isEmpty());
    }

    void cashierReportKeepsTheLastSecond() {
        // The till spans all three of Bob's operations, so only the dates of the report can leave
        // one out.
        Till(fBob, QDateTime(QDate(2027, 2, 1), QTime(8, 0)), QDateTime(QDate(2027, 3, 5), QTime(8, 0)));
        Operation(fBob, QDateTime(QDate(2027, 3, 1), QTime(0, 0)), "0001", "premier", 10);
        // Half a second before midnight: a limit set at 23:59:59 or at the start of the last day
        // would lose this row, while one that included the next midnight would let "lendemain" in.
        Operation(fBob, QDateTime(QDate(2027, 3, 3), QTime(23, 59, 59, 500)), "0001", "dernier", 100);
        Operation(fBob, QDateTime(QDate(2027, 3, 4), QTime(0, 0)), "0001", "lendemain", 1000);
        Operation(fAlice, QDateTime(QDate(2027, 3, 2), QTime(0, 0)), "0001", "alice", 5);
        fPage->ButtonReportsRefreshCashiersList->click();
        QCOMPARE(fPage->ComboBoxReportsCashiers->count(), 1); // alice opened no till
        fPage->ComboBoxReportsCashiers->setCurrentIndex(0);   // the name with a quote
        fPage->RadioButtonReportCashiers->setChecked(true);
        fPage->DateTimePickerReportsStartCashiers->setDate(QDate(2027, 3, 1));
        fPage->DateTimePickerReportsEndCashiers->setDate(QDate(2027, 3, 3));
        const QString text = Execute();
        QVERIFY(text.contains(QStringLiteral("premier")));
        QVERIFY(text.contains(QStringLiteral("dernier")));
        // The time is cut to the second, not rounded: rounding up the 500 ms could print the next
        // day.
        QVERIFY(text.contains(QStringLiteral("03/03/2027 23:59:59")));
        QVERIFY(!text.contains(QStringLiteral("lendemain")));
        QVERIFY(!text.contains(QStringLiteral("alice")));
        QVERIFY(text.contains(QStringLiteral("Bob O'Brien")));
        // 10 + 100; the 1000 of the following midnight would make it 1110.
        QVERIFY(text.contains(QStringLiteral("110")));
    }

    void periodReportTitlesAndPages() {
        const QDateTime start(QDate(2027, 3, 1), QTime(8, 0));
        Till(fAlice, start, start.addDays(3));
        // One sale a minute from 08:00 to 12:59, all on 1 March: 300 x 10 = 3000.
        for (int i = 0; i < 300; ++i)
            Operation(fAlice, start.addSecs(60 * i), "0001", QStringLiteral("Vente %1").arg(i), 10);
        // Still inside the till, which closes on 4 March, so only the end of the period excludes
        // it. The report over everything includes it and totals 3005.
        Operation(fAlice, start.addDays(2), "0001", "plus tard", 5);
        fPage->RadioButtonReportPeriod->setChecked(true);
        fPage->DateTimePickerReportsStartPeriod->setDate(QDate(2027, 3, 1));
        fPage->DateTimePickerReportsEndPeriod->setDate(QDate(2027, 3, 1));
        int pages = 0;
        QString text = Execute(&pages);
        QVERIFY(text.contains(QStringLiteral("LISTING DES OPERATIONS DU 01/03/2027 AU 01/03/2027")));
        QVERIFY(text.contains(QStringLiteral("3000")));
        QVERIFY(!text.contains(QStringLiteral("plus tard")));
        QVERIFY(pages >= 5);
        // Execute named its file after fPreviews, so the same number finds it again. The file must
        // hold as many pages as the document says.
        QCOMPARE(ZYRPdf::PageCount(fDir.filePath(QStringLiteral("report-%1.pdf").arg(fPreviews))), pages);
        QVERIFY(text.contains(QStringLiteral("Page %1 / %1").arg(pages)));

        fPage->CheckBoxReportsGlobalPeriod->click();
        QVERIFY(!fPage->DateTimePickerReportsStartPeriod->isEnabled());
        text = Execute();
        QVERIFY(text.contains(QStringLiteral("LISTING DE TOUTES LES OPERATIONS DE CAISSE")));
        QVERIFY(text.contains(QStringLiteral("plus tard")));
        QVERIFY(text.contains(QStringLiteral("3005")));
    }

    // A long period shows its first page before the rest is read: that page
    // is the whole report's first page but for the count at its foot, and
    // the whole report that follows is the report of one read, page for
    // page, the last page and its total included. In the window itself the
    // preview completes itself once its first page shows.
    void longPeriodShowsItsFirstPageFirst() {
        // The tills of the two cashiers overlap, and Alice has a day without one, from 14 to 15
        // January; her operations of that day belong to no till.
        const QDateTime start(QDate(2027, 1, 4), QTime(8, 0));
        Till(fAlice, start, start.addDays(10));
        Till(fBob, start.addDays(2), start.addDays(20));
        Till(fAlice, start.addDays(11), QDateTime());
        const QStringList rubrics = {"0001", "0101", "0201"};
        {
            TZYRSqlTransaction tr(Sql());
            const int n = 1500;
            for (int i = 0; i < n; ++i) {
                // 601 and 1500 have no common factor, so the indexes come as 0, 601, 1202, 303 and
                // so on without a repeat.
                const int k = (i * 601) % n; // every index once, out of order
                // The rows are 24 minutes apart, and k = 0 falls at 07:00, an hour before the
                // first till opens. qint64 is needed: from k = 995 the product passes the range of
                // a 32-bit int. Amounts run from -100 to 799, so negative ones are summed too.
                Operation(k % 4 ? fAlice : fBob, start.addSecs(qint64(k) * 25 * 86400 / n - 3600),
                          rubrics[(k / 3) % 3], QStringLiteral("Opération n°%1").arg(k), (k * 37) % 900 - 100);
            }
            tr.Commit();
        }
        qint64 total = 0;
        {
            // Asked of the database rather than added up in the loop, because the rows outside
            // every till must not count.
            TZYRSqlStatement st(Sql(), QStringLiteral("SELECT SUM(Solde) FROM rqtOperationsCaisses"));
            QVERIFY(st.Next());
            total = st.Int64(0);
        }
        TZYRReportDocument reference;
        // The reference is made in one read, without the page. Its title must be the page's own,
        // since the pages are compared by their data, and null dates stand for no limits.
        TfrmPeriodsReport once;
        once.QRLabelTitle = QStringLiteral("LISTING DE TOUTES LES OPERATIONS DE CAISSE");
        once.Prepare(reference, fConsole->DataBase()->ReadPeriodRows(QDate(), QDate()));
        const int pages = reference.PageCount();
        QVERIFY(pages > 5);
        // A different page count ends the lambda at once, before Page(i) could be asked for a page
        // that is not there.
        auto samePages = [&](const TZYRReportDocument &aDocument) {
            QCOMPARE(aDocument.PageCount(), pages);
            for (int i = 0; i < pages; ++i)
                QVERIFY2(aDocument.Page(i).Data() == reference.Page(i).Data(), qPrintable(QString::number(i + 1)));
        };
        // An export that fails returns its error as the text, so the comparison fails and shows
        // the cause. Spaces are simplified so that only the words count; aPage starts at 1.
        auto pdfText = [&](const TZYRReportDocument &aDocument, const QString &aName, int aPage) {
            QString error;
            const QString file = fDir.filePath(aName);
            if (!aDocument.ExportToPdf(file, error))
                return error;
            return ZYRPdf::Text(file, aPage).simplified();
        };

        fPage->RadioButtonReportPeriod->setChecked(true);
        fPage->CheckBoxReportsGlobalPeriod->setChecked(true);
        QList<TZYRReportDocument> shown;
        QStringList counts;
        QList<bool> canPrint;
        // The hook runs twice for one click. The documents are kept in the list so that the
        // partial one can still be examined after the whole one has come.
        fPage->OnPreview = [&](TZYRReportPreview &aPreview) {
            shown << aPreview.Document();
            counts << aPreview.LabelPage->text();
            // True only if all three actions are enabled, which is expected once the report is
            // whole.
            canPrint << (aPreview.ActionPrint->isEnabled() && aPreview.ActionSave->isEnabled() &&
                         aPreview.ActionNextPage->isEnabled());
        };
        fPage->ButtonReportsExecute->click();
        QCOMPARE(shown.size(), 2);
        QVERIFY(shown[0].Partial());
        QCOMPARE(shown[0].PageCount(), 1);
        QCOMPARE(counts, QStringList({"Page 1", QStringLiteral("Page 1 de %1").arg(pages)}));
        QCOMPARE(canPrint, QList<bool>({false, true}));
        QVERIFY(!shown[1].Partial());
        samePages(shown[1]);
        QCOMPARE(fPage->LastReport().PageCount(), pages);
        const QString first = pdfText(shown[0], QStringLiteral("first.pdf"), 1);
        QVERIFY(first.contains(QStringLiteral("Opération n°")));
        // With the page count taken out of the reference's foot, the two texts must be equal:
        // nothing else on the first page may change when the rest is read.
        QCOMPARE(first, pdfText(reference, QStringLiteral("reference.pdf"), 1)
                            .replace(QStringLiteral("Page 1 / %1").arg(pages), QStringLiteral("Page 1")));
        const QString last = pdfText(reference, QStringLiteral("reference.pdf"), pages);
        QVERIFY2(last.contains(QStringLiteral("Total %1").arg(total)), qPrintable(last));

        // The window as the owner sees it: modal, completing itself.
        fPage->OnPreview = nullptr;
        TZYRReportDocument whole;
        bool sawWhole = false;
        QTimer poll;
        poll.setInterval(5);
        // Runs inside the window's own event loop, so the timer must be started before the click.
        // The document is copied before reject() ends the window.
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *preview = qobject_cast<TZYRReportPreview *>(QApplication::activeModalWidget());
            if (!preview)
                return;
            if (!preview->Document().Partial()) {
                whole = preview->Document();
                sawWhole = true;
            }
            // The way out if the report never completes: 12000 ticks of 5 ms are at least a
            // minute. The window then closes with sawWhole still false, and the test fails instead
            // of hanging.
            if (sawWhole || poll.property("ticks").toInt() > 12000)
                preview->reject();
            poll.setProperty("ticks", poll.property("ticks").toInt() + 1);
        });
        poll.start();
        fPage->ButtonReportsExecute->click();
        poll.stop();
        QVERIFY(sawWhole);
        samePages(whole);

        // The database closed while the first page shows: said, no report.
        int previews = 0;
        // Closing the database during the first preview makes the read of the rest fail, so the
        // second preview never comes. This stays the last step of the test, as nothing can be read
        // afterwards.
        fPage->OnPreview = [&](TZYRReportPreview &) {
            if (++previews == 1)
                fConsole->DataBase()->Close();
        };
        fRig->Messages().Expect(QStringLiteral("Conection à la base de données non ouverte"));
        fPage->ButtonReportsExecute->click();
        QCOMPARE(previews, 1);
    }

    void totalsSubTotalsAndPagesStayExact_data() {
        QTest::addColumn<int>("report"); // 0 tills, 1 cashiers, 2 period
        QTest::addColumn<bool>("detailed");
        QTest::newRow("every till, detailed") << 0 << true;
        QTest::newRow("every till, totals only") << 0 << false;
        QTest::newRow("every cashier") << 1 << true;
        QTest::newRow("every operation") << 2 << true;
    }
    void totalsSubTotalsAndPagesStayExact() {
        QFETCH(int, report);
        QFETCH(bool, detailed);
        // Two cashiers, tills one after the other (one still open), rubrics
        // mixed, rows written out of date order, some outside every till,
        // labels beyond ASCII, an unknown rubric.
        const QDateTime start(QDate(2027, 1, 4), QTime(8, 0));
        // Alice has no till from 14 to 15 January nor after 29 January, and Bob none from 24 to 25
        // January. Operations run into early February, so some fall in these gaps.
        Till(fAlice, start, start.addDays(10));
        Till(fBob, start, start.addDays(20));
        Till(fAlice, start.addDays(11), start.addDays(25));
        Till(fBob, start.addDays(21), QDateTime());
        const QStringList rubrics = {"0001", "0101", "0201", "0999"};
        {
            TZYRSqlTransaction tr(Sql());
            const int n = 2600;
            for (int i = 0; i < n; ++i) {
                // 7919 and 2600 have no common factor, so no index repeats: 0, 119, 238 and so on.
                const int k = (i * 7919) % n; // every index once, out of order
                // Every third index is Bob's. As the rows span 30 days, the product needs 64 bits
                // from k = 829 on. Amounts go from -300 to 1699.
                Operation(k % 3 ? fAlice : fBob, start.addSecs(qint64(k) * 30 * 86400 / n - 3600),
                          rubrics[(k / 5) % 4], QStringLiteral("Opération n°%1 – crédit café").arg(k),
                          (k * 37) % 2000 - 300);
            }
            tr.Commit();
        }
        // Wider than the journal on both sides, so the dates of the cashier report drop no row.
        const QDate from(2027, 1, 1), to(2027, 2, 28);
        QList<qint64> groupTotals, rubricTotals;
        qint64 rowCount = 0, total = 0;
        // Each query sorts by the keys it groups by, because the lists are later compared position
        // by position with the totals as printed.
        auto sums = [&](const QString &aSql, QList<qint64> &aInto) {
            TZYRSqlStatement st(Sql(), aSql);
            while (st.Next())
                aInto << st.Int64(0);
        };
        // A failed check leaves only the lambda; rowCount then stays 0 and the test on it after
        // the switch stops the run.
        auto countAndSum = [&](const QString &aSql) {
            TZYRSqlStatement st(Sql(), aSql);
            QVERIFY(st.Next());
            rowCount = st.Int64(0);
            total = st.Int64(1);
        };
        switch (report) {
        case 0:
            fPage->CheckBoxReportAllCashes->setChecked(true);
            fPage->CheckBoxReportsDetailled->setChecked(detailed);
            sums("SELECT SUM(Solde) FROM rqtOperationsCaisses GROUP BY Caisse_id ORDER BY Caisse_id", groupTotals);
            sums("SELECT SUM(Solde) FROM rqtOperationsCaisses GROUP BY Caisse_id, CodeRubrique "
                 "ORDER BY Caisse_id, CodeRubrique",
                 rubricTotals);
            countAndSum("SELECT COUNT(*), SUM(Solde) FROM rqtOperationsCaisses");
            break;
        case 1:
            fPage->RadioButtonReportCashiers->setChecked(true);
            fPage->CheckBoxReportsAllCashiers->setChecked(true);
            fPage->DateTimePickerReportsStartCashiers->setDate(from);
            fPage->DateTimePickerReportsEndCashiers->setDate(to);
            sums("SELECT SUM(Solde) FROM rqtOperations1 GROUP BY Account_ID ORDER BY Account_ID", groupTotals);
            countAndSum("SELECT COUNT(*), SUM(Solde) FROM rqtOperations1");
            break;
        default:
            fPage->RadioButtonReportPeriod->setChecked(true);
            fPage->CheckBoxReportsGlobalPeriod->setChecked(true);
            countAndSum("SELECT COUNT(*), SUM(Solde) FROM rqtOperationsCaisses");
            break;
        }
        QVERIFY(rowCount > 2000);
        if (report != 1)
            QVERIFY(rowCount < 2600); // the rows outside every till are left out

        // Attached just before the report runs, so that it records the changes of this run alone.
        QSignalSpy gauge(fPage->GaugeReports, &QProgressBar::valueChanged);
        int pages = 0;
        const QString text = Execute(&pages);
        // Totals alone may fit on one page; the detailed rows must need several, or the page
        // numbers would prove little.
        QVERIFY(pages > (detailed ? 1 : 0));

        // Every page numbered once, out of the right count.
        QList<int> numbers;
        const QRegularExpression pageNumber(QStringLiteral("Page (\\d+) / (\\d+)"));
        for (const auto &m : pageNumber.globalMatch(text)) {
            QCOMPARE(m.captured(2).toInt(), pages);
            numbers << m.captured(1).toInt();
        }
        QCOMPARE(numbers.size(), pages);
        for (int i = 0; i < pages; ++i)
            QCOMPARE(numbers[i], i + 1);

        // The amounts of the totals, in the order they print.
        auto totals = [&](const QString &aCaption) {
            QList<qint64> found;
            const QRegularExpression line(QStringLiteral("^\\s*%1\\b.*?(-?\\d+)\\s*$").arg(aCaption),
                                          QRegularExpression::MultilineOption);
            for (const auto &m : line.globalMatch(text))
                found << m.captured(1).toLongLong();
            return found;
        };
        const qint64 grand = std::accumulate(groupTotals.begin(), groupTotals.end(), qint64(0));
        if (report == 2) {
            // The list must hold exactly one amount, so a sub-total printed in the period report
            // would fail here as well.
            QCOMPARE(totals(QStringLiteral("Total")), QList<qint64>{total});
        } else {
            // The cashier report closes each group with the same caption as the till report. The
            // sum of the groups is also checked against the overall total, so the two queries must
            // agree.
            QCOMPARE(totals(QStringLiteral("Total de caisse")), groupTotals);
            QCOMPARE(grand, total);
        }
        if (report == 0)
            QCOMPARE(totals(QStringLiteral("Total rubrique")), rubricTotals);
        // Every row printed once (each detail row shows its date and time).
        if (detailed) {
            const QRegularExpression date(QStringLiteral("\\d\\d/\\d\\d/\\d{4}"));
            qint64 dates = 0;
            for (auto it = date.globalMatch(text); it.hasNext(); it.next())
                ++dates;
            // A till's header shows its opening and closing.
            QCOMPARE(dates - (report == 0 ? 2 * 4 : 0), rowCount);
        }

        // The gauge moved forward while the rows were read, then went back to 0.
        QList<int> values;
        for (const QList<QVariant> &args : gauge)
            values << args.at(0).toInt();
        // Must come before last(), which needs a list that is not empty. The final 0 is then
        // removed, or the values would not be in rising order.
        QVERIFY(!values.isEmpty());
        QCOMPARE(values.last(), 0);
        values.removeLast();
        QVERIFY2(std::is_sorted(values.begin(), values.end()), qPrintable(QString::number(values.size())));
        // A jump straight to the maximum would pass the order check, so at least one value
        // strictly between 0 and the maximum is required.
        if (report != 1) // the cashier rows come by cashier, not by date
            QVERIFY(std::any_of(values.begin(), values.end(),
                                [&](int v) { return v > 0 && v < fPage->GaugeReports->maximum(); }));
    }

    void historicListsTheLastOperations() {
        // There is no till in this test: the history lists operations whether or not they belong
        // to one.
        for (int i = 0; i < 230; ++i)
            Operation(fAlice, QDateTime(QDate(2027, 3, 1), QTime(8, 0)).addSecs(i), "0001",
                      QStringLiteral("Opération %1").arg(i), i);
        fPage->ButtonReportsRefreshHistoric->click();
        QAbstractItemModel *model = fPage->HistoricModel;
        // The list stops at 200 of the 230 rows. Its first line is numbered 1 and shows the newest
        // operation, i = 229, whose amount is also 229.
        QCOMPARE(model->rowCount(), 200);
        QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("1"));
        QCOMPARE(model->index(0, 2).data().toString(), QStringLiteral("229 F"));
        QCOMPARE(model->index(0, 3).data().toString(), QStringLiteral("Opération 229"));
        QCOMPARE(fPage->GaugeReports->value(), 0);
    }
};

// Creates the QApplication that the page's widgets need before the tests run.
QTEST_MAIN(TestReportsPage)
#include "tst_reportspage.moc"
