/*
 * Drives the commands that create, edit and rebuild the Board Outline layer through their real
 * dialogs. useProject opens a sample board, picks the active layer and clears what that left
 * behind, so prompts and status text seen later come from the command. The dialogs are modal and
 * hold up the call that opens them, so onNextModal has to be given its steps first.
 * rejectedDialogsDuring is used where no dialog may open. Traces, holes and undo steps are then
 * checked against expected values or a copy taken before.
 */
#include "interfacetextwalk.h"
#include "mainwindowfixture.h"
#include "modaldialogs.h"
#include "projectfilefixtures.h"

#include "activelayerswitch.h"
#include "boardoutlinecommands.h"
#include "boardoutlineproposal.h"
#include "cadcanvas.h"
#include "cadlayereditor.h"
#include "photounderlaytransform.h"
#include "phrasepairs.h"
#include "projectworkspace.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMainWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace ProjectFileFixtures;

namespace {

// A Crop of 1201 x 801 pixels at 0.1 mm per pixel and two CAD drawings of one synchronization group over it; the
// MASTER drawing is the first.
CADProject synchronizedBoard() {
    // 1201 x 801 pixels span 1200 x 800 steps from the first pixel to the last, which is 120 x 80
    // mm. The coordinates expected by the tests follow from these steps.
    CADProject project;
    ProjectImage crop;
    crop.setId(QStringLiteral("crop"));
    crop.setName(QStringLiteral("Crop TOP"));
    crop.setLayerKind(QStringLiteral("CROP"));
    crop.setImageData(pngBytes(Qt::darkGreen, QSize(1201, 801)));
    crop.setImageWidth(1201);
    crop.setImageHeight(801);
    // 1000 pixels for 100 mm: an inset of 1 mm is therefore 10 pixels.
    crop.setCalibrationPixels(1000.0);
    crop.setCalibrationMillimeters(100.0);
    ProjectImage master;
    master.setId(QStringLiteral("cad_top"));
    master.setName(QStringLiteral("CAD TOP"));
    master.setLayerKind(QStringLiteral("CAD"));
    // The drawing names the Crop as its source, while the Crop itself stays outside the group.
    // Tests that need a Crop in the group add it themselves.
    master.setProcessingSourceLayerId(QStringLiteral("crop"));
    master.setImageWidth(1201);
    master.setImageHeight(801);
    master.setCalibrationPixels(1000.0);
    master.setCalibrationMillimeters(100.0);
    master.setSynchronizationGroupId(QStringLiteral("cad_sync_group_1"));
    master.setSynchronizationReferenceLayerId(QStringLiteral("cad_top"));
    // The copy keeps the group id and the reference layer cad_top, so cad_bottom belongs to the
    // same group and refers to the first drawing.
    ProjectImage other = master;
    other.setId(QStringLiteral("cad_bottom"));
    other.setName(QStringLiteral("CAD BOTTOM"));
    other.setImageWidth(901); // a size of its own, to tell which layer the outline was made over
    other.setImageHeight(601);
    project.layers() = {crop, master, other};
    return project;
}

// The same board with its Board Outline: the proposal with a 1 mm inset, one 10 x 10 mm cutout and one hole.
CADProject boardWithOutline() {
    CADProject project = synchronizedBoard();
    // A copy, not a reference: creating the outline adds a layer to the same list, which can move
    // its records.
    const ProjectImage source = project.layers().at(1);
    const Gerber::BoardOutlineProposal proposal = Gerber::proposeBoardOutline(source, 1.0, QRectF(0, 0, 1200, 800));
    const QString id = Gerber::createBoardOutlineLayer(project, source, proposal);
    ProjectImage *outline = project.findLayer(id);
    // The cutout goes into a local list that setTraces hands back. The perimeter stays first and
    // the cutout comes second, an order the rebuild test relies on.
    QList<CADTrace> traces = outline->traces();
    CADTrace cutout;
    cutout.id = QStringLiteral("cutout_1");
    cutout.width_mm = 0.1;
    // 100 pixels a side, which is 10 mm, with the first corner repeated to close the contour.
    cutout.points = {QPoint(500, 300), QPoint(600, 300), QPoint(600, 400), QPoint(500, 400), QPoint(500, 300)};
    traces.append(cutout);
    outline->setTraces(traces);
    outline->setMechanicalHoles({MechanicalHole{QStringLiteral("npth_1"), QPointF(300, 300), 3.0}});
    return project;
}

// Finds the button by its standard role and not by its caption, so it works in either language.
QAbstractButton *okButton(QDialog *dialog) {
    return dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
}

} // namespace

