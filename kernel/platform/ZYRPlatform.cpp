/*
 * Supplies the Linux side of the platform services: processes through /proc and signals, power and
 * session control through systemctl and loginctl, opening of files and addresses, system folders
 * and XDG autostart entries. Each service sits behind an interface whose accessor asks a slot: an
 * installed object comes first, else a default built on first use. The shell reaches the window
 * service through that same accessor, so a replacement takes effect there too. Free functions
 * beside them handle window class names, display checks and the French language set-up.
 */
#include "ZYRPlatform.h"
#include "ZYRX11Windows.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMutex>
#include <QPointer>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTranslator>
#include <QUrl>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <optional>
#include <poll.h>
#include <pwd.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace ZYRPlatform {

// ------------------------------------------------------------ class names

QString WindowClassFromX11(const QString &Instance, const QString &Class, const QString &WindowType) {
    // The window type is tested before the names, since a file manager that draws the desktop
    // would otherwise be reported as one of its folder windows.
    if (WindowType == QLatin1String("_NET_WM_WINDOW_TYPE_DESKTOP"))
        return QStringLiteral("Progman");
    if (WindowType == QLatin1String("_NET_WM_WINDOW_TYPE_DOCK"))
        return QStringLiteral("Shell_TrayWnd");
    struct Mapping {
        const char *x11;
        const char *windows;
    };
    static const Mapping kMappings[] = {
        {"nautilus", "CabinetWClass"},          {"org.gnome.nautilus", "CabinetWClass"},
        {"thunar", "CabinetWClass"},            {"pcmanfm", "CabinetWClass"},
        {"pcmanfm-qt", "CabinetWClass"},        {"caja", "CabinetWClass"},
        {"nemo", "CabinetWClass"},              {"dolphin", "CabinetWClass"},
        {"epiphany", "IEFrame"},                {"org.gnome.epiphany", "IEFrame"},
        {"konqueror", "IEFrame"},               {"falkon", "IEFrame"},
        {"firefox", "MozillaWindowClass"},      {"firefox-esr", "MozillaWindowClass"},
        {"iceweasel", "MozillaWindowClass"},    {"navigator", "MozillaWindowClass"},
        {"google-chrome", "Chrome_WidgetWin_0"}, {"chromium", "Chrome_WidgetWin_0"},
        {"chromium-browser", "Chrome_WidgetWin_0"}, {"opera", "Opera"},
    };
    // Class is tried before Instance, both without regard to case: Class "Firefox" with Instance
    // "Navigator" matches "firefox" in the first round. A pair found in no mapping comes back in
    // its own spelling, from Class when there is one.
    for (const QString &part : {Class, Instance}) {
        const QString lower = part.toLower();
        for (const Mapping &m : kMappings)
            if (lower == QLatin1String(m.x11))
                return QLatin1String(m.windows);
    }
    return Class.isEmpty() ? Instance : Class;
}

QString ProgramFolder() {
    const QString home = qEnvironmentVariable("ZYR_HOME");
    const QString dir = home.isEmpty() ? QCoreApplication::applicationDirPath() : home;
    // A relative ZYR_HOME is resolved against the current directory, so the result can change if
    // the process changes directory between calls.
    return QDir::cleanPath(QDir(dir).absolutePath());
}

bool DisplayReachable(const QString &aProgram, QString &aWhy) {
    // With either variable set, Qt may use something other than an X11 display, so DISPLAY says
    // nothing useful. aWhy is filled in only when the answer is false.
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return true;
    const QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty()) {
        aWhy = QStringLiteral("Aucun affichage n'est accessible (DISPLAY n'est pas défini) : ") + aProgram +
               QStringLiteral(" ne peut pas démarrer.");
        return false;
    }
    // A local display ":N" listens on its socket; a remote one is tried by Qt.
    if (display.startsWith(QLatin1Char(':'))) {
        // The screen part is cut off, as the socket is named by display alone: ":0.1" gives "0",
        // hence /tmp/.X11-unix/X0.
        const QString number = display.mid(1).section(QLatin1Char('.'), 0, 0);
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X") + number)) {
            aWhy = QStringLiteral("L'affichage ") + display + QStringLiteral(" n'est pas accessible : ") + aProgram +
                   QStringLiteral(" ne peut pas démarrer.");
            return false;
        }
    }
    return true;
}

