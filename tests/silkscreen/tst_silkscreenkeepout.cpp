/*
 * Checks the geometry that keeps silkscreen strokes away from mask openings. makeKeepout()
 * combines openings in millimetres with a clearance; violatesKeepout() tells whether a stroke
 * comes too close, and clipStrokesToKeepout() cuts away the parts that do. The interval function
 * and the opening index are also tested by themselves. Strokes are in layer pixels at 0.1 mm each,
 * so their coordinates are multiplied by 0.1 before they are compared with millimetres.
 */
#include "silkscreenfixtures.h"
#include "silkscreenkeepout.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace Silkscreen;
using silkfixtures::circleMm;
using silkfixtures::rectMm;
using silkfixtures::silkLayer;
using silkfixtures::strokeMm;

class SilkscreenKeepoutTest : public QObject {
    Q_OBJECT

private slots:
    void distanceFromRoundOpening_data();
    void distanceFromRoundOpening();
    void clearanceIsSanitized();
    void strokeAcrossRectangleSplitsAtGrownOpening();
    void strokeInsideVanishesAndShortPiecesDrop();
    void strokesOutsideStayUnchangedInOrder();
    void outsideIntervalsOfASegment();
    void indexGivesThePlainScansAnswer();
};

void SilkscreenKeepoutTest::distanceFromRoundOpening_data() {
    QTest::addColumn<double>("gap");
    QTest::addColumn<double>("clearance");
    QTest::addColumn<bool>("violates");
    // Width 0.15: half the ink (0.075) plus the clearance (0.15) must fit into the gap to the opening's edge.
    QTest::newRow("0.2 mm") << 0.2 << 0.15 << true;
    // The need is 0.075 + 0.15 = 0.225 mm: more than 0.2, less than 0.3. Without clearance only
    // 0.075 mm is needed.
    QTest::newRow("0.3 mm") << 0.3 << 0.15 << false;
    QTest::newRow("0.2 mm, no clearance") << 0.2 << 0.0 << false;
    QTest::newRow("0.2 mm, negative clearance acts as 0") << 0.2 << -1.0 << false;
    QTest::newRow("0.2 mm, NaN clearance acts as 0.15") << 0.2 << qQNaN() << true;
}

void SilkscreenKeepoutTest::distanceFromRoundOpening() {
    QFETCH(double, gap);
    QFETCH(double, clearance);
    QFETCH(bool, violates);
    const ProjectImage layer = silkLayer();
    const Keepout keepout = makeKeepout({circleMm(QPointF(20, 20), 1.0)}, clearance);
    // The stroke passes above the circle, nearest at x = 20: a gap of 0.2 gives y = 18.8.
    const double y = 20.0 - 1.0 - gap;
    const CADTrace stroke = strokeMm(layer, QStringLiteral("s"), {QPointF(10, y), QPointF(30, y)});
    QCOMPARE(violatesKeepout(keepout, layer, {stroke}), violates);
    // A stroke of one point is never checked nor clipped.
    CADTrace single = strokeMm(layer, QStringLiteral("p"), {QPointF(20, 20)});
    // The point lies at the centre of the opening, so only its being a single point can spare it.
    QVERIFY(!violatesKeepout(keepout, layer, {single}));
    QCOMPARE(clipStrokesToKeepout(keepout, layer, {single}), QList<CADTrace>{single});
}

// An infinite value falls back to 0.15, a negative one becomes 0, and a usable one is kept.
void SilkscreenKeepoutTest::clearanceIsSanitized() {
    QCOMPARE(makeKeepout({}, qInf()).clearanceMm, 0.15);
    QCOMPARE(makeKeepout({}, -0.5).clearanceMm, 0.0);
    QCOMPARE(makeKeepout({}, 0.3).clearanceMm, 0.3);
}

void SilkscreenKeepoutTest::strokeAcrossRectangleSplitsAtGrownOpening() {
    const ProjectImage layer = silkLayer();
    const Keepout keepout = makeKeepout({rectMm(QRectF(10, 10, 2, 2))}, 0.15);
    CADTrace stroke =
        strokeMm(layer, QStringLiteral("line"), {QPointF(5, 11), QPointF(17, 11)}, 0.15, QStringLiteral("logo"));
    stroke.corner_style = QStringLiteral("ROUNDED");
    stroke.corner_control_points = {QPoint(1, 1)};
    const QList<CADTrace> clipped = clipStrokesToKeepout(keepout, layer, {stroke});
    QCOMPARE(clipped.size(), 2);
    // Half the width, the clearance and a small extra of 0.005 add up to 0.23 mm, so the cuts fall
    // at 9.77 and 12.23 mm. The extra keeps the cut ends just beyond the limit, so the pieces pass
    // the check at the end.
    const double g = 0.075 + 0.15 + 0.005;
    const double ends[2][2] = {{5.0, 10.0 - g}, {12.0 + g, 17.0}};
    for (int k = 0; k < 2; ++k) {
        const CADTrace &piece = clipped.at(k);
        QCOMPARE(piece.id, QStringLiteral("line_clear_%1").arg(k));
        QCOMPARE(piece.comment, QStringLiteral("logo"));
        // Corner data describes the uncut stroke, so the straight pieces start without it; width
        // and comment carry over.
        QCOMPARE(piece.corner_style, QStringLiteral("SHARP"));
        QVERIFY(piece.corner_control_points.isEmpty());
        QCOMPARE(piece.placement_offset_px, QPointF(0, 0));
        QCOMPARE(piece.width_mm, 0.15);
        QCOMPARE(piece.precise_points.size(), 2);
        QCOMPARE(piece.points.size(), 2);
        QVERIFY(qAbs(piece.precise_points.at(0).x() * 0.1 - ends[k][0]) < 1e-3);
        QVERIFY(qAbs(piece.precise_points.at(1).x() * 0.1 - ends[k][1]) < 1e-3);
    }
    QVERIFY(!violatesKeepout(keepout, layer, clipped));
}

