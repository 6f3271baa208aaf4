// The workstation's end of the link over the loopback: a real workstation
// connection against a raw console that sends the bytes the console sends.
// Everything that would touch the machine goes to the platform fake.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "ZYRClientConfig.h"
#include "ZYRClientConnection.h"
#include "ZYRClientRig.h"
#include "ZYRCredit.h"
#include "ZYRErrorLogger.h"
#include "ZYRFakePlatform.h"
#include "ZYRFraming.h"
#include "ZYRLocalAccount.h"
#include "ZYRUserAccount.h"
#include "ZYRMachine.h"
#include "ZYRRawConsole.h"
#include "ZYRRawPeer.h"
#include "ZYRTestRegistry.h"
#include "ZYRServerTimerSync.h"
#include "ZYRUserConnection.h"
#include "ZYRUserSession.h"

// Drives a real workstation connection over the loopback against a raw console, and checks what
// reaches the wire, the program's callbacks and the error log. init() builds the rig and hooks
// callbacks that append to fEvents, so a test can compare the order of events and not just their
// presence. A test brings the link up with Connect() or ConnectReady(), sends a message through
// fConsole, then waits for the answer or the event. Timer ticks are given by hand through
// Handler_Timer, so a ping test does not last as long as the ping interval. cleanup() takes the
// rig down again.
class TstClientConnection : public QObject, public TZYRClientRig {
    Q_OBJECT

    QStringList fEvents;

    void Record(const char *aName) { fEvents.append(QString::fromLatin1(aName)); }
    // Waits for both ends, since the console's accept and the client's own connected state come
    // from separate events and neither implies the other. No handshake is sent, so the link stays
    // connected but not ready, which is the stage several tests need.
    bool Connect() {
        fClient->OpenConnection();
        return fConsole->WaitConnected() && QTest::qWaitFor([this]() { return fClient->Connected(); }, 5000);
    }
    // Adds the handshake to Connect() and waits until the client itself reports ready. The &&
    // order matters: the console can send its handshake only on a link it has accepted. It may be
    // called again once a link has ended, as the drop and time-out tests do.
    bool ConnectReady() {
        return Connect() && fConsole->HandShake() && QTest::qWaitFor([this]() { return fClient->Ready(); }, 5000);
    }
    // Drops the const from a timer the connection hands out, so a test can start it or pass it to
    // Handler_Timer. Which timer is passed decides what the handler does: the ping timer sends a
    // ping, the time-out timer ends the wait.
    QTimer *Timer(const QTimer *t) { return const_cast<QTimer *>(t); }

private slots:
    void init() {
        StartRig();
        fClient->SetServerAddress(QStringLiteral("127.0.0.1"));
        fClient->Machine()->SetMachineName(QStringLiteral("POSTE-07"));
        // The test object lives through the whole run, so events of the previous test would
        // otherwise spoil the exact list comparisons.
        fEvents.clear();
        fClient->SetOnConnect([this](QObject *) { Record("connect"); });
        fClient->SetOnDisconnect([this](QObject *) { Record("disconnect"); });
        // This callback also fires when the console refuses, so the state at the moment of the
        // call is recorded. readyRefused() waits for the "not ready" form.
        fClient->SetOnReady([this](QObject *) { fEvents.append(fClient->Ready() ? "ready" : "not ready"); });
        fClient->SetOnUserConnectionClose([this](QObject *) { Record("user close"); });
        // The stored session is kept in the configuration, not in the connection. One left over
        // from another test would be sent to the console as soon as the link is ready, and show up
        // among the messages a test waits for.
        TZYRClientConfig().setStoredSession(QString());
    }

    void cleanup() { StopRig(); }

    void defaults() {
        TZYRClientConnection c;
        QCOMPARE(c.Connected(), false);
        QCOMPARE(c.Ready(), false);
        QCOMPARE(c.ServerPort(), 12345);
        QCOMPARE(c.ServerAddress(), QString());
        QCOMPARE(c.ClientPingEnabled(), false);
        QCOMPARE(c.ClientPingInterval(), 120000u);
        QCOMPARE(c.ClientPingTimeOut(), 60000u);
        QVERIFY(c.UserConnection());
        // The session must share the connection's server time object. With two objects, the date
        // that the console gives in its handshake would reach one and not the other.
        QCOMPARE(c.UserConnection()->Session()->STimer(), c.ServerTime());
        QVERIFY(!c.PingTimer()->isActive());
    }

