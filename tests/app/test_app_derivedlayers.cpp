/*
 * Runs the commands that derive layers from photos in a main window built afresh for each test:
 * working copies, layers loaded from disk, Crops and CAD layers, with the calibration they share.
 * A test typically assembles a CADProject in memory, hands it to show(), which opens it as the
 * session and activates one record, then calls a command and checks the project, canvas, status
 * bar and recorded prompts. Answers have to be queued, or the dialog timer armed, before the
 * command that asks, because the command finishes its questions before it returns. Since appending
 * a layer may move the records, tests look layers up again by id.
 */
#include "../images/imagefixtures.h"
#include "mainwindowfixture.h"
#include "projectfilefixtures.h"

#include "activelayerswitch.h"
#include "boardsnapshot.h"
#include "cadcanvas.h"
#include "cadlayerdialog.h"
#include "derivedlayercommands.h"
#include "layerinfotable.h"
#include "mainwindowcontext.h"
#include "manufacturingactions.h"
#include "projectworkspace.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace ImageFixtures;
using namespace ProjectFileFixtures;

namespace {

// Replaces the plain colour of photo() with a pattern, so that a wrong offset in a crop shows up
// when pixels are compared. The record keeps width and height apart from the encoded bytes, so
// both have to be set along with them.
ProjectImage patternPhoto(const QString &id, const QString &slot, const QSize &size) {
    ProjectImage image = photo(id, slot, QStringLiteral("WITH_COMPONENTS"), Qt::black);
    image.setImageData(encode(pattern(size.width(), size.height()), "png"));
    image.setImageWidth(size.width());
    image.setImageHeight(size.height());
    return image;
}

// Builds the record by hand, without the crop command. It takes the photo's bytes and size whole,
// so photo pixels and Crop pixels coincide. Tests that need a working copy start from this and
// change only the layer kind.
ProjectImage cropOf(const QString &id, const ProjectImage &photo, const QString &name) {
    ProjectImage crop;
    crop.setId(id);
    crop.setName(name);
    crop.setLayerKind(QStringLiteral("CROP"));
    crop.setSourceImageId(photo.id());
    crop.setSlot(photo.slot());
    crop.setContent(photo.content());
    crop.setImageData(photo.imageData());
    crop.setImageFormat(QStringLiteral("png"));
    crop.setImageWidth(photo.imageWidth());
    crop.setImageHeight(photo.imageHeight());
    return crop;
}

// Answers the CAD layer dialog when it opens: the callback fills it in; accepted unless it answers false.
// The CAD layer dialog itself is recorded as a prompt; no message besides it.
bool onlyDialogs(const ScriptedUserPrompts &prompts) {
    // An empty record passes as well, so a caller that needs proof of an opened dialog has to
    // check its result too.
    for (const ScriptedUserPrompts::Prompt &prompt : prompts.prompts()) {
        if (prompt.kind != QLatin1String("dialog"))
            return false;
    }
    return true;
}

// Call this before the command that opens the dialog. The zero timer waits until events are
// processed, which happens inside the dialog's own exec(), while the test is still blocked in the
// command. It answers one dialog only, so a second dialog needs a second call. With context
// destroyed the timer does not fire.
void answerCadLayerDialog(QObject *context, std::function<bool(CadLayerDialog &)> fill, QString *seenName = nullptr) {
    QTimer::singleShot(0, context, [fill, seenName] {
        auto *dialog = qobject_cast<CadLayerDialog *>(QApplication::activeModalWidget());
        // If another widget, or none, is modal at that moment, the answer is used up without
        // effect.
        if (!dialog)
            return;
        // Read before fill runs, because fill may overwrite the name the dialog proposed.
        if (seenName)
            *seenName = dialog->nameEdit()->text();
        // Callbacks also return the result of a check on the dialog. A failed check then rejects
        // the dialog, and the test notices it by the layer that was not made.
        if (fill(*dialog))
            dialog->accept();
        else
            dialog->reject();
    });
}

} // namespace

// Qt Test calls init() before and cleanup() after every test function and every data row, so no
// test depends on layers or prompts left by another. A slot ending in _data supplies the rows for
// the slot of the same name.
class TestAppDerivedLayers : public QObject {
    Q_OBJECT

private slots:
    void init();
    // Destroys the window, its session and the temporary directory's owner together, also after a
    // failed check.
    void cleanup() { m_fixture.reset(); }
    void workingCopySource_data();
    void workingCopySource();
    void workingCopyWithoutPhotos();
    void canvasFollowsAppends();
    void refusedSwitchRebindsThePreviousRecord();
    void loadWorkingLayer();
    void loadWorkingLayerRefusals_data();
    void loadWorkingLayerRefusals();
    void cropFromPreviewBar();
    void cropRefusals();
    void highResolutionCropRunsBehindProgress();
    void cadLayerOnCrop();
    void cadLayerChoices();
    void technologicalCadLayerFollowsCopper();
    void layerInfoTable();
    void calibrationChangeReachesGroup();
    void calibrationOfADrawnBoardAsksFirst();
    void cropAndItsCadLayersShareOneCalibration();

private:
    // This and the accessors below dereference the fixture, so they may be used only between
    // init() and cleanup().
    MainWindowContext &context() { return *m_fixture->context; }
    ScriptedUserPrompts &prompts() { return m_fixture->prompts; }
    CADProject &project() { return *context().project; }
    QString status() { return context().window->statusBar()->currentMessage(); }
    // The file is closed when the function returns, so the bytes are on disk before a command
    // opens the path. A failed open is not reported here; the path is returned all the same.
    QString writeFile(const QString &name, const QByteArray &bytes) {
        const QString path = m_fixture->dir.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        return path;
    }
    // Found by object name and null when no such child exists. The tests use the result directly.
    QWidget *cropBar() { return context().cadWorkspace->findChild<QWidget *>(QStringLiteral("cropPreviewBar")); }
    // Draws a horizontal calibration line on the active layer with the canvas's own tool, as the user does.
    // An answer for the question that a calibration of drawn layers asks, when one is given.
    void calibrateHorizontally(const QPoint &from, const QPoint &to, double millimeters,
                               const QVariant &confirmation = QVariant()) {
        CADCanvas *canvas = context().canvas;
        // A failed QVERIFY in a helper leaves the helper only; the test that called it carries on
        // with its next line.
        QVERIFY(context().actions.horizontalCalibration->isEnabled());
        context().actions.horizontalCalibration->trigger();
        QVERIFY(canvas->inputToolState().calibrationHorizontal);
        // Answers are used in the order they were queued: the length typed for the line comes
        // first, the confirmation second.
        prompts().addAnswer(millimeters);
        // An invalid variant means that no confirmation is queued. If the question comes up all
        // the same, it is not answered with Yes and the calibration is not applied.
        if (confirmation.isValid())
            prompts().addAnswer(confirmation);
        // The points are given in layer pixels, while mouse events need widget positions; the view
        // transform takes one to the other.
        const QTransform view = canvas->viewTransform();
        QTest::mousePress(canvas, Qt::LeftButton, {}, view.map(QPointF(from)).toPoint());
        const QPointF end = view.map(QPointF(to));
        // No button changes in this event, but the left one is held, which is how a widget sees a
        // drag. sendEvent() delivers it at once, so the line reaches its end before the release.
        QMouseEvent move(QEvent::MouseMove, end, canvas->mapToGlobal(end), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(canvas, &move);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, end.toPoint());
        // The tool disarms after one line, so every calibration has to trigger the action again,
        // as this helper does.
        QVERIFY(!canvas->inputToolState().calibrationLineArmed);
    }
    // An unknown id gives -1.0, which differs from the 0.0 of a layer without calibration.
    // Comparing two unknown ids would still succeed, so tests also check a value.
    double millimetersPerPixel(const QString &id) {
        const ProjectImage *layer = std::as_const(project()).findLayer(id);
        return layer ? layer->millimetersPerPixel() : -1.0;
    }
    // The length in millimetres that a layer gives a row of pixels.
    double millimetersAlong(const QString &id, int from, int to) {
        // Row 40 is the row on which the shared calibration test draws its lines, so the same
        // stretch is measured that was calibrated.
        const ProjectImage *layer = std::as_const(project()).findLayer(id);
        return layer ? layer->distanceMillimeters(QPointF(from, 40), QPointF(to, 40)) : -1.0;
    }
    // The session has to begin first, since the switch looks the id up in the project now open.
    // isLayer tells whether the id names a layer or an original photo.
    void show(const CADProject &contents, const QString &id, bool isLayer) {
        beginProjectSession(context(), QString(), contents);
        ProjectWorkspace::refreshProjectTree(context());
        QVERIFY(switchActiveLayerById(context(), id, isLayer));
    }

