/*
 * Checks how the obstacles around a VIA field are filed, gathered and judged. Hand-made obstacles
 * from the builder functions go into a ViaField::ObstacleIndex, which is then queried by rectangle
 * or passed to checkCandidateOnLayer with one new VIA. One test fills the index from a FieldBoard
 * through gatherObstacles instead. Results refer to an obstacle by its index in insertion order or
 * by its key, so the order of insertion matters. Two tests compare the code with a direct
 * calculation over random shapes. Distances are in millimetres and follow from rules().
 */
#include "objectidentity.h"
#include "viafieldfixture.h"
#include "viafieldobstacles.h"

#include <QPainterPathStroker>
#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>

using fieldfixtures::FieldBoard;

namespace {

// An obstacle known by its outline alone: no hole data is set, so a conflict can only come from
// the shape. Bounds and shape are the same rectangle, which lets the tests predict cells and
// distances from it.
ViaField::Obstacle box(const QString &key, const QRectF &rect, const QString &net = QString()) {
    ViaField::Obstacle obstacle;
    obstacle.path.addRect(rect);
    obstacle.bounds = rect;
    obstacle.key = key;
    obstacle.net = net;
    return obstacle;
}

// A round obstacle with a hole in its middle. A passage also carries its own clearance of 0.2,
// which is 0 for an ordinary copper ring.
ViaField::Obstacle hole(const QString &key, const QPointF &centre, double copperRadius, double holeRadius,
                        const QString &net, bool passage) {
    ViaField::Obstacle obstacle;
    obstacle.path.addEllipse(centre, copperRadius, copperRadius);
    obstacle.bounds = obstacle.path.boundingRect();
    obstacle.key = key;
    obstacle.net = net;
    obstacle.isPassage = passage;
    obstacle.hasHole = true;
    obstacle.centre = centre;
    obstacle.radius = copperRadius;
    obstacle.holeRadius = holeRadius;
    obstacle.passageClearance = passage ? 0.2 : 0.0;
    return obstacle;
}

// Drill 0.3, copper 0.6 on contact layers, copper clearance 0.2, passage clearance 0.2, hole gap 0.25.
ViaField::Parameters rules() {
    // Only the layer stack is set here; the drill and the clearances are the defaults of
    // ViaField::Parameters, so a changed default shifts the limits used below. From its centre a
    // new VIA claims 0.3 + 0.2 = 0.5 on a contact layer and 0.15 + 0.2 = 0.35 on a passage layer.
    ViaField::Parameters parameters;
    parameters.stack.layers = {{QStringLiteral("top"), ThroughViaStackLayer::Contact, 0.6, false},
                               {QStringLiteral("inner"), ThroughViaStackLayer::Passage, 0.0, false},
                               {QStringLiteral("bottom"), ThroughViaStackLayer::Contact, 0.6, false}};
    return parameters;
}

// Keeps the order of insertion, so comparing the list checks the order of gathering as well as the
// kinds.
QStringList keysOf(const ViaField::ObstacleIndex &index) {
    QStringList keys;
    for (const ViaField::Obstacle &obstacle : index.obstacles)
        keys.append(obstacle.key);
    return keys;
}

} // namespace

class FieldObstaclesTest : public QObject {
    Q_OBJECT

private slots:
    void indexFilesSmallObstaclesInCells();
    void indexQueriesHoldEveryOverlap();
    // Qt Test calls the slot with the _data suffix first, then runs the slot it is named after
    // once for each row.
    void conflictRules_data();
    void conflictRules();
    void gatheredKindsAndOrder();
    void conflictsAreExactForRoundCopper();
};

