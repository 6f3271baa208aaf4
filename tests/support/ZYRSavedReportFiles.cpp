/*
 * Streams a header with the page's size and checksum, then the page itself.
 */
#include "ZYRSavedReportFiles.h"

#include <QDataStream>
#include <QIODevice>

#include "ZYRReportDocument.h"

QByteArray ZYRSavedReportOfOnePage(const QByteArray &Page) {
    QByteArray file;
    QDataStream s(&file, QIODevice::WriteOnly);
    s << TZYRReportDocument::c_FileMagic << TZYRReportDocument::c_FileVersion << quint32(1) << quint32(0)
      << qint32(2100) << qint32(2970) << quint32(Page.size()) << TZYRReportDocument::PageChecksum(Page);
    // Raw, because streaming a QByteArray would put a length of its own before the bytes.
    s.writeRawData(Page.constData(), int(Page.size()));
    return file;
}
