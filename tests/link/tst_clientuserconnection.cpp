// The customer's login on a workstation: account, ticket and local-account
// logins, the session reports, recharges and credit corrections, and the
// session stored while the console is out of reach, against a raw console on
// the loopback.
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
#include "ZYRServerTimerSync.h"
#include "ZYRGroup.h"
#include "ZYRLocalAccount.h"
#include "ZYRProtocol.h"
#include "ZYRRawConsole.h"
#include "ZYRRawPeer.h"
#include "ZYRTestRegistry.h"
#include "ZYRUserAccount.h"
#include "ZYRUserConnection.h"
#include "ZYRUserSession.h"
#include "ZYRUserTicket.h"

namespace {
// Splits a message body at its line ends and drops the one empty item that a closing line end
// leaves: "a=1\r\nb=2\r\n" splits into three items and two are returned. Empty lines in the middle
// are kept, and an empty text gives an empty list.
QStringList Lines(const QString &aText) {
    QStringList l = aText.split(QStringLiteral("\r\n"));
    if (!l.isEmpty() && l.last().isEmpty())
        l.removeLast();
    return l;
}

// Builds the lines with the account's own SaveToStringList, so the replies follow the format the
// workstation loads. Name, password and secret question are fixed; the tests compare against them.
// Unlimited credit is not a field of the account but a right of its group.
QStringList AccountLines(quint32 aId, quint32 aCredit, bool aInfinite) {
    TZYRUserAccount a;
    a.SetAccountID(aId);
    a.SetAccountName(QStringLiteral("awa"));
    a.SetAccountPassword(QStringLiteral("s3cret"));
    a.SetSecretAnswer(QStringLiteral("Milou"));
    a.SecretQuestion()->SetQuestion(QStringLiteral("Nom de votre chien ?"));
    a.SetCredit(aCredit);
    a.SetActive(true);
    TZYRUserRights rights{urNone};
    if (aInfinite)
        rights.Include(urInfiniteCredit);
    a.Group()->SetAuthorisations(rights);
    return a.SaveToStringList();
}

// The ticket's counterpart of AccountLines(). Here the counting direction is a setting of the
// group itself, not one of its rights.
QStringList TicketLines(quint32 aId, quint32 aCredit, bool aIncremental) {
    TZYRUserTicket t;
    t.SetTicketID(aId);
    t.SetCode(QStringLiteral("ABCD1234"));
    t.SetCredit(aCredit);
    t.Group()->SetIncrementalCredit(aIncremental);
    return t.SaveToStringList();
}
}

// Puts the customer's side of the connection through logins, sessions and credit changes. A test
// starts a request on User(), waits until the raw console has received it, answers with Reply()
// and then waits for the event that init() hooked into fEvents. Logging in and opening the session
// are separate steps, so a test opens the session itself when it needs reports. Reports go out
// while the link is ready and are stored in the configuration otherwise. Both timers of the user
// connection are ticked by hand.
class TstClientUserConnection : public QObject, public TZYRClientRig {
    Q_OBJECT

    QStringList fEvents;