void FieldObstaclesTest::indexFilesSmallObstaclesInCells() {
    ViaField::ObstacleIndex index;
    // Cells are 2 mm wide: the box runs from 1 to 5, and 1 / 2 and 5 / 2 round down to cells 0 and
    // 2.
    index.insert(box(QStringLiteral("trace:small"), QRectF(1.0, 1.0, 4.0, 4.0)));  // cells 0..2 both ways
    index.insert(box(QStringLiteral("area:large"), QRectF(0.0, 0.0, 40.0, 40.0))); // 21 x 21 cells
    // Covers 3.6 to 4.6 across and 1.4 to 2.4 down, so cells 1..2 by 0..1. The small trace has
    // already filled these, and the cell count stays at 3 x 3 = 9.
    ViaField::Obstacle passage = hole(QStringLiteral("hole:h"), QPointF(4.1, 1.9), 0.5, 0.5, QString(), true);
    passage.passageClearance = 0.35;
    index.insert(passage);
    // The large box is listed by its index instead of being filed; its 441 cells would otherwise
    // show in the count below.
    QCOMPARE(index.largeObstacles, std::vector<int>({1}));
    QCOMPARE(index.cells.size(), 9);
    QCOMPARE(index.maxPassageClearance, 0.35);

    // Far away only the oversized obstacle comes back; at the corner of four cells all their obstacles do.
    QCOMPARE(index.query(QRectF(100.0, 100.0, 0.2, 0.2)), std::vector<int>({1}));
    // The trace lies in each of the four cells touched here, yet its index must come back once.
    QCOMPARE(index.query(QRectF(3.9, 1.9, 0.2, 0.2)), std::vector<int>({0, 1, 2}));
    // The trace ends at 5.0 and does not overlap this rectangle. It is returned because both touch
    // the cell from 4 to 6, so a query result still needs an exact check.
    QCOMPARE(index.query(QRectF(5.5, 5.5, 0.2, 0.2)), std::vector<int>({0, 1}));
    // A query over more than 256 cells visits everything.
    ViaField::ObstacleIndex far;
    far.insert(box(QStringLiteral("trace:a"), QRectF(500.0, 500.0, 1.0, 1.0)));
    far.insert(box(QStringLiteral("trace:b"), QRectF(-500.0, 0.0, 1.0, 1.0)));
    // 21 x 21 = 441 cells are asked for, so both traces are returned although neither is anywhere
    // near.
    QCOMPARE(far.query(QRectF(0.0, 0.0, 40.0, 40.0)), std::vector<int>({0, 1}));
    QCOMPARE(far.query(QRectF(0.0, 0.0, 2.0, 2.0)), std::vector<int>());
}

// Compares the index with a plain test of every rectangle. Only a missed overlap fails; extra
// results are allowed, because sharing a cell is enough to be returned.
void FieldObstaclesTest::indexQueriesHoldEveryOverlap() {
    // A fixed seed gives the same number sequence on each run, so a failure can be repeated.
    QRandomGenerator random(108);
    ViaField::ObstacleIndex index;
    QList<QRectF> bounds;
    for (int i = 0; i < 600; ++i) {
        // One rectangle in fifty may be up to 60 mm wide, which mixes obstacles crossing many
        // cells with small ones.
        const double size = i % 50 == 0 ? random.bounded(60.0) : random.bounded(3.0);
        const QRectF rect(random.bounded(100.0) - 50.0, random.bounded(100.0) - 50.0, size, random.bounded(3.0));
        bounds.append(rect);
        index.insert(box(QStringLiteral("trace:%1").arg(i), rect));
    }
    for (int q = 0; q < 400; ++q) {
        const double half = random.bounded(2.0);
        const QRectF rect(random.bounded(110.0) - 55.0, random.bounded(110.0) - 55.0, 2 * half, 2 * half);
        const std::vector<int> found = index.query(rect);
        // Order comes first: adjacent_find sees duplicates only when equal values are neighbours,
        // and the binary_search below needs sorted input.
        QVERIFY(std::is_sorted(found.begin(), found.end()));
        QVERIFY(std::adjacent_find(found.begin(), found.end()) == found.end());
        for (int i = 0; i < bounds.size(); ++i) {
            const QRectF &b = bounds.at(i);
            // Touching edges count as overlap, so an obstacle that meets the query exactly on its
            // border must be found too.
            const bool overlaps = b.left() <= rect.right() && rect.left() <= b.right() && b.top() <= rect.bottom() &&
                                  rect.top() <= b.bottom();
            if (overlaps)
                QVERIFY2(std::binary_search(found.begin(), found.end(), i), qPrintable(QString::number(i)));
        }
    }
}

