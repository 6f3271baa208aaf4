#include <QtTest>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

#include "ZYRAnsiCodec.h"
#include "ZYRFraming.h"

namespace {
const QByteArray M = QByteArrayLiteral("#ZYR2_SC_DATA#");

QByteArray Frame(const QString &Text) { return ZYRFraming::EncodeFrame(Text); }

QStringList Split(const QByteArray &Whole) {
    QStringList bodies;
    ZYRFraming::DataSplit(ZYRFraming::DecodeText(Whole), bodies);
    return bodies;
}

// Feeds the pieces one read each, checking that nothing comes out early
// while the connection is not quiet, and collects every body handed out.
QStringList FeedPieces(const QList<QByteArray> &Pieces) {
    TZYRFrameReceiver r;
    QStringList got;
    qint64 now = 1000;
    for (const QByteArray &p : Pieces) {
        got += r.Receive(p, now);
        got += r.Flush(now + r.QuietTime() - 1);
        ++now;
    }
    got += r.Flush(now + r.UnfinishedLineTime());
    if (r.HasPending() || r.PendingSize() != 0)
        got << QStringLiteral("<still pending>");
    return got;
}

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
        QCOMPARE(f, M + QByteArray("Text=Cr\xE9" "dit \x80 ?\r\n"));
        QCOMPARE(ZYRFraming::DecodeText(f), QStringLiteral("#ZYR2_SC_DATA#Text=Crédit € ?\r\n"));
        TZYRCrypt crypt;
        QCOMPARE(ZYRFraming::EncodeFrame(QStringLiteral("a"), &crypt), M + "a");
    }

    void dataSplit_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("bodies");
        const QString m = c_MessageMarquer_string;
        QTest::newRow("nothing") << QString() << QStringList();
        QTest::newRow("no marker") << "MessageID=CLIENT_CONNECTION\r\n" << QStringList();
        QTest::newRow("marker only") << m << QStringList{""};
        QTest::newRow("two frames") << m + "a=1\r\n" + m + "b=2\r\n" << QStringList{"a=1\r\n", "b=2\r\n"};
        QTest::newRow("garbage first") << "xx#ZYR2" + m + "a" << QStringList{"a"};
        QTest::newRow("markers in a row") << m + m + "a" + m << QStringList{"", "a", ""};
        QTest::newRow("marker inside a text")
            << m + "MessageID=CLIENT_CONNECTION\r\nText=hi " + m + "there\r\n"
            << QStringList{"MessageID=CLIENT_CONNECTION\r\nText=hi ", "there\r\n"};
        QTest::newRow("marker case matters") << m + "a#zyr2_sc_data#b" << QStringList{"a#zyr2_sc_data#b"};
    }
    void dataSplit() {
        QFETCH(QString, text);
        QFETCH(QStringList, bodies);
        QStringList got{"left over"};
        QCOMPARE(ZYRFraming::DataSplit(text, got), int(bodies.size()));
        QCOMPARE(got, bodies);
    }

    void cutStreams_data() {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<int>("count");
        QTest::newRow("two messages")
            << Frame("MessageID=CLIENT_CONNECTION\r\nMessageReason=CLIENT_PING\r\n") + LoginLike() << 2;
        QTest::newRow("empty bodies") << M + M + LoginLike() + M << 4;
        QTest::newRow("garbage first") << QByteArray("junk#ZYR2_SC_DAT") + LoginLike() + Frame("x=1") << 2;
        QTest::newRow("non-ASCII alone") << LoginLike() << 1;
        QTest::newRow("no marker at all") << QByteArray("MessageID=CLIENT_CONNECTION\r\n#ZYR2_SC") << 0;
        QTest::newRow("marker-like text") << Frame("a=#ZYR2_SC_DATA") + Frame("#ZYR2_S") << 2;
    }
    void cutStreams() {
        QFETCH(QByteArray, stream);
        QFETCH(int, count);
        const QStringList expected = Split(stream);
        QCOMPARE(expected.size(), count);
        QCOMPARE(FeedPieces({stream}), expected);
        for (qsizetype cut = 0; cut <= stream.size(); ++cut)
            QVERIFY2(FeedPieces({stream.left(cut), stream.mid(cut)}) == expected,
                     qPrintable(QStringLiteral("cut at %1").arg(cut)));
        QRandomGenerator rng(20261214);
        for (int round = 0; round < 300; ++round) {
            QList<QByteArray> pieces;
            for (qsizetype at = 0; at < stream.size();) {
                const qsizetype n = rng.bounded(qsizetype(0), std::min<qsizetype>(20, stream.size() - at) + 1);
                pieces << stream.mid(at, n);
                at += n;
            }
            QVERIFY2(FeedPieces(pieces) == expected, qPrintable(QStringLiteral("round %1").arg(round)));
        }
        // Byte by byte.
        QList<QByteArray> bytes;
        for (char c : stream)
            bytes << QByteArray(1, c);
        QCOMPARE(FeedPieces(bytes), expected);
    }

    void bodyEndsAtNextMarkerOrQuiet() {
        TZYRFrameReceiver r;
        QCOMPARE(r.QuietTime(), c_FrameQuietTime);
        QCOMPARE(r.MsecsUntilFlush(0), qint64(-1));
        QCOMPARE(r.Receive(Frame("a=1") + Frame("b=2\r\n"), 100), QStringList{"a=1"});
        QCOMPARE(r.MsecsUntilFlush(102), qint64(c_FrameQuietTime - 2));
        QCOMPARE(r.Flush(100 + c_FrameQuietTime - 1), QStringList());
        QCOMPARE(r.Flush(100 + c_FrameQuietTime), QStringList{"b=2\r\n"});
        QVERIFY(!r.HasPending());
        // A body that stops inside a line waits longer for the rest.
        QCOMPARE(r.Receive(Frame("c=3\r\nd="), 150), QStringList());
        QCOMPARE(r.Flush(150 + c_FrameQuietTime), QStringList());
        QCOMPARE(r.MsecsUntilFlush(150), qint64(c_FrameUnfinishedLineTime));
        QCOMPARE(r.Receive("4\r\n", 160), QStringList());
        QCOMPARE(r.Flush(160 + c_FrameQuietTime), QStringList{"c=3\r\nd=4\r\n"});
        // What comes after a body was finished by quiet, without a marker,
        // cannot be placed and is dropped.
        QCOMPARE(r.Receive("late\r\n", 200), QStringList());
        QCOMPARE(r.FlushAll(), QStringList());
        QCOMPARE(r.Receive(Frame("c=3"), 300), QStringList());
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
        while (fed <= c_FrameMaxPending) {
            QCOMPARE(r.Receive(chunk, 0), QStringList());
            fed += chunk.size();
            QVERIFY(r.PendingSize() <= c_FrameMaxPending);
        }
        QVERIFY(!r.HasPending()); // dropped and logged
        QVERIFY(r.PendingSize() < M.size());
        QFile f(dir.filePath("e.lgf"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().contains(";Message dropped: more than 1048576 bytes received without a frame marker;"
                                     "ZYRFraming;TZYRFrameReceiver.Receive;Log and continue;\r\n"));
        // A peer that never sends a marker keeps nothing.
        for (int i = 0; i < 40; ++i)
            r.Receive(chunk, 0);
        QVERIFY(r.PendingSize() < M.size());
        // The next message is whole again, even with its marker cut.
        r.Receive(chunk + "#ZYR2_SC", 0);
        QCOMPARE(r.Receive("_DATA#MessageID=CLIENT_CONNECTION", 0), QStringList());
        QCOMPARE(r.FlushAll(), QStringList{"MessageID=CLIENT_CONNECTION"});
    }

    void dispatch_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("kind");
        using D = TZYRMessageDispatcher;
        QTest::newRow("client") << "MessageID=CLIENT_CONNECTION\r\nMessageReason=CLIENT_PING\r\n" << int(D::mkClientConnection);
        QTest::newRow("lower case") << "messageid=client_connection\r\n" << int(D::mkClientConnection);
        QTest::newRow("user, id last") << "MessageReason=GET_ACCOUNT\r\nMessageID=User_Connection" << int(D::mkUserConnection);
        QTest::newRow("custom") << "MessageID=custom_message\r\n" << int(D::mkCustomMessage);
        QTest::newRow("other id") << "MessageID=GENERAL_REQUEST\r\n" << int(D::mkUnrecognized);
        QTest::newRow("empty body") << "" << int(D::mkUnrecognized);
        QTest::newRow("first line wins") << "MessageID=X\r\nMessageID=CLIENT_CONNECTION\r\n" << int(D::mkUnrecognized);
        QTest::newRow("blank around") << "MessageID= CLIENT_CONNECTION\r\n" << int(D::mkUnrecognized);
    }
    void dispatch() {
        QFETCH(QString, body);
        QFETCH(int, kind);
        QObject owner;
        TZYRMessageDispatcher d(&owner);
        QList<int> calls;
        auto record = [&](int k) {
            return [&, k](QObject *s, const QString &b) {
                QCOMPARE(s, &owner);
                QCOMPARE(b, body);
                calls << k;
            };
        };
        using D = TZYRMessageDispatcher;
        QCOMPARE(int(d.Dispatch(body)), kind); // no handler assigned: nothing happens
        d.SetOnClientConnection(record(D::mkClientConnection));
        d.SetOnUserConnection(record(D::mkUserConnection));
        d.SetOnCustomMessage(record(D::mkCustomMessage));
        d.SetOnUnrecognized(record(D::mkUnrecognized));
        QCOMPARE(int(d.Dispatch(body)), kind);
        QCOMPARE(calls, QList<int>{kind});
    }

    void readerTimerAndHandlerFreeingIt() {
        qint64 now = 0;
        auto *reader = new TZYRFrameReader;
        reader->SetClock([&now]() { return now; });
        QStringList got;
        reader->SetOnBody([&](const QString &b) { got << b; });
        reader->Receive(Frame("a=1") + Frame("b="));
        QCOMPARE(got, QStringList{"a=1"});
        QVERIFY(reader->QuietTimer()->isActive());
        reader->Receive("2");
        reader->Flush();
        QCOMPARE(got, (QStringList{"a=1", "b=2"}));
        QVERIFY(!reader->QuietTimer()->isActive());
        // The real timer finishes the last body once the clock moved on.
        reader->Receive(Frame("c=3\r\n"));
        now += c_FrameQuietTime;
        QTRY_COMPARE(got.size(), 3);
        QCOMPARE(got.last(), QStringLiteral("c=3\r\n"));
        // A handler that closes the connection stops the delivery.
        reader->SetOnBody([&](const QString &b) {
            got << b;
            delete reader;
        });
        reader->Receive(Frame("d=4") + Frame("e=5") + Frame("f"));
        QCOMPARE(got.size(), 4);
        QCOMPARE(got.last(), QStringLiteral("d=4"));
    }

    // Over a loopback connection: one send of several messages, a large
    // one cut by the network into many reads, and the cost of waiting for
    // the quiet time measured against the split of each read on its own.
    void loopback() {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        QVERIFY(client.waitForConnected(5000));
        QTRY_VERIFY(server.hasPendingConnections());
        std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
        for (QTcpSocket *s : {&client, peer.get()})
            s->setSocketOption(QAbstractSocket::LowDelayOption, 1);

        // Echo side: every body goes back framed.
        TZYRFrameReader echo;
        echo.SetOnBody([&](const QString &b) { peer->write(Frame(b)); });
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
        QString big = QStringLiteral("MessageID=CUSTOM_MESSAGE\r\n");
        while (big.size() < 600 * 1024)
            big += QStringLiteral("Ligne=Crédit épuisé, 0123456789\r\n");
        const QStringList sent{"MessageID=CLIENT_CONNECTION\r\n", "", big, "Text=€\r\n"};
        QByteArray bytes;
        for (const QString &s : sent)
            bytes += Frame(s);
        client.write(bytes);
        QTRY_COMPARE_WITH_TIMEOUT(got.size(), sent.size(), 20000);
        QCOMPARE(got, sent);

        echo.Receiver().SetQuietTime(c_FrameQuietTime);
        back.Receiver().SetQuietTime(c_FrameQuietTime);
        auto roundTrips = [&](int n) {
            QElapsedTimer t;
            t.start();
            for (int i = 0; i < n; ++i) {
                got.clear();
                client.write(Frame(QStringLiteral("MessageID=CLIENT_CONNECTION\r\nN=%1\r\n").arg(i)));
                QEventLoop loop;
                QTimer::singleShot(5000, &loop, &QEventLoop::quit);
                waiting = &loop;
                if (got.isEmpty())
                    loop.exec();
                waiting = nullptr;
                if (got.isEmpty())
                    return -1.0;
            }
            return double(t.nsecsElapsed()) / 1e6 / n;
        };
        const int n = 200;
        splitEachRead = true;
        const double plain = roundTrips(n);
        splitEachRead = false;
        const double quiet = roundTrips(n);
        QVERIFY(plain > 0 && quiet > 0);
        qInfo("round trip over loopback: %.3f ms splitting each read, %.3f ms with the %d ms quiet time "
              "at both ends (+%.3f ms)",
              plain, quiet, c_FrameQuietTime, quiet - plain);
        QVERIFY(quiet >= c_FrameQuietTime); // the rule is in force at least at one end
    }
};

QTEST_GUILESS_MAIN(TestFraming)
#include "tst_framing.moc"
