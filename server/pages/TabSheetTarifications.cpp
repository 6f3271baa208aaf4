/*
 * Fills and edits three price lists side by side: hour formulas, the time credits of one formula,
 * and products. A refresh reads the rows from the database into a member list and shows them in
 * the same order, so a list row is also an index into the rows read. Add and Modify put a group in
 * edit mode, kept as a number on its Save button; Save writes to the database, leaves that mode as
 * Cancel does, then reads again. Formulas are read before credits, whose formula is chosen in a
 * combo box filled from them. Products read are also handed to the sales page.
 */
#include "TabSheetTarifications.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ZYRConsole.h"
#include "TabSheetSells.h"
#include "ZYRDataBase.h"
#include "ZYRGuard.h"
#include "ZYRMessages.h"

using namespace ZYRMessages;

namespace {

// Put before the handler name given to ZYRGuard, as in "TfrmServer.ButtonFormulaAddClick".
const QString kForm = QStringLiteral("TfrmServer.");
// The order matters: the position plus one is the day number stored in a formula, so "Lundi" is 1
// and "Dimanche" is 7.
const char *const kDays[] = {"Lundi", "Mardi", "Mercredi", "Jeudi", "Vendredi", "Samedi", "Dimanche"};

// A whole number typed by the user: decimal, optionally signed, spaces
// around allowed.
bool ParseInt(const QString &aText, qint32 &aValue) {
    // The value is written even when the text is refused: toInt then gives 0, so callers must test
    // the result and not the number. " 150 " gives 150; an empty text, "12.5" or a number beyond
    // 32 bits gives false.
    bool ok = false;
    aValue = aText.trimmed().toInt(&ok);
    return ok;
}

QString NotAnInteger(const QString &aText) {
    return QStringLiteral("'%1' n'est pas une valeur entière correcte").arg(aText);
}

// The field starts locked and is unlocked by the Add or Modify button of its group. It is created
// without a parent: the group box takes ownership once the layout holding it is attached.
QLineEdit *ReadOnlyEdit(const QString &aName) {
    auto *e = new QLineEdit;
    e->setObjectName(aName);
    e->setReadOnly(true);
    return e;
}

QComboBox *List(const QString &aName, const QStringList &aItems) {
    auto *c = new QComboBox;
    c->setObjectName(aName);
    c->addItems(aItems);
    return c;
}

} // namespace

