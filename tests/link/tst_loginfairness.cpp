// Strangers guessing from addresses of their own do not hold a customer
// back. Eight connections guess a customer's password, or spend the room's
// budget of ticket codes, each guess from a new loopback address, for
// minutes; meanwhile the customer, at the workstation where he logged in
// before they began, logs in again and again (once mistyping first) and
// is answered every time well within the 5 s a workstation waits. What the
// strangers get stays within the pace. The same for a customer at one of
// the café's workstations where only another account logged in before
// (also across a restart of the console, and after a stranger's own account
// logged in from hundreds of addresses), and for a café on IPv6, where every
// workstation has an address of the same /64.
//
// ZYR_FAIRNESS_MS sets how long the strangers guess (by default 2 minutes
// for a password, 3 for codes).
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include "ZYRDataBase.h"
#include "ZYRGroup.h"
#include "ZYRGuessLanes.h"
#include "ZYRLoginThrottle.h"
#include "ZYRPeerBench.h"
#include "ZYRRawPeer.h"
#include "ZYRServerConnection.h"
#include "ZYRUserTicket.h"

namespace {
using namespace ZYRLogins;

// What must merely come, however loaded the machine.
constexpr int c_Deadline = 120000; // ms
// How long a workstation waits for the answer to a login.
constexpr int c_WorkstationWait = 5000; // ms
// The customer logs in again this long after his last logout.
constexpr int c_CustomerPause = 1000; // ms

// (minutes a test function: more than Qt's watchdog allows by default)
const bool c_FunctionTimeout = qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT") ||
                               qputenv("QTEST_FUNCTION_TIMEOUT", QByteArrayLiteral("1200000"));

int FairnessMs(int aDefault) {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("ZYR_FAIRNESS_MS", &ok);
    return ok && ms > 0 ? ms : aDefault;
}

// The customer: his logins one after the other, each timed from its
// request to its answer, with the strangers' answers that came meanwhile.
struct TCustomer {
    TZYRRawPeer *Peer = nullptr;
    QString Reason;
    QStringList Typo, Right;
    bool TypoEveryTime = false;
    std::function<bool()> LoggedOut;

    // The strangers, and the answers they get before they are held back
    // (the free tries, the budget).
    const TZYRGuessLanes *Strangers = nullptr;
    int Warmup = 0;

    int Logins = 0, Typos = 0;
    qint64 LongestWait = 0;
    // Of the logins sent once the strangers were held back, the most
    // strangers' answers that came while one waited: a customer held by
    // the same key would wait for the guesses queued before his, whatever
    // the machine's load.
    int MostPassedBy = 0, Judged = 0;
    int AnswersAtSend = 0;
    QString Failure;

    enum { csPause, csTypo, csRight, csOut } State = csPause;
    QElapsedTimer Since;
    // His first login is not sent before this.
    QDeadlineTimer NotBefore;

    void Send(const QStringList &aRequest) {
        Peer->ClearReceived();
        Peer->SendRaw(WithPing(aRequest));
        AnswersAtSend = Strangers->Answers();
        Since.start();
    }
    // One step, as what came allows; false once it went wrong (Failure).
    bool Step() {
        switch (State) {
        case csPause:
            if (!NotBefore.hasExpired() || (Since.isValid() && Since.elapsed() < c_CustomerPause))
                return true;
            if (TypoEveryTime || Typos == 0) {
                Send(Typo);
                State = csTypo;
            } else {
                Send(Right);
                State = csRight;
            }
            return true;
        case csTypo:
        case csRight: {
            if (!Peer->Has(Reason))
                return true;
            const qint64 waited = Since.elapsed();
            LongestWait = std::max(LongestWait, waited);
            if (AnswersAtSend >= Warmup) {
                ++Judged;
                MostPassedBy = std::max(MostPassedBy, Strangers->Answers() - AnswersAtSend);
            }
            const QString found = ZYRLineValue(Peer->WaitFor(Reason), QStringLiteral("Found"));
            if (found != (State == csRight ? QStringLiteral("-1") : QStringLiteral("0"))) {
                Failure = QStringLiteral("login %1 answered Found=%2").arg(Logins + 1).arg(found);
                return false;
            }
            if (State == csTypo) {
                ++Typos;
                Send(Right);
                State = csRight;
                return true;
            }
            ++Logins;
            Peer->SendLines(UC(QStringLiteral("USER_CONNECTION_CLOSED")));
            State = csOut;
            return true;
        }
        case csOut:
            if (LoggedOut()) {
                State = csPause;
                Since.start();
            }
            return true;
        }
        return true;
    }
};
} // namespace

