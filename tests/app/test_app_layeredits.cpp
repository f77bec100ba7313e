#include "wiringfixtures.h"

#include "asyncconnectivityrebuild.h"
#include "cadcanvas.h"
#include "canvasselection.h"
#include "editfollowing.h"
#include "electricalrebuild.h"
#include "electricalviewstate.h"
#include "incrementalconnectivity.h"
#include "networks.h"
#include "objectat.h"
#include "propertiespanel.h"

#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QtTest>

using namespace WiringFixtures;

Q_DECLARE_METATYPE(QList<EditFollowing>)

// How the canvas's edits are followed, on the real canvas of the real main window: the record of each commit goes
// to the followers, which bring the connectivity up to date at the cost of the edit, in the background behind the
// preview label when the edit is beyond that, or not at all.
class TestAppLayerEdits : public QObject {
    Q_OBJECT

private slots:
    void editsAreFollowedInPlace_data();
    void editsAreFollowedInPlace();
    void editsBeyondTheEngineGoToTheBackground_data();
    void editsBeyondTheEngineGoToTheBackground();
    void planeEditsAreFollowedOnTheWorker_data();
    void planeEditsAreFollowedOnTheWorker();
    void nothingIsFollowedDuringASwitchAMoveOrADraft();
    void editsCountAsProjectChanges();
    void placedViaNetworkIsHighlighted_data();
    void placedViaNetworkIsHighlighted();
    void removedMasterViaEndsTheAlignment();
    void removedTargetViaIsDropped();
    void multiDeleteOfViasKeepsTheLinks();

private:
    // A click with the canvas's current tool at a point of the active layer.
    static void clickAt(CADCanvas *canvas, const QPointF &layerPoint) {
        QTest::mouseClick(canvas, Qt::LeftButton, {}, canvas->viewTransform().map(layerPoint).toPoint());
    }
    // The wiring board with "cad_top" and "cad_bottom" in one synchronization group, each with a VIA at (20, 20).
    static CADProject groupedBoard() {
        CADProject project = board();
        for (ProjectImage &layer : project.layers()) {
            if (layer.layerKind() != QLatin1String("CAD"))
                continue;
            layer.setSynchronizationGroupId(QStringLiteral("group_1"));
            layer.setSynchronizationReferenceLayerId(QStringLiteral("cad_top"));
        }
        CADVia bottomVia;
        bottomVia.id = QStringLiteral("via_b");
        bottomVia.center = QPoint(22, 21);
        bottomVia.radius_px = 6.0;
        project.findLayer(QStringLiteral("cad_bottom"))->setVias({bottomVia});
        return project;
    }
    // The board opened as a file opens: rebuilt once, which gives the followers their reference.
    static MainWindowContext &openRebuilt(MainWindowFixture &fixture, CADProject project) {
        Electrical::rebuildAll(project);
        MainWindowContext &context = openBoard(fixture, project);
        context.session->incrementalConnectivity->adopt(*context.project);
        return context;
    }
    static bool labelShown(const MainWindowContext &context) { return !context.interactiveRebuildLabel->isHidden(); }
    static bool queued(const MainWindowContext &context) {
        return context.connectivityRebuild->commitOutstanding() && labelShown(context);
    }
    // The connections a full rebuild of the project as it is now finds.
    static QList<ElectricalConnection> rebuiltConnections(const MainWindowContext &context) {
        CADProject full = *context.project;
        Electrical::rebuildAll(full);
        return full.electricalConnections();
    }
    // One edit of the kind through the canvas.
    static void edit(MainWindowContext &context, const QString &kind) {
        CADCanvas *canvas = context.canvas;
        if (kind == QLatin1String("trace drawn")) {
            canvas->startTrace();
            QVERIFY(canvas->layerEditor().addTracePoint(QPointF(20, 20), 1.0));
            QVERIFY(canvas->layerEditor().addTracePoint(QPointF(20, 90), 1.0));
            QVERIFY(canvas->finishDrawing());
        } else if (kind == QLatin1String("VIA placed")) {
            // At the trace's corner, so that the placed VIA has a net.
            canvas->startViaPlacement();
            clickAt(canvas, QPointF(80, 80));
        } else if (kind == QLatin1String("pad deleted")) {
            selectByIndex(*canvas, ObjectKind::Pad, 0);
            QVERIFY(canvas->commitDelete());
        } else if (kind == QLatin1String("trace deleted")) {
            selectByIndex(*canvas, ObjectKind::Trace, 0);
            QVERIFY(canvas->commitDelete());
        } else if (kind == QLatin1String("VIA deleted")) {
            selectByIndex(*canvas, ObjectKind::Via, 0);
            QVERIFY(canvas->commitDelete());
        } else if (kind == QLatin1String("trace widened")) {
            selectByIndex(*canvas, ObjectKind::Trace, 0);
            for (int i = 0; i < 3; ++i)
                context.properties.size->stepUp();
            QVERIFY(propertiesPanelRebuildPending(context));
            flushPropertiesPanelRebuild(context);
        } else {
            QFAIL(qPrintable(kind));
        }
    }
};

