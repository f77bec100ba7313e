#include "wiringfixtures.h"

#include "asyncconnectivityrebuild.h"
#include "cadcanvas.h"
#include "canvasselection.h"
#include "componentrecognitioncommands.h"
#include "editfollowing.h"
#include "electricalrebuild.h"
#include "electricalviewstate.h"
#include "incrementalconnectivity.h"
#include "mainwindowcontext.h"
#include "networks.h"
#include "phrasepairs.h"
#include "projectcommands.h"
#include "propertiespanel.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTextEdit>
#include <QtTest>

using namespace WiringFixtures;

namespace {

// The wiring board with a copper area on "cad_top", and the two CAD layers in one synchronization group whose VIAs
// at (20, 20) share the link "via_link_1"; a trace on "cad_bottom" starts on its VIA too.
CADProject propertiesBoard() {
    CADProject project = board();
    for (ProjectImage &layer : project.layers()) {
        if (layer.layerKind() != QLatin1String("CAD"))
            continue;
        layer.setSynchronizationGroupId(QStringLiteral("group_1"));
        layer.setSynchronizationReferenceLayerId(QStringLiteral("cad_top"));
    }
    ProjectImage *top = project.findLayer(QStringLiteral("cad_top"));
    top->setCopperAreas({makeRectangleCopperArea(QStringLiteral("area_1"), QPoint(200, 20), QPoint(260, 60))});
    QList<CADVia> vias = top->vias();
    vias[0].copper_diameter_mm = 1.0; // opening takes the radius from the copper the output uses
    vias[0].inter_layer_link_id = QStringLiteral("via_link_1");
    top->setVias(vias);
    ProjectImage *bottom = project.findLayer(QStringLiteral("cad_bottom"));
    CADVia linked = vias.first();
    linked.id = QStringLiteral("via_b");
    bottom->setVias({linked});
    CADTrace trace;
    trace.id = QStringLiteral("trace_b");
    trace.points = {QPoint(20, 20), QPoint(20, 90)};
    trace.width_mm = 0.25;
    bottom->setTraces({trace});
    return project;
}

} // namespace

// The Properties dock's editors of the selected object and the TOP Components table, in the main window with a
// project opened from a file: what they show, what they write back, and when they write nothing.
class TestAppProperties : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup() { m_fixture.reset(); }
    void showsRecalculatingWhileARebuildIsPending();
    void deleteIsFollowedInPlace();
    void showsTheSelection_data();
    void showsTheSelection();
    void linkedViaShowsTheConnectionsOfItsLink();
    void editsWriteBackAsUndoSteps();
    void aRunOfSizeStepsIsOneUndoStepAndOneRebuild();
    void editsAreIgnored_data();
    void editsAreIgnored();
    void refusedEditsSayWhy();
    void viaOnAnUncalibratedLayerKeepsItsRadius();
    void selectionSurvivesTheLayerListMoving();
    void editsFollowTheSelectedObjectInItsList();
    void footprintPinIsShownReadOnly();
    void deleteButtonDeletesTheSelection();
    void frameTableIgnoresEditsWhileFilling();

private:
    MainWindowContext &context() { return *m_fixture->context; }
    PropertiesPanelState &panel() { return context().properties; }
    const ProjectImage &top() { return *context().project->findLayer(QStringLiteral("cad_top")); }
    ProjectImage &editableTop() { return *context().project->findLayer(QStringLiteral("cad_top")); }
    QString statusMessage() { return context().window->statusBar()->currentMessage(); }
    // Lets the rebuild queued when the project was opened finish.
    bool settled() {
        return QTest::qWaitFor([this] { return !context().connectivityRebuild->commitOutstanding(); }, 20000);
    }

    std::unique_ptr<MainWindowFixture> m_fixture;
    QList<EditFollowing> m_runs;
};

void TestAppProperties::deleteIsFollowedInPlace() {
    // With the reference of the last rebuild, a delete costs what it touched and is current at once: nothing is
    // queued, and the connections are those a full rebuild finds.
    QVERIFY(settled());
    QVERIFY(context().session->incrementalConnectivity->hasReference());
    selectByIndex(*context().canvas, ObjectKind::Pad, 0);
    QVERIFY(context().canvas->commitDelete());
    QVERIFY(!context().connectivityRebuild->commitOutstanding());
    CADProject full = *context().project;
    Electrical::rebuildAll(full);
    QCOMPARE(context().project->electricalConnections(), full.electricalConnections());
    selectByIndex(*context().canvas, ObjectKind::Trace, 0);
    QCOMPARE(panel().connections->text(), QStringLiteral("1"));
}

