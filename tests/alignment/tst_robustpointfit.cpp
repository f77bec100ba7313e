/*
 * Checks a fit that finds the similarity (rotation, uniform scale, shift and optional mirror)
 * carrying aligned points onto reference points, even when some pairs are wrong. The recovery
 * tests take the first few kSources as aligned points, map them through a known transform to get
 * exact reference points, move some of those off, and compare the fit with the known answer. A
 * result is accepted only when enough pairs fall within a pixel tolerance. The two fits take their
 * points in opposite order: fitAlignmentRobust wants the reference points first,
 * fitSimilarityTransform the sources, which here are the aligned points.
 */
#include "robustpointfit.h"

#include <QLineF>
#include <QTest>

#include <cmath>

namespace {

// Maps integer points through a similarity whose coefficients keep them on the integer grid.
QList<QPoint> mapExactly(const QTransform &t, const QList<QPoint> &points) {
    QList<QPoint> mapped;
    for (const QPoint &p : points) {
        const double x = t.m11() * p.x() + t.m21() * p.y() + t.dx();
        const double y = t.m12() * p.x() + t.m22() * p.y() + t.dy();
        // The casts below truncate, so a coordinate that came out as 59.99 would silently become
        // 59 and the reference would no longer match the known transform. Coefficients and shifts
        // must therefore give whole results: with a = 0.6 and b = 0.8, (100, 200) gives x = 60 -
        // 160 = -100 before the shift.
        Q_ASSERT(x == std::round(x) && y == std::round(y));
        mapped.append(QPoint(int(x), int(y)));
    }
    return mapped;
}

// Without the mirror the determinant is a² + b²; with it, the second row changes sign and the
// determinant becomes -(a² + b²). The tests rely on that sign to tell the two senses apart.
QTransform similarity(double a, double b, bool mirror, double dx, double dy) {
    return mirror ? QTransform(a, b, b, -a, dx, dy) : QTransform(a, b, -b, a, dx, dy);
}

// The tolerance is absolute and the same for the four coefficients and the shift. QVERIFY2 returns
// from this helper only, so after a failure the test is marked as failed but the calling function
// carries on.
void compareTransforms(const QTransform &actual, const QTransform &expected, double tolerance) {
    QVERIFY2(std::abs(actual.m11() - expected.m11()) <= tolerance, qPrintable(QString::number(actual.m11())));
    QVERIFY2(std::abs(actual.m12() - expected.m12()) <= tolerance, qPrintable(QString::number(actual.m12())));
    QVERIFY2(std::abs(actual.m21() - expected.m21()) <= tolerance, qPrintable(QString::number(actual.m21())));
    QVERIFY2(std::abs(actual.m22() - expected.m22()) <= tolerance, qPrintable(QString::number(actual.m22())));
    QVERIFY2(std::abs(actual.dx() - expected.dx()) <= tolerance, qPrintable(QString::number(actual.dx())));
    QVERIFY2(std::abs(actual.dy() - expected.dy()) <= tolerance, qPrintable(QString::number(actual.dy())));
}

// A refused fit carries the identity and a zero error. The inlier count, required count and
// tolerance are left to the callers, because they are filled in when the input was valid but too
// few pairs agreed.
void verifyRejected(const AlignmentFit &fit) {
    QVERIFY(!fit.accepted);
    QCOMPARE(fit.transform, QTransform());
    QCOMPARE(fit.rmsPixels, 0.0);
}

// The coordinates are multiples of 100, so coefficients with one decimal keep them whole. Tests
// take prefixes with mid(0, n), so reordering the points changes which pairs each test uses.
const QList<QPoint> kSources{{100, 200}, {1500, 300}, {800, 1900}, {2400, 2200}, {300, 2600}, {1800, 1000}};

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name ending in _data adds.
class RobustPointFitTest : public QObject {
    Q_OBJECT

private slots:
    void recoversKnownSimilarity_data();
    void recoversKnownSimilarity();
    void leastSquaresFallsBackToIdentity();
    void toleranceAndRequiredInliers_data();
    void toleranceAndRequiredInliers();
    void invalidInputGivesEmptyResult_data();
    void invalidInputGivesEmptyResult();
    void threePairsWithOneWrongRestOnTwo();
    void fourPairsWithOneWrongAreResolved();
    void fourPairsWithTwoWrongAreRefused();
    void wrongMirrorFlagStillFindsMirroredFit();
    void tiesKeepTheRequestedMirrorSense();
    void shortSpansBuildNoHypothesis();
    void refitOverInliersAveragesTheirError();
};

void RobustPointFitTest::recoversKnownSimilarity_data() {
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<bool>("mirror");
    QTest::addColumn<int>("count");
    // (a, b) pairs chosen so that integer points stay on the integer grid: rotation atan2(b, a), scale |(a, b)|.
    QTest::newRow("rotate 53 deg, scale 1") << 0.6 << 0.8 << false << 6;
    QTest::newRow("rotate 90 deg, scale 2") << 0.0 << 2.0 << false << 4;
    QTest::newRow("rotate -127 deg, scale 2.5") << -1.5 << -2.0 << false << 3;
    QTest::newRow("scale 0.5 only") << 0.5 << 0.0 << false << 5;
    QTest::newRow("mirror, rotate 53 deg") << 0.6 << 0.8 << true << 6;
    QTest::newRow("mirror, rotate 180 deg, scale 1.5") << -1.5 << 0.0 << true << 4;
    // Two pairs can be fitted exactly in either sense, so here only the mirror argument decides
    // which transform comes back.
    QTest::newRow("mirror, two pairs") << 1.2 << -1.6 << true << 2;
}

void RobustPointFitTest::recoversKnownSimilarity() {
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(bool, mirror);
    QFETCH(int, count);
    // The image size does not confine the points: in the -127 degree row (100, 200) maps to (597,
    // -1750), and the fit must still be accepted.
    const QTransform truth = similarity(a, b, mirror, 347.0, -1250.0);
    const QList<QPoint> aligned = kSources.mid(0, count);
    const QList<QPoint> reference = mapExactly(truth, aligned);

    const AlignmentFit fit = fitAlignmentRobust(reference, aligned, QSize(4000, 3000), mirror);
    QVERIFY(fit.accepted);
    QCOMPARE(fit.inlierCount, count);
    compareTransforms(fit.transform, truth, 1e-9);
    QVERIFY(fit.rmsPixels < 1e-9);
    QCOMPARE(fit.transform.determinant() < 0, mirror);

    QList<int> all;
    for (int k = 0; k < count; ++k)
        all.append(k);
    // The plain least-squares fit over all pairs must reach the same transform, since no pair is
    // wrong. It takes the mirror sense as given.
    compareTransforms(fitSimilarityTransform(aligned, reference, all, mirror), truth, 1e-9);
}

void RobustPointFitTest::leastSquaresFallsBackToIdentity() {
    // Points 0 and 1 coincide in the sources but not in the targets, so no scale or rotation can
    // be derived from them. One pair alone leaves the same gap, and both cases must give the
    // identity. Points 0 and 2 lie apart and must give a real fit.
    const QList<QPoint> sources{{10, 10}, {10, 10}, {50, 70}};
    const QList<QPoint> targets{{0, 0}, {30, 40}, {90, 10}};
    QCOMPARE(fitSimilarityTransform(sources, targets, {0}, false), QTransform());
    QCOMPARE(fitSimilarityTransform(sources, targets, {0, 1}, false), QTransform());
    QCOMPARE(fitSimilarityTransform(sources, targets, {0, 1}, true), QTransform());
    QVERIFY(fitSimilarityTransform(sources, targets, {0, 2}, false) != QTransform());
}

void RobustPointFitTest::toleranceAndRequiredInliers_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("pairs");
    QTest::addColumn<double>("tolerance");
    // In each row the required count equals pairs / 2 + 1 in whole numbers, a strict majority: 3
    // pairs need 2, 4 and 5 need 3, 6 need 4. An empty size still yields a tolerance of 5.
    QTest::addColumn<int>("required");
    QTest::newRow("4000x3000, 2 pairs") << QSize(4000, 3000) << 2 << 15.0 << 2;
    QTest::newRow("1000x800, 3 pairs") << QSize(1000, 800) << 3 << 5.0 << 2;
    QTest::newRow("4000x3000, 4 pairs") << QSize(4000, 3000) << 4 << 15.0 << 3;
    QTest::newRow("4000x3000, 5 pairs") << QSize(4000, 3000) << 5 << 15.0 << 3;
    QTest::newRow("empty size, 6 pairs") << QSize(0, 0) << 6 << 5.0 << 4;
}

