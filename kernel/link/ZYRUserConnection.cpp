/*
 * Carries a user's login over the link, first the console's end and then the workstation's. On the
 * console, TZYRServerUserConnection::ProcessMessage applies session messages at once and turns
 * requests into TZYRSvrTasks, which run later from a throttle, a write queue or the event loop and
 * answer through the slot. A task remembers the slot's connection serial when it is made and does
 * nothing if the slot has changed hands since. On the workstation, TZYRCustomUserConnection sends
 * the requests, loads the answers into its own session and fires the events. Both ends keep a
 * running credit beside the account or ticket that pays for it, and the console writes that record
 * back to the database.
 */
#include "ZYRUserConnection.h"

#include <QDateTime>
#include <QTimer>
#include <memory>
#include <optional>

#include "ZYRCredit.h"
#include "ZYRDataBase.h"
#include "ZYRDateTime.h"
#include "ZYRException.h"
#include "ZYRGroup.h"
#include "ZYRMachine.h"
#include "ZYRProtocol.h"
#include "ZYRServerConnection.h"
#include "ZYRServerTimerSync.h"
#include "ZYRSessionRules.h"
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

// Message reasons and account names are compared without regard to case; passwords are not
// compared with this.
bool IsWord(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Validity in days of an account created by the console's account form.
constexpr qint32 kNewAccountDays = 30;
// The workstation that new accounts carry as their last use.
constexpr quint32 kNewAccountMachine = 1;

// Without a database a default TZYRClock is used. With one, the dates this code writes follow the
// database's clock.
QDateTime Now(const TZYRDataBase *aDb) {
    return ZYRDateTime::Now(aDb ? aDb->Clock() : TZYRClock());
}

// The server connection's slots, connected or not.
int SlotCount(const TZYRCustomServerConnection *aServer) {
    // Slots are numbered from 1 and counted up to the first missing one, so a gap would end the
    // count. With three slots, GetConnection(4) gives null and the result is 3. The count stops at
    // 255 at the latest.
    int n = 0;
    while (n < 255 && aServer->GetConnection(n + 1))
        ++n;
    return n;
}
}

// ============================================================ user connection

TZYRServerUserConnection::TZYRServerUserConnection(QObject *aOwner) : QObject(aOwner) {
    fSession = new TZYRUserSession(this);
    // The console dates a session with its own date and time when the
    // session opens: no clock of the session's is kept going between
    // openings (a clock moved on a second a tick falls behind, and its
    // reading would not follow a change of clocks).
    fSession->SetSTimer(nullptr);
    // The database is looked up at each reading of the clock, so the session follows the slot's
    // current database and not the one present at construction.
    fSession->SetClock([this]() { return Now(DataBase()); });
    // Holds back a credit write that came too soon after the last one (see SessionUpdate). Being
    // single-shot, it makes one late write for however many reports came in between.
    fSessionWriteTimer = new QTimer(this);
    fSessionWriteTimer->setSingleShot(true);
    connect(fSessionWriteTimer, &QTimer::timeout, this, [this]() {
        // This runs straight from the event loop, which must not be crossed by an exception, so
        // errors end in the log.
        try {
            WriteSessionCredit();
        } catch (const std::exception &e) {
            LogError(ExceptionText(e), kUnit, QStringLiteral("TZYRServerUserConnection.SessionUpdate"),
                     QStringLiteral("Log"));
        }
    });
}

// A user still logged in is logged out while the session exists. Errors are swallowed because an
// exception leaving a destructor would end the program. The session is deleted here and not left
// to QObject, because its clock calls DataBase() on this object, which must still be whole.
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

// The logger is kept for entries made without a slot, and handed on to the session for its own.
void TZYRServerUserConnection::SetErrorLogger(TZYRErrorLogger *Value) {
    fErrorLogger = Value;
    fSession->SetErrorLogger(Value);
}

// The console slot is the QObject parent. With another kind of parent, or none, this gives null,
// and callers have to allow for that.
TZYRServerClientConnection *TZYRServerUserConnection::Slot() const {
    return dynamic_cast<TZYRServerClientConnection *>(parent());
}

TZYRDataBase *TZYRServerUserConnection::DataBase() const {
    TZYRServerClientConnection *slot = Slot();
    return slot ? slot->DataBase() : nullptr;
}

void TZYRServerUserConnection::LogError(const QString &aMessage, const QString &aUnit, const QString &aLocation,
                                        const QString &aAction) const {
    LogError(QString(), aMessage, aUnit, aLocation, aAction);
}

// With a slot, the entry goes to that connection's log, where aKind groups entries of one sort.
// Without one it goes to the plain logger, which takes no kind, so the kind is dropped.
void TZYRServerUserConnection::LogError(const QString &aKind, const QString &aMessage, const QString &aUnit,
                                        const QString &aLocation, const QString &aAction) const {
    if (TZYRServerClientConnection *slot = Slot())
        slot->ConnectionLog()->LogError(aKind, aMessage, aUnit, aLocation, aAction);
    else if (fErrorLogger)
        fErrorLogger->LogError(aMessage, aUnit, aLocation, aAction);
}

// The signal goes out before the hook is called, and the other DoX methods keep the same order.
// Login calls this after a refused login too, so a listener cannot take the event alone as proof
// that someone logged in.
void TZYRServerUserConnection::DoOpen() {
    emit Open(this);
    if (fOnOpen)
        fOnOpen(this);
}

void TZYRServerUserConnection::DoClose() {
    // This is the signal that takes the sender, not the logout method Close() without arguments.
    emit Close(this);
    if (fOnClose)
        fOnClose(this);
}

void TZYRServerUserConnection::DoFail() {
    emit Fail(this);
    if (fOnFail)
        fOnFail(this);
}

void TZYRServerUserConnection::DoSessionStart() {
    emit SessionStart(this);
    if (fOnSessionStart)
        fOnSessionStart(this);
}

void TZYRServerUserConnection::DoSessionStop() {
    emit SessionStop(this);
    if (fOnSessionStop)
        fOnSessionStop(this);
}

// Drops the login without writing the record or firing DoClose, unlike Close. The timer is stopped
// because a late write would find an emptied session, and the clock is invalidated so that the
// next login's first report is written without waiting.
void TZYRServerUserConnection::Reset() {
    fConnected = false;
    fSessionWriteTimer->stop();
    fSessionWriteClock.invalidate();
    fSession->Clear();
}

namespace {
// The session's credit and the paying record's credit, kept in step.
void SetSessionCredit(TZYRUserSession *aSession, quint32 aValue) {
    // The session's counter and the record's credit are separate values, and the record is what
    // reaches the database. A session of another type has no record kept in step here, so only the
    // counter changes.
    aSession->Credit()->SetCreditValue(aValue);
    if (aSession->SessionType() == stTicket)
        aSession->Ticket()->SetCredit(aValue);
    else if (aSession->SessionType() == stAccount)
        aSession->Account()->SetCredit(aValue);
}
}

// Returns false without writing when the database is absent or closed, or when neither an account
// nor a ticket pays for the session; otherwise it returns the database's own result.
bool TZYRServerUserConnection::WriteSessionRecord(TZYRDataBase *aDb) {
    if (!aDb || !aDb->Openned())
        return false;
    const TZYRSessionType type = fSession->SessionType();
    if (type != stAccount && type != stTicket)
        return false;
    // The session's own count holds what the console added or took back
    // since the last tick: the record follows it.
    SetSessionCredit(fSession, fSession->Credit()->CreditValue());
    if (type == stAccount)
        return aDb->UpdateAccountFields(fSession->Account(), c_AccountUseFields);
    return aDb->UpdateTicketFields(fSession->Ticket(), c_TicketUseFields);
}

