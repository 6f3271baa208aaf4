#pragma once
// The version strings of a program or library file: the ten named strings
// of its French / Windows-1252 table (translation "040C04E4"), as the build
// stamps them into every deliverable (cmake/ZYRVersionInfo.cmake:
// zyr_stamp_version). Setting App reads the file at once; a string missing
// from the file leaves its property as it was.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

// The names of the strings, in the order they are read.
inline const QStringList InfoStr = {
    QStringLiteral("CompanyName"),    QStringLiteral("FileDescription"),  QStringLiteral("FileVersion"),
    QStringLiteral("InternalName"),   QStringLiteral("LegalCopyright"),   QStringLiteral("LegalTradeMarks"),
    QStringLiteral("OriginalFileName"), QStringLiteral("ProductName"),    QStringLiteral("ProductVersion"),
    QStringLiteral("Comments")};

// The only table read: French (040C), Windows-1252 (04E4).
inline const QString c_VersionTranslation = QStringLiteral("040C04E4");

class TZYRCustomVersionInfo : public QObject {
public:
    explicit TZYRCustomVersionInfo(QObject *aOwner = nullptr) : QObject(aOwner) {}

    QString App() const { return fApp; }
    // Stores the path and reads the file at once (also when unchanged).
    void SetApp(const QString &Value);
    // Reads the strings of the file named by App into the fields.
    void Setup();

protected:
    QString fFileDescription;
    QString fCompanyName;
    QString fInternalName;
    QString fOriginalFileName;
    QString fComments;
    QString fFileVersion;
    QString fProductVersion;
    QString fProductName;
    QString fLegalCopyright;
    QString fLegalTradeMarks;
    QString fApp;

private:
    QString *FieldOf(const QString &Name);
};

class TZYRVersionInfo : public TZYRCustomVersionInfo {
public:
    explicit TZYRVersionInfo(QObject *aOwner = nullptr) : TZYRCustomVersionInfo(aOwner) {}
    QString CompanyName() const { return fCompanyName; }
    QString FileDescription() const { return fFileDescription; }
    QString FileVersion() const { return fFileVersion; }
    QString InternalName() const { return fInternalName; }
    QString LegalCopyright() const { return fLegalCopyright; }
    QString LegalTradeMarks() const { return fLegalTradeMarks; }
    QString OriginalFileName() const { return fOriginalFileName; }
    QString ProductName() const { return fProductName; }
    QString ProductVersion() const { return fProductVersion; }
    QString Comments() const { return fComments; }
};

namespace ZYRVersionInfo {
using TZYRVersionStrings = QList<QPair<QString, QString>>;
// The block the build writes into a file, for a translation and its strings.
QByteArray Block(const QString &Translation, const TZYRVersionStrings &Strings);
// The strings of the file's block for Translation; False when the file
// cannot be read or holds no such block.
bool ReadStrings(const QString &FileName, const QString &Translation, TZYRVersionStrings &Strings);
}
