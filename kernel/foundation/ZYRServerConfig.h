#pragma once
// The console's settings: every option is one value under
// HKEY_LOCAL_MACHINE "\Software\Varentis\Zentora\2.3\Server" or one of its
// sub-keys, read and written at each access (nothing is cached).
//
// The database password (DB_Password) is supplied at installation and kept
// only in protected form (see ZYRProtectedData); it never appears in clear in
// the registry, a file, a log or a text form.
#include <QDateTime>
#include <QString>

#include "ZYRCustomConfig.h"
#include "ZYRDateTime.h"

namespace ZYRServerConfig {
inline const QString c_def_RegistryKey = QStringLiteral("\\Software\\Varentis\\Zentora\\2.3");
inline const QString c_MAINKEY = QStringLiteral("\\Software\\Varentis\\Zentora\\2.3\\Server");

inline const QString c_CONNECTIONSVIEW = QStringLiteral("\\ConnectionsView");
inline const QString c_ADMINVIEW = QStringLiteral("\\AdminView");
inline const QString c_BONUS = QStringLiteral("\\AdminView\\Bonus");
inline const QString c_CLIENTSCONFIG = QStringLiteral("\\AdminView\\ClientsConfig");
inline const QString c_DATABASE = QStringLiteral("\\AdminView\\Database");
inline const QString c_OTHERS = QStringLiteral("\\AdminView\\Others");
inline const QString c_URLS = QStringLiteral("\\Urls");

inline const QString c_KLastPageIndex = QStringLiteral("LastPageIndex");
inline const QString c_KLastAutoCreditDate = QStringLiteral("LastAutoCreditDate");
inline const QString c_CnV_KListViewMode = QStringLiteral("ListViewMode");
inline const QString c_AdmV_KLastPageIndex = QStringLiteral("LastPageIndex");
inline const QString c_AdmV_AutoDBUpdateSession = QStringLiteral("AutoDBUpdateSession");
inline const QString c_AdmV_ServerPingEnabled = QStringLiteral("ServerPingEnabled");
inline const QString c_AdmV_ClientsCfg_KSynchronizeClientTimeToServer = QStringLiteral("SynchronizeClientTimeToServer");
inline const QString c_AdmV_ClientsCfg_ServerPingInterval = QStringLiteral("ServerPingInterval");
inline const QString c_AdmV_ClientsCfg_ServerPingTimeOut = QStringLiteral("ServerPingTimeOut");

inline const QString c_AdmV_Bonus_KAutoBonus = QStringLiteral("AutoBonus");
inline const QString c_AdmV_Bonus_KFrequency = QStringLiteral("Frequency");
inline const QString c_AdmV_Bonus_KDaysInterval = QStringLiteral("DaysInterval");
inline const QString c_AdmV_Bonus_KValueMode = QStringLiteral("ValueMode");
inline const QString c_AdmV_Bonus_KMinutes = QStringLiteral("Minutes");
inline const QString c_AdmV_Bonus_KPercent = QStringLiteral("Percent");
inline const QString c_AdmV_Bonus_KMessage = QStringLiteral("Message");
inline const QString c_AdmV_Bonus_KLastBonusDate = QStringLiteral("LastBonusDate");

inline const QString c_AdmV_DB_KAutoClean = QStringLiteral("AutoClean");
inline const QString c_AdmV_DB_KCleanExpiredAccounts = QStringLiteral("CleanExpiredAccounts");
inline const QString c_AdmV_DB_KCleanExpiredTickets = QStringLiteral("CleanExpiredTickets");
inline const QString c_AdmV_DB_KCleanEmptyTickets = QStringLiteral("CleanEmptyTickets");
inline const QString c_AdmV_DB_KEmptyTicketsValue = QStringLiteral("EmptyTicketsValue");
inline const QString c_AdmV_DB_KCleanFrequency = QStringLiteral("CleanFrequency");
inline const QString c_AdmV_DB_KLastCleanDate = QStringLiteral("LastCleanDate");
// The protected form of the database password (REG_BINARY).
inline const QString c_AdmV_DB_KPassword = QStringLiteral("DB_Password");

inline const QString c_AdmV_Others_KAutoStart = QStringLiteral("AutoStart");
inline const QString c_AdmV_Others_KCheckProgramUpdates = QStringLiteral("CheckProgramUpdates");
inline const QString c_AdmV_Others_KUpdatesCheckFrequency = QStringLiteral("UpdatesCheckFrequency");
inline const QString c_AdmV_Others_KLastCheckDate = QStringLiteral("LastCheckDate");
inline const QString c_AdmV_Others_KServerPort = QStringLiteral("ServerPort");
// How many workstations the console takes at once (1 .. 255).
inline const QString c_AdmV_Others_KMaxConnections = QStringLiteral("MaxConnections");
inline const QString c_AdmV_Others_KCompanyOwner = QStringLiteral("CompanyOwner");
inline const QString c_AdmV_Others_KCompanyName = QStringLiteral("CompanyName");
inline const QString c_AdmV_Others_KCompanyAddress = QStringLiteral("CompanyAddress");
inline const QString c_AdmV_Others_KCompanyPhone = QStringLiteral("CompanyPhone");
inline const QString c_AdmV_Others_KCompanyBP = QStringLiteral("CompanyBP");
inline const QString c_AdmV_Others_KCompanyEmail = QStringLiteral("CompanyEmail");
inline const QString c_AdmV_Others_KCompanyGeography = QStringLiteral("CompanyGeography");
inline const QString c_AdmV_Others_KCompanyTown = QStringLiteral("CompanyTown");
inline const QString c_AdmV_Others_KCompanyCountry = QStringLiteral("CompanyCountry");

inline const QString c_Url_Suggests = QStringLiteral("Suggests");
inline const QString c_Url_ErrorsReport = QStringLiteral("ErrorsReport");
inline const QString c_Url_BrightmoorsHomePage = QStringLiteral("BrightmoorsHomePage");
inline const QString c_Url_ZYRHomePage = QStringLiteral("ZYRHomePage");
inline const QString c_Url_ZYRUpdatePage = QStringLiteral("ZYRUpdatePage");

inline const QString c_DefSuggests =
    QStringLiteral("https://www.brightmoors.example/forums/forumdisplay.php/12-Suggestions-et-am%C3%A9liorations");
inline const QString c_DefErrorsReport = QStringLiteral("https://www.brightmoors.example/forums/forumdisplay.php/11-Support");
inline const QString c_DefBrightmoorsHomePage = QStringLiteral("https://www.brightmoors.example/");
inline const QString c_DefZYRHomePage = QStringLiteral("https://www.brightmoors.example/forums/forumdisplay.php/10-Zentora");
inline const QString c_DefZYRUpdatePage = QStringLiteral("https://update.brightmoors.example/zyr/update.php");
}

