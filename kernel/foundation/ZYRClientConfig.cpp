/*
 * Holds the settings of a client machine in two forms that exchange one text list.
 * TZYRClientConfig keeps no fields of its own here: its getters and setters go straight to the
 * stored configuration through the inherited Read and Write calls, so a setter changes the stored
 * value at once. TZYRServerClientConfig holds the console's copy in plain fields and stores
 * nothing itself. SaveToStringList and LoadFromStringList on both sides use the same c_ClC_ names,
 * which is what lets a list written by one class be read by the other. Both loads work from top to
 * bottom and stop at a conversion error, keeping what was already set. Uninstall deletes the
 * stored key and then lifts the Windows restrictions.
 */
#include "ZYRClientConfig.h"
#include "ZYRSystem.h"
#include "ZYRFunctions.h"

using namespace ZYRClientConfig;

TZYRClientConfig::TZYRClientConfig(QObject *aOwner) : TZYRCustomConfig(aOwner) {}

// All the accessors below follow one pattern: value name, section path, then the fallback for a
// value that is not stored. A getter and its setter must use the same name and section, or what is
// written is never read back. The section paths all start with c_MAINKEY, the key that Uninstall
// deletes.
QString TZYRClientConfig::ExeName() const { return ReadString(c_KeyGSExeName, c_MAINKEY + c_GSection, QString()); }
void TZYRClientConfig::SetExeName(const QString &Value) { WriteString(c_KeyGSExeName, c_MAINKEY + c_GSection, Value); }
// Falls back to true, the same value that the console's copy receives in Clear.
bool TZYRClientConfig::AutoLaunch() const { return ReadBoolean(c_KeyGSAutoLaunch, c_MAINKEY + c_GSection, true); }
void TZYRClientConfig::SetAutoLaunch(bool Value) { WriteBoolean(c_KeyGSAutoLaunch, c_MAINKEY + c_GSection, Value); }
QString TZYRClientConfig::SingleImageFile() const { return ReadString(c_KeyGSBackgroundPicture, c_MAINKEY + c_GSection, QString()); }
void TZYRClientConfig::SetSingleImageFile(const QString &Value) { WriteString(c_KeyGSBackgroundPicture, c_MAINKEY + c_GSection, Value); }
qint32 TZYRClientConfig::DiaporamaDelay() const { return ReadInteger(c_KeyGSDiaporamaDelay, c_MAINKEY + c_GSection, 600000); }
void TZYRClientConfig::SetDiaporamaDelay(qint32 Value) { WriteInteger(c_KeyGSDiaporamaDelay, c_MAINKEY + c_GSection, Value); }
// The fallback 1 matches the one in TZYRServerClientConfig::Clear; change both together, or an
// unset client and a fresh console copy will disagree.
qint32 TZYRClientConfig::BackgroundMode() const { return ReadInteger(c_KeyGSBackGroundMode, c_MAINKEY + c_GSection, 1); }
void TZYRClientConfig::SetBackgroundMode(qint32 Value) { WriteInteger(c_KeyGSBackGroundMode, c_MAINKEY + c_GSection, Value); }
// The fallback is a name, not an empty text: a client with no stored address returns "Serveur",
// while a fresh console copy returns an empty one.
QString TZYRClientConfig::ServerAddress() const { return ReadString(c_KeyGSServerAddress, c_MAINKEY + c_GSection, QStringLiteral("Serveur")); }
void TZYRClientConfig::SetServerAddress(const QString &Value) { WriteString(c_KeyGSServerAddress, c_MAINKEY + c_GSection, Value); }
// The value is a signed 32-bit integer and no range is checked here or in the setter, so a caller
// that needs a valid port number has to check it.
qint32 TZYRClientConfig::ServerPort() const { return ReadInteger(c_KeyGSServerPort, c_MAINKEY + c_GSection, 12345); }
void TZYRClientConfig::SetServerPort(qint32 Value) { WriteInteger(c_KeyGSServerPort, c_MAINKEY + c_GSection, Value); }
// Starts at 0 when nothing is stored. This accessor only reads and writes the number; the counting
// itself is up to the caller, which has to read, add and write back.
qint32 TZYRClientConfig::BootCount() const { return ReadInteger(c_KeyGSBootCount, c_MAINKEY + c_GSection, 0); }
void TZYRClientConfig::SetBootCount(qint32 Value) { WriteInteger(c_KeyGSBootCount, c_MAINKEY + c_GSection, Value); }
// The three ping settings are not part of SaveToStringList or LoadFromStringList, so loading a
// list leaves them as they are on this machine.
qint32 TZYRClientConfig::PingInterval() const { return ReadInteger(c_KeyGSPingInterval, c_MAINKEY + c_GSection, 120000); }
void TZYRClientConfig::SetPingInterval(qint32 Value) { WriteInteger(c_KeyGSPingInterval, c_MAINKEY + c_GSection, Value); }
qint32 TZYRClientConfig::PingTimeOut() const { return ReadInteger(c_KeyGSPingTimeOut, c_MAINKEY + c_GSection, 60000); }
void TZYRClientConfig::SetPingTimeOut(qint32 Value) { WriteInteger(c_KeyGSPingTimeOut, c_MAINKEY + c_GSection, Value); }
// Falls back to false, so the ping stays off until a true value has been stored.
bool TZYRClientConfig::ClientPingEnabled() const { return ReadBoolean(c_KeyGSClientPingEnabled, c_MAINKEY + c_GSection, false); }
void TZYRClientConfig::SetClientPingEnabled(bool Value) { WriteBoolean(c_KeyGSClientPingEnabled, c_MAINKEY + c_GSection, Value); }
// The nine texts of this section fall back to a null QString, for which isEmpty() is true, so a
// caller using that test cannot tell a missing text from one stored empty.
QString TZYRClientConfig::UIOwnerName() const { return ReadString(c_KeyUIOwnerName, c_MAINKEY + c_UISection, QString()); }
void TZYRClientConfig::SetUIOwnerName(const QString &Value) { WriteString(c_KeyUIOwnerName, c_MAINKEY + c_UISection, Value); }
QString TZYRClientConfig::UICompanyName() const { return ReadString(c_KeyUICompanyName, c_MAINKEY + c_UISection, QString()); }
void TZYRClientConfig::SetUICompanyName(const QString &Value) { WriteString(c_KeyUICompanyName, c_MAINKEY + c_UISection, Value); }
QString TZYRClientConfig::UIAddress() const { return ReadString(c_KeyUIAddress, c_MAINKEY + c_UISection, QString()); }
void TZYRClientConfig::SetUIAddress(const QString &Value) { WriteString(c_KeyUIAddress, c_MAINKEY + c_UISection, Value); }
QString TZYRClientConfig::UIPhone() const { return ReadString(c_KeyUIPhone, c_MAINKEY + c_UISection, QString()); }
void TZYRClientConfig::SetUIPhone(const QString &Value) { WriteString(c_KeyUIPhone, c_MAINKEY + c_UISection, Value); }
QString TZYRClientConfig::UIPoBox() const { return ReadString(c_KeyUIPoBox, c_MAINKEY + c_UISection, QString()); }
void TZYRClientConfig::SetUIPoBox(const QString &Value) { WriteString(c_KeyUIPoBox, c_MAINKEY + c_UISection, Value); }
QString TZYRClientConfig::UIEmail() const { return ReadString(c_KeyUIEmail, c_MAINKEY + c_UISection, QString()); }
void TZYRClientConfig::SetUIEmail(const QString &Value) { WriteString(c_KeyUIEmail, c_MAINKEY + c_UISection, Value); }
QString TZYRClientConfig::UIGeography() const { return ReadString(c_KeyUIGeography, c_MAINKEY + c_UISection, QString()); }
void TZYRClientConfig::SetUIGeography(const QString &Value) { WriteString(c_KeyUIGeography, c_MAINKEY + c_UISection, Value); }
QString TZYRClientConfig::UITown() const { return ReadString(c_KeyUITown, c_MAINKEY + c_UISection, QString()); }
void TZYRClientConfig::SetUITown(const QString &Value) { WriteString(c_KeyUITown, c_MAINKEY + c_UISection, Value); }
QString TZYRClientConfig::UICountry() const { return ReadString(c_KeyUICountry, c_MAINKEY + c_UISection, QString()); }
void TZYRClientConfig::SetUICountry(const QString &Value) { WriteString(c_KeyUICountry, c_MAINKEY + c_UISection, Value); }
// The settings of this section have two polarities. For the names ending in Enabled or Visible,
// true leaves the feature available; for the names with Lock, true restricts it. Keep this in mind
// when adding one, because the fallback has to be chosen to match.
bool TZYRClientConfig::WRFastTaskSwitchEnabled() const { return ReadBoolean(c_KeyWRFastTaskSwitchEnabled, c_MAINKEY + c_WRSection, true); }
void TZYRClientConfig::SetWRFastTaskSwitchEnabled(bool Value) { WriteBoolean(c_KeyWRFastTaskSwitchEnabled, c_MAINKEY + c_WRSection, Value); }
// The one Enabled or Visible setting whose fallback is false: with nothing stored, the task
// manager counts as disabled while the desktop, tray, start menu and fast task switch stay
// available.
bool TZYRClientConfig::WRTaskMgrEnabled() const { return ReadBoolean(c_KeyWRTaskMgrEnabled, c_MAINKEY + c_WRSection, false); }
void TZYRClientConfig::SetWRTaskMgrEnabled(bool Value) { WriteBoolean(c_KeyWRTaskMgrEnabled, c_MAINKEY + c_WRSection, Value); }
bool TZYRClientConfig::WRDesktopVisible() const { return ReadBoolean(c_KeyWRDesktopVisible, c_MAINKEY + c_WRSection, true); }
void TZYRClientConfig::SetWRDesktopVisible(bool Value) { WriteBoolean(c_KeyWRDesktopVisible, c_MAINKEY + c_WRSection, Value); }
bool TZYRClientConfig::WRStartMenuEnabled() const { return ReadBoolean(c_KeyWRStartMenuEnabled, c_MAINKEY + c_WRSection, true); }
void TZYRClientConfig::SetWRStartMenuEnabled(bool Value) { WriteBoolean(c_KeyWRStartMenuEnabled, c_MAINKEY + c_WRSection, Value); }
bool TZYRClientConfig::WRShellTrayVisible() const { return ReadBoolean(c_KeyWRShellTrayVisible, c_MAINKEY + c_WRSection, true); }
void TZYRClientConfig::SetWRShellTrayVisible(bool Value) { WriteBoolean(c_KeyWRShellTrayVisible, c_MAINKEY + c_WRSection, Value); }
// This and the eight other Lock settings fall back to true, so a client with nothing stored is
// restricted. The console's copy starts the other way round, with every lock false.
bool TZYRClientConfig::WRLockProgramFilesFolder() const { return ReadBoolean(c_KeyWRLockProgramFilesFolder, c_MAINKEY + c_WRSection, true); }
void TZYRClientConfig::SetWRLockProgramFilesFolder(bool Value) { WriteBoolean(c_KeyWRLockProgramFilesFolder, c_MAINKEY + c_WRSection, Value); }
bool TZYRClientConfig::WRLockSystemFolder() const { return ReadBoolean(c_KeyWRLockSystemFolder, c_MAINKEY + c_WRSection, true); }
void TZYRClientConfig::SetWRLockSystemFolder(bool Value) { WriteBoolean(c_KeyWRLockSystemFolder, c_MAINKEY + c_WRSection, Value); }
bool TZYRClientConfig::WRLockWindowsFolder() const { return ReadBoolean(c_KeyWRLockWindowsFolder, c_MAINKEY + c_WRSection, true); }
void TZYRClientConfig::SetWRLockWindowsFolder(bool Value) { WriteBoolean(c_KeyWRLockWindowsFolder, c_MAINKEY + c_WRSection, Value); }
bool TZYRClientConfig::WRLockConfigPanel() const { return ReadBoolean(c_KeyWRLockConfigPanel, c_MAINKEY + c_WRSection, true); }
void TZYRClientConfig::SetWRLockConfigPanel(bool Value) { WriteBoolean(c_KeyWRLockConfigPanel, c_MAINKEY + c_WRSection, Value); }
bool TZYRClientConfig::WRLockDisplaySettings() const { return ReadBoolean(c_KeyWRLockDisplaySettings, c_MAINKEY + c_WRSection, true); }
void TZYRClientConfig::SetWRLockDisplaySettings(bool Value) { WriteBoolean(c_KeyWRLockDisplaySettings, c_MAINKEY + c_WRSection, Value); }
bool TZYRClientConfig::WRLockIESettings() const { return ReadBoolean(c_KeyWRLockIESettings, c_MAINKEY + c_WRSection, true); }
void TZYRClientConfig::SetWRLockIESettings(bool Value) { WriteBoolean(c_KeyWRLockIESettings, c_MAINKEY + c_WRSection, Value); }
bool TZYRClientConfig::WRLockReboot() const { return ReadBoolean(c_KeyWRLockReboot, c_MAINKEY + c_WRSection, true); }
void TZYRClientConfig::SetWRLockReboot(bool Value) { WriteBoolean(c_KeyWRLockReboot, c_MAINKEY + c_WRSection, Value); }
bool TZYRClientConfig::WRLockLogOff() const { return ReadBoolean(c_KeyWRLockLogoff, c_MAINKEY + c_WRSection, true); }
void TZYRClientConfig::SetWRLockLogOff(bool Value) { WriteBoolean(c_KeyWRLockLogoff, c_MAINKEY + c_WRSection, Value); }
bool TZYRClientConfig::WRLockShutdown() const { return ReadBoolean(c_KeyWRLockShutdown, c_MAINKEY + c_WRSection, true); }
void TZYRClientConfig::SetWRLockShutdown(bool Value) { WriteBoolean(c_KeyWRLockShutdown, c_MAINKEY + c_WRSection, Value); }
// The two addresses of this section fall back to named constants instead of an empty text. Neither
// is carried by the string list, so they can only be changed through their setters here.
QString TZYRClientConfig::UrlBaseSwf() const { return ReadString(c_KeyUrlBaseSwfUrl, c_MAINKEY + c_UrlSection, c_DefBaseSwf); }
void TZYRClientConfig::SetUrlBaseSwf(const QString &Value) { WriteString(c_KeyUrlBaseSwfUrl, c_MAINKEY + c_UrlSection, Value); }
QString TZYRClientConfig::UrlBrightmoorsHomePage() const { return ReadString(c_KeyUrlBrightmoorsHomePageUrl, c_MAINKEY + c_UrlSection, c_DefBrightmoorsHomePage); }
void TZYRClientConfig::SetUrlBrightmoorsHomePage(const QString &Value) { WriteString(c_KeyUrlBrightmoorsHomePageUrl, c_MAINKEY + c_UrlSection, Value); }
// The formula is passed through as plain text; nothing here parses or checks it, so a malformed
// one is stored like any other.
QString TZYRClientConfig::LockedHourFormula() const { return ReadString(c_KeyGSLockedHourFormula, c_MAINKEY + c_GSection, QString()); }
void TZYRClientConfig::SetLockedHourFormula(const QString &Value) { WriteString(c_KeyGSLockedHourFormula, c_MAINKEY + c_GSection, Value); }

