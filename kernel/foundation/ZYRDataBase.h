#pragma once
// The one gateway to the console's business database: an encrypted file
// whose schema is schema/zyr_db.sql. The component owns one connection that
// every table operation, the cash desk, the maintenance, the workstation
// requests and the console's forms use (ADOConnection).
//
// The rule of every table operation: while the connection is closed it
// returns its failure value (false, 0 or no record) and touches nothing;
// refused arguments also give the failure value; errors of the database
// engine (EZYRSqlError) reach the caller. Text values reach the statements
// only as bound parameters.
//
// Records handed back by the read operations are new objects that belong to
// the caller (they have no owner); no record read stays with the component.
// It keeps the application and game lists of groups and workstations as
// plain data between reads, dropped whenever their tables may have changed,
// whoever changed them.
#include <QDateTime>
#include <QFlags>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "ZYRCommon.h"
#include "ZYRDateTime.h"
#include "ZYRException.h"
#include "ZYRSqlite.h"

class TZYRMachine;
class TZYRGroup;
class TZYRUserAccount;
class TZYRUserTicket;

// Purge statements run by Compact before it compacts.
inline const QString c_SqlDeleteTickets = QStringLiteral("DELETE FROM tblTickets WHERE DeletedFlag <> 0");
inline const QString c_SqlDeleteAccounts = QStringLiteral("DELETE FROM tblAccounts WHERE DeletedFlag <> 0");

// The version stamped into a new database by the schema script. Version 1
// files were indexed with SQLite's own NOCASE, which ignores the case of
// ASCII letters only; Open rebuilds their NOCASE indices once for the
// connection's NOCASE and stamps them 2.
inline constexpr int c_DataBaseSchemaVersion = 2;

// ------------------------------ the columns a writer of an account or a ticket owns
// Each writer of a record writes only what it owns or changed: a form the
// fields its user changed, a workstation session its credit and use. A
// stale copy is never written back whole.
enum TZYRAccountField : quint32 {
    afAccountPassword = 1u << 0,
    afActive = 1u << 1,
    afDaysAllowed = 1u << 2,
    afDeletedFlag = 1u << 3,
    afDescription = 1u << 4,
    afEmail = 1u << 5,
    afFirstName = 1u << 6,
    afOld = 1u << 7,
    afPhone = 1u << 8,
    afPseudo = 1u << 9,
    afSecondName = 1u << 10,
    afSecretAnswer = 1u << 11,
    afSex = 1u << 12,
    afGroup = 1u << 13,          // Group.GroupID
    afSecretQuestion = 1u << 14, // SecretQuestion.SecretQuestionID
    afCredit = 1u << 15,
    afCreditTotal = 1u << 16,
    afLastUseDate = 1u << 17,
    afLastUseTime = 1u << 18,
    afLastUsePC = 1u << 19,      // LastUsePC.MachineID
};
Q_DECLARE_FLAGS(TZYRAccountFields, TZYRAccountField)
Q_DECLARE_OPERATORS_FOR_FLAGS(TZYRAccountFields)
// What a workstation session writes back: its credit and its use.
inline constexpr TZYRAccountFields c_AccountUseFields =
    afCredit | afCreditTotal | afLastUseDate | afLastUseTime | afLastUsePC;
inline constexpr TZYRAccountFields c_AllAccountFields = TZYRAccountFields::fromInt((1u << 20) - 1);

enum TZYRTicketField : quint32 {
    tfActive = 1u << 0,
    tfActivationDate = 1u << 1,
    tfCredit = 1u << 2,
    tfDaysAllowed = 1u << 3,
    tfDeletedFlag = 1u << 4,
    tfLastUseDate = 1u << 5,
    tfLastUseTime = 1u << 6,
    tfPrintFlag = 1u << 7,
    tfUsedFlag = 1u << 8,
    tfGroup = 1u << 9,     // Group.GroupID
    tfLastUsePC = 1u << 10, // LastUsePC.MachineID
};
Q_DECLARE_FLAGS(TZYRTicketFields, TZYRTicketField)
Q_DECLARE_OPERATORS_FOR_FLAGS(TZYRTicketFields)
inline constexpr TZYRTicketFields c_TicketUseFields = tfCredit | tfLastUseDate | tfLastUseTime | tfLastUsePC | tfUsedFlag;
inline constexpr TZYRTicketFields c_AllTicketFields = TZYRTicketFields::fromInt((1u << 11) - 1);

// ------------------------------ rows of the console's accounts, tickets and bonus lists
// Dates are day counts (ZYRDateTime::FromDays, 0 = no date) to keep long
// lists light.
struct TZYRAccountRow {
    quint32 AccountID = 0;
    bool Active = false;
    qint32 DaysAllowed = 0;
    quint32 Credit = 0;
    quint32 CreditTotal = 0;
    double CreationDate = 0;
    double LastUseDate = 0;
    QString AccountName;
    QString FullName; // FirstName + " " + SecondName
};

struct TZYRTicketRow {
    quint32 TicketID = 0;
    bool Active = false;
    bool PrintFlag = false;
    bool UsedFlag = false;
    qint32 DaysAllowed = 0;
    quint32 Credit = 0;
    double ActivationDate = 0;
    double CreationDate = 0;
    QString Code;
};

// A key with its text (a group, a secret question).
struct TZYRKeyedName {
    quint32 ID = 0;
    QString Name;
};

