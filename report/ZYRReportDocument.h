#pragma once
// A printed document: pages recorded as lists of our own drawing operations
// (TZYRReportPage), lengths in tenths of a millimetre. Pages are recorded either at once (AddPage) or on demand by a
// page source, so a long report shows its first page before the others are
// drawn. The document prints itself on any paint device (screen, printer,
// PDF) and goes to and from our saved-report file.
#include "ZYRReportPage.h"

#include <QByteArray>
#include <QFont>
#include <QSize>
#include <QString>

#include <functional>
#include <vector>

class QPainter;
class QPagedPaintDevice;
class QPrinter;
class QIODevice;

// Lengths of a page: tenths of a millimetre.
inline constexpr int c_ReportUnitsPerInch = 254;
inline const QSize c_ReportA4Portrait(2100, 2970);

// A font whose size is in points, set as a pixel size in tenths of a
// millimetre, so that it keeps its size on every device the page is played on.
QFont ZYRReportFont(double Points, bool Bold = false, bool Italic = false,
                    const QString &Family = QString());

class TZYRReportDocument {
public:
    // Paints page Page (from 0) with the painter in tenths of a millimetre.
    using TPagePainter = std::function<void(QPainter &Painter, int Page)>;

    TZYRReportDocument() = default;

    QString Title() const { return fTitle; }
    void SetTitle(const QString &Value) { fTitle = Value; }

    // True when the pages hold secrets (ticket codes): every file written
    // from the document is then readable by its owner only.
    bool Private() const { return fPrivate; }
    void SetPrivate(bool Value) { fPrivate = Value; }

    // True while the document holds only its first page and the rest of its
    // rows are still being read: the page count is not known yet (a page
    // footer then shows no count); a preview neither prints nor saves it.
    // New pages (a page source, a file read) end it.
    bool Partial() const { return fPartial; }
    void SetPartial(bool Value) { fPartial = Value; }

    int PageCount() const { return int(fSizes.size()); }
    bool IsEmpty() const { return fSizes.empty(); }
    QSize PageSize(int Page) const;
    // The operations of one page, recorded now when a page source draws it.
    TZYRReportPage Page(int Page) const;

    void Clear();
    // Records one page by calling Paint with a painter in tenths of a millimetre.
    void AddPage(const QSize &Size, const std::function<void(QPainter &)> &Paint);
    // Replaces the pages by Count pages of Size that Paint draws when asked.
    void SetPageSource(int Count, const QSize &Size, TPagePainter Paint);
    // Records every page a page source would draw (before saving a copy).
    void Materialize();

    // Plays a page on the painter's device from the device's corner: one
    // scale from tenths of a millimetre to the device's resolution.
    void Play(QPainter &Painter, int Page) const;

    // Prints the pages From..To (from 1; 0 for all) on Printer, page size
    // and orientation taken from the document. False with Error set when the
    // printer could not start or ended in error.
    bool Print(QPrinter &Printer, QString &Error, int From = 0, int To = 0) const;
    // Writes the whole document as a PDF file, atomically.
    bool ExportToPdf(const QString &FileName, QString &Error) const;

    // The saved-report file: a header (magic, version, page count, title),
    // one entry per page (width, height, length, CRC-32 of its bytes), then
    // each page's operations. Load replaces the pages only when the whole
    // file was read and every operation of every page checked; otherwise
    // the document keeps what it had. Files of the first version (pages
    // stored as Qt pictures) are refused.
    bool SaveToFile(const QString &FileName, QString &Error) const;
    bool LoadFromFile(const QString &FileName, QString &Error);
    // The same checks, on bytes already in memory or on any device.
    bool LoadFromDevice(QIODevice &Device, QString &Error);

    static constexpr quint32 c_FileMagic = 0x5A595245; // "ZYRE"
    static constexpr quint32 c_FileVersion = 2;
    static constexpr quint32 c_PictureFileVersion = 1;
    static constexpr quint32 c_MaxPages = 100000;
    static constexpr quint32 c_MaxPageBytes = 64 * 1024 * 1024;
    static constexpr int c_MaxPageLength = 10000; // one metre

    // CRC-32 (the zlib polynomial) of a page's bytes, as stored in its entry.
    static quint32 PageChecksum(const QByteArray &Data);

private:
    void SetupPaintDevice(QPagedPaintDevice &Device, const QSize &Size) const;
    bool PrintOn(QPainter &Painter, QPagedPaintDevice &Device, int From, int To) const;
    // Writes through Write into FileName atomically (owner only when private).
    bool WriteFile(const QString &FileName, QString &Error, const std::function<bool(QIODevice &)> &Write) const;

    QString fTitle;
    bool fPrivate = false;
    bool fPartial = false;
    std::vector<QSize> fSizes;
    std::vector<TZYRReportPage> fPages; // recorded pages; empty with a page source
    TPagePainter fSource;
};
