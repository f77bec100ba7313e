#include "passageclearance.h"

#include "coppercontacts.h"
#include "sharedstorage.h"
#include "smdpadtool.h"
#include "throughviamodel.h"
#include "uniformgrid.h"

#include <QHash>
#include <QSet>
#include <QTransform>

#include <algorithm>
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
std::optional<QPointF> centreInChange(const ProjectImage &reference, const ViaLinking::Link &link,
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
    return std::nullopt;
}

// The reference VIA as the reference layer holds it (the last of its id).
std::optional<QPointF> centreOnLayer(const ProjectImage &reference, const ViaLinking::Link &link) {
    const QList<CADVia> &vias = reference.vias();
    for (qsizetype v = vias.size() - 1; v >= 0; --v) {
        if (vias.at(v).id == link.master_via_id)
            return viaCentre(vias.at(v));
    }
    return std::nullopt;
}

std::optional<QPointF> referenceCentre(const ProjectImage &reference, const ViaLinking::Link &link,
                                       const ThroughViaChange &change) {
    if (const std::optional<QPointF> centre = centreInChange(reference, link, change))
        return centre;
    return centreOnLayer(reference, link);
}

// referenceCentre for the many links of one change: a reference layer's first lookup walks its VIAs (an editor's
// change of one link asks once), the second indexes them by id for the rest.
class ReferenceCentres {
public:
    explicit ReferenceCentres(const ThroughViaChange &change) : m_change(change) {}

    std::optional<QPointF> of(const ProjectImage &reference, const ViaLinking::Link &link) {
        if (const std::optional<QPointF> centre = centreInChange(reference, link, m_change))
            return centre;
        auto found = m_lastVias.find(&reference);
        if (found == m_lastVias.end()) {
            if (!m_walked.contains(&reference)) {
                m_walked.insert(&reference);
                return centreOnLayer(reference, link);
            }
            QHash<QString, qsizetype> last;
            const QList<CADVia> &vias = reference.vias();
            for (qsizetype v = 0; v < vias.size(); ++v)
                last.insert(vias.at(v).id, v);
            found = m_lastVias.insert(&reference, std::move(last));
        }
        const qsizetype v = found->value(link.master_via_id, -1);
        return v >= 0 ? std::optional<QPointF>(viaCentre(reference.vias().at(v))) : std::nullopt;
    }

private:
    const ThroughViaChange &m_change;
    QSet<const ProjectImage *> m_walked;
    QHash<const ProjectImage *, QHash<QString, qsizetype>> m_lastVias;
};

// The passage layer of a stack entry, when its passage can be checked.
const ProjectImage *checkablePassage(const QHash<QString, const ProjectImage *> &layersById, const QString &layerId,
                                     QTransform *inverse) {
    const ProjectImage *passage = layersById.value(layerId);
    bool invertible = false;
    *inverse = passage ? passage->synchronizationTransform().inverted(&invertible) : QTransform();
    return passage && invertible && passage->millimetersPerPixel() > 0.0 ? passage : nullptr;
}

// The hole plus the passage clearance around the reference centre carried onto the passage layer, in its pixels.
QPainterPath passageDisc(const ProjectImage &reference, const QPointF &centre, const ViaLinking::Link &link,
                         const ProjectImage &passage, const QTransform &passageInverse, QPointF *passageCentre) {
    *passageCentre = passageInverse.map(reference.synchronizationTransform().map(centre));
    const double radius = (link.finished_drill_diameter_mm / 2.0 + link.through_stack->passage_clearance_mm) /
                          passage.millimetersPerPixel();
    QPainterPath disc;
    disc.addEllipse(QPointF(0.0, 0.0), radius, radius);
    return (passage.directionalCalibrationTransform().inverted() *
            QTransform::fromTranslate(passageCentre->x(), passageCentre->y()))
        .map(disc);
}

QHash<QString, const ProjectImage *> indexLayersById(const QList<ProjectImage> &layers) {
    QHash<QString, const ProjectImage *> layersById;
    for (const ProjectImage &layer : layers) {
        if (!layersById.contains(layer.id()))
            layersById.insert(layer.id(), &layer);
    }
    return layersById;
}

// Layer id -> the boxes of the passage discs of the change on that layer, as the check computes them.
using DiscBoxes = QHash<QString, QList<QRectF>>;

