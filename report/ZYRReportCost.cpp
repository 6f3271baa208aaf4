/*
 * Adds up in Total an estimate of the work a page's drawing calls will need, without painting
 * anything. The state calls keep the transform, pen, brush, font and blending, and each shape is
 * priced with the state set before it, so calls must come in drawing order. Paths gather in a
 * TZYRCostShape through MoveTo, LineTo and Close until Draw or Clip prices them. A clip region
 * runs from BeginClipRegion through its ClipRect and UnitedRect calls to EndClipRegion. Sizes and
 * counts beyond the limits of TZYRReportPage throw TZYRPageRefused.
 */
#include "ZYRReportCost.h"

#include "ZYRReportPage.h"

#include <QPainter>

#include <cmath>

namespace {

// The exception leaves the call at once, so Total then holds only what was added before the
// refusal.
void Check(bool Condition, const char *What) {
    if (!Condition)
        throw TZYRPageRefused{QString::fromUtf8(What)};
}

// The dash patterns of the pen styles: their length in pen widths and the
// dashes in each.
struct TDashPattern {
    double Length;
    double Dashes;
};
// Follows Qt's own patterns: DashDotLine is dash 4, gap 2, dot 1, gap 2, so 9 pen widths with 2
// dashes. Solid lines get zeros, which makes StrokeCost add no dash ends.
TDashPattern PatternOf(quint8 Style) {
    switch (Style) {
    case Qt::DashLine: return {6, 1};
    case Qt::DotLine: return {3, 1};
    case Qt::DashDotLine: return {9, 2};
    case Qt::DashDotDotLine: return {12, 3};
    default: return {0, 0};
    }
}

} // namespace

// An empty size counts as 1 by 1. fArea and fSide are computed from fWidth and fHeight, so the
// class must declare those two first.
TZYRDrawingCost::TZYRDrawingCost(const QSize &Size)
    : fWidth(qMax(1, Size.width())), fHeight(qMax(1, Size.height())), fArea(double(fWidth) * fHeight),
      fSide(c_WindowPages * qMax(fWidth, fHeight)) {}

// ---------------------------------------------------------------- state

void TZYRDrawingCost::SetTransform(const QTransform &Value) {
    fTransform = Value;
    // The largest stretch of the linear part (its largest singular value).
    const double a = Value.m11(), b = Value.m12(), c = Value.m21(), d = Value.m22();
    // Example: a stretch of 3 across and 2 down gives sum 13 and det 6, then (13 + 5) / 2 = 9 and
    // a scale of 3. For an even scale or a rotation the inner difference is 0 and rounding may
    // take it just below, hence the qMax before the root.
    const double sum = a * a + b * b + c * c + d * d, det = a * d - b * c;
    fScale = std::sqrt(qMax(0.0, (sum + std::sqrt(qMax(0.0, sum * sum - 4 * det * det))) / 2));
}

void TZYRDrawingCost::SetPen(quint8 Style, double Width, bool Cosmetic, const QList<qreal> &Dashes) {
    fPenOn = Style != Qt::NoPen;
    fPenWidth = Width;
    // Qt draws a pen of width 0 as cosmetic, whatever the flag says.
    fCosmetic = Cosmetic || Width == 0;
    if (Style == Qt::CustomDashLine) {
        // The entries alternate dash and gap: 4, 2, 1, 2 gives a length of 9 and 2 dashes.
        fPattern = 0;
        for (qreal d : Dashes)
            fPattern += d;
        fDashes = double(Dashes.size() / 2);
        return;
    }
    const TDashPattern pattern = PatternOf(Style);
    fPattern = pattern.Length;
    fDashes = pattern.Dashes;
}

void TZYRDrawingCost::SetBrush(quint8 Style) {
    fBrushOn = Style != Qt::NoBrush;
    fBrushPattern = Style > Qt::SolidPattern; // filled pixel by pixel, like a blend
}

