#pragma once
// The estimated cost of drawing one page of a saved report, charged
// operation by operation while the page is read (TZYRReportPage::FromData).
//
// The viewers show a page through the print preview: the page is played
// once into the preview, which records every call the painter makes, and
// the recording is replayed on the window each time the page is shown (as
// it opens, at each zoom and each scroll). The estimate stands for that
// whole path, on the window's thread: a unit is about 0.15 ns of one
// processor, and it errs on the dear side.
//  - Each operation is read and its state set on the painter
//    (c_Operation). Each operation that draws is then a call the preview
//    records and replays (c_RecordedCall); each point, line and rectangle
//    of a list is recorded and replayed as a call of its own, with its own
//    painter state (c_RecordedItem). These are the dearest part of a page
//    made of many small things: measured through the preview (recorded and
//    shown once), up to about 15 us a call (a small ellipse with a pen, a
//    point drawn alone, a glyph) and 6 us an item.
//  - Each new font (matched, glyphs made), far dearer than one known.
//  - What the painter does at the largest zoom (about 1.5 pixels a tenth of
//    a millimetre, at most the preview's view filled at once), antialiased
//    and blended:
//    - fills: the pixels covered, and the cells the edges cross (their
//      longer extent, within a page's size around the page) once and
//      squared, since an antialiased rasterizer splits its rows into bands
//      and walks every edge again for each band when the cells do not fit;
//    - strokes: the outline of the pen (twice the edges, plus each join and
//      cap as wide as the pen) as a fill, and each join, cap and dash;
//    - points: one cap each, and an ellipse's outline at least one (a pen
//      wider than the ellipse covers a round of its width); text: each
//      glyph by its pixel size, the glyphs of a run filled as outlines when
//      large, and made anew when the painter has no glyph cache for the
//      run's font under its transform (it keeps the last four transforms of
//      each font, so text drawn under a rotation or a scale of its own, run
//      after run, makes every glyph again); images: their pixels read, and
//      the pixels they cover, filtered;
//    - clip regions: each rectangle read back by the preview into a region
//      that grows (copied as it grows) and set on the painter, at least as
//      a small fill with its cells; a region the painter cannot keep as
//      rectangles (the transform rotates or shears it, or it is intersected
//      with a clip path) becomes a path of all its rectangles and is filled
//      as one.
// Single bounds of the page (TZYRReportPage) keep each piece in reach: the
// drawn pen width and font size are checked here, the transform applied.
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QTransform>

// An operation refused while a page is read or charged: what was wrong
// with it, in French.
struct TZYRPageRefused {
    QString What;
};

// What a shape asks of a painter: its edges as the painter sees them (in
// tenths of a millimetre, the page's transform applied).
struct TZYRCostShape {
    double Cells = 0;        // cells the edges cross, within the window
    double Length = 0;       // length of the edges, within the window
    double ClosingCells = 0; // the edges that close each figure when filled
    double Vertices = 0;
    double Joins = 0;
    double Caps = 0;
    QRectF Box;
    bool HasBox = false;
    bool HasFigure = false;
    QPointF First, Last;
};

class TZYRDrawingCost {
public:
    // ------------------------------------------------------------ the preview
    // Each operation read, its state set on the painter.
    static constexpr double c_Operation = 8000;
    // Each operation that draws: recorded by the preview, replayed at each showing.
    static constexpr double c_RecordedCall = 100000;
    // Each point, line or rectangle of a list: a call of its own in the preview.
    static constexpr double c_RecordedItem = 40000;

