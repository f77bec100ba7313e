#include "mainwindowfixture.h"

#include "activelayerswitch.h"
#include "asyncconnectivityrebuild.h"
#include "boardcanvas.h"
#include "cadcanvas.h"
#include "cadproject.h"
#include "canvasselection.h"
#include "componentrecognitioncommands.h"
#include "cropprocessingcommands.h"
#include "electricalviews.h"
#include "layeredithandler.h"
#include "layeroverlays.h"
#include "newprojectdialog.h"
#include "objectidentity.h"
#include "pcbboardviewpanel.h"
#include "projectcommands.h"
#include "projectsession.h"
#include "synchronizationcommands.h"
#include "synchronizationguidecommands.h"
#include "synchronizedoverlay.h"
#include "vialinkhandlers.h"
#include "viaprojectionmarkers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

// Closing, opening another project and creating one while the real board is open, with every kind of work the
// board can hold in progress: nothing of it may stay on screen, in the window's state or come back on reopening.

namespace {

const QString kReference = QStringLiteral("cad_layer_3"); // Top Copper, MASTER of the board's group
const QString kBottom = QStringLiteral("cad_layer_6");
const QString kOutline = QStringLiteral("cad_board_outline_1"); // light to lay over another layer
const QString kCrop = QStringLiteral("layer_2");                // the Crop the CAD layers are drawn over
const QString kNewCrop = QStringLiteral("layer_new");           // a new photo Crop, to be aligned by points
const QString kLeftOverVia = QStringLiteral("left_over_marker");
const QList<QPoint> kPoints = {QPoint(300, 250), QPoint(1600, 300), QPoint(1500, 1200), QPoint(400, 1100)};

// Questions are answered as the user who means to leave would: yes to closing, and whatever the project holds
// that is not in its file is discarded.
class LeavingPrompts : public ScriptedUserPrompts {
public:
    QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton defaultButton) override {
        if (buttons.testFlag(QMessageBox::Discard))
            return QMessageBox::Discard;
        if (text == QLatin1String("Close the current project?"))
            return QMessageBox::Yes;
        return ScriptedUserPrompts::question(parent, title, text, buttons, defaultButton);
    }
};

enum class Work { CadLayer, CropLayer, PointPick };
enum class Leave { Close, OpenAnother, NewProject };

// The converted KiCad demo board kept beside the repository, unpacked into the folder under the given name.
QString unpackRealBoard(const QString &folder, const QString &name) {
    const QString packed = QStringLiteral("shared/boards/video.vlm.xz");
    QString source;
    for (const QString &root :
         {QStringLiteral(VELMORA_SOURCE_DIR "/.."), QStringLiteral(VELMORA_SOURCE_DIR "/../..")}) {
        if (QFileInfo::exists(root + QLatin1Char('/') + packed)) {
            source = root + QLatin1Char('/') + packed;
            break;
        }
    }
    if (source.isEmpty())
        return QString();
    const QString target = folder + QLatin1Char('/') + name;
    QProcess xz;
    xz.setStandardOutputFile(target);
    xz.start(QStringLiteral("xz"), {QStringLiteral("-dc"), source});
    return xz.waitForFinished(120000) && xz.exitStatus() == QProcess::NormalExit && xz.exitCode() == 0 ? target
                                                                                                       : QString();
}

} // namespace

class TestAppProjectSession : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void nothingOfTheProjectIsLeftBehind_data();
    void nothingOfTheProjectIsLeftBehind();
    void leavingGivesVIAsMovedByAnAlignmentBack();

