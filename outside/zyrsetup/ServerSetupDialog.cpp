/*
 * Brings the server to the point where its database opens with the stored password and holds an
 * account. Run looks at the file and the stored password, picks a mode and opens the dialog, whose
 * accept hands the OK button to the step of that mode. A step that refuses writes its reason into
 * fError and returns false, which keeps the dialog open. A new database needs its steps in order:
 * create the file, store its password, add the account. If only the last one fails, the dialog
 * goes on in smAccount mode.
 */
#include "ServerSetupDialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ZYRDataBase.h"
#include "ZYRGroup.h"
#include "ZYRPlatform.h"
#include "ZYRServerConfig.h"
#include "ZYRSqlite.h"
#include "ZYRUserAccount.h"

// CreateFirstAccount looks this group up by name, so with another text here a database that
// already has the old group would get a second one.
const QString TfrmServerSetup::c_FirstGroup = QStringLiteral("Administrateurs");
const QString TfrmServerSetup::c_CustomerGroup = QStringLiteral("Clients");

namespace {
QString DataBaseFile() { return ZYRPlatform::ProgramFolder() + QStringLiteral("/Data/zyr_db.mdb"); }

QString Text(const std::exception &e) {
    // EZYRException carries its text as a QString, taken as it is; what() of other exceptions
    // gives bytes, read in the local encoding.
    if (const auto *z = dynamic_cast<const EZYRException *>(&e))
        return z->Message();
    return QString::fromLocal8Bit(e.what());
}

QLineEdit *Edit(QWidget *aParent, const char *aName, bool aPassword) {
    auto *e = new QLineEdit(aParent);
    e->setObjectName(QString::fromLatin1(aName));
    // These are defaults by kind of field; the constructor changes them afterwards where a field
    // needs another limit.
    e->setMaxLength(aPassword ? 64 : 20);
    if (aPassword)
        e->setEchoMode(QLineEdit::Password);
    return e;
}

// 1: opens and holds an account; 0: opens, no account; -1: does not open.
int Probe(const QString &aFile, const QString &aPassword) {
    // Without a stored password the file counts as not opening, so Run asks for the password.
    if (aPassword.isEmpty())
        return -1;
    // A failing query ends in the same catch as a failing open, so a file that opens but has no
    // readable tblAccounts also gives -1.
    try {
        TZYRSqlConnection c;
        c.Open(aFile, aPassword);
        TZYRSqlStatement st(c, QStringLiteral("SELECT Account_ID FROM tblAccounts LIMIT 1"));
        return st.Next() ? 1 : 0;
    } catch (const std::exception &) {
        return -1;
    }
}
} // namespace

// Both boxes are built whatever the mode, since the dialog can change from smNewDataBase to
// smAccount while it is open. SetMode only shows or hides them.
TfrmServerSetup::TfrmServerSetup(TMode aMode, const QString &aDataBaseFile, QWidget *aParent)
    : QDialog(aParent), fMode(aMode), fFile(aDataBaseFile) {
    setObjectName(QStringLiteral("frmServerSetup"));
    setWindowTitle(QStringLiteral("Installation du serveur Varentis Zentora 2"));

    auto *intro = new QLabel(this);
    intro->setObjectName(QStringLiteral("LabelIntroduction"));
    intro->setWordWrap(true);
    intro->setTextFormat(Qt::PlainText);
    intro->setText(aMode == smPassword
                       ? QStringLiteral("La base de données existe déjà mais son mot de passe n'est plus enregistré "
                                        "sur cet ordinateur. Entrez le mot de passe de la base de données.")
                       : QStringLiteral("Bienvenue. Le serveur va créer sa base de données et le premier compte "
                                        "qui pourra ouvrir le serveur."));

    fDataBaseBox = new QGroupBox(QStringLiteral("Base de données"), this);
    fDbPassword = Edit(fDataBaseBox, "EditDataBasePassword", true);
    fDbConfirm = Edit(fDataBaseBox, "EditDataBasePasswordConfirm", true);
    auto *dbForm = new QFormLayout(fDataBaseBox);
    dbForm->addRow(QStringLiteral("Mot de passe :"), fDbPassword);
    fDbConfirmLabel = new QLabel(QStringLiteral("Confirmation :"), fDataBaseBox);
    dbForm->addRow(fDbConfirmLabel, fDbConfirm);

    fAccountBox = new QGroupBox(QStringLiteral("Premier compte"), this);
    fAccountName = Edit(fAccountBox, "EditAccountName", false);
    fAccountPassword = Edit(fAccountBox, "EditAccountPassword", true);
    // Lowered from the 64 that Edit gives password fields. AccountFieldsValid tests the password
    // only for being empty, so the upper bound of 20 in its message rests on this limit.
    fAccountPassword->setMaxLength(20);
    fAccountConfirm = Edit(fAccountBox, "EditAccountPasswordConfirm", true);
    fAccountConfirm->setMaxLength(20);
    fFirstName = Edit(fAccountBox, "EditFirstName", false);
    fFirstName->setMaxLength(50);
    fSecondName = Edit(fAccountBox, "EditSecondName", false);
    fSecondName->setMaxLength(50);
    auto *accForm = new QFormLayout(fAccountBox);
    accForm->addRow(QStringLiteral("Nom de compte :"), fAccountName);
    accForm->addRow(QStringLiteral("Mot de passe :"), fAccountPassword);
    accForm->addRow(QStringLiteral("Confirmation :"), fAccountConfirm);
    accForm->addRow(QStringLiteral("Nom :"), fFirstName);
    accForm->addRow(QStringLiteral("Prénom :"), fSecondName);

    fError = new QLabel(this);
    fError->setObjectName(QStringLiteral("LabelError"));
    // Messages can contain the account name as typed or the text of an exception; as plain text,
    // markup in them is shown and not interpreted.
    fError->setTextFormat(Qt::PlainText);
    fError->setWordWrap(true);
    fError->setStyleSheet(QStringLiteral("color: #b00000;"));

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("Buttons"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ButtonOk"));
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Valider"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("ButtonCancel"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Annuler"));
    // QDialog::accept is virtual, so this connection reaches the override below, which decides
    // whether the dialog may close.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(fDataBaseBox);
    layout->addWidget(fAccountBox);
    layout->addWidget(fError);
    layout->addWidget(buttons);
    // Comes after all the widgets are made, because SetMode uses both boxes, the confirmation row
    // and fError.
    SetMode(aMode);
    setMinimumWidth(420);
}