    // ------------------------------------------------------------ the painter
    // The largest zoom shows a tenth of a millimetre as about 1.5 pixels
    // (2.3 pixels of area); the preview's view holds about 1.2 million.
    static constexpr double c_PixelsPerUnit2 = 2.3;
    static constexpr double c_ViewPixels = 1.2e6;
    // Edges are followed within the window: the page and a page's size all
    // round it (three pages' side across).
    static constexpr double c_WindowPages = 3;
    // A pixel filled plainly, and blended (translucent, another composition,
    // a pattern, a filtered image).
    static constexpr double c_PlainPixel = 10;
    static constexpr double c_BlendedPixel = 50;
    // An image: each of its pixels read and copied; the area it covers is
    // filtered at this share more than a blend.
    static constexpr double c_ImagePixel = 10;
    static constexpr double c_FilteredImage = 1.5;
    // A vertex of a shape, and a cell an edge crosses, walked by the rasterizer.
    static constexpr double c_Vertex = 50;
    static constexpr double c_Cell = 50;
    // Cells walked again band by band: the square of the cells, divided by this.
    static constexpr double c_BandCells = 5;
    // A cell crossed by a pen of a pixel or less (drawn as lines).
    static constexpr double c_ThinCell = 40;
    // A point drawn with a pen of a pixel or less.
    static constexpr double c_ThinPoint = 200;
    // A pen of this width or less (tenths of a millimetre, about a pixel at
    // the largest zoom) is drawn as lines; a cosmetic pen is thin up to a pixel.
    static constexpr double c_ThinPenWidth = 0.66;
    static constexpr double c_ThinCosmeticWidth = 1;
    // A cosmetic pen is in pixels of the screen, about this many tenths of a
    // millimetre each at the viewer's zoom.
    static constexpr double c_CosmeticPixelUnits = 2.5;
    // A join, a cap or a point: an outline as wide as the pen, of about four
    // vertices a unit of width, filled.
    static constexpr double c_Cap = 200;
    static constexpr double c_CapPerWidth = 10000;
    static constexpr double c_CapPerArea = 3;
    static constexpr double c_CapVerticesPerWidth = 4;
    // A font: known (looked up), or new (matched, its glyphs made).
    static constexpr double c_KnownFont = 20000;
    static constexpr double c_NewFont = 4e6;
    // A glyph laid out and shaped (about a microsecond in some scripts);
    // glyphs larger than c_OutlineGlyphPixels are filled as outlines of
    // about c_GlyphOutlineSides times their size, the whole run at once.
    static constexpr double c_Glyph = 8000;
    static constexpr double c_OutlineGlyphPixels = 40;
    static constexpr double c_GlyphOutlineSides = 4;
    // An ellipse: flattened into this many vertices; its outline is this
    // many times the cells its box crosses.
    static constexpr double c_EllipseVertices = 13;
    // A curve of a path: flattened into this many vertices more.
    static constexpr double c_CurveVertices = 16;
    static constexpr double c_EllipseLengthPerCell = 1.6;
    // A glyph made anew (no glyph cache for its font under this transform):
    // rendered at its size (tenths of a millimetre, the transform applied)
    // and stored, about 1.2 us for the smallest and 4 us at 4 mm.
    static constexpr double c_NewGlyph = 15000;
    static constexpr double c_NewGlyphPerUnit = 1500;
    // Glyph caches the painter keeps for one font, one per transform.
    static constexpr int c_GlyphCaches = 4;
    // A rectangle of a clip region: read back by the preview at each showing
    // into a region that grows and is copied as it grows, then set on the
    // painter (measured through the preview at 2 to 4 us a rectangle in the
    // largest regions), plus the cells of its edges.
    static constexpr double c_ClipRect = 27000;
    // A rectangle of a region that becomes a path (rotated, sheared, or
    // intersected with a clip path): added to the path and filled as a clip,
    // beside the path's own vertices and cells (measured at 4 us, and up to
    // 15 to 24 us, a rectangle in all).
    static constexpr double c_ClipPathRect = 75000;
    // Lines of one list are stroked this many at a time.
    static constexpr int c_LinesPerStroke = 16;

    explicit TZYRDrawingCost(const QSize &Size);

    double Total = 0;

    // ------------------------------------------------------------ state
    void SetTransform(const QTransform &Value);
    void SetPen(quint8 Style, double Width, bool Cosmetic, const QList<qreal> &Dashes);
    void SetBrush(quint8 Style);
    // Looking a font up costs little once it is known; a new one (another
    // family, size or style) is matched and its glyphs made anew.
    void SetFont(const QString &Family, qint32 Pixels, qint32 Weight, quint8 Style, qint32 Stretch);
    void SetComposition(quint32 Mode);
    void SetOpacity(double Opacity);

    // ------------------------------------------------------------ operations
    // Every operation read.
    void Operation() { Total += c_Operation; }
    // An operation that draws, of Items points, lines or rectangles (0 for
    // a single shape, text or image).
    void Call(quint32 Items = 0) { Total += c_RecordedCall + c_RecordedItem * Items; }

