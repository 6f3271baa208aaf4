// Customer accounts, user groups with their links, and secret questions.
#include "ZYRDataBase.h"
#include "ZYRDateTime.h"
#include "ZYRGroup.h"
#include "ZYRMachine.h"
#include "ZYRSessionRules.h"
#include "ZYRUserAccount.h"

#include <memory>
#include <vector>

namespace {

// A date/time as the database stores it, to the millisecond.
QDateTime Stored(const QDateTime &aValue) { return ZYRDateTime::FromDays(ZYRDateTime::ToDays(aValue)); }

} // namespace

// Takes only the date part of Now(), so callers get a value for the day without the current time
// of day.
QDateTime TZYRCustomDataBase::Today() const { return ZYRDateTime::Wall(Now().date()); }

// Only calendar dates are compared. A creation date of 10 March with a last use on 9 March moves
// the last use to Today(), while two times on the same day are left alone whichever comes first.
// The change is made in the object only; AddAccount calls this before it binds the values, so that
// the corrected date is the one stored.
void TZYRCustomDataBase::FixLastUseDate(TZYRUserAccount *aAccount) const {
    if (aAccount->CreationDate().date() > aAccount->LastUseDate().date())
        aAccount->SetLastUseDate(Today());
}

// ------------------------------------------------------------ accounts

quint32 TZYRCustomDataBase::AccountExists(const QString &aAccountName) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c)
        return 0;
    // LIMIT 2 is enough to tell a unique match from a shared name. The result is 0 when there is
    // no connection, no match or more than one match, so 0 means "no single account", not strictly
    // "name unused".
    TZYRSqlStatement st(*c, QStringLiteral("SELECT Account_ID FROM tblAccounts WHERE AccountName = :name LIMIT 2"));
    st.Bind(":name", aAccountName);
    return SingleKey(st);
}

bool TZYRCustomDataBase::AccountExists(quint32 aAccountID) {
    return KeyExists(QStringLiteral("tblAccounts"), QStringLiteral("Account_ID"), aAccountID);
}

// Returns false when the account is refused before anything is inserted, and lets database
// exceptions pass to the caller. On success the object carries its new ID and the values as
// stored.
bool TZYRCustomDataBase::AddAccount(TZYRUserAccount *aAccount) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c || !aAccount || aAccount->AccountName().trimmed().isEmpty())
        return false;
    // The ID found here stays in the object when the name is taken, so after a false result the
    // caller can read which account already has the name.
    aAccount->SetAccountID(AccountExists(aAccount->AccountName()));
    if (aAccount->AccountID() != 0)
        return false;
    TZYRGroup *group = aAccount->Group();
    if (!group || (GroupExists(group->GroupName()) == 0 && !GroupExists(group->GroupID())))
        return false;
    TZYRSecretQuestion *question = aAccount->SecretQuestion();
    if (!question)
        return false;
    // A rollback restores the database but not the objects, so the values that the following steps
    // may overwrite are kept here for the catch block.
    const quint32 formerQuestionID = question->SecretQuestionID();
    const QString formerQuestion = question->Question();
    const QDateTime formerLastUse = aAccount->LastUseDate();
    // The time is taken once, so the creation date bound below and the one given to the object at
    // the end come from the same instant.
    const QDateTime now = Now();
    try {
        // The question and the account are stored together or not at all.
        TZYRSqlTransaction transaction(*c);
        // Questions are shared between accounts and looked up by text. If the text is already
        // stored as ID 4 and the caller's question carries ID 0, the question becomes number 4 and
        // no second row is written. Only an unknown text goes on to AddSecretQuestion.
        const quint32 storedQuestion = SecretQuestionExists(question->Question());
        if (storedQuestion != 0) {
            if (storedQuestion != question->SecretQuestionID()) {
                // The ID is set even if the read finds nothing; the text is replaced only when the
                // stored one could be read.
                std::unique_ptr<TZYRSecretQuestion> stored = ReadSecretQuestion(storedQuestion);
                question->SetSecretQuestionID(storedQuestion);
                if (stored)
                    question->SetQuestion(stored->Question());
            }
        } else if (!AddSecretQuestion(question)) {
            // Leaving here destroys the transaction without a Commit. AddSecretQuestion refuses an
            // empty text, so an account cannot be stored without a question.
            return false;
        }
        FixLastUseDate(aAccount);
        // The column name Group is quoted because it is an SQL keyword. CreditTotal and
        // DeletedFlag are fixed at 0 in the statement, whatever the object holds, and the object
        // is brought in line after the commit.
        TZYRSqlStatement st(*c, QStringLiteral(
            "INSERT INTO tblAccounts (\"Group\", LastUsePC, SecretQuestion, AccountName, AccountPassword, Active, "
            "CreationDate, Credit, CreditTotal, DaysAllowed, DeletedFlag, Description, Email, FirstName, "
            "LastUpdateDate, LastUseDate, LastUseTime, Old, Phone, Pseudo, SecondName, SecretAnswer, Sex) "
            "VALUES (:grp, :pc, :question, :name, :password, :active, :created, :credit, 0, :days, 0, :desc, "
            ":email, :first, :updated, :lastuse, :lastusetime, :old, :phone, :pseudo, :second, :answer, :sex)"));
        st.Bind(":grp", group->GroupID())
            .Bind(":pc", aAccount->LastUsePC() ? aAccount->LastUsePC()->MachineID() : 0u)
            .Bind(":question", question->SecretQuestionID())
            .Bind(":name", aAccount->AccountName())
            .Bind(":password", aAccount->AccountPassword())
            .Bind(":active", aAccount->Active())
            .Bind(":created", now)
            .Bind(":credit", aAccount->Credit())
            .Bind(":days", aAccount->DaysAllowed())
            .Bind(":desc", aAccount->Description())
            .Bind(":email", aAccount->Email())
            .Bind(":first", aAccount->FirstName())
            .Bind(":updated", aAccount->LastUpdateDate())
            .Bind(":lastuse", aAccount->LastUseDate())
            .Bind(":lastusetime", aAccount->LastUseTime())
            .Bind(":old", aAccount->Old())
            .Bind(":phone", aAccount->Phone())
            .Bind(":pseudo", aAccount->Pseudo())
            .Bind(":second", aAccount->SecondName())
            .Bind(":answer", aAccount->SecretAnswer())
            .Bind(":sex", qint32(aAccount->Sex()));
        st.Exec();
        // The row ID must be taken directly after this insert. AddSecretQuestion may have inserted
        // a row on the same connection just before, and any later insert would replace the value
        // again.
        aAccount->SetAccountID(quint32(c->LastInsertRowId()));
        transaction.Commit();
    } catch (...) {
        // Also reached when Commit itself fails, at which point the new ID has already been set.
        // An ID of 0 marks the account as not stored, and the question and last use date go back
        // to what the caller passed in.
        aAccount->SetAccountID(0);
        question->SetSecretQuestionID(formerQuestionID);
        question->SetQuestion(formerQuestion);
        aAccount->SetLastUseDate(formerLastUse);
        throw;
    }
    // From here on the rows are committed, so the object may take the stored state. Stored() gives
    // the date the precision it will have when read back, so this object and a later ReadAccount
    // agree.
    aAccount->SetCreationDate(Stored(now));
    aAccount->SetDeletedFlag(false);
    aAccount->SetCreditTotal(0);
    // The linked records are read again by ID, so the account ends up with full records instead of
    // the possibly partial ones the caller supplied. Each ID is evaluated before GiveTo runs,
    // while the old record is still in place; do not use the local pointers group and question
    // after their replacement.
    GiveTo(aAccount, &TZYRUserAccount::Group, &TZYRUserAccount::SetGroup, ReadGroup(group->GroupID()), false);
    GiveTo(aAccount, &TZYRUserAccount::LastUsePC, &TZYRUserAccount::SetLastUsePC,
           aAccount->LastUsePC() ? ReadMachine(aAccount->LastUsePC()->MachineID()) : std::unique_ptr<TZYRMachine>(), false);
    GiveTo(aAccount, &TZYRUserAccount::SecretQuestion, &TZYRUserAccount::SetSecretQuestion,
           ReadSecretQuestion(question->SecretQuestionID()), false);
    return true;
}

