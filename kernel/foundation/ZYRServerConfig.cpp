/*
 * Gives each console setting a typed getter and setter that go straight to its registry value, the
 * getter supplying the default. Most pairs come from four macros. The hand-written setters do more
 * than store a value: a new period restarts from now, the autostart option also updates the
 * startup entries, and the password is sealed before it is written. These setters do nothing while
 * Loading() is true.
 */
#include "ZYRServerConfig.h"
#include "ZYRCommon.h"
#include "ZYRDateTime.h"
#include "ZYRPlatform.h"
#include "ZYRProtectedData.h"

#include <QFileInfo>

using namespace ZYRServerConfig;

namespace {
// Default of the date settings. Day 0 lies so far back that a job without a recorded run counts as
// due.
QDateTime NoDate() { return ZYRDateTime::FromDays(0); }
}

// completeBaseName drops the folder and the last suffix only, so /opt/app/server.v2.exe gives
// varentis-zentora-server.v2. Writing and removing the entry both take the name from here and must
// see the same ExeName to meet the same entry.
QString TZYRServerConfig::AutostartEntryName(const QString &ExeName) {
    return QStringLiteral("varentis-zentora-") + QFileInfo(ExeName).completeBaseName();
}

QString TZYRServerConfig::AutostartCommand(const QString &ExeName) {
    // One quoted argument: '"', '`', '$' and '\' take a backslash, and the
    // entry file's own escaping doubles every backslash once more.
    QString out = QStringLiteral("\"");
    for (const QChar c : ExeName) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        // A line break in the path would split the command over two lines of the entry file.
        out += (c == QLatin1Char('\r') || c == QLatin1Char('\n')) ? QLatin1Char(' ') : c;
    }
    out += QLatin1Char('"');
    // Must run after the loop, because it also doubles the backslashes added there: a '$' in the
    // path ends as two backslashes and '$', and a backslash ends as four.
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return out;
}

TZYRServerConfig::TZYRServerConfig(QObject *aOwner) : TZYRCustomConfig(aOwner) {}

// One getter and one setter per setting, each one registry access.
#define ZYR_INT_SETTING(Prop, Key, Name, Def)                                                     \
    qint32 TZYRServerConfig::Prop() const { return ReadInteger(Name, c_MAINKEY + Key, Def); }     \
    void TZYRServerConfig::Set##Prop(qint32 Value) { WriteInteger(Name, c_MAINKEY + Key, Value); }
// The ## operator pastes Prop into the setter's name: DB_AutoClean yields DB_AutoClean() and
// SetDB_AutoClean(). Both must be declared in the header with the types used here.
#define ZYR_BOOL_SETTING(Prop, Key, Name, Def)                                                    \
    bool TZYRServerConfig::Prop() const { return ReadBoolean(Name, c_MAINKEY + Key, Def); }       \
    void TZYRServerConfig::Set##Prop(bool Value) { WriteBoolean(Name, c_MAINKEY + Key, Value); }
#define ZYR_STR_SETTING(Prop, Key, Name, Def)                                                     \
    QString TZYRServerConfig::Prop() const { return ReadString(Name, c_MAINKEY + Key, Def); }     \
    void TZYRServerConfig::Set##Prop(const QString &Value) { WriteString(Name, c_MAINKEY + Key, Value); }
// Takes no default argument, since a date that was not stored reads as NoDate().
#define ZYR_DATE_SETTING(Prop, Key, Name)                                                         \
    QDateTime TZYRServerConfig::Prop() const { return ReadDate(Name, c_MAINKEY + Key, NoDate()); } \
    void TZYRServerConfig::Set##Prop(const QDateTime &Value) { WriteDate(Name, c_MAINKEY + Key, Value); }

// An empty Key places the value directly under c_MAINKEY. The sub-key is what keeps equal value
// names apart: LastPageIndex exists both there and under AdminView.
ZYR_INT_SETTING(ProgramLastPageIndex, QString(), c_KLastPageIndex, 0)
ZYR_DATE_SETTING(LastAutoCreditDate, QString(), c_KLastAutoCreditDate)
ZYR_INT_SETTING(ConnectionsListViewMode, c_CONNECTIONSVIEW, c_CnV_KListViewMode, 1)
ZYR_INT_SETTING(AdminLastPageIndex, c_ADMINVIEW, c_AdmV_KLastPageIndex, 0)

