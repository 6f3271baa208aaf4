/*
 * Drives TZYRRegistry, a typed tree of keys and values, over a store in memory and a store in JSON
 * files. Tests of common behaviour take a "kind" row and run once on each backend; those about
 * write failures, shared folders, file modes or damage build the backend they need. A registry
 * object needs a root key and then an open key before values can be written, so the tests begin
 * with SetRootKey and OpenKey. Several registry objects may share one backend, which is how one
 * object's changes are observed through another. All files lie under a single temporary directory
 * kept for the whole run.
 */
#include <QtTest>

#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "ZYRRegistry.h"

// The typed store itself, on both backends.
class TestRegistry : public QObject {
    Q_OBJECT
private:
    // Lives as long as the test object, which Qt Test uses for all slots; the directory is removed
    // when that object is destroyed.
    QTemporaryDir fDir;
    // Numbers the folders of the file backends, so that no test meets the hives of an earlier one.
    int fCount = 0;

    // Every call gives a new, empty store, for files in folder 1, 2, 3 and so on. A test that
    // wants two registry objects on the same data must keep the returned pointer and pass it
    // twice.
    std::shared_ptr<TZYRRegistryBackend> Backend(const QString &kind) {
        if (kind == QLatin1String("memory"))
            return std::make_shared<TZYRMemoryRegistryBackend>();
        return std::make_shared<TZYRFileRegistryBackend>(fDir.filePath(QString::number(++fCount)));
    }

    // Stands outside the slots section, since Qt Test would otherwise run it as a test of its own.
    static void addBackends() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("file") << QStringLiteral("file");
        QTest::newRow("memory") << QStringLiteral("memory");
    }

