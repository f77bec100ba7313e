/*
 * Checks how a copper area is cut into separate islands, each a key with a path, and which of them
 * a trace is recorded as touching. The split is tried on small rings with known boxes, then on a
 * generated, refilled board against plainSplit, a second and simpler way to the same answer.
 * CopperIslands must in turn agree with splitCopperIslands on keys, paths, boxes and regions. The
 * contact tests build a one-layer project, run detectTraceCopperArea on it and compare the
 * resulting connections as sorted strings.
 */
#include "connectionmodel.h"
#include "copperislands.h"
#include "copperrefill.h"
#include "electricalfixtures.h"
#include "generatedboard.h"
#include "polygonboolean.h"
#include "polygonregion.h"
#include "traceareadetector.h"

#include <algorithm>

#include <QtTest>

using namespace Electrical;
using fixtures::box;
using fixtures::copperArea;

namespace {

// Keeps the order of the split, so comparing two key lists also checks which island comes first.
QStringList keysOf(const KeyedPathList &islands) {
    QStringList keys;
    for (const KeyedPath &island : islands)
        keys.append(island.key);
    return keys;
}

// Sorting makes the comparison independent of the order in which connections are stored. Expected
// lists must therefore be written sorted too: "t:END" comes before "t:SEGMENT:0", and that before
// "t:START".
QStringList records(const CADProject &project) {
    QStringList lines;
    for (const ElectricalConnection &c : project.electricalConnections()) {
        if (c.kind == ConnectionKind::TraceCopperArea)
            lines.append(c.first.objectId + QLatin1Char(':') + c.first_terminal + QStringLiteral(" -> ") +
                         c.second.objectId);
    }
    lines.sort();
    return lines;
}

// The layer id is fixed to L1, the id that hand-made connections have to name as well. Leaving
// mmPerPixel at 0.0 gives an uncalibrated layer.
ProjectImage layerWith(const QList<CADTrace> &traces, const QList<CopperArea> &areas, double mmPerPixel = 0.0) {
    ProjectImage layer = fixtures::cadLayer(QStringLiteral("L1"), mmPerPixel);
    layer.setTraces(traces);
    layer.setCopperAreas(areas);
    return layer;
}

// The split written from its rule with plain loops: a polygon is an outer boundary when its first point lies in
// an even number of the others (every other polygon tried), and an island is the copper intersected with it,
// less the outer boundaries nested in it.
KeyedPathList plainSplit(const CopperArea &area) {
    const QPainterPath copper = copperAreaPath(area);
    if (copper.isEmpty())
        return {};
    const QList<QPolygonF> polygons = copper.toSubpathPolygons();
    QList<int> outers;
    // For nested boxes 0 to 100, 20 to 80 and 40 to 60 the counts are 0, 1 and 2, so the first and
    // third are outer boundaries and the second is a hole.
    for (int i = 0; i < polygons.size(); ++i) {
        if (polygons.at(i).size() < 3)
            continue;
        int inside = 0;
        for (int k = 0; k < polygons.size(); ++k)
            inside += k != i && polygons.at(k).containsPoint(polygons.at(i).first(), Qt::OddEvenFill) ? 1 : 0;
        if (inside % 2 == 0)
            outers.append(i);
    }
    // A single outer boundary keeps the bare area id and the untouched path, holes included,
    // without going through the region operations. No outer boundary at all ends the same way
    // further down, through the empty candidate list.
    if (outers.size() == 1)
        return {KeyedPath{area.id, copper}};
    // One piece before it has a number. The order field is the polygon's index in the copper and
    // serves only to break ties between equal boxes.
    struct Candidate {
        int order;
        QRectF box;
        QPainterPath path;
    };
    QList<Candidate> candidates;
    for (const int o : std::as_const(outers)) {
        // The outer polygon alone is solid; intersecting it with the copper brings its holes back.
        // The copper of a piece lying in one of those holes comes along too, which is why the
        // nested outer boundaries are subtracted next.
        CopperGeometry::Region piece = CopperGeometry::intersect(CopperGeometry::regionFromPath(copper, 1e-3),
                                                                 CopperGeometry::regionFromPolygon(polygons.at(o)));
        for (const int other : std::as_const(outers)) {
            if (other != o && polygons.at(o).containsPoint(polygons.at(other).first(), Qt::OddEvenFill))
                piece = CopperGeometry::subtract(piece, CopperGeometry::regionFromPolygon(polygons.at(other)));
        }
        // A boundary that encloses no copper is dropped before the numbering, so it leaves no gap
        // in the island numbers.
        if (piece.isEmpty())
            continue;
        const QPainterPath path = CopperGeometry::pathFromRegion(piece);
        candidates.append({o, path.boundingRect(), path});
    }
    // The smallest top edge comes first, then left, bottom and right. The comparison is exact, and
    // the polygon index as last member makes every sort key different, so the numbering is settled
    // even for identical boxes.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        return std::tuple(a.box.top(), a.box.left(), a.box.bottom(), a.box.right(), a.order) <
               std::tuple(b.box.top(), b.box.left(), b.box.bottom(), b.box.right(), b.order);
    });
    // Dropped pieces can leave one candidate or none. The area then counts as unsplit and keeps
    // its bare id and its original path.
    if (candidates.size() < 2)
        return {KeyedPath{area.id, copper}};
    KeyedPathList islands;
    // The number is the place after sorting, not the polygon's index: a ring drawn first but lying
    // lower can become _island_1.
    for (int i = 0; i < candidates.size(); ++i)
        islands.append({area.id + QStringLiteral("_island_") + QString::number(i), candidates.at(i).path});
    return islands;
}

