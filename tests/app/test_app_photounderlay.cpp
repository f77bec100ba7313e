/*
 * Exercises the replacement photo under a CAD layer through the toolbar, the choice dialog and the
 * switch of the active layer. Before each test or table row a new window is built with three Crops
 * and three CAD layers, so tests may change layers freely. Switching to a layer with a replacement
 * photo starts a decode on the worker pool, and the result reaches the canvas later through the
 * event loop; a generation number in the session tells a current result from an overtaken one.
 * Tests that need the finished picture go through showLayer(), while those about the waiting
 * itself switch the layer directly.
 */
#include "../alignment/photounderlayfixtures.h"
#include "mainwindowfixture.h"

#include "activelayerswitch.h"
#include "cadcanvas.h"
#include "cadproject.h"
#include "canvaspixmapcache.h"
#include "mainwindowcontext.h"
#include "photounderlaycommands.h"
#include "photounderlaytransform.h"
#include "projectworkspace.h"
#include "workerpool.h"

#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QMainWindow>
#include <QMenu>
#include <QStatusBar>
#include <QThreadPool>
#include <QToolButton>
#include <QtTest>

using namespace UnderlayFixture;

// The photo under a CAD layer from the main window: shown in the background, chosen in the preview dialog, moved
// and turned from the toolbar.
class TestAppPhotoUnderlay : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init() before and cleanup() after each test function, and for table tests
    // around each row. Neither is reported as a test of its own.
    void init();
    void cleanup() { m_fixture.reset(); }
    void movesAndTurnsStoreTheAdjustment_data();
    void movesAndTurnsStoreTheAdjustment();
    void pivotChangeKeepsThePhotoWhereItIs();
    void overLimitNudgeIsRefused();
    void typedOffsetMovesOnlyWhenChanged();
    void controlsFollowTheActiveLayer_data();
    void controlsFollowTheActiveLayer();
    void decodedPhotoIsShownAndCached();
    void decodeOvertakenBySwitchIsDropped();
    void photoHeldReducedCoversItsWholeArea();
    void undecodablePhotoKeepsTheCrop();
    void unavailablePhotoIsReported_data();
    void unavailablePhotoIsReported();
    void chooseRefusesWithoutCadLayerOrCrop_data();
    void chooseRefusesWithoutCadLayerOrCrop();
    void chooseStoresTheDialogChoice();

private:
    MainWindowContext &context() { return *m_fixture->context; }
    CADCanvas &canvas() { return *context().canvas; }
    const PhotoUnderlayToolbarControls &controls() { return context().photoUnderlayControls; }
    // The id must exist in the project, because the result of findLayer() is dereferenced. The
    // reference leads to the project's own layer, so tests change the live project through it.
    ProjectImage &layer(const QString &id) { return *context().project->findLayer(id); }
    QString status() { return context().window->statusBar()->currentMessage(); }
    const ScriptedUserPrompts &prompts() { return m_fixture->prompts; }
    // Where the photo's pixels land on the CAD layer now.
    QTransform underlayOf(const QString &cadId) {
        PhotoUnderlay::UnderlayTransform underlay;
        const CADProject &project = *context().project;
        // Without a valid underlay the result maps all points to the origin, which cannot be
        // mistaken for a real placement.
        if (!PhotoUnderlay::underlayTransformFor(*project.findLayer(cadId), project.layers(), &underlay))
            return QTransform(0, 0, 0, 0, 0, 0);
        return underlay.transform;
    }
    // The switch and the decode it starts, finished.
    void showLayer(const QString &id) {
        QVERIFY(switchActiveLayerById(context(), id, true));
        // Waiting for the pool covers the decoding alone. The canvas is told through the event
        // loop, which the next line keeps running until the loading state ends.
        workerPool()->waitForDone();
        QTRY_VERIFY(!canvas().isOverlayLoading());
    }

    // The encoded photo of layer_2. The canvas looks up its cached pixmaps by these bytes, so
    // tests can ask whether this very photo was stored.
    QByteArray m_photoBytes;
    std::unique_ptr<MainWindowFixture> m_fixture;
};

