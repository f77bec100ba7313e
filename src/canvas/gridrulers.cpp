#include "gridrulers.h"

#include "canvasscale.h"
#include "projectimage.h"

#include <QFont>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kMinimumLineSpacing = 4.0; // widget pixels between grid lines
// Rows of a fill that Qt's raster engine does on the calling thread (it splits larger ones over its thread pool).
constexpr int kRowsPerFill = 64;
constexpr double kMinimumTickSpacing = 2.0; // widget pixels between ruler ticks
// Whole millimetres a ruler counts up to; a calibration beyond it labels nothing.
constexpr double kLargestTickValue = 1e15;

bool isFiniteRect(const QRectF &rect) {
    return std::isfinite(rect.left()) && std::isfinite(rect.top()) && std::isfinite(rect.right()) &&
           std::isfinite(rect.bottom());
}

QRectF mappedBounds(const QTransform &transform, const QRectF &rect) {
    return transform.map(QPolygonF(rect)).boundingRect();
}

// The widget length of one step along each grid axis: the spacing the lines really get on screen.
double smallestScreenStep(const QTransform &gridToWidget, double step) {
    const QPointF origin = gridToWidget.map(QPointF(0.0, 0.0));
    const double x = QLineF(origin, gridToWidget.map(QPointF(step, 0.0))).length();
    const double y = QLineF(origin, gridToWidget.map(QPointF(0.0, step))).length();
    return std::min(x, y);
}

// The ticks of one ruler: positions origin + value * pixelsPerMillimeter within [from, to] of the picture,
// left out inside the band and beyond the widget's extent.
QList<RulerTick> rulerTicks(double pixelsPerMillimeter, double origin, double from, double to, int band, int extent) {
    QList<RulerTick> ticks;
    if (!std::isfinite(pixelsPerMillimeter) || !(pixelsPerMillimeter > 0.0) || !std::isfinite(origin))
        return ticks;
    // Ticks closer than 2 pixels are thinned to every 10th, 100th ... millimetre.
    double every = 1.0;
    while (every * pixelsPerMillimeter < kMinimumTickSpacing && every < kLargestTickValue)
        every *= 10.0;
    const double spacing = every * pixelsPerMillimeter;
    // Only the part of the picture inside the widget.
    const double left = std::max(from, double(band));
    const double right = std::min(to, double(extent));
    if (!(left <= right) || !std::isfinite(spacing) || !(spacing > 0.0))
        return ticks;
    const double first = std::ceil((left - origin) / spacing);
    const double last = std::floor((right - origin) / spacing);
    if (!std::isfinite(first) || !std::isfinite(last) || std::abs(first * every) > kLargestTickValue ||
        std::abs(last * every) > kLargestTickValue)
        return ticks;
    const qint64 majorEvery = qint64(every) * 10;
    for (double k = first; k <= last; k += 1.0) {
        const double position = k * spacing + origin;
        if (position < band || position > extent)
            continue;
        const qint64 value = qint64(k) * qint64(every);
        ticks.append(RulerTick{position, value, value % majorEvery == 0});
    }
    return ticks;
}

