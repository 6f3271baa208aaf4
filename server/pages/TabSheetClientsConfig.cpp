/*
 * Edits the settings of the workstations' client program with one set of controls shared by all of
 * them. A refresh lists the workstations that are ready and asks each for its settings; a click on
 * a row loads the console's copy into the controls; applying writes the controls into the copy of
 * each checked workstation and sends it. Row i of fList and element i of fEntries must stand for
 * the same workstation, so both are emptied and filled together. The table fBoxes ties each check
 * box to its getter and setter, and drives both loading and saving.
 */
#include "TabSheetClientsConfig.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ZYRConsole.h"
#include "TabSheetConnections.h"
#include "ZYRClientConfig.h"
#include "ZYRGuard.h"
#include "ZYRMachine.h"
#include "ZYRMessages.h"
#include "ZYRServerConnection.h"

using namespace ZYRMessages;

namespace {
const QString kForm = QStringLiteral("TfrmServer.");
// Milliseconds in a minute: the configuration holds the slideshow delay in milliseconds and the
// control shows minutes, so 5 is stored as 300000.
constexpr int c_MinutesMs = 60000;
using C = TZYRServerClientConfig;
} // namespace

TTabSheetClientsConfig::TTabSheetClientsConfig(TZYRConsole *aConsole, QWidget *aParent)
    : TZYRConsolePage(aConsole, QStringLiteral("TabSheetClientsConfig"), aParent) {
    auto *layout = new QHBoxLayout(this);
    auto *left = new QVBoxLayout();
    fList = new QListWidget(this);
    fList->setObjectName(QStringLiteral("CheckListBoxWorkStations"));
    left->addWidget(fList, 1);
    auto *buttons = new QHBoxLayout();
    fButtonRefresh = new QPushButton(QStringLiteral("Actualiser"), this);
    fButtonRefresh->setObjectName(QStringLiteral("ButtonRefreshClientsList"));
    fButtonApply = new QPushButton(QStringLiteral("Appliquer"), this);
    fButtonApply->setObjectName(QStringLiteral("ButtonApplyClientConfig"));
    // Stays disabled until CheckListBoxWorkStationsClickCheck finds a checked workstation.
    fButtonApply->setEnabled(false);
    buttons->addWidget(fButtonRefresh);
    buttons->addWidget(fButtonApply);
    left->addLayout(buttons);
    layout->addLayout(left, 1);

    auto *right = new QVBoxLayout();
    // One row per setting: object name, caption, getter, setter. A new row here is enough for the
    // setting to be shown, loaded and saved. The object name is also the key that CheckBox() looks
    // for.
    const QList<std::tuple<const char *, const char *, bool (C::*)() const, void (C::*)(bool)>> boxes = {
        {"CheckBoxDesktopVisible", "Bureau visible", &C::WRDesktopVisible, &C::SetWRDesktopVisible},
        {"CheckBoxFastTaskSwitchEnabled", "Authoriser la combinaison Alt+Tab", &C::WRFastTaskSwitchEnabled,
         &C::SetWRFastTaskSwitchEnabled},
        {"CheckBoxLockConfigPanel", "Verouiller le panneau de configuration", &C::WRLockConfigPanel,
         &C::SetWRLockConfigPanel},
        {"CheckBoxLockDisplaySettings", "Verouiller les paramètres d'affichage", &C::WRLockDisplaySettings,
         &C::SetWRLockDisplaySettings},
        {"CheckBoxLockIESettings", "Verouiller la configuration d'internet explorer", &C::WRLockIESettings,
         &C::SetWRLockIESettings},
        {"CheckBoxLockLogoff", "Empêcher la fermeture de session windows", &C::WRLockLogOff, &C::SetWRLockLogOff},
        {"CheckBoxLockProgramFilesFolder", "Verouiller le dossier des programmes", &C::WRLockProgramFilesFolder,
         &C::SetWRLockProgramFilesFolder},
        {"CheckBoxLockReboot", "Empêcher le redémarrage de la station de travail", &C::WRLockReboot,
         &C::SetWRLockReboot},
        {"CheckBoxLockShutdown", "Empêcher la fermeture de la station de travail", &C::WRLockShutdown,
         &C::SetWRLockShutdown},
        {"CheckBoxLockSystemFolder", "Verouiller le dossier système", &C::WRLockSystemFolder, &C::SetWRLockSystemFolder},
        {"CheckBoxLockWindowsFolder", "Verouiller le dossier Windows", &C::WRLockWindowsFolder,
         &C::SetWRLockWindowsFolder},
        {"CheckBoxShellTrayVisible", "Afficher la barre des tâches", &C::WRShellTrayVisible, &C::SetWRShellTrayVisible},
        {"CheckBoxStartMenuEnabled", "Afficher le menu démarrer", &C::WRStartMenuEnabled, &C::SetWRStartMenuEnabled},
        {"CheckBoxTaskMgrEnabled", "Activer le gestionnaire des tâches", &C::WRTaskMgrEnabled, &C::SetWRTaskMgrEnabled},
    };
    for (const auto &[name, caption, get, set] : boxes) {
        // The captions hold accented letters and are decoded as UTF-8; the object names are plain
        // ASCII.
        auto *box = new QCheckBox(QString::fromUtf8(caption), this);
        box->setObjectName(QString::fromLatin1(name));
        right->addWidget(box);
        fBoxes.append({box, get, set});
    }
    auto *background = new QGroupBox(QStringLiteral("Arrière plan"), this);
    background->setObjectName(QStringLiteral("GroupBoxBackground"));
    auto *grid = new QGridLayout(background);
    fDiaporama = new QRadioButton(QStringLiteral("Diaporama"), background);
    fDiaporama->setObjectName(QStringLiteral("RadioButtonDiaporama"));
    fSingleImage = new QRadioButton(QStringLiteral("Image fixe"), background);
    fSingleImage->setObjectName(QStringLiteral("RadioButtonSingleImage"));
    auto *delayLabel = new QLabel(QStringLiteral("Intervalle (en minutes)"), background);
    fDelay = new QSpinBox(background);
    fDelay->setObjectName(QStringLiteral("SpinEditDiaporamaDelay"));
    // At least one minute and at most two hours; values set from code are clamped to this range as
    // well.
    fDelay->setRange(1, 120);
    delayLabel->setBuddy(fDelay);
    grid->addWidget(fDiaporama, 0, 0);
    grid->addWidget(fSingleImage, 0, 1);
    grid->addWidget(delayLabel, 1, 0);
    grid->addWidget(fDelay, 1, 1);
    right->addWidget(background);
    auto *autoLaunch = new QCheckBox(QStringLiteral("Démarrage automatique"), this);
    autoLaunch->setObjectName(QStringLiteral("CheckBoxAutoLaunch"));
    autoLaunch->setToolTip(QStringLiteral("Démarrer le module client avec le système d'exploitation"));
    right->addWidget(autoLaunch);
    // This box sits below the background group, outside the loop above, so it is added to the
    // table by hand. Without this line it would be neither loaded nor saved.
    fBoxes.append({autoLaunch, &C::AutoLaunch, &C::SetAutoLaunch});
    right->addStretch();
    layout->addLayout(right, 1);

    ZYRGuard::Connect(fButtonRefresh, &QPushButton::clicked, this, kForm + QStringLiteral("ButtonRefreshClientsListClick"),
                      [this]() { ButtonRefreshClientsListClick(); });
    // The list follows the workstations once they settled.
    ZYRGuard::Connect(aConsole, &TZYRConsole::WorkstationsChanged, this,
                      kForm + QStringLiteral("ButtonRefreshClientsListClick"), [this]() { ButtonRefreshClientsListClick(); });
    ZYRGuard::Connect(fButtonApply, &QPushButton::clicked, this, kForm + QStringLiteral("ButtonApplyClientConfigClick"),
                      [this]() { ButtonApplyClientConfigClick(); });
    // Two separate signals: a click on a row loads that workstation's settings, while a change of
    // its check mark only updates the apply button.
    ZYRGuard::Connect(fList, &QListWidget::itemClicked, this, kForm + QStringLiteral("CheckListBoxWorkStationsClick"),
                      [this](QListWidgetItem *aItem) { CheckListBoxWorkStationsClick(aItem); });
    ZYRGuard::Connect(fList, &QListWidget::itemChanged, this, kForm + QStringLiteral("CheckListBoxWorkStationsClickCheck"),
                      [this]() { CheckListBoxWorkStationsClickCheck(); });
}

