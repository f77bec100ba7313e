#include "gerberidentity.h"

#include <QCryptographicHash>

namespace Gerber {

QString stablePrimitiveId(const QString &prefix, const QString &key) {
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex();
    return prefix + QLatin1Char('_') + QString::fromLatin1(digest.left(20));
}

QString describeObject(const QString &kind, const QString &objectId) {
    const QString shown = objectId.trimmed().isEmpty() ? QStringLiteral("<empty>") : objectId;
    return kind + QStringLiteral(" '") + shown + QLatin1Char('\'');
}

QString formatAttributeNumber(double value) {
    return QString::number(value, 'f', 9);
}

} // namespace Gerber
