// The workstation lock library. On X11 the keyboard hook takes key
// combinations from the window manager while a lock is on:
//
//   task-switch lock   Alt+Tab, Alt+Shift+Tab
//   start-menu lock    Super (alone and with any other key), Ctrl+Esc,
//                      Alt+F1, Alt+F2
//
// Each combination is a passive grab of the keyboard on the root window,
// also with CapsLock and NumLock on, made through the X input extension
// (version 2) so that it comes before the window manager's own bindings of
// the same keys; without that extension, through the core protocol, which
// a window manager holding a combination refuses. The grabs are held while
// the hook is installed and the lock is on, and are released on unlock,
// when the hook is removed, and by the X server when this process ends (its
// connection closes). The keys taken are read and dropped.
//
// What X11 cannot block is not attempted: Ctrl+Alt+Del and the switch to a
// text console are the system's, below the X server.
//
// When ZYR_CLIENT_TRACE names a file, each call appends one line to it
// ("<entry> <arguments>"), so that callers can be checked.
#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSocketNotifier>
#include <QString>
#include <QThread>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <sys/socket.h>

#include <memory>
#include <vector>

#define ZYR_CLIENT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// A key combination: the key (0: any key) and its modifiers (AnyModifier:
// whatever modifiers are down).
struct TCombination {
    KeySym Key;
    unsigned int Modifiers;
};

const TCombination cTaskSwitch[] = {
    {XK_Tab, Mod1Mask},
    {XK_Tab, Mod1Mask | ShiftMask},
};

const TCombination cStartMenu[] = {
    {XK_Super_L, AnyModifier}, {XK_Super_R, AnyModifier}, {0, Mod4Mask},
    {XK_Escape, ControlMask},  {XK_F1, Mod1Mask},         {XK_F2, Mod1Mask},
};

int IgnoreXError(Display *, XErrorEvent *) { return 0; }

struct TState {
    QMutex Mutex;
    bool Hook = false;
    bool StartMenu = true;
    bool TaskSwitch = true;
    Display *Dpy = nullptr;
    bool Xi2 = false;
    std::unique_ptr<QSocketNotifier> Reader;
    // Grabs made: key code and the modifiers of each.
    std::vector<std::pair<int, unsigned int>> Grabs;
};

// Kept for the life of the process: its reader must not be torn down
// after the application is gone.
TState &State() {
    static TState *s = new TState;
    return *s;
}

void Trace(const QString &Line) {
    const QString file = qEnvironmentVariable("ZYR_CLIENT_TRACE");
    if (file.isEmpty())
        return;
    QFile f(file);
    if (!f.open(QIODevice::Append | QIODevice::Text))
        return;
    f.write((Line + QLatin1Char('\n')).toUtf8());
}