class TestAppBoardOutline : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup() { m_fixture.reset(); }
    void automaticCreationNeedsItsPreconditions_data();
    void automaticCreationNeedsItsPreconditions();
    void automaticCreationCancelled();
    void automaticCreationFromTheGroupsMaster();
    void editorCommandNeedsAnUnlockedOutline();
    void acceptedEditIsOneUndoStep();
    void cancelledEditChangesNothing();
    void refusedEditShowsItsBox();
    void rebuildNeedsAnUnlockedOutline();
    void rebuildFromTheCropKeepsCutoutsAndHoles();
    void rebuildWithAReplacementPhoto();
    void rebuildLookupFailureShowsItsText();
    void textsInOneLanguage_data();
    void textsInOneLanguage();

private:
    MainWindowContext &context() { return *m_fixture->context; }
    ScriptedUserPrompts &prompts() { return m_fixture->prompts; }
    QString status() { return context().window->statusBar()->currentMessage(); }
    // Looks the layer up anew on each call. A command that adds a layer can move the records, so a
    // pointer should not be kept across it.
    ProjectImage *layer(const QString &id) { return context().project->findLayer(id); }
    ProjectImage *outline() { return layer(QStringLiteral("cad_board_outline_1")); }
    void useProject(const CADProject &project, const QString &active);

    std::unique_ptr<MainWindowFixture> m_fixture;
};

// Opens no project; each test does so through useProject, with the board and the active layer it
// needs.
void TestAppBoardOutline::init() {
    m_fixture = std::make_unique<MainWindowFixture>();
    m_fixture->build();
}

// Opens the board as a new session and makes one layer active. Prompts and status are cleared
// last, because a text left by opening or switching would be taken for the command's own.
void TestAppBoardOutline::useProject(const CADProject &project, const QString &active) {
    beginProjectSession(context(), QString(), project);
    ProjectWorkspace::refreshProjectTree(context());
    QVERIFY(switchActiveLayerById(context(), active, true));
    prompts().clearPrompts();
    context().window->statusBar()->clearMessage();
}

// Each row breaks one condition: no layer to start from, a Crop with no other Crop in its group,
// or an outline that exists already.
void TestAppBoardOutline::automaticCreationNeedsItsPreconditions_data() {
    QTest::addColumn<QString>("layerId");
    QTest::addColumn<bool>("withOutline");
    QTest::newRow("no layer") << QString() << false;
    QTest::newRow("the only Crop of its group") << "crop" << false;
    QTest::newRow("outline already there") << "cad_bottom" << true;
}

void TestAppBoardOutline::automaticCreationNeedsItsPreconditions() {
    QFETCH(QString, layerId);
    QFETCH(bool, withOutline);
    CADProject project = withOutline ? boardWithOutline() : synchronizedBoard();
    if (!withOutline) {
        // The Crop joins the group, but stays the only Crop in it.
        project.layers()[0].setSynchronizationGroupId(QStringLiteral("cad_sync_group_1"));
    }
    // The active layer is the same in all rows; what varies is the layer passed to the command.
    useProject(project, QStringLiteral("cad_top"));
    const qsizetype layers = context().project->layers().size();
    // Read after useProject, since opening and switching belong to the setup.
    const quint64 changes = context().session->changeCount;
    const int dialogs = rejectedDialogsDuring([&] { autoCreateBoardOutline(context(), layer(layerId)); });
    QCOMPARE(dialogs, 0);
    QCOMPARE(context().project->layers().size(), layers);
    QCOMPARE(context().session->changeCount, changes);
    // The refusal is silent: neither a box nor a status text, unlike the cancelled dialog in the
    // next test.
    QVERIFY(prompts().prompts().isEmpty());
    QCOMPARE(status(), QString());
}

