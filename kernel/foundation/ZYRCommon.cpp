#include "ZYRCommon.h"

using namespace ZYRText;

const QString &UserRightCaption(TZYRUserRight aRight) {
    static const QString captions[c_UserRightCount] = {
        QString(),
        QStringLiteral("Ouvrir le serveur"),
        QStringLiteral("Voir les applications client"),
        QStringLiteral("Arrêter une session"),
        QStringLiteral("Fermer un module client"),
        QStringLiteral("Redémarrer une station de travail"),
        QStringLiteral("Eteindre une station de travail"),
        QStringLiteral("Fermer la connection avec un client"),
        QStringLiteral("Accéder à la caisse (caissier)"),
        QStringLiteral("Créer des tickets"),
        QStringLiteral("Créer un compte"),
        QStringLiteral("Supprimer un compte"),
        QStringLiteral("Obtenir les adresses e-mail des comptes"),
        QStringLiteral("Supprimer un ticket"),
        QStringLiteral("Imprimer des tickets"),
        QStringLiteral("Accès au panneau d'administration"),
        QStringLiteral("Parametrer les groupes d'utilisateurs"),
        QStringLiteral("Donner des bonus"),
        QStringLiteral("Configurer les bonus"),
        QStringLiteral("Configurer les modules client"),
        QStringLiteral("Configurer les purges de la base de données"),
        QStringLiteral("Restaurer la base de données"),
        QStringLiteral("Modifier les informations personnelles"),
        QStringLiteral("Configurer les tarifications"),
        QStringLiteral("Configurer les ventes"),
        QStringLiteral("Crédit infini"),
        QStringLiteral("Restriction sur les jeux"),
        QStringLiteral("Restriction sur les applications"),
        QStringLiteral("Ajouter du crédit aux utilisateurs"),
    };
    static const QString none;
    return (int(aRight) < c_UserRightCount) ? captions[aRight] : none;
}

// ---------------------------------------------------------- authorisation

void TZYRAuthorisation::Clear() {
    fAuthorisationID = 0;
    fDescription.clear();
    fAuthorisationName.clear();
}

void TZYRAuthorisation::Copy(const TZYRAuthorisation *Source) {
    if (!Source || Source == this)
        return;
    fAuthorisationID = Source->fAuthorisationID;
    fDescription = Source->fDescription;
    fAuthorisationName = Source->fAuthorisationName;
}

QStringList TZYRAuthorisation::SaveToStringList() const {
    QStringList l;
    AddUInt(l, QStringLiteral("Authorisation_AuthorisationID"), fAuthorisationID);
    Add(l, QStringLiteral("Authorisation_AuthorisationName"), fAuthorisationName);
    Add(l, QStringLiteral("Authorisation_Description"), fDescription);
    return l;
}

void TZYRAuthorisation::LoadFromStringList(const QStringList &List) {
    if (List.isEmpty())
        return;
    Clear();
    fAuthorisationID = ReadUInt32(List, QStringLiteral("Authorisation_AuthorisationID"));
    fDescription = ReadString(List, QStringLiteral("Authorisation_Description"));
    fAuthorisationName = ReadString(List, QStringLiteral("Authorisation_AuthorisationName"));
}

// ---------------------------------------------------- group authorisation

TZYRGroupAuthorisation::TZYRGroupAuthorisation(QObject *aOwner)
    : QObject(aOwner), fAuthorisation(new TZYRAuthorisation(this)) {}

void TZYRGroupAuthorisation::SetAuthorisation(TZYRAuthorisation *aValue) {
    if (!aValue)
        return;
    if (!aValue->parent())
        aValue->setParent(this);
    fAuthorisation = aValue;
}

void TZYRGroupAuthorisation::Clear() {
    fGroupID = 0;
    fValue = false;
    fValueEx.clear();
    if (!fAuthorisation)
        fAuthorisation = new TZYRAuthorisation(this);
    fAuthorisation->Clear();
}

void TZYRGroupAuthorisation::Copy(const TZYRGroupAuthorisation *Source) {
    if (!Source || Source == this)
        return;
    fValueEx = Source->fValueEx;
    fValue = Source->fValue;
    fGroupID = Source->fGroupID;
    if (!fAuthorisation)
        fAuthorisation = new TZYRAuthorisation(this);
    fAuthorisation->Copy(Source->fAuthorisation);
}

QStringList TZYRGroupAuthorisation::SaveToStringList() const {
    QStringList l;
    AddUInt(l, QStringLiteral("GroupAuthorisation_GroupID"), fGroupID);
    AddBool(l, QStringLiteral("GroupAuthorisation_Value"), fValue);
    Add(l, QStringLiteral("GroupAuthorisation_ValueEx"), fValueEx);
    if (fAuthorisation)
        AddNested(l, QStringLiteral("GroupAuthorisation_"), fAuthorisation->SaveToStringList());
    return l;
}

