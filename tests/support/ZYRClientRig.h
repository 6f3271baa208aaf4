#pragma once
// What a test of the workstation's end of the link stands on: a workstation
// connection aimed at a raw console on the loopback, the platform fake, a
// registry of the test's own and an error log in a temporary folder. A test
// class derives from it, calls StartRig from init() and StopRig from
// cleanup(), and sets the handlers it records itself.
#include <QString>
#include <QTemporaryDir>

#include <memory>

#include "ZYRClientConnection.h"
#include "ZYRErrorLogger.h"
#include "ZYRFakePlatform.h"
#include "ZYRRawConsole.h"
#include "ZYRTestRegistry.h"

class TZYRClientRig {
protected:
    QTemporaryDir fDir;
    TZYRTestRegistry fRegistry;
    std::unique_ptr<TZYRFakePlatform> fPlatform;
    std::unique_ptr<TZYRErrorLogger> fLogger;
    std::unique_ptr<TZYRRawConsole> fConsole;
    std::unique_ptr<TZYRClientConnection> fClient;

    // A fresh registry, platform fake, empty error log, console and a
    // workstation connection logging there and aimed at the console's port.
    void StartRig();
    // Frees them, the connection first.
    void StopRig();
    // What the error log holds so far.
    QString Log() const;
};
