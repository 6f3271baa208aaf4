#pragma once
// An X server (Xvfb) and a window manager (openbox) of a test's own, and the
// kernel's X11 windows installed on it. Tests that include this link X11.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "ZYRPlatform.h"
#include "ZYRX11Windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

// The X11 windows of Display (empty: no display), installed for the
// holder's lifetime.
class TX11Installed {
public:
    explicit TX11Installed(const QByteArray &Display) : fSaved(qgetenv("DISPLAY")) {
        if (Display.isEmpty())
            qunsetenv("DISPLAY");
        else
            qputenv("DISPLAY", Display);
        ZYRPlatform::InstallWindows(&fWindows);
    }
    ~TX11Installed() {
        ZYRPlatform::InstallWindows(nullptr);
        if (fSaved.isEmpty())
            qunsetenv("DISPLAY");
        else
            qputenv("DISPLAY", fSaved);
    }
    TZYRX11Windows fWindows;

private:
    QByteArray fSaved;
};

// An X server and a window manager of the test's own, both ended by their
// process ids when it goes.
class TXSession {
public:
    QString fName, fError;
    Display *fDpy = nullptr;
    Window fRoot = 0;
    int fDesktops = 0;

    // Config: the window manager's configuration file (rc.xml), empty for
    // its default one.
    bool Start(const QString &Xvfb, const QString &Wm, const QByteArray &Config = QByteArray()) {
        if (!Config.isEmpty()) {
            QDir(fHome.path()).mkpath(QStringLiteral("openbox"));
            QFile rc(fHome.filePath(QStringLiteral("openbox/rc.xml")));
            if (!rc.open(QIODevice::WriteOnly) || rc.write(Config) != Config.size())
                return Fail("cannot write the window manager's configuration");
        }
        // The server picks a free display and writes its number.
        fServer.start(Xvfb, {"-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"});
        if (!fServer.waitForStarted(30000))
            return Fail("Xvfb did not start");
        QByteArray out;
        QDeadlineTimer deadline(60000);
        while (!out.contains('\n') && !deadline.hasExpired() && fServer.state() == QProcess::Running) {
            fServer.waitForReadyRead(1000);
            out += fServer.readAllStandardOutput();
        }
        if (!out.contains('\n'))
            return Fail("Xvfb gave no display number");
        fName = QStringLiteral(":") + QString::fromLatin1(out.trimmed());
        fDpy = XOpenDisplay(fName.toLatin1().constData());
        if (!fDpy)
            return Fail("cannot open the display " + fName);
        fRoot = DefaultRootWindow(fDpy);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", fName);
        env.insert("HOME", fHome.path());
        env.insert("XDG_CONFIG_HOME", fHome.path());
        env.insert("XDG_CACHE_HOME", fHome.path());
        fWm.setProcessEnvironment(env);
        fWm.start(Wm, {});
        if (!fWm.waitForStarted(30000))
            return Fail("the window manager did not start");
        deadline = QDeadlineTimer(60000);
        while (WorkAreas().isEmpty() && !deadline.hasExpired())
            QTest::qWait(100);
        fDesktops = int(WorkAreas().size());
        if (fDesktops == 0)
            return Fail("the window manager published no work area");
        // The work area comes before the window manager takes windows on: a
        // window shown that early may stay unmapped. It is ready once it
        // manages a probe window, shown again each second until it does.
        const Window probe = XCreateSimpleWindow(fDpy, fRoot, 0, 0, 10, 10, 0, 0, 0);
        bool managed = false;
        deadline = QDeadlineTimer(60000);
        while (!managed && !deadline.hasExpired()) {
            XUnmapWindow(fDpy, probe);
            XMapWindow(fDpy, probe);
            XSync(fDpy, False);
            managed = QTest::qWaitFor([&] { return ClientList().contains(probe); }, 1000);
        }
        XDestroyWindow(fDpy, probe);
        XSync(fDpy, False);
        if (!managed)
            return Fail("the window manager took no window on");
        if (!QTest::qWaitFor([&] { return !ClientList().contains(probe); }, 30000))
            return Fail("the window manager kept a destroyed window");
        return true;
    }

    // The windows the window manager manages.
    QList<Window> ClientList() {
        QList<Window> out;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(fDpy, fRoot, XInternAtom(fDpy, "_NET_CLIENT_LIST", False), 0, 4096, False, XA_WINDOW,
                               &type, &format, &count, &after, &data) != Success || !data)
            return out;
        if (format == 32)
            for (unsigned long i = 0; i < count; ++i)
                out.append(reinterpret_cast<const Window *>(data)[i]);
        XFree(data);
        return out;
    }

    // The work area of each desktop.
    QList<ZYRPlatform::TZYRRect> WorkAreas() {
        QList<ZYRPlatform::TZYRRect> out;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(fDpy, fRoot, XInternAtom(fDpy, "_NET_WORKAREA", False), 0, 1024, False, XA_CARDINAL,
                               &type, &format, &count, &after, &data) != Success || !data)
            return out;
        const long *v = reinterpret_cast<const long *>(data);
        if (format == 32)
            for (unsigned long i = 0; i + 4 <= count; i += 4)
                out.append({int(v[i]), int(v[i + 1]), int(v[i] + v[i + 2]), int(v[i + 1] + v[i + 3])});
        XFree(data);
        return out;
    }

    // Rect on each desktop the window manager had at the start.
    QList<ZYRPlatform::TZYRRect> Every(const ZYRPlatform::TZYRRect &Rect) const {
        return QList<ZYRPlatform::TZYRRect>(fDesktops, Rect);
    }

    ~TXSession() {
        if (fDpy)
            XCloseDisplay(fDpy);
        for (QProcess *p : {&fWm, &fServer}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            p->terminate();
            if (!p->waitForFinished(30000)) {
                p->kill();
                p->waitForFinished(30000);
            }
        }
    }

private:
    bool Fail(const QString &Text) {
        fError = Text;
        return false;
    }

    QProcess fServer, fWm;
    QTemporaryDir fHome;
};
