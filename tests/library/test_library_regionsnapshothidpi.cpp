/*
 * Drives a scripted drag over a shown canvas at scale factor 2 and compares the image that reaches
 * the clipboard with a cut-out of the canvas's own grab. main sets the scale before creating the
 * application object, because Qt reads that variable at start-up. Two drags run against the same
 * canvas and prompts: one on whole logical pixels and one with fractional edges.
 */
#include "regionsnapshotdriver.h"

#include <QtTest>

// The region snapshot on a screen of device pixel ratio 2 (the whole process is scaled).
class TestRegionSnapshotHiDpi : public QObject {
    Q_OBJECT

private slots:
    void cutOutHasDevicePixels();
};

void TestRegionSnapshotHiDpi::cutOutHasDevicePixels() {
    SnapshotCanvas view;
    QVERIFY(QTest::qWaitForWindowExposed(view.canvas.get()));
    // The grab is the reference for both drags, so it is taken once, before a capture has run.
    const QImage grabbed = view.canvas->grab().toImage();
    QCOMPARE(grabbed.devicePixelRatio(), 2.0);
    QCOMPARE(grabbed.size(), view.canvas->size() * 2);

    ScriptedDialogServices prompts;
    SnapshotDriver driver;
    // 10 x 10 logical pixels, then fractional edges: floor of the start, ceiling of the end, in device pixels.
    driver.drags = {{QPointF(100, 50), QPointF(110, 60)}};
    driver.run([&] { PhotoCapture::captureRegion(view.canvas.get(), nullptr, prompts.services()); });
    QCOMPARE(driver.selectionSize, view.canvas->size());
    QCOMPARE(prompts.clipboardImages.size(), 1);
    QCOMPARE(prompts.clipboardImages.first().size(), QSize(20, 20));
    QCOMPARE(prompts.clipboardImages.first().devicePixelRatio(), 1.0);
    // The start (100, 50) doubles to (200, 100) and the 10 logical pixels become 20. copy() keeps
    // the grab's ratio of 2, so it is reset to match the clipboard image.
    QImage expected = grabbed.copy(200, 100, 20, 20);
    expected.setDevicePixelRatio(1.0);
    QCOMPARE(prompts.clipboardImages.first(), expected);
    QCOMPARE(driver.resultStatus, QStringLiteral("Снимок 20 × 20 пикс. скопирован в буфер. Можно вставить Ctrl+V."));

    SnapshotDriver fractional;
    // This drag runs from the bottom right to the top left, so the corners also have to be put in
    // order.
    fractional.drags = {{QPointF(20.2, 41.5), QPointF(10.3, 30.6)}};
    // Both runs append to the same list; without clearing it the size check below would count the
    // first image too.
    prompts.clipboardImages.clear();
    fractional.run([&] { PhotoCapture::captureRegion(view.canvas.get(), nullptr, prompts.services()); });
    QCOMPARE(prompts.clipboardImages.size(), 1);
    // x: floor(20.6) = 20 .. ceil(40.4) = 41; y: floor(61.2) = 61 .. ceil(83) = 83.
    expected = grabbed.copy(QRect(QPoint(20, 61), QPoint(40, 82)));
    // A QRect built from two corners includes both, so the exclusive ends 41 and 83 are written as
    // 40 and 82 and the copy is 21 x 22 pixels.
    expected.setDevicePixelRatio(1.0);
    QCOMPARE(prompts.clipboardImages.first(), expected);
}

int main(int argc, char **argv) {
    qputenv("QT_SCALE_FACTOR", "2");
    // Test mode moves the standard paths to a separate place, away from the user's real settings
    // and data.
    QStandardPaths::setTestModeEnabled(true);
    QApplication application(argc, argv);
    TestRegionSnapshotHiDpi test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_library_regionsnapshothidpi.moc"
