#pragma once
// Shared vocabulary of the kernel, the console and the workstation side:
// rights, enumerations, event types, protocol words and lines, registry
// paths, the ticket-code alphabets, and the small item records with their
// collections.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

#include "ZYRTextForm.h"

// ---------------------------------------------------------------- rights

enum TZYRUserRight : quint8 {
    urNone, urOpenServer, urSeeClientApplications, urStopSession, urShutdownClientModule,
    urRebootWorkstation, urShutdownWorkStation, urCloseClientConnection, urSellsView,
    urGenerateTickets, urCreateAccounts, urDeleteAccounts, urGetMails, urDeleteTicket,
    urPrintTickets, urAdministrationView, urGroupsConfig, urBonus, urBonusConfig,
    urClientModuleConfig, urDbCleanConfig, urDbRestore, urPersonalData, urTarificationsConfig,
    urSellsConfig, urInfiniteCredit, urGamesAll, urApplicationsAll, urCanAddUserCredit
};
inline constexpr int c_UserRightCount = 29;

// A set of rights, held and carried as one 32-bit integer: bit n is the
// right of ordinal n.
class TZYRUserRights {
public:
    constexpr TZYRUserRights() = default;
    constexpr explicit TZYRUserRights(quint32 aBits) : fBits(aBits & kAll) {}
    constexpr TZYRUserRights(std::initializer_list<TZYRUserRight> aRights) {
        for (TZYRUserRight r : aRights)
            fBits |= (1u << r);
    }
    static constexpr TZYRUserRights FromInteger(quint32 aBits) { return TZYRUserRights(aBits); }
    static constexpr TZYRUserRights All() { return TZYRUserRights(kAll); }
    constexpr quint32 ToInteger() const { return fBits; }
    constexpr bool Contains(TZYRUserRight aRight) const { return (fBits >> aRight) & 1u; }
    constexpr bool IsEmpty() const { return fBits == 0; }
    constexpr void Include(TZYRUserRight aRight) { fBits |= (1u << aRight); }
    constexpr void Exclude(TZYRUserRight aRight) { fBits &= ~(1u << aRight); }
    constexpr bool operator==(const TZYRUserRights &) const = default;

private:
    static constexpr quint32 kAll = (1u << c_UserRightCount) - 1u;
    quint32 fBits = 0;
};

// Console captions of the rights, by ordinal (urNone has none).
const QString &UserRightCaption(TZYRUserRight aRight);

// ---------------------------------------------------------- enumerations

enum TZYRCryptAlgorythm : quint8 { ca2Complement, caInvert };
enum TZYRSex : quint8 { sNone, sMale, sFemale, sCouple };
enum TZYRSessionType : quint8 { stNone, stAccount, stTicket, stLocalAccount };
enum TZYRAccountDisplayMode : quint8 { admAll, admValids, admDeleted, admExpired, admNoCredit };
enum TZYRTicketDisplayMode : quint8 {
    tdmAll, tdmValids, tdmDeleted, tdmExpired, tdmNoCredit, tdmNonPrinted, tdmByOwner, tdmUsed
};

// Subranges (the range is given in the name's comment; the storage width is
// that of the original).
using TZYRHour = quint32;            // 0 .. 1048575
using TZYRMinute = quint8;           // 0 .. 59
using TZYRSecond = quint8;           // 0 .. 59
using TZYROld = quint8;              // 0 .. 99
using TZYRConnectionIndex = quint8;  // 1 .. 255
inline constexpr TZYRHour c_MaxHour = 1048575;

using TZYRArrayOfString = QStringList;

// ---------------------------------------------------------------- events

using TZYRNotifyEvent = std::function<void(QObject *Sender)>;
using TZYRCustomMessageEvent = std::function<void(QObject *Sender, const QString &aMsg)>;
using TZYRMessageIDEvent = std::function<void(QObject *Sender, const QString &aData)>;
using TZYRHandShakeEvent = std::function<void(QObject *Sender, QStringList &AIOInfos)>;
using TZYRProgressEvent = std::function<void(QObject *Sender, quint32 PercentDone)>;
using TZYRClientConfigListAvailableEvent = std::function<void(QObject *Sender, const QStringList &CfgList)>;
using TZYRInfoMessageEvent = std::function<void(QObject *Sender, const QString &msg)>;

