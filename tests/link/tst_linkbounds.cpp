// What a stranger on the link can make the console hold: waiting logins,
// accounts asked for, account bodies, unknown requests and refused session
// reports in the error log. Raw peers on
// the loopback send bytes written from the protocol tables against a server
// connection on a real database; what the console keeps is measured where
// it lives (resident memory, the database file, the loop's processor time,
// the error log).
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <functional>
#include <limits>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

#include "ZYRCredit.h"
#include "ZYRDataBase.h"
#include "ZYRErrorLogger.h"
#include "ZYRFraming.h"
#include "ZYRGroup.h"
#include "ZYRLoginThrottle.h"
#include "ZYRPeerBench.h"
#include "ZYRRawPeer.h"
#include "ZYRServerConnection.h"
#include "ZYRTestDatabase.h"
#include "ZYRThreadClock.h"
#include "ZYRUserAccount.h"
#include "ZYRUserConnection.h"
#include "ZYRUserSession.h"

#if defined(__SANITIZE_ADDRESS__)
// The memory measured is what the console keeps: freed blocks are soon
// reused rather than held back by the sanitizer (its checks stay on).
extern "C" const char *__asan_default_options() { return "quarantine_size_mb=16"; }
#endif

namespace {
QStringList UC(const QString &aReason, const QStringList &aFields = QStringList()) {
    return QStringList{QStringLiteral("MessageID=USER_CONNECTION"), QStringLiteral("MessageReason=") + aReason} + aFields;
}
QStringList CC(const QString &aReason) {
    return QStringList{QStringLiteral("MessageID=CLIENT_CONNECTION"), QStringLiteral("MessageReason=") + aReason};
}
QStringList GetAccount(const QString &aName, const QString &aPassword) {
    return UC(QStringLiteral("GET_ACCOUNT"), {QStringLiteral("AccountName=") + aName, QStringLiteral("AccountPassword=") + aPassword});
}

// The "UAt_" lines of an account as a workstation writes them (its
// record's text form, lists empty).
struct TAccountText {
    QString Name = QStringLiteral("zoe"), Password = QStringLiteral("pw"), Question = QStringLiteral("Nom de votre chien ?");
    QString FirstName, Description;
    quint32 ID = 0;
    QStringList Lines() const {
        return {QStringLiteral("UAt_Sex=0"), QStringLiteral("UAt_SQt_SID=0"), QStringLiteral("UAt_SQt_Qst=") + Question,
                QStringLiteral("UAt_SAw=Medor"), QStringLiteral("UAt_SNm=Zoé"), QStringLiteral("UAt_Psd="),
                QStringLiteral("UAt_Pho="), QStringLiteral("UAt_Old=0"), QStringLiteral("UAt_LUT=0"),
                QStringLiteral("UAt_LUP_MID=0"), QStringLiteral("UAt_LUP_Ram=0"), QStringLiteral("UAt_LUP_MNm=PC-01"),
                QStringLiteral("UAt_LUP_Cpu="), QStringLiteral("UAt_LUP_OSm="), QStringLiteral("UAt_LUP_Geo="),
                QStringLiteral("UAt_LUP_LUN="), QStringLiteral("UAt_LUP_Games_OwnerID=0"),
                QStringLiteral("UAt_LUP_Games_Count=0"), QStringLiteral("UAt_LUP_Applications_OwnerID=0"),
                QStringLiteral("UAt_LUP_Applications_Count=0"), QStringLiteral("UAt_CrD="), QStringLiteral("UAt_LUD="),
                QStringLiteral("UAt_LDD="), QStringLiteral("UAt_FNm=") + FirstName, QStringLiteral("UAt_Eml="),
                QStringLiteral("UAt_Dsc=") + Description, QStringLiteral("UAt_DFg=0"), QStringLiteral("UAt_DAw=0"),
                QStringLiteral("UAt_CrT=0"), QStringLiteral("UAt_Cdt=0"), QStringLiteral("UAt_Ave=0"),
                QStringLiteral("UAt_APw=") + Password, QStringLiteral("UAt_ANm=") + Name,
                QStringLiteral("UAt_AID=%1").arg(ID), QStringLiteral("UAt_Grp_GDs="), QStringLiteral("UAt_Grp_GID=0"),
                QStringLiteral("UAt_Grp_Aut=0"), QStringLiteral("UAt_Grp_GNm="), QStringLiteral("UAt_Grp_ICr=0"),
                QStringLiteral("UAt_Grp_AwdGames_OwnerID=0"), QStringLiteral("UAt_Grp_AwdGames_Count=0"),
                QStringLiteral("UAt_Grp_AwdApplications_OwnerID=0"), QStringLiteral("UAt_Grp_AwdApplications_Count=0")};
    }
    // CREATE_ACCOUNT (or UPDATE_ACCOUNT): the account's lines, header last.
    QStringList Request(const QString &aReason = QStringLiteral("CREATE_ACCOUNT")) const { return Lines() + UC(aReason); }
};

// The longest hold allowed: 100 ms in an optimised build (a 1 MiB body
// holds it some 40 ms); the sanitizers, unoptimised, make every allocation
// and memory access several times dearer (some 250 ms), and a loaded machine
// slows a thread's own work too.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 c_HeldBound = 500;
#else
constexpr qint64 c_HeldBound = 100;
#endif
// A body's longest hold, in passes over it (decoded and cut into lines):
// the same bound on a machine busy with other work, where a thread's own
// work is slower too.
constexpr qint64 c_HeldPasses = 4;
// The secret questions of the accounts asked for: 1 MB, or in the sanitized
// build, which reads a body several times slower, a fifth of it; either way
// far more than the database may keep of a hundred of them.
#if defined(__SANITIZE_ADDRESS__)
constexpr int c_QuestionChars = 200000;
#else
constexpr int c_QuestionChars = 1000000;
#endif
// What must merely come, however loaded the machine.
constexpr int c_Deadline = 120000; // ms
} // namespace

