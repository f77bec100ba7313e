/*
 * Checks the records of a project that refer to other objects: component instances, patterns,
 * measurements and VIA links. Every validator reads a record, refuses it when it cannot be read,
 * repeats an ID or names something the shared Indexes lack, and adds accepted IDs to those
 * Indexes. Patterns are compared with component IDs, and measurements with both, so components
 * have to be validated before patterns and patterns before measurements. Components and VIA links
 * are split in two: an examine step that only reads the Indexes and fills a findings struct, and a
 * take step that alone writes to them.
 */
#include "componentjson.h"
#include "measurementjson.h"
#include "objectidentity.h"
#include "patternjson.h"
#include "projectjsonfields.h"
#include "projectvalidationstages.h"
#include "sidebyside.h"
#include "vialinks.h"

#include <vector>

namespace ProjectValidation {

namespace {

// Joins a layer ID and a VIA ID into one key in validateViaLinks, which also tests whether an ID
// already contains it.
const QChar kKeySeparator(0x001F);

// The common first steps of a record: an object that its own reader accepts.
template <typename Reader> bool readRecord(const QJsonValue &entry, const QString &label, Reader read, QString *error) {
    // The kind is tested first because toObject() turns any other value into an empty object, and
    // the reader would then complain of missing fields instead of the real cause.
    if (!entry.isObject())
        return fail(error, QStringLiteral("Project record '%1' must be an object.").arg(label));
    QString readerError;
    // Label and reason go in with one arg call, so a "%1" that happens to stand in the reader's
    // text is not replaced in turn.
    if (!read(entry.toObject(), &readerError))
        return fail(error, QStringLiteral("Invalid project record '%1': %2").arg(label, readerError));
    return true;
}

QString duplicateId(const QString &id) {
    return QStringLiteral("Project contains duplicate ID '%1'.").arg(id);
}

// Any type other than Pad is looked up among the VIAs. A layer without an entry yields an empty
// container, so an unknown layer gives false and needs no test of its own.
bool holdsObject(const Indexes &indexes, PatternTools::PatternSourceType type, const QString &layerId,
                 const QString &objectId) {
    if (type == PatternTools::PatternSourceType::Pad)
        return indexes.padIds.value(layerId).contains(objectId);
    return indexes.viaLinkIds.value(layerId).contains(objectId);
}

// What a lookup that finds nothing stands for; the stacks of many links are checked at once, and references to
// one shared layer object or text would have every thread count on the same data.
const QJsonObject kNoLayer;
const QString kNoText;

// Needs a link whose through_stack is set. Collects the stack's layer IDs in stackLayers for the
// member checks that follow; after a failure the set is only partly filled and the caller does not
// use it. The Indexes are only read, since many links are checked at once.
bool validateThroughStack(const ViaLinking::Link &link, const Indexes &indexes, QSet<QString> *stackLayers,
                          QString *error) {
    const ThroughViaStack &stack = *link.through_stack;
    bool isolated = false;
    for (const ThroughViaStackLayer &layer : stack.layers)
        isolated = isolated || layer.isolate_from_planes;
    // The stricter demand comes first: an older project with a confirmed net or an isolated layer
    // is told of 0.20 at once, not of 0.15 and then, after a change, of 0.20.
    if ((!stack.confirmed_net.isEmpty() || isolated) && !atLeast(indexes, 20))
        return fail(error, QStringLiteral("Confirmed VIA nets require project format 0.20."));
    if (!atLeast(indexes, 15))
        return fail(error, QStringLiteral("Explicit through VIA stacks require project format 0.15 or later."));

    const qsizetype count = stack.layers.size();
    // Starting at 0 means that the first inner layer needs an index of at least 1. Indices 1, 2, 4
    // pass, since gaps are allowed; 1, 3, 3 fails at the second 3.
    qint32 previousInnerIndex = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const QString layerId = stack.layers.at(i).layer_id;
        stackLayers->insert(layerId);
        const auto group = indexes.synchronizationGroups.constFind(layerId);
        // Both branches are existing objects, so the reference binds without a copy. A layer that
        // has no group counts as one with an empty group, and matches only a link whose group is
        // empty too.
        const QString &layerGroup = group == indexes.synchronizationGroups.cend() ? kNoText : group.value();
        if (!indexes.cadLayerIds.contains(layerId) || layerGroup != link.synchronization_group_id)
            return fail(
                error,
                QStringLiteral("Through VIA '%1' references missing or foreign CAD layer '%2'.").arg(link.id, layerId));
        // The position in the list decides which side a layer must have: four layers have to be
        // TOP, INNER, INNER, BOTTOM, in this order.
        QString side = QStringLiteral("INNER");
        if (i == 0)
            side = QStringLiteral("TOP");
        else if (i == count - 1)
            side = QStringLiteral("BOTTOM");
        const auto found = indexes.layerObjects.constFind(layerId);
        const QJsonObject &layer = found == indexes.layerObjects.cend() ? kNoLayer : found.value();
        if (textOf(layer, QStringLiteral("gerber_layer_type")) != QLatin1String("COPPER") ||
            textOf(layer, QStringLiteral("gerber_layer_side")) != side)
            return fail(error, QStringLiteral("Through VIA stack must follow TOP, INNER, BOTTOM copper order."));
        if (side == QLatin1String("INNER")) {
            const qint32 index = ProjectJson::integer(layer, "gerber_layer_index", 0);
            if (index <= previousInnerIndex)
                return fail(error,
                            QStringLiteral("Through VIA inner copper layers must have increasing physical indices."));
            previousInnerIndex = index;
        }
    }
    return true;
}

// Filled by examine for one component and then read by take. The instance and padIds count only
// when read is true, readError only when it is false.
struct InstanceFindings {
    ComponentLibrary::ComponentInstance instance;
    bool read = false;
    QString readError;
    QStringList padIds;
};

// What can be said of one member of a link on its own: a problem met before its view is counted, its view key,
// and a problem met after; an empty text for none.
struct MemberFindings {
    QString before;
    // The VIA view: its layer and VIA ids (the index's own texts where the VIA is known), or, when either holds the
    // separator, the two joined (only two such pairs can join into the same text).
    QString layer;
    QString via;
    QString joinedKey;
    QString after;
};

// Filled by examine for one link. When the reading or the stack fails, members stays empty;
// otherwise it has one entry for each of link.members in the same order, so one index serves both
// lists. stackFits starts as true so that a link without a through stack passes.
struct LinkFindings {
    ViaLinking::Link link;
    bool read = false;
    bool stackFits = true;
    QString error; // of the reading, else of the stack
    std::vector<MemberFindings> members;
};

} // namespace

