#include "copperrulesfill.h"

#include "copperfillstreams.h"
#include "copperlayerhelpers.h"
#include "coppersignatures.h"
#include "polygonboolean.h"
#include "uniformgrid.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

using CopperGeometry::Region;

// Contacts further than their clearance plus this from the outline cannot touch what the fill computes.
constexpr double kReachSlackMillimeters = 1e-6;

bool boxesMeet(const QRectF &a, const QRectF &b) {
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
}

QRectF grown(const QRectF &box, double by) {
    return box.adjusted(-by, -by, by, by);
}

bool isValidNetName(const QString &net) {
    return net == net.trimmed() && net.size() <= 80 && !net.contains(QLatin1Char('\n')) &&
           !net.contains(QLatin1Char('\r'));
}

bool isPlaneWithRules(const CopperArea &area) {
    return area.ground_plane && area.explicit_copper_rules && !area.copper_void;
}

ContactMode modeIn(const QMap<QString, ContactMode> &overrides, const QString &key) {
    return overrides.value(key, ContactMode::Auto);
}

// The cut-out around a passage VIA: the 64-gon of the larger of its own and the area's clearance.
double passageCutRadius(const CopperContact &contact, double clearance) {
    return std::max(contact.passageClearance, clearance) + contact.radius + 0.002;
}

// The cut-out around an NPTH hole: the 64-gon of the hole grown by the area's clearance.
double holeCutRadius(const NpthHole &hole, double clearance) {
    return hole.radiusMillimeters + clearance + 0.002;
}

// The box that holds everything the fill could cut around the contact.
QRectF reachBox(const CopperContact &contact, double clearance) {
    if (contact.passage)
        return grown(QRectF(contact.center, contact.center), passageCutRadius(contact, clearance))
            .united(grown(contact.bounds, std::max(contact.passageClearance, clearance) + 0.002))
            .adjusted(-kReachSlackMillimeters, -kReachSlackMillimeters, kReachSlackMillimeters, kReachSlackMillimeters);
    QRectF box = grown(contact.bounds, clearance + 0.002);
    if (contact.radius > 0.0)
        box = box.united(grown(QRectF(contact.center, contact.center), contact.radius + clearance + 0.002));
    return grown(box, kReachSlackMillimeters);
}

bool hasOwnConnect(const CopperArea &area, const QString &key) {
    return modeIn(area.overrides, key) == ContactMode::Connect;
}

} // namespace

void addClearancePolygons(QList<CopperGeometry::Region> &clearance, const CopperGeometry::Region &shape) {
    if (!shape.isEmpty())
        clearance.append(shape);
}

QString outlineTooLargeMessage(const QString &areaId) {
    return QStringLiteral("Copper area outline has more than %1 vertices: ").arg(kMaximumAreaOutlineVertices) + areaId;
}

const LayerContactAnalysis &
cachedContactAnalysis(CopperGeometryCache &cache, const ProjectImage &layer, const QList<ProjectImage> &layers,
                      const QList<ViaLinking::Link> &viaLinks,
                      const QList<ComponentLibrary::ComponentInstance> *componentInstances) {
    if (!cache.contactAnalysis)
        cache.contactAnalysis = std::make_shared<const LayerContactAnalysis>(
            analyseLayerContacts(layer, layers, viaLinks, componentInstances));
    return *cache.contactAnalysis;
}

