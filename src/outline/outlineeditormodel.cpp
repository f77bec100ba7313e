/*
 * Holds the editable contours, their trace ids and the holes of one layer, and derives result
 * traces and previews from them. Contours, ids, traces and previews are matched by position, so an
 * edit that adds or removes a contour must do the same to its id. An edit checks its input, calls
 * pushUndo, changes the contours and then calls refresh. Cutouts, notches and new hole lists are
 * tested as a candidate before anything changes, whereas vertex and size edits apply at once and
 * leave problems for validate to report.
 */
#include "outlineeditormodel.h"

#include "objectidentity.h"
#include "outlinegeometry.h"
#include "outlinevalidation.h"
#include "pointhelpers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Gerber {

namespace {

const QString kSharp = QStringLiteral("SHARP");

OutlineControl sharp(const QPointF &point) {
    return OutlineControl{point, kSharp, 0.0};
}

// Even-odd containment of a point in the polygon of a contour's vertices.
bool insideVertexPolygon(const QList<OutlineControl> &contour, const QPointF &point) {
    bool inside = false;
    const qsizetype n = contour.size();
    // Starting j at the last vertex includes the closing edge, since a contour does not repeat its
    // first point.
    for (qsizetype i = 0, j = n - 1; i < n; j = i++) {
        const QPointF &a = contour.at(i).point;
        const QPointF &b = contour.at(j).point;
        // An edge counts only when its ends lie on different sides of the height, so a shared
        // vertex is not counted twice and the division never has a zero divisor.
        if ((a.y() > point.y()) != (b.y() > point.y()) &&
            point.x() < (b.x() - a.x()) * (point.y() - a.y()) / (b.y() - a.y()) + a.x())
            inside = !inside;
    }
    return inside;
}

// Joins the raw vertices and ignores the corner styles. An empty contour stays empty instead of
// gaining a closing point.
QPolygonF closedVertexPolygon(const QList<OutlineControl> &contour) {
    QPolygonF polygon;
    polygon.reserve(contour.size() + 1);
    for (const OutlineControl &control : contour)
        polygon.append(control.point);
    if (!contour.isEmpty())
        polygon.append(contour.first().point);
    return polygon;
}

} // namespace

// With n = pi * sqrt(r / 0.002) the chords leave the circle by about 0.001 mm, as long as neither
// limit applies. A radius of 5 mm gives 158 vertices; 0.5 mm would give 50 and is raised to 64.
int outlineCircleVertexCount(double radiusMillimeters) {
    const double count = std::ceil(std::numbers::pi * std::sqrt(std::max(0.001, radiusMillimeters) / 0.002));
    return int(std::clamp(count, 64.0, 4096.0));
}

// The circle is laid out in millimetres and mapped point by point, so it stays round on the board
// even if the pixel scales differ. The starting point is not repeated.
QList<OutlineControl> outlineCircleContour(const ProjectImage &layer, const QPointF &centerMillimeters,
                                           double radiusMillimeters) {
    const int n = outlineCircleVertexCount(radiusMillimeters);
    QList<OutlineControl> contour;
    contour.reserve(n);
    for (int i = 0; i < n; ++i) {
        const double angle = 2.0 * std::numbers::pi * i / n;
        const QPointF mm = centerMillimeters + QPointF(std::cos(angle), std::sin(angle)) * radiusMillimeters;
        contour.append(sharp(layer.mapMillimetersToPixel(mm)));
    }
    return contour;
}

OutlineEditorModel::OutlineEditorModel(const ProjectImage &layer) : m_layer(layer) {
    // Millimetres per pixel step on each axis, used by the axis conversions and the notch gap.
    m_sx = m_layer.distanceMillimeters(QPointF(0.0, 0.0), QPointF(1.0, 0.0));
    m_sy = m_layer.distanceMillimeters(QPointF(0.0, 0.0), QPointF(0.0, 1.0));
    m_holes = m_layer.mechanicalHoles();
    const QList<CADTrace> &traces = m_layer.traces();
    for (qsizetype i = 0; i < traces.size(); ++i) {
        const CADTrace &trace = traces.at(i);
        // When ids repeat, the first trace with the id stays the one that treatCorners starts
        // from.
        if (!m_layerTraceById.contains(trace.id))
            m_layerTraceById.insert(trace.id, i);
        m_contours.append(outlineControlsFromTrace(m_layer, trace));
        m_contourTraceIds.append(trace.id);
    }
    refresh();
}

