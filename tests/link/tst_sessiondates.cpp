// The console dates a workstation's session with the machine's date and time
// when the session opens, however long ago its slot was made and however
// many seconds its loop ticked meanwhile: across the changes of clocks of
// the machine's zone (Europe/Paris here) and over days of a loop that fell
// behind. The account's or ticket's last use written back is that date.
#include <QTest>
#include <QTimeZone>
#include <ctime>
#include <memory>

#include "ZYRCredit.h"
#include "ZYRDataBase.h"
#include "ZYRDateTime.h"
#include "ZYRGroup.h"
#include "ZYRPeerBench.h"
#include "ZYRRawPeer.h"
#include "ZYRServerConnection.h"
#include "ZYRUserAccount.h"
#include "ZYRUserConnection.h"
#include "ZYRUserSession.h"
#include "ZYRUserTicket.h"
#include "ZYRTestZone.h"

namespace {
constexpr int kWait = 20000;
QStringList UC(const QString &aReason, const QStringList &aFields = QStringList()) {
    return QStringList{QStringLiteral("MessageID=USER_CONNECTION"), QStringLiteral("MessageReason=") + aReason} + aFields;
}
// The machine's local reading of a UTC instant.
QDateTime Local(const QDate &aDate, const QTime &aUtc) { return QDateTime(aDate, aUtc, Qt::UTC).toLocalTime(); }
} // namespace

class TstSessionDates : public QObject {
    Q_OBJECT

    TZYRPeerBench fBench;
    TZYRDataBase *fDb = nullptr;
    QDateTime fNow; // the machine's clock, as the console reads it
    quint32 fBob = 0, fTicket = 0;

private slots:
    void initTestCase() {
        // The zone's rules themselves: without them there is nothing to show.
        if (Local(QDate(2027, 7, 1), QTime(10, 0)).time() != QTime(12, 0))
            QSKIP("no Europe/Paris time-zone data on this machine");
    }

    void init() {
        fNow = QDateTime(QDate(2027, 1, 4), QTime(10, 0));
        QVERIFY(fBench.Create());
        fDb = fBench.DataBase();
        fDb->SetClock([this]() { return fNow; });
        const quint32 clients = fBench.AddGroup(QStringLiteral("Clients"), TZYRUserRights{urNone});
        QVERIFY(clients);
        TZYRUserAccount account;
        account.SetAccountName(QStringLiteral("bob"));
        account.SetAccountPassword(QStringLiteral("s3cret"));
        account.SecretQuestion()->SetQuestion(QStringLiteral("Nom de votre chien ?"));
        account.SetSecretAnswer(QStringLiteral("Médor"));
        account.Group()->SetGroupID(clients);
        account.SetCredit(3600);
        account.SetActive(true);
        account.SetDaysAllowed(-1);
        QVERIFY(fDb->AddAccount(&account));
        fBob = account.AccountID();
        QVERIFY(fDb->AddHourFormula(QStringLiteral("Toujours"), 1, 0, 7, 23));
        TZYRUserTicket ticket;
        ticket.SetCode(QStringLiteral("AB12CD"));
        ticket.SetCredit(3600);
        ticket.SetDaysAllowed(30);
        ticket.SetHourFormulaName(QStringLiteral("Toujours"));
        ticket.Group()->SetGroupName(QStringLiteral("Clients"));
        QVERIFY(fDb->AddTicket(&ticket, fBob, true));
        fTicket = ticket.TicketID();
        QVERIFY(fBench.Open(QHostAddress(QHostAddress::LocalHost)));
    }

    void cleanup() { fBench.Destroy(); }

