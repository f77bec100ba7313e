/*
 * Drives the crop, processing and synchronization bars of a real main window and checks what their
 * controls leave behind in the session, the canvas and the status bar. The tests write the state
 * of a running operation straight into the context, press the bar's own button or move its slider,
 * and read the same objects again. Only the strength test needs time to pass: it waits for the
 * timer that gathers slider moves and for the computation after it. The window is built anew for
 * each test.
 */
#include "wiringfixtures.h"

#include "cadcanvas.h"
#include "derivedlayercommands.h"
#include "layerinfotable.h"
#include "previewbars.h"

#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>

using namespace WiringFixtures;

// The three preview bars under the canvas: the processing strength waits for the user to stop, and every cancel
// forgets what its bar showed.
class TestAppPreviewBars : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup() { m_fixture.reset(); }
    void strengthChangesStartOnePreview();
    void processingCancelClearsItsState();
    void cropCancelClearsItsState();
    void synchronizationCancelClearsItsState();
    void barsStartHidden();

private:
    MainWindowContext &context() { return *m_fixture->context; }
    QString status() { return context().window->statusBar()->currentMessage(); }

    std::unique_ptr<MainWindowFixture> m_fixture;
};

void TestAppPreviewBars::init() {
    m_fixture = std::make_unique<MainWindowFixture>();
    openBoard(*m_fixture, board());
}

void TestAppPreviewBars::barsStartHidden() {
    QVERIFY(context().cropPreview.bar->isHidden());
    QVERIFY(context().processingPreview.bar->isHidden());
    QVERIFY(context().synchronizationPreview.bar->isHidden());
    // The bar of layer buttons shows the layers of the open board.
    QVERIFY(!context().overlayRow->isHidden());
}

void TestAppPreviewBars::strengthChangesStartOnePreview() {
    // Held by reference, as are the states in the tests below, so the checks see what the handlers
    // change later.
    ImageProcessingPreviewState &preview = context().processingPreview;
    CropProcessingJob &job = context().session->cropProcessing;
    job.layerId = QStringLiteral("crop_top");
    job.originalBytes = QByteArray("picture");
    // An older preview is in place and "Принять" is on, so the test can see both being taken back.
    job.processedBytes = QByteArray("old preview");
    preview.bar->show();
    preview.accept->setEnabled(true);
    // The number goes up by one when a preview starts, which makes it a count of the previews.
    const int generation = job.generation;

    // The moves follow each other without the event loop running, so the timer cannot run out
    // between them.
    preview.strength->setValue(40);
    preview.strength->setValue(45);
    preview.strength->setValue(50);
    // Each move: the label follows, "Принять" waits and the status says so; no preview yet.
    QCOMPARE(preview.strengthLabel->text(), QStringLiteral("Strength: 50%"));
    QVERIFY(!preview.accept->isEnabled());
    QCOMPARE(preview.status->text(), QStringLiteral("Waiting…"));
    QCOMPARE(job.generation, generation);
    QVERIFY(preview.timer->isActive());
    QCOMPARE(preview.timer->interval(), 220);

    // One preview once the timer ran out after the last move.
    QTRY_COMPARE(job.generation, generation + 1);
    // Longer than the interval of 220 ms, so a second preview left over from an earlier move would
    // have started by now.
    QTest::qWait(300);
    QCOMPARE(job.generation, generation + 1);
    // The bytes are no picture: the one computation ends in an error and leaves "Принять" off.
    QTRY_COMPARE(preview.status->text(), QStringLiteral("Processing failed"));
    QVERIFY(job.processedBytes.isEmpty());
    QVERIFY(!preview.accept->isEnabled());
}

