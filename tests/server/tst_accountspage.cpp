// The accounts page: its selections and filter row, the account dialog, the
// delete and expiry actions, the lost-password dialog and the e-mail file.
#include <QtTest>

#include <QLineEdit>
#include <QComboBox>
#include <QCheckBox>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableView>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "AdressesMailForm.h"
#include "RecovePasswordForm.h"
#include "ServerForm.h"
#include "TabSheetAccounts.h"
#include "UserAccountForm.h"
#include "ZYRClientConnection.h"
#include "ZYRConsoleClock.h"
#include "ZYRConsoleRig.h"
#include "ZYRListPageRig.h"
#include "ZYRDataBase.h"
#include "ZYRDateTime.h"
#include "ZYRMessages.h"
#include "ZYRRealDialogs.h"
#include "ZYRServerConnection.h"
#include "ZYRUserAccount.h"
#include "ZYRUserConnection.h"
#include "ZYRUserSession.h"

namespace {
using TRig = TZYRListPageRig<TTabSheetAccounts>;
// The dates stored by the tests are counted from this day of the rig. The weekday and day written
// out in expiryTexts() hold for this value alone, so changing c_Today means changing those texts
// too.
const QDate kToday = TRig::c_Today;
} // namespace

// Qt Test runs init() and cleanup() around each test function and each data row, so no account
// made by one row is expected in the next. Insert() writes straight to the database, past the
// page: a test has to run one of the ActionDisplay... actions afterwards before Shown() or
// Select() can find the new account. The boxes a step will raise are announced with
// Messages().Expect() before the step, because the call that raises them also needs their answers
// before it returns.
class TestAccountsPage : public QObject {
    Q_OBJECT
    TRig fList;
    // These three pointers are borrowed from fList and set again by init() before each test;
    // nothing here deletes them.
    TZYRConsoleRig *fRig = nullptr;
    TfrmServer *fServer = nullptr;
    TTabSheetAccounts *fPage = nullptr;

    // A customer account written as a workstation or an old console would.
    void Insert(const QString &aName, bool aActive, quint32 aCredit, qint32 aDays, double aLastUse,
                const QString &aAnswer = QString(), bool aDeleted = false) {
        QVERIFY(fServer->Console()->DataBase()->ExecuteSQLAction(
                    QStringLiteral("INSERT INTO tblAccounts (AccountName, Active, Credit, DaysAllowed, LastUseDate, "
                                   "CreationDate, DeletedFlag, \"Group\", FirstName, SecondName, SecretQuestion, "
                                   "SecretAnswer, Email) VALUES ('%1', %2, %3, %4, %5, %6, %7, 1, 'Nom%1', 'Prénom', "
                                   "1, '%8', '%1@example.org')")
                        .arg(aName)
                        .arg(aActive ? 1 : 0)
                        .arg(aCredit)
                        .arg(aDays)
                        .arg(aLastUse)
                        .arg(TRig::Days(kToday.addDays(-100)))
                        .arg(aDeleted ? 1 : 0)
                        .arg(aAnswer)) == 1);
    }
    // The position of a name in this list is used as its row in the model, by cellsAndFilterRow()
    // and expiryTexts(), so the order must stay that of the rows.
    QStringList Shown() const { return fList.Keys([](const TZYRAccountRow &aRow) { return aRow.AccountName; }); }
    void Select(const QString &aName) { TRig::Select(fPage->Grid(), Shown(), aName); }
    // Gives null when no child has both this object name and the type T, and the callers use the
    // result unchecked. Renaming a widget of a form therefore means renaming it here as well.
    template <class T> T *Field(QWidget *aForm, const char *aName) {
        return aForm->findChild<T *>(QString::fromLatin1(aName));
    }

private Q_SLOTS:
    // Start() has to succeed before the rig, the window and the page are fetched. If it fails,
    // QVERIFY returns at once and Qt Test does not run the test function.
    void init() {
        QVERIFY(fList.Start());
        fRig = &fList.Rig();
        fServer = fList.Server();
        fPage = fList.Page();
        // The start-up makes the dialogs once; the rig makes the window only.
        new TFrmUserAccount(fServer->Console(), fServer);
        // Neither dialog is kept in a field: the window is their parent, which lets the tests find
        // them with findChild() by type and makes the window delete them.
        new TfrmRecovePassword(fServer->Console(), fServer);
    }
    // Finish() fills the report, which is printed if it returns false, so a fault found while
    // closing counts against the test that has just run.
    void cleanup() {
        QString report;
        QVERIFY2(fList.Finish(report), qPrintable(report));
    }

