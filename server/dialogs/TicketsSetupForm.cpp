/*
 * Creates a batch of ticket codes, saves them as tickets and opens their printing. Each showing
 * reloads the formulas, groups and credits. ButtonGenerateClick checks the entries and puts the
 * new codes in MemoCodes, which holds them until ButtonPrintClick reads them back, joins them to
 * the choices then on screen and hands the tickets to the database. The saved IDs go to the print
 * dialog, and the form is cleared for the next batch.
 */
#include "TicketsSetupForm.h"

#include "ZYRConsole.h"
#include "ZYRConsolePage.h"
#include "TicketsPrintReport.h"
#include "ZYRDataBase.h"
#include "ZYRFunctions.h"
#include "ZYRGuard.h"
#include "ZYRMessages.h"
#include "ZYRUserAccount.h"
#include "ZYRUserTicket.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <memory>
#include <vector>

using namespace ZYRMessages;

namespace {
// The most codes one batch may have: 100 is accepted, 101 is refused.
constexpr int c_MaxTickets = 100;
} // namespace

TfrmTicketsSetup::TfrmTicketsSetup(TZYRConsole *aConsole, QWidget *aParent) : QDialog(aParent), fConsole(aConsole) {
    setObjectName(QStringLiteral("frmTicketsSetup"));
    setWindowTitle(QStringLiteral("Création de tickets"));

    // Names the widget and returns it with its own type, so that creating, naming and storing it
    // fit in one statement.
    auto named = [](auto *aWidget, const char *aName) {
        aWidget->setObjectName(QString::fromLatin1(aName));
        return aWidget;
    };
    LabeledEditTicketsNumber = named(new QLineEdit(QStringLiteral("0"), this), "LabeledEditTicketsNumber");
    SpinEditCodeLength = named(new QSpinBox(this), "SpinEditCodeLength");
    // The spin box keeps the length between 5 and 20 by itself, so ButtonGenerateClick does not
    // check it.
    SpinEditCodeLength->setRange(5, 20);
    SpinEditCodeLength->setValue(10);
    ComboBoxStyle = named(new QComboBox(this), "ComboBoxStyle");
    // The order matters: ButtonGenerateClick casts the index straight to TZYRTicketCodeStyle.
    // Moving or inserting an entry must go together with that enumeration.
    ComboBoxStyle->addItems({QStringLiteral("Numérique seul"), QStringLiteral("Alpha. majuscules"),
                             QStringLiteral("Alpha. minuscules"), QStringLiteral("Alpha. maj. et min.")});
    ComboBoxHourFormula = named(new QComboBox(this), "ComboBoxHourFormula");
    ComboBoxCredit = named(new QComboBox(this), "ComboBoxCredit");
    ZYRFitTariffList(ComboBoxCredit);
    SpinEditDaysAllowed = named(new QSpinBox(this), "SpinEditDaysAllowed");
    SpinEditDaysAllowed->setRange(1, 365);
    SpinEditDaysAllowed->setValue(15);
    ComboBoxGroup = named(new QComboBox(this), "ComboBoxGroup");
    Gauge = named(new QProgressBar(this), "Gauge");
    Gauge->setRange(0, 100);
    Gauge->setValue(0);
    MemoCodes = named(new QPlainTextEdit(this), "MemoCodes");
    // Read-only because Codes() takes the tickets back from this text; typing here would change
    // what is saved.
    MemoCodes->setReadOnly(true);
    MemoCodes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ButtonGenerate = named(new QPushButton(QStringLiteral("Générer"), this), "ButtonGenerate");
    ButtonGenerate->setDefault(true);
    ButtonPrint = named(new QPushButton(QStringLiteral("Imprimer"), this), "ButtonPrint");
    // Stays off until codes have been generated, and ButtonClearClick turns it off again.
    ButtonPrint->setEnabled(false);
    ButtonClear = named(new QPushButton(QStringLiteral("Effacer"), this), "ButtonClear");
    ButtonClose = named(new QPushButton(QStringLiteral("Fermer"), this), "ButtonClose");

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Nombre de tickets :"), LabeledEditTicketsNumber);
    form->addRow(QStringLiteral("Longueur d'un code :"), SpinEditCodeLength);
    form->addRow(QStringLiteral("Style :"), ComboBoxStyle);
    form->addRow(QStringLiteral("Formule horaire :"), ComboBoxHourFormula);
    form->addRow(QStringLiteral("Crédit :"), ComboBoxCredit);
    form->addRow(QStringLiteral("Jours alloués :"), SpinEditDaysAllowed);
    form->addRow(QStringLiteral("Groupe :"), ComboBoxGroup);
    form->addRow(QStringLiteral("Progression :"), Gauge);
    form->addRow(QStringLiteral("Liste des codes générés :"), MemoCodes);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton *b : {ButtonGenerate, ButtonPrint, ButtonClear, ButtonClose})
        buttons->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    const QString unit = QStringLiteral("TfrmTicketsSetup.");
    // activated fires only for a choice made by the user, not when code fills the list; that is
    // why FormActivate calls RefreshCredits itself.
    ZYRGuard::Connect(ComboBoxHourFormula, &QComboBox::activated, this,
                      unit + QStringLiteral("ComboBoxHourFormulaClick"), [this] { ComboBoxHourFormulaClick(); });
    ZYRGuard::Connect(ComboBoxGroup, &QComboBox::activated, this, unit + QStringLiteral("ComboBoxHourFormulaClick"),
                      [this] { ComboBoxHourFormulaClick(); });
    ZYRGuard::Connect(ButtonGenerate, &QPushButton::clicked, this, unit + QStringLiteral("ButtonGenerateClick"),
                      [this] { ButtonGenerateClick(); });
    ZYRGuard::Connect(ButtonPrint, &QPushButton::clicked, this, unit + QStringLiteral("ButtonPrintClick"),
                      [this] { ButtonPrintClick(); });
    ZYRGuard::Connect(ButtonClear, &QPushButton::clicked, this, unit + QStringLiteral("ButtonClearClick"),
                      [this] { ButtonClearClick(); });
    ZYRGuard::Connect(ButtonClose, &QPushButton::clicked, this, unit + QStringLiteral("ButtonCloseClick"),
                      [this] { ButtonCloseClick(); });
}

