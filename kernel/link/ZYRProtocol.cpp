/*
 * Builds and reads the text messages that the console and the workstations exchange: "Key=Value"
 * lines with a header of two fields, an identifier and a reason. Writers start from the header,
 * append fields and join the lines; readers look fields up by key and turn a value that does not
 * convert into EZYRMalformedMessage. MessageComplete judges from the lines received so far whether
 * a message has all that its reason calls for, with key lists taken from the records' own writers.
 * Writers, readers and completeness rules describe the same layouts, so a field added to one has
 * to be followed in the others. Some messages carry their header after the record, which then
 * marks the end.
 */
#include "ZYRProtocol.h"

#include "ZYRCredit.h"
#include "ZYRErrorLogger.h"
#include "ZYRFunctions.h"
#include "ZYRFraming.h"
#include "ZYRMachine.h"
#include "ZYRTextForm.h"
#include "ZYRUserAccount.h"
#include "ZYRUserTicket.h"


using namespace ZYRText;

namespace ZYRProtocol {
namespace {
// These spellings travel in the messages and are shared by writers, readers and completeness
// rules. "SessionOpenned" is written that way on the wire, so correcting it on one end alone would
// stop the other from finding the field.
const QString kReadyValue = QStringLiteral("ReadyValue");
const QString kReadyComment = QStringLiteral("ReadyComment");
const QString kFound = QStringLiteral("Found");
const QString kSuccess = QStringLiteral("Success");
const QString kMessage = QStringLiteral("Message");
const QString kCreditValue = QStringLiteral("CreditValue");
const QString kSessionType = QStringLiteral("SessionType");
const QString kSessionTypeID = QStringLiteral("SessionTypeID");
const QString kSessionOpenned = QStringLiteral("SessionOpenned");

// Gives conversion failures one exception type that names the field. Since it does not return, the
// catch blocks that call it need no result of their own.
[[noreturn]] void Malformed(const QString &Key, const QString &Why) {
    throw EZYRMalformedMessage(QStringLiteral("Malformed message, field \"%1\": %2").arg(Key, Why));
}

QStringList CC(const QString &Reason) { return Header(c_CLIENT_CONNECTION, Reason); }
QStringList UC(const QString &Reason) { return Header(c_USER_CONNECTION, Reason); }

// "ReadyValue" reads an empty or missing value as a refusal.
bool ReadReady(const QStringList &Lines) {
    const QString v = Value(Lines, kReadyValue);
    if (v.isEmpty())
        return false;
    try {
        return ToBool(v);
    } catch (const EConvertError &e) {
        Malformed(kReadyValue, e.Message());
    }
}

// Splits a credit in seconds: part 0 is the seconds, 1 the minutes, any other the hours, which are
// not folded into days. For 7385, the rest after whole hours is 185, which gives 5 seconds and 3
// minutes, and the hours are 2.
QString CreditPart(quint32 Credit, int Part) {
    switch (Part) {
    case 0: return QString::number(Credit % 3600 % 60);
    case 1: return QString::number(Credit % 3600 / 60);
    default: return QString::number(Credit / 3600);
    }
}

// Found is always true here because ReadCreditReply reads the three time parts only in that case.
// Hours comes last, and a receiver waits for all three.
QStringList CreditLines(const QString &Reason, const QString &Message, quint32 Credit) {
    QStringList l = UC(Reason);
    AddBool(l, kFound, true);
    Add(l, kMessage, Message);
    Add(l, QStringLiteral("Seconds"), CreditPart(Credit, 0));
    Add(l, QStringLiteral("Minutes"), CreditPart(Credit, 1));
    Add(l, QStringLiteral("Hours"), CreditPart(Credit, 2));
    return l;
}

// Configuration lines carry no count, so each layout needs its own end mark. With the header
// first, a closing empty line ends the block; with the header last, the arrival of the header
// itself does.
QString ConfigBlock(const QString &Reason, const QStringList &ConfigLines, bool HeaderFirst) {
    QStringList l;
    if (HeaderFirst)
        l = CC(Reason);
    for (const QString &line : ConfigLines)
        l.append(SafeValue(line));
    if (HeaderFirst)
        l.append(QString()); // the block ends with its own line break
    else
        l += CC(Reason);
    return Text(l);
}

// Putting the header last lets the receiver know that the whole record has arrived as soon as it
// sees the reason, without checking the record's keys.
QString RecordThenHeader(const QStringList &RecordLines, const QStringList &HeaderLines) {
    QStringList l;
    for (const QString &line : RecordLines)
        l.append(SafeValue(line));
    l += HeaderLines;
    return Text(l);
}
}

// ------------------------------------------------------ completeness

namespace {
// The lines a record writes, taken from the record's own writer: every key
// of a fresh record, and for each counted list the keys of one item, which
// item i writes behind "<list>_<i>".
struct TZYRRecordShape {
    // ItemKeys stays empty for a list whose kind ShapeOf does not recognise; such a list can be
    // judged complete only while its count is 0.
    struct TList {
        QString Prefix;      // "UAt_Grp_AwdGames_", lower case
        QStringList ItemKeys; // "game_gameid"..., lower case
    };
    QStringList Keys;
    QList<TList> Lists;
};

// A line without "=" is taken whole, since left(-1) returns the entire string. Lower case here is
// what ShapeOf's suffix tests rely on.
QStringList KeysOf(const QStringList &RecordLines) {
    QStringList keys;
    for (const QString &line : RecordLines)
        keys.append(line.left(line.indexOf(QLatin1Char('='))).toLower());
    return keys;
}

// Any key ending in "_count" is taken as the head of a list, and the word before it chooses the
// item keys. These come from default-constructed items, so a field added to a game's writer is
// expected here without a change.
TZYRRecordShape ShapeOf(const QStringList &RecordLines) {
    static const QStringList games = KeysOf(TZYRGame().SaveToStringList());
    static const QStringList applications = KeysOf(TZYRApplication().SaveToStringList());
    static const QStringList authorisations = KeysOf(TZYRAuthorisation().SaveToStringList());
    TZYRRecordShape shape;
    shape.Keys = KeysOf(RecordLines);
    for (const QString &key : shape.Keys) {
        if (!key.endsWith(QLatin1String("_count")))
            continue;
        TZYRRecordShape::TList list;
        // Cuts off "count" and keeps the underscore: "uat_grp_awdgames_count" gives
        // "uat_grp_awdgames_", and item 0 then has keys such as "uat_grp_awdgames_0game_gameid".
        list.Prefix = key.chopped(5);
        if (list.Prefix.endsWith(QLatin1String("games_")))
            list.ItemKeys = games;
        else if (list.Prefix.endsWith(QLatin1String("applications_")))
            list.ItemKeys = applications;
        else if (list.Prefix.endsWith(QLatin1String("authorisations_")))
            list.ItemKeys = authorisations;
        shape.Lists.append(list);
    }
    return shape;
}

// Built at the first call and kept, so no record is written out again for each message, and
// nothing depends on the order in which other files' globals are initialised. The two shapes below
// work alike.
const TZYRRecordShape &MachineShape() {
    static const TZYRRecordShape shape = ShapeOf(TZYRMachine().SaveToStringList());
    return shape;
}
const TZYRRecordShape &AccountShape() {
    static const TZYRRecordShape shape = ShapeOf(TZYRUserAccount().SaveToStringList());
    return shape;
}
const TZYRRecordShape &TicketShape() {
    static const TZYRRecordShape shape = ShapeOf(TZYRUserTicket().SaveToStringList());
    return shape;
}

// False means that something may still be on its way, not that the record is bad. The fixed keys
// are checked first, which includes every count; each count then says which item keys to expect. A
// count of 2 asks for all the item keys behind index 0 and again behind index 1.
bool RecordComplete(const TZYRMessageLines &L, const TZYRRecordShape &Shape) {
    for (const QString &key : Shape.Keys)
        if (!L.Has(key))
            return false;
    for (const TZYRRecordShape::TList &list : Shape.Lists) {
        bool ok = false;
        const int count = L.Value(list.Prefix + QStringLiteral("count")).trimmed().toInt(&ok);
        if (!ok || count < 0)
            return true; // not a count: the record's reader refuses it, waiting changes nothing
        // Every item needs lines of its own, so a count above the number of lines received cannot
        // be met yet and the key lookups are spared.
        if (count > L.Lines().size())
            return false;
        // With no keys known for the items, nothing could show that they have arrived.
        if (count > 0 && list.ItemKeys.isEmpty())
            return false;
        for (int i = 0; i < count; ++i) {
            const QString item = list.Prefix + QString::number(i);
            for (const QString &key : list.ItemKeys)
                if (!L.Has(item + key))
                    return false;
        }
    }
    return true;
}

bool HasAll(const TZYRMessageLines &L, std::initializer_list<const char *> Keys) {
    for (const char *key : Keys)
        if (!L.Has(QLatin1String(key)))
            return false;
    return true;
}

// A boolean field as the readers take it; a value they refuse counts as
// true (the message is complete either way: the reader rejects it).
bool LenientBool(const QString &Text) {
    try {
        return ToBool(Text);
    } catch (const EConvertError &) {
        return true;
    }
}

// Lists, by reason, the lines that must be there before the console can handle a message. False
// covers two cases: a line is still missing, or the end cannot be told from the lines at all. A
// reason not named here falls in the second case, so a new message type has to be added to be
// recognised early.
bool ConsoleReceives(const TZYRMessageLines &L, const QString &Reason) {
    auto is = [&Reason](const QString &R) { return SameWord(Reason, R); };
    if (is(c_CLIENT_HANDSHAKE))
        return RecordComplete(L, MachineShape());
    if (is(c_CLIENT_READY)) {
        bool found = false;
        const QString ready = L.Value(kReadyValue, &found);
        if (!found)
            return false;
        // A refusal, which an empty value also is for ReadReady, carries no shutdown state;
        // waiting for one would leave it incomplete.
        if (ready.isEmpty() || !LenientBool(ready))
            return L.Has(kReadyComment) || L.HasEmptyLine();
        // The configuration lines that follow ShutdownState are uncounted, so only the empty line
        // ClientReady appends tells that they are over.
        return L.Has(QStringLiteral("ShutdownState")) && L.HasEmptyLine();
    }
    if (is(c_CLIENT_SHUTDOWN_STATE))
        return L.Has(QStringLiteral("NewState"));
    // On this side the reason names the reply, whose lines are uncounted and closed by an empty
    // line; the workstation receives the bare request under the same reason.
    if (is(c_GET_CONFIG_LIST))
        return L.HasEmptyLine();
    // A ping is echoed as it came, every line of it: it ends with its frame.
    if (is(c_CLIENT_PING) || is(c_SERVER_PING))
        return false;
    // Both reach the console as a header alone, so the reason is already the last line.
    if (is(c_GET_SECRETQUESTIONS_LIST) || is(c_SESSION_STARTED))
        return true;
    if (is(c_INFOMESSAGE))
        return L.Has(c_INFOMESSAGE);
    if (is(c_TERMINATE_APPLICATION))
        return L.Has(kSuccess); // a reply without result looks like one cut short
    if (is(c_USER_CONNECTION_CLOSED)) {
        bool found = false;
        const QString type = L.Value(kSessionType, &found).trimmed();
        if (!found)
            return false;
        if (type == QString::number(stAccount))
            return RecordComplete(L, AccountShape());
        if (type == QString::number(stTicket))
            return RecordComplete(L, TicketShape());
        // No record shape belongs to any other session type, so there is nothing further to wait
        // for.
        return true;
    }
    if (is(c_SESSION_STOPPED))
        return L.Has(kCreditValue);
    // SessionUpdate writes CreditValue alone, while StoredSessionReplay ends with SessionOpenned.
    // Asking for all four keys recognises the replay and leaves the plain report undecided;
    // accepting CreditValue alone would cut a replay short after its first field.
    if (is(c_SESSION_UPDATE)) // a plain report may be followed by the stored fields
        return L.Has(kCreditValue) && L.Has(kSessionType) && L.Has(kSessionTypeID) && L.Has(kSessionOpenned);
    if (is(c_GET_ACCOUNT))
        return HasAll(L, {"AccountName", "AccountPassword"});
    if (is(c_GET_TICKET))
        return L.Has(QStringLiteral("TicketCode"));
    if (is(c_ADD_CREDIT))
        return L.Has(QStringLiteral("ReloadCode"));
    // CreateAccountRequest and UpdateAccountRequest put the header last, so the record is already
    // there once the reason is. When the header came first, the record has to be checked key by
    // key.
    if (is(c_CREATE_ACCOUNT) || is(c_UPDATE_ACCOUNT))
        return !L.HeaderFirst() || RecordComplete(L, AccountShape());
    return false;
}

// The workstation's side of the same question. Several reasons are shared with the console but
// stand for the other half of the exchange here, so the two functions ask for different lines
// under one reason.
bool WorkstationReceives(const TZYRMessageLines &L, const QString &Reason) {
    auto is = [&Reason](const QString &R) { return SameWord(Reason, R); };
    if (is(c_SERVER_READY)) {
        bool found = false;
        const QString ready = L.Value(kReadyValue, &found);
        if (!found)
            return false;
        // ServerReady adds a comment only to a refusal, so a true value already completes the
        // message.
        return (!ready.isEmpty() && LenientBool(ready)) || L.Has(kReadyComment);
    }
    // All of these arrive as a bare header: commands, and requests that the workstation answers.
    if (is(c_cmdCLOSE_CLIENT_CONNECTION) || is(c_cmdCLOSE_CLIENT_MODULE) || is(c_cmdLAUNCH_CLIENT_MODULE) ||
        is(c_cmdCLOSE_USER_CONNECTION) || is(c_cmdCLOSE_USER_SESSION) || is(c_cmdREBOOT_WORKSTATION) ||
        is(c_cmdSHUTDOWN_WORKSTATION) || is(c_GET_CONFIG_LIST) || is(c_GET_RUNNING_APPLICATIONS_LIST) ||
        is(c_CLOSE_USER_CONNECTION) || is(c_CLOSE_USER_SESSION))
        return true;
    if (is(c_SET_CONFIG_LIST))
        return !L.HeaderFirst() || L.HasEmptyLine();
    if (is(c_INFOMESSAGE))
        return L.Has(c_INFOMESSAGE);
    if (is(c_TERMINATE_APPLICATION))
        return HasAll(L, {"Handle", "Notify"});
    // Success and Message are the last lines in each form of this reply. When
    // ServerCreateAccountSucceeded sends the account along, the record stands before the header,
    // so it needs no check of its own.
    if (is(c_CREATE_ACCOUNT) || is(c_UPDATE_ACCOUNT))
        return L.Has(kSuccess) && L.Has(kMessage);
    if (is(c_GET_ACCOUNT) || is(c_GET_TICKET)) {
        if (!L.Has(kFound) || !L.Has(kMessage))
            return false;
        // FoundReply leaves the record out of a refusal, so waiting for its keys would be in vain.
        if (!LenientBool(L.Value(kFound)))
            return true;
        return RecordComplete(L, is(c_GET_ACCOUNT) ? AccountShape() : TicketShape());
    }
    if (is(c_ADD_CREDIT) || is(c_FIX_CREDIT)) {
        if (!L.Has(kFound) || !L.Has(kMessage))
            return false;
        // CreditLines is the writer of the positive answer; a refusal needs no time parts, as
        // ReadCreditReply does not read them then.
        return !LenientBool(L.Value(kFound)) || HasAll(L, {"Seconds", "Minutes", "Hours"});
    }
    // SERVER_HANDSHAKE and the question list (lists without a count), and the
    // pings, echoed whole: they end with their frame.
    return false;
}
}

// Can be asked again as lines come in: the answer stays false until identifier and reason are both
// known, then depends on who receives. For a message with its header last, that is the point where
// the record is already in.
bool MessageComplete(const TZYRMessageLines &L, TZYRLinkEnd Receiver) {
    bool hasID = false, hasReason = false;
    const QString id = L.Value(c_MessageID, &hasID);
    if (!hasID)
        return false;
    if (!SameWord(id, c_CLIENT_CONNECTION) && !SameWord(id, c_USER_CONNECTION))
        // The console ignores other identifiers whatever follows; the
        // workstation logs them whole, and the free hook's shape is unknown.
        return Receiver == leConsole && !SameWord(id, c_CUSTOM_MESSAGE);
    const QString reason = L.Value(c_MessageReason, &hasReason);
    if (!hasReason)
        return false;
    return Receiver == leConsole ? ConsoleReceives(L, reason) : WorkstationReceives(L, reason);
}

// ------------------------------------------------------------ general

QString ReloadDoneText(quint32 Credit) {
    // The values are handed over as hours, minutes, seconds, the order the format has to follow. A
    // credit of 5430 gives 1, 30 and 30.
    return QStringLiteral("Ajout de crédit (") +
           ZYRCreditText::FormatUnsigned(c_DefaultCreditFormat, {Credit / 3600, (Credit % 3600) / 60, Credit % 60}) +
           QStringLiteral(") effectué");
}

// The header takes exactly two lines, identifier first. ReadSecretQuestionsList counts on that
// number when it skips them.
QStringList Header(const QString &MessageIDValue, const QString &Reason) {
    QStringList l;
    Add(l, c_MessageID, MessageIDValue);
    Add(l, c_MessageReason, Reason);
    return l;
}

QString Text(const QStringList &LinesValue) { return JoinLines(LinesValue); }
QStringList Lines(const QString &TextValue) { return SplitLines(TextValue); }
QString HeaderOnly(const QString &MessageIDValue, const QString &Reason) {
    return Text(Header(MessageIDValue, Reason));
}

QString MessageID(const QStringList &L) { return Value(L, c_MessageID); }
QString MessageReason(const QStringList &L) { return Value(L, c_MessageReason); }
bool SameWord(const QString &A, const QString &B) { return A.compare(B, Qt::CaseInsensitive) == 0; }
bool IsMessageID(const QStringList &L, const QString &ID) { return SameWord(MessageID(L), ID); }
bool IsReason(const QStringList &L, const QString &Reason) { return SameWord(MessageReason(L), Reason); }

// The value goes to ToBool as it stands, with no special case for an empty one as in ReadReady, so
// a field that may be absent has to be tested by the caller first.
bool ReadBoolField(const QStringList &L, const QString &Key) {
    try {
        return ToBool(Value(L, Key));
    } catch (const EConvertError &e) {
        Malformed(Key, e.Message());
    }
}

quint32 ReadUInt32Field(const QStringList &L, const QString &Key) { return ReadUInt32Field(L, Key, UINT32_MAX); }

quint32 ReadUInt32Field(const QStringList &L, const QString &Key, quint32 Max) {
    quint32 v = 0;
    try {
        v = ToUInt32(Value(L, Key));
    } catch (const EConvertError &e) {
        Malformed(Key, e.Message());
    }
    // Max itself is allowed: with a Max of 255, 255 passes and 256 raises. The value in the
    // message is quoted because it came from the other end.
    if (v > Max)
        Malformed(Key, QStringLiteral("'%1' is out of range").arg(ZYRLogQuote(Value(L, Key))));
    return v;
}

// ================================================ CLIENT_CONNECTION

QString ServerHandshake(const QDateTime &SvrDateTime, const QStringList &ServerInfos) {
    // The server's details go under c_ServerInfosPrefix, and ReadServerHandshake takes them out
    // with the same prefix. The two version lines are sent too, but that reader does not return
    // them.
    QStringList l = CC(c_SERVER_HANDSHAKE);
    Add(l, QStringLiteral("SvrVersion"), c_SvrVersion);
    Add(l, QStringLiteral("SvrProtocolVersion"), c_SvrProtocolVersion);
    AddDateTime(l, QStringLiteral("SvrDateTime"), SvrDateTime);
    AddNested(l, c_ServerInfosPrefix, ServerInfos);
    return Text(l);
}

TZYRServerHandshakeFields ReadServerHandshake(const QStringList &L) {
    TZYRServerHandshakeFields f;
    const QString key = QStringLiteral("SvrDateTime");
    try {
        f.SvrDateTime = ReadDateTime(L, key);
    } catch (const EConvertError &e) {
        Malformed(key, e.Message());
    }
    f.ServerInfos = Nested(L, c_ServerInfosPrefix);
    return f;
}

// The console compares what it gets with the keys of a fresh machine record, so MachineLines has
// to hold every one of them for the message to count as complete.
QString ClientHandshake(const QStringList &MachineLines) {
    QStringList l = CC(c_CLIENT_HANDSHAKE);
    for (const QString &line : MachineLines)
        l.append(SafeValue(line));
    return Text(l);
}

QStringList ReadClientInfos(const QStringList &L) { return Nested(L, c_ClientInfosPrefix); }

QString ServerReady(bool ReadyValue, const QString &ReadyComment) {
    QStringList l = CC(c_SERVER_READY);
    AddBool(l, kReadyValue, ReadyValue);
    if (!ReadyValue)
        Add(l, kReadyComment, ReadyComment);
    return Text(l);
}

TZYRServerReadyFields ReadServerReady(const QStringList &L) {
    TZYRServerReadyFields f;
    f.ReadyValue = ReadReady(L);
    if (!f.ReadyValue)
        f.ReadyComment = Value(L, kReadyComment);
    return f;
}

QString ClientReady(bool ShutdownState, const QStringList &ConfigLines) {
    QStringList l = CC(c_CLIENT_READY);
    AddBool(l, kReadyValue, true);
    AddBool(l, QStringLiteral("ShutdownState"), ShutdownState);
    for (const QString &line : ConfigLines)
        l.append(SafeValue(line));
    // Ends the uncounted configuration lines. It is written even when there are none, because
    // ConsoleReceives waits for it in every positive answer.
    l.append(QString());
    return Text(l);
}

TZYRClientReadyFields ReadClientReady(const QStringList &L) {
    TZYRClientReadyFields f;
    f.ReadyValue = ReadReady(L);
    // A refusal may come without ShutdownState, so the field is required only of a workstation
    // that is ready.
    if (f.ReadyValue)
        f.ShutdownState = ReadBoolField(L, QStringLiteral("ShutdownState"));
    return f;
}

QString ClientShutdownState(bool NewState) {
    QStringList l = CC(c_CLIENT_SHUTDOWN_STATE);
    AddBool(l, QStringLiteral("NewState"), NewState);
    return Text(l);
}

bool ReadClientShutdownState(const QStringList &L) { return ReadBoolField(L, QStringLiteral("NewState")); }

QString GetConfigListRequest() { return HeaderOnly(c_CLIENT_CONNECTION, c_GET_CONFIG_LIST); }
QString GetConfigListReply(const QStringList &ConfigLines) { return ConfigBlock(c_GET_CONFIG_LIST, ConfigLines, true); }
QString SetConfigList(const QStringList &ConfigLines) { return ConfigBlock(c_SET_CONFIG_LIST, ConfigLines, false); }

QString GetSecretQuestionsListRequest() { return HeaderOnly(c_CLIENT_CONNECTION, c_GET_SECRETQUESTIONS_LIST); }

QString GetSecretQuestionsListReply(const QStringList &Questions) {
    QStringList l = CC(c_GET_SECRETQUESTIONS_LIST);
    // Both the number of questions and the length of each are capped; what lies beyond is dropped
    // without notice.
    for (const QString &q : Questions.mid(0, c_MaxReadItems))
        l.append(SafeValue(q.left(c_MaxTextField)));
    return Text(l);
}

// The questions have no keys, so they are found by position after the two header lines. This holds
// only for a message that starts with its header, as the reply above does; with fewer than three
// lines there is no question.
QStringList ReadSecretQuestionsList(const QStringList &L) { return L.size() < 3 ? QStringList() : L.mid(2); }

QString InfoMessage(const QString &TextValue) {
    QStringList l = CC(c_INFOMESSAGE);
    // The reason's own word serves as the key of the text, so the same constant is looked up by
    // ReadInfoMessage and by both completeness rules.
    Add(l, c_INFOMESSAGE, TextValue);
    return Text(l);
}

QString ReadInfoMessage(const QStringList &L) { return Value(L, c_INFOMESSAGE); }

QString GetRunningApplicationsListRequest() { return HeaderOnly(c_CLIENT_CONNECTION, c_GET_RUNNING_APPLICATIONS_LIST); }

QString GetRunningApplicationsListReply(const QStringList &Names, const QList<quint32> &Handles) {
    QStringList l = CC(c_GET_RUNNING_APPLICATIONS_LIST);
    // Names and handles are paired by position, and the surplus of the longer list is dropped.
    // Every number from 1 to n then has a handle, which the reader needs, since it stops at the
    // first gap.
    const qsizetype n = qMin(Names.size(), Handles.size());
    for (qsizetype i = 0; i < n; ++i) {
        Add(l, QStringLiteral("Name%1").arg(i + 1), Names.at(i));
        AddUInt(l, QStringLiteral("Handle%1").arg(i + 1), Handles.at(i));
    }
    return Text(l);
}

namespace {
// The index of a "<Prefix><i>" key (i written in decimal, from 1, without
// leading zero, prefix in any case) when it is at most Max; 0 otherwise.
int KeyIndex(QStringView Key, QLatin1String Prefix, int Max) {
    // At least one digit and at most nine must follow the prefix, so the number stays below
    // 1,000,000,000 and the cast to int at the end cannot overflow. "Handle12" gives 12, while
    // "Handle" alone and "Handles" give 0.
    if (Key.size() <= Prefix.size() || Key.size() > Prefix.size() + 9 ||
        !Key.startsWith(Prefix, Qt::CaseInsensitive))
        return 0;
    const QStringView digits = Key.mid(Prefix.size());
    // One spelling for each index: "Name01" is refused, so it cannot compete with "Name1". It also
    // rules out index 0, which leaves 0 free to mean no match.
    if (digits.at(0) == QLatin1Char('0'))
        return 0;
    qint64 n = 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
        n = n * 10 + (c.unicode() - '0');
    }
    return n <= Max ? int(n) : 0;
}
}

