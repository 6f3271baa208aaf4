// The saved-report viewer: its empty start page, reports saved by a
// preview opened with the same pages and text, and files it refuses
// (damaged, foreign, of the first version, or crafted) without changing
// what it shows.
#include "View_QuickReport.h"
#include "ZYRPdfTools.h"
#include "ZYRReportLayout.h"
#include "ZYRSavedReportFiles.h"

#include <QAction>
#include <QDataStream>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// A three-page report as the console's previews make them.
TZYRReportDocument SampleReport() {
    // The callbacks capture nothing and depend only on the page or row they are given, so each
    // call builds the same report. Tests rely on this when they compare a saved file with a
    // freshly made sample.
    TZYRBandedReport report;
    report.PageHeader.Height = 100;
    report.PageHeader.Paint = [](QPainter &P, const QRect &R, const TZYRBandContext &C) {
        P.setFont(ZYRReportFont(12, true));
        P.drawText(R, Qt::AlignCenter, QStringLiteral("ETAT D'ESSAI page %1").arg(C.Page));
        P.setPen(QPen(Qt::black, 3));
        P.drawLine(R.left(), R.bottom(), R.right(), R.bottom());
    };
    report.Detail.Height = 50;
    report.Detail.Paint = [](QPainter &P, const QRect &R, const TZYRBandContext &C) {
        P.setFont(ZYRReportFont(9));
        // Rows count from 0 and labels from 1: the last of the 130 rows, C.Row 129, prints
        // "Opération n° 130" and 130 * 250 = "32500 F".
        P.drawText(R, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Opération n° %1").arg(C.Row + 1));
        P.drawText(R, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("%1 F").arg((C.Row + 1) * 250));
    };
    TZYRReportDocument doc;
    doc.SetTitle(QStringLiteral("Etat d'essai"));
    // The 130 rows, each 50 high, need 6500 units, which do not fit on two pages of 2970, so at
    // least three pages come out. opensASavedReport checks for that minimum.
    report.Prepare(doc, 130);
    return doc;
}
} // namespace

// Each test builds its own viewer, and Wire swaps the modal dialogs for functions that answer from
// fOpenAnswers and record in fErrors. The sample report reaches the viewer through a file in fDir,
// written by a separate preview, and the viewer's document, labels or printed PDF are then
// compared with a fresh sample. fDir lives as long as the test object, so files of one test are
// still there in the next. An error a test expects must be taken out of fErrors before the test
// ends, since cleanup fails on what is left.
class TestStatView : public QObject {
    Q_OBJECT
private:
    QTemporaryDir fDir;
    QStringList fErrors;
    QStringList fOpenAnswers;
    QString Path(const QString &Name) const { return fDir.filePath(Name); }

    // The functions capture this, so they work on the lists of the test object. Call it before
    // setting a dialog of the test's own, because it overwrites those already set.
    void Wire(TZYRReportPreview &View) {
        View.ShowError = [this](QWidget *, const QString &Text) { fErrors << Text; };
        View.OpenDialog = [this](QWidget *, const QString &, const QString &) {
            // An open that the test did not plan is recorded as an error and answered with a null
            // name, so nothing blocks on a real dialog and cleanup reports it.
            if (fOpenAnswers.isEmpty()) {
                fErrors << QStringLiteral("unexpected open dialog");
                return QString();
            }
            return fOpenAnswers.takeFirst();
        };
        View.SaveDialog = [this](QWidget *, const QString &, const QString &, QString &) {
            fErrors << QStringLiteral("unexpected save dialog");
            return QString();
        };
    }
    // Answers the print dialog by switching the printer it receives to PDF output and accepting.
    // The path is returned as soon as the trigger comes back, so the printing has to be finished
    // within the action.
    QString PrintToPdf(TZYRReportPreview &View, const QString &Name) {
        View.PrintDialog = [&](QWidget *, QPrinter &Printer) {
            Printer.setOutputFormat(QPrinter::PdfFormat);
            Printer.setOutputFileName(Path(Name));
            return true;
        };
        View.ActionPrint->trigger();
        return Path(Name);
    }
    // Saves the sample through a preview's own "Enregistrer", as the console does.
    QString SaveSample(const QString &Name) {
        // The preview ends with this function, so the file is all that a viewer under test gets
        // from it. The path is returned without a check of the save; the test that opens the file
        // finds out.
        TZYRReportPreview preview;
        preview.SetDocument(SampleReport());
        preview.SaveDialog = [&](QWidget *, const QString &, const QString &, QString &) { return Path(Name); };
        preview.ActionSave->trigger();
        return Path(Name);
    }

private slots:
    void init() {
        fErrors.clear();
        fOpenAnswers.clear();
    }
    // Runs after each test and each data row. The joined texts become the failure message, so an
    // unexpected dialog is named in the log.
    void cleanup() { QVERIFY2(fErrors.isEmpty(), qPrintable(fErrors.join('\n'))); }