    // A user connection put in place is followed while it is in use, and no
    // longer once replaced; the own one is followed whatever happens.
    void replacedUserConnectionIsFollowedWhileInUse() {
        TZYRClientConnection c;
        QList<QObject *> starts;
        connect(&c, &TZYRClientConnection::UserSessionStart, this, [&starts](QObject *s) { starts.append(s); });
        // Closes first, so the helper also works on a session that is already open, and gives it
        // credit to run on. QVERIFY inside a lambda leaves only the lambda: a failure is recorded,
        // but the test goes on.
        auto start = [](TZYRUserConnection *u) {
            u->Session()->Close();
            u->Session()->Credit()->SetCreditValue(60);
            QVERIFY(u->Session()->Open());
        };
        TZYRUserConnection *own = c.UserConnection();
        auto *other = new TZYRUserConnection;
        c.SetUserConnection(other);
        // The connection becomes the parent of the object it is given, so the test does not delete
        // it. The object must also survive its own replacement, since it is started again further
        // down.
        QCOMPARE(other->parent(), &c);
        start(other);
        QCOMPARE(starts, (QList<QObject *>{other->Session()}));
        c.SetUserConnection(other); // the same one again is followed once
        start(other);
        // One event for each of the two starts. Had the second SetUserConnection(other) hooked the
        // signal again, the second start alone would have added two and the size would be 3.
        QCOMPARE(starts.size(), 2);
        // Null does not leave the connection without a user connection: it puts the built-in one
        // back.
        c.SetUserConnection(nullptr);
        QCOMPARE(c.UserConnection(), own);
        start(other);
        QCOMPARE(starts.size(), 2);
        start(own);
        QCOMPARE(starts.last(), own->Session());
        other->Session()->Close();
        own->Session()->Close();
    }

    void handshakeAndReady() {
        QStringList handShakeInfos;
        // Set before connecting, because the handshake callback is handed this list when the
        // console's handshake comes in.
        fClient->ClientInfos() = QStringList{QStringLiteral("Seat=7")};
        fClient->SetOnHandShake([&](QObject *, QStringList &aInfos) { handShakeInfos = aInfos; });
        QVERIFY(Connect());
        QCOMPARE(fEvents, QStringList{"connect"});
        fConsole->SendCC(QStringLiteral("SERVER_HANDSHAKE"),
                         {QStringLiteral("SvrVersion=2.3"), QStringLiteral("SvrProtocolVersion=0.4"),
                          QStringLiteral("SvrDateTime=14/03/2027 10:20:30"), QStringLiteral("NFOS_CompanyName=Cyber Soleil"),
                          QStringLiteral("Nfos_Town=Lomé")});
        const QStringList hs = fConsole->WaitFor(QStringLiteral("CLIENT_HANDSHAKE"));
        QVERIFY(!hs.isEmpty());
        QCOMPARE(hs[0], QStringLiteral("MessageID=CLIENT_CONNECTION"));
        QCOMPARE(ZYRLineValue(hs, QStringLiteral("Mcn_MNm")), QStringLiteral("POSTE-07"));
        QVERIFY(ZYRLineValue(hs, QStringLiteral("Infos_Seat")).isEmpty()); // client infos are never sent
        // The callback receives the local list, although none of it goes out on the wire.
        QCOMPARE(handShakeInfos, QStringList{QStringLiteral("Seat=7")});
        // The prefix is matched in either case and cut off: NFOS_CompanyName and Nfos_Town become
        // CompanyName and Town. The Svr lines of the same message stay out of the list, and the
        // accented letter must survive the trip.
        QCOMPARE(fClient->ServerInfos(), (QStringList{QStringLiteral("CompanyName=Cyber Soleil"), QStringLiteral("Town=Lomé")}));
        // The wire format is day first. 14 cannot be a month, so a swap of day and month fails
        // here instead of passing unnoticed.
        const QDateTime expected(QDate(2027, 3, 14), QTime(10, 20, 30));
        QCOMPARE(fClient->ServerTime()->sDateTime(), expected);
        QCOMPARE(fClient->UserConnection()->Session()->STimer()->sDateTime(), expected);
        // The handshake alone does not make the link ready; that takes a SERVER_READY that
        // accepts.
        QVERIFY(!fClient->Ready());

        // The value -1 stands for yes. readyRefused() sends the same message without this line and
        // the link is closed.
        fConsole->SendCC(QStringLiteral("SERVER_READY"), {QStringLiteral("ReadyValue=-1")});
        const QStringList ready = fConsole->WaitFor(QStringLiteral("CLIENT_READY"));
        QVERIFY(!ready.isEmpty());
        // The first four lines are fixed in content and order. The port line is looked for
        // anywhere after that, and its value is read from the configuration because it depends on
        // the settings in force.
        QCOMPARE(ready.mid(0, 4), (QStringList{QStringLiteral("MessageID=CLIENT_CONNECTION"), QStringLiteral("MessageReason=CLIENT_READY"),
                                               QStringLiteral("ReadyValue=-1"), QStringLiteral("ShutdownState=0")}));
        QVERIFY(ready.contains(QStringLiteral("ClC_SPt=") + QString::number(TZYRClientConfig().ServerPort())));
        QVERIFY(fClient->Ready());
        QCOMPARE(fEvents, (QStringList{"connect", "ready"}));
        QVERIFY(fClient->PingTimer()->isActive()); // runs from the ready step; sends only when enabled
    }

