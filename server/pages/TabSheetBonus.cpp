/*
 * Shows two boxes side by side: the history of the bonuses given by each account, and the settings
 * of the automatic bonus. Settings travel from the server configuration to the controls in
 * InitPage, and back in Button1Click. The history travels from the database through
 * ActionBonnusRefreshExecute, which fills the list of givers, then through ShowGiverBonuses, which
 * fills the rows of the chosen one. Both clearing handlers delete in the database first and then
 * run the refresh action, so the screen is rebuilt from what is stored. User actions reach their
 * handlers through ZYRGuard, and fGiversRead records that the givers were read at least once.
 */
#include "TabSheetBonus.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "AddCreditForm.h"
#include "ZYRConsole.h"
#include "ZYRConsoleLists.h"
#include "ZYRDataBase.h"
#include "ZYRDateTime.h"
#include "ZYRGuard.h"
#include "ZYRMessages.h"
#include "ZYRServerConfig.h"

using namespace ZYRMessages;

namespace {
// Put before a handler's name to form the name given to ZYRGuard, for instance
// "TfrmServer.Button1Click".
const QString kForm = QStringLiteral("TfrmServer.");
const QString kNotReady = QStringLiteral("Base de donnée non prête");
const QString kConfirm = QStringLiteral("Souhaitez-vous vraiment exécuter cette action ?");
} // namespace