// A non-finite angle counts as no turn. At 0 the conversions skip the transforms altogether, so
// coordinates pass through without rounding.
void OutlineEditorModel::setBoardTurnDegrees(double degrees) {
    m_boardTurnDegrees = std::isfinite(degrees) ? degrees : 0.0;
    m_boardTurn = m_boardTurnDegrees == 0.0 ? QTransform() : QTransform().rotate(m_boardTurnDegrees);
    m_boardUnturn = m_boardTurnDegrees == 0.0 ? QTransform() : QTransform().rotate(-m_boardTurnDegrees);
}

QPointF OutlineEditorModel::boardMillimeters(const QPointF &pixel) const {
    const QPointF mm = m_layer.mapPixelToMillimeters(pixel);
    return m_boardTurnDegrees == 0.0 ? mm : m_boardTurn.map(mm);
}

// Undoes the steps of boardMillimeters in reverse order: first the turn, then the layer's own
// mapping.
QPointF OutlineEditorModel::pixelFromBoardMillimeters(const QPointF &millimeters) const {
    return m_layer.mapMillimetersToPixel(layerMillimetersFromBoard(millimeters));
}

QPointF OutlineEditorModel::layerMillimetersFromBoard(const QPointF &millimeters) const {
    return m_boardTurnDegrees == 0.0 ? millimeters : m_boardUnturn.map(millimeters);
}

// Only scales and turns, without the layer's millimetre mapping. Being linear, it serves for
// differences and extents; use boardMillimeters for positions.
QPointF OutlineEditorModel::boardAxes(const QPointF &pixel) const {
    const QPointF mm(pixel.x() * m_sx, pixel.y() * m_sy);
    return m_boardTurnDegrees == 0.0 ? mm : m_boardTurn.map(mm);
}

// The scales are divisors here, so the versions kept above zero are used.
QPointF OutlineEditorModel::pixelFromBoardAxes(const QPointF &millimeters) const {
    const QPointF mm = m_boardTurnDegrees == 0.0 ? millimeters : m_boardUnturn.map(millimeters);
    return QPointF(mm.x() / safeSx(), mm.y() / safeSy());
}

double OutlineEditorModel::safeSx() const {
    return std::max(1e-12, m_sx);
}

double OutlineEditorModel::safeSy() const {
    return std::max(1e-12, m_sy);
}

bool OutlineEditorModel::hasCurrentContour() const {
    return m_currentContour >= 0 && m_currentContour < m_contours.size();
}

// The vertex can be -1 even with a current contour, so code that indexes a vertex needs this check
// and not just hasCurrentContour.
bool OutlineEditorModel::hasValidSelection() const {
    return hasCurrentContour() && m_currentVertex >= 0 && m_currentVertex < m_contours.at(m_currentContour).size();
}

// The pointer leads into m_contours, so it must not be kept across an edit.
const OutlineEditorModel::Contour *OutlineEditorModel::currentContourVertices() const {
    return hasCurrentContour() ? &m_contours.at(m_currentContour) : nullptr;
}

// Call this before the change, as it stores the current state. When the stack is full the oldest
// step is lost. The lists share their data with the snapshot until one side is written to, which
// keeps a step cheap.
void OutlineEditorModel::pushUndo() {
    if (m_undoStack.size() >= kMaximumUndoSteps)
        m_undoStack.removeFirst();
    m_undoStack.append(Snapshot{m_contours, m_contourTraceIds, m_holes});
}

bool OutlineEditorModel::undo() {
    if (m_undoStack.isEmpty())
        return false;
    const Snapshot snapshot = m_undoStack.takeLast();
    m_contours = snapshot.contours;
    m_contourTraceIds = snapshot.contourTraceIds;
    m_holes = snapshot.holes;
    // The selection is not part of a snapshot and may point past the restored lists, so it is
    // brought back into range.
    clampSelection();
    refresh();
    return true;
}

// The contour is settled first because the vertex limit depends on it. Without contours, or with
// an empty one, the contour index ends at 0 or above and the vertex at -1 or below.
void OutlineEditorModel::clampSelection() {
    if (m_currentContour > m_contours.size() - 1)
        m_currentContour = int(m_contours.size()) - 1;
    if (m_currentContour < 0)
        m_currentContour = 0;
    const int last = hasCurrentContour() ? int(m_contours.at(m_currentContour).size()) - 1 : -1;
    if (m_currentVertex > last)
        m_currentVertex = last;
}

