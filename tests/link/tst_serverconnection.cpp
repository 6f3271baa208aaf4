// The console's side of the workstation link over the loopback: a real
// server connection listening on an ephemeral port, and raw peers that send
// the bytes a workstation sends.
#include <QElapsedTimer>
#include <QPointer>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <memory>

#include "ZYRClientConfig.h"
#include "ZYRCredit.h"
#include "ZYRErrorLogger.h"
#include "ZYRFraming.h"
#include "ZYRMachine.h"
#include "ZYRRawPeer.h"
#include "ZYRServerConnection.h"
#include "ZYRServerTimerSync.h"
#include "ZYRUserAccount.h"
#include "ZYRUserConnection.h"
#include "ZYRUserSession.h"

namespace {
// Builds the lines of a CLIENT_CONNECTION message in wire order: the ID, the reason, then aFields.
// Tests compare whole received lists against the result, so the order of aFields counts, and a
// missing or extra line in an answer fails the comparison.
QStringList CC(const QString &aReason, const QStringList &aFields = QStringList()) {
    return QStringList{QStringLiteral("MessageID=CLIENT_CONNECTION"), QStringLiteral("MessageReason=") + aReason} +
           aFields;
}
}

// Fixture for the link tests. init() opens a fresh server for each test and data row, NewPeer()
// connects raw sockets to it, and the server's callbacks record slots in fNew, fReady and fGone.
// Server and peers share the test's thread, so nothing moves unless the event loop runs; that is
// why the tests wait with QTRY_ macros, qWait or the peer's own waiting calls before they look at
// a result.
class TstServerConnection : public QObject {
    Q_OBJECT

    QTemporaryDir fDir;
    // Declared before fServer: the server is given a raw pointer to the logger, and members are
    // destroyed in reverse order, so the logger outlives its user even when cleanup() has not run.
    std::unique_ptr<TZYRErrorLogger> fLogger;
    std::unique_ptr<TZYRServerConnection> fServer;
    // Slots in the order their events came, not in slot order. The pointers belong to the server,
    // and a slot that is reused shows up again, so the sizes count events rather than distinct
    // slots.
    QList<TZYRServerClientConnection *> fNew, fReady, fGone;
    // Owns the peers until cleanup(). The list holds shared pointers, so the raw pointers handed
    // out by NewPeer() stay valid when the list grows.
    QList<std::shared_ptr<TZYRRawPeer>> fPeers;

    // The port is set to 0 in init(), so the number to connect to is known only from the listening
    // socket.
    quint16 Port() const { return fServer->ListeningPort(); }
    // Returns null when the connection fails, which callers must check; the failed peer still
    // stays in fPeers until cleanup(). A non-null result only means that TCP connected: a peer the
    // console refuses for want of a slot gets this far too.
    TZYRRawPeer *NewPeer() {
        fPeers.append(std::make_shared<TZYRRawPeer>());
        TZYRRawPeer *peer = fPeers.last().get();
        if (!peer->Connect(Port()))
            return nullptr;
        return peer;
    }
    // Rereads the whole file at each call, so it can be polled inside a QTRY_ macro. A log that
    // was never written reads as empty text.
    QString Log() const {
        QFile f(fDir.filePath(QStringLiteral("err.lgf")));
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }
    // The slot the n-th connection got, once the console saw it.
    TZYRServerClientConnection *WaitNew(int n) {
        // n counts connection events from 1 and is not a slot number. After four connections and
        // one reconnection into slot 3, WaitNew(5) returns slot 3. It gives null when the event
        // has not come within 5 seconds.
        if (!QTest::qWaitFor([&]() { return fNew.size() >= n; }, 5000))
            return nullptr;
        return fNew[n - 1];
    }

private slots:
    // Qt Test runs this before each test function and each data row, so no slot, setting or
    // recorded event carries over. A failed check here keeps the test body from running.
    void init() {
        fLogger = std::make_unique<TZYRErrorLogger>();
        fLogger->SetLogFile(fDir.filePath(QStringLiteral("err.lgf")));
        fServer = std::make_unique<TZYRServerConnection>();
        fServer->SetErrorLogger(fLogger.get());
        fServer->SetListenAddress(QHostAddress(QHostAddress::LocalHost));
        // Port 0 lets the system choose a free port, so runs side by side do not collide. The
        // discovery port below is set the same way.
        fServer->SetServerPort(0);
        fServer->SetDiscoveryPort(0);
        // Written through the returned reference. These lines go out in the handshake with the
        // prefix Nfos_, so they have to be in place before the first peer connects.
        fServer->ServerInfos() = QStringList{QStringLiteral("CompanyName=Cyber Soleil"), QStringLiteral("Town=Lomé")};
        fNew.clear();
        fReady.clear();
        fGone.clear();
        // The three recording handlers capture only the fixture, not locals of a test. They are
        // set before Open() so that no event can be missed.
        fServer->SetOnNewClientConnection([this](QObject *, TZYRServerClientConnection *c) { fNew.append(c); });
        fServer->SetOnClientConnectionReady([this](QObject *, TZYRServerClientConnection *c) { fReady.append(c); });
        fServer->SetOnClientDisconnection([this](QObject *, TZYRServerClientConnection *c) { fGone.append(c); });
        fServer->Open();
        QVERIFY(fServer->Active());
        QVERIFY(Port() != 0);
    }

    // Also runs after a test that left early on a failed check, when the locals its handlers
    // captured are already gone. The handlers are therefore dropped before the peers and the
    // server are torn down, since closing connections can raise events.
    void cleanup() {
        // The handlers of the tests hold their locals.
        fServer->SetOnClientPing(nullptr);
        fServer->SetOnClientConfigListAvailable(nullptr);
        fServer->SetOnClientAppsListAvailable(nullptr);
        fServer->SetOnClientAppKillResult(nullptr);
        fServer->SetOnClientShutdownStateChange(nullptr);
        fServer->SetOnClientConnectionInfoMessage(nullptr);
        fServer->SetOnServerConnectionClosed(nullptr);
        fServer->SetOnListen(nullptr);
        // Slots carry an info handler of their own besides the server's. They are numbered from 1
        // to MaxConnections(), a limit some tests change, so it is read here and not assumed to be
        // 10.
        for (int i = 1; i <= fServer->MaxConnections(); ++i)
            fServer->GetConnection(i)->SetOnInfoMessage(nullptr);
        fPeers.clear();
        // The server goes before the logger it points to, and the file is removed last. Otherwise
        // the next test's Log() would find lines of this one, which would upset its checks on
        // absent text and on counts.
        fServer.reset();
        fLogger.reset();
        QFile::remove(fDir.filePath(QStringLiteral("err.lgf")));
    }

