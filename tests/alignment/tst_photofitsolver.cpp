/*
 * Tests a solver that fits a transform from photo coordinates to CAD coordinates using matched
 * point pairs. Most tests push photo points through a known transform to build the pairs, run the
 * solver, and compare the outcome with that transform or with hand-worked numbers. Refusals are
 * checked against exact message texts, and several also check that a pre-filled result record
 * keeps its values. The numeric steps behind the fit, such as normalization, elimination and
 * deviations, are also tested directly, as is the final comparison of a fit with a synchronization
 * transform. Table-driven tests get their rows from a matching function that ends in _data.
 */
#include "photofitsolver.h"

#include <QTest>

#include <cmath>
#include <limits>

using PhotoUnderlay::FitPair;
namespace Fit = PhotoUnderlay::Fit;

namespace {

// Uses Qt's row-vector layout: m31 and m32 translate, while m13 and m23 make the divisor w vary
// with position. There is no guard for w = 0, so callers must choose points off the vanishing
// line. With kHomography, (1000, 0) gives 1120 and 40 over w = 1.1, about (1018.18, 36.36).
QPointF mapProjective(const QTransform &t, const QPointF &p) {
    const double w = t.m13() * p.x() + t.m23() * p.y() + t.m33();
    return QPointF((t.m11() * p.x() + t.m21() * p.y() + t.m31()) / w,
                   (t.m12() * p.x() + t.m22() * p.y() + t.m32()) / w);
}

// Builds noise-free pairs, keeping the order of the points, so a solver of the right model can
// recover t up to rounding. An identity transform makes the CAD side equal to the photo side.
QList<FitPair> pairsThrough(const QTransform &t, const QList<QPointF> &photoPoints) {
    QList<FitPair> pairs;
    for (const QPointF &p : photoPoints) {
        const QPointF c = mapProjective(t, p);
        pairs.append(FitPair{p.x(), p.y(), c.x(), c.y()});
    }
    return pairs;
}

// Coefficients compared after scaling both to m33 = 1.
void compareProjective(const QTransform &actual, const QTransform &expected, double tolerance) {
    const double a[9] = {actual.m11(), actual.m12(), actual.m13(), actual.m21(), actual.m22(),
                         actual.m23(), actual.m31(), actual.m32(), actual.m33()};
    const double e[9] = {expected.m11(), expected.m12(), expected.m13(), expected.m21(), expected.m22(),
                         expected.m23(), expected.m31(), expected.m32(), expected.m33()};
    // A projective matrix is only defined up to a common factor, hence the division by the last
    // coefficient, which must not be zero. The tolerance is absolute for coefficients up to 1 and
    // relative above: 1e-9 allows 2e-8 on a translation of 20.
    for (int i = 0; i < 9; ++i) {
        const double difference = a[i] / a[8] - e[i] / e[8];
        // On failure QVERIFY2 returns from this helper only. The calling test is marked as failed
        // but carries on with its next statement.
        QVERIFY2(std::abs(difference) <= tolerance * std::max(1.0, std::abs(e[i] / e[8])),
                 qPrintable(QString("coefficient %1: %2 vs %3").arg(i).arg(a[i] / a[8], 0, 'g', 17).arg(e[i] / e[8])));
    }
}

// The four corners of a 1000 by 800 board come first, so mid(0, 4) is still a well-spread set. The
// last two points are midpoints of the top and bottom edges.
const QList<QPointF> kRectangleSix{{0, 0}, {1000, 0}, {0, 800}, {1000, 800}, {500, 0}, {500, 800}};
// Four points near the corners, then one near the middle. Tests slice off the first three or four,
// so the order matters.
const QList<QPointF> kSpreadFive{{40, 30}, {960, 60}, {70, 770}, {930, 740}, {480, 410}};
// Over the 1000 by 800 board the divisor runs from 1 to 1 + 0.1 + 0.04 = 1.14, so it never reaches
// zero at the points used here.
const QTransform kHomography(1.1, 0.05, 1e-4, -0.03, 0.95, 5e-5, 20.0, -10.0, 1.0);

// These texts are compared literally with the solver's output, so a change of wording there has to
// be made here too.
const QString kTooFew = "At least four photo/CAD point pairs are required.";
const QString kCollapsed = "Anchor coordinates are invalid or collapse to one point.";
const QString kDegenerate = "Anchor geometry is degenerate; spread points across the board.";

// Values that no real fit in these tests would give, so a refused call that writes to the record
// shows up in verifyUntouched.
Fit::Result sentinelResult() {
    Fit::Result result;
    result.transform = QTransform::fromTranslate(7, 7);
    result.deviations = {42.0};
    result.rmsDeviation = 42.0;
    result.maxDeviation = 42.0;
    return result;
}

void verifyUntouched(const Fit::Result &result) {
    QCOMPARE(result.transform, QTransform::fromTranslate(7, 7));
    QCOMPARE(result.deviations, QList<double>{42.0});
    QCOMPARE(result.rmsDeviation, 42.0);
}

} // namespace

