// The saved-report viewer opening a 200-page report (read, checked, first
// page shown), beside reading the same file's bytes; then crafted pages
// that would be dear to draw: refused when read, or drawn (as opened and
// at the largest zoom), beside an empty page drawn the same way.
//
// Run: QT_QPA_PLATFORM=offscreen build/bin/zyr-bench-report
#include "View_QuickReport.h"
#include "ZYRReportLayout.h"

#include <QApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsView>
#include <QPaintEngine>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <vector>

namespace {

// Wall-clock median. Seven runs give the fourth smallest time, index 3; an even number gives the
// upper of the two middle ones. Runs must be at least 1, since the result is read from the sorted
// list.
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

// Processor time of the calling thread only: waiting is left out, and so is work done on other
// threads. Only differences between two calls mean anything.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Page operations, big-endian, as a saved report holds them.
struct TOps {
    QByteArray Bytes;
    // Each writer returns the object itself, so that an operation and its operands can be chained
    // in the order they are stored.
    TOps &U8(quint8 V) { Bytes.append(char(V)); return *this; }
    // The value is swapped in place before its bytes are copied: 500 is stored as 01 F4 on any
    // machine.
    TOps &U16(quint16 V) { V = qToBigEndian(V); Bytes.append(reinterpret_cast<const char *>(&V), 2); return *this; }
    TOps &U32(quint32 V) { V = qToBigEndian(V); Bytes.append(reinterpret_cast<const char *>(&V), 4); return *this; }
    TOps &F64(double V) {
        quint64 bits = 0;
        // Copies the bits of the double into an integer of the same size, because the byte swap
        // works on integers and a cast would convert the value.
        std::memcpy(&bits, &V, sizeof bits);
        bits = qToBigEndian(bits);
        Bytes.append(reinterpret_cast<const char *>(&bits), 8);
        return *this;
    }
};

// Antialiased and blended, then Body.
QByteArray Crafted(const std::function<void(TOps &)> &Body) {
    // The drawing state is written first, so it applies to everything that Body draws after it.
    TOps ops;
    ops.U8(poHints).U32(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    ops.U8(poComposition).U32(QPainter::CompositionMode_Multiply).U8(poOpacity).F64(0.5);
    ops.U8(poBrush).U8(Qt::SolidPattern).U32(0xFF000080);
    Body(ops);
    return ops.Bytes;
}
// The width is in page units, where 2100 by 2970 is an A4 sheet, so one unit is a tenth of a
// millimetre: 30 is 3 mm and 10000 is 1 m, before any transform.
void RoundPen(TOps &Ops, double Width) {
    Ops.U8(poPen).U8(Qt::SolidLine).U16(Qt::RoundCap).U16(Qt::RoundJoin).U8(0).F64(Width).F64(2).U32(0xC0000000).U32(0).F64(0);
}

bool WriteReport(const QString &FileName, const QByteArray &Page) {
    QFile f(FileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QDataStream s(&f);
    // The page's size, byte count and checksum precede its bytes. The checksum is taken from the
    // page itself, so a crafted page is not turned away for a mismatch there.
    s << TZYRReportDocument::c_FileMagic << TZYRReportDocument::c_FileVersion << quint32(1) << quint32(0)
      << qint32(2100) << qint32(2970) << quint32(Page.size()) << TZYRReportDocument::PageChecksum(Page);
    // Raw, because streaming the QByteArray would add a second length in front of the bytes.
    s.writeRawData(Page.constData(), int(Page.size()));
    return s.status() == QDataStream::Ok;
}

// Processor seconds to open FileName in the viewer and show its page, then
// to draw it at the largest zoom (the top corner and the middle); false
// when the file is refused.
bool Draw(const QString &FileName, double &Opened, double &Zoomed, QString &Why) {
    TQuickReportView view;
    bool refused = false;
    // Takes the place of the viewer's error display: a refusal sets the flag and the run goes on.
    // The reason kept is the text after the first "refusée : ", or nothing if that is absent.
    view.ShowError = [&](QWidget *, const QString &Text) {
        refused = true;
        Why = Text.section(QStringLiteral("refusée : "), 1);
    };
    view.resize(900, 1000);
    view.show();
    // The window is shown and its events handled before the clock starts, so building it is not
    // counted.
    QApplication::processEvents();
    double start = ThreadSeconds();
    // Loading alone may leave the painting for later; the grab that follows forces the page to be
    // rendered while the clock runs.
    view.LoadFile(FileName);
    (void)view.PreviewWidget->grab();
    Opened = ThreadSeconds() - start;
    // Opened is already set, so the cost of a refusal can be reported; Zoomed keeps the caller's
    // value.
    if (refused)
        return false;
    // Zooms through the same action as the user, one step at a time. The loop relies on that
    // action being able to reach c_MaxZoom.
    while (view.PreviewWidget->zoomFactor() < TZYRReportPreview::c_MaxZoom)
        view.ActionZoomIn->trigger();
    // The preview widget does not offer its inner graphics view, so it is looked up among the
    // children in order to scroll it.
    auto *graphics = view.PreviewWidget->findChild<QGraphicsView *>();
    Zoomed = 0;
    // With a scroll maximum of 8000 the two positions are 0 and 4000. The dearer of the two is
    // kept, and the scrolling itself falls outside the clock.
    for (double at : {0.0, 0.5}) {
        graphics->verticalScrollBar()->setValue(int(graphics->verticalScrollBar()->maximum() * at));
        start = ThreadSeconds();
        (void)view.PreviewWidget->grab();
        Zoomed = std::max(Zoomed, ThreadSeconds() - start);
    }
    return true;
}

} // namespace

int main(int argc, char *argv[]) {
    // Must come before QApplication, which picks its platform when constructed. A value that is
    // already set is kept.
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
        // The three columns share the row's rectangle, each with its own margins cut off. Row 75
        // shows 10:15, as the minutes wrap at 60.
        P.drawText(R.adjusted(0, 0, -1400, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("17/12/2026 10:%1").arg(C.Row % 60, 2, 10, QLatin1Char('0')));
        P.drawText(R.adjusted(400, 0, -400, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Vente ticket n° %1").arg(C.Row));
        // Evaluated from left to right: row 12 gives 12 % 9 = 3, then 3 * 250 = 750 F.
        P.drawText(R.adjusted(1400, 0, 0, 0), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("%1 F").arg(C.Row % 9 * 250));
    };
    TZYRReportDocument doc;
    // (2970 - 300 - 120) / 50 = 51 rows, so 200 pages take 10,200 rows. This must follow the
    // heights set above.
    const int rowsPerPage = (2970 - 300 - 120) / 50;
    report.Prepare(doc, 200 * rowsPerPage);
    QString error;
    // Stops if the layout no longer gives exactly 200 pages, since the figures would then describe
    // another report.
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
    // Each run builds, shows and destroys its own viewer, and all of that is in the time. The
    // events are handled after the load so that the first page gets painted.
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

    // Dear pages: processor time, best of 3.
    struct TCase {
        const char *Name;
        QByteArray Page;
    };
    const std::vector<TCase> cases = {
        {"empty page (baseline)", QByteArray()},
        {"8 KB: one polygon of 500 vertices across the page", Crafted([](TOps &O) {
             O.U8(poPolygon).U8(QPaintEngine::WindingMode).U32(500);
             // Vertices jump between the top and bottom edges with scattered x: i = 1 is (1619,
             // 2970), i = 2 is (1138, 0). The edges cross each other all over the page.
             for (int i = 0; i < 500; ++i)
                 O.F64(i * 7919 % 2100).F64(i % 2 ? 2970 : 0);
         })},
        {"8 KB: path, 1 m pen at scale 1000, round joins", Crafted([](TOps &O) {
             O.U8(poTransform).F64(1000).F64(0).F64(0).F64(1000).F64(0).F64(0);
             RoundPen(O, 10000);
             O.U8(poPath).U8(1).U32(480);
             // Coordinates are divided by 1000 to undo the scale, so the path covers the same page
             // area as the polygon while the pen is enlarged. The first element has type 0, a
             // move, and the rest type 1, lines.
             for (int i = 0; i < 480; ++i)
                 O.U8(i ? 1 : 0).F64(i * 7919 % 2100 / 1000.0).F64((i % 2 ? 2970 : 0) / 1000.0);
         })},
        {"8 KB: 140 images stretched over the page", Crafted([](TOps &O) {
             // An image takes 49 bytes in the file, yet each one is drawn over the whole page.
             for (int i = 0; i < 140; ++i)
                 O.U8(poImage).F64(0).F64(0).F64(2100).F64(2970).U32(1).U32(2).U32(0x80FF0000).U32(0x800000FF);
         })},
        {"64 KB: 4000 blended points 3 mm wide (shown)", Crafted([](TOps &O) {
             RoundPen(O, 30);
             O.U8(poPoints).U32(4000);
             // The two multipliers scatter the points: i = 1 falls at (1619, 779).
             for (int i = 0; i < 4000; ++i)
                 O.F64(i * 7919 % 2100).F64(i * 104729 % 2970);
         })},
    };
    for (const TCase &c : cases) {
        const QString name = dir.filePath(QStringLiteral("dear.qrp"));
        if (!WriteReport(name, c.Page))
            return 1;
        double opened = 1e9, zoomed = 1e9;
        bool shown = false;
        QString why;
        // Each run opens the file in a new viewer and the lowest times are kept. A refused page
        // leaves z at 0, which is not printed.
        for (int run = 0; run < 3; ++run) {
            double o = 0, z = 0;
            shown = Draw(name, o, z, why);
            opened = std::min(opened, o);
            zoomed = std::min(zoomed, z);
        }
        if (shown)
            std::printf("statview: %-52s shown, cost %6.0f M: %7.1f ms to open, %7.1f ms at the largest zoom\n", c.Name,
                        TZYRReportPage::EstimateCost(c.Page, QSize(2100, 2970)) / 1e6, opened * 1e3, zoomed * 1e3);
        else
        {
            const double estimate = TZYRReportPage::EstimateCost(c.Page, QSize(2100, 2970));
            // A negative estimate is reported as past a single bound and has no figure; 2.5e9
            // would read "estimate 2500 M".
            const QString cost = estimate < 0 ? QStringLiteral("past a single bound")
                                              : QStringLiteral("estimate %1 M").arg(estimate / 1e6, 0, 'f', 0);
            std::printf("statview: %-52s refused when read: %7.1f ms (%s; %s, bound %.0f M)\n", c.Name, opened * 1e3,
                        qPrintable(why), qPrintable(cost), TZYRReportPage::c_MaxDrawingCost / 1e6);
        }
    }
    return 0;
}
