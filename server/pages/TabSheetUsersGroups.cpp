/*
 * Shows the user groups with the rights and daily credit of the selected one, and adds, changes or
 * deletes groups through the database component. The page is either at rest or editing: New and
 * Change start editing after a check of the user's rights, Save and Cancel end it, and SetEditing
 * switches the controls. The name in the current row is the key for loading, saving and deleting,
 * so the list is locked while editing. Signals are blocked around changes made by the code, which
 * then calls LoadGroup itself where the details must follow.
 */
#include "TabSheetUsersGroups.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ZYRConsole.h"
#include "ZYRDataBase.h"
#include "ZYRGroup.h"
#include "ZYRGuard.h"
#include "ZYRMessages.h"
#include "ZYRUserAccount.h"

using namespace ZYRMessages;

namespace {
const QString kPlace = QStringLiteral("TfrmServer.");
// The longest group name accepted: 25 characters pass, 26 are refused.
constexpr int kNameMax = 25;

QSpinBox *UpDown(QWidget *aParent, const QString &aName, int aMax) {
    auto *box = new QSpinBox(aParent);
    box->setObjectName(aName);
    // QSpinBox also clamps values set from code to this range, so reading a box never gives a
    // negative number or one above aMax.
    box->setRange(0, aMax);
    // The field is read-only: only the arrows change it.
    box->findChild<QLineEdit *>()->setReadOnly(true);
    return box;
}
} // namespace

TTabSheetUsersGroups::TTabSheetUsersGroups(TZYRConsole *aConsole, QWidget *aParent)
    : TZYRConsolePage(aConsole, QStringLiteral("TabSheetUsersGroups"), aParent) {
    auto *layout = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    fGroups = new QListWidget(this);
    fGroups->setObjectName(QStringLiteral("ListBoxUsersGroups"));
    left->addWidget(new QLabel(QStringLiteral("Groupes :"), this));
    left->addWidget(fGroups);
    layout->addLayout(left, 1);

    auto *right = new QVBoxLayout;
    fRights = new QListWidget(this);
    fRights->setObjectName(QStringLiteral("CheckListBoxUsersAuthorisations"));
    // Starts at 1, so row i holds right i + 1. LoadGroup, Save and the check handler all count on
    // this shift. The rights travel as bits of a 32-bit number, so an ordinal must stay below 32.
    for (int ordinal = 1; ordinal < c_UserRightCount; ++ordinal) {
        auto *item = new QListWidgetItem(UserRightCaption(TZYRUserRight(ordinal)), fRights);
        // Selectable is left out on purpose of these flags: a row can be ticked but not
        // highlighted. SetEditing later switches the enabled flag alone.
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(Qt::Unchecked);
    }
    right->addWidget(new QLabel(QStringLiteral("Droits :"), this));
    right->addWidget(fRights, 1);

    auto *credit = new QHBoxLayout;
    credit->addWidget(new QLabel(QStringLiteral("Crédit journalier :"), this));
    // The three limits allow at most 23:59:59, or 86399 seconds, just under a day.
    fHours = UpDown(this, QStringLiteral("UpDownHours"), 23);
    fMinutes = UpDown(this, QStringLiteral("UpDownMinutes"), 59);
    fSeconds = UpDown(this, QStringLiteral("UpDownSeconds"), 59);
    credit->addWidget(fHours);
    credit->addWidget(new QLabel(QStringLiteral("h"), this));
    credit->addWidget(fMinutes);
    credit->addWidget(new QLabel(QStringLiteral("mn"), this));
    credit->addWidget(fSeconds);
    credit->addWidget(new QLabel(QStringLiteral("s"), this));
    credit->addStretch();
    right->addLayout(credit);

    auto *buttons = new QHBoxLayout;
    auto button = [this, buttons](const QString &aName, const QString &aCaption) {
        auto *b = new QPushButton(aCaption, this);
        b->setObjectName(aName);
        buttons->addWidget(b);
        return b;
    };
    fNew = button(QStringLiteral("ButtonNewGroup"), QStringLiteral("Nouveau"));
    fChange = button(QStringLiteral("ButtonChangeGroup"), QStringLiteral("Modifier"));
    fDelete = button(QStringLiteral("ButtonDeleteGroup"), QStringLiteral("Supprimer"));
    fSave = button(QStringLiteral("ButtonGroupsSave"), QStringLiteral("Enregistrer"));
    fCancel = button(QStringLiteral("ButtonGroupsCancelEdit"), QStringLiteral("Annuler"));
    right->addLayout(buttons);
    layout->addLayout(right, 2);

    // currentRowChanged follows the keyboard as well as the mouse, but also changes made by code.
    // That is why the methods that rebuild the list or move its row block its signals.
    ZYRGuard::Connect(fGroups, &QListWidget::currentRowChanged, this, kPlace + QStringLiteral("ListBoxUsersGroupsClick"),
                      [this] { ListBoxUsersGroupsClick(); });
    ZYRGuard::Connect(fNew, &QPushButton::clicked, this, kPlace + QStringLiteral("ButtonNewGroupClick"),
                      [this] { ButtonNewGroupClick(); });
    ZYRGuard::Connect(fChange, &QPushButton::clicked, this, kPlace + QStringLiteral("ButtonChangeGroupClick"),
                      [this] { ButtonChangeGroupClick(); });
    ZYRGuard::Connect(fDelete, &QPushButton::clicked, this, kPlace + QStringLiteral("ButtonDeleteGroupClick"),
                      [this] { ButtonDeleteGroupClick(); });
    ZYRGuard::Connect(fSave, &QPushButton::clicked, this, kPlace + QStringLiteral("ButtonGroupsSaveClick"),
                      [this] { ButtonGroupsSaveClick(); });
    ZYRGuard::Connect(fCancel, &QPushButton::clicked, this, kPlace + QStringLiteral("ButtonGroupsCancelEditClick"),
                      [this] { ButtonGroupsCancelEditClick(); });
    // itemChanged reports any change to a row, its flags included, not just a tick. It is
    // connected after the rows are filled, so building them does not reach the handler.
    ZYRGuard::Connect(fRights, &QListWidget::itemChanged, this,
                      kPlace + QStringLiteral("CheckListBoxUsersAuthorisationsClickCheck"),
                      [this](QListWidgetItem *aItem) { CheckListBoxUsersAuthorisationsClickCheck(aItem); });
    SetEditing(false);
}