    std::unique_ptr<MainWindowFixture> m_fixture;
};

void TestAppDerivedLayers::init() {
    // The fixture comes first because context() and everything after it is reached through it.
    m_fixture = std::make_unique<MainWindowFixture>();
    m_fixture->build();
    // Layers are made in an open project.
    beginProjectSession(context(), QString());
    // The CAD layer dialog runs for real; the tests answer it from a timer.
    m_fixture->prompts.setDialogHandler([](QDialog &dialog) { return dialog.exec(); });
    // The canvas gets a definite size before layers are shown, as calibrateHorizontally() maps its
    // points through the canvas's view transform.
    context().canvas->resize(1028, 628);
}

// The rows fix the order in which a source photo is found: the selected photo, then the photo
// behind the active Crop, then the only photo there is, and a question when none of these settles
// it. An empty "copied" means that no layer may appear.
void TestAppDerivedLayers::workingCopySource_data() {
    QTest::addColumn<QString>("selected");
    QTest::addColumn<int>("photos");
    QTest::addColumn<QString>("active");
    QTest::addColumn<QString>("answer"); // the choice among several photos; empty: no question expected
    QTest::addColumn<QString>("copied");
    QTest::newRow("one photo, nothing selected") << "" << 1 << ""
                                                 << ""
                                                 << "image_1";
    // An empty "active" shows image_1, yet image_3 is copied: the selection outweighs the photo on
    // the canvas.
    QTest::newRow("selected photo of two") << "image_3" << 2 << ""
                                           << ""
                                           << "image_3";
    // No photo has the id "gone", so the selection leads nowhere and the active Crop decides. Its
    // sourceImageId is image_3, which is copied without a question.
    QTest::newRow("photo of the active Crop") << "gone" << 2 << "crop_of_3"
                                              << ""
                                              << "image_3";
    // image_1 is on the canvas here too, but a shown photo alone does not settle the choice
    // between two, so the question is expected.
    QTest::newRow("chosen among two") << "" << 2 << ""
                                      << "BOTTOM / with components — image_3.png"
                                      << "image_3";
    QTest::newRow("choice cancelled") << "" << 2 << ""
                                      << "<cancel>"
                                      << "";
}

void TestAppDerivedLayers::workingCopySource() {
    QFETCH(QString, selected);
    QFETCH(int, photos);
    QFETCH(QString, active);
    QFETCH(QString, answer);
    QFETCH(QString, copied);
    CADProject contents;
    contents.images() = {
        photo(QStringLiteral("image_1"), QStringLiteral("TOP"), QStringLiteral("WITH_COMPONENTS"), Qt::red)};
    // Two photos also bring a Crop, so the project then starts with one layer instead of none. The
    // counts below are therefore taken relative to "before".
    if (photos == 2) {
        contents.images().append(
            photo(QStringLiteral("image_3"), QStringLiteral("BOTTOM"), QStringLiteral("WITH_COMPONENTS"), Qt::blue));
        contents.layers() = {cropOf(QStringLiteral("crop_of_3"), contents.images().at(1), QStringLiteral("Crop"))};
    }
    // A non-empty "active" names a layer; otherwise the first photo is shown as an original.
    show(contents, active.isEmpty() ? QStringLiteral("image_1") : active, !active.isEmpty());
    // Set after show(), so that the command sees the selection of the row and not one left by
    // opening the project.
    context().session->selectedOriginalId = selected;
    // An invalid QVariant plays the part of a cancelled question. The row needs the marker
    // "<cancel>" because an empty answer already means that no question is expected.
    if (answer == QLatin1String("<cancel>"))
        prompts().addAnswer(QVariant());
    else if (!answer.isEmpty())
        prompts().addAnswer(answer);
    const qsizetype before = project().layers().size();

    createWorkingCopy(context());

    if (answer.isEmpty()) {
        QVERIFY(prompts().prompts().isEmpty());
    } else {
        QCOMPARE(prompts().prompts().size(), 1);
        QCOMPARE(prompts().prompts().first().title, QStringLiteral("Create Working Copy"));
        QCOMPARE(prompts().prompts().first().text, QStringLiteral("Select the original image:"));
        // The items follow the order of the photos in the project, and the first one is
        // preselected.
        QCOMPARE(prompts().itemChoices().first().items,
                 QStringList({"TOP / with components — image_1.png", "BOTTOM / with components — image_3.png"}));
        QCOMPARE(prompts().itemChoices().first().current, 0);
    }
    if (copied.isEmpty()) {
        QCOMPARE(project().layers().size(), before);
        return;
    }
    QCOMPARE(project().layers().size(), before + 1);
    // The reference points into the project's list and is good only as long as nothing is appended
    // or removed, which holds to the end of this test.
    const ProjectImage &layer = project().layers().last();
    const ProjectImage *source = std::as_const(project()).findImage(copied);
    QCOMPARE(layer.sourceImageId(), copied);
    QCOMPARE(layer.name(), QStringLiteral("Working copy — %1 / %2").arg(source->slot(), source->content()));
    QCOMPARE(layer.imageData(), source->imageData());
    QCOMPARE(context().activeImageId(), layer.id());
    QVERIFY(context().activeImageIsLayer());
    QCOMPARE(status(), QStringLiteral("Working copy created. CAD and AI tools are enabled for the layer."));
    // The table has 23 rows for a working copy, against the 36 that other tests expect for a CAD
    // layer. A row added to the table changes these counts.
    QCOMPARE(context().layerInfoTable->rowCount(), 23);
}