    // ------------------------------------------------------------ shapes
    QPointF Map(double X, double Y) const { return fTransform.map(QPointF(X, Y)); }
    void MoveTo(TZYRCostShape &S, const QPointF &P) const;
    void LineTo(TZYRCostShape &S, const QPointF &P) const;
    // Ends the figure under way.
    void Close(TZYRCostShape &S) const;
    // An open figure of Points points has two caps and a join at each inner
    // vertex (charged as if none were closed).
    void OpenFigure(TZYRCostShape &S, double Points) const;

    // Charges a shape: filled (Fill) with the brush when there is one,
    // stroked with the pen when there is one.
    void Draw(TZYRCostShape &S, bool Fill, bool Stroke);
    // A clip path set with Operation: filled whatever the brush.
    void Clip(TZYRCostShape &S, quint8 Operation);
    // A rectangle of a list: filled and stroked.
    void Rect(const QRectF &R);
    void Points(quint32 Count);
    void Text(quint32 Length);
    void Image(const QRectF &Target, quint32 Width, quint32 Height);
    void Ellipse(const QRectF &Rect);
    // A clip region of Count rectangles set with Operation: the recorded
    // call and the rectangles read (at most TZYRReportPage::
    // c_MaxPageClipRects in the page), then each rectangle (ClipRect), then
    // the region as the painter holds it, its rectangles united, and as
    // what it becomes (EndClipRegion): the united rectangles of the page
    // are counted too (against the same bound), and those past the ones
    // read charged like them.
    void BeginClipRegion(quint8 Operation, quint32 Count);
    void ClipRect(const QRect &R);
    void UnitedRect(const QRect &R);
    void EndClipRegion();
    // United rectangles the page may still hold.
    quint32 ClipRectsLeft() const;

private:
    static double Squared(double Cells) { return Cells * Cells / c_BandCells; }
    // The edges of a rectangle of a clip region, as one figure.
    void Outline(TZYRCostShape &S, const QRect &R) const;
    static double Overlap(double A, double B, double Low, double High);
    static void Grow(TZYRCostShape &S, const QPointF &P);
    double Cells(const QPointF &A, const QPointF &B) const;
    double Length(const QPointF &A, const QPointF &B) const;
    double AreaOf(const QRectF &Box) const;
    double AreaCost(double Area, bool Blended = false) const;
    double PenWidth() const;
    bool Thin(double Width) const;
    double CapCost(double Width) const;
    double FillCost(const TZYRCostShape &S) const;
    double StrokeCost(const TZYRCostShape &S) const;

    int fWidth, fHeight;
    double fArea, fSide;
    QTransform fTransform;
    double fScale = 1;
    bool fPenOn = true;
    double fPenWidth = 1;
    bool fCosmetic = false;
    double fPattern = 0, fDashes = 0;
    bool fBrushOn = false;
    bool fBrushPattern = false;
    // The linear part of a transform, which a glyph cache is made for.
    struct TLinear {
        double M11, M12, M21, M22;
        bool operator==(const TLinear &) const = default;
    };
    // The glyph caches of one font, the last used first.
    struct TGlyphCaches {
        TLinear Linear[c_GlyphCaches];
        int Count = 0;
    };
    // True when the current font has a glyph cache for the transform's
    // linear part; either way, that cache becomes its last used.
    bool GlyphsCached();
    double fFontPixels = 50;
    quint64 fFontKey = 0;
    QHash<quint64, TGlyphCaches> fFonts; // the fonts seen
    quint32 fClipRects = 0;              // rectangles of the page's clip regions, as read
    quint32 fUnitedRects = 0;            // and as united
    quint32 fRegionRects = 0;            // of the region being read: its rectangles and cells
    double fRegionCells = 0;
    quint32 fRegionUnited = 0;           // and as united
    double fUnitedCells = 0;
    TZYRCostShape fUnited;
    bool fClipPath = false;              // the clip is a path
    bool fRegionPath = false;            // the region being read becomes a path
    TZYRCostShape fRegion;
    bool fBlendedMode = false, fTranslucent = false;
};
