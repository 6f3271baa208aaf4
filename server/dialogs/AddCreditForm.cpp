/*
 * Lets the cashier add credit to a ticket or an account, either sold from a tariff or given as
 * bonus minutes. An opener presets the fields and runs the dialog; showing it calls FormActivate,
 * which brings the fields in line with both choices and loads the hour formulas valid now.
 * Choosing a formula loads its credit lines, and ButtonExecuteClick checks the entries and passes
 * seconds and price to Credit. That method does the database step first, then the live session,
 * then the message. fFormulas and fCredits mirror the rows of their combo boxes, so a combo index
 * is also a list index.
 */
#include "AddCreditForm.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "ZYRConsole.h"
#include "ZYRConsolePage.h"
#include "TabSheetSells.h"
#include "ZYRConsoleClock.h"
#include "ZYRDataBase.h"
#include "ZYRGuard.h"
#include "ZYRMessages.h"
#include "ZYRMoneyOperations.h"
#include "ZYRProtocol.h"
#include "ZYRServerConnection.h"
#include "ZYRUserAccount.h"
#include "ZYRUserConnection.h"
#include "ZYRUserSession.h"
#include "ZYRUserTicket.h"

using namespace ZYRMessages;

namespace {
const QString kForm = QStringLiteral("TfrmAddCredit.");
// These values, and the two below, are positions in the combo boxes, so they must keep the order
// in which the constructor lists the items.
enum { kTicket = 0, kAccount = 1 };
enum { kPayant = 0, kBonus = 1 };
} // namespace

TfrmAddCredit::TfrmAddCredit(TZYRConsole *aConsole, QWidget *aParent) : QDialog(aParent), fConsole(aConsole) {
    setObjectName(QStringLiteral("frmAddCredit"));
    setWindowTitle(QStringLiteral("Recharge de crédit"));
    auto combo = [](const QString &aName, const QStringList &aItems) {
        auto *c = new QComboBox;
        c->setObjectName(aName);
        c->addItems(aItems);
        return c;
    };
    ComboBoxUser = combo(QStringLiteral("ComboBoxUser"), {QStringLiteral("TICKET"), QStringLiteral("COMPTE")});
    ComboBoxMode = combo(QStringLiteral("ComboBoxMode"), {QStringLiteral("PAYANT"), QStringLiteral("BONUS")});
    LabeledEditTicketNumber = new QLineEdit;
    LabeledEditTicketNumber->setObjectName(QStringLiteral("LabeledEditTicketNumber"));
    LabeledEditAccountName = new QLineEdit;
    LabeledEditAccountName->setObjectName(QStringLiteral("LabeledEditAccountName"));
    // The ticket and account edits share one row of the form and only one is shown at a time; the
    // form starts on the ticket.
    LabeledEditAccountName->hide();
    ComboBoxHourFormula = combo(QStringLiteral("ComboBoxHourFormula"), {});
    ComboBoxCredit = combo(QStringLiteral("ComboBoxCredit"), {});
    ZYRFitTariffList(ComboBoxCredit);
    SpinEditBonus = new QSpinBox;
    SpinEditBonus->setObjectName(QStringLiteral("SpinEditBonus"));
    // Minutes; ButtonExecuteClick turns them into 60 to 7200 seconds.
    SpinEditBonus->setRange(1, 120);
    SpinEditBonus->setValue(1);
    SpinEditBonus->setEnabled(false);
    ButtonExecute = new QPushButton(QStringLiteral("&Exécuter"));
    ButtonExecute->setObjectName(QStringLiteral("ButtonExecute"));
    ButtonExecute->setDefault(true);
    ButtonClose = new QPushButton(QStringLiteral("&Fermer"));
    ButtonClose->setObjectName(QStringLiteral("ButtonClose"));

    // The widgets above were created without a parent. Adding them to this layout makes them
    // children of the dialog, which then owns and deletes them.
    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("Utilisateur :"), ComboBoxUser);
    form->addRow(QStringLiteral("Mode d'ajout :"), ComboBoxMode);
    auto *who = new QHBoxLayout;
    who->addWidget(LabeledEditTicketNumber);
    who->addWidget(LabeledEditAccountName);
    auto *whoLabel = new QLabel(QStringLiteral("Numéro de ticket :"));
    whoLabel->setObjectName(QStringLiteral("LabelWho"));
    form->addRow(whoLabel, who);
    form->addRow(QStringLiteral("Formule horaire :"), ComboBoxHourFormula);
    form->addRow(QStringLiteral("Crédit :"), ComboBoxCredit);
    form->addRow(QStringLiteral("Bonus (minutes)"), SpinEditBonus);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ButtonExecute);
    buttons->addWidget(ButtonClose);
    form->addRow(buttons);

    using T = TfrmAddCredit;
    // Ties a signal to a member function through ZYRGuard under the handler's full name.
    auto guard = [this](auto *aSender, auto aSignal, const QString &aName, void (T::*aSlot)()) {
        ZYRGuard::Connect(aSender, aSignal, this, kForm + aName, [this, aSlot] { (this->*aSlot)(); });
    };
    // activated is emitted when the user picks an entry, not when code calls setCurrentIndex.
    // Preset therefore does not set these handlers off, and FormActivate has to call them itself.
    guard(ComboBoxUser, &QComboBox::activated, QStringLiteral("ComboBoxUserClick"), &T::ComboBoxUserClick);
    guard(ComboBoxMode, &QComboBox::activated, QStringLiteral("ComboBoxModeClick"), &T::ComboBoxModeClick);
    guard(ComboBoxHourFormula, &QComboBox::activated, QStringLiteral("ComboBoxHourFormulaClick"),
          &T::ComboBoxHourFormulaClick);
    guard(ButtonExecute, &QPushButton::clicked, QStringLiteral("ButtonExecuteClick"), &T::ButtonExecuteClick);
    guard(ButtonClose, &QPushButton::clicked, QStringLiteral("ButtonCloseClick"), &T::ButtonCloseClick);
}

