/*
 * Keeps a user group in memory and turns it into tagged text lines and back. Construction and
 * loading both go through Clear, so a load starts from the state of a new group. The two
 * collections sit behind guarded pointers that turn null when a collection is destroyed elsewhere:
 * clearing and loading first create a lost one again, while saving, which is const, leaves it out.
 */
#include "ZYRGroup.h"

using namespace ZYRText;

TZYRCustomGroup::TZYRCustomGroup(QObject *aOwner)
    : QObject(aOwner), fAllowedGames(new TZYRGames(this)), fAllowedApplications(new TZYRApplications(this)) {
    Clear();
}

TZYRGames *TZYRCustomGroup::EnsureAllowedGames() {
    if (!fAllowedGames)
        fAllowedGames = new TZYRGames(this);
    return fAllowedGames;
}

TZYRApplications *TZYRCustomGroup::EnsureAllowedApplications() {
    if (!fAllowedApplications)
        fAllowedApplications = new TZYRApplications(this);
    return fAllowedApplications;
}

void TZYRCustomGroup::Clear() {
    fGroupName.clear();
    fGroupDesciption.clear();
    fIncrementalCredit = false;
    // Emptied in place, so pointers already obtained from AllowedGames stay valid.
    EnsureAllowedGames()->Clear();
    EnsureAllowedApplications()->Clear();
    fAuthorisations = TZYRUserRights{urNone};
    fAutoCredit = 0;
    fGroupID = 0;
}

QStringList TZYRCustomGroup::SaveToStringList() const {
    QStringList l;
    Add(l, QStringLiteral("Grp_GDs"), fGroupDesciption);
    AddUInt(l, QStringLiteral("Grp_GID"), fGroupID);
    AddInt(l, QStringLiteral("Grp_Aut"), qint32(fAuthorisations.ToInteger()));
    Add(l, QStringLiteral("Grp_GNm"), fGroupName);
    AddBool(l, QStringLiteral("Grp_ICr"), fIncrementalCredit);
    // Both collections get the same prefix; the loader tells them apart by the "Games_" or
    // "Applications_" that follows it.
    if (fAllowedGames)
        AddNested(l, QStringLiteral("Grp_Awd"), fAllowedGames->SaveToStringList());
    if (fAllowedApplications)
        AddNested(l, QStringLiteral("Grp_Awd"), fAllowedApplications->SaveToStringList());
    return l;
}

void TZYRCustomGroup::LoadFromStringList(const QStringList &List) {
    if (List.isEmpty())
        return;
    Clear();
    fGroupID = ReadUInt32(List, QStringLiteral("Grp_GID"));
    // Bits above the 29 rights are dropped.
    fAuthorisations = TZYRUserRights::FromInteger(quint32(ReadInt32(List, QStringLiteral("Grp_Aut"))));
    fGroupName = ReadString(List, QStringLiteral("Grp_GNm"));
    fGroupDesciption = ReadString(List, QStringLiteral("Grp_GDs"));
    fIncrementalCredit = ReadBool(List, QStringLiteral("Grp_ICr"));
    // 7 is the length of "Grp_Awd", the prefix added when saving, so "Games_" remains for the
    // collection's own loader.
    const QStringList games = Nested(List, QStringLiteral("Grp_AwdGames_"), 7);
    const QStringList applications = Nested(List, QStringLiteral("Grp_AwdApplications_"), 7);
    EnsureAllowedGames()->LoadFromStringList(games);
    EnsureAllowedApplications()->LoadFromStringList(applications);
}

void TZYRGroup::SetAllowedGames(TZYRGames *Value) { ZYRReplaceOwned(this, fAllowedGames, Value); }
void TZYRGroup::SetAllowedApplications(TZYRApplications *Value) { ZYRReplaceOwned(this, fAllowedApplications, Value); }