// The session text is left out of SaveToStringList, so an exported list does not carry it and
// loading a list does not overwrite it.
QString TZYRClientConfig::StoredSession() const { return ReadString(c_KeyGSSession, c_MAINKEY + c_GSection, QString()); }
void TZYRClientConfig::setStoredSession(const QString &Value) { WriteString(c_KeyGSSession, c_MAINKEY + c_GSection, Value); }

// Builds the list from the getters and not from the raw store, so fallbacks are exported as if
// they had been set. With no port stored, the entry c_ClC_SPt gets 12345; a client that loads this
// list then stores 12345 explicitly and no longer depends on the fallback. The executable name,
// the ping settings, the two addresses of the URL section and the session are not exported.
QStringList TZYRClientConfig::SaveToStringList() const {
    QStringList list;
    ZYRText::Add(list, c_ClC_UION, UIOwnerName());
    ZYRText::Add(list, c_ClC_UICN, UICompanyName());
    ZYRText::Add(list, c_ClC_UIA, UIAddress());
    ZYRText::Add(list, c_ClC_UIPh, UIPhone());
    ZYRText::Add(list, c_ClC_UIPoB, UIPoBox());
    ZYRText::Add(list, c_ClC_UIEm, UIEmail());
    ZYRText::Add(list, c_ClC_UIGeo, UIGeography());
    ZYRText::Add(list, c_ClC_UITwn, UITown());
    ZYRText::Add(list, c_ClC_UICnt, UICountry());
    // Flags and numbers go through AddBool and AddInt so that their text form is decided in one
    // place; the loads must read them back with the matching conversions.
    ZYRText::AddBool(list, c_ClC_AL, AutoLaunch());
    ZYRText::Add(list, c_ClC_SIF, SingleImageFile());
    ZYRText::AddInt(list, c_ClC_DD, DiaporamaDelay());
    ZYRText::AddInt(list, c_ClC_BM, BackgroundMode());
    ZYRText::Add(list, c_ClC_SAd, ServerAddress());
    ZYRText::AddInt(list, c_ClC_SPt, ServerPort());
    // This entry exists only in the client's list; the console's copy has no field for it and
    // neither reads nor writes it.
    ZYRText::AddInt(list, c_ClC_BootC, BootCount());
    ZYRText::AddBool(list, c_ClC_WRFTSE, WRFastTaskSwitchEnabled());
    ZYRText::AddBool(list, c_ClC_WRTME, WRTaskMgrEnabled());
    ZYRText::AddBool(list, c_ClC_WRDV, WRDesktopVisible());
    ZYRText::AddBool(list, c_ClC_WRSME, WRStartMenuEnabled());
    ZYRText::AddBool(list, c_ClC_WRSTV, WRShellTrayVisible());
    ZYRText::AddBool(list, c_ClC_WRLPFF, WRLockProgramFilesFolder());
    ZYRText::AddBool(list, c_ClC_WRLSF, WRLockSystemFolder());
    ZYRText::AddBool(list, c_ClC_WRLWF, WRLockWindowsFolder());
    ZYRText::AddBool(list, c_ClC_WRLCP, WRLockConfigPanel());
    ZYRText::AddBool(list, c_ClC_WRLDS, WRLockDisplaySettings());
    ZYRText::AddBool(list, c_ClC_WRLIES, WRLockIESettings());
    ZYRText::AddBool(list, c_ClC_WRLR, WRLockReboot());
    ZYRText::AddBool(list, c_ClC_WRLL, WRLockLogOff());
    ZYRText::AddBool(list, c_ClC_WRLS, WRLockShutdown());
    ZYRText::Add(list, c_ClC_LHF, LockedHourFormula());
    return list;
}

