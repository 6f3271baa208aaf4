// The main window: its pages, menus and actions, the rights applied over
// them, the guard around handlers, and a workstation reaching it.
#include <QtTest>

#include <QAction>
#include <QAbstractButton>
#include <QHeaderView>
#include <QMenuBar>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>

#include "ServerForm.h"
#include "ZYRClientConnection.h"
#include "ZYRConsoleRig.h"
#include "ZYRDataBase.h"
#include "ZYRGroup.h"
#include "ZYRGuard.h"
#include "ZYRReportPreview.h"
#include "ZYRRights.h"
#include "ZYRServerConfig.h"
#include "ZYRServerConnection.h"
#include "ZYRUserAccount.h"

// Checks the main window against the console's table of rights: which pages and actions exist,
// which are on for a given set of rights, and what happens when a rule or a handler fails. Tests
// reach everything by name through Console(), apply rights with ApplyRights or by logging in, then
// compare actions, tabs and page widgets. The expected state is mostly computed from
// ZYRConsoleRights, the same table the console is given. The last tests measure the layout at a
// small screen size and connect a workstation.
class TestServerForm : public QObject {
    Q_OBJECT
    std::unique_ptr<TZYRConsoleRig> fRig;

    // The actions a right governs, and the pages it shows.
    static QSet<QString> GovernedActions() {
        // Gathers the actions of all the rules into a set, so that a name listed under several
        // rights is checked once. Actions outside the table are not covered by tests that loop
        // over this set.
        QSet<QString> all;
        for (const TZYRRightRule &r : ZYRConsoleRights())
            for (const QString &a : r.Actions)
                all.insert(a);
        return all;
    }
    // Does the same for the pages; the names are the object names of the page widgets, which lets
    // a test find the widget as well as the tab.
    static QSet<QString> GovernedTabs() {
        QSet<QString> all;
        for (const TZYRRightRule &r : ZYRConsoleRights())
            for (const QString &t : r.Tabs)
                all.insert(t);
        return all;
    }

private Q_SLOTS:
    // The server is not created here, because some tests must store settings or add accounts
    // before it starts.
    void init() {
        fRig = std::make_unique<TZYRConsoleRig>();
        QVERIFY(fRig->Setup());
    }
    void cleanup() {
        const auto rig = std::move(fRig);
        QVERIFY2(rig->Messages().Done(), qPrintable(rig->Messages().Report()));
    }

    void pagesMenusAndActions() {
        TfrmServer *server = fRig->CreateServer();
        QVERIFY(server->Console()->DataBase()->Openned());
        const QStringList tabs = {"Connections au serveur", "Caisse / Ventes", "Comptes d'utilisateurs",
                                  "Tickets de crédit", "Etats", "Administration et configuration"};
        QCOMPARE(server->PControl()->count(), tabs.size());
        // The order matters as much as the captions: other tests go to pages by number, such as 2
        // for the accounts and 5 for the administration.
        for (int i = 0; i < tabs.size(); ++i)
            QCOMPARE(server->PControl()->tabText(i), tabs[i]);
        QCOMPARE(server->PControl()->tabPosition(), QTabWidget::South);
        const QStringList admin = {"Groupes d'utilisateurs", "Bonus", "Configuration des modules clients",
                                   "Base de données", "Divers", "Tarification et ventes"};
        QCOMPARE(server->PageControlAdministration()->count(), admin.size());
        for (int i = 0; i < admin.size(); ++i)
            QCOMPARE(server->PageControlAdministration()->tabText(i), admin[i]);
        // Ties the caption at position 3 to the object name by which the rights refer to that
        // page.
        QCOMPARE(server->PageControlAdministration()->widget(3)->objectName(), QStringLiteral("TabSheetDatabase"));

        // text() returns the captions with their & shortcut marks, so the expected strings carry
        // them too.
        const QList<QAction *> menus = server->menuBar()->actions();
        QStringList captions;
        for (QAction *m : menus)
            captions << m->text();
        QCOMPARE(captions, QStringList({"&Menu", "&Connections", "&Sells", "C&omptes", "&Tickets",
                                        "&Administration et configuration", "A&ide"}));
        // Every action is found by its name; one without a handler is off.
        for (const QString &name : server->Console()->ActionNames()) {
            QAction *a = server->Console()->Action(name);
            QVERIFY(a);
            QCOMPARE(a->objectName(), name);
            // Only this direction is required. An action that has a handler may still be off, for
            // example because of the rights.
            if (!server->Console()->HasHandler(name))
                QVERIFY2(!a->isEnabled(), qPrintable(name));
        }
        // Without this check the loop above would also pass with every action turned off.
        QVERIFY(server->Console()->Action(QStringLiteral("ActionCloseServer"))->isEnabled());
        // Runs the action by its name; it must both bring page 2 to the front and leave its own
        // check mark set.
        server->Console()->Execute(QStringLiteral("ActionDisplayAccountsView"));
        QCOMPARE(server->PControl()->currentIndex(), 2);
        QVERIFY(server->Console()->Action(QStringLiteral("ActionDisplayAccountsView"))->isChecked());
        server->show();
        TZYRConsoleRig::Screenshot(server, QStringLiteral("server-main"));
        server->hide();
    }

