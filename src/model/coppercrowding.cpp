#include "coppercrowding.h"

#include "cadobjects.h"
#include "copperarea.h"
#include "layerextent.h"
#include "objectidentity.h"
#include "projectfilegrowth.h"
#include "sidebyside.h"
#include "uniformgrid.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineF>

#include <algorithm>
#include <cmath>
#include <vector>

namespace CopperCrowding {

namespace {

// The widest contact tolerance of a layer (0.05 mm); one pixel more for rounding.
constexpr double kReachMillimeters = 0.05;

const QString kDamaged = QStringLiteral("The file is damaged or was not written by this program.");

enum class Kind { Segment, Pad, Via, FootprintPad, Area };

struct Item {
    Kind kind = Kind::Pad;
    QRectF shape;    // the object's own box (for a segment: the box of its two ends)
    QLineF segment;  // a trace segment
    double half = 0; // half the width of a segment, pixels
    int owner = 0;   // the object: a trace's segments share it
    int index = 0;   // in its list: traces, pads, VIAs, areas; for a footprint pad its instance
    int pad = 0;     // a footprint pad's index in its footprint
};

double distance(const QPointF &a, const QPointF &b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

double pointSegmentDistance(const QPointF &p, const QLineF &s) {
    const double dx = s.dx();
    const double dy = s.dy();
    const double lengthSquared = dx * dx + dy * dy;
    if (!(lengthSquared > 1e-12))
        return distance(p, s.p1());
    const double t = std::clamp(((p.x() - s.x1()) * dx + (p.y() - s.y1()) * dy) / lengthSquared, 0.0, 1.0);
    return distance(p, QPointF(s.x1() + t * dx, s.y1() + t * dy));
}

double segmentDistance(const QLineF &a, const QLineF &b) {
    if (a.intersects(b, nullptr) == QLineF::BoundedIntersection)
        return 0.0;
    return std::min({pointSegmentDistance(a.p1(), b), pointSegmentDistance(a.p2(), b), pointSegmentDistance(b.p1(), a),
                     pointSegmentDistance(b.p2(), a)});
}

double pointRectDistance(const QPointF &p, const QRectF &r) {
    const double dx = std::max({r.left() - p.x(), 0.0, p.x() - r.right()});
    const double dy = std::max({r.top() - p.y(), 0.0, p.y() - r.bottom()});
    return std::hypot(dx, dy);
}

double segmentRectDistance(const QLineF &s, const QRectF &r) {
    double best = std::min(pointRectDistance(s.p1(), r), pointRectDistance(s.p2(), r));
    if (best == 0.0)
        return 0.0;
    const QPointF corners[4] = {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()};
    for (int i = 0; i < 4; ++i)
        best = std::min(best, segmentDistance(s, QLineF(corners[i], corners[(i + 1) % 4])));
    return best;
}

bool boxesMeet(const QRectF &a, const QRectF &b) {
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
}

QRectF grown(const QRectF &box, double by) {
    return box.adjusted(-by, -by, by, by);
}

// Whether two objects come within reach of each other; what is not a segment counts as its box.
bool touch(const Item &a, const Item &b, double reach) {
    if (a.kind == Kind::Segment && b.kind == Kind::Segment)
        return segmentDistance(a.segment, b.segment) <= a.half + b.half + reach;
    if (a.kind == Kind::Segment)
        return segmentRectDistance(a.segment, b.shape) <= a.half + reach;
    if (b.kind == Kind::Segment)
        return segmentRectDistance(b.segment, a.shape) <= b.half + reach;
    return boxesMeet(grown(a.shape, reach), b.shape);
}

bool isCopperCadLayer(const ProjectImage &layer) {
    return layer.layerKind() == QLatin1String("CAD") &&
           layer.gerberLayerType().trimmed().toUpper() == QLatin1String("COPPER");
}

bool isFinite(const QRectF &box) {
    return std::isfinite(box.left()) && std::isfinite(box.top()) && std::isfinite(box.right()) &&
           std::isfinite(box.bottom());
}

// The copper objects of one layer, as the rebuild pairs them.
struct LayerItems {
    std::vector<Item> items;
    QList<QRectF> boxes; // the items' boxes grown by their reach: what the search pairs
    double reach = 1.0;
};

LayerItems collect(const ProjectImage &layer, const QList<ComponentLibrary::ComponentInstance> &instances) {
    LayerItems result;
    const double pixelsPerMillimeter = objectPixelsPerMillimeter(layer);
    result.reach = kReachMillimeters * pixelsPerMillimeter + 1.0;
    const double reach = result.reach;
    int owner = 0;
    const auto add = [&result](Item item, double by) {
        if (!isFinite(item.shape))
            return;
        result.boxes.append(grown(item.shape, by));
        result.items.push_back(std::move(item));
    };
    const QList<CADTrace> &traces = layer.traces();
    for (int t = 0; t < traces.size(); ++t, ++owner) {
        const CADTrace &trace = traces.at(t);
        if (trace.points.size() < 2)
            continue;
        const QPolygonF points = tracePolygon(trace);
        const double width = trace.width_mm * pixelsPerMillimeter;
        const double half = std::isfinite(width) ? std::max(0.5, width / 2.0) : 0.5;
        for (qsizetype i = 0; i + 1 < points.size(); ++i) {
            Item item;
            item.kind = Kind::Segment;
            item.segment = QLineF(points.at(i), points.at(i + 1));
            item.shape = QRectF(points.at(i), points.at(i + 1)).normalized();
            item.half = half;
            item.owner = owner;
            item.index = t;
            add(item, half + reach);
        }
    }
    const QList<CADPad> &pads = layer.pads();
    for (int p = 0; p < pads.size(); ++p, ++owner) {
        const CADPad &pad = pads.at(p);
        QRectF box = QRectF(pad.rect).translated(finiteOffsetOrZero(pad.placement_offset_px));
        // A turned pad may reach as far as its half diagonal from its centre.
        if (std::fmod(std::abs(pad.rotation_degrees), 90.0) != 0.0) {
            const double r = std::hypot(box.width(), box.height()) / 2.0;
            box = QRectF(box.center() - QPointF(r, r), QSizeF(2.0 * r, 2.0 * r));
        }
        add(Item{Kind::Pad, box, {}, 0.0, owner, p, 0}, reach);
    }
    const QList<CADVia> &vias = layer.vias();
    for (int v = 0; v < vias.size(); ++v, ++owner) {
        const CADVia &via = vias.at(v);
        const QPointF centre = via.precise_image_center.value_or(QPointF(via.center));
        const double r = std::isfinite(via.radius_px) ? std::abs(via.radius_px) : 0.0;
        add(Item{Kind::Via, QRectF(centre - QPointF(r, r), QSizeF(2.0 * r, 2.0 * r)), {}, 0.0, owner, v, 0}, reach);
    }
    // Placed pads need a calibrated layer: their sizes are in millimetres.
    if (layer.millimetersPerPixel() > 0.0) {
        for (int c = 0; c < instances.size(); ++c) {
            const ComponentLibrary::ComponentInstance &instance = instances.at(c);
            if (instance.layer_id != layer.id())
                continue;
            const QList<ComponentLibrary::FootprintPad> &footprintPads = instance.definition_snapshot.footprint.pads;
            for (int p = 0; p < footprintPads.size(); ++p, ++owner) {
                QPolygonF placed;
                for (const QPointF &corner : footprintPadBoardPolygon(instance, footprintPads.at(p)))
                    placed.append(layer.mapMillimetersToPixel(corner));
                add(Item{Kind::FootprintPad, placed.boundingRect(), {}, 0.0, owner, c, p}, reach);
            }
        }
    }
    const QList<CopperArea> &areas = layer.copperAreas();
    for (int a = 0; a < areas.size(); ++a, ++owner) {
        const CopperArea &area = areas.at(a);
        if (area.copper_void || area.outline.size() < 3)
            continue;
        add(Item{Kind::Area, CopperArea::outlinePolygon(area).boundingRect(), {}, 0.0, owner, a, 0}, reach);
    }
    return result;
}

QString itemName(const ProjectImage &layer, const QList<ComponentLibrary::ComponentInstance> &instances,
                 const Item &item) {
    switch (item.kind) {
    case Kind::Segment:
        return QStringLiteral("Trace '%1'").arg(layer.traces().at(item.index).id);
    case Kind::Pad:
        return QStringLiteral("Pad '%1'").arg(layer.pads().at(item.index).id);
    case Kind::Via:
        return QStringLiteral("VIA '%1'").arg(layer.vias().at(item.index).id);
    case Kind::FootprintPad: {
        const ComponentLibrary::ComponentInstance &instance = instances.at(item.index);
        return QStringLiteral("Pad '%1' of component '%2'")
            .arg(instance.definition_snapshot.footprint.pads.at(item.pad).id, instance.id);
    }
    case Kind::Area:
        return QStringLiteral("Copper area '%1'").arg(layer.copperAreas().at(item.index).id);
    }
    return QString();
}

struct LayerVerdict {
    QString problem;
    qint64 contacts = 0; // pairs of objects in contact (an object in an area's box counts as one)
    int mostTouches = 0;
    QString mostTouching; // the name of the object with mostTouches
};

double boxArea(const QRectF &box) {
    return box.width() * box.height();
}

// The object a refusal names: of those over a limit, the largest (the wide trace rather than the small ones it lies
// over).
struct Offender {
    int item = -1;
    bool areas = false; // over the limit of covering areas rather than of touched objects
};

LayerVerdict examine(const ProjectImage &layer, const QList<ComponentLibrary::ComponentInstance> &instances) {
    LayerVerdict verdict;
    const LayerItems found = collect(layer, instances);
    if (found.items.empty())
        return verdict;
    const UniformGrid grid(found.boxes);
    UniformGrid::Scratch scratch;
    const qint64 budget = kCandidateAllowance + kCandidatesPerObject * qint64(found.items.size());
    qint64 candidates = 0;
    qint64 doubleCounted = 0; // pairs met from both of their sides
    int mostCandidates = 0;
    int busiest = 0;
    Offender offender;
    std::vector<char> over(found.items.size(), 0);
    std::vector<qint64> objectsInArea(found.items.size(), 0); // for an area: the objects within its outline's box
    std::vector<std::pair<int, int>> areaPairs;               // areas that meet, each pair once
    const auto name = [&](int i) { return itemName(layer, instances, found.items[size_t(i)]); };
    const auto area = [&](int i) { return boxArea(found.boxes.at(i)); };
    for (int i = 0; i < int(found.items.size()); ++i) {
        const Item &item = found.items[size_t(i)];
        const bool isArea = item.kind == Kind::Area;
        int touches = 0;
        int coveringAreas = 0;
        int met = 0;
        const bool complete = grid.visitCandidates(found.boxes.at(i), scratch, [&](int j) {
            const Item &other = found.items[size_t(j)];
            if (j == i || other.owner == item.owner)
                return true;
            ++met;
            const bool otherArea = other.kind == Kind::Area;
            if (isArea != otherArea) {
                // Counted from the object's side only.
                if (!isArea) {
                    ++coveringAreas;
                    ++objectsInArea[size_t(j)];
                }
                return coveringAreas <= kMaximumCoveringAreas;
            }
            if (touch(item, other, found.reach)) {
                ++touches;
                if (isArea && i < j)
                    areaPairs.emplace_back(i, j);
            }
            return touches <= kMaximumTouchedObjects;
        });
        over[size_t(i)] = !complete;
        if (!complete && (offender.item < 0 || area(i) > area(offender.item)))
            offender = Offender{i, coveringAreas > kMaximumCoveringAreas};
        candidates += met;
        doubleCounted += touches;
        verdict.contacts += coveringAreas;
        if (met > mostCandidates) {
            mostCandidates = met;
            busiest = i;
        }
        if (touches > verdict.mostTouches) {
            verdict.mostTouches = touches;
            verdict.mostTouching = name(i);
        }
        if (candidates > budget) {
            verdict.problem = QStringLiteral("The copper objects of layer '%1' lie over each other more than %2 "
                                             "times (%3 alone over %4 others): no board has copper laid like that, "
                                             "and its contacts could not be found in reasonable time. ")
                                  .arg(layer.id())
                                  .arg(budget)
                                  .arg(name(busiest))
                                  .arg(mostCandidates) +
                              kDamaged;
            return verdict;
        }
    }
    if (offender.item >= 0) {
        // Of what it touches, the largest object that is over the limit too: often the one that crowds it.
        const Item &named = found.items[size_t(offender.item)];
        int crowding = -1;
        grid.visitCandidates(found.boxes.at(offender.item), scratch, [&](int j) {
            const Item &other = found.items[size_t(j)];
            if (j != offender.item && other.owner != named.owner && over[size_t(j)] &&
                (other.kind == Kind::Area) == (named.kind == Kind::Area) && touch(named, other, found.reach) &&
                (crowding < 0 || area(j) > area(crowding)))
                crowding = j;
            return true;
        });
        const QString among = crowding >= 0 && name(crowding) != name(offender.item)
                                  ? QStringLiteral(" (among them %1)").arg(name(crowding))
                                  : QString();
        verdict.problem = offender.areas ? QStringLiteral("%1 on layer '%2' lies in the outline of more than %3 copper "
                                                          "areas: no board has copper stacked like that. ")
                                               .arg(name(offender.item), layer.id())
                                               .arg(kMaximumCoveringAreas)
                                         : QStringLiteral("%1 on layer '%2' touches more than %3 other copper "
                                                          "objects%4: no board has copper so crowded, and its "
                                                          "contacts could not be found in reasonable time. ")
                                               .arg(name(offender.item), layer.id())
                                               .arg(kMaximumTouchedObjects)
                                               .arg(among);
        verdict.problem += kDamaged;
        return verdict;
    }
    // Where two areas meet, their contact is worked out on their fills, each cut around the objects within it: the
    // work grows with the objects of the one times those of the other.
    for (const auto &[a, b] : areaPairs) {
        const qint64 work = objectsInArea[size_t(a)] * objectsInArea[size_t(b)];
        if (work <= kMaximumMeetingAreaWork)
            continue;
        QString other = name(b);
        other[0] = other[0].toLower();
        verdict.problem = QStringLiteral("%1 on layer '%2' lies over %3, each over %4 and %5 copper objects: no board "
                                         "has copper areas laid over each other like that, and their contacts could "
                                         "not be found in reasonable time. ")
                              .arg(name(a), layer.id(), other)
                              .arg(objectsInArea[size_t(a)])
                              .arg(objectsInArea[size_t(b)]) +
                          kDamaged;
        return verdict;
    }
    verdict.contacts += doubleCounted / 2;
    return verdict;
}

// What one more connection record adds to a saved file, measured once with the JSON writer: a record of the ids
// the program makes (layer ids of a dozen characters, object and record ids of a UUID's length).
qint64 connectionRecordBytes() {
    static const qint64 bytes = [] {
        const QString uuid(36, QLatin1Char('0'));
        const QString layer(12, QLatin1Char('0'));
        const std::pair<const char *, QString> fields[] = {{"id", uuid},
                                                           {"network_id", QString(20, QLatin1Char('0'))},
                                                           {"kind", QStringLiteral("TRACE_VIA")},
                                                           {"first_object_type", QStringLiteral("TRACE")},
                                                           {"first_layer_id", layer},
                                                           {"first_object_id", uuid},
                                                           {"first_terminal", QStringLiteral("START")},
                                                           {"second_object_type", QStringLiteral("VIA")},
                                                           {"second_layer_id", layer},
                                                           {"second_object_id", uuid},
                                                           {"second_terminal", QStringLiteral("BODY")}};
        QJsonObject record;
        for (const auto &[key, value] : fields)
            record.insert(QLatin1String(key), value);
        const auto size = [&record](int count) {
            QJsonArray list;
            for (int i = 0; i < count; ++i)
                list.append(record);
            return QJsonDocument(QJsonObject{{QStringLiteral("electrical_connections"), list}})
                .toJson(QJsonDocument::Indented)
                .size();
        };
        return qint64(size(2) - size(1));
    }();
    return bytes;
}

} // namespace

QString problem(const CADProject &project, qint64 fileBytes) {
    const QList<ProjectImage> &layers = project.layers();
    std::vector<qsizetype> copper;
    for (qsizetype i = 0; i < layers.size(); ++i) {
        if (isCopperCadLayer(layers.at(i)))
            copper.push_back(i);
    }
    std::vector<LayerVerdict> verdicts(copper.size());
    SideBySide::forEach(qsizetype(copper.size()), [&](qsizetype k) {
        verdicts[size_t(k)] = examine(layers.at(copper[size_t(k)]), project.componentInstances());
    });
    qint64 contacts = 0;
    const LayerVerdict *most = nullptr;
    for (const LayerVerdict &verdict : verdicts) {
        if (!verdict.problem.isEmpty())
            return verdict.problem;
        contacts += verdict.contacts;
        if (!most || verdict.mostTouches > most->mostTouches)
            most = &verdict;
    }
    const qint64 written = contacts * kRecordsPerContact * connectionRecordBytes();
    if (written > kContactGrowthFactor * fileBytes + kProjectGrowthAllowanceBytes && most)
        return QStringLiteral("The copper of the project makes %1 contacts (%2 alone touches %3 objects): saved, they "
                              "would take %4 bytes, more than a file of %5 bytes can describe. ")
                   .arg(contacts)
                   .arg(most->mostTouching)
                   .arg(most->mostTouches)
                   .arg(written)
                   .arg(fileBytes) +
               kDamaged;
    return QString();
}

} // namespace CopperCrowding
