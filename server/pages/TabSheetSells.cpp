/*
 * Runs the cash desk: it opens and closes the till, sells and cancels tickets, takes product
 * orders and lists the till's operations with its balance. Buttons fire the console's named
 * actions, whose handlers are methods of this page; these work on the console's TZYRAuctions, then
 * bring the list up to date through ReadTill. The enabled state of the actions leads the user
 * through a ticket: check, then sell or cancel, then reset. The methods share fTillOpen, the
 * checked ticket, and a record of what the list shows, which decides whether it can be extended or
 * must be read whole. Ticket sales and refunds read the ticket again before acting.
 */
#include "TicketsSetupForm.h"
#include "TabSheetSells.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "TabSheetReports.h"
#include "ZYRConsole.h"
#include "ZYRConsoleClock.h"
#include "ZYRDataBase.h"
#include "ZYRDateTime.h"
#include "ZYRFunctions.h"
#include "ZYRGuard.h"
#include "ZYRListViewModel.h"
#include "ZYRMessages.h"
#include "ZYRMoneyOperations.h"
#include "ZYRServerConnection.h"
#include "ZYRUserAccount.h"
#include "ZYRUserConnection.h"
#include "ZYRUserSession.h"
#include "ZYRUserTicket.h"

using namespace ZYRMessages;

namespace {

// Put before the place names given to the guard.
const QString kForm = QStringLiteral("TfrmServer.");
const QString kTillMustBeOpen = QStringLiteral("La caisse doit être ouverte pour pouvoir effectuer cette opération");
const QString kOperationError = QStringLiteral("Une erreur est survenue au cours de l'opération");
const QString kBalance = QStringLiteral("Votre solde de caisse est actuellement de : ");
const QString kZero = QStringLiteral("00.0 F");
// How long after its sale a credit may be taken back (seconds).
constexpr qint64 kCancelWindow = 600;

// The widgets of these helpers are created without a parent; the layout they are added to gives
// them one.
QLineEdit *Edit(const QString &aName, bool aReadOnly) {
    auto *e = new QLineEdit;
    e->setObjectName(aName);
    e->setReadOnly(aReadOnly);
    return e;
}

// Shows a flag of the checked ticket. Mouse and focus are taken away in place of disabling the
// box, so it cannot be changed by the user but is not greyed either.
QCheckBox *Check(const QString &aName, const QString &aCaption, const QString &aHint) {
    auto *c = new QCheckBox(aCaption);
    c->setObjectName(aName);
    c->setToolTip(aHint);
    c->setAttribute(Qt::WA_TransparentForMouseEvents);
    c->setFocusPolicy(Qt::NoFocus);
    return c;
}

QLabel *Static(const QString &aName, const QString &aHint = QString()) {
    auto *l = new QLabel(kZero);
    l->setObjectName(aName);
    l->setToolTip(aHint);
    return l;
}

// Selection is by whole row and one row at a time; ListViewSellsHistoricDisplayKeyUp relies on it
// when it takes the first selected row as the operation to cancel.
QTableView *ListView(const QString &aName, TZYRListViewModel *aModel) {
    auto *v = new QTableView;
    v->setObjectName(aName);
    v->setModel(aModel);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setShowGrid(true);
    v->verticalHeader()->hide();
    v->horizontalHeader()->setStretchLastSection(true);
    return v;
}

} // namespace

