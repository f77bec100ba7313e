/*
 * Keeps the stroked outlines of traces so that an unchanged trace is not outlined again at the
 * next paint. A paint calls prepare first, which empties the slots if the layer, its calibration
 * or its scale differs and fits their number to the traces; pathFor then answers from a slot or
 * computes the outline. The byte total follows the slots wherever one is filled, emptied or cut
 * off.
 */
#include "tracepathcache.h"

#include "calibratedgeometry.h"
#include "projectimage.h"

#include <algorithm>
#include <cmath>

namespace {

bool nearlyEqual(double a, double b) {
    if (a == b)
        return true;
    // A relative tolerance would shrink to nothing against zero, so an absolute one is used.
    if (a == 0.0 || b == 0.0)
        return std::abs(a - b) <= 1e-12;
    // Two values near 1000 may differ by about 1e-9.
    return std::abs(a - b) <= 1e-12 * std::min(std::abs(a), std::abs(b));
}

bool samePoints(const QList<QPointF> &a, const QList<QPointF> &b) {
    if (a.size() != b.size())
        return false;
    if (a.constData() == b.constData())
        return true;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!nearlyEqual(a.at(i).x(), b.at(i).x()) || !nearlyEqual(a.at(i).y(), b.at(i).y()))
            return false;
    }
    return true;
}

} // namespace

void TracePathCache::prepare(const ProjectImage &layer, int traceCount) {
    const QTransform matrix = layer.directionalCalibrationTransform();
    const double millimetersPerPixel = layer.millimetersPerPixel();
    if (m_layerId != layer.id() || m_matrix != matrix || m_millimetersPerPixel != millimetersPerPixel)
        clear();
    m_layerId = layer.id();
    m_matrix = matrix;
    m_millimetersPerPixel = millimetersPerPixel;

    const int n = traceCount < 1 ? 0 : std::min(traceCount, kMaximumSlots);
    // The costs of slots past the new end are taken off before the resize discards them.
    for (qsizetype i = n; i < m_slots.size(); ++i)
        m_bytesInUse -= m_slots.at(i).cost;
    m_slots.resize(n);
}

QPainterPath TracePathCache::pathFor(const ProjectImage &layer, int index, const QList<QPointF> &points,
                                     double widthMillimeters) {
    const bool inRange = index >= 0 && index < m_slots.size();
    if (inRange) {
        Slot &slot = m_slots[index];
        if (slot.valid && slot.widthMillimeters == widthMillimeters && samePoints(slot.points, points))
            return slot.outline;
        // The stale outline gives back its bytes before the budget is checked for the new one.
        m_bytesInUse -= slot.cost;
        slot = Slot();
    }

    ++m_outlineRequests;
    const QPainterPath outline = strokedPolylineOutline(layer, points, widthMillimeters);
    if (inRange) {
        const qint64 cost = qint64(outline.elementCount()) * 24 + qint64(points.size()) * 16;
        // No other slot is evicted to make room: an outline over the budget is returned uncached
        // and computed again at the next request.
        if (cost + m_bytesInUse <= kMaximumBytes) {
            Slot &slot = m_slots[index];
            slot.points = points;
            slot.outline = outline;
            slot.widthMillimeters = widthMillimeters;
            slot.cost = cost;
            slot.valid = true;
            m_bytesInUse += cost;
        }
    }
    return outline;
}

void TracePathCache::clear() {
    for (Slot &slot : m_slots)
        slot = Slot();
    m_bytesInUse = 0;
}