void TestAppProperties::init() {
    m_fixture = std::make_unique<MainWindowFixture>();
    MainWindowContext &ctx = m_fixture->build();
    const QString path = m_fixture->dir.filePath(QStringLiteral("boards/properties.vlm"));
    QVERIFY(ProjectFileFixtures::write(path, propertiesBoard()));
    QVERIFY(openProjectFromPath(ctx, path));
    ctx.canvas->resize(900, 600);
    QVERIFY(switchActiveLayerById(ctx, QStringLiteral("cad_top"), true));
    m_fixture->prompts.clearPrompts();
    m_runs.clear();
    ctx.editFollowed = [this](EditFollowing run) { m_runs.append(run); };
}

void TestAppProperties::showsRecalculatingWhileARebuildIsPending() {
    // Without a reference to follow it from (as before the first rebuild of a project is in), a delete queues the
    // rebuild on the worker: until it is in, nothing is claimed about the trace's net.
    QVERIFY(settled());
    context().session->incrementalConnectivity->invalidate();
    selectByIndex(*context().canvas, ObjectKind::Pad, 0);
    QVERIFY(context().canvas->commitDelete());
    QVERIFY(context().connectivityRebuild->commitOutstanding());
    selectByIndex(*context().canvas, ObjectKind::Trace, 0);
    QCOMPARE(panel().network->text(), QStringLiteral("Recalculating / not checked"));
    QCOMPARE(panel().connections->text(), QStringLiteral("…"));
    QCOMPARE(context().session->electricalViews.highlightedNetwork, QString());
    // The completion refreshes the panel with what the rebuild found.
    QVERIFY(settled());
    QTRY_COMPARE(panel().connections->text(), QStringLiteral("1"));
    const QStringList networks = Electrical::networksOfObject(*context().project, ObjectKind::Trace,
                                                              QStringLiteral("cad_top"), QStringLiteral("trace_1"));
    QCOMPARE(networks.size(), 1);
    QCOMPARE(panel().network->text(), networks.first());

    // In Russian the same state reads as the program's own words.
    selectByIndex(*context().canvas, std::nullopt, -1);
    MainWindowFixture russian;
    russian.setSetting(QStringLiteral("ui/language"), QStringLiteral("ru"));
    MainWindowContext &ru = russian.build();
    const QString path = russian.dir.filePath(QStringLiteral("boards/properties.vlm"));
    QVERIFY(ProjectFileFixtures::write(path, propertiesBoard()));
    QVERIFY(openProjectFromPath(ru, path));
    QVERIFY(switchActiveLayerById(ru, QStringLiteral("cad_top"), true));
    ru.session->incrementalConnectivity->invalidate();
    selectByIndex(*ru.canvas, ObjectKind::Pad, 0);
    QVERIFY(ru.canvas->commitDelete());
    selectByIndex(*ru.canvas, ObjectKind::Trace, 0);
    QCOMPARE(ru.properties.network->text(), QStringLiteral("Пересчёт / не проверено"));
}

void TestAppProperties::showsTheSelection_data() {
    QTest::addColumn<ObjectKind>("kind");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("geometry");
    QTest::addColumn<QString>("size");
    QTest::addColumn<bool>("sizeEnabled");
    QTest::addColumn<QString>("status");
    QTest::newRow("trace") << ObjectKind::Trace << "trace_1"
                           << "Trace"
                           << "3 points / Finished / SHARP"
                           << "0.250 mm" << true << "Manual";
    // A status outside the four built in ("AI", the pad's default) is added and shown. The pad shows its own
    // width, read only; an area has no size.
    QTest::newRow("pad") << ObjectKind::Pad << "pad_1"
                         << "SMD PAD RECT"
                         << "2.000 x 1.000 mm, 0.000 deg"
                         << "2.000 mm" << false << "AI";
    QTest::newRow("VIA: its stored copper") << ObjectKind::Via << "via_1"
                                            << "Via"
                                            << "X 20.000, Y 20.000"
                                            << "1.000 mm" << true << "AI";
    QTest::newRow("copper area") << ObjectKind::CopperArea << "area_1"
                                 << "Copper Area — Rectangle"
                                 << "6.100 x 4.100 mm, 4 vertices"
                                 << "" << false << "Manual";
}

