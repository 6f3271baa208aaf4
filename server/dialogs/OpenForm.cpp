/*
 * Logs an operator in on the server before the main window is shown. Display shows the window and
 * runs FormShow, which resets the count of tries, runs the first set-up if it is needed and starts
 * listening for workstations. ButtonOkClick then checks the database, the name, the password and
 * the right to open the server, in that order, and on success copies the account into the console
 * and hides this window. Leaving, by button, Escape, window close or too many failures, goes
 * through ButtonCancelClick, which only emits CloseAsked; the result is read back from the
 * console's CloseConfirmed().
 */
#include "OpenForm.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLibrary>
#include <QLineEdit>
#include <QPushButton>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <memory>

#include "RecovePasswordForm.h"
#include "ZYRConsole.h"
#include "ZYRDataBase.h"
#include "ZYRErrorLogger.h"
#include "ZYRGroup.h"
#include "ZYRGuard.h"
#include "ZYRMessages.h"
#include "ZYRPlatform.h"
#include "ZYRServerConfig.h"
#include "ZYRServerConnection.h"
#include "ZYRSetupLib.h"
#include "ZYRSqlite.h"
#include "ZYRUserAccount.h"

using namespace ZYRMessages;

namespace {
const QString kPlace = QStringLiteral("TfrmOpen.");
const QString kUnit = QStringLiteral("OpenForm");
} // namespace

TfrmOpen::TfrmOpen(TZYRConsole *aConsole, QWidget *aMainWindow)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), fConsole(aConsole),
      fMainWindow(aMainWindow) {
    setObjectName(QStringLiteral("frmOpen"));
    setWindowTitle(QStringLiteral("Ouverture de session sur le serveur"));
    // Qt leaves this window out when it decides whether the last window has closed, so closing it
    // does not by itself quit the program.
    setAttribute(Qt::WA_QuitOnClose, false);

    fName = new QLineEdit(this);
    fName->setObjectName(QStringLiteral("LabeledEditAccountName"));
    fName->setMaxLength(20);
    fPassword = new QLineEdit(this);
    fPassword->setObjectName(QStringLiteral("LabeledEditAccountPassword"));
    fPassword->setMaxLength(20);
    fPassword->setEchoMode(QLineEdit::Password);
    fLostPassword = new QLabel(QStringLiteral("Mot de passe oublié ?"), this);
    fLostPassword->setObjectName(QStringLiteral("LabelLostPassword"));
    fLostPassword->setTextFormat(Qt::PlainText);
    fLostPassword->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal for plain text, so eventFilter supplies both the hover look
    // and the click.
    fLostPassword->installEventFilter(this);
    fOk = new QPushButton(QStringLiteral("&Ouvrir"), this);
    fOk->setObjectName(QStringLiteral("ButtonOk"));
    fOk->setDefault(true);
    fOk->setAutoDefault(true);
    fCancel = new QPushButton(QStringLiteral("&Fermer"), this);
    fCancel->setObjectName(QStringLiteral("ButtonCancel"));

    auto *form = new QFormLayout;
    auto *nameLabel = new QLabel(QStringLiteral("&Nom de compte :"), this);
    nameLabel->setBuddy(fName);
    auto *passwordLabel = new QLabel(QStringLiteral("&Mot de passe :"), this);
    passwordLabel->setBuddy(fPassword);
    form->addRow(nameLabel, fName);
    form->addRow(passwordLabel, fPassword);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(fLostPassword);
    buttons->addStretch();
    buttons->addWidget(fOk);
    buttons->addWidget(fCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setFixedSize(380, 130);
    // Must follow setFixedSize, since rect() gives the half size to subtract. On a 1920x1080
    // screen at the origin, (959, 539) minus (189, 64) puts the corner at (770, 475).
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());

    ZYRGuard::Connect(fOk, &QPushButton::clicked, this, kPlace + QStringLiteral("ButtonOkClick"),
                      [this]() { ButtonOkClick(); });
    ZYRGuard::Connect(fCancel, &QPushButton::clicked, this, kPlace + QStringLiteral("ButtonCancelClick"),
                      [this]() { ButtonCancelClick(); });
}

// FormShow is called from here and not from a show event, so a plain show() neither resets the
// count of tries nor starts listening. It comes last so that its messages appear over a visible
// window.
void TfrmOpen::Display() {
    show();
    raise();
    activateWindow();
    FormShow();
}

