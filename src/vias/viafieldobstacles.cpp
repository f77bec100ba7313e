/*
 * Collects what a new VIA must keep away from on one copper layer and tests single candidates
 * against it. gatherObstacles brings contacts, areas and mechanical holes into the layer's
 * millimetres and inserts them into an ObstacleIndex, which files them by the cells their bounds
 * touch. checkCandidateOnLayer then queries the cells around a candidate, lets off the contacts
 * that the net or the user allows, and measures the rest, first hole to hole and then disc to
 * outline. The index must be filled before the checks, and the order of insertion decides which
 * conflict is reported.
 */
#include "viafieldobstacles.h"

#include "copperarea.h"
#include "coppercontacts.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

namespace ViaField {

namespace {

// Obstacle bounds beyond this (or not finite) cannot be filed by cell; they are visited by every query.
constexpr double kMaximumCell = 1e9;
// A contact past this limit in millimetres makes gatherObstacles fail for the whole layer.
constexpr double kMaximumContactCoordinate = 1e6;
constexpr double kOutlineBandMillimeters = 0.5;

// The default is an empty range marked unusable; callers must test usable before they walk the
// cells.
struct CellRange {
    qint64 firstColumn = 0;
    qint64 lastColumn = -1;
    qint64 firstRow = 0;
    qint64 lastRow = -1;
    double count = 0.0;
    bool usable = false;
};

// Both edges are rounded down, so the last cell belongs to the range: a span from 3 to 5 mm gives
// 1.5 and 2.5, thus columns 1 and 2.
CellRange cellRange(const QRectF &rect) {
    CellRange range;
    const double left = std::floor(rect.left() * ObstacleIndex::kCellsPerMillimeter);
    const double right = std::floor(rect.right() * ObstacleIndex::kCellsPerMillimeter);
    const double top = std::floor(rect.top() * ObstacleIndex::kCellsPerMillimeter);
    const double bottom = std::floor(rect.bottom() * ObstacleIndex::kCellsPerMillimeter);
    if (!(std::max({std::abs(left), std::abs(right), std::abs(top), std::abs(bottom)}) <= kMaximumCell))
        return range;
    // The smaller edge is taken as the first one, so a rectangle with negative width or height
    // still gives a forward range.
    range.firstColumn = qint64(std::min(left, right));
    range.lastColumn = qint64(std::max(left, right));
    range.firstRow = qint64(std::min(top, bottom));
    range.lastRow = qint64(std::max(top, bottom));
    range.count = double(range.lastColumn - range.firstColumn + 1) * double(range.lastRow - range.firstRow + 1);
    range.usable = true;
    return range;
}

// Packs both numbers into one key, the column in the upper 32 bits. Negative numbers wrap to their
// own 32-bit patterns, and since cellRange admits at most 1e9 in size, two different cells cannot
// share a key.
quint64 cellKey(qint64 column, qint64 row) {
    return (quint64(quint32(qint32(column))) << 32) | quint64(quint32(qint32(row)));
}

bool usableBounds(const QRectF &bounds) {
    const double values[] = {bounds.left(), bounds.top(), bounds.right(), bounds.bottom()};
    return std::all_of(std::begin(values), std::end(values),
                       [](double v) { return std::isfinite(v) && std::abs(v) <= kMaximumContactCoordinate; });
}

QPainterPath circle(const QPointF &centre, double radius) {
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

// Touching edges count as overlap, and a box without width or height can still meet another one,
// which QRectF::intersects would deny.
bool boxesOverlap(const QRectF &a, const QRectF &b) {
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
}

} // namespace

void ObstacleIndex::insert(const Obstacle &obstacle) {
    // Kept as a running maximum so that a check can widen its query enough for the most demanding
    // passage on the layer.
    maxPassageClearance = std::max(maxPassageClearance, obstacle.passageClearance);
    const int index = int(obstacles.size());
    obstacles.append(obstacle);
    const CellRange range = cellRange(obstacle.bounds);
    // A square from 0 to 40 mm touches 21 by 21 = 441 cells, more than 256, and so goes to the
    // list that every query returns.
    if (!range.usable || range.count > kMaximumFiledCells) {
        largeObstacles.push_back(index);
        return;
    }
    for (qint64 row = range.firstRow; row <= range.lastRow; ++row) {
        for (qint64 column = range.firstColumn; column <= range.lastColumn; ++column)
            cells[cellKey(column, row)].push_back(index);
    }
}

std::vector<int> ObstacleIndex::query(const QRectF &rect) const {
    std::vector<int> found = largeObstacles;
    const CellRange range = cellRange(rect);
    // A rectangle this large is answered with all indices, the large obstacles included, instead
    // of walking its cells.
    if (!range.usable || range.count > kMaximumFiledCells) {
        found.resize(obstacles.size());
        for (int i = 0; i < int(found.size()); ++i)
            found[i] = i;
        return found;
    }
    for (qint64 row = range.firstRow; row <= range.lastRow; ++row) {
        for (qint64 column = range.firstColumn; column <= range.lastColumn; ++column) {
            const auto cell = cells.constFind(cellKey(column, row));
            if (cell != cells.cend())
                found.insert(found.end(), cell->begin(), cell->end());
        }
    }
    // An obstacle filed in several cells is found several times. Sorting allows unique to drop the
    // repeats and makes the answer independent of hash order.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

// Fills the index in a fixed order: copper contacts, copper areas, then mechanical holes. On an
// error the index may be partly filled and must not be used.
QString gatherObstacles(const ProjectImage &layer, const QList<ProjectImage> &layers,
                        const QList<ViaLinking::Link> &links,
                        const QList<ComponentLibrary::ComponentInstance> *instances, const Parameters &parameters,
                        ObstacleIndex &index) {
    QList<CopperContact> contacts;
    const QString contactError = collectCopperContacts(layer, layers, links, instances, contacts);
    if (!contactError.isEmpty())
        return contactError;

    const double millimetersPerPixel = layer.millimetersPerPixel();
    // Hole radii by obstacle key. The layer's own VIAs are entered after the links, so they win
    // when a key occurs twice.
    QHash<QString, double> holeRadii;
    for (const ViaLinking::Link &link : links)
        holeRadii.insert(QStringLiteral("via:") + link.id, link.finished_drill_diameter_mm / 2.0);
    // A VIA without a drill diameter is treated as if its hole were as large as its copper, which
    // keeps new holes further away.
    for (const CADVia &via : layer.vias())
        holeRadii.insert(QStringLiteral("via:") + via.id, via.drill_diameter_mm > 0.0
                                                              ? via.drill_diameter_mm / 2.0
                                                              : via.radius_px * millimetersPerPixel);

    for (const CopperContact &contact : std::as_const(contacts)) {
        if (!usableBounds(contact.bounds))
            return QStringLiteral("Invalid obstacle geometry: ") + contact.key;
        Obstacle obstacle;
        obstacle.path = contact.copperPath;
        obstacle.bounds = contact.bounds;
        obstacle.key = contact.key;
        obstacle.net = contact.net;
        obstacle.isPassage = contact.passage;
        obstacle.hasHole = contact.key.startsWith(QLatin1String("via:"));
        obstacle.centre = contact.center;
        obstacle.radius = contact.radius;
        obstacle.passageClearance = contact.passageClearance;
        obstacle.holeRadius = holeRadii.value(contact.key, contact.radius);
        index.insert(obstacle);
    }

    const QTransform pixelToMillimeters = layer.pixelToMillimeterTransform();
    // Voids are kept as obstacles even when they belong to a ground plane. Areas get no net, so a
    // confirmed net never excuses touching one.
    for (const CopperArea &area : layer.copperAreas()) {
        if (area.ground_plane && !area.copper_void)
            continue; // a GND plane cuts its own antipad around the field
        Obstacle obstacle;
        obstacle.path = pixelToMillimeters.map(CopperArea::outlinePath(area));
        obstacle.bounds = obstacle.path.boundingRect();
        obstacle.key = QStringLiteral("area:") + area.id;
        index.insert(obstacle);
    }

    bool invertible = false;
    // buildPlan refuses a layer whose synchronization transform cannot be inverted before it calls
    // this function.
    const QTransform fromMaster = layer.synchronizationTransform().inverted(&invertible);
    for (const ProjectImage &other : layers) {
        if (other.synchronizationGroupId() != layer.synchronizationGroupId())
            continue;
        // Applied from left to right: pixels of the other layer, MASTER pixels, pixels of this
        // layer, millimetres. For the layer itself the first two cancel out. Only the centre is
        // mapped, as the diameter is already in millimetres.
        const QTransform toLayer = other.synchronizationTransform() * fromMaster * pixelToMillimeters;
        for (const MechanicalHole &hole : other.mechanicalHoles()) {
            const double radius = hole.diameter_mm / 2.0;
            Obstacle obstacle;
            obstacle.centre = toLayer.map(hole.center);
            obstacle.path = circle(obstacle.centre, radius);
            obstacle.bounds = obstacle.path.boundingRect();
            obstacle.key = QStringLiteral("hole:") + hole.id;
            // Marked both as passage and as drilled, so neither a net nor a permission lets copper
            // come near, while a passing VIA has only the hole gap to keep.
            obstacle.isPassage = true;
            obstacle.hasHole = true;
            obstacle.radius = radius;
            obstacle.holeRadius = radius;
            obstacle.passageClearance = parameters.holeGap;
            index.insert(obstacle);
        }
    }
    return QString();
}

bool checkCandidateOnLayer(Candidate &candidate, const QPointF &p, const LayerCheck &layer, const ObstacleIndex &index,
                           const Parameters &parameters) {
    const ThroughViaStack &stack = parameters.stack;
    // On a passed layer only the drilled hole counts, because the VIA has no copper there.
    const double radius = layer.passage ? parameters.drill / 2.0 : layer.copperDiameter / 2.0;
    // Takes the widest clearance used by the tests below. A copper radius of 0.3 with clearances
    // up to 0.25 asks for 0.55 mm around the centre.
    const double reach = radius + std::max({parameters.copperClearance, stack.passage_clearance_mm, parameters.holeGap,
                                            index.maxPassageClearance});
    const std::vector<int> nearby = index.query(QRectF(p.x() - reach, p.y() - reach, 2.0 * reach, 2.0 * reach));
    for (const int i : nearby) {
        const Obstacle &o = index.obstacles.at(i);
        // Measured between centres. A drill of 0.3, another hole of radius 0.2 and a gap of 0.25
        // need 0.15 + 0.2 + 0.25 = 0.6 mm; the small tolerance lets a distance of exactly 0.6 pass
        // despite rounding.
        const bool holeConflict = o.hasHole && QLineF(p, o.centre).length() <
                                                   parameters.drill / 2.0 + o.holeRadius + parameters.holeGap - 1e-8;
        if (layer.passage) {
            if (o.isPassage && !holeConflict)
                continue;
        } else {
            // An empty confirmed net matches nothing, otherwise all objects without a net would
            // count as connected.
            const bool sameNet = !stack.confirmed_net.isEmpty() && stack.confirmed_net == o.net;
            // A permission works only for undrilled objects without a net, and only on the layer
            // named in its key.
            const bool permitted = !o.hasHole && !o.key.startsWith(QLatin1String("hole:")) &&
                                   !o.key.startsWith(QLatin1String("area:")) && o.net.isEmpty() &&
                                   parameters.permittedContacts.contains(layer.layerId + QLatin1Char('/') + o.key);
            // Joining copper on purpose skips the copper clearance but not the hole gap, and it
            // does not apply to a bare hole, where the new copper would cross the passage.
            if (!o.isPassage && (sameNet || permitted) && !holeConflict)
                continue;
        }
        double clearance = layer.passage ? stack.passage_clearance_mm : parameters.copperClearance;
        if (o.isPassage)
            clearance = std::max(clearance, o.passageClearance);
        bool conflicts = holeConflict;
        if (!conflicts) {
            const double outer = radius + clearance;
            const QRectF box(p.x() - outer, p.y() - outer, 2.0 * outer, 2.0 * outer);
            if (boxesOverlap(box, o.bounds)) {
                // Built once and stored through the const index, so checks on the same index must
                // not run in several threads at once.
                if (!o.outline)
                    o.outline = std::make_shared<const FlatOutline>(o.path, kOutlineBandMillimeters);
                conflicts = o.outline->meetsDisc(p, outer);
            }
        }
        if (!conflicts)
            continue;
        candidate.conflict = layer.layerName + QStringLiteral(": ") + o.key;
        candidate.conflictLayerId = layer.layerId;
        candidate.conflictObjectKey = o.key;
        // Tells the user interface whether a permission could lift this conflict: it needs a
        // contact layer and an undrilled trace, pad or footprint without a net.
        candidate.permissible = !layer.passage && !o.isPassage && !o.hasHole && o.net.isEmpty() &&
                                (o.key.startsWith(QLatin1String("trace:")) || o.key.startsWith(QLatin1String("pad:")) ||
                                 o.key.startsWith(QLatin1String("footprint:")));
        return true;
    }
    return false;
}

} // namespace ViaField
