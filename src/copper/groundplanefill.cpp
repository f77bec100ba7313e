/*
 * Works out the copper of a ground plane on an inner layer in two stages. Planning runs a chain of
 * checks and gathers the outline, the clearance holes (antipads) around passing drills and their
 * clipped cutouts, or the text of the first problem. The fill is then built from that plan, either
 * as a rectangle with holes or by polygon subtraction. The key digests the same plan, so that
 * equal plans give equal keys. A plan with an issue may be half filled, so its issue has to be
 * looked at before its geometry.
 */
#include "groundplanefill.h"

#include "coppercontacts.h"
#include "copperfillstreams.h"
#include "copperlayerhelpers.h"
#include "coppersignatures.h"
#include "inversecalibrationwithoffset.h"
#include "polygonboolean.h"
#include "uniformgrid.h"

#include <QHash>
#include <QSet>

#include <cmath>
#include <numbers>

namespace {

using CopperGeometry::Region;

// Must stay even: addAntipad divides it by 2 as an integer to get the angle step. With 96, vertex
// 24 lies at 24 * pi / 48, a quarter turn.
constexpr int kAntipadVertices = 96;

QString gndIssueText(const QString &layerId, const QString &areaId, const QString &message) {
    return QStringLiteral("GND [") + layerId + QStringLiteral(" / ") + areaId + QStringLiteral("]: ") + message;
}

// Repeats the first point at the end where it is not there yet; an empty polygon stays empty.
QPolygonF closed(QPolygonF polygon) {
    if (!polygon.isEmpty() && polygon.first() != polygon.last())
        polygon.append(polygon.first());
    return polygon;
}

// The first VIA of the project, on any CAD copper layer, that belongs to no through VIA.
QString firstLegacyVia(const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &viaLinks, bool *found) {
    QSet<QString> throughLinks;
    for (const ViaLinking::Link &link : viaLinks) {
        if (link.through_stack)
            throughLinks.insert(link.id);
    }
    for (const ProjectImage &layer : layers) {
        if (!isCopperCadLayer(layer))
            continue;
        for (const CADVia &via : layer.vias()) {
            if (!throughLinks.contains(via.inter_layer_link_id)) {
                *found = true;
                return via.id;
            }
        }
    }
    *found = false;
    // The flag, not the text, says that nothing was found, since a VIA could have an empty id.
    return QString();
}

// Tests the geometry as well as the shape name: four sides of non-zero length, each parallel to an
// axis, and bounds with both width and height. (0,0), (10,0), (10,5), (0,5) passes; with the third
// corner at (10,6) the side to (0,5) slants and it fails.
bool isSimpleRectangle(const CopperArea &area, const QRectF &outlineBounds) {
    if (area.shape != QLatin1String("RECTANGLE") || area.outline.size() != 4 || !(outlineBounds.width() > 0.0) ||
        !(outlineBounds.height() > 0.0))
        return false;
    for (int i = 0; i < 4; ++i) {
        const QPoint &a = area.outline.at(i), &b = area.outline.at((i + 1) % 4);
        if (a == b || (a.x() != b.x() && a.y() != b.y()))
            return false;
    }
    return true;
}

// Runs the checks in their order; the first problem ends the plan (later checks cannot change the outcome).
class Planner {
public:
    // The arguments are kept as references, so they must outlive the call of run().
    Planner(const ProjectImage &layer, const CopperArea &area, const QList<ProjectImage> &layers,
            const QList<ViaLinking::Link> &viaLinks,
            const QList<ComponentLibrary::ComponentInstance> *componentInstances, CopperGeometryCache &cache)
        : m_layer(layer), m_area(area), m_layers(layers), m_links(viaLinks), m_instances(componentInstances),
          m_cache(cache) {}

    GroundPlaneFillPlan run() {
        m_plan.layerId = m_layer.id();
        m_plan.areaId = m_area.id;
        check();
        return m_plan;
    }

private:
    // Returns false so that a check can report and stop in one statement; the first message is the
    // one kept.
    bool fail(const QString &message) {
        if (m_plan.issue.isEmpty())
            m_plan.issue = message;
        return false;
    }

