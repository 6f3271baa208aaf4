#pragma once
// A software clock that follows the console's date and time: it is set from
// the console's time (at every handshake on a workstation) and then moves on
// by exactly one second per tick of its one-second timer, whatever the real
// time elapsed. It also counts its ticks and fires OnTimer every Interval
// ticks while Active.
//
// The ticks are seconds elapsed: a value of a zone (the machine's local time,
// read at creation) gives that zone's reading, across its changes of clocks
// too; a wall-clock value (no zone, as the handshake's text gives it) moves
// on as read.
#include <QDateTime>
#include <QObject>

#include "ZYRCommon.h"

class QTimer;

class TZYRServerTimerSync : public QObject {
    Q_OBJECT
public:
    // Reads the machine's date and time and starts ticking at once.
    explicit TZYRServerTimerSync(QObject *aOwner = nullptr);
    ~TZYRServerTimerSync() override;

    bool Active() const { return fActive; }
    // A change resets the tick count; setting the same value does not.
    void SetActive(bool Value);
    quint32 Interval() const { return fInterval; }
    // Resets the tick count, also when the value is unchanged. 0 means the
    // event never fires.
    void SetInterval(quint32 Value);
    const TZYRNotifyEvent &OnTimer() const { return fOnTimer; }
    void SetOnTimer(const TZYRNotifyEvent &Value) { fOnTimer = Value; }

    // The value set, moved on by one second per tick since, in the kind of
    // the value set. A local reading that its zone skips is taken as a
    // wall-clock reading.
    QDateTime sDateTime() const;
    void SetsDateTime(const QDateTime &Value);

    // One tick: the clock moves on one second and, while Active, the tick is
    // counted and OnTimer fires when Interval ticks are reached. The timer
    // calls it once a second; it may also be called directly.
    void Handler_OnTimer();

    // True (the default) while the clock's own timer ticks it. Turned off,
    // the timer stops and whoever turned it off calls Handler_OnTimer once a
    // second (the console ticks its sessions' clocks together).
    bool TickOnItsOwn() const;
    void SetTickOnItsOwn(bool Value);

signals:
    // Emitted by DoTimer with OnTimer.
    void Timer(QObject *Sender);

protected:
    virtual void DoTimer();

private:
    QTimer *fTimer;
    quint32 fCounter = 0;
    bool fActive = false;
    quint32 fInterval = 60;
    QDateTime fsDateTime;   // the value last set
    qint64 fTicked = 0;     // milliseconds ticked since (the zone is read only when the clock is)
    TZYRNotifyEvent fOnTimer;
};
