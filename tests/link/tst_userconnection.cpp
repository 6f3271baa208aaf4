// Workstation logins, recharges and session reports answered from a real
// database, over the loopback: a server connection on an open test database
// and raw peers that send the bytes a workstation sends.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "ZYRCredit.h"
#include "ZYRDataBase.h"
#include "ZYRDateTime.h"
#include "ZYRErrorLogger.h"
#include "ZYRGroup.h"
#include "ZYRMachine.h"
#include "ZYRPeerBench.h"
#include "ZYRRawPeer.h"
#include "ZYRServerConnection.h"
#include "ZYRServerTimerSync.h"
#include "ZYRSqlite.h"
#include "ZYRTestDatabase.h"
#include "ZYRUserAccount.h"
#include "ZYRUserConnection.h"
#include "ZYRUserSession.h"
#include "ZYRUserTicket.h"

namespace {
// The line that heads both requests and replies in the user connection exchange. Some requests
// below put it after the record's own lines instead of first.
const QString kUC = QStringLiteral("MessageID=USER_CONNECTION");
// Builds a message as a list of lines: the ID, then the reason, then aFields in the order given.
// The order matters, because most replies are compared as whole lists, and because
// dropWritesBackAndReplay() reaches the first field by its index, 2.
QStringList UC(const QString &aReason, const QStringList &aFields = QStringList()) {
    return QStringList{kUC, QStringLiteral("MessageReason=") + aReason} + aFields;
}
// The name and password go out exactly as passed in, so the tests on upper and lower case depend
// on what the caller writes.
QStringList GetAccount(const QString &aName, const QString &aPassword) {
    return UC(QStringLiteral("GET_ACCOUNT"),
              {QStringLiteral("AccountName=") + aName, QStringLiteral("AccountPassword=") + aPassword});
}
// The four lines that answer a lookup. True is written "-1" and false "0". A refusal is these four
// lines and nothing else, so it is compared whole; on success the record follows, so tests compare
// only ok.mid(0, 4).
QStringList Found(const QString &aReason, bool aFound, const QString &aMessage) {
    return UC(aReason, {QStringLiteral("Found=") + (aFound ? "-1" : "0"), QStringLiteral("Message=") + aMessage});
}
// A Monday.
const QDate kMonday(2026, 12, 14);
}

// Each test starts from the same small database, built by init() and dropped by cleanup(): three
// groups, three accounts and two hour formulas. A test speaks as a workstation through a raw peer,
// then checks three sides: the reply on the wire, the state of the server's slot for that
// workstation, and the record read back from the database. Credits are counted in seconds.
class TstUserConnection : public QObject {
    Q_OBJECT

    TZYRPeerBench fBench;
    // Both pointers are taken from fBench in init() and are not deleted here. They are stale once
    // cleanup() has run, until the next init() sets them again.
    TZYRDataBase *fDb = nullptr;
    TZYRServerConnection *fServer = nullptr;
    // What the server's callbacks reported, in order of arrival, as "open:PC-01" or
    // "recharge:PC-01:RC54:5400". The order is itself tested in dropWritesBackAndReplay().
    QStringList fEvents;
    // The time the database is told. The clock set in init() reads this member at each call, so
    // assigning it moves the time at once, with no waiting.
    QDateTime fNow;
    // Record ids set by init(). 0 stands for a failed insert, which is why init() can check them
    // with a plain QVERIFY.
    quint32 fClients = 0, fAdmins = 0, fUnlimited = 0, fBob = 0, fAlice = 0;