    // Walks through the opening exchange: the console speaks first with SERVER_HANDSHAKE, the
    // workstation answers CLIENT_HANDSHAKE, the console sends SERVER_READY, and CLIENT_READY ends
    // it. The slot's state is checked between the steps, because connected, ready and reported
    // ready are three different moments.
    void handshakeAndReady() {
        TZYRRawPeer *peer = NewPeer();
        QVERIFY(peer);
        const QStringList hs = peer->WaitFor(QStringLiteral("SERVER_HANDSHAKE"));
        QCOMPARE(hs.value(0), QStringLiteral("MessageID=CLIENT_CONNECTION"));
        QCOMPARE(hs.value(1), QStringLiteral("MessageReason=SERVER_HANDSHAKE"));
        QCOMPARE(hs.value(2), QStringLiteral("SvrVersion=2.3"));
        QCOMPARE(hs.value(3), QStringLiteral("SvrProtocolVersion=0.4"));
        // Only the key is compared, as the value changes with the clock.
        QVERIFY(hs.value(4).startsWith(QStringLiteral("SvrDateTime=")));
        // Takes everything after the five fixed lines, so an unexpected sixth header line would
        // fail here as well as a missing info line.
        QCOMPARE(hs.mid(5), (QStringList{QStringLiteral("Nfos_CompanyName=Cyber Soleil"), QStringLiteral("Nfos_Town=Lomé")}));
        TZYRServerClientConnection *slot = WaitNew(1);
        QVERIFY(slot);
        QCOMPARE(slot, fServer->GetConnection(1));
        QVERIFY(slot->Connected());
        QVERIFY(!slot->Ready());
        QCOMPARE(slot->RemoteAddress(), QStringLiteral("127.0.0.1"));

        // The prefix decides where a field goes: Mcn_ lines fill the slot's machine, with Mcn_MNm
        // also becoming RemoteHost(), while an infos_ line is kept without its prefix, so
        // infos_Salle=Fond is stored as Salle=Fond.
        peer->SendLines(CC(QStringLiteral("CLIENT_HANDSHAKE"),
                           {QStringLiteral("Mcn_MID=7"), QStringLiteral("Mcn_Ram=2048"), QStringLiteral("Mcn_MNm=PC-07"),
                            QStringLiteral("Mcn_Cpu=3000 Mhz"), QStringLiteral("Mcn_OSm=Linux"),
                            QStringLiteral("Mcn_LUN=joueur"), QStringLiteral("infos_Salle=Fond")}));
        const QStringList ready = peer->WaitFor(QStringLiteral("SERVER_READY"));
        // True travels as -1 on this link.
        QCOMPARE(ready, CC(QStringLiteral("SERVER_READY"), {QStringLiteral("ReadyValue=-1")}));
        QVERIFY(slot->Ready());
        QCOMPARE(slot->RemoteHost(), QStringLiteral("PC-07"));
        QCOMPARE(slot->ClientMachine()->Ram(), 2048u);
        QCOMPARE(slot->ClientInfos(), QStringList{QStringLiteral("Salle=Fond")});
        // The slot is already Ready() once SERVER_READY is out, but the ready event is held back
        // until the workstation has sent its own CLIENT_READY.
        QVERIFY(fReady.isEmpty());

        // CLIENT_READY also carries state: ShutdownState sets ShuttedDown() and the ClC_ line goes
        // into the slot's configuration.
        peer->SendLines(CC(QStringLiteral("CLIENT_READY"), {QStringLiteral("ReadyValue=-1"), QStringLiteral("ShutdownState=-1"),
                                                            QStringLiteral("ClC_UICN=Cyber A"), QString()}));
        QTRY_COMPARE(fReady.size(), 1);
        QCOMPARE(fReady[0], slot);
        QVERIFY(slot->ShuttedDown());
        QCOMPARE(slot->ClientConfig()->UICompanyName(), QStringLiteral("Cyber A"));
        QCOMPARE(fServer->ConnectionsCount(), quint8(1));
    }

    // Two forms of refusal: the ReadyValue line left out, and ReadyValue=0 with a comment. A
    // missing value must count as a refusal, not as consent.
    void refusedReadyShutsDown_data() {
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("missing") << QStringList{QStringLiteral("ShutdownState=0")};
        QTest::newRow("false") << QStringList{QStringLiteral("ReadyValue=0"), QStringLiteral("ReadyComment=no")};
    }
    // The ready event is still raised for a refusal, together with the disconnection event. Code
    // that handles the ready event must therefore check Ready() on the slot and not take the event
    // itself as success.
    void refusedReadyShutsDown() {
        QFETCH(QStringList, fields);
        TZYRRawPeer *peer = NewPeer();
        QVERIFY(peer && peer->WaitFor(QStringLiteral("SERVER_HANDSHAKE")).size() > 0);
        peer->SendLines(CC(QStringLiteral("CLIENT_READY"), fields));
        QVERIFY(peer->WaitDisconnected());
        QTRY_COMPARE(fReady.size(), 1);
        QCOMPARE(fGone.size(), 1);
        QVERIFY(!fReady[0]->Connected());
        QVERIFY(!fReady[0]->Ready());
    }

    // Fills the default table of 10 slots, then connects once more. The extra socket is accepted
    // by TCP and closed without a byte sent; as it never had a slot, it raises neither a
    // new-connection nor a disconnection event.
    void eleventhConnectionRefused() {
        QCOMPARE(fServer->MaxConnections(), quint8(10));
        for (int i = 0; i < 10; ++i) {
            TZYRRawPeer *peer = NewPeer();
            QVERIFY(peer);
            QVERIFY(!peer->WaitFor(QStringLiteral("SERVER_HANDSHAKE")).isEmpty());
        }
        QCOMPARE(fServer->ConnectionsCount(), quint8(10));
        // Slots are numbered from 1, so 0 is free to mean that no slot is left.
        QCOMPARE(fServer->GetFreeConnection(), quint8(0));
        TZYRRawPeer *eleventh = NewPeer();
        QVERIFY(eleventh);
        QVERIFY(eleventh->WaitDisconnected());
        QVERIFY(eleventh->Received().isEmpty());
        QCOMPARE(fNew.size(), 10);
        QCOMPARE(fGone.size(), 0);
        QCOMPARE(fServer->ConnectionsCount(), quint8(10));
        QVERIFY(!Log().contains(QStringLiteral("SocketToConnectionIndex")));
    }

    // Four peers take slots 1 to 4 and the third leaves, which makes a hole in the middle of the
    // table. The next connection has to fill that hole and not slot 5.
    void lowestFreeSlotReused() {
        QList<TZYRRawPeer *> peers;
        for (int i = 0; i < 4; ++i) {
            peers.append(NewPeer());
            QVERIFY(peers.last());
            QVERIFY(!peers.last()->WaitFor(QStringLiteral("SERVER_HANDSHAKE")).isEmpty());
        }
        peers[2]->Close();
        QTRY_COMPARE(fGone.size(), 1);
        QCOMPARE(fGone[0], fServer->GetConnection(3));
        QCOMPARE(fServer->GetFreeConnection(), quint8(3));
        // This index counts connected slots only. With slot 3 empty the connected ones are 1, 2
        // and 4, so the third is slot 4; a fourth does not exist, and 0 is outside the range that
        // starts at 1.
        QCOMPARE(fServer->GetActiveConnections(3), fServer->GetConnection(4));
        QCOMPARE(fServer->GetActiveConnections(4), nullptr);
        QCOMPARE(fServer->GetActiveConnections(0), nullptr);
        TZYRRawPeer *next = NewPeer();
        QVERIFY(next && !next->WaitFor(QStringLiteral("SERVER_HANDSHAKE")).isEmpty());
        // The fifth connection event of the test, which lands in slot 3.
        QCOMPARE(WaitNew(5), fServer->GetConnection(3));
        QCOMPARE(fServer->ConnectionsCount(), quint8(4));
    }

