// The console program's way out, in its real event loop: each path that
// must end the program runs the console's own start-up and loop in a child
// process (this executable again), on an X server with a window manager of
// the test's own when there is one, and the loop must return. The child
// drives the windows from timers, answers the messages, and reports what it
// saw on its standard output; the test reads that report.
#include <QtTest>

#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <cstdio>
#include <functional>
#include <unistd.h>

#include "OpenForm.h"
#include "ServerStartup.h"
#include "ZYRConsoleRig.h"
#include "ZYRDataBase.h"
#include "ZYRMessages.h"
#include "ZYRServerConnection.h"

namespace {
// Set by the parent for each child it starts, and tested first in main: a process that has it runs
// one scenario, a process without it runs the tests.
const char *const kScenarioVariable = "ZYR_CONSOLE_SCENARIO";
// How long a child may take before its loop is ended from outside.
constexpr int kChildLimitMs = 60000;

// ------------------------------------------------------------------ child

// One step of a scenario: done when Ready holds, then Act runs once.
struct TStep {
    // Polled on each timer tick until it holds, so it may run many times and must change nothing.
    std::function<bool()> Ready;
    std::function<void()> Act;
};

// The state of one child run. The scenario steps and the message handler hold references to this
// object, so it must outlive the console's loop.
class TChild {
public:
    TZYRServerStartup Startup;
    // Lines in the order they happened. That order matters, because the parent compares the whole
    // list.
    QStringList Report;
    // Pairs of a text fragment and the button to press when a message contains it. A pair is used
    // up by its first match.
    QList<QPair<QString, QMessageBox::StandardButton>> Answers;

    TfrmOpen *Login() const { return Startup.Login(); }
    // Also copes with a login window that does not exist yet, so a step can poll it from the first
    // tick.
    bool LoginShown() const { return Login() && Login()->isVisible(); }
    // Needs an existing login window, so call it from a step that has waited for LoginShown.
    void Type(const QString &aName, const QString &aPassword) {
        Login()->LabeledEditAccountName()->setText(aName);
        Login()->LabeledEditAccountPassword()->setText(aPassword);
    }
    void Say(const QString &aLine) { Report << aLine; }

    // The handler stands in for the message boxes and returns an answer at once, so no box waits
    // for a user. It captures this and has to be removed before the object is destroyed, which
    // RunChild does.
    void InstallMessages() {
        ZYRMessages::SetHandler([this](const ZYRMessages::TZYRMessage &aMessage) {
            ZYRMessages::TZYRAnswer answer;
            answer.Button = QMessageBox::Ok;
            // Balloons are answered Ok but left out of the report, so the expected lists hold no
            // line for them.
            if (aMessage.Kind == ZYRMessages::mkBalloon)
                return answer;
            // The parent splits the output at newlines, so each CR LF becomes a space to keep a
            // message on one line.
            Say(QStringLiteral("MSG:") + QString(aMessage.Text).replace(QLatin1String("\r\n"), QLatin1String(" ")));
            // The first fragment found in the text decides the button, and without a match it
            // stays Ok. takeAt changes the list, so the search stops there.
            for (int i = 0; i < Answers.size(); ++i)
                if (aMessage.Text.contains(Answers.at(i).first)) {
                    answer.Button = Answers.takeAt(i).second;
                    break;
                }
            return answer;
        });
    }

