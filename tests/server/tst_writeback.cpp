// Writers of an account or a ticket never undo each other: the account
// dialog writes the fields its user changed, a workstation session its
// credit and use, the console's actions their own field; whichever comes
// first, the other's change stays.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>

#include "AddCreditForm.h"
#include "RecovePasswordForm.h"
#include "ServerForm.h"
#include "TabSheetConnections.h"
#include "TabSheetSells.h"
#include "TabSheetTickets.h"
#include "UserAccountForm.h"
#include "ZYRClientConnection.h"
#include "ZYRConsoleClock.h"
#include "ZYRConsoleRig.h"
#include "ZYRCredit.h"
#include "ZYRDataBase.h"
#include "ZYRDateTime.h"
#include "ZYRServerConnection.h"
#include "ZYRUserAccount.h"
#include "ZYRUserConnection.h"
#include "ZYRUserSession.h"

namespace {
// init freezes the console clock at 10:00 on this day, so a date the console writes as today can
// be compared with this constant.
const QDate kToday(2027, 3, 10);
// Longer than the dialog's 20 characters, as a workstation may store it.
const QString kLongFirstName = QStringLiteral("Abcdefghijklmnopqrstuv");

// Day number of midnight on the date, the form in which these tests write dates into the tables
// and compare them.
double Days(const QDate &aDate) { return ZYRDateTime::ToDays(QDateTime(aDate, QTime(0, 0))); }
} // namespace

// Both tests run a real workstation session against the console and change the same record from
// the other side. The helpers each perform one writer's step, and the tests only vary their order.
// Results are read with SQL from the tables, so a value held in a window or a session cannot hide
// a lost write.
class TestWriteBack : public QObject {
    Q_OBJECT
    std::unique_ptr<TZYRConsoleRig> fRig;
    // Belongs to the rig's run and is fetched anew in init; the windows the helpers look for are
    // its children.
    TfrmServer *fServer = nullptr;
    quint32 fAccount = 0;
    // Decides whose session is meant: an id selects the ticket's session, 0 the account's.
    quint32 fTicket = 0;
    TZYRClientConnection *fWs = nullptr;

    TZYRMessageScript &Msg() { return fRig->Messages(); }
    TZYRDataBase *Db() { return fServer->Console()->DataBase(); }
    // First column of the first row as an integer, or -1 when there is no row. A DaysAllowed of -1
    // is also a real value, meaning no expiry.
    qint64 Value(const QString &aSql) {
        TZYRSqlStatement st(*Db()->ADOConnection(), aSql);
        return st.Next() ? st.Int64(0) : -1;
    }
    // As Value, but for text; the marker for a missing row differs from an empty field.
    QString Text(const QString &aSql) {
        TZYRSqlStatement st(*Db()->ADOConnection(), aSql);
        return st.Next() ? st.Text(0) : QStringLiteral("<none>");
    }
    qint64 Account(const char *aColumn) {
        return Value(QStringLiteral("SELECT %1 FROM tblAccounts WHERE Account_ID = %2")
                         .arg(QString::fromLatin1(aColumn))
                         .arg(fAccount));
    }
    // Finds a control by type and object name, and gives null when no child has both.
    template <class T> T *W(QWidget *aForm, const char *aName) { return aForm->findChild<T *>(QString::fromLatin1(aName)); }
    // The console's side of the session, as opposed to fWs, which is the workstation's side. The
    // lookup gives the connection's index, with values above 0 meaning found. It is repeated on
    // each call because the session disappears when the customer logs out; null then tells
    // EndSession that it is over.
    TZYRUserSession *LiveSession() {
        TZYRServerConnection *sc = fServer->Console()->ServerConnection();
        const int k = fTicket ? sc->TicketSessionRunning(fTicket) : sc->AccountSessionRunning(fAccount);
        return k > 0 ? sc->GetActiveConnections(k)->UserConnection()->Session() : nullptr;
    }

