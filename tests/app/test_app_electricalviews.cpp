// The electrical views of the real main window, offscreen: markers, highlight, the background rebuild's completion,
// the two summaries and the pin net and commutation assignment of a footprint.

#include "../vias/vialinkfixture.h"
#include "activelayerswitch.h"
#include "asyncconnectivityrebuild.h"
#include "asyncelectricalaudit.h"
#include "cadcanvas.h"
#include "canvasselection.h"
#include "componentcommutation.h"
#include "connectionmodel.h"
#include "electricalaudit.h"
#include "electricalrebuild.h"
#include "electricalviews.h"
#include "mainwindowfixture.h"
#include "modaldialogs.h"
#include "objectidentity.h"
#include "objectkindtext.h"
#include "projectcommands.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSemaphore>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>

namespace {

// Builds a trace 0.3 mm wide, which is 3 pixels at the 0.1 mm per pixel of drawing(). It sets only
// whole-pixel points; precise points and an offset are added by the caller where a test needs
// them.
CADTrace trace(const QString &id, const QList<QPoint> &points) {
    CADTrace t;
    t.id = id;
    t.points = points;
    t.width_mm = 0.3;
    return t;
}

// Makes a two-pin footprint that belongs to layer "cad", the layer drawing() creates, so locking
// that layer also locks the footprint's assignment. No pad net and no commutation role is set
// here, so whatever a test finds there later was put there by the test or by the command it ran.
ComponentLibrary::ComponentInstance component(const QString &id, const QString &reference) {
    ComponentLibrary::ComponentInstance c;
    c.id = id;
    c.reference_designator = reference;
    c.layer_id = QStringLiteral("cad");
    c.position_mm = QPointF(60.0, 60.0);
    // Pad i gets id "p" plus i, pin number i and its centre at 2 * i mm. Pad 1 spans 1.5 to 2.5 mm
    // and pad 2 spans 3.5 to 4.5 mm, which leaves 1 mm between them.
    for (int i = 1; i <= 2; ++i) {
        ComponentLibrary::FootprintPad pad;
        pad.id = QStringLiteral("p%1").arg(i);
        pad.pin_number = QString::number(i);
        pad.center_mm = QPointF(i * 2.0, 0.0);
        pad.size_mm = QSizeF(1.0, 1.0);
        c.definition_snapshot.footprint.pads.append(pad);
    }
    return c;
}

// Goes through the text form of a connection, so the object kinds are first turned into their
// texts and connectionFromTexts() reads them back.
ElectricalConnection connection(const QString &network, ObjectKind firstType, const QString &firstLayer,
                                const QString &firstId, ObjectKind secondType, const QString &secondLayer,
                                const QString &secondId) {
    // The entries are read by position, so their order must stay: connection id, network,
    // connection type, then object type, layer, object id and anchor for the first end and again
    // for the second. The id joins its parts without separators: "net_lonely", "t1" and "lonely"
    // give "connection_net_lonelyt1lonely".
    const QString texts[11] = {QStringLiteral("connection_") + network + firstId + secondId,
                               network,
                               QStringLiteral("TRACE_VIA"),
                               connectionObjectTypeText(firstType),
                               firstLayer,
                               firstId,
                               QStringLiteral("START"),
                               connectionObjectTypeText(secondType),
                               secondLayer,
                               secondId,
                               QStringLiteral("BODY")};
    return connectionFromTexts(texts);
}

// One CAD layer "cad" at 0.1 mm per pixel: two traces that meet, a third with precise points and an offset, a lone
// pad and a lone VIA.
CADProject drawing() {
    CADProject project;
    ProjectImage layer = ViaLinkFixture::copperLayer(QStringLiteral("cad"), QStringLiteral("TOP"), 0.1, true);
    // With both synchronization ids empty the layer stands alone, so the tests see the objects of
    // this one layer only.
    layer.setSynchronizationGroupId(QString());
    layer.setSynchronizationReferenceLayerId(QString());
    CADTrace shifted = trace(QStringLiteral("t3"), {QPoint(400, 400), QPoint(450, 400)});
    // The offset is added to the precise points: the start becomes 400.4 + 5 = 405.4 on both axes
    // and the end (455, 405). The marker test expects these ends rounded to whole pixels.
    shifted.precise_points = {QPointF(400.4, 400.4), QPointF(450.0, 400.0)};
    shifted.placement_offset_px = QPointF(5.0, 5.0);
    // The traces t1 and t2 share the point (200, 100), which gives the only connection of the
    // drawing. Three traces have six ends; two of them meet there and four stay open. The summary
    // and marker tests count on these numbers, so a change here changes their expected values.
    layer.setTraces({trace(QStringLiteral("t1"), {QPoint(100, 100), QPoint(200, 100)}),
                     trace(QStringLiteral("t2"), {QPoint(200, 100), QPoint(300, 100)}), shifted});
    CADPad pad;
    pad.id = QStringLiteral("p1");
    // Lies away from every trace and from the VIA, so the pad counts as unconnected.
    pad.rect = QRect(600, 600, 20, 20);
    layer.setPads({pad});
    layer.setVias({ViaLinkFixture::via(QStringLiteral("v1"), QPointF(700, 200))});
    project.layers().append(layer);
    return project;
}

} // namespace

