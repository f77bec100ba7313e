/*
 * Draws the overlay straight in device pixels, on a painter whose own transform has been reset.
 * Each anchor point travels from layer pixels through the view to the screen, while printed
 * lengths come from the layer's millimetres, so zoom changes positions but not numbers. One
 * Mapping per paint carries the layer, the view and the board turn to the helpers, which draw the
 * overall size, edge lengths, holes and readout in that order. Dimension lines pass through
 * drawDimension, which adds arrowheads and a label; later items cover earlier ones where they
 * overlap.
 */
#include "outlinepreviewpainter.h"

#include "projectimage.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace Gerber {

namespace {

const QColor kDimensionColour(QStringLiteral("#ffe483"));
const QColor kCoordinateColour(QStringLiteral("#66e5ff"));
const QColor kNpthColour(QStringLiteral("#ffb0f6"));

// Every edge label of a contour up to this many vertices; larger contours label only the edges at the selected
// vertex.
constexpr qsizetype kLabelAllEdgesUpTo = 40;
// Device pixels: a straight part shorter than this gets no label unless its edge touches the
// selected vertex.
constexpr double kShortestLabelledPart = 55.0;
// Device pixels added around an edge or the viewport before culling, since dimension lines and
// labels lie beside the geometry they measure.
constexpr double kCullMargin = 60.0;

double length(const QPointF &v) {
    return std::hypot(v.x(), v.y());
}

QString millimeters(double value) {
    return QString::number(value, 'f', 3);
}

QPen pen(const QColor &colour, Qt::PenStyle style) {
    return QPen(colour, 1.0, style, Qt::SquareCap, Qt::BevelJoin);
}

// Layer pixels, millimetres and device pixels of one paint; the board's millimetres are the layer's turned by
// the levelling of the board.
struct Mapping {
    // Held by reference, so a Mapping must not outlive the paint call that built it.
    const ProjectImage &layer;
    QTransform view;
    double turnDegrees = 0.0;