void TestAppLayerEdits::editsAreFollowedInPlace_data() {
    QTest::addColumn<bool>("groundPlane");
    QTest::addColumn<QString>("kinds");
    QTest::newRow("trace drawn") << false << "trace drawn";
    QTest::newRow("VIA placed") << false << "VIA placed";
    QTest::newRow("pad deleted") << false << "pad deleted";
    QTest::newRow("trace deleted, then a VIA placed") << false << "trace deleted, VIA placed";
    QTest::newRow("VIA deleted") << false << "VIA deleted";
    QTest::newRow("a run of size steps in the panel") << false << "trace widened";
    QTest::newRow("trace drawn beside a GND plane") << true << "trace drawn";
}

void TestAppLayerEdits::editsAreFollowedInPlace() {
    QFETCH(bool, groundPlane);
    QFETCH(QString, kinds);
    MainWindowFixture fixture;
    MainWindowContext &context = openRebuilt(fixture, groundPlane ? boardWithGroundPlane() : board());
    QList<EditFollowing> seen;
    context.editFollowed = [&seen](EditFollowing following) { seen.append(following); };
    const QStringList steps = kinds.split(QStringLiteral(", "));
    for (const QString &step : steps) {
        edit(context, step);
        // Current before the call returns: nothing queued, no label, and what a full rebuild finds.
        QVERIFY(!context.connectivityRebuild->commitOutstanding());
        QVERIFY(!labelShown(context));
        QCOMPARE(context.project->electricalConnections(), rebuiltConnections(context));
    }
    QCOMPARE(seen, QList<EditFollowing>(steps.size(), EditFollowing::InPlace));
    QVERIFY(!propertiesPanelRebuildPending(context));
}

void TestAppLayerEdits::editsBeyondTheEngineGoToTheBackground_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("label");
    QTest::newRow("English") << "en"
                             << "Recalculating fill and connections… preview";
    QTest::newRow("Russian") << "ru"
                             << "Пересчёт заливки и связей… предварительный вид";
}

void TestAppLayerEdits::editsBeyondTheEngineGoToTheBackground() {
    QFETCH(QString, language);
    QFETCH(QString, label);
    MainWindowFixture fixture;
    fixture.setSetting(QStringLiteral("ui/language"), language);
    MainWindowContext &context = openRebuilt(fixture, board());
    QList<EditFollowing> seen;
    context.editFollowed = [&seen](EditFollowing following) { seen.append(following); };
    // A layer calibrated anew reads every object on it anew: the whole project is rebuilt on the worker.
    context.project->findLayer(QStringLiteral("cad_top"))->setCalibrationPixels(37.0);
    context.project->findLayer(QStringLiteral("cad_top"))->setCalibrationMillimeters(2.0);
    context.canvas->notifyLayerModified();
    QCOMPARE(seen, QList<EditFollowing>{EditFollowing::Background});
    QVERIFY(queued(context));
    QCOMPARE(context.interactiveRebuildLabel->text(), label);
    // The worker publishes after its 25 ms debounce; the label goes once the result is in, which is what a full
    // rebuild gives, and the next edit is followed in place again.
    QTRY_VERIFY(!context.connectivityRebuild->commitOutstanding());
    QTRY_VERIFY(!labelShown(context));
    QCOMPARE(context.project->electricalConnections(), rebuiltConnections(context));
    edit(context, QStringLiteral("pad deleted"));
    QCOMPARE(seen.last(), EditFollowing::InPlace);
    QCOMPARE(context.project->electricalConnections(), rebuiltConnections(context));
}

void TestAppLayerEdits::planeEditsAreFollowedOnTheWorker_data() {
    QTest::addColumn<QString>("layer");
    QTest::addColumn<QString>("kind");
    QTest::newRow("trace drawn on the plane's layer") << "cad_bottom"
                                                      << "trace drawn";
    // Every plane of the group takes the VIA in.
    QTest::newRow("VIA placed in the plane's group") << "cad_top"
                                                     << "VIA placed";
}