// Each value is written to the store by its setter as soon as it is read. There is no rollback:
// when a conversion fails, the settings before it are already changed and the ones after it keep
// their old values.
void TZYRClientConfig::LoadFromStringList(const QStringList &List) {
    // An empty list means nothing to load. Without this return the lookups would run against a
    // list that has none of the names, and the text setters come first, before any flag could end
    // the load.
    if (List.isEmpty())
        return;
    // Only EConvertError is caught. Any other exception reaches the caller, with the settings
    // written so far still in place.
    try {
        // Texts are looked up by name and passed through SafeValue before they are stored, so the
        // order of the entries in the list does not have to match the order of these calls.
        SetUIOwnerName(ZYRText::SafeValue(ZYRText::Value(List, c_ClC_UION)));
        SetUICompanyName(ZYRText::SafeValue(ZYRText::Value(List, c_ClC_UICN)));
        SetUIAddress(ZYRText::SafeValue(ZYRText::Value(List, c_ClC_UIA)));
        SetUIPhone(ZYRText::SafeValue(ZYRText::Value(List, c_ClC_UIPh)));
        SetUIPoBox(ZYRText::SafeValue(ZYRText::Value(List, c_ClC_UIPoB)));
        SetUIEmail(ZYRText::SafeValue(ZYRText::Value(List, c_ClC_UIEm)));
        SetUIGeography(ZYRText::SafeValue(ZYRText::Value(List, c_ClC_UIGeo)));
        SetUITown(ZYRText::SafeValue(ZYRText::Value(List, c_ClC_UITwn)));
        SetUICountry(ZYRText::SafeValue(ZYRText::Value(List, c_ClC_UICnt)));
        // The first flag, and so the first point where an unreadable Boolean can end the load. The
        // nine texts above have been stored by then.
        SetAutoLaunch(ZYRText::ToBool(ZYRText::Value(List, c_ClC_AL)));
        SetSingleImageFile(ZYRText::SafeValue(ZYRText::Value(List, c_ClC_SIF)));
        // Integers are converted with NValue here, whereas the console's copy uses ReadInt32. The
        // two loads therefore need not treat a bad number alike, so check both helpers before
        // changing one.
        SetDiaporamaDelay(NValue(ZYRText::Value(List, c_ClC_DD)));
        SetBackgroundMode(NValue(ZYRText::Value(List, c_ClC_BM)));
        SetServerAddress(ZYRText::SafeValue(ZYRText::Value(List, c_ClC_SAd)));
        SetServerPort(NValue(ZYRText::Value(List, c_ClC_SPt)));
        SetBootCount(NValue(ZYRText::Value(List, c_ClC_BootC)));
        // The order of these calls decides what survives a bad flag. If the text of c_ClC_WRTME
        // cannot be read, the fast task switch is already stored, but the task manager flag, the
        // twelve flags after it and the hour formula stay as they were.
        SetWRFastTaskSwitchEnabled(ZYRText::ToBool(ZYRText::Value(List, c_ClC_WRFTSE)));
        SetWRTaskMgrEnabled(ZYRText::ToBool(ZYRText::Value(List, c_ClC_WRTME)));
        SetWRDesktopVisible(ZYRText::ToBool(ZYRText::Value(List, c_ClC_WRDV)));
        SetWRStartMenuEnabled(ZYRText::ToBool(ZYRText::Value(List, c_ClC_WRSME)));
        SetWRShellTrayVisible(ZYRText::ToBool(ZYRText::Value(List, c_ClC_WRSTV)));
        SetWRLockProgramFilesFolder(ZYRText::ToBool(ZYRText::Value(List, c_ClC_WRLPFF)));
        SetWRLockSystemFolder(ZYRText::ToBool(ZYRText::Value(List, c_ClC_WRLSF)));
        SetWRLockWindowsFolder(ZYRText::ToBool(ZYRText::Value(List, c_ClC_WRLWF)));
        SetWRLockConfigPanel(ZYRText::ToBool(ZYRText::Value(List, c_ClC_WRLCP)));
        SetWRLockDisplaySettings(ZYRText::ToBool(ZYRText::Value(List, c_ClC_WRLDS)));
        SetWRLockIESettings(ZYRText::ToBool(ZYRText::Value(List, c_ClC_WRLIES)));
        SetWRLockReboot(ZYRText::ToBool(ZYRText::Value(List, c_ClC_WRLR)));
        SetWRLockLogOff(ZYRText::ToBool(ZYRText::Value(List, c_ClC_WRLL)));
        SetWRLockShutdown(ZYRText::ToBool(ZYRText::Value(List, c_ClC_WRLS)));
        // Being last, the formula is stored only when every flag above could be converted. A new
        // setting added below it would depend on the same condition.
        SetLockedHourFormula(ZYRText::SafeValue(ZYRText::Value(List, c_ClC_LHF)));
    } catch (const EConvertError &) {
        // a Boolean that cannot be read ends the load
    }
}

