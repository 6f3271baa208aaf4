// The running-programs dialog and the message dialog against a real
// workstation over the loopback.
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "ClientApplicationsForm.h"
#include "SendMessageForm.h"
#include "ZYRClientConnection.h"
#include "ZYRException.h"
#include "ZYRServerConnection.h"
#include "ZYRServerTimerSync.h"
#include "ZYRTestRegistry.h"
#include "ZYRUserConnection.h"
#include "ZYRWorkstationRoom.h"

// Drives the two dialogs through their buttons while a server and workstations exchange real
// messages. A click returns before the other side has acted, so results from across the connection
// are awaited for up to 10 seconds, while the dialog's own state is checked at once. The room
// joins workstations and gives the server's slot for each; a fake platform supplies the windows
// and records what was closed. Tests receive messages through handlers that capture their locals,
// and take those handlers off before they end.
class TstClientApplications : public QObject {
    Q_OBJECT

    TZYRTestRegistry fRegistry;
    std::unique_ptr<TZYRWorkstationRoom> fRoom;
    // Declared after the room, so it is destroyed before it even without cleanup. The room gets a
    // bare pointer in init; ownership stays here.
    std::unique_ptr<TZYRServerConnection> fServer;

    // Keeps the order of the rows, which the reordering test compares.
    static QStringList Texts(const QListWidget *aList) {
        QStringList list;
        for (int i = 0; i < aList->count(); ++i)
            list.append(aList->item(i)->text());
        return list;
    }

private slots:
    void init() {
        // Runs before the room and the server are made, so neither starts on values left by the
        // test before.
        fRegistry.Reset();
        fRoom = std::make_unique<TZYRWorkstationRoom>();
        QVERIFY(fRoom->IsValid());
        fServer = std::make_unique<TZYRServerConnection>();
        QVERIFY(fRoom->Listen(fServer.get()));
    }

    void cleanup() {
        // The console goes first: the handlers the tests gave it capture
        // their locals.
        fServer.reset();
        fRoom.reset();
    }

    void selectedProgramsClosedByHandleAfterAReorderingRefresh() {
        TZYRClientConnection *w = fRoom->Join(QStringLiteral("POSTE-1"));
        QVERIFY(w);
        TZYRFakePlatform *platform = fRoom->Platform();
        // The first number is what the platform records in Closed, the last what it records in
        // Terminations; the closing check below has to match the two.
        platform->AddWindow({101, QStringLiteral("gedit"), QStringLiteral("notes.txt"), 601});
        // A title with markup must be listed letter for letter, tags included.
        platform->AddWindow({102, QStringLiteral("firefox"), QStringLiteral("<i>Accueil</i>"), 602});
        platform->AddWindow({103, QStringLiteral("xterm"), QStringLiteral("terminal"), 603});

        TfrmClientApplications dlg;
        QStringList informed;
        // Takes the place of the dialog's notice, so its caption and text can be compared.
        dlg.SetInform([&](const QString &aCaption, const QString &aText) { informed << aCaption << aText; });
        // The server receives the list; this handler passes it on to the dialog, which would
        // otherwise stay empty.
        fServer->SetOnClientAppsListAvailable(
            [&](QObject *, TZYRServerClientConnection *c) { dlg.ClientAppsListAvailable(c); });
        QCOMPARE(dlg.TimerRefresh()->interval(), 10000);
        QVERIFY(dlg.TimerRefresh()->isActive());
        dlg.SetClient(fRoom->SlotOf(w));
        // The first list arrives without a click on the refresh button.
        QTRY_COMPARE_WITH_TIMEOUT(dlg.ListBoxApplications()->count(), 3, 10000);
        QCOMPARE(Texts(dlg.ListBoxApplications()), (QStringList{"notes.txt", "<i>Accueil</i>", "terminal"}));

        // Nothing selected: nothing sent, nothing said.
        dlg.ButtonCloseApplication()->click();
        QVERIFY(informed.isEmpty());

        dlg.ListBoxApplications()->item(0)->setSelected(true);
        dlg.ListBoxApplications()->item(2)->setSelected(true);
        // A fresh list in another order arrives before the button is pressed.
        {
            // The lock keeps the workstation from reading the list half reversed. It is released
            // at the end of the block, before the refresh asks for that list.
            QMutexLocker lock(&platform->Mutex);
            std::reverse(platform->WindowList.begin(), platform->WindowList.end());
        }
        dlg.ButtonRefresh()->click();
        // Waits for the new order itself: the count is 3 before and after, so it could not tell
        // the fresh list from the old one.
        QTRY_COMPARE_WITH_TIMEOUT(Texts(dlg.ListBoxApplications()), (QStringList{"terminal", "<i>Accueil</i>", "notes.txt"}), 10000);
        QList<QString> selected;
        for (const QListWidgetItem *item : dlg.ListBoxApplications()->selectedItems())
            selected.append(item->text());
        // Sorted because the order of the selected items is of no interest, just that both
        // programs are still selected after the refresh.
        std::sort(selected.begin(), selected.end());
        QCOMPARE(selected, (QList<QString>{"notes.txt", "terminal"}));

        dlg.CheckBoxNotifyUser()->setChecked(true);
        QString told;
        w->SetOnInfoMessage([&](QObject *, const QString &aText) { told = aText; });
        dlg.ButtonCloseApplication()->click();
        // The console is told at once that the closing is under way; it does not wait for the
        // workstation.
        QCOMPARE(informed, (QStringList{"Fermer une application client", "Applications sélectionnées en cours de fermeture"}));
        // A program may be ended in either of two ways, so the two records are counted together.
        QTRY_VERIFY_WITH_TIMEOUT(platform->Terminations.size() + platform->Closed.size() == 2, 10000);
        QSet<quint32> gone;
        for (const auto &t : std::as_const(platform->Terminations))
            gone.insert(t.first);
        // Brings window handles to the numbers used in Terminations: 101 gives 601 and 103 gives
        // 603. Another handle gives 0, which fails the comparison, as would one program recorded
        // twice, since the set would then hold a single number.
        for (quint64 h : std::as_const(platform->Closed))
            gone.insert(quint32(h == 101 ? 601 : h == 103 ? 603 : 0));
        QCOMPARE(gone, (QSet<quint32>{601, 603}));
        // Arrives because the notify box was checked; the wording is left open.
        QTRY_VERIFY_WITH_TIMEOUT(!told.isEmpty(), 10000);
        fServer->SetOnClientAppsListAvailable(nullptr);
        w->SetOnInfoMessage(nullptr);
    }

