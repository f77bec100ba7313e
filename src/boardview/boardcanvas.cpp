/*
 * Shows a board snapshot in a widget and turns mouse input into zoom, pan and selection.
 * Installing a snapshot rebuilds what is derived from it, apart from the layer scenes, which are
 * built when a layer is first painted. Input handlers change the zoom, the pan offset or the
 * selection and then ask for a repaint. Painting and picking go through the same scale and origin,
 * so a click meets what is drawn under it. Zooming and panning also restart a timer, and until it
 * fires the rasters are told that the view is moving.
 */
#include "boardcanvas.h"

#include "boardlayerscene.h"
#include "boardlayerstyle.h"
#include "boardpicking.h"
#include "perftrace.h"
#include "phrasepairs.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace PcbBoardView {

namespace {

constexpr double kMinimumZoom = 0.2;
constexpr double kMaximumZoom = 30.0;
constexpr double kZoomStep = 1.2;
// Widget pixels kept free along an axis, both sides together: at zoom 1 the tighter axis has 24 on
// each side.
constexpr double kFitMargin = 48.0;
constexpr int kInteractionMilliseconds = 140;

const QColor kSubstrate(QStringLiteral("#274735"));
const QColor kErrorOutline(QStringLiteral("#ff6767"));
const QColor kWarningOutline(QStringLiteral("#ffbf55"));
const QColor kSelectionOutline(QStringLiteral("#ffffff"));
const QColor kNetHighlight(QStringLiteral("#72f4e7"));
const QColor kBoardOutline(QStringLiteral("#ffe266"));
const QColor kCaption(QStringLiteral("#c9dee1"));
const QColor kUnavailableText(QStringLiteral("#b4c8ce"));

// A cosmetic pen keeps its width in pixels under the painter's board transform; otherwise a width
// of 1.0 would be one millimetre and grow with the zoom.
QPen cosmeticPen(const QColor &color, double width, Qt::PenStyle style = Qt::SolidLine) {
    QPen pen(color, width, style, Qt::SquareCap, Qt::BevelJoin);
    pen.setCosmetic(true);
    return pen;
}

QPainterPath closedPath(const QList<QPointF> &points) {
    QPainterPath path;
    if (points.isEmpty())
        return path;
    path.addPolygon(QPolygonF(points));
    path.closeSubpath();
    return path;
}

QRectF pointBounds(const QList<QPointF> &points) {
    return QPolygonF(points).boundingRect();
}

void drawCircle(QPainter &painter, const QPointF &center, double diameter) {
    const double r = diameter / 2.0;
    painter.drawEllipse(center, r, r);
}

// The board shape: one closed polygon per outline trace of more than two points, or the board rectangle, with
// the holes as circles.
QPainterPath boardShapeOf(const BoardSnapshot &snapshot) {
    QPainterPath shape;
    // With odd-even filling a hole inside the outline is crossed twice and stays open, whichever
    // way the contours run. An outline lying inside another is cut out in the same way.
    shape.setFillRule(Qt::OddEvenFill);
    for (const BoardLayer &layer : snapshot.layers) {
        if (!isBoardOutline(layer))
            continue;
        for (const BoardTrace &trace : layer.traces) {
            if (trace.points.size() > 2)
                shape.addPath(closedPath(trace.points));
        }
    }
    // This test has to come before the holes are added: a single hole would make the path
    // non-empty and the rectangle would be left out.
    if (shape.isEmpty())
        shape.addRect(QRectF(QPointF(0.0, 0.0), snapshot.sizeMm));
    for (const BoardHole &hole : snapshot.holes) {
        const double r = hole.diameterMm / 2.0;
        shape.addEllipse(hole.center, r, r);
    }
    return shape;
}

} // namespace

BoardCanvas::BoardCanvas(QWidget *parent) : QWidget(parent) {
    // Small enough that the docks beside the central tabs can take their widths (the library dock widens to 760
    // pixels for its details page); the CAD canvas shrinks the same way.
    setMinimumSize(160, 120);
    // Moves without a pressed button must arrive too, because mouseMoveEvent uses them to end a
    // pan whose release never reached the widget.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    m_repaintTimer.setSingleShot(true);
    m_repaintTimer.setInterval(kInteractionMilliseconds);
    // The timer is no longer active when this repaint runs, so isInteracting() is false and the
    // settled view is drawn.
    QObject::connect(&m_repaintTimer, &QTimer::timeout, this, [this] { update(); });
}

