/*
 * Checks nudgeUnderlay, which starts from a CAD layer's stored shift, rotation and pivot, applies
 * one more step and returns the new values with the transform they give. The tests build their
 * layers with board() and compare the result with expected numbers or with underlayTransformFor on
 * the same layers. The result comes back in a struct of its own, so a caller making several steps
 * has to write it into the CAD layer between calls.
 */
#include "photounderlayfixtures.h"
#include "photounderlaynudge.h"
#include "photounderlaytransform.h"

#include <QtTest>

#include <cmath>

using namespace UnderlayFixture;

// One step of the replacement photo's manual adjustment: steps add up, a new pivot alone keeps the photo in place,
// and a step beyond what is allowed leaves nothing behind.
class TestPhotoUnderlayNudge : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls a _data slot to fill the table, then runs the slot of the same name once per
    // row.
    void stepsAddUp_data();
    void stepsAddUp();
    void pivotChangeKeepsThePhoto_data();
    void pivotChangeKeepsThePhoto();
    void refusedStepKeepsTheResult_data();
    void refusedStepKeepsTheResult();
};

namespace {

const QSize kCadSize(400, 300); // the largest manual shift is 75 px
// QTransform applies the last call first: a point is scaled, then rotated, then shifted, so the
// photo's origin lands at (12, -7).
const QTransform kNewSync = QTransform().translate(12, -7).rotate(2.0).scale(1.01, 1.01);

// A CAD layer drawn on crop_old with crop_new under it, and the layer list around it.
struct Board {
    QList<ProjectImage> layers;
    // The same layer as the last entry of layers. A change to one has to be written to the other
    // before the next call, as stepsAddUp does.
    ProjectImage cad;
};

Board board(double rotation = 0.0, int pivot = 0, const QPointF &offset = QPointF(), bool savedFit = false) {
    Board b;
    b.layers << cropLayer("crop_old", kCadSize) << cropLayer("crop_new", QSize(360, 280), kGroup, kNewSync);
    b.cad = cadLayer("cad", kCadSize, "crop_old");
    b.cad.setPhotoUnderlayLayerId("crop_new");
    if (savedFit) {
        // A slightly projective fit close to the synchronization.
        const QTransform fit(kNewSync.m11(), kNewSync.m12(), 2e-6, kNewSync.m21(), kNewSync.m22(), 1e-6,
                             kNewSync.dx() + 1.5, kNewSync.dy() - 0.5, 1.0);
        // Six pairs, because five give only a linear fit and would lose the perspective terms 2e-6
        // and 1e-6.
        b.cad.setPhotoUnderlayFitPoints(
            pairsThrough(fit, {{20, 20}, {340, 30}, {30, 260}, {330, 250}, {180, 15}, {190, 270}}));
    }
    b.cad.setPhotoUnderlayRotationDegrees(rotation);
    b.cad.setPhotoUnderlayRotationPivot(pivot);
    b.cad.setPhotoUnderlayOffset(offset);
    b.layers << b.cad;
    return b;
}

} // namespace

void TestPhotoUnderlayNudge::stepsAddUp_data() {
    QTest::addColumn<QList<QPointF>>("shifts");
    QTest::addColumn<QList<double>>("turns");
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<double>("rotation");
    QTest::newRow("two steps right") << QList<QPointF>{{0.25, 0}, {0.25, 0}} << QList<double>{0, 0} << QPointF(0.5, 0)
                                     << 0.0;
    // (0, -1.5) + (-0.1, 0) = (-0.1, -1.5), and 0.05 - 0.1 = -0.05 degrees. The zero shifts fill
    // up the row, because both lists are read with the same index.
    QTest::newRow("up and left, turned both ways") << QList<QPointF>{{0, -1.5}, {-0.1, 0}, {0, 0}, {0, 0}}
                                                   << QList<double>{0, 0, 0.05, -0.1} << QPointF(-0.1, -1.5) << -0.05;
}

void TestPhotoUnderlayNudge::stepsAddUp() {
    QFETCH(QList<QPointF>, shifts);
    QFETCH(QList<double>, turns);
    QFETCH(QPointF, offset);
    QFETCH(double, rotation);
    Board b = board();
    PhotoUnderlay::NudgedUnderlay nudged;
    for (qsizetype i = 0; i < shifts.size(); ++i) {
        QString error;
        QVERIFY2(PhotoUnderlay::nudgeUnderlay(b.cad, b.layers, shifts[i], turns[i], 0, &nudged, &error),
                 qPrintable(error));
        // The next step starts from these stored values; without writing them back the result
        // would hold the last step alone.
        b.cad.setPhotoUnderlayOffset(nudged.offset);
        b.cad.setPhotoUnderlayRotationDegrees(nudged.rotationDegrees);
        b.layers.last() = b.cad;
    }
    QCOMPARE(nudged.offset, offset);
    // QCOMPARE allows doubles an error relative to their size, which is none at all around 0.
    // Adding 1 makes it about 1e-12 in both rows.
    QCOMPARE(nudged.rotationDegrees + 1.0, rotation + 1.0);
    QCOMPARE(nudged.pivot, 0);
    // The transform is the one the stored values give.
    PhotoUnderlay::UnderlayTransform stored;
    QVERIFY(PhotoUnderlay::underlayTransformFor(b.cad, b.layers, &stored));
    QCOMPARE(nudged.transform, stored.transform);
}

