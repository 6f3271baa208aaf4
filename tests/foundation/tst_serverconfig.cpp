/*
 * Tests TZYRServerConfig, whose getters and setters work on registry keys, along with the
 * autostart entry it keeps and the sealed database password. Values usually go in through a setter
 * and are checked twice: through a getter, and through Raw(), which opens the key without the
 * configuration class. initTestCase sends the registry and the autostart folders into one
 * temporary directory before any configuration object exists. init then uninstalls the settings
 * before each test, so a test can count on starting from defaults. The last tests call
 * ZYRProtectedData directly to check when its key file is accepted.
 */
#include <QtTest>

#include <QDirIterator>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "ZYRCommon.h"
#include "ZYRDateTime.h"
#include "ZYRPlatform.h"
#include "ZYRProtectedData.h"
#include "ZYRServerConfig.h"

using namespace ZYRServerConfig;

class TestServerConfig : public QObject {
    Q_OBJECT
private:
    // Root of all files the fixture makes; the folders below are paths inside it.
    QTemporaryDir fDir;
    // Folder of the hive files, and of the machine key that seals the password.
    QString fRegistry;
    QString fXdg;
    // Owned here, while InstallAutostart receives only the plain pointer; cleanupTestCase must
    // therefore withdraw it before this member is destroyed.
    std::unique_ptr<ZYRPlatform::IZYRAutostart> fAutostart;

    // Opens a key for a direct look at what is stored. It never creates the key, so null means
    // that the key is absent; the configuration getters cannot show this, as reading through them
    // creates it.
    std::unique_ptr<TZYRRegistry> Raw(const QString &Key) {
        auto reg = TZYRCustomConfig::CreateHKLM(c_KeyAllAccess);
        if (!reg->OpenKey(Key, false))
            return nullptr;
        return reg;
    }

private Q_SLOTS:
    // The order matters: Qt Test calls this before init(), whose Uninstall() must already find the
    // registry variable pointing at the temporary directory.
    void initTestCase() {
        QVERIFY(fDir.isValid());
        fRegistry = fDir.filePath(QStringLiteral("registry"));
        fXdg = fDir.filePath(QStringLiteral("xdg"));
        qputenv("ZYR_REGISTRY_DIR", fRegistry.toUtf8());
        // With this object installed, switching autostart on writes its .desktop file under the
        // temporary directory.
        fAutostart.reset(ZYRPlatform::CreateXdgAutostart(fXdg + QStringLiteral("/autostart"),
                                                         fXdg + QStringLiteral("/system")));
        ZYRPlatform::InstallAutostart(fAutostart.get());
    }
    void cleanupTestCase() { ZYRPlatform::InstallAutostart(nullptr); }
    // Qt Test runs this before each test function and each data row. The result is dropped because
    // Uninstall() returns false when there is nothing to remove, which is normal here.
    void init() { TZYRServerConfig().Uninstall(); }