bool AccessibleForWriting(const QString &aPath) {
    const QByteArray path = QFile::encodeName(aPath);
    // A folder also needs the execute right, without which the entries inside cannot be reached.
    // access() judges by the real user id, not the effective one.
    const int mode = QFileInfo(aPath).isDir() ? (R_OK | W_OK | X_OK) : (R_OK | W_OK);
    return ::access(path.constData(), mode) == 0;
}

QString CurrentUserName() {
    const uid_t uid = ::geteuid();
    if (const passwd *pw = ::getpwuid(uid); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    // An account without a passwd entry, as can happen in a container, is named by its number.
    return QString::number(uid);
}

bool InstallQtFrench() {
    // Owned by the application: gone with it.
    static QPointer<QTranslator> installed;
    // The QPointer turns null when the application deletes the translator, so a later application
    // object in the same process gets a fresh one.
    if (installed)
        return true;
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QLocale(QLocale::French, QLocale::France), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        // Reached when the catalogue is missing or there is no application object; in the second
        // case the translator has no parent that would delete it.
        delete translator;
        return false;
    }
    installed = translator;
    return true;
}

namespace {
QLocale FrenchFrance() { return QLocale(QLocale::French, QLocale::France); }

// Qt 6 names the type of a folder, a drive or an unknown entry in its file
// dialogs under a context its French catalogue does not hold yet; the
// catalogue has the same words under the file dialog's context.
class TZYRFileTypeNames : public QTranslator {
public:
    // fQt is a private copy of Qt's catalogue that is not installed itself; it is only queried
    // through translate() under the other context.
    explicit TZYRFileTypeNames(QObject *aOwner) : QTranslator(aOwner) {
        fLoaded = fQt.load(FrenchFrance(), QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    }
    bool Loaded() const { return fLoaded; }
    bool isEmpty() const override { return !fLoaded; }
    QString translate(const char *aContext, const char *aSource, const char *aDisambiguation,
                      int aN) const override {
        // A null string makes Qt go on to the next installed translator, so other contexts are
        // left to the catalogues behind this one.
        if (!fLoaded || qstrcmp(aContext, "QAbstractFileIconProvider") != 0)
            return QString();
        return fQt.translate("QFileDialog", aSource, aDisambiguation, aN);
    }

private:
    QTranslator fQt;
    bool fLoaded = false;
};
} // namespace
// Puts French values in the environment, makes Qt read them, then restores what was there. Qt
// keeps what it read, while child processes started later inherit the machine's own settings. It
// has to run before anything else makes Qt read the system locale, and before other threads use
// the environment.
void FrenchRegion() {
    // Qt reads the machine's regional settings once, from LC_ALL first (and
    // its languages from LANGUAGE), when a locale first needs them.
    const char *const names[] = {"LC_ALL", "LANGUAGE"};
    QList<std::optional<QByteArray>> saved;
    // An unset variable is kept as nullopt, apart from one set to an empty text, so that the loop
    // at the end can restore either state exactly.
    for (const char *name : names)
        saved << (qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt);
    qputenv("LC_ALL", "fr_FR.UTF-8");
    qputenv("LANGUAGE", "fr_FR:fr");
    // These queries force the reading while the French values are in place; moved below the
    // restoring loop, they would pick up the machine's region.
    const QLocale system = QLocale::system();
    (void)system.uiLanguages();
    (void)system.dateTimeFormat(QLocale::ShortFormat);
    for (int i = 0; i < saved.size(); ++i) {
        if (saved.at(i))
            qputenv(names[i], *saved.at(i));
        else
            qunsetenv(names[i]);
    }
}

void SpeakFrench() {
    QLocale::setDefault(FrenchFrance());
    // Qt's own buttons and dialogs speak French too.
    InstallQtFrench();
    // Owned by the application: gone with it. Installed after Qt's catalogue,
    // it is asked first, and answers only for the names that one leaves out.
    static QPointer<TZYRFileTypeNames> names;
    // Without an application object only the default locale has been set by now; a later call made
    // once the application exists installs the translators.
    if (names || !QCoreApplication::instance())
        return;
    auto *t = new TZYRFileTypeNames(QCoreApplication::instance());
    if (!t->Loaded() || !QCoreApplication::installTranslator(t)) {
        delete t;
        return;
    }
    names = t;
}

bool IsWebAddress(const QString &Url) {
    const QUrl url(Url.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

// ------------------------------------------------------ plain answers

bool IZYRWindows::IsWindow(TZYRWindowHandle Window) {
    // These base versions serve implementations that do not override them. This one fetches the
    // whole list of top-level windows at each call, and the visibility and responding answers
    // below rest on it.
    return Window != 0 && TopLevelWindows().contains(Window);
}
bool IZYRWindows::IsVisible(TZYRWindowHandle Window) { return IsWindow(Window); }
void IZYRWindows::SetVisible(TZYRWindowHandle, bool, bool) {}
bool IZYRWindows::IsToolWindow(TZYRWindowHandle) { return false; }
bool IZYRWindows::IsAppWindow(TZYRWindowHandle) { return false; }
void IZYRWindows::SetToolWindow(TZYRWindowHandle) {}
bool IZYRWindows::IsResponding(TZYRWindowHandle Window, int) { return IsWindow(Window); }
QList<QImage> IZYRWindows::Icons(TZYRWindowHandle) { return {}; }
TZYRRect IZYRWindows::WindowRect(TZYRWindowHandle) { return {}; }
void IZYRWindows::MoveWindow(TZYRWindowHandle, const TZYRRect &, bool) {}
QSize IZYRWindows::ScreenSize() { return {}; }
bool IZYRWindows::AppBarNew(TZYRWindowHandle, quint32) { return false; }
void IZYRWindows::AppBarRemove(TZYRWindowHandle) {}
void IZYRWindows::AppBarQueryPos(TZYRWindowHandle, int, TZYRRect &) {}
void IZYRWindows::AppBarSetPos(TZYRWindowHandle, int, TZYRRect &) {}
void IZYRWindows::AppBarActivate(TZYRWindowHandle) {}
void IZYRWindows::AppBarWindowPosChanged(TZYRWindowHandle) {}
bool IZYRWindows::AppBarAlwaysOnTop() { return false; }
void IZYRWindows::SetTopmost(TZYRWindowHandle, bool) {}

bool IZYRProcesses::CanTerminate(quint32 ProcessId) { return Exists(ProcessId); }
// The timeout is ignored: this version looks once and returns at once, so an implementation able
// to wait must override it.
bool IZYRProcesses::WaitForExit(quint32 ProcessId, int) { return !Exists(ProcessId); }
bool IZYRProcesses::Modules(quint32, QStringList &Files) {
    // Cleared even on failure, so the caller does not take names left from an earlier call for an
    // answer.
    Files.clear();
    return false;
}
QStringList IZYRProcesses::CommandLine(quint32) { return {}; }
bool IZYRProcesses::Start(const QString &, const QStringList &) { return false; }

// --------------------------------------------------------------- processes

namespace {
// Guards the calls to kill(), where 0 means the caller's own process group and negative numbers
// mean groups or everyone: 4294967295 cast to pid_t would become -1, which signals every process
// the user may reach.
bool ValidPid(quint32 ProcessId) {
    return ProcessId != 0 && ProcessId <= quint32(std::numeric_limits<pid_t>::max());
}

// A process that has ended but was not yet collected by its parent is gone
// for every purpose here.
bool Running(quint32 ProcessId) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(ProcessId));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray stat = f.readAll();
    // The name stands in parentheses and may itself contain spaces or ")", so the last one is
    // sought: in "42 (a) b) S 1" the state is the "S" two places after it. A line too short to
    // hold a state counts as running.
    const qsizetype close = stat.lastIndexOf(')');
    return close < 0 || close + 2 >= stat.size() || (stat.at(close + 2) != 'Z' && stat.at(close + 2) != 'X');
}

class TLinuxProcesses final : public IZYRProcesses {
public:
    quint32 CurrentProcessId() override { return quint32(::getpid()); }
    bool Exists(quint32 ProcessId) override {
        return ProcessId != 0 && QFileInfo::exists(QStringLiteral("/proc/%1").arg(ProcessId));
    }
    QString Name(quint32 ProcessId) override {
        if (ProcessId == 0)
            return QString();
        QFile f(QStringLiteral("/proc/%1/comm").arg(ProcessId));
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        // The kernel ends the name with a line feed, which trimmed() removes, and cuts program
        // names to 15 bytes, so a long one comes back shortened.
        return QString::fromUtf8(f.readAll()).trimmed();
    }
    bool Terminate(quint32 ProcessId, bool Force) override {
        if (ProcessId == 0 || ProcessId > quint32(std::numeric_limits<pid_t>::max()))
            return false;
        // True means the signal was sent, not that the process has ended; WaitForExit tells that.
        // SIGTERM can be caught or ignored by the process, SIGKILL cannot.
        return ::kill(pid_t(ProcessId), Force ? SIGKILL : SIGTERM) == 0;
    }
    bool CanTerminate(quint32 ProcessId) override {
        // Signal 0 delivers nothing: the kernel only checks that the process exists and that this
        // user may signal it.
        return ValidPid(ProcessId) && ::kill(pid_t(ProcessId), 0) == 0;
    }
    bool WaitForExit(quint32 ProcessId, int TimeoutMs) override {
        // A number that cannot belong to a process counts as already ended.
        if (!ValidPid(ProcessId))
            return true;
#ifdef SYS_pidfd_open
        // The descriptor stays tied to this one process, even if its number is reused during the
        // wait, and becomes readable when the process ends.
        const int fd = int(::syscall(SYS_pidfd_open, pid_t(ProcessId), 0));
        if (fd >= 0) {
            pollfd p{fd, POLLIN, 0};
            int rc;
            // A negative timeout is raised to 0, because QDeadlineTimer takes -1 as no limit and
            // the wait could then last forever.
            QDeadlineTimer deadline(qMax(0, TimeoutMs));
            do {
                // The remaining time is taken anew in each round, so a signal that interrupts
                // poll() does not lengthen the wait.
                rc = ::poll(&p, 1, int(deadline.remainingTime()));
            } while (rc < 0 && errno == EINTR);
            ::close(fd);
            // poll() returns 0 at the deadline and a negative number on error; both are reported
            // as not ended.
            return rc > 0;
        }
        // ESRCH means there is no such process. Other errors, such as a kernel without this call,
        // lead to the polling loop below.
        if (errno == ESRCH)
            return true;
#endif
        // No process descriptors: look every 10 ms.
        QDeadlineTimer deadline(qMax(0, TimeoutMs));
        while (Running(ProcessId)) {
            if (deadline.hasExpired())
                return false;
            // The pause is held between 1 and 10 ms: with 3 ms left it sleeps 3, so the deadline
            // is not overrun by a full step, and the lower bound keeps the loop from spinning.
            QThread::msleep(quint64(qMin<qint64>(10, qMax<qint64>(1, deadline.remainingTime()))));
        }
        return true;
    }
    bool Modules(quint32 ProcessId, QStringList &Files) override {
        Files.clear();
        if (!ValidPid(ProcessId))
            return false;
        // The link cannot be read for a process of another user without the needed rights, nor for
        // a kernel thread; the target is then empty and the method fails.
        const QString program = QFileInfo(QStringLiteral("/proc/%1/exe").arg(ProcessId)).symLinkTarget();
        QFile maps(QStringLiteral("/proc/%1/maps").arg(ProcessId));
        if (program.isEmpty() || !maps.open(QIODevice::ReadOnly))
            return false;
        // The program goes in first, whatever its place in the map; the duplicate test below then
        // drops its own mappings, as well as the repeated segments of each library.
        Files.append(program);
        // "address perms offset dev inode path": the file-backed mappings.
        for (const QByteArray &line : maps.readAll().split('\n')) {
            // Only a path brings a space followed by a slash, so anonymous memory and names such
            // as "[heap]" are skipped. The rest of the line is taken whole, which keeps spaces
            // within a path.
            const qsizetype slash = line.indexOf(" /");
            if (slash < 0)
                continue;
            const QString path = QString::fromLocal8Bit(line.mid(slash + 1)).trimmed();
            if (!Files.contains(path))
                Files.append(path);
        }
        return true;
    }
    QStringList CommandLine(quint32 ProcessId) override {
        QStringList out;
        if (!ValidPid(ProcessId))
            return out;
        QFile f(QStringLiteral("/proc/%1/cmdline").arg(ProcessId));
        if (!f.open(QIODevice::ReadOnly))
            return out;
        // Arguments end with a NUL each.
        QByteArray all = f.readAll();
        // Only the last NUL is dropped, as split() would turn it into an extra empty argument:
        // "ls\0-l\0" gives "ls" and "-l". Empty arguments in the middle are kept.
        if (all.endsWith('\0'))
            all.chop(1);
        // Kernel threads have an empty command line; split() would make one empty argument of it.
        if (all.isEmpty())
            return out;
        for (const QByteArray &arg : all.split('\0'))
            out.append(QString::fromLocal8Bit(arg));
        return out;
    }
    bool Start(const QString &Program, const QStringList &Arguments) override;
};

// A program found on the search path, by absolute path; empty when absent.
QString FindProgram(const QString &Name) {
    return QStandardPaths::findExecutable(Name);
}

// ------------------------------------------------------------------- power

// Linux has no per-process privileges to switch on: the session manager
// decides whether the user may reboot or power off. As on the original's
// platforms without privileges, adjusting one succeeds.
class TLinuxPower final : public IZYRPower {
public:
    bool SetPrivilege(const QString &Name, bool Enable) override { return !Name.isEmpty(); }
    bool ExitSystem(quint8 Flags) override {
        QString program;
        QStringList args;
        // Any one of these three flags selects systemctl, and a plain EWX_SHUTDOWN powers the
        // machine off. Flags with none of them end the session instead, where EWX_FORCE has no
        // effect.
        if (Flags & (EWX_SHUTDOWN | EWX_REBOOT | EWX_POWEROFF)) {
            program = FindProgram(QStringLiteral("systemctl"));
            // A reboot wins over a power-off, as on the original.
            args << ((Flags & EWX_REBOOT) ? QStringLiteral("reboot") : QStringLiteral("poweroff"));
            if (Flags & EWX_FORCE)
                args << QStringLiteral("--ignore-inhibitors");
        } else {
            program = FindProgram(QStringLiteral("loginctl"));
            // Only this desktop session ends; without a known session there
            // is nothing safe to log off (ending every session of the user
            // would reach further than asked).
            const QString session = qEnvironmentVariable("XDG_SESSION_ID");
            if (session.isEmpty())
                return false;
            args << QStringLiteral("terminate-session") << session;
        }
        if (program.isEmpty())
            return false;
        // Blocks until the tool has finished. A tool that cannot start or crashes gives a negative
        // number, so just a clean exit with code 0 counts as success.
        return QProcess::execute(program, args) == 0;
    }
};

// ------------------------------------------------------------------- shell

bool StartDetached(const QString &Program, const QStringList &Args) {
    // The empty test catches a failed FindProgram, whose result callers pass in directly. True
    // means the program was launched; its later outcome is not known here.
    return !Program.isEmpty() && QProcess::startDetached(Program, Args);
}

// Defined apart from its class because it needs the two helpers declared after it. A bare name is
// looked up on the search path, while an absolute path is used as given.
bool TLinuxProcesses::Start(const QString &Program, const QStringList &Arguments) {
    const QString path = QFileInfo(Program).isAbsolute() ? Program : FindProgram(Program);
    return !path.isEmpty() && QFileInfo(path).isExecutable() && StartDetached(path, Arguments);
}

// The desktop's "open" on Linux: a desktop-toggle command file toggles the
// desktop, a program file is started, any other existing file goes to the
// desktop's opener (xdg-open), and a command line names a program on the
// search path with its arguments.
class TLinuxShell final : public IZYRShell {
public:
    bool Open(const QString &Target) override {
        const QFileInfo info(Target);
        if (info.isFile()) {
            if (info.suffix().compare(QLatin1String("scf"), Qt::CaseInsensitive) == 0) {
                QFile f(Target);
                if (f.open(QIODevice::ReadOnly) && f.readAll().contains("Command=ToggleDesktop"))
                    return Windows().ToggleDesktop();
                // A command file of this type with any other content, or one that cannot be read,
                // is refused rather than handed to the desktop's opener.
                return false;
            }
            // This test comes before the opener, so a script with the execute right is run, not
            // shown in an editor.
            if (info.isExecutable())
                return StartDetached(info.absoluteFilePath(), {});
            return StartDetached(FindProgram(QStringLiteral("xdg-open")), {info.absoluteFilePath()});
        }
        // Quotes hold words together: the target "/opt/my app/run" in double quotes followed by -v
        // gives the program with its space and one argument.
        QStringList words = QProcess::splitCommand(Target);
        if (words.isEmpty())
            return false;
        const QString program = words.takeFirst();
        const QString path = QFileInfo(program).isAbsolute() ? program : FindProgram(program);
        if (path.isEmpty() || !QFileInfo(path).isExecutable())
            return false;
        return StartDetached(path, words);
    }
    bool OpenWebAddress(const QString &Url) override {
        if (!IsWebAddress(Url))
            return false;
        const QUrl url(Url.trimmed(), QUrl::StrictMode);
        // QDesktopServices needs a GUI application object; a console program goes through xdg-open
        // with the address fully encoded.
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            return QDesktopServices::openUrl(url);
        return StartDetached(FindProgram(QStringLiteral("xdg-open")), {url.toString(QUrl::FullyEncoded)});
    }
};

// ----------------------------------------------------------------- folders

// The original's folders on Linux: the system's own files live under /usr
// (the Windows folder), its programs in /usr/bin (the system folder), and
// programs installed apart from the system in /opt (Program Files). There is
// no folder of start-up shortcuts besides the autostart entries, which stand
// for the Run lists: the two start-up folders do not exist here.
class TLinuxFolders final : public IZYRFolders {
public:
    QString Folder(TZYRSystemFolder Which, QString &Error) override {
        QString path;
        switch (Which) {
        case sfWindows: path = QStringLiteral("/usr"); break;
        case sfSystem: path = QStringLiteral("/usr/bin"); break;
        case sfProgramFiles: path = QStringLiteral("/opt"); break;
        case sfCommonStartup:
        case sfUserStartup: break;
        }
        // The two start-up folders arrive here with an empty path and so get the same "no such
        // file" text as a folder missing on this machine. Error is emptied on success, so callers
        // may test it or the result.
        if (path.isEmpty() || !QFileInfo(path).isDir()) {
            Error = QString::fromLocal8Bit(std::strerror(ENOENT));
            return QString();
        }
        Error.clear();
        return path;
    }
};

// --------------------------------------------------------------- autostart

QString DesktopValue(const QStringList &Lines, const QString &Key) {
    bool inEntry = false;
    for (const QString &raw : Lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Only keys of the main group count: other groups, such as those for desktop actions,
            // may have a Name and an Exec of their own.
            inEntry = (line == QLatin1String("[Desktop Entry]"));
            continue;
        }
        if (!inEntry)
            continue;
        // The line is split at the first "=", so "Exec=env A=1 app" yields "env A=1 app". The
        // first matching key wins, and a missing key looks the same as an empty one.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && line.left(eq).trimmed() == Key)
            return line.mid(eq + 1).trimmed();
    }
    return QString();
}

// The Exec line of a desktop entry without its field codes (%f, %U, ...).
QString CommandFromExec(const QString &Exec) {
    QString out;
    // Reads "app %U 50%%" as "app  50%": the code %U vanishes with both its characters, the
    // doubled sign becomes one, and the blanks around the code stay. A single "%" at the very end
    // is copied.
    for (qsizetype i = 0; i < Exec.size(); ++i) {
        if (Exec.at(i) == QLatin1Char('%') && i + 1 < Exec.size()) {
            if (Exec.at(i + 1) == QLatin1Char('%'))
                out += QLatin1Char('%');
            ++i;
            continue;
        }
        out += Exec.at(i);
    }
    return out.trimmed();
}

// Treats each .desktop file as one entry, known by its file name without the extension. SetEntry
// and RemoveEntry build the path from that same name, so what Entries lists can be passed back to
// them; the Name key inside the file is written but not read.
class TXdgAutostart final : public IZYRAutostart {
public:
    TXdgAutostart(const QString &UserDir, const QString &SystemDir) : fUserDir(UserDir), fSystemDir(SystemDir) {}
    bool Entries(bool AllUsers, QList<TZYRAutostartEntry> &List) override {
        List.clear();
        const QDir dir(AllUsers ? fSystemDir : fUserDir);
        if (dir.path().isEmpty() || !dir.exists())
            return false;
        const QStringList files = dir.entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name);
        for (const QString &name : files) {
            QFile f(dir.filePath(name));
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
            // Hidden=true marks an entry as deleted by the desktop entry rules, so it is left out
            // just like a file without a command.
            if (DesktopValue(lines, QStringLiteral("Hidden")) == QLatin1String("true"))
                continue;
            const QString command = CommandFromExec(DesktopValue(lines, QStringLiteral("Exec")));
            // completeBaseName() cuts only the last extension: "my.tool.desktop" gives "my.tool",
            // which EntryPath turns back into the same file name.
            if (!command.isEmpty())
                List.append({QFileInfo(name).completeBaseName(), command});
        }
        return true;
    }
    bool SetEntry(bool AllUsers, const TZYRAutostartEntry &Entry) override {
        const QString path = EntryPath(AllUsers, Entry.Name);
        if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).path()))
            return false;
        // One line each: a line break inside would start a key of its own;
        // other blanks (a path with two spaces) stay as they are.
        const auto oneLine = [](QString Text) {
            Text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
            return Text.trimmed();
        };
        QString exec = oneLine(Entry.Command);
        // Doubling the sign keeps it from being taken for a field code; CommandFromExec undoes it,
        // so "50%" is stored as "50%%" and read back as "50%".
        exec.replace(QLatin1Char('%'), QLatin1String("%%"));
        // The text goes to a temporary file that replaces the old one at commit(), so a failure
        // leaves the former entry intact. The entry is rewritten whole: keys other than the three
        // below are not carried over.
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        // Both texts are filled in by one arg() call; with two chained calls, a "%2" inside the
        // name would be replaced by the command.
        const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n")
                                 .arg(oneLine(Entry.Name), exec);
        f.write(text.toUtf8());
        return f.commit();
    }
    bool RemoveEntry(bool AllUsers, const QString &Name) override {
        const QString path = EntryPath(AllUsers, Name);
        // Removing an entry that does not exist succeeds, since the wanted state is already there;
        // a name refused by EntryPath fails.
        return !path.isEmpty() && (!QFile::exists(path) || QFile::remove(path));
    }