// Logs the user out: the session is closed, the record is stamped with this workstation and
// written, and only then is the session cleared, since the write takes its type and record from
// the session. An error is logged and does not stop the end of the logout. DoClose fires even when
// nobody was logged in.
void TZYRServerUserConnection::Close() {
    fSessionWriteTimer->stop(); // the record is written back here
    if (fConnected) {
        try {
            // Closed before the record is written, so that whatever the closing sets on the record
            // is part of the write.
            if (fSession->Openned())
                fSession->Close();
            TZYRServerClientConnection *slot = Slot();
            TZYRDataBase *db = DataBase();
            if (slot && db && db->Openned()) {
                // A number of 0 leaves the record's last workstation as it was. The number is set
                // on the session's own record, which WriteSessionRecord then saves.
                const quint32 machine = slot->ClientMachine()->MachineID();
                if (machine != 0 && fSession->SessionType() == stAccount)
                    fSession->Account()->LastUsePC()->SetMachineID(machine);
                else if (machine != 0 && fSession->SessionType() == stTicket)
                    fSession->Ticket()->LastUsePC()->SetMachineID(machine);
                WriteSessionRecord(db);
            }
            fSession->Clear();
        } catch (const std::exception &e) {
            LogError(ExceptionText(e), QStringLiteral("UserConnection"), QStringLiteral("TZYRCustomUserConnection.Close"),
                     QStringLiteral("free and exit"));
        }
    }
    fConnected = false;
    DoClose();
}

// Tells whether ProcessMessage has a branch for this reason. The list repeats that method's
// branches, so a reason added to one must be added to the other.
bool TZYRServerUserConnection::Handles(const QString &aReason) {
    for (const QString &reason : {c_USER_CONNECTION_CLOSED, c_SESSION_STARTED, c_SESSION_STOPPED, c_SESSION_UPDATE,
                                  c_GET_ACCOUNT, c_GET_TICKET, c_ADD_CREDIT, c_CREATE_ACCOUNT, c_UPDATE_ACCOUNT})
        if (IsWord(aReason, reason))
            return true;
    return false;
}

// Session messages act on the session before this returns. Requests that need the database are
// only started here, and their answers are sent later by the task. Errors, including one from a
// task that cannot be built, are logged and go no further.
void TZYRServerUserConnection::ProcessMessage(QObject *Sender, const QString &aData) {
    try {
        // Only the lines read are kept, whatever the message holds besides.
        const QStringList lines = ZYRProtocol::UserRequestLines(aData);
        const QString reason = ZYRProtocol::MessageReason(lines);
        // The state is part of the test: a logout message with nobody logged in matches no branch
        // below either, and ends in the log entry of the last one. The same holds for a stop
        // message when the session is not open.
        if (IsWord(reason, c_USER_CONNECTION_CLOSED) && fConnected) {
            Close();
        } else if (IsWord(reason, c_SESSION_STARTED)) {
            fSession->Open();
        } else if (IsWord(reason, c_SESSION_STOPPED) && fSession->Openned()) {
            // The final credit is set before the session closes, and passes the same limits as a
            // running report, so a stop message cannot raise a count-down credit.
            SetSessionCredit(fSession, ReportedCredit(ZYRProtocol::ReadUInt32Field(lines, kCreditValue)));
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
            LogError(QStringLiteral("Message not recognized : ") + ZYRQuotedMessage(aData), kUserUnit,
                     QStringLiteral("MessageID_UserConnection"), QStringLiteral("log and exit"));
        }
    } catch (const std::exception &e) {
        LogError(ExceptionText(e), kUnit, QStringLiteral("TZYRServerUserConnection.ProcessMessage"),
                 QStringLiteral("handle, free and exit"));
    }
}

// Returns the credit to keep for one the workstation reports. For a count-down credit of 600, a
// report of 590 is taken as it is, while a report of 900 leaves 600 and makes a gap of 300. For a
// count-up credit of 600, a report of 500 leaves 600, with a gap of 100.
quint32 TZYRServerUserConnection::ReportedCredit(quint32 aReported) {
    const TZYRSessionType type = fSession->SessionType();
    if (!fConnected || (type != stAccount && type != stTicket))
        return aReported; // no account or ticket pays for it
    // A count-down credit only goes down through a report, a count-up one
    // only up: a workstation cannot give itself time. What the console adds
    // (recharges, the operator's credit) is in the session's credit already.
    const quint32 current = fSession->Credit()->CreditValue();
    const bool up = fSession->Credit()->Incremental();
    const quint32 taken = ZYRSessionRules::ReportedCredit(current, aReported, up);
    // The direction decides the order of the subtraction. A count-up result is never below the
    // report and a count-down result never above it, so the unsigned difference does not wrap
    // round.
    const quint32 gap = up ? taken - aReported : aReported - taken;
    // The two ends count the seconds apart: a few seconds over is their drift.
    // The refused reports of one login are one kind of entry on the
    // connection: the first is logged, the others counted.
    if (gap > c_ReportedCreditDrift) {
        // This text is part of the entry's kind and holds no credit figures, so it stays the same
        // from one report of a login to the next; the figures go in the message only.
        const QString record = QStringLiteral("%1 %2").arg(type == stAccount ? QStringLiteral("account") : QStringLiteral("ticket"))
                                   .arg(type == stAccount ? fSession->Account()->AccountID() : fSession->Ticket()->TicketID());
        TZYRServerClientConnection *slot = Slot();
        LogError(QStringLiteral("Session report refused ") + record,
                 QStringLiteral("Session report refused (workstation \"%1\" %2, %3): credit %4 reported, %5 kept")
                     .arg(slot ? ZYRLogQuote(slot->RemoteHost(), 64) : QString(), slot ? slot->RemoteAddress() : QString(),
                          record, QString::number(aReported), QString::number(taken)),
                 kUnit, QStringLiteral("TZYRServerUserConnection.ProcessMessage"), QStringLiteral("log and continue"));
    }
    return taken;
}

// Handles two shapes of report. One without a session type is the running credit of the user
// logged in here. One with a type was stored by a workstation that could not reach the console
// (see UpdateSession below); it names its own account or ticket and goes to ReplayStoredSession
// untouched by the credit limits of the current login.
void TZYRServerUserConnection::SessionUpdate(const QStringList &aLines) {
    ZYRProtocol::TZYRSessionReportFields report = ZYRProtocol::ReadSessionReport(aLines);
    if (!report.HasSessionType) {
        report.CreditValue = ReportedCredit(report.CreditValue);
        SetSessionCredit(fSession, report.CreditValue);
    }
    TZYRDataBase *db = DataBase();
    // With no open database the new credit still stands in the session, and a later write can
    // carry it.
    if (!db || !db->Openned())
        return;
    if (report.HasSessionType) {
        ReplayStoredSession(db, aLines);
        return;
    }
    // With this off, a running report changes only the session, and the record waits for the
    // logout.
    if (!f_AutoDBUpdateSession)
        return;
    // The branches also act as a filter: a session of another type has no record to write and
    // stops here.
    if (fSession->SessionType() == stAccount)
        fSession->Account()->SetCredit(report.CreditValue);
    else if (fSession->SessionType() == stTicket)
        fSession->Ticket()->SetCredit(report.CreditValue);
    else
        return;
    // One workstation makes the console write at most once an interval: a
    // report in between waits for the interval's end (or for the logout,
    // which writes the record back anyway).
    const qint64 since = fSessionWriteClock.isValid() ? fSessionWriteClock.elapsed() : c_SessionWriteInterval;
    // A clock not yet started counts as a full interval, so the first report after a login is
    // written at once. Were the interval 60000 ms, a report 45000 ms after the last write would
    // start the timer for the remaining 15000 ms.
    if (since < c_SessionWriteInterval) {
        // A running timer is left alone. Restarting it at each report could put the write off for
        // ever, and nothing is lost, since the write takes the credit current when it runs.
        if (!fSessionWriteTimer->isActive())
            fSessionWriteTimer->start(int(std::max<qint64>(1, c_SessionWriteInterval - since)));
        return;
    }
    WriteSessionCredit();
}

