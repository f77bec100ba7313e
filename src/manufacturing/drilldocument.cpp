/*
 * Turns a project's VIAs, mechanical holes and footprint pads into one list of holes in board
 * millimetres, or stops at the first problem. buildDrillDocument drives a DrillBuilder through
 * fixed steps: the copper layer count comes first because every hole spans from layer 1 to it,
 * then VIAs are grouped and turned into holes, then mechanical and pad holes follow. Grouping the
 * VIAs also fixes the board size that the pad step compares against. VIAs are prepared side by
 * side per layer but merged one after another, so neither the holes nor the reported error depend
 * on thread timing.
 */
#include "drilldocument.h"

#include "drillvalidation.h"
#include "gerberidentity.h"
#include "objectidentity.h"
#include "quicktexthash.h"
#include "workerpool.h"
#include "workerwait.h"

#include <QHash>
#include <QLineF>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>
#include <functional>

namespace Gerber {

namespace {

// Stands between a layer id and an object id in a combined key, so that "a" with "bc" and "ab"
// with "c" stay different keys.
constexpr QChar kUnitSeparator(0x001F);
constexpr double kSameSizeMillimeters = 1e-6;
// Slack when a further VIA of a group is compared with the drill of the group's first VIA.
constexpr double kSameDrillMillimeters = 1e-6;
// One physical VIA seen on several layers may lie this far from its MASTER centre or its other views (0.05 mm
// plus the margin that lets a value printed as the limit pass).
constexpr double kViaAgreementMillimeters = 0.050001;
// The limit as error messages print it; the comparisons themselves use the slightly larger
// kViaAgreementMillimeters.
constexpr double kViaAgreementShown = 0.05;
// Millimetres, inclusive: a mechanical hole of exactly 0.001 passes.
constexpr double kSmallestMechanicalHole = 0.001;
constexpr int kOverlapReportLimit = 1000;

// Returns false in every case, so a check can report and leave in one statement. A null `error`
// just drops the message.
bool fail(QString *error, const QString &message) {
    if (error)
        *error = message;
    return false;
}

QString upperTrimmed(const QString &text) {
    return text.trimmed().toUpper();
}

QString millimeters3(double value) {
    return QString::number(value, 'f', 3);
}

// Holes made by the VIAs of one link (or one unlinked VIA), in the order the groups are first met.
struct ViaGroup {
    // "LINK:" plus the trimmed link id, or layer id, separator and VIA id when the VIA has no
    // link.
    QString key;
    // The running mean of the members' positions, unless `canonical` pins it.
    QPointF position;
    // Taken from the first member; later members are only compared with it.
    double drill = 0.0;
    QString layerId;
    QString viaId;
    // Also the weight of `position` when the next member is averaged in.
    int memberCount = 0;
    bool canonical = false; // the position is the link's MASTER centre
};

// One VIA as prepared on its own: the first problem of its own checks, or its position, group key and drill.
struct PreparedVia {
    // When this is not empty the VIA was rejected and the other fields may still hold their
    // defaults.
    QString error;
    QPointF position;
    bool canonical = false;
    QString key;
    double drill = 0.0;
    QString layerId;
};

// Holds the state of one build: the result being filled, the VIA groups and the caller's error
// text. The steps run once each in the order they are declared, and
// result.document.copperLayerCount has to be set before the first hole is made. Project and
// context are held by reference and must outlive the builder.
class DrillBuilder {
public:
    DrillBuilder(const CADProject &project, const CoordinateContext &context, QString *error)
        : m_project(project), m_context(context), m_error(error) {}

    bool collectViaGroups();
    void addViaHoles();
    bool addMechanicalHoles();
    bool addFootprintPadHoles();

    DrillBuildResult result;

private:
    // What one VIA is on its own (its checks, position and group key); reads the builder only.
    PreparedVia prepareVia(const ProjectImage &layer, const BoardCoordinateSystem &coordinates,
                           const CADVia &via) const;
    // Puts the VIA into its group, in layer and list order.
    bool addVia(const CADVia &via, const PreparedVia &prepared);
    DrillHole throughHole(const QString &id, const QPointF &center, double diameter, DrillPlating plating,
                          DrillKind kind, const QString &layerId, const QString &objectId) const;