TZYRRunningApplicationsFields ReadRunningApplicationsList(const QStringList &L) {
    // One pass over the lines; the first line of each key wins.
    const int max = c_MaxRunningApplications;
    // The extra slot lets indexes from 1 to max be used directly. The entries point into the lines
    // of L, so no text is copied until the result is built.
    std::vector<const QString *> names(size_t(max) + 1, nullptr), handles(size_t(max) + 1, nullptr);
    std::vector<qsizetype> nameAt(size_t(max) + 1, 0), handleAt(size_t(max) + 1, 0);
    for (const QString &line : L) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QStringView key = QStringView(line).left(eq);
        // The index is already bounded by KeyIndex, so it always fits the tables. Keys may come in
        // any order; they are put in sequence by the loop below.
        if (const int i = KeyIndex(key, QLatin1String("Handle"), max); i > 0 && !handles[size_t(i)]) {
            handles[size_t(i)] = &line;
            handleAt[size_t(i)] = eq + 1;
        } else if (const int j = KeyIndex(key, QLatin1String("Name"), max); j > 0 && !names[size_t(j)]) {
            names[size_t(j)] = &line;
            nameAt[size_t(j)] = eq + 1;
        }
    }
    TZYRRunningApplicationsFields f;
    // The handle decides how far the list goes: with handles 1, 2 and 4, two applications come out
    // and the fourth is ignored. A missing name becomes an empty string, so both result lists keep
    // the same length.
    for (size_t i = 1; i <= size_t(max) && handles[i]; ++i) {
        f.Names.append(names[i] ? names[i]->mid(nameAt[i]) : QString());
        f.Handles.append(handles[i]->mid(handleAt[i]));
    }
    return f;
}