// A CAD layer of 200 x 100 drawn on its own Crop with a replacement Crop of 160 x 80 under it (synchronized at
// 1.25), a second CAD layer without a photo and a third whose photo is a smaller Crop.
void TestAppPhotoUnderlay::init() {
    m_fixture = std::make_unique<MainWindowFixture>();
    m_fixture->build();
    const QSize cadSize(200, 100);
    // The feature at (40, 20) lands at (50, 25) once scaled by 1.25, the same place as the feature
    // in the background Crop below.
    m_photoBytes = pngBytes(featureImage(QSize(160, 80), QPoint(40, 20)));
    ProjectImage background =
        cropLayer(QStringLiteral("layer_1"), cadSize, kGroup, QTransform(), pngBytes(featureImage(cadSize, {50, 25})));
    // 160 x 1.25 = 200 and 80 x 1.25 = 100, so this photo covers the CAD layer exactly.
    ProjectImage photo =
        cropLayer(QStringLiteral("layer_2"), QSize(160, 80), kGroup, QTransform::fromScale(1.25, 1.25), m_photoBytes);
    // Scaled by 2.0 it covers the same 200 x 100, but its feature lands at (20, 20). Its bytes
    // differ from those of layer_2, which keeps the two photos apart in the cache.
    ProjectImage small = cropLayer(QStringLiteral("layer_3"), QSize(100, 50), kGroup, QTransform::fromScale(2.0, 2.0),
                                   pngBytes(featureImage(QSize(100, 50), QPoint(10, 10))));
    // All three CAD layers come from layer_1. They differ in their underlay: this one uses
    // layer_2, the next one none and the last one layer_3.
    ProjectImage drawing = cadLayer(QStringLiteral("cad_layer_1"), cadSize, QStringLiteral("layer_1"));
    drawing.setPhotoUnderlayLayerId(QStringLiteral("layer_2"));
    ProjectImage plain = cadLayer(QStringLiteral("cad_layer_2"), cadSize, QStringLiteral("layer_1"));
    ProjectImage other = cadLayer(QStringLiteral("cad_layer_3"), cadSize, QStringLiteral("layer_1"));
    other.setPhotoUnderlayLayerId(QStringLiteral("layer_3"));
    CADProject contents;
    contents.layers() = {background, photo, small, drawing, plain, other};
    // The session takes over the finished layers before the tree is refreshed, since the tree is
    // drawn from the project in the context.
    beginProjectSession(context(), QString(), contents);
    ProjectWorkspace::refreshProjectTree(context());
    canvas().resize(800, 500);
}

void TestAppPhotoUnderlay::movesAndTurnsStoreTheAdjustment_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<double>("rotation");
    QTest::addColumn<QString>("message");
    // One press moves by the default step of 0.25 px, so two presses to the right give 0.50.
    QTest::newRow("right twice") << QStringList{"right", "right"} << QPointF(0.5, 0.0) << 0.0
                                 << "Underlay: X 0.50 px, Y 0.00 px, rotation 0.00°. Save the project.";
    // Y grows downwards, so a press up counts as -0.25.
    QTest::newRow("up, then left") << QStringList{"up", "left"} << QPointF(-0.25, -0.25) << 0.0
                                   << "Underlay: X -0.25 px, Y -0.25 px, rotation 0.00°. Save the project.";
    // Two turns clockwise and one back leave one step of 0.05 degrees. The press down in the same
    // row shows that turning and moving do not disturb each other.
    QTest::newRow("turns") << QStringList{"clockwise", "clockwise", "counterclockwise", "down"} << QPointF(0.0, 0.25)
                           << 0.05 << "Underlay: X 0.00 px, Y 0.25 px, rotation 0.05°. Save the project.";
}

