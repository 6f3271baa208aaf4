#pragma once
// "Envoyer un message": a short text for the user of one workstation (from
// the console), or for the console (from a workstation program). The text is
// one line of at most 255 characters.
#include <QDialog>
#include <QPointer>

#include "ZYRConnectionsModel.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TZYRClientConnection;

inline constexpr int c_MaxMessageLength = 255;

class TZYRUserSession;
// Who a session is for, as messages name them: "given name family name" of
// an account, the code of a ticket, nobody otherwise.
QString ZYRSessionHolder(const TZYRUserSession *aSession);

class TfrmSendMessage : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSendMessage(QWidget *aOwner = nullptr);

    // Sets the addressee from aTarget (a console slot, whose current
    // connection is kept, or a workstation connection) and shows the dialog
    // modally; "&Envoyer" sends the text to that target. Raises
    // "Paramètre incorrect: Object client invalide" for another target.
    int Show(QObject *aTarget);
    // The first part of Show: target and addressee, without showing.
    void Prepare(QObject *aTarget);

    QLabel *LabelDestinater() const { return fLabelDestinater; }
    QPlainTextEdit *MemoMessage() const { return fMemoMessage; }
    QPushButton *ButtonSend() const { return fButtonSend; }
    // The text as it is sent: the memo's one line (a message line of the
    // link carries no line break).
    QString MessageText() const;

protected:
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;

private slots:
    void ButtonSendClick();
    void MemoMessageChange();

private:
    QLabel *fLabelDestinater = nullptr;
    QPlainTextEdit *fMemoMessage = nullptr;
    QPushButton *fButtonSend = nullptr;
    QPushButton *fButtonCancel = nullptr;
    TZYRConnectionTarget fSlot;
    QPointer<TZYRClientConnection> fWorkstation;
    bool fEditing = false;
};