TTabSheetSells::TTabSheetSells(TZYRConsole *aConsole, QWidget *aParent)
    : TZYRConsolePage(aConsole, QStringLiteral("TabSheetSells"), aParent) {
    // Comes first because the list view below is built on it. It belongs to the page, as a view
    // does not own its model.
    fOperations = new TZYRListViewModel(this);
    fOperations->setObjectName(QStringLiteral("ListViewSellsHistoricDisplayModel"));
    // The order is a contract with CancelCreditSale: the date is the row's caption, and the other
    // columns are its sub-items 0 to 3, so the code is sub-item 1 and the label sub-item 3.
    fOperations->SetColumns({QStringLiteral("Date de l'opération"), QStringLiteral("N°"), QStringLiteral("Code"),
                             QStringLiteral("Valeur"), QStringLiteral("Intitulé")});

    // The page's actions (the console's registry keeps the first of a
    // name: these captions are the same as its own).
    aConsole->AddActions({{"ActionSellsOpen", "Ouvrir la caisse"},
                          {"ActionSellsClose", "Fermer la caisse"},
                          {"ActionSellsEnable", "Activer la caisse"},
                          {"ActionSellsDisable", "Désactiver la caisse"},
                          {"ActionSellsVerifyTicketCode", "Vérifier le ticket"},
                          {"ActionGenerateTickets", "Création de tickets"},
                          {"ActionSellsSellTicket", "Vendre"},
                          {"ActionSellsCancelTicketSell", "Annuler la vente"},
                          {"ActionSellsResetTicketSell", "Annuler"},
                          {"ActionSellsDisplayCommand", "Calculer la commande"}});

    // Makes a button that stands for a console action: a click triggers the action, and the
    // button's enabled state follows it. The handlers therefore never touch these buttons to grey
    // them, they only call SetActionState. The caption is copied once.
    auto actionButton = [aConsole](const QString &aAction, const QString &aName) {
        QAction *a = aConsole->Action(aAction);
        auto *b = new QPushButton(a->text());
        b->setObjectName(aName);
        b->setEnabled(a->isEnabled());
        QObject::connect(b, &QPushButton::clicked, a, &QAction::trigger);
        // The button is the context of the connection, so the link ends when the button is
        // destroyed.
        QObject::connect(a, &QAction::changed, b, [a, b] { b->setEnabled(a->isEnabled()); });
        return b;
    };

    auto *layout = new QHBoxLayout(this);
    auto *PanelSellsLeft = new QWidget;
    PanelSellsLeft->setObjectName(QStringLiteral("PanelSellsLeft"));
    // As wide as its captions need, never narrower than the original panel.
    PanelSellsLeft->setMinimumWidth(285);
    // Keeps the panel at the width it asks for, so that extra window width goes to the operations
    // list.
    PanelSellsLeft->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    auto *left = new QVBoxLayout(PanelSellsLeft);
    PageControlSells = new QTabWidget;
    PageControlSells->setObjectName(QStringLiteral("PageControlSells"));
    left->addWidget(PageControlSells);

    // Tickets.
    auto *tickets = new QWidget;
    tickets->setObjectName(QStringLiteral("TabSheetTicketsSelling"));
    auto *tf = new QFormLayout(tickets);
    LabeledEditSellsTicketID = Edit(QStringLiteral("LabeledEditSellsTicketID"), false);
    // Lets eventFilter turn the Return key in this field into a ticket check.
    LabeledEditSellsTicketID->installEventFilter(this);
    // This field and the two after it are only filled by the ticket check and emptied by the
    // reset.
    LabeledEditSellsTicketCode = Edit(QStringLiteral("LabeledEditSellsTicketCode"), true);
    LabeledEditSellsTicketCredit = Edit(QStringLiteral("LabeledEditSellsTicketCredit"), true);
    LabeledEditSellsTicketCost = Edit(QStringLiteral("LabeledEditSellsTicketCost"), true);
    tf->addRow(QStringLiteral("Numéro du ticket"), LabeledEditSellsTicketID);
    tf->addRow(actionButton(QStringLiteral("ActionSellsVerifyTicketCode"), QStringLiteral("ButtonSellsCheckTicketID")));
    tf->addRow(QStringLiteral("Code du ticket"), LabeledEditSellsTicketCode);
    tf->addRow(QStringLiteral("Crédit courant"), LabeledEditSellsTicketCredit);
    tf->addRow(QStringLiteral("Coût"), LabeledEditSellsTicketCost);
    CheckBoxSellsTicketPrinted = Check(QStringLiteral("CheckBoxSellsTicketPrinted"), QStringLiteral("Imprimé"),
                                       QStringLiteral("ticket imprimé"));
    CheckBoxSellsTicketSelled = Check(QStringLiteral("CheckBoxSellsTicketSelled"), QStringLiteral("Vendu"),
                                      QStringLiteral("ticket déjà vendu"));
    CheckBoxSellsTicketDeleted = Check(QStringLiteral("CheckBoxSellsTicketDeleted"), QStringLiteral("Supprimé"),
                                       QStringLiteral("ticket supprimé"));
    CheckBoxSellsTicketExpired = Check(QStringLiteral("CheckBoxSellsTicketExpired"), QStringLiteral("Expiré"),
                                       QStringLiteral("ticket expiré"));
    auto *checks = new QHBoxLayout;
    for (QCheckBox *c : {CheckBoxSellsTicketPrinted, CheckBoxSellsTicketSelled, CheckBoxSellsTicketDeleted,
                         CheckBoxSellsTicketExpired})
        checks->addWidget(c);
    tf->addRow(checks);
    auto *tb = new QHBoxLayout;
    tb->addWidget(actionButton(QStringLiteral("ActionSellsCancelTicketSell"), QStringLiteral("ButtonSellsCancelTicketSell")));
    tb->addWidget(actionButton(QStringLiteral("ActionSellsResetTicketSell"), QStringLiteral("ButtonSellsResetTicketSell")));
    tb->addWidget(actionButton(QStringLiteral("ActionSellsSellTicket"), QStringLiteral("ButtonSellsSellTicket")));
    tf->addRow(tb);
    tf->addRow(actionButton(QStringLiteral("ActionGenerateTickets"), QStringLiteral("ButtonGenerateTickets")));
    PageControlSells->addTab(tickets, QStringLiteral("Tickets"));

    // Products.
    auto *products = new QWidget;
    products->setObjectName(QStringLiteral("TabSheetProductSelling"));
    auto *pf = new QFormLayout(products);
    ComboBoxSellsProductsList = new QComboBox;
    ComboBoxSellsProductsList->setObjectName(QStringLiteral("ComboBoxSellsProductsList"));
    ComboBoxSellsProductsList->setToolTip(QStringLiteral("liste des articles en vente"));
    StaticTextSellsProductUnitCost = Static(QStringLiteral("StaticTextSellsProductUnitCost"),
                                            QStringLiteral("prix unitaire de l'article"));
    LabeledEditSellsProductQuantity = Edit(QStringLiteral("LabeledEditSellsProductQuantity"), false);
    LabeledEditSellsProductQuantity->installEventFilter(this);
    auto *add = new QPushButton(QStringLiteral("Ajouter"));
    add->setObjectName(QStringLiteral("ButtonSellsAddItem"));
    ListBoxSellsProductCommand = new QListWidget;
    ListBoxSellsProductCommand->setObjectName(QStringLiteral("ListBoxSellsProductCommand"));
    StaticTextSellsProductSubTotal = Static(QStringLiteral("StaticTextSellsProductSubTotal"));
    EditSellsDiscount = Edit(QStringLiteral("EditSellsDiscount"), false);
    EditSellsDiscount->setText(kZero);
    EditSellsDiscount->installEventFilter(this);
    StaticTextSellsProductTotal = Static(QStringLiteral("StaticTextSellsProductTotal"));
    auto *sell = new QPushButton(QStringLiteral("Vendre"));
    sell->setObjectName(QStringLiteral("ButtonSellsProductSell"));
    auto *clear = new QPushButton(QStringLiteral("Effacer"));
    clear->setObjectName(QStringLiteral("ButtonSellsProductClear"));
    pf->addRow(ComboBoxSellsProductsList);
    pf->addRow(StaticTextSellsProductUnitCost);
    pf->addRow(QStringLiteral("Quantité :"), LabeledEditSellsProductQuantity);
    pf->addRow(add);
    pf->addRow(ListBoxSellsProductCommand);
    pf->addRow(QStringLiteral("Sous total"), StaticTextSellsProductSubTotal);
    pf->addRow(QStringLiteral("Remise"), EditSellsDiscount);
    pf->addRow(QStringLiteral("Total"), StaticTextSellsProductTotal);
    auto *pb = new QHBoxLayout;
    pb->addWidget(sell);
    pb->addWidget(clear);
    pf->addRow(pb);
    PageControlSells->addTab(products, QStringLiteral("Produits"));

    // Recharge history.
    auto *reloads = new QWidget;
    reloads->setObjectName(QStringLiteral("TabSheetByTicketReload"));
    auto *rl = new QVBoxLayout(reloads);
    // The recharge list belongs to the console and not to the page. Its columns are set here only
    // if it has none yet, and there may be no list at all.
    TZYRListViewModel *history = aConsole->HistoryList();
    if (history && history->Columns().isEmpty())
        history->SetColumns({QStringLiteral("Date"), QStringLiteral("N° Ticket"), QStringLiteral("Crédit"),
                             QStringLiteral("Machine"), QStringLiteral("Utilisateur")});
    ListViewByTicketReload = ListView(QStringLiteral("ListViewByTicketReload"), history);
    rl->addWidget(ListViewByTicketReload);
    PageControlSells->addTab(reloads, QStringLiteral("Recharges par ticket"));

    // Both buttons exist from the start; the enable and disable actions show one and hide the
    // other.
    ButtonSellsOpen = actionButton(QStringLiteral("ActionSellsOpen"), QStringLiteral("ButtonSellsOpen"));
    ButtonSellsClose = actionButton(QStringLiteral("ActionSellsClose"), QStringLiteral("ButtonSellsClose"));
    auto *till = new QHBoxLayout;
    till->addWidget(ButtonSellsOpen);
    till->addWidget(ButtonSellsClose);
    left->addLayout(till);
    layout->addWidget(PanelSellsLeft);

    auto *right = new QVBoxLayout;
    CheckBoxSellsHideHistory = new QCheckBox(QStringLiteral("Cacher l'historique"));
    CheckBoxSellsHideHistory->setObjectName(QStringLiteral("CheckBoxSellsHideHistory"));
    // Three states are needed, because the list and the balance are hidden separately; see
    // CheckBoxSellsHideHistoryClick.
    CheckBoxSellsHideHistory->setTristate(true);
    ListViewSellsHistoricDisplay = ListView(QStringLiteral("ListViewSellsHistoricDisplay"), fOperations);
    ListViewSellsHistoricDisplay->setToolTip(QStringLiteral("Historique de vos opérations"));
    ListViewSellsHistoricDisplay->setColumnWidth(0, 150);
    // The code column is hidden but its value stays in the rows, where CancelCreditSale reads it
    // to tell which operations may be cancelled.
    ListViewSellsHistoricDisplay->setColumnHidden(2, true);
    ListViewSellsHistoricDisplay->setColumnWidth(3, 75);
    // The Delete key on this list starts the cancellation of a credit sale.
    ListViewSellsHistoricDisplay->installEventFilter(this);
    LabelCashTotal = new QLabel(QStringLiteral("Votre solde de caisse est actuellement de :  0.00 FCFA"));
    LabelCashTotal->setObjectName(QStringLiteral("LabelCashTotal"));
    LabelCashTotal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont bold = LabelCashTotal->font();
    bold.setBold(true);
    LabelCashTotal->setFont(bold);
    right->addWidget(CheckBoxSellsHideHistory);
    right->addWidget(ListViewSellsHistoricDisplay);
    right->addWidget(LabelCashTotal);
    layout->addLayout(right, 1);

    // Handlers.
    using T = TTabSheetSells;
    // Pairs each action with the method that carries it out. Ticket generation is not in the
    // table: InitPage gives it its handler.
    const QList<QPair<QString, void (T::*)()>> handlers = {
        {QStringLiteral("ActionSellsOpen"), &T::ActionSellsOpenExecute},
        {QStringLiteral("ActionSellsClose"), &T::ActionSellsCloseExecute},
        {QStringLiteral("ActionSellsEnable"), &T::ActionSellsEnableExecute},
        {QStringLiteral("ActionSellsDisable"), &T::ActionSellsDisableExecute},
        {QStringLiteral("ActionSellsVerifyTicketCode"), &T::ActionSellsVerifyTicketCodeExecute},
        {QStringLiteral("ActionSellsSellTicket"), &T::ActionSellsSellTicketExecute},
        {QStringLiteral("ActionSellsCancelTicketSell"), &T::ActionSellsCancelTicketSellExecute},
        {QStringLiteral("ActionSellsResetTicketSell"), &T::ActionSellsResetTicketSellExecute},
        {QStringLiteral("ActionSellsDisplayCommand"), &T::ActionSellsDisplayCommandExecute},
    };
    // The method pointer is copied into the lambda, because the table is local and gone by the
    // time an action runs.
    for (const auto &[name, slot] : handlers)
        aConsole->SetHandler(name, [this, slot = slot] { (this->*slot)(); });
    // There is nothing to reset until a ticket has been checked.
    aConsole->SetActionState(QStringLiteral("ActionSellsResetTicketSell"), false);
    // A till resumed at login shows what it holds (a failure here is the
    // login's: it leaves the cash desk off).
    connect(aConsole, &TZYRConsole::TillResumed, this, &TTabSheetSells::RebuildTillView);
    connect(aConsole, &TZYRConsole::TillForgotten, this, &TTabSheetSells::TillForgotten);

    // Runs a slot under the guard with its place name, so that an exception such as that of an
    // empty order is logged there.
    auto guard = [this](auto *aSender, auto aSignal, const QString &aName, void (T::*aSlot)()) {
        ZYRGuard::Connect(aSender, aSignal, this, kForm + aName, [this, aSlot] { (this->*aSlot)(); });
    };
    // The activated signal comes only from the user's choice. SetProducts can thus refill the box
    // without resetting the quantity being typed.
    guard(ComboBoxSellsProductsList, &QComboBox::activated, QStringLiteral("ComboBoxSellsProductsListClick"),
          &T::ComboBoxSellsProductsListClick);
    guard(add, &QPushButton::clicked, QStringLiteral("ButtonSellsAddItemClick"), &T::ButtonSellsAddItemClick);
    guard(clear, &QPushButton::clicked, QStringLiteral("ButtonSellsProductClearClick"), &T::ButtonSellsProductClearClick);
    guard(sell, &QPushButton::clicked, QStringLiteral("ButtonSellsProductSellClick"), &T::ButtonSellsProductSellClick);
    // Emitted when Return is pressed as well as when the field loses the focus, so a discount is
    // taken into the order without a button of its own.
    guard(EditSellsDiscount, &QLineEdit::editingFinished, QStringLiteral("EditSellsDiscountExit"),
          &T::EditSellsDiscountExit);
    guard(CheckBoxSellsHideHistory, &QCheckBox::stateChanged, QStringLiteral("CheckBoxSellsHideHistoryClick"),
          &T::CheckBoxSellsHideHistoryClick);
}

