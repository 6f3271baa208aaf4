// The report library: banded and grid layouts, PDF and printer output at
// the right size, the saved-report file and its checks, and the preview.
#include "ZYRPdfTools.h"
#include "ZYRReportDocument.h"
#include "ZYRReportLayout.h"
#include "ZYRReportPreview.h"

#include <QAction>
#include <QDataStream>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct TPainted {
    int Page;
    QString Band;
    int First;
    int Last;
    QRect Rect;
};

// A report whose bands log what they paint and write a short text.
TZYRBandedReport LoggingReport(QList<TPainted> &Log, const std::vector<qint64> &Outer,
                               const std::vector<qint64> &Inner) {
    auto band = [&Log](const QString &Name, int Height) {
        TZYRReportBand b;
        b.Height = Height;
        b.Paint = [&Log, Name](QPainter &P, const QRect &R, const TZYRBandContext &C) {
            Log.append({C.Page, Name, C.First, C.Last, R});
            P.setFont(ZYRReportFont(9));
            P.drawText(R, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("%1 %2").arg(Name).arg(C.First));
        };
        return b;
    };
    TZYRBandedReport r;
    r.PageHeader = band(QStringLiteral("page"), 100);
    r.Title = band(QStringLiteral("title"), 150);
    r.ColumnLabels = band(QStringLiteral("labels"), 60);
    r.Groups.resize(2);
    r.Groups[0].Key = [Outer](int Row) { return Outer[size_t(Row)]; };
    r.Groups[0].Header = band(QStringLiteral("outerHeader"), 120);
    r.Groups[0].Footer = band(QStringLiteral("outerFooter"), 70);
    r.Groups[1].Key = [Inner](int Row) { return Inner[size_t(Row)]; };
    r.Groups[1].Header = band(QStringLiteral("innerHeader"), 60);
    r.Groups[1].Footer = band(QStringLiteral("innerFooter"), 60);
    r.Detail = band(QStringLiteral("detail"), 50);
    r.Summary = band(QStringLiteral("summary"), 80);
    r.PageFooter = band(QStringLiteral("footer"), 60);
    return r;
}

QList<TPainted> PaintAll(const TZYRReportDocument &Doc, QList<TPainted> &Log) {
    Log.clear();
    for (int i = 0; i < Doc.PageCount(); ++i)
        Doc.Page(i);
    return Log;
}

QStringList Bands(const QList<TPainted> &Log, const QString &Name) {
    QStringList out;
    for (const TPainted &p : Log)
        if (p.Band == Name)
            out << QStringLiteral("%1-%2").arg(p.First).arg(p.Last);
    return out;
}

TZYRReportDocument TextDocument(int Pages, const QString &Title = QStringLiteral("Essai")) {
    TZYRReportDocument doc;
    doc.SetTitle(Title);
    for (int i = 0; i < Pages; ++i)
        doc.AddPage(c_ReportA4Portrait, [i](QPainter &P) {
            P.setFont(ZYRReportFont(12));
            P.drawText(QRect(200, 300, 1500, 80), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Repère"));
            P.drawText(QRect(200, 1000, 1500, 80), Qt::AlignLeft, QStringLiteral("Page numéro %1").arg(i + 1));
            P.drawRect(QRect(100, 100, 1900, 2770));
        });
    return doc;
}

} // namespace

