#pragma once
// What a test of the console stands on: a ZYR_HOME folder of its own with
// an encrypted "Data/zyr_db.mdb" (password sealed as DB_Password in a
// registry of its own), the language file and the set-up library beside
// it, the platform fake, a message script (unexpected boxes fail the test),
// the console object and its main window listening on the loopback (port
// 0, discovery on a free port), in-process workstations, and screenshots
// under the build folder.
//
//   TZYRConsoleRig rig;                       // in init(); one per test function
//   QVERIFY(rig.Setup());                     // home + database + first account
//   TfrmServer *server = rig.CreateServer();  // console + main window, created as at start
//   QVERIFY(rig.Login());                     // the rig's account becomes the console user
//   auto *ws = rig.ConnectWorkstation();      // a workstation over the loopback
//   QTRY_VERIFY(rig.Console()->ServerConnection()->ConnectionsCount() == 1);
//
//   TZYRConsole *console = rig.CreateConsole(); // the console alone, for a page made
//   TTabSheetBonus page(console);               // on it without a main window
//   page.InitPage();
//   rig.Messages().Expect(QStringLiteral("Souhaitez vous fermer"), QMessageBox::Yes);
//   rig.Screenshot(server, QStringLiteral("server-main"));   // <build>/screenshots/server-main.png
//
// The rig's account: c_Account / c_Password, group c_Group holding every
// right. AddAccount adds others with the rights a test needs.
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "ServerForm.h"
#include "ZYRCommon.h"
#include "ZYRFakePlatform.h"
#include "ZYRMessageScript.h"
#include "ZYRTestRegistry.h"

class TZYRClientConnection;

class TZYRConsoleRig {
public:
    static inline const QString c_DataBasePassword = QStringLiteral("m0t de'passe");
    static inline const QString c_Account = QStringLiteral("admin");
    static inline const QString c_Password = QStringLiteral("Secret1");
    static inline const QString c_Group = QStringLiteral("Gérants");

    TZYRConsoleRig();
    ~TZYRConsoleRig();
    TZYRConsoleRig(const TZYRConsoleRig &) = delete;
    TZYRConsoleRig &operator=(const TZYRConsoleRig &) = delete;

    // A fresh home. aDataBase: create the database and seal its password;
    // aAccount: add the rig's group and account to it.
    bool Setup(bool aDataBase = true, bool aAccount = true);
    QString Home() const { return fHome.path(); }
    QString DataBaseFile() const;
    TZYRMessageScript &Messages() { return *fMessages; }
    TZYRFakePlatform &Platform() { return *fPlatform; }
    TZYRTestRegistry &Registry() { return fRegistry; }

    // Adds a group (when new) with those rights and an active account that
    // never expires in it, through a connection of its own; the account's
    // ID, 0 on failure.
    quint32 AddAccount(const QString &aName, const QString &aPassword, TZYRUserRights aRights,
                       const QString &aGroup, const QString &aFirstName = QStringLiteral("Dupont"),
                       const QString &aSecondName = QStringLiteral("Jean"));

    // The console object and its main window as the start-up creates them,
    // listening on the loopback.
    TfrmServer *CreateServer();
    TfrmServer *Server() const { return fServer.get(); }
    // The console object alone, created as at start but with no page and no
    // window: a page made on it afterwards runs its InitPage itself.
    TZYRConsole *CreateConsole();
    TZYRConsole *Console() const { return fConsole.get(); }
    // Ends the window (when there is one), then the console.
    void DestroyServer();
    // Makes the account the console user (as a login does) and runs the
    // after-login preparation. False when it cannot be read. Works on the
    // console alone too.
    bool Login(const QString &aName = c_Account);
    // Opens the server connection, then a workstation connected to it;
    // waits until both sides are ready (null on time-out).
    TZYRClientConnection *ConnectWorkstation(int aTimeoutMs = 10000);

    // What the console's error logs in the home hold.
    QString Log() const;
    // Saves a picture of the widget under <build>/screenshots/<name>.png;
    // the file's path.
    static QString Screenshot(QWidget *aWidget, const QString &aName);

private:
    QTemporaryDir fHome;
    TZYRTestRegistry fRegistry;
    std::unique_ptr<TZYRFakePlatform> fPlatform;
    std::unique_ptr<TZYRMessageScript> fMessages;
    std::unique_ptr<TZYRConsole> fConsole;
    std::unique_ptr<TfrmServer> fServer;
    std::vector<std::unique_ptr<TZYRClientConnection>> fWorkstations;
};