struct TZYRMailRow {
    QString AccountName;
    QString Name;
    QString Email;
};

// A console user who gave bonuses by hand, and one bonus given.
struct TZYRBonusGiver {
    quint32 AccountID = 0;
    QString AccountName;
    QString EmployeeName;
    // The giver's account no longer exists (names empty).
    bool Deleted = false;
};

struct TZYRBonusRow {
    double DateBonus = 0;
    quint32 ValeurCredit = 0;
    QString Beneficiaire;
    bool TypeCompte = true; // an account; false: a ticket
};

// Told how many rows a list reads (aDone 0 first), then every few rows.
using TZYRListProgress = std::function<void(int aDone, int aTotal)>;

// A closed till as the reports offer it: its key and its opening.
struct TZYRClosedTill {
    quint32 TillID = 0;
    QDateTime Start;
};

// One cash-journal row of a report, with its till, cashier and rubric.
// Dates are day counts (ZYRDateTime::FromDays) to keep long reports light.
struct TZYRReportOperation {
    quint32 TillID = 0;
    double TillStart = 0;
    double TillEnd = 0;
    quint32 AccountID = 0;
    QString Name;        // the cashier's first and second names
    QString GroupName;
    QString RubricCode;
    QString RubricLabel;
    double Date = 0;
    QString Label;
    qint64 Amount = 0;   // Solde
};

// Journal rows of a report, read in one pass into typed columns: dates and
// amounts in arrays, each till, cashier and rubric once in a small table
// that the rows point into, and the operation labels in one UTF-8 buffer,
// turned into text only when a page prints them. A year of journal stays a
// few bytes a row.
class TZYRReportRows {
public:
    struct TTill {
        quint32 ID = 0;
        double Start = 0;
        double End = 0; // 0 while open
    };
    struct TCashier {
        quint32 ID = 0;
        QString Name; // first and second names
        QString GroupName;
    };
    struct TRubric {
        QString Code;
        QString Label;
    };

    int Count() const { return int(fDate.size()); }
    bool IsEmpty() const { return fDate.empty(); }

    // Rows in the tables below; a row without a till (the cashier report)
    // points to an empty till.
    int TillIndex(int aRow) const { return int(fTill[size_t(aRow)]); }
    int CashierIndex(int aRow) const { return int(fCashier[size_t(aRow)]); }
    int RubricIndex(int aRow) const { return int(fRubric[size_t(aRow)]); }
    const TTill &Till(int aRow) const { return fTills[fTill[size_t(aRow)]]; }
    const TCashier &Cashier(int aRow) const { return fCashiers[fCashier[size_t(aRow)]]; }
    const TRubric &Rubric(int aRow) const { return fRubrics[fRubric[size_t(aRow)]]; }
    double Date(int aRow) const { return fDate[size_t(aRow)]; }
    qint64 Amount(int aRow) const { return fAmount[size_t(aRow)]; }
    QString Label(int aRow) const;

    // One row, or every row, as records.
    TZYRReportOperation Operation(int aRow) const;
    QList<TZYRReportOperation> ToList() const;

    // Building (the database reads): tables first, then rows.
    int AddTill(const TTill &aTill);
    int AddCashier(const TCashier &aCashier);
    // The rubric of that code, added when new.
    int RubricOf(QByteArrayView aCodeUtf8, const std::function<QString(const QString &)> &aLabelOf);
    // The rank of each rubric of the table in the order of the codes (equal
    // codes, equal ranks): rows are put in rubric order by comparing ranks.
    std::vector<int> RubricRanks() const;
    // Room for aRows rows and aLabelBytes bytes of labels (UTF-8).
    void Reserve(qsizetype aRows, qsizetype aLabelBytes = 0);
    void Append(int aTill, int aCashier, int aRubric, double aDate, QByteArrayView aLabelUtf8, qint64 aAmount);
    // Puts the rows in the order of aBefore(row a, row b), keeping the
    // order of equal rows.
    void StableSort(const std::function<bool(int, int)> &aBefore);

private:
    std::vector<TTill> fTills;
    std::vector<TCashier> fCashiers;
    std::vector<TRubric> fRubrics;
    std::vector<QByteArray> fRubricsUtf8; // the codes as the database holds them
    std::vector<quint64> fRubricKeys;     // the short codes as integers (0: a longer code)
    size_t fLastRubric = 0;
    std::vector<quint32> fTill, fCashier, fRubric;
    std::vector<double> fDate;
    std::vector<qint64> fAmount;
    std::vector<qint64> fLabelEnd; // label of row i: [end of i-1, end of i) in fLabels
    QByteArray fLabels;
};

// One ticket of a batch as its sheet prints it.
struct TZYRTicketSheetRow {
    quint32 TicketID = 0;
    QString Code;
    qint32 Cost = 0;
    quint32 Credit = 0;
    qint32 DaysAllowed = 0;
    QString HourFormulaName;
    qint32 StartDay = 0, StartHour = 0, EndDay = 0, EndHour = 0;
    bool PrintFlag = false;
};

class TZYRCustomDataBase : public QObject {
    Q_OBJECT
public:
    explicit TZYRCustomDataBase(QObject *aOwner = nullptr);
    ~TZYRCustomDataBase() override;