void TfrmAddCredit::showEvent(QShowEvent *aEvent) {
    QDialog::showEvent(aEvent);
    // Runs on show events, thus after Preset has filled the fields and called exec().
    ZYRGuard::Run(kForm + QStringLiteral("FormActivate"), [this] { FormActivate(); });
}

// ------------------------------------------------------------------ openers

void TfrmAddCredit::Preset(int aUser, bool aBonus, const QString &aTicket, const QString &aAccount) {
    // A negative aUser keeps the current choice between ticket and account.
    if (aUser >= 0)
        ComboBoxUser->setCurrentIndex(aUser);
    ComboBoxMode->setCurrentIndex(aBonus ? kBonus : kPayant);
    // The opener decides between sale and bonus, and the user cannot change it; the choice of
    // ticket or account stays open.
    ComboBoxMode->setEnabled(false);
    LabeledEditTicketNumber->setText(aTicket);
    LabeledEditAccountName->setText(aAccount);
    // Blocks until the dialog closes, so the openers return only then.
    exec();
}

bool TfrmAddCredit::OpenForSession(TZYRServerClientConnection *aSlot, bool aBonus) {
    if (!aSlot || !aSlot->UserConnection() || !aSlot->UserConnection()->Session())
        return false;
    TZYRUserSession *session = aSlot->UserConnection()->Session();
    // Stays at -1 for a session that is neither on an account nor on a ticket; the box then opens
    // on its current choice with ticket number 0 and no account name.
    int user = -1;
    QString ticket = QStringLiteral("0"), account;
    if (session->SessionType() == stAccount) {
        user = kAccount;
        account = session->Account()->AccountName();
    } else if (session->SessionType() == stTicket) {
        user = kTicket;
        ticket = QString::number(session->Ticket()->TicketID());
    }
    Preset(user, aBonus, ticket, account);
    // True says that the box was shown, not that credit was added.
    return true;
}

