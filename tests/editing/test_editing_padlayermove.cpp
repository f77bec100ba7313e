/*
 * Maps a pad from one layer to another and checks the centre, size and direction it gets there.
 * Layers of one synchronization group are mapped through their transforms to the common reference,
 * calibrated layers without a group through millimetres, and layers with neither keep their
 * pixels. The function returns a new pad, or nothing together with an error text when the
 * destination transform cannot be inverted.
 */
#include "padlayermove.h"

#include <QtTest>

namespace {

// A scale of 0 leaves the calibration unset, which is how the tests get an uncalibrated layer.
// Without a group the transform stays the identity.
ProjectImage cadLayer(const QString &id, double mmPerPixel, const QString &group = QString(),
                      const QTransform &transform = QTransform()) {
    ProjectImage layer;
    layer.setId(id);
    layer.setLayerKind(QStringLiteral("CAD"));
    if (mmPerPixel > 0.0) {
        layer.setCalibrationPixels(100);
        layer.setCalibrationMillimeters(100 * mmPerPixel);
    }
    layer.setSynchronizationGroupId(group);
    layer.setSynchronizationTransform(transform);
    return layer;
}

CADPad pad(QRect rect, double widthMm, double heightMm, double rotation) {
    CADPad p;
    p.id = QStringLiteral("pad_1");
    p.rect = rect;
    p.width_mm = widthMm;
    p.height_mm = heightMm;
    p.rotation_degrees = rotation;
    p.pin_number = QStringLiteral("7");
    return p;
}

} // namespace

class TestEditingPadLayerMove : public QObject {
    Q_OBJECT

private slots:
    void uncalibratedLayersKeepThePixels();
    void calibratedLayersScaleThroughMillimetres();
    void groupTransformsMoveCentreAndDirection();
    void singularDestinationTransformChangesNothing();
};

void TestEditingPadLayerMove::uncalibratedLayersKeepThePixels() {
    const ProjectImage a = cadLayer("a", 0.0);
    const ProjectImage b = cadLayer("b", 0.0);
    const CADPad original = pad(QRect(10, 20, 10, 6), 1.0, 0.6, 30.0);
    const std::optional<CADPad> mapped = mapPadToLayer(a, original, b);
    QVERIFY(mapped);
    const CADPad moved = *mapped;
    // The whole pad is compared, so its id, pin number and rotation have to come through as well
    // as the rect.
    QCOMPARE(moved, original);
}

void TestEditingPadLayerMove::calibratedLayersScaleThroughMillimetres() {
    const ProjectImage a = cadLayer("a", 0.1);
    const ProjectImage b = cadLayer("b", 0.2);
    // Centre (15, 23) px = (1.5, 2.3) mm on the source, (7.5, 11.5) px on the destination.
    const CADPad original = pad(QRect(10, 20, 10, 6), 1.0, 0.3, 30.0);
    const std::optional<CADPad> mapped = mapPadToLayer(a, original, b);
    QVERIFY(mapped);
    const CADPad moved = *mapped;
    // 1.0 mm / 0.2 = 5 px; 0.3 mm is raised to the least 2 px; centred on (7.5, 11.5) rounded to (8, 12).
    QCOMPARE(moved.rect, QRect(6, 11, 5, 2));
    QCOMPARE(moved.rotation_degrees, 30.0);
    QCOMPARE(moved.id, original.id);
    QCOMPARE(moved.pin_number, original.pin_number);
}

void TestEditingPadLayerMove::groupTransformsMoveCentreAndDirection() {
    // The source maps to the reference by a shift, the destination by a quarter turn.
    QTransform quarter;
    quarter.rotate(90);
    const ProjectImage a = cadLayer("a", 0.0, "g", QTransform::fromTranslate(10, 0));
    const ProjectImage b = cadLayer("b", 0.0, "g", quarter);
    // The sizes in millimetres are zero and the layers have no calibration, so the 4 x 4 px of the
    // rect are what has to survive.
    const CADPad original = pad(QRect(0, 0, 4, 4), 0.0, 0.0, 0.0); // centre (2, 2)
    const std::optional<CADPad> mapped = mapPadToLayer(a, original, b);
    QVERIFY(mapped);
    const CADPad moved = *mapped;
    // Reference (12, 2); the inverse quarter turn gives (2, -12); the x direction turns to -90, i.e. 270.
    QCOMPARE(QRectF(moved.rect).center(), QPointF(2, -12));
    QCOMPARE(moved.rect.size(), QSize(4, 4));
    QVERIFY(qAbs(moved.rotation_degrees - 270.0) < 1e-9);
}

void TestEditingPadLayerMove::singularDestinationTransformChangesNothing() {
    const ProjectImage a = cadLayer("a", 0.1, "g");
    // Scaling by zero has no inverse. Both layers are calibrated, yet the move is refused instead
    // of falling back to millimetres, because the group decides how they are mapped.
    const ProjectImage b = cadLayer("b", 0.1, "g", QTransform::fromScale(0, 0));
    const CADPad original = pad(QRect(0, 0, 4, 4), 0.4, 0.4, 0.0);
    QString error;
    QVERIFY(!mapPadToLayer(a, original, b, &error));
    QCOMPARE(error, QStringLiteral("Destination synchronization transform is invalid."));
}

QTEST_GUILESS_MAIN(TestEditingPadLayerMove)
#include "test_editing_padlayermove.moc"