    // Each row names a property and the value it has when nothing is stored. The row's title is
    // only a label; defaults() looks up the "property" column.
    void defaults_data() {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("expected");
        // Dates that were never set read as day 0 of the day count, not as an invalid QDateTime.
        const QVariant zero = ZYRDateTime::FromDays(0);
        QTest::newRow("ProgramLastPageIndex") << "ProgramLastPageIndex" << QVariant(0);
        QTest::newRow("LastAutoCreditDate") << "LastAutoCreditDate" << zero;
        QTest::newRow("ConnectionsListViewMode") << "ConnectionsListViewMode" << QVariant(1);
        QTest::newRow("AdminLastPageIndex") << "AdminLastPageIndex" << QVariant(0);
        QTest::newRow("Bonus_AutoBonus") << "Bonus_AutoBonus" << QVariant(false);
        QTest::newRow("Bonus_Frequency") << "Bonus_Frequency" << QVariant(1);
        QTest::newRow("Bonus_DaysInterval") << "Bonus_DaysInterval" << QVariant(30);
        QTest::newRow("Bonus_ValueMode") << "Bonus_ValueMode" << QVariant(1);
        QTest::newRow("Bonus_Minutes") << "Bonus_Minutes" << QVariant(0);
        QTest::newRow("Bonus_Percent") << "Bonus_Percent" << QVariant(10);
        QTest::newRow("Bonus_Message") << "Bonus_Message" << QVariant(QString());
        QTest::newRow("Bonus_LastBonusDate") << "Bonus_LastBonusDate" << zero;
        QTest::newRow("ClientsCfg_Sync") << "ClientsCfg_SynchronizeClientTimeToServer" << QVariant(false);
        QTest::newRow("ServerPingInterval") << "ServerPingInterval" << QVariant(120000);
        QTest::newRow("ServerPingTimeOut") << "ServerPingTimeOut" << QVariant(60000);
        QTest::newRow("DB_AutoClean") << "DB_AutoClean" << QVariant(true);
        QTest::newRow("DB_CleanExpiredAccounts") << "DB_CleanExpiredAccounts" << QVariant(false);
        QTest::newRow("DB_CleanExpiredTickets") << "DB_CleanExpiredTickets" << QVariant(true);
        QTest::newRow("DB_CleanEmptyTickets") << "DB_CleanEmptyTickets" << QVariant(true);
        QTest::newRow("DB_EmptyTicketsValue") << "DB_EmptyTicketsValue" << QVariant(60);
        QTest::newRow("DB_CleanFrequency") << "DB_CleanFrequency" << QVariant(3);
        QTest::newRow("DB_LastCleanDate") << "DB_LastCleanDate" << zero;
        QTest::newRow("Others_AutoStart") << "Others_AutoStart" << QVariant(false);
        QTest::newRow("Others_CheckProgramUpdates") << "Others_CheckProgramUpdates" << QVariant(false);
        QTest::newRow("Others_UpdatesCheckFrequency") << "Others_UpdatesCheckFrequency" << QVariant(2);
        QTest::newRow("Others_LastCheckDate") << "Others_LastCheckDate" << zero;
        QTest::newRow("Others_ServerPort") << "Others_ServerPort" << QVariant(12345);
        // Nine rows from one pattern: "Owner" gives the property Others_CompanyOwner, expected to
        // be empty.
        for (const char *c : {"Owner", "Name", "Address", "Phone", "BP", "Email", "Geography", "Town", "Country"})
            QTest::newRow(c) << QStringLiteral("Others_Company") + QLatin1String(c) << QVariant(QString());
        QTest::newRow("AutoDBUpdateSession") << "AutoDBUpdateSession" << QVariant(false);
        QTest::newRow("ServerPingEnabled") << "ServerPingEnabled" << QVariant(false);
        // The addresses are compared with the constants of the configuration unit, so changing one
        // there needs no change here.
        QTest::newRow("Url_Suggests") << "Url_Suggests" << QVariant(c_DefSuggests);
        QTest::newRow("Url_ErrorsReport") << "Url_ErrorsReport" << QVariant(c_DefErrorsReport);
        QTest::newRow("Url_BrightmoorsHomePage") << "Url_BrightmoorsHomePage" << QVariant(c_DefBrightmoorsHomePage);
        QTest::newRow("Url_ZYRHomePage") << "Url_ZYRHomePage" << QVariant(c_DefZYRHomePage);
        QTest::newRow("Url_ZYRUpdatePage") << "Url_ZYRUpdatePage" << QVariant(c_DefZYRUpdatePage);
        QTest::newRow("DB_Password") << "DB_Password" << QVariant(QString());
    }
    void defaults() {
        QFETCH(QString, property);
        QFETCH(QVariant, expected);
        TZYRServerConfig c;
        // Turns a property name into a call, as the getters are ordinary methods. Each lambda
        // holds c by reference and only the chosen one is run, so a row reads a single property. A
        // new row needs an entry here too.
        const std::map<QString, std::function<QVariant()>> get = {
            {"ProgramLastPageIndex", [&] { return QVariant(c.ProgramLastPageIndex()); }},
            {"LastAutoCreditDate", [&] { return QVariant(c.LastAutoCreditDate()); }},
            {"ConnectionsListViewMode", [&] { return QVariant(c.ConnectionsListViewMode()); }},
            {"AdminLastPageIndex", [&] { return QVariant(c.AdminLastPageIndex()); }},
            {"Bonus_AutoBonus", [&] { return QVariant(c.Bonus_AutoBonus()); }},
            {"Bonus_Frequency", [&] { return QVariant(c.Bonus_Frequency()); }},
            {"Bonus_DaysInterval", [&] { return QVariant(c.Bonus_DaysInterval()); }},
            {"Bonus_ValueMode", [&] { return QVariant(c.Bonus_ValueMode()); }},
            {"Bonus_Minutes", [&] { return QVariant(c.Bonus_Minutes()); }},
            {"Bonus_Percent", [&] { return QVariant(c.Bonus_Percent()); }},
            {"Bonus_Message", [&] { return QVariant(c.Bonus_Message()); }},
            {"Bonus_LastBonusDate", [&] { return QVariant(c.Bonus_LastBonusDate()); }},
            {"ClientsCfg_SynchronizeClientTimeToServer", [&] { return QVariant(c.ClientsCfg_SynchronizeClientTimeToServer()); }},
            {"ServerPingInterval", [&] { return QVariant(c.ServerPingInterval()); }},
            {"ServerPingTimeOut", [&] { return QVariant(c.ServerPingTimeOut()); }},
            {"DB_AutoClean", [&] { return QVariant(c.DB_AutoClean()); }},
            {"DB_CleanExpiredAccounts", [&] { return QVariant(c.DB_CleanExpiredAccounts()); }},
            {"DB_CleanExpiredTickets", [&] { return QVariant(c.DB_CleanExpiredTickets()); }},
            {"DB_CleanEmptyTickets", [&] { return QVariant(c.DB_CleanEmptyTickets()); }},
            {"DB_EmptyTicketsValue", [&] { return QVariant(c.DB_EmptyTicketsValue()); }},
            {"DB_CleanFrequency", [&] { return QVariant(c.DB_CleanFrequency()); }},
            {"DB_LastCleanDate", [&] { return QVariant(c.DB_LastCleanDate()); }},
            {"Others_AutoStart", [&] { return QVariant(c.Others_AutoStart()); }},
            {"Others_CheckProgramUpdates", [&] { return QVariant(c.Others_CheckProgramUpdates()); }},
            {"Others_UpdatesCheckFrequency", [&] { return QVariant(c.Others_UpdatesCheckFrequency()); }},
            {"Others_LastCheckDate", [&] { return QVariant(c.Others_LastCheckDate()); }},
            {"Others_ServerPort", [&] { return QVariant(c.Others_ServerPort()); }},
            {"Others_CompanyOwner", [&] { return QVariant(c.Others_CompanyOwner()); }},
            {"Others_CompanyName", [&] { return QVariant(c.Others_CompanyName()); }},
            {"Others_CompanyAddress", [&] { return QVariant(c.Others_CompanyAddress()); }},
            {"Others_CompanyPhone", [&] { return QVariant(c.Others_CompanyPhone()); }},
            {"Others_CompanyBP", [&] { return QVariant(c.Others_CompanyBP()); }},
            {"Others_CompanyEmail", [&] { return QVariant(c.Others_CompanyEmail()); }},
            {"Others_CompanyGeography", [&] { return QVariant(c.Others_CompanyGeography()); }},
            {"Others_CompanyTown", [&] { return QVariant(c.Others_CompanyTown()); }},
            {"Others_CompanyCountry", [&] { return QVariant(c.Others_CompanyCountry()); }},
            {"AutoDBUpdateSession", [&] { return QVariant(c.AutoDBUpdateSession()); }},
            {"ServerPingEnabled", [&] { return QVariant(c.ServerPingEnabled()); }},
            {"Url_Suggests", [&] { return QVariant(c.Url_Suggests()); }},
            {"Url_ErrorsReport", [&] { return QVariant(c.Url_ErrorsReport()); }},
            {"Url_BrightmoorsHomePage", [&] { return QVariant(c.Url_BrightmoorsHomePage()); }},
            {"Url_ZYRHomePage", [&] { return QVariant(c.Url_ZYRHomePage()); }},
            {"Url_ZYRUpdatePage", [&] { return QVariant(c.Url_ZYRUpdatePage()); }},
            {"DB_Password", [&] { return QVariant(c.DB_Password()); }},
        };
        // Stops with the name of the property when a row has no getter; at() would otherwise
        // throw.
        QVERIFY2(get.count(property), qPrintable(property));
        QCOMPARE(get.at(property)(), expected);
    }