private:
    MainWindowContext &context() { return *m_fixture->context; }
    CADCanvas *canvas() { return context().canvas; }
    QWidget *bar(const char *name) { return context().cadWorkspace->findChild<QWidget *>(QLatin1String(name)); }
    // The buttons the layer bar shows: a rebuilt bar shows its new buttons, and deletes its old ones, from the event
    // loop.
    QList<QToolButton *> layerButtons() {
        QCoreApplication::processEvents();
        QList<QToolButton *> buttons;
        for (QToolButton *button : context().overlayRow->findChildren<QToolButton *>()) {
            if (button->isVisibleTo(context().window.get()))
                buttons.append(button);
        }
        return buttons;
    }
    int litLayerButtons() {
        int lit = 0;
        for (QToolButton *button : layerButtons())
            lit += button->isChecked() ? 1 : 0;
        return lit;
    }
    bool anyNetworkHighlighted() {
        for (const QSet<QString> &ids : canvas()->networkHighlight()) {
            if (!ids.isEmpty())
                return true;
        }
        return false;
    }
    bool open(const QString &path) {
        m_prompts.addAnswer(path);
        context().actions.openProject->trigger();
        return context().projectPath() == QFileInfo(path).absoluteFilePath();
    }
    void click(const QPoint &layerPoint) {
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, canvas()->viewTransform().map(QPointF(layerPoint)).toPoint());
    }
    QList<QPoint> shifted(QList<QPoint> points) {
        for (QPoint &point : points)
            point += QPoint(-12, 7);
        return points;
    }

    // A new Crop of the board's photo, not yet synchronized: what a synchronization by points aligns.
    void addNewCrop() {
        ProjectImage crop = *context().project->findLayer(kCrop);
        crop.setId(kNewCrop);
        crop.setName(QStringLiteral("New Crop"));
        crop.setSynchronizationGroupId(QString());
        crop.setSynchronizationReferenceLayerId(QString());
        context().project->layers().append(crop);
    }
    void answerSynchronizationDialog() {
        m_prompts.setDialogHandler([](QDialog &dialog) {
            auto *reference = dialog.findChild<QComboBox *>(QStringLiteral("synchronizationReference"));
            auto *aligned = dialog.findChild<QComboBox *>(QStringLiteral("synchronizationAligned"));
            reference->setCurrentIndex(reference->findData(kReference));
            aligned->setCurrentIndex(aligned->findData(kNewCrop));
            dialog.findChild<QSpinBox *>()->setValue(4);
            return int(QDialog::Accepted);
        });
    }
    void startCadLayerWork();
    void startCropLayerWork();
    void startPointPick();
    void verifyNothingOfTheBoard();
    void verifyNothingComesBack();

    std::unique_ptr<MainWindowFixture> m_fixture;
    LeavingPrompts m_prompts;
    QString m_board;
    QString m_selectedTraceId;
    bool m_overlayComposed = false;
    // Waits for the compositions of the session the work was done in, also once that session is gone.
    std::function<bool(int)> m_waitForCompositions;
};

void TestAppProjectSession::init() {
    m_prompts = LeavingPrompts();
    m_selectedTraceId.clear();
    m_overlayComposed = false;
    m_waitForCompositions = nullptr;
    m_fixture = std::make_unique<MainWindowFixture>();
    m_fixture->setSetting(QStringLiteral("projects/folder"), m_fixture->projectsFolder());
    MainWindowOptions options;
    options.settingsPath = m_fixture->settingsPath();
    options.prompts = &m_prompts;
    options.recoverySettingsPath = m_fixture->recoverySettingsPath();
    options.recoveryFolder = m_fixture->recoveryFolder();
    m_fixture->context = buildMainWindow(*qApp, options);
    context().window->resize(1500, 900);
    context().window->show();
    QVERIFY(QTest::qWaitForWindowExposed(context().window.get()));
    m_board = unpackRealBoard(m_fixture->dir.path(), QStringLiteral("video.vlm"));
    if (m_board.isEmpty())
        QSKIP("The real board ../shared/boards/video.vlm.xz is not available here.");
    QVERIFY(open(m_board));
}

void TestAppProjectSession::cleanup() {
    m_fixture.reset();
}

