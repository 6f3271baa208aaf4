// The saved-report viewer opening a 200-page report (read, checked, first
// page shown), beside reading the same file's bytes.
//
// Run: QT_QPA_PLATFORM=offscreen build/bin/zyr-bench-report
#include "View_QuickReport.h"
#include "ZYRReportLayout.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

double MedianMs(int Runs, const std::function<void()> &Work) {
    std::vector<double> times;
    for (int i = 0; i < Runs; ++i) {
        QElapsedTimer t;
        t.start();
        Work();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char *argv[]) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("long.qrp"));

    // 200 pages of journal lines with a header on each page.
    TZYRBandedReport report;
    report.PageHeader.Height = 120;
    report.PageHeader.Paint = [](QPainter &P, const QRect &R, const TZYRBandContext &C) {
        P.setFont(ZYRReportFont(12, true));
        P.drawText(R, Qt::AlignCenter, QStringLiteral("LISTING DES OPERATIONS - page %1").arg(C.Page));
    };
    report.Detail.Height = 50;
    report.Detail.Paint = [](QPainter &P, const QRect &R, const TZYRBandContext &C) {
        P.setFont(ZYRReportFont(9));
        P.drawText(R.adjusted(0, 0, -1400, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("17/12/2026 10:%1").arg(C.Row % 60, 2, 10, QLatin1Char('0')));
        P.drawText(R.adjusted(400, 0, -400, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Vente ticket n° %1").arg(C.Row));
        P.drawText(R.adjusted(1400, 0, 0, 0), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("%1 F").arg(C.Row % 9 * 250));
    };
    TZYRReportDocument doc;
    const int rowsPerPage = (2970 - 300 - 120) / 50;
    report.Prepare(doc, 200 * rowsPerPage);
    QString error;
    if (doc.PageCount() != 200 || !doc.SaveToFile(file, error)) {
        std::fprintf(stderr, "setup failed: %d pages %s\n", doc.PageCount(), qPrintable(error));
        return 1;
    }

    const double baseline = MedianMs(7, [&] {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        (void)f.readAll();
    });
    int pages = 0;
    const double open = MedianMs(7, [&] {
        TQuickReportView view;
        view.show();
        view.LoadFile(file);
        QApplication::processEvents();
        pages = view.Document().PageCount();
    });
    std::printf("statview: open a %d-page saved report (%lld bytes), first page shown: %.1f ms "
                "(goal < 1000 ms); baseline, reading its bytes: %.1f ms\n",
                pages, static_cast<long long>(QFile(file).size()), open, baseline);
    return 0;
}