    void valuesAndPlaces() {
        TZYRServerConfig c;
        // Both properties use the value name LastPageIndex, one in the main key and one in its
        // AdminView subkey. Different numbers, 4 and 7, show that neither overwrites the other.
        c.SetProgramLastPageIndex(4);
        c.SetAdminLastPageIndex(7);
        QCOMPARE(c.ProgramLastPageIndex(), 4);
        QCOMPARE(c.AdminLastPageIndex(), 7);
        auto server = Raw(c_MAINKEY);
        QVERIFY(server);
        QCOMPARE(server->ReadInteger(QStringLiteral("LastPageIndex")), 4);
        auto admin = Raw(c_MAINKEY + QStringLiteral("\\AdminView"));
        QCOMPARE(admin->ReadInteger(QStringLiteral("LastPageIndex")), 7);
        c.SetOthers_CompanyName(QStringLiteral("Cyber Étoile"));
        c.SetOthers_ServerPort(4000);
        c.SetServerPingEnabled(true);
        auto others = Raw(c_MAINKEY + QStringLiteral("\\AdminView\\Others"));
        QCOMPARE(others->ReadString(QStringLiteral("CompanyName")), QStringLiteral("Cyber Étoile"));
        // Booleans are stored as integers; there is no type for them.
        QCOMPARE(others->GetDataType(QStringLiteral("ServerPingEnabled")), rdInteger);
        QCOMPARE(TZYRServerConfig().Others_ServerPort(), 4000); // a second instance sees it
        const QDateTime day(QDate(2012, 5, 1), QTime(0, 0));
        c.SetDB_LastCleanDate(day);
        QCOMPARE(c.DB_LastCleanDate(), day);
        // A date takes eight bytes, the size of one double.
        QCOMPARE(Raw(c_MAINKEY + QStringLiteral("\\AdminView\\Database"))->GetDataSize(QStringLiteral("LastCleanDate")), 8);
    }