void TestAppProperties::showsTheSelection() {
    QFETCH(ObjectKind, kind);
    QFETCH(QString, id);
    QFETCH(QString, type);
    QFETCH(QString, geometry);
    QFETCH(QString, size);
    QFETCH(bool, sizeEnabled);
    QFETCH(QString, status);
    QVERIFY(settled());
    QVERIFY(!panel().group->isEnabled());
    QCOMPARE(panel().id->text(), QStringLiteral("No object selected"));
    selectByIndex(*context().canvas, kind, 0);
    QVERIFY(panel().group->isEnabled());
    QCOMPARE(panel().id->text(), id);
    QCOMPARE(panel().type->text(), type);
    QCOMPARE(panel().layer->text(), QStringLiteral("CAD TOP"));
    QCOMPARE(panel().geometry->text(), geometry);
    QCOMPARE(panel().size->text(), size);
    QCOMPARE(panel().size->isEnabled(), sizeEnabled);
    QCOMPARE(panel().status->currentText(), status);
    if (kind == ObjectKind::Pad || kind == ObjectKind::CopperArea) {
        QCOMPARE(panel().network->text(), QStringLiteral("Unconnected"));
        QCOMPARE(panel().connections->text(), QStringLiteral("0"));
    }
    selectByIndex(*context().canvas, std::nullopt, -1);
    QVERIFY(!panel().group->isEnabled());
    QCOMPARE(panel().type->text(), QStringLiteral("-"));
    // Nothing selected: the editors are disabled in their own right and show nothing.
    for (QWidget *editor :
         std::initializer_list<QWidget *>{panel().size, panel().status, panel().comment, panel().deleteButton})
        QVERIFY(!editor->isEnabledTo(panel().group));
    QCOMPARE(panel().size->text(), QString());
    QCOMPARE(panel().status->currentText(), QString());
    QCOMPARE(panel().comment->toPlainText(), QString());
    // Selecting the object again shows its values.
    selectByIndex(*context().canvas, kind, 0);
    QCOMPARE(panel().size->text(), size);
    QCOMPARE(panel().status->currentText(), status);
    selectByIndex(*context().canvas, std::nullopt, -1);
    // The added status item stays for later selections.
    if (kind == ObjectKind::Pad)
        QVERIFY(panel().status->findText(QStringLiteral("AI")) >= 0);
}

void TestAppProperties::linkedViaShowsTheConnectionsOfItsLink() {
    QVERIFY(settled());
    // Both traces end on the linked VIA: two connections of the link, one network.
    const QStringList networks =
        Electrical::networksOfObject(*context().project, ObjectKind::Via, QString(), QStringLiteral("via_link_1"));
    QCOMPARE(networks.size(), 1);
    selectByIndex(*context().canvas, ObjectKind::Via, 0);
    QCOMPARE(panel().connections->text(), QStringLiteral("2"));
    QCOMPARE(panel().network->text(), networks.first());
    QCOMPARE(context().session->electricalViews.highlightedNetwork, networks.first());
    // With the continuation through resistors asked for, the one net says how far it reaches (here: nowhere).
    context().actions.resistorPath->setChecked(true);
    refreshPropertiesPanel(context());
    QVERIFY(panel().network->text().startsWith(networks.first() + QStringLiteral(" | ")));
    QVERIFY(panel().network->text().size() > networks.first().size() + 3);
    context().actions.resistorPath->setChecked(false);
    // The VIA of the same link on the other layer shows the same.
    QVERIFY(switchActiveLayerById(context(), QStringLiteral("cad_bottom"), true));
    selectByIndex(*context().canvas, ObjectKind::Via, 0);
    QCOMPARE(panel().id->text(), QStringLiteral("via_b"));
    QCOMPARE(panel().connections->text(), QStringLiteral("2"));
}