BoardCanvas::~BoardCanvas() = default;

// The draw order, board shape, issue paths and layer scenes refer to the snapshot by index, so
// they are replaced together with it. A drag in progress is ended first. The selection is dropped
// without calling the selection callback.
void BoardCanvas::setSnapshot(std::optional<BoardSnapshot> snapshot) {
    m_panning = false;
    m_leftPressed = false;
    unsetCursor();
    m_snapshot = std::move(snapshot);
    m_drawOrder = m_snapshot ? layerDrawOrder(*m_snapshot) : QList<int>();
    // The rasters are stored by layer id, and a new snapshot may use the same ids for different
    // copper.
    m_rasterCaches.clear();
    m_marksCache = CopperRasterCache();
    m_selection.reset();
    m_netHighlight.clear();
    prepareSnapshot();
    update();
}

void BoardCanvas::prepareSnapshot() {
    m_boardShape = m_snapshot ? boardShapeOf(*m_snapshot) : QPainterPath();
    m_layerScenes.clear();
    m_issuePaths.clear();
    if (!m_snapshot)
        return;
    // One empty slot per layer; layerScene() fills a slot when the layer is first needed, so
    // layers that are never shown cost nothing.
    m_layerScenes.resize(m_snapshot->layers.size());
    // An issue without a polygon still gets an empty path, which keeps this list in step with the
    // issues: marksScene() reads both with the same index.
    for (const BoardIssue &issue : m_snapshot->issues)
        m_issuePaths.append(closedPath(issue.polygon));
}

void BoardCanvas::setVisibleLayerIds(const QSet<QString> &ids) {
    m_visibleLayerIds = ids;
    // A hidden layer's raster would only hold memory until it is shown again.
    for (auto it = m_rasterCaches.begin(); it != m_rasterCaches.end();) {
        if (m_visibleLayerIds.contains(it.key()))
            ++it;
        else
            it = m_rasterCaches.erase(it);
    }
    update();
}

// Replaces the whole highlight; an empty hash turns it off. The rasters stay, because the
// highlight is painted over them.
void BoardCanvas::setElectricalPath(QHash<QString, Electrical::NetworkObjects> highlight) {
    m_netHighlight = std::move(highlight);
    update();
}

void BoardCanvas::setBackgroundMode(int mode) {
    m_backgroundMode = mode;
    update();
}

void BoardCanvas::setOpenInCadCallback(std::function<void(const Selection &)> callback) {
    m_openInCad = std::move(callback);
}

void BoardCanvas::setSelectionChangedCallback(std::function<void(const std::optional<Selection> &)> callback) {
    m_selectionChanged = std::move(callback);
}

// The pointer leads into the hash, so use it at once: hiding the layer, a new snapshot or a new
// budget removes the entry.
const CopperRasterCache *BoardCanvas::copperCache(const QString &layerId) const {
    const auto it = m_rasterCaches.constFind(layerId);
    return it == m_rasterCaches.constEnd() ? nullptr : &it.value();
}

// A negative total counts as zero, and paintEvent() still grants each raster a budget of at least
// one pixel. The existing rasters were made under the old budget and are dropped.
void BoardCanvas::setCopperPixelTotal(qint64 pixels) {
    m_copperPixelTotal = std::max<qint64>(0, pixels);
    m_rasterCaches.clear();
    m_marksCache = CopperRasterCache();
    update();
}

QColor BoardCanvas::backgroundColor() const {
    if (m_backgroundMode == 1)
        return QColor(Qt::black);
    if (m_backgroundMode == 2)
        return QColor(QStringLiteral("#555555"));
    return QColor(QStringLiteral("#111b20"));
}

// Pixels per millimetre: the smaller of the two axis ratios, so that the whole board fits at zoom
// 1. A 100 × 80 mm board in an 848 × 648 widget gives min(600 / 80, 800 / 100) = 7.5, and 15 at
// zoom 2. The lower limit keeps the scale positive when the widget is smaller than the margin,
// since boardPointAt() divides by it.
double BoardCanvas::scaleForZoom(double zoom) const {
    if (!m_snapshot)
        return 1.0;
    const QSizeF size = m_snapshot->sizeMm;
    const double fit = std::min((height() - kFitMargin) / size.height(), (width() - kFitMargin) / size.width());
    return std::max(1e-4, fit * zoom);
}

