#pragma once

#include "cadobjects.h"
#include "cadproject.h"
#include "projectimage.h"

#include <QList>
#include <QPainterPath>
#include <QPair>
#include <QPolygonF>
#include <QRectF>
#include <QString>

#include <memory>

// Silkscreen ink must keep a clearance from the solder-mask openings. All geometry here is in millimetres of
// the silkscreen layer's own millimetre frame; strokes are traces in layer pixels.
namespace Silkscreen {

// Finds the openings whose bounding rectangles meet a box, in opening order: the same answer as comparing the
// box with every opening, without visiting the far ones.
class OpeningIndex {
public:
    explicit OpeningIndex(const QList<QPainterPath> &openings);
    QList<int> candidates(const QRectF &box) const;

private:
    QList<QRectF> m_bounds;
    QRectF m_extent;
    double m_cell = 1.0;
    int m_columns = 0;
    int m_rows = 0;
    QList<QList<int>> m_cells;
    QList<int> m_oversized; // spans too many cells; always compared
};

struct Keepout {
    QList<QPainterPath> openings;
    double clearanceMm = 0.15;
    std::shared_ptr<const OpeningIndex> index; // made by makeKeepout; without it every opening is compared

    QList<int> openingsNear(const QRectF &box) const;
};

// The openings of the silkscreen layer's side as the manufacturing output makes them, in the layer's
// millimetres. Empty with the reason in `error` on failure; empty with an empty error: the side has none.
// Works on a copy of the project (the layer is put into it, also when it is new), so it may run on a worker.
QList<QPainterPath> collectMaskOpenings(const CADProject &project, const ProjectImage &silkscreenLayer,
                                        QString *error = nullptr);

// A non-finite clearance becomes 0.15 mm, a negative one 0.
Keepout makeKeepout(const QList<QPainterPath> &openings, double clearanceMm);

bool violatesKeepout(const Keepout &keepout, const ProjectImage &layer, const QList<CADTrace> &strokes);

// Offending strokes are replaced by their two-point pieces that keep the clearance ("<id>_clear_<k>"); the
// others stay unchanged and in order.
QList<CADTrace> clipStrokesToKeepout(const Keepout &keepout, const ProjectImage &layer, const QList<CADTrace> &strokes);

// The area a polyline or a path's outline covers when drawn with round caps and joins.
QPainterPath roundOutline(const QPainterPath &path, double width);
QPainterPath polylinePath(const QPolygonF &points);

QPolygonF strokePointsMillimeters(const ProjectImage &layer, const CADTrace &stroke);

// Parameter intervals of the segment start..end that lie outside the closed region.
QList<QPair<double, double>> outsideIntervals(const QPointF &start, const QPointF &end, const QPainterPath &region);

} // namespace Silkscreen