// The project opened by init() is empty, so there is no photo to copy and the command must stop at
// a message.
void TestAppDerivedLayers::workingCopyWithoutPhotos() {
    createWorkingCopy(context());
    QCOMPARE(prompts().prompts().size(), 1);
    QCOMPARE(prompts().prompts().first().kind, QStringLiteral("information"));
    QCOMPARE(prompts().prompts().first().title, QStringLiteral("Create Working Copy"));
    QCOMPARE(prompts().prompts().first().text, QStringLiteral("Load an original image into Images first."));
    QVERIFY(project().layers().isEmpty());
}

void TestAppDerivedLayers::canvasFollowsAppends() {
    CADProject contents;
    contents.images() = {
        photo(QStringLiteral("image_1"), QStringLiteral("TOP"), QStringLiteral("WITH_COMPONENTS"), Qt::red)};
    show(contents, QStringLiteral("image_1"), false);
    // Every append may move the records; the canvas is bound to the project's record of the active id each time.
    for (int i = 1; i <= 20; ++i) {
        // Selected again in each turn, so that the source does not depend on what the last switch
        // did to the selection.
        context().session->selectedOriginalId = QStringLiteral("image_1");
        createWorkingCopy(context());
        QCOMPARE(context().activeImageId(), QStringLiteral("layer_%1").arg(i));
        const ProjectImage *bound = context().canvas->activeLayer();
        // Addresses are compared here, not contents. as_const matters: a non-const last() may
        // detach a shared Qt list and so move the very records being compared.
        QCOMPARE(bound, &std::as_const(project()).layers().last());
        QCOMPARE(bound, project().findLayer(context().activeImageId()));
    }
}

void TestAppDerivedLayers::refusedSwitchRebindsThePreviousRecord() {
    // A photo without bytes makes a working copy the switch refuses; the canvas stays on the active record.
    CADProject contents;
    contents.images() = {
        photo(QStringLiteral("image_1"), QStringLiteral("TOP"), QStringLiteral("WITH_COMPONENTS"), Qt::red),
        photo(QStringLiteral("image_2"), QStringLiteral("BOTTOM"), QStringLiteral("WITH_COMPONENTS"), Qt::blue)};
    // Only the bytes are emptied; the record keeps its id, slot and content, so it can still be
    // selected and copied.
    contents.images()[1].setImageData(QByteArray());
    contents.layers() = {cropOf(QStringLiteral("layer_1"), contents.images().at(0), QStringLiteral("Crop"))};
    show(contents, QStringLiteral("layer_1"), true);
    context().session->selectedOriginalId = QStringLiteral("image_2");
    createWorkingCopy(context());
    // The refused copy stays in the project as the second layer; only its activation fails.
    QCOMPARE(project().layers().size(), 2);
    QCOMPARE(context().activeImageId(), QStringLiteral("layer_1"));
    // The append may have moved layer_1, so the canvas must be given its new address even though
    // the active id never changed.
    QCOMPARE(context().canvas->activeLayer(), project().findLayer(QStringLiteral("layer_1")));
}

// The slot has the same name as the command, so the call below needs the leading :: to reach the
// function and not the slot itself.
void TestAppDerivedLayers::loadWorkingLayer() {
    // The name has two dots and an upper-case suffix on purpose. Only the last suffix is dropped,
    // which leaves "scan.top" as layer name, and the format is stored in lower case.
    const QString path = writeFile(QStringLiteral("scan.top.PNG"), encode(pattern(64, 48), "png"));
    prompts().addAnswer(path);
    ::loadWorkingLayer(context());
    QCOMPARE(prompts().prompts().size(), 1);
    QCOMPARE(prompts().prompts().first().kind, QStringLiteral("openFile"));
    QCOMPARE(prompts().prompts().first().title, QStringLiteral("Load working layer"));
    QCOMPARE(project().layers().size(), 1);
    const ProjectImage &layer = project().layers().first();
    QCOMPARE(layer.id(), QStringLiteral("layer_1"));
    QCOMPARE(layer.name(), QStringLiteral("scan.top"));
    QCOMPARE(layer.imageFormat(), QStringLiteral("png"));
    QCOMPARE(QSize(layer.imageWidth(), layer.imageHeight()), QSize(64, 48));
    // The layer was made from a file and not from a photo, so there is no photo's slot to carry
    // over; LAYER is expected.
    QCOMPARE(layer.slot(), QStringLiteral("LAYER"));
    QCOMPARE(context().activeImageId(), QStringLiteral("layer_1"));
    QCOMPARE(status(), QStringLiteral("Working layer loaded: scan.top"));
}

void TestAppDerivedLayers::loadWorkingLayerRefusals_data() {
    QTest::addColumn<QByteArray>("bytes"); // empty: the file does not exist
    QTest::addColumn<QString>("message");
    const QByteArray png = encode(pattern(64, 48), "png");
    QTest::newRow("missing file") << QByteArray() << "The selected file cannot be opened.";
    QTest::newRow("not an image") << QByteArray("plain text") << "The selected file is not a supported image.";
    // Cuts the file 56 bytes after the four letters IDAT. Signature and header stay whole, so the
    // file still looks like a PNG, and only decoding the picture can tell that it is damaged.
    QTest::newRow("damaged picture") << png.left(png.indexOf("IDAT") + 60)
                                     << "The selected file is not a supported image.";
}

void TestAppDerivedLayers::loadWorkingLayerRefusals() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    // A row without bytes uses a name that is never written, in a directory that belongs to this
    // fixture.
    const QString path = bytes.isEmpty() ? m_fixture->dir.filePath(QStringLiteral("none.png"))
                                         : writeFile(QStringLiteral("layer.png"), bytes);
    prompts().addAnswer(path);
    ::loadWorkingLayer(context());
    // The first prompt is the file dialog, the second the warning.
    QCOMPARE(prompts().prompts().size(), 2);
    QCOMPARE(prompts().prompts().at(1).kind, QStringLiteral("warning"));
    QCOMPARE(prompts().prompts().at(1).title, QStringLiteral("Load layer"));
    QCOMPARE(prompts().prompts().at(1).text, message);
    QVERIFY(project().layers().isEmpty());
    QVERIFY(context().activeImageId().isEmpty());
}

