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

bool sameRecordFields(const ElectricalConnection &x, const ElectricalConnection &y) {
    return x.id == y.id && x.kind == y.kind && x.first_object_type == y.first_object_type &&
           x.first_layer_id == y.first_layer_id && x.first_object_id == y.first_object_id &&
           x.first_terminal == y.first_terminal && x.second_object_type == y.second_object_type &&
           x.second_layer_id == y.second_layer_id && x.second_object_id == y.second_object_id &&
           x.second_terminal == y.second_terminal;
}

bool isCompleteConnection(const ElectricalConnection &connection) {
    return !connection.id.isEmpty() && !connection.first_object_id.isEmpty() && !connection.second_object_id.isEmpty();
}

} // namespace Electrical