// Returns the result of DeleteKey, not that of the unlocking. A false from DeleteKey does not stop
// the second step, but an exception does, and the method swallows it and returns false.
bool TZYRClientConfig::Uninstall() {
    bool deleted = false;
    try {
        // The result is kept instead of returned at once, because the restrictions still have to
        // be lifted after the key is gone.
        deleted = DeleteKey(c_MAINKEY);
        // Lift the lockdown: desktop, panel, start menu and keys come back.
        TZYRLockWindows lock(this);
        // From here on the settings behind this object have been deleted, so a getter called now
        // yields its fallback, which is true for the Lock settings. The unlocking must therefore
        // not be made to depend on those values.
        lock.UnLockAll();
    } catch (...) {
        // Also reached when the key was deleted and only the unlocking raised, so false does not
        // prove that the settings are still stored.
        return false;
    }
    return deleted;
}

// ------------------------------------------------ the console's copy

TZYRServerClientConfig::TZYRServerClientConfig(QObject *aOwner) : QObject(aOwner) { Clear(); }

// Called by the constructor, so these are also the starting values of a new object. They describe
// a machine without restrictions, unlike the fallbacks of TZYRClientConfig: WRLockShutdown is true
// on an unset client and false here. A fresh copy is thus no picture of an unset client; load the
// client's list to get its real state.
void TZYRServerClientConfig::Clear() {
    fWRLockDisplaySettings = false;
    fWRLockWindowsFolder = false;
    // True is the unrestricted value for the Visible and Enabled fields, just as false is for the
    // Lock fields; the mixture of true and false in this block has one meaning.
    fWRDesktopVisible = true;
    fWRShellTrayVisible = true;
    fWRLockShutdown = false;
    fWRLockProgramFilesFolder = false;
    fWRLockLogOff = false;
    fWRLockSystemFolder = false;
    fWRStartMenuEnabled = true;
    // Differs from the client, where a missing task manager setting reads as false.
    fWRTaskMgrEnabled = true;
    fWRLockReboot = false;
    fWRFastTaskSwitchEnabled = true;
    fWRLockIESettings = false;
    fWRLockConfigPanel = false;
    fAutoLaunch = true;
    fDiaporamaDelay = 60000;
    fBackgroundMode = 1;
    // Same number as the client's fallback port, so the two sides agree until one of them is
    // changed.
    fServerPort = 12345;
    fUICompanyName = QString();
    fUICountry = QString();
    fSingleImageFile = QString();
    fUIAddress = QString();
    fUIOwnerName = QString();
    // Empty until a list is loaded or a value is set; the client's fallback name is not repeated
    // here.
    fServerAddress = QString();
    fUITown = QString();
    fUIEmail = QString();
    fUIPhone = QString();
    fUIPoBox = QString();
    fUIGeography = QString();
}

