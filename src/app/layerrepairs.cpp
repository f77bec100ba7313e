/*
 * Clears the unfinished flag of outline traces on a copy of each layer's list, stored back only if
 * a trace changed.
 */
#include "layerrepairs.h"

#include "projectimage.h"

namespace LayerRepairs {

int markBoardOutlineTracesFinished(QList<ProjectImage> &layers) {
    int changed = 0;
    for (ProjectImage &layer : layers) {
        if (layer.layerKind() != QLatin1String("CAD") || layer.gerberLayerType() != QLatin1String("BOARD_OUTLINE"))
            continue;
        bool touched = false;
        QList<CADTrace> traces = layer.traces();
        for (CADTrace &trace : traces) {
            // Unfinished traces of 1, 2 and 5 points give a count of 2: the single point keeps its
            // flag.
            if (trace.unfinished && trace.points.size() > 1) {
                trace.unfinished = false;
                touched = true;
                ++changed;
            }
        }
        if (touched)
            layer.setTraces(traces);
    }
    return changed;
}

} // namespace LayerRepairs