void TTabSheetUsersGroups::InitPage() {
    Console()->SetHandler(QStringLiteral("ActionGroupsRefresh"), [this] { ActionGroupsRefreshExecute(); });
    Console()->SetHandler(QStringLiteral("ActionInitGroupsView"),
                         [this] { Console()->Execute(QStringLiteral("ActionGroupsRefresh")); });
}

void TTabSheetUsersGroups::AfterLogin() {
    // A logout may have left the page in the editing state.
    SetEditing(false);
}

void TTabSheetUsersGroups::SetEditing(bool aEditing) {
    fEditing = aEditing;
    // Save takes the group's name from the current row. If the row could move during an edit, the
    // rights entered would be stored under another group.
    fGroups->setEnabled(!aEditing);
    fNew->setEnabled(!aEditing);
    fChange->setEnabled(!aEditing);
    fDelete->setEnabled(!aEditing);
    fSave->setEnabled(aEditing);
    fCancel->setEnabled(aEditing);
    // Changing flags sends itemChanged, and fEditing is already set. Without the block, the
    // unticked "Crédit infini" row of a new group would call the check handler, which would set
    // fCreditOn back to true and open the credit fields.
    const QSignalBlocker block(fRights);
    for (int i = 0; i < fRights->count(); ++i) {
        QListWidgetItem *item = fRights->item(i);
        item->setFlags(aEditing ? (item->flags() | Qt::ItemIsEnabled) : (item->flags() & ~Qt::ItemIsEnabled));
    }
    UpdateCreditControls();
}

void TTabSheetUsersGroups::UpdateCreditControls() {
    // Both conditions are needed: at rest the fields stay locked whatever fCreditOn says. Call
    // this after either flag changes.
    const bool on = fEditing && fCreditOn;
    for (QSpinBox *b : {fHours, fMinutes, fSeconds})
        b->setEnabled(on);
}

QString TTabSheetUsersGroups::SelectedGroup() const {
    QListWidgetItem *item = fGroups->currentItem();
    // An empty string stands for no selected group, and the callers test for it.
    return item ? item->text() : QString();
}

bool TTabSheetUsersGroups::MayConfigure() {
    TZYRUserAccount *user = Console()->ServerAccount();
    // The tests run from left to right, so the group is looked at only for a logged-in user and
    // its rights only when there is a group. The refusal is shown here, so callers just return.
    if (Console()->LoggedIn() && user->Group() && user->Group()->Authorisations().Contains(urGroupsConfig))
        return true;
    Box(this, QStringLiteral("Votre compte ne vous authorise pas à effectuer cette action"), c_Caption, miError);
    return false;
}