    QString Log() const { return fBench.Log(); }
    TZYRRawPeer *Workstation(const QString &aName) { return fBench.Workstation(aName); }
    TZYRServerClientConnection *SlotOf(const QString &aName) { return fBench.SlotOf(aName); }
    // aIncremental stays false for each group made in init(), the unlimited one included, so the
    // counting up seen in loginByAccount() does not come from this flag.
    quint32 AddGroup(const QString &aName, TZYRUserRights aRights, bool aIncremental = false) {
        return fBench.AddGroup(aName, aRights, aIncremental);
    }
    // Inserts an account and returns its id, or 0 when the database refuses it. The group must
    // exist already, since it is given by id, and fNow must be set, since it becomes the creation
    // date.
    quint32 AddAccount(const QString &aName, const QString &aPassword, quint32 aGroup, quint32 aCredit, bool aActive) {
        TZYRUserAccount account;
        account.SetAccountName(aName);
        account.SetAccountPassword(aPassword);
        account.Group()->SetGroupID(aGroup);
        // The accounts of init() all share this question. secretQuestions() expects it once in the
        // list, ahead of the one it adds itself.
        account.SecretQuestion()->SetQuestion(QStringLiteral("Nom de votre chien ?"));
        account.SetSecretAnswer(QStringLiteral("Médor"));
        account.SetCredit(aCredit);
        account.SetActive(aActive);
        account.SetDaysAllowed(-1);
        account.SetCreationDate(fNow);
        // The id is read from the object that was inserted, so it has a meaning only when
        // AddAccount() succeeded.
        return fDb->AddAccount(&account) ? account.AccountID() : 0;
    }
    // A sold ticket, activated at aActivation (null: not yet).
    quint32 AddTicket(const QString &aCode, quint32 aCredit, const QString &aFormula, qint32 aDays,
                      const QDateTime &aActivation, bool aSold = true) {
        // The ticket is stored in two steps: an insert with its code, credit, days and formula,
        // then an update with the sale flag and the activation date. The formula and the group are
        // given by name, so both must exist before the call.
        TZYRUserTicket ticket;
        ticket.SetCode(aCode);
        ticket.SetCredit(aCredit);
        ticket.SetDaysAllowed(aDays);
        ticket.SetHourFormulaName(aFormula);
        ticket.Group()->SetGroupName(QStringLiteral("Clients"));
        // Nothing is left to update when the insert fails; 0 tells the caller, which checks it
        // with QVERIFY.
        if (!fDb->AddTicket(&ticket, fBob, true))
            return 0;
        // Set after the insert and written by UpdateTicket() below. A null aActivation is passed
        // on as it is and means that the ticket has not been activated, a case the "never
        // activated" row relies on.
        ticket.SetActive(aSold);
        ticket.SetActivationDate(aActivation);
        fDb->UpdateTicket(&ticket);
        return ticket.TicketID();
    }
    // Asked again at each call, so that a check sees what is stored at that moment and not the
    // copy held by a live session.
    std::unique_ptr<TZYRUserAccount> Account(quint32 aID) { return fBench.Account(aID); }
    std::unique_ptr<TZYRUserTicket> Ticket(quint32 aID) {
        std::unique_ptr<TZYRUserTicket> t(fDb->ReadTicket(aID));
        // The unique_ptr must be the only owner. Were the ticket left with a QObject parent, the
        // parent could delete it first and the unique_ptr would then delete it a second time.
        if (t)
            t->setParent(nullptr);
        return t;
    }
    // Logs bob in on a new workstation and starts his session.
    TZYRRawPeer *BobPlaying(const QString &aMachine, TZYRServerClientConnection **aSlot) {
        // Returns null as soon as a step fails, and callers must check that before using *aSlot,
        // which is written only after the login has been accepted.
        TZYRRawPeer *peer = Workstation(aMachine);
        if (!peer)
            return nullptr;
        peer->SendLines(GetAccount(QStringLiteral("bob"), QStringLiteral("s3cret")));
        // The answer must be in before the session is started: SESSION_STARTED only makes sense
        // for a customer who is logged in.
        if (ZYRLineValue(peer->WaitFor(QStringLiteral("GET_ACCOUNT")), QStringLiteral("Found")) != QStringLiteral("-1"))
            return nullptr;
        peer->SendLines(UC(QStringLiteral("SESSION_STARTED")));
        *aSlot = SlotOf(aMachine);
        // No reply is awaited for SESSION_STARTED, so the session's own state is watched.
        // qWaitFor() keeps the event loop running meanwhile, which the server needs to read the
        // message, and gives up after 5 seconds.
        if (!*aSlot || !QTest::qWaitFor([&]() { return (*aSlot)->UserConnection()->Session()->Openned(); }, 5000))
            return nullptr;
        return peer;
    }

private slots:
    // Qt Test calls this before each test function and each data row. The order counts: the clock,
    // the database, the groups, the accounts that name them, the callbacks, and the listening
    // server last.
    void init() {
        // Set before any record is added, because AddAccount() dates the accounts with it. Monday
        // 10:00 falls inside both hour formulas.
        fNow = QDateTime(kMonday, QTime(10, 0));
        QVERIFY(fBench.Create());
        fDb = fBench.DataBase();
        fServer = fBench.Server();
        // The lambda captures this and not the value, so a later change of fNow is seen by the
        // database straight away.
        fDb->SetClock([this]() { return fNow; });
        fAdmins = AddGroup(QStringLiteral("Administrateurs"), TZYRUserRights{urOpenServer, urCreateAccounts});
        fClients = AddGroup(QStringLiteral("Clients"), TZYRUserRights{urNone});
        fUnlimited = AddGroup(QStringLiteral("Illimité"), TZYRUserRights{urInfiniteCredit});
        QVERIFY(fAdmins && fClients && fUnlimited);
        // One hour of credit. Later checks start from this 3600: a recharge of 5400 gives 9000,
        // and 1800 added by the console gives 5400.
        fBob = AddAccount(QStringLiteral("bob"), QStringLiteral("s3cret"), fClients, 3600, true);
        fAlice = AddAccount(QStringLiteral("alice"), QStringLiteral("pw"), fUnlimited, 100, true);
        // The inactive account, used to get the refusal for a disabled one. Its id is not kept
        // because no test needs it.
        QVERIFY(AddAccount(QStringLiteral("off"), QStringLiteral("pw"), fClients, 100, false));
        QVERIFY(fBob && fAlice);
        // The numbers are the first day, first hour, last day and last hour, with Monday as day 1.
        // The last hour counts up to its end: "Semaine" runs from 8:00 to 20:59, Monday to Friday,
        // as the rows of rechargeWindowAndExpiry_data() show.
        QVERIFY(fDb->AddHourFormula(QStringLiteral("Toujours"), 1, 0, 7, 23));
        QVERIFY(fDb->AddHourFormula(QStringLiteral("Semaine"), 1, 8, 5, 20));

        // One object serves all the tests, so events left by the previous one would otherwise be
        // counted in this one.
        fEvents.clear();
        // Makes one callback for each event name. The inner lambda keeps only the pointer aName,
        // which is enough because the names passed are string literals and live as long as the
        // program.
        auto record = [this](const char *aName) {
            return [this, aName](QObject *, TZYRServerClientConnection *c) {
                fEvents.append(QString::fromLatin1(aName) + QLatin1Char(':') + c->RemoteHost());
            };
        };
        // The callbacks are in place before the server opens, so the first workstation's events
        // are recorded as well.
        fServer->SetOnUserConnectionOpen(record("open"));
        fServer->SetOnUserConnectionStop(record("stop"));
        fServer->SetOnClientSessionStart(record("start"));
        fServer->SetOnClientSessionStop(record("end"));
        fServer->SetOnClientDisconnection(record("gone"));
        // The credit written here is the one carried by the ticket handed to the callback: 5400 in
        // recharge(), although the stored ticket is at 0 afterwards.
        fServer->SetOnClientTicketAddCredit([this](QObject *, TZYRServerClientConnection *c, TZYRUserTicket *t) {
            fEvents.append(QStringLiteral("recharge:%1:%2:%3").arg(c->RemoteHost(), t->Code()).arg(t->Credit()));
        });
        // On the loopback only, so the tests need no network and cannot be reached from one.
        QVERIFY(fBench.Open(QHostAddress(QHostAddress::LocalHost)));
    }

    // Runs after a failed test too. A failing QVERIFY returns from the test at once, so the tests
    // themselves leave the closing of peers and server to this call.
    void cleanup() { fBench.Destroy(); }

    // MachineExists() gives the id of the stored machine, or 0 when there is none. Both checks are
    // retried, as the record and the slot's id may come a little after the handshake.
    void workstationRegistered() {
        TZYRRawPeer *peer = Workstation(QStringLiteral("PC-01"));
        QVERIFY(peer);
        QTRY_VERIFY(fDb->MachineExists(QStringLiteral("PC-01")) != 0);
        QTRY_COMPARE(SlotOf(QStringLiteral("PC-01"))->ClientMachine()->MachineID(), fDb->MachineExists(QStringLiteral("PC-01")));
    }