// Qt Test runs the private slots as test functions. Before a slot runs, its partner with the _data
// suffix fills the table, and the slot is then called once per row. A new test must be declared
// here to be run.
class PhotoFitSolverTest : public QObject {
    Q_OBJECT

private slots:
    void refusedPairSets_data();
    void refusedPairSets();
    void resultRecordIsRequired();
    void exactSimilarityIsReproducedByAffineFit();
    void fivePairsAffineSixProjective();
    void exactHomographyIsReproduced();
    void sixtyFourPairsAreTheMost();
    void normalization();
    void deviations();
    void elimination_data();
    void elimination();
    void spread_data();
    void spread();
    void orientation();
    void checks_data();
    void checks();
};

// Sets of four or five pairs and sets of six or more take different routes through solveFit, so
// several kinds of bad input appear once with four pairs and once with six.
void PhotoFitSolverTest::refusedPairSets_data() {
    QTest::addColumn<QList<FitPair>>("pairs");
    QTest::addColumn<QString>("message");

    QTest::newRow("none") << QList<FitPair>() << kTooFew;
    QTest::newRow("three") << pairsThrough(QTransform(), kSpreadFive.mid(0, 3)) << kTooFew;

    QList<FitPair> sameCad = pairsThrough(QTransform(), kSpreadFive.mid(0, 4));
    for (FitPair &pair : sameCad)
        pair.cadX = 12.0, pair.cadY = 34.0;
    QTest::newRow("CAD points coincide") << sameCad << kCollapsed;

    QList<FitPair> sameCadSix = pairsThrough(QTransform(), kRectangleSix);
    for (FitPair &pair : sameCadSix)
        pair.cadX = 12.0, pair.cadY = 34.0;
    QTest::newRow("CAD points coincide, projective") << sameCadSix << kCollapsed;

    // The bad value sits in the third pair here and in the last pair of the NaN row, so looking at
    // the first pair alone would not find it.
    QList<FitPair> infinite = pairsThrough(QTransform(), kSpreadFive.mid(0, 4));
    infinite[2].photoX = std::numeric_limits<double>::infinity();
    QTest::newRow("infinite photo coordinate") << infinite << kCollapsed;

    QList<FitPair> notANumber = pairsThrough(QTransform(), kRectangleSix);
    notANumber[5].cadY = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("NaN CAD coordinate") << notANumber << kCollapsed;

    // All points satisfy y = x / 2. They are distinct and finite, so they pass the collapse check
    // and must be refused for their geometry.
    const QList<QPointF> line{{0, 0}, {100, 50}, {200, 100}, {300, 150}};
    QTest::newRow("photo points on one line") << pairsThrough(QTransform::fromScale(2, 2), line) << kDegenerate;
    const QList<QPointF> lineSix{{0, 0}, {100, 50}, {200, 100}, {300, 150}, {400, 200}, {500, 250}};
    QTest::newRow("six photo points on one line") << pairsThrough(QTransform(), lineSix) << kDegenerate;

    // One pair above the limit: seven full rows of nine make 63, plus two in an eighth row. The
    // points are distinct and well spread, which leaves the count as the only ground for refusal.
    QList<FitPair> tooMany;
    for (int i = 0; i < 65; ++i)
        tooMany.append(FitPair{double(i % 9) * 100, double(i / 9) * 100, double(i % 9) * 100, double(i / 9) * 100});
    QTest::newRow("sixty-five") << tooMany << "At most 64 photo/CAD point pairs can be fitted.";
}

