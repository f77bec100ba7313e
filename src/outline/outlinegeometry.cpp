/*
 * Turns outline vertex lists with corner treatments into closed traces, and traces back into
 * vertices; it also cuts rectangular notches into an outer contour and closes hand-drawn strokes
 * into loops. Corner treatment runs in millimetres and returns to pixels, while notches and
 * strokes stay in the units of their points. A cutout conversion picks the nearest suitable outer
 * edge and hands it to the ordinary notch cut, so both share one planner. The functions keep no
 * state between calls, and results are written or returned only after the checks have passed.
 */
#include "outlinegeometry.h"

#include "boardcoordinatesystem.h"
#include "boardoutlinecontours.h"
#include "outlinevalidation.h"
#include "pointhelpers.h"
#include "projectimage.h"
#include "uniformrectgrid.h"

#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Gerber {

namespace {

constexpr double kPi = std::numbers::pi;
// Shortest allowed distance between neighbouring vertices, and also the straight rest that must
// remain on an edge between two corner cuts.
constexpr double kNeighbourMinimumMm = 1e-6;
// Radians. Corners this close to 0 or 180 degrees have no usable bisector or cut length.
constexpr double kAngleTolerance = 1e-5;
constexpr double kArcChordErrorMm = 0.002;
// Upper limit of 7.5 degrees per chord. It takes over from the chord error at radii below about
// 0.93 mm, where 2 micrometres alone would allow visibly coarse arcs.
constexpr double kMaximumChordStep = 7.5 * kPi / 180.0;
constexpr qsizetype kMinimumControls = 3;
constexpr qsizetype kMaximumControls = 10000;
constexpr qsizetype kMaximumArcSegments = 4096;
constexpr qsizetype kMaximumOutputPoints = 20000;
// Coordinates strictly below this magnitude still fit a 32-bit int after rounding.
constexpr double kPixelLimit = 2147483646.0;

// Notch and cutout rules, in the units of the points.
constexpr double kAxisTolerance = 1e-5;
// Squared, so edges shorter than 1e-4 are skipped; this also keeps the divisions by dot(d, d) in
// the planner away from zero.
constexpr double kMinimumSquaredEdge = 1e-8;
// Compared with the shoelace sum, which is twice the area.
constexpr double kMinimumArea = 1e-8;
// The two parameter limits are fractions of the edge length, so a notch cannot start or end on a
// vertex.
constexpr double kParameterLow = 1e-6;
constexpr double kParameterHigh = 0.999999;
constexpr double kMinimumNotch = 1e-4;

bool isFinite(const QPointF &p) {
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// Callers may pass null when they need just the yes or no, as the trial plans of the cutout
// conversion do.
void setError(QString *error, const QString &text) {
    if (error)
        *error = text;
}

double cross(const QPointF &u, const QPointF &v) {
    return u.x() * v.y() - u.y() * v.x();
}

double dot(const QPointF &u, const QPointF &v) {
    return u.x() * v.x() + u.y() * v.y();
}

double length(const QPointF &v) {
    return std::hypot(v.x(), v.y());
}

// Case-sensitive; an empty style is not known either and makes applyCornerStyles refuse the
// contour.
bool isKnownStyle(const QString &style) {
    return style == QLatin1String("SHARP") || style == QLatin1String("ROUND") || style == QLatin1String("CHAMFER");
}

// Cut points of one vertex; for a round corner also the arc around `center`.
struct Corner {
    QPointF start;
    QPointF end;
    // Distance from the vertex to both cut points, in millimetres; 0 marks an untreated corner
    // that yields a single point.
    double cut = 0.0;
    bool round = false;
    QPointF center;
    double radius = 0.0;
    // Signed radians from `start` to `end`; the sign follows the direction in which the contour
    // turns.
    double sweep = 0.0;
};

// Twice the signed area of the closed vertex list.
double shoelace(const QList<OutlineControl> &controls) {
    // The sign gives the direction of travel: (0,0), (10,0), (10,10), (0,10) gives +200, and the
    // reverse order gives -200. The planner relies on it to know on which side of an edge the
    // board lies.
    double sum = 0.0;
    const qsizetype n = controls.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF &a = controls.at(i).point;
        const QPointF &b = controls.at((i + 1) % n).point;
        sum += a.x() * b.y() - a.y() * b.x();
    }
    return sum;
}

const QString kZeroAreaMessage = QStringLiteral("Внешний контур имеет нулевую площадь.");

// The edge runs from vertex `edge` to the next one, and t0 < t1 are the notch's ends as fractions
// of it; -1 means that no edge was picked.
struct NotchPlan {
    qsizetype edge = -1;
    double t0 = 0.0;
    double t1 = 0.0;
};

// The straight edges of an outer contour, indexed so that the edge picked for a notch is found among the
// nearby ones only (a cutout conversion tries every outer edge, each with its own pick).
class NotchPlanner {
public:
    explicit NotchPlanner(const QList<OutlineControl> &outer)
        : m_outer(outer), m_area(shoelace(outer)), m_grid(straightEdgeBoxes()) {
        double largest = 0.0;
        for (const OutlineControl &control : outer) {
            if (isFinite(control.point))
                largest = std::max({largest, std::abs(control.point.x()), std::abs(control.point.y())});
        }
        // Widens the grid query to absorb rounding, which grows with the coordinates: at 20000 it
        // is about 2.1e-5. It also gives the query an area when the pick tolerance is 0.
        m_margin = 1e-6 + 1e-9 * largest;
    }