// Reached from a report and from the timer. Stopping the timer and restarting the clock here makes
// both count as the start of a new interval.
void TZYRServerUserConnection::WriteSessionCredit() {
    fSessionWriteTimer->stop();
    fSessionWriteClock.start();
    // Written with the other workstations' queued writes, in one
    // transaction; the credit is the one current then.
    TZYRServerClientConnection *slot = Slot();
    TZYRCustomServerConnection *server = slot ? slot->ServerConnection() : nullptr;
    if (!server)
        return;
    // The write runs later, when this object may be gone. It is tested first in the queued call,
    // because the slot is this object's parent: while this object lives, so does the slot, and
    // only then may its serial be read.
    QPointer<TZYRServerUserConnection> self(this);
    // Taken now and compared when the write runs. A different number means that the slot serves
    // another connection by then, whose session must not be written in this one's name.
    const quint64 serial = slot->ConnectionSerial();
    server->QueueWrite([self, slot, serial]() {
        if (!self || slot->ConnectionSerial() != serial || !self->fConnected)
            return; // logged out meanwhile: the logout wrote the record back
        self->WriteSessionRecord(self->DataBase());
    }, false);
}

// Settles a session that went on while the workstation was cut off. The record is read afresh,
// refused if it is in use on another slot or if no cut session matches, then given the reported
// credit and saved. If the report says the session was still open, the user is logged in again
// here. The account and ticket branches follow the same steps.
void TZYRServerUserConnection::ReplayStoredSession(TZYRDataBase *aDb, const QStringList &aLines) {
    const ZYRProtocol::TZYRSessionReportFields report = ZYRProtocol::ReadSessionReport(aLines);
    // Other types have no database record to settle.
    if (report.SessionType != stAccount && report.SessionType != stTicket)
        return;
    TZYRServerClientConnection *slot = Slot();
    const QString place = QStringLiteral("TZYRServerUserConnection.SessionUpdate");

    TZYRCustomServerConnection *server = slot ? slot->ServerConnection() : nullptr;
    // Only a session this console saw cut by this workstation's connection
    // dropping (same name, same address), not long ago, may be resumed.
    auto resumable = [&](TZYRSessionType aType, quint32 aID) {
        return server && server->DroppedSessions().Take(slot->ClientMachine()->MachineName(), slot->RemoteAddress(),
                                                        aType, aID);
    };

    // Logged in on another slot?
    auto inUseElsewhere = [&](TZYRSessionType aType, quint32 aID) {
        return server && ZYRSessionRules::SessionsUsing(server->OpenSessions(slot), aType, aID, QString()) != 0;
    };
    // Only logs; the workstation is sent no answer.
    auto refuse = [&](const QString &aWhy) {
        LogError(QStringLiteral("Stored session ignored (%1 %2, workstation %3): %4")
                     .arg(report.SessionType == stAccount ? QStringLiteral("account") : QStringLiteral("ticket"))
                     .arg(report.SessionTypeID)
                     .arg(slot ? ZYRLogQuote(slot->RemoteHost(), 64) : QString(), aWhy),
                 kUnit, place, QStringLiteral("log and exit"));
    };
    // The limits of a running report, applied to the credit in the database. For a count-down
    // record of 1200, a report of 900 gives 900 and a report of 1500 leaves 1200.
    auto credited = [&](quint32 aStored, bool aIncremental) {
        return ZYRSessionRules::ReportedCredit(aStored, report.CreditValue, aIncremental);
    };

    if (report.SessionType == stAccount) {
        // A missing record raises; ProcessMessage catches this and logs it.
        std::unique_ptr<TZYRUserAccount> account = aDb->ReadAccount(report.SessionTypeID);
        if (!account)
            throw EZYRException(QStringLiteral("Account %1 not found").arg(report.SessionTypeID));
        // Tested before the cut session is asked for: a record now used on another slot is refused
        // whatever this workstation remembers.
        if (inUseElsewhere(stAccount, account->AccountID())) {
            refuse(QStringLiteral("the account is in use on another workstation"));
            return;
        }
        if (!resumable(stAccount, account->AccountID())) {
            refuse(QStringLiteral("no session of this account was cut on this workstation"));
            return;
        }
        // The right to infinite credit means that time is counted up instead of down, which turns
        // the limits in credited() round.
        const bool incremental = account->Group()->Authorisations().Contains(urInfiniteCredit);
        account->SetCredit(credited(account->Credit(), incremental));
        // The time used is saved even when no session is reopened below. Only the credit field is
        // written.
        aDb->UpdateAccountFields(account.get(), afCredit);
        // A report that says the session was closed, or does not say, ends here: the credit is
        // settled and nobody is logged in.
        if (!report.HasSessionOpenned || !report.SessionOpenned)
            return;
        // The same account may already be logged in on this slot. Then only its credit is brought
        // into line and the session opened if need be, with no logout and no second DoOpen.
        if (fConnected && fSession->SessionType() == stAccount && fSession->Account()->AccountID() == account->AccountID()) {
            SetSessionCredit(fSession, account->Credit()); // already open here
            if (!fSession->Openned())
                fSession->Open();
            return;
        }
        if (fConnected)
            Close(); // whoever was logged in here keeps the time they used
        // The session has its own account object, filled from the text form of the one read here,
        // which is freed when this method ends.
        fSession->Account()->LoadFromStringList(account->SaveToStringList());
        fSession->SetSessionType(stAccount);
        // The counter is taken from the record just loaded, so this has to follow the load.
        fSession->Credit()->SetCreditValue(fSession->Account()->Credit());
        fSession->Credit()->SetIncremental(incremental);
    } else {
        std::unique_ptr<TZYRUserTicket> ticket = aDb->ReadTicket(report.SessionTypeID);
        if (!ticket)
            throw EZYRException(QStringLiteral("Ticket %1 not found").arg(report.SessionTypeID));
        if (inUseElsewhere(stTicket, ticket->TicketID())) {
            refuse(QStringLiteral("the ticket is in use on another workstation"));
            return;
        }
        if (!resumable(stTicket, ticket->TicketID())) {
            refuse(QStringLiteral("no session of this ticket was cut on this workstation"));
            return;
        }
        // From here the steps are those of the account branch, on the ticket's own fields.
        const bool incremental = ticket->Group()->Authorisations().Contains(urInfiniteCredit);
        ticket->SetCredit(credited(ticket->Credit(), incremental));
        aDb->UpdateTicketFields(ticket.get(), tfCredit);
        if (!report.HasSessionOpenned || !report.SessionOpenned)
            return;
        if (fConnected && fSession->SessionType() == stTicket && fSession->Ticket()->TicketID() == ticket->TicketID()) {
            SetSessionCredit(fSession, ticket->Credit());
            if (!fSession->Openned())
                fSession->Open();
            return;
        }
        if (fConnected)
            Close();
        fSession->Ticket()->LoadFromStringList(ticket->SaveToStringList());
        // The owner is copied by hand after the load, as TZYRTicketLogin::Adopt does for a normal
        // login.
        fSession->Ticket()->SetOnwerID(ticket->OwnerID());
        fSession->SetSessionType(stTicket);
        fSession->Credit()->SetCreditValue(fSession->Ticket()->Credit());
        fSession->Credit()->SetIncremental(incremental);
    }
    // Marked as connected before DoOpen, so that listeners find the user logged in; the session
    // opens after it, so they run before the time starts.
    fConnected = true;
    DoOpen();
    fSession->Open();
}

// ====================================================================== tasks

