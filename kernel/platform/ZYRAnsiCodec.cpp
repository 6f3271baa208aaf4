#include "ZYRAnsiCodec.h"

#include <QStringView>
#include <algorithm>

namespace {
// Code points of the bytes 0x80..0x9F; the rest of the code page is Latin-1.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char EncodeUnit(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == c)
            return static_cast<char>(0x80 + i);
    return '?';
}
}

namespace ZYRAnsi {
QByteArray Encode(const QString &Text) {
    QByteArray out;
    out.reserve(Text.size());
    const qsizetype n = Text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = Text.at(i);
        if (c.isHighSurrogate() && i + 1 < n && Text.at(i + 1).isLowSurrogate()) {
            out.append('?');
            ++i;
            continue;
        }
        out.append(EncodeUnit(c.unicode()));
    }
    return out;
}

QString Decode(const QByteArray &Bytes) {
    // Every byte is its own code point but for 0x80 to 0x9F: the library's
    // converter takes the text in one pass, and those few are put right.
    QString out = QString::fromLatin1(Bytes);
    const unsigned char *b = reinterpret_cast<const unsigned char *>(Bytes.constData());
    QChar *d = nullptr;
    constexpr qsizetype c_Block = 4096; // blocks of plain ASCII are passed over whole
    for (qsizetype from = 0, n = Bytes.size(); from < n; from += c_Block) {
        const qsizetype to = std::min(n, from + c_Block);
        if (QtPrivate::isAscii(QLatin1StringView(Bytes.constData() + from, to - from)))
            continue;
        for (qsizetype i = from; i < to; ++i) {
            if (b[i] < 0x80 || b[i] > 0x9F)
                continue;
            if (!d)
                d = out.data();
            d[i] = QChar(kHigh[b[i] - 0x80]);
        }
    }
    return out;
}
}
