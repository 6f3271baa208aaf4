#include "ZYRLinkGuards.h"
#include "ZYRErrorLogger.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QTimer>

#include <algorithm>
#include <limits>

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

namespace {
// The keys of a name or code: letter case aside (at least as the database
// finds them), and of a fixed size however long the text sent.
QByteArray KeyOf(QChar aKind, const QString &aText) {
    return QCryptographicHash::hash((QString(aKind) + aText.toLower()).toUtf8(), QCryptographicHash::Sha256);
}
}

QByteArray TZYRLoginThrottle::AddressKey(const QString &aAddress) {
    const QHostAddress address(aAddress);
    bool v4 = false;
    const quint32 ip4 = address.toIPv4Address(&v4);
    if (v4)
        return QHostAddress(ip4).toString().toUtf8();
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        const Q_IPV6ADDR ip6 = address.toIPv6Address();
        return QByteArray(reinterpret_cast<const char *>(ip6.c), 8).toHex(':') + "::/64";
    }
    return aAddress.toUtf8();
}

int TZYRLoginThrottle::TZYRPace::MarkOf(const QByteArray &aMark) const {
    for (const auto &[mark, count] : Marks)
        if (mark == aMark)
            return count;
    return 0;
}

const TZYRLoginThrottle::TZYRPace *TZYRLoginThrottle::TZYRPaceTable::Live(const TZYRPace &aPace, qint64 aNow) const {
    return aPace.Failures > 0 && aNow - aPace.LastFailure <= c_LoginFailureMemory ? &aPace : nullptr;
}

const TZYRLoginThrottle::TZYRPace *TZYRLoginThrottle::TZYRPaceTable::Find(const QByteArray &aKey, qint64 aNow) const {
    const auto it = fPaces.find(aKey);
    if (it != fPaces.end())
        return Live(it->second.first, aNow);
    return Full() ? Live(fLeftOut, aNow) : nullptr;
}

TZYRLoginThrottle::TZYRPace *TZYRLoginThrottle::TZYRPaceTable::Own(const QByteArray &aKey, qint64 aNow) {
    const auto it = fPaces.find(aKey);
    return it == fPaces.end() ? nullptr : const_cast<TZYRPace *>(Live(it->second.first, aNow));
}

TZYRLoginThrottle::TZYRPace &TZYRLoginThrottle::TZYRPaceTable::Fail(const QByteArray &aKey, qint64 aNow) {
    auto it = fPaces.find(aKey);
    TZYRPace *pace = nullptr;
    if (it != fPaces.end()) {
        fOrder.splice(fOrder.end(), fOrder, it->second.second);
        pace = &it->second.first;
    } else {
        Prune(aNow);
        if (Full()) {
            // (nobody is pushed out before his time: the new key is counted
            // with every other key left out)
            pace = &fLeftOut;
        } else {
            fOrder.push_back(aKey);
            pace = &fPaces.emplace(aKey, std::make_pair(TZYRPace(), std::prev(fOrder.end()))).first->second.first;
        }
    }
    if (aNow - pace->LastFailure > c_LoginFailureMemory)
        *pace = TZYRPace();
    ++pace->Failures;
    pace->LastFailure = aNow;
    return *pace;
}

void TZYRLoginThrottle::TZYRPaceTable::Erase(const QByteArray &aKey) {
    const auto it = fPaces.find(aKey);
    if (it == fPaces.end())
        return;
    fOrder.erase(it->second.second);
    fPaces.erase(it);
}

void TZYRLoginThrottle::TZYRPaceTable::Prune(qint64 aNow) {
    while (!fOrder.empty()) {
        const auto it = fPaces.find(fOrder.front());
        if (it != fPaces.end() && aNow - it->second.first.LastFailure <= c_LoginFailureMemory)
            break;
        Erase(fOrder.front());
    }
}

TZYRLoginThrottle::TZYRLoginThrottle(QObject *aOwner) : QObject(aOwner), fTimer(new QTimer(this)) {
    fClock.start();
    fTimer->setSingleShot(true);
    fTimer->setTimerType(Qt::PreciseTimer);
    connect(fTimer, &QTimer::timeout, this, [this]() {
        fArmedFor = -1;
        RunNext();
    });
}

