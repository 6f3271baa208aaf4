#pragma once
// The one gateway to the console's business database: an encrypted file
// whose schema is schema/zyr_db.sql. The component owns one connection that
// every table operation, the cash desk, the maintenance, the workstation
// requests and the console's forms use (ADOConnection).
//
// The rule of every table operation: while the connection is closed it
// returns its failure value (false, 0 or no record) and touches nothing;
// refused arguments also give the failure value; errors of the database
// engine (EZYRSqlError) reach the caller. Text values reach the statements
// only as bound parameters.
//
// Records handed back by the read operations are new objects owned by the
// component: they live until the caller frees them or the component goes.
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

#include "ZYRCommon.h"
#include "ZYRException.h"
#include "ZYRSqlite.h"

class TZYRMachine;

// Purge statements run by Compact before it compacts.
inline const QString c_SqlDeleteTickets = QStringLiteral("DELETE FROM tblTickets WHERE DeletedFlag <> 0");
inline const QString c_SqlDeleteAccounts = QStringLiteral("DELETE FROM tblAccounts WHERE DeletedFlag <> 0");

// The version stamped into a new database by the schema script.
inline constexpr int c_DataBaseSchemaVersion = 1;

// The current local date and time; tests hand in their own clock.
using TZYRClock = std::function<QDateTime()>;

class TZYRCustomDataBase : public QObject {
    Q_OBJECT
public:
    explicit TZYRCustomDataBase(QObject *aOwner = nullptr);
    ~TZYRCustomDataBase() override;

    // Copies the settings of another database component: its connection's
    // file name, BackupPath, DBName and Password. Any other source raises
    // EConvertError.
    virtual void Assign(const QObject *Source);

    // The schema script that creates a new database.
    static QString SchemaScript();
    // Creates a new database file from the schema script, protected by
    // aPassword. Refuses an empty password and an existing file (raises
    // EZYRSqlError); a failed creation leaves no file behind.
    static void CreateDataBase(const QString &aFileName, const QString &aPassword);

protected:
    // ----------------------------------------------------- the component
    QString BackupPath() const { return fDBBackupPath; }
    void SetDBBackupPath(const QString &Value) { fDBBackupPath = Value; }
    QString DBName() const { return fDBName; }
    void SetDBName(const QString &Value) { fDBName = Value; }
    QString Password() const { return fPassword; }
    void SetPassword(const QString &Value) { fPassword = Value; }
    TZYRSqlConnection *ADOConnection() const { return fADOCOnnection; }
    // Replaces the reference only. The component's own connection stays
    // its own and goes with it; a borrowed connection is never closed nor
    // freed by the borrower.
    void SetADOConnection(TZYRSqlConnection *Value) { fADOCOnnection = Value; }
    bool Openned() const { return GetOpenned(); }
    bool GetOpenned() const;
    TZYRClock Clock() const { return fClock; }
    void SetClock(TZYRClock Value);

    bool Open();
    bool Close();
    quint32 ExecuteSQLAction(const QString &aSQL);
    bool Compact();
    bool Save(const QString &aSavePath);
    bool Restore(const QDateTime &aFrom, const QDateTime &aTo, const QString &aPath);

    // ------------------------- workstations, applications, games, authorisations
    quint32 MachineExists(const QString &aName);
    bool MachineExists(quint32 aMachineID);
    bool AddMachine(TZYRMachine *aMachine);
    TZYRMachine *ReadMachine(quint32 aMachineID);
    bool ReadMachine(quint32 aMachineID, TZYRMachine *&aMachine);
    bool UpdateMachine(TZYRMachine *aMachine);
    bool MachineApplicationExists(quint32 aMachineID, quint32 aApplicationID);
    bool MachineGameExists(quint32 aMachineID, quint32 aGameID);
    bool AddMachineApplication(quint32 aMachineID, quint32 aApplicationID);
    bool AddMachineGame(quint32 aMachineID, quint32 aGameID);
    bool DeleteMachineApplication(quint32 aMachineID, quint32 aApplicationID);
    bool DeleteMachineGame(quint32 aMachineID, quint32 aGameID);

    quint32 ApplicationExists(const QString &aName, const QString &aCommandLine);
    bool ApplicationExists(quint32 aApplicationID);
    bool AddApplication(TZYRApplication *aApplication);
    TZYRApplication *ReadApplication(quint32 aApplicationID);
    bool ReadApplication(quint32 aApplicationID, TZYRApplication *&aApplication);
    bool UpdateApplication(TZYRApplication *aApplication);

