/*
 * Checks a store that keeps user accounts as registry values named "1", "2" and so on, with their
 * number in "Count". Tests change the store through TZYRLocalAccount and look at the same key
 * through a second registry handle, so both the answers and the stored values are compared.
 * Indexes start at 1, and 0 stands for not found or not added. Faults are provoked through the
 * in-memory registry, which can refuse access or writes, and log files show what was reported. One
 * test switches to real files to check their permissions.
 */
#include <QtTest>

#include <limits>
#include <sys/stat.h>

#include "ZYRLocalAccount.h"
#include "ZYRRegistry.h"
#include "ZYRTestRegistry.h"

// The workstation's own accounts, as numbered values under one key.
class TestLocalAccount : public QObject {
    Q_OBJECT
private:
    TZYRTestRegistry fRegistry;
    // Numbers the log files, so that a test counting lines does not see those of an earlier test.
    int fLogs = 0;

    // The key the accounts are stored under, made when aCreate is set; null
    // when it cannot be opened.
    static std::unique_ptr<TZYRRegistry> Store(bool aCreate = false) {
        auto reg = std::make_unique<TZYRRegistry>(c_KeyAllAccess);
        reg->SetRootKey(rkLocalMachine);
        // OpenKey fails when the key is absent and aCreate is false, so a test that has added no
        // account must pass true.
        if (!reg->OpenKey(c_DefaultLocalAccountMainRegistrySection, aCreate))
            return nullptr;
        return reg;
    }

    // Returns the new account's index, or 0 on failure. The account is local to this call, so the
    // store has to keep its text and not the pointer.
    static int AddNamed(TZYRLocalAccount &store, const QString &name, const QString &password) {
        TZYRUserAccount a;
        a.SetAccountName(name);
        a.SetAccountPassword(password);
        a.SetCredit(3600);
        return store.AddAccount(&a);
    }

    static QString NameOf(const QString &text) {
        TZYRUserAccount a;
        a.LoadFromBuffer(text);
        return a.AccountName();
    }

    // A log file of the test's own, given to aLogger; its path.
    QString NewLog(TZYRErrorLogger &aLogger) {
        const QString log = fRegistry.FilePath(QStringLiteral("log%1.lgf").arg(++fLogs));
        aLogger.SetLogFile(log);
        return log;
    }