// ------------------------------------------------- outside library entries
// Plain C entry points of the outside libraries, bound by name at run time.
// The pop-up record uses native pointer width on this platform.
extern "C" {
struct TZYRPopupInfos {
    const char16_t *Title;
    const char16_t *Msg;
    const char16_t *FontName;
    quint32 FontSize;
    qint32 FontBold;
    qint32 FontItalic;
    qint32 FontUnderlined;
    quint32 FontColor;
    quint32 Buttons;
    quint32 TimeOut;
    quint32 Transparency;
};
typedef void (*TZYRPopupCallBackProc)(qint32 PopupID, qint32 Button, qint32 CallbackId);
typedef qint32 (*TZYRPopupFx)(TZYRPopupInfos *pi, TZYRPopupCallBackProc cb, qint32 CallbackId);
typedef qint32 (*TZYRKillPopupFx)(qint32 PopupId);
typedef void (*TZYRResetPopupsFx)();
typedef void (*TZYRSetupCSProc)(quintptr hWnd, const char16_t *ExeName);
typedef quint32 (*TZYRRegisterServiceProcess)(quint32 dwProcessId, quint32 dwType);
}

// ------------------------------------------------------- protocol words

inline const QString c_MessageID = QStringLiteral("MessageID");
inline const QString c_MessageReason = QStringLiteral("MessageReason");
inline const QString c_ReadyValue = QStringLiteral("ReadyValue");
inline const QString c_ReadyComment = QStringLiteral("ReadyComment");
inline const QString c_MessageID_ClientConnection = QStringLiteral("CLIENT_CONNECTION");
inline constexpr int c_MessageID_ClientConnection_size = 17;
inline const QString c_MessageID_UserConnection = QStringLiteral("USER_CONNECTION");
inline constexpr int c_MessageID_UserConnection_size = 15;
inline const QString c_MessageMarquer_string = QStringLiteral("#ZYR2_SC_DATA#");
inline constexpr int c_MessageMarquer_size = 14;