    // Looked up on each call and not kept, because some tests destroy fClient and put a new one in
    // its place.
    TZYRUserConnection *User() const { return fClient->UserConnection(); }
    TZYRUserSession *Session() const { return User()->Session(); }
    bool ConnectReady() {
        fClient->OpenConnection();
        return fConsole->WaitConnected() && fConsole->HandShake() &&
               QTest::qWaitFor([this]() { return fClient->Ready(); }, 5000);
    }
    // Takes a complete body, header lines included, as ZYRProtocol builds it, and adds only the
    // frame. SendCC and SendUC are for messages given as a reason and lines.
    void Reply(const QString &aText) { fConsole->SendRaw(ZYRFraming::EncodeFrame(aText)); }
    // Looks through the whole list, so an event recorded earlier satisfies it at once. To wait for
    // a second event of the same name, the tests count the entries instead.
    bool WaitEvent(const char *aName) {
        return QTest::qWaitFor([&]() { return fEvents.contains(QString::fromLatin1(aName)); }, 5000);
    }
    // An account login answered by the console.
    bool LoginAccount(quint32 aCredit = 3600, bool aInfinite = false) {
        User()->OpenAccount(QStringLiteral("awa"), QStringLiteral("s3cret"));
        // The answer is sent only once the request has arrived, as a console would do.
        if (fConsole->WaitFor(QStringLiteral("GET_ACCOUNT")).isEmpty())
            return false;
        // The id 42 comes back later as SessionTypeID in the stored reports.
        Reply(ZYRProtocol::GetAccountReply(true, ZYRProtocol::c_rplAccountFound, AccountLines(42, aCredit, aInfinite)));
        return WaitEvent("open");
    }

private slots:
    void init() {
        StartRig();
        // A session stored by one test would be replayed to the console by the next one as soon as
        // its link is ready.
        TZYRClientConfig().setStoredSession(QString());
        fEvents.clear();
        fClient->SetOnUserConnectionOpen([this](QObject *) { fEvents.append("open"); });
        fClient->SetOnUserConnectionClose([this](QObject *) { fEvents.append("close"); });
        fClient->SetOnUserConnectionFail([this](QObject *) { fEvents.append("fail"); });
        fClient->SetOnUserConnectionAddCredit([this](QObject *) { fEvents.append("add"); });
        fClient->SetOnUserConnectionFixCredit([this](QObject *) { fEvents.append("fix"); });
        fClient->SetOnUserConnectionAccountCreated([this](QObject *) { fEvents.append("created"); });
        fClient->SetOnUserConnectionAccountUpdated([this](QObject *) { fEvents.append("updated"); });
        fClient->SetOnUserSessionStart([this](QObject *s) {
            // The callback must be given the session itself. A failing QCOMPARE leaves the lambda,
            // so "start" would then be missing from the list as well.
            QCOMPARE(s, static_cast<QObject *>(Session()));
            fEvents.append("start");
        });
        fClient->SetOnUserSessionStop([this](QObject *) { fEvents.append("stop"); });
    }

    void cleanup() { StopRig(); }

    void defaults() {
        TZYRUserConnection u;
        QCOMPARE(u.Busy(), false);
        QCOMPARE(u.Connected(), false);
        QCOMPARE(u.SessionUpdateInterval(), 2u);
        // The interval is set in minutes and the timer runs in milliseconds: 2 * 60000 = 120000.
        QCOMPARE(u.TimerUpdate()->interval(), 120000);
        // This timer runs from construction, before any login.
        QVERIFY(u.TimerUpdate()->isActive());
        QCOMPARE(u.TimerBusy()->interval(), 5000);
        QVERIFY(!u.TimerBusy()->isActive());
        QCOMPARE(u.FailCode(), 0);
        QVERIFY(u.OpenConnectionInfo());
        // Without a workstation connection nothing goes out and Busy stays.
        u.OpenAccount(QStringLiteral("a"), QStringLiteral("b"));
        QVERIFY(!u.Busy());
        QVERIFY_THROWS_EXCEPTION(EZYRException, u.RequestCreateAccount(nullptr));
        TZYRUserAccount a;
        // Caught by hand because the text matters as well as the type. QFAIL is reached only when
        // nothing was thrown.
        try {
            u.RequestCreateAccount(&a);
            QFAIL("no exception");
        } catch (const EZYRException &e) {
            QCOMPARE(e.Message(), QStringLiteral("Owner object is not a TZYRClientConnection type"));
        }
    }

    void sessionUpdateInterval() {
        TZYRUserConnection u;
        try {
            // 16 is the first value past the upper limit of 15.
            u.SetSessionUpdateInterval(16);
            QFAIL("no exception");
        } catch (const EZYRInvalidValue &e) {
            QCOMPARE(e.Message(), QStringLiteral("Out of range interval value (0->15)"));
        }
        // A refused value leaves the former interval in place.
        QCOMPARE(u.SessionUpdateInterval(), 2u);
        // Zero is within the range and means no periodic reports, so the timer stops. A later
        // value above zero starts it again.
        u.SetSessionUpdateInterval(0);
        QVERIFY(!u.TimerUpdate()->isActive());
        u.SetSessionUpdateInterval(15);
        QVERIFY(u.TimerUpdate()->isActive());
        QCOMPARE(u.TimerUpdate()->interval(), 15 * 60000);
    }