// Each test gets its own window from init(), puts a project into it with open(), and then calls
// the view functions or toggles the actions that a user would. Results are read back from the
// canvas, the labels, the status bar and the scripted prompts. Session state such as the pending
// VIA or the selected pin is often written directly, to reach a case without mouse input.
class AppElectricalViewsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void markersFollowTheActionAndTheRebuild();
    void markersOnlyOnCopper_data();
    void markersOnlyOnCopper();
    void failedAuditShowsItsError();
    void auditOfAClosedProjectIsDropped();
    void rebuildFinishedHighlightsPendingVia();
    void summariesShowTheRebuildCounts();
    void assignmentDialog();
    void resistorRoleCommands();

private:
    // Valid only between init() and cleanup(), while m_fixture holds a window.
    MainWindowContext &context() { return *m_fixture->context; }
    CADCanvas *canvas() { return context().canvas; }
    QString status() { return context().window->statusBar()->currentMessage(); }
    void open(CADProject project);

    std::unique_ptr<MainWindowFixture> m_fixture;
};

void AppElectricalViewsTest::init() {
    m_fixture = std::make_unique<MainWindowFixture>();
    // The tests compare Russian texts, so the language is set before the window is built.
    m_fixture->setSetting(QStringLiteral("ui/language"), QStringLiteral("ru"));
    m_fixture->build();
}

// Destroys the window with its session after each test, so no checked action, pending audit or
// project reaches the next one.
void AppElectricalViewsTest::cleanup() {
    m_fixture.reset();
}

// The project is moved into a session with an empty path, so tests change and read it through
// context().project from here on. Layer "cad" must exist in it. QVERIFY returns from this helper
// only, so after a failure here the calling test still runs on.
void AppElectricalViewsTest::open(CADProject project) {
    beginProjectSession(context(), QString(), std::move(project));
    QVERIFY(switchActiveLayerById(context(), QStringLiteral("cad"), true));
}

void AppElectricalViewsTest::markersFollowTheActionAndTheRebuild() {
    open(drawing());
    // drawing() stores no connections; this derives them in place, so the markers below have a
    // finished result to show.
    Electrical::rebuildAll(*context().project);
    QAction *markers = context().actions.showElectricalState;
    // With the action unchecked an update must leave the marker sets empty and the audit label
    // hidden, even though connections exist.
    updateElectricalMarkers(context());
    QVERIFY(!canvas()->electricalMarkersEnabled());
    for (const QSet<QString> &set : canvas()->electricalMarkerSets())
        QVERIFY(set.isEmpty());
    QVERIFY(context().auditLabel->isHidden());

    // Toggling the action is enough to refresh the canvas; no explicit updateElectricalMarkers()
    // call follows.
    markers->setChecked(true);
    QVERIFY(canvas()->electricalMarkersEnabled());
    const ElectricalMarkerSets &sets = canvas()->electricalMarkerSets();
    QCOMPARE(sets[ConnectedTraces], (QSet<QString>{QStringLiteral("t1"), QStringLiteral("t2")}));
    QCOMPARE(sets[UnconnectedPads], QSet<QString>{QStringLiteral("p1")});
    QCOMPARE(sets[UnconnectedVias], QSet<QString>{QStringLiteral("v1")});
    // Dangling ends where the traces really end: the shifted trace's start lies at (405.4, 405.4).
    QCOMPARE(canvas()->danglingTraceEnds(),
             (QList<QPoint>{QPoint(100, 100), QPoint(300, 100), QPoint(405, 405), QPoint(455, 405)}));
    // No report of this state yet: the label says the markers may be incomplete, until the report arrives.
    QVERIFY(canvas()->auditFindings().isEmpty());
    QVERIFY(!context().auditLabel->isHidden());
    QTRY_VERIFY(context().auditLabel->isHidden());
    QVERIFY(!canvas()->auditFindings().isEmpty());

    // While a background rebuild is outstanding nothing is shown as current.
    context().session->electricalViews.highlightedNetwork =
        context().project->electricalConnections().first().network_id;
    highlightNetwork(context());
    QVERIFY(!canvas()->networkHighlight()[HighlightTraces].isEmpty());
    // The highlighted network stays set in the session, yet highlightNetwork() must now clear the
    // canvas. The checks follow without waiting, while the commit is still outstanding.
    context().connectivityRebuild->enqueueCommit(*context().project);
    highlightNetwork(context());
    QVERIFY(canvas()->networkHighlight()[HighlightTraces].isEmpty());
    QVERIFY(!canvas()->electricalMarkersEnabled());
    // Lets the rebuild end before cleanup() destroys the window.
    QTRY_VERIFY(!context().connectivityRebuild->commitOutstanding());
}