void TZYRDrawingCost::SetFont(const QString &Family, qint32 Pixels, qint32 Weight, quint8 Style, qint32 Stretch) {
    fFontPixels = Pixels;
    const quint64 key = (quint64(qHash(Family)) << 32) ^ (quint64(quint32(Pixels)) << 12) ^
                        (quint64(quint32(Weight)) << 2) ^ Style ^ (quint64(quint32(Stretch)) << 22);
    fFontKey = key;
    // A font met before costs less and keeps its glyph caches; a new one starts with empty caches,
    // which GlyphsCached fills.
    if (fFonts.contains(key)) {
        Total += c_KnownFont;
        return;
    }
    fFonts.insert(key, TGlyphCaches());
    Total += c_NewFont;
}

void TZYRDrawingCost::SetComposition(quint32 Mode) { fBlendedMode = Mode != QPainter::CompositionMode_SourceOver; }

void TZYRDrawingCost::SetOpacity(double Opacity) { fTranslucent = Opacity < 1; }

// ---------------------------------------------------------------- shapes

void TZYRDrawingCost::MoveTo(TZYRCostShape &S, const QPointF &P) const {
    // Starting a figure ends the one before, so that its closing edge is still counted for a fill.
    Close(S);
    S.HasFigure = true;
    S.First = S.Last = P;
    S.Vertices += 1;
    Grow(S, P);
}

void TZYRDrawingCost::LineTo(TZYRCostShape &S, const QPointF &P) const {
    // With no figure open, the point starts one and adds no edge.
    if (!S.HasFigure) {
        MoveTo(S, P);
        return;
    }
    S.Cells += Cells(S.Last, P);
    S.Length += Length(S.Last, P);
    S.Vertices += 1;
    S.Last = P;
    Grow(S, P);
}

void TZYRDrawingCost::Close(TZYRCostShape &S) const {
    if (!S.HasFigure)
        return;
    // Kept apart from Cells because a fill closes each figure by itself while a stroke does not
    // draw that edge: FillCost adds both, StrokeCost reads Cells alone.
    S.ClosingCells += Cells(S.Last, S.First);
    S.HasFigure = false;
}

void TZYRDrawingCost::OpenFigure(TZYRCostShape &S, double Points) const {
    // An open line has two ends and a join at each inner point: 5 points give 2 caps and 3 joins.
    // One point gives no join instead of a negative number.
    S.Caps += 2;
    S.Joins += qMax(0.0, Points - 2);
}

void TZYRDrawingCost::Draw(TZYRCostShape &S, bool Fill, bool Stroke) {
    // Closing first lets the fill see the last edge. Vertices are charged even when neither brush
    // nor pen is on. The brush is tested here and not in FillCost, because Clip needs that cost
    // whatever the brush.
    Close(S);
    Total += c_Vertex * S.Vertices;
    if (Fill && fBrushOn)
        Total += FillCost(S);
    if (Stroke)
        Total += StrokeCost(S);
}

void TZYRDrawingCost::Clip(TZYRCostShape &S, quint8 Operation) {
    Close(S);
    Total += c_Vertex * S.Vertices + FillCost(S);
    // BeginClipRegion reads this to know whether an intersection meets a path.
    fClipPath = Operation != Qt::NoClip;
}

void TZYRDrawingCost::Outline(TZYRCostShape &S, const QRect &R) const {
    // The far edges are x plus width, since QRect::right() is one less: x 10 and width 5 end at
    // 15, not 14. Corners are mapped one by one, so a turned rectangle keeps its slanted edges.
    const double left = R.x(), top = R.y(), right = left + R.width(), bottom = top + R.height();
    MoveTo(S, Map(left, top));
    LineTo(S, Map(right, top));
    LineTo(S, Map(right, bottom));
    LineTo(S, Map(left, bottom));
    Close(S);
}

void TZYRDrawingCost::BeginClipRegion(quint8 Operation, quint32 Count) {
    // The count runs over all the regions of the drawing, and is checked before the rectangles are
    // handed in.
    fClipRects += Count;
    Check(fClipRects <= TZYRReportPage::c_MaxPageClipRects, "nombre de rectangles hors limites");
    Total += c_RecordedCall;
    const bool turned = fTransform.m12() != 0 || fTransform.m21() != 0;
    // Plain rectangles stay rectangles unless the transform turns or shears them, or they are
    // intersected with a clip that is already a path. This reads the old fClipPath, so it must
    // come before the next line replaces it.
    fRegionPath = Operation != Qt::NoClip && (turned || (Operation == Qt::IntersectClip && fClipPath));
    fClipPath = fRegionPath;
    fRegion = TZYRCostShape();
    fUnited = TZYRCostShape();
    fRegionRects = fRegionUnited = 0;
    fRegionCells = fUnitedCells = 0;
}

