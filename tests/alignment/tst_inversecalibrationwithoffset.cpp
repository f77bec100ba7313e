/*
 * Checks that the inverse of a layer's directional matrix is combined with a shift to a pixel
 * centre, so shapes given in calibrated pixels can be placed on the picture.
 */
#include "inversecalibrationwithoffset.h"
#include "projectimage.h"

#include <QTest>

class TestInverseCalibrationWithOffset : public QObject {
    Q_OBJECT

private slots:
    void placesCalibratedShapeAroundCentre();
};

void TestInverseCalibrationWithOffset::placesCalibratedShapeAroundCentre() {
    ProjectImage layer;
    // Without a directional calibration only the shift remains.
    QCOMPARE(inverseCalibrationWithOffset(layer, QPointF(5.0, -2.0)).map(QPointF(1.0, 1.0)), QPointF(6.0, -1.0));

    QVERIFY(layer.setDirectionalCalibration(0.05, QTransform(2.0, 0.0, 0.0, 0.5, 0.0, 0.0)));
    const QTransform t = inverseCalibrationWithOffset(layer, QPointF(100.0, 200.0));
    // A unit circle in calibrated pixels becomes an ellipse around the pixel centre.
    QCOMPARE(t.map(QPointF(0.0, 0.0)), QPointF(100.0, 200.0));
    // The matrix doubles x and halves y, so its inverse gives 0.5 and 2. The base 0.05 does not
    // enter.
    QCOMPARE(t.map(QPointF(1.0, 0.0)), QPointF(100.5, 200.0));
    QCOMPARE(t.map(QPointF(0.0, 1.0)), QPointF(100.0, 202.0));
}

QTEST_APPLESS_MAIN(TestInverseCalibrationWithOffset)
#include "tst_inversecalibrationwithoffset.moc"
