#pragma once
// The words of a language file: the values of its section "Words", in file
// order (the key names do not matter), by index.
#include <QObject>
#include <QString>

#include "ZYRCommon.h"

class TZYRLanguage : public QObject {
public:
    explicit TZYRLanguage(QObject *aOwner = nullptr) : QObject(aOwner) {}

    QString LangFile() const { return fLangFile; }
    // Reads the section "Words"; a missing file raises EZYRException
    // "Language file not found :" + path and changes nothing.
    void SetLangFile(const QString &Value);
    int Count() const { return fCount; }
    // Raises EZYRException "Invalid word index" at or beyond Count.
    QString GetWord(quint32 Index) const;

    TZYRArrayOfString Words;

private:
    QString fLangFile;
    int fCount = 0;
};
