/*
 * Records what a QPainter draws as a flat sequence of operations, and reads such a sequence back
 * to check it, estimate its drawing cost or replay it. Record() runs the caller's painting on a
 * device whose engine writes one code and its fields per operation. Walk() hands each code to
 * Step(), which reads the same fields in the same order, refuses what is out of range, and then
 * paints, charges a cost, or does neither. Writer and reader share their limits, and the data
 * holds no field lengths to resynchronise on, so a change to one side's fields must be made on the
 * other too.
 */
#include "ZYRReportPage.h"

#include "ZYRReportCost.h"

#include <QImage>
#include <QList>
#include <QLineF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <QRegion>

#include <functional>
#include <limits>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Also the dots per inch of the recording device, so one unit of the page is a tenth of a
// millimetre.
constexpr int c_UnitsPerInch = 254; // tenths of a millimetre
// The writer masks the render hints and font strategy with these two values, and the reader
// refuses bits outside them. Widening one affects both sides.
constexpr quint32 c_HintsMask = 0xFF;
constexpr quint32 c_StrategyMask = 0x99FF;
constexpr double c_MaxSpacing = 1000;
constexpr double c_MaxMiterLimit = 1000;
// Dashes stay above zero on both sides: the writer raises shorter ones to this, and the reader
// refuses them.
constexpr double c_MinDash = 0.01;
constexpr double c_MaxDash = 1000;

// ---------------------------------------------------------------- writing

class TWriter {
public:
    // Operations one after the other: a code byte, then its fields with numbers big-endian. No
    // lengths or separators lie between operations.
    QByteArray Bytes;
    quint32 Operations = 0;

    // False once the page holds as many operations as a reader accepts:
    // what follows is left out rather than making the page unreadable.
    bool Op(TZYRPageOp Kind) {
        // A caller that gets false must write none of the fields, or they would be read as further
        // operation codes.
        if (Operations >= TZYRReportPage::c_MaxOperations)
            return false;
        ++Operations;
        U8(Kind);
        return true;
    }
    void U8(quint8 Value) { Bytes.append(char(Value)); }
    void U16(quint16 Value) { Raw(qToBigEndian(Value)); }
    void U32(quint32 Value) { Raw(qToBigEndian(Value)); }
    void I32(qint32 Value) { Raw(qToBigEndian(Value)); }
    // The bits are copied into an integer first, so that the byte order can be set as for the
    // other numbers.
    void F64(double Value) {
        quint64 bits = 0;
        std::memcpy(&bits, &Value, sizeof bits);
        Raw(qToBigEndian(bits));
    }
    // A real kept inside [-Limit, Limit] (NaN becomes 0), as a reader wants it.
    void Bounded(double Value, double Limit) { F64(std::isfinite(Value) ? qBound(-Limit, Value, Limit) : 0.0); }
    void Coordinate(double Value) { Bounded(Value, TZYRReportPage::c_MaxCoordinate); }
    // Limit counts UTF-16 units, not characters. The count written is the one after the cut, so it
    // agrees with the units that follow.
    void Text(const QString &Value, quint32 Limit) {
        const quint32 count = quint32(qMin<qsizetype>(Value.size(), Limit));
        U32(count);
        for (quint32 i = 0; i < count; ++i)
            U16(Value.at(i).unicode());
    }
    // Writes the fill rule, a count, then 17 bytes per element: a type byte and two reals of 8.
    // ReadPath() checks the count against that size.
    void Path(const QPainterPath &Value) {
        const int count = Value.elementCount();
        U8(Value.fillRule() == Qt::WindingFill ? 1 : 0);
        // A path with too many elements is written as an empty one: cutting it could split a curve
        // from its control points, and the operation code before it already calls for a rule and a
        // count.
        if (quint32(count) > TZYRReportPage::c_MaxPathElements) {
            U32(0);
            return;
        }
        U32(quint32(count));
        for (int i = 0; i < count; ++i) {
            const QPainterPath::Element e = Value.elementAt(i);
            U8(quint8(e.type));
            Coordinate(e.x);
            Coordinate(e.y);
        }
    }

private:
    template <typename T> void Raw(T BigEndian) { Bytes.append(reinterpret_cast<const char *>(&BigEndian), sizeof BigEndian); }
};

// The paint engine of a page being recorded: every state change and every
// drawing call becomes one operation.
class TRecordEngine : public QPaintEngine {
public:
    TWriter W;

    // With all features declared, QPainter passes on paths, transforms, opacity and the like as
    // they are, instead of working them out before they reach the engine.
    TRecordEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    // Writes the parts of the state marked as changed, one operation for each. Each part tests
    // Op() by itself, so a refused one leaves no stray fields.
    void updateState(const QPaintEngineState &State) override {
        const DirtyFlags flags = State.state();
        if (flags & DirtyPen)
            Pen(State.pen());
        if ((flags & DirtyBrush) && W.Op(poBrush))
            BrushFields(State.brush());
        if ((flags & DirtyBrushOrigin) && W.Op(poBrushOrigin)) {
            W.Coordinate(State.brushOrigin().x());
            W.Coordinate(State.brushOrigin().y());
        }
        if ((flags & (DirtyBackground | DirtyBackgroundMode)) && W.Op(poBackground)) {
            W.U8(State.backgroundMode() == Qt::OpaqueMode ? 1 : 0);
            W.U32(State.backgroundBrush().color().rgba());
        }
        // Goes before the clips below, because on replay a clip's coordinates are taken under the
        // transform set at that moment. Only the affine part is written.
        if ((flags & DirtyTransform) && W.Op(poTransform)) {
            const QTransform t = State.transform();
            for (double m : {t.m11(), t.m12(), t.m21(), t.m22()})
                W.Bounded(m, TZYRReportPage::c_MaxScale);
            W.Coordinate(t.dx());
            W.Coordinate(t.dy());
        }
        if ((flags & DirtyClipEnabled) && W.Op(poClipEnabled))
            W.U8(State.isClipEnabled() ? 1 : 0);
        if (flags & DirtyClipRegion)
            ClipRegion(State.clipRegion(), State.clipOperation());
        if ((flags & DirtyClipPath) && W.Op(poClipPath)) {
            W.U8(quint8(State.clipOperation()));
            W.Path(State.clipPath());
        }
        if ((flags & DirtyHints) && W.Op(poHints))
            W.U32(quint32(State.renderHints().toInt()) & c_HintsMask);
        if ((flags & DirtyCompositionMode) && W.Op(poComposition))
            W.U32(quint32(State.compositionMode()));
        // Not finite becomes 1, fully opaque, since the reader accepts just 0 to 1.
        if ((flags & DirtyOpacity) && W.Op(poOpacity))
            W.F64(std::isfinite(State.opacity()) ? qBound(0.0, State.opacity(), 1.0) : 1.0);
    }

