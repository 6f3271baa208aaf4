#pragma once
// Drives Qt's own modal dialogs (the message layer without a handler): while
// aRun runs, each message box shown modal is handed to aBox, which answers
// it, and each file dialog to aFiles.
#include <QFileDialog>
#include <QMessageBox>
#include <functional>

void ZYRWithRealDialogs(const std::function<void()> &aRun, const std::function<void(QMessageBox *)> &aBox,
                        const std::function<void(QFileDialog *)> &aFiles);
// Types aName in the file dialog's name field and accepts it, as a user
// would (the dialog then adds its suffix and asks about an existing file).
bool ZYRTypeFileName(QFileDialog *aFiles, const QString &aName);
// Picks aType (an entry of the dialog's filter) in its list of types, as a
// user would; false when the list does not hold it.
bool ZYRChooseFileType(QFileDialog *aFiles, const QString &aType);
