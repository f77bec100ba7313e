#include "componentpaddetectors.h"

#include "commonvias.h"
#include "connectionmodel.h"
#include "contactgeometry.h"
#include "contactplane.h"
#include "footprintpadpixels.h"
#include "objectidentity.h"
#include "rebuildpass.h"
#include "shapecontact.h"
#include "uniformgrid.h"

#include <QMap>

#include <cmath>
#include <optional>
#include <vector>

namespace Electrical {

namespace {

bool isFootprintLayer(const ProjectImage &layer) {
    return layer.layerKind() == QLatin1String("CAD") && layer.millimetersPerPixel() > 0.0;
}

bool isUsableTrace(const CADTrace &trace) {
    return !trace.unfinished && !trace.id.isEmpty() && trace.points.size() >= 2;
}

// Edges included.
bool rectsMeet(const QRectF &a, const QRectF &b) {
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
}

// A common area greater than 0; rectangles that only share an edge do not overlap.
bool shareArea(const QRectF &a, const QRectF &b) {
    return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

// One footprint pad of the layer on the trace side: its box up front, its outline built on first need.
struct TracePadEntry {
    const ComponentLibrary::ComponentInstance *instance = nullptr;
    const ComponentLibrary::FootprintPad *pad = nullptr;
    QRectF box;
    QString padId;
    std::optional<ShapeContactTarget> outline; // in the contact plane
};

} // namespace

ElectricalConnection makeTraceComponentPadConnection(const QString &layerId, const QString &traceId,
                                                     const QString &terminal, const QString &componentPadId,
                                                     const QString &pinNumber) {
    ElectricalConnection c;
    c.id = connectionIdFor({kKindTraceComponentPad, layerId, traceId, terminal, componentPadId});
    c.kind = kKindTraceComponentPad;
    c.first_object_type = kObjectTrace;
    c.first_layer_id = layerId;
    c.first_object_id = traceId;
    c.first_terminal = terminal;
    c.second_object_type = kObjectComponentPad;
    c.second_layer_id = layerId;
    c.second_object_id = componentPadId;
    c.second_terminal = pinNumber;
    return c;
}

ElectricalConnection makeViaComponentPadConnection(const QString &viaLayerId, const QString &viaObjectId,
                                                   const QString &layerId, const QString &componentPadId,
                                                   const QString &pinNumber) {
    ElectricalConnection c;
    c.id = connectionIdFor({kKindViaComponentPad, viaLayerId, viaObjectId, layerId, componentPadId});
    c.kind = kKindViaComponentPad;
    c.first_object_type = kObjectVia;
    c.first_layer_id = viaLayerId;
    c.first_object_id = viaObjectId;
    c.first_terminal = kTerminalBody;
    c.second_object_type = kObjectComponentPad;
    c.second_layer_id = layerId;
    c.second_object_id = componentPadId;
    c.second_terminal = pinNumber.isEmpty() ? componentPadId : pinNumber;
    return c;
}

TraceComponentPadStats detectTraceComponentPad(CADProject &project, double tolerance, RebuildPass *pass) {
    TraceComponentPadStats stats;
    ConnectionCollector found;
    const QList<ComponentLibrary::ComponentInstance> &instances = project.componentInstances();

    for (const ProjectImage &layer : project.layers()) {
        if (!isFootprintLayer(layer))
            continue;
        const double tol = tolerance >= 0.0 ? tolerance : defaultContactTolerance(layer);
        const bool mapped = usesCalibratedPlane(layer);
        const ProjectImage plane = mapped ? calibratedPlaneLayer(layer) : layer;
        const QTransform matrix = layer.directionalCalibrationTransform();

        std::vector<TracePadEntry> entries;
        QList<QRectF> boxes;
        QList<int> entryOfBox;
        for (const ComponentLibrary::ComponentInstance &instance : instances) {
            if (instance.layer_id != layer.id())
                continue;
            const QList<ComponentLibrary::FootprintPad> &pads = instance.definition_snapshot.footprint.pads;
            stats.componentPads += qint32(pads.size());
            for (const ComponentLibrary::FootprintPad &pad : pads) {
                TracePadEntry entry;
                entry.instance = &instance;
                entry.pad = &pad;
                entry.box = footprintPadBoundsPx(layer, instance, pad);
                entry.padId = makeComponentPadId(instance.id, pad.id);
                // A pad that cannot be placed touches nothing.
                if (!entry.box.isEmpty()) {
                    boxes.append(entry.box);
                    entryOfBox.append(int(entries.size()));
                }
                entries.push_back(std::move(entry));
            }
        }
        if (boxes.isEmpty())
            continue;
        const UniformGrid grid(boxes);
        QList<int> everyBox;
        for (int k = 0; k < boxes.size(); ++k)
            everyBox.append(k);

        for (const CADTrace &trace : layer.traces()) {
            if (!isUsableTrace(trace))
                continue;
            const double margin = traceHalfWidthPx(layer, trace) + (tol > 0.0 ? tol : 0.0);
            const QRectF reach = traceBoundingRect(trace).adjusted(-margin, -margin, margin, margin);
            const bool finite = isFiniteBox(reach);
            std::optional<TraceContactProbe> probe;
            QMap<QString, int> padsAtTerminal;
            for (const int k : finite ? grid.candidates(reach) : everyBox) {
                TracePadEntry &entry = entries[size_t(entryOfBox.at(k))];
                if (finite && !rectsMeet(reach, entry.box))
                    continue;
                if (!traceSegmentBoxesTouch(trace, entry.box, margin))
                    continue;
                if (!entry.outline) {
                    const QPainterPath outline = footprintPadOutlinePx(layer, *entry.instance, *entry.pad);
                    entry.outline.emplace(mapped ? matrix.map(outline) : outline);
                }
                if (!probe)
                    probe.emplace(plane, mapped ? mapTraceToPlane(trace, matrix) : trace, tol);
                const TerminalContact contact = traceShapeTerminal(*probe, *entry.outline);
                if (!contact.found)
                    continue;
                if (found.add(makeTraceComponentPadConnection(layer.id(), trace.id, contact.terminal, entry.padId,
                                                              entry.pad->pin_number)))
                    ++padsAtTerminal[contact.terminal];
            }
            stats.ambiguousTerminals += ambiguousTerminals(padsAtTerminal);
        }
    }

    storeDetectedConnections(project, pass, {kKindTraceComponentPad}, found, stats);
    return stats;
}

ViaComponentPadStats detectViaComponentPad(CADProject &project, RebuildPass *pass) {
    ViaComponentPadStats stats;
    ConnectionCollector found;
    const QSet<QString> commonKeys = commonViaKeys(project.layers()).keys;
    const QList<ComponentLibrary::ComponentInstance> &instances = project.componentInstances();

    struct PadEntry {
        QString padId;
        QString pinNumber;
        QPainterPath outline;
        QRectF box;
    };
    for (const ProjectImage &layer : project.layers()) {
        if (!isFootprintLayer(layer))
            continue;
        std::vector<PadEntry> entries;
        QList<QRectF> boxes;
        for (const ComponentLibrary::ComponentInstance &instance : instances) {
            if (instance.layer_id != layer.id())
                continue;
            for (const ComponentLibrary::FootprintPad &pad : instance.definition_snapshot.footprint.pads) {
                const QPainterPath outline = footprintPadOutlinePx(layer, instance, pad);
                if (outline.isEmpty())
                    continue;
                entries.push_back(
                    {makeComponentPadId(instance.id, pad.id), pad.pin_number, outline, outline.boundingRect()});
                boxes.append(entries.back().box);
            }
        }
        if (entries.empty())
            continue;
        const UniformGrid grid(boxes);

        for (const CADVia &via : layer.vias()) {
            if (via.id.isEmpty() && via.inter_layer_link_id.isEmpty())
                continue;
            const QPainterPath outline = viaContactOutline(layer, via);
            if (outline.isEmpty())
                continue;
            const QRectF box = outline.boundingRect();
            const QPointF centre = viaCentre(via);
            const ViaEnd end = viaEndOf(layer, via, commonKeys);
            for (const int k : grid.candidates(box)) {
                const PadEntry &entry = entries[size_t(k)];
                if (!shareArea(box, entry.box))
                    continue;
                if (!(outline.intersects(entry.outline) || outline.contains(entry.box.center()) ||
                      entry.outline.contains(centre)))
                    continue;
                found.add(
                    makeViaComponentPadConnection(end.layerId, end.objectId, layer.id(), entry.padId, entry.pinNumber));
            }
        }
    }

    storeDetectedConnections(project, pass, {kKindViaComponentPad}, found, stats);
    return stats;
}

} // namespace Electrical
