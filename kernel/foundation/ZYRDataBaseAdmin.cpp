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

// The tables, views and triggers of the open database by "type name", the
// tables and views with their column names (lower case).
QMap<QString, QStringList> SchemaObjects(TZYRSqlConnection &aConnection) {
    QMap<QString, QStringList> objects;
    {
        TZYRSqlStatement st(aConnection, QStringLiteral("SELECT type, name FROM sqlite_master WHERE type IN "
                                                        "('table', 'view', 'trigger') AND name NOT LIKE 'sqlite%'"));
        while (st.Next())
            objects.insert(st.Text(0) + QLatin1Char(' ') + st.Text(1).toLower(), {});
    }
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        if (it.key().startsWith(QLatin1String("trigger ")))
            continue;
        QString name = it.key().section(QLatin1Char(' '), 1);
        name.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        TZYRSqlStatement st(aConnection, QStringLiteral("PRAGMA table_info(\"%1\")").arg(name));
        while (st.Next())
            it.value() << st.Text(1).toLower();
    }
    return objects;
}

// What the schema script makes: read once from a database it creates.
const QMap<QString, QStringList> &ReferenceSchema() {
    static const QMap<QString, QStringList> reference = [] {
        QTemporaryDir folder;
        if (!folder.isValid())
            throw EZYRException(QStringLiteral("No temporary folder to read the schema in"));
        const QString file = folder.filePath(QStringLiteral("schema.db"));
        const QString password = QStringLiteral("schema");
        TZYRCustomDataBase::CreateDataBase(file, password);
        TZYRSqlConnection connection;
        connection.Open(file, password);
        return SchemaObjects(connection);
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
    TZYRSqlConnection connection;
    connection.Open(aFileName, aPassword);
    const int version = connection.UserVersion();
    // Older versions of our schema are brought up to date when opened.
    if (version < 1 || version > c_DataBaseSchemaVersion)
        throw EZYRException(QStringLiteral("Not a database of this program (schema version %1)").arg(version));
    // Every table, view and trigger of the schema, each table and view with
    // its columns.
    const QMap<QString, QStringList> found = SchemaObjects(connection);
    const QMap<QString, QStringList> &wanted = ReferenceSchema();
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        const auto have = found.constFind(it.key());
        if (have == found.cend())
            throw EZYRException(QStringLiteral("Not a database of this program (%1 missing)").arg(it.key()));
        for (const QString &column : it.value())
            if (!have->contains(column))
                throw EZYRException(QStringLiteral("Not a database of this program (%1.%2 missing)").arg(it.key(), column));
    }
    // Every page read and checked: a damaged page fails here (or raises
    // while being read) rather than once the file is in use.
    TZYRSqlStatement check(connection, QStringLiteral("PRAGMA integrity_check"));
    if (!check.Next())
        throw EZYRException(QStringLiteral("Integrity check gave no answer"));
    const QString verdict = check.Text(0);
    if (verdict != QLatin1String("ok"))
        throw EZYRException(QStringLiteral("Damaged database: ") + verdict.left(200));
}
