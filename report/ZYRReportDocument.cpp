/*
 * Holds a report's pages as sizes plus either recorded operations or a painter that draws them on
 * demand, and sends them to printers, PDF files and the saved-report file. Printing, PDF export,
 * saving and playing all fetch pages through Page, so they work the same in both states. While a
 * source is set, fPages stays empty and fSizes alone gives the page count; Materialize turns one
 * state into the other. Files are written through WriteFile, and a loaded file replaces the pages
 * only once all of it has been checked.
 */
#include "ZYRReportDocument.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>

#include <array>

namespace {

// LoadFromDevice subtracts these two sizes from the bytes it has, so they must match what
// SaveToFile streams.
constexpr qint64 c_HeaderBytes = 4 * 4; // magic, version, page count, title length
constexpr qint64 c_PageEntryBytes = 4 * 4; // width, height, length, checksum
// SaveToFile cuts the title to this length, and LoadFromDevice refuses a longer one.
constexpr quint32 c_MaxTitleBytes = 64 * 1024;

// A page of 2100 by 2970 units becomes 210 by 297 mm. The orientation stays Portrait even for a
// wide page, whose width and height already say it; ExactMatch keeps an unusual size from being
// replaced by a nearby standard one.
QPageLayout PageLayoutFor(const QSize &Size) {
    const QPageSize pageSize(QSizeF(Size.width() / 10.0, Size.height() / 10.0), QPageSize::Millimeter,
                             QString(), QPageSize::ExactMatch);
    return QPageLayout(pageSize, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

} // namespace

QFont ZYRReportFont(double Points, bool Bold, bool Italic, const QString &Family) {
    QFont font(Family.isEmpty() ? QStringLiteral("DejaVu Sans") : Family);
    // 10 points give 10 * 254 / 72 = 35.3, so 35 units, or 3.5 mm. The floor of 1 is there because
    // Qt refuses a pixel size of zero or less.
    font.setPixelSize(qMax(1, qRound(Points * c_ReportUnitsPerInch / 72.0)));
    font.setBold(Bold);
    font.setItalic(Italic);
    // Pages are played on devices of any resolution: no hinting tied to one.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QSize TZYRReportDocument::PageSize(int Page) const {
    // The A4 fallback also gives Print and ExportToPdf a paper size when the document has no page.
    if (Page < 0 || Page >= PageCount())
        return c_ReportA4Portrait;
    return fSizes[size_t(Page)];
}

// Recorded pages come first. A page drawn by the source is not kept, so each call draws it again.
TZYRReportPage TZYRReportDocument::Page(int Page) const {
    if (Page < 0 || Page >= PageCount())
        return TZYRReportPage();
    if (!fPages.empty())
        return fPages[size_t(Page)];
    if (!fSource)
        return TZYRReportPage();
    return TZYRReportPage::Record(fSizes[size_t(Page)], [this, Page](QPainter &Painter) { fSource(Painter, Page); });
}

void TZYRReportDocument::Clear() {
    // The title and the private flag survive.
    fPartial = false;
    fSizes.clear();
    fPages.clear();
    fSource = nullptr;
}

void TZYRReportDocument::AddPage(const QSize &Size, const std::function<void(QPainter &)> &Paint) {
    // With a source still set, fPages would hold one page against several sizes, and Page would
    // index past its end. Recording the source's pages first keeps both lists the same length.
    Materialize();
    fSizes.push_back(Size);
    fPages.push_back(TZYRReportPage::Record(Size, Paint));
}

void TZYRReportDocument::SetPageSource(int Count, const QSize &Size, TPagePainter Paint) {
    Clear();
    fSizes.assign(size_t(qMax(0, Count)), Size);
    fSource = std::move(Paint);
}

void TZYRReportDocument::Materialize() {
    if (!fSource)
        return;
    // Pages are gathered aside because Page asks the source only while fPages is empty; filling
    // fPages directly would break the second call.
    std::vector<TZYRReportPage> pages;
    pages.reserve(fSizes.size());
    for (int i = 0; i < PageCount(); ++i)
        pages.push_back(Page(i));
    fPages = std::move(pages);
    fSource = nullptr;
}

void TZYRReportDocument::Play(QPainter &Painter, int Page) const {
    // The parameter hides the method of the same name, hence this->. The scale is added to the
    // painter's own transform: at 96 dpi, 254 units cover 96 pixels.
    const TZYRReportPage page = this->Page(Page);
    Painter.save();
    // Pages are in tenths of a millimetre: the one scale to the device.
    if (const QPaintDevice *device = Painter.device())
        Painter.scale(device->logicalDpiX() / double(c_ReportUnitsPerInch),
                      device->logicalDpiY() / double(c_ReportUnitsPerInch));
    page.Play(Painter);
    Painter.restore();
}

void TZYRReportDocument::SetupPaintDevice(QPagedPaintDevice &Device, const QSize &Size) const {
    Device.setPageLayout(PageLayoutFor(Size));
}

bool TZYRReportDocument::PrintOn(QPainter &Painter, QPagedPaintDevice &Device, int From, int To) const {
    // The caller has set the first page's layout and begun the painter, which opens that page.
    // newPage is therefore called only between pages, after any change of size, since a layout
    // applies from the next page on. An empty range draws nothing and succeeds.
    for (int page = From; page <= To; ++page) {
        if (page > From) {
            if (PageSize(page) != PageSize(page - 1))
                SetupPaintDevice(Device, PageSize(page));
            if (!Device.newPage())
                return false;
        }
        Play(Painter, page);
    }
    return true;
}

bool TZYRReportDocument::Print(QPrinter &Printer, QString &Error, int From, int To) const {
    // A range chosen in the printer's settings counts only when the caller gave none.
    if (From <= 0 && To <= 0 && Printer.printRange() == QPrinter::PageRange) {
        From = Printer.fromPage();
        To = Printer.toPage();
    }
    // From 1-based to 0-based, clamped at the end: pages 2 to 9 of a 4-page document become 1 to
    // 3.
    const int first = From > 0 ? From - 1 : 0;
    const int last = To > 0 ? qMin(To, PageCount()) - 1 : PageCount() - 1;
    // Puts the origin at the paper's corner, where Play starts, instead of inside the printer's
    // margins.
    Printer.setFullPage(true);
    SetupPaintDevice(Printer, PageSize(first));
    QPainter painter;
    if (!painter.begin(&Printer)) {
        Error = QStringLiteral("Impossible de démarrer l'impression");
        return false;
    }
    // A range starting past the last page draws nothing and is not an error.
    const bool ok = first > last || PrintOn(painter, Printer, first, last);
    painter.end();
    if (!ok || Printer.printerState() == QPrinter::Error || Printer.printerState() == QPrinter::Aborted) {
        Error = QStringLiteral("L'impression a échoué");
        return false;
    }
    return true;
}

bool TZYRReportDocument::WriteFile(const QString &FileName, QString &Error,
                                   const std::function<bool(QIODevice &)> &Write) const {
    // QSaveFile writes to a temporary file that replaces the target on commit, so a failure leaves
    // an existing file as it was.
    QSaveFile file(FileName);
    bool ok = file.open(QIODevice::WriteOnly);
    // Set before Write puts any page content in the file.
    if (ok && fPrivate)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ok = ok && Write(file) && file.commit();
    if (!ok) {
        file.cancelWriting();
        Error = QStringLiteral("Impossible d'écrire le fichier \"%1\" : %2").arg(FileName, file.errorString());
    }
    return ok;
}

bool TZYRReportDocument::ExportToPdf(const QString &FileName, QString &Error) const {
    return WriteFile(FileName, Error, [this](QIODevice &Device) {
        QPdfWriter writer(&Device);
        writer.setTitle(fTitle);
        writer.setCreator(QStringLiteral("zyr"));
        // The layout must be set before begin, which opens the first page.
        SetupPaintDevice(writer, PageSize(0));
        QPainter painter;
        bool ok = painter.begin(&writer);
        if (ok)
            ok = PrintOn(painter, writer, 0, PageCount() - 1);
        // Ending the painter completes the PDF, so it must come before WriteFile commits.
        painter.end();
        return ok;
    });
}

bool TZYRReportDocument::SaveToFile(const QString &FileName, QString &Error) const {
    // Every page is recorded before the file is opened: the entries, with lengths and checksums,
    // precede the page bytes, and a source then draws each page once. A page too large for
    // LoadFromDevice to accept is refused here.
    std::vector<TZYRReportPage> pages;
    pages.reserve(fSizes.size());
    for (int i = 0; i < PageCount(); ++i) {
        pages.push_back(Page(i));
        if (quint64(pages.back().Data().size()) > c_MaxPageBytes) {
            Error = QStringLiteral("Impossible d'enregistrer \"%1\" : la page %2 est trop chargée").arg(FileName).arg(i + 1);
            return false;
        }
    }
    return WriteFile(FileName, Error, [&](QIODevice &Device) {
        const QByteArray title = fTitle.toUtf8().left(int(c_MaxTitleBytes));
        QDataStream out(&Device);
        // Fixed to the same version as in LoadFromDevice, whatever Qt the program runs with.
        out.setVersion(QDataStream::Qt_6_4);
        out << c_FileMagic << c_FileVersion << quint32(pages.size()) << quint32(title.size());
        // Raw bytes, without the length QDataStream would add, since the header already gives it.
        out.writeRawData(title.constData(), int(title.size()));
        for (size_t i = 0; i < pages.size(); ++i)
            out << qint32(fSizes[i].width()) << qint32(fSizes[i].height()) << quint32(pages[i].Data().size())
                << PageChecksum(pages[i].Data());
        for (const TZYRReportPage &page : pages)
            out.writeRawData(page.Data().constData(), int(page.Data().size()));
        return out.status() == QDataStream::Ok;
    });
}

bool TZYRReportDocument::LoadFromFile(const QString &FileName, QString &Error) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) {
        Error = QStringLiteral("Impossible d'ouvrir le fichier \"%1\" : %2").arg(FileName, file.errorString());
        return false;
    }
    if (!LoadFromDevice(file, Error)) {
        Error = QStringLiteral("Le fichier \"%1\" n'est pas un état enregistré lisible : %2").arg(FileName, Error);
        return false;
    }
    return true;
}

