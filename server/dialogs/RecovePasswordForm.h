#pragma once
// The lost-password dialog of an account ("Récupération du mot de passe"):
// the account name, its secret question and answer let the customer choose
// a new password. The stored password is never shown. A wrong answer counts
// as a try; the dialog closes itself at MaxTryCount tries.
#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TZYRConsole;

class TfrmRecovePassword : public QDialog {
    Q_OBJECT
public:
    explicit TfrmRecovePassword(TZYRConsole *aConsole, QWidget *aParent = nullptr);

    TZYRConsole *Console() const { return fConsole; }
    // The account name the dialog starts with (the login window's).
    QString AccountName() const;
    void SetAccountName(const QString &aName);

    int MaxTryCount() const { return fMaxTryCount; }
    void SetMaxTryCount(int aValue) { fMaxTryCount = aValue; }
    bool RefreshOnActivate() const { return fRefreshOnActivate; }
    void SetRefreshOnActivate(bool aValue) { fRefreshOnActivate = aValue; }
    int TryCount() const { return fTryCount; }

    void ActionRefreshQuestionsList();
    void ActionRecovePassword();
    void LabelHelpClick();

protected:
    void showEvent(QShowEvent *aEvent) override;
    void hideEvent(QHideEvent *aEvent) override;
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;

private:
    void FormActivate();
    void FormClose();
    void Refuse(const QString &aText, QWidget *aFocus);

    TZYRConsole *fConsole;
    int fMaxTryCount = 5;
    bool fRefreshOnActivate = true;
    int fTryCount = 0;
    QStringList fQuestionIDs;

    QLineEdit *LabeledEditAccountName, *LabeledEditSecretAnswer;
    QLineEdit *LabeledEditAccountPassword, *LabeledEditVerifyPassword;
    QComboBox *ComboBoxSecretQuestions;
    QLabel *LabelHelp;
    QPushButton *ButtonRecove, *ButtonClose;
};