void SilkscreenKeepoutTest::strokeInsideVanishesAndShortPiecesDrop() {
    const ProjectImage layer = silkLayer();
    const Keepout keepout = makeKeepout({rectMm(QRectF(10, 10, 2, 2))}, 0.15);
    const CADTrace inside = strokeMm(layer, QStringLiteral("in"), {QPointF(10.5, 11), QPointF(11.5, 11)});
    QVERIFY(clipStrokesToKeepout(keepout, layer, {inside}).isEmpty());
    // 0.005 mm of the stroke lie outside the grown opening on the left: that piece is dropped.
    const double g = 0.075 + 0.15 + 0.005;
    const CADTrace shortLeft = strokeMm(layer, QStringLiteral("s"), {QPointF(10.0 - g - 0.005, 11), QPointF(17, 11)});
    const QList<CADTrace> clipped = clipStrokesToKeepout(keepout, layer, {shortLeft});
    QCOMPARE(clipped.size(), 1);
    // Numbers go to kept pieces only, so the right-hand piece gets 0 although it was the second.
    QCOMPARE(clipped.first().id, QStringLiteral("s_clear_0"));
    QVERIFY(clipped.first().precise_points.first().x() * 0.1 > 12.0);
}

void SilkscreenKeepoutTest::strokesOutsideStayUnchangedInOrder() {
    const ProjectImage layer = silkLayer();
    const Keepout keepout = makeKeepout({rectMm(QRectF(10, 10, 2, 2))}, 0.15);
    CADTrace far = strokeMm(layer, QStringLiteral("far"), {QPointF(30, 30), QPointF(40, 30), QPointF(40, 40)});
    // The offset must survive: a stroke that needs no cut is returned whole, unlike one rebuilt
    // from pieces.
    far.placement_offset_px = QPointF(3, 4);
    const CADTrace near = strokeMm(layer, QStringLiteral("near"), {QPointF(5, 11), QPointF(17, 11)});
    const CADTrace far2 = strokeMm(layer, QStringLiteral("far2"), {QPointF(50, 50), QPointF(60, 50)});
    const QList<CADTrace> clipped = clipStrokesToKeepout(keepout, layer, {far, near, far2});
    QCOMPARE(clipped.size(), 4);
    QCOMPARE(clipped.at(0), far);
    QCOMPARE(clipped.at(1).id, QStringLiteral("near_clear_0"));
    QCOMPARE(clipped.at(2).id, QStringLiteral("near_clear_1"));
    QCOMPARE(clipped.at(3), far2);
    // A placement offset moves the stroke onto the opening.
    CADTrace moved = far2;
    // The line from 500 to 600 at y = 500 pixels moves to 50 to 150 at y = 110, that is 5 to 15 mm
    // at 11 mm, across the opening. Checking the points without the offset would miss it.
    moved.placement_offset_px = QPointF(-450, -390);
    QVERIFY(violatesKeepout(keepout, layer, {moved}));
}

void SilkscreenKeepoutTest::outsideIntervalsOfASegment() {
    const QPainterPath square = rectMm(QRectF(2, -1, 2, 2));
    // Intervals are fractions of the segment: the square spans x = 2 to 4 on a length of 10, so
    // the outside parts are 0 to 0.2 and 0.4 to 1.
    const auto across = outsideIntervals(QPointF(0, 0), QPointF(10, 0), square);
    QCOMPARE(across.size(), 2);
    QVERIFY(qAbs(across.at(0).second - 0.2) < 1e-12);
    QVERIFY(qAbs(across.at(1).first - 0.4) < 1e-12);
    QCOMPARE(across.at(1).second, 1.0);
    QVERIFY(outsideIntervals(QPointF(2.5, 0), QPointF(3.5, 0), square).isEmpty());
    const auto clear = outsideIntervals(QPointF(0, 5), QPointF(10, 5), square);
    QCOMPARE(clear.size(), 1);
    QCOMPARE(clear.first(), qMakePair(0.0, 1.0));
}

void SilkscreenKeepoutTest::indexGivesThePlainScansAnswer() {
    // The fixed seed gives the same openings and boxes on each run, so a failure can be repeated.
    QRandomGenerator random(43);
    QList<QPainterPath> openings;
    for (int i = 0; i < 600; ++i) {
        const QPointF centre(random.bounded(100.0), random.bounded(80.0));
        openings.append(i % 3 ? circleMm(centre, 0.2 + random.bounded(1.0))
                              : rectMm(QRectF(centre, QSizeF(0.3 + random.bounded(2.0), 0.3 + random.bounded(2.0)))));
    }
    openings.append(rectMm(QRectF(-5, -5, 120, 1))); // long and thin: spans many cells
    const Keepout keepout = makeKeepout(openings, 0.15);
    for (int q = 0; q < 300; ++q) {
        const QRectF box(random.bounded(130.0) - 15.0, random.bounded(110.0) - 15.0, random.bounded(10.0),
                         random.bounded(10.0));
        QList<int> plain;
        for (int i = 0; i < openings.size(); ++i)
            if (openings.at(i).boundingRect().intersects(box))
                plain.append(i);
        // The index must return each match once and in ascending order, as the plain scan does; an
        // opening spread over many cells must not appear twice.
        QCOMPARE(keepout.openingsNear(box), plain);
    }
}

// Path geometry needs no window system, so a main without a GUI application is enough.
QTEST_GUILESS_MAIN(SilkscreenKeepoutTest)
#include "tst_silkscreenkeepout.moc"