CopperRulesFillInputs gatherCopperRulesFillInputs(const ProjectImage &layer, const CopperArea &area,
                                                  const QList<ProjectImage> &layers,
                                                  const QList<ViaLinking::Link> &viaLinks,
                                                  const QList<ComponentLibrary::ComponentInstance> *componentInstances,
                                                  CopperGeometryCache &cache) {
    CopperRulesFillInputs in;
    in.layerId = layer.id();
    const double mmPerPixel = layer.millimetersPerPixel();
    in.calibratedCopperLayer = isCopperCadLayer(layer) && std::isfinite(mmPerPixel) && mmPerPixel > 0.0;
    in.toMillimeters = layer.pixelToMillimeterTransform();
    (void)in.toMillimeters.inverted(&in.invertible);
    in.area = area;
    if (!in.calibratedCopperLayer || !isValidNetName(area.copper_net))
        return in;
    in.group = checkAreaContactRules(layer, area);
    const double u = in.group.clearance;
    if (!in.group.error.isEmpty() || !std::isfinite(u) || u < 0.05 || u > 10.0 || !in.invertible)
        return in;
    const QPolygonF outlinePixels = CopperArea::outlinePolygon(area);
    in.outlineVertexCount = outlinePixels.size();
    if (in.outlineVertexCount > kMaximumAreaOutlineVertices)
        return in;
    in.outline = in.toMillimeters.map(outlinePixels);

    const LayerContactAnalysis &analysis = cachedContactAnalysis(cache, layer, layers, viaLinks, componentInstances);
    if (!analysis.error.isEmpty()) {
        in.contactsError = analysis.error;
        return in;
    }

    // Override keys of the area that name nothing on the layer.
    QSet<QString> known;
    for (const CopperContact &contact : analysis.contacts)
        known.insert(contact.key);
    for (const CopperArea &other : layer.copperAreas()) {
        if (other.id != area.id && !other.copper_void)
            known.insert(makeContactOverrideKey(QStringLiteral("area"), other.id));
    }
    for (auto it = area.overrides.cbegin(); it != area.overrides.cend(); ++it) {
        if (!known.contains(it.key()))
            in.missingContacts.append(QStringLiteral("Объект контакта отсутствует / Missing contact: ") + it.key());
    }

    // The contacts that reach the outline within their clearance, and those the overrides connect.
    const Region outline = CopperGeometry::regionFromPolygon(in.outline);
    const CopperGeometry::RegionIndex outlineIndex(outline);
    const QRectF box = outlineIndex.bounds();
    QSet<int> roots;
    for (int i = 0; i < analysis.contacts.size(); ++i) {
        const CopperContact &contact = analysis.contacts.at(i);
        const QRectF reach = reachBox(contact, u);
        const bool inReach = boxesMeet(reach, box) && outlineIndex.intersects(CopperGeometry::regionFromRect(reach));
        const bool listed =
            modeIn(in.group.overrides, contact.key) == ContactMode::Connect || hasOwnConnect(area, contact.key);
        if (!inReach && !listed)
            continue;
        CopperRulesFillInputs::Contact entry;
        entry.contact = contact;
        entry.contact.copperPath = QPainterPath();
        entry.copper = analysis.copper.at(i);
        entry.rootNet = analysis.rootNet.at(i);
        entry.rootConflict = analysis.rootConflict.at(i);
        entry.inReach = inReach;
        in.contacts.append(entry);
        roots.insert(analysis.root.at(i));
    }
    for (const LayerContactAnalysis::Conflict &conflict : analysis.conflicts) {
        if (roots.contains(conflict.root))
            in.conflicts.append(conflict.message);
    }

    // Other areas whose outline, grown by the larger clearance, reaches this area's box.
    for (const CopperArea &other : layer.copperAreas()) {
        if (other.id == area.id || other.copper_void)
            continue;
        const CopperOutlineEntry &entry = cachedAreaOutlinePath(cache, other);
        const double m = std::max(other.ground_clearance_mm, u);
        if (!box.intersects(grown(entry.bounds, m + 0.002)))
            continue;
        in.neighbours.append({other, entry.bounds});
    }

    // The board's NPTH holes whose clearance circle reaches the outline.
    for (const NpthHole &hole : cachedNpthHoles(cache, layer, layers)) {
        const QRectF reach = grown(QRectF(hole.centerMillimeters, hole.centerMillimeters),
                                   holeCutRadius(hole, u) + kReachSlackMillimeters);
        if (boxesMeet(reach, box) && outlineIndex.intersects(CopperGeometry::regionFromRect(reach)))
            in.holes.append(hole);
    }
    return in;
}

QByteArray copperRulesFillKey(const CopperRulesFillInputs &in) {
    SignatureStream signature;
    QDataStream &s = signature.stream();
    s << QStringLiteral("explicit") << in.layerId << in.calibratedCopperLayer << in.toMillimeters << in.invertible;
    streamAreaInputs(s, in.area);
    s << in.group.error << in.group.net << in.group.clearance << qint64(in.group.areas.size());
    for (const CopperArea &member : in.group.areas)
        s << member.id;
    streamOverrides(s, in.group.overrides);
    s << qint64(in.outlineVertexCount) << in.outline << in.contactsError << in.missingContacts << in.conflicts;
    s << qint64(in.contacts.size());
    for (const CopperRulesFillInputs::Contact &c : in.contacts) {
        const CopperContact &contact = c.contact;
        s << contact.bounds << contact.net << contact.key << contact.label << contact.isolatedFromPlanes
          << contact.passage << contact.center << contact.radius << contact.passageClearance << c.rootNet
          << c.rootConflict << c.inReach;
        streamRegion(s, c.copper);
    }
    s << qint64(in.neighbours.size());
    for (const CopperRulesFillInputs::Neighbour &n : in.neighbours) {
        streamAreaInputs(s, n.area);
        s << n.bounds;
    }
    s << qint64(in.holes.size());
    for (const NpthHole &hole : in.holes)
        s << hole.layerId << hole.id << hole.centerMillimeters << hole.radiusMillimeters;
    return signature.digest();
}

