#pragma once
// The workstation's window killer: a one-shot worker thread that prepares
// its data (its own workstation settings store and the folders it leaves
// alone), runs one pass on the main thread, and ends. The pass takes no
// action. The thread frees itself when it ends; create it with new.
#include <QString>
#include <QThread>

#include <array>
#include <memory>

class TZYRClientConfig;

class TZYRKiller : public QThread {
    Q_OBJECT
public:
    // CreateSuspended: the thread waits for start().
    explicit TZYRKiller(bool CreateSuspended);
    ~TZYRKiller() override;

    TZYRClientConfig *ClientCfg() const { return fClientCfg.get(); }
    // The upper-cased last folder names of the program files folder, the
    // system folder and the Windows folder, in this order.
    const std::array<QString, 3> &ExclusionList() const { return fExclusionList; }

protected:
    void run() override { Execute(); }
    // Runs Handler_Timer once on the main thread; errors are swallowed.
    void Execute();
    void Handler_Timer();

private:
    std::unique_ptr<TZYRClientConfig> fClientCfg;
    std::array<QString, 3> fExclusionList;
};
