#pragma once
// The base of every tab page of the main window. A page is one widget class
// in its own file pair, named after its tab sheet (TabSheetSells.h ...),
// whose objectName is the sheet's name; its handlers are slots named as the
// form's handlers (ButtonNewGroupClick ...).
//
// How a page reaches the console:
//   Server()->DataBase(), ServerConnection(), Config(), Auctions(),
//   SellCommand(), ErrorLogger(), Clock(), ServerAccount(), Action("Name")
// and speaks through ZYRMessages; its handlers run inside ZYRGuard
// (TfrmServer::SetHandler for actions, ZYRGuard::Connect for widgets).
// Kernel events are followed through the components' Qt signals.
//
// The main window calls, in this order:
//   InitPage()   once, at its creation step (also with a closed database:
//                do what needs no database, and leave the rest empty);
//   AfterLogin() after every login, once the rights are applied;
//   PageShown()  each time the page becomes the active page.
#include <QWidget>

class TfrmServer;

class TZYRConsolePage : public QWidget {
    Q_OBJECT
public:
    TZYRConsolePage(TfrmServer *aServer, const QString &aName, QWidget *aParent = nullptr);

    TfrmServer *Server() const { return fServer; }

    virtual void InitPage() {}
    virtual void AfterLogin() {}
    virtual void PageShown() {}

private:
    TfrmServer *fServer;
};