void RobustPointFitTest::toleranceAndRequiredInliers() {
    QFETCH(QSize, size);
    QFETCH(int, pairs);
    QFETCH(double, tolerance);
    QFETCH(int, required);
    const QList<QPoint> points = kSources.mid(0, pairs);
    // Using the same points on both sides makes the identity an exact fit, so the outcome depends
    // only on the size and the number of pairs.
    const AlignmentFit fit = fitAlignmentRobust(points, points, size, false);
    QVERIFY(fit.accepted);
    QCOMPARE(fit.tolerancePixels, tolerance);
    QCOMPARE(fit.requiredInliers, required);
    QCOMPARE(fit.inlierCount, pairs);
}

// The fit takes two to six pairs in lists of equal length; each row breaks one of these limits.
void RobustPointFitTest::invalidInputGivesEmptyResult_data() {
    QTest::addColumn<QList<QPoint>>("reference");
    QTest::addColumn<QList<QPoint>>("aligned");
    QTest::newRow("one pair") << kSources.mid(0, 1) << kSources.mid(0, 1);
    QTest::newRow("seven pairs") << (kSources + QList<QPoint>{{5, 5}}) << (kSources + QList<QPoint>{{5, 5}});
    QTest::newRow("different lengths") << kSources.mid(0, 4) << kSources.mid(0, 3);
    QTest::newRow("empty") << QList<QPoint>() << QList<QPoint>();
}

