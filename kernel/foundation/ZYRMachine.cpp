/*
 * Holds the record of one workstation, fills its names from probes of the local machine, and
 * converts it to and from a list of text lines whose field names begin with Mcn_. Both collections
 * are created with the record as their owner. Saving nests their lines under the same prefix;
 * loading picks those lines out again and passes them on.
 */
#include "ZYRMachine.h"
#include "ZYRSystemProbe.h"

using namespace ZYRText;

TZYRCustomMachine::TZYRCustomMachine(QObject *aOwner)
    : QObject(aOwner), fApplications(new TZYRApplications(this)), fGames(new TZYRGames(this)) {}

void TZYRCustomMachine::ProbeLocalNames() {
    fMachineName = GetMachinename();
    fLoggedUserName = GetLoggedUserName();
}

QString TZYRCustomMachine::GetMachinename() { return ZYRSystemProbe::Current().ComputerName(); }

QString TZYRCustomMachine::GetLoggedUserName() { return ZYRSystemProbe::Current().UserName(); }

QString TZYRCustomMachine::GetCpu() {
    return QString::number(ZYRSystemProbe::Current().CpuClockMHz()) + QStringLiteral(" Mhz");
}

quint32 TZYRCustomMachine::GetRam() { return ZYRSystemProbe::Current().TotalMemoryMiB(); }

QString TZYRCustomMachine::GetOSystem() { return ZYRSystemProbe::Current().OSystem(); }

// The QPointer becomes null by itself when a replacement collection is deleted by its own owner,
// so loading asks here instead of using the pointer directly.
TZYRApplications *TZYRCustomMachine::EnsureApplications() {
    if (!fApplications)
        fApplications = new TZYRApplications(this);
    return fApplications;
}

TZYRGames *TZYRCustomMachine::EnsureGames() {
    if (!fGames)
        fGames = new TZYRGames(this);
    return fGames;
}

QStringList TZYRCustomMachine::SaveToStringList() const {
    QStringList l;
    AddUInt(l, QStringLiteral("Mcn_MID"), fMachineID);
    AddUInt(l, QStringLiteral("Mcn_Ram"), fRam);
    Add(l, QStringLiteral("Mcn_MNm"), fMachineName);
    Add(l, QStringLiteral("Mcn_Cpu"), fCpu);
    Add(l, QStringLiteral("Mcn_OSm"), fOSystem);
    Add(l, QStringLiteral("Mcn_Geo"), fGeography);
    Add(l, QStringLiteral("Mcn_LUN"), fLoggedUserName);
    // A collection freed in the meantime is left out of the text; saving creates nothing.
    if (fGames)
        AddNested(l, QStringLiteral("Mcn_"), fGames->SaveToStringList());
    if (fApplications)
        AddNested(l, QStringLiteral("Mcn_"), fApplications->SaveToStringList());
    return l;
}

void TZYRCustomMachine::LoadFromStringList(const QStringList &List) {
    if (List.isEmpty())
        return;
    fMachineID = ReadUInt32(List, QStringLiteral("Mcn_MID"));
    fRam = ReadUInt32(List, QStringLiteral("Mcn_Ram"));
    fMachineName = ReadString(List, QStringLiteral("Mcn_MNm"));
    fCpu = ReadString(List, QStringLiteral("Mcn_Cpu"));
    fOSystem = ReadString(List, QStringLiteral("Mcn_OSm"));
    fGeography = ReadString(List, QStringLiteral("Mcn_Geo"));
    fLoggedUserName = ReadString(List, QStringLiteral("Mcn_LUN"));
    // The 4 is the length of "Mcn_", the prefix that saving put in front of the nested lines.
    const QStringList games = Nested(List, QStringLiteral("Mcn_Games_"), 4);
    const QStringList applications = Nested(List, QStringLiteral("Mcn_Applications_"), 4);
    TZYRGames *g = EnsureGames();
    g->LoadFromStringList(games);
    EnsureApplications()->LoadFromStringList(applications);
    // Comes last because it needs both the machine key read above and the games just loaded.
    g->SetOwnerID(fMachineID);
}

void TZYRMachine::SetApplications(TZYRApplications *Value) { ZYRReplaceOwned(this, fApplications, Value); }
void TZYRMachine::SetGames(TZYRGames *Value) { ZYRReplaceOwned(this, fGames, Value); }
