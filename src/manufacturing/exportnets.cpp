#include "exportnets.h"

#include "connectionmodel.h"
#include "copperarea.h"
#include "inversecalibrationwithoffset.h"
#include "polygonregion.h"
#include "quicktexthash.h"
#include "sidebyside.h"
#include "workerpool.h"
#include "workerwait.h"

#include <QPainterPath>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <numeric>
#include <optional>
#include <vector>

QString makeCompositeKey(const QString &objectType, const QString &layerId, const QString &objectId) {
    return Electrical::objectKeyOfTypeText(objectType, layerId, objectId);
}

namespace Gerber {

namespace {

const QString kGnd = QStringLiteral("GND");
const QString kCopperArea = QStringLiteral("COPPER_AREA");
const QString kVia = QStringLiteral("VIA");
// Primitives named in one piece of work.
constexpr qsizetype kPrimitivesPerNaming = 2048;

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

// One end of an electrical connection (type, layer id, object id), looked at in place in the connection records,
// with its hash computed once: probing the table compares hashes before texts.
struct ObjectRef {
    QStringView type;
    QStringView layer;
    QStringView id;
    size_t hash = 0;

    ObjectRef() = default;
    ObjectRef(QStringView type, QStringView layer, QStringView id)
        : type(type), layer(layer), id(id), hash(quickTextHash(id, quickTextHash(layer, quickTextHash(type)))) {}

    friend bool operator==(const ObjectRef &a, const ObjectRef &b) {
        return a.hash == b.hash && a.id == b.id && a.layer == b.layer && a.type == b.type;
    }
};

size_t qHash(const ObjectRef &key, size_t seed = 0) {
    return key.hash ^ seed;
}

// The networks of one object, each once, in the order the connections name them (indices into the index's list
// of networks); nearly every object has one.
struct ObjectNetworks {
    qsizetype first = -1;
    QList<qsizetype> more;