private:
    // An empty result means refusal, and both callers turn it into false before touching the disk.
    QString EntryPath(bool AllUsers, const QString &Name) const {
        const QString dir = AllUsers ? fSystemDir : fUserDir;
        // The name becomes a file name: no separators, no way out of the folder.
        if (dir.isEmpty() || Name.isEmpty() || Name.contains(QLatin1Char('/')) || Name.startsWith(QLatin1Char('.')))
            return QString();
        return QDir(dir).filePath(Name + QStringLiteral(".desktop"));
    }
    QString fUserDir;
    QString fSystemDir;
};

// ------------------------------------------------------------ installation

template <class I>
class TSlot {
public:
    explicit TSlot(I *(*aFactory)()) : fFactory(aFactory) {}
    I &Get() {
        // The acquire load pairs with the release store in Install, so a thread that sees the
        // pointer also sees the object fully built.
        if (I *p = fInstalled.load(std::memory_order_acquire))
            return *p;
        // The lock lets the factory run once even when several threads ask together. The default
        // then lives as long as the slot, so references to it stay valid after another object is
        // installed.
        QMutexLocker lock(&fMutex);
        if (!fDefault)
            fDefault.reset(fFactory());
        return *fDefault;
    }
    // The slot does not own the installed object: the caller must keep it alive until it is
    // replaced and no reference obtained from Get is still in use.
    void Install(I *Value) { fInstalled.store(Value, std::memory_order_release); }

private:
    I *(*fFactory)();
    std::atomic<I *> fInstalled{nullptr};
    QMutex fMutex;
    std::unique_ptr<I> fDefault;
};

