#include "boardcanvas.h"

#include "boardlayerstyle.h"
#include "boardpicking.h"
#include "perftrace.h"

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
constexpr double kFitMargin = 48.0;
constexpr int kInteractionMilliseconds = 140;

const QColor kSubstrate(QStringLiteral("#274735"));
const QColor kViaDrill(QStringLiteral("#111b20"));
const QColor kBodyOutline(QStringLiteral("#e6e6e6"));
const QColor kErrorOutline(QStringLiteral("#ff6767"));
const QColor kWarningOutline(QStringLiteral("#ffbf55"));
const QColor kSelectionOutline(QStringLiteral("#ffffff"));
const QColor kNetHighlight(QStringLiteral("#72f4e7"));
const QColor kBoardOutline(QStringLiteral("#ffe266"));
const QColor kCaption(QStringLiteral("#c9dee1"));
const QColor kUnavailableText(QStringLiteral("#b4c8ce"));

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

QRectF circleBounds(const QPointF &center, double diameter) {
    const double r = std::max(0.0, diameter) / 2.0;
    return QRectF(center.x() - r, center.y() - r, 2.0 * r, 2.0 * r);
}

// Rectangles of zero width or height still meet what they touch.
bool reaches(const QRectF &bounds, const QRectF &visible) {
    return bounds.left() <= visible.right() && bounds.right() >= visible.left() && bounds.top() <= visible.bottom() &&
           bounds.bottom() >= visible.top();
}

void drawCircle(QPainter &painter, const QPointF &center, double diameter) {
    const double r = diameter / 2.0;
    painter.drawEllipse(center, r, r);
}

// The board shape: one closed polygon per outline trace of more than two points, or the board rectangle, with
// the holes as circles.
QPainterPath boardShapeOf(const BoardSnapshot &snapshot) {
    QPainterPath shape;
    shape.setFillRule(Qt::OddEvenFill);
    for (const BoardLayer &layer : snapshot.layers) {
        if (!isBoardOutline(layer))
            continue;
        for (const BoardTrace &trace : layer.traces) {
            if (trace.points.size() > 2)
                shape.addPath(closedPath(trace.points));
        }
    }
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
    setMinimumSize(480, 240);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    m_repaintTimer.setSingleShot(true);
    m_repaintTimer.setInterval(kInteractionMilliseconds);
    QObject::connect(&m_repaintTimer, &QTimer::timeout, this, [this] { update(); });
}

BoardCanvas::~BoardCanvas() = default;

void BoardCanvas::setSnapshot(std::optional<BoardSnapshot> snapshot) {
    m_panning = false;
    m_leftPressed = false;
    unsetCursor();
    m_snapshot = std::move(snapshot);
    m_drawOrder = m_snapshot ? layerDrawOrder(*m_snapshot) : QList<int>();
    m_rasterCaches.clear();
    m_selection.reset();
    m_netHighlight.clear();
    prepareSnapshot();
    update();
}

void BoardCanvas::prepareSnapshot() {
    m_boardShape = QPainterPath();
    m_layerBounds.clear();
    if (!m_snapshot)
        return;
    m_boardShape = boardShapeOf(*m_snapshot);
    for (const BoardLayer &layer : m_snapshot->layers) {
        LayerBounds bounds;
        for (const BoardTrace &trace : layer.traces) {
            const double grow = std::max(0.05, trace.widthMm) / 2.0;
            bounds.traces.append(pointBounds(trace.points).adjusted(-grow, -grow, grow, grow));
        }
        for (const BoardShape &pad : layer.pads)
            bounds.pads.append(pointBounds(pad.polygon));
        for (const BoardVia &via : layer.vias)
            bounds.vias.append(circleBounds(via.center, std::max(via.diameterMm, via.drillMm)));
        for (const BoardComponent &component : layer.components) {
            QRectF box = pointBounds(component.body);
            for (const BoardShape &pad : component.pads)
                box |= pointBounds(pad.polygon);
            bounds.components.append(box);
        }
        m_layerBounds.append(bounds);
    }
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

const CopperRasterCache *BoardCanvas::copperCache(const QString &layerId) const {
    const auto it = m_rasterCaches.constFind(layerId);
    return it == m_rasterCaches.constEnd() ? nullptr : &it.value();
}

void BoardCanvas::setCopperPixelTotal(qint64 pixels) {
    m_copperPixelTotal = std::max<qint64>(0, pixels);
    m_rasterCaches.clear();
    update();
}

QColor BoardCanvas::backgroundColor() const {
    if (m_backgroundMode == 1)
        return QColor(Qt::black);
    if (m_backgroundMode == 2)
        return QColor(QStringLiteral("#555555"));
    return QColor(QStringLiteral("#111b20"));
}

double BoardCanvas::scaleForZoom(double zoom) const {
    if (!m_snapshot)
        return 1.0;
    const QSizeF size = m_snapshot->sizeMm;
    const double fit = std::min((height() - kFitMargin) / size.height(), (width() - kFitMargin) / size.width());
    return std::max(1e-4, fit * zoom);
}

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

QPointF BoardCanvas::boardPointAt(const QPointF &widgetPoint) const {
    return (widgetPoint - boardOrigin()) / boardScale();
}

std::optional<Selection> BoardCanvas::objectAt(const QPointF &boardPoint) const {
    if (!m_snapshot)
        return std::nullopt;
    return pickObject(*m_snapshot, m_drawOrder, m_visibleLayerIds, boardPoint, boardScale());
}

void BoardCanvas::interact() {
    m_repaintTimer.start();
    update();
}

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

void BoardCanvas::focusIssue(const BoardIssue &issue) {
    m_selection = Selection{issue.layerId, issue.objectId, CopperArea, QString()};
    if (!issue.polygon.isEmpty() && m_snapshot) {
        const QRectF box = pointBounds(issue.polygon);
        const double larger = std::max(box.width(), box.height());
        if (larger > 0.0) {
            const QSizeF size = m_snapshot->sizeMm;
            m_zoom = std::clamp(std::min(size.width(), size.height()) / (larger + 4.0), kMinimumZoom, kMaximumZoom);
        }
        const double s = scaleForZoom(m_zoom);
        const QPointF o = originFor(s, QPointF());
        const QPointF c = box.center();
        m_panOffset = QPointF(width() / 2.0 - (s * c.x() + o.x()), height() / 2.0 - (s * c.y() + o.y()));
    }
    update();
}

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

void BoardCanvas::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton)
        stopPanning();
    event->accept();
}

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
        if (std::abs(moved.x()) + std::abs(moved.y()) >= QApplication::startDragDistance()) {
            m_leftPressed = false;
            m_panning = true;
            setCursor(Qt::ClosedHandCursor);
        }
    }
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
    if (steps != 0)
        zoomBy(steps > 0 ? kZoomStep : 1.0 / kZoomStep);
    event->accept();
}