inline const QString c_CLIENT_CONNECTION = QStringLiteral("CLIENT_CONNECTION");
inline const QString c_msgid_ClientConnection = QStringLiteral("MessageID=CLIENT_CONNECTION");
inline const QString c_USER_CONNECTION = QStringLiteral("USER_CONNECTION");
inline const QString c_msgid_UserConnection = QStringLiteral("MessageID=USER_CONNECTION");
inline const QString c_GENERAL_REQUEST = QStringLiteral("GENERAL_REQUEST");
inline const QString c_msgid_GeneralRequest = QStringLiteral("MessageID=GENERAL_REQUEST");
inline const QString c_CUSTOM_MESSAGE = QStringLiteral("CUSTOM_MESSAGE");
inline const QString c_msgid_CustomMessage = QStringLiteral("MessageID=CUSTOM_MESSAGE");
inline const QString c_msgreason_CustomMessage = QStringLiteral("MessageReason=CUSTOM_MESSAGE");
inline const QString c_CREATE_ACCOUNT = QStringLiteral("CREATE_ACCOUNT");
inline const QString c_msgreason_CreateAccount = QStringLiteral("MessageReason=CREATE_ACCOUNT");
inline const QString c_SERVER_HANDSHAKE = QStringLiteral("SERVER_HANDSHAKE");
inline const QString c_msgreason_ServerHandshake = QStringLiteral("MessageReason=SERVER_HANDSHAKE");
inline const QString c_CLIENT_HANDSHAKE = QStringLiteral("CLIENT_HANDSHAKE");
inline const QString c_msgreason_ClientHandshake = QStringLiteral("MessageReason=CLIENT_HANDSHAKE");
inline const QString c_CLIENT_READY = QStringLiteral("CLIENT_READY");
inline const QString c_msgreason_ClientReady = QStringLiteral("MessageReason=CLIENT_READY");
inline const QString c_SERVER_READY = QStringLiteral("SERVER_READY");
inline const QString c_msgreason_ServerReady = QStringLiteral("MessageReason=SERVER_READY");
inline const QString c_SESSION_STARTED = QStringLiteral("SESSION_STARTED");
inline const QString c_msgreason_SessionStarted = QStringLiteral("MessageReason=SESSION_STARTED");
inline const QString c_SESSION_UPDATE = QStringLiteral("SESSION_UPDATE");
inline const QString c_msgreason_SessionUpdate = QStringLiteral("MessageReason=SESSION_UPDATE");
inline const QString c_SESSION_STOPPED = QStringLiteral("SESSION_STOPPED");
inline const QString c_msgreason_SessionStopped = QStringLiteral("MessageReason=SESSION_STOPPED");
inline const QString c_GET_ACCOUNT = QStringLiteral("GET_ACCOUNT");
inline const QString c_msgreason_GetAccount = QStringLiteral("MessageReason=GET_ACCOUNT");
inline const QString c_GET_TICKET = QStringLiteral("GET_TICKET");
inline const QString c_msgreason_GetTicket = QStringLiteral("MessageReason=GET_TICKET");
inline const QString c_CLOSE_USER_SESSION = QStringLiteral("CLOSE_USER_SESSION");
inline const QString c_msgreason_CloseUserSession = QStringLiteral("MessageReason=CLOSE_USER_SESSION");
inline const QString c_USER_SESSION_CLOSED = QStringLiteral("USER_SESSION_CLOSED");
inline const QString c_msgreason_UserSessionClosed = QStringLiteral("MessageReason=USER_SESSION_CLOSED");
inline const QString c_CLOSE_USER_CONNECTION = QStringLiteral("CLOSE_USER_CONNECTION");
inline const QString c_msgreason_CloseUserConnection = QStringLiteral("MessageReason=CLOSE_USER_CONNECTION");
inline const QString c_USER_CONNECTION_CLOSED = QStringLiteral("USER_CONNECTION_CLOSED");
inline const QString c_msgreason_UserConnectionClosed = QStringLiteral("MessageReason=USER_CONNECTION_CLOSED");
inline const QString c_cmdCLOSE_CLIENT_CONNECTION = QStringLiteral("cmdCLOSE_CLIENT_CONNECTION");
inline const QString c_msgreason_CommandCloseClientConnection = QStringLiteral("MessageReason=cmdCLOSE_CLIENT_CONNECTION");
inline const QString c_cmdCLOSE_CLIENT_MODULE = QStringLiteral("cmdCLOSE_CLIENT_MODULE");
inline const QString c_msgreason_CommandCloseClientModule = QStringLiteral("MessageReason=cmdCLOSE_CLIENT_MODULE");
inline const QString c_cmdLAUNCH_CLIENT_MODULE = QStringLiteral("cmdLAUNCH_CLIENT_MODULE");
inline const QString c_msgreason_CommandLaunchClientModule = QStringLiteral("MessageReason=cmdLAUNCH_CLIENT_MODULE");
inline const QString c_cmdCLOSE_USER_CONNECTION = QStringLiteral("cmdCLOSE_USER_CONNECTION");
inline const QString c_msgreason_CommandCloseUserConnection = QStringLiteral("MessageReason=cmdCLOSE_USER_CONNECTION");
inline const QString c_cmdCLOSE_USER_SESSION = QStringLiteral("cmdCLOSE_USER_SESSION");
inline const QString c_msgreason_CommandCloseUserSession = QStringLiteral("MessageReason=cmdCLOSE_USER_SESSION");
inline const QString c_cmdREBOOT_WORKSTATION = QStringLiteral("cmdREBOOT_WORKSTATION");
inline const QString c_msgreason_CommandRebootWorkStation = QStringLiteral("MessageReason=cmdREBOOT_WORKSTATION");
inline const QString c_cmdSHUTDOWN_WORKSTATION = QStringLiteral("cmdSHUTDOWN_WORKSTATION");
inline const QString c_msgreason_CommandShutdownWorkStation = QStringLiteral("MessageReason=cmdSHUTDOWN_WORKSTATION");
inline const QString c_CLIENT_SHUTDOWN_STATE = QStringLiteral("CLIENT_SHUTDOWN_STATE");
inline const QString c_msgreason_ClientShutdownState = QStringLiteral("MessageReason=CLIENT_SHUTDOWN_STATE");
inline const QString c_ADD_CREDIT = QStringLiteral("ADD_CREDIT");
inline const QString c_msgreason_AddCredit = QStringLiteral("MessageReason=ADD_CREDIT");
inline const QString c_FIX_CREDIT = QStringLiteral("FIX_CREDIT");
inline const QString c_msgreason_FixCredit = QStringLiteral("MessageReason=FIX_CREDIT");
inline const QString c_GET_CONFIG_LIST = QStringLiteral("GET_CONFIG_LIST");
inline const QString c_msgreason_GetConfigList = QStringLiteral("MessageReason=GET_CONFIG_LIST");
inline const QString c_SET_CONFIG_LIST = QStringLiteral("SET_CONFIG_LIST");
inline const QString c_msgreason_SetConfigList = QStringLiteral("MessageReason=SET_CONFIG_LIST");
inline const QString c_GET_SECRETQUESTIONS_LIST = QStringLiteral("GET_SECRETQUESTIONS_LIST");
inline const QString c_msgreason_GetSecretQuestionsList = QStringLiteral("MessageReason=GET_SECRETQUESTIONS_LIST");
inline const QString c_INFOMESSAGE = QStringLiteral("INFOMESSAGE");
inline const QString c_msgreason_InfoMessage = QStringLiteral("MessageReason=INFOMESSAGE");
inline const QString c_GET_RUNNING_APPLICATIONS_LIST = QStringLiteral("GET_RUNNING_APPLICATIONS_LIST");
inline const QString c_msgreason_GetRunningApplicationsList = QStringLiteral("MessageReason=GET_RUNNING_APPLICATIONS_LIST");
inline const QString c_TERMINATE_APPLICATION = QStringLiteral("TERMINATE_APPLICATION");
inline const QString c_msgreason_TerminateApplication = QStringLiteral("MessageReason=TERMINATE_APPLICATION");
inline const QString c_CLIENT_PING = QStringLiteral("CLIENT_PING");
inline const QString c_msgreason_ClientPing = QStringLiteral("MessageReason=CLIENT_PING");
inline const QString c_SERVER_PING = QStringLiteral("SERVER_PING");
inline const QString c_msgreason_ServerPing = QStringLiteral("MessageReason=SERVER_PING");
inline const QString c_UPDATE_ACCOUNT = QStringLiteral("UPDATE_ACCOUNT");
inline const QString c_msgreason_UpdateAccount = QStringLiteral("MessageReason=UPDATE_ACCOUNT");