    void accountLogin_data() {
        QTest::addColumn<bool>("infinite");
        QTest::newRow("counts down") << false;
        QTest::newRow("unlimited group counts up") << true;
    }
    void accountLogin() {
        QFETCH(bool, infinite);
        QVERIFY(ConnectReady());
        User()->OpenAccount(QStringLiteral("awa"), QStringLiteral("s3cret"));
        const QStringList request = fConsole->WaitFor(QStringLiteral("GET_ACCOUNT"));
        QCOMPARE(request, (QStringList{QStringLiteral("MessageID=USER_CONNECTION"), QStringLiteral("MessageReason=GET_ACCOUNT"),
                                       QStringLiteral("AccountName=awa"), QStringLiteral("AccountPassword=s3cret")}));
        // Busy is set when the request goes out and holds back a second login until its timer
        // clears it.
        QVERIFY(User()->Busy());
        QVERIFY_THROWS_EXCEPTION(EZYRException, User()->OpenAccount(QStringLiteral("awa"), QStringLiteral("s3cret")));
        Reply(ZYRProtocol::GetAccountReply(true, ZYRProtocol::c_rplAccountFound, AccountLines(42, 3600, infinite)));
        QVERIFY(WaitEvent("open"));
        QVERIFY(User()->Connected());
        QCOMPARE(Session()->SessionType(), stAccount);
        QCOMPARE(Session()->Credit()->CreditValue(), 3600u);
        // The group's unlimited right turns the credit into one that counts up.
        QCOMPARE(Session()->Credit()->Incremental(), infinite);
        // A login only prepares the session; the program opens it when it chooses.
        QVERIFY(!Session()->Openned());
        TZYROpenConnectionInfo *info = User()->OpenConnectionInfo();
        QCOMPARE(info->AccountName(), QStringLiteral("awa"));
        QCOMPARE(info->AccountPassword(), QStringLiteral("s3cret"));
        // The answer and the question were not part of the request. They come from the account
        // lines in the console's reply.
        QCOMPARE(info->SecretAnswer(), QStringLiteral("Milou"));
        QCOMPARE(info->SecretQuestion(), QStringLiteral("Nom de votre chien ?"));
        QVERIFY(!info->Active());
        // Logged in: another login is refused even when not busy.
        User()->Handler_TimerBusy();
        QVERIFY(!User()->Busy());
        try {
            User()->OpenTicket(QStringLiteral("X"));
            QFAIL("no exception");
        } catch (const EZYRException &e) {
            QCOMPARE(e.Message(), QStringLiteral("Already connected"));
        }
    }

    void refusedLogin() {
        QVERIFY(ConnectReady());
        // A leftover from an earlier login, put there to show that a refusal empties the login
        // details.
        User()->OpenConnectionInfo()->SetTicketCode(QStringLiteral("OLD"));
        User()->OpenAccount(QStringLiteral("awa"), QStringLiteral("bad"));
        QVERIFY(!fConsole->WaitFor(QStringLiteral("GET_ACCOUNT")).isEmpty());
        Reply(ZYRProtocol::GetAccountReply(false, ZYRProtocol::c_rplAccountNotFound));
        QVERIFY(WaitEvent("fail"));
        QVERIFY(!User()->Connected());
        QCOMPARE(User()->FailMessage(), ZYRProtocol::c_rplAccountNotFound);
        QCOMPARE(User()->OpenConnectionInfo()->TicketCode(), QString());
        // No answer clears Busy; its timer does.
        QVERIFY(User()->Busy());
        QVERIFY(User()->TimerBusy()->isActive());
        User()->Handler_TimerBusy();
        QVERIFY(!User()->Busy());
        QVERIFY(!User()->TimerBusy()->isActive());
        // Once Busy is cleared, a refused customer can try again and the request does go out.
        User()->OpenAccount(QStringLiteral("awa"), QStringLiteral("s3cret"));
        QVERIFY(!fConsole->WaitFor(QStringLiteral("GET_ACCOUNT")).isEmpty());
    }

