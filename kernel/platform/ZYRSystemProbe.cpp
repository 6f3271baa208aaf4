/*
 * Reads host name, user, memory, processor clock and system text from Linux calls, /proc, /sys and
 * os-release, and keeps a replaceable pointer to the probe in use. Current and SetCurrent share
 * that atomic pointer, in which null stands for the built-in Linux probe. The clock path takes its
 * counters through a TZYRClockSource, so the arithmetic in MeasureClockMHz runs on whatever
 * counters it is handed. The system text goes from uname and os-release into a TZYROSVersion,
 * which FormatOSystem turns into one string.
 */
#include "ZYRSystemProbe.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <atomic>
#include <cmath>
#include <ctime>
#include <limits.h>
#include <pwd.h>
#include <sched.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#define ZYR_HAS_TSC 1
#endif

namespace ZYRSystemProbe {
namespace {
TZYRLinuxSystemProbe &LinuxProbe() {
    // Built on first use, so it is ready even for a call made while other static objects are still
    // being set up.
    static TZYRLinuxSystemProbe probe;
    return probe;
}
std::atomic<IZYRSystemProbe *> gCurrent{nullptr};

// The value of Key in an os-release file, without its quotes.
QString OsReleaseValue(const QString &FileName, const QString &Key) {
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QTextStream in(&f);
    // The equals sign belongs to the prefix, so a search for NAME passes over a longer key that
    // merely begins with NAME.
    const QString prefix = Key + QLatin1Char('=');
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (!line.startsWith(prefix))
            continue;
        QString v = line.mid(prefix.size()).trimmed();
        // Quotes go only as a matching pair. The size check keeps a value that is one lone quote
        // mark from counting as its own closing quote.
        if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')) && v.back() == v.front())
            v = v.mid(1, v.size() - 2);
        return v;
    }
    return QString();
}

qint64 ReportedClock() {
    // The highest clock the frequency driver knows, in kHz.
    QFile maxFreq(QStringLiteral("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"));
    if (maxFreq.open(QIODevice::ReadOnly)) {
        bool ok = false;
        // Adding 500 before the division rounds to the nearest MHz: 2793437 kHz gives 2793,
        // 2793500 gives 2794.
        const qint64 khz = maxFreq.readAll().trimmed().toLongLong(&ok);
        if (ok && khz > 0)
            return (khz + 500) / 1000;
    }
    // Else the clock the kernel lists for the first processor.
    QFile cpuinfo(QStringLiteral("/proc/cpuinfo"));
    if (cpuinfo.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&cpuinfo);
        while (!in.atEnd()) {
            const QString line = in.readLine();
            if (!line.startsWith(QLatin1String("cpu MHz")))
                continue;
            bool ok = false;
            const double mhz = line.section(QLatin1Char(':'), 1).trimmed().toDouble(&ok);
            if (ok && mhz > 0)
                return qint64(std::llround(mhz));
        }
    }
    return -1;
}
}

IZYRSystemProbe &Current() {
    IZYRSystemProbe *p = gCurrent.load();
    return p ? *p : LinuxProbe();
}

IZYRSystemProbe *SetCurrent(IZYRSystemProbe *aProbe) {
    IZYRSystemProbe *before = gCurrent.exchange(aProbe);
    // An empty slot is reported as the Linux probe, so the result can be passed straight back to
    // SetCurrent to undo a swap.
    return before ? before : &LinuxProbe();
}

// ------------------------------------------------------------- clock

TZYRClockSource LinuxClockSource() {
    TZYRClockSource s;
    s.CounterFrequency = [](qint64 &Frequency) {
        timespec res{};
        // This only checks that the clock exists; the resolution it returns is not used.
        if (clock_getres(CLOCK_MONOTONIC_RAW, &res) != 0)
            return false;
        Frequency = 1000000000; // the counter below counts nanoseconds
        return true;
    };
    s.Counter = [](qint64 &Ticks) {
        timespec ts{};
        if (clock_gettime(CLOCK_MONOTONIC_RAW, &ts) != 0)
            return false;
        Ticks = qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
        return true;
    };
    s.CycleCounter = [](quint64 &Cycles) {
#ifdef ZYR_HAS_TSC
        Cycles = __rdtsc();
        return true;
#else
        Q_UNUSED(Cycles);
        return false;
#endif
    };
    s.Sleep = [](int Milliseconds) {
        if (Milliseconds <= 0) {
            sched_yield();
            return;
        }
        timespec ts{Milliseconds / 1000, long(Milliseconds % 1000) * 1000000L};
        // When a signal interrupts the sleep, nanosleep writes the time left into ts, so the next
        // round sleeps only the rest.
        while (nanosleep(&ts, &ts) != 0) {
        }
    };
    s.ReportedClockMHz = &ReportedClock;
    return s;
}