TZYRSvrTasks::TZYRSvrTasks(TZYRServerClientConnection *aClient, TZYRSvrTasksEnum aTask, const QStringList *aRequest)
    : fTask(aTask) {
    // The request is read here, while its lines are at hand; the task keeps only the fields it
    // needs. A request that cannot be read does not raise: its error is kept and logged by
    // Execute.
    if (!aClient)
        throw EZYRException(QStringLiteral("Objet client invalide"));
    fClient = aClient;
    // Ties the task to the connection that asked. StillServed compares this number when the task's
    // turn comes.
    fSerial = aClient->ConnectionSerial();
    fHasRequest = aRequest != nullptr;
    // A task without a request is one that Execute allows to run so: the list of questions or the
    // registration of the machine.
    if (!aRequest)
        return;
    try {
        switch (fTask) {
        case steGetAccount: {
            const ZYRProtocol::TZYRAccountRequestFields request = ZYRProtocol::ReadGetAccountRequest(*aRequest);
            fKey = request.AccountName;
            fPassword = request.AccountPassword;
            break;
        }
        case steGetTicket:
            fKey = ZYRProtocol::ReadGetTicketRequest(*aRequest);
            break;
        case steAddCredit:
            fKey = ZYRProtocol::ReadAddCreditRequest(*aRequest);
            break;
        case steCreateAccount:
        case steUpdateAccount: {
            fAccount = std::make_unique<TZYRUserAccount>();
            ZYRProtocol::ReadAccountRequest(*aRequest, *fAccount);
            // The console takes none of the request's lists, nor its group.
            fAccount->Group()->Clear();
            fAccount->LastUsePC()->Games()->Clear();
            fAccount->LastUsePC()->Applications()->Clear();
            // A name created from a workstation has no blanks around it.
            if (fTask == steCreateAccount)
                fAccount->SetAccountName(fAccount->AccountName().trimmed());
            // Measured after the name was trimmed, so blanks around a new name do not count. The
            // result is only noted here; CreateAccount and UpdateAccount turn it into a refusal
            // the workstation can show.
            fAccountTooLong = !fAccount->FitToFields();
            break;
        }
        default:
            break;
        }
    } catch (const std::exception &e) {
        // A half-read account is dropped. CreateAccount and UpdateAccount test for null
        // themselves, which also covers an error whose text is empty and so passes Execute's
        // check.
        fAccount.reset();
        fReadError = ExceptionText(e);
    }
}

// Defined where TZYRUserAccount is a complete type, as the unique_ptr that holds one needs in
// order to delete it.
TZYRSvrTasks::~TZYRSvrTasks() = default;

// Logins, recharges and account creations go through a throttle, which may run them later; an
// account update, or a client without a server, goes through the event loop.
void TZYRSvrTasks::Start(TZYRServerClientConnection *aClient, TZYRSvrTasksEnum aTask, const QStringList &aRequest) {
    // A null client makes the constructor raise, so this line has to come before aClient is used
    // below.
    auto task = std::make_shared<TZYRSvrTasks>(aClient, aTask, &aRequest);
    TZYRCustomServerConnection *server = aClient->ServerConnection();
    const bool login = aTask == steGetAccount || aTask == steGetTicket || aTask == steAddCredit;
    if (server && (login || aTask == steCreateAccount)) {
        // Accounts asked for wait under a pace of their own: a workstation
        // may ask for one while its login waits.
        TZYRLoginThrottle *throttle = login ? server->LoginThrottle() : server->AccountThrottle();
        // A login is paced by its address and by the name it tries (ticket
        // and recharge codes: by the room's budget of misses); an account
        // asked for, by its address alone.
        TZYRLoginThrottle::TZYRLoginKeys keys{aClient->RemoteAddress(), QString(), false};
        // The key is the account name, the ticket code or the recharge code. For an account
        // creation both fields keep their starting values, so the address alone is paced.
        if (login) {
            keys.Name = task->fKey;
            keys.Code = aTask != steGetAccount;
        }
        // The call holds a share of the task and so keeps it alive until it has run. It returns
        // the task's outcome, which the throttle needs to tell an accepted try from a refused one.
        // The serial goes along with the request.
        const bool taken = throttle->Submit(
            keys, aClient, aClient->ConnectionSerial(),
            [task]() {
                task->Execute();
                return task->Outcome();
            },
            SlotCount(server));
        if (!taken) {
            // The workstation asked again before its answer came, or its
            // address is paced and already has its share waiting: it is told
            // so, and what is under way goes on.
            using namespace ZYRProtocol;
            // The refusal takes the form of the answer to the request made, as the workstation
            // chooses its handler by the answer's reason. The last form is that of a recharge, the
            // one kind left at this point.
            aClient->Send(aTask == steGetAccount      ? GetAccountReply(false, c_rplRequestUnderWay)
                          : aTask == steGetTicket     ? GetTicketReply(false, c_rplRequestUnderWay)
                          : aTask == steCreateAccount ? CreateAccountReply(false, c_rplRequestUnderWay)
                                                      : ReloadRefused(c_rplRequestUnderWay));
        }
        return;
    }
    // Queued on the client object: the task runs once the current message has been dealt with, and
    // Qt drops the call if the client is destroyed first.
    QMetaObject::invokeMethod(aClient, [task]() { task->Execute(); }, Qt::QueuedConnection);
}

// For the tasks that need no request lines. A machine registration joins the server's write queue;
// without a server, or for another task, the event loop runs it.
void TZYRSvrTasks::Start(TZYRServerClientConnection *aClient, TZYRSvrTasksEnum aTask) {
    auto task = std::make_shared<TZYRSvrTasks>(aClient, aTask, nullptr);
    // Registrations go together, one transaction for all the workstations
    // that shook hands during one turn of the event loop.
    if (TZYRCustomServerConnection *server = aTask == steAddUpdateMachine ? aClient->ServerConnection() : nullptr) {
        server->QueueWrite([task]() { task->Execute(); }, true);
        return;
    }
    QMetaObject::invokeMethod(aClient, [task]() { task->Execute(); }, Qt::QueuedConnection);
}

// Being connected is not enough: a slot closed and taken by another workstation is connected too,
// but its serial differs. Without that test the answer would go to the wrong customer.
bool TZYRSvrTasks::StillServed() const {
    return fClient && fClient->Connected() && fClient->ConnectionSerial() == fSerial;
}

// Runs the task once, if the connection that asked is still there. An error raised by the work is
// logged and not passed on, because the callers are a throttle, a queue or the event loop; no
// answer is sent from here in that case.
void TZYRSvrTasks::Execute() {
    // The slot was closed, or handed to another workstation, meanwhile.
    if (!StillServed())
        return;
    // The other tasks work on fields read from a request and would have nothing to look up without
    // one.
    if (!fHasRequest && fTask != steAddUpdateMachine && fTask != steGetList)
        return;
    if (!fReadError.isEmpty()) {
        fClient->LogError(fReadError, kUnit, kTasks + QStringLiteral("Execute"), QStringLiteral("free and exit"));
        return;
    }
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
        // Tested again because the work above sends messages and calls handlers, after which the
        // client may be gone.
        if (fClient)
            fClient->LogError(ExceptionText(e), kUnit, kTasks + QStringLiteral("Execute"), QStringLiteral("free and exit"));
    }
}

namespace {
// The refusals of a look-up by name or code, in the order they are tried.
struct TZYRLookupTexts {
    // AddCredit fills these by position with its own recharge texts, so changing their order would
    // mix up the answers.
    QString NotAssigned, NotOpen, InUse, NotFound, ReadError;
};

// What a login by account and a login by ticket differ in; the path they
// share is Login below.
struct TZYRAccountLogin {
    using TRecord = TZYRUserAccount;
    // Login and LookUp are written once and take these members from the kind. The type also
    // decides how a failed try is counted: an unknown account name and an unknown ticket code
    // count differently.
    static constexpr TZYRSessionType c_Type = stAccount;
    QString Name, Password;

