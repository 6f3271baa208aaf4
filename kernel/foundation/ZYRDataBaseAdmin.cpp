// What the console's administration pages do to the database as a whole:
// groups by name with their rights, and copies of the file.
#include "ZYRDataBase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kGroupByName = QStringLiteral("SELECT Group_ID, Authorisations1, AutoCredit FROM tblGroups "
                                            "WHERE GroupName = :name ORDER BY Group_ID LIMIT 1");

// The text of a schema object as the engine keeps it, written the one way:
// comments left out, every run of blanks outside quotes and names made one
// space, none at either end. Quoted text and names stay as they are.
QString NormalSql(const QString &aSql) {
    QString out;
    out.reserve(aSql.size());
    bool blank = false;
    const qsizetype n = aSql.size();
    for (qsizetype i = 0; i < n;) {
        const QChar ch = aSql.at(i);
        if (ch == QLatin1Char('-') && i + 1 < n && aSql.at(i + 1) == QLatin1Char('-')) {
            while (i < n && aSql.at(i) != QLatin1Char('\n'))
                ++i;
            blank = true;
            continue;
        }
        if (ch == QLatin1Char('/') && i + 1 < n && aSql.at(i + 1) == QLatin1Char('*')) {
            const qsizetype end = aSql.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            blank = true;
            continue;
        }
        if (ch.isSpace()) {
            ++i;
            blank = true;
            continue;
        }
        if (blank && !out.isEmpty())
            out += QLatin1Char(' ');
        blank = false;
        const QChar close = ch == QLatin1Char('\'') ? ch
                            : ch == QLatin1Char('"') ? ch
                            : ch == QLatin1Char('`') ? ch
                            : ch == QLatin1Char('[') ? QLatin1Char(']')
                                                     : QChar();
        if (close.isNull()) {
            out += ch;
            ++i;
            continue;
        }
        // A quoted text or name, to its closing mark (a doubled mark inside
        // closes and opens again: the same text).
        qsizetype end = aSql.indexOf(close, i + 1);
        end = end < 0 ? n : end + 1;
        out += QStringView(aSql).mid(i, end - i);
        i = end;
    }
    return out;
}

// Every object of the open database's schema by "type name": the table it
// belongs to and its text (NormalSql; null for the engine's own indices of
// keys). aRows: the rows of the schema, two of one name included.
QMap<QString, QStringList> SchemaObjects(TZYRSqlConnection &aConnection, int &aRows) {
    QMap<QString, QStringList> objects;
    aRows = 0;
    TZYRSqlStatement st(aConnection, QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master"));
    while (st.Next()) {
        ++aRows;
        objects.insert(st.Text(0) + QLatin1Char(' ') + st.Text(1),
                       {st.Text(2), st.IsNull(3) ? QStringLiteral("(none)") : NormalSql(st.Text(3))});
    }
    return objects;
}

// What the schema script makes: read once from a database it creates.
struct TReferenceSchema {
    QMap<QString, QStringList> Objects;
    int Rows = 0;
};
const TReferenceSchema &ReferenceSchema() {
    static const TReferenceSchema reference = [] {
        QTemporaryDir folder;
        if (!folder.isValid())
            throw EZYRException(QStringLiteral("No temporary folder to read the schema in"));
        const QString file = folder.filePath(QStringLiteral("schema.db"));
        const QString password = QStringLiteral("schema");
        TZYRCustomDataBase::CreateDataBase(file, password);
        TZYRSqlConnection connection;
        connection.Open(file, password);
        TReferenceSchema schema;
        schema.Objects = SchemaObjects(connection, schema.Rows);
        return schema;
    }();
    return reference;
}

// Flushes a file, or a folder's entries, to the disk.
void SyncPath(const QString &aPath) {
    const int fd = ::open(QFile::encodeName(aPath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

bool TZYRCustomDataBase::ReadGroupRights(const QString &aGroupName, quint32 &aRights, quint32 &aAutoCredit) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c)
        return false;
    TZYRSqlStatement st(*c, kGroupByName);
    st.Bind(":name", aGroupName);
    if (!st.Next())
        return false;
    aRights = quint32(st.Int64(1));
    aAutoCredit = quint32(st.Int64(2));
    return true;
}

bool TZYRCustomDataBase::SaveGroupRights(const QString &aGroupName, quint32 aRights, quint32 aAutoCredit) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c)
        throw EZYRSqlError(QStringLiteral("Database not ready"), 0);
    if (aGroupName.isEmpty())
        throw EZYRException(QStringLiteral("A group needs a name"));
    TZYRSqlTransaction transaction(*c);
    quint32 id = 0;
    {
        TZYRSqlStatement st(*c, kGroupByName);
        st.Bind(":name", aGroupName);
        if (st.Next())
            id = quint32(st.Int64(0));
    }
    if (id == 0) {
        TZYRSqlStatement st(*c, QStringLiteral("INSERT INTO tblGroups (GroupName, GroupDescription, AutoCredit, "
                                               "Authorisations1, Authorisations2) VALUES (:name, :description, "
                                               ":credit, :rights, :rights)"));
        st.Bind(":name", aGroupName)
            .Bind(":description", QStringLiteral("Défini par l'utilisateur"))
            .Bind(":credit", aAutoCredit)
            .Bind(":rights", aRights);
        st.Exec();
    } else {
        TZYRSqlStatement st(*c, QStringLiteral("UPDATE tblGroups SET AutoCredit = :credit, Authorisations1 = :rights, "
                                               "Authorisations2 = :rights WHERE Group_ID = :id"));
        st.Bind(":credit", aAutoCredit).Bind(":rights", aRights).Bind(":id", id);
        st.Exec();
    }
    transaction.Commit();
    return id == 0;
}