    QString LogText(const QString &file) {
        QFile f(file);
        // An unreadable log gives an empty text. A check that something is absent therefore needs
        // another one showing that the log has contents.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(fRegistry.IsValid()); }
    // Each test expects its first account to get index 1, so it must start from an empty store.
    void init() { fRegistry.Reset(); }
    void cleanup() { fRegistry.UseFiles(); }

    void addFindDeleteCompact() {
        TZYRLocalAccount store;
        QCOMPARE(store.MainSection(), c_DefaultLocalAccountMainRegistrySection);
        QCOMPARE(AddNamed(store, QStringLiteral("alice"), QStringLiteral("Pw1")), 1);
        QCOMPARE(AddNamed(store, QStringLiteral("bob"), QStringLiteral("Pw2")), 2);
        QCOMPARE(AddNamed(store, QStringLiteral("carol"), QStringLiteral("Pw3")), 3);
        auto reg = Store();
        QVERIFY(reg);
        // "Count" comes second because the text of account 1 is written before the count is. The
        // value therefore exists by the time the count includes it.
        QCOMPARE(reg->GetValueNames(), QStringList({"1", "Count", "2", "3"}));
        QCOMPARE(reg->GetDataType(QStringLiteral("Count")), rdInteger);
        QCOMPARE(reg->ReadInteger(QStringLiteral("Count")), 3);
        QCOMPARE(store.Count(), 3);
        // the stored text is the account's text form, lines ended by CR LF
        const QString second = reg->ReadString(QStringLiteral("2"));
        QVERIFY(second.endsWith(QStringLiteral("\r\n")));
        QCOMPARE(NameOf(second), QStringLiteral("bob"));
        QCOMPARE(store.GetAccount(2), second);

        QCOMPARE(store.FindAccount(QStringLiteral("bob"), QStringLiteral("Pw2")), 2);
        // Both the name and the password are compared with case, and both have to match.
        QCOMPARE(store.FindAccount(QStringLiteral("bob"), QStringLiteral("pw2")), 0);
        QCOMPARE(store.FindAccount(QStringLiteral("BOB"), QStringLiteral("Pw2")), 0);
        QCOMPARE(store.FindAccount(QStringLiteral("dave"), QStringLiteral("Pw2")), 0);

        const QString third = reg->ReadString(QStringLiteral("3"));
        // Deleting from the middle moves the later accounts down by one: the text of 3 is copied
        // to 2 and Count drops from 3 to 2. An index obtained earlier may then mean another
        // account.
        store.DeleteAccount(2);
        QCOMPARE(reg->ReadInteger(QStringLiteral("Count")), 2);
        QCOMPARE(NameOf(reg->ReadString(QStringLiteral("1"))), QStringLiteral("alice"));
        QCOMPARE(reg->ReadString(QStringLiteral("2")), third);
        QCOMPARE(reg->ReadString(QStringLiteral("3")), third); // stale, left in place
        QCOMPARE(store.FindAccount(QStringLiteral("carol"), QStringLiteral("Pw3")), 2);
        QCOMPARE(store.FindAccount(QStringLiteral("bob"), QStringLiteral("Pw2")), 0);
        // The leftover value "3" still exists, but Count is the limit, so it is not returned.
        QCOMPARE(store.GetAccount(3), QString()); // beyond Count

        // The next index is Count + 1 = 3, so the new account overwrites the leftover text.
        QCOMPARE(AddNamed(store, QStringLiteral("dave"), QStringLiteral("Pw4")), 3);
        QCOMPARE(NameOf(reg->ReadString(QStringLiteral("3"))), QStringLiteral("dave"));
        QCOMPARE(reg->ReadInteger(QStringLiteral("Count")), 3);
    }

    void indexesOutOfRange_data() {
        QTest::addColumn<int>("index");
        QTest::newRow("0") << 0;
        // Two accounts are stored, so 3 is the first index past the end.
        QTest::newRow("Count + 1") << 3;
        QTest::newRow("negative") << -1;
    }
    void indexesOutOfRange() {
        QFETCH(int, index);
        TZYRLocalAccount store;
        AddNamed(store, QStringLiteral("a"), QStringLiteral("1"));
        AddNamed(store, QStringLiteral("b"), QStringLiteral("2"));
        QCOMPARE(store.GetAccount(index), QString());
        // Neither call reports an error for a bad index. Checking the value names afterwards shows
        // that no "0", "3" or "-1" was created.
        store.UpdateAccount(index, QStringLiteral("x"));
        store.DeleteAccount(index);
        QCOMPARE(Store()->GetValueNames(), QStringList({"1", "Count", "2"}));
        QCOMPARE(store.Count(), 2);
    }

    void updateAccount() {
        TZYRLocalAccount store;
        AddNamed(store, QStringLiteral("a"), QStringLiteral("1"));
        TZYRUserAccount changed;
        changed.SetAccountName(QStringLiteral("a2"));
        changed.SetAccountPassword(QStringLiteral("new"));
        // The whole stored text is replaced, so the old name and password no longer exist under
        // index 1.
        store.UpdateAccount(1, changed.SaveToBuffer());
        QCOMPARE(store.FindAccount(QStringLiteral("a2"), QStringLiteral("new")), 1);
        QCOMPARE(store.GetAccount(1), changed.SaveToBuffer());
    }

    // A key without "Count": GetCount logs once and gives 0; FindAccount raises.
    void missingCount() {
        TZYRErrorLogger logger;
        const QString log = NewLog(logger);
        TZYRLocalAccount store;
        store.SetErrorLogger(&logger);
        auto reg = Store(true);
        QVERIFY(reg);
        // A key that opens but has no count is treated as damaged: GetCount hides this behind 0,
        // while searching and compacting raise.
        QCOMPARE(store.GetCount(), 0);
        const QStringList lines = LogText(log).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.filter(QStringLiteral("ZYRLocalAccount")).size(), 1);
        QVERIFY(lines.filter(QStringLiteral(";ZYRLocalAccount;TZYRCustomLocalAccount.GetCount;handle;")).size() == 1);
        QVERIFY_THROWS_EXCEPTION(ERegistryException, store.FindAccount(QStringLiteral("a"), QStringLiteral("b")));
        QVERIFY_THROWS_EXCEPTION(ERegistryException, store.CompactAccounts());
        // The count is now present but stored as text. Reading it as an integer fails just as if
        // it were missing.
        reg->WriteString(QStringLiteral("Count"), QStringLiteral("2"));
        QVERIFY_THROWS_EXCEPTION(ERegistryException, store.FindAccount(QStringLiteral("a"), QStringLiteral("b")));
        // adding starts from 0 when "Count" cannot be read
        QCOMPARE(AddNamed(store, QStringLiteral("a"), QStringLiteral("b")), 1);
        // The addition also rewrote "Count" as the integer 1, which is why the search works again.
        QCOMPARE(store.FindAccount(QStringLiteral("a"), QStringLiteral("b")), 1);
    }

