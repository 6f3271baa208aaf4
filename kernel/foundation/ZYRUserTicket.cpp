/*
 * Holds a ticket and turns it into lines whose keys begin with "UTt_" and back. Saving adds the
 * last-use workstation's and the group's lines behind prefixes to the ticket's own; loading
 * clears, reads the fields by key and then passes those lines on. Clear also serves the
 * constructor, so a new ticket starts with the same field values as a cleared one, but it leaves
 * the workstation alone.
 */
#include "ZYRUserTicket.h"
#include "ZYRDateTime.h"

using namespace ZYRText;

TZYRCustomUserTicket::TZYRCustomUserTicket(QObject *aOwner)
    : QObject(aOwner), fGroup(new TZYRGroup(this)), fLastUsePC(new TZYRMachine(this)) {
    Clear();
}

QDateTime TZYRCustomUserTicket::DateOrZero(const QDateTime &Value) {
    // A reading that its zone says cannot be (a skipped hour) keeps its day.
    const QDateTime wall = ZYRDateTime::Wall(Value);
    return wall.isValid() ? wall : ZYRDateTime::ZeroDateTime();
}

TZYRGroup *TZYRCustomUserTicket::EnsureGroup() {
    if (!fGroup)
        fGroup = new TZYRGroup(this);
    return fGroup;
}

TZYRMachine *TZYRCustomUserTicket::EnsureLastUsePC() {
    if (!fLastUsePC)
        fLastUsePC = new TZYRMachine(this);
    return fLastUsePC;
}

void TZYRCustomUserTicket::Clear() {
    fPrintFlag = false;
    fActive = false;
    fUsedFlag = false;
    fDeletedFlag = false;
    fTicketID = 0;
    fOwnerID = 0;
    fDaysAllowed = 0;
    fCost = 0;
    fCredit = 0;
    fLastUseTime = 0;
    fCode.clear();
    // Unlike the account's Clear, this one resets the dates, so loading an empty list leaves no
    // former date behind.
    fActivationDate = ZYRDateTime::ZeroDateTime();
    fcreationDate = ZYRDateTime::ZeroDateTime();
    fLastUseDate = ZYRDateTime::ZeroDateTime();
    // Number and name are separate fields that no code here derives from each other, so both are
    // reset together.
    fHourFormula = c_DefaultHourFormula;
    fHourFormulaName = c_DefaultHourFormulaName;
    EnsureGroup()->Clear();
}

// Value packs a start and an end, each a day and an hour. The checks come before the assignment:
// hour 23 is stored, hour 24 throws and the former formula stays.
void TZYRCustomUserTicket::SetHourFormula(qint32 Value) {
    using namespace ZYRHourFormula;
    // The day checks cannot fail (three bits hold at most 7); they are kept
    // so that the order of the checks is the documented one.
    if (StartDay(Value) > 7 || StartHour(Value) > 23 || EndDay(Value) > 7 || EndHour(Value) > 23)
        throw EZYRInvalidValue(QStringLiteral("Invalid value"));
    fHourFormula = Value;
}

QStringList TZYRCustomUserTicket::SaveToStringList() const {
    QStringList l;
    AddBool(l, QStringLiteral("UTt_PFg"), fPrintFlag);
    AddBool(l, QStringLiteral("UTt_Ave"), fActive);
    AddBool(l, QStringLiteral("UTt_UFg"), fUsedFlag);
    AddBool(l, QStringLiteral("UTt_DFg"), fDeletedFlag);
    AddUInt(l, QStringLiteral("UTt_TID"), fTicketID);
    AddInt(l, QStringLiteral("UTt_DAw"), fDaysAllowed);
    Add(l, QStringLiteral("UTt_Cod"), fCode);
    AddInt(l, QStringLiteral("UTt_Cos"), fCost);
    AddUInt(l, QStringLiteral("UTt_Cdt"), fCredit);
    AddUInt(l, QStringLiteral("UTt_LUT"), fLastUseTime);
    AddDateTime(l, QStringLiteral("UTt_ADt"), fActivationDate);
    AddDateTime(l, QStringLiteral("UTt_CnD"), fcreationDate);
    AddDateTime(l, QStringLiteral("UTt_LUD"), fLastUseDate);
    AddInt(l, QStringLiteral("UTt_HrF"), fHourFormula);
    Add(l, QStringLiteral("UTt_HFN"), fHourFormulaName);
    if (fLastUsePC) {
        QStringList pc;
        // The cut takes the underscore too, so the prefix below brings its own: "Mcn_MNm=PC07"
        // becomes "MNm=PC07", then "UTt_LUP_MNm=PC07".
        for (const QString &line : fLastUsePC->SaveToStringList())
            pc.append(line.mid(4)); // without "Mcn_"
        AddNested(l, QStringLiteral("UTt_LUP_"), pc);
    }
    if (fGroup)
        AddNested(l, QStringLiteral("UTt_"), fGroup->SaveToStringList());
    return l;
}

void TZYRCustomUserTicket::LoadFromStringList(const QStringList &List) {
    Clear();
    if (List.isEmpty())
        return;
    fPrintFlag = ReadBool(List, QStringLiteral("UTt_PFg"));
    fActive = ReadBool(List, QStringLiteral("UTt_Ave"));
    fUsedFlag = ReadBool(List, QStringLiteral("UTt_UFg"));
    fDeletedFlag = ReadBool(List, QStringLiteral("UTt_DFg"));
    fTicketID = ReadInt32AsUInt32(List, QStringLiteral("UTt_TID"));
    fDaysAllowed = ReadInt32(List, QStringLiteral("UTt_DAw"));
    fCode = ReadString(List, QStringLiteral("UTt_Cod"));
    fCost = ReadInt32(List, QStringLiteral("UTt_Cos"));
    fCredit = ReadInt32AsUInt32(List, QStringLiteral("UTt_Cdt"));
    fLastUseTime = ReadInt32AsUInt32(List, QStringLiteral("UTt_LUT"));
    // Each date goes to the conversion even when its text is empty, where the account would skip
    // it.
    fcreationDate = ReadDateTime(List, QStringLiteral("UTt_CnD"));
    fActivationDate = ReadDateTime(List, QStringLiteral("UTt_ADt"));
    fLastUseDate = ReadDateTime(List, QStringLiteral("UTt_LUD"));
    fHourFormula = ReadInt32(List, QStringLiteral("UTt_HrF"));
    fHourFormulaName = ReadString(List, QStringLiteral("UTt_HFN"));

    QStringList pc;
    // The eight characters of "UTt_LUP_" make way for "Mcn_", the prefix that saving cut off.
    for (const QString &line : Nested(List, QStringLiteral("UTt_LUP_"), 8))
        pc.append(QStringLiteral("Mcn_") + line);
    EnsureLastUsePC()->LoadFromStringList(pc);
    // Removing four leaves "Grp_" on the group's lines, as they were before saving put "UTt_" in
    // front.
    EnsureGroup()->LoadFromStringList(Nested(List, QStringLiteral("UTt_Grp_"), 4));
}

// Both setters use the helper that the account's setters use, so replacing a record follows one
// ownership rule for tickets and accounts.
void TZYRUserTicket::SetGroup(TZYRGroup *Value) { ZYRReplaceOwned(this, fGroup, Value); }
void TZYRUserTicket::SetLastUsePC(TZYRMachine *Value) { ZYRReplaceOwned(this, fLastUsePC, Value); }