void TTabSheetSells::InitPage() {
    // The ticket batches: generation, storing and printing.
    Console()->SetHandler(QStringLiteral("ActionGenerateTickets"),
                         [this]() { TfrmTicketsSetup::Instance(Console(), window())->exec(); });
    // The console may run without a server connection; recharges made at the workstations are then
    // not followed.
    if (TZYRServerConnection *sc = Console()->ServerConnection())
        ZYRGuard::Connect(sc, &TZYRServerConnection::ClientTicketAddCredit, this,
                          kForm + QStringLiteral("ZYRServerConnectionClientTicketAddCredit"),
                          [this](QObject *, TZYRServerClientConnection *aConnection, TZYRUserTicket *aTicket) {
                              ZYRServerConnectionClientTicketAddCredit(aConnection, aTicket);
                          });
}

// The two Return cases report the event as handled, which keeps it from going any further. The key
// release on the operations list is only watched and goes on to the base class.
bool TTabSheetSells::eventFilter(QObject *aWatched, QEvent *aEvent) {
    if (aEvent->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(aEvent)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && aWatched == LabeledEditSellsTicketID) {
            Console()->Execute(QStringLiteral("ActionSellsVerifyTicketCode"));
            return true;
        }
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && aWatched == LabeledEditSellsProductQuantity) {
            // An event filter is not a guarded slot, so the guard is called by hand here.
            ZYRGuard::Run(kForm + QStringLiteral("LabeledEditSellsProductQuantityKeyPress"),
                          [this] { ButtonSellsAddItemClick(); });
            return true;
        }
    } else if (aEvent->type() == QEvent::KeyRelease && aWatched == ListViewSellsHistoricDisplay) {
        const int key = static_cast<QKeyEvent *>(aEvent)->key();
        ZYRGuard::Run(kForm + QStringLiteral("ListViewSellsHistoricDisplayKeyUp"),
                      [this, key] { ListViewSellsHistoricDisplayKeyUp(key); });
    }
    return TZYRConsolePage::eventFilter(aWatched, aEvent);
}