    // False for a NaN area too. sigma() has a meaning only once this holds, so callers test it
    // before planning.
    bool hasArea() const { return std::abs(m_area) >= kMinimumArea; }
    double sigma() const { return m_area > 0.0 ? 1.0 : -1.0; }

    // Picks the axis-parallel edge nearest to `start`, then projects both drag points onto it.
    // Example: edge (0,0) to (100,0) of a contour with positive area, start (20,0), inner corner
    // (50,30) gives t0 = 0.2, t1 = 0.5 and depth 30.
    std::optional<NotchPlan> plan(const QPointF &start, const QPointF &innerCorner, double pickTolerance,
                                  QString *error) const {
        NotchPlan result;
        double tolerance = pickTolerance;
        const double grow = pickTolerance + m_margin;
        for (qsizetype slot : m_grid.candidates(QRectF(start, start).adjusted(-grow, -grow, grow, grow))) {
            const qsizetype i = m_edges.at(slot);
            const QPointF a = vertex(i);
            const QPointF d = vertex(i + 1) - a;
            // Position of the foot of the perpendicular along the edge; beyond the ends the
            // distance to the infinite line would be misleading, so such edges are passed over.
            const double t = dot(start - a, d) / dot(d, d);
            if (!(t > kParameterLow && t < kParameterHigh))
                continue;
            const double distance = std::abs(cross(d, start - a)) / length(d);
            if (distance <= tolerance) {
                // The tolerance shrinks to the best distance so far, so the nearest edge wins; at
                // equal distance the later candidate does.
                tolerance = distance;
                result.edge = i;
            }
        }
        if (result.edge < 0) {
            setError(error, QStringLiteral("Начните выемку на прямом участке жёлтого внешнего контура."));
            return std::nullopt;
        }
        const QPointF a = vertex(result.edge);
        const QPointF d = vertex(result.edge + 1) - a;
        const double ts = dot(start - a, d) / dot(d, d);
        const double te = dot(innerCorner - a, d) / dot(d, d);
        // Sorting lets the user drag in either direction along the edge.
        result.t0 = std::min(ts, te);
        result.t1 = std::max(ts, te);
        if (result.t0 <= kParameterLow || result.t1 >= kParameterHigh ||
            (result.t1 - result.t0) * length(d) < kMinimumNotch) {
            setError(error, QStringLiteral("Ширина выемки должна находиться внутри одного прямого ребра."));
            return std::nullopt;
        }
        // Depth measured towards the board side, whichever way the contour runs; a drag outwards
        // is negative and is refused, as is a depth of 1e-4 or less.
        if (!(cross(d, innerCorner - a) * sigma() / length(d) > kMinimumNotch)) {
            setError(error, QStringLiteral("Протяните выемку от внешнего края внутрь платы."));
            return std::nullopt;
        }
        return result;
    }

