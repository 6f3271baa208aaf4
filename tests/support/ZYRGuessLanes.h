#pragma once
// Strangers who guess logins from addresses of their own: a number of
// lanes, each a workstation connected from a loopback address that no
// other connection used, sending its requests one at a time (the next when
// the last is answered), then closing and starting again from the next
// address. Everything runs on the test's thread, between its events: the
// lanes connect and shake hands side by side, none waits for another.
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TZYRPeerBench;
class TZYRRawPeer;

// The requests of a workstation's logins, and what a guesser counts by.
namespace ZYRLogins {
QStringList UC(const QString &aReason, const QStringList &aFields = QStringList());
QStringList GetAccount(const QString &aName, const QString &aPassword);
QStringList GetTicket(const QString &aCode);
QStringList AddCredit(const QString &aCode);
// A request, and a ping whose marker ends it at once (the console would
// otherwise wait for a pause after it).
QByteArray WithPing(const QStringList &aLines);
// The most failures one key of the login throttle may have answered
// within aMs of its first: the n-th comes at the earliest after the delays
// of those before.
int PacedFailures(qint64 aMs);
} // namespace ZYRLogins

class TZYRGuessLanes {
public:
    // The request of step aStep of a connection (aSerial counts every
    // request of every lane); an empty list ends the connection.
    using TRequest = std::function<QStringList(int aStep, int aSerial)>;
    // An answer came: the request it answers and the answer's lines.
    using TAnswer = std::function<void(const QStringList &aRequest, const QStringList &aAnswer)>;

    TZYRGuessLanes(TZYRPeerBench &aBench, int aLanes, const TRequest &aRequest, const TAnswer &aAnswer);
    ~TZYRGuessLanes();

    // The n-th address no connection used (127.16.0.1, 127.16.0.2...), the
    // first aFirst on.
    static QHostAddress FreshAddress(int aN);
    void SetFirstAddress(int aFirst) { fNextAddress = fFirstAddress = aFirst; }
    // The n-th address is aAddressOf(n) instead (IPv6 ones connect to ::1).
    void SetAddressOf(const std::function<QHostAddress(int)> &aAddressOf) { fAddressOf = aAddressOf; }
    int NextAddress() const { return fNextAddress; }

    // Handles what came and sends what is due, once; false when a lane
    // could not connect.
    bool Step();
    // Steps until aDone says so (true) or aUntil expires (true without
    // aDone, false with it); false too when a lane could not connect.
    bool Run(const QDeadlineTimer &aUntil, const std::function<bool()> &aDone = {});
    // Every lane closes.
    void Stop();
    int Connections() const { return fNextAddress - fFirstAddress; }
    int Answers() const { return fAnswers; }

private:
    // A lane connects, shakes hands as a workstation, then sends.
    enum TState { stConnecting, stHandshake, stReady, stAnswer };
    struct TLane {
        std::unique_ptr<TZYRRawPeer> Peer;
        TState State = stConnecting;
        QDeadlineTimer Until;
        int Step = 0;
        QStringList Request;
        QString Reason;
    };
    bool Start(TLane &aLane);
    // Moves the lane on as far as what came lets it; false when it failed.
    bool Advance(TLane &aLane);
    void Send(TLane &aLane);

    TZYRPeerBench &fBench;
    std::vector<TLane> fLanes;
    TRequest fRequest;
    TAnswer fAnswer;
    std::function<QHostAddress(int)> fAddressOf;
    int fNextAddress = 0, fFirstAddress = 0, fSerial = 0, fAnswers = 0;
};