IZYRAutostart *CreateDefaultAutostart() {
    const QString user = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
    // Only the first listed folder is used: "/a:/b" gives "/a/autostart". The fallback here covers
    // a variable that is set but empty, which the default on the line above does not.
    const QString system = dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts).value(0, QStringLiteral("/etc/xdg"));
    // An unknown user folder is passed on empty rather than as "/autostart", so that EntryPath
    // refuses it.
    return CreateXdgAutostart(user.isEmpty() ? QString() : user + QStringLiteral("/autostart"),
                              system + QStringLiteral("/autostart"));
}

// Each slot is a local static, built at the first call and with thread-safe initialisation, so
// other files may use the services during their own static set-up without depending on link order.
TSlot<IZYRWindows> &WindowsSlot() { static TSlot<IZYRWindows> s(&CreateLinuxWindows); return s; }
TSlot<IZYRProcesses> &ProcessesSlot() { static TSlot<IZYRProcesses> s(&CreateLinuxProcesses); return s; }
TSlot<IZYRPower> &PowerSlot() { static TSlot<IZYRPower> s(&CreateLinuxPower); return s; }
TSlot<IZYRShell> &ShellSlot() { static TSlot<IZYRShell> s(&CreateLinuxShell); return s; }
TSlot<IZYRFolders> &FoldersSlot() { static TSlot<IZYRFolders> s(&CreateLinuxFolders); return s; }
TSlot<IZYRAutostart> &AutostartSlot() { static TSlot<IZYRAutostart> s(&CreateDefaultAutostart); return s; }
} // namespace