    // Copies the settings of another database component: its connection's
    // file name, BackupPath, DBName and Password. Any other source raises
    // EConvertError.
    virtual void Assign(const QObject *Source);

    // The schema script that creates a new database.
    static QString SchemaScript();
    // Creates a new database file from the schema script, protected by
    // aPassword. Refuses an empty password and an existing file (raises
    // EZYRSqlError); a failed creation leaves no file behind.
    static void CreateDataBase(const QString &aFileName, const QString &aPassword);

signals:
    // The connection was opened, the first time or again (a restore, the
    // reopening after a copy, a reconnection): the file may not be the one
    // read before, and whatever was read from that one is to be read again.
    void Opened();

protected:
    // ----------------------------------------------------- the component
    QString BackupPath() const { return fDBBackupPath; }
    void SetDBBackupPath(const QString &Value) { fDBBackupPath = Value; }
    QString DBName() const { return fDBName; }
    void SetDBName(const QString &Value) { fDBName = Value; }
    QString Password() const { return fPassword; }
    void SetPassword(const QString &Value) { fPassword = Value; }
    TZYRSqlConnection *ADOConnection() const { return fADOCOnnection; }
    // Replaces the reference only. The component's own connection stays
    // its own and goes with it; a borrowed connection is never closed nor
    // freed by the borrower.
    void SetADOConnection(TZYRSqlConnection *Value) { fADOCOnnection = Value; }
    bool Openned() const { return GetOpenned(); }
    bool GetOpenned() const;
    TZYRClock Clock() const { return fClock; }
    void SetClock(TZYRClock Value);

    bool Open();
    bool Close();
    quint32 ExecuteSQLAction(const QString &aSQL);
    bool Compact();
    bool Save(const QString &aSavePath);
    bool Restore(const QDateTime &aFrom, const QDateTime &aTo, const QString &aPath);

    // ------------------------- workstations, applications, games, authorisations
    quint32 MachineExists(const QString &aName);
    bool MachineExists(quint32 aMachineID);
    bool AddMachine(TZYRMachine *aMachine);
    std::unique_ptr<TZYRMachine> ReadMachine(quint32 aMachineID);
    bool ReadMachine(quint32 aMachineID, std::unique_ptr<TZYRMachine> &aMachine);
    bool UpdateMachine(TZYRMachine *aMachine);
    bool MachineApplicationExists(quint32 aMachineID, quint32 aApplicationID);
    bool MachineGameExists(quint32 aMachineID, quint32 aGameID);
    bool AddMachineApplication(quint32 aMachineID, quint32 aApplicationID);
    bool AddMachineGame(quint32 aMachineID, quint32 aGameID);
    bool DeleteMachineApplication(quint32 aMachineID, quint32 aApplicationID);
    bool DeleteMachineGame(quint32 aMachineID, quint32 aGameID);

    quint32 ApplicationExists(const QString &aName, const QString &aCommandLine);
    bool ApplicationExists(quint32 aApplicationID);
    bool AddApplication(TZYRApplication *aApplication);
    std::unique_ptr<TZYRApplication> ReadApplication(quint32 aApplicationID);
    bool ReadApplication(quint32 aApplicationID, std::unique_ptr<TZYRApplication> &aApplication);
    bool UpdateApplication(TZYRApplication *aApplication);

    quint32 GameExists(const QString &aName, const QString &aCommandLine);
    bool GameExists(quint32 aGameID);
    bool AddGame(TZYRGame *aGame);
    std::unique_ptr<TZYRGame> ReadGame(quint32 aGameID);
    bool ReadGame(quint32 aGameID, std::unique_ptr<TZYRGame> &aGame);
    bool UpdateGame(TZYRGame *aGame);

    quint32 AuthorisationExists(const QString &aAuthorisationName);
    bool AuthorisationExists(quint32 aAuthorisationID);
    bool AddAuthorisation(TZYRAuthorisation *aAuthorisation);
    std::unique_ptr<TZYRAuthorisation> ReadAuthorisation(quint32 aAuthorisationID);
    bool ReadAuthorisation(quint32 aAuthorisationID, std::unique_ptr<TZYRAuthorisation> &aAuthorisation);

    // ------------------------------------- accounts, groups, secret questions
    quint32 AccountExists(const QString &aAccountName);
    bool AccountExists(quint32 aAccountID);
    bool AddAccount(TZYRUserAccount *aAccount);
    std::unique_ptr<TZYRUserAccount> ReadAccount(quint32 aAccountID);
    bool ReadAccount(quint32 aAccountID, std::unique_ptr<TZYRUserAccount> &aAccount);
    // What a login reads: the account of that name (letter case aside),
    // with its group, workstation and secret question, in one statement;
    // the same record as ReadAccount(AccountExists(aAccountName)). aFound
    // is false (and the result null) when no account or several have the
    // name, or the database is closed; a null result with aFound set means
    // that the account's row exists but could not be read.
    std::unique_ptr<TZYRUserAccount> ReadAccountByName(const QString &aAccountName, bool &aFound);
    bool UpdateAccount(TZYRUserAccount *aAccount);
    // Writes only aFields of the record (and LastUpdateDate) to its row, by
    // its AccountID; false when the database is closed, the ID is 0 or the
    // row is gone. UpdateAccount writes them all.
    bool UpdateAccountFields(TZYRUserAccount *aAccount, TZYRAccountFields aFields);
    bool DeleteAccount(quint32 aAccountID, bool ToRecycleBin);
    bool DeleteAccount(TZYRUserAccount *aAccount, bool aClearObject, bool ToRecycleBin);

