/*
 * Checks how messages are recovered from a byte stream in which a frame is a marker followed by
 * text, with no length. The receiver is given pieces and their times, and hands out a body at the
 * next marker, when a complete test recognises its end, or after a quiet period. The reader adds a
 * clock, a timer and a callback to the receiver, and the dispatcher chooses a handler from the
 * message identifier. Receiver tests use invented times and so need no waiting, while the last
 * test runs two readers over a real connection.
 */
#include <QtTest>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

#include "ZYRAnsiCodec.h"
#include "ZYRFraming.h"
#include "ZYRGroup.h"
#include "ZYRMachine.h"
#include "ZYRProtocol.h"
#include "ZYRUserAccount.h"

namespace {
// Spelled out here instead of taken from c_MessageMarquer_string, so a changed marker makes
// encodeFrame fail.
const QByteArray M = QByteArrayLiteral("#ZYR2_SC_DATA#");

QByteArray Frame(const QString &Text) { return ZYRFraming::EncodeFrame(Text); }

// Reference result for cutStreams: the whole stream is decoded and split at once, as if it had
// arrived in a single read.
QStringList Split(const QByteArray &Whole) {
    QStringList bodies;
    ZYRFraming::DataSplit(ZYRFraming::DecodeText(Whole), bodies);
    return bodies;
}

// The complete test of one end of the link, or none.
TZYRCompleteTest CompleteAt(int End) {
    // A negative end yields an empty test, so bodies then end only at a marker, by quiet or by an
    // explicit flush.
    if (End < 0)
        return TZYRCompleteTest();
    return [End](const TZYRMessageLines &L) { return ZYRProtocol::MessageComplete(L, ZYRProtocol::TZYRLinkEnd(End)); };
}

// The last line gets its line end too, so a joined message does not stop inside a line: {"a=1",
// "b"} becomes "a=1\r\nb\r\n". This decides which of the two waiting times applies to it.
QString Join(const QStringList &Lines) {
    QString text;
    for (const QString &line : Lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

// Feeds the pieces one read each, the quiet time never reached between two
// reads, and collects every body handed out.
QStringList FeedPieces(const QList<QByteArray> &Pieces, int End = -1) {
    TZYRFrameReceiver r;
    r.SetCompleteTest(CompleteAt(End));
    QStringList got;
    qint64 now = 1000;
    for (const QByteArray &p : Pieces) {
        got += r.Receive(p, now);
        // Probes one millisecond before the quiet time is reached. A body given out here would be
        // cut too early and would show up as an extra entry in the comparison.
        got += r.Flush(now + r.QuietTime() - 1);
        ++now;
    }
    // By now the last read is one millisecond further back than the longer limit, so even a body
    // that stops inside a line is finished.
    got += r.Flush(now + r.UnfinishedLineTime());
    // Bytes still held are turned into an extra entry, which makes the caller's comparison fail
    // instead of passing unnoticed.
    if (r.HasPending() || r.PendingSize() != 0)
        got << QStringLiteral("<still pending>");
    return got;
}

QStringList CC(const QString &Reason) {
    return {QStringLiteral("MessageID=CLIENT_CONNECTION"), QStringLiteral("MessageReason=") + Reason};
}
QStringList UC(const QString &Reason) {
    return {QStringLiteral("MessageID=USER_CONNECTION"), QStringLiteral("MessageReason=") + Reason};
}

// The text form of an account whose group allows one game, and of a
// workstation with two games and an application: records with counted
// lists, as the records write them.
QStringList AccountLines() {
    TZYRUserAccount account;
    account.SetAccountID(42);
    account.SetAccountName(QStringLiteral("hélène"));
    auto *game = new TZYRGame;
    game->SetGameName(QStringLiteral("Échecs"));
    account.Group()->AllowedGames()->Add(game);
    return account.SaveToStringList();
}
QStringList MachineLines() {
    TZYRMachine machine;
    machine.SetMachineName(QStringLiteral("PC-07"));
    machine.Games()->Add(new TZYRGame);
    machine.Games()->Add(new TZYRGame);
    machine.Applications()->Add(new TZYRApplication);
    return machine.SaveToStringList();
}

// Holds accented letters and a euro sign, so cutStreams also cuts next to bytes outside ASCII.
QByteArray LoginLike() {
    return Frame(QStringLiteral("MessageID=USER_CONNECTION\r\nMessageReason=GET_ACCOUNT\r\n"
                                "Login=Hélène\r\nCrédit=3600\r\nNote=à 5 €\r\n"));
}
}

class TestFraming : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void encodeFrame() {
        const QByteArray f = Frame(QStringLiteral("Text=Crédit € 日\r\n"));
        // The literal is split after \xE9 because a hex escape takes in every hex digit that
        // follows, and the d of "dit" is one. The character with no code in the ANSI set becomes a
        // question mark, so decoding cannot bring it back.
        QCOMPARE(f, M + QByteArray("Text=Cr\xE9" "dit \x80 ?\r\n"));
        QCOMPARE(ZYRFraming::DecodeText(f), QStringLiteral("#ZYR2_SC_DATA#Text=Crédit € ?\r\n"));
        TZYRCrypt crypt;
        // A TZYRCrypt with nothing set on it leaves the text readable.
        QCOMPARE(ZYRFraming::EncodeFrame(QStringLiteral("a"), &crypt), M + "a");
    }

    void dataSplit_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("bodies");
        const QString m = c_MessageMarquer_string;
        QTest::newRow("nothing") << QString() << QStringList();
        QTest::newRow("no marker") << "MessageID=CLIENT_CONNECTION\r\n" << QStringList();
        QTest::newRow("marker only") << m << QStringList{""};
        // Each marker opens a body and the next marker closes it, so the number of bodies equals
        // the number of markers.
        QTest::newRow("two frames") << m + "a=1\r\n" + m + "b=2\r\n" << QStringList{"a=1\r\n", "b=2\r\n"};
        // The broken marker in front is discarded with the rest of the garbage and does not hide
        // the real one.
        QTest::newRow("garbage first") << "xx#ZYR2" + m + "a" << QStringList{"a"};
        QTest::newRow("markers in a row") << m + m + "a" + m << QStringList{"", "a", ""};
        // There is no escape for a marker inside a text: it cuts the message in two.
        QTest::newRow("marker inside a text")
            << m + "MessageID=CLIENT_CONNECTION\r\nText=hi " + m + "there\r\n"
            << QStringList{"MessageID=CLIENT_CONNECTION\r\nText=hi ", "there\r\n"};
        QTest::newRow("marker case matters") << m + "a#zyr2_sc_data#b" << QStringList{"a#zyr2_sc_data#b"};
    }
    void dataSplit() {
        QFETCH(QString, text);
        QFETCH(QStringList, bodies);
        // Starts with an old entry to show that the split replaces the list, even when it finds no
        // marker.
        QStringList got{"left over"};
        QCOMPARE(ZYRFraming::DataSplit(text, got), int(bodies.size()));
        QCOMPARE(got, bodies);
    }

