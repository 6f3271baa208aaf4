/*
 * Loads one selection of tickets into a table and runs the ticket actions on the row selected
 * there. The constructor registers the actions with the console by name and ties most of them to
 * methods here, so a menu entry or a double click goes through the console and comes back to this
 * page. DisplayTickets fills the model from the database and remembers the mode, so that
 * DataBaseOpened can read the same selection again. The actions on one ticket find it through
 * SelectedRow in the loaded rows, and a change is then made through the database component.
 */
#include "AddCreditForm.h"
#include "TabSheetTickets.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "ZYRConsole.h"
#include "UserTicketForm.h"
#include "ZYRConsoleClock.h"
#include "ZYRConsoleLists.h"
#include "ZYRDateTime.h"
#include "ZYRGuard.h"
#include "ZYRMessages.h"
#include "ZYRServerConnection.h"
#include "ZYRUserTicket.h"

using namespace ZYRMessages;

// ============================================================== model

void TZYRTicketsModel::SetRows(std::vector<TZYRTicketRow> aRows) {
    // The reset pair tells the attached views that every index is void. They drop their selection
    // with it, so a row number taken before this call must not be used after it.
    beginResetModel();
    fRows = std::move(aRows);
    endResetModel();
}

// The cases follow TColumn, and the captions in headerData stand in the same order. A column added
// to the enum needs an entry in both places, or it shows an empty cell or shifts the captions.
QString TZYRTicketsModel::CellText(const TZYRTicketRow &aRow, int aColumn) {
    switch (aColumn) {
    case cCode:
        return aRow.Code;
    case cActive:
        return ZYRConsoleLists::YesNo(aRow.Active);
    case cNumber:
        return QString::number(aRow.TicketID);
    case cCredit:
        return ZYRConsoleLists::CreditText(aRow.Credit);
    case cDaysAllowed:
        return ZYRConsoleLists::DaysText(aRow.DaysAllowed);
    case cActivationDate:
        return ZYRConsoleLists::DateText(aRow.ActivationDate, true);
    case cPrinted:
        return ZYRConsoleLists::YesNo(aRow.PrintFlag);
    case cUsed:
        return ZYRConsoleLists::YesNo(aRow.UsedFlag);
    case cCreationDate:
        return ZYRConsoleLists::DateText(aRow.CreationDate, false);
    default:
        return QString();
    }
}

// A table has no child rows. Qt asks with a valid parent when it looks for children, and the
// answer must then be 0 or the cells would seem to have a subtree.
int TZYRTicketsModel::rowCount(const QModelIndex &aParent) const { return aParent.isValid() ? 0 : int(fRows.size()); }
int TZYRTicketsModel::columnCount(const QModelIndex &aParent) const { return aParent.isValid() ? 0 : cColumnCount; }

QVariant TZYRTicketsModel::data(const QModelIndex &aIndex, int aRole) const {
    // Row() and operator[] do not check their range, so the bound is tested here. Roles other than
    // the display text get an empty value, which leaves fonts, colours and alignment to the view's
    // defaults.
    if (aRole != Qt::DisplayRole || !aIndex.isValid() || size_t(aIndex.row()) >= fRows.size())
        return {};
    return CellText(fRows[size_t(aIndex.row())], aIndex.column());
}

QVariant TZYRTicketsModel::headerData(int aSection, Qt::Orientation aOrientation, int aRole) const {
    // Built once, on the first call. The position is the column number: entry 0 is the caption of
    // cCode and entry 8 that of cCreationDate.
    static const QStringList captions = {
        QStringLiteral("Code ticket"), QStringLiteral("Actif"),   QStringLiteral("Numéro"),
        QStringLiteral("Crédit"),      QStringLiteral("Jours alloués"), QStringLiteral("Date d'activation"),
        QStringLiteral("Imprimé"),     QStringLiteral("Utilisé"), QStringLiteral("Date de création")};
    return ZYRConsoleLists::HeaderText(captions, aSection, aOrientation, aRole);
}

// =============================================================== page

namespace {
const QString kSelectFirst = QStringLiteral("Veuillez d'abord sélectionner un ticket dans la liste");
} // namespace