// The account with its group, workstation and secret question in one
// step, columns read by position; a reference to a row that does not exist
// gives nulls. The condition follows.
#define ZYR_SQL_READ_ACCOUNT                                                                                         \
    "SELECT a.AccountName, a.AccountPassword, a.Active, a.CreationDate, a.Credit, a.CreditTotal, a.DaysAllowed, "    \
    "a.DeletedFlag, a.Description, a.Email, a.FirstName, a.LastUpdateDate, a.LastUseDate, a.LastUseTime, a.Old, "    \
    "a.Phone, a.Pseudo, a.SecondName, a.SecretAnswer, a.Sex, a.\"Group\", a.LastUsePC, a.SecretQuestion, "            \
    "g.Group_ID, g.AutoCredit, g.GroupName, g.GroupDescription, g.IncrementalCredit, g.Authorisations1, "           \
    "m.Machine_ID, m.MachineName, m.Cpu, m.Ram, m.Geography, m.Os, "                                                 \
    "q.SecretQuestion_ID, q.Question, a.Account_ID "                                                                 \
    "FROM tblAccounts a "                                                                                            \
    "LEFT JOIN tblGroups g ON g.Group_ID = a.\"Group\" "                                                             \
    "LEFT JOIN tblMachines m ON m.Machine_ID = a.LastUsePC "                                                         \
    "LEFT JOIN tblSecretQuestions q ON q.SecretQuestion_ID = a.SecretQuestion "

