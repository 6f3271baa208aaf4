/*
 * Reports success for both directions without reading or changing the text.
 */
#include "ZYRCrypt.h"

bool TZYRCustomCrypt::Encrypt(QString &Text) const {
    Q_UNUSED(Text);
    return true;
}

bool TZYRCustomCrypt::Decrypt(QString &Text) const {
    Q_UNUSED(Text);
    return true;
}
