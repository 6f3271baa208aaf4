/*
 * Puts the console's questions and notices to the user: message boxes, text input, file and print
 * dialogs, tray balloons. Each request first looks for a handler; when one is set, the request is
 * packed into a TZYRMessage and the handler's answer stands for the user's, with no dialog opened.
 * Otherwise the real dialog runs. The handler is shared by the whole program and looked up at each
 * request. Opening a web address does not consult it.
 */
#include "ZYRMessages.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QSystemTrayIcon>

#include "ZYRPlatform.h"
#include "ZYRReportPreview.h"

namespace ZYRMessages {

namespace {
TZYRMessageHandler &Handler() {
    static TZYRMessageHandler handler;
    return handler;
}

// Calls the handler without testing it, so callers check HasHandler first.
TZYRAnswer Ask(const TZYRMessage &aMessage) {
    // A copy: the handler may replace itself while it answers.
    const TZYRMessageHandler handler = Handler();
    return handler(aMessage);
}

QMessageBox::Icon BoxIcon(TZYRMsgIcon aIcon) {
    switch (aIcon) {
    case miInformation: return QMessageBox::Information;
    case miWarning: return QMessageBox::Warning;
    case miError: return QMessageBox::Critical;
    case miQuestion: return QMessageBox::Question;
    case miNone: break;
    }
    return QMessageBox::NoIcon;
}

// The answer when the box is closed without a button.
QMessageBox::StandardButton Escape(QMessageBox::StandardButtons aButtons) {
    // The least committing button wins: Yes, No and Cancel give Cancel; Yes and No give No; Ok
    // alone gives Ok. Yes is never returned: a set holding nothing but Yes gives Cancel, which the
    // caller must then expect.
    if (aButtons.testFlag(QMessageBox::Cancel))
        return QMessageBox::Cancel;
    if (aButtons.testFlag(QMessageBox::No))
        return QMessageBox::No;
    if (aButtons.testFlag(QMessageBox::Ok))
        return QMessageBox::Ok;
    return QMessageBox::Cancel;
}

QMessageBox::StandardButton ShowBox(QWidget *aParent, const QString &aText, const QString &aCaption,
                                    TZYRMsgIcon aIcon, QMessageBox::StandardButtons aButtons, TZYRMsgKind aKind) {
    // The kind lets the handler tell Box from Dialog, which otherwise differ only in where the
    // caption comes from.
    if (HasHandler())
        return Ask({aKind, aCaption, aText, aIcon, aButtons, QString(), QString(), QString()}).Button;
    QMessageBox box(BoxIcon(aIcon), aCaption, aText, aButtons, aParent);
    // Without this, QMessageBox guesses the format, and a text that looks like HTML would be
    // rendered instead of shown as written.
    box.setTextFormat(Qt::PlainText);
    box.setEscapeButton(Escape(aButtons));
    const int result = box.exec();
    const auto button = QMessageBox::StandardButton(result);
    // A result that is not among the offered buttons becomes the Escape answer, so an unusual end
    // of the box never passes for a Yes.
    return aButtons.testFlag(button) ? button : Escape(aButtons);
}
} // namespace

// Setting an empty handler brings the real dialogs back.
void SetHandler(TZYRMessageHandler aHandler) { Handler() = std::move(aHandler); }
bool HasHandler() { return bool(Handler()); }

QString DialogCaption(TZYRMsgIcon aIcon) {
    switch (aIcon) {
    case miWarning: return QStringLiteral("Avertissement");
    case miError: return QStringLiteral("Erreur");
    case miInformation: return QStringLiteral("Information");
    case miQuestion: return QStringLiteral("Confirmation");
    case miNone: break;
    }
    return QString();
}

QMessageBox::StandardButton Box(QWidget *aParent, const QString &aText, const QString &aCaption, TZYRMsgIcon aIcon,
                                QMessageBox::StandardButtons aButtons) {
    return ShowBox(aParent, aText, aCaption, aIcon, aButtons, mkBox);
}

QMessageBox::StandardButton Dialog(QWidget *aParent, const QString &aText, TZYRMsgIcon aIcon,
                                   QMessageBox::StandardButtons aButtons) {
    return ShowBox(aParent, aText, DialogCaption(aIcon), aIcon, aButtons, mkDialog);
}

// aValue goes in as the proposed text and is replaced only on acceptance; after false the caller
// still holds what it passed. An accepted empty text returns true, so callers test for it
// themselves.
bool InputQuery(QWidget *aParent, const QString &aCaption, const QString &aPrompt, QString &aValue) {
    if (HasHandler()) {
        const TZYRAnswer a =
            Ask({mkInput, aCaption, aPrompt, miNone, QMessageBox::Ok | QMessageBox::Cancel, aValue, aPrompt, QString()});
        if (a.Button != QMessageBox::Ok)
            return false;
        aValue = a.Value;
        return true;
    }
    QInputDialog dlg(aParent);
    dlg.setWindowTitle(aCaption);
    dlg.setLabelText(aPrompt);
    dlg.setTextValue(aValue);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    aValue = dlg.textValue();
    return true;
}

QString OpenFileName(QWidget *aParent, const QString &aCaption, const QString &aFolder, const QString &aFilter) {
    if (HasHandler()) {
        const TZYRAnswer a = Ask({mkOpenFile, aCaption, QString(), miNone, QMessageBox::Ok | QMessageBox::Cancel,
                                  aFolder, aFilter, QString()});
        // An empty name means cancelled, as it does with Qt's dialog below.
        return a.Button == QMessageBox::Ok ? a.Value : QString();
    }
    return QFileDialog::getOpenFileName(aParent, aCaption, aFolder, aFilter);
}

// With aType, the file type chosen settles the extension and is handed back through aType; without
// it, the name is completed from aDefaultSuffix, if there is one. Under a handler, *aType changes
// only when a name is returned. An empty result means that no file was chosen.
QString SaveFileName(QWidget *aParent, const QString &aCaption, const QString &aFile, const QString &aFilter,
                     const QString &aDefaultSuffix, QString *aType) {
    // The question about an existing file, when the dialog asks it.
    const auto replace = [&aCaption](QWidget *aOwner, const QString &aQuestion) {
        // Under a handler this question is a second request, of kind mkBox, and anything but Yes
        // counts as a refusal.
        if (HasHandler())
            return Box(aOwner, aQuestion, aCaption, miWarning, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
        return ZYRAskReplace(aOwner, aCaption, aQuestion);
    };
    if (HasHandler()) {
        // Goes round again only after a refused replacement. The handler then gets the same
        // request, so one that repeats both answers would never leave the loop.
        for (;;) {
            const TZYRAnswer a = Ask({mkSaveFile, aCaption, QString(), miNone, QMessageBox::Ok | QMessageBox::Cancel,
                                      aFile, aFilter, aDefaultSuffix});
            if (a.Button != QMessageBox::Ok || a.Value.isEmpty())
                return QString();
            // With the suffix "pdf", "sales" comes back as "sales.pdf", while "sales.txt" is
            // returned unchanged.
            if (!aType) {
                // The name as the dialog gives it back.
                if (!aDefaultSuffix.isEmpty() && QFileInfo(a.Value).suffix().isEmpty())
                    return a.Value + QLatin1Char('.') + aDefaultSuffix;
                return a.Value;
            }
            // An answer that names no type keeps the one the caller proposed.
            const QString type = a.Type.isEmpty() ? *aType : a.Type;
            // The answer stands for the name typed: the dialog asked about
            // that file, or about the name with the type's extension added
            // when it bore none. A name bearing another extension gets the
            // type's too; that file is asked about here.
            const QString written = ZYRTypedFileName(a.Value, type);
            // If "list.txt" becomes "list.txt.pdf" and that file exists, the question is asked;
            // "list" becoming "list.pdf" is not asked about here, nor is a name that comes back
            // unchanged.
            if (written != a.Value && !QFileInfo(a.Value).suffix().isEmpty() && QFileInfo::exists(written) &&
                !replace(aParent, ZYRReplaceQuestion(QFileInfo(written).fileName())))
                continue; // the dialog stays open
            *aType = type;
            return written;
        }
    }
    if (aType)
        return ZYRSaveFileName(aParent, aCaption, aFile, aFilter, *aType, QString(), replace);
    if (aDefaultSuffix.isEmpty())
        return QFileDialog::getSaveFileName(aParent, aCaption, aFile, aFilter);
    // ZYRSaveFileName needs a type to work on, but this caller asked for none, so the result is
    // dropped.
    QString type;
    return ZYRSaveFileName(aParent, aCaption, aFile, aFilter, type, aDefaultSuffix);
}

bool PrintDialog(QWidget *aParent, QPrinter *aPrinter) {
    if (HasHandler()) {
        const TZYRAnswer a = Ask({mkPrint, QString(), QString(), miNone, QMessageBox::Ok | QMessageBox::Cancel,
                                  QString(), QString(), QString()});
        // Ok without a file name accepts the print and leaves the printer's settings alone.
        if (a.Button == QMessageBox::Ok && !a.Value.isEmpty() && aPrinter) {
            // A test prints to the file it names.
            aPrinter->setOutputFormat(QPrinter::PdfFormat);
            aPrinter->setOutputFileName(a.Value);
        }
        return a.Button == QMessageBox::Ok;
    }
    // The dialog writes the user's choices into aPrinter itself, so after true the caller prints
    // with that same object.
    QPrintDialog dlg(aPrinter, aParent);
    return dlg.exec() == QDialog::Accepted;
}

bool OpenUrl(const QString &aUrl) {
    // Anything that is not a web address stops here and never reaches the shell; the caller sees
    // false.
    if (!ZYRPlatform::IsWebAddress(aUrl))
        return false;
    return ZYRPlatform::Shell().OpenWebAddress(aUrl);
}

void Balloon(QSystemTrayIcon *aTray, const QString &aTitle, const QString &aText, TZYRMsgIcon aIcon,
             int aMilliseconds) {
    if (HasHandler()) {
        // A balloon asks nothing, so the answer is ignored; the display time is not passed on.
        Ask({mkBalloon, aTitle, aText, aIcon, QMessageBox::NoButton, QString(), QString(), QString()});
        return;
    }
    // The null test must come first. Where no balloon can appear, the notice goes to the program's
    // information output instead of being lost.
    if (!aTray || !aTray->isVisible() || !QSystemTrayIcon::isSystemTrayAvailable() || !aTray->supportsMessages()) {
        qInfo().noquote() << aTitle + QStringLiteral(": ") + aText;
        return;
    }
    // miQuestion and miNone keep NoIcon, as the tray has no question icon.
    QSystemTrayIcon::MessageIcon icon = QSystemTrayIcon::NoIcon;
    switch (aIcon) {
    case miInformation: icon = QSystemTrayIcon::Information; break;
    case miWarning: icon = QSystemTrayIcon::Warning; break;
    case miError: icon = QSystemTrayIcon::Critical; break;
    default: break;
    }
    aTray->showMessage(aTitle, aText, icon, aMilliseconds);
}

} // namespace ZYRMessages
