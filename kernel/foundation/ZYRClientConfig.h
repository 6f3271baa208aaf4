/*
 * Names the registry paths, value names and text-form keys of a workstation's settings, and
 * declares two classes that hold such settings in different places. TZYRClientConfig declares no
 * data members here: its accessors stand for the registry. TZYRServerClientConfig keeps plain
 * members and covers a smaller set. Settings pass between them as string lists: SaveToStringList
 * on one side makes the lines and LoadFromStringList on the other takes them in. The order of the
 * keys matters, because a load can stop part of the way.
 */
#pragma once
// The workstation's settings: each one value under HKEY_LOCAL_MACHINE
// "\Software\Varentis\Zentora\2.3\Client" and its sub-keys, read and
// written at each access (nothing is cached), with the "ClC_" text form that
// the console and the workstation exchange. TZYRServerClientConfig is the
// console's in-memory copy of one workstation's settings, in the same form.
#include <QObject>
#include <QString>
#include <QStringList>

#include "ZYRCustomConfig.h"
#include "ZYRTextForm.h"

namespace ZYRClientConfig {
// The version number is part of the path, so settings kept under another number are not reached
// through this constant. Being inline, each constant in this namespace is one object shared by all
// the source files that include the header.
inline const QString c_MAINKEY = QStringLiteral("\\Software\\Varentis\\Zentora\\2.3\\Client");
// The section names start with a backslash and end without one, so they can be appended straight
// to the main key: c_MAINKEY + c_GSection gives \Software\Varentis\Zentora\2.3\Client\General.
inline const QString c_GSection = QStringLiteral("\\General");
inline const QString c_UISection = QStringLiteral("\\User Informations");
inline const QString c_WRSection = QStringLiteral("\\Windows Restrictions");
inline const QString c_UrlSection = QStringLiteral("\\Urls");
// These strings are the names of stored values: changing one makes a value already saved under the
// old name unreachable, although the code still compiles. The constant's own name may change
// freely, the text may not.
inline const QString c_KeyGSExeName = QStringLiteral("ExeName");
inline const QString c_KeyGSAutoLaunch = QStringLiteral("AutoLaunch");
inline const QString c_KeyGSBackgroundPicture = QStringLiteral("BackgroundPicture");
inline const QString c_KeyGSDiaporamaDelay = QStringLiteral("DiaporamaDelay");
// The text has a capital G in Ground, unlike the BackgroundMode accessor. Windows compares
// registry value names without regard to case, but a case-sensitive comparison in code has to use
// this spelling.
inline const QString c_KeyGSBackGroundMode = QStringLiteral("BackGroundMode");
inline const QString c_KeyGSServerAddress = QStringLiteral("ServerAddress");
inline const QString c_KeyGSServerPort = QStringLiteral("ServerPort");
inline const QString c_KeyGSBootCount = QStringLiteral("BootCount");
inline const QString c_KeyGSPingInterval = QStringLiteral("PingInterval");
inline const QString c_KeyGSPingTimeOut = QStringLiteral("PingTimeOut");
inline const QString c_KeyGSClientPingEnabled = QStringLiteral("ClientPingEnabled");
inline const QString c_KeyUIOwnerName = QStringLiteral("OwnerName");
inline const QString c_KeyUICompanyName = QStringLiteral("CompanyName");
inline const QString c_KeyUIAddress = QStringLiteral("Address");
inline const QString c_KeyUIPhone = QStringLiteral("Phone");
inline const QString c_KeyUIPoBox = QStringLiteral("PoBox");
inline const QString c_KeyUIEmail = QStringLiteral("Email");
inline const QString c_KeyUIGeography = QStringLiteral("Geography");
inline const QString c_KeyUITown = QStringLiteral("Town");
inline const QString c_KeyUICountry = QStringLiteral("Country");
inline const QString c_KeyWRFastTaskSwitchEnabled = QStringLiteral("FastTaskSwitchEnabled");
inline const QString c_KeyWRTaskMgrEnabled = QStringLiteral("TaskMgrEnabled");
inline const QString c_KeyWRDesktopVisible = QStringLiteral("DesktopVisible");
inline const QString c_KeyWRStartMenuEnabled = QStringLiteral("StartMenuEnabled");
inline const QString c_KeyWRShellTrayVisible = QStringLiteral("ShellTrayVisible");
inline const QString c_KeyWRLockProgramFilesFolder = QStringLiteral("LockProgramFilesFolder");
inline const QString c_KeyWRLockSystemFolder = QStringLiteral("LockSystemFolder");
inline const QString c_KeyWRLockWindowsFolder = QStringLiteral("LockWindowsFolder");
inline const QString c_KeyWRLockConfigPanel = QStringLiteral("LockConfigPanel");
inline const QString c_KeyWRLockDisplaySettings = QStringLiteral("LockDisplaySettings");
inline const QString c_KeyWRLockIESettings = QStringLiteral("LockIESettings");
inline const QString c_KeyWRLockReboot = QStringLiteral("LockReboot");
inline const QString c_KeyWRLockLogoff = QStringLiteral("LockLogoff");
inline const QString c_KeyWRLockShutdown = QStringLiteral("LockShutdown");
inline const QString c_KeyUrlBaseSwfUrl = QStringLiteral("BaseSwfUrl");
inline const QString c_KeyUrlBrightmoorsHomePageUrl = QStringLiteral("BrightmoorsHomePageUrl");
inline const QString c_KeyGSLockedHourFormula = QStringLiteral("LockedHourFormula");
inline const QString c_KeyGSSession = QStringLiteral("Session");
inline const QString c_DefBaseSwf = QStringLiteral("https://www.brightmoors.example/zyr/ads/swfquery.php");
inline const QString c_DefBrightmoorsHomePage = QStringLiteral("https://www.brightmoors.example/");

// The keys of the text form, in the order they are written.
inline const QString c_ClC_UION = QStringLiteral("ClC_UION");
inline const QString c_ClC_UICN = QStringLiteral("ClC_UICN");
inline const QString c_ClC_UIA = QStringLiteral("ClC_UIA");
inline const QString c_ClC_UIPh = QStringLiteral("ClC_UIPh");
inline const QString c_ClC_UIPoB = QStringLiteral("ClC_UIPoB");
inline const QString c_ClC_UIEm = QStringLiteral("ClC_UIEm");
inline const QString c_ClC_UIGeo = QStringLiteral("ClC_UIGeo");
inline const QString c_ClC_UITwn = QStringLiteral("ClC_UITwn");
inline const QString c_ClC_UICnt = QStringLiteral("ClC_UICnt");
// First Boolean of the text form, after nine texts. In a workstation load, a missing ClC_AL
// therefore leaves the nine ClC_UI settings written and everything from ClC_SIF to ClC_LHF as it
// was.
inline const QString c_ClC_AL = QStringLiteral("ClC_AL");
inline const QString c_ClC_SIF = QStringLiteral("ClC_SIF");
// First integer of the text form, and the two loads differ here. In TZYRClientConfig a missing
// number becomes 0 and the load goes on; in TZYRServerClientConfig it ends the load, so ClC_BM and
// the later settings keep their old values.
inline const QString c_ClC_DD = QStringLiteral("ClC_DD");
inline const QString c_ClC_BM = QStringLiteral("ClC_BM");
inline const QString c_ClC_SAd = QStringLiteral("ClC_SAd");
inline const QString c_ClC_SPt = QStringLiteral("ClC_SPt");
// Only the workstation side has a boot count: the console's object has no member for it, and a
// list saved there comes without this key.
inline const QString c_ClC_BootC = QStringLiteral("ClC_BootC");
// From here to ClC_WRLS all fourteen keys are Booleans, and a bad one ends a load. A new Boolean
// put in the middle would stop the load at that point for a list that lacks it, leaving the later
// settings unwritten.
inline const QString c_ClC_WRFTSE = QStringLiteral("ClC_WRFTSE");
inline const QString c_ClC_WRTME = QStringLiteral("ClC_WRTME");
inline const QString c_ClC_WRDV = QStringLiteral("ClC_WRDV");
inline const QString c_ClC_WRSME = QStringLiteral("ClC_WRSME");
inline const QString c_ClC_WRSTV = QStringLiteral("ClC_WRSTV");
inline const QString c_ClC_WRLPFF = QStringLiteral("ClC_WRLPFF");
inline const QString c_ClC_WRLSF = QStringLiteral("ClC_WRLSF");
inline const QString c_ClC_WRLWF = QStringLiteral("ClC_WRLWF");
inline const QString c_ClC_WRLCP = QStringLiteral("ClC_WRLCP");
inline const QString c_ClC_WRLDS = QStringLiteral("ClC_WRLDS");
inline const QString c_ClC_WRLIES = QStringLiteral("ClC_WRLIES");
inline const QString c_ClC_WRLR = QStringLiteral("ClC_WRLR");
inline const QString c_ClC_WRLL = QStringLiteral("ClC_WRLL");
// ClC_WRLS is also the beginning of ClC_WRLSF, so a line must be matched on its whole key. A
// search for a line that merely starts with ClC_WRLS would find ClC_WRLSF first, as that one is
// written earlier.
inline const QString c_ClC_WRLS = QStringLiteral("ClC_WRLS");
inline const QString c_ClC_LHF = QStringLiteral("ClC_LHF");
}

