// The administration pages: groups and rights, the console settings with
// the web pages and the about box, and the database page (purge, backup,
// restore).
#include <QtTest>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

#include "AboutForm.h"
#include "ServerForm.h"
#include "TabSheetDatabase.h"
#include "TabSheetOthers.h"
#include "TabSheetUsersGroups.h"
#include "ZYRConsoleClock.h"
#include "ZYRConsoleRig.h"
#include "ZYRDataBase.h"
#include "ZYRServerConfig.h"
#include "ZYRSqlite.h"
#include "ZYRUserAccount.h"
#include "ZYRVersionInfo.h"

namespace {
// Holds the cleaning right and the administration view but no right over groups. The tests below
// show what it gives: the database tab appears, yet the company box, the backup action and the
// restore button stay disabled.
const TZYRUserRights kCashier{urOpenServer, urSellsView, urAdministrationView, urDbCleanConfig};
}

// Each slot runs against a console of its own, built in init() and torn down in cleanup(). The
// dialogs are answered from a script, so the expected messages must be queued with Expect(), in
// the order they will appear, before the click or call that raises them. cleanup() then fails the
// test unless the script reports itself done, so a message that never came is caught even where
// the slot itself checks nothing more.
class TestAdminPages : public QObject {
    Q_OBJECT
    std::unique_ptr<TZYRConsoleRig> fRig;
    // Obtained from the rig in init() and never deleted here. It is not to be used once cleanup()
    // has reset fRig.
    TfrmServer *fServer = nullptr;

    // The reference points into the rig, so it must not be kept beyond fRig.reset().
    TZYRMessageScript &Messages() { return fRig->Messages(); }

    // A value of the live database read through a connection of the test's own.
    qint64 Scalar(const QString &aSql, const QString &aText = QString()) {
        // A second connection sees only what the console has really committed to the file, not
        // what its page or its own connection still holds.
        TZYRSqlConnection c;
        c.Open(fRig->DataBaseFile(), TZYRConsoleRig::c_DataBasePassword);
        TZYRSqlStatement st(c, aSql);
        // Only a null string leaves :t unbound; an empty but non-null one would still be bound.
        // Statements without a parameter therefore omit the second argument.
        if (!aText.isNull())
            st.Bind(":t", aText);
        // -1 stands for "no row", which keeps a missing record apart from a stored 0 or a COUNT(*)
        // of 0.
        return st.Next() ? st.Int64(0) : -1;
    }

    TTabSheetUsersGroups *Groups() { return fServer->Console()->Page<TTabSheetUsersGroups>(); }
    // Makes the group current as a user's selection would, so the page loads its rights and
    // credit. A failed QVERIFY2 leaves this helper only: the test is marked as failed, but the
    // calling slot goes on with the old selection.
    void SelectGroup(const QString &aName) {
        const auto found = Groups()->ListBoxUsersGroups()->findItems(aName, Qt::MatchExactly);
        QVERIFY2(!found.isEmpty(), qPrintable(aName));
        Groups()->ListBoxUsersGroups()->setCurrentItem(found.first());
    }
    // Finds the button by its object name and presses it as a user would, so renaming a button in
    // the page breaks the lookup here. As in SelectGroup(), a failed check returns from the helper
    // and not from the calling test.
    void Click(QWidget *aPage, const char *aButton) {
        auto *b = aPage->findChild<QPushButton *>(QString::fromUtf8(aButton));
        QVERIFY2(b, aButton);
        // isEnabled() is also false when an ancestor is disabled. The walk up the parents names
        // the button itself and then the outermost disabled widget, the one whose parent is still
        // enabled; the disabled widgets in between are left out, as they merely inherit the state.
        for (QWidget *w = b; w; w = w->parentWidget())
            if (!w->isEnabled() && (w == b || w->parentWidget() == nullptr || w->parentWidget()->isEnabled()))
                qWarning() << "disabled:" << w->objectName();
        // click() on a disabled button does nothing at all, so without this check the failure
        // would show up later, as scripted messages that were never used.
        QVERIFY2(b->isEnabled(), aButton);
        b->click();
    }
    // Rights are numbered from 1 and rows from 0: urOpenServer is right 1 and sits in row 0,
    // urInfiniteCredit is right 25 and sits in row 24. An ordinal of 0 would ask for row -1, for
    // which item() returns null.
    void Check(int aOrdinal, bool aOn) {
        QListWidgetItem *item = Groups()->CheckListBoxUsersAuthorisations()->item(aOrdinal - 1);
        item->setCheckState(aOn ? Qt::Checked : Qt::Unchecked);
    }

private Q_SLOTS:
    // Qt Test calls this before each test function, and again for each row of a data-driven one,
    // so no group, account or setting carries over from one case to the next.
    void init() {
        fRig = std::make_unique<TZYRConsoleRig>();
        QVERIFY(fRig->Setup());
        fServer = fRig->CreateServer();
        QVERIFY(fRig->Login());
    }
    void cleanup() {
        // The result and the report are read first because the script goes away with the rig. The
        // check comes after the reset because a failing QVERIFY2 returns at once and would
        // otherwise leave the rig standing.
        const bool done = Messages().Done();
        const QString report = Messages().Report();
        fRig.reset();
        QVERIFY2(done, qPrintable(report));
    }