// Reuses the dialog that is already a direct child of aParent, whatever its object name, and
// creates one otherwise. With a null parent each call makes a new dialog, which the caller then
// owns.
TfrmTicketsSetup *TfrmTicketsSetup::Instance(TZYRConsole *aConsole, QWidget *aParent) {
    auto *dialog = aParent ? aParent->findChild<TfrmTicketsSetup *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    return dialog ? dialog : new TfrmTicketsSetup(aConsole, aParent);
}

QStringList TfrmTicketsSetup::Codes() const {
    // Skipping empty parts makes an empty memo give an empty list; a plain split would return one
    // empty code.
    QStringList codes = MemoCodes->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return codes;
}

void TfrmTicketsSetup::showEvent(QShowEvent *aEvent) {
    QDialog::showEvent(aEvent);
    ZYRGuard::Run(QStringLiteral("TfrmTicketsSetup.FormActivate"), [this] { FormActivate(); });
}

// Runs at each showing, so changes made in the database meanwhile appear. The formulas must come
// before the credits, since RefreshCredits reads the formula currently selected.
void TfrmTicketsSetup::FormActivate() {
    RefreshHourFormulas();
    ComboBoxGroup->clear();
    if (TZYRDataBase *db = fConsole->DataBase())
        ComboBoxGroup->addItems(db->GroupNames());
    if (ComboBoxGroup->count() > 0)
        ComboBoxGroup->setCurrentIndex(0);
    RefreshCredits();
}

