// Workstations with their installed applications and games, and the item
// tables of applications, games and authorisations.
#include "ZYRDataBase.h"
#include "ZYRMachine.h"

#include <memory>

// -------------------------------------------------------- workstations

quint32 TZYRCustomDataBase::MachineExists(const QString &aName) {
    // If several workstations bear the name, the lowest Machine_ID is returned. 0 stands for not
    // found and also for no connection, which is why the methods below refuse 0 as a key.
    TZYRSqlConnection *c = OpenConnection();
    if (!c)
        return 0;
    TZYRSqlStatement st(*c, QStringLiteral(
        "SELECT Machine_ID FROM tblMachines WHERE MachineName = :name ORDER BY Machine_ID LIMIT 1"));
    st.Bind(":name", aName);
    return st.Next() ? quint32(st.Int64(0)) : 0;
}

// The overload by key answers yes or no, whereas the one by name returns the key found.
bool TZYRCustomDataBase::MachineExists(quint32 aMachineID) {
    return KeyExists(QStringLiteral("tblMachines"), QStringLiteral("Machine_ID"), aMachineID);
}

// Needs a record that already has its number and whose row is already written, because the Add
// methods check that the machine exists. It opens no transaction: AddMachine and UpdateMachine
// call it inside theirs. Missing lists and null entries are passed over. The results are not
// looked at, so an item listed twice, or one not in its own table, is left out without making the
// save fail.
void TZYRCustomDataBase::WriteMachineLinks(TZYRMachine *aMachine) {
    const quint32 id = aMachine->MachineID();
    if (TZYRApplications *apps = aMachine->Applications())
        for (int i = 0; i < apps->Count(); ++i)
            if (TZYRApplication *a = apps->Application(i))
                AddMachineApplication(id, a->ApplicationID());
    if (TZYRGames *games = aMachine->Games())
        for (int i = 0; i < games->Count(); ++i)
            if (TZYRGame *g = games->Game(i))
                AddMachineGame(id, g->GameID());
}

// Refuses a null record, an empty name and a name already in use. Once stored, the caller's record
// is given its new number and then the values read back from the tables.
bool TZYRCustomDataBase::AddMachine(TZYRMachine *aMachine) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c || !aMachine || aMachine->MachineName().isEmpty() || MachineExists(aMachine->MachineName()) != 0)
        return false;
    {
        // The braces end this transaction before ReadMachine starts its read transaction below.
        TZYRSqlTransaction transaction(*c);
        TZYRSqlStatement st(*c, QStringLiteral(
            "INSERT INTO tblMachines (MachineName, Ram, Cpu, Geography, Os) VALUES (:name, :ram, :cpu, :geo, :os)"));
        st.Bind(":name", aMachine->MachineName())
            .Bind(":ram", aMachine->Ram())
            .Bind(":cpu", aMachine->Cpu())
            .Bind(":geo", aMachine->Geography())
            .Bind(":os", aMachine->OSystem());
        st.Exec();
        // Must stand between the insert and the links: WriteMachineLinks takes the number from the
        // record, and each link it inserts would change the last row number.
        aMachine->SetMachineID(quint32(c->LastInsertRowId()));
        WriteMachineLinks(aMachine);
        transaction.Commit();
    }
    // Refresh the caller's record in place from what was stored: it stays
    // the caller's, valid after this component is gone.
    std::unique_ptr<TZYRMachine> stored = ReadMachine(aMachine->MachineID());
    // A failed reading back leaves the caller's values as they were; the method still returns
    // true, since the rows are already committed.
    if (stored) {
        aMachine->SetMachineName(stored->MachineName());
        aMachine->SetCpu(stored->Cpu());
        aMachine->SetRam(stored->Ram());
        aMachine->SetGeography(stored->Geography());
        aMachine->SetOSystem(stored->OSystem());
        // The stored record is destroyed on return, so the caller must not be left with pointers
        // to its lists; both pairs of lists are handed over for copying instead.
        CopyLinkedItems(aMachine->Applications(), aMachine->Games(),
                        stored->Applications(), stored->Games());
    }
    return true;
}