    // The customer logs in on a workstation and starts the session.
    void StartSession(bool aTicket) {
        fWs = fRig->ConnectWorkstation();
        QVERIFY(fWs);
        // For a ticket the caller must have set fTicket beforehand, or LiveSession would look for
        // an account session.
        if (aTicket) {
            fWs->UserConnection()->OpenTicket(QStringLiteral("TCK1"));
        } else {
            fTicket = 0;
            fWs->UserConnection()->OpenAccount(QStringLiteral("client"), QStringLiteral("pw"));
        }
        // The login is answered over the connection, so the session can be opened only once the
        // workstation counts as connected.
        QTRY_VERIFY_WITH_TIMEOUT(fWs->UserConnection()->Connected(), 10000);
        QVERIFY(fWs->UserConnection()->Session()->Open());
        // Opening on the workstation is not enough: the tests act on the console, which has to
        // know the session as open too.
        QTRY_VERIFY_WITH_TIMEOUT(LiveSession() && LiveSession()->Openned(), 10000);
    }
    // The workstation reports a lower credit; the console takes it.
    void ReportCredit(quint32 aCredit) {
        // Set on the workstation's copy first, then sent with UpdateSession. The wait accepts any
        // lower value as well, since the credit can go on running down.
        fWs->UserConnection()->Session()->Credit()->SetCreditValue(aCredit);
        fWs->UserConnection()->UpdateSession();
        QTRY_VERIFY_WITH_TIMEOUT(LiveSession()->Credit()->CreditValue() <= aCredit, 10000);
    }
    // The customer logs out; the console writes the record back.
    void EndSession() {
        // Waiting for the console's session to vanish ensures that later checks and edits come
        // after the end of the session.
        fWs->UserConnection()->Close();
        QTRY_VERIFY_WITH_TIMEOUT(!LiveSession(), 10000);
    }

