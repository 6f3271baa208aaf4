#include "ZYRPdfTools.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>
#include <QTextDocumentFragment>

namespace {
QString Run(const QString &Program, const QStringList &Arguments) {
    QProcess process;
    process.start(Program, Arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}
constexpr double c_MmPerPoint = 25.4 / 72.0;
} // namespace

int ZYRPdf::PageCount(const QString &FileName) {
    const QString info = Run(QStringLiteral("pdfinfo"), {FileName});
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"),
                                                         QRegularExpression::MultilineOption).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QSizeF ZYRPdf::PageSizeMm(const QString &FileName) {
    const QString info = Run(QStringLiteral("pdfinfo"), {FileName});
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^Page size:\\s+([\\d.]+) x ([\\d.]+) pts"),
                                                         QRegularExpression::MultilineOption).match(info);
    if (!m.hasMatch())
        return QSizeF();
    return QSizeF(m.captured(1).toDouble() * c_MmPerPoint, m.captured(2).toDouble() * c_MmPerPoint);
}

QString ZYRPdf::Text(const QString &FileName, int Page) {
    QStringList args{QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8")};
    if (Page > 0)
        args << QStringLiteral("-f") << QString::number(Page) << QStringLiteral("-l") << QString::number(Page);
    args << FileName << QStringLiteral("-");
    return Run(QStringLiteral("pdftotext"), args);
}

QList<TZYRPdfWord> ZYRPdf::Words(const QString &FileName) {
    const QString html = Run(QStringLiteral("pdftotext"),
                             {QStringLiteral("-bbox"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), FileName,
                              QStringLiteral("-")});
    QList<TZYRPdfWord> words;
    static const QRegularExpression pageRe(QStringLiteral("<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" "
                                                          "xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    int page = 0;
    for (auto it = pageRe.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            ++page;
            continue;
        }
        TZYRPdfWord w;
        w.Page = page;
        w.Box = QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()) * c_MmPerPoint,
                       QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()) * c_MmPerPoint);
        w.Text = QTextDocumentFragment::fromHtml(m.captured(5)).toPlainText();
        words.append(w);
    }
    return words;
}
