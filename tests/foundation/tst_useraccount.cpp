/*
 * Checks that a user account survives its key=value text form, and pins what clearing, bad input
 * and replaced child records do to it. Fill gives an account values in its own fields and in its
 * nested question, group and machine. The round trip saves that account to a buffer, loads the
 * buffer into a second account and compares both text and getters, while the fault rows alter one
 * saved line and expect EConvertError. Each test builds its own accounts, so the order of the
 * tests does not matter.
 */
#include <QtTest>
#include "ZYRDateTime.h"
#include "ZYRUserAccount.h"
#include "ZYRTestLines.h"

namespace {
// The values include what a text form easily loses: accents, a negative number, an '=' and a space
// at the end. The tests compare against these literals, so a change here must be carried into
// them.
void Fill(TZYRUserAccount &a) {
    a.SetSex(sFemale);
    a.SecretQuestion()->SetSecretQuestionID(3);
    a.SecretQuestion()->SetQuestion(QStringLiteral("Nom de votre premier animal ?"));
    a.SetSecretAnswer(QStringLiteral("Médor"));
    a.SetFirstName(QStringLiteral("Dupont"));
    a.SetSecondName(QStringLiteral("Aline"));
    a.SetPseudo(QStringLiteral("ali"));
    a.SetPhone(QStringLiteral("01 23 45 67 89"));
    a.SetOld(27);
    a.SetLastUseTime(620);
    a.SetCreationDate(QDateTime(QDate(2024, 3, 1), QTime(9, 15, 0)));
    // Midnight is saved as a date alone, 02/05/2024, while the creation date keeps its 09:15:00.
    a.SetLastUseDate(QDateTime(QDate(2024, 5, 2), QTime(0, 0)));
    a.SetLastUpdateDate(QDateTime(QDate(2024, 5, 3), QTime(18, 0, 59)));
    a.SetEmail(QStringLiteral("aline@example.org"));
    a.SetDescription(QStringLiteral("Habituée"));
    a.SetDeletedFlag(false);
    a.SetDaysAllowed(-1);
    a.SetCreditTotal(7200);
    a.SetCredit(5400);
    a.SetActive(true);
    // The saved line is UAt_APw=s=cret plus a space: loading must split at the first '=' and must
    // not trim.
    a.SetAccountPassword(QStringLiteral("s=cret "));
    a.SetAccountName(QStringLiteral("aline"));
    a.SetAccountID(17);
    a.Group()->SetGroupID(4);
    a.Group()->SetGroupName(QStringLiteral("Habitués"));
    // Replaces the rights of a new account, which read as 1: these two give 256 + 2 = 258, so bit
    // 0 is gone.
    a.Group()->SetAuthorisations({urOpenServer, urSellsView});
    auto *game = new TZYRGame;
    game->SetGameID(5);
    game->SetGameName(QStringLiteral("Quake"));
    a.Group()->AllowedGames()->Add(game);
    a.LastUsePC()->SetMachineID(12);
    a.LastUsePC()->SetMachineName(QStringLiteral("PC07"));
    a.LastUsePC()->SetGeography(QStringLiteral("Fond"));
    auto *app = new TZYRApplication;
    app->SetApplicationID(2);
    app->SetApplicationName(QStringLiteral("Navigateur"));
    a.LastUsePC()->Applications()->Add(app);
    a.LastUsePC()->Games()->SetOwnerID(12);
}
}