    const QString &Key() const { return Name; }
    static int InUse(const TZYRCustomServerConnection *aServer, const QString &aKey) {
        return aServer->DuplicatedAccount(aKey);
    }
    // aFound is what tells a record that does not exist from one that exists but could not be
    // read.
    static std::unique_ptr<TRecord> Read(TZYRDataBase *aDb, const QString &aKey, bool &aFound) {
        return aDb->ReadAccountByName(aKey, aFound);
    }
    static TZYRLookupTexts Texts() {
        using namespace ZYRProtocol;
        return {c_rplDataBaseNotAssigned, c_rplDataBaseNotOpen, c_rplAccountInUse, c_rplAccountNotFound,
                c_rplAccountReadError};
    }
    // A wrong password is answered as a name that does not exist.
    QString Refusal(const TRecord &aRecord) const {
        // Compared exactly, case included. It comes before the test of the account's state, so
        // only someone who gives the right password learns that the account is disabled.
        if (aRecord.AccountPassword() != Password)
            return ZYRProtocol::c_rplAccountNotFound;
        if (!aRecord.Active())
            return ZYRProtocol::c_rplAccountDisabled;
        // An empty text means that the login is accepted.
        return QString();
    }
    static QString Reply(bool aFound, const QString &aMessage, const QStringList &aLines = QStringList()) {
        return ZYRProtocol::GetAccountReply(aFound, aMessage, aLines);
    }
    static QString Found() { return ZYRProtocol::c_rplAccountFound; }
    static void Adopt(TZYRUserSession *aSession, const TRecord &, const QStringList &aLines) {
        aSession->Account()->LoadFromStringList(aLines);
    }
    static quint32 Credit(const TZYRUserSession *aSession) { return aSession->Account()->Credit(); }
    static bool Incremental(const TRecord &aRecord) {
        return aRecord.Group()->Authorisations().Contains(urInfiniteCredit);
    }
    static quint32 ID(const TRecord &aRecord) { return aRecord.AccountID(); }
};

struct TZYRTicketLogin {
    using TRecord = TZYRUserTicket;
    static constexpr TZYRSessionType c_Type = stTicket;
    QString Code;

    const QString &Key() const { return Code; }
    static int InUse(const TZYRCustomServerConnection *aServer, const QString &aKey) {
        return aServer->DuplicatedTicket(aKey);
    }
    static std::unique_ptr<TRecord> Read(TZYRDataBase *aDb, const QString &aKey, bool &aFound) {
        return aDb->ReadTicketByCode(aKey, aFound);
    }
    static TZYRLookupTexts Texts() {
        using namespace ZYRProtocol;
        return {c_rplDataBaseNotAssigned, c_rplDataBaseNotOpen, c_rplTicketInUse, c_rplTicketNotFound,
                c_rplTicketReadError};
    }
    // A ticket login tests neither the sale, nor the expiry, nor the window.
    QString Refusal(const TRecord &) const { return QString(); }
    static QString Reply(bool aFound, const QString &aMessage, const QStringList &aLines = QStringList()) {
        return ZYRProtocol::GetTicketReply(aFound, aMessage, aLines);
    }
    static QString Found() { return ZYRProtocol::c_rplTicketFound; }
    // The owner is set apart from the lines, after they are loaded, and comes from the record that
    // was read.
    static void Adopt(TZYRUserSession *aSession, const TRecord &aRecord, const QStringList &aLines) {
        aSession->Ticket()->LoadFromStringList(aLines);
        aSession->Ticket()->SetOnwerID(aRecord.OwnerID());
    }
    static quint32 Credit(const TZYRUserSession *aSession) { return aSession->Ticket()->Credit(); }
    // A ticket takes its counting direction from a setting of its group, not from the group's
    // rights as an account does.
    static bool Incremental(const TRecord &aRecord) { return aRecord.Group()->IncrementalCredit(); }
    static quint32 ID(const TRecord &aRecord) { return aRecord.TicketID(); }
};

// The record named by aKey, looked up and read in one read transaction;
// null, with aRefusal set, when there is none to give. A record that is
// there but cannot be read is answered as such, and logged.
template <class TKind>
std::unique_ptr<typename TKind::TRecord> LookUp(TZYRServerClientConnection *aClient,
                                                const TZYRCustomServerConnection *aServer, TZYRDataBase *aDb,
                                                const QString &aKey, const TZYRLookupTexts &aTexts,
                                                QString &aRefusal) {
    // Opened only on an open database with a connection, and held until the method returns, so the
    // test for use and the read see one state of the data.
    std::optional<TZYRSqlReadTransaction> snapshot;
    if (aDb && aDb->Openned() && aDb->ADOConnection())
        snapshot.emplace(*aDb->ADOConnection());
    std::unique_ptr<typename TKind::TRecord> record;
    bool found = false;
    // The first test that fails gives the answer; the order also keeps a null or closed database
    // from being queried. Whenever null is returned one of the texts has been set, which Login
    // relies on.
    if (!aDb)
        aRefusal = aTexts.NotAssigned;
    else if (!aDb->Openned())
        aRefusal = aTexts.NotOpen;
    else if (TKind::InUse(aServer, aKey) != 0)
        aRefusal = aTexts.InUse;
    else if (!(record = TKind::Read(aDb, aKey, found)))
        aRefusal = found ? aTexts.ReadError : aTexts.NotFound;
    // The workstation is only told that reading failed, so the key is logged here, quoted and cut.
    if (found && !record)
        aClient->LogError(QStringLiteral("The record \"%1\" could not be read").arg(ZYRLogQuote(aKey, 64)), kUnit,
                          kTasks + QStringLiteral("Execute"), QStringLiteral("answer and continue"));
    return record;
}

// A login by account or by ticket: the record looked up and checked, the
// session made of it, the answer sent, then OnOpen whatever the outcome.
template <class TKind>
TZYRLoginThrottle::TZYRLoginOutcome Login(TZYRServerClientConnection *aClient, const TKind &aKind) {
    TZYRServerUserConnection *user = aClient->UserConnection();
    TZYRCustomServerConnection *server = aClient->ServerConnection();
    // With no server there is neither a database nor a throttle to report to, so nothing is sent.
    if (!server)
        return TZYRLoginThrottle::loNone;
    TZYRDataBase *db = server->DB();
    QString refusal;
    const std::unique_ptr<typename TKind::TRecord> record =
        LookUp<TKind>(aClient, server, db, aKind.Key(), TKind::Texts(), refusal);
    if (record)
        refusal = aKind.Refusal(*record);

    QString reply;
    TZYRLoginThrottle::TZYRLoginOutcome outcome = TZYRLoginThrottle::loNone;
    // LookUp gives a refusal with every null record, so the other branch can use the record
    // without a test.
    if (!refusal.isEmpty()) {
        // With the database closed the outcome stays loNone, so the customer does not pay for the
        // console's trouble. Otherwise a wrong password or an unknown ticket code gives loRefused,
        // and an unknown account name gives loRefusedUntried.
        reply = TKind::Reply(false, refusal);
        // (a name the database does not have, or an account in use, tried
        // no password: its address pays, not the account's name)
        if (db && db->Openned())
            outcome = record || TKind::c_Type != stAccount ? TZYRLoginThrottle::loRefused
                                                            : TZYRLoginThrottle::loRefusedUntried;
    } else {
        // A customer still logged in here is logged out first, so the time
        // they used reaches their record.
        if (user->Connected())
            user->Close();
        TZYRUserSession *session = user->Session();
        // The same lines fill the console's session and the answer, so both ends start from the
        // same record.
        const QStringList lines = record->SaveToStringList();
        TKind::Adopt(session, *record, lines);
        reply = TKind::Reply(true, TKind::Found(), lines);
        session->SetSessionType(TKind::c_Type);
        // Read back from the session's own record, so it has to follow Adopt. The type must be set
        // as well, since later credit changes choose the account or the ticket by it.
        session->Credit()->SetCreditValue(TKind::Credit(session));
        session->Credit()->SetIncremental(TKind::Incremental(*record));
        user->SetConnected(true);
        // A fresh login replaces an earlier cut session of the same record, which can then no
        // longer be resumed.
        server->DroppedSessions().Forget(TKind::c_Type, TKind::ID(*record));
        outcome = TZYRLoginThrottle::loAccepted;
    }
    aClient->Send(reply);
    // Sending may have ended the connection, in which case no event is fired. The session is not
    // opened here: the console opens it when the workstation reports that it has started.
    if (aClient->Connected())
        user->DoOpen();
    return outcome;
}
}

void TZYRSvrTasks::GetAccount() { fOutcome = Login(fClient, TZYRAccountLogin{fKey, fPassword}); }

void TZYRSvrTasks::GetTicket() { fOutcome = Login(fClient, TZYRTicketLogin{fKey}); }