void TestAppProperties::editsWriteBackAsUndoSteps() {
    QVERIFY(settled());
    CADLayerEditor &editor = context().canvas->layerEditor();
    selectByIndex(*context().canvas, ObjectKind::Trace, 0);
    panel().size->setValue(0.4);
    QCOMPARE(top().traces().first().width_mm, 0.4);
    panel().status->setCurrentText(QStringLiteral("Verified"));
    QCOMPARE(top().traces().first().status, QStringLiteral("Verified"));
    // Text from the project and from the engineer stays plain text.
    panel().comment->setPlainText(QStringLiteral("checked <b>by hand</b>"));
    QCOMPARE(top().traces().first().comment, QStringLiteral("checked <b>by hand</b>"));
    QCOMPARE(editor.undoStepCount(), 3);

    // The VIA's size is its copper diameter, written through the VIA edit: radius and stored copper agree.
    selectByIndex(*context().canvas, ObjectKind::Via, 0);
    panel().size->setValue(0.8);
    QCOMPARE(top().vias().first().radius_px, 4.0);
    QCOMPARE(top().vias().first().copper_diameter_mm.value_or(0.0), 0.8);
    QCOMPARE(editor.undoStepCount(), 4);
    QVERIFY(context().session->changeCount > 0);

    QVERIFY(editor.undo());
    QCOMPARE(top().vias().first().copper_diameter_mm.value_or(0.0), 1.0);
    QCOMPARE(top().vias().first().radius_px, 5.0);
    QVERIFY(editor.undo());
    QCOMPARE(top().traces().first().comment, QString());
    QCOMPARE(top().traces().first().width_mm, 0.4);
}

void TestAppProperties::aRunOfSizeStepsIsOneUndoStepAndOneRebuild() {
    QVERIFY(settled());
    CADLayerEditor &editor = context().canvas->layerEditor();
    selectByIndex(*context().canvas, ObjectKind::Trace, 0);
    for (int step = 0; step < 5; ++step)
        panel().size->stepUp();
    QCOMPARE(top().traces().first().width_mm, 5.25);
    QCOMPARE(editor.undoStepCount(), 1);
    // Nothing is rebuilt while the run goes on; the panel does not claim the old connections meanwhile.
    QVERIFY(m_runs.isEmpty());
    QVERIFY(propertiesPanelRebuildPending(context()));
    QCOMPARE(panel().network->text(), QStringLiteral("Recalculating / not checked"));
    // One rebuild once the run has ended, on the background worker.
    flushPropertiesPanelRebuild(context());
    QCOMPARE(m_runs, QList<EditFollowing>{EditFollowing::InPlace});
    flushPropertiesPanelRebuild(context());
    QCOMPARE(m_runs.size(), 1);
    QVERIFY(settled());
    QTRY_COMPARE(panel().connections->text(), QStringLiteral("1"));

    // Leaving the field ends the run: the next change is an undo step of its own.
    emit panel().size->editingFinished();
    panel().size->stepUp();
    QCOMPARE(editor.undoStepCount(), 2);
    // Another object starts a run of its own.
    selectByIndex(*context().canvas, ObjectKind::Via, 0);
    panel().size->stepUp();
    panel().size->stepUp();
    QCOMPARE(editor.undoStepCount(), 3);
    // The waiting rebuild runs by itself once the steps stop.
    m_runs.clear();
    QTRY_COMPARE(m_runs, QList<EditFollowing>{EditFollowing::InPlace});
    QVERIFY(editor.undo());
    QCOMPARE(top().vias().first().copper_diameter_mm.value_or(0.0), 1.0);
    QVERIFY(editor.undo());
    QVERIFY(editor.undo());
    QCOMPARE(top().traces().first().width_mm, 0.25);
}

void TestAppProperties::editsAreIgnored_data() {
    QTest::addColumn<QString>("situation");
    QTest::newRow("while the panel fills") << "filling";
    QTest::newRow("on a locked layer") << "locked";
    QTest::newRow("without a selection") << "nothing";
}