// In smPassword the database box shows its first field alone, without the confirmation. Hidden
// fields keep their text, so after a change to smAccount the account's entries are still there to
// correct. The error is cleared, so a message meant to survive must be set again after this call.
void TfrmServerSetup::SetMode(TMode aMode) {
    fMode = aMode;
    fDataBaseBox->setVisible(aMode != smAccount);
    fDbConfirm->setVisible(aMode == smNewDataBase);
    fDbConfirmLabel->setVisible(aMode == smNewDataBase);
    fAccountBox->setVisible(aMode != smPassword);
    fError->clear();
}

void TfrmServerSetup::Fail(const QString &aText) { fError->setText(aText); }

// Closes the dialog only when the step of the current mode succeeded. fMode is read on each press
// of OK, so a second press after a failed account can take another branch than the first.
void TfrmServerSetup::accept() {
    bool done = false;
    switch (fMode) {
    case smNewDataBase: done = CreateNewDataBase(); break;
    case smPassword: done = CheckPassword(); break;
    case smAccount: {
        // The database field is hidden in this mode; the password comes from the configuration,
        // where an earlier run or CreateNewDataBase stored it.
        TZYRServerConfig config;
        done = CreateFirstAccount(config.DB_Password());
        break;
    }
    }
    if (done)
        QDialog::accept();
}

bool TfrmServerSetup::AccountFieldsValid() {
    // Measured without surrounding spaces, as CreateFirstAccount stores it: a name made only of
    // spaces is refused as empty. Passwords are compared and stored as typed.
    const QString name = fAccountName->text().trimmed();
    if (name.isEmpty() || name.size() > 20) {
        Fail(QStringLiteral("Le nom de compte doit compter de 1 à 20 caractères"));
        return false;
    }
    if (fAccountPassword->text().isEmpty()) {
        Fail(QStringLiteral("Le mot de passe du compte doit compter de 1 à 20 caractères"));
        return false;
    }
    if (fAccountPassword->text() != fAccountConfirm->text()) {
        Fail(QStringLiteral("Les deux mots de passe du compte sont différents"));
        return false;
    }
    return true;
}

// All the fields, the account's included, are checked before anything is written, so a typing
// mistake leaves no file behind.
bool TfrmServerSetup::CreateNewDataBase() {
    const QString password = fDbPassword->text();
    if (password.isEmpty()) {
        Fail(QStringLiteral("Le mot de passe de la base de données est obligatoire"));
        return false;
    }
    if (password != fDbConfirm->text()) {
        Fail(QStringLiteral("Les deux mots de passe de la base de données sont différents"));
        return false;
    }
    if (!AccountFieldsValid())
        return false;
    // The mode was chosen before the dialog opened, and the file may have appeared since.
    if (QFileInfo::exists(fFile)) {
        Fail(QStringLiteral("La base de données existe déjà : elle n'est pas remplacée"));
        return false;
    }
    try {
        QDir().mkpath(QFileInfo(fFile).absolutePath());
        TZYRDataBase::CreateDataBase(fFile, password);
    } catch (const std::exception &e) {
        Fail(QStringLiteral("La base de données n'a pas pu être créée : ") + Text(e));
        return false;
    }
    TZYRServerConfig config;
    // Stored before the account is made: if the account fails, the next press of OK reads this
    // password back from the configuration.
    if (!config.SetDB_Password(password)) {
        // A database nobody could open again is not kept.
        QFile::remove(fFile);
        Fail(QStringLiteral("Le mot de passe de la base de données n'a pas pu être enregistré"));
        return false;
    }
    if (!CreateFirstAccount(password)) {
        // The database stays; only the account is asked again.
        const QString error = fError->text();
        // SetMode clears fError, hence the copy taken before and put back after.
        SetMode(smAccount);
        Fail(error);
        return false;
    }
    return true;
}

