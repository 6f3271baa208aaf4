/*
 * Builds a modal form for one account and moves values between its controls and a TZYRUserAccount,
 * either to add a new row or to update an existing one. PrepareCreateUser and PrepareUser both
 * begin with ResetControls and then load the lists, so one dialog object can serve many showings.
 * Edits are tracked in two dynamic properties on the controls: a mark set by signals, and the
 * value displayed when the record was loaded. ActionDisplayUser clears the marks and stores those
 * values last, because filling a control can itself set its mark. ButtonSaveClick then turns the
 * remaining differences into a field mask, while ButtonCreateClick validates the entries and fills
 * a fresh account.
 */
#include "UserAccountForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTimer>

#include "ZYRConsole.h"
#include "ZYRConsoleClock.h"
#include "ZYRCredit.h"
#include "ZYRDataBase.h"
#include "ZYRDateTime.h"
#include "ZYRGuard.h"
#include "ZYRMessages.h"
#include "ZYRUserAccount.h"

using namespace ZYRMessages;

namespace {
// Prefix of the handler names given to ZYRGuard::Connect; each handler appends its own name.
const QString kPlace = QStringLiteral("TFrmUserAccount.");
// Dynamic property holding the changed mark: 1 once the control was touched, 0 after a reset. A
// control that never had it reads as 0 too, since an invalid QVariant converts to 0.
const char *const kTag = "Tag";
// The value a control showed when the record was displayed.
const char *const kShown = "ShownValue";

// Gives one comparable value per kind of control, so Changed can treat them alike. Both the stored
// and the current value must come from here, or the comparison would mix types.
QVariant ShownValue(const QWidget *aWidget) {
    if (auto *e = qobject_cast<const QLineEdit *>(aWidget))
        return e->text();
    if (auto *c = qobject_cast<const QCheckBox *>(aWidget))
        return c->isChecked();
    if (auto *s = qobject_cast<const QSpinBox *>(aWidget))
        return s->value();
    // A list is compared by its row, not its text. Text typed into an editable list can therefore
    // differ while this value stays the same.
    if (auto *b = qobject_cast<const QComboBox *>(aWidget))
        return b->currentIndex();
    // Any other widget gives an invalid QVariant, which compares equal to another invalid one and
    // so never counts as changed.
    return {};
}

// ActionDisplayUser sends the credit, the credit total and the last use time through here, so the
// three read in the same format.
QString CreditText(quint32 aSeconds) {
    TZYRCredit credit;
    credit.SetCreditValue(aSeconds);
    return credit.CreditFormatted(c_DefaultCreditFormat);
}
} // namespace