TTabSheetBonus::TTabSheetBonus(TZYRConsole *aConsole, QWidget *aParent)
    : TZYRConsolePage(aConsole, QStringLiteral("TabSheetBonus"), aParent) {
    // The object name lets a widget be found with findChild(), so it is set to the same text as
    // the member that holds it.
    auto named = [](QWidget *w, const char *aName) {
        w->setObjectName(QString::fromLatin1(aName));
        return w;
    };
    // The page is only the first parent: adding the box to a group's layout moves it into that
    // group. QSpinBox clamps to its range, so a stored value of 150 would show as 100.
    auto spin = [this, &named](const char *aName) {
        auto *s = new QSpinBox(this);
        named(s, aName);
        s->setRange(0, 100);
        return s;
    };
    // --------------------------------------------------------- settings
    auto *settings = new QGroupBox(QStringLiteral("Bonus automatiques"), this);
    CheckBoxAutomaticFrees = new QCheckBox(QStringLiteral("Autoriser les bonus automatiques"), settings);
    named(CheckBoxAutomaticFrees, "CheckBoxAutomaticFrees");
    // Radio buttons with the same parent exclude each other. The frequency and the value therefore
    // each need a group box of their own, or choosing "Fixe" would uncheck "Mensuelle".
    auto *frequency = new QGroupBox(QStringLiteral("Fréquence"), settings);
    RadioButton2WeeklyFree = new QRadioButton(QStringLiteral("Bimensuelle"), frequency);
    named(RadioButton2WeeklyFree, "RadioButton2WeeklyFree");
    RadioButtonMonthlyFree = new QRadioButton(QStringLiteral("Mensuelle"), frequency);
    named(RadioButtonMonthlyFree, "RadioButtonMonthlyFree");
    RadioButton2MonthlyFree = new QRadioButton(QStringLiteral("Bimestrielle"), frequency);
    named(RadioButton2MonthlyFree, "RadioButton2MonthlyFree");
    RadioButtonEveryFree = new QRadioButton(QStringLiteral("Chaque"), frequency);
    named(RadioButtonEveryFree, "RadioButtonEveryFree");
    UpDownDaysFree = spin("UpDownDaysFree");
    // Starting choice only; InitPage replaces it with the stored one.
    RadioButtonMonthlyFree->setChecked(true);
    auto *fl = new QGridLayout(frequency);
    fl->addWidget(RadioButton2WeeklyFree, 0, 0);
    fl->addWidget(RadioButtonMonthlyFree, 1, 0);
    fl->addWidget(RadioButton2MonthlyFree, 2, 0);
    fl->addWidget(RadioButtonEveryFree, 3, 0);
    fl->addWidget(UpDownDaysFree, 3, 1);
    fl->addWidget(new QLabel(QStringLiteral("Jours"), frequency), 3, 2);

    auto *value = new QGroupBox(QStringLiteral("Valeur"), settings);
    RadioButtonFixedFree = new QRadioButton(QStringLiteral("Fixe"), value);
    named(RadioButtonFixedFree, "RadioButtonFixedFree");
    UpDownFixedFreeValue = spin("UpDownFixedFreeValue");
    RadioButtonPercentFree = new QRadioButton(QStringLiteral("Pourcentage"), value);
    named(RadioButtonPercentFree, "RadioButtonPercentFree");
    UpDownPercentFreeValue = spin("UpDownPercentFreeValue");
    RadioButtonPercentFree->setChecked(true);
    auto *vl = new QGridLayout(value);
    vl->addWidget(RadioButtonFixedFree, 0, 0);
    vl->addWidget(UpDownFixedFreeValue, 0, 1);
    vl->addWidget(new QLabel(QStringLiteral("Minutes"), value), 0, 2);
    vl->addWidget(RadioButtonPercentFree, 1, 0);
    vl->addWidget(UpDownPercentFreeValue, 1, 1);
    vl->addWidget(new QLabel(QStringLiteral("% du cumul"), value), 1, 2);

    auto *messageLabel = new QLabel(QStringLiteral("Message affiché lors de l'attribution du bonus :"), settings);
    MemoFreeGivenMessage = new QPlainTextEdit(settings);
    named(MemoFreeGivenMessage, "MemoFreeGivenMessage");
    // The message and its label are hidden but stay in use: InitPage fills the editor and
    // Button1Click writes it back, so saving the other settings keeps the message that was loaded.
    messageLabel->hide();
    MemoFreeGivenMessage->hide();
    Button1 = new QPushButton(QStringLiteral("Enregistrer"), settings);
    named(Button1, "Button1");
    Button1->setToolTip(QStringLiteral("enregistrer le paramétrage des bonus"));
    auto *sl = new QVBoxLayout(settings);
    sl->addWidget(CheckBoxAutomaticFrees);
    sl->addWidget(frequency);
    sl->addWidget(value);
    sl->addWidget(messageLabel);
    sl->addWidget(MemoFreeGivenMessage);
    sl->addStretch();
    sl->addWidget(Button1, 0, Qt::AlignRight);

    // ---------------------------------------------------------- history
    auto *history = new QGroupBox(QStringLiteral("Bonus accordés"), this);
    ComboBoxFreesGivenBy = new QComboBox(history);
    named(ComboBoxFreesGivenBy, "ComboBoxFreesGivenBy");
    ListViewFreeGiven = new QTreeWidget(history);
    named(ListViewFreeGiven, "ListViewFreeGiven");
    ListViewFreeGiven->setHeaderLabels({QStringLiteral("Date"), QStringLiteral("Valeur"), QStringLiteral("Bénéficiaire")});
    ListViewFreeGiven->setRootIsDecorated(false);
    ListViewFreeGiven->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListViewFreeGiven->setColumnWidth(0, 150);
    ButtonClearFreesGivenBy = new QPushButton(QStringLiteral("Effacer"), history);
    named(ButtonClearFreesGivenBy, "ButtonClearFreesGivenBy");
    ButtonClearFreesGivenBy->setToolTip(QStringLiteral("effacer la liste des bonus donnés par ce compte"));
    ButtonClearAllFreesGiven = new QPushButton(QStringLiteral("Effacer tout"), history);
    named(ButtonClearAllFreesGiven, "ButtonClearAllFreesGiven");
    ButtonClearAllFreesGiven->setToolTip(QStringLiteral("effacer la liste des bonus donnés par tous les comptes"));
    ButtonGiveFree = new QPushButton(QStringLiteral("Donner un bonus"), history);
    named(ButtonGiveFree, "ButtonGiveFree");
    ButtonGiveFree->setToolTip(QStringLiteral("donner un bonus de temps non comptabilisé"));
    // The actions are registered here, ahead of the Action() lookup below that gives the tool
    // button its action. The button and the Execute() calls of the clearing handlers thus end in
    // the same refresh code.
    Console()->AddAction(QStringLiteral("ActionBonnusRefresh"), QStringLiteral("Actualiser"));
    Console()->AddAction(QStringLiteral("ActionInitBonusPage"), QStringLiteral("Initialisation de la page Bonus"));
    Console()->SetHandler(QStringLiteral("ActionBonnusRefresh"), [this]() { ActionBonnusRefreshExecute(); });
    Console()->SetHandler(QStringLiteral("ActionInitBonusPage"), [this]() { InitPage(); });
    auto *refresh = new QToolButton(history);
    refresh->setObjectName(QStringLiteral("ButtonBonnusRefresh"));
    // The default action gives the button its text and enabled state, and a click triggers it, so
    // no separate connection is needed for this button.
    refresh->setDefaultAction(Console()->Action(QStringLiteral("ActionBonnusRefresh")));
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Bonus accordés par :"), history));
    top->addWidget(ComboBoxFreesGivenBy, 1);
    top->addWidget(refresh);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ButtonClearFreesGivenBy);
    buttons->addWidget(ButtonClearAllFreesGiven);
    buttons->addStretch();
    buttons->addWidget(ButtonGiveFree);
    auto *hl = new QVBoxLayout(history);
    hl->addLayout(top);
    hl->addWidget(ListViewFreeGiven, 1);
    hl->addLayout(buttons);

    auto *layout = new QHBoxLayout(this);
    // Stretch factors of 2 and 1: the history takes about two thirds of the width, the settings
    // one third.
    layout->addWidget(history, 2);
    layout->addWidget(settings, 1);

    // Connects a signal to a member function under a guarded name. The inner lambda takes no
    // arguments, so the index of activated and the flag of clicked are dropped. It copies aSlot
    // because the helper's own parameters are gone when the signal arrives.
    auto guard = [this](auto *aSender, auto aSignal, const char *aName, void (TTabSheetBonus::*aSlot)()) {
        ZYRGuard::Connect(aSender, aSignal, this, kForm + QString::fromLatin1(aName), [this, aSlot]() { (this->*aSlot)(); });
    };
    // The activated signal comes only from a choice by the user, even of the entry already shown.
    // A refresh that changes the index in code does not set it off, which is why the refresh calls
    // ShowGiverBonuses itself.
    guard(ComboBoxFreesGivenBy, &QComboBox::activated, "ComboBoxFreesGivenByClick", &TTabSheetBonus::ComboBoxFreesGivenByClick);
    guard(ButtonClearFreesGivenBy, &QPushButton::clicked, "ButtonClearFreesGivenByClick",
          &TTabSheetBonus::ButtonClearFreesGivenByClick);
    guard(ButtonClearAllFreesGiven, &QPushButton::clicked, "ButtonClearAllFreesGivenClick",
          &TTabSheetBonus::ButtonClearAllFreesGivenClick);
    guard(ButtonGiveFree, &QPushButton::clicked, "ButtonGiveFreeClick", &TTabSheetBonus::ButtonGiveFreeClick);
    guard(Button1, &QPushButton::clicked, "Button1Click", &TTabSheetBonus::Button1Click);
    // The clicked signal is not sent by setChecked(), so loading the settings in InitPage does not
    // run these three handlers.
    guard(RadioButtonEveryFree, &QRadioButton::clicked, "RadioButtonEveryFreeClick",
          &TTabSheetBonus::RadioButtonEveryFreeClick);
    guard(RadioButtonFixedFree, &QRadioButton::clicked, "RadioButtonFixedFreeClick",
          &TTabSheetBonus::RadioButtonFixedFreeClick);
    guard(RadioButtonPercentFree, &QRadioButton::clicked, "RadioButtonPercentFreeClick",
          &TTabSheetBonus::RadioButtonPercentFreeClick);
}