// On the MASTER copper layer: a synchronization by points run to its preview, a temporary guide, the bottom layer
// laid over the top one, a pinned VIA marker, a selected trace with its network highlighted in Properties, the
// electrical markers, a component frame and the clean view.
void TestAppProjectSession::startCadLayerWork() {
    QVERIFY(switchActiveLayerById(context(), kReference, true));
    startSynchronizationGuidePlacement(context(), 0, 5.0, 5.0);
    click(QPoint(800, 600));
    QCOMPARE(context().session->synchronizationGuides.size(), 1);

    addNewCrop();
    answerSynchronizationDialog();
    synchronizeLayersByPoints(context());
    for (const QPoint &point : kPoints)
        click(point);
    QCOMPARE(context().activeImageId(), kNewCrop);
    for (const QPoint &point : shifted(kPoints))
        click(point);
    QCOMPARE(context().activeImageId(), kReference);
    QVERIFY(bar("synchronizationPreviewBar")->isVisible());

    toggleLayerOverlay(context(), kBottom, true, kReference);
    QVERIFY(context().session->overlaidLayerIds.contains(kBottom));
    // A marker the manufacturing review pins on a layer.
    ViaLinking::PinnedViaMarker pinned;
    pinned.layerId = kReference;
    pinned.marker.center = QPointF(500, 500);
    pinned.marker.sourceViaId = kLeftOverVia;
    context().session->electricalViews.pinnedViaMarker = pinned;
    refreshViaProjections(context());
    QVERIFY(!canvas()->viaProjections().isEmpty());

    ProjectImage *top = context().project->findLayer(kReference);
    QVERIFY(!top->traces().isEmpty());
    selectByIndex(*canvas(), ObjectKind::Trace, 0);
    m_selectedTraceId = top->traces().first().id;
    QCOMPARE(context().properties.id->text(), m_selectedTraceId);
    QVERIFY(context().properties.group->isEnabled());
    QVERIFY(canvas()->hasNetworkHighlight());
    QVERIFY(!context().session->electricalViews.highlightedNetwork.isEmpty());
    QVERIFY(litLayerButtons() == 1);

    // The electrical markers on, a component frame in the TOP Components dock and the clean view built.
    QVERIFY(context().actions.showElectricalState->isEnabled());
    context().actions.showElectricalState->setChecked(true);
    QVERIFY(canvas()->electricalMarkersEnabled());
    DetectedComponent frame;
    frame.reference_designator = QStringLiteral("U99");
    frame.rect = QRect(600, 600, 80, 40);
    QList<DetectedComponent> frames = top->detectedComponents();
    frames.append(frame);
    top->setDetectedComponents(frames);
    fillComponentFrameTable(context(), top);
    QVERIFY(context().componentFrameTable->rowCount() > 0);
    context().mainTabs->setCurrentWidget(context().cleanPcbPanel);
    QTRY_VERIFY_WITH_TIMEOUT(context().cleanPcbPanel->canvas()->snapshot().has_value(), 30000);
    QVERIFY(!context().cleanPcbPanel->issues().isEmpty());
    context().mainTabs->setCurrentIndex(0);
    QVERIFY(context().photoUnderlayControls.choosePhoto->isEnabled());
    QVERIFY(!canvas()->isShowingOriginal());
}

