/*
 * Lists the customer accounts of one selection, filters them in memory and runs the account
 * actions on the selected rows. DisplayAccounts reads the rows from the database into the model,
 * which keeps them all in fRows and the positions of those passing the filters in fShown; typing
 * in the filter row only recomputes fShown. The constructor registers the actions with the console
 * and ties them to the page's methods, so menu entries and double clicks arrive through the
 * console. The actions start from SelectedRows, whose numbers are places in the filtered list and
 * must go through the model's Row. Changes are made on an account read afresh from the database,
 * not on the grid's copy.
 */
#include "AddCreditForm.h"
#include "TabSheetAccounts.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

#include "AdressesMailForm.h"
#include "RecovePasswordForm.h"
#include "ZYRConsole.h"
#include "UserAccountForm.h"
#include "ZYRConsoleClock.h"
#include "ZYRConsoleLists.h"
#include "ZYRDateTime.h"
#include "ZYRGuard.h"
#include "ZYRMessages.h"
#include "ZYRServerConnection.h"
#include "ZYRUserAccount.h"

using namespace ZYRMessages;

// ============================================================== model

void TZYRAccountsModel::SetRows(std::vector<TZYRAccountRow> aRows) {
    // The filters outlive a reload, so the new rows are tested against them at once. fShown holds
    // positions in fRows: if the second of three rows fails, it is {0, 2} and Row(1) gives
    // fRows[2]. Both vectors change between the begin and end of the reset, so the view never sees
    // them out of step.
    beginResetModel();
    fRows = std::move(aRows);
    fShown.clear();
    fShown.reserve(fRows.size());
    for (size_t i = 0; i < fRows.size(); ++i)
        if (Passes(fRows[i]))
            fShown.push_back(int(i));
    endResetModel();
}

// The filters of the columns without a branch of their own in Passes compare with this text too,
// so changing a format here also changes what those filters find.
QString TZYRAccountsModel::CellText(const TZYRAccountRow &aRow, int aColumn) {
    switch (aColumn) {
    case cAccountName:
        return aRow.AccountName;
    case cActive:
        return ZYRConsoleLists::YesNo(aRow.Active);
    case cId:
        return QString::number(aRow.AccountID);
    case cFullName:
        return aRow.FullName;
    case cCreationDate:
        return ZYRConsoleLists::DateText(aRow.CreationDate, false);
    case cCredit:
        return ZYRConsoleLists::CreditText(aRow.Credit);
    case cCreditTotal:
        return ZYRConsoleLists::CreditText(aRow.CreditTotal);
    case cDaysAllowed:
        return ZYRConsoleLists::DaysText(aRow.DaysAllowed);
    case cLastUseDate:
        return ZYRConsoleLists::DateText(aRow.LastUseDate, true);
    default:
        return QString();
    }
}

// A row must satisfy every non-empty filter; the first one that fails ends the test.
bool TZYRAccountsModel::Passes(const TZYRAccountRow &aRow) const {
    for (int c = 0; c < cColumnCount; ++c) {
        const QString &f = fFilters.at(c);
        if (f.isEmpty())
            continue;
        if (c == cId) {
            // Equality, not containment: "12" finds account 12 but not 112. Spaces around the
            // number are dropped; a filter made only of spaces isn't empty, so it finds no row.
            if (QString::number(aRow.AccountID) != f.trimmed())
                return false;
        } else if (c == cAccountName) {
            if (!aRow.AccountName.contains(f, Qt::CaseInsensitive))
                return false;
        } else if (c == cFullName) {
            if (!aRow.FullName.contains(f, Qt::CaseInsensitive))
                return false;
        } else if (c == cCredit || c == cCreditTotal) {
            // The buffer has to outlive the contains call, hence its declaration outside the
            // expression. Both credit columns are matched on their formatted text, not on the
            // number.
            char16_t buffer[24];
            if (!ZYRConsoleLists::CreditText(c == cCredit ? aRow.Credit : aRow.CreditTotal, buffer)
                     .contains(f, Qt::CaseInsensitive))
                return false;
        } else if (!CellText(aRow, c).contains(f, Qt::CaseInsensitive)) {
            return false;
        }
    }
    return true;
}