    // Whole-number rectangles are widened to reals, so the page has a single form of rectangle for
    // the reader to handle.
    void drawRects(const QRect *Rects, int Count) override {
        QList<QRectF> rects;
        rects.reserve(Count);
        for (int i = 0; i < Count; ++i)
            rects.append(QRectF(Rects[i]));
        drawRects(rects.constData(), Count);
    }
    void drawRects(const QRectF *Rects, int Count) override {
        Items(poRects, Count, [&](int i) {
            for (double v : {Rects[i].x(), Rects[i].y(), Rects[i].width(), Rects[i].height()})
                W.Coordinate(v);
        });
    }
    void drawLines(const QLine *Lines, int Count) override {
        Items(poLines, Count, [&](int i) {
            for (int v : {Lines[i].x1(), Lines[i].y1(), Lines[i].x2(), Lines[i].y2()})
                W.Coordinate(v);
        });
    }
    void drawLines(const QLineF *Lines, int Count) override {
        Items(poLines, Count, [&](int i) {
            for (double v : {Lines[i].x1(), Lines[i].y1(), Lines[i].x2(), Lines[i].y2()})
                W.Coordinate(v);
        });
    }
    void drawPoints(const QPoint *Points, int Count) override {
        Items(poPoints, Count, [&](int i) {
            W.Coordinate(Points[i].x());
            W.Coordinate(Points[i].y());
        });
    }
    void drawPoints(const QPointF *Points, int Count) override {
        Items(poPoints, Count, [&](int i) {
            W.Coordinate(Points[i].x());
            W.Coordinate(Points[i].y());
        });
    }
    void drawEllipse(const QRect &Rect) override { drawEllipse(QRectF(Rect)); }
    void drawEllipse(const QRectF &Rect) override {
        if (!W.Op(poEllipse))
            return;
        for (double v : {Rect.x(), Rect.y(), Rect.width(), Rect.height()})
            W.Coordinate(v);
    }
    void drawPolygon(const QPoint *Points, int Count, PolygonDrawMode Mode) override {
        const QPolygonF polygon(QPolygon(QList<QPoint>(Points, Points + Count)));
        drawPolygon(polygon.constData(), int(polygon.size()), Mode);
    }
    // The reader wants at least one point, so an empty polygon writes nothing. A longer one is cut
    // after c_MaxPathElements points, and the count written is the one after the cut.
    void drawPolygon(const QPointF *Points, int Count, PolygonDrawMode Mode) override {
        const quint32 count = quint32(qMin<qint64>(qMax(0, Count), TZYRReportPage::c_MaxPathElements));
        if (count == 0 || !W.Op(poPolygon))
            return;
        W.U8(quint8(Mode));
        W.U32(count);
        for (quint32 i = 0; i < count; ++i) {
            W.Coordinate(Points[i].x());
            W.Coordinate(Points[i].y());
        }
    }
    void drawPath(const QPainterPath &Path) override {
        if (W.Op(poPath))
            W.Path(Path);
    }
    // Pixmaps and images end in the same operation, with their pixels stored in the page itself.
    void drawPixmap(const QRectF &Target, const QPixmap &Pixmap, const QRectF &Source) override {
        Image(Target, Pixmap.toImage(), Source);
    }
    void drawImage(const QRectF &Target, const QImage &Image, const QRectF &Source,
                   Qt::ImageConversionFlags) override {
        this->Image(Target, Image, Source);
    }
    void drawTextItem(const QPointF &Point, const QTextItem &Item) override {
        const QString text = Item.text();
        if (text.isEmpty()) {
            // Glyphs without their characters: drawn as outlines.
            QPaintEngine::drawTextItem(Point, Item);
            return;
        }
        // The font must be in force before the text that uses it. If the page is already full,
        // both the font and the text operation are refused.
        Font(Item.font());
        if (!W.Op(poText))
            return;
        W.Coordinate(Point.x());
        W.Coordinate(Point.y());
        W.Text(text, TZYRReportPage::c_MaxTextLength);
    }

private:
    // The last font written, without its decorations. The flag tells a font not yet written from a
    // default QFont, which could otherwise compare equal and be left out.
    bool fHasFont = false;
    QFont fFont;
    quint32 fClipRects = 0; // rectangles of the clip regions written

    // Write(i) adds the fields of item i. An empty list writes no operation at all, which keeps
    // the reader's minimum of one item per list.
    template <typename F> void Items(TZYRPageOp Kind, int Count, F Write) {
        // A long list goes as several operations of at most c_MaxItems.
        for (int first = 0; first < Count; first += int(TZYRReportPage::c_MaxItems)) {
            const int n = qMin(Count - first, int(TZYRReportPage::c_MaxItems));
            if (!W.Op(Kind))
                return;
            W.U32(quint32(n));
            for (int i = first; i < first + n; ++i)
                Write(i);
        }
    }

    void BrushFields(const QBrush &Brush) {
        // Gradients and textures are kept as their colour.
        const Qt::BrushStyle style = Brush.style();
        // Relies on Qt's numbering, in which the plain patterns end at DiagCrossPattern and the
        // gradients and the texture come after it.
        W.U8(quint8(style <= Qt::DiagCrossPattern ? style : Qt::SolidPattern));
        W.U32(Brush.color().rgba());
    }

    // Field order and widths here are those of the poPen case in Step(). Values out of range are
    // brought inside the reader's limits, and a width that is not finite becomes 1.
    void Pen(const QPen &Pen) {
        if (!W.Op(poPen))
            return;
        const bool custom = Pen.style() == Qt::CustomDashLine;
        W.U8(quint8(Pen.style() <= Qt::CustomDashLine ? Pen.style() : Qt::SolidLine));
        W.U16(quint16(Pen.capStyle()));
        W.U16(quint16(Pen.joinStyle()));
        W.U8(Pen.isCosmetic() ? 1 : 0);
        W.F64(std::isfinite(Pen.widthF()) ? qBound(0.0, Pen.widthF(), TZYRReportPage::c_MaxPenWidth) : 1.0);
        W.F64(std::isfinite(Pen.miterLimit()) ? qBound(0.0, Pen.miterLimit(), c_MaxMiterLimit) : 2.0);
        W.U32(Pen.color().rgba());
        // The reader wants an even count, at least 2 for a custom pen and 0 for any other. Three
        // dashes lose the last one; a single dash leaves none and is replaced by 1, 1. The cut to
        // the limit comes first, so that evenness is tested on what will be written.
        QList<qreal> dashes = custom ? Pen.dashPattern() : QList<qreal>();
        dashes = dashes.mid(0, qsizetype(TZYRReportPage::c_MaxDashes));
        if (dashes.size() % 2)
            dashes.removeLast();
        if (custom && dashes.isEmpty())
            dashes = {1.0, 1.0};
        W.U32(quint32(dashes.size()));
        for (qreal d : dashes)
            W.F64(std::isfinite(d) ? qBound(c_MinDash, d, c_MaxDash) : 1.0);
        W.Bounded(Pen.dashOffset(), c_MaxDash);
    }