void TfrmAddCredit::OpenForAccount(const QString &aAccountName, bool aBonus) {
    Preset(kAccount, aBonus, QStringLiteral("0"), aAccountName);
}

void TfrmAddCredit::OpenForTicket(const QString &aTicketNumber, bool aBonus) {
    Preset(kTicket, aBonus, aTicketNumber, QString());
}

// --------------------------------------------------------------- the form

void TfrmAddCredit::FormActivate() {
    // The first two calls set which fields are visible and enabled from the preset choices; the
    // formulas are reloaded on each activation because the valid ones depend on the day and hour.
    ComboBoxUserClick();
    ComboBoxModeClick();
    RefreshHourFormulas();
}

void TfrmAddCredit::ComboBoxUserClick() {
    const bool account = ComboBoxUser->currentIndex() == kAccount;
    LabeledEditTicketNumber->setVisible(!account);
    LabeledEditAccountName->setVisible(account);
    // The label is not kept in a member, so it is found by the object name given in the
    // constructor.
    if (auto *label = findChild<QLabel *>(QStringLiteral("LabelWho")))
        label->setText(account ? QStringLiteral("Nom de compte :") : QStringLiteral("Numéro de ticket :"));
}

// Whatever is not the bonus entry counts as a sale, an empty selection included.
bool TfrmAddCredit::Payant() const { return ComboBoxMode->currentIndex() != kBonus; }

void TfrmAddCredit::ComboBoxModeClick() {
    ComboBoxHourFormula->setEnabled(Payant());
    ComboBoxCredit->setEnabled(Payant());
    SpinEditBonus->setEnabled(!Payant());
}

void TfrmAddCredit::RefreshHourFormulas() {
    TZYRDataBase *db = fConsole->DataBase();
    if (!db || !db->Openned())
        return;
    // The console's clock is read once, so the day and the hour belong to the same moment.
    const QDateTime now = fConsole->Clock()->Now();
    const int day = now.date().dayOfWeek(); // 1 = Monday
    const int hour = now.time().hour();
    fFormulas.clear();
    ComboBoxHourFormula->clear();
    // Both ends of each range are included and only the whole hour counts. A formula for days 1 to
    // 5 and hours 8 to 18 is listed on a Monday at 18:59, but not at 19:00 nor on a Saturday.
    for (const TZYRHourFormulaData &f : db->HourFormulas())
        if (f.StartDay() <= day && day <= f.EndDay() && f.StartHour() <= hour && hour <= f.EndHour()) {
            // The list and the combo box grow together: ButtonExecuteClick uses the combo index to
            // read fFormulas.
            fFormulas.append(f);
            ComboBoxHourFormula->addItem(f.hfName());
        }
    // A combo box selects its first item by itself when filled. Clearing the selection makes the
    // user choose, and index -1 is what the checks in ButtonExecuteClick refuse.
    ComboBoxHourFormula->setCurrentIndex(-1);
}

void TfrmAddCredit::ComboBoxHourFormulaClick() { RefreshCredits(); }

void TfrmAddCredit::RefreshCredits() {
    TZYRDataBase *db = fConsole->DataBase();
    if (!db || !db->Openned())
        return;
    // Lines are fetched by the formula's name as shown. They are kept in the order of the combo
    // rows, since the chosen index later reads the credit and the price from fCredits.
    fCredits = db->CreditLines(ComboBoxHourFormula->currentText());
    ComboBoxCredit->clear();
    for (const TZYRCreditData &d : std::as_const(fCredits))
        ComboBoxCredit->addItem(d.CreditFormatted() + QStringLiteral(" - ") + QString::number(d.Cost()));
    ComboBoxCredit->setCurrentIndex(-1);
}