// Expects st to stand on a row of ZYR_SQL_READ_ACCOUNT. The links of the group and workstation are
// fetched with further queries on aConnection, which is why both callers open a read transaction
// first.
std::unique_ptr<TZYRUserAccount> TZYRCustomDataBase::AccountFromRow(TZYRSqlConnection &aConnection,
                                                                    const TZYRSqlStatement &st) {
    // The order must match the SELECT list exactly, as the values are plain column positions:
    // cName is 0, cGroup is 20, cGroupRow is 23 and cAccountID is 37. A column inserted in the
    // middle of only one of the two lists would shift every field after it without any error.
    enum {
        cName, cPassword, cActive, cCreated, cCredit, cCreditTotal, cDays, cDeleted, cDescription, cEmail,
        cFirstName, cUpdated, cLastUse, cLastUseTime, cOld, cPhone, cPseudo, cSecondName, cAnswer, cSex,
        cGroup, cMachine, cQuestion,
        cGroupRow, cAutoCredit, cGroupName, cGroupDescription, cIncremental, cRights,
        cMachineRow, cMachineName, cCpu, cRam, cGeography, cOs,
        cQuestionRow, cQuestionText, cAccountID
    };
    // Reads 64 bits before narrowing, so the upper half of the unsigned range survives: 4000000000
    // does not fit a signed 32-bit value but comes through here intact.
    const auto unsignedAt = [&st](int aColumn) { return quint32(st.Int64(aColumn)); };
    auto account = std::make_unique<TZYRUserAccount>();
    account->SetAccountName(st.Text(cName));
    account->SetAccountPassword(st.Text(cPassword));
    account->SetActive(st.Int64(cActive) != 0);
    account->SetCreationDate(ZYRDateTime::FromDays(st.Real(cCreated)));
    account->SetCredit(unsignedAt(cCredit));
    account->SetCreditTotal(unsignedAt(cCreditTotal));
    account->SetDaysAllowed(qint32(st.Int64(cDays)));
    account->SetDeletedFlag(st.Int64(cDeleted) != 0);
    account->SetDescription(st.Text(cDescription));
    account->SetEmail(st.Text(cEmail));
    account->SetFirstName(st.Text(cFirstName));
    account->SetLastUpdateDate(ZYRDateTime::FromDays(st.Real(cUpdated)));
    account->SetLastUseDate(ZYRDateTime::FromDays(st.Real(cLastUse)));
    account->SetLastUseTime(unsignedAt(cLastUseTime));
    account->SetOld(qint32(st.Int64(cOld)));
    account->SetPhone(st.Text(cPhone));
    account->SetPseudo(st.Text(cPseudo));
    account->SetSecondName(st.Text(cSecondName));
    account->SetSecretAnswer(st.Text(cAnswer));
    const qint32 sex = qint32(st.Int64(cSex));
    // A stored number outside the enumeration falls back to sNone, so the rest of the program
    // never receives a TZYRSex without a name.
    account->SetSex(sex >= sNone && sex <= sCouple ? TZYRSex(sex) : sNone);
    account->SetAccountID(unsignedAt(cAccountID));
    // The referenced records fill the account's own, fresh ones. A reference
    // to a row that does not exist leaves that record empty; the workstation
    // keeps the stored reference all the same.
    const quint32 groupID = unsignedAt(cGroup);
    const quint32 machineID = unsignedAt(cMachine);
    const quint32 questionID = unsignedAt(cQuestion);
    TZYRGroup *group = nullptr;
    // Both tests are needed. If the account refers to group 7 and that row is gone, cGroup still
    // reads 7 but the LEFT JOIN makes cGroupRow null; the fields are then skipped and group stays
    // null, so no links are read for it.
    if (groupID != 0 && !st.IsNull(cGroupRow)) {
        group = account->Group();
        group->SetAutoCredit(unsignedAt(cAutoCredit));
        group->SetGroupName(st.Text(cGroupName));
        group->SetGroupDescription(st.Text(cGroupDescription));
        group->SetIncrementalCredit(st.Int64(cIncremental) != 0);
        group->SetGroupID(groupID);
        group->SetAuthorisations(TZYRUserRights::FromInteger(unsignedAt(cRights)));
    }
    TZYRMachine *machine = account->LastUsePC();
    if (machineID != 0 && !st.IsNull(cMachineRow)) {
        machine->SetMachineName(st.Text(cMachineName));
        machine->SetCpu(st.Text(cCpu));
        machine->SetRam(unsignedAt(cRam));
        machine->SetGeography(st.Text(cGeography));
        machine->SetOSystem(st.Text(cOs));
    } else {
        // From here the pointer only says whether there is a workstation whose links should be
        // loaded. ReadGroup passes null in the same place for the same reason.
        machine = nullptr;
    }
    // Goes through the account and not through machine, which may be null by now. This is where a
    // reference to a missing workstation is kept, so a later UpdateAccount writes the same number
    // back and does not clear it.
    account->LastUsePC()->SetMachineID(machineID);
    if (questionID != 0 && !st.IsNull(cQuestionRow)) {
        account->SecretQuestion()->SetSecretQuestionID(questionID);
        account->SecretQuestion()->SetQuestion(st.Text(cQuestionText));
    }
    ReadGroupAndMachineLinks(aConnection, group, machine);
    return account;
}

// Gives null for ID 0, for no connection and for an unknown ID alike. Accounts flagged as deleted
// are returned too, since the query does not look at DeletedFlag.
std::unique_ptr<TZYRUserAccount> TZYRCustomDataBase::ReadAccount(quint32 aAccountID) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c || aAccountID == 0)
        return nullptr;
    // Keeps the account row and the link queries made by AccountFromRow on one state of the
    // database. It is declared before the statement, so the statement is destroyed first and the
    // transaction ends last.
    TZYRSqlReadTransaction snapshot(*c);
    TZYRSqlStatement st(*c, QStringLiteral(ZYR_SQL_READ_ACCOUNT "WHERE a.Account_ID = :id LIMIT 1"));
    st.Bind(":id", aAccountID);
    if (!st.Next())
        return nullptr;
    return AccountFromRow(*c, st);
}