TTabSheetTickets::TTabSheetTickets(TZYRConsole *aConsole, QWidget *aParent)
    : TZYRConsolePage(aConsole, QStringLiteral("TabSheetTickets"), aParent) {
    fModel = new TZYRTicketsModel(this);
    // fBackground has no value before this call and goes into the layout below, so the gauge must
    // be made first.
    GaugeTicketsDisplay = ZYRConsoleLists::MakeGauge(this, QStringLiteral("GaugeTicketsDisplay"),
                                                     QStringLiteral("Actualisation de l'affichage des tickets"), fBackground);
    ListViewTicketsDisplay = new QTableView(this);
    ListViewTicketsDisplay->setObjectName(QStringLiteral("ListViewTicketsDisplay"));
    PopupMenuTickets = new QMenu(this);
    PopupMenuTickets->setObjectName(QStringLiteral("PopupMenuTickets"));
    // The model and the menu must both exist by now, since the list is set up with them. The
    // menu's entries may follow later because it is passed as a pointer.
    ZYRConsoleLists::SetUpList(ListViewTicketsDisplay, fModel, PopupMenuTickets);
    ListViewTicketsDisplay->horizontalHeader()->setDefaultSectionSize(75);
    ZYRConsoleLists::FitCaptions(ListViewTicketsDisplay);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(fBackground);
    layout->addWidget(GaugeTicketsDisplay);
    // The stretch of 1 gives the list the spare height. DisplayTickets hides it while the gauge is
    // visible, so the two take turns in the same column.
    layout->addWidget(ListViewTicketsDisplay, 1);

    // The page is made before the console's own actions: it registers the
    // actions it works with (the registry keeps the first of each name).
    Console()->AddActions({
        {"ActionDisplayAllTickets", "Afficher tous les tickets"},
        {"ActionDisplayValidTickets", "Afficher les tickets valides"},
        {"ActionDisplayDeletedTickets", "Afficher les tickets supprimés"},
        {"ActionDisplsyNonprintedTickets", "Afficher les tickets non imprimés"},
        {"ActionDisplayExpiredTickets", "Afficher les tickets expirés"},
        {"ActionDisplayUsedTickets", "Afficher les tickets déjà utilisés"},
        {"ActionFindTicket", "Rechercher"},
        {"ActionTicketDetails", "Détails"},
        {"ActionDeleteTicket", "Supprimer"},
        {"ActionChangeTicketExpiration", "Date d'expiration"},
        {"ActionReinitialiserDateExpirationTicket", "Réinitialiser la date d'expiration"},
        {"ActionCreateTickets", "Créer des tickets"},
        {"ActionGenerateTickets", "Création de tickets"},
        {"ActionAddTicketCredit", "Ajouter du crédit"},
        {"ActionGiveTicketFree", "Donner un bonus de temps"}});
    // Six actions differ only in the mode they pass to DisplayTickets. A further selection needs a
    // line here, one in AddActions and one in the menu.
    const struct {
        const char *Name;
        TZYRTicketDisplayMode Mode;
    } lists[] = {{"ActionDisplayAllTickets", tdmAll},         {"ActionDisplayValidTickets", tdmValids},
                 {"ActionDisplayDeletedTickets", tdmDeleted}, {"ActionDisplsyNonprintedTickets", tdmNonPrinted},
                 {"ActionDisplayExpiredTickets", tdmExpired}, {"ActionDisplayUsedTickets", tdmUsed}};
    for (const auto &l : lists) {
        // Copied so that the handler captures a value. The array is local to the constructor and
        // is gone by the time an action runs.
        const TZYRTicketDisplayMode mode = l.Mode;
        Console()->SetHandler(QString::fromLatin1(l.Name), [this, mode]() { DisplayTickets(mode); });
    }
    Console()->SetHandler(QStringLiteral("ActionFindTicket"), [this]() { ActionFindTicketExecute(); });
    Console()->SetHandler(QStringLiteral("ActionTicketDetails"), [this]() { ActionTicketDetailsExecute(); });
    Console()->SetHandler(QStringLiteral("ActionDeleteTicket"), [this]() { ActionDeleteTicketExecute(); });
    Console()->SetHandler(QStringLiteral("ActionChangeTicketExpiration"),
                         [this]() { ActionChangeTicketExpirationExecute(); });
    Console()->SetHandler(QStringLiteral("ActionReinitialiserDateExpirationTicket"),
                         [this]() { ActionReinitialiserDateExpirationTicketExecute(); });
    // Passes on to another action by name. The name is looked up when the action runs, so its
    // handler may be set after this page is built.
    Console()->SetHandler(QStringLiteral("ActionCreateTickets"),
                         [this]() { Console()->Execute(QStringLiteral("ActionGenerateTickets")); });

    // Actions are tied together by their text alone. A name must be spelt the same in AddActions,
    // SetHandler and the menu, "ActionDisplsyNonprintedTickets" included.
    ZYRAddToMenu(PopupMenuTickets, Console(),
                 {"ActionTicketDetails", "ActionDeleteTicket", "ActionFindTicket", "ActionChangeTicketExpiration",
                  "ActionReinitialiserDateExpirationTicket", "-", "ActionCreateTickets", "-", "ActionDisplayAllTickets",
                  "ActionDisplayValidTickets", "ActionDisplayExpiredTickets", "ActionDisplayDeletedTickets"});
    QAction *byOwner = PopupMenuTickets->addAction(QStringLiteral("Affiher les tickets par créateur"));
    byOwner->setVisible(false);
    ZYRAddToMenu(PopupMenuTickets, Console(),
                 {"ActionDisplayUsedTickets", "ActionDisplsyNonprintedTickets", "-", "ActionAddTicketCredit",
                  "ActionGiveTicketFree"});
    // Credit or bonus for the selected ticket, through the credit dialog.
    for (const bool bonus : {false, true})
        Console()->SetHandler(bonus ? QStringLiteral("ActionGiveTicketFree") : QStringLiteral("ActionAddTicketCredit"),
                             [this, bonus]() {
                                 // The same handler serves both actions, with bonus captured by
                                 // value: false for added credit, true for free time. The row is
                                 // tested first because SelectedTicketID gives 0 when nothing is
                                 // selected, and 0 must not reach the dialog.
                                 if (SelectedRow() < 0) {
                                     Dialog(this, QStringLiteral("Aucun ticket n'est sélectionné"), miWarning);
                                     return;
                                 }
                                 const quint32 id = SelectedTicketID();
                                 try {
                                     // The form may be null, and then nothing opens. An exception
                                     // from the dialog ends as a warning instead of leaving the
                                     // handler.
                                     if (auto *form = Form<TfrmAddCredit>())
                                         form->OpenForTicket(QString::number(id), bonus);
                                 } catch (const std::exception &e) {
                                     Dialog(this, ZYRGuard::ExceptionText(e), miWarning);
                                 }
                             });
    // Goes through the console rather than calling the method directly, so a double click and the
    // menu entry take the same path.
    connect(ListViewTicketsDisplay, &QAbstractItemView::doubleClicked, this,
            [this]() { Console()->Execute(QStringLiteral("ActionTicketDetails")); });
}

