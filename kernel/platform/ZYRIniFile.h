#pragma once
// An INI file as the kernel reads and writes it: sections and keys keep the
// order of the file, names are found without regard to case (the first of
// equal names wins) and keep their spelling. The text is read as UTF-8 when
// it is valid UTF-8 (a byte-order mark is skipped), else as Windows-1252;
// it is written as UTF-8. Each write goes to the file at once.
#include <QList>
#include <QString>
#include <QStringList>

class TZYRIniFile {
public:
    explicit TZYRIniFile(const QString &aFileName);

    QString FileName() const { return fFileName; }
    // Names in file order.
    QStringList ReadSections() const;
    QStringList ReadSection(const QString &Section) const;
    bool SectionExists(const QString &Section) const;
    bool ValueExists(const QString &Section, const QString &Key) const;
    QString ReadString(const QString &Section, const QString &Key, const QString &Default = QString()) const;
    // Sets the value (adding the section and key at the end when missing)
    // and rewrites the file; raises EZYRException when it cannot be written.
    void WriteString(const QString &Section, const QString &Key, const QString &Value);
    // The same without writing the file; UpdateFile writes it.
    void SetString(const QString &Section, const QString &Key, const QString &Value);
    void UpdateFile() const;

    // The text of a file read as above; empty when it cannot be read.
    static QString ReadText(const QString &FileName);

private:
    struct TKey {
        QString Name;
        QString Value;
    };
    struct TSection {
        QString Name;
        QList<TKey> Keys;
    };
    const TSection *FindSection(const QString &Name) const;

    QString fFileName;
    QList<TSection> fSections;
};
