/*
 * Answers modal dialogs from inside the event loop they run themselves. aRun blocks while a dialog
 * is open, but the timer still fires there and passes the active dialog to the matching callback.
 * The two helpers are meant for the file callback.
 */
#include "ZYRRealDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

void ZYRWithRealDialogs(const std::function<void()> &aRun, const std::function<void(QMessageBox *)> &aBox,
                        const std::function<void(QFileDialog *)> &aFiles) {
    QTimer poll;
    poll.setInterval(20);
    // A dialog that stays open is handed over again at each tick, so the callbacks must bear
    // repeated calls.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<QMessageBox *>(modal))
            aBox(box);
        else if (auto *files = qobject_cast<QFileDialog *>(modal))
            aFiles(files);
    });
    poll.start();
    aRun();
    poll.stop();
}

bool ZYRTypeFileName(QFileDialog *aFiles, const QString &aName) {
    auto *name = aFiles->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!name)
        return false;
    name->setText(aName);
    // Queued, so that the callback returns first; a question that accept opens is then met by a
    // later tick.
    QMetaObject::invokeMethod(aFiles, "accept", Qt::QueuedConnection);
    return true;
}

bool ZYRChooseFileType(QFileDialog *aFiles, const QString &aType) {
    auto *types = aFiles->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
    const int index = types ? types->findText(aType) : -1;
    if (index < 0)
        return false;
    types->setCurrentIndex(index);
    // setCurrentIndex does not emit the signals of a user's choice, so they are emitted by hand.
    emit types->activated(index);
    emit types->textActivated(aType);
    return aFiles->selectedNameFilter() == aType;
}