// The console's pending flag decides first, without touching the database. A database that is not
// open gives false, because whether it has accounts cannot be known; an open one needs the set-up
// when tblAccounts has no row.
bool TfrmOpen::NeedsFirstRun() const {
    if (fConsole->FirstRunPending())
        return true;
    TZYRDataBase *db = fConsole->DataBase();
    if (!db->Openned())
        return false;
    TZYRSqlStatement st(*db->ADOConnection(), QStringLiteral("SELECT Account_ID FROM tblAccounts LIMIT 1"));
    return !st.Next();
}

void TfrmOpen::FirstRun() {
    if (!NeedsFirstRun())
        return;
    // Set once the entry point is found and about to be called, even if it then throws. It stays
    // false when the library or its DoServerSetup is missing, and the console is then not ended
    // for lack of an account.
    bool ran = false;
    QLibrary lib(ZyrSetupLibraryFile());
    if (lib.load()) {
        using TProc = void (*)(quintptr, const char16_t *);
        if (const auto proc = reinterpret_cast<TProc>(lib.resolve("DoServerSetup"))) {
            // Kept in a named variable because utf16() points into the string, which must outlive
            // the call.
            const QString exe = QCoreApplication::applicationFilePath();
            ran = true;
            try {
                proc(0, reinterpret_cast<const char16_t *>(exe.utf16()));
            } catch (...) {
                // The wizard's failures are its own.
            }
        }
        lib.unload();
    }
    // Tried whether or not the set-up ran, and before NeedsFirstRun is asked again, since that
    // test can only count accounts in an open database.
    if (!fConsole->DataBase()->Openned())
        fConsole->ActionInitDatabaseExecute();
    if (!ran)
        return;
    if (NeedsFirstRun()) {
        // The set-up was left (Escape, "Annuler"): without it nobody can
        // log in, so the console ends as "&Fermer" ends it.
        ButtonCancelClick();
        return;
    }
    // The account the set-up just created is the one to log in with.
    TZYRDataBase *db = fConsole->DataBase();
    // A name already typed is kept; otherwise the account with the lowest Account_ID is proposed
    // and only the password remains to be entered.
    if (db->Openned() && fName->text().isEmpty()) {
        TZYRSqlStatement st(*db->ADOConnection(),
                            QStringLiteral("SELECT AccountName FROM tblAccounts ORDER BY Account_ID LIMIT 1"));
        if (st.Next()) {
            fName->setText(st.Text(0));
            fPassword->setFocus();
        }
    }
}

void TfrmOpen::FormShow() {
    // A new showing starts a new count of tries.
    fTryCount = 0;
    FirstRun();
    // FirstRun may have asked for the end of the console; listening must not start in that case.
    if (fConsole->CloseConfirmed())
        return; // the console ends
    TZYRServerConnection *sc = fConsole->ServerConnection();
    // Already listening from an earlier showing: opening again is not needed.
    if (sc->Active())
        return;
    try {
        sc->Open();
    } catch (const std::exception &e) {
        // The console goes on without workstations; the next showing tries again.
        const QString text = QStringLiteral("Le serveur n'a pas pu se mettre à l'écoute des connexions (port %1) :\r\n")
                                 .arg(sc->ServerPort()) +
                             ZYRGuard::ExceptionText(e);
        fConsole->ErrorLogger()->LogError(ZYRGuard::ExceptionText(e), kUnit, kPlace + QStringLiteral("FormShow"),
                                         QStringLiteral("LOG-CONTINUE"));
        Box(this, text, c_Caption, miWarning);
    }
}

// Counts a refused login after telling it. With a limit of c_MaxTries, the failures before the
// last one empty both fields for another try; the one that reaches it clicks fCancel, so the exit
// takes the same path as a click by the operator.
void TfrmOpen::Failure(const QString &aText) {
    Dialog(this, aText, miWarning);
    ++fTryCount;
    if (fTryCount < c_MaxTries) {
        fName->clear();
        fPassword->clear();
        fName->setFocus();
        return;
    }
    fCancel->click();
}