    // A DWORD setting stored as a string reads as its default.
    void dwordReadOfStringGivesDefault() {
        TZYRServerConfig c;
        // The text "5" is not converted to the number 5: the port stays at 12345.
        QVERIFY(c.WriteString(QStringLiteral("ServerPort"), c_MAINKEY + c_OTHERS, QStringLiteral("5")));
        QCOMPARE(c.Others_ServerPort(), 12345);
        // "0" would mean false if it were converted; the default true shows that it was not.
        QVERIFY(c.WriteString(QStringLiteral("AutoClean"), c_MAINKEY + c_DATABASE, QStringLiteral("0")));
        QCOMPARE(c.DB_AutoClean(), true);
    }

    void readCreatesTheKey() {
        TZYRServerConfig c;
        // Holds because init() has just removed the whole tree.
        QVERIFY(!Raw(c_MAINKEY + c_BONUS));
        QCOMPARE(c.Bonus_Percent(), 10);
        auto bonus = Raw(c_MAINKEY + c_BONUS);
        QVERIFY(bonus);
        // The getter has created the key but stored nothing in it: the 10 it returned is a
        // default, not a saved value.
        QVERIFY(bonus->GetValueNames().isEmpty());
    }

    void frequencyMovesLastDate_data() {
        QTest::addColumn<bool>("bonus");
        QTest::newRow("bonus") << true;
        QTest::newRow("cleaning") << false;
    }
    void frequencyMovesLastDate() {
        QFETCH(bool, bonus);
        TZYRServerConfig c;
        // The margin of one millisecond on each side leaves room for a stored date that comes back
        // slightly rounded.
        const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
        // the same value as the default still moves the date
        if (bonus)
            c.SetBonus_Frequency(1);
        else
            c.SetDB_CleanFrequency(3);
        const QDateTime after = QDateTime::currentDateTime().addMSecs(1);
        // Setting the frequency has moved the date of the last run to the present, so the next
        // period is counted from the change.
        const QDateTime last = bonus ? c.Bonus_LastBonusDate() : c.DB_LastCleanDate();
        QVERIFY2(last >= before && last <= after, qPrintable(last.toString(Qt::ISODateWithMs)));
        QCOMPARE(bonus ? c.Bonus_Frequency() : c.DB_CleanFrequency(), bonus ? 1 : 3);
        // not while loading
        TZYRServerConfig loading;
        // While loading, the setters store nothing. The new value 2 differs from the stored one,
        // and c reads the shared store, so a write that slipped through would show in the checks
        // below.
        loading.SetLoading(true);
        if (bonus)
            loading.SetBonus_Frequency(2);
        else
            loading.SetDB_CleanFrequency(2);
        QCOMPARE(bonus ? c.Bonus_Frequency() : c.DB_CleanFrequency(), bonus ? 1 : 3);
        QCOMPARE(bonus ? c.Bonus_LastBonusDate() : c.DB_LastCleanDate(), last);
    }