    // Changes only the validity, through the account dialog. The click toggles the box, so it
    // relies on the account starting with a limited 30 days; after saving, DaysAllowed is -1.
    void SetInfinite() {
        auto *form = fServer->findChild<TFrmUserAccount *>();
        QVERIFY(form->PrepareUser(fAccount, true));
        W<QCheckBox>(form, "CheckBoxInfiniteDays")->click();
        Msg().Expect(QStringLiteral("Enregistrement effectué"));
        form->ButtonSaveClick();
    }
    // Replaces the password pw with neuf by way of the secret question. The answer has to match
    // the one init stored, and the new password is typed twice.
    void RecoverPassword() {
        auto *form = fServer->findChild<TfrmRecovePassword *>();
        form->SetAccountName(QStringLiteral("client"));
        form->show();
        // The question is chosen only when the window is up.
        QTRY_VERIFY(form->isVisible());
        W<QComboBox>(form, "ComboBoxSecretQuestions")->setCurrentIndex(0);
        W<QLineEdit>(form, "LabeledEditSecretAnswer")->setText(QStringLiteral("Rex"));
        W<QLineEdit>(form, "LabeledEditAccountPassword")->setText(QStringLiteral("neuf"));
        W<QLineEdit>(form, "LabeledEditVerifyPassword")->setText(QStringLiteral("neuf"));
        Msg().Expect(QStringLiteral("Enregistrement effectué"));
        form->ActionRecovePassword();
        form->hide();
    }
    // Sells one hour to the account through the till: 3600 on top of the 3600 from init gives at
    // most 7200.
    void AddCredit() {
        const quint32 formula = Db()->AddHourFormula(QStringLiteral("Tout"), 1, 0, 7, 23);
        QVERIFY(Db()->AddCreditLine(formula, 3600, 500) != 0);
        fServer->PControl()->setCurrentIndex(1);
        // The sale needs an open till, so it is opened and checked before the dialog is used.
        Msg().Expect(QStringLiteral("Caisse ouverte"));
        fServer->Console()->Execute(QStringLiteral("ActionSellsOpen"));
        QVERIFY(fServer->Console()->Page<TTabSheetSells>()->TillOpen());
        auto *dialog = fServer->findChild<TfrmAddCredit *>();
        // The window may not exist yet, as init does not create it; a new one is placed under the
        // server window.
        if (!dialog)
            dialog = new TfrmAddCredit(fServer->Console(), fServer);
        W<QComboBox>(dialog, "ComboBoxUser")->setCurrentIndex(1);
        W<QComboBox>(dialog, "ComboBoxMode")->setCurrentIndex(0);
        dialog->FormActivate();
        W<QLineEdit>(dialog, "LabeledEditAccountName")->setText(QStringLiteral("client"));
        W<QComboBox>(dialog, "ComboBoxHourFormula")->setCurrentIndex(0);
        // The credits on offer are refreshed after the formula is chosen, and only then can the
        // first one be picked.
        dialog->RefreshCredits();
        W<QComboBox>(dialog, "ComboBoxCredit")->setCurrentIndex(0);
        Msg().Expect(QStringLiteral("Compte utilisateur crédité"));
        dialog->ButtonExecuteClick();
        // With a session running, the added hour must also reach the workstation before the test
        // lets it log out. The session began with 3600, so a value above that can only include the
        // sale.
        if (LiveSession())
            QTRY_VERIFY_WITH_TIMEOUT(fWs->UserConnection()->Session()->Credit()->CreditValue() > 3600, 10000);
    }
    // Moves the ticket's activation to today through the tickets page. It needs fTicket to be set,
    // since the row is found by its id.
    void ResetTicketExpiry() {
        auto *page = fServer->Console()->Page<TTabSheetTickets>();
        fServer->Console()->Execute(QStringLiteral("ActionDisplayAllTickets"));
        // The action works on the selected ticket, so an earlier selection is dropped before the
        // one row is picked.
        page->List()->clearSelection();
        for (int r = 0; r < page->Model()->rowCount(); ++r)
            if (page->Model()->Row(r).TicketID == fTicket)
                page->List()->selectionModel()->select(page->Model()->index(r, 0),
                                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        Msg().Expect(QStringLiteral("réinitialiser la date d'expiration de ce ticket"), QMessageBox::Yes);
        Msg().Expect(QStringLiteral("Réinitialisation de la date d'expiration accomplie"));
        fServer->Console()->Execute(QStringLiteral("ActionReinitialiserDateExpirationTicket"));
    }

private Q_SLOTS:
    // Builds the same account and ticket for each data row. The clock is frozen before the login
    // so that the console works on the fixed day from the start.
    void init() {
        fRig = std::make_unique<TZYRConsoleRig>();
        QVERIFY(fRig->Setup());
        fServer = fRig->CreateServer();
        fServer->Console()->Clock()->Freeze(QDateTime(kToday, QTime(10, 0)));
        QVERIFY(fRig->Login());
        // Both windows go under the server window, where the helpers find them with findChild.
        new TFrmUserAccount(fServer->Console(), fServer);
        new TfrmRecovePassword(fServer->Console(), fServer);
        // The first name has 22 letters against the dialog's 20, so a dialog that wrote back a
        // field nobody edited would leave a shortened name behind.
        fAccount = fRig->AddAccount(QStringLiteral("client"), QStringLiteral("pw"), TZYRUserRights{},
                                    QStringLiteral("Clients"), kLongFirstName);
        QVERIFY(fAccount != 0);
        QVERIFY(Db()->ExecuteSQLAction(QStringLiteral("INSERT INTO tblSecretQuestions (Question) VALUES ('Chien ?')")));
        // Start values for the later checks: one hour of credit, 30 days, and the newest secret
        // question, which is the one just inserted.
        QVERIFY(Db()->ExecuteSQLAction(
            QStringLiteral("UPDATE tblAccounts SET Credit = 3600, DaysAllowed = 30, Phone = '0102', LastUseDate = %1, "
                           "SecretAnswer = 'Rex', SecretQuestion = (SELECT max(SecretQuestion_ID) FROM "
                           "tblSecretQuestions) WHERE Account_ID = %2")
                .arg(Days(kToday))
                .arg(fAccount)));
        // Activated 20 days ago, on 18 February, with 30 days allowed: the ticket is still valid
        // for a login, and a restart today gives a visibly different date. The second argument
        // fills both date columns.
        QVERIFY(Db()->ExecuteSQLAction(
            QStringLiteral("INSERT INTO tblTickets (Code, Owner, \"Group\", Active, ActivationDate, Cost, CreationDate, "
                           "Credit, DaysAllowed) VALUES ('TCK1', %1, 1, 1, %2, 500, %2, 3600, 30)")
                .arg(fAccount)
                .arg(Days(kToday.addDays(-20)))));
        // The test object is reused between rows, so an id left by a ticket row would send
        // LiveSession after the wrong session.
        fTicket = 0;
    }
    // An expected message that never came up fails the test here. The script is reached through
    // the rig, so it is checked before the rig goes.
    void cleanup() {
        QVERIFY2(Msg().Done(), qPrintable(Msg().Report()));
        fWs = nullptr;
        fRig.reset();
    }

    // The dialog is open on the account while the session saves a lower
    // credit (its periodic save, or its end); saving a new phone number then
    // keeps the session's credit, and the long first name nobody touched.
    void formOpenWhileSessionSaves_data() {
        QTest::addColumn<bool>("sessionEnds");
        QTest::newRow("periodic save") << false;
        QTest::newRow("session end") << true;
    }
    void formOpenWhileSessionSaves() {
        QFETCH(bool, sessionEnds);
        StartSession(false);
        auto *form = fServer->findChild<TFrmUserAccount *>();
        // Loaded before the session saves, so the dialog holds the old credit of one hour from now
        // on.
        QVERIFY(form->PrepareUser(fAccount, true));
        QCOMPARE(W<QLineEdit>(form, "LabeledEditCredit")->text(), QStringLiteral("01h00m00s"));
        ReportCredit(1800);
        // The two ways a session writes its record: at its end, or by the periodic save, which is
        // called directly so that the test need not wait for a timer.
        if (sessionEnds)
            EndSession();
        else
            fServer->Console()->Page<TTabSheetConnections>()->TimerUpdateSessionsTimer();
        // The value after the session's write is the reference for the later comparison. Up to 99
        // seconds below the reported 1800 are accepted.
        const qint64 saved = Account("Credit");
        QVERIFY2(saved <= 1800 && saved > 1700, qPrintable(QString::number(saved)));

        // The only field edited. The dialog still shows 01h00m00s as credit, so writing all its
        // fields would bring back 3600.
        W<QLineEdit>(form, "LabeledEditPhone")->setText(QStringLiteral("0607"));
        Msg().Expect(QStringLiteral("Enregistrement effectué"));
        form->ButtonSaveClick();
        QCOMPARE(Account("Credit"), saved);
        QCOMPARE(Text(QStringLiteral("SELECT Phone FROM tblAccounts WHERE Account_ID = %1").arg(fAccount)),
                 QStringLiteral("0607"));
        QCOMPARE(Text(QStringLiteral("SELECT FirstName FROM tblAccounts WHERE Account_ID = %1").arg(fAccount)),
                 kLongFirstName);
        QCOMPARE(Account("DaysAllowed"), 30);
        // In the periodic case the session is still running and is closed before cleanup.
        if (!sessionEnds)
            EndSession();
    }

    // A console change made during a session survives the session's end,
    // and one made after it stands as well.
    void consoleEditAndSessionEnd_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("editFirst");
        // Four edits in two orders give eight rows. These strings also choose the branch in the
        // test, so both places must agree.
        for (const char *edit : {"credit", "password", "validity", "ticket expiry"}) {
            QTest::addRow("%s, then session end", edit) << QString::fromLatin1(edit) << true;
            QTest::addRow("session end, then %s", edit) << QString::fromLatin1(edit) << false;
        }
    }
    void consoleEditAndSessionEnd() {
        QFETCH(QString, edit);
        QFETCH(bool, editFirst);
        const bool ticket = edit == QLatin1String("ticket expiry");
        // Set before the session starts, because StartSession waits on LiveSession, which needs
        // the id to find the ticket's session.
        if (ticket)
            fTicket = Db()->TicketExists(QStringLiteral("TCK1"));
        StartSession(ticket);
        // Any name not tested here ends in the ticket branch, so a new edit needs a branch of its
        // own.
        auto change = [&] {
            if (edit == QLatin1String("credit"))
                AddCredit();
            else if (edit == QLatin1String("password"))
                RecoverPassword();
            else if (edit == QLatin1String("validity"))
                SetInfinite();
            else
                ResetTicketExpiry();
        };
        // Exactly one of the two calls runs, either while the session is open or after the console
        // has seen it end.
        if (editFirst)
            change();
        EndSession();
        if (!editFirst)
            change();

        if (ticket) {
            // Started at 18 February, so today's day number proves that the restart was kept; both
            // sides are compared as whole days.
            QCOMPARE(Value(QStringLiteral("SELECT ActivationDate FROM tblTickets WHERE Ticket_ID = %1").arg(fTicket)),
                     qint64(Days(kToday)));
            // The session's own fields are written all the same.
            QCOMPARE(Value(QStringLiteral("SELECT UsedFlag FROM tblTickets WHERE Ticket_ID = %1").arg(fTicket)), 1);
            const qint64 credit = Value(QStringLiteral("SELECT Credit FROM tblTickets WHERE Ticket_ID = %1").arg(fTicket));
            QVERIFY2(credit <= 3600 && credit > 3500, qPrintable(QString::number(credit)));
            return;
        }
        // The session writes its remaining credit in all cases. A sold hour must come on top of
        // it, 3600 + 3600 = 7200 less the time used; without a sale the limit is 3600. The margin
        // is just under 100 seconds.
        const qint64 credit = Account("Credit");
        if (edit == QLatin1String("credit"))
            QVERIFY2(credit > 7100 && credit <= 7200, qPrintable(QString::number(credit)));
        else
            QVERIFY2(credit > 3500 && credit <= 3600, qPrintable(QString::number(credit)));
        // Only the edit under test may differ from the start values: the other edits must leave pw
        // and the 30 days as they were.
        QCOMPARE(Text(QStringLiteral("SELECT AccountPassword FROM tblAccounts WHERE Account_ID = %1").arg(fAccount)),
                 edit == QLatin1String("password") ? QStringLiteral("neuf") : QStringLiteral("pw"));
        QCOMPARE(Account("DaysAllowed"), edit == QLatin1String("validity") ? -1 : 30);
        QCOMPARE(Text(QStringLiteral("SELECT FirstName FROM tblAccounts WHERE Account_ID = %1").arg(fAccount)),
                 kLongFirstName);
    }
};

QTEST_MAIN(TestWriteBack)
#include "tst_writeback.moc"