TTabSheetTarifications::TTabSheetTarifications(TZYRConsole *aConsole, QWidget *aParent)
    : TZYRConsolePage(aConsole, QStringLiteral("TabSheetTarifications"), aParent) {
    // The positions in both lists carry meaning: days are read back as index + 1, hours as the
    // index itself. Hour 7 becomes "07Hr" at index 7, and the last entry is "23Hr".
    QStringList days, hours;
    for (const char *d : kDays)
        days << QString::fromUtf8(d);
    for (int h = 0; h < 24; ++h)
        hours << QStringLiteral("%1Hr").arg(h, 2, 10, QLatin1Char('0'));

    auto *layout = new QHBoxLayout(this);

    // Hour formulas.
    QGroupBox *formulas = MakeGroup(QStringLiteral("Formules horaire"), QStringLiteral("Formula"), fFormulaButtons,
                                    {QStringLiteral("ajouter une nouvelle formule horaire"),
                                     QStringLiteral("modifier la formule horaire sélectionnée"),
                                     QStringLiteral("enregistrer la formule horaire"),
                                     QStringLiteral("supprimer la formule horaire")});
    ListBoxPricesHoursFormulas = new QListWidget;
    ListBoxPricesHoursFormulas->setObjectName(QStringLiteral("ListBoxPricesHoursFormulas"));
    LabeledEditPricesName = ReadOnlyEdit(QStringLiteral("LabeledEditPricesName"));
    LabeledEditPricesName->setMaxLength(20);
    ComboBoxPricesStartDay = List(QStringLiteral("ComboBoxPricesStartDay"), days);
    ComboBoxPricesStartHour = List(QStringLiteral("ComboBoxPricesStartHour"), hours);
    ComboBoxPricesEndDay = List(QStringLiteral("ComboBoxPricesEndDay"), days);
    ComboBoxPricesEndHour = List(QStringLiteral("ComboBoxPricesEndHour"), hours);
    {
        // The cast relies on MakeGroup giving the box a QVBoxLayout. That layout already holds the
        // button grid, so inserting the list at 0 and the form at 1 pushes the buttons to the
        // bottom; the two other groups are built the same way.
        auto *v = static_cast<QVBoxLayout *>(formulas->layout());
        v->insertWidget(0, ListBoxPricesHoursFormulas);
        auto *f = new QFormLayout;
        f->addRow(QStringLiteral("Intitulé :"), LabeledEditPricesName);
        auto *from = new QHBoxLayout;
        from->addWidget(ComboBoxPricesStartDay);
        from->addWidget(ComboBoxPricesStartHour);
        f->addRow(QStringLiteral("Valable de :"), from);
        auto *to = new QHBoxLayout;
        to->addWidget(ComboBoxPricesEndDay);
        to->addWidget(ComboBoxPricesEndHour);
        f->addRow(QStringLiteral("à :"), to);
        v->insertLayout(1, f);
    }
    layout->addWidget(formulas);

    // Time credits.
    QGroupBox *credits = MakeGroup(QStringLiteral("Crédits de temps"), QStringLiteral("Credit"), fCreditButtons,
                                   {QStringLiteral("ajouter une nouvelle tranche de temps"),
                                    QStringLiteral("modifier une tranche de temps"),
                                    QStringLiteral("enregistrer une tranche de temps"),
                                    QStringLiteral("supprimer une tranche de temps")});
    ListBoxPricesCredits = new QListWidget;
    ListBoxPricesCredits->setObjectName(QStringLiteral("ListBoxPricesCredits"));
    // Empty for now: the formula refresh fills it with the names just read, in step with the
    // formula list.
    ComboBoxPricesCreditHourFormula = List(QStringLiteral("ComboBoxPricesCreditHourFormula"), {});
    // The boxes stay disabled until a credit is added or modified. Their minimum is 0, which lets
    // the save code convert the values to unsigned without a sign check.
    auto spin = [](const QString &aName, int aMax) {
        auto *s = new QSpinBox;
        s->setObjectName(aName);
        s->setRange(0, aMax);
        s->setEnabled(false);
        return s;
    };
    UpDownPricesCreditHour = spin(QStringLiteral("UpDownPricesCreditHour"), 100);
    UpDownPricesCreditMinute = spin(QStringLiteral("UpDownPricesCreditMinute"), 59);
    UpDownPricesCreditSecond = spin(QStringLiteral("UpDownPricesCreditSecond"), 59);
    LabeledEditPricesCreditCost = ReadOnlyEdit(QStringLiteral("LabeledEditPricesCreditCost"));
    {
        auto *v = static_cast<QVBoxLayout *>(credits->layout());
        v->insertWidget(0, ListBoxPricesCredits);
        auto *f = new QFormLayout;
        f->addRow(QStringLiteral("Formule horaire :"), ComboBoxPricesCreditHourFormula);
        auto *time = new QHBoxLayout;
        time->addWidget(new QLabel(QStringLiteral("Hr :")));
        time->addWidget(UpDownPricesCreditHour);
        time->addWidget(new QLabel(QStringLiteral("Mn :")));
        time->addWidget(UpDownPricesCreditMinute);
        time->addWidget(new QLabel(QStringLiteral("Sec :")));
        time->addWidget(UpDownPricesCreditSecond);
        f->addRow(QStringLiteral("Crédit temps :"), time);
        f->addRow(QStringLiteral("Coût :"), LabeledEditPricesCreditCost);
        v->insertLayout(1, f);
    }
    layout->addWidget(credits);

    // Products.
    QGroupBox *products = MakeGroup(QStringLiteral("Produits en vente"), QStringLiteral("Product"), fProductButtons,
                                    {QStringLiteral("ajouter un nouveau produit à la vente"),
                                     QStringLiteral("modifier un produit"), QStringLiteral("enregistrer le produit"),
                                     QStringLiteral("supprimer un produit de la liste de vente")});
    ListBoxPricesProducts = new QListWidget;
    ListBoxPricesProducts->setObjectName(QStringLiteral("ListBoxPricesProducts"));
    LabeledEditPricesProductName = ReadOnlyEdit(QStringLiteral("LabeledEditPricesProductName"));
    LabeledEditPricesProductName->setMaxLength(20);
    LabeledEditPricesProductQuantity = ReadOnlyEdit(QStringLiteral("LabeledEditPricesProductQuantity"));
    LabeledEditPricesProductCost = ReadOnlyEdit(QStringLiteral("LabeledEditPricesProductCost"));
    {
        auto *v = static_cast<QVBoxLayout *>(products->layout());
        v->insertWidget(0, ListBoxPricesProducts);
        auto *f = new QFormLayout;
        f->addRow(QStringLiteral("Nom :"), LabeledEditPricesProductName);
        f->addRow(QStringLiteral("Quantité unitaire :"), LabeledEditPricesProductQuantity);
        f->addRow(QStringLiteral("Coût unitaire :"), LabeledEditPricesProductCost);
        v->insertLayout(1, f);
    }
    layout->addWidget(products);

    // currentRowChanged fires for the keyboard and for changes made by code as well as for a
    // click, which is why the refreshes block the list's signals while they refill it. The
    // handlers read the current row themselves, so the signal's arguments are not passed on.
    auto listClick = [this](QListWidget *aList, const QString &aName, void (TTabSheetTarifications::*aSlot)()) {
        ZYRGuard::Connect(aList, &QListWidget::currentRowChanged, this, kForm + aName, [this, aSlot] { (this->*aSlot)(); });
    };
    listClick(ListBoxPricesHoursFormulas, QStringLiteral("ListBoxPricesHoursFormulasClick"),
              &TTabSheetTarifications::ListBoxPricesHoursFormulasClick);
    listClick(ListBoxPricesCredits, QStringLiteral("ListBoxPricesCreditsClick"),
              &TTabSheetTarifications::ListBoxPricesCreditsClick);
    listClick(ListBoxPricesProducts, QStringLiteral("ListBoxPricesProductsClick"),
              &TTabSheetTarifications::ListBoxPricesProductsClick);
    // activated fires when the user picks an entry, not when code changes the index. The formula
    // refresh can therefore refill this box without starting a read of the credit lines.
    ZYRGuard::Connect(ComboBoxPricesCreditHourFormula, &QComboBox::activated, this,
                      kForm + QStringLiteral("ComboBoxPricesCreditHourFormulaClick"),
                      [this] { ComboBoxPricesCreditHourFormulaClick(); });

    using T = TTabSheetTarifications;
    Connect(fFormulaButtons.Add, QStringLiteral("ButtonFormulaAddClick"), &T::ButtonFormulaAddClick);
    Connect(fFormulaButtons.Modify, QStringLiteral("ButtonFormulaModifyClick"), &T::ButtonFormulaModifyClick);
    Connect(fFormulaButtons.Save, QStringLiteral("ButtonFormulaSaveClick"), &T::ButtonFormulaSaveClick);
    Connect(fFormulaButtons.Delete, QStringLiteral("ButtonFormulaDeleteClick"), &T::ButtonFormulaDeleteClick);
    Connect(fFormulaButtons.Cancel, QStringLiteral("ButtonFormulaCancelClick"), &T::ButtonFormulaCancelClick);
    Connect(fCreditButtons.Add, QStringLiteral("ButtonCreditAddClick"), &T::ButtonCreditAddClick);
    Connect(fCreditButtons.Modify, QStringLiteral("ButtonCreditModifyClick"), &T::ButtonCreditModifyClick);
    Connect(fCreditButtons.Save, QStringLiteral("ButtonCreditSaveClick"), &T::ButtonCreditSaveClick);
    Connect(fCreditButtons.Delete, QStringLiteral("ButtonCreditDeleteClick"), &T::ButtonCreditDeleteClick);
    Connect(fCreditButtons.Cancel, QStringLiteral("ButtonCreditCancelClick"), &T::ButtonCreditCancelClick);
    Connect(fProductButtons.Add, QStringLiteral("ButtonProductAddClick"), &T::ButtonProductAddClick);
    Connect(fProductButtons.Modify, QStringLiteral("ButtonProductModifyClick"), &T::ButtonProductModifyClick);
    Connect(fProductButtons.Save, QStringLiteral("ButtonProductSaveClick"), &T::ButtonProductSaveClick);
    Connect(fProductButtons.Delete, QStringLiteral("ButtonProductDeleteClick"), &T::ButtonProductDeleteClick);
    Connect(fProductButtons.Cancel, QStringLiteral("ButtonProductCancelClick"), &T::ButtonProductCancelClick);

    aConsole->AddActions({{"ActionInitPriceSetup", "Initialisation des tarifications et ventes"},
                          {"ActionPricesRefreshHourFormulas", "Actualiser les formules horaires"},
                          {"ActionPricesRefreshCredits", "Actualiser définitions de crédit"},
                          {"ActionPricesRefreshProducts", "Actualiser la liste des produits en vente"}});
    // Credits are not asked for here. The formula refresh empties them itself when the formula
    // they belong to has disappeared.
    aConsole->SetHandler(QStringLiteral("ActionInitPriceSetup"), [this] {
        ActionPricesRefreshHourFormulasExecute();
        ActionPricesRefreshProductsExecute();
    });
    aConsole->SetHandler(QStringLiteral("ActionPricesRefreshHourFormulas"),
                        [this] { ActionPricesRefreshHourFormulasExecute(); });
    aConsole->SetHandler(QStringLiteral("ActionPricesRefreshCredits"), [this] { ActionPricesRefreshCreditsExecute(); });
    aConsole->SetHandler(QStringLiteral("ActionPricesRefreshProducts"), [this] { ActionPricesRefreshProductsExecute(); });
}

