#include "wiringfixtures.h"

#include "asyncconnectivityrebuild.h"
#include "cadcanvas.h"
#include "electricalviewstate.h"
#include "networks.h"
#include "propertiespanel.h"

#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QtTest>

using namespace WiringFixtures;

Q_DECLARE_METATYPE(QList<LayerEditRebuild>)

// How the canvas's edits bring the connectivity up to date, on the real canvas of the real main window: in the
// background behind the preview label, at once, or not at all.
class TestAppLayerEdits : public QObject {
    Q_OBJECT

private slots:
    void deleteAlwaysGoesToTheBackground_data();
    void deleteAlwaysGoesToTheBackground();
    void traceRebuildsAtOnceWithoutPlanes();
    void traceGoesToTheBackgroundWithAPlane();
    void viaToolEditRebuildsAtOnce();
    void nothingIsRebuiltDuringASwitchAMoveOrADraft();
    void editsCountAsProjectChanges();
    void removedMasterViaEndsTheAlignment();
    void routesEachReport_data();
    void routesEachReport();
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
    static bool rebuilt(const MainWindowContext &context) {
        return !context.project->electricalConnections().isEmpty();
    }
    static bool labelShown(const MainWindowContext &context) { return !context.interactiveRebuildLabel->isHidden(); }
    static bool queued(const MainWindowContext &context) {
        return context.connectivityRebuild->commitOutstanding() && labelShown(context);
    }
};

void TestAppLayerEdits::deleteAlwaysGoesToTheBackground_data() {
    QTest::addColumn<bool>("groundPlane");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("label");
    const QString english = QStringLiteral("Recalculating fill and connections… preview");
    QTest::newRow("trace, no plane") << false << 1 << "en" << english;
    QTest::newRow("pad, no plane") << false << 2 << "en" << english;
    QTest::newRow("VIA, no plane") << false << 3 << "en" << english;
    QTest::newRow("trace, GND plane") << true << 1 << "en" << english;
    QTest::newRow("pad, no plane, Russian") << false << 2 << "ru"
                                            << "Пересчёт заливки и связей… предварительный вид";
}

void TestAppLayerEdits::deleteAlwaysGoesToTheBackground() {
    QFETCH(bool, groundPlane);
    QFETCH(int, kind);
    QFETCH(QString, language);
    QFETCH(QString, label);
    MainWindowFixture fixture;
    fixture.setSetting(QStringLiteral("ui/language"), language);
    MainWindowContext &context = openBoard(fixture, groundPlane ? boardWithGroundPlane() : board());
    CADCanvas *canvas = context.canvas;
    canvas->setSelectedObject(kind, 0);
    QVERIFY(canvas->commitDelete());
    QVERIFY(queued(context));
    QCOMPARE(context.interactiveRebuildLabel->text(), label);
    QVERIFY(!rebuilt(context));
    // The worker publishes after its 25 ms debounce; the label goes once the result is in.
    QTRY_VERIFY(!context.connectivityRebuild->commitOutstanding());
    QTRY_VERIFY(!labelShown(context));
}

void TestAppLayerEdits::traceRebuildsAtOnceWithoutPlanes() {
    MainWindowFixture fixture;
    MainWindowContext &context = openBoard(fixture, board());
    CADCanvas *canvas = context.canvas;
    canvas->startTrace();
    QCOMPARE(int(canvas->drawingTool()), 1);
    CADLayerEditor &editor = canvas->layerEditor();
    QVERIFY(editor.addTracePoint(QPointF(20, 20), 1.0));
    QVERIFY(editor.addTracePoint(QPointF(20, 90), 1.0));
    QVERIFY(canvas->finishDrawing());
    // Both traces start on the VIA: the rebuild ran before the call returned, with no label.
    QVERIFY(rebuilt(context));
    QVERIFY(!context.connectivityRebuild->commitOutstanding());
    QVERIFY(!labelShown(context));
}

void TestAppLayerEdits::traceGoesToTheBackgroundWithAPlane() {
    MainWindowFixture fixture;
    MainWindowContext &context = openBoard(fixture, boardWithGroundPlane());
    CADCanvas *canvas = context.canvas;
    canvas->startTrace();
    CADLayerEditor &editor = canvas->layerEditor();
    QVERIFY(editor.addTracePoint(QPointF(20, 20), 1.0));
    QVERIFY(editor.addTracePoint(QPointF(20, 90), 1.0));
    QVERIFY(canvas->finishDrawing());
    QVERIFY(queued(context));
    QVERIFY(!rebuilt(context));
    QTRY_VERIFY(rebuilt(context));
}

