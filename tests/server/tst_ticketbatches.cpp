// Ticket batches: the count checks, the stored fields, a batch stored
// whole or not at all, the sheets (four codes a row in the reduced
// layout), codes of every allowed length printed whole and letter by letter
// inside their frames, and the printed flag set only after a print or an
// export.
#include <QtTest>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include "ServerForm.h"
#include "TicketSheets.h"
#include "TicketsPrintReport.h"
#include "TicketsSetupForm.h"
#include "ZYRConsoleRig.h"
#include "ZYRDataBase.h"
#include "ZYRPdfTools.h"
#include "ZYRReportPreview.h"
#include "ZYRServerConfig.h"
#include "ZYRUserAccount.h"

// The tests follow the user's path: Generate() fills the batch dialog with codes, then
// StoreAndPrint() stores them and works in the print dialog that opens. Both dialogs and the
// database belong to one console, so a test can read the stored rows with Count() at any moment,
// even while the print dialog is open.
class TestTicketBatches : public QObject {
    Q_OBJECT
    std::unique_ptr<TZYRConsoleRig> fRig;
    // These three are never deleted here. init() sets them again for each test, and they must not
    // be used once cleanup() has released the rig.
    TfrmServer *fServer = nullptr;
    TfrmTicketsSetup *fSetup = nullptr;
    TfrmPrintTickets *fPrint = nullptr;
    // One directory for the whole run, not one per test, so each test and each layout writes under
    // its own file name.
    QTemporaryDir fDir;

    qint64 Count(const QString &aSql) {
        // Goes through the console's own connection, so it sees exactly what the console sees. A
        // query without a row gives -1, which cannot be mistaken for a count of 0.
        TZYRSqlStatement st(*fServer->Console()->DataBase()->ADOConnection(), aSql);
        return st.Next() ? st.Int64(0) : -1;
    }
    // Generates aCount codes in the open batch dialog.
    void Generate(int aCount) {
        fSetup->LabeledEditTicketsNumber->setText(QString::number(aCount));
        // Registered before the click, because the message is shown and answered inside click().
        fRig->Messages().Expect(QStringLiteral("%1 codes de tickets uniques générés").arg(aCount));
        fSetup->ButtonGenerate->click();
        QCOMPARE(fSetup->Codes().size(), aCount);
        QVERIFY(fSetup->ButtonPrint->isEnabled());
    }
    // Stores the batch; aInPrintDialog runs while the print dialog is open.
    void StoreAndPrint(const std::function<void()> &aInPrintDialog) {
        fRig->Messages().Expect(QStringLiteral("Tickets enregistrés, le module d'impression va être lancé"));
        bool ran = false;
        // Queued now and run by the event loop of the print dialog, which the click below opens.
        // The captures by reference hold because click() returns only after that dialog has
        // closed.
        QTimer::singleShot(0, fPrint, [&] {
            QTRY_VERIFY(fPrint->isVisible());
            // Set before the caller's steps, so the check after the click tells whether the dialog
            // opened at all, whatever those steps do.
            ran = true;
            aInPrintDialog();
            // A successful print or export closes the dialog by itself. In the other cases it is
            // closed here, or click() would not return.
            if (fPrint->isVisible())
                fPrint->reject();
        });
        fSetup->ButtonPrint->click();
        QVERIFY(ran);
    }

private Q_SLOTS:
    void init() {
        fRig = std::make_unique<TZYRConsoleRig>();
        QVERIFY(fRig->Setup());
        fServer = fRig->CreateServer();
        QVERIFY(fRig->Login());
        TZYRDataBase *db = fServer->Console()->DataBase();
        // The numbers are first day, first hour, last day, last hour: 1, 8, 6, 22 is printed as
        // "de Lundi 8h à Samedi 22h". An ID of 0 means the formula was not added.
        const quint32 formula = db->AddHourFormula(QStringLiteral("Semaine"), 1, 8, 6, 22);
        QVERIFY(formula);
        TZYRSqlStatement line(*db->ADOConnection(), QStringLiteral(
            "INSERT INTO tblCreditsTemps (FormuleHoraire_id, ValeurCredit, Cout) VALUES (:f, 5400, 1500)"));
        // The credit is in seconds: 5400 is one hour and a half, shown as "01h30m00s", and 1500 is
        // its cost.
        line.Bind(":f", formula);
        line.Exec();
        fServer->Console()->Config()->SetOthers_CompanyName(QStringLiteral("Cyber du Port"));
        fServer->Console()->Config()->SetOthers_CompanyBP(QStringLiteral("1234"));
        // Left empty so that the printed company line has to skip the phone and join the BP and
        // e-mail texts.
        fServer->Console()->Config()->SetOthers_CompanyPhone(QString());
        fServer->Console()->Config()->SetOthers_CompanyEmail(QStringLiteral("contact@port.example"));
        // The dialogs are opened only after the formula, the credit and the company's settings are
        // in place, so that their lists find them.
        fSetup = TfrmTicketsSetup::Instance(fServer->Console(), fServer);
        fPrint = TfrmPrintTickets::Instance(fServer->Console(), fServer);
        QVERIFY(fSetup && fPrint);
        fSetup->show();
        QCOMPARE(fSetup->ComboBoxHourFormula->currentText(), QStringLiteral("Semaine"));
        QCOMPARE(fSetup->ComboBoxCredit->currentText(), QStringLiteral("01h30m00s - 1500"));
        QVERIFY(fSetup->ComboBoxGroup->count() > 0);
    }
    void cleanup() {
        if (fRig)
            QVERIFY2(fRig->Messages().Done(), qPrintable(fRig->Messages().Report()));
        fRig.reset();
    }

