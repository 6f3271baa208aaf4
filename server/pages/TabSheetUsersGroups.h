#pragma once
// The groups page ("Groupes d'utilisateurs"): the user groups with their
// rights and daily automatic credit. Idle, the list is live and the rights
// are read-only; "Nouveau" or "Modifier" switch to editing, "Enregistrer"
// (when it succeeds) or "Annuler" back.
#include "ZYRConsolePage.h"

class QCheckBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSpinBox;

class TTabSheetUsersGroups : public TZYRConsolePage {
    Q_OBJECT
public:
    explicit TTabSheetUsersGroups(TZYRConsole *aConsole, QWidget *aParent = nullptr);

    void InitPage() override;
    void AfterLogin() override;
    // The groups are read again, and the rights of the group selected
    // unless they are being edited.
    void DataBaseOpened() override;

    bool Editing() const { return fEditing; }
    QListWidget *ListBoxUsersGroups() const { return fGroups; }
    QListWidget *CheckListBoxUsersAuthorisations() const { return fRights; }
    QSpinBox *UpDownHours() const { return fHours; }
    QSpinBox *UpDownMinutes() const { return fMinutes; }
    QSpinBox *UpDownSeconds() const { return fSeconds; }

public slots:
    void ActionGroupsRefreshExecute();
    void ListBoxUsersGroupsClick();
    void ButtonNewGroupClick();
    void ButtonChangeGroupClick();
    void ButtonGroupsCancelEditClick();
    void ButtonGroupsSaveClick();
    void ButtonDeleteGroupClick();
    void CheckListBoxUsersAuthorisationsClickCheck(QListWidgetItem *aItem);

private:
    // Shows the stored rights of the group of that name (every item
    // unchecked and the credit at 0 for a group not saved yet).
    void LoadGroup(const QString &aName);
    void SetEditing(bool aEditing);
    bool MayConfigure();
    QString SelectedGroup() const;
    void UpdateCreditControls();

    QListWidget *fGroups;
    QListWidget *fRights;
    QSpinBox *fHours;
    QSpinBox *fMinutes;
    QSpinBox *fSeconds;
    QPushButton *fNew;
    QPushButton *fChange;
    QPushButton *fDelete;
    QPushButton *fSave;
    QPushButton *fCancel;
    bool fEditing = false;
    // The daily credit fields are editable (while editing).
    bool fCreditOn = false;
};
