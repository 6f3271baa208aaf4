/*
 * Tests the ticket record: the packing and checking of its hour formula, its key=value text form,
 * clearing, and the ownership of its group and machine. ZYRHourFormula packs days and hours into
 * one integer, which the setter checks and loading takes as it stands. The text tests save one
 * ticket, load the result into another and compare fields, and the fault rows alter one saved line
 * to make the load throw.
 */
#include <QtTest>
#include "ZYRDateTime.h"
#include "ZYRUserTicket.h"
#include "ZYRTestLines.h"

class TestUserTicket : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void hourFormulaPacking() {
        // The start day is in bits 0 to 2, the start hour in 3 to 7, the end day in 8 to 10 and
        // the end hour from 11 up: 1 + 0 * 8 + 7 * 256 + 23 * 2048 = 48897. The default is 1 + 16
        // * 8 + 7 * 256 + 11 * 2048 = 24449.
        QCOMPARE(ZYRHourFormula::Pack(1, 0, 7, 23), 48897);
        QCOMPARE(ZYRHourFormula::StartHour(c_DefaultHourFormula), 16);
        QCOMPARE(ZYRHourFormula::EndHour(c_DefaultHourFormula), 11);
        QCOMPARE(ZYRHourFormula::EndDay(c_DefaultHourFormula), 7);
    }
    void setHourFormula_data() {
        QTest::addColumn<qint32>("value");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("all week") << 48897 << true;
        // 50945 is 48897 + 2048, one more in the end hour: 23 becomes 24.
        QTest::newRow("end hour 24") << 50945 << false;
        QTest::newRow("start hour 24") << ZYRHourFormula::Pack(1, 24, 7, 23) << false;
        QTest::newRow("day 0") << ZYRHourFormula::Pack(0, 0, 0, 0) << true;
        // Bits above the packed fields are neither refused nor masked off: 65536 + 48897 = 114433
        // comes back whole.
        QTest::newRow("high bits kept") << (0x10000 | 48897) << true;
    }
    void setHourFormula() {
        QFETCH(qint32, value);
        QFETCH(bool, accepted);
        TZYRUserTicket t;
        if (accepted) {
            t.SetHourFormula(value);
            QCOMPARE(t.HourFormula(), value);
            return;
        }
        // Caught by hand because the message is compared too. A refused value must leave the
        // former formula in place, hence the last comparison.
        try {
            t.SetHourFormula(value);
            QFAIL("accepted");
        } catch (const EZYRInvalidValue &e) {
            QCOMPARE(e.Message(), QStringLiteral("Invalid value"));
        }
        QCOMPARE(t.HourFormula(), c_DefaultHourFormula);
    }
    // Clear puts back formula and name as a pair, 24449 with Default, so neither describes the
    // other wrongly.
    void clearedTicket() {
        TZYRUserTicket t;
        t.SetCode(QStringLiteral("A1B2"));
        t.SetHourFormula(48897);
        t.SetHourFormulaName(QStringLiteral("Semaine"));
        t.SetOnwerID(5);
        t.LastUsePC()->SetMachineName(QStringLiteral("PC01"));
        t.Clear();
        const QStringList l = t.SaveToStringList();
        QCOMPARE(ZYRText::Value(l, "UTt_HrF"), QStringLiteral("24449"));
        QCOMPARE(ZYRText::Value(l, "UTt_HFN"), QStringLiteral("Default"));
        QCOMPARE(ZYRText::Value(l, "UTt_ADt"), QStringLiteral("30/12/1899"));
        QCOMPARE(t.OwnerID(), 0u);
        QCOMPARE(t.LastUsePC()->MachineName(), QStringLiteral("PC01")); // not cleared
        QCOMPARE(l.mid(0, 5), QStringList({"UTt_PFg=0", "UTt_Ave=0", "UTt_UFg=0", "UTt_DFg=0", "UTt_TID=0"}));
    }
    void roundTrip() {
        TZYRUserTicket t;
        t.SetPrintFlag(true);
        t.SetActive(true);
        t.SetUsedFlag(true);
        t.SetTicketID(301);
        t.SetDaysAllowed(30);
        t.SetCode(QStringLiteral("8X3kQ9"));
        t.SetCost(-500);
        t.SetCredit(3600);
        t.SetLastUseTime(125);
        t.SetActivationDate(QDateTime(QDate(2024, 6, 1), QTime(14, 30, 5)));
        t.SetCreationDate(QDateTime(QDate(2024, 5, 31), QTime(0, 0)));
        t.SetHourFormula(48897);
        t.SetHourFormulaName(QStringLiteral("Toute la semaine"));
        t.SetOnwerID(17);
        t.LastUsePC()->SetMachineID(8);
        t.LastUsePC()->SetMachineName(QStringLiteral("PC08"));
        auto *game = new TZYRGame;
        game->SetGameName(QStringLiteral("Doom"));
        t.LastUsePC()->Games()->Add(game);
        t.LastUsePC()->Games()->SetOwnerID(8);
        t.Group()->SetGroupID(2);
        t.Group()->SetIncrementalCredit(true);
        const QString buf = t.SaveToBuffer();
        const QStringList lines = ZYRText::SplitLines(buf);
        QVERIFY(lines.contains("UTt_LUP_MNm=PC08"));
        QVERIFY(lines.contains("UTt_LUP_Games_0Game_GameName=Doom"));
        // True is written as -1, not 1.
        QVERIFY(lines.contains("UTt_Grp_ICr=-1"));
        // The owner was set to 17 but has no line in the text, so a loaded ticket has owner 0
        // until a caller sets it.
        QVERIFY(!ZYRText::HasKey(lines, "UTt_OID"));

        TZYRUserTicket b;
        b.LoadFromBuffer(buf);
        QCOMPARE(b.SaveToBuffer(), buf);
        QCOMPARE(b.TicketID(), 301u);
        QCOMPARE(b.Cost(), -500);
        QCOMPARE(b.Code(), QStringLiteral("8X3kQ9"));
        QCOMPARE(b.ActivationDate(), t.ActivationDate());
        QCOMPARE(b.CreationDate(), t.CreationDate());
        QCOMPARE(b.LastUseDate(), ZYRDateTime::ZeroDateTime());
        QCOMPARE(b.HourFormula(), 48897);
        QCOMPARE(b.OwnerID(), 0u); // not carried
        QCOMPARE(b.LastUsePC()->MachineID(), 8u);
        QCOMPARE(b.LastUsePC()->MachineName(), QStringLiteral("PC08"));
        QCOMPARE(b.LastUsePC()->Games()->Game(0)->GameName(), QStringLiteral("Doom"));
        QCOMPARE(b.Group()->GroupID(), 2u);
        QVERIFY(b.Group()->IncrementalCredit());
    }
    // Loading does not pass through the check in SetHourFormula: 50945, refused there for its end
    // hour of 24, is kept here.
    void loadedFormulaIsNotChecked() {
        QStringList l = TZYRUserTicket().SaveToStringList();
        for (QString &line : l)
            if (line.startsWith("UTt_HrF="))
                line = "UTt_HrF=50945";
        TZYRUserTicket t;
        t.LoadFromStringList(l);
        QCOMPARE(t.HourFormula(), 50945);
    }
    void faults_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("missing activation date") << "UTt_ADt" << QString();
        // An empty date throws here, whereas an empty UAt_CrD leaves an account's former date
        // alone.
        QTest::newRow("empty creation date") << "UTt_CnD" << "";
        QTest::newRow("bad flag") << "UTt_UFg" << "x";
        QTest::newRow("bad formula") << "UTt_HrF" << "0xZZ";
    }
    // UTt_PFg is the first key, so the flag is already true when a later line throws: a failed
    // load leaves the ticket partly filled.
    void faults() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        TZYRUserTicket src;
        src.SetPrintFlag(true);
        const QStringList l = ZYRTestLines::WithValue(src.SaveToStringList(), key, value);
        TZYRUserTicket t;
        QVERIFY_THROWS_EXCEPTION(EConvertError, t.LoadFromStringList(l));
        QVERIFY(t.PrintFlag()); // read before the fault
    }
    void emptyListOnlyClears() {
        TZYRUserTicket t;
        t.SetCode(QStringLiteral("X"));
        t.LoadFromStringList({});
        QCOMPARE(t.Code(), QString());
        QCOMPARE(t.HourFormulaName(), QStringLiteral("Default"));
    }
    // The setter makes the ticket the QObject parent of the record. Deleting the ticket deletes
    // its children, and a record deleted earlier takes itself off that list, so nothing is freed
    // twice.
    void replacedRecordsAreFreedOnce() {
        auto *t = new TZYRUserTicket;
        QPointer<TZYRGroup> former = t->Group();
        auto *pc = new TZYRMachine;
        t->SetLastUsePC(pc);
        t->SetGroup(new TZYRGroup);
        QCOMPARE(pc->parent(), t);
        QVERIFY(former);
        delete pc; // freed by a caller: forgotten by the ticket
        QVERIFY(t->LastUsePC() == nullptr);
        // Loading makes a new machine where the former one was deleted, so such a ticket can still
        // be filled.
        t->LoadFromStringList(TZYRUserTicket().SaveToStringList());
        QVERIFY(t->LastUsePC() != nullptr);
        delete t;
        QVERIFY(former.isNull());
    }
};

QTEST_GUILESS_MAIN(TestUserTicket)
#include "tst_userticket.moc"
