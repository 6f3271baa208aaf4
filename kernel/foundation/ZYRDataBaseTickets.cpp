// Prepaid tickets, hour formulas and products.
#include "ZYRDataBase.h"
#include "ZYRGroup.h"
#include "ZYRMachine.h"
#include "ZYRUserTicket.h"

#include <memory>

namespace {

// Stores and reads prepaid tickets, and keeps the hour formulas and products they are sold with. A
// ticket is written with the keys of its group and formula, and read back through one joined query
// whose row TicketFromRow turns into a ticket object with its group and workstation. Lookups by
// name or code return a key, with 0 for none, and the add methods use them to refuse duplicates.
// Formulas and products are checked before a write: here a name has 1 to 20 characters, days run
// from 1 to 7 and hours from 0 to 23, with no order required between start and end.
bool ValidFormula(const QString &aName, qint32 aStartDay, qint32 aStartHour, qint32 aEndDay, qint32 aEndHour) {
    return aName.size() >= 1 && aName.size() <= 20 && aStartDay >= 1 && aStartDay <= 7 && aEndDay >= 1 &&
           aEndDay <= 7 && aStartHour >= 0 && aStartHour <= 23 && aEndHour >= 0 && aEndHour <= 23;
}

// QString counts UTF-16 units, so a character outside the basic plane uses up two of the twenty.
bool ValidProductName(const QString &aName) { return aName.size() >= 1 && aName.size() <= 20; }

// A product's quantity and price are never negative.
bool ValidProduct(const QString &aName, qint32 aQuantityPerUnit, qint32 aUnitCost) {
    return ValidProductName(aName) && aQuantityPerUnit >= 0 && aUnitCost >= 0;
}

// Folds the four day and hour columns into the single value that tickets and ReadHourFormula hand
// out. The row must carry the columns under exactly these names.
qint32 PackedFormula(const TZYRSqlStatement &aRow) {
    return ZYRHourFormula::Pack(aRow.Int("StartDay"), aRow.Int("StartHour"), aRow.Int("EndDay"), aRow.Int("EndHour"));
}

} // namespace

// ------------------------------------------------------------- tickets

quint32 TZYRCustomDataBase::TicketExists(const QString &aCode) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c)
        return 0;
    // Two rows are enough to tell a unique code from a shared one, so the query stops there.
    // SingleKey then gives a key for a single match.
    TZYRSqlStatement st(*c, QStringLiteral("SELECT Ticket_ID FROM tblTickets WHERE Code = :code LIMIT 2"));
    st.Bind(":code", aCode);
    return SingleKey(st);
}

// A ticket in the recycle bin still has its row, and DeletedFlag plays no part in this lookup.
bool TZYRCustomDataBase::TicketExists(quint32 aTicketID) {
    return KeyExists(QStringLiteral("tblTickets"), QStringLiteral("Ticket_ID"), aTicketID);
}

