#pragma once
// The console's one way to speak to its user: message boxes, message
// dialogs, input boxes, file dialogs, the print dialog, web addresses and
// tray balloons. Every text is shown as plain text (names typed on a
// workstation reach these boxes), so markup is never interpreted.
//
// How to use it from a page or a form:
//
//   using namespace ZYRMessages;
//   // A message box (the caption is the form's, usually c_Caption):
//   if (Box(this, QStringLiteral("Souhaitez vous ... ?"), c_Caption, miQuestion,
//           QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
//       return;
//   // A message dialog: the caption follows the kind ("Avertissement",
//   // "Erreur", "Information", "Confirmation"):
//   Dialog(this, QStringLiteral("Erreur d'identification"), miWarning);
//   QString name;
//   if (!InputQuery(this, QStringLiteral("Création de groupe"), QStringLiteral("Entrez ..."), name))
//       return;
//   const QString file = SaveFileName(this, QString(), dir, QStringLiteral("Fichiers base de données (*.mdb)"));
//   if (PrintDialog(this, &printer)) ...
//   OpenUrl(url);                      // through the platform's shell
//   Balloon(tray, title, text, miInformation, 5000);
//
// Tests install a handler (tests/support/ZYRMessageScript.h queues the
// answers and fails the test on any message it did not expect); without a
// handler the real widgets are shown. Nothing here is shown while a
// database transaction is open: callers commit first.
#include <QMessageBox>
#include <QString>
#include <functional>

class QPrinter;
class QSystemTrayIcon;
class QWidget;

namespace ZYRMessages {

// The caption of the console's message boxes.
inline const QString c_Caption = QStringLiteral("Varentis Zentora 2");
// The caption of some account and ticket boxes.
inline const QString c_ShortCaption = QStringLiteral("Zentora");

enum TZYRMsgKind { mkBox, mkDialog, mkInput, mkOpenFile, mkSaveFile, mkPrint, mkBalloon };
enum TZYRMsgIcon { miNone, miInformation, miWarning, miError, miQuestion };

// What the console asks. Value: the input box's default text, the file
// dialog's folder or file. Extra: the input box's prompt, the file dialog's
// filter.
struct TZYRMessage {
    TZYRMsgKind Kind = mkBox;
    QString Caption;
    QString Text;
    TZYRMsgIcon Icon = miNone;
    QMessageBox::StandardButtons Buttons = QMessageBox::Ok;
    QString Value;
    QString Extra;
    // A save dialog's default suffix ("txt"): added to a name typed without
    // one before the dialog checks whether the file exists.
    QString Suffix;
};

// What the user answered: the button (input boxes, file and print dialogs:
// Ok or Cancel) and the text typed or the file chosen.
struct TZYRAnswer {
    QMessageBox::StandardButton Button = QMessageBox::Cancel;
    QString Value;
    // A save dialog's type chosen (an entry of its filter); empty: the one
    // it opened on.
    QString Type;
};

using TZYRMessageHandler = std::function<TZYRAnswer(const TZYRMessage &)>;

// Replaces the real widgets by a handler (tests); an empty handler puts the
// widgets back.
void SetHandler(TZYRMessageHandler aHandler);
bool HasHandler();

// The caption a message dialog of this kind carries.
QString DialogCaption(TZYRMsgIcon aIcon);

// A message box: caption, icon and buttons as given. Closing the box
// without a button answers Cancel (or No when there is no Cancel).
QMessageBox::StandardButton Box(QWidget *aParent, const QString &aText, const QString &aCaption,
                                TZYRMsgIcon aIcon,
                                QMessageBox::StandardButtons aButtons = QMessageBox::Ok);
// A message dialog: the caption follows the kind.
QMessageBox::StandardButton Dialog(QWidget *aParent, const QString &aText, TZYRMsgIcon aIcon,
                                   QMessageBox::StandardButtons aButtons = QMessageBox::Ok);
// An input box; False (Value unchanged) when cancelled.
bool InputQuery(QWidget *aParent, const QString &aCaption, const QString &aPrompt, QString &aValue);
// File dialogs; the empty text when cancelled. aFilter in Qt's form
// ("Fichiers base de données (*.mdb)").
QString OpenFileName(QWidget *aParent, const QString &aCaption, const QString &aFolder, const QString &aFilter);
// aDefaultSuffix (without the dot): the dialog adds it to a name typed
// without a suffix, so the overwrite question is asked for the file that
// will really be written. aType (when given): the type the dialog opens on,
// an entry of aFilter, set to the type chosen; the file then bears the
// extension of that type (ZYRTypedFileName: "x.qrp" saved as a PDF is
// "x.qrp.pdf"), the name given back is that file's, and the question about
// an existing file, a message box of this layer, is about that file.
QString SaveFileName(QWidget *aParent, const QString &aCaption, const QString &aFile, const QString &aFilter,
                     const QString &aDefaultSuffix = QString(), QString *aType = nullptr);
// The print dialog over aPrinter; False when cancelled.
bool PrintDialog(QWidget *aParent, QPrinter *aPrinter);
// Opens a web address (http or https only) in the browser, through the
// platform's shell; False when refused.
bool OpenUrl(const QString &aUrl);
// A tray balloon. Without a tray (or without an icon) the balloon is
// written to the program's log output instead.
void Balloon(QSystemTrayIcon *aTray, const QString &aTitle, const QString &aText, TZYRMsgIcon aIcon,
             int aMilliseconds);

} // namespace ZYRMessages
