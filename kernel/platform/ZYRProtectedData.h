#pragma once
// Secrets kept on this machine in protected form: sealed with a random key of
// the machine (libsodium's secretbox), so that the stored form never holds
// the secret in clear. The key is 32 random bytes in the file "machine.key"
// beside the registry hive files, readable and writable by its owner only
// (0600); it is created on first use. A key file of another user, or one
// that others may read or change, is refused (and reported on the
// program's warning output): nothing is sealed or opened with it.
#include <QByteArray>
#include <QString>

namespace ZYRProtectedData {
// The key file of a folder; an empty Folder means the registry's folder.
QString KeyFileName(const QString &Folder = QString());
// The protected form of Clear: a marker, a random nonce and the sealed bytes.
// An empty result means the key could not be had (unreadable folder).
QByteArray Protect(const QByteArray &Clear, const QString &Folder = QString());
// Opens a protected form; false (and Clear emptied) when the form is not one
// of ours, was altered, or was sealed with another machine's key.
bool Unprotect(const QByteArray &Protected, QByteArray &Clear, const QString &Folder = QString());
}