class TestReport : public QObject {
    Q_OBJECT
private:
    QTemporaryDir fDir;
    QString Path(const QString &Name) const { return fDir.filePath(Name); }

private slots:
    void bandedLayout() {
        // Outer keys 1 (rows 0-44), 2 (45-46), 3 (47-119); inner keys change inside.
        const int rows = 120;
        std::vector<qint64> outer(rows), inner(rows);
        for (int i = 0; i < rows; ++i) {
            outer[size_t(i)] = i < 45 ? 1 : i < 47 ? 2 : 3;
            inner[size_t(i)] = i < 20 ? 10 : i < 45 ? 11 : i < 47 ? 10 : i < 100 ? 12 : 13;
        }
        QList<TPainted> log;
        TZYRBandedReport report = LoggingReport(log, outer, inner);
        TZYRReportDocument doc;
        report.Prepare(doc, rows);
        QVERIFY(log.isEmpty()); // nothing drawn before it is shown
        QVERIFY(doc.PageCount() > 2);
        PaintAll(doc, log);

        QCOMPARE(Bands(log, "outerHeader"), QStringList({"0-44", "45-46", "47-119"}));
        QCOMPARE(Bands(log, "outerFooter"), QStringList({"0-44", "45-46", "47-119"}));
        QCOMPARE(Bands(log, "innerFooter"), QStringList({"0-19", "20-44", "45-46", "47-99", "100-119"}));
        QCOMPARE(Bands(log, "innerHeader").size(), 5);
        QCOMPARE(Bands(log, "detail").size(), rows);
        QCOMPARE(Bands(log, "summary"), QStringList({"0-119"}));
        QCOMPARE(Bands(log, "page").size(), doc.PageCount());
        QCOMPARE(Bands(log, "labels").size(), doc.PageCount());
        QCOMPARE(Bands(log, "footer").size(), doc.PageCount());
        QCOMPARE(Bands(log, "title").size(), 1);

        const int limit = c_ReportA4Portrait.height() - report.Margins.bottom() - 60;
        for (int i = 0; i < log.size(); ++i) {
            const TPainted &p = log[i];
            if (p.Band == "footer")
                continue;
            QVERIFY2(p.Rect.bottom() < limit, qPrintable(p.Band));
            // A group header never ends its page: the next band on the page is its row's.
            if (p.Band.endsWith("Header")) {
                QVERIFY(i + 1 < log.size());
                QCOMPARE(log[i + 1].Page, p.Page);
            }
            if (p.Band == "title" || p.Band == "summary")
                QCOMPARE(p.Page, p.Band == "title" ? 1 : doc.PageCount());
        }

        // The same report without detail rows keeps only headers and totals.
        report.Detail.Height = 0;
        TZYRReportDocument brief;
        report.Prepare(brief, rows);
        PaintAll(brief, log);
        QVERIFY(Bands(log, "detail").isEmpty());
        QCOMPARE(Bands(log, "innerFooter").size(), 5);
        QCOMPARE(brief.PageCount(), 1);

        // No rows: one page with the fixed bands and the summary.
        TZYRReportDocument none;
        report.Prepare(none, 0);
        PaintAll(none, log);
        QCOMPARE(none.PageCount(), 1);
        QCOMPARE(Bands(log, "summary").size(), 1);
    }

    void gridCellsNeverSplit() {
        TZYRReportGrid grid;
        grid.Columns = 4;
        grid.CellSize = QSize(470, 330);
        grid.Spacing = 10;
        QList<QPair<int, QRect>> cells;
        grid.PaintCell = [&cells](QPainter &, const QRect &R, int Index) { cells.append({Index, R}); };
        TZYRReportDocument doc;
        grid.Prepare(doc, 100);
        const int perPage = grid.CellsPerPage();
        QCOMPARE(perPage, 4 * ((2970 - 200 + 10) / 340));
        QCOMPARE(doc.PageCount(), (100 + perPage - 1) / perPage);
        for (int i = 0; i < doc.PageCount(); ++i)
            doc.Page(i);
        QCOMPARE(cells.size(), 100);
        const QRect page(QPoint(0, 0), c_ReportA4Portrait);
        for (int i = 0; i < cells.size(); ++i) {
            QCOMPARE(cells[i].first, i);
            QVERIFY(page.contains(cells[i].second));
            QCOMPARE(cells[i].second.size(), grid.CellSize);
        }
        QCOMPARE(cells[1].second.left() - cells[0].second.left(), 480);
    }

    void pdfPlacesTextAtItsSize_data() {
        QTest::addColumn<bool>("throughPrinter");
        QTest::newRow("pdf export") << false;
        QTest::newRow("printer to pdf") << true;
    }
    void pdfPlacesTextAtItsSize() {
        QFETCH(bool, throughPrinter);
        const TZYRReportDocument doc = TextDocument(3);
        const QString file = Path(throughPrinter ? "printed.pdf" : "exported.pdf");
        QString error;
        if (throughPrinter) {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(file);
            QVERIFY2(doc.Print(printer, error), qPrintable(error));
        } else {
            QVERIFY2(doc.ExportToPdf(file, error), qPrintable(error));
        }
        QCOMPARE(ZYRPdf::PageCount(file), 3);
        const QSizeF size = ZYRPdf::PageSizeMm(file);
        QVERIFY(qAbs(size.width() - 210) < 1 && qAbs(size.height() - 297) < 1);
        const QList<TZYRPdfWord> words = ZYRPdf::Words(file);
        int marks = 0;
        for (const TZYRPdfWord &w : words) {
            if (w.Text != QStringLiteral("Repère"))
                continue;
            ++marks;
            // 20 mm from the left, 30 mm from the top, a 12-point line (4.2 mm).
            QVERIFY2(qAbs(w.Box.left() - 20) < 1.0, qPrintable(QString::number(w.Box.left())));
            QVERIFY2(w.Box.top() > 29 && w.Box.top() < 32, qPrintable(QString::number(w.Box.top())));
            QVERIFY2(w.Box.height() > 3 && w.Box.height() < 7, qPrintable(QString::number(w.Box.height())));
        }
        QCOMPARE(marks, 3);
        QVERIFY(ZYRPdf::Text(file, 2).contains(QStringLiteral("Page numéro 2")));
    }