// Refuses a component whose ID or reference designator is taken or whose layer is missing or not
// CAD, and gathers the pad IDs of the accepted ones by layer.
bool validateComponentInstances(const ElementSource &entries, Indexes *indexes, QString *error) {

    // What a component says of itself alone is read side by side; its place among the others is checked in order.
    const auto examine = [&](qsizetype i, InstanceFindings &found) {
        const auto read = [&found](const QJsonObject &object, QString *readerError) {
            return ComponentLibrary::readComponentInstance(object, found.instance, readerError);
        };
        found.read =
            readRecord(entries.at(i), QStringLiteral("component_instances[%1]").arg(i), read, &found.readError);
        if (!found.read)
            return;
        // The pad IDs are built here, in the part done side by side, so that the ordered step has
        // only to insert them.
        for (const ComponentLibrary::FootprintPad &pad : found.instance.definition_snapshot.footprint.pads)
            found.padIds.append(makeComponentPadId(found.instance.id, pad.id));
    };
    const auto take = [&](qsizetype, const InstanceFindings &found) {
        if (!found.read)
            return fail(error, found.readError);
        const ComponentLibrary::ComponentInstance &instance = found.instance;

        // The ID must be new both among the components and among the records indexed elsewhere.
        if (indexes->recordIds.contains(instance.id) || indexes->componentIds.contains(instance.id))
            return fail(error, duplicateId(instance.id));
        indexes->componentIds.insert(instance.id);

        // Designators are compared trimmed and in upper case, so " r1" and "R1" clash; the message
        // still shows the text as written.
        const QString designator = instance.reference_designator.trimmed().toUpper();
        // Footprint-only placements may share the placeholder REF**. They are neither looked up
        // nor inserted, so any number of them can stand on a board.
        const bool exempt = instance.placement_content == ComponentLibrary::PlacementContent::FOOTPRINT_ONLY &&
                            designator == QLatin1String("REF**");
        if (!exempt) {
            if (indexes->referenceDesignators.contains(designator))
                return fail(error, QStringLiteral("Project contains duplicate component reference designator '%1'.")
                                       .arg(instance.reference_designator));
            indexes->referenceDesignators.insert(designator);
        }

        // Looking among all layers first lets the next message say that the layer exists but is of
        // the wrong kind.
        if (!indexes->layerIds.contains(instance.layer_id))
            return fail(error, QStringLiteral("Project component '%1' references missing layer '%2'.")
                                   .arg(instance.id, instance.layer_id));
        if (!indexes->cadLayerIds.contains(instance.layer_id))
            return fail(error, QStringLiteral("Project component '%1' must reference a CAD layer; '%2' is not CAD.")
                                   .arg(instance.id, instance.layer_id));
        // All components on a layer share one set. The entry is created here even for a component
        // without pads.
        QSet<QString> &padIds = indexes->componentPadIds[instance.layer_id];
        for (const QString &padId : std::as_const(found.padIds))
            padIds.insert(padId);
        return true;
    };
    return inBlocks<InstanceFindings>(entries.count, examine, take);
}