    void ticketLogin_data() {
        QTest::addColumn<bool>("incremental");
        QTest::newRow("counts down") << false;
        QTest::newRow("incremental group") << true;
    }
    void ticketLogin() {
        QFETCH(bool, incremental);
        QVERIFY(ConnectReady());
        User()->OpenTicket(QStringLiteral("ABCD1234"));
        QCOMPARE(ZYRLineValue(fConsole->WaitFor(QStringLiteral("GET_TICKET")), QStringLiteral("TicketCode")),
                 QStringLiteral("ABCD1234"));
        Reply(ZYRProtocol::GetTicketReply(true, ZYRProtocol::c_rplTicketFound, TicketLines(7, 1800, incremental)));
        QVERIFY(WaitEvent("open"));
        QCOMPARE(Session()->SessionType(), stTicket);
        QCOMPARE(Session()->Credit()->CreditValue(), 1800u);
        // Follows the group's setting carried in the ticket lines, not the kind of login.
        QCOMPARE(Session()->Credit()->Incremental(), incremental);
        QCOMPARE(User()->OpenConnectionInfo()->TicketCode(), QStringLiteral("ABCD1234"));
        QVERIFY(User()->OpenConnectionInfo()->IsTicket());
    }

    void sessionReports() {
        QVERIFY(ConnectReady());
        QVERIFY(LoginAccount(3600));
        QVERIFY(Session()->Open());
        QVERIFY(!fConsole->WaitFor(QStringLiteral("SESSION_STARTED")).isEmpty());
        QVERIFY(fEvents.contains("start"));
        // Sets the figure directly, so the report does not depend on how long the session has run.
        Session()->Credit()->SetCreditValue(3000);
        User()->Handler_TimerUpdate();
        QCOMPARE(ZYRLineValue(fConsole->WaitFor(QStringLiteral("SESSION_UPDATE")), QStringLiteral("CreditValue")),
                 QStringLiteral("3000"));
        // The console closes the session, then logs the customer out.
        fConsole->SendCC(QStringLiteral("cmdCLOSE_USER_SESSION"));
        QVERIFY(WaitEvent("stop"));
        QVERIFY(User()->Connected());
        // Three lines: the two header lines and the credit. While the link is up the account is
        // not named; the stored form in storedSessionReplayedAfterReconnect() adds it.
        QCOMPARE(fConsole->WaitFor(QStringLiteral("SESSION_UPDATE")).size(), 3);
        QCOMPARE(ZYRLineValue(fConsole->WaitFor(QStringLiteral("SESSION_STOPPED")), QStringLiteral("CreditValue")),
                 QStringLiteral("3000"));
        // Opened again so that the next command has a running session to close along with the
        // login.
        QVERIFY(Session()->Open());
        fConsole->SendCC(QStringLiteral("cmdCLOSE_USER_CONNECTION"));
        QVERIFY(WaitEvent("close"));
        QVERIFY(!User()->Connected());
        QVERIFY(!User()->Busy());
        QVERIFY(!fConsole->WaitFor(QStringLiteral("USER_CONNECTION_CLOSED")).isEmpty());
        // In order: update, stopped, closed (with the account's lines).
        const QStringList bodies = fConsole->Bodies();
        QStringList reasons;
        // The last four bodies belong to the second session: its start, then the three messages
        // that the single logout command brings about.
        for (const QString &b : bodies.mid(bodies.size() - 4))
            reasons.append(ZYRLineValue(Lines(b), QStringLiteral("MessageReason")));
        QCOMPARE(reasons, (QStringList{"SESSION_STARTED", "SESSION_UPDATE", "SESSION_STOPPED", "USER_CONNECTION_CLOSED"}));
        const QStringList closed = Lines(bodies.last());
        QCOMPARE(ZYRLineValue(closed, QStringLiteral("SessionType")), QStringLiteral("1"));
        QCOMPARE(ZYRLineValue(closed, QStringLiteral("UAt_ANm")), QStringLiteral("awa"));
        // The session's type is reset only after the closing message, which still had to carry
        // type 1 and the account's lines.
        QCOMPARE(Session()->SessionType(), stNone);
    }