    QPointF device(const QPointF &pixel) const { return view.map(pixel); }
    QPointF deviceOfMillimeters(const QPointF &mm) const { return view.map(layer.mapMillimetersToPixel(mm)); }
    // Turns the layer's millimetres onto the board's axes. An exact zero skips the rotation and
    // leaves the values untouched.
    QPointF boardMillimeters(const QPointF &pixel) const {
        const QPointF mm = layer.mapPixelToMillimeters(pixel);
        return turnDegrees == 0.0 ? mm : QTransform().rotate(turnDegrees).map(mm);
    }
    // The inverse of boardMillimeters: the opposite turn comes first, then the layer mapping. The
    // two signs must stay opposite, or the levelled box and the crosshair would leave the board.
    QPointF deviceOfBoardMillimeters(const QPointF &mm) const {
        return deviceOfMillimeters(turnDegrees == 0.0 ? mm : QTransform().rotate(-turnDegrees).map(mm));
    }
};

void paintOverallSize(QPainter *painter, const Mapping &m, const QList<CADTrace> &traces) {
    if (m.turnDegrees == 0.0) {
        QRectF box;
        for (const CADTrace &trace : traces) {
            if (!trace.precise_points.isEmpty())
                box = box.united(QPolygonF(trace.precise_points).boundingRect());
        }
        // A rectangle without width or height counts as empty, so no traces, or points all on one
        // horizontal or vertical line, draw nothing.
        if (box.isEmpty())
            return;
        // Measured through the layer between mapped corners, because the box itself is in layer
        // pixels.
        const double width = std::abs(m.layer.distanceMillimeters(box.topLeft(), box.topRight()));
        const double height = std::abs(m.layer.distanceMillimeters(box.topLeft(), box.bottomLeft()));
        // The offsets are device pixels: the width goes 42 above the box and the height 48 to its
        // left.
        drawDimension(painter, m.device(box.topLeft()), m.device(box.topRight()), QPointF(0.0, -42.0),
                      QStringLiteral("W ") + millimeters(width) + QStringLiteral(" mm"), kDimensionColour);
        drawDimension(painter, m.device(box.topLeft()), m.device(box.bottomLeft()), QPointF(-48.0, 0.0),
                      QStringLiteral("H ") + millimeters(height) + QStringLiteral(" mm"), kDimensionColour);
        return;
    }
    // Levelled: the box along the board's axes, drawn square to the board as the view shows it.
    QPolygonF board;
    // The points are turned before the box is taken, because turning a finished box gives a
    // different size: a 100 x 50 mm board lying 10 degrees off would read 107.163 mm wide along
    // the image axes.
    for (const CADTrace &trace : traces) {
        for (const QPointF &point : trace.precise_points)
            board.append(m.boardMillimeters(point));
    }
    const QRectF box = board.boundingRect();
    // Written as negated comparisons so that NaN sizes are rejected too.
    if (board.isEmpty() || !(box.width() > 0.0) || !(box.height() > 0.0))
        return;
    const QPointF topLeft = m.deviceOfBoardMillimeters(box.topLeft());
    const QPointF topRight = m.deviceOfBoardMillimeters(box.topRight());
    const QPointF bottomLeft = m.deviceOfBoardMillimeters(box.bottomLeft());
    // A quarter turn of the edge, scaled to the distance: an edge (L, 0) gives (0, -distance),
    // which is up on the screen. An edge without length gives no offset instead of a division by
    // zero.
    const auto outward = [](const QPointF &along, double distance) {
        const double k = length(along);
        return k > 1e-12 ? QPointF(along.y(), -along.x()) * (distance / k) : QPointF();
    };
    drawDimension(painter, topLeft, topRight, outward(topRight - topLeft, 42.0),
                  QStringLiteral("W ") + millimeters(box.width()) + QStringLiteral(" mm"), kDimensionColour);
    // The edge is passed from bottom to top, against the drawing direction: (0, -L) gives (-48,
    // 0), to the left. The other order would put the height on top of the board.
    drawDimension(painter, topLeft, bottomLeft, outward(topLeft - bottomLeft, 48.0),
                  QStringLiteral("H ") + millimeters(box.height()) + QStringLiteral(" mm"), kDimensionColour);
}

void paintEdgeLengths(QPainter *painter, const Mapping &m, const QRectF &viewport,
                      const QList<OutlineControl> &controls, int currentVertex) {
    const qsizetype n = controls.size();
    if (n < 2)
        return;
    // Shoelace sum, twice the signed area, whose sign tells on which side of an edge the outside
    // lies. Taken in device pixels, so a mirroring view is accounted for. The square (0,0),
    // (10,0), (10,10), (0,10) gives +200.
    double orientation = 0.0;
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF a = m.device(controls.at(i).point);
        const QPointF b = m.device(controls.at((i + 1) % n).point);
        orientation += a.x() * b.y() - a.y() * b.x();
    }
    for (qsizetype j = 0; j < n; ++j) {
        const qsizetype next = (j + 1) % n;
        // Edge j runs from vertex j to the next, so both edges meeting at the selected vertex
        // match. With -1 for no selection neither does.
        const bool atCurrent = j == currentVertex || next == currentVertex;
        if (n > kLabelAllEdgesUpTo && !atCurrent)
            continue;
        const QPointF start = m.layer.mapPixelToMillimeters(controls.at(j).point);
        const QPointF end = m.layer.mapPixelToMillimeters(controls.at(next).point);
        const double d = length(end - start);
        if (d < 1e-8)
            continue;
        // Corner treatments shorten the straight part at both ends: a 20 mm edge with cuts of 2
        // and 3 mm is drawn and labelled as 15.000 mm.
        const double g = cornerCutLength(controls, int(j), m.layer);
        const double h = cornerCutLength(controls, int(next), m.layer);
        // Nothing straight remains when the two cuts use up the edge.
        if (!(d > g + h))
            continue;
        const QPointF u = (end - start) / d;
        const QPointF a = m.deviceOfMillimeters(start + u * g);
        const QPointF b = m.deviceOfMillimeters(end - u * h);
        const QPointF delta = b - a;
        const double k = length(delta);
        // The 2 pixel limit holds even at the selected vertex and matches the one in
        // drawDimension; it also keeps the division by k below sound.
        if (!(k >= 2.0) || (!atCurrent && k < kShortestLabelledPart))
            continue;
        // The margin also gives a horizontal or vertical edge some area, without which
        // QRectF::intersects would reject it.
        const QRectF reach = QRectF(a, b).normalized().adjusted(-kCullMargin, -kCullMargin, kCullMargin, kCullMargin);
        if (!reach.intersects(viewport))
            continue;
        // Points 23 pixels away from the contour's inside. In the square above, the top edge has
        // delta (10, 0) and a positive sum, so the offset is (0, -23).
        const QPointF offset = orientation >= 0.0 ? QPointF(delta.y(), -delta.x()) * (23.0 / k)
                                                  : QPointF(-delta.y(), delta.x()) * (23.0 / k);
        drawDimension(painter, a, b, offset, millimeters(std::abs(d - g - h)) + QStringLiteral(" mm"),
                      kDimensionColour);
    }
}