// Checks the patterns one after another: the source object, the target layers and the generated
// objects must all be found in the Indexes. Stops at the first problem.
bool validatePatterns(const QJsonObject &root, Indexes *indexes, QString *error) {
    const QJsonArray entries = arrayOf(root, QStringLiteral("patterns"));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString label = QStringLiteral("patterns[%1]").arg(i);
        PatternTools::Pattern pattern;
        const auto read = [&pattern](const QJsonObject &object, QString *readerError) {
            return readPattern(object, &pattern, readerError);
        };
        if (!readRecord(entries.at(i), label, read, error))
            return false;

        if (indexes->recordIds.contains(pattern.id) || indexes->componentIds.contains(pattern.id) ||
            indexes->patternIds.contains(pattern.id))
            return fail(error, duplicateId(pattern.id));
        // Inserted before the references are checked, so the ID stays in the index even when one
        // of the checks below fails.
        indexes->patternIds.insert(pattern.id);

        const QString typeText = patternSourceTypeText(pattern.source_type);
        if (!indexes->cadLayerIds.contains(pattern.source_layer_id))
            return fail(error, QStringLiteral("Project pattern '%1' references missing CAD source layer '%2'.")
                                   .arg(pattern.id, pattern.source_layer_id));
        if (!holdsObject(*indexes, pattern.source_type, pattern.source_layer_id, pattern.source_object_id))
            return fail(error, QStringLiteral("Project pattern '%1' references missing %2 source '%3/%4'.")
                                   .arg(pattern.id, typeText, pattern.source_layer_id, pattern.source_object_id));
        for (const QString &target : std::as_const(pattern.target_layer_ids)) {
            if (!indexes->cadLayerIds.contains(target))
                return fail(error, QStringLiteral("Project pattern '%1' references missing CAD target layer '%2'.")
                                       .arg(pattern.id, target));
        }
        // Generated objects are looked up as the same kind as the source: a pad pattern needs
        // pads, any other needs VIAs, each on the layer that the object itself names.
        for (const PatternTools::GeneratedObject &generated : std::as_const(pattern.generated_objects)) {
            if (!holdsObject(*indexes, pattern.source_type, generated.layer_id, generated.object_id))
                return fail(error, QStringLiteral("Project pattern '%1' references missing generated %2 '%3/%4'.")
                                       .arg(pattern.id, typeText, generated.layer_id, generated.object_id));
        }
    }
    return true;
}

// Comes last in the chain of ID checks: a measurement's ID may match no indexed record, component,
// pattern or earlier measurement.
bool validateMeasurements(const QJsonObject &root, Indexes *indexes, QString *error) {
    const QJsonArray entries = arrayOf(root, QStringLiteral("measurements"));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString label = QStringLiteral("measurements[%1]").arg(i);
        Measurement measurement;
        const auto read = [&measurement](const QJsonObject &object, QString *readerError) {
            return readMeasurement(object, &measurement, readerError);
        };
        if (!readRecord(entries.at(i), label, read, error))
            return false;

        if (indexes->recordIds.contains(measurement.id) || indexes->componentIds.contains(measurement.id) ||
            indexes->patternIds.contains(measurement.id) || indexes->measurementIds.contains(measurement.id))
            return fail(error, duplicateId(measurement.id));
        // Any layer will do here, while components and patterns need a CAD layer.
        if (!indexes->layerIds.contains(measurement.layer_id))
            return fail(error, QStringLiteral("Project measurement '%1' references missing working layer '%2'.")
                                   .arg(measurement.id, measurement.layer_id));
        indexes->measurementIds.insert(measurement.id);
    }
    return true;
}

