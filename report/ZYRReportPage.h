#pragma once
// One page of a report as a list of our own drawing operations, lengths in
// tenths of a millimetre.
//
// A page is recorded by painting on a paint device of our own, whose paint
// engine writes each state change and each drawing call as one operation:
// pen, brush, font, background, transform, clip, hints, opacity, and
// lines, rectangles, points, ellipses, polygons, paths, text runs (text,
// font and baseline position) and images (raw pixels). Playing the page
// repeats those calls on any painter.
//
// The same bytes make the pages of a saved report, so they may come from
// anywhere: every operation is checked when read (its kind, each count and
// length against the bytes left, each value against its range), nothing is
// allocated beyond what the bytes hold, and nothing read reaches a decoder
// of Qt's (no picture, image or font stream).
//
// A few bytes can also ask for minutes of drawing (a polygon whose edges
// all cross the page, a pen a metre wide at a large scale, an image
// stretched over the page again and again, hundreds of thousands of small
// shapes the print preview records and replays one by one), and a viewer
// draws on its window's thread. So, while a page is read, each operation
// is charged an estimate of what showing it in the preview costs
// (ZYRReportCost.h), and a page whose total passes c_MaxDrawingCost is
// refused like any unreadable page. Single bounds keep each piece in
// reach: items of a list (c_MaxItems), vertices of a polygon or a path
// (c_MaxPathElements), rectangles of a clip region and of all the clip
// regions of a page, as read and as united into the region the painter
// holds (c_MaxClipRects, c_MaxPageClipRects), a pen's width
// and a font's size as drawn, the transform's scale applied
// (c_MaxDrawnPenWidth, c_MaxDrawnFontPixels).
//
// Encoding: operations one after the other, each a kind byte then its
// fields, big-endian; reals are IEEE doubles, texts UTF-16 with a count.
#include <QByteArray>
#include <QSize>
#include <QString>

#include <functional>

class QPainter;

// Kinds of operations. Values are stored in files: never renumber.
enum TZYRPageOp : quint8 {
    poPen = 1,         // style u8, cap u16, join u16, cosmetic u8, width f64, miter limit f64,
                       // colour u32 (ARGB), dash count u32, dashes f64 x count, dash offset f64
    poBrush = 2,       // style u8, colour u32
    poBrushOrigin = 3, // x f64, y f64
    poFont = 4,        // family (count u32, UTF-16), pixel size i32, weight i32, style u8,
                       // stretch i32, capitalization u8, letter spacing type u8, letter spacing f64,
                       // word spacing f64, kerning u8, hinting u8, style hint u8, style strategy u32
    poBackground = 5,  // mode u8, colour u32
    poTransform = 6,   // m11 m12 m21 m22 dx dy, f64 each
    poClipEnabled = 7, // u8
    poClipRegion = 8,  // operation u8, count u32, rectangles (x, y, w, h: i32 each) x count
    poClipPath = 9,    // operation u8, path
    poHints = 10,      // u32
    poComposition = 11, // u32
    poOpacity = 12,    // f64
    poLines = 20,      // count u32, (x1 y1 x2 y2: f64) x count
    poRects = 21,      // count u32, (x y w h: f64) x count
    poPoints = 22,     // count u32, (x y: f64) x count
    poEllipse = 23,    // x y w h: f64
    poPolygon = 24,    // mode u8, count u32, (x y: f64) x count
    poPath = 25,       // path: fill rule u8, count u32, (type u8, x f64, y f64) x count
    poText = 26,       // x f64, y f64 (start of the baseline), count u32, UTF-16 x count
    poImage = 27,      // target x y w h: f64, width u32, height u32, pixels u32 (ARGB) x width x height
};

class TZYRReportPage {
public:
    // Bounds of what a page may hold.
    static constexpr quint32 c_MaxOperations = 1000000;
    // Lines, rectangles or points in one operation (a longer list is
    // recorded as several operations).
    static constexpr quint32 c_MaxItems = 65536;
    static constexpr quint32 c_MaxPathElements = 65536;  // vertices of a polygon, elements of a path
    static constexpr quint32 c_MaxClipRects = 4096;     // rectangles of one clip region
    static constexpr quint32 c_MaxPageClipRects = 32768; // of all the clip regions of a page
    // Steps of the sweep that unites one clip region (a region the preview
    // recorded is united already, and takes about one a rectangle).
    static constexpr qint64 c_MaxClipUniteWork = 64 * qint64(c_MaxClipRects);
    static constexpr quint32 c_MaxTextLength = 65536;    // UTF-16 units in one run
    static constexpr quint32 c_MaxFamilyLength = 256;
    static constexpr quint32 c_MaxDashes = 64;
    static constexpr int c_MaxFontPixels = 3000;         // 30 cm
    static constexpr quint32 c_MaxImageSide = 10000;
    static constexpr double c_MaxCoordinate = 1000000;   // 100 m either way
    static constexpr double c_MaxScale = 1000;           // linear part of a transform
    static constexpr double c_MaxPenWidth = 10000;
    // A pen's width and a font's pixel size as drawn, the transform's
    // scale applied, in tenths of a millimetre.
    static constexpr double c_MaxDrawnPenWidth = 3000;
    static constexpr double c_MaxDrawnFontPixels = 3000;
    // Estimated drawing cost of one page (see ZYRReportCost.h): at most
    // about 0.45 s of one processor through the preview, where the
    // console's densest pages (sheets of tickets whose codes are drawn
    // letter by letter) cost under half. Each operation is charged at least
    // TZYRDrawingCost::c_Operation, so the bound also keeps a page to about
    // 375,000 operations.
    static constexpr double c_MaxDrawingCost = 3e9;

    TZYRReportPage() = default;

    // Records what Paint draws on a page of Size, with a painter whose
    // coordinates are tenths of a millimetre (the device's resolution).
    static TZYRReportPage Record(const QSize &Size, const std::function<void(QPainter &)> &Paint);
    // A page of Size (tenths of a millimetre) from stored bytes, checked
    // whole first, its drawing cost included. False with Error (in French)
    // when the bytes are refused; Page is then left as it was.
    static bool FromData(const QByteArray &Data, const QSize &Size, TZYRReportPage &Page, QString &Error);
    // The same for an A4 portrait page.
    static bool FromData(const QByteArray &Data, TZYRReportPage &Page, QString &Error);

    const QByteArray &Data() const { return fData; }
    bool IsEmpty() const { return fData.isEmpty(); }
    int OperationCount() const { return fOperations; }
    // The estimated drawing cost of a page read from stored bytes (0 for a
    // page recorded here).
    double DrawingCost() const { return fCost; }
    // The estimated drawing cost of Data on a page of Size; -1 when the
    // bytes are refused for another reason.
    static double EstimateCost(const QByteArray &Data, const QSize &Size);

    // Plays the page on Painter, whose coordinates are tenths of a millimetre
    // at the page's corner. The painter's state is kept.
    void Play(QPainter &Painter) const;

private:
    QByteArray fData;
    int fOperations = 0;
    double fCost = 0;
};
