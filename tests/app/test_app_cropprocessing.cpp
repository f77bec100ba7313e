/*
 * Opens a small project in a real main window and runs Crop processing through its preview bar. A
 * fresh window is built for each test and data row, with one photo and one Crop layer that hold
 * the same PNG. The tests start a preview, wait until the Accept button is enabled, which tells
 * them a result has arrived, then press Accept or Cancel. They compare three places: the preview
 * widgets, the session's processing job with its generation and bytes, and the image data stored
 * in the layer.
 */
#include "../images/imagefixtures.h"
#include "mainwindowfixture.h"
#include "projectfilefixtures.h"

#include "activelayerswitch.h"
#include "cadcanvas.h"
#include "cropimageprocessing.h"
#include "cropprocessingcommands.h"
#include "imagedecoding.h"
#include "projectworkspace.h"
#include "workerpool.h"

#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QThreadPool>
#include <QTimer>
#include <QtTest>

using namespace ImageFixtures;
using namespace ProjectFileFixtures;

// Processing a Crop: the mode's strength starts one preview, the preview is shown but not stored until accepted.
class TestAppCropProcessing : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup() { m_fixture.reset(); }
    void modeStartsOnePreviewAndAcceptStoresPng_data();
    void modeStartsOnePreviewAndAcceptStoresPng();
    void cancelRestoresTheStoredPicture();
    void resultOfAnEarlierStrengthIsNotAccepted();

private:
    MainWindowContext &context() { return *m_fixture->context; }
    // Looks the layer up on each call, so no reference is kept across changes to the project. The
    // result is dereferenced unchecked: "layer_1" has to exist.
    ProjectImage &crop() { return *context().project->findLayer(QStringLiteral("layer_1")); }

    QImage m_picture;
    std::unique_ptr<MainWindowFixture> m_fixture;
};

void TestAppCropProcessing::init() {
    m_fixture = std::make_unique<MainWindowFixture>();
    m_fixture->build();
    // Kept as the reference for the pixel comparisons. PNG is lossless, so decoding the stored
    // bytes gives back exactly these pixels.
    m_picture = pattern(240, 160);
    ProjectImage source =
        photo(QStringLiteral("image_1"), QStringLiteral("TOP"), QStringLiteral("WITH_COMPONENTS"), Qt::black);
    source.setImageData(encode(m_picture, "png"));
    source.setImageWidth(240);
    source.setImageHeight(160);
    // The copy takes over the encoded bytes and the 240 x 160 size; only identity, kind, source
    // and format are set anew.
    ProjectImage layer = source;
    layer.setId(QStringLiteral("layer_1"));
    layer.setName(QStringLiteral("Crop"));
    layer.setLayerKind(QStringLiteral("CROP"));
    layer.setSourceImageId(source.id());
    layer.setImageFormat(QStringLiteral("png"));
    CADProject contents;
    contents.images() = {source};
    contents.layers() = {layer};
    beginProjectSession(context(), QString(), contents);
    ProjectWorkspace::refreshProjectTree(context());
    // The switch finds the layer by its id, so the session must have begun. If this check fails,
    // Qt Test skips the test function.
    QVERIFY(switchActiveLayerById(context(), QStringLiteral("layer_1"), true));
}

void TestAppCropProcessing::modeStartsOnePreviewAndAcceptStoresPng_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("strength");
    QTest::newRow("remove glare") << 0 << 65;
    QTest::newRow("enhance") << 1 << 55;
    QTest::newRow("strength 0 keeps the pixels") << 2 << 0;
}