// True when the X server closed the connection (nothing may be asked of
// Xlib then: it would end the program).
bool ServerGone(Display *Dpy) {
    char byte = 0;
    const ssize_t n = ::recv(ConnectionNumber(Dpy), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0;
}

// Drops the events of the keys taken.
void Drain(TState &s) {
    if (!s.Dpy)
        return;
    if (ServerGone(s.Dpy)) {
        // The connection is dead: forget it (closing it would reach the
        // server again).
        s.Reader.reset();
        s.Dpy = nullptr;
        s.Grabs.clear();
        return;
    }
    while (XPending(s.Dpy) > 0) {
        XEvent ev;
        XNextEvent(s.Dpy, &ev);
    }
}

void Ungrab(TState &s) {
    if (!s.Dpy)
        return;
    const Window root = DefaultRootWindow(s.Dpy);
    for (const auto &[code, modifiers] : s.Grabs) {
        if (s.Xi2) {
            XIGrabModifiers m{int(modifiers), 0};
            XIUngrabKeycode(s.Dpy, XIAllMasterDevices, code, root, 1, &m);
        } else {
            XUngrabKey(s.Dpy, code, modifiers, root);
        }
    }
    s.Grabs.clear();
}

// The modifier variants of a combination: as given, with CapsLock, with
// NumLock and with both.
std::vector<unsigned int> Variants(Display *Dpy, unsigned int Modifiers) {
    if (Modifiers == AnyModifier)
        return {AnyModifier};
    unsigned int numLock = 0;
    const KeyCode numLockCode = XKeysymToKeycode(Dpy, XK_Num_Lock);
    if (XModifierKeymap *map = XGetModifierMapping(Dpy)) {
        for (int m = 0; m < 8; ++m)
            for (int k = 0; k < map->max_keypermod; ++k)
                if (numLockCode != 0 && map->modifiermap[m * map->max_keypermod + k] == numLockCode)
                    numLock = 1U << m;
        XFreeModifiermap(map);
    }
    std::vector<unsigned int> out{Modifiers, Modifiers | LockMask};
    if (numLock != 0) {
        out.push_back(Modifiers | numLock);
        out.push_back(Modifiers | numLock | LockMask);
    }
    return out;
}

void Grab(TState &s, const TCombination &c) {
    int code = 0;
    if (c.Key != 0) {
        code = XKeysymToKeycode(s.Dpy, c.Key);
        if (code == 0)
            return; // no such key on this keyboard
    } else if (!s.Xi2) {
        code = AnyKey;
    }
    const Window root = DefaultRootWindow(s.Dpy);
    for (unsigned int modifiers : Variants(s.Dpy, c.Modifiers)) {
        if (s.Xi2) {
            unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
            XISetMask(bits, XI_KeyPress);
            XISetMask(bits, XI_KeyRelease);
            XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
            const unsigned int m = modifiers == AnyModifier ? XIAnyModifier : modifiers;
            XIGrabModifiers grab{int(m), 0};
            XIGrabKeycode(s.Dpy, XIAllMasterDevices, code, root, XIGrabModeAsync, XIGrabModeAsync, False, &mask, 1,
                          &grab);
            if (grab.status == XIGrabSuccess)
                s.Grabs.emplace_back(code, m);
        } else {
            XGrabKey(s.Dpy, code, modifiers, root, False, GrabModeAsync, GrabModeAsync);
            s.Grabs.emplace_back(code, modifiers);
        }
    }
}

void CloseDisplay(TState &s) {
    s.Reader.reset();
    if (s.Dpy) {
        if (!ServerGone(s.Dpy))
            XCloseDisplay(s.Dpy);
        s.Dpy = nullptr;
    }
    s.Grabs.clear();
}

bool OpenDisplay(TState &s) {
    if (s.Dpy)
        return true;
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    s.Dpy = XOpenDisplay(nullptr);
    if (!s.Dpy)
        return false;
    int opcode = 0, event = 0, error = 0, major = 2, minor = 0;
    s.Xi2 = XQueryExtension(s.Dpy, "XInputExtension", &opcode, &event, &error) &&
            XIQueryVersion(s.Dpy, &major, &minor) == Success && major >= 2;
    // The keys taken arrive as events: read them as they come where this
    // thread runs an event loop, else at the next call.
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread()) {
        s.Reader = std::make_unique<QSocketNotifier>(ConnectionNumber(s.Dpy), QSocketNotifier::Read);
        QObject::connect(s.Reader.get(), &QSocketNotifier::activated, [] {
            TState &st = State();
            QMutexLocker lock(&st.Mutex);
            Drain(st);
        });
    }
    return true;
}

// Takes the combinations of the locks that are on, and only those.
void Apply(TState &s) {
    Drain(s);
    const bool taskSwitch = s.Hook && !s.TaskSwitch;
    const bool startMenu = s.Hook && !s.StartMenu;
    if (!taskSwitch && !startMenu) {
        CloseDisplay(s);
        return;
    }
    if (!OpenDisplay(s))
        return;
    const XErrorHandler previous = XSetErrorHandler(&IgnoreXError);
    Ungrab(s);
    if (taskSwitch)
        for (const TCombination &c : cTaskSwitch)
            Grab(s, c);
    if (startMenu)
        for (const TCombination &c : cStartMenu)
            Grab(s, c);
    XSync(s.Dpy, False);
    XSetErrorHandler(previous);
}
} // namespace

// -1 as first argument installs the keyboard hook, 0 removes it; the second
// argument is reserved (always -1). The result is the hook's state
// afterwards (-1 installed, 0 not).
ZYR_CLIENT_EXPORT int LLKeyboardHookSetup(int Install, int Reserved) {
    Trace(QStringLiteral("LLKeyboardHookSetup %1 %2").arg(Install).arg(Reserved));
    TState &s = State();
    QMutexLocker lock(&s.Mutex);
    s.Hook = (Install != 0);
    Apply(s);
    return s.Hook ? -1 : 0;
}

// -1 enables the start menu, 0 disables it.
ZYR_CLIENT_EXPORT void SetStartMenu(int Enable) {
    Trace(QStringLiteral("SetStartMenu %1").arg(Enable));
    TState &s = State();
    QMutexLocker lock(&s.Mutex);
    s.StartMenu = (Enable != 0);
    Apply(s);
}

// Non-zero while the start menu is enabled (the callers rely on this sense).
ZYR_CLIENT_EXPORT int StartMenuDisabled() {
    TState &s = State();
    QMutexLocker lock(&s.Mutex);
    return s.StartMenu ? -1 : 0;
}

// -1 enables task switching, 0 disables it.
ZYR_CLIENT_EXPORT void SetFastTaskSwitch(int Enable) {
    Trace(QStringLiteral("SetFastTaskSwitch %1").arg(Enable));
    TState &s = State();
    QMutexLocker lock(&s.Mutex);
    s.TaskSwitch = (Enable != 0);
    Apply(s);
}

// Non-zero while task switching is enabled.
ZYR_CLIENT_EXPORT int FastTaskSwitchDisabled() {
    TState &s = State();
    QMutexLocker lock(&s.Mutex);
    return s.TaskSwitch ? -1 : 0;
}