int TZYRLoginThrottle::DelayFor(int aFailures) {
    if (aFailures < c_LoginFreeFailures)
        return 0;
    const int doublings = std::min(aFailures - c_LoginFreeFailures, 16);
    return int(std::min<qint64>(qint64(c_LoginFirstDelay) << doublings, c_LoginMaxDelay));
}

int TZYRLoginThrottle::Failures(const QString &aPeer) const {
    return FailuresOf(fAddresses.Find(AddressKey(aPeer), fClock.elapsed()));
}

int TZYRLoginThrottle::NameFailures(const QString &aName) const {
    return FailuresOf(fNames.Find(KeyOf(QLatin1Char('n'), aName), fClock.elapsed()));
}

qint64 TZYRLoginThrottle::CodeDebt(qint64 aNow) const { return std::max<qint64>(0, fCodeDebt - (aNow - fCodeDebtAt)); }

int TZYRLoginThrottle::CodeMissesLeft() const {
    const qint64 debt = CodeDebt(fClock.elapsed());
    return c_RoomCodeMisses - int((debt + c_RoomCodeMissInterval - 1) / c_RoomCodeMissInterval);
}

int TZYRLoginThrottle::Pending(const QString &aPeer) const {
    const auto it = fWaitingAt.find(AddressKey(aPeer));
    return it == fWaitingAt.end() ? 0 : it->second;
}

bool TZYRLoginThrottle::Submit(const TZYRLoginKeys &aKeys, const void *aConnection, quint64 aSerial,
                               const TZYRAttempt &aAttempt, int aRoom) {
    const TZYRSource source{aConnection, aSerial};
    if (fPending.count(source))
        return false;
    const qint64 now = fClock.elapsed();
    Prune(now);
    TZYRQueued queued{source, AddressKey(aKeys.Address), QByteArray(), QByteArray(), aKeys.Code, aAttempt};
    // (the names of accounts and the codes of tickets are told apart)
    queued.Mark = KeyOf(aKeys.Code ? QLatin1Char('c') : QLatin1Char('n'), aKeys.Name);
    if (!aKeys.Code && !aKeys.Name.isEmpty())
        queued.Name = queued.Mark;
    // (each connection waits once at most, and the connections are bounded:
    // only a paced address, whose attempts wait long, is held to a share)
    const auto waiting = fWaitingAt.find(queued.Address);
    if (aRoom >= 0 && DelayFor(FailuresOf(AddressPace(queued.Address, now))) > 0 && waiting != fWaitingAt.end() &&
        waiting->second >= PacedShare(aRoom))
        return false;
    ++fWaitingAt[queued.Address];
    const quint64 seq = fNextSeq++;
    fPending.emplace(source, seq);
    fWaiting.emplace(seq, std::move(queued));
    Arm();
    return true;
}

void TZYRLoginThrottle::Withdraw(const void *aConnection) {
    auto it = fPending.lower_bound(TZYRSource{aConnection, 0});
    while (it != fPending.end() && it->first.first == aConnection) {
        const auto queued = fWaiting.find(it->second);
        if (queued != fWaiting.end()) {
            const auto at = fWaitingAt.find(queued->second.Address);
            if (at != fWaitingAt.end() && --at->second <= 0)
                fWaitingAt.erase(at);
            fWaiting.erase(queued);
        }
        it = fPending.erase(it);
    }
}

bool TZYRLoginThrottle::Known(const QByteArray &aKey, qint64 aNow) const {
    const auto known = fKnown.find(aKey);
    return known != fKnown.end() && aNow - known->second.Last <= c_LoginHomeMemory;
}

const TZYRLoginThrottle::TZYRPace *TZYRLoginThrottle::AddressPace(const QByteArray &aKey, qint64 aNow) const {
    const TZYRPace *pace = fAddresses.Find(aKey, aNow);
    return pace && !fAddresses.Holds(aKey) && Known(aKey, aNow) ? nullptr : pace;
}

bool TZYRLoginThrottle::Home(const TZYRQueued &aQueued, const TZYRPace *aAddress, qint64 aNow) const {
    const auto homes = fHomes.find(aQueued.Name);
    if (homes == fHomes.end())
        return false;
    const bool here = std::any_of(homes->second.begin(), homes->second.end(), [&](const auto &h) {
        return h.first == aQueued.Address && aNow - h.second <= c_LoginHomeMemory;
    });
    return here && (!aAddress || aAddress->MarkOf(aQueued.Mark) < c_LoginFreeFailures);
}

