// The workstation lock library's stand-in. The keyboard hook, the start
// menu lock and the task-switch lock have no counterpart that a program may
// take over on a Linux desktop without the user's session manager, so the
// entries only keep the state they are told, per process, and answer with
// it: nothing is grabbed or blocked. When ZYR_CLIENT_TRACE names a file,
// each call appends one line to it ("<entry> <arguments>"), so that callers
// can be checked.
#include <QFile>
#include <QString>

#include <atomic>

#define ZYR_CLIENT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::atomic<bool> gHookInstalled{false};
std::atomic<bool> gStartMenuEnabled{true};
std::atomic<bool> gTaskSwitchEnabled{true};

void Trace(const QString &Line) {
    const QString file = qEnvironmentVariable("ZYR_CLIENT_TRACE");
    if (file.isEmpty())
        return;
    QFile f(file);
    if (!f.open(QIODevice::Append | QIODevice::Text))
        return;
    f.write((Line + QLatin1Char('\n')).toUtf8());
}
} // namespace

// -1 as first argument installs the keyboard hook, 0 removes it; the second
// argument is reserved (always -1). The result is the hook's state
// afterwards (-1 installed, 0 not).
ZYR_CLIENT_EXPORT int LLKeyboardHookSetup(int Install, int Reserved) {
    Trace(QStringLiteral("LLKeyboardHookSetup %1 %2").arg(Install).arg(Reserved));
    gHookInstalled = (Install != 0);
    return gHookInstalled ? -1 : 0;
}

// -1 enables the start menu, 0 disables it.
ZYR_CLIENT_EXPORT void SetStartMenu(int Enable) {
    Trace(QStringLiteral("SetStartMenu %1").arg(Enable));
    gStartMenuEnabled = (Enable != 0);
}

// Non-zero while the start menu is enabled (the callers rely on this sense).
ZYR_CLIENT_EXPORT int StartMenuDisabled() {
    return gStartMenuEnabled ? -1 : 0;
}

// -1 enables task switching, 0 disables it.
ZYR_CLIENT_EXPORT void SetFastTaskSwitch(int Enable) {
    Trace(QStringLiteral("SetFastTaskSwitch %1").arg(Enable));
    gTaskSwitchEnabled = (Enable != 0);
}

// Non-zero while task switching is enabled.
ZYR_CLIENT_EXPORT int FastTaskSwitchDisabled() {
    return gTaskSwitchEnabled ? -1 : 0;
}