// Upright lines drawn with their rows inside repeated from a band of rows: every row a line crosses away from its
// ends is the same, and each upright line of many rows is a fill that Qt splits over its thread pool and waits
// for, hundreds of such waits for a grid at a window's size (a frame and more on a busy machine). The band, a few
// rows high, is drawn by the same pen at the same places and copied down the picture; the few rows at the ends
// are drawn as lines. False, having drawn nothing, when the grid is not upright on an unscaled
// raster device.
bool drawUprightLines(QPainter &painter, const GridLines &grid, const QList<QLineF> &lines) {
    const QPaintDevice *device = painter.device();
    if (lines.isEmpty() || !device || device->devicePixelRatioF() != 1.0 || !painter.worldTransform().isIdentity() ||
        !painter.paintEngine() || painter.paintEngine()->type() != QPaintEngine::Raster ||
        grid.transform.m12() != 0.0 || grid.transform.m21() != 0.0 || !grid.transform.isAffine())
        return false;
    double top = -HUGE_VAL;
    double bottom = HUGE_VAL;
    for (const QLineF &line : lines) {
        if (line.x1() != line.x2())
            return false;
        top = std::max(top, std::min(line.y1(), line.y2()));
        bottom = std::min(bottom, std::max(line.y1(), line.y2()));
    }
    // Whole rows that every line crosses with two rows to spare at either end, within the clip and the device.
    constexpr int kEndRows = 2;
    const QRect inside = grid.clip.toAlignedRect().intersected(QRect(0, 0, device->width(), device->height()));
    const int first = std::max(int(std::ceil(top)) + kEndRows, inside.top());
    const int last = std::min(int(std::floor(bottom)) - kEndRows, inside.bottom());
    if (!std::isfinite(top) || !std::isfinite(bottom) || last - first < 4 * kEndRows || inside.isEmpty())
        return false;
    const QRect rows(inside.left(), first, inside.width(), last - first + 1);
    // A band of those rows, drawn as it is (a scaled image would be sampled pixel by pixel) down the picture.
    const int bandHeight = std::min(kRowsPerFill, rows.height());
    QImage band(rows.width(), bandHeight, QImage::Format_ARGB32_Premultiplied);
    if (band.isNull())
        return false;
    band.fill(Qt::transparent);
    {
        QPainter bandPainter(&band);
        bandPainter.setRenderHints(painter.renderHints());
        bandPainter.setPen(painter.pen());
        bandPainter.translate(-rows.left(), -rows.top());
        QList<QLineF> through;
        through.reserve(lines.size());
        for (const QLineF &line : lines)
            through.append(QLineF(line.x1(), rows.top() - double(kEndRows), line.x2(),
                                  rows.top() + double(bandHeight + kEndRows)));
        bandPainter.drawLines(through);
    }
    // The lines above and below those rows, then the rows.
    for (const QRect &end :
         {QRect(QPoint(inside.left(), inside.top() - 1), QPoint(inside.right(), rows.top() - 1)),
          QRect(QPoint(inside.left(), rows.bottom() + 1), QPoint(inside.right(), inside.bottom() + 1))}) {
        if (end.isEmpty())
            continue;
        painter.save();
        painter.setClipRect(end, Qt::IntersectClip);
        painter.drawLines(lines);
        painter.restore();
    }
    for (int y = rows.top(); y <= rows.bottom(); y += bandHeight)
        painter.drawImage(QPoint(rows.left(), y), band,
                          QRect(0, 0, band.width(), std::min(bandHeight, rows.bottom() + 1 - y)));
    return true;
}

} // namespace

std::optional<GridLines> buildGridLines(const GridInput &input) {
    const CanvasGridSettings &settings = input.settings;
    if (!settings.visible || settings.opacityPercent <= 0)
        return std::nullopt;
    double step = settings.gridStepPixels(input.layer ? canvasMillimetersPerPixel(input.layer) : 0.0);
    if (!std::isfinite(step) || !(step > 0.0))
        return std::nullopt;
    const double screenStep = std::max(input.zoom, 0.0001) * step;
    if (screenStep < kMinimumLineSpacing)
        step *= std::ceil(kMinimumLineSpacing / screenStep);

    const QTransform grid =
        settings.unit != 1 && input.layer ? input.layer->directionalCalibrationTransform() : QTransform();
    bool invertible = false;
    const QTransform gridToLayer = grid.inverted(&invertible);
    if (!invertible)
        return std::nullopt;
    GridLines lines;
    lines.transform = gridToLayer * input.view;
    // A directional calibration or the fine transform may squeeze the lines closer than the zoom says.
    const double realStep = smallestScreenStep(lines.transform, step);
    if (!std::isfinite(realStep) || !(realStep > 0.0))
        return std::nullopt;
    if (realStep < 1.0)
        step *= std::ceil(kMinimumLineSpacing / realStep);

    lines.clip = input.layerWidgetRect;
    lines.colour = QColor(90, 90, 90, int(std::round(settings.opacityPercent * 255.0 / 100.0)));
    lines.gridRect = mappedBounds(grid, input.layerImageRect);
    const QPointF origin =
        grid.map(input.layer && input.layer->hasControlPoint() ? QPointF(input.layer->controlPoint()) : QPointF());
    lines.step = step;
    lines.firstX = std::ceil((lines.gridRect.left() - origin.x()) / step) * step + origin.x();
    lines.firstY = std::ceil((lines.gridRect.top() - origin.y()) / step) * step + origin.y();
    if (!isFiniteRect(lines.gridRect) || !std::isfinite(lines.firstX) || !std::isfinite(lines.firstY))
        return std::nullopt;
    return lines;
}

