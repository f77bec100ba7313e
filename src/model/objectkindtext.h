#pragma once

#include "electricalconnection.h"
#include "objectkind.h"

#include <QString>

#include <optional>

// How the project file's connection records spell the kind of an object they join: "TRACE", "PAD", "VIA",
// "COPPER_AREA" and "COMPONENT_PAD". No other kind takes part in a connection, so no other kind has a spelling
// there (an empty text). A VIA of a link is written as a "VIA" with the link's id and no layer.
QString connectionObjectTypeText(ObjectKind kind);
// The kind a connection record's object type names (exact, case-sensitive text); none for any other text.
std::optional<ObjectKind> objectKindOfConnectionType(const QString &text);

// How the project file spells a connection's kind: "TRACE_VIA", "TRACE_PAD", "TRACE_TRACE", "TRACE_COPPER_AREA",
// "COPPER_AREA_PAD", "COPPER_AREA_VIA", "COPPER_AREA_AREA", "TRACE_COMPONENT_PAD", "VIA_COMPONENT_PAD" and
// "COPPER_AREA_COMPONENT_PAD"; a Foreign record has no spelling of its own (an empty text).
QString connectionKindText(ConnectionKind kind);
// The kind a connection record's kind text names (exact, case-sensitive text); none for any other text.
std::optional<ConnectionKind> connectionKindOfText(const QString &text);

// The texts a connection record is written with: its kind and its two ends' object types (a Foreign record's
// as it was read).
QString connectionKindTextOf(const ElectricalConnection &connection);
QString firstObjectTypeText(const ElectricalConnection &connection);
QString secondObjectTypeText(const ElectricalConnection &connection);

// A record from the texts of a connection as a file holds them, in the file's order: id, network id, kind, then
// each end's object type, layer id, object id and terminal. A kind or object type this program does not know
// makes a Foreign record that keeps those texts.
ElectricalConnection connectionFromTexts(const QString (&texts)[11]);