    // Nothing of a workstation shows on the next one that gets its slot.
    void slotForgetsPreviousWorkstation() {
        TZYRRawPeer *first = NewPeer();
        QVERIFY(first && first->HandShake(QStringLiteral("PC-A"), true));
        TZYRServerClientConnection *slot = WaitNew(1);
        QTRY_COMPARE(fReady.size(), 1);
        slot->RequestRunningApplications();
        // Sent without waiting for the console's request to arrive. Names and handles are matched
        // by their number, Name1 with Handle1.
        first->SendLines(CC(QStringLiteral("GET_RUNNING_APPLICATIONS_LIST"),
                            {QStringLiteral("Name1=Jeu"), QStringLiteral("Handle1=42")}));
        first->SendLines(CC(QStringLiteral("GET_CONFIG_LIST"), {QStringLiteral("ClC_UICN=Salle A"), QString()}));
        QTRY_COMPARE(slot->AppsNames(), QStringList{QStringLiteral("Jeu")});
        QTRY_COMPARE(slot->ClientConfig()->UICompanyName(), QStringLiteral("Salle A"));
        // Makes sure there is something to forget: without this, the check that the flag is
        // cleared for the second workstation could pass for nothing.
        QVERIFY(slot->ShuttedDown());
        first->Close();
        QTRY_COMPARE(fGone.size(), 1);

        TZYRRawPeer *second = NewPeer();
        QVERIFY(second && !second->WaitFor(QStringLiteral("SERVER_HANDSHAKE")).isEmpty());
        // The same object serves both workstations, so the slot has to be cleared by hand between
        // them. The checks that follow run before the second peer has sent anything, hence
        // whatever they found could only come from the first.
        QCOMPARE(WaitNew(2), slot);
        QVERIFY(slot->RemoteHost().isEmpty());
        QVERIFY(slot->ClientMachine()->MachineName().isEmpty());
        QVERIFY(slot->ClientInfos().isEmpty());
        QVERIFY(slot->AppsNames().isEmpty());
        QVERIFY(slot->AppsHandles().isEmpty());
        QVERIFY(!slot->ShuttedDown());
        QVERIFY(slot->ClientConfig()->UICompanyName().isEmpty());
        QVERIFY(!slot->UserConnection()->Connected());
    }

    // Bodies of one read are handled in order; a failing one does not stop
    // the others.
    void severalMessagesInOneRead() {
        TZYRRawPeer *peer = NewPeer();
        QVERIFY(peer && peer->HandShake(QStringLiteral("PC-1")));
        TZYRServerClientConnection *slot = WaitNew(1);
        QTRY_COMPARE(fReady.size(), 1);
        QStringList infos;
        slot->SetOnInfoMessage([&](QObject *, const QString &aText) { infos.append(aText); });
        // One write holding five markers. Bytes before the first marker are skipped, the body
        // without Success fails, the empty body yields nothing, and the two info messages around
        // them must both arrive, in order.
        QByteArray bytes = QByteArrayLiteral("garbage before the marker");
        bytes += TZYRRawPeer::Frame(CC(QStringLiteral("INFOMESSAGE"), {QStringLiteral("INFOMESSAGE=un")}));
        bytes += TZYRRawPeer::Frame(CC(QStringLiteral("TERMINATE_APPLICATION"))); // no Success: fails
        bytes += TZYRRawPeer::Frame(CC(QStringLiteral("CLIENT_PING")));
        bytes += QByteArrayLiteral("#ZYR2_SC_DATA#"); // an empty body
        bytes += TZYRRawPeer::Frame(CC(QStringLiteral("INFOMESSAGE"), {QStringLiteral("INFOMESSAGE=deux")}));
        peer->SendRaw(bytes);
        QVERIFY(!peer->WaitFor(QStringLiteral("CLIENT_PING")).isEmpty());
        QTRY_COMPARE(infos, (QStringList{QStringLiteral("un"), QStringLiteral("deux")}));
        // A kill result that is handled makes the console ask for the list of applications again,
        // as runningApplications() shows. No such request here means the faulty message was
        // dropped before it had that effect.
        QVERIFY(!peer->Has(QStringLiteral("GET_RUNNING_APPLICATIONS_LIST")));
        // The failure is written to the log under the name of the handler that raised it, and the
        // connection stays open.
        QVERIFY(Log().contains(QStringLiteral("TZYRServerClientConnection.DefaultHandler_ClientConnection_msgid")));
    }

private:
    // One workstation ready, its reader on a clock the test moves, and a
    // count of the console's reads from it.
    void ReadySlotOnClock(TZYRRawPeer *&aPeer, TZYRServerClientConnection *&aSlot, qint64 &aNow, int &aReads) {
        // The results come back through the references. aNow and aReads are also captured by
        // reference, in the reader's clock and in the readyRead counter, so they must be locals
        // that live for as long as the test lets the event loop run. Meant for the first
        // connection of a test, since it waits for event 1.
        aPeer = NewPeer();
        QVERIFY(aPeer && aPeer->HandShake(QStringLiteral("PC-1")));
        aSlot = WaitNew(1);
        QVERIFY(aSlot);
        QTRY_COMPARE(fReady.size(), 1);
        aSlot->Reader()->SetClock([&aNow]() { return aNow; });
        connect(aSlot->WinSocket(), &QTcpSocket::readyRead, this, [&aReads]() { ++aReads; });
    }

    // A frame sent as two pieces cut at aCut, each read by the console.
    void SendInTwo(TZYRRawPeer *aPeer, const QByteArray &aFrame, int aCut, const int &aReads) {
        // Holds the second piece back until the console has read the first; sent at once, TCP
        // could join the two and the cut would not be tested. aCut must lie between 1 and the
        // frame size less 1, as an empty piece causes no read and the wait would time out.
        const int before = aReads;
        aPeer->SendRaw(aFrame.left(aCut));
        QTRY_VERIFY(aReads > before);
        aPeer->SendRaw(aFrame.mid(aCut));
        QTRY_VERIFY(aReads > before + 1);
    }

private slots:
    // A message cut anywhere, the marker included, is handled once and whole.
    void messageSplitAtAnyByte() {
        qint64 now = 0;
        int reads = 0;
        TZYRRawPeer *peer = nullptr;
        TZYRServerClientConnection *slot = nullptr;
        ReadySlotOnClock(peer, slot, now, reads);
        // A failed check inside a helper returns from the helper only. The test has to look for
        // the failure itself, or it would go on with a null peer or slot.
        if (QTest::currentTestFailed())
            return;
        QStringList infos;
        slot->SetOnInfoMessage([&](QObject *, const QString &aText) { infos.append(aText); });

        // The é takes two bytes in UTF-8, so one of the cuts falls inside a character, and the
        // second = checks that a value runs from the first = to the end of its line.
        const QByteArray frame = TZYRRawPeer::Frame(CC(QStringLiteral("INFOMESSAGE"), {QStringLiteral("INFOMESSAGE=é=1")}));
        for (int cut = 1; cut < frame.size(); ++cut) {
            SendInTwo(peer, frame, cut, reads);
            if (QTest::currentTestFailed())
                return;
            now += 10; // the connection has been quiet long enough
            // The loop starts at 1 and each pass must add exactly one message, so the count equals
            // cut. A message handled twice or lost shows up here at the cut that caused it.
            QTRY_COMPARE(infos.size(), cut);
            QCOMPARE(infos.last(), QStringLiteral("é=1"));
        }
    }

