/*
 * Turns each typed read, write or delete into one short visit to the registry. Two private
 * templates carry the shared steps: create an accessor, open the key, act, and turn an exception
 * into the caller's default or false. The typed methods pass in just the one call that differs,
 * while the binary reads and the deletes spell the steps out themselves. The loading flag stops
 * writes alone; reads and deletes go on regardless.
 */
#include "ZYRCustomConfig.h"

TZYRCustomConfig::TZYRCustomConfig(QObject *aOwner) : QObject(aOwner) {}

// The caller owns the accessor through the unique_ptr, so it is released on every way out,
// exceptions included.
std::unique_ptr<TZYRRegistry> TZYRCustomConfig::CreateHKLM(quint32 Access) {
    auto reg = std::make_unique<TZYRRegistry>(Access);
    reg->SetRootKey(rkLocalMachine);
    return reg;
}

std::unique_ptr<TZYRRegistry> TZYRCustomConfig::CreateHKCU(quint32 Access) {
    auto reg = std::make_unique<TZYRRegistry>(Access);
    reg->SetRootKey(rkCurrentUser);
    return reg;
}

// The type of Default fixes the type returned. Action runs only once the key is open and the value
// is known to exist; an exception from it ends in Default, just as a missing value does.
template <class T, class F>
T TZYRCustomConfig::Read(const QString &ValueName, const QString &KeyPath, const T &Default, F &&Action) const {
    try {
        auto reg = CreateHKLM(c_KeyAllAccess);
        if (!reg->OpenKey(KeyPath, true) || !reg->ValueExists(ValueName))
            return Default;
        return Action(*reg);
    } catch (...) {
        return Default;
    }
}

template <class F>
bool TZYRCustomConfig::Write(const QString &KeyPath, F &&Action) {
    // Tested before the registry is touched, so a refused write does not even create the key.
    if (fLoading)
        return false;
    try {
        auto reg = CreateHKLM(c_KeyAllAccess);
        if (!reg->OpenKey(KeyPath, true))
            return false;
        // Action has no result of its own: returning without an exception counts as stored.
        Action(*reg);
        return true;
    } catch (...) {
        return false;
    }
}

bool TZYRCustomConfig::ReadBoolean(const QString &ValueName, const QString &KeyPath, bool Default) const {
    return Read(ValueName, KeyPath, Default, [&](TZYRRegistry &r) { return r.ReadBool(ValueName); });
}

qint32 TZYRCustomConfig::ReadInteger(const QString &ValueName, const QString &KeyPath, qint32 Default) const {
    return Read(ValueName, KeyPath, Default, [&](TZYRRegistry &r) { return r.ReadInteger(ValueName); });
}

QString TZYRCustomConfig::ReadString(const QString &ValueName, const QString &KeyPath, const QString &Default) const {
    return Read(ValueName, KeyPath, Default, [&](TZYRRegistry &r) { return r.ReadString(ValueName); });
}

double TZYRCustomConfig::ReadFloat(const QString &ValueName, const QString &KeyPath, double Default) const {
    return Read(ValueName, KeyPath, Default, [&](TZYRRegistry &r) { return r.ReadFloat(ValueName); });
}

// Dates, times and date-times share one form of storage. Neither part is stripped here, so the
// caller must ignore the one it does not want.
QDateTime TZYRCustomConfig::ReadDate(const QString &ValueName, const QString &KeyPath, const QDateTime &Default) const {
    return ReadDateTime(ValueName, KeyPath, Default);
}

QDateTime TZYRCustomConfig::ReadDateTime(const QString &ValueName, const QString &KeyPath, const QDateTime &Default) const {
    return Read(ValueName, KeyPath, Default, [&](TZYRRegistry &r) { return r.ReadDateTime(ValueName); });
}

QDateTime TZYRCustomConfig::ReadTime(const QString &ValueName, const QString &KeyPath, const QDateTime &Default) const {
    return ReadDateTime(ValueName, KeyPath, Default);
}

