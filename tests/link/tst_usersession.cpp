/*
 * Checks how a user session opens, counts its credit second by second, warns, closes, and turns
 * itself into text and back. A typical test builds a session, fills it through Prepare, counts its
 * events with Events, opens it and then calls the tick handler by hand, so a tick stands for one
 * second without any waiting. Sessions that need an owner get StandInOwner, which records what the
 * session asks of it. Further tests cover whose clock and timer drive a session, and which
 * replaced objects it may still touch or free.
 */
#include <QtTest>
#include <QTimer>

#include "ZYRCredit.h"
#include "ZYRDateTime.h"
#include "ZYRErrorLogger.h"
#include "ZYRProtocol.h"
#include "ZYRServerTimerSync.h"
#include "ZYRUserAccount.h"
#include "ZYRUserSession.h"
#include "ZYRUserTicket.h"

namespace {
// Stands in for the workstation user connection that owns a session.
class StandInOwner : public QObject, public IZYRUserSessionOwner {
public:
    // AddCredit asks this before it sends; false makes it raise "No user connection established"
    // and nothing reaches fSent.
    bool fConnected = true;
    // When false, SendToServer raises EZYRInvalidCast, as when the user connection exists but its
    // workstation connection does not.
    bool fHasWorkstationConnection = true;
    QStringList fSent;
    int fUpdates = 0;
    // Holds the session's open state at the moment of the last UpdateSession call, so a test can
    // tell whether the owner was asked before or after the session closed.
    bool fOpenAtUpdate = false;
    // The test has to set this after creating the session; while it is null, fOpenAtUpdate stays
    // false.
    TZYRUserSession *fSession = nullptr;

    bool Connected() const override { return fConnected; }
    void UpdateSession() override {
        ++fUpdates;
        fOpenAtUpdate = fSession && fSession->Openned();
    }
    // The exception comes before the append, so fSent holds only the texts that were accepted.
    bool SendToServer(const QString &aData) override {
        if (!fHasWorkstationConnection)
            throw EZYRInvalidCast();
        fSent.append(aData);
        return true;
    }
};

// Counts the session's events.
struct Events {
    int start = 0, stop = 0, empty = 0, change = 0, warn = 0;
    // The counts start from zero when this is built, so build it before the first Open or tick
    // that is to be counted.
    explicit Events(TZYRUserSession &s) {
        s.SetOnStart([this](QObject *) { ++start; });
        s.SetOnStop([this](QObject *) { ++stop; });
        s.SetOnCreditEmpty([this](QObject *) { ++empty; });
        s.SetOnCreditChange([this](QObject *) { ++change; });
        s.SetOnWarnCredit([this](QObject *) { ++warn; });
    }
};

// A whole second, without milliseconds, so that it compares equal after a round trip through the
// text form, which stops at seconds.
const QDateTime kConsoleTime(QDate(2024, 6, 14), QTime(18, 30, 0));

// Fills a closed session and leaves the opening to the test. It writes the time into the session's
// own clock, so STimer() must not be null here: a test that takes the clock away does so
// afterwards.
void Prepare(TZYRUserSession &s, TZYRSessionType Type, quint32 Credit, bool Incremental = false) {
    s.SetSessionType(Type);
    s.Credit()->SetCreditValue(Credit);
    s.Credit()->SetIncremental(Incremental);
    s.STimer()->SetsDateTime(kConsoleTime);
}
}