class TstLinkBounds : public QObject {
    Q_OBJECT

    TZYRPeerBench fBench;
    TZYRDataBase *fDb = nullptr;
    TZYRServerConnection *fServer = nullptr;
    quint32 fClients = 0;

    QString Log() const { return fBench.Log(); }
    // Bytes of the error log, the older file moved aside included.
    qint64 LogBytes() const {
        const QString file = fServer->ErrorLogger()->LogFile();
        return QFileInfo(file).size() + QFileInfo(file + c_ErrorLogOldSuffix).size();
    }
    // The lines of the next reply of that reason on the peer.
    static QString Message(TZYRRawPeer *aPeer, const QString &aReason, int aTimeoutMs = c_Deadline) {
        return ZYRLineValue(aPeer->WaitFor(aReason, aTimeoutMs), QStringLiteral("Message"));
    }
    // Sends aBytes on the peer's socket from a thread of its own, so that
    // they flow back to back whatever the test's loop does meanwhile (the
    // console ends a message at a pause of a few milliseconds).
    static std::thread SendAside(TZYRRawPeer *aPeer, const QByteArray &aBytes) {
        // (the whole message fits in the socket's buffer: the system feeds it
        // to the console as fast as the console reads)
        aPeer->Socket()->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 8 << 20);
        const int fd = int(aPeer->Socket()->socketDescriptor());
        return std::thread([fd, aBytes]() {
            qsizetype sent = 0;
            while (sent < aBytes.size()) {
                pollfd p{fd, POLLOUT, 0};
                if (::poll(&p, 1, 10000) <= 0)
                    return;
                const ssize_t n = ::send(fd, aBytes.constData() + sent, size_t(aBytes.size() - sent), MSG_NOSIGNAL);
                if (n < 0 && errno != EAGAIN && errno != EINTR)
                    return;
                sent += std::max<ssize_t>(n, 0);
            }
        });
    }
    static void SendLarge(TZYRRawPeer *aPeer, const QByteArray &aBytes) { SendAside(aPeer, aBytes).join(); }
    // A large body followed by a ping, whose marker ends it at once.
    static QByteArray Pinged(const QByteArray &aFrame) { return aFrame + TZYRRawPeer::Frame(CC(QStringLiteral("CLIENT_PING"))); }
    quint32 AddAccount(const QString &aName, const QString &aPassword, quint32 aCredit) {
        return fBench.AddAccount(aName, aPassword, fClients, aCredit);
    }
    qint64 DataBaseBytes() const {
        const QString file = fBench.DataBaseFile().FileName();
        return QFileInfo(file).size() + QFileInfo(file + QStringLiteral("-wal")).size() +
               QFileInfo(file + QStringLiteral("-journal")).size();
    }