// Point for point, without the fuzziness of QPointF's and QRectF's comparisons.
bool exactlyEqual(const QRectF &a, const QRectF &b) {
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

// Stricter than comparing shapes: rings must come in the same order and begin at the same point,
// so the same square started from another corner counts as different.
bool exactlyEqual(const QList<QPolygonF> &a, const QList<QPolygonF> &b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype r = 0; r < a.size(); ++r) {
        if (a.at(r).size() != b.at(r).size())
            return false;
        for (qsizetype i = 0; i < a.at(r).size(); ++i) {
            if (a.at(r).at(i).x() != b.at(r).at(i).x() || a.at(r).at(i).y() != b.at(r).at(i).y())
                return false;
        }
    }
    return true;
}

// The signed areas are added before the absolute value is taken, so a ring wound against its outer
// boundary is taken off. A 100 by 100 square with an oppositely wound 20 by 20 hole gives (20000 -
// 800) / 2 = 9600.
double copperOf(const QPainterPath &path) {
    double twice = 0.0;
    for (const QPolygonF &ring : CopperGeometry::regionFromPath(path, 1e-3).rings)
        twice += CopperGeometry::twiceSignedArea(ring);
    return std::abs(twice) / 2.0;
}

// A generated board of copper areas only, six a layer; refilled, they fall apart, some with a piece inside a ring.
CADProject boardOfAreas() {
    // The lower bounds on split areas and pieces in the tests below depend on this recipe;
    // changing it can make them fail although the split is right.
    fixtures::BoardRecipe recipe;
    recipe.traceSegments = 0;
    recipe.vias = 0;
    recipe.pads = 0;
    recipe.copperAreasPerLayer = 6;
    return fixtures::generateBoard(recipe);
}

} // namespace

// Qt Test runs the private slots in the order declared and feeds a slot from the one of the same
// name ending in _data. A slot without such a partner runs once.
class IslandsTest : public QObject {
    Q_OBJECT

private slots:
    void split_data();
    void split();
    void pieceInsideAHoleIsNotPartOfTheCopperAroundIt();
    void copperThatPoursNothing();
    void splitMatchesThePlainRule();
    void keptIslandsMakeTheSplitsPaths();
    void traceContacts_data();
    void traceContacts();
    void unusableObjectsAndOtherKinds();
    void calibratedPlane();
};