// Copies the configuration into the controls. If a read throws, the controls already set keep
// their new values, the later ones keep what they showed, and the user gets a warning.
void TTabSheetBonus::InitPage() {
    try {
        TZYRServerConfig *config = Console()->Config();
        CheckBoxAutomaticFrees->setChecked(config->Bonus_AutoBonus());
        // The position in this array is the stored frequency: 0 "Bimensuelle", 1 "Mensuelle", 2
        // "Bimestrielle", 3 "Chaque". Button1Click has the same array and both must keep the same
        // order, or a saved choice would come back as another one.
        QRadioButton *frequency[] = {RadioButton2WeeklyFree, RadioButtonMonthlyFree, RadioButton2MonthlyFree,
                                     RadioButtonEveryFree};
        const qint32 f = config->Bonus_Frequency();
        // Qt does not let the checked button of an exclusive group be unchecked, so exclusivity is
        // lifted while the states are set. A stored 2 checks only "Bimestrielle"; a value outside
        // 0 to 3 leaves all four unchecked. The frequency is read before this point, so a failing
        // read cannot leave exclusivity off.
        for (QRadioButton *r : frequency)
            r->setAutoExclusive(false);
        for (int i = 0; i < 4; ++i)
            frequency[i]->setChecked(i == f);
        for (QRadioButton *r : frequency)
            r->setAutoExclusive(true);
        UpDownDaysFree->setValue(config->Bonus_DaysInterval());
        // Mode 0 is the fixed number of minutes and 1 the percentage; another value checks
        // neither. It is read before exclusivity is lifted, for the same reason as the frequency.
        const qint32 mode = config->Bonus_ValueMode();
        RadioButtonFixedFree->setAutoExclusive(false);
        RadioButtonPercentFree->setAutoExclusive(false);
        RadioButtonFixedFree->setChecked(mode == 0);
        RadioButtonPercentFree->setChecked(mode == 1);
        RadioButtonFixedFree->setAutoExclusive(true);
        RadioButtonPercentFree->setAutoExclusive(true);
        UpDownFixedFreeValue->setValue(config->Bonus_Minutes());
        UpDownPercentFreeValue->setValue(config->Bonus_Percent());
        MemoFreeGivenMessage->setPlainText(config->Bonus_Message());
    } catch (const std::exception &e) {
        Dialog(this, QStringLiteral("Erreur lors de l'initialisation de la vue BONUS :\r\n") + ZYRGuard::ExceptionText(e),
               miWarning);
    }
}