    // ------------------------------------------------------------- groups

    void newGroupStoresRightsInBothColumnsAndUpdatesByName() {
        // The three values are a piece of the text expected, the button to answer with, and the
        // text to type in. The question is asked while the click is still running, so the answer
        // has to be queued first.
        Messages().Expect(QStringLiteral("Entrez le nom du nouveau groupe"), QMessageBox::Ok, QStringLiteral("Caisse"));
        Click(Groups(), "ButtonNewGroup");
        QVERIFY(Groups()->Editing());
        // A new group's daily credit stays at 0 until "Crédit infini" is toggled.
        QVERIFY(!Groups()->UpDownHours()->isEnabled());
        Check(urOpenServer, true);
        Check(urInfiniteCredit, true);
        Messages().Expect(QStringLiteral("a été ajouté"));
        Click(Groups(), "ButtonGroupsSave");
        QVERIFY(!Groups()->Editing());
        // Expect() was given only a fragment of the message; the whole text, with its \r\n breaks
        // and the group name, is compared here.
        QCOMPARE(Messages().Shown().last().Text,
                 QStringLiteral("le nouveau groupe d'utilisateurs \r\nCaisse\r\na été ajouté"));
        // Right n is stored as bit n of the mask: right 1 gives 2 and right 25 gives 33554432, so
        // 33554434 is expected in both columns. Bit 0 stays unused by these two rights.
        const qint64 rights = 2 + (qint64(1) << 25);
        QCOMPARE(Scalar("SELECT Authorisations1 FROM tblGroups WHERE GroupName = :t", "Caisse"), rights);
        QCOMPARE(Scalar("SELECT Authorisations2 FROM tblGroups WHERE GroupName = :t", "Caisse"), rights);
        // The comparison is made inside SQL because Scalar() returns integers: 1 for equal, 0 for
        // a different text, -1 if the group is missing. The doubled apostrophe is SQL's way of
        // writing a single one.
        QCOMPARE(Scalar("SELECT GroupDescription = 'Défini par l''utilisateur' FROM tblGroups WHERE GroupName = :t",
                        "Caisse"),
                 1);

        // The same name again updates the stored group; the daily credit is
        // stored in seconds.
        Messages().Expect(QStringLiteral("Création de groupe"), QMessageBox::Ok, QStringLiteral("Caisse"));
        Click(Groups(), "ButtonNewGroup");
        // Ticking and then clearing leaves no right set for the save. The mask of 0 checked below
        // thus shows that the second save replaces the earlier rights instead of adding to them.
        Check(urInfiniteCredit, true);
        Check(urInfiniteCredit, false); // frees the daily credit
        QVERIFY(Groups()->UpDownHours()->isEnabled());
        Groups()->UpDownHours()->setValue(1);
        Groups()->UpDownMinutes()->setValue(2);
        Groups()->UpDownSeconds()->setValue(3);
        Messages().Expect(QStringLiteral("a été mis à jour"));
        Click(Groups(), "ButtonGroupsSave");
        // A count of 1 tells an update from a second insert under the same name.
        QCOMPARE(Scalar("SELECT COUNT(*) FROM tblGroups WHERE GroupName = :t", "Caisse"), 1);
        // 1 h 2 min 3 s gives 3600 + 120 + 3 = 3723.
        QCOMPARE(Scalar("SELECT AutoCredit FROM tblGroups WHERE GroupName = :t", "Caisse"), 3723);
        QCOMPARE(Scalar("SELECT Authorisations1 FROM tblGroups WHERE GroupName = :t", "Caisse"), 0);

        // Selecting it shows what was stored.
        SelectGroup(QStringLiteral("Caisse"));
        // The stored 3723 is split again: 3723 / 3600 gives 1 hour, and the 123 seconds left give
        // 2 minutes and 3 seconds. Row 0, urOpenServer, was ticked in the first save and must now
        // be clear.
        QCOMPARE(Groups()->UpDownHours()->value(), 1);
        QCOMPARE(Groups()->UpDownSeconds()->value(), 3);
        QCOMPARE(Groups()->CheckListBoxUsersAuthorisations()->item(0)->checkState(), Qt::Unchecked);
        fRig->Screenshot(Groups(), QStringLiteral("page-groups"));
    }

