// The bonus page: the automatic bonus settings and the bonuses given by hand.
// The page stands on the console object alone, without a main window.
#include <QtTest>

#include <QComboBox>
#include <QRadioButton>
#include <QTreeWidget>

#include "TabSheetBonus.h"
#include "ZYRConsole.h"
#include "ZYRConsoleRig.h"
#include "ZYRDataBase.h"
#include "ZYRDateTime.h"
#include "ZYRServerConfig.h"

// Checks the page against a real console and database by calling its click handlers directly. Each
// test goes from init, through Start, to cleanup; accounts and settings are written before Start,
// while bonus rows need the console and so come after it. Those rows go in by SQL, behind the
// page's back, so a refresh, a showing or a reopening has to bring them to the page. Message boxes
// are scripted: Expect comes before the click that raises the message, and cleanup fails the test
// if the script is not done.
class TestBonusPage : public QObject {
    Q_OBJECT
    std::unique_ptr<TZYRConsoleRig> fRig;
    // Comes from the rig and is not deleted here. Start sets it, so Give and the database checks
    // must come after Start.
    TZYRConsole *fConsole = nullptr;
    // Built on fConsole, so it must go before the rig. Being declared after fRig, it is also
    // destroyed first by default.
    std::unique_ptr<TTabSheetBonus> fPage;

    // The console as the start-up creates it, and the page made on it.
    void Start() {
        fConsole = fRig->CreateConsole();
        fPage = std::make_unique<TTabSheetBonus>(fConsole);
        fPage->InitPage();
    }

    // Inserts one row with a fixed date, so rows of one test differ by giver, beneficiary, type
    // and seconds. aAccount true stores 1, which the history shows as "Compte: ", and false stores
    // 0, shown as "Ticket: ". A failed QVERIFY here leaves this helper alone: the test is marked
    // failed but its next lines still run.
    void Give(quint32 aGiver, const QString &aBeneficiary, bool aAccount, quint32 aSeconds) {
        QVERIFY(fConsole->DataBase()->ExecuteSQLAction(
                    QStringLiteral("INSERT INTO tblBonus (DateBonus, ValeurCredit, Beneficiaire, TypeCompte, Employe) "
                                   "VALUES (%1, %2, '%3', %4, %5)")
                        .arg(ZYRDateTime::ToDays(QDateTime(QDate(2027, 1, 5), QTime(14, 30))), 0, 'f', 10)
                        .arg(aSeconds)
                        .arg(aBeneficiary)
                        .arg(aAccount ? 1 : 0)
                        .arg(aGiver)) == 1);
    }
    // The three lookups go by object name, and findChild gives null for an unknown one, so
    // renaming a widget on the page breaks them at run time, not at compile time.
    QComboBox *Givers() const { return fPage->findChild<QComboBox *>(QStringLiteral("ComboBoxFreesGivenBy")); }
    QTreeWidget *History() const { return fPage->findChild<QTreeWidget *>(QStringLiteral("ListViewFreeGiven")); }
    QRadioButton *Radio(const char *aName) const { return fPage->findChild<QRadioButton *>(QString::fromLatin1(aName)); }

private Q_SLOTS:
    void init() {
        fRig = std::make_unique<TZYRConsoleRig>();
        QVERIFY(fRig->Setup());
    }
    void cleanup() {
        // The page is destroyed while its console still exists; the message check follows, while
        // the rig that holds the messages is still there.
        fPage.reset();
        QVERIFY2(fRig->Messages().Done(), qPrintable(fRig->Messages().Report()));
        fRig.reset();
    }

    // The number is also the position of the radio in the list "all" of the test below; the two
    // orders must stay the same.
    void frequencyBothWays_data() {
        QTest::addColumn<int>("frequency");
        QTest::addColumn<QString>("radio");
        QTest::newRow("bimensuelle") << 0 << "RadioButton2WeeklyFree";
        QTest::newRow("mensuelle") << 1 << "RadioButtonMonthlyFree";
        QTest::newRow("bimestrielle") << 2 << "RadioButton2MonthlyFree";
        QTest::newRow("chaque") << 3 << "RadioButtonEveryFree";
    }
    void frequencyBothWays() {
        QFETCH(int, frequency);
        QFETCH(QString, radio);
        {
            // The inner block ends this object before Start, so the settings are in place when the
            // page is made. Value mode 0 is the fixed bonus, 1 the percentage.
            TZYRServerConfig config;
            config.SetBonus_Frequency(frequency);
            config.SetBonus_ValueMode(0);
        }
        Start();
        const QStringList all = {"RadioButton2WeeklyFree", "RadioButtonMonthlyFree", "RadioButton2MonthlyFree",
                                 "RadioButtonEveryFree"};
        // Checks the three other radios as well: for frequency 1, RadioButtonMonthlyFree must be
        // on and the rest off.
        for (const QString &r : all)
            QCOMPARE(Radio(qPrintable(r))->isChecked(), r == radio);
        QVERIFY(Radio("RadioButtonFixedFree")->isChecked());
        // Saving stores the radio checked.
        Radio(qPrintable(all.at((frequency + 1) % 4)))->click();
        // Moves the value mode from 0 to 1, so the save has to change both settings to pass.
        Radio("RadioButtonPercentFree")->click();
        fRig->Messages().Expect(QStringLiteral("Paramètres enregistrés"));
        fPage->Button1Click();
        TZYRServerConfig config;
        // The next radio was clicked, wrapping at the end: frequency 1 is saved as 2, and 3 as 0.
        // The stored value therefore differs from the starting one in every row.
        QCOMPARE(config.Bonus_Frequency(), (frequency + 1) % 4);
        QCOMPARE(config.Bonus_ValueMode(), 1);
    }

