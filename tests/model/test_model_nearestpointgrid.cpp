/*
 * Compares NearestPointGrid with a plain search over all points. The grid does not name the
 * nearest point itself: it returns candidate indices, and the caller measures those and picks one.
 * Both loops here use the same distance formula and the same strict comparison, so their answers
 * must agree to the index, even among points at equal distance. Random layouts cover the usual
 * work, and short hand-made lists cover empty, excluded, identical and non-finite points.
 */
#include "nearestpointgrid.h"

#include <QLineF>
#include <QRandomGenerator>
#include <QtTest>

#include <limits>

namespace {

// The answer of the plain loop: the first point with the smallest distance, or -1.
int plainNearest(const QList<QPointF> &points, const QPointF &query, int excluded) {
    int best = -1;
    double bestDistance = 0.0;
    for (int i = 0; i < points.size(); ++i) {
        if (i == excluded)
            continue;
        const double distance = QLineF(points.at(i), query).length() * 0.0254;
        // The strict comparison keeps the earlier index on a tie. With <= the last of several
        // equal points would win instead.
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// The same loop over the grid's candidates only.
int gridNearest(const NearestPointGrid &grid, const QList<QPointF> &points, const QPointF &query, int excluded) {
    int best = -1;
    double bestDistance = 0.0;
    // The excluded index is left to the grid, as this loop does not filter it. Candidates must
    // also come in ascending order, or a tie could go to a later index than in the plain loop.
    for (int i : grid.nearestCandidates(query, excluded)) {
        const double distance = QLineF(points.at(i), query).length() * 0.0254;
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace

class TestNearestPointGrid : public QObject {
    Q_OBJECT

private slots:
    void answersAsThePlainLoop_data();
    void answersAsThePlainLoop();
    void smallAndOddLists();
};

void TestNearestPointGrid::answersAsThePlainLoop_data() {
    QTest::addColumn<int>("layout");
    QTest::newRow("scattered") << 0;
    QTest::newRow("on a coarse lattice: many ties") << 1;
    QTest::newRow("a dense cluster and a few far away") << 2;
    QTest::newRow("large coordinates") << 3;
}

void TestNearestPointGrid::answersAsThePlainLoop() {
    QFETCH(int, layout);
    // A fixed seed for each layout makes a failing query come up again on the next run.
    QRandomGenerator random(11 + layout);
    QList<QPointF> points;
    for (int i = 0; i < 3000; ++i) {
        switch (layout) {
        case 0:
            points.append(QPointF(random.generateDouble() * 5000.0, random.generateDouble() * 3000.0));
            break;
        case 1:
            // The lattice has 40 * 30 = 1200 places for 3000 points, so many points coincide and
            // the choice among equals is tested constantly.
            points.append(QPointF(random.bounded(40) * 25.0, random.bounded(30) * 25.0));
            break;
        case 2:
            // One point in 100 is far away, which makes 30 outliers around 2970 points packed into
            // a 10 by 10 square. The extent of the whole set then says little about how densely
            // the points lie.
            points.append(i % 100 == 0 ? QPointF(random.generateDouble() * 1e6, -random.generateDouble() * 1e6)
                                       : QPointF(random.generateDouble() * 10.0, random.generateDouble() * 10.0));
            break;
        default:
            points.append(QPointF(1e9 + random.generateDouble() * 1e4, -2e9 + random.generateDouble() * 1e4));
            break;
        }
    }
    const NearestPointGrid grid(points);
    for (int q = 0; q < 2000; ++q) {
        // A quarter of the queries hit a point exactly. The others also reach beyond the points:
        // for the scattered layout x runs from -1000 to 7000 while the points stop at 5000.
        QPointF query;
        if (q % 4 == 0)
            query = points.at(random.bounded(int(points.size()))); // exactly on a point
        else if (layout == 1)
            query = QPointF(random.bounded(-4, 84) * 12.5, random.bounded(-4, 64) * 12.5); // midway between points
        else if (layout == 3)
            query = QPointF(1e9 + random.generateDouble() * 2e4 - 5e3, -2e9 + random.generateDouble() * 2e4 - 5e3);
        else
            query = QPointF(random.generateDouble() * 8000.0 - 1000.0, random.generateDouble() * 6000.0 - 1000.0);
        // Every third query leaves out one random point; -1 matches no index and so excludes
        // nothing.
        const int excluded = q % 3 == 0 ? int(random.bounded(int(points.size()))) : -1;
        QCOMPARE(gridNearest(grid, points, query, excluded), plainNearest(points, query, excluded));
    }
}

void TestNearestPointGrid::smallAndOddLists() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QVERIFY(NearestPointGrid({}).nearestCandidates(QPointF(1.0, 1.0)).isEmpty());
    QVERIFY(NearestPointGrid({QPointF(1.0, 1.0)}).nearestCandidates(QPointF(1.0, 1.0), 0).isEmpty());
    QCOMPARE(NearestPointGrid({QPointF(5.0, 5.0)}).nearestCandidates(QPointF(-1e6, 1e6)), QList<int>{0});
    // Identical points are all candidates: the caller's loop picks the first.
    const NearestPointGrid twins({QPointF(2.0, 2.0), QPointF(9.0, 9.0), QPointF(2.0, 2.0)});
    QCOMPARE(twins.nearestCandidates(QPointF(2.0, 2.1)), QList<int>({0, 2}));
    // A point or query that is not finite: every point, as the plain loop meets them.
    QCOMPARE(twins.nearestCandidates(QPointF(nan, 0.0), 1), QList<int>({0, 2}));
    // One NaN point makes the grid return the full list even for a query that lies exactly on
    // point 2. The list passed in is a temporary that is gone before the query, so the grid must
    // not refer back to it.
    const NearestPointGrid withNan({QPointF(0.0, 0.0), QPointF(nan, 1.0), QPointF(3.0, 3.0)});
    QCOMPARE(withNan.nearestCandidates(QPointF(3.0, 3.0)), QList<int>({0, 1, 2}));
}

QTEST_GUILESS_MAIN(TestNearestPointGrid)
#include "test_model_nearestpointgrid.moc"