void TfrmOpen::ButtonOkClick() {
    TZYRDataBase *db = fConsole->DataBase();
    if (!db->Openned()) {
        // No account can be checked: the password is not the fault, and
        // this does not count as a failed try.
        Dialog(this,
               QStringLiteral("La base de données \"%1\" n'est pas ouverte : aucun compte ne peut être vérifié.\r\n"
                              "Corrigez le problème signalé au démarrage, puis redémarrez le serveur.")
                   .arg(db->DBName()),
               miWarning);
        return;
    }
    const quint32 id = db->AccountExists(fName->text());
    if (id == 0) {
        // The same text as for a wrong password, so the message does not tell which of the two was
        // wrong.
        Failure(QStringLiteral("Erreur d'identification"));
        return;
    }
    std::unique_ptr<TZYRUserAccount> account;
    try {
        account = db->ReadAccount(id);
    } catch (const std::exception &e) {
        // The exception is only logged here: account stays null, and the test below tells the
        // operator. A reading error does not go through Failure and so costs no try.
        ZYRGuard::Log(ZYRGuard::ExceptionText(e), kPlace + QStringLiteral("ButtonOkClick"), QStringLiteral("Nothing"), kUnit);
    }
    if (!account) {
        Dialog(this, QStringLiteral("Erreur de lecture d'informations sur le compte"), miWarning);
        return;
    }
    if (account->AccountPassword() != fPassword->text()) {
        Failure(QStringLiteral("Erreur d'identification"));
        return;
    }
    // Checked after the password, so only someone who knows it learns that the account lacks this
    // right.
    if (!account->Group()->Authorisations().Contains(urOpenServer)) {
        Failure(QStringLiteral("Désolé, vous n'êtes pas authorisé à ouvrir le serveur"));
        return;
    }
    // The console's own account object is filled from a copy of the data, and before the
    // connection action is executed. The local account stays alive until the end of the method, as
    // the welcome text still reads its names.
    fConsole->ServerAccount()->LoadFromBuffer(account->SaveToBuffer());
    // The window is hidden, not destroyed, so the fields are emptied for its next showing.
    fName->clear();
    fPassword->clear();
    fName->setFocus();
    hide();
    fConsole->Execute(QStringLiteral("ActionSeConnecter"));
    Dialog(this, QStringLiteral("Bienvenue ") + account->FirstName() + QLatin1Char(' ') + account->SecondName(),
           miInformation);
    if (fMainWindow)
        fMainWindow->show();
}

void TfrmOpen::ButtonCancelClick() {
    // Ends nothing itself. FormShow and closeEvent read CloseConfirmed() right after this returns,
    // so the receiver has to settle the answer before the signal comes back.
    emit CloseAsked();
}

void TfrmOpen::LabelLostPasswordClick() {
    // The dialog is looked up among the main window's children; without a main window or such a
    // child, the click does nothing.
    if (auto *dlg = fMainWindow ? fMainWindow->findChild<TfrmRecovePassword *>() : nullptr) {
        dlg->SetAccountName(fName->text());
        dlg->exec();
    }
}

bool TfrmOpen::eventFilter(QObject *aWatched, QEvent *aEvent) {
    if (aWatched == fLostPassword) {
        QFont f = fLostPassword->font();
        switch (aEvent->type()) {
        case QEvent::Enter:
            f.setBold(true);
            f.setUnderline(true);
            fLostPassword->setFont(f);
            fLostPassword->setStyleSheet(QStringLiteral("color: blue;"));
            break;
        case QEvent::Leave:
            f.setBold(false);
            f.setUnderline(true);
            fLostPassword->setFont(f);
            fLostPassword->setStyleSheet(QString());
            break;
        case QEvent::MouseButtonRelease:
            ZYRGuard::Run(kPlace + QStringLiteral("LabelLostPasswordClick"), [this]() { LabelLostPasswordClick(); });
            // Consumes the release, whichever mouse button it was; the hover events go on to the
            // base class.
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(aWatched, aEvent);
}

void TfrmOpen::closeEvent(QCloseEvent *aEvent) {
    // No close box: a close asked by the window system or by the
    // application's quit ends the console as "&Fermer" does; the window
    // never holds the program back.
    if (!fConsole->CloseConfirmed())
        ZYRGuard::Run(kPlace + QStringLiteral("ButtonCancelClick"), [this]() { ButtonCancelClick(); });
    // Read again because the request above may have changed it. The first test avoids asking a
    // second time when the end is already confirmed; a refused end leaves the window open.
    if (fConsole->CloseConfirmed())
        aEvent->accept();
    else
        aEvent->ignore();
}

// This window is a plain QWidget, so it lacks the handling of Escape and Return that QDialog
// provides. Clicking the buttons, instead of calling their methods, keeps the keys on the path set
// up with ZYRGuard::Connect.
void TfrmOpen::keyPressEvent(QKeyEvent *aEvent) {
    if (aEvent->key() == Qt::Key_Escape) {
        fCancel->click();
        return;
    }
    if (aEvent->key() == Qt::Key_Return || aEvent->key() == Qt::Key_Enter) {
        fOk->click();
        return;
    }
    QWidget::keyPressEvent(aEvent);
}
