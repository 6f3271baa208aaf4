// The save dialog of the report preview and of the console's message layer:
// the type chosen names the file written, and the question about an
// existing file is about that file, whatever extension was typed. Driven
// through Qt's own (widget) dialog as a user would, and through the
// message layer's scripted answers.
#include "ZYRMessageScript.h"
#include "ZYRMessages.h"
#include "ZYRPdfTools.h"
#include "ZYRRealDialogs.h"
#include "ZYRReportDocument.h"
#include "ZYRReportLayout.h"
#include "ZYRReportPreview.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QByteArray kOld("ancien");

TZYRReportDocument TwoPages() {
    TZYRReportDocument doc;
    doc.SetTitle(QStringLiteral("Essai"));
    for (int i = 0; i < 2; ++i)
        doc.AddPage(c_ReportA4Portrait, [i](QPainter &P) {
            P.setFont(ZYRReportFont(12));
            P.drawText(QRect(200, 300, 1500, 80), Qt::AlignLeft, QStringLiteral("Page numéro %1").arg(i + 1));
        });
    return doc;
}

bool Plant(const QTemporaryDir &aDir, const QStringList &aNames) {
    for (const QString &name : aNames) {
        QFile f(aDir.filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(kOld) != kOld.size())
            return false;
    }
    return true;
}

