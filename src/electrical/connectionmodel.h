#pragma once

#include "electricalconnection.h"
#include "objectkindtext.h"

#include <QString>
#include <QStringView>

#include <QStringList>
#include <initializer_list>

// The vocabulary of connection records and the texts that name objects and connections.
namespace Electrical {

// Terminals: where an end is touched. A trace segment is "SEGMENT:" and its index.
inline const QString kTerminalStart = QStringLiteral("START");
inline const QString kTerminalEnd = QStringLiteral("END");
inline const QString kTerminalBody = QStringLiteral("BODY");
inline const QString kTerminalSegmentPrefix = QStringLiteral("SEGMENT:");

// The separator of the parts of a key text (U+001F) and of the node keys of a network id (U+001E).
inline constexpr QChar kKeySeparator = QChar(0x001F);
inline constexpr QChar kNodeSeparator = QChar(0x001E);

// The kinds of connection records the detectors produce: every kind but Foreign.
QList<ConnectionKind> connectionKinds();

// "SEGMENT:" and the index in decimal.
QString segmentTerminal(int segmentIndex);

// One node of the connectivity graph: object type, U+001F, layer id, U+001F, object id. The terminal is not
// part of it, so every contact of one object joins the same node.
QString objectKey(ObjectKind objectType, const QString &layerId, const QString &objectId);
QString objectKey(const ObjectRef &object);
// The same key of an object type as a file or a Gerber attribute spells it.
QString objectKeyOfTypeText(const QString &objectTypeText, const QString &layerId, const QString &objectId);
// The keys of a record's two ends (a Foreign record's by the type texts it was read with).
QString firstObjectKey(const ElectricalConnection &connection);
QString secondObjectKey(const ElectricalConnection &connection);

// prefix followed by the first 20 lower-case hexadecimal digits of the SHA-256 of the UTF-8 bytes of text.
// The one digest behind connection ids and network ids.
QString digestId(const QString &prefix, const QString &text);
// The same as digestId of the parts joined by the separator (a character below U+0080), without the joined text.
QString digestIdOfJoined(const QString &prefix, const QStringList &parts, QChar separator);

// "connection_" and the digest of the parts joined by U+001F.
QString connectionIdFor(const QStringList &keyParts);
// The same without a list: the detectors build thousands of ids.
QString connectionIdFor(std::initializer_list<QStringView> keyParts);

// Equal in every field but the network id.
bool sameRecordFields(const ElectricalConnection &x, const ElectricalConnection &y);

// True when the record names both of its objects and carries an id: a record without them would make the
// saved project invalid.
bool isCompleteConnection(const ElectricalConnection &connection);

} // namespace Electrical
