/*
 * Shows a workstation's programs and asks it to close the chosen ones. The exchange is
 * asynchronous: ButtonRefreshClick, run by SetClient, the button and the timer, only sends a
 * request, and the entries change when ClientAppsListAvailable is called for the slot that
 * answered. The target is looked up again through fClient.Live() at each use and tested for null,
 * so nothing is sent when no connection is live.
 */
#include "ClientApplicationsForm.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include "ZYRServerConnection.h"

namespace {
constexpr int c_RefreshInterval = 10000;
// Holds the window handle as text beside the displayed name, so that programs with the same name
// stay distinct.
constexpr int HandleRole = Qt::UserRole;
} // namespace

TfrmClientApplications::TfrmClientApplications(QWidget *aOwner) : QDialog(aOwner) {
    setObjectName(QStringLiteral("frmClientApplications"));
    setWindowTitle(QStringLiteral("Applications"));
    auto *layout = new QHBoxLayout(this);
    fListBoxApplications = new QListWidget(this);
    fListBoxApplications->setObjectName(QStringLiteral("ListBoxApplications"));
    fListBoxApplications->setSelectionMode(QAbstractItemView::ExtendedSelection);
    fListBoxApplications->setStyleSheet(QStringLiteral("QListWidget { background: black; color: white; }"));
    layout->addWidget(fListBoxApplications, 1);
    auto *side = new QVBoxLayout();
    fButtonRefresh = new QPushButton(QStringLiteral("&Actualiser la liste"), this);
    fButtonRefresh->setObjectName(QStringLiteral("ButtonRefresh"));
    fButtonCloseApplication = new QPushButton(QStringLiteral("&Fermer le programme"), this);
    fButtonCloseApplication->setObjectName(QStringLiteral("ButtonCloseApplication"));
    fCheckBoxNotifyUser = new QCheckBox(QStringLiteral("&Informer l'utilisateur de la fermeture"), this);
    fCheckBoxNotifyUser->setObjectName(QStringLiteral("CheckBoxNotifyUser"));
    fButtonQuit = new QPushButton(QStringLiteral("&Quitter"), this);
    fButtonQuit->setObjectName(QStringLiteral("ButtonQuit"));
    side->addWidget(fButtonRefresh);
    side->addWidget(fButtonCloseApplication);
    side->addWidget(fCheckBoxNotifyUser);
    side->addStretch();
    side->addWidget(fButtonQuit);
    layout->addLayout(side);
    fTimerRefresh = new QTimer(this);
    fTimerRefresh->setObjectName(QStringLiteral("TimerRefresh"));
    fTimerRefresh->setInterval(c_RefreshInterval);
    connect(fTimerRefresh, &QTimer::timeout, this, &TfrmClientApplications::ButtonRefreshClick);
    connect(fButtonRefresh, &QPushButton::clicked, this, &TfrmClientApplications::ButtonRefreshClick);
    connect(fButtonCloseApplication, &QPushButton::clicked, this,
            &TfrmClientApplications::ButtonCloseApplicationClick);
    connect(fButtonQuit, &QPushButton::clicked, this, &QDialog::accept);
    // The timer runs from construction on, even before SetClient and while the dialog is hidden; a
    // tick without a live target does nothing.
    fTimerRefresh->start();
    resize(520, 320);
}

void TfrmClientApplications::SetClient(TZYRServerClientConnection *aSlot) {
    // The target is replaced first, because ButtonRefreshClick asks whatever fClient designates.
    fClient = TZYRConnectionTarget(aSlot);
    ButtonRefreshClick();
}

quint32 TfrmClientApplications::HandleOf(const QString &aHandleText) {
    bool ok = false;
    // toUInt refuses text that is not a decimal number fitting 32 bits: "1234" gives 1234, while
    // "abc", "-1" and "4294967296" give 0.
    const quint32 handle = aHandleText.trimmed().toUInt(&ok);
    return ok ? handle : 0;
}

void TfrmClientApplications::ButtonRefreshClick() {
    if (TZYRServerClientConnection *slot = fClient.Live())
        slot->RequestRunningApplications();
}

void TfrmClientApplications::ClientAppsListAvailable(TZYRServerClientConnection *aSlot) {
    TZYRServerClientConnection *slot = fClient.Live();
    if (!slot || slot != aSlot)
        return;
    // The selection is remembered by handle, since rows can shift from one list to the next. It
    // must be read before clear(), which deletes the items.
    QSet<QString> selected;
    for (const QListWidgetItem *item : fListBoxApplications->selectedItems())
        selected.insert(item->data(HandleRole).toString());
    const int current = fListBoxApplications->currentRow();
    const QStringList names = slot->AppsNames();
    const QStringList handles = slot->AppsHandles();
    fListBoxApplications->setUpdatesEnabled(false);
    fListBoxApplications->clear();
    for (int i = 0; i < names.size(); ++i) {
        auto *item = new QListWidgetItem(names.at(i), fListBoxApplications);
        // value(i) gives an empty text when there are fewer handles than names, where at(i) would
        // go out of range.
        item->setData(HandleRole, handles.value(i));
        if (selected.contains(handles.value(i)))
            item->setSelected(true);
    }
    // With no selection to restore, the current row is kept by position if the new list still has
    // it: row 4 is not restored in a list of 4 entries. NoUpdate moves the current row without
    // selecting it; a selected entry would be taken by the close button.
    if (selected.isEmpty() && current >= 0 && current < fListBoxApplications->count())
        fListBoxApplications->setCurrentRow(current, QItemSelectionModel::NoUpdate);
    fListBoxApplications->setUpdatesEnabled(true);
}

void TfrmClientApplications::ButtonCloseApplicationClick() {
    // The handles chosen now, last entry first; later lists change nothing.
    QList<QString> handles;
    for (int i = fListBoxApplications->count() - 1; i >= 0; --i) {
        const QListWidgetItem *item = fListBoxApplications->item(i);
        if (item->isSelected())
            handles.append(item->data(HandleRole).toString());
    }
    if (handles.isEmpty())
        return;
    // Read once, so the same choice applies to each program of this batch.
    const bool notify = fCheckBoxNotifyUser->isChecked();
    if (TZYRServerClientConnection *slot = fClient.Live())
        for (const QString &handle : std::as_const(handles))
            slot->TerminateApplication(HandleOf(handle), notify);
    // Calling an empty std::function throws, hence the test for when no SetInform came before.
    if (fInform)
        fInform(QStringLiteral("Fermer une application client"),
                QStringLiteral("Applications sélectionnées en cours de fermeture"));
}