    // Makes one row per rule, named after the number of its right, so a new rule in the table is
    // tested without a change here. The right travels as an int and is cast back in the test.
    void rightsTurnOnExactlyTheirItems_data() {
        QTest::addColumn<int>("right");
        for (const TZYRRightRule &r : ZYRConsoleRights())
            QTest::newRow(qPrintable(QString::number(r.Right))) << int(r.Right);
    }
    void rightsTurnOnExactlyTheirItems() {
        QFETCH(int, right);
        TfrmServer *server = fRig->CreateServer();
        // Every governed action gets a handler, as the pages will give them.
        for (const QString &name : GovernedActions())
            server->Console()->SetHandler(name, []() {});
        // The actions listed by page get an empty handler as well. Names that give no action are
        // skipped, and handlers already set are kept.
        for (const QStringList &list : ZYRTabActions())
            for (const QString &name : list)
                if (server->Console()->Action(name) && !server->Console()->HasHandler(name))
                    server->Console()->SetHandler(name, []() {});
        // The search always finds a rule, since the row came from the same table, so the iterator
        // is used without a check against the end. Begin and end come from two calls, which
        // requires ZYRConsoleRights to return the same list each time and not a copy.
        const auto rule = std::find_if(ZYRConsoleRights().cbegin(), ZYRConsoleRights().cend(),
                                       [&](const TZYRRightRule &r) { return int(r.Right) == right; });
        // The administration page carries the pages under it.
        TZYRUserRights rights{TZYRUserRight(right)};
        // A page inside the administration cannot show while its parent is hidden. A right whose
        // first tab is TabSheetDatabase is thus given urAdministrationView too, while one with no
        // tab, or whose first tab is TabSheetSells or TabSheetAdministration, is applied alone.
        if (!rule->Tabs.isEmpty() && rule->Tabs.first() != QStringLiteral("TabSheetSells") &&
            rule->Tabs.first() != QStringLiteral("TabSheetAdministration"))
            rights.Include(urAdministrationView);
        server->Console()->ApplyRights(rights, ZYRConsoleRights());
        // The comparison works both ways: the actions of the rule must be on and every other
        // governed action off. When urAdministrationView was added, it must therefore not turn on
        // any further action.
        for (const QString &name : GovernedActions())
            QCOMPARE(server->Console()->Action(name)->isEnabled(), rule->Actions.contains(name));
        for (const QString &tab : GovernedTabs()) {
            // A page is expected when the rule lists it, or when it is the administration page and
            // was opened for the sake of a page inside it.
            const bool expected = rule->Tabs.contains(tab) ||
                                  (tab == QStringLiteral("TabSheetAdministration") && rights.Contains(urAdministrationView));
            QCOMPARE(server->Console()->TabShown(tab), expected);
            // Hiding the tab is not enough: the page widget itself must be disabled, which also
            // disables the controls on it.
            QWidget *page = server->findChild<QWidget *>(tab);
            QCOMPARE(page->isEnabled(), expected);
        }
    }

