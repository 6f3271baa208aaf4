/*
 * Checks the two readers of language files against small files written to a temporary folder, then
 * against the delivered French file. TZYRLanguage takes the values of the [Words] section by
 * position. TZYRTranslator keeps two separate loads: SetFileName feeds Translate and Value, and
 * SetIniFile feeds Txt. The two classes treat a missing file differently: the first raises and
 * keeps its words, the second becomes empty.
 */
#include <QtTest>

#include "ZYRAnsiCodec.h"
#include "ZYRException.h"
#include "ZYRLanguage.h"
#include "ZYRTranslator.h"

namespace {
// The bytes are written untouched, since the tests depend on exact line breaks and encodings. The
// file is closed when f goes out of scope, so its content is on disk before the caller opens it.
// An existing file of that name is replaced.
QString Write(const QTemporaryDir &Dir, const QString &Name, const QByteArray &Bytes) {
    const QString path = Dir.filePath(Name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(Bytes);
    return path;
}
// A call that raises nothing gives a visible text of its own, so a missing exception cannot be
// confused with an empty message.
QString MessageOf(const std::function<void()> &Call) {
    try {
        Call();
    } catch (const EZYRException &e) {
        return e.Message();
    }
    return QStringLiteral("<nothing raised>");
}
} // namespace

class TestTranslator : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Words are numbered by their place in the file, not by their key: 10, 2, 7 stays in that
    // order although neither numeric nor text sorting of all rows would keep it.
    void wordsKeepFileOrder_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("10, 2, 7") << QByteArray("[Words]\r\n10=dix\r\n2=deux\r\n7=sept\r\n") << QStringList{"dix", "deux", "sept"};
        QTest::newRow("7, 2, 10") << QByteArray("[words]\n7=sept\n2=deux\n10=dix\n") << QStringList{"sept", "deux", "dix"};
        // A line without = and a line with nothing after it both count as an empty word. Skipping
        // them would shift the index of the words that follow.
        QTest::newRow("no value") << QByteArray("[WORDS]\r\nb\r\na=\r\n[Other]\r\nz=1\r\n") << QStringList{"", ""};
        QTest::newRow("no section") << QByteArray("[Other]\r\nz=1\r\n") << QStringList{};
    }
    void wordsKeepFileOrder() {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, words);
        QTemporaryDir dir;
        TZYRLanguage lang;
        lang.SetLangFile(Write(dir, QStringLiteral("l.ini"), text));
        QCOMPARE(lang.Count(), int(words.size()));
        QCOMPARE(lang.Words, words);
        for (int i = 0; i < words.size(); ++i)
            QCOMPARE(lang.GetWord(quint32(i)), words.at(i));
        // Count() is the first index past the end, so this catches an error of one in the range
        // check.
        QCOMPARE(MessageOf([&] { lang.GetWord(quint32(lang.Count())); }), QStringLiteral("Invalid word index"));
    }

    void languageFileErrors() {
        QTemporaryDir dir;
        TZYRLanguage lang;
        QCOMPARE(MessageOf([&] { lang.GetWord(0); }), QStringLiteral("Invalid word index"));
        const QString good = Write(dir, QStringLiteral("g.ini"), "[Words]\r\n1=un\r\n");
        lang.SetLangFile(good);
        const QString missing = dir.filePath(QStringLiteral("Lang/Absent.ini"));
        QCOMPARE(MessageOf([&] { lang.SetLangFile(missing); }), QStringLiteral("Language file not found :") + missing);
        // The failed load changes nothing: the former path and its words remain usable.
        QCOMPARE(lang.LangFile(), good);
        QCOMPARE(lang.GetWord(0), QStringLiteral("un"));
    }

    void encodings() {
        QTemporaryDir dir;
        const QString text = QStringLiteral("[Words]\r\n1=Crédit\r\n2=N° €\r\n[STRINGS]\r\nÉcran=1\r\n");
        // The same text is read once as UTF-8 and once in the ANSI encoding, with nothing to tell
        // the reader which it is. The byte count goes into the file name, so encodings of
        // different length get separate files.
        for (const QByteArray &bytes : {text.toUtf8(), ZYRAnsi::Encode(text)}) {
            const QString path = Write(dir, QStringLiteral("e%1.ini").arg(bytes.size()), bytes);
            TZYRLanguage lang;
            lang.SetLangFile(path);
            QCOMPARE(lang.Words, (QStringList{"Crédit", "N° €"}));
            TZYRTranslator t;
            t.SetFileName(path);
            // Translate returns the raw lines, section headers included, so index 1 is the line
            // just after [Words].
            QCOMPARE(t.Translate().at(1), QStringLiteral("1=Crédit"));
            t.SetIniFile(path);
            QCOMPARE(t.Txt(0), QStringLiteral("Écran"));
        }
    }

    void translator() {
        QTemporaryDir dir;
        const QString file = Write(dir, QStringLiteral("French.ini"), "[STRINGS]\r\nBonjour=1\r\nAu revoir\r\nbonjour=2\r\n[Words]\r\nx=y\r\n");
        TZYRTranslator t;
        t.SetFileName(file);
        QCOMPARE(t.Translate().size(), 6);
        // Value looks through the lines without regard to case or section, and so finds x under
        // [Words].
        QCOMPARE(t.Value(QStringLiteral("X")), QStringLiteral("y"));
        t.SetIniFile(file);
        // Txt returns the name to the left of =, not the value. The third entry, bonjour=2,
        // repeats the first in another case and takes no place of its own, so index 2 is already
        // past the end.
        QCOMPARE(t.Txt(0), QStringLiteral("Bonjour"));
        QCOMPARE(t.Txt(1), QStringLiteral("Au revoir"));
        QCOMPARE(t.Txt(2), QString());
        // The largest index would become -1 if narrowed to a signed integer, and must still count
        // as out of range.
        QCOMPARE(t.Txt(4294967295u), QString());
        // The same name again does not reload; a missing file empties.
        Write(dir, QStringLiteral("French.ini"), "changed\r\n");
        t.SetFileName(file);
        QCOMPARE(t.Translate().size(), 6);
        t.SetFileName(dir.filePath(QStringLiteral("missing.ini")));
        QVERIFY(t.Translate().isEmpty());
        t.SetIniFile(dir.filePath(QStringLiteral("missing.ini")));
        QCOMPARE(t.Txt(0), QString());
        const QString empty = Write(dir, QStringLiteral("empty.ini"), "[STRINGS]\r\n[Other]\r\na=b\r\n");
        // The requested section exists but has no entries. The names of the section after it must
        // not be taken in its place.
        t.SetIniFile(empty);
        for (quint32 i : {0u, 1u, 2u})
            QCOMPARE(t.Txt(i), QString());
    }

    // The console's own file, as it is delivered beside the programs.
    void consoleLanguageFile() {
        // The path starts from the folder of the test program, so the Lang folder has to be
        // present there when the test runs.
        const QString file = QCoreApplication::applicationDirPath() + QStringLiteral("/Lang/French.ini");
        QVERIFY(QFile::exists(file));
        TZYRTranslator t;
        t.SetFileName(file);
        QCOMPARE(t.Value(QStringLiteral("Name")), QStringLiteral("Français"));
        TZYRLanguage lang;
        lang.SetLangFile(file);
        QVERIFY(lang.Count() > 0);
        QCOMPARE(lang.GetWord(0), QStringLiteral("Oui"));
    }
};

QTEST_GUILESS_MAIN(TestTranslator)
#include "tst_translator.moc"
