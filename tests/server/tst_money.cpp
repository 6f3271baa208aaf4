// The money pages of the console: price lists, the cash desk with its
// ticket and product sales, and the cancellation of a credit sale.
#include <QtTest>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include "AddCreditForm.h"
#include "TicketsSetupForm.h"
#include "ServerForm.h"
#include "ZYRClientConnection.h"
#include "ZYRCredit.h"
#include "ZYRServerConnection.h"
#include "ZYRUserConnection.h"
#include "ZYRUserSession.h"
#include "TabSheetDatabase.h"
#include "TabSheetReports.h"
#include "TabSheetSells.h"
#include "TabSheetTarifications.h"
#include "ZYRAuctions.h"
#include "ZYRConsoleClock.h"
#include "ZYRConsoleRig.h"
#include "ZYRSqlite.h"
#include "ZYRDataBase.h"
#include "ZYRDateTime.h"
#include "ZYRListViewModel.h"
#include "ZYRMoneyOperations.h"
#include "ZYRPdfTools.h"
#include "ZYRUserAccount.h"
#include "ZYRReportPreview.h"

namespace {
// Drives the price pages, the cash desk and the credit dialog through their widgets and actions,
// then compares what they show with what the database holds. init gives each test and each data
// row a new rig, a console frozen at this time and a logged-in cashier, with the cash desk in
// front. Boxes are scripted: the expected text and answer are queued before the action that shows
// them, and cleanup fails if the script is not done. Many tests write to the tables directly, to
// set up a state or to play another program. The date is a Wednesday, which matters to hour
// formulas.
const QDateTime c_Now(QDate(2027, 3, 10), QTime(10, 0, 0));
}

// The private helpers go through fServer at each call and keep no widget of their own, so they go
// on working after a test replaces the console. Pointers a test has fetched itself belong to the
// old console and have to be fetched again.
class TestMoney : public QObject {
    Q_OBJECT
    std::unique_ptr<TZYRConsoleRig> fRig;
    // Comes from the rig, which makes it and is reset in cleanup; nothing here deletes it. The
    // tests that restart the console assign the new window to it.
    TfrmServer *fServer = nullptr;

    // The console's own connection, not a second one. Temporary tables and triggers exist only on
    // the connection that created them, so a failure meant to hit the console has to be set up
    // through this one. Tests that play another program open their own connection instead.
    TZYRSqlConnection &Sql() { return *fServer->Console()->DataBase()->ADOConnection(); }
    // Reads the first column of the first row and gives -1 when the query returns no row. A test
    // that expects 0 therefore also proves that the row is there, as with the Active flag of a
    // cancelled ticket.
    qint64 Value(const QString &aSql) {
        TZYRSqlStatement st(Sql(), aSql);
        return st.Next() ? st.Int64(0) : -1;
    }
    // Every row of a table as text, to compare before and after.
    QString Dump(const QString &aTable) {
        TZYRSqlStatement st(Sql(), QStringLiteral("SELECT * FROM ") + aTable);
        QString out;
        while (st.Next())
            for (int i = 0; i < 12; ++i)
                out += QStringLiteral("|") + (i < 8 ? st.Text(i) : QString());
        return out;
    }
    // Writes the ticket straight into its table, so no sale is journaled and the till's balance
    // stays as it is, even for a ticket marked as sold. The tests use the returned row number as
    // Ticket_ID. It is read right after the insert, because another insert on the same connection
    // would change it.
    quint32 AddTicket(qint32 aCost, bool aActive = false, bool aUsed = false) {
        TZYRSqlStatement st(Sql(), QStringLiteral("INSERT INTO tblTickets (Code, Cost, Credit, Active, UsedFlag) "
                                                  "VALUES ('AB12', :c, 3600, :a, :u)"));
        st.Bind(":c", aCost).Bind(":a", aActive).Bind(":u", aUsed);
        st.Exec();
        return quint32(Sql().LastInsertRowId());
    }
    // Finds a widget below the main window by type and object name. A wrong name or type gives
    // null, which most callers use without a check. A dialog's widgets are found as well, as long
    // as the dialog is a child of the main window.
    template <class T> T *W(const QString &aName) { return fServer->findChild<T *>(aName); }
    TTabSheetSells *Sells() { return fServer->Console()->Page<TTabSheetSells>(); }
    TZYRMessageScript &Msg() { return fRig->Messages(); }
    // The box appears while the action runs, so its text is queued first. A failed QVERIFY in a
    // helper returns from the helper alone: the calling test goes on, though it is already marked
    // as failed.
    void OpenTill() {
        Msg().Expect(QStringLiteral("Caisse ouverte"));
        fServer->Console()->Execute(QStringLiteral("ActionSellsOpen"));
        QVERIFY(Sells()->TillOpen());
    }
    // Takes text and not a number, so that tests can type "abc" or "-5". The sell and cancel
    // actions work on the ticket checked last, so this call comes before them.
    void CheckTicket(const QString &aNumber) {
        W<QLineEdit>(QStringLiteral("LabeledEditSellsTicketID"))->setText(aNumber);
        fServer->Console()->Execute(QStringLiteral("ActionSellsVerifyTicketCode"));
    }
    // Reuses the dialog if the window already has one, so W finds a single set of widgets with
    // these names. A new one gets the main window as its parent, which both lets W find it and
    // ties its life to the window.
    TfrmAddCredit *CreditDialog() {
        auto *dialog = fServer->findChild<TfrmAddCredit *>();
        return dialog ? dialog : new TfrmAddCredit(fServer->Console(), fServer);
    }
    // The page's list and balance equal a whole read of the till from the
    // database now open.
    void TillShownWhole(const char *aStep) {
        TZYRAuctions *desk = fServer->Console()->Auctions();
        TZYRListViewModel full;
        // A second model filled from the database gives the truth to compare with. The page may
        // have added rows one by one, so equal rows prove that its shortcut and a full read agree,
        // row numbers included.
        QVERIFY(desk->FillListView(full));
        QVERIFY2(Sells()->Operations()->Rows() == full.Rows(), aStep);
        QCOMPARE(Sells()->Balance(), desk->CheckBalance());
        QCOMPARE(W<QLabel>(QStringLiteral("LabelCashTotal"))->text(),
                 QStringLiteral("Votre solde de caisse est actuellement de : %1 F").arg(desk->CheckBalance()));
    }
    // Checks the ticket first, then sells it. The sale's box is queued between the two steps, so
    // the ticket has to be valid and unsold: a box shown by the check itself is not provided for.
    void SellTicket(quint32 aId) {
        CheckTicket(QString::number(aId));
        Msg().Expect(QStringLiteral("Ticket n°%1 vendu").arg(aId));
        fServer->Console()->Execute(QStringLiteral("ActionSellsSellTicket"));
    }
    // Reports previewed since init. It stays at 0 until a till is closed, and a test that installs
    // its own OnPreview leaves it unused.
    int fReports = 0;
    bool Enabled(const char *aAction) { return fServer->Console()->Action(QString::fromLatin1(aAction))->isEnabled(); }

private Q_SLOTS:
    void init() {
        fRig = std::make_unique<TZYRConsoleRig>();
        QVERIFY(fRig->Setup());
        fServer = fRig->CreateServer();
        // Frozen before the login, so that everything the console records from then on carries a
        // known time. Tests move it with Advance, which makes limits such as the ten minutes exact
        // to the second.
        fServer->Console()->Clock()->Freeze(c_Now);
        QVERIFY(fRig->Login());
        // Page 1 is the cash desk.
        fServer->PControl()->setCurrentIndex(1);
        // A till report opens a modal preview: counted here instead.
        fReports = 0;
        // The handler belongs to this console's page: a console created later in a test does not
        // have it, and a till closed there would need it set again.
        fServer->Console()->Page<TTabSheetReports>()->OnPreview = [this](TZYRReportPreview &) { ++fReports; };
    }
    void cleanup() {
        // The script belongs to the rig, so it is read before the rig is reset. If the check fails
        // the function returns here, and the rig goes when init assigns the next one.
        QVERIFY2(Msg().Done(), qPrintable(Msg().Report()));
        fRig.reset();
    }

    void pricesStoredAndShown() {
        auto *page = fServer->Console()->Page<TTabSheetTarifications>();
        page->ButtonFormulaAddClick();
        W<QLineEdit>(QStringLiteral("LabeledEditPricesName"))->setText(QStringLiteral("Semaine"));
        // Day lists count from 0 and the table from 1: index 0 is stored as 1, index 4 as 5, shown
        // again as "Vendredi". Hours are the same in both, so 8 stays 8 and 20 stays 20.
        W<QComboBox>(QStringLiteral("ComboBoxPricesStartDay"))->setCurrentIndex(0);
        W<QComboBox>(QStringLiteral("ComboBoxPricesStartHour"))->setCurrentIndex(8);
        W<QComboBox>(QStringLiteral("ComboBoxPricesEndDay"))->setCurrentIndex(4);
        W<QComboBox>(QStringLiteral("ComboBoxPricesEndHour"))->setCurrentIndex(20);
        Msg().Expect(QStringLiteral("Nouvelle formule horaire ajoutée"));
        page->ButtonFormulaSaveClick();
        TZYRSqlStatement st(Sql(), QStringLiteral("SELECT StartDay, StartHour, EndDay, EndHour FROM tblHourFormulas"));
        QVERIFY(st.Next());
        QCOMPARE(QList<qint64>({st.Int64(0), st.Int64(1), st.Int64(2), st.Int64(3)}), QList<qint64>({1, 8, 5, 20}));
        auto *list = W<QListWidget>(QStringLiteral("ListBoxPricesHoursFormulas"));
        // Spoils the field before the row is selected, so the "20Hr" read below can only come from
        // the stored formula.
        W<QComboBox>(QStringLiteral("ComboBoxPricesEndHour"))->setCurrentIndex(0);
        list->setCurrentRow(0);
        QCOMPARE(W<QComboBox>(QStringLiteral("ComboBoxPricesEndDay"))->currentText(), QStringLiteral("Vendredi"));
        QCOMPARE(W<QComboBox>(QStringLiteral("ComboBoxPricesEndHour"))->currentText(), QStringLiteral("20Hr"));

        // A credit line of 1 h 30 min at 150.
        auto *formula = W<QComboBox>(QStringLiteral("ComboBoxPricesCreditHourFormula"));
        formula->setCurrentIndex(0);
        // The credit lines belong to one formula, so the choice has to be passed on before a line
        // is added. The test calls the handler itself after setting the index.
        page->ComboBoxPricesCreditHourFormulaClick();
        page->ButtonCreditAddClick();
        W<QSpinBox>(QStringLiteral("UpDownPricesCreditHour"))->setValue(1);
        W<QSpinBox>(QStringLiteral("UpDownPricesCreditMinute"))->setValue(30);
        W<QLineEdit>(QStringLiteral("LabeledEditPricesCreditCost"))->setText(QStringLiteral("150"));
        Msg().Expect(QStringLiteral("Nouvelle formule de crédit ajoutée"));
        page->ButtonCreditSaveClick();
        // 1 h 30 min is stored in seconds: 3600 + 30 x 60 = 5400. The list turns it back into
        // hours, minutes and seconds and adds the price.
        QCOMPARE(Value(QStringLiteral("SELECT ValeurCredit FROM tblCreditsTemps")), 5400);
        QCOMPARE(W<QListWidget>(QStringLiteral("ListBoxPricesCredits"))->item(0)->text(), QStringLiteral("01h30m00s - 150"));

        // A product reaches the cash desk's list.
        page->ButtonProductAddClick();
        W<QLineEdit>(QStringLiteral("LabeledEditPricesProductName"))->setText(QStringLiteral("Soda"));
        W<QLineEdit>(QStringLiteral("LabeledEditPricesProductQuantity"))->setText(QStringLiteral("1"));
        W<QLineEdit>(QStringLiteral("LabeledEditPricesProductCost"))->setText(QStringLiteral("150"));
        Msg().Expect(QStringLiteral("Nouveau produit ajouté"));
        page->ButtonProductSaveClick();
        // Nothing refreshes the cash desk by hand here: saving the product is enough for its list
        // to offer it.
        QCOMPARE(W<QComboBox>(QStringLiteral("ComboBoxSellsProductsList"))->itemText(0), QStringLiteral("Soda"));
    }