void TestAppLayerEdits::planeEditsAreFollowedOnTheWorker() {
    // The plane's refill is more than a frame: the edit is followed at its cost on the worker, without the label of a
    // rebuild, and the result is what a full rebuild gives, fills included.
    QFETCH(QString, layer);
    QFETCH(QString, kind);
    CADProject project = groupedBoard();
    project.findLayer(QStringLiteral("cad_bottom"))
        ->setCopperAreas(boardWithGroundPlane().findLayer(QStringLiteral("cad_bottom"))->copperAreas());
    MainWindowFixture fixture;
    MainWindowContext &context = openRebuilt(fixture, project);
    QVERIFY(switchActiveLayerById(context, layer, true));
    QList<EditFollowing> seen;
    context.editFollowed = [&seen](EditFollowing following) { seen.append(following); };
    edit(context, kind);
    QCOMPARE(seen, QList<EditFollowing>{EditFollowing::Worker});
    QVERIFY(context.connectivityRebuild->commitOutstanding());
    QVERIFY(!context.connectivityRebuild->rebuildOutstanding());
    QVERIFY(!labelShown(context));
    QTRY_VERIFY(!context.connectivityRebuild->commitOutstanding());
    QVERIFY(context.connectivityRebuild->lastFollowed());
    QVERIFY(!labelShown(context));

    CADProject full = *context.project;
    Electrical::rebuildAll(full);
    QCOMPARE(context.project->electricalConnections(), full.electricalConnections());
    const CopperArea &plane = context.project->findLayer(QStringLiteral("cad_bottom"))->copperAreas().first();
    const CopperArea &rebuiltPlane = full.findLayer(QStringLiteral("cad_bottom"))->copperAreas().first();
    QCOMPARE(plane.fill_path, rebuiltPlane.fill_path);
    QVERIFY(plane.sameFillState(rebuiltPlane));
    if (kind == QLatin1String("VIA placed")) {
        const CADVia &placed = context.project->findLayer(QStringLiteral("cad_top"))->vias().last();
        // Placed in a group, it is a through VIA: its contacts name its link.
        QVERIFY(!placed.inter_layer_link_id.isEmpty());
        const QStringList networks =
            Electrical::networksOfObject(*context.project, ObjectKind::Via, QString(), placed.inter_layer_link_id);
        QCOMPARE(networks.size(), 1);
        QTRY_COMPARE(context.session->electricalViews.highlightedNetwork, networks.first());
    }

    // The worker's follow is the reference of the next edit, which touches no plane and is followed in place.
    QVERIFY(switchActiveLayerById(context, QStringLiteral("cad_top"), true));
    edit(context, QStringLiteral("pad deleted"));
    QCOMPARE(seen.last(), EditFollowing::InPlace);
    QCOMPARE(context.project->electricalConnections(), rebuiltConnections(context));
}

void TestAppLayerEdits::nothingIsFollowedDuringASwitchAMoveOrADraft() {
    MainWindowFixture fixture;
    MainWindowContext &context = openBoard(fixture, board());
    CADCanvas *canvas = context.canvas;
    QList<EditFollowing> seen;
    context.editFollowed = [&seen](EditFollowing following) { seen.append(following); };
    const auto nothingRan = [&] {
        return context.project->electricalConnections().isEmpty() &&
               !context.connectivityRebuild->commitOutstanding() &&
               std::all_of(seen.cbegin(), seen.cend(), [](EditFollowing f) { return f == EditFollowing::Nothing; });
    };

    // A layer switch reports the new layer: nothing is followed.
    QVERIFY(switchActiveLayerById(context, QStringLiteral("cad_bottom"), true));
    QVERIFY(switchActiveLayerById(context, QStringLiteral("cad_top"), true));
    QVERIFY(!seen.isEmpty());
    QVERIFY(nothingRan());

    // A move being dragged.
    selectByIndex(*canvas, ObjectKind::Trace, 0);
    canvas->startMoveSelection();
    QVERIFY(canvas->layerEditor().beginObjectMove(objectAt(canvas->layerEditor(), ObjectKind::Trace, 0),
                                                  QPointF(50, 20), 0));
    QVERIFY(canvas->layerEditor().dragObject(QPointF(55, 25)));
    canvas->notifyLayerModified();
    QVERIFY(nothingRan());
    canvas->cancelCurrentOperation();

    // A trace being drawn that is neither finished nor connected.
    canvas->startTrace();
    QVERIFY(canvas->layerEditor().addTracePoint(QPointF(200, 150), 1.0));
    QVERIFY(canvas->hasPendingDrawing());
    canvas->notifyLayerModified();
    QVERIFY(nothingRan());
    QVERIFY(!labelShown(context));
}

void TestAppLayerEdits::editsCountAsProjectChanges() {
    MainWindowFixture fixture;
    MainWindowContext &context = openBoard(fixture, board());
    const quint64 before = context.session->changeCount;
    QVERIFY(switchActiveLayerById(context, QStringLiteral("cad_bottom"), true));
    QCOMPARE(context.session->changeCount, before);
    QVERIFY(switchActiveLayerById(context, QStringLiteral("cad_top"), true));
    selectByIndex(*context.canvas, ObjectKind::Pad, 0);
    QVERIFY(context.canvas->commitDelete());
    QVERIFY(context.session->changeCount > before);
}