// Writes the fields under the names the client reads, so the result can be handed to
// TZYRClientConfig::LoadFromStringList. A setting added to one class needs the same c_ClC_ name in
// both saves and both loads, or it is lost on the way. There is no boot count entry, since this
// class does not hold one.
QStringList TZYRServerClientConfig::SaveToStringList() const {
    QStringList list;
    ZYRText::Add(list, c_ClC_UION, fUIOwnerName);
    ZYRText::Add(list, c_ClC_UICN, fUICompanyName);
    ZYRText::Add(list, c_ClC_UIA, fUIAddress);
    ZYRText::Add(list, c_ClC_UIPh, fUIPhone);
    ZYRText::Add(list, c_ClC_UIPoB, fUIPoBox);
    ZYRText::Add(list, c_ClC_UIEm, fUIEmail);
    ZYRText::Add(list, c_ClC_UIGeo, fUIGeography);
    ZYRText::Add(list, c_ClC_UITwn, fUITown);
    ZYRText::Add(list, c_ClC_UICnt, fUICountry);
    ZYRText::AddBool(list, c_ClC_AL, fAutoLaunch);
    ZYRText::Add(list, c_ClC_SIF, fSingleImageFile);
    ZYRText::AddInt(list, c_ClC_DD, fDiaporamaDelay);
    ZYRText::AddInt(list, c_ClC_BM, fBackgroundMode);
    ZYRText::Add(list, c_ClC_SAd, fServerAddress);
    ZYRText::AddInt(list, c_ClC_SPt, fServerPort);
    // The fourteen flags keep the meaning they have in the client and are written without
    // inversion: true for a Lock name still means locked.
    ZYRText::AddBool(list, c_ClC_WRFTSE, fWRFastTaskSwitchEnabled);
    ZYRText::AddBool(list, c_ClC_WRTME, fWRTaskMgrEnabled);
    ZYRText::AddBool(list, c_ClC_WRDV, fWRDesktopVisible);
    ZYRText::AddBool(list, c_ClC_WRSME, fWRStartMenuEnabled);
    ZYRText::AddBool(list, c_ClC_WRSTV, fWRShellTrayVisible);
    ZYRText::AddBool(list, c_ClC_WRLPFF, fWRLockProgramFilesFolder);
    ZYRText::AddBool(list, c_ClC_WRLSF, fWRLockSystemFolder);
    ZYRText::AddBool(list, c_ClC_WRLWF, fWRLockWindowsFolder);
    ZYRText::AddBool(list, c_ClC_WRLCP, fWRLockConfigPanel);
    ZYRText::AddBool(list, c_ClC_WRLDS, fWRLockDisplaySettings);
    ZYRText::AddBool(list, c_ClC_WRLIES, fWRLockIESettings);
    ZYRText::AddBool(list, c_ClC_WRLR, fWRLockReboot);
    ZYRText::AddBool(list, c_ClC_WRLL, fWRLockLogOff);
    ZYRText::AddBool(list, c_ClC_WRLS, fWRLockShutdown);
    ZYRText::Add(list, c_ClC_LHF, fLockedHourFormula);
    return list;
}

