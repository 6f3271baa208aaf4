#pragma once
// The database administration page ("Base de données"): the automatic
// purge settings, a purge now, compaction at close, and copies of the
// database file (backup and restore). The live database is never lost: a
// backup is written beside its target, checked whole and renamed when
// complete; a restore checks a copy of the chosen file whole before the live
// file is touched, and keeps the former live file beside it under a dated
// name.
#include "ZYRConsolePage.h"

class QButtonGroup;
class QCheckBox;
class QPushButton;
class QSpinBox;

class TTabSheetDatabase : public TZYRConsolePage {
    Q_OBJECT
public:
    explicit TTabSheetDatabase(TZYRConsole *aConsole, QWidget *aParent = nullptr);

    void InitPage() override;

    // The name a backup made now is proposed under.
    QString ProposedBackupName() const;
    // The dated name the live database is kept under when a restore
    // replaces it: "<name> avant restauration dd-MM-yyyy HH-mm-ss.mdb"
    // beside it.
    QString FormerLiveName() const;
    // The same file, whatever the spelling of its path (links, "..").
    static bool SameFile(const QString &aPath1, const QString &aPath2);

public slots:
    void ActionInitDBPageExecute();
    void ButtonDbSaveCleanConfigClick();
    void CheckBoxMinTicketCreditValueClick();
    void ActionCleanDatabaseExecute();
    void ButtonAdminSaveDBClick();
    void ButtonAdminRestoreDBClick();

private:
    QString BackupFolder() const;
    // Puts a checked copy of aFile in place of the live database and keeps
    // the former one beside it (FormerLiveName); false (with its message
    // shown) when it could not, the live database then being as before.
    bool RestoreFrom(const QString &aFile);

    QCheckBox *fAutoClean;
    QCheckBox *fExpiredAccounts;
    QCheckBox *fExpiredTickets;
    QCheckBox *fMinCredit;
    QSpinBox *fMinCreditValue;
    QButtonGroup *fFrequency;
    QCheckBox *fCompact;
    QPushButton *fPurgeNow;
    QPushButton *fRestore;
};