    void badHandshakeDateIsNotAnswered() {
        QVERIFY(Connect());
        fConsole->SendCC(QStringLiteral("SERVER_HANDSHAKE"), {QStringLiteral("SvrDateTime=soon")});
        // Serves as a fence. Messages are handled in order on one stream, so an answer to the bad
        // handshake would arrive before this echo. Once the echo is in, the absence of
        // CLIENT_HANDSHAKE can be checked without a blind wait. It also shows that a bad date
        // leaves the link usable.
        fConsole->SendCC(QStringLiteral("SERVER_PING"));
        QVERIFY(!fConsole->WaitFor(QStringLiteral("SERVER_PING")).isEmpty());
        QVERIFY(!fConsole->Has(QStringLiteral("CLIENT_HANDSHAKE")));
        QVERIFY(Log().contains(QStringLiteral("ClientConnection_MsgIDDefaultHandler")));
    }

    void readyRefused() {
        QVERIFY(Connect());
        // Without a ReadyValue line the message counts as a refusal.
        fConsole->SendCC(QStringLiteral("SERVER_READY"));
        QVERIFY(QTest::qWaitFor([this]() { return fEvents.contains("not ready"); }, 5000));
        // The link is taken down before the ready callback runs, so a program that reacts to "not
        // ready" already finds the connection closed and may decide what to do next.
        QCOMPARE(fEvents, (QStringList{"connect", "disconnect", "not ready"}));
        QVERIFY(!fClient->Connected());
        QVERIFY(fConsole->WaitDisconnected());
        QVERIFY(Log().contains(QStringLiteral(";Authentication sequence aborted by server::;ZYRClientConnection;"
                                              "TZYRCustomClientConnection.DefaultHandler_ClientConnection_msgid;Log;")));
        QVERIFY(!fConsole->Has(QStringLiteral("CLIENT_READY")));
    }

    // The event column must hold the same words that the handlers in commands() record.
    void commands_data() {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("event");
        QTest::newRow("hide module") << "cmdCLOSE_CLIENT_MODULE" << "close module";
        QTest::newRow("show module") << "cmdLAUNCH_CLIENT_MODULE" << "launch module";
        QTest::newRow("reboot") << "cmdREBOOT_WORKSTATION" << "reboot";
        QTest::newRow("shutdown") << "cmdSHUTDOWN_WORKSTATION" << "shutdown";
        // Reasons are matched without regard to case.
        QTest::newRow("lower case") << "cmdreboot_workstation" << "reboot";
    }
    void commands() {
        QFETCH(QString, reason);
        QFETCH(QString, event);
        fClient->SetOnQueryCloseClientModule([this](QObject *) { Record("close module"); });
        fClient->SetOnQueryLaunchClientModule([this](QObject *) { Record("launch module"); });
        fClient->SetOnQueryRebootWorkStation([this](QObject *) { Record("reboot"); });
        fClient->SetOnQueryShutdownWorkStation([this](QObject *) { Record("shutdown"); });
        QVERIFY(ConnectReady());
        // Drops the "connect" and "ready" entries, so the exact comparison below also proves that
        // none of the other three handlers was called.
        fEvents.clear();
        fConsole->SendCC(reason);
        QVERIFY(QTest::qWaitFor([this]() { return !fEvents.isEmpty(); }, 5000));
        QCOMPARE(fEvents, QStringList{event});
        // The program decides: the component itself never ends the machine.
        QVERIFY(fPlatform->Exits.isEmpty());
        QVERIFY(fClient->Connected());
    }

    // The workstation does the closing here: the console sends one line and then watches the link
    // end. The client's own state can therefore be checked at once, without another wait.
    void closeConnectionCommand() {
        QVERIFY(ConnectReady());
        fConsole->SendCC(QStringLiteral("cmdCLOSE_CLIENT_CONNECTION"));
        QVERIFY(fConsole->WaitDisconnected());
        QVERIFY(!fClient->Connected());
        QVERIFY(!fClient->Ready());
        QVERIFY(fEvents.contains("disconnect"));
        QVERIFY(Log().contains(QStringLiteral("Server sends the command to shutdown connection")));
    }

    void serverPingIsEchoed() {
        int pings = 0;
        fClient->SetOnServerPing([&](QObject *) { ++pings; });
        QVERIFY(ConnectReady());
        // X=1 means nothing to the protocol. It is there to show that the echo repeats what came
        // in and is not a message built anew from the known lines.
        const QByteArray frame = TZYRRawConsole::Frame(
            {QStringLiteral("MessageID=CLIENT_CONNECTION"), QStringLiteral("MessageReason=SERVER_PING"), QStringLiteral("X=1")});
        fConsole->SendRaw(frame);
        QVERIFY(!fConsole->WaitFor(QStringLiteral("SERVER_PING")).isEmpty());
        // The marker #ZYR2_SC_DATA# is 14 bytes long, so mid(14) leaves the body, which must come
        // back identical.
        QVERIFY(fConsole->Bodies().last() == ZYRFraming::DecodeText(frame.mid(14)));
        QCOMPARE(pings, 1);
    }