    void cutStreams_data() {
        QTest::addColumn<QByteArray>("stream");
        // Checked against the reference split, which the other comparisons rely on: a split that
        // found nothing would otherwise agree with a receiver that found nothing.
        QTest::addColumn<int>("count");
        QTest::newRow("two messages")
            << Frame("MessageID=CLIENT_CONNECTION\r\nMessageReason=CLIENT_PING\r\n") + LoginLike() << 2;
        // Four markers and a single text: two empty bodies, the login, and a last empty body.
        QTest::newRow("empty bodies") << M + M + LoginLike() + M << 4;
        QTest::newRow("garbage first") << QByteArray("junk#ZYR2_SC_DAT") + LoginLike() + Frame("x=1") << 2;
        QTest::newRow("non-ASCII alone") << LoginLike() << 1;
        // The tail could be the start of a marker, so it may be held between reads, but FeedPieces
        // requires it to be gone after the final flush.
        QTest::newRow("no marker at all") << QByteArray("MessageID=CLIENT_CONNECTION\r\n#ZYR2_SC") << 0;
        // The first text plus the # that opens the next frame already spells a marker. Wherever
        // the reads are cut, the receiver has to divide the stream at the same place as the split
        // of the whole.
        QTest::newRow("marker-like text") << Frame("a=#ZYR2_SC_DATA") + Frame("#ZYR2_S") << 2;
        QTest::newRow("login then ping")
            << Frame(Join(UC("GET_ACCOUNT") + QStringList{"AccountName=hélène", "AccountPassword=pw"})) +
                   Frame(Join(CC("CLIENT_PING")))
            << 2;
        QTest::newRow("reply with a record, then a command")
            << Frame(Join(UC("GET_ACCOUNT") + QStringList{"Found=-1", "Message=Compte trouvé"} + AccountLines())) +
                   Frame(Join(CC("cmdCLOSE_USER_SESSION")))
            << 2;
        // Pings are echoed as they came: every line of theirs, the ones
        // after the header too, whichever end receives them.
        QTest::newRow("pings with lines of their own")
            << Frame(Join(CC("CLIENT_PING") + QStringList{"Stamp=1702", "Note=é=2"})) +
                   Frame(Join(CC("SERVER_PING") + QStringList{"Stamp=1703", "Note=à"})) +
                   Frame(Join(QStringList{"Stamp=1704", "MessageReason=SERVER_PING", "MessageID=CLIENT_CONNECTION"}))
            << 3;
        // The lines end in a lone CR here, so neither finding the message's end nor the choice of
        // waiting time may depend on LF.
        QTest::newRow("handshake, lone CR line ends")
            << Frame((CC("CLIENT_HANDSHAKE") + MachineLines()).join(QLatin1Char('\r')) + "\r") + Frame("x=1\r\n")
            << 2;
    }
    void cutStreams() {
        QFETCH(QByteArray, stream);
        QFETCH(int, count);
        const QStringList expected = Split(stream);
        QCOMPARE(expected.size(), count);
        // Without a complete test, and with the console's and the
        // workstation's: each message handed out once and whole.
        for (int end : {-1, int(ZYRProtocol::leConsole), int(ZYRProtocol::leWorkstation)}) {
            const QString at = QStringLiteral("end %1, ").arg(end);
            QCOMPARE(FeedPieces({stream}, end), expected);
            // Runs from 0 to the full size inclusive, so an empty first piece and an empty second
            // piece are covered as well.
            for (qsizetype cut = 0; cut <= stream.size(); ++cut)
                QVERIFY2(FeedPieces({stream.left(cut), stream.mid(cut)}, end) == expected,
                         qPrintable(at + QStringLiteral("cut at %1").arg(cut)));
            // The fixed seed makes a failing round come back with the same cuts on the next run.
            QRandomGenerator rng(20261214);
            for (int round = 0; round < 300; ++round) {
                QList<QByteArray> pieces;
                for (qsizetype from = 0; from < stream.size();) {
                    // The upper bound is exclusive, hence the + 1: with 5 bytes left n is 0 to 5,
                    // and with 100 left it is 0 to 20. A zero adds an empty read and leaves the
                    // position unchanged.
                    const qsizetype n = rng.bounded(qsizetype(0), std::min<qsizetype>(20, stream.size() - from) + 1);
                    pieces << stream.mid(from, n);
                    from += n;
                }
                QVERIFY2(FeedPieces(pieces, end) == expected, qPrintable(at + QStringLiteral("round %1").arg(round)));
            }
            // Byte by byte.
            QList<QByteArray> bytes;
            // The finest cut possible: the 14 bytes of a marker arrive in 14 reads.
            for (char c : stream)
                bytes << QByteArray(1, c);
            QCOMPARE(FeedPieces(bytes, end), expected);
        }
    }