    // For the example at plan() this inserts (20,0), (20,30), (50,30), (50,0). The points follow
    // the edge's direction, so the contour does not cross itself at the notch mouth.
    QList<OutlineControl> apply(const NotchPlan &plan, const QPointF &innerCorner) const {
        const QPointF a = vertex(plan.edge);
        const QPointF d = vertex(plan.edge + 1) - a;
        const QPointF p0 = a + d * plan.t0;
        const QPointF p1 = a + d * plan.t1;
        QList<QPointF> inserted;
        if (std::abs(d.y()) <= kAxisTolerance)
            inserted = {p0, QPointF(p0.x(), innerCorner.y()), QPointF(p1.x(), innerCorner.y()), p1};
        else
            inserted = {p0, QPointF(innerCorner.x(), p0.y()), QPointF(innerCorner.x(), p1.y()), p1};
        // Existing vertices keep their corner treatments. For the closing edge the insert position
        // equals the list size, so the four points are appended after the last vertex.
        QList<OutlineControl> result = m_outer;
        qsizetype at = plan.edge + 1;
        for (const QPointF &point : inserted)
            result.insert(at++, OutlineControl{point, QStringLiteral("SHARP"), 0.0});
        return result;
    }

private:
    // The wrap makes index n the first vertex, which closes the contour.
    QPointF vertex(qsizetype i) const { return m_outer.at(i % m_outer.size()).point; }

    // Fills m_edges in step with the returned boxes, so a grid slot is also an index into m_edges.
    QList<QRectF> straightEdgeBoxes() {
        QList<QRectF> boxes;
        const qsizetype n = m_outer.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QPointF d = vertex(i + 1) - vertex(i);
            // Written as a negated comparison so that NaN coordinates are skipped as well.
            if (!(dot(d, d) >= kMinimumSquaredEdge))
                continue;
            if (!(std::abs(d.x()) <= kAxisTolerance || std::abs(d.y()) <= kAxisTolerance))
                continue;
            m_edges.append(i);
            // Normalized because an edge may run left or up, which would give a negative width or
            // height.
            boxes.append(QRectF(vertex(i), vertex(i + 1)).normalized());
        }
        return boxes;
    }

    QList<OutlineControl> m_outer;
    double m_area = 0.0;
    // Must stay declared after m_outer and before m_grid: members are constructed in this order,
    // and building m_grid calls straightEdgeBoxes(), which reads m_outer and appends here.
    QList<qsizetype> m_edges; // outer edge number of each grid entry
    UniformRectGrid m_grid;
    double m_margin = 0.0;
};

bool cutEdgeNotchInputsValid(const QList<OutlineControl> &outer, const QPointF &start, const QPointF &innerCorner,
                             double pickTolerance) {
    if (outer.size() < 3 || !std::isfinite(pickTolerance) || pickTolerance < 0.0 || !isFinite(start) ||
        !isFinite(innerCorner))
        return false;
    return std::all_of(outer.cbegin(), outer.cend(), [](const OutlineControl &c) { return isFinite(c.point); });
}

} // namespace

// Stored vertices are trusted only if treating them again reproduces the trace's polygon within
// 1e-5 per point. Otherwise, for instance without a calibration, each polygon point becomes a
// sharp vertex and the treatments are lost.
QList<OutlineControl> outlineControlsFromTrace(const ProjectImage &layer, const CADTrace &trace) {
    const QPolygonF polygon = tracePolygon(trace);
    if (!trace.outline_controls.isEmpty()) {
        // The rebuilt trace gets a zero offset, so the placement has to be added to the vertices
        // before the comparison.
        const QPointF offset = finiteOffsetOrZero(trace.placement_offset_px);
        QList<OutlineControl> shifted = trace.outline_controls;
        for (OutlineControl &control : shifted)
            control.point += offset;
        CADTrace rebuilt;
        if (applyCornerStyles(layer, shifted, &rebuilt) && rebuilt.precise_points.size() == polygon.size()) {
            bool same = true;
            for (qsizetype i = 0; i < polygon.size() && same; ++i)
                same = length(rebuilt.precise_points.at(i) - polygon.at(i)) <= 1e-5;
            if (same)
                return shifted;
        }
    }
    QList<QPointF> points(polygon.cbegin(), polygon.cend());
    // The contour is closed implicitly; a repeated first point would be refused later as a
    // coinciding neighbour.
    if (points.size() >= 2 && length(points.last() - points.first()) <= 1e-6)
        points.removeLast();
    QList<OutlineControl> controls;
    controls.reserve(points.size());
    for (const QPointF &point : points)
        controls.append(OutlineControl{point, QStringLiteral("SHARP"), 0.0});
    return controls;
}