void TestAppPhotoUnderlay::movesAndTurnsStoreTheAdjustment() {
    QFETCH(QStringList, steps);
    QFETCH(QPointF, offset);
    QFETCH(double, rotation);
    QFETCH(QString, message);
    showLayer(QStringLiteral("cad_layer_1"));
    QVERIFY(canvas().hasOverlayPixmap());
    // Maps the step names of the table to the toolbar actions; a name used in a row must have an
    // entry here.
    const QMap<QString, QAction *> actions = {{"right", controls().moveRight},
                                              {"left", controls().moveLeft},
                                              {"up", controls().moveUp},
                                              {"down", controls().moveDown},
                                              {"clockwise", controls().rotateRight},
                                              {"counterclockwise", controls().rotateLeft}};
    // Taken after the photo is shown, so that the count covers the presses alone.
    const quint64 changes = context().session->changeCount;
    for (const QString &step : steps)
        actions.value(step)->trigger();

    const ProjectImage &stored = layer(QStringLiteral("cad_layer_1"));
    QCOMPARE(stored.photoUnderlayOffset(), offset);
    // QCOMPARE compares doubles with a relative tolerance, which is useless near zero. Adding 1.0
    // to both sides lets a tiny rounding rest from adding and subtracting steps pass.
    QCOMPARE(stored.photoUnderlayRotationDegrees() + 1.0, rotation + 1.0);
    QCOMPARE(status(), message);
    // Each press counts as one change of the project: the row with four steps raises the counter
    // by four.
    QCOMPARE(context().session->changeCount, changes + steps.size());
    // The toolbar shows what is stored; the canvas keeps its photo.
    QCOMPARE(controls().offsetX->value(), offset.x());
    QCOMPARE(controls().offsetY->value(), offset.y());
    QVERIFY(canvas().hasOverlayPixmap());
}

void TestAppPhotoUnderlay::pivotChangeKeepsThePhotoWhereItIs() {
    ProjectImage &drawing = layer(QStringLiteral("cad_layer_1"));
    // The rotation matters here: without one the picture does not depend on the pivot, and the
    // offset would have nothing to make up for.
    drawing.setPhotoUnderlayRotationDegrees(5.0);
    drawing.setPhotoUnderlayOffset(QPointF(1.0, 2.0));
    showLayer(QStringLiteral("cad_layer_1"));
    const QTransform before = underlayOf(QStringLiteral("cad_layer_1"));
    QCOMPARE(controls().pivot->currentIndex(), 0);

    // Selecting the entry in the box is what triggers the change, just as a user would do it.
    controls().pivot->setCurrentIndex(PhotoUnderlay::PivotBottomRight);
    const ProjectImage &stored = layer(QStringLiteral("cad_layer_1"));
    QCOMPARE(stored.photoUnderlayRotationPivot(), int(PhotoUnderlay::PivotBottomRight));
    // For a turn R, moving the pivot from p to q shifts the picture by (I - R)(q - p). The offset
    // has to take up the opposite amount, so it cannot stay at (1, 2).
    QVERIFY(stored.photoUnderlayOffset() != QPointF(1.0, 2.0));
    QCOMPARE(stored.photoUnderlayRotationDegrees(), 5.0);
    // The centre, and with it every pixel of the photo, stays where it was.
    const QTransform after = underlayOf(QStringLiteral("cad_layer_1"));
    // The points are the centre and two opposite corners of the 160 x 80 photo, in the photo's own
    // pixels.
    for (const QPointF &p : {QPointF(80.0, 40.0), QPointF(0.0, 0.0), QPointF(160.0, 80.0)}) {
        // The distance is compared with a small bound and not for equality, because the new offset
        // is the result of floating point arithmetic.
        const QPointF moved = after.map(p) - before.map(p);
        QVERIFY2(std::hypot(moved.x(), moved.y()) < 1e-9, qPrintable(QString::number(moved.x())));
    }
    // The box shows two decimals while the layer keeps the full value, so the stored offset is
    // rounded the same way before comparing.
    QCOMPARE(controls().offsetX->value(), std::round(stored.photoUnderlayOffset().x() * 100.0) / 100.0);
}

