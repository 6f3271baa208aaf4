/*
 * Builds a console, its database and its workstations inside one test process. The constructor
 * points ZYR_HOME at a temporary folder, Setup fills that folder, and CreateServer or
 * CreateConsole then starts a console that Login and ConnectWorkstation act on. Both of those fail
 * when no console exists. Objects are held in unique pointers and torn down from the workstations
 * inwards, because the window is built on a raw pointer to the console.
 */
#include "ZYRConsoleRig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include "ZYRClientConnection.h"
#include "ZYRDataBase.h"
#include "ZYRErrorLogger.h"
#include "ZYRGroup.h"
#include "ZYRServerConfig.h"
#include "ZYRServerConnection.h"
#include "ZYRUserAccount.h"

TZYRConsoleRig::TZYRConsoleRig() {
    fRegistry.Reset();
    fPlatform = std::make_unique<TZYRFakePlatform>();
    fMessages = std::make_unique<TZYRMessageScript>();
    qputenv("ZYR_HOME", fHome.path().toLocal8Bit());
}

TZYRConsoleRig::~TZYRConsoleRig() {
    fWorkstations.clear();
    // The console goes while the message script and the platform fake still exist, so anything it
    // does on closing still meets the fakes.
    DestroyServer();
    fMessages.reset();
    fPlatform.reset();
    // The variable belongs to the whole process, so it is cleared only while it still names this
    // rig's folder; a value set by someone else since then is left alone.
    if (qEnvironmentVariable("ZYR_HOME") == fHome.path())
        qunsetenv("ZYR_HOME");
    fRegistry.UseFiles();
}

QString TZYRConsoleRig::DataBaseFile() const { return fHome.filePath(QStringLiteral("Data/zyr_db.mdb")); }

bool TZYRConsoleRig::Setup(bool aDataBase, bool aAccount) {
    if (!fHome.isValid())
        return false;
    QDir home(fHome.path());
    home.mkpath(QStringLiteral("Data"));
    home.mkpath(QStringLiteral("Lang"));
    const QString bin = QCoreApplication::applicationDirPath();
    // The results of both copies are ignored, so Setup can return true without these files.
    QFile::copy(bin + QStringLiteral("/Lang/French.ini"), home.filePath(QStringLiteral("Lang/French.ini")));
    QFile::copy(bin + QStringLiteral("/libzyrsetup.so"), home.filePath(QStringLiteral("libzyrsetup.so")));
    if (!aDataBase)
        return true;
    TZYRServerConfig config;
    if (!config.SetDB_Password(c_DataBasePassword))
        return false;
    try {
        TZYRDataBase::CreateDataBase(DataBaseFile(), c_DataBasePassword);
    } catch (const std::exception &) {
        return false;
    }
    // AddAccount runs only when aAccount is true; its ID 0 means failure and turns into false
    // here.
    return !aAccount || AddAccount(c_Account, c_Password, TZYRUserRights::All(), c_Group) != 0;
}

quint32 TZYRConsoleRig::AddAccount(const QString &aName, const QString &aPassword, TZYRUserRights aRights,
                                   const QString &aGroup, const QString &aFirstName, const QString &aSecondName) {
    TZYRDataBase db;
    db.SetDBName(DataBaseFile());
    db.SetPassword(c_DataBasePassword);
    try {
        if (!db.Open())
            return 0;
        TZYRUserAccount account;
        // An existing group is reused as it stands: aRights counts only when the group is created
        // here.
        quint32 groupID = db.GroupExists(aGroup);
        if (groupID == 0) {
            TZYRGroup group;
            group.SetGroupName(aGroup);
            group.SetGroupDescription(QStringLiteral("Groupe de test"));
            if (!db.AddGroup(&group))
                return 0;
            // The rights are written by a second step, UpdateGroup, after AddGroup has put the
            // group in the database.
            group.SetAuthorisations(aRights);
            db.UpdateGroup(&group);
            groupID = group.GroupID();
        }
        account.Group()->SetGroupID(groupID);
        account.Group()->SetGroupName(aGroup);
        account.SecretQuestion()->SetQuestion(QStringLiteral("Nom de votre premier animal ?"));
        account.SetAccountName(aName);
        account.SetAccountPassword(aPassword);
        account.SetFirstName(aFirstName);
        account.SetSecondName(aSecondName);
        account.SetActive(true);
        account.SetDaysAllowed(-1);
        if (!db.AddAccount(&account))
            return 0;
        return account.AccountID();
    } catch (const std::exception &e) {
        qWarning() << "AddAccount:" << e.what();
        return 0;
    }
}