// `trace` is written only after the last check, so a refusal leaves it as it was; null means check
// only. `error` is emptied first and stays empty on success.
bool applyCornerStyles(const ProjectImage &layer, const QList<OutlineControl> &controls, CADTrace *trace,
                       QString *error) {
    if (error)
        error->clear();
    // Sizes are in millimetres and the pixel scales of the two axes may differ, so a round corner
    // can be an ellipse in pixels. Angles and cuts are therefore computed before mapping back.
    const QTransform toMillimeters = layer.pixelToMillimeterTransform();
    bool invertible = false;
    const QTransform toPixels = toMillimeters.inverted(&invertible);
    if (!invertible || !(layer.millimetersPerPixel() > 0.0)) {
        setError(error, QStringLiteral("Для редактора требуется калибровка слоя."));
        return false;
    }
    const qsizetype n = controls.size();
    if (n < kMinimumControls || n > kMaximumControls) {
        setError(error, QStringLiteral("Контур должен содержать от 3 до 10000 вершин."));
        return false;
    }
    QList<QPointF> v;
    v.reserve(n);
    for (const OutlineControl &control : controls) {
        if (!isFinite(control.point) || !std::isfinite(control.size_mm) || control.size_mm < 0.0 ||
            !isKnownStyle(control.style)) {
            setError(error, QStringLiteral("Некорректные параметры вершины."));
            return false;
        }
        v.append(toMillimeters.map(control.point));
    }

    QList<Corner> corners(n);
    for (qsizetype k = 0; k < n; ++k) {
        const QPointF p = v.at((k + n - 1) % n);
        const QPointF q = v.at((k + 1) % n);
        const double toPrevious = length(p - v.at(k));
        const double toNext = length(q - v.at(k));
        if (!(toPrevious >= kNeighbourMinimumMm && toNext >= kNeighbourMinimumMm)) {
            setError(error, QStringLiteral("Соседние вершины совпадают."));
            return false;
        }
        Corner &corner = corners[k];
        corner.start = v.at(k);
        corner.end = v.at(k);
        const OutlineControl &control = controls.at(k);
        const double s = control.size_mm;
        // Skipping here also spares sharp vertices the angle test, so they may lie on a straight
        // line.
        if (control.style == QLatin1String("SHARP") || s == 0.0)
            continue;
        const QPointF a = (p - v.at(k)) / toPrevious;
        const QPointF b = (q - v.at(k)) / toNext;
        // The clamp keeps rounding just past 1 or -1 from turning acos into NaN.
        const double theta = std::acos(std::clamp(dot(a, b), -1.0, 1.0));
        if (theta < kAngleTolerance || kPi - theta < kAngleTolerance) {
            setError(error,
                     QStringLiteral("Вершина %1: для обработки нужен угол, а не прямая или разворот.").arg(k + 1));
            return false;
        }
        corner.round = control.style == QLatin1String("ROUND");
        // A chamfer's size is the cut itself, a round corner's size is its radius. With 2 mm at 90
        // degrees both cut 2 mm; at 60 degrees the round cut is 3.46 mm, its centre lies 4 mm from
        // the vertex and the arc spans 120 degrees.
        corner.cut = corner.round ? s / std::tan(theta / 2.0) : s;
        corner.start = v.at(k) + a * corner.cut;
        corner.end = v.at(k) + b * corner.cut;
        if (corner.round) {
            const QPointF bisector = a + b;
            corner.center = v.at(k) + bisector / length(bisector) * (s / std::sin(theta / 2.0));
            corner.radius = s;
            corner.sweep = (a.y() * b.x() - a.x() * b.y() > 0.0) ? kPi - theta : -(kPi - theta);
        }
    }

    // Needs all cuts to be known, hence a second pass. The two cuts on an edge may not meet: on a
    // 5 mm edge 2 and 2.9 mm pass, 2 and 3 mm are refused.
    for (qsizetype j = 0; j < n; ++j) {
        const double edgeLength = length(v.at((j + 1) % n) - v.at(j));
        if (!(corners.at(j).cut + corners.at((j + 1) % n).cut < edgeLength - kNeighbourMinimumMm)) {
            setError(error, QStringLiteral("Скругление/срез слишком велик у ребра %1. Уменьшите размер.").arg(j + 1));
            return false;
        }
    }

    QList<QPointF> output;
    for (qsizetype k = 0; k < n; ++k) {
        const Corner &corner = corners.at(k);
        output.append(toPixels.map(corner.start));
        if (corner.cut != 0.0) {
            if (corner.round) {
                // Largest angle whose chord stays within the error. At radius 10 mm it is about
                // 0.04 rad, so a 90 degree corner takes 40 segments. The inner clamp covers radii
                // below 0.001 mm.
                const double step = std::min(
                    2.0 * std::acos(std::clamp(1.0 - kArcChordErrorMm / corner.radius, -1.0, 1.0)), kMaximumChordStep);
                // Kept as a double until the limit is checked, so a huge count is refused before
                // the conversion to int.
                const double segments = std::ceil(std::abs(corner.sweep) / std::max(step, 1e-9));
                if (segments > double(kMaximumArcSegments)) {
                    setError(error, QStringLiteral("Слишком большой радиус для точного предпросмотра."));
                    return false;
                }
                const int m = std::max(int(segments), 2);
                const QPointF fromCenter = corner.start - corner.center;
                const double startAngle = std::atan2(fromCenter.y(), fromCenter.x());
                // Inner points only; both cut points are output exactly instead of through sine
                // and cosine.
                for (int i = 1; i < m; ++i) {
                    const double phi = startAngle + i * corner.sweep / m;
                    output.append(toPixels.map(corner.center + QPointF(std::cos(phi), std::sin(phi)) * corner.radius));
                }
            }
            output.append(toPixels.map(corner.end));
        }
        // Checked after every vertex so that sharp vertices after the last rounded one cannot pass the limit.
        if (output.size() > kMaximumOutputPoints) {
            setError(error, QStringLiteral("Слишком сложный контур; уменьшите число вершин."));
            return false;
        }
    }
    // Traces repeat their first point at the end, so four sharp vertices give five points.
    output.append(output.first());

    for (const QPointF &point : output) {
        if (!isFinite(point) || !(std::abs(point.x()) < kPixelLimit) || !(std::abs(point.y()) < kPixelLimit)) {
            setError(error, QStringLiteral("Координаты выходят за поддерживаемый диапазон. Проверьте калибровку."));
            return false;
        }
    }

    if (!trace)
        return true;
    QList<QPoint> integerPoints;
    integerPoints.reserve(output.size());
    for (const QPointF &point : output)
        integerPoints.append(roundPointClamped(point));
    // The points already contain the treatment, so the trace's own corner fields are reset, while
    // outline_controls keeps the untreated vertices for further editing.
    trace->precise_points = output;
    trace->points = integerPoints;
    trace->placement_offset_px = QPointF(0.0, 0.0);
    trace->outline_controls = controls;
    trace->corner_control_points.clear();
    trace->corner_style = QStringLiteral("SHARP");
    trace->corner_radius_mm = 0.0;
    trace->corner_target_index = -1;
    trace->unfinished = false;
    // A positive width is kept; zero, negative and NaN become 0.1 mm.
    if (!(trace->width_mm > 0.0))
        trace->width_mm = 0.1;
    return true;
}