    bool check() {
        // The answer depends on the project's layers and links, not on this plane, so it is worked
        // out once per cache. Empty bytes mean no such VIA; otherwise a "1" precedes the id, which
        // keeps a find with an empty id distinct: "v7" is stored as "1v7" and mid(1) gives it
        // back. Nothing here renews the entry, so a cache kept across a change of VIAs or links
        // would return the old answer.
        if (!m_cache.legacyViaFailure) {
            bool found = false;
            const QString id = firstLegacyVia(m_layers, m_links, &found);
            m_cache.legacyViaFailure = std::make_shared<const QByteArray>(found ? ("1" + id.toUtf8()) : QByteArray());
        }
        if (!m_cache.legacyViaFailure->isEmpty())
            return fail(QStringLiteral("Legacy/unlinked VIA has no layer contact recipe: ") +
                        QString::fromUtf8(m_cache.legacyViaFailure->mid(1)));
        const double mmPerPixel = m_layer.millimetersPerPixel();
        if (!isCopperCadLayer(m_layer) || m_layer.gerberLayerSide().trimmed().toUpper() != QLatin1String("INNER") ||
            !m_layer.hasSynchronizationGroup() || !std::isfinite(mmPerPixel) || !(mmPerPixel > 0.0))
            return fail(QStringLiteral("A calibrated, synchronized INNER copper layer is required."));
        const double clearance = m_area.ground_clearance_mm;
        // The finite test is needed for NaN, which would pass both comparisons because each of
        // them is false.
        if (!std::isfinite(clearance) || clearance < 0.05 || clearance > 10.0)
            return fail(QStringLiteral("Passage clearance must be between 0.05 and 10 mm."));
        bool invertible = false;
        m_inverseSync = m_layer.synchronizationTransform().inverted(&invertible);
        if (!invertible)
            return fail(QStringLiteral("Invalid layer alignment."));
        const QPolygonF outline = CopperArea::outlinePolygon(m_area);
        // Checked ahead of the region and its index, so that an oversized outline does not reach
        // that work.
        if (outline.size() > kMaximumAreaOutlineVertices)
            return fail(outlineTooLarge());
        m_plan.outline = outline;
        m_outline = CopperGeometry::regionFromPolygon(outline);
        m_outlineIndex = CopperGeometry::RegionIndex(m_outline);
        m_outlineBox = CopperArea::outlinePath(m_area).boundingRect();
        // Millimetres become layer pixels by division: at 0.05 mm per pixel, 0.01 mm is 0.2 pixel.
        m_flatness = kFillFlatnessMillimeters / mmPerPixel;
        m_plan.simple = isSimpleRectangle(m_area, m_outlineBox);
        // The order matters: throughVias fills the contact links and the antipad grid that
        // layerVias reads. It can also take `simple` back, but nothing later sets it again.
        return throughVias(mmPerPixel) && layerVias() && traces() && pads() && instances() && otherAreas();
    }

    QString outlineTooLarge() const {
        return QStringLiteral("Copper area outline has more than %1 vertices: ").arg(kMaximumAreaOutlineVertices) +
               m_area.id;
    }