void TestAppBoardOutline::automaticCreationCancelled() {
    useProject(synchronizedBoard(), QStringLiteral("cad_top"));
    onNextModal([](QDialog *dialog) { dialog->reject(); });
    autoCreateBoardOutline(context(), layer(QStringLiteral("cad_top")));
    // Still the Crop and the two drawings. Cancelling is reported in the status bar, not in a box.
    QCOMPARE(context().project->layers().size(), qsizetype(3));
    QCOMPARE(status(), QStringLiteral("Automatic Board Outline creation cancelled."));
    QVERIFY(prompts().prompts().isEmpty());
}

void TestAppBoardOutline::automaticCreationFromTheGroupsMaster() {
    useProject(synchronizedBoard(), QStringLiteral("cad_bottom"));
    const quint64 changes = context().session->changeCount;
    QString title;
    onNextModal([&title](QDialog *dialog) {
        title = dialog->windowTitle();
        dialog->findChild<QDoubleSpinBox *>(QStringLiteral("boardOutlineInsetMillimeters"))->setValue(1.0);
        okButton(dialog)->click();
    });
    // Asked from the drawing that is not the MASTER: the outline is made over the MASTER's pixels.
    autoCreateBoardOutline(context(), layer(QStringLiteral("cad_bottom")));
    QCOMPARE(title, QStringLiteral("Create Board Outline"));
    QCOMPARE(context().project->layers().size(), qsizetype(4));
    const ProjectImage *created = outline();
    QVERIFY(created);
    QCOMPARE(created->name(), QStringLiteral("Board Outline"));
    // A width of 901 would mean that the outline was made over cad_bottom.
    QCOMPARE(created->imageWidth(), 1201);
    QCOMPARE(created->processingSourceLayerId(), QStringLiteral("crop"));
    QCOMPARE(created->synchronizationGroupId(), QStringLiteral("cad_sync_group_1"));
    QCOMPARE(created->traces().size(), qsizetype(1));
    // The 1 mm inset takes 10 pixels off each side of the 1200 x 800 span: 10 to 1190 across, 10
    // to 790 down. The fifth point repeats the first and closes the contour.
    QCOMPARE(created->traces().first().points,
             (QList<QPoint>{QPoint(10, 10), QPoint(1190, 10), QPoint(1190, 790), QPoint(10, 790), QPoint(10, 10)}));
    // Asks for growth and not for an exact number, so creation is free to count as several
    // changes.
    QVERIFY(context().session->changeCount > changes);
    QCOMPARE(context().activeImageId(), QStringLiteral("cad_board_outline_1"));
    QCOMPARE(context().canvas->activeLayer(), created);
    QCOMPARE(status(), QStringLiteral("Board Outline created, closed automatically and ready for Gerber."));
    QVERIFY(prompts().prompts().isEmpty());
}

void TestAppBoardOutline::editorCommandNeedsAnUnlockedOutline() {
    CADProject project = boardWithOutline();
    useProject(project, QStringLiteral("cad_top"));
    // A CAD drawing is active here, so the command has no outline to work on even though the board
    // contains one.
    QCOMPARE(rejectedDialogsDuring([&] { editBoardOutline(context()); }), 0);
    project.findLayer(QStringLiteral("cad_board_outline_1"))->setLocked(true);
    useProject(project, QStringLiteral("cad_board_outline_1"));
    QVERIFY(!context().actions.editBoardOutline->isEnabled());
    // A direct call goes past the disabled action, so the command has to check the lock by itself.
    QCOMPARE(rejectedDialogsDuring([&] { editBoardOutline(context()); }), 0);
    QVERIFY(prompts().prompts().isEmpty());
    QCOMPARE(outline()->traces(), project.findLayer(QStringLiteral("cad_board_outline_1"))->traces());
}