void TestAppDerivedLayers::cropFromPreviewBar() {
    CADProject contents;
    contents.images() = {patternPhoto(QStringLiteral("image_1"), QStringLiteral("TOP"), QSize(300, 200))};
    // The working copy gets a rotation, a shift and a mirroring that differ from a fresh layer's,
    // so that the checks below can tell whether the Crop takes them over.
    ProjectImage working = cropOf(QStringLiteral("layer_1"), contents.images().first(), QStringLiteral("Work"));
    working.setLayerKind(QStringLiteral("WORKING_COPY"));
    working.setCanvasRotationDegrees(90);
    working.setCanvasFineTranslationX(2.5);
    working.setMirroredVertically(true);
    contents.layers() = {working};

    // A rectangle picked while the photo is shown is ignored.
    show(contents, QStringLiteral("image_1"), false);
    setCropSelection(context(), QRect(10, 20, 100, 50));
    QVERIFY(cropBar()->isHidden());

    QVERIFY(switchActiveLayerById(context(), QStringLiteral("layer_1"), true));
    // Stands for a crop begun on the canvas with its first corner set; accepting the crop has to
    // clear it.
    context().canvas->inputToolState().cropStartSet = true;
    setCropSelection(context(), QRect(10, 20, 100, 50));
    QVERIFY(!cropBar()->isHidden());
    // The text names the last pixel inside the area, not the one after it: 10 + 100 - 1 = 109 and
    // 20 + 50 - 1 = 69.
    QCOMPARE(cropBar()->findChild<QLabel *>()->text(),
             QStringLiteral("Crop preview: (10, 20) to (109, 69) — 100 x 50 px"));

    // The buttons are found by their position in the bar, so a new button placed before them would
    // change what this test clicks.
    cropBar()->findChildren<QPushButton *>().at(0)->click(); // Accept
    QCOMPARE(project().layers().size(), 2);
    const ProjectImage &crop = project().layers().last();
    QCOMPARE(crop.id(), QStringLiteral("layer_2"));
    QCOMPARE(crop.name(), QStringLiteral("Crop — Work"));
    QCOMPARE(crop.layerKind(), QStringLiteral("CROP"));
    // The Crop was cut from layer_1, but it records the original photo as its source and not the
    // layer in between.
    QCOMPARE(crop.sourceImageId(), QStringLiteral("image_1"));
    QCOMPARE(crop.imageFormat(), QStringLiteral("png"));
    QVERIFY(crop.imageData().startsWith("\x89PNG"));
    // QImage's comparison also looks at the pixel format, and a decoded PNG may come in another
    // one, so the result is converted first.
    QCOMPARE(QImage::fromData(crop.imageData()).convertToFormat(QImage::Format_RGB32),
             pattern(300, 200).copy(10, 20, 100, 50));
    QCOMPARE(crop.canvasRotationDegrees(), 90);
    QCOMPARE(crop.canvasFineTranslationX(), 2.5);
    QVERIFY(crop.isMirroredVertically());
    QVERIFY(cropBar()->isHidden());
    // An empty source id is how the session says that no crop is pending.
    QVERIFY(context().session->cropSelection.sourceLayerId.isEmpty());
    QVERIFY(!context().canvas->inputToolState().cropStartSet);
    QCOMPARE(context().activeImageId(), QStringLiteral("layer_2"));
    QCOMPARE(status(), QStringLiteral("Cropped layer created: 100 x 50 px"));

    // Cancel forgets the selection.
    setCropSelection(context(), QRect(0, 0, 20, 20));
    cropBar()->findChildren<QPushButton *>().at(1)->click();
    QVERIFY(cropBar()->isHidden());
    QVERIFY(context().session->cropSelection.rect.isNull());
    QCOMPARE(status(), QStringLiteral("Crop cancelled."));
}

void TestAppDerivedLayers::cropRefusals() {
    CADProject contents;
    contents.images() = {patternPhoto(QStringLiteral("image_1"), QStringLiteral("TOP"), QSize(300, 200))};
    contents.layers() = {cropOf(QStringLiteral("layer_1"), contents.images().first(), QStringLiteral("Crop A")),
                         cropOf(QStringLiteral("layer_2"), contents.images().first(), QStringLiteral("Crop B"))};
    show(contents, QStringLiteral("layer_1"), true);

    // Outside the picture: refused, the selection stays for another try.
    setCropSelection(context(), QRect(299, 10, 40, 40));
    // Column 299 is the last of a picture 300 pixels wide, so just one of the 40 columns lies
    // inside. The area is refused, not cut down to what fits.
    cropActiveLayer(context());
    QCOMPARE(prompts().prompts().size(), 1);
    QCOMPARE(prompts().prompts().first().title, QStringLiteral("Crop"));
    QCOMPARE(prompts().prompts().first().text, QStringLiteral("The selected crop area is invalid."));
    QVERIFY(!cropBar()->isHidden());
    QCOMPARE(project().layers().size(), 2);

    // The source vanished before Accept.
    prompts().clearPrompts();
    setCropSelection(context(), QRect(0, 0, 40, 40));
    // Takes the source away behind the pending selection. The selection holds the layer's id, so
    // the command has to look it up again and cope with finding nothing.
    project().layers().removeFirst();
    cropActiveLayer(context());
    QCOMPARE(prompts().prompts().size(), 1);
    QCOMPARE(prompts().prompts().first().text, QStringLiteral("The source layer is no longer available."));
    // After an invalid area the bar stays for another try; here nothing is left to crop from, so
    // the selection goes as well.
    QVERIFY(cropBar()->isHidden());
    QVERIFY(context().session->cropSelection.sourceLayerId.isEmpty());
    QCOMPARE(project().layers().size(), 1);
}

void TestAppDerivedLayers::highResolutionCropRunsBehindProgress() {
    CADProject contents;
    // One long side is enough to bring up the progress dialog; with 60 rows the picture stays
    // cheap to encode and compare.
    contents.images() = {patternPhoto(QStringLiteral("image_1"), QStringLiteral("TOP"), QSize(4200, 60))};
    contents.layers() = {cropOf(QStringLiteral("layer_1"), contents.images().first(), QStringLiteral("Wide"))};
    show(contents, QStringLiteral("layer_1"), true);
    setCropSelection(context(), QRect(4000, 5, 150, 40));
    QString modal;
    // Fires while the command processes events behind its progress dialog and notes which widget
    // is modal. If the command never let events run, the name would stay empty and the check below
    // would fail.
    QTimer::singleShot(0, context().window.get(), [&modal] {
        if (QWidget *widget = QApplication::activeModalWidget())
            modal = widget->objectName();
    });
    cropActiveLayer(context());
    QCOMPARE(modal, QStringLiteral("cropProgress"));
    QCOMPARE(project().layers().size(), 2);
    QCOMPARE(QImage::fromData(project().layers().last().imageData()).convertToFormat(QImage::Format_RGB32),
             pattern(4200, 60).copy(4000, 5, 150, 40));
    // The sourceImageId of a Crop of a Crop is the photo's.
    QCOMPARE(project().layers().last().sourceImageId(), QStringLiteral("image_1"));
}

