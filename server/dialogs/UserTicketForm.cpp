/*
 * Shows one database ticket in a fixed-size dialog whose fields can't be edited. ShowTicket calls
 * PrepareTicket, which reads the ticket, copies it, asks for its owner and then has FormShow write
 * the values into the fields; the modal loop starts only when that succeeded. FormShow works from
 * fTicket and fOwnerID alone, so both must be set before it runs. The widgets are built once, and
 * one dialog can show several tickets in turn.
 */
#include "UserTicketForm.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include "ZYRConsole.h"
#include "ZYRConsoleLists.h"
#include "ZYRDataBase.h"
#include "ZYRDateTime.h"
#include "ZYRGuard.h"
#include "ZYRMessages.h"
#include "ZYRUserAccount.h"
#include "ZYRUserTicket.h"

using namespace ZYRMessages;

TfrmUserTicket::TfrmUserTicket(TZYRConsole *aConsole, QWidget *aParent)
    : QDialog(aParent), fConsole(aConsole), fTicket(std::make_unique<TZYRUserTicket>()) {
    setObjectName(QStringLiteral("frmUserTicket"));
    setWindowTitle(QStringLiteral("Ticket"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    // Must exist before the first Field call, which adds its row to it.
    fForm = new QFormLayout;
    EditNumber = Field("EditNumber", QStringLiteral("Numéro"));
    EditHourFormula = Field("EditHourFormula", QStringLiteral("Formule horaire"));
    EditActivationDate = Field("EditActivationDate", QStringLiteral("Date d'activation (vente)"));
    EditCode = Field("EditCode", QStringLiteral("Code"));
    EditCreationDate = Field("EditCreationDate", QStringLiteral("Date de création"));
    EditCredit = Field("EditCredit", QStringLiteral("Crédit courant"));
    EditDaysAllowed = Field("EditDaysAllowed", QStringLiteral("Jours alloués"));
    EditLastUseDate = Field("EditLastUseDate", QStringLiteral("Date de dernière utilisation"));
    EditLastUsePC = Field("EditLastUsePC", QStringLiteral("Dernière machine utilisée"));
    EditLastUseTime = Field("EditLastUseTime", QStringLiteral("Dernier temps d'utilisation"));
    EditCost = Field("EditCost", QStringLiteral("Coût"));
    EditGroup = Field("EditGroup", QStringLiteral("Groupe"));
    EditOwner = Field("EditOwner", QStringLiteral("Générateur"));
    // The row is hidden but not removed: FormShow still fills EditOwner.
    fForm->setRowVisible(EditOwner, false);
    CheckBoxUsed = new QCheckBox(QStringLiteral("Utilisé"), this);
    CheckBoxUsed->setObjectName(QStringLiteral("CheckBoxUsed"));
    CheckBoxDeleted = new QCheckBox(QStringLiteral("Supprimé"), this);
    CheckBoxDeleted->setObjectName(QStringLiteral("CheckBoxDeleted"));
    for (QCheckBox *c : {CheckBoxUsed, CheckBoxDeleted}) {
        // A check box has no read-only state. Ignoring mouse and focus keeps the user from
        // toggling it without the greyed look of a disabled one.
        c->setAttribute(Qt::WA_TransparentForMouseEvents);
        c->setFocusPolicy(Qt::NoFocus);
        fForm->addRow(QString(), c);
    }
    ButtonOk = new QPushButton(QStringLiteral("&Ok"), this);
    ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
    ButtonOk->setDefault(true);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fForm);
    layout->addWidget(ButtonOk, 0, Qt::AlignRight);
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
}

// Defined here because the unique_ptr needs the complete TZYRUserTicket to delete it; the header
// only declares that class.
TfrmUserTicket::~TfrmUserTicket() = default;

QLineEdit *TfrmUserTicket::Field(const char *aName, const QString &aCaption) {
    auto *e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(aName));
    e->setReadOnly(true);
    fForm->addRow(aCaption, e);
    return e;
}

