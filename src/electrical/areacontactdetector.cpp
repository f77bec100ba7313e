#include "areacontactdetector.h"

#include "areacontacts.h"
#include "commonvias.h"
#include "connectionmodel.h"
#include "contactgeometry.h"
#include "contactplane.h"
#include "copperlayerhelpers.h"
#include "detectorscans.h"
#include "footprintpadpixels.h"
#include "layerfootprintpads.h"
#include "layerislands.h"
#include "objectidentity.h"
#include "rebuildpass.h"
#include "shapecontact.h"
#include "smdpadtool.h"
#include "uniformgrid.h"

#include <QHash>

#include <algorithm>
#include <optional>
#include <vector>

namespace Electrical {

namespace {

// An object an island may touch: its outline, the outline's box, and how a record names it. A VIA keeps only the
// circle its radius shares with the layer's other VIAs and its centre: its outline is that circle moved there, made
// again by each test that reads it (exactly viaContactOutline), so that a board's VIAs do not each hold a path.
struct ContactObject {
    ConnectionKind kind;
    ObjectKind type;
    QString layerId;
    QString objectId;
    QString terminal;
    QPainterPath outline;          // a pad's outline; a VIA's circle about the origin
    QRectF box;                    // of the outline where it lies
    std::optional<QPointF> centre; // a VIA's

