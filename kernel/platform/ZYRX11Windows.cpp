/*
 * Finds, inspects and steers the windows of other programs over an X11 connection whose libraries
 * are loaded at run time. A call typically locks fMutex, gets the one shared TX11 from Open, and
 * gives a neutral result (false, 0 or empty) when there is no display. TX11 holds the connection,
 * the resolved functions and the helpers that read properties or send messages to the root window,
 * where the window manager picks them up. Many changes are therefore only requests, carried out
 * later or not at all. Application bars also share fAppBars: a window must pass through AppBarNew
 * before its position can be queried or set.
 */
#include "ZYRX11Windows.h"

#include <QDeadlineTimer>
#include <QLibrary>
#include <QMutexLocker>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>

#include <QFile>
#include <QSysInfo>
#include <atomic>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

using ZYRPlatform::TZYRWindowHandle;

namespace {
// Requests on windows that vanished meanwhile raise BadWindow; the default
// handler would end the program.
int IgnoreXError(Display *, XErrorEvent *) { return 0; }
}

// Holds one connection and the Xlib entry points, resolved into members that bear the C functions'
// own names, so calls inside the struct go through these pointers and need no link-time dependency
// on libX11. The pointers may be used only after Load has returned true.
struct TZYRX11Windows::TX11 {
    QLibrary lib;
    Display *dpy = nullptr;
    Window root = 0;
    int screen = 0;

// decltype takes the pointer type from the X headers without referring to the function itself. A
// new Xlib function needs a line here and a matching one in Load, or its pointer stays null.
#define ZYR_X11_FN(name) decltype(&::name) name = nullptr
    ZYR_X11_FN(XOpenDisplay);
    ZYR_X11_FN(XCloseDisplay);
    ZYR_X11_FN(XDefaultScreen);
    ZYR_X11_FN(XRootWindow);
    ZYR_X11_FN(XInternAtom);
    ZYR_X11_FN(XGetAtomName);
    ZYR_X11_FN(XGetWindowProperty);
    ZYR_X11_FN(XFree);
    ZYR_X11_FN(XGetClassHint);
    ZYR_X11_FN(XQueryTree);
    ZYR_X11_FN(XSendEvent);
    ZYR_X11_FN(XFlush);
    ZYR_X11_FN(XSync);
    ZYR_X11_FN(XRaiseWindow);
    ZYR_X11_FN(XMapRaised);
    ZYR_X11_FN(XIconifyWindow);
    ZYR_X11_FN(XGetTransientForHint);
    ZYR_X11_FN(XQueryKeymap);
    ZYR_X11_FN(XKeysymToKeycode);
    ZYR_X11_FN(XSetErrorHandler);
    ZYR_X11_FN(XGetWindowAttributes);
    ZYR_X11_FN(XMapWindow);
    ZYR_X11_FN(XWithdrawWindow);
    ZYR_X11_FN(XChangeProperty);
    ZYR_X11_FN(XDeleteProperty);
    ZYR_X11_FN(XTranslateCoordinates);
    ZYR_X11_FN(XMoveResizeWindow);
    ZYR_X11_FN(XPending);
    ZYR_X11_FN(XNextEvent);
    ZYR_X11_FN(XSelectInput);
    ZYR_X11_FN(XConnectionNumber);
    ZYR_X11_FN(XDisplayString);
    // The X-Resource extension, when the server and the machine have it:
    // the process behind a client, as the server knows it.
    QLibrary resLib;
    ZYR_X11_FN(XResQueryExtension);
    ZYR_X11_FN(XResQueryClientIds);
    ZYR_X11_FN(XResGetClientPid);
    ZYR_X11_FN(XResClientIdsDestroy);
    // True only when the library, its four functions and the server's extension are all there;
    // otherwise ServerPid gives 0 and ProcessId falls back to window properties.
    bool hasRes = false;
#undef ZYR_X11_FN

    template <class F>
    bool Resolve(F &f, const char *name, QLibrary *from = nullptr) {
        // The cast is unchecked, so the name must belong to the function whose type F has. The
        // macro in Load derives both from one word.
        f = reinterpret_cast<F>((from ? from : &lib)->resolve(name));
        return f != nullptr;
    }