// Works as the client's load does but changes only the fields in memory. Clear is not called
// first, so after a load that stops early the object holds a mixture: new values up to the bad
// entry, earlier ones from there on.
void TZYRServerClientConfig::LoadFromStringList(const QStringList &List) {
    // An empty list leaves the current fields alone; it does not reset them.
    if (List.isEmpty())
        return;
    try {
        fUIOwnerName = ZYRText::SafeValue(ZYRText::Value(List, c_ClC_UION));
        fUICompanyName = ZYRText::SafeValue(ZYRText::Value(List, c_ClC_UICN));
        fUIAddress = ZYRText::SafeValue(ZYRText::Value(List, c_ClC_UIA));
        fUIPhone = ZYRText::SafeValue(ZYRText::Value(List, c_ClC_UIPh));
        fUIPoBox = ZYRText::SafeValue(ZYRText::Value(List, c_ClC_UIPoB));
        fUIEmail = ZYRText::SafeValue(ZYRText::Value(List, c_ClC_UIEm));
        fUIGeography = ZYRText::SafeValue(ZYRText::Value(List, c_ClC_UIGeo));
        fUITown = ZYRText::SafeValue(ZYRText::Value(List, c_ClC_UITwn));
        fUICountry = ZYRText::SafeValue(ZYRText::Value(List, c_ClC_UICnt));
        // ReadBool takes the list and the name and does the lookup and conversion in one call,
        // where the client's load calls Value and then ToBool.
        fAutoLaunch = ZYRText::ReadBool(List, c_ClC_AL);
        fSingleImageFile = ZYRText::SafeValue(ZYRText::Value(List, c_ClC_SIF));
        fDiaporamaDelay = ZYRText::ReadInt32(List, c_ClC_DD);
        fBackgroundMode = ZYRText::ReadInt32(List, c_ClC_BM);
        fServerAddress = ZYRText::SafeValue(ZYRText::Value(List, c_ClC_SAd));
        // As an example of an early stop, if this number cannot be converted, the fourteen fields
        // above already have their new values, while the port, the fourteen flags and the hour
        // formula keep what they held before.
        fServerPort = ZYRText::ReadInt32(List, c_ClC_SPt);
        fWRFastTaskSwitchEnabled = ZYRText::ReadBool(List, c_ClC_WRFTSE);
        fWRTaskMgrEnabled = ZYRText::ReadBool(List, c_ClC_WRTME);
        fWRDesktopVisible = ZYRText::ReadBool(List, c_ClC_WRDV);
        fWRStartMenuEnabled = ZYRText::ReadBool(List, c_ClC_WRSME);
        fWRShellTrayVisible = ZYRText::ReadBool(List, c_ClC_WRSTV);
        fWRLockProgramFilesFolder = ZYRText::ReadBool(List, c_ClC_WRLPFF);
        fWRLockSystemFolder = ZYRText::ReadBool(List, c_ClC_WRLSF);
        fWRLockWindowsFolder = ZYRText::ReadBool(List, c_ClC_WRLWF);
        fWRLockConfigPanel = ZYRText::ReadBool(List, c_ClC_WRLCP);
        fWRLockDisplaySettings = ZYRText::ReadBool(List, c_ClC_WRLDS);
        fWRLockIESettings = ZYRText::ReadBool(List, c_ClC_WRLIES);
        fWRLockReboot = ZYRText::ReadBool(List, c_ClC_WRLR);
        fWRLockLogOff = ZYRText::ReadBool(List, c_ClC_WRLL);
        fWRLockShutdown = ZYRText::ReadBool(List, c_ClC_WRLS);
        // Last entry here as in the client's load, so it is taken over only when all the
        // conversions before it succeeded.
        fLockedHourFormula = ZYRText::SafeValue(ZYRText::Value(List, c_ClC_LHF));
    } catch (const EConvertError &) {
        // the first value that cannot be converted ends the load
    }
}