void TestAppPhotoUnderlay::overLimitNudgeIsRefused() {
    // 0.15 x the diagonal of 200 x 100 allows 33.54 px.
    layer(QStringLiteral("cad_layer_1")).setPhotoUnderlayOffset(QPointF(30.0, 0.0));
    showLayer(QStringLiteral("cad_layer_1"));
    // The diagonal is about 223.607 px, and 0.15 of it is 33.541, which the box shows as 33.54.
    QCOMPARE(controls().offsetX->maximum(), 33.54);
    QCOMPARE(controls().offsetX->minimum(), -33.54);
    const quint64 changes = context().session->changeCount;
    // A step of 4 px from 30 would reach 34, just past the limit, although the step itself is well
    // within it.
    controls().shiftStep->setValue(4.0);
    controls().moveRight->trigger();

    QCOMPARE(layer(QStringLiteral("cad_layer_1")).photoUnderlayOffset(), QPointF(30.0, 0.0));
    QCOMPARE(status(), QStringLiteral("Photo fit refused: The manual photo shift is invalid or too large."));
    // The refused value must not remain in the box: it still shows the stored offset.
    QCOMPARE(controls().offsetX->value(), 30.0);
    QCOMPARE(context().session->changeCount, changes);
    // In Russian the reason is Russian too.
    context().languageButton->click();
    // The same nudge again after the language switch. It is still over the limit because the first
    // one left the offset at 30.
    controls().moveRight->trigger();
    QCOMPARE(status(), QStringLiteral("Подгонка фото отклонена: Ручной сдвиг фото недопустим или слишком велик."));
}

void TestAppPhotoUnderlay::typedOffsetMovesOnlyWhenChanged() {
    // An offset that a pivot change left with more decimals than the box shows.
    layer(QStringLiteral("cad_layer_1")).setPhotoUnderlayOffset(QPointF(1.23456, 0.0));
    showLayer(QStringLiteral("cad_layer_1"));
    QDoubleSpinBox *x = controls().offsetX;
    // The box rounds 1.23456 to 1.23, so its value and the stored one differ although nobody has
    // typed anything.
    QCOMPARE(x->value(), 1.23);
    const quint64 changes = context().session->changeCount;
    // Leaving the box without typing must not write the rounded 1.23 back, or the photo would move
    // slightly and the project would count as changed.
    emit x->editingFinished();
    QCOMPARE(layer(QStringLiteral("cad_layer_1")).photoUnderlayOffset(), QPointF(1.23456, 0.0));
    QCOMPARE(context().session->changeCount, changes);

    // setValue() does not emit editingFinished, so the signal is emitted by hand to stand for the
    // end of typing.
    x->setValue(-3.5);
    emit x->editingFinished();
    QCOMPARE(layer(QStringLiteral("cad_layer_1")).photoUnderlayOffset(), QPointF(-3.5, 0.0));
    QCOMPARE(status(), QStringLiteral("Underlay: X -3.50 px, Y 0.00 px, rotation 0.00°. Save the project."));
}

// The limit column is the range of the offset boxes: 33.54 comes from the size of the layer with a
// movable photo, and 10000.0 is the range the boxes have when there is nothing to move.
void TestAppPhotoUnderlay::controlsFollowTheActiveLayer_data() {
    QTest::addColumn<QString>("layerId");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<bool>("canChoose");
    QTest::addColumn<bool>("hasPhoto");
    QTest::addColumn<double>("limit");
    QTest::newRow("CAD layer with a photo") << "cad_layer_1" << false << true << true << 33.54;
    // The layer has the same photo as in the first row, but the lock disables both choosing and
    // moving.
    QTest::newRow("locked CAD layer") << "cad_layer_1" << true << false << false << 10000.0;
    QTest::newRow("CAD layer without a photo") << "cad_layer_2" << false << true << false << 10000.0;
    QTest::newRow("Crop") << "layer_1" << false << false << false << 10000.0;
}

