/*
 * Cuts a byte stream without length fields into message bodies and calls the handler for each
 * body's MessageID. TZYRFrameReader passes each read and the clock's time to its
 * TZYRFrameReceiver, arms a timer for what is still unfinished, then delivers the finished bodies.
 * The receiver keeps the bytes after the last marker in fPending; fInBody, fScanned and fLinesEnd
 * describe that buffer and must change with it. TZYRMessageLines holds the lines already seen for
 * the complete test, and TZYRMessageDispatcher works on a finished body alone.
 */
#include "ZYRFraming.h"
#include "ZYRAnsiCodec.h"
#include "ZYRTextForm.h"

#include <algorithm>

namespace {
// The marker is ASCII, one byte per character in Windows-1252, so searching
// the bytes finds exactly what searching the decoded text would.
const QByteArray kMarker = QByteArrayLiteral("#ZYR2_SC_DATA#");
// The longest piece of a marker that can be left at the end of a read; one byte more would be the
// whole marker.
constexpr qsizetype kTail = c_MessageMarquer_size - 1;
const QString kUnit = QStringLiteral("ZYRFraming");
}

namespace ZYRFraming {
QByteArray EncodeFrame(const QString &MessageText, const TZYRCustomCrypt *Crypt) {
    QString frame = c_MessageMarquer_string + MessageText;
    // Encryption works on the text, before the code page step; DecodeText undoes the two in
    // reverse order.
    if (Crypt)
        Crypt->Encrypt(frame);
    return ZYRAnsi::Encode(frame);
}

QString DecodeText(const QByteArray &Bytes, const TZYRCustomCrypt *Crypt) {
    QString text = ZYRAnsi::Decode(Bytes);
    if (Crypt)
        Crypt->Decrypt(text);
    return text;
}

int DataSplit(const QString &Text, QStringList &Bodies) {
    Bodies.clear();
    qsizetype at = Text.indexOf(c_MessageMarquer_string, 0, Qt::CaseSensitive);
    while (at >= 0) {
        const qsizetype start = at + c_MessageMarquer_size;
        at = Text.indexOf(c_MessageMarquer_string, start, Qt::CaseSensitive);
        // Here at is already the next marker, and -1 takes the rest. With M for the marker,
        // "xMaMMb" gives "a", "" and "b".
        Bodies.append(Text.mid(start, at < 0 ? -1 : at - start));
    }
    return int(Bodies.size());
}
}

// ------------------------------------------------------- TZYRFrameReceiver

TZYRFrameReceiver::TZYRFrameReceiver() { fCrypt.SetCryptAlgorythm(caInvert); }

QString TZYRFrameReceiver::Decoded(const QByteArray &Bytes) const {
    return ZYRFraming::DecodeText(Bytes, &fCrypt);
}

void TZYRFrameReceiver::LogError(const QString &Message, const QString &Unit,
                                 const QString &Location, const QString &Action) const {
    if (fConnectionLog)
        fConnectionLog->LogError(QString(), Message, Unit, Location, Action);
    else if (fErrorLogger)
        fErrorLogger->LogError(Message, Unit, Location, Action);
}

void TZYRFrameReceiver::Reset() {
    fPending.clear();
    fInBody = false;
    fScanned = 0;
    StartBody();
}

// fLinesEnd is an offset into fPending, so this must run whenever fPending starts to hold another
// body.
void TZYRFrameReceiver::StartBody() {
    fLines.Clear();
    fLinesEnd = 0;
    fChecks = 0;
}

void TZYRFrameReceiver::DropBody() {
    LogError(QStringLiteral("Message dropped: more than %1 bytes received without a frame marker").arg(fMaxPending),
             kUnit, QStringLiteral("TZYRFrameReceiver.Receive"), QStringLiteral("Log and continue"));
}

QStringList TZYRFrameReceiver::Receive(const QByteArray &Bytes, qint64 NowMsecs) {
    QStringList bodies;
    fLastReceive = NowMsecs;
    fPending.append(Bytes);
    qsizetype pos = 0; // start of what is still kept
    qsizetype from = fScanned;
    for (;;) {
        const qsizetype at = fPending.indexOf(kMarker, from);
        if (at < 0)
            break;
        if (fInBody) {
            // The cap counts the body without its marker; a body of exactly fMaxPending bytes
            // still passes.
            if (at - pos > fMaxPending)
                DropBody();
            else
                bodies.append(Decoded(fPending.mid(pos, at - pos)));
        }
        fInBody = true;
        StartBody();
        pos = at + kMarker.size();
        from = pos;
    }
    // The handled part is removed once, after the loop. If no marker was found, pos is 0 and the
    // offsets of the kept body stay valid.
    fPending.remove(0, pos);
    // The kept text may end with the first bytes of the next marker: they
    // are not the body's, and a body at the cap stays whole wherever the
    // read ended.
    if (fInBody && fPending.size() - MarkerStartAtEnd() > fMaxPending) {
        DropBody();
        // The tail may begin the next marker. With fInBody false, later reads of the same message
        // count as text before a marker, so the drop is logged once.
        fPending = fPending.right(kTail);
        fInBody = false;
        StartBody();
    }
    // Must precede the trimming below: a body taken here clears fInBody, and what follows it is
    // then cut to a tail.
    if (fInBody)
        TakeIfComplete(bodies);
    if (!fInBody && fPending.size() > kTail)
        fPending = fPending.right(kTail); // text before any marker: only what may begin one
    // A marker cut at the end of this read is found again by the next one.
    fScanned = std::max<qsizetype>(0, fPending.size() - kTail);
    return bodies;
}

