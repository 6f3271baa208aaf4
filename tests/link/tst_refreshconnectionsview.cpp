/*
 * Runs the list-refresh tasks against a live server on the loopback interface and checks the cells
 * they write into a list model. Each test gets a fresh server and view, connects raw peers that
 * send workstation names, fills the view with placeholder rows, runs a task through the event loop
 * and compares rows with connections. Slots on the server count from 1, while rows and the
 * returned connection list count from 0, so slot 1 belongs to row 0.
 */
#include <QtTest>

#include "ZYRCredit.h"
#include "ZYRException.h"
#include "ZYRGroup.h"
#include "ZYRListViewModel.h"
#include "ZYRRawPeer.h"
#include "ZYRRefreshConnectionsView.h"
#include "ZYRServerConnection.h"
#include "ZYRServerTimerSync.h"
#include "ZYRUserAccount.h"
#include "ZYRUserConnection.h"
#include "ZYRUserSession.h"
#include "ZYRUserTicket.h"

class TestRefreshConnectionsView : public QObject {
    Q_OBJECT
    std::unique_ptr<TZYRServerConnection> fServer;
    // Holds the client ends for the whole test, because the server must still see them as
    // connected while a refresh runs.
    QList<std::shared_ptr<TZYRRawPeer>> fPeers;
    std::unique_ptr<TZYRListViewModel> fView;

    // Connects workstations with these names; the conns in slot order.
    QList<TZYRServerClientConnection *> Connect(const QStringList &Names) {
        // Returns an empty list when a connect or handshake fails or the wait times out, so a
        // caller that indexes the result should check its size first.
        for (const QString &name : Names) {
            fPeers.append(std::make_shared<TZYRRawPeer>());
            if (!fPeers.last()->Connect(fServer->ListeningPort()) || !fPeers.last()->HandShake(name))
                return {};
        }
        QList<TZYRServerClientConnection *> conns;
        // The count covers the whole server, not just the new peers, so this works for one call
        // per test: a second call would wait for a total that is already exceeded.
        if (!QTest::qWaitFor([&] { return fServer->GetConnectionsCount() == Names.size(); }, 5000))
            return {};
        for (int i = 1; i <= fServer->GetConnectionsCount(); ++i)
            conns.append(fServer->GetActiveConnections(i));
        return conns;
    }
    // The "old N" captions and image index -1 make a row that a refresh left alone distinguishable
    // from one it wrote.
    void Rows(int Count) {
        for (int i = 0; i < Count; ++i)
            fView->AddRow(TZYRListRow{QStringLiteral("old %1").arg(i), -1, {}});
    }
    // Runs one refresh of class T through the event loop.
    template <class T> void Refresh() {
        // The task deletes itself when it finishes, which clears the QPointer; that is the only
        // completion signal used here. Passing false lets it start without a call to Start().
        QPointer<QObject> t = new T(fView.get(), false, fServer.get());
        QVERIFY(QTest::qWaitFor([&] { return t.isNull(); }, 5000));
    }
    // Marks the user as connected but never opens the session, so the view is expected to show it
    // as "Inactive" with no start date.
    static void AccountSession(TZYRServerClientConnection *Slot, quint32 Credit, quint32 Total) {
        Slot->UserConnection()->SetConnected(true);
        TZYRUserSession *s = Slot->UserConnection()->Session();
        s->SetSessionType(stAccount);
        s->Account()->SetAccountName(QStringLiteral("kofi"));
        s->Account()->SetAccountID(17);
        s->Account()->SetCreditTotal(Total);
        if (!s->Account()->Group())
            s->Account()->SetGroup(new TZYRGroup(s->Account()));
        s->Account()->Group()->SetGroupName(QStringLiteral("Jeux"));
        s->Credit()->SetCreditValue(Credit);
    }
    // Column 0 is the caption and column n is SubItems[n - 1]. A missing subitem reads as an empty
    // string, so an empty result does not prove that the cell exists.
    QString Cell(int Row, int Column) const {
        const TZYRListRow &r = fView->Row(Row);
        return Column == 0 ? r.Caption : r.SubItems.value(Column - 1);
    }

private Q_SLOTS:
    void init() {
        fServer = std::make_unique<TZYRServerConnection>();
        fServer->SetListenAddress(QHostAddress(QHostAddress::LocalHost));
        // Port 0 lets the system choose a free port, which is why Connect asks for
        // ListeningPort().
        fServer->SetServerPort(0);
        fServer->SetDiscoveryPort(0);
        fServer->Open();
        QVERIFY(fServer->Active());
        fView = std::make_unique<TZYRListViewModel>();
    }
    void cleanup() {
        // Clients go first, then the server, and the view last, since connections can hold a
        // pointer to the view through ListItem().
        fPeers.clear();
        fServer.reset();
        fView.reset();
    }