bool TZYRLoginThrottle::CodeFree(const TZYRQueued &aQueued, qint64 aNow) const {
    if (!Known(aQueued.Address, aNow))
        return false;
    const TZYRKnown &k = fKnown.find(aQueued.Address)->second;
    // (known before the misses began, and few misses of its own since)
    return fCodeRunStart >= 0 && k.First < fCodeRunStart &&
           (k.MissRun != fCodeRunStart || k.Misses < c_LoginFreeFailures);
}

qint64 TZYRLoginThrottle::ReadyAt(const TZYRQueued &aQueued, qint64 aNow, std::vector<QByteArray> *aHeldBy) const {
    // Each key that paces it: its address, its name (not at the account's
    // home) and, for a code, the room's budget (not at a known address).
    const auto held = [aHeldBy](const TZYRPace *aPace, char aKind, const QByteArray &aKey) {
        if (aHeldBy && aPace && DelayFor(aPace->Failures) > 0)
            aHeldBy->push_back(aKind + aKey);
        return ReadyAt(aPace);
    };
    const TZYRPace *address = AddressPace(aQueued.Address, aNow);
    // (the addresses left out of a full table share one pace)
    qint64 at = held(address, 'a', fAddresses.Holds(aQueued.Address) ? aQueued.Address : QByteArrayLiteral("*"));
    if (!aQueued.Name.isEmpty() && !Home(aQueued, address, aNow))
        at = std::max(at, held(fNames.Find(aQueued.Name, aNow), 'n', aQueued.Name));
    if (aQueued.Code) {
        // (one more miss must fit in the room's budget)
        const qint64 over = CodeDebt(aNow) + c_RoomCodeMissInterval - qint64(c_RoomCodeMisses) * c_RoomCodeMissInterval;
        if (over > 0 && !CodeFree(aQueued, aNow)) {
            at = std::max(at, aNow + over);
            if (aHeldBy)
                aHeldBy->push_back(QByteArrayLiteral("r"));
        }
    }
    return at;
}

qint64 TZYRLoginThrottle::Walk(qint64 aNow, std::map<quint64, TZYRQueued>::iterator *aNext) {
    // In the order submitted: an attempt held by a key that holds one
    // submitted before it waits for that one to run, ready or not.
    qint64 soonest = std::numeric_limits<qint64>::max();
    std::set<QByteArray> taken;
    std::vector<QByteArray> heldBy;
    for (auto it = fWaiting.begin(); it != fWaiting.end(); ++it) {
        heldBy.clear();
        const qint64 at = std::max(aNow, ReadyAt(it->second, aNow, &heldBy));
        const bool behind =
            std::any_of(heldBy.begin(), heldBy.end(), [&](const QByteArray &k) { return taken.count(k) != 0; });
        taken.insert(heldBy.begin(), heldBy.end());
        if (behind)
            continue;
        if (at <= aNow) {
            if (aNext)
                *aNext = it;
            return aNow;
        }
        soonest = std::min(soonest, at);
    }
    return soonest;
}

void TZYRLoginThrottle::Arm() {
    if (fWaiting.empty())
        return;
    const qint64 now = fClock.elapsed();
    const qint64 soonest = Walk(now, nullptr);
    // (a timer already due sooner stays: restarting it on every request
    // could put it off for ever)
    if (fArmedFor >= 0 && fArmedFor <= soonest)
        return;
    fArmedFor = soonest;
    fTimer->start(int(soonest - now));
}