// Builds a titled box whose vertical layout holds just the button grid, and hands the five buttons
// back through aButtons. The hints are taken in the order Add, Modify, Save, Delete; a missing one
// gives an empty tooltip, and Cancel has a fixed text.
QGroupBox *TTabSheetTarifications::MakeGroup(const QString &aTitle, const QString &aPrefix, TGroupButtons &aButtons,
                                             const QStringList &aHints) {
    auto *box = new QGroupBox(aTitle);
    box->setObjectName(QStringLiteral("GroupBoxPrices") + aPrefix);
    auto *v = new QVBoxLayout(box);
    // The five buttons on two rows: the three groups side by side fit a
    // screen of 1366 pixels.
    auto *row = new QGridLayout;
    // Counts the buttons made so far and so gives the next cell, three to a row. Save is made
    // third (placed = 2) and lands in row 0, column 2; Delete (3) goes to row 1, column 0 and
    // Cancel (4) to row 1, column 1. Changing the order of the calls below moves the buttons.
    int placed = 0;
    auto make = [&](const QString &aCaption, const QString &aName, const QString &aHint) {
        auto *b = new QPushButton(aCaption);
        b->setObjectName(QStringLiteral("ButtonPrices") + aPrefix + aName);
        b->setToolTip(aHint);
        row->addWidget(b, placed / 3, placed % 3);
        ++placed;
        return b;
    };
    aButtons.Add = make(QStringLiteral("Ajouter"), QStringLiteral("Add"), aHints.value(0));
    aButtons.Modify = make(QStringLiteral("Modifier"), QStringLiteral("Modify"), aHints.value(1));
    aButtons.Save = make(QStringLiteral("Enregistrer"), QStringLiteral("Save"), aHints.value(2));
    aButtons.Delete = make(QStringLiteral("Supprimer"), QStringLiteral("Delete"), aHints.value(3));
    aButtons.Cancel = make(QStringLiteral("Annuler"), QStringLiteral("Cancel"), QStringLiteral("annuler l'action en cours"));
    // Mode 0 means nothing is being edited, and Save and Cancel are disabled to match. SetEditMode
    // keeps the number and the button states together from here on.
    aButtons.Save->setProperty("SaveMode", 0);
    aButtons.Save->setEnabled(false);
    aButtons.Cancel->setEnabled(false);
    v->addLayout(row);
    return box;
}

