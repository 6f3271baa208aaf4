#pragma once
// The registry of the original machines, as a typed store of our own.
//
// A hive (HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER) is a tree of keys; a key
// holds values and sub-keys and exists on its own, with or without values.
// Key and value names are compared without regard to case and keep the case
// they were created with; keys and values keep the order they were added in.
// Values are typed: REG_SZ, REG_EXPAND_SZ, REG_DWORD and REG_BINARY are kept
// apart, and a read of the wrong type fails.
//
// Key paths use "\" as the separator. A path that begins with "\" starts at
// the root of the hive; any other path starts at the key currently open (the
// root when none is).
//
// Two backends keep the hives: one JSON file per hive (the default: the folder
// comes from ZYR_REGISTRY_DIR, else the user's configuration folder), and an
// in-memory store for tests, which can refuse access or fail writes.
//
// TZYRRegistry is the raw accessor: OpenKey/KeyExists/DeleteKey/DeleteValue
// answer with a Boolean, while value reads and writes raise ERegistryException
// when the value is missing, of another type, or cannot be stored.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "ZYRException.h"

class ERegistryException : public EZYRException {
public:
    using EZYRException::EZYRException;
};

enum TZYRRootKey { rkLocalMachine, rkCurrentUser };

enum TZYRRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

// Access masks, with the values of the original platform.
inline constexpr quint32 c_KeyQueryValue = 0x0001;
inline constexpr quint32 c_KeySetValue = 0x0002;
inline constexpr quint32 c_KeyCreateSubKey = 0x0004;
inline constexpr quint32 c_KeyEnumerateSubKeys = 0x0008;
inline constexpr quint32 c_KeyRead = 0x20019;
inline constexpr quint32 c_KeyWrite = 0x20006;
inline constexpr quint32 c_KeyAllAccess = 0xF003F;

// One value of a key.
struct TZYRRegValue {
    QString Name;
    TZYRRegDataType Type = rdUnknown;
    QString Text;      // rdString, rdExpandString
    quint32 Number = 0; // rdInteger
    QByteArray Bytes;  // rdBinary
    // The size in bytes the original would report: a string counts its
    // UTF-16 units and the terminating zero.
    int DataSize() const;
};

// One key: its values and sub-keys, both in insertion order.
struct TZYRRegKeyNode {
    QString Name;
    std::vector<TZYRRegValue> Values;
    std::vector<TZYRRegKeyNode> Keys;

    TZYRRegKeyNode *FindKey(const QString &aName);
    const TZYRRegKeyNode *FindKey(const QString &aName) const;
    TZYRRegValue *FindValue(const QString &aName);
    const TZYRRegValue *FindValue(const QString &aName) const;
    // Follows Path (names, without separators) from this key.
    TZYRRegKeyNode *Walk(const QStringList &Path);
    const TZYRRegKeyNode *Walk(const QStringList &Path) const;
    // The same, creating the missing keys.
    TZYRRegKeyNode *WalkCreate(const QStringList &Path);
    bool operator==(const TZYRRegKeyNode &Other) const;
};

// Where the hives are kept. Read runs Action on the current content of the
// hive; Modify runs it on a working copy and stores the copy when Action
// returns true. Both return false, with a reason in Error, when the hive
// cannot be reached (access refused, unreadable file) or not stored; a
// Modify that fails leaves the hive as it was.
class TZYRRegistryBackend {
public:
    virtual ~TZYRRegistryBackend() = default;
    virtual bool Read(TZYRRootKey Root, const std::function<void(const TZYRRegKeyNode &)> &Action,
                      QString *Error) = 0;
    virtual bool Modify(TZYRRootKey Root, const std::function<bool(TZYRRegKeyNode &)> &Action,
                        QString *Error) = 0;
};

// The hives as JSON files in one folder, "HKEY_LOCAL_MACHINE.json" and
// "HKEY_CURRENT_USER.json", owner-only (0600). A change is written to a new
// file that replaces the old one at once, under a lock file, so that another
// process never sees half a file and two writers do not lose each other's
// changes; a file changed by another process is read again before use. A file
// that cannot be parsed is left untouched and the hive is unreachable.
class TZYRFileRegistryBackend : public TZYRRegistryBackend {
public:
    explicit TZYRFileRegistryBackend(const QString &aFolder);
    ~TZYRFileRegistryBackend() override;
    QString Folder() const;
    QString HiveFileName(TZYRRootKey Root) const;
    bool Read(TZYRRootKey Root, const std::function<void(const TZYRRegKeyNode &)> &Action,
              QString *Error) override;
    bool Modify(TZYRRootKey Root, const std::function<bool(TZYRRegKeyNode &)> &Action,
                QString *Error) override;

private:
    struct TPrivate;
    std::unique_ptr<TPrivate> d;
};

// The hives in memory, for tests. AccessDenied makes every access fail as for
// a user without rights; FailWrites makes every change fail to be stored.
class TZYRMemoryRegistryBackend : public TZYRRegistryBackend {
public:
    TZYRMemoryRegistryBackend();
    ~TZYRMemoryRegistryBackend() override;
    void SetAccessDenied(bool Value);
    void SetFailWrites(bool Value);
    bool AccessDenied() const;
    bool FailWrites() const;
    bool Read(TZYRRootKey Root, const std::function<void(const TZYRRegKeyNode &)> &Action,
              QString *Error) override;
    bool Modify(TZYRRootKey Root, const std::function<bool(TZYRRegKeyNode &)> &Action,
                QString *Error) override;

private:
    struct TPrivate;
    std::unique_ptr<TPrivate> d;
};