// Centres the board and then shifts it by the pan. At 7.5 pixels per millimetre, 100 × 80 mm in
// 848 × 648 pixels starts at (49, 24). The pan is in pixels and is not scaled, so the board centre
// keeps its widget position while the zoom changes.
QPointF BoardCanvas::originFor(double scale, const QPointF &pan) const {
    if (!m_snapshot)
        return pan;
    const QSizeF size = m_snapshot->sizeMm;
    return QPointF((width() - size.width() * scale) / 2.0, (height() - size.height() * scale) / 2.0) + pan;
}

double BoardCanvas::boardScale() const {
    return scaleForZoom(m_zoom);
}

QPointF BoardCanvas::boardOrigin() const {
    return originFor(boardScale(), m_panOffset);
}

// The inverse of the translate and scale in paintEvent(); the two must change together or picking
// will miss.
QPointF BoardCanvas::boardPointAt(const QPointF &widgetPoint) const {
    return (widgetPoint - boardOrigin()) / boardScale();
}

std::optional<Selection> BoardCanvas::objectAt(const QPointF &boardPoint) const {
    if (!m_snapshot)
        return std::nullopt;
    return pickObject(*m_snapshot, m_drawOrder, m_visibleLayerIds, boardPoint, boardScale());
}

// Starting a running timer begins its interval again, so the settling repaint comes 140 ms after
// the last step, not after the first.
void BoardCanvas::interact() {
    m_repaintTimer.start();
    update();
}

// A factor that is not finite or not positive is ignored; a NaN would pass through the clamp and
// stay in the zoom. At zoom 28 a step of 1.2 gives 33.6, which is held at 30.
void BoardCanvas::zoomBy(double factor) {
    if (!std::isfinite(factor) || factor <= 0.0)
        return;
    m_zoom = std::clamp(factor * m_zoom, kMinimumZoom, kMaximumZoom);
    interact();
}

void BoardCanvas::stopPanning() {
    m_panning = false;
    m_leftPressed = false;
    unsetCursor();
}

void BoardCanvas::resetView() {
    m_zoom = 1.0;
    m_panOffset = QPointF();
    stopPanning();
    update();
}

// Zooms first, then pans, because the pan depends on the new scale. The stored kind is CopperArea
// whatever the issue concerns. An issue without a polygon changes the selection and leaves the
// view as it is.
void BoardCanvas::focusIssue(const BoardIssue &issue) {
    m_selection = Selection{issue.layerId, issue.objectId, ObjectKind::CopperArea, QString()};
    if (!issue.polygon.isEmpty() && m_snapshot) {
        const QRectF box = pointBounds(issue.polygon);
        const double larger = std::max(box.width(), box.height());
        // A box without extent, such as a single point, keeps the current zoom but is still
        // centred below.
        if (larger > 0.0) {
            const QSizeF size = m_snapshot->sizeMm;
            // The longer side plus 4 mm is fitted to the shorter board side, so the box fits in
            // both directions unless the clamp raises the zoom. For a 6 × 2 mm box on a 100 × 80
            // mm board that is 80 / (6 + 4) = 8.
            m_zoom = std::clamp(std::min(size.width(), size.height()) / (larger + 4.0), kMinimumZoom, kMaximumZoom);
        }
        const double s = scaleForZoom(m_zoom);
        // Taken without the old pan, since the new pan replaces it. With a scale of 60, a 100 × 80
        // mm board and a box centred at (20, 30), the pan becomes (1800, 600), the distance from
        // the board centre (50, 40) in pixels.
        const QPointF o = originFor(s, QPointF());
        const QPointF c = box.center();
        m_panOffset = QPointF(width() / 2.0 - (s * c.x() + o.x()), height() / 2.0 - (s * c.y() + o.y()));
    }
    update();
}

