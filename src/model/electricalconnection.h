#pragma once

#include "objectref.h"

#include <QHashFunctions>
#include <QString>
#include <QStringList>

// The pair of object kinds that touch in a connection: the first end's kind, then the second's.
enum class ConnectionKind : unsigned char {
    TraceVia,
    TracePad,
    TraceTrace,
    TraceCopperArea,
    CopperAreaPad,
    CopperAreaVia,
    CopperAreaArea,
    TraceComponentPad,
    ViaComponentPad,
    CopperAreaComponentPad,
    // A record read from a project file whose kind or object types this program does not know. No detector
    // makes it and no rebuild replaces it; it keeps the texts it was read with so that it is written back as read.
    Foreign,
};

// The number of kinds, which sizes what is indexed by a kind: the last kind plus one.
inline constexpr int kConnectionKindCount = static_cast<int>(ConnectionKind::Foreign) + 1;

inline size_t qHash(ConnectionKind kind, size_t seed = 0) noexcept {
    return ::qHash(static_cast<unsigned>(kind), seed);
}

// One contact between two copper objects, built by the connectivity rebuild and stored by the project. Each end
// names its object (a VIA of a link by the link's id and no layer) and where the object is touched: "START",
// "END" or "SEGMENT:" and an index on a trace, "BODY" on a pad, VIA or copper area, the pin on a footprint pad.
// The ids are copies of the objects' own ids, so that a record holds no text of its own but its id.
struct ElectricalConnection {
    QString id;
    QString network_id;
    ConnectionKind kind = ConnectionKind::TraceTrace;
    ObjectRef first;
    QString first_terminal;
    ObjectRef second;
    QString second_terminal;
    // Only for a Foreign record: its kind text and its two object type texts, as read.
    QStringList foreign_texts;

    bool operator==(const ElectricalConnection &) const = default;
};