void FieldObstaclesTest::conflictRules_data() {
    // The column permitted is an input that lists the obstacle as an allowed contact. The column
    // permissible is an expected result, true only in the row with a netless trace on a contact
    // layer that is not yet permitted.
    QTest::addColumn<bool>("passageLayer");
    QTest::addColumn<ViaField::Obstacle>("obstacle");
    QTest::addColumn<QString>("confirmedNet");
    QTest::addColumn<bool>("permitted");
    QTest::addColumn<QString>("conflict");
    QTest::addColumn<bool>("permissible");

    // The field VIA stands at (10, 10); a trace's copper edge lies `gap` above it.
    const auto trace = [](double gap, const QString &net = QString()) {
        // The trace spans x = 8 to 12, so its nearest point is in line with the VIA's centre and
        // gap is the distance from that centre, not from the VIA's copper.
        return box(QStringLiteral("trace:t"), QRectF(8.0, 10.0 + gap, 4.0, 0.2), net);
    };
    const QString traceConflict = QStringLiteral("L1: trace:t");
    // The copper ends 0.3 from the centre, so a gap of 0.4 leaves 0.1, less than the clearance of
    // 0.2.
    QTest::newRow("netless trace 0.1 mm from the copper")
        << false << trace(0.4) << "" << false << traceConflict << true;
    QTest::newRow("the same trace permitted") << false << trace(0.4) << "" << true << "" << false;
    QTest::newRow("trace beyond the clearance") << false << trace(0.55) << "" << false << "" << false;
    // A trace that carries a net stays a conflict even when it is listed as permitted.
    QTest::newRow("trace with a net") << false << trace(0.4, "N") << "" << true << traceConflict << false;
    QTest::newRow("trace of the confirmed net") << false << trace(0.4, "N") << "N" << false << "" << false;
    // The matching net excuses a trace only where the VIA makes contact. Here 0.25 is inside the
    // 0.35 of a passage layer and is refused.
    QTest::newRow("confirmed net on a passage layer")
        << true << trace(0.25, "N") << "N" << false << traceConflict << false;
    // The drill sets the limit here, not the copper diameter: 0.3 is inside 0.35, while the 0.4 of
    // the next row is free although a contact layer would refuse it.
    QTest::newRow("passage: trace inside the clearance") << true << trace(0.3) << "" << true << traceConflict << false;
    QTest::newRow("passage: trace beyond the clearance") << true << trace(0.4) << "" << false << "" << false;

    // An existing VIA of the confirmed net whose hole edge is 0.2 mm from the new hole edge (gap 0.25).
    const QString viaConflict = QStringLiteral("L1: via:v");
    // Centres 0.5 apart less two hole radii of 0.15 leave 0.2. A shared net excuses the copper but
    // not the gap between holes.
    QTest::newRow("hole gap, same net") << false << hole("via:v", {10.5, 10.0}, 0.3, 0.15, "N", false) << "N" << false
                                        << viaConflict << false;
    QTest::newRow("hole gap kept, same net")
        << false << hole("via:v", {10.6, 10.0}, 0.3, 0.15, "N", false) << "N" << false << "" << false;
    QTest::newRow("hole gap on a passage layer")
        << true << hole("via:v", {10.5, 10.0}, 0.15, 0.15, "", true) << "" << false << viaConflict << false;
    // The holes are far enough apart, 0.6 - 0.15 - 0.15 = 0.3, but the copper needs 0.3 + 0.2 +
    // 0.15 = 0.65 between centres. Permission does not help.
    QTest::newRow("passage VIA within copper clearance")
        << false << hole("via:v", {10.6, 10.0}, 0.15, 0.15, "", true) << "" << true << viaConflict << false;
    QTest::newRow("passage VIA skipped on a passage layer")
        << true << hole("via:v", {10.6, 10.0}, 0.15, 0.15, "", true) << "" << false << "" << false;
    QTest::newRow("passage VIA beyond the clearance")
        << false << hole("via:v", {10.7, 10.0}, 0.15, 0.15, "", true) << "" << false << "" << false;
    QTest::newRow("copper area, permitted or not")
        << false << box(QStringLiteral("area:a"), QRectF(10.4, 9.0, 2.0, 2.0)) << "N" << true
        << QStringLiteral("L1: area:a") << false;
}

