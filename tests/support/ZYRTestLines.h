#pragma once
// Saved key=value lines with one line changed, for the tests that feed a
// damaged form to a loader.
#include <QString>
#include <QStringList>

namespace ZYRTestLines {

// aLines with the first line of aKey given aValue, or removed when aValue is
// a null string.
inline QStringList WithValue(QStringList aLines, const QString &aKey, const QString &aValue) {
    for (int i = 0; i < aLines.size(); ++i)
        if (aLines[i].startsWith(aKey + QLatin1Char('='))) {
            if (aValue.isNull())
                aLines.removeAt(i);
            else
                aLines[i] = aKey + QLatin1Char('=') + aValue;
            break;
        }
    return aLines;
}

} // namespace ZYRTestLines
