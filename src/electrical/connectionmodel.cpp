#include "connectionmodel.h"

#include <QCryptographicHash>

namespace Electrical {

QStringList connectionKinds() {
    return {kKindTraceVia,        kKindTracePad,
            kKindTraceTrace,      kKindTraceCopperArea,
            kKindCopperAreaPad,   kKindCopperAreaVia,
            kKindCopperAreaArea,  kKindTraceComponentPad,
            kKindViaComponentPad, kKindCopperAreaComponentPad};
}

QString segmentTerminal(int segmentIndex) {
    return kTerminalSegmentPrefix + QString::number(segmentIndex);
}

QString objectKey(const QString &objectType, const QString &layerId, const QString &objectId) {
    return objectType + kKeySeparator + layerId + kKeySeparator + objectId;
}

QString digestId(const QString &prefix, const QString &text) {
    const QByteArray hex = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex();
    return prefix + QString::fromLatin1(hex.left(20));
}

QString connectionIdFor(const QStringList &keyParts) {
    return digestId(QStringLiteral("connection_"), keyParts.join(kKeySeparator));
}

bool isCompleteConnection(const ElectricalConnection &connection) {
    return !connection.id.isEmpty() && !connection.first_object_id.isEmpty() && !connection.second_object_id.isEmpty();
}

} // namespace Electrical