void AppElectricalViewsTest::markersOnlyOnCopper_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("shown");
    QTest::newRow("copper") << QStringLiteral("COPPER") << true;
    QTest::newRow("silkscreen") << QStringLiteral("SILKSCREEN") << false;
    QTest::newRow("board outline") << QStringLiteral("BOARD_OUTLINE") << false;
}

void AppElectricalViewsTest::markersOnlyOnCopper() {
    // The strokes of a silkscreen or outline layer are no traces: no dangling ends, no unconnected objects.
    QFETCH(QString, type);
    QFETCH(bool, shown);
    CADProject project = drawing();
    // Only the layer type differs between the rows; geometry, rebuild and checked action are the
    // same, so the type alone decides whether markers appear.
    project.layers()[0].setGerberLayerType(type);
    open(project);
    Electrical::rebuildAll(*context().project);
    context().actions.showElectricalState->setChecked(true);
    QCOMPARE(canvas()->electricalMarkersEnabled(), shown);
    // Copper has dangling ends, so the list is not empty when markers are shown; for the other
    // types it must be empty.
    QCOMPARE(canvas()->danglingTraceEnds().isEmpty(), !shown);
}

void AppElectricalViewsTest::failedAuditShowsItsError() {
    open(drawing());
    // The replacement must be in place before the action is checked, because checking it starts
    // the audit. The exception thrown inside the audit function has to come out as text in the
    // label.
    context().session->electricalAudit =
        std::make_unique<AsyncElectricalAudit>(nullptr, [](const CADProject &) -> ElectricalConnectivityAuditReport {
            throw std::runtime_error("disk gone");
        });
    MainWindowContext *ctx = &context();
    // The new audit object needs its own callback; it refreshes the markers, and with them the
    // label, once the failed run is reported.
    context().session->electricalAudit->setReportReadyCallback([ctx] { updateElectricalMarkers(*ctx); });
    context().actions.showElectricalState->setChecked(true);
    QVERIFY(!context().auditLabel->isHidden());
    // The label is already visible with its waiting note, so the test waits for the text to change
    // and not for visibility.
    QTRY_VERIFY(context().auditLabel->text().startsWith(QStringLiteral("Фоновая проверка соединений не удалась: ")));
    QVERIFY(context().auditLabel->text().contains(QStringLiteral("disk gone")));
}

// The audit runs for the open project only: closing it while the audit runs stops the audit and its report never
// reaches the window.
void AppElectricalViewsTest::auditOfAClosedProjectIsDropped() {
    open(drawing());
    // The semaphore starts at zero, so the audit function blocks in acquire() until the test
    // releases it. The gate and both flags are shared and captured by value, because the function
    // may still be running after the session that started it is gone.
    const auto gate = std::make_shared<QSemaphore>();
    const auto entered = std::make_shared<std::atomic_bool>(false);
    const auto returned = std::make_shared<std::atomic_bool>(false);
    context().session->electricalAudit =
        std::make_unique<AsyncElectricalAudit>(nullptr, [gate, entered, returned](const CADProject &project) {
            entered->store(true);
            gate->acquire();
            ElectricalConnectivityAuditReport report = Electrical::runAudit(project, -1.0);
            returned->store(true);
            return report;
        });
    int reports = 0;
    context().session->electricalAudit->setReportReadyCallback([&reports] { ++reports; });
    context().actions.showElectricalState->setChecked(true);
    // Closing the project before the audit function was entered would test a run that never
    // started.
    QTRY_VERIFY(entered->load());
    // The gate is still shut here, so closing must not wait for the audit to finish: the release
    // comes only afterwards and the test would hang.
    resetWorkspaceToNoProject(context());
    QVERIFY(!context().session);
    gate->release();
    QTRY_VERIFY(returned->load());
    // Event processing goes on for 100 ms after the function returned, which gives a report that
    // was wrongly passed on time to arrive. Checking the counter at once could miss it.
    QTest::qWait(100);
    QCOMPARE(reports, 0);
}

