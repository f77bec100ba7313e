#include "passageclearance.h"

#include "coppercontacts.h"
#include "smdpadtool.h"
#include "throughviamodel.h"
#include "uniformgrid.h"

#include <QHash>

#include <cmath>

namespace ViaStack {

namespace {

constexpr qsizetype kMaximumConflictLines = 30;

// Edges included, so that a path whose box only touches the disc's box is still examined exactly.
bool boxesMeet(const QRectF &a, const QRectF &b) {
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
}

void appendShape(QList<CopperShape> &shapes, const ProjectImage &layer, const QString &objectId, const QString &linkId,
                 const QPainterPath &path) {
    if (!path.isEmpty())
        shapes.append(CopperShape{layer.id(), objectId, linkId, path});
}

// A footprint pad placed exactly as connectivity and the copper fill place it: board millimetres through the
// component's placement, then the layer's millimetre mapping, element by element (curves stay exact under it).
QPainterPath footprintPadPixelPath(const ProjectImage &layer, const ComponentLibrary::ComponentInstance &instance,
                                   const ComponentLibrary::FootprintPad &pad) {
    QPainterPath path = footprintPadCopperPath(instance, pad);
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const QPointF pixel = layer.mapMillimetersToPixel(QPointF(e.x, e.y));
        path.setElementPositionAt(i, pixel.x(), pixel.y());
    }
    return path;
}

// The shapes of one layer with a grid over their boxes, built when the layer is first examined.
struct LayerShapes {
    QList<int> shapes; // indices into the geometry, in geometry order
    UniformGrid grid;
};

LayerShapes indexLayerShapes(const QList<CopperShape> &geometry, const QString &layerId) {
    QList<int> shapes;
    QList<QRectF> boxes;
    for (int i = 0; i < geometry.size(); ++i) {
        if (geometry.at(i).layerId != layerId)
            continue;
        shapes.append(i);
        boxes.append(geometry.at(i).path.boundingRect());
    }
    return LayerShapes{shapes, UniformGrid(boxes)};
}

// The reference centre of a link: its reference VIA in the change's after state (the latest), else on the
// reference layer as the project holds it.
std::optional<QPointF> referenceCentre(const ProjectImage &reference, const ViaLinking::Link &link,
                                       const ThroughViaChange &change) {
    for (qsizetype e = change.after.layers.size() - 1; e >= 0; --e) {
        const LayerVias &entry = change.after.layers.at(e);
        if (entry.layerId != reference.id())
            continue;
        for (qsizetype v = entry.vias.size() - 1; v >= 0; --v) {
            if (entry.vias.at(v).id == link.master_via_id)
                return viaCentre(entry.vias.at(v));
        }
    }
    const QList<CADVia> &vias = reference.vias();
    for (qsizetype v = vias.size() - 1; v >= 0; --v) {
        if (vias.at(v).id == link.master_via_id)
            return viaCentre(vias.at(v));
    }
    return std::nullopt;
}

} // namespace

QList<CopperShape> layerCopperGeometry(const QList<ProjectImage> &layers,
                                       const QList<ComponentLibrary::ComponentInstance> *instances) {
    QList<CopperShape> shapes;
    for (const ProjectImage &layer : layers) {
        if (layer.layerKind() != QLatin1String("CAD") || layer.gerberLayerType() != QLatin1String("COPPER") ||
            !(layer.millimetersPerPixel() > 0.0))
            continue;
        for (const CADTrace &trace : layer.traces()) {
            if (trace.unfinished || trace.points.size() < 2)
                continue;
            appendShape(shapes, layer, trace.id, QString(), traceStrokePath(layer, trace));
        }
        for (const CADPad &pad : layer.pads())
            appendShape(shapes, layer, pad.id, QString(), smdPadOutlinePath(layer, pad));
        for (const CopperArea &area : layer.copperAreas()) {
            if (!area.ground_plane)
                appendShape(shapes, layer, area.id, QString(), copperAreaPath(area));
        }
        const QTransform undoCalibration = layer.directionalCalibrationTransform().inverted();
        for (const CADVia &via : layer.vias()) {
            QPainterPath circle;
            circle.addEllipse(QPointF(0.0, 0.0), via.radius_px, via.radius_px);
            const QPointF centre = viaCentre(via);
            appendShape(shapes, layer, via.id, via.inter_layer_link_id,
                        (undoCalibration * QTransform::fromTranslate(centre.x(), centre.y())).map(circle));
        }
        if (!instances)
            continue;
        for (const ComponentLibrary::ComponentInstance &instance : *instances) {
            if (instance.layer_id != layer.id())
                continue;
            for (const ComponentLibrary::FootprintPad &pad : instance.definition_snapshot.footprint.pads)
                appendShape(shapes, layer, instance.reference_designator + QLatin1Char(':') + pad.pin_number, QString(),
                            footprintPadPixelPath(layer, instance, pad));
        }
    }
    return shapes;
}

