#include "padviapainter.h"

#include "cadobjects.h"
#include "calibratedgeometry.h"
#include "layerspatialindex.h"
#include "projectimage.h"
#include "smdpadtool.h"

#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

namespace {

const QColor kConnectedMarker(70, 255, 120);
const QColor kUnconnectedMarker(255, 82, 82);
const QColor kDrillFill(8, 12, 14, 190);
const QColor kPreviewFill(0, 220, 255, 58);
const QColor kPreviewLine(0, 235, 255);
// Widest outline of an item in widget pixels, halved, plus a pixel of antialiasing.
constexpr double kItemMargin = 3.0;

struct Palette {
    QColor padFill;
    QColor padOutline;
    QColor viaFill;
    QColor viaOutline;
    QColor padHighlightFill;
    QColor viaHighlightFill;
    QColor highlightOutline;
};

Palette paletteOf(const ProjectImage &layer, bool networkHighlightActive) {
    const QColor base = layerPaintColor(layer);
    const double opacity = layer.opacity();
    Palette palette;
    palette.padFill = withAlphaF(base, 0.28 * opacity);
    palette.padOutline = withAlphaF(base.lighter(125), 0.9 * opacity);
    palette.viaFill = withAlphaF(base.darker(115), 0.55 * opacity);
    palette.viaOutline = withAlphaF(base.lighter(135), 0.95 * opacity);
    const QColor highlight = networkHighlightActive ? QColor(0xff, 0xf1, 0x76) : base.lighter(175);
    palette.padHighlightFill = withAlpha(highlight, 190);
    palette.viaHighlightFill = withAlpha(highlight, 220);
    palette.highlightOutline = withAlpha(networkHighlightActive ? QColor(Qt::white) : base.lighter(235), 255);
    return palette;
}

// How one pad or VIA is marked, first rule first.
enum class Mark { Selected, Highlighted, Marker, Plain };

struct ObjectMark {
    Mark mark = Mark::Plain;
    bool highlighted = false;
    QColor markerColor;
};

ObjectMark markOf(const CanvasObjectMarks &marks, ObjectKind kind, int index, const QString &id, int highlightSet,
                  int connectedSet, int unconnectedSet) {
    ObjectMark result;
    // With a blinking network highlight the object counts as highlighted only in the visible phase.
    result.highlighted =
        marks.networkHighlight[highlightSet].contains(id) && (!marks.networkHighlightActive || marks.blinkVisible);
    const bool connected = marks.electricalMarkersEnabled && marks.electricalMarkerSets[connectedSet].contains(id);
    const bool unconnected = marks.electricalMarkersEnabled && marks.electricalMarkerSets[unconnectedSet].contains(id);
    result.markerColor = connected ? kConnectedMarker : kUnconnectedMarker;
    if (marks.isSelected(kind, index))
        result.mark = Mark::Selected;
    else if (result.highlighted)
        result.mark = Mark::Highlighted;
    else if (connected || unconnected)
        result.mark = Mark::Marker;
    return result;
}

QPointF viaCentre(const CADVia &via) {
    return via.precise_image_center ? *via.precise_image_center : QPointF(via.center);
}

// How far, at most, one calibrated unit reaches in layer pixels: the largest stretch of the inverse calibration.
double calibratedReach(const ProjectImage &layer) {
    const double stretch = smallestStretch(layer.directionalCalibrationTransform());
    return stretch > 0.0 ? 1.0 / stretch : std::numeric_limits<double>::infinity();
}

// Layer pixels that a margin of widget pixels can cover at most.
double layerMargin(const CanvasPaintFrame &frame, double widgetPixels) {
    const double stretch = smallestStretch(frame.view);
    return stretch > 0.0 ? widgetPixels / stretch : std::numeric_limits<double>::infinity();
}

// Whether a disc around the centre can reach the box; always without a box or with an unbounded reach.
bool reachesBox(const QPointF &centre, double reach, const std::optional<QRectF> &box) {
    if (!box || !(reach < std::numeric_limits<double>::infinity()))
        return true;
    return centre.x() + reach >= box->left() && centre.x() - reach <= box->right() &&
           centre.y() + reach >= box->top() && centre.y() - reach <= box->bottom();
}

QPen outlinePen(const QColor &color, double width, Qt::PenStyle style = Qt::SolidLine) {
    QPen pen(color, width, style);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::BevelJoin);
    return pen;
}

