/*
 * Keeps a tree of keys and typed values in two hives, one for the machine and one for the current
 * user. TZYRRegistry resolves a path against its open key and hands a callback to the backend's
 * Read or Modify, which runs it under the backend's mutex; a callback must therefore not call the
 * same backend again. The file backend stores each hive as JSON and caches the parsed tree until
 * the file changes, while the memory backend can simulate failures. A Modify callback works on a
 * copy and returns true when it changed something, which triggers the write.
 */
#include "ZYRRegistry.h"
#include "ZYRDateTime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QMutex>
#include <QSaveFile>
#include <QStandardPaths>

#include <cstring>
#include <map>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

// ------------------------------------------------------------------ nodes

int TZYRRegValue::DataSize() const {
    // Text counts as UTF-16 with its terminator, as in the Windows registry: "abc" gives (3 + 1) *
    // 2 = 8 bytes.
    switch (Type) {
    case rdString:
    case rdExpandString:
        return int((Text.size() + 1) * 2);
    case rdInteger:
        return 4;
    case rdBinary:
        return int(Bytes.size());
    default:
        return 0;
    }
}

namespace {
// Lookups of keys and values ignore case through this comparison, while the stored spelling is
// left as it is.
bool SameName(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Unlike a lookup, equality is exact: names that differ only in case make the values different.
bool SameValue(const TZYRRegValue &a, const TZYRRegValue &b) {
    return a.Name == b.Name && a.Type == b.Type && a.Text == b.Text && a.Number == b.Number && a.Bytes == b.Bytes;
}
}

// The first match wins. The pointer leads into Keys, so do not hold it while keys are added to or
// erased from this node.
TZYRRegKeyNode *TZYRRegKeyNode::FindKey(const QString &aName) {
    for (TZYRRegKeyNode &k : Keys)
        if (SameName(k.Name, aName))
            return &k;
    return nullptr;
}

const TZYRRegKeyNode *TZYRRegKeyNode::FindKey(const QString &aName) const {
    // The cast only borrows the search above, which changes nothing, and the result is const again
    // for the caller.
    return const_cast<TZYRRegKeyNode *>(this)->FindKey(aName);
}

TZYRRegValue *TZYRRegKeyNode::FindValue(const QString &aName) {
    for (TZYRRegValue &v : Values)
        if (SameName(v.Name, aName))
            return &v;
    return nullptr;
}

const TZYRRegValue *TZYRRegKeyNode::FindValue(const QString &aName) const {
    return const_cast<TZYRRegKeyNode *>(this)->FindValue(aName);
}

// An empty path gives this node itself; the first name not found ends the walk with nullptr.
TZYRRegKeyNode *TZYRRegKeyNode::Walk(const QStringList &Path) {
    TZYRRegKeyNode *node = this;
    for (const QString &name : Path) {
        node = node->FindKey(name);
        if (!node)
            return nullptr;
    }
    return node;
}

const TZYRRegKeyNode *TZYRRegKeyNode::Walk(const QStringList &Path) const {
    return const_cast<TZYRRegKeyNode *>(this)->Walk(Path);
}

// Adds just the levels that are missing: with A present, the path A, B, C creates B and C.
// Existing levels keep their spelling and values, so a repeated call adds nothing.
TZYRRegKeyNode *TZYRRegKeyNode::WalkCreate(const QStringList &Path) {
    TZYRRegKeyNode *node = this;
    for (const QString &name : Path) {
        TZYRRegKeyNode *next = node->FindKey(name);
        if (!next) {
            TZYRRegKeyNode k;
            k.Name = name;
            node->Keys.push_back(std::move(k));
            // k has been moved from, and the next level must go under the stored node, so the
            // pointer is taken from the container.
            next = &node->Keys.back();
        }
        node = next;
    }
    return node;
}

// Order counts: the same children in another order compare unequal. The sizes are compared first,
// so the loops can index both sides.
bool TZYRRegKeyNode::operator==(const TZYRRegKeyNode &Other) const {
    if (Name != Other.Name || Values.size() != Other.Values.size() || Keys.size() != Other.Keys.size())
        return false;
    for (size_t i = 0; i < Values.size(); ++i)
        if (!SameValue(Values[i], Other.Values[i]))
            return false;
    for (size_t i = 0; i < Keys.size(); ++i)
        if (!(Keys[i] == Other.Keys[i]))
            return false;
    return true;
}

// ------------------------------------------------------------------- JSON

namespace ZYRRegistry {
namespace {
// These names are written to the hive files and matched again by KeyFromJson, so changing one
// makes existing hives unreadable.
const char *TypeName(TZYRRegDataType t) {
    switch (t) {
    case rdString: return "REG_SZ";
    case rdExpandString: return "REG_EXPAND_SZ";
    case rdInteger: return "REG_DWORD";
    case rdBinary: return "REG_BINARY";
    default: return "REG_NONE";
    }
}

QJsonObject KeyToJson(const TZYRRegKeyNode &k) {
    QJsonObject o;
    o.insert(QStringLiteral("name"), k.Name);
    QJsonArray values;
    for (const TZYRRegValue &v : k.Values) {
        QJsonObject jv;
        jv.insert(QStringLiteral("name"), v.Name);
        jv.insert(QStringLiteral("type"), QLatin1String(TypeName(v.Type)));
        switch (v.Type) {
        case rdString:
        case rdExpandString:
            jv.insert(QStringLiteral("data"), v.Text);
            break;
        case rdInteger:
            // JSON numbers are read as doubles, which hold every 32-bit unsigned number exactly,
            // 4294967295 included.
            jv.insert(QStringLiteral("data"), double(v.Number));
            break;
        default:
            // JSON has no raw bytes, so they go in as hex, two digits each: the bytes 10 and 255
            // become "0aff". Values of unknown type take this branch too and keep their bytes.
            jv.insert(QStringLiteral("data"), QString::fromLatin1(v.Bytes.toHex()));
            break;
        }
        values.append(jv);
    }
    o.insert(QStringLiteral("values"), values);
    QJsonArray keys;
    for (const TZYRRegKeyNode &c : k.Keys)
        keys.append(KeyToJson(c));
    o.insert(QStringLiteral("keys"), keys);
    return o;
}

// Fills k depth first and stops at the first malformed entry, which leaves k partly filled;
// FromJson therefore passes it a local node. The depth limit bounds the recursion on deeply nested
// input.
bool KeyFromJson(const QJsonObject &o, TZYRRegKeyNode &k, int depth) {
    if (depth > 512)
        return false;
    k.Name = o.value(QStringLiteral("name")).toString();
    const QJsonValue jvals = o.value(QStringLiteral("values"));
    const QJsonValue jkeys = o.value(QStringLiteral("keys"));
    // An absent list is accepted and read as empty by toArray; one of another JSON type is
    // refused.
    if ((!jvals.isUndefined() && !jvals.isArray()) || (!jkeys.isUndefined() && !jkeys.isArray()))
        return false;
    for (const QJsonValue &jv : jvals.toArray()) {
        if (!jv.isObject())
            return false;
        const QJsonObject vo = jv.toObject();
        TZYRRegValue v;
        v.Name = vo.value(QStringLiteral("name")).toString();
        const QString type = vo.value(QStringLiteral("type")).toString();
        const QJsonValue data = vo.value(QStringLiteral("data"));
        if (type == QLatin1String("REG_SZ") || type == QLatin1String("REG_EXPAND_SZ")) {
            if (!data.isString())
                return false;
            v.Type = type == QLatin1String("REG_SZ") ? rdString : rdExpandString;
            v.Text = data.toString();
        } else if (type == QLatin1String("REG_DWORD")) {
            const double d = data.toDouble(-1);
            // The range tests must come before the cast, because converting a double outside the
            // range of quint32 is undefined. The last test refuses fractions: 1.5 becomes 1 and no
            // longer matches.
            if (!data.isDouble() || d < 0 || d > 4294967295.0 || d != double(quint32(d)))
                return false;
            v.Type = rdInteger;
            v.Number = quint32(d);
        } else if (type == QLatin1String("REG_BINARY") || type == QLatin1String("REG_NONE")) {
            if (!data.isString())
                return false;
            v.Type = type == QLatin1String("REG_BINARY") ? rdBinary : rdUnknown;
            v.Bytes = QByteArray::fromHex(data.toString().toLatin1());
        } else {
            return false;
        }
        k.Values.push_back(std::move(v));
    }
    for (const QJsonValue &jc : jkeys.toArray()) {
        if (!jc.isObject())
            return false;
        TZYRRegKeyNode c;
        if (!KeyFromJson(jc.toObject(), c, depth + 1))
            return false;
        k.Keys.push_back(std::move(c));
    }
    return true;
}
} // namespace

QByteArray ToJson(const TZYRRegKeyNode &Root) {
    QJsonObject doc;
    doc.insert(QStringLiteral("format"), QStringLiteral("zyr-registry"));
    doc.insert(QStringLiteral("version"), 1);
    doc.insert(QStringLiteral("root"), KeyToJson(Root));
    return QJsonDocument(doc).toJson(QJsonDocument::Indented);
}

bool FromJson(const QByteArray &Json, TZYRRegKeyNode &Root, QString *Error) {
    QJsonParseError pe{};
    const QJsonDocument doc = QJsonDocument::fromJson(Json, &pe);
    // Parsing goes into this local node, and Root is replaced after the whole document was
    // accepted, so a failure leaves the caller's tree unchanged.
    TZYRRegKeyNode node;
    if (pe.error != QJsonParseError::NoError || !doc.isObject()
        || doc.object().value(QStringLiteral("format")).toString() != QLatin1String("zyr-registry")
        || !doc.object().value(QStringLiteral("root")).isObject()
        || !KeyFromJson(doc.object().value(QStringLiteral("root")).toObject(), node, 0)) {
        if (Error)
            *Error = QStringLiteral("malformed registry hive");
        return false;
    }
    Root = std::move(node);
    return true;
}

QString HiveName(TZYRRootKey Root) {
    // The text is also the base of the hive's file name, so changing it would leave existing hive
    // files unread.
    return Root == rkLocalMachine ? QStringLiteral("HKEY_LOCAL_MACHINE") : QStringLiteral("HKEY_CURRENT_USER");
}

QStringList SplitPath(const QString &Path) {
    return Path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

bool MakePrivateFolder(const QString &Folder) {
    const QFileInfo info(Folder);
    if (info.isDir()) {
        // A folder of ours left open to others is closed again.
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;
        // The mode is reduced to 0700 only for a folder the effective user owns; any other
        // existing folder counts as success with its mode unchanged.
        if (info.ownerId() == uint(::geteuid()) && (info.permissions() & others))
            return QFile::setPermissions(Folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return true;
    }
    if (!QDir().mkpath(Folder))
        return false;
    QFile::setPermissions(Folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return true;
}

QString RegistryFolder() {
    // The variable is read on each call, and DefaultBackend looks up its backend by the result, so
    // a change affects the accessors created afterwards.
    const QString env = qEnvironmentVariable("ZYR_REGISTRY_DIR");
    if (!env.isEmpty())
        return QDir::cleanPath(env);
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                           + QStringLiteral("/Varentis/Zentora/registry"));
}

namespace {
// Guards both the override and the map below.
QMutex gDefaultMutex;
std::shared_ptr<TZYRRegistryBackend> gOverride;
// One backend per folder lets the accessors of this process share its cache and mutex. Entries
// stay until the program ends.
std::map<QString, std::shared_ptr<TZYRRegistryBackend>> gFileBackends;
}

std::shared_ptr<TZYRRegistryBackend> DefaultBackend() {
    QMutexLocker lock(&gDefaultMutex);
    if (gOverride)
        return gOverride;
    const QString folder = RegistryFolder();
    // For a folder not met before, operator[] inserts an empty pointer, which is filled through
    // the reference.
    auto &slot = gFileBackends[folder];
    if (!slot)
        slot = std::make_shared<TZYRFileRegistryBackend>(folder);
    return slot;
}

void SetDefaultBackend(std::shared_ptr<TZYRRegistryBackend> Backend) {
    QMutexLocker lock(&gDefaultMutex);
    // Accessors that already exist keep their backend through their own shared pointer. A null
    // Backend brings the file backends back.
    gOverride = std::move(Backend);
}
} // namespace ZYRRegistry

// ------------------------------------------------------------ file backend

namespace {
// What stat tells about a file, used to notice a change without reading it. A hive is replaced by
// rename, so a new inode can reveal the change even when size and times agree; CTime also catches
// a file whose MTime was set back.
struct TFileSignature {
    bool Exists = false;
    dev_t Dev = 0;
    ino_t Ino = 0;
    off_t Size = 0;
    timespec MTime{};
    timespec CTime{};
    bool operator==(const TFileSignature &o) const {
        return Exists == o.Exists && Dev == o.Dev && Ino == o.Ino && Size == o.Size
            && MTime.tv_sec == o.MTime.tv_sec && MTime.tv_nsec == o.MTime.tv_nsec
            && CTime.tv_sec == o.CTime.tv_sec && CTime.tv_nsec == o.CTime.tv_nsec;
    }
};

TFileSignature FromStat(const struct stat &st) {
    TFileSignature s;
    s.Exists = true;
    s.Dev = st.st_dev;
    s.Ino = st.st_ino;
    s.Size = st.st_size;
    s.MTime = st.st_mtim;
    s.CTime = st.st_ctim;
    return s;
}

// A missing file gives the default signature with Exists false, which Refresh turns into an empty
// hive.
TFileSignature Signature(const QString &FileName) {
    TFileSignature s;
    struct stat st {};
    if (::stat(QFile::encodeName(FileName).constData(), &st) == 0) {
        s.Exists = true;
        s.Dev = st.st_dev;
        s.Ino = st.st_ino;
        s.Size = st.st_size;
        s.MTime = st.st_mtim;
        s.CTime = st.st_ctim;
    }
    return s;
}

// File times have a coarse clock: a file changed twice within the same tick
// can keep its signature, so a file changed in the last moments is compared
// by content as well.
bool RecentlyChanged(const TFileSignature &s) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Only whole seconds are compared: a change at 100 is recent at 102 and no longer at 103. A
    // file time in the future gives a negative difference and counts as recent, which costs a read
    // but misses no change.
    return now.tv_sec - s.MTime.tv_sec < 3 || now.tv_sec - s.CTime.tv_sec < 3;
}

// The cached state of one hive. Sig and Bytes describe the file content that Root was parsed from,
// so the three must change together; Loaded false forces a new read.
struct THive {
    bool Loaded = false;
    TFileSignature Sig;
    QByteArray Bytes;
    TZYRRegKeyNode Root;
};
} // namespace

struct TZYRFileRegistryBackend::TPrivate {
    QString Folder;
    QMutex Mutex;
    // Indexed directly by TZYRRootKey, so a root key's number must be 0 or 1.
    THive Hives[2];

