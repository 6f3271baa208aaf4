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

namespace {

constexpr qint64 c_HeaderBytes = 5 * 4; // magic, version, picture resolution, page count, title length
constexpr qint64 c_PageEntryBytes = 3 * 4; // width, height, picture length
constexpr quint32 c_MaxTitleBytes = 64 * 1024;

QPageLayout PageLayoutFor(const QSize &Size) {
    const QPageSize pageSize(QSizeF(Size.width() / 10.0, Size.height() / 10.0), QPageSize::Millimeter,
                             QString(), QPageSize::ExactMatch);
    return QPageLayout(pageSize, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

} // namespace

QFont ZYRReportFont(double Points, bool Bold, bool Italic, const QString &Family) {
    QFont font(Family.isEmpty() ? QStringLiteral("DejaVu Sans") : Family);
    font.setPixelSize(qMax(1, qRound(Points * c_ReportUnitsPerInch / 72.0)));
    font.setBold(Bold);
    font.setItalic(Italic);
    // Pages are played on devices of any resolution: no hinting tied to one.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QSize TZYRReportDocument::PageSize(int Page) const {
    if (Page < 0 || Page >= PageCount())
        return c_ReportA4Portrait;
    return fSizes[size_t(Page)];
}

QPicture TZYRReportDocument::Page(int Page) const {
    if (Page < 0 || Page >= PageCount())
        return QPicture();
    if (!fPictures.empty())
        return fPictures[size_t(Page)];
    if (!fSource)
        return QPicture();
    return Record(fSizes[size_t(Page)], [this, Page](QPainter &Painter) { fSource(Painter, Page); });
}

int TZYRReportDocument::CurrentPictureDpi() {
    return QPicture().logicalDpiX();
}

QPicture TZYRReportDocument::Record(const QSize &Size, const std::function<void(QPainter &)> &Paint) const {
    // Lengths in tenths of a millimetre go through this one scale into the
    // picture's resolution.
    QPicture picture;
    {
        QPainter painter(&picture);
        painter.scale(fPictureDpi / double(c_ReportUnitsPerInch), fPictureDpi / double(c_ReportUnitsPerInch));
        if (Paint)
            Paint(painter);
    }
    const double toPicture = fPictureDpi / double(c_ReportUnitsPerInch);
    picture.setBoundingRect(QRect(0, 0, qRound(Size.width() * toPicture), qRound(Size.height() * toPicture)));
    return picture;
}

void TZYRReportDocument::Clear() {
    fPictureDpi = CurrentPictureDpi();
    fSizes.clear();
    fPictures.clear();
    fSource = nullptr;
}

void TZYRReportDocument::AddPage(const QSize &Size, const std::function<void(QPainter &)> &Paint) {
    Materialize();
    fSizes.push_back(Size);
    fPictures.push_back(Record(Size, Paint));
}

void TZYRReportDocument::SetPageSource(int Count, const QSize &Size, TPagePainter Paint) {
    Clear();
    fSizes.assign(size_t(qMax(0, Count)), Size);
    fSource = std::move(Paint);
}

void TZYRReportDocument::Materialize() {
    if (!fSource)
        return;
    std::vector<QPicture> pictures;
    pictures.reserve(fSizes.size());
    for (int i = 0; i < PageCount(); ++i)
        pictures.push_back(Page(i));
    fPictures = std::move(pictures);
    fSource = nullptr;
}

void TZYRReportDocument::Play(QPainter &Painter, int Page) const {
    const QPicture picture = this->Page(Page);
    Painter.save();
    const int current = CurrentPictureDpi();
    if (current != fPictureDpi && fPictureDpi > 0)
        Painter.scale(current / double(fPictureDpi), current / double(fPictureDpi));
    Painter.drawPicture(0, 0, picture);
    Painter.restore();
}

void TZYRReportDocument::SetupPaintDevice(QPagedPaintDevice &Device, const QSize &Size) const {
    Device.setPageLayout(PageLayoutFor(Size));
}

bool TZYRReportDocument::PrintOn(QPainter &Painter, QPagedPaintDevice &Device, int From, int To) const {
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
    if (From <= 0 && To <= 0 && Printer.printRange() == QPrinter::PageRange) {
        From = Printer.fromPage();
        To = Printer.toPage();
    }
    const int first = From > 0 ? From - 1 : 0;
    const int last = To > 0 ? qMin(To, PageCount()) - 1 : PageCount() - 1;
    Printer.setFullPage(true);
    SetupPaintDevice(Printer, PageSize(first));
    QPainter painter;
    if (!painter.begin(&Printer)) {
        Error = QStringLiteral("Impossible de démarrer l'impression");
        return false;
    }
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
    QSaveFile file(FileName);
    bool ok = file.open(QIODevice::WriteOnly);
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
        SetupPaintDevice(writer, PageSize(0));
        QPainter painter;
        bool ok = painter.begin(&writer);
        if (ok)
            ok = PrintOn(painter, writer, 0, PageCount() - 1);
        painter.end();
        return ok;
    });
}