void drawCross(QPainter &painter, const QPointF &centre, double half) {
    const QLineF lines[] = {QLineF(centre.x() - half, centre.y(), centre.x() + half, centre.y()),
                            QLineF(centre.x(), centre.y() - half, centre.x(), centre.y() + half)};
    painter.drawLines(lines, 2);
}

PadRenderItem padItem(const ProjectImage &layer, const CADPad &pad, int index, const CanvasPaintFrame &frame,
                      const CanvasObjectMarks &marks, const Palette &palette) {
    const ObjectMark mark =
        markOf(marks, ObjectKind::Pad, index, pad.id, HighlightPads, ConnectedPads, UnconnectedPads);
    PadRenderItem item;
    item.path = frame.view.map(smdPadOutlinePath(layer, pad));
    switch (mark.mark) {
    case Mark::Selected:
        item.fill = QColor(0, 225, 255, 135);
        item.outline = QColor(0, 235, 255);
        item.outlineWidth = 4.0;
        break;
    case Mark::Highlighted:
        item.fill = palette.padHighlightFill;
        item.outline = palette.highlightOutline;
        item.outlineWidth = 4.0;
        break;
    case Mark::Marker:
        item.fill = withAlpha(mark.markerColor, 105);
        item.outline = mark.markerColor;
        item.outlineWidth = 4.0;
        break;
    case Mark::Plain:
        item.fill = palette.padFill;
        item.outline = palette.padOutline;
        item.outlineWidth = 2.0;
        break;
    }
    return item;
}

ViaRenderItem viaItem(const ProjectImage &layer, const CADVia &via, int index, double millimetersPerPixel,
                      const CanvasPaintFrame &frame, const CanvasObjectMarks &marks, const Palette &palette) {
    const ObjectMark mark =
        markOf(marks, ObjectKind::Via, index, via.id, HighlightVias, ConnectedVias, UnconnectedVias);
    const QPointF centre = viaCentre(via);
    ViaRenderItem item;
    item.path = frame.view.map(calibratedCirclePath(layer, centre, via.radius_px));
    switch (mark.mark) {
    case Mark::Selected:
        item.fill = QColor(255, 90, 40, 210);
        item.outline = QColor(255, 220, 80);
        item.outlineWidth = 4.0;
        break;
    case Mark::Highlighted:
        item.fill = palette.viaHighlightFill;
        item.outline = palette.highlightOutline;
        item.outlineWidth = 4.0;
        break;
    case Mark::Marker:
        item.fill = withAlpha(mark.markerColor, 135);
        item.outline = mark.markerColor;
        item.outlineWidth = 4.0;
        break;
    case Mark::Plain:
        item.fill = palette.viaFill;
        item.outline = palette.viaOutline;
        item.outlineWidth = 2.0;
        break;
    }
    if (via.drill_diameter_mm > 0.0 && millimetersPerPixel > 0.0) {
        item.hasDrill = true;
        item.drillPath =
            frame.view.map(calibratedCirclePath(layer, centre, via.drill_diameter_mm / (2.0 * millimetersPerPixel)));
        item.drillFill = kDrillFill;
        // A selected or marked VIA keeps the plain outline around its drill; a highlighted one the highlight's.
        item.drillOutline = mark.highlighted ? palette.highlightOutline : palette.viaOutline;
        item.drillOutlineWidth = 1.0;
    }
    return item;
}

} // namespace