    // A roomful of workstations shaking hands at once: every one is ready
    // and registered.
    void roomfulOfHandshakes() {
        // Raised before the first peer connects, so that all 255 fit at the same time.
        fServer->SetMaxConnections(255);
        QList<TZYRRawPeer *> peers;
        for (int i = 0; i < 255; ++i) {
            TZYRRawPeer *peer = fBench.Peer(); // connected, or null
            QVERIFY(peer);
            peers.append(peer);
        }
        // All the server's greetings are awaited before any peer answers, which keeps 255
        // handshakes half done at once. Answering in this loop would turn them into one handshake
        // after another.
        for (TZYRRawPeer *peer : peers)
            QVERIFY(!peer->WaitFor(QStringLiteral("SERVER_HANDSHAKE"), 20000).isEmpty());
        // The number is padded to three digits, from SALLE-000 for i = 0 to SALLE-254 for the last
        // one. The names must differ, since each is looked up on its own below.
        for (int i = 0; i < peers.size(); ++i)
            peers[i]->SendLines({QStringLiteral("MessageID=CLIENT_CONNECTION"), QStringLiteral("MessageReason=CLIENT_HANDSHAKE"),
                                 QStringLiteral("Mcn_MID=1"), QStringLiteral("Mcn_Ram=4096"),
                                 QStringLiteral("Mcn_MNm=SALLE-%1").arg(i, 3, 10, QLatin1Char('0')),
                                 QStringLiteral("Mcn_Cpu=2400 Mhz"), QStringLiteral("Mcn_OSm=Linux"),
                                 QStringLiteral("Mcn_Geo=Salle 1"), QStringLiteral("Mcn_LUN=player")});
        for (TZYRRawPeer *peer : peers)
            QVERIFY(!peer->WaitFor(QStringLiteral("SERVER_READY"), 20000).isEmpty());
        // The last name gets the long wait; the loop below then checks each name with the default
        // retry time.
        QTRY_VERIFY_WITH_TIMEOUT(fDb->MachineExists(QStringLiteral("SALLE-254")) != 0, 20000);
        for (int i = 0; i < peers.size(); ++i) {
            const QString name = QStringLiteral("SALLE-%1").arg(i, 3, 10, QLatin1Char('0'));
            QTRY_VERIFY(fDb->MachineExists(name) != 0);
            QTRY_COMPARE(SlotOf(name)->ClientMachine()->MachineID(), fDb->MachineExists(name));
        }
        // Written to the file: another connection sees them all.
        TZYRSqlConnection other;
        // A connection of its own does not see what the server's connection has not yet committed,
        // so the count proves that the machines are really written.
        other.Open(fBench.DataBaseFile().FileName(), fBench.DataBaseFile().Password());
        TZYRSqlStatement count(other, QStringLiteral("SELECT count(*) FROM tblMachines WHERE MachineName LIKE 'SALLE-%'"));
        QVERIFY(count.Next());
        // Exactly 255: a missing machine would give less, and one registered twice would give
        // more.
        QCOMPARE(count.Int64(0), qint64(255));
    }

    void loginByAccount() {
        TZYRRawPeer *peer = Workstation(QStringLiteral("PC-01"));
        QVERIFY(peer);
        peer->SendLines(GetAccount(QStringLiteral("nobody"), QStringLiteral("x")));
        const QStringList unknown = peer->WaitFor(QStringLiteral("GET_ACCOUNT"));
        QCOMPARE(unknown, Found(QStringLiteral("GET_ACCOUNT"), false, QStringLiteral("Compte inexistant")));
        // Only the case of the password differs from the right one, "s3cret". Passwords are
        // compared exactly, whereas account names are not, as "BOB" shows further down.
        peer->SendLines(GetAccount(QStringLiteral("bob"), QStringLiteral("S3CRET")));
        QCOMPARE(peer->WaitFor(QStringLiteral("GET_ACCOUNT")), unknown); // exactly like an unknown name
        peer->SendLines(GetAccount(QStringLiteral("off"), QStringLiteral("pw")));
        QCOMPARE(peer->WaitFor(QStringLiteral("GET_ACCOUNT")),
                 Found(QStringLiteral("GET_ACCOUNT"), false, QStringLiteral("Ce compte est désactivé ! Veuillez contacter le serveur")));
        // One for each of the three refusals above: the unknown name, the wrong password and the
        // disabled account.
        QCOMPARE(fEvents.count(QStringLiteral("open:PC-01")), 3); // a refused login is followed by the event too

        // The name matches whatever its case, and the reply carries the name as stored, "bob", not
        // as typed.
        peer->SendLines(GetAccount(QStringLiteral("BOB"), QStringLiteral("s3cret")));
        const QStringList ok = peer->WaitFor(QStringLiteral("GET_ACCOUNT"));
        // Only the first four lines are fixed; the account's own lines follow them and are looked
        // up by key.
        QCOMPARE(ok.mid(0, 4), Found(QStringLiteral("GET_ACCOUNT"), true, QStringLiteral("Compte trouvé")));
        QCOMPARE(ZYRLineValue(ok, QStringLiteral("UAt_ANm")), QStringLiteral("bob"));
        QCOMPARE(ZYRLineValue(ok, QStringLiteral("UAt_Cdt")), QStringLiteral("3600"));
        TZYRServerClientConnection *slot = SlotOf(QStringLiteral("PC-01"));
        QVERIFY(slot->UserConnection()->Connected());
        QCOMPARE(slot->UserConnection()->Session()->SessionType(), stAccount);
        QCOMPARE(slot->UserConnection()->Session()->Credit()->CreditValue(), 3600u);
        QVERIFY(!slot->UserConnection()->Session()->Credit()->Incremental());
        // Counts the logins that hold this name, whatever its case, the first one included. 1
        // therefore means a single login, and 0 nobody, as in deferredTaskOnClosedSlot().
        QCOMPARE(fServer->DuplicatedAccount(QStringLiteral("Bob")), 1);
        QCOMPARE(fServer->AccountSessionRunning(fBob), 1);

        // The same account on a second workstation is refused.
        TZYRRawPeer *other = Workstation(QStringLiteral("PC-02"));
        QVERIFY(other);
        other->SendLines(GetAccount(QStringLiteral("bob"), QStringLiteral("s3cret")));
        QCOMPARE(other->WaitFor(QStringLiteral("GET_ACCOUNT")),
                 Found(QStringLiteral("GET_ACCOUNT"), false, QStringLiteral("Compte en cours d'utilisation")));
        // An unlimited group counts up.
        other->SendLines(GetAccount(QStringLiteral("alice"), QStringLiteral("pw")));
        QCOMPARE(ZYRLineValue(other->WaitFor(QStringLiteral("GET_ACCOUNT")), QStringLiteral("Found")), QStringLiteral("-1"));
        // Credit counted upwards, against bob's above, which counts down. The two accounts' groups
        // differ in their name and rights only.
        QVERIFY(SlotOf(QStringLiteral("PC-02"))->UserConnection()->Session()->Credit()->Incremental());
        // The right password has been sent twice by now, once accepted and once refused because
        // the account was in use. Neither may leave it in the log.
        QVERIFY(!Log().contains(QStringLiteral("s3cret")));
    }

