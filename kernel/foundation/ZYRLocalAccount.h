#pragma once
// Customer accounts kept by a workstation in its own registry, so that a
// customer can open a session there without the console: under one key,
// "Count" (REG_DWORD) and the values "1" .. "Count" (REG_SZ), each an
// account's text form (lines ended by CR LF) passed through the scrambling
// hook. The texts hold the customers' passwords: they are never logged, and
// the hive file is readable by its owner only.
#include <QObject>
#include <QPointer>
#include <QString>

#include "ZYRCommon.h"
#include "ZYRCrypt.h"
#include "ZYRErrorLogger.h"
#include "ZYRUserAccount.h"

class TZYRRegistry;

class TZYRCustomLocalAccount : public QObject {
public:
    explicit TZYRCustomLocalAccount(QObject *aOwner = nullptr);

    // Passes the entry to the error logger when one is assigned.
    virtual void LogError(const QString &Message, const QString &Unit, const QString &Location,
                          const QString &Action);

    // "Count"; 0 (after logging) when it cannot be read.
    qint32 GetCount();
    // Appends the account as entry Count + 1; the new index, 0 on failure.
    int AddAccount(const TZYRUserAccount *Account);
    // Index of the first entry with exactly this name and password (case
    // included), 0 when none. Raises when "Count" is missing or not a
    // DWORD in an existing key, or when an entry does not load as an account.
    int FindAccount(const QString &Name, const QString &Password);
    // The stored text of entry Index; empty when Index is out of 1..Count.
    QString GetAccount(int Index);
    // Overwrites entry Index (1..Count) with Text; otherwise nothing.
    void UpdateAccount(int Index, const QString &Text);
    // Deletes entry Index (1..Count), then closes the gap.
    void DeleteAccount(int Index);
    // Moves the entries behind a gap down by one and lowers "Count"; the
    // highest old value is left in place. Raises like FindAccount.
    void CompactAccounts();

protected:
    QString fMainSection;
    QPointer<TZYRErrorLogger> fErrorLogger; // not owned; forgotten when freed

private:
    // An accessor on HKEY_LOCAL_MACHINE with the store's key open (created
    // when missing); null when the key cannot be opened.
    std::unique_ptr<TZYRRegistry> OpenStore() const;

    TZYRCrypt *fCrypt;
};

class TZYRLocalAccount : public TZYRCustomLocalAccount {
public:
    explicit TZYRLocalAccount(QObject *aOwner = nullptr) : TZYRCustomLocalAccount(aOwner) {}
    QString MainSection() const { return fMainSection; }
    void SetMainSection(const QString &Value) { fMainSection = Value; }
    TZYRErrorLogger *ErrorLogger() const { return fErrorLogger; }
    void SetErrorLogger(TZYRErrorLogger *Value) { fErrorLogger = Value; }
    qint32 Count() { return GetCount(); }
};