// Empties the entries and both lists together so that no index outlives its list. Credit calls
// this after a success too, so exec() ends as rejected in both cases and its result cannot tell
// whether credit was added.
void TfrmAddCredit::ButtonCloseClick() {
    LabeledEditTicketNumber->clear();
    LabeledEditAccountName->clear();
    fFormulas.clear();
    fCredits.clear();
    ComboBoxHourFormula->clear();
    ComboBoxCredit->clear();
    reject();
}

// Checks run from the till to the user's entries to the database, and the first that fails shows
// one message and stops. Nothing is written before Credit is called, so each early return leaves
// the data as it was.
void TfrmAddCredit::ButtonExecuteClick() {
    auto *sells = fConsole->Page<TTabSheetSells>();
    // The page is also tested for null here because Credit uses it without a test after a sale.
    if (!sells || !sells->TillOpen()) {
        Dialog(this, QStringLiteral("La caisse doit être ouverte pour pouvoir effectuer cette opération"), miWarning);
        ButtonClose->setFocus();
        return;
    }
    const bool account = ComboBoxUser->currentIndex() == kAccount;
    if (account && LabeledEditAccountName->text().isEmpty()) {
        Dialog(this, QStringLiteral("Vous devez entrer un nom de compte"), miWarning);
        LabeledEditAccountName->setFocus();
        return;
    }
    if (!account && LabeledEditTicketNumber->text().isEmpty()) {
        Dialog(this, QStringLiteral("Vous devez entrer un numéro de ticket"), miWarning);
        LabeledEditTicketNumber->setFocus();
        return;
    }
    TZYRDataBase *db = fConsole->DataBase();
    const int formula = ComboBoxHourFormula->currentIndex();
    const int line = ComboBoxCredit->currentIndex();
    bool numberOk = false;
    // Parsed for both kinds of user but judged only for tickets. Text such as 12a, or a number
    // beyond 32 bits such as 4294967296, leaves numberOk false.
    const quint32 ticketId = LabeledEditTicketNumber->text().trimmed().toUInt(&numberOk);
    if (Payant()) {
        // Covers the -1 of an empty selection as well as an index beyond the list, which makes the
        // at() calls further down valid.
        if (formula < 0 || formula >= fFormulas.size()) {
            Dialog(this, QStringLiteral("Formule horaire invalide"), miWarning);
            ComboBoxHourFormula->setFocus();
            return;
        }
        if (line < 0 || line >= fCredits.size()) {
            Dialog(this, QStringLiteral("Valeur de crédit invalide"), miWarning);
            ComboBoxCredit->setFocus();
            return;
        }
        if (!account) {
            if (!numberOk) {
                Dialog(this, QStringLiteral("Numéro de ticket invalide"), miWarning);
                LabeledEditTicketNumber->setFocus();
                return;
            }
            // Stays empty when the ticket cannot be read, so the comparison below stops the sale
            // unless the chosen formula has an empty name too.
            QString ticketFormula;
            if (db && db->Openned()) {
                std::unique_ptr<TZYRUserTicket> ticket(db->ReadTicket(ticketId));
                if (ticket && ticket->TicketID() == ticketId)
                    ticketFormula = ticket->HourFormulaName();
            }
            // A ticket is sold more time only under its own formula, compared without regard to
            // case. Bonuses and accounts skip this test.
            if (ticketFormula.compare(fFormulas.at(formula).hfName(), Qt::CaseInsensitive) != 0) {
                Dialog(this,
                       QStringLiteral("La formule horaire sélectionnée ne correspond pas à la formule horaire du "
                                      "ticket (%1)")
                           .arg(ticketFormula),
                       miWarning);
                ComboBoxCredit->setFocus();
                return;
            }
        }
    }
    // Needed before the account lookup below, and for the paths that did not read a ticket above.
    if (!db || !db->Openned()) {
        Dialog(this, QStringLiteral("ERREUR ! La base de donnée n'est pas prête"), miWarning);
        return;
    }
    // Always in seconds: a bonus of 15 minutes becomes 900 at price 0. In a sale the line index
    // was checked above; in a bonus it may be -1 and is not used.
    const quint32 credit = Payant() ? fCredits.at(line).CreditValue() : quint32(SpinEditBonus->value()) * 60;
    const qint32 price = Payant() ? fCredits.at(line).Cost() : 0;
    if (!account) {
        // A sale has passed this test already; it is repeated for bonuses, which skipped that
        // block.
        if (!numberOk) {
            Dialog(this, QStringLiteral("Numéro de ticket invalide"), miWarning);
            LabeledEditTicketNumber->setFocus();
            return;
        }
        Credit(true, ticketId, credit, price);
        return;
    }
    // The edit holds a name while the credit functions take an ID; 0 means that no account bears
    // the name.
    const quint32 accountId = db->AccountExists(LabeledEditAccountName->text());
    if (accountId == 0) {
        Dialog(this, QStringLiteral("Compte utilisateur introuvable"), miWarning);
        LabeledEditAccountName->setFocus();
        return;
    }
    Credit(false, accountId, credit, price);
}

