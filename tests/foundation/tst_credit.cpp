/*
 * Checks TZYRCredit, a count of seconds that Next() moves by one, down by default or up when
 * incremental. Add and Remove change the count by a duration, CreditFormatted shows it as text,
 * and the buffer form carries the direction and the count. The count stays between 0 and
 * c_MaxCreditValue instead of wrapping, and of the calls tested here only a countdown by Next()
 * reports an empty credit.
 */
#include <QtTest>

#include "ZYRCredit.h"

class TestCredit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Starting from 2, the first tick leaves 1 and is silent, and the second reaches 0 and fires
    // once. The third finds the credit already empty and fires twice, so the total goes 0, 1, 3. A
    // handler must therefore cope with repeated calls.
    void countDownFiresOnEmpty() {
        TZYRCredit c;
        int events = 0;
        QObject *sender = nullptr;
        c.SetOnCreditEmpty([&](QObject *s) { ++events; sender = s; });
        c.SetCreditValue(2);
        QCOMPARE(events, 0); // setting fires nothing
        QCOMPARE(c.Next(), QStringLiteral("00h00m01s"));
        QCOMPARE(events, 0);
        QCOMPARE(c.Next(), QStringLiteral("00h00m00s"));
        QCOMPARE(events, 1);
        QCOMPARE(sender, &c);
        QCOMPARE(c.Next(), QStringLiteral("00h00m00s"));
        QCOMPARE(events, 3); // two a tick while it stays empty
        QCOMPARE(c.CreditValue(), 0u);

        TZYRCredit quiet; // no handler: nothing to call
        QCOMPARE(quiet.Next(), QStringLiteral("00h00m00s"));
    }

    void countUpNeverEmpties() {
        TZYRCredit c;
        int events = 0;
        c.SetOnCreditEmpty([&](QObject *) { ++events; });
        c.SetIncremental(true);
        QCOMPARE(c.Next(), QStringLiteral("00h00m01s"));
        QCOMPARE(c.CreditValue(), 1u);
        // At the upper limit a further tick changes nothing. Wrapping to 0 would make a full
        // credit look empty.
        c.SetCreditValue(c_MaxCreditValue);
        c.Next(); // stays at the top
        QCOMPARE(c.CreditValue(), c_MaxCreditValue);
        QCOMPARE(events, 0);
    }

    void addAndRemove() {
        TZYRCredit c;
        int events = 0;
        c.SetOnCreditEmpty([&](QObject *) { ++events; });
        // The arguments are seconds, minutes, hours, the reverse of the displayed order: 3600 +
        // 3540 + 30 = 7170.
        QCOMPARE(c.Add(30, 59, 1), QStringLiteral("01h59m30s"));
        QCOMPARE(c.CreditValue(), 7170u);
        QCOMPARE(c.Hour(), 1u);
        QCOMPARE(c.Minute(), 59);
        QCOMPARE(c.Second(), 30);
        // Seconds above 59 are carried over: 7170 + 75 = 7245, which is 2 h 0 min 45 s.
        QCOMPARE(c.Add(75, 0, 0), QStringLiteral("02h00m45s")); // 75 s are 75 s
        c.SetCreditValue(1800);
        // Taking 3600 from 1800 stops at 0, because an unsigned count would otherwise wrap to a
        // huge credit.
        QCOMPARE(c.Remove(0, 0, 1), QStringLiteral("00h00m00s"));
        QCOMPARE(c.CreditValue(), 0u);
        c.SetCreditValue(3725);
        // 3725 less 5 seconds and 2 minutes is 3600.
        QCOMPARE(c.Remove(5, 2, 0), QStringLiteral("01h00m00s"));
        QCOMPARE(c.Remove(0, 0, 1), QStringLiteral("00h00m00s")); // exactly all of it
        // Remove brought the count to 0 several times without calling the handler.
        QCOMPARE(events, 0);
    }

    void addStopsAtTheTop() {
        TZYRCredit c;
        c.SetCreditValue(c_MaxCreditValue - 10);
        // One second more than the room left, so the limit is reached and not passed.
        c.Add(11, 0, 0);
        QCOMPARE(c.CreditValue(), c_MaxCreditValue);
        c.Add(255, 255, c_MaxHour);
        QCOMPARE(c.CreditValue(), c_MaxCreditValue);
        QCOMPARE(c.Hour(), c_MaxHour); // within the hour range
        // The limit lies 28 * 60 + 15 = 1695 seconds above c_MaxHour full hours, so every count
        // within it has an hour part no greater than c_MaxHour.
        QCOMPARE(c.Minute(), 28);
        QCOMPARE(c.Second(), 15);
        c.SetCreditValue(0);
        c.Add(0, 0, c_MaxHour); // the largest hour count does not wrap either
        QCOMPARE(c.CreditValue(), quint32(c_MaxHour) * 3600u);
        // Removes 255 * 60 + 255 = 15555 seconds more than the count holds, which again ends at 0.
        QCOMPARE(c.Remove(255, 255, c_MaxHour), QStringLiteral("00h00m00s"));
    }

    // An empty format means the default layout. Any other takes hours, minutes and seconds in that
    // order, and values without a placeholder are dropped. 3725 is 1 h 2 min 5 s, and 450000 /
    // 3600 shows as 125 hours without turning into days.
    void formats_data() {
        QTest::addColumn<quint32>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("text");
        QTest::newRow("default") << 3725u << "" << "01h02m05s";
        QTest::newRow("zero") << 0u << "" << "00h00m00s";
        QTest::newRow("hours not capped") << 450000u << "" << "125h00m00s";
        QTest::newRow("own") << 3725u << "%u:%.2u:%.2u" << "1:02:05";
        QTest::newRow("width, left, %d, %%") << 3725u << "[%3d|%-3u|%.3u] 100%%" << "[  1|2  |005] 100%";
        QTest::newRow("upper case") << 7170u << "%.2UH%.2DM" << "01H59M";
        QTest::newRow("fewer than three") << 7170u << "%u h" << "1 h";
    }
    void formats() {
        QFETCH(quint32, value);
        QFETCH(QString, format);
        QFETCH(QString, text);
        TZYRCredit c;
        c.SetCreditValue(value);
        QCOMPARE(c.CreditFormatted(format), text);
    }

    // Only integer placeholders are accepted, at most three of them, and each needs its conversion
    // letter. Anything else raises EConvertError instead of printing something wrong.
    void badFormatsRaise_data() {
        QTest::addColumn<QString>("format");
        QTest::newRow("string") << "%s";
        QTest::newRow("pointer") << "%p%p%p";
        QTest::newRow("fourth value") << "%u%u%u%u";
        QTest::newRow("dangling") << "%.2";
    }
    void badFormatsRaise() {
        QFETCH(QString, format);
        TZYRCredit c;
        QVERIFY_THROWS_EXCEPTION(EConvertError, c.CreditFormatted(format));
    }

    void textForm() {
        TZYRCredit c;
        c.LoadFromBuffer(QStringLiteral("Cdt_Inc=-1\r\nCdt_CrV=90\r\n"));
        QVERIFY(c.Incremental());
        QCOMPARE(c.CreditValue(), 90u);
        QCOMPARE(c.Minute(), 1);
        QCOMPARE(c.Second(), 30);
        QCOMPARE(c.SaveToBuffer(), QStringLiteral("Cdt_Inc=-1\r\nCdt_CrV=90\r\n"));

        // An empty list is a valid way to reset, whereas a list with Cdt_Inc but no Cdt_CrV
        // raises, as the first text below shows.
        c.LoadFromStringList({}); // clears
        QVERIFY(!c.Incremental());
        QCOMPARE(c.CreditValue(), 0u);

        // The other texts hold a count that is no number, a count of 2^32, one more than 32 bits
        // can hold, and a Boolean that cannot be read.
        for (const char *bad : {"Cdt_Inc=0\r\n", "Cdt_Inc=0\r\nCdt_CrV=x\r\n", "Cdt_Inc=0\r\nCdt_CrV=4294967296\r\n",
                                "Cdt_Inc=maybe\r\nCdt_CrV=1\r\n"})
            QVERIFY_THROWS_EXCEPTION(EConvertError, c.LoadFromBuffer(QString::fromLatin1(bad)));
        // 2^31 is one more than a signed 32-bit integer holds, so this fails if the count is
        // parsed as signed.
        c.LoadFromBuffer(QStringLiteral("Cdt_Inc=0\r\nCdt_CrV=2147483648\r\n")); // written unsigned, read back
        QCOMPARE(c.CreditValue(), 2147483648u);
    }
};

QTEST_GUILESS_MAIN(TestCredit)
#include "tst_credit.moc"