bool TfrmServerSetup::CheckPassword() {
    const QString password = fDbPassword->text();
    // Both 0 and 1 pass: a database that opens but has no account is accepted here, and the second
    // round of Run then asks for the account.
    if (Probe(fFile, password) < 0) {
        Fail(QStringLiteral("Ce mot de passe n'ouvre pas la base de données"));
        return false;
    }
    TZYRServerConfig config;
    if (!config.SetDB_Password(password)) {
        Fail(QStringLiteral("Le mot de passe de la base de données n'a pas pu être enregistré"));
        return false;
    }
    return true;
}

// Reached from CreateNewDataBase and directly from accept in smAccount, so it checks the fields
// itself. It can be repeated after AddAccount has failed: the groups made by the first try are
// found again and not added twice.
bool TfrmServerSetup::CreateFirstAccount(const QString &aPassword) {
    if (!AccountFieldsValid())
        return false;
    const QString name = fAccountName->text().trimmed();
    try {
        TZYRDataBase db;
        db.SetDBName(fFile);
        db.SetPassword(aPassword);
        if (!db.Open()) {
            Fail(QStringLiteral("La base de données n'a pas pu être ouverte"));
            return false;
        }
        // A database without any group gets the customers' group first:
        // the console's lists show groups in the order they were made, and
        // its account form and ticket batch select the first one, so a
        // customer made on the first day holds no console right. A database
        // that has groups keeps them as they are.
        if (db.GroupList().isEmpty()) {
            TZYRGroup customers; // rights cleared
            customers.SetGroupName(c_CustomerGroup);
            customers.SetGroupDescription(QStringLiteral("Comptes des clients"));
            if (!db.AddGroup(&customers)) {
                Fail(QStringLiteral("Le groupe ") + c_CustomerGroup + QStringLiteral(" n'a pas pu être créé"));
                return false;
            }
        }
        // 0 means that no group has this name. A group that already exists is used with the rights
        // it has.
        quint32 groupID = db.GroupExists(c_FirstGroup);
        if (groupID == 0) {
            TZYRGroup group;
            group.SetGroupName(c_FirstGroup);
            group.SetGroupDescription(QStringLiteral("Gérants du serveur"));
            if (!db.AddGroup(&group)) {
                Fail(QStringLiteral("Le groupe ") + c_FirstGroup + QStringLiteral(" n'a pas pu être créé"));
                return false;
            }
            TZYRUserRights rights = TZYRUserRights::All();
            rights.Exclude(urInfiniteCredit);
            group.SetAuthorisations(rights);
            db.UpdateGroup(&group);
            groupID = group.GroupID();
        }
        TZYRUserAccount account;
        account.Group()->SetGroupID(groupID);
        account.Group()->SetGroupName(c_FirstGroup);
        account.SecretQuestion()->SetQuestion(QStringLiteral("Aucune"));
        account.SetAccountName(name);
        account.SetAccountPassword(fAccountPassword->text());
        account.SetFirstName(fFirstName->text().trimmed());
        account.SetSecondName(fSecondName->text().trimmed());
        account.SetActive(true);
        account.SetDaysAllowed(-1);
        if (!db.AddAccount(&account)) {
            Fail(QStringLiteral("Le compte ") + name + QStringLiteral(" n'a pas pu être créé"));
            return false;
        }
    } catch (const std::exception &e) {
        Fail(QStringLiteral("Le compte n'a pas pu être créé : ") + Text(e));
        return false;
    }
    return true;
}

// Each round looks at the file and the stored password afresh. For example, a file whose password
// is lost gives smPassword; once that is accepted, the second round probes with the password just
// stored and returns if there is an account, or opens smAccount if there is none.
void TfrmServerSetup::Run() {
    const QString file = DataBaseFile();
    // A password dialog may be followed by the account's.
    for (int round = 0; round < 2; ++round) {
        TMode mode;
        if (!QFileInfo::exists(file)) {
            mode = smNewDataBase;
        } else {
            TZYRServerConfig config;
            const int state = Probe(file, config.DB_Password());
            if (state > 0)
                return;
            mode = state < 0 ? smPassword : smAccount;
        }
        TfrmServerSetup dlg(mode, file);
        // Only an accepted password leads to another round; the other two modes create the account
        // themselves, and Cancel ends the set-up.
        if (dlg.exec() != QDialog::Accepted || mode != smPassword)
            return;
    }
}