void PhotoFitSolverTest::refusedPairSets() {
    QFETCH(QList<FitPair>, pairs);
    QFETCH(QString, message);

    Fit::Result result = sentinelResult();
    // The stale text proves that the solver replaces the message instead of leaving the old one in
    // place.
    QString error = "stale";
    QVERIFY(!Fit::solveFit(pairs, &result, &error));
    QCOMPARE(error, message);
    verifyUntouched(result);

    // The projective solver refuses the same sets with the same texts; the error text is optional.
    error = "stale";
    QVERIFY(!Fit::solvePerspective(pairs, &result, &error));
    QCOMPARE(error, message);
    verifyUntouched(result);
    QVERIFY(!Fit::solveFit(pairs, &result));
}

void PhotoFitSolverTest::resultRecordIsRequired() {
    const QList<FitPair> pairs = pairsThrough(QTransform(), kRectangleSix);
    QString error;
    QVERIFY(!Fit::solvePerspective(pairs, nullptr, &error));
    QCOMPARE(error, QString("A fit result is required."));
    QVERIFY(!Fit::solveFit(pairs, nullptr, &error));
    QCOMPARE(error, QString("A fit result is required."));
    // The affine fit reports a missing record with the pair-count message.
    QVERIFY(!Fit::solveFit(pairs.mid(0, 4), nullptr, &error));
    QCOMPARE(error, kTooFew);
}

void PhotoFitSolverTest::exactSimilarityIsReproducedByAffineFit() {
    // Qt applies the left factor first, so points are scaled and then moved: (100, 100) becomes
    // (200, 200) and then (210, 205).
    const QTransform truth = QTransform::fromScale(2, 2) * QTransform::fromTranslate(10, 5);
    const QList<FitPair> pairs = pairsThrough(truth, {{100, 100}, {900, 120}, {850, 700}, {130, 650}});
    Fit::Result result;
    QString error = "stale";
    QVERIFY(Fit::solveFit(pairs, &result, &error));
    // A successful fit must also clear an earlier message.
    QVERIFY(error.isEmpty());
    compareProjective(result.transform, truth, 1e-9);
    // QCOMPARE on doubles is fuzzy in relation to the smaller value, so against 0.0 only an exact
    // zero passes. The perspective terms must really be zero, not merely tiny.
    QCOMPARE(result.transform.m13(), 0.0);
    QCOMPARE(result.transform.m23(), 0.0);
    QCOMPARE(result.deviations.size(), 4);
    for (double deviation : result.deviations)
        QVERIFY(deviation < 1e-9);
    QVERIFY(result.rmsDeviation < 1e-9);
    QVERIFY(result.maxDeviation < 1e-9);
}

// Pins the switch between models: five pairs give an affine map, six give a projective one. Both
// sets come from the same homography, so the affine fit must leave a residue while the projective
// fit must not.
void PhotoFitSolverTest::fivePairsAffineSixProjective() {
    const QList<QPointF> six = kSpreadFive + QList<QPointF>{{500, 90}};
    Fit::Result affine;
    QVERIFY(Fit::solveFit(pairsThrough(kHomography, six.mid(0, 5)), &affine));
    QCOMPARE(affine.transform.m13(), 0.0);
    QCOMPARE(affine.transform.m23(), 0.0);
    QVERIFY(affine.maxDeviation > 0.01); // an affine map cannot follow the perspective exactly

    Fit::Result projective;
    QVERIFY(Fit::solveFit(pairsThrough(kHomography, six), &projective));
    QVERIFY(projective.transform.m13() != 0.0);
    QVERIFY(projective.maxDeviation < 1e-9);

    // A general affine map (shear included) is reproduced from five pairs.
    const QTransform shear(1.3, 0.2, -0.4, 0.9, 15.0, -40.0);
    Fit::Result sheared;
    QVERIFY(Fit::solveFit(pairsThrough(shear, kSpreadFive), &sheared));
    compareProjective(sheared.transform, shear, 1e-9);
}

