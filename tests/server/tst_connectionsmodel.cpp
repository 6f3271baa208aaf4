// The console's list of connected workstations over real workstations on the
// loopback: rows in slot order, keyed by slot and connection, texts per
// session type, info tips, and targets that die with their connection.
#include <QAbstractItemModelTester>
#include <QListView>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include "ZYRClientConnection.h"
#include "ZYRConnectionsModel.h"
#include "ZYRCredit.h"
#include "ZYRMachine.h"
#include "ZYRServerConnection.h"
#include "ZYRServerTimerSync.h"
#include "ZYRTestRegistry.h"
#include "ZYRUserAccount.h"
#include "ZYRUserConnection.h"
#include "ZYRUserSession.h"
#include "ZYRWorkstationRoom.h"

using M = TZYRConnectionsModel;

// Checks the model against a server with four slots and the workstations of a room, which join,
// leave and open sessions over the link. Arrivals and departures reach the model through two
// server callbacks, while changes of names, users and credits show only after Refresh. Rows count
// from 0 and follow the slots, so a workstation that takes a freed slot appears at that slot's
// place and not at the end.
class TstConnectionsModel : public QObject {
    Q_OBJECT

    TZYRTestRegistry fRegistry;
    std::unique_ptr<TZYRWorkstationRoom> fRoom;
    std::unique_ptr<TZYRServerConnection> fServer;
    // The model works on the server it is given in init. Its callbacks use this pointer, so they
    // are taken off before anything is destroyed.
    std::unique_ptr<M> fModel;

    QStringList Hosts() const {
        QStringList list;
        for (int r = 0; r < fModel->rowCount(); ++r)
            list.append(fModel->Text(r, M::ccMachine));
        return list;
    }

private slots:
    void init() {
        fRegistry.Reset();
        fRoom = std::make_unique<TZYRWorkstationRoom>();
        QVERIFY(fRoom->IsValid());
        fServer = std::make_unique<TZYRServerConnection>();
        fServer->SetMaxConnections(4);
        QVERIFY(fRoom->Listen(fServer.get()));
        fModel = std::make_unique<M>();
        fModel->SetServer(fServer.get());
        // The tester watches the model's signals and reports a broken row or index rule as a test
        // failure. As a child of the model it is deleted with it.
        new QAbstractItemModelTester(fModel.get(), QAbstractItemModelTester::FailureReportingMode::QtTest,
                                     fModel.get());
        fServer->SetOnNewClientConnection([this](QObject *, TZYRServerClientConnection *c) { fModel->AddConnection(c); });
        fServer->SetOnClientDisconnection([this](QObject *, TZYRServerClientConnection *c) { fModel->RemoveConnection(c); });
    }

    void cleanup() {
        // The server is missing if init stopped early. Otherwise the callbacks go first, so that
        // nothing happening while room and server are taken down reaches the model.
        if (fServer) {
            fServer->SetOnNewClientConnection(nullptr);
            fServer->SetOnClientDisconnection(nullptr);
        }
        fRoom.reset();
        fServer.reset();
        fModel.reset();
    }

