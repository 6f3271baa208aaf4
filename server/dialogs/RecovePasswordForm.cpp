/*
 * Gives an account a new password once its secret question and answer have been matched. Each
 * showing resets the try count and, unless switched off, reloads the questions; hiding wipes what
 * was typed. ActionRecovePassword checks in a fixed order: question chosen, account found, answer
 * right, new password typed twice, then the write to the database. The combo box and fQuestionIDs
 * are parallel lists filled together, so an index in one must stay valid in the other.
 */
#include "RecovePasswordForm.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ZYRConsole.h"
#include "ZYRDataBase.h"
#include "ZYRGuard.h"
#include "ZYRMessages.h"
#include "ZYRUserAccount.h"

using namespace ZYRMessages;

namespace {
const QString kPlace = QStringLiteral("TfrmRecovePassword.");

// Underlined bright blue under the mouse, plain dark blue otherwise. The constructor sets the
// resting look and eventFilter switches it on Enter and Leave.
void SetLinkLook(QLabel *aLabel, bool aHover) {
    QFont f = aLabel->font();
    f.setUnderline(aHover);
    aLabel->setFont(f);
    QPalette p = aLabel->palette();
    p.setColor(QPalette::WindowText, aHover ? QColor(0, 0, 255) : QColor(0, 0, 128));
    aLabel->setPalette(p);
}
} // namespace

TfrmRecovePassword::TfrmRecovePassword(TZYRConsole *aConsole, QWidget *aParent) : QDialog(aParent), fConsole(aConsole) {
    setObjectName(QStringLiteral("frmRecovePassword"));
    setWindowTitle(QStringLiteral("Récupération du mot de passe"));
    auto *form = new QFormLayout;
    // Each call also adds the form row, so the order of the calls is the order of the fields on
    // screen. A secret field hides its text and takes at most 20 characters.
    auto edit = [this, form](const char *aName, const QString &aCaption, bool aSecret) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(aName));
        if (aSecret) {
            e->setEchoMode(QLineEdit::Password);
            e->setMaxLength(20);
        }
        form->addRow(aCaption, e);
        return e;
    };
    LabeledEditAccountName = edit("LabeledEditAccountName", QStringLiteral("Nom de compte :"), false);
    ComboBoxSecretQuestions = new QComboBox(this);
    ComboBoxSecretQuestions->setObjectName(QStringLiteral("ComboBoxSecretQuestions"));
    form->addRow(QStringLiteral("Question secrète :"), ComboBoxSecretQuestions);
    LabeledEditSecretAnswer = edit("LabeledEditSecretAnswer", QStringLiteral("Réponse secrète :"), false);
    LabeledEditAccountPassword = edit("LabeledEditAccountPassword", QStringLiteral("M&ot de passe :"), true);
    LabeledEditVerifyPassword = edit("LabeledEditVerifyPassword", QStringLiteral("&Vérifier le mot de passe"), true);

    LabelHelp = new QLabel(QStringLiteral("Aide ?"), this);
    LabelHelp->setObjectName(QStringLiteral("LabelHelp"));
    LabelHelp->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so hover and click on the help label are picked out of its
    // events in eventFilter.
    LabelHelp->installEventFilter(this);
    SetLinkLook(LabelHelp, false);
    ButtonRecove = new QPushButton(QStringLiteral("&Récupérer"), this);
    ButtonRecove->setObjectName(QStringLiteral("ButtonRecove"));
    ButtonRecove->setDefault(true);
    ButtonClose = new QPushButton(QStringLiteral("&Fermer"), this);
    ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(LabelHelp);
    buttons->addStretch();
    buttons->addWidget(ButtonRecove);
    buttons->addWidget(ButtonClose);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    ZYRGuard::Connect(ButtonRecove, &QPushButton::clicked, this, kPlace + QStringLiteral("ActionRecovePasswordExecute"),
                      [this]() { ActionRecovePassword(); });
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::reject);
}

QString TfrmRecovePassword::AccountName() const { return LabeledEditAccountName->text(); }
void TfrmRecovePassword::SetAccountName(const QString &aName) { LabeledEditAccountName->setText(aName); }

void TfrmRecovePassword::showEvent(QShowEvent *aEvent) {
    QDialog::showEvent(aEvent);
    ZYRGuard::Run(kPlace + QStringLiteral("FormActivate"), [this]() { FormActivate(); });
}

// Closing, rejecting and hiding a QDialog all pass through here, which makes it the one place that
// wipes the typed answer and passwords.
void TfrmRecovePassword::hideEvent(QHideEvent *aEvent) {
    FormClose();
    QDialog::hideEvent(aEvent);
}

bool TfrmRecovePassword::eventFilter(QObject *aWatched, QEvent *aEvent) {
    if (aWatched == LabelHelp) {
        if (aEvent->type() == QEvent::Enter)
            SetLinkLook(LabelHelp, true);
        else if (aEvent->type() == QEvent::Leave)
            SetLinkLook(LabelHelp, false);
        else if (aEvent->type() == QEvent::MouseButtonRelease)
            ZYRGuard::Run(kPlace + QStringLiteral("LabelHelpClick"), [this]() { LabelHelpClick(); });
    }
    // The label's events are only observed, not consumed: they still go on to the base class and
    // to the label itself.
    return QDialog::eventFilter(aWatched, aEvent);
}

