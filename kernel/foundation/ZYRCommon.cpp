/*
 * Supplies the captions of the user rights, records that can be turned into lists of text lines
 * and back, and the conversion of credits between seconds and text. Records with a text form share
 * one cycle: SaveToStringList writes the fields under fixed keys, and LoadFromStringList clears
 * the record and reads the same keys back. A group authorisation wraps a nested authorisation by
 * putting a prefix on its keys. A tariff owns the credits and hour formulas handed to it. Credits
 * are written through one formatter, and only the default format can be read back.
 */
#include "ZYRCommon.h"

using namespace ZYRText;

// The right's number is the index, so the captions must stand in the order of TZYRUserRight: value
// 3 gives "Arrêter une session". Leaving one out shifts the later captions and makes the last
// entry empty without a compile error, while one too many does not compile.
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

// Takes over the fields only; the QObject parent, and with it the ownership, stays as it was.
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

// An empty list returns before Clear and leaves the record as it was, whereas a list that merely
// lacks these keys still wipes the old values. The other loads in this file keep the same rule.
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

// Null is ignored, so this cannot remove the authorisation. A value without a parent becomes a
// child of this object and is deleted with it; one that has a parent is only referred to and stays
// with its owner. The authorisation replaced here is not deleted, but goes with its own parent.
void TZYRGroupAuthorisation::SetAuthorisation(TZYRAuthorisation *aValue) {
    if (!aValue)
        return;
    if (!aValue->parent())
        aValue->setParent(this);
    fAuthorisation = aValue;
}

// Empties the nested authorisation in place, and Copy and LoadFromStringList write into it too. An
// authorisation that has another owner and came in through SetAuthorisation is therefore changed
// for that owner as well.
void TZYRGroupAuthorisation::Clear() {
    fGroupID = 0;
    fValue = false;
    fValueEx.clear();
    if (!fAuthorisation)
        fAuthorisation = new TZYRAuthorisation(this);
    fAuthorisation->Clear();
}

// Copies the contents of the nested authorisation, not the pointer, so the copy does not make the
// two groups share one. When the source has none, the nested Copy gets null and changes nothing.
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
    // The prefix is the one whose 19 characters the load cuts off, so the two have to change
    // together.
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
    // A line starting with GroupAuthorisation_Authorisation_Description now starts with
    // Authorisation_Description, a key the nested load asks for, while GroupAuthorisation_Value is
    // left as Value, which it does not. A line shorter than the prefix becomes empty but still
    // counts, so the nested list is never empty.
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
    // A new field has to go into Clear, Copy, SaveToStringList and LoadFromStringList alike; one
    // left out of Copy would keep the target's old value.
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
    // These keys do not follow the class name as those of the records above do; search for SQt_ to
    // find the save and the load.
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
    // The result is the position of the first match, not a yes or no: 0 is a hit, so compare it
    // with -1.
    for (int i = 0; i < Count(); ++i)
        if (Authorisation(i)->AuthorisationID() == ID)
            return i;
    return -1;
}

int TZYRGroupAuthorisations::Add(TZYRGroupAuthorisation *aItem) {
    // The first item decides the owner of the whole list. This has to come before the base class
    // adds the item, since Count() would no longer be 0 afterwards. Later items leave fOwnerID
    // alone, whatever their group.
    if (aItem && Count() == 0)
        fOwnerID = aItem->GroupID();
    return TZYRItemCollection::Add(aItem);
}

// ========================================================================
// Tariff data and credit utilities
// ========================================================================