void AppElectricalViewsTest::rebuildFinishedHighlightsPendingVia() {
    CADProject project = drawing();
    // A link id carried on this layer only: the connection names the VIA by its layer and id.
    QList<CADVia> vias = project.layers()[0].vias();
    // The VIA sits at (800, 300), far from t1, so its network comes from the connection stored
    // below and not from the geometry.
    vias.append(ViaLinkFixture::via(QStringLiteral("lonely"), QPointF(800, 300), QStringLiteral("link_on_one_layer")));
    project.layers()[0].setVias(vias);
    project.setElectricalConnections(
        {connection(QStringLiteral("net_lonely"), ObjectKind::Trace, QStringLiteral("cad"), QStringLiteral("t1"),
                    ObjectKind::Via, QStringLiteral("cad"), QStringLiteral("lonely"))});
    open(std::move(project));
    // Clears the selection, so the highlight can come only from the pending VIA.
    selectByIndex(*canvas(), std::nullopt, -1);
    context().session->electricalViews.pendingViaLayerId = QStringLiteral("cad");
    context().session->electricalViews.pendingViaId = QStringLiteral("lonely");
    // Called directly, without a real rebuild, so the hand-made connection is still there. It
    // finds the network of the pending VIA, highlights it and clears the pending id, so a later
    // rebuild does not highlight it again.
    onConnectivityRebuildFinished(context(), true);
    QCOMPARE(context().session->electricalViews.highlightedNetwork, QStringLiteral("net_lonely"));
    QVERIFY(canvas()->networkHighlight()[HighlightVias].contains(QStringLiteral("lonely")));
    QVERIFY(context().session->electricalViews.pendingViaId.isEmpty());
    QVERIFY(context().interactiveRebuildLabel->isHidden());

    // A failed rebuild shows its error in the label that the successful one left hidden.
    onConnectivityRebuildFinished(context(), false);
    QVERIFY(!context().interactiveRebuildLabel->isHidden());
    QVERIFY(context().interactiveRebuildLabel->text().startsWith(QStringLiteral("Ошибка фонового пересчёта: ")));
}

void AppElectricalViewsTest::summariesShowTheRebuildCounts() {
    open(drawing());
    showElectricalConnectionSummary(context());
    // Prompts are recorded in order, so the last one belongs to the call just made.
    const ScriptedUserPrompts::Prompt summary = m_fixture->prompts.prompts().last();
    QCOMPARE(summary.title, QStringLiteral("Электрические соединения"));
    QVERIFY2(summary.text.contains(QStringLiteral("Соединений TRACE ↔ TRACE: 1.\n")), qPrintable(summary.text));
    QVERIFY2(summary.text.endsWith(QStringLiteral("Всего электрических сетей: 1.")), qPrintable(summary.text));

    QVERIFY(!context().actions.showElectricalState->isChecked());
    showElectricalCheckSummary(context());
    // Unlike the connection summary, this check also switches the markers on; the action is
    // verified to be off just before. Its counts follow from drawing(): 3 traces with 2 ends each
    // make 6, less the 2 that meet leaves 4, and the lone pad is the 1 unconnected PAD.
    const ScriptedUserPrompts::Prompt check = m_fixture->prompts.prompts().last();
    QCOMPARE(check.title, QStringLiteral("Проверка электрических цепей"));
    QVERIFY2(check.text.startsWith(QStringLiteral("Завершённых дорожек: 3.\nКонцов дорожек: 6.\nНеподключённых концов: "
                                                  "4.\nНеподключённых PAD: 1.\n")),
             qPrintable(check.text));
    QVERIFY(context().actions.showElectricalState->isChecked());
    QVERIFY(canvas()->electricalMarkersEnabled());
}