// The flag and the pointer together tell three cases apart: false with null means no single row
// has the name, true with null means the row exists but could not be turned into an account, and
// true with an account is the normal result. Callers must not take null alone as "unknown name".
std::unique_ptr<TZYRUserAccount> TZYRCustomDataBase::ReadAccountByName(const QString &aAccountName, bool &aFound) {
    aFound = false;
    TZYRSqlConnection *c = OpenConnection();
    if (!c)
        return nullptr;
    TZYRSqlReadTransaction snapshot(*c);
    // As AccountExists: a name that two rows share finds none.
    TZYRSqlStatement st(*c, QStringLiteral(ZYR_SQL_READ_ACCOUNT "WHERE a.AccountName = :name LIMIT 2"));
    st.Bind(":name", aAccountName);
    if (!st.Next())
        return nullptr;
    std::unique_ptr<TZYRUserAccount> account;
    // The exception is held back so that the check for a second row still runs and aFound can
    // report that the name exists.
    try {
        account = AccountFromRow(*c, st);
    } catch (const std::exception &) {
        // The row is there but cannot be read.
    }
    // A second row makes the name ambiguous. The account already built is dropped and aFound keeps
    // the false set at the start.
    if (st.Next())
        return nullptr;
    aFound = true;
    return account;
}

// The previous content of aAccount is replaced in every case, so after a failed read it is null
// and not the old account.
bool TZYRCustomDataBase::ReadAccount(quint32 aAccountID, std::unique_ptr<TZYRUserAccount> &aAccount) {
    aAccount = ReadAccount(aAccountID);
    return aAccount != nullptr;
}

bool TZYRCustomDataBase::UpdateAccount(TZYRUserAccount *aAccount) {
    return UpdateAccountFields(aAccount, c_AllAccountFields);
}

// Writes only the columns whose flags are set, so a caller that changed one field does not
// overwrite others with outdated values. The account name and the creation date have no flag and
// are left as they are. False means bad input, no connection or no such row.
bool TZYRCustomDataBase::UpdateAccountFields(TZYRUserAccount *aAccount, TZYRAccountFields aFields) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c || !aAccount || aAccount->AccountID() == 0)
        return false;
    // Same rule as FixLastUseDate, but applied to a local copy: the object must not change unless
    // the row is really written.
    QDateTime lastUse = aAccount->LastUseDate();
    if (aAccount->CreationDate().date() > lastUse.date())
        lastUse = Today();
    const QDateTime now = Now();
    // The statement names the written columns only; every value is bound.
    QString sql = QStringLiteral("UPDATE tblAccounts SET LastUpdateDate = :updated");
    // aSet comes only from the literals below, so no account data enters the SQL text.
    auto column = [&](TZYRAccountField aField, const char *aSet) {
        if (aFields.testFlag(aField))
            sql += QStringLiteral(", ") + QLatin1String(aSet);
    };
    column(afAccountPassword, "AccountPassword = :password");
    column(afActive, "Active = :active");
    column(afCredit, "Credit = :credit");
    column(afCreditTotal, "CreditTotal = :total");
    column(afDaysAllowed, "DaysAllowed = :days");
    column(afDeletedFlag, "DeletedFlag = :deleted");
    column(afDescription, "Description = :desc");
    column(afEmail, "Email = :email");
    column(afFirstName, "FirstName = :first");
    column(afLastUseDate, "LastUseDate = :lastuse");
    column(afLastUseTime, "LastUseTime = :lastusetime");
    column(afOld, "Old = :old");
    column(afPhone, "Phone = :phone");
    column(afPseudo, "Pseudo = :pseudo");
    column(afSecondName, "SecondName = :second");
    column(afSecretAnswer, "SecretAnswer = :answer");
    column(afSex, "Sex = :sex");
    column(afGroup, "\"Group\" = :grp");
    column(afLastUsePC, "LastUsePC = :pc");
    column(afSecretQuestion, "SecretQuestion = :question");
    sql += QStringLiteral(" WHERE Account_ID = :id");
    TZYRSqlStatement st(*c, sql);
    st.Bind(":updated", now).Bind(":id", aAccount->AccountID());
    // These tests repeat the list of columns above, flag by flag, because a placeholder exists
    // only if its column was added. A new field needs an entry in both lists with the same
    // placeholder name.
    if (aFields.testFlag(afAccountPassword))
        st.Bind(":password", aAccount->AccountPassword());
    if (aFields.testFlag(afActive))
        st.Bind(":active", aAccount->Active());
    if (aFields.testFlag(afCredit))
        st.Bind(":credit", aAccount->Credit());
    if (aFields.testFlag(afCreditTotal))
        st.Bind(":total", aAccount->CreditTotal());
    if (aFields.testFlag(afDaysAllowed))
        st.Bind(":days", aAccount->DaysAllowed());
    if (aFields.testFlag(afDeletedFlag))
        st.Bind(":deleted", aAccount->DeletedFlag());
    if (aFields.testFlag(afDescription))
        st.Bind(":desc", aAccount->Description());
    if (aFields.testFlag(afEmail))
        st.Bind(":email", aAccount->Email());
    if (aFields.testFlag(afFirstName))
        st.Bind(":first", aAccount->FirstName());
    if (aFields.testFlag(afLastUseDate))
        st.Bind(":lastuse", lastUse);
    if (aFields.testFlag(afLastUseTime))
        st.Bind(":lastusetime", aAccount->LastUseTime());
    if (aFields.testFlag(afOld))
        st.Bind(":old", aAccount->Old());
    if (aFields.testFlag(afPhone))
        st.Bind(":phone", aAccount->Phone());
    if (aFields.testFlag(afPseudo))
        st.Bind(":pseudo", aAccount->Pseudo());
    if (aFields.testFlag(afSecondName))
        st.Bind(":second", aAccount->SecondName());
    if (aFields.testFlag(afSecretAnswer))
        st.Bind(":answer", aAccount->SecretAnswer());
    if (aFields.testFlag(afSex))
        st.Bind(":sex", qint32(aAccount->Sex()));
    // A missing record is stored as reference 0, which AccountFromRow treats as "none" when
    // reading. The workstation and the question below follow the same convention.
    if (aFields.testFlag(afGroup))
        st.Bind(":grp", aAccount->Group() ? aAccount->Group()->GroupID() : 0u);
    if (aFields.testFlag(afLastUsePC))
        st.Bind(":pc", aAccount->LastUsePC() ? aAccount->LastUsePC()->MachineID() : 0u);
    if (aFields.testFlag(afSecretQuestion))
        st.Bind(":question", aAccount->SecretQuestion() ? aAccount->SecretQuestion()->SecretQuestionID() : 0u);
    if (st.Exec() == 0)
        return false; // the row is gone: nothing written
    // The corrected date reaches the object only if that column was written; otherwise object and
    // row would differ.
    if (aFields.testFlag(afLastUseDate))
        aAccount->SetLastUseDate(lastUse);
    // Set after the update has succeeded, and with the stored precision, so it equals what the
    // next read returns.
    aAccount->SetLastUpdateDate(Stored(now));
    return true;
}