    quint32 GroupExists(const QString &aGroupName);
    bool GroupExists(quint32 aGroupID);
    bool AddGroup(TZYRGroup *aGroup);
    std::unique_ptr<TZYRGroup> ReadGroup(quint32 aGroupID);
    bool ReadGroup(quint32 aGroupID, std::unique_ptr<TZYRGroup> &aGroup);
    bool UpdateGroup(TZYRGroup *aGroup);
    bool DeleteGroup(quint32 aGroupID);
    bool GroupApplicationExists(quint32 aGroupID, quint32 aApplicationID);
    bool GroupGameExists(quint32 aGroupID, quint32 aGameID);
    bool GroupAuthorisationExists(quint32 aGroupID, quint32 aAuthorisationID);
    bool AddGroupApplication(quint32 aGroupID, quint32 aApplicationID);
    bool AddGroupGame(quint32 aGroupID, quint32 aGameID);
    bool AddGroupAuthorisation(TZYRGroupAuthorisation *aGroupAuthorisation);
    std::unique_ptr<TZYRGroupAuthorisation> ReadGroupAuthorisation(quint32 aGroupAuthorisationID, quint32 aGroupID);
    bool ReadGroupAuthorisation(quint32 aAuthorisationID, quint32 aGroupID, std::unique_ptr<TZYRGroupAuthorisation> &aGroupAuthorisation);
    bool UpdateGroupAuthorisation(TZYRGroupAuthorisation *aGroupAuthorisation);
    bool DeleteGroupApplication(quint32 aGroupID, quint32 aApplicationID);
    bool DeleteGroupGame(quint32 aGroupID, quint32 aGameID);
    bool DeleteGroupAuthorisation(quint32 aGroupID, quint32 aAuthorisationID);

    // ------------------------------------- console administration by name
    // The rights (first rights column) and daily credit of the group of
    // that name; false when there is none.
    bool ReadGroupRights(const QString &aGroupName, quint32 &aRights, quint32 &aAutoCredit);
    // Writes aRights to both rights columns and the daily credit of the
    // group of that name, adding the group (described as defined by the
    // user) when there is none; true when it was added. One transaction.
    bool SaveGroupRights(const QString &aGroupName, quint32 aRights, quint32 aAutoCredit);
    // Deletes the group of that name, and with it its accounts and tickets;
    // the number of groups deleted.
    quint32 DeleteGroupByName(const QString &aGroupName);
    // Writes a consistent copy of the open database, protected by the same
    // password, to aFileName: into a temporary file beside it first, which
    // replaces aFileName only once complete. Raises on failure, leaving
    // aFileName as it was.
    void BackupTo(const QString &aFileName);
    // Raises unless aFileName is a whole database of our schema (this
    // version or an older one): it opens with aPassword, its schema is
    // exactly the one the schema script makes (every table, index, view and
    // trigger, each with the same text, blanks and comments aside, and
    // nothing more) and it passes the engine's integrity check. The file is
    // opened to be read only (TZYRSqlConnection::OpenUntrusted). A backup is
    // checked before it replaces its target, and a copy to restore before
    // it is swapped in.
    static void CheckDataBaseFile(const QString &aFileName, const QString &aPassword);

    quint32 SecretQuestionExists(const QString &aSecretQuestion);
    bool SecretQuestionExists(quint32 aSecretQuestionID);
    bool AddSecretQuestion(TZYRSecretQuestion *aSecretQuestion);
    std::unique_ptr<TZYRSecretQuestion> ReadSecretQuestion(quint32 aSecretQuestionID);
    bool ReadSecretQuestion(quint32 aSecretQuestionID, std::unique_ptr<TZYRSecretQuestion> &aSecretQuestion);
    // The secret questions in key order, the first aMaxCount (negative:
    // every one), each cut to aMaxLength characters: the list workstations
    // offer.
    QStringList SecretQuestions(qint32 aMaxCount = -1, qint32 aMaxLength = INT32_MAX);
    // The group that customers registering from a workstation join: the
    // first group, in key order, whose rights are a customer's; 0 if none.
    quint32 CustomerGroup();

    // ----------------------------------- tickets, hour formulas, products
    quint32 TicketExists(const QString &aCode);
    bool TicketExists(quint32 aTicketID);
    bool AddTicket(TZYRUserTicket *aTicket, quint32 aOwner, bool FillObject);
    std::unique_ptr<TZYRUserTicket> ReadTicket(quint32 aTicketID);
    bool ReadTicket(quint32 aTicketID, std::unique_ptr<TZYRUserTicket> &aTicket);
    // What a login by code reads: the ticket of that code (letter case
    // aside) with its formula, group and workstation, in one statement; the
    // same record as ReadTicket(TicketExists(aCode)). aFound is false (and
    // the result null) when no ticket or several have the code, or the
    // database is closed; a null result with aFound set means that the
    // ticket's row exists but could not be read.
    std::unique_ptr<TZYRUserTicket> ReadTicketByCode(const QString &aCode, bool &aFound);
    bool UpdateTicket(TZYRUserTicket *aTicket);
    // Writes only aFields of the record to its row, by its TicketID; false
    // when the database is closed, the ID is 0 or the row is gone.
    // UpdateTicket writes them all.
    bool UpdateTicketFields(TZYRUserTicket *aTicket, TZYRTicketFields aFields);
    bool DeleteTicket(quint32 aTicketID, bool ToRecycleBin);
    bool DeleteTicket(TZYRUserTicket *aTicket, bool aClearObject, bool ToRecycleBin);