ZYR_BOOL_SETTING(Bonus_AutoBonus, c_BONUS, c_AdmV_Bonus_KAutoBonus, false)
ZYR_INT_SETTING(Bonus_DaysInterval, c_BONUS, c_AdmV_Bonus_KDaysInterval, 30)
ZYR_INT_SETTING(Bonus_ValueMode, c_BONUS, c_AdmV_Bonus_KValueMode, 1)
ZYR_INT_SETTING(Bonus_Minutes, c_BONUS, c_AdmV_Bonus_KMinutes, 0)
ZYR_INT_SETTING(Bonus_Percent, c_BONUS, c_AdmV_Bonus_KPercent, 10)
ZYR_STR_SETTING(Bonus_Message, c_BONUS, c_AdmV_Bonus_KMessage, QString())
ZYR_DATE_SETTING(Bonus_LastBonusDate, c_BONUS, c_AdmV_Bonus_KLastBonusDate)

ZYR_BOOL_SETTING(ClientsCfg_SynchronizeClientTimeToServer, c_CLIENTSCONFIG,
                 c_AdmV_ClientsCfg_KSynchronizeClientTimeToServer, false)
ZYR_INT_SETTING(ServerPingInterval, c_CLIENTSCONFIG, c_AdmV_ClientsCfg_ServerPingInterval, 120000)
ZYR_INT_SETTING(ServerPingTimeOut, c_CLIENTSCONFIG, c_AdmV_ClientsCfg_ServerPingTimeOut, 60000)

ZYR_BOOL_SETTING(DB_AutoClean, c_DATABASE, c_AdmV_DB_KAutoClean, true)
ZYR_BOOL_SETTING(DB_CleanExpiredAccounts, c_DATABASE, c_AdmV_DB_KCleanExpiredAccounts, false)
ZYR_BOOL_SETTING(DB_CleanExpiredTickets, c_DATABASE, c_AdmV_DB_KCleanExpiredTickets, true)
ZYR_BOOL_SETTING(DB_CleanEmptyTickets, c_DATABASE, c_AdmV_DB_KCleanEmptyTickets, true)
ZYR_INT_SETTING(DB_EmptyTicketsValue, c_DATABASE, c_AdmV_DB_KEmptyTicketsValue, 60)
ZYR_DATE_SETTING(DB_LastCleanDate, c_DATABASE, c_AdmV_DB_KLastCleanDate)

ZYR_BOOL_SETTING(Others_CheckProgramUpdates, c_OTHERS, c_AdmV_Others_KCheckProgramUpdates, false)
ZYR_INT_SETTING(Others_UpdatesCheckFrequency, c_OTHERS, c_AdmV_Others_KUpdatesCheckFrequency, 2)
ZYR_DATE_SETTING(Others_LastCheckDate, c_OTHERS, c_AdmV_Others_KLastCheckDate)
ZYR_INT_SETTING(Others_ServerPort, c_OTHERS, c_AdmV_Others_KServerPort, 12345)
ZYR_INT_SETTING(Others_MaxConnections, c_OTHERS, c_AdmV_Others_KMaxConnections, 255)
ZYR_STR_SETTING(Others_CompanyOwner, c_OTHERS, c_AdmV_Others_KCompanyOwner, QString())
ZYR_STR_SETTING(Others_CompanyName, c_OTHERS, c_AdmV_Others_KCompanyName, QString())
ZYR_STR_SETTING(Others_CompanyAddress, c_OTHERS, c_AdmV_Others_KCompanyAddress, QString())
ZYR_STR_SETTING(Others_CompanyPhone, c_OTHERS, c_AdmV_Others_KCompanyPhone, QString())
ZYR_STR_SETTING(Others_CompanyBP, c_OTHERS, c_AdmV_Others_KCompanyBP, QString())
ZYR_STR_SETTING(Others_CompanyEmail, c_OTHERS, c_AdmV_Others_KCompanyEmail, QString())
ZYR_STR_SETTING(Others_CompanyGeography, c_OTHERS, c_AdmV_Others_KCompanyGeography, QString())
ZYR_STR_SETTING(Others_CompanyTown, c_OTHERS, c_AdmV_Others_KCompanyTown, QString())
ZYR_STR_SETTING(Others_CompanyCountry, c_OTHERS, c_AdmV_Others_KCompanyCountry, QString())
ZYR_BOOL_SETTING(AutoDBUpdateSession, c_OTHERS, c_AdmV_AutoDBUpdateSession, false)
ZYR_BOOL_SETTING(ServerPingEnabled, c_OTHERS, c_AdmV_ServerPingEnabled, false)

ZYR_STR_SETTING(Url_Suggests, c_URLS, c_Url_Suggests, c_DefSuggests)
ZYR_STR_SETTING(Url_ErrorsReport, c_URLS, c_Url_ErrorsReport, c_DefErrorsReport)
ZYR_STR_SETTING(Url_BrightmoorsHomePage, c_URLS, c_Url_BrightmoorsHomePage, c_DefBrightmoorsHomePage)
ZYR_STR_SETTING(Url_ZYRHomePage, c_URLS, c_Url_ZYRHomePage, c_DefZYRHomePage)
ZYR_STR_SETTING(Url_ZYRUpdatePage, c_URLS, c_Url_ZYRUpdatePage, c_DefZYRUpdatePage)

