/*
 * Builds the page that edits the automatic purge settings, runs a purge on demand, and backs up or
 * restores the database file. The constructor lays out the widgets with default values and ties
 * them to the slots; InitPage then gives the console's actions their handlers and loads the stored
 * settings, which go back to the configuration only through the save button. A backup is handed to
 * the console's database object under a name the user picks. A restore passes a right, a
 * confirmation and a same-file test before RestoreFrom closes the database, swaps files by
 * renaming and undoes its steps when one fails.
 */
#include "TabSheetDatabase.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <fcntl.h>
#include <unistd.h>

#include "ZYRCompactedSwap.h"
#include "ZYRConsole.h"
#include "ZYRConsoleClock.h"
#include "ZYRDataBase.h"
#include "ZYRErrorLogger.h"
#include "ZYRGuard.h"
#include "ZYRMessages.h"
#include "ZYRPlatform.h"
#include "ZYRServerConfig.h"
#include "ZYRServerInitialisations.h"

using namespace ZYRMessages;

namespace {
// Prefix of the place names given to guarded connections and to log entries, so a logged error
// tells which handler it came from.
const QString kPlace = QStringLiteral("TfrmServer.");
const QString kFilter = QStringLiteral("Fichiers base de données (*.mdb)");
const QString kRestoreFailed = QStringLiteral("Une erreur grave est survenue lors de la restauration de la base de "
                                              "donnée\r\nVeuillez recommencer l'opération");
const QString kRestoreCopyFailed = QStringLiteral("La copie du fichier de restauration a échoué !");

// Gives two spellings of one path the same text, so they can be compared. The file itself may not
// exist yet, as with a new backup name.
QString Canonical(const QString &aPath) {
    const QFileInfo info(aPath);
    if (info.exists())
        return info.canonicalFilePath();
    // canonicalFilePath is empty for a missing file, so only its folder is resolved and the name
    // is put back. If /srv/db links to /data, a new /srv/db/x.mdb becomes /data/x.mdb. When the
    // folder is missing too, the path is only tidied as text.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : folder + QLatin1Char('/') + info.fileName();
}

// Asks the system to write the file's data to disk. It is best effort: a file that can't be opened
// or flushed raises no error, and the caller goes on.
void Sync(const QString &aPath) {
    const int fd = ::open(QFile::encodeName(aPath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
} // namespace

TTabSheetDatabase::TTabSheetDatabase(TZYRConsole *aConsole, QWidget *aParent)
    : TZYRConsolePage(aConsole, QStringLiteral("TabSheetDatabase"), aParent) {
    auto *layout = new QVBoxLayout(this);
    auto *purges = new QGroupBox(QStringLiteral("Purges"), this);
    purges->setObjectName(QStringLiteral("GroupBoxPurges"));
    auto *p = new QVBoxLayout(purges);
    // Makes a checkbox in the purge group and adds it to that group's layout, in call order. The
    // minimum credit box is built apart because it shares a row with its spin box.
    auto check = [purges, p](const QString &aName, const QString &aCaption) {
        auto *box = new QCheckBox(aCaption, purges);
        box->setObjectName(aName);
        p->addWidget(box);
        return box;
    };
    fAutoClean = check(QStringLiteral("CheckBoxAutoCleans"), QStringLiteral("Purge automatique"));
    fExpiredAccounts = check(QStringLiteral("CheckBoxExpiredAccounts"), QStringLiteral("Comptes expirés"));
    fExpiredTickets = check(QStringLiteral("CheckBoxExpiredTickets"), QStringLiteral("Tickets expirés"));
    auto *minRow = new QHBoxLayout;
    fMinCredit = new QCheckBox(QStringLiteral("Tickets au crédit inférieur à :"), purges);
    fMinCredit->setObjectName(QStringLiteral("CheckBoxMinTicketCreditValue"));
    fMinCreditValue = new QSpinBox(purges);
    fMinCreditValue->setObjectName(QStringLiteral("UpDownMinTicketCreditValue"));
    // The range also limits what is loaded: QSpinBox clamps, so a stored 300 would show as 120,
    // and the next save would write 120.
    fMinCreditValue->setRange(1, 120);
    minRow->addWidget(fMinCredit);
    minRow->addWidget(fMinCreditValue);
    minRow->addWidget(new QLabel(QStringLiteral("Secondes"), purges));
    minRow->addStretch();
    p->addLayout(minRow);
    auto *frequencyBox = new QGroupBox(QStringLiteral("Fréquence d'exécution"), purges);
    frequencyBox->setObjectName(QStringLiteral("RadioGroupDataBaseCleanFrequency"));
    auto *f = new QVBoxLayout(frequencyBox);
    fFrequency = new QButtonGroup(frequencyBox);
    const QStringList frequencies = {QStringLiteral("Journalière"), QStringLiteral("Hebdomadaire"),
                                     QStringLiteral("Bimensuelle"), QStringLiteral("Mensuelle")};
    for (int i = 0; i < frequencies.size(); ++i) {
        auto *radio = new QRadioButton(frequencies[i], frequencyBox);
        // The button's id is its place in the list, and that id is the number stored as the purge
        // frequency: 0 is Journalière, 3 is Mensuelle. Reordering the captions would change the
        // meaning of settings already saved.
        fFrequency->addButton(radio, i);
        f->addWidget(radio);
    }
    p->addWidget(frequencyBox);
    auto *purgeButtons = new QHBoxLayout;
    auto *save = new QPushButton(QStringLiteral("Enregistrer"), purges);
    save->setObjectName(QStringLiteral("ButtonDbSaveCleanConfig"));
    fPurgeNow = new QPushButton(QStringLiteral("Purger la base de données"), purges);
    fPurgeNow->setObjectName(QStringLiteral("ButtonCleanDatabase"));
    purgeButtons->addWidget(save);
    purgeButtons->addWidget(fPurgeNow);
    p->addLayout(purgeButtons);
    layout->addWidget(purges);

    // The form's defaults, until the settings are read.
    fAutoClean->setChecked(true);
    fExpiredTickets->setChecked(true);
    fMinCredit->setChecked(true);
    fMinCreditValue->setValue(60);
    fFrequency->button(3)->setChecked(true);

    fCompact = new QCheckBox(QStringLiteral("Compacter la base de données"), this);
    fCompact->setObjectName(QStringLiteral("CheckBoxCompactDatabase"));
    fCompact->setToolTip(QStringLiteral("Défragmente la base de données à la fermeture du serveur"));
    layout->addWidget(fCompact);
    auto *copies = new QHBoxLayout;
    auto *backup = new QPushButton(QStringLiteral("Sauvegarder la base de données"), this);
    backup->setObjectName(QStringLiteral("ButtonAdminSaveDB"));
    fRestore = new QPushButton(QStringLiteral("Restaurer la base de données"), this);
    fRestore->setObjectName(QStringLiteral("ButtonAdminRestoreDB"));
    copies->addWidget(backup);
    copies->addWidget(fRestore);
    copies->addStretch();
    layout->addLayout(copies);
    layout->addStretch();

    // These connections come after the default values are set, so the defaults run none of the
    // handlers.
    ZYRGuard::Connect(save, &QPushButton::clicked, this, kPlace + QStringLiteral("ButtonDbSaveCleanConfigClick"),
                      [this] { ButtonDbSaveCleanConfigClick(); });
    ZYRGuard::Connect(fMinCredit, &QCheckBox::toggled, this, kPlace + QStringLiteral("CheckBoxMinTicketCreditValueClick"),
                      [this] { CheckBoxMinTicketCreditValueClick(); });
    // Goes through the console's action by name instead of calling the slot directly. The handler
    // for that name is set in InitPage.
    ZYRGuard::Connect(fPurgeNow, &QPushButton::clicked, this, kPlace + QStringLiteral("ActionCleanDatabaseExecute"),
                      [this] { Console()->Execute(QStringLiteral("ActionCleanDatabase")); });
    ZYRGuard::Connect(backup, &QPushButton::clicked, this, kPlace + QStringLiteral("ButtonAdminSaveDBClick"),
                      [this] { ButtonAdminSaveDBClick(); });
    ZYRGuard::Connect(fRestore, &QPushButton::clicked, this, kPlace + QStringLiteral("ButtonAdminRestoreDBClick"),
                      [this] { ButtonAdminRestoreDBClick(); });
}

void TTabSheetDatabase::InitPage() {
    TZYRConsole *s = Console();
    // The handlers capture this page, so it has to outlive their use by the console.
    s->SetHandler(QStringLiteral("ActionCleanDatabase"), [this] { ActionCleanDatabaseExecute(); });
    // The action named ActionBackupDatabase runs the restore. The same name is tested again for
    // the right when the restore starts.
    s->SetHandler(QStringLiteral("ActionBackupDatabase"), [this] { ButtonAdminRestoreDBClick(); });
    // The compaction choice is read by the close; it needs no handler of
    // its own beyond being checkable.
    s->SetHandler(QStringLiteral("ActionCompactDatabase"), [] {});
    QAction *compact = Console()->Action(QStringLiteral("ActionCompactDatabase"));
    // The checkbox and the action mirror each other. The two connections don't loop, because
    // setChecked emits toggled only when the state really changes.
    connect(fCompact, &QCheckBox::toggled, compact, &QAction::setChecked);
    connect(compact, &QAction::toggled, fCompact, &QCheckBox::setChecked);
    // The restore button follows its action, which the rights govern.
    QAction *restoreAction = Console()->Action(QStringLiteral("ActionBackupDatabase"));
    // The changed signal covers every property of the action, so the enabled state is simply read
    // again each time. Using the button as context ends the connection when the button is
    // destroyed.
    connect(restoreAction, &QAction::changed, fRestore, [this, restoreAction] {
        fRestore->setEnabled(restoreAction->isEnabled());
    });
    // The signal tells only of later changes, so the present state has to be copied once by hand.
    fRestore->setEnabled(restoreAction->isEnabled());
    QAction *cleanAction = Console()->Action(QStringLiteral("ActionCleanDatabase"));
    connect(cleanAction, &QAction::changed, fPurgeNow, [this, cleanAction] {
        fPurgeNow->setEnabled(cleanAction->isEnabled());
    });

    fPurgeNow->setEnabled(cleanAction->isEnabled());
    ActionInitDBPageExecute();
}

// Loads the stored purge settings into the widgets. If a read throws, the widgets already filled
// keep their new values, the others stay as they were, and a warning is shown.
void TTabSheetDatabase::ActionInitDBPageExecute() {
    try {
        TZYRServerConfig *config = Console()->Config();
        fAutoClean->setChecked(config->DB_AutoClean());
        fExpiredAccounts->setChecked(config->DB_CleanExpiredAccounts());
        fExpiredTickets->setChecked(config->DB_CleanExpiredTickets());
        fMinCredit->setChecked(config->DB_CleanEmptyTickets());
        fMinCreditValue->setValue(config->DB_EmptyTicketsValue());
        // An id with no button gives null, for example a stored 7 when the ids run from 0 to 3.
        // The current choice then stays.
        if (QAbstractButton *b = fFrequency->button(config->DB_CleanFrequency()))
            b->setChecked(true);
    } catch (const std::exception &e) {
        Dialog(this,
               QStringLiteral("Erreur lors de l'initialisation de la page Base de données:\r\n") +
                   ZYRGuard::ExceptionText(e),
               miWarning);
    }
    // Called explicitly because toggled is silent when the loaded value equals the one already
    // shown: checked by default and stored as checked would otherwise never set the spin box's
    // state.
    CheckBoxMinTicketCreditValueClick();
}

void TTabSheetDatabase::CheckBoxMinTicketCreditValueClick() { fMinCreditValue->setEnabled(fMinCredit->isChecked()); }

void TTabSheetDatabase::ButtonDbSaveCleanConfigClick() {
    try {
        TZYRServerConfig *config = Console()->Config();
        config->SetDB_AutoClean(fAutoClean->isChecked());
        config->SetDB_CleanExpiredAccounts(fExpiredAccounts->isChecked());
        config->SetDB_CleanExpiredTickets(fExpiredTickets->isChecked());
        config->SetDB_CleanEmptyTickets(fMinCredit->isChecked());
        config->SetDB_EmptyTicketsValue(fMinCreditValue->value());
        // checkedId is -1 when no radio button is chosen; that is stored as 0, the first
        // frequency.
        config->SetDB_CleanFrequency(qMax(0, fFrequency->checkedId()));
        Dialog(this, QStringLiteral("Paramètres enregistrés"), miInformation);
    } catch (const std::exception &e) {
        Dialog(this, QStringLiteral("Erreur :\r\n") + ZYRGuard::ExceptionText(e), miWarning);
    }
}

void TTabSheetDatabase::ActionCleanDatabaseExecute() {
    // Anything but Yes leaves the database alone, so No and Cancel have the same effect.
    if (Dialog(this, QStringLiteral("Souhaitez vous effectuer une purge de la base de données maintenant ?"), miQuestion,
               QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel) != QMessageBox::Yes)
        return;
    quint32 treated = 0;
    try {
        // The count returned is shown to the user. A failure comes as an exception and ends the
        // method before the success message.
        treated = Console()->Initialisations()->FreeDataBase();
    } catch (const std::exception &e) {
        Dialog(this, QStringLiteral("Erreur: ") + ZYRGuard::ExceptionText(e), miWarning);
        return;
    }
    Dialog(this, QStringLiteral("Opération effectuée sur un total de ") + QString::number(treated) +
                     QStringLiteral(" enregistrement(s)"),
           miInformation);
}

// Shared by the proposed backup name and the restore dialog, so the user is taken to the same
// folder for both.
QString TTabSheetDatabase::BackupFolder() const { return ZYRPlatform::ProgramFolder() + QStringLiteral("/Backup"); }

QString TTabSheetDatabase::ProposedBackupName() const {
    // The time is written with dashes, since colons are not allowed in file names on every system:
    // a backup proposed at 14:07:09 ends in "14-07-09.mdb".
    return BackupFolder() + QLatin1Char('/') +
           Console()->Clock()->Now().toString(QStringLiteral("dd-MM-yyyy HH-mm-ss")) + QStringLiteral(".mdb");
}

bool TTabSheetDatabase::SameFile(const QString &aPath1, const QString &aPath2) {
    return Canonical(aPath1) == Canonical(aPath2);
}

void TTabSheetDatabase::ButtonAdminSaveDBClick() {
    const QString file = SaveFileName(this, QString(), ProposedBackupName(), kFilter);
    if (file.isEmpty())
        return;
    TZYRDataBase *db = Console()->DataBase();
    // The live file can't be its own backup target. SameFile compares resolved paths, so reaching
    // it through a link or ".." is caught as well.
    if (SameFile(file, db->DBName())) {
        Dialog(this, QStringLiteral("Impossible de suavegarder la base de données avec ce fichier !"), miWarning);
        return;
    }
    try {
        db->BackupTo(file);
    } catch (const std::exception &e) {
        // The detail of the error goes to the log, while the user sees only a short message.
        ZYRGuard::Log(ZYRGuard::ExceptionText(e), kPlace + QStringLiteral("ButtonAdminSaveDBClick"),
                      QStringLiteral("LOG-CONTINUE"));
        Dialog(this, QStringLiteral("La copie du fichier a échoué !"), miWarning);
        return;
    }
    Dialog(this, QStringLiteral("Base de données restaurée avec succès sous le nom :\r\n") + file, miInformation);
}

void TTabSheetDatabase::ButtonAdminRestoreDBClick() {
    // The right is tested here as well as through the button's enabled state, because both the
    // button and the console's action lead to this slot.
    if (!Console()->Allowed(QStringLiteral("ActionBackupDatabase")))
        return;
    const QString file =
        OpenFileName(this, QStringLiteral("restauration de la base de données zyr"), BackupFolder() + QLatin1Char('/'), kFilter);
    if (file.isEmpty())
        return;
    if (Dialog(this, QStringLiteral("Souhaitez vous restaurer votre base de données avec le fichier sélectionné ?"),
               miQuestion, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel) != QMessageBox::Yes)
        return;
    TZYRDataBase *db = Console()->DataBase();
    // Tested after the confirmation and before anything is copied or closed: the live file is no
    // source for replacing itself.
    if (SameFile(file, db->DBName())) {
        Dialog(this, QStringLiteral("Impossible de restaurer la base de données avec ce fichier !"), miWarning);
        return;
    }
    // The result can be dropped, since RestoreFrom shows its own message for success and for each
    // failure.
    RestoreFrom(file);
}

QString TTabSheetDatabase::FormerLiveName() const {
    const QString live = Console()->DataBase()->DBName();
    const QFileInfo info(live);
    // completeBaseName drops only the last suffix, so "zyr.v2.mdb" gives the stem "zyr.v2".
    const QString stem = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() +
                         QStringLiteral(" avant restauration ") +
                         Console()->Clock()->Now().toString(QStringLiteral("dd-MM-yyyy HH-mm-ss"));
    QString name = stem + QStringLiteral(".mdb");
    // A name is taken if the file or a "-wal" beside it exists, because SQLite would treat such a
    // leftover as the journal of the renamed database. Numbering starts at 2: "x.mdb", then "x
    // (2).mdb", "x (3).mdb".
    for (int i = 2; QFileInfo::exists(name) || QFileInfo::exists(name + QStringLiteral("-wal")); ++i)
        name = stem + QStringLiteral(" (%1).mdb").arg(i);
    return name;
}

// Works in steps, each failure undoing those before it: copy, check, close, move the live file
// aside, move the copy in, open. Failures up to the check leave the database open throughout;
// later ones try to open it again.
bool TTabSheetDatabase::RestoreFrom(const QString &aFile) {
    TZYRDataBase *db = Console()->DataBase();
    const QString live = db->DBName();
    // Being in the live file's own folder, the copy can take its place by a rename, without its
    // data being moved again.
    const QString incoming = live + QStringLiteral(".restauration");
    const QString place = kPlace + QStringLiteral("ButtonAdminRestoreDBClick");
    auto log = [&place](const QString &aText) { ZYRGuard::Log(aText, place, QStringLiteral("LOG-CONTINUE")); };
    auto removeIncoming = [&incoming] {
        // Removes the copy and the side files SQLite may have made for it. Names that don't exist
        // are simply skipped, so this can be called at any stage.
        for (const char *extra : {"", "-wal", "-shm", "-journal"})
            QFile::remove(incoming + QLatin1String(extra));
    };
    // Used when a restore is given up. An exception is logged and goes no further, so the caller
    // still gets to show its message.
    auto reopen = [db, &log] {
        try {
            db->Open();
        } catch (const std::exception &e) {
            log(ZYRGuard::ExceptionText(e));
        }
    };

    // The chosen file is copied beside the live one and the copy checked
    // whole (it opens with the console's password, carries our schema and
    // passes the integrity check) while the live database stays open and
    // untouched: what is checked is what is swapped in.
    removeIncoming();
    // QFile::copy never overwrites, so a copy left by an interrupted restore would make this fail
    // if it were not removed first.
    if (!QFile::copy(aFile, incoming)) {
        removeIncoming();
        Dialog(this, kRestoreCopyFailed, miWarning);
        return false;
    }
    // The copy is flushed before any rename, so that the live name is not given to data still
    // waiting to be written.
    Sync(incoming);
    try {
        TZYRDataBase::CheckDataBaseFile(incoming, db->Password());
    } catch (const std::exception &e) {
        log(QStringLiteral("Restore refused (%1): %2").arg(aFile, ZYRGuard::ExceptionText(e)));
        removeIncoming();
        Dialog(this, kRestoreFailed, miWarning);
        return false;
    }

    // The connection has to be closed before the renames: a file kept open would still be the
    // former one after its name had changed.
    db->Close();
    // Another program still holding the file, or commits left in its
    // journal, would not go with it: nothing is swapped then.
    if (db->Openned() || ZYRDataBaseLocked(live) || ZYRHotJournal(live)) {
        removeIncoming();
        // If the close itself did not take effect, the connection is still open and must not be
        // opened a second time.
        if (!db->Openned())
            reopen();
        Dialog(this, QStringLiteral("Impossible de fermer la connection à la base de données.\r\nL'opération a été annulée"),
               miWarning);
        return false;
    }
    // The former live file is kept beside it under a dated name, so that a
    // wrong restore can be undone.
    const QString former = FormerLiveName();
    // With no live file there is nothing to keep, and later nothing to put back.
    const bool hadLive = QFileInfo::exists(live);
    if (hadLive && !ZYRDurableRename(live, former)) {
        removeIncoming();
        reopen();
        Dialog(this, kRestoreCopyFailed, miWarning);
        return false;
    }
    // Between the two renames no file bears the live name. If this second one fails, the former
    // file is given its name again before the database is opened.
    if (!ZYRDurableRename(incoming, live)) {
        removeIncoming();
        if (hadLive)
            ZYRDurableRename(former, live);
        reopen();
        Dialog(this, kRestoreCopyFailed, miWarning);
        return false;
    }
    // Open can fail by returning false or by throwing. Starting from false sends both cases to the
    // rollback below.
    bool opened = false;
    try {
        opened = db->Open();
    } catch (const std::exception &e) {
        log(ZYRGuard::ExceptionText(e));
    }
    if (opened) {
        log(QStringLiteral("Database restored from %1; the former one is kept as %2").arg(aFile, former));
        Dialog(this, QStringLiteral("Base de données restaurée avec succès"), miInformation);
        return true;
    }
    // The restored file does not open after all: the former one goes back.
    db->Close();
    if (hadLive) {
        // These side files would belong to the restored file. Left in place, SQLite could read
        // them as part of the former database once that is back under the live name.
        for (const char *extra : {"-wal", "-shm"})
            QFile::remove(live + QLatin1String(extra));
        ZYRDurableRename(former, live);
    }
    reopen();
    Dialog(this, kRestoreFailed, miWarning);
    return false;
}