    // Anything but a plain decimal number gives 0. "0x1F" is not read as 31, and "-5" does not
    // wrap round to 4294967291.
    void handleTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint32>("handle");
        QTest::newRow("decimal") << QStringLiteral("4242") << 4242u;
        QTest::newRow("not a number") << QStringLiteral("0x1F") << 0u;
        QTest::newRow("empty") << QString() << 0u;
        QTest::newRow("negative") << QStringLiteral("-5") << 0u;
    }
    void handleTexts() {
        QFETCH(QString, text);
        QFETCH(quint32, handle);
        QCOMPARE(TfrmClientApplications::HandleOf(text), handle);
    }

    void messageReachesTheWorkstationAsOneShortLine() {
        TZYRClientConnection *w = fRoom->Join(QStringLiteral("POSTE-1"));
        QVERIFY(w);
        // The session gives the slot a user, whose name the dialog then shows as the addressee.
        QVERIFY(fRoom->OpenAccountSession(w));
        QString received;
        w->SetOnInfoMessage([&](QObject *, const QString &aText) { received = aText; });

        TfrmSendMessage dlg;
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Envoyer un message"));
        dlg.Prepare(fRoom->SlotOf(w));
        QCOMPARE(dlg.LabelDestinater()->text(), QStringLiteral("AWA DIALLO"));
        // Plain text keeps a name with markup in it from being rendered.
        QCOMPARE(dlg.LabelDestinater()->textFormat(), Qt::PlainText);
        // 323 characters go in. The line break becomes one space, giving "Votre temps se termine"
        // (22 characters), and the limit of 255 leaves room for 233 of the 300 dots.
        dlg.MemoMessage()->setPlainText(QStringLiteral("Votre temps\r\nse termine") + QString(300, QLatin1Char('.')));
        QCOMPARE(dlg.MemoMessage()->toPlainText().size(), 255);
        QVERIFY(!dlg.MemoMessage()->toPlainText().contains(QLatin1Char('\n')));
        QVERIFY(dlg.ButtonSend()->isDefault());
        dlg.ButtonSend()->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // Compared with the memo after shortening, not with the text put in: what the sender sees
        // is what arrives.
        QTRY_COMPARE_WITH_TIMEOUT(received, dlg.MemoMessage()->toPlainText(), 10000);
        QVERIFY(received.startsWith(QStringLiteral("Votre temps se termine")));
        w->SetOnInfoMessage(nullptr);
    }

    // The memo takes no line break: Return and the keypad's Enter send, as
    // "&Envoyer" is the default button.
    void returnSends_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
        // The keypad's key has its own code and comes with the keypad modifier, so a check for
        // Qt::Key_Return alone would miss it.
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    }
    void returnSends() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        TZYRClientConnection *w = fRoom->Join(QStringLiteral("POSTE-1"));
        QVERIFY(w);
        QString received;
        w->SetOnInfoMessage([&](QObject *, const QString &aText) { received = aText; });
        TfrmSendMessage dlg;
        dlg.Prepare(fRoom->SlotOf(w));
        // Shown without exec, so the test goes on and can type; accepting then hides the dialog,
        // which is checked below.
        dlg.show();
        QTest::keyClicks(dlg.MemoMessage(), QStringLiteral("A demain"));
        // Sent to the memo, not to the button: the memo has to let the key through to the dialog.
        QTest::keyClick(dlg.MemoMessage(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(!dlg.isVisible());
        // The key must not have left a line break or cut the text on its way.
        QCOMPARE(dlg.MemoMessage()->toPlainText(), QStringLiteral("A demain"));
        QTRY_COMPARE_WITH_TIMEOUT(received, QStringLiteral("A demain"), 10000);
        w->SetOnInfoMessage(nullptr);
    }

    void messageTargets() {
        TZYRClientConnection *w = fRoom->Join(QStringLiteral("POSTE-1"));
        QVERIFY(w);
        TZYRServerClientConnection *slot = fRoom->SlotOf(w);
        TfrmSendMessage dlg;
        // Neither a server slot nor a workstation's connection, so Prepare refuses it, just as it
        // refuses null.
        QObject other;
        QVERIFY_THROWS_EXCEPTION(EZYRException, dlg.Prepare(&other));
        try {
            dlg.Prepare(nullptr);
            QFAIL("no exception");
        } catch (const EZYRException &e) {
            QCOMPARE(e.Message(), QStringLiteral("Paramètre incorrect: Object client invalide"));
        }

        // From the workstation to the console.
        QString atConsole;
        fServer->SetOnClientConnectionInfoMessage(
            [&](QObject *, TZYRServerClientConnection *, const QString &aText) { atConsole = aText; });
        // The same dialog also takes the workstation's own connection, and the message then
        // travels to the console. There is no user to name, so the label stays empty.
        dlg.Prepare(w);
        QCOMPARE(dlg.LabelDestinater()->text(), QString());
        dlg.MemoMessage()->setPlainText(QStringLiteral("Imprimante vide"));
        dlg.ButtonSend()->click();
        QTRY_COMPARE_WITH_TIMEOUT(atConsole, QStringLiteral("Imprimante vide"), 10000);

        // A slot whose workstation left and whose slot was taken again: the
        // message reaches nobody.
        dlg.Prepare(slot);
        fRoom->Leave(w);
        // The server has to notice the departure first; until then the slot is not free for the
        // next workstation.
        QTRY_VERIFY_WITH_TIMEOUT(!slot->Connected(), 10000);
        TZYRClientConnection *next = fRoom->Join(QStringLiteral("POSTE-2"));
        QVERIFY(next);
        // The same object now serves another workstation, so the dialog cannot tell the change by
        // comparing pointers.
        QCOMPARE(fRoom->SlotOf(next), slot);
        // A list, not a single text, so that a wrongly delivered first message would remain
        // visible beside the second.
        QStringList received;
        next->SetOnInfoMessage([&](QObject *, const QString &aText) { received.append(aText); });
        dlg.MemoMessage()->setPlainText(QStringLiteral("pour POSTE-1"));
        dlg.ButtonSend()->click();
        // Aimed again at the slot, the dialog reaches the newcomer, and only
        // this second message arrives.
        dlg.Prepare(slot);
        dlg.MemoMessage()->setPlainText(QStringLiteral("pour POSTE-2"));
        dlg.ButtonSend()->click();
        // Nothing can be awaited for a message that must not arrive. The second one serves as the
        // marker: once it is there, the list must hold it alone.
        QTRY_COMPARE_WITH_TIMEOUT(received, QStringList{QStringLiteral("pour POSTE-2")}, 10000);
        next->SetOnInfoMessage(nullptr);
        fServer->SetOnClientConnectionInfoMessage(nullptr);
    }
};

QTEST_MAIN(TstClientApplications)
#include "tst_clientapplications.moc"
