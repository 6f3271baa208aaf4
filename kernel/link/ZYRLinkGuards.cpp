#include "ZYRLinkGuards.h"
#include "ZYRErrorLogger.h"

#include <QTimer>

#include <algorithm>

// ------------------------------------------------------------- log texts

namespace {
bool NamesSecret(QStringView aKey) {
    static const QLatin1String words[] = {QLatin1String("password"), QLatin1String("secretanswer"),
                                          QLatin1String("_apw"), QLatin1String("_saw")};
    for (const QLatin1String &w : words)
        if (aKey.contains(w, Qt::CaseInsensitive))
            return true;
    return false;
}
}

QString ZYRMaskSecrets(const QString &aMessageText) {
    const QStringView text(aMessageText);
    const qsizetype n = text.size();
    QString out;
    out.reserve(n);
    // The next CR and the next LF, each searched again only once passed.
    qsizetype cr = -1, lf = -1;
    const auto next = [&](qsizetype &aAt, QChar aChar, qsizetype aFrom) {
        if (aAt != n && aAt < aFrom) {
            aAt = text.indexOf(aChar, aFrom);
            if (aAt < 0)
                aAt = n;
        }
    };
    qsizetype start = 0;
    for (;;) {
        next(cr, QLatin1Char('\r'), start);
        next(lf, QLatin1Char('\n'), start);
        const qsizetype end = std::min(cr, lf);
        const QStringView line = text.mid(start, end - start);
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && NamesSecret(line.left(eq))) {
            out += line.left(eq + 1);
            out += QLatin1String("***");
        } else {
            out += line;
        }
        if (end >= n)
            break;
        out += text.at(end);
        start = end + 1;
    }
    return out;
}

QString ZYRQuotedMessage(const QString &aMessageText) { return ZYRLogQuote(ZYRMaskSecrets(aMessageText)); }

// --------------------------------------------------------- login throttle

TZYRLoginThrottle::TZYRLoginThrottle(QObject *aOwner) : QObject(aOwner) { fClock.start(); }

int TZYRLoginThrottle::DelayFor(int aFailures) {
    if (aFailures < c_LoginFreeFailures)
        return 0;
    const int doublings = std::min(aFailures - c_LoginFreeFailures, 16);
    return int(std::min<qint64>(qint64(c_LoginFirstDelay) << doublings, c_LoginMaxDelay));
}

int TZYRLoginThrottle::Failures(const QString &aPeer) const {
    const auto it = fPeers.find(aPeer);
    return it == fPeers.end() ? 0 : it->second.Failures;
}

int TZYRLoginThrottle::Pending(const QString &aPeer) const {
    const auto it = fPeers.find(aPeer);
    return it == fPeers.end() ? 0 : int(it->second.Waiting.size());
}

bool TZYRLoginThrottle::Submit(const QString &aPeer, const void *aConnection, quint64 aSerial,
                               const TZYRAttempt &aAttempt, int aRoom) {
    const TZYRSource source{aConnection, aSerial};
    if (fPending.count(source))
        return false;
    const qint64 now = fClock.elapsed();
    Prune(now);
    TZYRPeer &peer = fPeers[aPeer];
    if (now - peer.LastSeen > c_LoginFailureMemory)
        peer.Failures = 0;
    peer.LastSeen = now;
    // (each connection waits once at most, and the connections are bounded:
    // only a paced address, whose attempts wait long, is held to a share)
    if (aRoom >= 0 && DelayFor(peer.Failures) > 0 && int(peer.Waiting.size()) >= PacedShare(aRoom))
        return false;
    fPending.emplace(source, aPeer);
    peer.Waiting.push_back({source, aAttempt});
    Arm(aPeer);
    return true;
}

void TZYRLoginThrottle::Withdraw(const void *aConnection) {
    auto it = fPending.lower_bound(TZYRSource{aConnection, 0});
    while (it != fPending.end() && it->first.first == aConnection) {
        const auto peer = fPeers.find(it->second);
        if (peer != fPeers.end())
            std::erase_if(peer->second.Waiting, [&](const TZYRQueued &q) { return q.Source == it->first; });
        it = fPending.erase(it);
    }
}

