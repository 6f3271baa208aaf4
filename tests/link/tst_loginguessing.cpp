// Guessing another customer's password, or a ticket or recharge code, with
// a login of one's own in between, or from many addresses at once: the
// console answers no faster than the pace of failed logins allows, and the
// right password is still let in. Raw peers on the loopback send the bytes
// a workstation sends to a server connection on a real database; the
// throttle's keys are also driven on their own.
//
// The pace is checked by counting answers: however loaded the machine, the
// console cannot answer more wrong guesses in a time than its delays allow,
// only fewer. ZYR_GUESSING_MS sets how long each guessing run lasts (the
// figures it prints are the point of a longer run).
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

#include "ZYRDataBase.h"
#include "ZYRGuessLanes.h"
#include "ZYRGroup.h"
#include "ZYRLoginThrottle.h"
#include "ZYRPeerBench.h"
#include "ZYRRawPeer.h"
#include "ZYRServerConnection.h"
#include "ZYRTestDatabase.h"
#include "ZYRUserAccount.h"
#include "ZYRUserConnection.h"
#include "ZYRUserTicket.h"

namespace {
using namespace ZYRLogins;

// What must merely come, however loaded the machine.
constexpr int c_Deadline = 120000; // ms

// How long each guessing run lasts.
int GuessingMs() {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("ZYR_GUESSING_MS", &ok);
    return ok && ms > 0 ? ms : 5000;
}

// A request, and a ping whose marker ends it at once.
void Send(TZYRRawPeer *aPeer, const QStringList &aLines) { aPeer->SendRaw(WithPing(aLines)); }

// Has aPeer's next answer of that reason come? Waits for it no later than
// aUntil (it may be due later), handling each event as it comes: a
// workstation guessing as fast as it is answered.
bool Answered(TZYRRawPeer *aPeer, const QString &aReason, const QDeadlineTimer &aUntil) {
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(int(std::max<qint64>(0, aUntil.remainingTime())));
    while (!aPeer->Has(aReason)) {
        if (aUntil.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// A guess, its answer, the login that would clear the count of failures
// after it (same reason of answer), and the login of the owner.
struct TGuessing {
    std::function<QStringList(int)> Guess;
    QString Reason, Wrong;
    QStringList Reset, Right;
};
// A throttle driven on its own: each attempt notes its label as it runs,
// and ends as it was told.
struct TThrottleRun {
    std::unique_ptr<TZYRLoginThrottle> Throttle = std::make_unique<TZYRLoginThrottle>();
    QStringList Ran;
    int Connection = 0;
    quint64 Serial = 0;

    bool Submit(const QString &aAddress, const QString &aName, bool aCode, TZYRLoginThrottle::TZYRLoginOutcome aOutcome,
                const QString &aLabel = QString(), int aRoom = -1) {
        return Throttle->Submit(
            {aAddress, aName, aCode}, &Connection, ++Serial,
            [this, aLabel, aOutcome]() {
                Ran << aLabel;
                return aOutcome;
            },
            aRoom);
    }
    // Runs the event loop until every attempt ran; false past c_Deadline.
    bool Settle() {
        const QDeadlineTimer deadline(c_Deadline);
        while (Throttle->Pending() > 0 && !deadline.hasExpired()) {
            QTimer wake;
            wake.start(10);
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return Throttle->Pending() == 0;
    }
};
} // namespace

Q_DECLARE_METATYPE(TGuessing)

class TstLoginGuessing : public QObject {
    Q_OBJECT

    TZYRPeerBench fBench;
    TZYRDataBase *fDb = nullptr;
    TZYRServerConnection *fServer = nullptr;
    quint32 fClients = 0, fBob = 0;

    quint32 AddAccount(const QString &aName, const QString &aPassword) {
        return fBench.AddAccount(aName, aPassword, fClients, 4000);
    }
    // A sold ticket, used up (no credit left) when aUsed.
    quint32 AddTicket(const QString &aCode, bool aUsed) {
        TZYRUserTicket t;
        t.SetCode(aCode);
        t.SetCredit(aUsed ? 0 : 3600);
        t.SetDaysAllowed(-1);
        t.SetHourFormulaName(QStringLiteral("Toujours"));
        t.Group()->SetGroupName(QStringLiteral("Clients"));
        if (!fDb->AddTicket(&t, fBob, true))
            return 0;
        t.SetActive(true);
        t.SetUsedFlag(aUsed);
        fDb->UpdateTicket(&t);
        return t.TicketID();
    }
    static bool Found(TZYRRawPeer *aPeer, const QString &aReason) {
        return ZYRLineValue(aPeer->WaitFor(aReason, c_Deadline), QStringLiteral("Found")) == QStringLiteral("-1");
    }

private slots:
    void init() {
        QVERIFY(fBench.Create());
        fDb = fBench.DataBase();
        fServer = fBench.Server();
        fClients = fBench.AddGroup(QStringLiteral("Clients"), TZYRUserRights{urNone});
        QVERIFY(fClients != 0);
        fBob = AddAccount(QStringLiteral("bob"), QStringLiteral("s3cret"));
        QVERIFY(fBob != 0);
        QVERIFY(AddAccount(QStringLiteral("mallory"), QStringLiteral("mine")) != 0);
        QVERIFY(fDb->AddHourFormula(QStringLiteral("Toujours"), 1, 0, 7, 23));
        QVERIFY(AddTicket(QStringLiteral("USED1"), true) != 0);
        QVERIFY(AddTicket(QStringLiteral("FRESH"), false) != 0);
        QVERIFY(fBench.Open(QHostAddress(QHostAddress::AnyIPv4)));
    }
    void cleanup() { fBench.Destroy(); }

    // The throttle's keys on their own. A room's worth of logins from one
    // address all run, in their order. One name's failures add up from
    // every address, letter case aside, but not those of an attempt that
    // tried no password; attempts paced by one key run in the order they
    // came, a fresh address behind the paced ones; at a name being guessed,
    // the account's own workstation goes first; a success clears, at its
    // address and in its name's count, only the failures its address made
    // with that name (a used ticket clears nothing); the room's code misses
    // run out and then hold codes back, not accounts, nor a few codes of a
    // workstation known before the misses began; full tables push nobody
    // out, and a new address then starts paced while a known one does not.
    void throttleKeys() {
        using TOutcome = TZYRLoginThrottle::TZYRLoginOutcome;
        TThrottleRun run;
        TZYRLoginThrottle &throttle = *run.Throttle;
        QStringList &ran = run.Ran;
        const TOutcome refused = TZYRLoginThrottle::loRefused, accepted = TZYRLoginThrottle::loAccepted;

        // (a full room behind one address, logging in at once)
        constexpr int c_Room = 255;
        QStringList burst;
        for (int i = 0; i < c_Room; ++i) {
            burst << QStringLiteral("client%1").arg(i);
            QVERIFY(run.Submit(QStringLiteral("10.9.9.9"), burst.last(), false, TZYRLoginThrottle::loAccepted, burst.last(), c_Room));
        }
        QVERIFY(run.Settle());
        QCOMPARE(ran, burst);
        QCOMPARE(throttle.AddressesKept() + throttle.NamesKept(), 0);
        ran.clear();

        // (bob's and carol's workstations, where they logged in before)
        const QString bobs = QStringLiteral("10.0.0.9"), carols = QStringLiteral("10.0.0.7");
        QVERIFY(run.Submit(bobs, QStringLiteral("bob"), false, accepted));
        QVERIFY(run.Submit(carols, QStringLiteral("carol"), false, accepted));
        QVERIFY(run.Submit(QStringLiteral("10.0.0.1"), QStringLiteral("Bob"), false, refused));
        QVERIFY(run.Submit(QStringLiteral("10.0.0.2"), QStringLiteral("BOB"), false, refused));
        QVERIFY(run.Submit(QStringLiteral("10.0.0.3"), QStringLiteral("bob"), false, refused));
        QVERIFY(run.Settle());
        QCOMPARE(throttle.NameFailures(QStringLiteral("bob")), c_LoginFreeFailures);
        QCOMPARE(throttle.Failures(QStringLiteral("10.0.0.1")), 1);
        QCOMPARE(throttle.NameFailures(QStringLiteral("alice")), 0);
        // (an account in use, or no such account: no password was tried)
        QVERIFY(run.Submit(QStringLiteral("10.0.0.4"), QStringLiteral("bob"), false, TZYRLoginThrottle::loRefusedUntried));
        QVERIFY(run.Settle());
        QCOMPARE(throttle.NameFailures(QStringLiteral("bob")), c_LoginFreeFailures);
        QCOMPARE(throttle.Failures(QStringLiteral("10.0.0.4")), 1);
        // (and a success there takes off the name's count none of it)
        QVERIFY(run.Submit(QStringLiteral("10.0.0.4"), QStringLiteral("bob"), false, accepted));
        QVERIFY(run.Settle());
        QCOMPARE(throttle.NameFailures(QStringLiteral("bob")), c_LoginFreeFailures);
        QCOMPARE(throttle.Failures(QStringLiteral("10.0.0.4")), 0);

        // (two addresses paced by failures of names of their own, then a
        // fresh address, all guessing bob: in the order they came)
        const QStringList paced{QStringLiteral("10.0.1.1"), QStringLiteral("10.0.1.2")};
        for (const QString &address : paced)
            for (int i = 0; i < c_LoginFreeFailures; ++i)
                QVERIFY(run.Submit(address, address + QString::number(i), false, refused));
        QVERIFY(run.Settle());
        QVERIFY(TZYRLoginThrottle::DelayFor(throttle.Failures(paced[0])) > 0);
        ran.clear();
        for (const QString &address : paced)
            QVERIFY(run.Submit(address, QStringLiteral("bob"), false, refused, address));
        QVERIFY(run.Submit(QStringLiteral("10.0.0.8"), QStringLiteral("bob"), false, refused, QStringLiteral("fresh")));
        QVERIFY(run.Settle());
        QCOMPARE(ran, paced + QStringList{QStringLiteral("fresh")});
        QCOMPARE(throttle.NameFailures(QStringLiteral("bob")), c_LoginFreeFailures + 3);
        // (bob, at his workstation, after mistyping, goes before the paced
        // guesser who came first; his success clears his own mistake only)
        ran.clear();
        QVERIFY(run.Submit(paced[0], QStringLiteral("bob"), false, refused, paced[0]));
        QVERIFY(run.Submit(bobs, QStringLiteral("bob"), false, refused, QStringLiteral("mistyped")));
        QVERIFY(run.Submit(bobs, QStringLiteral("bob"), false, accepted, QStringLiteral("owner")));
        QVERIFY(run.Settle());
        QCOMPARE(ran, QStringList({QStringLiteral("mistyped"), QStringLiteral("owner"), paced[0]}));
        QCOMPARE(throttle.NameFailures(QStringLiteral("bob")), c_LoginFreeFailures + 4);
        QCOMPARE(throttle.Failures(bobs), 0);

        const QString guesser = QStringLiteral("10.0.2.1");
        QVERIFY(run.Submit(guesser, QStringLiteral("x"), false, refused));
        QVERIFY(run.Submit(guesser, QStringLiteral("x"), false, refused));
        QVERIFY(run.Submit(guesser, QStringLiteral("mallory"), false, refused));
        QVERIFY(run.Submit(guesser, QStringLiteral("Mallory"), false, accepted));
        QVERIFY(run.Settle());
        QCOMPARE(throttle.NameFailures(QStringLiteral("mallory")), 0);
        QCOMPARE(throttle.NameFailures(QStringLiteral("x")), 2);
        QCOMPARE(throttle.Failures(guesser), 2);
        QElapsedTimer sinceFirstMiss;
        sinceFirstMiss.start();
        QVERIFY(run.Submit(guesser, QStringLiteral("G0001"), true, refused));
        QVERIFY(run.Submit(guesser, QStringLiteral("USED1"), true, accepted));
        QVERIFY(run.Settle());
        QCOMPARE(throttle.Failures(guesser), 3);
        QVERIFY(run.Submit(guesser, QStringLiteral("x"), false, accepted));
        QVERIFY(run.Settle());
        QCOMPARE(throttle.Failures(guesser), 1);

        // (one miss from each of many addresses, none of them paced)
        const int left = throttle.CodeMissesLeft();
        QCOMPARE(left, c_RoomCodeMisses - 1);
        for (int i = 0; i < left; ++i)
            QVERIFY(run.Submit(QStringLiteral("10.1.%1.%2").arg(i / 250).arg(i % 250 + 1), QStringLiteral("C%1").arg(i), true, refused));
        QVERIFY(run.Settle());
        QCOMPARE(throttle.CodeMissesLeft(), 0);
        ran.clear();
        QVERIFY(run.Submit(QStringLiteral("10.0.3.1"), QStringLiteral("FRESH"), true, accepted, QStringLiteral("code")));
        QVERIFY(run.Submit(QStringLiteral("10.0.3.2"), QStringLiteral("alice"), false, accepted, QStringLiteral("account")));
        // (carol's workstation, known before the misses began, misses its
        // free tries past the spent budget, then waits like the others)
        for (int i = 0; i < c_LoginFreeFailures; ++i)
            QVERIFY(run.Submit(carols, QStringLiteral("K%1").arg(i), true, refused, QStringLiteral("known%1").arg(i)));
        QVERIFY(run.Submit(carols, QStringLiteral("K9"), true, refused, QStringLiteral("known, past its tries")));
        const QStringList free{QStringLiteral("account"), QStringLiteral("known0"), QStringLiteral("known1"), QStringLiteral("known2")};
        QTRY_COMPARE_WITH_TIMEOUT(ran, free, c_Deadline);
        QTest::qWait(100);
        // (the next miss fits c_RoomCodeMissInterval after the first: far
        // off, unless the machine took that long for the misses)
        if (sinceFirstMiss.elapsed() < c_RoomCodeMissInterval / 2)
            QCOMPARE(ran, free);
        throttle.Withdraw(&run.Connection);
        QCOMPARE(throttle.Pending(), 0);

        // (endless new addresses failing with names of their own: the table
        // fills, then the new ones share one pace)
        const int names = throttle.NamesKept();
        int n = 0;
        while (throttle.AddressesKept() < c_LoginKeysMax) {
            for (const int end = n + std::min(128, c_LoginKeysMax - throttle.AddressesKept()); n < end; ++n)
                QVERIFY(run.Submit(QStringLiteral("10.2.%1.%2").arg(n / 250).arg(n % 250 + 1), QStringLiteral("name%1").arg(n), false, refused));
            QVERIFY(run.Settle());
        }
        for (const int end = n + c_LoginFreeFailures; n < end; ++n)
            QVERIFY(run.Submit(QStringLiteral("10.2.%1.%2").arg(n / 250).arg(n % 250 + 1), QStringLiteral("name%1").arg(n), false, refused));
        QVERIFY(run.Settle());
        QCOMPARE(throttle.AddressesKept(), c_LoginKeysMax);
        QCOMPARE(throttle.NamesKept(), names + n);
        // (nobody was pushed out: the paced addresses and the name being
        // guessed keep their failures)
        QCOMPARE(throttle.Failures(paced[1]), c_LoginFreeFailures + 1);
        QCOMPARE(throttle.NameFailures(QStringLiteral("bob")), c_LoginFreeFailures + 4);
        // (the addresses left out share one pace: a new one is paced; a
        // workstation of the room keeps a pace of its own, beside the table)
        QCOMPARE(throttle.Failures(QStringLiteral("10.3.0.1")), c_LoginFreeFailures);
        QVERIFY(!throttle.Known(QStringLiteral("10.0.0.2")));
        QVERIFY(throttle.Known(QStringLiteral("10.0.0.4")));
        QCOMPARE(throttle.Failures(QStringLiteral("10.0.0.4")), 0);
        ran.clear();
        QVERIFY(run.Submit(QStringLiteral("10.3.0.1"), QStringLiteral("dave"), false, accepted, QStringLiteral("new")));
        QVERIFY(run.Submit(QStringLiteral("10.0.0.4"), QStringLiteral("carol"), false, refused, QStringLiteral("known")));
        QVERIFY(run.Settle());
        QCOMPARE(ran, QStringList({QStringLiteral("known"), QStringLiteral("new")}));
        QCOMPARE(throttle.Failures(QStringLiteral("10.0.0.4")), 1);
        QCOMPARE(throttle.AddressesKept(), c_LoginKeysMax + 1);
        // (a success at an address left out clears nothing of the pace it
        // shares: those failures are others' as much as its own)
        const int leftOut = throttle.Failures(QStringLiteral("10.3.0.2"));
        QVERIFY(run.Submit(QStringLiteral("10.3.0.2"), QStringLiteral("erin"), false, refused));
        QVERIFY(run.Submit(QStringLiteral("10.3.0.2"), QStringLiteral("erin"), false, accepted));
        QVERIFY(run.Settle());
        QCOMPARE(throttle.Failures(QStringLiteral("10.3.0.3")), leftOut + 1);
        QCOMPARE(throttle.NameFailures(QStringLiteral("erin")), 1);
        QCOMPARE(TZYRLoginThrottle::AddressKey(QStringLiteral("::ffff:10.0.0.1")), QByteArray("10.0.0.1"));
    }

    // IPv6 workstations of one network (every machine of a café's network
    // has an address of the same /64: global, unique local, link-local),
    // one of them failing again and again: the others are answered at once,
    // each its own key.
    void ipv6Workstations_data() {
        QTest::addColumn<QString>("prefix");
        QTest::newRow("global") << QStringLiteral("2001:db8:1:2::");
        QTest::newRow("unique local") << QStringLiteral("fd00:1::");
        QTest::newRow("link-local") << QStringLiteral("fe80::");
    }
    void ipv6Workstations() {
        QFETCH(QString, prefix);
        TThrottleRun run;
        const auto submit = [&](const QString &aAddress, const QString &aName, TZYRLoginThrottle::TZYRLoginOutcome aOutcome) {
            return run.Submit(prefix + aAddress, aName, false, aOutcome, aAddress);
        };
        QVERIFY(TZYRLoginThrottle::AddressKey(prefix + QStringLiteral("c1")) !=
                TZYRLoginThrottle::AddressKey(prefix + QStringLiteral("c2")));
        // (paced for seconds: the others run well before it, however slow the machine's turns)
        for (int i = 0; i < c_LoginFreeFailures + 4; ++i)
            QVERIFY(submit(QStringLiteral("5"), QStringLiteral("nobody%1").arg(i), TZYRLoginThrottle::loRefused));
        QVERIFY(run.Settle());
        QVERIFY(TZYRLoginThrottle::DelayFor(run.Throttle->Failures(prefix + QStringLiteral("5"))) >= 2 * c_LoginFirstDelay);
        run.Ran.clear();
        QVERIFY(submit(QStringLiteral("5"), QStringLiteral("nobody"), TZYRLoginThrottle::loRefused));
        for (const QString &w : {QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3")})
            QVERIFY(submit(w, QStringLiteral("customer-") + w, TZYRLoginThrottle::loAccepted));
        QVERIFY(run.Settle());
        QCOMPARE(run.Ran, QStringList({QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3"), QStringLiteral("5")}));
        QCOMPARE(run.Throttle->Failures(prefix + QStringLiteral("c1")), 0);
    }

    // The room's workstations, as the throttle knows them: where any
    // account logged in before a name's guessing began is not held by that
    // name's pace (nor one where the account itself did, whenever), one
    // that became one since is; one account makes a few addresses the
    // room's, however many it logs in from; the misses the room's
    // workstations make free of the spent budget add nothing to it; and
    // what the throttle learnt is read again by the next one on the same
    // file, a file not of ours being taken as empty.
    void roomWorkstations() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("zyr_db.mdb-logins"));
        TThrottleRun run;
        std::unique_ptr<TZYRLoginThrottle> &throttle = run.Throttle;
        throttle->SetHomesFile(file);
        QStringList &ran = run.Ran;
        using TOutcome = TZYRLoginThrottle::TZYRLoginOutcome;
        const TOutcome refused = TZYRLoginThrottle::loRefused, accepted = TZYRLoginThrottle::loAccepted;
        const QString cafe = QStringLiteral("10.5.0.1"), ticketDesk = QStringLiteral("10.5.0.2");
        QVERIFY(run.Submit(cafe, QStringLiteral("carol"), false, accepted));
        QVERIFY(run.Submit(ticketDesk, QStringLiteral("FRESH"), true, accepted));
        QVERIFY(run.Settle());
        // (the console stops and starts again on the same database)
        throttle.reset();
        QFile saved(file);
        QCOMPARE(saved.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray bytes = saved.readAll();
        saved.close();
        // (no digest of the ticket's code, whatever it is told apart by)
        for (int kind = 0; kind < 256; ++kind)
            QVERIFY(!bytes.contains(QCryptographicHash::hash(QByteArray(1, char(kind)) + "fresh", QCryptographicHash::Sha256)));
        throttle = std::make_unique<TZYRLoginThrottle>();
        throttle->SetHomesFile(file);
        QVERIFY(throttle->Known(cafe));
        QVERIFY(throttle->Known(ticketDesk));
        QCOMPARE(throttle->HomesKept(), 2);

        // (strangers guess bob's password from addresses of their own, until
        // his name waits the longest)
        for (int i = 0; i < c_LoginFreeFailures + 5; ++i)
            QVERIFY(run.Submit(QStringLiteral("10.6.0.%1").arg(i + 1), QStringLiteral("bob"), false, refused));
        QVERIFY(run.Settle());
        const int guessed = throttle->NameFailures(QStringLiteral("bob"));
        QCOMPARE(TZYRLoginThrottle::DelayFor(guessed), c_LoginMaxDelay);
        ran.clear();
        QVERIFY(run.Submit(QStringLiteral("10.6.1.1"), QStringLiteral("bob"), false, refused, QStringLiteral("stranger")));
        QVERIFY(run.Submit(QStringLiteral("10.7.0.1"), QStringLiteral("mallory"), false, accepted, QStringLiteral("mallory")));
        QVERIFY(run.Submit(QStringLiteral("10.7.0.1"), QStringLiteral("bob"), false, refused, QStringLiteral("known since")));
        QVERIFY(run.Submit(cafe, QStringLiteral("bob"), false, refused, QStringLiteral("typo")));
        QVERIFY(run.Submit(cafe, QStringLiteral("bob"), false, accepted, QStringLiteral("room")));
        QVERIFY(run.Settle());
        QCOMPARE(ran, QStringList({QStringLiteral("mallory"), QStringLiteral("typo"), QStringLiteral("room"),
                                   QStringLiteral("stranger"), QStringLiteral("known since")}));
        // (bob's success cleared his own typo only)
        QCOMPARE(throttle->NameFailures(QStringLiteral("bob")), guessed + 2);
        // (past its free failures on the name, the room's workstation waits too)
        ran.clear();
        QVERIFY(run.Submit(QStringLiteral("10.6.1.2"), QStringLiteral("bob"), false, refused, QStringLiteral("stranger")));
        for (int i = 0; i < c_LoginFreeFailures; ++i)
            QVERIFY(run.Submit(cafe, QStringLiteral("bob"), false, refused, QStringLiteral("typo%1").arg(i)));
        QVERIFY(run.Settle());
        QCOMPARE(ran.mid(0, 3), QStringList({QStringLiteral("typo0"), QStringLiteral("typo1"), QStringLiteral("typo2")}));
        ran.clear();
        QVERIFY(run.Submit(QStringLiteral("10.6.1.3"), QStringLiteral("bob"), false, refused, QStringLiteral("stranger")));
        QVERIFY(run.Submit(cafe, QStringLiteral("bob"), false, refused, QStringLiteral("typo3")));
        QVERIFY(run.Settle());
        QCOMPARE(ran, QStringList({QStringLiteral("stranger"), QStringLiteral("typo3")}));

        // (mallory logs in from 512 addresses: his latest few are the
        // room's, and dave's workstation still becomes one)
        const int homes = throttle->HomesKept();
        for (int i = 0; i < 512; ++i)
            QVERIFY(run.Submit(QStringLiteral("10.8.%1.%2").arg(i / 250).arg(i % 250 + 1), QStringLiteral("mallory"), false, accepted));
        QVERIFY(run.Settle());
        QVERIFY2(throttle->HomesKept() <= homes + c_LoginHomesPerName, qPrintable(QString::number(throttle->HomesKept())));
        QVERIFY(!throttle->Known(QStringLiteral("10.8.0.1")));
        QVERIFY(run.Submit(QStringLiteral("10.9.0.9"), QStringLiteral("dave"), false, accepted));
        QVERIFY(run.Settle());
        QVERIFY(throttle->Known(QStringLiteral("10.9.0.9")));

        // (strangers spend the room's budget of codes; the room's
        // workstation misses its free tries past it, which the room does not
        // pay for, then waits)
        for (int i = 0; i < c_RoomCodeMisses; ++i)
            QVERIFY(run.Submit(QStringLiteral("10.10.%1.%2").arg(i / 250).arg(i % 250 + 1), QStringLiteral("C%1").arg(i), true, refused));
        QVERIFY(run.Settle());
        QCOMPARE(throttle->CodeMissesLeft(), 0);
        ran.clear();
        QVERIFY(run.Submit(QStringLiteral("10.10.9.1"), QStringLiteral("S1"), true, refused, QStringLiteral("stranger")));
        for (int i = 0; i < c_LoginFreeFailures; ++i)
            QVERIFY(run.Submit(QStringLiteral("10.9.0.9"), QStringLiteral("K%1").arg(i), true, refused, QStringLiteral("free%1").arg(i)));
        QTRY_COMPARE_WITH_TIMEOUT(ran.size(), c_LoginFreeFailures, c_Deadline);
        QCOMPARE(ran, QStringList({QStringLiteral("free0"), QStringLiteral("free1"), QStringLiteral("free2")}));
        QCOMPARE(throttle->CodeMissesLeft(), 0);
        throttle->Withdraw(&run.Connection);

        // (a file that is not ours: nothing known)
        throttle.reset();
        QFile junk(file);
        QVERIFY(junk.open(QIODevice::ReadWrite));
        junk.seek(junk.size() / 2);
        junk.write(QByteArray(64, '\xff'));
        junk.close();
        throttle = std::make_unique<TZYRLoginThrottle>();
        throttle->SetHomesFile(file);
        QCOMPARE(throttle->HomesKept(), 0);
    }

    // Two wrong guesses, then a login that succeeds (one's own account, or
    // a used-up ticket, which is still found) and the user connection
    // closed, over and over from one workstation, each request sent when
    // the one before is answered: the wrong guesses are answered no faster
    // than without the logins in between. Afterwards the right password (or
    // a good ticket) from another address is let in.
    void loginsInBetweenClearNothing_data() {
        QTest::addColumn<TGuessing>("guessing");
        QTest::newRow("password, own account between")
            << TGuessing{[](int i) { return GetAccount(QStringLiteral("bob"), QStringLiteral("guess%1").arg(i)); },
                         QStringLiteral("GET_ACCOUNT"), QStringLiteral("Compte inexistant"),
                         GetAccount(QStringLiteral("mallory"), QStringLiteral("mine")),
                         GetAccount(QStringLiteral("bob"), QStringLiteral("s3cret"))};
        QTest::newRow("ticket code, used ticket between")
            << TGuessing{[](int i) { return GetTicket(QStringLiteral("G%1").arg(i, 5, 10, QLatin1Char('0'))); },
                         QStringLiteral("GET_TICKET"), QStringLiteral("Ticket introuvable"), GetTicket(QStringLiteral("USED1")),
                         GetTicket(QStringLiteral("FRESH"))};
        QTest::newRow("recharge code, used ticket between")
            << TGuessing{[](int i) { return AddCredit(QStringLiteral("R%1").arg(i, 5, 10, QLatin1Char('0'))); },
                         QStringLiteral("GET_TICKET"), QStringLiteral("Code de recharge introuvable"),
                         GetTicket(QStringLiteral("USED1")), GetTicket(QStringLiteral("FRESH"))};
    }
    void loginsInBetweenClearNothing() {
        QFETCH(TGuessing, guessing);
        TZYRRawPeer *guesser = fBench.Workstation(QStringLiteral("PC-G"), QHostAddress(QStringLiteral("127.0.0.1")));
        QVERIFY(guesser);
        const QStringList closed = UC(QStringLiteral("USER_CONNECTION_CLOSED"));
        const int window = GuessingMs();
        int wrong = 0, resets = 0, step = 0;
        const auto sendNext = [&]() { Send(guesser, step % 3 < 2 ? guessing.Guess(step) : guessing.Reset); };
        QElapsedTimer t;
        t.start();
        const QDeadlineTimer end(window, Qt::PreciseTimer);
        sendNext();
        // (the answer waited for last may still be due when the run ends)
        while (Answered(guesser, guessing.Reason, end)) {
            const QStringList answer = guesser->WaitFor(guessing.Reason);
            if (step % 3 < 2) {
                QCOMPARE(ZYRLineValue(answer, QStringLiteral("Message")), guessing.Wrong);
                ++wrong;
            } else {
                QCOMPARE(ZYRLineValue(answer, QStringLiteral("Found")), QStringLiteral("-1"));
                guesser->SendLines(closed);
                // (a few hundred thousand answers kept would weigh on the wait)
                if (++resets % 64 == 0)
                    guesser->ClearReceived();
            }
            ++step;
            sendNext();
        }
        const qint64 elapsed = t.elapsed();
        guesser->Close();
        const int bound = PacedFailures(elapsed);
        const QString figures = QStringLiteral("%1 wrong guesses answered in %2 ms (%3 logins between); the pace allows %4")
                                    .arg(wrong).arg(elapsed).arg(resets).arg(bound);
        qInfo("%s", qPrintable(figures));
        QVERIFY2(wrong <= bound, qPrintable(figures));
        // (the guesses were answered, and the logins between them ran)
        QVERIFY2(wrong >= c_LoginFreeFailures && resets >= c_LoginFreeFailures / 2, qPrintable(figures));

        TZYRRawPeer *owner = fBench.Workstation(QStringLiteral("PC-O"), QHostAddress(QStringLiteral("127.0.0.2")));
        QVERIFY(owner);
        owner->SendLines(guessing.Right);
        QVERIFY(Found(owner, guessing.Reason));
    }

    // One password guessed from eight addresses at once, each workstation
    // guessing again as soon as it is answered: all of them together get
    // no more answers than one address may (twice that at most, the bound
    // checked). The owner, at the workstation where he logged in before
    // they began, logs in again while they guess (once each has failed):
    // his name's pace does not hold him.
    void oneNameFromManyAddresses() {
        constexpr int c_Addresses = 8;
        QList<TZYRRawPeer *> guessers;
        for (int a = 0; a < c_Addresses; ++a) {
            guessers << fBench.Workstation(QStringLiteral("PC-G%1").arg(a), QHostAddress(QStringLiteral("127.0.0.%1").arg(a + 1)));
            QVERIFY(guessers.last());
        }
        TZYRRawPeer *owner = fBench.Workstation(QStringLiteral("PC-O"), QHostAddress(QStringLiteral("127.0.0.9")));
        QVERIFY(owner);
        owner->SendLines(GetAccount(QStringLiteral("bob"), QStringLiteral("s3cret")));
        QVERIFY(Found(owner, QStringLiteral("GET_ACCOUNT")));
        owner->SendLines(UC(QStringLiteral("USER_CONNECTION_CLOSED")));
        owner->ClearReceived();
        QTRY_COMPARE_WITH_TIMEOUT(fServer->DuplicatedAccount(QStringLiteral("bob")), 0, c_Deadline);
        const QDeadlineTimer end(GuessingMs(), Qt::PreciseTimer), deadline(c_Deadline);
        int wrong = 0, sent = 0, beforeOwner = -1;
        QList<int> answered(c_Addresses, 0);
        QElapsedTimer t;
        t.start();
        for (TZYRRawPeer *g : guessers)
            Send(g, GetAccount(QStringLiteral("bob"), QStringLiteral("guess%1").arg(sent++)));
        while (!owner->Has(QStringLiteral("GET_ACCOUNT"))) {
            QVERIFY2(!deadline.hasExpired(), "the owner was not answered");
            QTimer wake;
            wake.start(10);
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            for (int a = 0; a < c_Addresses; ++a) {
                TZYRRawPeer *g = guessers[a];
                if (!g->Has(QStringLiteral("GET_ACCOUNT")))
                    continue;
                QCOMPARE(ZYRLineValue(g->WaitFor(QStringLiteral("GET_ACCOUNT")), QStringLiteral("Message")),
                         QStringLiteral("Compte inexistant"));
                ++wrong;
                if (++answered[a] % 64 == 0)
                    g->ClearReceived();
                Send(g, GetAccount(QStringLiteral("bob"), QStringLiteral("guess%1").arg(sent++)));
            }
            if (beforeOwner < 0 && end.hasExpired() && !answered.contains(0)) {
                beforeOwner = wrong;
                owner->SendLines(GetAccount(QStringLiteral("bob"), QStringLiteral("s3cret")));
            }
        }
        const qint64 elapsed = t.elapsed();
        for (TZYRRawPeer *g : guessers)
            g->Close();
        QCOMPARE(ZYRLineValue(owner->WaitFor(QStringLiteral("GET_ACCOUNT")), QStringLiteral("Found")), QStringLiteral("-1"));
        const int one = PacedFailures(elapsed);
        const QString figures =
            QStringLiteral("%1 addresses: %2 wrong guesses answered in %3 ms, %4 of them while the owner waited; one address may have %5")
                .arg(c_Addresses).arg(wrong).arg(elapsed).arg(wrong - beforeOwner).arg(one);
        qInfo("%s", qPrintable(figures));
        QVERIFY2(wrong <= 2 * one, qPrintable(figures));
        // (one may have been under way as the owner asked)
        QVERIFY2(wrong - beforeOwner <= 1, qPrintable(figures));
    }

    // The stranger's trick against full tables, over real sockets: he
    // guesses a customer's password twice from each of many addresses of
    // his own (none of them paced: only the name holds him), then from
    // thousands more he fails with names no account has, then guesses the
    // password three times and fails once with a new name, again and again,
    // each connection from a new address. The customer's name keeps every
    // failure: its guesses are answered no faster than plain guessing
    // allows, and the customer's right password is still let in.
    void fullTablesForgetNothing() {
        fServer->SetMaxConnections(40);
        int wrong = 0;
        QElapsedTimer sinceFirst;
        const auto guessed = [&](const QStringList &aRequest, const QStringList &aAnswer) {
            if (!aRequest.contains(QStringLiteral("AccountName=bob")))
                return;
            QCOMPARE(ZYRLineValue(aAnswer, QStringLiteral("Message")), QStringLiteral("Compte inexistant"));
            if (wrong++ == 0)
                sinceFirst.start();
        };
        TZYRGuessLanes spread(
            fBench, 8,
            [](int aStep, int aSerial) {
                return aStep < c_LoginFreeFailures - 1 ? GetAccount(QStringLiteral("bob"), QStringLiteral("guess%1").arg(aSerial))
                                                       : QStringList();
            },
            guessed);
        QVERIFY(spread.Run(QDeadlineTimer(GuessingMs(), Qt::PreciseTimer)));
        spread.Stop();
        const qint64 spreadMs = sinceFirst.isValid() ? sinceFirst.elapsed() : 0;
        const QString spreadFigures = QStringLiteral("%1 wrong guesses of bob answered in %2 ms over %3 connections, "
                                                     "none of them paced; the name's pace allows %4")
                                          .arg(wrong).arg(spreadMs).arg(spread.Connections()).arg(PacedFailures(spreadMs));
        qInfo("%s", qPrintable(spreadFigures));
        QVERIFY2(wrong > c_LoginFreeFailures && wrong <= PacedFailures(spreadMs), qPrintable(spreadFigures));
        const int named = fServer->LoginThrottle()->NameFailures(QStringLiteral("bob"));
        QVERIFY(named >= wrong);

        int serial = 0;
        TZYRGuessLanes fill(
            fBench, 8,
            [](int aStep, int aSerial) {
                return aStep < 1 ? GetAccount(QStringLiteral("nobody%1").arg(aSerial), QStringLiteral("x")) : QStringList();
            },
            [&](const QStringList &, const QStringList &) { ++serial; });
        fill.SetFirstAddress(spread.NextAddress());
        QVERIFY(fill.Run(QDeadlineTimer(c_Deadline * 5), [&]() { return fill.Connections() >= c_LoginKeysMax + 8; }));
        fill.Stop();
        QVERIFY(serial >= c_LoginKeysMax - spread.Connections());
        QCOMPARE(fServer->LoginThrottle()->AddressesKept(), c_LoginKeysMax);
        // (the name being guessed kept its count while the table filled)
        QCOMPARE(fServer->LoginThrottle()->NameFailures(QStringLiteral("bob")), named);

        TZYRGuessLanes trick(
            fBench, 4,
            [](int aStep, int aSerial) {
                if (aStep < 3)
                    return GetAccount(QStringLiteral("bob"), QStringLiteral("guess%1").arg(aSerial));
                return aStep == 3 ? GetAccount(QStringLiteral("made-up%1").arg(aSerial), QStringLiteral("x")) : QStringList();
            },
            guessed);
        trick.SetFirstAddress(fill.NextAddress());
        QVERIFY(trick.Run(QDeadlineTimer(6 * GuessingMs(), Qt::PreciseTimer)));
        const qint64 elapsed = sinceFirst.isValid() ? sinceFirst.elapsed() : 0;
        trick.Stop();
        const int bound = PacedFailures(elapsed);
        const QString figures = QStringLiteral("%1 wrong guesses of bob answered in %2 ms over %3 connections; the pace allows %4")
                                    .arg(wrong).arg(elapsed).arg(trick.Connections()).arg(bound);
        qInfo("%s", qPrintable(figures));
        QVERIFY2(wrong >= c_LoginFreeFailures && wrong <= bound, qPrintable(figures));
        QVERIFY(fServer->LoginThrottle()->NameFailures(QStringLiteral("bob")) >= wrong);

        TZYRRawPeer *owner = fBench.Workstation(QStringLiteral("PC-O"), TZYRGuessLanes::FreshAddress(trick.NextAddress()));
        QVERIFY(owner);
        owner->SendLines(GetAccount(QStringLiteral("bob"), QStringLiteral("s3cret")));
        QVERIFY(Found(owner, QStringLiteral("GET_ACCOUNT")));
    }
};

QTEST_MAIN(TstLoginGuessing)
#include "tst_loginguessing.moc"
