// The tickets page: its selections, find, details, delete and expiry texts.
#include <QtTest>

#include <QLineEdit>
#include <QTableView>

#include "ServerForm.h"
#include "TabSheetTickets.h"
#include "UserTicketForm.h"
#include "ZYRClientConnection.h"
#include "ZYRConsoleClock.h"
#include "ZYRConsoleRig.h"
#include "ZYRListPageRig.h"
#include "ZYRDataBase.h"
#include "ZYRDateTime.h"
#include "ZYRServerConnection.h"
#include "ZYRUserConnection.h"
#include "ZYRUserSession.h"
#include "ZYRUserTicket.h"

namespace {
using TRig = TZYRListPageRig<TTabSheetTickets>;
// The date that the relative dates below count from. The literal dates in deleteAndExpiry only fit
// when it is 12 January 2027: TEN's 22 January is this day plus 10, so changing the rig's date
// means changing those texts too.
const QDate kToday = TRig::c_Today;
} // namespace

// Each test inserts its tickets straight into the database, runs console actions by name and then
// checks the list, the details window or the stored row. Message boxes are scripted: Expect queues
// a text and an answer before the action that raises the box. Inserting does not load the list, so
// a display action has to run before Shown or Select can see new tickets.
class TestTicketsPage : public QObject {
    Q_OBJECT
    TRig fList;
    // These three pointers are fetched from fList in init and are not deleted here.
    TZYRConsoleRig *fRig = nullptr;
    TfrmServer *fServer = nullptr;
    TTabSheetTickets *fPage = nullptr;
    // Account that owns the tickets inserted without an explicit owner; init has to set it before
    // the first Insert.
    quint32 fOwner = 0;

    // Writes one ticket row and returns its id as looked up by code, or 0 when the insert does not
    // report 1. aActivation is a day number, with 0 for no activation date, and aDays of -1 means
    // the ticket never expires. An aOwner of 0 falls back to fOwner.
    quint32 Insert(const QString &aCode, bool aActive, double aActivation, qint32 aDays, bool aPrinted = false,
                   bool aUsed = false, bool aDeleted = false, quint32 aOwner = 0) {
        // The fixed values matter to the tests: the credit of 3725 is 1 x 3600 + 2 x 60 + 5
        // seconds, shown as 01h02m05s. The hour formula is looked up by name, so init must already
        // have added it. No last use date is written, which is why the details window can show the
        // ticket as unused.
        TZYRDataBase *db = fServer->Console()->DataBase();
        const bool done = db->ExecuteSQLAction(
                              QStringLiteral("INSERT INTO tblTickets (Code, Owner, \"Group\", HourFormulaName, Active, "
                                             "ActivationDate, Cost, CreationDate, Credit, DaysAllowed, PrintFlag, "
                                             "UsedFlag, DeletedFlag) VALUES ('%1', %2, 1, %3, %4, %5, 500, %6, 3725, "
                                             "%7, %8, %9, %10)")
                                  .arg(aCode)
                                  .arg(aOwner ? aOwner : fOwner)
                                  .arg(db->HourFormulaExists(QStringLiteral("Journée")))
                                  .arg(aActive ? 1 : 0)
                                  .arg(aActivation)
                                  .arg(TRig::Days(kToday.addDays(-50)))
                                  .arg(aDays)
                                  .arg(aPrinted ? 1 : 0)
                                  .arg(aUsed ? 1 : 0)
                                  .arg(aDeleted ? 1 : 0)) == 1;
        // The id comes from a second query by code, so codes have to be distinct within a test.
        return done ? db->TicketExists(aCode) : 0;
    }
    // Codes in the order of the list's rows; selections() compares that order as well as the
    // content.
    QStringList Shown() const { return fList.Keys([](const TZYRTicketRow &aRow) { return aRow.Code; }); }
    // Finds the ticket through the codes shown at this moment, so the list must have been filled
    // since the ticket was inserted.
    void Select(const QString &aCode) { TRig::Select(fPage->List(), Shown(), aCode); }

private Q_SLOTS:
    // Runs before each data row too, so tickets of one row are not counted on by the next. The rig
    // must have started before its server and page are fetched.
    void init() {
        QVERIFY(fList.Start());
        fRig = &fList.Rig();
        fServer = fList.Server();
        fPage = fList.Page();
        // Created under the server window, which owns it from here on; detailsShowTheRealOwner
        // finds it again with findChild.
        new TfrmUserTicket(fServer->Console(), fServer);
        // Insert looks this formula up by its name, and the details window is expected to show the
        // same name.
        QVERIFY(fServer->Console()->DataBase()->AddHourFormula(QStringLiteral("Journée"), 1, 0, 7, 23) != 0);
        fOwner = fServer->Console()->DataBase()->AccountExists(TZYRConsoleRig::c_Account);
    }
    // Finish fills the report, which becomes the failure text when it returns false.
    void cleanup() {
        QString report;
        QVERIFY2(fList.Finish(report), qPrintable(report));
    }