    // --------------------------- the console's account, ticket and bonus lists
    // The rows of the selection, in key order; aToday decides the expired
    // ones (validity counted from the last use, or the activation, on whole
    // days; never-used accounts and unsold tickets never expire). The
    // deleted-by-owner ticket selection lists nothing.
    std::vector<TZYRAccountRow> AccountList(TZYRAccountDisplayMode aMode, const QDate &aToday,
                                            const TZYRListProgress &aProgress = {});
    std::vector<TZYRTicketRow> TicketList(TZYRTicketDisplayMode aMode, const QDate &aToday,
                                          const TZYRListProgress &aProgress = {});
    // The account that created the ticket; 0 when there is no such ticket.
    quint32 TicketOwner(quint32 aTicketID);
    // Secret questions by text, groups by key.
    QList<TZYRKeyedName> SecretQuestionList();
    QList<TZYRKeyedName> GroupList();
    // The accounts' e-mail addresses (rqtEmails), in key order.
    QList<TZYRMailRow> MailList();
    // The console users who gave bonuses (rqtFreeGivers), the bonuses one
    // of them gave, and the clearing of those rows: the number deleted.
    QList<TZYRBonusGiver> BonusGivers();
    QList<TZYRBonusRow> BonusesGivenBy(quint32 aAccountID);
    quint32 DeleteBonusesGivenBy(quint32 aAccountID);
    quint32 DeleteAllBonuses();

    quint32 HourFormulaExists(const QString &aHourFormulaName);
    quint32 AddHourFormula(const QString &aName, qint32 aStartDay, qint32 aStartHour, qint32 aEndDay, qint32 aEndHour);
    bool ReadHourFormula(const QString &aName, quint32 &aID, qint32 &aValue);
    bool ReadHourFormula(quint32 aID, QString &aName, qint32 &aValue);
    bool UpdateHourFormula(const QString &aName, qint32 aStartDay, qint32 aStartHour, qint32 aEndDay, qint32 aEndHour);
    bool DeleteHourFormula(quint32 aID);
    bool DeleteHourFormula(const QString &aName);
    // The names of every hour formula, in the order they were added; empty
    // while the database is closed.
    QStringList HourFormulaNames();

    quint32 ProductExists(const QString &aProductName);
    quint32 AddProduct(const QString &aName, qint32 aQuantityPerUnit, qint32 aUnitCost);
    bool ReadProduct(quint32 aID, QString &aName, qint32 &aQuantityPerUnit, qint32 &aUnitCost);
    bool ReadProduct(const QString &aName, quint32 &aID, qint32 &aQuantityPerUnit, qint32 &aUnitCost);
    bool UpdateProduct(const QString &aName, qint32 aQuantityPerUnit, qint32 aUnitCost);
    bool DeleteProduct(quint32 aID);
    bool DeleteProduct(const QString &aName);

    // ------------------------------- price lists (formulas, credit lines, products)
    // Every hour formula, in the order they were added; empty while closed.
    QList<TZYRHourFormulaData> HourFormulas();
    // The credit lines of the formula of that name (any case); empty while
    // closed.
    QList<TZYRCreditData> CreditLines(const QString &aHourFormulaName);
    // A credit line needs an existing formula, a credit above 0 and a price
    // of 0 or more; the new line's ID, 0 when refused.
    quint32 AddCreditLine(quint32 aHourFormulaID, quint32 aCredit, qint32 aCost);
    // False when refused or when no line has that ID.
    bool UpdateCreditLine(quint32 aCreditLineID, quint32 aHourFormulaID, quint32 aCredit, qint32 aCost);
    bool DeleteCreditLine(quint32 aCreditLineID);
    // Every product, in the order they were added; empty while closed.
    QList<TZYRProductData> Products();

    // ---------------------------------------------------- ticket batches
    // Group names in the order the groups were added.
    QStringList GroupNames();
    // Stores one ticket per record in one transaction: all of them, with
    // their new keys in aIDs (in the records' order), or none.
    bool AddTickets(const QList<TZYRUserTicket *> &aTickets, quint32 aOwner, QList<quint32> &aIDs);
    // The tickets with exactly these keys, in key order.
    QList<TZYRTicketSheetRow> ReadTicketSheet(const QList<quint32> &aIDs);
    // Marks exactly these tickets printed, in one transaction.
    bool SetTicketsPrinted(const QList<quint32> &aIDs);