int BoardCanvas::shownLayersWithCopper() const {
    int count = 0;
    for (const BoardLayer &layer : m_snapshot->layers) {
        if (!m_visibleLayerIds.contains(layer.id))
            continue;
        const bool hasCopper = std::any_of(layer.copperAreas.cbegin(), layer.copperAreas.cend(),
                                           [](const BoardShape &area) { return !area.fillPath.isEmpty(); });
        count += hasCopper ? 1 : 0;
    }
    return count;
}

bool BoardCanvas::paintCopper(QPainter &painter, const BoardLayer &layer, const QColor &color, qint64 budget) {
    CopperPaintScene scene;
    scene.sourceTransform = painter.worldTransform();
    for (qsizetype i = 0; i < layer.copperAreas.size(); ++i) {
        const BoardShape &area = layer.copperAreas.at(i);
        if (area.fillPath.isEmpty())
            continue;
        CopperPaintItem item;
        item.sourcePath = area.fillPath;
        // The fill paths of a snapshot never change (a new snapshot drops the rasters), so the area's place in
        // its layer names its copper.
        item.sourceKey = QByteArray::number(qint64(i)) + ':' + area.id.toUtf8();
        item.fillColor = color;
        item.outlineColor = Qt::transparent;
        item.outlineWidth = 0.0;
        item.clippedStroke = true;
        scene.items.append(item);
    }
    if (scene.items.isEmpty())
        return false;
    painter.save();
    painter.resetTransform();
    CopperRasterCache &cache = m_rasterCaches[layer.id];
    if (!cache.paint(painter, scene, scene.sourceTransform, rect(), layer.id, isInteracting(), budget))
        paintCopperScene(painter, scene);
    painter.restore();
    return true;
}