    // Both constructors must throw at once, before any work is queued; reaching QFAIL means the
    // bad argument was accepted.
    void refusedArguments() {
        try {
            TZYRRefreshConnectionsView_Credits t(nullptr, false, fServer.get());
            QFAIL("created");
        } catch (const EZYRException &e) {
            QCOMPARE(e.Message(), QStringLiteral("Objet vue liste invalide"));
        }
        try {
            TZYRRefreshConnectionsView t(fView.get(), false, nullptr);
            QFAIL("created");
        } catch (const EZYRException &e) {
            QCOMPARE(e.Message(), QStringLiteral("Objet serveur invalide"));
        }
        QTest::qWait(10); // nothing queued runs
    }

    void suspendedUntilStarted() {
        const auto conns = Connect({QStringLiteral("POSTE1")});
        QCOMPARE(conns.size(), 1);
        Rows(3);
        QPointer<TZYRRefreshConnectionsView_ClientCnn> t =
            new TZYRRefreshConnectionsView_ClientCnn(fView.get(), true, fServer.get());
        // Gives the event loop time to run a task that wrongly started by itself; the three
        // placeholder rows must survive it.
        QTest::qWait(20);
        QCOMPARE(fView->Count(), 3);
        t->Start();
        QVERIFY(QTest::qWaitFor([&] { return t.isNull(); }, 5000));
        QCOMPARE(fView->Count(), 1);
        QCOMPARE(Cell(0, ccHost), QStringLiteral("POSTE1"));
        QCOMPARE(Cell(0, ccAddress), QStringLiteral("127.0.0.1"));
        QCOMPARE(fView->Row(0).ImageIndex, 2);
    }

    void creditsGoToTheRowsOfOpenUsers() {
        const auto conns = Connect({QStringLiteral("POSTE1"), QStringLiteral("POSTE2")});
        QCOMPARE(conns.size(), 2);
        AccountSession(conns[1], 3725, 7322);
        Rows(2);
        Refresh<TZYRRefreshConnectionsView_Credits>();
        // Credits fills rows by counting connected users, not slots: the user in slot 2 is the
        // first one connected and lands in row 0. 3725 s is 1 h + 2 min + 5 s, and 7322 s is 2 h +
        // 2 min + 2 s.
        QCOMPARE(Cell(0, ccCredit), QStringLiteral("01h02m05s"));
        QCOMPARE(Cell(0, ccTotalCredit), QStringLiteral("02h02m02s"));
        QCOMPARE(Cell(1, ccCredit), QString());

        Refresh<TZYRRefreshConnectionsView_UserCnn>();
        // Here rows follow slots, so slot 1 without a user gets image 2 and loses the credit
        // written above, while kofi appears in row 1.
        QCOMPARE(fView->Row(0).ImageIndex, 2);
        QCOMPARE(Cell(0, ccCredit), QString());
        QCOMPARE(fView->Row(1).ImageIndex, 1);
        QCOMPARE(Cell(1, ccUser), QStringLiteral("kofi"));
        QCOMPARE(Cell(1, ccNumber), QStringLiteral("17"));
        QCOMPARE(Cell(1, ccType), QStringLiteral("Compte [Jeux]"));
        QCOMPARE(Cell(1, ccSession), QStringLiteral("Inactive"));
        QCOMPARE(Cell(1, ccStartDate), QString());
        QCOMPARE(Cell(1, ccHost), QStringLiteral("old 1")); // left alone
    }

