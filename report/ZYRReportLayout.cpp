/*
 * Plans on which page and at what height each band or cell falls, then gives the document a
 * callback that paints one page when asked. The banded layout walks the rows once, turning them
 * into a flat list of entries plus the index at which each page starts; that plan is shared with
 * the callback and holds its own copy of the report, so later changes to the report do not reach
 * pages already planned. The grid needs no such list, since page and cell positions follow from
 * the index alone.
 */
#include "ZYRReportLayout.h"

#include <QPainter>

namespace {

enum : qint32 { kDetail = 0, kSummary = 1, kGroupBase = 2 };

// Levels are interleaved after the two fixed kinds: level 0 gives 2 and 3, level 1 gives 4 and 5.
// The page callback undoes this with / 2 for the level and % 2 for header or footer, so the three
// must change together.
qint32 HeaderKind(int Level) { return kGroupBase + 2 * Level; }
qint32 FooterKind(int Level) { return kGroupBase + 2 * Level + 1; }

int BandHeight(const TZYRReportBand &Band) { return Band.Visible() ? Band.Height : 0; }

} // namespace

// Rows go through the group keys in order; a changed key closes the old groups, then opens the new
// ones, and place() stacks each band below the last one, moving to a new page when needed.
bool TZYRBandedReport::Prepare(TZYRReportDocument &Document, int RowCount) const {
    struct TPlan {
        TZYRBandedReport Report;
        std::vector<TEntry> Entries;
        std::vector<qint32> PageStarts; // first entry of each page
    };
    auto plan = std::make_shared<TPlan>();
    plan->Report = *this;
    const TZYRBandedReport &r = plan->Report;
    std::vector<TEntry> &entries = plan->Entries;
    std::vector<qint32> &starts = plan->PageStarts;

    const int levels = int(r.Groups.size());
    // Lowest y a flowing band may reach. With a page 2970 high, a bottom margin of 150 and a
    // footer of 100, it is 2720.
    const int limit = r.PageSize.height() - r.Margins.bottom() - BandHeight(r.PageFooter);
    auto bodyTop = [&r](int Page) {
        return r.Margins.top() + BandHeight(r.PageHeader) + (Page == 0 ? BandHeight(r.Title) : 0) +
               BandHeight(r.ColumnLabels);
    };
    int y = bodyTop(0);
    starts.push_back(0);
    // A page without entries takes the next band even when it is too tall; otherwise such a band
    // would start empty pages without placing anything better.
    auto pageHasFlow = [&]() { return qint32(entries.size()) > starts.back(); };
    // Starts a new page when Height (plus what must stay with it) does not fit.
    auto makeRoom = [&](int Height) {
        if (y + Height > limit && pageHasFlow()) {
            starts.push_back(qint32(entries.size()));
            y = bodyTop(int(starts.size()) - 1);
        }
    };
    auto place = [&](qint32 Kind, int Row, int Last, int Height) {
        makeRoom(Height);
        entries.push_back(TEntry{Kind, Row, Last, y});
        y += Height;
    };

    entries.reserve(size_t(qMax(0, RowCount)) + 16);
    std::vector<int> groupStart(size_t(levels), 0);
    // Index of the header entry of each open group, or size_t(-1) when that level has no visible
    // header to complete later.
    std::vector<size_t> headerEntry(size_t(levels), size_t(-1));
    std::vector<qint64> keys(size_t(levels), 0);
    // Footers go innermost first, the reverse of the headers. The header entry was placed before
    // the end of its group was known, so its Last is filled in here.
    auto closeGroups = [&](int FromLevel, int LastRow) {
        for (int level = levels - 1; level >= FromLevel; --level) {
            if (headerEntry[size_t(level)] != size_t(-1))
                entries[headerEntry[size_t(level)]].Last = LastRow;
            if (const int h = BandHeight(r.Groups[size_t(level)].Footer))
                place(FooterKind(level), groupStart[size_t(level)], LastRow, h);
        }
    };
    const int detailHeight = BandHeight(r.Detail);
    for (int row = 0; row < RowCount; ++row) {
        int changed = levels;
        for (int level = 0; level < levels; ++level) {
            const auto &key = r.Groups[size_t(level)].Key;
            const qint64 k = key ? key(row) : 0;
            // The outermost changed level wins and reopens all levels inside it, even if their own
            // keys are equal. Row 0 opens every level.
            if (changed == levels && (row == 0 || k != keys[size_t(level)]))
                changed = level;
            // Stored even after a change is found, so the inner keys are up to date when the next
            // row is compared.
            keys[size_t(level)] = k;
        }
        if (row > 0 && changed < levels)
            closeGroups(changed, row - 1);
        if (changed < levels) {
            // The new group headers stay on the page of their first row.
            int together = detailHeight;
            for (int level = changed; level < levels; ++level)
                together += BandHeight(r.Groups[size_t(level)].Header);
            makeRoom(together);
        }
        for (int level = changed; level < levels; ++level) {
            groupStart[size_t(level)] = row;
            headerEntry[size_t(level)] = size_t(-1);
            if (const int h = BandHeight(r.Groups[size_t(level)].Header)) {
                headerEntry[size_t(level)] = entries.size();
                place(HeaderKind(level), row, row, h);
            }
        }
        if (detailHeight)
            place(kDetail, row, row, detailHeight);
    }
    if (r.RowsFollow) {
        // The last page planned may still take rows that follow: the first
        // page is whole only when another one was started after it.
        if (starts.size() < 2) {
            Document.Clear();
            return false;
        }
        // PageStarts[1] is also the number of entries on the first page: with starts 0, 12, 25,
        // entries 0 to 11 stay.
        entries.resize(size_t(starts[1]));
        starts.resize(1);
    } else {
        if (RowCount > 0)
            closeGroups(0, RowCount - 1);
        if (const int h = BandHeight(r.Summary))
            place(kSummary, 0, RowCount - 1, h);
    }

    const int pageCount = int(starts.size());
    const int countShown = r.RowsFollow ? 0 : pageCount;
    Document.SetPageSource(pageCount, r.PageSize, [plan, pageCount, countShown](QPainter &Painter, int Page) {
        const TZYRBandedReport &r = plan->Report;
        const int left = r.Margins.left();
        const int width = r.PageSize.width() - r.Margins.left() - r.Margins.right();
        TZYRBandContext context;
        context.Page = Page + 1;
        context.PageCount = countShown;
        auto paint = [&](const TZYRReportBand &Band, int Top, const TZYRBandContext &Context) {
            if (!Band.Visible())
                return;
            Painter.save();
            Band.Paint(Painter, QRect(left, Top, width, Band.Height), Context);
            Painter.restore();
        };
        int y = r.Margins.top();
        paint(r.PageHeader, y, context);
        y += BandHeight(r.PageHeader);
        if (Page == 0) {
            paint(r.Title, y, context);
            y += BandHeight(r.Title);
        }
        paint(r.ColumnLabels, y, context);
        const size_t first = size_t(plan->PageStarts[size_t(Page)]);
        const size_t end = Page + 1 < pageCount ? size_t(plan->PageStarts[size_t(Page) + 1]) : plan->Entries.size();
        for (size_t i = first; i < end; ++i) {
            const TEntry &e = plan->Entries[i];
            TZYRBandContext band = context;
            band.Row = e.Row;
            band.First = e.Row;
            band.Last = e.Last;
            if (e.Kind == kDetail)
                paint(r.Detail, e.Top, band);
            else if (e.Kind == kSummary)
                paint(r.Summary, e.Top, band);
            else {
                const int level = (e.Kind - kGroupBase) / 2;
                const TZYRReportGroup &group = r.Groups[size_t(level)];
                paint((e.Kind - kGroupBase) % 2 == 0 ? group.Header : group.Footer, e.Top, band);
            }
        }
        paint(r.PageFooter, r.PageSize.height() - r.Margins.bottom() - BandHeight(r.PageFooter), context);
    });
    Document.SetPartial(r.RowsFollow);
    return true;
}