void TZYRLoginThrottle::RunNext() {
    const qint64 now = fClock.elapsed();
    auto next = fWaiting.end();
    Walk(now, &next);
    if (next == fWaiting.end()) {
        Arm();
        return;
    }
    const TZYRQueued queued = std::move(next->second);
    fWaiting.erase(next);
    fPending.erase(queued.Source);
    const auto at = fWaitingAt.find(queued.Address);
    if (at != fWaitingAt.end() && --at->second <= 0)
        fWaitingAt.erase(at);
    TZYRLoginOutcome outcome = loNone;
    try {
        outcome = queued.Attempt();
    } catch (...) {
        // An attempt that fails on its own gives no answer.
    }
    const qint64 done = fClock.elapsed();
    if (outcome == loRefused || outcome == loRefusedUntried) {
        TZYRPace &address = fAddresses.Fail(queued.Address, done);
        const int count = address.MarkOf(queued.Mark) + 1;
        std::erase_if(address.Marks, [&](const std::pair<QByteArray, int> &m) { return m.first == queued.Mark; });
        address.Marks.emplace_back(queued.Mark, count);
        // (the oldest marks go: their failures stay counted)
        if (int(address.Marks.size()) > c_LoginMarksPerAddress)
            address.Marks.erase(address.Marks.begin());
        if (!queued.Name.isEmpty() && outcome == loRefused)
            fNames.Fail(queued.Name, done);
        if (queued.Code) {
            const qint64 debt = CodeDebt(done);
            if (debt == 0)
                fCodeRunStart = done;
            fCodeDebt = debt + c_RoomCodeMissInterval;
            fCodeDebtAt = done;
            const auto known = fKnown.find(queued.Address);
            if (known != fKnown.end()) {
                if (known->second.MissRun != fCodeRunStart) {
                    known->second.MissRun = fCodeRunStart;
                    known->second.Misses = 0;
                }
                ++known->second.Misses;
            }
        }
    } else if (outcome == loAccepted) {
        Succeeded(queued, done);
    }
    Prune(done);
    Arm();
}

void TZYRLoginThrottle::Succeeded(const TZYRQueued &aQueued, qint64 aNow) {
    // What it succeeded on: the failures its address made with that name
    // or code, at its address and in its name's count. Not those other
    // addresses made with the name (whoever guesses a customer's password
    // gets no new free tries whenever the customer logs in), nor anything
    // of the room's codes.
    // (an address left out of a full table has no failures of its own to
    // clear: those marked in the pace it shares are others' as much as its)
    if (TZYRPace *address = fAddresses.Own(aQueued.Address, aNow)) {
        const int count = address->MarkOf(aQueued.Mark);
        if (count > 0) {
            std::erase_if(address->Marks, [&](const std::pair<QByteArray, int> &m) { return m.first == aQueued.Mark; });
            if ((address->Failures -= count) <= 0)
                fAddresses.Erase(aQueued.Address);
            if (TZYRPace *name = aQueued.Name.isEmpty() ? nullptr : fNames.Own(aQueued.Name, aNow))
                if ((name->Failures -= count) <= 0)
                    fNames.Erase(aQueued.Name);
        }
    }
    // Where it succeeded: its account's home, and a known address.
    if (!aQueued.Name.isEmpty()) {
        auto homes = fHomes.find(aQueued.Name);
        if (homes == fHomes.end() && fHomes.size() < size_t(c_LoginNamesMax))
            homes = fHomes.try_emplace(aQueued.Name).first;
        if (homes != fHomes.end()) {
            auto &list = homes->second;
            std::erase_if(list, [&](const auto &h) { return h.first == aQueued.Address; });
            list.emplace_back(aQueued.Address, aNow);
            if (int(list.size()) > c_LoginHomesPerName)
                list.erase(list.begin());
        }
    }
    auto known = fKnown.find(aQueued.Address);
    if (known != fKnown.end() && aNow - known->second.Last > c_LoginHomeMemory) {
        fKnown.erase(known);
        known = fKnown.end();
    }
    if (known == fKnown.end() && fKnown.size() < size_t(c_LoginKnownAddressesMax))
        known = fKnown.emplace(aQueued.Address, TZYRKnown{aNow, aNow}).first;
    if (known != fKnown.end())
        known->second.Last = aNow;
}

void TZYRLoginThrottle::Prune(qint64 aNow) {
    fAddresses.Prune(aNow);
    fNames.Prune(aNow);
    // (the places of successes, a few times an hour: they last a day)
    if (aNow - fHomesPruned < 60 * 1000)
        return;
    fHomesPruned = aNow;
    for (auto it = fHomes.begin(); it != fHomes.end();) {
        std::erase_if(it->second, [&](const auto &h) { return aNow - h.second > c_LoginHomeMemory; });
        it = it->second.empty() ? fHomes.erase(it) : std::next(it);
    }
    std::erase_if(fKnown, [&](const auto &k) { return aNow - k.second.Last > c_LoginHomeMemory; });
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