void TestAppProperties::editsAreIgnored() {
    QFETCH(QString, situation);
    selectByIndex(*context().canvas, ObjectKind::Trace, 0);
    if (situation == QLatin1String("locked"))
        editableTop().setLocked(true);
    if (situation == QLatin1String("nothing"))
        selectByIndex(*context().canvas, std::nullopt, -1);
    if (situation == QLatin1String("filling"))
        panel().updating = true;
    setSelectedObjectSize(context(), 0.7);
    setSelectedObjectStatus(context(), QStringLiteral("Corrected"));
    panel().comment->setPlainText(QStringLiteral("typed"));
    setSelectedObjectComment(context());
    panel().updating = false;
    const CADTrace &trace = top().traces().first();
    QCOMPARE(trace.width_mm, 0.25);
    QCOMPARE(trace.status, QStringLiteral("Manual"));
    QCOMPARE(trace.comment, QString());
    QCOMPARE(context().canvas->layerEditor().undoStepCount(), 0);
    QVERIFY(!propertiesPanelRebuildPending(context()));
}

void TestAppProperties::refusedEditsSayWhy() {
    QVERIFY(settled());
    // A layer locked while the panel shows its object: the edit is refused, said, and the panel shows it again.
    selectByIndex(*context().canvas, ObjectKind::Trace, 0);
    editableTop().setLocked(true);
    panel().size->setValue(0.6);
    QCOMPARE(top().traces().first().width_mm, 0.25);
    QCOMPARE(statusMessage(), QStringLiteral("Layer “CAD TOP” is locked: the object was not changed."));
    QCOMPARE(panel().size->value(), 0.25);
    QVERIFY(!panel().size->isEnabled());
    editableTop().setLocked(false);

    // A copper diameter the VIA's drill does not fit in: the VIA edit's reason.
    selectByIndex(*context().canvas, ObjectKind::Via, 0);
    panel().size->setValue(0.2);
    QCOMPARE(top().vias().first().radius_px, 5.0);
    QCOMPARE(statusMessage(), Localization::interfaceText(QStringLiteral(
                                  "Диаметр отверстия должен быть не меньше 0,001 мм и меньше наружной меди.")));
    QVERIFY(!statusMessage().startsWith(QStringLiteral("Диаметр")));
    QCOMPARE(panel().size->value(), 1.0);
    QCOMPARE(context().canvas->layerEditor().undoStepCount(), 0);
    QVERIFY(!propertiesPanelRebuildPending(context()));
}

void TestAppProperties::viaOnAnUncalibratedLayerKeepsItsRadius() {
    ProjectImage &layer = editableTop();
    layer.setCalibrationPixels(0.0);
    layer.setCalibrationMillimeters(0.0);
    layer.setSynchronizedMillimetersPerPixel(0.0);
    QCOMPARE(layer.millimetersPerPixel(), 0.0);
    selectByIndex(*context().canvas, ObjectKind::Via, 0);
    QVERIFY(!panel().size->isEnabled());
    QCOMPARE(panel().size->text(), QString());
    QCOMPARE(panel().geometry->text(), QStringLiteral("X 20.000, Y 20.000"));
    setSelectedObjectSize(context(), 0.9);
    QCOMPARE(top().vias().first().radius_px, 5.0);
    QVERIFY(!propertiesPanelRebuildPending(context()));
}

void TestAppProperties::selectionSurvivesTheLayerListMoving() {
    selectByIndex(*context().canvas, ObjectKind::Trace, 0);
    // Appends past the list's capacity move every record of the project's layer list.
    const ProjectImage *before = &top();
    for (int i = 0; i < 64; ++i) {
        ProjectImage extra;
        extra.setId(QStringLiteral("extra_%1").arg(i));
        extra.setLayerKind(QStringLiteral("WORKING_COPY"));
        context().project->layers().append(extra);
    }
    QVERIFY(&top() != before);
    panel().status->setCurrentText(QStringLiteral("Corrected"));
    QCOMPARE(top().traces().first().status, QStringLiteral("Corrected"));
}

// The selection names its object: when the trace list changes under it (a trace put before it), an edit still reaches
// the trace that was selected; once that trace is gone, an edit writes nothing.
void TestAppProperties::editsFollowTheSelectedObjectInItsList() {
    selectByIndex(*context().canvas, ObjectKind::Trace, 0);
    const QString selectedId = top().traces().first().id;
    QVERIFY(!selectedId.isEmpty());
    ProjectImage *layer = context().project->findLayer(QStringLiteral("cad_top"));
    CADTrace before;
    before.id = QStringLiteral("trace_put_before");
    before.points = {QPoint(300, 300), QPoint(340, 300)};
    before.width_mm = 0.25;
    QList<CADTrace> traces = layer->traces();
    traces.prepend(before);
    layer->setTraces(traces);
    panel().status->setCurrentText(QStringLiteral("Corrected"));
    QCOMPARE(top().traces().at(1).id, selectedId);
    QCOMPARE(top().traces().at(1).status, QStringLiteral("Corrected"));
    QVERIFY(top().traces().at(0).status != QStringLiteral("Corrected"));

    traces = layer->traces();
    traces.removeAt(1);
    layer->setTraces(traces);
    panel().comment->setPlainText(QStringLiteral("typed"));
    for (const CADTrace &trace : top().traces())
        QVERIFY(trace.comment != QStringLiteral("typed"));
}