QString fillFromCopperRulesInputs(const CopperRulesFillInputs &in, CopperArea &area, CopperGeometryCache &cache) {
    area.fill_valid = false;
    area.refill_required = false;
    area.fill_path = QPainterPath();
    area.fill_polygons.clear();
    area.fill_warnings.clear();

    if (!in.calibratedCopperLayer)
        return QStringLiteral("Copper rules require a calibrated copper layer.");
    if (!isValidNetName(in.area.copper_net))
        return QStringLiteral("Invalid copper net name.");
    if (!in.group.error.isEmpty())
        return in.group.error;
    const double u = in.group.clearance;
    if (!std::isfinite(u) || u < 0.05 || u > 10.0)
        return QStringLiteral("Invalid copper clearance.");
    if (!in.invertible)
        return QStringLiteral("Invalid copper calibration.");
    if (in.outlineVertexCount > kMaximumAreaOutlineVertices)
        return outlineTooLargeMessage(in.area.id);
    if (!in.contactsError.isEmpty())
        return in.contactsError;

    const Region outline = CopperGeometry::regionFromPolygon(in.outline);
    const CopperGeometry::RegionIndex outlineIndex(outline);
    const QRectF box = in.outline.boundingRect();
    area.fill_warnings += in.missingContacts;
    const bool hasRules = in.area.has_copper_contact_rules;
    if (!in.conflicts.isEmpty()) {
        if (!hasRules)
            return in.conflicts.first();
        area.fill_warnings += in.conflicts;
    }

    // Modes, connections and cut-outs, contact by contact.
    QList<Region> clearance;
    const QString &groupNet = in.group.net;
    QList<QRectF> reachBoxes;
    for (const CopperRulesFillInputs::Contact &c : in.contacts)
        reachBoxes.append(c.inReach && !c.contact.passage ? c.contact.bounds : QRectF());
    const UniformGrid contactGrid(reachBoxes);
    QList<bool> connected(in.contacts.size(), false);
    for (int i = 0; i < in.contacts.size(); ++i) {
        const CopperRulesFillInputs::Contact &c = in.contacts.at(i);
        const CopperContact &contact = c.contact;
        const ContactMode mode = modeIn(in.group.overrides, contact.key);
        if (contact.passage) {
            const QPainterPath circle = circlePolygonPath(contact.center, passageCutRadius(contact, u));
            const Region circleRegion = CopperGeometry::regionFromPath(circle, kFillFlatnessMillimeters);
            if (c.inReach)
                addClearancePolygons(clearance, circleRegion);
            if (mode == ContactMode::Connect)
                area.fill_warnings.append(QStringLiteral("Проходная VIA остаётся изолированной / Passage isolation: ") +
                                          contact.label);
            const QRectF circleBox = circle.boundingRect();
            if (hasRules && box.intersects(circleBox)) {
                for (int r : contactGrid.candidates(circleBox)) {
                    const CopperRulesFillInputs::Contact &other = in.contacts.at(r);
                    if (!other.contact.bounds.intersects(circleBox) || !other.contact.bounds.intersects(box))
                        continue;
                    if (!CopperGeometry::regionsIntersect(other.copper, circleRegion))
                        continue;
                    if (outlineIndex.intersects(CopperGeometry::intersect(circleRegion, other.copper)))
                        area.fill_warnings.append(
                            QStringLiteral("Медь пересекает зазор проходной VIA / Copper crosses passage: ") +
                            other.contact.label + QStringLiteral(" / ") + contact.label);
                }
            }
            continue;
        }
        bool joined = false;
        if (contact.isolatedFromPlanes) {
            if (mode == ContactMode::Connect)
                area.fill_warnings.append(
                    QStringLiteral("Изоляция VIA имеет приоритет / VIA isolation overrides Connect: ") + contact.label);
        } else if (mode == ContactMode::Connect) {
            joined = true;
        } else if (mode == ContactMode::Auto) {
            joined = !c.rootConflict && !groupNet.isEmpty() && c.rootNet == groupNet;
        }
        connected[i] = joined;
        if (!joined) {
            if (c.inReach && grown(box, u).intersects(contact.bounds)) {
                if (contact.radius > 0.0)
                    addClearancePolygons(clearance, CopperGeometry::regionFromPath(
                                                        circlePolygonPath(contact.center, contact.radius + u + 0.002),
                                                        kFillFlatnessMillimeters));
                else
                    addClearancePolygons(clearance,
                                         CopperGeometry::grow(c.copper, u + 0.002, kFillFlatnessMillimeters));
            }
        } else if (!c.rootNet.isEmpty() && !groupNet.isEmpty() && c.rootNet != groupNet) {
            area.fill_warnings.append(QStringLiteral("Ручной контакт с другой цепью / Manual net conflict: ") +
                                      contact.label);
        }
    }

    // Neighbouring areas keep their clearance unless they are this area's own copper.
    for (const CopperRulesFillInputs::Neighbour &n : in.neighbours) {
        const CopperArea &other = n.area;
        const bool bothExplicitPlanes = isPlaneWithRules(in.area) && isPlaneWithRules(other);
        if (bothExplicitPlanes && areaContactMode(in.area, other) != ContactMode::Isolate &&
            areaContactMode(other, in.area) != ContactMode::Isolate) {
            const bool inGroup = std::any_of(in.group.areas.cbegin(), in.group.areas.cend(),
                                             [&](const CopperArea &m) { return m.id == other.id; });
            if (inGroup || (!in.area.copper_net.isEmpty() && other.copper_net == in.area.copper_net))
                continue;
        }
        const double m = std::max(other.ground_clearance_mm, u);
        if (!box.intersects(grown(n.bounds, m + 0.002)))
            continue;
        CopperOutlineEntry &entry = cachedAreaOutlinePath(cache, other);
        if (bothExplicitPlanes && (in.area.has_copper_contact_rules || other.has_copper_contact_rules) &&
            n.bounds.left() < box.left() && n.bounds.top() < box.top() && n.bounds.right() > box.right() &&
            n.bounds.bottom() > box.bottom() && CopperGeometry::RegionIndex(entry.region).containsRegion(outline))
            continue;
        addClearancePolygons(clearance, cachedStrokedPath(entry, m));
    }

    // The drill of an NPTH hole goes through whatever copper lies there: the plane keeps its clearance around it.
    for (const NpthHole &hole : in.holes)
        addClearancePolygons(
            clearance, CopperGeometry::regionFromPath(circlePolygonPath(hole.centerMillimeters, holeCutRadius(hole, u)),
                                                      kFillFlatnessMillimeters));

    const Region cut = CopperGeometry::unite(clearance);
    const Region result = CopperGeometry::subtract(outline, cut);
    if (result.isEmpty())
        return QStringLiteral("Copper clearances erase the area: ") + in.area.id;
    const CopperGeometry::RingNesting nesting = CopperGeometry::classifyRings(result.rings);
    if (nesting.topLevelCount() != 1)
        return QStringLiteral("Copper area is split into disconnected islands: ") + in.area.id;

    const CopperGeometry::RegionIndex resultIndex(result);
    for (int i = 0; i < in.contacts.size(); ++i) {
        const CopperRulesFillInputs::Contact &c = in.contacts.at(i);
        if (connected.at(i) && hasOwnConnect(in.area, c.contact.key) && !resultIndex.intersects(c.copper))
            area.fill_warnings.append(QStringLiteral("Нет контакта с заливкой / No geometric contact: ") +
                                      c.contact.label);
    }
    area.fill_warnings.removeDuplicates();
    const QTransform toPixels = in.toMillimeters.inverted();
    area.fill_path = CopperGeometry::pathFromRegion(CopperGeometry::mappedRegion(result, toPixels));
    // What the cut removed from the outline (the outline less the result, without a boolean of the whole cut).
    for (const QPolygonF &polygon :
         CopperGeometry::fillPolygons(CopperGeometry::outlineLessInner(outline, result, nesting)))
        area.fill_polygons.append(toPixels.map(polygon));
    area.fill_valid = true;
    return QString();
}

QString fillAreaWithCopperRules(const ProjectImage &layer, CopperArea &area, const QList<ProjectImage> &layers,
                                const QList<ViaLinking::Link> &viaLinks,
                                const QList<ComponentLibrary::ComponentInstance> *componentInstances,
                                CopperGeometryCache *cache) {
    CopperGeometryCache local;
    if (!cache) {
        local.transform = layer.pixelToMillimeterTransform();
        cache = &local;
    }
    const CopperRulesFillInputs inputs =
        gatherCopperRulesFillInputs(layer, area, layers, viaLinks, componentInstances, *cache);
    return fillFromCopperRulesInputs(inputs, area, *cache);
}
