#pragma once
// The scrambling hook that protocol messages, stored sessions and the local
// account store pass through before they are written and after they are
// read. It hands every text back unchanged, whatever the algorithm setting:
// data already stored depends on it staying plain.
#include <QObject>
#include <QString>

#include "ZYRCommon.h"

class TZYRCustomCrypt : public QObject {
public:
    explicit TZYRCustomCrypt(QObject *aOwner = nullptr) : QObject(aOwner) {}

    // Both return true and leave Text as it is.
    bool Encrypt(QString &Text) const;
    bool Decrypt(QString &Text) const;

protected:
    TZYRCryptAlgorythm fCryptAlgorythm = ca2Complement;
};

class TZYRCrypt : public TZYRCustomCrypt {
public:
    explicit TZYRCrypt(QObject *aOwner = nullptr) : TZYRCustomCrypt(aOwner) {}
    TZYRCryptAlgorythm CryptAlgorythm() const { return fCryptAlgorythm; }
    // Stored only; it changes nothing in what Encrypt and Decrypt do.
    void SetCryptAlgorythm(TZYRCryptAlgorythm Value) { fCryptAlgorythm = Value; }
};