    void Font(const QFont &Value) {
        QFont font = Value;
        // Decorations reach the engine as lines of their own.
        font.setUnderline(false);
        font.setOverline(false);
        font.setStrikeOut(false);
        // Text often comes in many items of one font, and each font operation counts against the
        // page's limit, so an unchanged font is not repeated.
        if (fHasFont && font == fFont)
            return;
        if (!W.Op(poFont))
            return;
        // Remembered only after Op() accepted the operation, so fFont is the font the reader will
        // have at this point.
        fHasFont = true;
        fFont = font;
        // A font sized in points has no pixel size and is converted to page units: 10 points give
        // 10 * 254 / 72 = 35.3, so 35. The result is kept at 1 or more below.
        const int pixels = font.pixelSize() > 0 ? font.pixelSize()
                                                : qRound(font.pointSizeF() * c_UnitsPerInch / 72.0);
        W.Text(font.family(), TZYRReportPage::c_MaxFamilyLength);
        W.I32(qBound(1, pixels, TZYRReportPage::c_MaxFontPixels));
        W.I32(qBound(1, int(font.weight()), 1000));
        W.U8(quint8(font.style()));
        W.I32(qBound(0, font.stretch(), 4000));
        W.U8(quint8(font.capitalization()));
        W.U8(font.letterSpacingType() == QFont::AbsoluteSpacing ? 1 : 0);
        // The sense of the value depends on the type written just before it: an absolute spacing
        // may be negative, to tighten the text, while a percentage may not. The reader applies the
        // same rule.
        W.F64(font.letterSpacingType() == QFont::AbsoluteSpacing
                  ? qBound(-c_MaxSpacing, font.letterSpacing(), c_MaxSpacing)
                  : qBound(0.0, font.letterSpacing(), c_MaxSpacing));
        W.Bounded(font.wordSpacing(), c_MaxSpacing);
        W.U8(font.kerning() ? 1 : 0);
        W.U8(quint8(font.hintingPreference()));
        W.U8(quint8(font.styleHint()));
        W.U32(quint32(font.styleStrategy()) & c_StrategyMask);
    }

    // A region of more rectangles than a reader accepts, in one region or
    // in all the regions of the page, goes as a clip path.
    void ClipRegion(const QRegion &Region, Qt::ClipOperation Operation) {
        const quint32 count = quint32(Region.rectCount());
        // The subtraction is unsigned but cannot wrap: fClipRects grows only by counts that passed
        // this test, so it stays at or below c_MaxPageClipRects.
        if (count > TZYRReportPage::c_MaxClipRects || count > TZYRReportPage::c_MaxPageClipRects - fClipRects) {
            if (!W.Op(poClipPath))
                return;
            QPainterPath path;
            path.addRegion(Region);
            W.U8(quint8(Operation));
            W.Path(path);
            return;
        }
        if (!W.Op(poClipRegion))
            return;
        // Added once the operation is accepted, so that regions sent as paths or dropped use up
        // none of the page's allowance.
        fClipRects += count;
        W.U8(quint8(Operation));
        W.U32(count);
        const qint32 limit = qint32(TZYRReportPage::c_MaxCoordinate);
        for (const QRect &r : Region) {
            W.I32(qBound(-limit, r.x(), limit));
            W.I32(qBound(-limit, r.y(), limit));
            W.I32(qBound(0, r.width(), limit));
            W.I32(qBound(0, r.height(), limit));
        }
    }

    // Stores the pixels of Part, or of the whole image when Part is not valid. Target is kept as
    // it was, so an image reduced here still covers the same area of the page.
    void Image(const QRectF &Target, const QImage &Source, const QRectF &Part) {
        // toAlignedRect() widens a fractional part to whole pixels: from 0.5 to 9.5 becomes 0 to
        // 10.
        QImage image = Part.isValid() && Part != QRectF(Source.rect()) ? Source.copy(Part.toAlignedRect()) : Source;
        if (image.isNull())
            return;
        const int side = int(TZYRReportPage::c_MaxImageSide);
        // Reduced rather than refused, because the reader accepts no side longer than
        // c_MaxImageSide.
        if (image.width() > side || image.height() > side)
            image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // Gives one 32-bit value per pixel whatever the source format, which the QRgb pointer
        // below depends on.
        image = image.convertToFormat(QImage::Format_ARGB32);
        if (!W.Op(poImage))
            return;
        for (double v : {Target.x(), Target.y(), Target.width(), Target.height()})
            W.Coordinate(v);
        W.U32(quint32(image.width()));
        W.U32(quint32(image.height()));
        for (int y = 0; y < image.height(); ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                W.U32(line[x]);
        }
    }
};

