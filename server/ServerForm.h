#pragma once
// The console's main window TfrmServer: one view of the console object
// (TZYRConsole), which owns the kernel components, the actions and the
// rights. The window holds the menus, the tab pages (made on the console),
// the status bar, the tray icon and the close question: closing asks, tells
// the workstations to go, closes and optionally compacts the database.
// Creating it runs the console's creation steps (the splash shows them).
//
// For page authors: a page never sees this window. It is made on the
// console and tells a view what it must know through the console's signals
// (ShowStatus, Notify) or its own tabs (TZYRConsolePage::ShowPage).
#include <QMainWindow>
#include <QPointer>

#include "ZYRCommon.h"
#include "ZYRConsole.h"

class QMenu;
class QSystemTrayIcon;
class QTabWidget;

class TfrmServer : public QMainWindow {
    Q_OBJECT
public:
    // The window shows aConsole, which must outlive it.
    explicit TfrmServer(TZYRConsole *aConsole, IZYRStartupProgress *aProgress = nullptr, QWidget *aParent = nullptr);
    ~TfrmServer() override;

    TZYRConsole *Console() const { return fConsole; }

    QSystemTrayIcon *TrayIcon() const { return ServerTrayIcon; }
    QMenu *TrayIconPopupMenu() const { return fTrayMenu; }

    // ---------------------------------------------------------------- pages
    QTabWidget *PControl() const { return fPControl; }
    QTabWidget *PageControlAdministration() const { return fPageControlAdministration; }

    // ------------------------------------------------------ login and close
    void ActionSeDeconnecterExecute();
    void ActionShowServerExecute();
    // The login window, shown by a logout; set by the start-up.
    void SetLoginWindow(QWidget *aWindow) { fLoginWindow = aWindow; }
    QWidget *LoginWindow() const { return fLoginWindow; }
    // Set while the program ends from the login window: no question.
    void SetClosingFromLogin(bool aValue) { fClosingFromLogin = aValue; }
    // Closes without the question: the login window ends the program.
    void CloseFromLogin();
    // True once the close was confirmed and done (the console keeps it).
    bool CloseConfirmed() const { return fConsole->CloseConfirmed(); }

signals:
    // The close was confirmed (or asked from the login window): the program ends.
    void FormClosed();

protected:
    bool event(QEvent *aEvent) override;
    void showEvent(QShowEvent *aEvent) override;
    void hideEvent(QHideEvent *aEvent) override;
    void closeEvent(QCloseEvent *aEvent) override;

private:
    void FormShow();
    bool FormClose();
    void PControlChange(int aIndex);
    void CreatePages();
    void CreateActions();
    void CreateMenus();
    void CreateTray();
    void LoggedInChanged(bool aLoggedIn);
    void ShowTabs();
    void UpdateShowServer();

    TZYRConsole *fConsole;

    QSystemTrayIcon *ServerTrayIcon = nullptr;
    QMenu *fTrayMenu = nullptr;

    QTabWidget *fPControl = nullptr;
    QTabWidget *fPageControlAdministration = nullptr;

    QPointer<QWidget> fLoginWindow;
    bool fClosingFromLogin = false;
    // The status bar's own text (a tip only stands in for it).
    QString fPanelText;
};