void TestAppDerivedLayers::cadLayerOnCrop() {
    CADProject contents;
    // The slot BOTTOM is what leads to the proposed name "CAD — Bottom Copper" further down.
    contents.images() = {patternPhoto(QStringLiteral("image_1"), QStringLiteral("BOTTOM"), QSize(60, 40))};
    contents.layers() = {cropOf(QStringLiteral("layer_1"), contents.images().first(), QStringLiteral("Crop bottom")),
                         cropOf(QStringLiteral("cad_layer_2"), contents.images().first(), QStringLiteral("odd id"))};
    show(contents, QStringLiteral("layer_1"), true);
    // Both the session's mode and its menu action are put on CAD only by hand, so that the checks
    // after creation can see them both change to image and CAD.
    context().session->cadLayerDisplayMode = CadOnlyDisplay;
    context().actions.cadOnly->setChecked(true);

    // A name of spaces creates nothing.
    answerCadLayerDialog(context().window.get(), [](CadLayerDialog &dialog) {
        dialog.nameEdit()->setText(QStringLiteral("   "));
        return true;
    });
    createCadLayer(context(), std::as_const(project()).findLayer(QStringLiteral("layer_1")));
    QCOMPARE(project().layers().size(), 2);

    QString proposed;
    // The dialog is accepted untouched, so the layer's name must equal the proposal that was read.
    answerCadLayerDialog(
        context().window.get(), [](CadLayerDialog &) { return true; }, &proposed);
    context().actions.createCadLayer->trigger(); // on the active Crop
    QCOMPARE(proposed, QStringLiteral("CAD — Bottom Copper"));
    // Only the dialogs themselves, no message.
    for (const ScriptedUserPrompts::Prompt &prompt : prompts().prompts())
        QCOMPARE(prompt.kind, QStringLiteral("dialog"));
    QCOMPARE(project().layers().size(), 3);
    const ProjectImage &cad = project().layers().last();
    QCOMPARE(cad.id(), QStringLiteral("cad_layer_3"));
    QCOMPARE(cad.name(), QStringLiteral("CAD — Bottom Copper"));
    QCOMPARE(cad.processingSourceLayerId(), QStringLiteral("layer_1"));
    QCOMPARE(context().activeImageId(), QStringLiteral("cad_layer_3"));
    QCOMPARE(context().session->cadLayerDisplayMode, int(ImageAndCadDisplay));
    QVERIFY(context().actions.imageAndCad->isChecked());
    QCOMPARE(status(), QStringLiteral("CAD layer created: CAD — Bottom Copper. Crop remains unchanged."));
    QCOMPARE(context().layerInfoTable->rowCount(), 36);

    // Given the CAD layer, the dialog opens for its Crop without asking.
    answerCadLayerDialog(context().window.get(), [](CadLayerDialog &dialog) {
        // The name is set first and the Crop's label checked after it. With the wrong Crop the
        // dialog is rejected, and the last layer is not called "Second".
        dialog.nameEdit()->setText(QStringLiteral("Second"));
        return dialog.cropLabel()->text() == QLatin1String("Crop bottom");
    });
    // The CAD layer given is not a Crop itself; its processingSourceLayerId, layer_1, leads to the
    // one it was drawn over.
    createCadLayer(context(), std::as_const(project()).findLayer(QStringLiteral("cad_layer_3")));
    QVERIFY(onlyDialogs(prompts()));
    QCOMPARE(project().layers().last().name(), QStringLiteral("Second"));
    QCOMPARE(project().layers().last().id(), QStringLiteral("cad_layer_4"));
}

void TestAppDerivedLayers::cadLayerChoices() {
    // No Crop at all.
    createCadLayer(context(), nullptr);
    QCOMPARE(prompts().prompts().size(), 1);
    QCOMPARE(prompts().prompts().first().kind, QStringLiteral("information"));
    QCOMPARE(prompts().prompts().first().text, QStringLiteral("Create and select a Crop layer first."));

    // A working copy given: the Crops are offered by name, as written; the second is chosen.
    CADProject contents;
    contents.images() = {patternPhoto(QStringLiteral("image_1"), QStringLiteral("TOP"), QSize(60, 40))};
    ProjectImage working = cropOf(QStringLiteral("layer_1"), contents.images().first(), QStringLiteral("Work"));
    working.setLayerKind(QStringLiteral("WORKING_COPY"));
    ProjectImage top = cropOf(QStringLiteral("layer_2"), contents.images().first(), QStringLiteral("Crop"));
    // The name holds markup on purpose: it has to appear as typed, both in the list of choices and
    // in the dialog.
    ProjectImage bottom = cropOf(QStringLiteral("layer_3"), contents.images().first(), QStringLiteral("Crop <b>2</b>"));
    // The photo is a TOP one, so the name "CAD — Bottom Copper" at the end can only come from the
    // slot of the chosen Crop.
    bottom.setSlot(QStringLiteral("BOTTOM"));
    contents.layers() = {working, top, bottom};
    show(contents, QStringLiteral("layer_1"), true);
    // Forgets the message of the first part, so that the count below covers this question alone.
    prompts().clearPrompts();
    prompts().addAnswer(QVariant()); // cancelled
    createCadLayer(context(), std::as_const(project()).findLayer(QStringLiteral("layer_1")));
    QCOMPARE(prompts().prompts().size(), 1);
    QCOMPARE(prompts().prompts().first().title, QStringLiteral("Create CAD layer"));
    QCOMPARE(prompts().prompts().first().text, QStringLiteral("Crop background:"));
    // The working copy is left out of the choices, although it is the active layer and the one
    // given to the command.
    QCOMPARE(prompts().itemChoices().first().items, QStringList({"Crop", "Crop <b>2</b>"}));
    QCOMPARE(project().layers().size(), 3);

    prompts().addAnswer(QStringLiteral("Crop <b>2</b>"));
    QString label;
    // Returns whether the label shows plain text. With any other format the dialog is rejected,
    // and the count of four layers below fails.
    answerCadLayerDialog(context().window.get(), [&label](CadLayerDialog &dialog) {
        label = dialog.cropLabel()->text();
        return dialog.cropLabel()->textFormat() == Qt::PlainText;
    });
    // Given no layer at all, the command asks again, since there are two Crops and the active
    // layer is neither of them.
    createCadLayer(context(), nullptr);
    QCOMPARE(label, QStringLiteral("Crop <b>2</b>"));
    QCOMPARE(project().layers().size(), 4);
    QCOMPARE(project().layers().last().processingSourceLayerId(), QStringLiteral("layer_3"));
    QCOMPARE(project().layers().last().name(), QStringLiteral("CAD — Bottom Copper"));
}

