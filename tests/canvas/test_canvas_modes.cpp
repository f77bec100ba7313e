/*
 * Plays the canvas's temporary mouse modes from start to finish: point picks, crop corners,
 * component frames, dimensions, calibration lines and dragging the loupe. A CanvasInputScene holds
 * the project, the canvas and the recorded prompts. Starting a mode arms state in the canvas,
 * clicks or drags given in layer pixels feed it, and the result arrives through a callback or in
 * the project's records. The armed state afterwards tells whether the mode has ended or still
 * waits. Answers to prompts must be queued before the gesture that asks for them.
 */
#include "canvasinputfixture.h"

#include <QMenu>

#include <cmath>

using namespace CanvasFixture;
using testing::CanvasInputScene;

namespace {

// A photo layer (not CAD) of 200 x 100 pixels at 0.05 mm per pixel in the same view as the CAD scene.
void makePhotoLayer(CanvasInputScene &scene) {
    // The kind is changed before the layer is activated again, so that the canvas takes it up as a
    // photo layer. The counts are reset last, which keeps this setup out of what a test counts.
    scene.layer().setLayerKind(QStringLiteral("LAYER"));
    scene.canvas.setActiveLayer(&scene.project.layers()[0]);
    scene.canvas.setZoomAt(2.0, QPointF(100, 50));
    scene.resetCounts();
}

DetectedComponent frame(const QRect &rect) {
    DetectedComponent component;
    component.rect = rect;
    component.status = QStringLiteral("Accepted");
    return component;
}

// The text must match exactly, including trailing dots. Without a match the result is null, and
// the tests call trigger() on it directly, so a renamed entry has to be changed here too.
QAction *menuEntry(QMenu &menu, const QString &text) {
    for (QAction *action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

class CanvasModesTest : public QObject {
    Q_OBJECT

private slots:
    void multiPointPick();
    void pickPointsClampsTheCount_data();
    void pickPointsClampsTheCount();
    void cropCorners();
    void controlPointInsideThePicture();
    void manualFrame_data();
    void manualFrame();
    void aiFrameGoesToItsCallback();
    void dimensionSnapsAndAsks();
    void dimensionSnapCandidates_data();
    void dimensionSnapCandidates();
    void guidePick();
    void horizontalCalibrationLine();
    void detectedFramesHoverAndClick();
    void loupePanelDrag();
    void photoLayerMenu();
};

// Collects three points, ignoring a click outside the picture, and starts another pick from within
// the callback.
void CanvasModesTest::multiPointPick() {
    CanvasInputScene scene;
    makePhotoLayer(scene);
    QList<QPoint> picked;
    int calls = 0;
    // The pick must be finished and its state cleared before this callback runs. If the canvas
    // cleaned up afterwards, it would wipe out the pick started in here.
    scene.canvas.pickPoints(3, [&](const QList<QPoint> &points) {
        picked = points;
        ++calls;
        // The callback may start the next pick.
        scene.canvas.pickPoints(2, [](const QList<QPoint> &) {});
    });
    scene.click(QPointF(10, 10));
    scene.click(QPointF(250, 10)); // outside the picture: ignored
    scene.click(QPointF(20, 30));
    // Three clicks but two points, as x = 250 is beyond the width of 200.
    QCOMPARE(scene.canvas.inputToolState().pickedPoints.size(), 2);
    QCOMPARE(calls, 0);
    scene.click(QPointF(40, 50));
    QCOMPARE(calls, 1);
    QCOMPARE(picked, (QList<QPoint>{QPoint(10, 10), QPoint(20, 30), QPoint(40, 50)}));
    QVERIFY(scene.canvas.inputToolState().pointPickArmed);
    // These values belong to the pick started in the callback: it wants 2 points, has none yet and
    // is still armed.
    QCOMPARE(scene.canvas.inputToolState().pointPickWanted, 2);
    QVERIFY(scene.canvas.inputToolState().pickedPoints.isEmpty());
}

// The count is held between 2 and 6; a number inside that range is used as it is.
void CanvasModesTest::pickPointsClampsTheCount_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("wanted");
    QTest::newRow("9 waits for 6") << 9 << 6;
    QTest::newRow("1 waits for 2") << 1 << 2;
    QTest::newRow("4 waits for 4") << 4 << 4;
}

void CanvasModesTest::pickPointsClampsTheCount() {
    QFETCH(int, count);
    QFETCH(int, wanted);
    CanvasInputScene scene;
    scene.canvas.pickPoints(count, [](const QList<QPoint> &) {});
    QCOMPARE(scene.canvas.inputToolState().pointPickWanted, wanted);
    // Without a picture the pick does not start and the callback is dropped.
    CADCanvas empty;
    bool called = false;
    empty.pickPoints(count, [&](const QList<QPoint> &) { called = true; });
    QVERIFY(!empty.inputToolState().pointPickArmed);
    QVERIFY(!called);
}

// Walks through the crop corners in the wrong order first, then with a bad end corner, and finally
// with a valid pair.
void CanvasModesTest::cropCorners() {
    CanvasInputScene scene;
    makePhotoLayer(scene);
    QRect crop;
    scene.canvas.setCropRectangleCallback([&](const QRect &rect) { crop = rect; });

    // END without START through the start: the message, nothing armed, the running tool untouched.
    scene.canvas.startManualComponentFrame();
    // A manual frame is already armed at this point. The refused start must leave it armed, where
    // a successful start would be free to replace it.
    scene.canvas.startCropEndCorner();
    QCOMPARE(scene.prompts.prompts().size(), 1);
    QCOMPARE(scene.prompts.prompts().first().title, QStringLiteral("Crop"));
    QCOMPARE(scene.prompts.prompts().first().text, QStringLiteral("Set START CORNER (0,0) first."));
    QVERIFY(!scene.canvas.inputToolState().cropEndArmed);
    QVERIFY(scene.canvas.inputToolState().manualFrameArmed);

    // An END pick armed without START: the press says so and disarms.
    scene.prompts.clearPrompts();
    // Set by hand because startCropEndCorner refuses to arm without a start corner, as shown just
    // above.
    scene.canvas.inputToolState().cropEndArmed = true;
    scene.click(QPointF(50, 50));
    QCOMPARE(scene.prompts.prompts().size(), 1);
    QCOMPARE(scene.prompts.prompts().first().text, QStringLiteral("Set START CORNER (0,0) first."));
    QVERIFY(!scene.canvas.inputToolState().cropEndArmed);

    scene.canvas.startCropStartCorner();
    scene.click(QPointF(20, 30));
    QVERIFY(scene.canvas.inputToolState().cropStartSet);
    QVERIFY(!scene.canvas.inputToolState().cropStartArmed);
    scene.canvas.startCropEndCorner();
    // At the same x: refused, still armed.
    scene.prompts.clearPrompts();
    // Lower than the start (20, 30) but not to its right. Both conditions are needed, and the pick
    // stays armed so the user can simply click again.
    scene.click(QPointF(20, 60));
    QCOMPARE(scene.prompts.prompts().size(), 1);
    QCOMPARE(scene.prompts.prompts().first().text,
             QStringLiteral("END CORNER must be below and to the right of START CORNER."));
    QVERIFY(scene.canvas.inputToolState().cropEndArmed);
    QVERIFY(crop.isNull());
    scene.click(QPointF(120, 70));
    QVERIFY(!scene.canvas.inputToolState().cropEndArmed);
    // A QRect made from two points includes both corner pixels, so this crop is 101 by 41 pixels.
    QCOMPARE(crop, QRect(QPoint(20, 30), QPoint(120, 70)));
}

// Arms the pick through its menu entry, misses the picture once and then hits it.
void CanvasModesTest::controlPointInsideThePicture() {
    CanvasInputScene scene;
    makePhotoLayer(scene);
    QMenu menu;
    scene.canvas.fillPhotoLayerMenu(menu);
    menuEntry(menu, QStringLiteral("Control point"))->trigger();
    QVERIFY(scene.canvas.inputToolState().controlPointPickArmed);
    // Beyond the picture the pick waits.
    scene.click(QPointF(210, 50));
    QVERIFY(scene.canvas.inputToolState().controlPointPickArmed);
    QVERIFY(!scene.layer().hasControlPoint());
    scene.click(QPointF(15, 7));
    QVERIFY(!scene.canvas.inputToolState().controlPointPickArmed);
    QCOMPARE(scene.layer().controlPoint(), QPoint(15, 7));
    // One report for two clicks: the click outside the picture must not count as a change.
    QCOMPARE(scene.layerModified.size(), 1);
}

void CanvasModesTest::manualFrame_data() {
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<QVariantList>("answers");
    QTest::addColumn<int>("frames");
    // From (10, 10) to (11, 49) is 2 by 40 pixels with both ends included. That is too narrow, so
    // no question is asked.
    QTest::newRow("2 x 40 px: nothing, disarmed") << QPointF(11, 49) << QVariantList{} << 0;
    QTest::newRow("all three answered") << QPointF(40, 30)
                                        << QVariantList{QStringLiteral("U1"), QStringLiteral("IC"),
                                                        QStringLiteral("LM358")}
                                        << 1;
    // An invalid QVariant stands for a cancelled input. The first answer is then thrown away and
    // no frame is stored.
    QTest::newRow("second input cancelled") << QPointF(40, 30) << QVariantList{QStringLiteral("U1"), QVariant()} << 0;
}

void CanvasModesTest::manualFrame() {
    QFETCH(QPointF, to);
    QFETCH(QVariantList, answers);
    QFETCH(int, frames);
    CanvasInputScene scene;
    makePhotoLayer(scene);
    int changed = 0;
    scene.canvas.setComponentFramesChangedCallback([&](ProjectImage *) { ++changed; });
    // The questions come up while the drag is being handled, so their answers have to wait in the
    // queue beforehand.
    for (const QVariant &answer : answers)
        scene.prompts.addAnswer(answer);
    scene.canvas.startManualComponentFrame();
    scene.drag(QPointF(10, 10), to);
    // The mode ends after one drag in every row, whether or not a frame came out of it.
    QVERIFY(!scene.canvas.inputToolState().manualFrameArmed);
    QVERIFY(!scene.canvas.inputToolState().frameDragging);
    QCOMPARE(scene.layer().detectedComponents().size(), frames);
    // The callback runs once for a stored frame and not at all for a rejected or cancelled one.
    QCOMPARE(changed, frames);
    if (frames == 1) {
        const DetectedComponent component = scene.layer().detectedComponents().first();
        // The first answer becomes the designator and the third the value or marking. A frame
        // drawn by hand counts as accepted with full confidence.
        QCOMPARE(component.reference_designator, QStringLiteral("U1"));
        QCOMPARE(component.value_or_marking, QStringLiteral("LM358"));
        QCOMPARE(component.rect, QRect(QPoint(10, 10), QPoint(40, 30)));
        QCOMPARE(component.status, QStringLiteral("Accepted"));
        QCOMPARE(component.confidence, 1.0);
    }
}

void CanvasModesTest::aiFrameGoesToItsCallback() {
    CanvasInputScene scene;
    makePhotoLayer(scene);
    QRect received;
    scene.canvas.setAiFrameCallback([&](ProjectImage *, const QRect &rect) { received = rect; });
    scene.canvas.startAiComponentFrame();
    QVERIFY(scene.canvas.inputToolState().aiFrameArmed);
    // Dragged past the picture: the frame stops at its last pixel.
    scene.drag(QPointF(150, 60), QPointF(230, 120));
    // In a picture of 200 x 100 the last pixel is (199, 99), so the end at (230, 120) is pulled
    // back to it.
    QCOMPARE(received, QRect(QPoint(150, 60), QPoint(199, 99)));
    QVERIFY(!scene.canvas.inputToolState().aiFrameArmed);
    // Unlike the manual frame, this one asks nothing and leaves the rest to the callback.
    QVERIFY(scene.prompts.prompts().isEmpty());
}

// Follows one dimension from the snapped start through a cancelled and a confirmed input to its
// deletion, then tries an uncalibrated layer.
void CanvasModesTest::dimensionSnapsAndAsks() {
    CanvasInputScene scene;
    scene.layer().setVias({via(QStringLiteral("v1"), QPoint(30, 30), 4.0)});
    scene.canvas.startDimensionTool();
    QVERIFY(scene.canvas.dimensionTool().active);
    // 4 layer pixels (8 screen pixels) from the VIA: the start snaps onto its centre.
    scene.click(QPointF(34, 30));
    QCOMPARE(scene.canvas.dimensionTool().start, QPointF(30, 30));
    // The end follows the cursor; the input is cancelled and both points stay.
    scene.move(QPointF(90, 30));
    QCOMPARE(scene.canvas.dimensionTool().end, QPointF(90, 30));
    // No answer is queued, which acts as a cancel. From x = 30 to 110 is 80 pixels, and at 0.05 mm
    // per pixel the prompt shows 4.000.
    scene.click(QPointF(110, 30));
    QCOMPARE(scene.prompts.prompts().size(), 1);
    QCOMPARE(scene.prompts.prompts().first().title, QStringLiteral("Размер"));
    QCOMPARE(scene.prompts.prompts().first().text, QStringLiteral("4.000 мм\nКомментарий:"));
    QVERIFY(scene.canvas.dimensionTool().hasStart);
    QCOMPARE(scene.canvas.dimensionTool().end, QPointF(110, 30));
    QVERIFY(scene.project.measurements().isEmpty());
    // The next press asks again; confirmed, the dimension is stored and selected.
    scene.prompts.addAnswer(QStringLiteral("  gap  "));
    // This press moves the end point on to x = 130, so the stored length is 100 pixels or 5.0 mm.
    // The comment is stored without its outer blanks.
    scene.click(QPointF(130, 30));
    QCOMPARE(scene.project.measurements().size(), 1);
    QCOMPARE(scene.project.measurements().first().comment, QStringLiteral("gap"));
    QCOMPARE(scene.project.measurements().first().value_mm, 5.0);
    QCOMPARE(scene.canvas.selectedMeasurementIndex(), 0);
    QVERIFY(!scene.canvas.dimensionTool().active);
    // Only the confirmed dimension counts as a change; the cancelled input reported nothing.
    QCOMPARE(scene.layerModified.size(), 1);

    // Delete removes the selected dimension.
    scene.key(Qt::Key_Delete);
    QVERIFY(scene.project.measurements().isEmpty());
    QCOMPARE(scene.canvas.selectedMeasurementIndex(), -1);

    // On an uncalibrated layer the start refuses with the tool's reason.
    CanvasInputScene uncalibrated(0.0);
    uncalibrated.canvas.startDimensionTool();
    QVERIFY(!uncalibrated.canvas.dimensionTool().active);
    QCOMPARE(uncalibrated.prompts.prompts().first().text,
             QStringLiteral("Calibrate this image before placing a dimension."));
}

void CanvasModesTest::dimensionSnapCandidates_data() {
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<QPointF>("snapped");
    // VIA (30, 30); pad centre (65, 35) shifted by (1, 0); trace (20, 80)-(80, 80); frame centre (150, 25). At
    // zoom 2 the reach is 5 layer pixels.
    QTest::newRow("VIA centre") << QPointF(33, 33) << QPointF(30, 30);
    // The offset decides this row: without it the result would be (65, 35).
    QTest::newRow("pad centre with its offset") << QPointF(68, 35) << QPointF(66, 35);
    QTest::newRow("trace vertex") << QPointF(18, 82) << QPointF(20, 80);
    QTest::newRow("nearest point of a segment") << QPointF(50, 83) << QPointF(50, 80);
    QTest::newRow("frame centre") << QPointF(151, 26) << QPointF(150, 25);
    // With nothing in reach, the point comes back unchanged.
    QTest::newRow("out of reach") << QPointF(100, 50) << QPointF(100, 50);
}

void CanvasModesTest::dimensionSnapCandidates() {
    QFETCH(QPointF, point);
    QFETCH(QPointF, snapped);
    CanvasInputScene scene;
    scene.layer().setVias({via(QStringLiteral("v1"), QPoint(30, 30), 4.0)});
    CADPad shifted = pad(QStringLiteral("p1"), QRect(60, 30, 10, 10));
    shifted.placement_offset_px = QPointF(1, 0);
    scene.layer().setPads({shifted});
    scene.layer().setTraces({trace(QStringLiteral("t1"), {QPoint(20, 80), QPoint(80, 80)}, 0.2)});
    // The exact centre of this frame is (150, 25), while QRect::center() would give (149, 24).
    scene.layer().setDetectedComponents({frame(QRect(140, 15, 20, 20))});
    QCOMPARE(scene.canvas.snapDimensionPoint(point), snapped);
}

void CanvasModesTest::guidePick() {
    CanvasInputScene scene;
    // A position outside the picture, so that a callback which did not deliver the point cannot go
    // unnoticed.
    QPointF picked(-1, -1);
    int calls = 0;
    // A guide without a size does not start.
    scene.canvas.pickGuidePosition(0, 0.0, 1.0, [&](const QPointF &) { ++calls; });
    QVERIFY(!scene.canvas.inputToolState().guidePickArmed);
    scene.canvas.pickGuidePosition(0, 1.0, 1.0, [&](const QPointF &point) {
        picked = point;
        ++calls;
    });
    QVERIFY(scene.canvas.inputToolState().guidePickArmed);
    // Outside the picture the press is consumed without effect: no rubber band.
    scene.press(QPointF(210, 50));
    QVERIFY(!scene.canvas.objectSelection().isRubberBandActive());
    scene.release(QPointF(210, 50));
    QCOMPARE(calls, 0);
    scene.click(QPointF(60, 40));
    QCOMPARE(calls, 1);
    QCOMPARE(picked, QPointF(60, 40));
    QVERIFY(!scene.canvas.inputToolState().guidePickArmed);
}

void CanvasModesTest::horizontalCalibrationLine() {
    CanvasInputScene scene(0.0);
    makePhotoLayer(scene);
    int calibrations = 0;
    scene.canvas.setCalibrationChangedCallback([&](ProjectImage *) { ++calibrations; });
    scene.canvas.startHorizontalCalibrationLine();
    // Queued before the release, which asks for the real length of the line.
    scene.prompts.addAnswer(5.0);
    // Dragged diagonally, the line stays at the start's row.
    scene.press(QPointF(20, 20));
    scene.move(QPointF(60, 45));
    // The y of 45 is dropped in favour of the start's 20, while x follows the cursor.
    QCOMPARE(scene.canvas.inputToolState().calibrationLineEnd, QPoint(60, 20));
    scene.move(QPointF(120, 70));
    scene.release(QPointF(120, 70));
    QCOMPARE(calibrations, 1);
    QVERIFY(!scene.canvas.inputToolState().calibrationLineArmed);
    // The line is 120 - 20 = 100 pixels long and was given as 5 mm, so measuring the same stretch
    // must return 5 mm. The distance is a computed double, hence the tolerance.
    QVERIFY(std::abs(scene.layer().distanceMillimeters(QPointF(20, 20), QPointF(120, 20)) - 5.0) < 1e-9);
}

void CanvasModesTest::detectedFramesHoverAndClick() {
    CanvasInputScene scene;
    makePhotoLayer(scene);
    // The frames overlap for x from 40 to 69 and y from 20 to 49, and the test point (50, 30) lies
    // in that part.
    scene.layer().setDetectedComponents({frame(QRect(10, 10, 60, 40)), frame(QRect(40, 20, 60, 40))});
    // Over both frames: hovering picks the earlier one, a click the later one.
    scene.move(QPointF(50, 30));
    QCOMPARE(scene.canvas.hoveredDetectedComponent(), 0);
    scene.click(QPointF(50, 30));
    QCOMPARE(scene.canvas.hoveredDetectedComponent(), 1);
    scene.move(QPointF(150, 90));
    QCOMPARE(scene.canvas.hoveredDetectedComponent(), -1);
}

void CanvasModesTest::loupePanelDrag() {
    CanvasInputScene scene;
    scene.canvas.setLoupeEnabled(true);
    scene.move(QPointF(20, 20));
    const QRectF panel = scene.canvas.loupePanelRect();
    QVERIFY(!panel.isEmpty());
    // A point 30 pixels inside the panel's corner, in widget coordinates, because the panel is
    // placed in the widget and not in the layer.
    const QPoint grab = (panel.topLeft() + QPointF(30, 30)).toPoint();
    QTest::mousePress(&scene.canvas, Qt::LeftButton, {}, grab);
    // The press above bypasses the scene's own helper, so the held button is noted by hand for the
    // move that follows.
    scene.held = Qt::LeftButton;
    scene.moveWidget(grab + QPoint(-100, 40));
    QTest::mouseRelease(&scene.canvas, Qt::LeftButton, {}, grab + QPoint(-100, 40));
    // The panel follows the grab, kept 16 pixels inside the widget.
    const QRectF moved = scene.canvas.loupePanelRect();
    QCOMPARE(moved.left(), panel.left() - 100);
    // The cursor went down by 40, yet the top ends at 16: the margin to the widget's edge takes
    // precedence over the drag. To the left there was room, so the full 100 pixels apply.
    QCOMPARE(moved.top(), 16.0);
    // The press neither started a rubber band nor selected.
    QVERIFY(!scene.canvas.objectSelection().isRubberBandActive());
}

void CanvasModesTest::photoLayerMenu() {
    CanvasInputScene scene;
    makePhotoLayer(scene);
    bool library = false;
    scene.canvas.setOpenFootprintLibraryCallback([&] { library = true; });
    QMenu menu;
    // The menu is filled but not opened, since an open menu would wait for the user. Its actions
    // are read and triggered directly.
    scene.canvas.fillPhotoLayerMenu(menu);
    QStringList texts;
    for (QAction *action : menu.actions())
        texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(texts, (QStringList{QStringLiteral("Control point"), QStringLiteral("Horizontal calibration"),
                                 QStringLiteral("Vertical calibration"), QStringLiteral("Manual component frame"),
                                 QStringLiteral("AI component frame"), QStringLiteral("-"),
                                 QStringLiteral("Component Library..."), QStringLiteral("Footprint Library...")}));
    menuEntry(menu, QStringLiteral("Vertical calibration"))->trigger();
    QVERIFY(scene.canvas.inputToolState().calibrationLineArmed);
    QVERIFY(scene.canvas.inputToolState().calibrationVertical);
    // Choosing another mode must disarm the one before. With two modes armed, a single press would
    // have two meanings.
    menuEntry(menu, QStringLiteral("AI component frame"))->trigger();
    QVERIFY(scene.canvas.inputToolState().aiFrameArmed);
    QVERIFY(!scene.canvas.inputToolState().calibrationLineArmed);
    menuEntry(menu, QStringLiteral("Footprint Library..."))->trigger();
    QVERIFY(library);
}

QTEST_MAIN(CanvasModesTest)
#include "test_canvas_modes.moc"
