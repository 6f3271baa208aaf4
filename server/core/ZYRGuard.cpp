/*
 * Turns exceptions into error-log entries so that they stop here. Run wraps a handler's work and
 * ZYRNotifyGuarded a whole event delivery; both catch whatever is thrown, pass its text to Log and
 * return false. Log writes to the logger given to SetLogger or, without one, to the warning
 * output.
 */
#include "ZYRGuard.h"

#include <QDebug>

#include "ZYRErrorLogger.h"
#include "ZYRException.h"

namespace ZYRGuard {

namespace {
QPointer<TZYRErrorLogger> &LoggerRef() {
    // The QPointer reads null once the logger is destroyed, so Log falls back to the warning
    // output instead of calling a dead object.
    static QPointer<TZYRErrorLogger> logger;
    return logger;
}
} // namespace

void SetLogger(TZYRErrorLogger *aLogger) { LoggerRef() = aLogger; }
TZYRErrorLogger *Logger() { return LoggerRef(); }

QString ExceptionText(const std::exception &e) {
    if (const auto *z = dynamic_cast<const EZYRException *>(&e))
        return z->Message();
    return QString::fromLocal8Bit(e.what());
}

void Log(const QString &aMessage, const QString &aPlace, const QString &aAction, const QString &aUnit) {
    // Log runs in the catch blocks of noexcept functions, where an escaping exception would end
    // the program; a failure to log is therefore dropped.
    try {
        if (TZYRErrorLogger *logger = Logger()) {
            logger->LogError(aMessage, aUnit, aPlace, aAction);
            return;
        }
        qWarning().noquote() << aUnit + QLatin1Char(';') + aPlace + QLatin1Char(';') + aAction + QLatin1Char(';') +
                                    aMessage;
    } catch (...) {
    }
}

bool Run(const QString &aPlace, const std::function<void()> &aWork, const QString &aAction,
         const QString &aUnit) noexcept {
    try {
        aWork();
        return true;
    } catch (const std::exception &e) {
        Log(ExceptionText(e), aPlace, aAction, aUnit);
    } catch (...) {
        Log(QStringLiteral("Exception inconnue"), aPlace, aAction, aUnit);
    }
    return false;
}

} // namespace ZYRGuard

bool ZYRNotifyGuarded(const std::function<bool()> &aDeliver) noexcept {
    static const QString place = QStringLiteral("TFrmServer.ApplicationEventsException");
    try {
        return aDeliver();
    } catch (const std::exception &e) {
        ZYRGuard::Log(ZYRGuard::ExceptionText(e), place);
    } catch (...) {
        ZYRGuard::Log(QStringLiteral("Exception inconnue"), place);
    }
    // After an exception the delivery gives the same result as an event its receiver did not
    // handle.
    return false;
}

TZYRConsoleApplication::TZYRConsoleApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TZYRConsoleApplication::notify(QObject *aReceiver, QEvent *aEvent) {
    return ZYRNotifyGuarded([&]() { return QApplication::notify(aReceiver, aEvent); });
}