    // Covers the two ways the database page can disappear, by its own right or by its parent's,
    // and checks that its actions follow.
    void hiddenPageTurnsItsActionsOff() {
        TfrmServer *server = fRig->CreateServer();
        // An action without a handler is off whatever the rights, so handlers are set first;
        // otherwise the checks for a disabled action would prove nothing.
        for (const char *name : {"ActionBackupDatabase", "ActionCompactDatabase", "ActionCleanDatabase"})
            server->Console()->SetHandler(QString::fromLatin1(name), []() {});
        TZYRUserRights rights = TZYRUserRights::All();
        rights.Exclude(urDbCleanConfig);
        server->Console()->ApplyRights(rights, ZYRConsoleRights());
        QVERIFY(!server->Console()->TabShown(QStringLiteral("TabSheetDatabase")));
        for (const char *name : {"ActionCompactDatabase", "ActionCleanDatabase"})
            QVERIFY2(!server->Console()->Action(QString::fromLatin1(name))->isEnabled(), name);
        // The restore follows its own right, not the page's.
        QVERIFY(server->Console()->Action(QStringLiteral("ActionBackupDatabase"))->isEnabled());
        // Now the page has its own right back, but the administration page around it is hidden.
        // The result must be the same.
        rights.Include(urDbCleanConfig);
        rights.Exclude(urAdministrationView);
        server->Console()->ApplyRights(rights, ZYRConsoleRights());
        QVERIFY(!server->Console()->TabShown(QStringLiteral("TabSheetDatabase")));
        QVERIFY(!server->Console()->Action(QStringLiteral("ActionCleanDatabase"))->isEnabled());
        // With all rights given, the action must come back on: ApplyRights has to work from the
        // new rights and not merely turn more things off.
        server->Console()->ApplyRights(TZYRUserRights::All(), ZYRConsoleRights());
        QVERIFY(server->Console()->Action(QStringLiteral("ActionCleanDatabase"))->isEnabled());
    }

    void restoreFollowsItsOwnRight_data() {
        QTest::addColumn<bool>("restore"); // urDbRestore
        QTest::addColumn<bool>("page");    // urDbCleanConfig: the database page shown
        QTest::newRow("right, no page") << true << false;
        QTest::newRow("page, no right") << false << true;
        QTest::newRow("both") << true << true;
    }
    // The menu action depends on urDbRestore alone, while the button also needs the database page
    // it sits on. For the row with the right but no page, the action is on and the button off.
    void restoreFollowsItsOwnRight() {
        QFETCH(bool, restore);
        QFETCH(bool, page);
        TfrmServer *server = fRig->CreateServer();
        TZYRUserRights rights = TZYRUserRights::All();
        if (!restore)
            rights.Exclude(urDbRestore);
        if (!page)
            rights.Exclude(urDbCleanConfig);
        server->Console()->ApplyRights(rights, ZYRConsoleRights());
        QCOMPARE(server->Console()->TabShown(QStringLiteral("TabSheetDatabase")), page);
        QCOMPARE(server->Console()->Action(QStringLiteral("ActionBackupDatabase"))->isEnabled(), restore);
        QCOMPARE(server->findChild<QWidget *>(QStringLiteral("ButtonAdminRestoreDB"))->isEnabled(), restore && page);
        // Allowed, the menu action asks for the file (cancelled here);
        // refused, it asks nothing.
        if (restore)
            fRig->Messages().Expect(QStringLiteral("restauration de la base de données zyr"), QMessageBox::Cancel);
        // Execute is used because Qt ignores trigger() on a disabled action. The refused case thus
        // shows that Execute itself raises no box.
        server->Console()->Execute(QStringLiteral("ActionBackupDatabase"));
        QCOMPARE(fRig->Messages().Shown().size(), restore ? 1 : 0);
        // Cancelling the choice of file, or being refused, must leave the current database open.
        QVERIFY(server->Console()->DataBase()->Openned());
    }

    // A rule that fails must not leave the console with part of the rights applied; the outcome is
    // everything off, not the state before the call.
    void failureHalfwayLeavesAllOff() {
        TfrmServer *server = fRig->CreateServer();
        for (const QString &name : GovernedActions())
            server->Console()->SetHandler(name, []() {});
        // Everything is turned on first, so that the off state found later can only come from the
        // failed call.
        server->Console()->ApplyRights(TZYRUserRights::All(), ZYRConsoleRights());
        QVERIFY(server->Console()->Action(QStringLiteral("ActionStopSession"))->isEnabled());
        QList<TZYRRightRule> broken = ZYRConsoleRights();
        // The rule names an action that does not exist and is inserted at index 5, with five good
        // rules ahead of it. Whatever those turned on has to be taken back.
        broken.insert(5, TZYRRightRule{urBonus, {QStringLiteral("ActionNoSuchThing")}, {}, {}});
        fRig->Messages().Expect(QStringLiteral("Erreur lors de l'initialisation des droits d'accès !"));
        server->Console()->ApplyRights(TZYRUserRights::All(), broken);
        QCOMPARE(fRig->Messages().Shown().last().Caption, QStringLiteral("Avertissement"));
        // Both loops use the names of the sound table, so they include the items of the rules
        // placed before the broken one.
        for (const QString &name : GovernedActions())
            QVERIFY2(!server->Console()->Action(name)->isEnabled(), qPrintable(name));
        for (const QString &tab : GovernedTabs())
            QVERIFY2(!server->Console()->TabShown(tab), qPrintable(tab));
    }

