/*
 * Checks that the shown layer, the display mode and the canvas view survive saving and reopening,
 * and that a project left alone closes without a question. Each test builds its own main window
 * and loads the layered board from a file or through beginProjectSession. State moves both ways:
 * storeInProject copies what the window shows into the project, and restoreFromProject applies the
 * project's record to the window. The display mode is a number in the session and canvas but a
 * string in the project, where 2 goes with CAD_ONLY.
 */
#include "mainwindowfixture.h"
#include "projectfilefixtures.h"

#include "activelayerswitch.h"
#include "cadcanvas.h"
#include "projectcommands.h"
#include "projecttree.h"
#include "projectworkspace.h"

#include <QActionGroup>
#include <QTreeWidget>
#include <QtTest>

using namespace ProjectFileFixtures;

namespace {

// Two photos, a Crop and a CAD layer over it.
CADProject layeredBoard() {
    CADProject project = board(QStringLiteral("Layered"));
    ProjectImage crop;
    crop.setId(QStringLiteral("layer_2"));
    crop.setName(QStringLiteral("Crop top"));
    crop.setLayerKind(QStringLiteral("CROP"));
    crop.setSourceImageId(QStringLiteral("image_2"));
    // The pixel size must agree with the declared width and height; savedAndReopened recognizes
    // the Crop under the CAD layer by its 400 x 300 pixmap.
    crop.setImageData(pngBytes(Qt::darkCyan, QSize(400, 300)));
    crop.setImageFormat(QStringLiteral("png"));
    crop.setImageWidth(400);
    crop.setImageHeight(300);
    // Index 0 is still the board's own first layer here. After the prepend it would be the Crop,
    // which would then name itself as its source.
    project.layers()[0].setProcessingSourceLayerId(QStringLiteral("layer_2"));
    project.layers().prepend(crop);
    return project;
}

// The canvas is sized before the project opens, so a restored view meets the same 1028 x 628 area
// it was saved from.
bool open(MainWindowFixture &fixture, const QString &path) {
    fixture.context->canvas->resize(1028, 628);
    return openProjectFromPath(*fixture.context, path);
}

} // namespace

class TestAppWorkspace : public QObject {
    Q_OBJECT

private slots:
    void savedAndReopened();
    void missingRecordFallsBack_data();
    void missingRecordFallsBack();
    void openingAndClosingUnchangedAsksNothing();
    void displayModeOnlyForCadLayers();
    void nothingShownIsStoredAsNothing();
};

void TestAppWorkspace::savedAndReopened() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("layered.vlm"));
    QVERIFY(write(file, layeredBoard()));

    // Outlives the first window, so the centre seen before saving can be compared with the
    // restored one.
    QPointF centre;
    {
        // This fixture is destroyed at the end of the block, so the second window can learn the
        // state only from the file.
        MainWindowFixture fixture;
        MainWindowContext &context = fixture.build();
        QVERIFY(open(fixture, file));
        QVERIFY(switchActiveLayerById(context, QStringLiteral("cad_top"), true));
        // A disabled action can ignore trigger(), so it is enabled explicitly first.
        context.actions.cadOnly->setEnabled(true);
        context.actions.cadOnly->trigger();
        context.canvas->setZoomAt(1.75, QPointF(123.4, 87.6));
        centre = context.canvas->viewCenterInImage();
        QVERIFY(saveProject(context, file, QStringLiteral("Save Project")));
    }
    // Reads the file without a window, which tells a fault in saving from one in restoring.
    const CADProject saved = read(file);
    QCOMPARE(saved.activeImageId(), QStringLiteral("cad_top"));
    QVERIFY(saved.activeImageIsLayer());
    QCOMPARE(saved.cadDisplayMode(), QStringLiteral("CAD_ONLY"));
    QVERIFY(saved.hasSavedView());
    QCOMPARE(saved.viewScale(), 1.75);

    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    QVERIFY(open(fixture, file));
    QCOMPARE(context.activeImageId(), QStringLiteral("cad_top"));
    QVERIFY(context.activeImageIsLayer());
    QCOMPARE(context.session->cadLayerDisplayMode, 2);
    QCOMPARE(context.actions.displayModes->checkedAction(), context.actions.cadOnly);
    QCOMPARE(context.canvas->displayMode(), 2);
    QCOMPARE(context.canvas->zoom(), 1.75);
    // The distance between the two centres is measured in image pixels; less than one pixel is
    // accepted, while the zoom must match.
    QVERIFY(QLineF(context.canvas->viewCenterInImage(), centre).length() < 1.0);
    QCOMPARE(context.canvas->layerPixmap().size(), QSize(400, 300));

    // The tree stays open to depth 3 with the restored layer current.
    const QTreeWidgetItem *current = context.projectTree->currentItem();
    // QVERIFY leaves the test on a null item, before the lines below dereference it.
    QVERIFY(current);
    QCOMPARE(current->data(0, ProjectTree::IdRole).toString(), QStringLiteral("cad_top"));
    QCOMPARE(current->data(0, ProjectTree::KindRole).toString(), QStringLiteral("cad_layer"));
    QVERIFY(current->parent()->isExpanded());
    QVERIFY(context.projectTree->topLevelItem(0)->child(0)->child(0)->isExpanded());
}