class TstLoginFairness : public QObject {
    Q_OBJECT

    TZYRPeerBench fBench;
    TZYRDataBase *fDb = nullptr;
    TZYRServerConnection *fServer = nullptr;
    quint32 fBob = 0;

    // The customer's workstation, where he logged in once and out again.
    TZYRRawPeer *Customer(const QString &aAddress, const QStringList &aLogin, const QString &aReason,
                          const std::function<bool()> &aLoggedOut, const QString &aMachine = QStringLiteral("PC-C")) {
        TZYRRawPeer *peer = fBench.Workstation(aMachine, QHostAddress(aAddress));
        if (!peer)
            return nullptr;
        peer->SendLines(aLogin);
        if (ZYRLineValue(peer->WaitFor(aReason, c_Deadline), QStringLiteral("Found")) != QStringLiteral("-1"))
            return nullptr;
        peer->SendLines(UC(QStringLiteral("USER_CONNECTION_CLOSED")));
        return QTest::qWaitFor(aLoggedOut, c_Deadline) ? peer : nullptr;
    }
    // The strangers guess, the customers log in, for aMs.
    void Run(TZYRGuessLanes &aStrangers, std::initializer_list<TCustomer *> aCustomers, int aMs) {
        const QDeadlineTimer end(aMs, Qt::PreciseTimer);
        while (!end.hasExpired()) {
            QVERIFY2(aStrangers.Step(), "a stranger could not connect");
            for (TCustomer *customer : aCustomers)
                QVERIFY2(customer->Step(), qPrintable(customer->Failure));
            QTimer wake;
            wake.start(10);
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        aStrangers.Stop();
    }

private slots:
    void init() {
        QVERIFY(fBench.Create());
        fDb = fBench.DataBase();
        fServer = fBench.Server();
        fServer->SetMaxConnections(20);
        const quint32 clients = fBench.AddGroup(QStringLiteral("Clients"), TZYRUserRights{urNone});
        QVERIFY(clients != 0);
        fBob = fBench.AddAccount(QStringLiteral("bob"), QStringLiteral("s3cret"), clients, 36000);
        QVERIFY(fBob != 0);
        for (const QString &name : {QStringLiteral("carol"), QStringLiteral("mallory")})
            QVERIFY(fBench.AddAccount(name, QStringLiteral("pw"), clients, 36000) != 0);
        QVERIFY(fDb->AddHourFormula(QStringLiteral("Toujours"), 1, 0, 7, 23));
        TZYRUserTicket t;
        t.SetCode(QStringLiteral("RIGHT"));
        t.SetCredit(36000);
        t.SetDaysAllowed(-1);
        t.SetHourFormulaName(QStringLiteral("Toujours"));
        t.Group()->SetGroupName(QStringLiteral("Clients"));
        QVERIFY(fDb->AddTicket(&t, fBob, true));
        t.SetActive(true);
        fDb->UpdateTicket(&t);
        QVERIFY(fBench.Open(QHostAddress(QHostAddress::AnyIPv4)));
    }
    void cleanup() { fBench.Destroy(); }

    // Eight strangers guess bob's password; bob mistypes, then logs in,
    // again and again. The strangers' guesses of his password are no more
    // than the pace of his name allows, whatever his logins.
    void passwordGuessedByStrangers() {
        const auto loggedOut = [this]() { return fServer->DuplicatedAccount(QStringLiteral("bob")) == 0; };
        TCustomer bob;
        bob.Peer = Customer(QStringLiteral("127.0.0.200"), GetAccount(QStringLiteral("bob"), QStringLiteral("s3cret")),
                            QStringLiteral("GET_ACCOUNT"), loggedOut);
        QVERIFY(bob.Peer);
        bob.Reason = QStringLiteral("GET_ACCOUNT");
        bob.Typo = GetAccount(QStringLiteral("bob"), QStringLiteral("s3cert"));
        bob.Right = GetAccount(QStringLiteral("bob"), QStringLiteral("s3cret"));
        bob.TypoEveryTime = true;
        bob.LoggedOut = loggedOut;

        int wrong = 0;
        QElapsedTimer sinceFirst;
        TZYRGuessLanes strangers(
            fBench, 8,
            [](int aStep, int aSerial) {
                return aStep == 0 ? GetAccount(QStringLiteral("bob"), QStringLiteral("guess%1").arg(aSerial)) : QStringList();
            },
            [&](const QStringList &, const QStringList &aAnswer) {
                if (ZYRLineValue(aAnswer, QStringLiteral("Message")) != QStringLiteral("Compte inexistant"))
                    return;
                if (wrong++ == 0)
                    sinceFirst.start();
            });
        bob.Strangers = &strangers;
        bob.Warmup = c_LoginFreeFailures;
        Run(strangers, {&bob}, FairnessMs(120000));
        if (QTest::currentTestFailed())
            return;
        const qint64 elapsed = sinceFirst.isValid() ? sinceFirst.elapsed() : 0;
        const QString figures =
            QStringLiteral("bob logged in %1 times, each after a typo, answered within %2 ms at most (%7 strangers' answers at most "
                           "while he waited); the strangers had %3 "
                           "wrong guesses answered in %4 ms over %5 connections, the pace allows %6")
                .arg(bob.Logins).arg(bob.LongestWait).arg(wrong).arg(elapsed).arg(strangers.Connections())
                .arg(PacedFailures(elapsed))
                .arg(bob.MostPassedBy);
        qInfo("%s", qPrintable(figures));
        QVERIFY2(bob.Logins >= 3 && bob.LongestWait < c_WorkstationWait && bob.MostPassedBy <= 1 && bob.Judged > 0,
                 qPrintable(figures));
        QVERIFY2(wrong >= c_LoginFreeFailures && wrong <= PacedFailures(elapsed), qPrintable(figures));
    }

    // Eight strangers spend the room's budget of ticket codes and go on
    // missing; the customer mistypes his ticket's code once, then logs in
    // with it again and again. The strangers' misses stay within the
    // room's budget.
    void codesGuessedByStrangers() {
        const auto loggedOut = [this]() { return fServer->DuplicatedTicket(QStringLiteral("RIGHT")) == 0; };
        TCustomer customer;
        customer.Peer = Customer(QStringLiteral("127.0.0.201"), GetTicket(QStringLiteral("RIGHT")),
                                 QStringLiteral("GET_TICKET"), loggedOut);
        QVERIFY(customer.Peer);
        customer.Reason = QStringLiteral("GET_TICKET");
        customer.Typo = GetTicket(QStringLiteral("RIGTH"));
        customer.Right = GetTicket(QStringLiteral("RIGHT"));
        customer.LoggedOut = loggedOut;

        int misses = 0;
        QElapsedTimer sinceFirst;
        sinceFirst.start();
        TZYRGuessLanes strangers(
            fBench, 8,
            [](int aStep, int aSerial) {
                return aStep == 0 ? GetTicket(QStringLiteral("G%1").arg(aSerial, 5, 10, QLatin1Char('0'))) : QStringList();
            },
            [&](const QStringList &, const QStringList &aAnswer) {
                if (ZYRLineValue(aAnswer, QStringLiteral("Found")) == QStringLiteral("0"))
                    ++misses;
            });
        customer.Strangers = &strangers;
        customer.Warmup = c_RoomCodeMisses;
        Run(strangers, {&customer}, FairnessMs(180000));
        if (QTest::currentTestFailed())
            return;
        const qint64 elapsed = sinceFirst.elapsed();
        const int budget = c_RoomCodeMisses + int(elapsed / c_RoomCodeMissInterval) + 1;
        const QString figures =
            QStringLiteral("the customer logged in %1 times (a typo first), answered within %2 ms at most (%7 strangers' answers at most "
                           "while it waited); the strangers had %3 misses answered in %4 ms over %5 connections, the room's budget allows %6")
                .arg(customer.Logins).arg(customer.LongestWait).arg(misses).arg(elapsed).arg(strangers.Connections())
                .arg(budget)
                .arg(customer.MostPassedBy);
        qInfo("%s", qPrintable(figures));
        QVERIFY2(customer.Logins >= 3 && customer.LongestWait < c_WorkstationWait && customer.MostPassedBy <= 1 &&
                     customer.Judged > 0,
                 qPrintable(figures));
        // (they spent the budget, the customer's typo aside, and got no
        // further)
        QVERIFY2(misses + customer.Typos >= c_RoomCodeMisses && misses <= budget, qPrintable(figures));
    }

    // A customer at one of the café's workstations, where another account
    // logged in before (and nothing of his own), while eight strangers
    // guess his name, or spend the room's budget of codes, from new
    // addresses for 20 s before his first login and on: every login of his
    // is answered at once. The same when the console was started again
    // between the earlier login and the strangers, and when a stranger's
    // own account logged in from 512 addresses before.
    void roomWorkstationWhileGuessed_data() {
        QTest::addColumn<bool>("code");
        QTest::addColumn<QString>("before");
        QTest::newRow("password") << false << QString();
        QTest::newRow("ticket code") << true << QString();
        QTest::newRow("password, console started again") << false << QStringLiteral("restart");
        QTest::newRow("ticket code, console started again") << true << QStringLiteral("restart");
        QTest::newRow("password, a stranger's account on 512 addresses") << false << QStringLiteral("fill");
    }
    void roomWorkstationWhileGuessed() {
        QFETCH(bool, code);
        QFETCH(QString, before);
        const QHostAddress room(QStringLiteral("127.0.0.202"));
        int firstStranger = 0;
        if (before == QStringLiteral("fill")) {
            int logins = 0;
            TZYRGuessLanes own(
                fBench, 1,
                [](int aStep, int) { return aStep == 0 ? GetAccount(QStringLiteral("mallory"), QStringLiteral("pw")) : QStringList(); },
                [&](const QStringList &, const QStringList &aAnswer) {
                    if (ZYRLineValue(aAnswer, QStringLiteral("Found")) == QStringLiteral("-1"))
                        ++logins;
                });
            QVERIFY(own.Run(QDeadlineTimer(c_Deadline * 2), [&]() { return own.Connections() > 512; }));
            own.Stop();
            firstStranger = own.NextAddress();
            QVERIFY2(logins >= 500, qPrintable(QString::number(logins)));
            QVERIFY(fServer->LoginThrottle()->HomesKept() <= c_LoginHomesPerName);
        }
        const auto carolOut = [this]() { return fServer->DuplicatedAccount(QStringLiteral("carol")) == 0; };
        QVERIFY(Customer(room.toString(), GetAccount(QStringLiteral("carol"), QStringLiteral("pw")),
                         QStringLiteral("GET_ACCOUNT"), carolOut));
        QVERIFY(fServer->LoginThrottle()->Known(room.toString()));
        if (before == QStringLiteral("restart")) {
            QVERIFY(fBench.Restart(QHostAddress(QHostAddress::AnyIPv4)));
            fServer = fBench.Server();
            fServer->SetMaxConnections(20);
            QVERIFY(fServer->LoginThrottle()->Known(room.toString()));
        }

        TCustomer customer;
        customer.Peer = fBench.Workstation(QStringLiteral("PC-C"), room);
        QVERIFY(customer.Peer);
        customer.Reason = code ? QStringLiteral("GET_TICKET") : QStringLiteral("GET_ACCOUNT");
        customer.Typo = code ? GetTicket(QStringLiteral("RIGTH")) : GetAccount(QStringLiteral("bob"), QStringLiteral("s3cert"));
        customer.Right = code ? GetTicket(QStringLiteral("RIGHT")) : GetAccount(QStringLiteral("bob"), QStringLiteral("s3cret"));
        customer.LoggedOut = [this, code]() {
            return code ? fServer->DuplicatedTicket(QStringLiteral("RIGHT")) == 0
                        : fServer->DuplicatedAccount(QStringLiteral("bob")) == 0;
        };
        customer.NotBefore = QDeadlineTimer(20000);
        int wrong = 0;
        TZYRGuessLanes strangers(
            fBench, 8,
            [code](int aStep, int aSerial) {
                if (aStep != 0)
                    return QStringList();
                return code ? GetTicket(QStringLiteral("G%1").arg(aSerial, 5, 10, QLatin1Char('0')))
                            : GetAccount(QStringLiteral("bob"), QStringLiteral("guess%1").arg(aSerial));
            },
            [&](const QStringList &, const QStringList &aAnswer) {
                if (ZYRLineValue(aAnswer, QStringLiteral("Found")) == QStringLiteral("0"))
                    ++wrong;
            });
        strangers.SetFirstAddress(firstStranger);
        customer.Strangers = &strangers;
        customer.Warmup = code ? c_RoomCodeMisses : c_LoginFreeFailures;
        Run(strangers, {&customer}, 40000);
        if (QTest::currentTestFailed())
            return;
        const QString figures =
            QStringLiteral("the customer logged in %1 times (a typo first), answered within %2 ms at most (%3 strangers' "
                           "answers at most while he waited); the strangers had %4 wrong answers over %5 connections")
                .arg(customer.Logins).arg(customer.LongestWait).arg(customer.MostPassedBy).arg(wrong)
                .arg(strangers.Connections());
        qInfo("%s", qPrintable(figures));
        QVERIFY2(customer.Logins >= 3 && customer.LongestWait < c_WorkstationWait && customer.MostPassedBy <= 1 &&
                     customer.Judged > 0,
                 qPrintable(figures));
    }

    // The café's network on IPv6, over real sockets (in a network namespace
    // of this test's own, where fd00:1::/64 is this machine's, when the
    // machine allows one): three customers at fd00:1::c1 to c3, each
    // logged in there once before, while five strangers at other addresses
    // of the same /64 fail with a name the database does not have, again and
    // again. Every address is its own key: the customers are answered at
    // once.
    void ipv6Room() {
        if (!qEnvironmentVariableIsSet("ZYR_IPV6_ROOM")) {
            QProcess inside;
            inside.setProcessChannelMode(QProcess::MergedChannels);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("ZYR_IPV6_ROOM"), QStringLiteral("1"));
            inside.setProcessEnvironment(env);
            const QString setUp = QStringLiteral(
                "ip link set lo up && ip -6 route add local fd00:1::/64 dev lo && "
                "echo 1 > /proc/sys/net/ipv6/ip_nonlocal_bind || exit 77; exec \"$0\" ipv6Room");
            inside.start(QStringLiteral("unshare"), {QStringLiteral("-n"), QStringLiteral("sh"), QStringLiteral("-c"), setUp,
                                                     QCoreApplication::applicationFilePath()});
            if (!inside.waitForStarted())
                QSKIP("no unshare on this machine");
            QVERIFY(inside.waitForFinished(c_Deadline * 2));
            const QString out = QString::fromUtf8(inside.readAll());
            if (inside.exitCode() == 77 || out.startsWith(QStringLiteral("unshare:")))
                QSKIP(qPrintable(QStringLiteral("no network namespace of our own here: ") + out.left(200)));
            for (const QString &line : out.split(QLatin1Char('\n')))
                if (line.startsWith(QStringLiteral("QINFO")))
                    qInfo("%s", qPrintable(line.section(QStringLiteral("() "), 1)));
            QVERIFY2(inside.exitCode() == 0 && out.contains(QStringLiteral("PASS   : TstLoginFairness::ipv6Room()")),
                     qPrintable(out.right(3000)));
            return;
        }
        QVERIFY(fBench.Restart(QHostAddress(QHostAddress::Any)));
        fServer = fBench.Server();
        fServer->SetMaxConnections(10);
        const QStringList names{QStringLiteral("bob"), QStringLiteral("carol"), QStringLiteral("mallory")};
        const QStringList passwords{QStringLiteral("s3cret"), QStringLiteral("pw"), QStringLiteral("pw")};
        std::vector<TCustomer> customers(3);
        for (int i = 0; i < 3; ++i) {
            TCustomer &customer = customers[size_t(i)];
            customer.Reason = QStringLiteral("GET_ACCOUNT");
            customer.Typo = GetAccount(names[i], QStringLiteral("typo"));
            customer.Right = GetAccount(names[i], passwords[i]);
            customer.LoggedOut = [this, name = names[i]]() { return fServer->DuplicatedAccount(name) == 0; };
            customer.Peer = Customer(QStringLiteral("fd00:1::c%1").arg(i + 1), customer.Right, customer.Reason,
                                     customer.LoggedOut, QStringLiteral("PC-C%1").arg(i + 1));
            QVERIFY(customer.Peer);
            customer.Peer->ClearReceived();
            customer.NotBefore = QDeadlineTimer(5000);
        }
        TZYRGuessLanes strangers(
            fBench, 5,
            [](int, int aSerial) { return GetAccount(QStringLiteral("nobody%1").arg(aSerial), QStringLiteral("x")); },
            [](const QStringList &, const QStringList &) {});
        strangers.SetAddressOf([](int aN) { return QHostAddress(QStringLiteral("fd00:1::%1").arg(0x1000 + aN, 0, 16)); });
        for (TCustomer &customer : customers) {
            customer.Strangers = &strangers;
            customer.Warmup = 5 * c_LoginFreeFailures;
        }
        Run(strangers, {&customers[0], &customers[1], &customers[2]}, 30000);
        if (QTest::currentTestFailed())
            return;
        for (const TCustomer &customer : customers) {
            const QString figures = QStringLiteral("a customer logged in %1 times, answered within %2 ms at most; the "
                                                   "strangers had %3 answers over %4 connections")
                                        .arg(customer.Logins).arg(customer.LongestWait).arg(strangers.Answers())
                                        .arg(strangers.Connections());
            qInfo("%s", qPrintable(figures));
            QVERIFY2(customer.Logins >= 3 && customer.LongestWait < c_WorkstationWait, qPrintable(figures));
        }
        // (the strangers' own addresses are paced, each on its own)
        QVERIFY(TZYRLoginThrottle::DelayFor(fServer->LoginThrottle()->Failures(QStringLiteral("fd00:1::1000"))) > 0);
        QCOMPARE(fServer->LoginThrottle()->Failures(QStringLiteral("fd00:1::c1")), 0);
    }
};

QTEST_MAIN(TstLoginFairness)
#include "tst_loginfairness.moc"