// Builds the controls, then wires the signals. The account starts as an empty object rather than
// null, so ButtonSaveClick can read its key even if no record was ever loaded.
TFrmUserAccount::TFrmUserAccount(TZYRConsole *aConsole, QWidget *aParent)
    : QDialog(aParent), fConsole(aConsole), fAccount(std::make_unique<TZYRUserAccount>()) {
    setObjectName(QStringLiteral("frmUserAccount"));
    setWindowTitle(QStringLiteral("Compte utilisateur"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    // Each box gets a QFormLayout, and Edit and the rows added below cast the layout to that type
    // without a check. A box with another layout would make those casts undefined.
    auto box = [this](const char *aName, const QString &aCaption) {
        auto *b = new QGroupBox(aCaption, this);
        b->setObjectName(QString::fromLatin1(aName));
        b->setLayout(new QFormLayout);
        return b;
    };
    QGroupBox *user = box("GroupBoxUser", QStringLiteral("&Utilisateur"));
    LabeledEditFirstName = Edit("LabeledEditFirstName", QStringLiteral("&Nom :"), 20, user);
    LabeledEditSecondName = Edit("LabeledEditSecondName", QStringLiteral("&Prénom :"), 20, user);
    LabeledEditEmail = Edit("LabeledEditEmail", QStringLiteral("E-&mail :"), 50, user);
    LabeledEditPhone = Edit("LabeledEditPhone", QStringLiteral("&Téléphone :"), 10, user);

    QGroupBox *chat = box("GroupBoxChat", QStringLiteral("&Discussion"));
    LabeledEditPseudo = Edit("LabeledEditPseudo", QStringLiteral("P&seudo :"), 20, chat);
    LabeledEditOld = Edit("LabeledEditOld", QStringLiteral("&Age :"), 2, chat);
    // An age is a whole number of at most two digits.
    LabeledEditOld->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,2}")), this));
    ComboBoxSex = new QComboBox(chat);
    ComboBoxSex->setObjectName(QStringLiteral("ComboBoxSex"));
    // The row number is cast to and from TZYRSex elsewhere, so the order of these captions must
    // follow the order of that enumeration.
    ComboBoxSex->addItems({QStringLiteral("Indéfini"), QStringLiteral("Masculin"), QStringLiteral("Féminin"),
                           QStringLiteral("Les deux")});
    static_cast<QFormLayout *>(chat->layout())->addRow(QStringLiteral("Se&xe :"), ComboBoxSex);
    // Controls not made by Edit have to be added to fControls by hand. One left out would be
    // neither reset between showings nor given a shown value to compare with.
    fControls << ComboBoxSex;
    LabeledEditDescription = Edit("LabeledEditDescription", QStringLiteral("&Description :"), 50, chat);

    QGroupBox *account = box("GroupBoxAccount", QStringLiteral("&Compte"));
    auto *accountForm = static_cast<QFormLayout *>(account->layout());
    LabeledEditAccountName = Edit("LabeledEditAccountName", QStringLiteral("Nom de &compte :"), 20, account);
    LabeledEditAccountPassword = Edit("LabeledEditAccountPassword", QStringLiteral("M&ot de passe :"), 20, account);
    LabeledEditAccountPassword->setEchoMode(QLineEdit::Password);
    LabeledEditVerifyPassword = Edit("LabeledEditVerifyPassword", QStringLiteral("&Vérifier le mot de passe"), 20, account);
    LabeledEditVerifyPassword->setEchoMode(QLineEdit::Password);
    ComboBoxSecretQuestion = new QComboBox(account);
    ComboBoxSecretQuestion->setObjectName(QStringLiteral("ComboBoxSecretQuestion"));
    ComboBoxSecretQuestion->setEditable(true);
    // Pressing Enter on a typed question must not add a row: the rows have to stay parallel to
    // fQuestionIDs.
    ComboBoxSecretQuestion->setInsertPolicy(QComboBox::NoInsert);
    ComboBoxSecretQuestion->lineEdit()->setMaxLength(50);
    LabelSecretQuestion = new QLabel(QStringLiteral("&Question secrète :"), account);
    LabelSecretQuestion->setBuddy(ComboBoxSecretQuestion);
    accountForm->addRow(LabelSecretQuestion, ComboBoxSecretQuestion);
    fControls << ComboBoxSecretQuestion;
    LabeledEditSecretAnswer = Edit("LabeledEditSecretAnswer", QStringLiteral("&Réponse secrète :"), 50, account);
    // Edit lets the form layout create the caption label, so it is fetched back here;
    // SetQuestionFieldsShown has to hide the caption along with its field.
    LabelSecretAnswer = qobject_cast<QLabel *>(accountForm->labelForField(LabeledEditSecretAnswer));
    UpDownDaysAllowed = new QSpinBox(account);
    UpDownDaysAllowed->setObjectName(QStringLiteral("UpDownDaysAllowed"));
    // Zero is a real number of days here. An unlimited account is expressed by the check box and
    // stored as -1, which this range cannot show.
    UpDownDaysAllowed->setRange(0, 366);
    CheckBoxInfiniteDays = new QCheckBox(QStringLiteral("Infini"), account);
    CheckBoxInfiniteDays->setObjectName(QStringLiteral("CheckBoxInfiniteDays"));
    auto *days = new QHBoxLayout;
    days->addWidget(UpDownDaysAllowed);
    days->addWidget(CheckBoxInfiniteDays);
    // The caption's shortcut reaches the arrows' field.
    auto *daysLabel = new QLabel(QStringLiteral("&Jours avant expiration :"), account);
    daysLabel->setBuddy(UpDownDaysAllowed);
    accountForm->addRow(daysLabel, days);
    fControls << UpDownDaysAllowed << CheckBoxInfiniteDays;

    QGroupBox *other = box("GroupBoxOther", QStringLiteral("Autre"));
    LabeledEditAccountID = Edit("LabeledEditAccountID", QStringLiteral("Numéro de compte utilisateur"), 0, other, true);
    CheckBoxActive = new QCheckBox(QStringLiteral("Actif"), other);
    CheckBoxActive->setObjectName(QStringLiteral("CheckBoxActive"));
    static_cast<QFormLayout *>(other->layout())->addRow(QString(), CheckBoxActive);
    fControls << CheckBoxActive;
    LabeledEditCredit = Edit("LabeledEditCredit", QStringLiteral("Crédit"), 0, other, true);
    LabeledEditCreditTotal = Edit("LabeledEditCreditTotal", QStringLiteral("Cumul crédit"), 0, other, true);
    LabeledEditCreationDate = Edit("LabeledEditCreationDate", QStringLiteral("Date de création"), 0, other, true);
    LabeledEditLastUseDate = Edit("LabeledEditLastUseDate", QStringLiteral("Date de dernière utilisation"), 0, other, true);
    LabeledEditLastUseTime = Edit("LabeledEditLastUseTime", QStringLiteral("Temps de dernière utilisation"), 0, other, true);
    LabeledEditLastUsePC = Edit("LabeledEditLastUsePC", QStringLiteral("Dernière machine utilisée"), 0, other, true);
    ComboBoxGroup = new QComboBox(other);
    ComboBoxGroup->setObjectName(QStringLiteral("ComboBoxGroup"));
    static_cast<QFormLayout *>(other->layout())->addRow(QStringLiteral("Groupe d'utilisateurs"), ComboBoxGroup);
    fControls << ComboBoxGroup;

    ButtonCreate = new QPushButton(QStringLiteral("&Créer"), this);
    ButtonCreate->setObjectName(QStringLiteral("ButtonCreate"));
    ButtonSave = new QPushButton(QStringLiteral("&Enregister"), this);
    ButtonSave->setObjectName(QStringLiteral("ButtonSave"));
    ButtonClose = new QPushButton(QStringLiteral("&Fermer"), this);
    ButtonClose->setObjectName(QStringLiteral("ButtonClose"));

    auto *grid = new QGridLayout(this);
    grid->addWidget(user, 0, 0);
    grid->addWidget(chat, 1, 0);
    grid->addWidget(account, 0, 1, 2, 1);
    grid->addWidget(other, 0, 2, 2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonCreate);
    buttons->addWidget(ButtonSave);
    buttons->addWidget(ButtonClose);
    grid->addLayout(buttons, 2, 0, 1, 3);

    // The changed marks: text fields on every change, lists and boxes on a click.
    for (QWidget *w : std::as_const(fControls)) {
        if (auto *e = qobject_cast<QLineEdit *>(w))
            connect(e, &QLineEdit::textChanged, this, [this, e]() { Mark(e); });
    }
    // activated fires only when the user picks a row, so setCurrentIndex in the fill methods
    // leaves this list and the group list unmarked.
    connect(ComboBoxSex, &QComboBox::activated, this, [this]() { Mark(ComboBoxSex); });
    connect(ComboBoxGroup, &QComboBox::activated, this, [this]() { Mark(ComboBoxGroup); });
    // Unlike activated, this signal also reports typed text, which an editable list needs. It
    // fires on changes made by code as well, as does valueChanged of the days field.
    connect(ComboBoxSecretQuestion, &QComboBox::currentTextChanged, this, [this]() { Mark(ComboBoxSecretQuestion); });
    connect(CheckBoxActive, &QCheckBox::clicked, this, [this]() { Mark(CheckBoxActive); });
    connect(UpDownDaysAllowed, &QSpinBox::valueChanged, this, [this]() { Mark(UpDownDaysAllowed); });
    ZYRGuard::Connect(CheckBoxInfiniteDays, &QCheckBox::clicked, this, kPlace + QStringLiteral("CheckBoxInfiniteDaysClick"),
                      [this]() { CheckBoxInfiniteDaysClick(); });
    ZYRGuard::Connect(ButtonCreate, &QPushButton::clicked, this, kPlace + QStringLiteral("ButtonCreateClick"),
                      [this]() { ButtonCreateClick(); });
    ZYRGuard::Connect(ButtonSave, &QPushButton::clicked, this, kPlace + QStringLiteral("ButtonSaveClick"),
                      [this]() { ButtonSaveClick(); });
    // Closing goes through reject, so exec returns 0 and nothing is written.
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::reject);
}