// Since nothing is cached, two reads in a row can differ when something else writes the registry
// between them. Code that needs one consistent value should read it once into a local. There is no
// text-form key for the exe name, the ping settings, the two addresses or the stored session, so
// these do not travel in the "ClC_" lines.
class TZYRClientConfig : public TZYRCustomConfig, public TZYRTextForm {
public:
    explicit TZYRClientConfig(QObject *aOwner = nullptr);

    QString ExeName() const;
    void SetExeName(const QString &Value);
    bool AutoLaunch() const;
    void SetAutoLaunch(bool Value);
    QString SingleImageFile() const;
    void SetSingleImageFile(const QString &Value);
    qint32 DiaporamaDelay() const;
    void SetDiaporamaDelay(qint32 Value);
    qint32 BackgroundMode() const;
    void SetBackgroundMode(qint32 Value);
    QString ServerAddress() const;
    void SetServerAddress(const QString &Value);
    // Address and port are separate values, so a reader that comes between the two setters sees
    // the new address with the old port.
    qint32 ServerPort() const;
    void SetServerPort(qint32 Value);
    qint32 BootCount() const;
    void SetBootCount(qint32 Value);
    qint32 PingInterval() const;
    void SetPingInterval(qint32 Value);
    qint32 PingTimeOut() const;
    void SetPingTimeOut(qint32 Value);
    bool ClientPingEnabled() const;
    void SetClientPingEnabled(bool Value);
    QString UIOwnerName() const;
    void SetUIOwnerName(const QString &Value);
    QString UICompanyName() const;
    void SetUICompanyName(const QString &Value);
    QString UIAddress() const;
    void SetUIAddress(const QString &Value);
    QString UIPhone() const;
    void SetUIPhone(const QString &Value);
    QString UIPoBox() const;
    void SetUIPoBox(const QString &Value);
    QString UIEmail() const;
    void SetUIEmail(const QString &Value);
    QString UIGeography() const;
    void SetUIGeography(const QString &Value);
    QString UITown() const;
    void SetUITown(const QString &Value);
    QString UICountry() const;
    void SetUICountry(const QString &Value);
    bool WRFastTaskSwitchEnabled() const;
    void SetWRFastTaskSwitchEnabled(bool Value);
    bool WRTaskMgrEnabled() const;
    void SetWRTaskMgrEnabled(bool Value);
    bool WRDesktopVisible() const;
    void SetWRDesktopVisible(bool Value);
    bool WRStartMenuEnabled() const;
    void SetWRStartMenuEnabled(bool Value);
    bool WRShellTrayVisible() const;
    void SetWRShellTrayVisible(bool Value);
    bool WRLockProgramFilesFolder() const;
    void SetWRLockProgramFilesFolder(bool Value);
    bool WRLockSystemFolder() const;
    void SetWRLockSystemFolder(bool Value);
    bool WRLockWindowsFolder() const;
    void SetWRLockWindowsFolder(bool Value);
    bool WRLockConfigPanel() const;
    void SetWRLockConfigPanel(bool Value);
    bool WRLockDisplaySettings() const;
    void SetWRLockDisplaySettings(bool Value);
    bool WRLockIESettings() const;
    void SetWRLockIESettings(bool Value);
    bool WRLockReboot() const;
    void SetWRLockReboot(bool Value);
    bool WRLockLogOff() const;
    void SetWRLockLogOff(bool Value);
    bool WRLockShutdown() const;
    void SetWRLockShutdown(bool Value);
    QString UrlBaseSwf() const;
    void SetUrlBaseSwf(const QString &Value);
    QString UrlBrightmoorsHomePage() const;
    void SetUrlBrightmoorsHomePage(const QString &Value);
    QString LockedHourFormula() const;
    void SetLockedHourFormula(const QString &Value);