void TestAppBoardOutline::acceptedEditIsOneUndoStep() {
    useProject(boardWithOutline(), QStringLiteral("cad_board_outline_1"));
    QVERIFY(context().actions.editBoardOutline->isEnabled());
    // A copy of the record, because the command changes the one in the project.
    const ProjectImage before = *outline();
    const qsizetype steps = context().canvas->layerEditor().undoStepCount();
    const quint64 changes = context().session->changeCount;
    bool hasPhoto = false;
    onNextModal([&hasPhoto](QDialog *editor) {
        // Plain graphics items are not QObjects, so findChild cannot reach the photo; the scene's
        // items are searched by type instead.
        const auto items = editor->findChild<QGraphicsView *>(QStringLiteral("outlineEditorView"))->scene()->items();
        hasPhoto = std::any_of(items.cbegin(), items.cend(),
                               [](QGraphicsItem *item) { return dynamic_cast<QGraphicsPixmapItem *>(item); });
        // Both lists change: the contours move right and a second hole is added.
        editor->findChild<QAbstractButton *>(QStringLiteral("outlineShiftRight"))->click();
        editor->findChild<QDoubleSpinBox *>(QStringLiteral("outlineNpthX"))->setValue(80.0);
        editor->findChild<QDoubleSpinBox *>(QStringLiteral("outlineNpthY"))->setValue(60.0);
        editor->findChild<QAbstractButton *>(QStringLiteral("outlineAddNpth"))->click();
        // Runs the event loop for 200 ms before accepting, so that work put off by a timer gets
        // its turn.
        QTest::qWait(200);
        editor->findChild<QAbstractButton *>(QStringLiteral("outlineAccept"))->click();
    });
    // Goes through the action, which covers its connection to the command as well.
    context().actions.editBoardOutline->trigger();
    QVERIFY(hasPhoto); // the Crop under the outline
    QVERIFY(prompts().prompts().isEmpty());
    QCOMPARE(status(), QStringLiteral("Outline changed. Undo is available. Save the project and update Gerber with "
                                      "the clearance checks."));
    QCOMPARE(outline()->mechanicalHoles().size(), qsizetype(2));
    QVERIFY(outline()->traces() != before.traces());
    // The shift and the added hole are two edits in the editor but a single step for the layer.
    QCOMPARE(context().canvas->layerEditor().undoStepCount(), steps + 1);
    QVERIFY(context().session->changeCount > changes);

    // One undo takes back the traces and the holes together.
    QVERIFY(context().canvas->layerEditor().undo());
    QCOMPARE(outline()->traces(), before.traces());
    QCOMPARE(outline()->mechanicalHoles(), before.mechanicalHoles());
}

// The shift gives the editor something to throw away: an edit that reached the layer before being
// accepted would show up in the comparisons.
void TestAppBoardOutline::cancelledEditChangesNothing() {
    useProject(boardWithOutline(), QStringLiteral("cad_board_outline_1"));
    const ProjectImage before = *outline();
    const quint64 changes = context().session->changeCount;
    onNextModal([](QDialog *editor) {
        editor->findChild<QAbstractButton *>(QStringLiteral("outlineShiftRight"))->click();
        editor->findChild<QAbstractButton *>(QStringLiteral("outlineCancel"))->click();
    });
    editBoardOutline(context());
    QCOMPARE(outline()->traces(), before.traces());
    QCOMPARE(outline()->mechanicalHoles(), before.mechanicalHoles());
    // The session was only just opened and has no undo steps of its own, so zero means that the
    // cancelled edit added none.
    QCOMPARE(context().canvas->layerEditor().undoStepCount(), qsizetype(0));
    QCOMPARE(context().session->changeCount, changes);
    QCOMPARE(status(), QString());
    QVERIFY(prompts().prompts().isEmpty());
}

void TestAppBoardOutline::refusedEditShowsItsBox() {
    useProject(boardWithOutline(), QStringLiteral("cad_board_outline_1"));
    const ProjectImage before = *outline();
    onNextModal([this](QDialog *editor) {
        editor->findChild<QAbstractButton *>(QStringLiteral("outlineShiftRight"))->click();
        QTest::qWait(200);
        // The layer is locked while the editor is open: the canvas refuses the result.
        outline()->setLocked(true);
        // The layer was unlocked when the command started, so the editor could open; the refusal
        // comes at this click.
        editor->findChild<QAbstractButton *>(QStringLiteral("outlineAccept"))->click();
    });
    editBoardOutline(context());
    QCOMPARE(prompts().prompts().size(), qsizetype(1));
    QCOMPARE(prompts().prompts().first().kind, QStringLiteral("warning"));
    QCOMPARE(prompts().prompts().first().title, QStringLiteral("Board Outline"));
    QCOMPARE(prompts().prompts().first().text, QStringLiteral("The outline could not be applied."));
    QCOMPARE(outline()->traces(), before.traces());
    QCOMPARE(context().canvas->layerEditor().undoStepCount(), qsizetype(0));
}