bool TZYRFrameReceiver::TakeIfComplete(QStringList &Bodies) {
    // Both limits bound the work a long message arriving in many small reads can cause.
    if (!fComplete || fPending.size() > c_FrameCheckLimit || fChecks >= c_FrameMaxChecks)
        return false;
    // The end of the last line known to be whole: after LF, or after a CR
    // that something other than LF follows (a CR at the very end may be the
    // first half of CR LF).
    qsizetype end = fLinesEnd;
    // In "A=1\r\nB=2\r" the last CR is passed over and the LF at index 4 gives end = 5; "B=2"
    // waits for the next read.
    for (qsizetype i = fPending.size() - 1; i >= fLinesEnd; --i) {
        const char c = fPending.at(i);
        if (c == '\n' || (c == '\r' && i + 1 < fPending.size())) {
            end = i + 1;
            break;
        }
    }
    // No new whole line: the test is not run and no check is used up.
    if (end <= fLinesEnd)
        return false;
    fLines.Append(ZYRText::SplitLines(Decoded(fPending.mid(fLinesEnd, end - fLinesEnd))));
    fLinesEnd = end;
    ++fChecks;
    if (!fComplete(fLines))
        return false;
    // The test saw the body in pieces; it is handed out decoded in one go from its first byte.
    Bodies.append(Decoded(fPending.left(end)));
    fPending.remove(0, end);
    fInBody = false;
    StartBody();
    return true;
}

int TZYRFrameReceiver::WaitForPending() const {
    // With the defaults, 5 ms after a line break and 100 ms inside a line. An empty body has no
    // line break, so it waits 100 ms too.
    return (fPending.endsWith('\n') || fPending.endsWith('\r')) ? fQuietTime
                                                                 : std::max(fQuietTime, fUnfinishedLineTime);
}

QStringList TZYRFrameReceiver::Flush(qint64 NowMsecs) {
    if (NowMsecs - fLastReceive < WaitForPending())
        return QStringList();
    return FlushAll();
}

QStringList TZYRFrameReceiver::FlushAll() {
    QStringList bodies;
    // Receive lets a possible marker start exceed the cap: with a cap of 1048576, 1048580 bytes
    // ending in "#ZYR" are kept there but dropped here, since no marker followed.
    if (fInBody && fPending.size() > fMaxPending)
        DropBody(); // what looked like the start of a marker belongs to the body after all
    else if (fInBody)
        bodies.append(Decoded(fPending));
    Reset();
    return bodies;
}

// Text ending in "#ZYR2" gives 5; text ending in "#ZYR3" gives 0.
qsizetype TZYRFrameReceiver::MarkerStartAtEnd() const {
    for (qsizetype n = std::min(kTail, fPending.size()); n > 0; --n)
        if (fPending.endsWith(QByteArrayView(kMarker).first(n)))
            return n;
    return 0;
}

qint64 TZYRFrameReceiver::MsecsUntilFlush(qint64 NowMsecs) const {
    if (!fInBody)
        return -1;
    // Zero once the time is up, which is exactly when Flush stops returning nothing.
    return std::max<qint64>(0, fLastReceive + WaitForPending() - NowMsecs);
}

// --------------------------------------------------------- TZYRMessageLines

void TZYRMessageLines::Append(const QStringList &Lines) {
    for (const QString &line : Lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (line.isEmpty())
            fHasEmptyLine = true;
        else if (eq >= 0) {
            const QString key = line.left(eq).toLower();
            // The first line with a key wins: after "a=1" and "A=2", Value("a") is "1".
            if (!fFirst.contains(key))
                fFirst.insert(key, fLines.size());
        }
        fLines.append(line);
    }
}

void TZYRMessageLines::Clear() {
    fLines.clear();
    fFirst.clear();
    fHasEmptyLine = false;
}