    void autoStart() {
        TZYRServerConfig c;
        // The path contains a blank, to bring out the quoting of the command. No such file is
        // created, so switching autostart on does not depend on the program being present.
        const QString exe = fDir.filePath(QStringLiteral("Console dir/Server"));
        // The program path is needed first: the Run value and the desktop entry both take their
        // name and command from it.
        c.SetExeName(exe);
        const QString entry = fXdg + QStringLiteral("/autostart/varentis-zentora-Server.desktop");
        // false without a Run value: silent success
        c.SetOthers_AutoStart(false);
        QCOMPARE(c.Others_AutoStart(), false);
        QVERIFY(!QFile::exists(entry));
        c.SetOthers_AutoStart(true);
        // Repeating the call must change nothing; the checks below find exactly one Run value and
        // one desktop entry.
        c.SetOthers_AutoStart(true);
        QCOMPARE(c.Others_AutoStart(), true);
        auto run = Raw(c_RunAtStartupKey);
        QVERIFY(run);
        QCOMPARE(run->GetValueNames(), QStringList({"Server"}));
        // The two places differ in form: the registry holds the bare path, while the Exec line
        // further down holds it in quotes.
        QCOMPARE(run->ReadString(QStringLiteral("Server")), exe);
        QFile f(entry);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        QVERIFY(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
        // The line breaks at both ends make the search match a whole line and not part of another.
        QVERIFY(text.contains(QStringLiteral("\nType=Application\n")));
        QVERIFY2(text.contains(QStringLiteral("\nExec=\"") + exe + QStringLiteral("\"\n")), qPrintable(text));
        QList<ZYRPlatform::TZYRAutostartEntry> entries;
        // Reads the entry back through the interface as well, which shows that the written file
        // can be parsed and carries the expected name.
        QVERIFY(fAutostart->Entries(false, entries));
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().Name, QStringLiteral("varentis-zentora-Server"));
        c.SetOthers_AutoStart(false);
        // The Run key itself stays after its value is removed, so Raw() still returns an object
        // here.
        QVERIFY(!Raw(c_RunAtStartupKey)->ValueExists(QStringLiteral("Server")));
        QVERIFY(!QFile::exists(entry));
        QCOMPARE(c.Others_AutoStart(), false);
    }

    void execQuoting() {
        QCOMPARE(TZYRServerConfig::AutostartCommand(QStringLiteral("/a b/c")), QStringLiteral("\"/a b/c\""));
        // In the result a quote, a dollar sign and a backquote each have two backslashes in front,
        // and the backslash has become four. An Exec value is unescaped twice, once as a string
        // and once as a quoted argument: two backslashes and a quote become one backslash and a
        // quote, then the quote alone. The percent sign passes unchanged at this step.
        QCOMPARE(TZYRServerConfig::AutostartCommand(QStringLiteral("/a\"$`%\\")),
                 QStringLiteral("\"/a\\\\\"\\\\$\\\\`%\\\\\\\\\""));
        // Folder and extension are dropped and a fixed prefix is put in front, so the entry is
        // named after the program alone.
        QCOMPARE(TZYRServerConfig::AutostartEntryName(QStringLiteral("/opt/zyr/Server.exe")),
                 QStringLiteral("varentis-zentora-Server"));
    }