void TZYRDrawingCost::ClipRect(const QRect &R) {
    // Its edges as the painter sees them: walked as cells of their own, or
    // added to the path the region becomes.
    TZYRCostShape own;
    TZYRCostShape &shape = fRegionPath ? fRegion : own;
    Outline(shape, R);
    Total += c_ClipRect;
    ++fRegionRects;
    // For a path the edges wait in fRegion until EndClipRegion prices them; otherwise their cells
    // are summed here, the closing edge included.
    if (fRegionPath)
        Total += c_ClipPathRect;
    else
        fRegionCells += own.Cells + own.ClosingCells;
}

quint32 TZYRDrawingCost::ClipRectsLeft() const { return TZYRReportPage::c_MaxPageClipRects - fUnitedRects; }

void TZYRDrawingCost::UnitedRect(const QRect &R) {
    // Tested before counting: with 3 left, the fourth rectangle is refused. fUnitedRects grows
    // only in EndClipRegion, so the limit stays still during a region, and ClipRectsLeft cannot go
    // below 0.
    Check(fRegionUnited < ClipRectsLeft(), "nombre de rectangles hors limites");
    ++fRegionUnited;
    TZYRCostShape own;
    TZYRCostShape &shape = fRegionPath ? fUnited : own;
    Outline(shape, R);
    if (!fRegionPath)
        fUnitedCells += own.Cells + own.ClosingCells;
}

void TZYRDrawingCost::EndClipRegion() {
    fUnitedRects += fRegionUnited;
    // What the painter holds and replays is the union: each rectangle it
    // has past those read is charged as one read, and its edges are walked
    // (or made a path of) as they are.
    const double extra = fRegionUnited > fRegionRects ? double(fRegionUnited - fRegionRects) : 0;
    Total += c_ClipRect * extra;
    if (fRegionPath) {
        Total += c_ClipPathRect * extra;
        // The rectangles read and their union describe the same region, so the dearer of the two
        // is charged, not their sum.
        Total += c_Vertex * std::max(fRegion.Vertices, fUnited.Vertices) +
                 std::max(FillCost(fRegion), FillCost(fUnited));
    } else {
        Total += c_Cell * std::max(fRegionCells, fUnitedCells);
    }
    fRegion = TZYRCostShape();
    fUnited = TZYRCostShape();
    fRegionRects = fRegionUnited = 0;
    fRegionCells = fUnitedCells = 0;
}

// The fifth point returns to the first so that the stroke counts all four edges; the closing edge
// Draw adds then has no cells. Four joins and no caps, as the outline has no ends.
void TZYRDrawingCost::Rect(const QRectF &R) {
    TZYRCostShape shape;
    MoveTo(shape, Map(R.left(), R.top()));
    LineTo(shape, Map(R.right(), R.top()));
    LineTo(shape, Map(R.right(), R.bottom()));
    LineTo(shape, Map(R.left(), R.bottom()));
    LineTo(shape, Map(R.left(), R.top()));
    shape.Joins = 4;
    Draw(shape, true, true);
}

void TZYRDrawingCost::Points(quint32 Count) {
    if (!fPenOn || Count == 0)
        return;
    const double w = PenWidth();
    // A thin pen pays a flat price for each point; a wider one pays for a cap and a square of the
    // pen's width.
    if (Thin(w)) {
        Total += c_ThinPoint * Count;
        return;
    }
    Total += Count * (CapCost(w) + AreaCost(w * w));
}

