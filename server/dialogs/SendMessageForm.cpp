/*
 * Sends one short line of text to the other end of a connection, in either direction. Prepare
 * keeps the target in fSlot or in fWorkstation, never both, and Show then runs the dialog modally.
 * While the user types, MemoMessageChange holds the memo to one line, and ButtonSendClick passes
 * the text to the target that is set. The dialog survives its closing, so it can be prepared again
 * for another target.
 */
#include "SendMessageForm.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ZYRClientConnection.h"
#include "ZYRException.h"
#include "ZYRServerConnection.h"
#include "ZYRServerTimerSync.h"
#include "ZYRUserAccount.h"
#include "ZYRUserConnection.h"
#include "ZYRUserSession.h"
#include "ZYRUserTicket.h"

// The session type decides whether Account or Ticket is read, so a session must carry the object
// that its type announces. A null session or another type gives an empty text.
QString ZYRSessionHolder(const TZYRUserSession *aSession) {
    if (!aSession)
        return QString();
    switch (aSession->SessionType()) {
    case stAccount:
        return aSession->Account()->SecondName() + QLatin1Char(' ') + aSession->Account()->FirstName();
    case stTicket:
        return aSession->Ticket()->Code();
    default:
        return QString();
    }
}

TfrmSendMessage::TfrmSendMessage(QWidget *aOwner) : QDialog(aOwner, Qt::Tool) {
    setObjectName(QStringLiteral("frmSendMessage"));
    setWindowTitle(QStringLiteral("Envoyer un message"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout();
    auto *label = new QLabel(QStringLiteral("&Votre message pour :"), this);
    label->setObjectName(QStringLiteral("LabelMessage"));
    fLabelDestinater = new QLabel(this);
    fLabelDestinater->setObjectName(QStringLiteral("LabelDestinater"));
    // Names come from accounts and tickets: as plain text, a name holding "<b>" is shown as it is
    // and not taken for markup.
    fLabelDestinater->setTextFormat(Qt::PlainText);
    fLabelDestinater->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    top->addWidget(label);
    top->addWidget(fLabelDestinater, 1);
    layout->addLayout(top);
    fMemoMessage = new QPlainTextEdit(this);
    fMemoMessage->setObjectName(QStringLiteral("MemoMessage"));
    // Tab moves on to the buttons instead of putting a tab character in the message.
    fMemoMessage->setTabChangesFocus(true);
    // The memo takes no line break: Return reaches the default button.
    fMemoMessage->installEventFilter(this);
    label->setBuddy(fMemoMessage);
    layout->addWidget(fMemoMessage);
    auto *buttons = new QHBoxLayout();
    buttons->addStretch();
    fButtonSend = new QPushButton(QStringLiteral("&Envoyer"), this);
    fButtonSend->setObjectName(QStringLiteral("ButtonSend"));
    fButtonSend->setDefault(true);
    fButtonCancel = new QPushButton(QStringLiteral("&Annuler"), this);
    fButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    buttons->addWidget(fButtonSend);
    buttons->addWidget(fButtonCancel);
    layout->addLayout(buttons);
    connect(fButtonSend, &QPushButton::clicked, this, &TfrmSendMessage::ButtonSendClick);
    connect(fButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(fMemoMessage, &QPlainTextEdit::textChanged, this, &TfrmSendMessage::MemoMessageChange);
    resize(360, 160);
}

// Both targets are cleared before the type is tested, so a call that throws leaves no earlier
// addressee behind. A null aTarget fails both casts and throws as well.
void TfrmSendMessage::Prepare(QObject *aTarget) {
    fSlot = TZYRConnectionTarget();
    fWorkstation.clear();
    const TZYRUserSession *session = nullptr;
    if (auto *slot = dynamic_cast<TZYRServerClientConnection *>(aTarget)) {
        fSlot = TZYRConnectionTarget(slot);
        session = slot->UserConnection()->Session();
    } else if (auto *ws = dynamic_cast<TZYRClientConnection *>(aTarget)) {
        fWorkstation = ws;
        session = ws->UserConnection() ? ws->UserConnection()->Session() : nullptr;
    } else {
        throw EZYRException(QStringLiteral("Paramètre incorrect: Object client invalide"));
    }
    // Without a session the label is simply empty; the target is set all the same.
    fLabelDestinater->setText(ZYRSessionHolder(session).toUpper());
}

int TfrmSendMessage::Show(QObject *aTarget) {
    Prepare(aTarget);
    return exec();
}

// One line of at most 255 characters: line breaks become spaces, and what
// goes beyond the limit is cut.
void TfrmSendMessage::MemoMessageChange() {
    // setPlainText below emits textChanged again, and fEditing stops that inner call.
    if (fEditing)
        return;
    const QString text = fMemoMessage->toPlainText();
    QString clean = text;
    // The pair goes first so that it becomes one space: "a\r\nb" gives "a b", whereas replacing
    // the two characters singly would give two spaces.
    clean.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    clean.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    clean.replace(QChar::ParagraphSeparator, QLatin1Char(' ')).replace(QChar::LineSeparator, QLatin1Char(' '));
    // Cut after the replacements, so the limit applies to the text as it will be sent.
    clean.truncate(c_MaxMessageLength);
    // Text already in order is left untouched: setting it again would move the cursor and lose the
    // undo history on each key.
    if (clean == text)
        return;
    fEditing = true;
    fMemoMessage->setPlainText(clean);
    // setPlainText puts the cursor at the start, so it is moved to the end for typing to go on
    // there.
    QTextCursor cursor = fMemoMessage->textCursor();
    cursor.movePosition(QTextCursor::End);
    fMemoMessage->setTextCursor(cursor);
    fEditing = false;
}

// The memo would take Return as a line break. The key, from the main keyboard or the keypad,
// clicks the send button instead, and returning true keeps it from the memo.
bool TfrmSendMessage::eventFilter(QObject *aWatched, QEvent *aEvent) {
    if (aWatched == fMemoMessage && aEvent->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(aEvent)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            fButtonSend->click();
            return true;
        }
    }
    return QDialog::eventFilter(aWatched, aEvent);
}

QString TfrmSendMessage::MessageText() const { return fMemoMessage->toPlainText().left(c_MaxMessageLength); }

void TfrmSendMessage::ButtonSendClick() {
    const QString text = MessageText();
    // The target is looked up at the moment of sending, since a connection can go while the dialog
    // is open; fWorkstation, a QPointer, is null once its object is destroyed.
    if (TZYRServerClientConnection *slot = fSlot.Live())
        slot->SendClientMessage(text);
    else if (fWorkstation)
        fWorkstation->SendServerMessage(text);
    accept();
}
