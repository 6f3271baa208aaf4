/*
 * Seals and opens small secrets with libsodium's secretbox under one random key per folder.
 * Protect and Unprotect both get the key through MachineKey, which reads it with ReadKey and, for
 * Protect alone, makes one when there is no key file. A protected form is laid out as marker,
 * nonce, authentication tag and ciphertext, so Unprotect finds each part at a fixed offset. The
 * key stays in a stack buffer for the length of the call and is wiped after use.
 */
#include "ZYRProtectedData.h"
#include "ZYRRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <cerrno>
#include <cstring>

#include <sodium.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ZYRProtectedData {
namespace {
const QByteArray kMarker("ZYRP1");

bool InitSodium() {
    // The function-local static runs sodium_init once even with several threads. It returns 1 when
    // the library was already initialised, hence >= 0 rather than == 0.
    static const bool ok = sodium_init() >= 0;
    return ok;
}

void Refuse(const QString &FileName, const char *Why) {
    qWarning("Machine key %s refused: %s", qUtf8Printable(FileName), Why);
}

// The key, from a file that is this user's own and nobody else's to read or
// change: a key others can read opens every secret it sealed.
bool ReadKey(const QString &FileName, unsigned char *Key) {
    // O_NOFOLLOW makes the open fail with ELOOP when the last part of the path is a symbolic link.
    // The checks below use the descriptor, so they concern the very file that is read.
    const int fd = ::open(QFile::encodeName(FileName).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ELOOP)
            Refuse(FileName, "it is a symbolic link");
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && st.st_uid != ::geteuid()) {
        Refuse(FileName, "it belongs to another user");
        ok = false;
    } else if (ok && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        Refuse(FileName, "other users may read or change it (mode must be 0600)");
        ok = false;
    }
    ok = ok && S_ISREG(st.st_mode) && st.st_size == off_t(crypto_secretbox_KEYBYTES) &&
         ::read(fd, Key, crypto_secretbox_KEYBYTES) == ssize_t(crypto_secretbox_KEYBYTES);
    ::close(fd);
    // A short read may already have put part of a key in the caller's buffer.
    if (!ok)
        sodium_memzero(Key, crypto_secretbox_KEYBYTES);
    return ok;
}

// The machine key, created (under a lock, owner-only) when there is none.
bool MachineKey(const QString &Folder, bool Create, unsigned char *Key) {
    const QString name = KeyFileName(Folder);
    if (ReadKey(name, Key))
        return true;
    // A key file that is there but refused or damaged is never replaced:
    // what it sealed would be lost. (A new key appears whole, by rename.)
    if (!Create || QFileInfo(name).exists() || QFileInfo(name).isSymLink() ||
        !ZYRRegistry::MakePrivateFolder(QFileInfo(name).absolutePath()))
        return false;
    QLockFile lock(name + QStringLiteral(".lock"));
    if (!lock.tryLock(10000))
        return false;
    // Another process may have made the key while this one waited for the lock. That key must be
    // used: a second one could not open what the first has sealed.
    if (ReadKey(name, Key))
        return true;
    if (QFile::exists(name))
        return false; // a damaged key file is never replaced: what it sealed would be lost
    const QByteArray tmp = QFile::encodeName(name + QStringLiteral(".new"));
    ::unlink(tmp.constData());
    const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    randombytes_buf(Key, crypto_secretbox_KEYBYTES);
    // fsync comes before the rename so that the final name does not point to an incomplete key
    // after a crash.
    const bool written = ::write(fd, Key, crypto_secretbox_KEYBYTES) == ssize_t(crypto_secretbox_KEYBYTES)
                      && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(tmp.constData(), QFile::encodeName(name).constData()) != 0) {
        ::unlink(tmp.constData());
        sodium_memzero(Key, crypto_secretbox_KEYBYTES);
        return false;
    }
    return true;
}
} // namespace

QString KeyFileName(const QString &Folder) {
    const QString folder = Folder.isEmpty() ? ZYRRegistry::RegistryFolder() : Folder;
    return QDir(folder).filePath(QStringLiteral("machine.key"));
}

QByteArray Protect(const QByteArray &Clear, const QString &Folder) {
    if (!InitSodium())
        return QByteArray();
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!MachineKey(Folder, true, key))
        return QByteArray();
    // With a 5-byte marker, a 24-byte nonce and a 16-byte tag, a 10-byte secret gives 55 bytes. An
    // empty secret still gives 45, so it cannot be confused with the empty result of a failure.
    QByteArray out(kMarker.size() + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + Clear.size(), '\0');
    std::memcpy(out.data(), kMarker.constData(), size_t(kMarker.size()));
    auto *nonce = reinterpret_cast<unsigned char *>(out.data() + kMarker.size());
    // Each call needs a fresh nonce, since repeating one under the same key breaks secretbox's
    // secrecy.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(Clear.constData()),
                          (unsigned long long)Clear.size(), nonce, key);
    sodium_memzero(key, sizeof key);
    return out;
}

bool Unprotect(const QByteArray &Protected, QByteArray &Clear, const QString &Folder) {
    Clear.clear();
    const qsizetype head = kMarker.size() + crypto_secretbox_NONCEBYTES;
    // The length is checked before any offset is used; below 45 bytes the size of the clear text
    // would be negative.
    if (!InitSodium() || !Protected.startsWith(kMarker) || Protected.size() < head + qsizetype(crypto_secretbox_MACBYTES))
        return false;
    unsigned char key[crypto_secretbox_KEYBYTES];
    // No key is created here: a new one could not open anything sealed earlier.
    if (!MachineKey(Folder, false, key))
        return false;
    const auto *nonce = reinterpret_cast<const unsigned char *>(Protected.constData() + kMarker.size());
    const qsizetype sealed = Protected.size() - head;
    QByteArray clear(sealed - qsizetype(crypto_secretbox_MACBYTES), '\0');
    const bool ok = crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(clear.data()),
                                               nonce + crypto_secretbox_NONCEBYTES,
                                               (unsigned long long)sealed, nonce, key) == 0;
    sodium_memzero(key, sizeof key);
    if (ok)
        Clear = clear;
    return ok;
}
}