void TestAppPhotoUnderlay::controlsFollowTheActiveLayer() {
    QFETCH(QString, layerId);
    QFETCH(bool, locked);
    QFETCH(bool, canChoose);
    QFETCH(bool, hasPhoto);
    QFETCH(double, limit);
    layer(layerId).setLocked(locked);
    // Offset and pivot are set on cad_layer_1 in all rows. When another layer is shown, or this
    // one is locked, the controls must read 0 and not these values.
    layer(QStringLiteral("cad_layer_1")).setPhotoUnderlayOffset(QPointF(2.0, -1.0));
    layer(QStringLiteral("cad_layer_1")).setPhotoUnderlayRotationPivot(2);
    showLayer(layerId);

    const PhotoUnderlayToolbarControls &c = controls();
    QCOMPARE(c.choosePhoto->isEnabled(), canChoose);
    for (QAction *action : {c.moveMenu->menuAction(), c.rotationMenu->menuAction(), c.moveUp, c.moveDown, c.moveLeft,
                            c.moveRight, c.rotateLeft, c.rotateRight})
        QCOMPARE(action->isEnabled(), hasPhoto);
    // The list type is written out because the controls are of different widget classes and no
    // common element type could be deduced.
    for (QWidget *widget : std::initializer_list<QWidget *>{c.shiftStep, c.offsetX, c.offsetY, c.pivot, c.rotationStep})
        QCOMPARE(widget->isEnabled(), hasPhoto);
    QCOMPARE(c.offsetY->maximum(), limit);
    QCOMPARE(c.offsetX->value(), hasPhoto ? 2.0 : 0.0);
    QCOMPARE(c.pivot->currentIndex(), hasPhoto ? 2 : 0);

    // A nudge on a layer without its own unlocked photo does nothing.
    const ProjectImage before = layer(QStringLiteral("cad_layer_1"));
    // Called directly, past the disabled buttons, so the function itself has to check the active
    // layer.
    nudgePhotoUnderlay(context(), QPointF(1.0, 0.0), 0.0, 2);
    // cad_layer_1 may change in the first row only: in the others it is locked or is not the
    // active layer.
    QCOMPARE(layer(QStringLiteral("cad_layer_1")).photoUnderlayOffset() != before.photoUnderlayOffset(), hasPhoto);
}

void TestAppPhotoUnderlay::decodedPhotoIsShownAndCached() {
    // Switched directly and not through showLayer(), which would wait until the loading state
    // checked next is over.
    QVERIFY(switchActiveLayerById(context(), QStringLiteral("cad_layer_1"), true));
    // Not decoded on the GUI thread: the canvas waits for the photo.
    QVERIFY(canvas().isOverlayLoading());
    QVERIFY(!canvas().hasOverlayPixmap());
    QTRY_VERIFY(canvas().hasOverlayPixmap());
    QVERIFY(!canvas().isOverlayLoading());
    QCOMPARE(status(), QStringLiteral("Replacement photo shown under CAD without moving objects."));
    // The decoded pixmap is stored under the encoded bytes of the photo, which is what lets the
    // second visit skip decoding.
    QVERIFY(!canvas().cachedLayerPixmap(m_photoBytes).isNull());

    // Back on the layer the cached photo is shown at once.
    showLayer(QStringLiteral("cad_layer_2"));
    QVERIFY(!canvas().hasOverlayPixmap());
    // No event loop runs between this switch and the checks, so the photo has to come from the
    // cache within the call itself.
    QVERIFY(switchActiveLayerById(context(), QStringLiteral("cad_layer_1"), true));
    QVERIFY(canvas().hasOverlayPixmap());
    QVERIFY(!canvas().isOverlayLoading());
}