    void groupRefusals() {
        // A name of 26 characters.
        Messages().Expect(QStringLiteral("Création de groupe"), QMessageBox::Ok, QString(26, QLatin1Char('a')));
        // Both messages belong to one click: the name is asked for, then refused, and the page
        // must not enter editing.
        Messages().Expect(QStringLiteral("Nom de groupe incorrect"));
        Click(Groups(), "ButtonNewGroup");
        QVERIFY(!Groups()->Editing());
        // "Modifier" with nothing selected.
        Groups()->ListBoxUsersGroups()->setCurrentRow(-1);
        Messages().Expect(QStringLiteral("Vous devez sélectionner un groupe dans la liste"));
        Click(Groups(), "ButtonChangeGroup");
        QVERIFY(!Groups()->Editing());
        // The console user's own group cannot be deleted.
        SelectGroup(TZYRConsoleRig::c_Group);
        // The refusal is the only message scripted: it comes in place of the two confirmation
        // questions that an allowed deletion asks.
        Messages().Expect(QStringLiteral("Vous ne pouvez pas supprimer le groupe de votre propre compte"));
        Click(Groups(), "ButtonDeleteGroup");
        QCOMPARE(Scalar("SELECT COUNT(*) FROM tblAccounts WHERE AccountName = :t", TZYRConsoleRig::c_Account), 1);
        // Without the right to configure groups.
        QVERIFY(fRig->AddAccount(QStringLiteral("gerant"), QStringLiteral("pw"),
                                 TZYRUserRights{urOpenServer, urAdministrationView}, QStringLiteral("Gérance")));
        QVERIFY(fRig->Login(QStringLiteral("gerant")));
        QVERIFY(!fServer->Console()->TabShown(QStringLiteral("TabSheetUsersGroups")));
        // With the tab hidden there is no button to press, so the slot is called directly. This
        // shows that the handler checks the right itself and does not rely on the hidden tab.
        Messages().Expect(QStringLiteral("Votre compte ne vous authorise pas à effectuer cette action"));
        Groups()->ButtonNewGroupClick();
    }

    void deleteAsksTwiceAndTakesTheGroupsAccounts() {
        QVERIFY(fRig->AddAccount(QStringLiteral("client"), QStringLiteral("pw"), TZYRUserRights{urNone},
                                 QStringLiteral("Passage")));
        // The account and its group were added through the rig, so the page's list is refreshed
        // before SelectGroup() looks for "Passage".
        fServer->Console()->Execute(QStringLiteral("ActionGroupsRefresh"));
        SelectGroup(QStringLiteral("Passage"));
        // A No at the second question changes nothing.
        Messages().Expect(QStringLiteral("Voulez vous vraiment supprimer"), QMessageBox::Yes);
        // With a No here, no deletion message is scripted, and the group must still be found in
        // the file.
        Messages().Expect(QStringLiteral("ATTENTION!"), QMessageBox::No);
        Click(Groups(), "ButtonDeleteGroup");
        QCOMPARE(Scalar("SELECT COUNT(*) FROM tblGroups WHERE GroupName = :t", "Passage"), 1);
        Messages().Expect(QStringLiteral("Voulez vous vraiment supprimer"), QMessageBox::Yes);
        Messages().Expect(QStringLiteral("ATTENTION!"), QMessageBox::Yes);
        Messages().Expect(QStringLiteral("a été définitivement supprimé"));
        Click(Groups(), "ButtonDeleteGroup");
        QCOMPARE(Scalar("SELECT COUNT(*) FROM tblGroups WHERE GroupName = :t", "Passage"), 0);
        // The group's own account goes with it, while the console's account, which belongs to
        // another group, must survive. A deletion that was not limited to the group would fail on
        // the second count.
        QCOMPARE(Scalar("SELECT COUNT(*) FROM tblAccounts WHERE AccountName = :t", "client"), 0);
        QCOMPARE(Scalar("SELECT COUNT(*) FROM tblAccounts WHERE AccountName = :t", TZYRConsoleRig::c_Account), 1);
    }

