#pragma once
// Layouts that fill a report document with pages.
//
// TZYRBandedReport: bands over rows given by index, as a report writer lays
// them out: a title at the top of the first page, a page header and the
// column labels on every page, a header and a footer per group each time a
// group key changes (outermost group first), one detail band per row, a
// summary after the last row and a page footer. Bands have fixed heights,
// so the pages are planned from the rows alone and drawn only when shown.
//
// TZYRReportGrid: cells of one size side by side, row after row; a cell is
// never split across pages (ticket sheets).
//
// Lengths are tenths of a millimetre; painters are in the same unit.
#include "ZYRReportDocument.h"

#include <QMargins>
#include <QRect>

#include <functional>
#include <memory>
#include <vector>

// What a band is painted for.
struct TZYRBandContext {
    int Row = -1;       // the detail row; for a group band its first row
    int First = -1;     // group and summary bands: the rows they cover
    int Last = -1;
    int Page = 0;       // from 1
    int PageCount = 0;
};

using TZYRBandPaint = std::function<void(QPainter &Painter, const QRect &Rect, const TZYRBandContext &Context)>;

struct TZYRReportBand {
    int Height = 0; // 0 (or no painter) leaves the band out
    TZYRBandPaint Paint;
    bool Visible() const { return Height > 0 && bool(Paint); }
};

struct TZYRReportGroup {
    // Rows with the same key in a row form one group: rows must come in key order.
    std::function<qint64(int Row)> Key;
    TZYRReportBand Header;
    TZYRReportBand Footer;
};

class TZYRBandedReport {
public:
    QSize PageSize = c_ReportA4Portrait;
    QMargins Margins = QMargins(150, 150, 150, 150);

    TZYRReportBand Title;        // top of the first page, below the page header
    TZYRReportBand PageHeader;   // every page
    TZYRReportBand ColumnLabels; // every page, below the page header (and the title)
    std::vector<TZYRReportGroup> Groups; // outermost first
    TZYRReportBand Detail;
    TZYRReportBand Summary;      // after the last row, covering every row
    TZYRReportBand PageFooter;   // bottom of every page

    // The rows given are the first ones of the report and more follow: only
    // the first page is made (when the rows fill it), without the count of
    // pages (0 in the bands' context), and the document is marked partial.
    // Bands on it do not see the end of the groups still open.
    bool RowsFollow = false;

    // Plans the pages of RowCount rows and makes them Document's pages,
    // drawn on demand. The bands are copied: the report may be reused. With
    // RowsFollow, false when the rows do not fill the first page (Document
    // is then left empty).
    bool Prepare(TZYRReportDocument &Document, int RowCount) const;

private:
    struct TEntry {
        qint32 Kind;  // detail, title, summary, group header/footer (with level)
        qint32 Row;
        qint32 Last;
        qint32 Top;   // from the top margin
    };
};

class TZYRReportGrid {
public:
    QSize PageSize = c_ReportA4Portrait;
    QMargins Margins = QMargins(100, 100, 100, 100);
    int Columns = 3;
    QSize CellSize = QSize(600, 400);
    int Spacing = 0; // between cells, both ways
    // Paints cell Index in Rect.
    std::function<void(QPainter &Painter, const QRect &Rect, int Index)> PaintCell;

    int RowsPerPage() const;
    int CellsPerPage() const { return RowsPerPage() * qMax(1, Columns); }
    QRect CellRect(int IndexOnPage) const;
    void Prepare(TZYRReportDocument &Document, int CellCount) const;
};
