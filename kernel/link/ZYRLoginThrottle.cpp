#include "ZYRLoginThrottle.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTimer>

#include <limits>

namespace {
// The file of the room's workstations: its mark and version, and the most
// it may weigh (c_LoginHomesSaved accounts and tickets of
// c_LoginHomesPerName addresses, and the addresses' first times).
constexpr quint32 c_HomesFileMagic = 0x5A484F4D; // "ZHOM"
constexpr quint16 c_HomesFileVersion = 1;
constexpr qint64 c_HomesFileMax = 4 * 1024 * 1024;
// An address key is never longer (an IPv6 address with its scope).
constexpr qsizetype c_AddressKeyMax = 128;
constexpr qsizetype c_IdentityKeySize = 32;
// The file ends with the SHA-256 digest of what comes before.
constexpr qsizetype c_HomesFileDigestSize = 32;
} // namespace

// ------------------------------------------------------------------- keys

QByteArray TZYRLoginThrottle::KeyOf(TZYRKeyKind aKind, const QString &aText) {
    // Letter case aside (at least as the database finds them), and of a
    // fixed size however long the text sent; the names of accounts and the
    // codes of tickets told apart.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const char kind = char(aKind);
    hash.addData(QByteArrayView(&kind, 1));
    hash.addData(aText.toLower().toUtf8());
    return hash.result();
}

QByteArray TZYRLoginThrottle::AddressKey(const QString &aAddress) {
    const QHostAddress address(aAddress);
    bool v4 = false;
    const quint32 ip4 = address.toIPv4Address(&v4);
    if (v4)
        return QHostAddress(ip4).toString().toUtf8();
    if (address.protocol() == QAbstractSocket::IPv6Protocol)
        return address.toString().toUtf8().left(c_AddressKeyMax);
    return aAddress.toUtf8().left(c_AddressKeyMax);
}

// ------------------------------------------------------------------ paces

const TZYRLoginThrottle::TZYRMark *TZYRLoginThrottle::TZYRPace::MarkOf(const QByteArray &aKey) const {
    for (const TZYRMark &mark : Marks)
        if (mark.Key == aKey)
            return &mark;
    return nullptr;
}

const TZYRLoginThrottle::TZYRPace *TZYRLoginThrottle::TZYRPaceTable::Live(const TZYRPace &aPace, qint64 aNow) {
    return aPace.Failures > 0 && aNow - aPace.LastFailure <= c_LoginFailureMemory ? &aPace : nullptr;
}

const TZYRLoginThrottle::TZYRPace *TZYRLoginThrottle::TZYRPaceTable::Find(const QByteArray &aKey, qint64 aNow,
                                                                           bool aReserved) const {
    const auto it = fPaces.find(aKey);
    if (it != fPaces.end())
        return Live(it->second.first, aNow);
    return Full(aReserved) ? Live(fLeftOut, aNow) : nullptr;
}

const TZYRLoginThrottle::TZYRPace *TZYRLoginThrottle::TZYRPaceTable::Own(const QByteArray &aKey, qint64 aNow) const {
    const auto it = fPaces.find(aKey);
    return it == fPaces.end() ? nullptr : Live(it->second.first, aNow);
}