void paintHoles(QPainter *painter, const Mapping &m, const QRectF &viewport, const QList<MechanicalHole> &holes) {
    const QRectF reach = viewport.adjusted(-kCullMargin, -kCullMargin, kCullMargin, kCullMargin);
    for (qsizetype i = 0; i < holes.size(); ++i) {
        const MechanicalHole &hole = holes.at(i);
        const QPointF p = m.device(hole.center);
        if (!reach.contains(p))
            continue;
        const QPointF c = m.layer.mapPixelToMillimeters(hole.center);
        const double r = hole.diameter_mm / 2.0;
        painter->setPen(pen(kNpthColour, Qt::DashDotLine));
        // The centre lines follow the layer's millimetre axes through the view and run 6 pixels
        // past the rim. A zero diameter gives k = 0 and skips them.
        for (const QPointF &axis : {QPointF(1.0, 0.0), QPointF(0.0, 1.0)}) {
            const QPointF rim = m.deviceOfMillimeters(c + axis * r);
            const double k = length(rim - p);
            if (!(k > 1e-8))
                continue;
            const QPointF unit = (rim - p) / k;
            painter->drawLine(p - unit * (k + 6.0), p + unit * (k + 6.0));
        }
        painter->setPen(pen(kNpthColour, Qt::SolidLine));
        const QPointF left = m.deviceOfMillimeters(c - QPointF(r, 0.0));
        const QPointF right = m.deviceOfMillimeters(c + QPointF(r, 0.0));
        painter->drawLine(left, right);
        drawArrowHead(painter, left, right - left);
        drawArrowHead(painter, right, left - right);
        const double e = length(right - left);
        // The number is the position in the list plus one, so holes culled above do not renumber
        // the others.
        const QString label = QStringLiteral("NPTH %1  Ø %2").arg(i + 1).arg(millimeters(hole.diameter_mm) + " mm");
        // Sits below the rim with a minimum clearance for tiny holes: 40 pixels across puts the
        // label 38 below the centre, 2 pixels across puts it 21 below.
        drawPreviewLabel(painter, QPointF(p.x(), p.y() + std::max(e / 2.0 + 6.0, 9.0) + 12.0), label, kNpthColour, 0.0);
    }
}