    void credits() {
        QVERIFY(ConnectReady());
        QVERIFY(LoginAccount(100));
        Session()->SetWarnCreditLevel(300);
        // 3 * 3600 + 25 * 60 + 7 = 12307 seconds on top of 100 gives 12407, well above the warning
        // level of 300.
        Reply(ZYRProtocol::AddCreditReply(ZYRProtocol::c_rplCreditAdded, 3 * 3600 + 25 * 60 + 7));
        QVERIFY(WaitEvent("add"));
        QCOMPARE(Session()->Credit()->CreditValue(), 100u + 3 * 3600 + 25 * 60 + 7);
        QVERIFY(!Session()->CreditLow());
        // A correction is taken off the credit: 12407 - 12300 = 107, which is below 300 again, so
        // the low-credit state must come back.
        Reply(ZYRProtocol::FixCreditReply(3 * 3600 + 25 * 60));
        QVERIFY(WaitEvent("fix"));
        QCOMPARE(Session()->Credit()->CreditValue(), 107u);
        QVERIFY(Session()->CreditLow());
        Reply(ZYRProtocol::FixCreditReply(5000)); // never below zero
        QVERIFY(QTest::qWaitFor([&]() { return fEvents.count("fix") == 2; }, 5000));
        // The credit is unsigned, so a plain 107 - 5000 would wrap round to 4294962403 and hand
        // the customer an enormous credit. It stops at zero instead.
        QCOMPARE(Session()->Credit()->CreditValue(), 0u);

        // A refused recharge comes back as a failed ticket login: the
        // customer stays logged in with the same credit.
        Session()->Credit()->SetCreditValue(50);
        QVERIFY(Session()->Open());
        Session()->AddCredit(QStringLiteral("RECH-01"));
        QCOMPARE(ZYRLineValue(fConsole->WaitFor(QStringLiteral("ADD_CREDIT")), QStringLiteral("ReloadCode")),
                 QStringLiteral("RECH-01"));
        Reply(ZYRProtocol::ReloadRefused(ZYRProtocol::c_rplReloadCodeExpired));
        QVERIFY(WaitEvent("fail"));
        QVERIFY(User()->Connected());
        QCOMPARE(Session()->Credit()->CreditValue(), 50u);
        QCOMPARE(User()->FailMessage(), ZYRProtocol::c_rplReloadCodeExpired);
        // The failure empties the login details here as it does in refusedLogin(), although the
        // customer is still logged in.
        QCOMPARE(User()->OpenConnectionInfo()->AccountName(), QString());
    }

    void accountRequests() {
        TZYRUserAccount a;
        a.SetAccountName(QStringLiteral("neuf"));
        try {
            // This user connection does belong to a workstation connection, but the link is down.
            // The message therefore differs from the one in defaults(), where there is no
            // workstation connection at all.
            User()->RequestCreateAccount(&a);
            QFAIL("no exception");
        } catch (const EZYRException &e) {
            QCOMPARE(e.Message(), QStringLiteral("Server connection required to perform this action"));
        }
        QVERIFY(ConnectReady());
        User()->RequestCreateAccount(&a);
        const QStringList create = fConsole->WaitFor(QStringLiteral("CREATE_ACCOUNT"));
        // In this request the header comes after the account's lines, so it is looked for at the
        // end.
        QCOMPARE(create.mid(create.size() - 2), (QStringList{QStringLiteral("MessageID=USER_CONNECTION"),
                                                             QStringLiteral("MessageReason=CREATE_ACCOUNT")}));
        QCOMPARE(ZYRLineValue(create, QStringLiteral("UAt_ANm")), QStringLiteral("neuf"));
        Reply(ZYRProtocol::CreateAccountReply(true, ZYRProtocol::c_rplAccountCreated));
        QVERIFY(WaitEvent("created"));
        User()->RequestUpdateAccount(&a);
        QVERIFY(!fConsole->WaitFor(QStringLiteral("UPDATE_ACCOUNT")).isEmpty());
        Reply(ZYRProtocol::UpdateAccountReply(false, ZYRProtocol::c_rplAccountNotInDataBase));
        QVERIFY(WaitEvent("fail"));
        QCOMPARE(User()->FailMessage(), ZYRProtocol::c_rplAccountNotInDataBase);
        // The console-initiated creation (header after the account lines).
        Reply(ZYRProtocol::ServerCreateAccountSucceeded(AccountLines(9, 0, false)));
        // Counted, because "created" is already in the list from the first creation.
        QVERIFY(QTest::qWaitFor([&]() { return fEvents.count("created") == 2; }, 5000));
    }