// Defaulted here and not in the header, where TZYRUserAccount is only declared: the unique_ptr
// needs the complete type to delete it.
TFrmUserAccount::~TFrmUserAccount() = default;

// Creates a text field, adds it as a captioned row to the form layout of aBox and registers it in
// fControls. The box owns the field. A aMaxLength of 0 keeps the default limit of QLineEdit, as
// used for the read-only fields.
QLineEdit *TFrmUserAccount::Edit(const char *aName, const QString &aCaption, int aMaxLength, QWidget *aBox,
                                 bool aReadOnly) {
    auto *e = new QLineEdit(aBox);
    e->setObjectName(QString::fromLatin1(aName));
    if (aMaxLength > 0)
        e->setMaxLength(aMaxLength);
    e->setReadOnly(aReadOnly);
    static_cast<QFormLayout *>(aBox->layout())->addRow(aCaption, e);
    fControls << e;
    return e;
}

void TFrmUserAccount::Mark(QWidget *aWidget) { aWidget->setProperty(kTag, 1); }
bool TFrmUserAccount::Marked(QWidget *aWidget) const { return aWidget->property(kTag).toInt() == 1; }

// The focus request is queued with a zero timer, so it runs once the event loop is back and the
// dialog has finished showing. The field is also the timer's context: if it is destroyed first,
// the call is dropped.
void TFrmUserAccount::showEvent(QShowEvent *aEvent) {
    QDialog::showEvent(aEvent);
    // FormActivate: the first field takes the focus.
    QTimer::singleShot(0, LabeledEditFirstName, qOverload<>(&QWidget::setFocus));
}