class TZYRServerConfig : public TZYRCustomConfig {
public:
    explicit TZYRServerConfig(QObject *aOwner = nullptr);

    // Full path of the console's executable, in memory only.
    QString ExeName() const { return fExeName; }
    void SetExeName(const QString &Value) { fExeName = Value; }
    // The clock that the period setters read "now" from; the machine's
    // when none is set.
    TZYRClock Clock() const { return fClock; }
    void SetClock(TZYRClock Value) { fClock = std::move(Value); }

    qint32 ProgramLastPageIndex() const;
    void SetProgramLastPageIndex(qint32 Value);
    QDateTime LastAutoCreditDate() const;
    void SetLastAutoCreditDate(const QDateTime &Value);
    qint32 ConnectionsListViewMode() const;
    void SetConnectionsListViewMode(qint32 Value);
    qint32 AdminLastPageIndex() const;
    void SetAdminLastPageIndex(qint32 Value);

    bool Bonus_AutoBonus() const;
    void SetBonus_AutoBonus(bool Value);
    qint32 Bonus_Frequency() const;
    // Also moves Bonus_LastBonusDate to now.
    void SetBonus_Frequency(qint32 Value);
    qint32 Bonus_DaysInterval() const;
    void SetBonus_DaysInterval(qint32 Value);
    qint32 Bonus_ValueMode() const;
    void SetBonus_ValueMode(qint32 Value);
    qint32 Bonus_Minutes() const;
    void SetBonus_Minutes(qint32 Value);
    qint32 Bonus_Percent() const;
    void SetBonus_Percent(qint32 Value);
    QString Bonus_Message() const;
    void SetBonus_Message(const QString &Value);
    QDateTime Bonus_LastBonusDate() const;
    void SetBonus_LastBonusDate(const QDateTime &Value);