// Spontaneous show events come from the window system, for example when a minimized window is
// restored. Only a show made by the program, such as a change of tab, reads the givers again.
void TTabSheetBonus::showEvent(QShowEvent *aEvent) {
    TZYRConsolePage::showEvent(aEvent);
    if (!aEvent->spontaneous())
        ZYRGuard::Run(kForm + QStringLiteral("TabSheetFreesShow"), [this]() { ActionBonnusRefreshExecute(); });
}

// When neither condition holds nothing is read here, and the next show of the page does the first
// reading.
void TTabSheetBonus::DataBaseOpened() {
    if (fGiversRead || isVisible())
        ActionBonnusRefreshExecute();
}

// Rebuilds the list of givers and, if the chosen one is still there, its bonuses. With the
// database closed it returns silently: both lists and fGiversRead stay as they were.
void TTabSheetBonus::ActionBonnusRefreshExecute() {
    TZYRDataBase *db = Console()->DataBase();
    if (!db->Openned())
        return;
    // The choice is remembered by account key, and before clear() drops it. The index would not
    // do, since the rows can move: account 7 may be at index 2 before the refresh and at 3 after
    // it.
    const QVariant chosen = ComboBoxFreesGivenBy->currentIndex() >= 0 ? ComboBoxFreesGivenBy->currentData() : QVariant();
    ComboBoxFreesGivenBy->hide();
    ComboBoxFreesGivenBy->clear();
    ListViewFreeGiven->clear();
    // The text is for display and the account key goes in as the item's data. A deleted account 12
    // reads "Compte supprimé (N°12) [inconnu]". Both forms have " [" before the last part, which
    // ButtonClearFreesGivenByClick relies on to cut out the name.
    for (const TZYRBonusGiver &g : db->BonusGivers())
        ComboBoxFreesGivenBy->addItem(
            g.Deleted ? QStringLiteral("Compte supprimé (N°%1) [inconnu]").arg(g.AccountID)
                      : g.AccountName + QStringLiteral(" [") + g.EmployeeName + QLatin1Char(']'),
            g.AccountID);
    // Set even when no giver was found, so that a later DataBaseOpened reads again while the page
    // is hidden.
    fGiversRead = true;
    // findData() gives -1 when the giver is no longer listed. That index must still be set,
    // because the combo box selects its first entry by itself when items are added to it while
    // empty.
    const int keep = chosen.isValid() ? ComboBoxFreesGivenBy->findData(chosen) : -1;
    ComboBoxFreesGivenBy->setCurrentIndex(keep);
    ComboBoxFreesGivenBy->show();
    // Without a kept giver, the history stays empty, as cleared above.
    if (keep >= 0)
        ShowGiverBonuses();
}