namespace {
// Applies a format of the "%[index:][-][width][.precision]type" kind to
// unsigned integers. The types that take an integer are d, u and x (any
// case); "%%" is a percent sign; "*" takes a width or precision from the
// arguments. Any other type, a missing argument or a cut specifier makes the
// format fail (false, Out unchanged).
bool FormatUnsigned(const QString &Format, const std::vector<quint32> &Args, QString &Out) {
    QString out;
    size_t next = 0;
    const qsizetype n = Format.size();
    qsizetype i = 0;
    // Reads decimal digits at i and moves past them; false when there are none. The test below 128
    // is needed because isDigit also accepts digits of other scripts, for which subtracting '0'
    // gives a wrong number.
    const auto digits = [&](qint64 &value) {
        bool any = false;
        value = 0;
        while (i < n && Format.at(i).isDigit() && Format.at(i).unicode() < 128) {
            value = value * 10 + (Format.at(i).unicode() - '0');
            if (value > 100000)
                return false;
            ++i;
            any = true;
        }
        return any;
    };
    // Arguments are used up from left to right: a starred width, a starred precision, then the
    // value. "%*.*u" with 5, 2 and 7 gives "   07".
    const auto takeArg = [&](quint32 &value) {
        if (next >= Args.size())
            return false;
        value = Args[next++];
        return true;
    };
    while (i < n) {
        const QChar c = Format.at(i++);
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        if (i >= n)
            return false;
        if (Format.at(i) == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        // Index, or a width that turns out not to be one.
        qint64 number = -1;
        bool haveNumber = false;
        if (Format.at(i) == QLatin1Char('*')) {
            quint32 v = 0;
            if (!takeArg(v))
                return false;
            number = v;
            haveNumber = true;
            ++i;
        } else {
            haveNumber = digits(number);
        }
        // A colon shows that the number just read was an argument index: "%1:u" takes the second
        // argument, and the specifiers after it go on from there. An index past the arguments
        // fails when takeArg finds nothing.
        if (i < n && Format.at(i) == QLatin1Char(':')) {
            if (!haveNumber)
                number = 0;
            next = size_t(number);
            ++i;
            haveNumber = false;
            number = -1;
        }
        bool left = false;
        if (!haveNumber && i < n && Format.at(i) == QLatin1Char('-')) {
            left = true;
            ++i;
        }
        qint64 width = -1;
        if (haveNumber) {
            width = number;
        } else if (i < n && Format.at(i) == QLatin1Char('*')) {
            quint32 v = 0;
            if (!takeArg(v))
                return false;
            width = v;
            ++i;
        } else if (!digits(width)) {
            width = -1;
        }
        qint64 precision = -1;
        if (i < n && Format.at(i) == QLatin1Char('.')) {
            ++i;
            if (i < n && Format.at(i) == QLatin1Char('*')) {
                quint32 v = 0;
                if (!takeArg(v))
                    return false;
                precision = v;
                ++i;
            } else if (!digits(precision)) {
                precision = 0;
            }
        }
        if (i >= n)
            return false;
        const QChar type = Format.at(i++).toLower();
        if (type != QLatin1Char('d') && type != QLatin1Char('u') && type != QLatin1Char('x'))
            return false;
        quint32 value = 0;
        if (!takeArg(value))
            return false;
        QString text = (type == QLatin1Char('x')) ? QString::number(value, 16).toUpper() : QString::number(value);
        // Precision is the least number of digits, filled with zeros: 5 with ".2" gives "05",
        // while 123 stays "123". Width comes after it and pads with spaces, on the right when the
        // minus was given.
        if (precision > text.size())
            text = QString(precision - text.size(), QLatin1Char('0')) + text;
        if (width > text.size())
            text = left ? text.leftJustified(width) : text.rightJustified(width);
        out += text;
    }
    Out = out;
    return true;
}

// The characters of Text from the 1-based Index, at most Count of them; an
// index below 1 counts from the first character, a count below 1 gives "".
QString CopyText(const QString &Text, qsizetype Index, qsizetype Count) {
    if (Index < 1)
        Index = 1;
    if (Count < 1 || Index > Text.size())
        return QString();
    return Text.mid(Index - 1, Count);
}
}

bool TZYRHourFormulaData::DecodeValue(qint32 aValue, int &aStartDay, int &aStartHour, int &aEndDay,
                                      int &aEndHour) const {
    aStartDay = ZYRHourFormula::StartDay(aValue);
    aStartHour = ZYRHourFormula::StartHour(aValue);
    aEndDay = ZYRHourFormula::EndDay(aValue);
    aEndHour = ZYRHourFormula::EndHour(aValue);
    return true;
}

void TZYRHourFormulaData::Clear() {
    fStartHour = 0;
    fEndHour = 0;
    fStartDay = 1;
    fEndDay = 1;
    fhfName.clear();
}

// The format is fixed and does not depend on fcFormat: 1 hour, 30 minutes and 5 seconds give
// "01h30m05s", and 120 hours take three digits.
QString TZYRCreditData::GetCreditFormatted() const {
    QString text;
    FormatUnsigned(QStringLiteral("%.2uh%.2um%.2us"), {GetHours(), GetMinutes(), GetSeconds()}, text);
    return text;
}

void TZYRCreditData::Clear() {
    fHourFormula_id = 0;
    fCreditValue = 0;
    fCost = 0;
    fHourFormula.clear();
    fCredit_id = 0;
}

void TZYRProductData::Clear() {
    fProduct_id = 0;
    fQuantityPerUnit = 0;
    fUnitCost = 0;
    fProductName.clear();
}

// Takes ownership of the formula. It is stored only when not yet in the list, because two smart
// pointers made from one raw pointer would both delete it. Earlier formulas stay in the list until
// Clear, and null merely leaves no current formula.
void TZYRTarification::SetHourFormmula(TZYRHourFormulaData *Value) {
    if (Value) {
        bool owned = false;
        for (const auto &f : fHourFormulas)
            owned = owned || f.get() == Value;
        if (!owned)
            fHourFormulas.emplace_back(Value);
    }
    fHourFormula = Value;
}

// Takes ownership and returns the credit's index. -1 means null or a credit already held; in the
// second case the tariff still owns it, so the caller must not delete it.
int TZYRTarification::AddCredit(TZYRCreditData *Data) {
    if (!Data)
        return -1;
    for (const auto &c : fCredits)
        if (c.get() == Data)
            return -1;
    fCredits.emplace_back(Data);
    return Count() - 1;
}

TZYRCreditData *TZYRTarification::GetCredit(int i) const {
    return (i >= 0 && i < Count()) ? fCredits[size_t(i)].get() : nullptr;
}

// The current formula points at an object that fHourFormulas owns, so it must not outlast that
// list. Pointers obtained earlier from GetCredit are invalid after this.
bool TZYRTarification::Clear() {
    fHourFormula = nullptr;
    fCredits.clear();
    fHourFormulas.clear();
    return true;
}

// 5445 seconds are passed on as 1, 30 and 45, in this order, so a custom format can pick by index:
// "%1:u" shows the minutes alone. When the format fails, Text keeps its old contents.
bool TZYRCreditUtilities::CreditValueToStr(QString &Text, quint32 Seconds) const {
    const QString format = fcFormat.isEmpty() ? DefaultcFormat() : fcFormat;
    return FormatUnsigned(format, {Seconds / 3600, (Seconds % 3600) / 60, Seconds % 60}, Text);
}

// The letters h, m and s mark the ends of the three numbers: in "01h30m45s" they are characters 3,
// 6 and 9, so the pieces are "01", "30" and "45" and the result is 5445. Without an h the minutes
// start at the first character.
bool TZYRCreditUtilities::StrToCreditValue(const QString &Text, quint32 &Seconds) const {
    if (!fcFormat.isEmpty() || Text.isEmpty())
        return false;
    const QString t = Text.toLower();
    const qsizetype h = t.indexOf(QLatin1Char('h')) + 1; // 1-based, 0 when absent
    const qsizetype m = t.indexOf(QLatin1Char('m')) + 1;
    const qsizetype s = t.indexOf(QLatin1Char('s')) + 1;
    const qint64 hours = ZYRText::ToInt32(CopyText(t, 1, h - 1));
    const qint64 minutes = ZYRText::ToInt32(CopyText(t, h + 1, m - h - 1));
    const qint64 seconds = ZYRText::ToInt32(CopyText(t, m + 1, s - m - 1));
    Seconds = quint32(hours * 3600 + minutes * 60 + seconds);
    return true;
}

bool TZYRCreditUtilities::EncodeCreditCostStr(QString &Text, quint32 Seconds, quint32 Cost) const {
    Text.clear();
    QString credit;
    if (!CreditValueToStr(credit, Seconds))
        return false;
    Text = credit + QStringLiteral(" - ") + QString::number(Cost);
    return true;
}

bool TZYRCreditUtilities::DecodeCreditCostStr(const QString &Text, quint32 &Seconds, quint32 &Cost) const {
    if (!fcFormat.isEmpty() || Text.isEmpty())
        return false;
    quint32 seconds = 0;
    // The whole text goes in, cost included: the search takes the first h, m and s, which come
    // before the dash.
    if (!StrToCreditValue(Text, seconds))
        return false;
    const qsizetype dash = Text.indexOf(QLatin1Char('-')) + 1; // 1-based, 0 when absent
    // In "01h30m45s - 300" the dash is character 11, so the cost starts at 13, after the dash and
    // the space. Ten characters hold the largest quint32, 4294967295.
    const quint32 cost = ZYRText::ToUInt32(CopyText(Text, dash + 2, 10));
    // Set only once both parts are read, so a false return leaves the caller's values alone.
    Seconds = seconds;
    Cost = cost;
    return true;
}
