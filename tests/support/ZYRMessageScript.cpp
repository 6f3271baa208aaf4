#include "ZYRMessageScript.h"

#include <QTest>

using namespace ZYRMessages;

TZYRMessageScript::TZYRMessageScript() {
    SetHandler([this](const TZYRMessage &aMessage) { return Answer(aMessage); });
}

TZYRMessageScript::~TZYRMessageScript() { SetHandler(nullptr); }

void TZYRMessageScript::Expect(const QString &aTextPart, QMessageBox::StandardButton aButton, const QString &aValue,
                               const QString &aType) {
    fQueue.append({aTextPart, {aButton, aValue, aType}});
}

QStringList TZYRMessageScript::Texts() const {
    QStringList texts;
    for (const TZYRMessage &m : fShown)
        texts << m.Text;
    return texts;
}

QString TZYRMessageScript::Report() const {
    QStringList lines;
    for (const QString &u : fUnexpected)
        lines << QStringLiteral("unexpected: ") + u;
    for (const TExpect &e : fQueue)
        lines << QStringLiteral("never shown: ") + e.Part;
    return lines.join(QLatin1Char('\n'));
}

void TZYRMessageScript::Clear() {
    fQueue.clear();
    fShown.clear();
    fBalloons.clear();
    fUnexpected.clear();
}

TZYRAnswer TZYRMessageScript::Answer(const TZYRMessage &aMessage) {
    if (aMessage.Kind == mkBalloon) {
        fBalloons.append(aMessage);
        return {};
    }
    fShown.append(aMessage);
    if (!fQueue.isEmpty()) {
        const TExpect e = fQueue.first();
        if (e.Part.isEmpty() || aMessage.Text.contains(e.Part) || aMessage.Caption.contains(e.Part)) {
            fQueue.removeFirst();
            return e.Answer;
        }
    }
    const QString what = aMessage.Caption + QStringLiteral(" / ") + aMessage.Text;
    fUnexpected << what;
    QTest::qFail(qPrintable(QStringLiteral("unexpected message: ") + what), __FILE__, __LINE__);
    TZYRAnswer escape;
    escape.Button = aMessage.Buttons.testFlag(QMessageBox::Cancel) ? QMessageBox::Cancel
                    : aMessage.Buttons.testFlag(QMessageBox::No)   ? QMessageBox::No
                                                                   : QMessageBox::Ok;
    return escape;
}