void TestAppPhotoUnderlay::decodeOvertakenBySwitchIsDropped() {
    const int generation = context().session->replacementPhotoGeneration;
    QVERIFY(switchActiveLayerById(context(), QStringLiteral("cad_layer_1"), true));
    // The second switch follows without a turn of the event loop, so the result of the first
    // request cannot have been delivered in between.
    QVERIFY(switchActiveLayerById(context(), QStringLiteral("cad_layer_3"), true));
    // Each switch to a layer with a replacement photo starts a new request and raises the
    // generation by one.
    QCOMPARE(context().session->replacementPhotoGeneration, generation + 2);
    workerPool()->waitForDone();
    QTRY_VERIFY(canvas().hasOverlayPixmap());
    // Keeps the event loop running a little longer, so that a late result of the first request
    // would have the chance to do damage before the checks.
    QTest::qWait(20);

    // Only the photo of the layer now shown made it to the canvas and its cache.
    QVERIFY(canvas().cachedLayerPixmap(m_photoBytes).isNull());
    QVERIFY(!canvas().cachedLayerPixmap(layer(QStringLiteral("layer_3")).imageData()).isNull());
    QVERIFY(!canvas().isOverlayLoading());

    // A late result of an older request changes nothing.
    onReplacementPhotoDecoded(context(), generation + 1, QStringLiteral("cad_layer_3"), m_photoBytes,
                              QImage(160, 80, QImage::Format_RGB32));
    // The call above names the layer now shown, but it carries generation + 1 while the session is
    // at generation + 2. It must therefore be dropped before it reaches the cache.
    QVERIFY(canvas().cachedLayerPixmap(m_photoBytes).isNull());
}

void TestAppPhotoUnderlay::photoHeldReducedCoversItsWholeArea() {
    // A side beyond what the screen needs: the canvas holds the photo at half its size.
    const QSize size(CanvasPixmapCache::kLargestSide + 16, 20);
    // Being 16 px over the largest side is enough to halve the pixmap, which is the condition the
    // rest of this test depends on.
    QCOMPARE(CanvasPixmapCache::displayReduction(size), 2);
    ProjectImage &photo = layer(QStringLiteral("layer_2"));
    // The stored width and height are set along with the image data, so that the layer describes
    // the new picture and not the old 160 x 80 one.
    photo.setImageWidth(size.width());
    photo.setImageHeight(size.height());
    photo.setImageData(pngBytes(featureImage(size, QPoint(100, 10))));
    // The horizontal scale is derived from the full width, so the photo always spans 400 px.
    // Vertically 20 x 5 = 100 matches the height of the layer. Placing the reduced pixmap by its
    // own size would give half of that.
    photo.setSynchronizationTransform(QTransform::fromScale(400.0 / size.width(), 5.0));
    showLayer(QStringLiteral("cad_layer_1"));
    QVERIFY(canvas().hasOverlayPixmap());
    // The photo reaches 400 px to the right of the 200 x 100 layer, whatever size its pixmap has.
    QCOMPARE(canvas().layerImageRect(), QRectF(0.0, 0.0, 400.0, 100.0));
    controls().moveDown->trigger();
    // One step down moves the photo to 0.25 .. 100.25. The rectangle still starts at 0 because it
    // also includes the CAD layer itself.
    QCOMPARE(canvas().layerImageRect(), QRectF(0.0, 0.0, 400.0, 100.25));
}

void TestAppPhotoUnderlay::undecodablePhotoKeepsTheCrop() {
    layer(QStringLiteral("layer_2")).setImageData("not a picture");
    QVERIFY(switchActiveLayerById(context(), QStringLiteral("cad_layer_1"), true));
    // That the bytes are no picture is found out by the decode, so loading starts as it would for
    // a good photo.
    QVERIFY(canvas().isOverlayLoading());
    QTRY_VERIFY(!canvas().isOverlayLoading());
    QVERIFY(!canvas().hasOverlayPixmap());
    // The failure has to end the loading state and be reported, or the canvas would go on waiting
    // for a photo that never comes.
    QCOMPARE(status(), QStringLiteral("Could not open the replacement photo. The original is shown."));
}