    // The price lists are read when their page is shown: not at the start,
    // the login or an opening of the database before. Once read, an opening
    // reads them again. The cash desk reads its products when it is shown.
    void priceListsReadWhenShown() {
        TZYRDataBase *db = fServer->Console()->DataBase();
        QVERIFY(db->AddHourFormula(QStringLiteral("Nuit"), 1, 20, 7, 6) != 0);
        QVERIFY(db->AddProduct(QStringLiteral("Soda"), 1, 150) != 0);
        // The console starts again on that file; the same cashier logs in.
        fServer = fRig->CreateServer();
        QVERIFY(fRig->Login());
        // Fetched again, since the pointer above belonged to the console that was just replaced.
        db = fServer->Console()->DataBase();
        auto *page = fServer->Console()->Page<TTabSheetTarifications>();
        auto *formulas = W<QListWidget>(QStringLiteral("ListBoxPricesHoursFormulas"));
        auto *products = W<QListWidget>(QStringLiteral("ListBoxPricesProducts"));
        auto *offered = W<QComboBox>(QStringLiteral("ComboBoxSellsProductsList"));
        // An opening before any price page has been shown: the rows are in the file, and the lists
        // still have to stay empty.
        QVERIFY(db->Open());
        QVERIFY(!page->ListsRead());
        QCOMPARE(formulas->count(), 0);
        QCOMPARE(products->count(), 0);
        QCOMPARE(offered->count(), 0);

        fServer->show();
        // The cash desk fills its own product list when it comes to the front. The price page must
        // not take this as its own showing, so its lists stay unread.
        fServer->PControl()->setCurrentIndex(1);
        QCOMPARE(offered->count(), 1);
        QVERIFY(!page->ListsRead());
        QCOMPARE(formulas->count(), 0);
        // Chooses the prices tab inside the administration pages while the cash desk is still in
        // front. The tab is current but not visible, so nothing may be read; the next step brings
        // the administration page to the front, and that is what triggers the reading.
        fServer->PageControlAdministration()->setCurrentIndex(5);
        QVERIFY(!page->ListsRead());
        fServer->PControl()->setCurrentIndex(5);
        QVERIFY(page->ListsRead());
        QCOMPARE(formulas->count(), 1);
        QCOMPARE(products->count(), 1);

        // Written by another program, seen at the next opening.
        {
            // The block closes this connection before the console opens the file again, so the two
            // rows are written and no lock is left behind.
            TZYRSqlConnection other;
            other.Open(fRig->DataBaseFile(), TZYRConsoleRig::c_DataBasePassword);
            other.Execute(QStringLiteral("INSERT INTO tblHourFormulas (Intitule) VALUES ('Jour')"));
            other.Execute(QStringLiteral("INSERT INTO tblProducts (Name, QuantityPerUnit, UnitCost) VALUES ('Chips', 1, 80)"));
        }
        QVERIFY(db->Open());
        // The entry from before plus the one just written. The page stayed in front, so it is the
        // opening that brings the new rows in, for the cash desk's products too.
        QCOMPARE(formulas->count(), 2);
        QCOMPARE(products->count(), 2);
        QCOMPARE(offered->count(), 2);
        fServer->hide();
    }

    // A refresh keeps the entry chosen in each list while it is there and
    // shows it as read now; an entry gone takes its details with it; a group
    // in edit mode keeps what is typed.
    void priceRefreshKeepsTheChoice() {
        TZYRDataBase *db = fServer->Console()->DataBase();
        auto *page = fServer->Console()->Page<TTabSheetTarifications>();
        for (const char *name : {"A", "B", "C"})
            QVERIFY(db->AddHourFormula(QString::fromLatin1(name), 1, 8, 5, 20) != 0);
        // The credit lines are stored under the formula's number, so the name is turned into its
        // number first.
        const quint32 b = db->HourFormulaExists(QStringLiteral("B"));
        QVERIFY(db->AddCreditLine(b, 3600, 100) != 0);
        QVERIFY(db->AddCreditLine(b, 7200, 180) != 0);
        QVERIFY(db->AddProduct(QStringLiteral("Chips"), 1, 50) != 0);
        QVERIFY(db->AddProduct(QStringLiteral("Soda"), 1, 150) != 0);
        // The price page is not in front in this test, so its lists are read by hand. Without this
        // there would be no rows to select below.
        page->ReadLists();
        auto *formulas = W<QListWidget>(QStringLiteral("ListBoxPricesHoursFormulas"));
        auto *creditFormula = W<QComboBox>(QStringLiteral("ComboBoxPricesCreditHourFormula"));
        auto *credits = W<QListWidget>(QStringLiteral("ListBoxPricesCredits"));
        auto *products = W<QListWidget>(QStringLiteral("ListBoxPricesProducts"));
        auto *offered = W<QComboBox>(QStringLiteral("ComboBoxSellsProductsList"));
        // The second entry is chosen in each list, not the first: a refresh that fell back to the
        // first row would be caught by the comparisons of row 1 further down.
        formulas->setCurrentRow(1);
        creditFormula->setCurrentIndex(1);
        page->ComboBoxPricesCreditHourFormulaClick();
        QCOMPARE(credits->count(), 2);
        credits->setCurrentRow(1);
        products->setCurrentRow(1);
        offered->setCurrentIndex(1);
        Sells()->ComboBoxSellsProductsListClick();
        {
            TZYRSqlConnection other;
            other.Open(fRig->DataBaseFile(), TZYRConsoleRig::c_DataBasePassword);
            other.Execute(QStringLiteral("UPDATE tblHourFormulas SET EndHour = 22 WHERE Intitule = 'B'"));
            other.Execute(QStringLiteral("UPDATE tblCreditsTemps SET Cout = 200 WHERE ValeurCredit = 7200"));
            other.Execute(QStringLiteral("UPDATE tblProducts SET UnitCost = 175 WHERE Name = 'Soda'"));
        }
        QVERIFY(db->Open());
        QCOMPARE(formulas->currentRow(), 1);
        QCOMPARE(W<QLineEdit>(QStringLiteral("LabeledEditPricesName"))->text(), QStringLiteral("B"));
        QCOMPARE(W<QComboBox>(QStringLiteral("ComboBoxPricesEndHour"))->currentText(), QStringLiteral("22Hr"));
        QCOMPARE(creditFormula->currentText(), QStringLiteral("B"));
        QCOMPARE(credits->currentRow(), 1);
        QCOMPARE(W<QSpinBox>(QStringLiteral("UpDownPricesCreditHour"))->value(), 2);
        QCOMPARE(W<QLineEdit>(QStringLiteral("LabeledEditPricesCreditCost"))->text(), QStringLiteral("200"));
        QCOMPARE(products->currentRow(), 1);
        QCOMPARE(W<QLineEdit>(QStringLiteral("LabeledEditPricesProductCost"))->text(), QStringLiteral("175"));
        QCOMPARE(offered->currentText(), QStringLiteral("Soda"));
        // The cash desk keeps its own copy of the chosen product's price on display, so it has to
        // follow the refresh as well.
        QCOMPARE(W<QLabel>(QStringLiteral("StaticTextSellsProductUnitCost"))->text(), QStringLiteral("175 F"));

        // A product being added keeps what is typed; the product chosen,
        // deleted meanwhile, leaves the list and the cash desk's choice.
        page->ButtonProductAddClick();
        W<QLineEdit>(QStringLiteral("LabeledEditPricesProductName"))->setText(QStringLiteral("Jus"));
        QVERIFY(db->DeleteProduct(QStringLiteral("Soda")));
        fServer->Console()->Execute(QStringLiteral("ActionPricesRefreshProducts"));
        QCOMPARE(W<QLineEdit>(QStringLiteral("LabeledEditPricesProductName"))->text(), QStringLiteral("Jus"));
        // The choice and the typed text are separate: Soda is gone from the list, so nothing is
        // selected, while the name being typed for the new product stays.
        QCOMPARE(products->currentRow(), -1);
        QCOMPARE(offered->currentIndex(), -1);
        page->ButtonProductCancelClick();
        // Cancelling goes back to the details of the selected product. None is selected any more,
        // so the field is empty and not filled with the deleted Soda.
        QCOMPARE(W<QLineEdit>(QStringLiteral("LabeledEditPricesProductName"))->text(), QString());

        // The formula chosen for the credit lines deleted: its lines go.
        Msg().Expect(QStringLiteral("Voulez vous supprimer cette fomule horaire"), QMessageBox::Yes);
        Msg().Expect(QStringLiteral("Formule supprimée"));
        // B is still the selected formula and also the one chosen for the credit lines. Its
        // deletion therefore has to clear both groups: three formulas become two, no row is
        // selected, and the two credit lines and their price field go.
        page->ButtonFormulaDeleteClick();
        QCOMPARE(formulas->count(), 2);
        QCOMPARE(formulas->currentRow(), -1);
        QCOMPARE(W<QLineEdit>(QStringLiteral("LabeledEditPricesName"))->text(), QString());
        QCOMPARE(creditFormula->currentIndex(), -1);
        QCOMPARE(credits->count(), 0);
        QCOMPARE(W<QLineEdit>(QStringLiteral("LabeledEditPricesCreditCost"))->text(), QString());
    }