void TTabSheetSells::showEvent(QShowEvent *aEvent) {
    TZYRConsolePage::showEvent(aEvent);
    // Spontaneous events come from the window system, for instance when a minimised window is
    // restored. Only a show made by the program, such as a change of tab, reads the products
    // again.
    if (!aEvent->spontaneous())
        ZYRGuard::Run(kForm + QStringLiteral("TSheetSellsShow"), [this] { ReadProducts(); });
}

void TTabSheetSells::DataBaseOpened() {
    // The till shown is read whole from the file now open (the console
    // checked it is there first), and the products offered.
    if (TillOpen())
        RebuildTillView();
    // A page that has never been shown reads nothing now; its first showEvent will do it.
    if (fProductsRead || isVisible())
        ReadProducts();
}

void TTabSheetSells::TillForgotten() {
    // Empties the list and switches the cash desk off but leaves the balance label alone, hence
    // the line after it.
    ActionSellsDisableExecute();
    LabelCashTotal->setText(QStringLiteral("Votre caisse est fermée"));
}

// Without an open database the products already offered stay as they are, and fProductsRead is not
// set.
void TTabSheetSells::ReadProducts() {
    TZYRDataBase *db = Console()->DataBase();
    if (!db || !db->Openned())
        return;
    SetProducts(db->Products());
    fProductsRead = true;
}

// Needs both the page's own flag and a till that the console reports as good. The pointer is
// tested first, so callers may use Auctions() once this has returned true.
bool TTabSheetSells::TillOpen() const { return fTillOpen && Console()->Auctions() && Console()->Auctions()->Ok(); }

// Replaces the offered products and keeps the user's choice by name, since its position may
// change. A product chosen at index 2 and found at index 5 of the new list is selected there; one
// that has disappeared leaves nothing selected.
void TTabSheetSells::SetProducts(const QList<TZYRProductData> &aProducts) {
    // Copied before the combo box is cleared, which would lose it.
    const QString chosen = ComboBoxSellsProductsList->currentIndex() >= 0 ? ComboBoxSellsProductsList->currentText()
                                                                           : QString();
    // fProducts and the combo box must hold the same products in the same order: the other methods
    // use the box's index directly in fProducts.
    fProducts = aProducts;
    ComboBoxSellsProductsList->clear();
    int keep = -1;
    for (const TZYRProductData &p : aProducts) {
        // If two products bear the same name, the last one is kept.
        if (!chosen.isEmpty() && p.ProductName() == chosen)
            keep = ComboBoxSellsProductsList->count();
        ComboBoxSellsProductsList->addItem(p.ProductName());
    }
    // Also needed when nothing was chosen: a combo box selects the first entry added to it when
    // empty, and -1 undoes that.
    ComboBoxSellsProductsList->setCurrentIndex(keep);
    // The unit price shown is the chosen product's as read now.
    if (keep >= 0)
        StaticTextSellsProductUnitCost->setText(QString::number(fProducts.at(keep).UnitCost()) + QStringLiteral(" F"));
    else if (!chosen.isEmpty())
        StaticTextSellsProductUnitCost->setText(kZero);
}

// Shows fBalance as it stands, so ReadTill has to come first.
void TTabSheetSells::SetBalanceText(bool aSuffix) {
    LabelCashTotal->setText(kBalance + QString::number(fBalance) + (aSuffix ? QStringLiteral(" F") : QString()));
}

// Forgets what is known about the list, not its rows. With the last operation at 0 and a row count
// of -1, which no list can have, the next ReadTill cannot take the short way.
void TTabSheetSells::ForgetTill() {
    fShownOutside = 0;
    fShownTill = 0;
    fShownCashier = 0;
    fShownStart = QDateTime();
    fLastOperation = 0;
    fShownRows = -1;
    fBalance = 0;
}

// Brings the list and fBalance level with the journal. It either goes on from the last operation
// shown or, after ForgetTill, starts from operation 0 with a balance of 0; aWhole forces the
// second way.
void TTabSheetSells::ReadTill(bool aWhole) {
    TZYRAuctions *auctions = Console()->Auctions();
    // The list goes on from its last row only while it shows this very till
    // as it was read, and nobody but this console wrote to the file since
    // (its own changes of journal rows read the till whole); anything else
    // (another till, a list emptied or changed meanwhile, a commit of
    // another program, the file opened again) reads the till whole.
    TZYRSqlConnection *connection = auctions->DB() ? auctions->DB()->ADOConnection() : nullptr;
    // A stamp of 0 means that outside changes cannot be known, and it never allows the short way.
    // It is taken before the rows are read, so a commit made during the read leaves an older stamp
    // behind and the next refresh reads everything.
    const quint64 outside = connection && connection->Connected() ? connection->OutsideStamp() : 0;
    // Every condition must hold. With 12 rows recorded and 12 still in the list, same till,
    // cashier, start and stamp, only newer operations are added; if the list was emptied, 0
    // differs from 12 and the till is read whole.
    const bool current = !aWhole && fLastOperation > 0 && outside != 0 && fShownOutside == outside &&
                         fShownTill == auctions->TillId() &&
                         fShownCashier == auctions->CashierId() && fShownStart == auctions->StartDate() &&
                         fShownRows == fOperations->Count();
    if (!current)
        ForgetTill();
    // Local copies go into the read, and the fields take the new values only after it has
    // succeeded.
    qint64 last = fLastOperation;
    qint64 balance = fBalance;
    const bool read = auctions->AppendListView(*fOperations, last, balance);
    if (!read) {
        // A failed read leaves a list that may be partial: the balance is
        // asked of the journal and the next refresh reads the till whole.
        ForgetTill();
        fBalance = auctions->CheckBalance();
        return;
    }
    // These fields describe one and the same read and are set together; updating only some of them
    // would make the next comparison meaningless.
    fShownOutside = outside;
    fShownTill = auctions->TillId();
    fShownCashier = auctions->CashierId();
    fShownStart = auctions->StartDate();
    fLastOperation = last;
    fShownRows = fOperations->Count();
    fBalance = balance;
}