    void privateDocumentsWriteOwnerOnlyFiles() {
        TZYRReportDocument doc = TextDocument(1);
        doc.SetPrivate(true);
        QString error;
        QVERIFY(doc.ExportToPdf(Path("codes.pdf"), error));
        QVERIFY(doc.SaveToFile(Path("codes.qrp"), error));
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        for (const char *name : {"codes.pdf", "codes.qrp"}) {
            const auto perms = QFile::permissions(Path(QString::fromLatin1(name)));
            QVERIFY(perms & QFileDevice::ReadOwner);
            QCOMPARE(perms & others, QFileDevice::Permissions());
        }
    }

    void savedFileRoundTrip() {
        // A banded document drawn on demand saves every page.
        std::vector<qint64> keys(200, 1);
        QList<TPainted> log;
        TZYRBandedReport report = LoggingReport(log, keys, keys);
        TZYRReportDocument doc;
        doc.SetTitle(QStringLiteral("Etat d'essai"));
        report.Prepare(doc, 200);
        QString error;
        QVERIFY2(doc.SaveToFile(Path("round.qrp"), error), qPrintable(error));

        TZYRReportDocument loaded = TextDocument(1);
        QVERIFY2(loaded.LoadFromFile(Path("round.qrp"), error), qPrintable(error));
        QCOMPARE(loaded.PageCount(), doc.PageCount());
        QCOMPARE(loaded.Title(), doc.Title());
        for (int i = 0; i < doc.PageCount(); ++i)
            QCOMPARE(loaded.PageSize(i), doc.PageSize(i));
        QVERIFY(doc.ExportToPdf(Path("round-a.pdf"), error));
        QVERIFY(loaded.ExportToPdf(Path("round-b.pdf"), error));
        const QString text = ZYRPdf::Text(Path("round-a.pdf"));
        QVERIFY(text.contains(QStringLiteral("detail 199")));
        QCOMPARE(ZYRPdf::Text(Path("round-b.pdf")), text);
    }