    // The text of the session update that could not be delivered to the
    // console, replayed after the next handshake.
    QString StoredSession() const;
    void setStoredSession(const QString &Value);

    // The "ClC_" lines of the current settings, read from the registry now.
    QStringList SaveToStringList() const override;
    // Writes the settings of the "ClC_" lines, key by key in the order of the
    // text form: a missing text is empty, a missing or bad integer is 0, and
    // a missing or bad Boolean ends the load there. Line breaks inside a
    // value are stored as one space. An empty list changes nothing.
    void LoadFromStringList(const QStringList &List) override;

    // Deletes the workstation's settings key and lifts the lockdown; false
    // when the key cannot be deleted or the lockdown cannot be lifted.
    bool Uninstall();
};

// Covers the settings that have a text-form key, apart from the boot count. The accessors touch
// memory only: a change reaches the workstation once the lines from SaveToStringList are loaded
// there. As a QObject it cannot be copied or assigned, so its contents are handed to another
// object through the text form or the setters.
class TZYRServerClientConfig : public QObject, public TZYRTextForm {
public:
    explicit TZYRServerClientConfig(QObject *aOwner = nullptr);

    // The setters store what they are given and check nothing, so the range of a value is up to
    // the caller. Their names match those of TZYRClientConfig, but no override ties the two
    // classes together, so a renamed setting must be changed in both by hand.
    bool WRLockDisplaySettings() const { return fWRLockDisplaySettings; }
    void SetWRLockDisplaySettings(bool Value) { fWRLockDisplaySettings = Value; }
    bool WRLockWindowsFolder() const { return fWRLockWindowsFolder; }
    void SetWRLockWindowsFolder(bool Value) { fWRLockWindowsFolder = Value; }
    bool WRDesktopVisible() const { return fWRDesktopVisible; }
    void SetWRDesktopVisible(bool Value) { fWRDesktopVisible = Value; }
    bool WRShellTrayVisible() const { return fWRShellTrayVisible; }
    void SetWRShellTrayVisible(bool Value) { fWRShellTrayVisible = Value; }
    bool WRLockShutdown() const { return fWRLockShutdown; }
    void SetWRLockShutdown(bool Value) { fWRLockShutdown = Value; }
    bool WRLockProgramFilesFolder() const { return fWRLockProgramFilesFolder; }
    void SetWRLockProgramFilesFolder(bool Value) { fWRLockProgramFilesFolder = Value; }
    bool WRLockLogOff() const { return fWRLockLogOff; }
    void SetWRLockLogOff(bool Value) { fWRLockLogOff = Value; }
    bool WRLockSystemFolder() const { return fWRLockSystemFolder; }
    void SetWRLockSystemFolder(bool Value) { fWRLockSystemFolder = Value; }
    bool WRStartMenuEnabled() const { return fWRStartMenuEnabled; }
    void SetWRStartMenuEnabled(bool Value) { fWRStartMenuEnabled = Value; }
    bool WRTaskMgrEnabled() const { return fWRTaskMgrEnabled; }
    void SetWRTaskMgrEnabled(bool Value) { fWRTaskMgrEnabled = Value; }
    bool WRLockReboot() const { return fWRLockReboot; }
    void SetWRLockReboot(bool Value) { fWRLockReboot = Value; }
    bool WRFastTaskSwitchEnabled() const { return fWRFastTaskSwitchEnabled; }
    void SetWRFastTaskSwitchEnabled(bool Value) { fWRFastTaskSwitchEnabled = Value; }
    bool WRLockIESettings() const { return fWRLockIESettings; }
    void SetWRLockIESettings(bool Value) { fWRLockIESettings = Value; }
    bool WRLockConfigPanel() const { return fWRLockConfigPanel; }
    void SetWRLockConfigPanel(bool Value) { fWRLockConfigPanel = Value; }
    bool AutoLaunch() const { return fAutoLaunch; }
    void SetAutoLaunch(bool Value) { fAutoLaunch = Value; }
    qint32 DiaporamaDelay() const { return fDiaporamaDelay; }
    void SetDiaporamaDelay(qint32 Value) { fDiaporamaDelay = Value; }
    qint32 BackgroundMode() const { return fBackgroundMode; }
    void SetBackgroundMode(qint32 Value) { fBackgroundMode = Value; }
    qint32 ServerPort() const { return fServerPort; }
    void SetServerPort(qint32 Value) { fServerPort = Value; }
    QString UICompanyName() const { return fUICompanyName; }
    void SetUICompanyName(const QString &Value) { fUICompanyName = Value; }
    QString UICountry() const { return fUICountry; }
    void SetUICountry(const QString &Value) { fUICountry = Value; }
    QString SingleImageFile() const { return fSingleImageFile; }
    void SetSingleImageFile(const QString &Value) { fSingleImageFile = Value; }
    QString UIAddress() const { return fUIAddress; }
    void SetUIAddress(const QString &Value) { fUIAddress = Value; }
    QString UIOwnerName() const { return fUIOwnerName; }
    void SetUIOwnerName(const QString &Value) { fUIOwnerName = Value; }
    QString ServerAddress() const { return fServerAddress; }
    void SetServerAddress(const QString &Value) { fServerAddress = Value; }
    QString UITown() const { return fUITown; }
    void SetUITown(const QString &Value) { fUITown = Value; }
    QString UIEmail() const { return fUIEmail; }
    void SetUIEmail(const QString &Value) { fUIEmail = Value; }
    QString UIPhone() const { return fUIPhone; }
    void SetUIPhone(const QString &Value) { fUIPhone = Value; }
    QString UIPoBox() const { return fUIPoBox; }
    void SetUIPoBox(const QString &Value) { fUIPoBox = Value; }
    QString UIGeography() const { return fUIGeography; }
    void SetUIGeography(const QString &Value) { fUIGeography = Value; }
    // Clear leaves this one alone, so an object reused for another workstation still carries the
    // previous formula until the setter, or a load that gets as far as ClC_LHF, replaces it.
    QString LockedHourFormula() const { return fLockedHourFormula; }
    void SetLockedHourFormula(const QString &Value) { fLockedHourFormula = Value; }