    const CADProject &m_project;
    const CoordinateContext &m_context;
    QString *m_error;
    QList<ViaGroup> m_groups;
    QHash<QuickTextKey, qsizetype> m_groupIndex; // views into the groups' keys
    // Becomes true at the first copper layer, whose board size all later ones must match.
    bool m_haveBoardSize = false;
};

// Reads the copper layer count from the result, so a hole made before that is set would get a
// wrong span. On a four-layer board every hole runs from 1 to 4.
DrillHole DrillBuilder::throughHole(const QString &id, const QPointF &center, double diameter, DrillPlating plating,
                                    DrillKind kind, const QString &layerId, const QString &objectId) const {
    DrillHole hole;
    hole.id = id;
    hole.center = center;
    hole.diameter = diameter;
    hole.plating = plating;
    hole.kind = kind;
    hole.firstCopperLayer = 1;
    hole.lastCopperLayer = result.document.copperLayerCount;
    hole.sourceLayerId = layerId;
    hole.sourceObjectId = objectId;
    return hole;
}

// Works in three passes: pick the copper layers, prepare their VIAs on worker threads, then walk
// the layers in project order and merge. Only the last pass reports errors. A layer with bad
// coordinates is therefore reported after the VIAs of the layers before it, just as a plain
// sequential walk would do. On false, the groups are incomplete and must not be turned into holes.
bool DrillBuilder::collectViaGroups() {
    // Which layers hold VIAs, and their coordinates: checked in layer order below, where the VIAs of the layers
    // before a faulty one have been grouped.
    struct LayerVias {
        const ProjectImage *layer = nullptr;
        const BoardCoordinateSystem *coordinates = nullptr; // none: the layer fails before its VIAs
        QList<PreparedVia> vias;
    };
    QList<LayerVias> layers;
    for (const ProjectImage &layer : m_project.layers()) {
        if (!isCopperCadLayer(layer))
            continue;
        LayerVias entry;
        entry.layer = &layer;
        const auto stored = m_context.coordinateSystems.constFind(layer.id());
        if (stored != m_context.coordinateSystems.cend() && stored->isValid())
            entry.coordinates = &*stored;
        layers.append(entry);
    }
    // What each VIA is, on its own, the layers side by side.
    Workers::blockingMap(layers, [this](LayerVias &entry) {
        // Leaves this entry's list empty; the merging pass below finds the bad coordinates again
        // and reports them.
        if (!entry.coordinates)
            return;
        const QList<CADVia> &vias = entry.layer->vias();
        entry.vias.reserve(vias.size());
        for (const CADVia &via : vias) {
            // Each worker writes to its own entry and calls a const method, so the layers share no
            // written state and need no lock.
            entry.vias.append(prepareVia(*entry.layer, *entry.coordinates, via));
            if (!entry.vias.constLast().error.isEmpty())
                return; // the layer's later VIAs are never looked at
        }
    });

    for (const LayerVias &entry : std::as_const(layers)) {
        const ProjectImage &layer = *entry.layer;
        const QString layerId = layer.id();
        // Looked up again because entry.coordinates is null both for a missing and for an invalid
        // system, while the two cases give different messages.
        const auto stored = m_context.coordinateSystems.constFind(layerId);
        if (stored == m_context.coordinateSystems.cend())
            return fail(m_error, QStringLiteral("No board coordinate configuration for CAD layer '") + layerId + "'.");
        const BoardCoordinateSystem &coordinates = *stored;
        QString reason;
        if (!coordinates.isValid(&reason))
            return fail(m_error, QStringLiteral("Invalid coordinate configuration for CAD layer '") + layerId +
                                     QStringLiteral("': ") + reason);
        // Later layers are compared with the first one, not with their predecessor, so small
        // differences cannot add up from layer to layer.
        if (!m_haveBoardSize) {
            result.document.boardSize = coordinates.boardSize;
            m_haveBoardSize = true;
        } else if (!sameBoardSize(result.document.boardSize, coordinates.boardSize)) {
            return fail(m_error, QStringLiteral("CAD layer '") + layerId +
                                     QStringLiteral("' uses a different physical board size."));
        }
        const QList<CADVia> &vias = layer.vias();
        // Bounded by the prepared list, which ends at the layer's first faulty VIA. If the third
        // of ten VIAs is faulty, the list has three entries and addVia returns false on the last
        // of them. The same index means the same VIA in both lists.
        for (qsizetype i = 0; i < entry.vias.size(); ++i) {
            if (!addVia(vias.at(i), entry.vias.at(i)))
                return false;
        }
    }
    return true;
}

// Checks id and radius, then the drill, then drill against copper, then the board position and
// last the link's MASTER centre; the first failure ends it. It runs on worker threads, so a
// problem is returned inside the result and never written to m_error, where layers would compete
// for it.
PreparedVia DrillBuilder::prepareVia(const ProjectImage &layer, const BoardCoordinateSystem &coordinates,
                                     const CADVia &via) const {
    PreparedVia prepared;
    const QString layerId = layer.id();
    if (via.id.trimmed().isEmpty() || !std::isfinite(via.radius_px) || via.radius_px <= 0.0) {
        prepared.error = QStringLiteral("Invalid VIA on CAD layer '") + layerId + "'.";
        return prepared;
    }
    // The scale the Gerber VIA flash uses too, so the drill is checked against the copper that is written.
    const double copper = viaCopperDiameterMillimeters(via, layer.millimetersPerPixel());
    const double drill = via.drill_diameter_mm;
    if (!std::isfinite(drill) || drill <= 0.0) {
        prepared.error = QStringLiteral("VIA '") + via.id + QStringLiteral("' on CAD layer '") + layerId +
                         QStringLiteral("' has no finished drill diameter. Complete the VIA drill data before "
                                        "export.");
        return prepared;
    }
    // Negated so that a NaN copper diameter fails too. Equal diameters are refused, since a 0.3 mm
    // drill in 0.3 mm copper would leave no ring.
    if (!(copper > drill)) {
        prepared.error = QStringLiteral("VIA '%1' on CAD layer '%2' has a finished drill diameter of %3 mm, which "
                                        "must be smaller than its %4 mm copper diameter.")
                             .arg(via.id, layerId, millimeters3(drill), millimeters3(copper));
        return prepared;
    }

    // The precise centre wins when the VIA carries one; the plain centre is the fallback.
    const QPointF pixel = via.precise_image_center ? *via.precise_image_center : QPointF(via.center);
    const std::optional<QPointF> mapped = coordinates.toBoardYUp(pixel);
    if (!mapped) {
        prepared.error = QStringLiteral("Cannot transform VIA '") + via.id + "'.";
        return prepared;
    }
    prepared.position = *mapped;

    const QString linkId = via.inter_layer_link_id.trimmed();
    if (!linkId.isEmpty()) {
        const auto master = m_context.linkCenters.constFind(linkId);
        // A link without a stored centre is no error: its VIAs keep their own positions and addVia
        // averages them.
        if (master != m_context.linkCenters.cend()) {
            if (!std::isfinite(master->x()) || !std::isfinite(master->y())) {
                prepared.error = QStringLiteral("Synchronized VIA link '") + linkId +
                                 QStringLiteral("' has an invalid canonical manufacturing center.");
                return prepared;
            }
            const double distance = QLineF(prepared.position, *master).length();
            // Tested on the VIA's own mapped position before it is replaced. A view 0.03 mm off
            // passes and one 0.06 mm off fails; the negation makes a NaN distance fail as well.
            if (!(distance <= kViaAgreementMillimeters)) {
                prepared.error = QStringLiteral("Synchronized VIA link '%1' differs by %2 mm from its MASTER center "
                                                "(allowed %3 mm). Correct the VIA pairing or layer synchronization.")
                                     .arg(linkId, millimeters3(distance), millimeters3(kViaAgreementShown));
                return prepared;
            }
            // All views of the link now share exactly one position, so the small deviation allowed
            // above does not reach the drilled hole.
            prepared.position = *master;
            prepared.canonical = true;
        }
    }
    // A linked key leaves the layer out, so views on different layers fall into one group. An
    // unlinked key includes it, so the same VIA id on two layers gives two holes. Repeating an
    // unlinked id on one layer gives the same key, and those VIAs must then agree like linked
    // ones.
    prepared.key = linkId.isEmpty() ? layerId + kUnitSeparator + via.id : QStringLiteral("LINK:") + linkId;
    prepared.drill = drill;
    prepared.layerId = layerId;
    return prepared;
}

// The first VIA with a key founds the group and supplies its drill, source layer and source id.
// Each later one has to agree in drill and position and then only shifts the mean and the
// counters. The outcome depends on the order of calls, which is why this runs outside the workers.
bool DrillBuilder::addVia(const CADVia &via, const PreparedVia &prepared) {
    if (!prepared.error.isEmpty())
        return fail(m_error, prepared.error);
    const auto found = m_groupIndex.constFind(QuickTextKey{prepared.key});
    if (found == m_groupIndex.cend()) {
        m_groups.append(
            ViaGroup{prepared.key, prepared.position, prepared.drill, prepared.layerId, via.id, 1, prepared.canonical});
        // The view points into the group's own key, which stays put while the list grows.
        m_groupIndex.insert(QuickTextKey{m_groups.constLast().key}, m_groups.size() - 1);
        return true;
    }
    ViaGroup &group = m_groups[*found];
    if (!(std::abs(group.drill - prepared.drill) <= kSameDrillMillimeters))
        return fail(m_error, QStringLiteral("Synchronized VIA link '") + via.inter_layer_link_id +
                                 QStringLiteral("' has different finished drill diameters across CAD layers."));
    // Measured from the group's present position, which is the mean of the members so far unless
    // it is canonical.
    const double distance = QLineF(group.position, prepared.position).length();
    if (!(distance <= kViaAgreementMillimeters))
        return fail(m_error,
                    QStringLiteral("Synchronized VIA link '%1' differs by %2 mm across CAD layers (allowed "
                                   "%3 mm). Correct the VIA pairing or layer synchronization.")
                        .arg(via.inter_layer_link_id, millimeters3(distance), millimeters3(kViaAgreementShown)));
    // Weighted by the members already in the mean: after x = 10.00 and 10.02 the group sits at
    // 10.01, and a third VIA at 10.04 moves it to (10.01 * 2 + 10.04) / 3 = 10.02. A canonical
    // group stays on its MASTER centre.
    if (!group.canonical)
        group.position = (group.position * group.memberCount + prepared.position) / double(group.memberCount + 1);
    ++group.memberCount;
    // Counts the members after the first, so a link seen on three layers adds 2.
    ++result.mergedViaMemberCount;
    return true;
}

// Gives one plated hole per group, which needs all groups to be complete, since a later member
// could still move a centre. The hole id is derived from the group key and not from the position.
void DrillBuilder::addViaHoles() {
    result.document.holes.reserve(result.document.holes.size() + m_groups.size());
    for (const ViaGroup &group : std::as_const(m_groups)) {
        result.document.holes.append(throughHole(stablePrimitiveId(QStringLiteral("via_drill"), group.key),
                                                 group.position, group.drill, DrillPlating::Plated, DrillKind::Via,
                                                 group.layerId, group.viaId));
        ++result.viaHoleCount;
    }
}

// Layers without mechanical holes are passed over before their type is checked, so only a layer
// that carries such holes has to be a Board Outline layer with coordinates.
bool DrillBuilder::addMechanicalHoles() {
    for (const ProjectImage &layer : m_project.layers()) {
        const QList<MechanicalHole> &holes = layer.mechanicalHoles();
        if (holes.isEmpty())
            continue;
        const auto stored = m_context.coordinateSystems.constFind(layer.id());
        if (layer.layerKind() != QLatin1String("CAD") ||
            upperTrimmed(layer.gerberLayerType()) != QLatin1String("BOARD_OUTLINE") ||
            stored == m_context.coordinateSystems.cend())
            return fail(m_error, QStringLiteral("Mechanical NPTH holes require a calibrated Board Outline CAD layer."));
        for (const MechanicalHole &hole : holes) {
            const std::optional<QPointF> center = stored->toBoardYUp(hole.center);
            // The centre test has to stand before the dereference below; it catches holes the
            // coordinate system could not map.
            if (hole.id.trimmed().isEmpty() || !center || !std::isfinite(hole.diameter_mm) ||
                hole.diameter_mm < kSmallestMechanicalHole)
                return fail(m_error, QStringLiteral("Invalid mechanical NPTH hole '") + hole.id + "'.");
            // The layer id is part of the key, so equal hole ids on two layers do not give the
            // same hole id.
            result.document.holes.append(throughHole(
                stablePrimitiveId(QStringLiteral("mechanical_drill"), layer.id() + kUnitSeparator + hole.id), *center,
                hole.diameter_mm, DrillPlating::NonPlated, DrillKind::Mechanical, layer.id(), hole.id));
            ++result.nonPlatedHoleCount;
        }
    }
    return true;
}

// Checks the layer of every placed component, even of one whose pads have no drill. It compares
// board sizes with the one collectViaGroups stored, so it has to run after that.
bool DrillBuilder::addFootprintPadHoles() {
    const QList<ProjectImage> &layers = m_project.layers();
    // Maps a layer id to the first layer carrying it, which gives the result of a front-to-back
    // search without repeating one for each component.
    QHash<QString, qsizetype> firstLayer;
    for (qsizetype i = 0; i < layers.size(); ++i) {
        if (!firstLayer.contains(layers.at(i).id()))
            firstLayer.insert(layers.at(i).id(), i);
    }
    for (const ComponentLibrary::ComponentInstance &instance : m_project.componentInstances()) {
        const auto index = firstLayer.constFind(instance.layer_id);
        if (index == firstLayer.cend() || !isCopperCadLayer(layers.at(*index)))
            return fail(m_error, QStringLiteral("Component '") + instance.id +
                                     QStringLiteral("' must belong to a copper CAD layer before drill export."));
        const ProjectImage &layer = layers.at(*index);
        const auto stored = m_context.coordinateSystems.constFind(layer.id());
        if (stored == m_context.coordinateSystems.cend())
            return fail(m_error,
                        QStringLiteral("No board coordinate configuration for component layer '") + layer.id() + "'.");
        QString reason;
        // Both failures meet in `reason`: isValid explains an invalid system, and a valid one of
        // another size gets the text below. An empty `reason` means the layer can be used.
        if (stored->isValid(&reason) && !sameBoardSize(stored->boardSize, result.document.boardSize))
            reason = QStringLiteral("The board size differs from the copper layers.");
        if (!reason.isEmpty())
            return fail(m_error, QStringLiteral("Invalid coordinate configuration for component layer '") + layer.id() +
                                     QStringLiteral("': ") + reason);

        for (const ComponentLibrary::FootprintPad &pad : instance.definition_snapshot.footprint.pads) {
            const double drill = pad.drill_diameter_mm;
            // A drill that is not above zero means a pad without a hole, which is simply passed
            // over.
            if (!(drill > 0.0))
                continue;
            // The drill must be smaller than the pad's shorter side: on a 1.0 x 1.6 mm pad, 0.9
            // passes and 1.0 is refused. Infinity gets past the test above and is caught here.
            if (!std::isfinite(drill) || !(drill < std::min(pad.size_mm.width(), pad.size_mm.height())))
                return fail(m_error, QStringLiteral("Footprint PAD '") + pad.id +
                                         QStringLiteral("' has an invalid drill-to-copper diameter."));
            // Checked before the position is computed, because the pad's millimetres are converted
            // to layer pixels on the way.
            const double scale = layer.millimetersPerPixel();
            if (!std::isfinite(scale) || scale <= 0.0)
                return fail(m_error, QStringLiteral("Cannot transform footprint PAD '") + pad.id +
                                         QStringLiteral("' because CAD layer '") + layer.id() +
                                         QStringLiteral("' has no valid calibration."));
            // The pad goes from its footprint to layer millimetres by the component's placement,
            // then to pixels, then to board millimetres. Taking the pixel route uses the same
            // board transform as the VIAs, so both land in one frame.
            const std::optional<QPointF> center =
                stored->toBoardYUp(layer.mapMillimetersToPixel(mapFootprintPadCenterToBoard(instance, pad)));
            if (!center)
                return fail(m_error, QStringLiteral("Cannot transform footprint PAD '") + pad.id + "'.");
            const QString padId = makeComponentPadId(instance.id, pad.id);
            const bool plated = pad.drill_plated;
            // A pad hole without plating is filed as Mechanical, though its source is still the
            // component pad.
            result.document.holes.append(
                throughHole(stablePrimitiveId(QStringLiteral("component_drill"), padId), *center, drill,
                            plated ? DrillPlating::Plated : DrillPlating::NonPlated,
                            plated ? DrillKind::Component : DrillKind::Mechanical, instance.layer_id, padId));
            // A non-plated pad hole enters both counters, so adding up the counters can give more
            // than the number of holes.
            ++result.componentHoleCount;
            if (!plated)
                ++result.nonPlatedHoleCount;
        }
    }
    return true;
}

} // namespace

bool isCopperCadLayer(const ProjectImage &layer) {
    return layer.layerKind() == QLatin1String("CAD") &&
           upperTrimmed(layer.gerberLayerType()) == QLatin1String("COPPER");
}

QString drillKindAperFunction(DrillKind kind) {
    // Without a default branch, compilers can warn when a new kind has no name here.
    switch (kind) {
    case DrillKind::Via:
        return QStringLiteral("ViaDrill");
    case DrillKind::Component:
        return QStringLiteral("ComponentDrill");
    case DrillKind::Mechanical:
        return QStringLiteral("MechanicalDrill");
    }
    return QString();
}

// The largest inner index decides, not the number of inner layers: TOP, BOTTOM and inner layers 1
// and 3 give 2 + 3 = 5. Several layers with the same side or index count once.
int classifyCopperLayers(const CADProject &project) {
    bool top = false;
    bool bottom = false;
    int largestInner = 0;
    for (const ProjectImage &layer : project.layers()) {
        if (!isCopperCadLayer(layer))
            continue;
        const QString side = upperTrimmed(layer.gerberLayerSide());
        if (side == QLatin1String("TOP"))
            top = true;
        else if (side == QLatin1String("BOTTOM"))
            bottom = true;
        else if (side == QLatin1String("INNER"))
            largestInner = std::max(largestInner, std::max(layer.gerberLayerIndex(), 1));
    }
    return top && bottom ? 2 + largestInner : 0;
}

// A NaN width or height makes the sizes differ, because comparisons with NaN are false.
bool sameBoardSize(const QSizeF &a, const QSizeF &b) {
    return std::abs(a.width() - b.width()) <= kSameSizeMillimeters &&
           std::abs(a.height() - b.height()) <= kSameSizeMillimeters;
}

// Any failing step ends the build, and the partly filled result is dropped with the builder.
std::optional<DrillBuildResult> buildDrillDocument(const CADProject &project, const CoordinateContext &context,
                                                   QString *error, DrillOverlapList *overlaps) {
    if (error)
        error->clear();
    if (overlaps)
        *overlaps = DrillOverlapList();

    DrillBuilder builder(project, context, error);
    // Refers to the builder's own result, so what is set here is what the builder's steps read.
    DrillDocument &document = builder.result.document;
    document.projectName = project.name();
    document.sourceRevision = context.sourceRevision;
    document.copperLayerCount = classifyCopperLayers(project);
    if (document.copperLayerCount < 2) {
        fail(error, QStringLiteral("PTH/NPTH generation requires one Top Copper and one Bottom Copper CAD layer."));
        return std::nullopt;
    }
    if (!builder.collectViaGroups())
        return std::nullopt;
    builder.addViaHoles();
    if (!builder.addMechanicalHoles() || !builder.addFootprintPadHoles())
        return std::nullopt;

    // Runs before the validation because that stops at one overlapping pair, while the caller may
    // want the whole list. A build that failed in an earlier step leaves the list empty.
    if (overlaps)
        *overlaps = findOverlappingDrillHoles(document, kOverlapReportLimit);
    QString invalid;
    // Catches what the steps above do not test, such as holes outside the board, repeated ids and
    // holes that overlap.
    if (!validateDrillDocument(document, &invalid)) {
        fail(error, QStringLiteral("Generated drill document is invalid: ") + invalid);
        return std::nullopt;
    }
    return builder.result;
}

} // namespace Gerber