void RobustPointFitTest::invalidInputGivesEmptyResult() {
    QFETCH(QList<QPoint>, reference);
    QFETCH(QList<QPoint>, aligned);
    const AlignmentFit fit = fitAlignmentRobust(reference, aligned, QSize(4000, 3000), false);
    verifyRejected(fit);
    // Input of the wrong shape leaves even the tolerance and the required count at zero, unlike a
    // valid input whose pairs disagree.
    QCOMPARE(fit.inlierCount, 0);
    QCOMPARE(fit.requiredInliers, 0);
    QCOMPARE(fit.tolerancePixels, 0.0);
}

// With three pairs two are enough, and any two pairs fit each other exactly, so the wrong pair may
// be one of the two that win. The test therefore counts the exact pairs without asking which they
// are.
void RobustPointFitTest::threePairsWithOneWrongRestOnTwo() {
    const QTransform truth = similarity(0.6, 0.8, false, 100.0, 50.0);
    const QList<QPoint> aligned = kSources.mid(0, 3);
    QList<QPoint> reference = mapExactly(truth, aligned);
    reference[2] += QPoint(400, -300);

    const AlignmentFit fit = fitAlignmentRobust(reference, aligned, QSize(4000, 3000), false);
    QVERIFY(fit.accepted);
    QCOMPARE(fit.inlierCount, 2);
    QCOMPARE(fit.requiredInliers, 2);
    // Every hypothesis fits its own two pairs exactly, so the accepted transform carries exactly two pairs.
    int exact = 0;
    for (int k = 0; k < 3; ++k) {
        const QPointF mapped = fit.transform.map(QPointF(aligned.at(k)));
        if (QLineF(mapped, QPointF(reference.at(k))).length() < 1e-6)
            ++exact;
    }
    QCOMPARE(exact, 2);
}

void RobustPointFitTest::fourPairsWithOneWrongAreResolved() {
    const QTransform truth = similarity(-1.5, -2.0, true, -20.0, 4000.0);
    const QList<QPoint> aligned = kSources.mid(0, 4);
    QList<QPoint> reference = mapExactly(truth, aligned);
    // The wrong pair comes first, so the winning hypothesis is not the first one tried.
    reference[0] += QPoint(250, 90);

    const AlignmentFit fit = fitAlignmentRobust(reference, aligned, QSize(4000, 3000), true);
    QVERIFY(fit.accepted);
    QCOMPARE(fit.inlierCount, 3);
    QCOMPARE(fit.requiredInliers, 3);
    // The moved point is about 266 px off. Matching the known transform to 1e-9 shows that it had
    // no part in the final fit, and the tiny error below shows that rmsPixels leaves it out too.
    compareTransforms(fit.transform, truth, 1e-9);
    QVERIFY(fit.rmsPixels < 1e-9);
}

void RobustPointFitTest::fourPairsWithTwoWrongAreRefused() {
    const QTransform truth = similarity(1.0, 0.0, false, 30.0, 40.0);
    const QList<QPoint> aligned = kSources.mid(0, 4);
    QList<QPoint> reference = mapExactly(truth, aligned);
    // The two offsets differ, so the wrong pairs do not support a common shift. Only pairs 0 and 2
    // still agree with the known transform, one short of the three required.
    reference[1] += QPoint(600, 0);
    reference[3] += QPoint(-200, 900);

    const AlignmentFit fit = fitAlignmentRobust(reference, aligned, QSize(4000, 3000), false);
    verifyRejected(fit);
    // The refused result still reports how many pairs the best attempt reached and what it was
    // measured against.
    QCOMPARE(fit.inlierCount, 2);
    QCOMPARE(fit.requiredInliers, 3);
    QCOMPARE(fit.tolerancePixels, 15.0);
}