    // A body at the size cap is taken and one byte over it is dropped,
    // wherever the read that ends it stops inside the next marker.
    void bodyAtTheCapWhateverTheCut_data() {
        // The marker #ZYR2_SC_DATA# has 14 bytes: a cut of 13 leaves only its last # for the
        // second read, and a cut of 0 gives no sign yet that the body has ended.
        QTest::addColumn<int>("over");
        QTest::addColumn<int>("cut"); // bytes of the next marker in the first read
        for (int cut : {0, 1, 7, 13})
            QTest::addRow("at the cap, marker cut after %d", cut) << 0 << cut;
        for (int cut : {0, 13})
            QTest::addRow("one byte over, marker cut after %d", cut) << 1 << cut;
    }
    void bodyAtTheCapWhateverTheCut() {
        QFETCH(int, over);
        QFETCH(int, cut);
        qint64 now = 0; // never quiet: only the next marker ends a body
        int reads = 0;
        TZYRRawPeer *peer = nullptr;
        TZYRServerClientConnection *slot = nullptr;
        ReadySlotOnClock(peer, slot, now, reads);
        if (QTest::currentTestFailed())
            return;
        QStringList infos;
        slot->SetOnInfoMessage([&](QObject *, const QString &aText) { infos.append(aText); });

        // Makes a frame whose size is set by aFill. The INFOMESSAGE line comes after the filling,
        // so the text arrives only if the body was kept up to its end.
        auto big = [](qsizetype aFill) {
            return TZYRRawPeer::Frame(CC(QStringLiteral("INFOMESSAGE"), {QStringLiteral("Fill=") + QString(aFill, QLatin1Char('x')),
                                                                        QStringLiteral("INFOMESSAGE=grand")}));
        };
        const qsizetype marker = c_MessageMarquer_size;
        // The length of an unfilled body is taken off the wanted length. If that were 80 bytes,
        // with over at 1, fill would be the cap + 1 - 80 and the whole body the cap + 1. The
        // leading marker is not part of the body and is left out of the count.
        const qsizetype fill = c_FrameMaxPending + over - (big(0).size() - marker);
        const QByteArray first = big(fill);
        QCOMPARE(first.size() - marker, c_FrameMaxPending + over);
        const QByteArray next = TZYRRawPeer::Frame(CC(QStringLiteral("INFOMESSAGE"), {QStringLiteral("INFOMESSAGE=petit")}));
        peer->SendRaw(first + next.left(cut));
        // The rest of the marker may go only after the first part has been read, or the two could
        // arrive together. A body at the cap stays pending, so its size tells when that is.
        if (over == 0) {
            // Read to its end: the body and the start of the marker kept.
            QTRY_COMPARE_WITH_TIMEOUT(slot->Reader()->Receiver().PendingSize(), first.size() - marker + cut, 20000);
        } else {
            // A dropped body leaves no known pending size to wait for. First the peer's socket
            // must be empty, then the read counter must stand still for 200 ms; seen starts at -1
            // so that at least one such pause is made.
            QTRY_VERIFY_WITH_TIMEOUT(peer->Socket()->bytesToWrite() == 0, 20000);
            int seen = -1;
            while (seen != reads) { // until the console has read everything
                seen = reads;
                QTest::qWait(200);
            }
        }
        // What is held may exceed the cap only by the bytes of a marker that has begun, at most 13
        // here. This bounds the memory one workstation can take up with a body that never ends.
        QVERIFY(slot->Reader()->Receiver().PendingSize() <= c_FrameMaxPending + cut);
        peer->SendRaw(next.mid(cut));
        const QStringList expected = over == 0 ? QStringList{QStringLiteral("grand"), QStringLiteral("petit")}
                                               : QStringList{QStringLiteral("petit")};
        // No marker follows the last message, so it needs the quiet time to end. The clock has
        // stood still until now, which proves that the large body was ended by the marker.
        now += 200;
        QTRY_COMPARE_WITH_TIMEOUT(infos, expected, 20000);
        // The log must hold one line for an oversized body and none for one at the cap, which is
        // just the value of over.
        QCOMPARE(Log().count(QStringLiteral("Message dropped: more than 1048576 bytes")), over);
    }

    // The workstation's ping, cut anywhere (inside the marker, a line, a
    // line end, after its header), is echoed once and unchanged: every line
    // of its frame.
    void pingEchoedWholeAtAnyCut() {
        qint64 now = 0;
        int reads = 0;
        TZYRRawPeer *peer = nullptr;
        TZYRServerClientConnection *slot = nullptr;
        ReadySlotOnClock(peer, slot, now, reads);
        if (QTest::currentTestFailed())
            return;
        // The values contain colons, a second = and a two-byte character, so an echo rebuilt from
        // parsed fields would be likely to differ from the lines sent.
        const QStringList ping = CC(QStringLiteral("CLIENT_PING"), {QStringLiteral("Stamp=17:02:33"), QStringLiteral("Note=é=1")});
        const QByteArray frame = TZYRRawPeer::Frame(ping);
        for (int cut = 1; cut < frame.size(); ++cut) {
            SendInTwo(peer, frame, cut, reads);
            if (QTest::currentTestFailed())
                return;
            now += 200; // quiet long enough, even after a cut line
            QCOMPARE(peer->WaitFor(QStringLiteral("CLIENT_PING")), ping);
            // WaitFor() has already taken the first echo out, so Has() can find only a second one.
            QVERIFY2(!peer->Has(QStringLiteral("CLIENT_PING")), qPrintable(QStringLiteral("cut at %1").arg(cut)));
        }
    }

    // A message known complete is answered at once, well inside a quiet
    // time made long; one cut at a line end waits for its next piece; a
    // message whose end the console cannot tell ends at the next marker.
    void completeMessagesWithoutQuietWait() {
        TZYRRawPeer *peer = NewPeer();
        QVERIFY(peer && peer->HandShake(QStringLiteral("PC-1")));
        TZYRServerClientConnection *slot = WaitNew(1);
        QTRY_COMPARE(fReady.size(), 1);
        // Both waits are set to a minute on the real clock. An answer that comes well before that
        // cannot be the result of a wait that ran out.
        slot->Reader()->Receiver().SetQuietTime(60000);
        slot->Reader()->Receiver().SetUnfinishedLineTime(60000);
        QElapsedTimer clock;
        clock.start();
        const QByteArray login = TZYRRawPeer::Frame({QStringLiteral("MessageID=USER_CONNECTION"), QStringLiteral("MessageReason=GET_ACCOUNT"),
                                                     QStringLiteral("AccountName=bob"), QStringLiteral("AccountPassword=pw")});
        peer->SendRaw(login);
        QVERIFY(!peer->WaitFor(QStringLiteral("GET_ACCOUNT"), 20000).isEmpty());
        QVERIFY(clock.elapsed() < 60000);

        // Cuts just before the password line, so the first piece ends with a complete line and
        // looks finished. The console must still hold it back, because a login without its
        // password line is not complete.
        const qsizetype cut = login.indexOf("AccountPassword");
        peer->SendRaw(login.left(cut));
        QTest::qWait(300);
        QVERIFY(!peer->Has(QStringLiteral("GET_ACCOUNT")));
        peer->SendRaw(login.mid(cut));
        // Found is 0 because the server has no database here; what counts is that the joined login
        // was answered.
        QCOMPARE(ZYRLineValue(peer->WaitFor(QStringLiteral("GET_ACCOUNT"), 20000), QStringLiteral("Found")), QStringLiteral("0"));

        // More fields could follow CreditValue in a session report, so the console cannot tell
        // that it is complete. Nothing is applied while no marker follows.
        peer->SendLines({QStringLiteral("MessageID=USER_CONNECTION"), QStringLiteral("MessageReason=SESSION_UPDATE"),
                         QStringLiteral("CreditValue=77")});
        QTest::qWait(300);
        QVERIFY(slot->UserConnection()->Session()->Credit()->CreditValue() != 77u);
        // The marker that opens this login ends the session report before it. Messages are handled
        // in order, so once the login is answered the credit is already 77 and needs no further
        // waiting.
        peer->SendRaw(login);
        QVERIFY(!peer->WaitFor(QStringLiteral("GET_ACCOUNT"), 20000).isEmpty());
        QCOMPARE(slot->UserConnection()->Session()->Credit()->CreditValue(), 77u);
        QVERIFY(clock.elapsed() < 60000);
    }