int TZYRCustomConfig::ReadBinary(const QString &ValueName, const QString &KeyPath, void *Buffer, int BufSize) const {
    // Read would not do here, since it gives one answer for every failure, while this method tells
    // a missing value (0) from one that cannot be read (-1).
    try {
        auto reg = CreateHKLM(c_KeyAllAccess);
        if (!reg->OpenKey(KeyPath, true))
            return -1;
        if (!reg->ValueExists(ValueName))
            return 0;
        return reg->ReadBinaryData(ValueName, Buffer, BufSize);
    } catch (...) {
        return -1;
    }
}

QByteArray TZYRCustomConfig::ReadBinaryValue(const QString &ValueName, const QString &KeyPath) const {
    try {
        auto reg = CreateHKLM(c_KeyAllAccess);
        if (!reg->OpenKey(KeyPath, true) || !reg->ValueExists(ValueName))
            return QByteArray();
        return reg->ReadBinaryData(ValueName);
    } catch (...) {
        return QByteArray();
    }
}

bool TZYRCustomConfig::WriteBoolean(const QString &ValueName, const QString &KeyPath, bool Value) {
    // The action may capture its arguments by reference because Write runs it before returning and
    // does not keep it.
    return Write(KeyPath, [&](TZYRRegistry &r) { r.WriteBool(ValueName, Value); });
}

bool TZYRCustomConfig::WriteInteger(const QString &ValueName, const QString &KeyPath, qint32 Value) {
    return Write(KeyPath, [&](TZYRRegistry &r) { r.WriteInteger(ValueName, Value); });
}

bool TZYRCustomConfig::WriteString(const QString &ValueName, const QString &KeyPath, const QString &Value) {
    return Write(KeyPath, [&](TZYRRegistry &r) { r.WriteString(ValueName, Value); });
}

bool TZYRCustomConfig::WriteFloat(const QString &ValueName, const QString &KeyPath, double Value) {
    return Write(KeyPath, [&](TZYRRegistry &r) { r.WriteFloat(ValueName, Value); });
}

bool TZYRCustomConfig::WriteDate(const QString &ValueName, const QString &KeyPath, const QDateTime &Value) {
    return WriteDateTime(ValueName, KeyPath, Value);
}

bool TZYRCustomConfig::WriteDateTime(const QString &ValueName, const QString &KeyPath, const QDateTime &Value) {
    return Write(KeyPath, [&](TZYRRegistry &r) { r.WriteDateTime(ValueName, Value); });
}

bool TZYRCustomConfig::WriteTime(const QString &ValueName, const QString &KeyPath, const QDateTime &Value) {
    return WriteDateTime(ValueName, KeyPath, Value);
}

bool TZYRCustomConfig::WriteBinary(const QString &ValueName, const QString &KeyPath, const void *Buffer, int BufSize) {
    // A negative size would make QByteArray search for a terminating zero instead of using a
    // length. A null Buffer is accepted only with size 0, which writes an empty value.
    if (BufSize < 0 || (BufSize > 0 && !Buffer))
        return false;
    const QByteArray bytes(static_cast<const char *>(Buffer), BufSize);
    return Write(KeyPath, [&](TZYRRegistry &r) { r.WriteBinaryData(ValueName, bytes); });
}

bool TZYRCustomConfig::DeleteKey(const QString &KeyPath) {
    try {
        auto reg = CreateHKLM(c_KeyAllAccess);
        return reg->DeleteKey(KeyPath);
    } catch (...) {
        return false;
    }
}

bool TZYRCustomConfig::DeleteValue(const QString &ValueName, const QString &KeyPath) {
    try {
        auto reg = CreateHKLM(c_KeyAllAccess);
        // Opened without creation, so that deleting from a missing key does not leave a new key
        // behind; the value is tried only if the key opened.
        return reg->OpenKey(KeyPath, false) && reg->DeleteValue(ValueName);
    } catch (...) {
        return false;
    }
}