// For operations that only add rows to the journal, such as a sale.
void TTabSheetSells::RefreshTillView() {
    ReadTill(false);
    SetBalanceText(true);
}

// For what appending cannot show: a cancelled operation, a resumed till or a database opened
// again.
void TTabSheetSells::RebuildTillView() {
    ReadTill(true);
    SetBalanceText(true);
}

// ----------------------------------------------------------------- the till

void TTabSheetSells::ActionSellsOpenExecute() {
    try {
        // A refusal and an exception both end in a warning, and the page stays in its closed
        // state.
        if (!Console()->Auctions()->OpenTill(Console()->ServerAccount(), false)) {
            Box(this, QStringLiteral("Impossible d'ouvrir la caisse"), c_Caption, miWarning);
            return;
        }
        // The page is switched on before the till is read. The read is a whole one, as whatever
        // the list held belonged to another till.
        Console()->Execute(QStringLiteral("ActionSellsEnable"));
        ReadTill(true);
        SetBalanceText(false);
        Box(this, QStringLiteral("Caisse ouverte"), c_Caption, miInformation);
    } catch (const std::exception &e) {
        Box(this, ZYRGuard::ExceptionText(e), c_Caption, miWarning);
    }
}

// Closes the till, switches the page off, then shows the report of the till just closed. When
// CloseTill refuses, nothing on the page changes and the till stays in use.
void TTabSheetSells::ActionSellsCloseExecute() {
    if (Box(this, QStringLiteral("Voulez vous fermer la caisse "), c_Caption, miQuestion,
            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    try {
        TZYRAuctions *auctions = Console()->Auctions();
        // Noted before closing, because the console forgets the till further down and the report
        // still needs its number.
        const quint32 till = auctions->TillId();
        if (!auctions->CloseTill()) {
            Box(this, QStringLiteral("Erreur! Impossible de fermer la caisse"), c_Caption, miWarning);
            return;
        }
        // A closed till takes nothing more: the cash desk forgets it, so
        // that every money operation of the console is refused until a
        // till is opened again.
        Console()->ForgetTill();
        Console()->Execute(QStringLiteral("ActionSellsDisable"));
        fOperations->Clear();
        ForgetTill();
        LabelCashTotal->setText(QStringLiteral("Votre caisse est fermée"));
        Box(this, QStringLiteral("Caisse fermée"), c_Caption, miInformation);
        // The reports page is looked up by its type and may not exist. The report comes last,
        // since its preview keeps this method waiting until it is closed.
        if (auto *reports = Console()->Page<TTabSheetReports>())
            reports->ShowCashReport(till);
    } catch (const std::exception &e) {
        Box(this, ZYRGuard::ExceptionText(e), c_Caption, miWarning);
    }
}

// Puts the page in the state of an open till with no ticket checked: a ticket can be checked,
// while selling and cancelling wait for the result. It opens no till in the journal;
// ActionSellsOpenExecute does that first.
void TTabSheetSells::ActionSellsEnableExecute() {
    fTillOpen = true;
    ListViewSellsHistoricDisplay->setEnabled(true);
    PageControlSells->setEnabled(true);
    ButtonSellsOpen->hide();
    ButtonSellsClose->show();
    TZYRConsole *s = Console();
    s->SetActionState(QStringLiteral("ActionSellsClose"), true);
    s->SetActionState(QStringLiteral("ActionSellsVerifyTicketCode"), true);
    s->SetActionState(QStringLiteral("ActionSellsOpen"), false);
    s->SetActionState(QStringLiteral("ActionSellsCancelTicketSell"), false);
    s->SetActionState(QStringLiteral("ActionSellsSellTicket"), false);
}

// The reverse of the enable action, with more to undo: rows, read marks and checked ticket are
// dropped so that nothing of this till is carried over to the next. The balance label is left to
// the callers.
void TTabSheetSells::ActionSellsDisableExecute() {
    fTillOpen = false;
    fOperations->Clear();
    ForgetTill();
    ListViewSellsHistoricDisplay->setEnabled(false);
    PageControlSells->setEnabled(false);
    ButtonSellsClose->hide();
    ButtonSellsOpen->show();
    TZYRConsole *s = Console();
    s->SetActionState(QStringLiteral("ActionSellsClose"), false);
    s->SetActionState(QStringLiteral("ActionSellsVerifyTicketCode"), false);
    s->SetActionState(QStringLiteral("ActionSellsCancelTicketSell"), false);
    s->SetActionState(QStringLiteral("ActionSellsSellTicket"), false);
    s->SetActionState(QStringLiteral("ActionSellsOpen"), true);
    fTicket = TZYRTicketInfos();
}

// ------------------------------------------------------------------ tickets

void TTabSheetSells::ActionSellsVerifyTicketCodeExecute() {
    bool ok = false;
    // Spaces around the number are accepted. An empty text, letters, a minus sign or a number
    // above 4294967295 are refused.
    const quint32 id = LabeledEditSellsTicketID->text().trimmed().toUInt(&ok);
    if (!ok) {
        Box(this, c_Error_InvalidTicketCode, c_Caption, miWarning);
        LabeledEditSellsTicketID->setFocus();
        return;
    }
    // Starts from a blank record, so that no field of the previous ticket survives if the check
    // fails.
    fTicket = TZYRTicketInfos();
    fTicket.TicketId = id;
    try {
        // Given the number alone, the check fills in the other fields of fTicket, which are shown
        // below.
        if (!Console()->Auctions()->CheckTicket(fTicket)) {
            Box(this, QStringLiteral("Le code de ticket entré est introuvable"), c_Caption, miWarning);
            LabeledEditSellsTicketID->setFocus();
            return;
        }
    } catch (const std::exception &e) {
        Box(this, ZYRGuard::ExceptionText(e), c_Caption, miWarning);
        return;
    }
    // The number is locked while its ticket is shown, because the cancellation reads it from this
    // field again. The reset unlocks it.
    LabeledEditSellsTicketID->setEnabled(false);
    LabeledEditSellsTicketCode->setText(fTicket.Code);
    LabeledEditSellsTicketCredit->setText(CreditFormatted(fTicket.Credit));
    LabeledEditSellsTicketCost->setText(QString::number(fTicket.Cost));
    CheckBoxSellsTicketPrinted->setChecked(fTicket.Printed);
    CheckBoxSellsTicketSelled->setChecked(fTicket.Active);
    CheckBoxSellsTicketDeleted->setChecked(fTicket.Deleted);
    CheckBoxSellsTicketExpired->setChecked(fTicket.Expired);
    TZYRConsole *s = Console();
    // A ticket not yet sold can only be sold, a sold and unused one can only be cancelled, and a
    // sold and used one allows neither. Checking another ticket requires a reset first.
    s->SetActionState(QStringLiteral("ActionSellsCancelTicketSell"), fTicket.Active && !fTicket.Used);
    s->SetActionState(QStringLiteral("ActionSellsSellTicket"), !fTicket.Active);
    s->SetActionState(QStringLiteral("ActionSellsVerifyTicketCode"), false);
    s->SetActionState(QStringLiteral("ActionSellsResetTicketSell"), true);
    // The sell button is found by its object name, since the constructor keeps no pointer to it;
    // renaming it there would lose this focus change.
    if (!fTicket.Active)
        if (auto *b = findChild<QPushButton *>(QStringLiteral("ButtonSellsSellTicket")))
            b->setFocus();
}

void TTabSheetSells::ActionSellsSellTicketExecute() {
    try {
        // The ticket as it is now: sold meanwhile (or gone), it is not sold again.
        TZYRTicketInfos now;
        now.TicketId = fTicket.TicketId;
        // The till is tested first, which also protects the use of Auctions() after it. The
        // message then tells a closed till from a ticket that can no longer be sold.
        if (!TillOpen() || !Console()->Auctions()->CheckTicket(now) || now.Active) {
            Box(this, TillOpen() ? kOperationError : kTillMustBeOpen, c_Caption, miWarning);
            return;
        }
        // The record just read is sold, not fTicket, which dates from the moment of the check.
        if (!Console()->Auctions()->SellTicket(now)) {
            Box(this, kOperationError, c_Caption, miWarning);
            return;
        }
        RefreshTillView();
        Box(this, QStringLiteral("Ticket n°") + QString::number(now.TicketId) + QStringLiteral(" vendu"), c_Caption,
            miInformation);
        // Clears the form for the next customer; it runs only after a sale, so a refused one
        // leaves the ticket on screen.
        Console()->Execute(QStringLiteral("ActionSellsResetTicketSell"));
    } catch (const std::exception &e) {
        Box(this, ZYRGuard::ExceptionText(e), c_Caption, miWarning);
    }
}

// Goes through its refusals before anything is written: a bad number, a ticket in use, a closed
// till, a ticket not sold or already used. A refusal leaves the form as it is.
void TTabSheetSells::ActionSellsCancelTicketSellExecute() {
    try {
        bool ok = false;
        const quint32 id = LabeledEditSellsTicketID->text().trimmed().toUInt(&ok);
        // The exception is caught at the end of this same method, so it shows in the same kind of
        // box as the others.
        if (!ok || id == 0)
            throw EZYRAuctionsError(c_Error_InvalidTicketCode);
        // A ticket whose session is running is consuming its credit, so it is not refunded.
        // Without a server connection there is no session to ask about.
        if (Console()->ServerConnection() && Console()->ServerConnection()->TicketSessionRunning(id) > 0) {
            Box(this, QStringLiteral("Ce ticket est en cours d'utilisation"), c_Caption, miWarning);
            return;
        }
        if (!TillOpen()) {
            Box(this, kTillMustBeOpen, c_Caption, miWarning);
            return;
        }
        // Checked again now: a ticket used since the check is not refunded.
        TZYRTicketInfos now;
        now.TicketId = id;
        const bool cancellable = Console()->Auctions()->CheckTicket(now) && now.Active && !now.Used;
        // The cancellation is tried only for a ticket that passed the check, and both kinds of
        // failure share one message.
        if (!cancellable || !Console()->Auctions()->CancelTicketSell(id)) {
            Box(this, kOperationError + QStringLiteral(", vérifiez que le ticket n'a pas encore été utilisé"),
                c_Caption, miWarning);
            return;
        }
        // The cancellation touches rows already listed, so adding new ones would not be enough.
        RebuildTillView();
        Box(this, QStringLiteral("Vente du ticket n°") + LabeledEditSellsTicketID->text() + QStringLiteral(" annulée"),
            c_Caption, miInformation);
        Console()->Execute(QStringLiteral("ActionSellsResetTicketSell"));
    } catch (const std::exception &e) {
        Box(this, ZYRGuard::ExceptionText(e), c_Caption, miWarning);
    }
}

// Brings the ticket form back to the state it has just after the till was opened; the order and
// the operations list are not touched.
void TTabSheetSells::ActionSellsResetTicketSellExecute() {
    for (QLineEdit *e : {LabeledEditSellsTicketID, LabeledEditSellsTicketCode, LabeledEditSellsTicketCredit,
                         LabeledEditSellsTicketCost})
        e->clear();
    // Unlocked before the focus is set, because a disabled field cannot take it.
    LabeledEditSellsTicketID->setEnabled(true);
    LabeledEditSellsTicketID->setFocus();
    for (QCheckBox *c : {CheckBoxSellsTicketPrinted, CheckBoxSellsTicketSelled, CheckBoxSellsTicketDeleted,
                         CheckBoxSellsTicketExpired})
        c->setChecked(false);
    TZYRConsole *s = Console();
    s->SetActionState(QStringLiteral("ActionSellsVerifyTicketCode"), true);
    s->SetActionState(QStringLiteral("ActionSellsCancelTicketSell"), false);
    s->SetActionState(QStringLiteral("ActionSellsSellTicket"), false);
    s->SetActionState(QStringLiteral("ActionSellsResetTicketSell"), false);
    // Forgets the ticket along with its display, so that a later action cannot work on a ticket no
    // longer on screen.
    fTicket = TZYRTicketInfos();
}

// ----------------------------------------------------------------- products

void TTabSheetSells::ComboBoxSellsProductsListClick() {
    const int i = ComboBoxSellsProductsList->currentIndex();
    // The index is -1 when nothing is selected; the upper limit protects the access to fProducts.
    if (i < 0 || i >= fProducts.size())
        return;
    StaticTextSellsProductUnitCost->setText(QString::number(fProducts.at(i).UnitCost()) + QStringLiteral(" F"));
    // A quantity of 0 is refused by ButtonSellsAddItemClick, so the user has to type one for each
    // product chosen.
    LabeledEditSellsProductQuantity->setText(QStringLiteral("0"));
    LabeledEditSellsProductQuantity->setFocus();
}

// Checks the product and the quantity, then adds a line to the console's order. The order lives in
// the console; the page only displays it.
void TTabSheetSells::ButtonSellsAddItemClick() {
    const int i = ComboBoxSellsProductsList->currentIndex();
    if (i < 0 || i >= fProducts.size()) {
        Dialog(this, QStringLiteral("Veuillez sélectionner un produit"), miWarning);
        return;
    }
    bool ok = false;
    const qint32 quantity = LabeledEditSellsProductQuantity->text().trimmed().toInt(&ok);
    const TZYRProductData &p = fProducts.at(i);
    // Multiplied in 64 bits so that the limit below can be tested. A price of 50000 times 50000
    // gives 2500000000, above the 2147483647 a 32-bit amount can hold, and is refused; in 32 bits
    // it would already have overflowed.
    const qint64 cost = qint64(p.UnitCost()) * quantity;
    // A negative quantity or a line beyond the journal's amounts is refused.
    if (!ok || quantity <= 0 || cost > std::numeric_limits<qint32>::max()) {
        Dialog(this, QStringLiteral("Quantité incorrecte"), miWarning);
        LabeledEditSellsProductQuantity->setFocus();
        return;
    }
    // The cost of a line is that of the whole quantity, not the unit price.
    TZYRProductSellInfos line;
    line.Id = p.Product_id();
    line.Name = p.ProductName();
    line.Quantity = quint32(quantity);
    line.Cost = qint32(cost);
    Console()->SellCommand()->AddProduct(line);
    // The display is rebuilt from the order, so the new line and the totals appear together.
    Console()->Execute(QStringLiteral("ActionSellsDisplayCommand"));
    Dialog(this, QStringLiteral("Produit ajouté à la commande"), miInformation);
}

// Redraws the list and both totals from the order, which makes it the one place to call after a
// change. A line of two items at 200 reads as its name followed by "| 2 | 400 F".
void TTabSheetSells::ActionSellsDisplayCommandExecute() {
    TZYRSellCommand *order = Console()->SellCommand();
    // Hidden during the refill so that it is not redrawn line by line.
    ListBoxSellsProductCommand->hide();
    ListBoxSellsProductCommand->clear();
    for (int i = 0; i < order->Count(); ++i) {
        const TZYRProductSellInfos line = order->GetProduct(i);
        ListBoxSellsProductCommand->addItem(line.Name + QStringLiteral(" | ") + QString::number(line.Quantity) +
                                            QStringLiteral(" | ") + QString::number(line.Cost) + QStringLiteral(" F"));
    }
    ListBoxSellsProductCommand->show();
    StaticTextSellsProductSubTotal->setText(QString::number(order->SubTotal()) + QStringLiteral(" F"));
    StaticTextSellsProductTotal->setText(QString::number(order->Total()) + QStringLiteral(" F"));
}

void TTabSheetSells::EditSellsDiscountExit() {
    bool ok = false;
    // Whole numbers only: "150" is taken, while "1.5", "-5" and an empty field are refused.
    const qint32 discount = EditSellsDiscount->text().trimmed().toInt(&ok);
    // A discount below 0 would charge more than the order: refused like a
    // text that is not a number (the discount keeps its previous value).
    if (ok && discount >= 0)
        Console()->SellCommand()->SetDiscount(discount);
    else
        Dialog(this, QStringLiteral("Remise incorrecte"), miWarning);
    // Done after a refusal too, so the totals show the discount the order really holds.
    Console()->Execute(QStringLiteral("ActionSellsDisplayCommand"));
}

// Serves the clear button and also ends a successful product sale.
void TTabSheetSells::ButtonSellsProductClearClick() {
    Console()->SellCommand()->ClearCommand();
    Console()->Execute(QStringLiteral("ActionSellsDisplayCommand"));
}

void TTabSheetSells::ButtonSellsProductSellClick() {
    // A sale's total lies between 0 and its sub-total. A discount below 0
    // would overcharge the customer, one beyond the order would take money
    // out of the till: the sale is refused, nothing is journaled and the
    // order is kept.
    TZYRSellCommand *order = Console()->SellCommand();
    // Both discount tests skip an empty order, which is left to SellProducts and its exception.
    if (order->Count() > 0 && order->Discount() < 0) {
        Dialog(this, QStringLiteral("Remise incorrecte"), miWarning);
        return;
    }
    // With a sub-total of 1000, a discount of 1200 gives a total of -200 and is refused; a
    // discount of 1000 gives 0 and is allowed.
    if (order->Count() > 0 && order->Total() < 0) {
        Dialog(this,
               QStringLiteral("Remise incorrecte : la remise (%1 F) dépasse le sous total de la commande (%2 F).\r\n"
                              "La commande n'a pas été vendue.")
                   .arg(order->Discount())
                   .arg(order->SubTotal()),
               miWarning);
        return;
    }
    // An empty order or a closed till raises: the guard logs it and the
    // order is kept.
    if (!Console()->Auctions()->SellProducts(order)) {
        Dialog(this, QStringLiteral("Erreur la commande n'a pas pu être traitée"), miWarning);
        return;
    }
    // The order is emptied only after the sale has succeeded, so after a failure it can be
    // corrected or tried again.
    ButtonSellsProductClearClick();
    RefreshTillView();
    Dialog(this, QStringLiteral("Commande traitée"), miInformation);
}

// Unchecked shows the list and the balance, partially checked hides both, and checked shows the
// list without the balance. Clicks go through the states in that order.
void TTabSheetSells::CheckBoxSellsHideHistoryClick() {
    const Qt::CheckState state = CheckBoxSellsHideHistory->checkState();
    LabelCashTotal->setVisible(state == Qt::Unchecked);
    ListViewSellsHistoricDisplay->setVisible(state != Qt::PartiallyChecked);
}

// ------------------------------------------------- recharges and cancellation

void TTabSheetSells::ZYRServerConnectionClientTicketAddCredit(TZYRServerClientConnection *aConnection,
                                                               TZYRUserTicket *aTicket) {
    // Adds a line to the recharge list and notifies the operator when a workstation uses a ticket
    // to add credit. Without a connection or a ticket there is nothing to report.
    if (!aConnection || !aTicket)
        return;
    // The address stands in when the workstation has no host name.
    const QString machine = aConnection->RemoteHost().isEmpty() ? aConnection->RemoteAddress() : aConnection->RemoteHost();
    // Remains in the row when there is no open session, or when it is neither an account nor a
    // ticket session.
    QString user = QStringLiteral("?");
    TZYRUserSession *session = aConnection->UserConnection() ? aConnection->UserConnection()->Session() : nullptr;
    if (session && session->Openned()) {
        if (session->SessionType() == stAccount)
            user = QStringLiteral("Compte [") + session->Account()->AccountName() + QStringLiteral("]");
        else if (session->SessionType() == stTicket)
            user = QStringLiteral("Ticket N°[") + QString::number(session->Ticket()->TicketID()) + QStringLiteral("]");
    }
    TZYRListRow row;
    // The caption is the date, and the sub-items follow the other columns set in the constructor:
    // ticket, credit, machine, user.
    row.Caption = ZYRDateTime::DateTimeToStr(Console()->Clock()->Now());
    row.SubItems << QString::number(aTicket->TicketID()) << CreditFormatted(aTicket->Credit()) << machine << user;
    Console()->AddHistoryRow(row);
    // The three values are filled in by one arg() call, so a percent sign in a user or machine
    // name is not taken for a place marker. Sub-item 0 is the ticket number.
    Console()->Notify(
        QStringLiteral("Information"),
        QStringLiteral("Le %1 \r\nsur le poste %2 \r\nvient d'utiliser le ticket n° %3 pour augmenter son crédit de temps")
            .arg(user, machine, row.SubItems.at(0)),
        false, 10000);
}

void TTabSheetSells::ListViewSellsHistoricDisplayKeyUp(int aKey) {
    if (aKey != Qt::Key_Delete)
        return;
    // The selection model is tested because a view without a model has none.
    const QModelIndexList selected = ListViewSellsHistoricDisplay->selectionModel()
                                         ? ListViewSellsHistoricDisplay->selectionModel()->selectedRows()
                                         : QModelIndexList();
    if (selected.isEmpty()) {
        Dialog(this, QStringLiteral("Veuillez sélectionner l'entrée à annuler !"), miWarning);
        return;
    }
    CancelCreditSale(selected.first().row());
}

// Takes back a credit sale using what its row displays: the date gives the time limit, the code
// the kind of operation, and the label the ticket or account with its credit. Any text that does
// not have the expected form ends in a refusal before money is touched.
void TTabSheetSells::CancelCreditSale(int aRow) {
    if (!TillOpen()) {
        Dialog(this, kTillMustBeOpen, miWarning);
        return;
    }
    const TZYRListRow row = fOperations->Row(aRow);
    const QString dateText = row.Caption;
    // value() gives an empty text for a missing column, and the comparison of the code below then
    // refuses the row.
    const QString code = row.SubItems.value(1);
    const QString label = row.SubItems.value(3);
    // Only the default kind of credit addition can be cancelled from this list; ticket sales have
    // their own action.
    if (code != c_AJOUTS_DE_CREDIT + c_Defaut) {
        Dialog(this, QStringLiteral("Cette opération ne peut être supprimée ici !"), miWarning);
        return;
    }
    bool dateOk = false;
    // The displayed date is parsed back. A sale of 10:00:00 can still be cancelled at 10:09:59 but
    // no longer at 10:10:01, and a date that cannot be read is treated as too old.
    const QDateTime when = ZYRDateTime::TryStrToDateTime(dateText, &dateOk);
    if (!dateOk || Console()->Clock()->Now() > when.addSecs(kCancelWindow)) {
        Dialog(this,
               QStringLiteral("Cette opération ne peut plus être supprimée car 10 minutes se sont écoulés depuis son "
                              "enregistrement !"),
               miWarning);
        return;
    }
    // The number lies between the degree sign and the next slash, the credit after the slash. In
    // "n°152/3600" the sign is at 1 and the slash at 5, so three characters from 2 give 152 and
    // the rest from 6 gives 3600. A missing sign leaves slash at -1, which is refused.
    const int degree = label.indexOf(QStringLiteral("°"));
    const int slash = degree < 0 ? -1 : label.indexOf(QLatin1Char('/'), degree + 1);
    if (slash < 0) {
        Dialog(this, QStringLiteral("Cette opération ne peut être supprimée !"), miWarning);
        return;
    }
    if (Dialog(this, QStringLiteral("Souhaitez-vous supprimer cette opération ?"), miQuestion,
               QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    bool idOk = false, creditOk = false;
    const quint32 id = label.mid(degree + 1, slash - degree - 1).toUInt(&idOk);
    const quint32 credit = label.mid(slash + 1).toUInt(&creditOk);
    // Stops a label whose parts are not plain numbers; a failed conversion gives 0, which must not
    // be passed on as a ticket or an amount.
    if (!idOk || !creditOk) {
        Dialog(this, QStringLiteral("Cette opération ne peut être supprimée !"), miWarning);
        return;
    }
    // The wording of the label decides: with "ticket" in it the number is a ticket, otherwise a
    // user account. A change to that text where the operation is journaled would change the
    // meaning of the number here.
    const bool ticket = label.contains(QStringLiteral("ticket"));
    const ZYRMoney::TZYRMoneyResult result =
        ZYRMoney::CancelCredit(Console()->DataBase(), Console()->Auctions(), ticket, id, credit, label, dateText);
    // A running session hears of the change only once it is done, so a refused cancellation leaves
    // it as it was.
    if (result == ZYRMoney::mrDone)
        ZYRMoney::TellSession(Console()->ServerConnection(), ticket, id, credit, false);
    // Read whole whatever the result, and before the message, so that the list behind the dialog
    // is up to date.
    RebuildTillView();
    switch (result) {
    case ZYRMoney::mrDone:
        Dialog(this, QStringLiteral("Opération annulée"), miInformation);
        break;
    // The number led to nothing; the text names what was looked for, a ticket or an account.
    case ZYRMoney::mrNotFound:
        Dialog(this, ticket ? QStringLiteral("Ticket introuvable") : QStringLiteral("Compte utilisateur introuvable"),
               miWarning);
        break;
    case ZYRMoney::mrTillClosed:
        Dialog(this, kTillMustBeOpen, miWarning);
        break;
    case ZYRMoney::mrFailed:
        Dialog(this, kOperationError, miWarning);
        break;
    }
}