    // ----------------------------------------------------------- reports
    // Closed tills, newest opening first, at most aMax.
    QList<TZYRClosedTill> ReadClosedTills(int aMax);
    // Account names of the cashiers (accounts that opened a till), at most aMax.
    QStringList ReadCashierNames(int aMax);
    // The last journal rows, newest first, at most aMax.
    QList<TZYRReportOperation> ReadLastOperations(int aMax);
    // Journal rows of one till (0: every till) by till, rubric and date.
    QList<TZYRReportOperation> ReadTillOperations(quint32 aTillID);
    // Journal rows of one cashier (0: every cashier) by cashier and date,
    // from aFrom's midnight to before the midnight after aTo (null dates:
    // no bound).
    QList<TZYRReportOperation> ReadCashierOperations(quint32 aAccountID, const QDate &aFrom, const QDate &aTo);
    // Journal rows of every till by till and date within the same bounds.
    QList<TZYRReportOperation> ReadPeriodOperations(const QDate &aFrom, const QDate &aTo);
    // The same rows in typed columns, read in one pass. aProgress, when
    // given, is told the part of the journal read so far, in thousandths
    // (0 first, 1000 last).
    TZYRReportRows ReadTillRows(quint32 aTillID, const TZYRListProgress &aProgress = {});
    TZYRReportRows ReadCashierRows(quint32 aAccountID, const QDate &aFrom, const QDate &aTo,
                                   const TZYRListProgress &aProgress = {});
    TZYRReportRows ReadPeriodRows(const QDate &aFrom, const QDate &aTo, const TZYRListProgress &aProgress = {});
    // The first aMaxRows rows of ReadPeriodRows, in its order, through the
    // indexes (a few statements, whatever the length of the journal): enough
    // to show the first page before the whole period is read. Fewer rows
    // than asked: they are the whole period.
    TZYRReportRows ReadPeriodHeadRows(const QDate &aFrom, const QDate &aTo, int aMaxRows);

    // ----------------------------------------------------------- helpers
    // The connection when it is open, else null: the first check of every
    // table operation.
    TZYRSqlConnection *OpenConnection() const;
    QDateTime Now() const;
    // The key of the only row the statement gives (first column); 0 when it
    // gives none or several.
    static quint32 SingleKey(TZYRSqlStatement &aStatement);
    // True when the statement gives exactly one row.
    static bool ExactlyOneRow(TZYRSqlStatement &aStatement);
    // True when exactly one row of aTable (a fixed name of the schema) has
    // key aID in aKeyColumn; false when the database is closed.
    bool KeyExists(const QString &aTable, const QString &aKeyColumn, quint32 aID);
    // Runs "DELETE FROM <table> WHERE <column> = :id" and similar fixed
    // statements with integer parameters; the number of rows changed.
    quint32 ExecuteWithIDs(const QString &aSQL, quint32 aID1, quint32 aID2 = 0);

private:
    void WriteMachineLinks(TZYRMachine *aMachine);
    void WriteGroupLinks(TZYRGroup *aGroup);
    // The applications and games linked to a group or a workstation, in the
    // order the links were written (links to an item that no longer exists
    // left out).
    struct TZYRLinkedItem {
        quint32 ID = 0;
        QString Name;
        QString CommandLine;
        QString Description; // games only
    };
    struct TZYRLinkedLists {
        std::vector<TZYRLinkedItem> Applications;
        std::vector<TZYRLinkedItem> Games;
    };
    // The lists of the groups and workstations read so far, kept between
    // reads (every login reads its group's and workstation's). They are
    // kept under the connection's change stamp over the tables they come
    // from (TZYRSqlConnection::WatchTable, ChangeStamp), checked before
    // each use: any change of those tables through the connection, whatever
    // wrote it, any commit of another connection or process, and a
    // reopening drop them all. Nothing else drops them.
    struct TZYRLinkedListsCache {
        QPointer<TZYRSqlConnection> Connection;
        quint64 Stamp = 0;
        QHash<quint32, TZYRLinkedLists> Groups;
        QHash<quint32, TZYRLinkedLists> Machines;
    };
    // Adds to the group's allowed applications and games and to the
    // workstation's applications and games (either may be null: not read)
    // the items linked to their rows: from memory when kept, else in one
    // statement.
    void ReadGroupAndMachineLinks(TZYRSqlConnection &aConnection, TZYRGroup *aGroup, TZYRMachine *aMachine);
    // Reads the lists of the group and of the workstation (each only when
    // asked) in one statement.
    static void ReadLinkedLists(TZYRSqlConnection &aConnection, const quint32 *aGroupID, const quint32 *aMachineID,
                                TZYRLinkedLists &aGroup, TZYRLinkedLists &aMachine);
    void ForgetLinkedLists();
    // The account of the row the statement stands on (the columns of
    // ZYR_SQL_READ_ACCOUNT), with its group, workstation, question and lists.
    std::unique_ptr<TZYRUserAccount> AccountFromRow(TZYRSqlConnection &aConnection, const TZYRSqlStatement &aRow);
    // The same for a ticket (the columns of ZYR_SQL_READ_TICKET).
    std::unique_ptr<TZYRUserTicket> TicketFromRow(TZYRSqlConnection &aConnection, const TZYRSqlStatement &aRow);
    // Replaces the items of a caller's lists (those it has) with copies of
    // the stored ones.
    static void CopyLinkedItems(TZYRApplications *aApplications, TZYRGames *aGames,
                                const TZYRApplications *aStoredApplications, const TZYRGames *aStoredGames);
    // True when the link row selected by aSQL (parameters :id1 and :id2)
    // exists; false when the database is closed or either key is 0.
    bool LinkExists(const QString &aSQL, quint32 aID1, quint32 aID2);
    // Gives a record just read to its holder (an account or a ticket), which
    // then owns it; the holder's former record is freed when aFreeFormer is
    // set and the holder owned it. No record leaves the holder as it was.
    template <class Holder, class T>
    static void GiveTo(Holder *aHolder, T *(Holder::*aGet)() const, void (Holder::*aSet)(T *),
                       std::unique_ptr<T> aRecord, bool aFreeFormer) {
        if (!aRecord)
            return;
        T *former = (aHolder->*aGet)();
        aRecord->setParent(aHolder);
        (aHolder->*aSet)(aRecord.release());
        if (aFreeFormer && former && former->parent() == aHolder)
            delete former;
    }
    // Today at midnight, by the component's clock.
    QDateTime Today() const;
    // When the account or ticket was created on a later day than it was
    // last used, its last use becomes today.
    void FixLastUseDate(TZYRUserAccount *aAccount) const;