// Brings the controls back to a neutral state whatever the previous showing left. It must run
// before a Prepare method disables or fills anything, since it enables every registered control
// and empties the fields.
void TFrmUserAccount::ResetControls() {
    for (QWidget *w : std::as_const(fControls)) {
        // An earlier ActionDisplayUser may have disabled the password fields and the days field,
        // and an earlier Prepare call the group list.
        w->setEnabled(true);
        w->setProperty(kTag, 0);
        if (auto *e = qobject_cast<QLineEdit *>(w))
            e->clear();
        else if (auto *c = qobject_cast<QCheckBox *>(w))
            c->setChecked(false);
        else if (auto *s = qobject_cast<QSpinBox *>(w))
            s->setValue(s->minimum());
    }
    ComboBoxSecretQuestion->setEditText(QString());
    ComboBoxSex->setCurrentIndex(int(sMale));
    // Clearing a filled field or moving the days value emits the signals that call Mark, so the
    // marks are cleared once more after the last change.
    for (QWidget *w : std::as_const(fControls))
        w->setProperty(kTag, 0);
}

void TFrmUserAccount::SetQuestionFieldsShown(bool aShown) {
    LabelSecretQuestion->setVisible(aShown);
    ComboBoxSecretQuestion->setVisible(aShown);
    LabelSecretAnswer->setVisible(aShown);
    LabeledEditSecretAnswer->setVisible(aShown);
}