// Accepts four sharp vertices parallel to the axes and looks for the outer edge with the smallest
// gap up to `maximumGap`. The notch reaches from that edge to the cutout's far side, so the strip
// between them is removed too.
std::optional<QList<OutlineControl>> convertCutoutToEdgeNotch(const QList<OutlineControl> &outer,
                                                              const QList<OutlineControl> &cutout, double maximumGap,
                                                              QString *error) {
    if (error)
        error->clear();
    if (outer.size() < 3 || cutout.size() != 4 || !std::isfinite(maximumGap) || maximumGap < 0.0) {
        setError(error, QStringLiteral("Выберите прямоугольный внутренний вырез рядом с внешним краем."));
        return std::nullopt;
    }
    for (const OutlineControl &control : cutout) {
        // The style alone decides: a ROUND vertex of size 0 is refused although it would be drawn
        // sharp.
        if (control.style != QLatin1String("SHARP") || !isFinite(control.point)) {
            setError(error, QStringLiteral("Преобразование поддерживает прямоугольный вырез без скруглений."));
            return std::nullopt;
        }
    }
    double minX = cutout.first().point.x();
    double maxX = minX;
    double minY = cutout.first().point.y();
    double maxY = minY;
    for (const OutlineControl &control : cutout) {
        minX = std::min(minX, control.point.x());
        maxX = std::max(maxX, control.point.x());
        minY = std::min(minY, control.point.y());
        maxY = std::max(maxY, control.point.y());
    }
    if (maxX - minX < kMinimumNotch || maxY - minY < kMinimumNotch) {
        setError(error, QStringLiteral("Вырез должен иметь ненулевую ширину и глубину."));
        return std::nullopt;
    }
    // Each vertex must sit on a corner of the bounding box, which turns away rectangles rotated
    // against the axes.
    for (const OutlineControl &control : cutout) {
        const QPointF &p = control.point;
        const bool onX = std::abs(p.x() - minX) <= kAxisTolerance || std::abs(p.x() - maxX) <= kAxisTolerance;
        const bool onY = std::abs(p.y() - minY) <= kAxisTolerance || std::abs(p.y() - maxY) <= kAxisTolerance;
        if (!onX || !onY) {
            setError(error, QStringLiteral("Выбранный вырез не является прямоугольником."));
            return std::nullopt;
        }
    }
    const NotchPlanner planner(outer);
    if (!planner.hasArea()) {
        setError(error, kZeroAreaMessage);
        return std::nullopt;
    }
    const double sigma = planner.sigma();
    // A notch is never cut into an outer contour with a broken vertex, whichever edge it would use.
    const bool outerFinite =
        std::all_of(outer.cbegin(), outer.cend(), [](const OutlineControl &c) { return isFinite(c.point); });

    bool found = false;
    double bestGap = 0.0;
    QPointF bestStart;
    QPointF bestCorner;
    const qsizetype n = outer.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF a = outer.at(i).point;
        const QPointF d = outer.at((i + 1) % n).point - a;
        double gap = 0.0;
        QPointF start;
        QPointF corner;
        if (std::abs(d.y()) <= kAxisTolerance && std::abs(d.x()) > kAxisTolerance) {
            // Example: board (0,0), (100,0), (100,80), (0,80) and a cutout x 20 to 50, y 3 to 10.
            // For the top edge near is 3, far is 10, the gap is 3, and the notch goes from (20,0)
            // to (50,10).
            const bool boardBelow = d.x() * sigma > 0.0; // board on the side of larger y
            const double near = boardBelow ? minY : maxY;
            const double far = boardBelow ? maxY : minY;
            gap = boardBelow ? near - a.y() : a.y() - near;
            start = QPointF(minX, a.y());
            corner = QPointF(maxX, far);
        } else if (std::abs(d.x()) <= kAxisTolerance && std::abs(d.y()) > kAxisTolerance) {
            const bool boardRight = -d.y() * sigma > 0.0; // board on the side of larger x
            const double near = boardRight ? minX : maxX;
            const double far = boardRight ? maxX : minX;
            gap = boardRight ? near - a.x() : a.x() - near;
            start = QPointF(a.x(), minY);
            corner = QPointF(far, maxY);
        } else {
            continue;
        }
        // A cutout touching the edge may come out slightly negative, hence the small allowance. At
        // equal gaps the earlier edge stays chosen.
        if (!(gap >= -kAxisTolerance && gap <= maximumGap) || (found && !(gap < bestGap)))
            continue;
        // The gap says nothing about the position along the edge; the trial plan refuses a cutout
        // reaching past its ends. No error is passed, since another edge may still fit.
        if (!outerFinite || !planner.plan(start, corner, 1.0, nullptr))
            continue;
        found = true;
        bestGap = gap;
        bestStart = start;
        bestCorner = corner;
    }
    if (!found) {
        setError(error, QStringLiteral("Вырез не находится рядом с одним прямым внешним краем."));
        return std::nullopt;
    }
    // Same points and tolerance as in the trial, so the plan that passed is made again.
    return cutEdgeNotch(outer, bestStart, bestCorner, 1.0, error);
}