// Each row gives the boxes in the order of the keys, one for each. The wholeCopper column marks
// rows where the path must come back exactly as the area's own copper.
void IslandsTest::split_data() {
    QTest::addColumn<QList<QPolygonF>>("rings");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QList<QRectF>>("boxes");
    QTest::addColumn<bool>("wholeCopper");

    QTest::newRow("one piece with a hole keeps the bare id")
        << QList<QPolygonF>{box(0, 0, 100, 100), box(40, 40, 20, 20)} << QStringList{"a"}
        << QList<QRectF>{QRectF(0, 0, 100, 100)} << true;
    // The lower ring is listed first, so the keys come out right only if the pieces are sorted by
    // position and not taken in drawing order.
    QTest::newRow("a row of antipads splits a plane: upper piece first")
        << QList<QPolygonF>{box(0, 60, 100, 40), box(0, 0, 100, 50)} << QStringList{"a_island_0", "a_island_1"}
        << QList<QRectF>{QRectF(0, 0, 100, 50), QRectF(0, 60, 100, 40)} << false;
    QTest::newRow("equal tops: left to right")
        << QList<QPolygonF>{box(60, 0, 40, 100), box(0, 0, 40, 100), box(120, 0, 10, 10)}
        << QStringList{"a_island_0", "a_island_1", "a_island_2"}
        << QList<QRectF>{QRectF(0, 0, 40, 100), QRectF(60, 0, 40, 100), QRectF(120, 0, 10, 10)} << false;
    // An L-shaped piece and a bar with the same top-left corner of their boxes: the lower bottom edge first.
    QTest::newRow("equal top and left: bottom edge decides")
        << QList<QPolygonF>{QPolygonF({QPointF(12, 0), QPointF(14, 0), QPointF(14, 8), QPointF(0, 8), QPointF(0, 5),
                                       QPointF(12, 5)}),
                            box(0, 0, 10, 2)}
        << QStringList{"a_island_0", "a_island_1"} << QList<QRectF>{QRectF(0, 0, 10, 2), QRectF(0, 0, 14, 8)} << false;
    // With no outer boundary there is nothing to split, yet the copper is not empty, so one entry
    // with the bare id remains. The lone point at x 20 still widens its box to 20.
    QTest::newRow("subpaths of fewer than 3 points: no outer boundary")
        << QList<QPolygonF>{QPolygonF({QPointF(0, 0), QPointF(10, 10)}), QPolygonF({QPointF(20, 0)})}
        << QStringList{"a"} << QList<QRectF>{QRectF(0, 0, 20, 10)} << true;
}

void IslandsTest::split() {
    QFETCH(QList<QPolygonF>, rings);
    QFETCH(QStringList, keys);
    QFETCH(QList<QRectF>, boxes);
    QFETCH(bool, wholeCopper);
    CopperArea area = copperArea(QStringLiteral("a"), rings);
    const KeyedPathList islands = splitCopperIslands(area);
    // This comparison also guards the lines after it: it leaves the test when the count is wrong,
    // so boxes.at(i) and islands.first() stay in range.
    QCOMPARE(keysOf(islands), keys);
    for (qsizetype i = 0; i < islands.size(); ++i)
        QCOMPARE(islands.at(i).path.boundingRect(), boxes.at(i));
    if (wholeCopper)
        QCOMPARE(islands.first().path, copperAreaPath(area));
}

void IslandsTest::pieceInsideAHoleIsNotPartOfTheCopperAroundIt() {
    // An outer boundary, a hole in it, and a piece inside the hole: two islands, and the piece's copper belongs
    // to its own island only (a trace on it does not reach the copper around the hole).
    const CopperArea area =
        copperArea(QStringLiteral("a"), {box(0, 0, 100, 100), box(20, 20, 60, 60), box(40, 40, 20, 20)});
    const KeyedPathList islands = splitCopperIslands(area);
    QCOMPARE(keysOf(islands), (QStringList{"a_island_0", "a_island_1"}));
    // The three points lie in the outer copper, in the hole and in the inner piece. Only the first
    // may belong to island 0.
    QVERIFY(islands.at(0).path.contains(QPointF(10, 10)));
    QVERIFY(!islands.at(0).path.contains(QPointF(30, 30)));
    QVERIFY(!islands.at(0).path.contains(QPointF(50, 50)));
    QCOMPARE(islands.at(1).path.boundingRect(), QRectF(40, 40, 20, 20));

    CADProject project =
        fixtures::projectWith({layerWith({fixtures::trace(QStringLiteral("t"), {{45, 50}, {55, 50}})}, {area})});
    const TraceAreaStats stats = detectTraceCopperArea(project, 0.0);
    // Both ends of the trace, at x 45 and 55, lie on the inner piece, yet a single record is
    // expected, at the start. The second end on the same island adds none.
    QCOMPARE(records(project), (QStringList{"t:START -> a_island_1"}));
    QCOMPARE(stats.ambiguousTerminals, 0);
}

