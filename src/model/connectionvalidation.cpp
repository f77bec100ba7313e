/*
 * Checks that each stored electrical connection has its own ID, names a network and joins two
 * existing objects that suit its kind. validateElectricalConnections splits the work in two:
 * examineConnection reads the eleven strings of a record and has connectionFits look both ends up
 * through Ends, and the take step then goes through the findings in order and reports a problem.
 * Examining runs on many threads and only looks things up, while IDs are recorded in the ordered
 * step, since uniqueness depends on earlier records. The indexes of traces, pads, VIAs and copper
 * areas must therefore be filled before the call.
 */
#include "projectvalidationstages.h"
#include "sidebyside.h"

#include <QStringList>

#include <vector>

namespace ProjectValidation {

namespace {

// The terminal name demanded of a copper area, of a pad or VIA joined to one, and of a VIA joined
// to a component pad.
const QString kBody = QStringLiteral("BODY");

// The eleven strings of a stored connection, named as in the file.
struct ConnectionFields {
    // The member order matters: examineConnection fills this struct by position from an array laid
    // out like connectionKeys().
    QString id;
    QString networkId;
    QString kind;
    QString firstType;
    QString firstLayer;
    QString firstObject;
    QString firstTerminal;
    QString secondType;
    QString secondLayer;
    QString secondObject;
    QString secondTerminal;
};

} // namespace

// The order is a contract: position k here is values[k] in connectionTexts and member k of
// ConnectionFields. Moving one key alone would swap fields without any error. The list is built
// once, on first use, which C++ makes thread-safe.
const QStringList &connectionKeys() {
    static const QStringList keys = {
        QStringLiteral("id"),
        QStringLiteral("network_id"),
        QStringLiteral("kind"),
        QStringLiteral("first_object_type"),
        QStringLiteral("first_layer_id"),
        QStringLiteral("first_object_id"),
        QStringLiteral("first_terminal"),
        QStringLiteral("second_object_type"),
        QStringLiteral("second_layer_id"),
        QStringLiteral("second_object_id"),
        QStringLiteral("second_terminal"),
    };
    return keys;
}

namespace {

// Object ends of a connection, as looked up in the layer indexes.
class Ends {
public:
    // Only a reference is kept, so the indexes must outlive this object.
    explicit Ends(const Indexes &indexes) : m_indexes(indexes) {}

    // The value stored for a trace is its segment count, which limits the "SEGMENT:n" terminals it
    // can have.
    bool trace(const QString &layer, const QString &id, const QString &terminal) const {
        const auto traces = m_indexes.traceSegments.constFind(layer);
        if (traces == m_indexes.traceSegments.cend())
            return false;
        const auto trace = traces->constFind(id);
        return trace != traces->cend() && isValidTraceTerminal(terminal, trace.value());
    }
    bool pad(const QString &layer, const QString &id) const { return holds(m_indexes.padIds, layer, id); }
    bool componentPad(const QString &layer, const QString &id) const {
        return holds(m_indexes.componentPadIds, layer, id);
    }
    bool copperArea(const QString &layer, const QString &id) const {
        return isKnownOrIslandId(m_indexes.copperAreaIds, layer, id);
    }
    // By the inter-layer link id that its VIAs carry, or on the partner's layer by its own id.
    bool via(const QString &layer, const QString &id, const QString &partnerLayer) const {
        if (layer.isEmpty())
            return m_indexes.linkedViaIds.contains(id);
        // A VIA given by its own ID must lie on the partner's layer; if the partner is elsewhere,
        // the VIA is refused even though it exists.
        return layer == partnerLayer && holds(m_indexes.viaLinkIds, layer, id);
    }

private:
    // Looked up in place: many threads ask at once, and a copy of a shared set would have them all count
    // references on the same data.
    template <typename ByLayer> static bool holds(const ByLayer &byLayer, const QString &layer, const QString &id) {
        const auto ids = byLayer.constFind(layer);
        return ids != byLayer.cend() && ids->contains(id);
    }