// -------------------------------------------------------- other constants

inline const QString c_DTZYR2 = QStringLiteral("Varentis Zentora 2");
inline const QString c_AutoFileName = QStringLiteral("Auto");
inline const QString c_9xProductNameKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion");
inline const QString c_NtProductNameKey = QStringLiteral("Software\\Microsoft\\Windows NT\\CurrentVersion");
inline const QString c_ProductNameValue = QStringLiteral("ProductName");
inline const QString c_DefaultLocalAccountMainRegistrySection =
    QStringLiteral("Software\\Varentis\\Zentora\\2.3\\Client\\LocalAccounts");
inline constexpr int c_TimerInterval = 1000;
inline const QString c_RunAtStartupKey = QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
inline const QString c_RunOnceAtStartupKey = QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce");

// Ticket-code alphabets.
inline const QString Digits = QStringLiteral("0123456789");
inline const QString Alphanum = QStringLiteral("0123456789AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz");
inline const QString Alphanum_upper = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
inline const QString Alphanum_lower = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz");

// ---------------------------------------------------------- item records

class TZYRAuthorisation : public QObject, public TZYRTextForm {
public:
    explicit TZYRAuthorisation(QObject *aOwner = nullptr) : QObject(aOwner) {}
    quint32 AuthorisationID() const { return fAuthorisationID; }
    QString Description() const { return fDescription; }
    QString AuthorisationName() const { return fAuthorisationName; }
    void SetAuthorisationID(quint32 Value) { fAuthorisationID = Value; }
    void SetDescription(const QString &Value) { fDescription = Value; }
    void SetAuthorisationName(const QString &Value) { fAuthorisationName = Value; }
    void Clear();
    void Copy(const TZYRAuthorisation *Source);
    QStringList SaveToStringList() const override;
    void LoadFromStringList(const QStringList &List) override;

private:
    quint32 fAuthorisationID = 0;
    QString fDescription;
    QString fAuthorisationName;
};

class TZYRGroupAuthorisation : public QObject, public TZYRTextForm {
public:
    explicit TZYRGroupAuthorisation(QObject *aOwner = nullptr);
    QString ValueEx() const { return fValueEx; }
    bool Value() const { return fValue; }
    quint32 GroupID() const { return fGroupID; }
    // The nested authorisation; never null while the record lives.
    TZYRAuthorisation *Authorisation() const { return fAuthorisation; }
    void SetValueEx(const QString &aValue) { fValueEx = aValue; }
    void SetValue(bool aValue) { fValue = aValue; }
    void SetGroupID(quint32 aValue) { fGroupID = aValue; }
    // Replaces the reference without freeing the former authorisation: the
    // record keeps owning it until it is destroyed itself. A new
    // authorisation that has no owner is adopted; one that has an owner
    // stays its owner's. A null one is refused.
    void SetAuthorisation(TZYRAuthorisation *aValue);
    void Clear();
    void Copy(const TZYRGroupAuthorisation *Source);
    QStringList SaveToStringList() const override;
    void LoadFromStringList(const QStringList &List) override;

private:
    QString fValueEx;
    bool fValue = false;
    quint32 fGroupID = 0;
    QPointer<TZYRAuthorisation> fAuthorisation;
};

class TZYRApplication : public QObject, public TZYRTextForm {
public:
    explicit TZYRApplication(QObject *aOwner = nullptr) : QObject(aOwner) {}
    quint32 ApplicationID() const { return fApplicationID; }
    QString ApplicationName() const { return fApplicationName; }
    QString CommandLine() const { return fCommandLine; }
    void SetApplicationID(quint32 Value) { fApplicationID = Value; }
    void SetApplicationName(const QString &Value) { fApplicationName = Value; }
    void SetCommandLine(const QString &Value) { fCommandLine = Value; }
    void Clear();
    void Copy(const TZYRApplication *Source);
    QStringList SaveToStringList() const override;
    void LoadFromStringList(const QStringList &List) override;

private:
    quint32 fApplicationID = 0;
    QString fApplicationName;
    QString fCommandLine;
};

