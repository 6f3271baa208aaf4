#pragma once
// A room of real workstations for the console's tests: a test database
// (group "Clients", account "awa"/"s3cret" with 3600 s, ticket "TCK-0001"
// with 1800 s under the formula "Journée"), the platform fake, and
// workstation connections that join a console's server connection over the
// loopback. The test owns the registry (TZYRTestRegistry) and the server
// connection, which Listen puts on the loopback with the room's database.
#include <QList>
#include <QString>
#include <memory>

#include "ZYRFakePlatform.h"
#include "ZYRTestDatabase.h"

class TZYRClientConnection;
class TZYRServerConnection;
class TZYRServerClientConnection;

class TZYRWorkstationRoom {
public:
    TZYRWorkstationRoom();
    ~TZYRWorkstationRoom();

    bool IsValid() const { return fValid; }
    TZYRTestDatabase *Db() const { return fDb.get(); }
    TZYRFakePlatform *Platform() const { return fPlatform.get(); }
    quint32 AccountID() const { return fAccountID; }
    quint32 TicketID() const { return fTicketID; }

    // The server connection listens on a free loopback port, with the
    // room's database; its event handlers are left as they are.
    bool Listen(TZYRServerConnection *aServer);
    // A workstation named aMachine, connected and ready on both ends (false
    // with null when that took more than 10 s).
    TZYRClientConnection *Join(const QString &aMachine);
    // The console slot of a workstation (by machine name); null when none.
    TZYRServerClientConnection *SlotOf(const TZYRClientConnection *aWorkstation) const;
    // Logs the account (or the ticket) in on a workstation and opens the
    // session; waits until the console sees the session open.
    bool OpenAccountSession(TZYRClientConnection *aWorkstation);
    bool OpenTicketSession(TZYRClientConnection *aWorkstation);
    // Drops a workstation (its socket closes).
    void Leave(TZYRClientConnection *aWorkstation);
    const QList<TZYRClientConnection *> Workstations() const;

private:
    bool WaitSession(TZYRClientConnection *aWorkstation);

    std::unique_ptr<TZYRFakePlatform> fPlatform;
    std::unique_ptr<TZYRTestDatabase> fDb;
    TZYRServerConnection *fServer = nullptr;
    std::vector<std::unique_ptr<TZYRClientConnection>> fWorkstations;
    quint32 fAccountID = 0, fTicketID = 0;
    bool fValid = false;
};