void TestAppWorkspace::missingRecordFallsBack_data() {
    QTest::addColumn<QString>("savedId");
    QTest::addColumn<bool>("savedIsLayer");
    QTest::addColumn<bool>("withPhotos");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("shownIsLayer");
    QTest::newRow("saved layer") << "layer_2" << true << true << "layer_2" << true;
    QTest::newRow("saved photo") << "image_1" << false << true << "image_1" << false;
    // The flag decides which list is searched: layer_2 exists, but only as a layer, so the search
    // among photos finds nothing and image_2 is shown.
    QTest::newRow("layer id looked up among photos") << "layer_2" << false << true << "image_2" << false;
    QTest::newRow("missing layer: the TOP photo") << "gone" << true << true << "image_2" << false;
    // With the photos cleared, the fallback reaches the layers, where the prepended Crop comes
    // first.
    QTest::newRow("no photos: the first layer") << "gone" << true << false << "layer_2" << true;
    QTest::newRow("nothing saved") << "" << false << true << "image_2" << false;
}

void TestAppWorkspace::missingRecordFallsBack() {
    QFETCH(QString, savedId);
    QFETCH(bool, savedIsLayer);
    QFETCH(bool, withPhotos);
    QFETCH(QString, shown);
    QFETCH(bool, shownIsLayer);
    // The file reader refuses a workspace naming a missing record, so the project is put in place directly.
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    context.canvas->resize(1028, 628);
    beginProjectSession(context, QString(), layeredBoard());
    if (!withPhotos)
        context.project->images().clear();
    context.project->setActiveImageId(savedId);
    context.project->setActiveImageIsLayer(savedIsLayer);
    // The tree is rebuilt after the photos may have been cleared and before the restore, which has
    // to select an item in it.
    ProjectWorkspace::refreshProjectTree(context);
    ProjectWorkspace::restoreFromProject(context);
    QCOMPARE(context.activeImageId(), shown);
    QCOMPARE(context.activeImageIsLayer(), shownIsLayer);
    QCOMPARE(context.projectTree->currentItem()->data(0, ProjectTree::IdRole).toString(), shown);
    QCOMPARE(context.actions.displayModes->checkedAction(), context.actions.imageAndCad);
}

