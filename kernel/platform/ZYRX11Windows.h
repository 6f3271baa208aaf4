#pragma once
// Top-level windows of the X11 display, through libX11 loaded at run time
// (so that nothing needs a display to start). Without a display, or without
// libX11, there are no windows: lists are empty and every request fails.
// The window manager's EWMH properties give the active window, the stacking
// order, the process of a window and the desktop toggle.
//
// An application bar is a window of the dock type, on every desktop, whose
// _NET_WM_STRUT_PARTIAL tells the window manager the strip it holds: the
// window manager leaves that strip out of the work area (_NET_WORKAREA) of
// the other windows, and gives it back when the strut goes. There is no
// shell to send notifications: a bar gets none.
#include "ZYRPlatform.h"

#include <QMutex>
#include <QSet>
#include <memory>

class TZYRX11Windows final : public ZYRPlatform::IZYRWindows {
public:
    TZYRX11Windows();
    ~TZYRX11Windows() override;
    bool HasDisplay();

    QList<ZYRPlatform::TZYRWindowHandle> TopLevelWindows() override;
    bool ClassName(ZYRPlatform::TZYRWindowHandle Window, QString &Name) override;
    QString Caption(ZYRPlatform::TZYRWindowHandle Window) override;
    // The process of the window's client as the server tells it (the
    // X-Resource extension); where it cannot, the window's _NET_WM_PID when
    // that names a process of this user and the window says it runs on
    // this machine.
    quint32 ProcessId(ZYRPlatform::TZYRWindowHandle Window) override;
    // X11 has no threads of windows: a window's "thread" is the process
    // that owns it.
    quint64 ThreadId(ZYRPlatform::TZYRWindowHandle Window) override;
    ZYRPlatform::TZYRWindowHandle Owner(ZYRPlatform::TZYRWindowHandle Window) override;
    ZYRPlatform::TZYRWindowHandle DesktopWindow() override;
    bool PostClose(ZYRPlatform::TZYRWindowHandle Window) override;
    ZYRPlatform::TZYRWindowHandle ForegroundWindow() override;
    bool SetForegroundWindow(ZYRPlatform::TZYRWindowHandle Window) override;
    void BringToTop(ZYRPlatform::TZYRWindowHandle Window) override;
    bool IsMinimized(ZYRPlatform::TZYRWindowHandle Window) override;
    void Restore(ZYRPlatform::TZYRWindowHandle Window) override;
    void Minimize(ZYRPlatform::TZYRWindowHandle Window) override;
    bool ToggleDesktop() override;
    bool KeyDown(ZYRPlatform::TZYRKey Key) override;
    bool IsWindow(ZYRPlatform::TZYRWindowHandle Window) override;
    bool IsVisible(ZYRPlatform::TZYRWindowHandle Window) override;
    // Hiding withdraws the window (the window manager drops it from its
    // list); showing maps it again and waits, within a bound, until the
    // window manager shows and lists it.
    void SetVisible(ZYRPlatform::TZYRWindowHandle Window, bool Visible, bool Activate) override;
    // Tool windows: utility, tool bar and menu windows, and windows kept off
    // the task bar; application windows: those that declare themselves
    // normal windows.
    bool IsToolWindow(ZYRPlatform::TZYRWindowHandle Window) override;
    bool IsAppWindow(ZYRPlatform::TZYRWindowHandle Window) override;
    void SetToolWindow(ZYRPlatform::TZYRWindowHandle Window) override;
    // A window that takes part in the window manager's ping (_NET_WM_PING
    // in its WM_PROTOCOLS) is pinged and must answer within TimeoutMs; any
    // other window that exists is taken as answering.
    bool IsResponding(ZYRPlatform::TZYRWindowHandle Window, int TimeoutMs) override;
    // The pictures of _NET_WM_ICON.
    QList<QImage> Icons(ZYRPlatform::TZYRWindowHandle Window) override;

    ZYRPlatform::TZYRRect WindowRect(ZYRPlatform::TZYRWindowHandle Window) override;
    // Repaint is not needed: the X server asks the window to draw itself.
    void MoveWindow(ZYRPlatform::TZYRWindowHandle Window, const ZYRPlatform::TZYRRect &Rect, bool Repaint) override;
    QSize ScreenSize() override;
    bool AppBarNew(ZYRPlatform::TZYRWindowHandle Window, quint32 CallbackMessage) override;
    void AppBarRemove(ZYRPlatform::TZYRWindowHandle Window) override;
    // The strips held are the struts of the other windows the window
    // manager lists.
    void AppBarQueryPos(ZYRPlatform::TZYRWindowHandle Window, int Edge, ZYRPlatform::TZYRRect &Rect) override;
    void AppBarSetPos(ZYRPlatform::TZYRWindowHandle Window, int Edge, ZYRPlatform::TZYRRect &Rect) override;
    // Window managers keep docks above the ordinary windows.
    bool AppBarAlwaysOnTop() override;
    void SetTopmost(ZYRPlatform::TZYRWindowHandle Window, bool Topmost) override;

private:
    struct TX11;
    QList<unsigned long> Types(TX11 *x, ZYRPlatform::TZYRWindowHandle Window);
    TX11 *Open();
    QMutex fMutex;
    std::unique_ptr<TX11> fX11;
    QSet<ZYRPlatform::TZYRWindowHandle> fAppBars;
    bool fTried = false;
};