    void countChecks_data() {
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("message");
        // Too many has a message of its own; zero, a negative number and text that is no number
        // share the other one.
        QTest::newRow("101") << "101" << "Nombre de tickets trop élevé";
        QTest::newRow("0") << "0" << "Nombre de tickets incorrect";
        QTest::newRow("abc") << "abc" << "Nombre de tickets incorrect";
        QTest::newRow("negative") << "-4" << "Nombre de tickets incorrect";
    }
    void countChecks() {
        QFETCH(QString, count);
        QFETCH(QString, message);
        fSetup->LabeledEditTicketsNumber->setText(count);
        fRig->Messages().Expect(message);
        fSetup->ButtonGenerate->click();
        // A refused count leaves no codes behind and nothing to print.
        QVERIFY(fSetup->Codes().isEmpty());
        QVERIFY(!fSetup->ButtonPrint->isEnabled());
    }

    void batchStoredExportedAndMarkedPrinted() {
        // An older unprinted ticket must stay so.
        Generate(1);
        // With no steps given, the dialog is closed without printing. The ticket is stored all the
        // same, because storing comes before the print dialog, and its flag stays 0.
        StoreAndPrint([] {});
        QCOMPARE(Count("SELECT COUNT(*) FROM tblTickets WHERE PrintFlag = 0"), 1);

        // Differs from the 15 days printed when the field is left alone, so the query below proves
        // that this value was stored.
        fSetup->SpinEditDaysAllowed->setValue(20);
        Generate(5);
        // Copied now, because the batch dialog forgets its codes once the batch has been dealt
        // with.
        const QStringList codes = fSetup->Codes();
        const QString pdf = fDir.filePath(QStringLiteral("tickets.pdf"));
        StoreAndPrint([&] {
            QVERIFY(!fPrint->LabeledEditPersonalMsg->isEnabled() || fPrint->ComboBoxPrintFormula->currentIndex() == 0);
            // Index 2 is the reduced layout, four tickets a row, which takes no personal message.
            fPrint->ComboBoxPrintFormula->setCurrentIndex(2);
            QVERIFY(!fPrint->LabeledEditPersonalMsg->isEnabled());
            QCOMPARE(fPrint->Tickets().size(), 5);
            // The save prompt is answered with the path of the PDF, so no file dialog waits for a
            // user.
            fRig->Messages().Expect(QString(), QMessageBox::Ok, pdf);
            fPrint->ButtonSave->click();
        });
        QVERIFY(!fPrint->isVisible());
        QVERIFY(fSetup->Codes().isEmpty());
        // Stored fields.
        QCOMPARE(Count("SELECT COUNT(*) FROM tblTickets WHERE Credit = 5400 AND Cost = 1500 AND DaysAllowed = 20 "
                       "AND PrintFlag <> 0"),
                 5);
        // Six tickets in all, the older one and the batch of five, belong to the server's account.
        QCOMPARE(Count(QStringLiteral("SELECT COUNT(*) FROM tblTickets WHERE Owner = %1")
                           .arg(fServer->Console()->ServerAccount()->AccountID())),
                 6);
        QCOMPARE(Count("SELECT COUNT(*) FROM tblTickets WHERE PrintFlag = 0"), 1);
        // The file holds codes: owner only.
        QCOMPARE(QFile::permissions(pdf) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
        // Four codes on the first row, the fifth below the first.
        QList<TZYRPdfWord> placed;
        // Keeps only the words that are codes of this batch; the older ticket's code would not
        // match.
        for (const TZYRPdfWord &w : ZYRPdf::Words(pdf))
            if (codes.contains(w.Text))
                placed << w;
        QCOMPARE(placed.size(), 5);
        // Puts the words in reading order: tops more than 1 mm apart mean different rows, and
        // within a row the left edge decides. The first row is then placed[0] to placed[3], and
        // the fifth ticket is placed[4].
        std::sort(placed.begin(), placed.end(), [](const TZYRPdfWord &a, const TZYRPdfWord &b) {
            return qAbs(a.Box.top() - b.Box.top()) > 1 ? a.Box.top() < b.Box.top() : a.Box.left() < b.Box.left();
        });
        for (int i = 1; i < 4; ++i) {
            QVERIFY(qAbs(placed[i].Box.top() - placed[0].Box.top()) < 1);
            QVERIFY(placed[i].Box.left() > placed[i - 1].Box.left() + 30);
        }
        QVERIFY(placed[4].Box.top() > placed[0].Box.top() + 20);
        // Compares centres rather than left edges, since codes of different letters have different
        // widths.
        QVERIFY(qAbs(placed[4].Box.center().x() - placed[0].Box.center().x()) < 5);
        const QString text = ZYRPdf::Text(pdf);
        QVERIFY(text.contains(QStringLiteral("Cyber du Port")));
        QVERIFY(text.contains(QStringLiteral("Semaine")));
        QVERIFY(text.contains(QStringLiteral("01h30m00s / 1500F")));
    }

    void longCodesPrintWholeInTheirFrames_data() {
        QTest::addColumn<int>("layout");
        QTest::addColumn<double>("points"); // the code's size where it fits
        // The first number is the layout's index, the same as in the print dialog's list.
        QTest::newRow("Grand") << 0 << 14.0;
        QTest::newRow("Moyen") << 1 << 13.0;
        QTest::newRow("Réduit") << 2 << 11.0;
    }
    void longCodesPrintWholeInTheirFrames() {
        QFETCH(int, layout);
        QFETCH(double, points);
        // The widest letters (fitted to the frame), letters that fonts join
        // ("ff", "fi", "fl"), and a short code, which keeps its size; five
        // tickets fill more than the first row of every layout.
        struct TCode {
            QString Code;
            // Marks the codes whose letters are so wide that they must be fitted to the frame;
            // they are then expected to fill most of it.
            bool Wide;
        };
        const QList<TCode> codes = {{QStringLiteral("ffiflffiflffiflffifl"), false},
                                    {QStringLiteral("WWWWWWWWWWWWWWWWWWWW"), true},
                                    {QStringLiteral("MmWwMmWwMmWwMmWwMmWw"), true},
                                    {QStringLiteral("fffffffffffffffffffl"), false},
                                    {QStringLiteral("AB7KQ"), false}};
        QList<TZYRTicketSheetRow> tickets;
        for (const TCode &code : codes) {
            TZYRTicketSheetRow t;
            // The row is appended after this, so the IDs run from 1 to 5.
            t.TicketID = quint32(tickets.size() + 1);
            t.Code = code.Code;
            t.Cost = 1500;
            t.Credit = 5400;
            t.DaysAllowed = 15;
            t.HourFormulaName = QStringLiteral("Semaine");
            tickets << t;
        }
        TZYRReportDocument sheets;
        // Builds the sheets straight from the rows, without dialog or database, with empty company
        // texts and no personal message.
        ZYRTicketSheets::Prepare(sheets, layout, tickets, TZYRTicketCompanyTexts(), QString());
        const QString pdf = fDir.filePath(QStringLiteral("codes-%1.pdf").arg(layout));
        QString error;
        QVERIFY2(sheets.ExportToPdf(pdf, error), qPrintable(error));

        const QString text = ZYRPdf::Text(pdf);
        // U+FB00 to U+FB06 are the Latin ligature characters. One of them in the PDF's text would
        // mean that letters such as "ff" were joined and the code no longer reads letter by
        // letter.
        for (char16_t ligature = 0xFB00; ligature <= 0xFB06; ++ligature)
            QVERIFY2(!text.contains(QChar(ligature)), "a code printed with a ligature");
        const QList<TZYRPdfWord> words = ZYRPdf::Words(pdf);
        for (int i = 0; i < codes.size(); ++i) {
            const QString &code = codes[i].Code;
            QList<TZYRPdfWord> found;
            for (const TZYRPdfWord &w : words)
                if (w.Text == code)
                    found << w;
            // A code cut short, broken over two lines or split into two words equals no single
            // word, so it is not found.
            QVERIFY2(found.size() == 1, qPrintable(code));
            const QRectF box = found[0].Box;
            QCOMPARE(found[0].Page, 1);
            // Inside the frame's line (0.4 mm wide), in millimetres.
            const QRect tenths = ZYRTicketSheets::FrameRect(layout, i);
            // FrameRect() counts in tenths of a millimetre, hence the division. The line is
            // centred on the frame's edge, so half its 0.4 mm, 0.2 mm, is taken off each side.
            const QRectF frame = QRectF(tenths.x() / 10.0, tenths.y() / 10.0, tenths.width() / 10.0,
                                        tenths.height() / 10.0)
                                     .adjusted(0.2, 0.2, -0.2, -0.2);
            QVERIFY2(frame.contains(box), qPrintable(QStringLiteral("%1: %2,%3 %4x%5 outside %6,%7 %8x%9")
                                                          .arg(code)
                                                          .arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())
                                                          .arg(frame.x()).arg(frame.y())
                                                          .arg(frame.width()).arg(frame.height())));
            if (codes[i].Wide)
                QVERIFY2(box.width() > 0.8 * frame.width(), qPrintable(code)); // fitted, not shrunk to nothing
            // Only "AB7KQ" is this short. A point is 25.4 / 72 mm, so 14 points are about 4.94 mm,
            // and with the tenth allowed for the box must be taller than about 4.44 mm.
            if (code.size() < 10)
                QVERIFY(box.height() > 0.9 * points * 25.4 / 72); // kept its size
        }
    }