QString TerminateApplicationRequest(quint32 Handle, bool Notify) {
    QStringList l = CC(c_TERMINATE_APPLICATION);
    AddUInt(l, QStringLiteral("Handle"), Handle);
    AddBool(l, QStringLiteral("Notify"), Notify);
    return Text(l);
}

TZYRTerminateApplicationFields ReadTerminateApplicationRequest(const QStringList &L) {
    TZYRTerminateApplicationFields f;
    // Read the lenient way, so that every request is answered: what is no
    // window handle (no number, negative, past 32 bits) is 0, no window.
    qint64 handle = 0;
    try {
        handle = ToInt64(Value(L, QStringLiteral("Handle")));
    } catch (const EConvertError &) {
    }
    f.Handle = handle > 0 && handle <= qint64(UINT32_MAX) ? quint32(handle) : 0;
    f.Notify = ::NValue(Value(L, QStringLiteral("Notify"))) != 0;
    return f;
}

QString TerminateApplicationReply(bool Success) {
    QStringList l = CC(c_TERMINATE_APPLICATION);
    AddBool(l, kSuccess, Success);
    return Text(l);
}

// With no Success line, this reply is not recognised as complete by its lines on the console.
QString TerminateApplicationReplyWithoutResult() { return HeaderOnly(c_CLIENT_CONNECTION, c_TERMINATE_APPLICATION); }
bool ReadTerminateApplicationReply(const QStringList &L) { return ReadBoolField(L, kSuccess); }