PadViaRenderItems buildPadViaRenderItems(const ProjectImage &layer, const CanvasPaintFrame &frame,
                                         const CanvasObjectMarks &marks, LayerSpatialIndex *index) {
    PadViaRenderItems items;
    const Palette palette = paletteOf(layer, marks.networkHighlightActive);
    const double millimetersPerPixel = usableMillimetersPerPixel(layer);
    const std::optional<QRectF> visible = frame.visibleLayerRect();
    const double margin = layerMargin(frame, kItemMargin);

    const QList<CADPad> &pads = layer.pads();
    if (index && visible && std::isfinite(margin)) {
        const QList<int> candidates = index->padCandidates(layer, visible->adjusted(-margin, -margin, margin, margin));
        items.pads.reserve(candidates.size());
        for (int i : candidates)
            items.pads.append(padItem(layer, pads.at(i), i, frame, marks, palette));
    } else {
        items.pads.reserve(pads.size());
        for (int i = 0; i < int(pads.size()); ++i)
            items.pads.append(padItem(layer, pads.at(i), i, frame, marks, palette));
    }

    const QList<CADVia> &vias = layer.vias();
    const double unitReach = calibratedReach(layer);
    items.vias.reserve(vias.size());
    for (int i = 0; i < int(vias.size()); ++i) {
        const CADVia &via = vias.at(i);
        double radius = std::abs(via.radius_px);
        if (via.drill_diameter_mm > 0.0 && millimetersPerPixel > 0.0)
            radius = std::max(radius, via.drill_diameter_mm / (2.0 * millimetersPerPixel));
        if (!reachesBox(viaCentre(via), radius * unitReach + margin, visible))
            continue;
        items.vias.append(viaItem(layer, via, i, millimetersPerPixel, frame, marks, palette));
    }
    return items;
}

void paintPadViaItems(QPainter &painter, const QList<PadRenderItem> &pads, const QList<ViaRenderItem> &vias) {
    painter.save();
    for (const PadRenderItem &item : pads) {
        painter.setBrush(item.fill);
        painter.setPen(outlinePen(item.outline, item.outlineWidth));
        painter.drawPath(item.path);
    }
    for (const ViaRenderItem &item : vias) {
        painter.setBrush(item.fill);
        painter.setPen(outlinePen(item.outline, item.outlineWidth));
        painter.drawPath(item.path);
        if (item.hasDrill) {
            painter.setBrush(item.drillFill);
            painter.setPen(outlinePen(item.drillOutline, item.drillOutlineWidth));
            painter.drawPath(item.drillPath);
        }
    }
    painter.restore();
}

void paintMechanicalHoles(QPainter &painter, const ProjectImage &layer, const CanvasPaintFrame &frame) {
    if (layer.gerberLayerType() != QLatin1String("BOARD_OUTLINE") || layer.mechanicalHoles().isEmpty())
        return;
    double alongX = layer.distanceMillimeters(QPointF(0.0, 0.0), QPointF(1.0, 0.0));
    double alongY = layer.distanceMillimeters(QPointF(0.0, 0.0), QPointF(0.0, 1.0));
    // Without a calibration a hole is drawn by the canvas's unit rule, not blown up to the size of the world.
    if (usableMillimetersPerPixel(alongX) <= 0.0 || usableMillimetersPerPixel(alongY) <= 0.0)
        alongX = alongY = 1.0 / kUncalibratedPixelsPerMillimeter;
    const std::optional<QRectF> visible = frame.visibleLayerRect();
    const double margin = layerMargin(frame, kItemMargin);
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0xe7, 0x7c, 0xff), 2.0, Qt::SolidLine));
    for (const MechanicalHole &hole : layer.mechanicalHoles()) {
        const double rx = hole.diameter_mm / (2.0 * alongX);
        const double ry = hole.diameter_mm / (2.0 * alongY);
        if (!reachesBox(hole.center, std::max(std::abs(rx), std::abs(ry)) + margin, visible))
            continue;
        QPainterPath ellipse;
        ellipse.addEllipse(hole.center, rx, ry);
        painter.drawPath(frame.view.map(ellipse));
    }
    painter.restore();
}