class TestUserAccount : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void newAccount() {
        TZYRUserAccount a;
        QCOMPARE(a.Credit(), 0u);
        QCOMPARE(a.DaysAllowed(), 0);
        QCOMPARE(a.Sex(), sNone);
        QCOMPARE(a.CreationDate(), ZYRDateTime::ZeroDateTime());
        QCOMPARE(a.Group()->Authorisations().ToInteger(), 1u);
        QCOMPARE(a.LastUsePC()->MachineID(), 1u);
        QVERIFY(a.LastUsePC()->MachineName().isEmpty()); // no probe of this machine
        // A zero date is written as 30 December 1899.
        QCOMPARE(ZYRText::Value(a.SaveToStringList(), "UAt_CrD"), QStringLiteral("30/12/1899"));
    }
    // Nested records are written in place under their owner's prefix, and the order decides which
    // fields are already loaded when a later line is refused.
    void keyOrder() {
        TZYRUserAccount a;
        QStringList keys;
        for (const QString &l : a.SaveToStringList())
            keys << l.section(QLatin1Char('='), 0, 0);
        const QStringList head{"UAt_Sex", "UAt_SQt_SID", "UAt_SQt_Qst", "UAt_SAw", "UAt_SNm", "UAt_Psd",
                               "UAt_Pho", "UAt_Old", "UAt_LUT", "UAt_LUP_MID", "UAt_LUP_Ram", "UAt_LUP_MNm",
                               "UAt_LUP_Cpu", "UAt_LUP_OSm", "UAt_LUP_Geo", "UAt_LUP_LUN",
                               "UAt_LUP_Games_OwnerID", "UAt_LUP_Games_Count", "UAt_LUP_Applications_OwnerID",
                               "UAt_LUP_Applications_Count", "UAt_CrD", "UAt_LUD", "UAt_LDD", "UAt_FNm",
                               "UAt_Eml", "UAt_Dsc", "UAt_DFg", "UAt_DAw", "UAt_CrT", "UAt_Cdt", "UAt_Ave",
                               "UAt_APw", "UAt_ANm", "UAt_AID", "UAt_Grp_GDs", "UAt_Grp_GID"};
        // Only the start of the list is pinned; further group keys may follow UAt_Grp_GID.
        QCOMPARE(keys.mid(0, head.size()), head);
    }
    void roundTrip() {
        TZYRUserAccount a;
        Fill(a);
        const QString buf = a.SaveToBuffer();
        const QStringList lines = ZYRText::SplitLines(buf);
        QVERIFY(lines.contains("UAt_LUP_MNm=PC07"));
        QVERIFY(lines.contains("UAt_DAw=-1"));
        QVERIFY(lines.contains("UAt_Grp_AwdGames_0Game_GameName=Quake"));
        QVERIFY(lines.contains("UAt_CrD=01/03/2024 09:15:00"));
        QVERIFY(lines.contains("UAt_LUD=02/05/2024"));

        TZYRUserAccount b;
        b.LoadFromBuffer(buf);
        // Equal buffers show only that what was written is read again; the getters below also
        // catch a field that never reaches the text.
        QCOMPARE(b.SaveToBuffer(), buf);
        QCOMPARE(b.Sex(), sFemale);
        QCOMPARE(b.DaysAllowed(), -1);
        QCOMPARE(b.Credit(), 5400u);
        QCOMPARE(b.CreditTotal(), 7200u);
        QCOMPARE(b.AccountPassword(), QStringLiteral("s=cret "));
        QCOMPARE(b.CreationDate(), a.CreationDate());
        QCOMPARE(b.LastUseDate(), a.LastUseDate());
        QCOMPARE(b.LastUpdateDate(), a.LastUpdateDate());
        QCOMPARE(b.SecretQuestion()->SecretQuestionID(), 3u);
        QCOMPARE(b.SecretQuestion()->Question(), a.SecretQuestion()->Question());
        QCOMPARE(b.Group()->GroupID(), 4u);
        QCOMPARE(b.Group()->Authorisations().ToInteger(), 258u);
        QCOMPARE(b.Group()->AllowedGames()->Count(), 1);
        QCOMPARE(b.LastUsePC()->MachineID(), 12u);
        QCOMPARE(b.LastUsePC()->MachineName(), QStringLiteral("PC07"));
        QCOMPARE(b.LastUsePC()->Geography(), QStringLiteral("Fond"));
        QCOMPARE(b.LastUsePC()->Applications()->Application(0)->ApplicationName(), QStringLiteral("Navigateur"));
        QCOMPARE(b.LastUsePC()->Games()->OwnerID(), 12u);
    }
    // Clear resets credit, name, days, question and group, but leaves total credit, secret answer,
    // sex, creation date and machine. An account object reused for another user keeps these until
    // they are set.
    void clearKeeps() {
        TZYRUserAccount a;
        Fill(a);
        a.Clear();
        QCOMPARE(a.Credit(), 0u);
        QCOMPARE(a.CreditTotal(), 7200u);
        QCOMPARE(a.SecretAnswer(), QStringLiteral("Médor"));
        QCOMPARE(a.Sex(), sFemale);
        QCOMPARE(a.CreationDate(), QDateTime(QDate(2024, 3, 1), QTime(9, 15, 0)));
        QCOMPARE(a.LastUsePC()->MachineName(), QStringLiteral("PC07"));
        QCOMPARE(a.AccountName(), QString());
        QCOMPARE(a.DaysAllowed(), 0);
        QCOMPARE(a.SecretQuestion()->SecretQuestionID(), 0u);
        QCOMPARE(a.Group()->GroupID(), 0u);
        QCOMPARE(a.Group()->AllowedGames()->Count(), 0);
    }
    // Loading clears first, which spares the creation date, and the empty UAt_CrD= assigns
    // nothing, so 1 March 2024 09:15 stands. The last use date has a line with 30/12/1899 and does
    // become the zero date.
    void emptyDateKeepsTheFormerOne() {
        TZYRUserAccount a;
        Fill(a);
        QStringList l = TZYRUserAccount().SaveToStringList();
        for (QString &line : l)
            if (line.startsWith("UAt_CrD="))
                line = "UAt_CrD=";
        a.LoadFromStringList(l);
        QCOMPARE(a.CreationDate(), QDateTime(QDate(2024, 3, 1), QTime(9, 15, 0)));
        QCOMPARE(a.LastUseDate(), ZYRDateTime::ZeroDateTime());
    }
    // An empty list is no fault: it throws nothing and has the effect of Clear, so the machine
    // keeps its id 12.
    void emptyListOnlyClears() {
        TZYRUserAccount a;
        Fill(a);
        a.LoadFromStringList({});
        QCOMPARE(a.AccountID(), 0u);
        QCOMPARE(a.CreditTotal(), 7200u);
        QCOMPARE(a.LastUsePC()->MachineID(), 12u);
    }
    void faults_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("missing number") << "UAt_Old" << QString();
        QTest::newRow("bad boolean") << "UAt_Ave" << "oui";
        QTest::newRow("bad date") << "UAt_LUD" << "2024-05-02";
        QTest::newRow("bad credit") << "UAt_Cdt" << "12a";
    }
    // A failed load is not rolled back. UAt_Sex comes first, so the account is already partly
    // filled when the exception arrives.
    void faults() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        TZYRUserAccount src;
        Fill(src);
        const QStringList l = ZYRTestLines::WithValue(src.SaveToStringList(), key, value);
        TZYRUserAccount a;
        QVERIFY_THROWS_EXCEPTION(EConvertError, a.LoadFromStringList(l));
        QCOMPARE(a.Sex(), sFemale); // read before the fault
    }
    void sexWithoutRangeCheck() {
        TZYRUserAccount a;
        QStringList l = a.SaveToStringList();
        // Relies on UAt_Sex being the first line, as keyOrder pins it.
        l[0] = "UAt_Sex=7";
        a.LoadFromStringList(l);
        QCOMPARE(int(a.Sex()), 7);
    }
    // A QPointer turns null when its object is destroyed, which shows who freed what. A replaced
    // record lives until the account is deleted, unless a caller deletes it earlier.
    void replacedRecordsAreFreedOnce() {
        auto *a = new TZYRUserAccount;
        QPointer<TZYRGroup> formerGroup = a->Group();
        QPointer<TZYRMachine> formerPC = a->LastUsePC();
        auto *g = new TZYRGroup;
        g->SetGroupID(9);
        a->SetGroup(g);
        a->SetLastUsePC(new TZYRMachine);
        a->SetSecretQuestion(new TZYRSecretQuestion);
        QCOMPARE(a->Group(), g);
        QVERIFY(formerGroup && formerPC);  // the setter does not free
        delete formerPC.data();            // a caller may free it itself
        a->SetGroup(nullptr);              // refused
        QCOMPARE(a->Group()->GroupID(), 9u);
        {
            TZYRGroup scoped; // owned elsewhere, freed before the account
            // When scoped is destroyed at the closing brace, the account drops it, so Group()
            // gives null and not a dangling pointer.
            a->SetGroup(&scoped);
        }
        QVERIFY(a->Group() == nullptr);
        a->Clear(); // makes a group again
        QVERIFY(a->Group() != nullptr);
        delete a;
        QVERIFY(formerGroup.isNull());
    }
};

QTEST_GUILESS_MAIN(TestUserAccount)
#include "tst_useraccount.moc"