QString ServerPing() { return HeaderOnly(c_CLIENT_CONNECTION, c_SERVER_PING); }
QString ClientPing() { return HeaderOnly(c_CLIENT_CONNECTION, c_CLIENT_PING); }

QString CommandCloseClientConnection() { return HeaderOnly(c_CLIENT_CONNECTION, c_cmdCLOSE_CLIENT_CONNECTION); }
QString CommandCloseClientModule() { return HeaderOnly(c_CLIENT_CONNECTION, c_cmdCLOSE_CLIENT_MODULE); }
QString CommandLaunchClientModule() { return HeaderOnly(c_CLIENT_CONNECTION, c_cmdLAUNCH_CLIENT_MODULE); }
QString CommandCloseUserConnection() { return HeaderOnly(c_CLIENT_CONNECTION, c_cmdCLOSE_USER_CONNECTION); }
QString CommandCloseUserSession() { return HeaderOnly(c_CLIENT_CONNECTION, c_cmdCLOSE_USER_SESSION); }
QString CommandRebootWorkStation() { return HeaderOnly(c_CLIENT_CONNECTION, c_cmdREBOOT_WORKSTATION); }
QString CommandShutdownWorkStation() { return HeaderOnly(c_CLIENT_CONNECTION, c_cmdSHUTDOWN_WORKSTATION); }

