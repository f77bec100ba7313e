/*
 * Checks the record that maps image pixels to board millimetres and back, with y running either
 * down or up. Two sample records serve most tests: a plain one whose results can be worked out by
 * hand, and a skewed one that brings rotation, shear and scale into play. Every mapping depends on
 * the record being valid and returns an empty optional otherwise, so the tests cover the validity
 * rules, bad or overflowing coordinates and the round trip. The fields are public and may change
 * between calls, and a constant record may be read by several threads at once; the last tests hold
 * the mapping to both.
 */
#include "boardcoordinatesystem.h"

#include <QTest>
#include <QtConcurrent>

#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Both transforms stay at identity, so a board point is (pixel - origin) * 0.1.
BoardCoordinateSystem exampleSystem() {
    BoardCoordinateSystem system;
    system.imageOrigin = QPointF(10.0, 20.0);
    system.calibrationScale = 0.1;
    system.boardSize = QSizeF(50.0, 40.0);
    return system;
}

// Rotated, scaled and shifted into the MASTER frame, with a sheared directional correction.
BoardCoordinateSystem skewedSystem() {
    BoardCoordinateSystem system;
    // Qt applies the call written last to a point first: scale, then rotate, then translate. The
    // point (0, 0) therefore lands on (-35, 120).
    system.synchronizedTransform = QTransform().translate(-35.0, 120.0).rotate(23.0).scale(1.7, 1.7);
    // The arguments are m11, m12, m21, m22, dx and dy, so x' = 1.02x - 0.05y and y' = 0.03x +
    // 0.97y.
    system.directionalCalibration = QTransform(1.02, 0.03, -0.05, 0.97, 0.0, 0.0);
    system.imageOrigin = QPointF(-12.5, 40.25);
    system.calibrationScale = 0.042;
    system.boardSize = QSizeF(80.0, 65.0);
    return system;
}

// The tolerance is absolute and applies to each axis. A NaN makes the comparison false and so
// fails. The message prints 17 significant digits, enough to tell any two doubles apart.
void verifyClose(const QPointF &actual, const QPointF &expected, double tolerance) {
    QVERIFY2(std::abs(actual.x() - expected.x()) <= tolerance && std::abs(actual.y() - expected.y()) <= tolerance,
             qPrintable(QStringLiteral("(%1, %2) != (%3, %4)")
                            .arg(actual.x(), 0, 'g', 17)
                            .arg(actual.y(), 0, 'g', 17)
                            .arg(expected.x(), 0, 'g', 17)
                            .arg(expected.y(), 0, 'g', 17)));
}

} // namespace

class TestBoardCoordinateSystem : public QObject {
    Q_OBJECT

private slots:
    void defaultRecordIsInvalid();
    void validityChecks_data();
    void validityChecks();
    void mapsTheExampleExactly();
    void transformScaleMeasuresTheXAxis();
    void nonFiniteInputGivesNoPoint();
    void overflowGivesNoPoint();
    void roundTripThroughYUp_data();
    void roundTripThroughYUp();
    void changedFieldTakesEffectAtOnce();
    void sharedRecordFromWorkerThreads();
};

// A default record passes the transform and origin checks and fails at the scale of 0. Its board
// size of (-1, -1) is bad too, but is checked later and so is not reported.
void TestBoardCoordinateSystem::defaultRecordIsInvalid() {
    const BoardCoordinateSystem system;
    QCOMPARE(system.synchronizedTransform, QTransform());
    QCOMPARE(system.directionalCalibration, QTransform());
    QCOMPARE(system.imageOrigin, QPointF(0.0, 0.0));
    QCOMPARE(system.calibrationScale, 0.0);
    QCOMPARE(system.boardSize, QSizeF(-1.0, -1.0));
    // Filled beforehand so that a call which leaves the text untouched is noticed.
    QString reason = QStringLiteral("stale");
    QVERIFY(!system.isValid(&reason));
    QCOMPARE(reason, QStringLiteral("The calibration scale must be greater than zero."));
    QVERIFY(!system.toBoard(QPointF(1.0, 2.0)));
    QVERIFY(!system.toBoardYUp(QPointF(1.0, 2.0)));
    QVERIFY(!system.fromBoardYUp(QPointF(1.0, 2.0)));
}