#undef ZYR_INT_SETTING
#undef ZYR_BOOL_SETTING
#undef ZYR_STR_SETTING
#undef ZYR_DATE_SETTING

qint32 TZYRServerConfig::Bonus_Frequency() const {
    // GiveAutomaticBonus interprets the code: 0 is 7 days, 1 one month, 2 two months, 3 the number
    // of days in Bonus_DaysInterval. The default is therefore monthly.
    return ReadInteger(c_AdmV_Bonus_KFrequency, c_MAINKEY + c_BONUS, 1);
}

void TZYRServerConfig::SetBonus_Frequency(qint32 Value) {
    // A value set during loading must not restart the bonus period as a side effect.
    if (Loading())
        return;
    WriteInteger(c_AdmV_Bonus_KFrequency, c_MAINKEY + c_BONUS, Value);
    // The new period counts from today, not from the last bonus given: choosing the weekly period
    // on a Monday makes the next bonus due the following Monday.
    SetBonus_LastBonusDate(ZYRDateTime::Now(fClock));
}

qint32 TZYRServerConfig::DB_CleanFrequency() const {
    // AutomaticFreeDataBase interprets the code: 0 is daily, 1 weekly, 2 every 14 days, 3 monthly,
    // which is the default.
    return ReadInteger(c_AdmV_DB_KCleanFrequency, c_MAINKEY + c_DATABASE, 3);
}

void TZYRServerConfig::SetDB_CleanFrequency(qint32 Value) {
    if (Loading())
        return;
    WriteInteger(c_AdmV_DB_KCleanFrequency, c_MAINKEY + c_DATABASE, Value);
    // Restarts the cleaning period, so even the daily choice cleans automatically tomorrow at the
    // earliest.
    SetDB_LastCleanDate(ZYRDateTime::Now(fClock));
}

bool TZYRServerConfig::Others_AutoStart() const {
    return ReadBoolean(c_AdmV_Others_KAutoStart, c_MAINKEY + c_OTHERS, false);
}

void TZYRServerConfig::SetOthers_AutoStart(bool Value) {
    if (Loading())
        return;
    // The option is stored even when no program name is known. SetExeName must have been called
    // before for the startup entries to follow it.
    WriteBoolean(c_AdmV_Others_KAutoStart, c_MAINKEY + c_OTHERS, Value);
    // Without a program there is nothing to start: the Run value would have
    // no name and the autostart entry no command.
    const QString runName = QFileInfo(fExeName).fileName();
    if (runName.isEmpty())
        return;
    if (Value) {
        WriteString(runName, c_RunAtStartupKey, fExeName);
        // The removal below passes the same first argument and the same derived name, which is how
        // it finds this entry.
        ZYRPlatform::Autostart().SetEntry(false, {AutostartEntryName(fExeName), AutostartCommand(fExeName)});
    } else {
        DeleteValue(runName, c_RunAtStartupKey);
        ZYRPlatform::Autostart().RemoveEntry(false, AutostartEntryName(fExeName));
    }
}

QString TZYRServerConfig::DB_Password() const {
    QByteArray stored(4096, '\0');
    const int n = ReadBinary(c_AdmV_DB_KPassword, c_MAINKEY + c_DATABASE, stored.data(), int(stored.size()));
    if (n <= 0)
        return QString();
    // Cuts off the unused rest of the buffer, so that Unprotect gets exactly the stored bytes and
    // no trailing zeros.
    stored.truncate(n);
    QByteArray clear;
    if (!ZYRProtectedData::Unprotect(stored, clear))
        return QString();
    const QString password = QString::fromUtf8(clear);
    // Overwrites the plain bytes before the buffer is released. The returned string is the
    // caller's own copy and is not affected.
    clear.fill('\0');
    return password;
}

bool TZYRServerConfig::SetDB_Password(const QString &Value) {
    if (Loading())
        return false;
    QByteArray clear = Value.toUtf8();
    const QByteArray sealed = ZYRProtectedData::Protect(clear);
    // Placed before the test for failure, so that the plain bytes are overwritten whether or not
    // the sealing succeeded.
    clear.fill('\0');
    // Returning before the write leaves a password stored earlier as it was.
    if (sealed.isEmpty())
        return false;
    return WriteBinary(c_AdmV_DB_KPassword, c_MAINKEY + c_DATABASE, sealed.constData(), int(sealed.size()));
}

// Takes the sub-keys along, the sealed password included. The startup entries are not handled
// here: SetOthers_AutoStart(false) removes them and has to be called first, because it writes its
// option under this key again.
bool TZYRServerConfig::Uninstall() { return DeleteKey(c_MAINKEY); }