    // What each end knows complete as soon as it arrived, and what it
    // cannot tell (the message then ends at the next marker or when the
    // connection goes quiet). Messages as the protocol tables give them.
    void completeness_data() {
        // The end is the side that receives the message. The same reason can differ between ends,
        // as GET_ACCOUNT does: a request at the console and a reply at the workstation.
        QTest::addColumn<int>("end");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("complete");
        const int console = ZYRProtocol::leConsole, ws = ZYRProtocol::leWorkstation;
        const QStringList config{"ClC_AL=-1", "ClC_SAd=Serveur", "ClC_SPt=12345"};
        // A ping may carry further lines that must be echoed, so its header alone does not prove
        // that it is finished.
        QTest::newRow("ping (echoed whole)") << console << CC("CLIENT_PING") << false;
        QTest::newRow("ping, reason first") << console << QStringList{"MessageReason=CLIENT_PING", "MessageID=CLIENT_CONNECTION"} << false;
        QTest::newRow("echo of the console's ping") << console << CC("SERVER_PING") << false;
        // The password holds an equals sign, which belongs to the value and must not upset the
        // recognition of the last line.
        QTest::newRow("login") << console << UC("GET_ACCOUNT") + QStringList{"AccountName=hélène", "AccountPassword=x=y"} << true;
        QTest::newRow("login as CLIENT_CONNECTION") << console << CC("GET_ACCOUNT") + QStringList{"AccountName=a", "AccountPassword=b"} << true;
        QTest::newRow("ticket login") << console << UC("GET_TICKET") + QStringList{"TicketCode=ABCD-1234"} << true;
        QTest::newRow("recharge") << console << UC("ADD_CREDIT") + QStringList{"ReloadCode=ABCD"} << true;
        QTest::newRow("session started") << console << UC("SESSION_STARTED") << true;
        QTest::newRow("session stopped") << console << UC("SESSION_STOPPED") + QStringList{"CreditValue=120"} << true;
        // Not recognised, because the stored form in the next row begins with the same lines:
        // after CreditValue, session fields may still follow.
        QTest::newRow("plain session update") << console << UC("SESSION_UPDATE") + QStringList{"CreditValue=120"} << false;
        // The blank line in the middle does not end the message; SessionOpenned does.
        QTest::newRow("stored session update")
            << console << UC("SESSION_UPDATE") + QStringList{"CreditValue=120", "SessionType=1", "SessionTypeID=7", "", "SessionOpenned=-1"} << true;
        // The machine record contains counted lists, here two games and one application, so the
        // receiver can tell when the last entry has arrived.
        QTest::newRow("handshake") << console << CC("CLIENT_HANDSHAKE") + MachineLines() << true;
        // The value of ReadyValue decides what must follow: settings up to a blank line for -1,
        // just a comment for 0 in the next row.
        QTest::newRow("client ready") << console << CC("CLIENT_READY") + QStringList{"ReadyValue=-1", "ShutdownState=0"} + config + QStringList{""} << true;
        QTest::newRow("client not ready") << console << CC("CLIENT_READY") + QStringList{"ReadyValue=0", "ReadyComment=non"} << true;
        QTest::newRow("settings reply") << console << CC("GET_CONFIG_LIST") + config + QStringList{""} << true;
        QTest::newRow("shutdown state") << console << CC("CLIENT_SHUTDOWN_STATE") + QStringList{"NewState=-1"} << true;
        QTest::newRow("info message") << console << CC("INFOMESSAGE") + QStringList{"INFOMESSAGE=Bonjour"} << true;
        QTest::newRow("program closed") << console << CC("TERMINATE_APPLICATION") + QStringList{"Success=-1"} << true;
        QTest::newRow("logout") << console << UC("USER_CONNECTION_CLOSED") + QStringList{"SessionType=1"} + AccountLines() << true;
        // The record comes before the identifier and reason, so the message is recognised at its
        // last header line, not at the end of the record.
        QTest::newRow("new account, header last") << console << AccountLines() + UC("CREATE_ACCOUNT") << true;
        QTest::newRow("account update, header last") << console << AccountLines() + UC("UPDATE_ACCOUNT") << true;
        // The console takes such a message as complete at once, while the workstation, in the last
        // row, leaves it to the marker or to quiet.
        QTest::newRow("other identifier (ignored)") << console << QStringList{"MessageID=GENERAL_REQUEST"} << true;
        // No count tells how many programs are listed, so another Name and Handle pair could still
        // come.
        QTest::newRow("running programs (no count)") << console << CC("GET_RUNNING_APPLICATIONS_LIST") + QStringList{"Name1=Jeu", "Handle1=12"} << false;
        QTest::newRow("unknown reason") << console << UC("SOMETHING") + QStringList{"A=1"} << false;
        QTest::newRow("free hook") << console << QStringList{"MessageID=CUSTOM_MESSAGE", "A=1"} << false;
        QTest::newRow("no header") << console << QStringList{"AccountName=a", "AccountPassword=b"} << false;

        QTest::newRow("server handshake (no count)") << ws << CC("SERVER_HANDSHAKE") + QStringList{"SvrVersion=2.3", "SvrProtocolVersion=0.4", "SvrDateTime=17/12/2026 10:00:00", "Nfos_Town=Lomé"} << false;
        QTest::newRow("server ready") << ws << CC("SERVER_READY") + QStringList{"ReadyValue=-1"} << true;
        QTest::newRow("server not ready") << ws << CC("SERVER_READY") + QStringList{"ReadyValue=0", "ReadyComment=plein"} << true;
        QTest::newRow("command") << ws << CC("cmdREBOOT_WORKSTATION") << true;
        QTest::newRow("server ping (echoed whole)") << ws << CC("SERVER_PING") << false;
        QTest::newRow("echo of the workstation's ping") << ws << CC("CLIENT_PING") << false;
        QTest::newRow("settings, header last") << ws << config + CC("SET_CONFIG_LIST") << true;
        QTest::newRow("close a program") << ws << CC("TERMINATE_APPLICATION") + QStringList{"Handle=1234", "Notify=-1"} << true;
        // Found=-1 announces an account record, so Message is not the end here. With Found=0, in
        // the next row, it is.
        QTest::newRow("account found") << ws << UC("GET_ACCOUNT") + QStringList{"Found=-1", "Message=Compte trouvé"} + AccountLines() << true;
        QTest::newRow("account refused") << ws << UC("GET_ACCOUNT") + QStringList{"Found=0", "Message=Compte inexistant"} << true;
        QTest::newRow("credit added") << ws << UC("ADD_CREDIT") + QStringList{"Found=-1", "Message=Ajout", "Seconds=0", "Minutes=30", "Hours=1"} << true;
        QTest::newRow("credit fixed") << ws << UC("FIX_CREDIT") + QStringList{"Found=-1", "Message=Credit fixing successfull", "Seconds=0", "Minutes=0", "Hours=2"} << true;
        // The outcome lines follow the header, so reaching the reason after the record is not
        // enough.
        QTest::newRow("account created by the console") << ws << AccountLines() + CC("CREATE_ACCOUNT") + QStringList{"Success=-1", "Message=Compte crée avec succès"} << true;
        QTest::newRow("account updated") << ws << UC("UPDATE_ACCOUNT") + QStringList{"Success=-1", "Message=ok"} << true;
        QTest::newRow("question list (no count)") << ws << CC("GET_SECRETQUESTIONS_LIST") + QStringList{"Couleur ?"} << false;
        QTest::newRow("other identifier at the workstation") << ws << QStringList{"MessageID=GENERAL_REQUEST", "MessageReason=X"} << false;
    }
    void completeness() {
        QFETCH(int, end);
        QFETCH(QStringList, lines);
        QFETCH(bool, complete);
        const QString text = Join(lines);
        const QByteArray frame = Frame(text);
        {
            // First the whole frame in one read: a recognised message comes out of Receive itself
            // and leaves nothing pending, and an unrecognised one comes out of FlushAll unchanged.
            TZYRFrameReceiver r;
            r.SetCompleteTest(CompleteAt(end));
            const QStringList got = r.Receive(frame, 0);
            QCOMPARE(got, complete ? QStringList{text} : QStringList());
            QCOMPARE(r.HasPending(), !complete);
            QCOMPARE(r.FlushAll(), complete ? QStringList() : QStringList{text});
        }
        // Cut at each line end: the first piece is not taken for the whole
        // message, the next one completes it.
        for (qsizetype cut = frame.indexOf('\n'); cut >= 0 && cut + 1 < frame.size(); cut = frame.indexOf('\n', cut + 1)) {
            // A new receiver for each cut keeps the cases independent. The loop stops before the
            // last line end, where the first piece would already be the whole message.
            TZYRFrameReceiver r;
            r.SetCompleteTest(CompleteAt(end));
            // Guards against a test that answers too early: no shorter run of whole lines may pass
            // for the complete message.
            QVERIFY2(r.Receive(frame.left(cut + 1), 0).isEmpty(), qPrintable(QStringLiteral("cut at %1").arg(cut)));
            QStringList got = r.Receive(frame.mid(cut + 1), 1);
            // Counted from the second read, at time 1. The text ends with a line end, so the
            // ordinary quiet time is enough.
            if (!complete)
                got += r.Flush(1 + r.QuietTime());
            QCOMPARE(got, QStringList{text});
        }
    }