// This answer goes out under CLIENT_CONNECTION, while CreateAccountReply uses the same reason
// under USER_CONNECTION. WorkstationReceives does not tell them apart, so both must carry Success
// and Message.
QString ServerCreateAccountSucceeded(const QStringList &AccountLines) {
    QStringList h = CC(c_CREATE_ACCOUNT);
    AddBool(h, kSuccess, true);
    Add(h, kMessage, c_rplServerAccountCreated);
    return RecordThenHeader(AccountLines, h);
}

QString ServerCreateAccountRefused(const QString &Message) {
    QStringList l = CC(c_CREATE_ACCOUNT);
    AddBool(l, kSuccess, false);
    Add(l, kMessage, Message);
    return Text(l);
}

// ================================================== USER_CONNECTION

QString GetAccountRequest(const QString &AccountName, const QString &AccountPassword) {
    QStringList l = UC(c_GET_ACCOUNT);
    Add(l, QStringLiteral("AccountName"), AccountName);
    Add(l, QStringLiteral("AccountPassword"), AccountPassword);
    return Text(l);
}

// One character more than the limit is kept, so a value that is too long still looks too long
// instead of shrinking into an acceptable one, yet no huge string is passed on. Were the limit 20,
// a name of 500 characters would come out with 21.
TZYRAccountRequestFields ReadGetAccountRequest(const QStringList &L) {
    return {Value(L, QStringLiteral("AccountName")).left(c_AccountNameLength + 1),
            Value(L, QStringLiteral("AccountPassword")).left(c_AccountPasswordLength + 1)};
}

