// The console's own reports and ticket sheets, saved as the previews save
// them, open again whole: every page is read and stays well inside the
// drawing cost a page may ask for, long texts included.
#include "OperationsReports.h"
#include "TicketSheets.h"
#include "ZYRReportDocument.h"
#include "ZYRReportPage.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Rows of the cash journal: Tills tills, each with Rows rows under a
// handful of rubrics and cashiers; texts as long as the forms allow.
TZYRReportRows JournalRows(int Tills, int Rows, int TextLength) {
    TZYRReportRows rows;
    const QString name = QString(TextLength, QChar(0x00C9)); // "É", wide and accented
    QList<int> cashiers;
    // Three cashiers whose names differ only in length, so none is a copy of another: with a
    // TextLength of 255 they have 255, 254 and 253 characters. The list keeps the indexes
    // AddCashier returns, which Append wants below.
    for (int c = 0; c < 3; ++c)
        cashiers << rows.AddCashier({quint32(c + 1), name.left(TextLength - c), QStringLiteral("Gérants %1").arg(c)});
    rows.Reserve(Tills * Rows);
    for (int t = 0; t < Tills; ++t) {
        const int till = rows.AddTill({quint32(t + 1), 46000.0 + t, 46000.5 + t});
        for (int r = 0; r < Rows; ++r) {
            // The rows fall into at most four rubrics, in runs: with 150 rows the divisor is 38,
            // so rows 0 to 37 get code 0 and the last row gets 149 / 38 = 3. The added one keeps
            // the divisor above zero when Rows is under four.
            const QByteArray code = QByteArray::number(r / (Rows / 4 + 1));
            // The name is built from its code: nine characters of prefix, the one-digit code and
            // TextLength - 10 letters, so TextLength in all. TextLength must therefore be at least
            // 10.
            const int rubric = rows.RubricOf(code, [&](const QString &Code) {
                return QStringLiteral("Rubrique ") + Code + QString(TextLength - 10, QLatin1Char('W'));
            });
            const QString label = QStringLiteral("Vente ticket n° %1 ").arg(r) + name;
            // The cashier changes every seven rows and comes back after twenty-one. The label is
            // cut in characters before it becomes UTF-8, so its accented letters take two bytes
            // each and the bytes outnumber TextLength.
            rows.Append(till, cashiers[(r / 7) % 3], rubric, 46000.1 + t + r / 10000.0,
                        label.left(TextLength).toUtf8(), 99999 - r);
        }
    }
    return rows;
}

QList<TZYRTicketSheetRow> Tickets(int Count, int CodeLength) {
    QList<TZYRTicketSheetRow> tickets;
    for (int i = 0; i < Count; ++i) {
        TZYRTicketSheetRow t;
        t.TicketID = quint32(100000 + i);
        // The code repeats one letter, the next of the six for each ticket, so wide and narrow
        // ones both reach the sheet. The remainder by six never picks the string's closing zero.
        t.Code = QString(CodeLength, QLatin1Char("MW8@fi"[i % 6]));
        t.Cost = 99999;
        t.Credit = 359999;
        t.DaysAllowed = 365;
        t.HourFormulaName = QString(255, QLatin1Char('W'));
        t.StartDay = 1 + i % 7;
        t.StartHour = 8;
        t.EndDay = 7;
        t.EndHour = 23;
        tickets << t;
    }
    return tickets;
}

} // namespace

// Lets a whole document be a column of the test data, which is kept as a variant and copied out
// again by QFETCH.
Q_DECLARE_METATYPE(TZYRReportDocument)

class TestConsoleReports : public QObject {
    Q_OBJECT
private:
    QTemporaryDir fDir;

private slots:
    void savedAndOpenedWhole_data() {
        QTest::addColumn<TZYRReportDocument>("document");
        QTest::addColumn<int>("minPages");
        // 200 pages and more: a period's journal, all of it.
        {
            // 200 * 52 is 10400 rows, so the 200 pages asked for are reached as long as a page
            // holds no more than 52 rows on average.
            TfrmPeriodsReport report;
            report.QRLabelTitle = QStringLiteral("LISTING DES OPERATIONS DU 01/01/2026 AU 31/12/2026");
            TZYRReportDocument doc;
            report.Prepare(doc, JournalRows(1, 200 * 52, 255));
            QTest::newRow("period, 200 pages, long texts") << doc << 200;
        }
        {
            TfrmPeriodsReport report;
            report.QRLabelTitle = QStringLiteral("LISTING DE TOUTES LES OPERATIONS DE CAISSE");
            TZYRReportDocument doc;
            report.Prepare(doc, JournalRows(1, 200 * 52, 24));
            QTest::newRow("period, 200 pages") << doc << 200;
        }
        for (bool detailed : {true, false}) {
            TfrmCashesReport report;
            report.Detailed = detailed;
            TZYRReportDocument doc;
            report.Prepare(doc, JournalRows(12, 150, 255));
            QTest::addRow("tills, %s", detailed ? "detailed" : "totals") << doc << (detailed ? 10 : 1);
        }
        {
            TfrmCashiersReport report;
            TZYRReportDocument doc;
            report.Prepare(doc, JournalRows(3, 400, 255));
            QTest::newRow("cashiers") << doc << 10;
        }
        // Each text is filled up to exactly 255 characters, its prefix included: 3 + 252, 4 + 251
        // and 7 + 248.
        TZYRTicketCompanyTexts company;
        company.CompanyName = QString(255, QLatin1Char('W'));
        company.BP = QStringLiteral("BP:") + QString(252, QLatin1Char('8'));
        company.Phone = QStringLiteral("Tel:") + QString(251, QLatin1Char('8'));
        company.Email = QStringLiteral("e-mail:") + QString(248, QLatin1Char('m'));
        const QString message = QString(255, QChar(0x00C9));
        for (int layout = 0; layout < 3; ++layout)
            for (int code : {10, 64, 255}) {
                // Three full sheets of whatever the layout holds, so the same minimum of three
                // pages suits each layout.
                const int count = ZYRTicketSheets::TicketsPerPage(layout) * 3;
                TZYRReportDocument doc;
                ZYRTicketSheets::Prepare(doc, layout, Tickets(count, code), company, message);
                QTest::addRow("tickets, layout %d, code of %d", layout + 1, code) << doc << 3;
            }
    }
    void savedAndOpenedWhole() {
        QFETCH(TZYRReportDocument, document);
        QFETCH(int, minPages);
        QVERIFY(document.PageCount() >= minPages);
        const QString file = fDir.filePath(QStringLiteral("console.qrp"));
        QString error;
        QVERIFY2(document.SaveToFile(file, error), qPrintable(error));
        TZYRReportDocument opened;
        QVERIFY2(opened.LoadFromFile(file, error), qPrintable(error));
        QCOMPARE(opened.PageCount(), document.PageCount());
        // The cost is taken from the pages read back, not from those saved.
        double dearest = 0;
        for (int i = 0; i < opened.PageCount(); ++i)
            dearest = qMax(dearest, opened.Page(i).DrawingCost());
        // Far from the bound: the console's pages may grow a little.
        qInfo("dearest page: %.1f%% of the bound", 100 * dearest / TZYRReportPage::c_MaxDrawingCost);
        // A cost of zero would mean that nothing was measured, so it fails as well as a page at
        // half the bound.
        QVERIFY2(dearest > 0 && dearest < TZYRReportPage::c_MaxDrawingCost / 2, qPrintable(QString::number(dearest)));
    }
};

QTEST_MAIN(TestConsoleReports)
#include "tst_consolereports.moc"