    void printedOnlyAfterAPrint() {
        Generate(2);
        StoreAndPrint([&] {
            // A preview closed without printing, then a cancelled print dialog.
            fPrint->OnPreview = [](TZYRReportPreview &) {};
            fPrint->ButtonPreview->click();
            // Cancels the print dialog that the next click opens.
            fRig->Messages().Expect(QString(), QMessageBox::Cancel);
            fPrint->ButtonPrint->click();
            QVERIFY(fPrint->isVisible());
            // Both tickets are stored by now, yet neither looking at them nor cancelling has
            // marked one as printed.
            QCOMPARE(Count("SELECT COUNT(*) FROM tblTickets WHERE PrintFlag <> 0"), 0);
            // Layout 1 with its texts, then printed to PDF from the preview.
            fPrint->ComboBoxPrintFormula->setCurrentIndex(0);
            fPrint->LabeledEditPersonalMsg->setText(QStringLiteral("Bonne navigation"));
            const QString pdf = fDir.filePath(QStringLiteral("printed.pdf"));
            fPrint->OnPreview = [&](TZYRReportPreview &aPreview) {
                // Takes the place of the system's print dialog: it directs the printer to a PDF
                // file and returns true, as if the user had accepted.
                aPreview.PrintDialog = [&](QWidget *, QPrinter &aPrinter) {
                    aPrinter.setOutputFormat(QPrinter::PdfFormat);
                    aPrinter.setOutputFileName(pdf);
                    return true;
                };
                aPreview.ActionPrint->trigger();
            };
            // The preview, its print action and the writing of the PDF all take place inside this
            // click, so the file can be read right after it.
            fPrint->ButtonPreview->click();
            const QString text = ZYRPdf::Text(pdf);
            // No phone: the BP text, two spaces, the e-mail text (the PDF's text shows one).
            QCOMPARE(fPrint->CompanyTexts().CompanyLine(), QStringLiteral("BP:1234  e-mail:contact@port.example"));
            QVERIFY(text.contains(QStringLiteral("BP:1234 e-mail:contact@port.example")));
            // 15 days is the value left in the batch dialog, and the days and hours come from the
            // formula made in init().
            QVERIFY(text.contains(QStringLiteral("Valable 15 jours de Lundi 8h à Samedi 22h")));
            QVERIFY(text.contains(QStringLiteral("Bonne navigation")));
        });
        // Printing from the preview counts as a print: the dialog closes by itself and both
        // tickets are flagged.
        QVERIFY(!fPrint->isVisible());
        QCOMPARE(Count("SELECT COUNT(*) FROM tblTickets WHERE PrintFlag <> 0"), 2);
    }

    void failedInsertStoresNothing() {
        // The trigger lets two tickets in and aborts the third, so the batch of four fails halfway
        // with two rows already inserted.
        fServer->Console()->DataBase()->ExecuteSQLAction(QStringLiteral(
            "CREATE TRIGGER trgFail BEFORE INSERT ON tblTickets WHEN (SELECT COUNT(*) FROM tblTickets) >= 2 "
            "BEGIN SELECT RAISE(ABORT, 'disque plein'); END"));
        Generate(4);
        fRig->Messages().Expect(QStringLiteral("Aucun ticket n'a été enregistré"));
        // Clicked directly and not through StoreAndPrint(), which expects the print dialog to
        // open; after a failed batch it does not.
        fSetup->ButtonPrint->click();
        // 0 and not 2: the rows inserted before the failure were undone with the rest.
        QCOMPARE(Count("SELECT COUNT(*) FROM tblTickets"), 0);
        QCOMPARE(fSetup->Codes().size(), 4); // kept: the user may try again
    }
};

QTEST_MAIN(TestTicketBatches)
#include "tst_ticketbatches.moc"