void TZYRDrawingCost::Text(quint32 Length) {
    const double f = fFontPixels * fScale;
    Check(f <= TZYRReportPage::c_MaxDrawnFontPixels, "taille de police hors limites à cette échelle");
    Total += Length * (c_Glyph + AreaCost(f * f));
    // Glyphs this large are priced by their outlines, with the size held to fSide, and do not
    // touch the caches. GlyphsCached also records the use, so it must be asked once for each text.
    if (f > c_OutlineGlyphPixels)
        Total += Squared(double(Length) * c_GlyphOutlineSides * qMin(f, fSide));
    else if (!GlyphsCached())
        Total += Length * (c_NewGlyph + c_NewGlyphPerUnit * f);
}

void TZYRDrawingCost::Image(const QRectF &Target, quint32 Width, quint32 Height) {
    // Its pixels read and copied, then the area they cover, filtered.
    Total += c_ImagePixel * Width * Height +
             c_FilteredImage * AreaCost(AreaOf(fTransform.mapRect(Target.normalized())), true);
}

void TZYRDrawingCost::Ellipse(const QRectF &Rect) {
    // No curve is walked: the cells are the perimeter of the mapped box within the window, so 100
    // by 50 gives 2 * (100 + 50) = 300. Having no figure to close, it adds up its costs itself
    // instead of calling Draw.
    const QRectF box = fTransform.mapRect(Rect.normalized());
    TZYRCostShape s;
    s.Box = box;
    s.HasBox = true;
    const double ox = Overlap(box.left(), box.right(), -fWidth, 2.0 * fWidth);
    const double oy = Overlap(box.top(), box.bottom(), -fHeight, 2.0 * fHeight);
    s.Cells = ox > 0 && oy > 0 ? 2 * (ox + oy) : 0;
    s.Length = c_EllipseLengthPerCell * s.Cells;
    s.Vertices = c_EllipseVertices;
    Total += c_Vertex * s.Vertices;
    if (fBrushOn)
        Total += FillCost(s);
    Total += StrokeCost(s);
    if (fPenOn) {
        const double w = PenWidth();
        if (!Thin(w))
            Total += CapCost(w);
    }
}

// ---------------------------------------------------------------- helpers

bool TZYRDrawingCost::GlyphsCached() {
    // The caches are ordered by last use, the newest at 0. A hit moves to the front; a miss takes
    // a free slot, or the last one when all are taken. The translation is not compared, so text
    // that only moves finds its glyphs again.
    TGlyphCaches &caches = fFonts[fFontKey];
    const TLinear linear{fTransform.m11(), fTransform.m12(), fTransform.m21(), fTransform.m22()};
    int at = 0;
    while (at < caches.Count && !(caches.Linear[at] == linear))
        ++at;
    const bool cached = at < caches.Count;
    if (!cached)
        at = caches.Count < c_GlyphCaches ? caches.Count++ : c_GlyphCaches - 1; // the least used goes
    for (; at > 0; --at)
        caches.Linear[at] = caches.Linear[at - 1];
    caches.Linear[0] = linear;
    return cached;
}

double TZYRDrawingCost::Overlap(double A, double B, double Low, double High) {
    // Takes A and B in either order and gives 0 when they miss the range: 120 and -10 against 0 to
    // 100 give 100.
    return qMax(0.0, qMin(qMax(A, B), High) - qMax(qMin(A, B), Low));
}

void TZYRDrawingCost::Grow(TZYRCostShape &S, const QPointF &P) {
    S.Box = S.HasBox ? S.Box.united(QRectF(P, QSizeF(0, 0))) : QRectF(P, QSizeF(0, 0));
    S.HasBox = true;
}

// Cells an edge crosses: its longer extent within the window (the page
// and a page's size all around it); none when it is outside.
double TZYRDrawingCost::Cells(const QPointF &A, const QPointF &B) const {
    const double ox = Overlap(A.x(), B.x(), -fWidth, 2.0 * fWidth);
    const double oy = Overlap(A.y(), B.y(), -fHeight, 2.0 * fHeight);
    // Needed because the other direction may still overlap: on a page 100 by 200, an edge from
    // (500, 0) to (500, 90) has oy 90 but lies outside, so it counts 0. At x 50 the same edge
    // counts 90.
    const bool inX = qMax(A.x(), B.x()) >= -fWidth && qMin(A.x(), B.x()) <= 2.0 * fWidth;
    const bool inY = qMax(A.y(), B.y()) >= -fHeight && qMin(A.y(), B.y()) <= 2.0 * fHeight;
    return inX && inY ? qMax(ox, oy) : 0;
}

