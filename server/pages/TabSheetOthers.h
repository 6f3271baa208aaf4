#pragma once
// The console settings page ("Divers"): start with the system, the port
// the console listens on, the update-check options, the company data sent
// to the workstations and printed on tickets, and the look. The page also
// serves the web-page actions, the update check and the about box.
#include "ZYRConsolePage.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QToolButton;

class TTabSheetOthers : public TZYRConsolePage {
    Q_OBJECT
public:
    explicit TTabSheetOthers(TZYRConsole *aConsole, QWidget *aParent = nullptr);

    void InitPage() override;
    void PageShown() override;

    // The port typed, or 0 when it is not a port (1 to 65535).
    static int PortFromText(const QString &aText);
    // The address the update check opens.
    QString UpdateAddress() const;

public slots:
    void ActionInitOthersAdminPageExecute();
    void ButtonSaveOthersConfigClick();
    void ButtonUpdateUserInfosClick();
    void ComboBoxSkinChange(int aIndex);
    void ActionManualUpdateCheckExecute();
    void ActionAboutExecute();

private:
    void OpenSettingAddress(const QString &aAddress);

    QCheckBox *fAutoStart;
    QCheckBox *fAutoUpdate;
    QGroupBox *fCycleBox;
    QButtonGroup *fCycle;
    QLineEdit *fPort;
    QGroupBox *fCompany;
    QList<QLineEdit *> fCompanyFields;
    QComboBox *fSkin;
    QToolButton *fUpdateCheck;
};