// Each row starts again from the valid example and breaks one field, or several where the order of
// the checks matters. That order is directional calibration, origin, synchronized transform,
// scale, size.
void TestBoardCoordinateSystem::validityChecks_data() {
    QTest::addColumn<BoardCoordinateSystem>("system");
    QTest::addColumn<QString>("reason");

    const QString directional = QStringLiteral("Invalid directional calibration.");
    const QString origin = QStringLiteral("The image origin must contain finite coordinates.");
    const QString synchronized = QStringLiteral("The synchronized layer transform must be finite and invertible.");
    const QString scale = QStringLiteral("The calibration scale must be greater than zero.");
    const QString size = QStringLiteral("The board width and height must be greater than zero.");

    QTest::newRow("valid") << exampleSystem() << QString();

    BoardCoordinateSystem s = exampleSystem();
    s.directionalCalibration = QTransform::fromScale(0.0, 1.0);
    // Every later check fails too: the first one decides the message.
    s.imageOrigin = QPointF(kNaN, 0.0);
    s.synchronizedTransform = QTransform::fromScale(0.0, 0.0);
    s.calibrationScale = 0.0;
    s.boardSize = QSizeF();
    QTest::newRow("singular directional first") << s << directional;

    s = exampleSystem();
    s.directionalCalibration = QTransform(1.0, 0.0, 0.0, kInf, 0.0, 0.0);
    QTest::newRow("infinite directional") << s << directional;

    s = exampleSystem();
    s.imageOrigin = QPointF(0.0, kInf);
    s.calibrationScale = -1.0;
    QTest::newRow("origin before scale") << s << origin;

    s = exampleSystem();
    // The determinant is 1 * 4 - 2 * 2 = 0, although no entry is zero except the shift.
    s.synchronizedTransform = QTransform(1.0, 2.0, 2.0, 4.0, 0.0, 0.0);
    QTest::newRow("singular synchronized") << s << synchronized;

    s = exampleSystem();
    s.synchronizedTransform = QTransform::fromTranslate(kNaN, 0.0);
    QTest::newRow("NaN synchronized") << s << synchronized;

    s = exampleSystem();
    // Each entry is finite, but the length of the x axis is about 1.7e308 * 1.41 = 2.4e308, beyond
    // the largest double of about 1.8e308.
    s.synchronizedTransform = QTransform(1.7e308, 1.7e308, -1.7e308, 1.7e308, 0.0, 0.0);
    QTest::newRow("synchronized scale overflows") << s << synchronized;

    s = exampleSystem();
    // NaN is not greater than zero, so it has to fail the same check as a negative scale.
    s.calibrationScale = kNaN;
    QTest::newRow("NaN scale") << s << scale;

    s = exampleSystem();
    s.calibrationScale = -0.1;
    QTest::newRow("negative scale") << s << scale;

    s = exampleSystem();
    s.boardSize = QSizeF(0.0, 40.0);
    QTest::newRow("zero width") << s << size;

    s = exampleSystem();
    s.boardSize = QSizeF(50.0, kInf);
    QTest::newRow("infinite height") << s << size;
}

void TestBoardCoordinateSystem::validityChecks() {
    QFETCH(BoardCoordinateSystem, system);
    QFETCH(QString, reason);
    QString actual = QStringLiteral("stale");
    QCOMPARE(system.isValid(&actual), reason.isEmpty());
    // For a valid record the expected reason is empty, so success must clear the old text too.
    QCOMPARE(actual, reason);
    // The reason is optional, and leaving it out must not change the verdict.
    QCOMPARE(system.isValid(), reason.isEmpty());
    // An invalid record maps nothing, even where the failing field would not be used.
    QCOMPARE(system.toBoard(QPointF(110.0, 120.0)).has_value(), reason.isEmpty());
}