    // Resolves the functions first, then opens the display, then installs the error handler before
    // any request on a foreign window. A missing Xlib function or display fails the load; a
    // missing X-Resource library only leaves hasRes false.
    bool Load() {
        lib.setFileNameAndVersion(QStringLiteral("X11"), 6);
        if (!lib.load())
            return false;
#define ZYR_X11_RESOLVE(name) if (!Resolve(name, #name)) return false
        ZYR_X11_RESOLVE(XOpenDisplay);
        ZYR_X11_RESOLVE(XCloseDisplay);
        ZYR_X11_RESOLVE(XDefaultScreen);
        ZYR_X11_RESOLVE(XRootWindow);
        ZYR_X11_RESOLVE(XInternAtom);
        ZYR_X11_RESOLVE(XGetAtomName);
        ZYR_X11_RESOLVE(XGetWindowProperty);
        ZYR_X11_RESOLVE(XFree);
        ZYR_X11_RESOLVE(XGetClassHint);
        ZYR_X11_RESOLVE(XQueryTree);
        ZYR_X11_RESOLVE(XSendEvent);
        ZYR_X11_RESOLVE(XFlush);
        ZYR_X11_RESOLVE(XSync);
        ZYR_X11_RESOLVE(XRaiseWindow);
        ZYR_X11_RESOLVE(XMapRaised);
        ZYR_X11_RESOLVE(XIconifyWindow);
        ZYR_X11_RESOLVE(XGetTransientForHint);
        ZYR_X11_RESOLVE(XQueryKeymap);
        ZYR_X11_RESOLVE(XKeysymToKeycode);
        ZYR_X11_RESOLVE(XSetErrorHandler);
        ZYR_X11_RESOLVE(XGetWindowAttributes);
        ZYR_X11_RESOLVE(XMapWindow);
        ZYR_X11_RESOLVE(XWithdrawWindow);
        ZYR_X11_RESOLVE(XChangeProperty);
        ZYR_X11_RESOLVE(XDeleteProperty);
        ZYR_X11_RESOLVE(XTranslateCoordinates);
        ZYR_X11_RESOLVE(XMoveResizeWindow);
        ZYR_X11_RESOLVE(XPending);
        ZYR_X11_RESOLVE(XNextEvent);
        ZYR_X11_RESOLVE(XSelectInput);
        ZYR_X11_RESOLVE(XConnectionNumber);
        ZYR_X11_RESOLVE(XDisplayString);
#undef ZYR_X11_RESOLVE
        // XOpenDisplay(nullptr) takes the server's name from this variable, so there is nothing to
        // connect to without it.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return false;
        dpy = XOpenDisplay(nullptr);
        if (!dpy)
            return false;
        // Xlib keeps one handler for the whole process, so this one also covers the second
        // connection that IsResponding opens.
        XSetErrorHandler(&IgnoreXError);
        screen = XDefaultScreen(dpy);
        root = XRootWindow(dpy, screen);
        resLib.setFileNameAndVersion(QStringLiteral("XRes"), 1);
        if (resLib.load() && Resolve(XResQueryExtension, "XResQueryExtension", &resLib) &&
            Resolve(XResQueryClientIds, "XResQueryClientIds", &resLib) &&
            Resolve(XResGetClientPid, "XResGetClientPid", &resLib) &&
            Resolve(XResClientIdsDestroy, "XResClientIdsDestroy", &resLib)) {
            int event = 0, error = 0;
            hasRes = XResQueryExtension(dpy, &event, &error) != 0;
        }
        return true;
    }

    // The process of the client that created the window, as the server
    // knows it; 0 when it cannot tell (no extension, a remote client).
    quint32 ServerPid(Window w) {
        if (!hasRes)
            return 0;
        // Any resource of a client identifies that client to the server, so the window's own id
        // serves as the key.
        XResClientIdSpec spec{w, XRES_CLIENT_ID_PID_MASK};
        long count = 0;
        XResClientIdValue *ids = nullptr;
        if (XResQueryClientIds(dpy, 1, &spec, &count, &ids) != Success)
            return 0;
        quint32 pid = 0;
        // Stops at the first positive process id; entries that carry none are passed over.
        for (long i = 0; i < count && pid == 0; ++i) {
            const pid_t p = XResGetClientPid(&ids[i]);
            if (p > 0)
                pid = quint32(p);
        }
        // The list belongs to the caller once the query succeeds and is released even when no
        // process id was found.
        XResClientIdsDestroy(count, ids);
        return pid;
    }

    ~TX11() {
        // dpy is still null when Load gave up before connecting.
        if (dpy)
            XCloseDisplay(dpy);
    }

    // False makes the server create an atom it does not know yet, so a comparison never runs
    // against None merely because no program has used the name.
    Atom A(const char *name) { return XInternAtom(dpy, name, False); }

    // The items of a property (32-bit items as longs, 8-bit as bytes).
    QByteArray Property(Window w, Atom property, Atom type, int *format = nullptr, unsigned long *count = nullptr) {
        Atom actualType = 0;
        int actualFormat = 0;
        unsigned long items = 0, after = 0;
        unsigned char *data = nullptr;
        // The length counts 32-bit units, so at most 262144 bytes are fetched and a longer value
        // is cut there. On failure format and count stay untouched, which is why callers start
        // them at 0.
        if (XGetWindowProperty(dpy, w, property, 0, 65536, False, type, &actualType, &actualFormat, &items, &after,
                               &data) != Success || !data) {
            return QByteArray();
        }
        // Xlib hands out 32-bit items as C longs. Where a long has 8 bytes, three items take 24
        // bytes, not 12.
        const int unit = actualFormat == 32 ? int(sizeof(long)) : actualFormat / 8;
        QByteArray out(reinterpret_cast<const char *>(data), qsizetype(items) * unit);
        XFree(data);
        if (format)
            *format = actualFormat;
        if (count)
            *count = items;
        return out;
    }

    bool HasProperty(Window w, const char *property) {
        Atom actualType = 0;
        int actualFormat = 0;
        unsigned long items = 0, after = 0;
        unsigned char *data = nullptr;
        // A length of 0 fetches no data, only the type; None as the type means that the window has
        // no such property. This tells an empty property from a missing one, which Longs cannot.
        if (XGetWindowProperty(dpy, w, A(property), 0, 0, False, AnyPropertyType, &actualType, &actualFormat, &items,
                               &after, &data) != Success)
            return false;
        if (data)
            XFree(data);
        return actualType != None;
    }

