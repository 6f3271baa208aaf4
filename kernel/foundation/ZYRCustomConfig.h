#pragma once
// The base of the registry-backed settings stores (workstation and console):
// typed reads and writes of one value at a time under HKEY_LOCAL_MACHINE.
// Nothing is cached: each call opens its own accessor, does its one access
// and closes it, so that two stores (or another program) see each other's
// writes at once. No read, write or delete lets an error through: a read
// gives the caller's default, a write or delete answers false.
#include <QDateTime>
#include <QObject>
#include <QString>

#include <memory>

#include "ZYRRegistry.h"

class TZYRCustomConfig : public QObject {
public:
    explicit TZYRCustomConfig(QObject *aOwner = nullptr);

    // While the component's properties are being loaded from a stored form
    // description, writes store nothing and answer false.
    bool Loading() const { return fLoading; }
    void SetLoading(bool Value) { fLoading = Value; }

    // Reads open the key with creation (a read leaves its key behind) and
    // give Default when the value is missing, of another type or unreachable.
    bool ReadBoolean(const QString &ValueName, const QString &KeyPath, bool Default) const;
    qint32 ReadInteger(const QString &ValueName, const QString &KeyPath, qint32 Default) const;
    QString ReadString(const QString &ValueName, const QString &KeyPath, const QString &Default) const;
    double ReadFloat(const QString &ValueName, const QString &KeyPath, double Default) const;
    QDateTime ReadDate(const QString &ValueName, const QString &KeyPath, const QDateTime &Default) const;
    QDateTime ReadDateTime(const QString &ValueName, const QString &KeyPath, const QDateTime &Default) const;
    QDateTime ReadTime(const QString &ValueName, const QString &KeyPath, const QDateTime &Default) const;
    // Bytes copied into Buffer; 0 when the value does not exist (Buffer left
    // untouched); -1 when it cannot be read (other type, larger than BufSize,
    // key not reachable).
    int ReadBinary(const QString &ValueName, const QString &KeyPath, void *Buffer, int BufSize) const;
    // The whole binary value, whatever its size; empty when it is missing
    // or cannot be read.
    QByteArray ReadBinaryValue(const QString &ValueName, const QString &KeyPath) const;

    bool WriteBoolean(const QString &ValueName, const QString &KeyPath, bool Value);
    bool WriteInteger(const QString &ValueName, const QString &KeyPath, qint32 Value);
    bool WriteString(const QString &ValueName, const QString &KeyPath, const QString &Value);
    bool WriteFloat(const QString &ValueName, const QString &KeyPath, double Value);
    bool WriteDate(const QString &ValueName, const QString &KeyPath, const QDateTime &Value);
    bool WriteDateTime(const QString &ValueName, const QString &KeyPath, const QDateTime &Value);
    bool WriteTime(const QString &ValueName, const QString &KeyPath, const QDateTime &Value);
    bool WriteBinary(const QString &ValueName, const QString &KeyPath, const void *Buffer, int BufSize);

    // The key with all its sub-keys and values; false when it is missing.
    bool DeleteKey(const QString &KeyPath);
    // False when the value or its key is missing.
    bool DeleteValue(const QString &ValueName, const QString &KeyPath);

    // New accessors rooted at HKEY_LOCAL_MACHINE / HKEY_CURRENT_USER with the
    // given access mask; these alone may raise.
    static std::unique_ptr<TZYRRegistry> CreateHKLM(quint32 Access);
    static std::unique_ptr<TZYRRegistry> CreateHKCU(quint32 Access);

private:
    template <class F>
    bool Write(const QString &KeyPath, F &&Action);
    template <class T, class F>
    T Read(const QString &ValueName, const QString &KeyPath, const T &Default, F &&Action) const;

    bool fLoading = false;
};