QString GetTicketRequest(const QString &TicketCode) {
    QStringList l = UC(c_GET_TICKET);
    Add(l, QStringLiteral("TicketCode"), TicketCode);
    return Text(l);
}

QString ReadGetTicketRequest(const QStringList &L) {
    return Value(L, QStringLiteral("TicketCode")).left(c_TicketCodeLength + 1);
}

static QString FoundReply(const QString &Reason, bool Found, const QString &Message, const QStringList &RecordLines) {
    QStringList l = UC(Reason);
    AddBool(l, kFound, Found);
    Add(l, kMessage, Message);
    // Record lines given along with a refusal are left out, so they do not reach the workstation.
    if (Found)
        for (const QString &line : RecordLines)
            l.append(SafeValue(line));
    return Text(l);
}

QString GetAccountReply(bool Found, const QString &Message, const QStringList &AccountLines) {
    return FoundReply(c_GET_ACCOUNT, Found, Message, AccountLines);
}

QString GetTicketReply(bool Found, const QString &Message, const QStringList &TicketLines) {
    return FoundReply(c_GET_TICKET, Found, Message, TicketLines);
}

TZYRFoundFields ReadFoundReply(const QStringList &L) { return {ReadBoolField(L, kFound), Value(L, kMessage)}; }

QString AddCreditRequest(const QString &ReloadCode) {
    QStringList l = UC(c_ADD_CREDIT);
    Add(l, QStringLiteral("ReloadCode"), ReloadCode);
    return Text(l);
}

// Recharge codes are cut by the ticket code's limit, plus one so that an excess stays visible.
QString ReadAddCreditRequest(const QStringList &L) {
    return Value(L, QStringLiteral("ReloadCode")).left(c_TicketCodeLength + 1);
}