    QList<unsigned long> Longs(Window w, const char *property, Atom type) {
        int format = 0;
        unsigned long count = 0;
        const QByteArray bytes = Property(w, A(property), type, &format, &count);
        QList<unsigned long> out;
        // Covers a missing property too, since format is then still 0. Reading 8-bit or 16-bit
        // data as longs would run past the end of the buffer.
        if (format != 32)
            return out;
        const long *items = reinterpret_cast<const long *>(bytes.constData());
        for (unsigned long i = 0; i < count; ++i)
            out.append(static_cast<unsigned long>(items[i]));
        return out;
    }

    void SetLongs(Window w, const char *property, Atom type, const QList<long> &items) {
        // Format 32 makes Xlib read an array of longs, whatever their size in memory, so the list
        // is passed as it is.
        XChangeProperty(dpy, w, A(property), type, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(items.constData()), int(items.size()));
    }

    bool Exists(Window w, XWindowAttributes *attributes = nullptr) {
        XWindowAttributes local{};
        // For a window that is gone the call returns 0, the error itself being swallowed by
        // IgnoreXError. The attributes are filled only when the result is true.
        return w != 0 && XGetWindowAttributes(dpy, w, attributes ? attributes : &local) != 0;
    }

    QSize Screen() {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(dpy, root, &attributes))
            return QSize();
        return QSize(attributes.width, attributes.height);
    }

    // Sends a message about w to the root window, under the event masks a window manager listens
    // on. True means that the event was sent, not that anyone acted on it. The flush is needed
    // because Xlib would otherwise keep the request in its buffer.
    bool SendToRoot(Window w, const char *message, long l0, long l1 = 0, long l2 = 0) {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = w;
        ev.xclient.message_type = A(message);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = l0;
        ev.xclient.data.l[1] = l1;
        ev.xclient.data.l[2] = l2;
        const Status ok = XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
        XFlush(dpy);
        return ok != 0;
    }
};

TZYRX11Windows::TZYRX11Windows() = default;
TZYRX11Windows::~TZYRX11Windows() = default;

// Connects on the first call and remembers the outcome: after a failure fTried stays set and later
// calls return null without another attempt. fTried and fX11 have no protection of their own, so
// callers hold fMutex.
TZYRX11Windows::TX11 *TZYRX11Windows::Open() {
    if (!fTried) {
        fTried = true;
        auto x = std::make_unique<TX11>();
        if (x->Load())
            fX11 = std::move(x);
    }
    return fX11.get();
}

bool TZYRX11Windows::HasDisplay() {
    QMutexLocker lock(&fMutex);
    return Open() != nullptr;
}

QList<TZYRWindowHandle> TZYRX11Windows::TopLevelWindows() {
    QMutexLocker lock(&fMutex);
    QList<TZYRWindowHandle> out;
    TX11 *x = Open();
    if (!x)
        return out;
    // The window manager's list, bottom first; top first is what callers get.
    // An empty list is the window manager's too: its own windows are no
    // top-level windows of programs.
    const QList<unsigned long> stacking = x->Longs(x->root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    // The second test keeps an empty list apart from a missing one. Only when the property does
    // not exist are the root's direct children used instead.
    if (!stacking.isEmpty() || x->HasProperty(x->root, "_NET_CLIENT_LIST_STACKING")) {
        for (auto it = stacking.crbegin(); it != stacking.crend(); ++it)
            out.append(*it);
        return out;
    }
    Window rootReturn = 0, parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (x->XQueryTree(x->dpy, x->root, &rootReturn, &parent, &children, &count) && children) {
        // XQueryTree also lists bottom first. Counting from count down to 1 and reading i - 1
        // keeps the unsigned index from wrapping below 0.
        for (unsigned int i = count; i > 0; --i)
            out.append(children[i - 1]);
        x->XFree(children);
    }
    return out;
}

bool TZYRX11Windows::ClassName(TZYRWindowHandle Window, QString &Name) {
    QMutexLocker lock(&fMutex);
    TX11 *x = Open();
    if (!x || Window == 0)
        return false;
    QString type;
    // A window may list several types in order of preference, so the first one is taken.
    const QList<unsigned long> types = x->Longs(Window, "_NET_WM_WINDOW_TYPE", XA_ATOM);
    if (!types.isEmpty()) {
        if (char *n = x->XGetAtomName(x->dpy, types.first())) {
            type = QString::fromLatin1(n);
            x->XFree(n);
        }
    }
    XClassHint hint{};
    QString instance, cls;
    // Both strings are allocated by Xlib and must be freed one by one, after they have been copied
    // into QStrings.
    if (x->XGetClassHint(x->dpy, Window, &hint)) {
        instance = QString::fromLocal8Bit(hint.res_name);
        cls = QString::fromLocal8Bit(hint.res_class);
        if (hint.res_name)
            x->XFree(hint.res_name);
        if (hint.res_class)
            x->XFree(hint.res_class);
    }
    Name = ZYRPlatform::WindowClassFromX11(instance, cls, type);
    return !Name.isEmpty();
}

QString TZYRX11Windows::Caption(TZYRWindowHandle Window) {
    QMutexLocker lock(&fMutex);
    TX11 *x = Open();
    if (!x || Window == 0)
        return QString();
    const QByteArray utf8 = x->Property(Window, x->A("_NET_WM_NAME"), x->A("UTF8_STRING"));
    // Without a UTF-8 title the older WM_NAME is read, whose STRING type is Latin-1 text.
    if (!utf8.isEmpty())
        return QString::fromUtf8(utf8);
    return QString::fromLatin1(x->Property(Window, XA_WM_NAME, XA_STRING));
}

namespace {
// True when the process runs on this machine under this user.
bool SameUser(quint32 Pid) {
    struct stat st {};
    // The owner of the /proc directory stands for the owner of the process. Ids 0 and 1 are turned
    // away before the lookup.
    return Pid > 1 && ::stat(QStringLiteral("/proc/%1").arg(Pid).toLocal8Bit().constData(), &st) == 0 &&
           st.st_uid == ::getuid();
}
}

quint32 TZYRX11Windows::ProcessId(TZYRWindowHandle Window) {
    QMutexLocker lock(&fMutex);
    TX11 *x = Open();
    if (!x || Window == 0 || !x->Exists(Window))
        return 0;
    // The server's answer comes first because a program can write anything into its own window
    // properties.
    if (const quint32 pid = x->ServerPid(Window))
        return pid;
    // The window's own word: believed only for a process of this user on
    // this machine.
    const QList<unsigned long> pid = x->Longs(Window, "_NET_WM_PID", XA_CARDINAL);
    // A larger value would not fit a positive pid_t.
    if (pid.isEmpty() || pid.first() > 0x7fffffffUL)
        return 0;
    const QByteArray machine = x->Property(Window, XA_WM_CLIENT_MACHINE, XA_STRING);
    // A process id from another machine could match an unrelated process here, so a differing host
    // name rejects it. A window that names no machine goes on to the user check.
    if (!machine.isEmpty() && QString::fromLatin1(machine).compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) != 0)
        return 0;
    return SameUser(quint32(pid.first())) ? quint32(pid.first()) : 0;
}