// Covers two kinds of area that split into no islands at all: a copper void, and a ground plane
// whose fill is not valid.
void IslandsTest::copperThatPoursNothing() {
    CopperArea voidArea = copperArea(QStringLiteral("v"), {box(0, 0, 10, 10)});
    voidArea.copper_void = true;
    QVERIFY(splitCopperIslands(voidArea).isEmpty());
    CopperArea plane = makeRectangleCopperArea(QStringLiteral("g"), QPoint(0, 0), QPoint(100, 100));
    plane.ground_plane = true;
    plane.fill_valid = false;
    QVERIFY(splitCopperIslands(plane).isEmpty());

    // Neither gives a record; the plane counts among the areas, the void does not.
    CADProject project = fixtures::projectWith(
        {layerWith({fixtures::trace(QStringLiteral("t"), {{5, 5}, {50, 50}})}, {voidArea, plane})});
    // The trace begins inside the void's box and runs across the plane's rectangle, so a record
    // would appear if either one counted as copper. The trace itself is still counted.
    const TraceAreaStats stats = detectTraceCopperArea(project, -1.0);
    QCOMPARE(stats.areas, 1);
    QCOMPARE(stats.connections, 0);
    QCOMPARE(stats.traces, 1);
}

void IslandsTest::splitMatchesThePlainRule() {
    CADProject board = boardOfAreas();
    // Has to come before the split, since it is the refill that makes these areas fall apart.
    QCOMPARE(refillCopperAreas(board.layers(), board.viaLinks(), &board.componentInstances(), false), QString());
    int split = 0, pieces = 0;
    for (const ProjectImage &layer : board.layers()) {
        for (const CopperArea &area : layer.copperAreas()) {
            const KeyedPathList indexed = splitCopperIslands(area);
            const KeyedPathList plain = plainSplit(area);
            QCOMPARE(keysOf(indexed), keysOf(plain));
            // The two ways need not produce the same points, so the pieces are compared by box and
            // by amount of copper.
            for (qsizetype i = 0; i < indexed.size(); ++i) {
                const QRectF a = indexed.at(i).path.boundingRect(), b = plain.at(i).path.boundingRect();
                QVERIFY(std::abs(a.left() - b.left()) < 1e-6 && std::abs(a.top() - b.top()) < 1e-6 &&
                        std::abs(a.right() - b.right()) < 1e-6 && std::abs(a.bottom() - b.bottom()) < 1e-6);
                // The allowance grows with the piece: for 10000 square pixels it is 0.01 plus
                // 1e-6. The fixed part keeps the strict comparison passable for a piece with next
                // to no copper.
                QVERIFY(std::abs(copperOf(indexed.at(i).path) - copperOf(plain.at(i).path)) <
                        1e-6 * copperOf(plain.at(i).path) + 1e-6);
            }
            // Counts the areas that fell into several islands, while pieces counts the islands of
            // every area, unsplit ones included.
            split += indexed.size() > 1 ? 1 : 0;
            pieces += int(indexed.size());
        }
    }
    // The board's areas fall apart, some with a piece inside a ring.
    QVERIFY(split >= 12);
    QVERIFY(pieces >= 40);
}

