#pragma once
// The account dialog ("Compte utilisateur"): creates a customer account, or
// shows one and saves only the fields the user changed (nothing else of the
// record read when it opened). The account name and the
// password are written only at creation; the stored password is never shown.
#include <QDialog>
#include <QStringList>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TZYRConsole;
class TZYRUserAccount;

class TFrmUserAccount : public QDialog {
    Q_OBJECT
public:
    explicit TFrmUserAccount(TZYRConsole *aConsole, QWidget *aParent = nullptr);
    ~TFrmUserAccount() override;

    TZYRConsole *Console() const { return fConsole; }

    // Creation mode, shown modally. aAdmin enables the group list.
    int ShowCreateUser(bool aAdmin);
    // The account of that key, shown modally; 0 (not shown) when it cannot
    // be read.
    int ShowUser(quint32 aAccountID, bool aAdmin);
    void SetUserId(quint32 aAccountID) { fUserID = aAccountID; }
    quint32 UserId() const { return fUserID; }

    // The steps behind the two showings, without the modal loop.
    void PrepareCreateUser(bool aAdmin);
    bool PrepareUser(quint32 aAccountID, bool aAdmin);

    void ActionRefreshData();
    void ActionDisplayUser();
    void ButtonCreateClick();
    void ButtonSaveClick();
    void CheckBoxInfiniteDaysClick();

    const TZYRUserAccount *Account() const { return fAccount.get(); }

protected:
    void showEvent(QShowEvent *aEvent) override;

private:
    QLineEdit *Edit(const char *aName, const QString &aCaption, int aMaxLength, QWidget *aBox, bool aReadOnly = false);
    void Mark(QWidget *aWidget);
    bool Marked(QWidget *aWidget) const;
    // Marked, and showing another value than the record displayed.
    bool Changed(QWidget *aWidget) const;
    void ResetControls();
    void SetQuestionFieldsShown(bool aShown);
    // An information dialog that focuses the field to correct.
    void Refuse(const QString &aText, QWidget *aFocus);

    TZYRConsole *fConsole;
    std::unique_ptr<TZYRUserAccount> fAccount;
    quint32 fUserID = 0;
    QStringList fQuestionIDs;
    QStringList fGroupIDs;
    QList<QWidget *> fControls;

    QLineEdit *LabeledEditFirstName, *LabeledEditSecondName, *LabeledEditEmail, *LabeledEditPhone;
    QLineEdit *LabeledEditPseudo, *LabeledEditOld, *LabeledEditDescription;
    QLineEdit *LabeledEditAccountName, *LabeledEditAccountPassword, *LabeledEditVerifyPassword;
    QLineEdit *LabeledEditSecretAnswer, *LabeledEditAccountID, *LabeledEditCredit, *LabeledEditCreditTotal;
    QLineEdit *LabeledEditCreationDate, *LabeledEditLastUseDate, *LabeledEditLastUseTime, *LabeledEditLastUsePC;
    QComboBox *ComboBoxSex, *ComboBoxSecretQuestion, *ComboBoxGroup;
    QLabel *LabelSecretQuestion, *LabelSecretAnswer;
    QSpinBox *UpDownDaysAllowed;
    QCheckBox *CheckBoxInfiniteDays, *CheckBoxActive;
    QPushButton *ButtonCreate, *ButtonSave, *ButtonClose;
};