// These creators hand over a new object that the receiver must delete; a slot puts its own in a
// unique_ptr.
IZYRWindows *CreateLinuxWindows() { return new TZYRX11Windows(); }
IZYRProcesses *CreateLinuxProcesses() { return new TLinuxProcesses(); }
IZYRPower *CreateLinuxPower() { return new TLinuxPower(); }
IZYRShell *CreateLinuxShell() { return new TLinuxShell(); }
IZYRFolders *CreateLinuxFolders() { return new TLinuxFolders(); }
IZYRAutostart *CreateXdgAutostart(const QString &UserDir, const QString &SystemDir) {
    return new TXdgAutostart(UserDir, SystemDir);
}

// The reference belongs to the object current at the time of the call; fetch it again after an
// Install instead of storing it.
IZYRWindows &Windows() { return WindowsSlot().Get(); }
IZYRProcesses &Processes() { return ProcessesSlot().Get(); }
IZYRPower &Power() { return PowerSlot().Get(); }
IZYRShell &Shell() { return ShellSlot().Get(); }
IZYRFolders &Folders() { return FoldersSlot().Get(); }
IZYRAutostart &Autostart() { return AutostartSlot().Get(); }
void InstallWindows(IZYRWindows *Value) { WindowsSlot().Install(Value); }
void InstallProcesses(IZYRProcesses *Value) { ProcessesSlot().Install(Value); }
void InstallPower(IZYRPower *Value) { PowerSlot().Install(Value); }
void InstallShell(IZYRShell *Value) { ShellSlot().Install(Value); }
void InstallFolders(IZYRFolders *Value) { FoldersSlot().Install(Value); }
void InstallAutostart(IZYRAutostart *Value) { AutostartSlot().Install(Value); }
}