// Builds a new record that belongs to the caller. The result is null without a connection, for key
// 0 and for a key that has no row.
std::unique_ptr<TZYRMachine> TZYRCustomDataBase::ReadMachine(quint32 aMachineID) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c || aMachineID == 0)
        return nullptr;
    // Covers the machine row and its links, so that both are read within one read transaction.
    TZYRSqlReadTransaction snapshot(*c);
    TZYRSqlStatement st(*c, QStringLiteral("SELECT * FROM tblMachines WHERE Machine_ID = :id LIMIT 1"));
    st.Bind(":id", aMachineID);
    if (!st.Next())
        return nullptr;
    auto machine = std::make_unique<TZYRMachine>();
    machine->SetMachineName(st.Text("MachineName"));
    machine->SetCpu(st.Text("Cpu"));
    machine->SetRam(st.UInt("Ram"));
    machine->SetGeography(st.Text("Geography"));
    machine->SetOSystem(st.Text("Os"));
    // Set before the links are read: the call below is given no separate key, only the record.
    machine->SetMachineID(aMachineID);
    ReadGroupAndMachineLinks(*c, nullptr, machine.get());
    return machine;
}

// Replaces aMachine in every case: on failure it becomes null and the record it held before is
// destroyed.
bool TZYRCustomDataBase::ReadMachine(quint32 aMachineID, std::unique_ptr<TZYRMachine> &aMachine) {
    aMachine = ReadMachine(aMachineID);
    return aMachine != nullptr;
}

// Saves the row and replaces all its links in one transaction. The links in the record are the
// whole truth: those it does not list are removed, and a record without an application or game
// list loses all its links of that kind.
bool TZYRCustomDataBase::UpdateMachine(TZYRMachine *aMachine) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c || !aMachine || aMachine->MachineID() == 0)
        return false;
    TZYRSqlTransaction transaction(*c);
    TZYRSqlStatement st(*c, QStringLiteral(
        "UPDATE tblMachines SET Cpu = :cpu, MachineName = :name, Geography = :geo, Os = :os, Ram = :ram "
        "WHERE Machine_ID = :id"));
    st.Bind(":cpu", aMachine->Cpu())
        .Bind(":name", aMachine->MachineName())
        .Bind(":geo", aMachine->Geography())
        .Bind(":os", aMachine->OSystem())
        .Bind(":ram", aMachine->Ram())
        .Bind(":id", aMachine->MachineID());
    // Exec gives the number of rows the condition matched, not of values that differ: saving an
    // unchanged record still counts 1. Leaving here, before the links are touched, also leaves the
    // transaction uncommitted.
    if (st.Exec() == 0)
        return false; // the row is gone: nothing written
    // The old links go first, then the present ones are inserted; without this, links dropped from
    // the record would stay in the table. The brackets are needed because the table name contains
    // a plus sign.
    ExecuteWithIDs(QStringLiteral("DELETE FROM [tblMachines+Applications] WHERE Machine_ID = :id1"), aMachine->MachineID());
    ExecuteWithIDs(QStringLiteral("DELETE FROM [tblMachines+Games] WHERE Machine_ID = :id1"), aMachine->MachineID());
    WriteMachineLinks(aMachine);
    transaction.Commit();
    return true;
}

// Asks for the exact pair: the machine goes to :id1 and the application to :id2, in the order of
// the arguments.
bool TZYRCustomDataBase::MachineApplicationExists(quint32 aMachineID, quint32 aApplicationID) {
    return LinkExists(QStringLiteral(
        "SELECT Machine_ID FROM [tblMachines+Applications] WHERE Machine_ID = :id1 AND Application_ID = :id2 LIMIT 1"), aMachineID, aApplicationID);
}

// The same question for a game, in the link table of the games.
bool TZYRCustomDataBase::MachineGameExists(quint32 aMachineID, quint32 aGameID) {
    return LinkExists(QStringLiteral(
        "SELECT Machine_ID FROM [tblMachines+Games] WHERE Machine_ID = :id1 AND Game_ID = :id2 LIMIT 1"), aMachineID, aGameID);
}