    // A socket that never completes the handshake gives its slot back after
    // the time-out; one that does stays.
    void idleSocketClosedAfterHandshakeTimeOut() {
        QCOMPARE(fServer->HandshakeTimeOut(), c_HandshakeTimeOut);
        // (short, and yet room for the other socket's handshake on a busy
        // machine)
        fServer->SetHandshakeTimeOut(1000);
        // This peer connects and then sends nothing, while the second one completes its handshake
        // within the same time-out.
        TZYRRawPeer *idle = NewPeer();
        TZYRRawPeer *peer = NewPeer();
        QVERIFY(idle && peer && peer->HandShake(QStringLiteral("PC-1")));
        QVERIFY(idle->WaitDisconnected(20000));
        QTRY_COMPARE(fGone.size(), 1);
        QVERIFY(Log().contains(QStringLiteral("no handshake within 1000 ms")));
        // Waits beyond the 1000 ms once more, to show that the time-out no longer runs for a slot
        // that has finished its handshake.
        QTest::qWait(1200);
        QVERIFY(peer->IsConnected());
        QCOMPARE(fServer->ConnectionsCount(), quint8(1));
        // The table grows from 10 to 12 slots, and slot 12, made after the setting was changed,
        // must report 1000 and not the default.
        fServer->SetMaxConnections(12); // new slots take the setting too
        QCOMPARE(fServer->GetConnection(12)->HandshakeTimeOut(), 1000);
    }

    // A workstation that never reads what it is sent: its slot is closed
    // and logged, and the socket with what it held is freed.
    void nonReadingPeerClosed() {
        TZYRRawPeer *peer = NewPeer();
        QVERIFY(peer && peer->HandShake(QStringLiteral("PC-1")));
        TZYRServerClientConnection *slot = WaitNew(1);
        QTRY_COMPARE(fReady.size(), 1);
        // Removes whatever the peer has attached to readyRead, and the one-byte read buffer below
        // keeps Qt from draining the socket by itself. The system's buffers then fill up, and the
        // unsent bytes pile up on the console's side.
        QObject::disconnect(peer->Socket(), &QTcpSocket::readyRead, nullptr, nullptr);
        peer->Socket()->setReadBufferSize(1);
        // Turns null when the socket object is deleted, which is how the test sees that its memory
        // was given back and not merely that the connection closed.
        QPointer<QTcpSocket> socket = slot->WinSocket();
        const QString text(60000, QLatin1Char('x'));
        // Ends as soon as a send is refused; 4000 rounds of 60000 characters, 240 million in all,
        // is only a stop against an endless loop. The body runs only after a send that succeeded,
        // so the socket still exists when it is read there.
        for (int i = 0; i < 4000 && slot->SendClientMessage(text); ++i) {
            // Holds after every accepted send: the backlog may not pass the limit even once before
            // the slot is closed.
            QVERIFY(socket->bytesToWrite() <= c_FrameMaxUnsent);
            QTest::qWait(1);
        }
        QTRY_VERIFY(!slot->Connected());
        QTRY_VERIFY(socket.isNull());
        QVERIFY(Log().contains(QStringLiteral("the workstation does not read them")));
    }

