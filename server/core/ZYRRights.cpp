/*
 * Holds two constant tables tying console rights to controls: one rule per right, and for a tab
 * the actions that go with it. Controls are named by objectName text, so the compiler does not
 * notice a name that no longer matches its object. Each table is built on the first call of its
 * function and handed out by reference from then on.
 */
#include "ZYRRights.h"

namespace {
QString S(const char *a) { return QString::fromUtf8(a); }
} // namespace

const QList<TZYRRightRule> &ZYRConsoleRights() {
    // The braces follow the field order of TZYRRightRule: right, actions, tabs, widgets. The rule
    // of urSellsView therefore governs two tabs and no action directly, while urPersonalData
    // governs one widget only. An entry put in the wrong braces still compiles.
    static const QList<TZYRRightRule> rules = {
        {urStopSession, {S("ActionStopSession"), S("ActionStopAllSessions")}, {}, {}},
        {urShutdownClientModule, {S("ActionCloseClientModule"), S("ActionCloseAllClientModule")}, {}, {}},
        {urRebootWorkstation, {S("ActionReboot"), S("ActionRebootAll")}, {}, {}},
        {urShutdownWorkStation, {S("ActionShutdown"), S("ActionShutdownAll")}, {}, {}},
        {urCloseClientConnection, {S("ActionCloseClientConnection")}, {}, {}},
        {urSellsView, {}, {S("TabSheetSells"), S("TabSheetReports")}, {}},
        {urGenerateTickets, {S("ActionGenerateTickets")}, {}, {}},
        {urCreateAccounts, {S("ActionNewAccount")}, {}, {}},
        {urDeleteAccounts, {S("ActionDeleteAccount")}, {}, {}},
        {urGetMails, {S("ActionGetEMailAddress")}, {}, {}},
        {urDeleteTicket, {S("ActionDeleteTicket")}, {}, {}},
        {urAdministrationView, {}, {S("TabSheetAdministration")}, {}},
        {urGroupsConfig, {}, {S("TabSheetUsersGroups")}, {}},
        {urBonus, {S("ActionGiveFree"), S("ActionGiveTicketFree"), S("ActionGiveAccountFree")}, {}, {}},
        {urBonusConfig, {}, {S("TabSheetBonus")}, {}},
        {urClientModuleConfig, {}, {S("TabSheetClientsConfig")}, {}},
        {urDbCleanConfig, {}, {S("TabSheetDatabase")}, {}},
        {urDbRestore, {S("ActionBackupDatabase")}, {}, {}},
        {urPersonalData, {}, {}, {S("GroupBoxCompany")}},
        {urTarificationsConfig, {}, {S("TabSheetTarifications")}, {}},
        {urCanAddUserCredit, {S("ActionAddCredit"), S("ActionAddTicketCredit"), S("ActionAddAccountCredit")}, {}, {}},
    };
    return rules;
}

const QMap<QString, QStringList> &ZYRTabActions() {
    // Keys are page names that also stand in the Tabs of the rules above. A tab without actions of
    // its own here, such as TabSheetClientsConfig, has no key, so a lookup must accept an absent
    // entry.
    static const QMap<QString, QStringList> map = {
        {S("TabSheetSells"),
         {S("ActionDisplaySells"), S("ActionSellsVerifyTicketCode"), S("ActionSellTicket"), S("ActionGetMoney"),
          S("ActionRemoveMoney"), S("ActionSellsOpen"), S("ActionSellsClose")}},
        {S("TabSheetReports"),
         {S("ActionDisplayReportsView"), S("ActionReportCashes"), S("ActionReportsCash"), S("ActionReportsCashiers"),
          S("ActionReportsPeriod")}},
        {S("TabSheetAdministration"), {S("ActionDisplayAdminView")}},
        {S("TabSheetUsersGroups"), {S("ActionGroupsRefresh")}},
        {S("TabSheetBonus"), {S("ActionBonnusRefresh")}},
        // The restore ("ActionBackupDatabase") follows its own right only.
        {S("TabSheetDatabase"), {S("ActionCompactDatabase"), S("ActionCleanDatabase")}},
        {S("TabSheetTarifications"),
         {S("ActionPricesAddFormula"), S("ActionPricesDeleteFormula"), S("ActionPricesRefreshCredits"),
          S("ActionPricesRefreshHourFormulas"), S("ActionPricesRefreshProducts")}},
    };
    return map;
}