void TestBoardCoordinateSystem::mapsTheExampleExactly() {
    const BoardCoordinateSystem system = exampleSystem();
    // (110 - 10) * 0.1 = 10 and (120 - 20) * 0.1 = 10. With y up, the second value becomes 40 - 10
    // = 30.
    QCOMPARE(system.toBoard(QPointF(110.0, 120.0)), std::optional<QPointF>(QPointF(10.0, 10.0)));
    QCOMPARE(system.toBoardYUp(QPointF(110.0, 120.0)), std::optional<QPointF>(QPointF(10.0, 30.0)));
    QCOMPARE(system.fromBoardYUp(QPointF(10.0, 30.0)), std::optional<QPointF>(QPointF(110.0, 120.0)));
    QCOMPARE(system.toBoard(QPointF(10.0, 20.0)), std::optional<QPointF>(QPointF(0.0, 0.0)));
    // The image origin is the top left corner of the board, so with y up it lies at the full
    // height of 40.
    QCOMPARE(system.toBoardYUp(QPointF(10.0, 20.0)), std::optional<QPointF>(QPointF(0.0, 40.0)));
}

void TestBoardCoordinateSystem::transformScaleMeasuresTheXAxis() {
    QCOMPARE(transformScale(QTransform::fromScale(2.0, 3.0)), 2.0);
    QCOMPARE(transformScale(QTransform::fromTranslate(7.0, -4.0)), 1.0);
    // Rotation does not change the length of the x axis, so the scale of 5 remains and the 0.5 in
    // y has no influence. The tolerance allows for rounding in the sine and cosine.
    QVERIFY(std::abs(transformScale(QTransform().rotate(30.0).scale(5.0, 0.5)) - 5.0) < 1e-12);

    // k = calibration scale / 2: one MASTER pixel is 0.05 mm.
    BoardCoordinateSystem system = exampleSystem();
    system.synchronizedTransform = QTransform::fromScale(2.0, 3.0);
    system.imageOrigin = QPointF(0.0, 0.0);
    // The transform gives (20, 30), and times 0.05 that is (1.0, 1.5). The scale of x is divided
    // out on both axes, so the extra stretch in y remains.
    QCOMPARE(system.toBoard(QPointF(10.0, 10.0)), std::optional<QPointF>(QPointF(1.0, 1.5)));
}

void TestBoardCoordinateSystem::nonFiniteInputGivesNoPoint() {
    const BoardCoordinateSystem system = exampleSystem();
    for (const QPointF &p : {QPointF(kNaN, 1.0), QPointF(1.0, kNaN), QPointF(kInf, 1.0), QPointF(1.0, -kInf)}) {
        QVERIFY(!system.toBoard(p));
        QVERIFY(!system.toBoardYUp(p));
        QVERIFY(!system.fromBoardYUp(p));
    }
}

// The record itself stays valid here, since both scales are finite and positive. It is the
// computed point that leaves the range of a double: 1e300 * 1e10 one way, 1e300 / 1e-10 the other.
void TestBoardCoordinateSystem::overflowGivesNoPoint() {
    BoardCoordinateSystem system = exampleSystem();
    system.calibrationScale = 1e10;
    QVERIFY(!system.toBoard(QPointF(1e300, 0.0)));
    QVERIFY(!system.toBoardYUp(QPointF(0.0, 1e300)));
    system.calibrationScale = 1e-10;
    QVERIFY(!system.fromBoardYUp(QPointF(1e300, 0.0)));
    QVERIFY(!system.fromBoardYUp(QPointF(0.0, -1.7e308)));
}