int TTabSheetTickets::SelectedRow() const {
    // Qt does not promise the order of selectedRows, so the lowest row is searched for. With rows
    // 7, 2 and 5 selected the result is 2; with none it stays -1, which the callers test before
    // they touch the model.
    int first = -1;
    for (const QModelIndex &i : ListViewTicketsDisplay->selectionModel()->selectedRows())
        if (first < 0 || i.row() < first)
            first = i.row();
    return first;
}

quint32 TTabSheetTickets::SelectedTicketID() const {
    const int row = SelectedRow();
    return row < 0 ? 0 : fModel->Row(row).TicketID;
}

void TTabSheetTickets::Status(const QString &aText) { Console()->ShowStatus(aText); }

void TTabSheetTickets::DisplayTickets(TZYRTicketDisplayMode aMode) {
    TZYRDataBase *db = Console()->DataBase();
    // Left before any state changes: the rows, the mode and the gauge stay as they were when the
    // database is closed.
    if (!db->Openned()) {
        Box(this, QStringLiteral("La base de données n'est pas ouverte"), c_Caption, miWarning);
        return;
    }
    // Both are set before the read. If the read fails with an exception, the next opening of the
    // database still tries the selection that was asked for.
    fMode = aMode;
    fDisplayed = true;
    GaugeTicketsDisplay->setRange(0, 100);
    GaugeTicketsDisplay->setValue(0);
    fBackground->show();
    GaugeTicketsDisplay->show();
    ListViewTicketsDisplay->hide();
    // Emptied before the read, so that rows of the former selection cannot pass for the new one if
    // the read is cut short.
    fModel->SetRows({});
    // Runs on each way out, an exception included. Without it a failed read would leave the gauge
    // on screen and the list hidden.
    auto restore = qScopeGuard([this]() {
        ListViewTicketsDisplay->show();
        fBackground->hide();
        GaugeTicketsDisplay->hide();
    });
    // The lambda is the progress callback and moves the gauge with the counts it receives. The day
    // passed is the console clock's, the same one that the expiry actions below use.
    fModel->SetRows(db->TicketList(aMode, Console()->Clock()->Today(), [this](int aDone, int aTotal) {
        ZYRConsoleLists::MoveGauge(GaugeTicketsDisplay, aDone, aTotal);
    }));
}

