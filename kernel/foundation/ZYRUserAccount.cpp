/*
 * Holds a customer account and turns it into lines whose keys begin with "UAt_" and back. Saving
 * writes the account's fields and adds the lines of its group, last-use workstation and secret
 * question behind prefixes; loading clears first, reads the fields by key, then gives each of the
 * three its lines under their former names. The three are held by QPointer, which turns null when
 * another owner frees one: loading then makes a new one, while saving leaves it out. FitToFields
 * is a separate step that loading does not run.
 */
#include "ZYRUserAccount.h"
#include "ZYRDateTime.h"

using namespace ZYRText;

// The three records get this account as parent and are freed with it. The dates are set here
// because Clear does not touch them.
TZYRCustomUserAccount::TZYRCustomUserAccount(QObject *aOwner)
    : QObject(aOwner),
      fSecretQuestion(new TZYRSecretQuestion(this)),
      fGroup(new TZYRGroup(this)),
      fcreationDate(ZYRDateTime::ZeroDateTime()),
      fLastUpdateDate(ZYRDateTime::ZeroDateTime()),
      fLastUseDate(ZYRDateTime::ZeroDateTime()),
      fLastUsePC(new TZYRMachine(this)) {}

QDateTime TZYRCustomUserAccount::DateOrZero(const QDateTime &Value) {
    // A reading that its zone says cannot be (a skipped hour) keeps its day.
    const QDateTime wall = ZYRDateTime::Wall(Value);
    return wall.isValid() ? wall : ZYRDateTime::ZeroDateTime();
}

TZYRGroup *TZYRCustomUserAccount::EnsureGroup() {
    if (!fGroup)
        fGroup = new TZYRGroup(this);
    return fGroup;
}

TZYRMachine *TZYRCustomUserAccount::EnsureLastUsePC() {
    if (!fLastUsePC)
        fLastUsePC = new TZYRMachine(this);
    return fLastUsePC;
}

TZYRSecretQuestion *TZYRCustomUserAccount::EnsureSecretQuestion() {
    if (!fSecretQuestion)
        fSecretQuestion = new TZYRSecretQuestion(this);
    return fSecretQuestion;
}

void TZYRCustomUserAccount::Clear() {
    fActive = false;
    fAccountID = 0;
    fDeletedFlag = false;
    fOld = 0;
    fDaysAllowed = 0;
    fFirstName.clear();
    EnsureSecretQuestion()->Clear();
    fDescription.clear();
    fPseudo.clear();
    fPhone.clear();
    fSecondName.clear();
    fAccountName.clear();
    fAccountPassword.clear();
    fEmail.clear();
    EnsureGroup()->Clear();
    fLastUseTime = 0;
    fCredit = 0;
}

QStringList TZYRCustomUserAccount::SaveToStringList() const {
    QStringList l;
    AddInt(l, QStringLiteral("UAt_Sex"), int(fSex));
    // Loading asks for "UAt_SQt_" here and "UAt_Grp_" for the group, so "UAt_" is only the outer
    // half of the key; the record's own lines bring the rest.
    if (fSecretQuestion)
        AddNested(l, QStringLiteral("UAt_"), fSecretQuestion->SaveToStringList());
    Add(l, QStringLiteral("UAt_SAw"), fSecretAnswer);
    Add(l, QStringLiteral("UAt_SNm"), fSecondName);
    Add(l, QStringLiteral("UAt_Psd"), fPseudo);
    Add(l, QStringLiteral("UAt_Pho"), fPhone);
    AddInt(l, QStringLiteral("UAt_Old"), fOld);
    AddUInt(l, QStringLiteral("UAt_LUT"), fLastUseTime);
    if (fLastUsePC) {
        // Mcn_MNm=PC07 becomes UAt_LUP_MNm=PC07: the workstation's own
        // prefix up to "Mcn" gives way to "UAt_LUP".
        QStringList pc;
        for (const QString &line : fLastUsePC->SaveToStringList()) {
            const qsizetype at = line.indexOf(QLatin1String("Mcn"));
            pc.append(at < 0 ? line : line.mid(at + 3));
        }
        AddNested(l, QStringLiteral("UAt_LUP"), pc);
    }
    AddDateTime(l, QStringLiteral("UAt_CrD"), fcreationDate);
    // UAt_LUD is the last use and UAt_LDD the last update; swapping them on one side would still
    // load without an error.
    AddDateTime(l, QStringLiteral("UAt_LUD"), fLastUseDate);
    AddDateTime(l, QStringLiteral("UAt_LDD"), fLastUpdateDate);
    Add(l, QStringLiteral("UAt_FNm"), fFirstName);
    Add(l, QStringLiteral("UAt_Eml"), fEmail);
    Add(l, QStringLiteral("UAt_Dsc"), fDescription);
    AddBool(l, QStringLiteral("UAt_DFg"), fDeletedFlag);
    AddInt(l, QStringLiteral("UAt_DAw"), fDaysAllowed);
    AddUInt(l, QStringLiteral("UAt_CrT"), fCreditTotal);
    AddUInt(l, QStringLiteral("UAt_Cdt"), fCredit);
    AddBool(l, QStringLiteral("UAt_Ave"), fActive);
    Add(l, QStringLiteral("UAt_APw"), fAccountPassword);
    Add(l, QStringLiteral("UAt_ANm"), fAccountName);
    AddUInt(l, QStringLiteral("UAt_AID"), fAccountID);
    if (fGroup)
        AddNested(l, QStringLiteral("UAt_"), fGroup->SaveToStringList());
    return l;
}

