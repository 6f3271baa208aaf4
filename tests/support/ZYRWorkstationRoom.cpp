/*
 * Runs real workstation connections against a console's server connection in one process. The
 * constructor fills a test database with a group, an account, an hour formula and a ticket; Listen
 * puts the server on it, Join connects workstations, and the session methods log them in with the
 * account or the ticket. Listen must come before Join, which takes the port from fServer. Both
 * ends progress only while the event loop runs, hence the waits.
 */
#include "ZYRWorkstationRoom.h"

#include <QTest>

#include "ZYRClientConnection.h"
#include "ZYRDataBase.h"
#include "ZYRGroup.h"
#include "ZYRMachine.h"
#include "ZYRServerConnection.h"
#include "ZYRServerTimerSync.h"
#include "ZYRUserAccount.h"
#include "ZYRUserConnection.h"
#include "ZYRUserSession.h"
#include "ZYRUserTicket.h"

namespace {
constexpr int c_Wait = 10000;
}

// Each early return leaves fValid false. The order matters: the account takes the group's ID,
// which is read after AddGroup, and the ticket refers to the group and the hour formula by name
// and is added under the account's ID.
TZYRWorkstationRoom::TZYRWorkstationRoom() {
    fPlatform = std::make_unique<TZYRFakePlatform>();
    fDb = std::make_unique<TZYRTestDatabase>();
    if (!fDb->IsValid())
        return;
    TZYRDataBase *db = fDb->DataBase();
    TZYRGroup group;
    group.SetGroupName(QStringLiteral("Clients"));
    if (!db->AddGroup(&group))
        return;
    TZYRUserAccount account;
    account.SetAccountName(QStringLiteral("awa"));
    account.SetAccountPassword(QStringLiteral("s3cret"));
    account.SetFirstName(QStringLiteral("Diallo"));
    account.SetSecondName(QStringLiteral("Awa"));
    account.SetActive(true);
    account.SetCredit(3600);
    account.SetDaysAllowed(-1);
    account.Group()->SetGroupID(group.GroupID());
    account.SecretQuestion()->SetQuestion(QStringLiteral("Nom du chien ?"));
    if (!db->AddAccount(&account))
        return;
    fAccountID = db->AccountExists(QStringLiteral("awa"));
    if (db->AddHourFormula(QStringLiteral("Journée"), 1, 0, 7, 23) == 0)
        return;
    TZYRUserTicket ticket;
    ticket.SetCode(QStringLiteral("TCK-0001"));
    ticket.SetCredit(1800);
    ticket.SetDaysAllowed(30);
    ticket.Group()->SetGroupName(QStringLiteral("Clients"));
    ticket.SetHourFormulaName(QStringLiteral("Journée"));
    if (!db->AddTicket(&ticket, fAccountID, false))
        return;
    fTicketID = db->TicketExists(QStringLiteral("TCK-0001"));
    fValid = fAccountID != 0 && fTicketID != 0;
}

TZYRWorkstationRoom::~TZYRWorkstationRoom() {
    // The workstations close first, while the server connection still exists to notice it.
    fWorkstations.clear();
    // Let the console see the sockets go before the test frees it.
    QTest::qWait(20);
}

bool TZYRWorkstationRoom::Listen(TZYRServerConnection *aServer) {
    fServer = aServer;
    aServer->SetListenAddress(QHostAddress(QHostAddress::LocalHost));
    // Port 0 lets the system pick a free port, so tests can run side by side; Join asks for the
    // real one through ListeningPort.
    aServer->SetServerPort(0);
    aServer->SetDiscoveryPort(0);
    aServer->SetDB(fDb->DataBase());
    if (!aServer->Active())
        aServer->Open();
    return aServer->Active();
}

// Null when there is no server or the wait runs out. In the second case the workstation stays in
// fWorkstations, so Workstations() still lists it.
TZYRClientConnection *TZYRWorkstationRoom::Join(const QString &aMachine) {
    if (!fServer)
        return nullptr;
    auto ws = std::make_unique<TZYRClientConnection>();
    ws->SetServerAddress(QStringLiteral("127.0.0.1"));
    ws->SetServerPort(fServer->ListeningPort());
    ws->Machine()->SetMachineName(aMachine);
    TZYRClientConnection *w = ws.get();
    fWorkstations.push_back(std::move(ws));
    w->OpenConnection();
    if (!QTest::qWaitFor(
            [this, w]() {
                // Both ends must be ready: the workstation can get there before its slot does, and
                // a test that used the slot then would be too early. The slot is looked up at each
                // turn, as it may not exist yet.
                TZYRServerClientConnection *slot = SlotOf(w);
                return w->Ready() && slot && slot->Ready();
            },
            c_Wait))
        return nullptr;
    return w;
}

// Slots are numbered from 1 and matched by machine name, so two workstations of the same name
// would both get the first such slot. Slots that are not connected are passed over, whatever name
// they hold.
TZYRServerClientConnection *TZYRWorkstationRoom::SlotOf(const TZYRClientConnection *aWorkstation) const {
    if (!fServer || !aWorkstation)
        return nullptr;
    const QString name = aWorkstation->Machine()->MachineName();
    for (int i = 1; i <= fServer->MaxConnections(); ++i) {
        TZYRServerClientConnection *slot = fServer->GetConnection(i);
        if (slot && slot->Connected() && slot->RemoteHost() == name)
            return slot;
    }
    return nullptr;
}

// Three steps in order: the login is accepted, the workstation opens its session, then the
// console's slot shows it open. Each of the two waits has its own limit of 10 seconds, and a
// refused login shows only as a timeout.
bool TZYRWorkstationRoom::WaitSession(TZYRClientConnection *aWorkstation) {
    TZYRUserConnection *user = aWorkstation->UserConnection();
    if (!QTest::qWaitFor([user]() { return user->Connected(); }, c_Wait))
        return false;
    if (!user->Session()->Open())
        return false;
    return QTest::qWaitFor(
        [this, aWorkstation]() {
            TZYRServerClientConnection *slot = SlotOf(aWorkstation);
            return slot && slot->UserConnection()->Session()->Openned();
        },
        c_Wait);
}

bool TZYRWorkstationRoom::OpenAccountSession(TZYRClientConnection *aWorkstation) {
    aWorkstation->UserConnection()->OpenAccount(QStringLiteral("awa"), QStringLiteral("s3cret"));
    return WaitSession(aWorkstation);
}

bool TZYRWorkstationRoom::OpenTicketSession(TZYRClientConnection *aWorkstation) {
    aWorkstation->UserConnection()->OpenTicket(QStringLiteral("TCK-0001"));
    return WaitSession(aWorkstation);
}

void TZYRWorkstationRoom::Leave(TZYRClientConnection *aWorkstation) {
    for (auto it = fWorkstations.begin(); it != fWorkstations.end(); ++it)
        if (it->get() == aWorkstation) {
            // Erasing destroys the connection, so aWorkstation dangles from here on; the loop must
            // end too, as the iterator is no longer valid.
            fWorkstations.erase(it);
            return;
        }
}

// The pointers are borrowed from fWorkstations and hold only until Leave or the end of the room.
const QList<TZYRClientConnection *> TZYRWorkstationRoom::Workstations() const {
    QList<TZYRClientConnection *> list;
    for (const auto &w : fWorkstations)
        list.append(w.get());
    return list;
}