bool TZYRReportDocument::SaveToFile(const QString &FileName, QString &Error) const {
    return WriteFile(FileName, Error, [this](QIODevice &Device) {
        std::vector<QByteArray> pages;
        pages.reserve(fSizes.size());
        for (int i = 0; i < PageCount(); ++i) {
            const QPicture picture = Page(i);
            pages.emplace_back(picture.data(), qsizetype(picture.size()));
        }
        const QByteArray title = fTitle.toUtf8().left(int(c_MaxTitleBytes));
        QDataStream out(&Device);
        out.setVersion(QDataStream::Qt_6_4);
        out << c_FileMagic << c_FileVersion << quint32(fPictureDpi) << quint32(pages.size()) << quint32(title.size());
        out.writeRawData(title.constData(), int(title.size()));
        for (size_t i = 0; i < pages.size(); ++i)
            out << qint32(fSizes[i].width()) << qint32(fSizes[i].height()) << quint32(pages[i].size());
        for (const QByteArray &bytes : pages)
            out.writeRawData(bytes.constData(), int(bytes.size()));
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
    if (total < c_HeaderBytes) {
        Error = QStringLiteral("fichier trop court");
        return false;
    }
    QDataStream in(&Device);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0, version = 0, dpi = 0, count = 0, titleBytes = 0;
    in >> magic >> version >> dpi >> count >> titleBytes;
    if (magic != c_FileMagic) {
        Error = QStringLiteral("format inconnu");
        return false;
    }
    if (version != c_FileVersion) {
        Error = QStringLiteral("version %1 non prise en charge").arg(version);
        return false;
    }
    if (dpi == 0 || dpi > c_MaxPictureDpi) {
        Error = QStringLiteral("résolution des pages invalide");
        return false;
    }
    qint64 left = total - c_HeaderBytes;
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
    left -= qint64(titleBytes) + qint64(count) * c_PageEntryBytes;

    std::vector<QSize> sizes(count);
    std::vector<quint32> lengths(count);
    qint64 sum = 0;
    for (quint32 i = 0; i < count; ++i) {
        qint32 width = 0, height = 0;
        quint32 length = 0;
        in >> width >> height >> length;
        if (width <= 0 || height <= 0 || width > c_MaxPageLength || height > c_MaxPageLength ||
            length > c_MaxPageBytes) {
            Error = QStringLiteral("page %1 invalide").arg(i + 1);
            return false;
        }
        sizes[i] = QSize(width, height);
        lengths[i] = length;
        sum += length;
    }
    if (in.status() != QDataStream::Ok || sum != left) {
        Error = sum > left ? QStringLiteral("fichier tronqué")
                           : QStringLiteral("taille des pages incohérente avec la taille du fichier");
        return false;
    }

    std::vector<QPicture> pictures;
    pictures.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        QByteArray bytes(qsizetype(lengths[i]), Qt::Uninitialized);
        if (in.readRawData(bytes.data(), int(lengths[i])) != int(lengths[i])) {
            Error = QStringLiteral("fichier tronqué");
            return false;
        }
        QPicture picture;
        if (!bytes.isEmpty()) {
            picture.setData(bytes.constData(), uint(bytes.size()));
            // Playing the page checks the picture's own header and checksum.
            QPicture probe;
            QPainter painter(&probe);
            if (!picture.play(&painter)) {
                Error = QStringLiteral("page %1 illisible").arg(i + 1);
                return false;
            }
        }
        pictures.push_back(picture);
    }

    fTitle = QString::fromUtf8(title);
    fPictureDpi = int(dpi);
    fSizes = std::move(sizes);
    fPictures = std::move(pictures);
    fSource = nullptr;
    return true;
}