void TestAppDerivedLayers::technologicalCadLayerFollowsCopper() {
    CADProject contents;
    contents.images() = {patternPhoto(QStringLiteral("image_1"), QStringLiteral("TOP"), QSize(60, 40))};
    ProjectImage crop = cropOf(QStringLiteral("layer_1"), contents.images().first(), QStringLiteral("Crop"));
    // The Crop and the copper layer are put in different groups, so the result shows from which of
    // them the new layer takes its group.
    crop.setSynchronizationGroupId(QStringLiteral("sync_group_1"));
    crop.setSynchronizationReferenceLayerId(QStringLiteral("layer_1"));
    ProjectImage copper;
    copper.setId(QStringLiteral("cad_layer_1"));
    copper.setLayerKind(QStringLiteral("CAD"));
    copper.setGerberLayerType(QStringLiteral("COPPER"));
    copper.setGerberLayerSide(QStringLiteral("TOP"));
    copper.setProcessingSourceLayerId(QStringLiteral("layer_1"));
    copper.setImageWidth(60);
    copper.setImageHeight(40);
    copper.setSynchronizationGroupId(QStringLiteral("cad_sync_group_1"));
    copper.setSynchronizationReferenceLayerId(QStringLiteral("cad_layer_9"));
    // A shift other than the identity, so that a transform carried over can be told from a default
    // one.
    copper.setSynchronizationTransform(QTransform::fromTranslate(2, 3));
    contents.layers() = {crop, copper};
    show(contents, QStringLiteral("layer_1"), true);

    answerCadLayerDialog(context().window.get(), [](CadLayerDialog &dialog) {
        // The entry is looked up in the dialog's own stack, whose order matches the box, so the
        // test does not hang on a fixed position.
        const int silkscreen =
            int(dialog.stack().indexOf(layerStackEntryFor(QStringLiteral("SILKSCREEN"), QStringLiteral("TOP"), 0)));
        dialog.entryBox()->setCurrentIndex(silkscreen);
        // Checks that the proposed name follows the entry just chosen; if it does not, the dialog
        // is rejected and no layer is added.
        return dialog.nameEdit()->text() == QStringLiteral("CAD — Top Silkscreen");
    });
    createCadLayer(context(), std::as_const(project()).findLayer(QStringLiteral("layer_1")));
    QCOMPARE(project().layers().size(), 3);
    const ProjectImage &silk = project().layers().last();
    QCOMPARE(silk.gerberLayerType(), QStringLiteral("SILKSCREEN"));
    // Group and transform come from the copper layer over the same Crop, not from the Crop, whose
    // group is sync_group_1. The two drawings thus stay aligned with each other.
    QCOMPARE(silk.synchronizationGroupId(), QStringLiteral("cad_sync_group_1"));
    QCOMPARE(silk.synchronizationTransform(), QTransform::fromTranslate(2, 3));
}

void TestAppDerivedLayers::layerInfoTable() {
    QTableWidget *table = context().layerInfoTable;
    // Given null, the command must leave the table as it was, whatever it showed before.
    const int rowsBefore = table->rowCount();
    showLayerInfo(context(), nullptr);
    QCOMPARE(table->rowCount(), rowsBefore);

    // A default-constructed QLocale is a copy of the current default. It is put back before the
    // checks, because a failed QCOMPARE returns at once and would leave later tests running with
    // German settings.
    const QLocale previous;
    // German writes a decimal comma, so the point in "+2.250 degrees" shows that the table does
    // not follow the user's locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ProjectImage cad;
    cad.setLayerKind(QStringLiteral("CAD"));
    cad.setOriginalFilename(QStringLiteral("<i>board</i>.jpg"));
    cad.setCanvasFineRotationDegrees(2.25);
    showLayerInfo(context(), &cad);
    QLocale::setDefault(previous);
    QCOMPARE(table->rowCount(), 36);
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("Source image"));
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("<i>board</i>.jpg"));
    // The rows are addressed by number, so a row inserted above this one shifts it and needs a
    // change here.
    QCOMPARE(table->item(17, 0)->text(), QStringLiteral("Fine rotation"));
    QCOMPARE(table->item(17, 1)->text(), QStringLiteral("+2.250 degrees"));
    QVERIFY(!(table->item(17, 1)->flags() & Qt::ItemIsEditable));
}

void TestAppDerivedLayers::calibrationChangeReachesGroup() {
    CADProject contents;
    contents.images() = {patternPhoto(QStringLiteral("image_1"), QStringLiteral("TOP"), QSize(60, 40))};
    ProjectImage crop = cropOf(QStringLiteral("layer_1"), contents.images().first(), QStringLiteral("Crop"));
    crop.setSynchronizationGroupId(QStringLiteral("g"));
    crop.setSynchronizationReferenceLayerId(QStringLiteral("layer_1"));
    ProjectImage other = cropOf(QStringLiteral("layer_2"), contents.images().first(), QStringLiteral("Other"));
    other.setSynchronizationGroupId(QStringLiteral("g"));
    other.setSynchronizationReferenceLayerId(QStringLiteral("layer_1"));
    // One pixel of layer_2 corresponds to two of the reference layer. A line of 40 pixels on
    // layer_1 is therefore expected to be 20 pixels long on layer_2.
    other.setSynchronizationTransform(QTransform::fromScale(2, 2));
    // This layer belongs to no group at first and is tied to the others only through its source,
    // layer_1, and its underlay, layer_2.
    ProjectImage cad;
    cad.setId(QStringLiteral("cad_layer_3"));
    cad.setLayerKind(QStringLiteral("CAD"));
    cad.setProcessingSourceLayerId(QStringLiteral("layer_1"));
    cad.setPhotoUnderlayLayerId(QStringLiteral("layer_2"));
    contents.layers() = {crop, other, cad};
    show(contents, QStringLiteral("cad_layer_3"), true);

    QStringList shownUnder;
    // Replaces the view's callback with one that only records whom it is called for, so the test
    // can tell that the photo under the active CAD layer is refreshed once.
    context().activeLayerViews.showReplacementPhotoUnderCad = [&shownUnder](ProjectImage *layer) {
        shownUnder.append(layer ? layer->id() : QStringLiteral("none"));
    };
    // The calibration is written straight into the project's record, past the canvas tool, so the
    // call to applyLayerCalibrationChange() is what has to spread it.
    ProjectImage *calibrated = project().findLayer(QStringLiteral("layer_1"));
    calibrated->setCalibrationStart(QPoint(0, 0));
    calibrated->setCalibrationEnd(QPoint(40, 0));
    calibrated->setCalibrationPixels(40.0);
    calibrated->setCalibrationMillimeters(10.0);
    const quint64 changes = context().session->changeCount;
    applyLayerCalibrationChange(context(), QStringLiteral("layer_1"));
    QCOMPARE(std::as_const(project()).findLayer(QStringLiteral("layer_2"))->calibrationPixels(), 20.0);
    // The CAD layer joined its Crop's group and carries the calibration too.
    const ProjectImage *joined = std::as_const(project()).findLayer(QStringLiteral("cad_layer_3"));
    QCOMPARE(joined->synchronizationGroupId(), QStringLiteral("g"));
    QCOMPARE(joined->calibrationMillimeters(), 10.0);
    QCOMPARE(shownUnder, QStringList{QStringLiteral("cad_layer_3")});
    QVERIFY(context().session->changeCount > changes);
}

