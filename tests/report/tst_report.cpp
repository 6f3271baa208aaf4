// The report library: banded and grid layouts, PDF and printer output at
// the right size, the saved-report file and its checks (crafted pages
// included: refused, or shown without harm, never allocating beyond what the
// file holds), and the preview.
#include "ZYRPdfTools.h"
#include "ZYRReportDocument.h"
#include "ZYRReportLayout.h"
#include "ZYRReportPage.h"
#include "ZYRReportPreview.h"
#include "ZYRRealDialogs.h"
#include "ZYRSavedReportFiles.h"
#include "ZYRThreadClock.h"

#include <QAction>
#include <QComboBox>
#include <QDataStream>
#include <QFile>
#include <QFileDialog>
#include <QGraphicsView>
#include <QPaintEngine>
#include <QScrollBar>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QPainter>
#include <QPainterPath>
#include <QPicture>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SANITIZE_ADDRESS__)
// Declared by hand with C linkage, so that the names match those of the AddressSanitizer runtime
// the program is linked with. Other builds have no such functions, hence the condition around them
// and around their uses below.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*Malloc)(const volatile void *, size_t),
                                                         void (*Free)(const volatile void *));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void *Pointer);
#endif

namespace {

// One call of a band's Paint. Page counts from one, First and Last are the rows the band stands
// for, and Rect is where it was placed, in tenths of a millimetre.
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
    // Each band keeps a reference to Log, and pages are painted long after Prepare has returned:
    // the list must outlive the report and each document prepared from it. The name is captured by
    // value for the same reason.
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
    // The heights are all different enough to matter in the sums of the tests: a page header,
    // title and labels take 100 + 150 + 60 = 310 before the first group, and the footer keeps 60
    // at the bottom. Changing one may change the page counts expected below.
    TZYRBandedReport r;
    r.PageHeader = band(QStringLiteral("page"), 100);
    r.Title = band(QStringLiteral("title"), 150);
    r.ColumnLabels = band(QStringLiteral("labels"), 60);
    r.Groups.resize(2);
    // The keys are copied into the function, so the caller's vectors may go away. Groups run from
    // the outermost to the innermost, and a change of the outer key closes the inner group too.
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
    // Emptied first, so that bands painted for an earlier document do not count. Asking for a page
    // is what makes its bands paint and fill Log; the page itself is dropped.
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
            // 200 and 300 are tenths of a millimetre: the word starts 20 mm from the left and 30
            // mm from the top. The PDF tests look for it there by its text, so text, place and
            // font size must change together with them.
            P.drawText(QRect(200, 300, 1500, 80), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Repère"));
            P.drawText(QRect(200, 1000, 1500, 80), Qt::AlignLeft, QStringLiteral("Page numéro %1").arg(i + 1));
            P.drawRect(QRect(100, 100, 1900, 2770));
        });
    return doc;
}


// Heap bytes allocated on this thread while a call runs: the peak of
// what it holds at once, and its largest single block. Counted through
// AddressSanitizer's allocator hooks; -1 in a build without it.
struct TAllocations {
    // Minus one stands for "not counted". Callers compare with zero before they use a figure, so
    // the same test runs in a plain build without its memory checks.
    qint64 Peak = -1;
    qint64 Largest = -1;
};
#if defined(__SANITIZE_ADDRESS__)
// Per thread, so what Qt's other threads allocate during the call is left out. The totals are
// plain globals because only the thread that is counting gets past this flag.
thread_local bool tCounting = false;
qint64 gLive = 0, gPeak = 0, gLargest = 0;
void OnMalloc(const volatile void *, size_t Size) {
    if (!tCounting)
        return;
    // The figure is net of what is freed. A block allocated before the call and freed during it
    // takes gLive below zero, so the peak is the growth since the call began and not the size of
    // the heap.
    gLive += qint64(Size);
    gPeak = qMax(gPeak, gLive);
    gLargest = qMax(gLargest, qint64(Size));
}
void OnFree(const volatile void *Pointer) {
    // The hook is given only the address, so the size is asked from the allocator itself.
    if (tCounting)
        gLive -= qint64(__sanitizer_get_allocated_size(Pointer));
}
#endif
TAllocations Allocations(const std::function<void()> &Call) {
#if defined(__SANITIZE_ADDRESS__)
    // The hooks are installed once for the whole process and stay; tCounting alone turns them on.
    // If the runtime has no room for them the call still runs, uncounted, and the result is minus
    // one.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
    if (installed) {
        // Calls must not be nested: an inner one would restart the totals and leave counting off
        // for the rest of the outer one.
        gLive = gPeak = gLargest = 0;
        tCounting = true;
        Call();
        tCounting = false;
        return {gPeak, gLargest};
    }
#endif
    Call();
    return {};
}

// Page operations written field by field, as a saved report holds them.
struct TOps {
    // The fields are appended in the order of the calls, with nothing checked: this is what lets
    // the tests write values and counts that the recorder would not. Each method returns the
    // object, so a whole operation is one chain.
    QByteArray Bytes;
    TOps &U8(quint8 V) { Bytes.append(char(V)); return *this; }
    // Numbers go out high byte first, the order QDataStream uses by default, whatever the machine.
    TOps &U16(quint16 V) { return Raw(qToBigEndian(V)); }
    TOps &U32(quint32 V) { return Raw(qToBigEndian(V)); }
    TOps &I32(qint32 V) { return Raw(qToBigEndian(V)); }
    TOps &F64(double V) {
        quint64 bits = 0;
        // The bits are copied as they are, so a value that is not a number or is infinite reaches
        // the file unchanged.
        std::memcpy(&bits, &V, sizeof bits);
        return Raw(qToBigEndian(bits));
    }
    TOps &Reals(const QList<double> &Values) {
        for (double v : Values)
            F64(v);
        return *this;
    }
    // A count (the text's own length unless given) then the UTF-16 units.
    TOps &Utf16(const QString &Text, qint64 Count = -1) {
        // The count written and the units that follow may disagree on purpose: "abc" with a Count
        // of 0x7FFFFFFF writes that count and then three units. The parameter has 64 bits so that
        // 0xFFFFFFFF can be given and is not taken for the minus one that means "the real length".
        U32(quint32(Count < 0 ? Text.size() : Count));
        for (QChar c : Text)
            U16(c.unicode());
        return *this;
    }
    TOps operator+(const TOps &Other) const { return TOps{Bytes + Other.Bytes}; }
    template <typename T> TOps &Raw(T V) {
        // The memory of V is appended as it stands, so the caller must have put it in big-endian
        // order first.
        Bytes.append(reinterpret_cast<const char *>(&V), sizeof V);
        return *this;
    }
};

// Returned by value: the chain starts on a temporary, which is copied into the result before it
// goes away.
TOps Op(TZYRPageOp Kind) { return TOps().U8(Kind); }
// The same convention as in Utf16: a negative Given means the real number of items, and anything
// else is written even if the items do not match it.
quint32 Count(qint64 Given, qsizetype Actual) { return quint32(Given < 0 ? Actual : Given); }

TOps Pen(quint8 Style = Qt::SolidLine, double Width = 3, const QList<double> &Dashes = {}, qint64 DashCount = -1,
         quint16 Cap = Qt::SquareCap) {
    // The dashes come near the end, followed by one more real. With two dashes and a count of 4,
    // the 24 bytes left cannot hold the 32 asked for, which is what the row about a dash count
    // beyond the bytes relies on.
    return Op(poPen).U8(Style).U16(Cap).U16(Qt::BevelJoin).U8(0).F64(Width).F64(2).U32(0xFF000000)
        .U32(Count(DashCount, Dashes.size())).Reals(Dashes).F64(0);
}
TOps Font(qint32 Pixels = 42, qint32 Weight = 400, double LetterSpacing = 100, qint64 FamilyCount = -1,
          quint32 Strategy = QFont::PreferDefault, quint8 Hint = QFont::AnyStyle) {
    // FamilyCount replaces only the length written before the family name, whose eleven characters
    // follow in any case. A wrong one therefore shifts the reading of each later field.
    return Op(poFont).Utf16(QStringLiteral("DejaVu Sans"), FamilyCount).I32(Pixels).I32(Weight).U8(0).I32(0).U8(0)
        .U8(0).F64(LetterSpacing).F64(0).U8(1).U8(QFont::PreferNoHinting).U8(Hint).U32(Strategy);
}
TOps Text(double X, double Y, const QString &Value = QStringLiteral("Repère"), qint64 Length = -1) {
    return Op(poText).F64(X).F64(Y).Utf16(Value, Length);
}
// Six reals in the order of a QTransform: the four of the matrix, then the shift. Nothing checks
// their number here, and one row below gives four to cut the operation short.
TOps Transform(const QList<double> &M) { return Op(poTransform).Reals(M); }
// Items of Reals each: lines (4), rectangles (4), points (2).
TOps Items(TZYRPageOp Kind, const QList<double> &Values, int PerItem, qint64 Given = -1) {
    // Values is a flat list and PerItem tells how many make one item: eight reals at four per item
    // are written as a count of 2. An empty list with a Given of zero writes a count and nothing
    // else.
    return Op(Kind).U32(Count(Given, Values.size() / PerItem)).Reals(Values);
}
TOps Polygon(quint8 Mode, const QList<double> &Points, qint64 Given = -1) {
    return Op(poPolygon).U8(Mode).U32(Count(Given, Points.size() / 2)).Reals(Points);
}
struct TElement {
    // The values of QPainterPath's element types: 0 moves, 1 draws a line, 2 starts a curve, and 3
    // holds one of the two further points a curve needs.
    quint8 Type;
    double X, Y;
};
TOps PathFields(TOps Ops, const QList<TElement> &Elements, qint64 Given = -1) {
    // Ops already holds the operation's start, because a clip path has one byte more than a drawn
    // path: its clip operation. The rest is the same for both and is added here.
    Ops.U8(1).U32(Count(Given, Elements.size()));
    for (const TElement &e : Elements)
        Ops.U8(e.Type).F64(e.X).F64(e.Y);
    return Ops;
}
TOps ClipRegion(quint8 Operation, const QList<QRect> &Rects, qint64 Given = -1) {
    TOps ops = Op(poClipRegion).U8(Operation).U32(Count(Given, Rects.size()));
    // Rectangles are written as a corner and a size, not as two corners, so a negative width can
    // be put in the file as such.
    for (const QRect &r : Rects)
        ops.I32(r.x()).I32(r.y()).I32(r.width()).I32(r.height());
    return ops;
}
// An image of Width x Height, of which Present pixels are in the file.
TOps Image(quint32 Width, quint32 Height, qint64 Present = -1) {
    TOps ops = Op(poImage).Reals({200, 200, 400, 300}).U32(Width).U32(Height);
    // The product is made in 64 bits, since two large sides overflow 32. Rows with absurd sizes
    // give Present, so that a handful of pixels is written and not billions.
    const qint64 pixels = Present < 0 ? qint64(Width) * Height : Present;
    for (qint64 i = 0; i < pixels; ++i)
        ops.U32(0xFF000000u | quint32(i * 2654435761u & 0xFFFFFF));
    return ops;
}

