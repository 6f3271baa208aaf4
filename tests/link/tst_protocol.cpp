/*
 * Pins the text protocol between console and workstation, from the builders through framing to the
 * readers. The golden rows compare each built message with exact bytes, then decode and split the
 * frame to get the same text back. The reader tests mostly feed built messages through Lines into
 * the matching reader, and add hand-written texts for cases that no builder produces. The last
 * tables set the limits: a required field that is missing or out of range throws
 * EZYRMalformedMessage, while the largest values that fit are accepted.
 */
#include <QtTest>

#include "ZYRAnsiCodec.h"
#include "ZYRCommon.h"
#include "ZYRFraming.h"
#include "ZYRProtocol.h"

using namespace ZYRProtocol;

namespace {
// The bytes that go on the wire for one message.
QByteArray Frame(const QString &MessageText) { return ZYRFraming::EncodeFrame(MessageText); }

// Day, month, minute and second have one digit each, so missing zero padding shows, and day and
// month differ, so swapping them shows too: the text must be 05/03/2024 14:07:09.
const QDateTime kConsoleTime(QDate(2024, 3, 5), QTime(14, 7, 9));
}

class TestProtocol : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every message, built, framed and encoded, against the bytes written
    // from the catalogue of the link.
    void goldenFrames_data() {
        // "body" leaves out the mark "#ZYR2_SC_DATA#", which goldenFrames puts in front of every
        // row. Accented letters are single bytes there, such as \xE9 for é.
        QTest::addColumn<QString>("built");
        QTest::addColumn<QByteArray>("body");

        // -------------------------------------------- CLIENT_CONNECTION
        QTest::newRow("SERVER_HANDSHAKE")
            << ServerHandshake(kConsoleTime, {QStringLiteral("Company=Café du Port"), QStringLiteral("Phone=01 02")})
            << QByteArray("MessageID=CLIENT_CONNECTION\r\nMessageReason=SERVER_HANDSHAKE\r\nSvrVersion=2.3\r\n"
                          "SvrProtocolVersion=0.4\r\nSvrDateTime=05/03/2024 14:07:09\r\n"
                          "Nfos_Company=Caf\xE9 du Port\r\nNfos_Phone=01 02\r\n");
        // Each info line travels under the prefix "Nfos_", as in the row before. An empty list
        // adds nothing, not even an empty line.
        QTest::newRow("SERVER_HANDSHAKE no infos")
            << ServerHandshake(kConsoleTime, {})
            << QByteArray("MessageID=CLIENT_CONNECTION\r\nMessageReason=SERVER_HANDSHAKE\r\nSvrVersion=2.3\r\n"
                          "SvrProtocolVersion=0.4\r\nSvrDateTime=05/03/2024 14:07:09\r\n");
        // Unlike the console's infos, these lines are sent as given, without a prefix being added.
        QTest::newRow("CLIENT_HANDSHAKE")
            << ClientHandshake({QStringLiteral("Mcn_MachineID=0"), QStringLiteral("Mcn_MachineName=POSTE-01")})
            << QByteArray("MessageID=CLIENT_CONNECTION\r\nMessageReason=CLIENT_HANDSHAKE\r\n"
                          "Mcn_MachineID=0\r\nMcn_MachineName=POSTE-01\r\n");
        // Flags are written as -1 for true and 0 for false throughout the link.
        QTest::newRow("SERVER_READY")
            << ServerReady()
            << QByteArray("MessageID=CLIENT_CONNECTION\r\nMessageReason=SERVER_READY\r\nReadyValue=-1\r\n");
        // The configuration lines are closed by an extra empty line, so the body ends with two
        // line breaks. The GET_CONFIG_LIST reply does the same, SET_CONFIG_LIST does not.
        QTest::newRow("CLIENT_READY")
            << ClientReady(true, {QStringLiteral("ClC_ServerPort=12345"), QStringLiteral("ClC_Tray=0")})
            << QByteArray("MessageID=CLIENT_CONNECTION\r\nMessageReason=CLIENT_READY\r\nReadyValue=-1\r\n"
                          "ShutdownState=-1\r\nClC_ServerPort=12345\r\nClC_Tray=0\r\n\r\n");
        QTest::newRow("CLIENT_SHUTDOWN_STATE")
            << ClientShutdownState(false)
            << QByteArray("MessageID=CLIENT_CONNECTION\r\nMessageReason=CLIENT_SHUTDOWN_STATE\r\nNewState=0\r\n");
        // Request and reply share the same reason; only the lines after the header tell them
        // apart.
        QTest::newRow("GET_CONFIG_LIST request")
            << GetConfigListRequest()
            << QByteArray("MessageID=CLIENT_CONNECTION\r\nMessageReason=GET_CONFIG_LIST\r\n");
        QTest::newRow("GET_CONFIG_LIST reply")
            << GetConfigListReply({QStringLiteral("ClC_ServerPort=12345")})
            << QByteArray("MessageID=CLIENT_CONNECTION\r\nMessageReason=GET_CONFIG_LIST\r\n"
                          "ClC_ServerPort=12345\r\n\r\n");
        // Here the header follows the configuration lines. A receiver must therefore look up
        // MessageID by its key and cannot expect it on the first line.
        QTest::newRow("SET_CONFIG_LIST header last")
            << SetConfigList({QStringLiteral("ClC_ServerPort=12345"), QStringLiteral("ClC_Tray=-1")})
            << QByteArray("ClC_ServerPort=12345\r\nClC_Tray=-1\r\n"
                          "MessageID=CLIENT_CONNECTION\r\nMessageReason=SET_CONFIG_LIST\r\n");
        QTest::newRow("GET_SECRETQUESTIONS_LIST request")
            << GetSecretQuestionsListRequest()
            << QByteArray("MessageID=CLIENT_CONNECTION\r\nMessageReason=GET_SECRETQUESTIONS_LIST\r\n");
        // The questions are bare lines without a key, so a reader can only recognise them as the
        // lines that are not part of the header.
        QTest::newRow("GET_SECRETQUESTIONS_LIST reply")
            << GetSecretQuestionsListReply({QStringLiteral("Nom de votre chien ?"), QStringLiteral("Ville natale ?")})
            << QByteArray("MessageID=CLIENT_CONNECTION\r\nMessageReason=GET_SECRETQUESTIONS_LIST\r\n"
                          "Nom de votre chien ?\r\nVille natale ?\r\n");
        QTest::newRow("INFOMESSAGE")
            << InfoMessage(QStringLiteral("Fermeture à 22h"))
            << QByteArray("MessageID=CLIENT_CONNECTION\r\nMessageReason=INFOMESSAGE\r\nINFOMESSAGE=Fermeture \xE0 22h\r\n");
        QTest::newRow("GET_RUNNING_APPLICATIONS_LIST request")
            << GetRunningApplicationsListRequest()
            << QByteArray("MessageID=CLIENT_CONNECTION\r\nMessageReason=GET_RUNNING_APPLICATIONS_LIST\r\n");
        // Names and handles are two parallel lists, written as pairs numbered from 1: the second
        // entry becomes Name2 and Handle2. Handles are written in decimal.
        QTest::newRow("GET_RUNNING_APPLICATIONS_LIST reply")
            << GetRunningApplicationsListReply({QStringLiteral("Bloc-notes"), QStringLiteral("Jeu")}, {4242u, 77u})
            << QByteArray("MessageID=CLIENT_CONNECTION\r\nMessageReason=GET_RUNNING_APPLICATIONS_LIST\r\n"
                          "Name1=Bloc-notes\r\nHandle1=4242\r\nName2=Jeu\r\nHandle2=77\r\n");
        QTest::newRow("TERMINATE_APPLICATION request")
            << TerminateApplicationRequest(4242u, true)
            << QByteArray("MessageID=CLIENT_CONNECTION\r\nMessageReason=TERMINATE_APPLICATION\r\nHandle=4242\r\nNotify=-1\r\n");
        QTest::newRow("TERMINATE_APPLICATION reply")
            << TerminateApplicationReply(false)
            << QByteArray("MessageID=CLIENT_CONNECTION\r\nMessageReason=TERMINATE_APPLICATION\r\nSuccess=0\r\n");
        // This reply has no Success line at all. ReadTerminateApplicationReply treats a missing
        // Success as malformed, as the row "kill result missing" shows, so the receiver gets an
        // exception here and not a false.
        QTest::newRow("TERMINATE_APPLICATION reply after an error")
            << TerminateApplicationReplyWithoutResult()
            << QByteArray("MessageID=CLIENT_CONNECTION\r\nMessageReason=TERMINATE_APPLICATION\r\n");
        QTest::newRow("SERVER_PING")
            << ServerPing() << QByteArray("MessageID=CLIENT_CONNECTION\r\nMessageReason=SERVER_PING\r\n");
        QTest::newRow("CLIENT_PING")
            << ClientPing() << QByteArray("MessageID=CLIENT_CONNECTION\r\nMessageReason=CLIENT_PING\r\n");
        // The commands carry no field besides the header, so the reason word, with its "cmd" in
        // front, is all that selects the action.
        QTest::newRow("cmdCLOSE_CLIENT_CONNECTION")
            << CommandCloseClientConnection()
            << QByteArray("MessageID=CLIENT_CONNECTION\r\nMessageReason=cmdCLOSE_CLIENT_CONNECTION\r\n");
        QTest::newRow("cmdCLOSE_CLIENT_MODULE")
            << CommandCloseClientModule()
            << QByteArray("MessageID=CLIENT_CONNECTION\r\nMessageReason=cmdCLOSE_CLIENT_MODULE\r\n");
        QTest::newRow("cmdLAUNCH_CLIENT_MODULE")
            << CommandLaunchClientModule()
            << QByteArray("MessageID=CLIENT_CONNECTION\r\nMessageReason=cmdLAUNCH_CLIENT_MODULE\r\n");
        // Not to be confused with CLOSE_USER_CONNECTION further down, which has no "cmd" and
        // belongs to USER_CONNECTION.
        QTest::newRow("cmdCLOSE_USER_CONNECTION")
            << CommandCloseUserConnection()
            << QByteArray("MessageID=CLIENT_CONNECTION\r\nMessageReason=cmdCLOSE_USER_CONNECTION\r\n");
        QTest::newRow("cmdCLOSE_USER_SESSION")
            << CommandCloseUserSession()
            << QByteArray("MessageID=CLIENT_CONNECTION\r\nMessageReason=cmdCLOSE_USER_SESSION\r\n");
        QTest::newRow("cmdREBOOT_WORKSTATION")
            << CommandRebootWorkStation()
            << QByteArray("MessageID=CLIENT_CONNECTION\r\nMessageReason=cmdREBOOT_WORKSTATION\r\n");
        QTest::newRow("cmdSHUTDOWN_WORKSTATION")
            << CommandShutdownWorkStation()
            << QByteArray("MessageID=CLIENT_CONNECTION\r\nMessageReason=cmdSHUTDOWN_WORKSTATION\r\n");
        // The account lines come before the header, and Success and Message after it. In the
        // expected bytes the e after \xE9 is written \x65, because a hex escape takes in every hex
        // digit that follows: \xE9e would be read as one escape. The same holds for \x61 in place
        // of a.
        QTest::newRow("CREATE_ACCOUNT by the console, success")
            << ServerCreateAccountSucceeded({QStringLiteral("UAt_AccountID=12"), QStringLiteral("UAt_AccountName=zoe")})
            << QByteArray("UAt_AccountID=12\r\nUAt_AccountName=zoe\r\n"
                          "MessageID=CLIENT_CONNECTION\r\nMessageReason=CREATE_ACCOUNT\r\nSuccess=-1\r\n"
                          "Message=Compte cr\xE9\x65 avec succ\xE8s\r\n");
        // A refusal has no account lines, so this one starts with the header.
        QTest::newRow("CREATE_ACCOUNT by the console, refused")
            << ServerCreateAccountRefused(c_rplServerAccountCreateError)
            << QByteArray("MessageID=CLIENT_CONNECTION\r\nMessageReason=CREATE_ACCOUNT\r\nSuccess=0\r\n"
                          "Message=Une erreur est survenue lors de la cr\xE9\x61tion du compte\r\n");

        // ---------------------------------------------- USER_CONNECTION
        QTest::newRow("GET_ACCOUNT request")
            << GetAccountRequest(QStringLiteral("zoe"), QStringLiteral("s3cr=t"))
            << QByteArray("MessageID=USER_CONNECTION\r\nMessageReason=GET_ACCOUNT\r\nAccountName=zoe\r\nAccountPassword=s3cr=t\r\n");
        // The record lines follow Found and Message. The password of the request before contains
        // "=", and goes out unescaped; the reader has to split at the first "=" only.
        QTest::newRow("GET_ACCOUNT found")
            << GetAccountReply(true, c_rplAccountFound, {QStringLiteral("UAt_AccountID=12"), QStringLiteral("UAt_Credit=3600")})
            << QByteArray("MessageID=USER_CONNECTION\r\nMessageReason=GET_ACCOUNT\r\nFound=-1\r\nMessage=Compte trouv\xE9\r\n"
                          "UAt_AccountID=12\r\nUAt_Credit=3600\r\n");
        QTest::newRow("GET_ACCOUNT disabled")
            << GetAccountReply(false, c_rplAccountDisabled)
            << QByteArray("MessageID=USER_CONNECTION\r\nMessageReason=GET_ACCOUNT\r\nFound=0\r\n"
                          "Message=Ce compte est d\xE9sactiv\xE9 ! Veuillez contacter le serveur\r\n");
        QTest::newRow("GET_TICKET request")
            << GetTicketRequest(QStringLiteral("A1B2C3"))
            << QByteArray("MessageID=USER_CONNECTION\r\nMessageReason=GET_TICKET\r\nTicketCode=A1B2C3\r\n");
        QTest::newRow("GET_TICKET found")
            << GetTicketReply(true, c_rplTicketFound, {QStringLiteral("UTt_TicketID=5")})
            << QByteArray("MessageID=USER_CONNECTION\r\nMessageReason=GET_TICKET\r\nFound=-1\r\nMessage=Ticket trouv\xE9\r\n"
                          "UTt_TicketID=5\r\n");
        // Found=0 wins over the record passed in: the lines are dropped, so a refusal can't carry
        // ticket data.
        QTest::newRow("GET_TICKET not found ignores record lines")
            << GetTicketReply(false, c_rplTicketNotFound, {QStringLiteral("UTt_TicketID=5")})
            << QByteArray("MessageID=USER_CONNECTION\r\nMessageReason=GET_TICKET\r\nFound=0\r\nMessage=Ticket introuvable\r\n");
        QTest::newRow("ADD_CREDIT request")
            << AddCreditRequest(QStringLiteral("RC-778"))
            << QByteArray("MessageID=USER_CONNECTION\r\nMessageReason=ADD_CREDIT\r\nReloadCode=RC-778\r\n");
        // 5400 s is 1 h 30 min 0 s, sent as three fields with the seconds first. The text and the
        // fields are made from two separate arguments, so a caller has to pass the same number of
        // seconds to both.
        QTest::newRow("ADD_CREDIT redeemed 5400 s")
            << AddCreditReply(ReloadDoneText(5400), 5400)
            << QByteArray("MessageID=USER_CONNECTION\r\nMessageReason=ADD_CREDIT\r\nFound=-1\r\n"
                          "Message=Ajout de cr\xE9\x64it (01h30m00s) effectu\xE9\r\nSeconds=0\r\nMinutes=30\r\nHours=1\r\n");
        // 3725 = 1 * 3600 + 2 * 60 + 5. This text is fixed and names no duration, so the amount is
        // found in the fields alone.
        QTest::newRow("ADD_CREDIT by the operator")
            << AddCreditReply(c_rplCreditAdded, 3725)
            << QByteArray("MessageID=USER_CONNECTION\r\nMessageReason=ADD_CREDIT\r\nFound=-1\r\n"
                          "Message=Credit adding successfull\r\nSeconds=5\r\nMinutes=2\r\nHours=1\r\n");
        // Hours do not roll over into days: 450000 / 3600 is exactly 125.
        QTest::newRow("ADD_CREDIT bonus to a ticket")
            << AddCreditReply(c_rplBonusAdded, 450000)
            << QByteArray("MessageID=USER_CONNECTION\r\nMessageReason=ADD_CREDIT\r\nFound=-1\r\n"
                          "Message=Bonus adding successfull\r\nSeconds=0\r\nMinutes=0\r\nHours=125\r\n");
        // A refused recharge comes back under GET_TICKET and not under ADD_CREDIT. Code that waits
        // for the answer to ADD_CREDIT has to accept this reason as well.
        QTest::newRow("ADD_CREDIT refused answers GET_TICKET")
            << ReloadRefused(c_rplReloadCodeExpired)
            << QByteArray("MessageID=USER_CONNECTION\r\nMessageReason=GET_TICKET\r\nFound=0\r\n"
                          "Message=Ce code de recharge est expir\xE9 !\r\n");
        // 59 is the last value that leaves the minutes at 0. Zero parts are still written, because
        // the reader requires all three.
        QTest::newRow("FIX_CREDIT")
            << FixCreditReply(59)
            << QByteArray("MessageID=USER_CONNECTION\r\nMessageReason=FIX_CREDIT\r\nFound=-1\r\n"
                          "Message=Credit fixing successfull\r\nSeconds=59\r\nMinutes=0\r\nHours=0\r\n");
        // Header last, as in SET_CONFIG_LIST; UPDATE_ACCOUNT follows the same order.
        QTest::newRow("CREATE_ACCOUNT request header last")
            << CreateAccountRequest({QStringLiteral("UAt_AccountName=zoe")})
            << QByteArray("UAt_AccountName=zoe\r\nMessageID=USER_CONNECTION\r\nMessageReason=CREATE_ACCOUNT\r\n");
        QTest::newRow("CREATE_ACCOUNT reply")
            << CreateAccountReply(true, c_rplAccountCreated)
            << QByteArray("MessageID=USER_CONNECTION\r\nMessageReason=CREATE_ACCOUNT\r\nSuccess=-1\r\n"
                          "Message=Compte utilisateur cr\xE9\x65 avec succ\xE8s\r\n");
        QTest::newRow("UPDATE_ACCOUNT request header last")
            << UpdateAccountRequest({QStringLiteral("UAt_AccountID=12"), QStringLiteral("UAt_AccountName=zoe")})
            << QByteArray("UAt_AccountID=12\r\nUAt_AccountName=zoe\r\nMessageID=USER_CONNECTION\r\nMessageReason=UPDATE_ACCOUNT\r\n");
        QTest::newRow("UPDATE_ACCOUNT reply")
            << UpdateAccountReply(false, c_rplAccountNotInDataBase)
            << QByteArray("MessageID=USER_CONNECTION\r\nMessageReason=UPDATE_ACCOUNT\r\nSuccess=0\r\n"
                          "Message=Compte introuvable dans la base de donn\xE9\x65s\r\n");
        QTest::newRow("SESSION_STARTED")
            << SessionStarted() << QByteArray("MessageID=USER_CONNECTION\r\nMessageReason=SESSION_STARTED\r\n");
        QTest::newRow("SESSION_STOPPED")
            << SessionStopped(1234)
            << QByteArray("MessageID=USER_CONNECTION\r\nMessageReason=SESSION_STOPPED\r\nCreditValue=1234\r\n");
        // 4294967295 is 2^32 - 1, the largest credit. Formatted as a signed number it would go out
        // as -1, which ReadSessionReport refuses.
        QTest::newRow("SESSION_UPDATE")
            << SessionUpdate(4294967295u)
            << QByteArray("MessageID=USER_CONNECTION\r\nMessageReason=SESSION_UPDATE\r\nCreditValue=4294967295\r\n");
        // The stored form adds what the session belongs to: stTicket is written as 2 and stAccount
        // as 1, followed by the record's number.
        QTest::newRow("SESSION_UPDATE stored")
            << StoredSessionUpdate(600, stTicket, 9)
            << QByteArray("MessageID=USER_CONNECTION\r\nMessageReason=SESSION_UPDATE\r\nCreditValue=600\r\n"
                          "SessionType=2\r\nSessionTypeID=9\r\n");
        // The replay is the stored text with something appended. That text already ends in a line
        // break, so the one put before SessionOpenned leaves an empty line, and the message itself
        // ends without a line break.
        QTest::newRow("SESSION_UPDATE replayed")
            << StoredSessionReplay(StoredSessionUpdate(600, stAccount, 12), true)
            << QByteArray("MessageID=USER_CONNECTION\r\nMessageReason=SESSION_UPDATE\r\nCreditValue=600\r\n"
                          "SessionType=1\r\nSessionTypeID=12\r\n\r\nSessionOpenned=-1");
        // The type comes first, so that a receiver can tell which kind of record the lines after
        // it describe.
        QTest::newRow("USER_CONNECTION_CLOSED")
            << UserConnectionClosed(stAccount, {QStringLiteral("UAt_AccountID=12")})
            << QByteArray("MessageID=USER_CONNECTION\r\nMessageReason=USER_CONNECTION_CLOSED\r\nSessionType=1\r\n"
                          "UAt_AccountID=12\r\n");
        QTest::newRow("CLOSE_USER_CONNECTION")
            << CloseUserConnection() << QByteArray("MessageID=USER_CONNECTION\r\nMessageReason=CLOSE_USER_CONNECTION\r\n");
        QTest::newRow("CLOSE_USER_SESSION")
            << CloseUserSession() << QByteArray("MessageID=USER_CONNECTION\r\nMessageReason=CLOSE_USER_SESSION\r\n");

        // ---------------------------------------------- GENERAL_REQUEST
        QTest::newRow("GENERAL_REQUEST CREATE_ACCOUNT")
            << GeneralCreateAccount({QStringLiteral("UAt_AccountName=zoe")})
            << QByteArray("MessageID=GENERAL_REQUEST\r\nMessageReason=CREATE_ACCOUNT\r\nUAt_AccountName=zoe\r\n");
        // Both GENERAL_REQUEST messages start with the header, while the same reasons under
        // USER_CONNECTION put it last.
        QTest::newRow("GENERAL_REQUEST UPDATE_ACCOUNT")
            << GeneralUpdateAccount({QStringLiteral("UAt_AccountName=zoe")})
            << QByteArray("MessageID=GENERAL_REQUEST\r\nMessageReason=UPDATE_ACCOUNT\r\nUAt_AccountName=zoe\r\n");
    }
    void goldenFrames() {
        QFETCH(QString, built);
        QFETCH(QByteArray, body);
        const QByteArray frame = Frame(built);
        // The frame is the mark and the body with nothing between or after them: no length and no
        // closing sign.
        QCOMPARE(frame, QByteArray("#ZYR2_SC_DATA#") + body);
        // The receiving end gets the very text back, as one body.
        QStringList bodies;
        // A ping is appended so that the first body has to end where the next mark begins. This
        // matters most for the replayed update, which has no line break of its own at the end.
        // Comparing with the text as built also shows that accented letters survive the encoding
        // both ways.
        QCOMPARE(ZYRFraming::DataSplit(ZYRFraming::DecodeText(frame + Frame(ServerPing())), bodies), 2);
        QCOMPARE(bodies.first(), built);
    }

    void replyTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("ansi");
        // These texts are compared byte by byte, and similar ones differ in small ways: the first
        // and third part only in "assigné" and "assignée". Making them uniform would change the
        // bytes that are sent.
        QTest::newRow("not assigned") << c_rplDataBaseNotAssigned << QByteArray("Objet base de donn\xE9\x65s non assign\xE9");
        QTest::newRow("reload not assigned") << c_rplReloadDataBaseNotAssigned << QByteArray("Objet base donn\xE9\x65s donn\xE9\x65s non assign\xE9");
        QTest::newRow("account not assigned") << c_rplAccountDataBaseNotAssigned << QByteArray("Objet base de donn\xE9\x65s non assign\xE9\x65");
        QTest::newRow("not open") << c_rplDataBaseNotOpen << QByteArray("Base de donn\xE9\x65s non ouverte");
        QTest::newRow("account in use") << c_rplAccountInUse << QByteArray("Compte en cours d'utilisation");
        QTest::newRow("account missing") << c_rplAccountNotFound << QByteArray("Compte inexistant");
        QTest::newRow("account read") << c_rplAccountReadError << QByteArray("Erreur lors de la lecture du compte");
        QTest::newRow("ticket in use") << c_rplTicketInUse << QByteArray("Ticket en cours d'utilisation");
        QTest::newRow("ticket read") << c_rplTicketReadError << QByteArray("Erreur lors de la lecture du ticket");
        QTest::newRow("reload missing") << c_rplReloadCodeNotFound << QByteArray("Code de recharge introuvable");
        QTest::newRow("reload read") << c_rplReloadCodeReadError << QByteArray("Erreur lors de la lecture du code de recharge");
        QTest::newRow("reload window") << c_rplReloadCodeNotNow << QByteArray("Ce code de recharge ne peut pas \xEAtre utilis\xE9 actuellement !");
        QTest::newRow("reload not sold") << c_rplReloadCodeNotSold << QByteArray("Ce code de recharge n'est pas encore vendu !");
        QTest::newRow("name exists") << c_rplAccountNameExists << QByteArray("Nom de compte d\xE9j\xE0 existant");
        QTest::newRow("create error") << c_rplAccountCreateError << QByteArray("Erreur lors de la cr\xE9\x61tion du compte utilisateur");
        QTest::newRow("update error") << c_rplAccountUpdateError << QByteArray("Erreur lors de la mise \xE0 jour du compte utilisateur");
        QTest::newRow("updated") << c_rplAccountUpdated << QByteArray("Compte utilisateur mis \xE0 jour avec succ\xE8s");
        QTest::newRow("invalid account") << c_rplInvalidAccount << QByteArray("Compte invalide");
        QTest::newRow("not ready") << c_rplDataBaseNotReady << QByteArray("Base de donn\xE9\x65s non pr\xEAte");
        // Each part is padded to two digits: 3725 s gives 01h02m05s.
        QTest::newRow("reload done") << ReloadDoneText(3725) << QByteArray("Ajout de cr\xE9\x64it (01h02m05s) effectu\xE9");
        // Two digits are a minimum for the hours, not a limit: 125 is written in full.
        QTest::newRow("reload done large") << ReloadDoneText(450000) << QByteArray("Ajout de cr\xE9\x64it (125h00m00s) effectu\xE9");
    }
    void replyTexts() {
        QFETCH(QString, text);
        QFETCH(QByteArray, ansi);
        // Only the text encoding is checked here; no frame mark is involved.
        QCOMPARE(ZYRAnsi::Encode(text), ansi);
    }

    // ----------------------------------------------------------- readers

    void readServerSide() {
        const auto hs = ReadServerHandshake(Lines(ServerHandshake(kConsoleTime, {QStringLiteral("A=1"), QStringLiteral("B=x=y")})));
        QCOMPARE(hs.SvrDateTime, kConsoleTime);
        // The reader takes the prefix off again, so the list equals the one that was passed in.
        // Only the prefix is removed: the second "=" in "B=x=y" stays part of the line.
        QCOMPARE(hs.ServerInfos, QStringList({QStringLiteral("A=1"), QStringLiteral("B=x=y")}));
        // The prefix is recognised in any case.
        QCOMPARE(ReadServerHandshake(Lines(QStringLiteral("SvrDateTime=01/01/2024\r\nNFOS_Z=9\r\n"))).ServerInfos,
                 QStringList({QStringLiteral("Z=9")}));

        QCOMPARE(ReadServerReady(Lines(ServerReady())).ReadyValue, true);
        // A refusal can bring a comment that gives its reason; the accepting form is built without
        // one.
        const auto refused = ReadServerReady(Lines(ServerReady(false, QStringLiteral("Version"))));
        QCOMPARE(refused.ReadyValue, false);
        QCOMPARE(refused.ReadyComment, QStringLiteral("Version"));

        const QString q = GetSecretQuestionsListReply({QStringLiteral("Q1 ?"), QStringLiteral("a=b")});
        // "a=b" looks like a field but is still returned whole as a question.
        QCOMPARE(ReadSecretQuestionsList(Lines(q)), QStringList({QStringLiteral("Q1 ?"), QStringLiteral("a=b")}));
        // The request has nothing but its header, which must not turn up as a question.
        QCOMPARE(ReadSecretQuestionsList(Lines(GetSecretQuestionsListRequest())), QStringList());

        const auto term = ReadTerminateApplicationRequest(Lines(TerminateApplicationRequest(4000000000u, true)));
        // 4000000000 is above 2147483647, the largest signed 32-bit number, so the handle has to
        // stay unsigned all the way.
        QCOMPARE(term.Handle, 4000000000u);
        QCOMPARE(term.Notify, true);
        // A handle that is not a number is 0, as is a flag that is not one.
        const auto junk = ReadTerminateApplicationRequest(Lines(QStringLiteral("Handle=abc\r\nNotify=yes\r\n")));
        // Handles are read leniently, unlike the required fields in malformedFields, which throw.
        // The values tried next would show a wrap: -1 would become 4294967295, and
        // 18446744073709551617, which is 2^64 + 1, would become 1. The last two show that a
        // hexadecimal form is not taken for a number.
        QCOMPARE(junk.Handle, 0u);
        // So is a number that is no handle: the request is still answered.
        for (const char *noHandle : {"-1", "4294967296", "18446744073709551617", "0x10", "$10"})
            QCOMPARE(ReadTerminateApplicationRequest({QStringLiteral("Handle=") + QLatin1String(noHandle)}).Handle, 0u);
        QCOMPARE(junk.Notify, false);

        const auto found = ReadFoundReply(Lines(GetAccountReply(false, c_rplAccountInUse)));
        QCOMPARE(found.Found, false);
        QCOMPARE(found.Message, c_rplAccountInUse);

        const auto credit = ReadCreditReply(Lines(AddCreditReply(ReloadDoneText(5400), 5400)));
        QCOMPARE(credit.Found, true);
        QCOMPARE(credit.Seconds, TZYRSecond(0));
        QCOMPARE(credit.Minutes, TZYRMinute(30));
        QCOMPARE(credit.Hours, TZYRHour(1));
        // Total puts the parts together again: 1 * 3600 + 30 * 60 + 0 = 5400.
        QCOMPARE(credit.Total(), 5400u);
        // The largest credit splits into 1193046 h, 28 min and 15 s. The hours are far beyond
        // 65535, so their type needs more than 16 bits.
        QCOMPARE(ReadCreditReply(Lines(FixCreditReply(4294967295u))).Total(), 4294967295u);
        // A refused recharge: reason GET_TICKET, the credit fields are not read.
        const QStringList refusedReload = Lines(ReloadRefused(c_rplReloadCodeNotSold));
        QVERIFY(IsReason(refusedReload, c_GET_TICKET));
        // The message has no Seconds, Minutes or Hours. They are required only when Found is true,
        // so this does not throw.
        QCOMPARE(ReadCreditReply(refusedReload).Found, false);
        QCOMPARE(ReadCreditReply(refusedReload).Message, c_rplReloadCodeNotSold);

        // Success and Message are found although an account line stands before the header.
        const auto success = ReadSuccessReply(Lines(ServerCreateAccountSucceeded({QStringLiteral("UAt_AccountID=3")})));
        QCOMPARE(success.Success, true);
        QCOMPARE(success.Message, c_rplServerAccountCreated);
        QVERIFY(IsMessageID(Lines(ServerCreateAccountSucceeded({})), c_CLIENT_CONNECTION));
    }

    void readWorkstationSide() {
        // Only the line with the prefix is returned, without it. The header and the "Mcn_" line
        // are left out.
        QCOMPARE(ReadClientInfos(Lines(QStringLiteral("MessageID=CLIENT_CONNECTION\r\ninfos_CPU=x86\r\nMcn_A=1\r\n"))),
                 QStringList({QStringLiteral("CPU=x86")}));

        const auto ready = ReadClientReady(Lines(ClientReady(true, {QStringLiteral("ClC_A=1")})));
        QCOMPARE(ready.ReadyValue, true);
        QCOMPARE(ready.ShutdownState, true);
        // Without "ReadyValue" the workstation refuses; the shut-down state is
        // then not read.
        QCOMPARE(ReadClientReady(Lines(QStringLiteral("MessageReason=CLIENT_READY\r\nShutdownState=junk\r\n"))).ReadyValue, false);

        QCOMPARE(ReadClientShutdownState(Lines(ClientShutdownState(true))), true);

        const auto apps = ReadRunningApplicationsList(
            Lines(GetRunningApplicationsListReply({QStringLiteral("A"), QStringLiteral("B\nC")}, {1u, 2u})));
        // A line break inside a name becomes a space when the list is built. Left in, "C" would be
        // a line of its own and the name would arrive cut to "B".
        QCOMPARE(apps.Names, QStringList({QStringLiteral("A"), QStringLiteral("B C")}));
        // The reader hands the handles back as text, although the builder took numbers.
        QCOMPARE(apps.Handles, QStringList({QStringLiteral("1"), QStringLiteral("2")}));
        // No "Handle1": both lists empty.
        const auto none = ReadRunningApplicationsList(Lines(QStringLiteral("Name1=A\r\nHandle2=7\r\n")));
        // Name1 lacks its handle, and Handle2 comes after that gap, so neither is taken. The two
        // lists thus stay the same length and can be used with one index.
        QVERIFY(none.Names.isEmpty() && none.Handles.isEmpty());

        QCOMPARE(ReadTerminateApplicationReply(Lines(TerminateApplicationReply(true))), true);

        // A line break in an info message would add a line of its own; it
        // travels as a space and the whole text arrives.
        QCOMPARE(ReadInfoMessage(Lines(InfoMessage(QStringLiteral("ligne 1\r\nMessageReason=X")))),
                 QStringLiteral("ligne 1 MessageReason=X"));
        // The text can't bring in a header line: its break is replaced before sending, so the
        // reason remains INFOMESSAGE. The check before this one shows that "\r\n" gives one space,
        // not two.
        QCOMPARE(MessageReason(Lines(InfoMessage(QStringLiteral("a\nMessageReason=X")))), c_INFOMESSAGE);

        const auto acc = ReadGetAccountRequest(Lines(GetAccountRequest(QStringLiteral("zoe"), QStringLiteral("p=w"))));
        QCOMPARE(acc.AccountName, QStringLiteral("zoe"));
        // Split at the first "=" only; otherwise a password with that sign would arrive cut to
        // "p".
        QCOMPARE(acc.AccountPassword, QStringLiteral("p=w"));
        QCOMPARE(ReadGetTicketRequest(Lines(GetTicketRequest(QStringLiteral("T1")))), QStringLiteral("T1"));
        QCOMPARE(ReadAddCreditRequest(Lines(AddCreditRequest(QStringLiteral("R9")))), QStringLiteral("R9"));

        // Header last: the reader finds the header by key all the same.
        const QStringList create = Lines(CreateAccountRequest({QStringLiteral("UAt_AccountName=zoe")}));
        QVERIFY(IsMessageID(create, c_USER_CONNECTION));
        // The reason is sent in capitals and matches here in small letters.
        QVERIFY(IsReason(create, QStringLiteral("create_account")));

        const auto plain = ReadSessionReport(Lines(SessionUpdate(120)));
        QCOMPARE(plain.CreditValue, 120u);
        // The Has flags say whether the optional fields were in the message, which a value of 0 or
        // false alone could not tell.
        QCOMPARE(plain.HasSessionType, false);
        QCOMPARE(plain.HasSessionOpenned, false);

        const auto replay = ReadSessionReport(Lines(StoredSessionReplay(StoredSessionUpdate(600, stTicket, 9), false)));
        QCOMPARE(replay.CreditValue, 600u);
        QCOMPARE(replay.HasSessionType, true);
        QCOMPARE(replay.SessionType, 2u);
        QCOMPARE(replay.SessionTypeID, 9u);
        // Present but false: the flag follows the field's presence and not its value.
        QCOMPARE(replay.HasSessionOpenned, true);
        QCOMPARE(replay.SessionOpenned, false);
        // The empty line before "SessionOpenned" is kept as a line and ignored.
        QVERIFY(Lines(StoredSessionReplay(StoredSessionUpdate(1, stAccount, 1), true)).contains(QString()));

        // A credit of 0 is a valid report, not a missing one.
        QCOMPARE(ReadSessionReport(Lines(SessionStopped(0))).CreditValue, 0u);
        // 2 is stTicket. The type is read even when no record lines follow it.
        QCOMPARE(ReadUserConnectionClosed(Lines(UserConnectionClosed(stTicket, {}))), 2u);
    }

    void headerWordsIgnoreCase() {
        // Both the keys and the words after "=" are in another case here, and the lookup has to
        // ignore it in both places.
        const QStringList l = Lines(QStringLiteral("messageid=user_connection\r\nMESSAGEREASON=Session_Update\r\n"));
        QVERIFY(IsMessageID(l, c_USER_CONNECTION));
        QVERIFY(IsReason(l, c_SESSION_UPDATE));
        QVERIFY(!IsReason(l, c_SESSION_STOPPED));
    }

    // A field that a reader needs, missing or out of its range, makes the
    // message malformed instead of wrapping into another value.
    void malformedFields_data() {
        // "kind" selects the reader in malformedFields, "text" is the message with no more lines
        // than the case needs, and "field" is the name that the exception has to mention.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        // Wrapped into 32 bits, -1 would become the largest possible credit.
        QTest::newRow("credit -1") << "report" << "CreditValue=-1" << "CreditValue";
        // One more than the largest value; cut to 32 bits it would be 0.
        QTest::newRow("credit past 32 bits") << "report" << "CreditValue=4294967296" << "CreditValue";
        QTest::newRow("credit past 64 bits") << "report" << "CreditValue=99999999999999999999999" << "CreditValue";
        QTest::newRow("credit missing") << "report" << "MessageReason=SESSION_STOPPED" << "CreditValue";
        // Digits followed by letters are refused as a whole; the leading 12 is not used.
        QTest::newRow("credit text") << "report" << "CreditValue=12abc" << "CreditValue";
        QTest::newRow("stored type -1") << "report" << "CreditValue=1\r\nSessionType=-1\r\nSessionTypeID=3" << "SessionType";
        QTest::newRow("stored id past 32 bits") << "report" << "CreditValue=1\r\nSessionType=1\r\nSessionTypeID=5000000000" << "SessionTypeID";
        // SessionType is optional, but once it is there SessionTypeID is required. A plain update
        // with neither is accepted, as readWorkstationSide shows.
        QTest::newRow("stored id missing") << "report" << "CreditValue=1\r\nSessionType=1" << "SessionTypeID";
        // An optional flag may be left out but not left empty. ReadyValue is treated differently:
        // empty, it reads as false.
        QTest::newRow("openned empty") << "report" << "CreditValue=1\r\nSessionOpenned=" << "SessionOpenned";
        QTest::newRow("seconds -1") << "credit" << "Found=-1\r\nSeconds=-1\r\nMinutes=0\r\nHours=0" << "Seconds";
        // 256 is the first value that 8 bits can't hold; cut to 8 bits it would pass as 0. In the
        // same way the 300 minutes of the next row would become 44.
        QTest::newRow("seconds past 8 bits") << "credit" << "Found=-1\r\nSeconds=256\r\nMinutes=0\r\nHours=0" << "Seconds";
        QTest::newRow("minutes past 8 bits") << "credit" << "Found=-1\r\nSeconds=0\r\nMinutes=300\r\nHours=0" << "Minutes";
        QTest::newRow("hours -1") << "credit" << "Found=-1\r\nSeconds=0\r\nMinutes=0\r\nHours=-1" << "Hours";
        // 1193047 * 3600 = 4294969200, which is more than 4294967295, so the hours alone already
        // exceed the credit.
        QTest::newRow("hours past 32-bit credit") << "credit" << "Found=-1\r\nSeconds=0\r\nMinutes=0\r\nHours=1193047" << "Hours";
        // Each part is allowed by itself, but 4294965600 + 15300 + 255 = 4294981155 passes the
        // 32-bit limit. The sum has to be checked as well, and the error is reported against
        // Hours.
        QTest::newRow("parts past 32-bit credit") << "credit" << "Found=-1\r\nSeconds=255\r\nMinutes=255\r\nHours=1193046" << "Hours";
        QTest::newRow("found missing") << "credit" << "Message=x" << "Found";
        QTest::newRow("found junk") << "found" << "Found=oui" << "Found";
        QTest::newRow("success missing") << "success" << "Message=x" << "Success";
        QTest::newRow("kill result missing") << "kill" << "MessageReason=TERMINATE_APPLICATION" << "Success";
        QTest::newRow("ready junk") << "clientready" << "ReadyValue=maybe" << "ReadyValue";
        // With ReadyValue true the shut-down state becomes required; with a refusal it is not
        // looked at.
        QTest::newRow("shutdown state missing") << "clientready" << "ReadyValue=-1" << "ShutdownState";
        QTest::newRow("new state missing") << "shutdown" << "MessageReason=CLIENT_SHUTDOWN_STATE" << "NewState";
        QTest::newRow("console time junk") << "handshake" << "SvrDateTime=hier" << "SvrDateTime";
        QTest::newRow("session type closed") << "closed" << "SessionType=4294967296" << "SessionType";
    }
    void malformedFields() {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QString, field);
        const QStringList l = Lines(text);
        try {
            if (kind == QLatin1String("report"))
                ReadSessionReport(l);
            else if (kind == QLatin1String("credit"))
                ReadCreditReply(l);
            else if (kind == QLatin1String("found"))
                ReadFoundReply(l);
            else if (kind == QLatin1String("success"))
                ReadSuccessReply(l);
            else if (kind == QLatin1String("kill"))
                ReadTerminateApplicationReply(l);
            else if (kind == QLatin1String("clientready"))
                ReadClientReady(l);
            else if (kind == QLatin1String("shutdown"))
                ReadClientShutdownState(l);
            else if (kind == QLatin1String("handshake"))
                ReadServerHandshake(l);
            else if (kind == QLatin1String("terminate"))
                ReadTerminateApplicationRequest(l);
            else if (kind == QLatin1String("closed"))
                ReadUserConnectionClosed(l);
            // Reached when the reader returns normally, and also when "kind" matches no branch, so
            // a mistyped kind in a new row fails instead of passing unnoticed.
            QFAIL("the message was accepted");
        } catch (const EZYRMalformedMessage &e) {
            // The quotes are part of the search. Without them an error about SessionTypeID would
            // also satisfy a row that expects SessionType.
            QVERIFY2(e.Message().contains(QLatin1Char('"') + field + QLatin1Char('"')), qPrintable(e.Message()));
        }
    }

    // The largest values that their fields hold are still accepted.
    void boundaryValuesAccepted() {
        const auto c = ReadCreditReply(Lines(QStringLiteral("Found=-1\r\nSeconds=255\r\nMinutes=255\r\nHours=1048575")));
        // Seconds and minutes are limited by their 8 bits and not to 59, so 255 of each is
        // accepted and simply added up. The sum is 3774885555, which still fits 32 bits, so the
        // unsigned arithmetic of the expected value does not wrap.
        QCOMPARE(c.Total(), 1048575u * 3600u + 255u * 60u + 255u);
        // 1193046 * 3600 + 28 * 60 + 15 is exactly 4294967295; one second more would be malformed.
        QCOMPARE(ReadCreditReply(Lines(QStringLiteral("Found=-1\r\nSeconds=15\r\nMinutes=28\r\nHours=1193046"))).Total(),
                 4294967295u);
        QCOMPARE(ReadSessionReport(Lines(QStringLiteral("CreditValue=4294967295"))).CreditValue, 4294967295u);
        // An empty ReadyValue counts as a refusal, and the missing ShutdownState is then no error.
        QCOMPARE(ReadClientReady(Lines(QStringLiteral("ReadyValue=\r\n"))).ReadyValue, false);
        // Flags may also be written as words: True and false are accepted next to -1 and 0.
        QCOMPARE(ReadClientReady(Lines(QStringLiteral("ReadyValue=True\r\nShutdownState=false"))).ReadyValue, true);
    }
};

// The messages need no display, so a plain QCoreApplication is enough. The .moc file has to be
// included after it because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestProtocol)
#include "tst_protocol.moc"