// The middle button pans at once. A left press selects at once and only arms a drag, which
// mouseMoveEvent() turns into a pan after enough movement. A press that hits nothing clears the
// selection, and the callback is told of that too.
void BoardCanvas::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::MiddleButton) {
        m_panning = true;
        m_lastMousePosition = event->position();
        setCursor(Qt::ClosedHandCursor);
    } else if (event->button() == Qt::LeftButton && m_snapshot) {
        m_leftPressed = true;
        m_lastMousePosition = event->position();
        m_selection = objectAt(boardPointAt(event->position()));
        if (m_selectionChanged)
            m_selectionChanged(m_selection);
        update();
    }
    event->accept();
}

// Releasing either button ends the pan, even if the other one is still held.
void BoardCanvas::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton)
        stopPanning();
    event->accept();
}

// The right button fits the board again and keeps the selection. The left button picks once more,
// calling the selection callback again after the press that came before. That pick has to precede
// resetView(), which changes how widget points map to the board.
void BoardCanvas::mouseDoubleClickEvent(QMouseEvent *event) {
    stopPanning();
    if (event->button() == Qt::RightButton) {
        m_zoom = 1.0;
        m_panOffset = QPointF();
        update();
    } else if (event->button() == Qt::LeftButton && m_snapshot) {
        m_selection = objectAt(boardPointAt(event->position()));
        if (m_selectionChanged)
            m_selectionChanged(m_selection);
        // With Ctrl the view stays where it is, and a hit is passed on if a callback is set.
        if (event->modifiers() & Qt::ControlModifier) {
            if (m_selection && m_openInCad)
                m_openInCad(*m_selection);
            update();
        } else {
            resetView();
        }
    }
    event->accept();
}

void BoardCanvas::mouseMoveEvent(QMouseEvent *event) {
    const QPointF position = event->position();
    const Qt::MouseButtons buttons = event->buttons();
    if (m_leftPressed && (buttons & Qt::LeftButton)) {
        const QPointF moved = position - m_lastMousePosition;
        // Below the platform's drag distance the movement counts as part of a click. The reference
        // point is still the press position, so the first pan step makes up the whole way: from
        // (100, 100) to (108, 104) is 12, and with a drag distance of 10 the board moves by (8, 4)
        // at once.
        if (std::abs(moved.x()) + std::abs(moved.y()) >= QApplication::startDragDistance()) {
            m_leftPressed = false;
            m_panning = true;
            setCursor(Qt::ClosedHandCursor);
        }
    }
    // No button is held, so the release was missed or this is plain hovering; either way a pan
    // must not go on.
    if (!(buttons & (Qt::LeftButton | Qt::MiddleButton)))
        stopPanning();
    if (m_panning) {
        m_panOffset += position - m_lastMousePosition;
        m_lastMousePosition = position;
        interact();
    }
    event->accept();
}

void BoardCanvas::wheelEvent(QWheelEvent *event) {
    // A sideways scroll (no vertical step) leaves the zoom alone.
    const int steps = event->angleDelta().y();
    // Only the sign counts, so deltas of 120 and 15 zoom alike. The two factors are reciprocal: a
    // step in and a step out cancel, except at the zoom limits.
    if (steps != 0)
        zoomBy(steps > 0 ? kZoomStep : 1.0 / kZoomStep);
    event->accept();
}

// Needs a snapshot and a valid layer index. The reference points into m_layerScenes and ends with
// the next prepareSnapshot().
const CopperPaintScene &BoardCanvas::layerScene(int index) {
    std::optional<CopperPaintScene> &scene = m_layerScenes[index];
    if (!scene) {
        const BoardLayer &layer = m_snapshot->layers.at(index);
        scene = buildLayerScene(layer, layerColor(layer));
    }
    return *scene;
}