void TestAppPhotoUnderlay::unavailablePhotoIsReported_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("photoId");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing Crop") << QString() << "layer_9"
                                  << "Photo underlay unavailable: The selected Crop photo is unavailable or invalid.";
    // An empty message means silence: a Board Outline that has no photo is not an error.
    QTest::newRow("Board Outline without any photo") << "BOARD_OUTLINE" << QString() << QString();
    // The type is written in lower case with a leading space here, and a photo id that does not
    // exist is still reported.
    QTest::newRow("Board Outline with a missing photo")
        << " board_outline"
        << "layer_9"
        << "Photo underlay unavailable: The selected Crop photo is unavailable or invalid.";
}

void TestAppPhotoUnderlay::unavailablePhotoIsReported() {
    QFETCH(QString, type);
    QFETCH(QString, photoId);
    QFETCH(QString, message);
    ProjectImage &drawing = layer(QStringLiteral("cad_layer_2"));
    drawing.setGerberLayerType(type);
    drawing.setPhotoUnderlayLayerId(photoId);
    // The other CAD layers lose their photos, so the layer under test is the only one left that
    // can name one.
    layer(QStringLiteral("cad_layer_1")).setPhotoUnderlayLayerId(QString());
    layer(QStringLiteral("cad_layer_3")).setPhotoUnderlayLayerId(QString());
    // The message left by the setup is cleared, so that an empty status afterwards means the call
    // reported nothing.
    context().window->statusBar()->clearMessage();
    showReplacementPhotoUnderCad(context(), &drawing);
    QCOMPARE(status(), message);
    // An unavailable photo is recognized before any decode is started, so there is nothing to wait
    // for.
    QVERIFY(!canvas().isOverlayLoading());
    QVERIFY(!canvas().hasOverlayPixmap());
}

// The source column replaces the layer's processing source. An empty value leaves the layer as it
// is, and "<locked>" is a marker that makes the test lock the layer instead.
void TestAppPhotoUnderlay::chooseRefusesWithoutCadLayerOrCrop_data() {
    QTest::addColumn<QString>("layerId");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("Crop active") << "layer_1" << QString() << "information"
                                 << "First select a CAD layer in the project tree.";
    QTest::newRow("no source Crop") << "cad_layer_2"
                                    << "layer_9"
                                    << "warning"
                                    << "The source Crop of the CAD layer was not found. The photo cannot be replaced.";
    QTest::newRow("source is not a Crop") << "cad_layer_2"
                                          << "cad_layer_1"
                                          << "warning"
                                          << "The source Crop of the CAD layer was not found. The photo cannot be "
                                             "replaced.";
    QTest::newRow("locked CAD layer") << "cad_layer_1"
                                      << "<locked>"
                                      << "information"
                                      << "The active CAD layer is locked. Unlock it to change its photo underlay.";
}

void TestAppPhotoUnderlay::chooseRefusesWithoutCadLayerOrCrop() {
    QFETCH(QString, layerId);
    QFETCH(QString, source);
    QFETCH(QString, kind);
    QFETCH(QString, text);
    showLayer(layerId);
    // A copy made before the change, so the comparison after the command has the original photo
    // id.
    const ProjectImage before = layer(layerId);
    if (source == QLatin1String("<locked>"))
        layer(layerId).setLocked(true);
    else if (!source.isEmpty())
        layer(layerId).setProcessingSourceLayerId(source);
    // Forgets earlier prompts, because the checks below expect exactly one.
    m_fixture->prompts.clearPrompts();
    // A disabled QAction ignores trigger(), so this action has to stay enabled even on a Crop,
    // where the toolbar's choice is disabled, and explain the refusal itself.
    context().actions.replacePhotoUnderCad->trigger();
    // Nothing of the layer's photo changes.
    QCOMPARE(layer(layerId).photoUnderlayLayerId(), before.photoUnderlayLayerId());
    QCOMPARE(prompts().prompts().size(), 1);
    QCOMPARE(prompts().prompts().first().kind, kind);
    QCOMPARE(prompts().prompts().first().title, QStringLiteral("CAD photo underlay"));
    QCOMPARE(prompts().prompts().first().text, text);
}

