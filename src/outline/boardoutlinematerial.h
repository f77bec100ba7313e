#pragma once

#include "boardoutlinecontours.h"
#include "outlineedgeindex.h"

#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QString>

namespace Gerber {

// The contours of a board together with an edge index, built once for many VIA and trace checks. Each check
// gives exactly the result and message of checkViaInsideBoard and checkTraceInsideBoard on the same contours.
class BoardOutlineMaterial {
public:
    explicit BoardOutlineMaterial(const QList<OutlineContour> &contours);

    bool checkViaInside(const QPointF &center, double radius, QString *error = nullptr) const;
    bool checkTraceInside(const QPolygonF &centerline, double requiredDistance, QString *error = nullptr) const;

    const QList<OutlineContour> &contours() const { return m_contours; }
    const OutlineEdgeIndex &index() const { return m_index; }

private:
    QList<OutlineContour> m_contours;
    OutlineEdgeIndex m_index;
};

} // namespace Gerber