namespace {

const QPen &previewPen() {
    static const QPen pen(kPreviewLine, 2.5, Qt::DashLine);
    return pen;
}

double drillRadiusOf(const CADVia &via, double millimetersPerPixel) {
    return via.drill_diameter_mm > 0.0 && millimetersPerPixel > 0.0
               ? via.drill_diameter_mm / (2.0 * millimetersPerPixel)
               : 0.0;
}

// Half the length of a preview VIA's cross in widget pixels.
double crossHalf(const CADVia &via, const CanvasPaintFrame &frame) {
    return std::max(frame.zoom * via.radius_px, 2.0) + 5.0;
}

// Preview VIAs are copied from pictures of one VIA (sprites) rendered at the VIA's position within its pixel,
// rounded to an eighth of a pixel: a copy costs far less than the four fills and the cross of one VIA. Sprites
// stay this small; bigger VIAs, of which few fit in the widget, are drawn as shapes.
constexpr int kSpritePhases = 8;
constexpr int kMaximumSpriteSide = 96;
// Shapes of this many VIA sizes are kept between paints at most (each array copies one VIA).
constexpr qsizetype kMaximumStamps = 4;

// One preview VIA shape, built once around the widget origin and drawn at every VIA of that size: the circle and
// the drill as the view turns them (without its offset), and their dashed outlines already stroked, since
// stroking the dashes is what a preview of many VIAs spends its time on.
struct PreviewStamp {
    double radius = 0.0;      // layer pixels
    double drillRadius = 0.0; // layer pixels; 0: no drill
    QPainterPath circle;
    QPainterPath circleOutline;
    QPainterPath drill;
    QPainterPath drillOutline;
    double crossHalf = 0.0;
    QRectF reach;       // everything the stamp paints, its cross included, around the origin
    QPoint spriteStart; // the sprite's top left from the whole pixel of the VIA's centre
    QSize spriteSize;
    QList<QImage> sprites; // by phase: kSpritePhases * x eighths + y eighths; null until needed
};

// The VIA in the order of drawing it as a whole: circle, its dashed outline, cross, drill, the drill's outline. The
// painter's own dashing leaves out dashes beyond the edge of the device and so starts them elsewhere on a circle
// that crosses it: such a VIA strokes its circles itself (`strokeHere`) to keep the same dashes.
void drawStamp(QPainter &painter, const PreviewStamp &stamp, const QTransform &world, const QPointF &p,
               bool strokeHere = false) {
    static const QBrush fill(kPreviewFill);
    static const QBrush drillFill(kDrillFill);
    static const QBrush line(kPreviewLine);
    const auto draw = [&](const QPainterPath &shape, const QPainterPath &outline, const QBrush &brush) {
        if (strokeHere) {
            painter.setBrush(brush);
            painter.drawPath(shape);
        } else {
            painter.fillPath(shape, brush);
            painter.fillPath(outline, line);
        }
    };
    painter.setWorldTransform(QTransform::fromTranslate(p.x(), p.y()) * world);
    draw(stamp.circle, stamp.circleOutline, fill);
    painter.setWorldTransform(world);
    drawCross(painter, p, stamp.crossHalf);
    if (stamp.drillRadius > 0.0) {
        painter.setWorldTransform(QTransform::fromTranslate(p.x(), p.y()) * world);
        draw(stamp.drill, stamp.drillOutline, drillFill);
        painter.setWorldTransform(world);
    }
}

PreviewStamp makePreviewStamp(const ProjectImage &layer, const CADVia &via, double drillRadius,
                              const QTransform &linearView, const CanvasPaintFrame &frame) {
    PreviewStamp stamp;
    stamp.radius = via.radius_px;
    stamp.drillRadius = drillRadius;
    QPainterPathStroker stroker(previewPen());
    stamp.circle = linearView.map(calibratedCirclePath(layer, QPointF(0.0, 0.0), via.radius_px));
    stamp.circleOutline = stroker.createStroke(stamp.circle);
    stamp.reach = stamp.circleOutline.controlPointRect() | stamp.circle.controlPointRect();
    if (drillRadius > 0.0) {
        stamp.drill = linearView.map(calibratedCirclePath(layer, QPointF(0.0, 0.0), drillRadius));
        stamp.drillOutline = stroker.createStroke(stamp.drill);
        stamp.reach |= stamp.drillOutline.controlPointRect() | stamp.drill.controlPointRect();
    }
    stamp.crossHalf = crossHalf(via, frame);
    // The cross with its square caps, and a pixel of antialiasing around everything.
    const double crossReach = stamp.crossHalf + previewPen().widthF();
    stamp.reach |= QRectF(-crossReach, -crossReach, 2.0 * crossReach, 2.0 * crossReach);
    stamp.reach.adjust(-1.0, -1.0, 1.0, 1.0);
    stamp.spriteStart = QPoint(int(std::floor(stamp.reach.left())), int(std::floor(stamp.reach.top())));
    stamp.spriteSize = QSize(int(std::ceil(stamp.reach.right() + 1.0)) - stamp.spriteStart.x(),
                             int(std::ceil(stamp.reach.bottom() + 1.0)) - stamp.spriteStart.y());
    return stamp;
}

PreviewStamp &previewStampFor(QList<PreviewStamp> &stamps, const ProjectImage &layer, const CADVia &via,
                              double drillRadius, const QTransform &linearView, const CanvasPaintFrame &frame) {
    for (PreviewStamp &stamp : stamps) {
        if (stamp.radius == via.radius_px && stamp.drillRadius == drillRadius)
            return stamp;
    }
    if (stamps.size() >= kMaximumStamps)
        stamps.clear();
    stamps.append(makePreviewStamp(layer, via, drillRadius, linearView, frame));
    return stamps.last();
}

const QImage &spriteFor(PreviewStamp &stamp, int phaseX, int phaseY) {
    if (stamp.sprites.isEmpty())
        stamp.sprites.resize(kSpritePhases * kSpritePhases);
    QImage &sprite = stamp.sprites[phaseX * kSpritePhases + phaseY];
    if (sprite.isNull()) {
        sprite = QImage(stamp.spriteSize, QImage::Format_ARGB32_Premultiplied);
        sprite.fill(Qt::transparent);
        QPainter painter(&sprite);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(previewPen());
        const QPointF centre =
            QPointF(double(phaseX) / kSpritePhases, double(phaseY) / kSpritePhases) - QPointF(stamp.spriteStart);
        drawStamp(painter, stamp, QTransform(), centre);
    }
    return sprite;
}

// Whether sprites copied at whole device pixels land where the shapes would: no painter transform and no device
// scaling.
bool canCopySprites(const QPainter &painter) {
    return painter.worldTransform().type() == QTransform::TxNone && painter.device() &&
           painter.device()->devicePixelRatio() == 1.0;
}

} // namespace

