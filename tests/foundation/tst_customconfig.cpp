/*
 * Checks TZYRCustomConfig, which reads and writes one registry value per call and reports trouble
 * by its result: a read falls back to the caller's default and a write or delete returns false.
 * Calls name the value first and then its key. Several tests use a second, raw registry object to
 * see or plant what is really stored, and fRegistry can be told to refuse access or fail writes.
 * init() empties that shared store before each test.
 */
#include <QtTest>

#include "ZYRCustomConfig.h"
#include "ZYRDateTime.h"
#include "ZYRTestRegistry.h"

// Typed, non-raising access to one value at a time.
class TestCustomConfig : public QObject {
    Q_OBJECT
private:
    TZYRTestRegistry fRegistry;
    const QString fKey = QStringLiteral("\\Software\\Varentis\\Zentora\\2.3\\Test");

    // Opens fKey and creates it if needed, so the caller can use value names alone. Not for tests
    // that check whether the key exists, as this call would make it.
    std::unique_ptr<TZYRRegistry> Raw() {
        auto reg = TZYRCustomConfig::CreateHKLM(c_KeyAllAccess);
        reg->OpenKey(fKey, true);
        return reg;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(fRegistry.IsValid()); }
    void init() { fRegistry.Reset(); }
    void cleanup() { fRegistry.UseFiles(); }

    void roundTrips() {
        TZYRCustomConfig cfg;
        const QDateTime when(QDate(2011, 3, 4), QTime(18, 30, 15));
        const char bytes[3] = {1, 2, 3};
        QVERIFY(cfg.WriteBoolean(QStringLiteral("b"), fKey, true));
        QVERIFY(cfg.WriteInteger(QStringLiteral("i"), fKey, -42));
        QVERIFY(cfg.WriteString(QStringLiteral("s"), fKey, QStringLiteral("Café")));
        QVERIFY(cfg.WriteFloat(QStringLiteral("f"), fKey, 0.125));
        QVERIFY(cfg.WriteDateTime(QStringLiteral("d"), fKey, when));
        QVERIFY(cfg.WriteBinary(QStringLiteral("x"), fKey, bytes, 3));
        QCOMPARE(cfg.ReadBoolean(QStringLiteral("b"), fKey, false), true);
        QCOMPARE(cfg.ReadInteger(QStringLiteral("i"), fKey, 0), -42);
        QCOMPARE(cfg.ReadString(QStringLiteral("s"), fKey, QString()), QStringLiteral("Café"));
        QCOMPARE(cfg.ReadFloat(QStringLiteral("f"), fKey, 0), 0.125);
        // ReadDate and ReadTime both give the full date and time back, not just the part in their
        // names.
        QCOMPARE(cfg.ReadDate(QStringLiteral("d"), fKey, QDateTime()), when);
        QCOMPARE(cfg.ReadTime(QStringLiteral("d"), fKey, QDateTime()), when);
        char out[8] = {};
        // The result is the number of bytes stored, 3, and not the size of the buffer, 8.
        QCOMPARE(cfg.ReadBinary(QStringLiteral("x"), fKey, out, 8), 3);
        QCOMPARE(QByteArray(out, 3), QByteArray(bytes, 3));
        // Stored types as the original platform writes them.
        auto raw = Raw();
        // A Boolean has no type of its own in the registry. It is kept as the integer 1, so it can
        // also be read as an integer.
        QCOMPARE(raw->GetDataType(QStringLiteral("b")), rdInteger);
        QCOMPARE(raw->ReadInteger(QStringLiteral("b")), 1);
        QCOMPARE(raw->GetDataType(QStringLiteral("d")), rdBinary);
        // A date is kept as eight bytes holding a floating-point number of days, which is why
        // ReadFloat can read it as well.
        QCOMPARE(raw->GetDataSize(QStringLiteral("d")), 8);
        QCOMPARE(raw->ReadFloat(QStringLiteral("d")), ZYRDateTime::ToDays(when));
    }