void TestAppDerivedLayers::calibrationOfADrawnBoardAsksFirst() {
    // A synchronized board at 0.1 mm per pixel, its copper drawn with 30 traces. A horizontal line of 500 px typed as
    // 40 mm would stretch the whole group along X: the question names the layers, both scales before and after,
    // the objects and the disagreement of X and Y. Cancel keeps every calibration; Yes applies it.
    CADProject contents;
    contents.images() = {patternPhoto(QStringLiteral("image_1"), QStringLiteral("TOP"), QSize(600, 400))};
    ProjectImage front = cropOf(QStringLiteral("layer_1"), contents.images().first(), QStringLiteral("Front"));
    front.setSynchronizationGroupId(QStringLiteral("g"));
    front.setSynchronizationReferenceLayerId(QStringLiteral("layer_1"));
    // 100 pixels over 10 mm give the 0.1 mm per pixel that the question later shows as the old
    // scale.
    front.setCalibrationStart(QPoint(0, 0));
    front.setCalibrationEnd(QPoint(100, 0));
    front.setCalibrationPixels(100.0);
    front.setCalibrationMillimeters(10.0);
    ProjectImage back = cropOf(QStringLiteral("layer_2"), contents.images().first(), QStringLiteral("Back"));
    back.setSynchronizationGroupId(QStringLiteral("g"));
    back.setSynchronizationReferenceLayerId(QStringLiteral("layer_1"));
    // A pure shift leaves lengths alone, so Back must get the same scale as Front.
    back.setSynchronizationTransform(QTransform::fromTranslate(5, 3));
    ProjectImage copper;
    copper.setId(QStringLiteral("cad_layer_3"));
    copper.setName(QStringLiteral("Copper"));
    copper.setLayerKind(QStringLiteral("CAD"));
    copper.setGerberLayerType(QStringLiteral("COPPER"));
    copper.setGerberLayerSide(QStringLiteral("TOP"));
    copper.setProcessingSourceLayerId(QStringLiteral("layer_1"));
    copper.setImageWidth(600);
    copper.setImageHeight(400);
    QList<CADTrace> traces;
    // The traces lie at y = 10 to 300, thus within the picture and above row 350, where the
    // calibration line is drawn.
    for (int i = 0; i < 30; ++i) {
        CADTrace trace;
        trace.id = QStringLiteral("t%1").arg(i);
        trace.points = {QPoint(20, 10 + 10 * i), QPoint(300, 10 + 10 * i)};
        traces.append(trace);
    }
    copper.setTraces(traces);
    contents.layers() = {front, back, copper};
    show(contents, QStringLiteral("cad_layer_3"), true);
    // Spreads Front's calibration over the group. The copper layer, which had none of its own, has
    // to start at the same scale for the question to name it.
    applyLayerCalibrationChange(context(), QStringLiteral("layer_1"));
    QCOMPARE(millimetersPerPixel(QStringLiteral("cad_layer_3")), 0.1);

    // Holds both what a layer measures and what it stores, so a change to the stored calibration
    // is noticed even where the lengths come out the same.
    struct Scales {
        double x, y;
        QTransform matrix;
        double pixels;
        bool operator==(const Scales &) const = default;
    };
    const auto scales = [this] {
        QList<Scales> all;
        // A step of one pixel along an axis yields that axis's scale in millimetres per pixel.
        for (const ProjectImage &layer : std::as_const(project()).layers())
            all.append({layer.distanceMillimeters(QPointF(0, 0), QPointF(1, 0)),
                        layer.distanceMillimeters(QPointF(0, 0), QPointF(0, 1)),
                        layer.directionalCalibrationTransform(), layer.calibrationPixels()});
        return all;
    };
    const QList<Scales> before = scales();

    prompts().clearPrompts();
    // 40 mm over 550 - 50 = 500 pixels would be 0.08 mm per pixel. No confirmation is queued, so
    // the question is not answered with Yes.
    calibrateHorizontally(QPoint(50, 350), QPoint(550, 350), 40.0);
    // The prompts are the one for the length and then the question about the drawn layers.
    QCOMPARE(prompts().prompts().size(), 2);
    const ScriptedUserPrompts::Prompt question = prompts().prompts().last();
    QCOMPARE(question.kind, QStringLiteral("warningQuestion"));
    QCOMPARE(question.title, QStringLiteral("Canvas calibration"));
    // A horizontal line changes X only, so Y keeps 0.10000. The difference is 0.10 / 0.08 = 1.25,
    // hence 25.0 %. The 30 traces count for Copper alone; the other two layers have none.
    for (const QString &line :
         {QStringLiteral("• Front: X 0.10000 → 0.08000 mm/px, Y 0.10000 → 0.10000 mm/px (objects: 0)"),
          QStringLiteral("• Back: X 0.10000 → 0.08000 mm/px, Y 0.10000 → 0.10000 mm/px (objects: 0)"),
          QStringLiteral("• Copper: X 0.10000 → 0.08000 mm/px, Y 0.10000 → 0.10000 mm/px (objects: 30)"),
          QStringLiteral("\n\n30 objects change size"), QStringLiteral("X and Y would then differ by 25.0 % on Front")})
        QVERIFY2(question.text.contains(line), qPrintable(question.text));
    QVERIFY(scales() == before);
    QVERIFY(!context().canvas->inputToolState().calibrationLineArmed);

    calibrateHorizontally(QPoint(50, 350), QPoint(550, 350), 40.0, int(QMessageBox::Yes));
    for (const char *id : {"layer_1", "layer_2", "cad_layer_3"}) {
        const ProjectImage *layer = std::as_const(project()).findLayer(QString::fromLatin1(id));
        // The new scale holds for X on all three layers while Y stays at 0.1, so the group is
        // stretched as the question announced.
        QVERIFY2(std::abs(layer->distanceMillimeters(QPointF(0, 0), QPointF(1, 0)) - 0.08) < 1e-12, id);
        QVERIFY2(std::abs(layer->distanceMillimeters(QPointF(0, 0), QPointF(0, 1)) - 0.1) < 1e-12, id);
    }
}

