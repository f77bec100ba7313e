#include "connectionmodel.h"

#include <QCryptographicHash>

#include <vector>

namespace Electrical {

QList<ConnectionKind> connectionKinds() {
    QList<ConnectionKind> kinds;
    for (int k = 0; k < kConnectionKindCount; ++k) {
        if (static_cast<ConnectionKind>(k) != ConnectionKind::Foreign)
            kinds.append(static_cast<ConnectionKind>(k));
    }
    return kinds;
}

QString segmentTerminal(int segmentIndex) {
    // The terminals of the first segments are made once and shared by every record that names them, so that a
    // record holds no terminal text of its own.
    static constexpr int kShared = 1024;
    static const std::vector<QString> shared = [] {
        std::vector<QString> texts(kShared);
        for (int i = 0; i < kShared; ++i)
            texts[size_t(i)] = kTerminalSegmentPrefix + QString::number(i);
        return texts;
    }();
    if (segmentIndex >= 0 && segmentIndex < kShared)
        return shared[size_t(segmentIndex)];
    return kTerminalSegmentPrefix + QString::number(segmentIndex);
}

QString objectKeyOfTypeText(const QString &objectTypeText, const QString &layerId, const QString &objectId) {
    return objectTypeText + kKeySeparator + layerId + kKeySeparator + objectId;
}

QString objectKey(ObjectKind objectType, const QString &layerId, const QString &objectId) {
    return objectKeyOfTypeText(connectionObjectTypeText(objectType), layerId, objectId);
}

QString objectKey(const ObjectRef &object) {
    return objectKey(object.kind, object.layerId, object.objectId);
}

QString firstObjectKey(const ElectricalConnection &connection) {
    return objectKeyOfTypeText(firstObjectTypeText(connection), connection.first.layerId, connection.first.objectId);
}

QString secondObjectKey(const ElectricalConnection &connection) {
    return objectKeyOfTypeText(secondObjectTypeText(connection), connection.second.layerId, connection.second.objectId);
}

QString digestId(const QString &prefix, const QString &text) {
    const QByteArray hex = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex();
    return prefix + QString::fromLatin1(hex.left(20));
}

QString connectionIdFor(const QStringList &keyParts) {
    return digestId(QStringLiteral("connection_"), keyParts.join(kKeySeparator));
}

bool sameRecordFields(const ElectricalConnection &x, const ElectricalConnection &y) {
    return x.id == y.id && x.kind == y.kind && x.first == y.first && x.first_terminal == y.first_terminal &&
           x.second == y.second && x.second_terminal == y.second_terminal && x.foreign_texts == y.foreign_texts;
}

bool isCompleteConnection(const ElectricalConnection &connection) {
    return !connection.id.isEmpty() && !connection.first.objectId.isEmpty() && !connection.second.objectId.isEmpty();
}

} // namespace Electrical
