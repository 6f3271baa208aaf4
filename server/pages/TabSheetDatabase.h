#pragma once
// The database administration page ("Base de données"): the automatic
// purge settings, a purge now, compaction at close, and copies of the
// database file (backup and restore). The live database is never lost: a
// backup is written beside its target and renamed when complete; a restore
// checks the chosen copy first and keeps the live file aside until the
// restored one opens.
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
    // Puts aFile in place of the live database; false (with its message
    // shown) when it could not, the live database then being as before.
    bool ReplaceLiveDataBase(const QString &aFile);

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
