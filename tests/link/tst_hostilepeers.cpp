// The console facing workstations that lie: raw peers on the loopback send
// bytes written from the protocol tables (never the kernel's own builders),
// against a server connection on a real database.
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <limits>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "ZYRClientConfig.h"
#include "ZYRCredit.h"
#include "ZYRDataBase.h"
#include "ZYRErrorLogger.h"
#include "ZYRGroup.h"
#include "ZYRMachine.h"
#include "ZYRPeerBench.h"
#include "ZYRRawPeer.h"
#include "ZYRServerConnection.h"
#include "ZYRTestDatabase.h"
#include "ZYRThreadClock.h"
#include "ZYRUserAccount.h"
#include "ZYRServerTimerSync.h"
#include "ZYRUserConnection.h"
#include "ZYRUserSession.h"
#include "ZYRUserTicket.h"

namespace {
QStringList UC(const QString &aReason, const QStringList &aFields = QStringList()) {
    return QStringList{QStringLiteral("MessageID=USER_CONNECTION"), QStringLiteral("MessageReason=") + aReason} + aFields;
}
QStringList CC(const QString &aReason, const QStringList &aFields = QStringList()) {
    return QStringList{QStringLiteral("MessageID=CLIENT_CONNECTION"), QStringLiteral("MessageReason=") + aReason} + aFields;
}
QStringList GetAccount(const QString &aName, const QString &aPassword) {
    return UC(QStringLiteral("GET_ACCOUNT"), {QStringLiteral("AccountName=") + aName, QStringLiteral("AccountPassword=") + aPassword});
}
// The stored report a workstation sends after its handshake.
QStringList StoredReport(quint32 aCredit, int aType, quint32 aID, bool aOpen) {
    return UC(QStringLiteral("SESSION_UPDATE"),
              {QStringLiteral("CreditValue=%1").arg(aCredit), QStringLiteral("SessionType=%1").arg(aType),
               QStringLiteral("SessionTypeID=%1").arg(aID), QString(),
               QStringLiteral("SessionOpenned=") + (aOpen ? "-1" : "0")});
}
const QHostAddress kOtherAddress(QStringLiteral("127.0.0.2"));
// What must merely come, however loaded the machine.
constexpr int c_Deadline = 120000; // ms
}

class TstHostilePeers : public QObject {
    Q_OBJECT

    TZYRPeerBench fBench;
    TZYRDataBase *fDb = nullptr;
    TZYRServerConnection *fServer = nullptr;
    quint32 fClients = 0, fBob = 0;

    QString Log() const { return fBench.Log(); }
    TZYRRawPeer *Peer(const QHostAddress &aFrom = QHostAddress()) { return fBench.Peer(aFrom); }
    // A large message, whole, finished by the marker of a ping behind it.
    static void SendLarge(TZYRRawPeer *aPeer, const QStringList &aLines) {
        aPeer->Socket()->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 8 << 20);
        aPeer->SendRaw(TZYRRawPeer::Frame(aLines) + TZYRRawPeer::Frame(CC(QStringLiteral("CLIENT_PING"))));
    }
    TZYRRawPeer *Workstation(const QString &aName, const QHostAddress &aFrom = QHostAddress()) {
        return fBench.Workstation(aName, aFrom);
    }
    TZYRServerClientConnection *SlotOf(TZYRRawPeer *aPeer) { return fBench.SlotOf(aPeer); }
    std::unique_ptr<TZYRUserAccount> Account(quint32 aID) { return fBench.Account(aID); }
    // bob logged in and playing on a new workstation.
    TZYRRawPeer *BobPlaying(const QString &aMachine, const QHostAddress &aFrom = QHostAddress()) {
        TZYRRawPeer *peer = Workstation(aMachine, aFrom);
        if (!peer)
            return nullptr;
        peer->SendLines(GetAccount(QStringLiteral("bob"), QStringLiteral("s3cret")));
        if (ZYRLineValue(peer->WaitFor(QStringLiteral("GET_ACCOUNT")), QStringLiteral("Found")) != QStringLiteral("-1"))
            return nullptr;
        peer->SendLines(UC(QStringLiteral("SESSION_STARTED")));
        TZYRServerClientConnection *slot = SlotOf(peer);
        if (!slot || !QTest::qWaitFor([&]() { return slot->UserConnection()->Session()->Openned(); }, 5000))
            return nullptr;
        return peer;
    }