    // Runs the steps from a timer while the console's loop runs.
    void Drive(QList<TStep> aSteps) {
        // Owned by the application object, which RunChild creates before TChild and destroys after
        // it.
        auto *timer = new QTimer(QCoreApplication::instance());
        timer->setInterval(20);
        // Drive returns before the steps run, so the list is shared with the slot and lives as
        // long as the connection does.
        auto steps = std::make_shared<QList<TStep>>(std::move(aSteps));
        QObject::connect(timer, &QTimer::timeout, [timer, steps]() {
            if (steps->isEmpty()) {
                timer->stop();
                return;
            }
            // A step that is not ready holds back those after it; it is asked again 20 ms later.
            // If it never becomes ready, the time limit in RunChild ends the loop.
            if (!steps->first().Ready())
                return;
            // The step leaves the list before it acts, so it cannot run twice, and the local copy
            // keeps its closures alive meanwhile. One step at most runs per tick, which lets the
            // event loop handle its effects before the next Ready is asked.
            const TStep step = steps->takeFirst();
            step.Act();
        });
        timer->start();
    }
};

// Returns null until the set-up dialog is the active modal window and visible, so it serves both
// as a Ready test and to fetch the dialog afterwards.
QWidget *SetupDialog() {
    QWidget *w = QApplication::activeModalWidget();
    return w && w->objectName() == QStringLiteral("frmServerSetup") && w->isVisible() ? w : nullptr;
}

// The scenarios; each returns the steps that lead to the way out.
QList<TStep> Scenario(const QString &aName, TChild &c, TZYRConsoleRig &aRig) {
    auto login = [&c]() { return c.LoginShown(); };
    auto logIn = [&c]() {
        c.Type(TZYRConsoleRig::c_Account, TZYRConsoleRig::c_Password);
        c.Login()->ButtonOk()->click();
    };
    // The server object may not exist yet on early ticks, hence the null test before isVisible.
    auto loggedIn = [&c]() { return c.Startup.Server() && c.Startup.Server()->isVisible(); };
    if (aName == QLatin1String("fermer"))
        return {{login, [&c]() { c.Login()->ButtonCancel()->click(); }}};
    // The key goes to the name field and not to the window, so this also covers the field passing
    // Escape on.
    if (aName == QLatin1String("escape-on-login"))
        return {{login, [&c]() { QTest::keyClick(c.Login()->LabeledEditAccountName(), Qt::Key_Escape); }}};
    if (aName == QLatin1String("five-failures")) {
        QList<TStep> steps;
        // Five identical steps, each on a tick of its own. No step closes the window afterwards,
        // so the fifth failure itself has to end the loop.
        for (int i = 0; i < 5; ++i)
            steps.append({login, [&c]() {
                              c.Type(TZYRConsoleRig::c_Account, QStringLiteral("faux"));
                              c.Login()->ButtonOk()->click();
                          }});
        return steps;
    }
    if (aName == QLatin1String("tray-logged-out"))
        return {{login, [&c]() {
                     // The action is looked up by object name in the tray menu, with no login
                     // before it, so the loop must end from the logged-out state.
                     for (QAction *a : c.Startup.Server()->TrayIconPopupMenu()->actions())
                         if (a->objectName() == QStringLiteral("ActionCloseServer"))
                             a->trigger();
                 }}};
    if (aName == QLatin1String("close-after-login")) {
        // Queued before any step runs. Without it the question would get the default Ok instead of
        // Yes.
        c.Answers.append({QStringLiteral("Souhaitez vous fermer le serveur ?"), QMessageBox::Yes});
        return {{login, logIn}, {loggedIn, [&c]() {
                     c.Startup.Server()->Console()->Action(QStringLiteral("ActionCloseServer"))->trigger();
                 }}};
    }
    if (aName == QLatin1String("logout")) {
        // Two failures, a login, a logout: the login window comes back as at
        // start (a new count of tries, the socket still listening).
        auto fail = [&c]() {
            c.Type(TZYRConsoleRig::c_Account, QStringLiteral("faux"));
            c.Login()->ButtonOk()->click();
        };
        return {{login, fail},
                {login, fail},
                {login, logIn},
                {loggedIn,
                 [&c]() { c.Startup.Server()->Console()->Action(QStringLiteral("ActionMenuCloseSession"))->trigger(); }},
                {login,
                 [&c]() {
                     // Read before anything new is typed: after two failures, a login and a
                     // logout, the test expects tries=0 and not 2.
                     c.Say(QStringLiteral("tries=%1").arg(c.Login()->TryCount()));
                     c.Say(QStringLiteral("listening=%1").arg(c.Startup.Server()->Console()->ServerConnection()->Active()));
                     c.Login()->ButtonCancel()->click();
                 }}};
    }
    if (aName == QLatin1String("setup-escape") || aName == QLatin1String("setup-annuler")) {
        // Captured by value below, since the step runs after this function has returned.
        const bool escape = aName == QLatin1String("setup-escape");
        return {{[]() { return SetupDialog() != nullptr; }, [escape]() {
                     QWidget *d = SetupDialog();
                     if (escape)
                         QTest::keyClick(d, Qt::Key_Escape);
                     else
                         d->findChild<QPushButton *>(QStringLiteral("ButtonCancel"))->click();
                 }}};
    }
    if (aName == QLatin1String("setup-done")) {
        // The set-up from an empty home: the login then offers the new account.
        return {{[]() { return SetupDialog() != nullptr; },
                 []() {
                     QWidget *d = SetupDialog();
                     // Each name must be the object name of a QLineEdit in the dialog, because the
                     // result of findChild is used directly. Both passwords are entered twice with
                     // the same text, as their confirmation fields require.
                     const QList<QPair<const char *, QString>> fields = {
                         {"EditDataBasePassword", QStringLiteral("base")},
                         {"EditDataBasePasswordConfirm", QStringLiteral("base")},
                         {"EditAccountName", QStringLiteral("gerant")},
                         {"EditAccountPassword", QStringLiteral("Clef")},
                         {"EditAccountPasswordConfirm", QStringLiteral("Clef")},
                         {"EditFirstName", QStringLiteral("Martin")},
                         {"EditSecondName", QStringLiteral("Paul")}};
                     for (const auto &[name, text] : fields)
                         d->findChild<QLineEdit *>(QString::fromLatin1(name))->setText(text);
                     d->findChild<QPushButton *>(QStringLiteral("ButtonOk"))->click();
                 }},
                {login, [&c]() {
                     // Reported before any typing, so name=gerant shows that the login window
                     // filled in the new account by itself. Only the password is then entered.
                     c.Say(QStringLiteral("name=") + c.Login()->LabeledEditAccountName()->text());
                     c.Login()->LabeledEditAccountPassword()->setText(QStringLiteral("Clef"));
                     c.Login()->ButtonOk()->click();
                 }},
                {[&c]() { return c.Startup.Server()->isVisible(); },
                 [&c]() {
                     c.Answers.append({QStringLiteral("Souhaitez vous fermer le serveur ?"), QMessageBox::Yes});
                     // Closes the window itself, where close-after-login triggers the menu action;
                     // both are expected to ask the same question.
                     c.Startup.Server()->close();
                 }}};
    }
    if (aName == QLatin1String("read-only")) {
        // The database folder and file cannot be written by this user.
        const QString file = aRig.DataBaseFile();
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        // Read and execute stay, so the file can still be found and opened for reading, but
        // without write permission nothing can be created, renamed or deleted in the folder.
        QFile::setPermissions(QFileInfo(file).absolutePath(), QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                                   QFileDevice::ReadOther | QFileDevice::ExeOther);
        // Both steps wait for the login window: the first login is expected to fail and leave it
        // open, and the next tick closes it.
        return {{login, logIn}, {login, [&c]() { c.Login()->ButtonCancel()->click(); }}};
    }
    // An unknown name gives no steps. The timer then stops at its first tick, and the loop runs
    // until something else or the time limit ends it.
    return {};
}

// Plays one scenario and returns the process exit code: 3 when the rig cannot be set up, otherwise
// what Exec returned. The parent accepts 0.
int RunChild(int argc, char **argv) {
    QApplication app(argc, argv);
    const QString name = qEnvironmentVariable(kScenarioVariable);
    TZYRConsoleRig rig;
    // The three set-up scenarios need a first run, so the rig is told not to prepare what the
    // others start from.
    const bool fresh = name.startsWith(QLatin1String("setup-"));
    if (!rig.Setup(!fresh)) {
        std::printf("SETUP FAILED\n");
        return 3;
    }
    int code = -1;
    QStringList report;
    {
        TChild c;
        c.InstallMessages();
        // Loopback keeps the listening socket off the network, and port 0 is the usual request for
        // any free port, so a server already running does not get in the way.
        c.Startup.Options.ListenAddress = QHostAddress(QHostAddress::LocalHost);
        c.Startup.Options.ServerPort = 0;
        c.Startup.Options.DiscoveryPort = 0;
        c.Startup.LockFile = rig.Home() + QStringLiteral("/zyr server.lock");
        // The timer starts here but cannot fire until an event loop runs inside Exec, so the steps
        // must be installed before that call.
        c.Drive(Scenario(name, c, rig));
        // A loop that does not return is ended from here, past any window.
        QTimer::singleShot(kChildLimitMs, []() { QCoreApplication::exit(99); });
        code = c.Startup.Exec({QStringLiteral("Server")});
        // Qt's own buttons, as the console's start-up left them.
        QMessageBox box;
        // The box is never shown. Setting the standard buttons creates them, which is enough to
        // read their texts, expected as &Oui and &Non.
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        c.Say(QStringLiteral("buttons=%1/%2").arg(box.button(QMessageBox::Yes)->text(),
                                                  box.button(QMessageBox::No)->text()));
        // Counted after Exec has returned, when the history file is expected to have been written.
        c.Say(QStringLiteral("history=%1").arg(QDir(rig.Home() + QStringLiteral("/LOGS"))
                                                  .entryList({QStringLiteral("R*.lvf")}, QDir::Files)
                                                  .size()));
        // Copied out because TChild ends with this block, while the printing comes after it.
        report = c.Report;
        // The handler points into c, so it is removed while c still exists.
        ZYRMessages::SetHandler(nullptr);
    }
    // Undoes the read-only scenario: deleting files from a folder needs write permission on it,
    // which the clean-up of the rig's home depends on. It does no harm after the other scenarios.
    QFile::setPermissions(QFileInfo(rig.DataBaseFile()).absolutePath(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    for (const QString &line : std::as_const(report))
        std::printf("%s\n", line.toUtf8().constData());
    std::printf("exit=%d\n", code);
    // Pushes the report out before the rig and the application are destroyed, so trouble in their
    // destructors cannot lose it.
    std::fflush(stdout);
    return code;
}

// ----------------------------------------------------------------- parent

// An X server and a window manager of the test's own, ended by their
// process ids.
class TXSession {
public:
    // Empty until Start has read the number from the server, then in the form ":12".
    QString Display;
    ~TXSession() {
        // The window manager goes first, as it is a client of the server. Each process gets ten
        // seconds to end politely before it is killed.
        for (QProcess *p : {&fWm, &fServer})
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(10000))
                    p->kill();
                p->waitForFinished(10000);
            }
    }
    // Returns false when a program is not installed or does not start in time. The caller then
    // drops the object, and the destructor ends whatever was already running.
    bool Start() {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString wm = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (xvfb.isEmpty() || wm.isEmpty() || !fHome.isValid())
            return false;
        // With -displayfd 1 the server picks a free display itself and writes its number to
        // standard output, so no fixed number can clash with another server.
        fServer.start(xvfb, {"-displayfd", "1", "-screen", "0", "1366x768x24", "-nolisten", "tcp"});
        if (!fServer.waitForStarted(30000))
            return false;
        QByteArray out;
        QDeadlineTimer deadline(60000);
        // The number may arrive in pieces, so reading goes on until its newline. The loop also
        // stops at the deadline or when the server has died.
        while (!out.contains('\n') && !deadline.hasExpired() && fServer.state() == QProcess::Running) {
            fServer.waitForReadyRead(1000);
            out += fServer.readAllStandardOutput();
        }
        if (!out.contains('\n'))
            return false;
        // Output "12" and a newline becomes ":12".
        Display = QStringLiteral(":") + QString::fromLatin1(out.trimmed());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", Display);
        // A temporary home keeps the user's own window manager settings from changing the result.
        env.insert("HOME", fHome.path());
        env.insert("XDG_CONFIG_HOME", fHome.path());
        env.insert("XDG_CACHE_HOME", fHome.path());
        fWm.setProcessEnvironment(env);
        fWm.start(wm, {});
        return fWm.waitForStarted(30000);
    }

private:
    // Declared before the processes and so destroyed after them: the folder stays while they may
    // still use it.
    QTemporaryDir fHome;
    QProcess fServer;
    QProcess fWm;
};

// The defaults describe a child that gave no usable result. ExitCode is also -1 after a crash, so
// a crash cannot pass for exit 0.
struct TChildResult {
    bool Finished = false;
    int ExitCode = -1;
    QStringList Lines;
    QString Errors;
};
} // namespace