void TestAppBoardOutline::rebuildNeedsAnUnlockedOutline() {
    CADProject project = boardWithOutline();
    useProject(project, QStringLiteral("cad_top"));
    // With a CAD drawing active no rebuild dialog may open. Prompts are not checked for this case,
    // and useProject clears them before the locked one.
    QCOMPARE(rejectedDialogsDuring([&] { context().actions.rebuildOutlineFromPhoto->trigger(); }), 0);
    project.findLayer(QStringLiteral("cad_board_outline_1"))->setLocked(true);
    useProject(project, QStringLiteral("cad_board_outline_1"));
    // The box is recorded as a prompt and not counted as a dialog, so the count is 0 while one
    // prompt is there. Unlike the edit command, this one explains its refusal.
    QCOMPARE(rejectedDialogsDuring([&] { rebuildBoardOutlineFromPhoto(context()); }), 0);
    QCOMPARE(prompts().prompts().size(), qsizetype(1));
    QCOMPARE(prompts().prompts().first().kind, QStringLiteral("information"));
    QCOMPARE(prompts().prompts().first().title, QStringLiteral("Board Outline"));
    QCOMPARE(prompts().prompts().first().text,
             QStringLiteral("Select an unlocked Board Outline layer in the CAD Layers tree."));
}

void TestAppBoardOutline::rebuildFromTheCropKeepsCutoutsAndHoles() {
    useProject(boardWithOutline(), QStringLiteral("cad_board_outline_1"));
    const ProjectImage before = *outline();
    // A 45 mm inset would cut through the cutout: "Принять" stays off and cancelling changes nothing.
    onNextModal([](QDialog *dialog) {
        // 45 mm are 450 pixels from each side, more than half of the 800 pixel height.
        dialog->findChild<QDoubleSpinBox *>(QStringLiteral("boardOutlineInsetMillimeters"))->setValue(45.0);
        QVERIFY(!okButton(dialog)->isEnabled());
        dialog->reject();
    });
    rebuildBoardOutlineFromPhoto(context());
    QCOMPARE(outline()->traces(), before.traces());
    QVERIFY(prompts().prompts().isEmpty());

    // Without a replacement photo the dialog shows the Crop under the creation title.
    QString title;
    onNextModal([&title](QDialog *dialog) {
        title = dialog->windowTitle();
        // 5 mm are 50 pixels, so the sides move to 50 and 1150 across and 50 and 750 down. The
        // cutout, 500 to 600 by 300 to 400, stays well inside.
        dialog->findChild<QDoubleSpinBox *>(QStringLiteral("boardOutlineInsetMillimeters"))->setValue(5.0);
        okButton(dialog)->click();
    });
    rebuildBoardOutlineFromPhoto(context());
    QCOMPARE(title, QStringLiteral("Create Board Outline"));
    QVERIFY(prompts().prompts().isEmpty());
    QCOMPARE(status(), QStringLiteral("Outer outline rebuilt. Inner cutouts were kept. Save the project and update "
                                      "Gerber."));
    const QList<CADTrace> traces = outline()->traces();
    // The rebuild replaces the first trace and leaves the cutout in second place as it was, so the
    // count stays at two.
    QCOMPARE(traces.size(), qsizetype(2));
    QCOMPARE(traces.first().id, QStringLiteral("board_outline_1"));
    QCOMPARE(traces.first().points,
             (QList<QPoint>{QPoint(50, 50), QPoint(1150, 50), QPoint(1150, 750), QPoint(50, 750), QPoint(50, 50)}));
    QCOMPARE(traces.first().status, QStringLiteral("Manual"));
    QCOMPARE(traces.at(1), before.traces().at(1));
    QCOMPARE(outline()->mechanicalHoles(), before.mechanicalHoles());
    QCOMPARE(context().activeImageId(), QStringLiteral("cad_board_outline_1"));

    // One undo step of the layer.
    QCOMPARE(context().canvas->layerEditor().undoStepCount(), qsizetype(1));
    QVERIFY(context().canvas->layerEditor().undo());
    QCOMPARE(outline()->traces(), before.traces());
}

