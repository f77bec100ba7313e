#include "wiringfixtures.h"

#include "asyncconnectivityrebuild.h"
#include "cadcanvas.h"

#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QtTest>

using namespace WiringFixtures;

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

private:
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
    const quint64 before = context.projectChangeCount;
    QVERIFY(switchActiveLayerById(context, QStringLiteral("cad_bottom"), true));
    QCOMPARE(context.projectChangeCount, before);
    QVERIFY(switchActiveLayerById(context, QStringLiteral("cad_top"), true));
    context.canvas->setSelectedObject(2, 0);
    QVERIFY(context.canvas->commitDelete());
    QVERIFY(context.projectChangeCount > before);
}

void TestAppLayerEdits::removedMasterViaEndsTheAlignment() {
    MainWindowFixture fixture;
    CADProject project = board();
    // Two synchronized copper layers, each with a VIA at the same place.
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
    MainWindowContext &context = openBoard(fixture, project);
    QString error;
    QVERIFY2(context.viaAlignment.start(*context.project, QStringLiteral("cad_top"), QStringLiteral("via_1"), &error),
             qPrintable(error));

    context.canvas->setSelectedObject(3, 0);
    QVERIFY(context.canvas->commitDelete());
    QVERIFY(!context.viaAlignment.isActive());
    QCOMPARE(context.window->statusBar()->currentMessage(),
             QStringLiteral("MASTER VIA deleted — the unfinished operation was closed automatically."));
}

QTEST_MAIN(TestAppLayerEdits)
#include "test_app_layeredits.moc"