// The try count belongs to one showing of the dialog, so reopening it starts again at 0.
void TfrmRecovePassword::FormActivate() {
    fTryCount = 0;
    if (fRefreshOnActivate)
        ActionRefreshQuestionsList();
}

void TfrmRecovePassword::FormClose() {
    LabeledEditAccountName->clear();
    LabeledEditSecretAnswer->clear();
    LabeledEditAccountPassword->clear();
    LabeledEditVerifyPassword->clear();
    // With index -1 no question is chosen, and ActionRecovePassword refuses to go on until one is
    // picked.
    ComboBoxSecretQuestions->setCurrentIndex(-1);
}

// Empties both lists before filling them in the same loop: entry n of the combo box has its ID at
// position n of fQuestionIDs. The IDs are kept as text and turned back into numbers for the
// comparison.
void TfrmRecovePassword::ActionRefreshQuestionsList() {
    ComboBoxSecretQuestions->clear();
    fQuestionIDs.clear();
    for (const TZYRKeyedName &q : fConsole->DataBase()->SecretQuestionList()) {
        ComboBoxSecretQuestions->addItem(q.Name);
        fQuestionIDs << QString::number(q.ID);
    }
    // Adding to an empty combo box selects its first item, so the choice is taken away again;
    // otherwise the first question would pass for the user's own.
    ComboBoxSecretQuestions->setCurrentIndex(-1);
}

// For input the user can correct: the focus goes to the field concerned and fTryCount is left
// alone.
void TfrmRecovePassword::Refuse(const QString &aText, QWidget *aFocus) {
    Dialog(this, aText, miWarning);
    aFocus->setFocus();
}

void TfrmRecovePassword::ActionRecovePassword() {
    const int question = ComboBoxSecretQuestions->currentIndex();
    // Covers both no choice (-1) and an index past the ID list, so the at(question) call further
    // down stays in range.
    if (question < 0 || question >= fQuestionIDs.size())
        return Refuse(QStringLiteral("Vous devez choisir une question"), ComboBoxSecretQuestions);
    TZYRDataBase *db = fConsole->DataBase();
    // An ID of 0 means the name was not found. That case and a null result of ReadAccount both
    // leave account empty and end in the same message.
    const quint32 id = db->AccountExists(LabeledEditAccountName->text());
    std::unique_ptr<TZYRUserAccount> account;
    if (id != 0)
        account = std::unique_ptr<TZYRUserAccount>(db->ReadAccount(id));
    if (!account)
        return Refuse(QStringLiteral("Ce compte est introuvable"), LabeledEditAccountName);
    // Detached from any parent, the account belongs to the unique_ptr alone, which frees it on
    // every return below.
    account->setParent(nullptr);
    // An account without a stored answer (workstations create such accounts)
    // is never recovered here: an empty answer would open it to anyone.
    const bool matches = account->SecretQuestion() &&
                         account->SecretQuestion()->SecretQuestionID() == fQuestionIDs.at(question).toUInt() &&
                         !account->SecretAnswer().isEmpty() &&
                         LabeledEditSecretAnswer->text().compare(account->SecretAnswer(), Qt::CaseInsensitive) == 0;
    // A wrong question, a missing stored answer and a wrong answer all give this one message.
    // Upper and lower case do not matter in the answer.
    if (!matches) {
        Dialog(this, QStringLiteral("Les informations que vous avez entrées ne vous permettent pas de retrouver le mot de passe"),
               miWarning);
        // The count goes up before the test: with a maximum of 5, the fifth mismatch makes it 5
        // and closes the dialog. reject only hides the window, so the return after it is still
        // needed to leave the method.
        if (++fTryCount >= fMaxTryCount)
            reject();
        return;
    }
    // The new password is looked at only after the answer has matched, so an empty or mistyped one
    // costs no try.
    if (LabeledEditAccountPassword->text().isEmpty())
        return Refuse(QStringLiteral("Un mot de passe est requis"), LabeledEditAccountPassword);
    if (LabeledEditAccountPassword->text() != LabeledEditVerifyPassword->text())
        return Refuse(QStringLiteral("Erreur sur la vérification du mot de passe"), LabeledEditVerifyPassword);
    // This changes only the account in memory; the call below stores it, with afAccountPassword
    // naming the field to write. The dialog stays open whatever the result.
    account->SetAccountPassword(LabeledEditAccountPassword->text());
    if (db->UpdateAccountFields(account.get(), afAccountPassword))
        Dialog(this, QStringLiteral("Enregistrement effectué"), miInformation);
    else
        Dialog(this, QStringLiteral("Une erreur est survenue lors de la mise à jour des informations"), miWarning);
}

void TfrmRecovePassword::LabelHelpClick() {
    Dialog(this,
           QStringLiteral("Pour récupérer votre mot de passe :\r\n"
                          "1. entrez votre nom de compte ;\r\n"
                          "2. choisissez la question secrète indiquée lors de la création du compte ;\r\n"
                          "3. entrez la réponse à cette question ;\r\n"
                          "4. tapez deux fois le nouveau mot de passe ;\r\n"
                          "5. cliquez sur \"&Récupérer\"."),
           miInformation);
}
