/*
 * Masks secret values in workstation messages before they are quoted for the log, and remembers in
 * memory which sessions were cut by a dropped connection. Masking keeps no state. The list of
 * drops stays in time order, because Note appends entries stamped by one clock started in the
 * constructor, and Prune relies on that order. Take consumes the entry it matches, so one drop
 * permits one resume.
 */
#include "ZYRLinkGuards.h"
#include "ZYRErrorLogger.h"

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
    // Position n means that no such character is left, so a missing CR or LF is searched for once,
    // not again on every line.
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
        // The break is copied as it stands. In "Password=ab" CR LF, the CR at 11 ends the masked
        // line and the LF at 12 ends an empty one, so both survive.
        out += text.at(end);
        start = end + 1;
    }
    return out;
}

// Masking comes first, since it needs the line breaks that quoting removes.
QString ZYRQuotedMessage(const QString &aMessageText) { return ZYRLogQuote(ZYRMaskSecrets(aMessageText)); }

// ------------------------------------------------------ dropped sessions

TZYRDroppedSessions::TZYRDroppedSessions() { fClock.start(); }

void TZYRDroppedSessions::Prune() {
    const qint64 now = fClock.elapsed();
    std::erase_if(fDrops, [now](const TZYRDrop &d) { return now - d.At > c_DroppedSessionResumeTime; });
    // The oldest entries stand at the front: with 1025 left, one goes.
    if (int(fDrops.size()) > c_DroppedSessionsMax)
        fDrops.erase(fDrops.begin(), fDrops.begin() + (qsizetype(fDrops.size()) - c_DroppedSessionsMax));
}

void TZYRDroppedSessions::Note(const QString &aMachine, const QString &aAddress, TZYRSessionType aType, quint32 aID) {
    // One workstation has one session: a newer drop replaces the older.
    std::erase_if(fDrops, [&](const TZYRDrop &d) {
        // Matching the record as well leaves it one entry at most, even when it moved to another
        // workstation.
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
    // An empty machine name never resumes a session, and a matching entry stays listed.
    if (it == fDrops.end() || aMachine.isEmpty())
        return false;
    fDrops.erase(it);
    return true;
}

void TZYRDroppedSessions::Forget(TZYRSessionType aType, quint32 aID) {
    std::erase_if(fDrops, [&](const TZYRDrop &d) { return d.Type == aType && d.ID == aID; });
}