void TestBoardCoordinateSystem::roundTripThroughYUp_data() {
    QTest::addColumn<BoardCoordinateSystem>("system");
    QTest::newRow("example") << exampleSystem();
    QTest::newRow("rotated and sheared") << skewedSystem();
    BoardCoordinateSystem projective = skewedSystem();
    // m13 and m23 are not zero, so the divisor varies over the image: for an input of (5000, 5000)
    // it is 1 + 0.05 + 0.1 = 1.15.
    projective.synchronizedTransform = QTransform(1.1, 0.02, 1e-5, -0.03, 0.95, 2e-5, 14.0, -6.0, 1.0);
    QTest::newRow("projective") << projective;
}

void TestBoardCoordinateSystem::roundTripThroughYUp() {
    QFETCH(BoardCoordinateSystem, system);
    const QList<QPointF> pixels{QPointF(0.0, 0.0), QPointF(1234.5, 987.25), QPointF(-300.0, 4200.0),
                                QPointF(0.125, -77.0), QPointF(5000.0, 5000.0)};
    for (const QPointF &pixel : pixels) {
        const std::optional<QPointF> down = system.toBoard(pixel);
        const std::optional<QPointF> up = system.toBoardYUp(pixel);
        QVERIFY(down && up);
        QCOMPARE(up->x(), down->x());
        // The two directions differ only by this flip about the board height; x is the same in
        // both.
        QCOMPARE(up->y(), system.boardSize.height() - down->y());
        const std::optional<QPointF> back = system.fromBoardYUp(*up);
        QVERIFY(back);
        // The way back goes through inverted transforms and picks up rounding errors, hence a
        // limit of 1e-8 pixels.
        verifyClose(*back, pixel, 1e-8);
    }
}

void TestBoardCoordinateSystem::changedFieldTakesEffectAtOnce() {
    BoardCoordinateSystem system = exampleSystem();
    // Maps once before the change, so anything kept from the first call would give a wrong answer
    // below.
    QVERIFY(system.toBoard(QPointF(110.0, 120.0)));
    system.boardSize = QSizeF(0.0, 40.0);
    QVERIFY(!system.toBoard(QPointF(110.0, 120.0)));
    system.boardSize = QSizeF(50.0, 40.0);
    system.calibrationScale = 0.2;
    // Doubling the scale doubles the result: 100 * 0.2 = 20 on both axes.
    QCOMPARE(system.toBoard(QPointF(110.0, 120.0)), std::optional<QPointF>(QPointF(20.0, 20.0)));
}

void TestBoardCoordinateSystem::sharedRecordFromWorkerThreads() {
    const BoardCoordinateSystem system = skewedSystem();
    QList<QPointF> pixels;
    // The points run from (0, 4000) to about (7400, -200), so negative coordinates are included.
    for (int i = 0; i < 20000; ++i)
        pixels.append(QPointF(i * 0.37, 4000.0 - i * 0.21));
    QList<QPointF> expected;
    for (const QPointF &pixel : pixels)
        expected.append(*system.fromBoardYUp(*system.toBoardYUp(pixel)));

    // Every worker reads the same record at the same time.
    const QList<QPointF> actual = QtConcurrent::blockingMapped(pixels, [&system](const QPointF &pixel) {
        const std::optional<QPointF> up = system.toBoardYUp(pixel);
        // A missing point becomes NaN, which equals nothing, so it fails the comparison below.
        // That comparison can go index by index because blockingMapped keeps the order of its
        // input.
        return up ? system.fromBoardYUp(*up).value_or(QPointF(kNaN, kNaN)) : QPointF(kNaN, kNaN);
    });
    QCOMPARE(actual, expected);
}

// No application object is created. QtConcurrent works without one, as its thread pool needs no
// event loop.
QTEST_APPLESS_MAIN(TestBoardCoordinateSystem)
#include "tst_boardcoordinatesystem.moc"