    const Indexes &m_indexes;
};

// The order of the ends is fixed by the kind: a TRACE_VIA record that lists the VIA first does not
// match.
bool types(const ConnectionFields &c, const char *first, const char *second) {
    return c.firstType == QLatin1String(first) && c.secondType == QLatin1String(second);
}

// Whether a connection of one of the known kinds names existing objects that fit it; true for other kinds.
bool connectionFits(const ConnectionFields &c, const Ends &ends, const Indexes &indexes) {
    const bool sameLayer = c.firstLayer == c.secondLayer;
    const QString &kind = c.kind;
    // Here and below, the cheap text comparisons stand before the hash lookups, which then run
    // only for records of the right shape. An empty VIA layer is allowed because ends.via then
    // searches by link ID.
    if (kind == QLatin1String("TRACE_VIA"))
        return types(c, "TRACE", "VIA") && (c.secondLayer.isEmpty() || sameLayer) &&
               ends.trace(c.firstLayer, c.firstObject, c.firstTerminal) &&
               ends.via(c.secondLayer, c.secondObject, c.firstLayer);
    if (kind == QLatin1String("TRACE_PAD"))
        return types(c, "TRACE", "PAD") && sameLayer && ends.trace(c.firstLayer, c.firstObject, c.firstTerminal) &&
               ends.pad(c.secondLayer, c.secondObject);
    // The component pad's terminal only has to be present; its text is not compared with anything
    // here.
    if (kind == QLatin1String("TRACE_COMPONENT_PAD"))
        return types(c, "TRACE", "COMPONENT_PAD") && sameLayer &&
               ends.trace(c.firstLayer, c.firstObject, c.firstTerminal) &&
               ends.componentPad(c.secondLayer, c.secondObject) && !c.secondTerminal.isEmpty();
    // The VIA comes first in this kind, so its layer is the one that may be empty and the pad's
    // layer serves as the partner.
    if (kind == QLatin1String("VIA_COMPONENT_PAD"))
        return types(c, "VIA", "COMPONENT_PAD") && (c.firstLayer.isEmpty() || sameLayer) &&
               ends.via(c.firstLayer, c.firstObject, c.secondLayer) &&
               ends.componentPad(c.secondLayer, c.secondObject) && c.firstTerminal == kBody &&
               !c.secondTerminal.isEmpty();
    // Each trace is looked up on its own layer, so the two layers may differ.
    if (kind == QLatin1String("TRACE_TRACE"))
        return types(c, "TRACE", "TRACE") && ends.trace(c.firstLayer, c.firstObject, c.firstTerminal) &&
               ends.trace(c.secondLayer, c.secondObject, c.secondTerminal);
    if (kind == QLatin1String("TRACE_COPPER_AREA"))
        return types(c, "TRACE", "COPPER_AREA") && sameLayer &&
               ends.trace(c.firstLayer, c.firstObject, c.firstTerminal) &&
               ends.copperArea(c.secondLayer, c.secondObject) && c.secondTerminal == kBody;
    // Two empty layer IDs would compare as equal, hence the separate test for an empty one. An
    // area cannot be connected to itself.
    if (kind == QLatin1String("COPPER_AREA_AREA"))
        return atLeast(indexes, 23) && types(c, "COPPER_AREA", "COPPER_AREA") && !c.firstLayer.isEmpty() && sameLayer &&
               c.firstObject != c.secondObject && ends.copperArea(c.firstLayer, c.firstObject) &&
               ends.copperArea(c.firstLayer, c.secondObject) && c.firstTerminal == kBody && c.secondTerminal == kBody;
    if (kind == QLatin1String("COPPER_AREA_PAD"))
        return types(c, "COPPER_AREA", "PAD") && sameLayer && ends.copperArea(c.firstLayer, c.firstObject) &&
               ends.pad(c.secondLayer, c.secondObject) && c.firstTerminal == kBody && c.secondTerminal == kBody;
    if (kind == QLatin1String("COPPER_AREA_VIA"))
        return types(c, "COPPER_AREA", "VIA") && (c.secondLayer.isEmpty() || sameLayer) &&
               ends.copperArea(c.firstLayer, c.firstObject) && ends.via(c.secondLayer, c.secondObject, c.firstLayer) &&
               c.firstTerminal == kBody && c.secondTerminal == kBody;
    // An unknown kind passes here, but its record still needs a unique ID and a network.
    return true;
}

// Records examined by one task at a time, and records whose findings are held at once (a few megabytes).
constexpr qsizetype kConnectionsPerRun = 64;
// A full block makes 8192 / 64 = 128 runs. A larger block holds more findings in memory at once.
constexpr qsizetype kConnectionsPerBlock = 8192;

// One record on its own: a reading problem, or its id, kind, whether it names a network, and whether it fits.
struct ConnectionFindings {
    // When this is set, the other members still have their defaults and say nothing about the
    // record.
    QString readError;
    QString id;
    QString kind;
    bool withoutNetwork = false;
    bool fits = false;
};

// The eleven texts of an element given as a JSON value; false with the reading problem.
bool connectionTexts(const QJsonValue &entry, qsizetype index, QString *values, QString *readError) {
    // A lambda, so that the label is formatted only when a problem is reported and not for every
    // good record.
    const auto label = [index] { return QStringLiteral("electrical_connections[%1]").arg(index); };
    if (!entry.isObject()) {
        *readError = QStringLiteral("Project record '%1' must be an object.").arg(label());
        return false;
    }
    const QJsonObject object = entry.toObject();
    // Stops at the first field that is absent or not a string; a missing key yields an undefined
    // value, which fails the same test.
    for (int k = 0; k < 11; ++k) {
        const QJsonValue value = object.value(connectionKeys().at(k));
        if (!value.isString()) {
            *readError = QStringLiteral("Project field '%1.%2' must be a string.").arg(label(), connectionKeys().at(k));
            return false;
        }
        values[k] = value.toString();
    }
    return true;
}

// Runs on several threads at once, so it writes to nothing but its own findings.
void examineConnection(const ElementSource &entries, qsizetype index, const Ends &ends, const Indexes &indexes,
                       ConnectionFindings *found) {
    QString values[11];
    // A source that can hand over the texts directly skips the JSON route and its type checks.
    if (entries.texts)
        entries.texts(index, values);
    else if (!connectionTexts(entries.at(index), index, values, &found->readError))
        return;
    const ConnectionFields c{values[0], values[1], values[2], values[3], values[4], values[5],
                             values[6], values[7], values[8], values[9], values[10]};
    found->id = c.id;
    found->kind = c.kind;
    found->withoutNetwork = c.networkId.isEmpty();
    found->fits = connectionFits(c, ends, indexes);
}

} // namespace

// The order of the tests in take decides which message a record with several mistakes gets:
// reading, then ID, then network, then fit.
bool validateElectricalConnections(const ElementSource &entries, Indexes *indexes, QString *error) {
    const Ends ends(*indexes);

    // Each record is read and fitted to the objects side by side, a block at a time; the ids, which must differ from
    // each other, are checked in order.
    const auto examine = [&](qsizetype i, ConnectionFindings &found) {
        examineConnection(entries, i, ends, *indexes, &found);
    };
    const auto take = [&](qsizetype i, const ConnectionFindings &found) {
        // This must come first: an unread record has an empty ID and would otherwise be reported
        // as having an ID problem.
        if (!found.readError.isEmpty())
            return fail(error, found.readError);
        const QString label = QStringLiteral("electrical_connections[%1]").arg(i);
        if (found.id.isEmpty() || indexes->connectionIds.contains(found.id))
            return fail(
                error,
                QStringLiteral("Project has an empty or duplicate electrical connection ID at '%1'.").arg(label));
        // Written only in this ordered step. Ends never reads this set, so the lookups do not
        // depend on it.
        indexes->connectionIds.insert(found.id);
        if (found.withoutNetwork)
            return fail(error, QStringLiteral("Project record '%1' has no network ID.").arg(label));
        if (!found.fits) {
            if (found.kind == QLatin1String("COPPER_AREA_AREA"))
                return fail(error, QStringLiteral("Invalid COPPER_AREA_AREA reference or format (requires 0.23)."));
            return fail(error, QStringLiteral("Project %1 record '%2' references missing or incompatible CAD objects.")
                                   .arg(found.kind, label));
        }
        return true;
    };
    return inBlocks<ConnectionFindings>(entries.count, examine, take, kConnectionsPerRun, kConnectionsPerBlock);
}

} // namespace ProjectValidation

