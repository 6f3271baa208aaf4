/*
 * Builds, in order, what one workstation-connection test needs, and frees it in reverse.
 */
#include "ZYRClientRig.h"

#include <QFile>

namespace {
const QString c_LogName = QStringLiteral("err.lgf");
}

void TZYRClientRig::StartRig() {
    fRegistry.Reset();
    fPlatform = std::make_unique<TZYRFakePlatform>();
    fLogger = std::make_unique<TZYRErrorLogger>();
    // The folder outlives StopRig, so a second StartRig would otherwise find old entries.
    QFile::remove(fDir.filePath(c_LogName));
    fLogger->SetLogFile(fDir.filePath(c_LogName));
    fConsole = std::make_unique<TZYRRawConsole>();
    fClient = std::make_unique<TZYRClientConnection>();
    fClient->SetErrorLogger(fLogger.get());
    fClient->SetServerPort(fConsole->Port());
}

void TZYRClientRig::StopRig() {
    // The connection holds a raw pointer to the logger, so it goes first.
    fClient.reset();
    fConsole.reset();
    fLogger.reset();
    fPlatform.reset();
}

QString TZYRClientRig::Log() const {
    QFile f(fDir.filePath(c_LogName));
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}