    bool touchedBy(ShapeContactTarget &shape, double reach) const {
        if (!centre)
            return shape.touchesObject(outline, box, reach);
        return shape.touchesObject(outline.translated(*centre), box, reach);
    }
};

QList<ContactObject> contactObjects(const ProjectImage &layer, const QSet<QString> &commonKeys,
                                    const QList<ComponentLibrary::ComponentInstance> &instances, bool holdPads) {
    QList<ContactObject> objects;
    objects.reserve(layer.pads().size() + layer.vias().size());
    for (const CADPad &pad : layer.pads()) {
        if (pad.id.isEmpty())
            continue;
        const QPainterPath outline = smdPadOutlinePath(layer, pad);
        // Warm the path's cached bounds now: threads share it afterwards.
        outline.controlPointRect();
        objects.append({ConnectionKind::CopperAreaPad, ObjectKind::Pad, layer.id(), pad.id, kTerminalBody, outline,
                        outline.boundingRect(), std::nullopt});
    }
    QHash<double, QPainterPath> circles; // by contact radius
    for (const CADVia &via : layer.vias()) {
        if (via.id.isEmpty() && via.inter_layer_link_id.isEmpty())
            continue;
        const ViaEnd end = viaEndOf(layer, via, commonKeys);
        const double radius = viaContactRadius(via);
        auto circle = circles.find(radius);
        if (circle == circles.end()) {
            circle = circles.insert(radius, viaContactCircle(layer, via));
            circle->controlPointRect();
        }
        objects.append({ConnectionKind::CopperAreaVia, ObjectKind::Via, end.layerId, end.objectId, kTerminalBody,
                        *circle, viaContactOutline(layer, via).boundingRect(), viaCentre(via)});
    }
    if (!(layer.millimetersPerPixel() > 0.0) || instances.isEmpty())
        return objects;
    const std::shared_ptr<const LayerFootprintPads> placed = footprintPadsOf(layer, instances, holdPads);
    objects.reserve(objects.size() + placed->outlined().size());
    for (const int k : placed->outlined()) {
        const PlacedFootprintPad &pad = placed->pads()[size_t(k)];
        objects.append({ConnectionKind::CopperAreaComponentPad, ObjectKind::ComponentPad, layer.id(), pad.padId,
                        pad.pinNumber.isEmpty() ? pad.padId : pad.pinNumber, pad.outline, pad.outlineBox,
                        std::nullopt});
    }
    return objects;
}

} // namespace

bool islandTouchesObject(const QPainterPath &island, double reach, const QPainterPath &outline) {
    ShapeContactTarget shape(island);
    return shape.touchesObject(outline, outline.boundingRect(), reach);
}

ElectricalConnection makeAreaConnection(const QString &layerId, const QString &islandKey, ConnectionKind kind,
                                        ObjectKind secondType, const QString &secondLayerId,
                                        const QString &secondObjectId, const QString &secondTerminal) {
    ElectricalConnection c;
    c.id = connectionIdFor({connectionKindText(kind), layerId, islandKey, secondLayerId, secondObjectId});
    c.kind = kind;
    c.first.kind = ObjectKind::CopperArea;
    c.first.layerId = layerId;
    c.first.objectId = islandKey;
    c.first_terminal = kTerminalBody;
    c.second.kind = secondType;
    c.second.layerId = secondLayerId;
    c.second.objectId = secondObjectId;
    c.second_terminal = secondTerminal;
    return c;
}

ElectricalConnection makeAreaConnection(const ProjectImage &layer, const KeyedPath &island, ConnectionKind kind,
                                        ObjectKind secondType, const QString &secondLayerId,
                                        const QString &secondObjectId, const QString &secondTerminal) {
    return makeAreaConnection(layer.id(), island.key, kind, secondType, secondLayerId, secondObjectId, secondTerminal);
}

namespace {

class AreaContactScan : public LayerScan {
public:
    AreaContactScan(const ProjectImage &layer, const ScanInputs &inputs, std::shared_ptr<const LayerIslands> islands)
        : m_layerId(layer.id()), m_layerIslands(std::move(islands)), m_areaPairWanted(inputs.areaPairWanted) {
        const double tol = inputs.tolerance >= 0.0 ? inputs.tolerance : defaultContactTolerance(layer);
        m_reach = tol > 0.0 ? tol : 0.0;
        const QList<CopperArea> &areas = layer.copperAreas();
        // Whether an area takes part, as its split said (an outline's check reads every edge of it).
        const bool splitHere = m_layerIslands && m_layerIslands->byArea.size() == size_t(areas.size());
        const auto contactArea = [&](qsizetype i) {
            return splitHere ? m_layerIslands->byArea[size_t(i)].contact : isContactArea(areas.at(i));
        };

        // Islands by area id (the area's position in the list); of two areas with one id the later one's.
        QHash<QString, qsizetype> islandsOf;
        for (qsizetype i = 0; i < areas.size(); ++i) {
            if (contactArea(i))
                islandsOf.insert(areas.at(i).id, i);
        }
        if (islandsOf.isEmpty())
            return;

        // Every island once, for the area-to-area pairs: an island meets only islands whose boxes meet its own.
        QList<QRectF> islandBoxes;
        for (qsizetype i = 0; i < areas.size(); ++i) {
            if (!contactArea(i) || islandsOf.value(areas.at(i).id) != i)
                continue;
            const LayerIslands::Area &entry = m_layerIslands->byArea[size_t(i)];
            for (qsizetype k = 0; k < entry.islands.size(); ++k) {
                m_allIslands.append(
                    {areas.at(i).id, &entry.islands, k, entry.targets[size_t(k)].get(), entry.boxes.at(k)});
                islandBoxes.append(entry.boxes.at(k));
            }
        }
        m_islandGrid.emplace(islandBoxes);

        m_objects = contactObjects(layer, inputs.commonViaKeys, inputs.instances ? *inputs.instances : m_noInstances,
                                   inputs.holdFootprintPads);
        QList<QRectF> boxes;
        boxes.reserve(m_objects.size());
        for (const ContactObject &object : std::as_const(m_objects))
            boxes.append(object.box);
        m_grid.emplace(boxes);

        // An island's work is split into probes, so that one large plane does not keep a single thread busy: one
        // per island its box meets (an area-to-area pair may be tested there), then runs of the objects near it.
        UniformGrid::Scratch scratch;
        for (qsizetype p = 0; p < areas.size(); ++p) {
            const CopperArea &a = areas.at(p);
            if (!contactArea(p))
                continue;
            const qsizetype aIndex = islandsOf.value(a.id);
            const LayerIslands::Area &entry = m_layerIslands->byArea[size_t(aIndex)];
            for (qsizetype ai = 0; ai < entry.islands.size(); ++ai) {
                const QRectF near = entry.targets[size_t(ai)]->box().adjusted(-m_reach, -m_reach, m_reach, m_reach);
                const double slack = gridSearchSlack(near);
                const int island = int(m_islands.size());
                const QRectF box = entry.boxes.at(ai);
                const double margin = 1e-9 + gridSearchSlack(box);
                for (const int k : m_islandGrid->candidates(box.adjusted(-margin, -margin, margin, margin), scratch))
                    m_probes.append({island, k, -1});
                m_islands.push_back(
                    {a.id, aIndex, ai, m_grid->candidates(near.adjusted(-slack, -slack, slack, slack), scratch)});
                const int candidates = int(m_islands.back().objects.size());
                for (int first = 0; first < candidates; first += kObjectsPerProbe)
                    m_probes.append({island, first, std::min(candidates, first + kObjectsPerProbe)});
            }
        }
    }

    int probeCount() const override { return int(m_probes.size()); }

    void run(int begin, int end, FoundRecords &found) const override {
        for (int p = begin; p < end; ++p) {
            const Probe &probe = m_probes.at(p);
            const IslandProbe &at = m_islands.at(size_t(probe.island));
            const LayerIslands::Area &entry = m_layerIslands->byArea[size_t(at.areaIndex)];
            const QString &key = entry.islands.key(at.islandIndex);
            ShapeContactTarget &shape = *entry.targets[size_t(at.islandIndex)];
            if (probe.last < 0) {
                // Each pair of areas once, from the area with the smaller id; never an area with itself.
                const IslandRef &other = m_allIslands.at(probe.first);
                const auto meet = [&] {
                    const IslandRef island{at.areaId, &entry.islands, at.islandIndex, &shape,
                                           entry.boxes.at(at.islandIndex)};
                    return islandsMeet(island, other) && areaPathsShareCopper(island.path(), other.path());
                };
                if (other.areaId > at.areaId && (!m_areaPairWanted || m_areaPairWanted(at.areaId, other.areaId)) &&
                    m_layerIslands->pairs->answer(&shape, other.target, m_reach, meet))
                    found.records.append(makeAreaConnection(m_layerId, key, ConnectionKind::CopperAreaArea,
                                                            ObjectKind::CopperArea, m_layerId, other.key()));
                continue;
            }

            for (int c = probe.first; c < probe.last; ++c) {
                const ContactObject &object = m_objects.at(at.objects.at(c));
                if (object.touchedBy(shape, m_reach))
                    found.records.append(makeAreaConnection(m_layerId, key, object.kind, object.type, object.layerId,
                                                            object.objectId, object.terminal));
            }
        }
    }

private:
    static constexpr int kObjectsPerProbe = 32;
    struct IslandRef {
        QString areaId;
        const CopperIslands *islands; // of its area
        qsizetype index;              // among them
        ShapeContactTarget *target;
        QRectF box;

