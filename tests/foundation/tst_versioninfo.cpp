/*
 * Checks that version strings are found inside program files and read into a TZYRVersionInfo.
 * ZYRVersionInfo::Block builds a version block from name and value pairs, WriteProgram puts blocks
 * between filler bytes in a temporary file, and SetApp reads that file. The tests pin which
 * translation is read and what stays when strings, blocks or files are missing; the last one reads
 * a real library.
 */
#include <QtTest>

#include "ZYRVersionInfo.h"

using ZYRVersionInfo::TZYRVersionStrings;

namespace {
// A file with some bytes around one or more version blocks, as a program
// file carries them.
QString WriteProgram(const QTemporaryDir &Dir, const QString &Name, const QList<QByteArray> &Blocks) {
    const QString path = Dir.filePath(Name);
    QFile f(path);
    // On failure the caller gets an empty path. Otherwise f closes when it goes out of scope, so
    // the file is complete on return.
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    // The literal is in two pieces because a hex escape takes in the hex digits after it, and the
    // E of ELF is one. The first block starts at offset 4 + 1000 = 1004, so it has to be searched
    // for.
    f.write(QByteArray("\x7f" "ELF", 4) + QByteArray(1000, '\x01'));
    for (const QByteArray &b : Blocks)
        f.write(b + QByteArray(100, '\0'));
    f.write(QByteArray(1000, '\x02'));
    return path;
}
// Each value is its own name plus the suffix, such as FileVersion1, so a string read into the
// wrong field shows up.
TZYRVersionStrings AllTen(const QString &Suffix) {
    TZYRVersionStrings s;
    for (const QString &name : InfoStr)
        s.append({name, name + Suffix});
    return s;
}
} // namespace

class TestVersionInfo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsTheTenStrings() {
        QTemporaryDir dir;
        TZYRVersionStrings strings = AllTen(QStringLiteral(" é"));
        // One more string than the getters cover: it must not disturb the others.
        strings.append({QStringLiteral("PrivateBuild"), QStringLiteral("x")});
        const QString app = WriteProgram(dir, QStringLiteral("Server"), {ZYRVersionInfo::Block(QStringLiteral("040C04E4"), strings)});
        TZYRVersionInfo v;
        v.SetApp(app);
        QCOMPARE(v.App(), app);
        QCOMPARE(v.CompanyName(), QStringLiteral("CompanyName é"));
        QCOMPARE(v.FileDescription(), QStringLiteral("FileDescription é"));
        QCOMPARE(v.FileVersion(), QStringLiteral("FileVersion é"));
        QCOMPARE(v.InternalName(), QStringLiteral("InternalName é"));
        QCOMPARE(v.LegalCopyright(), QStringLiteral("LegalCopyright é"));
        QCOMPARE(v.LegalTradeMarks(), QStringLiteral("LegalTradeMarks é"));
        QCOMPARE(v.OriginalFileName(), QStringLiteral("OriginalFileName é"));
        QCOMPARE(v.ProductName(), QStringLiteral("ProductName é"));
        QCOMPARE(v.ProductVersion(), QStringLiteral("ProductVersion é"));
        QCOMPARE(v.Comments(), QStringLiteral("Comments é"));
        v.SetApp(app); // twice: the same
        QCOMPARE(v.Comments(), QStringLiteral("Comments é"));
    }

    void otherTranslationsAreNotRead() {
        QTemporaryDir dir;
        const QString english = WriteProgram(dir, QStringLiteral("en"), {ZYRVersionInfo::Block(QStringLiteral("040904B0"), AllTen(QString()))});
        TZYRVersionInfo v;
        v.SetApp(english);
        for (const QString &value : {v.CompanyName(), v.FileVersion(), v.ProductName(), v.Comments()})
            QVERIFY(value.isEmpty());
        // Both tables in one file: the French one is taken, wherever it is.
        const QString both = WriteProgram(dir, QStringLiteral("both"), {ZYRVersionInfo::Block(QStringLiteral("040904B0"), AllTen(QStringLiteral(" en"))),
                                                                       ZYRVersionInfo::Block(QStringLiteral("040C04E4"), AllTen(QStringLiteral(" fr")))});
        // v got nothing from the English file, so this value can come only from the second block;
        // the search must go on past the first.
        v.SetApp(both);
        QCOMPARE(v.FileVersion(), QStringLiteral("FileVersion fr"));
    }

    // SetApp overwrites only the strings it finds, so an object used for several files mixes them:
    // after a and b, FileVersion is 2.0 from b and Comments is Comments1 from a.
    void missingStringsKeepTheirValues() {
        QTemporaryDir dir;
        const QString first = WriteProgram(dir, QStringLiteral("a"), {ZYRVersionInfo::Block(QStringLiteral("040C04E4"), AllTen(QStringLiteral("1")))});
        const QString second = WriteProgram(dir, QStringLiteral("b"), {ZYRVersionInfo::Block(QStringLiteral("040C04E4"),
                                                                        {{QStringLiteral("FileVersion"), QStringLiteral("2.0")}})});
        const QString plain = WriteProgram(dir, QStringLiteral("c"), {});
        // A block cut short (no end) is not taken.
        QByteArray cut = ZYRVersionInfo::Block(QStringLiteral("040C04E4"), AllTen(QStringLiteral("3")));
        // Written without WriteProgram so that the file ends where the block breaks off; the zero
        // bytes added there would take the place of the 20 cut ones.
        cut.chop(20);
        const QString truncated = dir.filePath(QStringLiteral("d"));
        QFile f(truncated);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(cut);
        // f stays in scope while SetApp reads the file, so its buffer has to be flushed here.
        f.close();
        TZYRVersionInfo v;
        v.SetApp(QString());
        QVERIFY(v.FileVersion().isEmpty());
        v.SetApp(first);
        v.SetApp(second);
        QCOMPARE(v.FileVersion(), QStringLiteral("2.0"));
        QCOMPARE(v.Comments(), QStringLiteral("Comments1"));
        for (const QString &app : {plain, truncated, dir.filePath(QStringLiteral("missing")), QString()}) {
            v.SetApp(app);
            QCOMPARE(v.FileVersion(), QStringLiteral("2.0"));
            QCOMPARE(v.CompanyName(), QStringLiteral("CompanyName1"));
        }
    }

    // The build stamps the kernel library; what it wrote is read back.
    void kernelLibraryIsStamped() {
        // The library must lie in the test program's folder. applicationDirPath needs the
        // application object that QTEST_GUILESS_MAIN creates.
        const QString lib = QCoreApplication::applicationDirPath() + QStringLiteral("/libzyrcore.so");
        QVERIFY(QFile::exists(lib));
        TZYRVersionInfo v;
        v.SetApp(lib);
        QCOMPARE(v.InternalName(), QStringLiteral("zyrcore"));
        // Compared by its start, so a version number may follow .so.
        QVERIFY(v.OriginalFileName().startsWith(QStringLiteral("libzyrcore.so")));
        QCOMPARE(v.CompanyName(), QStringLiteral("Varentis"));
        QCOMPARE(v.ProductName(), QStringLiteral("Varentis Zentora 2"));
        QVERIFY(v.FileVersion().startsWith(QStringLiteral("2.3")));
        QVERIFY(!v.ProductVersion().isEmpty());
        QCOMPARE(v.LegalCopyright(), QStringLiteral("Copyright © Varentis"));
        QCOMPARE(v.FileDescription(), QStringLiteral("Noyau Varentis Zentora"));
    }
};

QTEST_GUILESS_MAIN(TestVersionInfo)
#include "tst_versioninfo.moc"