quint32 TZYRCustomDataBase::DeleteGroupByName(const QString &aGroupName) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c)
        return 0;
    TZYRSqlTransaction transaction(*c);
    TZYRSqlStatement st(*c, QStringLiteral("DELETE FROM tblGroups WHERE GroupName = :name"));
    st.Bind(":name", aGroupName);
    const quint32 deleted = st.Exec();
    transaction.Commit();
    return deleted;
}

void TZYRCustomDataBase::BackupTo(const QString &aFileName) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c)
        throw EZYRSqlError(QStringLiteral("Database not ready"), 0);
    const QFileInfo target(aFileName);
    if (!target.dir().exists())
        throw EZYRException(QStringLiteral("Folder not found: ") + target.absolutePath());
    // The copy is made under a name of its own beside the target, which it
    // replaces once complete: an older copy stays whole until then.
    QString temporary;
    {
        QTemporaryFile reserve(target.absoluteFilePath() + QStringLiteral(".XXXXXX.part"));
        if (!reserve.open())
            throw EZYRException(QStringLiteral("Cannot write beside ") + target.absoluteFilePath());
        temporary = reserve.fileName();
    }
    QFile::remove(temporary);
    try {
        c->ExportTo(temporary, fPassword);
    } catch (...) {
        QFile::remove(temporary);
        throw;
    }
    // The copy is what a restore would bring back: it must open and pass
    // the same checks before it replaces anything.
    try {
        CheckDataBaseFile(temporary, fPassword);
    } catch (...) {
        for (const char *extra : {"", "-wal", "-shm", "-journal"})
            QFile::remove(temporary + QLatin1String(extra));
        throw;
    }
    SyncPath(temporary);
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        QFile::remove(temporary);
        throw EZYRException(QStringLiteral("Cannot replace ") + target.absoluteFilePath());
    }
    SyncPath(target.absolutePath());
}

void TZYRCustomDataBase::CheckDataBaseFile(const QString &aFileName, const QString &aPassword) {
    if (!QFileInfo(aFileName).isFile())
        throw EZYRException(QStringLiteral("File not found: ") + aFileName);
    // Opened to be read only: nothing of the copy's own runs meanwhile.
    TZYRSqlConnection connection;
    connection.OpenUntrusted(aFileName, aPassword);
    const int version = connection.UserVersion();
    // Older versions of our schema are brought up to date when opened.
    if (version < 1 || version > c_DataBaseSchemaVersion)
        throw EZYRException(QStringLiteral("Not a database of this program (schema version %1)").arg(version));
    // Exactly the schema the script makes: every table, index, view and
    // trigger with its text, and nothing else. A copy made with the right
    // password could otherwise carry a trigger or a view of its own into use.
    int rows = 0;
    const QMap<QString, QStringList> found = SchemaObjects(connection, rows);
    const TReferenceSchema &wanted = ReferenceSchema();
    for (auto it = wanted.Objects.cbegin(); it != wanted.Objects.cend(); ++it) {
        const auto have = found.constFind(it.key());
        if (have == found.cend())
            throw EZYRException(QStringLiteral("Not a database of this program (%1 missing)").arg(it.key()));
        if (*have != it.value())
            throw EZYRException(QStringLiteral("Not a database of this program (%1 rewritten)").arg(it.key()));
    }
    for (auto it = found.cbegin(); it != found.cend(); ++it)
        if (!wanted.Objects.contains(it.key()))
            throw EZYRException(QStringLiteral("Not a database of this program (%1 added)").arg(it.key().left(200)));
    if (rows != wanted.Rows)
        throw EZYRException(QStringLiteral("Not a database of this program (%1 schema rows)").arg(rows));
    // Every page read and checked: a damaged page fails here (or raises
    // while being read) rather than once the file is in use. A file of the
    // first version is checked in the order its indices were built in (they
    // are rebuilt when it is opened for use).
    if (version == 1)
        connection.UseAsciiNoCase();
    TZYRSqlStatement check(connection, QStringLiteral("PRAGMA integrity_check"));
    if (!check.Next())
        throw EZYRException(QStringLiteral("Integrity check gave no answer"));
    const QString verdict = check.Text(0);
    if (verdict != QLatin1String("ok"))
        throw EZYRException(QStringLiteral("Damaged database: ") + verdict.left(200));
}