// Reloads the question and group lists from the database. With the database closed it returns
// early and leaves lists and keys as they were; if they were never loaded, ButtonCreateClick then
// refuses for want of a group.
void TFrmUserAccount::ActionRefreshData() {
    TZYRDataBase *db = fConsole->DataBase();
    if (!db->Openned())
        return;
    // Refills a list together with its keys, so that row n of the list belongs to entry n of aIDs.
    // ButtonCreateClick and ButtonSaveClick rely on this to turn the chosen group row into a key.
    auto fill = [](QComboBox *aList, QStringList &aIDs, const QList<TZYRKeyedName> &aRows, bool aKeepText) {
        // Row and text are read first because clear() wipes both.
        const int index = aList->currentIndex();
        const QString text = aList->currentText();
        aList->clear();
        aIDs.clear();
        for (const TZYRKeyedName &row : aRows) {
            aList->addItem(row.Name);
            aIDs << QString::number(row.ID);
        }
        // The selection is kept by position. Row 2 of a list that now has 5 rows stays row 2; if
        // only 2 rows remain, 2 < 2 fails and nothing is selected. The explicit -1 matters because
        // adding to an empty list selects its first row.
        aList->setCurrentIndex(index < aList->count() ? index : -1);
        // No row was selected, so the text was typed freely; it is put back, as the refill has
        // overwritten it.
        if (aKeepText && index < 0)
            aList->setEditText(text);
    };
    fill(ComboBoxSecretQuestion, fQuestionIDs, db->SecretQuestionList(), true);
    fill(ComboBoxGroup, fGroupIDs, db->GroupList(), false);
}

// Sets the defaults of a new account: no question, the first group, 30 days. fAccount is left
// alone here, since ButtonCreateClick builds its own.
void TFrmUserAccount::PrepareCreateUser(bool aAdmin) {
    ResetControls();
    ButtonCreate->show();
    ButtonSave->hide();
    SetQuestionFieldsShown(true);
    ActionRefreshData();
    ComboBoxSecretQuestion->setCurrentIndex(-1);
    ComboBoxSecretQuestion->setEditText(QString());
    // This has to follow ResetControls, which enables the list. Without aAdmin the user cannot
    // leave the first group, and with no groups the row is -1, which ButtonCreateClick refuses.
    ComboBoxGroup->setEnabled(aAdmin);
    ComboBoxGroup->setCurrentIndex(ComboBoxGroup->count() > 0 ? 0 : -1);
    UpDownDaysAllowed->setValue(30);
    LabeledEditLastUsePC->setText(QStringLiteral("Non défini"));
    for (QWidget *w : std::as_const(fControls))
        w->setProperty(kTag, 0);
}

// Returns the result of exec: 1 after ButtonCreateClick has stored the account, 0 when the dialog
// is closed without that.
int TFrmUserAccount::ShowCreateUser(bool aAdmin) {
    PrepareCreateUser(aAdmin);
    return exec();
}

// Loads the record and fills the form, returning false after a message when the record is absent
// or reading throws. The lists are refreshed before ActionDisplayUser, which looks the group up by
// name among the rows.
bool TFrmUserAccount::PrepareUser(quint32 aAccountID, bool aAdmin) {
    ResetControls();
    ButtonCreate->hide();
    ButtonSave->show();
    SetQuestionFieldsShown(false);
    ActionRefreshData();
    ComboBoxGroup->setEnabled(aAdmin);
    fUserID = aAccountID;
    // The form never shows (nor saves onto) a record it could not read.
    fAccount = std::make_unique<TZYRUserAccount>();
    try {
        std::unique_ptr<TZYRUserAccount> read(fConsole->DataBase()->ReadAccount(aAccountID));
        if (!read) {
            Dialog(this, QStringLiteral("User not found in database"), miInformation);
            return false;
        }
        // The unique_ptr must be the only owner: a QObject parent would delete the record a second
        // time.
        read->setParent(nullptr);
        fAccount = std::move(read);
    } catch (const std::exception &e) {
        Dialog(this, ZYRGuard::ExceptionText(e), miWarning);
        return false;
    }
    ActionDisplayUser();
    return true;
}

int TFrmUserAccount::ShowUser(quint32 aAccountID, bool aAdmin) {
    if (!PrepareUser(aAccountID, aAdmin))
        return 0;
    return exec();
}

