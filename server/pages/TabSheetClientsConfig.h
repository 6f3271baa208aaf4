#pragma once
// The workstation settings page ("Configuration des modules clients"): the
// lockdown and display settings of the connected workstations' client
// program, read from the console's copy of each workstation's settings and
// sent back to the checked workstations. Each entry of the list stands for
// one workstation's connection (its slot and the slot's connection number):
// a workstation that left or whose slot was taken is skipped.
#include <QList>

#include "ZYRConnectionsModel.h"
#include "ZYRConsolePage.h"

class QCheckBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TZYRServerClientConfig;

class TTabSheetClientsConfig : public TZYRConsolePage {
    Q_OBJECT
public:
    explicit TTabSheetClientsConfig(TZYRConsole *aConsole, QWidget *aParent = nullptr);

    QListWidget *CheckListBoxWorkStations() const { return fList; }
    QPushButton *ButtonRefreshClientsList() const { return fButtonRefresh; }
    QPushButton *ButtonApplyClientConfig() const { return fButtonApply; }
    QCheckBox *CheckBox(const QString &aName) const;
    QRadioButton *RadioButtonDiaporama() const { return fDiaporama; }
    QRadioButton *RadioButtonSingleImage() const { return fSingleImage; }
    QSpinBox *SpinEditDiaporamaDelay() const { return fDelay; }
    // The workstation of entry aIndex.
    TZYRConnectionTarget Entry(int aIndex) const { return fEntries.value(aIndex); }

public slots:
    void ButtonRefreshClientsListClick();
    void ButtonApplyClientConfigClick();
    void CheckListBoxWorkStationsClick(QListWidgetItem *aItem);
    void CheckListBoxWorkStationsClickCheck();

private:
    struct TBox {
        QCheckBox *Box;
        bool (TZYRServerClientConfig::*Get)() const;
        void (TZYRServerClientConfig::*Set)(bool);
    };
    void LoadControls(const TZYRServerClientConfig *aConfig);
    void SaveControls(TZYRServerClientConfig *aConfig) const;

    QListWidget *fList = nullptr;
    QPushButton *fButtonRefresh = nullptr;
    QPushButton *fButtonApply = nullptr;
    QRadioButton *fDiaporama = nullptr;
    QRadioButton *fSingleImage = nullptr;
    QSpinBox *fDelay = nullptr;
    QList<TBox> fBoxes;
    QList<TZYRConnectionTarget> fEntries;
};