    // ----------------------------------------------------------- settings

    void portTable_data() {
        // "typed" goes into the field, "stored" is what the configuration must hold after the
        // save, and "warned" tells whether the correction message comes before the usual
        // confirmation.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("warned");
        QTest::newRow("valid") << "2000" << 2000 << false;
        // 65535 is the largest 16-bit port number, so this row marks the upper end of the accepted
        // range and "70000" lies beyond it.
        QTest::newRow("highest") << "65535" << 65535 << false;
        // Reading only the leading digits would give 12. The whole text has to be a number,
        // otherwise 12345 is stored.
        QTest::newRow("letters") << "12a" << 12345 << true;
        QTest::newRow("too high") << "70000" << 12345 << true;
        QTest::newRow("zero") << "0" << 12345 << true;
        QTest::newRow("negative") << "-5" << 12345 << true;
        // A parser that guesses the base from the prefix would read this as 16; only decimal
        // digits count.
        QTest::newRow("hexadecimal") << "0x10" << 12345 << true;
    }
    void portTable() {
        QFETCH(QString, typed);
        QFETCH(int, stored);
        QFETCH(bool, warned);
        auto *page = fServer->Console()->Page<TTabSheetOthers>();
        auto *port = page->findChild<QLineEdit *>(QStringLiteral("LabeledEditServerPort"));
        port->setText(typed);
        // A bad port does not stop the save. The warning comes first, 12345 takes the place of the
        // value, and the confirmation follows in both cases.
        if (warned)
            Messages().Expect(QStringLiteral("Valeur pour le port utilisé par le serveur incorrect\r\nRemis à <<12345>> par défaut"));
        Messages().Expect(QStringLiteral("Paramètres enregistrés"));
        Click(page, "ButtonSaveOthersConfig");
        QCOMPARE(fServer->Console()->Config()->Others_ServerPort(), stored);
        // The field must be rewritten too. After "70000" it shows 12345, so the page never
        // displays a port other than the stored one.
        QCOMPARE(port->text(), QString::number(stored));
    }

    void companyFieldsFollowTheRight() {
        auto *page = fServer->Console()->Page<TTabSheetOthers>();
        // The pointer is kept across the second login below: the same group box must change its
        // state when the user changes, with no new page being built.
        auto *company = page->findChild<QGroupBox *>(QStringLiteral("GroupBoxCompany"));
        QVERIFY(company->isEnabled());
        page->findChild<QLineEdit *>(QStringLiteral("LabeledEditCompanyTown"))->setText(QStringLiteral("Lomé"));
        Messages().Expect(QStringLiteral("Informations sur utilisateur du produit mises à jour"));
        Click(page, "ButtonUpdateUserInfos");
        QCOMPARE(fServer->Console()->Config()->Others_CompanyTown(), QStringLiteral("Lomé"));
        fRig->Screenshot(page, QStringLiteral("page-others"));

        // kCashier has no right that opens the company fields, so the box enabled for the first
        // user must now be disabled.
        QVERIFY(fRig->AddAccount(QStringLiteral("caissier"), QStringLiteral("pw"), kCashier, QStringLiteral("Caisse")));
        QVERIFY(fRig->Login(QStringLiteral("caissier")));
        QVERIFY(!company->isEnabled());
    }

