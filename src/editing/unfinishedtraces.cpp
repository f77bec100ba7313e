/*
 * Finishes leftover traces across a project's layers. Each accepted layer is first scanned
 * read-only, and only one holding a stale trace has its trace list copied, corrected and handed
 * back through setTraces.
 */
#include "unfinishedtraces.h"

#include <algorithm>

namespace {

bool isStale(const CADTrace &trace) {
    return trace.unfinished && trace.points.size() > 1;
}

} // namespace

bool isNonOutlineCadLayer(const ProjectImage &layer) {
    return layer.layerKind().trimmed().compare(QLatin1String("CAD"), Qt::CaseInsensitive) == 0 &&
           layer.gerberLayerType().trimmed().compare(QLatin1String("BOARD_OUTLINE"), Qt::CaseInsensitive) != 0;
}

unsigned markUnfinishedTracesFinished(QList<ProjectImage> &layers) {
    unsigned changed = 0;
    // Read through a const view: the list is only detached (and its elements moved) when a layer changes.
    const QList<ProjectImage> &view = layers;
    for (qsizetype i = 0; i < view.size(); ++i) {
        const ProjectImage &layer = view.at(i);
        if (!isNonOutlineCadLayer(layer) || std::none_of(layer.traces().cbegin(), layer.traces().cend(), isStale))
            continue;
        // The view is const, so the flags are cleared in a copy. Two stale traces among five raise
        // the count by 2 but need one setTraces call.
        QList<CADTrace> traces = layer.traces();
        for (CADTrace &trace : traces) {
            if (isStale(trace)) {
                trace.unfinished = false;
                ++changed;
            }
        }
        layers[i].setTraces(traces);
    }
    return changed;
}
