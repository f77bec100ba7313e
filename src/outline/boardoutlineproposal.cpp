/*
 * Turns the bounds of a calibrated photo into a rectangle in whole pixels, then stores that
 * rectangle as a new CAD layer or as the outer trace of an existing one, and paints a preview of
 * it. The proposal carries everything between the steps: proposeBoardOutline fills in either the
 * corners or an error, and both storing functions check isValid before they read the corners. No
 * state is kept between calls. The project or layer passed in changes only after the last check
 * has passed, so a refusal leaves it as it was.
 */
#include "boardoutlineproposal.h"

#include "groupsynchronization.h"
#include "layerstack.h"
#include "manufacturinglayers.h"

#include <QPainter>
#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace Gerber {

namespace {

// Keeps the rounded corners far inside the range of int (about 2.1e9), so their conversion from
// double cannot overflow.
constexpr double kBoundsLimit = 1e8;

// The error pointer is optional throughout, so a null one is skipped here.
void setError(QString *error, const QString &text) {
    if (error)
        *error = text;
}

// The type is compared without regard to case or outer spaces, so " board_outline " matches, while
// the layer kind must match exactly.
bool isBoardOutline(const ProjectImage &layer) {
    return layer.layerKind() == QLatin1String("CAD") &&
           layer.gerberLayerType().trimmed().toUpper() == QLatin1String("BOARD_OUTLINE");
}

// Equal within a relative 1e-12, or an absolute 1e-12 when one of them is 0.
bool sameCoordinate(double a, double b) {
    // The relative test would allow a tolerance of 0 beside a zero coordinate and so demand exact
    // equality.
    if (a == 0.0 || b == 0.0)
        return std::abs(a - b) <= 1e-12;
    // The smaller magnitude sets the tolerance: around 1000 two values may differ by about 1e-9.
    return std::abs(a - b) <= 1e-12 * std::min(std::abs(a), std::abs(b));
}

} // namespace

// The size is tested before first() and last(), which need a non-empty list. A default-constructed
// proposal is therefore invalid, and a NaN size fails its comparison too.
bool BoardOutlineProposal::isValid() const {
    return error.isEmpty() && points.size() > 3 && points.last() == points.first() && widthMillimeters > 0.0 &&
           heightMillimeters > 0.0;
}

// Each refusal returns a proposal with a reason and no points. For example, with bounds (0, 0) to
// (1000, 800), 0.05 mm per pixel on both axes and an inset of 2 mm, the inset is 40 pixels, the
// corners are (40, 40) and (960, 760), and the size is 46 x 36 mm.
BoardOutlineProposal proposeBoardOutline(const ProjectImage &source, double insetMillimeters,
                                         const QRectF &photoBounds) {
    BoardOutlineProposal result;
    // Kept because createBoardOutlineLayer writes it into the comment of the trace.
    result.insetMillimeters = insetMillimeters;
    const QString kind = source.layerKind();
    if (kind != QLatin1String("CROP") && kind != QLatin1String("CAD")) {
        result.error = QStringLiteral("The automatic Board Outline source must be a Crop or CAD layer.");
        return result;
    }
    const double scale = source.millimetersPerPixel();
    if (!std::isfinite(scale) || !(scale > 0.0)) {
        result.error = QStringLiteral("Calibrate the synchronized Crop group first.");
        return result;
    }
    if (source.imageWidth() < 2 || source.imageHeight() < 2) {
        result.error = QStringLiteral("The Crop canvas has no usable width or height.");
        return result;
    }
    if (!std::isfinite(insetMillimeters) || insetMillimeters < 0.0) {
        result.error = QStringLiteral("The Board Outline inset must be zero or positive.");
        return result;
    }
    // The length of a one-pixel step is measured on each axis, so the inset stays the same in
    // millimetres when the two scales differ.
    const double sx = source.distanceMillimeters(QPointF(0.0, 0.0), QPointF(1.0, 0.0));
    const double sy = source.distanceMillimeters(QPointF(0.0, 0.0), QPointF(0.0, 1.0));
    const double left = photoBounds.left();
    const double top = photoBounds.top();
    const double right = photoBounds.right();
    const double bottom = photoBounds.bottom();
    // A NaN or infinite side fails here, as does an empty or inverted rectangle; the limit then
    // makes the later conversion to int possible.
    const bool boundsUsable = photoBounds.width() > 0.0 && photoBounds.height() > 0.0 && std::isfinite(left) &&
                              std::isfinite(top) && std::isfinite(right) && std::isfinite(bottom) &&
                              left >= -kBoundsLimit && top >= -kBoundsLimit && right <= kBoundsLimit &&
                              bottom <= kBoundsLimit;
    if (!boundsUsable || !std::isfinite(sx) || !(sx > 0.0) || !std::isfinite(sy) || !(sy > 0.0)) {
        result.error = QStringLiteral("Invalid photo bounds or calibration.");
        return result;
    }
    // Rounded as doubles: a valid rectangle lies inside the bounds, so only a valid one is converted to int.
    const double l = std::round(left + insetMillimeters / sx);
    const double t = std::round(top + insetMillimeters / sy);
    const double r = std::round(right - insetMillimeters / sx);
    const double b = std::round(bottom - insetMillimeters / sy);
    // A 100 pixel wide photo with an inset of 50 pixels gives l = r = 50 and is refused. An inset
    // so large that the division overflows to infinity ends here as well.
    if (!(l < r && t < b)) {
        result.error = QStringLiteral("The inset leaves a Board Outline with zero width or height.");
        return result;
    }
    const QPoint topLeft{int(l), int(t)};
    const QPoint bottomRight{int(r), int(b)};
    // The order matters: rebuildOuterPerimeter reads index 0 as the top left and index 2 as the
    // bottom right corner, and isValid needs the last point to repeat the first.
    result.points = {topLeft, QPoint(bottomRight.x(), topLeft.y()), bottomRight, QPoint(topLeft.x(), bottomRight.y()),
                     topLeft};
    // Measured between the rounded corners, so the size matches the stored points and may differ
    // slightly from the bounds less the exact inset.
    result.widthMillimeters = (r - l) * sx;
    result.heightMillimeters = (b - t) * sy;
    return result;
}

