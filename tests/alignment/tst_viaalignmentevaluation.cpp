/*
 * Checks how a candidate VIA alignment is judged: the parts its transform splits into, whether the
 * points spread widely enough, whether links look swapped and whether copper leaves the reference
 * canvas. Most checks are tables of worked cases. The spread and swap rules are also written here
 * as plain loops, and seeded random input compares the evaluation with them. A change to a limit
 * in either rule must therefore be made in the loop as well as in the evaluated code.
 */
#include "viaalignmentevaluation.h"
#include "viafixtures.h"

#include <QLineF>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cmath>

using namespace ViaFixtures;

namespace {

// The three strings stay empty because these tests depend on the two centres alone. The reference
// centre comes first, the target centre second.
ViaPair pair(const QPoint &reference, const QPoint &target) {
    return ViaPair{QString(), QString(), QString(), reference, target};
}

// The well-spread rule as the plain loops over all pairs and triples give it.
bool plainWellSpread(const QList<QPoint> &points) {
    // Fewer than three points can never form a triangle, so they are refused before any measuring.
    const qsizetype n = points.size();
    if (n < 3)
        return false;
    // The span is kept as a squared distance and the area as twice the triangle area, both in
    // square pixels, which makes them comparable without a square root.
    double span = 0.0, area = 0.0;
    for (qsizetype i = 0; i < n; ++i) {
        for (qsizetype j = i + 1; j < n; ++j) {
            const QPointF d = points.at(j) - points.at(i);
            span = std::max(span, d.x() * d.x() + d.y() * d.y());
            for (qsizetype k = j + 1; k < n; ++k) {
                const QPointF e = points.at(k) - points.at(i);
                // The cross product of the two edges from point i is twice the area of the
                // triangle i, j, k. Its sign depends on the turning direction, so the absolute
                // value is taken.
                area = std::max(area, std::abs(d.x() * e.y() - d.y() * e.x()));
            }
        }
    }
    // The farthest points must be more than 2 px apart, and twice the area must exceed both 1 % of
    // the squared span and 4. Legs of 100 px give a span of 20000 and an area of 10000 against a
    // limit of 200.
    return span > 4.0 && area > std::max(0.01 * span, 4.0);
}

// The cross-link rule with the plain nearest loop.
bool plainSuspicious(const QList<ViaPair> &pairs, const QTransform &relation) {
    // With a single pair there would be no other reference VIA to measure against.
    if (pairs.size() < 2)
        return false;
    int suspicious = 0;
    for (qsizetype k = 0; k < pairs.size(); ++k) {
        // The relation carries a target centre into the reference layer, where its distance to its
        // own partner is the residual.
        const QPointF mapped = QPointF(relation.map(pairs.at(k).targetCenter));
        const double residual = QLineF(mapped, QPointF(pairs.at(k).referenceCenter)).length();
        // A negative value means that no other pair has been measured yet, as a distance cannot be
        // negative.
        double nearest = -1.0;
        for (qsizetype l = 0; l < pairs.size(); ++l) {
            if (l == k)
                continue;
            const double distance = QLineF(mapped, QPointF(pairs.at(l).referenceCenter)).length();
            if (nearest < 0.0 || distance < nearest)
                nearest = distance;
        }
        // A pair counts when another reference VIA is clearly nearer than its own. A residual of
        // 100 px with a neighbour at 10 px gives 60 > 12.
        if (residual * 0.6 > nearest + 2.0)
            ++suspicious;
    }
    // One bad pair may just be misplaced; a swap spoils two, so two are needed.
    return suspicious >= 2;
}

// The 100 by 50 px size is the canvas that mapped copper is tested against.
ProjectImage referenceLayer() {
    ProjectImage reference = copperLayer(QStringLiteral("cad_top"), QStringLiteral("TOP"));
    reference.setImageWidth(100);
    reference.setImageHeight(50);
    return reference;
}

// Rounded and precise points are filled in step, so both lists have the same length and index i
// names the same vertex in each.
CADTrace trace(const QList<QPointF> &points) {
    CADTrace t;
    t.id = QStringLiteral("t");
    for (const QPointF &p : points) {
        t.points.append(p.toPoint());
        t.precise_points.append(p);
    }
    return t;
}

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name ending in _data has filled
// in.
class TestViaAlignmentEvaluation : public QObject {
    Q_OBJECT

private slots:
    void decomposition_data();
    void decomposition();
    void wellSpread_data();
    void wellSpread();
    void wellSpreadMatchesTheCubicLoop();
    void crossLinks();
    void crossLinksMatchThePlainLoop();
    void objectsOutsideTheCanvas_data();
    void objectsOutsideTheCanvas();
};

void TestViaAlignmentEvaluation::decomposition_data() {
    QTest::addColumn<QTransform>("candidate");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("rotation");
    QTest::addColumn<bool>("mirrored");
    QTest::addColumn<QPointF>("translation");
    QTest::newRow("identity") << QTransform() << true << 1.0 << 0.0 << false << QPointF(0.0, 0.0);
    // This matrix sends the x axis to (0, 2), which has length 2 and lies at 90 degrees.
    QTest::newRow("turned, scaled, shifted")
        << QTransform(0.0, 2.0, -2.0, 0.0, 5.0, -7.0) << true << 2.0 << 90.0 << false << QPointF(5.0, -7.0);
    // The x axis turns to (-1, 0), hence 180 degrees, and the negative determinant marks the
    // mirroring.
    QTest::newRow("reflection") << QTransform::fromScale(-1.0, 1.0) << true << 1.0 << 180.0 << true
                                << QPointF(0.0, 0.0);
    QTest::newRow("everything onto one point")
        << QTransform::fromScale(0.0, 0.0) << false << 0.0 << 0.0 << false << QPointF(0.0, 0.0);
}

void TestViaAlignmentEvaluation::decomposition() {
    QFETCH(QTransform, candidate);
    QFETCH(bool, valid);
    QFETCH(double, scale);
    QFETCH(double, rotation);
    QFETCH(bool, mirrored);
    QFETCH(QPointF, translation);
    const ProjectImage target = copperLayer(QStringLiteral("cad_bottom"), QStringLiteral("BOTTOM"));
    // The last three arguments are the candidate, the relation known beforehand and whether that
    // relation is known at all.
    const ViaAlignmentEvaluation evaluation =
        evaluateViaAlignment(referenceLayer(), target, {}, candidate, QTransform(), false);
    QCOMPARE(evaluation.valid, valid);
    QCOMPARE(evaluation.scale, scale);
    QCOMPARE(evaluation.rotationDegrees, rotation);
    QCOMPARE(evaluation.mirrored, mirrored);
    QCOMPARE(QPointF(evaluation.translationX, evaluation.translationY), translation);
    QCOMPARE(evaluation.mappedObjects, 0);
    // Even the valid rows are refused here: the target holds no copper, so nothing was mapped that
    // could be confirmed.
    QVERIFY(!viaAlignmentAllowsConfirmation(evaluation));
}

void TestViaAlignmentEvaluation::wellSpread_data() {
    QTest::addColumn<QList<QPoint>>("points");
    QTest::addColumn<bool>("spread");
    QTest::newRow("two") << QList<QPoint>{{0, 0}, {100, 0}} << false;
    QTest::newRow("on one line") << QList<QPoint>{{0, 0}, {50, 50}, {100, 100}, {200, 200}} << false;
    QTest::newRow("triangle of legs 100") << QList<QPoint>{{0, 0}, {100, 0}, {0, 100}} << true;
    // Twice the area must exceed 1 % of the squared span: a height above 10 px over a 1000 px base.
    QTest::newRow("nearly on one line") << QList<QPoint>{{0, 0}, {1000, 0}, {500, 10}} << false;
    QTest::newRow("just off the line") << QList<QPoint>{{0, 0}, {1000, 0}, {500, 11}} << true;
    // The longest distance squared is 5, just above the span limit of 4. The area decides: 2 does
    // not reach beyond 4.
    QTest::newRow("all within 2 px") << QList<QPoint>{{0, 0}, {2, 0}, {0, 1}} << false;
    QTest::newRow("repeated points") << QList<QPoint>{{0, 0}, {0, 0}, {100, 0}, {100, 0}, {0, 100}} << true;
}

void TestViaAlignmentEvaluation::wellSpread() {
    QFETCH(QList<QPoint>, points);
    QFETCH(bool, spread);
    QCOMPARE(viaPointsWellSpread(points), spread);
    // The plain loop is held to the same table, which makes it fit to serve as the measure for the
    // random rounds.
    QCOMPARE(plainWellSpread(points), spread);
}

void TestViaAlignmentEvaluation::wellSpreadMatchesTheCubicLoop() {
    // The fixed seed repeats the same point sets on each run, so a failing round can be
    // reproduced.
    QRandomGenerator random(77);
    for (int round = 0; round < 300; ++round) {
        QList<QPoint> points;
        // The first 200 rounds use 3 to 14 points and the last 100 use up to 122, as the loop's
        // cost grows with the cube of n.
        const int n = 3 + int(random.bounded(round < 200 ? 12 : 120));
        const int shape = round % 5;
        for (int i = 0; i < n; ++i) {
            switch (shape) {
            case 0: // scattered
                points.append(QPoint(random.bounded(-500, 500), random.bounded(-500, 500)));
                break;
            case 1: { // on a circle: every point on the hull
                const double angle = 2.0 * M_PI * i / n;
                points.append(QPoint(qRound(1000.0 * std::cos(angle)), qRound(1000.0 * std::sin(angle))));
                break;
            }
            case 2: // close to one line, near the threshold
                // Across a base near 1000 px the height must exceed about 10 px. The band is 12 px
                // tall, so either answer can come out.
                points.append(QPoint(random.bounded(0, 1000), random.bounded(-6, 7)));
                break;
            case 3: // a few repeated spots
                points.append(QPoint(random.bounded(3) * 40, random.bounded(3) * 3));
                break;
            default: // tiny cluster
                // Points on a 4 by 4 grid reach a squared span of at most 18, so the fixed limits
                // of 4 decide.
                points.append(QPoint(random.bounded(4), random.bounded(4)));
                break;
            }
        }
        QCOMPARE(viaPointsWellSpread(points), plainWellSpread(points));
    }
}

void TestViaAlignmentEvaluation::crossLinks() {
    const ProjectImage target = copperLayer(QStringLiteral("cad_bottom"), QStringLiteral("BOTTOM"));
    // Under the known relation (a shift of 100 px) two target VIAs land next to each other's partner: each
    // 100 px from its own and 10 px from the other.
    const QTransform shift = QTransform::fromTranslate(100.0, 0.0);
    const QList<ViaPair> twoSwapped{pair({0, 0}, {0, 0}), pair({110, 0}, {-90, 0}), pair({500, 500}, {400, 500})};
    QVERIFY(evaluateViaAlignment(referenceLayer(), target, twoSwapped, QTransform(), shift, true).suspiciousPairs);
    // Only the first pair is off now, as (10, 0) lands exactly on (110, 0), and one is not enough.
    const QList<ViaPair> oneOff{pair({0, 0}, {0, 0}), pair({110, 0}, {10, 0}), pair({500, 500}, {400, 500})};
    QVERIFY(!evaluateViaAlignment(referenceLayer(), target, oneOff, QTransform(), shift, true).suspiciousPairs);

    // Two pairs pointing in opposite directions, no relation known.
    const QList<ViaPair> opposite{pair({0, 0}, {0, 0}), pair({100, 10}, {-100, -8})};
    QVERIFY(
        evaluateViaAlignment(referenceLayer(), target, opposite, QTransform(), QTransform(), false).suspiciousPairs);
    const QList<ViaPair> same{pair({0, 0}, {0, 0}), pair({100, 10}, {100, 8})};
    QVERIFY(!evaluateViaAlignment(referenceLayer(), target, same, QTransform(), QTransform(), false).suspiciousPairs);
    QVERIFY(
        !evaluateViaAlignment(referenceLayer(), target, {pair({0, 0}, {500, 500})}, QTransform(), QTransform(), false)
             .suspiciousPairs);
}

void TestViaAlignmentEvaluation::crossLinksMatchThePlainLoop() {
    const ProjectImage target = copperLayer(QStringLiteral("cad_bottom"), QStringLiteral("BOTTOM"));
    QRandomGenerator random(5);
    for (int round = 0; round < 200; ++round) {
        const QTransform relation =
            QTransform().translate(random.bounded(-20, 20), random.bounded(-20, 20)).rotate(random.bounded(-3, 4));
        QList<ViaPair> pairs;
        const int n = 2 + int(random.bounded(60));
        for (int i = 0; i < n; ++i) {
            const QPoint reference(random.bounded(0, 400), random.bounded(0, 300));
            // Mostly true partners, a few swapped and some far off; many equal distances on this small grid.
            const QPoint target = (i % 9 == 4 && !pairs.isEmpty())
                                      ? pairs.last().referenceCenter
                                      : reference + QPoint(random.bounded(-6, 7), random.bounded(-6, 7));
            // Here target is the point declared above, hiding the layer of that name until the
            // loop ends. Mapping a QPoint rounds to whole pixels, so even true partners carry a
            // small error.
            pairs.append(pair(reference, relation.inverted().map(target)));
        }
        const bool expected = plainSuspicious(pairs, relation);
        const ViaAlignmentEvaluation evaluation =
            evaluateViaAlignment(referenceLayer(), target, pairs, QTransform(), relation, true);
        // Two pairs are compared one way only: what the loop flags must be flagged. The evaluation
        // may flag more, since it also judges the directions of two pairs, as crossLinks shows.
        if (n != 2)
            QCOMPARE(evaluation.suspiciousPairs, expected);
        else if (expected)
            QVERIFY(evaluation.suspiciousPairs);
    }
}

void TestViaAlignmentEvaluation::objectsOutsideTheCanvas_data() {
    QTest::addColumn<QPointF>("end");
    QTest::addColumn<int>("outside");
    QTest::newRow("half a pixel beyond") << QPointF(100.49, 25.0) << 0;
    QTest::newRow("one pixel beyond") << QPointF(101.0, 25.0) << 1;
    QTest::newRow("above the top") << QPointF(50.0, -1.0) << 1;
}

void TestViaAlignmentEvaluation::objectsOutsideTheCanvas() {
    QFETCH(QPointF, end);
    QFETCH(int, outside);
    ProjectImage target = copperLayer(QStringLiteral("cad_bottom"), QStringLiteral("BOTTOM"));
    // The end is pulled back by 0.01 px, so the rows test x = 100.48, 100.99 and 49.99 against a
    // canvas 100 px wide.
    target.setTraces({trace({QPointF(10.0, 25.0), end - QPointF(0.01, 0.0)})});
    CADPad pad;
    pad.rect = QRect(20, 20, 10, 10);
    target.setPads({pad});
    target.setVias({via(QStringLiteral("v"), QPointF(60.0, 25.0))});
    const ViaAlignmentEvaluation evaluation =
        evaluateViaAlignment(referenceLayer(), target, {}, QTransform(), QTransform(), false);
    // The trace, the pad and the VIA are one object each. The bounds below must cover the copper
    // and not just centres: a VIA at (60, 25) with radius 5 fills 55 to 65 by 20 to 30.
    QCOMPARE(evaluation.mappedObjects, 3);
    QCOMPARE(evaluation.objectsOutsideCanvas, outside);
    QVERIFY(evaluation.mappedBounds.contains(QRectF(20.0, 20.0, 10.0, 10.0)));
    QVERIFY(evaluation.mappedBounds.contains(QRectF(55.0, 20.0, 10.0, 10.0)));
    // A single object outside the canvas is enough to withhold the confirmation.
    QCOMPARE(viaAlignmentAllowsConfirmation(evaluation), outside == 0);
}

// No widget is used here, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(TestViaAlignmentEvaluation)
#include "tst_viaalignmentevaluation.moc"