void TestAppBoardOutline::rebuildWithAReplacementPhoto() {
    CADProject project = boardWithOutline();
    // A second Crop of the group, 1001 x 701 pixels, is the outline's replacement photo.
    ProjectImage photo = project.layers().at(0);
    // The copy keeps the first Crop's kind and its calibration of 0.1 mm per pixel; the id,
    // picture, size and group are set anew.
    photo.setId(QStringLiteral("crop_new"));
    photo.setImageData(pngBytes(Qt::darkBlue, QSize(1001, 701)));
    photo.setImageWidth(1001);
    photo.setImageHeight(701);
    photo.setSynchronizationGroupId(QStringLiteral("cad_sync_group_1"));
    photo.setSynchronizationReferenceLayerId(QStringLiteral("cad_top"));
    project.layers().append(photo);
    // The outline refers to the photo by id, so the photo has to be in the list before the lookup
    // below.
    project.findLayer(QStringLiteral("cad_board_outline_1"))->setPhotoUnderlayLayerId(QStringLiteral("crop_new"));
    PhotoUnderlay::UnderlayTransform underlay;
    QString lookup;
    // Gives the transform from the photo's pixels to the outline's, from which the expected
    // corners are worked out. A failed lookup ends the test here with its own text.
    QVERIFY2(PhotoUnderlay::underlayTransformFor(*project.findLayer(QStringLiteral("cad_board_outline_1")),
                                                 project.layers(), &underlay, &lookup),
             qPrintable(lookup));
    // 1001 x 701 pixels span 1000 x 700 steps, counted as for the first Crop.
    const QRectF bounds = underlay.transform.mapRect(QRectF(0, 0, 1000, 700));
    useProject(project, QStringLiteral("cad_board_outline_1"));

    QString title;
    onNextModal([&title](QDialog *dialog) {
        title = dialog->windowTitle();
        // Accepted without touching the inset; the corners expected below are the bounds
        // themselves, with nothing taken off.
        okButton(dialog)->click();
    });
    rebuildBoardOutlineFromPhoto(context());
    QCOMPARE(title, QStringLiteral("Rebuild the outer Board Outline from a new photo"));
    // value(0) gives a default entry for an empty list, so the message can be built even when no
    // prompt was recorded.
    QVERIFY2(prompts().prompts().isEmpty(), qPrintable(prompts().prompts().value(0).text));
    // The new perimeter is the new photo's bounds in the outline's pixels.
    const QList<QPoint> points = outline()->traces().first().points;
    // Points 0 and 2 are opposite corners, top left and bottom right, so the two together fix the
    // rectangle.
    QCOMPARE(points.at(0), QPoint(qRound(bounds.left()), qRound(bounds.top())));
    QCOMPARE(points.at(2), QPoint(qRound(bounds.right()), qRound(bounds.bottom())));
}

// The outline refers to a photo layer that is not in the project. The test first gets the text of
// the failed lookup, so the expected box follows that text and not a wording repeated here.
void TestAppBoardOutline::rebuildLookupFailureShowsItsText() {
    CADProject project = boardWithOutline();
    project.findLayer(QStringLiteral("cad_board_outline_1"))->setPhotoUnderlayLayerId(QStringLiteral("gone"));
    PhotoUnderlay::UnderlayTransform underlay;
    QString lookup;
    QVERIFY(!PhotoUnderlay::underlayTransformFor(*project.findLayer(QStringLiteral("cad_board_outline_1")),
                                                 project.layers(), &underlay, &lookup));
    useProject(project, QStringLiteral("cad_board_outline_1"));
    const ProjectImage before = *outline();
    // The failure ends the command before its dialog opens, so the box is all the user sees.
    QCOMPARE(rejectedDialogsDuring([&] { rebuildBoardOutlineFromPhoto(context()); }), 0);
    QCOMPARE(prompts().prompts().size(), qsizetype(1));
    QCOMPARE(prompts().prompts().first().kind, QStringLiteral("warning"));
    QCOMPARE(prompts().prompts().first().text, Localization::interfaceText(lookup));
    QCOMPARE(outline()->traces(), before.traces());
}

