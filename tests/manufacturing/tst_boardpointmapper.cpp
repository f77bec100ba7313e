/*
 * Holds a point mapper built from a board coordinate system against the answers of that system's
 * own toBoardYUp. One test sends the same pixels through both and compares the results bit for
 * bit; the other asks the mapper to vouch for a whole box and, where it does, samples points of
 * that box. Both are data-driven: a slot ending in _data fills a table of transforms and scales,
 * and Qt Test runs the slot of the same name once per row. Every row goes through system(), which
 * fixes the origin and the board size, so that rows differ just in what their columns say.
 */
#include "boardpointmapper.h"

#include <QtTest>

#include <cstring>
#include <limits>

using namespace Gerber;

namespace {

// The fixed origin and board size differ between x and y, so that mixed-up axes don't go unnoticed
// as they could with equal values.
BoardCoordinateSystem system(const QTransform &synchronized, const QTransform &directional, double scale) {
    BoardCoordinateSystem coordinates;
    coordinates.synchronizedTransform = synchronized;
    coordinates.directionalCalibration = directional;
    coordinates.imageOrigin = QPointF(12.25, -3.5);
    coordinates.calibrationScale = scale;
    coordinates.boardSize = QSizeF(80.0, 53.3);
    return coordinates;
}

// Stricter than ==, which takes 0.0 and -0.0 for equal, and than QCOMPARE on doubles, which allows
// a small relative difference. Two NaNs with the same bits count as the same here, though == would
// tell them apart.
bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

class TestBoardPointMapper : public QObject {
    Q_OBJECT

private slots:
    void sameAsTheRecord_data();
    void sameAsTheRecord();
    void boxWithinReach_data();
    void boxWithinReach();
};

void TestBoardPointMapper::sameAsTheRecord_data() {
    QTest::addColumn<QTransform>("synchronized");
    QTest::addColumn<QTransform>("directional");
    QTest::addColumn<double>("scale");

    QTest::newRow("identity") << QTransform() << QTransform() << 0.0254;
    QTest::newRow("translated and scaled")
        << QTransform::fromTranslate(7.5, -2.25).scale(1.5, 1.5) << QTransform::fromScale(1.001, 0.999) << 0.0423;
    QTest::newRow("rotated") << QTransform().rotate(33.0).translate(100.0, 40.0) << QTransform().shear(0.002, -0.001)
                             << 0.05;
    // The third column makes the divisor depend on the pixel: at (1234.5678, 987.0625) it is 1 +
    // 0.0123 - 0.0197, about 0.9926.
    QTest::newRow("projective") << QTransform(1.0, 0.0, 1e-5, 0.0, 1.0, -2e-5, 3.0, 4.0, 1.0) << QTransform() << 0.03;
    QTest::newRow("invalid: no scale") << QTransform() << QTransform() << 0.0;
    // The upper 2 x 2 part is zero, so the determinant is 0 and the matrix has no inverse.
    QTest::newRow("invalid: singular calibration") << QTransform() << QTransform(0, 0, 0, 0, 0, 0, 0, 0, 1) << 0.03;
}

// The mapper gives exactly the record's own answer, to the bit, and fails where the record fails.
void TestBoardPointMapper::sameAsTheRecord() {
    QFETCH(QTransform, synchronized);
    QFETCH(QTransform, directional);
    QFETCH(double, scale);
    const BoardCoordinateSystem coordinates = system(synchronized, directional, scale);
    const BoardPointMapper mapper(coordinates);
    const double infinity = std::numeric_limits<double>::infinity();
    // No pixel carries an expected outcome, as the record decides. 1e300 is still finite but
    // leaves little room for further multiplication; infinity and NaN are not finite from the
    // start.
    const QList<QPointF> pixels = {QPointF(0.0, 0.0),
                                   QPointF(1234.5678, 987.0625),
                                   QPointF(-55.1, 3.3e4),
                                   QPointF(0.1, 1e-300),
                                   QPointF(1e300, 1e300),
                                   QPointF(infinity, 1.0),
                                   QPointF(1.0, std::numeric_limits<double>::quiet_NaN())};
    for (const QPointF &pixel : pixels) {
        const std::optional<QPointF> expected = coordinates.toBoardYUp(pixel);
        const std::optional<QPointF> mapped = mapper.toBoardYUp(pixel);
        // Has to come before the bits are compared: QCOMPARE leaves the test on a mismatch, so
        // below it mapped holds a value whenever expected does.
        QCOMPARE(mapped.has_value(), expected.has_value());
        if (expected) {
            QVERIFY2(sameBits(mapped->x(), expected->x()) && sameBits(mapped->y(), expected->y()),
                     qPrintable(QStringLiteral("pixel %1, %2").arg(pixel.x()).arg(pixel.y())));
        }
    }
}

void TestBoardPointMapper::boxWithinReach_data() {
    QTest::addColumn<QTransform>("synchronized");
    QTest::addColumn<QTransform>("directional");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QRectF>("box");
    QTest::addColumn<bool>("answered"); // every point maps, and the mapper says so

    const QRectF board(-40.0, -30.0, 5000.0, 4000.0);
    QTest::newRow("identity") << QTransform() << QTransform() << 0.0254 << board << true;
    QTest::newRow("rotated and sheared") << QTransform().rotate(33.0).translate(100.0, 40.0)
                                         << QTransform().shear(0.002, -0.001) << 0.05 << board << true;
    // Every point of the box maps, but a projective transform is not vouched for.
    QTest::newRow("projective") << QTransform(1.0, 0.0, 1e-9, 0.0, 1.0, 0.0, 3.0, 4.0, 1.0) << QTransform() << 0.03
                                << board << false;
    QTest::newRow("invalid: no scale") << QTransform() << QTransform() << 0.0 << board << false;
    // The far corner overflows the scale.
    QTest::newRow("overflow") << QTransform::fromScale(10.0, 10.0) << QTransform() << 1.0
                              << QRectF(0.0, 0.0, 1e308, 1.0) << false;
    QTest::newRow("NaN in the box") << QTransform() << QTransform() << 0.0254
                                    << QRectF(0.0, 0.0, std::numeric_limits<double>::quiet_NaN(), 1.0) << false;
}

// Where the mapper vouches for a box, every point of it maps to the board.
void TestBoardPointMapper::boxWithinReach() {
    QFETCH(QTransform, synchronized);
    QFETCH(QTransform, directional);
    QFETCH(double, scale);
    QFETCH(QRectF, box);
    QFETCH(bool, answered);
    const BoardCoordinateSystem coordinates = system(synchronized, directional, scale);
    const BoardPointMapper mapper(coordinates);
    QCOMPARE(mapper.mapsEveryPointWithin(box), answered);
    // A refusal promises nothing about single points, so there is nothing left to sample.
    if (!answered)
        return;
    // Twelve points, the four corners among them. On the box used for the ordinary rows, u = 0.25
    // and v = 0.75 give (-40 + 1250, -30 + 3000) = (1210, 2970).
    for (const double u : {0.0, 0.25, 0.5, 1.0}) {
        for (const double v : {0.0, 0.75, 1.0}) {
            const QPointF pixel(box.left() + u * box.width(), box.top() + v * box.height());
            QVERIFY(mapper.toBoardYUp(pixel).has_value());
        }
    }
}

QTEST_APPLESS_MAIN(TestBoardPointMapper)
#include "tst_boardpointmapper.moc"