        const QString &key() const { return islands->key(index); }
        QPainterPath path() const { return islands->path(index); }
        int elementCount() const { return islands->elementCount(index); }
    };

    // Whether two islands come within reach of each other at all, asked of the larger one's shape: the test of
    // shared copper converts both paths whole, and the boxes of one plane's large island meet those of all the
    // other plane's small islands, most of which lie apart from it (two planes over a board: hundreds of such
    // pairs, each converting the large island again).
    bool islandsMeet(const IslandRef &island, const IslandRef &other) const {
        const bool larger = island.elementCount() >= other.elementCount();
        return larger ? island.target->touchesObject(other.path(), other.box, m_reach + 1.0)
                      : other.target->touchesObject(island.path(), island.box, m_reach + 1.0);
    }
    // One island and the objects near it, in the grid's order.
    struct IslandProbe {
        QString areaId;
        qsizetype areaIndex;
        qsizetype islandIndex;
        QList<int> objects;
    };
    // A run [first, last) of an island's objects, or with `last` -1 the island numbered `first` in m_allIslands.
    struct Probe {
        int island;
        int first;
        int last;
    };
    std::vector<IslandProbe> m_islands;
    QString m_layerId;
    std::shared_ptr<const LayerIslands> m_layerIslands;
    std::function<bool(const QString &, const QString &)> m_areaPairWanted;
    double m_reach = 0.0;
    QList<IslandRef> m_allIslands;
    std::optional<UniformGrid> m_islandGrid;
    QList<ContactObject> m_objects;
    std::optional<UniformGrid> m_grid;
    QList<Probe> m_probes;
    const QList<ComponentLibrary::ComponentInstance> m_noInstances;
};

} // namespace

std::unique_ptr<LayerScan> areaContactScan(const ProjectImage &layer, const ScanInputs &inputs,
                                           std::shared_ptr<const LayerIslands> islands) {
    if (!isCopperCadLayer(layer))
        return nullptr;
    return std::make_unique<AreaContactScan>(layer, inputs, std::move(islands));
}

qint32 contactAreaCount(const QList<CopperArea> &areas) {
    return qint32(std::count_if(areas.cbegin(), areas.cend(), isContactArea));
}

void countAreaContact(const ElectricalConnection &record, AreaContactStats &stats) {
    if (record.kind == ConnectionKind::CopperAreaPad)
        ++stats.padContacts;
    else if (record.kind == ConnectionKind::CopperAreaVia)
        ++stats.viaContacts;
    else if (record.kind == ConnectionKind::CopperAreaArea)
        ++stats.areaAreaContacts;
    else
        ++stats.componentPadContacts;
}

AreaContactStats detectAreaContacts(CADProject &project, double tolerance, RebuildPass *pass) {
    AreaContactStats stats;
    CopperIslandCache ownCache;
    CopperIslandCache &cache = pass ? pass->islands : ownCache;
    ScanInputs inputs;
    inputs.tolerance = tolerance;
    inputs.commonViaKeys = commonViaKeys(std::as_const(project).layers()).keys;
    inputs.instances = &std::as_const(project).componentInstances();
    ConnectionCollector found;
    for (const ProjectImage &layer : std::as_const(project).layers()) {
        if (!isCopperCadLayer(layer))
            continue;
        stats.areas += contactAreaCount(layer.copperAreas());
        const std::unique_ptr<LayerScan> scan = areaContactScan(layer, inputs, cache.islandsOf(layer));
        FoundRecords records;
        scan->run(0, scan->probeCount(), records);
        collectFound(std::move(records), found, nullptr,
                     [&stats](const ElectricalConnection &record) { countAreaContact(record, stats); });
    }

    found.sortById();
    const QList<ConnectionKind> kinds = {ConnectionKind::CopperAreaPad, ConnectionKind::CopperAreaVia,
                                         ConnectionKind::CopperAreaArea, ConnectionKind::CopperAreaComponentPad};
    const ConnectionReplacement replaced = replaceFoundConnections(project, pass, kinds, found.records());
    stats.networks = replaced.networks;
    stats.changed = replaced.changed;
    return stats;
}

} // namespace Electrical
