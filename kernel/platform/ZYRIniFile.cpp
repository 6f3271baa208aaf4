/*
 * Holds an INI file in memory as ordered lists of sections and keys, and answers every lookup from
 * that copy. The constructor parses the text that ReadText decodes; names are then compared
 * without regard to case. SetString changes the memory only, while WriteString also calls
 * UpdateFile, which writes the whole file anew from the lists. Comments and blank lines are not
 * kept, so they disappear at the first write, as does whatever was changed on disk after the
 * object was constructed.
 */
#include "ZYRIniFile.h"
#include "ZYRAnsiCodec.h"
#include "ZYRException.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

// A file that cannot be opened gives the same empty text as an empty file, so the constructor ends
// with no sections and raises nothing.
QString TZYRIniFile::ReadText(const QString &FileName) {
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // Stateless makes a sequence cut off at the end of the bytes count as an error instead of
    // being held back for a further call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding takes place in this conversion to QString, so hasError means something only
    // after it.
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    // One invalid sequence sends the whole text through Windows-1252: a lone byte 0xE9 between
    // ASCII letters is not UTF-8 and is read as "é".
    return ZYRAnsi::Decode(bytes);
}

TZYRIniFile::TZYRIniFile(const QString &aFileName) : fFileName(aFileName) {
    const QString text = ReadText(aFileName);
    TSection *current = nullptr;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')))
            continue;
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            const QString name = trimmed.mid(1, trimmed.size() - 2).trimmed();
            // A section written twice continues the first one.
            current = const_cast<TSection *>(FindSection(name));
            if (!current) {
                fSections.append({name, {}});
                // Taken again after the append, which may move the sections in memory; a pointer
                // obtained before it must not be used any more.
                current = &fSections.last();
            }
            continue;
        }
        // Lines ahead of the first section header belong nowhere and are dropped.
        if (!current)
            continue;
        // Only the first equals sign separates: "a=b=c" is key "a" with value "b=c". A line
        // without one becomes a key with an empty value, and is written back as "a=".
        const qsizetype eq = trimmed.indexOf(QLatin1Char('='));
        const QString key = (eq < 0 ? trimmed : trimmed.left(eq)).trimmed();
        const QString value = eq < 0 ? QString() : trimmed.mid(eq + 1).trimmed();
        if (!key.isEmpty())
            current->Keys.append({key, value});
    }
}

const TZYRIniFile::TSection *TZYRIniFile::FindSection(const QString &Name) const {
    for (const TSection &s : fSections)
        if (s.Name.compare(Name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

QStringList TZYRIniFile::ReadSections() const {
    QStringList out;
    for (const TSection &s : fSections)
        out << s.Name;
    return out;
}

// A repeated key is listed once, in its first spelling, although the section keeps each
// occurrence.
QStringList TZYRIniFile::ReadSection(const QString &Section) const {
    QStringList out;
    if (const TSection *s = FindSection(Section)) {
        for (const TKey &k : s->Keys) {
            bool seen = false;
            for (const QString &o : out)
                seen = seen || o.compare(k.Name, Qt::CaseInsensitive) == 0;
            if (!seen)
                out << k.Name;
        }
    }
    return out;
}

bool TZYRIniFile::SectionExists(const QString &Section) const {
    return FindSection(Section) != nullptr;
}

bool TZYRIniFile::ValueExists(const QString &Section, const QString &Key) const {
    if (const TSection *s = FindSection(Section))
        for (const TKey &k : s->Keys)
            if (k.Name.compare(Key, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

// The first occurrence of a repeated key wins, the same one that SetString changes. Default stands
// in for a missing section or key only; a key present with no value gives an empty string.
QString TZYRIniFile::ReadString(const QString &Section, const QString &Key, const QString &Default) const {
    if (const TSection *s = FindSection(Section))
        for (const TKey &k : s->Keys)
            if (k.Name.compare(Key, Qt::CaseInsensitive) == 0)
                return k.Value;
    return Default;
}

void TZYRIniFile::WriteString(const QString &Section, const QString &Key, const QString &Value) {
    SetString(Section, Key, Value);
    UpdateFile();
}

void TZYRIniFile::SetString(const QString &Section, const QString &Key, const QString &Value) {
    // Line breaks inside a value would become lines of their own.
    QString value = Value;
    value.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    TSection *s = const_cast<TSection *>(FindSection(Section));
    if (!s) {
        fSections.append({Section, {}});
        s = &fSections.last();
    }
    bool found = false;
    for (TKey &k : s->Keys) {
        if (k.Name.compare(Key, Qt::CaseInsensitive) == 0) {
            // The key keeps the spelling and position it already had; a new key goes to the end of
            // its section.
            k.Value = value;
            found = true;
            break;
        }
    }
    if (!found)
        s->Keys.append({Key, value});
}

void TZYRIniFile::UpdateFile() const {
    QString text;
    for (const TSection &s : fSections) {
        text += QLatin1Char('[') + s.Name + QStringLiteral("]\r\n");
        for (const TKey &k : s.Keys)
            text += k.Name + QLatin1Char('=') + k.Value + QStringLiteral("\r\n");
        text += QStringLiteral("\r\n");
    }
    // The former file stays until commit succeeds, so a failed write does not leave half a file.
    // The text is written as UTF-8 without a byte order mark, also when it was read as
    // Windows-1252.
    QSaveFile f(fFileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0 || !f.commit())
        throw EZYRException(QStringLiteral("Impossible d'écrire le fichier \"%1\" : %2").arg(fFileName, f.errorString()));
}