bool hasBoardOutlineLayer(const CADProject &project) {
    const QList<ProjectImage> &layers = project.layers();
    return std::any_of(layers.cbegin(), layers.cend(), isBoardOutline);
}

int countSynchronizedLayers(const CADProject &project, const QString &groupId, const QString &layerKind) {
    if (groupId.isEmpty())
        return 0;
    const QList<ProjectImage> &layers = project.layers();
    return int(std::count_if(layers.cbegin(), layers.cend(), [&](const ProjectImage &layer) {
        return layer.layerKind() == layerKind && layer.synchronizationGroupId() == groupId;
    }));
}

// The checks run from the proposal to the group to the existing layers, and the first failure
// supplies the message.
QString createBoardOutlineLayer(CADProject &project, const ProjectImage &source, const BoardOutlineProposal &proposal,
                                QString *error) {
    if (error)
        error->clear();
    if (!proposal.isValid()) {
        setError(error,
                 proposal.error.isEmpty() ? QStringLiteral("The proposed Board Outline is invalid.") : proposal.error);
        return {};
    }
    // The source counts towards the two when it is itself in the project, so one partner of the
    // same kind in its group is enough.
    if (!source.hasSynchronizationGroup() ||
        countSynchronizedLayers(project, source.synchronizationGroupId(), source.layerKind()) < 2) {
        setError(error, QStringLiteral("Synchronize at least two Crop or CAD layers first."));
        return {};
    }
    if (hasBoardOutlineLayer(project)) {
        setError(error, QStringLiteral("The project already contains a Board Outline layer."));
        return {};
    }
    // The const view reads the list without detaching it from other copies that share its data.
    const QList<ProjectImage> &existing = std::as_const(project).layers();
    QString id;
    // Takes the lowest free number: with 1 and 3 in use the id ends in 2. The loop ends because
    // the list is finite.
    for (int number = 1;; ++number) {
        id = QStringLiteral("cad_board_outline_%1").arg(number);
        const bool taken = std::any_of(existing.cbegin(), existing.cend(),
                                       [&id](const ProjectImage &layer) { return layer.id() == id; });
        if (!taken)
            break;
    }

    // Everything is taken from the source before the layer list changes: the source may be one of its records.
    const LayerStackEntry role = layerStackEntryFor(ManufacturingLayers::text(ManufacturingLayers::Type::BoardOutline),
                                                    ManufacturingLayers::text(ManufacturingLayers::Side::Board), 0);
    ProjectImage layer;
    layer.setId(id);
    layer.setName(role.name);
    layer.setLayerKind(QStringLiteral("CAD"));
    layer.setVisible(true);
    layer.setLocked(false);
    layer.setOpacity(1.0);
    layer.setGerberLayerType(role.manufacturingType);
    layer.setGerberLayerSide(role.side);
    layer.setColor(role.color);
    layer.setSlot(role.slot);
    layer.setContent(QStringLiteral("CAD_DRAWING"));
    layer.setSourceImageId(source.sourceImageId());
    // A CAD source passes on the layer it was itself processed from, while a Crop source is named
    // directly.
    layer.setProcessingSourceLayerId(source.layerKind() == QLatin1String("CAD") ? source.processingSourceLayerId()
                                                                                : source.id());
    layer.setOriginalFilename(source.originalFilename());
    // Canvas size, rotation, mirroring and calibration follow the source because the proposal's
    // points are in its pixels; with other values the same points would mean another place or
    // size.
    layer.setImageWidth(source.imageWidth());
    layer.setImageHeight(source.imageHeight());
    layer.setCanvasRotationDegrees(source.canvasRotationDegrees());
    layer.setCanvasFineRotationDegrees(source.canvasFineRotationDegrees());
    layer.setCanvasFineScale(source.canvasFineScale());
    layer.setCanvasFineTranslationX(source.canvasFineTranslationX());
    layer.setCanvasFineTranslationY(source.canvasFineTranslationY());
    layer.setRotationPivotAnchor(source.rotationPivotAnchor());
    layer.setMirroredHorizontally(source.isMirroredHorizontally());
    layer.setMirroredVertically(source.isMirroredVertically());
    layer.setCalibrationPixels(source.calibrationPixels());
    layer.setCalibrationMillimeters(source.calibrationMillimeters());
    layer.setCalibrationStart(source.calibrationStart());
    layer.setCalibrationEnd(source.calibrationEnd());
    // Without a control point on the source, none is set on the new layer.
    if (source.hasControlPoint())
        layer.setControlPoint(source.controlPoint());
    copyLayerSynchronization(layer, source);

    CADTrace trace;
    trace.id = QStringLiteral("board_outline_1");
    trace.points = proposal.points;
    trace.width_mm = 0.1;
    trace.confidence = 1.0;
    trace.status = QStringLiteral("Automatic");
    trace.comment = QStringLiteral("Generated from synchronized Crop; inset %1 mm")
                        .arg(QString::number(proposal.insetMillimeters, 'f', 3));
    trace.unfinished = false;
    layer.setTraces({trace});

    // The only change to the project, made after every check.
    project.layers().append(layer);
    return id;
}