    // Sorts the through VIAs of this layer's synchronization group into contacts, which join the
    // plane, and passages, which get an antipad. Holes of the NPTH kind add further antipads;
    // after that the cutouts are clipped and it is decided whether the plane can stay a simple
    // rectangle.
    bool throughVias(double mmPerPixel) {
        QHash<QString, int> layerIndex;
        for (int i = 0; i < m_layers.size(); ++i) {
            // Where an id occurs twice the first layer wins; a plain insert would let the last one
            // replace it.
            if (!layerIndex.contains(m_layers.at(i).id()))
                layerIndex.insert(m_layers.at(i).id(), i);
        }
        bool calibrationInvertible = false;
        QTransform undoCalibration = m_layer.directionalCalibrationTransform().inverted(&calibrationInvertible);
        // Without an inverse the identity is used, so antipads are then round in pixels and the
        // plan goes on.
        if (!calibrationInvertible)
            undoCalibration = QTransform();
        const QString group = m_layer.synchronizationGroupId();
        for (const ViaLinking::Link &link : m_links) {
            if (!link.through_stack || link.synchronization_group_id != group)
                continue;
            const ThroughViaStack &stack = *link.through_stack;
            const ThroughViaStackLayer *recipe = nullptr;
            for (const ThroughViaStackLayer &entry : stack.layers) {
                if (entry.layer_id == m_layer.id()) {
                    recipe = &entry;
                    break;
                }
            }
            if (!recipe)
                return fail(QStringLiteral("A through VIA is missing this layer: ") + link.id);
            // An unknown master layer gives -1, which leaves `master` null and ends in the invalid
            // VIA message below.
            const int masterIndex = layerIndex.value(link.master_layer_id, -1);
            const CADVia *master = nullptr;
            if (masterIndex >= 0) {
                for (const CADVia &via : m_layers.at(masterIndex).vias()) {
                    if (via.id == link.master_via_id) {
                        master = &via;
                        break;
                    }
                }
            }
            const double drill = link.finished_drill_diameter_mm;
            if (!master || !std::isfinite(drill) || !(drill > 0.0))
                return fail(QStringLiteral("Invalid physical VIA/drill: ") + link.id);
            // A contact gets no antipad, because its copper is meant to meet the plane. It is
            // accepted only when it is not isolated and its net is empty or GND.
            if (recipe->mode == ThroughViaStackLayer::Contact) {
                m_contactLinks.insert(link.id);
                if (recipe->isolate_from_planes ||
                    !(stack.confirmed_net.isEmpty() || stack.confirmed_net == QLatin1String("GND")))
                    return fail(QStringLiteral("Convert this legacy GND area to explicit copper rules before using "
                                               "named/isolated VIA contacts: ") +
                                link.id);
                continue;
            }
            // The wider clearance wins: 0.2 and 0.3 mm give 0.3. The argument order matters for
            // NaN: std::max returns its first argument when the comparison is false, so a NaN from
            // the stack reaches the check below, whereas swapped arguments would hide it behind
            // the area's value.
            const double c = std::max(stack.passage_clearance_mm, m_area.ground_clearance_mm);
            if (!std::isfinite(c) || c < 0.0)
                return fail(QStringLiteral("Invalid passage clearance: ") + link.id);
            // The centre goes from the master layer's pixels to the common aligned frame, then
            // through the inverse into this layer's pixels.
            const QPointF p =
                m_inverseSync.map(m_layers.at(masterIndex).synchronizationTransform().map(viaPixelCenter(*master)));
            // Radius in millimetres: a 0.3 mm drill with 0.2 mm clearance gives 0.15 + 0.2 + 0.002
            // = 0.352.
            addAntipad(p, drill / 2.0 + c + 0.002, mmPerPixel, undoCalibration);
        }
        // The drill of an NPTH hole goes through whatever copper lies there: the plane keeps its clearance around
        // it as around a passing VIA.
        for (const NpthHole &hole : cachedNpthHoles(m_cache, m_layer, m_layers))
            addAntipad(hole.centerPixels, hole.radiusMillimeters + m_area.ground_clearance_mm + 0.002, mmPerPixel,
                       undoCalibration);
        // The plane stays a rectangle with holes only while every antipad lies inside it and none meets another.
        QList<QRectF> boxes;
        QList<Region> regions;
        for (const QPolygonF &antipad : std::as_const(m_plan.antipads)) {
            const QRectF box = antipad.boundingRect();
            boxes.append(box);
            regions.append(CopperGeometry::regionFromPolygon(antipad));
            // The bounding box stands in for the ring, widened a little so that touching the edge
            // does not count as inside. This errs towards the general route: an antipad that fits
            // although its box does not merely costs the plane its simple form.
            const bool inside =
                m_outlineIndex.containsRegion(CopperGeometry::regionFromRect(box.adjusted(-1e-7, -1e-7, 1e-7, 1e-7)));
            if (!inside)
                m_plan.simple = false;
            // Here the box is tested without the margin. When it does not fit, the ring is clipped
            // to the outline, which may leave several cutouts or none.
            if (m_outlineIndex.containsRegion(CopperGeometry::regionFromRect(box))) {
                m_plan.cutouts.append(closed(antipad));
            } else {
                for (const QPolygonF &ring : CopperGeometry::intersect(regions.last(), m_outline).rings)
                    m_plan.cutouts.append(closed(ring));
            }
        }
        // Boxes, regions and m_plan.antipads share one order, so an index from the grid is valid
        // in all three.
        m_antipadGrid = std::make_unique<UniformGrid>(boxes);
        m_antipadRegions = regions;
        // Looks at each pair from its higher index j, against lower indices alone. Stopping at i
        // >= j relies on the grid listing its candidates in ascending order. Boxes are compared
        // first because the region test costs more.
        for (int j = 0; m_plan.simple && j < boxes.size(); ++j) {
            for (int i : m_antipadGrid->candidates(boxes.at(j))) {
                if (i >= j)
                    break;
                if (boxes.at(i).intersects(boxes.at(j)) &&
                    CopperGeometry::regionsIntersect(regions.at(i), regions.at(j))) {
                    m_plan.simple = false;
                    break;
                }
            }
        }
        return true;
    }