void TestAppWorkspace::openingAndClosingUnchangedAsksNothing() {
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.vlm"));
    const QString viewed = dir.filePath(QStringLiteral("viewed.vlm"));
    QVERIFY(write(plain, layeredBoard()));
    CADProject withView = layeredBoard();
    // Fractional values check that restoring a stored view does not itself count as a change.
    withView.setSavedView(1.3333, QPointF(7.77, 5.55));
    QVERIFY(write(viewed, withView));

    for (const QString &file : {plain, viewed}) {
        MainWindowFixture fixture;
        MainWindowContext &context = fixture.build();
        QVERIFY(open(fixture, file));
        // Drops anything recorded while opening, so the check below sees only what the close
        // request asks.
        fixture.prompts.clearPrompts();
        // Opened and left alone: nothing to save.
        QVERIFY(confirmProjectMayBeReplaced(context, QStringLiteral("Close Project")));
        QVERIFY(fixture.prompts.prompts().isEmpty());
        // A changed view is the user's work and is asked about.
        context.canvas->setZoomAt(3.0, QPointF(8, 6));
        // The answer is queued first because the question is asked inside the call; Cancel makes
        // it return false.
        fixture.prompts.addAnswer(int(QMessageBox::Cancel));
        QVERIFY(!confirmProjectMayBeReplaced(context, QStringLiteral("Close Project")));
        QCOMPARE(fixture.prompts.prompts().size(), 1);
        QCOMPARE(fixture.prompts.prompts().first().kind, QStringLiteral("question"));
    }
}

void TestAppWorkspace::displayModeOnlyForCadLayers() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    beginProjectSession(context, QString(), layeredBoard());
    context.canvas->resize(1028, 628);
    QAction *cadOnly = context.actions.cadOnly;

    // A photo is shown: the modes are not offered, and the command changes nothing.
    QVERIFY(switchActiveLayerById(context, QStringLiteral("image_2"), false));
    QVERIFY(!cadOnly->isEnabled());
    // Calls the command directly, past the disabled action, to show that it refuses by itself: the
    // session stays at 1 and the canvas at 0.
    ProjectWorkspace::setCanvasDisplayMode(context, 2);
    QCOMPARE(context.session->cadLayerDisplayMode, 1);
    QCOMPARE(context.canvas->displayMode(), 0);
    QVERIFY(switchActiveLayerById(context, QStringLiteral("cad_top"), true));
    QCOMPARE(context.canvas->displayMode(), 1);

    // A CAD layer is shown: the picture goes at once and stays gone for CAD layers shown later.
    QVERIFY(cadOnly->isEnabled());
    cadOnly->trigger();
    QCOMPARE(context.canvas->displayMode(), 2);
    // The Crop is a layer but not a CAD layer, so the canvas falls back to 0 while the session
    // keeps 2 for the next CAD layer.
    QVERIFY(switchActiveLayerById(context, QStringLiteral("layer_2"), true));
    QCOMPARE(context.canvas->displayMode(), 0);
    QVERIFY(switchActiveLayerById(context, QStringLiteral("cad_top"), true));
    QCOMPARE(context.canvas->displayMode(), 2);
    ProjectWorkspace::storeInProject(context);
    QCOMPARE(context.project->cadDisplayMode(), QStringLiteral("CAD_ONLY"));
    context.actions.imageOnly->trigger();
    // The canvas uses 0 both for a photo and for IMAGE_ONLY; the stored string below tells that a
    // mode was chosen.
    QCOMPARE(context.canvas->displayMode(), 0);
    ProjectWorkspace::storeInProject(context);
    QCOMPARE(context.project->cadDisplayMode(), QStringLiteral("IMAGE_ONLY"));
}

void TestAppWorkspace::nothingShownIsStoredAsNothing() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    beginProjectSession(context, QString(), layeredBoard());
    // Plants an old view while no layer is shown; storing must remove it rather than leave it
    // behind.
    context.project->setSavedView(2.0, QPointF(1, 1));
    ProjectWorkspace::storeInProject(context);
    QCOMPARE(context.project->activeImageId(), QString());
    QVERIFY(!context.project->activeImageIsLayer());
    QVERIFY(!context.project->hasSavedView());
    QCOMPARE(context.project->cadDisplayMode(), QStringLiteral("IMAGE_AND_CAD"));
}

QTEST_MAIN(TestAppWorkspace)
#include "test_app_workspace.moc"