private Q_SLOTS:
    // Runs once before the other slots. The variable has to be set before the default backend is
    // first used, so that it works inside the temporary directory;
    // defaultBackendFollowsEnvironment relies on this value.
    void initTestCase() {
        QVERIFY(fDir.isValid());
        qputenv("ZYR_REGISTRY_DIR", fDir.filePath(QStringLiteral("default")).toUtf8());
    }

    void typesStayApart_data() { addBackends(); }
    void typesStayApart() {
        QFETCH(QString, kind);
        TZYRRegistry reg(c_KeyAllAccess, Backend(kind));
        reg.SetRootKey(rkLocalMachine);
        // The second argument asks for creation: the store is empty, so both Software and Test are
        // made here.
        QVERIFY(reg.OpenKey(QStringLiteral("\\Software\\Test"), true));
        reg.WriteString(QStringLiteral("S"), QStringLiteral("5"));
        reg.WriteExpandString(QStringLiteral("E"), QStringLiteral("%HOME%\\x"));
        reg.WriteInteger(QStringLiteral("I"), -7);
        reg.WriteFloat(QStringLiteral("F"), 2.5);
        reg.WriteBinaryData(QStringLiteral("B4"), QByteArray("\x01\x02\x03\x04", 4));

        QCOMPARE(reg.GetDataType(QStringLiteral("S")), rdString);
        QCOMPARE(reg.GetDataType(QStringLiteral("E")), rdExpandString);
        QCOMPARE(reg.GetDataType(QStringLiteral("I")), rdInteger);
        // A float has no type of its own and is kept as binary data. That is why reading the four
        // bytes of B4 as a float fails further down: a double takes eight.
        QCOMPARE(reg.GetDataType(QStringLiteral("F")), rdBinary);
        QCOMPARE(reg.ReadString(QStringLiteral("E")), QStringLiteral("%HOME%\\x")); // unexpanded
        QCOMPARE(reg.ReadInteger(QStringLiteral("I")), -7);
        QCOMPARE(reg.ReadFloat(QStringLiteral("F")), 2.5);
        // The size counts bytes as Windows does for strings: "5" and its terminating null, two
        // bytes each, make 4.
        QCOMPARE(reg.GetDataSize(QStringLiteral("S")), 4);
        // Minus one sets a missing value apart from one with no data.
        QCOMPARE(reg.GetDataSize(QStringLiteral("missing")), -1);
        // A read of the wrong type or of a missing non-string value raises.
        QVERIFY_THROWS_EXCEPTION(ERegistryException, reg.ReadInteger(QStringLiteral("S")));
        QVERIFY_THROWS_EXCEPTION(ERegistryException, reg.ReadString(QStringLiteral("I")));
        QVERIFY_THROWS_EXCEPTION(ERegistryException, reg.ReadFloat(QStringLiteral("B4")));
        QVERIFY_THROWS_EXCEPTION(ERegistryException, reg.ReadInteger(QStringLiteral("missing")));
        // Strings are the exception to the rule above: a missing one reads as empty and does not
        // raise.
        QCOMPARE(reg.ReadString(QStringLiteral("missing")), QString());
        // Two bytes of room for four stored ones: the read must raise, not cut the data or run
        // past the buffer.
        char small[2];
        QVERIFY_THROWS_EXCEPTION(ERegistryException, reg.ReadBinaryData(QStringLiteral("B4"), small, 2));
        // A write replaces a value of another type.
        reg.WriteInteger(QStringLiteral("S"), 5);
        QCOMPARE(reg.GetDataType(QStringLiteral("S")), rdInteger);
        // S changed from string to integer yet keeps its first place, so a write replaces the
        // value where it stands.
        QCOMPARE(reg.GetValueNames(), QStringList({"S", "E", "I", "F", "B4"}));
    }

    void namesAndOrder_data() { addBackends(); }
    void namesAndOrder() {
        QFETCH(QString, kind);
        auto backend = Backend(kind);
        TZYRRegistry reg(c_KeyAllAccess, backend);
        reg.SetRootKey(rkLocalMachine);
        QVERIFY(reg.OpenKey(QStringLiteral("\\Software\\Varentis\\Zentora\\2.3\\Server"), true));
        reg.WriteString(QStringLiteral("Zeta"), QStringLiteral("z"));
        reg.WriteString(QStringLiteral("Alpha"), QStringLiteral("a"));
        reg.WriteString(QStringLiteral("ALPHA"), QStringLiteral("A")); // same value, first spelling kept
        QCOMPARE(reg.GetValueNames(), QStringList({"Zeta", "Alpha"}));
        // Lookup ignores case. The name keeps its first spelling while the data is that of the
        // last write.
        QCOMPARE(reg.ReadString(QStringLiteral("alpha")), QStringLiteral("A"));
        QVERIFY(reg.CreateKey(QStringLiteral("Bonus")));      // relative to the open key
        // A leading backslash starts at the root of the hive. The path matches the open key in
        // spite of its case, so Admin lands next to Bonus and not in a second tree.
        QVERIFY(reg.CreateKey(QStringLiteral("\\software\\VARENTIS\\Zentora\\2.3\\Server\\Admin")));
        // Keys are listed in order of creation, not of the alphabet.
        QCOMPARE(reg.GetKeyNames(), QStringList({"Bonus", "Admin"}));
        QVERIFY(reg.CreateKey(QStringLiteral("BONUS")));      // exists already: opened, not added
        QCOMPARE(reg.GetKeyNames(), QStringList({"Bonus", "Admin"}));
        // Keys exist on their own, without values; the case of the first creation stays.
        TZYRRegistry other(c_KeyAllAccess, backend);
        other.SetRootKey(rkLocalMachine);
        QVERIFY(other.KeyExists(QStringLiteral("\\SOFTWARE\\varentis\\zentora\\2.3\\server\\bonus")));
        QVERIFY(other.OpenKey(QStringLiteral("\\Software"), false));
        QCOMPARE(other.GetKeyNames(), QStringList({"Varentis"}));
        // Opening without the create flag fails on a missing key and must not leave one behind,
        // which the next line checks.
        QVERIFY(!other.OpenKey(QStringLiteral("\\Software\\Nowhere"), false));
        QVERIFY(!other.KeyExists(QStringLiteral("\\Software\\Nowhere")));
        // The other hive is another tree.
        other.SetRootKey(rkCurrentUser);
        QVERIFY(!other.KeyExists(QStringLiteral("\\Software")));
    }

    void deleteKeyIsRecursive_data() { addBackends(); }
    void deleteKeyIsRecursive() {
        QFETCH(QString, kind);
        TZYRRegistry reg(c_KeyAllAccess, Backend(kind));
        reg.SetRootKey(rkLocalMachine);
        QVERIFY(reg.OpenKey(QStringLiteral("\\A\\B\\C"), true));
        reg.WriteInteger(QStringLiteral("v"), 1);
        // Moves the open key out of the branch about to be deleted, and gives that branch a
        // sibling that must survive.
        QVERIFY(reg.OpenKey(QStringLiteral("\\A\\Keep"), true));
        // One call takes away B, its subkey C and the value in it.
        QVERIFY(reg.DeleteKey(QStringLiteral("\\a\\b")));
        QVERIFY(!reg.KeyExists(QStringLiteral("\\A\\B\\C")));
        QVERIFY(!reg.KeyExists(QStringLiteral("\\A\\B")));
        QVERIFY(reg.KeyExists(QStringLiteral("\\A\\Keep")));
        // A key that is already gone gives false, and so does the root of the hive, which cannot
        // be deleted.
        QVERIFY(!reg.DeleteKey(QStringLiteral("\\A\\B")));
        QVERIFY(!reg.DeleteKey(QStringLiteral("\\")));
        QVERIFY(reg.OpenKey(QStringLiteral("\\A"), false));
        reg.WriteString(QStringLiteral("x"), QStringLiteral("y"));
        QVERIFY(reg.DeleteValue(QStringLiteral("X")));
        QVERIFY(!reg.DeleteValue(QStringLiteral("X")));
    }

    void readOnlyAccessRefusesChanges() {
        auto backend = Backend(QStringLiteral("memory"));
        TZYRRegistry reg(c_KeyRead, backend);
        reg.SetRootKey(rkLocalMachine);
        // Read access also blocks creation through OpenKey. The writer below makes the key through
        // the same backend, after which plain opening works.
        QVERIFY(!reg.OpenKey(QStringLiteral("\\New"), true));
        TZYRRegistry writer(c_KeyAllAccess, backend);
        writer.SetRootKey(rkLocalMachine);
        QVERIFY(writer.OpenKey(QStringLiteral("\\New"), true));
        writer.WriteInteger(QStringLiteral("n"), 3);
        QVERIFY(reg.OpenKey(QStringLiteral("\\New"), false));
        QCOMPARE(reg.ReadInteger(QStringLiteral("n")), 3);
        // Refusal takes two forms: writing raises, while DeleteValue only returns false.
        QVERIFY_THROWS_EXCEPTION(ERegistryException, reg.WriteInteger(QStringLiteral("n"), 4));
        QVERIFY(!reg.DeleteValue(QStringLiteral("n")));
    }

    void memorySwitches() {
        // Built directly and not through Backend(), because the two switches exist on the concrete
        // memory class.
        auto backend = std::make_shared<TZYRMemoryRegistryBackend>();
        TZYRRegistry reg(c_KeyAllAccess, backend);
        reg.SetRootKey(rkLocalMachine);
        QVERIFY(reg.OpenKey(QStringLiteral("\\K"), true));
        reg.WriteInteger(QStringLiteral("n"), 1);
        backend->SetFailWrites(true);
        // A failing store makes a value write raise but CreateKey return false; reading goes on as
        // before.
        QVERIFY_THROWS_EXCEPTION(ERegistryException, reg.WriteInteger(QStringLiteral("n"), 2));
        QVERIFY(!reg.CreateKey(QStringLiteral("\\Other")));
        QCOMPARE(reg.ReadInteger(QStringLiteral("n")), 1); // nothing half-written
        backend->SetFailWrites(false);
        backend->SetAccessDenied(true);
        // Denied access reaches objects that were already in use, and it looks like absence:
        // ValueExists says false although n is still stored.
        QVERIFY(!reg.OpenKey(QStringLiteral("\\K"), false));
        QVERIFY(!reg.ValueExists(QStringLiteral("n")));
        QVERIFY(!reg.DeleteKey(QStringLiteral("\\K")));
        backend->SetAccessDenied(false);
        // The key is still there, so the refused DeleteKey removed nothing.
        QVERIFY(reg.KeyExists(QStringLiteral("\\K")));
    }

    // Two stores on one folder stand for two processes: each sees the
    // other's writes at once, even when they come faster than the file
    // clock ticks and keep the file's size.
    void twoStoresOnOneFile() {
        const QString folder = fDir.filePath(QStringLiteral("shared"));
        // Two separate backend objects, so the test gives them nothing in common but the folder.
        auto b1 = std::make_shared<TZYRFileRegistryBackend>(folder);
        auto b2 = std::make_shared<TZYRFileRegistryBackend>(folder);
        TZYRRegistry r1(c_KeyAllAccess, b1), r2(c_KeyAllAccess, b2);
        r1.SetRootKey(rkLocalMachine);
        r2.SetRootKey(rkLocalMachine);
        QVERIFY(r1.OpenKey(QStringLiteral("\\S"), true));
        // Opens without creating, so it succeeds only if the key just made by r1 is already
        // visible to r2.
        QVERIFY(r2.OpenKey(QStringLiteral("\\S"), false));
        // Writer and reader swap on each pass: r2 writes 0, r1 writes 1, and so on. Taking i % 10
        // keeps the string one digit long, and n changes its length only from 9 to 10, so file
        // size seldom betrays a change.
        for (int i = 0; i < 50; ++i) {
            TZYRRegistry &w = (i % 2) ? r1 : r2;
            TZYRRegistry &r = (i % 2) ? r2 : r1;
            w.WriteInteger(QStringLiteral("n"), i);
            w.WriteString(QStringLiteral("s"), QString::number(i % 10));
            QCOMPARE(r.ReadInteger(QStringLiteral("n")), i);
            QCOMPARE(r.ReadString(QStringLiteral("s")), QString::number(i % 10));
        }
        // Both writers' values survive: a write starts from the file's content.
        r1.WriteString(QStringLiteral("one"), QStringLiteral("1"));
        r2.WriteString(QStringLiteral("two"), QStringLiteral("2"));
        // Had r2 written from an older copy of its own, "one" would be missing here.
        QCOMPARE(r1.GetValueNames(), QStringList({"n", "s", "one", "two"}));
    }

    void hiveFileIsPrivateAndCorruptionIsKept() {
        const QString folder = fDir.filePath(QStringLiteral("private"));
        auto backend = std::make_shared<TZYRFileRegistryBackend>(folder);
        TZYRRegistry reg(c_KeyAllAccess, backend);
        reg.SetRootKey(rkLocalMachine);
        QVERIFY(reg.OpenKey(QStringLiteral("\\K"), true));
        reg.WriteString(QStringLiteral("v"), QStringLiteral("x"));
        const QString file = backend->HiveFileName(rkLocalMachine);
        QCOMPARE(QFileInfo(file).fileName(), QStringLiteral("HKEY_LOCAL_MACHINE.json"));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
        // The mask drops the file type bits that stat also reports. The file is 0600; the folder
        // needs the execute bit to be entered, hence 0700.
        QCOMPARE(int(st.st_mode & 0777), 0600);
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0700);
        // A damaged hive is never overwritten: it is unreachable until mended.
        {
            // The block closes the file, which flushes the damaged text before any backend looks
            // at it.
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("{ not json");
        }
        // Two cases are needed: a new backend that has never read the hive, and the older one that
        // loaded it while it was good and must notice the change. Both fail even though creation
        // is asked for.
        TZYRRegistry fresh(c_KeyAllAccess, std::make_shared<TZYRFileRegistryBackend>(folder));
        fresh.SetRootKey(rkLocalMachine);
        QVERIFY(!fresh.OpenKey(QStringLiteral("\\K"), true));
        QVERIFY(!reg.OpenKey(QStringLiteral("\\K"), true));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Byte for byte the damaged text, after two attempts that could have written a new hive
        // over it.
        QCOMPARE(f.readAll(), QByteArray("{ not json"));
    }

    void jsonKeepsEverything() {
        TZYRRegKeyNode root;
        // The values below are ones a text format loses easily: a non-ASCII key name, raw bytes,
        // the largest 32-bit number, an empty value name and a line break.
        TZYRRegKeyNode *k = root.WalkCreate({QStringLiteral("Software"), QStringLiteral("Ü")});
        TZYRRegValue a;
        a.Name = QStringLiteral("b");
        a.Type = rdBinary;
        // The length is given because the first byte is zero and would otherwise end the data at
        // once.
        a.Bytes = QByteArray("\x00\xff", 2);
        TZYRRegValue d;
        d.Name = QStringLiteral("d");
        d.Type = rdInteger;
        // 4294967295 does not fit a signed 32-bit integer, so the conversion must keep it unsigned
        // or wider.
        d.Number = 0xFFFFFFFFu;
        TZYRRegValue e;
        e.Name = QString();
        e.Type = rdExpandString;
        e.Text = QStringLiteral("a\r\nb");
        k->Values = {a, d, e};
        TZYRRegKeyNode back;
        QVERIFY(ZYRRegistry::FromJson(ZYRRegistry::ToJson(root), back, nullptr));
        QVERIFY(back == root);
    }

    void defaultBackendFollowsEnvironment() {
        QCOMPARE(ZYRRegistry::RegistryFolder(), QDir::cleanPath(fDir.filePath(QStringLiteral("default"))));
        auto memory = std::make_shared<TZYRMemoryRegistryBackend>();
        ZYRRegistry::SetDefaultBackend(memory);
        // Compares addresses: the installed object itself must come back, not another memory
        // store.
        QCOMPARE(ZYRRegistry::DefaultBackend().get(), memory.get());
        // Null takes the memory store out again, and the next request must yield a file backend;
        // dynamic_cast gives null for any other class.
        ZYRRegistry::SetDefaultBackend(nullptr);
        QVERIFY(dynamic_cast<TZYRFileRegistryBackend *>(ZYRRegistry::DefaultBackend().get()));
    }
};

QTEST_GUILESS_MAIN(TestRegistry)
#include "tst_registry.moc"