// Copies fAccount into the controls, then takes the result as the baseline for Changed. The group
// list must already be loaded.
void TFrmUserAccount::ActionDisplayUser() {
    const TZYRUserAccount *a = fAccount.get();
    LabeledEditFirstName->setText(a->FirstName());
    LabeledEditSecondName->setText(a->SecondName());
    LabeledEditEmail->setText(a->Email());
    LabeledEditPhone->setText(a->Phone());
    LabeledEditPseudo->setText(a->Pseudo());
    LabeledEditOld->setText(QString::number(a->Old()));
    ComboBoxSex->setCurrentIndex(int(a->Sex()));
    LabeledEditDescription->setText(a->Description());
    LabeledEditAccountName->setText(a->AccountName());
    LabeledEditAccountPassword->clear();
    LabeledEditVerifyPassword->clear();
    // A loaded record never has its password edited here; the two fields stay disabled until the
    // next ResetControls.
    LabeledEditAccountPassword->setEnabled(false);
    LabeledEditVerifyPassword->setEnabled(false);
    ComboBoxSecretQuestion->setEditText(a->SecretQuestion() ? a->SecretQuestion()->Question() : QString());
    LabeledEditSecretAnswer->setText(a->SecretAnswer());
    // A negative number of days means no expiry. For -1 the box is ticked and the days field is
    // disabled, still at the 0 that ResetControls gave it; for 30 the box is clear and the field
    // shows 30.
    CheckBoxInfiniteDays->setChecked(a->DaysAllowed() < 0);
    UpDownDaysAllowed->setEnabled(a->DaysAllowed() >= 0);
    if (a->DaysAllowed() >= 0)
        UpDownDaysAllowed->setValue(a->DaysAllowed());
    LabeledEditAccountID->setText(QString::number(a->AccountID()));
    CheckBoxActive->setChecked(a->Active());
    LabeledEditCredit->setText(CreditText(a->Credit()));
    LabeledEditCreditTotal->setText(CreditText(a->CreditTotal()));
    LabeledEditLastUseTime->setText(CreditText(a->LastUseTime()));
    LabeledEditCreationDate->setText(ZYRDateTime::DateTimeToStr(a->CreationDate()));
    LabeledEditLastUseDate->setText(ZYRDateTime::DateTimeToStr(a->LastUseDate()));
    LabeledEditLastUsePC->setText(a->LastUsePC() ? a->LastUsePC()->MachineName() : QString());
    // findText gives -1 when the group is no longer in the list. The list then shows no choice,
    // and the stored group stays unless the user picks one.
    ComboBoxGroup->setCurrentIndex(a->Group() ? ComboBoxGroup->findText(a->Group()->GroupName()) : -1);
    // What the record holds is not a change: only the user's edits are
    // marked, and only they are saved. A text longer than its field (one
    // written by a workstation) stays whole unless the user edits it.
    for (QWidget *w : std::as_const(fControls)) {
        w->setProperty(kTag, 0);
        // The baseline is read back from the control, not from the record, because a control may
        // cut or clamp what it receives. A record of 400 days shows as 366; 366 is also what is
        // stored, so the 400 is not overwritten by a save that leaves the days alone.
        w->setProperty(kShown, ShownValue(w));
    }
}

// Runs on clicks only. setChecked does not emit clicked, which is why ActionDisplayUser enables or
// disables the days field itself.
void TFrmUserAccount::CheckBoxInfiniteDaysClick() {
    Mark(CheckBoxInfiniteDays);
    UpDownDaysAllowed->setEnabled(!CheckBoxInfiniteDays->isChecked());
}

void TFrmUserAccount::Refuse(const QString &aText, QWidget *aFocus) {
    Dialog(this, aText, miInformation);
    aFocus->setFocus();
}