class TZYRGame : public QObject, public TZYRTextForm {
public:
    explicit TZYRGame(QObject *aOwner = nullptr) : QObject(aOwner) {}
    quint32 GameID() const { return fGameID; }
    QString GameName() const { return fGameName; }
    QString Description() const { return fDescription; }
    QString CommandLine() const { return fCommandLine; }
    void SetGameID(quint32 Value) { fGameID = Value; }
    void SetGameName(const QString &Value) { fGameName = Value; }
    void SetDescription(const QString &Value) { fDescription = Value; }
    void SetCommandLine(const QString &Value) { fCommandLine = Value; }
    void Clear();
    void Copy(const TZYRGame *Source);
    QStringList SaveToStringList() const override;
    void LoadFromStringList(const QStringList &List) override;

private:
    quint32 fGameID = 0;
    QString fGameName;
    QString fDescription;
    QString fCommandLine;
};

class TZYRSecretQuestion : public QObject, public TZYRTextForm {
public:
    explicit TZYRSecretQuestion(QObject *aOwner = nullptr) : QObject(aOwner) {}
    quint32 SecretQuestionID() const { return fSecretQuestionID; }
    QString Question() const { return fQuestion; }
    void SetSecretQuestionID(quint32 Value) { fSecretQuestionID = Value; }
    void SetQuestion(const QString &Value) { fQuestion = Value; }
    void Clear();
    void Copy(const TZYRSecretQuestion *Source);
    QStringList SaveToStringList() const override;
    void LoadFromStringList(const QStringList &List) override;

private:
    quint32 fSecretQuestionID = 0;
    QString fQuestion;
};

// ------------------------------------------------------------ collections

// The shared body of the four collections: an ordered list of items that the
// collection owns, written as a count and each item's lines behind the
// collection's name and the item's index.
template <class T>
class TZYRItemCollection : public QObject, public TZYRTextForm {
public:
    ~TZYRItemCollection() override { ClearItems(); }