    // A count that leaves no next index fails the addition: logged, nothing
    // written, 0 returned.
    void addWithUnusableCount_data() {
        QTest::addColumn<qint32>("count");
        // Adding 1 to the largest 32-bit value would overflow.
        QTest::newRow("last index") << std::numeric_limits<qint32>::max();
        // -1 + 1 gives 0, which is the answer for failure and not a valid index.
        QTest::newRow("minus one") << -1;
        QTest::newRow("negative") << -5;
    }
    void addWithUnusableCount() {
        QFETCH(qint32, count);
        TZYRErrorLogger logger;
        const QString log = NewLog(logger);
        TZYRLocalAccount store;
        store.SetErrorLogger(&logger);
        auto reg = Store(true);
        QVERIFY(reg);
        reg->WriteInteger(QStringLiteral("Count"), count);
        QCOMPARE(AddNamed(store, QStringLiteral("a"), QStringLiteral("b")), 0);
        // No account value appeared and the count is unchanged, so the check comes before the
        // first write.
        QCOMPARE(reg->GetValueNames(), QStringList({"Count"}));
        QCOMPARE(reg->ReadInteger(QStringLiteral("Count")), count);
        QCOMPARE(LogText(log).count(QStringLiteral(";ZYRLocalAccount;AddAccount;free and exit;")), 1);
    }

    // Failures are logged without any account text; a damaged entry raises
    // without quoting it.
    void nothingLogsAnAccountText() {
        TZYRErrorLogger logger;
        const QString log = NewLog(logger);
        TZYRLocalAccount store;
        store.SetErrorLogger(&logger);
        QCOMPARE(AddNamed(store, QStringLiteral("alice"), QStringLiteral("TopSecret1")), 1);
        // Makes the addition fail in the registry while the account's name and password are in
        // use, the moment when they could slip into the log.
        fRegistry.Memory()->SetFailWrites(true);
        QCOMPARE(AddNamed(store, QStringLiteral("bob"), QStringLiteral("TopSecret2")), 0);
        fRegistry.Memory()->SetFailWrites(false);
        // Proves that the failure reached this log, which gives the checks for absent texts below
        // their meaning.
        QVERIFY(LogText(log).contains(QStringLiteral(";ZYRLocalAccount;AddAccount;free and exit;")));
        auto reg = Store();
        // The credit must be a number, so loading this text raises EConvertError with the secret
        // as the value that failed to convert. Count is 1, so the search does read this entry.
        reg->WriteString(QStringLiteral("1"), QStringLiteral("Account_Credit=TopSecret1\r\n"));
        try {
            store.FindAccount(QStringLiteral("x"), QStringLiteral("y"));
            QFAIL("a damaged entry must raise");
        } catch (const EConvertError &e) {
            QVERIFY(!e.Message().contains(QStringLiteral("TopSecret")));
        }
        QVERIFY(!LogText(log).contains(QStringLiteral("TopSecret")));
        QVERIFY(!LogText(log).contains(QStringLiteral("alice")));
    }

    void refusedAccess() {
        TZYRLocalAccount store;
        AddNamed(store, QStringLiteral("a"), QStringLiteral("1"));
        fRegistry.Memory()->SetAccessDenied(true);
        // A key that cannot be opened gives the plain failure values and no exception, unlike a
        // key that opens without a usable count.
        QCOMPARE(store.GetCount(), 0);
        QCOMPARE(AddNamed(store, QStringLiteral("b"), QStringLiteral("2")), 0);
        QCOMPARE(store.FindAccount(QStringLiteral("a"), QStringLiteral("1")), 0);
        QCOMPARE(store.GetAccount(1), QString());
        fRegistry.Memory()->SetAccessDenied(false);
        // Still 1 once access is back: the refused addition changed nothing.
        QCOMPARE(store.Count(), 1);
    }

    void hiveFileIsPrivate() {
        // Must come before the store is used, since the permissions can be read only from a real
        // file.
        fRegistry.UseFiles();
        TZYRLocalAccount store;
        QCOMPARE(AddNamed(store, QStringLiteral("a"), QStringLiteral("1")), 1);
        struct stat st {};
        const QString file = fRegistry.FilePath(QStringLiteral("HKEY_LOCAL_MACHINE.json"));
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
        // The mask removes the file type bits and leaves the permissions: read and write for the
        // owner, nothing for group or others.
        QCOMPARE(int(st.st_mode & 0777), 0600);
        TZYRLocalAccount other; // another process's view
        QCOMPARE(other.FindAccount(QStringLiteral("a"), QStringLiteral("1")), 1);
    }
};

QTEST_GUILESS_MAIN(TestLocalAccount)
#include "tst_localaccount.moc"