void TZYRLoginThrottle::Arm(const QString &aPeer) {
    const auto it = fPeers.find(aPeer);
    if (it == fPeers.end())
        return;
    TZYRPeer &peer = it->second;
    if (peer.Armed || peer.Waiting.empty())
        return;
    peer.Armed = true;
    const qint64 wait = peer.ReadyAt - fClock.elapsed();
    if (wait <= 0)
        QMetaObject::invokeMethod(this, [this, aPeer]() { RunNext(aPeer); }, Qt::QueuedConnection);
    else
        QTimer::singleShot(int(wait), Qt::PreciseTimer, this, [this, aPeer]() { RunNext(aPeer); });
}

void TZYRLoginThrottle::RunNext(const QString &aPeer) {
    const auto it = fPeers.find(aPeer);
    if (it == fPeers.end())
        return;
    it->second.Armed = false;
    if (it->second.Waiting.empty())
        return;
    const TZYRQueued next = std::move(it->second.Waiting.front());
    it->second.Waiting.pop_front();
    fPending.erase(next.Source);
    TZYRLoginOutcome outcome = loNone;
    try {
        outcome = next.Attempt();
    } catch (...) {
        // An attempt that fails on its own gives no answer.
    }
    // The attempt may have run anything: look the peer up again.
    const auto again = fPeers.find(aPeer);
    if (again == fPeers.end())
        return;
    TZYRPeer &peer = again->second;
    const qint64 now = fClock.elapsed();
    peer.LastSeen = now;
    if (outcome == loRefused) {
        ++peer.Failures;
        peer.ReadyAt = now + DelayFor(peer.Failures);
    } else if (outcome == loAccepted) {
        peer.Failures = 0;
        peer.ReadyAt = now;
    }
    Arm(aPeer);
}

void TZYRLoginThrottle::Prune(qint64 aNow) {
    for (auto it = fPeers.begin(); it != fPeers.end();) {
        const TZYRPeer &p = it->second;
        if (!p.Armed && p.Waiting.empty() && aNow - p.LastSeen > c_LoginFailureMemory)
            it = fPeers.erase(it);
        else
            ++it;
    }
}

// ------------------------------------------------------ dropped sessions

TZYRDroppedSessions::TZYRDroppedSessions() { fClock.start(); }

void TZYRDroppedSessions::Prune() {
    const qint64 now = fClock.elapsed();
    std::erase_if(fDrops, [now](const TZYRDrop &d) { return now - d.At > c_DroppedSessionResumeTime; });
    if (int(fDrops.size()) > c_DroppedSessionsMax)
        fDrops.erase(fDrops.begin(), fDrops.begin() + (qsizetype(fDrops.size()) - c_DroppedSessionsMax));
}

void TZYRDroppedSessions::Note(const QString &aMachine, const QString &aAddress, TZYRSessionType aType, quint32 aID) {
    // One workstation has one session: a newer drop replaces the older.
    std::erase_if(fDrops, [&](const TZYRDrop &d) {
        return (d.Machine.compare(aMachine, Qt::CaseInsensitive) == 0 && d.Address == aAddress) ||
               (d.Type == aType && d.ID == aID);
    });
    fDrops.push_back({aMachine, aAddress, aType, aID, fClock.elapsed()});
    Prune();
}

bool TZYRDroppedSessions::Take(const QString &aMachine, const QString &aAddress, TZYRSessionType aType, quint32 aID) {
    Prune();
    const auto it = std::find_if(fDrops.begin(), fDrops.end(), [&](const TZYRDrop &d) {
        return d.Type == aType && d.ID == aID && d.Address == aAddress &&
               d.Machine.compare(aMachine, Qt::CaseInsensitive) == 0;
    });
    if (it == fDrops.end() || aMachine.isEmpty())
        return false;
    fDrops.erase(it);
    return true;
}

void TZYRDroppedSessions::Forget(TZYRSessionType aType, quint32 aID) {
    std::erase_if(fDrops, [&](const TZYRDrop &d) { return d.Type == aType && d.ID == aID; });
}
