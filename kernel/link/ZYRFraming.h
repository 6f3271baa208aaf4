#pragma once
// The frame of the console-workstation link: "#ZYR2_SC_DATA#" followed by
// the message text, in Windows-1252, with no length field. Encoding a frame,
// splitting a received text into message bodies, carrying a message that
// arrives over several socket reads, and dispatching a body on its
// MessageID. Both ends of the link use these pieces.
#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <functional>

#include "ZYRCommon.h"
#include "ZYRCrypt.h"
#include "ZYRErrorLogger.h"

// A body counts as finished when the next marker arrives or when the
// connection stayed quiet this long (milliseconds): the pieces of one send
// follow each other back to back.
inline constexpr int c_FrameQuietTime = 5;
// Every message ends with a line break; a kept body that stops inside a line
// is surely unfinished and waits this long (milliseconds) before it is
// handed out all the same.
inline constexpr int c_FrameUnfinishedLineTime = 100;
// At most this much of one message is taken, whether it arrives in one read
// or over many; a longer one is dropped (and logged) up to the next marker.
inline constexpr qsizetype c_FrameMaxPending = 1024 * 1024;
// What one read event takes from a socket at most: a peer that floods bytes
// is served a chunk at a time, the other connections in between.
inline constexpr qint64 c_FrameReadChunk = 16 * 1024;
// What may wait to be written to one peer; a peer that does not read what
// it is sent is closed past it.
inline constexpr qint64 c_FrameMaxUnsent = 1024 * 1024;
// Milliseconds a new connection has to become ready (its handshake done);
// past it the connection is closed.
inline constexpr int c_HandshakeTimeOut = 30000;
// A kept body is tested for completeness only while it is this small, and at
// most this many times; past that it waits for the next marker or the quiet
// time.
inline constexpr qsizetype c_FrameCheckLimit = 64 * 1024;
inline constexpr int c_FrameMaxChecks = 64;

namespace ZYRFraming {
// Marker + text, through Crypt.Encrypt (when given), in Windows-1252:
// characters the code page cannot hold become '?'.
QByteArray EncodeFrame(const QString &MessageText, const TZYRCustomCrypt *Crypt = nullptr);
// Windows-1252 bytes to text, through Crypt.Decrypt (when given).
QString DecodeText(const QByteArray &Bytes, const TZYRCustomCrypt *Crypt = nullptr);
// Splits one received text at every marker (exact case). Text before the
// first marker is dropped; each body runs up to the next marker or the end,
// so a marker followed by a marker or by the end gives an empty body.
// Bodies is emptied first; returns the number of bodies.
int DataSplit(const QString &Text, QStringList &Bodies);
}

// The complete lines received so far of one message, with the first value of
// each key (compared without regard to case) at hand.
class TZYRMessageLines {
public:
    void Append(const QStringList &Lines);
    void Clear();
    const QStringList &Lines() const { return fLines; }
    // The value of the first line with that key; "" when there is none.
    QString Value(const QString &Key, bool *Found = nullptr) const;
    bool Has(const QString &Key) const;
    bool HasEmptyLine() const { return fHasEmptyLine; }
    // True when the first line is "MessageID=" or "MessageReason=".
    bool HeaderFirst() const;

private:
    QStringList fLines;
    QHash<QString, qsizetype> fFirst; // key in lower case -> line
    bool fHasEmptyLine = false;
};

// Tells whether the lines received so far hold everything the receiving end
// reads of the message.
using TZYRCompleteTest = std::function<bool(const TZYRMessageLines &Lines)>;

// The receive side of one connection. Bytes are fed as they are read, with
// the time of the read; what follows the last marker is kept and completed
// by the next read, so a message cut anywhere (inside the marker too) is
// handled once and whole. A kept body is handed out as soon as the complete
// test (when set) finds it complete; otherwise when the next marker arrives,
// when Flush finds the connection quiet for QuietTime, or by FlushAll (at
// disconnection). What follows a body handed out as complete, up to the next
// marker, is dropped.
class TZYRFrameReceiver {
public:
    TZYRFrameReceiver();
    TZYRFrameReceiver(const TZYRFrameReceiver &) = delete;
    TZYRFrameReceiver &operator=(const TZYRFrameReceiver &) = delete;

    // Not owned; the overflow of the kept text is logged there when set.
    TZYRErrorLogger *ErrorLogger() const { return fErrorLogger; }
    void SetErrorLogger(TZYRErrorLogger *Value) { fErrorLogger = Value; }
    // Not owned; when set, the entries go through it (the connection's share
    // of the log) rather than to ErrorLogger.
    void SetConnectionLog(TZYRLogOnce *Value) { fConnectionLog = Value; }
    int QuietTime() const { return fQuietTime; }
    void SetQuietTime(int Msecs) { fQuietTime = Msecs < 0 ? 0 : Msecs; }
    int UnfinishedLineTime() const { return fUnfinishedLineTime; }
    void SetUnfinishedLineTime(int Msecs) { fUnfinishedLineTime = Msecs < 0 ? 0 : Msecs; }
    qsizetype MaxPending() const { return fMaxPending; }
    void SetMaxPending(qsizetype Bytes) { fMaxPending = Bytes; }
    void SetCompleteTest(const TZYRCompleteTest &Value) { fComplete = Value; }

