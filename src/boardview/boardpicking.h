#pragma once

#include "boardselection.h"
#include "boardsnapshot.h"

#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QSet>
#include <QString>

#include <optional>

namespace PcbBoardView {

// The topmost object under a board point (millimetres) among the shown layers, trying layers from the last in
// draw order to the first. VIAs and traces are picked up to six widget pixels beyond their edge at
// `pixelsPerMillimeter`.
std::optional<Selection> pickObject(const BoardSnapshot &snapshot, const QList<int> &drawOrder,
                                    const QSet<QString> &visibleLayerIds, const QPointF &boardPoint,
                                    double pixelsPerMillimeter);

// Distance from a point to a segment; a segment of (nearly) no length counts as its first point.
double distanceToSegment(const QPointF &point, const QPointF &a, const QPointF &b);
// Odd-even containment of a point in a closed polygon.
bool polygonContains(const QList<QPointF> &polygon, const QPointF &point);

} // namespace PcbBoardView