void TZYRCustomUserAccount::LoadFromStringList(const QStringList &List) {
    // Runs before the empty test, so an empty list still clears. What Clear keeps, such as the
    // dates, then stays as it was.
    Clear();
    if (List.isEmpty())
        return;
    // A date is read only when its value is not empty.
    const auto readDate = [&List](const QString &Key, QDateTime &Field) {
        // A missing key gives "" as well, so an absent date keeps the field's former value, not
        // the zero date.
        const QString v = ReadString(List, Key);
        if (!v.isEmpty())
            Field = ToDateTime(v);
    };
    // A missing or malformed number or flag throws from here on, leaving the account cleared and
    // filled only up to that field.
    fSex = TZYRSex(quint8(ReadInt32(List, QStringLiteral("UAt_Sex"))));
    fSecretAnswer = ReadString(List, QStringLiteral("UAt_SAw"));
    fSecondName = ReadString(List, QStringLiteral("UAt_SNm"));
    fPseudo = ReadString(List, QStringLiteral("UAt_Psd"));
    fPhone = ReadString(List, QStringLiteral("UAt_Pho"));
    fOld = ReadInt32(List, QStringLiteral("UAt_Old"));
    readDate(QStringLiteral("UAt_CrD"), fcreationDate);
    // Saved unsigned but read in either spelling: -1 loads as 4294967295 and is written as
    // 4294967295 at the next save.
    fLastUseTime = ReadInt32AsUInt32(List, QStringLiteral("UAt_LUT"));
    readDate(QStringLiteral("UAt_LUD"), fLastUseDate);
    readDate(QStringLiteral("UAt_LDD"), fLastUpdateDate);
    fFirstName = ReadString(List, QStringLiteral("UAt_FNm"));
    fEmail = ReadString(List, QStringLiteral("UAt_Eml"));
    fDescription = ReadString(List, QStringLiteral("UAt_Dsc"));
    fDeletedFlag = ReadBool(List, QStringLiteral("UAt_DFg"));
    fDaysAllowed = ReadInt32(List, QStringLiteral("UAt_DAw"));
    fCreditTotal = ReadInt32AsUInt32(List, QStringLiteral("UAt_CrT"));
    fCredit = ReadInt32AsUInt32(List, QStringLiteral("UAt_Cdt"));
    fActive = ReadBool(List, QStringLiteral("UAt_Ave"));
    fAccountPassword = ReadString(List, QStringLiteral("UAt_APw"));
    fAccountName = ReadString(List, QStringLiteral("UAt_ANm"));
    fAccountID = ReadInt32AsUInt32(List, QStringLiteral("UAt_AID"));

    QStringList pc;
    // Undoes the renaming done by saving: "UAt_LUP_MNm=PC07" loses eight characters and gets
    // "Mcn_" back, giving "Mcn_MNm=PC07".
    for (const QString &line : Nested(List, QStringLiteral("UAt_LUP_"), 8))
        pc.append(QStringLiteral("Mcn_") + line);
    EnsureLastUsePC()->LoadFromStringList(pc);
    // Only four of the eight matched characters go, so the lines of the group and the question
    // keep their own "Grp_" and "SQt_".
    EnsureGroup()->LoadFromStringList(Nested(List, QStringLiteral("UAt_Grp_"), 4));
    EnsureSecretQuestion()->LoadFromStringList(Nested(List, QStringLiteral("UAt_SQt_"), 4));
}

bool TZYRCustomUserAccount::FitToFields() {
    // Measured before the cuts, since afterwards it would be true every time. A name of 21
    // characters gives false and is cut to 20; a description of 60 is cut to 50 without changing
    // the result.
    const bool fits = fAccountName.size() <= c_AccountNameLength && fAccountPassword.size() <= c_AccountPasswordLength;
    fAccountName.truncate(c_AccountNameLength);
    fAccountPassword.truncate(c_AccountPasswordLength);
    fFirstName.truncate(c_AccountFirstNameLength);
    fSecondName.truncate(c_AccountSecondNameLength);
    fPseudo.truncate(c_AccountPseudoLength);
    fEmail.truncate(c_AccountEmailLength);
    fPhone.truncate(c_AccountPhoneLength);
    fDescription.truncate(c_AccountDescriptionLength);
    fSecretAnswer.truncate(c_SecretAnswerLength);
    TZYRSecretQuestion *question = EnsureSecretQuestion();
    if (question->Question().size() > c_SecretQuestionLength)
        question->SetQuestion(question->Question().left(c_SecretQuestionLength));
    return fits;
}

void TZYRUserAccount::SetGroup(TZYRGroup *Value) { ZYRReplaceOwned(this, fGroup, Value); }
void TZYRUserAccount::SetLastUsePC(TZYRMachine *Value) { ZYRReplaceOwned(this, fLastUsePC, Value); }
void TZYRUserAccount::SetSecretQuestion(TZYRSecretQuestion *Value) { ZYRReplaceOwned(this, fSecretQuestion, Value); }