void TfrmUserTicket::mousePressEvent(QMouseEvent *aEvent) {
    // windowHandle() is null until the native window exists. Presses on the check boxes also
    // arrive here, since they let the mouse through, while a line edit keeps its own.
    if (aEvent->button() == Qt::LeftButton && windowHandle())
        windowHandle()->startSystemMove();
    QDialog::mousePressEvent(aEvent);
}

bool TfrmUserTicket::PrepareTicket(quint32 aTicketID) {
    TZYRDataBase *db = fConsole->DataBase();
    std::unique_ptr<TZYRUserTicket> read(db->ReadTicket(aTicketID));
    // On failure the ticket held before, its owner and the fields stay as they were.
    if (!read) {
        Dialog(this, QStringLiteral("Impossible d'afficher ce ticket"), miWarning);
        return false;
    }
    auto ticket = std::make_unique<TZYRUserTicket>();
    ticket->LoadFromStringList(read->SaveToStringList());
    // The identifier is carried over separately from the string list copy.
    ticket->SetTicketID(read->TicketID());
    // The read leaves the owner out: it is asked for on its own.
    fOwnerID = db->TicketOwner(aTicketID);
    ticket->SetOnwerID(fOwnerID);
    // Frees the former ticket, so a pointer obtained earlier from Ticket() is no longer valid.
    fTicket = std::move(ticket);
    setWindowTitle(QStringLiteral("Ticket N°#") + QString::number(aTicketID) + QStringLiteral(". CODE#") +
                   fTicket->Code());
    FormShow();
    return true;
}

// The 0 of a failed read equals QDialog::Rejected, so a caller can't tell it from a dialog closed
// without Ok.
int TfrmUserTicket::ShowTicket(quint32 aTicketID) {
    if (!PrepareTicket(aTicketID))
        return 0;
    return exec();
}

void TfrmUserTicket::FormShow() {
    const TZYRUserTicket *t = fTicket.get();
    // A date of 0 days means "none": the field then gets a text instead of a date.
    const bool sold = ZYRDateTime::ToDays(t->ActivationDate()) != 0;
    const bool used = ZYRDateTime::ToDays(t->LastUseDate()) != 0;
    EditNumber->setText(QString::number(t->TicketID()));
    EditHourFormula->setText(t->HourFormulaName());
    EditActivationDate->setText(sold ? ZYRDateTime::DateTimeToStr(t->ActivationDate()) : QStringLiteral("Non vendu"));
    EditCode->setText(t->Code());
    EditCreationDate->setText(ZYRDateTime::DateTimeToStr(t->CreationDate()));
    EditCredit->setText(ZYRConsoleLists::CreditText(t->Credit()));
    EditDaysAllowed->setText(QString::number(t->DaysAllowed()));
    EditLastUseDate->setText(used ? ZYRDateTime::DateTimeToStr(t->LastUseDate()) : QStringLiteral("Inutilisé"));
    EditLastUsePC->setText(t->LastUsePC() ? t->LastUsePC()->MachineName() : QString());
    EditLastUseTime->setText(ZYRConsoleLists::CreditText(t->LastUseTime()));
    // Stays in the field when the account is missing or its reading throws; the other fields are
    // filled all the same.
    QString owner = QStringLiteral("ERROR");
    try {
        std::unique_ptr<TZYRUserAccount> account(fConsole->DataBase()->ReadAccount(fOwnerID));
        if (account)
            owner = account->FirstName() + QLatin1Char(' ') + account->SecondName();
    } catch (const std::exception &e) {
        ZYRGuard::Log(ZYRGuard::ExceptionText(e), QStringLiteral("TfrmUserTicket.FormShow"));
    }
    EditOwner->setText(owner);
    EditCost->setText(QString::number(t->Cost()));
    EditGroup->setText(t->Group() ? t->Group()->GroupName() : QString());
    CheckBoxUsed->setChecked(t->UsedFlag());
    CheckBoxDeleted->setChecked(t->DeletedFlag());
}