void TestAppLayerEdits::placedViaNetworkIsHighlighted_data() {
    QTest::addColumn<bool>("reference");
    QTest::newRow("followed in place") << true;
    QTest::newRow("the first edit, rebuilt in the background") << false;
}

void TestAppLayerEdits::placedViaNetworkIsHighlighted() {
    QFETCH(bool, reference);
    MainWindowFixture fixture;
    MainWindowContext &context = reference ? openRebuilt(fixture, board()) : openBoard(fixture, board());
    edit(context, QStringLiteral("VIA placed"));
    const ProjectImage &top = *context.project->findLayer(QStringLiteral("cad_top"));
    const CADVia &placed = top.vias().last();
    QCOMPARE(placed.center, QPoint(80, 80));
    const ElectricalViewState &views = context.session->electricalViews;
    if (!reference) {
        // The placed VIA waits for the rebuild: its net is highlighted once the result is in.
        QVERIFY(queued(context));
        QCOMPARE(views.highlightedNetwork, QString());
        QCOMPARE(views.pendingViaLayerId, QStringLiteral("cad_top"));
        QCOMPARE(views.pendingViaId, placed.id);
        QTRY_VERIFY(!context.connectivityRebuild->commitOutstanding());
    }
    const QStringList networks =
        Electrical::networksOfObject(*context.project, ObjectKind::Via, QStringLiteral("cad_top"), placed.id);
    QCOMPARE(networks.size(), 1);
    QTRY_COMPARE(views.highlightedNetwork, networks.first());
}

void TestAppLayerEdits::removedMasterViaEndsTheAlignment() {
    MainWindowFixture fixture;
    MainWindowContext &context = openBoard(fixture, groupedBoard());
    QString error;
    ViaAlignmentSession &session = context.session->electricalViews.viaAlignment;
    QVERIFY2(session.start(*context.project, QStringLiteral("cad_top"), QStringLiteral("via_1"), &error),
             qPrintable(error));

    selectByIndex(*context.canvas, ObjectKind::Via, 0);
    QVERIFY(context.canvas->commitDelete());
    QVERIFY(!session.isActive());
    QCOMPARE(context.window->statusBar()->currentMessage(),
             QStringLiteral("MASTER VIA deleted — the unfinished operation was closed automatically."));
}

void TestAppLayerEdits::removedTargetViaIsDropped() {
    MainWindowFixture fixture;
    MainWindowContext &context = openBoard(fixture, groupedBoard());
    QVERIFY(switchActiveLayerById(context, QStringLiteral("cad_bottom"), true));
    selectByIndex(*context.canvas, ObjectKind::Via, 0);
    ViaAlignmentSession &session = context.session->electricalViews.viaAlignment;
    QString error;
    QVERIFY2(session.start(*context.project, QStringLiteral("cad_top"), QStringLiteral("via_1"), &error),
             qPrintable(error));
    QVERIFY2(session.selectTarget(*context.project, QStringLiteral("cad_bottom"), QStringLiteral("via_b"), &error),
             qPrintable(error));
    QVERIFY(context.canvas->commitDelete());
    QVERIFY(session.isActive());
    QVERIFY(!session.hasTarget());
    QCOMPARE(context.window->statusBar()->currentMessage(),
             QStringLiteral("The wrong VIA was deleted. Its capture is cancelled; the MASTER projection is restored."));
}

void TestAppLayerEdits::multiDeleteOfViasKeepsTheLinks() {
    MainWindowFixture fixture;
    MainWindowContext &context = openBoard(fixture, groupedBoard());
    ViaAlignmentSession &session = context.session->electricalViews.viaAlignment;
    QString error;
    QVERIFY2(session.start(*context.project, QStringLiteral("cad_top"), QStringLiteral("via_1"), &error),
             qPrintable(error));
    // A band over the whole layer takes the MASTER VIA with the trace and the pad; Delete removes them at once.
    CADCanvas *canvas = context.canvas;
    ObjectSelection &selection = canvas->objectSelection();
    selection.beginRubberBand(QPointF(0, 0));
    selection.dragRubberBand(QPointF(300, 200));
    selection.finishRubberBand();
    QCOMPARE(selection.viaIds().size(), 1);
    canvas->setFocus();
    QTest::keyClick(canvas, Qt::Key_Delete);
    QVERIFY(context.project->findLayer(QStringLiteral("cad_top"))->vias().isEmpty());
    QVERIFY(!session.isActive());
    QCOMPARE(context.window->statusBar()->currentMessage(),
             QStringLiteral("MASTER VIA deleted — the unfinished operation was closed automatically."));
}

QTEST_MAIN(TestAppLayerEdits)
#include "test_app_layeredits.moc"