void TTabSheetTickets::DataBaseOpened() {
    // Until a selection has been displayed there is nothing to renew. fMode alone cannot tell
    // this, since it starts as tdmValids.
    if (fDisplayed)
        DisplayTickets(fMode);
}

int TTabSheetTickets::FindRow(const QString &aValue, bool aByNumber) const {
    // A number is compared as whole text and a code by its beginning. "12" finds ticket 12 but not
    // 123 by number, and finds the code "12AB" by code; "012" does not find number 12.
    for (int r = 0; r < fModel->rowCount(); ++r) {
        const TZYRTicketRow &row = fModel->Row(r);
        if (aByNumber ? QString::number(row.TicketID).compare(aValue, Qt::CaseInsensitive) == 0
                      : row.Code.startsWith(aValue, Qt::CaseInsensitive))
            return r;
    }
    return -1;
}

void TTabSheetTickets::ActionFindTicketExecute() {
    const QMessageBox::StandardButton how =
        Dialog(this,
               QStringLiteral("Effectuer une recherche par le numéro du ticket ?\r\noui --> recherche par numéro\r\n"
                              "non --> recherche par code"),
               miQuestion, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // Cancel, or any answer other than Yes and No, ends the search. Yes means by number and No
    // means by code, so No is a real choice here.
    if (how != QMessageBox::Yes && how != QMessageBox::No)
        return;
    const bool byNumber = how == QMessageBox::Yes;
    QString value;
    // An empty value is turned away as well as a cancelled box, because in a search by code an
    // empty prefix would match without telling anything.
    if (!InputQuery(this, QStringLiteral("Recherche d'un ticket dans la liste"),
                    byNumber ? QStringLiteral("Entrez le numéro du ticket à rechercher puis cliquez sur OK")
                             : QStringLiteral("Entrez le code du ticket à rechercher puis cliquez sur OK"),
                    value) ||
        value.isEmpty())
        return;
    const int row = FindRow(value, byNumber);
    if (row < 0) {
        Box(this,
            (byNumber ? QStringLiteral("Le ticket numéro\r\n") : QStringLiteral("Le ticket ayant le code\r\n")) + value +
                QStringLiteral("\r\n") + QStringLiteral("n'a pas été trouvé dans la liste.") + QStringLiteral("\r\n") +
                QStringLiteral("Assurez vous d'afficher tous les tickets avant d'effectuer la recherche"),
            c_Caption, miInformation);
        return;
    }
    ListViewTicketsDisplay->clearSelection();
    const QModelIndex index = fModel->index(row, 0);
    ListViewTicketsDisplay->scrollTo(index);
    // Whole rows are selected because SelectedRow relies on selectedRows, which lists a row only
    // when all its columns are selected. A single selected cell would leave the ticket actions
    // without a ticket.
    ListViewTicketsDisplay->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect |
                                                                QItemSelectionModel::Rows);
    ListViewTicketsDisplay->setCurrentIndex(index);
    // The page comes forward before the list takes the focus, so the arrow keys go on from the row
    // found.
    ShowPage();
    ListViewTicketsDisplay->setFocus();
}

void TTabSheetTickets::ActionTicketDetailsExecute() {
    const quint32 id = SelectedTicketID();
    // 0 stands for no selection. This action then does nothing, without the message that the
    // others show.
    if (id == 0)
        return;
    if (auto *form = Form<TfrmUserTicket>())
        form->ShowTicket(id);
}