QByteArray Contents(const QString &aPath) {
    QFile f(aPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString Question(const QString &aFileName) {
    return QStringLiteral("Le fichier %1 existe déjà\nVoulez-vous l'écraser ?").arg(aFileName);
}

// What a user does in Qt's own save dialog: picks a type, types a name,
// answers the question about an existing file ("Oui" clicked to replace
// it; to keep it, Return pressed, or Escape); after "No" (the dialog still
// open) closes it. What was asked, with its caption, is kept.
struct TUser {
    QString Type;
    QString Name;
    bool Replace = true;
    Qt::Key Keep = Qt::Key_Return;
    QStringList Asked;
    QStringList Captions;
    int Typed = 0;
    bool ClosedAfterNo = false;

    void Run(const std::function<void()> &aSave) {
        ZYRWithRealDialogs(
            aSave,
            [this](QMessageBox *aBox) {
                Asked << aBox->text();
                Captions << aBox->windowTitle();
                if (Replace)
                    aBox->button(QMessageBox::Yes)->click();
                else
                    QTest::keyClick(aBox, Keep);
            },
            [this](QFileDialog *aFiles) {
                if (Typed == 0) {
                    ++Typed;
                    QVERIFY(ZYRChooseFileType(aFiles, Type));
                    QVERIFY(ZYRTypeFileName(aFiles, Name));
                } else if (!Asked.isEmpty() && !Replace && !ClosedAfterNo) {
                    ClosedAfterNo = true;
                    aFiles->reject();
                }
            });
    }
};

} // namespace

class TstSaveDialog : public QObject {
    Q_OBJECT

private slots:
    void previewAsksAboutTheFileItWrites_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<bool>("replace");
        QTest::addColumn<QString>("asked");   // the file asked about; empty: no question
        QTest::addColumn<QString>("written"); // empty: nothing written
        const QString pdf = TZYRReportPreview::PdfType(), report = TZYRReportPreview::ReportType();
        QTest::newRow("PDF chosen, .qrp typed, both exist")
            << "x.qrp" << pdf << QStringList{"x.qrp", "x.qrp.pdf"} << true << "x.qrp.pdf" << "x.qrp.pdf";
        QTest::newRow("PDF chosen, .qrp typed, both exist, kept")
            << "x.qrp" << pdf << QStringList{"x.qrp", "x.qrp.pdf"} << false << "x.qrp.pdf" << "";
        QTest::newRow("PDF chosen, .qrp typed, only the name typed exists")
            << "x.qrp" << pdf << QStringList{"x.qrp"} << true << "" << "x.qrp.pdf";
        QTest::newRow("report chosen, .pdf typed, both exist")
            << "x.pdf" << report << QStringList{"x.pdf", "x.pdf.qrp"} << true << "x.pdf.qrp" << "x.pdf.qrp";
        QTest::newRow("report chosen, .pdf typed, both exist, kept")
            << "x.pdf" << report << QStringList{"x.pdf", "x.pdf.qrp"} << false << "x.pdf.qrp" << "";
        QTest::newRow("report chosen, .pdf typed, only the name typed exists")
            << "x.pdf" << report << QStringList{"x.pdf"} << true << "" << "x.pdf.qrp";
        QTest::newRow("PDF chosen, no extension typed") << "x" << pdf << QStringList{"x", "x.pdf"} << true
                                                        << "x.pdf" << "x.pdf";
        QTest::newRow("PDF chosen, its extension typed in capitals")
            << "x.PDF" << pdf << QStringList{"x.PDF"} << true << "x.PDF" << "x.PDF";
        QTest::newRow("report chosen, its extension typed, kept")
            << "x.qrp" << report << QStringList{"x.qrp"} << false << "x.qrp" << "";
        QTest::newRow("report chosen, nothing there") << "x" << report << QStringList() << true << ""
                                                      << "x.qrp";
    }
    void previewAsksAboutTheFileItWrites() {
        QFETCH(QString, typed);
        QFETCH(QString, type);
        QFETCH(QStringList, existing);
        QFETCH(bool, replace);
        QFETCH(QString, asked);
        QFETCH(QString, written);
        QTemporaryDir dir;
        QVERIFY(Plant(dir, existing));
        TZYRReportPreview preview;
        preview.SetDocument(TwoPages());
        preview.ShowError = [](QWidget *, const QString &Text) { QFAIL(qPrintable(Text)); };
        TUser user;
        user.Type = type;
        user.Name = dir.filePath(typed);
        user.Replace = replace;
        user.Run([&] { preview.ActionSave->trigger(); });
        QCOMPARE(user.Typed, 1);

        QCOMPARE(user.Asked, asked.isEmpty() ? QStringList() : QStringList(Question(asked)));
        if (!asked.isEmpty())
            QCOMPARE(user.Captions, QStringList(QStringLiteral("Enregistrer l'état")));
        QCOMPARE(user.ClosedAfterNo, !replace); // "No" left the dialog open
        QStringList files = existing;
        if (!written.isEmpty() && !files.contains(written))
            files << written;
        files.sort();
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), files);
        for (const QString &name : existing)
            if (name != written)
                QCOMPARE(Contents(dir.filePath(name)), kOld);
        if (written.isEmpty())
            return;
        if (type == TZYRReportPreview::PdfType()) {
            QVERIFY(Contents(dir.filePath(written)).startsWith("%PDF-"));
            QCOMPARE(ZYRPdf::PageCount(dir.filePath(written)), 2);
        } else {
            TZYRReportDocument again;
            QString error;
            QVERIFY2(again.LoadFromFile(dir.filePath(written), error), qPrintable(error));
            QCOMPARE(again.PageCount(), 2);
        }
    }

    // The console's dialog, without a script: Qt's own, its question a
    // box of the message layer, the name given back that of the file of
    // the type chosen.
    void consoleDialogGivesBackTheFileItAskedAbout() {
        QTemporaryDir dir;
        QVERIFY(Plant(dir, {"x.qrp", "x.qrp.pdf"}));
        QVERIFY(!ZYRMessages::HasHandler());
        TUser user;
        user.Type = TZYRReportPreview::PdfType();
        user.Name = dir.filePath("x.qrp");
        QString type = TZYRReportPreview::ReportType(), name;
        user.Run([&] {
            name = ZYRMessages::SaveFileName(nullptr, QStringLiteral("Enregistrer l'état"), QString(),
                                             TZYRReportPreview::SaveFilter(), QString(), &type);
        });
        QCOMPARE(user.Asked, QStringList(Question("x.qrp.pdf")));
        QCOMPARE(user.Captions, QStringList(QStringLiteral("Enregistrer l'état")));
        QCOMPARE(name, dir.filePath("x.qrp.pdf"));
        QCOMPARE(type, TZYRReportPreview::PdfType());
        // Return, or Escape, keeps the file: the dialog stays open.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
            TUser keeper;
            keeper.Type = TZYRReportPreview::PdfType();
            keeper.Name = dir.filePath("x.qrp");
            keeper.Replace = false;
            keeper.Keep = key;
            QString kept = QStringLiteral("unchanged");
            keeper.Run([&] {
                kept = ZYRMessages::SaveFileName(nullptr, QStringLiteral("Enregistrer l'état"), QString(),
                                                 TZYRReportPreview::SaveFilter(), QString(), &type);
            });
            QCOMPARE(keeper.Asked, QStringList(Question("x.qrp.pdf")));
            QVERIFY(keeper.ClosedAfterNo);
            QCOMPARE(kept, QString());
        }
    }

    // Scripted answers stand for the name typed, the dialog having asked
    // about that file: the file of the type chosen, when it is another one
    // and exists, is asked about through the layer; "No" opens the dialog
    // again.
    void scriptedDialogAsksAboutTheFileOfTheType() {
        QTemporaryDir dir;
        QVERIFY(Plant(dir, {"x.qrp", "x.qrp.pdf", "y.pdf"}));
        const QString pdf = TZYRReportPreview::PdfType(), report = TZYRReportPreview::ReportType();
        const QString caption = QStringLiteral("Enregistrer l'état");
        const auto save = [&](QString &aType) {
            return ZYRMessages::SaveFileName(nullptr, caption, QString(), TZYRReportPreview::SaveFilter(), QString(),
                                             &aType);
        };
        TZYRMessageScript script;

        QString type = report;
        script.Expect(caption, QMessageBox::Ok, dir.filePath("x.qrp"), pdf);
        script.Expect(Question("x.qrp.pdf"), QMessageBox::No);
        script.Expect(caption, QMessageBox::Ok, dir.filePath("x.qrp"), pdf);
        script.Expect(Question("x.qrp.pdf"), QMessageBox::Yes);
        QCOMPARE(save(type), dir.filePath("x.qrp.pdf"));
        QCOMPARE(type, pdf);
        QVERIFY2(script.Done(), qPrintable(script.Report()));
        QCOMPARE(script.Shown().at(1).Kind, ZYRMessages::mkBox);
        QCOMPARE(script.Shown().at(1).Caption, caption);
        QCOMPARE(script.Shown().at(2).Kind, ZYRMessages::mkSaveFile);

        // The name typed is the file's: the dialog asked already; a new
        // file, or a name without extension, asks nothing more.
        script.Clear();
        type = report;
        script.Expect(caption, QMessageBox::Ok, dir.filePath("y.pdf"), pdf);
        script.Expect(caption, QMessageBox::Ok, dir.filePath("y.pdf"), report);
        script.Expect(caption, QMessageBox::Ok, dir.filePath("y"), pdf);
        QCOMPARE(save(type), dir.filePath("y.pdf"));
        QCOMPARE(save(type), dir.filePath("y.pdf.qrp"));
        QCOMPARE(type, report);
        QCOMPARE(save(type), dir.filePath("y.pdf"));
        QVERIFY2(script.Done(), qPrintable(script.Report()));
        QCOMPARE(script.Shown().size(), 3);

        // Cancelling after "No" writes nothing.
        script.Clear();
        type = pdf;
        script.Expect(caption, QMessageBox::Ok, dir.filePath("x.qrp"));
        script.Expect(Question("x.qrp.pdf"), QMessageBox::No);
        script.Expect(caption, QMessageBox::Cancel);
        QVERIFY(save(type).isEmpty());
        QVERIFY2(script.Done(), qPrintable(script.Report()));
    }
};

QTEST_MAIN(TstSaveDialog)
#include "tst_savedialog.moc"