// Accepts "START", "END" or "SEGMENT:" with a zero-based index. A trace of 3 segments allows
// SEGMENT:0 to SEGMENT:2, and SEGMENT:3 fails.
bool isValidTraceTerminal(const QString &terminal, int segmentCount) {
    if (terminal == QLatin1String("START") || terminal == QLatin1String("END"))
        return true;
    const QString prefix = QStringLiteral("SEGMENT:");
    if (!terminal.startsWith(prefix))
        return false;
    bool ok = false;
    const int index = terminal.mid(prefix.size()).toInt(&ok, 10);
    // ok is false for a missing number, for other text and for a value too large for int.
    return ok && index >= 0 && index < segmentCount;
}

// Accepts an ID listed for the layer, or a listed ID followed by "_island_" and a number. If "GND"
// is listed, "GND_island_2" is accepted too; an unknown layer accepts nothing.
bool isKnownOrIslandId(const QHash<QString, QSet<QString>> &idsByLayer, const QString &layerId,
                       const QString &objectId) {
    const auto found = idsByLayer.constFind(layerId);
    if (found == idsByLayer.cend())
        return false;
    const QSet<QString> &ids = found.value();
    if (ids.contains(objectId))
        return true;
    const QString marker = QStringLiteral("_island_");
    // The last marker counts, so just one suffix is taken off: "A_island_1_island_2" needs
    // "A_island_1" itself to be listed.
    const qsizetype at = objectId.lastIndexOf(marker);
    // -1 means there is no marker, and 0 means no ID stands before it.
    if (at <= 0)
        return false;
    const QString number = objectId.mid(at + marker.size());
    bool ok = false;
    const uint island = number.toUInt(&ok, 10);
    // Writing the number back and comparing leaves one spelling per island: "2" passes, while "02"
    // and "+2" fail.
    if (!ok || QString::number(island) != number)
        return false;
    return ids.contains(objectId.left(at));
}