    // The console's ping, cut anywhere (inside the marker, a line, a line
    // end, after its header), is echoed once and unchanged: every line of
    // its frame.
    void serverPingEchoedWholeAtAnyCut() {
        QVERIFY(ConnectReady());
        // Replaces the reader's clock, so the test and not the machine's speed decides when enough
        // quiet time has gone by. It starts at 0 and moves on by 200 a round.
        qint64 now = 0;
        fClient->Reader()->SetClock([&now]() { return now; });
        int reads = 0;
        // Counts the arrivals at the client's socket. TCP may join two writes that follow closely,
        // and then the cut would not be tested at all, so the second piece waits until the first
        // has been seen.
        connect(fClient->Socket(), &QTcpSocket::readyRead, this, [&reads]() { ++reads; });
        const QStringList ping{QStringLiteral("MessageID=CLIENT_CONNECTION"), QStringLiteral("MessageReason=SERVER_PING"),
                               QStringLiteral("Stamp=17:02:33"), QStringLiteral("Note=é=1")};
        const QByteArray frame = TZYRRawConsole::Frame(ping);
        // Runs from 1 to size - 1, so neither piece is empty. An empty piece would raise no
        // readyRead, and the wait for it would fail.
        for (int cut = 1; cut < frame.size(); ++cut) {
            const int before = reads;
            fConsole->SendRaw(frame.left(cut));
            QTRY_VERIFY(reads > before);
            fConsole->SendRaw(frame.mid(cut));
            // The second piece must be in before the clock moves. Otherwise the reader could take
            // the pause for the end of a message that is still half way.
            QTRY_VERIFY(reads > before + 1);
            now += 200; // quiet long enough, even after a cut line
            // WaitFor takes the message it returns, so the Has() after it finds a second echo if
            // there is one.
            QCOMPARE(fConsole->WaitFor(QStringLiteral("SERVER_PING")), ping);
            QVERIFY2(!fConsole->Has(QStringLiteral("SERVER_PING")), qPrintable(QStringLiteral("cut at %1").arg(cut)));
        }
    }

    // Three ways for a ping to end: the default closing, the program's own handler in its place,
    // and an echo in time. The two flags are never set together, since an echo leaves no time-out
    // to handle.
    void clientPing_data() {
        QTest::addColumn<bool>("handler");
        QTest::addColumn<bool>("echo");
        QTest::newRow("no echo closes") << false << false;
        QTest::newRow("handler instead") << true << false;
        QTest::newRow("echo stops the wait") << false << true;
    }
    void clientPing() {
        QFETCH(bool, handler);
        QFETCH(bool, echo);
        int timeouts = 0;
        // Hooked only for its own row, because the mere presence of a handler replaces the default
        // closing of the link.
        if (handler)
            fClient->SetOnClientPingTimeOut([&](QObject *) { ++timeouts; });
        QVERIFY(ConnectReady());
        fClient->SetClientPingEnabled(true);
        QVERIFY(fClient->PingTimer()->isActive());
        // Gives the tick by hand. The default interval is 120000, far too long to wait for in a
        // test.
        fClient->Handler_Timer(Timer(fClient->PingTimer()));
        QVERIFY(!fConsole->WaitFor(QStringLiteral("CLIENT_PING")).isEmpty());
        QVERIFY(fClient->PingTimeOutTimer()->isActive());
        if (echo) {
            // The console answers by sending back the same reason, and that stops the wait.
            fConsole->SendCC(QStringLiteral("CLIENT_PING"));
            QVERIFY(QTest::qWaitFor([this]() { return !fClient->PingTimeOutTimer()->isActive(); }, 5000));
            QVERIFY(fClient->Connected());
            return;
        }
        // Gives the time-out tick by hand. The timer stops in both remaining rows, but the link is
        // closed only where no handler is set.
        fClient->Handler_Timer(Timer(fClient->PingTimeOutTimer()));
        QVERIFY(!fClient->PingTimeOutTimer()->isActive());
        if (handler) {
            QCOMPARE(timeouts, 1);
            QVERIFY(fClient->Connected());
        } else {
            QVERIFY(!fClient->Connected());
            QVERIFY(fConsole->WaitDisconnected());
            QVERIFY(Log().contains(QStringLiteral("Connection shutted down because timeout default handler (pi=120000 to=60000);"
                                                  "ZYRCLientConnection;TZYRCustomClientConnection.DoClientPingTimeOut;Log;")));
        }
    }

    // The ping of a link that ended does not outlive it.
    void pingTimeOutStopsAtDisconnection() {
        QVERIFY(ConnectReady());
        fClient->SetClientPingEnabled(true);
        fClient->Handler_Timer(Timer(fClient->PingTimer()));
        QVERIFY(!fConsole->WaitFor(QStringLiteral("CLIENT_PING")).isEmpty());
        QVERIFY(fClient->PingTimeOutTimer()->isActive());
        fConsole->Drop();
        QTRY_VERIFY(!fClient->Connected());
        // A wait left running would fire later, against whatever link is open by then, and close
        // it for a ping that was never sent on it.
        QVERIFY(!fClient->PingTimeOutTimer()->isActive());
    }