// The area named rings gives four islands: two bars, and two small boxes lying in the hole of the
// upper bar. By top edge they come at 0, 22, 25 and 60. The area named thin gives two, since its
// two-point subpaths enclose nothing.
void IslandsTest::keptIslandsMakeTheSplitsPaths() {
    // Areas whose islands are kept as the places of their rings in the copper, and some whose are not (one piece,
    // copper with curves): every island's path, made when asked, is the one the split gives it.
    QList<CopperArea> areas = {
        copperArea(QStringLiteral("rings"), {box(0, 60, 100, 40), box(10, 70, 5, 5), box(0, 0, 100, 50),
                                             box(20, 20, 60, 20), box(40, 25, 10, 10), box(30, 22, 2, 2)}),
        copperArea(QStringLiteral("thin"), {QPolygonF({QPointF(0, 0), QPointF(10, 10)}), box(20, 0, 5, 5),
                                            QPolygonF({QPointF(40, 0), QPointF(50, 10)}), box(60, 0, 5, 5)}),
        copperArea(QStringLiteral("one"), {box(0, 0, 100, 100), box(40, 40, 20, 20)}),
    };
    CopperArea curved = copperArea(QStringLiteral("curved"), {box(0, 0, 10, 10)});
    // The circle spans 42 to 58 both ways, clear of the 0 to 10 box, so it forms a second piece
    // and brings curve elements into the copper.
    curved.precise_outline_path.addEllipse(QPointF(50, 50), 8, 8);
    areas.append(curved);
    // Copper whose rings were not closed: one ends a hair from its start (closing it snaps that point onto the start),
    // one ends on its start, one far from it, one repeats a point.
    CopperArea unclosed = copperArea(QStringLiteral("unclosed"), {box(0, 0, 1, 1)});
    // Throws away the outline built from the small box, which was only needed to construct the
    // area. The polygons are then added directly, because addPolygon does not close a subpath by
    // itself.
    unclosed.precise_outline_path = QPainterPath();
    unclosed.precise_outline_path.setFillRule(Qt::OddEvenFill);
    unclosed.precise_outline_path.addPolygon(QPolygonF(
        {QPointF(100, 100), QPointF(140, 100), QPointF(140, 130), QPointF(100, 130), QPointF(100 - 1e-11, 100)}));
    // Lies inside the first ring and so becomes its hole under the odd-even rule. The other two
    // polygons stand apart, which makes three islands, numbered left to right.
    unclosed.precise_outline_path.addPolygon(
        QPolygonF({QPointF(110, 110), QPointF(110, 120), QPointF(120, 120), QPointF(120, 110), QPointF(110, 110)}));
    unclosed.precise_outline_path.addPolygon(
        QPolygonF({QPointF(200, 100), QPointF(240, 100), QPointF(240, 100), QPointF(240, 130), QPointF(200, 130)}));
    unclosed.precise_outline_path.addPolygon(
        QPolygonF({QPointF(300, 100), QPointF(340, 100), QPointF(340, 130), QPointF(300, 130)}));
    areas.append(unclosed);
    CADProject board = boardOfAreas();
    QCOMPARE(refillCopperAreas(board.layers(), board.viaLinks(), &board.componentInstances(), false), QString());
    for (const ProjectImage &layer : board.layers())
        areas += layer.copperAreas();

    int fromRings = 0;
    int straight = 0;
    for (const CopperArea &area : std::as_const(areas)) {
        const KeyedPathList split = splitCopperIslands(area);
        const CopperIslands kept = CopperIslands::split(area);
        // Both sizes are checked before the loop, which indexes the kept islands by the positions
        // of the split.
        QCOMPARE(kept.size(), split.size());
        QCOMPARE(kept.list().size(), split.size());
        for (qsizetype i = 0; i < split.size(); ++i) {
            QCOMPARE(kept.key(i), split.at(i).key);
            QVERIFY2(fixtures::sameElements(kept.path(i), split.at(i).path), qPrintable(split.at(i).key));
            QVERIFY(fixtures::sameElements(kept.list().at(i).path, split.at(i).path));
            QCOMPARE(kept.elementCount(i), split.at(i).path.elementCount());
            // What the contact geometry reads of the island without making its path: its box and its region.
            QVERIFY2(exactlyEqual(kept.box(i), split.at(i).path.boundingRect()), qPrintable(split.at(i).key));
            // The region is optional, and an island without one is skipped here. Where there is
            // one, it must match the region made from the path point for point, fill rule
            // included.
            if (const std::optional<CopperGeometry::Region> region = kept.straightRegion(i)) {
                const CopperGeometry::Region fromPath = CopperGeometry::regionFromPath(kept.path(i), 1e-3);
                QCOMPARE(region->fillRule, fromPath.fillRule);
                QVERIFY2(exactlyEqual(region->rings, fromPath.rings), qPrintable(split.at(i).key));
                ++straight;
            }
        }
        fromRings += split.size() > 1 && !split.first().path.isEmpty() ? 1 : 0;
    }
    // Makes sure the loop met enough areas with several islands, and at least one straight region,
    // so that the optional check above did not pass by never running.
    QVERIFY(fromRings >= 12);
    QVERIFY(straight > 0);
}

// The rows are laid out for the two pieces built in traceContacts, both 160 wide, at y 0 to 50 and
// 54 to 100. An end at (150, 52) is 2 pixels from either piece, so a half width of 2.5 reaches
// both and that end counts as ambiguous.
void IslandsTest::traceContacts_data() {
    QTest::addColumn<QList<CADTrace>>("traces");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("ambiguous");
    using fixtures::trace;
    // The start lies 30 pixels above the copper, the segment passes through the upper piece and
    // the end at y 80 is on the lower one. An island reached only in passing is recorded under the
    // segment's index.
    QTest::newRow("ending on one island and crossing another")
        << QList<CADTrace>{trace("t", {{10, -30}, {10, 80}})}
        << QStringList{"t:END -> a_island_1", "t:SEGMENT:0 -> a_island_0"} << 0;
    // Half a millimetre wide on an uncalibrated layer: 2.5 pixels of half width reach both pieces.
    QTest::newRow("end where two islands meet") << QList<CADTrace>{trace("t", {{200, 52}, {150, 52}}, 0.5)}
                                                << QStringList{"t:END -> a_island_0", "t:END -> a_island_1"} << 1;
    // Two islands are touched here as well, but each end reaches just one, so no terminal is
    // ambiguous.
    QTest::newRow("one island at each end: not ambiguous")
        << QList<CADTrace>{trace("t", {{150, 20}, {150, 90}})}
        << QStringList{"t:END -> a_island_1", "t:START -> a_island_0"} << 0;
    QTest::newRow("no copper near") << QList<CADTrace>{trace("t", {{300, 300}, {400, 300}})} << QStringList{} << 0;
}