QString AddCreditReply(const QString &Message, quint32 Credit) { return Text(CreditLines(c_ADD_CREDIT, Message, Credit)); }
// A refused recharge goes out under the GET_TICKET reason, word for word what GetTicketReply would
// send for a refused ticket. Only AddCreditReply uses the ADD_CREDIT reason.
QString ReloadRefused(const QString &Message) { return FoundReply(c_GET_TICKET, false, Message, QStringList()); }
QString FixCreditReply(quint32 Credit) { return Text(CreditLines(c_FIX_CREDIT, c_rplCreditFixed, Credit)); }

TZYRCreditReplyFields ReadCreditReply(const QStringList &L) {
    TZYRCreditReplyFields f;
    f.Found = ReadBoolField(L, kFound);
    f.Message = Value(L, kMessage);
    if (f.Found) {
        // The bound is checked before the cast. Values above 59 are accepted, so 90 seconds stay
        // 90; only the total is limited.
        f.Seconds = TZYRSecond(ReadUInt32Field(L, QStringLiteral("Seconds"), 255));
        f.Minutes = TZYRMinute(ReadUInt32Field(L, QStringLiteral("Minutes"), 255));
        // The bound is 1193046 hours, or 4294965600 seconds, which leaves 1695 up to the 32-bit
        // maximum: 28 minutes 15 seconds still fit, 29 minutes do not. The sum is taken in 64 bits
        // because in 32 it could wrap round and pass the test.
        f.Hours = ReadUInt32Field(L, QStringLiteral("Hours"), UINT32_MAX / 3600u);
        // The parts together must still be a credit of 32 bits.
        if (quint64(f.Hours) * 3600u + quint64(f.Minutes) * 60u + f.Seconds > UINT32_MAX)
            Malformed(QStringLiteral("Hours"), QStringLiteral("the credit is out of range"));
    }
    return f;
}

QString CreateAccountRequest(const QStringList &AccountLines) {
    return RecordThenHeader(AccountLines, UC(c_CREATE_ACCOUNT));
}

QString UpdateAccountRequest(const QStringList &AccountLines) {
    return RecordThenHeader(AccountLines, UC(c_UPDATE_ACCOUNT));
}

// Splits the text of a user's request and keeps only lines with a key that some reader uses, the
// first for each key. The result is thereby bounded by the number of known keys, however many
// lines the text has or repeats.
QStringList UserRequestLines(const QString &TextValue) {
    // The keys taken, in lower case: the header's, the fields of the
    // requests and reports, the account's own, and for each of the
    // account's lists its prefix and the keys of one item.
    static const QStringList keys = []() {
        QStringList k = AccountShape().Keys;
        for (const QString &key : {c_MessageID, c_MessageReason, QStringLiteral("AccountName"),
                                   QStringLiteral("AccountPassword"), QStringLiteral("TicketCode"),
                                   QStringLiteral("ReloadCode"), kCreditValue, kSessionType, kSessionTypeID,
                                   kSessionOpenned})
            k << key.toLower();
        return k;
    }();
    // The keys by their length, so that a line is compared with few of them.
    static const std::vector<std::vector<qsizetype>> byLength = []() {
        // Entry n lists the positions in keys of the keys n characters long, so "ticketcode" is
        // found in entry 10. The table grows to one past the longest key, hence the size test
        // before it is used.
        std::vector<std::vector<qsizetype>> b;
        for (qsizetype i = 0; i < keys.size(); ++i) {
            if (size_t(keys.at(i).size()) >= b.size())
                b.resize(size_t(keys.at(i).size()) + 1);
            b[size_t(keys.at(i).size())].push_back(i);
        }
        return b;
    }();
    const QList<TZYRRecordShape::TList> &lists = AccountShape().Lists;
    // What was taken already, by key, and by list, item and key: the first
    // line of each key wins, and a line repeated costs no more than a look.
    std::vector<bool> seen(size_t(keys.size()), false);
    // One flat table for each list, with a slot for every item and key: index times the number of
    // item keys, plus the key's position. With five keys an item, key 2 of item 3 takes slot 17.
    std::vector<std::vector<bool>> seenItems;
    for (const TZYRRecordShape::TList &list : lists)
        seenItems.emplace_back(size_t(c_MaxReadItems) * size_t(list.ItemKeys.size()), false);
    // Answers whether the line is to be kept: true the first time a slot is asked for, false from
    // then on.
    const auto take = [](std::vector<bool> &aSeen, size_t aAt) {
        if (aSeen[aAt])
            return false;
        aSeen[aAt] = true;
        return true;
    };
    return SplitLines(TextValue, [&](QStringView aLine) {
        const qsizetype eq = aLine.indexOf(QLatin1Char('='));
        // Drops lines without "=", where eq is -1, and those whose key is shorter than four
        // characters.
        if (eq < 4)
            return false;
        const QStringView key = aLine.left(eq);
        // Fixed keys are tried before the lists. A list's own count is one of them, so it is
        // settled here and is not mistaken for an item.
        if (size_t(eq) < byLength.size())
            for (const qsizetype i : byLength[size_t(eq)])
                if (key.compare(keys.at(i), Qt::CaseInsensitive) == 0)
                    return take(seen, size_t(i));
        for (qsizetype l = 0; l < lists.size(); ++l) {
            const TZYRRecordShape::TList &list = lists.at(l);
            if (eq <= list.Prefix.size() || !key.startsWith(list.Prefix, Qt::CaseInsensitive))
                continue;
            const QStringView rest = key.mid(list.Prefix.size());
            qsizetype digits = 0;
            int index = 0;
            // At most four digits are read, so the index cannot pass 9999 or overflow. A fifth
            // digit is left in front of the item key and compared as part of it.
            while (digits < rest.size() && digits < 4 && rest.at(digits) >= QLatin1Char('0') &&
                   rest.at(digits) <= QLatin1Char('9'))
                index = index * 10 + (rest.at(digits++).unicode() - '0');
            // Keeps the index inside the table of seen items, and allows one spelling for each:
            // "0" and "10" pass, "01" does not, as it would share a slot with "1".
            if (digits == 0 || index >= c_MaxReadItems || (digits > 1 && rest.at(0) == QLatin1Char('0')))
                return false;
            const QStringView item = rest.mid(digits);
            for (qsizetype k = 0; k < list.ItemKeys.size(); ++k)
                if (item.compare(list.ItemKeys.at(k), Qt::CaseInsensitive) == 0)
                    return take(seenItems[size_t(l)], size_t(index) * size_t(list.ItemKeys.size()) + size_t(k));
            return false;
        }
        return false;
    });
}