// Ties a button to a member function through ZYRGuard, under the handler's full name. The member
// pointer is copied into the lambda, so it outlives this call.
void TTabSheetTarifications::Connect(QPushButton *aButton, const QString &aHandler,
                                     void (TTabSheetTarifications::*aSlot)()) {
    ZYRGuard::Connect(aButton, &QPushButton::clicked, this, kForm + aHandler, [this, aSlot] { (this->*aSlot)(); });
}

// Switches a group between browsing (0), adding (1) and modifying (2). The list is disabled while
// editing so that a click there cannot load another row over the values being typed. The read-only
// state of the fields is not handled here: each caller sets it to suit its group.
void TTabSheetTarifications::SetEditMode(TGroupButtons &aButtons, QWidget *aList, int aMode) {
    const bool edit = aMode != 0;
    aList->setEnabled(!edit);
    aButtons.Add->setEnabled(!edit);
    aButtons.Modify->setEnabled(!edit);
    aButtons.Delete->setEnabled(!edit);
    aButtons.Save->setEnabled(edit);
    aButtons.Cancel->setEnabled(edit);
    aButtons.Save->setProperty("SaveMode", aMode);
}

// The mode lives on the Save button and nowhere else, so each group can be in edit mode
// independently of the two others.
int TTabSheetTarifications::SaveMode(const TGroupButtons &aButtons) { return aButtons.Save->property("SaveMode").toInt(); }

// The pointer is tested first, since the console may have no database yet. The refreshes return
// silently when this is false, leaving the lists as they were.
bool TTabSheetTarifications::DbReady() const { return Console()->DataBase() && Console()->DataBase()->Openned(); }

void TTabSheetTarifications::InitPage() {
    // Nothing is read here: the lists are read when the page is shown.
}

void TTabSheetTarifications::showEvent(QShowEvent *aEvent) {
    TZYRConsolePage::showEvent(aEvent);
    // A spontaneous show comes from the window system, for instance when a minimised window is
    // restored; it does not read the lists again. The read goes through ZYRGuard like the button
    // handlers.
    if (!aEvent->spontaneous())
        ZYRGuard::Run(kForm + QStringLiteral("TabSheetPricesSetupShow"), [this] { ReadLists(); });
}

void TTabSheetTarifications::DataBaseOpened() {
    // Lists already read may come from the database open before, so they are read again even while
    // the page is hidden. If nothing was read yet and the page is hidden, the first show does the
    // work.
    if (fListsRead || isVisible())
        ReadLists();
}

void TTabSheetTarifications::ReadLists() {
    // The formulas must come first: the credits are read for the formula selected in the combo
    // box, and this call refills that box.
    ActionPricesRefreshHourFormulasExecute();
    ActionPricesRefreshCreditsExecute();
    ActionPricesRefreshProductsExecute();
}

// ------------------------------------------------------------ hour formulas

void TTabSheetTarifications::ActionPricesRefreshHourFormulasExecute() {
    if (!DbReady())
        return;
    // The choice is remembered by name and not by row, because rows may shift when formulas are
    // added or deleted. The bounds check covers the case of no row chosen (-1).
    const int row = ListBoxPricesHoursFormulas->currentRow();
    const QString chosen = row >= 0 && row < fFormulas.size() ? fFormulas.at(row).hfName() : QString();
    // The credit group has its own formula choice, independent of the row chosen in the formula
    // list, so it is saved and restored separately.
    const QString creditFormula =
        ComboBoxPricesCreditHourFormula->currentIndex() >= 0 ? ComboBoxPricesCreditHourFormula->currentText() : QString();
    fFormulas = Console()->DataBase()->HourFormulas();
    fListsRead = true;
    // -1 stands for "not found" and, given to either widget as its index, leaves nothing chosen.
    int keep = -1, keepCredit = -1;
    {
        // Without the blocker, clearing the list and setting its row would run
        // ListBoxPricesHoursFormulasClick, which could overwrite a formula being edited or warn
        // about a missing row.
        const QSignalBlocker block(ListBoxPricesHoursFormulas);
        ListBoxPricesHoursFormulas->clear();
        ComboBoxPricesCreditHourFormula->clear();
        for (const TZYRHourFormulaData &f : std::as_const(fFormulas)) {
            // The count taken before the item is added is the row it will get. With "Nuit", "Jour"
            // and "Fête" read and "Jour" chosen before, the count is 1 when "Jour" comes up, so
            // keep becomes 1.
            if (!chosen.isEmpty() && f.hfName() == chosen)
                keep = ListBoxPricesHoursFormulas->count();
            if (!creditFormula.isEmpty() && f.hfName() == creditFormula)
                keepCredit = ComboBoxPricesCreditHourFormula->count();
            ListBoxPricesHoursFormulas->addItem(f.hfName());
            ComboBoxPricesCreditHourFormula->addItem(f.hfName());
        }
        ListBoxPricesHoursFormulas->setCurrentRow(keep);
    }
    // Needed even when nothing was chosen: a combo box selects its first entry by itself when it
    // is filled from empty, and -1 undoes that.
    ComboBoxPricesCreditHourFormula->setCurrentIndex(keepCredit);
    // A formula being edited keeps what the user typed. Otherwise the fields follow the choice:
    // still present, it is shown with its new values; gone, keep is -1 and the fields are cleared.
    // If no row was chosen before, the fields are left alone.
    if (SaveMode(fFormulaButtons) == 0 && (keep >= 0 || !chosen.isEmpty()))
        ShowFormula(keep);
    // The credit lines' formula is gone: so are its lines.
    if (!creditFormula.isEmpty() && keepCredit < 0)
        ReadCredits(true);
}

