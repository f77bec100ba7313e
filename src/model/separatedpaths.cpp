/*
 * Rebuilds the painter paths of copper areas in data of their own, so that a copied project can be
 * used on another thread. A snapshot first copies the project cheaply, then notes the fill rules,
 * copies each area's two paths side by side and puts the changed area lists back into the copied
 * layers. Apart from that, a path can be split into polygons that carry no spare storage.
 */
#include "separatedpaths.h"

#include "cadproject.h"
#include "copperarea.h"
#include "projectimage.h"
#include "sidebyside.h"

#include <vector>

QPainterPath separatedPath(const QPainterPath &path) {
    return separatedPath(path, path.fillRule());
}

QPainterPath separatedPath(const QPainterPath &path, Qt::FillRule rule) {
    if (path.elementCount() == 0)
        return QPainterPath();
    if (path.isEmpty()) {
        // A lone start point, which addPath would drop.
        QPainterPath start(QPointF(path.elementAt(0).x, path.elementAt(0).y));
        start.setFillRule(rule);
        return start;
    }
    QPainterPath copy;
    copy.setFillRule(rule);
    copy.reserve(path.elementCount());
    // Appending the elements to another path is what makes new data; assigning the path would only
    // share the old data again.
    copy.addPath(path);
    return copy;
}

void makeSharedPathBounds(const CopperArea &area) {
    area.fill_path.boundingRect();
    area.fill_path.controlPointRect();
    area.precise_outline_path.boundingRect();
    area.precise_outline_path.controlPointRect();
}

// Reads the fill rules from the paths themselves, so it belongs on the thread that uses those
// paths.
void separateCopperAreaPaths(QList<ProjectImage> &layers) {
    separateCopperAreaPaths(layers, copperAreaFillRules(layers));
}

CopperAreaFillRules copperAreaFillRules(const QList<ProjectImage> &layers) {
    CopperAreaFillRules rules;
    rules.reserve(layers.size());
    for (const ProjectImage &layer : layers) {
        // A layer without areas gets an empty entry too, which keeps the list index equal to the
        // layer index.
        rules.append(QList<std::pair<Qt::FillRule, Qt::FillRule>>());
        for (const CopperArea &area : layer.copperAreas())
            rules.last().append({area.fill_path.fillRule(), area.precise_outline_path.fillRule()});
    }
    return rules;
}

void separateCopperAreaPaths(QList<ProjectImage> &layers, const CopperAreaFillRules &rules) {
    // Every area of every layer is one item: a board's planes are a few large paths, whose copies (mostly the first
    // touch of fresh memory) are made side by side.
    std::vector<QList<CopperArea>> lists(size_t(layers.size()));
    std::vector<std::pair<qsizetype, qsizetype>> items;
    for (qsizetype i = 0; i < layers.size(); ++i) {
        const QList<CopperArea> &areas = std::as_const(layers).at(i).copperAreas();
        if (areas.isEmpty())
            continue;
        lists[size_t(i)] = areas;
        // Detached here, before the parallel part, so that data() below finds an unshared list and
        // the threads write only to separate elements of it.
        lists[size_t(i)].detach();
        for (qsizetype j = 0; j < areas.size(); ++j)
            items.emplace_back(i, j);
    }
    SideBySide::forEach(qsizetype(items.size()), [&](qsizetype k) {
        const auto [i, j] = items[size_t(k)];
        CopperArea &area = lists[size_t(i)].data()[j];
        // A named empty list lets the line below bind a reference in both cases, without copying a
        // list for each area.
        static const QList<std::pair<Qt::FillRule, Qt::FillRule>> none;
        const QList<std::pair<Qt::FillRule, Qt::FillRule>> &known = i < rules.size() ? rules.at(i) : none;
        const bool ruled = j < known.size();
        area.fill_path = separatedPath(area.fill_path, ruled ? known.at(j).first : area.fill_path.fillRule());
        area.precise_outline_path =
            separatedPath(area.precise_outline_path, ruled ? known.at(j).second : area.precise_outline_path.fillRule());
    });
    // Back on the calling thread with all copies finished; a layer without areas is not written
    // to.
    for (qsizetype i = 0; i < layers.size(); ++i) {
        if (!lists[size_t(i)].isEmpty())
            layers[i].setCopperAreas(lists[size_t(i)]);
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
    // Ends the subpath collected so far. A single point makes no polygon and is dropped: move,
    // line, line, move, line gives polygons of three and two points.
    auto finish = [&] {
        if (current.size() > 1)
            polygons.append(std::move(current));
        // A new polygon instead of a clear, so the next subpath starts without the storage of the
        // last one.
        current = QPolygonF();
    };
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.type == QPainterPath::MoveToElement)
            finish();
        current.append(QPointF(e.x, e.y));
    }
    // No move element follows the last subpath, so it is ended here.
    finish();
    return polygons;
}