// X11 has no thread behind a window, so the process id stands in. The lock is taken inside
// ProcessId.
quint64 TZYRX11Windows::ThreadId(TZYRWindowHandle Window) {
    return ProcessId(Window);
}

TZYRWindowHandle TZYRX11Windows::Owner(TZYRWindowHandle Window) {
    QMutexLocker lock(&fMutex);
    TX11 *x = Open();
    if (!x || Window == 0)
        return 0;
    ::Window owner = 0;
    if (!x->XGetTransientForHint(x->dpy, Window, &owner))
        return 0;
    // A hint that points at the root window names no particular owner, so it counts as none.
    return owner == x->root ? 0 : owner;
}

TZYRWindowHandle TZYRX11Windows::DesktopWindow() {
    QMutexLocker lock(&fMutex);
    TX11 *x = Open();
    return x ? x->root : 0;
}

bool TZYRX11Windows::PostClose(TZYRWindowHandle Window) {
    QMutexLocker lock(&fMutex);
    TX11 *x = Open();
    if (!x || Window == 0)
        return false;
    // The window manager closes as its title bar does (source 2: a pager).
    return x->SendToRoot(Window, "_NET_CLOSE_WINDOW", CurrentTime, 2);
}

TZYRWindowHandle TZYRX11Windows::ForegroundWindow() {
    QMutexLocker lock(&fMutex);
    TX11 *x = Open();
    if (!x)
        return 0;
    // The property lives on the root window; a missing one and an empty one both give 0.
    const QList<unsigned long> active = x->Longs(x->root, "_NET_ACTIVE_WINDOW", XA_WINDOW);
    return active.isEmpty() ? 0 : active.first();
}

bool TZYRX11Windows::SetForegroundWindow(TZYRWindowHandle Window) {
    QMutexLocker lock(&fMutex);
    TX11 *x = Open();
    if (!x || Window == 0)
        return false;
    // Here the source (2, a pager) comes first and the time second, the reverse of
    // _NET_CLOSE_WINDOW in PostClose. Window managers tend to grant a pager's request where a
    // program's own might be refused as focus stealing.
    return x->SendToRoot(Window, "_NET_ACTIVE_WINDOW", 2, CurrentTime, 0);
}

void TZYRX11Windows::BringToTop(TZYRWindowHandle Window) {
    QMutexLocker lock(&fMutex);
    TX11 *x = Open();
    if (!x || Window == 0)
        return;
    x->XRaiseWindow(x->dpy, Window);
    // No event loop runs on this connection, so without the flush the request could wait in Xlib's
    // buffer until some later call.
    x->XFlush(x->dpy);
}

bool TZYRX11Windows::IsMinimized(TZYRWindowHandle Window) {
    QMutexLocker lock(&fMutex);
    TX11 *x = Open();
    if (!x || Window == 0)
        return false;
    const Atom hidden = x->A("_NET_WM_STATE_HIDDEN");
    // The state list is asked first; a window without the hidden state is then judged by the first
    // item of WM_STATE, the older record of whether it is iconic.
    for (unsigned long a : x->Longs(Window, "_NET_WM_STATE", XA_ATOM))
        if (a == hidden)
            return true;
    const QList<unsigned long> state = x->Longs(Window, "WM_STATE", x->A("WM_STATE"));
    return !state.isEmpty() && state.first() == IconicState;
}