    // The names are compared as a list, so their order counts too: the rig's "admin" first, then
    // the accounts in the order selections() inserts them.
    void selections_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("all") << "ActionDisplayAllAccounts"
                             << QStringList{"admin", "expired", "fresh", "never", "dry", "wet", "gone"};
        // An account that has expired or has no credit left still belongs to this list; "gone",
        // both inactive and deleted, does not.
        QTest::newRow("valid") << "ActionDisplayValidAccounts" << QStringList{"admin", "expired", "fresh", "never", "dry", "wet"};
        QTest::newRow("deleted") << "ActionDisplayDeletedAccounts" << QStringList{"gone"};
        QTest::newRow("expired") << "ActionDisplayExpiredAccounts" << QStringList{"expired"};
        // The limit is 60 inclusive: "dry" with 60 is listed, "wet" with 61 is not. Being deleted
        // does not take an account out of this list, as "gone" with 0 shows.
        QTest::newRow("no credit") << "ActionDisplayNoCreditAccounts" << QStringList{"admin", "dry", "gone"};
    }
    void selections() {
        QFETCH(QString, action);
        QFETCH(QStringList, names);
        // With 30 days allowed, a last use 31 days ago ended yesterday, while the 29 days of
        // "fresh" leave it one more day. The two stand on either side of the limit.
        Insert(QStringLiteral("expired"), true, 3600, 30, TRig::Days(kToday.addDays(-31)));
        Insert(QStringLiteral("fresh"), true, 3600, 30, TRig::Days(kToday.addDays(-29)));
        // A last use of 0 means not used yet: the 30 days have not begun to run, so the account is
        // not among the expired ones.
        Insert(QStringLiteral("never"), true, 3600, 30, 0);
        // -1 day allowed means no limit, so even a last use 400 days ago does not make this
        // account expired.
        Insert(QStringLiteral("dry"), true, 60, -1, TRig::Days(kToday.addDays(-400)));
        Insert(QStringLiteral("wet"), true, 61, -1, 0);
        Insert(QStringLiteral("gone"), false, 0, -1, 0, QString(), true);
        fServer->Console()->Execute(action);
        QCOMPARE(Shown(), names);
    }

    // The three rows are the rig's "admin" and the two accounts inserted. "Martin" and "martine"
    // differ in case, in ending and in being active, so each filter below can tell them apart or
    // keep both.
    void cellsAndFilterRow() {
        Insert(QStringLiteral("Martin"), true, 3725, -1, 0);
        Insert(QStringLiteral("martine"), false, 61, 12, TRig::Days(kToday));
        fServer->Console()->Execute(QStringLiteral("ActionDisplayAllAccounts"));
        const TZYRAccountsModel *m = fPage->Model();
        QCOMPARE(m->rowCount(), 3);
        const int martin = Shown().indexOf(QStringLiteral("Martin"));
        auto cell = [m](int r, int c) { return m->data(m->index(r, c)).toString(); };
        QCOMPARE(cell(martin, TZYRAccountsModel::cActive), QStringLiteral("Oui"));
        // The cell joins the FirstName and SecondName columns with a blank, in that order.
        QCOMPARE(cell(martin, TZYRAccountsModel::cFullName), QStringLiteral("NomMartin Prénom"));
        // 3725 seconds are 1 x 3600 + 2 x 60 + 5. The next two cells show the special values as
        // words: -1 day allowed as "Infini", a last use of 0 as "-".
        QCOMPARE(cell(martin, TZYRAccountsModel::cCredit), QStringLiteral("01h02m05s"));
        QCOMPARE(cell(martin, TZYRAccountsModel::cDaysAllowed), QStringLiteral("Infini"));
        QCOMPARE(cell(martin, TZYRAccountsModel::cLastUseDate), QStringLiteral("-"));
        QVERIFY(fPage->Grid()->isColumnHidden(TZYRAccountsModel::cCreationDate));

        // The text is looked for anywhere in the name and without regard to case: "MART" keeps
        // both, "MARTINE" one. The rows are read right after setText(), with no return to the
        // event loop, so the list has to follow the text at once.
        fPage->FilterEdit(TZYRAccountsModel::cAccountName)->setText(QStringLiteral("MART"));
        QCOMPARE(Shown(), (QStringList{"Martin", "martine"}));
        fPage->FilterEdit(TZYRAccountsModel::cAccountName)->setText(QStringLiteral("MARTINE"));
        QCOMPARE(Shown(), QStringList{"martine"});
        // Filters of several columns must all match: "mar" keeps both names, then "oui" drops the
        // inactive "martine". The second is compared with the text shown in the cell, not with the
        // 1 stored.
        fPage->FilterEdit(TZYRAccountsModel::cAccountName)->setText(QStringLiteral("mar"));
        fPage->FilterEdit(TZYRAccountsModel::cActive)->setText(QStringLiteral("oui"));
        QCOMPARE(Shown(), QStringList{"Martin"});
        // Both are emptied first, since "admin" does not contain "mar" and would stay hidden
        // whatever the key filter does.
        fPage->FilterEdit(TZYRAccountsModel::cActive)->clear();
        fPage->FilterEdit(TZYRAccountsModel::cAccountName)->clear();
        // The key column is matched whole.
        const QString id = QString::number(fServer->Console()->DataBase()->AccountExists(QStringLiteral("admin")));
        fPage->FilterEdit(TZYRAccountsModel::cId)->setText(id);
        QCOMPARE(Shown(), QStringList{"admin"});
        fPage->FilterEdit(TZYRAccountsModel::cId)->setText(id + QStringLiteral("0"));
        QCOMPARE(m->rowCount(), 0);
        fPage->FilterEdit(TZYRAccountsModel::cId)->clear();
        QCOMPARE(m->rowCount(), 3);
        // A new list keeps the filters typed.
        fPage->FilterEdit(TZYRAccountsModel::cAccountName)->setText(QStringLiteral("tine"));
        // "martine" does contain "tine" but is inactive, so the valid accounts leave it out;
        // "admin" and "Martin" do not match the filter. Had the new list dropped the filter, those
        // two would be counted here instead of 0.
        fServer->Console()->Execute(QStringLiteral("ActionDisplayValidAccounts"));
        QCOMPARE(m->rowCount(), 0);
        // The page has to be the current tab to appear in the picture; the window is shown for
        // that and hidden again.
        fServer->show();
        fServer->PControl()->setCurrentWidget(fPage);
        TZYRConsoleRig::Screenshot(fServer, QStringLiteral("accounts-page"));
        fServer->hide();
    }

    void creationRefusals_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("verify");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        // Each row has one fault and is otherwise complete, so the message can come from that
        // fault alone. The last column is the object name of the widget that must hold the focus
        // after the refusal.
        QTest::newRow("no name") << "" << "pw" << "pw" << "Q ?" << "Le nom de compte est requis" << "LabeledEditAccountName";
        QTest::newRow("blank name") << "   " << "pw" << "pw" << "Q ?" << "Le nom de compte est requis" << "LabeledEditAccountName";
        QTest::newRow("no password") << "bob" << "" << "" << "Q ?" << "Un mot de passe est requis" << "LabeledEditAccountPassword";
        // Passwords are compared with regard to case, unlike account names: "ADMIN" below is
        // refused because "admin" exists.
        QTest::newRow("other case") << "bob" << "pw" << "PW" << "Q ?" << "Erreur sur la vérification du mot de passe"
                                    << "LabeledEditVerifyPassword";
        QTest::newRow("no question") << "bob" << "pw" << "pw" << "" << "Vous devez indiquer une question secrète"
                                     << "ComboBoxSecretQuestion";
        QTest::newRow("taken") << "ADMIN" << "pw" << "pw" << "Q ?"
                               << "Ce nom de compte est déjà utilisé, veuillez en choisir un autre" << "LabeledEditAccountName";
        QTest::newRow("taken, blanks around") << "\t Admin  " << "pw" << "pw" << "Q ?"
                                              << "Ce nom de compte est déjà utilisé, veuillez en choisir un autre"
                                              << "LabeledEditAccountName";
    }
    void creationRefusals() {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, verify);
        QFETCH(QString, question);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        auto *form = fServer->findChild<TFrmUserAccount *>();
        form->PrepareCreateUser(true);
        // The form is shown because the test checks that a refusal leaves it open; isVisible()
        // would be false in any case for a form not shown.
        form->show();
        Field<QLineEdit>(form, "LabeledEditAccountName")->setText(name);
        Field<QLineEdit>(form, "LabeledEditAccountPassword")->setText(password);
        Field<QLineEdit>(form, "LabeledEditVerifyPassword")->setText(verify);
        Field<QComboBox>(form, "ComboBoxSecretQuestion")->setEditText(question);
        fRig->Messages().Expect(message);
        form->ButtonCreateClick();
        QVERIFY(form->isVisible());
        // focusWidget() gives the child that last received the focus inside this form, even if its
        // window is not the active one. The focus may be in an unnamed inner widget, such as the
        // edit of an editable combo box, so the loop climbs to the nearest parent with a name.
        QWidget *focused = form->focusWidget();
        while (focused && focused->objectName().isEmpty())
            focused = focused->parentWidget();
        QCOMPARE(focused ? focused->objectName() : QString(), focus);
        form->hide();
    }

    // The blanks around a new name are taken off: "  Élodie  " is stored as
    // "Élodie", and "  élodie " is then refused as taken. A name stored with
    // its blanks by an older console stays as it is.
    void newNameLosesItsBlanks() {
        Insert(QStringLiteral("  fatou  "), true, 0, -1, 0);
        auto *form = fServer->findChild<TFrmUserAccount *>();
        // Every call starts from an emptied form and fills all that is required, which leaves the
        // name as the one thing that decides the answer. The answer expected may be a part of the
        // message: the refusal below is given without its ending.
        auto create = [&](const QString &aName, const QString &aAnswer) {
            form->PrepareCreateUser(true);
            Field<QLineEdit>(form, "LabeledEditAccountName")->setText(aName);
            Field<QLineEdit>(form, "LabeledEditAccountPassword")->setText(QStringLiteral("pw"));
            Field<QLineEdit>(form, "LabeledEditVerifyPassword")->setText(QStringLiteral("pw"));
            Field<QComboBox>(form, "ComboBoxSecretQuestion")->setEditText(QStringLiteral("Q ?"));
            fRig->Messages().Expect(aAnswer);
            form->ButtonCreateClick();
        };
        TZYRDataBase *db = fServer->Console()->DataBase();
        create(QStringLiteral("  Élodie  "), QStringLiteral("Le nouveau compte d'utilisateur a été créé"));
        // AccountExists() gives the account's number, or 0 if there is none. It does not take
        // blanks off itself: the name with its blanks is not found below, so the trimming is the
        // work of the form.
        const quint32 id = db->AccountExists(QStringLiteral("Élodie"));
        QVERIFY(id != 0);
        QCOMPARE(std::unique_ptr<TZYRUserAccount>(db->ReadAccount(id))->AccountName(), QStringLiteral("Élodie"));
        QCOMPARE(db->AccountExists(QStringLiteral("  Élodie  ")), quint32(0));

        // The refusal shows that É and é count as the same letter. The trimmed name is also put
        // back in the field, although nothing was created.
        create(QStringLiteral("  élodie "), QStringLiteral("Ce nom de compte est déjà utilisé"));
        QCOMPARE(Field<QLineEdit>(form, "LabeledEditAccountName")->text(), QStringLiteral("élodie"));
        // "fatou" is a new name beside the old "  fatou  ", which keeps its blanks.
        create(QStringLiteral("fatou"), QStringLiteral("Le nouveau compte d'utilisateur a été créé"));
        QVERIFY(db->AccountExists(QStringLiteral("  fatou  ")) != 0);
        QVERIFY(db->AccountExists(QStringLiteral("fatou")) != db->AccountExists(QStringLiteral("  fatou  ")));
    }

    void createdAccountReadBack() {
        auto *form = fServer->findChild<TFrmUserAccount *>();
        // Viewing an account first must not hide the question of a new one.
        QVERIFY(form->PrepareUser(fServer->Console()->DataBase()->AccountExists(QStringLiteral("admin")), true));
        form->PrepareCreateUser(true);
        // isHidden() is used because the form itself has not been shown: isVisible() would be
        // false for each of its children, hidden on purpose or not.
        QVERIFY(!Field<QComboBox>(form, "ComboBoxSecretQuestion")->isHidden());
        // The 30 days and the sex are not touched by this test, so what is read back further down
        // also checks the values a new account starts with.
        QCOMPARE(Field<QSpinBox>(form, "UpDownDaysAllowed")->value(), 30);
        Field<QLineEdit>(form, "LabeledEditFirstName")->setText(QStringLiteral("Durand"));
        Field<QLineEdit>(form, "LabeledEditSecondName")->setText(QStringLiteral("Élise"));
        Field<QLineEdit>(form, "LabeledEditOld")->setText(QStringLiteral("42"));
        Field<QLineEdit>(form, "LabeledEditAccountName")->setText(QStringLiteral("elise"));
        Field<QLineEdit>(form, "LabeledEditAccountPassword")->setText(QStringLiteral("s3cret"));
        Field<QLineEdit>(form, "LabeledEditVerifyPassword")->setText(QStringLiteral("s3cret"));
        Field<QComboBox>(form, "ComboBoxSecretQuestion")->setEditText(QStringLiteral("Ville natale ?"));
        Field<QLineEdit>(form, "LabeledEditSecretAnswer")->setText(QStringLiteral("Lyon"));
        Field<QCheckBox>(form, "CheckBoxActive")->setChecked(true);
        fRig->Messages().Expect(QStringLiteral("Le nouveau compte d'utilisateur a été créé"));
        form->ButtonCreateClick();
        const quint32 id = fServer->Console()->DataBase()->AccountExists(QStringLiteral("elise"));
        QVERIFY(id != 0);
        // ReadAccount() hands over an object the caller must delete, hence the unique_ptr here and
        // at the other places that read an account.
        std::unique_ptr<TZYRUserAccount> a(fServer->Console()->DataBase()->ReadAccount(id));
        QCOMPARE(a->SecondName(), QStringLiteral("Élise"));
        QCOMPARE(a->Old(), 42);
        QCOMPARE(a->DaysAllowed(), 30);
        QCOMPARE(a->Sex(), sMale);
        QCOMPARE(a->SecretQuestion()->Question(), QStringLiteral("Ville natale ?"));
        QCOMPARE(a->AccountPassword(), QStringLiteral("s3cret"));

        // Shown again: no password on screen, the edits saved, the age digits only.
        QVERIFY(form->PrepareUser(id, false));
        // Saving with this field left empty keeps the old password: "s3cret" is still read back
        // after ButtonSaveClick().
        QVERIFY(Field<QLineEdit>(form, "LabeledEditAccountPassword")->text().isEmpty());
        QVERIFY(!Field<QComboBox>(form, "ComboBoxGroup")->isEnabled());
        QLineEdit *age = Field<QLineEdit>(form, "LabeledEditOld");
        age->clear();
        // Real key presses are needed here, since setText() does not go through the validator of a
        // line edit. Of the three keys the "a" and the "x" are refused, leaving "7".
        QTest::keyClicks(age, QStringLiteral("a7x"));
        QCOMPARE(age->text(), QStringLiteral("7"));
        Field<QCheckBox>(form, "CheckBoxInfiniteDays")->click();
        fRig->Messages().Expect(QStringLiteral("Enregistrement effectué"));
        form->ButtonSaveClick();
        a.reset();
        // Read again after the save, because the object read earlier dates from before it. One
        // click on the box of infinite days has turned 30 into -1.
        a = std::unique_ptr<TZYRUserAccount>(fServer->Console()->DataBase()->ReadAccount(id));
        QCOMPARE(a->Old(), 7);
        QCOMPARE(a->DaysAllowed(), -1);
        QCOMPARE(a->AccountPassword(), QStringLiteral("s3cret"));

        // An account that cannot be read is not shown, and nothing is saved onto another.
        fRig->Messages().Expect(QStringLiteral("User not found in database"));
        // The form held the account "elise" just before. A failed PrepareUser() must make it
        // forget that one, or the save that follows would write to it; the age still being 7 is
        // the check.
        QVERIFY(!form->PrepareUser(99999, true));
        fRig->Messages().Expect(QStringLiteral("Une erreur est survenue"));
        form->ButtonSaveClick();
        a = std::unique_ptr<TZYRUserAccount>(fServer->Console()->DataBase()->ReadAccount(id));
        QCOMPARE(a->Old(), 7);
    }

    void deleteRefusalsAndDeletion() {
        Insert(QStringLiteral("victim"), true, 0, -1, 0);
        fServer->Console()->Execute(QStringLiteral("ActionDisplayAllAccounts"));
        // No row is selected in the fresh list, so the action stops at this message and asks
        // nothing.
        fRig->Messages().Expect(QStringLiteral("Veuillez d'abord sélectionner un compte"));
        fServer->Console()->Execute(QStringLiteral("ActionDeleteAccount"));
        Select(QStringLiteral("admin"));
        fRig->Messages().Expect(QStringLiteral("impossible de le supprimer"));
        fServer->Console()->Execute(QStringLiteral("ActionDeleteAccount"));
        Select(QStringLiteral("victim"));
        // Cancel is the answer given to the question, and the account must still be found
        // afterwards.
        fRig->Messages().Expect(QStringLiteral("supprimer le compte utilisateur:\r\nvictim"), QMessageBox::Cancel);
        fServer->Console()->Execute(QStringLiteral("ActionDeleteAccount"));
        QVERIFY(fServer->Console()->DataBase()->AccountExists(QStringLiteral("victim")));
        // One action raises two boxes here, the question and then the report of the deletion, so
        // both are announced beforehand and in that order.
        fRig->Messages().Expect(QStringLiteral("victim"), QMessageBox::Yes);
        fRig->Messages().Expect(QStringLiteral("Le compte victim\r\n a été supprimé"));
        fServer->Console()->Execute(QStringLiteral("ActionDeleteAccount"));
        QCOMPARE(fServer->Console()->DataBase()->AccountExists(QStringLiteral("victim")), 0u);
        // The page listed all accounts before; after a deletion it goes over to the valid ones by
        // itself.
        QCOMPARE(fPage->DisplayMode(), admValids);

        // An account a workstation is using stays.
        const quint32 busy = fRig->AddAccount(QStringLiteral("busy"), QStringLiteral("pw"), TZYRUserRights(),
                                              TZYRConsoleRig::c_Group);
        TZYRClientConnection *ws = fRig->ConnectWorkstation();
        QVERIFY(ws);
        ws->UserConnection()->OpenAccount(QStringLiteral("busy"), QStringLiteral("pw"));
        // Opening the account takes an exchange with the server, so the test waits up to 10
        // seconds for it before it opens the session.
        QTRY_VERIFY_WITH_TIMEOUT(ws->UserConnection()->Connected(), 10000);
        QVERIFY(ws->UserConnection()->Session()->Open());
        // The console learns of the session in its own time. Without this wait the deletion could
        // be tried before the account counts as in use, and the refusal would not come.
        QTRY_VERIFY_WITH_TIMEOUT(fServer->Console()->ServerConnection()->AccountSessionRunning(busy) > 0, 10000);
        fServer->Console()->Execute(QStringLiteral("ActionDisplayAllAccounts"));
        Select(QStringLiteral("busy"));
        fRig->Messages().Expect(QStringLiteral("Ce compte est actuellement en cours d'utilisation"));
        fServer->Console()->Execute(QStringLiteral("ActionDeleteAccount"));
        QCOMPARE(fServer->Console()->DataBase()->AccountExists(QStringLiteral("busy")), busy);
    }

    void expiryTexts() {
        Insert(QStringLiteral("forever"), true, 0, -1, TRig::Days(kToday));
        Insert(QStringLiteral("ten"), true, 0, 10, TRig::Days(kToday));
        Insert(QStringLiteral("old"), true, 0, 10, TRig::Days(kToday.addDays(-10)));
        fServer->Console()->Execute(QStringLiteral("ActionDisplayAllAccounts"));
        Select(QStringLiteral("forever"));
        fRig->Messages().Expect(QStringLiteral("Le compte utilisateur:\r\nforever\r\nne s'expirera jamais"));
        fServer->Console()->Execute(QStringLiteral("ActionChangeExpireDate"));
        Select(QStringLiteral("ten"));
        // The end is the last use plus the days allowed: today, the 12th, plus 10 gives the 22nd.
        // "old" was last used ten days ago, so its end falls on today itself, and the text already
        // speaks of it as past.
        fRig->Messages().Expect(QStringLiteral("ten\r\nsera expiré le:\r\nvendredi 22 janvier 2027"));
        fServer->Console()->Execute(QStringLiteral("ActionChangeExpireDate"));
        Select(QStringLiteral("old"));
        fRig->Messages().Expect(QStringLiteral("old\r\ns'est expiré le:\r\nmardi 12 janvier 2027"));
        fServer->Console()->Execute(QStringLiteral("ActionChangeExpireDate"));

        // Activate, then restart the validity today.
        Insert(QStringLiteral("sleeper"), false, 0, 10, 0);
        fServer->Console()->Execute(QStringLiteral("ActionDisplayAllAccounts"));
        Select(QStringLiteral("sleeper"));
        fRig->Messages().Expect(QStringLiteral("Souhaitez vous activer le compte sleeper ?"), QMessageBox::Yes);
        fRig->Messages().Expect(QStringLiteral("Le compte sleeper a été activé"));
        fServer->Console()->Execute(QStringLiteral("ActionActivateAccount"));
        // The question comes before the check of the state: on an active account the user still
        // has to answer Yes, and is then told that nothing was left to do.
        fRig->Messages().Expect(QStringLiteral("activer le compte sleeper"), QMessageBox::Yes);
        fRig->Messages().Expect(QStringLiteral("Ce compte est déjà activé"));
        fServer->Console()->Execute(QStringLiteral("ActionActivateAccount"));
        Select(QStringLiteral("old"));
        fRig->Messages().Expect(QStringLiteral("réinitialiser la date d'expiration du compte old"), QMessageBox::Yes);
        fRig->Messages().Expect(QStringLiteral("Réinitialisation de la date d'expiration accomplie"));
        fServer->Console()->Execute(QStringLiteral("ActionReinitialiserDateExpirationCompte"));
        std::unique_ptr<TZYRUserAccount> old(
            fServer->Console()->DataBase()->ReadAccount(fServer->Console()->DataBase()->AccountExists(QStringLiteral("old"))));
        // The restart stores today as the last use, at midnight without the time of day. With its
        // 10 days "old" now lasts until ten days from today.
        QCOMPARE(old->LastUseDate(), QDateTime(kToday, QTime(0, 0)));
        QVERIFY(fServer->statusBar()->currentMessage().isEmpty());

        // Never expire: every selected account.
        Select(QStringLiteral("ten"));
        QTableView *grid = fPage->Grid();
        // Select without Clear adds this row to "ten", selected just before. Both accounts are
        // then handled by one question and one closing message.
        grid->selectionModel()->select(fPage->Model()->index(Shown().indexOf(QStringLiteral("old")), 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        fRig->Messages().Expect(QStringLiteral("rendre inexpirable"), QMessageBox::Yes);
        fRig->Messages().Expect(QStringLiteral("Opération terminée !"));
        fPage->pma17Click();
        for (const char *name : {"ten", "old"}) {
            std::unique_ptr<TZYRUserAccount> a(
                fServer->Console()->DataBase()->ReadAccount(fServer->Console()->DataBase()->AccountExists(QString::fromLatin1(name))));
            QCOMPARE(a->DaysAllowed(), -1);
        }
    }

    void lostPassword() {
        Insert(QStringLiteral("paul"), true, 0, -1, 0, QStringLiteral("Médor"));
        auto *form = fServer->findChild<TfrmRecovePassword *>();
        QVERIFY(form);
        form->SetAccountName(QStringLiteral("paul"));
        form->show();
        QTRY_VERIFY(form->isVisible());
        auto *questions = Field<QComboBox>(form, "ComboBoxSecretQuestions");
        QCOMPARE(questions->count(), 1);
        // The one question is listed but not chosen beforehand, so the first attempt is refused
        // until setCurrentIndex(0).
        fRig->Messages().Expect(QStringLiteral("Vous devez choisir une question"));
        form->ActionRecovePassword();
        questions->setCurrentIndex(0);
        Field<QLineEdit>(form, "LabeledEditAccountName")->setText(QStringLiteral("nobody"));
        fRig->Messages().Expect(QStringLiteral("Ce compte est introuvable"));
        form->ActionRecovePassword();
        // An unknown account name is not counted as a try; the five tries further down thus start
        // from zero.
        QCOMPARE(form->TryCount(), 0);

        // The right answer in another case sets the new password.
        Field<QLineEdit>(form, "LabeledEditAccountName")->setText(QStringLiteral("paul"));
        Field<QLineEdit>(form, "LabeledEditSecretAnswer")->setText(QStringLiteral("MÉDOR"));
        Field<QLineEdit>(form, "LabeledEditAccountPassword")->setText(QStringLiteral("neuf"));
        Field<QLineEdit>(form, "LabeledEditVerifyPassword")->setText(QStringLiteral("neuf"));
        fRig->Messages().Expect(QStringLiteral("Enregistrement effectué"));
        form->ActionRecovePassword();
        std::unique_ptr<TZYRUserAccount> a(
            fServer->Console()->DataBase()->ReadAccount(fServer->Console()->DataBase()->AccountExists(QStringLiteral("paul"))));
        QCOMPARE(a->AccountPassword(), QStringLiteral("neuf"));

        // An empty stored answer never matches, not even an empty one; the
        // fifth wrong answer closes the dialog.
        Field<QLineEdit>(form, "LabeledEditAccountName")->setText(QStringLiteral("admin"));
        Field<QLineEdit>(form, "LabeledEditSecretAnswer")->clear();
        // The dialog stays open for i = 1 to 4 and is closed by the fifth refusal. The success for
        // "paul" just before has neither closed it nor used up a try.
        for (int i = 1; i <= 5; ++i) {
            fRig->Messages().Expect(QStringLiteral("ne vous permettent pas de retrouver le mot de passe"));
            form->ActionRecovePassword();
            QCOMPARE(form->isVisible(), i < 5);
        }
        a = std::unique_ptr<TZYRUserAccount>(fServer->Console()->DataBase()->ReadAccount(fServer->Console()->DataBase()->AccountExists(
            TZYRConsoleRig::c_Account)));
        QCOMPARE(a->AccountPassword(), TZYRConsoleRig::c_Password);
        // Closing after the last try also empties the form, so the name typed is not there when it
        // is shown again.
        QVERIFY(Field<QLineEdit>(form, "LabeledEditAccountName")->text().isEmpty());
    }

    void mailFile() {
        // Each address is followed by a comma except the last of several; a single address keeps
        // its comma.
        QCOMPARE(TfrmMailAdresses::MailLines({{"a", "", "a@x.org"}}), QStringList{"a@x.org,"});
        QCOMPARE(TfrmMailAdresses::MailLines({{"a", "", "a@x.org"}, {"b", "", "b@x.org"}, {"c", "", "c@x.org"}}),
                 (QStringList{"a@x.org,", "b@x.org,", "c@x.org"}));
        QTemporaryDir dir;
        const QStringList lines = {QStringLiteral("élise@x.org,"), QStringLiteral("zoé@x.org")};
        auto read = [](const QString &aFile) {
            QFile f(aFile);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        QVERIFY(TfrmMailAdresses::SaveLines(dir.filePath("ansi.txt"), lines, TfrmMailAdresses::teAnsi));
        // In this encoding é is the one byte E9, and each line ends with CR LF, the last one too.
        // The escapes are cut off by the "l" and the "@" after them, which are not hexadecimal
        // digits.
        QCOMPARE(read(dir.filePath("ansi.txt")), QByteArray("\xE9lise@x.org,\r\nzo\xE9@x.org\r\n"));
        QVERIFY(TfrmMailAdresses::SaveLines(dir.filePath("uni.txt"), lines, TfrmMailAdresses::teUnicode));
        const QByteArray uni = read(dir.filePath("uni.txt"));
        // FF FE is the byte order mark of little-endian UTF-16. The text starts 2 bytes further on
        // and has 2 bytes per unit: 12 + 2 + 9 + 2 = 25 units, so a file of 52 bytes gives (52 -
        // 2) / 2 = 25.
        QVERIFY(uni.startsWith("\xFF\xFE"));
        QCOMPARE(QString::fromUtf16(reinterpret_cast<const char16_t *>(uni.constData() + 2), (uni.size() - 2) / 2),
                 lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));

        // The dialog lists the addresses and saves them where the user says.
        Insert(QStringLiteral("zoe"), true, 0, -1, 0);
        TfrmMailAdresses dialog(fServer->Console(), fServer);
        dialog.show();
        // The two rows are the rig's "admin" and "zoe". The first has no address, which is why the
        // file below starts with a line holding just the comma; "zoe" comes last and has none.
        QTRY_COMPARE(dialog.Model()->rowCount(), 2);
        // The answer stands for the name typed, given without extension; the file is then looked
        // for as "list.txt".
        fRig->Messages().Expect(QString(), QMessageBox::Ok, dir.filePath("list"));
        dialog.Button1Click();
        QCOMPARE(read(dir.filePath("list.txt")), QByteArray(",\r\nzoe@example.org\r\n"));
    }

    // The real save dialog: "x" typed where "x.txt" exists asks before
    // replacing it, and only Yes replaces it.
    void mailFileAsksBeforeReplacing_data() {
        QTest::addColumn<bool>("replace");
        QTest::newRow("no") << false;
        QTest::newRow("yes") << true;
    }
    void mailFileAsksBeforeReplacing() {
        QFETCH(bool, replace);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("x.txt"));
        {
            // The inner block closes the file before the dialog runs, so that "ancien" is on the
            // disk and not still in a buffer.
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("ancien");
        }
        Insert(QStringLiteral("zoe"), true, 0, -1, 0);
        TfrmMailAdresses mails(fServer->Console(), fServer);
        mails.show();
        QTRY_COMPARE(mails.Model()->rowCount(), 2);

        // The rig's handler would answer in place of the dialogs. It is taken away so that
        // Button1Click() opens real ones, which the two functions below then operate.
        ZYRMessages::SetHandler(nullptr);
        bool typed = false;
        QStringList asked;
        ZYRWithRealDialogs(
            [&] { mails.Button1Click(); },
            [&](QMessageBox *box) {
                // The text is noted before the click, as the click may close the box.
                asked << box->text();
                box->button(replace ? QMessageBox::Yes : QMessageBox::No)->click();
            },
            [&](QFileDialog *files) {
                // This function is called again while the file dialog stays open, hence the flag:
                // the name is typed once. A later call after a question means that No was
                // answered, and the dialog must then be closed here or Button1Click() would not
                // return.
                if (!typed) {
                    typed = true;
                    QVERIFY(ZYRTypeFileName(files, dir.filePath(QStringLiteral("x"))));
                } else if (!asked.isEmpty()) {
                    files->reject(); // still open after No
                }
            });
        // Exactly one question: neither silence nor a second one from another layer. It must name
        // "x.txt", the file to be replaced, and not the "x" that was typed.
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked.first().contains(QStringLiteral("x.txt")), qPrintable(asked.first()));
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray now = f.readAll();
        if (replace)
            QCOMPARE(now, QByteArray(",\r\nzoe@example.org\r\n"));
        else
            QCOMPARE(now, QByteArray("ancien"));
        // Whatever the answer, no file may appear under the bare name typed.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("x"))));
    }
};

// The class is declared in this source and not in a header, so the code moc generates for it has
// to be included after it, at the end.
QTEST_MAIN(TestAccountsPage)
#include "tst_accountspage.moc"
