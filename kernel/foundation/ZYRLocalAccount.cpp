/*
 * Stores accounts as numbered registry values, encrypted on the way in and decrypted on the way
 * out. Each operation opens the store afresh, and "Count" decides which entries exist: searches
 * stop there and indexes beyond it are refused. Adding and counting log their exceptions and
 * return 0, whereas searching and compacting let them reach the caller.
 */
#include "ZYRLocalAccount.h"
#include "ZYRRegistry.h"

#include <limits>

namespace {
const QString kUnit = QStringLiteral("ZYRLocalAccount");
const QString kCount = QStringLiteral("Count");

QString Entry(int i) { return QString::number(i); }
}

TZYRCustomLocalAccount::TZYRCustomLocalAccount(QObject *aOwner)
    : QObject(aOwner), fMainSection(c_DefaultLocalAccountMainRegistrySection), fCrypt(new TZYRCrypt(this)) {}

void TZYRCustomLocalAccount::LogError(const QString &Message, const QString &Unit, const QString &Location,
                                      const QString &Action) {
    if (fErrorLogger)
        fErrorLogger->LogError(Message, Unit, Location, Action);
}

std::unique_ptr<TZYRRegistry> TZYRCustomLocalAccount::OpenStore() const {
    auto reg = std::make_unique<TZYRRegistry>(c_KeyAllAccess);
    reg->SetRootKey(rkLocalMachine);
    if (!reg->OpenKey(fMainSection, true))
        return nullptr;
    return reg;
}

qint32 TZYRCustomLocalAccount::GetCount() {
    try {
        auto reg = OpenStore();
        if (!reg)
            throw ERegistryException(QStringLiteral("Failed to open key '%1'").arg(fMainSection));
        return reg->ReadInteger(kCount);
    } catch (const std::exception &e) {
        // EZYRException carries its text as a QString; other exceptions offer only what(), read
        // here as UTF-8.
        const auto *z = dynamic_cast<const EZYRException *>(&e);
        LogError(z ? z->Message() : QString::fromUtf8(e.what()), kUnit,
                 QStringLiteral("TZYRCustomLocalAccount.GetCount"), QStringLiteral("handle"));
        return 0;
    }
}

int TZYRCustomLocalAccount::AddAccount(const TZYRUserAccount *Account) {
    try {
        // Thrown inside the try on purpose: a null account is logged and answered with 0 like the
        // other failures.
        if (!Account)
            throw EZYRInvalidValue(QStringLiteral("No account to add"));
        QString text = Account->SaveToBuffer();
        fCrypt->Encrypt(text);
        auto reg = OpenStore();
        if (!reg)
            return 0;
        qint32 count = 0;
        try {
            count = reg->ReadInteger(kCount);
        } catch (const ERegistryException &) {
            // No readable count is taken as an empty store, so the first account becomes entry 1.
            count = 0;
        }
        // A count below zero or at the largest number is a damaged store:
        // the new entry could not be numbered and would never be found.
        if (count < 0 || count == std::numeric_limits<qint32>::max())
            throw ERegistryException(QStringLiteral("Invalid value for '%1'").arg(kCount));
        const int k = count + 1;
        // The entry goes in before the count. If the second write fails, the new value lies beyond
        // "Count", is not searched, and is overwritten by the next add.
        reg->WriteString(Entry(k), text);
        reg->WriteInteger(kCount, k);
        return k;
    } catch (const std::exception &e) {
        const auto *z = dynamic_cast<const EZYRException *>(&e);
        LogError(z ? z->Message() : QString::fromUtf8(e.what()), kUnit, QStringLiteral("AddAccount"),
                 QStringLiteral("free and exit"));
        return 0;
    }
}

int TZYRCustomLocalAccount::FindAccount(const QString &Name, const QString &Password) {
    auto reg = OpenStore();
    // Without a store the count is 0, so the loop below never touches the null accessor.
    const qint32 count = reg ? reg->ReadInteger(kCount) : 0;
    TZYRUserAccount scratch;
    for (int i = 1; i <= count; ++i) {
        QString text = reg->ReadString(Entry(i));
        fCrypt->Decrypt(text);
        try {
            scratch.LoadFromBuffer(text);
        } catch (const EConvertError &) {
            // The conversion message would quote part of the account's
            // text; say which entry it is instead.
            throw EConvertError(QStringLiteral("Local account %1 is not a valid account").arg(i));
        }
        if (scratch.AccountName() == Name && scratch.AccountPassword() == Password)
            return i;
    }
    return 0;
}

QString TZYRCustomLocalAccount::GetAccount(int Index) {
    // GetCount gives 0 when it fails, so an unreadable count makes every index out of range.
    if (Index < 1 || Index > GetCount())
        return QString();
    auto reg = OpenStore();
    if (!reg)
        return QString();
    QString text;
    try {
        text = reg->ReadString(Entry(Index));
    } catch (const ERegistryException &) {
        return QString();
    }
    fCrypt->Decrypt(text);
    return text;
}

void TZYRCustomLocalAccount::UpdateAccount(int Index, const QString &Text) {
    if (Index < 1 || Index > GetCount())
        return;
    auto reg = OpenStore();
    if (!reg)
        return;
    // Encrypt changes its argument in place, hence the copy; Text is expected in plain form.
    QString text = Text;
    fCrypt->Encrypt(text);
    reg->WriteString(Entry(Index), text);
}

void TZYRCustomLocalAccount::DeleteAccount(int Index) {
    if (Index < 1 || Index > GetCount())
        return;
    auto reg = OpenStore();
    if (!reg)
        return;
    reg->DeleteValue(Entry(Index));
    // The deletion leaves "Count" as it was; compacting finds the missing number and lowers it.
    CompactAccounts();
}

void TZYRCustomLocalAccount::CompactAccounts() {
    auto reg = OpenStore();
    if (!reg)
        return;
    const qint32 n = reg->ReadInteger(kCount);
    qint32 m = n;
    for (int i = 1; i <= n; ++i) {
        if (reg->ValueExists(Entry(i)))
            continue;
        // With 4 entries and 2 deleted, 3 moves to 2 and 4 to 3, and "Count" becomes 3; the old
        // value 4 stays until an add overwrites it. When the last entry is the missing one,
        // nothing moves. Texts are copied still encrypted.
        for (int j = i + 1; j <= n; ++j)
            reg->WriteString(Entry(j - 1), reg->ReadString(Entry(j)));
        --m;
    }
    reg->WriteInteger(kCount, m);
}