void TZYRX11Windows::Restore(TZYRWindowHandle Window) {
    QMutexLocker lock(&fMutex);
    TX11 *x = Open();
    if (!x || Window == 0)
        return;
    // Mapping is how a window leaves the iconic state under X11; this call also raises it.
    x->XMapRaised(x->dpy, Window);
    x->XFlush(x->dpy);
}

void TZYRX11Windows::Minimize(TZYRWindowHandle Window) {
    QMutexLocker lock(&fMutex);
    TX11 *x = Open();
    if (!x || Window == 0)
        return;
    x->XIconifyWindow(x->dpy, Window, x->screen);
    x->XFlush(x->dpy);
}

bool TZYRX11Windows::ToggleDesktop() {
    QMutexLocker lock(&fMutex);
    TX11 *x = Open();
    if (!x)
        return false;
    const QList<unsigned long> showing = x->Longs(x->root, "_NET_SHOWING_DESKTOP", XA_CARDINAL);
    // A missing property counts as not showing, so the first call asks for the desktop: absent or
    // 0 sends 1, any other value sends 0.
    const long next = (!showing.isEmpty() && showing.first() != 0) ? 0 : 1;
    return x->SendToRoot(x->root, "_NET_SHOWING_DESKTOP", next);
}

bool TZYRX11Windows::KeyDown(ZYRPlatform::TZYRKey Key) {
    QMutexLocker lock(&fMutex);
    TX11 *x = Open();
    if (!x)
        return false;
    KeySym left = 0, right = 0;
    switch (Key) {
    case ZYRPlatform::kControl: left = 0xffe3; right = 0xffe4; break; // Control_L, Control_R
    case ZYRPlatform::kShift: left = 0xffe1; right = 0xffe2; break;   // Shift_L, Shift_R
    case ZYRPlatform::kAlt: left = 0xffe9; right = 0xffea; break;     // Alt_L, Alt_R
    }
    char keys[32] = {};
    x->XQueryKeymap(x->dpy, keys);
    for (KeySym sym : {left, right}) {
        const KeyCode code = x->XKeysymToKeycode(x->dpy, sym);
        // The map has one bit for each of 256 key codes: code 37 is bit 5 of byte 4. Code 0 means
        // that the keyboard has no key for the symbol.
        if (code != 0 && (keys[code / 8] & (1 << (code % 8))))
            return true;
    }
    return false;
}

// Takes no lock and does not check x, so it is called with fMutex held and an open connection.
QList<unsigned long> TZYRX11Windows::Types(TX11 *x, TZYRWindowHandle Window) {
    return x->Longs(Window, "_NET_WM_WINDOW_TYPE", XA_ATOM);
}

bool TZYRX11Windows::IsWindow(TZYRWindowHandle Window) {
    QMutexLocker lock(&fMutex);
    TX11 *x = Open();
    if (!x || Window == 0)
        return false;
    XWindowAttributes attributes{};
    return x->XGetWindowAttributes(x->dpy, Window, &attributes) != 0;
}

bool TZYRX11Windows::IsVisible(TZYRWindowHandle Window) {
    QMutexLocker lock(&fMutex);
    TX11 *x = Open();
    if (!x || Window == 0)
        return false;
    XWindowAttributes attributes{};
    if (!x->XGetWindowAttributes(x->dpy, Window, &attributes))
        return false;
    // A window that is mapped inside an unmapped parent passes here too; SetVisible waits for the
    // stricter IsViewable.
    if (attributes.map_state != IsUnmapped)
        return true;
    // An iconified window is unmapped but still shown on the task bar.
    const QList<unsigned long> state = x->Longs(Window, "WM_STATE", x->A("WM_STATE"));
    return !state.isEmpty() && state.first() == IconicState;
}

