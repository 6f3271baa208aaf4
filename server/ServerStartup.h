#pragma once
// The start-up of the console program: the command-line switches, the
// hand-over to the updater, the single instance, the splash with the
// creation of the forms in their fixed order, then the login window. The
// program's main runs TZYRServerStartup::Exec (Start, then the event loop);
// tests run Start or Exec on their own application.
#include <QLockFile>
#include <QString>
#include <QStringList>
#include <memory>

#include "ServerForm.h"

class TZYRConsole;
class TfrmOpen;
class TfrmSplashScreen;

// The updater that takes over when present beside the program.
inline const QString c_UpdaterProgram = QStringLiteral("server-upd");
// The caption of the start-up's error box.
inline const QString c_StartupErrorCaption = QStringLiteral("Erreur du serveur zyr2");

// The company values written by the customer-edition switch.
inline const QString c_EditionOwner = QStringLiteral("Corvane");
inline const QString c_EditionCompany = QStringLiteral("Corvane Cybercafés");
inline const QString c_EditionEmail = QStringLiteral("contact@corvane.example");

class TZYRServerStartup {
public:
    enum TOutcome {
        soRun,       // the login window is shown: run the event loop
        soEnd,       // the program ends normally (uninstall, updater, second instance,
                     // first-run set-up cancelled)
        soFailed,    // the error box was shown; the program ends
    };

    TZYRServerStartup() = default;
    ~TZYRServerStartup();

    TZYRServerOptions Options;
    // The single-instance lock file; empty: the settings folder's.
    QString LockFile;

    TOutcome Start(const QStringList &aArguments);
    // Start, then the event loop until the console ends, then Finish: the
    // program's exit status. The program's main runs it on its application;
    // tests run it on theirs.
    int Exec(const QStringList &aArguments);

    TZYRConsole *Console() const { return fConsole.get(); }
    TfrmServer *Server() const { return fServer.get(); }
    TfrmOpen *Login() const { return fLogin.get(); }
    // What the splash showed: its step texts and its gauge.
    QStringList SplashTexts;
    int GaugeValue = 0;
    int GaugeMaximum = 0;
    // Ends the forms (the program's exit).
    void Finish();

private:
    void Run(const QStringList &aArguments, TOutcome &aOutcome);

    std::unique_ptr<QLockFile> fLock;
    // The console outlives its window.
    std::unique_ptr<TZYRConsole> fConsole;
    std::unique_ptr<TfrmServer> fServer;
    std::unique_ptr<TfrmOpen> fLogin;
};

// True when the first argument is the uninstall switch, which needs no
// display.
bool ZYRIsUninstallSwitch(const QStringList &aArguments);

// True when a display can be reached (or a platform was chosen); otherwise
// aWhy says why in one line.
bool ZYRDisplayReachable(QString &aWhy);


int ZYRServerMain(int argc, char **argv);