// Needs a non-empty code not yet in use, a group and an hour formula that exist by name, and an
// existing owner account. The object can change even when the result is false, because its
// TicketID is overwritten during the checks.
bool TZYRCustomDataBase::AddTicket(TZYRUserTicket *aTicket, quint32 aOwner, bool FillObject) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c || !aTicket || aTicket->Code().isEmpty())
        return false;
    // The lookup result goes straight into the object. When the code is taken, the call fails and
    // the caller finds the key of the ticket that holds it in TicketID.
    aTicket->SetTicketID(TicketExists(aTicket->Code()));
    // The group is found by its name; the GroupID held in the object is not consulted. A ticket
    // without a group ends up with 0 and is refused below.
    const quint32 group = aTicket->Group() ? GroupExists(aTicket->Group()->GroupName()) : 0;
    if (aTicket->TicketID() != 0 || group == 0 || !AccountExists(aOwner))
        return false;
    // Despite its name, the column HourFormulaName stores this key and not the text. The join in
    // the read query depends on that.
    const quint32 formula = HourFormulaExists(aTicket->HourFormulaName());
    if (formula == 0)
        return false;
    // The literals make a new ticket start inactive, unprinted, unused and not deleted, whatever
    // the object says. The creation date is likewise today's and not the object's.
    TZYRSqlStatement st(*c, QStringLiteral(
        "INSERT INTO tblTickets (Owner, \"Group\", LastUsePC, Active, ActivationDate, Code, Cost, CreationDate, "
        "Credit, DaysAllowed, DeletedFlag, LastUseDate, LastUseTime, PrintFlag, UsedFlag, HourFormulaName) "
        "VALUES (:owner, :grp, 1, 0, 0, :code, :cost, :created, :credit, :days, 0, :lastuse, :lastusetime, 0, 0, "
        ":formula)"));
    st.Bind(":owner", aOwner)
        .Bind(":grp", group)
        .Bind(":code", aTicket->Code())
        .Bind(":cost", aTicket->Cost())
        .Bind(":created", Today())
        .Bind(":credit", aTicket->Credit())
        .Bind(":days", aTicket->DaysAllowed())
        .Bind(":lastuse", aTicket->LastUseDate())
        .Bind(":lastusetime", aTicket->LastUseTime())
        .Bind(":formula", formula);
    st.Exec();
    // Without FillObject the object keeps the TicketID of 0 from the lookup above, and
    // UpdateTicketFields refuses such a ticket until a key is set.
    if (FillObject) {
        // The record takes what was stored, its new key included.
        const quint32 id = quint32(c->LastInsertRowId());
        // If the row cannot be found again, the object stays unfilled but the result is still
        // true, since the insert has been done.
        std::unique_ptr<TZYRUserTicket> stored = ReadTicket(id);
        if (stored) {
                aTicket->LoadFromStringList(stored->SaveToStringList());
            aTicket->SetTicketID(id);
            // The read query does not select Owner, so the stored copy cannot supply it and the
            // argument is used.
            aTicket->SetOnwerID(aOwner);
        }
    }
    return true;
}

// The ticket (as the view rqtTickets gives it, with its hour formula) with
// its group and workstation in one step; a reference to a row that does not
// exist gives nulls. The condition follows.
#define ZYR_SQL_READ_TICKET                                                                                          \
    "SELECT t.Ticket_ID, t.Code, t.\"Group\", t.LastUsePC, t.Active, t.ActivationDate, t.Cost, t.CreationDate, "    \
    "t.Credit, t.DaysAllowed, t.DeletedFlag, t.LastUseDate, t.LastUseTime, t.PrintFlag, t.UsedFlag, "               \
    "h.Intitule, h.StartDay, h.StartHour, h.EndDay, h.EndHour, "                                                     \
    "g.Group_ID AS gRow, g.AutoCredit AS gAutoCredit, g.GroupName AS gName, g.GroupDescription AS gDescription, "    \
    "g.IncrementalCredit AS gIncremental, g.Authorisations1 AS gRights, "                                            \
    "m.Machine_ID AS mRow, m.MachineName AS mName, m.Cpu AS mCpu, m.Ram AS mRam, m.Geography AS mGeography, "        \
    "m.Os AS mOs "                                                                                                   \
    "FROM tblTickets t "                                                                                             \
    "LEFT JOIN tblHourFormulas h ON h.HourFormula_id = t.HourFormulaName "                                           \
    "LEFT JOIN tblGroups g ON g.Group_ID = t.\"Group\" "                                                             \
    "LEFT JOIN tblMachines m ON m.Machine_ID = t.LastUsePC "