// A trace's size edit and a background rebuild waiting; then on the board's Crop: its processing previewed and a crop
// rectangle waiting on its bar.
void TestAppProjectSession::startCropLayerWork() {
    // A size step of a trace in Properties waits for its rebuild (held back here, so that it still waits when the
    // project is left), and an edit's background rebuild is queued with its label shown.
    QVERIFY(switchActiveLayerById(context(), kReference, true));
    selectByIndex(*canvas(), ObjectKind::Trace, 0);
    context().properties.rebuildTimer->setInterval(600000);
    context().properties.size->setValue(context().properties.size->value() + context().properties.size->singleStep());
    QVERIFY(context().properties.rebuildTimer->isActive());
    enqueueBackgroundRebuild(context());
    QVERIFY(context().connectivityRebuild->commitOutstanding());
    QVERIFY(context().interactiveRebuildLabel->isVisible());

    QVERIFY(switchActiveLayerById(context(), kCrop, true));
    processCropImage(context(), 1, 60);
    QVERIFY(bar("imageProcessingPreviewBar")->isVisible());
    canvas()->startCropStartCorner();
    click(QPoint(100, 100));
    canvas()->startCropEndCorner();
    click(QPoint(900, 700));
    QVERIFY(bar("cropPreviewBar")->isVisible());
    QVERIFY(!context().session->cropSelection.rect.isNull());
    QVERIFY(bar("imageProcessingPreviewBar")->isVisible());
    QVERIFY(context().properties.rebuildTimer->isActive());
    QVERIFY(context().connectivityRebuild->commitOutstanding());
}

// A synchronization by points waiting for its first points on the reference layer, with the Board Outline laid over it
// and a footprint pin's net shown.
void TestAppProjectSession::startPointPick() {
    addNewCrop();
    answerSynchronizationDialog();
    synchronizeLayersByPoints(context());
    QCOMPARE(context().activeImageId(), kReference);
    toggleLayerOverlay(context(), kOutline, true, kReference);
    QTRY_VERIFY_WITH_TIMEOUT(!canvas()->synchronizedOverlay().isNull(), 30000);
    m_overlayComposed = true;
    QVERIFY(context().session->overlayComposer);
    m_waitForCompositions = context().session->overlayComposer->finishedWaiter();
    // A footprint pin picked on the layer: its net is named on the canvas.
    const auto instances = context().project->componentInstances();
    const auto withPads = std::find_if(instances.cbegin(), instances.cend(), [](const auto &instance) {
        return instance.layer_id == kReference && !instance.definition_snapshot.footprint.pads.isEmpty();
    });
    QVERIFY(withPads != instances.cend());
    const ComponentLibrary::FootprintPad &pad = withPads->definition_snapshot.footprint.pads.first();
    showFootprintPinNet(context(), context().project->findLayer(kReference), makeComponentPadId(withPads->id, pad.id),
                        pad.pin_number, withPads->id);
    QVERIFY(!canvas()->highlightedPin().componentPadKey.isEmpty());
    click(kPoints.first());
    QVERIFY(context().session->pendingSynchronization.pending);
}