// With ToRecycleBin the row stays and only its flag changes. AccountExists ignores the flag, so
// the name remains taken and AddAccount refuses it until the row is really deleted. An update with
// afDeletedFlag can clear the flag again.
bool TZYRCustomDataBase::DeleteAccount(quint32 aAccountID, bool ToRecycleBin) {
    return ExecuteWithIDs(ToRecycleBin ? QStringLiteral("UPDATE tblAccounts SET DeletedFlag = 1 WHERE Account_ID = :id1")
                                       : QStringLiteral("DELETE FROM tblAccounts WHERE Account_ID = :id1"),
                          aAccountID) > 0;
}

// The object is cleared only after the database has accepted the deletion, so a failure leaves it
// intact. It is never freed here; the caller keeps it.
bool TZYRCustomDataBase::DeleteAccount(TZYRUserAccount *aAccount, bool aClearObject, bool ToRecycleBin) {
    if (!aAccount || !DeleteAccount(aAccount->AccountID(), ToRecycleBin))
        return false;
    if (aClearObject)
        aAccount->Clear();
    return true;
}

// -------------------------------------------------------------- groups

quint32 TZYRCustomDataBase::GroupExists(const QString &aGroupName) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c)
        return 0;
    // Works like the account lookup: two rows are requested so that a name shared by several
    // groups gives 0 and not an arbitrary one of them.
    TZYRSqlStatement st(*c, QStringLiteral("SELECT Group_ID FROM tblGroups WHERE GroupName = :name LIMIT 2"));
    st.Bind(":name", aGroupName);
    return SingleKey(st);
}

bool TZYRCustomDataBase::GroupExists(quint32 aGroupID) {
    return KeyExists(QStringLiteral("tblGroups"), QStringLiteral("Group_ID"), aGroupID);
}

// Only adds links, and needs the group row to exist already because the Add methods check for it.
// Their results are ignored on purpose of the loop: a list with applications 3, 3 and 9, where 9
// is not stored, leaves one link to 3. Authorisation links are not handled here. The callers
// supply the transaction.
void TZYRCustomDataBase::WriteGroupLinks(TZYRGroup *aGroup) {
    const quint32 id = aGroup->GroupID();
    if (TZYRApplications *apps = aGroup->AllowedApplications())
        for (int i = 0; i < apps->Count(); ++i)
            if (TZYRApplication *a = apps->Application(i))
                AddGroupApplication(id, a->ApplicationID());
    if (TZYRGames *games = aGroup->AllowedGames())
        for (int i = 0; i < games->Count(); ++i)
            if (TZYRGame *g = games->Game(i))
                AddGroupGame(id, g->GameID());
}

bool TZYRCustomDataBase::AddGroup(TZYRGroup *aGroup) {
    TZYRSqlConnection *c = OpenConnection();
    // Group names must be unique, so a name that is already stored is refused before the
    // transaction starts.
    if (!c || !aGroup || aGroup->GroupName().isEmpty() || GroupExists(aGroup->GroupName()) != 0)
        return false;
    {
        // The inner block ends the write transaction before ReadGroup opens its own read
        // transaction further down.
        TZYRSqlTransaction transaction(*c);
        // The rights column is not part of this insert; UpdateGroup is the method that writes it.
        TZYRSqlStatement st(*c, QStringLiteral(
            "INSERT INTO tblGroups (AutoCredit, GroupName, GroupDescription, IncrementalCredit) "
            "VALUES (:auto, :name, :desc, :incremental)"));
        st.Bind(":auto", aGroup->AutoCredit())
            .Bind(":name", aGroup->GroupName())
            .Bind(":desc", aGroup->GroupDescription())
            .Bind(":incremental", aGroup->IncrementalCredit());
        st.Exec();
        // WriteGroupLinks takes the ID from the object, so it has to be set before the links are
        // written. If they or the commit fail, it returns to 0 because the row is rolled back.
        aGroup->SetGroupID(quint32(c->LastInsertRowId()));
        try {
            WriteGroupLinks(aGroup);
            transaction.Commit();
        } catch (...) {
            aGroup->SetGroupID(0);
            throw;
        }
    }
    // Refresh the caller's record in place from what was stored.
    std::unique_ptr<TZYRGroup> stored = ReadGroup(aGroup->GroupID());
    if (stored) {
        aGroup->SetAutoCredit(stored->AutoCredit());
        aGroup->SetGroupName(stored->GroupName());
        aGroup->SetGroupDescription(stored->GroupDescription());
        aGroup->SetIncrementalCredit(stored->IncrementalCredit());
        aGroup->SetAuthorisations(stored->Authorisations());
        // The lists are refreshed as well, because WriteGroupLinks may have skipped entries that
        // are unknown or repeated.
        CopyLinkedItems(aGroup->AllowedApplications(), aGroup->AllowedGames(),
                        stored->AllowedApplications(), stored->AllowedGames());
    }
    return true;
}