// Builds a ticket from the row the statement stands on, so Next must have returned true first. The
// connection serves the further link reads for the group and workstation. An exception on a bad
// value leaves through here, and the unique pointers free what was built so far.
std::unique_ptr<TZYRUserTicket> TZYRCustomDataBase::TicketFromRow(TZYRSqlConnection &aConnection,
                                                                  const TZYRSqlStatement &st) {
    auto ticket = std::make_unique<TZYRUserTicket>();
    ticket->SetActive(st.Bool("Active"));
    ticket->SetActivationDate(st.DateTime("ActivationDate"));
    ticket->SetCode(st.Text("Code"));
    ticket->SetCost(st.Int("Cost"));
    ticket->SetCreationDate(st.DateTime("CreationDate"));
    ticket->SetCredit(st.UInt("Credit"));
    ticket->SetDaysAllowed(st.Int("DaysAllowed"));
    ticket->SetDeletedFlag(st.Bool("DeletedFlag"));
    ticket->SetLastUseDate(st.DateTime("LastUseDate"));
    ticket->SetLastUseTime(st.UInt("LastUseTime"));
    ticket->SetPrintFlag(st.Bool("PrintFlag"));
    ticket->SetUsedFlag(st.Bool("UsedFlag"));
    ticket->SetTicketID(st.UInt("Ticket_ID"));
    ticket->SetHourFormulaName(st.Text("Intitule"));
    ticket->SetHourFormula(PackedFormula(st)); // raises "Invalid value" for an hour of 24 or more
    // The group and the workstation, when their rows exist, replace the
    // ticket's own records; a missing workstation keeps its stored reference.
    const quint32 groupID = st.UInt("Group");
    // Taken from the ticket's own column and not from the joined row, so the reference is known
    // even when no workstation matches it.
    const quint32 machineID = st.UInt("LastUsePC");
    std::unique_ptr<TZYRGroup> group;
    // Both tests are needed: 0 means no reference, and a null gRow means the reference points to a
    // row that is gone. With Group = 7 and no group 7, the join yields nulls and no group object
    // is made.
    if (groupID != 0 && !st.IsNull("gRow")) {
        group = std::make_unique<TZYRGroup>();
        group->SetAutoCredit(st.UInt("gAutoCredit"));
        group->SetGroupName(st.Text("gName"));
        group->SetGroupDescription(st.Text("gDescription"));
        group->SetIncrementalCredit(st.Bool("gIncremental"));
        group->SetGroupID(groupID);
        group->SetAuthorisations(TZYRUserRights::FromInteger(st.UInt("gRights")));
    }
    std::unique_ptr<TZYRMachine> machine;
    // Same rule as for the group: the object exists only if the joined workstation row does.
    if (machineID != 0 && !st.IsNull("mRow")) {
        machine = std::make_unique<TZYRMachine>();
        machine->SetMachineName(st.Text("mName"));
        machine->SetCpu(st.Text("mCpu"));
        machine->SetRam(st.UInt("mRam"));
        machine->SetGeography(st.Text("mGeography"));
        machine->SetOSystem(st.Text("mOs"));
        machine->SetMachineID(machineID);
    }
    // Must run before the two GiveTo calls, because moving the pointers away leaves group and
    // machine empty. Either argument may be null here.
    ReadGroupAndMachineLinks(aConnection, group.get(), machine.get());
    GiveTo(ticket.get(), &TZYRUserTicket::Group, &TZYRUserTicket::SetGroup, std::move(group), true);
    GiveTo(ticket.get(), &TZYRUserTicket::LastUsePC, &TZYRUserTicket::SetLastUsePC, std::move(machine), true);
    // With LastUsePC = 5 and no such workstation, the ticket's own record is given the key 5. A
    // later UpdateTicketFields with tfLastUsePC then writes 5 back instead of some other key.
    if (ticket->LastUsePC() && ticket->LastUsePC()->MachineID() != machineID)
        ticket->LastUsePC()->SetMachineID(machineID); // keep the stored reference when its row is missing
    return ticket;
}