    void webPagesAndUpdateCheck() {
        // The version stamped into the console program.
        fServer->Console()->VersionInfo()->SetApp(QCoreApplication::applicationDirPath() + QStringLiteral("/Server"));
        QVERIFY(fServer->Console()->VersionInfo()->FileVersion().startsWith(QStringLiteral("2.3.0")));
        TZYRServerConfig *config = fServer->Console()->Config();
        // These addresses are set before the table is built, because the table copies the
        // configured values at that moment.
        config->SetUrl_ZYRUpdatePage(QStringLiteral("https://maj.example/verifier"));
        config->SetUrl_Suggests(QStringLiteral("https://maj.example/suggestions"));
        const struct {
            const char *Action;
            QString Address;
        } table[] = {
            {"ActionSuggests", config->Url_Suggests()},
            {"ActionBrightmoorHomePage", config->Url_BrightmoorsHomePage()},
            {"ActionZyrHomePage", config->Url_ZYRHomePage()},
            {"ActionErrorsReport", config->Url_ErrorsReport()},
            {"ActionManualUpdateCheck", QStringLiteral("https://maj.example/verifier?Version=") +
                                            fServer->Console()->VersionInfo()->FileVersion() +
                                            QStringLiteral("&UserId=0&Origin=ZYR_SOFT")},
        };
        for (const auto &row : table) {
            // The list is emptied before each action so that the comparison shows exactly one
            // address, the one opened by this row's action.
            fRig->Platform().WebAddresses.clear();
            fServer->Console()->Action(QString::fromUtf8(row.Action))->trigger();
            QCOMPARE(fRig->Platform().WebAddresses, QStringList{row.Address});
        }
        // The table above expected UserId=0, the value before any id is set. The ampersands on
        // both sides make the match exact: 420 would not pass for 42.
        config->SetUserId(42);
        QVERIFY(fServer->Console()->Page<TTabSheetOthers>()->UpdateAddress().contains(QStringLiteral("&UserId=42&")));
        // An address that is not a web page is refused with a message.
        config->SetUrl_ErrorsReport(QStringLiteral("file:///etc/passwd"));
        // The file: scheme is turned down before anything reaches the platform, so the address
        // list must still be empty after the trigger.
        Messages().Expect(QStringLiteral("Erreur: "));
        fRig->Platform().WebAddresses.clear();
        fServer->Console()->Action(QStringLiteral("ActionErrorsReport"))->trigger();
        QVERIFY(fRig->Platform().WebAddresses.isEmpty());
    }