// Pairs the value stored in the settings with the language number that the text walk checks
// against.
void TestAppBoardOutline::textsInOneLanguage_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("language");
    QTest::newRow("english") << QStringLiteral("en") << kLanguageEnglish;
    QTest::newRow("russian") << QStringLiteral("ru") << kLanguageRussian;
}

// Every window of the commands, walked text by text in the language the program runs in: the proposal dialog,
// the editor on each of its tabs after a refused edit, and the NPTH diameter dialog.
void TestAppBoardOutline::textsInOneLanguage() {
    QFETCH(QString, stored);
    QFETCH(int, language);
    // Replaces the fixture made by init, because the language setting has to be in place before
    // the window is built.
    m_fixture = std::make_unique<MainWindowFixture>();
    m_fixture->setSetting(QStringLiteral("ui/language"), stored);
    m_fixture->build();
    // Trace and layer ids are names, shown as they are.
    const QStringList names{QStringLiteral("board_outline_1"), QStringLiteral("cutout_1")};
    // Gathers the finds from all the windows, so one run lists them together instead of stopping
    // at the first.
    QStringList foreign;
    const auto walk = [&](QWidget *window) {
        foreign += InterfaceTextWalk::foreignTexts(InterfaceTextWalk::collect(window), language, names);
    };

    useProject(synchronizedBoard(), QStringLiteral("cad_top"));
    onNextModal([&](QDialog *dialog) {
        walk(dialog);
        // 700 mm is far more than the 120 x 80 mm board can give.
        dialog->findChild<QDoubleSpinBox *>(QStringLiteral("boardOutlineInsetMillimeters"))->setValue(700.0);
        walk(dialog); // the refusal of an inset that leaves nothing
        dialog->reject();
    });
    autoCreateBoardOutline(context(), layer(QStringLiteral("cad_top")));

    useProject(boardWithOutline(), QStringLiteral("cad_board_outline_1"));
    int walkedDiameter = 0;
    onNextModal([&](QDialog *editor) {
        auto *tabs = editor->findChild<QTabWidget *>(QStringLiteral("outlineEditorTabs"));
        // A hole refused at the left edge.
        editor->findChild<QDoubleSpinBox *>(QStringLiteral("outlineNpthX"))->setValue(1.5);
        editor->findChild<QAbstractButton *>(QStringLiteral("outlineAddNpth"))->click();
        for (int tab = 0; tab < tabs->count(); ++tab) {
            tabs->setCurrentIndex(tab);
            walk(editor);
        }
        QTest::qWait(200);
        // A second walk after the event loop has run, for texts that appear with a delay.
        walk(editor);
        // Set from inside the editor's own handler: the diameter dialog opens on top of the editor
        // and has to be closed before the steps here can go on.
        onNextModal([&](QDialog *ask) {
            walk(ask);
            ++walkedDiameter;
            ask->reject();
        });
        editor->findChild<QAbstractButton *>(QStringLiteral("outlineDrawNpth"))->click();
        auto *view = editor->findChild<QGraphicsView *>(QStringLiteral("outlineEditorView"));
        // Mouse events take viewport positions, so the scene point is mapped first. Releasing 20
        // pixels to the right of the press makes it a drag.
        const QPoint centre = view->mapFromScene(QPointF(700, 500));
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, centre + QPoint(20, 0));
        walk(editor);
        editor->reject();
    });
    editBoardOutline(context());
    // Without this check the test would also pass if the diameter dialog never opened and its
    // texts were never walked.
    QCOMPARE(walkedDiameter, 1);
    // Printed ahead of the comparison, which would show no more than the number of texts.
    if (!foreign.isEmpty())
        qWarning().noquote() << foreign.join(QLatin1Char('\n'));
    QCOMPARE(foreign.size(), 0);
}

// Provides the application object that the windows need and runs the private slots as tests. The
// moc file is included after it because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestAppBoardOutline)
#include "test_app_boardoutline.moc"
