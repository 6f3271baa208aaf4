// The workstation settings page of the real console window: the list of
// ready workstations, loading one's settings, and applying the controls to
// the checked ones, seen at the workstation end.
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include "TabSheetClientsConfig.h"
#include "TabSheetConnections.h"
#include "ZYRClientConfig.h"
#include "ZYRClientConnection.h"
#include "ZYRConsoleRig.h"
#include "ZYRRawPeer.h"
#include "ZYRServerConnection.h"
#include "ZYRServerTimerSync.h"

// Works the settings page inside a whole console window, with workstations connected to it over
// the network link. Qt runs init before each test and cleanup after it, so a test starts with its
// own rig, window and login. A test connects workstations, waits until the console holds their
// settings, then works the controls as an operator would. A message the console has to raise is
// announced with Expect before the click that raises it, and Done tells afterwards whether it
// came.
class TstClientsConfigPage : public QObject {
    Q_OBJECT

    std::unique_ptr<TZYRConsoleRig> fRig;
    // Both pointers are borrowed. They are cleared in cleanup before the rig goes, so neither
    // outlives the window it was taken from.
    TfrmServer *fServer = nullptr;
    TTabSheetClientsConfig *fPage = nullptr;

    static QStringList Names(const QListWidget *aList) {
        QStringList list;
        for (int i = 0; i < aList->count(); ++i)
            list.append(aList->item(i)->text());
        return list;
    }

    // Counts afresh on each poll over the slots, which are numbered from 1. The match is exact:
    // one workstation too many runs into the 10 second limit just as one too few does.
    bool ConfigKnownEverywhere(int aCount) {
        return QTest::qWaitFor(
            [&]() {
                int known = 0;
                TZYRServerConnection *sc = fServer->Console()->ServerConnection();
                for (int i = 1; i <= sc->MaxConnections(); ++i)
                    known += fServer->Console()->Page<TTabSheetConnections>()->ConfigKnown(sc->GetConnection(i));
                return known == aCount;
            },
            10000);
    }

private slots:
    void init() {
        fRig = std::make_unique<TZYRConsoleRig>();
        QVERIFY(fRig->Setup());
        fServer = fRig->CreateServer();
        QVERIFY(fServer);
        QVERIFY(fRig->Login());
        fPage = fServer->Console()->Page<TTabSheetClientsConfig>();
        QVERIFY(fPage);
    }

    void cleanup() {
        fPage = nullptr;
        fServer = nullptr;
        fRig.reset();
    }

    void emptyWithoutWorkstations() {
        fPage->ButtonRefreshClientsListClick();
        QCOMPARE(fPage->CheckListBoxWorkStations()->count(), 0);
        QVERIFY(!fPage->ButtonApplyClientConfig()->isEnabled());
        // The delay is entered in minutes, from 1 to 120, whereas the workstations store it in
        // milliseconds.
        QCOMPARE(fPage->SpinEditDiaporamaDelay()->minimum(), 1);
        QCOMPARE(fPage->SpinEditDiaporamaDelay()->maximum(), 120);
    }