    // Every setting back to the console's default; LockedHourFormula keeps
    // its value.
    void Clear();
    // The "ClC_" lines, in the order of the text form, without "ClC_BootC".
    QStringList SaveToStringList() const override;
    // Reads the "ClC_" lines; the first value that cannot be converted ends
    // the load (missing numbers and Booleans cannot): the settings before it
    // have their new values, the rest keep theirs. Line breaks inside a value
    // become one space. An empty list changes nothing.
    void LoadFromStringList(const QStringList &List) override;

private:
    // The initial values below hold until the constructor body, Clear, a setter or a load changes
    // them. Without them the flags and numbers of a fresh object would be indeterminate. Clear
    // applies the console's own defaults, which need not equal these.
    bool fWRLockDisplaySettings = false;
    bool fWRLockWindowsFolder = false;
    bool fWRDesktopVisible = false;
    bool fWRShellTrayVisible = false;
    bool fWRLockShutdown = false;
    bool fWRLockProgramFilesFolder = false;
    bool fWRLockLogOff = false;
    bool fWRLockSystemFolder = false;
    bool fWRStartMenuEnabled = false;
    bool fWRTaskMgrEnabled = false;
    bool fWRLockReboot = false;
    bool fWRFastTaskSwitchEnabled = false;
    bool fWRLockIESettings = false;
    bool fWRLockConfigPanel = false;
    bool fAutoLaunch = false;
    qint32 fDiaporamaDelay = 0;
    qint32 fBackgroundMode = 0;
    qint32 fServerPort = 0;
    QString fUICompanyName;
    QString fUICountry;
    QString fSingleImageFile;
    QString fUIAddress;
    QString fUIOwnerName;
    QString fServerAddress;
    QString fUITown;
    QString fUIEmail;
    QString fUIPhone;
    QString fUIPoBox;
    QString fUIGeography;
    // A new setting needs more than a member here: a text-form key, accessors in both classes, and
    // the same place in the save and load order on both sides.
    QString fLockedHourFormula;
};