double TZYRDrawingCost::Length(const QPointF &A, const QPointF &B) const {
    const double ox = Overlap(A.x(), B.x(), -fWidth, 2.0 * fWidth);
    const double oy = Overlap(A.y(), B.y(), -fHeight, 2.0 * fHeight);
    return std::sqrt(ox * ox + oy * oy);
}

// Area of Box on the page.
double TZYRDrawingCost::AreaOf(const QRectF &Box) const {
    const double w = Overlap(Box.left(), Box.right(), 0, fWidth);
    const double h = Overlap(Box.top(), Box.bottom(), 0, fHeight);
    return w * h;
}

// Filling Area (on the page): by the pixels it covers at the largest
// zoom, at most the preview's view, each blended or not.
double TZYRDrawingCost::AreaCost(double Area, bool Blended) const {
    const double pixels = qMin(qMin(Area, fArea) * c_PixelsPerUnit2, c_ViewPixels);
    return (Blended || fBlendedMode || fTranslucent ? c_BlendedPixel : c_PlainPixel) * pixels;
}

// The pen's width as drawn, in tenths of a millimetre.
double TZYRDrawingCost::PenWidth() const {
    // A cosmetic pen keeps its width in pixels under any transform. The limit is checked here and
    // not in SetPen, because the transform can change after the pen is set.
    const double w = fCosmetic ? qMax(1.0, fPenWidth) * c_CosmeticPixelUnits : fPenWidth * fScale;
    Check(w <= TZYRReportPage::c_MaxDrawnPenWidth, "épaisseur de trait hors limites à cette échelle");
    return w;
}

// A pen of a pixel or less: drawn as lines, not as an outline.
bool TZYRDrawingCost::Thin(double Width) const {
    return fCosmetic ? fPenWidth <= c_ThinCosmeticWidth : Width <= c_ThinPenWidth;
}

double TZYRDrawingCost::CapCost(double Width) const {
    // The width is held to fSide and the area to the page's, so the price of a cap stops growing
    // with the pen.
    const double w = qMin(Width, fSide);
    return c_Cap + c_CapPerWidth * w + c_CapPerArea * qMin(w * w, fArea) + c_Vertex * c_CapVerticesPerWidth * w;
}

double TZYRDrawingCost::FillCost(const TZYRCostShape &S) const {
    const double cells = S.Cells + S.ClosingCells;
    return AreaCost(S.HasBox ? AreaOf(S.Box) : 0, fBrushPattern) + c_Cell * cells + Squared(cells);
}

double TZYRDrawingCost::StrokeCost(const TZYRCostShape &S) const {
    if (!fPenOn)
        return 0;
    const double w = PenWidth();
    // A thin line pays for its cells alone; joins, caps and dashes add nothing.
    if (Thin(w))
        return c_ThinCell * S.Cells;
    double caps = S.Caps;
    // Each dash adds two ends. A length of 900 with a pen of 10 and a pattern of 9 widths with 2
    // dashes repeats 10 times: 20 dashes, 40 caps. The minimum of 1 keeps a very narrow pen from
    // inflating the count.
    if (fPattern > 0 && fDashes > 0)
        caps += 2 * fDashes * S.Length / (fPattern * qMax(w, 1.0));
    const double ends = S.Joins + caps;
    const double wc = qMin(w, fSide);
    // Both sides of the line, plus twice the width at each join or cap: 100 cells, 4 joins and a
    // pen of 5 give 200 + 40 = 240.
    const double outline = 2 * S.Cells + ends * 2 * wc;
    const double box = S.HasBox ? AreaOf(S.Box.adjusted(-w / 2, -w / 2, w / 2, w / 2)) : 0;
    const double area = qMin(S.Length * w + ends * qMin(w * w, fArea), box);
    return AreaCost(area) + c_Cell * outline + Squared(outline) + ends * CapCost(w);
}
