#pragma once
// The about box: borderless, white, centred over the console, a picture
// filling it and the console's version. A click on the picture or Esc
// closes it. It holds a workstation-lockdown component with its default
// settings while it is open; without the lockdown library the box still
// shows, without that component (the failure is logged).
#include <QDialog>

class QLabel;
class TZYRLockWindows;
class TZYRVersionInfo;

class TfrmAboutServer : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAboutServer(QWidget *aParent = nullptr);
    ~TfrmAboutServer() override;

    QLabel *LabelVersion() const { return fLabelVersion; }
    TZYRLockWindows *LockWindows() const { return ZYRLockWindows; }

protected:
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;

private:
    QLabel *fImage;
    QLabel *fLabelVersion;
    TZYRVersionInfo *fVersionInfo;
    TZYRLockWindows *ZYRLockWindows = nullptr;
};