    int Count() const { return int(fItems.size()); }
    int GetCount() const { return Count(); }
    T *Item(int i) const { return (i >= 0 && i < Count()) ? fItems[size_t(i)] : nullptr; }
    // Puts aItem in slot i; the item there before is not freed now (it stays
    // owned by the collection and goes with it). Empty slots are then taken
    // out of the list.
    void SetItem(int i, T *aItem) {
        if (i < 0 || i >= Count())
            return;
        if (aItem && !aItem->parent())
            aItem->setParent(this);
        fItems[size_t(i)] = aItem;
        std::erase(fItems, nullptr);
    }
    virtual int Add(T *aItem) {
        if (!aItem)
            return -1;
        aItem->setParent(this);
        fItems.push_back(aItem);
        return Count() - 1;
    }
    bool Remove(int i) {
        if (i < 0 || i >= Count())
            return false;
        T *item = fItems[size_t(i)];
        fItems.erase(fItems.begin() + i);
        if (OwnsOnly(item))
            delete item;
        return true;
    }
    void Clear() {
        ClearItems();
        fOwnerID = 0;
    }
    // At most this many items are made when the list is read from its text
    // form; the lines of the others are not read. Negative: no limit.
    int MaxRead() const { return fMaxRead; }
    void SetMaxRead(int Value) { fMaxRead = Value; }
    // The count the text form gave at the last read, items left out
    // included.
    int ListedCount() const { return fListedCount; }
    QStringList SaveToStringList() const override {
        QStringList list;
        if (!fOwnerKey.isEmpty())
            ZYRText::AddUInt(list, fName + QLatin1Char('_') + fOwnerKey, fOwnerID);
        ZYRText::AddInt(list, fName + QStringLiteral("_Count"), Count());
        for (int i = 0; i < Count(); ++i)
            ZYRText::AddNested(list, ItemPrefix(i), fItems[size_t(i)]->SaveToStringList());
        return list;
    }
    void LoadFromStringList(const QStringList &List) override {
        if (List.isEmpty())
            return;
        Clear();
        if (!fOwnerKey.isEmpty())
            fOwnerID = ZYRText::ReadUInt32(List, fName + QLatin1Char('_') + fOwnerKey);
        const qint32 count = ZYRText::ReadInt32(List, fName + QStringLiteral("_Count"));
        // Every item writes lines of its own: a count beyond the lines given
        // is not a list this code wrote, and must not make it create
        // millions of items. (Past the read limit nothing more is made, and
        // the lines of the items left out need not be there.)
        if (count > List.size() && (fMaxRead < 0 || count <= fMaxRead))
            throw EConvertError(QStringLiteral("'%1' is not a valid item count").arg(count));
        fListedCount = std::max<qint32>(count, 0);
        const qint32 kept = fMaxRead >= 0 ? std::min<qint32>(count, fMaxRead) : count;
        const std::vector<QStringList> lines = ItemLines(List, kept);
        for (int i = 0; i < kept; ++i) {
            T *item = new T(this);
            item->LoadFromStringList(lines[size_t(i)]);
            Add(item);
        }
    }

protected:
    TZYRItemCollection(QObject *aOwner, const QString &aName, const QString &aOwnerKey)
        : QObject(aOwner), fName(aName), fOwnerKey(aOwnerKey) {}
    quint32 fOwnerID = 0;

private:
    QString ItemPrefix(int i) const { return fName + QLatin1Char('_') + QString::number(i); }
    // The lines of each item, in list order and without their "<name>_<i>"
    // prefix, gathered in one pass. A line whose index has more digits (item
    // 10 for item 1) only reaches the item of its whole index: the item keys
    // all begin with a letter, so the shorter index would never read it.
    std::vector<QStringList> ItemLines(const QStringList &List, qint32 Count) const {
        std::vector<QStringList> out(size_t(std::max<qint32>(Count, 0)));
        const qsizetype head = fName.size() + 1;
        for (const QString &line : List) {
            if (line.size() <= head || line.at(head - 1) != QLatin1Char('_') ||
                !QStringView(line).left(head - 1).startsWith(fName, Qt::CaseInsensitive))
                continue;
            qsizetype end = head;
            while (end < line.size() && line.at(end).isDigit() && line.at(end).unicode() < 128)
                ++end;
            const qsizetype digits = end - head;
            if (digits == 0 || digits > 9 || (digits > 1 && line.at(head) == QLatin1Char('0')))
                continue;
            const qint64 index = QStringView(line).mid(head, digits).toLongLong();
            if (index < qint64(out.size()))
                out[size_t(index)].append(line.mid(end));
        }
        return out;
    }
    // True when the collection owns Item and no other slot holds it still
    // (an item put in two slots is freed once, with its last slot).
    bool OwnsOnly(T *Item) const {
        return Item && Item->parent() == this && std::find(fItems.begin(), fItems.end(), Item) == fItems.end();
    }
    // Frees the items the collection owns (each once, however many slots
    // hold it) and empties the list, in time proportional to the items:
    // they are freed in the order of the collection's children, so each is
    // found at the front of that list when it leaves it.
    void ClearItems() {
        if (fItems.empty())
            return;
        std::vector<T *> items;
        items.swap(fItems);
        std::unordered_set<const QObject *> owned;
        owned.reserve(items.size());
        for (T *item : items)
            if (item && item->parent() == this)
                owned.insert(item);
        if (owned.empty())
            return;
        const QObjectList children = this->children();
        for (QObject *child : children)
            if (owned.count(child))
                delete child;
    }
    const QString fName;
    const QString fOwnerKey;
    std::vector<T *> fItems;
    int fMaxRead = -1;
    int fListedCount = 0;
};

class TZYRGames : public TZYRItemCollection<TZYRGame> {
public:
    explicit TZYRGames(QObject *aOwner = nullptr)
        : TZYRItemCollection(aOwner, QStringLiteral("Games"), QStringLiteral("OwnerID")) {}
    TZYRGame *Game(int i) const { return Item(i); }
    void SetGame(int i, TZYRGame *aItem) { SetItem(i, aItem); }
    quint32 OwnerID() const { return fOwnerID; }
    void SetOwnerID(quint32 Value) { fOwnerID = Value; }
};

class TZYRApplications : public TZYRItemCollection<TZYRApplication> {
public:
    explicit TZYRApplications(QObject *aOwner = nullptr)
        : TZYRItemCollection(aOwner, QStringLiteral("Applications"), QStringLiteral("OwnerID")) {}
    TZYRApplication *Application(int i) const { return Item(i); }
    void SetApplication(int i, TZYRApplication *aItem) { SetItem(i, aItem); }
    quint32 OwnerID() const { return fOwnerID; }
    void SetOwnerID(quint32 Value) { fOwnerID = Value; }
};

class TZYRAuthorisations : public TZYRItemCollection<TZYRAuthorisation> {
public:
    explicit TZYRAuthorisations(QObject *aOwner = nullptr)
        : TZYRItemCollection(aOwner, QStringLiteral("Authorisations"), QString()) {}
    TZYRAuthorisation *Authorisation(int i) const { return Item(i); }
    void SetAuthorisation(int i, TZYRAuthorisation *aItem) { SetItem(i, aItem); }
    // Index of the first authorisation with this ID, -1 when there is none.
    int Exists(quint32 ID) const;
};