void BoardCanvas::paintLayer(QPainter &painter, int index, const QRectF &visibleMm, qint64 copperBudget) {
    const BoardLayer &layer = m_snapshot->layers.at(index);
    const LayerBounds &bounds = m_layerBounds.at(index);
    const QColor color = layerColor(layer);
    {
        PerfTrace scope("boardview.paint.copper", 4.0);
        if (!paintCopper(painter, layer, color, copperBudget))
            m_rasterCaches.remove(layer.id);
    }
    PerfTrace scope("boardview.paint.objects", 4.0);

    QPen tracePen(color, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setBrush(Qt::NoBrush);
    double penWidth = -1.0;
    for (qsizetype i = 0; i < layer.traces.size(); ++i) {
        if (!reaches(bounds.traces.at(i), visibleMm))
            continue;
        const BoardTrace &trace = layer.traces.at(i);
        const double width = std::max(0.05, trace.widthMm);
        if (width != penWidth) {
            penWidth = width;
            tracePen.setWidthF(width);
            painter.setPen(tracePen);
        }
        painter.drawPolyline(trace.points.constData(), int(trace.points.size()));
    }

    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    for (qsizetype i = 0; i < layer.pads.size(); ++i) {
        if (reaches(bounds.pads.at(i), visibleMm))
            painter.drawPolygon(layer.pads.at(i).polygon.constData(), int(layer.pads.at(i).polygon.size()));
    }

    for (qsizetype i = 0; i < layer.vias.size(); ++i) {
        if (!reaches(bounds.vias.at(i), visibleMm))
            continue;
        const BoardVia &via = layer.vias.at(i);
        painter.setBrush(color);
        drawCircle(painter, via.center, via.diameterMm);
        painter.setBrush(kViaDrill);
        drawCircle(painter, via.center, via.drillMm);
    }

    const QPen bodyPen = cosmeticPen(kBodyOutline, 1.0);
    for (qsizetype i = 0; i < layer.components.size(); ++i) {
        if (!reaches(bounds.components.at(i), visibleMm))
            continue;
        const BoardComponent &component = layer.components.at(i);
        if (!component.body.isEmpty()) {
            painter.setPen(bodyPen);
            painter.setBrush(Qt::NoBrush);
            painter.drawPolygon(component.body.constData(), int(component.body.size()));
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        for (const BoardShape &pad : component.pads)
            painter.drawPolygon(pad.polygon.constData(), int(pad.polygon.size()));
    }
}

void BoardCanvas::paintIssueOutlines(QPainter &painter, const QRectF &visibleMm) const {
    painter.setBrush(Qt::NoBrush);
    for (const BoardIssue &issue : m_snapshot->issues) {
        if (issue.polygon.isEmpty() || !m_visibleLayerIds.contains(issue.layerId) ||
            !reaches(pointBounds(issue.polygon), visibleMm))
            continue;
        painter.setPen(cosmeticPen(issue.isError ? kErrorOutline : kWarningOutline, 2.0, Qt::DashLine));
        painter.drawPath(closedPath(issue.polygon));
    }
}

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
        case Trace:
            for (const BoardTrace &trace : layer.traces) {
                if (trace.id == selected.objectId)
                    painter.drawPolyline(trace.points.constData(), int(trace.points.size()));
            }
            break;
        case Pad:
            for (const BoardShape &pad : layer.pads) {
                if (pad.id == selected.objectId)
                    painter.drawPath(closedPath(pad.polygon));
            }
            break;
        case Via:
            for (const BoardVia &via : layer.vias) {
                if (via.id == selected.objectId)
                    drawCircle(painter, via.center, via.diameterMm + 0.3);
            }
            break;
        case CopperArea:
            for (const BoardShape &area : layer.copperAreas) {
                if (area.id == selected.objectId)
                    painter.drawPath(closedPath(area.polygon));
            }
            break;
        case Component:
            for (const BoardComponent &component : layer.components) {
                if (component.id == selected.objectId)
                    painter.drawPath(closedPath(component.body));
            }
            break;
        default:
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

void BoardCanvas::paintEvent(QPaintEvent *event) {
    PerfTrace scope("boardview.paint", 16.0);
    QPainter painter(this);
    painter.fillRect(rect(), backgroundColor());
    if (!m_snapshot) {
        painter.setPen(kUnavailableText);
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Чистая PCB недоступна"));
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double scale = boardScale();
    const QPointF origin = boardOrigin();
    painter.translate(origin);
    painter.scale(scale, scale);
    // The repainted part of the widget in millimetres, grown by a few pixels for cosmetic pens.
    const double slack = 4.0 / scale;
    const QRectF exposed(event->rect());
    const QRectF area((exposed.topLeft() - origin) / scale, exposed.size() / scale);
    const QRectF cull = area.adjusted(-slack, -slack, slack, slack);

    painter.fillPath(m_boardShape, kSubstrate);

    const qint64 copperBudget = std::max<qint64>(1, m_copperPixelTotal / std::max(1, shownLayersWithCopper()));
    for (int index : std::as_const(m_drawOrder)) {
        if (m_visibleLayerIds.contains(m_snapshot->layers.at(index).id))
            paintLayer(painter, index, cull, copperBudget);
    }
    paintIssueOutlines(painter, cull);

    painter.setPen(Qt::NoPen);
    painter.setBrush(backgroundColor());
    for (const BoardHole &hole : m_snapshot->holes)
        drawCircle(painter, hole.center, hole.diameterMm);

    paintSelection(painter);
    paintNetHighlight(painter);

    painter.setPen(cosmeticPen(kBoardOutline, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(m_boardShape);

    painter.resetTransform();
    painter.setPen(kCaption);
    const QString caption = QStringLiteral("%1 × %2 mm  |  %3")
                                .arg(m_snapshot->sizeMm.width(), 0, 'f', 3)
                                .arg(m_snapshot->sizeMm.height(), 0, 'f', 3)
                                .arg(m_selection ? m_selection->objectId : QStringLiteral("PCB"));
    painter.drawText(QRectF(12.0, 8.0, width() - 24.0, 24.0), Qt::AlignLeft | Qt::AlignVCenter, caption);
}

} // namespace PcbBoardView