// The paint device a page is recorded on: the page's size in tenths of a
// millimetre, at 254 dots per inch.
class TRecordDevice : public QPaintDevice {
public:
    // The engine lives as long as the device, so the recorded bytes can still be taken after the
    // painter has ended.
    explicit TRecordDevice(const QSize &Size) : fSize(Size), fEngine(std::make_unique<TRecordEngine>()) {}
    ~TRecordDevice() override = default;
    QPaintEngine *paintEngine() const override { return fEngine.get(); }
    TRecordEngine &Engine() const { return *fEngine; }

protected:
    // Tells QPainter the page's size and resolution. A width of 2100 units is reported as 210 mm,
    // which agrees with 254 dots per inch.
    int metric(PaintDeviceMetric Metric) const override {
        switch (Metric) {
        case PdmWidth:
            return fSize.width();
        case PdmHeight:
            return fSize.height();
        case PdmWidthMM:
            return fSize.width() / 10;
        case PdmHeightMM:
            return fSize.height() / 10;
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return c_UnitsPerInch;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize fSize;
    std::unique_ptr<TRecordEngine> fEngine;
};

// ---------------------------------------------------------------- reading

// A refused operation: what was wrong with it.
using TRefused = TZYRPageRefused;

// A cursor over the bytes of a page, with a length check before each read. It keeps bare pointers
// into Data, which must outlive it. Anything refused leaves by a TRefused exception, so callers
// need not test each field.
class TReader {
public:
    explicit TReader(const QByteArray &Data)
        : fAt(reinterpret_cast<const uchar *>(Data.constData())), fEnd(fAt + Data.size()) {}

    bool AtEnd() const { return fAt == fEnd; }
    qint64 Left() const { return fEnd - fAt; }
    const uchar *Here() const { return fAt; }
    // The next Bytes bytes exist; a count read from the file is checked
    // with it before anything is allocated for it.
    void Need(quint64 Bytes) const {
        if (Bytes > quint64(Left()))
            throw TRefused{QStringLiteral("données au-delà de la fin de la page")};
    }
    // Moves past bytes without looking at them, for pixels that will not be painted.
    void Skip(quint64 Bytes) {
        Need(Bytes);
        fAt += Bytes;
    }
    quint8 U8() { return Take<quint8>(); }
    quint16 U16() { return Take<quint16>(); }
    quint32 U32() { return Take<quint32>(); }
    qint32 I32() { return Take<qint32>(); }
    double F64() {
        const quint64 bits = Take<quint64>();
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // A real within [Low, High]; NaN and infinities are refused.
    double Real(double Low, double High, const char *What) {
        const double value = F64();
        Check(std::isfinite(value) && value >= Low && value <= High, What);
        return value;
    }
    double Coordinate() {
        return Real(-TZYRReportPage::c_MaxCoordinate, TZYRReportPage::c_MaxCoordinate, "coordonnée hors limites");
    }
    QRectF Rect() {
        // One declaration per value, as these are evaluated from left to right. Four calls inside
        // the QRectF argument list could run in another order and swap the fields.
        const double x = Coordinate(), y = Coordinate(), w = Coordinate(), h = Coordinate();
        return QRectF(x, y, w, h);
    }
    // A count of items of ItemBytes each, within Limit and the bytes left.
    quint32 Count(quint32 Low, quint32 Limit, quint64 ItemBytes, const char *What) {
        const quint32 count = U32();
        Check(count >= Low && count <= Limit, What);
        // The product is taken in 64 bits, so a large count cannot wrap round to a small size and
        // pass.
        Need(quint64(count) * ItemBytes);
        return count;
    }
    // Count UTF-16 units; read into a string only when Keep.
    QString Utf16(quint32 Count, bool Keep) {
        // Checked once for the whole text, before the string is allocated, and so also covers the
        // branch that skips it.
        Need(quint64(Count) * 2);
        if (!Keep) {
            fAt += quint64(Count) * 2;
            return QString();
        }
        QString text(qsizetype(Count), Qt::Uninitialized);
        QChar *out = text.data();
        for (quint32 i = 0; i < Count; ++i)
            out[i] = QChar(U16());
        return text;
    }
    static void Check(bool Condition, const char *What) {
        if (!Condition)
            throw TRefused{QString::fromUtf8(What)};
    }

private:
    template <typename T> T Take() {
        Need(sizeof(T));
        T value;
        // Copied, not read through a cast pointer, because fields follow one another without
        // padding and may lie at unaligned addresses.
        std::memcpy(&value, fAt, sizeof value);
        fAt += sizeof value;
        return qFromBigEndian(value);
    }
    const uchar *fAt;
    const uchar *fEnd;
};

// The rectangles of a region as the painter keeps it: their union, in bands
// from top to bottom (the rectangles of a band side by side, none touching,
// a band joined to the one above when they match), as QRegion::setRects
// takes them, each given to aUnited in that order. False as soon as the
// union would hold more than aMax rectangles, or would take the sweep more
// than aWork steps: n bars across n others unite into n squared
// rectangles, and that is found out after aMax of them, not after n
// squared. A step is a rectangle that enters or leaves, or one across a
// band: a region already united (as the preview records them) takes about
// two a rectangle, however many share a band. It holds little beside the
// rectangles (at most TZYRReportPage::c_MaxClipRects of them): indexes,
// and two bands.
bool UniteRects(const uchar *aRects, quint32 aCount, size_t aMax, qint64 aWork,
                const std::function<void(const QRect &)> &aUnited) {
    // Indexes are 16 bits wide. The caller must therefore keep aCount within c_MaxClipRects, as
    // the Count() of poClipRegion does.
    static_assert(TZYRReportPage::c_MaxClipRects <= 65536);
    using TIndex = quint16;
    // (read where the page holds them, x, y, width and height big-endian:
    // no copy of them is made)
    const auto field = [aRects](TIndex i, int f) {
        // Each rectangle takes 16 bytes, four fields of 4. The value is widened to 64 bits so that
        // adding a width or height to an edge cannot overflow.
        return qint64(qFromBigEndian<qint32>(aRects + 16 * size_t(i) + 4 * size_t(f)));
    };
    const auto top = [&](TIndex i) { return field(i, 1); };
    const auto bottom = [&](TIndex i) { return field(i, 1) + field(i, 3); };
    const auto left = [&](TIndex i) { return field(i, 0); };
    const auto right = [&](TIndex i) { return field(i, 0) + field(i, 2); };
    std::vector<TIndex> tops, bottoms;
    size_t shown = 0;
    // Rectangles without width or height cover nothing and are left out. Counting first lets the
    // index list be reserved at its exact size.
    for (quint32 i = 0; i < aCount; ++i)
        shown += field(TIndex(i), 2) > 0 && field(TIndex(i), 3) > 0;
    tops.reserve(shown);
    for (quint32 i = 0; i < aCount; ++i)
        if (field(TIndex(i), 2) > 0 && field(TIndex(i), 3) > 0)
            tops.push_back(TIndex(i));
    bottoms = tops;
    std::sort(tops.begin(), tops.end(), [&](TIndex a, TIndex b) { return top(a) < top(b); });
    std::sort(bottoms.begin(), bottoms.end(), [&](TIndex a, TIndex b) { return bottom(a) < bottom(b); });
    // The rectangles across the current band, by their left edge.
    const auto byLeft = [&](TIndex a, TIndex b) { return left(a) < left(b) || (left(a) == left(b) && a < b); };
    std::vector<TIndex> active;
    // spans holds the merged intervals of the band being examined, and band those of the last one
    // kept, which waits in case the next extends it downwards.
    std::vector<std::pair<qint32, qint32>> spans, band;
    qint64 bandTop = 0, bandBottom = 0;
    size_t count = 0, t = 0, b = 0;
    const auto flush = [&]() {
        for (const auto &[x1, x2] : band)
            aUnited(QRect(x1, int(bandTop), x2 - x1, int(bandBottom - bandTop)));
        band.clear();
    };
    // Steps down from edge to edge; between two edges the set of rectangles crossed does not
    // change. A square of 10 at (0, 0) and one at (5, 5) give three bands: 0 to 5 with x from 0 to
    // 10, 5 to 10 with x from 0 to 15, and 10 to 15 with x from 5 to 15.
    while (t < tops.size() || b < bottoms.size()) {
        const qint64 y = std::min(t < tops.size() ? top(tops[t]) : std::numeric_limits<qint64>::max(),
                                  b < bottoms.size() ? bottom(bottoms[b]) : std::numeric_limits<qint64>::max());
        // Rectangles ending at y leave before those starting at y enter, so two that merely meet
        // there are not both counted in the band below.
        for (; b < bottoms.size() && bottom(bottoms[b]) == y; ++b) {
            const auto at = std::lower_bound(active.begin(), active.end(), bottoms[b], byLeft);
            if (at != active.end() && *at == bottoms[b])
                active.erase(at);
            --aWork;
        }
        for (; t < tops.size() && top(tops[t]) == y; ++t) {
            active.insert(std::lower_bound(active.begin(), active.end(), tops[t], byLeft), tops[t]);
            --aWork;
        }
        // After the last edge nothing is active and no band follows.
        if (t == tops.size() && b == bottoms.size())
            break;
        // Greater than y, since the two loops above used up every edge at y; a band therefore has
        // some height.
        const qint64 next = std::min(t < tops.size() ? top(tops[t]) : std::numeric_limits<qint64>::max(),
                                     b < bottoms.size() ? bottom(bottoms[b]) : std::numeric_limits<qint64>::max());
        spans.clear();
        for (const TIndex i : active) {
            // The active list is in order of left edge, so comparing with the last span is enough.
            // Touching counts as overlapping: 0 to 10 and 10 to 20 become 0 to 20.
            if (!spans.empty() && left(i) <= spans.back().second)
                spans.back().second = qint32(std::max<qint64>(spans.back().second, right(i)));
            else
                spans.emplace_back(qint32(left(i)), qint32(right(i)));
        }
        // The extra 1 charges the band itself, even when nothing crosses it.
        aWork -= qint64(active.size()) + 1;
        if (aWork < 0)
            return false;
        // The same spans directly below extend the waiting band instead of starting a new one: two
        // rectangles 10 wide and 5 high, one on top of the other, come out as one 10 high. The
        // test on bandBottom keeps bands with a gap between them apart.
        if (!band.empty() && bandBottom == y && spans == band) {
            bandBottom = next;
            continue;
        }
        flush();
        if (spans.empty())
            continue;
        // Counted when a band is kept and before it is handed out, so aUnited gets at most aMax
        // rectangles. After a false return the caller may already hold some of them and must not
        // take them for the whole union.
        if ((count += spans.size()) > aMax)
            return false;
        std::swap(band, spans);
        bandTop = y;
        bandBottom = next;
    }
    flush();
    return true;
}

// For enums whose values have gaps, such as pen caps and joins, where a test against the highest
// value would let undefined ones through.
bool OneOf(quint32 Value, std::initializer_list<quint32> Allowed) {
    for (quint32 a : Allowed)
        if (a == Value)
            return true;
    return false;
}

// fromRgba() keeps the alpha byte, while a QColor built straight from a QRgb would be opaque.
QColor Colour(quint32 Argb) { return QColor::fromRgba(QRgb(Argb)); }

// A path: its elements checked one by one (a curve is a CurveTo followed by
// its two control points). Built only when Out is given.
void ReadPath(TReader &R, QPainterPath *Out, TZYRDrawingCost *Cost = nullptr, TZYRCostShape *Shape = nullptr) {
    const quint8 rule = R.U8();
    TReader::Check(rule <= 1, "règle de remplissage inconnue");
    const quint32 count = R.Count(0, TZYRReportPage::c_MaxPathElements, 17, "nombre d'éléments de chemin hors limites");
    if (Out)
        Out->setFillRule(rule ? Qt::WindingFill : Qt::OddEvenFill);
    // Points of the figure being read. A figure's end shows only when the next MoveTo comes or the
    // path runs out, so its count is passed to OpenFigure() at those two places.
    double figurePoints = 0;
    for (quint32 i = 0; i < count; ++i) {
        const quint8 type = R.U8();
        const double x = R.Coordinate(), y = R.Coordinate();
        TReader::Check(type <= QPainterPath::CurveToElement, "élément de chemin inconnu");
        if (type != QPainterPath::CurveToElement) {
            if (Out)
                type == QPainterPath::MoveToElement ? Out->moveTo(x, y) : Out->lineTo(x, y);
            // When Cost is given, Shape must be given too, as it is used here without a test.
            if (Cost) {
                if (type == QPainterPath::MoveToElement) {
                    if (figurePoints > 0)
                        Cost->OpenFigure(*Shape, figurePoints);
                    figurePoints = 0;
                    Cost->MoveTo(*Shape, Cost->Map(x, y));
                } else {
                    Cost->LineTo(*Shape, Cost->Map(x, y));
                }
                figurePoints += 1;
            }
            continue;
        }
        // Both control points must still lie within the count. With 4 elements, a curve at 1 uses
        // 2 and 3 and is accepted, while one at 2 would need a fifth and is refused.
        TReader::Check(i + 2 < count, "courbe incomplète");
        double c[4];
        for (int k = 0; k < 2; ++k) {
            TReader::Check(R.U8() == QPainterPath::CurveToDataElement, "courbe incomplète");
            c[2 * k] = R.Coordinate();
            c[2 * k + 1] = R.Coordinate();
        }
        // The control points were read here, so the loop must not take them as elements; met on
        // their own they are refused by the type check above.
        i += 2;
        if (Out)
            Out->cubicTo(x, y, c[0], c[1], c[2], c[3]);
        if (Cost) {
            // Within its control polygon, flattened into a few lines.
            Cost->LineTo(*Shape, Cost->Map(x, y));
            Cost->LineTo(*Shape, Cost->Map(c[0], c[1]));
            Cost->LineTo(*Shape, Cost->Map(c[2], c[3]));
            Shape->Vertices += TZYRDrawingCost::c_CurveVertices;
            figurePoints += 3;
        }
    }
    if (Cost && figurePoints > 0)
        Cost->OpenFigure(*Shape, figurePoints);
}

// Names an operation for the message built in Walk(). An unknown code gets a name as well, because
// that is one of the cases reported.
const char *OpName(quint8 Kind) {
    switch (Kind) {
    case poPen: return "trait";
    case poBrush: return "remplissage";
    case poBrushOrigin: return "origine du remplissage";
    case poFont: return "police";
    case poBackground: return "fond";
    case poTransform: return "transformation";
    case poClipEnabled:
    case poClipRegion:
    case poClipPath: return "découpe";
    case poHints: return "rendu";
    case poComposition: return "composition";
    case poOpacity: return "opacité";
    case poLines: return "lignes";
    case poRects: return "rectangles";
    case poPoints: return "points";
    case poEllipse: return "ellipse";
    case poPolygon: return "polygone";
    case poPath: return "chemin";
    case poText: return "texte";
    case poImage: return "image";
    default: return "inconnue";
    }
}

// Reads one operation, checking every field, and plays it on P when given
// or charges its drawing cost to Cost when given.
void Step(TReader &R, quint8 Kind, QPainter *P, const QTransform &Base, TZYRDrawingCost *Cost) {
    // Charged before any field is read, so even an operation that draws nothing, such as a change
    // of pen, adds to the cost.
    if (Cost)
        Cost->Operation();
    using R_ = TReader;
    switch (Kind) {
    case poPen: {
        const quint8 style = R.U8();
        const quint16 cap = R.U16(), join = R.U16();
        const quint8 cosmetic = R.U8();
        const double width = R.Real(0, TZYRReportPage::c_MaxPenWidth, "épaisseur hors limites");
        const double miter = R.Real(0, c_MaxMiterLimit, "limite d'onglet hors limites");
        const quint32 argb = R.U32();
        // The enum casts below come after these checks, so Qt receives only values it defines.
        R_::Check(style <= Qt::CustomDashLine, "style de trait inconnu");
        R_::Check(OneOf(cap, {Qt::FlatCap, Qt::SquareCap, Qt::RoundCap}), "extrémité de trait inconnue");
        R_::Check(OneOf(join, {Qt::MiterJoin, Qt::BevelJoin, Qt::RoundJoin, Qt::SvgMiterJoin}),
                  "jointure de trait inconnue");
        R_::Check(cosmetic <= 1, "valeur booléenne invalide");
        const bool custom = style == Qt::CustomDashLine;
        // For a style other than custom the limit is 0, so a stray dash count is refused and not
        // passed over.
        const quint32 count = R.Count(custom ? 2 : 0, custom ? TZYRReportPage::c_MaxDashes : 0, 8,
                                      "nombre de tirets hors limites");
        R_::Check(count % 2 == 0, "nombre de tirets impair");
        QList<qreal> dashes;
        dashes.reserve(count);
        for (quint32 i = 0; i < count; ++i)
            dashes.append(R.Real(c_MinDash, c_MaxDash, "tiret hors limites"));
        const double offset = R.Real(-c_MaxDash, c_MaxDash, "décalage des tirets hors limites");
        if (Cost)
            Cost->SetPen(style, width, cosmetic, dashes);
        if (P) {
            QPen pen(Colour(argb), width, Qt::PenStyle(style), Qt::PenCapStyle(cap), Qt::PenJoinStyle(join));
            pen.setCosmetic(cosmetic);
            pen.setMiterLimit(miter);
            // Left out for the other styles, because setDashPattern() turns any pen into a custom
            // one.
            if (custom)
                pen.setDashPattern(dashes);
            pen.setDashOffset(offset);
            P->setPen(pen);
        }
        return;
    }
    case poBrush: {
        const quint8 style = R.U8();
        const quint32 argb = R.U32();
        R_::Check(style <= Qt::DiagCrossPattern, "style de remplissage inconnu");
        if (Cost)
            Cost->SetBrush(style);
        if (P)
            P->setBrush(QBrush(Colour(argb), Qt::BrushStyle(style)));
        return;
    }
    case poBrushOrigin: {
        const double x = R.Coordinate(), y = R.Coordinate();
        if (P)
            P->setBrushOrigin(QPointF(x, y));
        return;
    }
    case poFont: {
        const quint32 length = R.Count(0, TZYRReportPage::c_MaxFamilyLength, 2, "nom de police trop long");
        // The cost needs the family as well as the painter does; a walk with neither skips the
        // characters without allocating a string.
        const QString family = R.Utf16(length, P != nullptr || Cost != nullptr);
        const qint32 pixels = R.I32(), weight = R.I32();
        const quint8 style = R.U8();
        const qint32 stretch = R.I32();
        const quint8 caps = R.U8(), spacingType = R.U8();
        const double spacing = R.Real(-c_MaxSpacing, c_MaxSpacing, "espacement des lettres hors limites");
        const double wordSpacing = R.Real(-c_MaxSpacing, c_MaxSpacing, "espacement des mots hors limites");
        const quint8 kerning = R.U8(), hinting = R.U8(), hint = R.U8();
        const quint32 strategy = R.U32();
        R_::Check(pixels >= 1 && pixels <= TZYRReportPage::c_MaxFontPixels, "taille de police hors limites");
        R_::Check(weight >= 1 && weight <= 1000, "graisse hors limites");
        R_::Check(style <= QFont::StyleOblique, "style de police inconnu");
        R_::Check(stretch >= 0 && stretch <= 4000, "étirement hors limites");
        R_::Check(caps <= QFont::Capitalize, "casse inconnue");
        // A negative spacing is accepted as an absolute length but not as a percentage, as in the
        // writer.
        R_::Check(spacingType <= 1 && (spacingType == 1 || spacing >= 0), "espacement des lettres invalide");
        R_::Check(kerning <= 1, "valeur booléenne invalide");
        R_::Check(hinting <= QFont::PreferFullHinting, "lissage inconnu");
        R_::Check(hint <= QFont::Fantasy, "famille générique inconnue");
        R_::Check((strategy & ~c_StrategyMask) == 0, "stratégie de police inconnue");
        if (Cost)
            Cost->SetFont(family, pixels, weight, style, stretch);
        if (P) {
            QFont font(family);
            font.setPixelSize(pixels);
            font.setWeight(QFont::Weight(weight));
            font.setStyle(QFont::Style(style));
            font.setStretch(stretch);
            font.setCapitalization(QFont::Capitalization(caps));
            font.setLetterSpacing(spacingType ? QFont::AbsoluteSpacing : QFont::PercentageSpacing, spacing);
            font.setWordSpacing(wordSpacing);
            font.setKerning(kerning);
            font.setHintingPreference(QFont::HintingPreference(hinting));
            font.setStyleHint(QFont::StyleHint(hint), QFont::StyleStrategy(strategy));
            P->setFont(font);
        }
        return;
    }
    case poBackground: {
        const quint8 mode = R.U8();
        const quint32 argb = R.U32();
        R_::Check(mode <= 1, "mode de fond inconnu");
        if (P) {
            P->setBackgroundMode(mode ? Qt::OpaqueMode : Qt::TransparentMode);
            P->setBackground(QBrush(Colour(argb)));
        }
        return;
    }
    case poTransform: {
        double m[4];
        for (double &v : m)
            v = R.Real(-TZYRReportPage::c_MaxScale, TZYRReportPage::c_MaxScale, "échelle hors limites");
        const double dx = R.Coordinate(), dy = R.Coordinate();
        // The cost is reckoned on the page itself, so it gets the recorded transform without Base.
        if (Cost)
            Cost->SetTransform(QTransform(m[0], m[1], m[2], m[3], dx, dy));
        if (P)
            P->setTransform(QTransform(m[0], m[1], m[2], m[3], dx, dy) * Base);
        return;
    }
    case poClipEnabled: {
        const quint8 on = R.U8();
        R_::Check(on <= 1, "valeur booléenne invalide");
        if (P)
            P->setClipping(on);
        return;
    }
    case poClipRegion: {
        const quint8 operation = R.U8();
        R_::Check(operation <= Qt::IntersectClip, "découpe inconnue");
        const quint32 count = R.Count(0, TZYRReportPage::c_MaxClipRects, 16, "nombre de rectangles hors limites");
        if (Cost)
            Cost->BeginClipRegion(operation, count);
        const qint32 limit = qint32(TZYRReportPage::c_MaxCoordinate);
        // Kept before the loop, which moves the cursor on. UniteRects() reads the same bytes a
        // second time, after each rectangle has passed its check.
        const uchar *rects = R.Here();
        for (quint32 i = 0; i < count; ++i) {
            const qint32 x = R.I32(), y = R.I32(), w = R.I32(), h = R.I32();
            R_::Check(x >= -limit && x <= limit && y >= -limit && y <= limit && w >= 0 && w <= limit && h >= 0 &&
                          h <= limit,
                      "rectangle hors limites");
            if (Cost)
                Cost->ClipRect(QRect(x, y, w, h));
        }
        // The region as the painter will hold and replay it: its union,
        // bounded like the rectangles read.
        std::vector<QRect> united;
        // With a cost, the union must also fit in what the page has left for clip rectangles,
        // which can be less than the limit for one region.
        const quint32 bound = Cost ? std::min(TZYRReportPage::c_MaxClipRects, Cost->ClipRectsLeft())
                                   : TZYRReportPage::c_MaxClipRects;
        // Run with or without a painter, because the number of rectangles read says little about
        // the size of their union, and the limit applies to the union.
        R_::Check(UniteRects(rects, count, bound, TZYRReportPage::c_MaxClipUniteWork,
                             [&](const QRect &aRect) {
                                 if (Cost)
                                     Cost->UnitedRect(aRect);
                                 if (P)
                                     united.push_back(aRect);
                             }),
                  "nombre de rectangles hors limites");
        if (Cost)
            Cost->EndClipRegion();
        if (!P)
            return;
        QRegion region;
        // With no rectangles the region stays empty, which is still passed on as a clip.
        if (!united.empty())
            region.setRects(united.data(), int(united.size()));
        P->setClipRegion(region, Qt::ClipOperation(operation));
        return;
    }
    case poClipPath: {
        const quint8 operation = R.U8();
        R_::Check(operation <= Qt::IntersectClip, "découpe inconnue");
        QPainterPath path;
        TZYRCostShape shape;
        // The path is built only for painting; the shape is what the cost works from, and it stays
        // at its defaults when there is no cost.
        ReadPath(R, P ? &path : nullptr, Cost, &shape);
        if (Cost)
            Cost->Clip(shape, operation);
        if (P)
            P->setClipPath(path, Qt::ClipOperation(operation));
        return;
    }
    case poHints: {
        const quint32 hints = R.U32();
        R_::Check((hints & ~c_HintsMask) == 0, "options de rendu inconnues");
        if (P)
            P->setRenderHints(QPainter::RenderHints::fromInt(int(hints)));
        return;
    }
    case poComposition: {
        const quint32 mode = R.U32();
        R_::Check(mode <= QPainter::RasterOp_NotDestination, "composition inconnue");
        if (Cost)
            Cost->SetComposition(mode);
        if (P)
            P->setCompositionMode(QPainter::CompositionMode(mode));
        return;
    }
    case poOpacity: {
        const double opacity = R.Real(0, 1, "opacité hors limites");
        if (Cost)
            Cost->SetOpacity(opacity);
        if (P)
            P->setOpacity(opacity);
        return;
    }
    case poLines: {
        const quint32 count = R.Count(1, TZYRReportPage::c_MaxItems, 32, "nombre de lignes hors limites");
        QList<QLineF> lines;
        // Nothing is reserved when the walk only checks or charges. The same holds for the
        // rectangles, points and polygons below.
        lines.reserve(P ? count : 0);
        TZYRCostShape shape;
        if (Cost)
            Cost->Call(count);
        for (quint32 i = 0; i < count; ++i) {
            const double x1 = R.Coordinate(), y1 = R.Coordinate(), x2 = R.Coordinate(), y2 = R.Coordinate();
            if (P)
                lines.append(QLineF(x1, y1, x2, y2));
            if (Cost) {
                Cost->MoveTo(shape, Cost->Map(x1, y1));
                Cost->LineTo(shape, Cost->Map(x2, y2));
                Cost->OpenFigure(shape, 2);
                const quint32 stroke = TZYRDrawingCost::c_LinesPerStroke;
                // Lines are charged in groups of c_LinesPerStroke, with a fresh shape for each
                // group. If that were 4, ten lines would be charged after the 4th, the 8th and the
                // 10th, the last group being short.
                if (i % stroke == stroke - 1 || i + 1 == count) {
                    Cost->Draw(shape, false, true);
                    shape = TZYRCostShape();
                }
            }
        }
        if (P)
            P->drawLines(lines);
        return;
    }
    case poRects: {
        const quint32 count = R.Count(1, TZYRReportPage::c_MaxItems, 32, "nombre de rectangles hors limites");
        QList<QRectF> rects;
        rects.reserve(P ? count : 0);
        if (Cost)
            Cost->Call(count);
        for (quint32 i = 0; i < count; ++i) {
            const QRectF r = R.Rect();
            if (P)
                rects.append(r);
            if (Cost)
                Cost->Rect(r);
        }
        if (P)
            P->drawRects(rects);
        return;
    }
    case poPoints: {
        const quint32 count = R.Count(1, TZYRReportPage::c_MaxItems, 16, "nombre de points hors limites");
        QPolygonF points;
        points.reserve(P ? count : 0);
        for (quint32 i = 0; i < count; ++i) {
            const double x = R.Coordinate(), y = R.Coordinate();
            if (P)
                points.append(QPointF(x, y));
        }
        if (Cost) {
            Cost->Call(count);
            Cost->Points(count);
        }
        if (P)
            P->drawPoints(points);
        return;
    }
    case poEllipse: {
        const QRectF r = R.Rect();
        if (Cost) {
            Cost->Call();
            Cost->Ellipse(r);
        }
        if (P)
            P->drawEllipse(r);
        return;
    }
    case poPolygon: {
        const quint8 mode = R.U8();
        // The mode is numbered as in QPaintEngine, with the polyline last. It decides below both
        // the fill rule and whether the shape is closed.
        R_::Check(mode <= QPaintEngine::PolylineMode, "mode de polygone inconnu");
        const quint32 count = R.Count(1, TZYRReportPage::c_MaxPathElements, 16, "nombre de sommets hors limites");
        QPolygonF polygon;
        polygon.reserve(P ? count : 0);
        TZYRCostShape shape;
        for (quint32 i = 0; i < count; ++i) {
            const double x = R.Coordinate(), y = R.Coordinate();
            if (P)
                polygon.append(QPointF(x, y));
            if (Cost)
                Cost->LineTo(shape, Cost->Map(x, y));
        }
        if (Cost) {
            Cost->Call();
            const bool filled = mode != QPaintEngine::PolylineMode;
            // A filled polygon is closed by a line back to its first point and has as many joins
            // as points: 4 points give 4 sides and 4 joins. A polyline stays an open figure and is
            // not charged as filled.
            if (filled) {
                Cost->LineTo(shape, shape.First); // the pen goes round
                shape.Joins = count;
            } else {
                Cost->OpenFigure(shape, count);
            }
            Cost->Draw(shape, filled, true);
        }
        if (!P)
            return;
        switch (mode) {
        case QPaintEngine::OddEvenMode:
            P->drawPolygon(polygon, Qt::OddEvenFill);
            break;
        case QPaintEngine::WindingMode:
            P->drawPolygon(polygon, Qt::WindingFill);
            break;
        case QPaintEngine::ConvexMode:
            P->drawConvexPolygon(polygon);
            break;
        default:
            P->drawPolyline(polygon);
        }
        return;
    }
    case poPath: {
        QPainterPath path;
        TZYRCostShape shape;
        ReadPath(R, P ? &path : nullptr, Cost, &shape);
        if (Cost) {
            Cost->Call();
            Cost->Draw(shape, true, true);
        }
        if (P)
            P->drawPath(path);
        return;
    }
    case poText: {
        const double x = R.Coordinate(), y = R.Coordinate();
        const quint32 length = R.Count(1, TZYRReportPage::c_MaxTextLength, 2, "longueur de texte hors limites");
        // The cost depends on the length alone, so the characters are decoded just for a painter.
        const QString text = R.Utf16(length, P != nullptr);
        if (Cost) {
            Cost->Call();
            Cost->Text(length);
        }
        if (P)
            P->drawText(QPointF(x, y), text);
        return;
    }
    case poImage: {
        const QRectF target = R.Rect();
        const quint32 width = R.U32(), height = R.U32();
        const quint32 side = TZYRReportPage::c_MaxImageSide;
        R_::Check(width >= 1 && height >= 1 && width <= side && height <= side, "taille d'image hors limites");
        // Taken in 64 bits, as the product of two sides and 4 bytes may not fit in 32.
        const quint64 bytes = quint64(width) * height * 4;
        if (Cost) {
            Cost->Call();
            Cost->Image(target, width, height);
        }
        // Without a painter the pixels are skipped in one step, which still checks that they are
        // all present.
        if (!P) {
            R.Skip(bytes);
            return;
        }
        // Comes before the image is created, so that a short page cannot cause a large allocation.
        R.Need(bytes);
        QImage image(int(width), int(height), QImage::Format_ARGB32);
        // QImage is null when its memory could not be obtained; this is refused before any line is
        // written to.
        R_::Check(!image.isNull(), "image trop grande");
        for (quint32 y = 0; y < height; ++y) {
            QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(int(y)));
            for (quint32 x = 0; x < width; ++x)
                line[x] = QRgb(R.U32());
        }
        P->drawImage(target, image);
        return;
    }
    default:
        // The length of an unknown operation cannot be told, so there is no way to step over it
        // and the walk has to end.
        throw TRefused{QStringLiteral("opération inconnue")};
    }
}

// Walks every operation of Data: checks each one, and plays it on P when
// given or charges its drawing cost to Cost when given. False with Error
// at the first operation refused.
bool Walk(const QByteArray &Data, QPainter *P, TZYRDrawingCost *Cost, int &Operations, QString &Error) {
    TReader reader(Data);
    // Taken before the first operation, since the page's own transforms will replace the
    // painter's.
    const QTransform base = P ? P->transform() : QTransform();
    Operations = 0;
    quint8 kind = 0;
    try {
        while (!reader.AtEnd()) {
            if (quint32(Operations) >= TZYRReportPage::c_MaxOperations)
                throw TRefused{QStringLiteral("trop d'opérations")};
            // Raised before the operation is read, so the message counts from 1 and includes the
            // one refused.
            ++Operations;
            kind = reader.U8();
            Step(reader, kind, P, base, Cost);
            // Tested after each operation, so the walk stops soon after the bound is passed
            // instead of going on to the end of the page.
            if (Cost && Cost->Total > TZYRReportPage::c_MaxDrawingCost)
                throw TRefused{QStringLiteral("dessin trop lourd, la page serait trop longue à afficher")};
        }
    } catch (const TRefused &refused) {
        Error = QStringLiteral("opération %1 (%2) refusée : %3")
                    .arg(Operations)
                    .arg(QString::fromUtf8(OpName(kind)), refused.What);
        // Operations before the refused one have already been painted or charged; nothing is
        // undone here.
        return false;
    }
    return true;
}

} // namespace

// Runs Paint once on a recording device and takes over what its engine wrote. Without a Paint
// function the page has no drawing of its own. No cost is worked out here, unlike in FromData().
TZYRReportPage TZYRReportPage::Record(const QSize &Size, const std::function<void(QPainter &)> &Paint) {
    TRecordDevice device(Size);
    {
        // The inner block ends the painter before the bytes are moved out of the engine it draws
        // on.
        QPainter painter(&device);
        if (Paint)
            Paint(painter);
    }
    TZYRReportPage page;
    page.fData = std::move(device.Engine().W.Bytes);
    page.fOperations = int(device.Engine().W.Operations);
    return page;
}

// Checks and charges the whole data without painting. Page is changed only once everything was
// accepted, so after a false return it still holds what it held before, and Error tells why.
bool TZYRReportPage::FromData(const QByteArray &Data, const QSize &Size, TZYRReportPage &Page, QString &Error) {
    int operations = 0;
    TZYRDrawingCost cost(Size);
    if (!Walk(Data, nullptr, &cost, operations, Error))
        return false;
    Page.fData = Data;
    Page.fOperations = operations;
    Page.fCost = cost.Total;
    return true;
}

bool TZYRReportPage::FromData(const QByteArray &Data, TZYRReportPage &Page, QString &Error) {
    // A4 upright in tenths of a millimetre, for callers that do not give the page's size.
    return FromData(Data, QSize(2100, 2970), Page, Error);
}

// Returns the whole cost, or -1 when the data cannot be read to its end. It has a loop of its own
// because Walk() stops at c_MaxDrawingCost.
double TZYRReportPage::EstimateCost(const QByteArray &Data, const QSize &Size) {
    int operations = 0;
    QString error;
    TZYRDrawingCost cost(Size);
    // Charged whole, however far past the bound it goes.
    TReader reader(Data);
    try {
        while (!reader.AtEnd()) {
            if (++operations > int(c_MaxOperations))
                return -1;
            Step(reader, reader.U8(), nullptr, QTransform(), &cost);
        }
    } catch (const TRefused &) {
        return -1;
    }
    return cost.Total;
}

void TZYRReportPage::Play(QPainter &Painter) const {
    // Paired with the restore() at the end, which gives the caller back the pen, clip, transform
    // and the rest. The transform is not reset below, because Walk() takes it as the base that
    // places and scales the page.
    Painter.save();
    // Start from a painter's first state, whatever the caller left.
    Painter.setPen(QPen());
    Painter.setBrush(Qt::NoBrush);
    Painter.setBrushOrigin(0, 0);
    Painter.setBackgroundMode(Qt::TransparentMode);
    Painter.setBackground(Qt::white);
    Painter.setClipping(false);
    Painter.setOpacity(1.0);
    Painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    int operations = 0;
    QString error;
    // No cost is passed, so the bound on drawing cost plays no part while painting. The fields are
    // still checked one by one, as reading and checking are the same code.
    Walk(fData, &Painter, nullptr, operations, error); // checked when made or read
    Painter.restore();
}