void TZYRX11Windows::SetVisible(TZYRWindowHandle Window, bool Visible, bool Activate) {
    QMutexLocker lock(&fMutex);
    TX11 *x = Open();
    if (!x || Window == 0)
        return;
    if (!Visible)
        x->XWithdrawWindow(x->dpy, Window, x->screen);
    else if (Activate)
        x->XMapRaised(x->dpy, Window);
    else
        x->XMapWindow(x->dpy, Window);
    // Waits until the server has handled the request, so the loop below does not judge the state
    // from before it.
    x->XSync(x->dpy, False);
    if (!Visible)
        return;
    // A window manager shows the window in its own time: it is shown once
    // it is mapped and, where the window manager keeps a list, listed again.
    const QDeadlineTimer deadline(2000);
    // Looks again every 10 ms for at most two seconds, with fMutex held throughout, so other calls
    // on this object wait meanwhile.
    for (;;) {
        XWindowAttributes attributes{};
        const bool mapped =
            x->XGetWindowAttributes(x->dpy, Window, &attributes) != 0 && attributes.map_state == IsViewable;
        const QList<unsigned long> listed = x->Longs(x->root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
        // An empty list does not hold the wait up, because there may be no window manager that
        // keeps one. A window that has vanished ends the wait at once.
        if (!x->Exists(Window) || (mapped && (listed.isEmpty() || listed.contains(Window))) || deadline.hasExpired())
            return;
        QThread::msleep(10);
    }
}

bool TZYRX11Windows::IsToolWindow(TZYRWindowHandle Window) {
    QMutexLocker lock(&fMutex);
    TX11 *x = Open();
    if (!x || Window == 0)
        return false;
    // Being kept off the task bar is enough by itself; only without that state do the window types
    // decide, and there any listed type counts, not just the first.
    const Atom skip = x->A("_NET_WM_STATE_SKIP_TASKBAR");
    for (unsigned long a : x->Longs(Window, "_NET_WM_STATE", XA_ATOM))
        if (a == skip)
            return true;
    const Atom tools[] = {x->A("_NET_WM_WINDOW_TYPE_UTILITY"), x->A("_NET_WM_WINDOW_TYPE_TOOLBAR"),
                          x->A("_NET_WM_WINDOW_TYPE_MENU")};
    for (unsigned long a : Types(x, Window))
        for (Atom t : tools)
            if (a == t)
                return true;
    return false;
}

bool TZYRX11Windows::IsAppWindow(TZYRWindowHandle Window) {
    QMutexLocker lock(&fMutex);
    TX11 *x = Open();
    if (!x || Window == 0)
        return false;
    const QList<unsigned long> types = Types(x, Window);
    // Only the preferred type counts, so a window that sets no type at all is not reported as an
    // application window.
    return !types.isEmpty() && types.first() == x->A("_NET_WM_WINDOW_TYPE_NORMAL");
}

void TZYRX11Windows::SetToolWindow(TZYRWindowHandle Window) {
    QMutexLocker lock(&fMutex);
    TX11 *x = Open();
    if (!x || Window == 0)
        return;
    // _NET_WM_STATE_ADD (1) of the state that keeps it off the task bar.
    const long skip = long(x->A("_NET_WM_STATE_SKIP_TASKBAR"));
    x->SendToRoot(Window, "_NET_WM_STATE", 1, skip, 0);
}

// Sends the window a ping and waits up to TimeoutMs for the answer. A window that cannot be asked
// counts as responding; one that does not exist does not. The lock covers only the preparation, so
// a hung program does not block other callers for the length of the timeout.
bool TZYRX11Windows::IsResponding(TZYRWindowHandle Window, int TimeoutMs) {
    TX11 *x = nullptr;
    QByteArray displayName;
    {
        QMutexLocker lock(&fMutex);
        x = Open();
        if (!x || Window == 0 || !x->Exists(Window))
            return false;
        // Only a window that takes part in the window manager's ping can
        // be asked.
        bool pings = false;
        const Atom ping = x->A("_NET_WM_PING");
        for (unsigned long a : x->Longs(Window, "WM_PROTOCOLS", XA_ATOM))
            pings = pings || a == ping;
        if (!pings)
            return true;
        displayName = QByteArray(x->XDisplayString(x->dpy));
    }
    // The answer comes to the root window; a connection of its own hears it
    // without holding up the other requests meanwhile.
    Display *dpy = x->XOpenDisplay(displayName.constData());
    // Without a second connection the question cannot be put, which is no evidence against the
    // window.
    if (!dpy)
        return true;
    const ::Window root = x->XRootWindow(dpy, x->XDefaultScreen(dpy));
    const Atom protocols = x->XInternAtom(dpy, "WM_PROTOCOLS", False);
    const Atom ping = x->XInternAtom(dpy, "_NET_WM_PING", False);
    // Must come before the ping is sent, or a quick answer could pass before this connection
    // listens for it.
    x->XSelectInput(dpy, root, SubstructureNotifyMask);
    // The time stamp tells this request's answer from the window
    // manager's own pings.
    static std::atomic<long> serial{0x5A000000L};
    // The atomic increment gives simultaneous calls different stamps, so neither takes the other's
    // answer for its own.
    const long stamp = ++serial;
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = Window;
    ev.xclient.message_type = protocols;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = long(ping);
    ev.xclient.data.l[1] = stamp;
    ev.xclient.data.l[2] = long(Window);
    // With an empty event mask the server delivers the message to the client that created the
    // window, which is the one being tested.
    x->XSendEvent(dpy, Window, False, NoEventMask, &ev);
    x->XFlush(dpy);
    bool answered = false;
    const QDeadlineTimer deadline(qMax(0, TimeoutMs));
    while (!answered) {
        while (!answered && x->XPending(dpy) > 0) {
            XEvent in{};
            x->XNextEvent(dpy, &in);
            // Other programs' messages reach the root window too, so protocol, ping atom, stamp
            // and window must all match before the answer counts.
            answered = in.type == ClientMessage && in.xclient.message_type == protocols &&
                       in.xclient.format == 32 && Atom(in.xclient.data.l[0]) == ping &&
                       in.xclient.data.l[1] == stamp &&
                       TZYRWindowHandle(static_cast<unsigned long>(in.xclient.data.l[2])) == Window;
        }
        // The deadline is checked after the queue has been emptied, so an answer that is already
        // there counts even when time is up.
        if (answered || deadline.hasExpired())
            break;
        // Sleeps until data arrives or a slice ends: 250 ms left gives a slice of 100, 30 ms left
        // gives 30. The lower bound of 1 keeps a deadline that has just passed from reaching poll
        // as 0 or less.
        pollfd p{x->XConnectionNumber(dpy), POLLIN, 0};
        ::poll(&p, 1, int(qBound(qint64(1), deadline.remainingTime(), qint64(100))));
    }
    x->XCloseDisplay(dpy);
    return answered;
}

QList<QImage> TZYRX11Windows::Icons(TZYRWindowHandle Window) {
    QMutexLocker lock(&fMutex);
    QList<QImage> out;
    TX11 *x = Open();
    if (!x || Window == 0)
        return out;
    // Width, height, then width * height ARGB pixels, one per item; repeated.
    const QList<unsigned long> items = x->Longs(Window, "_NET_WM_ICON", XA_CARDINAL);
    qsizetype i = 0;
    while (i + 2 <= items.size()) {
        const unsigned long w = items.at(i), h = items.at(i + 1);
        i += 2;
        // An icon that is empty, wider or higher than 1024, or longer than the data that is left
        // ends the loop, and the images read so far are kept. The limit on both sides also keeps w
        // * h from overflowing. A 2 by 2 icon takes six items, so the next one starts at index 6.
        if (w == 0 || h == 0 || w > 1024 || h > 1024 || qsizetype(w * h) > items.size() - i)
            break;
        QImage image(int(w), int(h), QImage::Format_ARGB32);
        // Pixels are stored row by row, so column c of row y is item y * w + c. The cast keeps the
        // low 32 bits, which hold the colour.
        for (unsigned long y = 0; y < h; ++y)
            for (unsigned long c = 0; c < w; ++c)
                image.setPixel(int(c), int(y), quint32(items.at(i + qsizetype(y * w + c))));
        i += qsizetype(w * h);
        out.append(image);
    }
    return out;
}

// ------------------------------------------------------ application bars

namespace {
// The four widths of a strut, in the order of _NET_WM_STRUT.
enum { sLeft, sRight, sTop, sBottom };
}

ZYRPlatform::TZYRRect TZYRX11Windows::WindowRect(TZYRWindowHandle Window) {
    QMutexLocker lock(&fMutex);
    TX11 *x = Open();
    XWindowAttributes attributes{};
    if (!x || !x->Exists(Window, &attributes))
        return {};
    int left = 0, top = 0;
    ::Window child = 0;
    // The window's own x and y are relative to its parent, which is often the window manager's
    // frame, so its corner is translated to the root window.
    x->XTranslateCoordinates(x->dpy, Window, x->root, 0, 0, &left, &top, &child);
    // Right and bottom lie just outside the window: left 100 and width 300 give right 400.
    return {left, top, left + attributes.width, top + attributes.height};
}

void TZYRX11Windows::MoveWindow(TZYRWindowHandle Window, const ZYRPlatform::TZYRRect &Rect, bool) {
    QMutexLocker lock(&fMutex);
    TX11 *x = Open();
    // X11 rejects a size of 0, and a negative width would turn into a huge unsigned one.
    if (!x || Window == 0 || Rect.Width() <= 0 || Rect.Height() <= 0)
        return;
    x->XMoveResizeWindow(x->dpy, Window, Rect.Left, Rect.Top, unsigned(Rect.Width()), unsigned(Rect.Height()));
    x->XFlush(x->dpy);
}

QSize TZYRX11Windows::ScreenSize() {
    QMutexLocker lock(&fMutex);
    TX11 *x = Open();
    return x ? x->Screen() : QSize();
}

bool TZYRX11Windows::AppBarNew(TZYRWindowHandle Window, quint32) {
    QMutexLocker lock(&fMutex);
    TX11 *x = Open();
    XWindowAttributes attributes{};
    // A second registration of the same window is refused, so the withdraw and show sequence runs
    // once per registration.
    if (!x || fAppBars.contains(Window) || !x->Exists(Window, &attributes))
        return false;
    // A window manager reads the type when it takes the window on: a
    // window already shown is withdrawn and shown again as a dock. The
    // window manager clears the desktop of a window it lets go, so the
    // properties are set once it has (its WM_STATE is gone), within a
    // bound; the desktop is also asked of the window manager, for a window
    // it is taking on meanwhile.
    const bool shown = attributes.map_state != IsUnmapped;
    if (shown) {
        x->XWithdrawWindow(x->dpy, Window, x->screen);
        x->XSync(x->dpy, False);
        const QDeadlineTimer deadline(2000);
        // Runs with fMutex held for up to two seconds. If the window manager has not let go by
        // then, the properties are set all the same.
        while (!x->Longs(Window, "WM_STATE", x->A("WM_STATE")).isEmpty() && !deadline.hasExpired())
            QThread::msleep(10);
    }
    const long everyDesktop = 0xFFFFFFFFL;
    x->SetLongs(Window, "_NET_WM_WINDOW_TYPE", XA_ATOM, {long(x->A("_NET_WM_WINDOW_TYPE_DOCK"))});
    x->SetLongs(Window, "_NET_WM_DESKTOP", XA_CARDINAL, {everyDesktop});
    // A window that was hidden stays hidden; its type is in place for the moment when it is first
    // shown.
    if (shown)
        x->XMapWindow(x->dpy, Window);
    x->SendToRoot(Window, "_NET_WM_DESKTOP", everyDesktop, 2);
    fAppBars.insert(Window);
    return true;
}

void TZYRX11Windows::AppBarRemove(TZYRWindowHandle Window) {
    QMutexLocker lock(&fMutex);
    TX11 *x = Open();
    // The window leaves the set first, so a repeated call, or one for a window that was never
    // registered, changes nothing.
    if (!x || !fAppBars.remove(Window))
        return;
    // Both forms of the strut are written by AppBarSetPos, so both must go before the reserved
    // space is free again.
    x->XDeleteProperty(x->dpy, Window, x->A("_NET_WM_STRUT_PARTIAL"));
    x->XDeleteProperty(x->dpy, Window, x->A("_NET_WM_STRUT"));
    x->XFlush(x->dpy);
}

void TZYRX11Windows::AppBarQueryPos(TZYRWindowHandle Window, int Edge, ZYRPlatform::TZYRRect &Rect) {
    QMutexLocker lock(&fMutex);
    TX11 *x = Open();
    if (!x || !fAppBars.contains(Window))
        return;
    long held[4] = {0, 0, 0, 0};
    // Collects the widest strut on each side over the other windows. The bar itself is skipped, or
    // it would be pushed away by the space it already reserves.
    for (unsigned long other : x->Longs(x->root, "_NET_CLIENT_LIST", XA_WINDOW)) {
        if (other == Window)
            continue;
        QList<unsigned long> strut = x->Longs(other, "_NET_WM_STRUT_PARTIAL", XA_CARDINAL);
        // The first four items mean the same in both properties, so the short one can stand in
        // when the partial one is missing.
        if (strut.size() < 4)
            strut = x->Longs(other, "_NET_WM_STRUT", XA_CARDINAL);
        for (int i = 0; i < 4 && i < strut.size(); ++i)
            held[i] = qMax(held[i], long(strut.at(i)));
    }
    const QSize screen = x->Screen();
    // Moves only the side that touches the chosen edge, and only inwards: with 40 held at the
    // bottom of a 1080 high screen, a Bottom of 1080 becomes 1040. The opposite side stays, so the
    // rectangle can shrink.
    switch (Edge) {
    case ZYRPlatform::abeLeft: Rect.Left = qMax(Rect.Left, int(held[sLeft])); break;
    case ZYRPlatform::abeTop: Rect.Top = qMax(Rect.Top, int(held[sTop])); break;
    case ZYRPlatform::abeRight: Rect.Right = qMin(Rect.Right, screen.width() - int(held[sRight])); break;
    case ZYRPlatform::abeBottom: Rect.Bottom = qMin(Rect.Bottom, screen.height() - int(held[sBottom])); break;
    }
}

void TZYRX11Windows::AppBarSetPos(TZYRWindowHandle Window, int Edge, ZYRPlatform::TZYRRect &Rect) {
    QMutexLocker lock(&fMutex);
    TX11 *x = Open();
    if (!x || !fAppBars.contains(Window) || Rect.Width() <= 0 || Rect.Height() <= 0)
        return;
    const QSize screen = x->Screen();
    // Widths from each screen edge, then the start and end of the strip
    // along the edge: left, right (y), top, bottom (x).
    QList<long> strut(12, 0);
    // Rect ends just outside the bar, while a strut names the last pixel inside it, hence the - 1.
    const long firstY = Rect.Top, lastY = Rect.Bottom - 1, firstX = Rect.Left, lastX = Rect.Right - 1;
    // On a 1920 by 1080 screen a bottom bar from (0, 1040) to (1920, 1080) reserves 1080 - 1040 =
    // 40, from x 0 to 1919. An unknown edge returns before any property is written.
    switch (Edge) {
    case ZYRPlatform::abeLeft: strut[sLeft] = Rect.Right; strut[4] = firstY; strut[5] = lastY; break;
    case ZYRPlatform::abeRight: strut[sRight] = screen.width() - Rect.Left; strut[6] = firstY; strut[7] = lastY; break;
    case ZYRPlatform::abeTop: strut[sTop] = Rect.Bottom; strut[8] = firstX; strut[9] = lastX; break;
    case ZYRPlatform::abeBottom: strut[sBottom] = screen.height() - Rect.Top; strut[10] = firstX; strut[11] = lastX; break;
    default: return;
    }
    // A rectangle beyond the screen edge would give negative numbers, which a cardinal property
    // cannot hold.
    for (long &v : strut)
        v = qMax(v, 0L);
    x->SetLongs(Window, "_NET_WM_STRUT_PARTIAL", XA_CARDINAL, strut);
    // Older window managers know only the four widths.
    x->SetLongs(Window, "_NET_WM_STRUT", XA_CARDINAL, strut.mid(0, 4));
    x->XFlush(x->dpy);
}

bool TZYRX11Windows::AppBarAlwaysOnTop() {
    QMutexLocker lock(&fMutex);
    // Reports only whether there is a display; no bar or window manager is consulted.
    return Open() != nullptr;
}

void TZYRX11Windows::SetTopmost(TZYRWindowHandle Window, bool Topmost) {
    QMutexLocker lock(&fMutex);
    TX11 *x = Open();
    if (!x || Window == 0)
        return;
    // _NET_WM_STATE_REMOVE (0) of one layer, _NET_WM_STATE_ADD (1) of the other.
    const long above = long(x->A("_NET_WM_STATE_ABOVE")), below = long(x->A("_NET_WM_STATE_BELOW"));
    // The opposite layer is taken off first, so the window does not end up asking to be above and
    // below at once. Topmost false therefore puts the window below the others, not back in the
    // normal layer.
    x->SendToRoot(Window, "_NET_WM_STATE", 0, Topmost ? below : above, 0);
    x->SendToRoot(Window, "_NET_WM_STATE", 1, Topmost ? above : below, 0);
}
