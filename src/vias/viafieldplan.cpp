/*
 * Plans a whole VIA field and yields either a complete change or a reason for refusal. buildPlan
 * generates the grid, checks the layer stack and its calibration, prepares transforms and
 * obstacles per layer, and then tests every candidate for spacing, board outline, canvas and
 * obstacles. A single conflict blocks the field, while the candidates stay in the plan with their
 * conflict texts. Only a field without conflicts gets a fingerprint, links and new VIA lists.
 * Points travel from active millimetres over MASTER pixels to the pixels and millimetres of each
 * layer.
 */
#include "viafieldplan.h"

#include "boardoutlinematerial.h"
#include "photounderlaytransform.h"
#include "pointhelpers.h"
#include "throughviamodel.h"
#include "viafieldobstacles.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace ViaField {

namespace {

// As a relative length error this is 0.0001 mm over 100 mm.
constexpr double kRigidTolerance = 1e-6;
// Spacing cells past this are not packed into a key; such a field is compared pair by pair.
constexpr double kMaximumSpacingCell = 1e9;

// Identity when the layer has no directional calibration, so callers can multiply and invert
// without a special case.
QTransform directionalCalibration(const ProjectImage &layer) {
    return layer.hasDirectionalCalibration() ? layer.directionalCalibrationTransform() : QTransform();
}

// A map between two millimetre frames of one board must keep lengths and angles (a mirror is allowed).
bool isRigidMotion(const QTransform &map) {
    // Subtracting the image of the origin removes the shift and leaves the images of the two unit
    // axes, which must have length 1 and stand at right angles. A scale of 1.001 is off by 0.001
    // and fails.
    const QPointF p0 = map.map(QPointF(0.0, 0.0));
    const QPointF u = map.map(QPointF(1.0, 0.0)) - p0;
    const QPointF v = map.map(QPointF(0.0, 1.0)) - p0;
    return std::isfinite(p0.x()) && std::isfinite(p0.y()) &&
           std::abs(std::hypot(u.x(), u.y()) - 1.0) <= kRigidTolerance &&
           std::abs(std::hypot(v.x(), v.y()) - 1.0) <= kRigidTolerance &&
           std::abs(u.x() * v.x() + u.y() * v.y()) <= kRigidTolerance;
}

// What the planner keeps of one stack layer for the candidate checks.
struct StackLayer {
    // Points into the caller's layer list, which must stay unchanged while the plan is being
    // built.
    const ProjectImage *layer = nullptr;
    ThroughViaStackLayer entry;
    QTransform activeToPixels;      // active millimetres to the layer's pixels
    QTransform pixelsToMillimeters; // the layer's own frame
    QTransform pixelExtent;         // millimetres to pixel offsets: the inverse directional calibration, scaled
    QRectF canvas;
    ObstacleIndex obstacles;
    LayerCheck check;
};

// The tolerance keeps a pitch equal to the required spacing from being refused through rounding.
bool spacingConflict(const QPointF &a, const QPointF &b, double spacing) {
    return std::hypot(a.x() - b.x(), a.y() - b.y()) < spacing - 1e-8;
}

// Marks every candidate that lies too close to an earlier one. Candidates are filed in square cells as large as
// the spacing, so only the neighbouring cells can hold a candidate that close: the result is the pairwise one.
void markSpacingConflicts(QList<Candidate> &candidates, double spacing) {
    const QString text = QStringLiteral("Grid pitch violates drill/copper spacing / Недостаточный шаг.");
    // With no spacing to keep there is nothing to mark, and the divisions below need a value above
    // 0.
    if (!(spacing - 1e-8 > 0.0))
        return;
    std::vector<std::pair<qint64, qint64>> cellOf(candidates.size());
    bool cellsUsable = true;
    for (qsizetype i = 0; i < candidates.size() && cellsUsable; ++i) {
        const double column = std::floor(candidates.at(i).position.x() / spacing);
        const double row = std::floor(candidates.at(i).position.y() / spacing);
        cellsUsable = std::abs(column) <= kMaximumSpacingCell && std::abs(row) <= kMaximumSpacingCell;
        cellOf[i] = {qint64(column), qint64(row)};
    }
    if (!cellsUsable) {
        // Slow but complete comparison for coordinates too large to pack. It marks the later
        // candidate of a close pair, as the cell search does.
        for (qsizetype j = 1; j < candidates.size(); ++j) {
            for (qsizetype i = 0; i < j; ++i) {
                if (spacingConflict(candidates.at(i).position, candidates.at(j).position, spacing)) {
                    candidates[j].conflict = text;
                    break;
                }
            }
        }
        return;
    }
    // Neighbour numbers reach at most 1e9 + 1, which still fits 32 bits, so keys stay distinct.
    const auto key = [](qint64 column, qint64 row) {
        return (quint64(quint32(qint32(column))) << 32) | quint64(quint32(qint32(row)));
    };
    QHash<quint64, std::vector<qsizetype>> cells;
    for (qsizetype i = 0; i < candidates.size(); ++i)
        cells[key(cellOf[i].first, cellOf[i].second)].push_back(i);
    // Two points closer than the spacing differ by at most one cell in each direction. At spacing
    // 0.8, x values of 0.7 and 0.9 lie in columns 0 and 1, so the 3 by 3 block around a candidate
    // finds them.
    for (qsizetype j = 1; j < candidates.size(); ++j) {
        bool close = false;
        for (qint64 dy = -1; dy <= 1 && !close; ++dy) {
            for (qint64 dx = -1; dx <= 1 && !close; ++dx) {
                const auto cell = cells.constFind(key(cellOf[j].first + dx, cellOf[j].second + dy));
                if (cell == cells.cend())
                    continue;
                for (const qsizetype i : *cell) {
                    // The block also holds the candidate itself and later ones. Asking for i < j
                    // skips both, so the first of a close pair stays unmarked by this pair.
                    if (i < j && spacingConflict(candidates.at(i).position, candidates.at(j).position, spacing)) {
                        close = true;
                        break;
                    }
                }
            }
        }
        if (close)
            candidates[j].conflict = text;
    }
}

} // namespace