    // In each row one thing is wrong and the rest of the form is valid, so the answer can only
    // come from the named field. The kind tells priceRefusals which field gets the value.
    void priceRefusals_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("answer");
        QTest::newRow("credit price abc") << "credit" << "abc" << "Cout du crédit temps incorrect";
        QTest::newRow("credit price negative") << "credit" << "-5" << "Cout du crédit temps incorrect";
        QTest::newRow("credit without formula") << "credit-noformula" << "10" << "Aucune formule sélectionnée";
        QTest::newRow("product cost abc") << "product-cost" << "abc" << "Erreur:\r\n'abc'";
        QTest::newRow("product cost negative") << "product-cost" << "-1" << "ajout du produit";
        QTest::newRow("product quantity negative") << "product-quantity" << "-1" << "ajout du produit";
        QTest::newRow("product name taken") << "product-name" << "Soda" << "ajout du produit";
    }
    void priceRefusals() {
        QFETCH(QString, kind);
        QFETCH(QString, value);
        QFETCH(QString, answer);
        // A formula to attach credit lines to, and the product whose name the last row tries to
        // take again.
        QVERIFY(fServer->Console()->DataBase()->AddHourFormula(QStringLiteral("Tout"), 1, 0, 7, 23) != 0);
        QVERIFY(fServer->Console()->DataBase()->AddProduct(QStringLiteral("Soda"), 1, 100) != 0);
        auto *page = fServer->Console()->Page<TTabSheetTarifications>();
        fServer->Console()->Execute(QStringLiteral("ActionInitPriceSetup"));
        // Taken after the setup rows are in, so the comparison at the end covers just what the
        // refused save might have written.
        const QString before = Dump(QStringLiteral("tblCreditsTemps")) + Dump(QStringLiteral("tblProducts"));
        Msg().Expect(answer);
        if (kind.startsWith(QStringLiteral("credit"))) {
            // Index 0 is the formula added above; -1 leaves none chosen, for the row that tests
            // exactly this. Its price of 10 is valid, so the price cannot be the reason for the
            // refusal.
            W<QComboBox>(QStringLiteral("ComboBoxPricesCreditHourFormula"))->setCurrentIndex(kind == "credit" ? 0 : -1);
            page->ButtonCreditAddClick();
            W<QSpinBox>(QStringLiteral("UpDownPricesCreditHour"))->setValue(1);
            W<QLineEdit>(QStringLiteral("LabeledEditPricesCreditCost"))->setText(value);
            page->ButtonCreditSaveClick();
        } else {
            page->ButtonProductAddClick();
            W<QLineEdit>(QStringLiteral("LabeledEditPricesProductName"))
                ->setText(kind == "product-name" ? value : QStringLiteral("Chips"));
            W<QLineEdit>(QStringLiteral("LabeledEditPricesProductQuantity"))
                ->setText(kind == "product-quantity" ? value : QStringLiteral("1"));
            W<QLineEdit>(QStringLiteral("LabeledEditPricesProductCost"))
                ->setText(kind == "product-cost" ? value : QStringLiteral("10"));
            page->ButtonProductSaveClick();
        }
        QCOMPARE(Dump(QStringLiteral("tblCreditsTemps")) + Dump(QStringLiteral("tblProducts")), before);
    }

    void ticketStates_data() {
        QTest::addColumn<QString>("number");   // "#" is the ticket's ID
        QTest::addColumn<int>("state");        // 0 none, 1 unsold, 2 sold unused, 3 sold used
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("sell");
        QTest::addColumn<bool>("cancel");
        QTest::newRow("unsold") << "#" << 1 << "" << true << false;
        QTest::newRow("sold unused") << "#" << 2 << "" << false << true;
        QTest::newRow("sold used") << "#" << 3 << "" << false << false;
        QTest::newRow("missing") << "999" << 0 << "Le code de ticket entré est introuvable" << false << false;
        QTest::newRow("abc") << "abc" << 0 << "Le code de ticket entré n'est pas valide" << false << false;
        QTest::newRow("zero") << "0" << 0 << "Le code de ticket entré n'est pas valide" << false << false;
        QTest::newRow("negative") << "-5" << 0 << "Le code de ticket entré n'est pas valide" << false << false;
    }
    void ticketStates() {
        QFETCH(QString, number);
        QFETCH(int, state);
        QFETCH(QString, box);
        QFETCH(bool, sell);
        QFETCH(bool, cancel);
        OpenTill();
        // State 1 gives a ticket neither sold nor used, 2 a sold one, 3 one both sold and used.
        // State 0 also adds an unsold ticket, but the number typed then is another one, so the
        // refusal does not come from an empty table.
        const quint32 id = AddTicket(500, state >= 2, state == 3);
        if (!box.isEmpty())
            Msg().Expect(box);
        CheckTicket(number == "#" ? QString::number(id) : number);
        QCOMPARE(Enabled("ActionSellsSellTicket"), sell);
        QCOMPARE(Enabled("ActionSellsCancelTicketSell"), cancel);
        // An accepted ticket locks the number field and offers the reset; a refused number leaves
        // the field open to be corrected and offers no action. The same condition therefore drives
        // both checks, with opposite signs.
        QCOMPARE(Enabled("ActionSellsResetTicketSell"), box.isEmpty());
        QCOMPARE(W<QLineEdit>(QStringLiteral("LabeledEditSellsTicketID"))->isEnabled(), !box.isEmpty());
        if (!box.isEmpty())
            QCOMPARE(Msg().Shown().last().Caption, QStringLiteral("Varentis Zentora 2"));
    }

    void sellCancelAndClose() {
        OpenTill();
        const quint32 id = AddTicket(500);
        CheckTicket(QString::number(id));
        Msg().Expect(QStringLiteral("Ticket n°%1 vendu").arg(id));
        fServer->Console()->Execute(QStringLiteral("ActionSellsSellTicket"));
        QCOMPARE(Value(QStringLiteral("SELECT Active FROM tblTickets WHERE Ticket_ID = %1").arg(id)), 1);
        QCOMPARE(Sells()->Operations()->Count(), 1);
        QCOMPARE(Sells()->Operations()->Row(0).SubItems.value(3), QStringLiteral("Ticket N°%1").arg(id));
        QCOMPARE(W<QLabel>(QStringLiteral("LabelCashTotal"))->text(),
                 QStringLiteral("Votre solde de caisse est actuellement de : 500 F"));

        // Used by a workstation between the check and the cancellation: refused.
        CheckTicket(QString::number(id));
        QVERIFY(Enabled("ActionSellsCancelTicketSell"));
        // The flag changes in the table after the check, so the page still offers the
        // cancellation. The refusal has to come from reading the ticket again when the action
        // runs, and the journal row has to survive it.
        Sql().Execute(QStringLiteral("UPDATE tblTickets SET UsedFlag = 1 WHERE Ticket_ID = %1").arg(id));
        Msg().Expect(QStringLiteral("vérifiez que le ticket n'a pas encore été utilisé"));
        fServer->Console()->Execute(QStringLiteral("ActionSellsCancelTicketSell"));
        QCOMPARE(Value(QStringLiteral("SELECT count(*) FROM tblOperations")), 1);

        // With the flag back at 0 the same cancellation passes, without a new check of the ticket:
        // the refusal above has kept the ticket current on the page.
        Sql().Execute(QStringLiteral("UPDATE tblTickets SET UsedFlag = 0 WHERE Ticket_ID = %1").arg(id));
        Msg().Expect(QStringLiteral("Vente du ticket n°%1 annulée").arg(id));
        fServer->Console()->Execute(QStringLiteral("ActionSellsCancelTicketSell"));
        // A cancelled sale is removed from the journal, not balanced by a second row, and the
        // ticket can be sold again since Active is back at 0.
        QCOMPARE(Value(QStringLiteral("SELECT count(*) FROM tblOperations")), 0);
        QCOMPARE(Value(QStringLiteral("SELECT Active FROM tblTickets WHERE Ticket_ID = %1").arg(id)), 0);
        QCOMPARE(W<QLabel>(QStringLiteral("LabelCashTotal"))->text(),
                 QStringLiteral("Votre solde de caisse est actuellement de : 0 F"));

        // A product order: 3 x 150.
        QVERIFY(fServer->Console()->DataBase()->AddProduct(QStringLiteral("Soda"), 1, 150) != 0);
        fServer->Console()->Execute(QStringLiteral("ActionPricesRefreshProducts"));
        auto *products = W<QComboBox>(QStringLiteral("ComboBoxSellsProductsList"));
        products->setCurrentIndex(0);
        Sells()->ComboBoxSellsProductsListClick();
        // The negative quantity is refused before anything joins the order; the next try with 3
        // therefore gives the first line of the list, 3 x 150 = 450.
        W<QLineEdit>(QStringLiteral("LabeledEditSellsProductQuantity"))->setText(QStringLiteral("-2"));
        Msg().Expect(QStringLiteral("Quantité incorrecte"));
        Sells()->ButtonSellsAddItemClick();
        W<QLineEdit>(QStringLiteral("LabeledEditSellsProductQuantity"))->setText(QStringLiteral("3"));
        Msg().Expect(QStringLiteral("Produit ajouté à la commande"));
        Sells()->ButtonSellsAddItemClick();
        QCOMPARE(W<QListWidget>(QStringLiteral("ListBoxSellsProductCommand"))->item(0)->text(),
                 QStringLiteral("Soda | 3 | 450 F"));
        Msg().Expect(QStringLiteral("Commande traitée"));
        Sells()->ButtonSellsProductSellClick();
        // The cancelled ticket left the journal empty, so the one row read here is the order.
        QCOMPARE(Value(QStringLiteral("SELECT Solde FROM tblOperations")), 450);

        // Closed: the cash desk takes nothing more.
        Msg().Expect(QStringLiteral("Voulez vous fermer la caisse "), QMessageBox::Yes);
        Msg().Expect(QStringLiteral("Caisse fermée"));
        fServer->Console()->Execute(QStringLiteral("ActionSellsClose"));
        QVERIFY(!Sells()->TillOpen());
        QCOMPARE(fReports, 1);
        QVERIFY(!fServer->Console()->Auctions()->Ok());
        QCOMPARE(W<QLabel>(QStringLiteral("LabelCashTotal"))->text(), QStringLiteral("Votre caisse est fermée"));
        QVERIFY(!Enabled("ActionSellsVerifyTicketCode"));
        QVERIFY(Enabled("ActionSellsOpen"));
        // The actions are disabled, but code can still call the desk directly. A closed till has
        // to answer with an exception, so that no sale is recorded without a till.
        QVERIFY_THROWS_EXCEPTION(EZYRAuctionsError, fServer->Console()->Auctions()->AddTicketCredit(id, 10, 60));
    }

    // The order is 3 x 200 = 600. A discount of 1000 is above it and refused, 600 brings the total
    // to exactly 0 and is still a sale, 400 leaves 200 to pay. The limit itself is thus allowed.
    void discountAgainstSubTotal_data() {
        QTest::addColumn<int>("discount");
        QTest::addColumn<bool>("sold");
        QTest::newRow("above") << 1000 << false;
        QTest::newRow("equal") << 600 << true;
        QTest::newRow("below") << 400 << true;
    }
    void discountAgainstSubTotal() {
        QFETCH(int, discount);
        QFETCH(bool, sold);
        OpenTill();
        QVERIFY(fServer->Console()->DataBase()->AddProduct(QStringLiteral("Soda"), 1, 200) != 0);
        fServer->Console()->Execute(QStringLiteral("ActionPricesRefreshProducts"));
        W<QComboBox>(QStringLiteral("ComboBoxSellsProductsList"))->setCurrentIndex(0);
        Sells()->ComboBoxSellsProductsListClick();
        W<QLineEdit>(QStringLiteral("LabeledEditSellsProductQuantity"))->setText(QStringLiteral("3"));
        Msg().Expect(QStringLiteral("Produit ajouté à la commande"));
        Sells()->ButtonSellsAddItemClick();
        W<QLineEdit>(QStringLiteral("EditSellsDiscount"))->setText(QString::number(discount));
        // The typed text reaches the order through this handler, so it is called before the sale
        // as if the user had left the field.
        Sells()->EditSellsDiscountExit();
        auto *balance = W<QLabel>(QStringLiteral("LabelCashTotal"));
        const QString before = balance->text();

        Msg().Expect(sold ? QStringLiteral("Commande traitée") : QStringLiteral("dépasse le sous total"));
        Sells()->ButtonSellsProductSellClick();
        QCOMPARE(Value(QStringLiteral("SELECT count(*) FROM tblOperations")), sold ? 1 : 0);
        // The balance is asked of the desk and not read from the label: 600 - 600 = 0 and 600 -
        // 400 = 200 for the sales, 0 for the refused one, where the till is still empty.
        QCOMPARE(fServer->Console()->Auctions()->CheckBalance(), sold ? 600 - discount : 0);
        if (sold) {
            QCOMPARE(Value(QStringLiteral("SELECT Solde FROM tblOperations")), 600 - discount);
            QCOMPARE(fServer->Console()->SellCommand()->Count(), 0);
        } else {
            QCOMPARE(Msg().Shown().last().Icon, ZYRMessages::miWarning);
            // The warning quotes the discount, so the cashier sees which figure to change.
            QVERIFY(Msg().Shown().last().Text.contains(QStringLiteral("1000 F")));
            QCOMPARE(balance->text(), before);
            QCOMPARE(Sells()->Operations()->Count(), 0);
            QCOMPARE(fServer->Console()->SellCommand()->Count(), 1); // the order is kept to be mended
        }
    }

    // "Remise" -100 on a 200 F order is refused like a text that is not a
    // number: the discount keeps its value, and a sale's total stays
    // between 0 and its sub-total.
    void negativeDiscountRefused() {
        OpenTill();
        QVERIFY(fServer->Console()->DataBase()->AddProduct(QStringLiteral("Soda"), 1, 200) != 0);
        fServer->Console()->Execute(QStringLiteral("ActionPricesRefreshProducts"));
        W<QComboBox>(QStringLiteral("ComboBoxSellsProductsList"))->setCurrentIndex(0);
        Sells()->ComboBoxSellsProductsListClick();
        W<QLineEdit>(QStringLiteral("LabeledEditSellsProductQuantity"))->setText(QStringLiteral("1"));
        Msg().Expect(QStringLiteral("Produit ajouté à la commande"));
        Sells()->ButtonSellsAddItemClick();
        auto *discount = W<QLineEdit>(QStringLiteral("EditSellsDiscount"));
        auto *total = W<QLabel>(QStringLiteral("StaticTextSellsProductTotal"));
        TZYRSellCommand *order = fServer->Console()->SellCommand();
        // A valid discount comes first, 200 - 50 = 150, so that the refusal below has a value to
        // fall back on.
        discount->setText(QStringLiteral("50"));
        Sells()->EditSellsDiscountExit();
        QCOMPARE(total->text(), QStringLiteral("150 F"));

        discount->setText(QStringLiteral("-100"));
        Msg().Expect(QStringLiteral("Remise incorrecte"));
        Sells()->EditSellsDiscountExit();
        QCOMPARE(Msg().Shown().last().Text, QStringLiteral("Remise incorrecte"));
        // Both the order and the total on the page have to keep the earlier discount. Taking the
        // -100 would have raised the total to 300.
        QCOMPARE(order->Discount(), 50);
        QCOMPARE(total->text(), QStringLiteral("150 F"));

        // Set behind the field's back, it is refused at the sale: nothing journaled.
        order->SetDiscount(-100);
        Msg().Expect(QStringLiteral("Remise incorrecte"));
        Sells()->ButtonSellsProductSellClick();
        // The second barrier: the sale checks the discount again, whatever the field did, and
        // leaves both the journal and the order as they were.
        QCOMPARE(Value(QStringLiteral("SELECT count(*) FROM tblOperations")), 0);
        QCOMPARE(order->Count(), 1);

        // The order was kept, so mending the discount is enough to sell it: 200 - 50 = 150 in the
        // journal.
        order->SetDiscount(50);
        Msg().Expect(QStringLiteral("Commande traitée"));
        Sells()->ButtonSellsProductSellClick();
        QCOMPARE(Value(QStringLiteral("SELECT Solde FROM tblOperations")), 150);
    }

    // After every operation the operations list and the balance are exactly
    // what a full read of the till shows, whether the page added the new
    // rows alone (sales, credits) or read the till again (cancellations).
    void tillViewFollowsOperations() {
        TZYRDataBase *db = fServer->Console()->DataBase();
        // The formula runs from day 1, hour 0 to day 7, hour 23, so the dialog offers it whatever
        // the time of the test.
        const quint32 tout = db->AddHourFormula(QStringLiteral("Tout"), 1, 0, 7, 23);
        QVERIFY(db->AddCreditLine(tout, 3600, 500) != 0);
        QVERIFY(db->AddProduct(QStringLiteral("Soda"), 1, 150) != 0);
        fServer->Console()->Execute(QStringLiteral("ActionPricesRefreshProducts"));
        OpenTill();
        TZYRAuctions *desk = fServer->Console()->Auctions();
        auto *balance = W<QLabel>(QStringLiteral("LabelCashTotal"));
        int step = 0;
        // Counts its calls, so a failure names the step it belongs to. As a lambda it returns
        // alone when a check fails, and the later steps still run.
        auto same = [&] {
            ++step;
            TZYRListViewModel full;
            QVERIFY(desk->FillListView(full));
            QVERIFY2(Sells()->Operations()->Rows() == full.Rows(), qPrintable(QStringLiteral("step %1").arg(step)));
            QCOMPARE(balance->text(), QStringLiteral("Votre solde de caisse est actuellement de : %1 F")
                                          .arg(desk->CheckBalance()));
            QCOMPARE(Sells()->Balance(), desk->CheckBalance());
        };
        auto sellTicket = [&](quint32 aId) {
            CheckTicket(QString::number(aId));
            Msg().Expect(QStringLiteral("Ticket n°%1 vendu").arg(aId));
            fServer->Console()->Execute(QStringLiteral("ActionSellsSellTicket"));
        };
        auto *dialog = CreditDialog();
        // Follows the order the dialog needs: user and mode first, then FormActivate, which lists
        // the formulas valid now, then a formula, then RefreshCredits, which lists the lines of
        // that formula, and last the line itself. Index 1 is the account in the first list and the
        // bonus in the second. The answer differs: only a paid credit mentions the 10 minutes.
        auto credit = [&](bool aBonus, const QString &aAnswer) {
            W<QComboBox>(QStringLiteral("ComboBoxUser"))->setCurrentIndex(1);
            W<QComboBox>(QStringLiteral("ComboBoxMode"))->setCurrentIndex(aBonus ? 1 : 0);
            dialog->FormActivate();
            W<QLineEdit>(QStringLiteral("LabeledEditAccountName"))->setText(TZYRConsoleRig::c_Account);
            W<QComboBox>(QStringLiteral("ComboBoxHourFormula"))->setCurrentIndex(0);
            dialog->RefreshCredits();
            W<QComboBox>(QStringLiteral("ComboBoxCredit"))->setCurrentIndex(0);
            Msg().Expect(aAnswer);
            dialog->ButtonExecuteClick();
        };

        const quint32 first = AddTicket(500);
        const quint32 second = AddTicket(300);
        sellTicket(first);
        same();
        sellTicket(second);
        same();
        W<QComboBox>(QStringLiteral("ComboBoxSellsProductsList"))->setCurrentIndex(0);
        Sells()->ComboBoxSellsProductsListClick();
        W<QLineEdit>(QStringLiteral("LabeledEditSellsProductQuantity"))->setText(QStringLiteral("2"));
        Msg().Expect(QStringLiteral("Produit ajouté à la commande"));
        Sells()->ButtonSellsAddItemClick();
        Msg().Expect(QStringLiteral("Commande traitée"));
        Sells()->ButtonSellsProductSellClick();
        same();
        credit(false, QStringLiteral("Compte utilisateur crédité, notez que vous avez 10 minutes"));
        same();
        credit(true, QStringLiteral("Compte utilisateur crédité"));
        same();
        // Two tickets, the product order and the paid credit make 4. The bonus brings no money in,
        // so it adds no row to the till.
        QCOMPARE(Sells()->Operations()->Count(), 4);

        // A row the same cashier wrote from another console, and one of
        // another cashier: the next refresh shows the first only.
        const quint32 cashier = fServer->Console()->ServerAccount()->AccountID();
        // Both rows are written past the page, which knows nothing of them until its next refresh.
        // The second one belongs to the number after this cashier's; its 9000 would stand out in
        // the balance if it were counted.
        TZYRSqlStatement other(Sql(), QStringLiteral("INSERT INTO tblOperations (DateOperation, CodeRubrique, Intitule, "
                                                     "Solde, Employe) VALUES (:d, '0201', 'Chips', :s, :e)"));
        other.Bind(":d", c_Now).Bind(":s", 70).Bind(":e", cashier);
        other.Exec();
        other.Reset();
        other.Bind(":s", 9000).Bind(":e", cashier + 1);
        other.Exec();
        const quint32 third = AddTicket(250);
        sellTicket(third);
        same();
        // 4 rows, plus the Chips row found on the way, plus the ticket just sold. The sale alone
        // is announced to the page, so the refresh after it has to pick up the other row too.
        QCOMPARE(Sells()->Operations()->Count(), 6);

        // Cancellations: a ticket sale, then the credit sale.
        CheckTicket(QString::number(second));
        Msg().Expect(QStringLiteral("Vente du ticket n°%1 annulée").arg(second));
        fServer->Console()->Execute(QStringLiteral("ActionSellsCancelTicketSell"));
        same();
        int row = -1;
        // Looks for the credit sale by its code in the second column, since its place in the list
        // depends on the rows around it.
        for (int i = 0; i < Sells()->Operations()->Count(); ++i)
            if (Sells()->Operations()->Row(i).SubItems.value(1) == QStringLiteral("0101"))
                row = i;
        QVERIFY(row >= 0);
        W<QTableView>(QStringLiteral("ListViewSellsHistoricDisplay"))->selectRow(row);
        Msg().Expect(QStringLiteral("Souhaitez-vous supprimer cette opération ?"), QMessageBox::Yes);
        Msg().Expect(QStringLiteral("Opération annulée"));
        // Stands for the Delete key on the selected row, which is how a cashier cancels an
        // operation from the list.
        Sells()->ListViewSellsHistoricDisplayKeyUp(Qt::Key_Delete);
        same();

        // Numbers go on after a full read.
        const quint32 fourth = AddTicket(120);
        sellTicket(fourth);
        same();
        // 6 rows less the two cancelled, plus the last ticket. The numbers shown are places in the
        // list, not journal keys, so the last row has to read 5 and leave no gap.
        QCOMPARE(Sells()->Operations()->Count(), 5);
        QCOMPARE(Sells()->Operations()->Rows().last().SubItems.value(0), QStringLiteral("5"));
        // The 300 here is the order of two Sodas at 150, as the ticket of 300 was cancelled;
        // likewise the credit of 500 is gone and the first ticket's 500 remains. With the Chips
        // and the last two tickets this makes 1240.
        QCOMPARE(desk->CheckBalance(), 500 + 300 + 70 + 250 + 120);
    }

    // Journal rows the till shows, deleted or changed by another program
    // writing to the database: the next refresh equals a whole read, and
    // the list goes on from there.
    void tillRefreshSeesOtherWriters_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("rows"); // shown at the end
        // Two tickets are sold before the change and one after. Deleting one leaves 1 + 1 = 2
        // rows, changing one leaves 2 + 1 = 3.
        QTest::newRow("row deleted") << "DELETE FROM tblOperations WHERE Solde = 300" << 2;
        QTest::newRow("row changed") << "UPDATE tblOperations SET Solde = 200 WHERE Solde = 300" << 3;
        // The new key is one below the smallest, so a refresh that only looks for keys above the
        // last one shown would miss it. In SQLite the other columns of a min() query come from the
        // row holding the minimum, so the date and the cashier match the first sale. 2 + 1 + 1 = 4
        // rows.
        QTest::newRow("row added before the last") << "INSERT INTO tblOperations (Operation_id, DateOperation, "
                                                       "CodeRubrique, Solde, Employe) SELECT min(Operation_id) - 1, "
                                                       "DateOperation, '0201', 70, Employe FROM tblOperations"
                                                    << 4;
    }
    void tillRefreshSeesOtherWriters() {
        QFETCH(QString, sql);
        QFETCH(int, rows);
        OpenTill();
        const quint32 first = AddTicket(500), second = AddTicket(300), third = AddTicket(250);
        SellTicket(first);
        SellTicket(second);
        TillShownWhole("sold");
        {
            TZYRSqlConnection other;
            other.Open(fRig->DataBaseFile(), TZYRConsoleRig::c_DataBasePassword);
            // Exactly one row has to be touched; a statement that hit nothing would let the rest
            // of the test pass without testing anything.
            QCOMPARE(other.Execute(sql), 1u);
        }
        Sells()->RefreshTillView();
        TillShownWhole("refreshed");
        // A sale after the refresh shows that the list goes on from the right place: a stale
        // position would repeat a row or skip one.
        SellTicket(third);
        TillShownWhole("sold after");
        QCOMPARE(Sells()->Operations()->Count(), rows);
    }

    // A backup restored with the till open: the page shows the restored
    // file's till at once (the later sale gone), and a sale made after the
    // restore joins it with the right balance.
    void restoreWithTillOpen() {
        auto *database = fServer->Console()->Page<TTabSheetDatabase>();
        const QString copy = fRig->Home() + QStringLiteral("/copie.mdb");
        OpenTill();
        // All three tickets are written before the backup, so the third one is still there to be
        // sold after the restore.
        const quint32 first = AddTicket(500), second = AddTicket(300), third = AddTicket(250);
        SellTicket(first);
        // The path is the answer to the file prompt; the second box then has to repeat it.
        Msg().Expect(QStringLiteral(""), QMessageBox::Ok, copy);
        Msg().Expect(QStringLiteral("Base de données restaurée avec succès sous le nom :\r\n") + copy);
        database->ButtonAdminSaveDBClick();
        SellTicket(second);
        TillShownWhole("sold after the backup");
        // 500 from before the backup and 300 from after it. The 300 is what the restore has to
        // take away.
        QCOMPARE(Sells()->Balance(), 800);

        Msg().Expect(QStringLiteral("restauration de la base de données zyr"), QMessageBox::Ok, copy);
        Msg().Expect(QStringLiteral("Souhaitez vous restaurer"), QMessageBox::Yes);
        Msg().Expect(QStringLiteral("Base de données restaurée avec succès"));
        database->ButtonAdminRestoreDBClick();
        QVERIFY(Sells()->TillOpen());
        TillShownWhole("restored");
        // The restored file holds the till as it was at the backup: open, with one sale. The page
        // has to show this without a new login.
        QCOMPARE(Sells()->Operations()->Count(), 1);
        QCOMPARE(Sells()->Balance(), 500);

        SellTicket(third);
        TillShownWhole("sold after the restore");
        QCOMPARE(Sells()->Operations()->Count(), 2);
        // 500 + 250. A balance still kept from before the restore would give 1050.
        QCOMPARE(Sells()->Balance(), 750);
    }

    // A copy restored while a till is open that the copy does not hold: the
    // cash desk follows the copy. With no till of the cashier open there,
    // the till is closed, the cashier told once, and nothing more is
    // recorded until a till is opened; with another till of the cashier
    // open there, that one goes on. Either way the till then closes without
    // error and the sales made after the restore are in the file.
    void restoreOlderThanTheTill_data() {
        QTest::addColumn<bool>("tillInCopy");
        QTest::newRow("no till in the copy") << false;
        QTest::newRow("another till open in the copy") << true;
    }
    void restoreOlderThanTheTill() {
        QFETCH(bool, tillInCopy);
        TZYRConsole *console = fServer->Console();
        TZYRAuctions *desk = console->Auctions();
        auto *database = console->Page<TTabSheetDatabase>();
        const QString copy = fRig->Home() + QStringLiteral("/copie.mdb");
        // Written before the copy is made, so every ticket exists in the restored file and the
        // last sale can go through in both cases.
        const quint32 before = AddTicket(200), lost = AddTicket(100), after = AddTicket(50);
        quint32 copyTill = 0;
        if (tillInCopy) {
            OpenTill();
            // Kept so that the restore can be shown to bring back this very till and not merely an
            // open one.
            copyTill = desk->TillId();
            SellTicket(before);
        }
        Msg().Expect(QStringLiteral(""), QMessageBox::Ok, copy);
        Msg().Expect(QStringLiteral("Base de données restaurée avec succès sous le nom :\r\n") + copy);
        database->ButtonAdminSaveDBClick();
        // The till is closed after the backup, so it is closed in the current file and still open
        // in the copy.
        if (tillInCopy) {
            Msg().Expect(QStringLiteral("Voulez vous fermer la caisse "), QMessageBox::Yes);
            Msg().Expect(QStringLiteral("Caisse fermée"));
            console->Execute(QStringLiteral("ActionSellsClose"));
        }
        // Ten minutes later, so the till opened next does not start at the same time as the one
        // before.
        console->Clock()->Advance(600);
        OpenTill();
        const quint32 lostTill = desk->TillId();
        SellTicket(lost);
        // Just the sale in the new till; the 200 of the earlier till does not count here.
        QCOMPARE(Sells()->Balance(), 100);

        Msg().Expect(QStringLiteral("restauration de la base de données zyr"), QMessageBox::Ok, copy);
        Msg().Expect(QStringLiteral("Souhaitez vous restaurer"), QMessageBox::Yes);
        // The box about the missing till comes before the one that confirms the restore, because
        // the desk looks at the new file as soon as it is open.
        if (!tillInCopy)
            Msg().Expect(QStringLiteral("La base de données ouverte ne contient pas de caisse ouverte"));
        Msg().Expect(QStringLiteral("Base de données restaurée avec succès"));
        database->ButtonAdminRestoreDBClick();
        // Sold after the backup, so the journal of the restored file cannot have it, whichever
        // till the desk now holds.
        QCOMPARE(Value(QStringLiteral("SELECT count(*) FROM tblOperations WHERE Intitule = 'Ticket N°%1'").arg(lost)), 0);
        if (tillInCopy) {
            QVERIFY(desk->TillId() != lostTill);
            QCOMPARE(desk->TillId(), copyTill);
            QVERIFY(Sells()->TillOpen());
            TillShownWhole("the copy's till");
            QCOMPARE(Sells()->Balance(), 200);
        } else {
            QVERIFY(!Sells()->TillOpen());
            QVERIFY(!desk->Ok());
            QCOMPARE(Sells()->Operations()->Count(), 0);
            QCOMPARE(W<QLabel>(QStringLiteral("LabelCashTotal"))->text(), QStringLiteral("Votre caisse est fermée"));
            QVERIFY(Enabled("ActionSellsOpen"));
            QVERIFY(!Enabled("ActionSellsClose"));
            QVERIFY(!Enabled("ActionSellsVerifyTicketCode"));
            // No credit is sold into the till the file lost.
            const quint32 account = console->DataBase()->AccountExists(TZYRConsoleRig::c_Account);
            // Calls the money function directly, past the disabled actions, and the next check
            // shows that nothing reached the journal.
            QCOMPARE(ZYRMoney::CreditAccount(console->DataBase(), desk, account, 600, 50, false), ZYRMoney::mrTillClosed);
            QCOMPARE(Value(QStringLiteral("SELECT count(*) FROM tblOperations")), 0);
            // Said once: the next opening has no till to check.
            QVERIFY(console->DataBase()->Open());
            // Opened anew so that both cases go on from here with an open till: the copy's own or
            // this one.
            OpenTill();
        }

        SellTicket(after);
        const quint32 till = desk->TillId();
        TillShownWhole("sold after the restore");
        // 200 from the copy's till plus 50, or 50 alone in the till just opened.
        QCOMPARE(Sells()->Balance(), tillInCopy ? 250 : 50);
        Msg().Expect(QStringLiteral("Voulez vous fermer la caisse "), QMessageBox::Yes);
        Msg().Expect(QStringLiteral("Caisse fermée"));
        console->Execute(QStringLiteral("ActionSellsClose"));
        QVERIFY(!Sells()->TillOpen());
        // DateFin stays 0 while a till is open, so no open till may remain in the file, and the
        // one used last has to carry an end time.
        QCOMPARE(Value(QStringLiteral("SELECT count(*) FROM tblCaisses WHERE DateFin = 0")), 0);
        QVERIFY(Value(QStringLiteral("SELECT DateFin FROM tblCaisses WHERE Caisse_id = %1").arg(till)) > 0);
        // Looks for the last sale in the file itself, at its price and not earlier than the start
        // of the till it went into, so it does not rely on what the page shows.
        QCOMPARE(Value(QStringLiteral("SELECT count(*) FROM tblOperations WHERE Intitule = 'Ticket N°%1' "
                                      "AND Solde = 50 AND DateOperation >= (SELECT DateDebut FROM tblCaisses "
                                      "WHERE Caisse_id = %2)")
                           .arg(after)
                           .arg(till)),
                 1);
    }

    // An opening after which the file cannot be asked about the till (its
    // query fails, as on a busy or locked file): the till stays open, the
    // owner is told, and sales go on into it once the file answers.
    void tillKeptWhenTheFileCannotBeAsked() {
        TZYRConsole *console = fServer->Console();
        TZYRAuctions *desk = console->Auctions();
        const quint32 ticket = AddTicket(70);
        OpenTill();
        const quint32 till = desk->TillId();
        // SQLite looks up a plain table name among the temporary tables first. The temporary one
        // has the same name and other columns, so the desk's query about its till fails, while the
        // real table is left as it was.
        TZYRSqlConnection *connection = console->DataBase()->ADOConnection();
        // (the till's table hidden from the console's connection)
        connection->Execute(QStringLiteral("CREATE TEMP TABLE tblCaisses (Autre INTEGER)"));
        Msg().Expect(QStringLiteral("Votre caisse n'a pas pu être vérifiée dans la base de données ouverte : elle reste ouverte."));
        // Sends the signal without opening the file again: a new connection would not have the
        // temporary table, and the query would then succeed.
        emit console->DataBase()->Opened();
        // The temp prefix makes sure that the substitute is dropped and not the real table.
        connection->Execute(QStringLiteral("DROP TABLE temp.tblCaisses"));
        QVERIFY(desk->Ok());
        QCOMPARE(desk->TillId(), till);
        QVERIFY(Sells()->TillOpen());
        // The file answers again: the same till, nothing said.
        emit console->DataBase()->Opened();
        SellTicket(ticket);
        QCOMPARE(Sells()->Balance(), 70);
        // Still a single open till: the failed check has neither closed it nor led to a second
        // one.
        QCOMPARE(Value(QStringLiteral("SELECT count(*) FROM tblCaisses WHERE DateFin = 0")), 1);
    }

    // The file says the till held is not open there, and the cashier's
    // other till in it cannot be followed (the budgets cannot be read): the
    // till held is not kept, and no sale goes into it.
    void tillForgottenWhenTheFilesCannotBeFollowed() {
        TZYRConsole *console = fServer->Console();
        TZYRAuctions *desk = console->Auctions();
        OpenTill();
        const quint32 till = desk->TillId();
        // Any DateFin other than 0 marks the till as closed in the file, while the desk still
        // holds it in memory.
        Sql().Execute(QStringLiteral("UPDATE tblCaisses SET DateFin = 1 WHERE Caisse_id = %1").arg(till));
        // Another open till of the same cashier, which the desk would normally go on with. The
        // temporary tblBudgets then makes this fail, by hiding the real table from the console's
        // connection.
        Sql().Execute(QStringLiteral("INSERT INTO tblCaisses (Caissier_id, DateDebut) VALUES (%1, 2)").arg(desk->CashierId()));
        Sql().Execute(QStringLiteral("CREATE TEMP TABLE tblBudgets (Autre INTEGER)"));
        Msg().Expect(QStringLiteral("La base de données ouverte ne contient pas de caisse ouverte"));
        emit console->DataBase()->Opened();
        Sql().Execute(QStringLiteral("DROP TABLE temp.tblBudgets"));
        // A failed query here does not have the same effect as in
        // tillKeptWhenTheFileCannotBeAsked: there the file gave no answer about the held till,
        // here it said that the till is closed, so holding on to it would record sales in a closed
        // till.
        QVERIFY(!desk->Ok());
        QVERIFY(!Sells()->TillOpen());
        QVERIFY(Enabled("ActionSellsOpen"));
    }

    // A cashier who logs in with no till of their own to resume takes no
    // till of the cashier before: nothing is recorded, and an opening of the
    // database has no till to check (nothing is said).
    void loginWithoutTillLeavesNoneBehind() {
        OpenTill();
        QVERIFY(fRig->AddAccount(QStringLiteral("caissier"), QStringLiteral("pw"),
                                 TZYRUserRights{urOpenServer, urSellsView}, QStringLiteral("Caisse")) != 0);
        // The first cashier leaves without closing, so that till stays open in the file when the
        // second one logs in.
        fServer->Console()->Logout();
        QVERIFY(fRig->Login(QStringLiteral("caissier")));
        QVERIFY(!Sells()->TillOpen());
        QVERIFY(!fServer->Console()->Auctions()->Ok());
        // No box is queued for this opening: if the desk still held the first cashier's till, it
        // would have something to check and to report.
        QVERIFY(fServer->Console()->DataBase()->Open());
        QVERIFY(Enabled("ActionSellsOpen"));
    }

    // The tariff lines of the credit dialog and of the ticket batch are read
    // whole, five-digit prices included, also when the lines arrive after
    // the dialog was first shown with an empty list.
    void creditListsShowTheirPrice_data() {
        QTest::addColumn<bool>("batch");
        QTest::newRow("credit dialog") << false;
        QTest::newRow("ticket batch") << true;
    }
    void creditListsShowTheirPrice() {
        QFETCH(bool, batch);
        TZYRDataBase *db = fServer->Console()->DataBase();
        const quint32 tout = db->AddHourFormula(QStringLiteral("Tout"), 1, 0, 7, 23);
        // Both forms are handled as a plain QDialog and searched by object name, since they give
        // the two lists the same names. Only the refresh below needs the real type.
        QDialog *dialog = batch ? static_cast<QDialog *>(TfrmTicketsSetup::Instance(fServer->Console(), fServer))
                                : CreditDialog();
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        auto *list = dialog->findChild<QComboBox *>(QStringLiteral("ComboBoxCredit"));
        QVERIFY(list);
        // Shown with no lines on purpose: the width was laid out for an empty list and has to grow
        // when the lines arrive.
        QCOMPARE(list->count(), 0);

        QVERIFY(db->AddCreditLine(tout, 3600, 500) != 0);
        QVERIFY(db->AddCreditLine(tout, 7200, 50000) != 0);
        // 359999 seconds, shown as 99h59m59s, with a five-digit price: the longest text of the
        // three lines.
        QVERIFY(db->AddCreditLine(tout, 99 * 3600 + 59 * 60 + 59, 99999) != 0);
        auto *formulas = dialog->findChild<QComboBox *>(QStringLiteral("ComboBoxHourFormula"));
        formulas->setCurrentIndex(0);
        if (batch)
            static_cast<TfrmTicketsSetup *>(dialog)->ComboBoxHourFormulaClick();
        else
            static_cast<TfrmAddCredit *>(dialog)->RefreshCredits();
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->itemText(1), QStringLiteral("02h00m00s - 50000"));
        // The layout follows, and the dialog made as small as it goes still
        // shows every line whole.
        QTest::qWait(1);
        // Qt does not go below the minimum size the layout asks for, so this gives the smallest
        // dialog a user can make.
        dialog->resize(1, 1);
        QApplication::processEvents();

        // The style is asked for the part of the box that holds the text, without the frame and
        // the arrow. Comparing with the width of the whole box would let a cut text pass.
        QStyleOptionComboBox option;
        option.initFrom(list);
        option.frame = list->hasFrame();
        const QRect field = list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list);
        for (int i = 0; i < list->count(); ++i) {
            const int text = list->fontMetrics().horizontalAdvance(list->itemText(i));
            QVERIFY2(field.width() >= text, qPrintable(QStringLiteral("%1: %2 px for %3 px of text")
                                                           .arg(list->itemText(i)).arg(field.width()).arg(text)));
        }
        // The open list has to fit as well: its widest line may not need more than the box is
        // wide.
        QVERIFY(list->width() >= list->view()->sizeHintForColumn(0));
        // Chooses the longest line for the picture, so that a cut text would be visible there.
        list->setCurrentIndex(2);
        TZYRConsoleRig::Screenshot(dialog, batch ? QStringLiteral("ticket-batch-tariffs") : QStringLiteral("credit-tariffs"));
        dialog->hide();
    }

    void closingShowsTheTillReport() {
        OpenTill();
        // Read while the till is open, to find its row in the file once it is closed.
        const quint32 till = fServer->Console()->Auctions()->TillId();
        const quint32 ticket = AddTicket(500);
        QVERIFY(fServer->Console()->Auctions()->AddTicketCredit(ticket, 700, 3600));
        Sells()->RefreshTillView();
        auto *reports = fServer->Console()->Page<TTabSheetReports>();
        QTemporaryDir dir;
        QStringList shown;
        // Replaces the counter set in init. The handler uses this function's local variables by
        // reference, so it is valid only until the test returns. It saves each preview as a PDF
        // and keeps the text, so the size of the list is also the number of reports opened.
        reports->OnPreview = [&](TZYRReportPreview &aPreview) {
            const QString pdf = dir.filePath(QStringLiteral("till-%1.pdf").arg(shown.size()));
            QString error;
            QVERIFY2(aPreview.Document().ExportToPdf(pdf, error), qPrintable(error));
            shown << ZYRPdf::Text(pdf);
        };

        // No: nothing is closed and no report opens.
        Msg().Expect(QStringLiteral("Voulez vous fermer la caisse "), QMessageBox::No);
        fServer->Console()->Execute(QStringLiteral("ActionSellsClose"));
        QVERIFY(Sells()->TillOpen());
        QVERIFY(shown.isEmpty());

        // Yes: the report of the till just closed, after "Caisse fermée".
        Msg().Expect(QStringLiteral("Voulez vous fermer la caisse "), QMessageBox::Yes);
        Msg().Expect(QStringLiteral("Caisse fermée"));
        fServer->Console()->Execute(QStringLiteral("ActionSellsClose"));
        QVERIFY(!Sells()->TillOpen());
        // One report for the accepted closing and none for the refused one before it.
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown.first().contains(QStringLiteral("CAISSE DU")));
        QVERIFY(shown.first().contains(QStringLiteral("Total de caisse")));
        // The price of the credit sold above, so the report is about this till's operations and
        // not an empty page.
        QVERIFY(shown.first().contains(QStringLiteral("700")));
        QCOMPARE(Value(QStringLiteral("SELECT count(*) FROM tblCaisses WHERE Caisse_id = %1 AND DateFin <> 0").arg(till)),
                 1);
    }

    void resumedTillAfterRestart() {
        OpenTill();
        const quint32 ticket = AddTicket(0);
        // Less than the 3600 seconds sold below, so that cancelling the sale later tries to take
        // more than the ticket has.
        Sql().Execute(QStringLiteral("UPDATE tblTickets SET Credit = 1200 WHERE Ticket_ID = %1").arg(ticket));
        const quint32 product = fServer->Console()->DataBase()->AddProduct(QStringLiteral("Soda"), 1, 150);
        QVERIFY(product != 0);
        TZYRProductSellInfos line;
        line.Id = product;
        line.Name = QStringLiteral("Soda");
        line.Quantity = 1;
        line.Cost = 150;
        fServer->Console()->SellCommand()->AddProduct(line);
        QVERIFY(fServer->Console()->Auctions()->SellProducts(fServer->Console()->SellCommand()));
        // The credit is sold one minute after the order, which fixes the order of the two rows and
        // leaves the sale 240 seconds old at the restart.
        fServer->Console()->Clock()->Advance(60);
        QVERIFY(fServer->Console()->Auctions()->AddTicketCredit(ticket, 300, 3600));

        // The console restarts five minutes later; the same cashier logs in.
        fServer = fRig->CreateServer();
        // The new console has a clock of its own, which has to be set before the login: the age of
        // the sale, 300 - 60 = 240 seconds, is measured with it.
        fServer->Console()->Clock()->Freeze(c_Now.addSecs(300));
        QVERIFY(fRig->Login());
        QVERIFY(Sells()->TillOpen());
        QVERIFY(Enabled("ActionSellsClose"));
        // The till was not closed, so the login takes it up again and reads both rows and the
        // balance of 150 + 300 = 450 from the file.
        QCOMPARE(Sells()->Operations()->Count(), 2);
        QCOMPARE(Sells()->Operations()->Row(1).SubItems.value(3), QStringLiteral("Ajout de crédit au ticket N°%1/3600").arg(ticket));
        QCOMPARE(W<QLabel>(QStringLiteral("LabelCashTotal"))->text(),
                 QStringLiteral("Votre solde de caisse est actuellement de : 450 F"));

        // The credit sold before the restart is still within its ten minutes.
        W<QTableView>(QStringLiteral("ListViewSellsHistoricDisplay"))->selectRow(1);
        Msg().Expect(QStringLiteral("Souhaitez-vous supprimer cette opération ?"), QMessageBox::Yes);
        Msg().Expect(QStringLiteral("Opération annulée"));
        Sells()->ListViewSellsHistoricDisplayKeyUp(Qt::Key_Delete);
        // 1200 - 3600 would be negative; the ticket's credit stops at 0.
        QCOMPARE(Value(QStringLiteral("SELECT Credit FROM tblTickets WHERE Ticket_ID = %1").arg(ticket)), 0);
        QCOMPARE(Value(QStringLiteral("SELECT count(*) FROM tblOperations")), 1);
        QCOMPARE(Sells()->Operations()->Count(), 1);
        // 450 less the cancelled 300: the order sold before the restart stays.
        QCOMPARE(W<QLabel>(QStringLiteral("LabelCashTotal"))->text(),
                 QStringLiteral("Votre solde de caisse est actuellement de : 150 F"));
    }

    // The limit itself is included: at exactly 600 seconds the sale can still be cancelled, one
    // second later it cannot. The frozen clock makes such neighbouring values possible.
    void creditSaleCancelWindow_data() {
        QTest::addColumn<int>("age");
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("599 s") << 599 << true;
        QTest::newRow("600 s") << 600 << true;
        QTest::newRow("601 s") << 601 << false;
    }
    void creditSaleCancelWindow() {
        QFETCH(int, age);
        QFETCH(bool, cancelled);
        OpenTill();
        const quint32 ticket = AddTicket(0);
        Sql().Execute(QStringLiteral("UPDATE tblTickets SET Credit = 1200 WHERE Ticket_ID = %1").arg(ticket));
        // Selling through the desk journals the sale but leaves the ticket's credit at 1200; the
        // money functions behind the dialog raise it. This is why 1200 is the value expected below
        // for a refused cancellation.
        QVERIFY(fServer->Console()->Auctions()->AddTicketCredit(ticket, 300, 3600));
        Sells()->RefreshTillView();
        fServer->Console()->Clock()->Advance(age);
        auto *view = W<QTableView>(QStringLiteral("ListViewSellsHistoricDisplay"));
        view->selectRow(0);
        if (cancelled) {
            Msg().Expect(QStringLiteral("Souhaitez-vous supprimer cette opération ?"), QMessageBox::Yes);
            Msg().Expect(QStringLiteral("Opération annulée"));
        } else {
            // Too late, the page warns at once and does not ask the question first.
            Msg().Expect(QStringLiteral("10 minutes se sont écoulés"));
        }
        Sells()->ListViewSellsHistoricDisplayKeyUp(Qt::Key_Delete);
        QCOMPARE(Value(QStringLiteral("SELECT count(*) FROM tblOperations")), cancelled ? 0 : 1);
        // When cancelled, the 3600 seconds are taken from 1200 and the result stops at 0; when
        // refused, nothing is touched.
        QCOMPARE(Value(QStringLiteral("SELECT Credit FROM tblTickets WHERE Ticket_ID = %1").arg(ticket)),
                 cancelled ? 0 : 1200);
    }

    void creditSaleCancelOnceAndAllOrNothing() {
        OpenTill();
        const quint32 account = fServer->Console()->DataBase()->AccountExists(TZYRConsoleRig::c_Account);
        Sql().Execute(QStringLiteral("UPDATE tblAccounts SET Credit = 5000 WHERE Account_ID = %1").arg(account));
        // Adds a journal row for 1000 seconds at 100; the account's credit stays at the 5000 just
        // written, so each real cancellation would take 1000 off it.
        QVERIFY(fServer->Console()->Auctions()->AddAccountCredit(account, 100, 1000));
        Sells()->RefreshTillView();
        auto *view = W<QTableView>(QStringLiteral("ListViewSellsHistoricDisplay"));
        // A copy of the row, kept to be put back into the list after its sale has been cancelled.
        const TZYRListRow row = Sells()->Operations()->Row(0);

        // An injected failure of the account's update changes nothing.
        Sql().Execute(QStringLiteral("CREATE TEMP TRIGGER zyr_fail BEFORE UPDATE ON tblAccounts "
                                     "BEGIN SELECT RAISE(ABORT, 'injected'); END"));
        view->selectRow(0);
        Msg().Expect(QStringLiteral("Souhaitez-vous supprimer"), QMessageBox::Yes);
        Msg().Expect(QStringLiteral("Une erreur est survenue au cours de l'opération"));
        Sells()->ListViewSellsHistoricDisplayKeyUp(Qt::Key_Delete);
        QCOMPARE(Value(QStringLiteral("SELECT count(*) FROM tblOperations")), 1);
        QCOMPARE(Value(QStringLiteral("SELECT Credit FROM tblAccounts WHERE Account_ID = %1").arg(account)), 5000);
        Sql().Execute(QStringLiteral("DROP TRIGGER zyr_fail"));

        // Selected again with the trigger gone: the failed try left the row in the list, and the
        // same cancellation now passes, 5000 - 1000 = 4000.
        view->selectRow(0);
        Msg().Expect(QStringLiteral("Souhaitez-vous supprimer"), QMessageBox::Yes);
        Msg().Expect(QStringLiteral("Opération annulée"));
        Sells()->ListViewSellsHistoricDisplayKeyUp(Qt::Key_Delete);
        QCOMPARE(Value(QStringLiteral("SELECT Credit FROM tblAccounts WHERE Account_ID = %1").arg(account)), 4000);

        // The same row again (a stale list): its journal row is gone, nothing is lowered twice.
        Sells()->Operations()->AddRow(row);
        view->selectRow(0);
        Msg().Expect(QStringLiteral("Souhaitez-vous supprimer"), QMessageBox::Yes);
        Msg().Expect(QStringLiteral("Une erreur est survenue au cours de l'opération"));
        Sells()->ListViewSellsHistoricDisplayKeyUp(Qt::Key_Delete);
        // 3000 here would mean that the credit was lowered from the row shown, without looking for
        // the operation in the journal.
        QCOMPARE(Value(QStringLiteral("SELECT Credit FROM tblAccounts WHERE Account_ID = %1").arg(account)), 4000);
    }

    // Without a selection each opener warns with its own text; with one, the dialog opens already
    // filled in. The presets are read as one string, where "#" stands for the number of the ticket
    // made by the test.
    void creditOpeners_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("select");
        QTest::addColumn<QString>("said");     // the warning; empty: the dialog opens
        QTest::addColumn<QString>("presets"); // user, mode, ticket field, account field
        const QString user = QStringLiteral("Aucun utilisateur n'est sélectionné");
        const QString ticket = QStringLiteral("Aucun ticket n'est sélectionné");
        QTest::newRow("connections credit") << "ActionAddCredit" << false << user << "";
        // This text ends in one more "e" than the others. The test compares the whole text, so the
        // difference counts.
        QTest::newRow("connections bonus") << "ActionGiveFree" << false << user + "e" << "";
        QTest::newRow("accounts credit") << "ActionAddAccountCredit" << false << user << "";
        QTest::newRow("accounts bonus") << "ActionGiveAccountFree" << false << user << "";
        QTest::newRow("tickets credit") << "ActionAddTicketCredit" << false << ticket << "";
        QTest::newRow("tickets bonus") << "ActionGiveTicketFree" << false << ticket << "";
        QTest::newRow("account chosen") << "ActionAddAccountCredit" << true << "" << "COMPTE|PAYANT|0|admin";
        QTest::newRow("ticket chosen") << "ActionGiveTicketFree" << true << "" << "TICKET|BONUS|#|";
    }
    void creditOpeners() {
        QFETCH(QString, action);
        QFETCH(bool, select);
        QFETCH(QString, said);
        QFETCH(QString, presets);
        const quint32 ticket = AddTicket(0);
        CreditDialog();
        // Each page lists what it offers; the one asked may get a selection.
        fServer->Console()->Execute(QStringLiteral("ActionDisplayAllAccounts"));
        fServer->Console()->Execute(QStringLiteral("ActionDisplayAllTickets"));
        if (select) {
            const QString list = action.contains(QStringLiteral("Ticket")) ? QStringLiteral("ListViewTicketsDisplay")
                                                                           : QStringLiteral("GridAccountsTV1");
            auto *view = W<QAbstractItemView>(list);
            // The new database holds one account and one ticket, so row 0 is the right one in
            // either list.
            QVERIFY(view && view->model()->rowCount() == 1);
            view->selectionModel()->select(view->model()->index(0, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        auto opened = std::make_shared<QString>();
        // The action opens a modal dialog and does not return until it closes. The timer therefore
        // has to be set first: it fires inside the dialog's event loop, notes the fields and
        // rejects the dialog. The result is shared by pointer, so it stays valid even if the timer
        // fires after the test has left early.
        QTimer::singleShot(0, this, [opened] {
            if (auto *d = qobject_cast<TfrmAddCredit *>(QApplication::activeModalWidget())) {
                *opened = QStringList({d->findChild<QComboBox *>(QStringLiteral("ComboBoxUser"))->currentText(),
                                      d->findChild<QComboBox *>(QStringLiteral("ComboBoxMode"))->currentText(),
                                      d->findChild<QLineEdit *>(QStringLiteral("LabeledEditTicketNumber"))->text(),
                                      d->findChild<QLineEdit *>(QStringLiteral("LabeledEditAccountName"))->text()})
                             .join(QLatin1Char('|'));
                d->reject();
            }
        });
        if (!said.isEmpty())
            Msg().Expect(said);
        fServer->Console()->Execute(action);
        if (said.isEmpty()) {
            QCOMPARE(*opened, QString(presets).replace(QLatin1Char('#'), QString::number(ticket)));
        } else {
            // One box and no more: the opener has to stop at its warning.
            QCOMPARE(Msg().Shown().size(), 1);
            QCOMPARE(Msg().Shown().last().Text, said);
            QCOMPARE(Msg().Shown().last().Kind, ZYRMessages::mkDialog);
            QCOMPARE(Msg().Shown().last().Icon, ZYRMessages::miWarning);
        }
        // Without a dialog no event loop has run, so the timer is still pending. It fires here,
        // finds no modal dialog and leaves the text empty, which proves that none was opened.
        QTest::qWait(1); // the timer, when nothing was opened
        if (!said.isEmpty())
            QVERIFY(opened->isEmpty());
    }

    void creditDialogFormulaFilter() {
        // Day 1, 10 o'clock. Moved from the Wednesday set in init, where a formula starting on day
        // 2 would be offered too.
        fServer->Console()->Clock()->Freeze(QDateTime(QDate(2027, 3, 8), QTime(10, 0))); // a Monday
        TZYRDataBase *db = fServer->Console()->DataBase();
        QVERIFY(db->AddHourFormula(QStringLiteral("Tout"), 1, 0, 7, 23) != 0);
        // The numbers are start day, start hour, end day, end hour. This one starts on day 2 and
        // Monday is 1, so it is left out; the next one starts at 18 and it is 10. The last one
        // begins and ends on day 1 at hour 10, so it is offered only if the end hour counts as
        // part of the range.
        QVERIFY(db->AddHourFormula(QStringLiteral("MardiDimanche"), 2, 0, 7, 23) != 0);
        QVERIFY(db->AddHourFormula(QStringLiteral("Soir"), 1, 18, 7, 23) != 0);
        QVERIFY(db->AddHourFormula(QStringLiteral("Lundi10"), 1, 10, 1, 10) != 0);
        auto *dialog = CreditDialog();
        dialog->FormActivate();
        auto *formulas = W<QComboBox>(QStringLiteral("ComboBoxHourFormula"));
        QStringList offered;
        for (int i = 0; i < formulas->count(); ++i)
            offered << formulas->itemText(i);
        QCOMPARE(offered, QStringList({QStringLiteral("Tout"), QStringLiteral("Lundi10")}));
    }

    // Each row breaks one condition and keeps the others valid. Index 0 is the first formula or
    // its one credit line, and -1 means none chosen; with no formula there is no line to choose
    // either.
    void creditDialogRefusals_data() {
        QTest::addColumn<QString>("user");     // TICKET or COMPTE
        QTest::addColumn<QString>("who");      // the ticket field or the account field
        QTest::addColumn<int>("formula");      // index chosen, -1 none
        QTest::addColumn<int>("line");
        QTest::addColumn<bool>("till");
        QTest::addColumn<QString>("answer");
        QTest::newRow("till closed") << "COMPTE" << "admin" << 0 << 0 << false
                                     << "La caisse doit être ouverte pour pouvoir effectuer cette opération";
        QTest::newRow("no account") << "COMPTE" << "" << 0 << 0 << true << "Vous devez entrer un nom de compte";
        QTest::newRow("no ticket") << "TICKET" << "" << 0 << 0 << true << "Vous devez entrer un numéro de ticket";
        QTest::newRow("no formula") << "COMPTE" << "admin" << -1 << -1 << true << "Formule horaire invalide";
        QTest::newRow("no credit") << "COMPTE" << "admin" << 0 << -1 << true << "Valeur de crédit invalide";
        QTest::newRow("ticket abc") << "TICKET" << "abc" << 0 << 0 << true << "Numéro de ticket invalide";
        QTest::newRow("ticket -5") << "TICKET" << "-5" << 0 << 0 << true << "Numéro de ticket invalide";
        // The ticket does not exist, so it has no formula, and the name between the brackets is
        // empty.
        QTest::newRow("ticket missing") << "TICKET" << "999" << 0 << 0 << true
                                        << "ne correspond pas à la formule horaire du ticket ()";
        QTest::newRow("ticket other formula") << "TICKET" << "#" << 0 << 0 << true
                                              << "ne correspond pas à la formule horaire du ticket (Nuit)";
        QTest::newRow("account missing") << "COMPTE" << "personne" << 0 << 0 << true << "Compte utilisateur introuvable";
    }
    void creditDialogRefusals() {
        QFETCH(QString, user);
        QFETCH(QString, who);
        QFETCH(int, formula);
        QFETCH(int, line);
        QFETCH(bool, till);
        QFETCH(QString, answer);
        TZYRDataBase *db = fServer->Console()->DataBase();
        const quint32 tout = db->AddHourFormula(QStringLiteral("Tout"), 1, 0, 7, 23);
        // The same hours as the first formula, so both are offered and the refusal for the ticket
        // cannot come from the time of day.
        const quint32 nuit = db->AddHourFormula(QStringLiteral("Nuit"), 1, 0, 7, 23);
        QVERIFY(db->AddCreditLine(tout, 3600, 500) != 0);
        const quint32 ticket = AddTicket(0);
        // The column holds the formula's number, despite its name. The ticket belongs to Nuit,
        // while the dialog sells a line of Tout.
        Sql().Execute(QStringLiteral("UPDATE tblTickets SET HourFormulaName = %1").arg(nuit));
        if (till)
            OpenTill();
        auto *ws = fRig->ConnectWorkstation();
        QVERIFY(ws);
        // Taken after the till is open and the workstation connected, so that only the refused
        // operation lies between the two dumps. The bonus table is included because a credit may
        // also be given there.
        const QString before = Dump(QStringLiteral("tblAccounts")) + Dump(QStringLiteral("tblTickets")) +
                               Dump(QStringLiteral("tblOperations")) + Dump(QStringLiteral("tblBonus"));
        auto *dialog = CreditDialog();
        W<QComboBox>(QStringLiteral("ComboBoxUser"))->setCurrentIndex(user == "COMPTE" ? 1 : 0);
        W<QComboBox>(QStringLiteral("ComboBoxMode"))->setCurrentIndex(0);
        dialog->FormActivate();
        const QString text = who == "#" ? QString::number(ticket) : who;
        W<QLineEdit>(user == "COMPTE" ? QStringLiteral("LabeledEditAccountName") : QStringLiteral("LabeledEditTicketNumber"))
            ->setText(text);
        W<QComboBox>(QStringLiteral("ComboBoxHourFormula"))->setCurrentIndex(formula);
        // Fills the lines for the formula just chosen, so it comes after that choice and before
        // the choice of a line.
        dialog->RefreshCredits();
        W<QComboBox>(QStringLiteral("ComboBoxCredit"))->setCurrentIndex(line);
        Msg().Expect(answer);
        dialog->ButtonExecuteClick();
        // The formula answers are only a part of the message, and the script has already matched
        // them; the other texts are complete and are compared whole.
        if (!answer.startsWith(QStringLiteral("ne correspond")))
            QCOMPARE(Msg().Shown().last().Text, answer);
        QCOMPARE(Dump(QStringLiteral("tblAccounts")) + Dump(QStringLiteral("tblTickets")) +
                     Dump(QStringLiteral("tblOperations")) + Dump(QStringLiteral("tblBonus")),
                 before);
        // Gives a message sent by mistake the time to arrive, so that the 0 below means something.
        QTest::qWait(50);
        QCOMPARE(ws->UserConnection()->Session()->Credit()->CreditValue(), 0u);
    }

    void creditDialogLiveAndFailure() {
        TZYRDataBase *db = fServer->Console()->DataBase();
        const quint32 tout = db->AddHourFormula(QStringLiteral("Tout"), 1, 0, 7, 23);
        QVERIFY(db->AddCreditLine(tout, 3600, 500) != 0);
        const quint32 account = db->AccountExists(TZYRConsoleRig::c_Account);
        // Credit to open a session with; the checks on the account's row start from this 600.
        Sql().Execute(QStringLiteral("UPDATE tblAccounts SET Credit = 600 WHERE Account_ID = %1").arg(account));
        OpenTill();
        auto *ws = fRig->ConnectWorkstation();
        QVERIFY(ws);
        TZYRUserConnection *user = ws->UserConnection();
        user->OpenAccount(TZYRConsoleRig::c_Account, TZYRConsoleRig::c_Password);
        QTRY_VERIFY_WITH_TIMEOUT(user->Connected(), 10000);
        QVERIFY(user->Session()->Open());
        TZYRServerConnection *sc = fServer->Console()->ServerConnection();
        QTRY_VERIFY_WITH_TIMEOUT(sc->AccountSessionRunning(account) > 0, 10000);
        // The server's side of the session. The search gives the number of the connection the
        // account is on, above 0 once the session runs, and that number leads to the live credit.
        // It is a different object from the workstation's own session, so both are followed.
        TZYRUserSession *live = sc->GetActiveConnections(sc->AccountSessionRunning(account))->UserConnection()->Session();
        const quint32 liveBefore = live->Credit()->CreditValue();
        const quint32 wsBefore = user->Session()->Credit()->CreditValue();

        auto *dialog = CreditDialog();
        // Run before each of the two attempts, so that the second starts from a complete form
        // whatever the first left in it.
        auto prepare = [&] {
            W<QComboBox>(QStringLiteral("ComboBoxUser"))->setCurrentIndex(1);
            W<QComboBox>(QStringLiteral("ComboBoxMode"))->setCurrentIndex(0);
            dialog->FormActivate();
            W<QLineEdit>(QStringLiteral("LabeledEditAccountName"))->setText(TZYRConsoleRig::c_Account);
            W<QComboBox>(QStringLiteral("ComboBoxHourFormula"))->setCurrentIndex(0);
            dialog->RefreshCredits();
            W<QComboBox>(QStringLiteral("ComboBoxCredit"))->setCurrentIndex(0);
        };

        // A journal that cannot be written: nothing changes, nothing is sent.
        Sql().Execute(QStringLiteral("CREATE TEMP TRIGGER zyr_fail BEFORE INSERT ON tblOperations "
                                     "BEGIN SELECT RAISE(ABORT, 'injected'); END"));
        prepare();
        Msg().Expect(QStringLiteral("Une erreur est survenue au cours de l'opération"));
        dialog->ButtonExecuteClick();
        QCOMPARE(Value(QStringLiteral("SELECT Credit FROM tblAccounts WHERE Account_ID = %1").arg(account)), 600);
        // (both count down a second at a time meanwhile: nothing was added)
        QVERIFY(live->Credit()->CreditValue() <= liveBefore);
        // The workstation hears of a credit over the network, so it gets time to receive one
        // before it is checked.
        QTest::qWait(200);
        QVERIFY(user->Session()->Credit()->CreditValue() <= wsBefore);
        Sql().Execute(QStringLiteral("DROP TRIGGER zyr_fail"));

        // Sold: the row, the journal, the live session and the workstation.
        prepare();
        Msg().Expect(QStringLiteral("Compte utilisateur crédité, notez que vous avez 10 minutes"));
        dialog->ButtonExecuteClick();
        // 600 + 3600. The row does not follow the running countdown here, which is why it can be
        // compared exactly.
        QCOMPARE(Value(QStringLiteral("SELECT Credit FROM tblAccounts WHERE Account_ID = %1").arg(account)), 4200);
        TZYRSqlStatement st(Sql(), QStringLiteral("SELECT Intitule, Solde FROM tblOperations"));
        QVERIFY(st.Next());
        QCOMPARE(st.Text(0), QStringLiteral("Ajout de crédit au compte N°%1/3600").arg(account));
        QCOMPARE(st.Int64(1), 500);
        // Both sessions lose a second at a time, so 5 seconds are allowed for what has passed
        // since the values were noted. The workstation is polled as well, because its credit
        // arrives over the network.
        QVERIFY(live->Credit()->CreditValue() >= liveBefore + 3600 - 5);
        QTRY_VERIFY_WITH_TIMEOUT(user->Session()->Credit()->CreditValue() >= wsBefore + 3600 - 5, 10000);
        // After a sale the field is emptied, so a second click does not credit the same account
        // again.
        QVERIFY(W<QLineEdit>(QStringLiteral("LabeledEditAccountName"))->text().isEmpty());
    }
};

QTEST_MAIN(TestMoney)
#include "tst_money.moc"