void TTabSheetTickets::ActionDeleteTicketExecute() {
    const int row = SelectedRow();
    if (row < 0) {
        Box(this, kSelectFirst, c_ShortCaption, miInformation);
        return;
    }
    // The code and the number are copied, not referenced. They still name this ticket if the rows
    // are replaced while a box is open, and the code is needed again after the deletion.
    const QString code = fModel->Row(row).Code;
    const quint32 id = fModel->Row(row).TicketID;
    // A ticket with a running session is refused before the user is asked to confirm.
    if (Console()->ServerConnection()->TicketSessionRunning(id) > 0) {
        Box(this, QStringLiteral("Ce ticket est actuellement en cours d'utilisation"), c_Caption, miWarning);
        return;
    }
    if (Box(this, QStringLiteral("voulez-vous vraiment supprimer le ticket:\r\n") + code, c_Caption, miQuestion,
            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    if (Console()->DataBase()->DeleteTicket(id, false)) {
        Box(this, QStringLiteral("Le ticket \r\n") + code + QStringLiteral("\r\n a été supprimé"), c_Caption,
            miInformation);
        // Whatever selection was on screen, the valid tickets are displayed next, and fMode
        // changes with it. After a failure the list is left alone.
        Console()->Execute(QStringLiteral("ActionDisplayValidTickets"));
    } else {
        Box(this, QStringLiteral("Une erreur est survenue au cours de l'opération"), c_Caption, miWarning);
    }
}

// Only reports the expiry date; neither the row nor the database is changed.
void TTabSheetTickets::ActionChangeTicketExpirationExecute() {
    const int row = SelectedRow();
    if (row < 0) {
        Box(this, kSelectFirst, c_Caption, miInformation);
        return;
    }
    const TZYRTicketRow &ticket = fModel->Row(row);
    const QString head = QStringLiteral("Le ticket:\r\n") + ticket.Code;
    // An activation date of 0 marks a ticket not yet sold. This is tested first, because no expiry
    // can be worked out without a start: an unsold ticket without a time limit is reported as
    // unsold.
    if (ticket.ActivationDate == 0) {
        Box(this, head + QStringLiteral("\r\nn'a pas encore été vendu (activé)"), c_Caption, miWarning);
        return;
    }
    // A negative number of days means no expiry. 0 passes this test and gives an expiry on the
    // activation day itself.
    if (ticket.DaysAllowed < 0) {
        Box(this, head + QStringLiteral("\r\nne s'expirera jamais"), c_Caption, miInformation);
        return;
    }
    // The sum is in days: activation on day 45000 with 30 days allowed gives day 45030. The date()
    // call drops the time of day before the comparison with today.
    const QDate expiry = ZYRDateTime::FromDays(ticket.ActivationDate + ticket.DaysAllowed).date();
    Box(this, head + ZYRConsoleLists::ExpiryText(expiry, Console()->Clock()->Today()), c_Caption, miInformation);
}

void TTabSheetTickets::ActionReinitialiserDateExpirationTicketExecute() {
    const int row = SelectedRow();
    if (row < 0) {
        Box(this, kSelectFirst, c_ShortCaption, miInformation);
        return;
    }
    // Only the number is taken from the row. The ticket itself is read again from the database
    // below, so the update starts from its stored state.
    const quint32 id = fModel->Row(row).TicketID;
    if (Box(this, QStringLiteral("Souhaitez vous réinitialiser la date d'expiration de ce ticket ?"), c_ShortCaption,
            miQuestion, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    TZYRDataBase *db = Console()->DataBase();
    if (!db->Openned()) {
        Box(this, QStringLiteral("Base de données non prête"), c_ShortCaption, miWarning);
        return;
    }
    // Set before the text appears, so the status line is cleared on every return below. It runs as
    // the method ends, which keeps the text up while the result box is open.
    auto clear = qScopeGuard([this]() { Status(QString()); });
    Status(QStringLiteral("Réinitialisation de la date d'expiration du ticket N°") + QString::number(id) +
           QStringLiteral(" ..."));
    // The pointer takes ownership of the ticket read and frees it on every return. Null means the
    // ticket could not be read.
    std::unique_ptr<TZYRUserTicket> ticket(db->ReadTicket(id));
    if (!ticket) {
        Box(this, QStringLiteral("Erreur de lecture du ticket"), c_ShortCaption, miWarning);
        return;
    }
    // An unsold ticket has no period to restart. Giving it an activation date here would make it
    // count as sold.
    if (ZYRDateTime::ToDays(ticket->ActivationDate()) == 0) {
        Box(this, QStringLiteral("Ce ticket n'a pas encore été vendu"), c_ShortCaption, miWarning);
        return;
    }
    // The period restarts at midnight today and DaysAllowed is untouched. A ticket of 30 days
    // activated on day 45000 and reset on day 45100 now expires on day 45130 instead of 45030.
    ticket->SetActivationDate(QDateTime(Console()->Clock()->Today(), QTime(0, 0)));
    if (db->UpdateTicketFields(ticket.get(), tfActivationDate))
        Box(this, QStringLiteral("Réinitialisation de la date d'expiration accomplie"), c_ShortCaption, miInformation);
    else
        Box(this, QStringLiteral("Erreur de lecture du ticket"), c_ShortCaption, miWarning);
}