    quint32 GameExists(const QString &aName, const QString &aCommandLine);
    bool GameExists(quint32 aGameID);
    bool AddGame(TZYRGame *aGame);
    TZYRGame *ReadGame(quint32 aGameID);
    bool ReadGame(quint32 aGameID, TZYRGame *&aGame);
    bool UpdateGame(TZYRGame *aGame);

    quint32 AuthorisationExists(const QString &aAuthorisationName);
    bool AuthorisationExists(quint32 aAuthorisationID);
    bool AddAuthorisation(TZYRAuthorisation *aAuthorisation);
    TZYRAuthorisation *ReadAuthorisation(quint32 aAuthorisationID);
    bool ReadAuthorisation(quint32 aAuthorisationID, TZYRAuthorisation *&aAuthorisation);

    // ----------------------------------------------------------- helpers
    // The connection when it is open, else null: the first check of every
    // table operation.
    TZYRSqlConnection *OpenConnection() const;
    QDateTime Now() const;
    // The key of the only row the statement gives (first column); 0 when it
    // gives none or several.
    static quint32 SingleKey(TZYRSqlStatement &aStatement);
    // True when the statement gives exactly one row.
    static bool ExactlyOneRow(TZYRSqlStatement &aStatement);
    // Runs "DELETE FROM <table> WHERE <column> = :id" and similar fixed
    // statements with integer parameters; the number of rows changed.
    quint32 ExecuteWithIDs(const QString &aSQL, quint32 aID1, quint32 aID2 = 0);

private:
    bool AddMachineRecord(TZYRSqlConnection &aConnection, TZYRMachine *aMachine);
    void WriteMachineLinks(TZYRMachine *aMachine);

    QString fDBBackupPath;
    QString fDBName;
    QString fPassword;
    TZYRSqlConnection *fOwnConnection = nullptr;
    QPointer<TZYRSqlConnection> fADOCOnnection;
    TZYRClock fClock;
};

class TZYRDataBase : public TZYRCustomDataBase {
    Q_OBJECT
public:
    explicit TZYRDataBase(QObject *aOwner = nullptr) : TZYRCustomDataBase(aOwner) {}

    using TZYRCustomDataBase::ADOConnection;
    using TZYRCustomDataBase::BackupPath;
    using TZYRCustomDataBase::Clock;
    using TZYRCustomDataBase::DBName;
    using TZYRCustomDataBase::GetOpenned;
    using TZYRCustomDataBase::Openned;
    using TZYRCustomDataBase::Password;
    using TZYRCustomDataBase::SetADOConnection;
    using TZYRCustomDataBase::SetClock;
    using TZYRCustomDataBase::SetDBBackupPath;
    using TZYRCustomDataBase::SetDBName;
    using TZYRCustomDataBase::SetPassword;

    using TZYRCustomDataBase::Close;
    using TZYRCustomDataBase::Compact;
    using TZYRCustomDataBase::ExecuteSQLAction;
    using TZYRCustomDataBase::Open;
    using TZYRCustomDataBase::Save;

    using TZYRCustomDataBase::AddMachine;
    using TZYRCustomDataBase::AddMachineApplication;
    using TZYRCustomDataBase::AddMachineGame;
    using TZYRCustomDataBase::DeleteMachineApplication;
    using TZYRCustomDataBase::DeleteMachineGame;
    using TZYRCustomDataBase::MachineApplicationExists;
    using TZYRCustomDataBase::MachineExists;
    using TZYRCustomDataBase::MachineGameExists;
    using TZYRCustomDataBase::ReadMachine;
    using TZYRCustomDataBase::UpdateMachine;

    using TZYRCustomDataBase::AddApplication;
    using TZYRCustomDataBase::ApplicationExists;
    using TZYRCustomDataBase::ReadApplication;
    using TZYRCustomDataBase::UpdateApplication;
    using TZYRCustomDataBase::AddGame;
    using TZYRCustomDataBase::GameExists;
    using TZYRCustomDataBase::ReadGame;
    using TZYRCustomDataBase::UpdateGame;
    using TZYRCustomDataBase::AddAuthorisation;
    using TZYRCustomDataBase::AuthorisationExists;
    using TZYRCustomDataBase::ReadAuthorisation;
};
