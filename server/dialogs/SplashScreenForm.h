#pragma once
// The splash window shown while the console creates its forms: version,
// step text and a gauge of 20 steps. Its creation also decides whether this
// is the only console running: a lock file in the settings folder, held by
// the first console for its whole life (a lock left by a dead console is
// taken over).
#include <QLockFile>
#include <QStringList>
#include <QWidget>
#include <memory>

#include "ZYRConsole.h"

class QLabel;
class QProgressBar;
class TZYRVersionInfo;

class TfrmSplashScreen : public QWidget, public IZYRStartupProgress {
    Q_OBJECT
public:
    // aLockFile: the single-instance lock (empty: the settings folder's).
    explicit TfrmSplashScreen(const QString &aLockFile = QString(), QWidget *aParent = nullptr);
    ~TfrmSplashScreen() override;

    bool FirstInstance() const { return fFirstInstance; }
    // Hands the instance lock to whoever keeps it for the program's life.
    std::unique_ptr<QLockFile> TakeInstanceLock() { return std::move(fLock); }
    static QString DefaultLockFile();

    void StepText(const QString &aText) override;
    void StepDone(int aSteps = 1) override;
    void SetMaximum(int aMax);
    int Value() const;
    int Maximum() const;
    // Every text the step label showed, in order (empty texts apart).
    const QStringList &Texts() const { return fTexts; }
    QLabel *LabelVersion() const { return fLabelVersion; }

private:
    bool fFirstInstance = false;
    std::unique_ptr<QLockFile> fLock;
    TZYRVersionInfo *fVersionInfo;
    QLabel *fImageBg;
    QLabel *fLabelLoading;
    QLabel *fLabelLoadingDescription;
    QLabel *fLabelVersion;
    QProgressBar *fGauge;
    QStringList fTexts;
    int fCount = 0;
};