void AppElectricalViewsTest::assignmentDialog() {
    CADProject project = drawing();
    ComponentLibrary::ComponentInstance a = component(QStringLiteral("a"), QStringLiteral("R1"));
    ComponentLibrary::ComponentInstance b = component(QStringLiteral("b"), QStringLiteral("R2"));
    // Only R2 has a confirmed net. R1 can learn of "VCC" only over the connection the two pins
    // share.
    b.confirmed_pad_nets.insert(QStringLiteral("p1"), QStringLiteral("VCC"));
    project.componentInstances() = {a, b};
    // R1 pin 1 and R2 pin 1 share a net.
    project.setElectricalConnections(
        {connection(QStringLiteral("net_shared"), ObjectKind::ComponentPad, QStringLiteral("cad"),
                    makeComponentPadId(QStringLiteral("a"), QStringLiteral("p1")), ObjectKind::ComponentPad,
                    QStringLiteral("cad"), makeComponentPadId(QStringLiteral("b"), QStringLiteral("p1")))});
    open(std::move(project));

    QString refusal;
    bool stayedOpen = false;
    QString nowColumn;
    // Registered before the dialog is opened, because the handler works inside it. The results go
    // into local variables and are compared after the dialog has closed.
    whenDialogShows([&](QDialog *dialog) {
        auto *table = dialog->findChild<QTableWidget *>(QStringLiteral("componentPinNetAssignments"));
        // Row 0 is pin 1; column 1 holds its editable net and column 2 the net it has now.
        nowColumn = table->item(0, 2)->text();
        auto *pin1 = qobject_cast<QComboBox *>(table->cellWidget(0, 1));
        // The tab is a control character, so OK must refuse the name, show the reason and keep the
        // dialog open. The error text and visibility are read before the second OK, which closes
        // it.
        pin1->setCurrentText(QStringLiteral("A\tB"));
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        refusal = dialog->findChild<QLabel *>(QStringLiteral("componentCommutationError"))->text();
        stayedOpen = dialog->isVisible();
        // Spaces are trimmed and letters raised, so " gnd " is stored as "GND".
        pin1->setCurrentText(QStringLiteral(" gnd "));
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    showComponentElectricalAssignment(context(), QStringLiteral("a"), QString(), true);
    QCOMPARE(nowColumn, QStringLiteral("VCC"));
    QCOMPARE(refusal, QStringLiteral("Имя цепи содержит управляющие символы."));
    QVERIFY(stayedOpen);
    // Only the edited pin gets an entry; p2 was left alone and must not appear in the map.
    QCOMPARE(context().project->componentInstances().first().confirmed_pad_nets,
             (QMap<QString, QString>{{QStringLiteral("p1"), QStringLiteral("GND")}}));
    // The assignment is applied although it clashes: R1 pin 1 is now "GND" while R2 pin 1 on the
    // same network is "VCC", and the status names both.
    QCOMPARE(status(),
             QStringLiteral("Назначение ножек и коммутации применено. Сохраните проект. 1: Конфликт цепей: GND "
                            "/ VCC"));

    // A pin's entry switches the resistor display on before it shows the pin's net.
    QVERIFY(!context().actions.resistorPath->isChecked());
    showComponentElectricalAssignment(context(), QStringLiteral("a"), QStringLiteral("p2"), false);
    QVERIFY(context().actions.resistorPath->isChecked());
    // The label joins the reference designator and the pin number. Pin 2 has neither a connection
    // nor a confirmed net, so its net reads as not established.
    QCOMPARE(context().session->electricalViews.selectedPin.label, QStringLiteral("R1:2"));
    QCOMPARE(context().session->electricalViews.pinProperties.net, QStringLiteral("Цепь не установлена"));
}

void AppElectricalViewsTest::resistorRoleCommands() {
    CADProject project = drawing();
    project.componentInstances() = {component(QStringLiteral("a"), QStringLiteral("R1"))};
    open(std::move(project));
    // The new session has no selected pin, so the command only asks for a selection.
    toggleFootprintResistorAssignment(context(), true);
    QCOMPARE(status(), QStringLiteral("Сначала выберите ножку футпринта в CAD или футпринт на «Чистой PCB»."));

    context().session->electricalViews.selectedPin.componentId = QStringLiteral("a");
    // This is the layer named by the footprint's layer_id. The refusal must leave the role empty
    // as well as show the message.
    context().project->layers()[0].setLocked(true);
    toggleFootprintResistorAssignment(context(), true);
    QCOMPARE(status(), QStringLiteral("Слой «CAD» заблокирован: назначение футпринта не изменено."));
    QVERIFY(context().project->componentInstances().first().commutation_role.isEmpty());

    context().project->layers()[0].setLocked(false);
    // The same call with the same selection succeeds once the layer is unlocked, which shows that
    // the lock alone stopped it.
    toggleFootprintResistorAssignment(context(), true);
    QCOMPARE(context().project->componentInstances().first().commutation_role, QStringLiteral("RESISTOR_DC"));
    QCOMPARE(status(), QStringLiteral("Футпринт явно назначен резистором для просмотра цепи. Сохраните проект."));
}

VELMORA_TEST_MAIN_ON_SCREEN(AppElectricalViewsTest, 1600, 1000)
#include "test_app_electricalviews.moc"
