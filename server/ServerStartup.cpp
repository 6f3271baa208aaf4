/*
 * Takes the console program from its command line to its exit status. ZYRServerMain handles the
 * uninstall switch and a missing display before it makes the windowed application, then calls
 * Exec, which runs the event loop only when Start returns soRun. Start wraps Run, where the
 * switches, the updater and the instance lock come before the console, its window and the login
 * window. These live in members that Finish drops in the reverse order of their creation.
 */
#include "ServerStartup.h"

#include <QFileInfo>
#include <QLibrary>
#include <QLocale>
#include <QPointer>
#include <QProcess>
#include <cstdio>

#include "AddCreditForm.h"
#include "OpenForm.h"
#include "RecovePasswordForm.h"
#include "SplashScreenForm.h"
#include "TicketsPrintReport.h"
#include "TicketsSetupForm.h"
#include "UserAccountForm.h"
#include "UserTicketForm.h"
#include "ZYRException.h"
#include "ZYRGuard.h"
#include "ZYRMessages.h"
#include "ZYRPlatform.h"
#include "ZYRRegistry.h"
#include "ZYRServerConfig.h"
#include "ZYRSetupLib.h"

namespace {
QString S(const char *a) { return QString::fromUtf8(a); }

// The customer-edition install: the set-up library's French wizard, the
// edition's company values, then the install mark.
void InstallEdition(const QString &aExe) {
    // A library that fails to load, or that lacks the entry point, only skips the wizard: the
    // company values and the install mark are still written.
    QLibrary lib(ZyrSetupLibraryFile());
    if (lib.load()) {
        using TProc = void (*)(quintptr, const char16_t *);
        if (const auto proc = reinterpret_cast<TProc>(lib.resolve("InstallServerConfigFR")))
            proc(0, reinterpret_cast<const char16_t *>(aExe.utf16()));
        lib.unload();
    }
    TZYRServerConfig config;
    config.SetOthers_CompanyOwner(c_EditionOwner);
    config.SetOthers_CompanyName(c_EditionCompany);
    config.SetOthers_CompanyEmail(c_EditionEmail);
    TZYRRegistry reg(c_KeyAllAccess);
    reg.SetRootKey(rkLocalMachine);
    if (!reg.OpenKey(ZYRServerConfig::c_MAINKEY, true))
        throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(c_SetupValue));
    // Written last, so an exception on the way here leaves the install unmarked.
    reg.WriteInteger(c_SetupValue, 1);
}

} // namespace

TZYRServerStartup::~TZYRServerStartup() { Finish(); }

// Can run more than once, since resetting an empty pointer does nothing: Exec calls it and the
// destructor calls it again. The login window was given the main window and the console, and the
// main window needs its console, hence this order. The lock goes last, so that no second instance
// starts while the forms are still being destroyed.
void TZYRServerStartup::Finish() {
    fLogin.reset();
    fServer.reset();
    fConsole.reset();
    fLock.reset();
}

TZYRServerStartup::TOutcome TZYRServerStartup::Start(const QStringList &aArguments) {
    ZYRPlatform::SpeakFrench();
    TOutcome outcome = soFailed;
    try {
        Run(aArguments, outcome);
    } catch (const std::exception &e) {
        // The splash is already gone through stack unwinding. The forms and the lock go before the
        // box, which waits for an answer.
        Finish();
        ZYRMessages::Box(nullptr, ZYRGuard::ExceptionText(e), c_StartupErrorCaption, ZYRMessages::miError);
        return soFailed;
    }
    return outcome;
}

