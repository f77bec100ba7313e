#include "copperislands.h"

#include "polygonregion.h"

#include <QHash>
#include <QPolygonF>
#include <QRectF>

#include <algorithm>
#include <cmath>

namespace Electrical {

namespace {

double ringArea(const QPolygonF &ring) {
    return std::abs(CopperGeometry::twiceSignedArea(ring)) / 2.0;
}

struct Candidate {
    int order = 0; // position of its outer boundary among the polygons
    QRectF box;
    QPainterPath path;
};

} // namespace

QString areaIdOfIslandKey(const QString &key) {
    static const QString marker = QStringLiteral("_island_");
    const qsizetype at = key.lastIndexOf(marker);
    if (at <= 0)
        return QString();
    const QStringView number = QStringView(key).mid(at + marker.size());
    if (number.isEmpty())
        return QString();
    for (const QChar ch : number) {
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return QString();
    }
    return key.left(at);
}

KeyedPathList splitCopperIslands(const CopperArea &area) {
    const QPainterPath copper = copperAreaPath(area);
    if (copper.isEmpty())
        return {};
    const QList<QPolygonF> polygons = copper.toSubpathPolygons();
    // How deep each polygon lies among the others: an outer boundary lies inside an even number of them, the
    // boundary of a hole inside an odd number. The rings are paired through a grid of their boxes and probed at
    // a point strictly inside, so a ring touching another at a vertex is still placed right.
    const CopperGeometry::RingNesting nesting = CopperGeometry::classifyRings(polygons);
    QList<int> outers;
    for (int i = 0; i < polygons.size(); ++i) {
        if (nesting.depth.at(i) >= 0 && nesting.depth.at(i) % 2 == 0)
            outers.append(i);
    }
    if (outers.size() == 1)
        return {KeyedPath{area.id, copper}};

    // The copper inside an outer boundary is that boundary with the holes it directly holds: the fill's rings
    // never cross, so a hole belongs to the innermost boundary around it, and a piece inside a hole is an island
    // of its own.
    QHash<int, QList<int>> holesOf;
    for (int h = 0; h < polygons.size(); ++h) {
        if (nesting.depth.at(h) >= 0 && nesting.depth.at(h) % 2 == 1 && nesting.parent.at(h) >= 0)
            holesOf[nesting.parent.at(h)].append(h);
    }
    QList<Candidate> candidates;
    for (const int o : std::as_const(outers)) {
        double copperArea = ringArea(polygons.at(o));
        QPainterPath path;
        path.setFillRule(Qt::OddEvenFill);
        path.addPolygon(polygons.at(o));
        path.closeSubpath();
        for (const int h : holesOf.value(o)) {
            copperArea -= ringArea(polygons.at(h));
            path.addPolygon(polygons.at(h));
            path.closeSubpath();
        }
        // An outer boundary that encloses no copper is no island.
        if (!(copperArea > 0.0))
            continue;
        candidates.append(Candidate{o, path.boundingRect(), path});
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        if (a.box.top() != b.box.top())
            return a.box.top() < b.box.top();
        if (a.box.left() != b.box.left())
            return a.box.left() < b.box.left();
        if (a.box.bottom() != b.box.bottom())
            return a.box.bottom() < b.box.bottom();
        if (a.box.right() != b.box.right())
            return a.box.right() < b.box.right();
        return a.order < b.order;
    });
    if (candidates.size() < 2)
        return {KeyedPath{area.id, copper}};
    KeyedPathList islands;
    islands.reserve(candidates.size());
    for (int i = 0; i < candidates.size(); ++i)
        islands.append(KeyedPath{area.id + QStringLiteral("_island_") + QString::number(i), candidates.at(i).path});
    return islands;
}

} // namespace Electrical