// Null stands for no connection, key 0 or no such row. A row with an invalid formula hour raises
// an exception instead, which this method does not catch.
std::unique_ptr<TZYRUserTicket> TZYRCustomDataBase::ReadTicket(quint32 aTicketID) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c || aTicketID == 0)
        return nullptr;
    // Keeps the joined row and the link reads in TicketFromRow in one read transaction. It is
    // declared before the statement, so the statement is destroyed first.
    TZYRSqlReadTransaction snapshot(*c);
    TZYRSqlStatement st(*c, QStringLiteral(ZYR_SQL_READ_TICKET "WHERE t.Ticket_ID = :id LIMIT 1"));
    st.Bind(":id", aTicketID);
    if (!st.Next())
        return nullptr;
    return TicketFromRow(*c, st);
}

// The two results must be read together: not found gives false and null, a good row gives true and
// a ticket, and a row that cannot be converted gives true and null.
std::unique_ptr<TZYRUserTicket> TZYRCustomDataBase::ReadTicketByCode(const QString &aCode, bool &aFound) {
    // Cleared first so that every early return reports not found.
    aFound = false;
    TZYRSqlConnection *c = OpenConnection();
    if (!c)
        return nullptr;
    TZYRSqlReadTransaction snapshot(*c);
    // As TicketExists: a code that two rows share finds none.
    TZYRSqlStatement st(*c, QStringLiteral(ZYR_SQL_READ_TICKET "WHERE t.Code = :code LIMIT 2"));
    st.Bind(":code", aCode);
    if (!st.Next())
        return nullptr;
    std::unique_ptr<TZYRUserTicket> ticket;
    try {
        ticket = TicketFromRow(*c, st);
    } catch (const std::exception &) {
        // The row is there but cannot be read.
    }
    // The second row is asked for after the first has been converted, because Next moves the
    // statement on. If there is one, the ticket just built is dropped.
    if (st.Next())
        return nullptr;
    aFound = true;
    return ticket;
}

// The caller's pointer is replaced in either case, so a ticket it held before is freed and it is
// null after a failure.
bool TZYRCustomDataBase::ReadTicket(quint32 aTicketID, std::unique_ptr<TZYRUserTicket> &aTicket) {
    aTicket = ReadTicket(aTicketID);
    return aTicket != nullptr;
}

bool TZYRCustomDataBase::UpdateTicket(TZYRUserTicket *aTicket) { return UpdateTicketFields(aTicket, c_AllTicketFields); }

// Writes just the flagged columns, so other columns of the row keep what is stored. Code, cost,
// creation date, owner and hour formula are not among those it can change.
bool TZYRCustomDataBase::UpdateTicketFields(TZYRUserTicket *aTicket, TZYRTicketFields aFields) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c || !aTicket || aTicket->TicketID() == 0)
        return false;
    // An empty SET list would not be valid SQL. With nothing to write, the answer is whether the
    // ticket exists, in line with the false that an update of a missing row gives.
    if (!aFields)
        return TicketExists(aTicket->TicketID());
    // The statement names the written columns only; every value is bound.
    QStringList set;
    // Adds one assignment if its flag is set. Its placeholder must match the bind under the same
    // flag below.
    auto column = [&](TZYRTicketField aField, const char *aSet) {
        if (aFields.testFlag(aField))
            set << QLatin1String(aSet);
    };
    column(tfActive, "Active = :active");
    column(tfActivationDate, "ActivationDate = :activation");
    column(tfCredit, "Credit = :credit");
    column(tfDaysAllowed, "DaysAllowed = :days");
    column(tfDeletedFlag, "DeletedFlag = :deleted");
    column(tfLastUseDate, "LastUseDate = :lastuse");
    column(tfLastUseTime, "LastUseTime = :lastusetime");
    column(tfPrintFlag, "PrintFlag = :printed");
    column(tfUsedFlag, "UsedFlag = :used");
    column(tfGroup, "\"Group\" = :grp");
    column(tfLastUsePC, "LastUsePC = :pc");
    // For tfCredit and tfUsedFlag the text becomes "UPDATE tblTickets SET Credit = :credit,
    // UsedFlag = :used WHERE Ticket_ID = :id".
    TZYRSqlStatement st(*c, QStringLiteral("UPDATE tblTickets SET ") + set.join(QStringLiteral(", ")) +
                                QStringLiteral(" WHERE Ticket_ID = :id"));
    st.Bind(":id", aTicket->TicketID());
    // These tests mirror the column list above. A new column needs an entry in both places, or the
    // statement has a placeholder without a value or a value without a placeholder.
    if (aFields.testFlag(tfActive))
        st.Bind(":active", aTicket->Active());
    if (aFields.testFlag(tfActivationDate))
        st.Bind(":activation", aTicket->ActivationDate());
    if (aFields.testFlag(tfCredit))
        st.Bind(":credit", aTicket->Credit());
    if (aFields.testFlag(tfDaysAllowed))
        st.Bind(":days", aTicket->DaysAllowed());
    if (aFields.testFlag(tfDeletedFlag))
        st.Bind(":deleted", aTicket->DeletedFlag());
    if (aFields.testFlag(tfLastUseDate))
        st.Bind(":lastuse", aTicket->LastUseDate());
    if (aFields.testFlag(tfLastUseTime))
        st.Bind(":lastusetime", aTicket->LastUseTime());
    if (aFields.testFlag(tfPrintFlag))
        st.Bind(":printed", aTicket->PrintFlag());
    if (aFields.testFlag(tfUsedFlag))
        st.Bind(":used", aTicket->UsedFlag());
    // A ticket without a group stores 0, which TicketFromRow reads as no reference.
    if (aFields.testFlag(tfGroup))
        st.Bind(":grp", aTicket->Group() ? aTicket->Group()->GroupID() : 0u);
    if (aFields.testFlag(tfLastUsePC))
        st.Bind(":pc", aTicket->LastUsePC() ? aTicket->LastUsePC()->MachineID() : 0u);
    return st.Exec() > 0;
}