void TfrmTicketsSetup::RefreshHourFormulas() {
    // Filling an emptied combo box selects its first entry, so a formula is current as soon as
    // there is one.
    ComboBoxHourFormula->clear();
    TZYRDataBase *db = fConsole->DataBase();
    if (db && db->Openned())
        ComboBoxHourFormula->addItems(db->HourFormulaNames());
}

// Lists the credits of the selected formula. Without an open database or a formula the list stays
// empty, and ButtonGenerateClick then refuses to generate.
void TfrmTicketsSetup::RefreshCredits() {
    ComboBoxCredit->clear();
    TZYRDataBase *db = fConsole->DataBase();
    if (!db || !db->Openned() || ComboBoxHourFormula->currentIndex() < 0)
        return;
    // Each entry carries its figures as a list, credit value first and cost second.
    // ButtonPrintClick reads them by position, so the two places must agree; the visible text is
    // never parsed.
    for (const TZYRCreditData &line : db->CreditLines(ComboBoxHourFormula->currentText()))
        ComboBoxCredit->addItem(CreditFormatted(line.CreditValue()) + QStringLiteral(" - ") +
                                    QString::number(line.Cost()),
                                QVariantList{line.CreditValue(), line.Cost()});
}

void TfrmTicketsSetup::ComboBoxHourFormulaClick() { RefreshCredits(); }

void TfrmTicketsSetup::ButtonGenerateClick() {
    bool ok = false;
    // Text that is no number, or too large for an int, leaves ok false. So "150" is reported as
    // too many, while "abc", "0" and "-3" are reported as incorrect.
    const int n = LabeledEditTicketsNumber->text().trimmed().toInt(&ok);
    if (ok && n > c_MaxTickets) {
        Dialog(this, QStringLiteral("Nombre de tickets trop élevé"), miWarning);
        LabeledEditTicketsNumber->setFocus();
        return;
    }
    if (!ok || n <= 0) {
        Dialog(this, QStringLiteral("Nombre de tickets incorrect"), miWarning);
        LabeledEditTicketsNumber->setFocus();
        return;
    }
    if (ComboBoxHourFormula->currentIndex() < 0) {
        Dialog(this, QStringLiteral("Formule horaire incorrecte"), miWarning);
        ComboBoxHourFormula->setFocus();
        return;
    }
    if (ComboBoxCredit->currentIndex() < 0) {
        Dialog(this, QStringLiteral("Formule de crédit incorrecte"), miWarning);
        ComboBoxCredit->setFocus();
        return;
    }
    TZYRTicketsGenerator generator;
    generator.SetDB(fConsole->DataBase());
    // Called while Generate works, with a percentage that goes straight to the gauge, whose range
    // is 0 to 100.
    generator.SetOnProgress([this](QObject *, quint32 aPercent) { Gauge->setValue(int(aPercent)); });
    // The destructor puts the gauge back to 0 however the method ends, by success, failure or
    // exception.
    struct TResetGauge {
        QProgressBar *Gauge;
        ~TResetGauge() { Gauge->setValue(0); }
    } reset{Gauge};
    // Success replaces the codes of an earlier run. A failure leaves the memo and the print button
    // as they were.
    if (generator.Generate(n, SpinEditCodeLength->value(), TZYRTicketCodeStyle(ComboBoxStyle->currentIndex()))) {
        MemoCodes->setPlainText(generator.Codes().join(QLatin1Char('\n')));
        Dialog(this,
               LabeledEditTicketsNumber->text() + QStringLiteral(" codes de tickets uniques générés") +
                   QStringLiteral("\r\nCliquez sur le bouton imprimer pour enregistrer les tickets dans la base de "
                                  "donnée et les imprimer"),
               miInformation);
        ButtonPrint->setEnabled(true);
    } else {
        Dialog(this, QStringLiteral("Une erreur est survenue lors de la génération des tickets"), miWarning);
    }
}

