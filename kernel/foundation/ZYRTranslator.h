#pragma once
// A language file kept in memory as its lines (name=value lines can be read
// by name), and the key names of the section "STRINGS" of an INI file, by
// index. Language files may be UTF-8 or Windows-1252.
#include <QObject>
#include <QString>
#include <QStringList>

class TZYRTranslator : public QObject {
public:
    explicit TZYRTranslator(QObject *aOwner = nullptr) : QObject(aOwner) {}

    QString FileName() const { return fFileName; }
    // Loads the whole file into Translate (emptied when the file does not
    // exist); the same name again does nothing.
    void SetFileName(const QString &Value);
    QString IniFile() const { return fIniFile; }
    // Reads the key names of the section "STRINGS", in file order.
    void SetIniFile(const QString &Value);
    QString LanguageName() const { return fLanguageName; }
    void SetLanguageName(const QString &Value) { fLanguageName = Value; }
    const QStringList &Translate() const { return fTranslate; }
    // The value of the first "name=value" line of Translate whose name
    // matches (any case); empty when there is none.
    QString Value(const QString &Name) const;
    // The key name at Index of the section "STRINGS"; empty beyond the list.
    QString Txt(quint32 Index) const;

private:
    QString fFileName;
    QString fLanguageName;
    QStringList fTranslate;
    QString fIniFile;
    QStringList fIniValues;
};
