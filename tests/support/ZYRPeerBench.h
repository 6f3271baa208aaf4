#pragma once
// What a test of the console's server connection facing raw workstations
// stands on: an open test database, an error log in a folder of its own,
// the server connection on that database (opened by the test, once it has
// set its hooks), and raw peers that send the bytes a workstation sends.
//
//   TZYRPeerBench fBench;                          // a member of the test
//   QVERIFY(fBench.Create());                      // in init()
//   fBench.Server()->SetOnClientDisconnection(...);
//   QVERIFY(fBench.Open(QHostAddress(QHostAddress::LocalHost)));
//   TZYRRawPeer *peer = fBench.Workstation(QStringLiteral("PC-01"));
//   fBench.Destroy();                              // in cleanup()
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "ZYRCommon.h"

class TZYRDataBase;
class TZYRErrorLogger;
class TZYRRawPeer;
class TZYRServerClientConnection;
class TZYRServerConnection;
class TZYRTestDatabase;
class TZYRUserAccount;

class TZYRPeerBench {
public:
    TZYRPeerBench();
    ~TZYRPeerBench();

    // The database, the log and the server connection (not listening yet).
    bool Create();
    // Listens on aAddress, on a free port (discovery too); false when not.
    bool Open(const QHostAddress &aAddress);
    // The peers, the server connection, the log and the database go.
    void Destroy();
    // The console starts again: the peers and the server connection go, and
    // a new one listens on aAddress, on the same database and log.
    bool Restart(const QHostAddress &aAddress);

    TZYRTestDatabase &DataBaseFile() const { return *fDataBase; }
    TZYRDataBase *DataBase() const;
    TZYRServerConnection *Server() const { return fServer.get(); }
    // What the error log holds.
    QString Log() const;

    // A peer connected to the server, from aFrom (any loopback address) when
    // given; null when it could not connect.
    TZYRRawPeer *Peer(const QHostAddress &aFrom = QHostAddress());
    // A peer that shook hands as the workstation aName.
    TZYRRawPeer *Workstation(const QString &aName, const QHostAddress &aFrom = QHostAddress());
    // The server's slot of that peer, or of the workstation of that name.
    TZYRServerClientConnection *SlotOf(TZYRRawPeer *aPeer) const;
    TZYRServerClientConnection *SlotOf(const QString &aName) const;
    // The slot of that peer waits a second of quiet, not a few
    // milliseconds, before it ends a message that no marker ended: a loaded
    // machine may hold the loopback up in the middle of a large body for
    // longer than the usual quiet time, and cut it. A body followed by
    // another message still ends at once. False when the peer has no slot.
    bool PatientSlot(TZYRRawPeer *aPeer) const;

    // A group with those rights; its ID, 0 on failure.
    quint32 AddGroup(const QString &aName, TZYRUserRights aRights, bool aIncremental = false);
    // An active account of group aGroup, with a secret question, allowed
    // every day; its ID, 0 on failure.
    quint32 AddAccount(const QString &aName, const QString &aPassword, quint32 aGroup, quint32 aCredit);
    // An account read back, owned by the caller.
    std::unique_ptr<TZYRUserAccount> Account(quint32 aID) const;

private:
    // A server connection on the database and log, in place of any other.
    void NewServer();

    QTemporaryDir fDir;
    std::unique_ptr<TZYRTestDatabase> fDataBase;
    std::unique_ptr<TZYRErrorLogger> fLogger;
    std::unique_ptr<TZYRServerConnection> fServer;
    QList<std::shared_ptr<TZYRRawPeer>> fPeers;
};