void TestAppCropProcessing::modeStartsOnePreviewAndAcceptStoresPng() {
    QFETCH(int, mode);
    QFETCH(int, strength);
    ImageProcessingPreviewState &preview = context().processingPreview;
    // A reference, so later reads see the live job; the generation below is copied as the starting
    // count.
    const CropProcessingJob &job = context().session->cropProcessing;
    const QByteArray stored = crop().imageData();
    const int generation = job.generation;

    processCropImage(context(), mode, strength);
    // The mode's strength is set without the slider's timer; one computation runs at once.
    QCOMPARE(preview.strength->value(), strength);
    // An active timer would start a second preview later and raise the generation again.
    QVERIFY(!preview.timer->isActive());
    QVERIFY(!preview.bar->isHidden());
    QCOMPARE(job.generation, generation + 2); // the reset before, then the start
    QTRY_VERIFY(preview.accept->isEnabled());
    // Unchanged after the wait: no further computation was started while the first one ran.
    QCOMPARE(job.generation, generation + 2);
    // Shown on the canvas, not stored.
    QCOMPARE(crop().imageData(), stored);
    QCOMPARE(context().canvas->layerPictureSize(), m_picture.size());

    // Copied before the click, because accepting resets the job, as the empty layer id below
    // shows.
    const QByteArray processed = job.processedBytes;
    preview.accept->click();
    QCOMPARE(crop().imageData(), processed);
    QCOMPARE(crop().imageFormat(), QStringLiteral("png"));
    QVERIFY(preview.bar->isHidden());
    QVERIFY(job.layerId.isEmpty());
    // Computed again directly from the source pixels. QImage equality includes the format, so the
    // decoded picture is converted to ARGB32 to match what processCropPixels returns.
    const QImage expected = processCropPixels(m_picture, CropProcessingSettings{mode, strength});
    QCOMPARE(decodeImage(crop().imageData()).convertToFormat(QImage::Format_ARGB32), expected);
    // Compares with the untouched picture too; the check above only shows that preview and direct
    // call agree.
    if (strength == 0)
        QCOMPARE(expected, m_picture.convertToFormat(QImage::Format_ARGB32));
}

void TestAppCropProcessing::cancelRestoresTheStoredPicture() {
    ImageProcessingPreviewState &preview = context().processingPreview;
    const QByteArray stored = crop().imageData();
    processCropImage(context(), 2, 100);
    // Waits for a finished result, so that Cancel has processed bytes to discard.
    QTRY_VERIFY(preview.accept->isEnabled());
    preview.cancel->click();
    QCOMPARE(crop().imageData(), stored);
    QVERIFY(context().session->cropProcessing.processedBytes.isEmpty());
    QCOMPARE(context().canvas->layerPixmap().toImage().convertToFormat(QImage::Format_ARGB32),
             m_picture.convertToFormat(QImage::Format_ARGB32));
    // A result that would still arrive is stale.
    QTest::qWait(50);
    QVERIFY(!preview.accept->isEnabled());
}

void TestAppCropProcessing::resultOfAnEarlierStrengthIsNotAccepted() {
    // The slider moves while the mode's first preview is computed; the Accept button is pressed at once.
    ImageProcessingPreviewState &preview = context().processingPreview;
    processCropImage(context(), 1, 55);
    preview.strength->setValue(100);
    // Read after the slider has moved, so a late 55 % result that changed the text would be
    // noticed.
    const QString waiting = preview.status->text();
    preview.timer->stop(); // the preview of 100 % is started by hand below
    // Blocks without running the event loop. A result queued for this thread is only delivered by
    // the event processing that follows.
    QVERIFY(workerPool()->waitForDone(60000));
    QCoreApplication::processEvents();
    QTest::qWait(20);
    // The 55 % picture arrived for the current generation, but the slider says 100 %.
    QVERIFY(!preview.accept->isEnabled());
    QCOMPARE(preview.status->text(), waiting);
    QVERIFY(context().session->cropProcessing.processedBytes.isEmpty());

    // Now slider and computation agree on 100 %, so this result may be accepted.
    startCropProcessingPreview(context());
    QTRY_VERIFY(preview.accept->isEnabled());
    preview.accept->click();
    QCOMPARE(decodeImage(crop().imageData()).convertToFormat(QImage::Format_ARGB32),
             processCropPixels(m_picture, CropProcessingSettings{1, 100}));
    QVERIFY2(context().window->statusBar()->currentMessage().endsWith(QStringLiteral("(100%).")),
             qPrintable(context().window->statusBar()->currentMessage()));
}

QTEST_MAIN(TestAppCropProcessing)
#include "test_app_cropprocessing.moc"