    void rowMissingEndsTheRefresh() {
        const auto conns = Connect({QStringLiteral("POSTE1"), QStringLiteral("POSTE2")});
        Rows(1);
        Refresh<TZYRRefreshConnectionsView_ClientCnn>();
        // Two connections but one row: the task fills what exists and adds no row for the second.
        QCOMPARE(fView->Count(), 1);
        QCOMPARE(Cell(0, ccHost), QStringLiteral("POSTE1"));
    }

    void wholeViewAndRelinking() {
        const auto conns = Connect({QStringLiteral("POSTE1"), QStringLiteral("POSTE2")});
        QCOMPARE(conns.size(), 2);
        const auto ticketSlot = conns[0];
        ticketSlot->UserConnection()->SetConnected(true);
        TZYRUserSession *s = ticketSlot->UserConnection()->Session();
        s->SetSessionType(stTicket);
        s->Ticket()->SetCode(QStringLiteral("AB12CD"));
        s->Ticket()->SetTicketID(5);
        s->Credit()->SetCreditValue(60);
        QVERIFY(s->Open());
        Rows(3);
        // First refresh: no row is linked yet; rows beyond the conns go and
        // the rows get linked.
        Refresh<TZYRRefreshConnectionsView>();
        QCOMPARE(fView->Count(), 2);
        QCOMPARE(fView->Row(0).Data, static_cast<void *>(conns[0]));
        QCOMPARE(fView->Row(1).Data, static_cast<void *>(conns[1]));
        // The connection stores the view itself, not its row; the row points back through Data.
        QCOMPARE(conns[0]->ListItem(), static_cast<void *>(fView.get()));
        Refresh<TZYRRefreshConnectionsView>();
        QCOMPARE(Cell(0, ccHost), QStringLiteral("POSTE1"));
        // Image 0 stands for an open session, 1 for a connected user whose session is not open,
        // and 2 for no connected user.
        QCOMPARE(fView->Row(0).ImageIndex, 0);
        QCOMPARE(Cell(0, ccSession), QStringLiteral("Active"));
        QCOMPARE(Cell(0, ccUser), QStringLiteral("AB12CD"));
        QCOMPARE(Cell(0, ccNumber), QStringLiteral("5"));
        QCOMPARE(Cell(0, ccType), QStringLiteral("Ticket []"));
        QVERIFY(!Cell(0, ccStartDate).isEmpty());
        QCOMPARE(Cell(0, ccTotalCredit), QString());
        QCOMPARE(fView->Row(1).ImageIndex, 2);
        QCOMPARE(Cell(1, ccHost), QStringLiteral("POSTE2"));
        s->Close();

        // The sixtieth refresh sets the re-link bit.
        for (int i = 2; i < 59; ++i)
            Refresh<TZYRRefreshConnectionsView>();
        // Two refreshes ran earlier and the loop adds 57 (i from 2 to 58), so 59 are done and the
        // bit must still be clear.
        QCOMPARE(fView->Tag() & 1, 0);
        Refresh<TZYRRefreshConnectionsView>();
        QCOMPARE(fView->Tag() & 1, 1);
        QCOMPARE(fServer->property("Tag").toInt(), 0);
        // Crossed links: the sixty-first refresh links again before writing.
        TZYRListRow r0 = fView->Row(0), r1 = fView->Row(1);
        // Swapped links with blank captions mean the right host names can only come back if the
        // rows are linked again before the text is written.
        std::swap(r0.Data, r1.Data);
        r0.Caption = r1.Caption = QString();
        fView->SetRow(0, r0);
        fView->SetRow(1, r1);
        Refresh<TZYRRefreshConnectionsView>();
        QCOMPARE(fView->Tag() & 1, 0);
        QCOMPARE(Cell(0, ccHost), QStringLiteral("POSTE1"));
        QCOMPARE(Cell(1, ccHost), QStringLiteral("POSTE2"));
        QCOMPARE(fServer->property("Tag").toInt(), 1);
    }
};

// Supplies an event loop without a GUI, enough because the view is a model; the moc include below
// is needed for a Q_OBJECT class defined in a source file.
QTEST_GUILESS_MAIN(TestRefreshConnectionsView)
#include "tst_refreshconnectionsview.moc"
