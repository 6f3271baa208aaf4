#pragma once
// A printed document: pages recorded as pictures, lengths in tenths of a
// millimetre. Pages are recorded either at once (AddPage) or on demand by a
// page source, so a long report shows its first page before the others are
// drawn. The document prints itself on any paint device (screen, printer,
// PDF) and goes to and from our saved-report file.
#include <QByteArray>
#include <QFont>
#include <QPicture>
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

    int PageCount() const { return int(fSizes.size()); }
    bool IsEmpty() const { return fSizes.empty(); }
    QSize PageSize(int Page) const;
    // The picture of one page, recorded now when a page source draws it.
    QPicture Page(int Page) const;

    void Clear();
    // Records one page by calling Paint with a painter in tenths of a millimetre.
    void AddPage(const QSize &Size, const std::function<void(QPainter &)> &Paint);
    // Replaces the pages by Count pages of Size that Paint draws when asked.
    void SetPageSource(int Count, const QSize &Size, TPagePainter Paint);
    // Records every page a page source would draw (before saving a copy).
    void Materialize();

    // Plays a page on the painter's device from the device's corner. The
    // picture scales itself from its own resolution to the device's; a
    // further scale is added only when the page was recorded at another
    // picture resolution (a saved report from another machine).
    void Play(QPainter &Painter, int Page) const;

    // The resolution pictures are recorded in on this machine, and the
    // one the document's pages were recorded in.
    static int CurrentPictureDpi();
    int PictureDpi() const { return fPictureDpi; }

    // Prints the pages From..To (from 1; 0 for all) on Printer, page size
    // and orientation taken from the document. False with Error set when the
    // printer could not start or ended in error.
    bool Print(QPrinter &Printer, QString &Error, int From = 0, int To = 0) const;
    // Writes the whole document as a PDF file, atomically.
    bool ExportToPdf(const QString &FileName, QString &Error) const;

    // The saved-report file. Load replaces the pages only when the whole
    // file was read and checked; otherwise the document keeps what it had.
    bool SaveToFile(const QString &FileName, QString &Error) const;
    bool LoadFromFile(const QString &FileName, QString &Error);
    // The same checks, on bytes already in memory or on any device.
    bool LoadFromDevice(QIODevice &Device, QString &Error);

    static constexpr quint32 c_FileMagic = 0x5A595245; // "ZYRE"
    static constexpr quint32 c_FileVersion = 1;
    static constexpr quint32 c_MaxPages = 100000;
    static constexpr quint32 c_MaxPageBytes = 64 * 1024 * 1024;
    static constexpr int c_MaxPageLength = 10000; // one metre
    static constexpr quint32 c_MaxPictureDpi = 10000;

private:
    void SetupPaintDevice(QPagedPaintDevice &Device, const QSize &Size) const;
    bool PrintOn(QPainter &Painter, QPagedPaintDevice &Device, int From, int To) const;
    QPicture Record(const QSize &Size, const std::function<void(QPainter &)> &Paint) const;
    // Writes through Write into FileName atomically (owner only when private).
    bool WriteFile(const QString &FileName, QString &Error, const std::function<bool(QIODevice &)> &Write) const;

    QString fTitle;
    bool fPrivate = false;
    int fPictureDpi = CurrentPictureDpi();
    std::vector<QSize> fSizes;
    std::vector<QPicture> fPictures; // recorded pages; empty with a page source
    TPagePainter fSource;
};