void TestAppLayerEdits::viaToolEditRebuildsAtOnce() {
    MainWindowFixture fixture;
    MainWindowContext &context = openBoard(fixture, board());
    CADCanvas *canvas = context.canvas;
    QList<LayerEditRebuild> runs;
    context.layerEditRebuildRun = [&runs](LayerEditRebuild run) { runs.append(run); };
    canvas->startViaPlacement();
    QCOMPARE(int(canvas->drawingTool()), 6);
    // A VIA placed at the end of the trace and reported.
    QVERIFY(canvas->layerEditor().placeVia(QPointF(80, 80), 1.0));
    canvas->notifyLayerModified();
    QVERIFY(!context.connectivityRebuild->commitOutstanding());
    QVERIFY(rebuilt(context));
    // One whole-project rebuild for the report; a layer switch afterwards asks for none.
    QCOMPARE(runs, QList<LayerEditRebuild>{LayerEditRebuild::All});
    runs.clear();
    QVERIFY(switchActiveLayerById(context, QStringLiteral("cad_bottom"), true));
    QVERIFY(!runs.isEmpty());
    QVERIFY(
        std::all_of(runs.cbegin(), runs.cend(), [](LayerEditRebuild run) { return run == LayerEditRebuild::None; }));
}

void TestAppLayerEdits::nothingIsRebuiltDuringASwitchAMoveOrADraft() {
    MainWindowFixture fixture;
    MainWindowContext &context = openBoard(fixture, board());
    CADCanvas *canvas = context.canvas;

    // A layer switch reports the new layer: nothing is rebuilt.
    QVERIFY(switchActiveLayerById(context, QStringLiteral("cad_bottom"), true));
    QVERIFY(switchActiveLayerById(context, QStringLiteral("cad_top"), true));
    QVERIFY(!rebuilt(context));
    QVERIFY(!context.connectivityRebuild->commitOutstanding());

    // A move being dragged.
    canvas->setSelectedObject(1, 0);
    canvas->startMoveSelection();
    QVERIFY(canvas->layerEditor().beginObjectMove(1, 0, QPointF(50, 20)));
    QVERIFY(canvas->layerEditor().dragObject(QPointF(55, 25)));
    canvas->notifyLayerModified();
    QVERIFY(!rebuilt(context));
    QVERIFY(!context.connectivityRebuild->commitOutstanding());
    canvas->cancelCurrentOperation();

    // A trace being drawn that is neither finished nor connected.
    canvas->startTrace();
    QVERIFY(canvas->layerEditor().addTracePoint(QPointF(200, 150), 1.0));
    QVERIFY(canvas->hasPendingDrawing());
    canvas->notifyLayerModified();
    QVERIFY(!rebuilt(context));
    QVERIFY(!context.connectivityRebuild->commitOutstanding());
    QVERIFY(!labelShown(context));
}

void TestAppLayerEdits::editsCountAsProjectChanges() {
    MainWindowFixture fixture;
    MainWindowContext &context = openBoard(fixture, board());
    const quint64 before = context.session->changeCount;
    QVERIFY(switchActiveLayerById(context, QStringLiteral("cad_bottom"), true));
    QCOMPARE(context.session->changeCount, before);
    QVERIFY(switchActiveLayerById(context, QStringLiteral("cad_top"), true));
    context.canvas->setSelectedObject(2, 0);
    QVERIFY(context.canvas->commitDelete());
    QVERIFY(context.session->changeCount > before);
}

void TestAppLayerEdits::removedMasterViaEndsTheAlignment() {
    MainWindowFixture fixture;
    MainWindowContext &context = openBoard(fixture, groupedBoard());
    QString error;
    ViaAlignmentSession &session = context.session->electricalViews.viaAlignment;
    QVERIFY2(session.start(*context.project, QStringLiteral("cad_top"), QStringLiteral("via_1"), &error),
             qPrintable(error));

    context.canvas->setSelectedObject(3, 0);
    QVERIFY(context.canvas->commitDelete());
    QVERIFY(!session.isActive());
    QCOMPARE(context.window->statusBar()->currentMessage(),
             QStringLiteral("MASTER VIA deleted — the unfinished operation was closed automatically."));
}