// Checks that each link's stack fits, that its VIAs exist and name this link in turn, and that no
// VIA view is used twice.
bool validateViaLinks(const ElementSource &entries, Indexes *indexes, QString *error) {
    // Each link is read, and its stack and members checked against the layers, side by side; what links share is
    // checked in order.
    const auto examine = [&](qsizetype i, LinkFindings &found) {
        const auto read = [&found](const QJsonObject &object, QString *readerError) {
            return readViaLink(object, &found.link, readerError);
        };
        found.read = readRecord(entries.at(i), QStringLiteral("via_links[%1]").arg(i), read, &found.error);
        if (!found.read)
            return;
        const ViaLinking::Link &link = found.link;
        QSet<QString> stackLayers;
        // Has to run before the members are looked at, because it fills the layer set they are
        // tested against.
        if (link.through_stack.has_value())
            found.stackFits = validateThroughStack(link, *indexes, &stackLayers, &found.error);
        if (!found.stackFits)
            return;
        found.members.reserve(size_t(link.members.size()));
        for (const ViaLinking::Member &member : link.members) {
            MemberFindings &checked = found.members.emplace_back();
            // A problem is noted and the checks go on, because take has to test for a repeated
            // view between this problem and the later ones.
            if (link.through_stack.has_value() && !stackLayers.contains(member.layer_id))
                checked.before = QStringLiteral("VIA view belongs to a layer outside its physical through stack.");
            // For each layer the index maps a VIA's ID to the link ID held for that VIA.
            const auto vias = indexes->viaLinkIds.constFind(member.layer_id);
            const auto via = vias != indexes->viaLinkIds.cend() ? vias->constFind(member.via_id)
                                                                : QHash<QString, QString>::const_iterator();
            // The layer is tested first, so the empty iterator above, which stands in for a
            // missing layer, is never compared.
            const bool known = vias != indexes->viaLinkIds.cend() && via != vias->cend();
            // Layer "a" with VIA "b|c" and layer "a|b" with VIA "c", where | is the separator,
            // both join into "a|b|c". Only IDs that hold the separator can clash so, hence the
            // others are kept as two separate texts.
            if (member.layer_id.contains(kKeySeparator) || member.via_id.contains(kKeySeparator)) {
                checked.joinedKey = member.layer_id + kKeySeparator + member.via_id;
            } else {
                // The text is the same either way, but the index's key shares its data, so the
                // stored views need not keep the link's own copies.
                checked.layer = known ? vias.key() : member.layer_id;
                checked.via = known ? via.key() : member.via_id;
            }
            const auto group = indexes->synchronizationGroups.constFind(member.layer_id);
            const QString &layerGroup = group == indexes->synchronizationGroups.cend() ? kNoText : group.value();
            // The missing case has to come first: via.value() below may be read only when the VIA
            // was found.
            if (!indexes->cadLayerIds.contains(member.layer_id) || !known)
                checked.after = QStringLiteral("VIA link '%1' references missing CAD VIA '%2/%3'.")
                                    .arg(link.id, member.layer_id, member.via_id);
            else if (via.value() != link.id)
                checked.after = QStringLiteral("VIA link '%1' does not match CAD VIA '%2/%3'.")
                                    .arg(link.id, member.layer_id, member.via_id);
            else if (layerGroup != link.synchronization_group_id)
                checked.after = QStringLiteral("VIA link '%1' crosses synchronization groups.").arg(link.id);
        }
    };
    // A link joins at least two VIAs.
    indexes->viaLinkRecordIds.reserve(entries.count);
    const auto take = [&](qsizetype, const LinkFindings &found) {
        if (!found.read)
            return fail(error, found.error);
        const ViaLinking::Link &link = found.link;

        // Links are compared by ID with other links only, in a set of their own.
        if (indexes->viaLinkRecordIds.contains(link.id))
            return fail(error, QStringLiteral("Project contains duplicate VIA link ID '%1'.").arg(link.id));
        indexes->viaLinkRecordIds.insert(link.id);

        // Reading failures have returned above, so the error held here is that of the stack. A
        // duplicate ID is reported before it.
        if (!found.stackFits)
            return fail(error, found.error);

        for (size_t k = 0; k < found.members.size(); ++k) {
            const MemberFindings &checked = found.members[k];
            if (!checked.before.isEmpty())
                return fail(error, checked.before);
            const bool joined = !checked.joinedKey.isEmpty();
            // Layer "L1" with VIA "V7" is looked up as "V7" in the set of "L1"; a joined key goes
            // into the one set for such keys. A joined key holds at least the separator, so an
            // empty one means that it was not used.
            QSet<QString> &views = joined ? indexes->joinedViaViews : indexes->viaViews[checked.layer];
            const QString &view = joined ? checked.joinedKey : checked.via;
            // The sets span all links and the members of this one, so a VIA listed twice in a
            // single link is refused too. If links A and B both list a VIA that names A, B gets
            // this message rather than the one about a mismatch.
            if (views.contains(view)) {
                const ViaLinking::Member &member = link.members.at(qsizetype(k));
                return fail(error, QStringLiteral("CAD VIA '%1/%2' belongs to more than one physical VIA link.")
                                       .arg(member.layer_id, member.via_id));
            }
            views.insert(view);
            if (!checked.after.isEmpty())
                return fail(error, checked.after);
        }
        return true;
    };
    return inBlocks<LinkFindings>(entries.count, examine, take);
}

} // namespace ProjectValidation