void PhotoFitSolverTest::exactHomographyIsReproduced() {
    const QList<FitPair> pairs = pairsThrough(kHomography, kRectangleSix);
    Fit::Result viaFit;
    Fit::Result direct;
    QVERIFY(Fit::solveFit(pairs, &viaFit));
    QVERIFY(Fit::solvePerspective(pairs, &direct));
    // With six pairs solveFit must give exactly the matrix of solvePerspective, not just a close
    // one.
    QCOMPARE(viaFit.transform, direct.transform);
    compareProjective(direct.transform, kHomography, 1e-9);
    QCOMPARE(direct.deviations.size(), 6);
    QVERIFY(direct.maxDeviation < 1e-9);

    // The perspective solver also takes four pairs: exactly determined.
    Fit::Result four;
    // Each pair yields two equations and a homography has eight free coefficients once m33 is
    // fixed, so four pairs are just enough. solveFit would treat the same four pairs as affine.
    QVERIFY(Fit::solvePerspective(pairs.mid(0, 4), &four));
    compareProjective(four.transform, kHomography, 1e-9);
}

void PhotoFitSolverTest::sixtyFourPairsAreTheMost() {
    QList<QPointF> grid;
    // An 8 by 8 grid reaching from (5, 3) to (915, 773), exactly at the accepted maximum. The
    // refused table holds the neighbouring case of 65.
    for (int i = 0; i < 64; ++i)
        grid.append(QPointF((i % 8) * 130.0 + 5.0, (i / 8) * 110.0 + 3.0));
    Fit::Result result;
    QString error;
    QVERIFY2(Fit::solveFit(pairsThrough(kHomography, grid), &result, &error), qPrintable(error));
    QCOMPARE(result.deviations.size(), 64);
    compareProjective(result.transform, kHomography, 1e-9);
}

void PhotoFitSolverTest::normalization() {
    // The photo side is a 4 by 4 square. On the CAD side three points coincide and one differs by
    // 2 in y, which is still enough to count as spread.
    const QList<FitPair> pairs{{0, 0, 10, 10}, {4, 0, 10, 10}, {4, 4, 10, 10}, {0, 4, 10, 12}};
    QPointF centroid;
    double scale = 0.0;
    QVERIFY(Fit::normalizeAnchors(pairs, Fit::AnchorSide::Photo, &centroid, &scale));
    QCOMPARE(centroid, QPointF(2, 2));
    // Every corner lies sqrt(8) from the centre: scale sqrt(2) / sqrt(8) = 0.5.
    QCOMPARE(scale, 0.5);

    QVERIFY(Fit::normalizeAnchors(pairs, Fit::AnchorSide::Cad, &centroid, &scale));
    // The mean of 10, 10, 10 and 12 is 10.5, so the repeated points each count.
    QCOMPARE(centroid, QPointF(10, 10.5));

    QList<FitPair> collapsed = pairs;
    // Moving the last point makes all four CAD points equal, so there is no distance left to
    // derive a scale from.
    collapsed[3].cadY = 10.0;
    QVERIFY(!Fit::normalizeAnchors(collapsed, Fit::AnchorSide::Cad, &centroid, &scale));
    QVERIFY(!Fit::normalizeAnchors({}, Fit::AnchorSide::Photo, &centroid, &scale));
    collapsed[0].photoY = std::numeric_limits<double>::quiet_NaN();
    QVERIFY(!Fit::normalizeAnchors(collapsed, Fit::AnchorSide::Photo, &centroid, &scale));
}