    bool ClientsCfg_SynchronizeClientTimeToServer() const;
    void SetClientsCfg_SynchronizeClientTimeToServer(bool Value);
    qint32 ServerPingInterval() const;
    void SetServerPingInterval(qint32 Value);
    qint32 ServerPingTimeOut() const;
    void SetServerPingTimeOut(qint32 Value);

    bool DB_AutoClean() const;
    void SetDB_AutoClean(bool Value);
    bool DB_CleanExpiredAccounts() const;
    void SetDB_CleanExpiredAccounts(bool Value);
    bool DB_CleanExpiredTickets() const;
    void SetDB_CleanExpiredTickets(bool Value);
    bool DB_CleanEmptyTickets() const;
    void SetDB_CleanEmptyTickets(bool Value);
    qint32 DB_EmptyTicketsValue() const;
    void SetDB_EmptyTicketsValue(qint32 Value);
    qint32 DB_CleanFrequency() const;
    // Also moves DB_LastCleanDate to now.
    void SetDB_CleanFrequency(qint32 Value);
    QDateTime DB_LastCleanDate() const;
    void SetDB_LastCleanDate(const QDateTime &Value);

    bool Others_AutoStart() const;
    // Also writes or removes the start-with-the-system entries of ExeName:
    // the Run value and the desktop session's autostart entry (through the
    // platform's autostart facility).
    void SetOthers_AutoStart(bool Value);
    bool Others_CheckProgramUpdates() const;
    void SetOthers_CheckProgramUpdates(bool Value);
    qint32 Others_UpdatesCheckFrequency() const;
    void SetOthers_UpdatesCheckFrequency(qint32 Value);
    QDateTime Others_LastCheckDate() const;
    void SetOthers_LastCheckDate(const QDateTime &Value);
    qint32 Others_ServerPort() const;
    void SetOthers_ServerPort(qint32 Value);
    // The number of workstation slots of the console (default 255, the
    // link's limit).
    qint32 Others_MaxConnections() const;
    void SetOthers_MaxConnections(qint32 Value);
    QString Others_CompanyOwner() const;
    void SetOthers_CompanyOwner(const QString &Value);
    QString Others_CompanyName() const;
    void SetOthers_CompanyName(const QString &Value);
    QString Others_CompanyAddress() const;
    void SetOthers_CompanyAddress(const QString &Value);
    QString Others_CompanyPhone() const;
    void SetOthers_CompanyPhone(const QString &Value);
    QString Others_CompanyBP() const;
    void SetOthers_CompanyBP(const QString &Value);
    QString Others_CompanyEmail() const;
    void SetOthers_CompanyEmail(const QString &Value);
    QString Others_CompanyGeography() const;
    void SetOthers_CompanyGeography(const QString &Value);
    QString Others_CompanyTown() const;
    void SetOthers_CompanyTown(const QString &Value);
    QString Others_CompanyCountry() const;
    void SetOthers_CompanyCountry(const QString &Value);
    bool AutoDBUpdateSession() const;
    void SetAutoDBUpdateSession(bool Value);
    bool ServerPingEnabled() const;
    void SetServerPingEnabled(bool Value);

    QString Url_Suggests() const;
    void SetUrl_Suggests(const QString &Value);
    QString Url_ErrorsReport() const;
    void SetUrl_ErrorsReport(const QString &Value);
    QString Url_BrightmoorsHomePage() const;
    void SetUrl_BrightmoorsHomePage(const QString &Value);
    QString Url_ZYRHomePage() const;
    void SetUrl_ZYRHomePage(const QString &Value);
    QString Url_ZYRUpdatePage() const;
    void SetUrl_ZYRUpdatePage(const QString &Value);

    // The database password, opened from its protected form; empty when none
    // was installed or the protected form cannot be opened on this machine.
    QString DB_Password() const;
    // Installation only: stores the password in protected form; false when
    // it could not be stored (nothing is then written).
    bool SetDB_Password(const QString &Value);

    // Deletes the whole server key; false when it cannot be deleted.
    bool Uninstall();

    // The desktop session's autostart entry of the program ExeName: its name
    // and its command (the path as one quoted argument).
    static QString AutostartEntryName(const QString &ExeName);
    static QString AutostartCommand(const QString &ExeName);

private:
    QString fExeName;
    TZYRClock fClock;
};