DiscBoxes passageDiscBoxes(const QList<ProjectImage> &layers, const ThroughViaChange &change) {
    const QHash<QString, const ProjectImage *> layersById = indexLayersById(layers);
    ReferenceCentres centres(change);
    DiscBoxes boxes;
    for (const LinkState &state : change.after.links) {
        if (!state.link || !state.link->through_stack)
            continue;
        const ViaLinking::Link &link = *state.link;
        const ProjectImage *reference = layersById.value(link.master_layer_id);
        const std::optional<QPointF> centre = reference ? centres.of(*reference, link) : std::nullopt;
        if (!centre)
            continue;
        for (const ThroughViaStackLayer &entry : link.through_stack->layers) {
            if (entry.mode != ThroughViaStackLayer::Passage)
                continue;
            QTransform passageInverse;
            const ProjectImage *passage = checkablePassage(layersById, entry.layer_id, &passageInverse);
            if (!passage)
                continue;
            QPointF passageCentre;
            boxes[entry.layer_id].append(
                passageDisc(*reference, *centre, link, *passage, passageInverse, &passageCentre).boundingRect());
        }
    }
    return boxes;
}

bool meetsAny(const QRectF &box, const QList<QRectF> &discs) {
    return std::any_of(discs.cbegin(), discs.cend(), [&box](const QRectF &disc) { return boxesMeet(disc, box); });
}

// A box around what may come out of a computation of doubles near that box.
QRectF widened(const QRectF &box) {
    const double margin =
        1e-9 * (std::abs(box.left()) + std::abs(box.top()) + std::abs(box.width()) + std::abs(box.height())) + 1e-9;
    return box.adjusted(-margin, -margin, margin, margin);
}

bool isFinite(const QPointF &point) {
    return std::isfinite(point.x()) && std::isfinite(point.y());
}

// A box that holds the trace's stroke: the stroke (round caps and joins) is made in the calibrated frame, where it
// lies within half its width of the points (the arcs of its joins are curves a little outside the circle, and a
// width not above zero is stroked one pixel wide); none when a point or the width is not finite.
std::optional<QRectF> traceStrokeBox(const ProjectImage &layer, const CADTrace &trace) {
    const QPolygonF points = tracePolygon(trace);
    if (points.isEmpty() || !std::isfinite(trace.width_mm) ||
        !std::all_of(points.cbegin(), points.cend(), [](const QPointF &point) { return isFinite(point); }))
        return std::nullopt;
    const QTransform calibration = layer.directionalCalibrationTransform();
    bool invertible = false;
    QTransform undoCalibration = calibration.inverted(&invertible);
    if (!invertible)
        undoCalibration = QTransform();
    const double half = std::max(trace.width_mm / layer.millimetersPerPixel() / 2.0, 1.0) * 1.001;
    const QRectF calibrated = widened(calibration.map(points).boundingRect()).adjusted(-half, -half, half, half);
    const QRectF box = widened(undoCalibration.mapRect(calibrated));
    if (!isFiniteBox(box))
        return std::nullopt;
    return box;
}

std::array<double, 9> elementsOf(const QTransform &transform) {
    return {transform.m11(), transform.m12(), transform.m13(), transform.m21(), transform.m22(),
            transform.m23(), transform.m31(), transform.m32(), transform.m33()};
}

// The place of a VIA's circle: centred on the VIA, out of the calibrated frame.
QTransform viaPlace(const QTransform &undoCalibration, const CADVia &via) {
    const QPointF centre = viaCentre(via);
    return undoCalibration * QTransform::fromTranslate(centre.x(), centre.y());
}