void TestAppLayerEdits::routesEachReport_data() {
    QTest::addColumn<bool>("groundPlane");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QList<LayerEditRebuild>>("runs");
    using R = LayerEditRebuild;
    QTest::newRow("VIA placed, no plane: only the VIAs") << false << "via" << QList<R>{R::Vias};
    QTest::newRow("VIA placed, GND plane: background") << true << "via" << QList<R>{R::Background};
    QTest::newRow("pad deleted, no plane: background") << false << "delete" << QList<R>{R::Background};
    QTest::newRow("VIA placed behind a queued delete: the whole project")
        << false << "delete, via" << QList<R>{R::Background, R::All};
    QTest::newRow("layer switch: nothing") << false << "switch" << QList<R>{R::None};
    QTest::newRow("a Crop reported: no rebuild asked") << false << "crop" << QList<R>{};
    QTest::newRow("size run in the panel, then a trace: one whole rebuild")
        << false << "size, trace" << QList<R>{R::All};
}

void TestAppLayerEdits::routesEachReport() {
    QFETCH(bool, groundPlane);
    QFETCH(QString, edit);
    QFETCH(QList<LayerEditRebuild>, runs);
    MainWindowFixture fixture;
    MainWindowContext &context = openBoard(fixture, groundPlane ? boardWithGroundPlane() : board());
    CADCanvas *canvas = context.canvas;
    QList<LayerEditRebuild> seen;
    context.layerEditRebuildRun = [&seen](LayerEditRebuild run) { seen.append(run); };
    const QStringList steps = edit.split(QStringLiteral(", "));
    for (const QString &step : steps) {
        if (step == QLatin1String("via")) {
            // At the trace's corner, so that the placed VIA has a net once rebuilt.
            canvas->startViaPlacement();
            clickAt(canvas, QPointF(80, 80));
        } else if (step == QLatin1String("delete")) {
            canvas->setSelectedObject(2, 0);
            QVERIFY(canvas->commitDelete());
        } else if (step == QLatin1String("switch")) {
            QVERIFY(switchActiveLayerById(context, QStringLiteral("cad_bottom"), true));
        } else if (step == QLatin1String("crop")) {
            QVERIFY(switchActiveLayerById(context, QStringLiteral("crop_top"), true));
            canvas->notifyLayerModified();
        } else if (step == QLatin1String("size")) {
            canvas->setSelectedObject(1, 0);
            for (int i = 0; i < 3; ++i)
                context.properties.size->stepUp();
            QVERIFY(propertiesPanelRebuildPending(context));
        } else if (step == QLatin1String("trace")) {
            canvas->startTrace();
            QVERIFY(canvas->layerEditor().addTracePoint(QPointF(200, 150), 1.0));
            QVERIFY(canvas->layerEditor().addTracePoint(QPointF(250, 150), 1.0));
            QVERIFY(canvas->finishDrawing());
        }
    }
    QCOMPARE(seen, runs);
    // The whole rebuild took the panel's waiting one in.
    QVERIFY(!propertiesPanelRebuildPending(context));

    if (!steps.contains(QStringLiteral("via")))
        return;
    const ProjectImage &top = *context.project->findLayer(QStringLiteral("cad_top"));
    const CADVia &placed = top.vias().last();
    QCOMPARE(placed.center, QPoint(80, 80));
    const ElectricalViewState &views = context.session->electricalViews;
    if (runs.last() == LayerEditRebuild::Background) {
        // The placed VIA waits for the rebuild: its net is highlighted once the result is in.
        QVERIFY(queued(context));
        QCOMPARE(views.highlightedNetwork, QString());
        QCOMPARE(views.pendingViaLayerId, QStringLiteral("cad_top"));
        QCOMPARE(views.pendingViaId, placed.id);
        QTRY_VERIFY(!context.connectivityRebuild->commitOutstanding());
    } else {
        QVERIFY(!context.connectivityRebuild->commitOutstanding());
        QVERIFY(!labelShown(context));
    }
    const QStringList networks =
        Electrical::networksOfObject(*context.project, QStringLiteral("VIA"), QStringLiteral("cad_top"), placed.id);
    QCOMPARE(networks.size(), 1);
    QTRY_COMPARE(views.highlightedNetwork, networks.first());
}

void TestAppLayerEdits::removedTargetViaIsDropped() {
    MainWindowFixture fixture;
    MainWindowContext &context = openBoard(fixture, groupedBoard());
    QVERIFY(switchActiveLayerById(context, QStringLiteral("cad_bottom"), true));
    context.canvas->setSelectedObject(3, 0);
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