QStringList checkPassageClearance(const QList<ProjectImage> &layers, const ThroughViaChange &change,
                                  const QList<CopperShape> &geometry) {
    if (!change.error.isEmpty())
        return {change.error};
    QHash<QString, const ProjectImage *> layersById;
    for (const ProjectImage &layer : layers) {
        if (!layersById.contains(layer.id()))
            layersById.insert(layer.id(), &layer);
    }
    QHash<QString, LayerShapes> shapesByLayer;
    QStringList result;
    const QString note = QStringLiteral("Показаны первые 30 конфликтов.");

    for (const LinkState &state : change.after.links) {
        if (!state.link || !state.link->through_stack)
            continue;
        const ViaLinking::Link &link = *state.link;
        const ProjectImage *reference = layersById.value(link.master_layer_id);
        const std::optional<QPointF> centre = reference ? referenceCentre(*reference, link, change) : std::nullopt;
        if (!centre) {
            result.append(QStringLiteral("Нет опорного центра VIA для проверки зазора."));
            continue;
        }
        for (const ThroughViaStackLayer &entry : link.through_stack->layers) {
            if (entry.mode != ThroughViaStackLayer::Passage)
                continue;
            const ProjectImage *passage = layersById.value(entry.layer_id);
            bool invertible = false;
            const QTransform passageInverse =
                passage ? passage->synchronizationTransform().inverted(&invertible) : QTransform();
            if (!passage || !invertible || !(passage->millimetersPerPixel() > 0.0)) {
                result.append(QStringLiteral("Некорректный слой прохода: ") + entry.layer_id);
                continue;
            }
            const QPointF passageCentre = passageInverse.map(reference->synchronizationTransform().map(*centre));
            const double radius = (link.finished_drill_diameter_mm / 2.0 + link.through_stack->passage_clearance_mm) /
                                  passage->millimetersPerPixel();
            QPainterPath disc;
            disc.addEllipse(QPointF(0.0, 0.0), radius, radius);
            disc = (passage->directionalCalibrationTransform().inverted() *
                    QTransform::fromTranslate(passageCentre.x(), passageCentre.y()))
                       .map(disc);
            const QRectF discBox = disc.boundingRect();

            auto layerShapes = shapesByLayer.find(entry.layer_id);
            if (layerShapes == shapesByLayer.end())
                layerShapes = shapesByLayer.insert(entry.layer_id, indexLayerShapes(geometry, entry.layer_id));
            const auto examined = [&](int shape) { return geometry.at(shape).linkId != link.id; };
            if (result.size() >= kMaximumConflictLines) {
                // The plain loop stops at the first shape it examines on this layer.
                for (int shape : std::as_const(layerShapes->shapes)) {
                    if (examined(shape)) {
                        result.append(note);
                        return result;
                    }
                }
                continue;
            }
            // The grid only narrows the search; the shapes come in geometry order, as in the plain loop.
            for (int local : layerShapes->grid.candidates(discBox)) {
                const int shape = layerShapes->shapes.at(local);
                if (!examined(shape))
                    continue;
                const QPainterPath &path = geometry.at(shape).path;
                if (!boxesMeet(discBox, path.boundingRect()))
                    continue;
                if (disc.intersects(path) || path.contains(passageCentre)) {
                    result.append(QStringLiteral("%1 [%2]: проход VIA пересекает медь %3 или её зазор (%4 мм).")
                                      .arg(passage->name(), passage->id(), geometry.at(shape).objectId,
                                           QString::number(link.through_stack->passage_clearance_mm, 'g', 6)));
                    if (result.size() >= kMaximumConflictLines) {
                        result.append(note);
                        return result;
                    }
                }
            }
        }
    }
    return result;
}

} // namespace ViaStack