// The boxes of the layer's traces and of its VIAs, each kept while the layer still holds the list (and the calibration)
// they were made from (a kept list cannot have changed, so the same data is the same list), else made now and kept.
const PassageBoxes::Layer &passageBoxesOf(PassageBoxes &kept, const ProjectImage &layer) {
    // Compared as the numbers they are (QPointF's own comparison allows for rounding).
    const auto exactly = [](const QPointF &a, const QPointF &b) { return a.x() == b.x() && a.y() == b.y(); };
    using Test = PassageBoxes::Test;
    const std::array<double, 9> calibration = elementsOf(layer.directionalCalibrationTransform());
    const bool found = kept.layers.contains(layer.id());
    PassageBoxes::Layer &boxes = kept.layers[layer.id()];
    const bool sameFrame =
        found && boxes.calibration == calibration && boxes.millimetersPerPixel == layer.millimetersPerPixel();
    boxes.calibration = calibration;
    boxes.millimetersPerPixel = layer.millimetersPerPixel();
    if (!sameFrame || !sameStorage(boxes.traces, layer.traces())) {
        // A trace at the same place whose points (the same shared lists, held by the older copy), offset, width and
        // state are those its kept box was made from keeps that box: an edit writes a few traces of the list.
        const QList<CADTrace> older = sameFrame ? boxes.traces : QList<CADTrace>();
        const QList<PassageBoxes::ObjectBox> olderBoxes = boxes.traceBoxes;
        const auto madeFrom = [&exactly](const CADTrace &trace, const CADTrace &kept) {
            return sameStorage(trace.points, kept.points) && sameStorage(trace.precise_points, kept.precise_points) &&
                   exactly(trace.placement_offset_px, kept.placement_offset_px) && trace.width_mm == kept.width_mm &&
                   trace.unfinished == kept.unfinished;
        };
        boxes.traces = layer.traces();
        boxes.traceBoxes.clear();
        boxes.traceBoxes.reserve(boxes.traces.size());
        for (qsizetype i = 0; i < boxes.traces.size(); ++i) {
            const CADTrace &trace = boxes.traces.at(i);
            if (i < older.size() && madeFrom(trace, older.at(i))) {
                boxes.traceBoxes.append(olderBoxes.at(i));
                continue;
            }
            if (trace.unfinished || trace.points.size() < 2) {
                boxes.traceBoxes.append({QRectF(), Test::Skip});
                continue;
            }
            const std::optional<QRectF> box = traceStrokeBox(layer, trace);
            boxes.traceBoxes.append(box ? PassageBoxes::ObjectBox{*box, Test::Box} : PassageBoxes::ObjectBox{});
        }
    }
    if (!sameFrame || !sameStorage(boxes.vias, layer.vias())) {
        // Likewise a VIA at the same place with the centre and radius its kept box was made from.
        const QList<CADVia> older = sameFrame ? boxes.vias : QList<CADVia>();
        const QList<PassageBoxes::ObjectBox> olderBoxes = boxes.viaBoxes;
        const auto madeFrom = [&exactly](const CADVia &via, const CADVia &kept) {
            return via.center == kept.center && via.radius_px == kept.radius_px &&
                   via.precise_image_center.has_value() == kept.precise_image_center.has_value() &&
                   (!via.precise_image_center || exactly(*via.precise_image_center, *kept.precise_image_center));
        };
        boxes.vias = layer.vias();
        boxes.viaBoxes.clear();
        boxes.viaBoxes.reserve(boxes.vias.size());
        const QTransform undoCalibration = layer.directionalCalibrationTransform().inverted();
        for (qsizetype i = 0; i < boxes.vias.size(); ++i) {
            const CADVia &via = boxes.vias.at(i);
            if (i < older.size() && madeFrom(via, older.at(i))) {
                boxes.viaBoxes.append(olderBoxes.at(i));
                continue;
            }
            // The circle's curves lie within its square.
            const double radius = std::abs(via.radius_px);
            const QRectF box = widened(
                viaPlace(undoCalibration, via).mapRect(QRectF(QPointF(-radius, -radius), QPointF(radius, radius))));
            boxes.viaBoxes.append(isFiniteBox(box) ? PassageBoxes::ObjectBox{box, Test::Box}
                                                   : PassageBoxes::ObjectBox{});
        }
    }
    return boxes;
}

