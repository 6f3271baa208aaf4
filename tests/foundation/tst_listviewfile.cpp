/*
 * Pins the two stored forms of a TZYRListViewModel: the binary .lvf file and an INI file with one
 * section for each row. Tests build a list, save it in a temporary directory, load the file into
 * another list and compare the rows. Others write the bytes by hand, to fix the layout or to give
 * the loader something it must refuse. In the binary form a refused file leaves the list as it
 * was, and a refused list leaves the file as it was. The INI form is written row by row, so a save
 * that fails keeps the rows written before the fault.
 */
#include <QtTest>

#include "ZYRException.h"
#include "ZYRFunctions.h"
#include "ZYRIniFile.h"

namespace {
QByteArray ReadAll(const QString &Path) {
    QFile f(Path);
    // A file that cannot be opened gives the same empty result as an empty file, so callers
    // compare with bytes that are not empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
void WriteAll(const QString &Path, const QByteArray &Bytes) {
    QFile f(Path);
    // QVERIFY returns from this helper only: the test is marked as failed, but its caller goes on.
    // The file is closed, and so flushed, when f goes out of scope.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(Bytes);
}
// Turns an error into its text so that a test can compare the exact wording. The marker returned
// at the end makes a call that raised nothing fail that comparison; exceptions of other types pass
// through.
QString MessageOf(const std::function<void()> &Call) {
    try {
        Call();
    } catch (const EZYRException &e) {
        return e.Message();
    }
    return QStringLiteral("<nothing raised>");
}
TZYRListRow HistoryRow(int i) {
    // i % 10 keeps the day at two digits: i = 3 gives "03/03/2024 14:05:00". The image index is i
    // itself, so rows differ in that field too.
    return {QStringLiteral("0%1/03/2024 14:05:00").arg(i % 10), i,
            {QStringLiteral("N°%1").arg(i), QStringLiteral("01h02m05s"), QStringLiteral("Poste-%1").arg(i),
             QStringLiteral("Ticket N°[%1]").arg(i)}};
}
} // namespace

class TestListViewFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void emptyListIsEightBytes() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("R03-2024.lvf"));
        TZYRListViewModel list;
        SauverListViewDansFichier(&list, file);
        // Six bytes of signature and a two-byte row count of 0; the header is written even when
        // there are no rows.
        QCOMPARE(ReadAll(file), QByteArray::fromHex("4c00560046000000"));
    }

    void oneRowBytes() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("ab.lvf"));
        TZYRListViewModel list;
        list.AddRow({QStringLiteral("AB"), -1, {}});
        SauverListViewDansFichier(&list, file);
        // Little-endian fields in order: the signature "LVF" in UTF-16, the 16-bit row count 1,
        // then the row's 16-bit sub-item count 0, its 32-bit image index -1, the caption length 2
        // in code units, and the units of "AB".
        QCOMPARE(ReadAll(file), QByteArray::fromHex("4c0056004600" "0100" "0000" "ffffffff" "0200" "41004200"));
        TZYRListViewModel back;
        ChargerListViewDuFichier(&back, file);
        QCOMPARE(back.Rows(), list.Rows());
    }

    void roundTrip() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("history.lvf"));
        TZYRListViewModel list;
        list.SetColumns({"Date", "N° de ticket", "Crédit", "Machine", "Utilisateur"});
        list.AddRow(HistoryRow(1));
        list.AddRow({QStringLiteral("Crédit"), 0, {}}); // no sub-items
        // Empty texts at both ends show that a zero length keeps its place in the row. The emoji
        // takes two UTF-16 code units, so lengths must count units and not characters.
        list.AddRow({QString(), 7, {QString(), QStringLiteral("€ ♦ 漢字 😀"), QString()}});
        list.AddRow({QStringLiteral("Compte [Zoé]"), 2147483647, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}});
        SauverListViewDansFichier(&list, file);
        TZYRListViewModel back;
        // This row must be gone after the load, which replaces the rows instead of adding to them.
        back.AddRow({QStringLiteral("old"), 1, {}});
        ChargerListViewDuFichier(&back, file);
        QCOMPARE(back.Rows(), list.Rows());
        QCOMPARE(back.Row(0).SubItems.at(0), QStringLiteral("N°1"));
        QCOMPARE(back.Row(1).Caption, QStringLiteral("Crédit"));
        QCOMPARE(back.Row(1).SubItems.size(), 0);
        QCOMPARE(back.Row(2).SubItems.size(), 3);
        // The model shows the row as a report-style list does.
        QCOMPARE(back.data(back.index(0, 2)).toString(), QStringLiteral("01h02m05s"));
        // Column 0 is the caption and column n is sub-item n - 1. Row 1 has no sub-items, so
        // column 3 gives an empty text and no error.
        QCOMPARE(back.data(back.index(1, 3)).toString(), QString());
        QCOMPARE(back.data(back.index(3, 0), Qt::UserRole).toInt(), 2147483647);
    }

    void textEndsAtNul() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("nul.lvf"));
        // One row: caption of 3 units "A\0B", one sub-item "C".
        WriteAll(file, QByteArray::fromHex("4c0056004600" "0100" "0100" "05000000" "0300" "410000004200" "0100" "4300"));
        TZYRListViewModel list;
        ChargerListViewDuFichier(&list, file);
        QCOMPARE(list.Count(), 1);
        // All three units are consumed although the text stops at the NUL; otherwise the sub-item
        // "C" would be read from the wrong position.
        QCOMPARE(list.Row(0).Caption, QStringLiteral("A"));
        QCOMPARE(list.Row(0).ImageIndex, 5);
        QCOMPARE(list.Row(0).SubItems, QStringList{QStringLiteral("C")});
    }

    void refusedFilesKeepTheRows_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("kind");
        // The bytes spell "lvf": the signature is compared with case.
        QTest::newRow("lower-case signature") << QByteArray::fromHex("6c00760066000000") << "signature";
        QTest::newRow("short signature") << QByteArray::fromHex("4c0056") << "signature";
        QTest::newRow("empty file") << QByteArray() << "signature";
        QTest::newRow("no count") << QByteArray::fromHex("4c0056004600") << "truncated";
        // The count announces two rows but the data ends after the first, complete one.
        QTest::newRow("row missing") << QByteArray::fromHex("4c00560046000200" "0000" "ffffffff" "0000") << "truncated";
        // Only two of the four bytes of the image index are there.
        QTest::newRow("inside image index") << QByteArray::fromHex("4c00560046000100" "0000" "ffff") << "truncated";
        // The length says three units and one follows.
        QTest::newRow("inside caption") << QByteArray::fromHex("4c00560046000100" "0000" "ffffffff" "0300" "4100") << "truncated";
        // Two sub-items are announced and one is stored.
        QTest::newRow("sub-item missing") << QByteArray::fromHex("4c00560046000100" "0200" "ffffffff" "0000" "0100" "4100") << "truncated";
    }
    void refusedFilesKeepTheRows() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("bad.lvf"));
        WriteAll(file, bytes);
        TZYRListViewModel list;
        list.AddRow(HistoryRow(3));
        // A copy taken before the load; comparing with it proves that rows read before the fault
        // never reach the list.
        const QList<TZYRListRow> before = list.Rows();
        const QString message = MessageOf([&] { ChargerListViewDuFichier(&list, file); });
        if (kind == QLatin1String("signature"))
            QCOMPARE(message, QStringLiteral("\"%1\" n'est pas un fichier de vue liste correct!").arg(file));
        else
            QCOMPARE(message, QStringLiteral("\"%1\" est incomplet : le fichier se termine au milieu d'une ligne.").arg(file));
        QCOMPARE(list.Rows(), before);
    }

    void missingFile() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("R01-2020.lvf"));
        TZYRListViewModel list;
        list.AddRow(HistoryRow(1));
        QCOMPARE(MessageOf([&] { ChargerListViewDuFichier(&list, file); }),
                 QStringLiteral("Le fichier \"%1\" n'existe pas!").arg(file));
        QCOMPARE(list.Count(), 1);
    }

    // What the loader cannot read back is never written, and a file already
    // there is kept.
    void oversizedListsAreRefused_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("subItems");
        QTest::addColumn<int>("textLength");
        // Counts and lengths are stored in 16 bits, so 65535 is the highest value. 65536 would
        // wrap to 0, and the file would then describe a different list. Each case exceeds one of
        // the three fields alone.
        QTest::newRow("65536 rows") << 65536 << 0 << 1;
        QTest::newRow("65536 sub-items") << 1 << 65536 << 0;
        QTest::newRow("65536 code units") << 1 << 1 << 65536;
    }
    void oversizedListsAreRefused() {
        QFETCH(int, rows);
        QFETCH(int, subItems);
        QFETCH(int, textLength);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("big.lvf"));
        // Known contents to compare with afterwards: the check has to come before the file is
        // opened for writing, which would truncate it.
        WriteAll(file, QByteArray("previous"));
        QList<TZYRListRow> all;
        TZYRListRow row{QString(textLength, QLatin1Char('x')), -1, {}};
        for (int i = 0; i < subItems; ++i)
            row.SubItems.append(QString());
        for (int i = 0; i < rows; ++i)
            all.append(row);
        TZYRListViewModel list;
        list.SetRows(all);
        QVERIFY_THROWS_EXCEPTION(EZYRInvalidValue, SauverListViewDansFichier(&list, file));
        QCOMPARE(ReadAll(file), QByteArray("previous"));
    }

    void limitsAreWritable() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("limit.lvf"));
        // The highest row count and, in row 0, the longest caption that 16 bits can hold; both
        // must pass the same check that refuses 65536.
        QList<TZYRListRow> all(65535, TZYRListRow{QStringLiteral("r"), -1, {}});
        all[0].Caption = QString(65535, QChar(0x00E9));
        TZYRListViewModel list;
        list.SetRows(all);
        SauverListViewDansFichier(&list, file);
        TZYRListViewModel back;
        ChargerListViewDuFichier(&back, file);
        QCOMPARE(back.Count(), 65535);
        QCOMPARE(back.Row(0).Caption.size(), 65535);
    }

    void iniForm() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("list.ini"));
        TZYRListViewModel list;
        list.SetColumns({"A", "B", "C"});
        list.AddRow({QStringLiteral("r0"), -1, {QStringLiteral("Crédit"), QStringLiteral("x")}});
        list.AddRow({QStringLiteral("r1"), -1, {QStringLiteral("y"), QStringLiteral("z"), QStringLiteral("ignored")}});
        // With true as the last argument the list is emptied once the save has succeeded.
        SaveListViewItems(&list, file, true);
        QCOMPARE(list.Count(), 0);
        const TZYRIniFile ini(file);
        QCOMPARE(ini.ReadSections(), (QStringList{"0", "1"}));
        // Sections are row indexes and keys are column indexes, with the caption under key 0.
        // Three columns give keys 0 to 2, so the third sub-item, "ignored", is not written.
        QCOMPARE(ini.ReadSection(QStringLiteral("1")), (QStringList{"0", "1", "2"}));
        QCOMPARE(ini.ReadString(QStringLiteral("0"), QStringLiteral("1")), QStringLiteral("Crédit"));

        TZYRListViewModel back;
        back.AddRow({QStringLiteral("kept"), -1, {}});
        LoadListViewItems(&back, file, false);
        // With false the two stored rows are added after "kept": 1 + 2 = 3. With true, below, the
        // list is emptied first.
        QCOMPARE(back.Count(), 3);
        LoadListViewItems(&back, file, true);
        QCOMPARE(back.Count(), 2);
        QCOMPARE(back.Row(1).Caption, QStringLiteral("r1"));
        QCOMPARE(back.Row(1).SubItems, (QStringList{"y", "z"}));
    }

    void iniFormGaps() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("gaps.ini"));
        WriteAll(file, "[0]\r\n0=first\r\n1=a\r\n3=skipped\r\n[2]\r\n0=never\r\n");
        TZYRListViewModel list;
        LoadListViewItems(&list, file, true);
        // Reading stops at the first gap in both directions: section 1 is absent, so section 2 is
        // not reached, and key 2 is absent, so key 3 is not read.
        QCOMPARE(list.Count(), 1);
        QCOMPARE(list.Row(0).SubItems, QStringList{QStringLiteral("a")});
    }

    void iniFormErrors() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("short.ini"));
        TZYRListViewModel list;
        QCOMPARE(MessageOf([&] { SaveListViewItems(nullptr, file, false); }), QStringLiteral("Objet vue liste absent"));
        QCOMPARE(MessageOf([&] { LoadListViewItems(&list, QString(), false); }), QStringLiteral("Nom de fichier absent"));
        // A row shorter than the columns fails; the rows before it stay.
        list.SetColumns({"A", "B"});
        list.AddRow({QStringLiteral("full"), -1, {QStringLiteral("b")}});
        list.AddRow({QStringLiteral("short"), -1, {}});
        // Two columns need one sub-item, and the second row has none, so index 0 is already out of
        // range.
        QCOMPARE(MessageOf([&] { SaveListViewItems(&list, file, true); }), QStringLiteral("List index out of bounds (0)"));
        // The list was to be cleared after the save, but the error comes first and both rows
        // remain.
        QCOMPARE(list.Count(), 2);
        const TZYRIniFile ini(file);
        QCOMPARE(ini.ReadString(QStringLiteral("0"), QStringLiteral("1")), QStringLiteral("b"));
        // The caption of the failing row was written before its missing sub-item was asked for.
        QCOMPARE(ini.ReadString(QStringLiteral("1"), QStringLiteral("0")), QStringLiteral("short"));
    }
};

QTEST_GUILESS_MAIN(TestListViewFile)
#include "tst_listviewfile.moc"