    void loginByTicket() {
        // Not sold, and limited to weekdays, so that the login below would fail if either were
        // tested.
        QVERIFY(AddTicket(QStringLiteral("AB12CD"), 1800, QStringLiteral("Semaine"), 2, QDateTime(), false));
        TZYRRawPeer *peer = Workstation(QStringLiteral("PC-01"));
        QVERIFY(peer);
        peer->SendLines(UC(QStringLiteral("GET_TICKET"), {QStringLiteral("TicketCode=ZZZZ")}));
        QCOMPARE(peer->WaitFor(QStringLiteral("GET_TICKET")),
                 Found(QStringLiteral("GET_TICKET"), false, QStringLiteral("Ticket introuvable")));
        // A login tests neither the sale nor the hours.
        fNow = QDateTime(kMonday.addDays(5), QTime(23, 0));
        peer->SendLines(UC(QStringLiteral("GET_TICKET"), {QStringLiteral("TicketCode=AB12CD")}));
        const QStringList ok = peer->WaitFor(QStringLiteral("GET_TICKET"));
        QCOMPARE(ok.mid(0, 4), Found(QStringLiteral("GET_TICKET"), true, QStringLiteral("Ticket trouvé")));
        QCOMPARE(ZYRLineValue(ok, QStringLiteral("UTt_Cod")), QStringLiteral("AB12CD"));
        TZYRServerClientConnection *slot = SlotOf(QStringLiteral("PC-01"));
        QCOMPARE(slot->UserConnection()->Session()->SessionType(), stTicket);
        QCOMPARE(slot->UserConnection()->Session()->Credit()->CreditValue(), 1800u);
        // The code is matched whatever its case, like account names.
        QCOMPARE(fServer->DuplicatedTicket(QStringLiteral("ab12cd")), 1);

        TZYRRawPeer *other = Workstation(QStringLiteral("PC-02"));
        QVERIFY(other);
        other->SendLines(UC(QStringLiteral("GET_TICKET"), {QStringLiteral("TicketCode=AB12CD")}));
        QCOMPARE(other->WaitFor(QStringLiteral("GET_TICKET")),
                 Found(QStringLiteral("GET_TICKET"), false, QStringLiteral("Ticket en cours d'utilisation")));
        // ... and so is a recharge with it.
        other->SendLines(UC(QStringLiteral("ADD_CREDIT"), {QStringLiteral("ReloadCode=AB12CD")}));
        // A refused recharge is answered under the reason GET_TICKET; only an accepted one comes
        // back as ADD_CREDIT. The tests on recharges wait for one or the other accordingly.
        QCOMPARE(other->WaitFor(QStringLiteral("GET_TICKET")),
                 Found(QStringLiteral("GET_TICKET"), false, QStringLiteral("Ticket en cours d'utilisation")));

        // A ticket whose stored hours cannot be read is answered as such.
        QVERIFY(fDb->AddHourFormula(QStringLiteral("Cassée"), 1, 0, 7, 23));
        QVERIFY(AddTicket(QStringLiteral("BAD1"), 600, QStringLiteral("Cassée"), 2, QDateTime()));
        // Written straight into the table once the ticket is stored: the ticket is added with good
        // hours, which then become unreadable because 24 is past the last hour, 23.
        fDb->ExecuteSQLAction(QStringLiteral("UPDATE tblHourFormulas SET EndHour = 24 WHERE Intitule = 'Cassée'"));
        other->SendLines(UC(QStringLiteral("GET_TICKET"), {QStringLiteral("TicketCode=BAD1")}));
        QCOMPARE(other->WaitFor(QStringLiteral("GET_TICKET")),
                 Found(QStringLiteral("GET_TICKET"), false, QStringLiteral("Erreur lors de la lecture du ticket")));
        // The customer gets a general message, and the log names the ticket, so the console's
        // owner can find the record.
        QVERIFY(fBench.Log().contains(QStringLiteral("The record \"BAD1\" could not be read")));
    }

    void recharge() {
        // Activated the day before with 30 days allowed and hours that cover the whole week, so
        // nothing but its use can make this ticket refused.
        const quint32 code = AddTicket(QStringLiteral("RC54"), 5400, QStringLiteral("Toujours"), 30, fNow.addDays(-1));
        QVERIFY(code);
        TZYRServerClientConnection *slot = nullptr;
        TZYRRawPeer *peer = BobPlaying(QStringLiteral("PC-01"), &slot);
        QVERIFY(peer);
        peer->SendLines(UC(QStringLiteral("ADD_CREDIT"), {QStringLiteral("ReloadCode=RC54")}));
        // The credit added is split for the workstation: 5400 seconds are 1 hour, 30 minutes and 0
        // seconds, since 3600 + 30 x 60 = 5400.
        QCOMPARE(peer->WaitFor(QStringLiteral("ADD_CREDIT")),
                 UC(QStringLiteral("ADD_CREDIT"), {QStringLiteral("Found=-1"), QStringLiteral("Message=Ajout de crédit (01h30m00s) effectué"),
                                                   QStringLiteral("Seconds=0"), QStringLiteral("Minutes=30"), QStringLiteral("Hours=1")}));
        // 3600 + 5400 = 9000, less up to 2 seconds that the session may have counted since it
        // started.
        QVERIFY(slot->UserConnection()->Session()->Credit()->CreditValue() >= 3600u + 5400u - 2);
        QVERIFY(fEvents.contains(QStringLiteral("recharge:PC-01:RC54:5400")));
        std::unique_ptr<TZYRUserTicket> stored = Ticket(code);
        // The ticket is emptied and marked as used in the database, not only in memory, which is
        // what stops a second use.
        QCOMPARE(stored->Credit(), 0u);
        QVERIFY(stored->UsedFlag());

        // Never twice.
        peer->SendLines(UC(QStringLiteral("ADD_CREDIT"), {QStringLiteral("ReloadCode=RC54")}));
        // A spent ticket gets the answer of an expired one, although its 30 days are far from
        // over.
        QCOMPARE(peer->WaitFor(QStringLiteral("GET_TICKET")),
                 Found(QStringLiteral("GET_TICKET"), false, QStringLiteral("Ce code de recharge est expiré !")));
        peer->SendLines(UC(QStringLiteral("ADD_CREDIT"), {QStringLiteral("ReloadCode=NOPE")}));
        QCOMPARE(peer->WaitFor(QStringLiteral("GET_TICKET")),
                 Found(QStringLiteral("GET_TICKET"), false, QStringLiteral("Code de recharge introuvable")));
    }

    // Two workstations sending the same code at once: one gets the credit.
    void rechargeRace() {
        QVERIFY(AddTicket(QStringLiteral("RACE"), 600, QStringLiteral("Toujours"), 30, fNow));
        // Both are connected before either sends, so the two requests come as close together as
        // possible. Neither is logged in: a recharge code is answered all the same.
        QList<TZYRRawPeer *> peers{Workstation(QStringLiteral("PC-01")), Workstation(QStringLiteral("PC-02"))};
        QVERIFY(peers[0] && peers[1]);
        for (TZYRRawPeer *p : peers)
            p->SendLines(UC(QStringLiteral("ADD_CREDIT"), {QStringLiteral("ReloadCode=RACE")}));
        // Each side gives 1 once it has either answer, so the sum reaches 2 when both have been
        // answered. Checking who won before that could miss a late second success.
        QTRY_COMPARE(int(peers[0]->Has(QStringLiteral("ADD_CREDIT")) || peers[0]->Has(QStringLiteral("GET_TICKET"))) +
                         int(peers[1]->Has(QStringLiteral("ADD_CREDIT")) || peers[1]->Has(QStringLiteral("GET_TICKET"))),
                     2);
        // Exactly one success; the other workstation got the refusal. The single recharge event
        // below shows that the console was told once as well.
        QCOMPARE(int(peers[0]->Has(QStringLiteral("ADD_CREDIT"))) + int(peers[1]->Has(QStringLiteral("ADD_CREDIT"))), 1);
        QCOMPARE(fEvents.filter(QStringLiteral("recharge:")).size(), 1);
    }

