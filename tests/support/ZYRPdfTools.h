#pragma once
// Reads back PDF files written by the reports, through poppler's tools
// (pdfinfo, pdftotext): page count, text, and the place of each word.
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

struct TZYRPdfWord {
    int Page = 0;  // from 1
    QRectF Box;    // in millimetres from the page's top-left corner
    QString Text;
};

namespace ZYRPdf {
// Number of pages, or -1 when the file is not a readable PDF.
int PageCount(const QString &FileName);
// The text of the file (or of one page, from 1), laid out as printed.
QString Text(const QString &FileName, int Page = 0);
// Every word with its box.
QList<TZYRPdfWord> Words(const QString &FileName);
// The page size in millimetres (first page).
QSizeF PageSizeMm(const QString &FileName);
} // namespace ZYRPdf