void drawGridLines(QPainter &painter, const GridLines &grid) {
    if (!(grid.step > 0.0) || !std::isfinite(grid.step))
        return;
    bool invertible = false;
    const QTransform widgetToGrid = grid.transform.inverted(&invertible);
    if (!invertible)
        return;
    // The part of the grid rectangle that lies on screen; lines elsewhere are clipped away anyway.
    const QRectF visible = mappedBounds(widgetToGrid, grid.clip).intersected(grid.gridRect);
    if (visible.isEmpty() || !isFiniteRect(visible))
        return;
    const double lines = visible.width() / grid.step + visible.height() / grid.step;
    if (!(lines < 1e6))
        return;
    painter.save();
    painter.setClipRect(grid.clip, Qt::IntersectClip);
    painter.setPen(QPen(grid.colour, 1.0, Qt::SolidLine));
    painter.setBrush(Qt::NoBrush);
    const double firstX =
        grid.firstX + std::max(0.0, std::ceil((visible.left() - grid.firstX) / grid.step)) * grid.step;
    const double firstY = grid.firstY + std::max(0.0, std::ceil((visible.top() - grid.firstY) / grid.step)) * grid.step;
    QList<QLineF> segments;
    for (double x = firstX; x <= visible.right(); x += grid.step)
        segments.append(
            QLineF(grid.transform.map(QPointF(x, visible.top())), grid.transform.map(QPointF(x, visible.bottom()))));
    const qsizetype verticals = segments.size();
    for (double y = firstY; y <= visible.bottom(); y += grid.step)
        segments.append(
            QLineF(grid.transform.map(QPointF(visible.left(), y)), grid.transform.map(QPointF(visible.right(), y))));
    if (drawUprightLines(painter, grid, segments.mid(0, verticals)))
        painter.drawLines(segments.mid(verticals));
    else
        painter.drawLines(segments);
    painter.restore();
}

std::optional<RulerTicks> buildRulerTicks(const ProjectImage *layer, const QTransform &view,
                                          const QRectF &layerWidgetRect, const QPointF &origin,
                                          const QSize &widgetSize) {
    if (!layer || !(canvasMillimetersPerPixel(layer) > 0.0))
        return std::nullopt;
    RulerTicks rulers;
    rulers.width = widgetSize.width();
    rulers.height = widgetSize.height();
    bool invertible = false;
    const QTransform inverse = view.inverted(&invertible);
    if (!invertible)
        return rulers;
    const QPointF p0 = inverse.map(QPointF(0.0, 0.0));
    const double kx = 1.0 / layer->distanceMillimeters(p0, inverse.map(QPointF(1.0, 0.0)));
    const double ky = 1.0 / layer->distanceMillimeters(p0, inverse.map(QPointF(0.0, 1.0)));
    if (!std::isfinite(kx) || !(kx > 0.0) || !std::isfinite(ky) || !(ky > 0.0))
        return rulers;
    rulers.xTicks =
        rulerTicks(kx, origin.x(), layerWidgetRect.left(), layerWidgetRect.right(), rulers.band, rulers.width);
    rulers.yTicks =
        rulerTicks(ky, origin.y(), layerWidgetRect.top(), layerWidgetRect.bottom(), rulers.band, rulers.height);
    return rulers;
}

void drawRulers(QPainter &painter, const RulerTicks &rulers) {
    const int band = rulers.band;
    painter.save();
    const QColor fill(30, 35, 40, 235);
    painter.fillRect(QRect(0, 0, rulers.width, band), fill);
    // The upright band in pieces of a few rows: Qt splits a fill of many rows over its global thread pool and waits
    // for the pieces, which on a busy machine can take a frame; the pieces are filled where they are asked for.
    for (int y = 0; y < rulers.height; y += kRowsPerFill)
        painter.fillRect(QRect(0, y, band, std::min(kRowsPerFill, rulers.height - y)), fill);
    painter.setPen(QPen(QColor(170, 180, 190), 1.0, Qt::SolidLine));
    painter.drawLine(QPointF(band, band - 1), QPointF(rulers.width, band - 1));
    painter.drawLine(QPointF(band - 1, band), QPointF(band - 1, rulers.height));
    QFont font(painter.font().family());
    font.setPointSize(8);
    painter.setFont(font);
    for (const RulerTick &tick : rulers.xTicks) {
        painter.drawLine(QPointF(tick.position, tick.major ? 16.0 : 22.0), QPointF(tick.position, band));
        if (tick.major)
            painter.drawText(QPointF(tick.position + 3.0, 14.0), QString::number(tick.value));
    }
    for (const RulerTick &tick : rulers.yTicks) {
        painter.drawLine(QPointF(tick.major ? 16.0 : 22.0, tick.position), QPointF(band, tick.position));
        if (tick.major) {
            painter.save();
            painter.translate(14.0, tick.position - 3.0);
            painter.rotate(-90.0);
            painter.drawText(QPointF(0.0, 0.0), QString::number(tick.value));
            painter.restore();
        }
    }
    painter.restore();
}
