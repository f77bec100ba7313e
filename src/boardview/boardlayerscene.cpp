/*
 * Turns one board layer into a flat list of paint items in board millimetres. Later items cover
 * earlier ones, so the order of the loops decides what stays visible. Shapes become painter paths
 * first, and a small builder then appends them as either a fill or an outline, dropping empty
 * paths.
 */
#include "boardlayerscene.h"

#include <QPainterPathStroker>

#include <algorithm>

namespace PcbBoardView {

namespace {

const QColor kViaDrill(QStringLiteral("#111b20"));
const QColor kBodyOutline(QStringLiteral("#e6e6e6"));
constexpr double kMinimumTraceWidth = 0.05;

QPainterPath polygonPath(const QList<QPointF> &points) {
    QPainterPath path;
    path.addPolygon(QPolygonF(points));
    path.closeSubpath();
    return path;
}

QPainterPath circlePath(const QPointF &center, double diameter) {
    QPainterPath path;
    const double r = diameter / 2.0;
    path.addEllipse(center, r, r);
    return path;
}

// The area a round-capped, round-joined pen of the width covers along the points.
QPainterPath traceOutline(const BoardTrace &trace) {
    // A trace with a zero, negative or very small width is still drawn, 0.05 mm wide.
    const double width = std::max(kMinimumTraceWidth, trace.widthMm);
    QPainterPath line(trace.points.first());
    for (qsizetype i = 1; i < trace.points.size(); ++i)
        line.lineTo(trace.points.at(i));
    // All points coincide, so there is no line to stroke; a dot of the trace width stands for it.
    // The trace must have at least one point, which the caller's test for two ensures.
    if (line.length() <= 0.0)
        return circlePath(trace.points.first(), width);
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    QPainterPath outline = stroker.createStroke(line);
    // Where a trace crosses itself its outline overlaps; odd-even filling would leave gaps there.
    outline.setFillRule(Qt::WindingFill);
    return outline;
}

class SceneBuilder {
public:
    explicit SceneBuilder(CopperPaintScene &scene) : m_scene(scene) {}

    void fill(const QPainterPath &path, const QColor &color) { add(path, color, Qt::transparent, 0.0); }
    void outline(const QPainterPath &path, const QColor &color) { add(path, Qt::transparent, color, 1.0); }

private:
    void add(const QPainterPath &path, const QColor &fill, const QColor &outline, double width) {
        // An area with an empty fill path ends here and adds no item.
        if (path.isEmpty())
            return;
        CopperPaintItem item;
        item.sourcePath = path;
        // The number of items so far: "0", "1" and so on. Dropped paths use up no number, so the
        // keys depend on the order of the calls.
        item.sourceKey = QByteArray::number(qint64(m_scene.items.size()));
        item.fillColor = fill;
        item.outlineColor = outline;
        item.outlineWidth = width;
        item.clippedStroke = true;
        m_scene.items.append(item);
    }

    CopperPaintScene &m_scene;
};

} // namespace

CopperPaintScene buildLayerScene(const BoardLayer &layer, const QColor &color) {
    CopperPaintScene scene;
    SceneBuilder add(scene);
    // An unfilled area has no poured copper; only its outline among the issues shows it.
    for (const BoardShape &area : layer.copperAreas)
        add.fill(area.fillPath, color);
    for (const BoardTrace &trace : layer.traces) {
        if (trace.points.size() >= 2)
            add.fill(traceOutline(trace), color);
    }
    for (const BoardShape &pad : layer.pads)
        add.fill(polygonPath(pad.polygon), color);
    for (const BoardVia &via : layer.vias) {
        add.fill(circlePath(via.center, via.diameterMm), color);
        // Added after the ring so that it covers the middle; without a drill size the via stays a
        // full disc.
        if (via.drillMm > 0.0)
            add.fill(circlePath(via.center, via.drillMm), kViaDrill);
    }
    for (const BoardComponent &component : layer.components) {
        if (!component.body.isEmpty())
            add.outline(polygonPath(component.body), kBodyOutline);
        for (const BoardShape &pad : component.pads)
            add.fill(polygonPath(pad.polygon), color);
    }
    return scene;
}

} // namespace PcbBoardView
