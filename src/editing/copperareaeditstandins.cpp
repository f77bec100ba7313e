/*
 * Moves a copper area in whole pixels while carrying the fraction along, and swaps a layer's voids
 * by way of a checked copy. Whatever can refuse a commit runs before the live layer is written.
 */
#include "copperareaeditstandins.h"

#include "cadobjects.h"
#include "coppervoids.h"
#include "pointhelpers.h"

#include <QSet>

void translateCopperArea(CopperArea &area, const QPointF &displacement) {
    const QPointF total = finiteOffsetOrZero(area.placement_offset_px) + displacement;
    const QPoint shift = roundPointClamped(total);
    for (QPoint &point : area.outline)
        point += shift;
    for (QPointF &point : area.void_points)
        point += QPointF(shift);
    // The fraction is kept for the next move: offset 0.3 plus displacement 0.4 is 0.7, which
    // shifts by 1 and leaves -0.3.
    area.placement_offset_px = total - QPointF(shift);
}

bool commitCopperVoid(CADLayerEditor &editor, const QList<CopperArea> &voids, QString *error) {
    if (error)
        error->clear();
    auto refuse = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    ProjectImage *layer = editor.activeLayer();
    // The editable check stands first, so layer is dereferenced only after it has passed.
    if (!editor.isEditableLayerActive() || editor.hasPendingOperation() ||
        layer->gerberLayerType() != QLatin1String("COPPER"))
        return refuse(QStringLiteral("Select an editable copper layer and finish drawing."));

    QList<CopperArea> areas;
    QSet<QString> ids;
    for (const CopperArea &area : layer->copperAreas()) {
        // Old voids are dropped without noting their ids, so a changed void may come back under
        // its own id.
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
    ProjectImage checked = *layer;
    checked.setCopperAreas(areas);
    const QString problem = separateAndRefillCopperVoids(checked);
    if (!problem.isEmpty())
        return refuse(problem);
    editor.recordUndoStep();
    layer->setCopperAreas(checked.copperAreas());
    return true;
}
