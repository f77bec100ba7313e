#include "layerspatialindex.h"

#include "cadobjects.h"
#include "objectidentity.h"
#include "smdpadtool.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace {

QRectF pointBox(const QPointF &p) {
    if (!std::isfinite(p.x()) || !std::isfinite(p.y())) {
        const double inf = std::numeric_limits<double>::infinity();
        return QRectF(QPointF(-inf, -inf), QPointF(inf, inf));
    }
    return QRectF(p, QSizeF(0.0, 0.0));
}

// The box of two points; QRectF::united would drop a degenerate one.
QRectF spanBox(const QPointF &a, const QPointF &b) {
    return QRectF(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                  QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

QRectF infiniteBox() {
    const double inf = std::numeric_limits<double>::infinity();
    return QRectF(QPointF(-inf, -inf), QPointF(inf, inf));
}

// The key of a layer's scale and directional calibration: what pad outlines depend on besides the pads.
struct CalibrationKey {
    double millimetersPerPixel = 0.0;
    double matrix[9] = {};

    static CalibrationKey of(double millimetersPerPixel, const QTransform &t) {
        CalibrationKey key;
        key.millimetersPerPixel = millimetersPerPixel;
        const double values[9] = {t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33()};
        std::memcpy(key.matrix, values, sizeof values);
        return key;
    }
    // Bitwise, so that a NaN compares equal to itself and never forces a rebuild per query.
    bool operator==(const CalibrationKey &other) const { return std::memcmp(this, &other, sizeof other) == 0; }
};

} // namespace

struct LayerSpatialIndex::ViaPart {
    QList<CADVia> held;
    std::optional<Electrical::UniformGrid> grid;
    double largestRadius = 0.0;
};

struct LayerSpatialIndex::PadPart {
    QList<CADPad> held;
    CalibrationKey calibration;
    std::optional<Electrical::UniformGrid> grid;
};

struct LayerSpatialIndex::TracePart {
    QList<CADTrace> held;
    QList<TracePiece> pieces;
    std::optional<Electrical::UniformGrid> grid;
    double largestWidth = 0.0;
};

struct LayerSpatialIndex::ComponentPadPart {
    bool hasInstances = false;
    QList<ComponentLibrary::ComponentInstance> held;
    QString layerId;
    CalibrationKey placement;
    QList<ComponentPad> pads;
    std::optional<Electrical::UniformGrid> grid;
};

LayerSpatialIndex::LayerSpatialIndex() = default;
LayerSpatialIndex::~LayerSpatialIndex() = default;

void LayerSpatialIndex::clear() {
    m_vias.reset();
    m_pads.reset();
    m_traces.reset();
    m_componentPads.reset();
}

void LayerSpatialIndex::refreshVias(const ProjectImage &layer) {
    if (m_vias && m_vias->held.isSharedWith(layer.vias()))
        return;
    auto part = std::make_unique<ViaPart>();
    part->held = layer.vias();
    QList<QRectF> boxes;
    boxes.reserve(part->held.size());
    for (const CADVia &via : std::as_const(part->held)) {
        const QPointF centre = via.precise_image_center ? *via.precise_image_center : QPointF(via.center);
        if (std::isinf(via.radius_px) && via.radius_px > 0.0) {
            boxes.append(infiniteBox());
            continue;
        }
        if (via.radius_px > part->largestRadius)
            part->largestRadius = via.radius_px;
        boxes.append(pointBox(centre));
    }
    part->grid.emplace(boxes);
    m_vias = std::move(part);
}

void LayerSpatialIndex::refreshPads(const ProjectImage &layer) {
    const CalibrationKey calibration =
        CalibrationKey::of(layer.millimetersPerPixel(), layer.directionalCalibrationTransform());
    if (m_pads && m_pads->held.isSharedWith(layer.pads()) && m_pads->calibration == calibration)
        return;
    auto part = std::make_unique<PadPart>();
    part->held = layer.pads();
    part->calibration = calibration;
    QList<QRectF> boxes;
    boxes.reserve(part->held.size());
    for (const CADPad &pad : std::as_const(part->held))
        boxes.append(padBoundingRect(layer, pad));
    part->grid.emplace(boxes);
    m_pads = std::move(part);
}

void LayerSpatialIndex::refreshTraces(const ProjectImage &layer) {
    if (m_traces && m_traces->held.isSharedWith(layer.traces()))
        return;
    auto part = std::make_unique<TracePart>();
    part->held = layer.traces();
    QList<QRectF> boxes;
    for (int t = 0; t < part->held.size(); ++t) {
        const CADTrace &trace = part->held.at(t);
        const int n = int(trace.points.size());
        const bool endless = std::isinf(trace.width_mm) && trace.width_mm > 0.0;
        if (!endless && trace.width_mm > part->largestWidth)
            part->largestWidth = trace.width_mm;
        if (n == 1) {
            part->pieces.append(TracePiece{t, 0, 0});
            boxes.append(pointBox(tracePoint(trace, 0)));
            continue;
        }
        QPointF previous = n > 0 ? tracePoint(trace, 0) : QPointF();
        for (int v = 1; v < n; ++v) {
            const QPointF current = tracePoint(trace, v);
            part->pieces.append(TracePiece{t, v - 1, v});
            const QRectF a = pointBox(previous);
            const QRectF b = pointBox(current);
            boxes.append(endless || !Electrical::isFiniteBox(a) || !Electrical::isFiniteBox(b)
                             ? infiniteBox()
                             : spanBox(previous, current));
            previous = current;
        }
    }
    part->grid.emplace(boxes);
    m_traces = std::move(part);
}

void LayerSpatialIndex::refreshComponentPads(const ProjectImage &layer,
                                             const QList<ComponentLibrary::ComponentInstance> *instances) {
    const CalibrationKey placement = CalibrationKey::of(0.0, layer.pixelToMillimeterTransform());
    if (m_componentPads && m_componentPads->hasInstances == bool(instances) && m_componentPads->layerId == layer.id() &&
        m_componentPads->placement == placement && (!instances || m_componentPads->held.isSharedWith(*instances)))
        return;
    auto part = std::make_unique<ComponentPadPart>();
    part->hasInstances = instances != nullptr;
    part->layerId = layer.id();
    part->placement = placement;
    QList<QRectF> boxes;
    if (instances) {
        part->held = *instances;
        for (int i = 0; i < part->held.size(); ++i) {
            const ComponentLibrary::ComponentInstance &instance = part->held.at(i);
            if (instance.layer_id != layer.id())
                continue;
            const QList<ComponentLibrary::FootprintPad> &pads = instance.definition_snapshot.footprint.pads;
            for (int p = 0; p < pads.size(); ++p) {
                ComponentPad pad;
                pad.instanceIndex = i;
                pad.padIndex = p;
                for (const QPointF &corner : footprintPadBoardPolygon(instance, pads.at(p)))
                    pad.polygon.append(layer.mapMillimetersToPixel(corner));
                pad.centre = layer.mapMillimetersToPixel(mapFootprintPadCenterToBoard(instance, pads.at(p)));
                QRectF box = pad.polygon.boundingRect();
                for (const QPointF &corner : std::as_const(pad.polygon)) {
                    if (!Electrical::isFiniteBox(pointBox(corner)))
                        box = infiniteBox();
                }
                boxes.append(box);
                part->pads.append(pad);
            }
        }
    }
    part->grid.emplace(boxes);
    m_componentPads = std::move(part);
}

QList<int> LayerSpatialIndex::viaCandidates(const ProjectImage &layer, const QRectF &box) {
    refreshVias(layer);
    return m_vias->grid->candidates(box);
}

double LayerSpatialIndex::largestViaRadius(const ProjectImage &layer) {
    refreshVias(layer);
    return m_vias->largestRadius;
}

QList<int> LayerSpatialIndex::padCandidates(const ProjectImage &layer, const QRectF &box) {
    refreshPads(layer);
    return m_pads->grid->candidates(box);
}

QList<LayerSpatialIndex::TracePiece> LayerSpatialIndex::traceCandidates(const ProjectImage &layer, const QRectF &box) {
    refreshTraces(layer);
    QList<TracePiece> found;
    for (int i : m_traces->grid->candidates(box))
        found.append(m_traces->pieces.at(i));
    return found;
}

double LayerSpatialIndex::largestTraceWidth(const ProjectImage &layer) {
    refreshTraces(layer);
    return m_traces->largestWidth;
}

QList<const LayerSpatialIndex::ComponentPad *> LayerSpatialIndex::componentPadCandidates(
    const ProjectImage &layer, const QList<ComponentLibrary::ComponentInstance> *instances, const QRectF &box) {
    refreshComponentPads(layer, instances);
    QList<const ComponentPad *> found;
    for (int i : m_componentPads->grid->candidates(box))
        found.append(&m_componentPads->pads.at(i));
    return found;
}

QRectF searchBox(const QPointF &point, double reach) {
    if (!std::isfinite(point.x()) || !std::isfinite(point.y()) || !std::isfinite(reach))
        return infiniteBox();
    // A margin for the rounding of the callers' own distance arithmetic: one pixel plus a relative part.
    const double margin = reach * 1e-9 + Electrical::gridSearchSlack(QRectF(point, QSizeF(0.0, 0.0)));
    const double r = std::max(reach, 0.0) + margin;
    return QRectF(point.x() - r, point.y() - r, 2.0 * r, 2.0 * r);
}

double smallestStretch(const QTransform &transform) {
    if (!transform.isAffine())
        return 0.0;
    const double a = transform.m11(), b = transform.m12(), c = transform.m21(), d = transform.m22();
    const double sum = a * a + b * b + c * c + d * d;
    const double determinant = a * d - b * c;
    const double largest =
        std::sqrt((sum + std::sqrt(std::max(sum * sum - 4.0 * determinant * determinant, 0.0))) / 2.0);
    const double smallest = std::abs(determinant) / largest;
    return std::isfinite(smallest) && smallest > 0.0 ? smallest : 0.0;
}