    QString fDBBackupPath;
    QString fDBName;
    QString fPassword;
    TZYRSqlConnection *fOwnConnection = nullptr;
    QPointer<TZYRSqlConnection> fADOCOnnection;
    TZYRClock fClock;
    TZYRLinkedListsCache fLinkedLists;
};

class TZYRDataBase : public TZYRCustomDataBase {
    Q_OBJECT
public:
    explicit TZYRDataBase(QObject *aOwner = nullptr) : TZYRCustomDataBase(aOwner) {}

    using TZYRCustomDataBase::ADOConnection;
    using TZYRCustomDataBase::BackupPath;
    using TZYRCustomDataBase::Clock;
    using TZYRCustomDataBase::DBName;
    using TZYRCustomDataBase::GetOpenned;
    using TZYRCustomDataBase::Openned;
    using TZYRCustomDataBase::Password;
    using TZYRCustomDataBase::SetADOConnection;
    using TZYRCustomDataBase::SetClock;
    using TZYRCustomDataBase::SetDBBackupPath;
    using TZYRCustomDataBase::SetDBName;
    using TZYRCustomDataBase::SetPassword;

    using TZYRCustomDataBase::Close;
    using TZYRCustomDataBase::Compact;
    using TZYRCustomDataBase::ExecuteSQLAction;
    using TZYRCustomDataBase::Open;
    using TZYRCustomDataBase::Save;

    using TZYRCustomDataBase::AddMachine;
    using TZYRCustomDataBase::AddMachineApplication;
    using TZYRCustomDataBase::AddMachineGame;
    using TZYRCustomDataBase::DeleteMachineApplication;
    using TZYRCustomDataBase::DeleteMachineGame;
    using TZYRCustomDataBase::MachineApplicationExists;
    using TZYRCustomDataBase::MachineExists;
    using TZYRCustomDataBase::MachineGameExists;
    using TZYRCustomDataBase::ReadMachine;
    using TZYRCustomDataBase::UpdateMachine;

    using TZYRCustomDataBase::AddApplication;
    using TZYRCustomDataBase::ApplicationExists;
    using TZYRCustomDataBase::ReadApplication;
    using TZYRCustomDataBase::UpdateApplication;
    using TZYRCustomDataBase::AddGame;
    using TZYRCustomDataBase::GameExists;
    using TZYRCustomDataBase::ReadGame;
    using TZYRCustomDataBase::UpdateGame;
    using TZYRCustomDataBase::AddAuthorisation;
    using TZYRCustomDataBase::AuthorisationExists;
    using TZYRCustomDataBase::ReadAuthorisation;
    using TZYRCustomDataBase::AccountExists;
    using TZYRCustomDataBase::AddAccount;
    using TZYRCustomDataBase::DeleteAccount;
    using TZYRCustomDataBase::ReadAccount;
    using TZYRCustomDataBase::ReadAccountByName;
    using TZYRCustomDataBase::UpdateAccount;
    using TZYRCustomDataBase::UpdateAccountFields;
    using TZYRCustomDataBase::AddGroup;
    using TZYRCustomDataBase::AddGroupApplication;
    using TZYRCustomDataBase::AddGroupAuthorisation;
    using TZYRCustomDataBase::AddGroupGame;
    using TZYRCustomDataBase::DeleteGroup;
    using TZYRCustomDataBase::DeleteGroupApplication;
    using TZYRCustomDataBase::DeleteGroupAuthorisation;
    using TZYRCustomDataBase::DeleteGroupGame;
    using TZYRCustomDataBase::GroupApplicationExists;
    using TZYRCustomDataBase::GroupAuthorisationExists;
    using TZYRCustomDataBase::GroupExists;
    using TZYRCustomDataBase::GroupGameExists;
    using TZYRCustomDataBase::ReadGroup;
    using TZYRCustomDataBase::ReadGroupAuthorisation;
    using TZYRCustomDataBase::UpdateGroup;
    using TZYRCustomDataBase::UpdateGroupAuthorisation;
    using TZYRCustomDataBase::BackupTo;
    using TZYRCustomDataBase::CheckDataBaseFile;
    using TZYRCustomDataBase::DeleteGroupByName;
    using TZYRCustomDataBase::GroupNames;
    using TZYRCustomDataBase::ReadGroupRights;
    using TZYRCustomDataBase::SaveGroupRights;
    using TZYRCustomDataBase::AddSecretQuestion;
    using TZYRCustomDataBase::ReadSecretQuestion;
    using TZYRCustomDataBase::SecretQuestionExists;
    using TZYRCustomDataBase::SecretQuestions;
    using TZYRCustomDataBase::CustomerGroup;