    // A stored value of another kind than the read expects gives the default.
    void mismatchGivesDefault() {
        TZYRCustomConfig cfg;
        auto raw = Raw();
        raw->WriteString(QStringLiteral("n"), QStringLiteral("5"));
        raw->WriteBinaryData(QStringLiteral("d4"), QByteArray(4, '\1'));
        raw->WriteInteger(QStringLiteral("flag"), 7);
        raw->WriteExpandString(QStringLiteral("e"), QStringLiteral("%TEMP%"));
        // The text 5 is not converted to a number. The type has to match, and the default 9 comes
        // back.
        QCOMPARE(cfg.ReadInteger(QStringLiteral("n"), fKey, 9), 9);
        QCOMPARE(cfg.ReadBoolean(QStringLiteral("n"), fKey, true), true);
        // Four bytes are binary as expected but too short for the eight of a date or a float, so
        // the size is checked as well as the type.
        QCOMPARE(cfg.ReadDate(QStringLiteral("d4"), fKey, ZYRDateTime::ZeroDateTime()), ZYRDateTime::ZeroDateTime());
        QCOMPARE(cfg.ReadFloat(QStringLiteral("d4"), fKey, 1.5), 1.5);
        QCOMPARE(cfg.ReadString(QStringLiteral("flag"), fKey, QStringLiteral("def")), QStringLiteral("def"));
        QCOMPARE(cfg.ReadBoolean(QStringLiteral("flag"), fKey, false), true); // any non-zero
        // An expandable string counts as a string, and its variable is handed back unexpanded.
        QCOMPARE(cfg.ReadString(QStringLiteral("e"), fKey, QString()), QStringLiteral("%TEMP%"));
        QCOMPARE(cfg.ReadString(QStringLiteral("missing"), fKey, QStringLiteral("def")), QStringLiteral("def"));
        char buf[2] = {'a', 'b'};
        // 0 means the value is missing and -1 that it exists but cannot be delivered, here because
        // four bytes do not fit in two or because it is a text. The buffer keeps its content when
        // the value is missing.
        QCOMPARE(cfg.ReadBinary(QStringLiteral("missing"), fKey, buf, 2), 0);
        QCOMPARE(QByteArray(buf, 2), QByteArray("ab"));
        QCOMPARE(cfg.ReadBinary(QStringLiteral("d4"), fKey, buf, 2), -1);
        QCOMPARE(cfg.ReadBinary(QStringLiteral("n"), fKey, buf, 2), -1);
        // A write replaces the value of another type.
        QVERIFY(cfg.WriteInteger(QStringLiteral("n"), fKey, 5));
        QCOMPARE(cfg.ReadInteger(QStringLiteral("n"), fKey, 9), 5);
    }

    void readCreatesTheEmptyKey() {
        TZYRCustomConfig cfg;
        const QString key = fKey + QStringLiteral("\\Deep\\Er");
        auto raw = TZYRCustomConfig::CreateHKLM(c_KeyAllAccess);
        QVERIFY(!raw->KeyExists(key));
        // The read returns the default and yet leaves the key and its parent behind, without a
        // value in it. Code that tests for a key must do so before it reads from it.
        QCOMPARE(cfg.ReadInteger(QStringLiteral("v"), key, 3), 3);
        QVERIFY(raw->KeyExists(key));
        QVERIFY(raw->OpenKey(key, false));
        QVERIFY(raw->GetValueNames().isEmpty());
    }