// A new user's way to a board: a Crop, a copper CAD layer calibrated over two mounting holes, later a Board
// Outline layer over the same Crop, calibrated again a few pixels off, then the Crop itself. The Crop and its CAD
// layers keep one calibration throughout, so the clean view and the package check take the board.
void TestAppDerivedLayers::cropAndItsCadLayersShareOneCalibration() {
    CADProject contents;
    contents.setName(QStringLiteral("Board"));
    contents.images() = {patternPhoto(QStringLiteral("image_1"), QStringLiteral("TOP"), QSize(400, 300))};
    show(contents, QStringLiteral("image_1"), false);
    // The only photo is taken without a question, and the copy becomes layer_1. The Crop cut from
    // it is layer_2, as ids go on counting.
    createWorkingCopy(context());
    QVERIFY(switchActiveLayerById(context(), QStringLiteral("layer_1"), true));
    setCropSelection(context(), QRect(20, 20, 360, 260));
    cropActiveLayer(context());
    const QString crop = QStringLiteral("layer_2");
    QCOMPARE(context().activeImageId(), crop);

    answerCadLayerDialog(context().window.get(), [](CadLayerDialog &) { return true; });
    createCadLayer(context(), std::as_const(project()).findLayer(crop));
    const QString copper = QStringLiteral("cad_layer_3");
    QCOMPARE(std::as_const(project()).findLayer(copper)->name(), QStringLiteral("CAD — Top Copper"));
    // A layer made over a Crop without calibration has a scale of 0.0 until a line is drawn.
    QCOMPARE(millimetersPerPixel(copper), 0.0);

    // Calibrated on the copper layer: the Crop takes the calibration along.
    calibrateHorizontally(QPoint(30, 40), QPoint(330, 40), 152.4);
    QVERIFY(std::abs(millimetersPerPixel(copper) - 152.4 / 300) < 1e-12);
    QCOMPARE(millimetersPerPixel(crop), millimetersPerPixel(copper));

    // The Board Outline layer made later over the same Crop starts calibrated.
    answerCadLayerDialog(context().window.get(), [](CadLayerDialog &dialog) {
        // findText() gives -1 for an entry that does not exist; the check of the layer type below
        // shows whether the right one was chosen.
        dialog.entryBox()->setCurrentIndex(dialog.entryBox()->findText(QStringLiteral("Board Outline")));
        return true;
    });
    createCadLayer(context(), std::as_const(project()).findLayer(crop));
    const QString outline = QStringLiteral("cad_layer_4");
    QCOMPARE(std::as_const(project()).findLayer(outline)->gerberLayerType(), QStringLiteral("BOARD_OUTLINE"));
    QCOMPARE(millimetersPerPixel(outline), millimetersPerPixel(copper));

    // Calibrated again on the outline, five pixels off: all three follow, no layer is left behind.
    QCOMPARE(context().activeImageId(), outline);
    // Now 335 - 30 = 305 pixels stand for 152.4 mm. A layer left at the old 0.508 would measure
    // 154.94 mm over that stretch, far beyond the tolerance below.
    calibrateHorizontally(QPoint(30, 40), QPoint(335, 40), 152.4);
    for (const QString &id : {crop, copper, outline}) {
        QVERIFY2(std::abs(millimetersAlong(id, 30, 335) - 152.4) < 1e-9, qPrintable(id));
        QCOMPARE(millimetersPerPixel(id), millimetersPerPixel(outline));
    }

    // And calibrating the Crop afterwards brings its CAD layers along.
    QVERIFY(switchActiveLayerById(context(), crop, true));
    // This time 298 pixels stand for 152.4 mm. With the previous calibration they would measure
    // about 148.9 mm, so a CAD layer that did not follow is found out.
    calibrateHorizontally(QPoint(30, 40), QPoint(328, 40), 152.4);
    for (const QString &id : {copper, outline}) {
        QVERIFY2(std::abs(millimetersAlong(id, 30, 328) - 152.4) < 1e-9, qPrintable(id));
        QCOMPARE(millimetersPerPixel(id), millimetersPerPixel(crop));
    }

    // A layer made over the calibrated Crop starts with its calibration (the drill files want a bottom side too).
    answerCadLayerDialog(context().window.get(), [](CadLayerDialog &dialog) {
        // The photo's slot is TOP, so the bottom side has to be chosen by hand.
        dialog.entryBox()->setCurrentIndex(dialog.entryBox()->findText(QStringLiteral("Bottom Copper")));
        return true;
    });
    createCadLayer(context(), std::as_const(project()).findLayer(crop));
    const QString bottom = QStringLiteral("cad_layer_5");
    QCOMPARE(std::as_const(project()).findLayer(bottom)->gerberLayerSide(), QStringLiteral("BOTTOM"));
    QVERIFY(std::abs(millimetersAlong(bottom, 30, 328) - 152.4) < 1e-9);

    // The outline and a trace inside it, as drawn; the clean view builds and the package check passes.
    CADTrace edge;
    edge.id = QStringLiteral("outline_1");
    // The first point is repeated at the end to close the outline, which lies within the Crop's
    // 360 x 260 pixels.
    edge.points = {QPoint(10, 10), QPoint(350, 10), QPoint(350, 250), QPoint(10, 250), QPoint(10, 10)};
    edge.width_mm = 0.1;
    // Drawn only after the last calibration, since a calibration of drawn layers would ask for a
    // confirmation that this test does not queue.
    project().findLayer(outline)->setTraces({edge});
    CADTrace trace;
    trace.id = QStringLiteral("trace_1");
    // Runs from x = 60 to 200 at y = 60, well within the outline's 10 to 350 by 10 to 250.
    trace.points = {QPoint(60, 60), QPoint(200, 60)};
    trace.width_mm = 0.3;
    project().findLayer(copper)->setTraces({trace});
    QString error;
    // The snapshot is optional; when it is empty, the text in error becomes the failure message.
    QVERIFY2(PcbBoardView::buildBoardSnapshot(project(), &error).has_value(), qPrintable(error));
    prompts().clearPrompts();
    // show() began the session with an empty path, so the project is given one in the fixture's
    // directory before the check. The test writes no file there itself.
    context().session->path = m_fixture->dir.filePath(QStringLiteral("board.vlm"));
    validateGerberPackage(context());
    // Just one message is expected, and it carries the result and the warnings together.
    QCOMPARE(prompts().prompts().size(), 1);
    // It can be built; the board has no silkscreen, which its warnings say.
    QVERIFY2(prompts().prompts().first().kind == QLatin1String("warning") &&
                 prompts().prompts().first().text.startsWith(
                     QStringLiteral("The manufacturing package can be built; warnings below: ")),
             qPrintable(prompts().prompts().first().text));
    QCOMPARE(prompts().prompts().first().title, QStringLiteral("Gerber check"));
}

// Supplies main() with an application object for the widgets. The moc file has to be included
// after it because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestAppDerivedLayers)
#include "test_app_derivedlayers.moc"