    void applyToTwoWorkstations() {
        // A real workstation (its settings in the test's registry) and a
        // bare one that shows what it receives.
        TZYRClientConfig().SetBackgroundMode(0);
        // Background mode 0 is stored before the workstation connects, so the settings it sends
        // carry that value and the single image button can be checked against it below.
        TZYRClientConnection *ws = fRig->ConnectWorkstation();
        QVERIFY(ws);
        TZYRRawPeer peer;
        QVERIFY(peer.Connect(fServer->Console()->ServerConnection()->ListeningPort()));
        QVERIFY(peer.HandShake(QStringLiteral("POSTE-NU")));
        QVERIFY(ConfigKnownEverywhere(2));
        // Arrivals refresh the list once they are over.
        QTRY_COMPARE_WITH_TIMEOUT(Names(fPage->CheckListBoxWorkStations()), (QStringList{"POSTE-01", "POSTE-NU"}), 10000);

        // Loading the real workstation's settings into the controls.
        QListWidgetItem *first = fPage->CheckListBoxWorkStations()->item(0);
        // Loading needs no check mark: the item is still unchecked here, and only the click on it
        // fills the controls.
        fPage->CheckListBoxWorkStationsClick(first);
        QVERIFY(fPage->RadioButtonSingleImage()->isChecked());
        QVERIFY(!fPage->RadioButtonDiaporama()->isChecked());

        first->setCheckState(Qt::Checked);
        QVERIFY(fPage->ButtonApplyClientConfig()->isEnabled());
        fPage->CheckListBoxWorkStations()->item(1)->setCheckState(Qt::Checked);
        fPage->RadioButtonDiaporama()->setChecked(true);
        // 5 minutes must reach both workstations as 5 x 60 x 1000 = 300000.
        fPage->SpinEditDiaporamaDelay()->setValue(5);
        fPage->CheckBox(QStringLiteral("CheckBoxLockReboot"))->setChecked(true);
        fPage->CheckBox(QStringLiteral("CheckBoxTaskMgrEnabled"))->setChecked(false);
        fPage->CheckBox(QStringLiteral("CheckBoxAutoLaunch"))->setChecked(true);
        fRig->Messages().Expect(QStringLiteral("Configuration appliquée à 2 machine(s)"));
        fPage->ButtonApplyClientConfig()->click();
        QVERIFY2(fRig->Messages().Done(), qPrintable(fRig->Messages().Report()));

        // Each workstation stores the new values.
        const QStringList sent = peer.WaitFor(QStringLiteral("SET_CONFIG_LIST"));
        QVERIFY(!sent.isEmpty());
        QCOMPARE(ZYRLineValue(sent, QStringLiteral("ClC_DD")), QStringLiteral("300000"));
        // The macro builds a new configuration object on each try, so it sees the value once the
        // workstation has handled the message. The other settings are read after that.
        QTRY_COMPARE_WITH_TIMEOUT(TZYRClientConfig().DiaporamaDelay(), 300000, 10000);
        TZYRClientConfig stored;
        // Mode 1 goes with the Diaporama button as mode 0 went with the single image.
        QCOMPARE(stored.BackgroundMode(), 1);
        QVERIFY(stored.WRLockReboot());
        QVERIFY(!stored.WRTaskMgrEnabled());
        QVERIFY(stored.AutoLaunch());

        // A refresh loses the check marks; Apply keeps its state and then
        // reaches nobody.
        fPage->ButtonRefreshClientsListClick();
        QCOMPARE(fPage->CheckListBoxWorkStations()->count(), 2);
        QCOMPARE(fPage->CheckListBoxWorkStations()->item(0)->checkState(), Qt::Unchecked);
        QVERIFY(fPage->ButtonApplyClientConfig()->isEnabled());
        fRig->Messages().Expect(QStringLiteral("Configuration appliquée à 0 machine(s)"));
        fPage->ButtonApplyClientConfig()->click();
        QVERIFY2(fRig->Messages().Done(), qPrintable(fRig->Messages().Report()));
        fRig->Screenshot(fServer, QStringLiteral("clients-config-page"));
    }

    void anEntryWhoseWorkstationLeftIsSkipped() {
        TZYRClientConnection *ws = fRig->ConnectWorkstation();
        QVERIFY(ws);
        QVERIFY(ConfigKnownEverywhere(1));
        fPage->ButtonRefreshClientsListClick();
        QCOMPARE(fPage->CheckListBoxWorkStations()->count(), 1);
        fPage->CheckListBoxWorkStations()->item(0)->setCheckState(Qt::Checked);
        ws->ShutDownConnection();
        // The page is not refreshed after the departure, so its list still holds the checked item
        // when Apply is clicked.
        QTRY_COMPARE_WITH_TIMEOUT(fServer->Console()->ServerConnection()->ConnectionsCount(), 0, 10000);
        // The entry stays in the list but no longer leads to a connection, which is why Apply
        // counts 0 machines although one item is checked.
        QVERIFY(!fPage->Entry(0).Live());
        fRig->Messages().Expect(QStringLiteral("Configuration appliquée à 0 machine(s)"));
        fPage->ButtonApplyClientConfig()->click();
        QVERIFY2(fRig->Messages().Done(), qPrintable(fRig->Messages().Report()));
    }
};

QTEST_MAIN(TstClientsConfigPage)
#include "tst_clientsconfigpage.moc"