class TZYRGroupAuthorisations : public TZYRItemCollection<TZYRGroupAuthorisation> {
public:
    explicit TZYRGroupAuthorisations(QObject *aOwner = nullptr)
        : TZYRItemCollection(aOwner, QStringLiteral("GroupAuthorisations"), QStringLiteral("GroupID")) {}
    TZYRGroupAuthorisation *GroupAuthorisation(int i) const { return Item(i); }
    void SetGroupAuthorisation(int i, TZYRGroupAuthorisation *aItem) { SetItem(i, aItem); }
    // The first item added to an empty list also sets the list's GroupID.
    int Add(TZYRGroupAuthorisation *aItem) override;
    quint32 GroupID() const { return fOwnerID; }
    void SetGroupID(quint32 Value) { fOwnerID = Value; }
};

// ------------------------------------------------- replaced nested records
// A record's setter that replaces the reference to a record it owns, without
// freeing the former one: the former stays a child of the owner and goes
// with it (or sooner, if someone frees it: QObject parentage then forgets
// it, and the guarded reference forgets it too, so nothing is freed twice).
// A new record without owner is adopted; one with an owner stays its
// owner's. A null one is refused.
template <class T>
void ZYRReplaceOwned(QObject *aOwner, QPointer<T> &aRef, T *aValue) {
    if (!aValue)
        return;
    if (!aValue->parent())
        aValue->setParent(aOwner);
    aRef = aValue;
}

// ========================================================================
// Tariff data and credit utilities: the price-list entries behind the
// console's lists of hour formulas, credit prices and products, a tariff
// list grouping one hour formula with its credit prices, and conversions
// between seconds and the credit text ("01h30m00s") and between a credit
// and cost pair and its one-line text ("01h30m00s - 500").
// ========================================================================

// An hour formula packs four numbers into the low 16 bits of an integer:
// StartDay (bits 0-2, 1 = Monday .. 7 = Sunday), StartHour (bits 3-7,
// 0..23), EndDay (bits 8-10) and EndHour (bits 11-15). Days and hours are
// inclusive ranges, each tested on its own. Monday 0 h to Sunday 23 h packs
// to 48897.
namespace ZYRHourFormula {
inline constexpr qint32 Pack(qint32 StartDay, qint32 StartHour, qint32 EndDay, qint32 EndHour) {
    return StartDay | (StartHour << 3) | (EndDay << 8) | (EndHour << 11);
}
inline constexpr int StartDay(qint32 Value) { return Value & 7; }
inline constexpr int StartHour(qint32 Value) { return (Value >> 3) & 31; }
inline constexpr int EndDay(qint32 Value) { return (Value >> 8) & 7; }
inline constexpr int EndHour(qint32 Value) { return (Value >> 11) & 31; }
}

// A named window of days and hours.
class TZYRHourFormulaData {
public:
    TZYRHourFormulaData() = default;
    QString hfName() const { return fhfName; }
    void SethfName(const QString &Value) { fhfName = Value; }
    qint16 StartDay() const { return fStartDay; }
    void SetStartDay(qint16 Value) { fStartDay = Value; }
    qint16 StartHour() const { return fStartHour; }
    void SetStartHour(qint16 Value) { fStartHour = Value; }
    qint16 EndDay() const { return fEndDay; }
    void SetEndDay(qint16 Value) { fEndDay = Value; }
    qint16 EndHour() const { return fEndHour; }
    void SetEndHour(qint16 Value) { fEndHour = Value; }
    // The packed formula.
    qint32 GetValue() const { return ZYRHourFormula::Pack(fStartDay, fStartHour, fEndDay, fEndHour); }
    qint32 Value() const { return GetValue(); }
    // Unpacks Value into the four numbers; the object is not changed.
    bool DecodeValue(qint32 aValue, int &aStartDay, int &aStartHour, int &aEndDay, int &aEndHour) const;
    // Hours 0 and 0, days 1 and 1, no name.
    void Clear();

private:
    qint16 fStartHour = 0;
    qint16 fEndHour = 0;
    qint16 fStartDay = 0;
    qint16 fEndDay = 0;
    QString fhfName;
};