std::unique_ptr<TZYRGroup> TZYRCustomDataBase::ReadGroup(quint32 aGroupID) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c || aGroupID == 0)
        return nullptr;
    // The group row and its link lists come from two separate steps, and the snapshot stops a
    // change between them from mixing old and new data.
    TZYRSqlReadTransaction snapshot(*c);
    // Columns are read by name here, so their order in the table does not matter, unlike in
    // AccountFromRow.
    TZYRSqlStatement st(*c, QStringLiteral("SELECT * FROM tblGroups WHERE Group_ID = :id LIMIT 1"));
    st.Bind(":id", aGroupID);
    if (!st.Next())
        return nullptr;
    auto group = std::make_unique<TZYRGroup>();
    group->SetAutoCredit(st.UInt("AutoCredit"));
    group->SetGroupName(st.Text("GroupName"));
    group->SetGroupDescription(st.Text("GroupDescription"));
    group->SetIncrementalCredit(st.Bool("IncrementalCredit"));
    group->SetGroupID(aGroupID);
    group->SetAuthorisations(TZYRUserRights::FromInteger(st.UInt("Authorisations1")));
    ReadGroupAndMachineLinks(*c, group.get(), nullptr);
    return group;
}

bool TZYRCustomDataBase::ReadGroup(quint32 aGroupID, std::unique_ptr<TZYRGroup> &aGroup) {
    aGroup = ReadGroup(aGroupID);
    return aGroup != nullptr;
}

// The object is the full new state of the group: its row, rights, applications and games all
// replace what is stored. Pass a group with its lists loaded, since a link missing from the object
// is removed.
bool TZYRCustomDataBase::UpdateGroup(TZYRGroup *aGroup) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c || !aGroup || aGroup->GroupID() == 0)
        return false;
    // Covers the row and both link tables, so other readers never see the group between the
    // deletes and the new links. A return or exception before Commit leaves everything as it was.
    TZYRSqlTransaction transaction(*c);
    TZYRSqlStatement st(*c, QStringLiteral(
        "UPDATE tblGroups SET AutoCredit = :auto, GroupName = :name, GroupDescription = :desc, "
        "IncrementalCredit = :incremental, Authorisations1 = :rights WHERE Group_ID = :id"));
    st.Bind(":auto", aGroup->AutoCredit())
        .Bind(":name", aGroup->GroupName())
        .Bind(":desc", aGroup->GroupDescription())
        .Bind(":incremental", aGroup->IncrementalCredit())
        .Bind(":rights", aGroup->Authorisations().ToInteger())
        .Bind(":id", aGroup->GroupID());
    if (st.Exec() == 0)
        return false; // the row is gone: nothing written
    // Removing all links and writing the list again avoids comparing old and new. With stored
    // games 1 and 2 and an object holding 2 and 5, the result is 2 and 5. Links to authorisations
    // are not touched.
    ExecuteWithIDs(QStringLiteral("DELETE FROM [tblGroups+Applications] WHERE Group_ID = :id1"), aGroup->GroupID());
    ExecuteWithIDs(QStringLiteral("DELETE FROM [tblGroups+Games] WHERE Group_ID = :id1"), aGroup->GroupID());
    WriteGroupLinks(aGroup);
    transaction.Commit();
    return true;
}

// An account that still refers to the deleted group can be read afterwards; AccountFromRow then
// leaves its group record empty.
bool TZYRCustomDataBase::DeleteGroup(quint32 aGroupID) {
    return ExecuteWithIDs(QStringLiteral("DELETE FROM tblGroups WHERE Group_ID = :id1"), aGroupID) > 0;
}

bool TZYRCustomDataBase::GroupApplicationExists(quint32 aGroupID, quint32 aApplicationID) {
    return LinkExists(QStringLiteral(
        "SELECT Group_ID FROM [tblGroups+Applications] WHERE Group_ID = :id1 AND Application_ID = :id2 LIMIT 1"), aGroupID, aApplicationID);
}

bool TZYRCustomDataBase::GroupGameExists(quint32 aGroupID, quint32 aGameID) {
    return LinkExists(QStringLiteral(
        "SELECT Group_ID FROM [tblGroups+Games] WHERE Group_ID = :id1 AND Game_ID = :id2 LIMIT 1"), aGroupID, aGameID);
}

bool TZYRCustomDataBase::GroupAuthorisationExists(quint32 aGroupID, quint32 aAuthorisationID) {
    return LinkExists(QStringLiteral(
        "SELECT Group_ID FROM [tblGroups+Authorisations] WHERE Group_ID = :id1 AND Authorisation_ID = :id2 LIMIT 1"), aGroupID, aAuthorisationID);
}

// False covers an existing link as well as a missing group or application, so it does not always
// mean that the link is absent. The test for zero IDs comes first and spares the queries.
bool TZYRCustomDataBase::AddGroupApplication(quint32 aGroupID, quint32 aApplicationID) {
    if (!OpenConnection() || aGroupID == 0 || aApplicationID == 0 || GroupApplicationExists(aGroupID, aApplicationID) ||
        !GroupExists(aGroupID) || !ApplicationExists(aApplicationID))
        return false;
    return ExecuteWithIDs(QStringLiteral(
               "INSERT INTO [tblGroups+Applications] (Group_ID, Application_ID) VALUES (:id1, :id2)"),
               aGroupID, aApplicationID) > 0;
}