void TZYRAccountsModel::SetFilter(int aColumn, const QString &aText) {
    // An unchanged text returns early, which avoids a model reset and the loss of the selection
    // that comes with it.
    if (aColumn < 0 || aColumn >= cColumnCount || fFilters.at(aColumn) == aText)
        return;
    // A longer text of a "contains" column only narrows what is shown.
    const QString former = fFilters.at(aColumn);
    // Going from "ma" to "mar", a row without "ma" can't contain "mar", so only the rows in fShown
    // need testing. The Id column is left out because it tests equality: going from "1" to "12",
    // account 12 was not among the rows shown for "1".
    const bool narrowing = aColumn != cId && !former.isEmpty() && aText.startsWith(former, Qt::CaseInsensitive);
    // Stored before the loops, since Passes reads the filters from fFilters.
    fFilters[aColumn] = aText;
    beginResetModel();
    std::vector<int> shown;
    if (narrowing) {
        shown.reserve(fShown.size());
        for (int i : fShown)
            if (Passes(fRows[size_t(i)]))
                shown.push_back(i);
    } else {
        shown.reserve(fRows.size());
        for (size_t i = 0; i < fRows.size(); ++i)
            if (Passes(fRows[i]))
                shown.push_back(int(i));
    }
    // Both branches walk in ascending order, so the rows keep the order of fRows whichever one
    // ran.
    fShown = std::move(shown);
    endResetModel();
}

// A valid parent means a cell, and cells have no children in a flat table; Qt expects 0 there, as
// for the columns.
int TZYRAccountsModel::rowCount(const QModelIndex &aParent) const { return aParent.isValid() ? 0 : int(fShown.size()); }
int TZYRAccountsModel::columnCount(const QModelIndex &aParent) const { return aParent.isValid() ? 0 : cColumnCount; }