    // A console that accepts and never speaks: the workstation closes the
    // link after the handshake time-out, and can connect again.
    void silentConsoleClosedAfterHandshakeTimeOut() {
        QCOMPARE(fClient->HandshakeTimeOut(), c_HandshakeTimeOut);
        // (short, and yet room for the next handshake on a busy machine)
        fClient->SetHandshakeTimeOut(1000);
        QVERIFY(Connect());
        QTRY_VERIFY_WITH_TIMEOUT(!fClient->Connected(), 20000);
        QVERIFY(!fClient->Ready());
        QVERIFY(Log().contains(QStringLiteral("Connection closed: the console did not complete the handshake within 1000 ms")));
        QVERIFY(ConnectReady());
        // Waits longer than the 1000 ms limit, with the event loop running. If completing the
        // handshake did not stop the timer, the link would be closed within this time.
        QTest::qWait(1200);
        QVERIFY(fClient->Ready());
    }

    // A console that never reads: what waits to be written stays bounded,
    // the link is closed and logged.
    void nonReadingConsoleClosed() {
        QVERIFY(ConnectReady());
        QTcpSocket *console = fConsole->Socket();
        // Takes away the console's own reader, which would otherwise keep emptying the socket.
        QObject::disconnect(console, &QTcpSocket::readyRead, nullptr, nullptr);
        // With a buffer of one byte Qt stops taking data from the system. The system's buffers
        // then fill up, TCP holds the sender back, and the unsent bytes gather in the client's
        // socket. A size of 0 would mean no limit at all.
        console->setReadBufferSize(1);
        const QString text(60000, QLatin1Char('x'));
        // Up to 4000 messages of 60000 characters, 240 million in all, to go well past what the
        // system's buffers take. The loop ends as soon as SendServerMessage refuses.
        for (int i = 0; i < 4000 && fClient->SendServerMessage(text); ++i) {
            QVERIFY(fClient->Socket()->bytesToWrite() <= c_FrameMaxUnsent);
            // Lets the event loop run so the socket can really write; without it the bytes would
            // pile up even with a console that reads.
            QTest::qWait(1);
        }
        QTRY_VERIFY(!fClient->Connected());
        // The backlog is thrown away. A closing that first tried to write it out would never end
        // against a console that does not read.
        QCOMPARE(fClient->Socket()->bytesToWrite(), qint64(0));
        QVERIFY(Log().contains(QStringLiteral("the console does not read them")));
    }

    void pingsOffOrNotReady() {
        QVERIFY(Connect());
        fClient->SetClientPingEnabled(true);
        fClient->Handler_Timer(Timer(fClient->PingTimer())); // not ready: nothing
        fClient->SetClientPingEnabled(false);
        QVERIFY(!fClient->PingTimer()->isActive());
        // Started directly on the timer, past the connection's own setting, so the next tick
        // arrives with pings switched off.
        Timer(fClient->PingTimer())->start();
        fClient->Handler_Timer(Timer(fClient->PingTimer())); // off: the timer stops
        QVERIFY(!fClient->PingTimer()->isActive());
        // Null is neither of the two timers and must be ignored.
        fClient->Handler_Timer(nullptr);
        // The same fence as in badHandshakeDateIsNotAnswered(): a CLIENT_PING sent by one of the
        // ticks above would have arrived before this echo.
        fConsole->SendCC(QStringLiteral("SERVER_PING"));
        fConsole->WaitFor(QStringLiteral("SERVER_PING"));
        QVERIFY(!fConsole->Has(QStringLiteral("CLIENT_PING")));
    }