void PhotoFitSolverTest::deviations() {
    // Under the identity the first three pairs are each off by (3, 4), a distance of 5, and the
    // last matches. The squares sum to 75 over four pairs, giving an rms of about 4.33.
    const QList<FitPair> pairs{{0, 0, 3, 4}, {10, 0, 13, 4}, {0, 10, 3, 14}, {10, 10, 10, 10}};
    Fit::Result result;
    QVERIFY(Fit::computeDeviations(pairs, QTransform(), &result));
    QCOMPARE(result.deviations, (QList<double>{5.0, 5.0, 5.0, 0.0}));
    QCOMPARE(result.rmsDeviation, std::sqrt(75.0 / 4.0));
    QCOMPARE(result.maxDeviation, 5.0);
    QCOMPARE(result.transform, QTransform());

    result = sentinelResult();
    // The determinant is 1 * 4 - 2 * 2 = 0. Each point would still map to finite coordinates, so
    // the refusal has to come from the matrix itself.
    QVERIFY(!Fit::computeDeviations(pairs, QTransform(1, 2, 2, 4, 0, 0), &result));
    verifyUntouched(result);
    // A point on the vanishing line maps to infinity.
    const QTransform vanishing(1, 0, 0.1, 0, 1, 0, 0, 0, 1);
    QVERIFY(!Fit::computeDeviations({{-10, 0, 0, 0}}, vanishing, &result));
    verifyUntouched(result);
}

// Each matrix is stored row by row with the right side as the last column, so n unknowns take n *
// (n + 1) numbers. The first row reads 2y = 4 and 3x + y = 5, and its zero pivot forces a swap
// before giving x = 1, y = 2.
void PhotoFitSolverTest::elimination_data() {
    QTest::addColumn<QList<double>>("matrix");
    QTest::addColumn<bool>("solved");
    QTest::addColumn<QList<double>>("solution");
    QTest::newRow("needs a row swap") << QList<double>{0, 2, 4, 3, 1, 5} << true << QList<double>{1, 2};
    // The smallest pivot still accepted is 1e-10 itself; the next row, with 9e-11, falls below it
    // and is refused.
    QTest::newRow("pivot exactly 1e-10") << QList<double>{1e-10, 0, 1e-10, 0, 1, 3} << true << QList<double>{1, 3};
    QTest::newRow("pivot below 1e-10") << QList<double>{9e-11, 0, 1, 0, 1, 3} << false << QList<double>();
    QTest::newRow("singular") << QList<double>{1, 2, 3, 2, 4, 6} << false << QList<double>();
    // A NaN compares false with every limit, so a plain less-than test on the pivot would let it
    // through.
    QTest::newRow("NaN pivot") << QList<double>{qQNaN(), 0, 1, 0, 1, 1} << false << QList<double>();
    // Both pivots are fine here, so the solution must also be checked for finite values.
    QTest::newRow("infinite right side") << QList<double>{1, 0, qInf(), 0, 1, 1} << false << QList<double>();
    QTest::newRow("three unknowns") << QList<double>{2, 1, -1, 8, -3, -1, 2, -11, -2, 1, 2, -3} << true
                                    << QList<double>{2, 3, -1};
}

void PhotoFitSolverTest::elimination() {
    QFETCH(QList<double>, matrix);
    QFETCH(bool, solved);
    QFETCH(QList<double>, solution);
    // Twelve numbers mean three rows of four; the other tables hold six, two rows of three.
    const int size = matrix.size() == 12 ? 3 : 2;
    QList<double> actual;
    QCOMPARE(Fit::solveByElimination(matrix, size, &actual), solved);
    if (!solved)
        return;
    QCOMPARE(actual.size(), solution.size());
    for (int i = 0; i < solution.size(); ++i)
        QVERIFY(std::abs(actual.at(i) - solution.at(i)) < 1e-12);
}