// Follows the same rules as AddGroupApplication: both ends must be stored and an existing link is
// not added twice.
bool TZYRCustomDataBase::AddGroupGame(quint32 aGroupID, quint32 aGameID) {
    if (!OpenConnection() || aGroupID == 0 || aGameID == 0 || GroupGameExists(aGroupID, aGameID) ||
        !GroupExists(aGroupID) || !GameExists(aGameID))
        return false;
    return ExecuteWithIDs(QStringLiteral("INSERT INTO [tblGroups+Games] (Group_ID, Game_ID) VALUES (:id1, :id2)"),
                          aGroupID, aGameID) > 0;
}

// This link carries a value and an extra text, so it has its own statement instead of
// ExecuteWithIDs. An existing link is refused and keeps its values; use UpdateGroupAuthorisation
// to change them.
bool TZYRCustomDataBase::AddGroupAuthorisation(TZYRGroupAuthorisation *aGroupAuthorisation) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c || !aGroupAuthorisation || !aGroupAuthorisation->Authorisation())
        return false;
    const quint32 group = aGroupAuthorisation->GroupID();
    const quint32 authorisation = aGroupAuthorisation->Authorisation()->AuthorisationID();
    if (group == 0 || authorisation == 0 || GroupAuthorisationExists(group, authorisation) || !GroupExists(group) ||
        !AuthorisationExists(authorisation))
        return false;
    TZYRSqlStatement st(*c, QStringLiteral(
        "INSERT INTO [tblGroups+Authorisations] (Group_ID, Authorisation_ID, Value, ValueEx) "
        "VALUES (:group, :auth, :value, :valueex)"));
    st.Bind(":group", group)
        .Bind(":auth", authorisation)
        .Bind(":value", aGroupAuthorisation->Value())
        .Bind(":valueex", aGroupAuthorisation->ValueEx());
    return st.Exec() > 0;
}

// Despite its name, the first parameter is compared with Authorisation_ID; a link is identified by
// that ID and the group together. The inner join requires the authorisation's own row too, so a
// link to a missing authorisation gives null.
std::unique_ptr<TZYRGroupAuthorisation> TZYRCustomDataBase::ReadGroupAuthorisation(quint32 aGroupAuthorisationID, quint32 aGroupID) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c || aGroupAuthorisationID == 0 || aGroupID == 0)
        return nullptr;
    TZYRSqlStatement st(*c, QStringLiteral(
        "SELECT Group_ID, [tblGroups+Authorisations].Authorisation_ID, Value, ValueEx, AuthorisationName, Description "
        "FROM tblAuthorisations INNER JOIN [tblGroups+Authorisations] "
        "ON tblAuthorisations.Authorisation_ID = [tblGroups+Authorisations].Authorisation_ID "
        "WHERE tblAuthorisations.Authorisation_ID = :auth AND Group_ID = :group LIMIT 1"));
    st.Bind(":auth", aGroupAuthorisationID).Bind(":group", aGroupID);
    if (!st.Next())
        return nullptr;
    auto record = std::make_unique<TZYRGroupAuthorisation>();
    // Relies on a new TZYRGroupAuthorisation already having its authorisation record, which is
    // filled in place.
    record->Authorisation()->SetAuthorisationID(aGroupAuthorisationID);
    record->Authorisation()->SetAuthorisationName(st.Text("AuthorisationName"));
    record->Authorisation()->SetDescription(st.Text("Description"));
    record->SetGroupID(aGroupID);
    record->SetValue(st.Bool("Value"));
    record->SetValueEx(st.Text("ValueEx"));
    return record;
}

bool TZYRCustomDataBase::ReadGroupAuthorisation(quint32 aAuthorisationID, quint32 aGroupID,
                                                std::unique_ptr<TZYRGroupAuthorisation> &aGroupAuthorisation) {
    aGroupAuthorisation = ReadGroupAuthorisation(aAuthorisationID, aGroupID);
    return aGroupAuthorisation != nullptr;
}

// Changes an existing link only and never creates one, so false may mean that
// AddGroupAuthorisation is needed first. The name and description of the authorisation are not
// written, although the read method fills them.
bool TZYRCustomDataBase::UpdateGroupAuthorisation(TZYRGroupAuthorisation *aGroupAuthorisation) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c || !aGroupAuthorisation || !aGroupAuthorisation->Authorisation())
        return false;
    const quint32 group = aGroupAuthorisation->GroupID();
    const quint32 authorisation = aGroupAuthorisation->Authorisation()->AuthorisationID();
    if (group == 0 || authorisation == 0)
        return false;
    TZYRSqlStatement st(*c, QStringLiteral(
        "UPDATE [tblGroups+Authorisations] SET Value = :value, ValueEx = :valueex "
        "WHERE Group_ID = :group AND Authorisation_ID = :auth"));
    st.Bind(":value", aGroupAuthorisation->Value())
        .Bind(":valueex", aGroupAuthorisation->ValueEx())
        .Bind(":group", group)
        .Bind(":auth", authorisation);
    return st.Exec() > 0;
}

