#pragma once
// The messages of the console-workstation link: one builder per message and
// direction, giving the message text (lines ended by CR LF) that Send frames,
// and one reader per message that a side receives, giving its fields. The
// console side and the workstation side both build and read through here, so
// that the two ends cannot drift apart.
//
// Lines are "key=value"; keys are looked up without regard to case and the
// first line with a key wins, so the readers do not care whether the two
// header lines come first or last. Booleans are written "-1"/"0" and read
// leniently (any integer, "True", "False"). A field that a reader needs and
// that does not hold a value of its kind - a missing boolean, a credit of
// "-1", a number past the width of its field - makes the whole message
// malformed: the reader raises EZYRMalformedMessage and nothing of the
// message is taken.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include "ZYRCommon.h"
#include "ZYRException.h"

// A received message that lacks a field it needs or holds a value that its
// field cannot take.
class EZYRMalformedMessage : public EConvertError {
public:
    using EConvertError::EConvertError;
};

class TZYRMessageLines;
class TZYRUserAccount;

namespace ZYRProtocol {

// ------------------------------------------------------ completeness

// The end of the link that receives a message.
enum TZYRLinkEnd { leConsole, leWorkstation };
// True when the lines received so far of a message hold every line that the
// receiving end reads of it: a message whose header comes last is complete
// at its header, one whose header comes first when its fields are there
// (records with their counted lists included). False also when the receiver
// cannot tell (a list without a count, an unknown message), and for a
// message taken whole (a ping, echoed as it came): the message
// then ends at the next marker or when the connection goes quiet.
bool MessageComplete(const TZYRMessageLines &Lines, TZYRLinkEnd Receiver);

// ------------------------------------------------------- fixed values

// At most this many items of a list a peer sends are read; the lines of the
// others are not even kept.
inline constexpr int c_MaxReadItems = 500;
// No text a peer sends is kept longer than this, whatever its field.
inline constexpr int c_MaxTextField = 255;

inline const QString c_SvrVersion = QStringLiteral("2.3");
inline const QString c_SvrProtocolVersion = QStringLiteral("0.4");
// Prefix of the console's information lines in SERVER_HANDSHAKE and of the
// workstation's information lines in CLIENT_HANDSHAKE.
inline const QString c_ServerInfosPrefix = QStringLiteral("Nfos_");
inline const QString c_ClientInfosPrefix = QStringLiteral("Infos_");

// ------------------------------------------------ console reply texts
// The text of the "Message=" line of each answer, as the workstation shows it.

// GET_ACCOUNT and GET_TICKET
inline const QString c_rplDataBaseNotAssigned = QStringLiteral("Objet base de données non assigné");
inline const QString c_rplDataBaseNotOpen = QStringLiteral("Base de données non ouverte");
inline const QString c_rplAccountInUse = QStringLiteral("Compte en cours d'utilisation");
inline const QString c_rplAccountNotFound = QStringLiteral("Compte inexistant");
inline const QString c_rplAccountReadError = QStringLiteral("Erreur lors de la lecture du compte");
inline const QString c_rplAccountDisabled = QStringLiteral("Ce compte est désactivé ! Veuillez contacter le serveur");
inline const QString c_rplAccountFound = QStringLiteral("Compte trouvé");
inline const QString c_rplTicketInUse = QStringLiteral("Ticket en cours d'utilisation");
inline const QString c_rplTicketNotFound = QStringLiteral("Ticket introuvable");
inline const QString c_rplTicketReadError = QStringLiteral("Erreur lors de la lecture du ticket");
inline const QString c_rplTicketFound = QStringLiteral("Ticket trouvé");
// A login, ticket or recharge request sent while the workstation's previous
// one is still waiting for its answer.
inline const QString c_rplRequestUnderWay = QStringLiteral("Une demande est déjà en cours, veuillez patienter");

// ADD_CREDIT (a recharge code redeemed into the running session); the
// refusals that share a text with GET_TICKET use the constants above
// (c_rplDataBaseNotOpen, c_rplTicketInUse).
inline const QString c_rplReloadDataBaseNotAssigned = QStringLiteral("Objet base données données non assigné");
inline const QString c_rplReloadCodeNotFound = QStringLiteral("Code de recharge introuvable");
inline const QString c_rplReloadCodeReadError = QStringLiteral("Erreur lors de la lecture du code de recharge");
inline const QString c_rplReloadCodeNotNow = QStringLiteral("Ce code de recharge ne peut pas être utilisé actuellement !");
inline const QString c_rplReloadCodeNotSold = QStringLiteral("Ce code de recharge n'est pas encore vendu !");
inline const QString c_rplReloadCodeExpired = QStringLiteral("Ce code de recharge est expiré !");
// "Ajout de crédit (01h30m00s) effectué" for the credit redeemed.
QString ReloadDoneText(quint32 Credit);

// CREATE_ACCOUNT and UPDATE_ACCOUNT asked by a workstation
inline const QString c_rplAccountDataBaseNotAssigned = QStringLiteral("Objet base de données non assignée");
inline const QString c_rplAccountNameExists = QStringLiteral("Nom de compte déjà existant");
inline const QString c_rplAccountCreateError = QStringLiteral("Erreur lors de la création du compte utilisateur");
inline const QString c_rplAccountCreated = QStringLiteral("Compte utilisateur crée avec succès");
inline const QString c_rplAccountNotInDataBase = QStringLiteral("Compte introuvable dans la base de données");
inline const QString c_rplAccountUpdateError = QStringLiteral("Erreur lors de la mise à jour du compte utilisateur");
inline const QString c_rplAccountUpdated = QStringLiteral("Compte utilisateur mis à jour avec succès");

// CREATE_ACCOUNT started by the console for a workstation
inline const QString c_rplInvalidAccount = QStringLiteral("Compte invalide");
inline const QString c_rplDataBaseNotReady = QStringLiteral("Base de données non prête");
inline const QString c_rplServerAccountCreateError = QStringLiteral("Une erreur est survenue lors de la création du compte");
inline const QString c_rplServerAccountCreated = QStringLiteral("Compte crée avec succès");

// Credit sent to a live session by the console program
inline const QString c_rplCreditAdded = QStringLiteral("Credit adding successfull");
inline const QString c_rplBonusAdded = QStringLiteral("Bonus adding successfull");
inline const QString c_rplCreditFixed = QStringLiteral("Credit fixing successfull");

// ------------------------------------------------------------ general

// The two header lines "MessageID=<ID>" and "MessageReason=<Reason>".
QStringList Header(const QString &MessageID, const QString &Reason);
// Lines -> message text (each line ended by CR LF) and back.
QString Text(const QStringList &Lines);
QStringList Lines(const QString &Text);
// A message of the two header lines only.
QString HeaderOnly(const QString &MessageID, const QString &Reason);

QString MessageID(const QStringList &Lines);
QString MessageReason(const QStringList &Lines);
// Identifiers and reasons compare without regard to case.
bool SameWord(const QString &A, const QString &B);
bool IsMessageID(const QStringList &Lines, const QString &MessageID);
bool IsReason(const QStringList &Lines, const QString &Reason);

// Field reads that raise EZYRMalformedMessage naming the key.
bool ReadBoolField(const QStringList &Lines, const QString &Key);
quint32 ReadUInt32Field(const QStringList &Lines, const QString &Key);
quint32 ReadUInt32Field(const QStringList &Lines, const QString &Key, quint32 Max);

// ================================================ CLIENT_CONNECTION

// SERVER_HANDSHAKE, to workstation: the console's version, its date and time
// and one "Nfos_" line per line of its information list.
QString ServerHandshake(const QDateTime &SvrDateTime, const QStringList &ServerInfos);
struct TZYRServerHandshakeFields {
    QDateTime SvrDateTime;
    QStringList ServerInfos; // without the "Nfos_" prefix
};
TZYRServerHandshakeFields ReadServerHandshake(const QStringList &Lines);

// CLIENT_HANDSHAKE, to console: the workstation record's "Mcn_" lines.
QString ClientHandshake(const QStringList &MachineLines);
// The "Infos_" lines without their prefix; the workstation record itself
// loads from the whole message.
QStringList ReadClientInfos(const QStringList &Lines);

// SERVER_READY, to workstation. The console always accepts; a refusal carries
// its comment.
QString ServerReady(bool ReadyValue = true, const QString &ReadyComment = QString());
struct TZYRServerReadyFields {
    bool ReadyValue = false; // a missing or empty value is a refusal
    QString ReadyComment;
};
TZYRServerReadyFields ReadServerReady(const QStringList &Lines);

// CLIENT_READY, to console: ready, the shut-down state of the client module,
// then the workstation settings' "ClC_" lines as one block ended by an empty
// line.
QString ClientReady(bool ShutdownState, const QStringList &ConfigLines);
struct TZYRClientReadyFields {
    bool ReadyValue = false;    // a missing or empty value is a refusal
    bool ShutdownState = false; // read only when ready
};
TZYRClientReadyFields ReadClientReady(const QStringList &Lines);

// CLIENT_SHUTDOWN_STATE, to console.
QString ClientShutdownState(bool NewState);
bool ReadClientShutdownState(const QStringList &Lines);

// GET_CONFIG_LIST: the request to the workstation, and its reply (the "ClC_"
// block ended by an empty line), which the console's settings copy loads
// whole.
QString GetConfigListRequest();
QString GetConfigListReply(const QStringList &ConfigLines);

// SET_CONFIG_LIST, to workstation, header last.
QString SetConfigList(const QStringList &ConfigLines);

// GET_SECRETQUESTIONS_LIST: the request to the console, and the reply of one
// bare line per question after the two header lines. The reply holds the
// first c_MaxReadItems questions, each cut to c_MaxTextField characters, so
// that it stays far below what may wait to be written to a workstation.
QString GetSecretQuestionsListRequest();
QString GetSecretQuestionsListReply(const QStringList &Questions);
// Every line from the third on, by position; none when there are fewer.
QStringList ReadSecretQuestionsList(const QStringList &Lines);

// INFOMESSAGE, both ways. A line break in the text goes as a space.
QString InfoMessage(const QString &Text);
QString ReadInfoMessage(const QStringList &Lines);

// GET_RUNNING_APPLICATIONS_LIST: the request to the workstation and its reply,
// "Name<i>=" caption and "Handle<i>=" window handle for i = 1, 2, ...
QString GetRunningApplicationsListRequest();
QString GetRunningApplicationsListReply(const QStringList &Names, const QList<quint32> &Handles);
struct TZYRRunningApplicationsFields {
    QStringList Names;
    QStringList Handles; // in decimal, as sent
};
// Entries are taken while "Handle<i>" is present, at most
// c_MaxRunningApplications of them; the lines are read once, whatever
// their number.
inline constexpr int c_MaxRunningApplications = 1024;
TZYRRunningApplicationsFields ReadRunningApplicationsList(const QStringList &Lines);

// TERMINATE_APPLICATION: the request to the workstation and its reply. A
// reply without result goes out when closing the program failed.
QString TerminateApplicationRequest(quint32 Handle, bool Notify);
struct TZYRTerminateApplicationFields {
    // The number read as a 32-bit integer; 0 when it is not one (not a
    // number, too large) or is negative: no window has that handle.
    quint32 Handle = 0;
    bool Notify = false;
};
TZYRTerminateApplicationFields ReadTerminateApplicationRequest(const QStringList &Lines);
QString TerminateApplicationReply(bool Success);
QString TerminateApplicationReplyWithoutResult();
bool ReadTerminateApplicationReply(const QStringList &Lines);

// Keep-alive messages; each is echoed back unchanged by its receiver.
QString ServerPing();
QString ClientPing();

// Console commands to the workstation (header only).
QString CommandCloseClientConnection();
QString CommandCloseClientModule();
QString CommandLaunchClientModule();
QString CommandCloseUserConnection();
QString CommandCloseUserSession();
QString CommandRebootWorkStation();
QString CommandShutdownWorkStation();

// CREATE_ACCOUNT started by the console: on success the new account's lines
// come first and the header after them; a refusal has the header first.
QString ServerCreateAccountSucceeded(const QStringList &AccountLines);
QString ServerCreateAccountRefused(const QString &Message);

// ================================================== USER_CONNECTION

// GET_ACCOUNT and GET_TICKET, to console. The readers cut each text one
// character past its field's length (c_AccountNameLength, ...): a text too
// long for its field stays too long, and matches no record.
QString GetAccountRequest(const QString &AccountName, const QString &AccountPassword);
struct TZYRAccountRequestFields {
    QString AccountName;
    QString AccountPassword;
};
TZYRAccountRequestFields ReadGetAccountRequest(const QStringList &Lines);
QString GetTicketRequest(const QString &TicketCode);
QString ReadGetTicketRequest(const QStringList &Lines);

// Their replies, to workstation: "Found", "Message", and on success the
// record's lines ("UAt_" or "UTt_"), which the record loads from the whole
// message.
QString GetAccountReply(bool Found, const QString &Message, const QStringList &AccountLines = QStringList());
QString GetTicketReply(bool Found, const QString &Message, const QStringList &TicketLines = QStringList());
struct TZYRFoundFields {
    bool Found = false;
    QString Message;
};
TZYRFoundFields ReadFoundReply(const QStringList &Lines);

// ADD_CREDIT, to console: redeem a recharge code into the running session.
// The code is cut as a ticket code above.
QString AddCreditRequest(const QString &ReloadCode);
QString ReadAddCreditRequest(const QStringList &Lines);

// ADD_CREDIT and FIX_CREDIT, to workstation: "Found=-1", the message and the
// credit split into seconds, minutes and hours. A refused recharge goes back
// under the reason GET_TICKET.
QString AddCreditReply(const QString &Message, quint32 Credit);
QString ReloadRefused(const QString &Message);
QString FixCreditReply(quint32 Credit);
struct TZYRCreditReplyFields {
    bool Found = false;
    QString Message;
    TZYRSecond Seconds = 0; // the credit's parts, read only when found
    TZYRMinute Minutes = 0;
    TZYRHour Hours = 0;
    // The credit in seconds; the reader refuses parts whose total does not
    // fit in 32 bits.
    quint32 Total() const { return quint32(Hours) * 3600u + quint32(Minutes) * 60u + Seconds; }
};
TZYRCreditReplyFields ReadCreditReply(const QStringList &Lines);

// CREATE_ACCOUNT and UPDATE_ACCOUNT, to console, header last; and their
// replies ("Success", "Message").
QString CreateAccountRequest(const QStringList &AccountLines);
QString UpdateAccountRequest(const QStringList &AccountLines);
// The lines of a USER_CONNECTION message that the console reads, taken in
// one pass over its text: the header, the fields of the requests and
// reports it answers, and those an account writes (CREATE_ACCOUNT,
// UPDATE_ACCOUNT), the items of the account's lists from the
// c_MaxReadItems-th on left out. Of each key only the first line is kept,
// the one every reader takes; whatever else the text holds costs a scan,
// nothing kept.
QStringList UserRequestLines(const QString &Text);
// The account those lines hold, read as the record reads itself (a field it
// cannot read raises), its lists bounded to c_MaxReadItems items.
void ReadAccountRequest(const QStringList &Lines, TZYRUserAccount &Account);
QString CreateAccountReply(bool Success, const QString &Message);
QString UpdateAccountReply(bool Success, const QString &Message);
struct TZYRSuccessFields {
    bool Success = false;
    QString Message;
};
TZYRSuccessFields ReadSuccessReply(const QStringList &Lines);

// Session reports, to console.
QString SessionStarted();
QString SessionStopped(quint32 CreditValue);
QString SessionUpdate(quint32 CreditValue);
// The update kept on the workstation while the console is not ready, and the
// text sent once at the next ready link: the stored text, then CR LF and the
// "SessionOpenned" line (so an empty line precedes it).
QString StoredSessionUpdate(quint32 CreditValue, TZYRSessionType SessionType, quint32 SessionTypeID);
QString StoredSessionReplay(const QString &StoredText, bool SessionOpenned);
struct TZYRSessionReportFields {
    quint32 CreditValue = 0;
    bool HasSessionType = false; // a non-empty "SessionType": a stored report
    quint32 SessionType = 0;     // 1 account, 2 ticket, other types are ignored
    quint32 SessionTypeID = 0;
    bool HasSessionOpenned = false;
    bool SessionOpenned = false;
};
// SESSION_STOPPED and SESSION_UPDATE, plain or stored.
TZYRSessionReportFields ReadSessionReport(const QStringList &Lines);

// USER_CONNECTION_CLOSED, to console: the session type and the paying
// record's lines (which the console does not read).
QString UserConnectionClosed(TZYRSessionType SessionType, const QStringList &RecordLines);
quint32 ReadUserConnectionClosed(const QStringList &Lines);

// CLOSE_USER_CONNECTION and CLOSE_USER_SESSION, to workstation.
QString CloseUserConnection();
QString CloseUserSession();

// ================================================== GENERAL_REQUEST

// The workstation connection's own account requests, header first. The
// console does not answer this identifier.
QString GeneralCreateAccount(const QStringList &AccountLines);
QString GeneralUpdateAccount(const QStringList &AccountLines);
}