    // A workstation flooding bytes is read a bounded chunk at a time; the
    // others are answered in between.
    void floodingPeerReadInChunks() {
        // Connects first, so that WaitNew(1) below is the flooder's slot.
        TZYRRawPeer *flooder = NewPeer();
        TZYRRawPeer *peer = NewPeer();
        QVERIFY(flooder && flooder->HandShake(QStringLiteral("PC-1")));
        QVERIFY(peer && peer->HandShake(QStringLiteral("PC-2")));
        TZYRServerClientConnection *slot = WaitNew(1);
        int reads = 0;
        connect(slot->WinSocket(), &QTcpSocket::readyRead, this, [&reads]() { ++reads; });
        const qint64 flood = 4 * 1024 * 1024;
        // 4 MiB without a marker. Such bytes belong to no message and have to be thrown away as
        // they come, which is why the pending size stays below 64 at the end and the connection is
        // kept.
        flooder->SendRaw(QByteArray(flood, 'z'));
        peer->SendLines(CC(QStringLiteral("CLIENT_PING")));
        QVERIFY(!peer->WaitFor(QStringLiteral("CLIENT_PING"), 20000).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(flooder->Socket()->bytesToWrite() == 0, 20000);
        // If one read takes at most a chunk, the flood needs at least flood / chunk reads; with a
        // chunk of 64 KiB that would be 64. Fewer reads would mean that the console took more at
        // once and kept the other workstations waiting.
        QTRY_VERIFY(reads >= flood / c_FrameReadChunk);
        QVERIFY(slot->Reader()->Receiver().PendingSize() < 64);
        QVERIFY(flooder->IsConnected());
    }

    void pings() {
        TZYRRawPeer *peer = NewPeer();
        QVERIFY(peer && peer->HandShake(QStringLiteral("PC-1")));
        TZYRServerClientConnection *slot = WaitNew(1);
        QTRY_COMPARE(fReady.size(), 1);

        // The workstation's ping is echoed unchanged.
        int clientPings = 0;
        fServer->SetOnClientPing([&](QObject *, TZYRServerClientConnection *) { ++clientPings; });
        const QStringList ping = CC(QStringLiteral("CLIENT_PING"), {QStringLiteral("Extra=1")});
        peer->SendLines(ping);
        QCOMPARE(peer->WaitFor(QStringLiteral("CLIENT_PING")), ping);
        // No wait is needed: the console has handled the ping by the time its echo reaches the
        // peer.
        QCOMPARE(clientPings, 1);

        // Pinging off: the first tick stops the ping timer and sends nothing.
        QVERIFY(slot->PingTimer()->isActive());
        // Calls the tick directly with the slot's own timer instead of waiting out the interval.
        // The cast is needed because PingTimer() gives a const pointer.
        slot->Handler_Timer(const_cast<QTimer *>(slot->PingTimer()));
        QVERIFY(!slot->PingTimer()->isActive());
        QVERIFY(!peer->Has(QStringLiteral("SERVER_PING")));

        // Pinging on: echoed pings keep the connection beyond the time-out.
        // (a time-out a busy machine leaves room for: the echoes come from
        // this thread, which other work may hold up a while)
        fServer->SetServerPingInterval(40);
        fServer->SetServerPingTimeOut(1000);
        fServer->SetServerPingEnabled(true);
        QCOMPARE(fServer->ServerPingInterval(), 40u);
        QCOMPARE(fServer->ServerPingTimeOut(), 1000u);
        QElapsedTimer echoing;
        echoing.start();
        int echoed = 0;
        // 2500 ms is more than two time-outs of 1000 ms, so the connection can last through the
        // loop only if the echoes are counted as signs of life.
        while (echoing.elapsed() < 2500) {
            const QStringList serverPing = peer->WaitFor(QStringLiteral("SERVER_PING"), 1000);
            QCOMPARE(serverPing, CC(QStringLiteral("SERVER_PING")));
            peer->SendLines(serverPing);
            ++echoed;
        }
        // An interval of 40 ms would allow about 62 rounds; 5 is a low floor for a slow machine.
        QVERIFY(echoed >= 5);
        QVERIFY(peer->IsConnected());

        // Unanswered pings end the connection, although more pings went out
        // in the meantime.
        QVERIFY(peer->WaitDisconnected());
        // Bodies() keeps everything received, also what WaitFor() has taken. At least two pings
        // beyond the echoed ones shows that the time-out runs from the last answer: counted from
        // the last ping sent, each new ping would put it off for ever.
        QVERIFY(peer->Bodies().count(QStringLiteral("MessageID=CLIENT_CONNECTION\r\nMessageReason=SERVER_PING\r\n")) >=
                echoed + 2);
        QTRY_COMPARE(fGone.size(), 1);
        QTRY_VERIFY2(Log().contains(QStringLiteral("ServerClient shutdown connection (PC-1:127.0.0.1) because default ping "
                                              "timeout (pi=40 to=1000)")), qPrintable(Log()));
    }

    // The command column picks the case in commands(), and the other two give the frame expected
    // on the wire. Numbers here and in the switch must be changed together.
    void commands_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("close connection") << 0 << "cmdCLOSE_CLIENT_CONNECTION" << QStringList();
        QTest::newRow("close module") << 1 << "cmdCLOSE_CLIENT_MODULE" << QStringList();
        QTest::newRow("launch module") << 2 << "cmdLAUNCH_CLIENT_MODULE" << QStringList();
        QTest::newRow("close user connection") << 3 << "cmdCLOSE_USER_CONNECTION" << QStringList();
        QTest::newRow("close user session") << 4 << "cmdCLOSE_USER_SESSION" << QStringList();
        QTest::newRow("reboot") << 5 << "cmdREBOOT_WORKSTATION" << QStringList();
        QTest::newRow("shutdown") << 6 << "cmdSHUTDOWN_WORKSTATION" << QStringList();
        QTest::newRow("config") << 7 << "GET_CONFIG_LIST" << QStringList();
        QTest::newRow("apps") << 8 << "GET_RUNNING_APPLICATIONS_LIST" << QStringList();
        QTest::newRow("terminate") << 9 << "TERMINATE_APPLICATION"
                                   << QStringList{QStringLiteral("Handle=4242"), QStringLiteral("Notify=-1")};
        QTest::newRow("info") << 10 << "INFOMESSAGE" << QStringList{QStringLiteral("INFOMESSAGE=Fermeture à 22 h")};
        QTest::newRow("module hidden") << 11 << "cmdCLOSE_CLIENT_MODULE" << QStringList();
    }
    // Each console command must put exactly one frame on the wire, with the given reason and
    // fields and nothing more.
    void commands() {
        QFETCH(int, command);
        QFETCH(QString, reason);
        QFETCH(QStringList, fields);
        TZYRRawPeer *peer = NewPeer();
        QVERIFY(peer && peer->HandShake(QStringLiteral("PC-1")));
        TZYRServerClientConnection *slot = WaitNew(1);
        QTRY_COMPARE(fReady.size(), 1);
        switch (command) {
        case 0: slot->CommandCloseClientConnection(); break;
        case 1: slot->CommandCloseClientModule(); break;
        case 2: slot->CommandLaunchClientModule(); break;
        case 3: slot->CommandCloseUserConnection(); break;
        case 4: slot->CommandCloseUserSession(); break;
        case 5: slot->CommandRebootWorkStation(); break;
        case 6: slot->CommandShutdownWorkStation(); break;
        case 7: slot->RequestClientConfigList(); break;
        case 8: slot->RequestRunningApplications(); break;
        case 9: slot->TerminateApplication(4242, true); break;
        case 10: QVERIFY(slot->SendClientMessage(QStringLiteral("Fermeture à 22 h"))); break;
        case 11:
            // Setting the state the slot already has sends nothing. Setting the other one sends
            // the close-module command but leaves ShuttedDown() false: the flag follows what the
            // workstation reports, not what the console asked for.
            slot->SetShuttedDown(false); // already shown: nothing goes
            slot->SetShuttedDown(true);
            QVERIFY(!slot->ShuttedDown());
            break;
        }
        QCOMPARE(peer->WaitFor(reason), CC(reason, fields));
        // WaitFor() takes messages out of the waiting ones but not out of Bodies(), so the total
        // still shows a frame that should not have been sent.
        QVERIFY(peer->Bodies().size() == 3); // handshake, ready, the command
    }

    void configLists() {
        TZYRRawPeer *peer = NewPeer();
        QVERIFY(peer && peer->HandShake(QStringLiteral("PC-1")));
        TZYRServerClientConnection *slot = WaitNew(1);
        QTRY_COMPARE(fReady.size(), 1);
        // An empty list is left untouched. This matters because the call otherwise writes into the
        // caller's list.
        QStringList empty;
        slot->SendClientConfigList(empty);
        QVERIFY(empty.isEmpty());
        QStringList list{QStringLiteral("ClC_ServerPort=999")};
        slot->SendClientConfigList(list);
        // The two header lines are appended to the caller's own list, after the fields, and the
        // frame goes out in that order. A caller that sends the same list again has to expect the
        // added lines in it.
        QCOMPARE(list, (QStringList{QStringLiteral("ClC_ServerPort=999"), QStringLiteral("MessageID=CLIENT_CONNECTION"),
                                    QStringLiteral("MessageReason=SET_CONFIG_LIST")}));
        QCOMPARE(peer->WaitFor(QStringLiteral("SET_CONFIG_LIST")), list);
        slot->ClientConfig()->SetUICompanyName(QStringLiteral("Cyber Z"));
        slot->ApplyClientConfig();
        const QStringList applied = peer->WaitFor(QStringLiteral("SET_CONFIG_LIST"));
        QCOMPARE(ZYRLineValue(applied, QStringLiteral("ClC_UICN")), QStringLiteral("Cyber Z"));
        QCOMPARE(applied.last(), QStringLiteral("MessageReason=SET_CONFIG_LIST"));

        QStringList received;
        fServer->SetOnClientConfigListAvailable(
            [&](QObject *, TZYRServerClientConnection *, const QStringList &aList) { received = aList; });
        // An incoming list does two things: it updates the slot's configuration and is passed
        // whole to the handler, header lines included, so the first field is at index 2.
        peer->SendLines(CC(QStringLiteral("GET_CONFIG_LIST"), {QStringLiteral("ClC_UICN=Cyber Y"), QString()}));
        QTRY_COMPARE(slot->ClientConfig()->UICompanyName(), QStringLiteral("Cyber Y"));
        QCOMPARE(received.value(2), QStringLiteral("ClC_UICN=Cyber Y"));
    }

