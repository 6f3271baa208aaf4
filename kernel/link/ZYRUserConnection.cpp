#include "ZYRUserConnection.h"

#include <QDateTime>
#include <memory>

#include "ZYRCredit.h"
#include "ZYRException.h"
#include "ZYRGroup.h"
#include "ZYRMachine.h"
#include "ZYRProtocol.h"
#include "ZYRServerConnection.h"
#include "ZYRServerTimerSync.h"
#include "ZYRTextForm.h"
#include "ZYRUserAccount.h"
#include "ZYRUserSession.h"
#include "ZYRUserTicket.h"

namespace {
const QString kUnit = QStringLiteral("ZYRServerConnection");
const QString kUserUnit = QStringLiteral("ZYRServerConnection::ZYRServerUserConnection");
const QString kTasks = QStringLiteral("TZYRSvrTasks.");
const QString kCreditValue = QStringLiteral("CreditValue");

QString ExceptionText(const std::exception &e) { return QString::fromUtf8(e.what()); }

bool IsWord(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}

// ============================================================ user connection

TZYRServerUserConnection::TZYRServerUserConnection(QObject *aOwner) : QObject(aOwner) {
    fSession = new TZYRUserSession(this);
}

TZYRServerUserConnection::~TZYRServerUserConnection() {
    if (fConnected) {
        try {
            Close();
        } catch (...) {
        }
    }
    delete fSession;
    fSession = nullptr;
}

void TZYRServerUserConnection::SetErrorLogger(TZYRErrorLogger *Value) {
    fErrorLogger = Value;
    fSession->SetErrorLogger(Value);
}

TZYRServerClientConnection *TZYRServerUserConnection::Slot() const {
    return dynamic_cast<TZYRServerClientConnection *>(parent());
}

TZYRDataBase *TZYRServerUserConnection::DataBase() const {
    TZYRServerClientConnection *slot = Slot();
    return slot ? slot->DataBase() : nullptr;
}

void TZYRServerUserConnection::LogError(const QString &aMessage, const QString &aUnit, const QString &aLocation,
                                        const QString &aAction) const {
    if (fErrorLogger)
        fErrorLogger->LogError(aMessage, aUnit, aLocation, aAction);
}

void TZYRServerUserConnection::DoOpen() {
    if (fOnOpen)
        fOnOpen(this);
}

void TZYRServerUserConnection::DoClose() {
    if (fOnClose)
        fOnClose(this);
}

void TZYRServerUserConnection::DoFail() {
    if (fOnFail)
        fOnFail(this);
}

void TZYRServerUserConnection::DoSessionStart() {
    if (fOnSessionStart)
        fOnSessionStart(this);
}

void TZYRServerUserConnection::DoSessionStop() {
    if (fOnSessionStop)
        fOnSessionStop(this);
}

void TZYRServerUserConnection::Reset() {
    fConnected = false;
    fSession->Clear();
}

namespace {
// The session's credit and the paying record's credit, kept in step.
void SetSessionCredit(TZYRUserSession *aSession, quint32 aValue) {
    aSession->Credit()->SetCreditValue(aValue);
    if (aSession->SessionType() == stTicket)
        aSession->Ticket()->SetCredit(aValue);
    else if (aSession->SessionType() == stAccount)
        aSession->Account()->SetCredit(aValue);
}
}

void TZYRServerUserConnection::Close() {
    if (fConnected) {
        try {
            if (fSession->Openned())
                fSession->Close();
            fSession->Clear();
        } catch (const std::exception &e) {
            LogError(ExceptionText(e), QStringLiteral("UserConnection"), QStringLiteral("TZYRCustomUserConnection.Close"),
                     QStringLiteral("free and exit"));
        }
    }
    fConnected = false;
    DoClose();
}

void TZYRServerUserConnection::ProcessMessage(QObject *Sender, const QString &aData) {
    try {
        const QStringList lines = ZYRText::SplitLines(aData);
        const QString reason = ZYRProtocol::MessageReason(lines);
        if (IsWord(reason, c_USER_CONNECTION_CLOSED) && fConnected) {
            Close();
        } else if (IsWord(reason, c_SESSION_STARTED)) {
            fSession->Open();
        } else if (IsWord(reason, c_SESSION_STOPPED) && fSession->Openned()) {
            SetSessionCredit(fSession, ZYRProtocol::ReadUInt32Field(lines, kCreditValue));
            fSession->Close();
        } else if (IsWord(reason, c_SESSION_UPDATE)) {
            SessionUpdate(lines);
        } else if (IsWord(reason, c_GET_ACCOUNT)) {
            TZYRSvrTasks::Start(Slot(), steGetAccount, lines);
        } else if (IsWord(reason, c_GET_TICKET)) {
            TZYRSvrTasks::Start(Slot(), steGetTicket, lines);
        } else if (IsWord(reason, c_ADD_CREDIT)) {
            TZYRSvrTasks::Start(Slot(), steAddCredit, lines);
        } else if (IsWord(reason, c_CREATE_ACCOUNT)) {
            TZYRSvrTasks::Start(Slot(), steCreateAccount, lines);
        } else if (IsWord(reason, c_UPDATE_ACCOUNT)) {
            TZYRSvrTasks::Start(Slot(), steUpdateAccount, lines);
        } else {
            LogError(QStringLiteral("Message not recognized : ") + ZYRMaskSecrets(aData), kUserUnit,
                     QStringLiteral("MessageID_UserConnection"), QStringLiteral("log and exit"));
        }
    } catch (const std::exception &e) {
        LogError(ExceptionText(e), kUnit, QStringLiteral("TZYRServerUserConnection.ProcessMessage"),
                 QStringLiteral("handle, free and exit"));
    }
}

void TZYRServerUserConnection::SessionUpdate(const QStringList &aLines) {
    const ZYRProtocol::TZYRSessionReportFields report = ZYRProtocol::ReadSessionReport(aLines);
    if (!report.HasSessionType)
        SetSessionCredit(fSession, report.CreditValue);
}

// ====================================================================== tasks

TZYRSvrTasks::TZYRSvrTasks(TZYRServerClientConnection *aClient, TZYRSvrTasksEnum aTask, const QStringList *aRequest)
    : fTask(aTask) {
    if (!aClient)
        throw EZYRException(QStringLiteral("Objet client invalide"));
    fClient = aClient;
    fSerial = aClient->ConnectionSerial();
    fHasRequest = aRequest != nullptr;
    if (aRequest)
        fRequest = *aRequest;
}

void TZYRSvrTasks::Start(TZYRServerClientConnection *aClient, TZYRSvrTasksEnum aTask, const QStringList &aRequest) {
    auto task = std::make_shared<TZYRSvrTasks>(aClient, aTask, &aRequest);
    QMetaObject::invokeMethod(aClient, [task]() { task->Execute(); }, Qt::QueuedConnection);
}

void TZYRSvrTasks::Start(TZYRServerClientConnection *aClient, TZYRSvrTasksEnum aTask) {
    auto task = std::make_shared<TZYRSvrTasks>(aClient, aTask, nullptr);
    QMetaObject::invokeMethod(aClient, [task]() { task->Execute(); }, Qt::QueuedConnection);
}

bool TZYRSvrTasks::StillServed() const {
    return fClient && fClient->Connected() && fClient->ConnectionSerial() == fSerial;
}

void TZYRSvrTasks::Execute() {
    // The slot was closed, or handed to another workstation, meanwhile.
    if (!StillServed())
        return;
    if (!fHasRequest && fTask != steAddUpdateMachine && fTask != steGetList)
        return;
    try {
        switch (fTask) {
        case steGetList:
            GetList(fClient);
            break;
        case steGetAccount:
            GetAccount();
            break;
        case steGetTicket:
            GetTicket();
            break;
        case steAddCredit:
            AddCredit();
            break;
        case steCreateAccount:
            CreateAccount();
            break;
        case steAddUpdateMachine:
            AddUpdateMachine();
            break;
        case steUpdateAccount:
            UpdateAccount();
            break;
        }
    } catch (const std::exception &e) {
        if (fClient)
            fClient->LogError(ExceptionText(e), kUnit, kTasks + QStringLiteral("Execute"), QStringLiteral("free and exit"));
    }
}

void TZYRSvrTasks::GetAccount() {
    TZYRServerClientConnection *client = fClient;
    if (!client->ServerConnection())
        return;
    client->Send(ZYRProtocol::GetAccountReply(false, ZYRProtocol::c_rplDataBaseNotAssigned));
    if (client->Connected())
        client->UserConnection()->DoOpen();
}

void TZYRSvrTasks::GetTicket() {
    TZYRServerClientConnection *client = fClient;
    if (!client->ServerConnection())
        return;
    client->Send(ZYRProtocol::GetTicketReply(false, ZYRProtocol::c_rplDataBaseNotAssigned));
    if (client->Connected())
        client->UserConnection()->DoOpen();
}

void TZYRSvrTasks::AddCredit() {
    if (fClient->ServerConnection())
        fClient->Send(ZYRProtocol::ReloadRefused(ZYRProtocol::c_rplReloadDataBaseNotAssigned));
}

void TZYRSvrTasks::CreateAccount() {
    if (fClient->ServerConnection())
        fClient->Send(ZYRProtocol::CreateAccountReply(false, ZYRProtocol::c_rplAccountDataBaseNotAssigned));
}

void TZYRSvrTasks::UpdateAccount() {
    if (fClient->ServerConnection())
        fClient->Send(ZYRProtocol::UpdateAccountReply(false, ZYRProtocol::c_rplAccountDataBaseNotAssigned));
}

void TZYRSvrTasks::AddUpdateMachine() {}

void TZYRSvrTasks::GetList(TZYRServerClientConnection *aClient) {}

// ------------------------------------------------------------- TZYRSvrSQList

TZYRSvrSQList::TZYRSvrSQList(TZYRServerClientConnection *aClient) {
    if (!aClient)
        throw EZYRException(QStringLiteral("Objet client invalide"));
    fClient = aClient;
    fSerial = aClient->ConnectionSerial();
}

void TZYRSvrSQList::Start(TZYRServerClientConnection *aClient) {
    auto task = std::make_shared<TZYRSvrSQList>(aClient);
    QMetaObject::invokeMethod(aClient, [task]() { task->Execute(); }, Qt::QueuedConnection);
}

void TZYRSvrSQList::Execute() {
    if (!fClient || !fClient->Connected() || fClient->ConnectionSerial() != fSerial)
        return;
    try {
        TZYRSvrTasks::GetList(fClient);
    } catch (const std::exception &e) {
        fClient->LogError(ExceptionText(e), kUnit, QStringLiteral("TZYRSvrSQList.Execute"), QStringLiteral("free and exit"));
    }
}

// ======================================================= workstation side

#include <QTimer>

#include "ZYRClientConfig.h"
#include "ZYRClientConnection.h"
#include "ZYRCrypt.h"
#include "ZYRLocalAccount.h"

namespace {
const QString kWsUnit = QStringLiteral("ZYRUserConnection");
const QString kWsProcessPlace = QStringLiteral("MessageID_UserConnection");

QString WsExceptionText(const std::exception &e) { return QString::fromUtf8(e.what()); }
}

// ------------------------------------------------- connection information

void TZYROpenConnectionInfo::SetAccountName(const QString &Value) {
    if (Value == fAccountName)
        return;
    fAccountName = Value;
    fActive = !fAccountName.isEmpty() && !fAccountPassword.isEmpty();
}

void TZYROpenConnectionInfo::SetAccountPassword(const QString &Value) {
    if (Value == fAccountPassword)
        return;
    fAccountPassword = Value;
    fActive = !fAccountName.isEmpty() && !fAccountPassword.isEmpty();
}

void TZYROpenConnectionInfo::SetTicketCode(const QString &Value) {
    fTicketCode = Value;
    fActive = !fTicketCode.isEmpty();
}

void TZYROpenConnectionInfo::SetSecretQuestion(const QString &Value) {
    fSecretQuestion = Value;
    fActive = !fSecretQuestion.isEmpty();
}

void TZYROpenConnectionInfo::Clear() {
    fAccountName.clear();
    fTicketCode.clear();
    fAccountPassword.clear();
    fActive = false;
}

void TZYROpenConnectionInfo::FillAccount(const QString &aName, const QString &aPassword, const QString &aAnswer,
                                         const QString &aQuestion) {
    fAccountName = aName;
    fAccountPassword = aPassword;
    fSecretAnswer = aAnswer;
    fSecretQuestion = aQuestion;
}

// -------------------------------------------------------- user connection

TZYRCustomUserConnection::TZYRCustomUserConnection(QObject *aOwner) : QObject(aOwner) {
    fSession = new TZYRUserSession(this);
    fSession->SetOnStart([this](QObject *s) { Handler_SessionStart(s); });
    fSession->SetOnStop([this](QObject *s) { Handler_SessionStop(s); });
    fSession->SetOnCreditEmpty([this](QObject *) { DoSessionCreditEmpty(); });
    fSession->SetOnWarnCredit([this](QObject *) { DoSessionWarnCredit(); });
    fCrypt = new TZYRCrypt(this);
    fTimerUpdate = new QTimer(this);
    connect(fTimerUpdate, &QTimer::timeout, this, [this]() { Handler_TimerUpdate(); });
    SetSessionUpdateInterval(c_DefaultSessionUpdateInterval);
    fTimerBusy = new QTimer(this);
    connect(fTimerBusy, &QTimer::timeout, this, [this]() { Handler_TimerBusy(); });
    SetBusyTimeOut(c_DefaultBusyTimeOut);
    fBusy = false;
    fOwnOpenConnectionInfo = new TZYROpenConnectionInfo(this);
    fOpenConnectionInfo = fOwnOpenConnectionInfo;
}

TZYRCustomUserConnection::~TZYRCustomUserConnection() {
    try {
        Close();
    } catch (...) {
    }
    // Freed here, while this object still owns the session's calls.
    delete fSession;
    fSession = nullptr;
}

TZYRCustomClientConnection *TZYRCustomUserConnection::ClientConnection() const {
    return dynamic_cast<TZYRCustomClientConnection *>(parent());
}

TZYROpenConnectionInfo *TZYRCustomUserConnection::Info() const {
    return fOpenConnectionInfo ? fOpenConnectionInfo.data() : fOwnOpenConnectionInfo;
}

TZYROpenConnectionInfo *TZYRUserConnection::OpenConnectionInfo() const {
    return fOpenConnectionInfo ? fOpenConnectionInfo.data() : fOwnOpenConnectionInfo;
}

void TZYRUserConnection::SetOpenConnectionInfo(TZYROpenConnectionInfo *Value) {
    if (!Value)
        Value = fOwnOpenConnectionInfo;
    if (!Value->parent())
        Value->setParent(this);
    fOpenConnectionInfo = Value;
}

void TZYRCustomUserConnection::SetErrorLoggerValue(TZYRErrorLogger *Value) {
    fErrorLogger = Value;
    fSession->SetErrorLogger(Value);
}

void TZYRCustomUserConnection::LogError(const QString &aMessage, const QString &aUnit, const QString &aLocation,
                                        const QString &aAction) const {
    if (fErrorLogger)
        fErrorLogger->LogError(aMessage, aUnit, aLocation, aAction);
}

void TZYRCustomUserConnection::SetBusy(bool Value) {
    fBusy = Value;
    if (Value)
        fTimerBusy->start();
    else
        fTimerBusy->stop();
}

void TZYRCustomUserConnection::SetSessionUpdateInterval(quint32 Value) {
    if (Value > 15)
        throw EZYRInvalidValue(QStringLiteral("Out of range interval value (0->15)"));
    fSessionUpdateInterval = Value;
    if (Value == 0) {
        fTimerUpdate->stop();
    } else {
        fTimerUpdate->setInterval(int(Value * 60000u));
        fTimerUpdate->start();
    }
}

void TZYRCustomUserConnection::SetBusyTimeOut(quint8 Value) {
    if (Value < 1 || Value > 30)
        return;
    FBusyTimeOut = Value;
    fTimerBusy->setInterval(int(Value) * 1000);
}

bool TZYRCustomUserConnection::SendToServer(const QString &aData) {
    TZYRCustomClientConnection *owner = ClientConnection();
    if (!owner)
        throw EZYRInvalidCast();
    return owner->Send(aData);
}

// ----------------------------------------------------------------- logins

void TZYRCustomUserConnection::OpenAccount(const QString &aAccountName, const QString &aAccountPassword) {
    if (fBusy)
        throw EZYRException(QStringLiteral("Busy"));
    if (fConnected)
        throw EZYRException(QStringLiteral("Already connected"));
    if (TZYRCustomClientConnection *owner = ClientConnection()) {
        owner->Send(ZYRProtocol::GetAccountRequest(aAccountName, aAccountPassword));
        SetBusy(true);
    }
}

void TZYRCustomUserConnection::OpenTicket(const QString &aTicketCode) {
    if (fBusy)
        throw EZYRException(QStringLiteral("Busy"));
    if (fConnected)
        throw EZYRException(QStringLiteral("Already connected"));
    if (TZYRCustomClientConnection *owner = ClientConnection()) {
        owner->Send(ZYRProtocol::GetTicketRequest(aTicketCode));
        SetBusy(true);
    }
}

bool TZYRCustomUserConnection::OpenLocalAccount(const QString &aAccountName, const QString &aAccountPassword) {
    if (fConnected)
        throw EZYRException(QStringLiteral("Already connected"));
    TZYRLocalAccount store;
    store.SetErrorLogger(fErrorLogger);
    const int index = store.FindAccount(aAccountName, aAccountPassword);
    if (index <= 0)
        return false;
    const QString text = store.GetAccount(index);
    fSession->Clear();
    TZYRUserAccount *account = fSession->Account();
    account->LoadFromBuffer(text);
    fSession->SetSessionType(stLocalAccount);
    fSession->Credit()->SetCreditValue(account->Credit());
    fSession->Credit()->SetIncremental(account->Group()->Authorisations().Contains(urInfiniteCredit));
    fConnected = true;
    DoOpen();
    return true;
}

// ---------------------------------------------------------------- answers

void TZYRCustomUserConnection::ProcessMessage(QObject *, const QString &aData) {
    using namespace ZYRProtocol;
    try {
        const QStringList lines = Lines(aData);
        const QString reason = MessageReason(lines);
        auto is = [&reason](const QString &aReason) { return reason.compare(aReason, Qt::CaseInsensitive) == 0; };
        if (is(c_CLOSE_USER_CONNECTION))
            Close();
        else if (is(c_CLOSE_USER_SESSION))
            fSession->Close();
        else if (is(c_GET_ACCOUNT))
            LoginAnswer(lines, false);
        else if (is(c_GET_TICKET))
            LoginAnswer(lines, true);
        else if (is(c_ADD_CREDIT))
            CreditAnswer(lines, true);
        else if (is(c_CREATE_ACCOUNT))
            SuccessAnswer(lines, true);
        else if (is(c_UPDATE_ACCOUNT))
            SuccessAnswer(lines, false);
        else if (is(c_FIX_CREDIT))
            CreditAnswer(lines, false);
        else
            LogError(QStringLiteral("Message not recognized := ") + ZYRMaskSecrets(aData), QStringLiteral("uUserConnection"),
                     kWsProcessPlace, QStringLiteral("log and exit"));
    } catch (const std::exception &e) {
        LogError(WsExceptionText(e), kWsUnit, kWsProcessPlace, QStringLiteral("handle, free and exit"));
    }
}

void TZYRCustomUserConnection::Refused(const QString &aMessage, bool aClearInfo) {
    fFailMessage = aMessage;
    if (aClearInfo)
        Info()->Clear();
    DoFail();
}

void TZYRCustomUserConnection::LoginAnswer(const QStringList &aLines, bool aTicket) {
    const ZYRProtocol::TZYRFoundFields f = ZYRProtocol::ReadFoundReply(aLines);
    if (!f.Found) {
        Refused(f.Message, true);
        return;
    }
    TZYRCredit *credit = fSession->Credit();
    if (aTicket) {
        TZYRUserTicket *ticket = fSession->Ticket();
        ticket->LoadFromStringList(aLines);
        fSession->SetSessionType(stTicket);
        credit->SetCreditValue(ticket->Credit());
        credit->SetIncremental(ticket->Group()->IncrementalCredit());
        fConnected = true;
        Info()->Clear();
        Info()->FillTicket(ticket->Code());
    } else {
        TZYRUserAccount *account = fSession->Account();
        account->LoadFromStringList(aLines);
        fSession->SetSessionType(stAccount);
        credit->SetCreditValue(account->Credit());
        credit->SetIncremental(account->Group()->Authorisations().Contains(urInfiniteCredit));
        fConnected = true;
        Info()->Clear();
        Info()->FillAccount(account->AccountName(), account->AccountPassword(), account->SecretAnswer(),
                            account->SecretQuestion() ? account->SecretQuestion()->Question() : QString());
    }
    DoOpen();
}

void TZYRCustomUserConnection::CreditAnswer(const QStringList &aLines, bool aAdd) {
    const ZYRProtocol::TZYRCreditReplyFields f = ZYRProtocol::ReadCreditReply(aLines);
    if (!f.Found) {
        Refused(f.Message, false);
        return;
    }
    TZYRCredit *credit = fSession->Credit();
    if (aAdd)
        credit->Add(f.Seconds, f.Minutes, f.Hours);
    else
        credit->Remove(f.Seconds, f.Minutes, f.Hours);
    fSession->SetCreditLow(credit->CreditValue() <= fSession->WarnCreditLevel());
    if (aAdd)
        DoAddCredit();
    else
        DoFixCredit();
}

void TZYRCustomUserConnection::SuccessAnswer(const QStringList &aLines, bool aCreated) {
    const ZYRProtocol::TZYRSuccessFields f = ZYRProtocol::ReadSuccessReply(aLines);
    if (!f.Success) {
        Refused(f.Message, false);
        return;
    }
    if (aCreated)
        DoAccountCreated();
    else
        DoAccountUpdated();
}

// --------------------------------------------------------------- sessions

void TZYRCustomUserConnection::Handler_SessionStart(QObject *) {
    DoSessionStart();
    TZYRCustomClientConnection *owner = ClientConnection();
    if (owner && owner->GetConnected())
        owner->Send(ZYRProtocol::SessionStarted());
}

void TZYRCustomUserConnection::Handler_SessionStop(QObject *) {
    DoSessionStop();
    TZYRCustomClientConnection *owner = ClientConnection();
    if (owner && owner->GetReady() && fSession->SessionType() != stLocalAccount)
        owner->Send(ZYRProtocol::SessionStopped(fSession->Credit()->CreditValue()));
}

void TZYRCustomUserConnection::UpdateSession() {
    TZYRCustomClientConnection *owner = ClientConnection();
    if (!owner || !fSession->Openned() || fSession->SessionType() == stLocalAccount)
        return;
    const quint32 credit = fSession->Credit()->CreditValue();
    if (owner->GetReady()) {
        owner->Send(ZYRProtocol::SessionUpdate(credit));
        return;
    }
    quint32 id = 0;
    if (fSession->SessionType() == stAccount)
        id = fSession->Account()->AccountID();
    else if (fSession->SessionType() == stTicket)
        id = fSession->Ticket()->TicketID();
    QString text = ZYRProtocol::StoredSessionUpdate(credit, fSession->SessionType(), id);
    fCrypt->Encrypt(text);
    TZYRClientConfig config;
    config.setStoredSession(text);
}

void TZYRCustomUserConnection::Handler_TimerUpdate() {
    try {
        UpdateSession();
    } catch (const std::exception &e) {
        LogError(WsExceptionText(e), kWsUnit, QStringLiteral("TZYRCustomUserConnection.Handler_TimerUpdate"),
                 QStringLiteral("Log"));
    }
}

void TZYRCustomUserConnection::Handler_TimerBusy() { SetBusy(false); }

// ----------------------------------------------------------------- logout

void TZYRCustomUserConnection::Close() {
    SetBusy(true);
    if (fConnected) {
        try {
            if (fSession->Openned())
                fSession->Close();
            TZYRCustomClientConnection *owner = ClientConnection();
            const TZYRSessionType type = fSession->SessionType();
            if (owner && type != stLocalAccount && owner->GetReady()) {
                QStringList record;
                if (type == stAccount)
                    record = fSession->Account()->SaveToStringList();
                else if (type == stTicket)
                    record = fSession->Ticket()->SaveToStringList();
                owner->Send(ZYRProtocol::UserConnectionClosed(type, record));
            }
            fSession->Clear();
            fConnected = false;
            DoClose();
        } catch (const std::exception &e) {
            LogError(WsExceptionText(e), kWsUnit, QStringLiteral("TZYRCustomUserConnection.Close"),
                     QStringLiteral("free and exit"));
        }
    }
    SetBusy(false);
}

// ------------------------------------------------------- account requests

void TZYRCustomUserConnection::RequestCreateAccount(const TZYRUserAccount *aAccount) {
    if (!aAccount)
        throw EZYRException(QStringLiteral("Invalid account object parameter"));
    TZYRCustomClientConnection *owner = ClientConnection();
    if (!owner)
        throw EZYRException(QStringLiteral("Owner object is not a TZYRClientConnection type"));
    if (!owner->GetConnected())
        throw EZYRException(QStringLiteral("Server connection required to perform this action"));
    owner->Send(ZYRProtocol::CreateAccountRequest(aAccount->SaveToStringList()));
}

void TZYRCustomUserConnection::RequestUpdateAccount(const TZYRUserAccount *aAccount) {
    if (!aAccount)
        throw EZYRException(QStringLiteral("Invalid account object parameter"));
    TZYRCustomClientConnection *owner = ClientConnection();
    if (!owner)
        throw EZYRException(QStringLiteral("Owner object is not a TZYRClientConnection type"));
    if (!owner->GetConnected())
        throw EZYRException(QStringLiteral("Server connection required to perform this action"));
    owner->Send(ZYRProtocol::UpdateAccountRequest(aAccount->SaveToStringList()));
}

// ----------------------------------------------------------------- events

void TZYRCustomUserConnection::DoAddCredit() {
    if (fOnAddCredit)
        fOnAddCredit(this);
}
void TZYRCustomUserConnection::DoAccountCreated() {
    if (fOnAccountCreated)
        fOnAccountCreated(this);
}
void TZYRCustomUserConnection::DoAccountUpdated() {
    if (fOnAccountUpdated)
        fOnAccountUpdated(this);
}
void TZYRCustomUserConnection::DoOpen() {
    if (fOnOpen)
        fOnOpen(this);
}
void TZYRCustomUserConnection::DoClose() {
    if (fOnClose)
        fOnClose(this);
}
void TZYRCustomUserConnection::DoFail() {
    if (fOnFail)
        fOnFail(this);
}
void TZYRCustomUserConnection::DoSessionCreditEmpty() {
    if (fOnSessionCreditEmpty)
        fOnSessionCreditEmpty(this);
}
void TZYRCustomUserConnection::DoSessionStart() {
    if (fOnSessionStart)
        fOnSessionStart(this);
}
void TZYRCustomUserConnection::DoSessionStop() {
    if (fOnSessionStop)
        fOnSessionStop(this);
}
void TZYRCustomUserConnection::DoSessionWarnCredit() {
    if (fOnSessionWarnCredit)
        fOnSessionWarnCredit(this);
}
void TZYRCustomUserConnection::DoFixCredit() {
    if (fOnFixCredit)
        fOnFixCredit(this);
}