void FieldObstaclesTest::conflictRules() {
    QFETCH(bool, passageLayer);
    QFETCH(ViaField::Obstacle, obstacle);
    QFETCH(QString, confirmedNet);
    QFETCH(bool, permitted);
    QFETCH(QString, conflict);
    QFETCH(bool, permissible);
    ViaField::Parameters parameters = rules();
    parameters.stack.confirmed_net = confirmedNet;
    // A permission is made of the layer id and the object key, so it holds for one layer only. The
    // id "l1" and the title "L1" differ, which shows which of them each result uses.
    if (permitted)
        parameters.permittedContacts.insert(QStringLiteral("l1/") + obstacle.key);
    ViaField::ObstacleIndex index;
    index.insert(obstacle);
    const ViaField::LayerCheck layer{QStringLiteral("l1"), QStringLiteral("L1"), passageLayer, 0.6};
    // The candidate's own position is far from the obstacles; the point passed to the check is the
    // one measured.
    ViaField::Candidate candidate{QStringLiteral("0:0"), QPointF(1.0, 2.0), {}, {}, {}, false};
    QCOMPARE(ViaField::checkCandidateOnLayer(candidate, QPointF(10.0, 10.0), layer, index, parameters),
             !conflict.isEmpty());
    QCOMPARE(candidate.conflict, conflict);
    QCOMPARE(candidate.conflictLayerId, conflict.isEmpty() ? QString() : QStringLiteral("l1"));
    QCOMPARE(candidate.conflictObjectKey, conflict.isEmpty() ? QString() : obstacle.key);
    QCOMPARE(candidate.permissible, permissible);
}

void FieldObstaclesTest::gatheredKindsAndOrder() {
    FieldBoard board;
    board.obstacles();
    const ViaField::Parameters parameters = board.fiveField();
    // Returns the error text of gatherObstacles, empty on success, and hands the obstacles back
    // through index.
    const auto gather = [&board, &parameters](const QString &layerId, ViaField::ObstacleIndex &index) {
        return ViaField::gatherObstacles(board.layer(layerId), board.project.layers(), board.project.viaLinks(),
                                         &board.project.componentInstances(), parameters, index);
    };
    ViaField::ObstacleIndex top, inner1, inner2, bottom;
    QCOMPARE(gather(QStringLiteral("top"), top), QString());
    QCOMPARE(gather(QStringLiteral("inner1"), inner1), QString());
    QCOMPARE(gather(QStringLiteral("inner2"), inner2), QString());
    QCOMPARE(gather(QStringLiteral("bottom"), bottom), QString());
    const QString footprint = QStringLiteral("footprint:") + makeComponentPadId(QStringLiteral("u1"), "1");
    // Contacts first (physical VIAs, traces, pads, footprint pads), then copper areas, then the NPTH holes of the
    // group; a GND plane is no obstacle, a copper void is.
    QCOMPARE(keysOf(top), QStringList({"via:via_physical_old", "trace:t_top", footprint, "hole:npth"}));
    QCOMPARE(keysOf(inner1), QStringList({"via:via_physical_old", "area:area_in1", "hole:npth"}));
    QCOMPARE(keysOf(inner2), QStringList({"via:via_physical_old", "area:void_in2", "hole:npth"}));
    QCOMPARE(keysOf(bottom), QStringList({"via:via_physical_old", "pad:pad_bottom", "hole:npth"}));

    const ViaField::Obstacle &via = top.obstacles.first();
    QVERIFY(via.hasHole && !via.isPassage);
    QCOMPARE(via.net, QStringLiteral("GND"));
    QCOMPARE(via.holeRadius, 0.15);
    QCOMPARE(via.radius, 0.3);
    // The VIA that is copper with a hole on TOP is a mere passage on this layer, so the kind of an
    // obstacle depends on the layer it is gathered for.
    QVERIFY(inner1.obstacles.first().isPassage);
    const ViaField::Obstacle &npth = top.obstacles.last();
    QVERIFY(npth.isPassage && npth.hasHole);
    QCOMPARE(npth.centre, QPointF(25.0, 25.0));
    QCOMPARE(npth.holeRadius, 0.5);
    // A bare hole takes the hole gap as its passage clearance, and the index remembers the largest
    // one it has seen.
    QCOMPARE(npth.passageClearance, parameters.holeGap);
    QCOMPARE(top.maxPassageClearance, 0.25);

    // When an area, a hole and a trace all reach the candidate, the one inserted first is reported.
    ViaField::ObstacleIndex crowded;
    crowded.insert(box(QStringLiteral("area:a"), QRectF(9.0, 9.0, 2.0, 2.0)));
    crowded.insert(hole(QStringLiteral("hole:h"), {10.0, 10.0}, 0.5, 0.5, QString(), true));
    crowded.insert(box(QStringLiteral("trace:t"), QRectF(9.0, 9.9, 2.0, 0.2)));
    ViaField::Candidate candidate{QStringLiteral("0:0"), QPointF(), {}, {}, {}, false};
    ViaField::checkCandidateOnLayer(candidate, QPointF(10.0, 10.0),
                                    {QStringLiteral("top"), QStringLiteral("TOP"), false, 0.6}, crowded, parameters);
    QCOMPARE(candidate.conflict, QStringLiteral("TOP: area:a"));
}