    // Each row gives the hours, the time of the recharge, the activation and the sale, and the
    // refusal expected. All the tickets are allowed 2 days.
    void rechargeWindowAndExpiry_data() {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("activation");
        QTest::addColumn<bool>("sold");
        QTest::addColumn<QString>("message"); // empty: accepted
        // Saturday 10:00, exactly 48 hours before the Monday 10:00 on which the expiry rows are
        // built.
        const QDateTime act(kMonday.addDays(-2), QTime(10, 0));
        // This ticket has also run out, a week after its activation, yet the hours are what the
        // reply names: they are tested before the expiry. The next row shows the same, 59 hours
        // after activation.
        QTest::newRow("saturday 10h") << "Semaine" << QDateTime(kMonday.addDays(5), QTime(10, 0)) << act << true
                                      << "Ce code de recharge ne peut pas être utilisé actuellement !";
        QTest::newRow("monday 21h") << "Semaine" << QDateTime(kMonday, QTime(21, 0)) << act << true
                                    << "Ce code de recharge ne peut pas être utilisé actuellement !";
        // The last minute of the week's window. The ticket is activated the same morning so that
        // the 2 days cannot interfere.
        QTest::newRow("friday 20h59") << "Semaine" << QDateTime(kMonday.addDays(4), QTime(20, 59)) << QDateTime(kMonday.addDays(4), QTime(8, 0))
                                      << true << "";
        QTest::newRow("not sold") << "Toujours" << QDateTime(kMonday, QTime(10, 0)) << QDateTime() << false
                                  << "Ce code de recharge n'est pas encore vendu !";
        // The limit itself is still accepted: 2 days are 48 full hours, and the next row is
        // refused one minute later.
        QTest::newRow("48 hours") << "Toujours" << QDateTime(kMonday, QTime(10, 0)) << act << true << "";
        QTest::newRow("48 hours and a minute") << "Toujours" << QDateTime(kMonday, QTime(10, 1)) << act << true
                                               << "Ce code de recharge est expiré !";
        // Without an activation date no days have run yet. The recharge is accepted and becomes
        // the activation, which the test checks.
        QTest::newRow("never activated") << "Toujours" << QDateTime(kMonday, QTime(10, 0)) << QDateTime() << true << "";
    }
    void rechargeWindowAndExpiry() {
        QFETCH(QString, formula);
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, activation);
        QFETCH(bool, sold);
        QFETCH(QString, message);
        // Added while the clock still shows Monday 10:00; the row's own time applies only from the
        // assignment of fNow below.
        const quint32 id = AddTicket(QStringLiteral("W1"), 60, formula, 2, activation, sold);
        QVERIFY(id);
        TZYRRawPeer *peer = Workstation(QStringLiteral("PC-01"));
        QVERIFY(peer);
        fNow = now;
        peer->SendLines(UC(QStringLiteral("ADD_CREDIT"), {QStringLiteral("ReloadCode=W1")}));
        if (message.isEmpty()) {
            QVERIFY(!peer->WaitFor(QStringLiteral("ADD_CREDIT")).isEmpty());
            // A first use dates the ticket with the database's clock. For a ticket already
            // activated, this date is not checked.
            if (!activation.isValid())
                QCOMPARE(Ticket(id)->ActivationDate(), now);
        } else {
            QCOMPARE(peer->WaitFor(QStringLiteral("GET_TICKET")), Found(QStringLiteral("GET_TICKET"), false, message));
            // A refusal must not cost the customer anything: the 60 seconds are still on the
            // ticket.
            QCOMPARE(Ticket(id)->Credit(), 60u);
        }
    }

    void sessionReportsWrittenBack() {
        // Off unless asked for: with it, reports reach the account while the session runs.
        // dropWritesBackAndReplay() shows the other case, where the record waits for the end of
        // the session.
        fServer->SetAutoDBUpdateSession(true);
        QVERIFY(fServer->AutoDBUpdateSession());
        TZYRServerClientConnection *slot = nullptr;
        TZYRRawPeer *peer = BobPlaying(QStringLiteral("PC-01"), &slot);
        QVERIFY(peer);
        QVERIFY(fEvents.contains(QStringLiteral("start:PC-01")));
        // The report is taken, and the console's count goes on from it; the
        // record gets the count as it stands when written, which is the
        // report unless a second ticked meanwhile: one of the values the
        // session counted since.
        TZYRUserSession *session = slot->UserConnection()->Session();
        peer->SendLines(UC(QStringLiteral("SESSION_UPDATE"), {QStringLiteral("CreditValue=3000")}));
        QTRY_VERIFY(Account(fBob)->Credit() <= 3000u);
        const quint32 written = Account(fBob)->Credit();
        // The record is read first and the session afterwards. The count only goes down, so what
        // was written cannot be below what the session shows now.
        QVERIFY2(written >= session->Credit()->CreditValue(),
                 qPrintable(QStringLiteral("written %1, counted %2").arg(written).arg(session->Credit()->CreditValue())));
        peer->SendLines(UC(QStringLiteral("SESSION_UPDATE"), {QStringLiteral("CreditValue=2950")}));
        // Sent right behind the report of 2950, with no wait: the last figure, 2900, must win
        // whatever the server still had to write.
        peer->SendLines(UC(QStringLiteral("SESSION_STOPPED"), {QStringLiteral("CreditValue=2900")}));
        QTRY_VERIFY(!slot->UserConnection()->Session()->Openned());
        QVERIFY(fEvents.contains(QStringLiteral("end:PC-01")));
        peer->SendLines(UC(QStringLiteral("USER_CONNECTION_CLOSED"), {QStringLiteral("SessionType=1")}));
        QTRY_VERIFY(!slot->UserConnection()->Connected());
        QVERIFY(fEvents.contains(QStringLiteral("stop:PC-01")));
        std::unique_ptr<TZYRUserAccount> bob = Account(fBob);
        // Exact this time, since a stopped session counts no further seconds.
        QCOMPARE(bob->Credit(), 2900u);
        QCOMPARE(bob->LastUsePC()->MachineID(), fDb->MachineExists(QStringLiteral("PC-01")));

        // Reports that do not fit the state are logged (once a connection),
        // nothing more.
        peer->SendLines(UC(QStringLiteral("SESSION_STOPPED"), {QStringLiteral("CreditValue=1")}));
        peer->SendLines(UC(QStringLiteral("USER_CONNECTION_CLOSED"), {QStringLiteral("SessionType=1")}));
        // Two messages but one line: the second is only counted, and the count is written when the
        // connection closes, as "Repeated 1 more times".
        QTRY_COMPARE(Log().count(QStringLiteral("Message not recognized : ")), 1);
        peer->Close();
        QTRY_VERIFY(Log().contains(QStringLiteral("Repeated 1 more times from workstation \"PC-01\" 127.0.0.1 since first "
                                                  "logged: Message not recognized : MessageID=USER_CONNECTION\\r\\n"
                                                  "MessageReason=SESSION_STOPPED")));
        QCOMPARE(Account(fBob)->Credit(), 2900u);
    }

    // A workstation sending reports as fast as it can makes the console
    // write a few times, not once a report; the last credit reaches the
    // database.
    void sessionReportWritesBounded() {
        fServer->SetAutoDBUpdateSession(true);
        TZYRServerClientConnection *slot = nullptr;
        TZYRRawPeer *peer = BobPlaying(QStringLiteral("PC-01"), &slot);
        QVERIFY(peer);
        TZYRSqlConnection &c = *fDb->ADOConnection();
        // A temporary trigger adds a row for each update of an account. Temporary objects belong
        // to one connection, so they have to be made on the database's own, the one whose writes
        // are counted.
        c.ExecuteScript(QStringLiteral("CREATE TEMP TABLE writes (n INTEGER);"
                                       "CREATE TEMP TRIGGER counted AFTER UPDATE ON main.tblAccounts "
                                       "BEGIN INSERT INTO writes VALUES (1); END;"));
        // -1 if the count itself gives no row, which cannot be mistaken for a number of writes.
        auto writes = [&c]() {
            TZYRSqlStatement st(c, QStringLiteral("SELECT count(*) FROM writes"));
            return st.Next() ? st.Int64(0) : -1;
        };
        // Credits from 3399 down to 3200, joined in one buffer so that the server gets them in a
        // burst instead of one message per read.
        QByteArray flood;
        for (int i = 1; i <= 200; ++i)
            flood += TZYRRawPeer::Frame(UC(QStringLiteral("SESSION_UPDATE"), {QStringLiteral("CreditValue=%1").arg(3400 - i)}));
        peer->SendRaw(flood);
        QTRY_VERIFY(slot->UserConnection()->Session()->Credit()->CreditValue() <= 3200u);
        // The last report, less what the console's own count took since.
        QTRY_VERIFY_WITH_TIMEOUT(Account(fBob)->Credit() <= 3200u && Account(fBob)->Credit() > 3150u, 10000);
        // 200 reports in, 4 writes at most. Any other update of the accounts table in between
        // would count here too.
        QVERIFY2(writes() <= 4, qPrintable(QString::number(writes())));
    }

    // A logged-in workstation's plain report is taken as soon as its credit
    // line is in, with no quiet time; the console counts the session on its
    // one shared second, no timer of the session's own, and keeps no clock
    // for it (the session was dated by the console's clock when it opened).
    void plainReportAndSharedSecond() {
        TZYRServerClientConnection *slot = nullptr;
        TZYRRawPeer *peer = BobPlaying(QStringLiteral("PC-01"), &slot);
        QVERIFY(peer);
        // With both times at 60 seconds, a receiver that waited for silence would miss the 20
        // seconds allowed below. The report can arrive in time only if the credit line itself
        // completes it.
        slot->Reader()->Receiver().SetQuietTime(60000);
        slot->Reader()->Receiver().SetUnfinishedLineTime(60000);
        TZYRUserSession *session = slot->UserConnection()->Session();
        peer->SendLines(UC(QStringLiteral("SESSION_UPDATE"), {QStringLiteral("CreditValue=3000")}));
        QTRY_VERIFY_WITH_TIMEOUT(session->Credit()->CreditValue() <= 3000u, 20000);
        // A lower bound, to tell the reported value less a few seconds from a credit that was
        // simply lost.
        QVERIFY(session->Credit()->CreditValue() > 2900u);

        QVERIFY(session->SharedTick());
        // Timers may exist as children of the session, but none may be running.
        for (QTimer *timer : session->findChildren<QTimer *>())
            QVERIFY(!timer->isActive());
        QVERIFY(!session->STimer());
        QCOMPARE(session->StartDateTime(), ZYRDateTime::Wall(fNow));
        const quint32 credit = session->Credit()->CreditValue();
        // The count still moves with no timer of its own, so the shared second really drives it.
        QTRY_VERIFY_WITH_TIMEOUT(session->Credit()->CreditValue() < credit, 10000);
    }

    void dropWritesBackAndReplay() {
        TZYRServerClientConnection *slot = nullptr;
        TZYRRawPeer *peer = BobPlaying(QStringLiteral("PC-01"), &slot);
        QVERIFY(peer);
        TZYRUserSession *session = slot->UserConnection()->Session();
        // Calls the handler of the tick directly, which counts a second without waiting for one.
        session->Handler_OnTimerSecond(); // a second counted
        peer->SendLines(UC(QStringLiteral("SESSION_UPDATE"), {QStringLiteral("CreditValue=3300")}));
        QTRY_VERIFY(session->Credit()->CreditValue() <= 3300u);
        QCOMPARE(Account(fBob)->Credit(), 3600u); // no automatic update
        // The drop writes back what the session counted when it stopped: the
        // report, less the seconds the console counted since.
        quint32 counted = 0;
        // Notes the credit at the very moment the session stops. Read after the drop, it could be
        // a value already reset or reused by another login.
        const QMetaObject::Connection stopped =
            connect(session, &TZYRUserSession::Stop, this, [&]() { counted = session->Credit()->CreditValue(); });
        peer->Close();
        QTRY_VERIFY(fEvents.contains(QStringLiteral("gone:PC-01")));
        // Taken off before going on: a later stop of the same session would otherwise overwrite
        // counted, on which the rest of the test depends.
        disconnect(stopped);
        // The customer's connection ends before the workstation is reported as gone, so a console
        // handling "stop" still has the workstation's slot to refer to.
        QVERIFY(fEvents.indexOf(QStringLiteral("stop:PC-01")) < fEvents.indexOf(QStringLiteral("gone:PC-01")));
        QVERIFY2(counted <= 3300u && counted > 3300u - 60, qPrintable(QString::number(counted)));
        std::unique_ptr<TZYRUserAccount> bob = Account(fBob);
        QCOMPARE(bob->Credit(), counted);
        const quint32 pc1 = fDb->MachineExists(QStringLiteral("PC-01"));
        QCOMPARE(bob->LastUsePC()->MachineID(), pc1);

        // Another workstation cannot take the account over with a stored report.
        const QStringList stored = UC(QStringLiteral("SESSION_UPDATE"),
                                      {QStringLiteral("CreditValue=3200"), QStringLiteral("SessionType=1"),
                                       QStringLiteral("SessionTypeID=%1").arg(fBob), QString(), QStringLiteral("SessionOpenned=-1")});
        TZYRRawPeer *intruder = Workstation(QStringLiteral("PC-02"));
        QVERIFY(intruder);
        // Waits until PC-02 has a machine id of its own, different from the PC-01 noted as bob's
        // last machine.
        QTRY_VERIFY(fDb->MachineExists(QStringLiteral("PC-02")) != 0);
        intruder->SendLines(stored);
        QTRY_VERIFY(Log().contains(QStringLiteral("Stored session ignored")));
        QCOMPARE(Account(fBob)->Credit(), counted);
        QVERIFY(!SlotOf(QStringLiteral("PC-02"))->UserConnection()->Connected());

        // The workstation whose connection dropped reopens it; a higher
        // credit is not taken.
        fEvents.clear();
        TZYRRawPeer *back = Workstation(QStringLiteral("PC-01"));
        QVERIFY(back);
        QStringList higher = stored;
        // Index 2 is the first field after the ID and reason lines, the credit. It is raised from
        // 3200 to 9999, well above what the account holds.
        higher[2] = QStringLiteral("CreditValue=9999");
        back->SendLines(higher);
        // Neither GET_ACCOUNT nor SESSION_STARTED is sent: the stored report alone logs bob in
        // again and opens his session, with the usual "open" and "start" events.
        QTRY_VERIFY(SlotOf(QStringLiteral("PC-01"))->UserConnection()->Connected());
        TZYRServerClientConnection *again = SlotOf(QStringLiteral("PC-01"));
        QCOMPARE(Account(fBob)->Credit(), counted);
        QVERIFY(again->UserConnection()->Session()->Openned());
        QCOMPARE(again->UserConnection()->Session()->Account()->AccountID(), fBob);
        QVERIFY(fEvents.contains(QStringLiteral("open:PC-01")));
        QVERIFY(fEvents.contains(QStringLiteral("start:PC-01")));
        // A drop is resumed once: a second stored report is ignored.
        back->SendLines(stored);
        // The first of the two is the one from PC-02 above, the second is this repeat.
        QTRY_COMPARE(Log().count(QStringLiteral("Stored session ignored")), 2);
        QCOMPARE(Account(fBob)->Credit(), counted);
    }

    // A dropped session writes back its credit and use only: what the
    // console changed on the account meanwhile stays, and credit the console
    // added to the live session just before the drop is not lost.
    void dropKeepsConsoleChanges() {
        TZYRServerClientConnection *slot = nullptr;
        TZYRRawPeer *peer = BobPlaying(QStringLiteral("PC-01"), &slot);
        QVERIFY(peer);
        // A separate copy of the record. The live session keeps the account as it was at login, so
        // writing that whole copy back at the drop would undo these edits.
        std::unique_ptr<TZYRUserAccount> edited = Account(fBob);
        edited->SetAccountPassword(QStringLiteral("retrouvé"));
        edited->SetDaysAllowed(-1);
        edited->SetFirstName(QStringLiteral("Console"));
        // The mask limits the write to three fields, so the console's edit does not touch the
        // credit either.
        QVERIFY(fDb->UpdateAccountFields(edited.get(), afAccountPassword | afDaysAllowed | afFirstName));
        TZYRCredit *live = slot->UserConnection()->Session()->Credit();
        // Added to the session in memory and not to the record: 3600 + 1800 = 5400, which only the
        // write at the drop can save.
        live->SetCreditValue(live->CreditValue() + 1800);
        peer->Close();
        QTRY_VERIFY(fEvents.contains(QStringLiteral("gone:PC-01")));
        std::unique_ptr<TZYRUserAccount> bob = Account(fBob);
        QCOMPARE(bob->AccountPassword(), QStringLiteral("retrouvé"));
        QCOMPARE(bob->DaysAllowed(), -1);
        QCOMPARE(bob->FirstName(), QStringLiteral("Console"));
        // At most the full 5400, less the seconds counted before the drop. A result near 3600
        // would mean that the added credit was lost.
        QVERIFY2(bob->Credit() > 5300 && bob->Credit() <= 5400, qPrintable(QString::number(bob->Credit())));
        QCOMPARE(bob->LastUsePC()->MachineID(), fDb->MachineExists(QStringLiteral("PC-01")));
    }

    // A login on a slot whose customer is still logged in keeps that
    // customer's used time.
    void secondLoginKeepsUsedTime() {
        TZYRServerClientConnection *slot = nullptr;
        TZYRRawPeer *peer = BobPlaying(QStringLiteral("PC-01"), &slot);
        QVERIFY(peer);
        peer->SendLines(UC(QStringLiteral("SESSION_UPDATE"), {QStringLiteral("CreditValue=1000")}));
        // Sent behind the report without waiting and without closing bob's session, so the login
        // itself has to settle the previous customer first.
        peer->SendLines(GetAccount(QStringLiteral("alice"), QStringLiteral("pw")));
        QCOMPARE(ZYRLineValue(peer->WaitFor(QStringLiteral("GET_ACCOUNT")), QStringLiteral("Found")), QStringLiteral("-1"));
        // Automatic updates are off here, so this value can only come from the write made for
        // alice's login.
        QCOMPARE(Account(fBob)->Credit(), 1000u);
        QCOMPARE(slot->UserConnection()->Session()->Account()->AccountName(), QStringLiteral("alice"));
    }

    // Work deferred for one workstation never reaches the next one.
    void deferredTaskOnClosedSlot() {
        TZYRRawPeer *peer = Workstation(QStringLiteral("PC-01"));
        QVERIFY(peer);
        TZYRServerClientConnection *slot = SlotOf(QStringLiteral("PC-01"));
        // Handed to the user connection directly, not over the socket, so that the slot can be
        // closed in the next statement, before the event loop runs the deferred part.
        slot->UserConnection()->ProcessMessage(slot, ZYRText::JoinLines(GetAccount(QStringLiteral("bob"), QStringLiteral("s3cret"))));
        slot->ShutDownConnection();
        TZYRRawPeer *next = Workstation(QStringLiteral("PC-09"));
        QVERIFY(next);
        // The test has a meaning only if the new workstation gets the very slot that was just
        // closed.
        QCOMPARE(SlotOf(QStringLiteral("PC-09")), slot);
        // Long enough for the event loop to run whatever was left pending. bob's login must then
        // neither answer PC-09 nor mark him as logged in.
        QTest::qWait(50);
        QVERIFY(!next->Has(QStringLiteral("GET_ACCOUNT")));
        QVERIFY(!slot->UserConnection()->Connected());
        QCOMPARE(fServer->DuplicatedAccount(QStringLiteral("bob")), 0);
    }

    void createAccount() {
        TZYRRawPeer *peer = Workstation(QStringLiteral("PC-01"));
        QVERIFY(peer);
        TZYRUserAccount wanted;
        wanted.SetAccountName(QStringLiteral("carla"));
        wanted.SetAccountPassword(QStringLiteral("pw"));
        wanted.SetFirstName(QStringLiteral("Durand"));
        // The request asks for more than a customer may choose: the administrators' group, all
        // rights, a large credit, an active account and no limit of days. Only the name, password
        // and personal details are meant to pass.
        wanted.Group()->SetGroupID(fAdmins);
        wanted.Group()->SetGroupName(QStringLiteral("Administrateurs"));
        wanted.Group()->SetAuthorisations(TZYRUserRights::All());
        wanted.SetCredit(999999);
        wanted.SetActive(true);
        wanted.SetDaysAllowed(-1);
        wanted.SecretQuestion()->SetQuestion(QStringLiteral("Ville natale ?"));
        // The record's lines come first here and the ID and reason last, so the server cannot rely
        // on the ID being the first line.
        const QStringList request = wanted.SaveToStringList() + QStringList{kUC, QStringLiteral("MessageReason=CREATE_ACCOUNT")};
        peer->SendLines(request);
        QCOMPARE(peer->WaitFor(QStringLiteral("CREATE_ACCOUNT")),
                 UC(QStringLiteral("CREATE_ACCOUNT"), {QStringLiteral("Success=-1"), QStringLiteral("Message=Compte utilisateur crée avec succès")}));
        std::unique_ptr<TZYRUserAccount> carla = Account(fDb->AccountExists(QStringLiteral("carla")));
        QVERIFY(carla);
        QCOMPARE(carla->FirstName(), QStringLiteral("Durand"));
        // What the console decides replaces what was asked: the customers' group, no credit, an
        // inactive account and 30 days.
        QCOMPARE(carla->Group()->GroupID(), fClients);
        QCOMPARE(carla->Credit(), 0u);
        QVERIFY(!carla->Active());
        QCOMPARE(carla->DaysAllowed(), 30);
        // The same request again now meets a name that is taken, and the refusal leaves the first
        // account in place.
        peer->SendLines(request);
        QCOMPARE(peer->WaitFor(QStringLiteral("CREATE_ACCOUNT")),
                 UC(QStringLiteral("CREATE_ACCOUNT"), {QStringLiteral("Success=0"), QStringLiteral("Message=Nom de compte déjà existant")}));
    }

    void updateAccount() {
        TZYRServerClientConnection *slot = nullptr;
        TZYRRawPeer *peer = BobPlaying(QStringLiteral("PC-01"), &slot);
        QVERIFY(peer);
        std::unique_ptr<TZYRUserAccount> bob = Account(fBob);
        bob->SetFirstName(QStringLiteral("Martin"));
        bob->SetAccountPassword(QStringLiteral("neuf"));
        // The credit and the active flag are sent changed, to check that the server keeps its own:
        // the stored record must still show 3600 and be active.
        bob->SetCredit(999999);
        bob->SetActive(false);
        peer->SendLines(bob->SaveToStringList() + QStringList{kUC, QStringLiteral("MessageReason=UPDATE_ACCOUNT")});
        QCOMPARE(peer->WaitFor(QStringLiteral("UPDATE_ACCOUNT")),
                 UC(QStringLiteral("UPDATE_ACCOUNT"), {QStringLiteral("Success=-1"), QStringLiteral("Message=Compte utilisateur mis à jour avec succès")}));
        std::unique_ptr<TZYRUserAccount> stored = Account(fBob);
        QCOMPARE(stored->FirstName(), QStringLiteral("Martin"));
        QCOMPARE(stored->AccountPassword(), QStringLiteral("neuf"));
        QCOMPARE(stored->Credit(), 3600u);
        QVERIFY(stored->Active());
        // The copy held by the live session has to follow, otherwise the console would go on with
        // the old password.
        QCOMPARE(slot->UserConnection()->Session()->Account()->AccountPassword(), QStringLiteral("neuf"));

        // bob's workstation sends alice's record. The reply is the one for an unknown account, so
        // it does not tell that alice exists.
        std::unique_ptr<TZYRUserAccount> alice = Account(fAlice);
        alice->SetFirstName(QStringLiteral("Pirate"));
        peer->SendLines(alice->SaveToStringList() + QStringList{kUC, QStringLiteral("MessageReason=UPDATE_ACCOUNT")});
        QCOMPARE(peer->WaitFor(QStringLiteral("UPDATE_ACCOUNT")),
                 UC(QStringLiteral("UPDATE_ACCOUNT"), {QStringLiteral("Success=0"), QStringLiteral("Message=Compte introuvable dans la base de données")}));
        QVERIFY(Account(fAlice)->FirstName().isEmpty());
    }

    void secretQuestions() {
        TZYRRawPeer *peer = Workstation(QStringLiteral("PC-01"));
        QVERIFY(peer);
        TZYRSecretQuestion q;
        q.SetQuestion(QStringLiteral("Couleur préférée ?"));
        QVERIFY(fDb->AddSecretQuestion(&q));
        // Asked under CLIENT_CONNECTION and with nobody logged in, since a new customer needs the
        // list to create an account.
        peer->SendLines({QStringLiteral("MessageID=CLIENT_CONNECTION"), QStringLiteral("MessageReason=GET_SECRETQUESTIONS_LIST")});
        // The questions follow as bare lines, without a key, so they can be told apart from the
        // header only by their place.
        QCOMPARE(peer->WaitFor(QStringLiteral("GET_SECRETQUESTIONS_LIST")),
                 (QStringList{QStringLiteral("MessageID=CLIENT_CONNECTION"), QStringLiteral("MessageReason=GET_SECRETQUESTIONS_LIST"),
                              QStringLiteral("Nom de votre chien ?"), QStringLiteral("Couleur préférée ?")}));
    }

    void consoleCreatesAccount() {
        TZYRRawPeer *peer = Workstation(QStringLiteral("PC-01"));
        QVERIFY(peer);
        TZYRServerClientConnection *slot = SlotOf(QStringLiteral("PC-01"));
        TZYRUserAccount account;
        account.SetAccountName(QStringLiteral("dave"));
        account.Group()->SetGroupID(fClients);
        account.SecretQuestion()->SetQuestion(QStringLiteral("Nom de votre chien ?"));
        // Here the console starts the exchange: the account is created on the server's side and
        // the result is sent to the workstation.
        slot->RequestCreateAccount(&account);
        const QStringList ok = peer->WaitFor(QStringLiteral("CREATE_ACCOUNT"));
        QCOMPARE(ZYRLineValue(ok, QStringLiteral("UAt_ANm")), QStringLiteral("dave"));
        // The account's lines come before the four lines of the result, so the result is read from
        // the end of the message.
        QCOMPARE(ok.mid(ok.size() - 4), (QStringList{QStringLiteral("MessageID=CLIENT_CONNECTION"), QStringLiteral("MessageReason=CREATE_ACCOUNT"),
                                                    QStringLiteral("Success=-1"), QStringLiteral("Message=Compte crée avec succès")}));
        slot->RequestCreateAccount(&account);
        QCOMPARE(ZYRLineValue(peer->WaitFor(QStringLiteral("CREATE_ACCOUNT")), QStringLiteral("Message")),
                 QStringLiteral("Nom de compte déjà existant"));
        // A null account is answered with a message of its own and not passed on to the database.
        slot->RequestCreateAccount(nullptr);
        QCOMPARE(ZYRLineValue(peer->WaitFor(QStringLiteral("CREATE_ACCOUNT")), QStringLiteral("Message")), QStringLiteral("Compte invalide"));
    }
};

// Runs the tests under a QCoreApplication: sockets and timers need an event loop but no display.
// The .moc include after it is required because the Q_OBJECT class is defined in this source and
// not in a header.
QTEST_GUILESS_MAIN(TstUserConnection)
#include "tst_userconnection.moc"
