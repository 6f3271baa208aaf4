#pragma once
// Text on the wire travels in the "system ANSI code page" of the original
// workstations, Windows-1252. The conversion is a table of our own so that it
// does not depend on the locale or the codecs of the machine.
#include <QByteArray>
#include <QString>

namespace ZYRAnsi {
// Characters that Windows-1252 cannot hold become '?', one per character
// (a surrogate pair is one character).
QByteArray Encode(const QString &Text);
// Every byte maps to one character; the five bytes that Windows-1252 leaves
// unassigned map to the control characters of the same value.
QString Decode(const QByteArray &Bytes);
}