bool TZYRReportDocument::LoadFromDevice(QIODevice &Device, QString &Error) {
    // Every length read from the file is checked against what the file
    // still holds before anything is allocated for it.
    const qint64 total = Device.size() - Device.pos();
    // Eight bytes hold the magic and version, enough to name an unknown or older format before the
    // full header is required.
    if (total < 8) {
        Error = QStringLiteral("fichier trop court");
        return false;
    }
    QDataStream in(&Device);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0, version = 0;
    in >> magic >> version;
    if (magic != c_FileMagic) {
        Error = QStringLiteral("format inconnu");
        return false;
    }
    if (version == c_PictureFileVersion) {
        Error = QStringLiteral("cet état a été enregistré par une version précédente du programme, dont le format "
                               "n'est plus lu ; enregistrez-le de nouveau depuis l'aperçu de la console");
        return false;
    }
    if (version != c_FileVersion) {
        Error = QStringLiteral("version %1 non prise en charge").arg(version);
        return false;
    }
    if (total < c_HeaderBytes) {
        Error = QStringLiteral("fichier trop court");
        return false;
    }
    quint32 count = 0, titleBytes = 0;
    in >> count >> titleBytes;
    qint64 left = total - c_HeaderBytes;
    // Two pages and a 10-byte title need 2 * 16 + 10 = 42 bytes after the header. This bounds the
    // vectors allocated below.
    if (count > c_MaxPages || titleBytes > c_MaxTitleBytes || qint64(titleBytes) > left ||
        qint64(count) * c_PageEntryBytes > left - qint64(titleBytes)) {
        Error = QStringLiteral("en-tête incohérent avec la taille du fichier");
        return false;
    }
    QByteArray title(qsizetype(titleBytes), Qt::Uninitialized);
    if (in.readRawData(title.data(), int(titleBytes)) != int(titleBytes)) {
        Error = QStringLiteral("fichier tronqué");
        return false;
    }
    // What remains must be exactly the pages' bytes.
    left -= qint64(titleBytes) + qint64(count) * c_PageEntryBytes;

    std::vector<QSize> sizes(count);
    std::vector<quint32> lengths(count), checksums(count);
    // 64 bits, since the largest count times the largest page is far beyond 32.
    qint64 sum = 0;
    for (quint32 i = 0; i < count; ++i) {
        qint32 width = 0, height = 0;
        quint32 length = 0, checksum = 0;
        in >> width >> height >> length >> checksum;
        if (width <= 0 || height <= 0 || width > c_MaxPageLength || height > c_MaxPageLength ||
            length > c_MaxPageBytes) {
            Error = QStringLiteral("page %1 invalide").arg(i + 1);
            return false;
        }
        sizes[i] = QSize(width, height);
        lengths[i] = length;
        checksums[i] = checksum;
        sum += length;
    }
    // Extra bytes are refused as well as missing ones. Past this point the lengths add up to what
    // the file holds, so the page buffers are bounded by it.
    if (in.status() != QDataStream::Ok || sum != left) {
        Error = sum > left ? QStringLiteral("fichier tronqué")
                           : QStringLiteral("taille des pages incohérente avec la taille du fichier");
        return false;
    }

    std::vector<TZYRReportPage> pages(count);
    for (quint32 i = 0; i < count; ++i) {
        QByteArray bytes(qsizetype(lengths[i]), Qt::Uninitialized);
        if (in.readRawData(bytes.data(), int(lengths[i])) != int(lengths[i])) {
            Error = QStringLiteral("fichier tronqué");
            return false;
        }
        // Checked before the operations are read, so damage is reported as such.
        if (PageChecksum(bytes) != checksums[i]) {
            Error = QStringLiteral("page %1 endommagée (somme de contrôle)").arg(i + 1);
            return false;
        }
        QString why;
        if (!TZYRReportPage::FromData(bytes, sizes[i], pages[i], why)) {
            Error = QStringLiteral("page %1 illisible : %2").arg(i + 1).arg(why);
            return false;
        }
    }

    // Members change only from here on, so every earlier return leaves the document untouched.
    // Dropping the source keeps Materialize from drawing over the loaded pages.
    fTitle = QString::fromUtf8(title);
    fPartial = false;
    fSizes = std::move(sizes);
    fPages = std::move(pages);
    fSource = nullptr;
    return true;
}

quint32 TZYRReportDocument::PageChecksum(const QByteArray &Data) {
    // Built once, at the first call: entry n is the remainder of byte n after eight one-bit steps,
    // so the loop below takes a whole byte at a time.
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // Starts with all bits set and is inverted at the end, so an empty page gives 0.
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : Data)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}