void TestAppPreviewBars::processingCancelClearsItsState() {
    ImageProcessingPreviewState &preview = context().processingPreview;
    CropProcessingJob &job = context().session->cropProcessing;
    job.layerId = QStringLiteral("crop_top");
    job.originalBytes = QByteArray("picture");
    job.processedBytes = QByteArray("preview");
    preview.bar->show();
    // Moving the slider starts the timer, which gives the cancel something to stop.
    preview.strength->setValue(30);
    const int generation = job.generation;
    preview.cancel->click();
    QVERIFY(job.layerId.isEmpty());
    QVERIFY(job.originalBytes.isEmpty());
    QVERIFY(job.processedBytes.isEmpty());
    QVERIFY(!preview.timer->isActive());
    // After the cancel, a preview started under the old number no longer matches the job. How far
    // the number moves does not matter here.
    QVERIFY(job.generation > generation);
    QVERIFY(!preview.accept->isEnabled());
    QVERIFY(preview.status->text().isEmpty());
    QVERIFY(preview.bar->isHidden());
    QCOMPARE(status(), QStringLiteral("Image processing cancelled."));
}

void TestAppPreviewBars::cropCancelClearsItsState() {
    CropPreviewState &crop = context().cropPreview;
    setCropSelection(context(), QRect(10, 10, 31, 21));
    // QRect counts its last pixel in: 31 px from x 10 end at 10 + 31 - 1 = 40, and 21 px from y 10
    // end at 30. The label names the same corners.
    QCOMPARE(context().session->cropSelection.rect, QRect(QPoint(10, 10), QPoint(40, 30)));
    QCOMPARE(crop.label->text(), QStringLiteral("Crop preview: (10, 10) to (40, 30) — 31 x 21 px"));
    QVERIFY(!crop.bar->isHidden());
    // Set by hand, as no mouse is used here; the cancel has to reset the tool on the canvas as
    // well as the selection in the session.
    context().canvas->inputToolState().cropStartSet = true;
    crop.cancel->click();
    QVERIFY(context().session->cropSelection.rect.isNull());
    QVERIFY(context().session->cropSelection.sourceLayerId.isEmpty());
    QVERIFY(crop.bar->isHidden());
    QVERIFY(!context().canvas->inputToolState().cropStartSet);
    QCOMPARE(status(), QStringLiteral("Crop cancelled."));
}

void TestAppPreviewBars::synchronizationCancelClearsItsState() {
    SynchronizationPreviewState &synchronization = context().synchronizationPreview;
    PendingSynchronization &pending = context().session->pendingSynchronization;
    // Each field gets a value other than its cleared one, so a field forgotten by the cancel fails
    // its own check. No synchronization is computed, and the values need not fit together.
    pending.pending = true;
    pending.referenceLayerId = QStringLiteral("cad_top");
    pending.alignedLayerId = QStringLiteral("cad_bottom");
    pending.referencePoints = {QPoint(1, 1), QPoint(2, 2)};
    pending.alignedPoints = {QPoint(3, 3)};
    pending.transform = QTransform::fromTranslate(5, 5);
    pending.pointCount = 2;
    pending.inlierCount = 2;
    pending.rmsPixels = 0.5;
    context().session->synchronizationPreviewShown = true;
    synchronization.bar->show();
    CADCanvas::InputToolState &input = context().canvas->inputToolState();
    // The picking of points lives in the canvas, apart from the pending data in the session, and
    // both must be cleared; otherwise the next clicks would still be taken as points.
    input.pointPickArmed = true;
    input.pickedPoints = {QPoint(1, 1)};
    synchronization.cancel->click();
    QVERIFY(!pending.pending);
    QVERIFY(pending.referenceLayerId.isEmpty() && pending.alignedLayerId.isEmpty());
    QVERIFY(pending.referencePoints.isEmpty() && pending.alignedPoints.isEmpty());
    QVERIFY(pending.transform.isIdentity());
    QCOMPARE(pending.pointCount, 0);
    QCOMPARE(pending.inlierCount, 0);
    QCOMPARE(pending.rmsPixels, 0.0);
    QVERIFY(!context().session->synchronizationPreviewShown);
    QVERIFY(synchronization.bar->isHidden());
    QVERIFY(!input.pointPickArmed);
    QVERIFY(input.pickedPoints.isEmpty());
    QCOMPARE(status(), QStringLiteral("Layer synchronization cancelled."));
}

QTEST_MAIN(TestAppPreviewBars)
#include "test_app_previewbars.moc"