// A zero ID is rejected before the database is used. False otherwise means that no such link was
// removed.
bool TZYRCustomDataBase::DeleteGroupApplication(quint32 aGroupID, quint32 aApplicationID) {
    if (aGroupID == 0 || aApplicationID == 0)
        return false;
    return ExecuteWithIDs(QStringLiteral(
               "DELETE FROM [tblGroups+Applications] WHERE Group_ID = :id1 AND Application_ID = :id2"),
               aGroupID, aApplicationID) > 0;
}

bool TZYRCustomDataBase::DeleteGroupGame(quint32 aGroupID, quint32 aGameID) {
    if (aGroupID == 0 || aGameID == 0)
        return false;
    return ExecuteWithIDs(QStringLiteral("DELETE FROM [tblGroups+Games] WHERE Group_ID = :id1 AND Game_ID = :id2"),
                          aGroupID, aGameID) > 0;
}

bool TZYRCustomDataBase::DeleteGroupAuthorisation(quint32 aGroupID, quint32 aAuthorisationID) {
    if (aGroupID == 0 || aAuthorisationID == 0)
        return false;
    return ExecuteWithIDs(QStringLiteral(
               "DELETE FROM [tblGroups+Authorisations] WHERE Group_ID = :id1 AND Authorisation_ID = :id2"),
               aGroupID, aAuthorisationID) > 0;
}

// ---------------------------------------------------- secret questions

quint32 TZYRCustomDataBase::SecretQuestionExists(const QString &aSecretQuestion) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c)
        return 0;
    // Compares the full text, and as with account names a text stored more than once gives 0.
    TZYRSqlStatement st(*c, QStringLiteral(
        "SELECT SecretQuestion_ID FROM tblSecretQuestions WHERE Question = :question LIMIT 2"));
    st.Bind(":question", aSecretQuestion);
    return SingleKey(st);
}

bool TZYRCustomDataBase::SecretQuestionExists(quint32 aSecretQuestionID) {
    return KeyExists(QStringLiteral("tblSecretQuestions"), QStringLiteral("SecretQuestion_ID"), aSecretQuestionID);
}

// Opens no transaction of its own, so that AddAccount can include it in its own and undo the
// question if the account fails.
bool TZYRCustomDataBase::AddSecretQuestion(TZYRSecretQuestion *aSecretQuestion) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c || !aSecretQuestion || aSecretQuestion->Question().isEmpty())
        return false;
    // For a question already stored, the result is false but the object now holds the existing ID.
    // A caller can thus tell a duplicate, with a non-zero ID, from a question that was added,
    // where the result is true.
    aSecretQuestion->SetSecretQuestionID(SecretQuestionExists(aSecretQuestion->Question()));
    if (aSecretQuestion->SecretQuestionID() != 0)
        return false;
    TZYRSqlStatement st(*c, QStringLiteral("INSERT INTO tblSecretQuestions (Question) VALUES (:question)"));
    st.Bind(":question", aSecretQuestion->Question());
    st.Exec();
    aSecretQuestion->SetSecretQuestionID(quint32(c->LastInsertRowId()));
    return true;
}

std::unique_ptr<TZYRSecretQuestion> TZYRCustomDataBase::ReadSecretQuestion(quint32 aSecretQuestionID) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c || aSecretQuestionID == 0)
        return nullptr;
    TZYRSqlStatement st(*c, QStringLiteral(
        "SELECT Question FROM tblSecretQuestions WHERE SecretQuestion_ID = :id LIMIT 1"));
    st.Bind(":id", aSecretQuestionID);
    if (!st.Next())
        return nullptr;
    auto question = std::make_unique<TZYRSecretQuestion>();
    question->SetSecretQuestionID(aSecretQuestionID);
    question->SetQuestion(st.Text("Question"));
    return question;
}

bool TZYRCustomDataBase::ReadSecretQuestion(quint32 aSecretQuestionID, std::unique_ptr<TZYRSecretQuestion> &aSecretQuestion) {
    aSecretQuestion = ReadSecretQuestion(aSecretQuestionID);
    return aSecretQuestion != nullptr;
}

// Lists the questions by ascending ID. The shortening is done in the query, where substr counts
// from 1: with aMaxLength 5, "Favourite colour?" is returned as "Favou". Without a connection the
// list is empty, just as for an empty table.
QStringList TZYRCustomDataBase::SecretQuestions(qint32 aMaxCount, qint32 aMaxLength) {
    QStringList questions;
    TZYRSqlConnection *c = OpenConnection();
    if (!c)
        return questions;
    TZYRSqlStatement st(*c, QStringLiteral("SELECT substr(Question, 1, :length) FROM tblSecretQuestions "
                                           "ORDER BY SecretQuestion_ID LIMIT :count"));
    st.Bind(":length", aMaxLength).Bind(":count", aMaxCount);
    while (st.Next())
        questions.append(st.Text(0));
    return questions;
}

// Finds the group by its rights and not by a fixed name or number. The rights are a packed integer
// that only the session rules can judge, so the rows are tested here and not in the query.
quint32 TZYRCustomDataBase::CustomerGroup() {
    TZYRSqlConnection *c = OpenConnection();
    if (!c)
        return 0;
    // The order makes the choice repeatable when several groups qualify: if 2 and 5 both pass the
    // test, 2 is returned. A result of 0 means that none passed or that there is no connection.
    TZYRSqlStatement st(*c, QStringLiteral("SELECT Group_ID, Authorisations1 FROM tblGroups ORDER BY Group_ID"));
    while (st.Next())
        if (ZYRSessionRules::CustomerRights(TZYRUserRights::FromInteger(quint32(st.Int64(1)))))
            return quint32(st.Int64(0));
    return 0;
}
