#include "ZYRKiller.h"
#include "ZYRClientConfig.h"
#include "ZYRFunctions.h"

#include <QMetaObject>

TZYRKiller::TZYRKiller(bool CreateSuspended) : QThread(nullptr) {
    fClientCfg = std::make_unique<TZYRClientConfig>(nullptr);
    fExclusionList[0] = GetLastDirectory(GetProgramFilesDir(QStringLiteral("Program Files"))).toUpper();
    fExclusionList[1] = GetLastDirectory(GetSystemDir(QStringLiteral("System"))).toUpper();
    fExclusionList[2] = GetLastDirectory(GetWindowsDir(QStringLiteral("Windows"))).toUpper();
    // Freed on the main thread once it has ended.
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    if (!CreateSuspended)
        start(QThread::NormalPriority);
}

TZYRKiller::~TZYRKiller() {
    wait();
    fClientCfg.reset();
}

void TZYRKiller::Execute() {
    try {
        // The object lives on the thread that created it (the main one):
        // the pass runs there while this thread waits.
        QMetaObject::invokeMethod(
            this,
            [this] {
                try {
                    Handler_Timer();
                } catch (...) {
                }
            },
            Qt::BlockingQueuedConnection);
    } catch (...) {
    }
}

void TZYRKiller::Handler_Timer() {}
