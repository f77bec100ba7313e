#include "exportnets.h"

#include "connectionmodel.h"
#include "copperarea.h"
#include "inversecalibrationwithoffset.h"
#include "polygonregion.h"

#include <QPainterPath>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

QString makeCompositeKey(const QString &objectType, const QString &layerId, const QString &objectId) {
    return Electrical::objectKey(objectType, layerId, objectId);
}

namespace Gerber {

namespace {

const QString kGnd = QStringLiteral("GND");
const QString kCopperArea = QStringLiteral("COPPER_AREA");
const QString kVia = QStringLiteral("VIA");

bool fail(QString *error, const QString &message) {
    if (error)
        *error = message;
    return false;
}

QStringList sorted(const QSet<QString> &set) {
    QStringList list(set.cbegin(), set.cend());
    std::sort(list.begin(), list.end());
    return list;
}

bool isGroundPlane(const CopperArea &area) {
    return area.ground_plane && !area.copper_void;
}

// A plane whose copper is GND: filled, and either legacy or explicitly named "GND".
bool isGndPlane(const CopperArea &area) {
    return isGroundPlane(area) && area.fill_valid && (!area.explicit_copper_rules || area.copper_net == kGnd);
}

// The copper the plane pours: the copper left after the layer's voids when computed, else its fill.
QPainterPath planeCopper(const CopperArea &area) {
    return area.has_precise_outline ? area.precise_outline_path : area.fill_path;
}

// The VIA's circle in layer pixels, drawn in calibrated units around its centre.
QPainterPath viaCircle(const ProjectImage &layer, const CADVia &via) {
    QPainterPath circle;
    circle.addEllipse(QPointF(0.0, 0.0), via.radius_px, via.radius_px);
    const QPointF center = via.precise_image_center ? *via.precise_image_center : QPointF(via.center);
    return inverseCalibrationWithOffset(layer, center).map(circle);
}

// QPathClipper's first test in QPainterPath::intersects: boxes that merely touch are not apart.
bool controlBoxesApart(const QRectF &a, const QRectF &b) {
    return std::max(a.left(), b.left()) > std::min(a.right(), b.right()) ||
           std::max(a.top(), b.top()) > std::min(a.bottom(), b.bottom());
}

double pointSegmentDistance(const QPointF &p, const QPointF &a, const QPointF &b) {
    const QPointF d = b - a;
    const double length2 = QPointF::dotProduct(d, d);
    const double t = length2 > 0.0 ? std::clamp(QPointF::dotProduct(p - a, d) / length2, 0.0, 1.0) : 0.0;
    const QPointF nearest = a + t * d;
    return std::hypot(p.x() - nearest.x(), p.y() - nearest.y());
}

// The subpaths of a path, each a path of its own with the same fill rule, and their control-point boxes.
struct Subpaths {
    QList<QPainterPath> paths;
    QList<QRectF> boxes;
};

Subpaths subpathsOf(const QPainterPath &path) {
    Subpaths result;
    QPainterPath current;
    const auto flush = [&] {
        if (current.elementCount() > 0) {
            result.boxes.append(current.controlPointRect());
            result.paths.append(current);
        }
        current = QPainterPath();
        current.setFillRule(path.fillRule());
    };
    flush();
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            flush();
            current.moveTo(e.x, e.y);
            break;
        case QPainterPath::LineToElement:
            current.lineTo(e.x, e.y);
            break;
        case QPainterPath::CurveToElement: {
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element to = path.elementAt(i + 2);
            current.cubicTo(e.x, e.y, c2.x, c2.y, to.x, to.y);
            i += 2;
            break;
        }
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    flush();
    return result;
}

// Whether the circle shares a point with the path, as QPainterPath::intersects answers, asked of the subpaths whose
// boxes meet the circle's only: a subpath whose box misses the circle's box winds around no point of the circle,
// crosses none of its edges and starts at no point inside it.
bool circleTouches(const Subpaths &copper, const QPainterPath &circle, const QRectF &circleBox) {
    QPainterPath near;
    bool any = false;
    for (qsizetype i = 0; i < copper.paths.size(); ++i) {
        if (controlBoxesApart(copper.boxes.at(i), circleBox))
            continue;
        if (!any)
            near.setFillRule(copper.paths.at(i).fillRule());
        near.addPath(copper.paths.at(i));
        any = true;
    }
    return any && near.intersects(circle);
}

} // namespace

QStringList linksTouchingPlane(const ProjectImage &layer, const CopperArea &plane) {
    QStringList links;
    const QPainterPath copper = planeCopper(plane);
    if (copper.isEmpty())
        return links;
    const QRectF copperBox = copper.controlPointRect();
    // Most VIAs lie well inside the copper or well inside a cut-out: with no copper edge anywhere near the circle,
    // the painter path's answer is whether the circle's first point lies in the copper. Only circles near an edge
    // need the painter path's own intersection.
    const CopperGeometry::RegionIndex index(CopperGeometry::regionFromPath(copper, 0.01));
    std::vector<std::pair<QPointF, QPointF>> edges;
    std::optional<Subpaths> subpaths; // made for the first circle near an edge
    for (const CADVia &via : layer.vias()) {
        if (via.inter_layer_link_id.isEmpty())
            continue;
        const QPainterPath circle = viaCircle(layer, via);
        const QRectF box = circle.controlPointRect();
        if (circle.isEmpty() || controlBoxesApart(copperBox, box))
            continue;
        // The circle lies within the hull of its control points, so within `reach` of its centre.
        const QPointF center = box.center();
        double reach = 0.0;
        for (int i = 0; i < circle.elementCount(); ++i) {
            const QPainterPath::Element e = circle.elementAt(i);
            reach = std::max(reach, std::hypot(e.x - center.x(), e.y - center.y()));
        }
        reach += 1e-6 * std::max({1.0, reach, std::abs(center.x()), std::abs(center.y())});
        edges.clear();
        index.edgesNear(QRectF(center, center).adjusted(-reach, -reach, reach, reach), edges);
        const bool edgeNear = std::any_of(edges.cbegin(), edges.cend(), [&](const auto &edge) {
            return pointSegmentDistance(center, edge.first, edge.second) <= reach;
        });
        const QPainterPath::Element start = circle.elementAt(0);
        if (edgeNear && !subpaths)
            subpaths = subpathsOf(copper);
        const bool touches =
            edgeNear ? circleTouches(*subpaths, circle, box) : index.containsPoint(QPointF(start.x, start.y));
        if (touches)
            links.append(via.inter_layer_link_id);
    }
    return links;
}

bool checkManualNetConflicts(ExportNetRun &run, const QSet<QString> &networks, const QString &wantedName) {
    if (wantedName.isEmpty())
        return true;
    for (const QString &network : sorted(networks)) {
        if (run.omittedNetworks.contains(network))
            continue;
        const auto existing = run.manualNames.constFind(network);
        if (existing == run.manualNames.cend() || *existing == wantedName) {
            run.manualNames.insert(network, wantedName);
            continue;
        }
        if (!run.ruleNetworks.contains(network))
            return fail(run.error, QStringLiteral("Conflicting confirmed electrical nets: ") + *existing +
                                       QStringLiteral(" / ") + wantedName);
        if (run.notes)
            run.notes->append(QStringLiteral("Ручное соединение разных цепей / Manual net conflict: ") + *existing +
                              QStringLiteral(" / ") + wantedName +
                              QStringLiteral(". NetName omitted for this connected copper."));
        run.omittedNetworks.insert(network);
        run.manualNames.remove(network);
    }
    return true;
}

QList<QStringList> groundPlaneLinks(const CADProject &project) {
    QList<std::pair<const ProjectImage *, const CopperArea *>> planes;
    for (const ProjectImage &layer : project.layers()) {
        for (const CopperArea &area : layer.copperAreas()) {
            if (isGndPlane(area))
                planes.append({&layer, &area});
        }
    }
    const std::function<QStringList(const std::pair<const ProjectImage *, const CopperArea *> &)> links =
        [](const auto &plane) { return linksTouchingPlane(*plane.first, *plane.second); };
    return QtConcurrent::blockingMapped(planes, links);
}

bool assignExportNets(const CADProject &project, Document &document, QStringList &notes, QString *error,
                      const QList<QStringList> *planeLinks) {
    // The networks of each object, each once; nearly every object has one, so a short list rather than a set.
    QHash<QString, QStringList> objectNetworks;
    const QList<ElectricalConnection> &connections = project.electricalConnections();
    objectNetworks.reserve(2 * connections.size());
    const auto addNetwork = [&objectNetworks](const QString &key, const QString &network) {
        QStringList &networks = objectNetworks[key];
        if (!networks.contains(network))
            networks.append(network);
    };
    for (const ElectricalConnection &connection : connections) {
        if (connection.network_id.isEmpty())
            continue;
        addNetwork(makeCompositeKey(connection.first_object_type, connection.first_layer_id,
                                    connection.first_object_id),
                   connection.network_id);
        addNetwork(makeCompositeKey(connection.second_object_type, connection.second_layer_id,
                                    connection.second_object_id),
                   connection.network_id);
    }
    const QStringList noNetworks;
    const auto networkListOf = [&](const QString &type, const QString &layerId,
                                   const QString &objectId) -> const QStringList & {
        const auto found = objectNetworks.constFind(makeCompositeKey(type, layerId, objectId));
        return found == objectNetworks.cend() ? noNetworks : *found;
    };
    const auto networksOf = [&](const QString &type, const QString &layerId, const QString &objectId) {
        const QStringList &networks = networkListOf(type, layerId, objectId);
        return QSet<QString>(networks.cbegin(), networks.cend());
    };

    const QList<QStringList> foundLinks = planeLinks ? QList<QStringList>() : groundPlaneLinks(project);
    const QList<QStringList> &links = planeLinks ? *planeLinks : foundLinks;
    QSet<QString> gndNetworks;
    QSet<QString> gndTouchingLinks;
    qsizetype plane = 0;
    for (const ProjectImage &layer : project.layers()) {
        for (const CopperArea &area : layer.copperAreas()) {
            if (!isGndPlane(area))
                continue;
            gndNetworks.unite(networksOf(kCopperArea, layer.id(), area.id));
            for (const QString &link : links.value(plane++)) {
                gndTouchingLinks.insert(link);
                gndNetworks.unite(networksOf(kVia, QString(), link));
            }
        }
    }

    ExportNetRun run;
    run.notes = &notes;
    run.error = error;
    for (const ProjectImage &layer : project.layers()) {
        for (const CopperArea &area : layer.copperAreas()) {
            if (area.has_copper_contact_rules)
                run.ruleNetworks.unite(networksOf(kCopperArea, layer.id(), area.id));
        }
    }
    for (const QString &network : std::as_const(gndNetworks))
        run.manualNames.insert(network, kGnd);

    for (const ProjectImage &layer : project.layers()) {
        for (const CopperArea &area : layer.copperAreas()) {
            if (isGroundPlane(area) && area.explicit_copper_rules &&
                !checkManualNetConflicts(run, networksOf(kCopperArea, layer.id(), area.id), area.copper_net))
                return false;
        }
    }

    QHash<QString, QString> confirmedLinkNets;
    for (const ViaLinking::Link &link : project.viaLinks()) {
        if (!link.through_stack || link.through_stack->confirmed_net.isEmpty())
            continue;
        confirmedLinkNets.insert(link.id, link.through_stack->confirmed_net);
        if (!checkManualNetConflicts(run, networksOf(kVia, QString(), link.id), link.through_stack->confirmed_net))
            return false;
    }

    // The layers are named side by side; the first failure in layer order is the one reported.
    const QString netName = QStringLiteral("NetName");
    const std::function<QString(Layer &)> nameLayer = [&](Layer &layer) -> QString {
        const QString layerId = layer.attributes.value(QStringLiteral("SourceLayerId"));
        for (Primitive &primitive : layer.primitives) {
            QString type = primitive.attributes.value(QStringLiteral("ObjectType"));
            if (type == QLatin1String("FOOTPRINT_PAD"))
                type = QStringLiteral("COMPONENT_PAD");
            const QString link = primitive.attributes.value(QStringLiteral("InterLayerLinkId"));
            const QStringList *networks = &noNetworks;
            if (type == kVia && !link.isEmpty())
                networks = &networkListOf(kVia, QString(), link);
            if (networks->isEmpty())
                networks = &networkListOf(type, layerId, primitive.sourceObjectId);
            if (networks->size() > 1)
                return QStringLiteral("CAD object '") + primitive.sourceObjectId +
                       QStringLiteral("' belongs to multiple electrical networks.");
            const QString network = networks->isEmpty() ? QString() : networks->constFirst();
            if (type == QLatin1String("GND_ANTIPAD") || type == QLatin1String("COPPER_CLEARANCE") ||
                (!network.isEmpty() && run.omittedNetworks.contains(network))) {
                primitive.attributes.remove(netName);
                continue;
            }

            QString candidate = primitive.attributes.value(netName);
            if (type == kVia) {
                const auto confirmed = confirmedLinkNets.constFind(link);
                if (confirmed != confirmedLinkNets.cend())
                    candidate = *confirmed;
                else if (gndTouchingLinks.contains(link))
                    candidate = kGnd;
            }
            if (!network.isEmpty()) {
                const QString manual = run.manualNames.value(network);
                if (!manual.isEmpty() && !candidate.isEmpty() && manual != candidate)
                    return QStringLiteral("Conflicting named copper in export: ") + primitive.sourceObjectId;
                if (candidate.isEmpty())
                    candidate = manual.isEmpty() ? network : manual;
            }
            if (!candidate.isEmpty())
                primitive.attributes.insert(netName, candidate);
        }
        return QString();
    };
    struct Naming {
        Layer *layer = nullptr;
        QString failure;
    };
    QList<Naming> namings;
    for (Layer &layer : document.layers) {
        Naming naming;
        naming.layer = &layer;
        namings.append(naming);
    }
    QtConcurrent::blockingMap(namings, [&nameLayer](Naming &naming) { naming.failure = nameLayer(*naming.layer); });
    for (const Naming &naming : std::as_const(namings)) {
        if (!naming.failure.isEmpty())
            return fail(error, naming.failure);
    }
    return true;
}

} // namespace Gerber
