/*
 * Hashes the input in one call, then spells the digest as text.
 */
#include "filedigest.h"

#include "sha256.h"

namespace Gerber {

QString fileDigestHex(QByteArrayView bytes) {
    static const char digits[] = "0123456789abcdef";
    const Sha256::Digest digest = Sha256::digest(bytes.data(), std::size_t(bytes.size()));
    // Contents start uninitialized; the loop must write both characters of every byte.
    QString text(qsizetype(digest.size() * 2), Qt::Uninitialized);
    QChar *out = text.data();
    for (std::size_t i = 0; i < digest.size(); ++i) {
        // High nibble first: 0x3A gives '3', then 'a'.
        out[2 * i] = QLatin1Char(digits[digest[i] >> 4]);
        out[2 * i + 1] = QLatin1Char(digits[digest[i] & 0xF]);
    }
    return text;
}

} // namespace Gerber