private slots:
    void init() {
        QVERIFY(fBench.Create());
        fDb = fBench.DataBase();
        fServer = fBench.Server();
        fClients = fBench.AddGroup(QStringLiteral("Clients"), TZYRUserRights{urNone});
        QVERIFY(fClients != 0);
        QVERIFY(AddAccount(QStringLiteral("bob"), QStringLiteral("s3cret"), 4000) != 0);
        QVERIFY(fBench.Open(QHostAddress(QHostAddress::AnyIPv4)));
    }
    void cleanup() { fBench.Destroy(); }

    // The queue's own bounds: one waiting attempt per connection; an
    // address being paced keeps its share of the room waiting and no more,
    // while an address without failures is bounded by its connections only;
    // a closed connection's attempt leaves unrun and makes room.
    void throttleQueueBounds() {
        constexpr int c_Room = 10;
        const QString paced = QStringLiteral("10.0.0.1"), other = QStringLiteral("10.0.0.2");
        TZYRLoginThrottle throttle;
        int refusedRuns = 0, acceptedRuns = 0;
        const auto refused = [&refusedRuns]() {
            ++refusedRuns;
            return TZYRLoginThrottle::loRefused;
        };
        const auto accepted = [&acceptedRuns]() {
            ++acceptedRuns;
            return TZYRLoginThrottle::loAccepted;
        };
        int connections[3 * c_Room] = {};
        // (the free failures run at once, and make the address paced)
        for (int i = 0; i < c_LoginFreeFailures; ++i)
            QVERIFY(throttle.Submit(paced, &connections[i], 1, refused, c_Room));
        QVERIFY(!throttle.Submit(paced, &connections[0], 1, refused, c_Room));
        QTRY_COMPARE_WITH_TIMEOUT(throttle.Pending(), 0, c_Deadline);
        QCOMPARE(throttle.Failures(paced), c_LoginFreeFailures);

        const int share = TZYRLoginThrottle::PacedShare(c_Room);
        QCOMPARE(share, c_Room / 2);
        int taken = 0;
        for (int i = 0; i < c_Room; ++i)
            taken += throttle.Submit(paced, &connections[i], 2, refused, c_Room) ? 1 : 0;
        QCOMPARE(taken, share);
        for (int i = c_Room; i < 3 * c_Room; ++i)
            QVERIFY(throttle.Submit(other, &connections[i], 1, accepted, c_Room));
        QCOMPARE(throttle.Pending(paced), share);
        QCOMPARE(throttle.Pending(other), 2 * c_Room);

        throttle.Withdraw(&connections[0]);
        QCOMPARE(throttle.Pending(paced), share - 1);
        QVERIFY(throttle.Submit(paced, &connections[share], 2, refused, c_Room));
        QVERIFY(!throttle.Submit(paced, &connections[share + 1], 2, refused, c_Room));
        QTRY_COMPARE_WITH_TIMEOUT(throttle.Pending(other), 0, c_Deadline);
        QCOMPARE(acceptedRuns, 2 * c_Room);
        for (int &c : connections)
            throttle.Withdraw(&c);
        QCOMPARE(throttle.Pending(), 0);
        QCOMPARE(throttle.Pending(paced), 0);
        // (only the free failures ran, or at most the first paced one)
        QVERIFY2(refusedRuns <= c_LoginFreeFailures + 1, qPrintable(QString::number(refusedRuns)));
    }

    // One address that failed logins and account requests keeps asking
    // again, every few milliseconds, from more than half the slots. It holds
    // its own share of each queue only: a customer at another address logs
    // in every half second all along and is let in every time.
    void pacedAddressLeavesOthersTheirTurn() {
        constexpr int c_Slots = 10, c_Attackers = c_Slots / 2 + 1, c_Logins = 16;
        fServer->SetMaxConnections(c_Slots);
        const QString attacker = QStringLiteral("127.0.0.1");
        QList<TZYRRawPeer *> attackers;
        for (int i = 0; i < c_Attackers; ++i) {
            attackers << fBench.Workstation(QStringLiteral("PC-A%1").arg(i), QHostAddress(attacker));
            QVERIFY(attackers.last());
        }
        TZYRRawPeer *customer = fBench.Workstation(QStringLiteral("PC-C"), QHostAddress(QStringLiteral("127.0.0.2")));
        QVERIFY(customer);
        TZYRServerClientConnection *customerSlot = fBench.SlotOf(customer);
        QVERIFY(customerSlot);

        // (a login that fails, and an account whose name is taken)
        TAccountText taken;
        taken.Name = QStringLiteral("bob");
        const QByteArray attempts = TZYRRawPeer::Frame(GetAccount(QStringLiteral("nobody"), QStringLiteral("guess"))) +
                                    TZYRRawPeer::Frame(taken.Request());
        const int share = TZYRLoginThrottle::PacedShare(c_Slots);
        int sent = 0, mostWaiting = 0;
        QTimer attack;
        QObject::connect(&attack, &QTimer::timeout, [&]() {
            for (TZYRRawPeer *peer : attackers) {
                peer->SendRaw(attempts);
                if (++sent % 256 == 0)
                    peer->ClearReceived();
            }
            mostWaiting = std::max({mostWaiting, fServer->LoginThrottle()->Pending(attacker),
                                    fServer->AccountThrottle()->Pending(attacker)});
        });
        attack.start(3);
        // (the attacker is paced in both queues before the customer comes)
        QTRY_VERIFY_WITH_TIMEOUT(fServer->LoginThrottle()->Failures(attacker) > c_LoginFreeFailures &&
                                     fServer->AccountThrottle()->Failures(attacker) > c_LoginFreeFailures,
                                 c_Deadline);
        // (what waited while it was not paced yet has run by now)
        mostWaiting = 0;

        QStringList answers;
        int accepted = 0;
        for (int i = 0; i < c_Logins; ++i) {
            QTest::qWait(500);
            customer->SendLines(GetAccount(QStringLiteral("bob"), QStringLiteral("s3cret")));
            const QString answer = Message(customer, QStringLiteral("GET_ACCOUNT"));
            answers << answer;
            if (answer != QStringLiteral("Compte trouvé"))
                continue;
            ++accepted;
            customer->SendLines(UC(QStringLiteral("USER_CONNECTION_CLOSED"), {QStringLiteral("SessionType=1")}));
            QTRY_VERIFY_WITH_TIMEOUT(!customerSlot->UserConnection()->Connected(), c_Deadline);
        }
        attack.stop();
        const QString figures =
            QStringLiteral("%1 of %2 logins let in; the attacker sent %3 requests, failed %4 logins and %5 accounts, "
                           "and had %6 requests waiting at most in a queue")
                .arg(accepted).arg(c_Logins).arg(2 * sent)
                .arg(fServer->LoginThrottle()->Failures(attacker))
                .arg(fServer->AccountThrottle()->Failures(attacker))
                .arg(mostWaiting);
        qInfo("%s", qPrintable(figures));
        QVERIFY2(accepted == c_Logins, qPrintable(figures + QStringLiteral("\n") + answers.join(QLatin1Char('\n'))));
        QCOMPARE(fServer->LoginThrottle()->Failures(QStringLiteral("127.0.0.2")), 0);
        QVERIFY2(mostWaiting <= share, qPrintable(figures));
    }

    // A paced address that connects again and again, each time sending one
    // login of 1 MB (short lines before its fields) and closing: nothing of
    // it stays. Its attempts leave the queue with their connections, and the
    // console's resident memory stays put.
    void pacedChurnKeepsNothing() {
        TZYRRawPeer *guesser = fBench.Workstation(QStringLiteral("PC-G"));
        QVERIFY(guesser);
        for (int i = 0; i < c_LoginFreeFailures + 2; ++i) {
            guesser->SendLines(GetAccount(QStringLiteral("nobody"), QStringLiteral("guess%1").arg(i)));
            QCOMPARE(Message(guesser, QStringLiteral("GET_ACCOUNT")), QStringLiteral("Compte inexistant"));
        }
        guesser->Close();
        QVERIFY(TZYRLoginThrottle::DelayFor(fServer->LoginThrottle()->Failures(QStringLiteral("127.0.0.1"))) >= 1000);

        QStringList lines = UC(QStringLiteral("GET_ACCOUNT"));
        while (lines.size() < 340000)
            lines << QStringLiteral("a");
        lines << QStringLiteral("AccountName=nobody") << QStringLiteral("AccountPassword=guess");
        const QByteArray login = TZYRRawPeer::Frame(lines);
        QVERIFY(login.size() > 1000000 && login.size() < c_FrameMaxPending);

        // (a count of connections, not a time: a loaded machine makes fewer
        // in a given time, and each one kept would cost a megabyte or two)
        constexpr int c_Settle = 40, c_Rounds = 10, c_PerRound = 20;
        const quint16 port = fServer->ListeningPort();
        int sent = 0;
        const auto churn = [&](int aConnections) {
            for (int i = 0; i < aConnections; ++i) {
                TZYRRawPeer peer;
                if (!peer.Connect(port, c_Deadline))
                    return false;
                SendLarge(&peer, login);
                peer.Socket()->disconnectFromHost();
                peer.WaitDisconnected(c_Deadline);
                ++sent;
            }
            return true;
        };
        // (a first round lets the allocators settle)
        QVERIFY(churn(c_Settle));
        QTRY_COMPARE_WITH_TIMEOUT(fServer->ConnectionsCount(), quint8(0), c_Deadline);
        const qint64 before = ZYRResidentKb();
        qint64 highest = before;
        for (int round = 0; round < c_Rounds; ++round) {
            QVERIFY(churn(c_PerRound));
            highest = std::max(highest, ZYRResidentKb());
            // (each waiting attempt belongs to a connection still open)
            QVERIFY(fServer->LoginThrottle()->Pending() <= fServer->ConnectionsCount());
        }
        QTRY_COMPARE_WITH_TIMEOUT(fServer->ConnectionsCount(), quint8(0), c_Deadline);
        QCOMPARE(fServer->LoginThrottle()->Pending(), 0);
        highest = std::max(highest, ZYRResidentKb());
        const QString figures = QStringLiteral("%1 logins of %2 bytes; resident %3 MB before, %4 MB at most")
                                    .arg(sent).arg(login.size()).arg(before / 1024).arg(highest / 1024);
        qInfo("%s", qPrintable(figures));
        QVERIFY2(highest - before < 64 * 1024, qPrintable(figures));
    }

    // Accounts asked for by workstations with questions of 1 MB: the
    // database keeps each text cut to its field, a question not in the list
    // at most once and cut; each address makes a few accounts freely, then
    // waits. The question list then costs the console little and reaches
    // the workstation.
    void accountsFromWorkstationsBounded() {
        constexpr int c_Addresses = 20, c_PerAddress = 5;
        constexpr qint64 c_GrownBound = 5 * 1024 * 1024;
        static_assert(qint64(c_Addresses) * c_PerAddress * c_QuestionChars > 2 * c_GrownBound);
        fServer->SetMaxConnections(c_Addresses + 1);
        const qint64 before = DataBaseBytes();
        QList<TZYRRawPeer *> peers;
        for (int a = 0; a < c_Addresses; ++a) {
            peers << fBench.Workstation(QStringLiteral("PC-%1").arg(a), QHostAddress(QStringLiteral("127.0.1.%1").arg(a + 1)));
            QVERIFY(peers.last());
            QVERIFY(fBench.PatientSlot(peers.last()));
        }
        QElapsedTimer t;
        t.start();
        for (int n = 0; n < c_PerAddress; ++n) {
            for (int a = 0; a < c_Addresses; ++a) {
                TAccountText account;
                account.Name = QStringLiteral("client%1-%2").arg(a).arg(n);
                account.Question = QString(c_QuestionChars, QLatin1Char('0' + n)) + QString::number(a);
                account.FirstName = QString(500, QLatin1Char('f'));
                SendLarge(peers[a], Pinged(TZYRRawPeer::Frame(account.Request())));
            }
            for (int a = 0; a < c_Addresses; ++a)
                QCOMPARE(Message(peers[a], QStringLiteral("CREATE_ACCOUNT")), QStringLiteral("Compte utilisateur crée avec succès"));
        }
        // three free, then 250 and 500 ms
        QVERIFY2(t.elapsed() >= 750, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(fServer->AccountThrottle()->Failures(QStringLiteral("127.0.1.1")), c_PerAddress);
        QCOMPARE(fServer->LoginThrottle()->Failures(QStringLiteral("127.0.1.1")), 0);
        const qint64 grown = DataBaseBytes() - before;
        QVERIFY2(grown < c_GrownBound, qPrintable(QString::number(grown)));
        const std::unique_ptr<TZYRUserAccount> made = fBench.Account(fDb->AccountExists(QStringLiteral("client3-4")));
        QVERIFY(made);
        QCOMPARE(made->FirstName(), QString(c_AccountFirstNameLength, QLatin1Char('f')));
        QCOMPARE(made->SecretQuestion()->Question(), QString(c_SecretQuestionLength, QLatin1Char('4')));
        // (the questions cut alike are one question)
        const QStringList questions = fDb->SecretQuestions();
        QCOMPARE(questions.size(), 1 + c_PerAddress);

        TZYRRawPeer *asker = peers.first();
        asker->ClearReceived();
        const qint64 start = ZYRThreadMs();
        asker->SendLines(CC(QStringLiteral("GET_SECRETQUESTIONS_LIST")));
        const QStringList reply = asker->WaitFor(QStringLiteral("GET_SECRETQUESTIONS_LIST"), c_Deadline);
        const qint64 spent = ZYRThreadMs() - start;
        QCOMPARE(reply.mid(2), questions);
        const QString figures = QStringLiteral("%1 accounts grew the database by %2 KB; the question list took %3 ms of processor time")
                                    .arg(c_Addresses * c_PerAddress).arg(grown / 1024).arg(spent);
        qInfo("%s", qPrintable(figures));
        QVERIFY2(spent < c_HeldBound, qPrintable(figures));
    }

    // An account's fields as a workstation may not send them: names with
    // blanks around them, texts longer than their fields, a known question.
    void accountFieldsHeldToTheirLengths() {
        TZYRRawPeer *peer = fBench.Workstation(QStringLiteral("PC-01"));
        QVERIFY(peer);
        const auto create = [&](const TAccountText &aAccount) {
            peer->SendLines(aAccount.Request());
            return Message(peer, QStringLiteral("CREATE_ACCOUNT"));
        };
        TAccountText elodie;
        elodie.Name = QStringLiteral("  Élodie  ");
        elodie.Description = QString(300, QLatin1Char('d'));
        QCOMPARE(create(elodie), QStringLiteral("Compte utilisateur crée avec succès"));
        const quint32 id = fDb->AccountExists(QStringLiteral("Élodie"));
        QVERIFY(id != 0);
        QCOMPARE(fBench.Account(id)->Description(), QString(c_AccountDescriptionLength, QLatin1Char('d')));
        // (bob's question, already listed: taken as it is)
        QCOMPARE(fBench.Account(id)->SecretQuestion()->SecretQuestionID(),
                 fDb->SecretQuestionExists(QStringLiteral("Nom de votre chien ?")));
        elodie.Name = QStringLiteral("Élodie ");
        QCOMPARE(create(elodie), QStringLiteral("Nom de compte déjà existant"));

        // A name or password too long for its field is no account.
        TAccountText tooLong;
        tooLong.Name = QString(c_AccountNameLength + 1, QLatin1Char('n'));
        QCOMPARE(create(tooLong), QStringLiteral("Erreur lors de la création du compte utilisateur"));
        tooLong.Name = QStringLiteral("paul");
        tooLong.Password = QString(c_AccountPasswordLength + 1, QLatin1Char('p'));
        QCOMPARE(create(tooLong), QStringLiteral("Erreur lors de la création du compte utilisateur"));
        QCOMPARE(fDb->AccountExists(QStringLiteral("paul")), 0u);
        // nor does it log in as the account its first characters name
        peer->SendLines(GetAccount(QStringLiteral("bob"), QStringLiteral("s3cret") + QString(c_AccountPasswordLength, QLatin1Char('x'))));
        QCOMPARE(Message(peer, QStringLiteral("GET_ACCOUNT")), QStringLiteral("Compte inexistant"));

        // The logged-in customer's update is held to the same lengths.
        peer->SendLines(GetAccount(QStringLiteral("Élodie"), QStringLiteral("pw")));
        QCOMPARE(Message(peer, QStringLiteral("GET_ACCOUNT")), QStringLiteral("Ce compte est désactivé ! Veuillez contacter le serveur"));
        TZYRUserAccount active;
        active.SetAccountID(id);
        active.SetActive(true);
        QVERIFY(fDb->UpdateAccountFields(&active, afActive));
        peer->SendLines(GetAccount(QStringLiteral("Élodie"), QStringLiteral("pw")));
        QCOMPARE(Message(peer, QStringLiteral("GET_ACCOUNT")), QStringLiteral("Compte trouvé"));
        TAccountText update = elodie;
        update.Name = QStringLiteral("Élodie");
        update.ID = id;
        update.FirstName = QString(400, QLatin1Char('F'));
        peer->SendLines(update.Request(QStringLiteral("UPDATE_ACCOUNT")));
        QCOMPARE(Message(peer, QStringLiteral("UPDATE_ACCOUNT")), QStringLiteral("Compte utilisateur mis à jour avec succès"));
        QCOMPARE(fBench.Account(id)->FirstName(), QString(c_AccountFirstNameLength, QLatin1Char('F')));
        update.Password = QString(c_AccountPasswordLength + 1, QLatin1Char('p'));
        peer->SendLines(update.Request(QStringLiteral("UPDATE_ACCOUNT")));
        QCOMPARE(Message(peer, QStringLiteral("UPDATE_ACCOUNT")), QStringLiteral("Erreur lors de la mise à jour du compte utilisateur"));
        QCOMPARE(fBench.Account(id)->AccountPassword(), QStringLiteral("pw"));
    }

    // Account bodies of just under 1 MiB, each filled its own way, hold the
    // console's loop briefly, and are answered.
    void accountBodiesHoldBriefly_data() {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("filler");
        // lines of the account set (or added) as given
        QTest::addColumn<QStringList>("fields");
        for (const QString &reason : {QStringLiteral("CREATE_ACCOUNT"), QStringLiteral("UPDATE_ACCOUNT")}) {
            const auto row = [&](const char *aKind) -> QTestData & {
                return QTest::newRow(qPrintable(reason + QLatin1Char(' ') + QLatin1String(aKind)));
            };
            row("short lines") << reason << QStringLiteral("a") << QStringList();
            row("empty fields") << reason << QStringLiteral("UAt_=") << QStringList();
            row("listed games") << reason << QStringLiteral("UAt_Grp_AwdGames_%1")
                                << QStringList{QStringLiteral("UAt_Grp_AwdGames_Count=300000")};
            row("repeated game") << reason << QStringLiteral("UAt_LUP_Games_0Game_GameName=J")
                                 << QStringList{QStringLiteral("UAt_LUP_Games_Count=1"), QStringLiteral("UAt_LUP_Games_0Game_GameID=1"),
                                                QStringLiteral("UAt_LUP_Games_0Game_Description="),
                                                QStringLiteral("UAt_LUP_Games_0Game_CommandLine=")};
        }
    }
    void accountBodiesHoldBriefly() {
        QFETCH(QString, reason);
        QFETCH(QString, filler);
        QFETCH(QStringList, fields);
        TZYRRawPeer *peer = fBench.Workstation(QStringLiteral("PC-01"));
        QVERIFY(peer);
        QStringList lines = TAccountText().Lines();
        for (const QString &field : fields) {
            const QString key = field.left(field.indexOf(QLatin1Char('=')) + 1);
            const auto at = std::find_if(lines.begin(), lines.end(), [&](const QString &l) { return l.startsWith(key); });
            if (at != lines.end())
                *at = field;
            else
                lines << field;
        }
        // (a long line first: the frame reader's own look at the first 64 KiB
        // of a body is not what is measured here)
        QStringList fill{QStringLiteral("Note=") + QString(c_FrameCheckLimit + 1024, QLatin1Char('n'))};
        qsizetype size = 8192 + fill.first().size();
        for (int i = 0; size < c_FrameMaxPending - 8192; ++i) {
            fill << (filler.contains(QLatin1String("%1")) ? filler.arg(i) : filler);
            size += fill.last().size() + 2;
        }
        const QByteArray frame = TZYRRawPeer::Frame(fill + lines + UC(reason));
        QVERIFY(frame.size() > 1000000 && frame.size() < c_FrameMaxPending);
        QVERIFY(fBench.PatientSlot(peer));
        // (what one pass over the body costs this thread now, the least of
        // three: the text decoded and cut into lines, which any reading of
        // it does; a machine busy with other work slows both alike)
        qint64 pass = std::numeric_limits<qint64>::max();
        for (int i = 0; i < 3; ++i) {
            const qint64 start = ZYRThreadMs();
            const QStringList split = ZYRFraming::DecodeText(frame).split(QStringLiteral("\r\n"));
            QVERIFY(split.size() > 1);
            pass = std::min(pass, ZYRThreadMs() - start);
        }
        std::thread sender = SendAside(peer, Pinged(frame));
        const qint64 held = ZYRLongestHold([&]() { return peer->Has(reason); }, c_Deadline);
        sender.join();
        QVERIFY2(peer->Has(reason), qPrintable(Log().right(600)));
        const QString figures =
            filler + QStringLiteral(": the loop held %1 ms of processor time at most; one pass over the body takes %2 ms")
                         .arg(held)
                         .arg(pass);
        qInfo("%s", qPrintable(figures));
        QVERIFY2(held < std::max(c_HeldBound, c_HeldPasses * pass), qPrintable(figures));
    }

    // A stranger that shook hands and sends requests of a reason nobody
    // knows, back to back: the first is logged, the others counted, and the
    // count written when the connection ends; the log grows by a few lines,
    // not by one a message.
    void unknownRequestsLoggedOnce() {
        TZYRRawPeer *peer = fBench.Workstation(QStringLiteral("PC-01"));
        QVERIFY(peer);
        // (one count for the whole flood, however slow the machine: the
        // interval between counts is not what is measured here)
        fBench.SlotOf(peer)->ConnectionLog()->SetRepeatInterval(std::numeric_limits<int>::max());
        constexpr int c_Messages = 30000;
        QByteArray flood;
        for (int i = 0; i < c_Messages; ++i)
            flood += TZYRRawPeer::Frame(UC(QStringLiteral("NO_SUCH_%1").arg(i), {QStringLiteral("Filler=%1").arg(QString(40, QLatin1Char('f')))}));
        const qint64 before = LogBytes();
        const qint64 start = ZYRThreadMs();
        SendLarge(peer, flood + TZYRRawPeer::Frame(CC(QStringLiteral("CLIENT_PING"))));
        // (the ping is answered once every message before it was handled)
        QVERIFY(!peer->WaitFor(QStringLiteral("CLIENT_PING"), c_Deadline).isEmpty());
        const qint64 spent = ZYRThreadMs() - start, grown = LogBytes() - before;
        QCOMPARE(Log().count(QStringLiteral("Message not recognized : ")), 1);
        QVERIFY(Log().contains(QStringLiteral("MessageReason=NO_SUCH_0\\r")));
        peer->Close();
        QTRY_VERIFY_WITH_TIMEOUT(Log().contains(QStringLiteral("Repeated %1 more times from workstation \"PC-01\" 127.0.0.1 "
                                                               "since first logged: Message not recognized : ")
                                                    .arg(c_Messages - 1)),
                                 c_Deadline);
        const QStringList entries = Log().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QVERIFY2(entries.size() <= 4, qPrintable(entries.join(QLatin1Char('\n'))));
        const QString figures = QStringLiteral("%1 unknown requests (%2 bytes) handled in %3 ms of processor time grew the log by %4 bytes")
                                    .arg(c_Messages).arg(flood.size()).arg(spent).arg(grown);
        qInfo("%s", qPrintable(figures));
        QVERIFY2(grown < 4096, qPrintable(figures));
    }

    // A workstation whose every report claims more credit than the console
    // keeps, each report after a SESSION_STARTED, and again after logging
    // in anew: the refused reports of the account are one kind of entry on
    // the connection, one line when it starts, one with the count when the
    // connection ends.
    void refusedReportsLoggedOncePerLogin() {
        TZYRRawPeer *peer = fBench.Workstation(QStringLiteral("PC-01"));
        QVERIFY(peer);
        peer->SendLines(GetAccount(QStringLiteral("bob"), QStringLiteral("s3cret")));
        QCOMPARE(Message(peer, QStringLiteral("GET_ACCOUNT")), QStringLiteral("Compte trouvé"));
        for (int i = 0; i < 40; ++i) {
            peer->SendLines(UC(QStringLiteral("SESSION_STARTED")));
            peer->SendLines(UC(QStringLiteral("SESSION_UPDATE"), {QStringLiteral("CreditValue=%1").arg(99999 + i)}));
        }
        peer->SendLines(UC(QStringLiteral("SESSION_STOPPED"), {QStringLiteral("CreditValue=100")}));
        TZYRServerClientConnection *slot = fBench.SlotOf(peer);
        QVERIFY(slot);
        peer->SendLines(CC(QStringLiteral("CLIENT_PING")));
        QVERIFY(!peer->WaitFor(QStringLiteral("CLIENT_PING"), c_Deadline).isEmpty());
        QVERIFY(slot->UserConnection()->Session()->Credit()->CreditValue() <= 4000u);
        // Logged out and in again: still the same count.
        peer->SendLines(UC(QStringLiteral("USER_CONNECTION_CLOSED"), {QStringLiteral("SessionType=1")}));
        peer->SendLines(GetAccount(QStringLiteral("bob"), QStringLiteral("s3cret")));
        QCOMPARE(Message(peer, QStringLiteral("GET_ACCOUNT")), QStringLiteral("Compte trouvé"));
        peer->SendLines(UC(QStringLiteral("SESSION_STARTED")));
        peer->SendLines(UC(QStringLiteral("SESSION_UPDATE"), {QStringLiteral("CreditValue=99999")}));
        peer->SendLines(CC(QStringLiteral("CLIENT_PING")));
        QVERIFY(!peer->WaitFor(QStringLiteral("CLIENT_PING"), c_Deadline).isEmpty());
        QCOMPARE(Log().count(QStringLiteral("Session report refused")), 1);
        QVERIFY(Log().contains(QStringLiteral("credit 99999 reported")));
        peer->Close();
        QTRY_VERIFY_WITH_TIMEOUT(Log().contains(QStringLiteral("Repeated 40 more times from workstation \"PC-01\" 127.0.0.1 since first "
                                                  "logged: Session report refused (workstation \"PC-01\" 127.0.0.1, account")),
                                 c_Deadline);
        const QStringList entries = Log().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QVERIFY2(entries.size() <= 4, qPrintable(entries.join(QLatin1Char('\n'))));
        QCOMPARE(entries.filter(QStringLiteral("Session report refused")).size(), 2);
    }
};

QTEST_GUILESS_MAIN(TstLinkBounds)
#include "tst_linkbounds.moc"
