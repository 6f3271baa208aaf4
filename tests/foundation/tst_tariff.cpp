/*
 * Checks the conversions between a number of seconds and its text, the packing of day and hour
 * limits into one integer, and the ownership rules of the tariff container. TZYRCreditUtilities
 * writes hours, minutes and seconds through a replaceable format and reads the default layout
 * back, with or without a cost after it. Rows from the _data slots feed the slots of the same
 * name, and the other slots build their own objects, so no state passes between tests. A refusal
 * shows as a false result, while unreadable text raises EConvertError.
 */
#include <QtTest>
#include "ZYRCommon.h"

class TestTariff : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The format receives three values in order: hours, minutes, seconds. Each refused row expects
    // the text "unchanged", because a rejected format must leave the caller's string as it was.
    void creditValueToStr_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<quint32>("seconds");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");
        QTest::newRow("default") << "" << 5400u << true << "01h30m00s";
        QTest::newRow("zero") << "" << 0u << true << "00h00m00s";
        // Hours do not roll over into days: 360000 / 3600 = 100, so the field grows to three
        // digits although the default format asks for at least two.
        QTest::newRow("hours not capped") << "" << 360000u << true << "100h00m00s";
        QTest::newRow("own") << "%u:%.2u:%.2u" << 3725u << true << "1:02:05";
        // 37230 s is 10 h 20 min 30 s. Width 3 pads 10 on the left and, with the minus sign, 20 on
        // the right. The index in %0:x goes back to the first value, so 10 comes out as
        // hexadecimal A and the 30 seconds are not printed.
        QTest::newRow("width and index") << "[%3d][%-3d][%0:x]" << 37230u << true << "[ 10][20 ][A]";
        QTest::newRow("percent") << "%d%%" << 7200u << true << "2%";
        QTest::newRow("string specifier") << "%s" << 5400u << false << "unchanged";
        QTest::newRow("float specifier") << "%.1f" << 5400u << false << "unchanged";
        // Four specifiers ask for one value more than the three supplied, so the whole conversion
        // is refused. Using fewer is allowed, as the percent row shows.
        QTest::newRow("too many") << "%d %d %d %d" << 5400u << false << "unchanged";
        QTest::newRow("cut") << "%.2" << 5400u << false << "unchanged";
    }
    void creditValueToStr() {
        QFETCH(QString, format);
        QFETCH(quint32, seconds);
        QFETCH(bool, ok);
        QFETCH(QString, text);
        TZYRCreditUtilities u;
        u.SetcFormat(format);
        QString out = QStringLiteral("unchanged");
        QCOMPARE(u.CreditValueToStr(out, seconds), ok);
        QCOMPARE(out, text);
    }
    void strToCreditValue_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint32>("seconds");
        QTest::newRow("default") << "01h30m00s" << 5400u;
        QTest::newRow("upper case") << "01H30M00S" << 5400u;
        QTest::newRow("long hours") << "100h00m01s" << 360001u;
        // Text after the seconds is ignored here, so a string that also carries a cost still gives
        // its duration: 1 * 3600 + 30 * 60 = 5400.
        QTest::newRow("with cost") << "01h30m00s - 500" << 5400u;
    }
    void strToCreditValue() {
        QFETCH(QString, text);
        QFETCH(quint32, seconds);
        TZYRCreditUtilities u;
        // Starts at a value that no row expects, so a call that returned true without storing a
        // result would fail the comparison.
        quint32 v = 1;
        QVERIFY(u.StrToCreditValue(text, v));
        QCOMPARE(v, seconds);
    }
    // Two kinds of refusal are kept apart: empty text or a replaced format returns false, and
    // malformed text under the default format raises. In both cases the output keeps its 77.
    void strToCreditValueRefusals() {
        TZYRCreditUtilities u;
        quint32 v = 77;
        QVERIFY(!u.StrToCreditValue(QString(), v));
        QCOMPARE(v, 77u);
        QVERIFY_THROWS_EXCEPTION(EConvertError, u.StrToCreditValue(QStringLiteral("xxh30m00s"), v));
        QVERIFY_THROWS_EXCEPTION(EConvertError, u.StrToCreditValue(QStringLiteral("90 minutes"), v));
        QCOMPARE(v, 77u);
        u.SetcFormat(QStringLiteral("%u:%u:%u"));
        QVERIFY(!u.StrToCreditValue(QStringLiteral("01h30m00s"), v));
        QCOMPARE(v, 77u);
    }
    void creditCostBothWays() {
        TZYRCreditUtilities u;
        QString text = QStringLiteral("old");
        QVERIFY(u.EncodeCreditCostStr(text, 5400, 500));
        QCOMPARE(text, QStringLiteral("01h30m00s - 500"));
        quint32 seconds = 0, cost = 0;
        QVERIFY(u.DecodeCreditCostStr(text, seconds, cost));
        QCOMPARE(seconds, 5400u);
        QCOMPARE(cost, 500u);
        // The largest 32-bit unsigned cost must survive the trip, which it would not if it were
        // read as a signed 32-bit number. The 59 seconds also check a duration with zero hours and
        // minutes.
        QVERIFY(u.EncodeCreditCostStr(text, 59, 4294967295u));
        QVERIFY(u.DecodeCreditCostStr(text, seconds, cost));
        QCOMPARE(seconds, 59u);
        QCOMPARE(cost, 4294967295u);
        QVERIFY_THROWS_EXCEPTION(EConvertError, u.DecodeCreditCostStr(QStringLiteral("01h30m00s - cinq"), seconds, cost));
        QVERIFY(!u.DecodeCreditCostStr(QString(), seconds, cost));
    }
    // A custom format serves for writing only. Decoding refuses even text in the default layout
    // while such a format is set, and leaves both outputs alone. DefaultcFormat keeps returning
    // the built-in format whatever was set.
    void ownFormatIsWrittenNotRead() {
        TZYRCreditUtilities u;
        u.SetcFormat(QStringLiteral("%u h %.2u"));
        QString text;
        QVERIFY(u.EncodeCreditCostStr(text, 5400, 500));
        QCOMPARE(text, QStringLiteral("1 h 30 - 500"));
        quint32 seconds = 1, cost = 2;
        QVERIFY(!u.DecodeCreditCostStr(QStringLiteral("01h30m00s - 500"), seconds, cost));
        QCOMPARE(seconds, 1u);
        QCOMPARE(cost, 2u);
        u.SetcFormat(QStringLiteral("%s"));
        text = QStringLiteral("old");
        QVERIFY(!u.EncodeCreditCostStr(text, 5400, 500));
        QCOMPARE(text, QString()); // emptied first
        QCOMPARE(u.DefaultcFormat(), QStringLiteral("%.2uh%.2um%.2us"));
    }
    // The four numbers fit one layout: start day + 8 * start hour + 256 * (end day + 8 * end
    // hour). Days 1 to 7 with hours 0 to 23 give 1 + 256 * (7 + 184) = 48897. A new object packs
    // to 0, but Clear sets both days to 1, hence 257.
    void hourFormulaData() {
        TZYRHourFormulaData f;
        QCOMPARE(f.Value(), 0);
        f.Clear();
        QCOMPARE(f.Value(), 257);
        f.SetStartDay(1);
        f.SetEndDay(7);
        f.SetEndHour(23);
        f.SethfName(QStringLiteral("Semaine"));
        QCOMPARE(f.Value(), 48897);
        int sd = 0, sh = 0, ed = 0, eh = 0;
        // 24449 is 129 + 256 * 95. The low part gives day 1 and hour 16 (1 + 8 * 16), the high
        // part day 7 and hour 11 (7 + 8 * 11).
        QVERIFY(f.DecodeValue(24449, sd, sh, ed, eh));
        QCOMPARE(QList<int>({sd, sh, ed, eh}), QList<int>({1, 16, 7, 11}));
        QVERIFY(f.DecodeValue(48897, sd, sh, ed, eh));
        QCOMPARE(QList<int>({sd, sh, ed, eh}), QList<int>({1, 0, 7, 23}));
        QCOMPARE(f.Value(), 48897); // unchanged by DecodeValue
    }
    void creditData() {
        TZYRCreditData c;
        c.SetCreditValue(3725);
        QCOMPARE(c.Hours(), 1u);
        QCOMPARE(c.Minutes(), 2u);
        QCOMPARE(c.Seconds(), 5u);
        QCOMPARE(c.CreditFormatted(), QStringLiteral("01h02m05s"));
        c.SetCost(300);
        c.SetHourFormula(QStringLiteral("Soir"));
        c.Clear();
        QCOMPARE(c.CreditValue(), 0u);
        QCOMPARE(c.HourFormula(), QString());
        TZYRProductData p;
        QCOMPARE(p.UnitCost(), 0);
        QCOMPARE(p.ProductName(), QString());
    }
    void tarificationOwnsWhatItHolds() {
        // Under the sanitizers: every credit price and every formula ever
        // set is freed exactly once.
        auto *t = new TZYRTarification;
        // AddCredit returns the index of the new entry, or -1 when it takes nothing: a null
        // pointer, or an object already held, which would otherwise be freed twice.
        QCOMPARE(t->AddCredit(nullptr), -1);
        QCOMPARE(t->Count(), 0);
        auto *c = new TZYRCreditData;
        QCOMPARE(t->AddCredit(c), 0);
        QCOMPARE(t->AddCredit(new TZYRCreditData), 1);
        QCOMPARE(t->AddCredit(c), -1); // already held
        QCOMPARE(t->Count(), 2);
        QCOMPARE(t->GetCredit(0), c);
        QVERIFY(t->GetCredit(2) == nullptr);
        QVERIFY(t->GetCredit(-1) == nullptr);
        auto *f1 = new TZYRHourFormulaData;
        t->SetHourFormmula(f1);
        t->SetHourFormmula(new TZYRHourFormulaData); // the former is kept, not leaked
        t->SetHourFormmula(f1);                      // nor freed twice
        QCOMPARE(t->HourFormula(), f1);
        // Clear frees the credits and formulas, so c and f1 dangle from here on and must not be
        // used again.
        QVERIFY(t->Clear());
        QCOMPARE(t->Count(), 0);
        QVERIFY(t->HourFormula() == nullptr);
        // The container is filled again after Clear so that its destructor also has objects to
        // release.
        t->AddCredit(new TZYRCreditData);
        t->SetHourFormmula(new TZYRHourFormulaData);
        delete t;
    }
};

QTEST_GUILESS_MAIN(TestTariff)
#include "tst_tariff.moc"