    void aboutBoxWithAndWithoutTheLockLibrary() {
        {
            // No lock library beside the program: the box still opens.
            TfrmAboutServer about(fServer);
            // The missing library is reported by LockWindows() and in the log, without a message
            // box, which is why nothing is scripted here.
            QVERIFY(!about.LockWindows());
            QCOMPARE(about.LabelVersion()->text(), QStringLiteral("Version ") + fServer->Console()->VersionInfo()->FileVersion());
            QVERIFY(fRig->Log().contains(QStringLiteral("libClient.so")));
        }
        // The library is copied into the rig's home only after the first form has left its scope;
        // the form built next then finds it there.
        QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/libClient.so"),
                            fRig->Home() + QStringLiteral("/libClient.so")));
        TfrmAboutServer about(fServer);
        QVERIFY(about.LockWindows());
        about.show();
        // The window must really be on screen before the picture is taken and before the key is
        // sent to it.
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        fRig->Screenshot(&about, QStringLiteral("form-about"));
        QTest::keyClick(&about, Qt::Key_Escape);
        QVERIFY(!about.isVisible());
    }

    // ----------------------------------------------------------- database

    void purgeCountsWhatItRemoves() {
        auto *page = fServer->Console()->Page<TTabSheetDatabase>();
        // A purge of the fresh database gives the base case: the question is still asked and a
        // total of 0 is reported, not an error.
        Messages().Expect(QStringLiteral("Souhaitez vous effectuer une purge"), QMessageBox::Yes);
        Messages().Expect(QStringLiteral("Opération effectuée sur un total de 0 enregistrement(s)"));
        page->ActionCleanDatabaseExecute();
        // Two expired tickets and an expired account.
        {
            // The block ends this connection before the purge starts, so it cannot hold a lock on
            // the file that the console is about to change.
            TZYRSqlConnection c;
            c.Open(fRig->DataBaseFile(), TZYRConsoleRig::c_DataBasePassword);
            // Activated on 1 January 2020 for one day.
            c.Execute(QStringLiteral("INSERT INTO tblTickets (Code, Active, ActivationDate, DaysAllowed) "
                                     "VALUES ('EXP0', 1, 43831, 1), ('EXP1', 1, 43831, 1), ('VALIDE', 1, 43831, 100000)"));
        }
        // With only this purge switched on, the total depends on the tickets alone. EXP0 and EXP1
        // ended at day 43831 + 1 = 43832, long past; VALIDE lasts until day 143831, near the end
        // of the 23rd century, so 2 records go.
        fServer->Console()->Config()->SetDB_CleanExpiredTickets(true);
        fServer->Console()->Config()->SetDB_CleanEmptyTickets(false);
        fServer->Console()->Config()->SetDB_CleanExpiredAccounts(false);
        Messages().Expect(QStringLiteral("Souhaitez vous effectuer une purge"), QMessageBox::Yes);
        Messages().Expect(QStringLiteral("Opération effectuée sur un total de 2 enregistrement(s)"));
        page->ActionCleanDatabaseExecute();
        // Cancel does nothing.
        Messages().Expect(QStringLiteral("Souhaitez vous effectuer une purge"), QMessageBox::Cancel);
        page->ActionCleanDatabaseExecute();
    }

    void purgeSettingsAndCompaction() {
        auto *page = fServer->Console()->Page<TTabSheetDatabase>();
        auto *min = page->findChild<QCheckBox *>(QStringLiteral("CheckBoxMinTicketCreditValue"));
        auto *value = page->findChild<QSpinBox *>(QStringLiteral("UpDownMinTicketCreditValue"));
        // Clearing and then ticking exercises both directions, whatever state the box started in.
        min->setChecked(false);
        QVERIFY(!value->isEnabled());
        min->setChecked(true);
        QVERIFY(value->isEnabled());
        value->setValue(90);
        Messages().Expect(QStringLiteral("Paramètres enregistrés"));
        Click(page, "ButtonDbSaveCleanConfig");
        QCOMPARE(fServer->Console()->Config()->DB_EmptyTicketsValue(), 90);
        auto *compact = page->findChild<QCheckBox *>(QStringLiteral("CheckBoxCompactDatabase"));
        QVERIFY(!compact->isChecked());
        // The check box and the menu action share one state: ticking the box on the page must show
        // in the action.
        compact->setChecked(true);
        QVERIFY(fServer->Console()->Action(QStringLiteral("ActionCompactDatabase"))->isChecked());
        fRig->Screenshot(page, QStringLiteral("page-database"));
    }

    void backupAndRestore() {
        auto *page = fServer->Console()->Page<TTabSheetDatabase>();
        TZYRDataBase *db = fServer->Console()->DataBase();
        // The clock is stopped because file names are built from it: the proposed backup name here
        // and the dated name of the former live file further down.
        fServer->Console()->Clock()->Freeze(QDateTime(QDate(2011, 12, 24), QTime(18, 5, 0)));
        QCOMPARE(QFileInfo(page->ProposedBackupName()).fileName(), QStringLiteral("24-12-2011 18-05-00.mdb"));
        QDir(fRig->Home()).mkpath(QStringLiteral("Backup"));
        const QString copy = fRig->Home() + QStringLiteral("/Backup/copie.mdb");

        // The live file under other spellings is refused.
        const QString other = fRig->Home() + QStringLiteral("/Data/../Data/zyr_db.mdb");
        // A symbolic link has a path that shares nothing with the live one. Comparing names, even
        // after resolving "..", would miss it; the target of the link has to be followed.
        const QString link = fRig->Home() + QStringLiteral("/lien.mdb");
        QVERIFY(QFile::link(fRig->DataBaseFile(), link));
        for (const QString &target : {other, link}) {
            Messages().Expect(QStringLiteral(""), QMessageBox::Ok, target);
            Messages().Expect(QStringLiteral("Impossible de suavegarder la base de données avec ce fichier !"));
            page->ButtonAdminSaveDBClick();
            Messages().Expect(QStringLiteral("restauration de la base de données zyr"), QMessageBox::Ok, target);
            // A backup onto the live file is refused straight after the file is chosen, while a
            // restore asks for confirmation first and refuses afterwards. The script follows that
            // order.
            Messages().Expect(QStringLiteral("Souhaitez vous restaurer"), QMessageBox::Yes);
            Messages().Expect(QStringLiteral("Impossible de restaurer la base de données avec ce fichier !"));
            page->ButtonAdminRestoreDBClick();
        }
        QVERIFY(db->Openned());

        // A backup, twice (the second replaces the first), then a change.
        for (int i = 0; i < 2; ++i) {
            Messages().Expect(QStringLiteral(""), QMessageBox::Ok, copy);
            Messages().Expect(QStringLiteral("Base de données restaurée avec succès sous le nom :\r\n") + copy);
            page->ButtonAdminSaveDBClick();
        }
        // This account is the marker for the rest of the test. It exists in the live file but not
        // in the backup, so finding it means the live rows are still in use, and missing it means
        // the backup was brought back.
        QVERIFY(fRig->AddAccount(QStringLiteral("apres"), QStringLiteral("pw"), TZYRUserRights{urNone},
                                 TZYRConsoleRig::c_Group));
        QVERIFY(db->AccountExists(QStringLiteral("apres")) != 0);

        // Files that cannot replace the live database leave it whole and open.
        const QString notDb = fRig->Home() + QStringLiteral("/Backup/texte.mdb");
        {
            // The block closes the file, and so writes out its bytes, before the restore reads it.
            QFile f(notDb);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(8192, 'x'));
        }
        const QString foreign = fRig->Home() + QStringLiteral("/Backup/autre.mdb");
        // A genuine database, but under another password, so it fails for a different reason than
        // the file of plain text.
        TZYRDataBase::CreateDataBase(foreign, QStringLiteral("un autre mot de passe"));
        for (const QString &bad : {notDb, foreign}) {
            Messages().Expect(QStringLiteral("restauration de la base de données zyr"), QMessageBox::Ok, bad);
            Messages().Expect(QStringLiteral("Souhaitez vous restaurer"), QMessageBox::Yes);
            Messages().Expect(QStringLiteral("Une erreur grave est survenue lors de la restauration"));
            page->ButtonAdminRestoreDBClick();
            // Checked after each bad file, since the second attempt needs the console still
            // connected and its rows untouched by the first.
            QVERIFY(db->Openned());
            QVERIFY(db->AccountExists(QStringLiteral("apres")) != 0);
        }

        // The real backup brings its rows back (the later account is gone).
        Messages().Expect(QStringLiteral("restauration de la base de données zyr"), QMessageBox::Ok, copy);
        Messages().Expect(QStringLiteral("Souhaitez vous restaurer"), QMessageBox::Yes);
        Messages().Expect(QStringLiteral("Base de données restaurée avec succès"));
        page->ButtonAdminRestoreDBClick();
        QVERIFY(db->Openned());
        // 0 means that no such account exists. The console's own account was there before the
        // backup, so it has to be found again.
        QCOMPARE(db->AccountExists(QStringLiteral("apres")), quint32(0));
        QVERIFY(db->AccountExists(TZYRConsoleRig::c_Account) != 0);
        // The former live file is kept beside it under a dated name, whole:
        // the restore can be undone.
        const QString former = fRig->Home() + QStringLiteral("/Data/zyr_db avant restauration 24-12-2011 18-05-00.mdb");
        // The clock is still frozen, so the dated name is already taken by the file just kept. The
        // next proposal gets " (2)" and would not overwrite it.
        QCOMPARE(page->FormerLiveName(), fRig->Home() + QStringLiteral("/Data/zyr_db avant restauration 24-12-2011 "
                                                                        "18-05-00 (2).mdb"));
        TZYRDataBase::CheckDataBaseFile(former, TZYRConsoleRig::c_DataBasePassword);
        TZYRSqlConnection c;
        c.Open(former, TZYRConsoleRig::c_DataBasePassword);
        TZYRSqlStatement st(c, QStringLiteral("SELECT count(*) FROM tblAccounts WHERE AccountName = 'apres'"));
        QVERIFY(st.Next());
        // The marker account is in the former file, which proves that it holds the rows as they
        // stood right before the restore and not those of the backup.
        QCOMPARE(st.Int64(0), 1);
        // No working file of the restore may remain in the folder. The pattern needs a dot right
        // before "restauration", so the kept file, which has a space there, does not match.
        QVERIFY(QDir(fRig->Home() + QStringLiteral("/Data")).entryList({QStringLiteral("*.restauration*")}).isEmpty());
    }

    // A backup damaged after it was made (a page overwritten in the middle,
    // same size; cut short; or given a trigger of its own) is refused before
    // anything is swapped: the live file stays as it was, open, with its
    // rows, and no copy of it is made. A backup is checked the same way before its success is shown.
    void damagedBackupRefused_data() {
        QTest::addColumn<QString>("damage");
        QTest::newRow("middle page overwritten") << "overwrite";
        QTest::newRow("cut copy") << "cut";
        // Whole, with the right password, but carrying a trigger of its own.
        QTest::newRow("trigger added") << "trigger";
    }
    void damagedBackupRefused() {
        QFETCH(QString, damage);
        auto *page = fServer->Console()->Page<TTabSheetDatabase>();
        TZYRDataBase *db = fServer->Console()->DataBase();
        // Enough rows for the copy to have many pages.
        db->ExecuteSQLAction(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
            "INSERT INTO tblAccounts (AccountName, Description) SELECT 'client' || i, substr(hex(randomblob(60)), 1, 100) "
            "FROM n"));
        QDir(fRig->Home()).mkpath(QStringLiteral("Backup"));
        const QString copy = fRig->Home() + QStringLiteral("/Backup/copie.mdb");
        Messages().Expect(QStringLiteral(""), QMessageBox::Ok, copy);
        Messages().Expect(QStringLiteral("Base de données restaurée avec succès sous le nom :\r\n") + copy);
        page->ButtonAdminSaveDBClick();
        // Added after the backup, so its presence at the end shows that the live rows were not
        // replaced.
        QVERIFY(fRig->AddAccount(QStringLiteral("apres"), QStringLiteral("pw"), TZYRUserRights{urNone},
                                 TZYRConsoleRig::c_Group));

        QFile f(copy);
        const qint64 size = f.size();
        // Guards the cases below: the copy must be large enough for its middle to lie well away
        // from the first pages. The 600 descriptions of 100 characters alone come to 60000 bytes.
        QVERIFY(size > 32 * 1024);
        if (damage == QLatin1String("overwrite")) {
            // ReadWrite keeps the existing content, whereas WriteOnly alone would empty the file.
            QVERIFY(f.open(QIODevice::ReadWrite));
            // For a copy of 65536 bytes this is offset 32868, and 512 bytes are overwritten from
            // there. The start of the file stays intact, so the damage does not show when only the
            // beginning is read.
            QVERIFY(f.seek(size / 2 + 100));
            f.write(QByteArray(512, '\x5a'));
            f.close();
            // The size is unchanged, so a check of the length alone would let this copy through.
            QCOMPARE(QFileInfo(copy).size(), size);
        } else if (damage == QLatin1String("cut")) {
            QVERIFY(f.resize(size / 2));
        } else {
            // The pages and the password are in order here; only the schema differs. Once
            // restored, the trigger would set Credit to 99999 on any account that is updated.
            TZYRSqlConnection c;
            c.Open(copy, TZYRConsoleRig::c_DataBasePassword);
            c.Execute(QStringLiteral("CREATE TRIGGER trgAccountsCredit AFTER UPDATE ON tblAccounts BEGIN "
                                     "UPDATE tblAccounts SET Credit = 99999 WHERE Account_ID = NEW.Account_ID; END"));
        }
        // Listed after the backup and right before the restore, so that a difference can come only
        // from the restore itself.
        const QStringList dataBefore = QDir(fRig->Home() + QStringLiteral("/Data")).entryList(QDir::Files);
        Messages().Expect(QStringLiteral("restauration de la base de données zyr"), QMessageBox::Ok, copy);
        Messages().Expect(QStringLiteral("Souhaitez vous restaurer"), QMessageBox::Yes);
        Messages().Expect(QStringLiteral("Une erreur grave est survenue lors de la restauration de la base de donnée"
                                         "\r\nVeuillez recommencer l'opération"));
        page->ButtonAdminRestoreDBClick();
        QVERIFY(db->Openned());
        QVERIFY(db->AccountExists(QStringLiteral("apres")) != 0);
        // 600 generated accounts, the console's own and "apres" make 602.
        QCOMPARE(Scalar(QStringLiteral("SELECT count(*) FROM tblAccounts")), 602);
        // Equal lists mean that neither a dated copy of the live file nor a working file was left
        // behind. entryList() sorts by name, so the order cannot differ by chance.
        QCOMPARE(QDir(fRig->Home() + QStringLiteral("/Data")).entryList(QDir::Files), dataBefore);
        TZYRDataBase::CheckDataBaseFile(fRig->DataBaseFile(), TZYRConsoleRig::c_DataBasePassword);
        QVERIFY(fRig->Log().contains(QStringLiteral("Restore refused")));
    }

    void restoreNeedsItsRight() {
        QVERIFY(fRig->AddAccount(QStringLiteral("caissier"), QStringLiteral("pw"), kCashier, QStringLiteral("Caisse")));
        QVERIFY(fRig->Login(QStringLiteral("caissier")));
        // The tab is visible to this user although backup and restore are not allowed: the right
        // to see the page and the rights to its actions are separate.
        QVERIFY(fServer->Console()->TabShown(QStringLiteral("TabSheetDatabase")));
        QVERIFY(!fServer->Console()->Action(QStringLiteral("ActionBackupDatabase"))->isEnabled());
        auto *page = fServer->Console()->Page<TTabSheetDatabase>();
        QVERIFY(!page->findChild<QPushButton *>(QStringLiteral("ButtonAdminRestoreDB"))->isEnabled());
        // Even called directly, nothing is asked.
        page->ButtonAdminRestoreDBClick();
    }
};

// Supplies main() with a QApplication, which the widgets need, and runs the private slots. The
// .moc file is included below because a Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_MAIN(TestAdminPages)
#include "tst_adminpages.moc"