    QString FileName(TZYRRootKey r) const { return Folder + QLatin1Char('/') + ZYRRegistry::HiveName(r) + QStringLiteral(".json"); }

    // Brings the cached hive up to date with its file.
    bool Refresh(TZYRRootKey r, QString *Error) {
        // The caller must hold Mutex, here and for as long as it uses the hive afterwards.
        THive &h = Hives[r];
        const QString name = FileName(r);
        const TFileSignature sig = Signature(name);
        if (h.Loaded && sig == h.Sig && !(sig.Exists && RecentlyChanged(sig)))
            return true;
        // No file means an empty hive rather than an error, as is the case before the first write.
        if (!sig.Exists) {
            h.Root = TZYRRegKeyNode();
            h.Bytes.clear();
            h.Sig = sig;
            h.Loaded = true;
            return true;
        }
        QFile f(name);
        if (!f.open(QIODevice::ReadOnly)) {
            if (Error)
                *Error = QStringLiteral("cannot read %1: %2").arg(name, f.errorString());
            // The next call will read again instead of serving the old tree. Root still holds that
            // tree, so callers must not use it after a failure.
            h.Loaded = false;
            return false;
        }
        // The signature of the very file read (another process may replace
        // the name meanwhile).
        struct stat st {};
        // The signature is taken before the content is read. If the file changes during the read,
        // the older signature is kept and the next call sees a difference.
        const TFileSignature after = ::fstat(f.handle(), &st) == 0 ? FromStat(st) : TFileSignature();
        const QByteArray bytes = f.readAll();
        // With the same content only the signature is renewed, which spares the parsing. While a
        // file counts as recently changed, repeated calls usually end here.
        if (h.Loaded && bytes == h.Bytes) {
            h.Sig = after;
            return true;
        }
        TZYRRegKeyNode root;
        if (bytes.trimmed().isEmpty()) {
            // an empty file holds an empty hive
        } else if (!ZYRRegistry::FromJson(bytes, root, Error)) {
            if (Error)
                *Error = QStringLiteral("%1: %2").arg(name, *Error);
            h.Loaded = false;
            return false;
        }
        h.Root = std::move(root);
        h.Bytes = bytes;
        h.Sig = after;
        h.Loaded = true;
        return true;
    }
};

TZYRFileRegistryBackend::TZYRFileRegistryBackend(const QString &aFolder) : d(new TPrivate) {
    d->Folder = QDir::cleanPath(aFolder);
}

TZYRFileRegistryBackend::~TZYRFileRegistryBackend() = default;

QString TZYRFileRegistryBackend::Folder() const { return d->Folder; }

QString TZYRFileRegistryBackend::HiveFileName(TZYRRootKey Root) const { return d->FileName(Root); }

bool TZYRFileRegistryBackend::Read(TZYRRootKey Root, const std::function<void(const TZYRRegKeyNode &)> &Action,
                                   QString *Error) {
    QMutexLocker lock(&d->Mutex);
    if (!d->Refresh(Root, Error))
        return false;
    // The action runs with the mutex held and sees the cached tree itself. It must copy what it
    // needs, since the reference is good only during the call.
    Action(d->Hives[Root].Root);
    return true;
}

// Reads, changes and writes the hive as one step, under the mutex and then the lock file, so that
// processes using this lock do not undo each other's changes. The result is also true when Action
// declined to change anything; callers that need to know must note it inside the callback.
bool TZYRFileRegistryBackend::Modify(TZYRRootKey Root, const std::function<bool(TZYRRegKeyNode &)> &Action,
                                     QString *Error) {
    QMutexLocker lock(&d->Mutex);
    if (!ZYRRegistry::MakePrivateFolder(d->Folder)) {
        if (Error)
            *Error = QStringLiteral("cannot create %1").arg(d->Folder);
        return false;
    }
    const QString name = d->FileName(Root);
    QLockFile fileLock(name + QStringLiteral(".lock"));
    // A lock file older than 30 seconds may be taken as stale, so a change must finish well within
    // that time. Waiting for the lock ends after 10 seconds.
    fileLock.setStaleLockTime(30000);
    if (!fileLock.tryLock(10000)) {
        if (Error)
            *Error = QStringLiteral("cannot lock %1").arg(name);
        return false;
    }
    // The refresh has to follow the lock: a tree read earlier could lack another process's change,
    // and writing it back would lose that change.
    if (!d->Refresh(Root, Error))
        return false;
    // The action gets a copy, so a failed write leaves the cached tree in step with the file.
    TZYRRegKeyNode work = d->Hives[Root].Root;
    if (!Action(work))
        return true;
    const QByteArray bytes = ZYRRegistry::ToJson(work);
    // QSaveFile writes to a temporary file that commit renames over the hive, so a reader finds
    // the old or the new content whole. The owner-only mode is set before any content is written.
    QSaveFile out(name);
    if (!out.open(QIODevice::WriteOnly)) {
        if (Error)
            *Error = QStringLiteral("cannot write %1: %2").arg(name, out.errorString());
        return false;
    }
    ::fchmod(out.handle(), S_IRUSR | S_IWUSR);
    if (out.write(bytes) != bytes.size() || !out.commit()) {
        if (Error)
            *Error = QStringLiteral("cannot write %1: %2").arg(name, out.errorString());
        return false;
    }
    THive &h = d->Hives[Root];
    h.Root = std::move(work);
    h.Bytes = bytes;
    // Taken after the commit, because the rename puts a new inode behind the name. Keeping the
    // bytes as well lets the next Refresh recognise this write without parsing it.
    h.Sig = Signature(name);
    h.Loaded = true;
    return true;
}

// ---------------------------------------------------------- memory backend

struct TZYRMemoryRegistryBackend::TPrivate {
    QMutex Mutex;
    TZYRRegKeyNode Hives[2];
    // Refuses reads and changes alike, before the callback runs.
    bool AccessDenied = false;
    // Affects real changes only: reads, and callbacks that decline to change anything, still
    // succeed.
    bool FailWrites = false;
};

TZYRMemoryRegistryBackend::TZYRMemoryRegistryBackend() : d(new TPrivate) {}
TZYRMemoryRegistryBackend::~TZYRMemoryRegistryBackend() = default;

void TZYRMemoryRegistryBackend::SetAccessDenied(bool Value) {
    QMutexLocker lock(&d->Mutex);
    d->AccessDenied = Value;
}

void TZYRMemoryRegistryBackend::SetFailWrites(bool Value) {
    QMutexLocker lock(&d->Mutex);
    d->FailWrites = Value;
}

bool TZYRMemoryRegistryBackend::AccessDenied() const { return d->AccessDenied; }
bool TZYRMemoryRegistryBackend::FailWrites() const { return d->FailWrites; }

bool TZYRMemoryRegistryBackend::Read(TZYRRootKey Root, const std::function<void(const TZYRRegKeyNode &)> &Action,
                                     QString *Error) {
    QMutexLocker lock(&d->Mutex);
    if (d->AccessDenied) {
        if (Error)
            *Error = QStringLiteral("access denied");
        return false;
    }
    Action(d->Hives[Root]);
    return true;
}

bool TZYRMemoryRegistryBackend::Modify(TZYRRootKey Root, const std::function<bool(TZYRRegKeyNode &)> &Action,
                                       QString *Error) {
    QMutexLocker lock(&d->Mutex);
    if (d->AccessDenied) {
        if (Error)
            *Error = QStringLiteral("access denied");
        return false;
    }
    // The copy gives the same promise as the file backend: a failed change leaves the stored hive
    // as it was.
    TZYRRegKeyNode work = d->Hives[Root];
    if (!Action(work))
        return true;
    // Tested after the action, so variables the callback captured may already be set although the
    // change fails. Callers must check the result along with them, as DeleteKey does with ok &&
    // found.
    if (d->FailWrites) {
        if (Error)
            *Error = QStringLiteral("write failed");
        return false;
    }
    d->Hives[Root] = std::move(work);
    return true;
}

// ----------------------------------------------------------------- accessor

TZYRRegistry::TZYRRegistry(quint32 aAccess, std::shared_ptr<TZYRRegistryBackend> aBackend)
    : fBackend(aBackend ? std::move(aBackend) : ZYRRegistry::DefaultBackend()), fAccess(aAccess) {}

TZYRRegistry::~TZYRRegistry() = default;

void TZYRRegistry::SetRootKey(TZYRRootKey Value) {
    // The open path belongs to the former hive. The key is closed even when the same root is set
    // again.
    CloseKey();
    fRootKey = Value;
}

QString TZYRRegistry::CurrentPath() const { return fOpen ? fCurrentPath.join(QLatin1Char('\\')) : QString(); }

QStringList TZYRRegistry::Resolve(const QString &Key) const {
    QStringList parts = ZYRRegistry::SplitPath(Key);
    // A leading backslash, or having no key open, makes the path start at the root. With A\B open,
    // C resolves to A\B\C but \C to C.
    if (Key.startsWith(QLatin1Char('\\')) || !fOpen)
        return parts;
    return fCurrentPath + parts;
}

// Opening records the path and holds nothing in the backend, so the key may be deleted later; the
// other methods therefore walk the path again on each call. When opening fails, the key that was
// open before stays open.
bool TZYRRegistry::OpenKey(const QString &Key, bool CanCreate) {
    const QStringList path = Resolve(Key);
    bool exists = false;
    bool ok = fBackend->Read(fRootKey, [&](const TZYRRegKeyNode &root) { exists = root.Walk(path) != nullptr; },
                             &fLastError);
    if (!ok)
        return false;
    if (!exists) {
        if (!CanCreate || !(fAccess & c_KeyCreateSubKey)) {
            fLastError = QStringLiteral("key not found");
            return false;
        }
        ok = fBackend->Modify(fRootKey, [&](TZYRRegKeyNode &root) {
            // The key may have been created between the Read above and this call. Declining then
            // avoids a needless write, and Modify still reports success.
            if (root.Walk(path))
                return false;
            root.WalkCreate(path);
            return true;
        }, &fLastError);
        if (!ok)
            return false;
    }
    fCurrentPath = path;
    fOpen = true;
    return true;
}

bool TZYRRegistry::OpenKeyReadOnly(const QString &Key) {
    const quint32 saved = fAccess;
    // After a successful open the object keeps read-only access, so later writes through it are
    // refused, even after CloseKey. Only a failed open restores the former rights.
    fAccess = c_KeyRead;
    const bool ok = OpenKey(Key, false);
    if (!ok)
        fAccess = saved;
    return ok;
}

void TZYRRegistry::CloseKey() {
    fOpen = false;
    fCurrentPath.clear();
}

bool TZYRRegistry::CreateKey(const QString &Key) {
    if (!(fAccess & c_KeyCreateSubKey))
        return false;
    const QStringList path = Resolve(Key);
    // The result is true for a key that already existed too. The open key stays where it was.
    return fBackend->Modify(fRootKey, [&](TZYRRegKeyNode &root) {
        if (root.Walk(path))
            return false;
        root.WalkCreate(path);
        return true;
    }, &fLastError);
}

bool TZYRRegistry::KeyExists(const QString &Key) {
    const QStringList path = Resolve(Key);
    bool exists = false;
    // A failed read also leaves exists false; fLastError then holds the reason.
    fBackend->Read(fRootKey, [&](const TZYRRegKeyNode &root) { exists = root.Walk(path) != nullptr; }, &fLastError);
    return exists;
}

bool TZYRRegistry::DeleteKey(const QString &Key) {
    const QStringList path = Resolve(Key);
    // An empty path would mean the root of the hive, which cannot be deleted, and path.last()
    // below needs at least one name.
    if (path.isEmpty() || !(fAccess & c_KeySetValue))
        return false;
    bool found = false;
    const bool ok = fBackend->Modify(fRootKey, [&](TZYRRegKeyNode &root) {
        // For A\B\C this finds A\B, whose Keys are then searched for C. A single name gives the
        // root itself as parent. Erasing the node takes its whole subtree with it.
        TZYRRegKeyNode *parent = root.Walk(path.mid(0, path.size() - 1));
        if (!parent)
            return false;
        for (auto it = parent->Keys.begin(); it != parent->Keys.end(); ++it) {
            if (SameName(it->Name, path.last())) {
                parent->Keys.erase(it);
                found = true;
                return true;
            }
        }
        return false;
    }, &fLastError);
    // The open key is closed when it was the deleted key or lay below it. After deleting A\B, an
    // open a\b\C is closed, while an open A has the shorter path and stays open.
    if (ok && found && fOpen && fCurrentPath.size() >= path.size()) {
        bool under = true;
        for (qsizetype i = 0; i < path.size(); ++i)
            under = under && SameName(fCurrentPath.at(i), path.at(i));
        if (under)
            CloseKey();
    }
    return ok && found;
}

// The typed readers all fetch through here. Value is copied inside the callback, as the tree may
// not be used after Read returns, and it is left untouched when nothing is found.
bool TZYRRegistry::GetValue(const QString &Name, TZYRRegValue &Value) {
    if (!fOpen)
        return false;
    bool found = false;
    fBackend->Read(fRootKey, [&](const TZYRRegKeyNode &root) {
        const TZYRRegKeyNode *k = root.Walk(fCurrentPath);
        const TZYRRegValue *v = k ? k->FindValue(Name) : nullptr;
        if (v) {
            Value = *v;
            found = true;
        }
    }, &fLastError);
    return found;
}

bool TZYRRegistry::ValueExists(const QString &Name) {
    TZYRRegValue v;
    return GetValue(Name, v);
}

bool TZYRRegistry::DeleteValue(const QString &Name) {
    if (!fOpen || !(fAccess & c_KeySetValue))
        return false;
    bool found = false;
    const bool ok = fBackend->Modify(fRootKey, [&](TZYRRegKeyNode &root) {
        TZYRRegKeyNode *k = root.Walk(fCurrentPath);
        if (!k)
            return false;
        for (auto it = k->Values.begin(); it != k->Values.end(); ++it) {
            if (SameName(it->Name, Name)) {
                // The erase invalidates the iterator, so the loop must be left at once.
                k->Values.erase(it);
                found = true;
                return true;
            }
        }
        return false;
    }, &fLastError);
    // found tells a real deletion from a Modify that changed nothing, and ok rules out a write
    // that failed after the callback had run.
    return ok && found;
}

TZYRRegDataType TZYRRegistry::GetDataType(const QString &Name) {
    TZYRRegValue v;
    // A missing value and one stored with unknown type give the same answer; ValueExists tells
    // them apart.
    return GetValue(Name, v) ? v.Type : rdUnknown;
}

int TZYRRegistry::GetDataSize(const QString &Name) {
    TZYRRegValue v;
    // -1 means missing, while 0 is the size of an existing value without data.
    return GetValue(Name, v) ? v.DataSize() : -1;
}

QStringList TZYRRegistry::GetValueNames() {
    QStringList names;
    if (fOpen)
        fBackend->Read(fRootKey, [&](const TZYRRegKeyNode &root) {
            if (const TZYRRegKeyNode *k = root.Walk(fCurrentPath))
                for (const TZYRRegValue &v : k->Values)
                    names.append(v.Name);
        }, &fLastError);
    return names;
}

QStringList TZYRRegistry::GetKeyNames() {
    QStringList names;
    fBackend->Read(fRootKey, [&](const TZYRRegKeyNode &root) {
        // With no key open this lists the top keys of the hive, whereas GetValueNames returns an
        // empty list.
        if (const TZYRRegKeyNode *k = root.Walk(fOpen ? fCurrentPath : QStringList()))
            for (const TZYRRegKeyNode &c : k->Keys)
                names.append(c.Name);
    }, &fLastError);
    return names;
}

bool TZYRRegistry::HasSubKeys() { return !GetKeyNames().isEmpty(); }

void TZYRRegistry::ReadError(const QString &Name) const {
    // The readers rely on this never returning: they go on to use the value right after the call.
    throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(Name));
}

QString TZYRRegistry::ReadString(const QString &Name) {
    TZYRRegValue v;
    // A missing text reads as empty, while the integer, float and binary readers throw for a
    // missing value. A value of another type throws here as well.
    if (!GetValue(Name, v))
        return QString();
    if (v.Type != rdString && v.Type != rdExpandString)
        ReadError(Name);
    return v.Text;
}

qint32 TZYRRegistry::ReadInteger(const QString &Name) {
    TZYRRegValue v;
    if (!GetValue(Name, v) || v.Type != rdInteger)
        ReadError(Name);
    // Undoes the cast in WriteInteger: -1 is stored as 4294967295 and comes back as -1.
    return qint32(v.Number);
}

bool TZYRRegistry::ReadBool(const QString &Name) { return ReadInteger(Name) != 0; }

double TZYRRegistry::ReadFloat(const QString &Name) {
    TZYRRegValue v;
    // A double is stored as its 8 raw bytes, so the size must be checked before the copy below.
    if (!GetValue(Name, v) || v.Type != rdBinary || v.Bytes.size() != qsizetype(sizeof(double)))
        ReadError(Name);
    double d = 0;
    std::memcpy(&d, v.Bytes.constData(), sizeof d);
    return d;
}

QDateTime TZYRRegistry::ReadDateTime(const QString &Name) { return ZYRDateTime::FromDays(ReadFloat(Name)); }

QByteArray TZYRRegistry::ReadBinaryData(const QString &Name) {
    TZYRRegValue v;
    if (!GetValue(Name, v) || (v.Type != rdBinary && v.Type != rdUnknown))
        ReadError(Name);
    return v.Bytes;
}

int TZYRRegistry::ReadBinaryData(const QString &Name, void *Buffer, int BufSize) {
    const QByteArray data = ReadBinaryData(Name);
    // A buffer that is too small raises the error instead of receiving truncated data. On success
    // the bytes past the returned count are left as they were.
    if (data.size() > BufSize || BufSize < 0)
        ReadError(Name);
    if (!data.isEmpty())
        std::memcpy(Buffer, data.constData(), size_t(data.size()));
    return int(data.size());
}

// The Write methods all end here. Each way to fail becomes an exception: no open key, no right to
// set values, a key deleted meanwhile or a failed write.
void TZYRRegistry::PutValue(const TZYRRegValue &Value) {
    bool ok = fOpen && (fAccess & c_KeySetValue);
    if (ok) {
        bool keyFound = false;
        ok = fBackend->Modify(fRootKey, [&](TZYRRegKeyNode &root) {
            TZYRRegKeyNode *k = root.Walk(fCurrentPath);
            if (!k)
                return false;
            // Modify also returns true when the callback declined, so this flag is what reveals
            // that the open key no longer exists.
            keyFound = true;
            if (TZYRRegValue *v = k->FindValue(Value.Name)) {
                // Overwriting replaces type and data but keeps the spelling first stored: writing
                // "PATH" over "Path" leaves the name "Path".
                const QString keepName = v->Name;
                *v = Value;
                v->Name = keepName;
            } else {
                k->Values.push_back(Value);
            }
            return true;
        }, &fLastError);
        ok = ok && keyFound;
    }
    if (!ok)
        throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(Value.Name));
}

