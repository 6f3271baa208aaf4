#include "ZYRPeerBench.h"

#include <QFile>
#include <QTcpSocket>

#include "ZYRDataBase.h"
#include "ZYRErrorLogger.h"
#include "ZYRFraming.h"
#include "ZYRGroup.h"
#include "ZYRRawPeer.h"
#include "ZYRServerConnection.h"
#include "ZYRTestDatabase.h"
#include "ZYRUserAccount.h"

namespace {
const QString kLogFile = QStringLiteral("err.lgf");
// The quiet time of a patient slot.
constexpr int kPatientQuietTime = 1000; // ms
} // namespace

TZYRPeerBench::TZYRPeerBench() = default;

TZYRPeerBench::~TZYRPeerBench() { Destroy(); }

bool TZYRPeerBench::Create() {
    Destroy();
    fDataBase = std::make_unique<TZYRTestDatabase>();
    if (!fDataBase->IsValid())
        return false;
    fLogger = std::make_unique<TZYRErrorLogger>();
    fLogger->SetLogFile(fDir.filePath(kLogFile));
    NewServer();
    return true;
}

void TZYRPeerBench::NewServer() {
    // (the one before writes what it keeps before the next reads it)
    fServer.reset();
    fServer = std::make_unique<TZYRServerConnection>();
    fServer->SetErrorLogger(fLogger.get());
    fServer->SetDB(DataBase());
}

bool TZYRPeerBench::Open(const QHostAddress &aAddress) {
    fServer->SetListenAddress(aAddress);
    fServer->SetServerPort(0);
    fServer->SetDiscoveryPort(0);
    fServer->Open();
    return fServer->ListeningPort() != 0;
}

bool TZYRPeerBench::Restart(const QHostAddress &aAddress) {
    fPeers.clear();
    NewServer();
    return Open(aAddress);
}

void TZYRPeerBench::Destroy() {
    fPeers.clear();
    fServer.reset();
    fLogger.reset();
    fDataBase.reset();
    QFile::remove(fDir.filePath(kLogFile));
}

TZYRDataBase *TZYRPeerBench::DataBase() const { return fDataBase ? fDataBase->DataBase() : nullptr; }

QString TZYRPeerBench::Log() const {
    QFile f(fDir.filePath(kLogFile));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

TZYRRawPeer *TZYRPeerBench::Peer(const QHostAddress &aFrom) {
    fPeers.append(std::make_shared<TZYRRawPeer>());
    TZYRRawPeer *peer = fPeers.last().get();
    if (!aFrom.isNull() && !peer->Socket()->bind(aFrom))
        return nullptr;
    return peer->Connect(fServer->ListeningPort()) ? peer : nullptr;
}

TZYRRawPeer *TZYRPeerBench::Workstation(const QString &aName, const QHostAddress &aFrom) {
    TZYRRawPeer *peer = Peer(aFrom);
    return peer && peer->HandShake(aName) ? peer : nullptr;
}

bool TZYRPeerBench::PatientSlot(TZYRRawPeer *aPeer) const {
    TZYRServerClientConnection *slot = SlotOf(aPeer);
    if (!slot)
        return false;
    TZYRFrameReceiver &receiver = slot->Reader()->Receiver();
    receiver.SetQuietTime(kPatientQuietTime);
    receiver.SetUnfinishedLineTime(kPatientQuietTime);
    return true;
}

TZYRServerClientConnection *TZYRPeerBench::SlotOf(TZYRRawPeer *aPeer) const {
    for (int i = 1; i <= fServer->MaxConnections(); ++i) {
        TZYRServerClientConnection *slot = fServer->GetConnection(i);
        if (slot->Connected() && slot->WinSocket() && slot->WinSocket()->peerPort() == aPeer->Socket()->localPort())
            return slot;
    }
    return nullptr;
}

TZYRServerClientConnection *TZYRPeerBench::SlotOf(const QString &aName) const {
    for (int i = 1; i <= fServer->MaxConnections(); ++i)
        if (fServer->GetConnection(i)->Connected() && fServer->GetConnection(i)->RemoteHost() == aName)
            return fServer->GetConnection(i);
    return nullptr;
}

quint32 TZYRPeerBench::AddGroup(const QString &aName, TZYRUserRights aRights, bool aIncremental) {
    TZYRGroup group;
    group.SetGroupName(aName);
    group.SetIncrementalCredit(aIncremental);
    if (!DataBase()->AddGroup(&group))
        return 0;
    group.SetAuthorisations(aRights);
    DataBase()->UpdateGroup(&group);
    return group.GroupID();
}

quint32 TZYRPeerBench::AddAccount(const QString &aName, const QString &aPassword, quint32 aGroup, quint32 aCredit) {
    TZYRUserAccount a;
    a.SetAccountName(aName);
    a.SetAccountPassword(aPassword);
    a.Group()->SetGroupID(aGroup);
    a.SecretQuestion()->SetQuestion(QStringLiteral("Nom de votre chien ?"));
    a.SetCredit(aCredit);
    a.SetActive(true);
    a.SetDaysAllowed(-1);
    return DataBase()->AddAccount(&a) ? a.AccountID() : 0;
}

std::unique_ptr<TZYRUserAccount> TZYRPeerBench::Account(quint32 aID) const {
    std::unique_ptr<TZYRUserAccount> a(DataBase()->ReadAccount(aID));
    if (a)
        a->setParent(nullptr);
    return a;
}