// Returns a new list and leaves `outer` alone; each refusal gives its reason.
std::optional<QList<OutlineControl>> cutEdgeNotch(const QList<OutlineControl> &outer, const QPointF &start,
                                                  const QPointF &innerCorner, double pickTolerance, QString *error) {
    if (error)
        error->clear();
    if (!cutEdgeNotchInputsValid(outer, start, innerCorner, pickTolerance)) {
        setError(error, QStringLiteral("Некорректные точки выемки или внешний контур."));
        return std::nullopt;
    }
    const NotchPlanner planner(outer);
    if (!planner.hasArea()) {
        setError(error, kZeroAreaMessage);
        return std::nullopt;
    }
    const std::optional<NotchPlan> plan = planner.plan(start, innerCorner, pickTolerance, error);
    if (!plan)
        return std::nullopt;
    return planner.apply(*plan, innerCorner);
}

// Closes a stroke whose last segment crosses an earlier one, dropping both tails. Example: (0,0),
// (10,0), (10,10), (5,10), (5,-5) crosses at (5,0) and gives (5,0), (10,0), (10,10), (5,10).
std::optional<QList<QPointF>> trimPolylineAtCrossing(const QList<QPointF> &stroke) {
    const qsizetype n = stroke.size();
    if (n < 4)
        return std::nullopt;
    const QPointF p = stroke.at(n - 2);
    const QPointF r = stroke.at(n - 1) - p;
    if (!(length(r) >= 1e-8))
        return std::nullopt;

    qsizetype crossedSegment = -1;
    double bestT = 0.0;
    // Stops at n - 4 because the next segment shares a point with the last one and would seem to
    // cross it there.
    for (qsizetype i = 0; i <= n - 4; ++i) {
        const QPointF a = stroke.at(i);
        const QPointF s = stroke.at(i + 1) - a;
        const double denominator = cross(r, s);
        // Parallel segments, overlapping ones included, have no single crossing point.
        if (!(std::abs(denominator) >= 1e-10))
            continue;
        const double t = cross(a - p, s) / denominator;
        const double u = cross(a - p, r) / denominator;
        if (!(u >= -1e-8 && u <= 1.00000001 && t >= 1e-8 && t <= 1.00000001))
            continue;
        // The largest t is the crossing closest to the stroke's newest point; on a tie the earlier
        // segment stays, which gives the longer loop.
        if (crossedSegment < 0 || t > bestT) {
            crossedSegment = i;
            bestT = t;
        }
    }
    if (crossedSegment < 0)
        return std::nullopt;

    // The test above lets t slightly past 1, so it is brought back onto the segment.
    const QPointF crossing = p + r * std::clamp(bestT, 0.0, 1.0);
    QList<QPointF> loop{crossing};
    for (qsizetype i = crossedSegment + 1; i <= n - 2; ++i) {
        if (length(stroke.at(i) - loop.last()) > 1e-7)
            loop.append(stroke.at(i));
    }
    // The loop closes implicitly, so its last point must not coincide with the crossing.
    if (loop.size() > 1 && length(loop.last() - crossing) <= 1e-7)
        loop.removeLast();
    if (loop.size() > 2)
        return loop;
    return std::nullopt;
}

// Tries the traces on a copy, so `layer` keeps its own. The built contours are discarded; only
// whether they could be built counts, and the builder supplies the error.
bool checkOutlineTraces(const ProjectImage &layer, const QList<CADTrace> &traces, QString *error) {
    ProjectImage copy = layer;
    copy.setTraces(traces);
    return buildBoardOutlineContours(copy, outlineEditorCoordinateSystem(layer), error).has_value();
}

} // namespace Gerber