    using TZYRCustomDataBase::AddTicket;
    using TZYRCustomDataBase::DeleteTicket;
    using TZYRCustomDataBase::ReadTicket;
    using TZYRCustomDataBase::ReadTicketByCode;
    using TZYRCustomDataBase::TicketExists;
    using TZYRCustomDataBase::UpdateTicket;
    using TZYRCustomDataBase::UpdateTicketFields;
    using TZYRCustomDataBase::AccountList;
    using TZYRCustomDataBase::BonusGivers;
    using TZYRCustomDataBase::BonusesGivenBy;
    using TZYRCustomDataBase::DeleteAllBonuses;
    using TZYRCustomDataBase::DeleteBonusesGivenBy;
    using TZYRCustomDataBase::GroupList;
    using TZYRCustomDataBase::MailList;
    using TZYRCustomDataBase::SecretQuestionList;
    using TZYRCustomDataBase::TicketList;
    using TZYRCustomDataBase::TicketOwner;
    using TZYRCustomDataBase::AddHourFormula;
    using TZYRCustomDataBase::DeleteHourFormula;
    using TZYRCustomDataBase::HourFormulaExists;
    using TZYRCustomDataBase::HourFormulaNames;
    using TZYRCustomDataBase::ReadHourFormula;
    using TZYRCustomDataBase::UpdateHourFormula;
    using TZYRCustomDataBase::AddProduct;
    using TZYRCustomDataBase::DeleteProduct;
    using TZYRCustomDataBase::ProductExists;
    using TZYRCustomDataBase::ReadProduct;
    using TZYRCustomDataBase::UpdateProduct;
    using TZYRCustomDataBase::AddCreditLine;
    using TZYRCustomDataBase::CreditLines;
    using TZYRCustomDataBase::DeleteCreditLine;
    using TZYRCustomDataBase::HourFormulas;
    using TZYRCustomDataBase::Products;
    using TZYRCustomDataBase::UpdateCreditLine;
    using TZYRCustomDataBase::AddTickets;
    using TZYRCustomDataBase::ReadTicketSheet;
    using TZYRCustomDataBase::SetTicketsPrinted;
    using TZYRCustomDataBase::ReadCashierNames;
    using TZYRCustomDataBase::ReadCashierOperations;
    using TZYRCustomDataBase::ReadClosedTills;
    using TZYRCustomDataBase::ReadLastOperations;
    using TZYRCustomDataBase::ReadPeriodOperations;
    using TZYRCustomDataBase::ReadTillOperations;
    using TZYRCustomDataBase::ReadCashierRows;
    using TZYRCustomDataBase::ReadPeriodHeadRows;
    using TZYRCustomDataBase::ReadPeriodRows;
    using TZYRCustomDataBase::ReadTillRows;
};

enum TZYRTicketCodeStyle : quint8 {
    tcsNumericOnly, tcsAlphaNumericUpper, tcsAlphaNumericLower, tcsAlphaNumericBoth
};

// Draws batches of new recharge codes: unique within the batch and against
// every stored ticket code, letter case aside. Codes are bearer money: they
// come from the system's cryptographic random source, each character drawn
// without bias from the style's alphabet.
class TZYRTicketsGenerator : public QObject {
    Q_OBJECT
public:
    explicit TZYRTicketsGenerator(QObject *aOwner = nullptr);

    TZYRDataBase *DB() const { return fDb; }
    void SetDB(TZYRDataBase *Value) { fDb = Value; }
    TZYRProgressEvent OnProgress() const { return fOnProgress; }
    void SetOnProgress(TZYRProgressEvent Value) { fOnProgress = std::move(Value); }
    // The codes of the last batch, in the order they were accepted.
    const QStringList &Codes() const { return fCodes; }

    void Clear() { fCodes.clear(); }
    // Fills Codes with aNumber new codes of aLength characters. Raises
    // "Invalid tickets number", "Database object not assigned" or "Database
    // not openned"; false (Codes empty) when the length is below 1 or fewer
    // codes are free than asked; false (Codes holding the codes accepted so
    // far) when an error ends the batch.
    bool Generate(qint32 aNumber, qint32 aLength, TZYRTicketCodeStyle aCodeStyle);
    bool Generate(qint32 aNumber, qint32 aLength, bool aNumericOnly);
    static QString RandomCode(quint32 aLength, TZYRTicketCodeStyle aCodeStyle);
    static QString RandomCode(quint32 aLength, bool aNumericOnly);

    // The style's alphabet, and how many distinct characters it has when
    // letter case is ignored.
    static const QString &Alphabet(TZYRTicketCodeStyle aCodeStyle);
    static int DistinctCharacters(TZYRTicketCodeStyle aCodeStyle);

signals:
    // Emitted by DoProgress with OnProgress.
    void Progress(QObject *Sender, quint32 PercentDone);

protected:
    virtual void DoProgress(quint32 PercentDone);
    // True when the code is not yet in Codes, letter case aside.
    bool Unique(const QString &aCode) const;

private:
    // Stored ticket codes that a code of this length and style could equal.
    qint64 StoredCodes(qint32 aLength, TZYRTicketCodeStyle aCodeStyle);
    bool CodeStored(const QString &aCode);

    TZYRProgressEvent fOnProgress;
    QStringList fCodes;
    QPointer<TZYRDataBase> fDb;
};