void TZYRRegistry::WriteString(const QString &Name, const QString &Value) {
    TZYRRegValue v;
    v.Name = Name;
    v.Type = rdString;
    v.Text = Value;
    PutValue(v);
}

void TZYRRegistry::WriteExpandString(const QString &Name, const QString &Value) {
    TZYRRegValue v;
    v.Name = Name;
    // The text is stored as given, and ReadString returns it without expanding any variables in
    // it.
    v.Type = rdExpandString;
    v.Text = Value;
    PutValue(v);
}

void TZYRRegistry::WriteInteger(const QString &Name, qint32 Value) {
    TZYRRegValue v;
    v.Name = Name;
    v.Type = rdInteger;
    v.Number = quint32(Value);
    PutValue(v);
}

// ReadBool accepts any number other than 0 as true, so it also reads integers written by other
// means.
void TZYRRegistry::WriteBool(const QString &Name, bool Value) { WriteInteger(Name, Value ? 1 : 0); }

void TZYRRegistry::WriteFloat(const QString &Name, double Value) {
    QByteArray bytes(sizeof Value, '\0');
    // Copying the raw bytes keeps the number exact, in this machine's byte order, and ReadFloat
    // copies them back the same way.
    std::memcpy(bytes.data(), &Value, sizeof Value);
    WriteBinaryData(Name, bytes);
}

void TZYRRegistry::WriteDateTime(const QString &Name, const QDateTime &Value) {
    // The date is stored as a number of days in a double, and ReadDateTime turns it back with
    // FromDays.
    WriteFloat(Name, ZYRDateTime::ToDays(Value));
}

void TZYRRegistry::WriteBinaryData(const QString &Name, const QByteArray &Value) {
    TZYRRegValue v;
    v.Name = Name;
    v.Type = rdBinary;
    v.Bytes = Value;
    PutValue(v);
}