void paintReadout(QPainter *painter, const Mapping &m, const QRectF &viewport, const QPointF &pixel, bool holeMode) {
    const QPointF p = m.device(pixel);
    const QPointF mm = m.boardMillimeters(pixel);
    const QPointF centre = viewport.center();
    // Viewport diagonal plus the distance to its centre, enough for the crosshair to span the view
    // even when the point is off screen; the clip trims the rest.
    const double reach = length(QPointF(viewport.width(), viewport.height())) + length(p - centre);
    painter->setPen(QPen(QColor(102, 229, 255, 155), 1.0, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
    for (const QPointF &axis : {QPointF(1.0, 0.0), QPointF(0.0, 1.0)}) {
        // Stepping one millimetre along a board axis and mapping back gives the axis direction on
        // screen, including turn and view.
        const QPointF direction = m.deviceOfBoardMillimeters(mm + axis) - p;
        const double k = length(direction);
        if (!(k > 1e-12) || !std::isfinite(k))
            continue;
        const QPointF unit = direction / k;
        painter->drawLine(p - unit * reach, p + unit * reach);
    }
    const QString label = QStringLiteral("X %1   Y %2 mm").arg(millimeters(mm.x()), millimeters(mm.y()));
    // A hole's readout goes above it, as its NPTH label is below; a vertex's goes below the radius
    // label, which sits at 24.
    drawPreviewLabel(painter, p + (holeMode ? QPointF(105.0, -28.0) : QPointF(105.0, 50.0)), label, kCoordinateColour,
                     0.0);
}

} // namespace

void paintOutlinePreview(QPainter *painter, const QRectF &viewport, const ProjectImage &layer,
                         const QList<CADTrace> &traces, const QList<MechanicalHole> &holes, int currentContour,
                         int currentVertex, int currentHole, bool holeMode, double boardTurnDegrees) {
    // The transform has to be handed over here, because the other overload resets the painter's.
    paintOutlinePreview(
        painter, painter->worldTransform(), viewport, layer, traces, holes,
        OutlinePreviewSelection{currentContour, currentVertex, currentHole, holeMode, boardTurnDegrees});
}

void paintOutlinePreview(QPainter *painter, const QTransform &view, const QRectF &viewport, const ProjectImage &layer,
                         const QList<CADTrace> &traces, const QList<MechanicalHole> &holes,
                         const OutlinePreviewSelection &selection) {
    painter->save();
    // Must precede the clip: the viewport is in device pixels and would otherwise be transformed.
    // Intersecting keeps a clip set by the caller in force.
    painter->resetTransform();
    painter->setClipRect(viewport, Qt::IntersectClip);
    QFont font = painter->font();
    font.setPixelSize(12);
    painter->setFont(font);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    const Mapping m{layer, view, std::isfinite(selection.boardTurnDegrees) ? selection.boardTurnDegrees : 0.0};

    paintOverallSize(painter, m, traces);

    const bool contourValid = selection.contour >= 0 && selection.contour < traces.size();
    const QList<OutlineControl> *controls = contourValid ? &traces.at(selection.contour).outline_controls : nullptr;
    // Implies a non-null controls pointer, which the readout below relies on.
    const bool vertexValid = controls && selection.vertex >= 0 && selection.vertex < controls->size();
    if (controls)
        paintEdgeLengths(painter, m, viewport, *controls, vertexValid ? selection.vertex : -1);
    if (vertexValid) {
        const OutlineControl &vertex = controls->at(selection.vertex);
        if (vertex.style == QLatin1String("ROUND") && vertex.size_mm > 0.0)
            drawPreviewLabel(painter, m.device(vertex.point) + QPointF(45.0, 24.0),
                             QStringLiteral("R ") + millimeters(vertex.size_mm) + QStringLiteral(" mm"),
                             kDimensionColour, 0.0);
    }

    paintHoles(painter, m, viewport, holes);

    // In hole mode without a valid hole there is no readout, even if a vertex is selected.
    if (selection.holeMode) {
        if (selection.hole >= 0 && selection.hole < holes.size())
            paintReadout(painter, m, viewport, holes.at(selection.hole).center, true);
    } else if (vertexValid) {
        paintReadout(painter, m, viewport, controls->at(selection.vertex).point, false);
    }
    painter->restore();
}

void drawDimension(QPainter *painter, const QPointF &a, const QPointF &b, const QPointF &offset, const QString &label,
                   const QColor &colour) {
    if (length(b - a) < 2.0)
        return;
    painter->setPen(pen(colour, Qt::DashLine));
    painter->drawLine(a, a + offset);
    painter->drawLine(b, b + offset);
    const QPointF from = a + offset;
    const QPointF to = b + offset;
    painter->setPen(pen(colour, Qt::SolidLine));
    painter->drawLine(from, to);
    drawArrowHead(painter, from, to - from);
    drawArrowHead(painter, to, from - to);
    // Folded into -90 to 90 degrees so that the text is not upside down: a line at 170 degrees
    // gets its label at -10.
    double angle = std::atan2(to.y() - from.y(), to.x() - from.x()) * 180.0 / M_PI;
    if (angle > 90.0)
        angle -= 180.0;
    else if (angle < -90.0)
        angle += 180.0;
    drawPreviewLabel(painter, (from + to) / 2.0, label, colour, angle);
}

// The direction leads from the tip into the line, not the way the arrow points. Uses the pen the
// caller has set.
void drawArrowHead(QPainter *painter, const QPointF &tip, const QPointF &direction) {
    const double k = length(direction);
    if (k < 1e-6)
        return;
    const QPointF u = direction / k;
    const QPointF n(-u.y(), u.x());
    painter->drawLine(tip, tip + u * 7.0 + n * 3.0);
    painter->drawLine(tip, tip + u * 7.0 - n * 3.0);
}

void drawPreviewLabel(QPainter *painter, const QPointF &center, const QString &text, const QColor &colour,
                      double angleDegrees) {
    painter->save();
    // Translating before rotating makes the text turn about its own centre; the box is then laid
    // out around the origin.
    painter->translate(center);
    painter->rotate(angleDegrees);
    const QRectF textBox = QFontMetricsF(painter->font()).boundingRect(text);
    const QRectF box(-textBox.width() / 2.0 - 4.0, -textBox.height() / 2.0 - 2.0, textBox.width() + 8.0,
                     textBox.height() + 4.0);
    painter->fillRect(box, QColor(16, 24, 30, 225));
    painter->setPen(colour);
    painter->drawText(box, Qt::AlignCenter, text);
    painter->restore();
}

// Styles other than SHARP and CHAMFER are computed as roundings.
double cornerCutLength(const QList<OutlineControl> &controls, int vertex, const ProjectImage &layer) {
    const qsizetype n = controls.size();
    if (vertex < 0 || vertex >= n)
        return 0.0;
    const OutlineControl &control = controls.at(vertex);
    if (control.style == QLatin1String("SHARP") || !(control.size_mm > 0.0))
        return 0.0;
    if (control.style == QLatin1String("CHAMFER"))
        return control.size_mm;
    const QPointF v = layer.mapPixelToMillimeters(control.point);
    // Adding n before the remainder keeps vertex 0 from reaching index -1.
    const QPointF toPrevious = layer.mapPixelToMillimeters(controls.at((vertex + n - 1) % n).point) - v;
    const QPointF toNext = layer.mapPixelToMillimeters(controls.at((vertex + 1) % n).point) - v;
    const double previousLength = length(toPrevious);
    const double nextLength = length(toNext);
    if (previousLength < 1e-8 || nextLength < 1e-8)
        return 0.0;
    // Rounding can push the quotient just past 1 or -1, where acos gives NaN, hence the clamp.
    const double cosine = (toPrevious.x() * toNext.x() + toPrevious.y() * toNext.y()) / (previousLength * nextLength);
    const double theta = std::acos(std::clamp(cosine, -1.0, 1.0));
    // Edges folded back on each other would divide by a tangent near zero.
    if (theta <= 1e-5)
        return 0.0;
    // Radius 2 at a 90 degree corner cuts 2 mm from each edge; at 60 degrees it cuts 3.464 mm.
    return control.size_mm / std::tan(theta / 2.0);
}

} // namespace Gerber
