#include "separatedpaths.h"

#include "cadproject.h"
#include "copperarea.h"
#include "projectimage.h"

QPainterPath separatedPath(const QPainterPath &path) {
    if (path.elementCount() == 0)
        return QPainterPath();
    if (path.isEmpty()) {
        // A lone start point, which addPath would drop.
        QPainterPath start(QPointF(path.elementAt(0).x, path.elementAt(0).y));
        start.setFillRule(path.fillRule());
        return start;
    }
    QPainterPath copy;
    copy.setFillRule(path.fillRule());
    copy.addPath(path);
    return copy;
}

void separateCopperAreaPaths(QList<ProjectImage> &layers) {
    for (ProjectImage &layer : layers) {
        if (layer.copperAreas().isEmpty())
            continue;
        QList<CopperArea> areas = layer.copperAreas();
        for (CopperArea &area : areas) {
            area.fill_path = separatedPath(area.fill_path);
            area.precise_outline_path = separatedPath(area.precise_outline_path);
        }
        layer.setCopperAreas(areas);
    }
}

CADProject workerSnapshot(const CADProject &project) {
    CADProject copy = project;
    separateCopperAreaPaths(copy.layers());
    return copy;
}

QList<QPolygonF> subpathPolygons(const QPainterPath &path) {
    const int count = path.elementCount();
    for (int i = 0; i < count; ++i) {
        // Curves are flattened as Qt flattens them.
        if (path.elementAt(i).type == QPainterPath::CurveToElement)
            return path.toSubpathPolygons();
    }
    QList<QPolygonF> polygons;
    QPolygonF current;
    auto finish = [&] {
        if (current.size() > 1)
            polygons.append(std::move(current));
        current = QPolygonF();
    };
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.type == QPainterPath::MoveToElement)
            finish();
        current.append(QPointF(e.x, e.y));
    }
    finish();
    return polygons;
}