// The recycle bin keeps the row and sets its flag, so the ticket can still be read and its code
// stays taken for AddTicket. Otherwise the row is removed for good.
bool TZYRCustomDataBase::DeleteTicket(quint32 aTicketID, bool ToRecycleBin) {
    return ExecuteWithIDs(ToRecycleBin ? QStringLiteral("UPDATE tblTickets SET DeletedFlag = 1 WHERE Ticket_ID = :id1")
                                       : QStringLiteral("DELETE FROM tblTickets WHERE Ticket_ID = :id1"),
                          aTicketID) > 0;
}

bool TZYRCustomDataBase::DeleteTicket(TZYRUserTicket *aTicket, bool aClearObject, bool ToRecycleBin) {
    if (!aTicket || !DeleteTicket(aTicket->TicketID(), ToRecycleBin))
        return false;
    // Cleared after the database step has succeeded, so a failed delete leaves the object intact.
    // If it is not cleared, its own DeletedFlag is not updated here.
    if (aClearObject)
        aTicket->Clear();
    return true;
}

// -------------------------------------------------------- hour formulas

quint32 TZYRCustomDataBase::HourFormulaExists(const QString &aHourFormulaName) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c)
        return 0;
    // If several formulas share a name, the one with the lowest key wins, unlike ticket codes,
    // where a shared code finds none.
    TZYRSqlStatement st(*c, QStringLiteral(
        "SELECT HourFormula_id FROM tblHourFormulas WHERE Intitule = :pIntitule ORDER BY HourFormula_id LIMIT 1"));
    st.Bind(":pIntitule", aHourFormulaName);
    return st.Next() ? quint32(st.Int64(0)) : 0;
}

quint32 TZYRCustomDataBase::AddHourFormula(const QString &aName, qint32 aStartDay, qint32 aStartHour, qint32 aEndDay,
                                           qint32 aEndHour) {
    TZYRSqlConnection *c = OpenConnection();
    // The name lookup comes last, so it runs only for values that passed the range check. Day 7
    // hour 22 to day 1 hour 6 is accepted.
    if (!c || !ValidFormula(aName, aStartDay, aStartHour, aEndDay, aEndHour) || HourFormulaExists(aName) != 0)
        return 0;
    TZYRSqlStatement st(*c, QStringLiteral(
        "INSERT INTO tblHourFormulas (Intitule, StartDay, StartHour, EndDay, EndHour) "
        "VALUES (:name, :sd, :sh, :ed, :eh)"));
    st.Bind(":name", aName).Bind(":sd", aStartDay).Bind(":sh", aStartHour).Bind(":ed", aEndDay).Bind(":eh", aEndHour);
    st.Exec();
    return quint32(c->LastInsertRowId());
}