// The list counts come from the sender, so each list is given its maximum before loading; set
// afterwards, it would come too late. The lists belong to the account's group and to the last
// computer used, and one that is null is passed over.
void ReadAccountRequest(const QStringList &Lines, TZYRUserAccount &Account) {
    for (TZYRGames *games : {Account.Group()->AllowedGames(), Account.LastUsePC()->Games()})
        if (games)
            games->SetMaxRead(c_MaxReadItems);
    for (TZYRApplications *apps : {Account.Group()->AllowedApplications(), Account.LastUsePC()->Applications()})
        if (apps)
            apps->SetMaxRead(c_MaxReadItems);
    Account.LoadFromStringList(Lines);
}

static QString SuccessReply(const QString &Reason, bool Success, const QString &Message) {
    QStringList l = UC(Reason);
    AddBool(l, kSuccess, Success);
    Add(l, kMessage, Message);
    return Text(l);
}

QString CreateAccountReply(bool Success, const QString &Message) { return SuccessReply(c_CREATE_ACCOUNT, Success, Message); }
QString UpdateAccountReply(bool Success, const QString &Message) { return SuccessReply(c_UPDATE_ACCOUNT, Success, Message); }
TZYRSuccessFields ReadSuccessReply(const QStringList &L) { return {ReadBoolField(L, kSuccess), Value(L, kMessage)}; }

QString SessionStarted() { return HeaderOnly(c_USER_CONNECTION, c_SESSION_STARTED); }

QString SessionStopped(quint32 CreditValue) {
    QStringList l = UC(c_SESSION_STOPPED);
    AddUInt(l, kCreditValue, CreditValue);
    return Text(l);
}

QString SessionUpdate(quint32 CreditValue) {
    QStringList l = UC(c_SESSION_UPDATE);
    AddUInt(l, kCreditValue, CreditValue);
    return Text(l);
}

QString StoredSessionUpdate(quint32 CreditValue, TZYRSessionType SessionType, quint32 SessionTypeID) {
    QStringList l = UC(c_SESSION_UPDATE);
    AddUInt(l, kCreditValue, CreditValue);
    AddUInt(l, kSessionType, quint32(SessionType));
    AddUInt(l, kSessionTypeID, SessionTypeID);
    return Text(l);
}

// Adds the line that StoredSessionUpdate leaves out, since whether the session was opened is given
// only at replay. StoredText should not end with a line break, or an empty line would come before
// the added field.
QString StoredSessionReplay(const QString &StoredText, bool SessionOpenned) {
    return StoredText + QStringLiteral("\r\n") + kSessionOpenned + QLatin1Char('=') + BoolToStr(SessionOpenned);
}

TZYRSessionReportFields ReadSessionReport(const QStringList &L) {
    TZYRSessionReportFields f;
    f.CreditValue = ReadUInt32Field(L, kCreditValue);
    // The type is optional, as SessionUpdate does not write it. Once it has a value, SessionTypeID
    // is required with it.
    f.HasSessionType = !Value(L, kSessionType).isEmpty();
    if (f.HasSessionType) {
        f.SessionType = ReadUInt32Field(L, kSessionType);
        f.SessionTypeID = ReadUInt32Field(L, kSessionTypeID);
    }
    // Here presence counts, not content: the field given with an empty value still goes to
    // ReadBoolField, whereas an empty session type is treated as absent.
    Value(L, kSessionOpenned, &f.HasSessionOpenned);
    if (f.HasSessionOpenned)
        f.SessionOpenned = ReadBoolField(L, kSessionOpenned);
    return f;
}

// The session type stands before the record because it tells the receiver whether an account's or
// a ticket's keys are to be awaited.
QString UserConnectionClosed(TZYRSessionType SessionType, const QStringList &RecordLines) {
    QStringList l = UC(c_USER_CONNECTION_CLOSED);
    AddUInt(l, kSessionType, quint32(SessionType));
    for (const QString &line : RecordLines)
        l.append(SafeValue(line));
    return Text(l);
}

// Returns the number as sent, without checking that it is a known session type; that is left to
// the caller.
quint32 ReadUserConnectionClosed(const QStringList &L) { return ReadUInt32Field(L, kSessionType); }

QString CloseUserConnection() { return HeaderOnly(c_USER_CONNECTION, c_CLOSE_USER_CONNECTION); }
QString CloseUserSession() { return HeaderOnly(c_USER_CONNECTION, c_CLOSE_USER_SESSION); }

// ================================================== GENERAL_REQUEST

static QString GeneralRequest(const QString &Reason, const QStringList &AccountLines) {
    // The header comes first and the account after it, the reverse of CreateAccountRequest, so the
    // arrival of the reason says nothing here about the record being whole.
    QStringList l = Header(c_GENERAL_REQUEST, Reason);
    for (const QString &line : AccountLines)
        l.append(SafeValue(line));
    return Text(l);
}

QString GeneralCreateAccount(const QStringList &AccountLines) { return GeneralRequest(c_CREATE_ACCOUNT, AccountLines); }
QString GeneralUpdateAccount(const QStringList &AccountLines) { return GeneralRequest(c_UPDATE_ACCOUNT, AccountLines); }
}