// Every trace must be finished and closed before the outer one is chosen by area. A layer without
// traces is accepted and receives the rectangle as its first trace.
bool rebuildOuterPerimeter(ProjectImage &layer, const BoardOutlineProposal &proposal, QString *error) {
    if (error)
        error->clear();
    if (!isBoardOutline(layer) || layer.isLocked() || !proposal.isValid()) {
        setError(error, QStringLiteral("Select an unlocked Board Outline with a valid proposal."));
        return false;
    }
    const QList<CADTrace> &traces = layer.traces();
    qsizetype outer = -1;
    double largest = 0.0;
    for (qsizetype i = 0; i < traces.size(); ++i) {
        // A closed triangle already has four points, because the first is repeated at the end. The
        // ends are compared with a tolerance since trace coordinates are floating point.
        const QPolygonF points = tracePolygon(traces.at(i));
        const bool closed = points.size() >= 4 && sameCoordinate(points.first().x(), points.last().x()) &&
                            sameCoordinate(points.first().y(), points.last().y());
        if (!closed || traces.at(i).unfinished) {
            setError(error, QStringLiteral("Finish or remove open outline traces before rebuilding the perimeter."));
            return false;
        }
        // The shoelace sum gives twice the signed area, which is enough for a comparison: a 10 x
        // 20 rectangle yields 400 or -400 depending on its direction.
        double sum = 0.0;
        for (qsizetype k = 1; k < points.size(); ++k)
            sum += points.at(k - 1).x() * points.at(k).y() - points.at(k - 1).y() * points.at(k).x();
        const double area = std::abs(sum);
        // Starting from 0 with a strict comparison, a trace of zero area is never chosen, and the
        // first of several equal ones wins.
        if (area > largest) {
            largest = area;
            outer = i;
        }
    }
    if (!traces.isEmpty() && outer < 0) {
        setError(error, QStringLiteral("The current perimeter has zero area."));
        return false;
    }
    // isValid has ensured more than three points, so index 2 exists.
    const QPointF topLeft = proposal.points.at(0);
    const QPointF bottomRight = proposal.points.at(2);
    for (qsizetype i = 0; i < traces.size(); ++i) {
        if (i == outer)
            continue;
        // Testing the points is enough: the rectangle is convex, so straight edges between inner
        // points stay inside. A point exactly on the new perimeter is refused.
        for (const QPointF &p : tracePolygon(traces.at(i))) {
            if (!(topLeft.x() < p.x() && p.x() < bottomRight.x() && topLeft.y() < p.y() && p.y() < bottomRight.y())) {
                setError(error, QStringLiteral("The new perimeter would intersect or exclude an internal cutout."));
                return false;
            }
        }
    }
    // A fresh record: of the old outer trace only the id, width and comment are carried over, so
    // no geometry of the old perimeter remains.
    CADTrace perimeter;
    perimeter.points = proposal.points;
    perimeter.status = QStringLiteral("Manual");
    // Working on a copy keeps the indices and the order of the cutouts, and the layer changes in
    // the single call below.
    QList<CADTrace> rebuilt = traces;
    if (outer >= 0) {
        perimeter.id = traces.at(outer).id;
        perimeter.width_mm = traces.at(outer).width_mm;
        perimeter.comment = traces.at(outer).comment;
        rebuilt[outer] = perimeter;
    } else {
        perimeter.id = QStringLiteral("board_outline_1");
        perimeter.width_mm = 0.1;
        rebuilt.append(perimeter);
    }
    layer.setTraces(rebuilt);
    return true;
}