void TTabSheetUsersGroups::ActionGroupsRefreshExecute() {
    try {
        // The name is copied before clear() destroys the items. It is used afterwards to find the
        // same group in the new list.
        const QString current = SelectedGroup();
        // Keeps clear() and setCurrentItem() from loading details. The details shown are therefore
        // not renewed here, and a caller that needs them must call LoadGroup afterwards. If the
        // group is gone, no row is current.
        const QSignalBlocker block(fGroups);
        fGroups->clear();
        fGroups->addItems(Console()->DataBase()->GroupNames());
        const auto found = fGroups->findItems(current, Qt::MatchExactly);
        if (!found.isEmpty())
            fGroups->setCurrentItem(found.first());
    } catch (const std::exception &e) {
        Box(this, ZYRGuard::ExceptionText(e), c_Caption, miWarning);
    }
}

void TTabSheetUsersGroups::LoadGroup(const QString &aName) {
    quint32 rights = 0, credit = 0;
    // An empty name skips the database and leaves found false, so LoadGroup(QString()) serves to
    // clear the ticks and the credit.
    const bool found = !aName.isEmpty() && Console()->DataBase()->ReadGroupRights(aName, rights, credit);
    // Ticks set from the database must not be taken for the user's, or loading a group during an
    // edit would change fCreditOn.
    const QSignalBlocker block(fRights);
    for (int i = 0; i < fRights->count(); ++i)
        fRights->item(i)->setCheckState(found && ((rights >> (i + 1)) & 1u) ? Qt::Checked : Qt::Unchecked);
    // The credit is stored in seconds: 5025 splits into 5025 / 3600 = 1 h, 83 % 60 = 23 mn and
    // 5025 % 60 = 45 s. Hours are capped at the box's limit, so 90000 seconds shows 23 h 0 mn 0 s.
    fHours->setValue(found ? int(qMin<quint32>(credit / 3600, 23)) : 0);
    fMinutes->setValue(found ? int(credit / 60 % 60) : 0);
    fSeconds->setValue(found ? int(credit % 60) : 0);
    UpdateCreditControls();
}

void TTabSheetUsersGroups::ListBoxUsersGroupsClick() { LoadGroup(SelectedGroup()); }

void TTabSheetUsersGroups::DataBaseOpened() {
    if (fGroups->count() == 0)
        return; // not shown yet: the login reads them
    ActionGroupsRefreshExecute();
    // During an edit the ticks and the credit being entered are kept. At rest they are loaded
    // explicitly, because the refresh above blocks the list's signals.
    if (!fEditing && !SelectedGroup().isEmpty())
        LoadGroup(SelectedGroup());
}

void TTabSheetUsersGroups::ButtonNewGroupClick() {
    if (!MayConfigure())
        return;
    QString name;
    if (!InputQuery(this, QStringLiteral("Création de groupe"), QStringLiteral("Entrez le nom du nouveau groupe"), name))
        return;
    if (name.isEmpty() || name.size() > kNameMax) {
        Box(this, QStringLiteral("Nom de groupe incorrect"), c_Caption, miWarning);
        return;
    }
    {
        // The name is only in the list until Save stores it. Its row becomes current because Save
        // reads the name there, and the block stops that move from loading a stored group of the
        // same name.
        const QSignalBlocker block(fGroups);
        fGroups->addItem(name);
        fGroups->setCurrentRow(fGroups->count() - 1);
    }
    // A new group starts from nothing, even under the name of a stored one.
    LoadGroup(QString());
    // Its daily credit stays 0 unless "Crédit infini" is toggled.
    fCreditOn = false;
    // fCreditOn must be set before this call, since SetEditing ends by applying it to the credit
    // fields. Here they stay locked.
    SetEditing(true);
}

void TTabSheetUsersGroups::ButtonChangeGroupClick() {
    if (!MayConfigure())
        return;
    if (SelectedGroup().isEmpty()) {
        Box(this, QStringLiteral("Vous devez sélectionner un groupe dans la liste"), c_Caption, miWarning);
        return;
    }
    // Set first for the same reason: the credit fields open together with the edit.
    fCreditOn = true;
    SetEditing(true);
}

void TTabSheetUsersGroups::CheckListBoxUsersAuthorisationsClickCheck(QListWidgetItem *aItem) {
    // Only "Crédit infini" reacts: the daily credit means nothing to a group
    // whose credit is infinite.
    if (!fEditing || !aItem || fRights->row(aItem) != urInfiniteCredit - 1)
        return;
    // Ticking locks the credit fields and unticking opens them. Their values are not cleared, and
    // Save stores them in both cases.
    fCreditOn = aItem->checkState() != Qt::Checked;
    UpdateCreditControls();
}

