#pragma once
// The console's one guard: every slot, timer and menu handler runs inside
// it, and whatever it throws is written to the error log (message, unit,
// place, action) and goes no further: no exception crosses the event loop.
// TZYRConsoleApplication::notify is the last net for anything that slipped
// past (logged as the main window's application-events handler).
//
// How to use it:
//
//   // A handler connected through the guard (the usual way):
//   ZYRGuard::Connect(button, &QPushButton::clicked, this,
//                     QStringLiteral("TfrmServer.ButtonNewGroupClick"), [this] { ButtonNewGroupClick(); });
//   // A guarded block inside a handler, with the action word the error log
//   // records for that place ("Nothing" by default; "LOG-CONTINUE" where the
//   // work goes on after the entry):
//   ZYRGuard::Run(QStringLiteral("TfrmServer.TimerUpdateSessionsTimer"), [&] { ... },
//                 QStringLiteral("LOG-CONTINUE"));
//
// A handler that must show its failure to the user catches it itself (and
// shows it through ZYRMessages); the guard only logs. The log goes to the
// logger set by SetLogger (the console object's); without one the entry is
// written to the program's warning output.
#include <QApplication>
#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>

class TZYRErrorLogger;

namespace ZYRGuard {

inline const QString c_Unit = QStringLiteral("ServerForm");
inline const QString c_ActionNothing = QStringLiteral("Nothing");

void SetLogger(TZYRErrorLogger *aLogger);
TZYRErrorLogger *Logger();

// The text of an exception (the kernel's message unchanged).
QString ExceptionText(const std::exception &e);
void Log(const QString &aMessage, const QString &aPlace, const QString &aAction = c_ActionNothing,
         const QString &aUnit = c_Unit);

// Runs aWork; an exception is logged and swallowed. True when aWork ended
// normally.
bool Run(const QString &aPlace, const std::function<void()> &aWork, const QString &aAction = c_ActionNothing,
         const QString &aUnit = c_Unit) noexcept;

// Connects aSignal of aSender to aWork run inside the guard, in aContext
// (the connection goes with it). aWork takes the signal's arguments or none.
template <typename Sender, typename Signal, typename Work>
QMetaObject::Connection Connect(Sender *aSender, Signal aSignal, const QObject *aContext, const QString &aPlace,
                                Work aWork) {
    return QObject::connect(aSender, aSignal, aContext, [aPlace, aWork](auto &&...aArgs) {
        Run(aPlace, [&]() {
            if constexpr (std::is_invocable_v<Work, decltype(aArgs)...>)
                aWork(std::forward<decltype(aArgs)>(aArgs)...);
            else
                aWork();
        });
    });
}

} // namespace ZYRGuard

// The console's application: the last net of the guard.
class TZYRConsoleApplication : public QApplication {
public:
    TZYRConsoleApplication(int &argc, char **argv);
    bool notify(QObject *aReceiver, QEvent *aEvent) override;
};

// Runs a delivery with the last net: what escapes is logged with the place
// of the main window's application-events handler. The notify of any
// application (the tests' too) may call it.
bool ZYRNotifyGuarded(const std::function<bool()> &aDeliver) noexcept;