// Checks the entries one by one, stopping at the first failure with the focus on the field to
// correct. Only then does it build the account and add it. The database lookup comes last, after
// the checks that need no query.
void TFrmUserAccount::ButtonCreateClick() {
    TZYRDataBase *db = fConsole->DataBase();
    // A name is kept without the blanks around it: "  fatou  " is "fatou",
    // taken when "fatou" is; a name of blanks only is no name.
    const QString name = LabeledEditAccountName->text().trimmed();
    if (name != LabeledEditAccountName->text())
        LabeledEditAccountName->setText(name);
    if (name.isEmpty())
        return Refuse(QStringLiteral("Le nom de compte est requis"), LabeledEditAccountName);
    if (LabeledEditAccountPassword->text().isEmpty())
        return Refuse(QStringLiteral("Un mot de passe est requis"), LabeledEditAccountPassword);
    if (LabeledEditAccountPassword->text() != LabeledEditVerifyPassword->text())
        return Refuse(QStringLiteral("Erreur sur la vérification du mot de passe"), LabeledEditVerifyPassword);
    if (ComboBoxSecretQuestion->currentText().isEmpty())
        return Refuse(QStringLiteral("Vous devez indiquer une question secrète"), ComboBoxSecretQuestion);
    const int group = ComboBoxGroup->currentIndex();
    // The row is also checked against fGroupIDs, as it is used as an index into it below.
    if (group < 0 || group >= fGroupIDs.size())
        return Refuse(QStringLiteral("Vous devez choisir un groupe d'utilisateurs"), ComboBoxGroup);
    // A non-zero answer means that the name is taken. The trimmed name is used both here and in
    // SetAccountName, so what is tested is what is stored.
    if (db->AccountExists(name) != 0)
        return Refuse(QStringLiteral("Ce nom de compte est déjà utilisé, veuillez en choisir un autre"),
                      LabeledEditAccountName);

    fAccount = std::make_unique<TZYRUserAccount>();
    TZYRUserAccount *a = fAccount.get();
    a->Group()->SetGroupID(fGroupIDs.at(group).toUInt());
    a->Group()->SetGroupName(ComboBoxGroup->currentText());
    a->LastUsePC()->SetMachineID(1);
    a->SecretQuestion()->SetQuestion(ComboBoxSecretQuestion->currentText());
    a->SetFirstName(LabeledEditFirstName->text());
    a->SetSecondName(LabeledEditSecondName->text());
    a->SetEmail(LabeledEditEmail->text());
    a->SetPhone(LabeledEditPhone->text());
    a->SetPseudo(LabeledEditPseudo->text());
    // An age left blank is not set at all, so the account keeps the value it was constructed with.
    if (!LabeledEditOld->text().isEmpty())
        a->SetOld(LabeledEditOld->text().toInt());
    // With no row selected the index is -1, which is raised to 0, the first entry.
    a->SetSex(TZYRSex(qBound(0, ComboBoxSex->currentIndex(), int(sCouple))));
    a->SetDescription(LabeledEditDescription->text());
    a->SetAccountName(name);
    a->SetAccountPassword(LabeledEditAccountPassword->text());
    a->SetSecretAnswer(LabeledEditSecretAnswer->text());
    // The check box wins over the number: ticked stores -1 even if the field still shows 30.
    a->SetDaysAllowed(CheckBoxInfiniteDays->isChecked() ? -1 : UpDownDaysAllowed->value());
    a->SetActive(CheckBoxActive->isChecked());
    a->SetCredit(0);
    a->SetCreditTotal(0);
    a->SetLastUseDate(ZYRDateTime::ZeroDateTime());
    a->SetLastUseTime(0);
    a->SetDeletedFlag(false);
    // The clock is read once, so the creation and last update dates of a new account are
    // identical.
    const QDateTime now = fConsole->Clock()->Now();
    a->SetCreationDate(now);
    a->SetLastUpdateDate(now);
    if (db->AddAccount(a)) {
        Dialog(this, QStringLiteral("Le nouveau compte d'utilisateur a été créé"), miInformation);
        accept();
    } else {
        // The dialog stays open with its entries, so the user can correct them and try again.
        Dialog(this, QStringLiteral("Le compte utilisateur n'a pas pu être crée"), miWarning);
    }
}

