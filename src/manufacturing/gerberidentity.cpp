#include "gerberidentity.h"

#include "sha256.h"

#include <algorithm>

namespace Gerber {

namespace {

// Hexadecimal digits of the digest in the id: 20, from its first 10 bytes.
constexpr qsizetype kIdDigestBytes = 10;

} // namespace

QString stablePrimitiveId(const QString &prefix, const QString &key) {
    // Written straight into the id, without a hexadecimal copy of the whole digest or a joined text in between.
    const Sha256::Digest digest = Sha256::digest(key.toUtf8());
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    QString id(prefix.size() + 1 + 2 * kIdDigestBytes, Qt::Uninitialized);
    QChar *out = id.data();
    out = std::copy(prefix.cbegin(), prefix.cend(), out);
    *out++ = QLatin1Char('_');
    for (qsizetype i = 0; i < kIdDigestBytes; ++i) {
        const std::uint8_t byte = digest[size_t(i)];
        *out++ = QChar(kDigits[byte >> 4]);
        *out++ = QChar(kDigits[byte & 0xf]);
    }
    return id;
}

QString describeObject(const QString &kind, const QString &objectId) {
    const QString shown = objectId.trimmed().isEmpty() ? QStringLiteral("<empty>") : objectId;
    return kind + QStringLiteral(" '") + shown + QLatin1Char('\'');
}

QString formatAttributeNumber(double value) {
    return QString::number(value, 'f', 9);
}

} // namespace Gerber