    void secretQuestionsAndInfoMessages() {
        int available = 0;
        QStringList infos;
        fClient->SetOnSecretQuestionListAvailable([&](QObject *) { ++available; });
        fClient->SetOnInfoMessage([&](QObject *, const QString &aMsg) { infos.append(aMsg); });
        // Refused without a link, and not kept for later: the INFOMESSAGE read at the end of this
        // test is the second text.
        QVERIFY(!fClient->SendServerMessage(QStringLiteral("not yet")));
        QVERIFY(ConnectReady());
        fClient->RequestSQList();
        QVERIFY(!fConsole->WaitFor(QStringLiteral("GET_SECRETQUESTIONS_LIST")).isEmpty());
        // The questions are bare lines, not names with values. The second holds an equals sign and
        // must still come through whole.
        fConsole->SendCC(QStringLiteral("GET_SECRETQUESTIONS_LIST"),
                         {QStringLiteral("Nom de votre chien ?"), QStringLiteral("Ville natale = ?")});
        QVERIFY(QTest::qWaitFor([&]() { return available == 1; }, 5000));
        QCOMPARE(fClient->SecretQuestionList(), (QStringList{QStringLiteral("Nom de votre chien ?"), QStringLiteral("Ville natale = ?")}));
        // An answer without questions is an answer too: the callback fires again, and the two
        // earlier questions are dropped.
        fConsole->SendCC(QStringLiteral("GET_SECRETQUESTIONS_LIST"));
        QVERIFY(QTest::qWaitFor([&]() { return available == 2; }, 5000));
        QVERIFY(fClient->SecretQuestionList().isEmpty());

        fConsole->SendCC(QStringLiteral("INFOMESSAGE"), {QStringLiteral("INFOMESSAGE=Fermeture à 22h")});
        QVERIFY(QTest::qWaitFor([&]() { return !infos.isEmpty(); }, 5000));
        QCOMPARE(infos, QStringList{QStringLiteral("Fermeture à 22h")});
        QVERIFY(fClient->SendServerMessage(QStringLiteral("Imprimante en panne")));
        const QStringList msg = fConsole->WaitFor(QStringLiteral("INFOMESSAGE"));
        QCOMPARE(ZYRLineValue(msg, QStringLiteral("INFOMESSAGE")), QStringLiteral("Imprimante en panne"));
    }

    void configLists() {
        // A separate configuration object works on the same settings as the connection. What is
        // written here shows in the reply, and what the console sets can be read back here.
        TZYRClientConfig config;
        config.SetUITown(QStringLiteral("Kara"));
        QVERIFY(ConnectReady());
        fConsole->SendCC(QStringLiteral("GET_CONFIG_LIST"));
        const QStringList reply = fConsole->WaitFor(QStringLiteral("GET_CONFIG_LIST"));
        QCOMPARE(ZYRLineValue(reply, QStringLiteral("ClC_UITwn")), QStringLiteral("Kara"));
        // Settings from the console, header last.
        fConsole->SendLines({QStringLiteral("ClC_UITwn=Sokodé"), QStringLiteral("MessageID=CLIENT_CONNECTION"),
                             QStringLiteral("MessageReason=SET_CONFIG_LIST")});
        QVERIFY(QTest::qWaitFor([&]() { return config.UITown() == QStringLiteral("Sokodé"); }, 5000));
    }

    void runningApplicationsAndTermination() {
        // The first number is the handle that goes on the wire as Handle1, the title goes out as
        // Name1, and the last number is what Exists() is asked about once a program is ended.
        fPlatform->AddWindow({11, QStringLiteral("IEFrame"), QStringLiteral("Accueil - Navigateur"), 501});
        fPlatform->AddWindow({12, QStringLiteral("gedit"), QStringLiteral("notes.txt"), 502});
        TZYRFakePlatform::TWindow tool{13, QStringLiteral("panel"), QStringLiteral("Palette"), 503};
        tool.ToolWindow = true; // not a program of its own
        fPlatform->AddWindow(tool);
        QStringList infos;
        fClient->SetOnInfoMessage([&](QObject *, const QString &aMsg) { infos.append(aMsg); });
        QVERIFY(ConnectReady());
        fConsole->SendCC(QStringLiteral("GET_RUNNING_APPLICATIONS_LIST"));
        const QStringList list = fConsole->WaitFor(QStringLiteral("GET_RUNNING_APPLICATIONS_LIST"));
        QCOMPARE(ZYRLineValue(list, QStringLiteral("Name1")), QStringLiteral("Accueil - Navigateur"));
        QCOMPARE(ZYRLineValue(list, QStringLiteral("Handle1")), QStringLiteral("11"));
        QCOMPARE(ZYRLineValue(list, QStringLiteral("Name2")), QStringLiteral("notes.txt"));
        // A missing line reads as an empty string. The numbering stops at 2 because the tool
        // window was left out.
        QCOMPARE(ZYRLineValue(list, QStringLiteral("Handle3")), QString());

        // A browser window is asked to close; its program is not ended.
        fConsole->SendCC(QStringLiteral("TERMINATE_APPLICATION"), {QStringLiteral("Handle=11"), QStringLiteral("Notify=-1")});
        QCOMPARE(ZYRLineValue(fConsole->WaitFor(QStringLiteral("TERMINATE_APPLICATION")), QStringLiteral("Success")),
                 QStringLiteral("-1"));
        QCOMPARE(fPlatform->Closed, QList<ZYRPlatform::TZYRWindowHandle>{11});
        QCOMPARE(infos, QStringList{c_ApplicationClosedByServer});
        // Another program is ended, without notice.
        fConsole->SendCC(QStringLiteral("TERMINATE_APPLICATION"), {QStringLiteral("Handle=12"), QStringLiteral("Notify=0")});
        QCOMPARE(ZYRLineValue(fConsole->WaitFor(QStringLiteral("TERMINATE_APPLICATION")), QStringLiteral("Success")),
                 QStringLiteral("-1"));
        QVERIFY(!fPlatform->Exists(502));
        // Still the one notice from the browser window, since this request came with Notify=0.
        QCOMPARE(infos.size(), 1);
        // Not a number, or no handle: handle 0, nothing closed, answered.
        const QList<ZYRPlatform::TZYRWindowHandle> closedBefore = fPlatform->Closed;
        // Each text would hit something under a looser reading. 18446744073709551617 is 2^64 + 1
        // and would wrap round to 1, 0x0B is 11 in hexadecimal, the handle of the browser window,
        // and -1 would turn into a huge unsigned handle.
        for (const char *noHandle : {"abc", "-1", "18446744073709551617", "0x0B"}) {
            fConsole->SendCC(QStringLiteral("TERMINATE_APPLICATION"),
                             {QStringLiteral("Handle=") + QLatin1String(noHandle), QStringLiteral("Notify=-1")});
            QCOMPARE(ZYRLineValue(fConsole->WaitFor(QStringLiteral("TERMINATE_APPLICATION")), QStringLiteral("Success")),
                     QStringLiteral("0"));
        }
        QCOMPARE(fPlatform->Closed, closedBefore);
        // A window that the last list did not show is not touched.
        fPlatform->AddWindow({14, QStringLiteral("xterm"), QStringLiteral("shell"), 504});
        fConsole->SendCC(QStringLiteral("TERMINATE_APPLICATION"), {QStringLiteral("Handle=14"), QStringLiteral("Notify=0")});
        QCOMPARE(ZYRLineValue(fConsole->WaitFor(QStringLiteral("TERMINATE_APPLICATION")), QStringLiteral("Success")),
                 QStringLiteral("0"));
        QVERIFY(fPlatform->Exists(504));
    }