// One credit price: an amount of time sold at a price under an hour formula.
class TZYRCreditData {
public:
    TZYRCreditData() = default;
    QString HourFormula() const { return fHourFormula; }
    void SetHourFormula(const QString &Value) { fHourFormula = Value; }
    quint32 HourFormula_id() const { return fHourFormula_id; }
    void SetHourFormula_id(quint32 Value) { fHourFormula_id = Value; }
    quint32 Credit_id() const { return fCredit_id; }
    void SetCredit_id(quint32 Value) { fCredit_id = Value; }
    quint32 CreditValue() const { return fCreditValue; }
    void SetCreditValue(quint32 Value) { fCreditValue = Value; }
    qint32 Cost() const { return fCost; }
    void SetCost(qint32 Value) { fCost = Value; }
    quint32 GetHours() const { return fCreditValue / 3600; }
    quint32 GetMinutes() const { return (fCreditValue % 3600) / 60; }
    quint32 GetSeconds() const { return fCreditValue % 60; }
    quint32 Hours() const { return GetHours(); }
    quint32 Minutes() const { return GetMinutes(); }
    quint32 Seconds() const { return GetSeconds(); }
    // "01h30m00s"; the hours are not capped ("100h00m00s").
    QString GetCreditFormatted() const;
    QString CreditFormatted() const { return GetCreditFormatted(); }
    void Clear();

private:
    quint32 fHourFormula_id = 0;
    quint32 fCreditValue = 0;
    qint32 fCost = 0;
    QString fHourFormula;
    quint32 fCredit_id = 0;
};

// One product of the cash desk.
class TZYRProductData {
public:
    TZYRProductData() { Clear(); }
    QString ProductName() const { return fProductName; }
    void SetProductName(const QString &Value) { fProductName = Value; }
    qint32 QuantityPerUnit() const { return fQuantityPerUnit; }
    void SetQuantityPerUnit(qint32 Value) { fQuantityPerUnit = Value; }
    qint32 UnitCost() const { return fUnitCost; }
    void SetUnitCost(qint32 Value) { fUnitCost = Value; }
    quint32 Product_id() const { return fProduct_id; }
    void SetProduct_id(quint32 Value) { fProduct_id = Value; }
    void Clear();

private:
    quint32 fProduct_id = 0;
    qint32 fQuantityPerUnit = 0;
    qint32 fUnitCost = 0;
    QString fProductName;
};

// One hour formula with its credit prices. The tariff list owns the credit
// prices added to it and every hour formula ever set on it; all of them are
// freed by Clear or with the list.
class TZYRTarification : public QObject {
public:
    explicit TZYRTarification(QObject *aOwner = nullptr) : QObject(aOwner) {}
    ~TZYRTarification() override { Clear(); }

    // The current hour formula, or null.
    TZYRHourFormulaData *HourFormula() const { return fHourFormula; }
    // Makes Value the current formula without freeing the former one, which
    // stays owned by the list until Clear.
    void SetHourFormmula(TZYRHourFormulaData *Value);
    int Count() const { return int(fCredits.size()); }
    // Appends Data (owned from now on) and returns its index; -1 for a null
    // one or one already in the list.
    int AddCredit(TZYRCreditData *Data);
    // The credit price at i; null when i is out of range.
    TZYRCreditData *GetCredit(int i) const;
    // Frees every credit price and hour formula; no current formula. True.
    bool Clear();

private:
    std::vector<std::unique_ptr<TZYRCreditData>> fCredits;
    std::vector<std::unique_ptr<TZYRHourFormulaData>> fHourFormulas;
    TZYRHourFormulaData *fHourFormula = nullptr;
};

// Conversions of credit texts. The output format can be one's own (cFormat,
// a format taking hours, minutes and seconds as unsigned integers); only the
// default form is read back.
class TZYRCreditUtilities : public QObject {
public:
    explicit TZYRCreditUtilities(QObject *aOwner = nullptr) : QObject(aOwner) {}

    QString cFormat() const { return fcFormat; }
    void SetcFormat(const QString &Value) { fcFormat = Value; }
    QString DefaultcFormat() const { return QStringLiteral("%.2uh%.2um%.2us"); }

    // Text = the format (cFormat, or the default one when empty) applied to
    // the hours, minutes and seconds of Seconds. A format that does not take
    // three unsigned integers leaves Text unchanged and gives false.
    bool CreditValueToStr(QString &Text, quint32 Seconds) const;
    // Reads "<h>h<m>m<s>s" in any case into Seconds. False, Seconds
    // unchanged, when a format of one's own is set or Text is empty; raises
    // EConvertError when a part is not a number.
    bool StrToCreditValue(const QString &Text, quint32 &Seconds) const;
    // Text = credit text + " - " + Cost, or empty when the credit text
    // cannot be made (then false).
    bool EncodeCreditCostStr(QString &Text, quint32 Seconds, quint32 Cost) const;
    // Reads a credit and cost text; false when a format of one's own is set
    // or Text is empty, EConvertError when a number is malformed.
    bool DecodeCreditCostStr(const QString &Text, quint32 &Seconds, quint32 &Cost) const;

private:
    QString fcFormat;
};