// Moves the credit of a recharge ticket into the session of this slot. The ticket is looked up
// with the ticket login's rules under recharge texts, judged, emptied in the database, and only
// then credited.
void TZYRSvrTasks::AddCredit() {
    TZYRServerClientConnection *client = fClient;
    TZYRServerUserConnection *user = client->UserConnection();
    TZYRCustomServerConnection *server = client->ServerConnection();
    if (!server)
        return;
    TZYRDataBase *db = server->DB();
    const QString &code = fKey;

    using namespace ZYRProtocol;
    // One moment serves both for judging the ticket and for its activation date.
    const QDateTime now = Now(db);
    QString refusal;
    std::unique_ptr<TZYRUserTicket> ticket = LookUp<TZYRTicketLogin>(
        client, server, db, code,
        {c_rplReloadDataBaseNotAssigned, c_rplDataBaseNotOpen, c_rplTicketInUse, c_rplReloadCodeNotFound,
         c_rplReloadCodeReadError},
        refusal);
    if (ticket) {
        switch (ZYRSessionRules::RechargeVerdict(*ticket, now)) {
        case ZYRSessionRules::rvNotNow: refusal = c_rplReloadCodeNotNow; break;
        case ZYRSessionRules::rvNotSold: refusal = c_rplReloadCodeNotSold; break;
        case ZYRSessionRules::rvExpired: refusal = c_rplReloadCodeExpired; break;
        case ZYRSessionRules::rvAccepted: break;
        }
    }
    if (!refusal.isEmpty()) {
        // Counts the try only when the code could really be looked up.
        if (db && db->Openned())
            fOutcome = TZYRLoginThrottle::loRefused;
        client->Send(ReloadRefused(refusal));
        return;
    }

    // The ticket is emptied in the database first: only then does its
    // credit reach the session, and a second redemption finds it empty.
    const quint32 credit = ticket->Credit();
    ticket->SetCredit(0);
    ticket->SetUsedFlag(true);
    // Only the first use dates the ticket; an activation date already there is kept.
    if (ZYRSessionRules::IsZeroDate(ticket->ActivationDate()))
        ticket->SetActivationDate(now);
    // If the emptied ticket cannot be saved, the session gets nothing and the outcome is left as
    // it was. Giving the credit anyway would leave a ticket that can be used again.
    if (!db->UpdateTicketFields(ticket.get(), tfCredit | tfUsedFlag | tfActivationDate)) {
        client->Send(ReloadRefused(c_rplReloadCodeReadError));
        return;
    }
    TZYRUserSession *session = user->Session();
    TZYRCredit *sessionCredit = session->Credit();
    // Added in 64 bits and then capped. In 32 bits, 4294967000 + 1000 would wrap round to 704 and
    // the customer would lose nearly the whole credit.
    const quint64 sum = quint64(sessionCredit->CreditValue()) + credit;
    SetSessionCredit(session, quint32(std::min<quint64>(sum, c_MaxCreditValue)));
    if (session->SessionType() == stAccount) {
        // A recharged account is active; the session writes back its credit
        // and use only, so this is written now.
        session->Account()->SetActive(true);
        db->UpdateAccountFields(session->Account(), afActive);
    }
    // Put back in this object only, not in the database, so that the handler called below sees how
    // much the ticket was worth.
    ticket->SetCredit(credit);
    fOutcome = TZYRLoginThrottle::loAccepted;
    // The workstation adds this amount to its own counter in CreditAnswer, as the session here has
    // already done, so the two ends stay level.
    client->Send(AddCreditReply(ReloadDoneText(credit), credit));
    client->DoTicketAddCredit(ticket.get());
}

// Makes an account from the customer's own data in the request. The tests run in order, and each
// refusal has its own answer; a name already taken is reported before a text that is too long.
void TZYRSvrTasks::CreateAccount() {
    TZYRServerClientConnection *client = fClient;
    TZYRCustomServerConnection *server = client->ServerConnection();
    if (!server)
        return;
    TZYRDataBase *db = server->DB();
    using namespace ZYRProtocol;
    // Null when the request could not be read; then no answer is sent and no try is counted.
    TZYRUserAccount *account = fAccount.get();
    if (!account)
        return;
    // Every account asked for counts against its address, made or not.
    if (db && db->Openned())
        fOutcome = TZYRLoginThrottle::loRefused;

    QString reply;
    if (!db)
        reply = CreateAccountReply(false, c_rplAccountDataBaseNotAssigned);
    else if (!db->Openned())
        reply = CreateAccountReply(false, c_rplDataBaseNotOpen);
    else if (db->AccountExists(account->AccountName()) != 0)
        reply = CreateAccountReply(false, c_rplAccountNameExists);
    else if (fAccountTooLong)
        reply = CreateAccountReply(false, c_rplAccountCreateError);
    else {
        // The workstation chooses the customer's own data; group, rights,
        // credit, state and validity are the console's.
        const quint32 group = db->CustomerGroup();
        const QDateTime now = Now(db);
        account->Group()->Clear();
        // A group of 0 means that there is no customer group to put the account in; AddAccount is
        // then not called and the customer gets the creation error.
        account->Group()->SetGroupID(group);
        account->SetAccountID(0);
        account->SetCredit(0);
        account->SetCreditTotal(0);
        // A login refuses an account that is not active, so a new one cannot be used until it has
        // been made active.
        account->SetActive(false);
        account->SetDeletedFlag(false);
        account->SetDaysAllowed(kNewAccountDays);
        account->SetLastUseDate(QDateTime());
        account->SetLastUseTime(0);
        account->LastUsePC()->SetMachineID(kNewAccountMachine);
        account->SetCreationDate(now);
        account->SetLastUpdateDate(now);
        // (a secret question not in the list is added to it, cut to its
        // field like every text of the account)
        const bool added = group != 0 && db->AddAccount(account);
        reply = added ? CreateAccountReply(true, c_rplAccountCreated) : CreateAccountReply(false, c_rplAccountCreateError);
    }
    client->Send(reply);
}

// Lets a customer change the personal data of the account they are logged in with, and of no
// other: both the number and the name in the request must match the session's account.
void TZYRSvrTasks::UpdateAccount() {
    TZYRServerClientConnection *client = fClient;
    TZYRServerUserConnection *user = client->UserConnection();
    TZYRCustomServerConnection *server = client->ServerConnection();
    if (!server)
        return;
    TZYRDataBase *db = server->DB();
    using namespace ZYRProtocol;
    const TZYRUserAccount *request = fAccount.get();
    if (!request)
        return;
    TZYRUserSession *session = user->Session();

    QString reply;
    if (!db)
        reply = UpdateAccountReply(false, c_rplAccountDataBaseNotAssigned);
    else if (!db->Openned())
        reply = UpdateAccountReply(false, c_rplDataBaseNotOpen);
    else if (!user->Connected() || session->SessionType() != stAccount ||
             session->Account()->AccountID() != request->AccountID() ||
             !IsWord(session->Account()->AccountName(), request->AccountName()) ||
             db->AccountExists(request->AccountName()) == 0)
        reply = UpdateAccountReply(false, c_rplAccountNotInDataBase);
    else if (fAccountTooLong)
        reply = UpdateAccountReply(false, c_rplAccountUpdateError);
    else {
        bool updated = false;
        // The stored record is read again and only the customer's own fields are replaced. Its
        // credit, group and state are thus saved as the database has them, whatever the request
        // holds. If it cannot be read, the answer is the update error.
        std::unique_ptr<TZYRUserAccount> stored = db->ReadAccount(request->AccountID());
        if (stored) {
            stored->SetAccountPassword(request->AccountPassword());
            stored->SetFirstName(request->FirstName());
            stored->SetSecondName(request->SecondName());
            stored->SetPseudo(request->Pseudo());
            stored->SetEmail(request->Email());
            stored->SetPhone(request->Phone());
            stored->SetSex(request->Sex());
            stored->SetOld(request->Old());
            stored->SetDescription(request->Description());
            stored->SecretQuestion()->Copy(request->SecretQuestion());
            stored->SetSecretAnswer(request->SecretAnswer());
            updated = db->UpdateAccount(stored.get());
        }
        session->Account()->SetAccountPassword(request->AccountPassword());
        session->Account()->SetFirstName(request->FirstName());
        session->Account()->SetSecondName(request->SecondName());
        reply = updated ? UpdateAccountReply(true, c_rplAccountUpdated) : UpdateAccountReply(false, c_rplAccountUpdateError);
    }
    client->Send(reply);
}