    void runningApplications() {
        TZYRRawPeer *peer = NewPeer();
        QVERIFY(peer && peer->HandShake(QStringLiteral("PC-1")));
        TZYRServerClientConnection *slot = WaitNew(1);
        QTRY_COMPARE(fReady.size(), 1);
        int lists = 0, kills = 0;
        bool askedBeforeKillEvent = false;
        fServer->SetOnClientAppsListAvailable([&](QObject *, TZYRServerClientConnection *) { ++lists; });
        // The console asks for a fresh list before it raises the kill event. When the handler
        // runs, that request may still sit unsent in the console's socket or already be with the
        // peer, so both places are checked.
        fServer->SetOnClientAppKillResult([&](QObject *, TZYRServerClientConnection *c) {
            ++kills;
            askedBeforeKillEvent = c->WinSocket()->bytesToWrite() > 0 || peer->Has(QStringLiteral("GET_RUNNING_APPLICATIONS_LIST"));
        });
        slot->RequestRunningApplications();
        // The numbers run 1, 2, 4. Reading stops at the first missing number, so the application
        // under 4 is not taken and the two lists keep the same length.
        peer->SendLines(CC(QStringLiteral("GET_RUNNING_APPLICATIONS_LIST"),
                           {QStringLiteral("Name1=Navigateur"), QStringLiteral("Handle1=11"), QStringLiteral("Name2=Jeu"),
                            QStringLiteral("Handle2=22"), QStringLiteral("Name4=Perdu"), QStringLiteral("Handle4=44")}));
        QTRY_COMPARE(lists, 1);
        QCOMPARE(slot->AppsNames(), (QStringList{QStringLiteral("Navigateur"), QStringLiteral("Jeu")}));
        QCOMPARE(slot->AppsHandles(), (QStringList{QStringLiteral("11"), QStringLiteral("22")}));
        slot->RequestRunningApplications();
        // A list without entries is a valid answer: it raises the event again and empties what the
        // slot held.
        peer->SendLines(CC(QStringLiteral("GET_RUNNING_APPLICATIONS_LIST")));
        QTRY_COMPARE(lists, 2);
        QVERIFY(slot->AppsNames().isEmpty());

        peer->SendLines(CC(QStringLiteral("TERMINATE_APPLICATION"), {QStringLiteral("Success=-1")}));
        QTRY_COMPARE(kills, 1);
        QVERIFY(slot->KillResult());
        QVERIFY(askedBeforeKillEvent);
        QVERIFY(!peer->WaitFor(QStringLiteral("GET_RUNNING_APPLICATIONS_LIST")).isEmpty());

        int states = 0;
        fServer->SetOnClientShutdownStateChange([&](QObject *, TZYRServerClientConnection *) { ++states; });
        // The state is accepted as the word True here, besides the -1 used in the other messages.
        peer->SendLines(CC(QStringLiteral("CLIENT_SHUTDOWN_STATE"), {QStringLiteral("NewState=True")}));
        QTRY_COMPARE(states, 1);
        QVERIFY(slot->ShuttedDown());

        QString info;
        fServer->SetOnClientConnectionInfoMessage(
            [&](QObject *, TZYRServerClientConnection *, const QString &aMsg) { info = aMsg; });
        // Header keys and values in lower case are matched as well, so the comparison of IDs and
        // reasons must stay blind to case.
        peer->SendLines({QStringLiteral("messageid=client_connection"), QStringLiteral("messagereason=infomessage"),
                         QStringLiteral("INFOMESSAGE=Bonjour")});
        QTRY_COMPARE(info, QStringLiteral("Bonjour"));
    }

    // Follows one slot through its life. Send() needs a connection, while SendClientMessage() also
    // needs the slot to be ready, so it still fails after SERVER_HANDSHAKE. Both report failure by
    // returning false.
    void sendNeedsConnection() {
        TZYRServerClientConnection *slot = fServer->GetConnection(1);
        QVERIFY(!slot->Send(QStringLiteral("MessageID=CLIENT_CONNECTION\r\n")));
        QVERIFY(!slot->SendClientMessage(QStringLiteral("x")));
        TZYRRawPeer *peer = NewPeer();
        QVERIFY(peer && !peer->WaitFor(QStringLiteral("SERVER_HANDSHAKE")).isEmpty());
        QVERIFY(WaitNew(1)->Send(QStringLiteral("MessageID=CLIENT_CONNECTION\r\n")));
        QVERIFY(!slot->SendClientMessage(QStringLiteral("x"))); // not ready yet
        peer->Close();
        QTRY_COMPARE(fGone.size(), 1);
        QVERIFY(!slot->Send(QStringLiteral("MessageID=CLIENT_CONNECTION\r\n")));
    }

    void resizingTheTable() {
        QList<TZYRRawPeer *> peers;
        for (int i = 0; i < 7; ++i) {
            peers.append(NewPeer());
            QVERIFY(peers.last() && !peers.last()->WaitFor(QStringLiteral("SERVER_HANDSHAKE")).isEmpty());
        }
        // All seven must have their slots before the table shrinks, or the count of closed
        // connections would depend on timing.
        QTRY_COMPARE(fNew.size(), 7);
        fServer->SetServerPingEnabled(true);
        // Shrinking to 4 removes slots 5 to 7 and closes their connections, while those in slots 1
        // to 4 go on. A pointer to a removed slot must not be used afterwards.
        fServer->SetMaxConnections(4);
        QCOMPARE(fServer->MaxConnections(), quint8(4));
        QCOMPARE(fServer->GetConnection(5), nullptr);
        QCOMPARE(fServer->ConnectionsCount(), quint8(4));
        for (int i = 4; i < 7; ++i)
            QVERIFY(peers[i]->WaitDisconnected());
        QVERIFY(peers[0]->IsConnected());

        fServer->SetMaxConnections(20);
        QCOMPARE(fServer->MaxConnections(), quint8(20));
        // The ping setting lives in the slots. Slot 1 survived the resizing and keeps it; slot 20
        // is new and starts with pinging off and its own default times, unlike the handshake
        // time-out, which new slots take over.
        QVERIFY(fServer->GetConnection(1)->ServerPingEnabled());
        QVERIFY(!fServer->GetConnection(20)->ServerPingEnabled());
        QCOMPARE(fServer->GetConnection(20)->GetServerPingInterval(), 120000u);
        QCOMPARE(fServer->GetConnection(20)->GetServerPingTimeOut(), 60000u);

        // With no slot left, the server's getters have nothing to read from and give fixed
        // fallback values, which differ from the defaults of a new slot. Listening goes on, but a
        // new connection finds no slot and is closed.
        fServer->SetMaxConnections(0);
        QCOMPARE(fServer->ServerPingInterval(), 10000u);
        QCOMPARE(fServer->ServerPingTimeOut(), 30000u);
        QVERIFY(!fServer->ServerPingEnabled());
        QVERIFY(!fServer->AutoDBUpdateSession());
        QVERIFY(peers[0]->WaitDisconnected());
        TZYRRawPeer *refused = NewPeer();
        QVERIFY(refused && refused->WaitDisconnected());
    }