    void storedSessionReplayedAfterReconnect() {
        QVERIFY(ConnectReady());
        QVERIFY(LoginAccount(3600));
        QVERIFY(Session()->Open());
        QVERIFY(!fConsole->WaitFor(QStringLiteral("SESSION_STARTED")).isEmpty());
        fConsole->Drop();
        QVERIFY(QTest::qWaitFor([this]() { return !fClient->Connected(); }, 5000));
        // The session goes on; its reports are kept, the latest one wins.
        QVERIFY(User()->Connected());
        QVERIFY(Session()->Openned());
        Session()->Credit()->SetCreditValue(3500);
        User()->Handler_TimerUpdate();
        Session()->Credit()->SetCreditValue(3400);
        User()->Handler_TimerUpdate();
        const QString stored = TZYRClientConfig().StoredSession();
        // The second report replaces the first, so 3400 is kept and 3500 is gone. The last two
        // lines, absent from a report sent over a live link, say whose credit this is: an account
        // login with id 42.
        QCOMPARE(Lines(stored), (QStringList{QStringLiteral("MessageID=USER_CONNECTION"), QStringLiteral("MessageReason=SESSION_UPDATE"),
                                             QStringLiteral("CreditValue=3400"), QStringLiteral("SessionType=1"),
                                             QStringLiteral("SessionTypeID=42")}));
        // Passes over what the first link received, so the wait below cannot be met by an older
        // message.
        fConsole->Skip();
        QVERIFY(ConnectReady());
        const QStringList replay = fConsole->WaitFor(QStringLiteral("SESSION_UPDATE"));
        // The replay is the stored text followed by SessionOpenned, which is not part of what was
        // stored. It tells the console whether the session is still running at the moment of
        // reconnecting.
        QCOMPARE(replay, (QStringList{QStringLiteral("MessageID=USER_CONNECTION"), QStringLiteral("MessageReason=SESSION_UPDATE"),
                                      QStringLiteral("CreditValue=3400"), QStringLiteral("SessionType=1"),
                                      QStringLiteral("SessionTypeID=42"), QString(), QStringLiteral("SessionOpenned=-1")}));
        // Emptied once sent, so the next reconnection does not report the same figures again.
        QCOMPARE(TZYRClientConfig().StoredSession(), QString());
        // Sent once only.
        fClient->ShutDownConnection();
        QVERIFY(fConsole->WaitDisconnected());
        fConsole->Skip();
        Session()->Close(); // stored again while not ready, with the session closed
        QVERIFY(TZYRClientConfig().StoredSession().contains(QStringLiteral("SessionType=1")));
        // Logging out does not discard the stored report: it still goes out on the next link.
        User()->Close();
        QVERIFY(ConnectReady());
        // The session was closed while the link was down, so the same line now says 0.
        QCOMPARE(ZYRLineValue(fConsole->WaitFor(QStringLiteral("SESSION_UPDATE")), QStringLiteral("SessionOpenned")),
                 QStringLiteral("0"));
    }

    void destroyingStoresTheRunningSession() {
        QVERIFY(ConnectReady());
        QVERIFY(LoginAccount(900));
        QVERIFY(Session()->Open());
        // Destroys the connection with the session still running. The link is up, yet the session
        // must end in the configuration, from where a later start can report it.
        fClient.reset();
        const QStringList stored = Lines(TZYRClientConfig().StoredSession());
        QCOMPARE(ZYRLineValue(stored, QStringLiteral("CreditValue")), QStringLiteral("900"));
        QCOMPARE(ZYRLineValue(stored, QStringLiteral("SessionTypeID")), QStringLiteral("42"));
        // Gives the fixture a client again, so cleanup() does not meet an empty pointer.
        fClient = std::make_unique<TZYRClientConnection>();
    }

    // A session opened without a login is closed while its user connection
    // is still whole.
    void destroyingWithASessionOpenWithoutLogin() {
        int stops = 0;
        // Counts in a local variable, which is still alive when the client is destroyed below.
        User()->SetOnSessionStop([&stops](QObject *) { ++stops; });
        Session()->Credit()->SetCreditValue(60);
        QVERIFY(Session()->Open());
        fClient.reset();
        // Exactly one stop: destruction must neither skip the closing nor go through it twice.
        QCOMPARE(stops, 1);
        fClient = std::make_unique<TZYRClientConnection>();
    }