struct ViaPreviewStampCache::Private {
    // What the shapes were built for: the view without its offset, the zoom and the layer's calibration.
    QTransform linearView;
    double zoom = 0.0;
    QTransform calibration;
    double millimetersPerPixel = 0.0;
    QList<PreviewStamp> stamps;
};

ViaPreviewStampCache::ViaPreviewStampCache() : d(std::make_unique<Private>()) {}

ViaPreviewStampCache::~ViaPreviewStampCache() = default;

void ViaPreviewStampCache::clear() {
    d->stamps.clear();
}

qsizetype ViaPreviewStampCache::spriteCount() const {
    qsizetype count = 0;
    for (const PreviewStamp &stamp : d->stamps) {
        for (const QImage &sprite : stamp.sprites)
            count += sprite.isNull() ? 0 : 1;
    }
    return count;
}

void paintViaPatternPreviewEachVia(QPainter &painter, const ProjectImage &layer, const QList<CADVia> &vias,
                                   const CanvasPaintFrame &frame) {
    if (vias.isEmpty())
        return;
    const double millimetersPerPixel = usableMillimetersPerPixel(layer);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(kPreviewFill);
    painter.setPen(previewPen());
    for (const CADVia &via : vias) {
        const QPointF centre = viaCentre(via);
        painter.drawPath(frame.view.map(calibratedCirclePath(layer, centre, via.radius_px)));
        drawCross(painter, frame.view.map(centre), crossHalf(via, frame));
        const double drillRadius = drillRadiusOf(via, millimetersPerPixel);
        if (drillRadius > 0.0) {
            painter.setBrush(kDrillFill);
            painter.drawPath(frame.view.map(calibratedCirclePath(layer, centre, drillRadius)));
            painter.setBrush(kPreviewFill);
        }
    }
    painter.restore();
}