    // A complete message is handed to its handler within the read that
    // completed it: no timer, however long the quiet time.
    void completeMessageWithoutWaiting() {
        TZYRFrameReader reader;
        // With the clock standing still and a quiet time of a minute, a delivery in this test can
        // only come from the complete test.
        reader.SetClock([]() { return qint64(0); });
        reader.Receiver().SetQuietTime(60000);
        reader.Receiver().SetCompleteTest(CompleteAt(ZYRProtocol::leConsole));
        QStringList got;
        reader.SetOnBody([&](const QString &b) { got << b; });
        const QString login = Join(UC("GET_ACCOUNT") + QStringList{"AccountName=a", "AccountPassword=b"});
        // The 14 bytes of the marker and the 16 characters "MessageID=USER_C", so the cut falls
        // inside the first header line.
        reader.Receive(Frame(login).left(30));
        QVERIFY(got.isEmpty());
        reader.Receive(Frame(login).mid(30));
        QCOMPARE(got, QStringList{login});
        // Nothing is waiting for its end, so no timer may be left running.
        QVERIFY(!reader.QuietTimer()->isActive());
        // What trails a complete message up to the next marker is not a
        // message of its own.
        reader.Receive("junk\r\n" + Frame(Join(UC("SESSION_STARTED"))));
        QCOMPARE(got.size(), 2);
        QCOMPARE(got.last(), Join(UC("SESSION_STARTED")));
    }