int TZYRReportGrid::RowsPerPage() const {
    const int height = PageSize.height() - Margins.top() - Margins.bottom();
    // n rows need only n - 1 gaps, hence the added Spacing. With 2770 of height, cells of 400 and
    // gaps of 10, 2780 / 410 gives 6 rows. The result is at least 1, so CellsPerPage() can be
    // divided by.
    return qMax(1, (height + Spacing) / qMax(1, CellSize.height() + Spacing));
}

QRect TZYRReportGrid::CellRect(int IndexOnPage) const {
    const int columns = qMax(1, Columns);
    const int column = IndexOnPage % columns;
    const int row = IndexOnPage / columns;
    return QRect(Margins.left() + column * (CellSize.width() + Spacing),
                 Margins.top() + row * (CellSize.height() + Spacing), CellSize.width(), CellSize.height());
}

void TZYRReportGrid::Prepare(TZYRReportDocument &Document, int CellCount) const {
    const TZYRReportGrid grid = *this;
    const int perPage = CellsPerPage();
    // Rounds up: 19 cells at 18 a page give (19 + 17) / 18 = 2 pages. No cells still give one
    // blank page.
    const int pages = qMax(1, (qMax(0, CellCount) + perPage - 1) / perPage);
    Document.SetPageSource(pages, PageSize, [grid, perPage, CellCount](QPainter &Painter, int Page) {
        if (!grid.PaintCell)
            return;
        for (int i = 0; i < perPage; ++i) {
            const int index = Page * perPage + i;
            if (index >= CellCount)
                break;
            Painter.save();
            grid.PaintCell(Painter, grid.CellRect(i), index);
            Painter.restore();
        }
    });
}