    void closeAndPort() {
        int closed = 0, listens = 0;
        fServer->SetOnServerConnectionClosed([&](QObject *) { ++closed; });
        // Set after init() has opened the server, so the count of 1 further down comes from the
        // reopening alone.
        fServer->SetOnListen([&](QObject *) { ++listens; });
        const quint16 port = Port();
        fServer->SetServerPort(23456); // ignored while listening
        QCOMPARE(fServer->ServerPort(), 0);
        TZYRRawPeer *peer = NewPeer();
        QVERIFY(peer && !peer->WaitFor(QStringLiteral("SERVER_HANDSHAKE")).isEmpty());
        fServer->Close();
        QCOMPARE(closed, 1);
        QVERIFY(!fServer->Active());
        QVERIFY(peer->WaitDisconnected());
        QCOMPARE(fGone.size(), 1);
        // Closing a closed server does nothing, and the event is not raised a second time.
        fServer->Close();
        QCOMPARE(closed, 1);
        fServer->SetActive(true);
        QCOMPARE(listens, 1);
        QVERIFY(fServer->Active());
        QVERIFY(port != 0);
    }

    // A datagram sent to the discovery port is answered with the host name and the TCP port; a
    // host called pc listening on 40000 would answer pc:40000. The port named is the one really in
    // use, not the 0 that was configured, and closing the server ends discovery too.
    void discovery() {
        QVERIFY(fServer->DiscoveryActive());
        QUdpSocket udp;
        QVERIFY(udp.bind(QHostAddress(QHostAddress::LocalHost), 0));
        udp.writeDatagram(QByteArrayLiteral("where?"), QHostAddress(QHostAddress::LocalHost), fServer->DiscoveryListeningPort());
        QTRY_VERIFY(udp.hasPendingDatagrams());
        const QNetworkDatagram answer = udp.receiveDatagram();
        QCOMPARE(QString::fromUtf8(answer.data()), QHostInfo::localHostName() + QLatin1Char(':') + QString::number(Port()));
        fServer->Close();
        QVERIFY(!fServer->DiscoveryActive());
    }

    // Without a database every request is refused with its own text, and the
    // session reports still reach the slot's session.
    void userRequestsWithoutDatabase() {
        TZYRRawPeer *peer = NewPeer();
        QVERIFY(peer && peer->HandShake(QStringLiteral("PC-1")));
        TZYRServerClientConnection *slot = WaitNew(1);
        QTRY_COMPARE(fReady.size(), 1);
        int opens = 0;
        fServer->SetOnUserConnectionOpen([&](QObject *, TZYRServerClientConnection *) { ++opens; });
        const QStringList UC{QStringLiteral("MessageID=USER_CONNECTION")};
        // (a workstation has one login, ticket or recharge request under way)
        peer->SendLines(UC + QStringList{QStringLiteral("MessageReason=GET_ACCOUNT"), QStringLiteral("AccountName=bob"),
                                         QStringLiteral("AccountPassword=s3cret")});
        QCOMPARE(peer->WaitFor(QStringLiteral("GET_ACCOUNT")),
                 (QStringList{QStringLiteral("MessageID=USER_CONNECTION"), QStringLiteral("MessageReason=GET_ACCOUNT"),
                              QStringLiteral("Found=0"), QStringLiteral("Message=Objet base de données non assigné")}));
        peer->SendLines(UC + QStringList{QStringLiteral("MessageReason=GET_TICKET"), QStringLiteral("TicketCode=AB12")});
        QCOMPARE(ZYRLineValue(peer->WaitFor(QStringLiteral("GET_TICKET")), QStringLiteral("Message")),
                 QStringLiteral("Objet base de données non assigné"));
        // Four frames in a single write: a recharge, a new account and two session reports. The
        // answers to the first two are collected below.
        QByteArray bytes;
        bytes += TZYRRawPeer::Frame(UC + QStringList{QStringLiteral("MessageReason=ADD_CREDIT"), QStringLiteral("ReloadCode=CD34")});
        TZYRUserAccount account;
        account.SetAccountName(QStringLiteral("new"));
        // The account's fields come before the ID and reason lines, so the console has to find
        // those two wherever they stand in a body.
        bytes += TZYRRawPeer::Frame(account.SaveToStringList() + UC + QStringList{QStringLiteral("MessageReason=CREATE_ACCOUNT")});
        bytes += TZYRRawPeer::Frame(UC + QStringList{QStringLiteral("MessageReason=SESSION_UPDATE"), QStringLiteral("CreditValue=120")});
        // This is the body that ends up in the log as not recognized. It carries a password for
        // that purpose: the logged copy must show *** in place of hidden.
        bytes += TZYRRawPeer::Frame(UC + QStringList{QStringLiteral("MessageReason=SESSION_STOPPED"), QStringLiteral("CreditValue=5"),
                                                     QStringLiteral("AccountPassword=hidden")});
        peer->SendRaw(bytes);
        // A refused recharge answers under GET_TICKET.
        QCOMPARE(peer->WaitFor(QStringLiteral("GET_TICKET")),
                 (QStringList{QStringLiteral("MessageID=USER_CONNECTION"), QStringLiteral("MessageReason=GET_TICKET"),
                              QStringLiteral("Found=0"), QStringLiteral("Message=Objet base données données non assigné")}));
        QCOMPARE(ZYRLineValue(peer->WaitFor(QStringLiteral("CREATE_ACCOUNT")), QStringLiteral("Message")),
                 QStringLiteral("Objet base de données non assignée"));
        // The open event is raised for two of the messages although no user ended up connected, so
        // a handler must look at the user connection's state for itself.
        QCOMPARE(opens, 2);
        QCOMPARE(slot->UserConnection()->Session()->Credit()->CreditValue(), 120u);
        QVERIFY(!slot->UserConnection()->Connected());
        QTRY_VERIFY(Log().contains(QStringLiteral("Message not recognized : MessageID=USER_CONNECTION")));
        QVERIFY(Log().contains(QStringLiteral("AccountPassword=***")));
        QVERIFY(!Log().contains(QStringLiteral("hidden")));
        fServer->SetOnUserConnectionOpen(nullptr);
    }

    // Rows of raw text and the text that may be logged. Only the value is replaced; keys, other
    // lines and the line ends have to come through unchanged.
    void maskSecrets_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("masked");
        QTest::newRow("request") << "MessageID=USER_CONNECTION\r\nAccountName=bob\r\nAccountPassword=s3cret\r\n"
                                 << "MessageID=USER_CONNECTION\r\nAccountName=bob\r\nAccountPassword=***\r\n";
        // The record form has its own keys for the password and the secret answer. A value reaches
        // from the first = to the end of the line, so p=w is masked whole and leaves no =w behind.
        QTest::newRow("record") << "UAt_APw=p=w\r\nUAt_SAw=Médor\r\nUAt_ANm=bob"
                                << "UAt_APw=***\r\nUAt_SAw=***\r\nUAt_ANm=bob";
        QTest::newRow("nothing") << "CreditValue=12" << "CreditValue=12";
        // A carriage return alone also ends a line: the masking stops there and B=1 survives.
        QTest::newRow("lone CR") << "MessageID=X\rUAt_APw=pw\rB=1" << "MessageID=X\rUAt_APw=***\rB=1";
        // A line without = has no value to hide and is kept, even though it names a password. In
        // the next line y=z is masked as one value.
        QTest::newRow("lone LF, no =") << "a\nPassword x\nSecretAnswer=y=z\n" << "a\nPassword x\nSecretAnswer=***\n";
    }
    void maskSecrets() {
        QFETCH(QString, text);
        QFETCH(QString, masked);
        QCOMPARE(ZYRMaskSecrets(text), masked);
    }
};

// The tests need an event loop for sockets and timers but no display, so a main without GUI will
// do. The moc file is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_GUILESS_MAIN(TstServerConnection)
#include "tst_serverconnection.moc"