    void savedFileFromAnotherResolution() {
        // A report saved where pictures had twice this machine's resolution
        // prints at the same size here.
        const int dpi = 2 * TZYRReportDocument::CurrentPictureDpi();
        QPicture picture;
        {
            QPainter p(&picture);
            p.scale(dpi / 254.0, dpi / 254.0);
            p.setFont(ZYRReportFont(12));
            p.drawText(QRect(200, 300, 1500, 80), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Repère"));
        }
        QFile f(Path("other-dpi.qrp"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QDataStream s(&f);
        s << TZYRReportDocument::c_FileMagic << TZYRReportDocument::c_FileVersion << quint32(dpi) << quint32(1)
          << quint32(0) << qint32(2100) << qint32(2970) << quint32(picture.size());
        s.writeRawData(picture.data(), int(picture.size()));
        f.close();
        TZYRReportDocument doc;
        QString error;
        QVERIFY2(doc.LoadFromFile(f.fileName(), error), qPrintable(error));
        QVERIFY(doc.ExportToPdf(Path("other-dpi.pdf"), error));
        const QList<TZYRPdfWord> words = ZYRPdf::Words(Path("other-dpi.pdf"));
        QCOMPARE(words.size(), 1);
        QVERIFY2(qAbs(words[0].Box.left() - 20) < 1.0, qPrintable(QString::number(words[0].Box.left())));
        QVERIFY(words[0].Box.height() > 3 && words[0].Box.height() < 7);
    }

    void savedFileRefused_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTemporaryDir dir;
        TZYRReportDocument doc = TextDocument(2);
        QString error;
        QVERIFY(doc.SaveToFile(dir.filePath("good.qrp"), error));
        QFile f(dir.filePath("good.qrp"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray good = f.readAll();

        auto header = [](quint32 Magic, quint32 Version, quint32 Pages, quint32 TitleBytes, quint32 Dpi = 96) {
            QByteArray b;
            QDataStream s(&b, QIODevice::WriteOnly);
            s << Magic << Version << Dpi << Pages << TitleBytes;
            return b;
        };
        const quint32 magic = TZYRReportDocument::c_FileMagic;
        QByteArray hugePage = header(magic, 1, 1, 0);
        {
            QDataStream s(&hugePage, QIODevice::Append);
            s << qint32(2100) << qint32(2970) << quint32(0x7FFFFFF0);
        }
        QByteArray corrupt = good;
        corrupt[corrupt.size() - 40] = char(corrupt[corrupt.size() - 40] ^ 0x5A);

        QTest::newRow("empty") << QByteArray();
        QTest::newRow("header cut") << good.left(10);
        QTest::newRow("truncated") << good.left(good.size() / 2);
        QTest::newRow("one byte short") << good.left(good.size() - 1);
        QTest::newRow("trailing bytes") << good + QByteArray("x");
        QTest::newRow("foreign") << QByteArray("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n");
        QTest::newRow("other version") << header(magic, 99, 0, 0);
        QTest::newRow("no resolution") << header(magic, 1, 0, 0, 0);
        QTest::newRow("page count beyond the file") << header(magic, 1, 0xFFFFFFF0u, 0);
        QTest::newRow("title beyond the file") << header(magic, 1, 0, 0x7FFFFFF0u);
        QTest::newRow("page beyond the file") << hugePage;
        QTest::newRow("corrupt picture") << corrupt;
    }
    void savedFileRefused() {
        QFETCH(QByteArray, bytes);
        QFile f(Path("bad.qrp"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        TZYRReportDocument doc = TextDocument(2, QStringLiteral("gardé"));
        QString error;
        QVERIFY(!doc.LoadFromFile(Path("bad.qrp"), error));
        QVERIFY(error.contains(QStringLiteral("bad.qrp")));
        QCOMPARE(doc.PageCount(), 2);
        QCOMPARE(doc.Title(), QStringLiteral("gardé"));
    }

    void previewNavigatesPrintsAndSaves() {
        TZYRReportPreview preview;
        preview.SetDocument(TextDocument(3, QStringLiteral("Trois pages")));
        QStringList errors;
        QString saveAnswer;
        bool acceptPrint = false;
        preview.ShowError = [&errors](QWidget *, const QString &Text) { errors << Text; };
        preview.SaveDialog = [&saveAnswer](QWidget *, const QString &, const QString &) { return saveAnswer; };
        preview.PrintDialog = [&](QWidget *, QPrinter &Printer) {
            Printer.setOutputFormat(QPrinter::PdfFormat);
            Printer.setOutputFileName(Path("preview-print.pdf"));
            return acceptPrint;
        };
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        QCOMPARE(preview.LabelPage->text(), QStringLiteral("Page 1 de 3"));
        QCOMPARE(preview.PreviewWidget->pageCount(), 1);
        QVERIFY(!preview.ActionPriorPage->isEnabled());
        preview.ActionNextPage->trigger();
        QCOMPARE(preview.CurrentPage(), 1);
        preview.ActionLastPage->trigger();
        QCOMPARE(preview.LabelPage->text(), QStringLiteral("Page 3 de 3"));
        QVERIFY(!preview.ActionNextPage->isEnabled());
        preview.ActionFirstPage->trigger();
        QCOMPARE(preview.CurrentPage(), 0);
        preview.ActionZoom100->trigger();
        QCOMPARE(preview.PreviewWidget->zoomFactor(), 1.0);
        preview.ActionZoomIn->trigger();
        QVERIFY(preview.PreviewWidget->zoomFactor() > 1.0);
        QVERIFY(preview.windowTitle().endsWith(QStringLiteral("Trois pages")));

        QSignalSpy printed(&preview, &TZYRReportPreview::Printed);
        preview.ActionPrint->trigger(); // cancelled
        QCOMPARE(printed.count(), 0);
        QVERIFY(!QFile::exists(Path("preview-print.pdf")));
        acceptPrint = true;
        preview.ActionPrint->trigger();
        QCOMPARE(printed.count(), 1);
        QCOMPARE(ZYRPdf::PageCount(Path("preview-print.pdf")), 3);

        saveAnswer = Path("preview-save.pdf");
        preview.ActionSave->trigger();
        QCOMPARE(printed.count(), 2);
        QCOMPARE(ZYRPdf::PageCount(saveAnswer), 3);
        saveAnswer = Path("preview-save"); // saved report, suffix added
        preview.ActionSave->trigger();
        QCOMPARE(printed.count(), 2);
        TZYRReportDocument again;
        QString error;
        QVERIFY2(again.LoadFromFile(Path("preview-save.qrp"), error), qPrintable(error));
        QCOMPARE(again.PageCount(), 3);

        saveAnswer = Path("missing-folder/x.pdf");
        preview.ActionSave->trigger();
        QCOMPARE(printed.count(), 2);
        QCOMPARE(errors.size(), 1);
    }
};

QTEST_MAIN(TestReport)
#include "tst_report.moc"