// Built anew for each paint, so it follows the shown layers and the background colour. The holes
// come after the issues and cover them.
CopperPaintScene BoardCanvas::marksScene() const {
    CopperPaintScene scene;
    const QList<BoardIssue> &issues = m_snapshot->issues;
    for (qsizetype i = 0; i < issues.size(); ++i) {
        const BoardIssue &issue = issues.at(i);
        if (issue.polygon.isEmpty() || !m_visibleLayerIds.contains(issue.layerId))
            continue;
        CopperPaintItem item;
        item.sourcePath = m_issuePaths.at(i);
        // The key uses the issue's index in the snapshot, not its place in the scene, so it stays
        // the same when other layers are hidden.
        item.sourceKey = "issue " + QByteArray::number(qint64(i));
        item.fillColor = Qt::transparent;
        item.outlineColor = issue.isError ? kErrorOutline : kWarningOutline;
        item.outlineWidth = 2.0;
        item.dashed = true;
        item.clippedStroke = true;
        scene.items.append(item);
    }
    const QList<BoardHole> &holes = m_snapshot->holes;
    for (qsizetype i = 0; i < holes.size(); ++i) {
        CopperPaintItem item;
        const double r = holes.at(i).diameterMm / 2.0;
        item.sourcePath.addEllipse(holes.at(i).center, r, r);
        item.sourceKey = "hole " + QByteArray::number(qint64(i));
        // Filled with the background colour, a hole looks drilled through the layers painted
        // beneath it.
        item.fillColor = backgroundColor();
        item.outlineColor = Qt::transparent;
        item.outlineWidth = 0.0;
        item.clippedStroke = true;
        scene.items.append(item);
    }
    return scene;
}

void BoardCanvas::paintScene(QPainter &painter, CopperPaintScene &scene, CopperRasterCache &cache, const QString &key,
                             qint64 rasterBudget) {
    // The items are in millimetres and reach the widget through the view; the raster is drawn untransformed.
    scene.sourceTransform = painter.worldTransform();
    // The transform was read before this reset; from here on it travels in the scene, and leaving
    // it on the painter would apply it twice.
    painter.save();
    painter.resetTransform();
    if (!cache.paint(painter, scene, scene.sourceTransform, rect(), key, isInteracting(), rasterBudget))
        paintCopperScene(painter, scene);
    painter.restore();
}

// Does not ask whether the layer is shown, unlike paintNetHighlight(), so a selection stays
// outlined after its layer is hidden.
void BoardCanvas::paintSelection(QPainter &painter) const {
    if (!m_selection)
        return;
    const Selection &selected = *m_selection;
    painter.setPen(cosmeticPen(kSelectionOutline, 1.0));
    painter.setBrush(Qt::NoBrush);
    for (const BoardLayer &layer : m_snapshot->layers) {
        if (layer.id != selected.layerId)
            continue;
        switch (selected.kind) {
        case ObjectKind::Trace:
            for (const BoardTrace &trace : layer.traces) {
                if (trace.id == selected.objectId)
                    painter.drawPolyline(trace.points.constData(), int(trace.points.size()));
            }
            break;
        case ObjectKind::Pad:
            for (const BoardShape &pad : layer.pads) {
                if (pad.id == selected.objectId)
                    painter.drawPath(closedPath(pad.polygon));
            }
            break;
        case ObjectKind::Via:
            for (const BoardVia &via : layer.vias) {
                // The ring lies 0.15 mm outside the copper: a 0.6 mm via gets a 0.9 mm circle.
                if (via.id == selected.objectId)
                    drawCircle(painter, via.center, via.diameterMm + 0.3);
            }
            break;
        case ObjectKind::CopperArea:
            for (const BoardShape &area : layer.copperAreas) {
                if (area.id == selected.objectId)
                    painter.drawPath(closedPath(area.polygon));
            }
            break;
        case ObjectKind::ComponentInstance:
            for (const BoardComponent &component : layer.components) {
                if (component.id == selected.objectId)
                    painter.drawPath(closedPath(component.body));
            }
            break;
        // These kinds get no outline here, though the caption still names the object. Listing them
        // instead of using a default lets the compiler point out a kind added later.
        case ObjectKind::MechanicalHole:
        case ObjectKind::DetectedComponent:
        case ObjectKind::Measurement:
        case ObjectKind::ComponentPad:
        case ObjectKind::ViaLink:
        case ObjectKind::Pattern:
            break;
        }
    }
}

