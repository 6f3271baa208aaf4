#pragma once
// The answers a test gives to the console's messages. Creating a script
// installs it as the message layer's handler (ZYRMessages.h); destroying it
// puts the real widgets back. Each message takes the first queued answer;
// a message that finds no answer (or whose text does not hold the queued
// part) fails the running test and is answered by its escape button.
// Balloons are recorded and need no answer.
//
//   TZYRMessageScript script;
//   script.Expect(QStringLiteral("Souhaitez vous fermer"), QMessageBox::Yes);
//   script.Expect(QStringLiteral("Création de groupe"), QMessageBox::Ok, QStringLiteral("VIP")); // input box
//   ... drive the console ...
//   QVERIFY2(script.Done(), qPrintable(script.Report()));   // every answer used
//   QCOMPARE(script.Shown().last().Text, ...);
#include <QList>
#include <QMessageBox>
#include <QString>

#include "ZYRMessages.h"

class TZYRMessageScript {
public:
    TZYRMessageScript();
    ~TZYRMessageScript();
    TZYRMessageScript(const TZYRMessageScript &) = delete;
    TZYRMessageScript &operator=(const TZYRMessageScript &) = delete;

    // Queues the answer to the next message; aTextPart (when not empty)
    // must occur in its text or caption. aValue: the text typed or the
    // file chosen; aType: the type chosen in a save dialog.
    void Expect(const QString &aTextPart, QMessageBox::StandardButton aButton = QMessageBox::Ok,
                const QString &aValue = QString(), const QString &aType = QString());
    // Every message shown so far (balloons apart), in order.
    const QList<ZYRMessages::TZYRMessage> &Shown() const { return fShown; }
    const QList<ZYRMessages::TZYRMessage> &Balloons() const { return fBalloons; }
    // The texts shown so far, in order.
    QStringList Texts() const;
    // True when every queued answer was used and nothing unexpected came.
    bool Done() const { return fQueue.isEmpty() && fUnexpected.isEmpty(); }
    QString Report() const;
    void Clear();

private:
    struct TExpect {
        QString Part;
        ZYRMessages::TZYRAnswer Answer;
    };
    ZYRMessages::TZYRAnswer Answer(const ZYRMessages::TZYRMessage &aMessage);

    QList<TExpect> fQueue;
    QList<ZYRMessages::TZYRMessage> fShown;
    QList<ZYRMessages::TZYRMessage> fBalloons;
    QStringList fUnexpected;
};
