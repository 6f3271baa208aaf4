#include "ZYRLinkGuards.h"
#include "ZYRErrorLogger.h"

#include <QCryptographicHash>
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

const TZYRLoginThrottle::TZYRPace *TZYRLoginThrottle::TZYRPaceTable::Find(const QByteArray &aKey, qint64 aNow) const {
    const auto it = fPaces.find(aKey);
    if (it == fPaces.end() || aNow - it->second.first.LastFailure > c_LoginFailureMemory)
        return nullptr;
    return &it->second.first;
}

TZYRLoginThrottle::TZYRPace *TZYRLoginThrottle::TZYRPaceTable::Edit(const QByteArray &aKey, qint64 aNow) {
    return const_cast<TZYRPace *>(Find(aKey, aNow));
}

TZYRLoginThrottle::TZYRPace &TZYRLoginThrottle::TZYRPaceTable::Fail(const QByteArray &aKey, qint64 aNow) {
    auto it = fPaces.find(aKey);
    if (it == fPaces.end()) {
        // (full: the key with the fewest failures, of those the one failed
        // longest ago, makes room; a stranger failing with endless new names
        // or addresses thus pushes out his own, not a name being guessed)
        if (fPaces.size() >= size_t(c_LoginKeysMax)) {
            Prune(aNow);
            if (fPaces.size() >= size_t(c_LoginKeysMax)) {
                auto least = fPaces.begin();
                for (auto p = fPaces.begin(); p != fPaces.end(); ++p) {
                    const TZYRPace &a = p->second.first, &b = least->second.first;
                    if (a.Failures < b.Failures || (a.Failures == b.Failures && a.LastFailure < b.LastFailure))
                        least = p;
                }
                Erase(least->first);
            }
        }
        fOrder.push_back(aKey);
        it = fPaces.emplace(aKey, std::make_pair(TZYRPace(), std::prev(fOrder.end()))).first;
    } else {
        fOrder.splice(fOrder.end(), fOrder, it->second.second);
    }
    TZYRPace &pace = it->second.first;
    if (aNow - pace.LastFailure > c_LoginFailureMemory)
        pace = TZYRPace();
    ++pace.Failures;
    pace.LastFailure = aNow;
    return pace;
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
    return FailuresOf(fAddresses.Find(aPeer.toUtf8(), fClock.elapsed()));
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
    const auto it = fWaitingAt.find(aPeer.toUtf8());
    return it == fWaitingAt.end() ? 0 : it->second;
}

bool TZYRLoginThrottle::Submit(const TZYRLoginKeys &aKeys, const void *aConnection, quint64 aSerial,
                               const TZYRAttempt &aAttempt, int aRoom) {
    const TZYRSource source{aConnection, aSerial};
    if (fPending.count(source))
        return false;
    const qint64 now = fClock.elapsed();
    Prune(now);
    TZYRQueued queued{source, aKeys.Address.toUtf8(), QByteArray(), QByteArray(), aKeys.Code, aAttempt};
    // (the names of accounts and the codes of tickets are told apart)
    queued.Mark = KeyOf(aKeys.Code ? QLatin1Char('c') : QLatin1Char('n'), aKeys.Name);
    if (!aKeys.Code && !aKeys.Name.isEmpty())
        queued.Name = queued.Mark;
    // (each connection waits once at most, and the connections are bounded:
    // only a paced address, whose attempts wait long, is held to a share)
    if (aRoom >= 0 && DelayFor(FailuresOf(fAddresses.Find(queued.Address, now))) > 0 &&
        Pending(aKeys.Address) >= PacedShare(aRoom))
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

qint64 TZYRLoginThrottle::ReadyAt(const TZYRQueued &aQueued, qint64 aNow) const {
    qint64 at = ReadyAt(fAddresses.Find(aQueued.Address, aNow));
    if (!aQueued.Name.isEmpty())
        at = std::max(at, ReadyAt(fNames.Find(aQueued.Name, aNow)));
    if (aQueued.Code) {
        // (one more miss must fit in the room's budget)
        const qint64 over = CodeDebt(aNow) + c_RoomCodeMissInterval - qint64(c_RoomCodeMisses) * c_RoomCodeMissInterval;
        if (over > 0)
            at = std::max(at, aNow + over);
    }
    return at;
}

void TZYRLoginThrottle::Arm() {
    if (fWaiting.empty())
        return;
    const qint64 now = fClock.elapsed();
    qint64 soonest = std::numeric_limits<qint64>::max();
    for (const auto &[seq, queued] : fWaiting) {
        soonest = std::min(soonest, std::max(now, ReadyAt(queued, now)));
        if (soonest == now)
            break;
    }
    // (a timer already due sooner stays: restarting it on every request
    // could put it off for ever)
    if (fArmedFor >= 0 && fArmedFor <= soonest)
        return;
    fArmedFor = soonest;
    fTimer->start(int(soonest - now));
}

void TZYRLoginThrottle::RunNext() {
    const qint64 now = fClock.elapsed();
    // Of the attempts free to run, the first of the address with the fewest
    // failures.
    auto next = fWaiting.end();
    int nextFailures = 0;
    for (auto it = fWaiting.begin(); it != fWaiting.end(); ++it) {
        if (ReadyAt(it->second, now) > now)
            continue;
        const int failures = FailuresOf(fAddresses.Find(it->second.Address, now));
        if (next == fWaiting.end() || failures < nextFailures) {
            next = it;
            nextFailures = failures;
            if (failures == 0)
                break;
        }
    }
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
    if (outcome == loRefused) {
        TZYRPace &address = fAddresses.Fail(queued.Address, done);
        auto mark = std::find_if(address.Marks.begin(), address.Marks.end(),
                                 [&](const std::pair<QByteArray, int> &m) { return m.first == queued.Mark; });
        const int count = mark == address.Marks.end() ? 1 : mark->second + 1;
        if (mark != address.Marks.end())
            address.Marks.erase(mark);
        address.Marks.emplace_back(queued.Mark, count);
        // (the oldest marks go: their failures stay counted)
        if (int(address.Marks.size()) > c_LoginMarksPerAddress)
            address.Marks.erase(address.Marks.begin());
        if (!queued.Name.isEmpty())
            fNames.Fail(queued.Name, done);
        if (queued.Code) {
            fCodeDebt = CodeDebt(done) + c_RoomCodeMissInterval;
            fCodeDebtAt = done;
        }
    } else if (outcome == loAccepted) {
        // What it succeeded on: its name, and the failures its address made
        // with that name or code. Nothing of the room's codes.
        if (!queued.Name.isEmpty())
            fNames.Erase(queued.Name);
        if (TZYRPace *address = fAddresses.Edit(queued.Address, done)) {
            const auto mark = std::find_if(address->Marks.begin(), address->Marks.end(),
                                           [&](const std::pair<QByteArray, int> &m) { return m.first == queued.Mark; });
            if (mark != address->Marks.end()) {
                address->Failures -= mark->second;
                address->Marks.erase(mark);
                if (address->Failures <= 0)
                    fAddresses.Erase(queued.Address);
            }
        }
    }
    Prune(done);
    Arm();
}

void TZYRLoginThrottle::Prune(qint64 aNow) {
    fAddresses.Prune(aNow);
    fNames.Prune(aNow);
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
