// The whole results of the Board Outline, copper void and silkscreen editors. A result is taken whole or not at
// all: any bad element refuses the commit and leaves the layer and its history untouched.

#include "cadlayereditor.h"

#include "coppervoids.h"

#include <QSet>

#include <cmath>

namespace {

bool finitePoints(const QPolygonF &points) {
    return std::all_of(points.cbegin(), points.cend(),
                       [](const QPointF &p) { return std::isfinite(p.x()) && std::isfinite(p.y()); });
}

// A finished trace with an unused id, enough points, a positive width and finite points; its id is taken.
bool acceptTrace(const CADTrace &trace, qsizetype minimumPoints, QSet<QString> &ids, const QPolygonF &points) {
    if (trace.id.isEmpty() || ids.contains(trace.id) || trace.unfinished || points.size() < minimumPoints ||
        !std::isfinite(trace.width_mm) || !(trace.width_mm > 0.0) || !finitePoints(points))
        return false;
    ids.insert(trace.id);
    return true;
}

} // namespace

bool CADLayerEditor::commitBoardOutline(const QList<CADTrace> &traces, const QList<MechanicalHole> &holes) {
    if (!isEditableLayerActive() || m_activeLayer->gerberLayerType() != QLatin1String("BOARD_OUTLINE") ||
        traces.isEmpty())
        return false;
    QSet<QString> ids;
    for (const CADTrace &trace : traces) {
        const QPolygonF points = tracePolygon(trace);
        if (!acceptTrace(trace, 4, ids, points))
            return false;
        // Every contour is closed: its last point repeats the first.
        const QPointF gap = points.last() - points.first();
        if (std::hypot(gap.x(), gap.y()) > 1e-7)
            return false;
    }
    for (const MechanicalHole &hole : holes) {
        if (hole.id.isEmpty() || ids.contains(hole.id) || !std::isfinite(hole.center.x()) ||
            !std::isfinite(hole.center.y()) || !std::isfinite(hole.diameter_mm) || hole.diameter_mm < 0.001)
            return false;
        ids.insert(hole.id);
    }
    cancelPendingOperations();
    recordUndoStep();
    m_activeLayer->setTraces(traces);
    m_activeLayer->setMechanicalHoles(holes);
    return true;
}

bool CADLayerEditor::commitSilkscreen(const QList<CADTrace> &traces) {
    if (!isEditableLayerActive() || m_activeLayer->gerberLayerType() != QLatin1String("SILKSCREEN"))
        return false;
    QSet<QString> ids;
    for (const CADTrace &trace : traces) {
        if (!acceptTrace(trace, 2, ids, tracePolygon(trace)))
            return false;
    }
    cancelPendingOperations();
    recordUndoStep();
    m_activeLayer->setTraces(traces);
    return true;
}

bool CADLayerEditor::commitCopperVoid(const QList<CopperArea> &voids, QString *error) {
    if (error)
        error->clear();
    const auto refuse = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (!isEditableLayerActive() || hasPendingOperation() ||
        m_activeLayer->gerberLayerType() != QLatin1String("COPPER"))
        return refuse(QStringLiteral("Select an editable copper layer and finish drawing."));
    // The result replaces every void of the layer; the areas stay.
    QList<CopperArea> areas;
    QSet<QString> ids;
    for (const CopperArea &area : m_activeLayer->copperAreas()) {
        if (area.copper_void)
            continue;
        areas.append(area);
        ids.insert(area.id);
    }
    for (const CopperArea &area : voids) {
        if (!area.isValidVoid() || ids.contains(area.id))
            return refuse(QStringLiteral("Invalid or duplicate copper void."));
        ids.insert(area.id);
        areas.append(area);
    }
    ProjectImage checked = *m_activeLayer;
    checked.setCopperAreas(areas);
    QString problem = separateCopperArea(checked);
    if (problem.isEmpty())
        problem = refillCopperVoids(checked);
    if (!problem.isEmpty())
        return refuse(problem);
    recordUndoStep();
    m_activeLayer->setCopperAreas(checked.copperAreas());
    return true;
}