// A workstation is recognised by its machine name. It has no request to answer, so without an open
// database it simply does nothing.
void TZYRSvrTasks::AddUpdateMachine() {
    TZYRServerClientConnection *client = fClient;
    TZYRDataBase *db = client->DataBase();
    if (!db || !db->Openned())
        return;
    TZYRMachine *machine = client->ClientMachine();
    // A result of 0 means an unknown name, which is added. For a known one the number is set
    // first, because the update needs it and a later logout stamps it on the customer's record.
    const quint32 id = db->MachineExists(machine->MachineName());
    if (id != 0) {
        machine->SetMachineID(id);
        db->UpdateMachine(machine);
    } else {
        db->AddMachine(machine);
    }
}

// Used by both TZYRSvrTasks and TZYRSvrSQList, which check the connection before calling. Without
// an open database no answer is sent.
void TZYRSvrTasks::GetList(TZYRServerClientConnection *aClient) {
    if (!aClient)
        return;
    TZYRDataBase *db = aClient->DataBase();
    if (!db || !db->Openned())
        return;
    // (the reply holds a bounded number of questions, each cut: the list is
    // read no further)
    aClient->Send(ZYRProtocol::GetSecretQuestionsListReply(
        db->SecretQuestions(ZYRProtocol::c_MaxReadItems, ZYRProtocol::c_MaxTextField)));
}

// ------------------------------------------------------------- TZYRSvrSQList

TZYRSvrSQList::TZYRSvrSQList(TZYRServerClientConnection *aClient) {
    if (!aClient)
        throw EZYRException(QStringLiteral("Objet client invalide"));
    // Bound to the connection in the same way as TZYRSvrTasks, so a list asked for by one
    // workstation is not sent to the next one on the slot.
    fClient = aClient;
    fSerial = aClient->ConnectionSerial();
}

void TZYRSvrSQList::Start(TZYRServerClientConnection *aClient) {
    auto task = std::make_shared<TZYRSvrSQList>(aClient);
    // The queued call holds the task alive until it has run.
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
    // The pair counts as active only when both halves are there: a name alone leaves fActive
    // false, and the password set afterwards turns it true. An unchanged value returns early and
    // leaves fActive as it is.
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

// Here fActive depends on the code alone, whatever the account fields hold.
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

// Writes the fields directly instead of through the setters, so fActive does not change.
// LoginAnswer calls it just after Clear, which leaves the login's details on record but not marked
// active.
void TZYROpenConnectionInfo::FillAccount(const QString &aName, const QString &aPassword, const QString &aAnswer,
                                         const QString &aQuestion) {
    fAccountName = aName;
    fAccountPassword = aPassword;
    fSecretAnswer = aAnswer;
    fSecretQuestion = aQuestion;
}

// -------------------------------------------------------- user connection

TZYRCustomUserConnection::TZYRCustomUserConnection(QObject *aOwner) : QObject(aOwner) {
    // The session is followed through its signals: its public hooks stay its
    // owner's.
    fSession = new TZYRUserSession(this);
    connect(fSession, &TZYRCustomUserSession::Start, this, [this](QObject *s) { Handler_SessionStart(s); });
    connect(fSession, &TZYRCustomUserSession::Stop, this, [this](QObject *s) { Handler_SessionStop(s); });
    connect(fSession, &TZYRCustomUserSession::CreditEmpty, this, [this]() { DoSessionCreditEmpty(); });
    connect(fSession, &TZYRCustomUserSession::WarnCredit, this, [this]() { DoSessionWarnCredit(); });
    fCrypt = new TZYRCrypt(this);
    // Sends or stores the running credit at a fixed pace. Setting the interval below also starts
    // the timer, so it runs from construction; UpdateSession does nothing while no session is
    // open.
    fTimerUpdate = new QTimer(this);
    connect(fTimerUpdate, &QTimer::timeout, this, [this]() { Handler_TimerUpdate(); });
    SetSessionUpdateInterval(c_DefaultSessionUpdateInterval);
    // Created before the time-out is set, because SetBusyTimeOut writes straight to this timer.
    fTimerBusy = new QTimer(this);
    connect(fTimerBusy, &QTimer::timeout, this, [this]() { Handler_TimerBusy(); });
    SetBusyTimeOut(c_DefaultBusyTimeOut);
    fBusy = false;
    // The object's own info, used whenever no other is set. Being a child of this object it is
    // freed with it.
    fOwnOpenConnectionInfo = new TZYROpenConnectionInfo(this);
    fOpenConnectionInfo = fOwnOpenConnectionInfo;
}

TZYRCustomUserConnection::~TZYRCustomUserConnection() {
    try {
        // The logout message and the events still need the session, so this comes before it is
        // deleted. Exceptions are stopped here because a destructor must not let one out.
        Close();
    } catch (...) {
    }
    // A session left open without a login closes while it is still whole:
    // its close reaches back here.
    try {
        if (fSession->Openned())
            fSession->Close();
    } catch (...) {
    }
    // Freed here, while this object still owns the session's calls.
    delete fSession;
    fSession = nullptr;
}

// The client connection is the QObject parent, or null if the parent is of another type. Callers
// differ on null: SendToServer and the account requests raise, while logins and session messages
// send nothing.
TZYRCustomClientConnection *TZYRCustomUserConnection::ClientConnection() const {
    return dynamic_cast<TZYRCustomClientConnection *>(parent());
}

TZYROpenConnectionInfo *TZYRCustomUserConnection::Info() const {
    return fOpenConnectionInfo ? fOpenConnectionInfo.data() : fOwnOpenConnectionInfo;
}

TZYROpenConnectionInfo *TZYRUserConnection::OpenConnectionInfo() const {
    return fOpenConnectionInfo ? fOpenConnectionInfo.data() : fOwnOpenConnectionInfo;
}

// Null brings back the object's own info. An info object without a parent is adopted and will be
// freed with this one; one that has a parent stays with its owner.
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

// Starting the timer again gives a new request its full waiting time. Because the timer also ends
// the busy state, an answer that never comes cannot block logins for good.
void TZYRCustomUserConnection::SetBusy(bool Value) {
    fBusy = Value;
    if (Value)
        fTimerBusy->start();
    else
        fTimerBusy->stop();
}

// The value is in minutes, from 0 to 15: 3 gives 180000 ms and 0 turns the reports off. A larger
// value raises before anything is changed.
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

// The value is in seconds, from 1 to 30: 5 gives 5000 ms. Unlike the update interval, a value out
// of range is ignored without raising, and the old one stays.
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
        // The busy state is set after sending, so a send that raises does not leave the object
        // busy. Without a client connection nothing is sent and the call returns quietly.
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

// Logs in from the workstation's own store, without the console, so the result is known at once.
// False means that no such account was found, and DoFail is not fired.
bool TZYRCustomUserConnection::OpenLocalAccount(const QString &aAccountName, const QString &aAccountPassword) {
    if (fConnected)
        throw EZYRException(QStringLiteral("Already connected"));
    TZYRLocalAccount store;
    store.SetErrorLogger(fErrorLogger);
    const int index = store.FindAccount(aAccountName, aAccountPassword);
    // Accounts in the store are numbered from 1, so 0 or less means no match.
    if (index <= 0)
        return false;
    const QString text = store.GetAccount(index);
    // Empties the session first, so that nothing of an earlier record stays under the local one.
    fSession->Clear();
    TZYRUserAccount *account = fSession->Account();
    account->LoadFromBuffer(text);
    // This type keeps the session away from the console: UpdateSession, the session's stop and
    // Close all send nothing for it.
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
    // An answer carries the same reason as the request it belongs to, which is how it finds its
    // handler. The handlers fire events, so an error raised by a listener is caught and logged
    // here too.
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
            LogError(QStringLiteral("Message not recognized := ") + ZYRQuotedMessage(aData), QStringLiteral("uUserConnection"),
                     kWsProcessPlace, QStringLiteral("log and exit"));
    } catch (const std::exception &e) {
        LogError(WsExceptionText(e), kWsUnit, kWsProcessPlace, QStringLiteral("handle, free and exit"));
    }
}