    void dispatch() {
        QStringList hooked;
        QVERIFY(ConnectReady());
        // Unknown identifiers are logged, secrets masked; unknown reasons
        // end in the user connection's log.
        fConsole->SendLines({QStringLiteral("MessageID=WHATEVER"), QStringLiteral("AccountPassword=hunter2")});
        fConsole->SendCC(QStringLiteral("NO_SUCH_REASON"));
        // The workstation sends this reason itself but does not expect to receive it, so it counts
        // as unknown too.
        fConsole->SendUC(QStringLiteral("SESSION_UPDATE"), {QStringLiteral("CreditValue=5")});
        // Lone CR line breaks are line breaks to the reader, hence to the
        // mask; a long message is quoted on one line and cut.
        fConsole->SendRaw(QByteArray("#ZYR2_SC_DATA#MessageID=LONE\rAccountPassword=crsecret\rUAt_SAw=answer\rFiller=") +
                          QByteArray(5000, 'f') + "\r\n");
        // The log is read only after this echo, when the messages before it have been handled.
        fConsole->SendCC(QStringLiteral("SERVER_PING"));
        QVERIFY(!fConsole->WaitFor(QStringLiteral("SERVER_PING")).isEmpty());
        const QString log = Log();
        QVERIFY(!log.contains(QStringLiteral("crsecret")) && !log.contains(QStringLiteral("answer")));
        // The carriage returns appear as a backslash and an r, which keeps the entry on one line,
        // and both secret values are replaced by stars.
        QVERIFY(log.contains(QStringLiteral("Message not recognized := MessageID=LONE\\rAccountPassword=***\\rUAt_SAw=***\\rFiller=fff")));
        QVERIFY(log.contains(QStringLiteral("more characters)")));
        // 5000 were sent and not even 2000 in a row may remain, so the quote is really cut.
        QVERIFY(!log.contains(QString(2000, QLatin1Char('f'))));
        QVERIFY(log.contains(QStringLiteral("Message not recognized := MessageID=WHATEVER")));
        QVERIFY(!log.contains(QStringLiteral("hunter2")));
        QVERIFY(log.contains(QStringLiteral("TZYRCustomClientConnection.Handler_SocketRead;Log and continue messages loop;")));
        // One entry for NO_SUCH_REASON and one for SESSION_UPDATE. The first was addressed to the
        // client connection, which passes on what it does not know.
        QCOMPARE(log.count(QStringLiteral(";uUserConnection;MessageID_UserConnection;log and exit;")), 2);

        // A hook replaces the default handling: the user connection sees
        // nothing.
        fClient->SetOnUserConnection_msgid([&](QObject *, const QString &aData) { hooked.append(aData); });
        fClient->SetOnCustomMessage([&](QObject *, const QString &aData) { hooked.append(aData); });
        fConsole->SendUC(QStringLiteral("CLOSE_USER_CONNECTION"));
        fConsole->SendLines({QStringLiteral("MessageID=CUSTOM_MESSAGE"), QStringLiteral("Hello=1")});
        // Both hooks fill the same list, so its order is the order of sending.
        QVERIFY(QTest::qWaitFor([&]() { return hooked.size() == 2; }, 5000));
        QVERIFY(hooked[0].contains(QStringLiteral("CLOSE_USER_CONNECTION")));
        QVERIFY(hooked[1].contains(QStringLiteral("Hello=1")));
    }