// QtTest runs each private slot as a test; a slot whose name ends in _data fills the table for the
// test of the same name, which then runs once per row.
class TestUserSession : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void defaults() {
        TZYRUserSession s;
        QCOMPARE(s.WarnCreditLevel(), 300u);
        QCOMPARE(s.ChangeInterval(), 1000u);
        QCOMPARE(s.AutoChangeCredit(), true);
        QCOMPARE(s.SessionType(), stNone);
        QCOMPARE(s.Openned(), false);
        QCOMPARE(s.CreditLow(), false);
        QCOMPARE(s.StartDateTime(), ZYRDateTime::ZeroDateTime());
        QCOMPARE(s.Credit()->CreditValue(), 0u);
        QVERIFY(s.STimer() != nullptr);
        QVERIFY(!s.TimerSecond()->isActive());
        // The interval reaches the QTimer at once, even while the timer is stopped.
        s.SetChangeInterval(250);
        QCOMPARE(s.TimerSecond()->interval(), 250);
    }

    void openRefusedWithoutCredit() {
        TZYRUserSession s;
        Events ev(s);
        Prepare(s, stAccount, 0);
        // Counting down from 0 leaves nothing to spend, so Open returns false and must leave no
        // trace: no start event, no running timer, no start date.
        QCOMPARE(s.Open(), false);
        QCOMPARE(s.Openned(), false);
        QCOMPARE(ev.start, 0);
        QVERIFY(!s.TimerSecond()->isActive());
        QCOMPARE(s.StartDateTime(), ZYRDateTime::ZeroDateTime());

        // Counting up, an empty credit opens and counts from 0.
        s.Credit()->SetIncremental(true);
        QCOMPARE(s.Open(), true);
        QCOMPARE(ev.start, 1);
        QVERIFY(s.TimerSecond()->isActive());
        // The test runs no event loop, so the started QTimer does not fire by itself and the
        // credit moves only through this call.
        s.Handler_OnTimerSecond();
        QCOMPARE(s.Credit()->CreditValue(), 1u);

        // An open session opens again without the test.
        s.Credit()->SetIncremental(false);
        s.Credit()->SetCreditValue(0);
        // A second Open on an open session returns true and raises the start event again, although
        // the credit is 0 and counts down, which refused the first opening above.
        QCOMPARE(s.Open(), true);
        QCOMPARE(ev.start, 2);
    }

    // The warning level is tested on the credit after the tick's step.
    void warnLevel_data() {
        QTest::addColumn<quint32>("credit");
        QTest::addColumn<bool>("incremental");
        QTest::addColumn<int>("warn");
        QTest::addColumn<bool>("low");
        // With the default level of 300, the level itself counts as low: 301 steps to 300 and
        // warns, while 302 steps to 301 and stays quiet.
        QTest::newRow("leaves 300") << 301u << false << 1 << true;
        QTest::newRow("leaves 301") << 302u << false << 0 << false;
        // Counting up, 299 steps to 300 and is low, 300 steps to 301 and is not. The warning event
        // stays silent in both rows: CreditLow looks at the value alone, the event also at the
        // direction.
        QTest::newRow("incremental at 299") << 299u << true << 0 << true;
        QTest::newRow("incremental at 300") << 300u << true << 0 << false;
    }
    void warnLevel() {
        QFETCH(quint32, credit);
        QFETCH(bool, incremental);
        QFETCH(int, warn);
        QFETCH(bool, low);
        TZYRUserSession s;
        Events ev(s);
        Prepare(s, stTicket, credit, incremental);
        QVERIFY(s.Open());
        s.Handler_OnTimerSecond();
        QCOMPARE(ev.change, 1);
        QCOMPARE(ev.warn, warn);
        QCOMPARE(s.CreditLow(), low);
        QCOMPARE(ev.empty, 0);
        // Every later tick below the level warns again.
        if (warn) {
            // The credit goes from 300 to 299 here. The warning is not a one-time crossing of the
            // level, so a handler must expect it each second.
            s.Handler_OnTimerSecond();
            QCOMPARE(ev.warn, 2);
        }
    }

    void emptyCreditKeepsTicking() {
        TZYRUserSession s;
        Events ev(s);
        Prepare(s, stAccount, 1);
        // A total other than zero shows that ticks add to the account's earlier use instead of
        // starting it anew.
        s.Account()->SetCreditTotal(100);
        QVERIFY(s.Open());
        s.Handler_OnTimerSecond(); // 1 -> 0: one empty report
        QCOMPARE(s.Credit()->CreditValue(), 0u);
        QCOMPARE(ev.empty, 1);
        QCOMPARE(ev.warn, 1);
        s.Handler_OnTimerSecond(); // at 0: two reports per tick
        s.Handler_OnTimerSecond();
        // One report from the step 1 to 0, then two ticks at 0 with two reports each: 1 + 2 * 2 =
        // 5. A handler must therefore bear being called repeatedly for the same empty credit.
        QCOMPARE(ev.empty, 5);
        QCOMPARE(ev.warn, 3);
        QCOMPARE(ev.change, 3);
        // The session does not close itself; the account goes on counting.
        QCOMPARE(s.Openned(), true);
        // The total grows by one per tick even once the credit is used up: 100 + 3 = 103. The
        // credit itself is unsigned and stays at 0 rather than wrapping round.
        QCOMPARE(s.Account()->CreditTotal(), 103u);
        QCOMPARE(s.Account()->LastUseTime(), 3u);
        QCOMPARE(s.Account()->Credit(), 0u);

        // Counting up never reports empty nor warns.
        TZYRUserSession up;
        Events evUp(up);
        Prepare(up, stAccount, 0, true);
        QVERIFY(up.Open());
        for (int i = 0; i < 5; ++i)
            up.Handler_OnTimerSecond();
        QCOMPARE(evUp.empty, 0);
        QCOMPARE(evUp.warn, 0);
        // After five ticks the credit is 5, which is below 300, so CreditLow is true though no
        // warning was raised.
        QCOMPARE(up.CreditLow(), true);
        QCOMPARE(up.Account()->Credit(), 5u);
    }

    void tickFollowsThePayingRecord_data() {
        // The type travels as an int and is cast back in the test, so the enum need not be known
        // to Qt's metatype system.
        QTest::addColumn<int>("type");
        QTest::newRow("ticket") << int(stTicket);
        QTest::newRow("account") << int(stAccount);
        QTest::newRow("local account") << int(stLocalAccount);
        QTest::newRow("none") << int(stNone);
    }
    void tickFollowsThePayingRecord() {
        QFETCH(int, type);
        const auto t = TZYRSessionType(type);
        TZYRUserSession s;
        Prepare(s, t, 1000);
        // The starting values all differ, so a tick that writes to the wrong record or the wrong
        // field shows up in the comparisons below.
        s.Account()->SetCredit(7);
        s.Account()->SetCreditTotal(50);
        s.Ticket()->SetCredit(9);
        s.Ticket()->SetLastUseTime(40);
        s.Account()->SetLastUseTime(30);
        QVERIFY(s.Open());
        s.Handler_OnTimerSecond();
        s.Handler_OnTimerSecond();
        QCOMPARE(s.Credit()->CreditValue(), 998u);
        const bool byAccount = t == stAccount || t == stLocalAccount;
        // Opening resets the paying record's use time (a session of no type
        // resets the ticket's), and each tick adds a second to it.
        QCOMPARE(s.Ticket()->Credit(), t == stTicket ? 998u : 9u);
        // For a session of no type the opening takes the ticket's use time from 40 to 0, and the
        // two ticks then add nothing to it.
        QCOMPARE(s.Ticket()->LastUseTime(), t == stTicket ? 2u : byAccount ? 40u : 0u);
        QCOMPARE(s.Account()->Credit(), byAccount ? 998u : 7u);
        QCOMPARE(s.Account()->CreditTotal(), byAccount ? 52u : 50u);
        QCOMPARE(s.Account()->LastUseTime(), byAccount ? 2u : 30u);
    }

    void openDatesTheSession() {
        TZYRUserSession ticket;
        Prepare(ticket, stTicket, 60);
        QVERIFY(ticket.Open());
        QCOMPARE(ticket.StartDateTime(), kConsoleTime);
        QCOMPARE(ticket.Ticket()->LastUseDate(), kConsoleTime);
        QCOMPARE(ticket.Ticket()->UsedFlag(), true);

        TZYRUserSession account;
        Prepare(account, stAccount, 60);
        QVERIFY(account.Open());
        QCOMPARE(account.Account()->LastUseDate(), kConsoleTime);
        QCOMPARE(account.Ticket()->UsedFlag(), false);
        QCOMPARE(account.Ticket()->LastUseDate(), ZYRDateTime::ZeroDateTime());

        // Without a server clock the machine's clock dates it, or the clock
        // handed in, read again at each opening.
        TZYRUserSession local;
        Prepare(local, stLocalAccount, 60);
        // Done after Prepare, which needs the clock to set its time.
        local.SetSTimer(nullptr);
        // The opening time can't be known exactly, so it is held between one reading taken before
        // Open and one taken after it.
        const QDateTime before = ZYRDateTime::Now();
        QVERIFY(local.Open());
        QVERIFY(local.StartDateTime() >= before && local.StartDateTime() <= ZYRDateTime::Now());
        // A day before the console time, so that the expected date can't come from the clock
        // Prepare had set.
        QDateTime machine = kConsoleTime.addDays(-1);
        // The variable is captured by reference, so the later change to it is what the session
        // reads at its next opening.
        local.SetClock([&machine]() { return machine; });
        local.Close();
        QVERIFY(local.Open());
        QCOMPARE(local.StartDateTime(), ZYRDateTime::Wall(machine));
        local.Close();
        machine = machine.addSecs(7200);
        QVERIFY(local.Open());
        QCOMPARE(local.StartDateTime(), ZYRDateTime::Wall(machine));
        QCOMPARE(local.Account()->LastUseDate(), ZYRDateTime::Wall(machine));
    }

    // A clock the session made and no longer uses stops ticking; taken back,
    // it ticks as the session does. A clock of another owner is left alone.
    void droppedClockStops() {
        TZYRUserSession s;
        // Kept so that the clock can be watched after the session lets go of it; the session must
        // not delete it on replacement, since it is handed back below.
        TZYRServerTimerSync *own = s.STimer();
        s.SetSTimer(nullptr);
        QVERIFY(!own->TickOnItsOwn());
        s.SetSTimer(own);
        QVERIFY(own->TickOnItsOwn());
        s.SetSharedTick(true);
        s.SetSTimer(nullptr);
        // The clock takes the session's present mode when it comes back, not the one it had when
        // dropped: the session is now on the shared tick, so the clock must not tick by itself.
        s.SetSTimer(own);
        QVERIFY(!own->TickOnItsOwn());
        QObject connection;
        auto *console = new TZYRServerTimerSync(&connection);
        s.SetSTimer(console);
        // The session is on the shared tick, yet this clock keeps ticking on its own, because its
        // owner is the connection and others may depend on it.
        QVERIFY(console->TickOnItsOwn());
        QVERIFY(!own->TickOnItsOwn());
    }

    void autoChangeCreditOff() {
        TZYRUserSession s;
        Events ev(s);
        Prepare(s, stTicket, 200);
        QVERIFY(s.Open());
        // Switched off after opening, this stops only the counting. The timer runs on, and a tick
        // still reports a change and, with 200 below the level of 300, a warning.
        s.SetAutoChangeCredit(false);
        s.Handler_OnTimerSecond();
        QCOMPARE(s.Credit()->CreditValue(), 200u);
        QCOMPARE(ev.change, 1);
        QCOMPARE(ev.warn, 1);
        QCOMPARE(s.CreditLow(), true);
        QVERIFY(s.TimerSecond()->isActive());

        // Opened with it off, the timer does not start.
        TZYRUserSession off;
        off.SetAutoChangeCredit(false);
        Prepare(off, stTicket, 200);
        QVERIFY(off.Open());
        QVERIFY(!off.TimerSecond()->isActive());
    }

    // On the shared tick a session counts exactly as on its own timer, with
    // no timer of its own running (its clock's neither); a ChangeInterval
    // other than a second takes it back to its own timer, running or not.
    void sharedTick() {
        TZYRUserSession shared, own;
        shared.SetSharedTick(true);
        QVERIFY(!shared.STimer()->TickOnItsOwn());
        QVERIFY(own.STimer()->TickOnItsOwn());
        Events evShared(shared), evOwn(own);
        Prepare(shared, stTicket, 305);
        Prepare(own, stTicket, 305);
        // One second for both sessions. SharedSecond moves the shared session's credit and its
        // clock together; the other session needs its tick handler and its clock's handler called
        // separately, as no event loop fires them.
        auto second = [&]() {
            shared.SharedSecond();
            own.SharedSecond(); // not on the shared tick: nothing
            if (own.TimerSecond()->isActive())
                own.Handler_OnTimerSecond();
            own.STimer()->Handler_OnTimer();
        };
        second(); // closed: the clocks move, nothing else
        QVERIFY(shared.Open() && own.Open());
        QVERIFY(!shared.TimerSecond()->isActive());
        // The second spent while closed moved the clock to 18:30:01, and the opening takes its
        // date from there.
        QCOMPARE(shared.StartDateTime(), kConsoleTime.addSecs(1));
        for (int i = 0; i < 10; ++i)
            second();
        // Ten ticks take 305 to 295, and with the second before opening the clock stands at
        // 18:30:11.
        QCOMPARE(shared.Credit()->CreditValue(), 295u);
        QCOMPARE(shared.Ticket()->LastUseTime(), 10u);
        QCOMPARE(shared.STimer()->sDateTime(), kConsoleTime.addSecs(11));
        QCOMPARE(shared.Credit()->CreditValue(), own.Credit()->CreditValue());
        QCOMPARE(evShared.change, evOwn.change);
        // The credit reaches 300 on the fifth tick, so the fifth to tenth ticks warn, six times
        // for either session.
        QCOMPARE(evShared.warn, evOwn.warn);

        // Another interval: the session's own timer takes over, and back.
        shared.SetChangeInterval(500);
        QVERIFY(shared.TimerSecond()->isActive());
        shared.SharedSecond();
        QCOMPARE(shared.Credit()->CreditValue(), 295u);
        shared.SetChangeInterval(1000);
        QVERIFY(!shared.TimerSecond()->isActive());
        shared.SharedSecond();
        QCOMPARE(shared.Credit()->CreditValue(), 294u);

        shared.Close();
        shared.SharedSecond();
        QCOMPARE(shared.Credit()->CreditValue(), 294u);
        QCOMPARE(evShared.stop, 1);
        // Opened with AutoChangeCredit off, it does not count.
        shared.SetAutoChangeCredit(false);
        QVERIFY(shared.Open());
        shared.SharedSecond();
        QCOMPARE(shared.Credit()->CreditValue(), 294u);
        // Leaving the shared tick while running: the own timer goes on.
        shared.Close();
        shared.SetAutoChangeCredit(true);
        QVERIFY(shared.Open());
        // The timer and the clock must both start again here, otherwise an open session would stop
        // counting and its time would stand still.
        shared.SetSharedTick(false);
        QVERIFY(shared.TimerSecond()->isActive());
        QVERIFY(shared.STimer()->TickOnItsOwn());
    }

    void closeAsksTheOwnerFirst() {
        StandInOwner owner;
        // The owner is passed as the parent and deletes the session, so the test doesn't.
        auto *s = new TZYRUserSession(&owner);
        owner.fSession = s;
        Events ev(*s);
        s->Close(); // not open: nothing
        QCOMPARE(owner.fUpdates, 0);
        QCOMPARE(ev.stop, 0);
        Prepare(*s, stAccount, 100);
        QVERIFY(s->Open());
        s->Close();
        QCOMPARE(owner.fUpdates, 1);
        // The owner is called while the session is still open, so it can act on the live state;
        // the stop event and the closed state follow within the same Close.
        QCOMPARE(owner.fOpenAtUpdate, true);
        QCOMPARE(s->Openned(), false);
        QCOMPARE(ev.stop, 1);
        QVERIFY(!s->TimerSecond()->isActive());

        // A session of a console slot (no such owner) closes without a call.
        QObject slot;
        auto *mirror = new TZYRUserSession(&slot);
        Events evMirror(*mirror);
        Prepare(*mirror, stTicket, 100);
        QVERIFY(mirror->Open());
        mirror->Close();
        QCOMPARE(evMirror.stop, 1);
    }

    void destructionClosesAnOpenSession() {
        int stops = 0;
        {
            TZYRUserSession s;
            // The counter lives outside the inner block, so it is still there when the session's
            // destructor closes the session and raises the stop event.
            s.SetOnStop([&](QObject *) { ++stops; });
            Prepare(s, stTicket, 100);
            QVERIFY(s.Open());
        }
        QCOMPARE(stops, 1);
    }

    void clearForgetsTheSessionQuietly() {
        TZYRUserSession s;
        Events ev(s);
        Prepare(s, stAccount, 100);
        // The values differ from the defaults, which separates what Clear resets from what it
        // keeps: the level returns from 10 to 300, while AutoChangeCredit stays false and the
        // interval stays 500.
        s.SetWarnCreditLevel(10);
        s.SetAutoChangeCredit(false);
        s.SetChangeInterval(500);
        s.Account()->SetAccountName(QStringLiteral("zoe"));
        QVERIFY(s.Open());
        s.Clear();
        QCOMPARE(s.Openned(), false);
        QCOMPARE(s.SessionType(), stNone);
        QCOMPARE(s.Credit()->CreditValue(), 0u);
        QCOMPARE(s.Account()->AccountName(), QString());
        QCOMPARE(s.WarnCreditLevel(), 300u);
        QCOMPARE(s.StartDateTime(), ZYRDateTime::ZeroDateTime());
        QCOMPARE(s.AutoChangeCredit(), false);
        QCOMPARE(s.ChangeInterval(), 500u);
        // Clear ends an open session without the stop event, unlike Close and the destructor. Code
        // that relies on that event is not told.
        QCOMPARE(ev.stop, 0);
    }

    void rechargeRequest() {
        // An empty code is refused before anything else is looked at.
        TZYRUserSession alone;
        try {
            // This session has no owner either, so getting the message about the code proves that
            // the code is tested first.
            alone.AddCredit(QString());
            QFAIL("accepted an empty code");
        } catch (const EZYRException &e) {
            QCOMPARE(e.Message(), QStringLiteral("Invalid reload code"));
        }
        // With a usable code the next thing needed is an owner of the right kind; without one the
        // request fails with EZYRInvalidCast.
        QVERIFY_THROWS_EXCEPTION(EZYRInvalidCast, alone.AddCredit(QStringLiteral("RC1")));

        StandInOwner owner;
        auto *s = new TZYRUserSession(&owner);
        owner.fConnected = false;
        try {
            s->AddCredit(QStringLiteral("RC1"));
            QFAIL("sent while nobody is logged in");
        } catch (const EZYRException &e) {
            QCOMPARE(e.Message(), QStringLiteral("No user connection established"));
        }
        QVERIFY(owner.fSent.isEmpty());

        owner.fConnected = true;
        s->AddCredit(QStringLiteral("RC-778"));
        // The request is a list of Name=value lines, each ended by CR LF, the last one included.
        // The server text is compared whole, so order and line ends count.
        QCOMPARE(owner.fSent, QStringList(QStringLiteral(
                                  "MessageID=USER_CONNECTION\r\nMessageReason=ADD_CREDIT\r\nReloadCode=RC-778\r\n")));

        // A user connection without its workstation connection.
        owner.fHasWorkstationConnection = false;
        // The owner's exception passes through AddCredit unchanged to the caller.
        QVERIFY_THROWS_EXCEPTION(EZYRInvalidCast, s->AddCredit(QStringLiteral("RC1")));
    }

    void textFormOfAnAccountSession() {
        TZYRUserSession s;
        Prepare(s, stAccount, 3725);
        s.Account()->SetAccountID(12);
        s.Account()->SetAccountName(QStringLiteral("zoe"));
        s.Account()->SetCredit(3725);
        // Opening stamps the start date that the first line of the text shows; a session never
        // opened would write the zero date.
        QVERIFY(s.Open());
        const QStringList lines = s.SaveToStringList();
        QCOMPARE(lines.at(0), QStringLiteral("Ssn_SDT=14/06/2024 18:30:00"));
        QCOMPARE(lines.at(1), QStringLiteral("Ssn_STp=1"));
        // True is written as -1 and false as 0, as the Ssn_Cdt_Inc line shows for false.
        QCOMPARE(lines.at(2), QStringLiteral("Ssn_ACC=-1"));
        QCOMPARE(lines.at(lines.size() - 2), QStringLiteral("Ssn_Cdt_Inc=0"));
        QCOMPARE(lines.last(), QStringLiteral("Ssn_Cdt_CrV=3725"));
        // Three lines come before the account's and two after it, hence the size less 5. The
        // account's own lines are nested by putting Ssn_UAt_ in front of each.
        const QStringList middle = lines.mid(3, lines.size() - 5);
        QCOMPARE(middle.size(), s.Account()->SaveToStringList().size());
        for (const QString &l : middle)
            QVERIFY2(l.startsWith(QLatin1String("Ssn_UAt_")), qPrintable(l));

        TZYRUserSession back;
        back.LoadFromBuffer(s.SaveToBuffer());
        // The open state is not carried over: the text was saved from an open session, but loading
        // only restores the data, and the copy must be opened before it counts.
        QCOMPARE(back.Openned(), false);
        QCOMPARE(back.SessionType(), stAccount);
        QCOMPARE(back.StartDateTime(), kConsoleTime);
        QCOMPARE(back.Account()->AccountID(), 12u);
        QCOMPARE(back.Account()->AccountName(), QStringLiteral("zoe"));
        QCOMPARE(back.Credit()->CreditValue(), 3725u);
        QCOMPARE(back.Credit()->Incremental(), false);
        const QStringList again = back.SaveToStringList();
        QCOMPARE(again.mid(0, 3), lines.mid(0, 3));
        QCOMPARE(again.mid(again.size() - 2), lines.mid(lines.size() - 2));
    }

    void textFormWithoutRecord_data() {
        QTest::addColumn<int>("type");
        QTest::newRow("local account") << int(stLocalAccount);
        QTest::newRow("none") << int(stNone);
    }
    void textFormWithoutRecord() {
        QFETCH(int, type);
        TZYRUserSession s;
        Prepare(s, TZYRSessionType(type), 90, true);
        s.Account()->SetAccountName(QStringLiteral("local"));
        s.SetAutoChangeCredit(false);
        const QStringList lines = s.SaveToStringList();
        // Five lines in all, since neither of these types writes an account or ticket record. The
        // session was never opened, so its start is the zero date, written as 30/12/1899 with no
        // time part.
        QCOMPARE(lines, QStringList({QStringLiteral("Ssn_SDT=30/12/1899"), QStringLiteral("Ssn_STp=%1").arg(type),
                                     QStringLiteral("Ssn_ACC=0"), QStringLiteral("Ssn_Cdt_Inc=-1"),
                                     QStringLiteral("Ssn_Cdt_CrV=90")}));
        TZYRUserSession back;
        // The text names no account, so this name can only vanish because loading clears the
        // session before it reads.
        back.Account()->SetAccountName(QStringLiteral("left over"));
        back.LoadFromStringList(lines);
        QCOMPARE(int(back.SessionType()), type);
        QCOMPARE(back.Account()->AccountName(), QString());
        QCOMPARE(back.AutoChangeCredit(), false);
        QCOMPARE(back.Credit()->Incremental(), true);
        QCOMPARE(back.Credit()->CreditValue(), 90u);
    }

    void malformedTextIsLoggedNotRaised_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("type");
        // The start date is read first, so its absence ends the reading before the valid type line
        // is used and the type stays stNone.
        QTest::newRow("no start") << "Ssn_STp=1\r\nSsn_ACC=0\r\n" << int(stNone);
        QTest::newRow("bad type") << "Ssn_SDT=01/02/2024\r\nSsn_STp=x\r\nSsn_ACC=0\r\n" << int(stNone);
        QTest::newRow("type out of range") << "Ssn_SDT=01/02/2024\r\nSsn_STp=9\r\nSsn_ACC=0\r\n" << int(stNone);
        // The start and the type 2 are read before the flag fails, so the session keeps stTicket:
        // a failed load can leave a partly filled session.
        QTest::newRow("bad flag") << "Ssn_SDT=01/02/2024\r\nSsn_STp=2\r\nSsn_ACC=peut-être\r\n" << int(stTicket);
    }
    void malformedTextIsLoggedNotRaised() {
        QFETCH(QString, text);
        QFETCH(int, type);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        TZYRErrorLogger logger;
        logger.SetLogFile(dir.filePath(QStringLiteral("session.lgf")));
        TZYRUserSession s;
        s.SetErrorLogger(&logger);
        // Gives the session an account type and a credit of 500, so that the values found after
        // loading can't be leftovers.
        Prepare(s, stAccount, 500);
        s.LoadFromBuffer(text);
        // What was read before the fault stays, after the initial Clear.
        QCOMPARE(int(s.SessionType()), type);
        QCOMPARE(s.Credit()->CreditValue(), 0u);
        QCOMPARE(s.Openned(), false);
        QFile f(dir.filePath(QStringLiteral("session.lgf")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString log = QString::fromUtf8(f.readAll());
        // LoadFromBuffer raises nothing to its caller, so this log entry is the only sign of the
        // fault that the test can look for.
        QVERIFY2(log.contains(QStringLiteral(";ZYRUserSession;TZYRCustomUserSession.LoadFromStringList;Free Exit;")),
                 qPrintable(log));
    }

    // Replaced objects: the session uses them, and frees only what it owns.
    void replacedObjects() {
        QObject connection; // the owner of the shared clock and ticket
        auto &consoleClock = *new TZYRServerTimerSync(&connection);
        consoleClock.SetsDateTime(kConsoleTime.addDays(1));
        auto &sharedTicket = *new TZYRUserTicket(&connection);
        {
            TZYRUserSession s;
            s.SetSTimer(&consoleClock);
            s.SetTicket(&sharedTicket);
            auto *credit = new TZYRCredit;
            s.SetCredit(credit);
            // A counter handed in without a parent becomes the session's child and is freed with
            // it.
            QCOMPARE(credit->parent(), &s);
            Events ev(s);
            s.SetSessionType(stTicket);
            credit->SetCreditValue(1);
            QVERIFY(s.Open());
            QCOMPARE(sharedTicket.LastUseDate(), kConsoleTime.addDays(1));
            // The step from 1 to 0 has to reach both the session's event and the shared ticket,
            // which proves that the replacements were wired up and not merely stored.
            s.Handler_OnTimerSecond();
            // The new credit reports empty to the session.
            QCOMPARE(ev.empty, 1);
            QCOMPARE(sharedTicket.Credit(), 0u);
            auto *timer = new QTimer;
            // The timer is exchanged while the session is open, and the Close that follows has to
            // work with the new one.
            s.SetTimerSecond(timer);
            QCOMPARE(s.TimerSecond(), timer);
            s.Close();
        }
        // Still alive: they belong to this test, not to the session.
        QCOMPARE(consoleClock.sDateTime(), kConsoleTime.addDays(1));
        QCOMPARE(sharedTicket.UsedFlag(), true);

        // A counter or a logger that outlives the session, or dies before
        // it, is never reached through a dangling reference.
        auto &formerCredit = *new TZYRCredit(&connection);
        {
            TZYRUserSession s;
            // Replaced on the next line, this counter belongs to the connection, so it survives
            // both the replacement and the session.
            s.SetCredit(&formerCredit);
            s.SetCredit(new TZYRCredit(&connection));
            auto *logger = new TZYRErrorLogger;
            s.SetErrorLogger(logger);
            delete logger;
            // The session's reference turns null when the logger is deleted, so loading can test
            // for it before logging.
            QCOMPARE(s.ErrorLogger(), nullptr);
            // The start date is missing, so this load does reach the logging step, with no logger
            // left.
            s.LoadFromBuffer(QStringLiteral("Ssn_STp=1\r\n")); // logged nowhere, no crash
        }
        // Counting down at 0 is the case that reports empty, so a handler still tied to the
        // destroyed session would be called here.
        formerCredit.Next(); // empty at 0: reports to nobody
        QCOMPARE(formerCredit.CreditValue(), 0u);
    }
};

// The guiless main creates a QCoreApplication, enough for QTimer and without need of a display.
// The moc output is included below because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestUserSession)
#include "tst_usersession.moc"