    void uninstall() {
        TZYRServerConfig c;
        c.SetLastAutoCreditDate(QDateTime(QDate(2020, 1, 2), QTime(0, 0)));
        // A value that is written straight into the main key, with no setter of its own, must go
        // as well: Uninstall() removes the key, not a list of known settings.
        QVERIFY(c.WriteInteger(QStringLiteral("Setup"), c_MAINKEY, 1));
        QVERIFY(c.Uninstall());
        QVERIFY(!Raw(c_MAINKEY));
        // Reading gives the default again, and at the same time brings the key back.
        QCOMPARE(c.LastAutoCreditDate(), ZYRDateTime::FromDays(0));
        QCOMPARE(ZYRDateTime::ToDays(c.LastAutoCreditDate()), 0.0);
        QVERIFY(c.Uninstall()); // the read above recreated the key
        // Nothing was read since the last call, so there is no key left and the result is false.
        QVERIFY(!c.Uninstall());
    }

    void protectedPassword() {
        // The accented letters make the UTF-8, Latin-1 and UTF-16 forms differ, so the search
        // through the files below looks for distinct byte strings.
        const QString secret = QStringLiteral("S3cr3t-Pässwörd!");
        {
            // The instance that stores the password is gone before the next one reads it, so the
            // password has to come from the store and not from memory.
            TZYRServerConfig install;
            QVERIFY(install.SetDB_Password(secret));
            install.SetOthers_CompanyName(QStringLiteral("Cyber"));
        }
        TZYRServerConfig console;
        QCOMPARE(console.DB_Password(), secret);
        // stored as a sealed binary value, never as text
        auto db = Raw(c_MAINKEY + c_DATABASE);
        QCOMPARE(db->GetDataType(c_AdmV_DB_KPassword), rdBinary);
        // the machine key is owner-only and lives beside the hives
        const QString key = ZYRProtectedData::KeyFileName();
        QCOMPARE(QFileInfo(key).absolutePath(), QDir(fRegistry).absolutePath());
        // Clears the owner's read and write bits; nothing may remain. Qt reports the current
        // user's rights separately from the owner's, which is why both pairs are in the mask.
        QCOMPARE(QFile::permissions(key) & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
                 QFileDevice::Permissions());
        // the clear password is in no file under the store's folder, in any encoding
        int files = 0;
        // Hidden files are included, so a temporary or dot file left in the folder is searched
        // too.
        QDirIterator it(fRegistry, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            ++files;
            // The UTF-16 form is the string's own memory, two bytes per unit and without a
            // terminator. Hex and Base64 would reveal a password that was merely encoded.
            for (const QByteArray &form : {secret.toUtf8(), secret.toLatin1(),
                                           QByteArray(reinterpret_cast<const char *>(secret.utf16()), secret.size() * 2),
                                           secret.toUtf8().toHex(), secret.toUtf8().toBase64()})
                QVERIFY2(!bytes.contains(form), qPrintable(f.fileName()));
        }
        // At least the hive and the machine key must have been read; otherwise the loop could pass
        // by finding no files.
        QVERIFY(files >= 2);
        // altered, or sealed under another machine key: no password
        QByteArray sealed = db->ReadBinaryData(c_AdmV_DB_KPassword);
        // Flips a single bit in the last byte. That is enough for the seal to fail, and the getter
        // then gives an empty string, not a damaged password.
        sealed[sealed.size() - 1] = char(sealed.at(sealed.size() - 1) ^ 1);
        db->WriteBinaryData(c_AdmV_DB_KPassword, sealed);
        QCOMPARE(console.DB_Password(), QString());
        QTemporaryDir other;
        QByteArray clear;
        // Protecting data in another folder uses a machine key of that folder. Without the folder
        // argument Unprotect takes the default key and must fail; with it the text comes back.
        const QByteArray foreign = ZYRProtectedData::Protect(secret.toUtf8(), other.path());
        QVERIFY(!foreign.isEmpty());
        QVERIFY(!ZYRProtectedData::Unprotect(foreign, clear));
        QVERIFY(ZYRProtectedData::Unprotect(foreign, clear, other.path()));
        QCOMPARE(clear, secret.toUtf8());
        // two seals of one secret differ (random nonce)
        QVERIFY(ZYRProtectedData::Protect(clear) != ZYRProtectedData::Protect(clear));
        // a form being loaded does not install a password
        TZYRServerConfig loading;
        // Unlike the other setters used in loading mode here, this one reports that it stored
        // nothing.
        loading.SetLoading(true);
        QVERIFY(!loading.SetDB_Password(QStringLiteral("other")));
    }