    void messageSplitOverReads() {
        QVERIFY(ConnectReady());
        const QByteArray frame = TZYRRawConsole::Frame(
            {QStringLiteral("MessageID=CLIENT_CONNECTION"), QStringLiteral("MessageReason=INFOMESSAGE"),
             QStringLiteral("INFOMESSAGE=") + QString(3000, QLatin1Char('x'))});
        QString received;
        fClient->SetOnInfoMessage([&](QObject *, const QString &aMsg) { received = aMsg; });
        // The cut falls inside a name: 14 bytes of marker and the first 6 of "MessageID".
        fConsole->SendRaw(frame.left(20));
        // Leaves time for the first piece to be read alone. Sent back to back, the two could
        // arrive as one.
        QTest::qWait(20);
        fConsole->SendRaw(frame.mid(20));
        QVERIFY(QTest::qWaitFor([&]() { return !received.isEmpty(); }, 5000));
        QCOMPARE(received.size(), 3000);
    }

    void shutdownState() {
        QStringList changes;
        fClient->SetOnShutdownStateChange([&](QObject *) { changes.append(fClient->ShuttedDown() ? "down" : "up"); });
        fClient->SetShuttedDown(true); // not connected: nothing sent, the event still fires
        QCOMPARE(changes, QStringList{"down"});
        QVERIFY(ConnectReady());
        // CLIENT_READY is the last message sent so far. It carries the state set before the link
        // existed, which is how the console learns of it.
        const QStringList ready = fConsole->Bodies().last().split(QStringLiteral("\r\n"));
        QCOMPARE(ZYRLineValue(ready, QStringLiteral("ShutdownState")), QStringLiteral("-1"));
        fClient->SetShuttedDown(false);
        QCOMPARE(ZYRLineValue(fConsole->WaitFor(QStringLiteral("CLIENT_SHUTDOWN_STATE")), QStringLiteral("NewState")),
                 QStringLiteral("0"));
        QCOMPARE(changes, (QStringList{"down", "up"}));
    }

    void connectRefused() {
        int errors = 0;
        fClient->SetOnSocketError([&](QObject *) { ++errors; });
        // Read before the console is destroyed. Its port has just been given up, so a connection
        // to it is refused instead of timing out.
        const quint16 port = fConsole->Port();
        fConsole.reset(); // nobody listens any more
        fClient->SetServerPort(port);
        fClient->OpenConnection();
        QVERIFY(QTest::qWaitFor([&]() { return errors == 1; }, 5000));
        QVERIFY(!fClient->Connected());
        // A failed attempt ends on the same path as a lost link, so the program gets "disconnect"
        // without a "connect" before it.
        QCOMPARE(fEvents, QStringList{"disconnect"});
        QVERIFY(Log().contains(QStringLiteral("/Connect;ZYRClientConnection;TZYRClientConnection.SocketErrorHandler;"
                                              "Call SocketDisconnectHandler and Exit;")));
        QVERIFY(!fClient->UserConnection()->Busy());
    }

    void consoleDropsTheLink() {
        QVERIFY(ConnectReady());
        fConsole->Drop();
        QVERIFY(QTest::qWaitFor([this]() { return !fClient->Connected(); }, 5000));
        QVERIFY(!fClient->Ready());
        // Qt reports a link closed by the other end both as a socket error and as a disconnection.
        // The program must hear of it once.
        QCOMPARE(fEvents.count("disconnect"), 1);
        QVERIFY(!fClient->PingTimer()->isActive());
        // The program connects again.
        QVERIFY(ConnectReady());
        // Counts both links, as the list is not cleared in between.
        QCOMPARE(fEvents.count("ready"), 2);
    }

    void localAccountLeftWhenTheConsoleIsReached() {
        TZYRLocalAccount store;
        TZYRUserAccount account;
        account.SetAccountName(QStringLiteral("nuit"));
        account.SetAccountPassword(QStringLiteral("p@ss"));
        account.SetCredit(600);
        QVERIFY(store.AddAccount(&account) > 0);
        // Opened without a console, from the store that AddAccount has just filled through another
        // object.
        QVERIFY(fClient->UserConnection()->OpenLocalAccount(QStringLiteral("nuit"), QStringLiteral("p@ss")));
        fEvents.clear();
        QVERIFY(Connect());
        // The local login is ended before the connect callback runs, so the program never sees a
        // console link with a local customer still on it.
        QCOMPARE(fEvents, (QStringList{"user close", "connect"}));
        QVERIFY(!fClient->UserConnection()->Connected());
        // The store outlasts this test, so it is emptied. Deleting number 1 over and over works
        // because the accounts left behind move up.
        while (store.Count() > 0)
            store.DeleteAccount(1);
    }
};

// Runs on a core application, so the tests need no display.
QTEST_GUILESS_MAIN(TstClientConnection)
#include "tst_clientconnection.moc"