void TTabSheetBonus::ComboBoxFreesGivenByClick() {
    // There is no current entry after a refresh that kept no giver.
    if (ComboBoxFreesGivenBy->currentIndex() < 0) {
        Dialog(this, QStringLiteral("Aucun compte sélectionné"), miWarning);
        ComboBoxFreesGivenBy->setFocus();
        return;
    }
    ShowGiverBonuses();
}

// Expects a current entry in the combo box; both callers check this first. Without one the key
// would read as 0.
void TTabSheetBonus::ShowGiverBonuses() {
    TZYRDataBase *db = Console()->DataBase();
    if (!db->Openned())
        return;
    const quint32 giver = ComboBoxFreesGivenBy->currentData().toUInt();
    ListViewFreeGiven->hide();
    ListViewFreeGiven->clear();
    for (const TZYRBonusRow &b : db->BonusesGivenBy(giver)) {
        // Building the item with the tree as parent appends it and gives the tree ownership, so
        // the clear() above deletes the rows of the previous giver.
        auto *item = new QTreeWidgetItem(ListViewFreeGiven);
        item->setText(0, ZYRDateTime::DateTimeToStr(ZYRDateTime::FromDays(b.DateBonus)));
        item->setText(1, ZYRConsoleLists::CreditText(b.ValeurCredit));
        // A nonzero TypeCompte marks an account as the receiver, and zero a ticket.
        item->setText(2, (b.TypeCompte ? QStringLiteral("Compte: ") : QStringLiteral("Ticket: ")) + b.Beneficiaire);
    }
    ListViewFreeGiven->show();
}