private slots:
    void init() {
        QVERIFY(fBench.Create());
        fDb = fBench.DataBase();
        fServer = fBench.Server();
        TZYRGroup group;
        group.SetGroupName(QStringLiteral("Clients"));
        QVERIFY(fDb->AddGroup(&group));
        fClients = group.GroupID();
        TZYRUserAccount bob;
        bob.SetAccountName(QStringLiteral("bob"));
        bob.SetAccountPassword(QStringLiteral("s3cret"));
        bob.Group()->SetGroupID(fClients);
        bob.SecretQuestion()->SetQuestion(QStringLiteral("Nom de votre chien ?"));
        bob.SetCredit(4000);
        bob.SetActive(true);
        bob.SetDaysAllowed(-1);
        QVERIFY(fDb->AddAccount(&bob));
        fBob = bob.AccountID();

        QVERIFY(fBench.Open(QHostAddress(QHostAddress::AnyIPv4)));
    }
    void cleanup() { fBench.Destroy(); }

    // One long line holding a key word and no "=" is masked in one pass.
    void maskingIsLinear() {
        const QString line = QStringLiteral("Password") + QString(1000000, QLatin1Char('a'));
        const qint64 start = ZYRThreadMs();
        const QString masked = ZYRMaskSecrets(line + QStringLiteral("\rAccountPassword=x\nSecretAnswer=y"));
        const qint64 spent = ZYRThreadMs() - start;
        QVERIFY2(spent < 2000, qPrintable(QString::number(spent)));
        QVERIFY(masked.endsWith(QStringLiteral("\rAccountPassword=***\nSecretAnswer=***")));
        QCOMPARE(masked.size(), line.size() + 37);
    }

    // An unknown request logged with a lone-CR login inside: masked, on one
    // line, cut; the console stays responsive.
    void unknownMessageLoggedSafely() {
        TZYRRawPeer *peer = Workstation(QStringLiteral("PC-01"));
        QVERIFY(peer && fBench.PatientSlot(peer));
        peer->Socket()->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 8 << 20);
        QByteArray bytes = "#ZYR2_SC_DATA#MessageID=USER_CONNECTION\rMessageReason=NO_SUCH\rAccountPassword=hunter2\r"
                           "UAt_SAw=Medor\rNote=";
        bytes += QByteArray(500000, 'n') + "Password" + QByteArray(400000, 'p') + "\r\n";
        QElapsedTimer t;
        t.start();
        peer->SendRaw(bytes);
        peer->SendLines(CC(QStringLiteral("CLIENT_PING")));
        QVERIFY(!peer->WaitFor(QStringLiteral("CLIENT_PING"), 20000).isEmpty());
        QTRY_VERIFY(Log().contains(QStringLiteral("Message not recognized : ")));
        const QString log = Log();
        QVERIFY(!log.contains(QStringLiteral("hunter2")) && !log.contains(QStringLiteral("Medor")));
        QVERIFY(log.contains(QStringLiteral("MessageReason=NO_SUCH\\rAccountPassword=***\\rUAt_SAw=***\\rNote=nnn")));
        QVERIFY(log.size() < 8000);
        // every entry on a line of its own
        for (const QString &entry : log.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            QVERIFY(entry.startsWith(QLatin1Char('[')));
    }

    // A list of 20,000 programs is read in one pass and bounded; a list
    // the console did not ask for is ignored.
    void runningListsBoundedAndAsked() {
        TZYRRawPeer *peer = Workstation(QStringLiteral("PC-01"));
        QVERIFY(peer);
        TZYRServerClientConnection *slot = SlotOf(peer);
        QVERIFY(slot && fBench.PatientSlot(peer));
        int lists = 0;
        fServer->SetOnClientAppsListAvailable([&](QObject *, TZYRServerClientConnection *) { ++lists; });
        QStringList fields;
        for (int i = 20000; i >= 1; --i) // last to first: no help from the order
            fields << QStringLiteral("Name%1=Programme %1").arg(i) << QStringLiteral("Handle%1=%1").arg(i);
        const QStringList list = CC(QStringLiteral("GET_RUNNING_APPLICATIONS_LIST"), fields);
        SendLarge(peer, list);
        QVERIFY(!peer->WaitFor(QStringLiteral("CLIENT_PING"), 20000).isEmpty());
        QCOMPARE(lists, 0);
        QVERIFY(slot->AppsNames().isEmpty());

        slot->RequestRunningApplications();
        QVERIFY(!peer->WaitFor(QStringLiteral("GET_RUNNING_APPLICATIONS_LIST")).isEmpty());
        // (the console runs on this thread: its processor time is what
        // reading the list cost, whatever else the machine runs)
        const qint64 start = ZYRThreadMs();
        SendLarge(peer, list);
        QTRY_COMPARE_WITH_TIMEOUT(lists, 1, c_Deadline);
        const qint64 spent = ZYRThreadMs() - start;
        QVERIFY2(spent < 10000, qPrintable(QString::number(spent)));
        QCOMPARE(slot->AppsNames().size(), 1024);
        QCOMPARE(slot->AppsNames().first(), QStringLiteral("Programme 1"));
        QCOMPARE(slot->AppsHandles().last(), QStringLiteral("1024"));
        // one reply per request
        QVERIFY(!peer->WaitFor(QStringLiteral("CLIENT_PING"), 20000).isEmpty());
        SendLarge(peer, list);
        QVERIFY(!peer->WaitFor(QStringLiteral("CLIENT_PING"), 20000).isEmpty());
        QCOMPARE(lists, 1);
    }

    // A handshake listing thousands of games and programs: a bounded number
    // is kept and recorded, the rest logged.
    void handshakeCountsBounded() {
        TZYRRawPeer *peer = Peer();
        QVERIFY(peer && !peer->WaitFor(QStringLiteral("SERVER_HANDSHAKE")).isEmpty());
        QStringList lines = CC(QStringLiteral("CLIENT_HANDSHAKE"),
                               {QStringLiteral("Mcn_MID=0"), QStringLiteral("Mcn_Ram=512"), QStringLiteral("Mcn_MNm=PC-GREEDY"),
                                QStringLiteral("Mcn_Cpu=x"), QStringLiteral("Mcn_OSm=y"), QStringLiteral("Mcn_Geo="),
                                QStringLiteral("Mcn_LUN=z"), QStringLiteral("Mcn_Games_OwnerID=0"),
                                QStringLiteral("Mcn_Games_Count=600"), QStringLiteral("Mcn_Applications_OwnerID=0"),
                                QStringLiteral("Mcn_Applications_Count=600")});
        for (int i = 0; i < 600; ++i)
            lines << QStringLiteral("Mcn_Games_%1Game_GameID=0").arg(i) << QStringLiteral("Mcn_Games_%1Game_GameName=J%1").arg(i)
                  << QStringLiteral("Mcn_Games_%1Game_Description=").arg(i)
                  << QStringLiteral("Mcn_Games_%1Game_CommandLine=/g").arg(i);
        for (int i = 0; i < 600; ++i)
            lines << QStringLiteral("Mcn_Applications_%1Application_ApplicationID=0").arg(i)
                  << QStringLiteral("Mcn_Applications_%1Application_ApplicationName=A%1").arg(i)
                  << QStringLiteral("Mcn_Applications_%1Application_CommandLine=/a").arg(i);
        SendLarge(peer, lines);
        QVERIFY(!peer->WaitFor(QStringLiteral("SERVER_READY"), 20000).isEmpty());
        TZYRServerClientConnection *slot = SlotOf(peer);
        QVERIFY(slot);
        // (the registration then keeps only the games the database knows)
        QVERIFY(slot->ClientMachine()->Games()->Count() <= c_MaxWorkstationGames);
        QVERIFY(slot->ClientMachine()->Applications()->Count() <= c_MaxWorkstationApplications);
        QVERIFY(Log().contains(QStringLiteral("lists 600 games and 600 programs; only the first 500 and 500 are kept")));
        QTRY_VERIFY_WITH_TIMEOUT(fDb->MachineExists(QStringLiteral("PC-GREEDY")) != 0, 20000);
    }

    // Live reports cannot give time: a count-down credit only goes down.
    void reportsCannotRaiseCredit() {
        fServer->SetAutoDBUpdateSession(true);
        TZYRRawPeer *peer = BobPlaying(QStringLiteral("PC-01"));
        QVERIFY(peer);
        TZYRServerClientConnection *slot = SlotOf(peer);
        peer->SendLines(UC(QStringLiteral("SESSION_UPDATE"), {QStringLiteral("CreditValue=4294967295")}));
        QTRY_VERIFY(Log().contains(QStringLiteral("Session report refused")));
        QVERIFY(Log().contains(QStringLiteral("credit 4294967295 reported")));
        // (the credit the session counted, neither raised nor lost)
        const quint32 stored = Account(fBob)->Credit(), counted = slot->UserConnection()->Session()->Credit()->CreditValue();
        QVERIFY2(stored <= 4000u && stored > 3900u, qPrintable(QString::number(stored)));
        QVERIFY2(counted <= 4000u && counted > 3900u, qPrintable(QString::number(counted)));
        peer->SendLines(UC(QStringLiteral("SESSION_UPDATE"), {QStringLiteral("CreditValue=3000")}));
        QTRY_VERIFY(Account(fBob)->Credit() <= 3000u && Account(fBob)->Credit() > 2900u);
        // The console's own additions count: a recharge of 600 s.
        slot->UserConnection()->Session()->Credit()->SetCreditValue(3600);
        peer->SendLines(UC(QStringLiteral("SESSION_UPDATE"), {QStringLiteral("CreditValue=3590")}));
        // (written a little later, with the seconds counted meanwhile)
        QTRY_VERIFY(Account(fBob)->Credit() <= 3590u && Account(fBob)->Credit() > 3500u);
        peer->SendLines(UC(QStringLiteral("SESSION_STOPPED"), {QStringLiteral("CreditValue=99999")}));
        QTRY_VERIFY(!slot->UserConnection()->Session()->Openned());
        QVERIFY(slot->UserConnection()->Session()->Credit()->CreditValue() <= 3590u);
        // (the second refusal of the login is counted, not written)
        QCOMPARE(Log().count(QStringLiteral("Session report refused")), 1);
        // Numbers are decimal: "0x10" and "$10" are no credit.
        peer->SendLines(UC(QStringLiteral("SESSION_STARTED")));
        QTRY_VERIFY(slot->UserConnection()->Session()->Openned());
        peer->SendLines(UC(QStringLiteral("SESSION_UPDATE"), {QStringLiteral("CreditValue=0x10")}));
        peer->SendLines(UC(QStringLiteral("SESSION_UPDATE"), {QStringLiteral("CreditValue=$10")}));
        peer->SendLines(CC(QStringLiteral("CLIENT_PING")));
        QVERIFY(!peer->WaitFor(QStringLiteral("CLIENT_PING")).isEmpty());
        QCOMPARE(Log().count(QStringLiteral("Malformed message, field \"CreditValue\"")), 1);
        QVERIFY(slot->UserConnection()->Session()->Credit()->CreditValue() > 16u);
        QVERIFY(Account(fBob)->Credit() > 16u);
        // The counts are written when the connection ends.
        peer->Close();
        QTRY_COMPARE(Log().count(QStringLiteral("Repeated 1 more times from workstation \"PC-01\" 127.0.0.1")), 2);
        QCOMPARE(Log().count(QStringLiteral("Malformed message, field \"CreditValue\"")), 2);
        QCOMPARE(Log().count(QStringLiteral("Session report refused")), 2);
    }

    // A stored session is resumed only by the workstation whose dropped
    // connection cut it: same name, same address.
    void replayOnlyAfterDrop() {
        const QStringList replay = StoredReport(3500, 1, fBob, true);
        // A fresh peer claiming the name of a workstation nobody saw drop.
        TZYRRawPeer *fresh = Workstation(QStringLiteral("PC-01"));
        QVERIFY(fresh);
        fresh->SendLines(replay);
        QTRY_COMPARE(Log().count(QStringLiteral("Stored session ignored")), 1);
        QVERIFY(!SlotOf(fresh)->UserConnection()->Connected());
        fresh->Close();

        // bob plays on PC-01 and logs out: nothing to resume either.
        TZYRRawPeer *peer = BobPlaying(QStringLiteral("PC-01"));
        QVERIFY(peer);
        peer->SendLines(UC(QStringLiteral("SESSION_STOPPED"), {QStringLiteral("CreditValue=3900")}));
        peer->SendLines(UC(QStringLiteral("USER_CONNECTION_CLOSED"), {QStringLiteral("SessionType=1")}));
        QTRY_VERIFY(!SlotOf(peer)->UserConnection()->Connected());
        peer->SendLines(replay);
        QTRY_COMPARE(Log().count(QStringLiteral("Stored session ignored")), 2);
        QVERIFY(!SlotOf(peer)->UserConnection()->Connected());
        peer->Close();

        // He plays again and the connection drops.
        peer = BobPlaying(QStringLiteral("PC-01"));
        QVERIFY(peer);
        peer->Close();
        QTRY_COMPARE(fServer->ConnectionsCount(), quint8(0));
        QCOMPARE(fServer->DroppedSessions().Count(), 1);
        // The same name from another address is not that workstation.
        TZYRRawPeer *impostor = Workstation(QStringLiteral("PC-01"), kOtherAddress);
        QVERIFY(impostor);
        impostor->SendLines(replay);
        QTRY_COMPARE(Log().count(QStringLiteral("Stored session ignored")), 3);
        QVERIFY(!SlotOf(impostor)->UserConnection()->Connected());
        impostor->Close();
        // The workstation itself resumes it, once; no credit is gained.
        TZYRRawPeer *back = Workstation(QStringLiteral("pc-01"));
        QVERIFY(back);
        back->SendLines(StoredReport(99999, 1, fBob, true));
        TZYRServerClientConnection *slot = SlotOf(back);
        QTRY_VERIFY(slot->UserConnection()->Connected());
        QVERIFY(slot->UserConnection()->Session()->Openned());
        QVERIFY(Account(fBob)->Credit() <= 3900u);
        QCOMPARE(fServer->DroppedSessions().Count(), 0);
        back->SendLines(replay);
        QTRY_COMPARE(Log().count(QStringLiteral("Stored session ignored")), 4);
    }

    // Workstations behind one address (a router, a terminal server) log in
    // all in the same instant: every one is answered and let in. A second
    // request sent before the first one's answer is refused with a message,
    // and the first one goes on.
    void loginBurstFromOneAddress() {
        constexpr int c_Stations = 60;
        fServer->SetMaxConnections(c_Stations);
        for (int i = 0; i < c_Stations; ++i) {
            TZYRUserAccount a;
            a.SetAccountName(QStringLiteral("client%1").arg(i));
            a.SetAccountPassword(QStringLiteral("pw%1").arg(i));
            a.Group()->SetGroupID(fClients);
            a.SecretQuestion()->SetQuestion(QStringLiteral("Nom de votre chien ?"));
            a.SetCredit(600);
            a.SetActive(true);
            a.SetDaysAllowed(-1);
            QVERIFY(fDb->AddAccount(&a));
        }
        QList<TZYRRawPeer *> stations;
        for (int i = 0; i < c_Stations; ++i) {
            stations << Workstation(QStringLiteral("PC-%1").arg(i));
            QVERIFY(stations.last());
        }
        for (int i = 0; i < c_Stations; ++i) {
            const QByteArray login = TZYRRawPeer::Frame(GetAccount(QStringLiteral("client%1").arg(i), QStringLiteral("pw%1").arg(i)));
            stations[i]->SendRaw(i == 0 ? login + login : login);
        }
        const QStringList underWay = UC(QStringLiteral("GET_ACCOUNT"), {QStringLiteral("Found=0"),
                                                                        QStringLiteral("Message=Une demande est déjà en cours, veuillez patienter")});
        QCOMPARE(stations[0]->WaitFor(QStringLiteral("GET_ACCOUNT"), c_Deadline), underWay);
        for (int i = 0; i < c_Stations; ++i) {
            const QStringList reply = stations[i]->WaitFor(QStringLiteral("GET_ACCOUNT"), c_Deadline);
            QVERIFY2(ZYRLineValue(reply, QStringLiteral("Found")) == QStringLiteral("-1"),
                     qPrintable(QStringLiteral("station %1: %2").arg(i).arg(reply.join(QLatin1Char('|')))));
            QVERIFY(SlotOf(stations[i])->UserConnection()->Connected());
        }
        QCOMPARE(fServer->LoginThrottle()->Pending(), 0);
        QCOMPARE(fServer->LoginThrottle()->Failures(QStringLiteral("127.0.0.1")), 0);
    }

    // A flood of failed logins from one address, one per connection, is
    // paced: three free, then 250, 500, 1000 and 2000 ms; another address
    // logs in at once meanwhile, long before the flood's next try. The
    // replies stay the same.
    void failedLoginsSlowed() {
        constexpr int c_Tries = 7;
        QList<TZYRRawPeer *> guessers;
        for (int i = 0; i < c_Tries; ++i) {
            guessers << Workstation(QStringLiteral("PC-G%1").arg(i));
            QVERIFY(guessers.last());
        }
        TZYRRawPeer *honest = Workstation(QStringLiteral("PC-02"), kOtherAddress);
        QVERIFY(honest);
        const QStringList refusal = UC(QStringLiteral("GET_ACCOUNT"), {QStringLiteral("Found=0"), QStringLiteral("Message=Compte inexistant")});
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < c_Tries; ++i)
            guessers[i]->SendLines(GetAccount(QStringLiteral("nobody"), QStringLiteral("guess%1").arg(i)));
        // After the sixth failure the last try waits 2 s: the other address
        // is answered within that wait, not after it.
        const auto answered = [&]() {
            int n = 0;
            for (TZYRRawPeer *g : guessers)
                n += g->Has(QStringLiteral("GET_ACCOUNT")) ? 1 : 0;
            return n;
        };
        QTRY_COMPARE_WITH_TIMEOUT(answered(), c_Tries - 1, c_Deadline);
        QCOMPARE(TZYRLoginThrottle::DelayFor(c_Tries - 1), 2000);
        QElapsedTimer honestTime;
        honestTime.start();
        honest->SendLines(GetAccount(QStringLiteral("bob"), QStringLiteral("s3cret")));
        QCOMPARE(ZYRLineValue(honest->WaitFor(QStringLiteral("GET_ACCOUNT"), c_Deadline), QStringLiteral("Found")), QStringLiteral("-1"));
        QVERIFY2(answered() == c_Tries - 1, qPrintable(QStringLiteral("answered after %1 ms").arg(honestTime.elapsed())));
        for (int i = 0; i < c_Tries; ++i)
            QCOMPARE(guessers[i]->WaitFor(QStringLiteral("GET_ACCOUNT"), c_Deadline), refusal);
        QVERIFY2(t.elapsed() >= 250 + 500 + 1000 + 2000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(fServer->LoginThrottle()->Failures(QStringLiteral("127.0.0.1")), c_Tries);
        QCOMPARE(fServer->LoginThrottle()->Failures(QStringLiteral("127.0.0.2")), 0);
    }

    // The wait before each failed try of one workstation, tries 1 to 10:
    // the table, then the first six tries timed on the link (each sent when
    // the answer before it came).
    void pacingTable() {
        const int wanted[] = {0, 0, 0, 250, 500, 1000, 2000, 4000, 8000, 8000};
        for (int failures = 0; failures < 10; ++failures)
            QCOMPARE(TZYRLoginThrottle::DelayFor(failures), wanted[failures]);
        QCOMPARE(TZYRLoginThrottle::DelayFor(100), c_LoginMaxDelay);

        TZYRRawPeer *guesser = Workstation(QStringLiteral("PC-01"));
        QVERIFY(guesser);
        QStringList times;
        qint64 fastestFree = std::numeric_limits<qint64>::max();
        for (int i = 0; i < 6; ++i) {
            QElapsedTimer t;
            t.start();
            guesser->SendLines(GetAccount(QStringLiteral("nobody"), QStringLiteral("guess%1").arg(i)));
            QCOMPARE(ZYRLineValue(guesser->WaitFor(QStringLiteral("GET_ACCOUNT"), 20000), QStringLiteral("Message")),
                     QStringLiteral("Compte inexistant"));
            const qint64 ms = t.elapsed();
            times << QString::number(ms);
            // (the wait runs from the failure, a little before the next try
            // is sent; the machine's other work only adds to each time)
            if (wanted[i] == 0)
                fastestFree = std::min(fastestFree, ms);
            else
                QVERIFY2(ms >= wanted[i] * 4 / 5 && ms < wanted[i] + 1000, qPrintable(times.join(QStringLiteral(", "))));
        }
        // The free tries wait for nothing: at least one of them, whatever
        // held the others up, is answered sooner than the first wait.
        QVERIFY2(fastestFree < c_LoginFirstDelay * 4 / 5, qPrintable(times.join(QStringLiteral(", "))));
    }

    // A handshake of just under 1 MiB listing some 57,000 games holds nobody up:
    // the games past the bound are not even read, the console's loop is
    // never held 100 ms, and another workstation's pings are answered all
    // along. The pinging workstation runs in a thread of its own with a
    // blocking socket, and the console's loop runs freely, so each time
    // measured is the console's answer.
    void hugeHandshakeHoldsNobodyUp() {
        TZYRRawPeer *greedy = Peer();
        QVERIFY(greedy && !greedy->WaitFor(QStringLiteral("SERVER_HANDSHAKE")).isEmpty());
        // As many games as a message of just under 1 MiB can list: the first
        // ones whole, then one line each.
        const QStringList head = CC(QStringLiteral("CLIENT_HANDSHAKE"),
                                    {QStringLiteral("Mcn_MID=0"), QStringLiteral("Mcn_Ram=512"), QStringLiteral("Mcn_MNm=PC-GREEDY"),
                                     QStringLiteral("Mcn_Cpu=x"), QStringLiteral("Mcn_OSm=y"), QStringLiteral("Mcn_Geo="),
                                     QStringLiteral("Mcn_LUN=z"), QStringLiteral("Mcn_Games_OwnerID=0")});
        QStringList games;
        qsizetype size = 1024;
        for (int i = 0; size < c_FrameMaxPending - 1024; ++i) {
            games << (i < 600 ? QStringList{QStringLiteral("Mcn_Games_%1Game_GameID=0").arg(i),
                                            QStringLiteral("Mcn_Games_%1Game_GameName=J%1").arg(i),
                                            QStringLiteral("Mcn_Games_%1Game_Description=").arg(i),
                                            QStringLiteral("Mcn_Games_%1Game_CommandLine=/g").arg(i)}
                              : QStringList{QStringLiteral("Mcn_Games_%1").arg(i)});
            size += games.last().size() + 2 + (i < 600 ? 100 : 0);
        }
        const int listed = int(games.size()) - 600 * 3;
        const QByteArray frame =
            TZYRRawPeer::Frame(head + QStringList{QStringLiteral("Mcn_Games_Count=%1").arg(listed)} + games);
        QVERIFY2(frame.size() < c_FrameMaxPending && listed > 50000, qPrintable(QStringLiteral("%1 bytes, %2 games").arg(frame.size()).arg(listed)));

        const quint16 port = fServer->ListeningPort();
        std::atomic<bool> pingerReady{false}, greedyDone{false};
        std::atomic<int> pings{0};
        std::atomic<qint64> worst{0};
        QString failure;
        std::unique_ptr<QThread> pinger(QThread::create([&]() {
            QTcpSocket s;
            QByteArray in;
            const auto until = [&](const QByteArray &aText) {
                QElapsedTimer t;
                t.start();
                while (!in.contains(aText)) {
                    if (t.elapsed() > 20000 || !s.waitForReadyRead(int(20000 - t.elapsed())))
                        return false;
                    in += s.readAll();
                }
                in.clear();
                return true;
            };
            const auto send = [&](const QStringList &aLines) {
                s.write(TZYRRawPeer::Frame(aLines));
                s.waitForBytesWritten(5000);
            };
            s.connectToHost(QHostAddress::LocalHost, port);
            if (!s.waitForConnected(5000) || !until("SERVER_HANDSHAKE")) {
                failure = QStringLiteral("no handshake");
                return;
            }
            send(CC(QStringLiteral("CLIENT_HANDSHAKE"), {QStringLiteral("Mcn_MID=0"), QStringLiteral("Mcn_MNm=PC-01")}));
            if (!until("SERVER_READY")) {
                failure = QStringLiteral("not ready");
                return;
            }
            send(CC(QStringLiteral("CLIENT_READY"), {QStringLiteral("ReadyValue=-1"), QStringLiteral("ShutdownState=0"), QString()}));
            pingerReady = true;
            QElapsedTimer overall;
            overall.start();
            for (int after = 0; after < 3 && overall.elapsed() < 60000; ++pings) {
                if (greedyDone)
                    ++after;
                QElapsedTimer t;
                t.start();
                send(CC(QStringLiteral("CLIENT_PING"), {QStringLiteral("N=%1").arg(pings.load())}));
                if (!until(QStringLiteral("N=%1\r\n").arg(pings.load()).toLatin1())) {
                    failure = QStringLiteral("ping %1 unanswered").arg(pings.load());
                    return;
                }
                worst = std::max(worst.load(), t.elapsed());
            }
        }));
        bool sent = false;
        // The longest the console's loop was held, in processor time of its
        // thread: what the console did between two turns, whatever else the
        // machine runs meanwhile.
        pinger->start();
        const qint64 longestTick = ZYRLongestHold(
            [&]() {
                if (pingerReady && !sent) {
                    sent = true;
                    greedy->Socket()->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 8 << 20);
                    greedy->SendRaw(frame);
                }
                if (greedy->Has(QStringLiteral("SERVER_READY")))
                    greedyDone = true;
                return pinger->isFinished();
            },
            INT_MAX);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(greedyDone);
        const QString figures = QStringLiteral("loop held %1 ms of processor time at most; %2 pings, the slowest "
                                               "answered in %3 ms")
                                    .arg(longestTick).arg(pings.load()).arg(worst.load());
        // 100 ms in an optimised build; the sanitizers make every allocation
        // and memory access several times dearer, so their builds get more room.