// A row outside the list resets the fields, so callers may pass -1 for "none". The empty name this
// leaves is what Modify and Delete take to mean that no formula is selected.
void TTabSheetTarifications::ShowFormula(int aRow) {
    if (aRow < 0 || aRow >= fFormulas.size()) {
        LabeledEditPricesName->clear();
        ComboBoxPricesStartDay->setCurrentIndex(0);
        ComboBoxPricesStartHour->setCurrentIndex(0);
        ComboBoxPricesEndDay->setCurrentIndex(0);
        ComboBoxPricesEndHour->setCurrentIndex(0);
        return;
    }
    const TZYRHourFormulaData &f = fFormulas.at(aRow);
    LabeledEditPricesName->setText(f.hfName());
    // Stored days start at 1 and combo entries at 0, hence the subtraction: day 5 selects index 4,
    // "Vendredi". Hours start at 0 in both and need no shift.
    ComboBoxPricesStartDay->setCurrentIndex(f.StartDay() - 1);
    ComboBoxPricesStartHour->setCurrentIndex(f.StartHour());
    ComboBoxPricesEndDay->setCurrentIndex(f.EndDay() - 1);
    ComboBoxPricesEndHour->setCurrentIndex(f.EndHour());
}

void TTabSheetTarifications::ListBoxPricesHoursFormulasClick() {
    const int i = ListBoxPricesHoursFormulas->currentRow();
    ShowFormula(i);
    // Having no current row is normal in an empty list, so the warning is kept for a list that
    // does have entries.
    if ((i < 0 || i >= fFormulas.size()) && ListBoxPricesHoursFormulas->count() > 0)
        Dialog(this, QStringLiteral("Impossible de lire les informations sur cette formule horaire"), miWarning);
}

// The fields are not cleared, so the formula shown serves as a starting point for the new one. The
// name is unlocked here and not in Modify.
void TTabSheetTarifications::ButtonFormulaAddClick() {
    LabeledEditPricesName->setReadOnly(false);
    SetEditMode(fFormulaButtons, ListBoxPricesHoursFormulas, 1);
    ComboBoxPricesStartDay->setFocus();
}

// The name stays locked, because it is what tells UpdateHourFormula which formula to change.
void TTabSheetTarifications::ButtonFormulaModifyClick() {
    if (LabeledEditPricesName->text().isEmpty()) {
        Box(this, QStringLiteral("Aucune formule sélectionnée"), c_Caption, miWarning);
        return;
    }
    SetEditMode(fFormulaButtons, ListBoxPricesHoursFormulas, 2);
    ComboBoxPricesStartDay->setFocus();
}

void TTabSheetTarifications::ButtonFormulaCancelClick() {
    LabeledEditPricesName->setReadOnly(true);
    SetEditMode(fFormulaButtons, ListBoxPricesHoursFormulas, 0);
    // Showing the chosen row again throws away the edited values. With no row chosen the handler
    // is skipped, as it would warn whenever the list has entries.
    if (ListBoxPricesHoursFormulas->currentRow() >= 0)
        ListBoxPricesHoursFormulasClick();
}

void TTabSheetTarifications::ButtonFormulaSaveClick() {
    TZYRDataBase *db = Console()->DataBase();
    const QString name = LabeledEditPricesName->text();
    // Turns the combo positions back into stored values, the reverse of ShowFormula: "Vendredi" at
    // index 4 becomes day 5, and "18Hr" at index 18 stays 18.
    const int sd = ComboBoxPricesStartDay->currentIndex() + 1, sh = ComboBoxPricesStartHour->currentIndex();
    const int ed = ComboBoxPricesEndDay->currentIndex() + 1, eh = ComboBoxPricesEndHour->currentIndex();
    if (SaveMode(fFormulaButtons) == 1) {
        // A result of 0 means the formula was not added; the group then stays in edit mode so the
        // user can correct the values. On success the mode is left before the refresh, because the
        // refresh updates the fields in mode 0 only.
        if (db->AddHourFormula(name, sd, sh, ed, eh) != 0) {
            ButtonFormulaCancelClick();
            ActionPricesRefreshHourFormulasExecute();
            Dialog(this, QStringLiteral("Nouvelle formule horaire ajoutée"), miInformation);
        } else {
            Dialog(this, QStringLiteral("Erreur survenue lors de l'ajout de la formule horaire, vérifiez toutes les données"),
                   miWarning);
        }
    } else if (SaveMode(fFormulaButtons) == 2) {
        if (db->UpdateHourFormula(name, sd, sh, ed, eh)) {
            ButtonFormulaCancelClick();
            ActionPricesRefreshHourFormulasExecute();
            Dialog(this, QStringLiteral("Formule horaire mise à jour"), miInformation);
        } else {
            Dialog(this,
                   QStringLiteral("Erreur survenue lors de la mise à jour de la formule horaire,vérifiez toutes les données"),
                   miWarning);
        }
    }
}

