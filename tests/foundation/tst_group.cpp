/*
 * Checks that a group's rights, texts and collections of games and applications survive being
 * saved as Key=Value text and loaded again. The tests fill a TZYRGroup, save it to a list or a
 * buffer, load the result into a second group and compare the two. They also pin what a load does
 * to old contents: an empty list changes nothing, while a list with lines clears the group before
 * the fields are read. Replacing the games collection leaves the former one a child of the group,
 * freed along with it.
 */
#include <QtTest>
#include "ZYRGroup.h"

class TestGroup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void clearedGroup() {
        TZYRGroup g;
        QCOMPARE(g.Authorisations().ToInteger(), 1u);
        QCOMPARE(ZYRText::Value(g.SaveToStringList(), "Grp_Aut"), QStringLiteral("1"));
        // The first five lines come in a fixed order, and the comparison stops there.
        QCOMPARE(g.SaveToStringList().mid(0, 5),
                 QStringList({"Grp_GDs=", "Grp_GID=0", "Grp_Aut=1", "Grp_GNm=", "Grp_ICr=0"}));
    }
    void rights_data() {
        QTest::addColumn<quint32>("bits");
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint32>("readBack");
        // The two rights are bits 1 and 8: 2 + 256 = 258, saved in decimal.
        QTest::newRow("open+sells") << TZYRUserRights({urOpenServer, urSellsView}).ToInteger() << "258" << 258u;
        // All 29 low bits set: 2^29 - 1 = 536870911.
        QTest::newRow("all") << 0x1FFFFFFFu << "536870911" << 0x1FFFFFFFu;
    }
    void rights() {
        QFETCH(quint32, bits);
        QFETCH(QString, text);
        QFETCH(quint32, readBack);
        TZYRGroup g;
        g.SetAuthorisations(TZYRUserRights::FromInteger(bits));
        const QStringList l = g.SaveToStringList();
        QCOMPARE(ZYRText::Value(l, "Grp_Aut"), text);
        TZYRGroup back;
        back.LoadFromStringList(l);
        QCOMPARE(back.Authorisations().ToInteger(), readBack);
        QVERIFY(back.Authorisations().Contains(urSellsView) == TZYRUserRights::FromInteger(bits).Contains(urSellsView));
    }
    void higherBitsAreDropped() {
        TZYRGroup g;
        // -1 has all 32 bits set; the load keeps the low 29, which gives 0x1FFFFFFF.
        g.LoadFromStringList({"Grp_GID=1", "Grp_Aut=-1", "Grp_ICr=0"});
        QCOMPARE(g.Authorisations().ToInteger(), 0x1FFFFFFFu);
    }
    void roundTripWithCollections() {
        TZYRGroup g;
        g.SetGroupID(4);
        g.SetGroupName(QStringLiteral("Étudiants"));
        g.SetGroupDescription(QStringLiteral("Tarif réduit"));
        g.SetIncrementalCredit(true);
        g.SetAutoCredit(3600);
        g.SetAuthorisations({urNone, urInfiniteCredit});
        for (int i = 0; i < 3; ++i) {
            auto *game = new TZYRGame;
            game->SetGameID(10 + i);
            game->SetGameName(QStringLiteral("Jeu %1").arg(i));
            g.AllowedGames()->Add(game);
        }
        for (int i = 0; i < 2; ++i) {
            auto *app = new TZYRApplication;
            app->SetApplicationID(20 + i);
            // The value holds "=" itself, so a saved line must be split at its first "=" only.
            app->SetCommandLine(QStringLiteral("app%1 --x=1").arg(i));
            g.AllowedApplications()->Add(app);
        }
        g.AllowedGames()->SetOwnerID(4);
        const QString buf = g.SaveToBuffer();
        QVERIFY(ZYRText::SplitLines(buf).contains("Grp_AwdGames_2Game_GameName=Jeu 2"));
        QVERIFY(ZYRText::SplitLines(buf).contains("Grp_AwdApplications_Count=2"));

        TZYRGroup back;
        // A non-zero start value makes it visible that the load resets this field.
        back.SetAutoCredit(99);
        back.LoadFromBuffer(buf);
        QCOMPARE(back.GroupID(), 4u);
        QCOMPARE(back.GroupName(), g.GroupName());
        QCOMPARE(back.GroupDescription(), g.GroupDescription());
        QCOMPARE(back.IncrementalCredit(), true);
        QCOMPARE(back.Authorisations(), g.Authorisations());
        QCOMPARE(back.AutoCredit(), 0u); // not carried, and the load clears it
        QCOMPARE(back.AllowedGames()->Count(), 3);
        QCOMPARE(back.AllowedGames()->OwnerID(), 4u);
        QCOMPARE(back.AllowedGames()->Game(2)->GameID(), 12u);
        QCOMPARE(back.AllowedApplications()->Count(), 2);
        QCOMPARE(back.AllowedApplications()->Application(1)->CommandLine(), QStringLiteral("app1 --x=1"));
        QCOMPARE(back.SaveToBuffer(), buf);
    }
    void keysInAnyCase() {
        TZYRGroup g;
        g.LoadFromStringList({"grp_gid=3", "GRP_AUT=2", "grp_gnm=Staff", "Grp_ICr=True"});
        QCOMPARE(g.GroupName(), QStringLiteral("Staff"));
        QCOMPARE(g.GroupID(), 3u);
        QVERIFY(g.IncrementalCredit());
    }
    void emptyListAndFaults() {
        TZYRGroup g;
        g.SetGroupName(QStringLiteral("Kept"));
        g.LoadFromStringList({});
        QCOMPARE(g.GroupName(), QStringLiteral("Kept"));
        // Cleared first, then the fault: the ID read before it stays.
        QVERIFY_THROWS_EXCEPTION(EConvertError, g.LoadFromStringList({"Grp_GID=8", "Grp_GNm=X"}));
        QCOMPARE(g.GroupID(), 8u);
        // The lines lack Grp_Aut, which is read after the ID and before the name, so "X" is never
        // reached.
        QCOMPARE(g.GroupName(), QString());
        QVERIFY_THROWS_EXCEPTION(EConvertError, g.LoadFromStringList({"Grp_GID=8", "Grp_Aut=1", "Grp_ICr=maybe"}));
    }
    void replacedCollections() {
        auto *g = new TZYRGroup;
        QPointer<TZYRGames> former = g->AllowedGames();
        g->SetAllowedGames(new TZYRGames);
        QVERIFY(former);
        QCOMPARE(former->parent(), g);
        // Clear runs while the former collection is still a child; freeing it must wait for the
        // group's destructor.
        g->Clear();
        delete g;
        QVERIFY(former.isNull());
    }
};

// No display is needed. The .moc include must follow because a class with Q_OBJECT is defined in
// this .cpp.
QTEST_GUILESS_MAIN(TestGroup)
#include "tst_group.moc"