    // Takes the bytes of one read at time NowMsecs (any monotonic clock in
    // milliseconds); returns the bodies finished by them, decoded, in order.
    QStringList Receive(const QByteArray &Bytes, qint64 NowMsecs);
    // The connection's quiet time counts from NowMsecs: a read that took
    // long to handle leaves the next one its whole quiet time.
    void HandledAt(qint64 NowMsecs) { fLastReceive = std::max(fLastReceive, NowMsecs); }
    // The kept body when the connection has been quiet for QuietTime.
    QStringList Flush(qint64 NowMsecs);
    // The kept body now, whatever the time.
    QStringList FlushAll();
    // True while a body after a marker waits to be finished.
    bool HasPending() const { return fInBody; }
    // Bytes kept between reads (never much more than MaxPending).
    qsizetype PendingSize() const { return fPending.size(); }
    // Milliseconds until Flush would hand the kept body out; -1 when none.
    qint64 MsecsUntilFlush(qint64 NowMsecs) const;
    // Forgets everything kept (a new connection).
    void Reset();

    void LogError(const QString &Message, const QString &Unit, const QString &Location,
                  const QString &Action) const;

private:
    QString Decoded(const QByteArray &Bytes) const;
    // The quiet time that finishes the kept body: short when it ends with a
    // line break, longer when it stops inside a line.
    int WaitForPending() const;
    void StartBody();
    // Drops an oversized body (logged).
    void DropBody();
    // How many bytes at the end of the kept text begin a marker (at most
    // one byte short of a whole one).
    qsizetype MarkerStartAtEnd() const;
    // Takes the new complete lines of the kept body; when the complete test
    // passes, hands the body out and returns true.
    bool TakeIfComplete(QStringList &Bodies);

    QPointer<TZYRErrorLogger> fErrorLogger;
    QPointer<TZYRLogOnce> fConnectionLog;
    TZYRCrypt fCrypt;
    QByteArray fPending;   // after the last marker, or a tail of text before any marker
    bool fInBody = false;  // fPending is the beginning of a body
    qsizetype fScanned = 0; // fPending before this holds no marker start
    qint64 fLastReceive = 0;
    int fQuietTime = c_FrameQuietTime;
    int fUnfinishedLineTime = c_FrameUnfinishedLineTime;
    qsizetype fMaxPending = c_FrameMaxPending;
    TZYRCompleteTest fComplete;
    TZYRMessageLines fLines;   // complete lines of the kept body
    qsizetype fLinesEnd = 0;   // fPending before this is in fLines
    int fChecks = 0;
};

// A receiver driven by a single-shot timer for the socket owner: feed it
// each read; every finished body goes to OnBody, in order, the last one of a
// burst once the connection has been quiet for QuietTime. The clock can be
// replaced for tests; Flush hands out the kept body at once.
class TZYRFrameReader : public QObject {
public:
    using TZYRBodyEvent = std::function<void(const QString &Body)>;

    explicit TZYRFrameReader(QObject *aOwner = nullptr);

    TZYRFrameReceiver &Receiver() { return fReceiver; }
    const TZYRBodyEvent &OnBody() const { return fOnBody; }
    void SetOnBody(const TZYRBodyEvent &Value) { fOnBody = Value; }
    // Milliseconds of a monotonic clock.
    void SetClock(const std::function<qint64()> &Value);

    void Receive(const QByteArray &Bytes);
    void Flush();
    // The timer that finishes the last body of a burst.
    const QTimer *QuietTimer() const { return &fTimer; }

private:
    void Deliver(const QStringList &Bodies);
    void Arm();
    void QuietTimeout();

    TZYRFrameReceiver fReceiver;
    TZYRBodyEvent fOnBody;
    QElapsedTimer fElapsed;
    std::function<qint64()> fClock;
    QTimer fTimer;
};

// Dispatch of one body on its MessageID, compared without regard to case.
// The handlers receive the dispatcher's sender and the body; those not
// assigned do nothing.
class TZYRMessageDispatcher {
public:
    enum TZYRMessageKind { mkClientConnection, mkUserConnection, mkCustomMessage, mkUnrecognized };

    explicit TZYRMessageDispatcher(QObject *aSender = nullptr) : fSender(aSender) {}

    // The value of the body's first "MessageID=" line (key in any case),
    // "" when there is none.
    static QString MessageID(const QString &Body);
    static TZYRMessageKind Classify(const QString &Body);
    // Calls the handler of the body's kind; returns the kind.
    TZYRMessageKind Dispatch(const QString &Body) const;

    void SetOnClientConnection(const TZYRMessageIDEvent &Value) { fOnClientConnection = Value; }
    void SetOnUserConnection(const TZYRMessageIDEvent &Value) { fOnUserConnection = Value; }
    void SetOnCustomMessage(const TZYRCustomMessageEvent &Value) { fOnCustomMessage = Value; }
    // Any other MessageID, or none.
    void SetOnUnrecognized(const TZYRMessageIDEvent &Value) { fOnUnrecognized = Value; }

private:
    QObject *fSender;
    TZYRMessageIDEvent fOnClientConnection;
    TZYRMessageIDEvent fOnUserConnection;
    TZYRCustomMessageEvent fOnCustomMessage;
    TZYRMessageIDEvent fOnUnrecognized;
};
