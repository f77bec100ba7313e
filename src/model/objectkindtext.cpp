/*
 * Translates object kinds and connection kinds to their stored texts and back, and builds
 * connection records from such texts. Each spelling is written once, in a switch; the reverse
 * lookups try every kind through that switch. A record with an unknown word becomes Foreign and
 * carries its three original words, which the text functions for records return instead of a
 * spelling derived from the kinds.
 */
#include "objectkindtext.h"

QString connectionObjectTypeText(ObjectKind kind) {
    switch (kind) {
    case ObjectKind::Trace:
        return QStringLiteral("TRACE");
    case ObjectKind::Pad:
        return QStringLiteral("PAD");
    case ObjectKind::Via:
        return QStringLiteral("VIA");
    case ObjectKind::CopperArea:
        return QStringLiteral("COPPER_AREA");
    case ObjectKind::ComponentPad:
        return QStringLiteral("COMPONENT_PAD");
    // The empty text marks kinds that cannot be an end of a connection. They are listed rather
    // than left to a default, so that a compiler can report a new kind.
    case ObjectKind::MechanicalHole:
    case ObjectKind::DetectedComponent:
    case ObjectKind::Measurement:
    case ObjectKind::ComponentInstance:
    case ObjectKind::ViaLink:
    case ObjectKind::Pattern:
        return QString();
    }
    // Reached only by a value outside the enumeration.
    return QString();
}

std::optional<ObjectKind> objectKindOfConnectionType(const QString &text) {
    // Must precede the loop: MechanicalHole and others spell as empty, so a blank text would
    // otherwise match the first of them.
    if (text.isEmpty())
        return std::nullopt;
    // Relies on the enumerators running from 0 without gaps.
    for (int k = 0; k < kObjectKindCount; ++k) {
        const auto kind = static_cast<ObjectKind>(k);
        if (connectionObjectTypeText(kind) == text)
            return kind;
    }
    return std::nullopt;
}

QString connectionKindText(ConnectionKind kind) {
    switch (kind) {
    case ConnectionKind::TraceVia:
        return QStringLiteral("TRACE_VIA");
    case ConnectionKind::TracePad:
        return QStringLiteral("TRACE_PAD");
    case ConnectionKind::TraceTrace:
        return QStringLiteral("TRACE_TRACE");
    case ConnectionKind::TraceCopperArea:
        return QStringLiteral("TRACE_COPPER_AREA");
    case ConnectionKind::CopperAreaPad:
        return QStringLiteral("COPPER_AREA_PAD");
    case ConnectionKind::CopperAreaVia:
        return QStringLiteral("COPPER_AREA_VIA");
    case ConnectionKind::CopperAreaArea:
        return QStringLiteral("COPPER_AREA_AREA");
    case ConnectionKind::TraceComponentPad:
        return QStringLiteral("TRACE_COMPONENT_PAD");
    case ConnectionKind::ViaComponentPad:
        return QStringLiteral("VIA_COMPONENT_PAD");
    case ConnectionKind::CopperAreaComponentPad:
        return QStringLiteral("COPPER_AREA_COMPONENT_PAD");
    // Has no fixed spelling; connectionKindTextOf takes the word from the record instead.
    case ConnectionKind::Foreign:
        return QString();
    }
    return QString();
}

std::optional<ConnectionKind> connectionKindOfText(const QString &text) {
    // Foreign spells as empty too, so a blank text must not get as far as the comparison.
    if (text.isEmpty())
        return std::nullopt;
    for (int k = 0; k < kConnectionKindCount; ++k) {
        const auto kind = static_cast<ConnectionKind>(k);
        if (connectionKindText(kind) == text)
            return kind;
    }
    return std::nullopt;
}

namespace {

// The index is 0 for the connection's kind, 1 for the first end's type and 2 for the second's, the
// order connectionFromTexts stores them in. An index past the end of the list gives an empty text.
QString foreignText(const ElectricalConnection &connection, qsizetype i) {
    return connection.foreign_texts.value(i);
}

} // namespace

QString connectionKindTextOf(const ElectricalConnection &connection) {
    return connection.kind == ConnectionKind::Foreign ? foreignText(connection, 0)
                                                      : connectionKindText(connection.kind);
}

// A Foreign record must not be spelled from first.kind: that may be the Measurement placeholder,
// whose spelling is empty, and the word read from the file would be lost on writing.
QString firstObjectTypeText(const ElectricalConnection &connection) {
    return connection.kind == ConnectionKind::Foreign ? foreignText(connection, 1)
                                                      : connectionObjectTypeText(connection.first.kind);
}

QString secondObjectTypeText(const ElectricalConnection &connection) {
    return connection.kind == ConnectionKind::Foreign ? foreignText(connection, 2)
                                                      : connectionObjectTypeText(connection.second.kind);
}

// The array reference fixes the length at compile time. Indices 3 to 6 describe the first end and
// 7 to 10 the second.
ElectricalConnection connectionFromTexts(const QString (&texts)[11]) {
    ElectricalConnection c;
    c.id = texts[0];
    c.network_id = texts[1];
    const std::optional<ConnectionKind> kind = connectionKindOfText(texts[2]);
    const std::optional<ObjectKind> firstKind = objectKindOfConnectionType(texts[3]);
    const std::optional<ObjectKind> secondKind = objectKindOfConnectionType(texts[7]);
    // An end of an object type this program does not know takes a kind that no connection names, so that no
    // reader of the ends takes it for a trace or a pad; its text is kept.
    constexpr ObjectKind unknown = ObjectKind::Measurement;
    c.first = {firstKind.value_or(unknown), texts[4], texts[5]};
    c.first_terminal = texts[6];
    c.second = {secondKind.value_or(unknown), texts[8], texts[9]};
    c.second_terminal = texts[10];
    // One unknown word is enough to make the whole record Foreign. With "TRACE_PAD", "TRACE" and
    // "FOO", the first end is still a Trace, the second becomes the placeholder, and all three
    // words are kept, including the two that were understood.
    if (kind && firstKind && secondKind) {
        c.kind = *kind;
    } else {
        c.kind = ConnectionKind::Foreign;
        // The order here must match the indices passed to foreignText.
        c.foreign_texts = {texts[2], texts[3], texts[7]};
    }
    return c;
}
