#pragma once
// What a test measures of its own process, whatever else the machine runs:
// the processor time of the calling thread, the longest the event loop was
// held between two turns, and the resident memory.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <functional>

// Processor time of the calling thread, in seconds.
inline double ZYRThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The same, in whole milliseconds.
inline qint64 ZYRThreadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Resident memory of the process, in kilobytes (0 when unknown).
inline qint64 ZYRResidentKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Runs the event loop, calling aTurn every 2 ms, until it returns true or
// aTimeoutMs passed; the longest the loop was held between two calls, in
// processor time of this thread (what the console did between two turns).
inline qint64 ZYRLongestHold(const std::function<bool()> &aTurn, int aTimeoutMs) {
    QEventLoop loop;
    QTimer watch;
    QElapsedTimer overall;
    overall.start();
    qint64 last = ZYRThreadMs(), longest = 0;
    QObject::connect(&watch, &QTimer::timeout, &loop, [&]() {
        const qint64 now = ZYRThreadMs();
        longest = std::max(longest, now - last);
        last = now;
        if (aTurn() || overall.elapsed() > aTimeoutMs)
            loop.quit();
    });
    watch.start(2);
    loop.exec();
    return longest;
}