QString TZYRMessageLines::Value(const QString &Key, bool *Found) const {
    const auto it = fFirst.constFind(Key.toLower());
    if (Found)
        *Found = it != fFirst.constEnd();
    if (it == fFirst.constEnd())
        return QString();
    const QString &line = fLines.at(*it);
    // Cut at the first '=', so "K=a=b" gives "a=b". Found tells an empty value from a missing key.
    return line.mid(line.indexOf(QLatin1Char('=')) + 1);
}

bool TZYRMessageLines::Has(const QString &Key) const { return fFirst.contains(Key.toLower()); }

bool TZYRMessageLines::HeaderFirst() const {
    if (fLines.isEmpty())
        return false;
    const QString &first = fLines.first();
    const QString key = first.left(first.indexOf(QLatin1Char('=')));
    // Without '=', left(-1) returns the whole line, so a bare key would match if contains did not
    // rule it out.
    return first.contains(QLatin1Char('=')) &&
           (key.compare(c_MessageID, Qt::CaseInsensitive) == 0 || key.compare(c_MessageReason, Qt::CaseInsensitive) == 0);
}

// --------------------------------------------------------- TZYRFrameReader

TZYRFrameReader::TZYRFrameReader(QObject *aOwner) : QObject(aOwner), fTimer(this) {
    fElapsed.start();
    fClock = [this]() { return fElapsed.elapsed(); };
    fTimer.setSingleShot(true);
    fTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&fTimer, &QTimer::timeout, this, [this]() { QuietTimeout(); });
}

void TZYRFrameReader::SetClock(const std::function<qint64()> &Value) {
    if (Value)
        fClock = Value;
}

void TZYRFrameReader::Arm() {
    const qint64 ms = fReceiver.MsecsUntilFlush(fClock());
    // The cap keeps the wait within an int. A timer that fires early does no harm: Flush returns
    // nothing and QuietTimeout arms it again for the remainder.
    if (ms < 0)
        fTimer.stop();
    else
        fTimer.start(int(std::min<qint64>(ms, 60000)));
}

void TZYRFrameReader::Deliver(const QStringList &Bodies) {
    QPointer<TZYRFrameReader> self(this);
    for (const QString &body : Bodies) {
        if (!self)
            return; // a handler closed the connection
        const TZYRBodyEvent handler = fOnBody; // survives the reader's deletion
        if (handler)
            handler(body);
    }
}

void TZYRFrameReader::Receive(const QByteArray &Bytes) {
    const QStringList bodies = fReceiver.Receive(Bytes, fClock());
    // The quiet time starts once this read is handled, not when it came.
    fReceiver.HandledAt(fClock());
    // Armed before delivery, because a handler may delete the reader; no member may be touched
    // after Deliver.
    Arm();
    Deliver(bodies);
}

void TZYRFrameReader::Flush() {
    fTimer.stop();
    Deliver(fReceiver.FlushAll());
}

void TZYRFrameReader::QuietTimeout() {
    // A timer handler: nothing may escape into the event loop.
    try {
        const QStringList bodies = fReceiver.Flush(fClock());
        Arm();
        Deliver(bodies);
    } catch (const std::exception &e) {
        fReceiver.LogError(QString::fromUtf8(e.what()), kUnit,
                           QStringLiteral("TZYRFrameReader.QuietTimeout"), QStringLiteral("Log"));
    }
}

// --------------------------------------------------- TZYRMessageDispatcher

QString TZYRMessageDispatcher::MessageID(const QString &Body) { return ZYRText::TextValue(Body, c_MessageID); }

TZYRMessageDispatcher::TZYRMessageKind TZYRMessageDispatcher::Classify(const QString &Body) {
    const QString id = MessageID(Body);
    if (id.compare(c_CLIENT_CONNECTION, Qt::CaseInsensitive) == 0)
        return mkClientConnection;
    if (id.compare(c_USER_CONNECTION, Qt::CaseInsensitive) == 0)
        return mkUserConnection;
    if (id.compare(c_CUSTOM_MESSAGE, Qt::CaseInsensitive) == 0)
        return mkCustomMessage;
    return mkUnrecognized;
}

TZYRMessageDispatcher::TZYRMessageKind TZYRMessageDispatcher::Dispatch(const QString &Body) const {
    const TZYRMessageKind kind = Classify(Body);
    // Copies: a handler may free the dispatcher with its connection.
    const QString body = Body;
    QObject *sender = fSender;
    if (kind == mkCustomMessage) {
        const TZYRCustomMessageEvent handler = fOnCustomMessage;
        if (handler)
            handler(sender, body);
        return kind;
    }
    // Custom messages have a handler type of their own and returned above; the other three kinds
    // share this one.
    const TZYRMessageIDEvent handler = kind == mkClientConnection ? fOnClientConnection
                                       : kind == mkUserConnection ? fOnUserConnection
                                                                  : fOnUnrecognized;
    if (handler)
        handler(sender, body);
    // kind is a local, so this holds even when the handler has freed the dispatcher.
    return kind;
}