QVariant TZYRAccountsModel::data(const QModelIndex &aIndex, int aRole) const {
    // Also covers an index whose row lies beyond a list that has since become shorter.
    if (!aIndex.isValid() || size_t(aIndex.row()) >= fShown.size())
        return {};
    if (aRole == Qt::DisplayRole) {
        // The identifier is given as a number, the other columns as text.
        if (aIndex.column() == cId)
            return Row(aIndex.row()).AccountID;
        return CellText(Row(aIndex.row()), aIndex.column());
    }
    if (aRole == Qt::TextAlignmentRole && aIndex.column() == cId)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TZYRAccountsModel::headerData(int aSection, Qt::Orientation aOrientation, int aRole) const {
    // The order must follow TColumn, because the section number picks the caption. A new column
    // needs its caption at the same place here and its case in CellText.
    static const QStringList captions = {
        QStringLiteral("Nom de compte"),    QStringLiteral("Actif"),          QStringLiteral("Id"),
        QStringLiteral("Nom et prénom"),    QStringLiteral("Date de création"), QStringLiteral("Crédit courant"),
        QStringLiteral("Cumul de crédit"),  QStringLiteral("Jours alloués"),  QStringLiteral("Dernière utilisation")};
    return ZYRConsoleLists::HeaderText(captions, aSection, aOrientation, aRole);
}

// =============================================================== page

namespace {
// Prefix of the handler names passed to ZYRGuard::Connect.
const QString kForm = QStringLiteral("TfrmServer.");
const QString kSelectFirst = QStringLiteral("Veuillez d'abord sélectionner un compte dans la liste");
} // namespace

TTabSheetAccounts::TTabSheetAccounts(TZYRConsole *aConsole, QWidget *aParent)
    : TZYRConsolePage(aConsole, QStringLiteral("TabSheetAccounts"), aParent) {
    fModel = new TZYRAccountsModel(this);
    // fBackground is handed over here and assigned nowhere else in the class, so this call must
    // come before the layout that uses it.
    GaugeAccountsDisplay = ZYRConsoleLists::MakeGauge(this, QStringLiteral("GaugeAccountsDisplay"),
                                                      QStringLiteral("Actualisation de l'affichage des comptes"), fBackground);

    GridAccounts = new QWidget(this);
    GridAccounts->setObjectName(QStringLiteral("GridAccounts"));
    fFilterRow = new QWidget(GridAccounts);
    fFilterRow->setObjectName(QStringLiteral("GridAccountsFilterRow"));
    GridAccountsTV1 = new QTableView(GridAccounts);
    GridAccountsTV1->setObjectName(QStringLiteral("GridAccountsTV1"));
    PopupMenuAccounts = new QMenu(this);
    PopupMenuAccounts->setObjectName(QStringLiteral("PopupMenuAccounts"));
    ZYRConsoleLists::SetUpList(GridAccountsTV1, fModel, PopupMenuAccounts);
    // Hidden in the grid only: the model keeps the creation date, and
    // ActionChangeExpireDateExecute relies on it for accounts never used.
    GridAccountsTV1->setColumnHidden(TZYRAccountsModel::cCreationDate, true);
    ZYRConsoleLists::FitCaptions(GridAccountsTV1);
    // One field for each model column, hidden ones included, so that a position in fFilterEdits is
    // also the column number. PlaceFilterRow and FilterEdit depend on this.
    for (int c = 0; c < TZYRAccountsModel::cColumnCount; ++c) {
        auto *edit = new QLineEdit(fFilterRow);
        edit->setObjectName(QStringLiteral("GridAccountsFilter%1").arg(c));
        edit->setPlaceholderText(QStringLiteral("Filtre"));
        edit->setClearButtonEnabled(true);
        fFilterEdits << edit;
        ZYRGuard::Connect(edit, &QLineEdit::textChanged, this, kForm + QStringLiteral("GridAccountsTV1FilterChanged"),
                          [this, c](const QString &aText) { fModel->SetFilter(c, aText); });
    }
    // The fields are placed by hand, without a layout, so the row has no height of its own to
    // offer and takes that of a field.
    fFilterRow->setFixedHeight(fFilterEdits.first()->sizeHint().height());
    auto *gridLayout = new QVBoxLayout(GridAccounts);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(0);
    gridLayout->addWidget(fFilterRow);
    gridLayout->addWidget(GridAccountsTV1);
    QHeaderView *header = GridAccountsTV1->horizontalHeader();
    // Resizing a column, a change of the header's geometry and horizontal scrolling each move the
    // columns, and the fields above have to follow them.
    connect(header, &QHeaderView::sectionResized, this, &TTabSheetAccounts::PlaceFilterRow);
    connect(header, &QHeaderView::geometriesChanged, this, &TTabSheetAccounts::PlaceFilterRow);
    connect(GridAccountsTV1->horizontalScrollBar(), &QScrollBar::valueChanged, this, &TTabSheetAccounts::PlaceFilterRow);
    // Leads the row's resize events to eventFilter.
    fFilterRow->installEventFilter(this);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(fBackground);
    layout->addWidget(GaugeAccountsDisplay);
    layout->addWidget(GridAccounts, 1);

    // The page is made before the console's own actions: it registers the
    // actions it works with (the registry keeps the first of each name).
    Console()->AddActions({
        {"ActionDisplayAllAccounts", "Afficher tous les comptes"},
        {"ActionDisplayValidAccounts", "Afficher les comptes valides"},
        {"ActionDisplayDeletedAccounts", "Afficher les comptes supprimés"},
        {"ActionDisplayExpiredAccounts", "Afficher les comptes expirés"},
        {"ActionDisplayNoCreditAccounts", "Afficher les comptes  sans crédit"},
        {"ActionNewAccount", "Nouveau"},
        {"ActionAccountDetails", "Détails"},
        {"ActionDeleteAccount", "Supprimer"},
        {"ActionActivateAccount", "Activer le compte"},
        {"ActionChangeExpireDate", "Date d'expiration"},
        {"ActionReinitialiserDateExpirationCompte", "Réinitialiser la date d'expiration"},
        {"ActionGetEMailAddress", "Adresses e-mail"},
        {"ActionRecovePassword", "Mot de passe perdu"},
        {"ActionSearchAccount", "Rechercher"},
        {"ActionAddAccountCredit", "Ajouter du crédit"},
        {"ActionGiveAccountFree", "Donner un bonus de temps"}});
    // Looked up by name, so this must come after AddActions.
    Console()->Action(QStringLiteral("ActionDisplayDeletedAccounts"))->setVisible(false);
    Console()->Action(QStringLiteral("ActionSearchAccount"))->setVisible(false);

    const struct {
        const char *Name;
        TZYRAccountDisplayMode Mode;
    } lists[] = {{"ActionDisplayAllAccounts", admAll},
                 {"ActionDisplayValidAccounts", admValids},
                 {"ActionDisplayExpiredAccounts", admExpired},
                 {"ActionDisplayDeletedAccounts", admDeleted},
                 {"ActionDisplayNoCreditAccounts", admNoCredit}};
    for (const auto &l : lists) {
        // A copy for the handler to keep: the array and its loop variable are gone when the action
        // runs.
        const TZYRAccountDisplayMode mode = l.Mode;
        Console()->SetHandler(QString::fromLatin1(l.Name), [this, mode]() { DisplayAccounts(mode); });
    }
    Console()->SetHandler(QStringLiteral("ActionNewAccount"), [this]() { ActionNewAccountExecute(); });
    Console()->SetHandler(QStringLiteral("ActionAccountDetails"), [this]() { ActionAccountDetailsExecute(); });
    Console()->SetHandler(QStringLiteral("ActionDeleteAccount"), [this]() { ActionDeleteAccountExecute(); });
    Console()->SetHandler(QStringLiteral("ActionActivateAccount"), [this]() { ActionActivateAccountExecute(); });
    Console()->SetHandler(QStringLiteral("ActionChangeExpireDate"), [this]() { ActionChangeExpireDateExecute(); });
    Console()->SetHandler(QStringLiteral("ActionReinitialiserDateExpirationCompte"),
                         [this]() { ActionReinitialiserDateExpirationCompteExecute(); });
    Console()->SetHandler(QStringLiteral("ActionGetEMailAddress"), [this]() { ActionGetEMailAddressExecute(); });
    Console()->SetHandler(QStringLiteral("ActionRecovePassword"), [this]() { ActionRecovePasswordExecute(); });

    ZYRAddToMenu(PopupMenuAccounts, Console(),
                 {"ActionAccountDetails", "ActionActivateAccount", "-", "ActionNewAccount", "ActionDeleteAccount",
                  "ActionSearchAccount", "ActionGetEMailAddress", "ActionChangeExpireDate", "ActionRecovePassword",
                  "ActionReinitialiserDateExpirationCompte"});
    // Belongs to this menu alone and isn't registered with the console. It is added between the
    // two ZYRAddToMenu calls because the order of the calls is the order of the entries.
    QAction *pma17 = PopupMenuAccounts->addAction(QStringLiteral("Rendre inexpirable"));
    pma17->setObjectName(QStringLiteral("pma17"));
    ZYRGuard::Connect(pma17, &QAction::triggered, this, kForm + QStringLiteral("pma17Click"), [this]() { pma17Click(); });
    ZYRAddToMenu(PopupMenuAccounts, Console(),
                 {"-", "ActionDisplayAllAccounts", "ActionDisplayValidAccounts", "ActionDisplayExpiredAccounts",
                  "ActionDisplayDeletedAccounts", "ActionDisplayNoCreditAccounts", "-", "ActionAddAccountCredit",
                  "ActionGiveAccountFree"});
    // Credit or bonus for the selected account, through the credit dialog.
    for (const bool bonus : {false, true})
        Console()->SetHandler(bonus ? QStringLiteral("ActionGiveAccountFree") : QStringLiteral("ActionAddAccountCredit"),
                             [this, bonus]() {
                                 // Tested when the action runs, not when the menu is built. Both
                                 // handlers share this code and differ only in the captured bonus.
                                 if (SelectedRows().isEmpty()) {
                                     Dialog(this, QStringLiteral("Aucun utilisateur n'est sélectionné"), miWarning);
                                     return;
                                 }
                                 // With several rows selected, only the topmost account is
                                 // handled.
                                 const QString name = SelectedAccountName();
                                 try {
                                     if (auto *form = Form<TfrmAddCredit>())
                                         form->OpenForAccount(name, bonus);
                                 } catch (const std::exception &e) {
                                     Dialog(this, ZYRGuard::ExceptionText(e), miWarning);
                                 }
                             });
    // Passing through the console's action gives a double click the same handler as the menu
    // entry.
    connect(GridAccountsTV1, &QAbstractItemView::doubleClicked, this,
            [this]() { Console()->Execute(QStringLiteral("ActionAccountDetails")); });
}

void TTabSheetAccounts::InitPage() { PlaceFilterRow(); }

// Does nothing until a selection has been displayed once; after that the last mode is used again.
void TTabSheetAccounts::DataBaseOpened() {
    if (fDisplayed)
        DisplayAccounts(fMode);
}

bool TTabSheetAccounts::eventFilter(QObject *aWatched, QEvent *aEvent) {
    // The event is only observed: the base class decides the result, so the row still handles its
    // own resize.
    if (aWatched == fFilterRow && aEvent->type() == QEvent::Resize)
        PlaceFilterRow();
    return TZYRConsolePage::eventFilter(aWatched, aEvent);
}

// Sets each field over its column. With a viewport starting at 1 and a column at 120, 80 wide, the
// field goes to x 121 with width 80; after scrolling by 50 the column is at 70 and the field at
// 71. A column scrolled out on the left gives a negative x, and the filter row clips the field.
void TTabSheetAccounts::PlaceFilterRow() {
    const QHeaderView *header = GridAccountsTV1->horizontalHeader();
    const int offset = GridAccountsTV1->viewport()->geometry().left();
    for (int c = 0; c < fFilterEdits.size(); ++c) {
        QLineEdit *edit = fFilterEdits.at(c);
        // The field of a hidden column is hidden too, but a text left in it would go on filtering.
        if (header->isSectionHidden(c)) {
            edit->hide();
            continue;
        }
        edit->setGeometry(offset + header->sectionViewportPosition(c), 0, header->sectionSize(c), fFilterRow->height());
        edit->show();
    }
}

QList<int> TTabSheetAccounts::SelectedRows() const {
    QList<int> rows;
    for (const QModelIndex &i : GridAccountsTV1->selectionModel()->selectedRows())
        rows << i.row();
    // Qt promises no order for selectedRows(). Sorting makes first() the topmost row, which the
    // single-account actions take.
    std::sort(rows.begin(), rows.end());
    return rows;
}

QString TTabSheetAccounts::SelectedAccountName() const {
    const QList<int> rows = SelectedRows();
    return rows.isEmpty() ? QString() : fModel->Row(rows.first()).AccountName;
}

// 0 stands for "no selection", and ActionAccountDetailsExecute tests for it.
quint32 TTabSheetAccounts::SelectedAccountID() const {
    const QList<int> rows = SelectedRows();
    return rows.isEmpty() ? 0 : fModel->Row(rows.first()).AccountID;
}

void TTabSheetAccounts::Status(const QString &aText) { Console()->ShowStatus(aText); }

// An account without a group has no administration rights.
bool TTabSheetAccounts::Admin() const {
    return Console()->ServerAccount()->Group() &&
           Console()->ServerAccount()->Group()->Authorisations().Contains(urAdministrationView);
}

void TTabSheetAccounts::DisplayAccounts(TZYRAccountDisplayMode aMode) {
    TZYRDataBase *db = Console()->DataBase();
    if (!db->Openned()) {
        Box(this, QStringLiteral("La base de données n'est pas ouverte"), c_Caption, miWarning);
        return;
    }
    // Noted before the reading, so DataBaseOpened will repeat this choice even if the reading
    // below fails.
    fMode = aMode;
    fDisplayed = true;
    fBackground->show();
    GaugeAccountsDisplay->show();
    GaugeAccountsDisplay->setValue(0);
    GridAccountsTV1->setUpdatesEnabled(false);
    // Runs on every way out, exceptions included; otherwise the grid would stay frozen and the
    // gauge visible.
    auto restore = qScopeGuard([this]() {
        GridAccountsTV1->setUpdatesEnabled(true);
        fBackground->hide();
        GaugeAccountsDisplay->hide();
    });
    // AccountList finishes before SetRows begins, so an exception while reading leaves the former
    // rows in the model. The callback moves the gauge in the meantime.
    fModel->SetRows(db->AccountList(aMode, Console()->Clock()->Today(), [this](int aDone, int aTotal) {
        ZYRConsoleLists::MoveGauge(GaugeAccountsDisplay, aDone, aTotal);
    }));
}

// Admin() is worked out at each opening, so the form gets the rights of the account then logged on
// to the server.
void TTabSheetAccounts::ActionNewAccountExecute() {
    if (auto *form = Form<TFrmUserAccount>())
        form->ShowCreateUser(Admin());
}

void TTabSheetAccounts::ActionAccountDetailsExecute() {
    const quint32 id = SelectedAccountID();
    if (id == 0)
        return;
    if (auto *form = Form<TFrmUserAccount>())
        form->ShowUser(id, Admin());
}

void TTabSheetAccounts::ActionDeleteAccountExecute() {
    const QList<int> rows = SelectedRows();
    if (rows.isEmpty()) {
        Box(this, kSelectFirst, c_Caption, miWarning);
        return;
    }
    // Copied, not referenced: the boxes below run an event loop, during which the model's rows may
    // be replaced.
    const QString name = fModel->Row(rows.first()).AccountName;
    const quint32 id = fModel->Row(rows.first()).AccountID;
    // The refusals come before the question, so the user isn't asked to confirm a deletion that
    // can't take place: first the account logged on to the server, then one with a running
    // session.
    if (id == Console()->ServerAccount()->AccountID()) {
        Box(this, QStringLiteral("Vous avez ouvert une session sur le serveur avec ce compte, il est impossible de le supprimer"),
            c_Caption, miWarning);
        return;
    }
    if (Console()->ServerConnection()->AccountSessionRunning(id) > 0) {
        Box(this, QStringLiteral("Ce compte est actuellement en cours d'utilisation"), c_Caption, miWarning);
        return;
    }
    // Any answer but Yes, closing the box included, leaves the account alone.
    if (Box(this, QStringLiteral("voulez-vous vraiment supprimer le compte utilisateur:\r\n") + name, c_Caption,
            miInformation, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel) != QMessageBox::Yes)
        return;
    if (Console()->DataBase()->DeleteAccount(id, false)) {
        Box(this, QStringLiteral("Le compte ") + name + QStringLiteral("\r\n") + QStringLiteral(" a été supprimé"),
            c_Caption, miInformation);
        // Reads the list again so that the deleted account leaves it. The grid changes to the
        // valid accounts, whichever selection was shown before.
        Console()->Execute(QStringLiteral("ActionDisplayValidAccounts"));
    } else {
        Box(this, QStringLiteral("Une erreur est survenue au cours de l'opération"), c_Caption, miWarning);
    }
}

// Common path of the actions that change one account: select, confirm, read, change, save. aChange
// works on the whole account but only aFields is saved, so the two must agree: a field set by
// aChange and absent from aFields isn't asked to be stored. Nothing here reloads the grid.
void TTabSheetAccounts::ChangeFirstSelected(const QString &aQuestion, const QString &aStatus,
                                            const std::function<bool(TZYRUserAccount &)> &aChange,
                                            TZYRAccountFields aFields, const QString &aDone) {
    const QList<int> rows = SelectedRows();
    if (rows.isEmpty()) {
        Box(this, kSelectFirst, c_ShortCaption, miInformation);
        return;
    }
    // Taken before the question, so the account named in it is the one changed, even if the list
    // moves while the box is open.
    const QString name = fModel->Row(rows.first()).AccountName;
    const quint32 id = fModel->Row(rows.first()).AccountID;
    if (Box(this, aQuestion.arg(name), c_ShortCaption, miQuestion, QMessageBox::Yes | QMessageBox::No) !=
        QMessageBox::Yes)
        return;
    TZYRDataBase *db = Console()->DataBase();
    if (!db->Openned()) {
        Box(this, QStringLiteral("Base de données non prête"), c_ShortCaption, miWarning);
        return;
    }
    // Set up before the status is shown, so each later return clears it, a refusal by aChange
    // included.
    auto clear = qScopeGuard([this]() { Status(QString()); });
    Status(aStatus.arg(name));
    std::unique_ptr<TZYRUserAccount> account(db->ReadAccount(id));
    if (!account) {
        Box(this, QStringLiteral("Erreur de lecture du compte"), c_ShortCaption, miWarning);
        return;
    }
    // No further message: aChange has already told the user why.
    if (!aChange(*account))
        return;
    if (db->UpdateAccountFields(account.get(), aFields))
        Box(this, aDone.arg(name), c_ShortCaption, miInformation);
    else
        Box(this, QStringLiteral("Erreur de lecture du compte"), c_ShortCaption, miWarning);
}

void TTabSheetAccounts::ActionActivateAccountExecute() {
    ChangeFirstSelected(
        QStringLiteral("Souhaitez vous activer le compte %1 ?"), QStringLiteral("Activation du compte %1 ..."),
        [this](TZYRUserAccount &aAccount) {
            // Judged on the account just read, since the grid's row may be older than the
            // database. Returning false stops the saving.
            if (aAccount.Active()) {
                Box(this, QStringLiteral("Ce compte est déjà activé"), c_ShortCaption, miWarning);
                return false;
            }
            aAccount.SetActive(true);
            return true;
        },
        afActive, QStringLiteral("Le compte %1 a été activé et peut désormais être utilisé"));
}

// Only reports the expiry date; nothing is changed. It works from the grid's row, without reading
// the database.
void TTabSheetAccounts::ActionChangeExpireDateExecute() {
    const QList<int> rows = SelectedRows();
    if (rows.isEmpty()) {
        Box(this, kSelectFirst, c_Caption, miWarning);
        return;
    }
    const TZYRAccountRow &row = fModel->Row(rows.first());
    const QString head = QStringLiteral("Le compte utilisateur:\r\n") + row.AccountName;
    // A negative number of days means no expiry; pma17Click sets -1 for this.
    if (row.DaysAllowed < 0) {
        Box(this, head + QStringLiteral("\r\nne s'expirera jamais"), c_Caption, miInformation);
        return;
    }
    // The days run from the last use, or from the creation if the account was never used (0). Last
    // used on day 45000.5 with 30 days allowed gives 45030.5, of which only the date is kept;
    // never used and created on day 44990, it gives 45020.
    const double base = row.LastUseDate != 0 ? row.LastUseDate : row.CreationDate;
    const QDate expiry = ZYRDateTime::FromDays(base + row.DaysAllowed).date();
    Box(this, head + ZYRConsoleLists::ExpiryText(expiry, Console()->Clock()->Today()), c_Caption, miInformation);
}

void TTabSheetAccounts::ActionReinitialiserDateExpirationCompteExecute() {
    ChangeFirstSelected(
        QStringLiteral("Souhaitez vous réinitialiser la date d'expiration du compte %1 ?"),
        QStringLiteral("Réinitialisation de la date d'expiration du compte %1 ..."),
        [this](TZYRUserAccount &aAccount) {
            // Refused for an unused account: its days still run from the creation date, and there
            // is no last use to move.
            if (ZYRDateTime::ToDays(aAccount.LastUseDate()) == 0) {
                Box(this, QStringLiteral("Ce compte n'a pas encore été utilisé"), c_ShortCaption, miWarning);
                return false;
            }
            // Moving the last use to today restarts the period without touching the days allowed:
            // with 30 days, the account now expires 30 days from today. Midnight keeps the value
            // to a whole day.
            aAccount.SetLastUseDate(QDateTime(Console()->Clock()->Today(), QTime(0, 0)));
            return true;
        },
        afLastUseDate, QStringLiteral("Réinitialisation de la date d'expiration accomplie"));
}

// Handles all the selected rows, unlike the other actions, after a single question.
void TTabSheetAccounts::pma17Click() {
    const QList<int> rows = SelectedRows();
    if (rows.isEmpty()) {
        Box(this, QStringLiteral("Veuillez d'abord sélectionner les comptes dans la liste"), c_ShortCaption, miInformation);
        return;
    }
    if (Box(this, QStringLiteral("Souhaitez vous rendre inexpirable le(s) compte(s) sélectionné(s) ?"), c_ShortCaption,
            miQuestion, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    TZYRDataBase *db = Console()->DataBase();
    if (!db->Openned()) {
        Box(this, QStringLiteral("La base de données n'est pas prête"), c_ShortCaption, miWarning);
        return;
    }
    auto clear = qScopeGuard([this]() { Status(QString()); });
    Status(QStringLiteral("Rendre inexpirable les comptes sélectionnés ..."));
    // Collected before the loop: its error box runs an event loop, and row numbers could then
    // point to other accounts or past the end of the list.
    QList<QPair<quint32, QString>> accounts;
    for (int r : rows)
        accounts.append({fModel->Row(r).AccountID, fModel->Row(r).AccountName});
    for (const auto &[id, name] : std::as_const(accounts)) {
        std::unique_ptr<TZYRUserAccount> account(db->ReadAccount(id));
        if (!account) {
            Box(this, QStringLiteral("Erreur de lecture du compte %1").arg(name), c_ShortCaption, miWarning);
            // One unreadable account doesn't stop the others.
            continue;
        }
        // Any negative value reads as "never expires" in ActionChangeExpireDateExecute. Only this
        // field is saved, so the rest of the account isn't written back.
        account->SetDaysAllowed(-1);
        db->UpdateAccountFields(account.get(), afDaysAllowed);
    }
    Box(this, QStringLiteral("Opération terminée !"), c_ShortCaption, miInformation);
}

void TTabSheetAccounts::ActionGetEMailAddressExecute() {
    // Made anew for each use and destroyed on leaving the method, whereas the other dialogs of
    // this page come from Form.
    auto form = std::make_unique<TfrmMailAdresses>(Console(), window());
    form->exec();
}

void TTabSheetAccounts::ActionRecovePasswordExecute() {
    auto *form = Form<TfrmRecovePassword>();
    if (!form)
        return;
    const QString name = SelectedAccountName();
    // The dialog opens without a selection too; the name is then left as the form has it.
    if (!name.isEmpty())
        form->SetAccountName(name);
    form->exec();
}