    void rowsFollowTheirWorkstationNotThePosition() {
        TZYRClientConnection *a = fRoom->Join(QStringLiteral("POSTE-A"));
        TZYRClientConnection *b = fRoom->Join(QStringLiteral("POSTE-B"));
        TZYRClientConnection *c = fRoom->Join(QStringLiteral("POSTE-C"));
        QVERIFY(a && b && c);
        // Before any refresh: the newcomers' rows, as they were at their
        // connection (the machine name comes with the handshake).
        QCOMPARE(fModel->rowCount(), 3);
        QCOMPARE(fModel->State(1), int(M::siNew));
        QCOMPARE(fModel->Text(1, M::ccUser), QStringLiteral("-"));
        QCOMPARE(fModel->Text(1, M::ccAddress), QStringLiteral("127.0.0.1"));
        // Refresh turns the newcomer's row into an ordinary one: the state goes from siNew to
        // siNoUser and the user text from a dash to empty.
        fModel->Refresh();
        QCOMPARE(Hosts(), (QStringList{"POSTE-A", "POSTE-B", "POSTE-C"}));
        QCOMPARE(fModel->State(1), int(M::siNoUser));
        QCOMPARE(fModel->Text(1, M::ccUser), QString());

        QTableView report;
        report.setModel(fModel.get());
        report.selectRow(2);
        // Two ways of holding on to a row are compared from here: the persistent index must follow
        // C wherever its row moves, the target must stay with B's connection.
        const QPersistentModelIndex rowC = fModel->index(2, 0);
        const TZYRConnectionTarget targetB = fModel->Target(1);
        QCOMPARE(targetB.Live(), fRoom->SlotOf(b));

        // B leaves, D takes its slot: B's target reaches nobody, the
        // selection stays on C, and D shows at slot 2's place.
        fRoom->Leave(b);
        // With B gone, C moves up from row 2 to row 1. It returns to row 2 once D is inserted
        // before it.
        QTRY_COMPARE_WITH_TIMEOUT(fModel->rowCount(), 2, 10000);
        QVERIFY(!targetB.Live());
        TZYRClientConnection *d = fRoom->Join(QStringLiteral("POSTE-D"));
        QVERIFY(d);
        // D sits in the very slot object the target still points to, so the pointer alone would
        // lead to D. The target must also tell the connections apart.
        QCOMPARE(fRoom->SlotOf(d), targetB.Slot.data());
        QVERIFY(!targetB.Live());
        fModel->Refresh();
        QCOMPARE(Hosts(), (QStringList{"POSTE-A", "POSTE-D", "POSTE-C"}));
        QCOMPARE(rowC.row(), 2);
        QCOMPARE(report.selectionModel()->selectedRows().value(0).row(), 2);
        QCOMPARE(fModel->Target(1).Live(), fRoom->SlotOf(d));

        // A slot taken again without the model hearing of it: the next
        // refresh replaces the row rather than keeping the old one.
        TZYRServerClientConnection *slotA = fRoom->SlotOf(a);
        // Without the callbacks the model hears neither of A's departure nor of E's arrival; only
        // the coming refresh can find the change.
        fServer->SetOnClientDisconnection(nullptr);
        fServer->SetOnNewClientConnection(nullptr);
        fRoom->Leave(a);
        // The slot must be free before E joins, or E would get another one and the case would not
        // arise.
        QTRY_VERIFY_WITH_TIMEOUT(!slotA->Connected(), 10000);
        TZYRClientConnection *e = fRoom->Join(QStringLiteral("POSTE-E"));
        QVERIFY(e);
        QCOMPARE(fRoom->SlotOf(e), slotA);
        // The spy is made just before the refresh, so the one removal it counts is A's row making
        // way for E's.
        QSignalSpy removed(fModel.get(), &QAbstractItemModel::rowsRemoved);
        fModel->Refresh();
        QCOMPARE(Hosts(), (QStringList{"POSTE-E", "POSTE-D", "POSTE-C"}));
        QCOMPARE(removed.count(), 1);

        // Nothing changed: a refresh reports nothing.
        QSignalSpy changed(fModel.get(), &QAbstractItemModel::dataChanged);
        fModel->Refresh();
        QCOMPARE(changed.count(), 0);

        // The icon view shows the same rows with their state image.
        QListView icons;
        icons.setViewMode(QListView::IconMode);
        icons.setModel(fModel.get());
        QCOMPARE(icons.model()->rowCount(), 3);
        QCOMPARE(fModel->data(fModel->index(0, 0), M::StateRole).toInt(), int(M::siNoUser));
    }