    // The polygon of kAntipadVertices vertices that circumscribes the circle of the radius (millimetres) about
    // the centre (layer pixels), drawn round in the calibrated frame; kept when it reaches the outline's box.
    void addAntipad(const QPointF &centre, double radiusMillimeters, double mmPerPixel,
                    const QTransform &undoCalibration) {
        // Dividing by the cosine of half a step moves the vertices outwards until the sides touch
        // the circle; with vertices on the circle, the middle of each side would cut into the
        // clearance. 0.352 mm at 0.05 mm per pixel is 7.04 pixels, and the vertices lie at about
        // 7.0438.
        const double r = radiusMillimeters / mmPerPixel / std::cos(std::numbers::pi / kAntipadVertices);
        QPolygonF antipad;
        antipad.reserve(kAntipadVertices);
        for (int k = 0; k < kAntipadVertices; ++k) {
            const double angle = k * std::numbers::pi / (kAntipadVertices / 2);
            // Only the offset from the centre passes through the inverse calibration; the centre
            // is already in layer pixels.
            antipad.append(centre + undoCalibration.map(QPointF(r * std::cos(angle), r * std::sin(angle))));
        }
        if (antipad.boundingRect().intersects(m_outlineBox))
            m_plan.antipads.append(antipad);
    }

    // Requires that a VIA of this layer whose copper meets the plane is a contact found by
    // throughVias, and that it keeps clear of the antipads, which would otherwise cut it off from
    // the plane.
    bool layerVias() {
        for (const CADVia &via : m_layer.vias()) {
            if (!std::isfinite(via.radius_px))
                continue;
            QPainterPath circle;
            circle.addEllipse(QPointF(0.0, 0.0), via.radius_px, via.radius_px);
            circle = inverseCalibrationWithOffset(m_layer, viaPixelCenter(via)).map(circle);
            const QRectF box = circle.boundingRect();
            // The boxes sort out distant VIAs before the circle is flattened into a region.
            if (!box.intersects(m_outlineBox) && !m_outlineBox.contains(box))
                continue;
            const Region region = CopperGeometry::regionFromPath(circle, m_flatness);
            if (!m_outlineIndex.intersects(region))
                continue;
            if (!m_contactLinks.contains(via.inter_layer_link_id))
                return fail(QStringLiteral("VIA has no explicit Contact in its through stack: ") + via.id);
            // The grid only proposes neighbours by their boxes; the regions decide.
            for (int i : m_antipadGrid->candidates(box)) {
                if (CopperGeometry::regionsIntersect(m_antipadRegions.at(i), region))
                    return fail(QStringLiteral("Contact VIA overlaps a passage antipad: ") + via.id);
            }
        }
        return true;
    }

    // Refuses the plane as soon as a finished track touches its outline, since the plan has no
    // clearance for tracks. The box test uses a margin of one pixel, and the region test then
    // gives the exact answer.
    bool traces() {
        for (const CADTrace &trace : m_layer.traces()) {
            if (trace.unfinished)
                continue;
            const QPainterPath stroke = traceStrokePath(m_layer, trace);
            if (stroke.isEmpty() || !stroke.boundingRect().adjusted(-1, -1, 1, 1).intersects(m_outlineBox))
                continue;
            if (m_outlineIndex.intersects(CopperGeometry::regionFromPath(stroke, m_flatness)))
                return fail(QStringLiteral("A track overlaps this plane; named-net routing is not supported here "
                                           "yet: ") +
                            trace.id);
        }
        return true;
    }

    bool pads() {
        // A single pad on the layer is enough, wherever it lies; its position is not compared with
        // the outline.
        if (!m_layer.pads().isEmpty())
            return fail(QStringLiteral("Move standalone pads off this INNER ground-plane layer before enabling it."));
        return true;
    }

    bool instances() {
        // A null list means that components are not checked at all.
        if (!m_instances)
            return true;
        for (const ComponentLibrary::ComponentInstance &instance : *m_instances) {
            if (instance.layer_id == m_layer.id())
                return fail(QStringLiteral("Footprints on an INNER ground-plane layer are not supported yet."));
            // Drilled pads count on whatever layer the component sits, because their holes pass
            // through this one too.
            for (const ComponentLibrary::FootprintPad &pad : instance.definition_snapshot.footprint.pads) {
                if (pad.drill_diameter_mm > 0.0)
                    return fail(QStringLiteral("Through-hole footprint padstacks are not supported by GND fill yet: ") +
                                instance.reference_designator);
            }
        }
        return true;
    }