    void deletes() {
        TZYRCustomConfig cfg;
        QVERIFY(!cfg.DeleteValue(QStringLiteral("v"), fKey + QStringLiteral("\\Nowhere")));
        // Unlike a read, deleting from a missing key does not create that key.
        QVERIFY(!TZYRCustomConfig::CreateHKLM(c_KeyAllAccess)->KeyExists(fKey + QStringLiteral("\\Nowhere")));
        QVERIFY(cfg.WriteInteger(QStringLiteral("v"), fKey + QStringLiteral("\\Sub"), 1));
        QVERIFY(!cfg.DeleteValue(QStringLiteral("w"), fKey + QStringLiteral("\\Sub")));
        // Stored as v and deleted as V, since value names ignore case.
        QVERIFY(cfg.DeleteValue(QStringLiteral("V"), fKey + QStringLiteral("\\Sub")));
        // The key goes together with its subkey Sub and the value in it. The second call finds
        // nothing and returns false.
        QVERIFY(cfg.DeleteKey(fKey));
        QVERIFY(!cfg.DeleteKey(fKey));
        // Comes last because a read creates its key, which would give the second DeleteKey
        // something to delete.
        QCOMPARE(cfg.ReadInteger(QStringLiteral("v"), fKey + QStringLiteral("\\Sub"), -1), -1);
    }

    // While loading is set, writes return false and do not even create the key, so callers must
    // not take that false for a registry failure.
    void loadingStoresNothing() {
        TZYRCustomConfig cfg;
        cfg.SetLoading(true);
        QVERIFY(!cfg.WriteInteger(QStringLiteral("v"), fKey, 1));
        QVERIFY(!cfg.WriteString(QStringLiteral("s"), fKey, QStringLiteral("x")));
        cfg.SetLoading(false);
        QVERIFY(!TZYRCustomConfig::CreateHKLM(c_KeyAllAccess)->KeyExists(fKey));
    }

    void refusedAccessAndFailingWrites() {
        TZYRCustomConfig cfg;
        QVERIFY(cfg.WriteInteger(QStringLiteral("v"), fKey, 1));
        fRegistry.Memory()->SetAccessDenied(true);
        QCOMPARE(cfg.ReadInteger(QStringLiteral("v"), fKey, 7), 7);
        QVERIFY(!cfg.WriteInteger(QStringLiteral("v"), fKey, 2));
        QVERIFY(!cfg.DeleteKey(fKey));
        char buf[4];
        // Refused access gives -1 and not 0, so it can be told from a missing value.
        QCOMPARE(cfg.ReadBinary(QStringLiteral("v"), fKey, buf, 4), -1);
        // Access is given back before writes are made to fail, so that the next results come from
        // failing writes alone.
        fRegistry.Memory()->SetAccessDenied(false);
        fRegistry.Memory()->SetFailWrites(true);
        QVERIFY(!cfg.WriteInteger(QStringLiteral("v"), fKey, 2));
        // Reading still works while writes fail, and it finds the 1 from the start: neither
        // attempt to store 2 left a trace.
        QCOMPARE(cfg.ReadInteger(QStringLiteral("v"), fKey, 7), 1);
        QCOMPARE(cfg.ReadInteger(QStringLiteral("v"), fKey + QStringLiteral("\\New"), 7), 7); // key cannot be created
        fRegistry.Memory()->SetFailWrites(false);
        QCOMPARE(cfg.ReadInteger(QStringLiteral("v"), fKey, 7), 1);
    }

    // Each object sees what the other has just written, in both directions, so neither may hold on
    // to a value it read or wrote earlier. This runs on the hive files instead of the memory
    // store, and the last check makes sure a file was really used.
    void twoComponentsShareTheFile() {
        fRegistry.UseFiles(); // the hive files
        TZYRCustomConfig a, b;
        QVERIFY(a.WriteString(QStringLiteral("s"), fKey, QStringLiteral("one")));
        QCOMPARE(b.ReadString(QStringLiteral("s"), fKey, QString()), QStringLiteral("one"));
        QVERIFY(b.WriteString(QStringLiteral("s"), fKey, QStringLiteral("two")));
        QCOMPARE(a.ReadString(QStringLiteral("s"), fKey, QString()), QStringLiteral("two"));
        QVERIFY(QFile::exists(fRegistry.FilePath(QStringLiteral("HKEY_LOCAL_MACHINE.json"))));
    }
};

QTEST_GUILESS_MAIN(TestCustomConfig)
#include "tst_customconfig.moc"