void TZYRServerStartup::Run(const QStringList &aArguments, TOutcome &aOutcome) {
    const QString exe = QCoreApplication::applicationFilePath();
    // Only the first argument counts, in any case.
    const QString sw = aArguments.size() > 1 ? aArguments.at(1) : QString();
    // Both install switches do their work and then go on with the normal start; only the uninstall
    // switch ends here.
    if (sw.compare(QStringLiteral("svrINSTALL"), Qt::CaseInsensitive) == 0) {
        InstallServer(0, exe);
    } else if (sw.compare(QStringLiteral("svrUNINSTALL"), Qt::CaseInsensitive) == 0) {
        UnInstallServer(0, exe);
        aOutcome = soEnd;
        return;
    } else if (sw.compare(QStringLiteral("svrINSTALL_CORVANE"), Qt::CaseInsensitive) == 0) {
        InstallEdition(exe);
    }

    // An updater beside the program takes over.
    const QString updater = ZYRPlatform::ProgramFolder() + QLatin1Char('/') + c_UpdaterProgram;
    const QFileInfo upd(updater);
    // Anything found under the updater's name counts: a folder, or a file without the execute
    // right, stops the start with an error. The instance lock is not taken yet at this point.
    if (upd.exists()) {
        if (!upd.isFile() || !upd.isExecutable())
            throw EZYRException(QStringLiteral("Le programme de mise à jour ") + updater +
                                QStringLiteral(" n'est pas un programme exécutable"));
        QProcess process;
        process.setProgram(updater);
        process.setWorkingDirectory(ZYRPlatform::ProgramFolder());
        if (!process.startDetached())
            throw EZYRException(QStringLiteral("Le programme de mise à jour ") + updater +
                                QStringLiteral(" n'a pas pu être lancé : ") + process.errorString());
        aOutcome = soEnd;
        return;
    }

    auto splash = std::make_unique<TfrmSplashScreen>(LockFile);
    if (!splash->FirstInstance()) {
        aOutcome = soEnd;
        return;
    }
    // The lock moves out of the splash, which is destroyed below, because it must last as long as
    // the forms.
    fLock = splash->TakeInstanceLock();
    splash->SetMaximum(20);
    splash->show();
    // The text is set before the creation and the gauge moves after it, so a slow step is named
    // while it runs. The seven steps below pass 8 units in all, six times 1 and once 2; the main
    // window also gets the splash for its own progress.
    auto step = [&](const char *aText, int aSteps, const std::function<void()> &aCreate) {
        splash->StepText(S(aText));
        aCreate();
        splash->StepDone(aSteps);
    };
    step("Chargement de la feuille principale", 1, [&]() {
        fConsole = std::make_unique<TZYRConsole>(Options);
        fServer = std::make_unique<TfrmServer>(fConsole.get(), splash.get());
        new TfrmPrintTickets(fConsole.get(), fServer.get());
    });
    // The console's forms live in the main window, where its pages find them.
    TZYRConsole *console = fConsole.get();
    TfrmServer *window = fServer.get();
    step("Chargement de la feuille Récupération de mot de passe", 1, [&]() { new TfrmRecovePassword(console, window); });
    step("Chargement de la feuille ouverture de session serveur", 1, [&]() {
        fLogin = std::make_unique<TfrmOpen>(console, window);
        // The window keeps this in a QPointer, which clears itself when Finish deletes the login
        // window first.
        window->SetLoginWindow(fLogin.get());
        QObject::connect(fLogin.get(), &TfrmOpen::CloseAsked, window, &TfrmServer::CloseFromLogin);
    });
    step("Chargement de la feuille d'élaboration des tickets", 1, [&]() { new TfrmTicketsSetup(console, window); });
    step("Chargement de la feuille détails de ticket", 1, [&]() { new TfrmUserTicket(console, window); });
    step("Chargement de la feuille ajout de crédit", 2, [&]() { new TfrmAddCredit(console, window); });
    step("Chargement de la feuille détails de compte utilisateur", 1, [&]() { new TFrmUserAccount(console, window); });
    splash->StepText(QString());
    splash->StepText(QStringLiteral("Chargement terminé"));
    SplashTexts = splash->Texts();
    GaugeValue = splash->Value();
    GaugeMaximum = splash->Maximum();
    splash.reset();
    fLogin->Display();
    // The first showing may already end the program (set-up cancelled).
    if (fServer->CloseConfirmed()) {
        Finish();
        aOutcome = soEnd;
        return;
    }
    aOutcome = soRun;
}

int TZYRServerStartup::Exec(const QStringList &aArguments) {
    // Otherwise Qt could end the loop when the last visible window closes, although the program
    // may go on with only its tray icon.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    switch (Start(aArguments)) {
    case soEnd: return 0;
    case soFailed: return 1;
    case soRun: break;
    }
    // Every way out (the main window's close, the login window's "&Fermer",
    // its fifth failure, the tray while logged out) confirms the main
    // window's close, which ends the loop.
    QObject::connect(fServer.get(), &TfrmServer::FormClosed, QCoreApplication::instance(), &QCoreApplication::quit,
                     Qt::QueuedConnection);
    // The quit is queued, so it runs from the loop and not inside the window's own signal; Finish
    // deletes the window only once the loop has ended.
    const int code = QCoreApplication::exec();
    Finish();
    return code;
}

bool ZYRIsUninstallSwitch(const QStringList &aArguments) {
    return aArguments.size() > 1 && aArguments.at(1).compare(QStringLiteral("svrUNINSTALL"), Qt::CaseInsensitive) == 0;
}

bool ZYRDisplayReachable(QString &aWhy) { return ZYRPlatform::DisplayReachable(QStringLiteral("le serveur zyr"), aWhy); }

int ZYRServerMain(int argc, char **argv) {
    // Before anything reads a locale.
    ZYRPlatform::FrenchRegion();
    // No application object exists yet, so the arguments are read straight from argv.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // The switch that needs no window runs without a display.
    if (ZYRIsUninstallSwitch(arguments)) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("zyr server"));
        try {
            UnInstallServer(0, QCoreApplication::applicationFilePath());
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s\n", ZYRGuard::ExceptionText(e).toLocal8Bit().constData());
            return 1;
        }
        return 0;
    }
    QString why;
    if (!ZYRDisplayReachable(why)) {
        std::fprintf(stderr, "%s\n", why.toLocal8Bit().constData());
        // Status 2 tells a missing display from a failed start or uninstall, which gives 1.
        return 2;
    }
    TZYRConsoleApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zyr server"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("zyr server"));
    // Declared after app and so destroyed before it: widgets must not outlive the application
    // object.
    TZYRServerStartup startup;
    return startup.Exec(QCoreApplication::arguments());
}
