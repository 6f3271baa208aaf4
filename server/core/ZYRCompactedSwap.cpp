/*
 * Puts the compacted copy in the database's place by renames, after checks on the files alone.
 * ZYRSwapCompactedCopy looks for a copy, then a lock, then signs that the copy is stale, and these
 * early returns leave the database untouched. After that the database moves to the backup name
 * before the copy takes its name, so the old content can be put back.
 */
#include "ZYRCompactedSwap.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

QString ZYRCompactedName(const QString &aDataBaseFile) {
    return aDataBaseFile.left(aDataBaseFile.size() - 4) + QStringLiteral("COMPACTED.mdb");
}

QString ZYRBackupName(const QString &aDataBaseFile) {
    const QFileInfo fi(aDataBaseFile);
    const QString suffix = fi.suffix();
    // For zyr_db.mdb the suffix has 3 characters, so 4 are cut with the dot, giving zyr_db.BAK. A
    // name without a suffix just gains .BAK.
    const QString stem = suffix.isEmpty() ? aDataBaseFile : aDataBaseFile.left(aDataBaseFile.size() - suffix.size() - 1);
    return stem + QStringLiteral(".BAK");
}

bool ZYRDataBaseLocked(const QString &aDataBaseFile) {
    const QByteArray path = QFile::encodeName(aDataBaseFile);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The lock bytes of the database engine: pending, reserved and shared.
    struct flock lk = {};
    // Asking about a write lock also finds shared locks, and the query itself locks nothing. With
    // no conflict, l_type comes back as F_UNLCK.
    lk.l_type = F_WRLCK;
    lk.l_whence = SEEK_SET;
    lk.l_start = 0x40000000;
    lk.l_len = 512;
    bool locked = false;
    if (::fcntl(fd, F_OFD_GETLK, &lk) == 0)
        locked = lk.l_type != F_UNLCK;
    ::close(fd);
    return locked;
}

bool ZYRHotJournal(const QString &aDataBaseFile) {
    for (const char *ext : {"-journal", "-wal"}) {
        const QFileInfo fi(aDataBaseFile + QLatin1String(ext));
        if (fi.exists() && fi.size() > 0)
            return true;
    }
    return false;
}

namespace {
void SyncFolder(const QString &aFile) {
    const QByteArray dir = QFile::encodeName(QFileInfo(aFile).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
} // namespace

bool ZYRDurableRename(const QString &aFrom, const QString &aTo) {
    if (::rename(QFile::encodeName(aFrom).constData(), QFile::encodeName(aTo).constData()) != 0)
        return false;
    SyncFolder(aTo);
    return true;
}

TZYRSwapResult ZYRSwapCompactedCopy(const QString &aDataBaseFile, QString &aDetail) {
    aDetail.clear();
    const QString compacted = ZYRCompactedName(aDataBaseFile);
    const QFileInfo copy(compacted);
    if (!copy.exists())
        return srNoCopy;
    const QFileInfo db(aDataBaseFile);
    if (db.exists() && ZYRDataBaseLocked(aDataBaseFile))
        return srKept;
    if (db.exists() && (copy.lastModified() < db.lastModified() || ZYRHotJournal(aDataBaseFile))) {
        const QString aside = compacted + QLatin1Char('.') +
                              QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) +
                              QStringLiteral(".old");
        // An empty detail with srSetAside means that the rename failed and the copy still has its
        // old name.
        aDetail = ZYRDurableRename(compacted, aside) ? aside : QString();
        return srSetAside;
    }
    const QString backup = ZYRBackupName(aDataBaseFile);
    if (db.exists() && !ZYRDurableRename(aDataBaseFile, backup))
        return srKept;
    if (ZYRDurableRename(compacted, aDataBaseFile)) {
        // The old database is deleted only once the copy bears its name.
        QFile::remove(backup);
        return srSwapped;
    }
    // QFileInfo caches its answer, so this still tells whether a database existed before it was
    // moved to the backup name. A refresh here would skip the restore.
    if (db.exists())
        ZYRDurableRename(backup, aDataBaseFile);
    QFile::remove(compacted);
    return srRestored;
}