void RobustPointFitTest::wrongMirrorFlagStillFindsMirroredFit() {
    const QTransform truth = similarity(0.6, 0.8, true, 500.0, 500.0);
    const QList<QPoint> aligned = kSources.mid(0, 5);
    const QList<QPoint> reference = mapExactly(truth, aligned);
    // The mirror argument is a preference and not a restriction. These five points do not lie on
    // one line, so only a mirrored transform can fit them all, and it must win although false was
    // passed.
    const AlignmentFit fit = fitAlignmentRobust(reference, aligned, QSize(4000, 3000), false);
    QVERIFY(fit.accepted);
    QCOMPARE(fit.inlierCount, 5);
    QVERIFY(fit.transform.determinant() < 0);
    compareTransforms(fit.transform, truth, 1e-9);
}

void RobustPointFitTest::tiesKeepTheRequestedMirrorSense() {
    // Two points on the x axis are fitted exactly by the identity and by the mirror about that axis.
    const QList<QPoint> points{{0, 0}, {10, 0}};
    const AlignmentFit plain = fitAlignmentRobust(points, points, QSize(100, 100), false);
    const AlignmentFit mirrored = fitAlignmentRobust(points, points, QSize(100, 100), true);
    QVERIFY(plain.accepted);
    QVERIFY(mirrored.accepted);
    QCOMPARE(plain.transform, QTransform());
    QCOMPARE(mirrored.transform, QTransform(1, 0, 0, -1, 0, 0));
}

void RobustPointFitTest::shortSpansBuildNoHypothesis() {
    // Exactly 2 px apart is still usable.
    const QList<QPoint> two{{0, 0}, {2, 0}};
    QVERIFY(fitAlignmentRobust(two, two, QSize(100, 100), false).accepted);

    const QList<QPoint> close{{0, 0}, {1, 1}};
    const QList<QPoint> far{{0, 0}, {50, 50}};
    // The points (0, 0) and (1, 1) are about 1.41 px apart, under the 2 px accepted above. The
    // short span is tried first on the aligned side and then on the reference side, and either one
    // rules the pair out.
    AlignmentFit fit = fitAlignmentRobust(far, close, QSize(100, 100), false);
    verifyRejected(fit);
    QCOMPARE(fit.inlierCount, 0);
    QCOMPARE(fit.requiredInliers, 2);
    QCOMPARE(fit.tolerancePixels, 5.0);
    fit = fitAlignmentRobust(close, far, QSize(100, 100), false);
    verifyRejected(fit);

    // Identical aligned points for every pair: no hypothesis at all.
    const QList<QPoint> same(4, QPoint(20, 20));
    fit = fitAlignmentRobust(kSources.mid(0, 4), same, QSize(4000, 3000), false);
    verifyRejected(fit);
    QCOMPARE(fit.inlierCount, 0);
}

void RobustPointFitTest::refitOverInliersAveragesTheirError() {
    // One reference point is off by 4 px (inside the 5 px tolerance): the refit spreads that error over all
    // pairs instead of keeping the exact two-pair hypothesis.
    const QList<QPoint> aligned{{0, 0}, {100, 0}, {0, 100}, {100, 100}};
    QList<QPoint> reference = aligned;
    reference[3] += QPoint(4, 0);
    const AlignmentFit fit = fitAlignmentRobust(reference, aligned, QSize(200, 200), false);
    QVERIFY(fit.accepted);
    QCOMPARE(fit.inlierCount, 4);
    // A least-squares similarity over these pairs has a = 1.01, b = -0.01 and no shift. The moved
    // pair is then 2 px off, two others about 1.41 px each and the first exact, so the root mean
    // square error is about 1.41 px.
    const QTransform expected = fitSimilarityTransform(aligned, reference, {0, 1, 2, 3}, false);
    QCOMPARE(fit.transform, expected);
    QVERIFY(fit.transform != QTransform());
    QVERIFY(fit.rmsPixels > 0.0 && fit.rmsPixels < 4.0);
}

// The tests need no application object. The generated moc code is included after the class because
// Q_OBJECT is used in a source file.
QTEST_APPLESS_MAIN(RobustPointFitTest)
#include "tst_robustpointfit.moc"