    qsizetype size() const { return first < 0 ? 0 : 1 + more.size(); }
    bool isEmpty() const { return first < 0; }
    void add(qsizetype network) {
        if (first < 0) {
            first = network;
            return;
        }
        if (first == network || more.contains(network))
            return;
        more.append(network);
    }
};

bool holdsKeySeparator(const QString &text) {
    for (const QChar c : text) {
        if (c.unicode() == 0x001F)
            return true;
    }
    return false;
}

// The object type text of a connection's end, where a view of it stays valid: this table's text of its kind, or the
// text a Foreign record was read with.
const QString &endTypeText(const ElectricalConnection &c, bool first) {
    static const std::array<QString, kObjectKindCount> texts = [] {
        std::array<QString, kObjectKindCount> table;
        for (int k = 0; k < kObjectKindCount; ++k)
            table[size_t(k)] = connectionObjectTypeText(static_cast<ObjectKind>(k));
        return table;
    }();
    static const QString none;
    if (c.kind == ConnectionKind::Foreign)
        return c.foreign_texts.size() > 2 ? c.foreign_texts.at(first ? 1 : 2) : none;
    return texts[size_t(first ? c.first.kind : c.second.kind)];
}

// The networks of every connected object, found by the object's composite key. The keys are not built: the three
// texts are compared as they are, which tells the same objects apart as their composite keys do while no text holds
// the key separator. When one of the connections' texts does, the composite keys themselves are used. Every
// network is numbered once, in the order the connections first name it.
class NetworkIndex {
public:
    explicit NetworkIndex(const QList<ElectricalConnection> &connections) {
        // The network of each connection by number, numbered in the order the connections first name them.
        // Connections of one network mostly follow one another.
        const qsizetype count = connections.size();
        std::vector<qsizetype> numbers(size_t(count), -1);
        QHash<QString, qsizetype> numberOfNetwork;
        const QString *previous = nullptr;
        qsizetype previousNumber = -1;
        for (qsizetype i = 0; i < count; ++i) {
            const QString &network = connections.at(i).network_id;
            if (network.isEmpty())
                continue;
            if (!previous || *previous != network) {
                const auto known = numberOfNetwork.constFind(network);
                if (known != numberOfNetwork.cend()) {
                    previousNumber = *known;
                } else {
                    previousNumber = m_networks.size();
                    numberOfNetwork.insert(network, previousNumber);
                    m_networks.append(&network);
                }
                previous = &network;
            }
            numbers[size_t(i)] = previousNumber;
        }

        // Both ends of every connection with their hashes, side by side in runs of connections.
        std::vector<ObjectRef> ends(size_t(2 * count));
        std::atomic_bool separator = false;
        std::vector<std::pair<qsizetype, qsizetype>> runs;
        for (qsizetype begin = 0; begin < count; begin += kConnectionsPerRun)
            runs.emplace_back(begin, std::min(count, begin + kConnectionsPerRun));
        Workers::blockingMap(runs, [&](const std::pair<qsizetype, qsizetype> &run) {
            bool found = false;
            for (qsizetype i = run.first; i < run.second; ++i) {
                const ElectricalConnection &c = connections.at(i);
                const QString &firstType = endTypeText(c, true);
                const QString &secondType = endTypeText(c, false);
                found = found || holdsKeySeparator(firstType) || holdsKeySeparator(c.first.layerId) ||
                        holdsKeySeparator(c.first.objectId) || holdsKeySeparator(secondType) ||
                        holdsKeySeparator(c.second.layerId) || holdsKeySeparator(c.second.objectId);
                ends[size_t(2 * i)] = ObjectRef(firstType, c.first.layerId, c.first.objectId);
                ends[size_t(2 * i + 1)] = ObjectRef(secondType, c.second.layerId, c.second.objectId);
            }
            if (found)
                separator = true;
        });
        if (separator) {
            m_composite = true;
            m_keys.reserve(2 * count);
            for (qsizetype i = 0; i < count; ++i) {
                const ElectricalConnection &c = connections.at(i);
                m_keys.append(makeCompositeKey(endTypeText(c, true), c.first.layerId, c.first.objectId));
                ends[size_t(2 * i)] = ObjectRef(m_keys.constLast(), {}, {});
                m_keys.append(makeCompositeKey(endTypeText(c, false), c.second.layerId, c.second.objectId));
                ends[size_t(2 * i + 1)] = ObjectRef(m_keys.constLast(), {}, {});
            }
        }

        // The tables of the shards are filled side by side, each with the ends that hash into it in connection
        // order, so that every object's networks keep the order in which the connections name them.
        std::vector<int> shards(kShards);
        std::iota(shards.begin(), shards.end(), 0);
        Workers::blockingMap(shards, [&](int shard) {
            QHash<ObjectRef, ObjectNetworks> &objects = m_objects[shard];
            objects.reserve(2 * count / kShards + 16);
            for (size_t end = 0; end < ends.size(); ++end) {
                const qsizetype number = numbers[end / 2];
                if (number >= 0 && shardOf(ends[end].hash) == shard)
                    objects[ends[end]].add(number);
            }
        });
    }

    const ObjectNetworks &of(QStringView type, QStringView layer, QStringView id) const {
        if (m_composite) {
            const QString key = makeCompositeKey(type.toString(), layer.toString(), id.toString());
            return found(ObjectRef(key, {}, {}));
        }
        return found(ObjectRef(type, layer, id));
    }
    qsizetype networkCount() const { return m_networks.size(); }
    const QString &network(qsizetype number) const { return *m_networks.at(number); }
    QSet<QString> networksOf(QStringView type, QStringView layer, QStringView id) const {
        const ObjectNetworks &networks = of(type, layer, id);
        QSet<QString> set;
        if (networks.first >= 0)
            set.insert(network(networks.first));
        for (const qsizetype number : networks.more)
            set.insert(network(number));
        return set;
    }

private:
    static constexpr int kShards = 16;
    static constexpr qsizetype kConnectionsPerRun = 4096;