namespace ZYRRegistry {
// The folder of the hive files: ZYR_REGISTRY_DIR when set, else the user's
// configuration folder + "/Varentis/Zentora/registry".
QString RegistryFolder();
// Creates Folder (and the folders above it) when missing, the last one
// owner-only (0700); an existing folder of this user that others may enter
// is made owner-only.
bool MakePrivateFolder(const QString &Folder);
// The backend every accessor uses unless it is given one: the one set by
// SetDefaultBackend, else the file backend of RegistryFolder().
std::shared_ptr<TZYRRegistryBackend> DefaultBackend();
// Null goes back to the file backend.
void SetDefaultBackend(std::shared_ptr<TZYRRegistryBackend> Backend);
QString HiveName(TZYRRootKey Root);
// Splits a key path at "\" into names, dropping empty ones.
QStringList SplitPath(const QString &Path);
// The JSON text of a hive and back; FromJson returns false on a malformed text.
QByteArray ToJson(const TZYRRegKeyNode &Root);
bool FromJson(const QByteArray &Json, TZYRRegKeyNode &Root, QString *Error);
}

// The raw accessor: one root, one open key at a time, an access mask.
class TZYRRegistry {
public:
    explicit TZYRRegistry(quint32 aAccess = c_KeyAllAccess,
                          std::shared_ptr<TZYRRegistryBackend> aBackend = nullptr);
    ~TZYRRegistry();
    TZYRRegistry(const TZYRRegistry &) = delete;
    TZYRRegistry &operator=(const TZYRRegistry &) = delete;

    TZYRRootKey RootKey() const { return fRootKey; }
    // Changing the root closes the open key.
    void SetRootKey(TZYRRootKey Value);
    quint32 Access() const { return fAccess; }
    void SetAccess(quint32 Value) { fAccess = Value; }
    // "\"-joined path of the open key from the root; empty when none is open.
    QString CurrentPath() const;
    bool HasCurrentKey() const { return fOpen; }
    // The last failure's reason, for callers that want to tell more.
    QString LastError() const { return fLastError; }

    // Opens Key; with CanCreate, the missing keys on the way are created.
    bool OpenKey(const QString &Key, bool CanCreate);
    bool OpenKeyReadOnly(const QString &Key);
    void CloseKey();
    bool CreateKey(const QString &Key);
    bool KeyExists(const QString &Key);
    // Deletes the key with every sub-key and value; false when it does not
    // exist or cannot be deleted. The root itself cannot be deleted.
    bool DeleteKey(const QString &Key);

    // Values of the open key.
    bool ValueExists(const QString &Name);
    bool DeleteValue(const QString &Name);
    TZYRRegDataType GetDataType(const QString &Name);
    // -1 when the value does not exist.
    int GetDataSize(const QString &Name);
    QStringList GetValueNames();
    QStringList GetKeyNames();
    bool HasSubKeys();

    // Reads raise ERegistryException "Invalid data type for '<name>'" when
    // the value is missing or of another type; ReadString of a missing value
    // is the empty text, as on the original platform.
    QString ReadString(const QString &Name);   // REG_SZ or REG_EXPAND_SZ, unexpanded
    qint32 ReadInteger(const QString &Name);   // REG_DWORD
    bool ReadBool(const QString &Name);        // REG_DWORD, non-zero is true
    double ReadFloat(const QString &Name);     // REG_BINARY of exactly 8 bytes
    QDateTime ReadDateTime(const QString &Name); // the same, as a day count
    QDateTime ReadDate(const QString &Name) { return ReadDateTime(Name); }
    QDateTime ReadTime(const QString &Name) { return ReadDateTime(Name); }
    QByteArray ReadBinaryData(const QString &Name); // REG_BINARY
    // Copies the value into Buffer; raises when it is larger than BufSize.
    int ReadBinaryData(const QString &Name, void *Buffer, int BufSize);

    // Writes replace a value of any type; they raise ERegistryException
    // "Failed to set data for '<name>'" when the value cannot be stored.
    void WriteString(const QString &Name, const QString &Value);
    void WriteExpandString(const QString &Name, const QString &Value);
    void WriteInteger(const QString &Name, qint32 Value);
    void WriteBool(const QString &Name, bool Value);
    void WriteFloat(const QString &Name, double Value);
    void WriteDateTime(const QString &Name, const QDateTime &Value);
    void WriteDate(const QString &Name, const QDateTime &Value) { WriteDateTime(Name, Value); }
    void WriteTime(const QString &Name, const QDateTime &Value) { WriteDateTime(Name, Value); }
    void WriteBinaryData(const QString &Name, const QByteArray &Value);

private:
    QStringList Resolve(const QString &Key) const;
    // A copy of the value, or false when it or the open key is missing.
    bool GetValue(const QString &Name, TZYRRegValue &Value);
    void PutValue(const TZYRRegValue &Value);
    [[noreturn]] void ReadError(const QString &Name) const;

    std::shared_ptr<TZYRRegistryBackend> fBackend;
    quint32 fAccess;
    TZYRRootKey fRootKey = rkCurrentUser;
    bool fOpen = false;
    QStringList fCurrentPath;
    QString fLastError;
};