void TfrmTicketsSetup::ButtonPrintClick() {
    TZYRDataBase *db = fConsole->DataBase();
    // Checked again here because the database may have been closed since the codes were generated.
    if (!db || !db->Openned())
        throw EZYRException(QStringLiteral("Database not ready"));
    const QStringList codes = Codes();
    if (codes.isEmpty() || ComboBoxCredit->currentIndex() < 0)
        return;
    // Position 0 is the credit and 1 the cost, as RefreshCredits stored them. The credit, formula,
    // group and days are those selected now, not those shown when the codes were made.
    const QVariantList line = ComboBoxCredit->currentData().toList();
    // tickets owns the objects and batch holds plain pointers to them for AddTickets. Moving a
    // unique_ptr does not move its object, so the pointers stay good until the method ends.
    std::vector<std::unique_ptr<TZYRUserTicket>> tickets;
    QList<TZYRUserTicket *> batch;
    for (const QString &code : codes) {
        auto ticket = std::make_unique<TZYRUserTicket>();
        ticket->SetCode(code);
        ticket->SetCost(line.value(1).toInt());
        ticket->SetCredit(line.value(0).toUInt());
        ticket->SetHourFormulaName(ComboBoxHourFormula->currentText());
        ticket->Group()->SetGroupName(ComboBoxGroup->currentText());
        ticket->SetDaysAllowed(SpinEditDaysAllowed->value());
        batch << ticket.get();
        tickets.push_back(std::move(ticket));
    }
    // With no account logged in to the console, the owner is passed as 0.
    const quint32 owner = fConsole->ServerAccount() ? fConsole->ServerAccount()->AccountID() : 0;
    QList<quint32> ids;
    QString failure;
    // AddTickets can refuse by returning false or by throwing; both are turned into a text so that
    // one block below logs and reports them.
    try {
        if (!db->AddTickets(batch, owner, ids))
            failure = QStringLiteral("un code, le groupe ou la formule a été refusé");
    } catch (const std::exception &e) {
        failure = ZYRGuard::ExceptionText(e);
    }
    if (!failure.isEmpty()) {
        ZYRGuard::Log(failure, QStringLiteral("TfrmTicketsSetup.ButtonPrintClick"));
        Dialog(this, QStringLiteral("Aucun ticket n'a été enregistré : ") + failure, miWarning);
        // Leaves before the clearing, so the codes stay in the memo and the user can change the
        // group or formula and try again.
        return;
    }
    Gauge->setValue(100);
    Dialog(this, QStringLiteral("Tickets enregistrés, le module d'impression va être lancé"), miInformation);
    // Printing is run apart from the saving, since the tickets are already stored by now. The
    // print dialog gets this dialog's parent, which makes it a sibling and lets Instance find it
    // again.
    ZYRGuard::Run(QStringLiteral("TfrmTicketsSetup.ButtonPrintClick"), [&] {
        TfrmPrintTickets *print = TfrmPrintTickets::Instance(fConsole, parentWidget());
        print->SetTickets(ids);
        print->exec();
    });
    // The codes are now saved tickets; clearing them and disabling the button keeps the same batch
    // from being submitted twice.
    ButtonClearClick();
}

// Drops the codes and sets the number to 0, which ButtonGenerateClick refuses, so a new number
// must be typed. The length, style, formula, credit, days and group are kept.
void TfrmTicketsSetup::ButtonClearClick() {
    ButtonPrint->setEnabled(false);
    MemoCodes->clear();
    Gauge->setValue(0);
    LabeledEditTicketsNumber->setText(QStringLiteral("0"));
    LabeledEditTicketsNumber->setFocus();
}

void TfrmTicketsSetup::ButtonCloseClick() {
    // The dialog may be reused through Instance and reject only hides it, so the codes are cleared
    // first.
    ButtonClearClick();
    reject();
}