void BoardCanvas::paintNetHighlight(QPainter &painter) const {
    if (m_netHighlight.isEmpty())
        return;
    painter.setPen(cosmeticPen(kNetHighlight, 3.0));
    painter.setBrush(Qt::NoBrush);
    for (const BoardLayer &layer : m_snapshot->layers) {
        const auto entry = m_netHighlight.constFind(layer.id);
        if (entry == m_netHighlight.constEnd() || !m_visibleLayerIds.contains(layer.id))
            continue;
        const Electrical::NetworkObjects &net = entry.value();
        for (const BoardTrace &trace : layer.traces) {
            if (net.traces.contains(trace.id))
                painter.drawPolyline(trace.points.constData(), int(trace.points.size()));
        }
        for (const BoardVia &via : layer.vias) {
            // Slightly wider than the selection ring, so that both can be seen on one via: 0.96 mm
            // against 0.9 mm for a via of 0.6 mm.
            if (net.vias.contains(via.id))
                drawCircle(painter, via.center, via.diameterMm + 0.36);
        }
        for (const BoardShape &pad : layer.pads) {
            if (net.pads.contains(pad.id))
                painter.drawPath(closedPath(pad.polygon));
        }
        for (const BoardShape &area : layer.copperAreas) {
            if (net.copperAreas.contains(area.id))
                painter.drawPath(closedPath(area.polygon));
        }
        for (const BoardComponent &component : layer.components) {
            for (const BoardShape &pad : component.pads) {
                if (net.componentPads.contains(pad.id))
                    painter.drawPath(closedPath(pad.polygon));
            }
        }
    }
}

void BoardCanvas::paintEvent(QPaintEvent *) {
    PerfTrace scope("boardview.paint", 16.0);
    QPainter painter(this);
    painter.fillRect(rect(), backgroundColor());
    if (!m_snapshot) {
        painter.setPen(kUnavailableText);
        painter.drawText(rect(), Qt::AlignCenter, Localization::interfaceText(QStringLiteral("Чистая PCB недоступна")));
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Translate before scale: a board point p lands at origin + scale * p.
    painter.translate(boardOrigin());
    const double scale = boardScale();
    painter.scale(scale, scale);
    {
        PerfTrace substrate("boardview.paint.substrate", 4.0);
        painter.fillPath(m_boardShape, kSubstrate);
    }

    // Each shown layer, and the issue outlines with the holes above them, come from a raster of their own.
    QList<int> shown;
    // The visibility test comes first, so no scene is built for a hidden layer. Layers with
    // nothing to draw are left out and take no share of the budget.
    for (int index : std::as_const(m_drawOrder)) {
        if (m_visibleLayerIds.contains(m_snapshot->layers.at(index).id) && !layerScene(index).items.isEmpty())
            shown.append(index);
    }
    CopperPaintScene marks = marksScene();
    const qsizetype rasters = shown.size() + (marks.items.isEmpty() ? 0 : 1);
    // An equal share for each raster: seven layers and the marks split 67108864 pixels into
    // 8388608 each. The inner limit prevents a division by zero when nothing is shown.
    const qint64 rasterBudget = std::max<qint64>(1, m_copperPixelTotal / std::max<qsizetype>(1, rasters));
    for (int index : std::as_const(shown)) {
        PerfTrace scope("boardview.paint.layer", 4.0);
        const QString &id = m_snapshot->layers.at(index).id;
        // A copy, because paintScene() writes the current transform into the scene and the stored
        // one should stay independent of the view.
        CopperPaintScene scene = layerScene(index);
        paintScene(painter, scene, m_rasterCaches[id], id, rasterBudget);
    }
    if (marks.items.isEmpty()) {
        m_marksCache.reset();
    } else {
        PerfTrace scope("boardview.paint.marks", 4.0);
        paintScene(painter, marks, m_marksCache, QStringLiteral("marks"), rasterBudget);
    }

    // Painted directly on top of the rasters, so a new selection or highlight leaves the cached
    // copper usable.
    paintSelection(painter);
    paintNetHighlight(painter);

    painter.setPen(cosmeticPen(kBoardOutline, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(m_boardShape);

    // The caption is placed in widget pixels and must not move or scale with the board.
    painter.resetTransform();
    painter.setPen(kCaption);
    // Reads like "100.000 × 80.000 mm  |  PCB" while nothing is selected. The object id is
    // inserted last, so a percent sign followed by a digit inside it is not taken for a
    // placeholder.
    const QString caption = QStringLiteral("%1 × %2 mm  |  %3")
                                .arg(m_snapshot->sizeMm.width(), 0, 'f', 3)
                                .arg(m_snapshot->sizeMm.height(), 0, 'f', 3)
                                .arg(m_selection ? m_selection->objectId : QStringLiteral("PCB"));
    painter.drawText(QRectF(12.0, 8.0, width() - 24.0, 24.0), Qt::AlignLeft | Qt::AlignVCenter, caption);
}

} // namespace PcbBoardView