void TestAppPhotoUnderlay::chooseStoresTheDialogChoice() {
    ProjectImage &drawing = layer(QStringLiteral("cad_layer_1"));
    // Starts from another photo with a turn, a pivot and an offset of its own, so that values
    // carried over to the new choice would show up.
    drawing.setPhotoUnderlayLayerId(QStringLiteral("layer_3"));
    drawing.setPhotoUnderlayRotationDegrees(3.0);
    drawing.setPhotoUnderlayRotationPivot(2);
    drawing.setPhotoUnderlayOffset(QPointF(4.0, 4.0));
    showLayer(QStringLiteral("cad_layer_1"));

    // Rejected: nothing changes.
    m_fixture->prompts.setDialogHandler([](QDialog &) { return int(QDialog::Rejected); });
    controls().choosePhoto->trigger();
    QCOMPARE(layer(QStringLiteral("cad_layer_1")).photoUnderlayLayerId(), QStringLiteral("layer_3"));

    m_fixture->prompts.setDialogHandler([](QDialog &dialog) {
        auto *choice = dialog.findChild<QComboBox *>(QStringLiteral("photoUnderlayPhotoChoice"));
        // The entries carry the layer id as item data. If the box or the entry is missing the
        // dialog is rejected, and the checks of the stored photo then fail.
        const int row = choice ? choice->findData(QStringLiteral("layer_2")) : -1;
        if (row < 0)
            return int(QDialog::Rejected);
        choice->setCurrentIndex(row);
        dialog.findChild<QDoubleSpinBox *>(QStringLiteral("photoUnderlayOffsetX"))->setValue(1.5);
        dialog.findChild<QDoubleSpinBox *>(QStringLiteral("photoUnderlayOffsetY"))->setValue(-2.0);
        return int(QDialog::Accepted);
    });
    const int generation = context().session->replacementPhotoGeneration;
    controls().choosePhoto->trigger();
    const ProjectImage &stored = layer(QStringLiteral("cad_layer_1"));
    QCOMPARE(stored.photoUnderlayLayerId(), QStringLiteral("layer_2"));
    QCOMPARE(stored.photoUnderlayOffset(), QPointF(1.5, -2.0));
    // The turn of 3 degrees and pivot 2 belonged to the former photo. The dialog was accepted with
    // no turn entered, so both are back at 0, and no fit points remain.
    QCOMPARE(stored.photoUnderlayRotationDegrees(), 0.0);
    QCOMPARE(stored.photoUnderlayRotationPivot(), 0);
    QVERIFY(stored.photoUnderlayFitPoints().isEmpty());
    QCOMPARE(status(), QStringLiteral("Photo underlay choice changed. Save the project."));
    // The accepted choice starts exactly one new photo request.
    QCOMPARE(context().session->replacementPhotoGeneration, generation + 1);
    QCOMPARE(controls().offsetX->value(), 1.5);
    QCOMPARE(controls().pivot->currentIndex(), 0);
    // The new photo is decoded in the background, so it may appear later than the stored values
    // and the toolbar.
    QTRY_VERIFY(canvas().hasOverlayPixmap());

    // The original photo again: no replacement, nothing to move.
    m_fixture->prompts.setDialogHandler([](QDialog &dialog) {
        // The first entry stands for the layer's original photo, so accepting it clears the stored
        // photo id.
        dialog.findChild<QComboBox *>(QStringLiteral("photoUnderlayPhotoChoice"))->setCurrentIndex(0);
        return int(QDialog::Accepted);
    });
    controls().choosePhoto->trigger();
    QVERIFY(layer(QStringLiteral("cad_layer_1")).photoUnderlayLayerId().isEmpty());
    // Checked without waiting: removing the photo needs no decode, so the canvas and the buttons
    // follow within the call.
    QVERIFY(!canvas().hasOverlayPixmap());
    QVERIFY(!controls().moveRight->isEnabled());
}

QTEST_MAIN(TestAppPhotoUnderlay)
#include "test_app_photounderlay.moc"
