/*
 * Loads a language file's lines and an INI section's key names when their file names are set, and
 * answers lookups from those lists in memory.
 */
#include "ZYRTranslator.h"
#include "ZYRIniFile.h"
#include "ZYRTextForm.h"

#include <QFileInfo>

void TZYRTranslator::SetFileName(const QString &Value) {
    // Only the name is compared: a file changed on disk is not read again until another name has
    // been set.
    if (Value == fFileName)
        return;
    fFileName = Value;
    if (QFileInfo(Value).isFile())
        fTranslate = ZYRText::SplitLines(TZYRIniFile::ReadText(Value));
    else
        fTranslate.clear();
}

void TZYRTranslator::SetIniFile(const QString &Value) {
    if (Value == fIniFile)
        return;
    fIniFile = Value;
    if (QFileInfo(Value).isFile())
        fIniValues = TZYRIniFile(Value).ReadSection(QStringLiteral("STRINGS"));
    else
        fIniValues.clear();
}

QString TZYRTranslator::Value(const QString &Name) const {
    return ZYRText::Value(fTranslate, Name);
}

QString TZYRTranslator::Txt(quint32 Index) const {
    return Index < quint32(fIniValues.size()) ? fIniValues.at(Index) : QString();
}
