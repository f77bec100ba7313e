#include "boardoutlinematerial.h"

#include "outlinesegmentgeometry.h"

#include <cmath>
#include <limits>

namespace Gerber {

namespace {

bool isFinite(const QPointF &p) {
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

void setError(QString *error, const QString &text) {
    if (error)
        *error = text;
}

QString fixed4(double value) {
    return QString::number(value, 'f', 4);
}

QList<QList<QPointF>> pointLists(const QList<OutlineContour> &contours) {
    QList<QList<QPointF>> lists;
    lists.reserve(contours.size());
    for (const OutlineContour &contour : contours)
        lists.append(contour.points);
    return lists;
}

} // namespace

BoardOutlineMaterial::BoardOutlineMaterial(const QList<OutlineContour> &contours)
    : m_contours(contours), m_index(pointLists(contours)) {}

bool BoardOutlineMaterial::checkViaInside(const QPointF &center, double radius, QString *error) const {
    if (error)
        error->clear();
    if (!isFinite(center) || !std::isfinite(radius) || radius < 0.0) {
        setError(error, QStringLiteral("Invalid VIA center or radius."));
        return false;
    }
    // Outside material fails whatever the distance, and the message needs the nearest edge of all: the
    // failure is rare enough for the plain scan.
    if (!m_index.inMaterial(center))
        return checkViaInsideBoard(m_contours, center, radius, error);

    // Only edges closer than the radius can fail the check, and the nearest edge is then one of them.
    const QList<OutlineEdgeIndex::Edge> &edges = m_index.edges();
    for (qsizetype candidate : m_index.edgesNear(QRectF(center, center), radius)) {
        const OutlineEdgeIndex::Edge &edge = edges.at(candidate);
        if (!(radius <= pointSegmentDistance(center, edge.a, edge.b) + kOutlineTolerance))
            return checkViaInsideBoard(m_contours, center, radius, error);
    }
    return true;
}

bool BoardOutlineMaterial::checkTraceInside(const QPolygonF &centerline, double requiredDistance,
                                            QString *error) const {
    if (error)
        error->clear();
    if (centerline.size() < 2 || !std::isfinite(requiredDistance) || requiredDistance < 0.0) {
        setError(error, QStringLiteral("Invalid TRACE centerline or width."));
        return false;
    }
    for (const QPointF &point : centerline) {
        if (!isFinite(point)) {
            setError(error, QStringLiteral("Invalid TRACE coordinate."));
            return false;
        }
        if (!m_index.inMaterial(point)) {
            setError(error, QStringLiteral("TRACE centerline leaves board material or enters a cutout."));
            return false;
        }
    }

    // Pairs farther apart than the required distance cannot fail the check; when it fails, the nearest pair
    // is among the close ones, met in the same order as in a scan of every pair.
    double nearest = std::numeric_limits<double>::infinity();
    qsizetype nearestContour = -1;
    const QList<OutlineEdgeIndex::Edge> &edges = m_index.edges();
    for (qsizetype i = 0; i + 1 < centerline.size(); ++i) {
        const QPointF &a = centerline.at(i);
        const QPointF &b = centerline.at(i + 1);
        for (qsizetype candidate : m_index.edgesNear(QRectF(a, b).normalized(), requiredDistance)) {
            const OutlineEdgeIndex::Edge &edge = edges.at(candidate);
            const double distance = segmentSegmentDistance(a, b, edge.a, edge.b);
            if (distance < nearest) {
                nearest = distance;
                nearestContour = edge.contour;
            }
        }
    }
    if (requiredDistance <= nearest + kOutlineTolerance)
        return true;
    setError(error, QStringLiteral("TRACE copper crosses or approaches Board Outline '%1' (edge distance %2 mm, "
                                   "required %3 mm).")
                        .arg(m_contours.at(nearestContour).traceId, fixed4(nearest), fixed4(requiredDistance)));
    return false;
}

} // namespace Gerber
