#pragma once
// What the console keeps to itself about its workstations, who may say
// anything: the texts of their messages made fit for the error log, and the
// sessions it saw cut by a dropped connection (the only ones a workstation
// may resume with a stored report). The pace of their failed logins is in
// ZYRLoginThrottle.h.
#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <vector>

#include "ZYRCommon.h"

// A message with the value of every line whose key names a secret
// ("AccountPassword", "UAt_APw", "SecretAnswer", "UAt_SAw", in any case)
// written "***". Lines end wherever the message reader ends them: CR LF,
// a lone CR or a lone LF. One pass over the text, however long.
QString ZYRMaskSecrets(const QString &aMessageText);
// A peer's message as a log entry quotes it: secrets masked, on one line,
// cut after c_LogQuoteMax characters.
QString ZYRQuotedMessage(const QString &aMessageText);

// A stored session may be resumed for this long after its connection
// dropped.
inline constexpr qint64 c_DroppedSessionResumeTime = 60 * 60 * 1000; // ms
// At most this many dropped sessions are remembered (the oldest go first).
inline constexpr int c_DroppedSessionsMax = 1024;

class TZYRDroppedSessions {
public:
    TZYRDroppedSessions();
    // The session of account or ticket aID was cut by the connection of
    // workstation aMachine at aAddress dropping (not by a logout).
    void Note(const QString &aMachine, const QString &aAddress, TZYRSessionType aType, quint32 aID);
    // True, and forgotten, when such a drop was noted for this workstation
    // (name without regard to case, and address) and record within
    // c_DroppedSessionResumeTime.
    bool Take(const QString &aMachine, const QString &aAddress, TZYRSessionType aType, quint32 aID);
    // The record was logged in again: no stored report resumes it any more.
    void Forget(TZYRSessionType aType, quint32 aID);
    int Count() const { return int(fDrops.size()); }

private:
    struct TZYRDrop {
        QString Machine;
        QString Address;
        TZYRSessionType Type = stNone;
        quint32 ID = 0;
        qint64 At = 0;
    };
    void Prune();

    QElapsedTimer fClock;
    std::vector<TZYRDrop> fDrops;
};