void TestPhotoUnderlayNudge::pivotChangeKeepsThePhoto_data() {
    QTest::addColumn<double>("rotation");
    QTest::addColumn<int>("fromPivot");
    QTest::addColumn<int>("toPivot");
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<bool>("savedFit");
    // The rotation is not 0 in any row: an unturned photo looks the same around every pivot, so
    // the offset would have no reason to change.
    QTest::newRow("centre to a corner") << 5.0 << 0 << 3 << QPointF() << false;
    QTest::newRow("corner to corner on a saved perspective fit") << -4.0 << 2 << 1 << QPointF(4.25, -8.5) << true;
    QTest::newRow("corner back to the centre") << 12.0 << 4 << 0 << QPointF(-3, 1) << false;
}

void TestPhotoUnderlayNudge::pivotChangeKeepsThePhoto() {
    QFETCH(double, rotation);
    QFETCH(int, fromPivot);
    QFETCH(int, toPivot);
    QFETCH(QPointF, offset);
    QFETCH(bool, savedFit);
    const Board b = board(rotation, fromPivot, offset, savedFit);
    PhotoUnderlay::UnderlayTransform before;
    QString error;
    QVERIFY2(PhotoUnderlay::underlayTransformFor(b.cad, b.layers, &before, &error), qPrintable(error));

    PhotoUnderlay::NudgedUnderlay nudged;
    QVERIFY2(PhotoUnderlay::nudgeUnderlay(b.cad, b.layers, QPointF(), 0.0, toPivot, &nudged, &error),
             qPrintable(error));
    QCOMPARE(nudged.pivot, toPivot);
    QCOMPARE(nudged.rotationDegrees, rotation);
    QVERIFY(nudged.offset != offset);
    // The centre and the corners of crop_new, 360 by 280. Four corners fix a projective map
    // completely, so if they stay, the whole photo stays.
    for (const QPointF &p : {QPointF(180, 140), QPointF(0, 0), QPointF(360, 0), QPointF(360, 280), QPointF(0, 280)}) {
        const QPointF moved = mapProjective(nudged.transform, p) - mapProjective(before.transform, p);
        QVERIFY2(std::hypot(moved.x(), moved.y()) < 1e-9,
                 qPrintable(QStringLiteral("(%1, %2) moved by %3").arg(p.x()).arg(p.y()).arg(moved.x())));
    }
}

// Each row breaks one limit with the other inputs valid, so the error text tells which check
// refused the step. In the last row the pivots are opposite corners of the canvas, 500 px apart,
// and a turn of 15 degrees moves the photo by 2 * 500 * sin(7.5°) = 130.5 px.
void TestPhotoUnderlayNudge::refusedStepKeepsTheResult_data() {
    QTest::addColumn<double>("storedRotation");
    QTest::addColumn<int>("storedPivot");
    QTest::addColumn<QPointF>("storedOffset");
    QTest::addColumn<QPointF>("shift");
    QTest::addColumn<double>("turn");
    QTest::addColumn<int>("pivot");
    QTest::addColumn<QString>("error");
    const QString tooFar = QStringLiteral("The manual photo shift is invalid or too large.");
    const QString badTurn = QStringLiteral("The manual photo rotation or pivot is invalid.");
    // The limit is on the length: (70, 20) is 72.8 px long and allowed, (74, 20) is 76.7 px and
    // not, though neither coordinate reaches 75.
    QTest::newRow("shift beyond 75 px") << 0.0 << 0 << QPointF(70, 20) << QPointF(4, 0) << 0.0 << 0 << tooFar;
    QTest::newRow("turn beyond 15 degrees") << 14.96 << 0 << QPointF() << QPointF() << 0.05 << 0 << badTurn;
    QTest::newRow("unknown pivot") << 0.0 << 0 << QPointF() << QPointF() << 0.05 << 5 << badTurn;
    // Keeping the photo in place would need an offset of about 130 px.
    QTest::newRow("pivot across a turned photo") << 15.0 << 1 << QPointF() << QPointF() << 0.0 << 3 << tooFar;
}

void TestPhotoUnderlayNudge::refusedStepKeepsTheResult() {
    QFETCH(double, storedRotation);
    QFETCH(int, storedPivot);
    QFETCH(QPointF, storedOffset);
    QFETCH(QPointF, shift);
    QFETCH(double, turn);
    QFETCH(int, pivot);
    QFETCH(QString, error);
    const Board b = board(storedRotation, storedPivot, storedOffset);
    PhotoUnderlay::NudgedUnderlay nudged;
    // Marker values: a refused step has to replace the text and leave the offset as it was.
    nudged.offset = QPointF(-1, -1);
    QString reason = QStringLiteral("stale");
    QVERIFY(!PhotoUnderlay::nudgeUnderlay(b.cad, b.layers, shift, turn, pivot, &nudged, &reason));
    QCOMPARE(reason, error);
    QCOMPARE(nudged.offset, QPointF(-1, -1));
}

QTEST_MAIN(TestPhotoUnderlayNudge)
#include "tst_photounderlaynudge.moc"