// A page drawing every kind of operation the console's pages use, and more:
// fonts by pixel size and by points, pens, fills, clipping, transforms,
// polygons, paths and an image.
void PaintEveryKind(QPainter &P) {
    // The logo is 40 by 20 and is drawn at twice that size at the end, so the image operation has
    // to keep its target and not only its pixels.
    QImage logo(40, 20, QImage::Format_ARGB32);
    logo.fill(QColor(200, 30, 40));
    P.setFont(ZYRReportFont(12, true));
    P.drawText(QRect(100, 100, 800, 60), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Droite"));
    QFont points(QStringLiteral("DejaVu Sans"));
    points.setPointSizeF(7.2); // 25.4 tenths of a millimetre
    points.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    P.setFont(points);
    P.drawText(QPointF(100, 300), QStringLiteral("Points"));
    P.setPen(QPen(Qt::blue, 6, Qt::DashLine));
    P.setBrush(QColor(10, 200, 10));
    P.drawRect(QRect(100, 400, 300, 200));
    // The shift and the clip are undone together by restore, so the polygon that follows is drawn
    // whole at page coordinates. In those coordinates the ellipse runs from 500 to 800 across and
    // 400 to 700 down, and the clip keeps only its first 100 by 100.
    P.save();
    P.translate(500, 400);
    P.setClipRect(QRect(0, 0, 100, 100));
    P.drawEllipse(QRect(0, 0, 300, 300)); // cut to its corner
    P.restore();
    P.drawPolygon(QPolygonF({QPointF(100, 700), QPointF(300, 700), QPointF(200, 900)}));
    QPainterPath path;
    path.moveTo(500, 700);
    path.cubicTo(600, 600, 700, 800, 800, 700);
    P.drawPath(path);
    P.drawImage(QRect(600, 850, 80, 40), logo);
}

// A pen with round joins and caps.
TOps RoundPen(double Width) {
    return Op(poPen).U8(Qt::SolidLine).U16(Qt::RoundCap).U16(Qt::RoundJoin).U8(0).F64(Width).F64(2).U32(0xC0000000)
        .U32(0).F64(0);
}
// Count small rectangles of a clip region, each on a band of its own, last
// first.
QList<QRect> Staircase(int Count) {
    QList<QRect> rects;
    // Written from the last to the first, against the top-to-bottom order in which QRegion keeps
    // its rectangles: Staircase(3) gives (6,4), (3,2), (0,0). The remainders bring the steps back
    // onto the page when there are many.
    for (int i = Count - 1; i >= 0; --i)
        rects << QRect(i * 3 % 2100, i * 2 % 2970, 2, 1);
    return rects;
}

// Pages of about Bytes bytes whose few operations would take long to
// draw: each kind of operation, as one piece or as many.
QByteArray Costly(const QString &Kind, int Bytes) {
    // Put before whatever the kind adds, so each of these pages is drawn with smooth edges and
    // smooth images, the slower way.
    const TOps smooth = Op(poHints).U32(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const TOps blended = Op(poComposition).U32(QPainter::CompositionMode_Multiply) + Op(poOpacity).F64(0.5);
    const TOps brush = Op(poBrush).U8(Qt::SolidPattern).U32(0xFF000080);
    // Vertices going up and down the whole page, across it.
    auto zigzag = [](int Count, double Scale) {
        // Multiplying by 7919 makes x jump about instead of creeping: the first points are (0,0),
        // (1619,2970) and (1138,0). Long edges that cross each other are what makes a shape dear
        // to fill. Dividing by Scale cancels a transform of that scale, so the shape still covers
        // the page.
        QList<double> points;
        for (int i = 0; i < Count; ++i)
            points << (i * 7919 % 2100) / Scale << (i % 2 ? 2970 : 0) / Scale;
        return points;
    };
    TOps ops = smooth;
    if (Kind == QLatin1String("polygon")) {
        // A vertex is two reals, so 16 bytes; the 40 taken off leave room for the operations
        // before it and for the polygon's own start.
        ops.Bytes += (brush + Polygon(QPaintEngine::WindingMode, zigzag((Bytes - 40) / 16, 1))).Bytes;
    } else if (Kind == QLatin1String("polygons of 40 vertices")) {
        ops.Bytes += brush.Bytes;
        // This loop, like the others below, stops after the operation that reaches Bytes, so a
        // page may exceed the size asked for by one operation: here by less than 646 bytes.
        while (ops.Bytes.size() < Bytes)
            ops.Bytes += (Polygon(QPaintEngine::OddEvenMode, zigzag(40, 1))).Bytes;
    } else if (Kind.startsWith(QLatin1String("path, pen "))) {
        // "path, pen <width> at scale <scale>"
        const QStringList words = Kind.split(QLatin1Char(' '));
        // The third word is the width and the last the scale: "path, pen 10000 at scale 1000"
        // gives 10000 and 1000. Changing the wording of a kind may move these words.
        const double width = words[2].toDouble(), scale = words.last().toDouble();
        QList<TElement> elements;
        const QList<double> points = zigzag((Bytes - 120) / 17, scale);
        // The points are x and y in turn, hence the step of two. The first element is a move and
        // the rest are lines; each takes 17 bytes, a type and two reals.
        for (int i = 0; i < points.size(); i += 2)
            elements.append({quint8(i ? 1 : 0), points[i], points[i + 1]});
        ops.Bytes += (Transform({scale, 0, 0, scale, 0, 0}) + RoundPen(width) + PathFields(Op(poPath), elements)).Bytes;
    } else if (Kind.startsWith(QLatin1String("stretched image"))) {
        // Both forms cover the whole page. The scaled one does so from a target of 2000 units
        // under a scale of 1000, so it reaches far outside the page as well.
        const bool scaled = Kind.endsWith(QLatin1String("scale 1000"));
        ops.Bytes += (blended + (scaled ? Transform({1000, 0, 0, 1000, 0, 0}) : TOps())).Bytes;
        const QList<double> target = scaled ? QList<double>{-1000, -1000, 2000, 2000} : QList<double>{0, 0, 2100, 2970};
        // One image is only 49 bytes but blends the whole page, so a single kilobyte already asks
        // for about twenty full-page blends.
        while (ops.Bytes.size() < Bytes)
            ops.Bytes += (Op(poImage).Reals(target).U32(1).U32(2).U32(0x80FF0000).U32(0x800000FF)).Bytes;
    } else if (Kind.startsWith(QLatin1String("thick blended points"))) {
        // The width is the last word of the kind. The points are spread by zigzag, and with a
        // width of 3000 each of them covers the page or much of it.
        const double width = Kind.split(QLatin1Char(' ')).last().toDouble();
        ops.Bytes += (blended + RoundPen(width) + Items(poPoints, zigzag((Bytes - 120) / 16, 1), 2)).Bytes;
    } else if (Kind == QLatin1String("large glyphs")) {
        // A third of the largest size, so the reader's limit on fonts does not refuse the page
        // before its cost is looked at.
        ops.Bytes += (Font(TZYRReportPage::c_MaxFontPixels / 3)).Bytes;
        for (int i = 0; ops.Bytes.size() < Bytes; ++i)
            ops.Bytes += (Text(i * 37 % 2100, i * 53 % 2970, QStringLiteral("WMW@#&%MW"))).Bytes;
    } else if (Kind == QLatin1String("long text runs")) {
        ops.Bytes += (Font(42)).Bytes;
        // A character takes two bytes, so half of Bytes already fills the page with one run: 512
        // characters for 1 KB. Larger pages get runs of 8000 characters on different heights.
        for (int i = 0; ops.Bytes.size() < Bytes; ++i)
            ops.Bytes += (Text(0, 100 + i * 50 % 2900, QString(qMin(8000, Bytes / 2), QChar(0x263A)))).Bytes;
    } else if (Kind == QLatin1String("long runs of small glyphs")) {
        ops.Bytes += (Font(10)).Bytes;
        // Each run repeats one letter, and the next run takes another out of thirty, so the page
        // needs shapes for several glyphs and not for one.
        for (int i = 0; ops.Bytes.size() < Bytes; ++i)
            ops.Bytes += (Text(0, 100 + i * 50 % 2900, QString(qMin(8000, Bytes / 2), QChar(0x0915 + i % 30)))).Bytes;
    } else if (Kind == QLatin1String("clip regions of the most rectangles")) {
        const QList<QRect> staircase = Staircase(int(TZYRReportPage::c_MaxClipRects));
        while (ops.Bytes.size() < Bytes)
            ops.Bytes += (ClipRegion(Qt::ReplaceClip, staircase) + Items(poRects, {0, 0, 2100, 2970}, 4)).Bytes;
    } else if (Kind == QLatin1String("rotated clip regions")) {
        // The painter keeps none of them as rectangles: each becomes a path.
        ops.Bytes += (Transform({0.866, 0.5, -0.5, 0.866, 1000, -500}) + brush).Bytes;
        const QList<QRect> staircase = Staircase(int(TZYRReportPage::c_MaxClipRects));
        while (ops.Bytes.size() < Bytes)
            ops.Bytes += (ClipRegion(Qt::ReplaceClip, staircase) + Items(poRects, {0, 0, 10, 10}, 4)).Bytes;
    } else if (Kind == QLatin1String("clip regions intersected with a path")) {
        // A triangle cannot be kept as rectangles, so the region intersected with it has to be
        // worked out as a path. The triangle is set again each time because the intersection has
        // replaced it.
        const TOps triangle =
            PathFields(Op(poClipPath).U8(Qt::ReplaceClip), {{0, 0, 0}, {1, 2100, 100}, {1, 100, 2970}});
        const QList<QRect> staircase = Staircase(int(TZYRReportPage::c_MaxClipRects));
        ops.Bytes += brush.Bytes;
        while (ops.Bytes.size() < Bytes)
            ops.Bytes +=
                (triangle + ClipRegion(Qt::IntersectClip, staircase) + Items(poRects, {0, 0, 10, 10}, 4)).Bytes;
    } else if (Kind == QLatin1String("many plain regions")) {
        const QList<QRect> staircase = Staircase(256);
        ops.Bytes += brush.Bytes;
        while (ops.Bytes.size() < Bytes)
            ops.Bytes += (ClipRegion(Qt::ReplaceClip, staircase) + Items(poRects, {0, 0, 10, 10}, 4)).Bytes;
    } else if (Kind == QLatin1String("crossing clip bars")) {
        // Regions of bars across bars, each uniting into thousands of
        // rectangles.
        QList<QRect> bars;
        // 45 bars each way are 90 rectangles in the file. Their union has 45 bands that are one
        // full-width rectangle, and 45 bands between them cut into 45 pieces each: 45 + 45 * 45 =
        // 2070 rectangles.
        for (int i = 0; i < 45; ++i)
            bars << QRect(0, 4 * i, 180, 2) << QRect(4 * i, 0, 2, 180);
        ops.Bytes += brush.Bytes;
        while (ops.Bytes.size() < Bytes)
            ops.Bytes += (ClipRegion(Qt::ReplaceClip, bars) + Items(poRects, {0, 0, 2100, 2970}, 4)).Bytes;
    } else if (Kind == QLatin1String("text under a small rotation of its own")) {
        // Each run under a transform of its own: no glyph cache serves it.
        ops.Bytes += (Font(10)).Bytes;
        for (int i = 0; ops.Bytes.size() < Bytes; ++i) {
            // The angles are tiny but all different, which is enough to make each transform a new
            // one. The shift spreads the runs over the page.
            const double angle = 1e-4 * (i + 1);
            ops.Bytes += (Transform({std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle),
                                     double(i * 37 % 1900), double(100 + i * 53 % 2800)}) +
                          Text(0, 0, QStringLiteral("Reçu n° %1, tickets et crédits").arg(i)))
                             .Bytes;
        }
    } else if (Kind == QLatin1String("fonts of every size")) {
        // The size goes from 1 to 2000 pixels and starts again, with one letter at each, so that
        // nearly each letter needs a font of its own.
        for (int i = 0; ops.Bytes.size() < Bytes; ++i)
            ops.Bytes += (Font(1 + i % 2000) + Text(i % 2100, i % 2970, QStringLiteral("g"))).Bytes;
    } else if (Kind == QLatin1String("one line per operation")) {
        // A width of zero is Qt's thinnest pen, one pixel at any scale. The cost is then in the
        // number of operations, 37 bytes each, and not in the ink.
        ops.Bytes += (Pen(Qt::SolidLine, 0)).Bytes;
        for (int i = 0; ops.Bytes.size() < Bytes; ++i)
            ops.Bytes += (Items(poLines, {double(i % 2100), 0, double(i % 2100), 2970}, 4)).Bytes;
    }
    return ops.Bytes;
}

// A clip region of aBars thin horizontal bars across as many vertical ones
// (their union: about aBars squared rectangles), aRegions times, each with
// a filled rectangle under it.
QByteArray CrossingBars(int aBars, int aRegions = 1) {
    QList<QRect> bars;
    for (int i = 0; i < aBars; ++i) {
        // Bars two wide every four leave gaps as wide as themselves. 16 bars each way are 32
        // rectangles in the file and 16 + 16 * 16 = 272 once united; 256 each way are 512 and
        // become 65792.
        bars << QRect(0, 4 * i, 4 * aBars, 2);
        bars << QRect(4 * i, 0, 2, 4 * aBars);
    }
    TOps ops = Op(poBrush).U8(Qt::SolidPattern).U32(0xFF000080);
    for (int r = 0; r < aRegions; ++r)
        ops.Bytes += (ClipRegion(Qt::ReplaceClip, bars) + Items(poRects, {0, 0, 2100, 2970}, 4)).Bytes;
    return ops.Bytes;
}

// The kinds of Costly pages.
QStringList CostlyKinds() {
    // These texts are read back by Costly, which compares some whole and takes numbers out of
    // others. A name it does not know yields a page with only the drawing hints: cheap, and
    // accepted at any size. A kind must therefore be added in both places.
    return {QStringLiteral("polygon"),
            QStringLiteral("polygons of 40 vertices"),
            QStringLiteral("path, pen 10000 at scale 1000"),
            QStringLiteral("path, pen 3 at scale 1000"),
            QStringLiteral("path, pen 0.3 at scale 1000"),
            QStringLiteral("path, pen 30 at scale 1"),
            QStringLiteral("stretched image"),
            QStringLiteral("stretched image at scale 1000"),
            QStringLiteral("thick blended points 3000"),
            QStringLiteral("thick blended points 300"),
            QStringLiteral("thick blended points 30"),
            QStringLiteral("large glyphs"),
            QStringLiteral("long text runs"),
            QStringLiteral("long runs of small glyphs"),
            QStringLiteral("clip regions of the most rectangles"),
            QStringLiteral("rotated clip regions"),
            QStringLiteral("clip regions intersected with a path"),
            QStringLiteral("many plain regions"),
            QStringLiteral("crossing clip bars"),
            QStringLiteral("text under a small rotation of its own"),
            QStringLiteral("fonts of every size"),
            QStringLiteral("one line per operation")};
}

// Pages of many small calls, each of which the preview records and then
// replays: Count thin points in one operation or in five, one point per
// operation, small ellipses with a pen (as wide as the ellipse, or far wider).
QByteArray ManyCalls(const QString &Kind, int Count) {
    TOps ops = Op(poHints).U32(QPainter::Antialiasing);
    // Room for the largest operation of one call written here, an ellipse of 33 bytes, with some
    // to spare: the pages have up to millions of calls.
    ops.Bytes.reserve(qsizetype(Count) * 40 + 100);
    // The product is made in 64 bits: 4190000 * 7919 is about 33 billion, too much for an int.
    auto x = [](int i) { return double(qint64(i) * 7919 % 2100); };
    auto y = [](int i) { return double(qint64(i) * 104729 % 2970); };
    if (Kind.startsWith(QLatin1String("thin points in "))) {
        const int parts = Kind.endsWith(QLatin1String("five operations")) ? qMin(5, Count) : 1;
        ops.Bytes += Pen(Qt::SolidLine, 0).Bytes;
        for (int part = 0, first = 0; part < parts; ++part) {
            // The ends are computed from the whole count, so the last part stops exactly at Count:
            // 7 points in five parts end at 1, 2, 4, 5 and 7. There are never more parts than
            // points, because an operation with a count of zero is refused.
            const int last = qMin(Count, int(qint64(Count) * (part + 1) / parts));
            ops.U8(poPoints).U32(quint32(last - first));
            for (; first < last; ++first)
                ops.F64(x(first)).F64(y(first));
        }
    } else if (Kind == QLatin1String("one point per operation")) {
        ops.Bytes += Pen(Qt::SolidLine, 0).Bytes;
        for (int i = 0; i < Count; ++i)
            ops.U8(poPoints).U32(1).F64(x(i)).F64(y(i));
    } else if (Kind.startsWith(QLatin1String("small ellipses with a pen "))) {
        // "small ellipses with a pen <width> wide"
        ops.Bytes += RoundPen(Kind.split(QLatin1Char(' ')).at(5).toDouble()).Bytes;
        for (int i = 0; i < Count; ++i)
            ops.U8(poEllipse).F64(x(i)).F64(y(i)).F64(2).F64(2);
    }
    return ops.Bytes;
}

// The largest Size from 1 to Limit (within a thirty-second) at which the
// reader accepts Page(Size); 0 when it accepts none.
int LargestAccepted(const std::function<QByteArray(int)> &Page, int Limit) {
    // The page is built and read anew for each size. The search relies on a page that is refused
    // staying refused when it grows; the text of the refusal is not looked at.
    auto accepted = [&Page](int Size) {
        TZYRReportPage page;
        QString error;
        return TZYRReportPage::FromData(Page(Size), page, error);
    };
    int low = 0, high = 1;
    // Doubles the size until one is refused, which leaves low accepted and high refused. If even a
    // size of 1 is refused, low stays at zero and is returned as such.
    while (accepted(high)) {
        low = high;
        if (high == Limit)
            return Limit;
        high = qMin(Limit, 2 * high);
    }
    // Halves the gap until it is small next to low. If 100 is the largest accepted: 64 passes and
    // 128 fails, then 96 passes, 112 and 104 fail, 100 passes, 102 fails, and the gap of 2 is
    // within 100 / 32 = 3. The value returned is thus one that was really accepted.
    while (high - low > qMax(1, low / 32)) {
        const int middle = low + (high - low) / 2;
        (accepted(middle) ? low : high) = middle;
    }
    return low;
}
} // namespace