// Links the two only if both rows exist and the pair is new. False thus also means "already
// linked", which a caller may want to tell apart with MachineApplicationExists.
bool TZYRCustomDataBase::AddMachineApplication(quint32 aMachineID, quint32 aApplicationID) {
    if (!OpenConnection() || aMachineID == 0 || aApplicationID == 0 ||
        MachineApplicationExists(aMachineID, aApplicationID) || !MachineExists(aMachineID) ||
        !ApplicationExists(aApplicationID))
        return false;
    // ExecuteWithIDs returns a number of rows; anything above 0 means the link was written.
    return ExecuteWithIDs(QStringLiteral(
               "INSERT INTO [tblMachines+Applications] (Machine_ID, Application_ID) VALUES (:id1, :id2)"),
               aMachineID, aApplicationID) > 0;
}

// Keeps the same rules as AddMachineApplication: no zero key, no second link for a pair, and both
// ends present.
bool TZYRCustomDataBase::AddMachineGame(quint32 aMachineID, quint32 aGameID) {
    if (!OpenConnection() || aMachineID == 0 || aGameID == 0 || MachineGameExists(aMachineID, aGameID) ||
        !MachineExists(aMachineID) || !GameExists(aGameID))
        return false;
    return ExecuteWithIDs(QStringLiteral("INSERT INTO [tblMachines+Games] (Machine_ID, Game_ID) VALUES (:id1, :id2)"),
                          aMachineID, aGameID) > 0;
}

// Removes the link alone; the machine and the application keep their rows. False means that a key
// was 0 or that no such link was there.
bool TZYRCustomDataBase::DeleteMachineApplication(quint32 aMachineID, quint32 aApplicationID) {
    if (aMachineID == 0 || aApplicationID == 0)
        return false;
    return ExecuteWithIDs(QStringLiteral(
               "DELETE FROM [tblMachines+Applications] WHERE Machine_ID = :id1 AND Application_ID = :id2"),
               aMachineID, aApplicationID) > 0;
}

// As for applications, only the link row goes and the game itself stays.
bool TZYRCustomDataBase::DeleteMachineGame(quint32 aMachineID, quint32 aGameID) {
    if (aMachineID == 0 || aGameID == 0)
        return false;
    return ExecuteWithIDs(QStringLiteral("DELETE FROM [tblMachines+Games] WHERE Machine_ID = :id1 AND Game_ID = :id2"),
                          aMachineID, aGameID) > 0;
}

// -------------------------------------------------------- applications

quint32 TZYRCustomDataBase::ApplicationExists(const QString &aName, const QString &aCommandLine) {
    // An application is known by its name and command line together: the same name with another
    // command line is another application. LIMIT 2, not 1, lets SingleKey see whether a second row
    // matches.
    TZYRSqlConnection *c = OpenConnection();
    if (!c)
        return 0;
    TZYRSqlStatement st(*c, QStringLiteral(
        "SELECT Application_ID FROM tblApplications WHERE ApplicationName = :name AND CommandLine = :cmd LIMIT 2"));
    st.Bind(":name", aName).Bind(":cmd", aCommandLine);
    return SingleKey(st);
}

// Tests the key alone; AddMachineApplication relies on it before it writes a link.
bool TZYRCustomDataBase::ApplicationExists(quint32 aApplicationID) {
    return KeyExists(QStringLiteral("tblApplications"), QStringLiteral("Application_ID"), aApplicationID);
}

// Needs both a name and a command line. The record's number changes even on some refusals: see the
// lookup below.
bool TZYRCustomDataBase::AddApplication(TZYRApplication *aApplication) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c || !aApplication || aApplication->ApplicationName().isEmpty() || aApplication->CommandLine().isEmpty())
        return false;
    // When the pair is already stored, the record takes the number of the existing row and the
    // method returns false. The caller can then go on with that number instead of a new row.
    aApplication->SetApplicationID(ApplicationExists(aApplication->ApplicationName(), aApplication->CommandLine()));
    if (aApplication->ApplicationID() != 0)
        return false;
    TZYRSqlStatement st(*c, QStringLiteral(
        "INSERT INTO tblApplications (ApplicationName, CommandLine) VALUES (:name, :cmd)"));
    st.Bind(":name", aApplication->ApplicationName()).Bind(":cmd", aApplication->CommandLine());
    st.Exec();
    // Read right after the insert, before any other insert on this connection can change it.
    aApplication->SetApplicationID(quint32(c->LastInsertRowId()));
    return true;
}