// Expected values are the area enclosed by the outermost points divided by the photo area. The 10
// by 10 square covers 100 of 800000 pixels, which is 0.000125.
void PhotoFitSolverTest::spread_data() {
    QTest::addColumn<QList<QPointF>>("points");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("spread");
    const QList<QPointF> square{{100, 100}, {110, 100}, {110, 110}, {100, 110}};
    QTest::newRow("10 px square on 1000x800") << square << QSize(1000, 800) << 0.000125;
    QTest::newRow("interior and repeated points add nothing")
        << (square + QList<QPointF>{{105, 105}, {100, 100}, {110, 105}}) << QSize(1000, 800) << 0.000125;
    QTest::newRow("whole photo") << QList<QPointF>{{0, 0}, {1000, 0}, {1000, 800}, {0, 800}, {0, 0}} << QSize(1000, 800)
                                 << 1.0;
    QTest::newRow("triangle") << QList<QPointF>{{0, 0}, {100, 0}, {0, 50}} << QSize(100, 50) << 0.5;
    QTest::newRow("collinear") << QList<QPointF>{{0, 0}, {10, 10}, {20, 20}, {30, 30}} << QSize(100, 100) << 0.0;
    QTest::newRow("two points") << QList<QPointF>{{0, 0}, {90, 70}} << QSize(100, 100) << 0.0;
    QTest::newRow("empty photo") << square << QSize(0, 0) << 0.0;
    // One NaN point brings the whole spread down to 0 even though the other four form a valid
    // square.
    QTest::newRow("NaN point") << (square + QList<QPointF>{{qQNaN(), 5}}) << QSize(1000, 800) << 0.0;
}

void PhotoFitSolverTest::spread() {
    QFETCH(QList<QPointF>, points);
    QFETCH(QSize, size);
    QFETCH(double, spread);
    QCOMPARE(Fit::anchorSpread(pairsThrough(QTransform(), points), size), spread);
}

// The size of the result is the area spanned by the step, 2 * 2 = 4, and the sign tells whether
// the map keeps handedness. A mirror flips the sign, a rotation does not.
void PhotoFitSolverTest::orientation() {
    QCOMPARE(Fit::orientationAt(QTransform(), QPointF(5, 5), 2.0), 4.0);
    QCOMPARE(Fit::orientationAt(QTransform::fromScale(-1, 1), QPointF(5, 5), 2.0), -4.0);
    QCOMPARE(Fit::orientationAt(QTransform().rotate(90), QPointF(5, 5), 2.0), 4.0);
}