// The copper shapes of the CAD copper layers, in their order: every one, or with `discs` only those whose box can meet
// a disc of their layer (a shape whose box is not known beforehand is made and kept when its own box meets one); the
// boxes of traces and VIAs come from `kept`.
QList<CopperShape> copperGeometry(const QList<ProjectImage> &layers,
                                  const QList<ComponentLibrary::ComponentInstance> *instances, const DiscBoxes *discs,
                                  PassageBoxes *kept = nullptr) {
    QList<CopperShape> shapes;
    for (const ProjectImage &layer : layers) {
        if (layer.layerKind() != QLatin1String("CAD") || layer.gerberLayerType() != QLatin1String("COPPER") ||
            !(layer.millimetersPerPixel() > 0.0))
            continue;
        const QList<QRectF> *near = nullptr;
        if (discs) {
            const auto found = discs->constFind(layer.id());
            if (found == discs->constEnd())
                continue;
            near = &*found;
        }
        const auto append = [&](const QString &objectId, const QString &linkId, const QPainterPath &path) {
            if (!near || meetsAny(path.boundingRect(), *near))
                appendShape(shapes, layer, objectId, linkId, path);
        };
        const PassageBoxes::Layer *boxes = near ? &passageBoxesOf(*kept, layer) : nullptr;
        // Whether the object with this box is built: every one without discs, else as its box says.
        const auto built = [&near](const PassageBoxes::ObjectBox &box) {
            switch (box.test) {
            case PassageBoxes::Test::Skip:
                return false;
            case PassageBoxes::Test::Box:
                return meetsAny(box.box, *near);
            case PassageBoxes::Test::Build:
                return true;
            }
            return true;
        };
        const QList<CADTrace> &traces = layer.traces();
        for (qsizetype i = 0; i < traces.size(); ++i) {
            const CADTrace &trace = traces.at(i);
            if (boxes ? !built(boxes->traceBoxes.at(i)) : trace.unfinished || trace.points.size() < 2)
                continue;
            appendShape(shapes, layer, trace.id, QString(), traceStrokePath(layer, trace));
        }
        for (const CADPad &pad : layer.pads())
            append(pad.id, QString(), smdPadOutlinePath(layer, pad));
        for (const CopperArea &area : layer.copperAreas()) {
            if (!area.ground_plane)
                append(area.id, QString(), copperAreaPath(area));
        }
        const QTransform undoCalibration = layer.directionalCalibrationTransform().inverted();
        const QList<CADVia> &vias = layer.vias();
        for (qsizetype i = 0; i < vias.size(); ++i) {
            if (boxes && !built(boxes->viaBoxes.at(i)))
                continue;
            const CADVia &via = vias.at(i);
            QPainterPath circle;
            circle.addEllipse(QPointF(0.0, 0.0), via.radius_px, via.radius_px);
            appendShape(shapes, layer, via.id, via.inter_layer_link_id, viaPlace(undoCalibration, via).map(circle));
        }
        if (!instances)
            continue;
        for (const ComponentLibrary::ComponentInstance &instance : *instances) {
            if (instance.layer_id != layer.id())
                continue;
            for (const ComponentLibrary::FootprintPad &pad : instance.definition_snapshot.footprint.pads)
                append(instance.reference_designator + QLatin1Char(':') + pad.pin_number, QString(),
                       footprintPadPixelPath(layer, instance, pad));
        }
    }
    return shapes;
}

} // namespace

QList<CopperShape> layerCopperGeometry(const QList<ProjectImage> &layers,
                                       const QList<ComponentLibrary::ComponentInstance> *instances) {
    return copperGeometry(layers, instances, nullptr);
}

QStringList checkPassageClearance(const QList<ProjectImage> &layers, const ThroughViaChange &change,
                                  const QList<CopperShape> &geometry) {
    if (!change.error.isEmpty())
        return {change.error};
    const QHash<QString, const ProjectImage *> layersById = indexLayersById(layers);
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
            QTransform passageInverse;
            const ProjectImage *passage = checkablePassage(layersById, entry.layer_id, &passageInverse);
            if (!passage) {
                result.append(QStringLiteral("Некорректный слой прохода: ") + entry.layer_id);
                continue;
            }
            QPointF passageCentre;
            const QPainterPath disc = passageDisc(*reference, *centre, link, *passage, passageInverse, &passageCentre);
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

QList<CopperShape> passageCopperGeometry(const QList<ProjectImage> &layers, const ThroughViaChange &change,
                                         const QList<ProjectImage> &copperLayers,
                                         const QList<ComponentLibrary::ComponentInstance> *instances,
                                         PassageBoxes *boxes) {
    const DiscBoxes discs = passageDiscBoxes(layers, change);
    PassageBoxes madeNow;
    return copperGeometry(copperLayers, instances, &discs, boxes ? boxes : &madeNow);
}

bool passageLinesBelowLimit(const QStringList &lines) {
    return lines.size() < kMaximumConflictLines;
}

QStringList checkPassageClearanceNear(const QList<ProjectImage> &layers, const ThroughViaChange &change,
                                      const QList<ProjectImage> &copperLayers,
                                      const QList<ComponentLibrary::ComponentInstance> *instances,
                                      PassageBoxes *boxes) {
    if (!change.error.isEmpty())
        return {change.error};
    const QStringList near =
        checkPassageClearance(layers, change, passageCopperGeometry(layers, change, copperLayers, instances, boxes));
    if (passageLinesBelowLimit(near))
        return near;
    return checkPassageClearance(layers, change, layerCopperGeometry(copperLayers, instances));
}

} // namespace ViaStack
