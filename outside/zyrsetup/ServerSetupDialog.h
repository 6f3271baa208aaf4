#pragma once
// The console's first-run set-up, shown by DoServerSetup: it protects the
// new database with a password (asked twice, stored only sealed as the
// console setting DB_Password), creates the database from the schema, a
// customers' group without rights, and a managers' group holding the
// console's rights with a first active account that never expires. A
// database whose stored password is gone asks for its password and keeps it
// only when the file opens with it. An existing file is never created over;
// Cancel changes nothing.
#include <QDialog>

class QLabel;
class QLineEdit;
class QGroupBox;

class TfrmServerSetup : public QDialog {
    Q_OBJECT
public:
    enum TMode {
        smNewDataBase,  // no database file: password twice and the first account
        smPassword,     // a file without a usable stored password: its password
        smAccount,      // a database without account: the first account
    };

    TfrmServerSetup(TMode aMode, const QString &aDataBaseFile, QWidget *aParent = nullptr);
    TMode Mode() const { return fMode; }

    // The group of the first account and its rights (every right of the
    // console; counting credit up is left out).
    static const QString c_FirstGroup;
    // The customers' group, made before it on a database without groups,
    // with no right: first in the console's group lists, it is the group a
    // new account or ticket batch gets unless another is chosen.
    static const QString c_CustomerGroup;

    // What DoServerSetup runs: the dialogs the state of the database
    // needs, one after the other, until done or cancelled.
    static void Run();

    void accept() override;

private:
    // The first account's fields; False (the reason shown) when refused.
    bool AccountFieldsValid();
    bool CreateNewDataBase();
    bool CheckPassword();
    bool CreateFirstAccount(const QString &aPassword);
    void Fail(const QString &aText);
    void SetMode(TMode aMode);

    TMode fMode;
    QString fFile;
    QGroupBox *fDataBaseBox;
    QGroupBox *fAccountBox;
    QLineEdit *fDbPassword;
    QLineEdit *fDbConfirm;
    QLabel *fDbConfirmLabel;
    QLineEdit *fAccountName;
    QLineEdit *fAccountPassword;
    QLineEdit *fAccountConfirm;
    QLineEdit *fFirstName;
    QLineEdit *fSecondName;
    QLabel *fError;
};