// Each bad row is meant to trip one particular check, and an empty message marks a row that must
// pass. The order of the checks matters where an input breaks more than one of them.
void PhotoFitSolverTest::checks_data() {
    QTest::addColumn<QSize>("photoSize");
    QTest::addColumn<QSize>("cadSize");
    QTest::addColumn<QList<QPointF>>("photoPoints");
    QTest::addColumn<QTransform>("synchronization");
    QTest::addColumn<QTransform>("fit");
    QTest::addColumn<QString>("message");

    const QSize photo(200, 150);
    const QList<QPointF> spread{{10, 10}, {190, 12}, {185, 140}, {15, 135}};
    const QTransform sync = QTransform().rotate(30) * QTransform::fromTranslate(300, 20);
    const QString spreadText = "Spread at least four pairs over a larger board area.";
    const QString moveText = "The new fit moves the photo too far from synchronization; check point pairs.";

    QTest::newRow("agreeing fit") << photo << QSize(200, 150) << spread << sync
                                  << (sync * QTransform::fromTranslate(3, -4)) << QString();
    QTest::newRow("points in a corner") << photo << QSize(200, 150) << QList<QPointF>{{0, 0}, {5, 0}, {5, 5}, {0, 5}}
                                        << sync << sync << spreadText;
    // This row and the next three use well-spread points, yet expect the spread text: negative
    // sizes and matrices without an inverse share that message.
    QTest::newRow("negative photo size") << QSize(-1, 150) << QSize(200, 150) << spread << sync << sync << spreadText;
    QTest::newRow("negative CAD size") << photo << QSize(200, -5) << spread << sync << sync << spreadText;
    QTest::newRow("synchronization not invertible")
        << photo << QSize(200, 150) << spread << QTransform(0, 0, 0, 0, 5, 5) << sync << spreadText;
    QTest::newRow("fit not invertible") << photo << QSize(200, 150) << spread << sync << QTransform(1, 2, 2, 4, 0, 0)
                                        << spreadText;
    // The divisor is 0.001x, zero at the photo's origin. The determinant is -0.005, so the matrix
    // has an inverse and gets past that earlier check.
    QTest::newRow("singular at the origin")
        << photo << QSize(200, 150) << spread << sync << QTransform(1, 0, 0.001, 0, 1, 0, 5, 0, 0)
        << "The photo fit has a perspective singularity; check point pairs.";
    // The divisor 1 - 0.0075x falls from 1 at the left edge to -0.5 at the right, crossing zero
    // near x = 133.
    QTest::newRow("folds inside the image")
        << photo << QSize(200, 150) << spread << sync << QTransform(1, 0, -1.5 / 200, 0, 1, 0, 0, 0, 1)
        << "The photo fit folds inside the image; check point pairs.";
    QTest::newRow("denominator vanishes at a corner")
        << photo << QSize(200, 150) << spread << sync << QTransform(1, 0, -1.0 / 150, 0, 1, 0, 0, 0, 1)
        << "The photo fit folds inside the image; check point pairs.";
    // Maps x to 200 - x before synchronizing, so the corners also move by 200 px. The expected
    // text therefore needs orientation to be tested before movement.
    QTest::newRow("mirrored in x") << photo << QSize(200, 150) << spread << sync
                                   << (QTransform(-1, 0, 0, 1, 200, 0) * sync)
                                   << "The new fit reverses the photo orientation; check point pairs.";
    // The shift (18, 24) is 30 px long. It is refused here but accepted in the next row, where
    // only the CAD size differs, so the allowance grows with that size.
    QTest::newRow("30 px away on 200x150")
        << photo << QSize(200, 150) << spread << sync << (sync * QTransform::fromTranslate(18, 24)) << moveText;
    QTest::newRow("30 px away on 1000x750")
        << photo << QSize(1000, 750) << spread << sync << (sync * QTransform::fromTranslate(18, 24)) << QString();
    // Whole-pixel positions keep the distance at exactly 25.
    const QTransform shift = QTransform::fromTranslate(300, 20);
    QTest::newRow("25 px away is the limit")
        << photo << QSize(200, 150) << spread << shift << (shift * QTransform::fromTranslate(15, 20)) << QString();
    // The centre stays in place, but each corner lies 125 px from it and moves by 0.3 * 125 = 37.5
    // px, above 25. Comparing centres alone would miss this.
    QTest::newRow("scaled about the centre drifts at the corners")
        << photo << QSize(200, 150) << spread << QTransform()
        << (QTransform::fromTranslate(-100, -75) * QTransform::fromScale(1.3, 1.3) * QTransform::fromTranslate(100, 75))
        << moveText;
}

void PhotoFitSolverTest::checks() {
    QFETCH(QSize, photoSize);
    QFETCH(QSize, cadSize);
    QFETCH(QList<QPointF>, photoPoints);
    QFETCH(QTransform, synchronization);
    QFETCH(QTransform, fit);
    QFETCH(QString, message);

    QString error = "stale";
    // The CAD points are produced by the fit under test, so the pairs agree with it and only the
    // comparison with synchronization and the geometry can cause a refusal.
    const bool passed = Fit::checkAgainstSynchronization(pairsThrough(fit, photoPoints), photoSize, cadSize,
                                                         synchronization, fit, &error);
    QCOMPARE(passed, message.isEmpty());
    QCOMPARE(error, message);
}

// The tests use plain value types and need no application object. The moc output is included below
// because the Q_OBJECT class is defined in a source file, not a header.
QTEST_APPLESS_MAIN(PhotoFitSolverTest)
#include "tst_photofitsolver.moc"
