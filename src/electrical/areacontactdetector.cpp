#include "areacontactdetector.h"

#include "areacontacts.h"
#include "commonvias.h"
#include "connectionmodel.h"
#include "contactgeometry.h"
#include "contactplane.h"
#include "footprintpadpixels.h"
#include "layerislands.h"
#include "objectidentity.h"
#include "rebuildpass.h"
#include "shapecontact.h"
#include "smdpadtool.h"
#include "uniformgrid.h"

#include <QHash>

#include <vector>

namespace Electrical {

namespace {

// An object an island may touch: its outline, the outline's box, and how a record names it.
struct ContactObject {
    QString kind;
    QString type;
    QString layerId;
    QString objectId;
    QString terminal;
    QPainterPath outline;
    QRectF box;
};

QList<ContactObject> contactObjects(const ProjectImage &layer, const QSet<QString> &commonKeys,
                                    const QList<ComponentLibrary::ComponentInstance> &instances) {
    QList<ContactObject> objects;
    for (const CADPad &pad : layer.pads()) {
        if (pad.id.isEmpty())
            continue;
        const QPainterPath outline = smdPadOutlinePath(layer, pad);
        objects.append(
            {kKindCopperAreaPad, kObjectPad, layer.id(), pad.id, kTerminalBody, outline, outline.boundingRect()});
    }
    for (const CADVia &via : layer.vias()) {
        if (via.id.isEmpty() && via.inter_layer_link_id.isEmpty())
            continue;
        const ViaEnd end = viaEndOf(layer, via, commonKeys);
        const QPainterPath outline = viaContactOutline(layer, via);
        objects.append({kKindCopperAreaVia, kObjectVia, end.layerId, end.objectId, kTerminalBody, outline,
                        outline.boundingRect()});
    }
    if (!(layer.millimetersPerPixel() > 0.0))
        return objects;
    for (const ComponentLibrary::ComponentInstance &instance : instances) {
        if (instance.layer_id != layer.id())
            continue;
        for (const ComponentLibrary::FootprintPad &pad : instance.definition_snapshot.footprint.pads) {
            const QPainterPath outline = footprintPadOutlinePx(layer, instance, pad);
            if (outline.isEmpty())
                continue;
            const QString padId = makeComponentPadId(instance.id, pad.id);
            objects.append({kKindCopperAreaComponentPad, kObjectComponentPad, layer.id(), padId,
                            pad.pin_number.isEmpty() ? padId : pad.pin_number, outline, outline.boundingRect()});
        }
    }
    return objects;
}

} // namespace

bool islandTouchesObject(const QPainterPath &island, double reach, const QPainterPath &outline) {
    ShapeContactTarget shape(island);
    return shape.touchesObject(outline, outline.boundingRect(), reach);
}

ElectricalConnection makeAreaConnection(const ProjectImage &layer, const KeyedPath &island, const QString &kind,
                                        const QString &secondType, const QString &secondLayerId,
                                        const QString &secondObjectId, const QString &secondTerminal) {
    ElectricalConnection c;
    c.id = connectionIdFor({kind, layer.id(), island.key, secondLayerId, secondObjectId});
    c.kind = kind;
    c.first_object_type = kObjectCopperArea;
    c.first_layer_id = layer.id();
    c.first_object_id = island.key;
    c.first_terminal = kTerminalBody;
    c.second_object_type = secondType;
    c.second_layer_id = secondLayerId;
    c.second_object_id = secondObjectId;
    c.second_terminal = secondTerminal;
    return c;
}

AreaContactStats detectAreaContacts(CADProject &project, double tolerance, RebuildPass *pass) {
    AreaContactStats stats;
    CopperIslandCache ownCache;
    CopperIslandCache &cache = pass ? pass->islands : ownCache;
    const QSet<QString> commonKeys = commonViaKeys(project.layers()).keys;
    ConnectionCollector found;

    for (const ProjectImage &layer : project.layers()) {
        if (layer.layerKind() != QLatin1String("CAD"))
            continue;
        const double tol = tolerance >= 0.0 ? tolerance : defaultContactTolerance(layer);
        const double reach = tol > 0.0 ? tol : 0.0;
        const QList<CopperArea> &areas = layer.copperAreas();

        // Islands by area id (the area's position in the list); of two areas with one id the later one's.
        QHash<QString, qsizetype> islandsOf;
        for (qsizetype i = 0; i < areas.size(); ++i) {
            if (isContactArea(areas.at(i)))
                islandsOf.insert(areas.at(i).id, i);
        }
        if (islandsOf.isEmpty())
            continue;

        // Every island once, for the area-to-area pairs: an island meets only islands whose boxes meet its own.
        struct IslandRef {
            QString areaId;
            const KeyedPath *island;
        };
        QList<IslandRef> allIslands;
        QList<QRectF> islandBoxes;
        for (auto it = islandsOf.cbegin(); it != islandsOf.cend(); ++it) {
            for (const KeyedPath &island : cache.islands(layer, it.value())) {
                allIslands.append({it.key(), &island});
                islandBoxes.append(island.path.boundingRect());
            }
        }
        const UniformGrid islandGrid(islandBoxes);

        const QList<ContactObject> objects = contactObjects(layer, commonKeys, project.componentInstances());
        QList<QRectF> boxes;
        boxes.reserve(objects.size());
        for (const ContactObject &object : objects)
            boxes.append(object.box);
        const UniformGrid grid(boxes);

        for (const CopperArea &a : areas) {
            if (!isContactArea(a))
                continue;
            ++stats.areas;
            const qsizetype aIndex = islandsOf.value(a.id);
            const KeyedPathList &aIslands = cache.islands(layer, aIndex);
            for (qsizetype ai = 0; ai < aIslands.size(); ++ai) {
                const KeyedPath &island = aIslands.at(ai);
                // Each pair of areas once, from the area with the smaller id; never an area with itself.
                const QRectF box = island.path.boundingRect();
                const double margin = 1e-9 + gridSearchSlack(box);
                for (const int k : islandGrid.candidates(box.adjusted(-margin, -margin, margin, margin))) {
                    const IslandRef &other = allIslands.at(k);
                    if (other.areaId > a.id && areaPathsShareCopper(island.path, other.island->path) &&
                        found.add(makeAreaConnection(layer, island, kKindCopperAreaArea, kObjectCopperArea, layer.id(),
                                                     other.island->key)))
                        ++stats.areaAreaContacts;
                }

                ShapeContactTarget &shape = cache.target(layer, aIndex, ai);
                const QRectF near = shape.box().adjusted(-reach, -reach, reach, reach);
                const double slack = gridSearchSlack(near);
                for (const int k : grid.candidates(near.adjusted(-slack, -slack, slack, slack))) {
                    const ContactObject &object = objects.at(k);
                    if (!shape.touchesObject(object.outline, object.box, reach))
                        continue;
                    if (!found.add(makeAreaConnection(layer, island, object.kind, object.type, object.layerId,
                                                      object.objectId, object.terminal)))
                        continue;
                    if (object.kind == kKindCopperAreaPad)
                        ++stats.padContacts;
                    else if (object.kind == kKindCopperAreaVia)
                        ++stats.viaContacts;
                    else
                        ++stats.componentPadContacts;
                }
            }
        }
    }

    found.sortById();
    const QStringList kinds = {kKindCopperAreaPad, kKindCopperAreaVia, kKindCopperAreaArea,
                               kKindCopperAreaComponentPad};
    const ConnectionReplacement replaced = replaceFoundConnections(project, pass, kinds, found.records());
    stats.networks = replaced.networks;
    stats.changed = replaced.changed;
    return stats;
}

} // namespace Electrical
