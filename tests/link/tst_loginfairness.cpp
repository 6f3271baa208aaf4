// Strangers guessing from addresses of their own do not hold a customer
// back. Eight connections guess a customer's password, or spend the room's
// budget of ticket codes, each guess from a new loopback address, for
// minutes; meanwhile the customer, at the workstation where he logged in
// before they began, logs in again and again (once mistyping first) and
// is answered every time well within the 5 s a workstation waits. What the
// strangers get stays within the pace.
//
// ZYR_FAIRNESS_MS sets how long the strangers guess (by default 2 minutes
// for a password, 3 for codes).
#include <QDeadlineTimer>
#include <QElapsedTimer>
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
            if (Since.isValid() && Since.elapsed() < c_CustomerPause)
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
                          const std::function<bool()> &aLoggedOut) {
        TZYRRawPeer *peer = fBench.Workstation(QStringLiteral("PC-C"), QHostAddress(aAddress));
        if (!peer)
            return nullptr;
        peer->SendLines(aLogin);
        if (ZYRLineValue(peer->WaitFor(aReason, c_Deadline), QStringLiteral("Found")) != QStringLiteral("-1"))
            return nullptr;
        peer->SendLines(UC(QStringLiteral("USER_CONNECTION_CLOSED")));
        return QTest::qWaitFor(aLoggedOut, c_Deadline) ? peer : nullptr;
    }
    // The strangers guess, the customer logs in, for aMs.
    void Run(TZYRGuessLanes &aStrangers, TCustomer &aCustomer, int aMs) {
        const QDeadlineTimer end(aMs, Qt::PreciseTimer);
        while (!end.hasExpired()) {
            QVERIFY2(aStrangers.Step(), "a stranger could not connect");
            QVERIFY2(aCustomer.Step(), qPrintable(aCustomer.Failure));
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
        Run(strangers, bob, FairnessMs(120000));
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
        Run(strangers, customer, FairnessMs(180000));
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
};

QTEST_MAIN(TstLoginFairness)
#include "tst_loginfairness.moc"
