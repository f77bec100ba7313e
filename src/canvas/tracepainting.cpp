/*
 * Turns the traces of a paint into few painter calls without changing what ends up on top.
 * Consecutive plain traces of one colour gather into a run, grouped by pen width; a trace with
 * more to draw becomes an item of its own and ends the run. Painting walks the entries, which
 * index either the items or the runs. Clearing keeps line vectors for reuse, so a list that serves
 * paint after paint allocates little.
 */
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

void paintItem(QPainter &painter, const TraceRenderItem &item) {
    // The halo is drawn first so that the body lies on top of it.
    if (item.selected && item.selectionPath.size() > 0) {
        painter.setPen(roundPen(QColor(0, 225, 255, 185), item.selectionWidth));
        painter.drawPolyline(item.selectionPath);
    }
    // Set for a filled body too, although fillPath uses no pen: unless a preview follows, this is
    // the pen the painter is left with.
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
        // The saved state keeps the antialiasing, pen and brush of the handles from reaching the
        // items painted after this one.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(QColor(10, 18, 22), 1));
        for (int k = 0; k < item.vertices.size(); ++k) {
            const bool active = k == item.activeVertex;
            // The active handle is 10 pixels square and the others 8; an activeVertex of -1
            // matches none of them.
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
    // A 0.2 mm trace at 0.05 mm per pixel and zoom 3 gives 0.2 / 0.05 x 3 = 12 pixels. Without a
    // scale the 2 pixels stay the same at every zoom.
    double width = millimetersPerPixel > 0.0 ? widthMillimeters / millimetersPerPixel * zoom : 2.0;
    if (width > 200.0)
        width = 200.0;
    // NaN passes the limit above and would pass std::max as well, since its comparisons are false,
    // so it is tested for by itself.
    return std::isnan(width) ? 1.0 : std::max(width, 1.0);
}

bool isPlainTraceItem(const TraceRenderItem &item) {
    // Opacity matters because a run draws its lines out of list order: translucent lines would
    // blend differently where they cross others.
    return !item.filled && !item.selected && !item.hasPreview && !item.showVertices && !item.showEnd &&
           item.color.alpha() == 255;
}

TraceLineRun &TraceRenderList::runOf(const QColor &color, double width) {
    ++m_traceCount;
    // The inline path of appendSegment does not touch lastWidth, so it may run only while the last
    // trace had the open width. Closing it here sends a segment that follows a polyline of another
    // width back through this method.
    m_openLines = nullptr;
    // Only the last entry can be joined. After an item a new run starts even in the same colour,
    // since the item has to be painted between the two.
    if (m_entries.empty() || !m_entries.back().run || m_runs[size_t(m_entries.back().index)].color != color) {
        m_entries.push_back({true, qsizetype(m_runs.size())});
        TraceLineRun &run = m_runs.emplace_back();
        run.color = color;
    }
    TraceLineRun &run = m_runs[size_t(m_entries.back().index)];
    run.lastWidth = width;
    return run;
}

void TraceRenderList::appendSegmentToRun(const QColor &color, double width, const QLineF &line) {
    TraceLineRun &run = runOf(color, width);
    // Tries the group that took the last segment before searching. For widths 2, 3, 2 the third
    // segment misses group 1, finds group 0 and makes it the last group again.
    if (run.lastGroup >= run.lines.size() || run.lines[run.lastGroup].first != width) {
        const auto found = std::find_if(run.lines.begin(), run.lines.end(),
                                        [width](const auto &group) { return group.first == width; });
        if (found == run.lines.end()) {
            std::vector<QLineF> storage;
            // Spare vectors were emptied by clear but keep their capacity.
            if (!m_spareLines.empty()) {
                storage = std::move(m_spareLines.back());
                m_spareLines.pop_back();
            }
            run.lines.emplace_back(width, std::move(storage));
            run.lastGroup = run.lines.size() - 1;
        } else {
            run.lastGroup = std::size_t(found - run.lines.begin());
        }
    }
    run.lines[run.lastGroup].second.push_back(line);
    // Taken after the group is settled, because adding a group can move the others in memory.
    // Later additions pass through runOf, which drops the pointer first.
    m_openLines = &run.lines[run.lastGroup].second;
    m_openColor = color;
    m_openWidth = width;
}

void TraceRenderList::append(TraceRenderItem item) {
    if (!isPlainTraceItem(item)) {
        ++m_traceCount;
        m_openLines = nullptr;
        m_entries.push_back({false, m_items.size()});
        m_items.append(std::move(item));
        return;
    }
    if (item.segment) {
        appendSegment(item.color, item.width, item.line);
    } else if (item.polyline.size() == 2) {
        // A polyline of two points is stored as a segment so that it shares a drawLines call with
        // the others.
        appendSegment(item.color, item.width, QLineF(item.polyline.at(0), item.polyline.at(1)));
    } else {
        // With fewer than two points nothing is stored to draw, but the trace is still counted and
        // its width becomes the run's last.
        TraceLineRun &run = runOf(item.color, item.width);
        if (item.polyline.size() > 2)
            run.polylines.emplace_back(item.width, std::move(item.polyline));
    }
}

void TraceRenderList::clear() {
    // The line storage is kept for the next paint, up to twice the lines this one held, its own first.
    std::size_t budget = 0;
    for (const TraceLineRun &run : m_runs) {
        for (const auto &group : run.lines)
            budget += 2 * group.second.size();
    }
    std::vector<std::vector<QLineF>> spare;
    std::size_t kept = 0;
    auto keep = [&](std::vector<QLineF> &lines) {
        // A run that held 1000 lines gives a budget of 2000. If its vector has room for 1024, a
        // spare one of 900 still fits (1924), while one of 1000 is let go (2024). A vector that
        // does not fit is skipped, and smaller ones after it may still be kept.
        if (kept + lines.capacity() > budget)
            return;
        kept += lines.capacity();
        lines.clear();
        spare.push_back(std::move(lines));
    };
    for (TraceLineRun &run : m_runs) {
        for (auto &group : run.lines)
            keep(group.second);
    }
    for (std::vector<QLineF> &lines : m_spareLines)
        keep(lines);
    m_spareLines = std::move(spare);
    m_openLines = nullptr;
    m_entries.clear();
    m_items.clear();
    m_runs.clear();
    m_traceCount = 0;
}

std::size_t TraceRenderList::keptLineCapacity() const {
    std::size_t capacity = 0;
    for (const std::vector<QLineF> &lines : m_spareLines)
        capacity += lines.capacity();
    return capacity;
}

void TraceRenderList::paint(QPainter &painter) const {
    for (const Entry &entry : m_entries) {
        if (!entry.run) {
            paintItem(painter, m_items.at(entry.index));
            continue;
        }
        const TraceLineRun &run = m_runs[size_t(entry.index)];
        for (const auto &[width, polyline] : run.polylines) {
            painter.setPen(roundPen(run.color, width));
            painter.drawPolyline(polyline);
        }
        for (const auto &[width, lines] : run.lines) {
            painter.setPen(roundPen(run.color, width));
            painter.drawLines(lines.data(), int(lines.size()));
        }
        painter.setPen(roundPen(run.color, run.lastWidth));
    }
}

void paintTraceRenderItems(QPainter &painter, const QList<TraceRenderItem> &items) {
    TraceRenderList list;
    for (const TraceRenderItem &item : items)
        list.append(item);
    list.paint(painter);
}

void paintDanglingTraceEnds(QPainter &painter, const QList<QPoint> &ends, const QTransform &view) {
    if (ends.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(QColor(255, 82, 82, 55));
    painter.setPen(QPen(QColor(255, 82, 82), 3));
    for (const QPoint &end : ends) {
        // Only the centre goes through the view, so ring and cross keep their size in pixels at
        // every zoom.
        const QPointF centre = view.map(QPointF(end));
        painter.drawEllipse(centre, 7.0, 7.0);
        painter.drawLine(QLineF(centre.x() - 10.0, centre.y(), centre.x() + 10.0, centre.y()));
        painter.drawLine(QLineF(centre.x(), centre.y() - 10.0, centre.x(), centre.y() + 10.0));
    }
    painter.restore();
}