qint64 MeasureClockMHz(const TZYRClockSource &Source) {
    qint64 frequency = 0;
    if (!Source.CounterFrequency || !Source.CounterFrequency(frequency) || frequency <= 0)
        return -1;
    const auto reported = [&Source]() -> qint64 {
        return Source.ReportedClockMHz ? Source.ReportedClockMHz() : -1;
    };
    qint64 q0 = 0, q1 = 0;
    quint64 t0 = 0, t1 = 0;
    if (!Source.Counter || !Source.CycleCounter || !Source.Sleep)
        return reported();
    // Gives up the processor first, which makes a task switch between the two start readings less
    // likely.
    Source.Sleep(0);
    if (!Source.Counter(q0) || !Source.CycleCounter(t0))
        return reported();
    Source.Sleep(100);
    if (!Source.Counter(q1) || !Source.CycleCounter(t1))
        return reported();
    const qint64 dq = q1 - q0;
    const quint64 dt = t1 - t0;
    if (dq <= 0 || t1 <= t0)
        return reported();
    // Uses the time that really passed, so oversleeping does no harm: 300000000 cycles in
    // 100000000 ticks at 1000000000 ticks per second give 3000 MHz.
    const double clock = (double(dt) * double(frequency)) / (double(dq) * 1000000.0);
    return qint64(std::llround(clock));
}

// ------------------------------------------------------ operating system

void ParseRelease(const QString &Release, TZYROSVersion &Version) {
    // One separator after the numbers is dropped and missing numbers become 0: "6.1.0-18-amd64"
    // gives 6, 1, 0 and "18-amd64", while "5.15rc1" gives 5, 15, 0 and "rc1".
    static const QRegularExpression re(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?[-+._~]?(.*)$"));
    const QRegularExpressionMatch m = re.match(Release.trimmed());
    if (!m.hasMatch()) {
        Version.Major = Version.Minor = Version.Build = 0;
        Version.Supplement = Release.trimmed();
        return;
    }
    Version.Major = m.captured(1).toUInt();
    Version.Minor = m.captured(2).toUInt();
    Version.Build = m.captured(3).toUInt();
    Version.Supplement = m.captured(4);
}

TZYROSVersion LinuxOSVersion() {
    TZYROSVersion v;
    utsname u{};
    if (uname(&u) != 0)
        return v;
    v.Known = true;
    v.SystemName = QString::fromLocal8Bit(u.sysname);
    ParseRelease(QString::fromLocal8Bit(u.release), v);
    // The file in /etc wins; the one in /usr/lib is read only when the first yields neither name.
    for (const QString &file : {QStringLiteral("/etc/os-release"), QStringLiteral("/usr/lib/os-release")}) {
        QString name = OsReleaseValue(file, QStringLiteral("PRETTY_NAME"));
        if (name.isEmpty())
            name = OsReleaseValue(file, QStringLiteral("NAME"));
        if (!name.isEmpty()) {
            v.ProductName = name;
            break;
        }
    }
    return v;
}

QString FormatOSystem(const TZYROSVersion &Version) {
    if (!Version.Known)
        return QString();
    QString s;
    if (!Version.ProductName.isEmpty())
        s = Version.ProductName + QLatin1Char(' ');
    s += QLatin1Char('[') + Version.SystemName + QStringLiteral(" v");
    // Supplement is filled in last, so a percent sign with a digit inside it is not taken for a
    // place marker.
    s += QStringLiteral("%1.%2.%3 %4]").arg(Version.Major).arg(Version.Minor).arg(Version.Build).arg(Version.Supplement);
    return s;
}

// ------------------------------------------------------------ Linux probe

QString TZYRLinuxSystemProbe::ComputerName() const {
    char buf[HOST_NAME_MAX + 1] = {};
    // The last byte is held back and stays zero, which ends the string even if the name was cut.
    if (gethostname(buf, sizeof buf - 1) != 0)
        return QString();
    return QString::fromLocal8Bit(buf);
}

QString TZYRLinuxSystemProbe::UserName() const {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size <= 0)
        size = 16384;
    std::vector<char> buf(size_t(size), '\0');
    passwd pw{};
    passwd *result = nullptr;
    // An unknown user is no error to getpwuid_r: it returns 0 with a null result. The name points
    // into buf, so it is converted before buf goes away.
    if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &result) != 0 || !result || !result->pw_name)
        return QString();
    return QString::fromLocal8Bit(result->pw_name);
}

quint32 TZYRLinuxSystemProbe::TotalMemoryMiB() const {
    struct sysinfo si{};
    if (sysinfo(&si) != 0)
        return 0;
    // totalram counts units of mem_unit bytes. Both are widened before multiplying, so a 32-bit
    // long cannot overflow; 8589934592 bytes shifted by 20 give 8192 MiB.
    const unsigned long long bytes = (unsigned long long)si.totalram * (unsigned long long)(si.mem_unit ? si.mem_unit : 1);
    return quint32(bytes >> 20);
}

qint64 TZYRLinuxSystemProbe::CpuClockMHz() const { return MeasureClockMHz(LinuxClockSource()); }

QString TZYRLinuxSystemProbe::OSystem() const { return FormatOSystem(LinuxOSVersion()); }
}