// True means the query ran, not that the formula was found; the caller must check aID for 0. On
// false the outputs are left untouched.
bool TZYRCustomDataBase::ReadHourFormula(const QString &aName, quint32 &aID, qint32 &aValue) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c || aName.isEmpty())
        return false;
    aID = 0;
    aValue = 0;
    TZYRSqlStatement st(*c, QStringLiteral(
        "SELECT * FROM tblHourFormulas WHERE Intitule = :name ORDER BY HourFormula_id LIMIT 1"));
    st.Bind(":name", aName);
    if (st.Next()) {
        aID = st.UInt("HourFormula_id");
        aValue = PackedFormula(st);
    }
    return true;
}

// A missing key also returns true. It shows as an empty name, which AddHourFormula never stores.
bool TZYRCustomDataBase::ReadHourFormula(quint32 aID, QString &aName, qint32 &aValue) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c)
        return false;
    aName.clear();
    aValue = 0;
    TZYRSqlStatement st(*c, QStringLiteral("SELECT * FROM tblHourFormulas WHERE HourFormula_id = :id LIMIT 1"));
    st.Bind(":id", aID);
    if (st.Next()) {
        aName = st.Text("Intitule");
        aValue = PackedFormula(st);
    }
    return true;
}

// The name selects the row and so cannot be changed here. If several rows share it, all of them
// get the new times.
bool TZYRCustomDataBase::UpdateHourFormula(const QString &aName, qint32 aStartDay, qint32 aStartHour, qint32 aEndDay,
                                           qint32 aEndHour) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c || !ValidFormula(aName, aStartDay, aStartHour, aEndDay, aEndHour))
        return false;
    TZYRSqlStatement st(*c, QStringLiteral(
        "UPDATE tblHourFormulas SET StartDay = :sd, StartHour = :sh, EndDay = :ed, EndHour = :eh "
        "WHERE Intitule = :name"));
    st.Bind(":name", aName).Bind(":sd", aStartDay).Bind(":sh", aStartHour).Bind(":ed", aEndDay).Bind(":eh", aEndHour);
    return st.Exec() > 0;
}

bool TZYRCustomDataBase::DeleteHourFormula(quint32 aID) {
    if (aID == 0)
        return false;
    return ExecuteWithIDs(QStringLiteral("DELETE FROM tblHourFormulas WHERE HourFormula_id = :id1"), aID) > 0;
}

// Removes every row with this name, while the overload by key removes one.
bool TZYRCustomDataBase::DeleteHourFormula(const QString &aName) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c || aName.isEmpty())
        return false;
    TZYRSqlStatement st(*c, QStringLiteral("DELETE FROM tblHourFormulas WHERE Intitule = :name"));
    st.Bind(":name", aName);
    return st.Exec() > 0;
}

QStringList TZYRCustomDataBase::HourFormulaNames() {
    QStringList names;
    TZYRSqlConnection *c = OpenConnection();
    if (!c)
        return names;
    TZYRSqlStatement st(*c, QStringLiteral("SELECT Intitule FROM tblHourFormulas ORDER BY HourFormula_id"));
    while (st.Next())
        names.append(st.Text(0));
    return names;
}

// ------------------------------------------------------------ products

quint32 TZYRCustomDataBase::ProductExists(const QString &aProductName) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c)
        return 0;
    // Picks the lowest key among equal names, the same row that ReadProduct by name returns.
    TZYRSqlStatement st(*c, QStringLiteral(
        "SELECT Product_id FROM tblProducts WHERE Name = :pName ORDER BY Product_id LIMIT 1"));
    st.Bind(":pName", aProductName);
    return st.Next() ? quint32(st.Int64(0)) : 0;
}