void TestAppProperties::footprintPinIsShownReadOnly() {
    selectByIndex(*context().canvas, ObjectKind::Trace, 0);
    FootprintPinProperties pin;
    pin.id = QStringLiteral("component_1<b>:pad_1");
    pin.type = QStringLiteral("Footprint PAD");
    pin.layer = QStringLiteral("CAD TOP");
    pin.geometry = QStringLiteral("R1:2");
    pin.net = QStringLiteral("GND");
    pin.connections = QStringLiteral("3");
    showFootprintPinProperties(context(), pin);
    QVERIFY(panel().group->isEnabled());
    QCOMPARE(panel().id->text(), pin.id);
    QCOMPARE(panel().id->textFormat(), Qt::PlainText);
    QCOMPARE(panel().type->text(), pin.type);
    QCOMPARE(panel().geometry->text(), pin.geometry);
    QCOMPARE(panel().network->text(), pin.net);
    QCOMPARE(panel().connections->text(), pin.connections);
    for (QWidget *editor :
         std::initializer_list<QWidget *>{panel().size, panel().status, panel().comment, panel().deleteButton})
        QVERIFY(!editor->isEnabled());
    QCOMPARE(panel().size->text(), QString());
    QCOMPARE(panel().status->currentText(), QString());
    // The trace selected before is no longer the panel's to edit.
    setSelectedObjectStatus(context(), QStringLiteral("Verified"));
    QCOMPARE(top().traces().first().status, QStringLiteral("Manual"));
}

void TestAppProperties::deleteButtonDeletesTheSelection() {
    selectByIndex(*context().canvas, ObjectKind::Pad, 0);
    panel().deleteButton->click();
    QVERIFY(top().pads().isEmpty());
    QVERIFY(!panel().group->isEnabled());
}

void TestAppProperties::frameTableIgnoresEditsWhileFilling() {
    ProjectImage *layer = context().project->findLayer(QStringLiteral("cad_top"));
    DetectedComponent frame;
    frame.reference_designator = QStringLiteral("R1");
    frame.rect = QRect(10, 10, 20, 10);
    layer->setDetectedComponents({frame});
    fillComponentFrameTable(context(), layer);
    QTableWidget *table = context().componentFrameTable;
    QCOMPARE(table->rowCount(), 1);
    // An edit that arrives while the table fills changes nothing.
    context().recognition.fillingTable = true;
    table->item(0, 4)->setText(QStringLiteral("99"));
    context().recognition.fillingTable = false;
    QCOMPARE(top().detectedComponents().first().rect.x(), 10);
    // On a locked layer the edit is taken back and the frame kept.
    layer->setLocked(true);
    table->item(0, 4)->setText(QStringLiteral("77"));
    QCOMPARE(top().detectedComponents().first().rect.x(), 10);
    QCOMPARE(table->item(0, 4)->text(), QStringLiteral("10"));
    table->setCurrentCell(0, 0);
    m_fixture->prompts.addAnswer(int(QMessageBox::Yes));
    deleteSelectedComponentFrame(context());
    QCOMPARE(top().detectedComponents().size(), 1);
    layer->setLocked(false);
    // Unlocked, the edit is stored.
    table->item(0, 4)->setText(QStringLiteral("12"));
    QCOMPARE(top().detectedComponents().first().rect.x(), 12);
    // Without a layer the delete button stays disabled.
    fillComponentFrameTable(context(), nullptr);
    table->setCurrentCell(-1, -1);
    QVERIFY(!context().componentFrameDeleteButton->isEnabled());
}

QTEST_MAIN(TestAppProperties)
#include "test_app_properties.moc"
