#pragma once
// Facts about the machine that a workstation reports to the console: its
// name, the user running the program, memory, processor clock and operating
// system. One interface, a Linux implementation, and a hook so that tests
// can put a scripted probe in place. No probe raises: a fact that cannot be
// read gives the probe's failure value.
#include <QString>
#include <functional>

class IZYRSystemProbe {
public:
    virtual ~IZYRSystemProbe() = default;
    // Name of the computer; empty when it cannot be read.
    virtual QString ComputerName() const = 0;
    // Login name of the user the process runs as; empty when it cannot be read.
    virtual QString UserName() const = 0;
    // Total physical memory in MiB; 0 when it cannot be read.
    virtual quint32 TotalMemoryMiB() const = 0;
    // Processor clock in MHz; -1 when it cannot be measured nor read.
    virtual qint64 CpuClockMHz() const = 0;
    // Operating-system text (see ZYRSystemProbe::FormatOSystem).
    virtual QString OSystem() const = 0;
};

namespace ZYRSystemProbe {
// The probe the kernel uses: the Linux one unless a test put another in place.
IZYRSystemProbe &Current();
// Puts aProbe in place (nullptr restores the Linux probe) and returns the
// probe that was in place before. The caller keeps ownership of aProbe.
IZYRSystemProbe *SetCurrent(IZYRSystemProbe *aProbe);

// The real probes of this machine.
class TZYRLinuxSystemProbe : public IZYRSystemProbe {
public:
    QString ComputerName() const override;
    QString UserName() const override;
    quint32 TotalMemoryMiB() const override;
    qint64 CpuClockMHz() const override;
    QString OSystem() const override;
};

// The two counters the clock measurement compares, and its sleep. A counter
// that cannot be read returns false.
struct TZYRClockSource {
    std::function<bool(qint64 &Frequency)> CounterFrequency; // high-resolution counter ticks per second
    std::function<bool(qint64 &Ticks)> Counter;              // high-resolution counter
    std::function<bool(quint64 &Cycles)> CycleCounter;       // processor cycle counter
    std::function<void(int Milliseconds)> Sleep;
    // Read when there is no usable cycle counter: the clock the system
    // reports, in MHz (-1 when it reports none).
    std::function<qint64()> ReportedClockMHz;
};

// The system's own counters: a monotonic clock in nanoseconds and, on x86,
// the time-stamp counter.
TZYRClockSource LinuxClockSource();

// Counts processor cycles against the high-resolution counter over 100 ms:
// clock = (dt * frequency) / (dq * 1 000 000), rounded. Without a counter
// frequency the clock is -1; without a usable cycle counter (none, or no
// progress) it is what the system reports.
qint64 MeasureClockMHz(const TZYRClockSource &Source);

// What the operating-system text is built from.
struct TZYROSVersion {
    bool Known = false;    // the version data could be read
    QString ProductName;   // the distribution's own name, empty when unknown
    QString SystemName;    // the kernel's name ("Linux")
    quint32 Major = 0;
    quint32 Minor = 0;
    quint32 Build = 0;
    QString Supplement;    // the rest of the kernel release ("18-amd64")
};

// Reads the distribution name from os-release and the version from the
// running kernel.
TZYROSVersion LinuxOSVersion();
// Splits a kernel release such as "6.1.0-18-amd64" into Major, Minor, Build
// and Supplement.
void ParseRelease(const QString &Release, TZYROSVersion &Version);
// "<product name> [<system> v<major>.<minor>.<build> <supplement>]", the
// product name and its space left out when unknown; empty when the version
// data could not be read.
QString FormatOSystem(const TZYROSVersion &Version);
}