void IslandsTest::traceContacts() {
    QFETCH(QList<CADTrace>, traces);
    QFETCH(QStringList, expected);
    QFETCH(int, ambiguous);
    // Two pieces 4 pixels apart (upper 0..50, lower 54..100), 0.5 pixel of tolerance.
    const CopperArea area = copperArea(QStringLiteral("a"), {box(0, 0, 160, 50), box(0, 54, 160, 46)});
    CADProject project = fixtures::projectWith({layerWith(traces, {area})});
    const TraceAreaStats stats = detectTraceCopperArea(project, 0.5);
    QCOMPARE(records(project), expected);
    QCOMPARE(stats.ambiguousTerminals, ambiguous);
    QCOMPARE(stats.connections, qint32(expected.size()));
    // A second run on the same project must report no change, so repeated detection neither adds
    // nor replaces records.
    QVERIFY(!detectTraceCopperArea(project, 0.5).changed);
}

void IslandsTest::unusableObjectsAndOtherKinds() {
    // The trace lies wholly on the copper, so only its unfinished flag can keep it from being
    // counted.
    CADTrace unfinished = fixtures::trace(QStringLiteral("u"), {{5, 5}, {50, 5}});
    unfinished.unfinished = true;
    const CopperArea area = copperArea(QStringLiteral("a"), {box(0, 0, 100, 100)});
    CADProject project = fixtures::projectWith({layerWith({unfinished}, {area})});
    ElectricalConnection stale;
    stale.id = QStringLiteral("old");
    stale.kind = ConnectionKind::TraceCopperArea;
    stale.first.kind = ObjectKind::Trace;
    stale.first.layerId = QStringLiteral("L1");
    stale.first.objectId = QStringLiteral("gone");
    stale.second.kind = ObjectKind::CopperArea;
    stale.second.layerId = QStringLiteral("L1");
    stale.second.objectId = QStringLiteral("a");
    // The copy differs only in id and kind, so the kind alone decides that this record stays while
    // the other goes, even though both name a trace that does not exist.
    ElectricalConnection other = stale;
    other.id = QStringLiteral("kept");
    other.kind = ConnectionKind::TracePad;
    project.setElectricalConnections({stale, other});
    const TraceAreaStats stats = detectTraceCopperArea(project, -1.0);
    QCOMPARE(stats.traces, 0);
    // Nothing was found, but removing the stale record counts as a change.
    QVERIFY(stats.changed);
    QCOMPARE(project.electricalConnections().size(), 1);
    QCOMPARE(project.electricalConnections().first().id, QStringLiteral("kept"));
    QVERIFY(!project.electricalConnections().first().network_id.isEmpty());
}

void IslandsTest::calibratedPlane() {
    // The layer stretches x by 2 in its calibrated plane: a trace ending 6 pixels left of the copper is 12 away
    // there and touches nothing; one ending 6 pixels above it is 6 away in both.
    ProjectImage layer = layerWith({fixtures::trace(QStringLiteral("left"), {{-40, 50}, {-6, 50}}),
                                    fixtures::trace(QStringLiteral("above"), {{50, -40}, {50, -3}})},
                                   {copperArea(QStringLiteral("a"), {box(0, 0, 100, 100)})}, 0.01);
    // Doubles x and leaves y alone: the end at (-6, 50) maps to (-12, 50) and the one at (50, -3)
    // to (100, -3), while the copper's left and top edges stay at 0.
    layer.setDirectionalCalibration(0.01, QTransform(2, 0, 0, 1, 0, 0));
    CADProject project = fixtures::projectWith({layer});
    // A tolerance of 4 covers the gap of 3 above the copper but not the stretched gap of 12 to its
    // left.
    detectTraceCopperArea(project, 4.0);
    QCOMPARE(records(project), (QStringList{"above:END -> a"}));
}

// Runs the tests under a QCoreApplication, so nothing here may need a display. The moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(IslandsTest)
#include "test_electrical_islands.moc"