void TZYRGroupAuthorisation::LoadFromStringList(const QStringList &List) {
    if (List.isEmpty())
        return;
    Clear();
    fGroupID = ReadUInt32(List, QStringLiteral("GroupAuthorisation_GroupID"));
    fValue = ReadBool(List, QStringLiteral("GroupAuthorisation_Value"));
    fValueEx = ReadString(List, QStringLiteral("GroupAuthorisation_ValueEx"));
    // Every line goes to the nested authorisation with the 19 characters of
    // "GroupAuthorisation_" removed; it picks its own keys.
    QStringList nested;
    nested.reserve(List.size());
    for (const QString &line : List)
        nested.append(line.mid(19));
    fAuthorisation->LoadFromStringList(nested);
}

// ------------------------------------------------------------ application

void TZYRApplication::Clear() {
    fApplicationID = 0;
    fApplicationName.clear();
    fCommandLine.clear();
}

void TZYRApplication::Copy(const TZYRApplication *Source) {
    if (!Source || Source == this)
        return;
    fApplicationID = Source->fApplicationID;
    fApplicationName = Source->fApplicationName;
    fCommandLine = Source->fCommandLine;
}

QStringList TZYRApplication::SaveToStringList() const {
    QStringList l;
    AddUInt(l, QStringLiteral("Application_ApplicationID"), fApplicationID);
    Add(l, QStringLiteral("Application_ApplicationName"), fApplicationName);
    Add(l, QStringLiteral("Application_CommandLine"), fCommandLine);
    return l;
}

void TZYRApplication::LoadFromStringList(const QStringList &List) {
    if (List.isEmpty())
        return;
    Clear();
    fApplicationID = ReadUInt32(List, QStringLiteral("Application_ApplicationID"));
    fApplicationName = ReadString(List, QStringLiteral("Application_ApplicationName"));
    fCommandLine = ReadString(List, QStringLiteral("Application_CommandLine"));
}

// ------------------------------------------------------------------- game

void TZYRGame::Clear() {
    fGameID = 0;
    fGameName.clear();
    fDescription.clear();
    fCommandLine.clear();
}

void TZYRGame::Copy(const TZYRGame *Source) {
    if (!Source || Source == this)
        return;
    fGameID = Source->fGameID;
    fGameName = Source->fGameName;
    fDescription = Source->fDescription;
    fCommandLine = Source->fCommandLine;
}

QStringList TZYRGame::SaveToStringList() const {
    QStringList l;
    AddUInt(l, QStringLiteral("Game_GameID"), fGameID);
    Add(l, QStringLiteral("Game_GameName"), fGameName);
    Add(l, QStringLiteral("Game_Description"), fDescription);
    Add(l, QStringLiteral("Game_CommandLine"), fCommandLine);
    return l;
}

void TZYRGame::LoadFromStringList(const QStringList &List) {
    if (List.isEmpty())
        return;
    Clear();
    fGameID = ReadUInt32(List, QStringLiteral("Game_GameID"));
    fGameName = ReadString(List, QStringLiteral("Game_GameName"));
    fDescription = ReadString(List, QStringLiteral("Game_Description"));
    fCommandLine = ReadString(List, QStringLiteral("Game_CommandLine"));
}

// -------------------------------------------------------- secret question

void TZYRSecretQuestion::Clear() {
    fSecretQuestionID = 0;
    fQuestion.clear();
}

void TZYRSecretQuestion::Copy(const TZYRSecretQuestion *Source) {
    if (!Source || Source == this)
        return;
    fSecretQuestionID = Source->fSecretQuestionID;
    fQuestion = Source->fQuestion;
}

QStringList TZYRSecretQuestion::SaveToStringList() const {
    QStringList l;
    AddUInt(l, QStringLiteral("SQt_SID"), fSecretQuestionID);
    Add(l, QStringLiteral("SQt_Qst"), fQuestion);
    return l;
}

void TZYRSecretQuestion::LoadFromStringList(const QStringList &List) {
    if (List.isEmpty())
        return;
    Clear();
    fSecretQuestionID = ReadUInt32(List, QStringLiteral("SQt_SID"));
    fQuestion = ReadString(List, QStringLiteral("SQt_Qst"));
}

// ------------------------------------------------------------ collections

int TZYRAuthorisations::Exists(quint32 ID) const {
    for (int i = 0; i < Count(); ++i)
        if (Authorisation(i)->AuthorisationID() == ID)
            return i;
    return -1;
}

int TZYRGroupAuthorisations::Add(TZYRGroupAuthorisation *aItem) {
    if (aItem && Count() == 0)
        fOwnerID = aItem->GroupID();
    return TZYRItemCollection::Add(aItem);
}