    void savedPageHiddenByRightsOpensPageZero() {
        // This account may open the server but has no right to the administration page.
        QVERIFY(fRig->AddAccount(QStringLiteral("caissier"), QStringLiteral("c"), TZYRUserRights{urOpenServer},
                                 QStringLiteral("Caissiers")));
        // Index 5 is the administration page, the last of the six. It is stored before the server
        // is created and is hidden from this account, so the window must fall back to page 0.
        TZYRServerConfig().SetProgramLastPageIndex(5);
        TfrmServer *server = fRig->CreateServer();
        QVERIFY(fRig->Login(QStringLiteral("caissier")));
        QVERIFY(!server->Console()->TabShown(QStringLiteral("TabSheetAdministration")));
        server->show();
        QCOMPARE(server->PControl()->currentIndex(), 0);
        // The refresh timer of the connections runs while page 0 is in front; further down, moving
        // to page 5 must stop it.
        QVERIFY(server->Console()->TimerRefreshLvConnections()->isActive());
        server->hide();
        // The rig's default account logs in on the same window, and this time page 5 can be
        // selected.
        QVERIFY(fRig->Login());
        server->show();
        server->PControl()->setCurrentIndex(5);
        QVERIFY(!server->Console()->TimerRefreshLvConnections()->isActive());
        server->hide();
    }

    void throwingHandlerIsLoggedAndShowsNothing() {
        TfrmServer *server = fRig->CreateServer();
        // The exception must be caught around the handler, so trigger() returns normally. The name
        // in the log is built from the action: ActionSuggests gives
        // TfrmServer.ActionSuggestsExecute.
        server->Console()->SetHandler(QStringLiteral("ActionSuggests"), []() { throw EZYRException(QStringLiteral("boum")); });
        server->Console()->Action(QStringLiteral("ActionSuggests"))->trigger();
        QVERIFY(fRig->Log().contains(QStringLiteral("boum;ServerForm;TfrmServer.ActionSuggestsExecute;Nothing;")));
        // The last net: an exception thrown from an event handler.
        struct TThrower : QObject {
            // Throws for QEvent::User only; other events still get the normal QObject handling.
            bool event(QEvent *e) override {
                if (e->type() == QEvent::User)
                    throw EZYRException(QStringLiteral("filet"));
                return QObject::event(e);
            }
        } thrower;
        QEvent ev(QEvent::User);
        // sendEvent delivers at once, so the exception rises inside the guarded call. The guard
        // must swallow it, log it and answer false.
        QVERIFY(!ZYRNotifyGuarded([&]() { return QCoreApplication::sendEvent(&thrower, &ev); }));
        // The class is spelled TFrmServer in this entry, unlike the TfrmServer of the handler
        // entry above. The search is case-sensitive, so the two spellings must stay different.
        QVERIFY(fRig->Log().contains(QStringLiteral("filet;ServerForm;TFrmServer.ApplicationEventsException;Nothing;")));
        QVERIFY(fRig->Messages().Shown().isEmpty());
    }

