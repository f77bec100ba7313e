/*
 * Paints a copper scene and answers questions about its items: whether two look the same, what
 * path they have on the widget and how far they reach. An item may carry a widget path or only a
 * source path, which is mapped with the scene's transform when needed. Painting skips items
 * outside the reachable area, then lays the draft and the preview over them. Detaching gives a
 * scene whose paths share no data with the original.
 */
#include "copperpaintscene.h"

#include "calibratedgeometry.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPen>

#include <optional>

namespace {

const QColor kHandleOutline(10, 18, 22);

void paintHandles(QPainter &painter, const QList<CopperPaintHandle> &handles) {
    if (handles.isEmpty())
        return;
    painter.setPen(QPen(kHandleOutline, 1.0, Qt::SolidLine));
    for (const CopperPaintHandle &handle : handles) {
        painter.setBrush(handle.highlighted ? QColor(255, 215, 0) : QColor(0, 225, 255));
        // The half size counts from the centre, so 4.5 gives a square of 9 by 9.
        painter.drawRect(QRectF(handle.center.x() - handle.halfSize, handle.center.y() - handle.halfSize,
                                2.0 * handle.halfSize, 2.0 * handle.halfSize));
    }
}

// What the painter can reach, in its own coordinates; nothing when that cannot be told.
std::optional<QRectF> paintableArea(const QPainter &painter) {
    // A clip is already reported in the painter's own coordinates, so only the device rectangle
    // has to be mapped back.
    if (painter.hasClipping())
        return painter.clipBoundingRect();
    const QPaintDevice *device = painter.device();
    bool invertible = false;
    const QTransform inverse = painter.worldTransform().inverted(&invertible);
    if (!device || !invertible)
        return std::nullopt;
    // Device sizes are physical pixels: 2000 at a ratio of 2 spans 1000 painter units.
    const double ratio = device->devicePixelRatioF() > 0.0 ? device->devicePixelRatioF() : 1.0;
    return inverse.mapRect(QRectF(0.0, 0.0, device->width() / ratio, device->height() / ratio));
}

// Copies of a QPainterPath share their data until one is written to, so a plain copy would still
// be tied to the original.
QPainterPath detachedPath(const QPainterPath &path) {
    QPainterPath copy = path;
    if (copy.elementCount() > 0) {
        // Moving an element onto itself gives the copy data of its own.
        const QPainterPath::Element first = copy.elementAt(0);
        copy.setElementPositionAt(0, first.x, first.y);
    }
    return copy;
}

} // namespace

CopperPaintScene detachedCopperScene(const CopperPaintScene &scene) {
    CopperPaintScene copy = scene;
    for (CopperPaintItem &item : copy.items) {
        item.path = detachedPath(item.path);
        item.sourcePath = detachedPath(item.sourcePath);
    }
    copy.draftPath = detachedPath(copy.draftPath);
    copy.previewPath = detachedPath(copy.previewPath);
    return copy;
}

// Handles aren't compared, so items that differ only there count as the same. Keys decide only if
// both items have one; otherwise the source paths are compared, which takes longer on large paths.
bool sameCopperPaintItem(const CopperPaintItem &a, const CopperPaintItem &b) {
    if (a.fillColor != b.fillColor || a.outlineColor != b.outlineColor || a.outlineWidth != b.outlineWidth ||
        a.clippedStroke != b.clippedStroke || a.dashed != b.dashed)
        return false;
    if (!a.sourceKey.isEmpty() && !b.sourceKey.isEmpty())
        return a.sourceKey == b.sourceKey;
    return a.sourcePath == b.sourcePath;
}

QPainterPath copperItemWidgetPath(const CopperPaintItem &item, const QTransform &sourceTransform) {
    // A ready widget path takes precedence over the source path.
    if (!item.path.isEmpty() || item.sourcePath.isEmpty())
        return item.path;
    return sourceTransform.map(item.sourcePath);
}

QRectF copperItemWidgetBounds(const CopperPaintItem &item, const QTransform &sourceTransform) {
    const QRectF bounds = item.path.isEmpty() && !item.sourcePath.isEmpty()
                              ? sourceTransform.mapRect(item.sourcePath.controlPointRect())
                              : item.path.controlPointRect();
    // The stroke reaches beyond the path, so the bounds grow by its full width plus 2: a width of
    // 3 adds 5 on each side.
    const double grow = item.outlineWidth + 2.0;
    return bounds.adjusted(-grow, -grow, grow, grow);
}

void paintCopperScene(QPainter &painter, const CopperPaintScene &scene) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const std::optional<QRectF> area = paintableArea(painter);
    for (const CopperPaintItem &item : scene.items) {
        // If the reachable area is unknown, every item is drawn. Mapping the path waits until
        // after this test, so skipped items don't pay for it.
        if (!area || copperItemWidgetBounds(item, scene.sourceTransform).intersects(*area)) {
            QPen pen(item.outlineColor, item.outlineWidth, item.dashed ? Qt::DashLine : Qt::SolidLine);
            pen.setCapStyle(Qt::SquareCap);
            pen.setJoinStyle(Qt::MiterJoin);
            painter.setPen(pen);
            painter.setBrush(item.fillColor);
            fillPathClippedStroke(&painter, copperItemWidgetPath(item, scene.sourceTransform), item.clippedStroke);
        }
        // Outside the test above, because the item's bounds don't take its handles into account.
        paintHandles(painter, item.handles);
    }
    if (scene.hasDraft) {
        QPen pen(scene.draftOutline, 2.0, Qt::DashLine);
        pen.setCapStyle(Qt::SquareCap);
        pen.setJoinStyle(Qt::BevelJoin);
        painter.setPen(pen);
        painter.setBrush(scene.draftFill);
        painter.drawPath(scene.draftPath);
    }
    if (scene.hasPreview) {
        QPen pen(scene.previewOutline, 2.0, Qt::DashLine);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(scene.previewFill);
        painter.drawPath(scene.previewPath);
        paintHandles(painter, scene.previewHandles);
    }
    painter.restore();
}