// Both conditions count. A name edited and then typed back as it was is marked but equal, so it is
// not written. A list row moved by ActionRefreshData differs but is not marked, so it is not taken
// for an edit.
bool TFrmUserAccount::Changed(QWidget *aWidget) const {
    return Marked(aWidget) && ShownValue(aWidget) != aWidget->property(kShown);
}

// Collects the changed controls into fAccount and a matching mask, then has the database write the
// fields of that mask.
void TFrmUserAccount::ButtonSaveClick() {
    TZYRUserAccount *a = fAccount.get();
    // Stops a save onto the wrong row. After a failed PrepareUser the account is a blank one that
    // does not carry the requested key, and a SetUserId(7) made while account 5 is displayed is
    // refused as well.
    if (a->AccountID() == 0 || a->AccountID() != fUserID) {
        Dialog(this, QStringLiteral("Une erreur est survenue lors de la mise à jour des informations"), miWarning);
        return;
    }
    // Only the fields the user changed are written: the rest of the row
    // (credit and use that a session wrote meanwhile, a password recovered,
    // long texts) stays as it is.
    TZYRAccountFields fields;
    // Sets the value and its flag together, through a pointer to the setter, so a field cannot be
    // changed in the account without being named in the mask.
    auto text = [&](QLineEdit *aEdit, TZYRAccountField aField, void (TZYRUserAccount::*aSet)(const QString &)) {
        if (Changed(aEdit)) {
            (a->*aSet)(aEdit->text());
            fields |= aField;
        }
    };
    text(LabeledEditFirstName, afFirstName, &TZYRUserAccount::SetFirstName);
    text(LabeledEditSecondName, afSecondName, &TZYRUserAccount::SetSecondName);
    text(LabeledEditEmail, afEmail, &TZYRUserAccount::SetEmail);
    text(LabeledEditPhone, afPhone, &TZYRUserAccount::SetPhone);
    text(LabeledEditPseudo, afPseudo, &TZYRUserAccount::SetPseudo);
    text(LabeledEditDescription, afDescription, &TZYRUserAccount::SetDescription);
    text(LabeledEditSecretAnswer, afSecretAnswer, &TZYRUserAccount::SetSecretAnswer);
    if (Changed(LabeledEditOld)) {
        a->SetOld(LabeledEditOld->text().toInt()); // digits only: empty is 0
        fields |= afOld;
    }
    // Row -1 is no value of TZYRSex, so an empty selection leaves the stored one.
    if (Changed(ComboBoxSex) && ComboBoxSex->currentIndex() >= 0) {
        a->SetSex(TZYRSex(ComboBoxSex->currentIndex()));
        fields |= afSex;
    }
    // Two controls feed one stored value, so a change in either rewrites it. Going from 30 days to
    // unlimited changes only the box and gives -1; clearing the box again before saving matches
    // the baseline and writes nothing.
    if (Changed(CheckBoxInfiniteDays) || Changed(UpDownDaysAllowed)) {
        a->SetDaysAllowed(CheckBoxInfiniteDays->isChecked() ? -1 : UpDownDaysAllowed->value());
        fields |= afDaysAllowed;
    }
    if (Changed(CheckBoxActive)) {
        a->SetActive(CheckBoxActive->isChecked());
        fields |= afActive;
    }
    const int group = ComboBoxGroup->currentIndex();
    if (Changed(ComboBoxGroup) && group >= 0 && group < fGroupIDs.size()) {
        a->Group()->SetGroupID(fGroupIDs.at(group).toUInt());
        a->Group()->SetGroupName(ComboBoxGroup->currentText());
        fields |= afGroup;
    }
    if (fConsole->DataBase()->UpdateAccountFields(a, fields)) {
        Dialog(this, QStringLiteral("Enregistrement effectué"), miInformation);
        accept();
    } else {
        // Marks and baselines are untouched by a failed update, so another click on the button
        // gathers the same fields again.
        Dialog(this, QStringLiteral("Une erreur est survenue lors de la mise à jour des informations"), miWarning);
    }
}