    void historyAndClearing() {
        // The name itself holds brackets, while the list writes the person in brackets after the
        // name: "caisse[1] [Petit Léa]". Cutting the text at the first "[" would give "caisse",
        // which is the other account.
        const quint32 bracket = fRig->AddAccount(QStringLiteral("caisse[1]"), QStringLiteral("x"), TZYRUserRights(),
                                                 TZYRConsoleRig::c_Group, QStringLiteral("Petit"), QStringLiteral("Léa"));
        const quint32 other = fRig->AddAccount(QStringLiteral("caisse"), QStringLiteral("x"), TZYRUserRights(),
                                               TZYRConsoleRig::c_Group, QStringLiteral("Grand"), QStringLiteral("Max"));
        Start();
        Give(bracket, QStringLiteral("awa"), true, 600);
        // 3725 seconds are 1 hour (3600), 2 minutes (120) and 5 seconds, hence "01h02m05s" below.
        Give(bracket, QStringLiteral("N°12"), false, 3725);
        Give(bracket, QStringLiteral("zoe"), true, 60);
        Give(other, QStringLiteral("max"), true, 120);
        fConsole->Execute(QStringLiteral("ActionBonnusRefresh"));
        // One entry for each giver, not for each bonus: four rows, two givers.
        QCOMPARE(Givers()->count(), 2);
        const int index = Givers()->findText(QStringLiteral("caisse[1] [Petit Léa]"));
        QVERIFY(index >= 0);

        // No giver has been chosen since the refresh, so the handler answers with a message
        // instead of a history.
        fRig->Messages().Expect(QStringLiteral("Aucun compte sélectionné"));
        fPage->ComboBoxFreesGivenByClick();
        Givers()->setCurrentIndex(index);
        fPage->ComboBoxFreesGivenByClick();
        QCOMPARE(History()->topLevelItemCount(), 3);
        // The history follows the order of insertion here: awa, the ticket, zoe. The dates are
        // equal, so they do not decide it.
        QTreeWidgetItem *ticket = History()->topLevelItem(1);
        QCOMPARE(ticket->text(0), QStringLiteral("05/01/2027 14:30:00"));
        QCOMPARE(ticket->text(1), QStringLiteral("01h02m05s"));
        QCOMPARE(ticket->text(2), QStringLiteral("Ticket: N°12"));
        QCOMPARE(History()->topLevelItem(0)->text(2), QStringLiteral("Compte: awa"));

        // Clearing the giver whose name holds "[" spares the other giver.
        fRig->Messages().Expect(QStringLiteral("exécuter cette action"), QMessageBox::No);
        // Answering No must delete nothing; the second run, answered Yes, proves it by still
        // counting 3 bonuses.
        fPage->ButtonClearFreesGivenByClick();
        fRig->Messages().Expect(QStringLiteral("exécuter cette action"), QMessageBox::Yes);
        fRig->Messages().Expect(QStringLiteral("Les 3 bonus accordés par le compte caisse[1] ont été réinitialisés"));
        fPage->ButtonClearFreesGivenByClick();
        QCOMPARE(fConsole->DataBase()->BonusesGivenBy(other).size(), 1);
        // A giver without bonuses leaves the list, and the page refreshes it by itself after the
        // clearing.
        QCOMPARE(Givers()->count(), 1);
        // The clearing left no giver chosen, so this message comes in place of the confirmation
        // question.
        fRig->Messages().Expect(QStringLiteral("Vous devez sélectionner les bonus d'un compte"));
        fPage->ButtonClearFreesGivenByClick();

        Give(bracket, QStringLiteral("awa"), true, 600);
        fRig->Messages().Expect(QStringLiteral("exécuter cette action"), QMessageBox::Yes);
        // Counts the rows of the table, not what the page has listed: max's remaining bonus plus
        // the one just inserted, with no refresh between.
        fRig->Messages().Expect(QStringLiteral("Les 2 bonus accordés ont été réinitialisés"));
        fPage->ButtonClearAllFreesGivenClick();
        QCOMPARE(Givers()->count(), 0);
        // With an empty table the question is still asked first; the absence of bonuses is
        // reported after the Yes.
        fRig->Messages().Expect(QStringLiteral("exécuter cette action"), QMessageBox::Yes);
        fRig->Messages().Expect(QStringLiteral("Aucune action effectuée"));
        fPage->ButtonClearAllFreesGivenClick();
    }