// Does the database step, then the live session, then the message. The dialog box waits for the
// user, so it is opened only after the transaction has ended.
void TfrmAddCredit::Credit(bool aTicket, quint32 aID, quint32 aCredit, qint32 aPrice) {
    const bool bonus = !Payant();
    const ZYRMoney::TZYRMoneyResult result =
        aTicket ? ZYRMoney::CreditTicket(fConsole->DataBase(), fConsole->Auctions(), aID, aCredit, aPrice, bonus)
                : ZYRMoney::CreditAccount(fConsole->DataBase(), fConsole->Auctions(), aID, aCredit, aPrice, bonus);
    if (result == ZYRMoney::mrDone) {
        // Only a committed change reaches the workstation. The answer is ignored because having no
        // session on the ticket or account is an ordinary case. Only a ticket bonus sends the
        // bonus text; an account bonus sends the same text as a sale.
        ZYRMoney::TellSession(fConsole->ServerConnection(), aTicket, aID, aCredit, true,
                              aTicket && bonus ? ZYRProtocol::c_rplBonusAdded : ZYRProtocol::c_rplCreditAdded);
        // A bonus is not entered as a sale in the till's journal, so the till view is refreshed
        // for sales only.
        if (!bonus)
            fConsole->Page<TTabSheetSells>()->RefreshTillView();
    }
    switch (result) {
    case ZYRMoney::mrDone: {
        const QString text =
            aTicket ? (bonus ? QStringLiteral("Bonus accordé au ticket")
                             : QStringLiteral("Ticket crédité, notez que vous avez 10 minutes pour annuler l'opération "
                                              "en cas d'erreur !"))
                    : (bonus ? QStringLiteral("Compte utilisateur crédité")
                             : QStringLiteral("Compte utilisateur crédité, notez que vous avez 10 minutes pour annuler "
                                              "l'opération en cas d'erreur !"));
        Dialog(this, text, miInformation);
        // Success alone closes the form. The other results leave it open with its entries, so the
        // user can correct them or try again.
        ButtonCloseClick();
        break;
    }
    case ZYRMoney::mrNotFound:
        Dialog(this, aTicket ? QStringLiteral("Ticket introuvable") : QStringLiteral("Compte utilisateur introuvable"),
               miWarning);
        break;
    // The till page was asked before, but the money step makes its own test on the auctions object
    // and the database connection, so this result can still come back.
    case ZYRMoney::mrTillClosed:
        Dialog(this, QStringLiteral("La caisse doit être ouverte pour pouvoir effectuer cette opération"), miWarning);
        break;
    case ZYRMoney::mrFailed:
        Dialog(this, QStringLiteral("Une erreur est survenue au cours de l'opération"), miWarning);
        break;
    }
}