    // Each row names a display action and the codes it must leave in the list, in insertion order.
    // The same six tickets serve all rows, so a ticket missing from a row is as much a part of the
    // check as one that is present.
    void selections_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("all") << "ActionDisplayAllTickets" << QStringList{"EXP3", "INF", "UNSOLD", "FRESH", "PRN", "GONE"};
        // Valid leaves out EXP3, whose days have run out, UNSOLD, which is not active, and GONE,
        // which is deleted. A used ticket such as PRN remains valid.
        QTest::newRow("valid") << "ActionDisplayValidTickets" << QStringList{"EXP3", "INF", "FRESH", "PRN"};
        QTest::newRow("deleted") << "ActionDisplayDeletedTickets" << QStringList{"GONE"};
        // The action is run by this exact string, spelling included. Only the print flag counts
        // here, so the unsold and the deleted ticket are listed as well.
        QTest::newRow("non-printed") << "ActionDisplsyNonprintedTickets" << QStringList{"EXP3", "INF", "UNSOLD", "FRESH", "GONE"};
        QTest::newRow("expired") << "ActionDisplayExpiredTickets" << QStringList{"EXP3"};
        QTest::newRow("used") << "ActionDisplayUsedTickets" << QStringList{"PRN"};
    }
    void selections() {
        QFETCH(QString, action);
        QFETCH(QStringList, codes);
        // EXP3 and FRESH sit on either side of the limit. Three days from today - 3 end today,
        // which already counts as expired; three days from today - 2 end tomorrow, so FRESH is
        // still valid.
        Insert(QStringLiteral("EXP3"), true, TRig::Days(kToday.addDays(-3)), 3);
        // Activated 300 days ago, yet valid, because -1 days allowed means no end.
        Insert(QStringLiteral("INF"), true, TRig::Days(kToday.addDays(-300)), -1);
        Insert(QStringLiteral("UNSOLD"), false, 0, 0);
        Insert(QStringLiteral("FRESH"), true, TRig::Days(kToday.addDays(-2)), 3);
        Insert(QStringLiteral("PRN"), true, TRig::Days(kToday), 3, true, true);
        Insert(QStringLiteral("GONE"), false, 0, 3, false, false, true);
        fServer->Console()->Execute(action);
        QCOMPARE(Shown(), codes);
        // The cell texts are checked once, on the row set that holds all six tickets; the row
        // numbers below follow the insertion order, so 0 is EXP3 and 4 is PRN.
        if (QTest::currentDataTag() == QByteArray("all")) {
            const TZYRTicketsModel *m = fPage->Model();
            QCOMPARE(m->data(m->index(0, TZYRTicketsModel::cCredit)).toString(), QStringLiteral("01h02m05s"));
            QCOMPARE(m->data(m->index(1, TZYRTicketsModel::cDaysAllowed)).toString(), QStringLiteral("Infini"));
            QCOMPARE(m->data(m->index(2, TZYRTicketsModel::cActivationDate)).toString(), QStringLiteral("-"));
            QCOMPARE(m->data(m->index(4, TZYRTicketsModel::cPrinted)).toString(), QStringLiteral("Oui"));
        }
    }

    // Covers both ways to search: Yes to the first question asks for a number, No asks for a code,
    // and Cancel ends the search with no further box. The three codes differ in case and in where
    // the letters AB stand, to pin down how a code is matched.
    void find() {
        Insert(QStringLiteral("xyAB01"), true, 0, 3);
        Insert(QStringLiteral("abz"), true, 0, 3);
        Insert(QStringLiteral("AB9"), true, 0, 3);
        // An empty list finds nothing.
        fRig->Messages().Expect(QStringLiteral("recherche par numéro"), QMessageBox::Yes);
        // The list has not been filled yet in this test, so the search fails whatever number is
        // typed.
        fRig->Messages().Expect(QStringLiteral("Entrez le numéro"), QMessageBox::Ok, QStringLiteral("1"));
        fRig->Messages().Expect(QStringLiteral("Le ticket numéro\r\n1\r\nn'a pas été trouvé dans la liste."));
        fServer->Console()->Execute(QStringLiteral("ActionFindTicket"));
        fServer->Console()->Execute(QStringLiteral("ActionDisplayAllTickets"));
        fRig->Messages().Expect(QStringLiteral("recherche par numéro"), QMessageBox::No);
        fRig->Messages().Expect(QStringLiteral("Entrez le code"), QMessageBox::Ok, QStringLiteral("AB"));
        fServer->Console()->Execute(QStringLiteral("ActionFindTicket"));
        // AB picks abz: case is ignored, the first matching row wins over AB9, and xyAB01 is
        // passed over although it contains AB, since the match has to be at the start.
        QCOMPARE(fPage->SelectedTicketID(), fServer->Console()->DataBase()->TicketExists(QStringLiteral("abz")));
        QCOMPARE(fServer->PControl()->currentWidget(), fPage);
        // Kept as text because it is typed into the prompt as the number to find.
        const QString third = QString::number(fServer->Console()->DataBase()->TicketExists(QStringLiteral("AB9")));
        fRig->Messages().Expect(QStringLiteral("recherche par numéro"), QMessageBox::Yes);
        fRig->Messages().Expect(QStringLiteral("Entrez le numéro"), QMessageBox::Ok, third);
        fServer->Console()->Execute(QStringLiteral("ActionFindTicket"));
        QCOMPARE(QString::number(fPage->SelectedTicketID()), third);
        fRig->Messages().Expect(QStringLiteral("recherche par numéro"), QMessageBox::No);
        // All three codes contain a B but none begins with it, so the search must report that
        // nothing was found.
        fRig->Messages().Expect(QStringLiteral("Entrez le code"), QMessageBox::Ok, QStringLiteral("B"));
        fRig->Messages().Expect(QStringLiteral("Le ticket ayant le code\r\nB\r\n"));
        fServer->Console()->Execute(QStringLiteral("ActionFindTicket"));
        fRig->Messages().Expect(QStringLiteral("recherche par numéro"), QMessageBox::Cancel);
        fServer->Console()->Execute(QStringLiteral("ActionFindTicket"));
    }

    // The owner shown must come from the ticket's own account, so this one belongs to an account
    // other than the default owner, with a last and a first name to recognise.
    void detailsShowTheRealOwner() {
        const quint32 living = fRig->AddAccount(QStringLiteral("gerant"), QStringLiteral("x"), TZYRUserRights(),
                                                TZYRConsoleRig::c_Group, QStringLiteral("Moreau"), QStringLiteral("Luc"));
        const quint32 ticket = Insert(QStringLiteral("OWNED"), true, TRig::Days(kToday), 3, false, false, false, living);
        auto *form = fServer->findChild<TfrmUserTicket *>();
        QVERIFY(form->PrepareTicket(ticket));
        QCOMPARE(form->windowTitle(), QStringLiteral("Ticket N°#%1. CODE#OWNED").arg(ticket));
        QCOMPARE(form->findChild<QLineEdit *>(QStringLiteral("EditOwner"))->text(), QStringLiteral("Moreau Luc"));
        QCOMPARE(form->findChild<QLineEdit *>(QStringLiteral("EditHourFormula"))->text(), QStringLiteral("Journée"));
        QCOMPARE(form->findChild<QLineEdit *>(QStringLiteral("EditLastUseDate"))->text(), QStringLiteral("Inutilisé"));
        QCOMPARE(form->findChild<QLineEdit *>(QStringLiteral("EditCredit"))->text(), QStringLiteral("01h02m05s"));
        // Once the account is gone the ticket still refers to it. Preparing the same ticket again
        // must look the owner up anew and show ERROR instead of the earlier name.
        QVERIFY(fServer->Console()->DataBase()->DeleteAccount(living, false));
        QVERIFY(form->PrepareTicket(ticket));
        QCOMPARE(form->findChild<QLineEdit *>(QStringLiteral("EditOwner"))->text(), QStringLiteral("ERROR"));
        form->show();
        TZYRConsoleRig::Screenshot(form, QStringLiteral("ticket-details"));
        form->hide();
        fRig->Messages().Expect(QStringLiteral("Impossible d'afficher ce ticket"));
        // An id beyond the one ticket inserted here, so there is nothing to show: the message
        // appears and the result is 0.
        QCOMPARE(form->ShowTicket(ticket + 100), 0);
    }

    // One ticket list is carried through the whole test, so the steps depend on their order:
    // expiry texts, restart of OLD, deletion of TEN, then the refused deletion of a ticket in use.
    void deleteAndExpiry() {
        Insert(QStringLiteral("UNSOLD"), false, 0, 3);
        Insert(QStringLiteral("INF"), true, TRig::Days(kToday), -1);
        Insert(QStringLiteral("TEN"), true, TRig::Days(kToday), 10);
        Insert(QStringLiteral("OLD"), true, TRig::Days(kToday.addDays(-3)), 3);
        fServer->Console()->Execute(QStringLiteral("ActionDisplayAllTickets"));
        // Nothing is selected after the list is filled, so the action can only ask for a
        // selection.
        fRig->Messages().Expect(QStringLiteral("Veuillez d'abord sélectionner un ticket"));
        fServer->Console()->Execute(QStringLiteral("ActionChangeTicketExpiration"));
        // The end date is the activation day plus the days allowed: TEN gives 12 + 10 = 22
        // January, OLD gives 9 + 3 = 12 January. OLD ends today and is already worded as expired.
        const QList<QPair<const char *, const char *>> texts = {
            {"UNSOLD", "Le ticket:\r\nUNSOLD\r\nn'a pas encore été vendu (activé)"},
            {"INF", "Le ticket:\r\nINF\r\nne s'expirera jamais"},
            {"TEN", "TEN\r\nsera expiré le:\r\nvendredi 22 janvier 2027"},
            {"OLD", "OLD\r\ns'est expiré le:\r\nmardi 12 janvier 2027"}};
        for (const auto &[code, text] : texts) {
            Select(QString::fromLatin1(code));
            // The texts hold accented letters and are decoded as UTF-8; the codes are plain ASCII,
            // so Latin-1 is enough for them.
            fRig->Messages().Expect(QString::fromUtf8(text));
            fServer->Console()->Execute(QStringLiteral("ActionChangeTicketExpiration"));
        }
        // Restart the validity of the old ticket today.
        Select(QStringLiteral("OLD"));
        fRig->Messages().Expect(QStringLiteral("réinitialiser la date d'expiration de ce ticket"), QMessageBox::Yes);
        fRig->Messages().Expect(QStringLiteral("Réinitialisation de la date d'expiration accomplie"));
        fServer->Console()->Execute(QStringLiteral("ActionReinitialiserDateExpirationTicket"));
        // Read back from the database to check what was stored, not what the list shows; the test
        // owns the returned object.
        std::unique_ptr<TZYRUserTicket> t(fServer->Console()->DataBase()->ReadTicket(fServer->Console()->DataBase()->TicketExists(QStringLiteral("OLD"))));
        // The restart stores midnight of today, without a time of day.
        QCOMPARE(t->ActivationDate(), QDateTime(kToday, QTime(0, 0)));

        Select(QStringLiteral("TEN"));
        // Refusing must leave both the ticket and the selection alone, because the second run
        // below deletes TEN without selecting it again.
        fRig->Messages().Expect(QStringLiteral("supprimer le ticket:\r\nTEN"), QMessageBox::No);
        fServer->Console()->Execute(QStringLiteral("ActionDeleteTicket"));
        fRig->Messages().Expect(QStringLiteral("supprimer le ticket:\r\nTEN"), QMessageBox::Yes);
        fRig->Messages().Expect(QStringLiteral("Le ticket \r\nTEN\r\n a été supprimé"));
        fServer->Console()->Execute(QStringLiteral("ActionDeleteTicket"));
        QCOMPARE(fServer->Console()->DataBase()->TicketExists(QStringLiteral("TEN")), 0u);
        // UNSOLD is no longer listed although nobody deleted it: what remains is what the valid
        // selection would show, and OLD belongs to it only since its restart.
        QCOMPARE(Shown(), (QStringList{"INF", "OLD"}));

        // A ticket a workstation is using stays.
        const quint32 busy = Insert(QStringLiteral("BUSY"), true, TRig::Days(kToday), 3);
        // The ticket has to be in real use, so a workstation logs in with it and opens a session.
        // Login and session start reach the console later, hence the waits before going on.
        TZYRClientConnection *ws = fRig->ConnectWorkstation();
        QVERIFY(ws);
        ws->UserConnection()->OpenTicket(QStringLiteral("BUSY"));
        QTRY_VERIFY_WITH_TIMEOUT(ws->UserConnection()->Connected(), 10000);
        QVERIFY(ws->UserConnection()->Session()->Open());
        QTRY_VERIFY_WITH_TIMEOUT(fServer->Console()->ServerConnection()->TicketSessionRunning(busy) > 0, 10000);
        // BUSY was inserted after the list was last filled, so it must be loaded before it can be
        // selected.
        fServer->Console()->Execute(QStringLiteral("ActionDisplayAllTickets"));
        Select(QStringLiteral("BUSY"));
        fRig->Messages().Expect(QStringLiteral("Ce ticket est actuellement en cours d'utilisation"));
        fServer->Console()->Execute(QStringLiteral("ActionDeleteTicket"));
        // The same id as before shows that the row itself stayed.
        QCOMPARE(fServer->Console()->DataBase()->TicketExists(QStringLiteral("BUSY")), busy);
    }
};

QTEST_MAIN(TestTicketsPage)
#include "tst_ticketspage.moc"