class TestReport : public QObject {
    Q_OBJECT
private:
    // Either is for pages whose single values are all allowed but whose total cost decides. A
    // refusal and a display are both right then, and each is checked in its own way.
    enum TOutcome { Refused, Shown, Either };
    // One folder for the whole run, removed with the object. The test methods reuse file names in
    // it, so a file must be written anew before it is read.
    QTemporaryDir fDir;
    QString Path(const QString &Name) const { return fDir.filePath(Name); }

    // A page whose drawing would hold the viewer is refused when read;
    // one that is shown is drawn through the preview in under two seconds
    // of processor, as it opens and at its largest zoom. The sanitized
    // build's allocator makes some first draws many times dearer (a clip
    // region of thousands of rectangles: 45 ms in a plain build, up to 2.4 s
    // there), so it gets more room.
    void RefusedOrQuick(const QByteArray &Ops) {
#if defined(__SANITIZE_ADDRESS__)
        const double bound = 6.0;
#else
        const double bound = 2.0;
#endif
        QFile f(Path("costly.qrp"));
        // A QVERIFY that fails here leaves only this method and not the one that called it, so
        // callers make it their last step.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(ZYRSavedReportOfOnePage(Ops));
        f.close();

        // A preview of its own for each page, so nothing kept from an earlier one makes the
        // drawing quicker. ShowError collects the message, so the test can read it and does not
        // stop at a message box.
        TZYRReportPreview preview;
        QStringList errors;
        preview.ShowError = [&errors](QWidget *, const QString &Text) { errors << Text; };
        preview.resize(900, 1000);
        preview.show();
        // The window must be on screen before the clock starts, or its first display would be
        // counted with the page.
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        QList<double> seconds;
        double start = ZYRThreadSeconds();
        if (!preview.LoadFile(f.fileName())) {
            // A refusal must be told once, name the page and come within the same bound: a page
            // must not take long merely to be turned down.
            QCOMPARE(errors.size(), 1);
            QVERIFY2(errors[0].contains(QStringLiteral("page 1 illisible")) && errors[0].contains(QStringLiteral("refusée")),
                     qPrintable(errors[0]));
            const double spent = ZYRThreadSeconds() - start;
            qInfo("refused in %.3f s: %s", spent, qPrintable(errors[0].section(QStringLiteral("refusée : "), 1)));
            QVERIFY(spent < bound);
            return;
        }
        (void)preview.PreviewWidget->grab();
        // Grabbing the widget draws it at once, so the first time covers both reading the file and
        // its first display.
        seconds << ZYRThreadSeconds() - start;
        // Forty steps are more than the zoom needs; the comparison after them shows that it stops
        // at its limit and does not go past it.
        for (int i = 0; i < 40; ++i)
            preview.ActionZoomIn->trigger();
        QCOMPARE(preview.PreviewWidget->zoomFactor(), TZYRReportPreview::c_MaxZoom);
        // The scroll bars belong to the view inside Qt's preview widget, which has no method of
        // its own for them. The check catches a Qt in which that view is no longer found.
        auto *view = preview.PreviewWidget->findChild<QGraphicsView *>();
        QVERIFY(view);
        for (double at : {0.0, 0.5}) {
            // Two places at the largest zoom, the top left corner and the middle, since what is
            // dear on the page may lie outside the first of them.
            view->verticalScrollBar()->setValue(int(view->verticalScrollBar()->maximum() * at));
            view->horizontalScrollBar()->setValue(int(view->horizontalScrollBar()->maximum() * at));
            start = ZYRThreadSeconds();
            (void)preview.PreviewWidget->grab();
            seconds << ZYRThreadSeconds() - start;
        }
        // Read a second time only to print its cost beside the times, so that a bound can be
        // compared with what it allows.
        TZYRReportPage page;
        QString error;
        QVERIFY(TZYRReportPage::FromData(Ops, page, error));
        qInfo("shown, cost %.0f M; drawn in %.3f s, at the largest zoom %.3f s and %.3f s", page.DrawingCost() / 1e6,
              seconds[0], seconds[1], seconds[2]);
        for (double s : seconds)
            QVERIFY2(s < bound, qPrintable(QString::number(s)));
        QVERIFY(errors.isEmpty());
    }

private slots:
    void bandedLayout() {
        // Outer keys 1 (rows 0-44), 2 (45-46), 3 (47-119); inner keys change inside.
        const int rows = 120;
        std::vector<qint64> outer(rows), inner(rows);
        for (int i = 0; i < rows; ++i) {
            // Inner key 10 is used for rows 0 to 19 and again for rows 45 and 46. A group is a run
            // of equal keys, so the second run must get a header and a footer of its own and not
            // join the first.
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
        // Only the number is compared: five runs of the inner key give five headers, as they give
        // the five footers just checked.
        QCOMPARE(Bands(log, "innerHeader").size(), 5);
        QCOMPARE(Bands(log, "detail").size(), rows);
        QCOMPARE(Bands(log, "summary"), QStringList({"0-119"}));
        // The page header, the column labels and the footer come back on each page, while the
        // title comes once: 120 rows over several pages tell the two apart.
        QCOMPARE(Bands(log, "page").size(), doc.PageCount());
        QCOMPARE(Bands(log, "labels").size(), doc.PageCount());
        QCOMPARE(Bands(log, "footer").size(), doc.PageCount());
        QCOMPARE(Bands(log, "title").size(), 1);

        // The lowest place a band may reach: the page's height less the bottom margin and the 60
        // of the footer. The footer itself sits below it and is skipped in the loop.
        const int limit = c_ReportA4Portrait.height() - report.Margins.bottom() - 60;
        for (int i = 0; i < log.size(); ++i) {
            const TPainted &p = log[i];
            if (p.Band == "footer")
                continue;
            QVERIFY2(p.Rect.bottom() < limit, qPrintable(p.Band));
            // A group header never ends its page: the next band on the page is its row's.
            if (p.Band.endsWith("Header")) {
                // The log is in the order of painting, so the next entry is the next band down. A
                // header can never be the last entry, as its row or its total has to follow.
                QVERIFY(i + 1 < log.size());
                QCOMPARE(log[i + 1].Page, p.Page);
            }
            // The title belongs to the first page and the summary to the last one. Pages in the
            // log count from one, so the last has the number PageCount().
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
        // Without rows the bands add up to 310 for the fixed ones, 3 * 190 for the outer groups, 5
        // * 120 for the inner ones and 80 for the summary: 1560, well within the 2970 of a page.
        QCOMPARE(brief.PageCount(), 1);

        // No rows: one page with the fixed bands and the summary.
        TZYRReportDocument none;
        // With no rows the key functions must not be asked for anything, as they would read
        // outside their vectors if the report had been made for none.
        report.Prepare(none, 0);
        PaintAll(none, log);
        QCOMPARE(none.PageCount(), 1);
        QCOMPARE(Bands(log, "summary").size(), 1);
    }

    // The first page of rows that more rows follow: the same bands at the
    // same places as the first page of the whole report, its footer
    // without a page count, the document partial until laid out whole; too
    // few rows to fill it leave the document empty.
    void firstPageOfRowsThatFollow() {
        const int rows = 120;
        std::vector<qint64> outer(rows), inner(rows);
        for (int i = 0; i < rows; ++i) {
            outer[size_t(i)] = i < 45 ? 1 : 2;
            inner[size_t(i)] = i < 20 ? 10 : i < 45 ? 11 : 12;
        }
        QList<TPainted> log;
        QList<int> counts;
        TZYRBandedReport report = LoggingReport(log, outer, inner);
        // The original function is copied before the new one takes its place. Calling
        // report.PageFooter.Paint from inside the new one would call itself without end.
        const TZYRBandPaint footer = report.PageFooter.Paint;
        report.PageFooter.Paint = [&counts, footer](QPainter &P, const QRect &R, const TZYRBandContext &C) {
            // The total the footer is given is noted each time it is painted, for the comparison
            // with zero further on.
            counts << C.PageCount;
            footer(P, R, C);
        };
        TZYRReportDocument whole;
        report.Prepare(whole, rows);
        QVERIFY(whole.PageCount() > 2);
        QVERIFY(!whole.Partial());
        PaintAll(whole, log);
        // Copied out of the log, which the painting of the shorter document clears.
        QList<TPainted> expected;
        for (const TPainted &p : log)
            if (p.Page == 1)
                expected << p;

        // Set between two calls on the same report, so both documents come from the same bands and
        // keys and can differ only by this flag.
        report.RowsFollow = true;
        TZYRReportDocument first;
        QVERIFY(report.Prepare(first, rows));
        QCOMPARE(first.PageCount(), 1);
        QVERIFY(first.Partial());
        // The footers of the whole report have added their totals to this list too; without
        // emptying it the list could not be compared with a single zero.
        counts.clear();
        PaintAll(first, log);
        QCOMPARE(log.size(), expected.size());
        for (int i = 0; i < log.size(); ++i) {
            QCOMPARE(log[i].Band, expected[i].Band);
            QCOMPARE(log[i].First, expected[i].First);
            QCOMPARE(log[i].Last, expected[i].Last);
            QCOMPARE(log[i].Rect, expected[i].Rect);
        }
        // One footer was painted, and it was told a total of zero: the number of pages is not
        // known while rows are still to come.
        QCOMPARE(counts, QList<int>({0}));

        // Ten rows of 50 with their headers come nowhere near a full page, so Prepare returns
        // false. The document had a page until then and must lose it, not go on showing the old
        // one.
        QVERIFY(!report.Prepare(first, 10));
        QVERIFY(first.IsEmpty());
        // The same document is used again, to show that the partial state does not stick once the
        // report is laid out whole.
        report.RowsFollow = false;
        QVERIFY(report.Prepare(first, rows));
        QVERIFY(!first.Partial());
        QCOMPARE(first.PageCount(), whole.PageCount());
    }

    void gridCellsNeverSplit() {
        TZYRReportGrid grid;
        // Four columns of 470 with three gaps of 10 are 1910 wide and fit the 2100 of the page.
        grid.Columns = 4;
        grid.CellSize = QSize(470, 330);
        grid.Spacing = 10;
        QList<QPair<int, QRect>> cells;
        grid.PaintCell = [&cells](QPainter &, const QRect &R, int Index) { cells.append({Index, R}); };
        TZYRReportDocument doc;
        grid.Prepare(doc, 100);
        const int perPage = grid.CellsPerPage();
        // The height left between margins is 2770. The last row needs no gap after it, so one gap
        // is added before dividing: 2780 / 340 = 8 rows, hence 32 cells.
        QCOMPARE(perPage, 4 * ((2970 - 200 + 10) / 340));
        // Rounded up: (100 + 31) / 32 gives 4 pages, the last with only four cells.
        QCOMPARE(doc.PageCount(), (100 + perPage - 1) / perPage);
        for (int i = 0; i < doc.PageCount(); ++i)
            doc.Page(i);
        QCOMPARE(cells.size(), 100);
        const QRect page(QPoint(0, 0), c_ReportA4Portrait);
        for (int i = 0; i < cells.size(); ++i) {
            // Cells are painted in the order of their index across the pages, so none is left out
            // or drawn twice where a page ends.
            QCOMPARE(cells[i].first, i);
            QVERIFY(page.contains(cells[i].second));
            QCOMPARE(cells[i].second.size(), grid.CellSize);
        }
        // Two neighbours are 470 + 10 apart, so the gap lies between cells and is not part of
        // them.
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
            // Printing goes to a PDF file, so the printer's path is tested without any device and
            // its result can be measured like the export.
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(file);
            QVERIFY2(doc.Print(printer, error), qPrintable(error));
        } else {
            QVERIFY2(doc.ExportToPdf(file, error), qPrintable(error));
        }
        // The count, the size in millimetres and the words are read from the finished file, so
        // what is checked is what a reader of the PDF would get.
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
        // Without this count the loop would pass on a file with no such word in it. There is one
        // on each of the three pages.
        QCOMPARE(marks, 3);
        QVERIFY(ZYRPdf::Text(file, 2).contains(QStringLiteral("Page numéro 2")));
    }

    void privateDocumentsWriteOwnerOnlyFiles() {
        TZYRReportDocument doc = TextDocument(1);
        // Set on the document before either file is written; both kinds of output must then
        // respect it.
        doc.SetPrivate(true);
        QString error;
        QVERIFY(doc.ExportToPdf(Path("codes.pdf"), error));
        QVERIFY(doc.SaveToFile(Path("codes.qrp"), error));
        // The owner's rights are left out, so the comparison with none fails on any right given to
        // the group or to others.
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
        // The title is stored with the pages and compared after reading.
        doc.SetTitle(QStringLiteral("Etat d'essai"));
        report.Prepare(doc, 200);
        QString error;
        QVERIFY2(doc.SaveToFile(Path("round.qrp"), error), qPrintable(error));

        // Starts with another title and page, so reading must replace both and not add to them.
        TZYRReportDocument loaded = TextDocument(1);
        QVERIFY2(loaded.LoadFromFile(Path("round.qrp"), error), qPrintable(error));
        QCOMPARE(loaded.PageCount(), doc.PageCount());
        QCOMPARE(loaded.Title(), doc.Title());
        for (int i = 0; i < doc.PageCount(); ++i)
            QCOMPARE(loaded.PageSize(i), doc.PageSize(i));
        // Both documents go through the same export, so a difference in the text can come only
        // from saving and reading.
        QVERIFY(doc.ExportToPdf(Path("round-a.pdf"), error));
        QVERIFY(loaded.ExportToPdf(Path("round-b.pdf"), error));
        const QString text = ZYRPdf::Text(Path("round-a.pdf"));
        // Row 199 is the last one: finding it shows that pages nobody had displayed were drawn for
        // the file.
        QVERIFY(text.contains(QStringLiteral("detail 199")));
        QCOMPARE(ZYRPdf::Text(Path("round-b.pdf")), text);
    }

    void savedFilePlaysAtItsSizeOnAnyDevice_data() {
        QTest::addColumn<int>("resolution");
        QTest::newRow("screen") << int(QPrinter::ScreenResolution);
        QTest::newRow("high") << int(QPrinter::HighResolution);
    }
    void savedFilePlaysAtItsSizeOnAnyDevice() {
        // Pages go through one scale, from tenths of a millimetre to the
        // device: the same place and size at any resolution.
        QFETCH(int, resolution);
        QString error;
        QVERIFY(TextDocument(1).SaveToFile(Path("any-device.qrp"), error));
        TZYRReportDocument doc;
        QVERIFY2(doc.LoadFromFile(Path("any-device.qrp"), error), qPrintable(error));
        // Braces are needed: with parentheses the compiler would take this for the declaration of
        // a function named printer.
        QPrinter printer{QPrinter::PrinterMode(resolution)};
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(Path("any-device.pdf"));
        QVERIFY2(doc.Print(printer, error), qPrintable(error));
        QList<TZYRPdfWord> words = ZYRPdf::Words(Path("any-device.pdf"));
        // Drops the page's other words. One page has the mark once, so a single word must remain.
        words.removeIf([](const TZYRPdfWord &w) { return w.Text != QStringLiteral("Repère"); });
        QCOMPARE(words.size(), 1);
        QVERIFY2(qAbs(words[0].Box.left() - 20) < 1.0, qPrintable(QString::number(words[0].Box.left())));
        QVERIFY2(words[0].Box.top() > 29 && words[0].Box.top() < 32, qPrintable(QString::number(words[0].Box.top())));
        QVERIFY(words[0].Box.height() > 3 && words[0].Box.height() < 7);
    }

    void recordedOperations() {
        // What the console's pages draw is kept: fonts by their size and
        // style (a font given in points too), pens, fills, clipping,
        // transforms, paths and images; playing the page repeats it.
        const QSize size(1000, 1000);
        const auto paint = PaintEveryKind;
        // The same function is recorded here and painted directly further on, which gives the two
        // pictures to compare.
        const TZYRReportPage page = TZYRReportPage::Record(size, paint);
        QVERIFY(page.OperationCount() > 10);
        TZYRReportPage read;
        QString error;
        QVERIFY2(TZYRReportPage::FromData(page.Data(), read, error), qPrintable(error));
        // Reading keeps the bytes as they were, so a page can be saved again without changing.
        QCOMPARE(read.Data(), page.Data());

        auto render = [&](const std::function<void(QPainter &)> &Paint) {
            QImage image(size, QImage::Format_ARGB32);
            // The resolution matters for the font given in points: 7.2 points at 254 dots per inch
            // are 7.2 / 72 * 254 = 25.4 pixels. At another resolution the direct picture would
            // have a different text size.
            image.setDotsPerMeterX(10000); // 254 dots per inch, as pages are recorded
            image.setDotsPerMeterY(10000);
            image.fill(Qt::white);
            QPainter painter(&image);
            Paint(painter);
            return image;
        };
        const QImage direct = render(paint);
        const QImage played = render([&](QPainter &P) { read.Play(P); });
        played.save(Path("recorded-operations.png"));
        // Same pixels but for text edges.
        int differing = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                differing += direct.pixel(x, y) != played.pixel(x, y);
        // At most one pixel in 500 may differ, which is fewer than 2000 of the million here:
        // enough for edges, too few for a shape that is missing.
        QVERIFY2(differing < size.width() * size.height() / 500, qPrintable(QString::number(differing)));
        // Both texts at their place and size (the one in points included).
        auto ink = [](const QImage &Image, const QRect &Area) {
            // The smallest rectangle around the dark pixels of an area. It stays empty when there
            // are none, and the areas given to it hold nothing but one text each.
            QRect box;
            for (int y = Area.top(); y <= Area.bottom(); ++y)
                for (int x = Area.left(); x <= Area.right(); ++x)
                    if (qGray(Image.pixel(x, y)) < 128)
                        box |= QRect(x, y, 1, 1);
            return box;
        };
        for (const QRect &area : {QRect(100, 100, 800, 60), QRect(90, 250, 400, 80)}) {
            const QRect expected = ink(direct, area), got = ink(played, area);
            // Two empty rectangles would compare as equal, so the direct picture must first show a
            // text of some width.
            QVERIFY(expected.width() > 50);
            QVERIFY2((expected.topLeft() - got.topLeft()).manhattanLength() <= 2 &&
                         (expected.bottomRight() - got.bottomRight()).manhattanLength() <= 2,
                     qPrintable(QStringLiteral("(%1,%2 %3x%4) (%5,%6 %7x%8)")
                                    .arg(expected.x()).arg(expected.y()).arg(expected.width()).arg(expected.height())
                                    .arg(got.x()).arg(got.y()).arg(got.width()).arg(got.height())));
        }
        // The ellipse has its centre at (650,550) and a radius of 150. (590,490) is 85 from the
        // centre and inside the clip; (700,600) is 71 from it, so only the clip can have left it
        // white.
        QCOMPARE(played.pixelColor(590, 490), QColor(10, 200, 10));  // clipped ellipse, inside
        QCOMPARE(played.pixelColor(700, 600), QColor(Qt::white));    // clipped ellipse, cut away
        QCOMPARE(played.pixelColor(640, 870), QColor(200, 30, 40));  // image
    }

    void savedFileRefused_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QTemporaryDir dir;
        // A well-formed file is made first, and several rows are small changes to it, so each is
        // refused for that one change and not for some other oddity.
        TZYRReportDocument doc = TextDocument(2);
        QString error;
        QVERIFY(doc.SaveToFile(dir.filePath("good.qrp"), error));
        QFile f(dir.filePath("good.qrp"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray good = f.readAll();

        // The four numbers every file starts with here, 16 bytes written by QDataStream. With them
        // a row can claim any number of pages or length of title and have nothing behind it.
        auto header = [](quint32 Magic, quint32 Version, quint32 Pages, quint32 TitleBytes) {
            QByteArray b;
            QDataStream s(&b, QIODevice::WriteOnly);
            s << Magic << Version << Pages << TitleBytes;
            return b;
        };
        const quint32 magic = TZYRReportDocument::c_FileMagic;
        const quint32 version = TZYRReportDocument::c_FileVersion;
        QByteArray hugePage = header(magic, version, 1, 0);
        {
            QDataStream s(&hugePage, QIODevice::Append);
            // A page that announces almost 2 GB in a file of a few dozen bytes. The size has to be
            // compared with what is left before memory is taken for it.
            s << qint32(2100) << qint32(2970) << quint32(0x7FFFFFF0) << quint32(0);
        }
        QByteArray corrupt = good;
        // Changing some bits of one byte keeps the length right, so only the checksum can tell.
        corrupt[corrupt.size() - 40] = char(corrupt[corrupt.size() - 40] ^ 0x5A);
        // A file of the first version: its page a Qt picture.
        QByteArray picture;
        {
            QPicture page;
            QPainter p(&page);
            p.drawText(QPointF(10, 10), QStringLiteral("ancien"));
            p.end();
            QDataStream s(&picture, QIODevice::WriteOnly);
            // The older layout has one more number after the version, so the version must be
            // looked at before the rest of the header is understood.
            s << magic << TZYRReportDocument::c_PictureFileVersion << quint32(96) << quint32(1) << quint32(0)
              << qint32(2100) << qint32(2970) << quint32(page.size());
            s.writeRawData(page.data(), int(page.size()));
        }

        QTest::newRow("empty") << QByteArray() << QStringLiteral("trop court");
        QTest::newRow("header cut") << good.left(10) << QStringLiteral("trop court");
        QTest::newRow("truncated") << good.left(good.size() / 2) << QStringLiteral("tronqué");
        // One byte too few and, in the next row, one too many: the file must end exactly where its
        // last page does.
        QTest::newRow("one byte short") << good.left(good.size() - 1) << QStringLiteral("tronqué");
        QTest::newRow("trailing bytes") << good + QByteArray("x") << QStringLiteral("incohérente");
        QTest::newRow("foreign") << QByteArray("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n") << QStringLiteral("format inconnu");
        QTest::newRow("other version") << header(magic, 99, 0, 0) << QStringLiteral("version 99");
        QTest::newRow("first version, pages as pictures") << picture << QStringLiteral("version précédente");
        // The count alone would ask for billions of pages. It must be found absurd from the size
        // of the file, before any list is made that long.
        QTest::newRow("page count beyond the file") << header(magic, version, 0xFFFFFFF0u, 0) << QStringLiteral("en-tête incohérent");
        QTest::newRow("title beyond the file") << header(magic, version, 0, 0x7FFFFFF0u) << QStringLiteral("en-tête incohérent");
        QTest::newRow("page beyond the file") << hugePage << QStringLiteral("page 1 invalide");
        QTest::newRow("corrupt page") << corrupt << QStringLiteral("somme de contrôle");
    }
    void savedFileRefused() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        QFile f(Path("bad.qrp"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        // The document already holds two pages and a title. They must still be there after the
        // refusal, so a bad file does not empty what is on display.
        TZYRReportDocument doc = TextDocument(2, QStringLiteral("gardé"));
        QString error;
        QVERIFY(!doc.LoadFromFile(Path("bad.qrp"), error));
        QVERIFY(error.contains(QStringLiteral("bad.qrp")));
        // The reason is part of the check: a row refused for another cause would otherwise pass
        // while its own case went untested.
        QVERIFY2(error.contains(reason), qPrintable(error));
        QCOMPARE(doc.PageCount(), 2);
        QCOMPARE(doc.Title(), QStringLiteral("gardé"));
    }

    void craftedPages_data() {
        // Each operation with out-of-range counts, lengths, values and
        // sizes, in a file whose checksum is right; beside them, the same
        // operations at the edge of what is allowed, which are shown.
        QTest::addColumn<QByteArray>("ops");
        QTest::addColumn<int>("outcome");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        // Values at exactly this bound are among the rows that are shown; ten times as much is
        // refused further down.
        const double far = TZYRReportPage::c_MaxCoordinate;
        auto shown = [](const char *Name, const TOps &Ops) { QTest::newRow(Name) << Ops.Bytes << int(Shown); };
        auto refused = [](const char *Name, const TOps &Ops) { QTest::newRow(Name) << Ops.Bytes << int(Refused); };
        // Within every single bound but dear to draw: refused or shown.
        auto either = [](const char *Name, const TOps &Ops) { QTest::newRow(Name) << Ops.Bytes << int(Either); };
        // A font and a word drawn with it, added after many operations so that a state that was
        // accepted is also used for drawing.
        const TOps text = Font() + Text(200, 300);

        shown("empty page", TOps());
        shown("text in a frame", Pen() + Op(poBrush).U8(Qt::NoBrush).U32(0) + text +
                                     Items(poRects, {100, 100, 1900, 2770}, 4));
        either("largest font, pen and coordinates",
              Font(TZYRReportPage::c_MaxFontPixels) + Pen(Qt::SolidLine, TZYRReportPage::c_MaxPenWidth) +
                  Text(-far, far) + Items(poLines, {-far, -far, far, far}, 4) + Op(poEllipse).Reals({-far, -far, far, far}));
        either("largest scale", Transform({1000, 0, 0, -1000, far, -far}) + text);
        // A matrix of zeros brings the whole page down to one point and has no inverse, so
        // whatever divides by its scale or inverts it must cope.
        shown("flat transform", Transform({0, 0, 0, 0, 0, 0}) + text);
        // Dashes of 0.01 along the longest line allowed would be an enormous number of pieces if
        // they were cut one by one. The page must still be read and played.
        shown("finest dashes on the longest line",
              Pen(Qt::CustomDashLine, 0, QList<double>(TZYRReportPage::c_MaxDashes, 0.01)) +
                  Items(poLines, {-far, 0, far, 0}, 4));
        shown("every polygon mode", Polygon(0, {0, 0, 500, 0, 250, 400}) + Polygon(1, {0, 0, 500, 0, 250, 400}) +
                                        Polygon(2, {0, 0, 500, 0, 250, 400}) + Polygon(3, {0, 0, 500, 0, 250, 400}));
        shown("curve and clip path", PathFields(Op(poClipPath).U8(Qt::ReplaceClip), {{0, 0, 0}, {1, 900, 0}, {1, 0, 900}}) +
                                         PathFields(Op(poPath), {{0, 0, 0}, {2, 100, 0}, {3, 200, 100}, {3, 200, 200}}));
        // The region is used by the text, then removed by an operation with no rectangles at all:
        // a count of zero is allowed here, though it is refused for lines and polygons.
        shown("clip region, then none", ClipRegion(Qt::ReplaceClip, {QRect(0, 0, 10, 10), QRect(20, 20, 5, 5)}) + text +
                                            ClipRegion(Qt::NoClip, {}) + Op(poClipEnabled).U8(0));
        QList<QRect> staircase;
        // Unlike Staircase, the steps are not brought back onto the page, so each rectangle has a
        // height of its own however many there are.
        for (int i = int(TZYRReportPage::c_MaxClipRects) - 1; i >= 0; --i)
            staircase << QRect(i * 3, i * 2, 2, 1);
        shown("clip region of the most rectangles", ClipRegion(Qt::ReplaceClip, staircase) + text +
                                                        ClipRegion(Qt::IntersectClip, staircase) + text);
        shown("long thin image", Image(TZYRReportPage::c_MaxImageSide, 1));
        // A target reaching the largest coordinates, scaled a thousand times more, while the file
        // holds two pixels. Drawing must not make an image of the target's size.
        shown("image stretched over the largest area",
              Transform({1000, 0, 0, 1000, 0, 0}) + Op(poImage).Reals({-far, -far, far, far}).U32(1).U32(2).U32(0xFF00FF00).U32(0x800000FF));
        either("longest text run, widest spacing",
              Font(42, 400, 1000) + Text(0, 100, QString(int(TZYRReportPage::c_MaxTextLength), QChar(0xFB01))));
        // Values at the edge of each mask or list: hints of 0xFF are read, and 0x100 is refused
        // below.
        shown("state", Op(poHints).U32(0xFF) + Op(poComposition).U32(QPainter::RasterOp_NotDestination) +
                           Op(poOpacity).F64(0.5) + Op(poBackground).U8(1).U32(0x80FF0000) +
                           Op(poBrushOrigin).F64(-far).F64(far) + text);

        refused("unknown operation", TOps().U8(0));
        refused("operation past the known ones", text + TOps().U8(255));
        refused("operation cut short", text + Op(poText).F64(0));
        refused("pen width not a number", Pen(Qt::SolidLine, nan));
        refused("pen width infinite", Pen(Qt::SolidLine, inf));
        refused("pen width negative", Pen(Qt::SolidLine, -1));
        refused("pen width beyond a metre", Pen(Qt::SolidLine, 1e9));
        refused("pen style unknown", Pen(7));
        refused("pen cap unknown", Pen(Qt::SolidLine, 3, {}, -1, 0x30));
        refused("dash count huge", Pen(Qt::CustomDashLine, 1, {1, 1}, 0xFFFFFFFF));
        // The count is plausible here and passes any upper limit; only the bytes left show that it
        // is wrong. Most counts below come in this pair, one huge and one just beyond the bytes.
        refused("dash count beyond the bytes", Pen(Qt::CustomDashLine, 1, {1, 1}, 4));
        refused("dash count odd", Pen(Qt::CustomDashLine, 1, {1, 1, 1}));
        refused("dash of zero", Pen(Qt::CustomDashLine, 1, {0, 1}));
        refused("dashes on a plain pen", Pen(Qt::SolidLine, 1, {1, 1}));
        refused("brush gradient", Op(poBrush).U8(Qt::LinearGradientPattern).U32(0));
        refused("brush texture", Op(poBrush).U8(Qt::TexturePattern).U32(0));
        refused("font family count huge", Font(42, 400, 100, 0xFFFFFFFF) + Text(0, 10));
        // A complete font follows the long name, so the reader does not run out of bytes and has
        // to refuse the name for its length.
        refused("font family too long", Op(poFont).Utf16(QString(300, QLatin1Char('A'))) + Font());
        refused("font size zero", Font(0) + Text(0, 10));
        refused("font size negative", Font(-42) + Text(0, 10));
        refused("font size beyond the page", Font(TZYRReportPage::c_MaxFontPixels + 1) + Text(0, 10));
        refused("font weight beyond", Font(42, 5000));
        refused("letter spacing not a number", Font(42, 400, nan));
        refused("font strategy unknown", Font(42, 400, 100, -1, 0x40000));
        refused("font hint unknown", Font(42, 400, 100, -1, QFont::PreferDefault, 9));
        refused("transform not a number", Transform({nan, 0, 0, 1, 0, 0}) + text);
        refused("transform scale huge", Transform({1e300, 0, 0, 1, 0, 0}) + text);
        refused("transform shift infinite", Transform({1, 0, 0, 1, inf, 0}) + text);
        refused("transform cut short", Op(poTransform).Reals({1, 0, 0, 1}));
        refused("clip region count huge", ClipRegion(Qt::ReplaceClip, {QRect(0, 0, 10, 10)}, 0xFFFFFFFF));
        // One rectangle more than allowed, with all of them really present, so the limit and not
        // the end of the bytes refuses it.
        refused("clip region count beyond the limit",
                ClipRegion(Qt::ReplaceClip, QList<QRect>(TZYRReportPage::c_MaxClipRects + 1, QRect(0, 0, 1, 1))));
        refused("clip rectangle negative", ClipRegion(Qt::ReplaceClip, {QRect(0, 0, -5, 10)}));
        refused("clip operation unknown", ClipRegion(3, {}));
        refused("clip switch not a boolean", Op(poClipEnabled).U8(2));
        refused("clip path count huge", PathFields(Op(poClipPath).U8(1), {{0, 0, 0}}, 0x7FFFFFFF));
        refused("path element unknown", PathFields(Op(poPath), {{0, 0, 0}, {9, 1, 1}}));
        // A curve is one element of type 2 followed by two of type 3. The three rows break that
        // rule in turn: data with no start, a start with one point, and a start followed by lines.
        refused("path curve data alone", PathFields(Op(poPath), {{0, 0, 0}, {3, 1, 1}}));
        refused("path curve cut", PathFields(Op(poPath), {{0, 0, 0}, {2, 1, 1}, {3, 2, 2}}));
        refused("path curve without data", PathFields(Op(poPath), {{0, 0, 0}, {2, 1, 1}, {1, 2, 2}, {1, 3, 3}}));
        refused("path count beyond the bytes", PathFields(Op(poPath), {{0, 0, 0}}, 2));
        refused("path coordinate not a number", PathFields(Op(poPath), {{0, nan, 0}}));
        refused("hints unknown", Op(poHints).U32(0x100));
        refused("composition unknown", Op(poComposition).U32(1000));
        refused("opacity beyond one", Op(poOpacity).F64(2));
        refused("opacity not a number", Op(poOpacity).F64(nan));
        refused("background mode unknown", Op(poBackground).U8(2).U32(0));
        refused("lines count zero", Items(poLines, {}, 4, 0));
        refused("lines count huge", Items(poLines, {0, 0, 1, 1}, 4, 0xFFFFFFFF));
        refused("lines count beyond the bytes", Items(poLines, {0, 0, 1, 1}, 4, 2));
        refused("line coordinate infinite", Items(poLines, {0, 0, inf, 1}, 4));
        refused("line coordinate beyond", Items(poLines, {0, 0, 10 * far, 1}, 4));
        refused("rectangles count huge", Items(poRects, {0, 0, 1, 1}, 4, 0x80000000));
        refused("rectangle not a number", Items(poRects, {0, 0, nan, 1}, 4));
        // A point takes 16 bytes, and 0x10000000 * 16 is exactly 2 to the power 32: in 32 bits the
        // product is zero and would seem to fit. The polygon count further down does the same.
        refused("points count wrapping", Items(poPoints, {0, 0}, 2, 0x10000000));
        refused("ellipse not a number", Op(poEllipse).Reals({0, 0, 10, nan}));
        refused("polygon mode unknown", Polygon(4, {0, 0, 1, 1, 2, 0}));
        refused("polygon count huge", Polygon(0, {0, 0, 1, 1, 2, 0}, 0x10000000));
        refused("polygon count zero", Polygon(0, {}, 0));
        refused("polygon vertex beyond", Polygon(1, {0, 0, 1, -10 * far, 2, 0}));
        refused("polygon of more vertices than allowed",
                Polygon(0, QList<double>(2 * (TZYRReportPage::c_MaxPathElements + 1), 1.0)));
        refused("path of more elements than allowed",
                PathFields(Op(poPath), QList<TElement>(TZYRReportPage::c_MaxPathElements + 1, TElement{1, 1, 1})));
        // A pen of 10 is allowed by itself. The scale makes it a thousand times wider, and the
        // width as drawn is what has to be bounded; the next row does this for a font.
        refused("pen too wide at its scale", Transform({1000, 0, 0, 1000, 0, 0}) + Pen(Qt::SolidLine, 10) +
                                                 Items(poLines, {0, 0, 1, 1}, 4));
        refused("font too large at its scale", Transform({2, 0, 0, 2, 0, 0}) + Font(TZYRReportPage::c_MaxFontPixels) +
                                                   Text(0, 0, QStringLiteral("x")));
        refused("text length huge", Font() + Text(0, 10, QStringLiteral("abc"), 0x7FFFFFFF));
        // Twice 0x80000002 is 4 once cut to 32 bits, less than the six bytes of "abc", so a check
        // made on such a product would let it through.
        refused("text length wrapping", Font() + Text(0, 10, QStringLiteral("abc"), 0x80000002));
        refused("text length beyond the limit",
                Font() + Text(0, 10, QString(int(TZYRReportPage::c_MaxTextLength) + 1, QLatin1Char('x'))));
        // Four units need eight bytes and only six are there.
        refused("text length beyond the bytes", Font() + Text(0, 10, QStringLiteral("abc"), 4));
        refused("text empty", Font() + Text(0, 10, QString()));
        refused("text position not a number", Font() + Text(nan, 10));
        refused("text position beyond", Font() + Text(0, 1e12));
        refused("image huge", Image(0xFFFF, 0xFFFF, 4));
        // Both sides are 65536, so the number of pixels is zero when cut to 32 bits.
        refused("image size wrapping", Image(0x10000, 0x10000, 4));
        refused("image side beyond the limit", Image(TZYRReportPage::c_MaxImageSide + 1, 1));
        refused("image empty", Image(0, 5));
        refused("image beyond the bytes", Image(100, 100, 10));
        refused("image target not a number", Op(poImage).Reals({0, 0, nan, 10}).U32(1).U32(1).U32(0));
        TOps many;
        // The loop runs once more than the limit. Each operation is two bytes and draws nothing,
        // so it is their number that must be refused.
        for (quint32 i = 0; i <= TZYRReportPage::c_MaxOperations; ++i)
            many.U8(poClipEnabled).U8(0);
        refused("more operations than a page holds", many);
    }
    void craftedPages() {
        QFETCH(QByteArray, ops);
        QFETCH(int, outcome);
        // Wraps the operations in a file that is right in all other respects, so a refusal comes
        // from the operations themselves.
        const QByteArray file = ZYRSavedReportOfOnePage(ops);
        QFile f(Path("crafted.qrp"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(file);
        f.close();

#if defined(__SANITIZE_ADDRESS__)
        QVERIFY(Allocations([] { QByteArray probe(1 << 20, 'x'); }).Largest >= 1 << 20); // counting works
#endif
        TZYRReportDocument doc = TextDocument(2, QStringLiteral("gardé"));
        QString error;
        bool loaded = false;
        // Only the reading is counted: the document it replaces was made before, and the file was
        // written before that.
        const TAllocations load = Allocations([&] { loaded = doc.LoadFromFile(f.fileName(), error); });
        // Reading holds the file's bytes and little else; nothing a count
        // or a length in the file asks for.
        if (load.Peak >= 0) {
            // What is allowed follows the file's own size plus a fixed 64 KB, so a small file that
            // claims a great length is caught at once.
            const qint64 allowed = file.size() + 64 * 1024;
            QVERIFY2(load.Peak <= allowed, qPrintable(QStringLiteral("%1 > %2").arg(load.Peak).arg(allowed)));
            // No block beyond the file's size (or the file reader's own buffer).
            QVERIFY2(load.Largest <= qMax<qint64>(file.size(), 32 * 1024), qPrintable(QString::number(load.Largest)));
        }
        // An Either page that was refused is held to the same rules as a Refused one: the message
        // names the page, and the document keeps what it had.
        if (outcome == Refused || (outcome == Either && !loaded)) {
            QVERIFY(!loaded);
            QVERIFY2(error.contains(QStringLiteral("page 1 illisible")) && error.contains(QStringLiteral("refusée")),
                     qPrintable(error));
            QCOMPARE(doc.PageCount(), 2);
            QCOMPARE(doc.Title(), QStringLiteral("gardé"));
            return;
        }
        QVERIFY2(loaded, qPrintable(error));
        QCOMPARE(doc.PageCount(), 1);
        // Shown on screen-like and printer-like devices.
        QImage screen(420, 594, QImage::Format_ARGB32);
        // 2000 dots per metre are two per millimetre, so 420 by 594 is a whole A4 page.
        screen.setDotsPerMeterX(2000);
        screen.setDotsPerMeterY(2000);
        screen.fill(Qt::white);
        // The painter lives inside the call, so what it allocates until it is destroyed is counted
        // too.
        const TAllocations play = Allocations([&] {
            QPainter painter(&screen);
            doc.Play(painter, 0);
        });
        if (play.Largest >= 0)
            QVERIFY2(play.Largest <= file.size() + 16 * 1024 * 1024, qPrintable(QString::number(play.Largest)));
        QVERIFY2(doc.ExportToPdf(Path("crafted.pdf"), error), qPrintable(error));
        QCOMPARE(ZYRPdf::PageCount(Path("crafted.pdf")), 1);
    }

    void costlyPagesRefusedOrQuick_data() {
        QTest::addColumn<QByteArray>("ops");
        // Eight sizes of each kind, from 1 KB up: some kinds are dear from the first kilobyte,
        // others only when large, and either answer is accepted if it comes quickly.
        for (const QString &kind : CostlyKinds())
            for (int kb : {1, 2, 4, 8, 16, 32, 64, 256})
                QTest::addRow("%s, %d KB", qPrintable(kind), kb) << Costly(kind, kb * 1024);
        // Many small calls, each of which the preview records and replays:
        // seconds to a minute of drawing on pages of far less than the bound.
        QTest::newRow("1000000 thin points in one operation")
            << ManyCalls(QStringLiteral("thin points in one operation"), 1000000);
        QTest::newRow("4190000 thin points in five operations")
            << ManyCalls(QStringLiteral("thin points in five operations"), 4190000);
        QTest::newRow("384613 operations of one point") << ManyCalls(QStringLiteral("one point per operation"), 384613);
        QTest::newRow("307879 small ellipses with a pen")
            << ManyCalls(QStringLiteral("small ellipses with a pen 3 wide"), 307879);
    }
    void costlyPagesRefusedOrQuick() {
        QFETCH(QByteArray, ops);
        RefusedOrQuick(ops);
    }

    // Bars across bars unite into a region of far more rectangles than
    // were read: bounded and charged as united, refused at once past the
    // bound, whatever the file's size.
    void crossingClipBarsRefusedOrQuick_data() {
        QTest::addColumn<QByteArray>("ops");
        QTest::addColumn<bool>("shown");
        // The united regions have 272 and 2070 rectangles for 16 and 45 bars, which are shown, and
        // 65792 for 256 bars, which are not. The last row gives no more than 4096 rectangles in
        // the file for over four million united.
        for (int bars : {16, 45, 256, 362, 512, 2048})
            QTest::addRow("%d bars across %d", bars, bars) << CrossingBars(bars) << (bars <= 45);
        // One such region is shown by the row above. Sixteen make 16 * 2070 = 33120 rectangles,
        // which shows that they add up over the page.
        QTest::newRow("16 regions of 45 bars across 45") << CrossingBars(45, 16) << false;
        // (a region united already, all of it in one band: as many
        // rectangles as read, however many there are side by side)
        QList<QRect> columns;
        // Columns two wide every three never touch, and they all have the same top and bottom, so
        // uniting them leaves their number as it is.
        for (int i = 0; i < int(TZYRReportPage::c_MaxClipRects); ++i)
            columns << QRect(3 * i, 0, 2, 2970);
        QTest::newRow("4096 columns in one band")
            << (Op(poBrush).U8(Qt::SolidPattern).U32(0xFF000080) + ClipRegion(Qt::ReplaceClip, columns) +
                Items(poRects, {0, 0, 2100, 2970}, 4))
                   .Bytes
            << true;
    }
    void crossingClipBarsRefusedOrQuick() {
        QFETCH(QByteArray, ops);
        QFETCH(bool, shown);
        TZYRReportPage page;
        QString error;
        // The reader's answer is compared first, as RefusedOrQuick would accept either one.
        QCOMPARE(TZYRReportPage::FromData(ops, page, error), shown);
        RefusedOrQuick(ops);
    }

    void largestPagesReadAreQuick_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("limit"); // calls, or bytes
        for (const char *kind : {"thin points in one operation", "thin points in five operations",
                                 "one point per operation", "small ellipses with a pen 3 wide",
                                 "small ellipses with a pen 100 wide", "small ellipses with a pen 1000 wide"})
            QTest::newRow(kind) << QString::fromLatin1(kind) << 4 * 1024 * 1024;
        // A limit in bytes for these, in calls for the kinds above. It only ends the search and
        // must lie beyond what the cost allows.
        for (const QString &kind : CostlyKinds())
            QTest::newRow(qPrintable(kind)) << kind << 16 * 1024 * 1024;
    }
    void largestPagesReadAreQuick() {
        // Of each kind of dear page, the largest the reader accepts is
        // shown quickly through the preview.
        QFETCH(QString, kind);
        QFETCH(int, limit);
        // Tells the two families apart by name, so a kind must not be in both lists.
        const bool calls = !CostlyKinds().contains(kind);
        // The added 1024 keeps the sizes Costly takes off from making its counts negative: a Size
        // of 1 gives (1025 - 120) / 16 = 56 points, where 1 byte alone would give none.
        const auto page = [&](int Size) { return calls ? ManyCalls(kind, Size) : Costly(kind, 1024 + Size); };
        const int size = LargestAccepted(page, limit);
        // An accepted page at the limit would mean that the cost never stopped this kind, and the
        // time measured would not be that of the dearest page.
        QVERIFY2(size < limit, "a bound is reached before the cost");
        // Even the smallest page of this kind is refused, so there is no largest one to show; the
        // refusal itself is still timed.
        if (size == 0) {
            RefusedOrQuick(page(1));
            return;
        }
        qInfo("largest page read: %d %s", size, calls ? "calls" : "bytes more than 1 KB");
        RefusedOrQuick(page(size));
    }

    void chargedAsWhatTheyBecome_data() {
        // Two pages that differ only in what the painter makes of the same
        // operations: the first is charged at least Ratio times the second.
        QTest::addColumn<QByteArray>("dearer");
        QTest::addColumn<QByteArray>("cheaper");
        QTest::addColumn<double>("ratio");
        const QList<QRect> staircase = Staircase(int(TZYRReportPage::c_MaxClipRects));
        const TOps region = ClipRegion(Qt::ReplaceClip, staircase);
        const TOps intersected = ClipRegion(Qt::IntersectClip, staircase);
        const TOps square = Items(poRects, {0, 0, 10, 10}, 4);
        // Both pages hold the same region and the same square, and the dearer one only adds a
        // transform. Its larger charge must come from the region having become a path.
        QTest::newRow("region rotated, or kept as rectangles")
            << (Transform({0.866, 0.5, -0.5, 0.866, 0, 0}) + region + square).Bytes << (region + square).Bytes << 3.0;
        QTest::newRow("region intersected with a clip path, or with a region")
            << (PathFields(Op(poClipPath).U8(Qt::ReplaceClip), {{0, 0, 0}, {1, 2100, 0}, {1, 0, 2970}}) + intersected +
                square).Bytes
            << (ClipRegion(Qt::ReplaceClip, {QRect(0, 0, 2100, 2970)}) + intersected + square).Bytes << 3.0;
        // Runs of small glyphs under transforms taken in turn: the painter
        // keeps a glyph cache for four of them, not for five.
        auto runs = [](int Transforms) {
            TOps ops = Font(10);
            for (int i = 0; i < 400; ++i) {
                // The angle repeats after Transforms runs: five angles from 0.01 to 0.05 in turn,
                // or the same one throughout when it is 1. The text, the font and the shifts are
                // the same in each page, so only the number of rotations differs.
                const double angle = 0.01 * (i % Transforms + 1);
                ops.Bytes += (Transform({std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle), 0,
                                         double(i * 7 % 2900)}) +
                              Text(100, 0, QStringLiteral("Reçu n° 123456, tickets et crédits"))).Bytes;
            }
            return ops.Bytes;
        };
        QTest::newRow("text under five rotations in turn, or under four") << runs(5) << runs(4) << 2.0;
        QTest::newRow("text under a rotation of its own, or under one") << runs(400) << runs(1) << 2.0;
    }
    void chargedAsWhatTheyBecome() {
        QFETCH(QByteArray, dearer);
        QFETCH(QByteArray, cheaper);
        QFETCH(double, ratio);
        // The estimate is asked for directly and not through FromData, so a page too dear to be
        // accepted can still be compared.
        const double high = TZYRReportPage::EstimateCost(dearer, c_ReportA4Portrait);
        const double low = TZYRReportPage::EstimateCost(cheaper, c_ReportA4Portrait);
        // With a cost of zero on the cheaper side the comparison after it would hold whatever the
        // other one is.
        QVERIFY(low > 0);
        QVERIFY2(high >= ratio * low, qPrintable(QStringLiteral("%1 M against %2 M").arg(high / 1e6).arg(low / 1e6)));
    }

    void clipRectanglesBoundedPerPage() {
        // Regions of the most rectangles: as many as a page holds are read,
        // one more is refused with the count's own message; a page recorded
        // with more writes the rest as clip paths and is read whole.
        const QList<QRect> staircase = Staircase(int(TZYRReportPage::c_MaxClipRects));
        // The number of full regions whose rectangles add up to the page's limit; the first page
        // below is filled with exactly that many.
        const int regions = int(TZYRReportPage::c_MaxPageClipRects / TZYRReportPage::c_MaxClipRects);
        TOps ops;
        for (int i = 0; i < regions; ++i)
            ops.Bytes += (ClipRegion(Qt::ReplaceClip, staircase) + Items(poRects, {0, 0, 10, 10}, 4)).Bytes;
        TZYRReportPage page;
        QString error;
        QVERIFY2(TZYRReportPage::FromData(ops.Bytes, page, error), qPrintable(error));
        // One more rectangle in a region that is tiny by itself: only the total over the page can
        // refuse it, and the message must be the one about that count.
        ops.Bytes += ClipRegion(Qt::ReplaceClip, {QRect(0, 0, 1, 1)}).Bytes;
        QVERIFY(!TZYRReportPage::FromData(ops.Bytes, page, error));
        QVERIFY2(error.contains(QStringLiteral("nombre de rectangles hors limites")), qPrintable(error));

        QRegion region;
        for (const QRect &r : staircase)
            region += r;
        const TZYRReportPage recorded = TZYRReportPage::Record(c_ReportA4Portrait, [&](QPainter &P) {
            // One region more than a page may hold as rectangles. Each is moved by one unit, so no
            // two are the same and each has to be recorded.
            for (int i = 0; i <= regions; ++i) {
                P.setClipRegion(region.translated(i, 0));
                P.fillRect(QRect(0, 0, 2100, 2970), Qt::black);
            }
        });
        QVERIFY2(TZYRReportPage::FromData(recorded.Data(), page, error), qPrintable(error));
    }

    void mutatedPagesRefusedOrShown() {
        // A real page changed at random (bytes replaced, fields set to
        // their largest values, cut short), as a file whose checksum was
        // set to match would bring it: refused, or played without harm.
        const QByteArray page = TZYRReportPage::Record(QSize(1000, 1000), PaintEveryKind).Data();
        // A fixed seed, so the same 3000 pages come at each run and a failure can be found again.
        QRandomGenerator random(2612);
        QImage screen(200, 200, QImage::Format_ARGB32);
        int shown = 0, refused = 0;
        for (int round = 0; round < 3000; ++round) {
            QByteArray bytes = page;
            // One to three changes, each on top of the one before. Cutting at zero leaves nothing,
            // and the loop then stops because no place could be drawn in an empty page.
            for (int change = 1 + random.bounded(3); change > 0 && !bytes.isEmpty(); --change) {
                const int at = random.bounded(int(bytes.size()));
                switch (random.bounded(4)) {
                case 0:
                    bytes[at] = char(random.bounded(256));
                    break;
                case 1:
                    // Within four bytes of the end this also lengthens the page, since the four
                    // new bytes take the place of fewer old ones.
                    bytes.replace(at, 4, QByteArray(4, char(0xFF)));
                    break;
                case 2:
                    bytes.replace(at, 4, QByteArray("\x7f\xf0\x00\x00", 4)); // infinity, or a large count
                    break;
                default:
                    bytes.truncate(at);
                }
            }
            TZYRReportPage read;
            QString error;
            if (!TZYRReportPage::FromData(bytes, read, error)) {
                // A refusal must say why, whatever was broken.
                QVERIFY(!error.isEmpty());
                ++refused;
                continue;
            }
            ++shown;
            screen.fill(Qt::white);
            QPainter painter(&screen);
            // Brings the page of 1000 units onto an image of 200 pixels, so that drawing thousands
            // of them stays quick.
            painter.scale(0.2, 0.2);
            read.Play(painter);
        }
        // Had the changes all been refused, or all accepted, one of the two paths would not have
        // been tested at all.
        QVERIFY(shown > 0 && refused > 0);
    }

    void previewNavigatesPrintsAndSaves() {
        TZYRReportPreview preview;
        preview.SetDocument(TextDocument(3, QStringLiteral("Trois pages")));
        QStringList errors;
        // The replaced dialogs read these variables when they are called, so each step below sets
        // its answers just before triggering the action.
        QString saveAnswer, saveType;
        bool acceptPrint = false;
        preview.ShowError = [&errors](QWidget *, const QString &Text) { errors << Text; };
        preview.SaveDialog = [&](QWidget *, const QString &, const QString &, QString &Type) {
            Type = saveType;
            return saveAnswer;
        };
        // The printer is directed to a file even when the answer will be no. The absence of that
        // file then shows that a cancelled print writes nothing.
        preview.PrintDialog = [&](QWidget *, QPrinter &Printer) {
            Printer.setOutputFormat(QPrinter::PdfFormat);
            Printer.setOutputFileName(Path("preview-print.pdf"));
            return acceptPrint;
        };
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        QCOMPARE(preview.LabelPage->text(), QStringLiteral("Page 1 de 3"));
        // The widget is given one page at a time, so its own count stays at one while the label
        // counts the three of the document.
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

        // Counts the signal from here on; the figures compared below are running totals.
        QSignalSpy printed(&preview, &TZYRReportPreview::Printed);
        preview.ActionPrint->trigger(); // cancelled
        QCOMPARE(printed.count(), 0);
        QVERIFY(!QFile::exists(Path("preview-print.pdf")));
        acceptPrint = true;
        preview.ActionPrint->trigger();
        QCOMPARE(printed.count(), 1);
        QCOMPARE(ZYRPdf::PageCount(Path("preview-print.pdf")), 3);

        saveAnswer = Path("preview-save.pdf");
        saveType = TZYRReportPreview::PdfType();
        preview.ActionSave->trigger();
        // Writing a PDF counts as printing, so the signal comes a second time. Saving as a report
        // does not, and the total stays at two afterwards.
        QCOMPARE(printed.count(), 2);
        QCOMPARE(ZYRPdf::PageCount(saveAnswer), 3);
        saveAnswer = Path("preview-save"); // saved report, suffix added
        saveType = TZYRReportPreview::ReportType();
        preview.ActionSave->trigger();
        QCOMPARE(printed.count(), 2);
        TZYRReportDocument again;
        QString error;
        QVERIFY2(again.LoadFromFile(Path("preview-save.qrp"), error), qPrintable(error));
        QCOMPARE(again.PageCount(), 3);

        // The folder does not exist, so the export fails: one message is shown, the only one of
        // the whole test, and the signal does not come.
        saveAnswer = Path("missing-folder/x.pdf");
        saveType = TZYRReportPreview::PdfType();
        preview.ActionSave->trigger();
        QCOMPARE(printed.count(), 2);
        QCOMPARE(errors.size(), 1);
    }

    void previewSaveDialogAsksAboutTheFileOfTheTypeChosen() {
        // Qt's own save dialog: a name typed without extension and the PDF
        // type chosen; the question about an existing file is asked for
        // the PDF file, which is then written over.
        QTemporaryDir dir;
        {
            // The file that is in the way holds a single word, so it can be told from the PDF that
            // must replace it.
            QFile old(dir.filePath("x.pdf"));
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("ancien");
        }
        TZYRReportPreview preview;
        preview.SetDocument(TextDocument(2));
        preview.ShowError = [](QWidget *, const QString &Text) { QFAIL(qPrintable(Text)); };
        QStringList asked;
        bool typed = false;
        // The first function opens the dialogs and the two others answer them, the message boxes
        // and the file dialog.
        ZYRWithRealDialogs(
            [&] { preview.ActionSave->trigger(); },
            [&](QMessageBox *box) {
                asked << box->text();
                box->button(QMessageBox::Yes)->click();
            },
            [&](QFileDialog *files) {
                // The dialog may be handed over more than once while it is open. Only the first
                // time is answered, or the name would be typed again.
                if (typed)
                    return;
                typed = true;
                auto *types = files->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
                QVERIFY(types);
                QCOMPARE(files->selectedNameFilter(), TZYRReportPreview::ReportType());
                // As the user picks the type in the list.
                types->setCurrentIndex(types->findText(TZYRReportPreview::PdfType()));
                // Setting the index from code does not send the signals that a user's choice does,
                // and the dialog follows those, so they are sent by hand.
                emit types->activated(types->currentIndex());
                emit types->textActivated(types->currentText());
                QVERIFY(ZYRTypeFileName(files, dir.filePath("x")));
            });
        QVERIFY(typed);
        // One question and no more: the dialog and the preview must not each ask about the same
        // file.
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked.first().contains(QStringLiteral("x.pdf")), qPrintable(asked.first()));
        // No file named "x" or "x.qrp" may be left beside it, as would happen if the extension
        // were settled after the question.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList("x.pdf"));
        QCOMPARE(ZYRPdf::PageCount(dir.filePath("x.pdf")), 2);
    }

    void previewSavesTheTypeChosen_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("written");
        const QString pdf = TZYRReportPreview::PdfType(), report = TZYRReportPreview::ReportType();
        QTest::newRow("PDF, no extension typed") << "chosen" << pdf << "chosen.pdf";
        // The extension is compared without regard to case, so the name stays as typed and does
        // not become "chosen.PDF.pdf".
        QTest::newRow("PDF, its extension typed") << "chosen.PDF" << pdf << "chosen.PDF";
        // An extension of the other type is kept as part of the name and the right one is added,
        // so the file never says something other than what it holds.
        QTest::newRow("PDF, another extension typed") << "chosen.qrp" << pdf << "chosen.qrp.pdf";
        QTest::newRow("report, no extension typed") << "chosen" << report << "chosen.qrp";
        QTest::newRow("report, its extension typed") << "chosen.qrp" << report << "chosen.qrp";
        QTest::newRow("report, another extension typed") << "chosen.pdf" << report << "chosen.pdf.qrp";
        // With no type from the dialog, the name is all there is to go by.
        QTest::newRow("no type given: the extension typed") << "chosen.pdf" << QString() << "chosen.pdf";
    }
    void previewSavesTheTypeChosen() {
        // The type chosen in the save dialog decides what is written, and
        // the file bears its extension.
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(QString, written);
        QTemporaryDir dir;
        TZYRReportPreview preview;
        preview.SetDocument(TextDocument(2));
        QStringList offered;
        preview.SaveDialog = [&](QWidget *, const QString &, const QString &Filter, QString &Type) {
            // Type comes in with the choice the dialog should start from and goes out with the
            // user's, so it is noted before it is overwritten.
            offered << Filter << Type;
            Type = type;
            return dir.filePath(name);
        };
        preview.ShowError = [](QWidget *, const QString &Text) { QFAIL(qPrintable(Text)); };
        preview.ActionSave->trigger();
        QCOMPARE(offered, QStringList({TZYRReportPreview::SaveFilter(), TZYRReportPreview::ReportType()}));
        // The whole folder is listed, so a file written under a second name would be noticed.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList(written));
        QFile file(dir.filePath(written));
        QVERIFY(file.open(QIODevice::ReadOnly));
        if (written.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
            // The first bytes are looked at as well as the name, because a report saved as ".pdf"
            // would have the right name and the wrong content.
            QVERIFY(file.read(5) == "%PDF-");
            QCOMPARE(ZYRPdf::PageCount(file.fileName()), 2);
        } else {
            TZYRReportDocument again;
            QString error;
            // Read from the file already open, still at its start because nothing has been read
            // from it on this path.
            QVERIFY2(again.LoadFromDevice(file, error), qPrintable(error));
            QCOMPARE(again.PageCount(), 2);
        }
    }
};

QTEST_MAIN(TestReport)
#include "tst_report.moc"