// Round pads and traces with round ends against the VIA's disc of copper and clearance (radius 0.5 mm): a conflict
// exactly when the shapes overlap. Painter-path intersection missed about one overlap in three hundred, some of them
// 0.1 mm deep.
void FieldObstaclesTest::conflictsAreExactForRoundCopper() {
    const ViaField::Parameters parameters = rules();
    const ViaField::LayerCheck layer{QStringLiteral("l1"), QStringLiteral("L1"), false, 0.6};
    QRandomGenerator random(109);
    int conflicts = 0;
    for (int i = 0; i < 8000; ++i) {
        const QPointF centre(random.bounded(4.0), random.bounded(4.0));
        ViaField::Obstacle obstacle;
        double gap = 0.0;
        if (i % 2) {
            const double radius = 0.05 + random.bounded(1.0);
            obstacle.path.addEllipse(centre, radius, radius);
            // Distance of the centres less both radii; below zero the shapes overlap. A pad of
            // radius 0.4 at (3, 2) gives 1.0 - 0.4 - 0.5 = 0.1, so no conflict.
            gap = QLineF(centre, QPointF(2.0, 2.0)).length() - radius - 0.5;
            obstacle.key = QStringLiteral("pad:round");
        } else {
            const QLineF axis(centre, centre + QPointF(random.bounded(3.0) - 1.5, random.bounded(3.0) - 1.5));
            const double width = 0.1 + random.bounded(0.5);
            QPainterPath line;
            line.moveTo(axis.p1());
            line.lineTo(axis.p2());
            QPainterPathStroker stroker;
            stroker.setWidth(width);
            stroker.setCapStyle(Qt::RoundCap);
            stroker.setJoinStyle(Qt::RoundJoin);
            obstacle.path = stroker.createStroke(line);
            const QPointF d = axis.p2() - axis.p1();
            // The closest point on the trace's centre line, as a fraction from 0 at its start to 1
            // at its end. Clamping keeps it on the segment; past an end, the distance to the end
            // point matches the round cap.
            const double t =
                std::clamp(QPointF::dotProduct(QPointF(2.0, 2.0) - axis.p1(), d) / QPointF::dotProduct(d, d), 0.0, 1.0);
            gap = QLineF(axis.pointAt(t), QPointF(2.0, 2.0)).length() - width / 2.0 - 0.5;
            obstacle.key = QStringLiteral("trace:round");
        }
        if (std::abs(gap) < 0.002)
            continue; // within the flattening of the curves
        obstacle.bounds = obstacle.path.boundingRect();
        ViaField::ObstacleIndex index;
        index.insert(obstacle);
        ViaField::Candidate candidate{QStringLiteral("0:0"), QPointF(), {}, {}, {}, false};
        const bool found = ViaField::checkCandidateOnLayer(candidate, QPointF(2.0, 2.0), layer, index, parameters);
        QVERIFY2(found == (gap < 0.0), qPrintable(QStringLiteral("%1 gap %2").arg(obstacle.key).arg(gap)));
        conflicts += found ? 1 : 0;
    }
    // Makes sure that enough random shapes really overlap, since the comparison above would prove
    // little if nearly all were free.
    QVERIFY(conflicts > 1000);
}

// Starts a QCoreApplication without a GUI, which is enough for painter paths. The .moc file has to
// be included because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(FieldObstaclesTest)
#include "test_vias_fieldobstacles.moc"