    // A password far longer than any fixed read buffer reads back whole.
    void longPasswordReadsBack() {
        // The accented letter comes last, so a read that lost the end of the data or split its
        // encoding would not compare equal.
        const QString secret = QString(20000, QLatin1Char('k')) + QStringLiteral("é");
        TZYRServerConfig c;
        QVERIFY(c.SetDB_Password(secret));
        QCOMPARE(c.DB_Password(), secret);
    }

    // A key others may read, or a folder others may enter: the key is
    // refused (nothing sealed, nothing opened), the folder closed again.
    void looseKeyRefused_data() {
        // Modes are octal. The owner keeps read and write in each row, so a refusal can only come
        // from the extra bit: 4 for others, 4 for the group or 2 for the group.
        QTest::addColumn<int>("mode");
        QTest::newRow("world readable") << 0604;
        QTest::newRow("group readable") << 0640;
        QTest::newRow("group writable") << 0620;
    }
    void looseKeyRefused() {
        QFETCH(int, mode);
        // Each row has a folder of its own, so the key used by the configuration tests is left
        // alone.
        QTemporaryDir folder;
        // The folder is empty, so this first call also creates the key file whose mode is changed
        // below.
        const QByteArray sealed = ZYRProtectedData::Protect("secret", folder.path());
        QVERIFY(!sealed.isEmpty());
        const QByteArray key = QFile::encodeName(ZYRProtectedData::KeyFileName(folder.path()));
        QVERIFY(::chmod(key.constData(), mode_t(mode)) == 0);
        QByteArray clear;
        // The expected warning must be announced before the call that prints it. Qt Test also
        // fails the test if the message never comes, so this checks that the refusal is logged.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Machine key .* refused: other users")));
        QVERIFY(!ZYRProtectedData::Unprotect(sealed, clear, folder.path()));
        QVERIFY(clear.isEmpty());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Machine key .* refused")));
        // Sealing is refused as well, and it must not replace the loose key with a new one: the
        // data sealed earlier could then no longer be opened.
        QVERIFY(ZYRProtectedData::Protect("other", folder.path()).isEmpty());
        QVERIFY(::chmod(key.constData(), 0600) == 0);
        // With mode 0600 back, the same key opens the same data, so the refusals left both
        // untouched.
        QVERIFY(ZYRProtectedData::Unprotect(sealed, clear, folder.path()));
        QCOMPARE(clear, QByteArray("secret"));
        // a link in the key's place is not followed
        QVERIFY(QFile::rename(QString::fromLocal8Bit(key), folder.filePath(QStringLiteral("real.key"))));
        QVERIFY(QFile::link(folder.filePath(QStringLiteral("real.key")), QString::fromLocal8Bit(key)));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Machine key .* refused: it is a symbolic link")));
        QVERIFY(!ZYRProtectedData::Unprotect(sealed, clear, folder.path()));
    }
    void looseFolderTightened() {
        // Qt's permission flags are hex digits for owner, current user, group and others. 0x7755
        // gives full rights to the first two and read and enter to the rest, which is mode 0755.
        QVERIFY(QFile::setPermissions(fRegistry, QFileDevice::Permissions(0x7755)));
        TZYRServerConfig c;
        QVERIFY(c.SetDB_Password(QStringLiteral("pw")));
        // The mask 0x0077 keeps only the group and other digits; both must be zero once a password
        // has been stored.
        QCOMPARE(QFile::permissions(fRegistry) & QFileDevice::Permissions(0x0077), QFileDevice::Permissions());
        QCOMPARE(c.DB_Password(), QStringLiteral("pw"));
    }
};

QTEST_GUILESS_MAIN(TestServerConfig)
#include "tst_serverconfig.moc"