// The workspace as the closed project left it: no preview bar, no layer bar, empty docks, nothing on the canvas or
// in the clean view. With another project open, only its own state is there.
void TestAppProjectSession::verifyNothingOfTheBoard() {
    for (const char *name : {"synchronizationPreviewBar", "imageProcessingPreviewBar", "cropPreviewBar"})
        QVERIFY2(!bar(name)->isVisible(), name);
    QVERIFY(!context().properties.group->isEnabled());
    QCOMPARE(context().componentFrameTable->rowCount(), 0);
    QVERIFY(canvas()->synchronizationGuides().isEmpty());
    QVERIFY(!canvas()->hasNetworkHighlight());
    QVERIFY(!anyNetworkHighlighted());
    QVERIFY(canvas()->highlightedPin().componentPadKey.isEmpty());
    // The composition the point pick asked for, or one still running when the project was left, must not land on
    // the canvas afterwards.
    if (m_overlayComposed) {
        QVERIFY(m_waitForCompositions(60000));
        QCoreApplication::processEvents();
    }
    QVERIFY(canvas()->synchronizedOverlay().isNull());
    // No rebuild of the closed project waits (with no project open there is no rebuild at all).
    QVERIFY(!context().connectivityRebuild || !context().connectivityRebuild->commitOutstanding());
    QVERIFY(!context().interactiveRebuildLabel->isVisible());
    QVERIFY(!context().properties.rebuildTimer->isActive());
    for (const ViaProjectionGuide &guide : canvas()->viaProjections())
        QVERIFY(guide.sourceViaId != kLeftOverVia);
    if (context().session) {
        QVERIFY(context().session->synchronizationGuides.isEmpty());
        QVERIFY(context().session->overlaidLayerIds.isEmpty());
        QVERIFY(context().session->electricalViews.highlightedNetwork.isEmpty());
        QVERIFY(!context().session->electricalViews.pinnedViaMarker);
        QVERIFY(!context().session->pendingSynchronization.pending);
        QVERIFY(context().session->cropSelection.rect.isNull());
        QVERIFY(litLayerButtons() <= 1);
        // The views show the new session's document.
        QCOMPARE(canvas()->layerEditor().projectLayers(), &context().project->layers());
        return;
    }
    // The closed project's document is gone, and no view points into it.
    QVERIFY(!context().project);
    QVERIFY(!canvas()->layerEditor().projectLayers());
    QVERIFY(layerButtons().isEmpty());
    QVERIFY(!context().overlayRow->isVisible());
    QCOMPARE(context().layerInfoTable->rowCount(), 5);
    QCOMPARE(context().layerInfoTable->item(0, 1)->text(), QStringLiteral("None"));
    QVERIFY(m_selectedTraceId.isEmpty() || context().properties.id->text() != m_selectedTraceId);
    QVERIFY(!canvas()->activeLayer());
    QVERIFY(canvas()->isShowingOriginal());
    // Here only: the markers' switch is the window's, so a project opened next shows them again.
    QVERIFY(!canvas()->electricalMarkersEnabled());
    QVERIFY(!context().actions.showElectricalState->isEnabled());
    QVERIFY(!context().photoUnderlayControls.choosePhoto->isEnabled());
    QVERIFY(canvas()->viaProjections().isEmpty());
    QVERIFY(canvas()->layerPixmap().isNull());
    QVERIFY(!context().cleanPcbPanel->canvas()->snapshot());
    QVERIFY(context().cleanPcbPanel->issues().isEmpty());
    QCOMPARE(context().projectTree->topLevelItemCount(), 1);
    QCOMPARE(context().projectTree->topLevelItem(0)->text(0), QStringLiteral("(no project open)"));
    QVERIFY(context().projectTree->topLevelItem(0)->isDisabled());
    QVERIFY(canvas()->activeLayerId().isEmpty());
}

// The board opened again shows its own content only: no guide, overlay, highlight, pinned marker or second lit
// layer button, and clicks on the canvas pick no synchronization points.
void TestAppProjectSession::verifyNothingComesBack() {
    QVERIFY(context().session);
    QVERIFY(switchActiveLayerById(context(), kReference, true));
    QVERIFY(switchActiveLayerById(context(), kBottom, true));
    QVERIFY(canvas()->synchronizationGuides().isEmpty());
    QVERIFY(context().session->synchronizationGuideText.isEmpty());
    QVERIFY(context().session->overlaidLayerIds.isEmpty());
    QVERIFY(!canvas()->hasNetworkHighlight());
    QCOMPARE(litLayerButtons(), 1);
    for (QCheckBox *box : context().overlayRow->findChildren<QCheckBox *>()) {
        if (box->isEnabled() && box->isVisibleTo(context().window.get()))
            QVERIFY(!box->isChecked());
    }
    QVERIFY(switchActiveLayerById(context(), kReference, true));
    for (const ViaProjectionGuide &guide : canvas()->viaProjections())
        QVERIFY(guide.sourceViaId != kLeftOverVia);
    for (const QPoint &point : kPoints)
        click(point);
    QCOMPARE(context().activeImageId(), kReference);
    QVERIFY(!bar("synchronizationPreviewBar")->isVisible());
}

