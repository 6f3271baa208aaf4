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