class TestConsoleLoop : public QObject {
    Q_OBJECT
    std::unique_ptr<TXSession> fX;

    // An empty aDisplay leaves the child on the platform inherited from this process. A non-empty
    // aPrefix is a command with its arguments, to which the path of this executable is added last.
    TChildResult RunScenario(const QString &aName, const QString &aDisplay, const QStringList &aPrefix = {}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kScenarioVariable), aName);
        if (!aDisplay.isEmpty()) {
            env.insert(QStringLiteral("DISPLAY"), aDisplay);
            // Set explicitly because the parent may itself run on another platform, such as
            // offscreen, and the child would inherit that.
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        }
        if (!aPrefix.isEmpty())
            env.insert(QStringLiteral("HOME"), QDir::tempPath()); // the other user's
        p.setProcessEnvironment(env);
        const QString self = QCoreApplication::applicationFilePath();
        if (aPrefix.isEmpty())
            p.start(self, {});
        else
            p.start(aPrefix.first(), aPrefix.mid(1) << self);
        TChildResult r;
        r.Finished = p.waitForFinished(kChildLimitMs * 2);
        if (!r.Finished) {
            // The second wait collects the killed process, so its exit status and remaining output
            // can be read below.
            p.kill();
            p.waitForFinished(10000);
        }
        r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        // The report ends with a newline, which would otherwise add an empty last line and break
        // the exact comparison.
        r.Lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        r.Errors = QString::fromLocal8Bit(p.readAllStandardError());
        return r;
    }
    // The text shown when a check fails. Only the last 4000 characters of the errors are kept, as
    // the end is nearest to the failure.
    static QString Describe(const TChildResult &r) {
        return QStringLiteral("exit %1\n%2\n%3").arg(r.ExitCode).arg(r.Lines.join(QLatin1Char('\n')), r.Errors.right(4000));
    }