void TestAppProjectSession::nothingOfTheProjectIsLeftBehind_data() {
    QTest::addColumn<Work>("work");
    QTest::addColumn<Leave>("leave");
    const QList<std::pair<const char *, Work>> works = {
        {"CAD layer", Work::CadLayer}, {"Crop layer", Work::CropLayer}, {"point pick", Work::PointPick}};
    const QList<std::pair<const char *, Leave>> leaves = {
        {"Close", Leave::Close}, {"Open", Leave::OpenAnother}, {"New Project", Leave::NewProject}};
    for (const auto &[workName, work] : works) {
        for (const auto &[leaveName, leave] : leaves)
            QTest::addRow("%s, %s", workName, leaveName) << work << leave;
    }
}

void TestAppProjectSession::nothingOfTheProjectIsLeftBehind() {
    QFETCH(Work, work);
    QFETCH(Leave, leave);
    if (work == Work::CadLayer)
        startCadLayerWork();
    else if (work == Work::CropLayer)
        startCropLayerWork();
    else
        startPointPick();
    if (QTest::currentTestFailed())
        return;
    const quint64 before = context().session->id;

    if (leave == Leave::Close) {
        context().actions.closeProject->trigger();
        QVERIFY(!context().session);
        verifyNothingOfTheBoard();
        QVERIFY(open(m_board));
        verifyNothingComesBack();
    } else if (leave == Leave::OpenAnother) {
        const QString other = unpackRealBoard(m_fixture->dir.path(), QStringLiteral("other.vlm"));
        QVERIFY(open(other));
        QVERIFY(context().session->id != before);
        verifyNothingOfTheBoard();
        verifyNothingComesBack();
    } else {
        NewProjectDialog dialog(context(), context().window.get());
        dialog.findChild<QLineEdit *>(QStringLiteral("projectNameEdit"))->setText(QStringLiteral("Fresh"));
        QVERIFY(dialog.createProject());
        QVERIFY(context().session && context().session->id != before);
        verifyNothingOfTheBoard();
        QVERIFY(layerButtons().isEmpty());
    }
}

// The alignment's VIA moves go with the project that is left: its document goes with its session, and the board
// opened again has its VIAs where its file has them, with no alignment running.
void TestAppProjectSession::leavingGivesVIAsMovedByAnAlignmentBack() {
    CADProject &project = *context().project;
    const auto addVia = [&project](const QString &layerId, const QString &viaId, const QPoint &center) {
        ProjectImage *layer = project.findLayer(layerId);
        CADVia via;
        via.id = viaId;
        via.center = center;
        QList<CADVia> vias = layer->vias();
        vias.append(via);
        layer->setVias(vias);
    };
    addVia(kReference, QStringLiteral("alignment_master"), QPoint(700, 700));
    addVia(kBottom, QStringLiteral("alignment_target"), QPoint(712, 695));
    const QList<ViaLinking::Link> links = project.viaLinks();
    ViaAlignmentSession &alignment = context().session->electricalViews.viaAlignment;
    QString error;
    QVERIFY2(alignment.start(project, kReference, QStringLiteral("alignment_master"), &error), qPrintable(error));
    QVERIFY2(alignment.selectTarget(project, kBottom, QStringLiteral("alignment_target"), &error), qPrintable(error));
    QVERIFY2(alignment.snap(project, nullptr, &error), qPrintable(error));
    QVERIFY(project.findLayer(kBottom)->vias().constLast().center != QPoint(712, 695));

    resetWorkspaceToNoProject(context());
    QVERIFY(!context().session);
    QVERIFY(!context().project);
    QVERIFY(open(m_board));
    for (const CADVia &via : context().project->findLayer(kBottom)->vias())
        QVERIFY(via.id != QLatin1String("alignment_target"));
    QCOMPARE(context().project->viaLinks(), links);
    QVERIFY(!context().session->electricalViews.viaAlignment.isActive());
}

QTEST_MAIN(TestAppProjectSession)
#include "test_app_projectsession.moc"
