// The ticket-code generator: limits, uniqueness, alphabets and progress.
#include <QtTest>

#include "ZYRDataBase.h"
#include "ZYRTestDatabase.h"

// Each slot runs on its own temporary database, made in init and dropped in cleanup, so codes
// stored by one test cannot count as taken in the next.
class TestTicketsGenerator : public QObject {
    Q_OBJECT

    std::unique_ptr<TZYRTestDatabase> t;
    // Borrowed from t, which owns the database. It is set again in init and must not be used after
    // cleanup.
    TZYRDataBase *db = nullptr;

    // Turns an exception into its message so that it can be compared as text. An empty result
    // means that nothing was raised; exceptions of other types pass through and fail the test.
    static QString Failure(const std::function<void()> &aCall) {
        try {
            aCall();
        } catch (const EZYRException &e) {
            return e.Message();
        }
        return QString();
    }
    // Writes the codes straight into the table, without the generator, so a test decides exactly
    // which ones are taken.
    void Store(const QStringList &aCodes) {
        for (const QString &code : aCodes) {
            TZYRSqlStatement st(*db->ADOConnection(), QStringLiteral("INSERT INTO tblTickets (Code) VALUES (:c)"));
            st.Bind(":c", code).Exec();
        }
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row. If a check fails here, that
    // test is not run, so the tests can use db without testing it.
    void init() {
        t = std::make_unique<TZYRTestDatabase>();
        QVERIFY(t->IsValid());
        db = t->DataBase();
    }
    void cleanup() { t.reset(); }

    void argumentFailuresRaise() {
        TZYRTicketsGenerator g;
        // The order of the checks shows here: a count of zero is reported although no database has
        // been set either. A missing database comes next, then a closed one.
        QCOMPARE(Failure([&] { g.Generate(0, 10, tcsNumericOnly); }), QStringLiteral("Invalid tickets number"));
        QCOMPARE(Failure([&] { g.Generate(1, 10, tcsNumericOnly); }), QStringLiteral("Database object not assigned"));
        g.SetDB(db);
        QVERIFY(db->Close());
        QCOMPARE(Failure([&] { g.Generate(1, 10, false); }), QStringLiteral("Database not openned"));
    }

    void limits() {
        TZYRTicketsGenerator g;
        g.SetDB(db);
        int progress = 0;
        g.SetOnProgress([&](QObject *, quint32) { ++progress; });
        // One digit gives only 10 codes, so 11 cannot be met. Such requests return false before
        // any code is drawn, which is why progress is still 0 below.
        QVERIFY(!g.Generate(11, 1, tcsNumericOnly));
        QVERIFY(g.Codes().isEmpty());
        QVERIFY(!g.Generate(1, 0, tcsNumericOnly));
        // The mixed alphabet has 62 characters, but codes that differ only in case count as one,
        // which leaves 10 digits + 26 letters = 36.
        QVERIFY(!g.Generate(37, 1, tcsAlphaNumericBoth));
        QCOMPARE(progress, 0);
        QVERIFY(g.Generate(10, 1, tcsNumericOnly));
        QStringList codes = g.Codes();
        // The codes come in random order, so they are sorted before the comparison. Taking 10 out
        // of 10 also shows that the generator can use up the whole range.
        codes.sort();
        QCOMPARE(codes.join(QString()), QStringLiteral("0123456789"));
        g.Clear();
        QVERIFY(g.Codes().isEmpty());
    }

    void storedCodesAreAvoided() {
        // Eight of the ten one-digit codes are taken: two are left.
        Store({"0", "1", "2", "3", "5", "6", "8", "9"});
        TZYRTicketsGenerator g;
        g.SetDB(db);
        QVERIFY(g.Generate(2, 1, true));
        QStringList codes = g.Codes();
        codes.sort();
        QCOMPARE(codes, (QStringList {QStringLiteral("4"), QStringLiteral("7")}));
        // Asking for more than are free ends with false instead of drawing forever.
        QVERIFY(!g.Generate(3, 1, true));
        // Stored codes differing only in letter case count as taken.
        Store({"a", "B", "c"});
        // Of 36 one-character codes, 8 digits and 3 letters are taken, which leaves 36 - 8 - 3 =
        // 25. The lower-case alphabet has the same 25 free, so asking it for 26 fails.
        QVERIFY(g.Generate(25, 1, tcsAlphaNumericUpper));
        for (const QString &code : g.Codes())
            QVERIFY2(!QStringList({"A", "B", "C", "0", "1", "2", "3", "5", "6", "8", "9"}).contains(code),
                     qPrintable(code));
        QVERIFY(!g.Generate(26, 1, tcsAlphaNumericLower));
    }

    void alphabetsAndLengths_data() {
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("alphabet");
        QTest::newRow("numeric") << int(tcsNumericOnly) << QStringLiteral("0123456789");
        QTest::newRow("upper") << int(tcsAlphaNumericUpper) << QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
        QTest::newRow("lower") << int(tcsAlphaNumericLower) << QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz");
        QTest::newRow("both") << int(tcsAlphaNumericBoth) << Alphanum;
    }
    void alphabetsAndLengths() {
        QFETCH(int, style);
        QFETCH(QString, alphabet);
        TZYRTicketsGenerator g;
        g.SetDB(db);
        // The style travels through the data table as an int and is cast back here.
        QVERIFY(g.Generate(100, 12, TZYRTicketCodeStyle(style)));
        QCOMPARE(g.Codes().size(), 100);
        QSet<QChar> seen;
        for (const QString &code : g.Codes()) {
            QCOMPARE(code.size(), 12);
            for (QChar ch : code) {
                QVERIFY2(alphabet.contains(ch), qPrintable(code));
                seen.insert(ch);
            }
        }
        // 1200 draws reach every character of the alphabet.
        QCOMPARE(seen.size(), alphabet.size());
        QVERIFY(TZYRTicketsGenerator::RandomCode(0u, tcsNumericOnly).isEmpty());
    }

    void bothCasesNeverDifferOnlyInCase() {
        TZYRTicketsGenerator g;
        g.SetDB(db);
        // All 36 one-character codes: a batch holding "a" and "A" would need 37.
        QVERIFY(g.Generate(36, 1, tcsAlphaNumericBoth));
        QSet<QString> folded;
        for (const QString &code : g.Codes())
            folded.insert(code.toUpper());
        // Folding to upper case would merge "a" with "A". Still having 36 distinct codes means
        // each digit and each letter was used once, in one case or the other.
        QCOMPARE(folded.size(), 36);
    }

    void progressOncePerAcceptedCode() {
        TZYRTicketsGenerator g;
        g.SetDB(db);
        QList<quint32> seen;
        g.SetOnProgress([&](QObject *Sender, quint32 Percent) {
            QCOMPARE(Sender, &g);
            seen << Percent;
        });
        QVERIFY(g.Generate(3, 10, tcsNumericOnly));
        // The percentage is cut and not rounded: 2 * 100 / 3 gives 66. The last code reaches
        // exactly 100.
        QCOMPARE(seen, (QList<quint32> {33, 66, 100}));
    }

    void databaseErrorEndsTheBatch() {
        TZYRTicketsGenerator g;
        g.SetDB(db);
        // The database goes away after the second code.
        g.SetOnProgress([&](QObject *, quint32) {
            if (g.Codes().size() == 2)
                db->Close();
        });
        // A database lost during the batch ends it with false, whereas one closed before the start
        // raises. The codes accepted so far stay available.
        QVERIFY(!g.Generate(5, 10, false));
        QCOMPARE(g.Codes().size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestTicketsGenerator)
#include "tst_ticketsgenerator.moc"