    // The bound holds for a frame that arrives whole in one read as well.
    void oversizedBodyInOneRead() {
        QTemporaryDir dir;
        TZYRErrorLogger log;
        log.SetLogFile(dir.filePath("e.lgf"));
        TZYRFrameReceiver r;
        r.SetErrorLogger(&log);
        r.SetCompleteTest(CompleteAt(ZYRProtocol::leConsole));
        // The x characters alone fill the limit, and the header lines in front take the body past
        // it.
        const QByteArray big = Frame(Join(CC("INFOMESSAGE")) + QString(c_FrameMaxPending, QLatin1Char('x')));
        const QByteArray started = Frame(Join(UC("SESSION_STARTED")));
        // The oversized body is dropped, but the message behind it in the same read must still
        // come out.
        QCOMPARE(r.Receive(big + started, 0), QStringList{Join(UC("SESSION_STARTED"))});
        // The same body with no marker after it: the limit applies at once, without waiting for a
        // later read.
        QCOMPARE(r.Receive(big, 0), QStringList());
        QVERIFY(!r.HasPending());
        QCOMPARE(r.Receive(started, 0), QStringList{Join(UC("SESSION_STARTED"))});
        QFile f(dir.filePath("e.lgf"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // One log entry per dropped body. The limit is written out as a number here and in
        // carriedTextIsBounded, so both texts have to follow a change of it.
        QCOMPARE(f.readAll().count("Message dropped: more than 1048576 bytes"), 2);
    }

    void bodyEndsAtNextMarkerOrQuiet() {
        TZYRFrameReceiver r;
        QCOMPARE(r.QuietTime(), c_FrameQuietTime);
        // -1 means that no body is waiting for its end.
        QCOMPARE(r.MsecsUntilFlush(0), qint64(-1));
        // The second body stays pending although its line is finished: without a complete test, a
        // line end alone proves nothing.
        QCOMPARE(r.Receive(Frame("a=1") + Frame("b=2\r\n"), 100), QStringList{"a=1"});
        // Two milliseconds of the quiet time have passed since the read at 100.
        QCOMPARE(r.MsecsUntilFlush(102), qint64(c_FrameQuietTime - 2));
        QCOMPARE(r.Flush(100 + c_FrameQuietTime - 1), QStringList());
        // The limit is inclusive: the body comes out when exactly the quiet time has passed, not a
        // millisecond before.
        QCOMPARE(r.Flush(100 + c_FrameQuietTime), QStringList{"b=2\r\n"});
        QVERIFY(!r.HasPending());
        // A body that stops inside a line waits longer for the rest.
        QCOMPARE(r.Receive(Frame("c=3\r\nd="), 150), QStringList());
        QCOMPARE(r.Flush(150 + c_FrameQuietTime), QStringList());
        // No time has passed since the read at 150, so the whole of the longer waiting time
        // remains.
        QCOMPARE(r.MsecsUntilFlush(150), qint64(c_FrameUnfinishedLineTime));
        QCOMPARE(r.Receive("4\r\n", 160), QStringList());
        // The read at 160 finished the open line, so the short waiting time applies again, counted
        // from that read.
        QCOMPARE(r.Flush(160 + c_FrameQuietTime), QStringList{"c=3\r\nd=4\r\n"});
        // What comes after a body was finished by quiet, without a marker,
        // cannot be placed and is dropped.
        QCOMPARE(r.Receive("late\r\n", 200), QStringList());
        QCOMPARE(r.FlushAll(), QStringList());
        QCOMPARE(r.Receive(Frame("c=3"), 300), QStringList());
        // FlushAll looks neither at the time nor at the open line.
        QCOMPARE(r.FlushAll(), QStringList{"c=3"}); // at disconnection
    }

    void carriedTextIsBounded() {
        QTemporaryDir dir;
        TZYRErrorLogger log;
        log.SetLogFile(dir.filePath("e.lgf"));
        TZYRFrameReceiver r;
        r.SetErrorLogger(&log);
        QCOMPARE(r.MaxPending(), c_FrameMaxPending);
        const QByteArray chunk(64 * 1024, 'x');
        QCOMPARE(r.Receive(M, 0), QStringList());
        qsizetype fed = 0;
        // Goes one chunk past the limit: 16 chunks of 65536 bytes make exactly 1048576, and the
        // 17th exceeds it. The size is checked after each read, so the bound must hold throughout
        // and not just at the end.
        while (fed <= c_FrameMaxPending) {
            QCOMPARE(r.Receive(chunk, 0), QStringList());
            fed += chunk.size();
            QVERIFY(r.PendingSize() <= c_FrameMaxPending);
        }
        QVERIFY(!r.HasPending()); // dropped and logged
        // Less than a marker may remain, since a longer tail would be more than the start of one.
        QVERIFY(r.PendingSize() < M.size());
        QFile f(dir.filePath("e.lgf"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().contains(";Message dropped: more than 1048576 bytes received without a frame marker;"
                                     "ZYRFraming;TZYRFrameReceiver.Receive;Log and continue;\r\n"));
        // A peer that never sends a marker keeps nothing.
        for (int i = 0; i < 40; ++i)
            r.Receive(chunk, 0);
        // 2.5 MiB of text without a marker must not add up: once a body has been dropped, what
        // follows belongs to no message.
        QVERIFY(r.PendingSize() < M.size());
        // The next message is whole again, even with its marker cut.
        r.Receive(chunk + "#ZYR2_SC", 0);
        // The two reads together spell the marker, which reopens reception. The body then has
        // neither a marker nor a quiet time behind it, so it waits for FlushAll.
        QCOMPARE(r.Receive("_DATA#MessageID=CLIENT_CONNECTION", 0), QStringList());
        QCOMPARE(r.FlushAll(), QStringList{"MessageID=CLIENT_CONNECTION"});
    }

    void dispatch_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("kind");
        using D = TZYRMessageDispatcher;
        QTest::newRow("client") << "MessageID=CLIENT_CONNECTION\r\nMessageReason=CLIENT_PING\r\n" << int(D::mkClientConnection);
        // Neither the name nor the value of the identifier line depends on case.
        QTest::newRow("lower case") << "messageid=client_connection\r\n" << int(D::mkClientConnection);
        // The identifier may stand on a later line, and on one without a line end.
        QTest::newRow("user, id last") << "MessageReason=GET_ACCOUNT\r\nMessageID=User_Connection" << int(D::mkUserConnection);
        QTest::newRow("custom") << "MessageID=custom_message\r\n" << int(D::mkCustomMessage);
        QTest::newRow("other id") << "MessageID=GENERAL_REQUEST\r\n" << int(D::mkUnrecognized);
        QTest::newRow("empty body") << "" << int(D::mkUnrecognized);
        // A later identifier does not replace the first, even when the first is unknown.
        QTest::newRow("first line wins") << "MessageID=X\r\nMessageID=CLIENT_CONNECTION\r\n" << int(D::mkUnrecognized);
        // The value is compared with its leading blank, so it matches none of the known
        // identifiers.
        QTest::newRow("blank around") << "MessageID= CLIENT_CONNECTION\r\n" << int(D::mkUnrecognized);
    }
    void dispatch() {
        QFETCH(QString, body);
        QFETCH(int, kind);
        QObject owner;
        TZYRMessageDispatcher d(&owner);
        QList<int> calls;
        auto record = [&](int k) {
            // k is captured by value because the handler runs after record has returned; the other
            // names refer to locals of the test, which are still alive then.
            return [&, k](QObject *s, const QString &b) {
                QCOMPARE(s, &owner);
                QCOMPARE(b, body);
                calls << k;
            };
        };
        using D = TZYRMessageDispatcher;
        // The kind is returned even when there is no handler to call.
        QCOMPARE(int(d.Dispatch(body)), kind); // no handler assigned: nothing happens
        d.SetOnClientConnection(record(D::mkClientConnection));
        d.SetOnUserConnection(record(D::mkUserConnection));
        d.SetOnCustomMessage(record(D::mkCustomMessage));
        d.SetOnUnrecognized(record(D::mkUnrecognized));
        QCOMPARE(int(d.Dispatch(body)), kind);
        // Exactly one handler ran, so an unrecognised message reaches its own handler and a
        // recognised one does not reach that handler as well.
        QCOMPARE(calls, QList<int>{kind});
    }

    void readerTimerAndHandlerFreeingIt() {
        qint64 now = 0;
        // Allocated on the heap because a handler further down deletes it.
        auto *reader = new TZYRFrameReader;
        reader->SetClock([&now]() { return now; });
        QStringList got;
        reader->SetOnBody([&](const QString &b) { got << b; });
        reader->Receive(Frame("a=1") + Frame("b="));
        QCOMPARE(got, QStringList{"a=1"});
        QVERIFY(reader->QuietTimer()->isActive());
        reader->Receive("2");
        // Finishes the body although the test clock has not moved since the first read.
        reader->Flush();
        QCOMPARE(got, (QStringList{"a=1", "b=2"}));
        QVERIFY(!reader->QuietTimer()->isActive());
        // The real timer finishes the last body once the clock moved on.
        reader->Receive(Frame("c=3\r\n"));
        // The timer runs in real time but the reader judges quiet by this clock, so it has to move
        // before the event loop runs.
        now += c_FrameQuietTime;
        QTRY_COMPARE(got.size(), 3);
        QCOMPARE(got.last(), QStringLiteral("c=3\r\n"));
        // A handler that closes the connection stops the delivery.
        reader->SetOnBody([&](const QString &b) {
            got << b;
            // Runs inside the reader's own delivery loop: after the callback returns, the reader
            // must not touch its members or hand out the next body.
            delete reader;
        });
        reader->Receive(Frame("d=4") + Frame("e=5") + Frame("f"));
        // The marker of "f" had already completed "e=5", so its absence shows that delivery really
        // stopped.
        QCOMPARE(got.size(), 4);
        QCOMPARE(got.last(), QStringLiteral("d=4"));
    }

    // A read that takes longer to handle than the quiet time (a large body
    // on a busy machine) still leaves the next read its whole quiet time:
    // the kept body is not cut before the rest of it can come.
    void quietTimeCountsFromTheHandledRead() {
        qint64 now = 0;
        int calls = 0;
        TZYRFrameReader reader;
        // The read comes at 0 and its handling ends at 20 ms.
        reader.SetClock([&]() {
            const qint64 at = now;
            // The first call answers 0 and moves the time on, so later calls answer 20, as if
            // handling the read had taken that long.
            if (calls++ == 0)
                now += 20;
            return at;
        });
        QStringList got;
        reader.SetOnBody([&](const QString &b) { got << b; });
        reader.Receive(Frame("a=1\r\n"));
        QVERIFY(got.isEmpty());
        QVERIFY(reader.QuietTimer()->isActive());
        // The full quiet time, not what is left of it after the 20 ms of handling.
        QCOMPARE(reader.QuietTimer()->interval(), c_FrameQuietTime);
        reader.Receive("b=2\r\n");
        reader.Flush();
        // One body: the second read arrived before the first was finished, so its line was added.
        QCOMPARE(got, QStringList{QStringLiteral("a=1\r\nb=2\r\n")});
    }

    // Over a loopback connection: one send of several messages, a large
    // one cut by the network into many reads, and the cost of waiting for
    // the quiet time measured against the split of each read on its own.
    void loopback() {
        QTcpServer server;
        // Port 0 lets the system pick a free one, so runs side by side do not collide.
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        QVERIFY(client.waitForConnected(5000));
        QTRY_VERIFY(server.hasPendingConnections());
        // The server is the socket's parent. peer is declared after it and so destroyed before it,
        // which removes the socket from the server and avoids a second deletion.
        std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
        // Turns off the grouping of small writes, whose delay would distort the round-trip times.
        for (QTcpSocket *s : {&client, peer.get()})
            s->setSocketOption(QAbstractSocket::LowDelayOption, 1);

        // Echo side: every body goes back framed.
        TZYRFrameReader echo;
        echo.SetOnBody([&](const QString &b) { peer->write(Frame(b)); });
        // Switches both ends together between splitting each read on its own and going through the
        // readers.
        bool splitEachRead = false;
        connect(peer.get(), &QTcpSocket::readyRead, this, [&]() {
            const QByteArray bytes = peer->readAll();
            if (splitEachRead) {
                QStringList bodies;
                ZYRFraming::DataSplit(ZYRFraming::DecodeText(bytes), bodies);
                for (const QString &b : bodies)
                    peer->write(Frame(b));
            } else {
                echo.Receive(bytes);
            }
        });
        TZYRFrameReader back;
        QStringList got;
        QEventLoop *waiting = nullptr; // quit as soon as an answer is in
        auto arrived = [&]() {
            if (waiting)
                waiting->quit();
        };
        back.SetOnBody([&](const QString &b) {
            got << b;
            arrived();
        });
        connect(&client, &QTcpSocket::readyRead, this, [&]() {
            const QByteArray bytes = client.readAll();
            if (splitEachRead) {
                // Replaces the list instead of adding to it, which suits the round trips, where a
                // single answer is expected.
                ZYRFraming::DataSplit(ZYRFraming::DecodeText(bytes), got);
                arrived();
            } else {
                back.Receive(bytes);
            }
        });

        // A long message crosses many reads; under a loaded machine the
        // reads of one send can be further apart than the quiet time, so
        // this part of the test waits longer before finishing a body.
        echo.Receiver().SetQuietTime(500);
        back.Receiver().SetQuietTime(500);
        // Over 600 KiB in one message, with accented letters in every repeated line, so that it
        // crosses many reads.
        QString big = QStringLiteral("MessageID=CUSTOM_MESSAGE\r\n");
        while (big.size() < 600 * 1024)
            big += QStringLiteral("Ligne=Crédit épuisé, 0123456789\r\n");
        // The empty message must come back as an empty body between its neighbours, not disappear.
        const QStringList sent{"MessageID=CLIENT_CONNECTION\r\n", "", big, "Text=€\r\n"};
        QByteArray bytes;
        // Joined into one write, so the ends of the messages need not fall at the ends of the
        // reads.
        for (const QString &s : sent)
            bytes += Frame(s);
        client.write(bytes);
        QTRY_COMPARE_WITH_TIMEOUT(got.size(), sent.size(), 20000);
        QCOMPARE(got, sent);

        // The measurement below is about the normal quiet time, so the longer one must be undone
        // first.
        echo.Receiver().SetQuietTime(c_FrameQuietTime);
        back.Receiver().SetQuietTime(c_FrameQuietTime);
        auto roundTrips = [&](int n) {
            QElapsedTimer t;
            t.start();
            for (int i = 0; i < n; ++i) {
                got.clear();
                client.write(Frame(QStringLiteral("MessageID=CLIENT_CONNECTION\r\nN=%1\r\n").arg(i)));
                QEventLoop loop;
                // Ends the wait after five seconds if no answer comes. The timer is bound to the
                // loop and is dropped with it at the end of the round.
                QTimer::singleShot(5000, &loop, &QEventLoop::quit);
                waiting = &loop;
                // An answer already received skips the loop: a quit() issued before exec() is not
                // remembered, and the wait would last until the timeout.
                if (got.isEmpty())
                    loop.exec();
                // The loop is destroyed at the end of the round, so the handlers must not keep a
                // pointer to it.
                waiting = nullptr;
                if (got.isEmpty())
                    return -1.0;
            }
            // Nanoseconds to milliseconds, averaged over the n trips.
            return double(t.nsecsElapsed()) / 1e6 / n;
        };
        const int n = 200;
        splitEachRead = true;
        const double plain = roundTrips(n);
        splitEachRead = false;
        const double quiet = roundTrips(n);
        // A lost answer makes roundTrips return -1, which fails here before the figures are
        // reported.
        QVERIFY(plain > 0 && quiet > 0);
        qInfo("round trip over loopback: %.3f ms splitting each read, %.3f ms with the %d ms quiet time "
              "at both ends (+%.3f ms)",
              plain, quiet, c_FrameQuietTime, quiet - plain);
        // Neither reader has a complete test, so each message waits for quiet at the echo and
        // again on the way back. One quiet time is therefore a low bound, which timer rounding
        // does not upset.
        QVERIFY(quiet >= c_FrameQuietTime); // the rule is in force at least at one end
    }
};

QTEST_GUILESS_MAIN(TestFraming)
#include "tst_framing.moc"