void TTabSheetTarifications::ButtonFormulaDeleteClick() {
    const QString name = LabeledEditPricesName->text();
    if (name.isEmpty()) {
        Dialog(this, QStringLiteral("Aucune formule sélectionnée"), miWarning);
        return;
    }
    if (Dialog(this,
               QStringLiteral("Voulez vous supprimer cette fomule horaire ?\r\nTous les tickets associées à celle-ci "
                              "seront définitivement supprimés"),
               miQuestion, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // The result is kept and reported after the refresh, so the list matches the database whether
    // or not the deletion worked. If the deleted formula was the one selected for the credits, the
    // refresh empties that list too.
    const bool done = Console()->DataBase()->DeleteHourFormula(name);
    ActionPricesRefreshHourFormulasExecute();
    if (done)
        Dialog(this, QStringLiteral("Formule supprimée"), miInformation);
    else
        Dialog(this, QStringLiteral("Erreur survenue lors de la suppression"), miWarning);
}

// ------------------------------------------------------------- time credits

void TTabSheetTarifications::ActionPricesRefreshCreditsExecute() { ReadCredits(true); }

// ReadCredits(false) does not touch the fields, so they are reset here. The database test comes
// first so that they are not cleared when no lines can be read.
void TTabSheetTarifications::ComboBoxPricesCreditHourFormulaClick() {
    if (!DbReady())
        return;
    // Another formula chosen: its lines, none chosen yet.
    ReadCredits(false);
    ShowCredit(-1);
}

// Reads the lines of the formula selected in the combo box. With aKeep the chosen line stays
// chosen if it still exists and the fields follow it; without it no line is chosen and the fields
// are left to the caller.
void TTabSheetTarifications::ReadCredits(bool aKeep) {
    if (!DbReady())
        return;
    const int row = ListBoxPricesCredits->currentRow();
    // Lines are recognised by ID, as two of them may show the same text. 0 means that none is to
    // be kept.
    const quint32 chosen = aKeep && row >= 0 && row < fCredits.size() ? fCredits.at(row).Credit_id() : 0;
    const QString formula =
        ComboBoxPricesCreditHourFormula->currentIndex() >= 0 ? ComboBoxPricesCreditHourFormula->currentText() : QString();
    // With no formula selected the list is simply emptied, without a query. The formula refresh
    // relies on this when the selected formula has been deleted.
    fCredits = formula.isEmpty() ? QList<TZYRCreditData>() : Console()->DataBase()->CreditLines(formula);
    fListsRead = true;
    int keep = -1;
    {
        // Keeps the refill from running ListBoxPricesCreditsClick, which would reset the time and
        // cost the user may be editing.
        const QSignalBlocker block(ListBoxPricesCredits);
        ListBoxPricesCredits->clear();
        for (const TZYRCreditData &d : std::as_const(fCredits)) {
            if (chosen != 0 && d.Credit_id() == chosen)
                keep = ListBoxPricesCredits->count();
            ListBoxPricesCredits->addItem(d.CreditFormatted() + QStringLiteral(" - ") + QString::number(d.Cost()));
        }
        ListBoxPricesCredits->setCurrentRow(keep);
    }
    // Unlike the formula and product refreshes, this also clears the fields when no line was
    // chosen before. Values being edited are left alone.
    if (aKeep && SaveMode(fCreditButtons) == 0)
        ShowCredit(keep);
}

// A row outside the list gives a zero time and an empty cost. The cost has to be empty and not
// "0": Modify takes an empty cost to mean that no line is selected, while a free credit shows "0"
// and can be modified.
void TTabSheetTarifications::ShowCredit(int aRow) {
    if (aRow < 0 || aRow >= fCredits.size()) {
        UpDownPricesCreditHour->setValue(0);
        UpDownPricesCreditMinute->setValue(0);
        UpDownPricesCreditSecond->setValue(0);
        LabeledEditPricesCreditCost->clear();
        return;
    }
    const TZYRCreditData &d = fCredits.at(aRow);
    UpDownPricesCreditHour->setValue(int(d.Hours()));
    UpDownPricesCreditMinute->setValue(int(d.Minutes()));
    UpDownPricesCreditSecond->setValue(int(d.Seconds()));
    LabeledEditPricesCreditCost->setText(QString::number(d.Cost()));
}

void TTabSheetTarifications::ListBoxPricesCreditsClick() { ShowCredit(ListBoxPricesCredits->currentRow()); }

void TTabSheetTarifications::ButtonCreditAddClick() {
    LabeledEditPricesCreditCost->setReadOnly(false);
    for (QSpinBox *s : {UpDownPricesCreditHour, UpDownPricesCreditMinute, UpDownPricesCreditSecond})
        s->setEnabled(true);
    SetEditMode(fCreditButtons, ListBoxPricesCredits, 1);
    ComboBoxPricesCreditHourFormula->setFocus();
}

// The test is on the cost field because ShowCredit fills it for any line it shows, even one whose
// time is zero.
void TTabSheetTarifications::ButtonCreditModifyClick() {
    if (LabeledEditPricesCreditCost->text().isEmpty()) {
        Dialog(this, QStringLiteral("Aucune formule de crédit sélectionnée"), miWarning);
        return;
    }
    LabeledEditPricesCreditCost->setReadOnly(false);
    for (QSpinBox *s : {UpDownPricesCreditHour, UpDownPricesCreditMinute, UpDownPricesCreditSecond})
        s->setEnabled(true);
    SetEditMode(fCreditButtons, ListBoxPricesCredits, 2);
    ComboBoxPricesCreditHourFormula->setFocus();
}

void TTabSheetTarifications::ButtonCreditCancelClick() {
    LabeledEditPricesCreditCost->setReadOnly(true);
    for (QSpinBox *s : {UpDownPricesCreditHour, UpDownPricesCreditMinute, UpDownPricesCreditSecond})
        s->setEnabled(false);
    // The mode must be 0 before the lines are read, or ReadCredits would leave the abandoned
    // values in the fields. As this also reads the list again, the save code needs no refresh of
    // its own after calling it.
    SetEditMode(fCreditButtons, ListBoxPricesCredits, 0);
    ReadCredits(true);
}

void TTabSheetTarifications::ButtonCreditSaveClick() {
    qint32 cost = 0;
    // Zero is accepted, for a free credit. "-5", "12,5" and an empty field are refused before the
    // database is used, and the focus returns to the cost.
    if (!ParseInt(LabeledEditPricesCreditCost->text(), cost) || cost < 0) {
        Dialog(this, QStringLiteral("Cout du crédit temps incorrect"), miWarning);
        LabeledEditPricesCreditCost->setFocus();
        return;
    }
    TZYRDataBase *db = Console()->DataBase();
    // A line belongs to a formula: none chosen is refused, not stored under 0.
    const quint32 formula = db->HourFormulaExists(ComboBoxPricesCreditHourFormula->currentText());
    if (formula == 0) {
        Dialog(this, QStringLiteral("Aucune formule sélectionnée"), miWarning);
        ComboBoxPricesCreditHourFormula->setFocus();
        return;
    }
    // The time is stored in seconds: 2 h 30 min 15 s gives 7200 + 1800 + 15 = 9015. The ranges of
    // the boxes limit it to 100 h 59 min 59 s, or 363599, so the sum cannot overflow.
    const quint32 credit = quint32(UpDownPricesCreditHour->value()) * 3600 +
                           quint32(UpDownPricesCreditMinute->value()) * 60 + quint32(UpDownPricesCreditSecond->value());
    // An exception from a database write is shown as a warning here. Edit mode is left only after
    // the write has succeeded, so the values typed are still there for another try.
    try {
        if (SaveMode(fCreditButtons) == 1) {
            if (db->AddCreditLine(formula, credit, cost) == 0) {
                Dialog(this, QStringLiteral("Erreur survenue lors de la mise à jour de la formule de crédit,vérifiez "
                                            "toutes les données"),
                       miWarning);
                return;
            }
            ButtonCreditCancelClick();
            Dialog(this, QStringLiteral("Nouvelle formule de crédit ajoutée"), miInformation);
        } else if (SaveMode(fCreditButtons) == 2) {
            const int i = ListBoxPricesCredits->currentRow();
            // The row leads to the line's ID because the rows shown and fCredits are filled
            // together, in the same order.
            const quint32 id = i >= 0 && i < fCredits.size() ? fCredits.at(i).Credit_id() : 0;
            if (!db->UpdateCreditLine(id, formula, credit, cost)) {
                Dialog(this, QStringLiteral("Erreur survenue lors de la mise à jour de la formule de crédit,vérifiez "
                                            "toutes les données"),
                       miWarning);
                return;
            }
            ButtonCreditCancelClick();
            Dialog(this, QStringLiteral("Formule de crédit mise à jour"), miInformation);
        }
    } catch (const std::exception &e) {
        Dialog(this, ZYRGuard::ExceptionText(e), miWarning);
    }
}

void TTabSheetTarifications::ButtonCreditDeleteClick() {
    const int i = ListBoxPricesCredits->currentRow();
    // Deletion works from the chosen row and not from the fields, since the ID it needs is held
    // only in the rows read.
    if (i < 0 || i >= fCredits.size()) {
        Dialog(this, QStringLiteral("Aucune formule de crédit sélectionnée"), miWarning);
        return;
    }
    if (Dialog(this, QStringLiteral("Voulez vous supprimer cette fomule de crédit "), miQuestion,
               QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // The ID is taken from fCredits before ReadCredits replaces that list. Reading again even
    // after a failure shows what the database really holds.
    const bool done = Console()->DataBase()->DeleteCreditLine(fCredits.at(i).Credit_id());
    ReadCredits(true);
    if (done)
        Dialog(this, QStringLiteral("Formule de crédit supprimée"), miInformation);
    else
        Dialog(this, QStringLiteral("Erreur survenue lors de la suppression"), miWarning);
}

// ----------------------------------------------------------------- products

void TTabSheetTarifications::ActionPricesRefreshProductsExecute() {
    if (!DbReady())
        return;
    const int row = ListBoxPricesProducts->currentRow();
    // Products are followed by name from one read to the next, so the choice survives a change in
    // their order.
    const QString chosen = row >= 0 && row < fProducts.size() ? fProducts.at(row).ProductName() : QString();
    fProducts = Console()->DataBase()->Products();
    fListsRead = true;
    int keep = -1;
    {
        // Stops the refill from running ListBoxPricesProductsClick, which would overwrite a
        // product being typed.
        const QSignalBlocker block(ListBoxPricesProducts);
        ListBoxPricesProducts->clear();
        for (const TZYRProductData &p : std::as_const(fProducts)) {
            if (!chosen.isEmpty() && p.ProductName() == chosen)
                keep = ListBoxPricesProducts->count();
            ListBoxPricesProducts->addItem(p.ProductName());
        }
        ListBoxPricesProducts->setCurrentRow(keep);
    }
    // Same rule as for formulas: nothing changes during an edit, a product that has gone clears
    // the fields, and fields with no row chosen before are left as they are.
    if (SaveMode(fProductButtons) == 0 && (keep >= 0 || !chosen.isEmpty()))
        ShowProduct(keep);
    // Runs after every successful read, so a product added, changed or deleted here reaches the
    // sales page at once. The page is looked up each time and skipped when the console has none.
    if (auto *sells = Console()->Page<TTabSheetSells>())
        sells->SetProducts(fProducts);
}

// A row of -1 clears the fields, which is how Cancel and the refresh show that no product is
// chosen. Modify and Delete test the empty name this leaves.
void TTabSheetTarifications::ShowProduct(int aRow) {
    if (aRow < 0 || aRow >= fProducts.size()) {
        LabeledEditPricesProductName->clear();
        LabeledEditPricesProductQuantity->clear();
        LabeledEditPricesProductCost->clear();
        return;
    }
    const TZYRProductData &p = fProducts.at(aRow);
    LabeledEditPricesProductName->setText(p.ProductName());
    LabeledEditPricesProductQuantity->setText(QString::number(p.QuantityPerUnit()));
    LabeledEditPricesProductCost->setText(QString::number(p.UnitCost()));
}

void TTabSheetTarifications::ListBoxPricesProductsClick() { ShowProduct(ListBoxPricesProducts->currentRow()); }

// Unlike a new formula, a new product starts from empty fields. The row chosen in the list is
// kept, so Cancel can show that product again.
void TTabSheetTarifications::ButtonProductAddClick() {
    for (QLineEdit *e : {LabeledEditPricesProductName, LabeledEditPricesProductQuantity, LabeledEditPricesProductCost}) {
        e->clear();
        e->setReadOnly(false);
    }
    SetEditMode(fProductButtons, ListBoxPricesProducts, 1);
    LabeledEditPricesProductName->setFocus();
}

void TTabSheetTarifications::ButtonProductModifyClick() {
    if (LabeledEditPricesProductName->text().isEmpty()) {
        Dialog(this, QStringLiteral("Aucun produit n'est sélectionné"), miWarning);
        return;
    }
    // The name is the product's key: it is not changed by an update.
    for (QLineEdit *e : {LabeledEditPricesProductQuantity, LabeledEditPricesProductCost})
        e->setReadOnly(false);
    SetEditMode(fProductButtons, ListBoxPricesProducts, 2);
}

void TTabSheetTarifications::ButtonProductCancelClick() {
    for (QLineEdit *e : {LabeledEditPricesProductName, LabeledEditPricesProductQuantity, LabeledEditPricesProductCost})
        e->setReadOnly(true);
    SetEditMode(fProductButtons, ListBoxPricesProducts, 0);
    // Puts back the values of the chosen product, or clears the fields when no row is chosen. The
    // formula group keeps its fields in that second case.
    ListBoxPricesProductsClick();
}

void TTabSheetTarifications::ButtonProductSaveClick() {
    qint32 cost = 0, quantity = 0;
    // Both numbers must be read before the database is touched. The cost is checked first, so if
    // both are wrong only the cost is reported; the message quotes the text as typed and the group
    // stays in edit mode.
    if (!ParseInt(LabeledEditPricesProductCost->text(), cost)) {
        Dialog(this, QStringLiteral("Erreur:\r\n") + NotAnInteger(LabeledEditPricesProductCost->text()), miWarning);
        return;
    }
    if (!ParseInt(LabeledEditPricesProductQuantity->text(), quantity)) {
        Dialog(this, QStringLiteral("Erreur:\r\n") + NotAnInteger(LabeledEditPricesProductQuantity->text()), miWarning);
        return;
    }
    TZYRDataBase *db = Console()->DataBase();
    const QString name = LabeledEditPricesProductName->text();
    if (SaveMode(fProductButtons) == 1) {
        if (db->AddProduct(name, quantity, cost) != 0) {
            // Leaving edit mode first lets the refresh update the fields, as it skips them in the
            // two other modes. The product chosen before stays chosen; the new one is not
            // selected.
            ButtonProductCancelClick();
            ActionPricesRefreshProductsExecute();
            Dialog(this, QStringLiteral("Nouveau produit ajouté"), miInformation);
        } else {
            Dialog(this, QStringLiteral("Erreur survenue lors de l'ajout du produit, vérifiez toutes les données"),
                   miWarning);
        }
    } else if (SaveMode(fProductButtons) == 2) {
        // The name is still locked in this mode, so it is the one loaded from the list and finds
        // the product to update.
        if (db->UpdateProduct(name, quantity, cost)) {
            ButtonProductCancelClick();
            ActionPricesRefreshProductsExecute();
            Dialog(this, QStringLiteral("Produit mis à jour"), miInformation);
        } else {
            Dialog(this,
                   QStringLiteral("Erreur survenue lors de la mise à jour du produit,vérifiez toutes les données"),
                   miWarning);
        }
    }
}

void TTabSheetTarifications::ButtonProductDeleteClick() {
    const QString name = LabeledEditPricesProductName->text();
    if (name.isEmpty()) {
        Dialog(this, QStringLiteral("Aucun Produit sélectionné"), miWarning);
        return;
    }
    if (Dialog(this, QStringLiteral("Voulez vous définitivement supprimer ce produit ?"), miQuestion,
               QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // The name was copied before the question was asked. The refresh then clears the fields if the
    // product is gone and passes the shorter list to the sales page, before the outcome is
    // reported.
    const bool done = Console()->DataBase()->DeleteProduct(name);
    ActionPricesRefreshProductsExecute();
    if (done)
        Dialog(this, QStringLiteral("Produit supprimé"), miInformation);
    else
        Dialog(this, QStringLiteral("Erreur survenue lors de la suppression"), miWarning);
}