    // The givers are read when the page is shown, not at its making or an
    // opening of the database before. Once read, an opening reads them
    // again and keeps the giver chosen, with its bonuses as they are now.
    void giversReadWhenShown() {
        const quint32 giver = fRig->AddAccount(QStringLiteral("caisse"), QStringLiteral("x"), TZYRUserRights(),
                                               TZYRConsoleRig::c_Group, QStringLiteral("Grand"), QStringLiteral("Max"));
        const quint32 other = fRig->AddAccount(QStringLiteral("accueil"), QStringLiteral("x"), TZYRUserRights(),
                                               TZYRConsoleRig::c_Group, QStringLiteral("Petit"), QStringLiteral("Léa"));
        Start();
        Give(other, QStringLiteral("max"), true, 120);
        Give(giver, QStringLiteral("awa"), true, 600);
        // Both rows exist by now, so the empty list below shows that the opening was not followed
        // by a reading.
        QVERIFY(fConsole->DataBase()->Open());
        QVERIFY(!fPage->GiversRead());
        QCOMPARE(Givers()->count(), 0);

        fPage->show();
        QVERIFY(fPage->GiversRead());
        QCOMPARE(Givers()->count(), 2);
        // Each entry carries the account number as its data, which finds a giver whatever its
        // place or text.
        const int index = Givers()->findData(giver);
        QVERIFY(index >= 0);
        Givers()->setCurrentIndex(index);
        fPage->ComboBoxFreesGivenByClick();
        QCOMPARE(History()->topLevelItemCount(), 1);

        Give(giver, QStringLiteral("N°12"), false, 60);
        QVERIFY(fConsole->DataBase()->Open());
        // Compared by number, not by index, as a new reading may place the giver elsewhere in the
        // list.
        QCOMPARE(Givers()->currentData().toUInt(), giver);
        // Grows from 1 to 2 without another call of the click handler: the reopening also
        // refreshed the history.
        QCOMPARE(History()->topLevelItemCount(), 2);
        QCOMPARE(History()->topLevelItem(1)->text(2), QStringLiteral("Ticket: N°12"));
        fPage->hide();
    }

    void deletedGiverStaysListed() {
        const quint32 gone = fRig->AddAccount(QStringLiteral("ancien"), QStringLiteral("x"), TZYRUserRights(),
                                              TZYRConsoleRig::c_Group, QStringLiteral("Vieux"), QStringLiteral("Paul"));
        const quint32 kept = fRig->AddAccount(QStringLiteral("caisse"), QStringLiteral("x"), TZYRUserRights(),
                                              TZYRConsoleRig::c_Group, QStringLiteral("Grand"), QStringLiteral("Max"));
        Start();
        Give(gone, QStringLiteral("awa"), true, 600);
        Give(gone, QStringLiteral("N°12"), false, 120);
        Give(kept, QStringLiteral("max"), true, 60);
        // The bonus rows outlive the account, so the page must list a giver whose name can no
        // longer be looked up.
        QVERIFY(fConsole->DataBase()->DeleteAccount(gone, false));
        fConsole->Execute(QStringLiteral("ActionBonnusRefresh"));
        QCOMPARE(Givers()->count(), 2);
        // The account number is all that is left to name the giver, so it stands in the text.
        const QString placeholder = QStringLiteral("Compte supprimé (N°%1) [inconnu]").arg(gone);
        const int index = Givers()->findText(placeholder);
        QVERIFY2(index >= 0, qPrintable(Givers()->itemText(0) + " / " + Givers()->itemText(1)));
        Givers()->setCurrentIndex(index);
        fPage->ComboBoxFreesGivenByClick();
        // The history is found through the number in the bonus rows and does not need the account
        // to exist.
        QCOMPARE(History()->topLevelItemCount(), 2);
        QCOMPARE(History()->topLevelItem(0)->text(2), QStringLiteral("Compte: awa"));
        QCOMPARE(History()->topLevelItem(1)->text(2), QStringLiteral("Ticket: N°12"));

        // It cannot be cleared by its account; its rows stay.
        fRig->Messages().Expect(QStringLiteral("exécuter cette action"), QMessageBox::Yes);
        // The account is looked up after the confirmation, so both messages are expected, in this
        // order.
        fRig->Messages().Expect(QStringLiteral("Impossible de retrouver l'identificateur de ce compte"));
        fPage->ButtonClearFreesGivenByClick();
        QCOMPARE(fConsole->DataBase()->BonusesGivenBy(gone).size(), 2);
        QCOMPARE(fConsole->DataBase()->BonusesGivenBy(kept).size(), 1);
    }
};

QTEST_MAIN(TestBonusPage)
#include "tst_bonuspage.moc"