    void datedWithTheMachineClock_data() {
        QTest::addColumn<bool>("ticket");
        QTest::addColumn<QDateTime>("made");   // the machine's clock when the workstation logs in
        QTest::addColumn<qint64>("elapsed");   // seconds until the session opens
        QTest::addColumn<int>("ticks");        // the seconds the console's loop ticked meanwhile
        QTest::addColumn<QDateTime>("opened"); // the machine's reading then
        struct Case {
            const char *name;
            QDateTime made;
            qint64 elapsed;
            int ticks;
            QDateTime opened;
        };
        const Case cases[] = {
            // 01:59:50 winter time, then 03:00:10 summer time.
            {"spring", Local(QDate(2027, 3, 28), QTime(0, 59, 50)), 20, 20,
             ZYRDateTime::Wall(QDate(2027, 3, 28), QTime(3, 0, 10))},
            // 02:59:50 summer time, then 02:00:10 winter time.
            {"autumn", Local(QDate(2027, 10, 31), QTime(0, 59, 50)), 20, 20,
             ZYRDateTime::Wall(QDate(2027, 10, 31), QTime(2, 0, 10))},
            // Three days and two hours that the loop ticked as a minute.
            {"loop behind", Local(QDate(2027, 6, 1), QTime(6, 0)), 3 * 86400 + 7200, 60,
             ZYRDateTime::Wall(QDate(2027, 6, 4), QTime(10, 0))},
        };
        for (const Case &c : cases) {
            QTest::addRow("%s, account", c.name) << false << c.made << c.elapsed << c.ticks << c.opened;
            QTest::addRow("%s, ticket", c.name) << true << c.made << c.elapsed << c.ticks << c.opened;
        }
    }
    void datedWithTheMachineClock() {
        QFETCH(bool, ticket);
        QFETCH(QDateTime, made);
        QFETCH(qint64, elapsed);
        QFETCH(int, ticks);
        QFETCH(QDateTime, opened);
        QCOMPARE(ZYRDateTime::Wall(made.addSecs(elapsed)), opened); // the zone's own reading

        fNow = made;
        TZYRRawPeer *peer = fBench.Workstation(QStringLiteral("PC-01"));
        QVERIFY(peer);
        const QString reason = ticket ? QStringLiteral("GET_TICKET") : QStringLiteral("GET_ACCOUNT");
        peer->SendLines(ticket ? UC(reason, {QStringLiteral("TicketCode=AB12CD")})
                               : UC(reason, {QStringLiteral("AccountName=bob"), QStringLiteral("AccountPassword=s3cret")}));
        QCOMPARE(ZYRLineValue(peer->WaitFor(reason, kWait), QStringLiteral("Found")), QStringLiteral("-1"));
        TZYRServerClientConnection *slot = fBench.SlotOf(QStringLiteral("PC-01"));
        QVERIFY(slot);
        TZYRUserSession *session = slot->UserConnection()->Session();
        for (int i = 0; i < ticks; ++i)
            session->SharedSecond();

        fNow = made.addSecs(elapsed);
        peer->SendLines(UC(QStringLiteral("SESSION_STARTED")));
        QTRY_VERIFY_WITH_TIMEOUT(session->Openned(), kWait);
        QCOMPARE(session->StartDateTime(), opened);
        QCOMPARE(ticket ? session->Ticket()->LastUseDate() : session->Account()->LastUseDate(), opened);
        // The ticks count the credit.
        const quint32 credit = session->Credit()->CreditValue();
        for (int i = 0; i < 5; ++i)
            session->SharedSecond();
        QVERIFY(session->Credit()->CreditValue() <= credit - 5);

        // Each opening reads the clock again; the record keeps the last.
        peer->SendLines(UC(QStringLiteral("SESSION_STOPPED"), {QStringLiteral("CreditValue=3000")}));
        QTRY_VERIFY_WITH_TIMEOUT(!session->Openned(), kWait);
        fNow = fNow.addSecs(90 * 60);
        const QDateTime reopened = ZYRDateTime::Wall(fNow);
        peer->SendLines(UC(QStringLiteral("SESSION_STARTED")));
        QTRY_VERIFY_WITH_TIMEOUT(session->Openned(), kWait);
        QCOMPARE(session->StartDateTime(), reopened);
        peer->SendLines(UC(QStringLiteral("USER_CONNECTION_CLOSED")));
        QTRY_VERIFY_WITH_TIMEOUT(!slot->UserConnection()->Connected(), kWait);
        if (ticket) {
            std::unique_ptr<TZYRUserTicket> stored = fDb->ReadTicket(fTicket);
            QVERIFY(stored);
            QCOMPARE(stored->LastUseDate(), reopened);
        } else {
            QCOMPARE(fBench.Account(fBob)->LastUseDate(), reopened);
        }
    }
};

ZYR_TEST_MAIN_IN_ZONE(TstSessionDates, "Europe/Paris")

#include "tst_sessiondates.moc"