bool OutlineEditorModel::treatCorners(int index, const Contour &contour, const QString &id, CADTrace *trace,
                                      QString *error) const {
    *trace = CADTrace();
    // Starting from the layer's stored trace keeps the fields that corner treatment does not set;
    // an unknown id starts from a default trace.
    const auto found = m_layerTraceById.constFind(id);
    if (found != m_layerTraceById.cend())
        *trace = m_layer.traces().at(found.value());
    trace->id = id;
    if (index >= m_layer.traces().size()) {
        trace->status = QStringLiteral("Manual");
        trace->width_mm = 0.1;
    }
    return applyCornerStyles(m_layer, contour, trace, error);
}

// Brings traces, previews and the pending error in line with the contours. Results are cached by
// position, so an edit to one vertex treats the corners of only that contour again, while removing
// a contour shifts the later ones and makes them recompute.
void OutlineEditorModel::refresh() {
    const qsizetype n = m_contours.size();
    m_resultTraces.resize(n);
    m_previews.resize(n);
    m_cache.resize(n);
    m_pendingError.clear();
    for (qsizetype i = 0; i < n; ++i) {
        const Contour &contour = m_contours.at(i);
        const QString &id = m_contourTraceIds.at(i);
        RefreshCache &cache = m_cache[i];
        // The cache holds a shared copy of the contour, so a write through m_contours detaches the
        // list and shows up here without comparing vertices. Writing equal values also counts as a
        // change.
        if (!cache.valid || !cache.contour.isSharedWith(contour) || cache.id != id) {
            cache.contour = contour;
            cache.id = id;
            cache.error.clear();
            cache.valid = true;
            if (treatCorners(int(i), contour, id, &cache.trace, &cache.error)) {
                cache.preview = ContourPreview{QPolygonF(cache.trace.precise_points), true};
            } else {
                // A contour whose corners cannot be made keeps its raw vertices, so that what is drawn, measured and
                // picked is the contour the user edits; validation refuses it while the problem lasts.
                cache.preview = ContourPreview{closedVertexPolygon(contour), false};
                cache.trace.precise_points = QList<QPointF>(cache.preview.points.cbegin(), cache.preview.points.cend());
                cache.trace.points.clear();
                for (const QPointF &point : cache.trace.precise_points)
                    cache.trace.points.append(roundPointClamped(point));
                // The controls stay with the trace, so the requested corners are not lost while
                // they cannot be made.
                cache.trace.outline_controls = contour;
            }
        }
        m_resultTraces[i] = cache.trace;
        m_previews[i] = cache.preview;
        // The error is cached with the contour, so an unchanged bad contour is reported again on
        // each refresh. With several, the first in contour order is the one shown.
        if (!cache.error.isEmpty() && m_pendingError.isEmpty())
            m_pendingError = cache.error;
    }
}

bool OutlineEditorModel::validate(QString *error) const {
    if (error)
        error->clear();
    // Comes first because a contour with an error is present in the result traces only as its raw
    // vertices, and checking those would judge a shape without the requested corners.
    if (!m_pendingError.isEmpty()) {
        if (error)
            *error = m_pendingError;
        return false;
    }
    return checkCandidate(m_resultTraces, m_holes, error);
}

bool OutlineEditorModel::checkCandidate(const QList<CADTrace> &traces, const QList<MechanicalHole> &holes,
                                        QString *error) const {
    // One build of the contours answers both the outline check and the holes.
    return checkNpthInsideMaterial(m_layer, traces, holes, error);
}

// Outer means that the first vertex lies in no other contour. Only that vertex and the raw
// polygons are used, so corner styles have no influence.
bool OutlineEditorModel::isOuterContour(int contour) const {
    if (contour < 0 || contour >= m_contours.size() || m_contours.at(contour).isEmpty())
        return false;
    const QPointF first = m_contours.at(contour).first().point;
    for (qsizetype i = 0; i < m_contours.size(); ++i) {
        if (i != contour && insideVertexPolygon(m_contours.at(i), first))
            return false;
    }
    return true;
}

