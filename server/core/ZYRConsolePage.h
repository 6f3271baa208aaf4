#pragma once
// The base of every tab page of the console. A page is one widget class in
// its own file pair, named after its tab sheet (TabSheetSells.h ...), whose
// objectName is the sheet's name; its handlers are slots named as the
// form's handlers (ButtonNewGroupClick ...). It is made on the console
// object, which it reaches through Console(), and registers itself there;
// it needs no main window.
//
// How a page reaches the console:
//   Console()->DataBase(), ServerConnection(), Config(), Auctions(),
//   SellCommand(), ErrorLogger(), Clock(), ServerAccount(), Action("Name"),
//   ShowStatus(text), Notify(...)
// and speaks through ZYRMessages; its handlers run inside ZYRGuard
// (TZYRConsole::SetHandler for actions, ZYRGuard::Connect for widgets).
// Kernel events are followed through the components' Qt signals. The forms
// a view made for the console are found with Form<TfrmAddCredit>().
//
// The view that shows the page calls, in this order:
//   InitPage()   once, at the console's creation step (also with a closed
//                database: do what needs no database, and leave the rest
//                empty);
//   AfterLogin() after every login, once the rights are applied (the
//                console calls it);
//   PageShown()  each time the page becomes the active page.
// and the page itself follows the database component:
//   DataBaseOpened() each time the database is opened (again: a restore, a
//                reconnection): a page that shows rows of it reads what it
//                shows again from the file now open.
#include <QList>
#include <QWidget>

class QComboBox;
class QMenu;
class TZYRConsole;

// Adds the console's actions of those objectNames to a menu, in that order;
// "-" adds a separator.
void ZYRAddToMenu(QMenu *aMenu, const TZYRConsole *aConsole, const QList<const char *> &aEntries);

// A list of tariff lines ("01h00m00s - 500"), where the cashier reads the
// price charged: as wide as its longest line, never narrower than a line
// with a five-digit price, and not shrunk below that by a layout.
void ZYRFitTariffList(QComboBox *aList);

class TZYRConsolePage : public QWidget {
    Q_OBJECT
public:
    TZYRConsolePage(TZYRConsole *aConsole, const QString &aName, QWidget *aParent = nullptr);

    TZYRConsole *Console() const { return fConsole; }

    virtual void InitPage() {}
    virtual void AfterLogin() {}
    virtual void PageShown() {}
    virtual void DataBaseOpened() {}

    // The page this page stands in (a sheet of the administration page);
    // null for a page of its own.
    TZYRConsolePage *ParentPage() const;
    // True while the page is the current sheet of the tabs that hold it.
    bool CurrentPage() const;
    // Makes the page the current sheet of the tabs that hold it.
    void ShowPage();

protected:
    // The form of that class made for the window that shows the page (for a
    // page that stands alone, one made on the page); null when none was.
    template <class T> T *Form() const { return window()->findChild<T *>(); }

private:
    TZYRConsole *fConsole;
};