// Searches the table by object name, the automatic start box included, and returns null for an
// unknown name.
QCheckBox *TTabSheetClientsConfig::CheckBox(const QString &aName) const {
    for (const TBox &b : fBoxes)
        if (b.Box->objectName() == aName)
            return b.Box;
    return nullptr;
}

// Builds the list anew from the server's connections. The rows are created again, so earlier check
// marks and the selection are lost.
void TTabSheetClientsConfig::ButtonRefreshClientsListClick() {
    TZYRServerConnection *server = Console()->ServerConnection();
    fList->hide();
    // setCheckState() below would send itemChanged for each new row and run the check handler
    // while the list is half built. The blocker holds the signals back until the function returns.
    const QSignalBlocker block(fList);
    fList->clear();
    fEntries.clear();
    // Connection numbers start at 1 and include MaxConnections(). Without a server the loop does
    // not run and the list stays empty.
    for (int i = 1; server && i <= server->MaxConnections(); ++i) {
        TZYRServerClientConnection *slot = server->GetConnection(i);
        if (!slot || !slot->Connected() || !slot->Ready())
            continue;
        auto *item = new QListWidgetItem(slot->ClientMachine()->MachineName(), fList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // Qt draws a check box only for an item that has a check state; the flag alone is not
        // enough.
        item->setCheckState(Qt::Unchecked);
        // Added in the same pass as the item, and only after the skip above, so that the row
        // number stays a valid index into fEntries.
        fEntries.append(TZYRConnectionTarget(slot));
        // Asked for now so that the console's copy can be filled before the row is clicked or
        // applied.
        slot->RequestClientConfigList();
    }
    fList->show();
}

// Copies one workstation's settings into the shared controls, replacing any edits not yet applied.
void TTabSheetClientsConfig::LoadControls(const TZYRServerClientConfig *aConfig) {
    const int mode = aConfig->BackgroundMode();
    // Neither choice for another value.
    fDiaporama->setAutoExclusive(false);
    // An exclusive group would refuse to uncheck its checked button, so exclusivity is off while
    // both states are set.
    fSingleImage->setAutoExclusive(false);
    fDiaporama->setChecked(mode == 1);
    fSingleImage->setChecked(mode == 0);
    fDiaporama->setAutoExclusive(true);
    fSingleImage->setAutoExclusive(true);
    // The division drops the rest: 90000 ms shows as 1 minute. 30000 ms gives 0, which the spin
    // box raises to 1.
    fDelay->setValue(aConfig->DiaporamaDelay() / c_MinutesMs);
    for (const TBox &b : fBoxes)
        b.Box->setChecked((aConfig->*b.Get)());
}

// Writes the controls into a console copy; nothing is sent from here. With neither background
// button checked, the copy keeps its own mode.
void TTabSheetClientsConfig::SaveControls(TZYRServerClientConfig *aConfig) const {
    if (fDiaporama->isChecked())
        aConfig->SetBackgroundMode(1);
    else if (fSingleImage->isChecked())
        aConfig->SetBackgroundMode(0);
    // The largest value, 120 minutes, gives 7200000, well within an int.
    aConfig->SetDiaporamaDelay(fDelay->value() * c_MinutesMs);
    for (const TBox &b : fBoxes)
        (aConfig->*b.Set)(b.Box->isChecked());
}

void TTabSheetClientsConfig::CheckListBoxWorkStationsClick(QListWidgetItem *aItem) {
    const int row = fList->row(aItem);
    // value() returns a default entry for a row out of range instead of failing. When Live() gives
    // no connection, the controls are left alone.
    TZYRServerClientConnection *slot = fEntries.value(row).Live();
    if (!slot)
        return;
    try {
        LoadControls(slot->ClientConfig());
    } catch (const std::exception &) {
        // The controls keep what they showed.
    }
}

void TTabSheetClientsConfig::CheckListBoxWorkStationsClickCheck() {
    bool any = false;
    // Stops at the first checked row, since one is enough to enable the button.
    for (int i = 0; i < fList->count() && !any; ++i)
        any = fList->item(i)->checkState() == Qt::Checked;
    fButtonApply->setEnabled(any);
}

// Sends the same control values to every checked workstation, whichever one they were loaded from.
// A workstation that cannot be served is passed over without a message of its own.
void TTabSheetClientsConfig::ButtonApplyClientConfigClick() {
    // This page tells whether a workstation's settings are known. If it is not there, every
    // workstation is skipped and the count stays 0.
    const TTabSheetConnections *connections = Console()->Page<TTabSheetConnections>();
    int done = 0;
    for (int i = 0; i < fList->count(); ++i) {
        if (fList->item(i)->checkState() != Qt::Checked)
            continue;
        // The try block is inside the loop so that a failure ends only this workstation's turn.
        try {
            TZYRServerClientConnection *slot = fEntries.value(i).Live();
            // The whole copy is sent: only once the workstation has sent its
            // own settings, never the defaults of a copy not yet filled.
            if (!slot || !connections || !connections->ConfigKnown(slot))
                continue;
            // The console's copy is changed first because ApplyClientConfig() takes no argument
            // and works from the connection.
            SaveControls(slot->ClientConfig());
            slot->ApplyClientConfig();
            // Reached only if nothing threw: with three workstations checked and one gone, the
            // message says 2.
            ++done;
        } catch (const std::exception &) {
            // This workstation is skipped; the others go on.
        }
    }
    Dialog(this, QStringLiteral("Configuration appliquée à ") + QString::number(done) + QStringLiteral(" machine(s)"),
           miInformation);
}
