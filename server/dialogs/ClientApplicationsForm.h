#pragma once
// The programs running on one workstation: the list the workstation sends
// (names with their window handles), refreshed every 10 s and on demand, and
// the closing of the chosen programs. Each entry keeps its program's window
// handle, so what is closed is what was selected, whatever list arrived
// meanwhile.
#include <QDialog>
#include <functional>

#include "ZYRConnectionsModel.h"

class QCheckBox;
class QListWidget;
class QPushButton;
class QTimer;

class TfrmClientApplications : public QDialog {
    Q_OBJECT
public:
    // The text shown once the close requests are sent (the console's
    // information box); none by default.
    using TInform = std::function<void(const QString &aCaption, const QString &aText)>;

    explicit TfrmClientApplications(QWidget *aOwner = nullptr);

    // The target workstation (its slot's current connection); asks it at
    // once for its list.
    void SetClient(TZYRServerClientConnection *aSlot);
    const TZYRConnectionTarget &Client() const { return fClient; }
    void SetInform(const TInform &aInform) { fInform = aInform; }

    QListWidget *ListBoxApplications() const { return fListBoxApplications; }
    QPushButton *ButtonRefresh() const { return fButtonRefresh; }
    QPushButton *ButtonCloseApplication() const { return fButtonCloseApplication; }
    QPushButton *ButtonQuit() const { return fButtonQuit; }
    QCheckBox *CheckBoxNotifyUser() const { return fCheckBoxNotifyUser; }
    QTimer *TimerRefresh() const { return fTimerRefresh; }

    // The handle text of an entry as the number sent to the workstation (0
    // when it is not a number).
    static quint32 HandleOf(const QString &aHandleText);

public slots:
    // A workstation sent its list: the entries are replaced when it is the
    // target's (the programs selected before stay selected).
    void ClientAppsListAvailable(TZYRServerClientConnection *aSlot);
    void ButtonRefreshClick();
    void ButtonCloseApplicationClick();

private:
    QListWidget *fListBoxApplications = nullptr;
    QPushButton *fButtonRefresh = nullptr;
    QPushButton *fButtonCloseApplication = nullptr;
    QPushButton *fButtonQuit = nullptr;
    QCheckBox *fCheckBoxNotifyUser = nullptr;
    QTimer *fTimerRefresh = nullptr;
    TZYRConnectionTarget fClient;
    TInform fInform;
};
