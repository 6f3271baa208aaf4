/*
 * Checks the "name=value" text form in which records and collections are saved and read back, with
 * the helpers below it for numbers, booleans, dates and lines. Most slots follow one path: fill an
 * object, save it to lines or a buffer, load a second object from that text and compare.
 * Collections write an owner line and a count line, then item lines whose names carry the index.
 * The collections own their items, so other slots check replacement, shared slots, removal and the
 * time freeing takes. Text that cannot be read raises EConvertError.
 */
#include <QtTest>
#include <limits>
#include <memory>
#include "ZYRCommon.h"
#include "ZYRCredit.h"
#include "ZYRDateTime.h"
#include "ZYRGroup.h"
#include "ZYRMachine.h"
#include "ZYRUserAccount.h"
#include "ZYRUserTicket.h"
#include "ZYRThreadClock.h"

class TestTextForm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The sets are stored as a bit mask. 0x1FFFFFFF has its low 29 bits set, which is the
    // 536870911 that All() must return, and 0x2000002 has bits 25 and 1.
    void rightsRoundTrip_data() {
        QTest::addColumn<quint32>("bits");
        QTest::newRow("empty") << 0u;
        QTest::newRow("cleared group") << 1u;
        QTest::newRow("all") << 0x1FFFFFFFu;
        QTest::newRow("open+infinite") << 0x2000002u;
    }
    void rightsRoundTrip() {
        QFETCH(quint32, bits);
        const TZYRUserRights r = TZYRUserRights::FromInteger(bits);
        QCOMPARE(r.ToInteger(), bits);
        QCOMPARE(TZYRUserRights::All().ToInteger(), 536870911u);
        // urNone is itself a member, held in bit 0. A set containing it therefore gives 1 and
        // differs from the empty set, which gives 0; both must survive the round trip.
        QCOMPARE(TZYRUserRights({urNone}).ToInteger(), 1u);
        QCOMPARE(TZYRUserRights({urOpenServer}).Contains(urOpenServer), true);
    }
    void constants() {
        // The lengths are kept as separate constants beside the strings, so editing a string
        // without its size constant fails here.
        QCOMPARE(c_MessageMarquer_string.size(), qsizetype(c_MessageMarquer_size));
        QCOMPARE(c_MessageID_ClientConnection.size(), qsizetype(c_MessageID_ClientConnection_size));
        QCOMPARE(c_MessageID_UserConnection.size(), qsizetype(c_MessageID_UserConnection_size));
        QCOMPARE(c_msgreason_GetTicket, QStringLiteral("MessageReason=GET_TICKET"));
        QCOMPARE(c_msgreason_CommandRebootWorkStation, QStringLiteral("MessageReason=cmdREBOOT_WORKSTATION"));
        QCOMPARE(Alphanum.size(), 62);
        // Position 11 tells the two alphabets apart: they order their letters differently, so an
        // index into one does not fit the other.
        QCOMPARE(Alphanum.at(11), QChar('a'));
        QCOMPARE(Alphanum_upper.at(11), QChar('B'));
    }
    // Line breaks inside a value are turned into spaces on writing, one for a \r\n pair and one
    // for a lone \n or \r. Kept as they were, they would add one line from the name and two from
    // the description, giving seven lines in place of four.
    void valuesCannotAddLines() {
        TZYRGame g;
        g.SetGameName(QStringLiteral("Quake\r\nGame_GameID=99"));
        g.SetDescription(QStringLiteral("a\nb\rc"));
        const QString buf = JoinedBuffer(g.SaveToStringList());
        QCOMPARE(ZYRText::SplitLines(buf).size(), 4);
        TZYRGame back;
        back.LoadFromBuffer(buf);
        QCOMPARE(back.GameID(), 0u);
        QCOMPARE(back.GameName(), QStringLiteral("Quake Game_GameID=99"));
        QCOMPARE(back.Description(), QStringLiteral("a b c"));
    }
    // A boolean is either a whole number, where anything but 0 is true, or the word true or false
    // in any case. Empty text does not count as false; it raises like other unknown words.
    void lenientReads_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("value");
        QTest::newRow("-1") << "-1" << true << true;
        QTest::newRow("0") << "0" << true << false;
        QTest::newRow("7") << "7" << true << true;
        QTest::newRow("TRUE") << "TRUE" << true << true;
        QTest::newRow("false") << "false" << true << false;
        QTest::newRow("empty") << "" << false << false;
        QTest::newRow("yes") << "yes" << false << false;
    }
    void lenientReads() {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(bool, value);
        if (!ok) {
            QVERIFY_THROWS_EXCEPTION(EConvertError, ZYRText::ToBool(text));
            return;
        }
        QCOMPARE(ZYRText::ToBool(text), value);
    }
    // Names are matched without regard to case and the first match wins, so the later
    // Games_Count=3 is not seen. Only the first = separates name from value, hence "y=z".
    void firstKeyWinsAnyCase() {
        const QStringList l{"a=1", "games_count=2", "Games_Count=3", "x=y=z"};
        QCOMPARE(ZYRText::Value(l, "GAMES_COUNT"), QStringLiteral("2"));
        QCOMPARE(ZYRText::Value(l, "x"), QStringLiteral("y=z"));
        QCOMPARE(ZYRText::Value(l, "missing"), QString());
        // Value gives an empty string for an absent name, but the typed readers raise, so a
        // missing number cannot pass for 0.
        QVERIFY_THROWS_EXCEPTION(EConvertError, ZYRText::ReadInt32(l, "missing"));
    }
    // All three kinds of line break are accepted, even mixed. A final break does not start another
    // line, while an empty line in the middle is kept. JoinLines ends every line with \r\n, the
    // last one included.
    void splitLines() {
        QCOMPARE(ZYRText::SplitLines("a\r\nb\rc\nd\r\n"), QStringList({"a", "b", "c", "d"}));
        QCOMPARE(ZYRText::SplitLines("a\r\n\r\nb"), QStringList({"a", "", "b"}));
        QCOMPARE(ZYRText::JoinLines({"a", "b"}), QStringLiteral("a\r\nb\r\n"));
    }
    void dates() {
        const QDateTime d(QDate(2026, 12, 14), QTime(20, 45, 7));
        QCOMPARE(ZYRDateTime::DateTimeToStr(d), QStringLiteral("14/12/2026 20:45:07"));
        // The time is left out at midnight, so a date without a time and midnight of that day have
        // the same text. An invalid QDateTime is written as day zero, 30/12/1899.
        QCOMPARE(ZYRDateTime::DateTimeToStr(QDateTime(QDate(2026, 12, 14), QTime(0, 0))), QStringLiteral("14/12/2026"));
        QCOMPARE(ZYRDateTime::DateTimeToStr(QDateTime()), QStringLiteral("30/12/1899"));
        QCOMPARE(ZYRDateTime::StrToDateTime("14/12/2026 20:45:07"), d);
        QCOMPARE(ZYRDateTime::ToDays(ZYRDateTime::StrToDateTime("30/12/1899")), 0.0);
        // 20:45:07 has no exact binary fraction of a day, so the way back from the double must
        // round to land on the same instant.
        QCOMPARE(ZYRDateTime::FromDays(ZYRDateTime::ToDays(d)), d);
        // Days are counted from 30/12/1899: 31 December is 1, 1 January 1900 is 2, and noon adds
        // 0.5.
        QCOMPARE(ZYRDateTime::ToDays(QDateTime(QDate(1900, 1, 1), QTime(12, 0))), 2.5);
        QVERIFY_THROWS_EXCEPTION(EConvertError, ZYRDateTime::StrToDateTime("31/02/2026"));
        // A damaged stored day count gives the zero date, not garbage.
        QCOMPARE(ZYRDateTime::FromDays(1e300), ZYRDateTime::ZeroDateTime());
        QCOMPARE(ZYRDateTime::FromDays(-1e300), ZYRDateTime::ZeroDateTime());
        // Day 2958465 is the last day of year 9999. The half day shows that a time within that
        // last day is still accepted.
        QCOMPARE(ZYRDateTime::FromDays(2958465.5).date(), QDate(9999, 12, 31));
    }
    // Twelve items bring in two-digit indexes, so the lines of items 10 and 11 begin with the same
    // "Games_1" as those of item 1. The = in each command line checks that the value is cut at the
    // first = only.
    void gamesCollectionOf12() {
        TZYRGames games;
        games.SetOwnerID(7);
        for (int i = 0; i < 12; ++i) {
            auto *g = new TZYRGame;
            g->SetGameID(100 + i);
            g->SetGameName(QStringLiteral("game %1").arg(i));
            g->SetCommandLine(QStringLiteral("/opt/g%1 --x=1").arg(i));
            QCOMPARE(games.Add(g), i);
        }
        QCOMPARE(games.Add(nullptr), -1);
        const QStringList text = games.SaveToStringList();
        QCOMPARE(text.at(0), QStringLiteral("Games_OwnerID=7"));
        QCOMPARE(text.at(1), QStringLiteral("Games_Count=12"));
        QCOMPARE(text.at(2), QStringLiteral("Games_0Game_GameID=100"));
        TZYRGames back;
        back.LoadFromStringList(text);
        QCOMPARE(back.Count(), 12);
        QCOMPARE(back.OwnerID(), 7u);
        for (int i = 0; i < 12; ++i) {
            QCOMPARE(back.Game(i)->GameID(), quint32(100 + i));
            QCOMPARE(back.Game(i)->GameName(), QStringLiteral("game %1").arg(i));
            QCOMPARE(back.Game(i)->CommandLine(), QStringLiteral("/opt/g%1 --x=1").arg(i));
        }
        QVERIFY(back.Game(12) == nullptr);
        QVERIFY(back.Game(-1) == nullptr);
        // Removing slot 0 moves the others down by one: the former item 1, with ID 101, becomes
        // item 0. Eleven items remain, so 11 is no longer a valid index and the second removal
        // returns false.
        QVERIFY(back.Remove(0));
        QCOMPARE(back.Game(0)->GameID(), 101u);
        QVERIFY(!back.Remove(11));
    }
    void itemLinesByWholeIndex() {
        // Item 1 reads only its own lines, whatever the case of the name;
        // an index written with a leading zero belongs to no item.
        TZYRGames games;
        // Item lines may come in any order and item 1 may precede item 0. With a count of 2, the
        // line for index 10 belongs to no item and must not be taken for item 1.
        games.LoadFromStringList({"Games_OwnerID=1", "Games_Count=2", "GAMES_1Game_GameID=7",
                                  "games_01Game_GameName=wrong", "Games_1Game_GameName=right",
                                  "Games_0Game_GameID=3", "Games_10Game_GameID=99"});
        QCOMPARE(games.Count(), 2);
        QCOMPARE(games.Game(0)->GameID(), 3u);
        QCOMPARE(games.Game(1)->GameID(), 7u);
        QCOMPARE(games.Game(1)->GameName(), QStringLiteral("right"));
    }
    void collectionEdges() {
        TZYRApplications apps;
        apps.LoadFromStringList({"applications_ownerid=3", "APPLICATIONS_COUNT=0"});
        QCOMPARE(apps.OwnerID(), 3u);
        QCOMPARE(apps.Count(), 0);
        apps.Add(new TZYRApplication);
        apps.LoadFromStringList({});
        QCOMPARE(apps.Count(), 1); // an empty list changes nothing
        // The count line is required in a list that is not empty. The old items are already gone
        // when the error is raised, so a failed load leaves an empty collection and not the former
        // content.
        QVERIFY_THROWS_EXCEPTION(EConvertError, apps.LoadFromStringList({"Applications_OwnerID=3"}));
        QCOMPARE(apps.Count(), 0);

        // Putting an item in a slot keeps the former one owned, not leaked;
        // an absent item takes the slot out.
        apps.Add(new TZYRApplication);
        apps.Add(new TZYRApplication);
        auto *fresh = new TZYRApplication;
        fresh->SetApplicationID(9);
        apps.SetApplication(0, fresh);
        QCOMPARE(apps.Application(0)->ApplicationID(), 9u);
        apps.SetApplication(0, nullptr);
        QCOMPARE(apps.Count(), 1);

        // An item held in two slots is freed once, with its last slot.
        TZYRApplication *twice = apps.Application(0);
        // Unlike TZYRTarification, this collection accepts a pointer it already holds and gives it
        // a second slot. Freeing therefore has to depend on whether another slot still holds the
        // object.
        QCOMPARE(apps.Add(twice), 1);
        QVERIFY(apps.Remove(0));
        QCOMPARE(apps.Application(0), twice);
        twice->SetApplicationID(4); // still alive
        apps.Add(twice);
        apps.Clear();
        QCOMPARE(apps.Count(), 0);

        // A count beyond the lines given is refused, not obeyed.
        QVERIFY_THROWS_EXCEPTION(EConvertError,
                                 apps.LoadFromStringList({"Applications_OwnerID=3", "Applications_Count=5"}));
        QCOMPARE(apps.Count(), 0);
    }
    // A list read with a limit makes only its first items; the count it
    // gave stays known.
    void readLimit() {
        TZYRGames three;
        for (int i = 0; i < 3; ++i) {
            auto *g = new TZYRGame;
            g->SetGameName(QStringLiteral("J%1").arg(i));
            three.Add(g);
        }
        // The header claims 80000 items but only three are described. Filler lines bring the list
        // to 80002, the two header lines plus one per claimed item, because a count larger than
        // the lines present would be refused before the limit mattered.
        QStringList text{"Games_OwnerID=1", "Games_Count=80000"};
        text += three.SaveToStringList().mid(2);
        while (text.size() < 80002)
            text << QStringLiteral("Games_");
        TZYRGames games;
        games.SetMaxRead(2);
        games.LoadFromStringList(text);
        QCOMPARE(games.Count(), 2);
        QCOMPARE(games.ListedCount(), 80000);
        QCOMPARE(games.Game(1)->GameName(), QStringLiteral("J1"));
        // Counting the child objects shows that items beyond the limit were not even created,
        // which Count alone would not prove.
        QCOMPARE(games.children().size(), 2);
        // A negative limit lifts the restriction, so all three items are read again.
        games.SetMaxRead(-1);
        games.LoadFromStringList(three.SaveToStringList());
        QCOMPARE(games.Count(), 3);
        QCOMPARE(games.ListedCount(), 3);
    }

    // Freeing a collection, by Clear or with the collection, takes time in
    // proportion to its items: ten times the items, about ten times the
    // time (a search per item would make it a hundred).
    // Freeing a list costs the same per item whatever its length (no item
    // removed from the front of the owner's list one after the other): the
    // cost per item of 100,000 items stays within a few times that of
    // 10,000, where a quadratic freeing costs ten times as much. Processor
    // time of this thread, the best of several rounds taken in turns, so
    // that other work on the machine neither adds to it nor favours one
    // length; the margin leaves room for the caches and the allocator
    // (the sanitizers' quarantine) handling ten times as many blocks.
    void freeingIsLinear() {
        // Returns the processor time of the freeing alone, since filling the collection happens
        // before the clock starts. When destroying, games is null afterwards, so aDestroy must be
        // tested before children() is called. If Clear leaves children behind, the result is -1,
        // which std::min keeps and the later check for positive times rejects.
        const auto freeing = [](int aCount, bool aDestroy) {
            auto games = std::make_unique<TZYRGames>();
            for (int i = 0; i < aCount; ++i)
                games->Add(new TZYRGame);
            const double start = ZYRThreadSeconds();
            if (aDestroy)
                games.reset();
            else
                games->Clear();
            const double spent = ZYRThreadSeconds() - start;
            return aDestroy || games->children().isEmpty() ? spent : -1.0;
        };
        constexpr int c_Small = 10000, c_Large = 100000;
        for (bool destroy : {false, true}) {
            // Both minimums start at the largest double, so the first round always replaces them.
            // Short and long runs alternate within a round so that a slow spell of the machine
            // touches both.
            double small = std::numeric_limits<double>::max(), large = small;
            for (int round = 0; round < 5; ++round) {
                small = std::min(small, freeing(c_Small, destroy));
                large = std::min(large, freeing(c_Large, destroy));
            }
            QVERIFY(small > 0 && large > 0);
            const double perSmall = small / c_Small, perLarge = large / c_Large;
            // The factor 4 lies between the 1 of linear freeing and the 10 of quadratic freeing.
            // If 10,000 items take 1 ms, 100,000 may take just under 40 ms.
            QVERIFY2(perLarge < 4 * perSmall,
                     qPrintable(QStringLiteral("%1: 10,000 items in %2 us, 100,000 in %3 us")
                                    .arg(destroy ? "destroyed" : "cleared")
                                    .arg(qRound64(small * 1e6))
                                    .arg(qRound64(large * 1e6))));
        }
    }

    void groupAuthorisations() {
        TZYRGroupAuthorisations list;
        auto *ga = new TZYRGroupAuthorisation;
        ga->SetGroupID(4);
        ga->SetValue(true);
        ga->SetValueEx(QStringLiteral("max=3"));
        ga->Authorisation()->SetAuthorisationID(12);
        ga->Authorisation()->SetAuthorisationName(QStringLiteral("Internet"));
        list.Add(ga);
        // The list was given no group of its own: the 4 comes from the item added to it.
        QCOMPARE(list.GroupID(), 4u);
        const QStringList text = list.SaveToStringList();
        // The name of a nested field is built from the outside in: list, index with item type,
        // nested object, then the field. Loading depends on exactly this chain.
        QVERIFY(text.contains("GroupAuthorisations_0GroupAuthorisation_Authorisation_AuthorisationID=12"));
        TZYRGroupAuthorisations back;
        back.LoadFromStringList(text);
        QCOMPARE(back.Count(), 1);
        QCOMPARE(back.GroupAuthorisation(0)->ValueEx(), QStringLiteral("max=3"));
        QCOMPARE(back.GroupAuthorisation(0)->Value(), true);
        QCOMPARE(back.GroupAuthorisation(0)->Authorisation()->AuthorisationName(), QStringLiteral("Internet"));

        // Replacing the nested authorisation neither leaks nor double-frees.
        TZYRAuthorisation outsider;
        ga = back.GroupAuthorisation(0);
        ga->SetAuthorisation(new TZYRAuthorisation);
        ga->SetAuthorisation(&outsider);
        QCOMPARE(ga->Authorisation(), &outsider);

        TZYRAuthorisations auths;
        auto *a = new TZYRAuthorisation;
        a->SetAuthorisationID(5);
        auths.Add(a);
        // Exists returns a position and not a truth value: 0 means found in the first slot, and -1
        // means absent.
        QCOMPARE(auths.Exists(5), 0);
        QCOMPARE(auths.Exists(6), -1);
    }

    // Integers are decimal: other spellings are not numbers.
    void decimalOnly_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("0x") << "0x10";
        QTest::newRow("0X") << "0X10";
        QTest::newRow("dollar") << "$10";
        QTest::newRow("hex digits") << "1F";
        QTest::newRow("blank") << " ";
    }
    void decimalOnly() {
        QFETCH(QString, text);
        QVERIFY_THROWS_EXCEPTION(EConvertError, ZYRText::ToInt64(text));
        QVERIFY_THROWS_EXCEPTION(EConvertError, ZYRText::ToUInt32(text));
        QVERIFY_THROWS_EXCEPTION(EConvertError, ZYRText::ReadInt32AsUInt32({"k=" + text}, "k"));
        // Blanks around a number and a leading sign are accepted. A text made of blanks alone is
        // not, as the "blank" row shows.
        QCOMPARE(ZYRText::ToInt64(" -12 "), -12);
        QCOMPARE(ZYRText::ToUInt32("+16"), 16u);
    }

    // The frame marker of the link never survives in a written value, in
    // any count or overlap, and no new one forms.
    void frameMarkerInValues_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("written");
        QTest::newRow("one") << "a#ZYR2_SC_DATA#MessageID=CLIENT_CONNECTION"
                             << "a_ZYR2_SC_DATA#MessageID=CLIENT_CONNECTION";
        // The middle # closes the first marker and opens the second, so it must be replaced too.
        // Only the last # remains, since it opens nothing.
        QTest::newRow("overlapping") << "#ZYR2_SC_DATA#ZYR2_SC_DATA#" << "_ZYR2_SC_DATA_ZYR2_SC_DATA#";
        QTest::newRow("with a break") << "x\r\n#ZYR2_SC_DATA#y" << "x _ZYR2_SC_DATA#y";
        // The marker is matched with its exact case, so this spelling is ordinary text and passes
        // unchanged.
        QTest::newRow("other case stays") << "#zyr2_sc_data#" << "#zyr2_sc_data#";
    }
    void frameMarkerInValues() {
        QFETCH(QString, value);
        QFETCH(QString, written);
        QCOMPARE(ZYRText::SafeValue(value), written);
        QStringList l;
        ZYRText::Add(l, "k", value);
        QVERIFY(!ZYRText::JoinLines(l).contains(c_MessageMarquer_string));
    }

    // 4294967295 in every unsigned field of the records is written and
    // read back; the signed spelling of older writers reads too.
    void unsignedFieldsReadBack() {
        // This is 2^32 - 1. A field that passes through a signed 32-bit integer without wrapping
        // back would lose it, so the same value is put in the nested records too.
        const quint32 top = 4294967295u;
        TZYRUserAccount account;
        account.SetAccountID(top);
        account.SetCredit(top);
        account.SetCreditTotal(top);
        account.SetLastUseTime(top);
        account.Group()->SetGroupID(top);
        account.LastUsePC()->SetMachineID(top);
        account.LastUsePC()->SetRam(top);
        account.SecretQuestion()->SetSecretQuestionID(top);
        TZYRUserAccount accountBack;
        accountBack.LoadFromBuffer(account.SaveToBuffer());
        QCOMPARE(accountBack.AccountID(), top);
        QCOMPARE(accountBack.Credit(), top);
        QCOMPARE(accountBack.CreditTotal(), top);
        QCOMPARE(accountBack.LastUseTime(), top);
        QCOMPARE(accountBack.Group()->GroupID(), top);
        QCOMPARE(accountBack.LastUsePC()->MachineID(), top);
        QCOMPARE(accountBack.LastUsePC()->Ram(), top);
        QCOMPARE(accountBack.SecretQuestion()->SecretQuestionID(), top);

        TZYRUserTicket ticket;
        ticket.SetTicketID(top);
        ticket.SetCredit(top);
        ticket.SetLastUseTime(top);
        ticket.Group()->SetGroupID(top);
        ticket.LastUsePC()->SetMachineID(top);
        TZYRUserTicket ticketBack;
        ticketBack.LoadFromBuffer(ticket.SaveToBuffer());
        QCOMPARE(ticketBack.TicketID(), top);
        QCOMPARE(ticketBack.Credit(), top);
        QCOMPARE(ticketBack.LastUseTime(), top);
        QCOMPARE(ticketBack.Group()->GroupID(), top);
        QCOMPARE(ticketBack.LastUsePC()->MachineID(), top);

        TZYRCredit credit;
        credit.SetCreditValue(top);
        TZYRCredit creditBack;
        creditBack.LoadFromStringList(credit.SaveToStringList());
        QCOMPARE(creditBack.CreditValue(), top);

        // -1 is the same 32 bits as 4294967295 read as a signed number. The reader therefore
        // accepts from -2147483648 to 4294967295, and the next two lines try the first value
        // beyond each end.
        QCOMPARE(ZYRText::ReadInt32AsUInt32({"UAt_Cdt=-1"}, "UAt_Cdt"), top);
        QVERIFY_THROWS_EXCEPTION(EConvertError, ZYRText::ReadInt32AsUInt32({"k=4294967296"}, "k"));
        QVERIFY_THROWS_EXCEPTION(EConvertError, ZYRText::ReadInt32AsUInt32({"k=-2147483649"}, "k"));
    }

private:
    static QString JoinedBuffer(const QStringList &l) { return ZYRText::JoinLines(l); }
};

QTEST_GUILESS_MAIN(TestTextForm)
#include "tst_textform.moc"