// Bounds without a positive width and height, NaN included, give the plain background, as no scale
// could be derived from them.
QImage renderBoardOutlineProposal(const BoardOutlineProposalScene &scene, const BoardOutlineProposal &proposal) {
    QImage image(720, 420, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(QStringLiteral("#202830")));
    const QRectF &bounds = scene.bounds;
    if (!(bounds.width() > 0.0) || !(bounds.height() > 0.0))
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // One scale for both axes keeps the proportions and leaves at least 10 pixels at each side.
    // Bounds of 1400 x 400 give min(0.5, 1) = 0.5, drawn as 700 x 200.
    const double s = std::min(700.0 / bounds.width(), 400.0 / bounds.height());
    QTransform view;
    // These calls act on a point in reverse order: the centre of the bounds moves to the origin,
    // is scaled, then lands in the middle of the picture.
    view.translate(360.0, 210.0);
    view.scale(s, s);
    view.translate(-bounds.center().x(), -bounds.center().y());
    if (!scene.photo.isNull() && scene.photoSize.isValid()) {
        // The left factor applies first, taking photo pixels to layer pixels and then to the
        // picture.
        painter.setTransform(scene.photoTransform * view);
        painter.drawImage(QRectF(QPointF(0.0, 0.0), QSizeF(scene.photoSize)), scene.photo);
    }
    painter.setTransform(view);
    painter.setBrush(Qt::NoBrush);
    if (scene.source) {
        QPen tracePen(QColor(QStringLiteral("#00dfff")), 1.5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
        // A cosmetic pen keeps its width in picture pixels, however strongly the view scales.
        tracePen.setCosmetic(true);
        painter.setPen(tracePen);
        for (const CADTrace &trace : scene.source->traces())
            painter.drawPolyline(tracePolygon(trace));
    }
    QPen proposalPen(QColor(QStringLiteral("#ffff00")), 2.0);
    proposalPen.setCosmetic(true);
    painter.setPen(proposalPen);
    QPolygonF outline;
    for (const QPoint &p : proposal.points)
        outline.append(QPointF(p));
    painter.drawPolyline(outline);
    return image;
}

} // namespace Gerber
