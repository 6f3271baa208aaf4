// The set-up library. DoServerSetup runs the console's first-run set-up
// (ServerSetupDialog.h) when the program has a widget application, and
// returns at once otherwise; the other entries return at once. When ZYR_SETUP_TRACE
// names a file, each call appends one line to it ("<entry> <window>
// <executable>"), so that callers can be checked.
#include <QApplication>
#include <QFile>
#include <QString>

#include "ServerSetupDialog.h"

#define ZYR_SETUP_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
void Trace(const char *Entry, quintptr Window, const char16_t *ExeName) {
    const QString file = qEnvironmentVariable("ZYR_SETUP_TRACE");
    if (file.isEmpty())
        return;
    QFile f(file);
    if (!f.open(QIODevice::Append | QIODevice::Text))
        return;
    const QString exe = ExeName ? QString::fromUtf16(ExeName) : QString();
    f.write(QStringLiteral("%1 %2 %3\n").arg(QLatin1String(Entry)).arg(Window).arg(exe).toUtf8());
}
} // namespace

ZYR_SETUP_EXPORT void DoServerSetup(quintptr Window, const char16_t *ExeName) {
    Trace("DoServerSetup", Window, ExeName);
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        TfrmServerSetup::Run();
}

ZYR_SETUP_EXPORT void DoClientSetup(quintptr Window, const char16_t *ExeName) {
    Trace("DoClientSetup", Window, ExeName);
}

ZYR_SETUP_EXPORT void InstallServerConfigFR(quintptr Window, const char16_t *ExeName) {
    Trace("InstallServerConfigFR", Window, ExeName);
}