// An empty error is not enough: the change must also hold at least one link that exists
// afterwards.
bool Plan::isReady() const {
    if (!error.isEmpty() || candidates.isEmpty())
        return false;
    return std::any_of(change.after.links.cbegin(), change.after.links.cend(),
                       [](const ViaStack::LinkState &state) { return state.link.has_value(); });
}

// Drops the change so that a failed plan cannot be applied, but keeps the candidates and their
// conflicts for display.
void Plan::fail(const QString &text) {
    error = text;
    change = ViaStack::ThroughViaChange();
}

// The steps build on each other: calibration is proved before distances are compared, and all
// candidates are checked before anything is recorded in the change.
Plan buildPlan(const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &links,
               const QList<ComponentLibrary::ComponentInstance> *instances, const Parameters &parameters) {
    Plan plan;
    plan.activeLayerId = parameters.activeLayerId;

    const GridResult grid = generateGrid(parameters);
    plan.candidates = grid.candidates;
    if (!grid.error.isEmpty()) {
        plan.fail(grid.error);
        return plan;
    }

    QString stackError;
    const QList<const ProjectImage *> stackLayers = validateLayerStack(layers, parameters, &stackError);
    if (stackLayers.isEmpty()) {
        plan.fail(stackError);
        return plan;
    }
    // Stack entries and layers are paired by index further down, so the counts must agree first.
    if (stackLayers.size() != parameters.stack.layers.size()) {
        plan.fail(QStringLiteral("Layer stack changed. Reopen field editor."));
        return plan;
    }

    const ProjectImage *active = nullptr;
    for (const ProjectImage *layer : stackLayers) {
        if (layer->id() == parameters.activeLayerId)
            active = layer;
    }
    if (!active) {
        plan.fail(QStringLiteral("Missing active copper layer."));
        return plan;
    }
    bool invertible = false;
    // Field positions are active-layer millimetres, and every other frame is reached through the
    // inverse of this calibration.
    const QTransform activeFromMillimeters = active->pixelToMillimeterTransform().inverted(&invertible);
    if (!invertible || !(active->millimetersPerPixel() > 0.0)) {
        plan.fail(QStringLiteral("Calibrate the active layer first."));
        return plan;
    }
    // Active millimetres into the group's MASTER pixels.
    const QTransform activeToMaster = activeFromMillimeters * active->synchronizationTransform();

    // The Board Outline of the group, in its own millimetre frame.
    const ProjectImage *outline = nullptr;
    // At most one Board Outline may belong to the group. With none, the outline check is left out
    // and the field can still be planned.
    for (const ProjectImage &layer : layers) {
        if (layer.layerKind() != QLatin1String("CAD") || layer.gerberLayerType() != QLatin1String("BOARD_OUTLINE") ||
            layer.synchronizationGroupId() != active->synchronizationGroupId())
            continue;
        if (outline) {
            plan.fail(QStringLiteral("Several Board Outline layers in the group."));
            return plan;
        }
        outline = &layer;
    }
    QTransform activeToOutline;
    std::unique_ptr<Gerber::BoardOutlineMaterial> material;
    if (outline) {
        bool outlineInvertible = false;
        const QTransform fromOutlineMaster = outline->synchronizationTransform().inverted(&outlineInvertible);
        if (!outlineInvertible || !(outline->millimetersPerPixel() > 0.0)) {
            plan.fail(QStringLiteral("Invalid Board Outline alignment."));
            return plan;
        }
        // Reads from left to right: active millimetres to MASTER pixels, to outline pixels, to
        // outline millimetres.
        activeToOutline = activeToMaster * fromOutlineMaster * outline->pixelToMillimeterTransform();
        // The VIA radius is passed to the outline check in unscaled millimetres, which is right
        // only if both frames share lengths and angles.
        if (!isRigidMotion(activeToOutline)) {
            plan.fail(QStringLiteral("Board Outline calibration differs from copper."));
            return plan;
        }
        BoardCoordinateSystem frame;
        frame.directionalCalibration = directionalCalibration(*outline);
        // The origin goes through the directional calibration as well, since the frame expects it
        // after that step; without a control point the pixel origin is used.
        frame.imageOrigin = frame.directionalCalibration.map(
            outline->hasControlPoint() ? QPointF(outline->controlPoint()) : QPointF(0.0, 0.0));
        frame.calibrationScale = outline->millimetersPerPixel();
        frame.boardSize = QSizeF(1.0, 1.0);
        QString contourError;
        const Gerber::BoardOutlineContours contours = Gerber::buildBoardOutlineContours(*outline, frame, &contourError);
        if (!contours) {
            plan.fail(contourError);
            return plan;
        }
        material = std::make_unique<Gerber::BoardOutlineMaterial>(*contours);
    }

    LayerCanvasRectCache canvasRects = ViaStack::makeCanvasRectCache(layers);
    std::vector<StackLayer> stack(stackLayers.size());
    for (qsizetype k = 0; k < stackLayers.size(); ++k) {
        const ProjectImage &layer = *stackLayers.at(k);
        StackLayer &entry = stack[k];
        entry.layer = &layer;
        entry.entry = parameters.stack.layers.at(k);
        // Catches what the count cannot: two INNER layers that changed places leave the size equal
        // but would swap their contact settings.
        if (entry.entry.layer_id != layer.id()) {
            plan.fail(QStringLiteral("Layer stack order changed."));
            return plan;
        }
        bool layerInvertible = false;
        const QTransform fromMaster = layer.synchronizationTransform().inverted(&layerInvertible);
        // gatherObstacles inverts the same transform and relies on this refusal, so the check has
        // to come before that call.
        if (!layerInvertible || !(layer.millimetersPerPixel() > 0.0)) {
            plan.fail(QStringLiteral("Invalid calibration: ") + layer.name());
            return plan;
        }
        entry.activeToPixels = activeToMaster * fromMaster;
        entry.pixelsToMillimeters = layer.pixelToMillimeterTransform();
        // Diameters and clearances are used unchanged on every layer, so each layer's millimetres
        // must agree with the active ones.
        if (!isRigidMotion(entry.activeToPixels * entry.pixelsToMillimeters)) {
            plan.fail(QStringLiteral("Inconsistent physical calibration: ") + layer.name());
            return plan;
        }
        const double scale = 1.0 / layer.millimetersPerPixel();
        // Turns an offset in millimetres into a pixel offset without any shift. At 0.05 mm per
        // pixel the scale is 20.
        entry.pixelExtent = directionalCalibration(layer).inverted() * QTransform::fromScale(scale, scale);
        QString rectError;
        entry.canvas = canvasRects.canvasRect(layer, &rectError);
        if (!rectError.isEmpty() || entry.canvas.isEmpty()) {
            plan.fail(QStringLiteral("Invalid canvas bounds: ") + layer.name() + QLatin1Char(' ') + rectError);
            return plan;
        }
        const QString obstacleError = gatherObstacles(layer, layers, links, instances, parameters, entry.obstacles);
        if (!obstacleError.isEmpty()) {
            plan.fail(obstacleError);
            return plan;
        }
        entry.check.layerId = layer.id();
        entry.check.layerName = layer.name();
        entry.check.passage = entry.entry.mode == ThroughViaStackLayer::Passage;
        entry.check.copperDiameter = entry.entry.copper_diameter_mm;
    }

    const double largestCopper = maxCopperDiameter(parameters);
    // With a confirmed net all field VIAs are connected and their copper may meet, so only the
    // hole spacing remains. Copper 0.6, clearance 0.2, drill 0.3 and hole gap 0.25 need 0.8 mm
    // without a net and 0.55 mm with one.
    const double copperTerm =
        parameters.stack.confirmed_net.isEmpty() ? largestCopper + parameters.copperClearance : 0.0;
    markSpacingConflicts(plan.candidates, std::max(copperTerm, parameters.drill + parameters.holeGap));

    // The outline is checked with the largest VIA radius of the stack plus the copper clearance,
    // once per candidate and not per layer.
    const double outlineRadius = largestCopper / 2.0 + parameters.copperClearance;
    // A candidate already marked for spacing still goes through the outline and first layer
    // checks, whose text replaces the spacing text if they find a conflict.
    for (Candidate &candidate : plan.candidates) {
        if (material) {
            QString outlineError;
            if (!material->checkViaInside(activeToOutline.map(candidate.position), outlineRadius, &outlineError)) {
                candidate.conflict = QStringLiteral("Board Outline: ") + outlineError;
                continue;
            }
        }
        for (const StackLayer &layer : stack) {
            const QPointF pixel = layer.activeToPixels.map(candidate.position);
            const QPointF millimeters = layer.pixelsToMillimeters.map(pixel);
            const double radius = layer.check.passage ? parameters.drill / 2.0 : layer.check.copperDiameter / 2.0;
            // Half the width of the box around the disc after the calibration, which may stretch
            // it into an ellipse: the furthest x offset is the radius times the length of (m11,
            // m21). A radius of 0.3 at 20 pixels per millimetre gives 6 pixels.
            const double halfWidth = radius * std::hypot(layer.pixelExtent.m11(), layer.pixelExtent.m21());
            const double halfHeight = radius * std::hypot(layer.pixelExtent.m12(), layer.pixelExtent.m22());
            // Written as a negated "inside" test, so a position that is not a number counts as
            // outside.
            if (!(pixel.x() - halfWidth >= layer.canvas.left() && pixel.x() + halfWidth <= layer.canvas.right() &&
                  pixel.y() - halfHeight >= layer.canvas.top() && pixel.y() + halfHeight <= layer.canvas.bottom())) {
                candidate.conflict = QStringLiteral("Outside layer bounds: ") + layer.layer->name();
                break;
            }
            // The answer is not used because the conflict text decides below, and that also stops
            // at a spacing conflict found earlier.
            checkCandidateOnLayer(candidate, millimeters, layer.check, layer.obstacles, parameters);
            if (!candidate.conflict.isEmpty())
                break;
        }
    }

    int conflicts = 0;
    const Candidate *first = nullptr;
    for (const Candidate &candidate : std::as_const(plan.candidates)) {
        if (candidate.conflict.isEmpty())
            continue;
        ++conflicts;
        // The first conflict in grid order is quoted in the summary beside the total.
        if (!first)
            first = &candidate;
    }
    if (conflicts > 0) {
        plan.fail(QString::fromUtf8(kConflictSummary).arg(QString::number(conflicts), first->conflict));
        return plan;
    }

    // Taken only once all checks have passed, so a stored fingerprint belongs to a field found
    // free of conflicts.
    plan.fingerprint = layerStackFingerprint(layers, links, instances);
    plan.change.handled = true;
    // Each list starts with the VIAs the layer already has, and the new ones are appended, so the
    // recorded list is the layer's full content and drops nothing.
    std::vector<QList<CADVia>> fieldVias(stack.size());
    for (std::size_t k = 0; k < stack.size(); ++k)
        fieldVias[k] = stack[k].layer->vias();
    const StackLayer &top = stack.front();
    for (const Candidate &candidate : std::as_const(plan.candidates)) {
        ViaLinking::Link link;
        // The link id is made first because every VIA of the stack refers back to it.
        link.id = ViaStack::makePrefixedUuid(QStringLiteral("via_physical_"));
        link.synchronization_group_id = active->synchronizationGroupId();
        link.master_layer_id = top.layer->id();
        link.finished_drill_diameter_mm = parameters.drill;
        // Derived from the TOP layer once and copied to every contact, so all VIAs of a link share
        // the same board position.
        link.board_center_mm = top.layer->synchronizedOffsetMillimeters(top.activeToPixels.map(candidate.position));
        link.through_stack = parameters.stack;
        for (std::size_t k = 0; k < stack.size(); ++k) {
            const StackLayer &layer = stack[k];
            // A passed layer gets neither a VIA nor a member; its passage is described only by the
            // link's through stack.
            if (layer.check.passage)
                continue;
            const QPointF centre = layer.activeToPixels.map(candidate.position);
            CADVia via;
            via.id = ViaStack::makePrefixedUuid(QStringLiteral("via_stack_view_"));
            via.inter_layer_link_id = link.id;
            via.precise_image_center = centre;
            via.center = roundPointClamped(centre);
            via.board_center_mm = link.board_center_mm;
            // Half the copper diameter in pixels of this layer: 0.6 mm at 0.05 mm per pixel gives
            // 6.
            via.radius_px = layer.check.copperDiameter / (2.0 * layer.layer->millimetersPerPixel());
            via.drill_diameter_mm = parameters.drill;
            via.confidence = 1.0;
            via.status = QStringLiteral("Via field");
            via.copper_diameter_mm = layer.check.copperDiameter;
            fieldVias[k].append(via);
            link.members.append(ViaLinking::Member{layer.layer->id(), via.id});
            // Index 0 is TOP, the layer already named as the link's master, so the master VIA must
            // be its contact.
            if (k == 0)
                link.master_via_id = via.id;
            // Overwritten for each candidate, so the plan ends with the VIA of the last one on the
            // active layer. It is not set when the field only passes that layer.
            if (layer.layer == active)
                plan.change.viaId = via.id;
        }
        // Recorded after the loop over the layers, when the member list and the master VIA are
        // complete.
        plan.change.recordLink(link, std::nullopt);
    }
    // Layers first, in stack order; the links were recorded candidate by candidate.
    ViaStack::ThroughViaChange layersOnly;
    // Passed layers are left out, as their VIA lists did not change.
    for (std::size_t k = 0; k < stack.size(); ++k) {
        if (!stack[k].check.passage)
            layersOnly.recordLayerVias(*stack[k].layer, fieldVias[k]);
    }
    // Replaces only the layer lists and leaves the links recorded above in place.
    plan.change.before.layers = layersOnly.before.layers;
    plan.change.after.layers = layersOnly.after.layers;
    return plan;
}

} // namespace ViaField
