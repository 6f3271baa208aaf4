/*
 * Loads the words of a language file into a list and serves them by index, checked against a
 * separately kept count.
 */
#include "ZYRLanguage.h"
#include "ZYRException.h"
#include "ZYRIniFile.h"

#include <QFileInfo>

void TZYRLanguage::SetLangFile(const QString &Value) {
    if (Value == fLangFile)
        return;
    if (!QFileInfo(Value).isFile())
        throw EZYRException(QStringLiteral("Language file not found :") + Value);
    // Stays zero until the reading has finished, so an exception midway leaves GetWord refusing
    // every index.
    fCount = 0;
    const QString section = QStringLiteral("Words");
    const TZYRIniFile ini(Value);
    const QStringList keys = ini.ReadSection(section);
    Words.clear();
    for (const QString &key : keys)
        Words.append(ini.ReadString(section, key));
    fLangFile = Value;
    fCount = int(keys.size());
}

QString TZYRLanguage::GetWord(quint32 Index) const {
    if (Index >= quint32(fCount))
        throw EZYRException(QStringLiteral("Invalid word index"));
    return Words.at(Index);
}
