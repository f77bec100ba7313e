#include "tracepainting.h"

#include <QLineF>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

QPen roundPen(const QColor &color, double width) {
    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    return pen;
}

bool isPlain(const TraceRenderItem &item) {
    return !item.filled && !item.selected && !item.hasPreview && !item.showVertices && !item.showEnd &&
           item.color.alpha() == 255;
}

void paintItem(QPainter &painter, const TraceRenderItem &item) {
    if (item.selected && item.selectionPath.size() > 0) {
        painter.setPen(roundPen(QColor(0, 225, 255, 185), item.selectionWidth));
        painter.drawPolyline(item.selectionPath);
    }
    painter.setPen(roundPen(item.color, item.width));
    if (item.filled)
        painter.fillPath(item.path, item.color);
    else if (item.segment)
        painter.drawLine(item.line);
    else if (item.polyline.size() > 1)
        painter.drawPolyline(item.polyline);
    if (item.hasPreview && item.previewPath.size() > 0) {
        painter.setPen(roundPen(QColor(0, 235, 255, 235), item.previewWidth));
        painter.drawPolyline(item.previewPath);
    }
    if (item.showVertices) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(QColor(10, 18, 22), 1));
        for (int k = 0; k < item.vertices.size(); ++k) {
            const bool active = k == item.activeVertex;
            const double half = active ? 5.0 : 4.0;
            painter.setBrush(active ? QColor(255, 215, 0) : QColor(0, 225, 255));
            painter.drawRect(QRectF(item.vertices.at(k) - QPointF(half, half), QSizeF(2.0 * half, 2.0 * half)));
        }
        painter.restore();
    }
    if (item.showEnd) {
        painter.save();
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(item.endColor, 1.5));
        painter.drawEllipse(item.endPoint, 5.0, 5.0);
        painter.restore();
    }
}

} // namespace

double traceWidgetWidth(double widthMillimeters, double millimetersPerPixel, double zoom) {
    double width = millimetersPerPixel > 0.0 ? widthMillimeters / millimetersPerPixel * zoom : 2.0;
    if (width > 200.0)
        width = 200.0;
    return std::isnan(width) ? 1.0 : std::max(width, 1.0);
}

void paintTraceRenderItems(QPainter &painter, const QList<TraceRenderItem> &items) {
    // Lines of one run, by pen width, in the order the widths first appear.
    std::vector<std::pair<double, std::vector<QLineF>>> byWidth;
    qsizetype i = 0;
    while (i < items.size()) {
        const TraceRenderItem &first = items.at(i);
        if (!isPlain(first)) {
            paintItem(painter, first);
            ++i;
            continue;
        }
        // A run of plain opaque centre lines of one colour: whatever their widths and order, they cover the
        // same pixels with the same colour, so two-point bodies are stroked together per width.
        for (auto &entry : byWidth)
            entry.second.clear();
        qsizetype j = i;
        for (; j < items.size(); ++j) {
            const TraceRenderItem &item = items.at(j);
            if (!isPlain(item) || item.color != first.color)
                break;
            if (item.segment || item.polyline.size() == 2) {
                auto entry = std::find_if(byWidth.begin(), byWidth.end(),
                                          [&item](const auto &candidate) { return candidate.first == item.width; });
                if (entry == byWidth.end()) {
                    byWidth.emplace_back(item.width, std::vector<QLineF>());
                    entry = byWidth.end() - 1;
                }
                entry->second.push_back(item.segment ? item.line : QLineF(item.polyline.at(0), item.polyline.at(1)));
            } else if (item.polyline.size() > 2) {
                painter.setPen(roundPen(item.color, item.width));
                painter.drawPolyline(item.polyline);
            }
        }
        for (const auto &[width, lines] : byWidth) {
            if (lines.empty())
                continue;
            painter.setPen(roundPen(first.color, width));
            painter.drawLines(lines.data(), int(lines.size()));
        }
        // The body pen of the run's last item stays set, as after drawing the items one by one.
        painter.setPen(roundPen(items.at(j - 1).color, items.at(j - 1).width));
        i = j;
    }
}

void paintDanglingTraceEnds(QPainter &painter, const QList<QPoint> &ends, const QTransform &view) {
    if (ends.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(QColor(255, 82, 82, 55));
    painter.setPen(QPen(QColor(255, 82, 82), 3));
    for (const QPoint &end : ends) {
        const QPointF centre = view.map(QPointF(end));
        painter.drawEllipse(centre, 7.0, 7.0);
        painter.drawLine(QLineF(centre.x() - 10.0, centre.y(), centre.x() + 10.0, centre.y()));
        painter.drawLine(QLineF(centre.x(), centre.y() - 10.0, centre.x(), centre.y() + 10.0));
    }
    painter.restore();
}