private Q_SLOTS:
    void initTestCase() {
        fX = std::make_unique<TXSession>();
        if (!fX->Start())
            fX.reset(); // no X server here: the loop still runs, offscreen
    }
    void cleanupTestCase() { fX.reset(); }

    // The said column holds just the lines particular to a scenario; waysOut adds the three
    // closing lines common to every row.
    void waysOut_data() {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QStringList>("said");
        const QString wrong = QStringLiteral("MSG:Erreur d'identification");
        QTest::newRow("&Fermer") << QStringLiteral("fermer") << QStringList();
        QTest::newRow("Escape on the login window") << QStringLiteral("escape-on-login") << QStringList();
        QTest::newRow("five failed logins") << QStringLiteral("five-failures")
                                            << QStringList{wrong, wrong, wrong, wrong, wrong};
        QTest::newRow("tray's close while logged out") << QStringLiteral("tray-logged-out") << QStringList();
        QTest::newRow("main window's close, answered Yes")
            << QStringLiteral("close-after-login")
            << QStringList{QStringLiteral("MSG:Bienvenue Dupont Jean"),
                           QStringLiteral("MSG:Souhaitez vous fermer le serveur ?")};
        QTest::newRow("logout, then &Fermer")
            << QStringLiteral("logout")
            << QStringList{wrong, wrong, QStringLiteral("MSG:Bienvenue Dupont Jean"), QStringLiteral("tries=0"),
                           QStringLiteral("listening=1")};
        QTest::newRow("Escape on the first-run set-up") << QStringLiteral("setup-escape") << QStringList();
        QTest::newRow("Annuler on the first-run set-up") << QStringLiteral("setup-annuler") << QStringList();
        QTest::newRow("first run, then login with the new account")
            << QStringLiteral("setup-done")
            << QStringList{QStringLiteral("name=gerant"), QStringLiteral("MSG:Bienvenue Martin Paul"),
                           QStringLiteral("MSG:Souhaitez vous fermer le serveur ?")};
    }
    void waysOut() {
        QFETCH(QString, scenario);
        QFETCH(QStringList, said);
        // Without an X session the display is empty, and the child runs on the inherited platform.
        const TChildResult r = RunScenario(scenario, fX ? fX->Display : QString());
        QVERIFY2(r.Finished, qPrintable(Describe(r)));
        QVERIFY2(r.ExitCode == 0, qPrintable(Describe(r)));
        QStringList expected = said;
        // The main window's destruction saves the month's history.
        expected << QStringLiteral("buttons=&Oui/&Non") << QStringLiteral("history=1") << QStringLiteral("exit=0");
        // Exact and in order, so an unexpected message also fails the test. The fermer row, for
        // instance, must give three lines and nothing else.
        QCOMPARE(r.Lines, expected);
    }

    // The database folder and file cannot be written by the user running
    // the console: the box names the file and says so, and a login with the
    // right password does not blame the password.
    void readOnlyDataBase() {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        // Root is needed to switch user, and the switch is needed because root may write in spite
        // of the file permissions.
        if (::geteuid() != 0 || setpriv.isEmpty())
            QSKIP("running as another user needs root and setpriv");
        // The child reads this build as the unprivileged user.
        const TChildResult r = RunScenario(QStringLiteral("read-only"), QString(),
                                           {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"});
        QVERIFY2(r.Finished && r.ExitCode == 0, qPrintable(Describe(r)));
        // Two messages and the three closing lines. A mismatch returns from the test here, so the
        // at() calls below stay in range.
        QCOMPARE(r.Lines.size(), 5);
        const QString open = r.Lines.at(0);
        // Checked by fragments, because the folder in front of /Data depends on where the rig put
        // its home.
        QVERIFY2(open.startsWith(QStringLiteral("MSG:Erreur lors de l'ouverture de la base de données :")) &&
                     open.contains(QStringLiteral("/Data/zyr_db.mdb\" ne peut pas être ouverte")) &&
                     open.contains(QStringLiteral("ne peut pas être lu ou modifié par l'utilisateur")),
                 qPrintable(open));
        const QString login = r.Lines.at(1);
        QVERIFY2(login.contains(QStringLiteral("/Data/zyr_db.mdb")) && login.contains(QStringLiteral("n'est pas ouverte")) &&
                     !login.contains(QStringLiteral("identification")),
                 qPrintable(login));
        QCOMPARE(r.Lines.mid(2), (QStringList{QStringLiteral("buttons=&Oui/&Non"), QStringLiteral("history=1"),
                                              QStringLiteral("exit=0")}));
    }
};

int main(int argc, char **argv) {
    // Decided before any QApplication exists, since a process may have only one at a time and
    // RunChild creates its own.
    if (qEnvironmentVariableIsSet(kScenarioVariable))
        return RunChild(argc, argv);
    QApplication app(argc, argv);
    TestConsoleLoop test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_consoleloop.moc"