// Returns a new record owned by the caller, or null when there is no connection, the key is 0 or
// no row has it.
std::unique_ptr<TZYRApplication> TZYRCustomDataBase::ReadApplication(quint32 aApplicationID) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c || aApplicationID == 0)
        return nullptr;
    TZYRSqlStatement st(*c, QStringLiteral("SELECT * FROM tblApplications WHERE Application_ID = :id LIMIT 1"));
    st.Bind(":id", aApplicationID);
    if (!st.Next())
        return nullptr;
    auto application = std::make_unique<TZYRApplication>();
    application->SetApplicationID(aApplicationID);
    application->SetApplicationName(st.Text("ApplicationName"));
    application->SetCommandLine(st.Text("CommandLine"));
    return application;
}

// The argument is overwritten either way, so a failed read leaves null and not the former record.
bool TZYRCustomDataBase::ReadApplication(quint32 aApplicationID, std::unique_ptr<TZYRApplication> &aApplication) {
    aApplication = ReadApplication(aApplicationID);
    return aApplication != nullptr;
}

// Finds the row by its number, so the name and the command line may both change. The machine links
// hold that number and need no update.
bool TZYRCustomDataBase::UpdateApplication(TZYRApplication *aApplication) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c || !aApplication || aApplication->ApplicationID() == 0)
        return false;
    TZYRSqlStatement st(*c, QStringLiteral(
        "UPDATE tblApplications SET ApplicationName = :name, CommandLine = :cmd WHERE Application_ID = :id"));
    st.Bind(":name", aApplication->ApplicationName())
        .Bind(":cmd", aApplication->CommandLine())
        .Bind(":id", aApplication->ApplicationID());
    // False when no row has this number any more; nothing is inserted in its place.
    return st.Exec() > 0;
}

// --------------------------------------------------------------- games

quint32 TZYRCustomDataBase::GameExists(const QString &aName, const QString &aCommandLine) {
    // Games follow the same identity rule as applications, name plus command line, with a second
    // row fetched for SingleKey.
    TZYRSqlConnection *c = OpenConnection();
    if (!c)
        return 0;
    TZYRSqlStatement st(*c, QStringLiteral(
        "SELECT Game_ID FROM tblGames WHERE GameName = :name AND CommandLine = :cmd LIMIT 2"));
    st.Bind(":name", aName).Bind(":cmd", aCommandLine);
    return SingleKey(st);
}

// Used by AddMachineGame to refuse a link to a game that has no row.
bool TZYRCustomDataBase::GameExists(quint32 aGameID) {
    return KeyExists(QStringLiteral("tblGames"), QStringLiteral("Game_ID"), aGameID);
}

// Works like AddApplication. The description is stored but takes no part in the identity: a game
// with a known name and command line is refused even if its description differs.
bool TZYRCustomDataBase::AddGame(TZYRGame *aGame) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c || !aGame || aGame->GameName().isEmpty() || aGame->CommandLine().isEmpty())
        return false;
    // As with applications, a refusal for a known game leaves the number of the stored row in the
    // record.
    aGame->SetGameID(GameExists(aGame->GameName(), aGame->CommandLine()));
    if (aGame->GameID() != 0)
        return false;
    TZYRSqlStatement st(*c, QStringLiteral(
        "INSERT INTO tblGames (GameName, CommandLine, Description) VALUES (:name, :cmd, :desc)"));
    st.Bind(":name", aGame->GameName()).Bind(":cmd", aGame->CommandLine()).Bind(":desc", aGame->Description());
    st.Exec();
    aGame->SetGameID(quint32(c->LastInsertRowId()));
    return true;
}

// The number comes from the argument and the other fields from the row, looked up by column name,
// so the column order of the table does not matter.
std::unique_ptr<TZYRGame> TZYRCustomDataBase::ReadGame(quint32 aGameID) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c || aGameID == 0)
        return nullptr;
    TZYRSqlStatement st(*c, QStringLiteral("SELECT * FROM tblGames WHERE Game_ID = :id LIMIT 1"));
    st.Bind(":id", aGameID);
    if (!st.Next())
        return nullptr;
    auto game = std::make_unique<TZYRGame>();
    game->SetGameID(aGameID);
    game->SetGameName(st.Text("GameName"));
    game->SetCommandLine(st.Text("CommandLine"));
    game->SetDescription(st.Text("Description"));
    return game;
}