// Deletes the bonuses of the chosen giver. The selection and the database are checked before the
// user is asked to confirm, and the account after it; any failed check ends the handler with
// nothing deleted.
void TTabSheetBonus::ButtonClearFreesGivenByClick() {
    if (ComboBoxFreesGivenBy->currentIndex() < 0) {
        Dialog(this, QStringLiteral("Vous devez sélectionner les bonus d'un compte"), miWarning);
        return;
    }
    TZYRDataBase *db = Console()->DataBase();
    if (!db->Openned()) {
        Dialog(this, kNotReady, miWarning);
        return;
    }
    if (Dialog(this, kConfirm, miWarning, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    const quint32 giver = ComboBoxFreesGivenBy->currentData().toUInt();
    // The text is taken now because the refresh below empties the combo box, while the final
    // message still needs the name.
    const QString entry = ComboBoxFreesGivenBy->currentText();
    // Cuts at the last " [", so "caisse [accueil]" gives "caisse", and "poste [2] [accueil]" gives
    // "poste [2]". The name serves only the message; the deletion goes by the key.
    const QString name = entry.left(entry.lastIndexOf(QStringLiteral(" ["))).trimmed();
    // A key of 0 is what toUInt() returns for data that is no number. An account that the database
    // does not report as existing is refused too, and its bonuses stay.
    if (giver == 0 || !db->AccountExists(giver)) {
        Dialog(this, QStringLiteral("Impossible de retrouver l'identificateur de ce compte"), miWarning);
        return;
    }
    const quint32 count = db->DeleteBonusesGivenBy(giver);
    // With no row deleted the lists are still right, so the refresh is skipped.
    if (count == 0) {
        Dialog(this, QStringLiteral("Aucune action effectuée"), miWarning);
        return;
    }
    // Refreshed before the message opens, so the lists behind the dialog already show the result.
    Console()->Execute(QStringLiteral("ActionBonnusRefresh"));
    Dialog(this,
           QStringLiteral("Les ") + QString::number(count) + QStringLiteral(" bonus accordés par le compte ") + name +
               QStringLiteral(" ont été réinitialisés"),
           miInformation);
}

// Same course as for one giver, but it needs no selection and checks no account: the deletion
// covers every giver.
void TTabSheetBonus::ButtonClearAllFreesGivenClick() {
    TZYRDataBase *db = Console()->DataBase();
    if (!db->Openned()) {
        Dialog(this, kNotReady, miWarning);
        return;
    }
    if (Dialog(this, kConfirm, miWarning, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    const quint32 count = db->DeleteAllBonuses();
    if (count == 0) {
        Dialog(this, QStringLiteral("Aucune action effectuée"), miWarning);
        return;
    }
    Console()->Execute(QStringLiteral("ActionBonnusRefresh"));
    Dialog(this, QStringLiteral("Les ") + QString::number(count) + QStringLiteral(" bonus accordés ont été réinitialisés"),
           miInformation);
}

void TTabSheetBonus::ButtonGiveFreeClick() {
    // Nothing happens when Form() returns null. Otherwise exec() holds this handler until the form
    // is closed.
    if (auto *form = Form<TfrmAddCredit>())
        form->exec();
}

// The reverse of InitPage. The setters run one after another, so if one throws, the values before
// it are already set in the configuration; the success message appears only when all of them went
// through.
void TTabSheetBonus::Button1Click() {
    try {
        TZYRServerConfig *config = Console()->Config();
        config->SetBonus_AutoBonus(CheckBoxAutomaticFrees->isChecked());
        const QRadioButton *frequency[] = {RadioButton2WeeklyFree, RadioButtonMonthlyFree, RadioButton2MonthlyFree,
                                           RadioButtonEveryFree};
        // With no button checked, which an unknown stored value can cause, no frequency is written
        // and the configuration keeps its own.
        for (int i = 0; i < 4; ++i)
            if (frequency[i]->isChecked())
                config->SetBonus_Frequency(i);
        config->SetBonus_DaysInterval(UpDownDaysFree->value());
        // Only the fixed choice is tested: if neither button is checked, the mode becomes 1, the
        // percentage.
        config->SetBonus_ValueMode(RadioButtonFixedFree->isChecked() ? 0 : 1);
        config->SetBonus_Minutes(UpDownFixedFreeValue->value());
        config->SetBonus_Percent(UpDownPercentFreeValue->value());
        config->SetBonus_Message(MemoFreeGivenMessage->toPlainText());
        Dialog(this, QStringLiteral("Paramètres enregistrés"), miInformation);
    } catch (const std::exception &e) {
        Dialog(this, QStringLiteral("Erreur:\r\n") + ZYRGuard::ExceptionText(e), miWarning);
    }
}

void TTabSheetBonus::RadioButtonEveryFreeClick() { UpDownDaysFree->setEnabled(true); }
void TTabSheetBonus::RadioButtonFixedFreeClick() { UpDownFixedFreeValue->setEnabled(true); }
void TTabSheetBonus::RadioButtonPercentFreeClick() { UpDownPercentFreeValue->setEnabled(true); }