    void startsOnOneEmptyPage() {
        TQuickReportView view;
        Wire(view);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.windowTitle(), QStringLiteral("statview"));
        QVERIFY(view.ActionOpen->isVisible());
        QCOMPARE(view.Document().PageCount(), 1);
        QCOMPARE(view.Document().PageSize(0), c_ReportA4Portrait);
        // The preview widget counts the pages it was really given, apart from the document's own
        // count checked above, so the two have to agree.
        QCOMPARE(view.PreviewWidget->pageCount(), 1);
        QCOMPARE(view.LabelPage->text(), QStringLiteral("Page 1 de 1"));
        const QString pdf = PrintToPdf(view, "empty.pdf");
        QCOMPARE(ZYRPdf::PageCount(pdf), 1);
        // Trimmed so that white space from the text extraction does not count as content on the
        // blank page.
        QVERIFY(ZYRPdf::Text(pdf).trimmed().isEmpty());
    }

    void nothingToSaveUntilAReportIsOpened() {
        // On its empty page, and after a file it refused, the viewer has
        // nothing to save: "Enregistrer" is disabled, its shortcut does
        // nothing, and a direct call says so; no file is written.
        TQuickReportView view;
        Wire(view);
        int saveDialogs = 0;
        // Replaces the save function from Wire, which would record an error. This one counts its
        // calls and offers a real path, so a save that wrongly went through would leave a file to
        // find.
        view.SaveDialog = [&](QWidget *, const QString &, const QString &, QString &) {
            ++saveDialogs;
            return Path(QStringLiteral("nothing.qrp"));
        };
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QFile bad(Path("not-a-report.qrp"));
        QVERIFY(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
        bad.write("not a report");
        bad.close();
        // The first round tests the viewer as it starts. Its last step opens the refused file, so
        // the second round repeats the same checks on the state after a refusal.
        for (int round = 0; round < 2; ++round) {
            QVERIFY(!view.ActionSave->isEnabled());
            view.ActionSave->trigger();
            QTest::keySequence(&view, QKeySequence::Save);
            QCOMPARE(saveDialogs, 0);
            QVERIFY(fErrors.isEmpty());
            // The direct call does not pass through the disabled action, so SaveClick itself has
            // to notice that there is no report: one error, and still no dialog.
            view.SaveClick();
            QCOMPARE(saveDialogs, 0);
            QCOMPARE(fErrors.size(), 1);
            QVERIFY2(fErrors.takeFirst().contains(QStringLiteral("Aucun état à enregistrer")), "");
            QVERIFY(!QFile::exists(Path("nothing.qrp")));
            // A file refused leaves the empty page.
            fOpenAnswers << bad.fileName();
            view.ActionOpen->trigger();
            QCOMPARE(fErrors.size(), 1);
            QVERIFY(fErrors.takeFirst().contains(QStringLiteral("not-a-report.qrp")));
        }

        // A report opened is saved again whole.
        fOpenAnswers << SaveSample("to-save-again.qrp");
        view.ActionOpen->trigger();
        QVERIFY(view.ActionSave->isEnabled());
        view.ActionSave->trigger();
        QCOMPARE(saveDialogs, 1);
        TZYRReportDocument again;
        QString error;
        // Read back by a document of its own instead of the viewer, so the check does not depend
        // on what the viewer still holds in memory.
        QVERIFY2(again.LoadFromFile(Path("nothing.qrp"), error), qPrintable(error));
        QCOMPARE(again.PageCount(), SampleReport().PageCount());
    }

    void opensASavedReport() {
        const QString saved = SaveSample("sample.qrp");
        TZYRReportDocument original = SampleReport();
        QString error;
        // This PDF comes straight from a document that was never saved, and serves as the
        // reference for the text the viewer prints after loading.
        QVERIFY(original.ExportToPdf(Path("original.pdf"), error));

        TQuickReportView view;
        Wire(view);
        view.show();
        fOpenAnswers << saved;
        view.ActionOpen->trigger();
        QCOMPARE(view.Document().PageCount(), original.PageCount());
        QVERIFY(original.PageCount() >= 3);
        QCOMPARE(view.LabelPage->text(), QStringLiteral("Page 1 de %1").arg(original.PageCount()));
        QVERIFY(view.windowTitle().contains(QStringLiteral("Etat d'essai")));
        view.ActionLastPage->trigger();
        // CurrentPage counts from 0 while the label counts from 1, so the last page is PageCount()
        // - 1.
        QCOMPARE(view.CurrentPage(), original.PageCount() - 1);

        const QString printed = PrintToPdf(view, "reprinted.pdf");
        QCOMPARE(ZYRPdf::PageCount(printed), original.PageCount());
        const QString text = ZYRPdf::Text(printed);
        QVERIFY(text.contains(QStringLiteral("Opération n° 130")));
        QCOMPARE(text, ZYRPdf::Text(Path("original.pdf")));
        // The very operations the console recorded.
        for (int i = 0; i < original.PageCount(); ++i)
            QCOMPARE(view.Document().Page(i).Data(), original.Page(i).Data());
    }

    void refusesBadFiles_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTemporaryDir dir;
        TZYRReportDocument doc = SampleReport();
        QString error;
        QVERIFY(doc.SaveToFile(dir.filePath("x.qrp"), error));
        QFile f(dir.filePath("x.qrp"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // A valid file to damage. The rows keep copies of the bytes, so the temporary folder can
        // go when this function returns.
        const QByteArray good = f.readAll();
        QByteArray oversized;
        {
            QDataStream s(&oversized, QIODevice::WriteOnly);
            // Only the numbers are large: the file ends right after these two lines, with nothing
            // behind 90000 or 60 * 1024 * 1024 = 62914560. The viewer has to refuse it from these
            // few bytes.
            s << TZYRReportDocument::c_FileMagic << TZYRReportDocument::c_FileVersion << quint32(90000) << quint32(0);
            s << qint32(2100) << qint32(2970) << quint32(60 * 1024 * 1024) << quint32(0);
        }
        // One page whose text run claims two billion characters, its
        // checksum right.
        QByteArray page;
        {
            QDataStream s(&page, QIODevice::WriteOnly);
            // 0x7FFFFFFF announces 2147483647 characters, but a single 16-bit one follows. With
            // the checksum right, the refusal has to come from reading the operation itself.
            s << quint8(poText) << 10.0 << 10.0 << quint32(0x7FFFFFFF) << quint16('x');
        }
        // One page of clip regions of the most rectangles, one region more
        // than a page holds.
        QByteArray regions;
        {
            QDataStream s(&regions, QIODevice::WriteOnly);
            const quint32 count = TZYRReportPage::c_MaxClipRects;
            // The <= adds the one region too many. With limits of, say, 100 a region and 400 a
            // page, r runs from 0 to 4 and writes 500 rectangles, while each region alone stays
            // within its own limit.
            for (quint32 r = 0; r <= TZYRReportPage::c_MaxPageClipRects / count; ++r) {
                s << quint8(poClipRegion) << quint8(Qt::ReplaceClip) << count;
                // The remainders keep x at 2097 or less and y at 2968 or less, so each 2 by 1
                // rectangle lies inside a page of 2100 by 2970 and only their number is wrong.
                for (quint32 i = 0; i < count; ++i)
                    s << qint32(i * 3 % 2100) << qint32(i * 2 % 2970) << qint32(2) << qint32(1);
            }
        }
        const QByteArray crafted = ZYRSavedReportOfOnePage(page);
        QByteArray older = good;
        // QDataStream writes numbers high byte first, so a version field ending at offset 7 has
        // its low byte there. The rest of the file stays as it was saved.
        older[7] = char(TZYRReportDocument::c_PictureFileVersion);
        QTest::newRow("truncated") << good.left(good.size() * 2 / 3);
        QTest::newRow("foreign") << QByteArray("PK\x03\x04 this is an archive, not a report");
        QTest::newRow("oversized") << oversized;
        QTest::newRow("crafted text run") << crafted;
        QTest::newRow("clip rectangles past a page's") << ZYRSavedReportOfOnePage(regions);
        QTest::newRow("first version") << older;
    }
    void refusesBadFiles() {
        QFETCH(QByteArray, bytes);
        QFile bad(Path("bad.qrp"));
        QVERIFY(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
        bad.write(bytes);
        bad.close();

        TQuickReportView view;
        Wire(view);
        // Both answers are queued in the order the two open actions take them: the good report
        // first, then the bad file.
        fOpenAnswers << SaveSample("kept.qrp") << bad.fileName();
        view.ActionOpen->trigger();
        const int pages = view.Document().PageCount();
        // Moves off the first page, so that the checks below also catch a refusal that keeps the
        // report but jumps back to its start.
        view.ActionNextPage->trigger();
        view.ActionOpen->trigger();
        QCOMPARE(fErrors.size(), 1);
        QVERIFY(fErrors.takeFirst().contains(QStringLiteral("bad.qrp")));
        QCOMPARE(view.Document().PageCount(), pages);
        QCOMPARE(view.CurrentPage(), 1);
        QCOMPARE(view.LabelPage->text(), QStringLiteral("Page 2 de %1").arg(pages));
    }
};

// QTEST_MAIN creates the QApplication that the widgets and the printing need.
QTEST_MAIN(TestStatView)
#include "tst_statview.moc"