// Tells success by whether a record came back; aGame is null after a failed read.
bool TZYRCustomDataBase::ReadGame(quint32 aGameID, std::unique_ptr<TZYRGame> &aGame) {
    aGame = ReadGame(aGameID);
    return aGame != nullptr;
}

// Writes all three text fields from the record, so a caller who wants to change one of them should
// start from a record filled by ReadGame.
bool TZYRCustomDataBase::UpdateGame(TZYRGame *aGame) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c || !aGame || aGame->GameID() == 0)
        return false;
    TZYRSqlStatement st(*c, QStringLiteral(
        "UPDATE tblGames SET GameName = :name, CommandLine = :cmd, Description = :desc WHERE Game_ID = :id"));
    st.Bind(":name", aGame->GameName())
        .Bind(":cmd", aGame->CommandLine())
        .Bind(":desc", aGame->Description())
        .Bind(":id", aGame->GameID());
    return st.Exec() > 0;
}

// ------------------------------------------------------- authorisations

quint32 TZYRCustomDataBase::AuthorisationExists(const QString &aAuthorisationName) {
    // An authorisation is known by its name alone, having no command line; the second row is again
    // there for SingleKey.
    TZYRSqlConnection *c = OpenConnection();
    if (!c)
        return 0;
    TZYRSqlStatement st(*c, QStringLiteral(
        "SELECT Authorisation_ID FROM tblAuthorisations WHERE AuthorisationName = :name LIMIT 2"));
    st.Bind(":name", aAuthorisationName);
    return SingleKey(st);
}

bool TZYRCustomDataBase::AuthorisationExists(quint32 aAuthorisationID) {
    return KeyExists(QStringLiteral("tblAuthorisations"), QStringLiteral("Authorisation_ID"), aAuthorisationID);
}

// Only the name is required; the description may be empty. The record must outlive just this call,
// as its values are copied into the row and only its number is written back.
bool TZYRCustomDataBase::AddAuthorisation(TZYRAuthorisation *aAuthorisation) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c || !aAuthorisation || aAuthorisation->AuthorisationName().isEmpty())
        return false;
    // A name already stored gives the record the existing number and ends in false, without
    // changing the stored description.
    aAuthorisation->SetAuthorisationID(AuthorisationExists(aAuthorisation->AuthorisationName()));
    if (aAuthorisation->AuthorisationID() != 0)
        return false;
    TZYRSqlStatement st(*c, QStringLiteral(
        "INSERT INTO tblAuthorisations (AuthorisationName, Description) VALUES (:name, :desc)"));
    st.Bind(":name", aAuthorisation->AuthorisationName()).Bind(":desc", aAuthorisation->Description());
    st.Exec();
    // Reached only after a new row was inserted, so the number is that of this authorisation.
    aAuthorisation->SetAuthorisationID(quint32(c->LastInsertRowId()));
    return true;
}

// Same contract as the other reads: a fresh record for the caller, or null when nothing can be
// read.
std::unique_ptr<TZYRAuthorisation> TZYRCustomDataBase::ReadAuthorisation(quint32 aAuthorisationID) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c || aAuthorisationID == 0)
        return nullptr;
    TZYRSqlStatement st(*c, QStringLiteral("SELECT * FROM tblAuthorisations WHERE Authorisation_ID = :id LIMIT 1"));
    st.Bind(":id", aAuthorisationID);
    if (!st.Next())
        return nullptr;
    auto authorisation = std::make_unique<TZYRAuthorisation>();
    authorisation->SetAuthorisationID(aAuthorisationID);
    authorisation->SetAuthorisationName(st.Text("AuthorisationName"));
    authorisation->SetDescription(st.Text("Description"));
    return authorisation;
}

// Hands the ownership of the new record to aAuthorisation and drops whatever it held, even when
// the read fails.
bool TZYRCustomDataBase::ReadAuthorisation(quint32 aAuthorisationID, std::unique_ptr<TZYRAuthorisation> &aAuthorisation) {
    aAuthorisation = ReadAuthorisation(aAuthorisationID);
    return aAuthorisation != nullptr;
}