// Returns -1 both when no contour is outer and when a second one is found, so callers may rely on
// exactly one.
int OutlineEditorModel::outerContourIndex() const {
    int outer = -1;
    for (int i = 0; i < m_contours.size(); ++i) {
        if (!isOuterContour(i))
            continue;
        if (outer >= 0)
            return -1;
        outer = i;
    }
    return outer;
}

// Measured along the turned board axes over the raw vertices. Without vertices the result is an
// empty rectangle, which resizeCurrentContour refuses.
QRectF OutlineEditorModel::contourExtent() const {
    const Contour *contour = currentContourVertices();
    if (!contour || contour->isEmpty())
        return QRectF();
    const QPointF first = boardAxes(contour->first().point);
    double left = first.x();
    double right = left;
    double top = first.y();
    double bottom = top;
    for (const OutlineControl &control : *contour) {
        const QPointF mm = boardAxes(control.point);
        const double x = mm.x();
        const double y = mm.y();
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// Corner treatment and the check run on a copy of the traces, so a refused cutout leaves contours,
// selection and undo stack untouched.
bool OutlineEditorModel::insertCutout(const Contour &contour, QString *error) {
    if (error)
        error->clear();
    CADTrace trace;
    trace.id = makeObjectId(QStringLiteral("board_cutout"));
    if (!applyCornerStyles(m_layer, contour, &trace, error))
        return false;
    QList<CADTrace> candidate = m_resultTraces;
    candidate.append(trace);
    if (!checkCandidate(candidate, m_holes, error))
        return false;
    pushUndo();
    // The same id as in the checked candidate, appended together with the contour to keep both
    // lists matched.
    m_contourTraceIds.append(trace.id);
    m_contours.append(contour);
    m_currentContour = int(m_contours.size()) - 1;
    m_currentVertex = 0;
    refresh();
    return true;
}

// Cuts the notch into the only outer contour. The vertices come from cutEdgeNotch, and the contour
// is replaced only if the corners can be made and the whole board with its holes still passes.
bool OutlineEditorModel::applyEdgeNotch(const QPointF &start, const QPointF &end, double pickTolerance,
                                        QString *error) {
    if (error)
        error->clear();
    const int outer = outerContourIndex();
    if (outer < 0) {
        if (error)
            *error = QStringLiteral("Нужен ровно один внешний контур платы.");
        return false;
    }
    const std::optional<Contour> notched = cutEdgeNotch(m_contours.at(outer), start, end, pickTolerance, error);
    if (!notched)
        return false;
    QList<CADTrace> candidate = m_resultTraces;
    // The order matters: the corners are written into the candidate first, and the check then sees
    // the notched outline.
    if (!applyCornerStyles(m_layer, *notched, &candidate[outer], error) || !checkCandidate(candidate, m_holes, error))
        return false;
    pushUndo();
    m_contours[outer] = *notched;
    m_currentContour = outer;
    m_currentVertex = 0;
    refresh();
    return true;
}

// Merges the selected cutout into the outer contour, so one contour fewer remains. The outer
// contour itself cannot be chosen.
bool OutlineEditorModel::convertCutoutToNotch(QString *error) {
    if (error)
        error->clear();
    const int cutout = m_currentContour;
    const int outer = outerContourIndex();
    if (outer < 0 || cutout < 0 || cutout >= m_contours.size() || cutout == outer) {
        if (error)
            *error = QStringLiteral("Выберите внутренний прямоугольный вырез, не внешний контур.");
        return false;
    }
    // The gap is in pixels: the count that makes 1 mm on the finer axis, but at least 2. At 0.05
    // mm per pixel it is 20; at 1 mm per pixel it is 2.
    const double gap = std::max(2.0, 1.0 / std::max(1e-9, std::min(m_sx, m_sy)));
    const std::optional<Contour> notched =
        convertCutoutToEdgeNotch(m_contours.at(outer), m_contours.at(cutout), gap, error);
    if (!notched)
        return false;
    QList<CADTrace> candidate = m_resultTraces;
    if (!applyCornerStyles(m_layer, *notched, &candidate[outer], error))
        return false;
    // Removed only after the outer trace was updated, because the removal shifts the later indices
    // and `outer` may be one of them.
    candidate.removeAt(cutout);
    if (!checkCandidate(candidate, m_holes, error))
        return false;
    pushUndo();
    m_contours[outer] = *notched;
    m_contours.removeAt(cutout);
    m_contourTraceIds.removeAt(cutout);
    // With the cutout at 0 and the outer contour at 2, the outer one moves to 1 once the cutout is
    // gone.
    m_currentContour = cutout < outer ? outer - 1 : outer;
    m_currentVertex = 0;
    refresh();
    return true;
}

// The new sharp vertex goes after the given index, so 2 places it at 3 and -1 puts it in front. A
// contour already at the vertex limit is left alone.
bool OutlineEditorModel::insertVertex(int index, const QPointF &point) {
    if (!hasCurrentContour() || m_contours.at(m_currentContour).size() >= kMaximumVertices)
        return false;
    const Contour &contour = m_contours.at(m_currentContour);
    if (index < -1 || index >= contour.size())
        return false;
    pushUndo();
    m_contours[m_currentContour].insert(index + 1, sharp(point));
    m_currentVertex = index + 1;
    refresh();
    return true;
}

bool OutlineEditorModel::shiftContours(double dxMillimeters, double dyMillimeters, bool allContours) {
    // A zero shift is refused before pushUndo, so it does not use up an undo step.
    if (!hasValidSelection() || (dxMillimeters == 0.0 && dyMillimeters == 0.0))
        return false;
    pushUndo();
    // One conversion serves all vertices, because a shift in board axes is the same pixel offset
    // everywhere.
    const QPointF shift = pixelFromBoardAxes(QPointF(dxMillimeters, dyMillimeters));
    for (int i = 0; i < m_contours.size(); ++i) {
        if (!allContours && i != m_currentContour)
            continue;
        for (OutlineControl &control : m_contours[i])
            control.point += shift;
    }
    refresh();
    return true;
}

bool OutlineEditorModel::moveCurrentVertex(const QPointF &point) {
    if (!hasValidSelection())
        return false;
    pushUndo();
    m_contours[m_currentContour][m_currentVertex].point = point;
    refresh();
    return true;
}

// Records no undo step, so the many calls of one drag do not push older steps off the limited
// stack. To make a drag undoable, the step has to be stored before the first call.
void OutlineEditorModel::dragVertex(int vertex, const QPointF &point) {
    if (!hasCurrentContour() || vertex < 0 || vertex >= m_contours.at(m_currentContour).size())
        return;
    m_contours[m_currentContour][vertex].point = point;
    refresh();
}

// Refuses to go below the minimum vertex count. After removing the last vertex, the selection
// moves to the one before it.
bool OutlineEditorModel::removeCurrentVertex() {
    if (!hasValidSelection() || m_contours.at(m_currentContour).size() <= kMinimumVertices)
        return false;
    pushUndo();
    m_contours[m_currentContour].removeAt(m_currentVertex);
    m_currentVertex = std::min(m_currentVertex, int(m_contours.at(m_currentContour).size()) - 1);
    refresh();
    return true;
}

// Stores the style and size without testing whether the corners fit; refresh tries them and
// validate reports a failure.
bool OutlineEditorModel::applyCorners(const QString &style, double sizeMillimeters, OutlineCornerScope scope) {
    if (!hasValidSelection())
        return false;
    pushUndo();
    for (int c = 0; c < m_contours.size(); ++c) {
        if (scope != OutlineCornerScope::AllContours && c != m_currentContour)
            continue;
        Contour &contour = m_contours[c];
        const qsizetype n = contour.size();
        for (qsizetype k = 0; k < n; ++k) {
            if (scope == OutlineCornerScope::CurrentVertex && k != m_currentVertex)
                continue;
            OutlineControl &control = contour[k];
            if (scope != OutlineCornerScope::CurrentVertex) {
                // A vertex on a straight run cannot be rounded or cut; a scope of many corners leaves it sharp.
                const QPointF v = m_layer.mapPixelToMillimeters(control.point);
                // Vectors from the vertex to its neighbours, with the modulo wrapping round the
                // ends of the contour. They are taken in millimetres, so the angle is the one on
                // the board.
                const QPointF a = m_layer.mapPixelToMillimeters(contour.at((k + 1) % n).point) - v;
                const QPointF b = m_layer.mapPixelToMillimeters(contour.at((k + n - 1) % n).point) - v;
                const double la = std::hypot(a.x(), a.y());
                const double lb = std::hypot(b.x(), b.y());
                // The cosine is -1 when the neighbours lie in opposite directions: (10, 0) and
                // (-5, 0) give -50 / 50, while a right angle gives 0. The length tests prevent a
                // division by zero at coinciding vertices.
                if (la > 0.0 && lb > 0.0 && (a.x() * b.x() + a.y() * b.y()) / (la * lb) < -0.9999999999) {
                    control.style = kSharp;
                    control.size_mm = 0.0;
                    continue;
                }
            }
            control.style = style;
            control.size_mm = sizeMillimeters;
        }
    }
    refresh();
    return true;
}

// Scales the vertices about a fixed point chosen by `anchor`: 0 is the centre, 1 to 3 are top
// left, top right and bottom left, and other values mean bottom right. Corner sizes stay as they
// are.
bool OutlineEditorModel::resizeCurrentContour(double widthMillimeters, double heightMillimeters, int anchor) {
    if (!hasValidSelection())
        return false;
    const QRectF r = contourExtent();
    // The extent is a divisor below, so a contour without width or height cannot be scaled.
    if (!(r.width() > 0.0) || !(r.height() > 0.0))
        return false;
    pushUndo();
    QPointF a;
    switch (anchor) {
    case 0:
        a = r.center();
        break;
    case 1:
        a = r.topLeft();
        break;
    case 2:
        a = r.topRight();
        break;
    case 3:
        a = r.bottomLeft();
        break;
    default:
        a = r.bottomRight();
        break;
    }
    for (OutlineControl &control : m_contours[m_currentContour]) {
        const QPointF mm = boardAxes(control.point);
        // Anchored at x = 10 and widened from 40 to 50 mm, a vertex at 50 moves to (50 - 10) * 50
        // / 40 + 10 = 60, and one at 10 stays.
        const double x = (mm.x() - a.x()) * widthMillimeters / r.width() + a.x();
        const double y = (mm.y() - a.y()) * heightMillimeters / r.height() + a.y();
        control.point = pixelFromBoardAxes(QPointF(x, y));
    }
    refresh();
    return true;
}

// Refuses a contour that counts as outer, so only contours lying inside another can be deleted.
bool OutlineEditorModel::deleteCurrentCutout() {
    if (!hasCurrentContour() || isOuterContour(m_currentContour))
        return false;
    pushUndo();
    m_contours.removeAt(m_currentContour);
    m_contourTraceIds.removeAt(m_currentContour);
    m_currentContour = std::min(m_currentContour, int(m_contours.size()) - 1);
    m_currentVertex = 0;
    refresh();
    return true;
}

// Only builds the record with an id of its own; the hole joins the model when a list containing it
// passes commitHoles.
MechanicalHole OutlineEditorModel::makeHole(const QPointF &center, double diameterMillimeters) {
    return MechanicalHole{makeObjectId(QStringLiteral("npth")), center, diameterMillimeters};
}

// Replaces the whole list, so adding and editing holes take the same path. The check uses the
// traces of the last refresh, and no new refresh is needed because traces and previews do not
// depend on holes.
bool OutlineEditorModel::commitHoles(const QList<MechanicalHole> &candidate, QString *error) {
    if (!checkNpthInsideMaterial(m_layer, m_resultTraces, candidate, error))
        return false;
    pushUndo();
    m_holes = candidate;
    return true;
}

bool OutlineEditorModel::deleteHole(int index) {
    if (index < 0 || index >= m_holes.size())
        return false;
    pushUndo();
    m_holes.removeAt(index);
    return true;
}

// The clipboard has its own copy, so later edits or deletion of the cutout do not alter it. The
// anchor is the centre of the raw vertices' bounding box, in layer pixels.
bool OutlineEditorModel::copyCurrentCutout() {
    if (!hasCurrentContour() || isOuterContour(m_currentContour))
        return false;
    m_clipboardContour = m_contours.at(m_currentContour);
    m_clipboardAnchor = closedVertexPolygon(m_clipboardContour).boundingRect().center();
    m_clipboardKind = OutlineClipboardKind::Cutout;
    return true;
}

// Only the diameter is copied, not the position or id. The kind records which copy was made last.
bool OutlineEditorModel::copyHole(int index) {
    if (index < 0 || index >= m_holes.size())
        return false;
    m_clipboardDiameter = m_holes.at(index).diameter_mm;
    m_clipboardKind = OutlineClipboardKind::Npth;
    return true;
}

} // namespace Gerber