quint32 TZYRCustomDataBase::AddProduct(const QString &aName, qint32 aQuantityPerUnit, qint32 aUnitCost) {
    TZYRSqlConnection *c = OpenConnection();
    // A quantity or price of 0 passes, a negative one does not. A name already in use is refused
    // with 0.
    if (!c || !ValidProduct(aName, aQuantityPerUnit, aUnitCost) || ProductExists(aName) != 0)
        return 0;
    TZYRSqlStatement st(*c, QStringLiteral(
        "INSERT INTO tblProducts (Name, QuantityPerUnit, UnitCost) VALUES (:name, :qty, :cost)"));
    st.Bind(":name", aName).Bind(":qty", aQuantityPerUnit).Bind(":cost", aUnitCost);
    st.Exec();
    // Must be read right after the insert, before another insert on this connection changes it.
    return quint32(c->LastInsertRowId());
}

// As with formulas, an unknown key gives true with an empty name and zeros, so test the name and
// not just the result.
bool TZYRCustomDataBase::ReadProduct(quint32 aID, QString &aName, qint32 &aQuantityPerUnit, qint32 &aUnitCost) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c)
        return false;
    aName.clear();
    aQuantityPerUnit = 0;
    aUnitCost = 0;
    TZYRSqlStatement st(*c, QStringLiteral("SELECT * FROM tblProducts WHERE Product_id = :id LIMIT 1"));
    st.Bind(":id", aID);
    if (st.Next()) {
        aName = st.Text("Name");
        aQuantityPerUnit = st.Int("QuantityPerUnit");
        aUnitCost = st.Int("UnitCost");
    }
    return true;
}

// Here aID tells whether a product was found: it stays 0 when no name matches. An empty name is
// refused before the outputs are reset.
bool TZYRCustomDataBase::ReadProduct(const QString &aName, quint32 &aID, qint32 &aQuantityPerUnit, qint32 &aUnitCost) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c || aName.isEmpty())
        return false;
    aID = 0;
    aQuantityPerUnit = 0;
    aUnitCost = 0;
    TZYRSqlStatement st(*c, QStringLiteral(
        "SELECT * FROM tblProducts WHERE Name = :name ORDER BY Product_id LIMIT 1"));
    st.Bind(":name", aName);
    if (st.Next()) {
        aID = st.UInt("Product_id");
        aQuantityPerUnit = st.Int("QuantityPerUnit");
        aUnitCost = st.Int("UnitCost");
    }
    return true;
}

// Changes quantity and price of the rows with this name; false also covers a valid name that
// matches nothing.
bool TZYRCustomDataBase::UpdateProduct(const QString &aName, qint32 aQuantityPerUnit, qint32 aUnitCost) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c || !ValidProduct(aName, aQuantityPerUnit, aUnitCost))
        return false;
    TZYRSqlStatement st(*c, QStringLiteral(
        "UPDATE tblProducts SET QuantityPerUnit = :qty, UnitCost = :cost WHERE Name = :name"));
    st.Bind(":name", aName).Bind(":qty", aQuantityPerUnit).Bind(":cost", aUnitCost);
    return st.Exec() > 0;
}

bool TZYRCustomDataBase::DeleteProduct(quint32 aID) {
    if (aID == 0)
        return false;
    return ExecuteWithIDs(QStringLiteral("DELETE FROM tblProducts WHERE Product_id = :id1"), aID) > 0;
}

// The empty name is refused up front; otherwise all products sharing the name go, and false means
// none matched.
bool TZYRCustomDataBase::DeleteProduct(const QString &aName) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c || aName.isEmpty())
        return false;
    TZYRSqlStatement st(*c, QStringLiteral("DELETE FROM tblProducts WHERE Name = :name"));
    st.Bind(":name", aName);
    return st.Exec() > 0;
}