// The message is stored before DoFail, so that a listener can read why. A refused login also
// clears the login details, while a refused recharge or account request keeps them, as the user
// may still be logged in.
void TZYRCustomUserConnection::Refused(const QString &aMessage, bool aClearInfo) {
    fFailMessage = aMessage;
    if (aClearInfo)
        Info()->Clear();
    DoFail();
}

// The answer to a login holds both the verdict and the record itself, so the same lines are read
// twice. On success the user is connected, but the session is not opened here.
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
        // Cleared first so that no account details stay beside a ticket code. The code comes from
        // the record received, not from what was typed.
        Info()->Clear();
        Info()->FillTicket(ticket->Code());
    } else {
        TZYRUserAccount *account = fSession->Account();
        account->LoadFromStringList(aLines);
        fSession->SetSessionType(stAccount);
        credit->SetCreditValue(account->Credit());
        credit->SetIncremental(account->Group()->Authorisations().Contains(urInfiniteCredit));
        // Set before DoOpen below, so that listeners see the user as logged in.
        fConnected = true;
        Info()->Clear();
        Info()->FillAccount(account->AccountName(), account->AccountPassword(), account->SecretAnswer(),
                            account->SecretQuestion() ? account->SecretQuestion()->Question() : QString());
    }
    DoOpen();
}

// Serves both a recharge, which adds time, and a correction, which takes it away. The amount comes
// in parts: an hour and a half arrives as 0 seconds, 30 minutes and 1 hour.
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
    // Worked out again after either change. With a warning level of 300 and a credit of 200,
    // adding 3600 gives 3800 and clears the flag; a correction down to 300 or less sets it.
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
    // Listeners run first, and the console hears of the start afterwards. The console opens its
    // own session on this message.
    DoSessionStart();
    TZYRCustomClientConnection *owner = ClientConnection();
    if (owner && owner->GetConnected())
        owner->Send(ZYRProtocol::SessionStarted());
}

// Reports the last credit when the session stops, which the console takes within the limits of its
// own count. It goes out only when the connection is ready and the account is not a local one.
void TZYRCustomUserConnection::Handler_SessionStop(QObject *) {
    DoSessionStop();
    TZYRCustomClientConnection *owner = ClientConnection();
    if (owner && owner->GetReady() && fSession->SessionType() != stLocalAccount)
        owner->Send(ZYRProtocol::SessionStopped(fSession->Credit()->CreditValue()));
}

// With the connection ready, the credit is sent as a running report. Otherwise it is kept in the
// workstation's settings, so that the time used while cut off is not lost.
void TZYRCustomUserConnection::UpdateSession() {
    TZYRCustomClientConnection *owner = ClientConnection();
    if (!owner || !fSession->Openned() || fSession->SessionType() == stLocalAccount)
        return;
    const quint32 credit = fSession->Credit()->CreditValue();
    if (owner->GetReady()) {
        owner->Send(ZYRProtocol::SessionUpdate(credit));
        return;
    }
    // Stays 0 when neither an account nor a ticket pays for the session.
    quint32 id = 0;
    if (fSession->SessionType() == stAccount)
        id = fSession->Account()->AccountID();
    else if (fSession->SessionType() == stTicket)
        id = fSession->Ticket()->TicketID();
    // Unlike a running report, this one names the type and number of the record, because the
    // console may no longer have the user logged in when it reads it. These fields are what sends
    // it to ReplayStoredSession there.
    QString text = ZYRProtocol::StoredSessionUpdate(credit, fSession->SessionType(), id);
    // Encrypts the text in place, so it has to come before the text is stored.
    fCrypt->Encrypt(text);
    TZYRClientConfig config;
    config.setStoredSession(text);
}

void TZYRCustomUserConnection::Handler_TimerUpdate() {
    // Called by a timer, so an error is logged here and does not reach the event loop; the next
    // tick tries again.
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
    // Being busy during the logout makes OpenAccount and OpenTicket raise if a listener calls them
    // in the middle of it.
    SetBusy(true);
    if (fConnected) {
        try {
            // The session closes first: its stop message then reaches the console before the
            // logout message, while the console still has the user and can take the final credit.
            if (fSession->Openned())
                fSession->Close();
            TZYRCustomClientConnection *owner = ClientConnection();
            const TZYRSessionType type = fSession->SessionType();
            if (owner && type != stLocalAccount && owner->GetReady()) {
                // The record is saved to lines before the session is cleared, since it lives in
                // the session. For another session type the list stays empty.
                QStringList record;
                if (type == stAccount)
                    record = fSession->Account()->SaveToStringList();
                else if (type == stTicket)
                    record = fSession->Ticket()->SaveToStringList();
                owner->Send(ZYRProtocol::UserConnectionClosed(type, record));
            }
            fSession->Clear();
            // Reset before DoClose, so that a listener finds the user logged out.
            fConnected = false;
            DoClose();
        } catch (const std::exception &e) {
            LogError(WsExceptionText(e), kWsUnit, QStringLiteral("TZYRCustomUserConnection.Close"),
                     QStringLiteral("free and exit"));
        }
    }
    // Reached after an error too, so a failed logout does not leave the object busy.
    SetBusy(false);
}

// ------------------------------------------------------- account requests

void TZYRCustomUserConnection::RequestCreateAccount(const TZYRUserAccount *aAccount) {
    // Raises for each missing precondition instead of returning a result. It does not need a
    // login, only the server connection. The outcome comes later through SuccessAnswer, as
    // DoAccountCreated or DoFail.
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
    // Checks as for a creation, but the console also requires that this account is the one logged
    // in, and otherwise answers with a refusal that ends in DoFail.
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
    // As on the console side, the signal goes out before the hook, here and in the DoX methods
    // that follow. The counter has already changed when this fires, so a listener reads the new
    // credit.
    emit AddCredit(this);
    if (fOnAddCredit)
        fOnAddCredit(this);
}
void TZYRCustomUserConnection::DoAccountCreated() {
    emit AccountCreated(this);
    if (fOnAccountCreated)
        fOnAccountCreated(this);
}
void TZYRCustomUserConnection::DoAccountUpdated() {
    emit AccountUpdated(this);
    if (fOnAccountUpdated)
        fOnAccountUpdated(this);
}
void TZYRCustomUserConnection::DoOpen() {
    emit Open(this);
    if (fOnOpen)
        fOnOpen(this);
}
void TZYRCustomUserConnection::DoClose() {
    // The signal with a sender argument, not the logout method of the same name.
    emit Close(this);
    if (fOnClose)
        fOnClose(this);
}
void TZYRCustomUserConnection::DoFail() {
    emit Fail(this);
    if (fOnFail)
        fOnFail(this);
}
void TZYRCustomUserConnection::DoSessionCreditEmpty() {
    // Passed on from the session's own signal, as the start, stop and low-credit events are, so
    // that users of this class need not connect to the session.
    emit SessionCreditEmpty(this);
    if (fOnSessionCreditEmpty)
        fOnSessionCreditEmpty(this);
}
void TZYRCustomUserConnection::DoSessionStart() {
    emit SessionStart(this);
    if (fOnSessionStart)
        fOnSessionStart(this);
}
void TZYRCustomUserConnection::DoSessionStop() {
    emit SessionStop(this);
    if (fOnSessionStop)
        fOnSessionStop(this);
}
void TZYRCustomUserConnection::DoSessionWarnCredit() {
    emit SessionWarnCredit(this);
    if (fOnSessionWarnCredit)
        fOnSessionWarnCredit(this);
}
void TZYRCustomUserConnection::DoFixCredit() {
    emit FixCredit(this);
    if (fOnFixCredit)
        fOnFixCredit(this);
}
