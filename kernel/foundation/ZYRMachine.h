#pragma once
// One workstation: its database key, computer name, the user running the
// workstation program, processor, memory, operating system, a free location
// text, and the games and applications installed on it.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "ZYRCommon.h"
#include "ZYRTextForm.h"

class TZYRCustomMachine : public QObject, public TZYRTextForm {
public:
    // A record with empty names: records read from the database or a text
    // form describe another machine and never run the probes.
    explicit TZYRCustomMachine(QObject *aOwner = nullptr);

    // Makes this the record of the machine this program runs on: takes the
    // computer and user names from the probes. The processor, memory and
    // operating system are left for the workstation program to fill with
    // GetCpu, GetRam and GetOSystem.
    void ProbeLocalNames();

    // Probes of the machine this program runs on. None raises.
    static QString GetMachinename();    // empty when it cannot be read
    static QString GetLoggedUserName(); // empty when it cannot be read
    static QString GetCpu();            // clock in MHz and " Mhz"; "-1 Mhz" when unknown
    static quint32 GetRam();            // MiB; 0 when unknown
    static QString GetOSystem();

    QStringList SaveToStringList() const override;
    // Reads the record from the list without clearing it first; the games
    // and applications are read only when the list holds lines of theirs.
    // An empty list changes nothing.
    void LoadFromStringList(const QStringList &List) override;

protected:
    quint32 fRam = 0;
    QString fLoggedUserName;
    QString fMachineName;
    QString fOSystem;
    QString fGeography;
    QString fCpu;
    quint32 fMachineID = 1;
    QPointer<TZYRApplications> fApplications;
    QPointer<TZYRGames> fGames;

    // The collections, made again should a replacement have been freed by
    // its own owner.
    TZYRApplications *EnsureApplications();
    TZYRGames *EnsureGames();
};

class TZYRMachine : public TZYRCustomMachine {
public:
    explicit TZYRMachine(QObject *aOwner = nullptr) : TZYRCustomMachine(aOwner) {}

    QString MachineName() const { return fMachineName; }
    void SetMachineName(const QString &Value) { fMachineName = Value; }
    QString LoggedUserName() const { return fLoggedUserName; }
    QString Cpu() const { return fCpu; }
    void SetCpu(const QString &Value) { fCpu = Value; }
    quint32 Ram() const { return fRam; }
    void SetRam(quint32 Value) { fRam = Value; }
    QString Geography() const { return fGeography; }
    void SetGeography(const QString &Value) { fGeography = Value; }
    QString OSystem() const { return fOSystem; }
    void SetOSystem(const QString &Value) { fOSystem = Value; }
    quint32 MachineID() const { return fMachineID; }
    void SetMachineID(quint32 Value) { fMachineID = Value; }

    // The collections; never null while the record lives.
    TZYRApplications *Applications() const { return fApplications; }
    TZYRGames *Games() const { return fGames; }
    // Replace the reference without freeing the former collection: the
    // record keeps owning it until it is destroyed itself. A collection
    // without owner is adopted, one with an owner stays its owner's. A null
    // one is refused.
    void SetApplications(TZYRApplications *Value);
    void SetGames(TZYRGames *Value);
};
