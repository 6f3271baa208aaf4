// The console's printed output: a period report over 500,000 journal rows
// up to its first preview page (its first rows read through the indexes,
// the page drawn and shown), then up to the whole report (every row read,
// the page count and the total known, the preview given the whole
// document), beside a plain scan of the same rows measured in the same run
// (goal: the first page within three scans); and a
// batch of 100 tickets generated, stored and exported as a PDF sheet,
// beside generating and storing alone.
//
// Run: QT_QPA_PLATFORM=offscreen build/bin/zyr-bench-console-reports
#include "OperationsReports.h"
#include "TicketSheets.h"
#include "ZYRDataBase.h"
#include "ZYRDateTime.h"
#include "ZYRGroup.h"
#include "ZYRReportPreview.h"
#include "ZYRUserTicket.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int c_Rows = 500000;

double Ms(const QElapsedTimer &aTimer) { return aTimer.nsecsElapsed() / 1e6; }

} // namespace

int main(int argc, char *argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("zyr_db.mdb"));
    TZYRDataBase::CreateDataBase(file, QStringLiteral("bench password"));
    TZYRDataBase db;
    db.SetDBName(file);
    db.SetPassword(QStringLiteral("bench password"));
    db.Open();
    TZYRSqlConnection &c = *db.ADOConnection();
    {
        TZYRSqlTransaction tr(c);
        c.ExecuteScript(QStringLiteral(
            "INSERT INTO tblGroups (GroupName) VALUES ('Caissiers');"
            "INSERT INTO tblAccounts (AccountName, FirstName, SecondName, \"Group\") VALUES ('caisse', 'Anne', 'Roy', 1);"
            "INSERT INTO tblHourFormulas (Intitule, StartDay, StartHour, EndDay, EndHour) VALUES ('Tout', 1, 0, 7, 23);"));
        const QDateTime start(QDate(2026, 1, 1), QTime(8, 0));
        TZYRSqlStatement till(c, QStringLiteral(
            "INSERT INTO tblCaisses (Caissier_id, DateDebut, DateFin) VALUES (1, :s, :e)"));
        for (int t = 0; t < 50; ++t) {
            till.Reset();
            till.Bind(":s", start.addDays(t * 7)).Bind(":e", start.addDays(t * 7 + 7).addSecs(-60));
            till.Exec();
        }
        TZYRSqlStatement op(c, QStringLiteral(
            "INSERT INTO tblOperations (DateOperation, CodeRubrique, Intitule, Solde, Employe) "
            "VALUES (:d, :r, :l, :s, 1)"));
        static const char *const rubrics[] = {"0001", "0101", "0201"};
        for (int i = 0; i < c_Rows; ++i) {
            op.Reset();
            op.Bind(":d", ZYRDateTime::ToDays(start) + i * (340.0 / c_Rows))
                .Bind(":r", QString::fromLatin1(rubrics[i % 3]))
                .Bind(":l", QStringLiteral("Vente n° %1").arg(i))
                .Bind(":s", qint64(100 + i % 900));
            op.Exec();
        }
        tr.Commit();
    }

    // Rounds of: the baseline, one plain scan of the journal; the period
    // report as the console runs it: its first rows read and its first page
    // shown in the preview, then every row read in one pass into columns,
    // the pages planned and the whole document given to the preview. The
    // best of each is kept: on a shared machine a round can be slowed by
    // others. A first scan after the rows were written is left out.
    auto plainScan = [&c] {
        TZYRSqlStatement scan(c, QStringLiteral("SELECT COUNT(*), SUM(Solde) FROM tblOperations"));
        scan.Next();
    };
    plainScan();
    constexpr int c_Rounds = 3;
    double scan = 1e300, head = 1e300, firstPage = 1e300, read = 1e300, planned = 1e300, whole = 1e300,
           lastPage = 1e300;
    int rowCount = 0, headCount = 0, pageCount = 0, progressCalls = 0;
    bool partial = false;
    QElapsedTimer timer;
    for (int round = 0; round < c_Rounds; ++round) {
        timer.start();
        plainScan();
        scan = qMin(scan, Ms(timer));

        timer.restart();
        TfrmPeriodsReport report;
        report.QRLabelTitle = QStringLiteral("LISTING DE TOUTES LES OPERATIONS DE CAISSE");
        TZYRReportDocument first;
        TZYRReportRows firstRows = db.ReadPeriodHeadRows(QDate(), QDate(), TfrmPeriodsReport::c_FirstRows);
        headCount = firstRows.Count();
        head = qMin(head, Ms(timer));
        partial = report.PrepareFirstPage(first, std::move(firstRows));
        TZYRReportPreview preview;
        preview.SetDocument(first);
        preview.show();
        QApplication::processEvents();
        firstPage = qMin(firstPage, Ms(timer));

        TZYRReportDocument document;
        progressCalls = 0;
        TZYRReportRows rows = db.ReadPeriodRows(QDate(), QDate(), [&](int, int) { ++progressCalls; });
        read = qMin(read, Ms(timer));
        rowCount = rows.Count();
        report.Prepare(document, std::move(rows));
        planned = qMin(planned, Ms(timer));
        preview.SetDocument(document);
        QApplication::processEvents();
        whole = qMin(whole, Ms(timer));
        pageCount = document.PageCount();
        // The last page (the grand total), drawn when asked.
        timer.restart();
        {
            QImage image(210, 297, QImage::Format_RGB32);
            QPainter painter(&image);
            document.Play(painter, document.PageCount() - 1);
        }
        lastPage = qMin(lastPage, Ms(timer));
    }
    std::printf("period report: %d rows, %d pages, first preview page in %.0f ms = %.1fx one journal scan "
                "(goal < 3x; its first %d rows read in %.0f ms%s); whole report (page count and total) in %.0f ms "
                "= %.1fx (rows read by %.0f ms with %d progress steps, pages planned by %.0f ms); last page drawn "
                "in %.0f ms; best of %d rounds\n"
                "baseline, one scan of the journal: %.0f ms\n",
                rowCount, pageCount, firstPage, firstPage / scan, headCount, head,
                partial ? "" : ", FIRST PAGE NOT SHOWN ALONE", whole, whole / scan, read, progressCalls, planned,
                lastPage, c_Rounds, scan);

    // A batch of 100 tickets.
    auto store = [&](QList<quint32> &aIDs) {
        TZYRTicketsGenerator generator;
        generator.SetDB(&db);
        generator.Generate(100, 10, tcsAlphaNumericUpper);
        std::vector<std::unique_ptr<TZYRUserTicket>> keep;
        QList<TZYRUserTicket *> batch;
        for (const QString &code : generator.Codes()) {
            auto t = std::make_unique<TZYRUserTicket>();
            t->SetCode(code);
            t->SetCost(1500);
            t->SetCredit(5400);
            t->SetDaysAllowed(15);
            t->SetHourFormulaName(QStringLiteral("Tout"));
            t->Group()->SetGroupName(QStringLiteral("Caissiers"));
            batch << t.get();
            keep.push_back(std::move(t));
        }
        db.AddTickets(batch, 1, aIDs);
    };
    QList<quint32> ids;
    timer.restart();
    store(ids);
    const double stored = Ms(timer);
    timer.restart();
    store(ids);
    TZYRReportDocument sheets;
    TZYRTicketCompanyTexts company;
    company.CompanyName = QStringLiteral("Cyber du Port");
    ZYRTicketSheets::Prepare(sheets, 0, db.ReadTicketSheet(ids), company, QStringLiteral("Merci"));
    QString error;
    const bool ok = sheets.ExportToPdf(dir.filePath(QStringLiteral("tickets.pdf")), error);
    const double full = Ms(timer);
    std::printf("ticket batch: 100 tickets generated, stored and exported (%d pages%s) in %.0f ms (goal < 500 ms); "
                "baseline, generated and stored only: %.0f ms\n",
                sheets.PageCount(), ok ? "" : ", export failed", full, stored);
    return 0;
}
