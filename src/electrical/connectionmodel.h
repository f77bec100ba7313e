#pragma once

#include "electricalconnection.h"

#include <QString>
#include <QStringView>

#include <QStringList>
#include <initializer_list>

// The vocabulary of connection records and the texts that name objects and connections.
namespace Electrical {

// Connection kinds: the first end's object type, then the second's.
inline const QString kKindTraceVia = QStringLiteral("TRACE_VIA");
inline const QString kKindTracePad = QStringLiteral("TRACE_PAD");
inline const QString kKindTraceTrace = QStringLiteral("TRACE_TRACE");
inline const QString kKindTraceCopperArea = QStringLiteral("TRACE_COPPER_AREA");
inline const QString kKindCopperAreaPad = QStringLiteral("COPPER_AREA_PAD");
inline const QString kKindCopperAreaVia = QStringLiteral("COPPER_AREA_VIA");
inline const QString kKindCopperAreaArea = QStringLiteral("COPPER_AREA_AREA");
inline const QString kKindTraceComponentPad = QStringLiteral("TRACE_COMPONENT_PAD");
inline const QString kKindViaComponentPad = QStringLiteral("VIA_COMPONENT_PAD");
inline const QString kKindCopperAreaComponentPad = QStringLiteral("COPPER_AREA_COMPONENT_PAD");

// Object types of a connection end.
inline const QString kObjectTrace = QStringLiteral("TRACE");
inline const QString kObjectPad = QStringLiteral("PAD");
inline const QString kObjectVia = QStringLiteral("VIA");
inline const QString kObjectCopperArea = QStringLiteral("COPPER_AREA");
inline const QString kObjectComponentPad = QStringLiteral("COMPONENT_PAD");

// Terminals: where an end is touched. A trace segment is "SEGMENT:" and its index.
inline const QString kTerminalStart = QStringLiteral("START");
inline const QString kTerminalEnd = QStringLiteral("END");
inline const QString kTerminalBody = QStringLiteral("BODY");
inline const QString kTerminalSegmentPrefix = QStringLiteral("SEGMENT:");

// The separator of the parts of a key text (U+001F) and of the node keys of a network id (U+001E).
inline constexpr QChar kKeySeparator = QChar(0x001F);
inline constexpr QChar kNodeSeparator = QChar(0x001E);

// The kinds of connection records the detectors produce.
QStringList connectionKinds();

// "SEGMENT:" and the index in decimal.
QString segmentTerminal(int segmentIndex);

// One node of the connectivity graph: object type, U+001F, layer id, U+001F, object id. The terminal is not
// part of it, so every contact of one object joins the same node.
QString objectKey(const QString &objectType, const QString &layerId, const QString &objectId);

// prefix followed by the first 20 lower-case hexadecimal digits of the SHA-256 of the UTF-8 bytes of text.
// The one digest behind connection ids and network ids.
QString digestId(const QString &prefix, const QString &text);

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