    void localAccount() {
        TZYRLocalAccount store;
        TZYRUserAccount account;
        account.SetAccountName(QStringLiteral("nuit"));
        account.SetAccountPassword(QStringLiteral("p@ss"));
        account.SetCredit(600);
        TZYRUserRights rights{urNone};
        rights.Include(urInfiniteCredit);
        account.Group()->SetAuthorisations(rights);
        QVERIFY(store.AddAccount(&account) > 0);
        // The password is compared with regard to case. A local refusal is given by the return
        // value alone, without a "fail" event.
        QVERIFY(!User()->OpenLocalAccount(QStringLiteral("nuit"), QStringLiteral("P@SS")));
        QVERIFY(fEvents.isEmpty());
        QVERIFY(User()->OpenLocalAccount(QStringLiteral("nuit"), QStringLiteral("p@ss")));
        // No console is involved, so the login is complete when the call returns and the list can
        // be compared without waiting.
        QCOMPARE(fEvents, QStringList{"open"});
        QCOMPARE(Session()->SessionType(), stLocalAccount);
        QCOMPARE(Session()->Credit()->CreditValue(), 600u);
        QVERIFY(Session()->Credit()->Incremental());
        // The login details stay empty after a local login, unlike after an account login at the
        // console.
        QCOMPARE(User()->OpenConnectionInfo()->AccountName(), QString());
        QVERIFY_THROWS_EXCEPTION(EZYRException, User()->OpenLocalAccount(QStringLiteral("nuit"), QStringLiteral("p@ss")));
        QVERIFY(Session()->Open());
        // With the link down, this tick would store a report for a console account. Here it must
        // leave nothing behind.
        User()->Handler_TimerUpdate();
        User()->Close();
        QVERIFY(!User()->Connected());
        QCOMPARE(TZYRClientConfig().StoredSession(), QString()); // never kept for a local account
        // The store lasts beyond the test, so it is emptied by deleting its first account until
        // none is left.
        while (store.Count() > 0)
            store.DeleteAccount(1);
    }

    void localSessionReportsOnlyItsStart() {
        QVERIFY(ConnectReady());
        TZYRLocalAccount store;
        TZYRUserAccount account;
        account.SetAccountName(QStringLiteral("nuit"));
        account.SetAccountPassword(QStringLiteral("p@ss"));
        account.SetCredit(600);
        QVERIFY(store.AddAccount(&account) > 0);
        QVERIFY(User()->OpenLocalAccount(QStringLiteral("nuit"), QStringLiteral("p@ss")));
        QVERIFY(Session()->Open());
        // The start is the one thing the console hears about a local session.
        QVERIFY(!fConsole->WaitFor(QStringLiteral("SESSION_STARTED")).isEmpty());
        User()->Handler_TimerUpdate();
        User()->Close();
        // Reports sent by the tick or by Close() would arrive before this echo, so what is missing
        // now was not sent.
        fConsole->SendCC(QStringLiteral("SERVER_PING"));
        QVERIFY(!fConsole->WaitFor(QStringLiteral("SERVER_PING")).isEmpty());
        QCOMPARE(fConsole->PendingReasons(), QStringList());
        const QStringList all = fConsole->Bodies();
        // Goes through all bodies, including those that WaitFor has already taken and
        // PendingReasons no longer shows.
        for (const QString &b : all) {
            QVERIFY(!b.contains(QStringLiteral("SESSION_UPDATE")));
            QVERIFY(!b.contains(QStringLiteral("SESSION_STOPPED")));
            QVERIFY(!b.contains(QStringLiteral("USER_CONNECTION_CLOSED")));
        }
        while (store.Count() > 0)
            store.DeleteAccount(1);
    }

    void malformedAnswersAreLogged() {
        QVERIFY(ConnectReady());
        QVERIFY(LoginAccount(100));
        // The first message has a number of seconds that is not a number, the second lacks the
        // line that says whether the account was found.
        fConsole->SendUC(QStringLiteral("ADD_CREDIT"), {QStringLiteral("Found=-1"), QStringLiteral("Seconds=x")});
        fConsole->SendUC(QStringLiteral("GET_ACCOUNT"), {QStringLiteral("Message=?")});
        fConsole->SendCC(QStringLiteral("SERVER_PING"));
        QVERIFY(!fConsole->WaitFor(QStringLiteral("SERVER_PING")).isEmpty());
        // A message that cannot be read changes neither the credit nor the login.
        QCOMPARE(Session()->Credit()->CreditValue(), 100u);
        QVERIFY(User()->Connected());
        // One entry for each of the two messages.
        QCOMPARE(Log().count(QStringLiteral(";ZYRUserConnection;MessageID_UserConnection;handle, free and exit;")), 2);
    }
};

QTEST_GUILESS_MAIN(TstClientUserConnection)
#include "tst_clientuserconnection.moc"
