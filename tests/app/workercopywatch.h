#pragma once

#include "cadproject.h"
#include "copperarea.h"
#include "projectbackgroundwork.h"

#include <QPainterPath>

#include <cmath>
#include <limits>
#include <optional>

// What a background task of the window gets: the copper area `areaId` of layer `layerId` as the task's copy
// holds it when the task starts. The window keeps painting and hit-testing the open project's paths meanwhile,
// so the copy must share none of them.
class WorkerCopyWatch {
public:
    WorkerCopyWatch(const QString &layerId, const QString &areaId) {
        setWorkerCopyProbe([this, layerId, areaId](const CADProject &copy) {
            if (const ProjectImage *layer = copy.findLayer(layerId)) {
                for (const CopperArea &area : layer->copperAreas()) {
                    if (area.id == areaId)
                        seen = area;
                }
            }
        });
    }
    ~WorkerCopyWatch() { setWorkerCopyProbe({}); }
    WorkerCopyWatch(const WorkerCopyWatch &) = delete;
    WorkerCopyWatch &operator=(const WorkerCopyWatch &) = delete;

    // Written on the task's thread, read once the task is done.
    std::optional<CopperArea> seen;

    // Two copies of this path compare equal only while they share one path data: apart, the NaN point differs.
    static QPainterPath sharingProbe() {
        QPainterPath path(QPointF(0, 0));
        path.lineTo(1, 0);
        path.lineTo(1, 1);
        path.setElementPositionAt(1, std::numeric_limits<double>::quiet_NaN(), 0);
        return path;
    }

    // A rectangular copper area whose paths are sharing probes.
    static CopperArea probedArea(const QString &id, const QPoint &corner1, const QPoint &corner2) {
        CopperArea area = makeRectangleCopperArea(id, corner1, corner2);
        area.fill_path = sharingProbe();
        area.precise_outline_path = sharingProbe();
        return area;
    }

    // Both the task's copy and the project still hold the probes, and none of the task's paths is shared with the
    // project's area.
    bool sawPathsOfItsOwn(const CopperArea &projectArea) const {
        return seen && isProbe(seen->fill_path) && isProbe(seen->precise_outline_path) &&
               isProbe(projectArea.fill_path) && isProbe(projectArea.precise_outline_path) &&
               seen->fill_path != projectArea.fill_path &&
               seen->precise_outline_path != projectArea.precise_outline_path;
    }

private:
    static bool isProbe(const QPainterPath &path) {
        return path.elementCount() == 3 && std::isnan(path.elementAt(1).x);
    }
};
