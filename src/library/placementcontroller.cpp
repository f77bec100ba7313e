#include "placementcontroller.h"

#include "objectidentity.h"

#include <QPolygonF>
#include <QRectF>

#include <algorithm>
#include <cmath>

namespace ComponentLibrary {

namespace {

// The footprint body on the board: its rectangle, or the bounds of its pads when it has no body size.
QPolygonF bodyPolygon(const ComponentInstance &instance) {
    const FootprintDefinition &footprint = instance.definition_snapshot.footprint;
    QRectF body;
    if (footprint.body_size_mm.width() > 0.0 && footprint.body_size_mm.height() > 0.0) {
        body = QRectF(QPointF(-footprint.body_size_mm.width() / 2.0, -footprint.body_size_mm.height() / 2.0),
                      footprint.body_size_mm);
    } else {
        for (const FootprintPad &pad : footprint.pads) {
            const QRectF rect(pad.center_mm - QPointF(pad.size_mm.width() / 2.0, pad.size_mm.height() / 2.0),
                              pad.size_mm);
            body = body.isNull() ? rect : body.united(rect);
        }
    }
    QPolygonF polygon;
    if (body.isNull())
        return polygon;
    for (const QPointF &corner : {body.topLeft(), body.topRight(), body.bottomRight(), body.bottomLeft()})
        polygon.append(mapComponentPointToBoard(instance, corner));
    return polygon;
}

double distanceToSegment(const QPointF &p, const QPointF &a, const QPointF &b) {
    const QPointF d = b - a;
    const double length2 = d.x() * d.x() + d.y() * d.y();
    double t = length2 > 0.0 ? ((p.x() - a.x()) * d.x() + (p.y() - a.y()) * d.y()) / length2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const QPointF q = a + t * d;
    return std::hypot(p.x() - q.x(), p.y() - q.y());
}

} // namespace

void PlacementController::setInstances(QList<ComponentInstance> *instances) {
    m_instances = instances;
    if (!m_instances || m_selectedIndex >= m_instances->size())
        m_selectedIndex = -1;
}

void PlacementController::cancel() {
    m_active = false;
    m_following = false;
    m_editIndex = -1;
    m_draft = ComponentInstance();
}

void PlacementController::setRotation(double degrees) {
    if (m_active && std::isfinite(degrees))
        m_draft.rotation_degrees = normalizeDegrees360(degrees);
}

void PlacementController::setSelectedIndex(int index) {
    m_selectedIndex = (m_instances && index >= 0 && index < m_instances->size()) ? index : -1;
}

int PlacementController::instanceAt(const QString &layerId, const QPointF &pointMillimeters,
                                    double toleranceMillimeters) const {
    if (!m_instances)
        return -1;
    for (int i = int(m_instances->size()) - 1; i >= 0; --i) {
        if (i == m_editIndex && m_active)
            continue;
        const ComponentInstance &instance = m_instances->at(i);
        if (instance.layer_id != layerId)
            continue;
        const QPolygonF polygon = bodyPolygon(instance);
        if (polygon.size() < 3)
            continue;
        if (polygon.containsPoint(pointMillimeters, Qt::OddEvenFill))
            return i;
        for (int k = 0; k < polygon.size(); ++k) {
            if (distanceToSegment(pointMillimeters, polygon.at(k), polygon.at((k + 1) % polygon.size())) <=
                toleranceMillimeters)
                return i;
        }
    }
    return -1;
}

} // namespace ComponentLibrary