#if defined(__SANITIZE_ADDRESS__)
        const qint64 heldBound = 300;
#else
        const qint64 heldBound = 100;
#endif
        QVERIFY2(longestTick < heldBound, qPrintable(figures));
        // (the answers' times also hold the machine's other work, which may
        // take the processor from both threads: bounded loosely, the hold
        // above is what the console did)
        QVERIFY2(worst < 5000, qPrintable(figures));
        qInfo("%s", qPrintable(figures));
        TZYRServerClientConnection *slot = SlotOf(greedy);
        QVERIFY(slot);
        // (the registration then keeps only the games the database knows)
        QVERIFY(slot->ClientMachine()->Games()->Count() <= c_MaxWorkstationGames);
        QTRY_VERIFY(Log().contains(QStringLiteral("lists %1 games and 0 programs; only the first 500 and 500 are kept").arg(listed)));
    }

    // A value holding the frame marker cannot cut the console's message
    // into one of its own.
    void markerInValueHarmless() {
        TZYRRawPeer *peer = Workstation(QStringLiteral("PC-01"));
        QVERIFY(peer);
        TZYRServerClientConnection *slot = SlotOf(peer);
        QVERIFY(slot->SendClientMessage(QStringLiteral("Bonjour#ZYR2_SC_DATA#MessageID=CLIENT_CONNECTION")));
        slot->ClientConfig()->SetUICompanyName(QStringLiteral("Salle#ZYR2_SC_DATA#MessageReason=cmdSHUTDOWN_WORKSTATION"));
        slot->ApplyClientConfig();
        QCOMPARE(ZYRLineValue(peer->WaitFor(QStringLiteral("INFOMESSAGE")), QStringLiteral("INFOMESSAGE")),
                 QStringLiteral("Bonjour_ZYR2_SC_DATA#MessageID=CLIENT_CONNECTION"));
        QVERIFY(!peer->WaitFor(QStringLiteral("SET_CONFIG_LIST")).isEmpty());
        const QStringList bodies = peer->Bodies();
        QCOMPARE(bodies.filter(QStringLiteral("cmdSHUTDOWN_WORKSTATION")).size(), 1);
        for (const QString &body : bodies)
            QVERIFY2(body.startsWith(QStringLiteral("MessageID=")) || body.startsWith(QStringLiteral("ClC_")), qPrintable(body.left(60)));
    }
};

QTEST_GUILESS_MAIN(TstHostilePeers)
#include "tst_hostilepeers.moc"