    void textsPerSessionType() {
        // The four workstations fill all the slots, and their order of joining gives the rows 0 to
        // 3 used below.
        TZYRClientConnection *acc = fRoom->Join(QStringLiteral("POSTE-1"));
        TZYRClientConnection *tck = fRoom->Join(QStringLiteral("POSTE-2"));
        TZYRClientConnection *loc = fRoom->Join(QStringLiteral("POSTE-3"));
        TZYRClientConnection *idle = fRoom->Join(QStringLiteral("POSTE-4"));
        QVERIFY(acc && tck && loc && idle);
        QVERIFY(fRoom->OpenAccountSession(acc));
        QVERIFY(fRoom->OpenTicketSession(tck));
        // A local account is logged in on the workstation only: the console's
        // copy is set here as a workstation report would leave it.
        TZYRServerUserConnection *localUser = fRoom->SlotOf(loc)->UserConnection();
        localUser->Session()->SetSessionType(stLocalAccount);
        localUser->Session()->Account()->SetAccountName(QStringLiteral("nuit"));
        localUser->Session()->Account()->SetCredit(600);
        localUser->Session()->Credit()->SetCreditValue(600);
        localUser->SetConnected(true);
        // The idle workstation hides its client program.
        idle->SetShuttedDown(true);
        // The report travels over the link, so the console's slot must show it before the refresh
        // reads it.
        QTRY_VERIFY_WITH_TIMEOUT(fRoom->SlotOf(idle)->ShuttedDown(), 10000);

        fModel->Refresh();
        const QString user = acc->Machine()->LoggedUserName();
        QCOMPARE(fModel->Text(0, M::ccMachine), user + QStringLiteral("/POSTE-1"));
        QCOMPARE(fModel->Text(0, M::ccUser), QStringLiteral("awa"));
        QCOMPARE(fModel->Text(0, M::ccNumber), QString::number(fRoom->AccountID()));
        QCOMPARE(fModel->Text(0, M::ccType), QStringLiteral("Compte [Clients]"));
        QCOMPARE(fModel->Text(0, M::ccSession), QStringLiteral("Active"));
        // Only the length is compared for the open session's credit: a text such as 00h10m00s has
        // nine characters.
        QCOMPARE(fModel->Text(0, M::ccCredit).size(), 9);
        QVERIFY(!fModel->Text(0, M::ccTotalCredit).isEmpty());
        QVERIFY(!fModel->Text(0, M::ccStartDate).isEmpty());
        QCOMPARE(fModel->State(0), int(M::siSessionOpen));

        QCOMPARE(fModel->Text(1, M::ccUser), QStringLiteral("TCK-0001"));
        QCOMPARE(fModel->Text(1, M::ccNumber), QString::number(fRoom->TicketID()));
        QCOMPARE(fModel->Text(1, M::ccType), QStringLiteral("Ticket [Clients]"));
        QCOMPARE(fModel->Text(1, M::ccTotalCredit), QString());

        QCOMPARE(fModel->Text(2, M::ccUser), QStringLiteral("nuit"));
        QCOMPARE(fModel->Text(2, M::ccNumber), QString());
        QCOMPARE(fModel->Text(2, M::ccType), QStringLiteral("Compte local"));
        // This user is logged in but the session was never opened, so the row reads Inactive, has
        // no start date and shows siUserConnected instead of siSessionOpen.
        QCOMPARE(fModel->Text(2, M::ccSession), QStringLiteral("Inactive"));
        // The credit counts seconds: 600 gives 0 hours, 10 minutes, 0 seconds.
        QCOMPARE(fModel->Text(2, M::ccCredit), QStringLiteral("00h10m00s"));
        QCOMPARE(fModel->Text(2, M::ccStartDate), QString());
        QCOMPARE(fModel->State(2), int(M::siUserConnected));

        QCOMPARE(fModel->Text(3, M::ccMachine), QStringLiteral("POSTE-4"));
        QCOMPARE(fModel->State(3), int(M::siShuttedDown));

        // The tip has one line for each of the nine columns, its label filled up with dots to 15
        // characters. A ticket has no total credit, so the line at index 7 ends after the dots.
        const QStringList hint = fModel->Hint(1).split(QStringLiteral("\r\n"));
        QCOMPARE(hint.size(), 9);
        QCOMPARE(hint.at(0), QStringLiteral("Machine........") + fModel->Text(1, M::ccMachine));
        QCOMPARE(hint.at(2), QStringLiteral("Utilisateur....TCK-0001"));
        QCOMPARE(hint.at(7), QStringLiteral("Cumul.........."));
        QCOMPARE(M::Captions().size(), 9);
        QCOMPARE(fModel->headerData(6, Qt::Horizontal).toString(), QStringLiteral("Crédit courant"));
    }

    void workstationTextIsNeverMarkup() {
        TZYRClientConnection *w = fRoom->Join(QStringLiteral("<b>PC</b>&amp;"));
        QVERIFY(w);
        fModel->Refresh();
        // Qt may show a tool tip as rich text, so the name is escaped there. The ampersand is
        // escaped as well, which keeps an entity typed in the name readable as typed.
        const QString tip = fModel->data(fModel->index(0, 3), Qt::ToolTipRole).toString();
        QVERIFY2(tip.contains(QStringLiteral("&lt;b&gt;PC&lt;/b&gt;&amp;amp;")), qPrintable(tip));
        // The display text stays as the workstation sent it; escaping belongs to the tip alone.
        QCOMPARE(fModel->data(fModel->index(0, 0)).toString(), QStringLiteral("<b>PC</b>&amp;"));
    }
};

QTEST_MAIN(TstConnectionsModel)
#include "tst_connectionsmodel.moc"