    // The shard of a hash, from its high bits (the tables use the low ones).
    static int shardOf(size_t hash) { return int((quint64(hash) * 0x9E3779B97F4A7C15ULL) >> 60); }

    const ObjectNetworks &found(const ObjectRef &key) const {
        const QHash<ObjectRef, ObjectNetworks> &objects = m_objects[shardOf(key.hash)];
        const auto it = objects.constFind(key);
        return it == objects.cend() ? m_none : *it;
    }

    bool m_composite = false;
    QList<QString> m_keys; // the composite keys the views point into, when they are used
    QHash<ObjectRef, ObjectNetworks> m_objects[kShards];
    QList<const QString *> m_networks; // network id by number
    ObjectNetworks m_none;
};

// The attributes the naming reads, found in one walk over the map.
struct NamingAttributes {
    const QString *objectType = nullptr;
    const QString *link = nullptr;
    const QString *netName = nullptr;
};

NamingAttributes namingAttributes(const AttributeMap &attributes) {
    NamingAttributes found;
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
        const QString &key = it.key();
        if (key.size() == 10 && key == QLatin1String("ObjectType"))
            found.objectType = &it.value();
        else if (key.size() == 16 && key == QLatin1String("InterLayerLinkId"))
            found.link = &it.value();
        else if (key.size() == 7 && key == QLatin1String("NetName"))
            found.netName = &it.value();
    }
    return found;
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

namespace {

// A linked VIA's circle as the plane test reads it: the circle lies within the hull of its control points, so
// within `reach` of the centre of their box.
struct LinkedViaCircle {
    QString link;
    QPainterPath circle;
    QRectF box;
    QPointF center;
    double reach = 0.0;
};

// How often each cubic of a circle is halved for its tight reach: its pieces' control points then lie within a
// thousandth of the radius of the curve.
constexpr int kReachHalvings = 4;

// The farthest any point of the circle's curves lies from the centre, bounded by the control points of the curves
// halved again and again (each piece lies within the hull of its own), and widened as `reach` is; `reach` itself
// for a path of other elements. A flattening of the curves takes points on them, so it lies within this too.
double tightReach(const LinkedViaCircle &via) {
    const QPainterPath &circle = via.circle;
    if (circle.elementCount() < 4 || circle.elementAt(0).type != QPainterPath::MoveToElement)
        return via.reach;
    double reach = 0.0;
    const auto farthest = [&](const QPointF &p) {
        reach = std::max(reach, std::hypot(p.x() - via.center.x(), p.y() - via.center.y()));
    };
    QPointF last = circle.elementAt(0);
    for (int i = 1; i < circle.elementCount(); i += 3) {
        if (circle.elementAt(i).type != QPainterPath::CurveToElement || i + 2 >= circle.elementCount())
            return via.reach;
        std::vector<std::array<QPointF, 4>> pieces{
            {last, circle.elementAt(i), circle.elementAt(i + 1), circle.elementAt(i + 2)}};
        for (int halving = 0; halving < kReachHalvings; ++halving) {
            std::vector<std::array<QPointF, 4>> halves;
            halves.reserve(pieces.size() * 2);
            for (const auto &[p0, p1, p2, p3] : pieces) {
                const QPointF a = (p0 + p1) / 2.0, b = (p1 + p2) / 2.0, c = (p2 + p3) / 2.0;
                const QPointF d = (a + b) / 2.0, e = (b + c) / 2.0;
                const QPointF m = (d + e) / 2.0;
                halves.push_back({p0, a, d, m});
                halves.push_back({m, e, c, p3});
            }
            pieces = std::move(halves);
        }
        for (const auto &piece : pieces) {
            for (const QPointF &p : piece)
                farthest(p);
        }
        last = circle.elementAt(i + 2);
    }
    reach += 1e-6 * std::max({1.0, reach, std::abs(via.center.x()), std::abs(via.center.y())});
    return std::min(reach, via.reach);
}

// Linked VIAs taken by one thread at a time, for the circles of a layer and for a plane's test of them.
constexpr qsizetype kViasPerRun = 32;

// From this many path elements on, a plane's subpaths are made beside its edge index.
constexpr int kElementsWithSubpathsAhead = 4096;

// The circles of the layer's linked VIAs, in list order; empty circles are left out. A board's VIAs are mapped side
// by side.
QList<LinkedViaCircle> linkedViaCircles(const ProjectImage &layer) {
    const QList<CADVia> &vias = layer.vias();
    std::vector<std::optional<LinkedViaCircle>> made(size_t(vias.size()));
    const auto makeOne = [&](qsizetype k) {
        const CADVia &via = vias.at(k);
        if (via.inter_layer_link_id.isEmpty())
            return;
        LinkedViaCircle entry;
        entry.link = via.inter_layer_link_id;
        entry.circle = viaCircle(layer, via);
        if (entry.circle.isEmpty())
            return;
        // The planes of the layer read the circles side by side: a path keeps its boxes once asked, so they are
        // asked here, and only read there.
        entry.box = entry.circle.controlPointRect();
        entry.circle.boundingRect();
        entry.center = entry.box.center();
        for (int i = 0; i < entry.circle.elementCount(); ++i) {
            const QPainterPath::Element e = entry.circle.elementAt(i);
            entry.reach = std::max(entry.reach, std::hypot(e.x - entry.center.x(), e.y - entry.center.y()));
        }
        entry.reach += 1e-6 * std::max({1.0, entry.reach, std::abs(entry.center.x()), std::abs(entry.center.y())});
        made[size_t(k)] = std::move(entry);
    };
    if (vias.size() > kViasPerRun)
        SideBySide::forEach(vias.size(), makeOne, kViasPerRun);
    else {
        for (qsizetype k = 0; k < vias.size(); ++k)
            makeOne(k);
    }
    QList<LinkedViaCircle> circles;
    for (std::optional<LinkedViaCircle> &entry : made) {
        if (entry)
            circles.append(std::move(*entry));
    }
    return circles;
}

QStringList linksTouching(const QList<LinkedViaCircle> &circles, const CopperArea &plane) {
    QStringList links;
    const QPainterPath copper = planeCopper(plane);
    if (copper.isEmpty())
        return links;
    const QRectF copperBox = copper.controlPointRect();
    const bool anyNear = std::any_of(circles.cbegin(), circles.cend(), [&copperBox](const LinkedViaCircle &via) {
        return !controlBoxesApart(copperBox, via.box);
    });
    if (!anyNear)
        return links;
    // Most VIAs lie well inside the copper or well inside a cut-out: with no copper edge anywhere near the circle,
    // the painter path's answer is whether the circle's first point lies in the copper. Only circles near an edge
    // need the painter path's own intersection. The circles are tested side by side, those near an edge once the
    // copper's subpaths are made, and their links are taken in list order. A large plane's subpaths, which some
    // circle near an edge nearly always needs, are made beside its edge index (both only read the path).
    std::optional<Subpaths> subpaths;
    std::optional<CopperGeometry::RegionIndex> madeIndex;
    if (copper.elementCount() >= kElementsWithSubpathsAhead) {
        SideBySide::forEach(2, [&](qsizetype part) {
            if (part == 0)
                madeIndex.emplace(CopperGeometry::regionFromPath(copper, 0.01));
            else
                subpaths.emplace(subpathsOf(copper));
        });
    } else {
        madeIndex.emplace(CopperGeometry::regionFromPath(copper, 0.01));
    }
    const CopperGeometry::RegionIndex &index = *madeIndex;
    enum : char { Apart, Outside, Inside, EdgeNear };
    std::vector<char> state(size_t(circles.size()), Apart);
    const qsizetype runs = (circles.size() + kViasPerRun - 1) / kViasPerRun;
    const auto testRun = [&](qsizetype run) {
        std::vector<std::pair<QPointF, QPointF>> edges;
        for (qsizetype k = run * kViasPerRun; k < std::min(circles.size(), (run + 1) * kViasPerRun); ++k) {
            const LinkedViaCircle &via = circles.at(k);
            if (controlBoxesApart(copperBox, via.box))
                continue;
            const QPointF &center = via.center;
            const double reach = via.reach;
            edges.clear();
            index.edgesNear(QRectF(center, center).adjusted(-reach, -reach, reach, reach), edges);
            const auto near = [&](double within) {
                return std::any_of(edges.cbegin(), edges.cend(), [&](const auto &edge) {
                    return pointSegmentDistance(center, edge.first, edge.second) <= within;
                });
            };
            // An edge within reach of the control points may still stay clear of the curves, which the tight reach
            // bounds (the painter path's intersection is by far the dearest test).
            const bool edgeNear = near(reach) && near(tightReach(via));
            const QPainterPath::Element start = via.circle.elementAt(0);
            state[size_t(k)] = edgeNear ? EdgeNear : index.containsPoint(QPointF(start.x, start.y)) ? Inside : Outside;
        }
    };
    SideBySide::forEach(runs, testRun);
    QList<qsizetype> edgeNear;
    for (qsizetype k = 0; k < circles.size(); ++k) {
        if (state[size_t(k)] == EdgeNear)
            edgeNear.append(k);
    }
    if (!edgeNear.isEmpty()) {
        if (!subpaths)
            subpaths.emplace(subpathsOf(copper));
        SideBySide::forEach(edgeNear.size(), [&](qsizetype e) {
            const qsizetype k = edgeNear.at(e);
            const LinkedViaCircle &via = circles.at(k);
            state[size_t(k)] = circleTouches(*subpaths, via.circle, via.box) ? Inside : Outside;
        });
    }
    for (qsizetype k = 0; k < circles.size(); ++k) {
        if (state[size_t(k)] == Inside)
            links.append(circles.at(k).link);
    }
    return links;
}

} // namespace

QStringList linksTouchingPlane(const ProjectImage &layer, const CopperArea &plane) {
    return linksTouching(linkedViaCircles(layer), plane);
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
    // The circles of each layer's VIAs are made once for all the planes of the layer.
    QList<const ProjectImage *> planeLayers;
    QList<std::pair<qsizetype, const CopperArea *>> planes; // index in planeLayers, plane
    for (const ProjectImage &layer : project.layers()) {
        for (const CopperArea &area : layer.copperAreas()) {
            if (!isGndPlane(area))
                continue;
            if (planeLayers.isEmpty() || planeLayers.constLast() != &layer)
                planeLayers.append(&layer);
            planes.append({planeLayers.size() - 1, &area});
        }
    }
    const std::function<QList<LinkedViaCircle>(const ProjectImage *)> circlesOf = [](const ProjectImage *layer) {
        return linkedViaCircles(*layer);
    };
    const QList<QList<LinkedViaCircle>> circles = Workers::blockingMapped(planeLayers, circlesOf);
    // The planes side by side, the largest first: a pool busy with the rest of the export takes them up as its
    // threads come free, rather than leaving them all to this thread one after another, the largest last.
    std::vector<qsizetype> weights(size_t(planes.size()));
    for (qsizetype p = 0; p < planes.size(); ++p)
        weights[size_t(p)] = planeCopper(*planes.at(p).second).elementCount();
    std::vector<qsizetype> order(size_t(planes.size()));
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(),
                     [&weights](qsizetype a, qsizetype b) { return weights[size_t(a)] > weights[size_t(b)]; });
    QList<QStringList> links(planes.size());
    SideBySide::forEach(planes.size(), [&](qsizetype t) {
        const qsizetype p = order[size_t(t)];
        links[p] = linksTouching(circles.at(planes.at(p).first), *planes.at(p).second);
    });
    return links;
}

namespace {

// What the naming asks of each network, once per network rather than once per primitive.
struct NetworkNaming {
    bool omitted = false;
    QString manual;
};

} // namespace

struct ExportNetNames::Data {
    explicit Data(const CADProject &project) : index(project.electricalConnections()) {}
    NetworkIndex index;
    QSet<QString> gndTouchingLinks;
    QHash<QString, QString> confirmedLinkNets;
    QList<NetworkNaming> networkNamings;
    QStringList notes;
    QString error;
    bool ok = false;
};

namespace {

// The networks named GND, the manual names and their conflicts, and the confirmed nets of through VIAs.
bool findNetNames(ExportNetNames::Data &data, const CADProject &project, const QList<QStringList> *planeLinks) {
    const NetworkIndex &index = data.index;
    const auto networksOf = [&](const QString &type, const QString &layerId, const QString &objectId) {
        return index.networksOf(type, layerId, objectId);
    };

    const QList<QStringList> foundLinks = planeLinks ? QList<QStringList>() : groundPlaneLinks(project);
    const QList<QStringList> &links = planeLinks ? *planeLinks : foundLinks;
    QSet<QString> gndNetworks;
    QSet<QString> &gndTouchingLinks = data.gndTouchingLinks;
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
    run.notes = &data.notes;
    run.error = &data.error;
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

    QHash<QString, QString> &confirmedLinkNets = data.confirmedLinkNets;
    for (const ViaLinking::Link &link : project.viaLinks()) {
        if (!link.through_stack || link.through_stack->confirmed_net.isEmpty())
            continue;
        confirmedLinkNets.insert(link.id, link.through_stack->confirmed_net);
        if (!checkManualNetConflicts(run, networksOf(kVia, QString(), link.id), link.through_stack->confirmed_net))
            return false;
    }

    QList<NetworkNaming> &networkNamings = data.networkNamings;
    networkNamings.resize(index.networkCount());
    for (qsizetype number = 0; number < index.networkCount(); ++number) {
        const QString &network = index.network(number);
        networkNamings[number].omitted = run.omittedNetworks.contains(network);
        networkNamings[number].manual = run.manualNames.value(network);
    }
    return true;
}

} // namespace

ExportNetNames::ExportNetNames(const CADProject &project, const QList<QStringList> *planeLinks)
    : d(std::make_unique<Data>(project)) {
    d->ok = findNetNames(*d, project, planeLinks);
}

ExportNetNames::~ExportNetNames() = default;

bool ExportNetNames::ok() const {
    return d->ok;
}

const QString &ExportNetNames::error() const {
    return d->error;
}

const QStringList &ExportNetNames::notes() const {
    return d->notes;
}

QStringList ExportNetNames::nameLayers(const QList<Layer *> &layers, const QStringList &layerIds) const {
    const NetworkIndex &index = d->index;
    const QSet<QString> &gndTouchingLinks = d->gndTouchingLinks;
    const QHash<QString, QString> &confirmedLinkNets = d->confirmedLinkNets;
    const QList<NetworkNaming> &networkNamings = d->networkNamings;

    // The layers are named side by side; the first failure in layer order is the one reported.
    const QString netName = QStringLiteral("NetName");
    const QString componentPad = QStringLiteral("COMPONENT_PAD");
    const QString noText;
    const auto nameRange = [&](Layer &layer, const QString &layerId, qsizetype begin, qsizetype end) -> QString {
        for (qsizetype i = begin; i < end; ++i) {
            Primitive &primitive = layer.primitives[i];
            const NamingAttributes attributes = namingAttributes(primitive.attributes);
            const QString &objectType = attributes.objectType ? *attributes.objectType : noText;
            const QString &type = objectType == QLatin1String("FOOTPRINT_PAD") ? componentPad : objectType;
            const QString &link = attributes.link ? *attributes.link : noText;
            const bool via = type == kVia;
            const ObjectNetworks *networks = nullptr;
            if (via && !link.isEmpty())
                networks = &index.of(kVia, QStringView(), link);
            if (!networks || networks->isEmpty())
                networks = &index.of(type, layerId, primitive.sourceObjectId);
            if (networks->size() > 1)
                return QStringLiteral("CAD object '") + primitive.sourceObjectId +
                       QStringLiteral("' belongs to multiple electrical networks.");
            const NetworkNaming *naming = networks->first >= 0 ? &networkNamings.at(networks->first) : nullptr;
            const QString &network = naming ? index.network(networks->first) : noText;
            if (type == QLatin1String("GND_ANTIPAD") || type == QLatin1String("COPPER_CLEARANCE") ||
                (naming && naming->omitted)) {
                if (attributes.netName)
                    primitive.attributes.remove(netName);
                continue;
            }

            QString candidate = attributes.netName ? *attributes.netName : QString();
            if (via) {
                const auto confirmed = confirmedLinkNets.constFind(link);
                if (confirmed != confirmedLinkNets.cend())
                    candidate = *confirmed;
                else if (gndTouchingLinks.contains(link))
                    candidate = kGnd;
            }
            if (naming) {
                const QString &manual = naming->manual;
                if (!manual.isEmpty() && !candidate.isEmpty() && manual != candidate)
                    return QStringLiteral("Conflicting named copper in export: ") + primitive.sourceObjectId;
                if (candidate.isEmpty())
                    candidate = manual.isEmpty() ? network : manual;
            }
            if (!candidate.isEmpty() && !(attributes.netName && *attributes.netName == candidate))
                primitive.attributes.insert(netName, candidate);
        }
        return QString();
    };
    // Runs of primitives of every layer are named side by side (a layer's primitives are named independently of
    // one another); each layer's first failure in list order is the one kept.
    struct Naming {
        Layer *layer = nullptr;
        QString layerId;
        qsizetype begin = 0;
        qsizetype end = 0;
        QString failure;
    };
    QList<Naming> namings;
    for (qsizetype l = 0; l < layers.size(); ++l) {
        Layer &layer = *layers.at(l);
        layer.primitives.detach();
        for (qsizetype begin = 0; begin < layer.primitives.size(); begin += kPrimitivesPerNaming)
            namings.append(Naming{&layer, layerIds.at(l), begin,
                                  std::min(layer.primitives.size(), begin + kPrimitivesPerNaming), QString()});
    }
    Workers::blockingMap(namings, [&nameRange](Naming &naming) {
        naming.failure = nameRange(*naming.layer, naming.layerId, naming.begin, naming.end);
    });
    QStringList failures;
    qsizetype next = 0;
    for (qsizetype l = 0; l < layers.size(); ++l) {
        QString failure;
        for (; next < namings.size() && namings.at(next).layer == layers.at(l); ++next) {
            if (failure.isEmpty())
                failure = namings.at(next).failure;
        }
        failures.append(failure);
    }
    return failures;
}

bool ExportNetNames::name(Document &document, QString *error) const {
    QList<Layer *> layers;
    QStringList layerIds;
    for (Layer &layer : document.layers) {
        layers.append(&layer);
        layerIds.append(layer.attributes.value(QStringLiteral("SourceLayerId")));
    }
    for (const QString &failure : nameLayers(layers, layerIds)) {
        if (!failure.isEmpty())
            return fail(error, failure);
    }
    return true;
}

bool assignExportNets(const CADProject &project, Document &document, QStringList &notes, QString *error,
                      const QList<QStringList> *planeLinks) {
    const ExportNetNames names(project, planeLinks);
    notes.append(names.notes());
    if (!names.ok())
        return fail(error, names.error());
    return names.name(document, error);
}

} // namespace Gerber