    // The window fits a 1366 x 768 screen (frame, title and a panel left
    // aside), and at that size no caption of any page is cut: buttons,
    // boxes, tabs, column headers.
    void fitsA1366x768Screen() {
        // This leaves 1350 x 696 pixels for the window's contents.
        const QSize room(1366 - 16, 768 - 40 - 32);
        TfrmServer *server = fRig->CreateServer();
        QVERIFY(fRig->Login());
        server->show();
        // A minimum size set by hand can differ from what the layout asks for, so the larger of
        // the two is taken for width and for height.
        const QSize least = server->minimumSizeHint().expandedTo(server->minimumSize());
        QVERIFY2(least.width() <= room.width() && least.height() <= room.height(),
                 qPrintable(QStringLiteral("%1 x %2").arg(least.width()).arg(least.height())));
        server->resize(room);
        // Cut captions are collected and reported together, so one run names them all instead of
        // stopping at the first.
        QStringList cut;
        // The & marks are not drawn, so they are removed before a caption is measured or reported.
        auto text = [](QString t) { return t.remove(QLatin1Char('&')); };
        // Pending events are processed first, because after a change of page the layout may not
        // have given the widgets their new sizes yet. Widgets that are not visible within the
        // window are then left out, since their sizes mean nothing.
        auto look = [&](const QString &aPage) {
            QCoreApplication::processEvents();
            QWidget *page = server->findChild<QWidget *>(aPage);
            for (QAbstractButton *b : page->findChildren<QAbstractButton *>())
                if (b->isVisibleTo(server) && !b->text().isEmpty() && b->width() < b->sizeHint().width())
                    cut << aPage + QStringLiteral(" button ") + text(b->text());
            // A tab needs the width of its text plus 8 pixels: a caption 90 pixels wide is
            // reported when its tab is narrower than 98.
            for (QTabBar *t : page->findChildren<QTabBar *>())
                if (t->isVisibleTo(server))
                    for (int i = 0; i < t->count(); ++i)
                        if (t->isTabVisible(i) &&
                            t->tabRect(i).width() < t->fontMetrics().horizontalAdvance(text(t->tabText(i))) + 8)
                            cut << aPage + QStringLiteral(" tab ") + text(t->tabText(i));
            // Only horizontal headers carry column captions. Hidden columns, columns of zero width
            // and columns without a caption are passed over.
            for (QHeaderView *h : page->findChildren<QHeaderView *>())
                if (h->isVisibleTo(server) && h->orientation() == Qt::Horizontal && h->model())
                    for (int i = 0; i < h->count(); ++i) {
                        const QString caption = h->model()->headerData(i, Qt::Horizontal).toString();
                        if (!h->isSectionHidden(i) && h->sectionSize(i) > 0 && !caption.isEmpty() &&
                            h->sectionSize(i) < h->fontMetrics().horizontalAdvance(caption) + 8)
                            cut << aPage + QStringLiteral(" column ") + caption;
                    }
        };
        for (int i = 0; i < server->PControl()->count(); ++i) {
            server->PControl()->setCurrentIndex(i);
            // The administration page is not looked at as a whole. Its inner pages are brought
            // forward one by one and each is examined under its own name.
            if (server->PControl()->widget(i)->objectName() != QStringLiteral("TabSheetAdministration")) {
                look(server->PControl()->widget(i)->objectName());
                continue;
            }
            for (int j = 0; j < server->PageControlAdministration()->count(); ++j) {
                server->PageControlAdministration()->setCurrentIndex(j);
                look(server->PageControlAdministration()->widget(j)->objectName());
            }
        }
        // Checked before the cash desk is gone through, so the list is known to be empty when the
        // second round starts.
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
        // The sub-tabs of the cash desk, shown in turn.
        auto *sells = server->findChild<QTabWidget *>(QStringLiteral("PageControlSells"));
        QVERIFY(sells);
        server->PControl()->setCurrentIndex(1);
        // Each turn examines the whole cash desk page again, but only the sub-tab in front is
        // visible and adds new controls to the search.
        for (int i = 0; i < sells->count(); ++i) {
            sells->setCurrentIndex(i);
            look(QStringLiteral("TabSheetSells"));
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
        TZYRConsoleRig::Screenshot(server, QStringLiteral("server-1366x768"));
    }

    // A print preview opened by the console fits the screen it opens on.
    void previewFitsItsScreen() {
        TfrmServer *server = fRig->CreateServer();
        // The preview is built but not shown, so the size compared is the one it has straight
        // after construction. The available area leaves out panels and taskbars, which makes it
        // stricter than the full screen size.
        TZYRReportPreview preview(server);
        const QSize screen = server->screen()->availableGeometry().size();
        QVERIFY2(preview.width() <= screen.width() && preview.height() <= screen.height(),
                 qPrintable(QStringLiteral("%1 x %2 on %3 x %4")
                                .arg(preview.width())
                                .arg(preview.height())
                                .arg(screen.width())
                                .arg(screen.height())));
    }

    void workstationReachesTheConsole() {
        TfrmServer *server = fRig->CreateServer();
        QVERIFY(fRig->Login());
        QVERIFY(fRig->ConnectWorkstation());
        // QCOMPARE wants the same type on both sides, hence the cast to quint8.
        QCOMPARE(server->Console()->ServerConnection()->ConnectionsCount(), quint8(1));
        QVERIFY(server->Console()->ServerConnection()->ListenAddress() == QHostAddress(QHostAddress::LocalHost));
    }
};

// In a build with Qt Widgets this macro creates a QApplication, which the windows of these tests
// need before any of them is made.
QTEST_MAIN(TestServerForm)
#include "tst_serverform.moc"
