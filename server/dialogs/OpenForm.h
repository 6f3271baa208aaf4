#pragma once
// The console's login window TfrmOpen ("Ouverture de session sur le
// serveur"): an account of the database whose group holds urOpenServer
// opens the console. Showing it runs the first-run set-up while the
// database holds no account, and starts listening for workstations. Five
// failed tries in a row close the console.
//
// It works on the console object; the main window it opens is a plain
// widget to it (shown after a login, and where the console's forms live),
// and it asks the program to end through CloseAsked.
#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class TZYRConsole;

class TfrmOpen : public QWidget {
    Q_OBJECT
public:
    TfrmOpen(TZYRConsole *aConsole, QWidget *aMainWindow);

    // Shows the window and runs its showing's work (first run, listening).
    // What the work raises reaches the caller.
    void Display();

    QLineEdit *LabeledEditAccountName() const { return fName; }
    QLineEdit *LabeledEditAccountPassword() const { return fPassword; }
    QPushButton *ButtonOk() const { return fOk; }
    QPushButton *ButtonCancel() const { return fCancel; }
    QLabel *LabelLostPassword() const { return fLostPassword; }
    quint32 TryCount() const { return fTryCount; }
    static constexpr quint32 c_MaxTries = 5;

    // The first-run set-up (the set-up library's DoServerSetup), then the
    // database opened when it was not; also run by Display.
    void FirstRun();

signals:
    // The login window ends the program (no question asked).
    void CloseAsked();

public slots:
    void FormShow();
    void ButtonOkClick();
    void ButtonCancelClick();
    void LabelLostPasswordClick();

protected:
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;
    void closeEvent(QCloseEvent *aEvent) override;
    void keyPressEvent(QKeyEvent *aEvent) override;

private:
    void Failure(const QString &aText);
    bool NeedsFirstRun() const;

    TZYRConsole *fConsole;
    QPointer<QWidget> fMainWindow;
    QLineEdit *fName;
    QLineEdit *fPassword;
    QLabel *fLostPassword;
    QPushButton *fOk;
    QPushButton *fCancel;
    quint32 fTryCount = 0;
};
