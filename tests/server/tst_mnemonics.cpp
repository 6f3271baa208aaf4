// Shortcut captions: every label of the console's window, pages and dialogs
// whose caption carries a shortcut letter ("&Nom :") has the field it names
// as its buddy, so the letter is underlined and Alt+letter reaches the field.
#include <QtTest>

#include <QLabel>
#include <QLineEdit>

#include "AboutForm.h"
#include "AddCreditForm.h"
#include "AdressesMailForm.h"
#include "ClientApplicationsForm.h"
#include "OpenForm.h"
#include "RecovePasswordForm.h"
#include "SendMessageForm.h"
#include "ServerForm.h"
#include "SplashScreenForm.h"
#include "TicketsSetupForm.h"
#include "UserAccountForm.h"
#include "UserTicketForm.h"
#include "ZYRConsoleRig.h"

namespace {
// True when the caption has a shortcut letter: a single "&" before a
// character ("&&" is a plain ampersand).
bool HasMnemonic(const QString &aText) {
    for (qsizetype i = 0; i + 1 < aText.size(); ++i) {
        if (aText.at(i) != QLatin1Char('&'))
            continue;
        if (aText.at(i + 1) != QLatin1Char('&'))
            return true;
        ++i;
    }
    return false;
}

// The path of object names from the top widget, for the failure message.
QString Where(const QWidget *aWidget) {
    QStringList names;
    for (const QObject *o = aWidget; o; o = o->parent())
        names.prepend(o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className()) : o->objectName());
    return names.join(QLatin1Char('/'));
}

// The labels under aTop with a shortcut letter and no buddy (or a buddy
// that cannot take the focus).
QStringList Orphans(const QWidget *aTop) {
    QStringList found;
    for (const QLabel *l : aTop->findChildren<QLabel *>()) {
        if (l->textFormat() == Qt::RichText || !HasMnemonic(l->text()))
            continue;
        if (!l->buddy())
            found << Where(l) + QStringLiteral(" \"") + l->text() + QStringLiteral("\": no field");
        else if (l->buddy()->focusPolicy() == Qt::NoFocus && !l->buddy()->focusProxy())
            found << Where(l) + QStringLiteral(" \"") + l->text() + QStringLiteral("\": its field takes no focus");
    }
    return found;
}
} // namespace

class TestMnemonics : public QObject {
    Q_OBJECT
    std::unique_ptr<TZYRConsoleRig> fRig;

private Q_SLOTS:
    void init() {
        fRig = std::make_unique<TZYRConsoleRig>();
        QVERIFY(fRig->Setup());
    }
    void cleanup() {
        const auto rig = std::move(fRig);
        QVERIFY2(rig->Messages().Done(), qPrintable(rig->Messages().Report()));
    }

    void mnemonicHelper_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("mnemonic");
        QTest::newRow("letter") << QStringLiteral("&Jours avant expiration :") << true;
        QTest::newRow("inside") << QStringLiteral("E-&mail :") << true;
        QTest::newRow("plain ampersand") << QStringLiteral("Tarifs && ventes") << false;
        QTest::newRow("ampersand at the end") << QStringLiteral("Prix &") << false;
        QTest::newRow("none") << QStringLiteral("Groupe d'utilisateurs") << false;
    }
    void mnemonicHelper() {
        QFETCH(QString, text);
        QFETCH(bool, mnemonic);
        QCOMPARE(HasMnemonic(text), mnemonic);
    }

    // The whole console: the main window with its pages, the login and the
    // splash, and every dialog.
    void everyLabelWithAShortcutHasItsField() {
        TfrmServer *server = fRig->CreateServer();
        // Logged in: the pages are made up as the console user sees them.
        QVERIFY(fRig->Login());
        TZYRConsole *console = server->Console();
        std::vector<std::unique_ptr<QWidget>> dialogs;
        dialogs.emplace_back(new TfrmOpen(console, server));
        dialogs.emplace_back(new TfrmSplashScreen);
        dialogs.emplace_back(new TfrmAboutServer);
        dialogs.emplace_back(new TfrmAddCredit(console));
        dialogs.emplace_back(new TfrmMailAdresses(console));
        dialogs.emplace_back(new TfrmClientApplications);
        dialogs.emplace_back(new TfrmRecovePassword(console));
        dialogs.emplace_back(new TfrmSendMessage);
        dialogs.emplace_back(new TfrmTicketsSetup(console));
        dialogs.emplace_back(new TFrmUserAccount(console));
        dialogs.emplace_back(new TfrmUserTicket(console));

        QStringList found = Orphans(server);
        for (const auto &d : dialogs)
            found << Orphans(d.get());
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    }

    // The field the account form's expiry caption names is the one its
    // shortcut reaches.
    void accountFormExpiryShortcut() {
        TfrmServer *server = fRig->CreateServer();
        TFrmUserAccount form(server->Console());
        QLabel *caption = nullptr;
        for (QLabel *l : form.findChildren<QLabel *>())
            if (l->text() == QStringLiteral("&Jours avant expiration :"))
                caption = l;
        QVERIFY(caption);
        QCOMPARE(caption->buddy(), form.findChild<QWidget *>(QStringLiteral("UpDownDaysAllowed")));
    }
};

QTEST_MAIN(TestMnemonics)
#include "tst_mnemonics.moc"