void paintViaPatternPreview(QPainter &painter, const ProjectImage &layer, const QList<CADVia> &vias,
                            const CanvasPaintFrame &frame, ViaPreviewStampCache *cache) {
    if (vias.isEmpty())
        return;
    // A shape moved by the view is the same shape everywhere only while the view keeps straight lines parallel.
    if (!frame.view.isAffine()) {
        paintViaPatternPreviewEachVia(painter, layer, vias, frame);
        return;
    }
    const double millimetersPerPixel = usableMillimetersPerPixel(layer);
    const QTransform linearView(frame.view.m11(), frame.view.m12(), frame.view.m21(), frame.view.m22(), 0.0, 0.0);
    const QRectF cull(frame.cullRect());
    ViaPreviewStampCache ownCache;
    ViaPreviewStampCache::Private &kept = *(cache ? cache : &ownCache)->d;
    if (kept.linearView != linearView || kept.zoom != frame.zoom ||
        kept.calibration != layer.directionalCalibrationTransform() ||
        kept.millimetersPerPixel != millimetersPerPixel) {
        kept.linearView = linearView;
        kept.zoom = frame.zoom;
        kept.calibration = layer.directionalCalibrationTransform();
        kept.millimetersPerPixel = millimetersPerPixel;
        kept.stamps.clear();
    }
    QList<PreviewStamp> &stamps = kept.stamps;
    painter.save();
    const QTransform world = painter.worldTransform();
    const bool sprites = canCopySprites(painter);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(previewPen());
    for (const CADVia &via : vias) {
        const QPointF p = frame.view.map(viaCentre(via));
        PreviewStamp &stamp =
            previewStampFor(stamps, layer, via, drillRadiusOf(via, millimetersPerPixel), linearView, frame);
        const QRectF placed = stamp.reach.translated(p);
        if (!placed.intersects(cull))
            continue;
        // The repainted part lies inside the device: a VIA inside it is not cut by the device's edge.
        if (!cull.contains(placed)) {
            drawStamp(painter, stamp, world, p, true);
            continue;
        }
        if (!sprites || stamp.spriteSize.width() > kMaximumSpriteSide ||
            stamp.spriteSize.height() > kMaximumSpriteSide) {
            drawStamp(painter, stamp, world, p);
            continue;
        }
        const double x = std::round(p.x() * kSpritePhases);
        const double y = std::round(p.y() * kSpritePhases);
        const double wholeX = std::floor(x / kSpritePhases);
        const double wholeY = std::floor(y / kSpritePhases);
        const QImage &sprite = spriteFor(stamp, int(x - wholeX * kSpritePhases), int(y - wholeY * kSpritePhases));
        painter.drawImage(QPoint(int(wholeX), int(wholeY)) + stamp.spriteStart, sprite);
    }
    painter.restore();
}

void paintPadsViasAndHoles(QPainter &painter, const ProjectImage &layer, const CanvasPaintFrame &frame,
                           const CanvasObjectMarks &marks, const ViaPatternPreviews &previews,
                           LayerSpatialIndex *index) {
    const PadViaRenderItems items = buildPadViaRenderItems(layer, frame, marks, index);
    paintPadViaItems(painter, items.pads, items.vias);
    paintMechanicalHoles(painter, layer, frame);
    paintViaPatternPreviews(painter, layer, frame, previews);
}

void paintViaPatternPreviews(QPainter &painter, const ProjectImage &layer, const CanvasPaintFrame &frame,
                             const ViaPatternPreviews &previews, ViaPreviewStampCache *cache) {
    // Without a running array the kept pictures are only memory.
    if (cache && previews.linear.isEmpty() && previews.rectangular.isEmpty() && previews.circular.isEmpty())
        cache->clear();
    painter.save();
    paintViaPatternPreview(painter, layer, previews.linear, frame, cache);
    paintViaPatternPreview(painter, layer, previews.rectangular, frame, cache);
    paintViaPatternPreview(painter, layer, previews.circular, frame, cache);
    if (previews.hasCircularCentre) {
        const QPointF centre = frame.view.map(previews.circularCentre);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(kPreviewLine, 2.0));
        painter.drawEllipse(centre, 5.0, 5.0);
        drawCross(painter, centre, 10.0);
    }
    painter.restore();
}