TZYRLoginThrottle::TZYRPace &TZYRLoginThrottle::TZYRPaceTable::Fail(const QByteArray &aKey, qint64 aNow,
                                                                    bool aReserved) {
    auto it = fPaces.find(aKey);
    TZYRPace *pace = nullptr;
    if (it != fPaces.end()) {
        fOrder.splice(fOrder.end(), fOrder, it->second.second);
        pace = &it->second.first;
    } else {
        Prune(aNow);
        if (Full(aReserved)) {
            // (nobody is pushed out before his time: the new key is counted
            // with every other key left out)
            pace = &fLeftOut;
        } else {
            fOrder.push_back(aKey);
            pace = &fPaces.emplace(aKey, std::make_pair(TZYRPace(), std::prev(fOrder.end()))).first->second.first;
        }
    }
    if (pace->Failures == 0 || aNow - pace->LastFailure > c_LoginFailureMemory) {
        *pace = TZYRPace();
        pace->RunStart = aNow;
    }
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

// --------------------------------------------------------------- throttle

TZYRLoginThrottle::TZYRLoginThrottle(QObject *aOwner)
    : QObject(aOwner), fTimer(new QTimer(this)), fSaveTimer(new QTimer(this)) {
    fClock.start();
    fTimer->setSingleShot(true);
    fTimer->setTimerType(Qt::PreciseTimer);
    connect(fTimer, &QTimer::timeout, this, [this]() {
        fArmedFor = -1;
        RunNext();
    });
    fSaveTimer->setSingleShot(true);
    fSaveTimer->setInterval(c_LoginHomesSaveDelay);
    connect(fSaveTimer, &QTimer::timeout, this, [this]() { SaveHomes(); });
}

TZYRLoginThrottle::~TZYRLoginThrottle() {
    if (fHomesDirty)
        SaveHomes();
}

int TZYRLoginThrottle::DelayFor(int aFailures) {
    if (aFailures < c_LoginFreeFailures)
        return 0;
    const int doublings = std::min(aFailures - c_LoginFreeFailures, 16);
    return int(std::min<qint64>(qint64(c_LoginFirstDelay) << doublings, c_LoginMaxDelay));
}

int TZYRLoginThrottle::Failures(const QString &aPeer) const {
    return FailuresOf(AddressPace(AddressKey(aPeer), fClock.elapsed()));
}

int TZYRLoginThrottle::NameFailures(const QString &aName) const {
    return FailuresOf(fNames.Find(KeyOf(TZYRKeyKind::Name, aName), fClock.elapsed()));
}

bool TZYRLoginThrottle::Known(const QString &aPeer) const { return KnownAt(AddressKey(aPeer)) != nullptr; }

qint64 TZYRLoginThrottle::CodeDebt(qint64 aNow) const { return std::max<qint64>(0, fCodeDebt - (aNow - fCodeDebtAt)); }

qint64 TZYRLoginThrottle::CodeOverBudget(qint64 aNow) const {
    return CodeDebt(aNow) + c_RoomCodeMissInterval - qint64(c_RoomCodeMisses) * c_RoomCodeMissInterval;
}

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
    queued.Mark = KeyOf(aKeys.Code ? TZYRKeyKind::Code : TZYRKeyKind::Name, aKeys.Name);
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

// ------------------------------------------------------- who is held back

const TZYRLoginThrottle::TZYRKnown *TZYRLoginThrottle::KnownAt(const QByteArray &aAddress) const {
    const auto known = fKnown.find(aAddress);
    return known != fKnown.end() && known->second.Homes > 0 ? &known->second : nullptr;
}

const TZYRLoginThrottle::TZYRPace *TZYRLoginThrottle::AddressPace(const QByteArray &aKey, qint64 aNow) const {
    // (a workstation of the room has its place kept beside the others')
    return fAddresses.Find(aKey, aNow, KnownAt(aKey) != nullptr);
}

bool TZYRLoginThrottle::Home(const TZYRQueued &aQueued, qint64 aNow) const {
    const auto homes = fHomes.find(aQueued.Mark);
    return homes != fHomes.end() && std::any_of(homes->second.begin(), homes->second.end(), [&](const auto &h) {
               return h.first == aQueued.Address && aNow - h.second <= c_LoginHomeMemory;
           });
}

bool TZYRLoginThrottle::NameFree(const TZYRQueued &aQueued, const TZYRPace *aName, qint64 aNow) const {
    // Few failures of its own on that name, told apart from those of other
    // names.
    if (const TZYRPace *own = fAddresses.Own(aQueued.Address, aNow)) {
        const TZYRMark *mark = own->MarkOf(aQueued.Mark);
        if (own->MarksLost || (mark && mark->Failures >= c_LoginFreeFailures))
            return false;
    }
    if (Home(aQueued, aNow))
        return true;
    const TZYRKnown *known = KnownAt(aQueued.Address);
    return known && aName && known->First < aName->RunStart;
}

bool TZYRLoginThrottle::CodeFree(const TZYRQueued &aQueued, qint64 aNow) const {
    const TZYRKnown *known = KnownAt(aQueued.Address);
    if (!known || fCodeRunStart < 0 || (known->MissRun == fCodeRunStart && known->Misses >= c_LoginFreeFailures))
        return false;
    if (const TZYRPace *own = fAddresses.Own(aQueued.Address, aNow); own && own->MarksLost)
        return false;
    // (one that became a workstation of the room during the run would give
    // whoever logs in from new addresses fresh misses at each login)
    return known->First < fCodeRunStart || Home(aQueued, aNow);
}

qint64 TZYRLoginThrottle::ReadyAt(const TZYRQueued &aQueued, qint64 aNow, std::vector<TZYRKey> *aHeldBy) const {
    // Each key that paces it: its address, its name (not at a workstation
    // of the room that it does not hold) and, for a code, the room's
    // budget (the same).
    const auto held = [aHeldBy](const TZYRPace *aPace, TZYRKeyKind aKind, const QByteArray &aKey) {
        if (aHeldBy && aPace && DelayFor(aPace->Failures) > 0)
            aHeldBy->emplace_back(aKind, aKey);
        return ReadyAt(aPace);
    };
    const TZYRPace *address = AddressPace(aQueued.Address, aNow);
    // (the addresses left out of a full table share one pace)
    qint64 at = fAddresses.Holds(aQueued.Address) ? held(address, TZYRKeyKind::Address, aQueued.Address)
                                                  : held(address, TZYRKeyKind::LeftOut, QByteArray());
    if (!aQueued.Name.isEmpty()) {
        const TZYRPace *name = fNames.Find(aQueued.Name, aNow);
        if (DelayFor(FailuresOf(name)) > 0 && !NameFree(aQueued, name, aNow))
            at = std::max(at, held(name, TZYRKeyKind::Name, aQueued.Name));
    }
    if (aQueued.Code) {
        const qint64 over = CodeOverBudget(aNow);
        if (over > 0 && !CodeFree(aQueued, aNow)) {
            at = std::max(at, aNow + over);
            if (aHeldBy)
                aHeldBy->emplace_back(TZYRKeyKind::Room, QByteArray());
        }
    }
    return at;
}

TZYRLoginThrottle::TZYRPick TZYRLoginThrottle::Pick(qint64 aNow) {
    // In the order submitted: an attempt held by a key that holds one
    // submitted before it waits for that one to run, ready or not.
    TZYRPick pick{fWaiting.end(), std::numeric_limits<qint64>::max()};
    std::set<TZYRKey> taken;
    std::vector<TZYRKey> heldBy;
    for (auto it = fWaiting.begin(); it != fWaiting.end(); ++it) {
        heldBy.clear();
        const qint64 at = std::max(aNow, ReadyAt(it->second, aNow, &heldBy));
        const bool behind =
            std::any_of(heldBy.begin(), heldBy.end(), [&](const TZYRKey &k) { return taken.count(k) != 0; });
        taken.insert(heldBy.begin(), heldBy.end());
        if (behind)
            continue;
        if (at <= aNow) {
            pick.Next = it;
            pick.Soonest = aNow;
            return pick;
        }
        pick.Soonest = std::min(pick.Soonest, at);
    }
    return pick;
}

void TZYRLoginThrottle::Arm() {
    if (fWaiting.empty())
        return;
    const qint64 now = fClock.elapsed();
    const qint64 soonest = Pick(now).Soonest;
    // (a timer already due sooner stays: restarting it on every request
    // could put it off for ever)
    if (fArmedFor >= 0 && fArmedFor <= soonest)
        return;
    fArmedFor = soonest;
    fTimer->start(int(std::min<qint64>(soonest - now, std::numeric_limits<int>::max())));
}

void TZYRLoginThrottle::RunNext() {
    const qint64 now = fClock.elapsed();
    const TZYRPick pick = Pick(now);
    if (pick.Next == fWaiting.end()) {
        Arm();
        return;
    }
    const TZYRQueued queued = std::move(pick.Next->second);
    fWaiting.erase(pick.Next);
    fPending.erase(queued.Source);
    const auto at = fWaitingAt.find(queued.Address);
    if (at != fWaitingAt.end() && --at->second <= 0)
        fWaitingAt.erase(at);
    // (a code that runs while the room's budget is spent was let through
    // as one of the room's workstations': its miss is not the room's)
    const bool freeMiss = queued.Code && CodeOverBudget(now) > 0;
    TZYRLoginOutcome outcome = loNone;
    try {
        outcome = queued.Attempt();
    } catch (...) {
        // An attempt that fails on its own gives no answer.
    }
    const qint64 done = fClock.elapsed();
    if (outcome == loRefused || outcome == loRefusedUntried)
        Failed(queued, outcome, freeMiss, done);
    else if (outcome == loAccepted)
        Succeeded(queued, done);
    Prune(done);
    Arm();
}

void TZYRLoginThrottle::Failed(const TZYRQueued &aQueued, TZYRLoginOutcome aOutcome, bool aFreeMiss, qint64 aNow) {
    const bool named = !aQueued.Name.isEmpty() && aOutcome == loRefused;
    TZYRPace &address = fAddresses.Fail(aQueued.Address, aNow, KnownAt(aQueued.Address) != nullptr);
    TZYRMark mark{aQueued.Mark};
    const auto same = std::find_if(address.Marks.begin(), address.Marks.end(),
                                   [&](const TZYRMark &m) { return m.Key == aQueued.Mark; });
    if (same != address.Marks.end()) {
        mark = *same;
        address.Marks.erase(same);
    }
    ++mark.Failures;
    if (named)
        ++mark.Named;
    address.Marks.push_back(mark);
    // (the oldest marks go: their failures stay counted)
    if (int(address.Marks.size()) > c_LoginMarksPerAddress) {
        address.Marks.erase(address.Marks.begin());
        address.MarksLost = true;
    }
    if (named)
        fNames.Fail(aQueued.Name, aNow);
    if (aQueued.Code) {
        if (!aFreeMiss) {
            const qint64 debt = CodeDebt(aNow);
            if (debt == 0)
                fCodeRunStart = aNow;
            fCodeDebt = debt + c_RoomCodeMissInterval;
            fCodeDebtAt = aNow;
        }
        const auto known = fKnown.find(aQueued.Address);
        if (known != fKnown.end()) {
            if (known->second.MissRun != fCodeRunStart) {
                known->second.MissRun = fCodeRunStart;
                known->second.Misses = 0;
            }
            ++known->second.Misses;
        }
    }
}

void TZYRLoginThrottle::Succeeded(const TZYRQueued &aQueued, qint64 aNow) {
    // What it succeeded on: the failures its address made with that name
    // or code, at its address, and those of them that reached the name's
    // count there. Not those other addresses made with the name (whoever
    // guesses a customer's password gets no new free tries whenever the
    // customer logs in), nor anything of the room's codes.
    // (an address left out of a full table has no failures of its own to
    // clear: those marked in the pace it shares are others' as much as its)
    if (TZYRPace *address = fAddresses.Own(aQueued.Address, aNow)) {
        const auto mark = std::find_if(address->Marks.begin(), address->Marks.end(),
                                       [&](const TZYRMark &m) { return m.Key == aQueued.Mark; });
        if (mark != address->Marks.end()) {
            const TZYRMark cleared = *mark;
            address->Marks.erase(mark);
            if ((address->Failures -= cleared.Failures) <= 0)
                fAddresses.Erase(aQueued.Address);
            if (TZYRPace *name = cleared.Named > 0 ? fNames.Own(aQueued.Name, aNow) : nullptr)
                if ((name->Failures -= cleared.Named) <= 0)
                    fNames.Erase(aQueued.Name);
        }
    }
    // Where it succeeded: a home of its account or ticket.
    if (!aQueued.Name.isEmpty() || aQueued.Code)
        AddHome(aQueued.Mark, aQueued.Code, aQueued.Address, aNow);
}

// -------------------------------------------------- the room's workstations

void TZYRLoginThrottle::AddHome(const QByteArray &aIdentity, bool aCode, const QByteArray &aAddress, qint64 aNow) {
    auto homes = fHomes.find(aIdentity);
    if (homes == fHomes.end()) {
        if (fHomes.size() >= size_t(c_LoginNamesMax))
            PruneHomes(aNow);
        if (fHomes.size() >= size_t(c_LoginNamesMax))
            return;
        homes = fHomes.try_emplace(aIdentity).first;
        if (aCode)
            fCodeHomes.insert(aIdentity);
    }
    TZYRHomes &list = homes->second;
    const auto same = std::find_if(list.begin(), list.end(), [&](const auto &h) { return h.first == aAddress; });
    if (same != list.end()) {
        list.erase(same);
        list.emplace_back(aAddress, aNow);
        HomesChanged();
        return;
    }
    list.emplace_back(aAddress, aNow);
    const auto known = fKnown.find(aAddress);
    if (known != fKnown.end())
        ++known->second.Homes;
    else if (fKnown.size() < size_t(c_LoginKnownAddressesMax))
        fKnown.emplace(aAddress, TZYRKnown{aNow, 1});
    // (an account or ticket makes its latest few addresses the room's,
    // wherever it logs in: a stranger's own cannot fill the table)
    if (int(list.size()) > c_LoginHomesPerName) {
        DropHome(list.front().first);
        list.erase(list.begin());
    }
    HomesChanged();
}

void TZYRLoginThrottle::DropHome(const QByteArray &aAddress) {
    const auto known = fKnown.find(aAddress);
    if (known != fKnown.end() && --known->second.Homes <= 0)
        fKnown.erase(known);
}

void TZYRLoginThrottle::Prune(qint64 aNow) {
    fAddresses.Prune(aNow);
    fNames.Prune(aNow);
    // (the places of successes, once a minute: they last a day)
    if (aNow - fHomesPruned >= 60 * 1000)
        PruneHomes(aNow);
}

void TZYRLoginThrottle::PruneHomes(qint64 aNow) {
    fHomesPruned = aNow;
    bool changed = false;
    for (auto it = fHomes.begin(); it != fHomes.end();) {
        std::erase_if(it->second, [&](const auto &h) {
            if (aNow - h.second <= c_LoginHomeMemory)
                return false;
            DropHome(h.first);
            changed = true;
            return true;
        });
        if (!it->second.empty()) {
            ++it;
            continue;
        }
        fCodeHomes.erase(it->first);
        it = fHomes.erase(it);
    }
    if (changed)
        HomesChanged();
}

void TZYRLoginThrottle::HomesChanged() {
    fHomesDirty = true;
    if (!fHomesFile.isEmpty() && !fSaveTimer->isActive())
        fSaveTimer->start();
}

void TZYRLoginThrottle::SetHomesFile(const QString &aFileName) {
    if (aFileName == fHomesFile)
        return;
    if (fHomesDirty)
        SaveHomes();
    fHomesFile = aFileName;
    LoadHomes();
}

bool TZYRLoginThrottle::SaveHomes() {
    if (fHomesFile.isEmpty()) {
        fHomesDirty = false;
        return true;
    }
    const qint64 now = fClock.elapsed();
    PruneHomes(now);
    fSaveTimer->stop();
    fHomesDirty = false;
    // Times are written as wall-clock times: the clock of this throttle
    // begins anew with each console.
    const qint64 offset = QDateTime::currentMSecsSinceEpoch() - now;
    // The accounts and tickets that logged in last.
    std::vector<std::pair<qint64, const std::pair<const QByteArray, TZYRHomes> *>> order;
    order.reserve(fHomes.size());
    for (const auto &entry : fHomes)
        if (!entry.second.empty())
            order.emplace_back(entry.second.back().second, &entry);
    std::sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    if (order.size() > size_t(c_LoginHomesSaved))
        order.resize(size_t(c_LoginHomesSaved));
    std::map<QByteArray, qint64> firsts;
    for (const auto &[last, entry] : order)
        for (const auto &[address, at] : entry->second)
            if (const TZYRKnown *known = KnownAt(address))
                firsts.emplace(address, known->First + offset);

    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << c_HomesFileMagic << c_HomesFileVersion << quint32(firsts.size());
    for (const auto &[address, first] : firsts)
        out << address << first;
    out << quint32(order.size());
    // (a ticket's places are written under a key that nothing can match
    // again, nor lead back to its code: after a restart they keep the room's
    // workstations they made, not the ticket's own exemption)
    const QByteArray salt = QByteArray::number(QRandomGenerator::system()->generate64(), 16) +
                            QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    for (const auto &[last, entry] : order) {
        const bool code = fCodeHomes.count(entry->first) != 0;
        out << (code ? QCryptographicHash::hash(salt + entry->first, QCryptographicHash::Sha256) : entry->first)
            << quint8(entry->second.size());
        for (const auto &[address, at] : entry->second)
            out << address << qint64(at + offset);
    }
    if (out.status() != QDataStream::Ok)
        return false;
    // (its digest last: a file damaged anywhere is not read at all)
    QSaveFile file(fHomesFile);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(body) != body.size() ||
        file.write(QCryptographicHash::hash(body, QCryptographicHash::Sha256)) != c_HomesFileDigestSize) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void TZYRLoginThrottle::LoadHomes() {
    fHomes.clear();
    fCodeHomes.clear();
    fKnown.clear();
    fHomesDirty = false;
    QFile file(fHomesFile);
    if (fHomesFile.isEmpty() || file.size() > c_HomesFileMax || !file.open(QIODevice::ReadOnly))
        return;
    const qint64 now = fClock.elapsed();
    const qint64 wallNow = QDateTime::currentMSecsSinceEpoch();
    // (a time ahead of the wall clock, the clock moved back: now)
    const auto clockOf = [&](qint64 aWall) { return now - std::max<qint64>(0, wallNow - aWall); };
    QByteArray body = file.read(c_HomesFileMax + 1);
    if (body.size() < c_HomesFileDigestSize || body.size() > c_HomesFileMax)
        return;
    const QByteArray digest = body.right(c_HomesFileDigestSize);
    body.chop(c_HomesFileDigestSize);
    if (QCryptographicHash::hash(body, QCryptographicHash::Sha256) != digest)
        return;
    QDataStream in(body);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0, count = 0;
    quint16 version = 0;
    in >> magic >> version >> count;
    if (in.status() != QDataStream::Ok || magic != c_HomesFileMagic || version != c_HomesFileVersion ||
        count > quint32(c_LoginKnownAddressesMax))
        return;
    std::map<QByteArray, qint64> firsts;
    for (quint32 i = 0; i < count; ++i) {
        QByteArray address;
        qint64 first = 0;
        in >> address >> first;
        if (in.status() != QDataStream::Ok || address.isEmpty() || address.size() > c_AddressKeyMax)
            return;
        firsts[address] = clockOf(first);
    }
    in >> count;
    if (in.status() != QDataStream::Ok || count > quint32(c_LoginHomesSaved))
        return;
    std::map<QByteArray, TZYRHomes> homes;
    for (quint32 i = 0; i < count; ++i) {
        QByteArray identity;
        quint8 places = 0;
        in >> identity >> places;
        if (in.status() != QDataStream::Ok || identity.size() != c_IdentityKeySize || places > c_LoginHomesPerName)
            return;
        TZYRHomes list;
        for (quint8 p = 0; p < places; ++p) {
            QByteArray address;
            qint64 at = 0;
            in >> address >> at;
            if (in.status() != QDataStream::Ok || address.isEmpty() || address.size() > c_AddressKeyMax)
                return;
            if (wallNow - at <= c_LoginHomeMemory &&
                std::none_of(list.begin(), list.end(), [&](const auto &h) { return h.first == address; }))
                list.emplace_back(address, clockOf(at));
        }
        if (!list.empty())
            homes[identity] = std::move(list);
    }
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return;
    fHomes = std::move(homes);
    for (const auto &[identity, list] : fHomes)
        for (const auto &[address, at] : list) {
            auto known = fKnown.find(address);
            if (known == fKnown.end()) {
                if (fKnown.size() >= size_t(c_LoginKnownAddressesMax))
                    continue;
                const auto first = firsts.find(address);
                known = fKnown.emplace(address, TZYRKnown{first != firsts.end() ? std::min(first->second, at) : at, 0})
                            .first;
            }
            ++known->second.Homes;
        }
}
