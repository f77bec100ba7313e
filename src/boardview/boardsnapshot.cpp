/*
 * Converts a project into a BoardSnapshot in one millimetre frame. buildBoardSnapshot copies the
 * project, reads the frame from the Board Outline layer, checks and stores a LayerMapping for each
 * CAD layer, refills the copper of the copy, and then converts the layers through their mappings.
 * A failed frame or mapping check ends the build with a message, whereas an object with non-finite
 * coordinates is left out or loses its polygon. Fill problems do not end the build either: they
 * are collected as issues in the same snapshot.
 */
#include "boardsnapshot.h"

#include "boardcoordinatesystem.h"
#include "boardlevelling.h"
#include "cadproject.h"
#include "copperrefill.h"
#include "fillissuehint.h"
#include "footprintpadgeometry.h"
#include "nearlyequal.h"
#include "objectidentity.h"
#include "perftrace.h"
#include "projectimage.h"
#include "smdpadtool.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace PcbBoardView {

namespace {

const QString kFillNotReady = QStringLiteral("Заливка не рассчитана / Fill not ready");

bool isFinitePoint(const QPointF &p) {
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

bool allFinite(const QList<QPointF> &points) {
    return std::all_of(points.cbegin(), points.cend(), isFinitePoint);
}

// Rejects NaN and infinity as well as zero and negatives, so a quotient with a zero divisor fails
// here too.
bool isPositive(double value) {
    return std::isfinite(value) && value > 0.0;
}

void setError(QString *errorText, const QString &message) {
    if (errorText)
        *errorText = message;
}

bool isCadLayer(const ProjectImage &layer) {
    return layer.layerKind() == QLatin1String("CAD");
}

bool isBoardOutlineLayer(const ProjectImage &layer) {
    return layer.gerberLayerType().trimmed().toUpper() == QLatin1String("BOARD_OUTLINE");
}

QTransform synchronizationOrIdentity(const ProjectImage &layer) {
    return layer.hasSynchronizationGroup() ? layer.synchronizationTransform() : QTransform();
}

// The frame every layer is mapped into, read from the Board Outline layer.
struct OutlineFrame {
    // Points into the list given to readOutlineFrame, so it is valid only while that list is
    // neither changed nor detached.
    const ProjectImage *layer = nullptr;
    double millimetersPerPixel = 0.0;
    // Millimetres per unit after the synchronization transform: 0.05 mm per pixel with a transform
    // scale of 2 gives 0.025.
    double scale = 0.0;
    QPointF origin;
    QSizeF sizeMm;
    QTransform levelling; // the turn that levels the board, after each layer's directional calibration
};

std::optional<OutlineFrame> readOutlineFrame(const QList<ProjectImage> &layers, QString *errorText) {
    OutlineFrame frame;
    for (const ProjectImage &layer : layers) {
        if (!isCadLayer(layer) || !isBoardOutlineLayer(layer))
            continue;
        // The search goes on after the first match so that a second outline layer is refused
        // instead of silently ignored.
        if (frame.layer) {
            setError(errorText, QStringLiteral("Exactly one Board Outline CAD layer is required."));
            return std::nullopt;
        }
        frame.layer = &layer;
    }
    if (!frame.layer) {
        setError(errorText, QStringLiteral("Create one Board Outline CAD layer first."));
        return std::nullopt;
    }
    const ProjectImage &outline = *frame.layer;
    const QTransform transform = synchronizationOrIdentity(outline);
    frame.millimetersPerPixel = outline.millimetersPerPixel();
    frame.scale = frame.millimetersPerPixel / transformScale(transform);
    if (!isPositive(frame.scale)) {
        setError(errorText, QStringLiteral("Calibrate the Board Outline CAD layer first."));
        return std::nullopt;
    }
    frame.levelling = boardLevelling(layers);
    // QTransform products apply the left operand first, so this calibrates and then levels. It
    // must stay the same composition as in layerMapping, or the origin would not fit the mapped
    // layers.
    const QTransform calibration = outline.synchronizedDirectionalCalibration() * frame.levelling;
    bool any = false;
    double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
    for (const CADTrace &trace : outline.traces()) {
        if (trace.unfinished)
            continue;
        for (const QPointF &point : tracePolygon(trace)) {
            const QPointF p = calibration.map(transform.map(point));
            if (!isFinitePoint(p)) {
                setError(errorText, QStringLiteral("Board Outline has invalid coordinates."));
                return std::nullopt;
            }
            // The first point seeds all four limits. Starting from the zeros would pull the box to
            // (0, 0): points from 40 to 90 would span 0 to 90.
            minX = any ? std::min(minX, p.x()) : p.x();
            minY = any ? std::min(minY, p.y()) : p.y();
            maxX = any ? std::max(maxX, p.x()) : p.x();
            maxY = any ? std::max(maxY, p.y()) : p.y();
            any = true;
        }
    }
    // Also refuses an outline whose points all lie on one horizontal or vertical line, since one
    // side of its box is zero.
    if (!(any && maxX > minX && maxY > minY)) {
        setError(errorText, QStringLiteral("Board Outline needs accepted geometry with a non-zero size."));
        return std::nullopt;
    }
    // The origin stays in calibrated units because LayerMapping::map subtracts it before scaling;
    // only the size is in millimetres. A span of 2000 units at 0.05 becomes 100 mm.
    frame.origin = QPointF(minX, minY);
    frame.sizeMm = QSizeF((maxX - minX) * frame.scale, (maxY - minY) * frame.scale);
    return frame;
}

QString layerMessage(const char *before, const QString &layerId, const char *after) {
    return QString::fromUtf8(before) + layerId + QString::fromUtf8(after);
}

// The mapping of one CAD layer, or the message of its first failing check.
std::optional<LayerMapping> layerMapping(const ProjectImage &layer, const OutlineFrame &frame, QString *errorText) {
    const double mm = layer.millimetersPerPixel();
    if (!isPositive(mm)) {
        setError(errorText, layerMessage("Calibrate CAD layer '", layer.id(), "' first."));
        return std::nullopt;
    }
    const ProjectImage &outline = *frame.layer;
    QTransform transform;
    // With a grouped outline, the layer must be in the same group and its transform brings it into
    // the shared frame. Without a group, the layer's pixels are taken as outline pixels, so its
    // calibration must match: 10 pixels of a 0.10 mm layer would otherwise come out as 0.5 mm
    // instead of 1 mm.
    if (outline.hasSynchronizationGroup()) {
        if (layer.synchronizationGroupId() != outline.synchronizationGroupId()) {
            setError(errorText,
                     layerMessage("CAD layer '", layer.id(), "' is outside the Board Outline synchronization group."));
            return std::nullopt;
        }
        transform = layer.synchronizationTransform();
    } else if (layer.hasSynchronizationGroup() || !nearlyEqual(mm, frame.millimetersPerPixel)) {
        setError(errorText, layerMessage("CAD layer '", layer.id(), "' does not share the Board Outline calibration."));
        return std::nullopt;
    }
    if (!isPositive(transformScale(transform))) {
        setError(errorText, layerMessage("CAD layer '", layer.id(), "' has an invalid synchronization transform."));
        return std::nullopt;
    }
    LayerMapping mapping;
    mapping.transform = transform;
    mapping.origin = frame.origin;
    // This is the outline's scale, not the layer's own, because the points are already in the
    // outline's frame when it is applied.
    mapping.scale = frame.scale;
    mapping.calibration = layer.synchronizedDirectionalCalibration() * frame.levelling;
    return mapping;
}

// Footprint millimetres of a placed component to the board frame, with the layer's inverse calibration computed
// once for all its components.
class ComponentMapper {
public:
    ComponentMapper(const ProjectImage &layer, const LayerMapping &mapping) : m_mapping(mapping) {
        bool invertible = false;
        m_toPixel = layer.pixelToMillimeterTransform().inverted(&invertible);
        if (!invertible)
            m_toPixel = QTransform();
    }

    // Each point goes from footprint millimetres to the layer's millimetres, back to layer pixels,
    // and then through the same mapping as the traces and pads, which keeps components aligned
    // with them. Curves are flattened first, in footprint units.
    QList<QPointF> map(const ComponentLibrary::ComponentInstance &instance, const QPainterPath &path) const {
        const QPolygonF flat = path.toFillPolygon();
        QList<QPointF> points;
        points.reserve(flat.size());
        for (const QPointF &p : flat)
            points.append(m_mapping.map(m_toPixel.map(mapComponentPointToBoard(instance, p))));
        return points;
    }

private:
    LayerMapping m_mapping;
    QTransform m_toPixel;
};

QPainterPath bodyPath(const QSizeF &size) {
    QPainterPath path;
    path.addRect(QRectF(-size.width() / 2.0, -size.height() / 2.0, size.width(), size.height()));
    return path;
}

QList<BoardComponent> boardComponents(const CADProject &project, const ProjectImage &layer,
                                      const LayerMapping &mapping) {
    QList<BoardComponent> components;
    const ComponentMapper mapper(layer, mapping);
    for (const ComponentLibrary::ComponentInstance &instance : project.componentInstances()) {
        if (instance.layer_id != layer.id())
            continue;
        BoardComponent component;
        component.id = instance.id;
        component.referenceDesignator = instance.reference_designator;
        const ComponentLibrary::FootprintDefinition &footprint = instance.definition_snapshot.footprint;
        // A component without a usable body size is still listed with its pads; it just has no
        // body to draw or pick.
        if (isPositive(footprint.body_size_mm.width()) && isPositive(footprint.body_size_mm.height())) {
            component.body = mapper.map(instance, bodyPath(footprint.body_size_mm));
            if (!allFinite(component.body))
                component.body.clear();
        }
        for (const ComponentLibrary::FootprintPad &pad : footprint.pads) {
            BoardShape shape;
            // The id combines instance and pad, since the footprint's pad ids alone could repeat
            // between placed copies.
            shape.id = makeComponentPadId(instance.id, pad.id);
            shape.ownerId = instance.id;
            shape.pinNumber = pad.pin_number;
            shape.polygon = mapper.map(instance, footprintPadPath(pad));
            if (allFinite(shape.polygon))
                component.pads.append(shape);
        }
        components.append(component);
    }
    return components;
}

// The copper areas of a layer with the issues of their fills.
void addCopperAreas(BoardSnapshot &snapshot, BoardLayer &boardLayer, const ProjectImage &layer,
                    const LayerMapping &mapping, const QHash<QString, QString> &voidErrors) {
    // Void errors are stored per layer, so one entry affects all copper areas of that layer.
    const auto voidError = voidErrors.constFind(layer.id());
    const bool voidsFailed = voidError != voidErrors.constEnd();
    const QTransform affine = mapping.affine();
    for (const CopperArea &area : layer.copperAreas()) {
        QPolygonF outline;
        if (area.copper_void)
            outline = QPolygonF(area.void_points);
        else
            outline = CopperArea::outlinePolygon(area);
        FillIssueContext context{&snapshot, layer.id(), area.id, mapping.mapPolygon(outline)};
        // The issue is still reported when the outline is broken, only without a polygon.
        if (!allFinite(context.polygon))
            context.polygon.clear();
        // A void takes copper away and so never becomes a shape. If the layer's voids failed, each
        // void gets the layer's error.
        if (area.copper_void) {
            if (voidsFailed)
                explainFillIssue(context, voidError.value(), true);
            continue;
        }
        // The stored error takes precedence over the general "not ready" text, so an area gets at
        // most one error here; warnings are added on top.
        if (!area.fill_error.isEmpty())
            explainFillIssue(context, area.fill_error, true);
        else if (area.ground_plane && !area.fill_valid)
            explainFillIssue(context, kFillNotReady, true);
        for (const QString &warning : area.fill_warnings)
            explainFillIssue(context, warning, false);

        BoardShape shape;
        shape.id = area.id;
        shape.polygon = context.polygon;
        // Failed voids make even a valid fill unfilled, because its copper may ignore them.
        // Otherwise only a ground plane can be unfilled, for instance when it still needs a
        // refill.
        shape.unfilled = voidsFailed || (area.ground_plane &&
                                         (!area.fill_valid || !area.fill_error.isEmpty() || area.refill_required));
        // An unfilled area keeps an empty fillPath, so no outdated copper is shown and picking
        // falls back to its outline. The affine form maps the path whole, without flattening its
        // curves.
        if (!shape.unfilled)
            shape.fillPath = affine.map(copperAreaPath(area));
        boardLayer.copperAreas.append(shape);
    }
}

// Returns the converted layer for the caller to append; the snapshot passed in only receives the
// fill issues.
BoardLayer boardLayer(BoardSnapshot &snapshot, const CADProject &project, const ProjectImage &layer,
                      const LayerMapping &mapping, const QHash<QString, QString> &voidErrors) {
    BoardLayer board;
    board.id = layer.id();
    board.type = layer.gerberLayerType();
    board.side = layer.gerberLayerSide();
    board.index = layer.gerberLayerIndex();
    board.visible = layer.isVisible();
    board.color = layer.color();
    board.opacity = layer.opacity();

    for (const CADTrace &trace : layer.traces()) {
        const QPolygonF points = tracePolygon(trace);
        if (trace.unfinished || points.size() < 2)
            continue;
        // The width is already in millimetres and is copied without mapping.
        BoardTrace boardTrace{trace.id, mapping.mapPolygon(points), trace.width_mm};
        // A point that cannot be drawn (a broken record) leaves the trace out of the picture.
        if (allFinite(boardTrace.points))
            board.traces.append(boardTrace);
    }
    for (const CADPad &pad : layer.pads()) {
        BoardShape shape;
        shape.id = pad.id;
        shape.pinNumber = pad.pin_number;
        shape.polygon = mapping.mapPolygon(smdPadOutlinePath(layer, pad).toFillPolygon());
        if (allFinite(shape.polygon))
            board.pads.append(shape);
    }
    addCopperAreas(snapshot, board, layer, mapping, voidErrors);
    const double mm = layer.millimetersPerPixel();
    for (const CADVia &via : layer.vias()) {
        // The precise centre wins when it is set; the plain centre is the fallback.
        const QPointF centre = via.precise_image_center ? *via.precise_image_center : QPointF(via.center);
        BoardVia boardVia{via.id, via.inter_layer_link_id, mapping.map(centre), viaCopperDiameterMillimeters(via, mm),
                          via.drill_diameter_mm};
        if (isFinitePoint(boardVia.center) && std::isfinite(boardVia.diameterMm))
            board.vias.append(boardVia);
    }
    board.components = boardComponents(project, layer, mapping);
    return board;
}

} // namespace

// The order is fixed: synchronize, calibrate and level, shift, scale. With identity transforms,
// origin (40, 20) and scale 0.05, pixel (240, 120) lands at (10, 5) mm.
QPointF LayerMapping::map(const QPointF &layerPixel) const {
    return (calibration.map(transform.map(layerPixel)) - origin) * scale;
}

QList<QPointF> LayerMapping::mapPolygon(const QPolygonF &layerPixels) const {
    QList<QPointF> points;
    points.reserve(layerPixels.size());
    for (const QPointF &p : layerPixels)
        points.append(map(p));
    return points;
}

// The image of (0, 0) is the translation, and the differences to the images of the unit points are
// the matrix rows. For the numbers above that is a translation of (-2, -1) with 0.05 on the
// diagonal. Without perspective in the transforms it agrees with map everywhere.
QTransform LayerMapping::affine() const {
    const QPointF e = map(QPointF(0.0, 0.0));
    const QPointF x = map(QPointF(1.0, 0.0)) - e;
    const QPointF y = map(QPointF(0.0, 1.0)) - e;
    return QTransform(x.x(), x.y(), y.x(), y.y(), e.x(), e.y());
}

std::optional<BoardSnapshot> buildBoardSnapshot(const CADProject &project, QString *errorText) {
    PerfTrace scope("boardview.snapshot", 0.0);
    if (errorText)
        errorText->clear();
    // The refill writes into the layers, so it works on this copy and the caller's project stays
    // as it was.
    CADProject copy(project);
    QList<ProjectImage> &layers = copy.layers();

    // Every check reads what the refill leaves alone, so a board that cannot be shown is refused before the
    // copper is poured; the messages come in the same order either way.
    const std::optional<OutlineFrame> frame = readOutlineFrame(std::as_const(layers), errorText);
    if (!frame)
        return std::nullopt;
    QList<LayerMapping> mappings;
    // The list is read through as_const because a detach could move the layers and leave
    // frame->layer dangling.
    for (const ProjectImage &layer : std::as_const(layers)) {
        if (!isCadLayer(layer))
            continue;
        const std::optional<LayerMapping> mapping = layerMapping(layer, *frame, errorText);
        if (!mapping)
            return std::nullopt;
        mappings.append(*mapping);
    }
    // Copied before the refill, which gets the list as mutable; frame->layer is not used after
    // that.
    const QString outlineId = frame->layer->id();

    QHash<QString, QString> voidErrors;
    {
        PerfTrace refill("boardview.snapshot.refill", 0.0);
        // Must run before the conversion below, which reads the poured paths, fill errors and
        // warnings it leaves in the layers, and the void errors keyed by layer id.
        refillCopperAreas(layers, copy.viaLinks(), &copy.componentInstances(), true, &voidErrors);
    }

    BoardSnapshot snapshot;
    snapshot.sizeMm = frame->sizeMm;
    qsizetype next = 0;
    for (const ProjectImage &layer : std::as_const(layers)) {
        if (!isCadLayer(layer))
            continue;
        // Mappings exist for CAD layers only, so next advances only past the same filter as in the
        // loop that built them. For an image followed by two CAD layers, the CAD layers take
        // mappings 0 and 1. A different filter or layer order would pair layers with the wrong
        // mapping.
        const LayerMapping &mapping = mappings.at(next++);
        // Holes are taken from the outline layer alone, so they appear once per board and not once
        // per layer.
        if (layer.id() == outlineId) {
            for (const MechanicalHole &hole : layer.mechanicalHoles()) {
                const BoardHole boardHole{hole.id, mapping.map(hole.center), hole.diameter_mm};
                if (isFinitePoint(boardHole.center) && std::isfinite(boardHole.diameterMm))
                    snapshot.holes.append(boardHole);
            }
        }
        snapshot.layers.append(boardLayer(snapshot, copy, layer, mapping, voidErrors));
    }
    return snapshot;
}

// Does nothing without a snapshot. For known messages an explanation is put in front and the
// original text kept after it; the hint is looked up from the original message, so the added text
// cannot affect the match.
void explainFillIssue(const FillIssueContext &context, const QString &message, bool isError) {
    if (!context.snapshot)
        return;
    QString reason = message;
    if (message.contains(QLatin1String("Copper clearances erase the area:")))
        reason =
            QStringLiteral("Зазоры полностью вырезали область. Её медь не показана как готовая заливка.\n") + message;
    else if (message.contains(QLatin1String("disconnected islands")))
        reason = QStringLiteral("Заливка разделилась на несвязанные части.\n") + message;
    context.snapshot->issues.append(
        BoardIssue{context.layerId, context.objectId, reason, fillIssueHint(message), isError, context.polygon});
}

QPainterPath footprintPadPath(const ComponentLibrary::FootprintPad &pad) {
    return ComponentLibrary::footprintPadOutline(pad);
}

// Inverts the layer's calibration on each call; for many paths of one layer, a shared
// ComponentMapper avoids repeating that.
QList<QPointF> componentPathToBoard(const ProjectImage &layer, const ComponentLibrary::ComponentInstance &instance,
                                    const QPainterPath &path, const LayerMapping &mapping) {
    return ComponentMapper(layer, mapping).map(instance, path);
}

} // namespace PcbBoardView
