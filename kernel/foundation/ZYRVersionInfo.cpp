/*
 * Finds a block of named version strings inside a file and copies the known ones into the fields
 * of a component. Block defines the layout: the marker, the translation, then names and values in
 * turn, each ended by a NUL. ReadStrings searches the file for the marker and lets ParseBlock try
 * each hit until one parses for the wanted translation. Setup runs this for the App path and
 * stores what it finds through FieldOf.
 */
#include "ZYRVersionInfo.h"

#include <QFile>

namespace ZYRVersionInfo {
namespace {
// Put together at run time, so that the reader's own file does not carry a
// marker of its own.
QByteArray Marker() {
    QByteArray m("ZYRVERSION");
    m.append("INFO:");
    return m;
}

constexpr qsizetype kMaxBlock = 65536;

// The text that starts at Pos, up to its NUL; False when there is none
// within the block's reach.
bool TextAt(const char *Data, qsizetype Size, qsizetype &Pos, QByteArray &Text) {
    // The reach counts from Pos for each text, so a text at offset 100 must end before offset
    // 65636.
    const qsizetype limit = qMin(Size, Pos + kMaxBlock);
    for (qsizetype i = Pos; i < limit; ++i) {
        if (Data[i] == '\0') {
            Text = QByteArray(Data + Pos, i - Pos);
            // Pos moves past the NUL, ready for the next text; on failure Pos and Text stay as
            // they were.
            Pos = i + 1;
            return true;
        }
    }
    return false;
}

bool ParseBlock(const char *Data, qsizetype Size, qsizetype Pos, const QString &Translation,
                TZYRVersionStrings &Strings) {
    QByteArray translation;
    if (!TextAt(Data, Size, Pos, translation) || QString::fromLatin1(translation).compare(Translation, Qt::CaseInsensitive) != 0)
        return false;
    // Gathered apart, so a block that breaks off halfway leaves the caller's Strings untouched.
    TZYRVersionStrings found;
    for (;;) {
        QByteArray name, value;
        if (!TextAt(Data, Size, Pos, name))
            return false;
        // Only an empty name ends the list; an empty value is an ordinary entry.
        if (name.isEmpty())
            break;
        if (!TextAt(Data, Size, Pos, value))
            return false;
        found.append({QString::fromUtf8(name), QString::fromUtf8(value)});
    }
    Strings = found;
    return true;
}
} // namespace

QByteArray Block(const QString &Translation, const TZYRVersionStrings &Strings) {
    QByteArray out = Marker();
    out.append(Translation.toLatin1()).append('\0');
    for (const auto &s : Strings)
        out.append(s.first.toUtf8()).append('\0').append(s.second.toUtf8()).append('\0');
    // The extra NUL reads back as the empty name that ends the list.
    out.append('\0');
    return out;
}

bool ReadStrings(const QString &FileName, const QString &Translation, TZYRVersionStrings &Strings) {
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray copy;
    const char *data = nullptr;
    const qsizetype size = f.size();
    // The mapping lasts only while f is open, so parsing must finish in this function.
    if (uchar *mapped = f.map(0, size)) {
        data = reinterpret_cast<const char *>(mapped);
    } else {
        copy = f.readAll();
        data = copy.constData();
    }
    if (!data || size <= 0)
        return false;
    const QByteArray marker = Marker();
    const QByteArrayView view(data, size);
    // Resumes one byte after a failed hit, so a stray marker or another translation does not end
    // the search.
    for (qsizetype at = view.indexOf(marker); at >= 0; at = view.indexOf(marker, at + 1)) {
        if (ParseBlock(data, size, at + marker.size(), Translation, Strings))
            return true;
    }
    return false;
}
} // namespace ZYRVersionInfo

void TZYRCustomVersionInfo::SetApp(const QString &Value) {
    fApp = Value;
    Setup();
}

QString *TZYRCustomVersionInfo::FieldOf(const QString &Name) {
    // Must stay in the order of InfoStr: "FileVersion" has index 2 and so gives fFileVersion.
    QString *fields[] = {&fCompanyName,  &fFileDescription,  &fFileVersion, &fInternalName,   &fLegalCopyright,
                         &fLegalTradeMarks, &fOriginalFileName, &fProductName, &fProductVersion, &fComments};
    const qsizetype i = InfoStr.indexOf(Name);
    return i < 0 ? nullptr : fields[i];
}

void TZYRCustomVersionInfo::Setup() {
    if (fApp.isEmpty())
        return;
    ZYRVersionInfo::TZYRVersionStrings strings;
    if (!ZYRVersionInfo::ReadStrings(fApp, c_VersionTranslation, strings))
        return;
    for (const QString &name : InfoStr) {
        // The first entry wins when a name occurs twice.
        for (const auto &s : strings) {
            if (s.first == name) {
                *FieldOf(name) = s.second;
                break;
            }
        }
    }
}