void TTabSheetUsersGroups::ButtonGroupsCancelEditClick() {
    // The refresh drops a new name that was never stored, and LoadGroup then puts back the stored
    // rights, or clears the fields when no group is left selected. Save uses this method too, to
    // show what the database now holds.
    SetEditing(false);
    ActionGroupsRefreshExecute();
    LoadGroup(SelectedGroup());
}

void TTabSheetUsersGroups::ButtonGroupsSaveClick() {
    const QString name = SelectedGroup();
    if (name.isEmpty()) {
        Box(this, QStringLiteral("Vous devez sélectionner un groupe dans la liste"), c_Caption, miWarning);
        return;
    }
    // The reverse of LoadGroup: rows 0 and 2 ticked give bits 1 and 3, so 2 + 8 = 10.
    quint32 rights = 0;
    for (int i = 0; i < fRights->count(); ++i)
        if (fRights->item(i)->checkState() == Qt::Checked)
            rights |= 1u << (i + 1);
    // Back to seconds: 2 h 30 mn 0 s gives 7200 + 1800 = 9000. The boxes' limits keep the sum far
    // below what 32 bits hold.
    const quint32 credit = quint32(fHours->value()) * 3600 + quint32(fMinutes->value()) * 60 + quint32(fSeconds->value());
    bool added = false;
    try {
        // The result tells whether the group was added or updated and picks the message below. On
        // an exception the page stays in editing, so the entries are not lost and can be saved
        // again.
        added = Console()->DataBase()->SaveGroupRights(name, rights, credit);
    } catch (const std::exception &e) {
        Box(this, ZYRGuard::ExceptionText(e), c_Caption, miWarning);
        return;
    }
    // name is a copy, so the messages below can still use it after the list is rebuilt.
    ButtonGroupsCancelEditClick();
    if (added)
        Box(this, QStringLiteral("le nouveau groupe d'utilisateurs \r\n") + name + QStringLiteral("\r\na été ajouté"),
            c_Caption, miInformation);
    else
        Box(this, QStringLiteral("le groupe d'utilisateurs \r\n") + name + QStringLiteral("\r\na été mis à jour"),
            c_Caption, miInformation);
}

void TTabSheetUsersGroups::ButtonDeleteGroupClick() {
    if (!MayConfigure())
        return;
    const QString name = SelectedGroup();
    if (name.isEmpty()) {
        Box(this, QStringLiteral("Vous devez sélectionner un groupe dans la liste"), c_Caption, miWarning);
        return;
    }
    // Deleting the console user's own group would delete the user's own
    // account with it, and could leave nobody able to open the console.
    TZYRGroup *own = Console()->ServerAccount()->Group();
    // Compared without regard to letter case, so a name that differs only in case still counts as
    // the user's own group.
    if (own && own->GroupName().compare(name, Qt::CaseInsensitive) == 0) {
        Box(this,
            QStringLiteral("Vous ne pouvez pas supprimer le groupe de votre propre compte :\r\n") + name +
                QStringLiteral("\r\nVotre compte serait supprimé avec lui."),
            c_Caption, miWarning);
        return;
    }
    // Two questions must both be answered with Yes: the first names the group, the second warns
    // about the accounts and tickets deleted with it. Any other answer stops before the database
    // is touched.
    if (Box(this,
            QStringLiteral("Voulez vous vraiment supprimer le groupe d'utilisateurs:\r\n") + name +
                QStringLiteral("\r\nCette action n'est pas réversible !"),
            c_Caption, miQuestion, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    if (Box(this,
            QStringLiteral("ATTENTION! Tous les comptes et tickets appartenant à ce groupe seront également "
                           "supprimés !\r\nVoulez vous continuer ?"),
            c_Caption, miQuestion, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    quint32 deleted = 0;
    try {
        deleted = Console()->DataBase()->DeleteGroupByName(name);
    } catch (const std::exception &e) {
        Box(this, ZYRGuard::ExceptionText(e), c_Caption, miWarning);
        return;
    }
    // 0 is taken as a failure even without an exception. The selection and the details then stay
    // as they are.
    if (deleted == 0) {
        Box(this, QStringLiteral("Erreur: Le groupe ") + name + QStringLiteral(" n'a pas pu être supprimé"), c_Caption,
            miWarning);
        return;
    }
    {
        const QSignalBlocker block(fGroups);
        // -1 means no current row, for an empty list. SelectedGroup then gives an empty name and
        // the LoadGroup call below clears the details; with the signals blocked, that call is the
        // one that loads them.
        fGroups->setCurrentRow(fGroups->count() > 0 ? 0 : -1);
    }
    LoadGroup(SelectedGroup());
    Box(this, QStringLiteral("Le groupe d'utilisateurs\r\n") + name + QStringLiteral("\r\na été définitivement supprimé"),
        c_Caption, miInformation);
}