namespace {
TZYRServerOptions LoopbackOptions() {
    TZYRServerOptions options;
    options.ListenAddress = QHostAddress(QHostAddress::LocalHost);
    // Port 0 lets the system pick a free port, so rigs running side by side do not collide;
    // ConnectWorkstation asks ListeningPort for the real number.
    options.ServerPort = 0;
    options.DiscoveryPort = 0;
    return options;
}
} // namespace

TfrmServer *TZYRConsoleRig::CreateServer() {
    // An earlier window holds a pointer to the earlier console, so both must go before fConsole is
    // replaced.
    DestroyServer();
    fConsole = std::make_unique<TZYRConsole>(LoopbackOptions());
    fServer = std::make_unique<TfrmServer>(fConsole.get());
    return fServer.get();
}

TZYRConsole *TZYRConsoleRig::CreateConsole() {
    DestroyServer();
    fConsole = std::make_unique<TZYRConsole>(LoopbackOptions());
    fConsole->CreateActions();
    fConsole->Start(nullptr, {});
    return fConsole.get();
}

void TZYRConsoleRig::DestroyServer() {
    fWorkstations.clear();
    fServer.reset();
    fConsole.reset();
}

bool TZYRConsoleRig::Login(const QString &aName) {
    if (!fConsole)
        return false;
    TZYRDataBase *db = fConsole->DataBase();
    const quint32 id = db->AccountExists(aName);
    if (id == 0)
        return false;
    std::unique_ptr<TZYRUserAccount> account = db->ReadAccount(id);
    if (!account)
        return false;
    // A QObject parent would delete the account too; detaching it leaves the unique pointer as
    // sole owner.
    account->setParent(nullptr);
    // The console keeps its own account object and takes over the contents through a buffer, so
    // the one read here can be freed on return.
    fConsole->ServerAccount()->LoadFromBuffer(account->SaveToBuffer());
    fConsole->Execute(QStringLiteral("ActionSeConnecter"));
    return fConsole->LoggedIn();
}

TZYRClientConnection *TZYRConsoleRig::ConnectWorkstation(int aTimeoutMs) {
    if (!fConsole)
        return nullptr;
    TZYRServerConnection *sc = fConsole->ServerConnection();
    if (!sc->Active())
        sc->Open();
    // Counted before the workstation opens, so that the wait below sees this connection arrive and
    // not an earlier one.
    const int before = sc->ConnectionsCount();
    auto ws = std::make_unique<TZYRClientConnection>();
    ws->SetServerPort(sc->ListeningPort());
    // Numbered from the workstations already held, padded to two digits: the first is POSTE-01,
    // the tenth POSTE-10.
    ws->Machine()->SetMachineName(QStringLiteral("POSTE-%1").arg(fWorkstations.size() + 1, 2, 10, QLatin1Char('0')));
    ws->OpenConnection();
    TZYRClientConnection *raw = ws.get();
    // Stored before the wait, so after a time-out the rig still owns the connection and its number
    // stays used until DestroyServer.
    fWorkstations.push_back(std::move(ws));
    // qWaitFor keeps processing events while it waits, which lets both ends of the link progress
    // in this one process.
    if (!QTest::qWaitFor([&]() { return raw->Ready() && sc->ConnectionsCount() > before; }, aTimeoutMs))
        return nullptr;
    return raw;
}

QString TZYRConsoleRig::Log() const {
    // Every console log of the home (the console logs in LOGS/S<year>-<month>.lgf;
    // its own entries are copied to S<...>.console.lgf, left out here).
    QString text;
    const QDir logs(fHome.filePath(QStringLiteral("LOGS")));
    for (const QString &name : logs.entryList({QStringLiteral("S*.lgf")}, QDir::Files, QDir::Name)) {
        if (name.endsWith(QStringLiteral(".console.lgf"), Qt::CaseInsensitive))
            continue;
        QFile f(logs.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(f.readAll());
    }
    return text;
}

QString TZYRConsoleRig::Screenshot(QWidget *aWidget, const QString &aName) {
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    QDir().mkpath(folder);
    const QString file = QDir(folder).absoluteFilePath(aName + QStringLiteral(".png"));
    // The path is returned even when aWidget is null and nothing is saved.
    if (aWidget)
        aWidget->grab().save(file);
    return file;
}