    bool otherAreas() {
        for (const CopperArea &other : m_layer.copperAreas()) {
            // Voids are passed over because they take copper away and so cannot collide with the
            // plane.
            if (other.id == m_area.id || other.copper_void)
                continue;
            const QPolygonF outline = CopperArea::outlinePolygon(other);
            // QRectF reports no intersection for a rectangle without width or height, so the
            // margin keeps a flat outline in the running for the exact test.
            if (outline.size() < 3 || !outline.boundingRect().adjusted(-1, -1, 1, 1).intersects(m_outlineBox))
                continue;
            if (m_outlineIndex.intersects(CopperGeometry::regionFromPolygon(outline)))
                return fail(QStringLiteral("Overlapping copper areas must be resolved first: ") + other.id);
        }
        return true;
    }

    const ProjectImage &m_layer;
    const CopperArea &m_area;
    const QList<ProjectImage> &m_layers;
    const QList<ViaLinking::Link> &m_links;
    const QList<ComponentLibrary::ComponentInstance> *m_instances;
    CopperGeometryCache &m_cache;
    GroundPlaneFillPlan m_plan;
    QTransform m_inverseSync;
    Region m_outline;
    CopperGeometry::RegionIndex m_outlineIndex;
    QRectF m_outlineBox;
    double m_flatness = 0.0;
    // Ids of the links that join this plane, written by throughVias and read by layerVias.
    QSet<QString> m_contactLinks;
    std::unique_ptr<UniformGrid> m_antipadGrid;
    // In the order of m_plan.antipads and of the grid's indices; the three must change together.
    QList<Region> m_antipadRegions;
};

} // namespace

// An earlier message is kept, so the caller has to clear fill_error before a new attempt if it
// wants the new text.
void formatGndIssue(CopperArea &area, const ProjectImage &layer, const QString &message) {
    if (area.fill_error.isEmpty())
        area.fill_error = gndIssueText(layer.id(), area.id, message);
}

GroundPlaneFillPlan planGroundPlaneFill(const ProjectImage &layer, const CopperArea &area,
                                        const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &viaLinks,
                                        const QList<ComponentLibrary::ComponentInstance> *componentInstances,
                                        CopperGeometryCache &cache) {
    return Planner(layer, area, layers, viaLinks, componentInstances, cache).run();
}

// A plan with an issue is keyed by its ids and message alone, because its geometry may have
// stopped halfway. QDataStream writes the length of each string, so the ids "ab", "c" and "a",
// "bc" give different input.
QByteArray groundPlaneFillKey(const GroundPlaneFillPlan &plan) {
    SignatureStream signature;
    QDataStream &s = signature.stream();
    s << QStringLiteral("legacy") << plan.layerId << plan.areaId << plan.issue;
    if (plan.issue.isEmpty())
        s << plan.outline << plan.simple << plan.antipads << plan.cutouts;
    return signature.digest();
}

// On a problem this returns with the message set at most and leaves fill_path, fill_polygons and
// fill_valid as they were, so old values have to be reset by the caller.
void fillFromGroundPlanePlan(const GroundPlaneFillPlan &plan, const ProjectImage &layer, CopperArea &area) {
    if (!plan.issue.isEmpty()) {
        formatGndIssue(area, layer, plan.issue);
        return;
    }
    QPainterPath fill;
    if (plan.simple) {
        // With the odd-even rule a point in an antipad is enclosed twice and becomes a hole. Where
        // two antipads overlapped it would be enclosed three times and turn back into copper,
        // which is why `simple` demands that they stay apart.
        fill.setFillRule(Qt::OddEvenFill);
        fill.addPolygon(plan.outline);
        fill.closeSubpath();
        for (const QPolygonF &antipad : plan.antipads) {
            fill.addPolygon(antipad);
            fill.closeSubpath();
        }
    } else {
        QList<Region> antipads;
        for (const QPolygonF &antipad : plan.antipads)
            antipads.append(CopperGeometry::regionFromPolygon(antipad));
        // Uniting the antipads first lets them overlap or cross the outline freely.
        const Region result =
            CopperGeometry::subtract(CopperGeometry::regionFromPolygon(plan.outline), CopperGeometry::unite(antipads));
        // The copper must remain one piece: a count of 0 means that it was erased, 2 or more that
        // it was split. The simple route skips this, as separate holes inside a rectangle cannot
        // divide it.
        if (CopperGeometry::classifyRings(result.rings).topLevelCount() != 1) {
            formatGndIssue(
                area, layer,
                QStringLiteral("The antipads split or erase the GND area. Adjust the boundary or clearances."));
            return;
        }
        fill = CopperGeometry::pathFromRegion(result);
    }
    area.fill_path = fill;
    // These are the clipped holes, not the copper, which is in fill_path.
    area.fill_polygons = plan.cutouts;
    area.fill_valid = true;
}
