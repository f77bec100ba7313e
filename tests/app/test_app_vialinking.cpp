// Waiting MASTER VIAs and automatic VIA linking in the real main window, offscreen: VIA arrays and VIA clicks on
// the MASTER layer with their Bottom VIAs under one undo step, the capture zone on another layer, cancelling and
// finishing a waiting MASTER VIA, and the VIA pair dialog.

#include "../vias/vialinkfixture.h"
#include "activelayerswitch.h"
#include "cadcanvas.h"
#include "canvasselection.h"
#include "electricalconnection.h"
#include "mainwindowfixture.h"
#include "modaldialogs.h"
#include "synchronizedviaindex.h"
#include "vialinkdialog.h"
#include "vialinkhandlers.h"
#include "viasearchwidget.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace ViaLinkFixture;

namespace {

// The layer id must be one of the project's layers: the result of findLayer is dereferenced
// without a null check.
int viaCount(const MainWindowContext &context, const QString &layerId) {
    return int(context.project->findLayer(layerId)->vias().size());
}

// Layer id first, then VIA id, the same form that session->waitingMasterVias holds. With the two
// swapped, contains() would find nothing and a check that a VIA no longer waits would pass for the
// wrong reason.
QString key(const QString &layerId, const QString &viaId) {
    return joinWithUnitSeparator(layerId, viaId);
}

} // namespace

// Each test runs against its own main window: it builds a small board, hands it to open(), calls
// the linking handlers or the canvas directly, and compares the project's VIAs and links, the
// session's waiting set, the status bar text and the number of undo steps. The status texts are
// compared word for word, so a changed wording or number format in the handlers shows up here.
class AppViaLinkingTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void arrayOnMasterLayerIsOneUndoStep();
    void viaClickOnMasterLayerIsOneUndoStep();
    void captureZone_data();
    void captureZone();
    void twentyArrayViasLinkWithoutRebuild();
    void cancelLinkIsOneUndoStep();
    void finishAndLockedLayer();
    void pairDialogSavesAndRemoves();

private:
    // Valid only between init() and cleanup(), as it dereferences m_fixture.
    MainWindowContext &context() { return *m_fixture->context; }
    CADCanvas *canvas() { return context().canvas; }
    QString status() { return context().window->statusBar()->currentMessage(); }
    void open(CADProject project, const QString &layerId);

    std::unique_ptr<MainWindowFixture> m_fixture;
};

void AppViaLinkingTest::init() {
    m_fixture = std::make_unique<MainWindowFixture>();
    // The texts as the commands write them: Russian.
    m_fixture->setSetting(QStringLiteral("ui/language"), QStringLiteral("ru"));
    // Built only after the language is stored, so that the window starts with the setting the
    // status comparisons rely on.
    m_fixture->build();
}

// QtTest calls this after each test function and each data row, also after a failed one, so
// waiting VIAs, undo steps and locks do not reach the next test.
void AppViaLinkingTest::cleanup() {
    m_fixture.reset();
}

// Takes the project by value and moves it into the session. From then on a test must look up
// layers and VIAs through context().project; its own local project has been moved from.
void AppViaLinkingTest::open(CADProject project, const QString &layerId) {
    beginProjectSession(context(), QString(), std::move(project));
    QVERIFY(switchActiveLayerById(context(), layerId, true));
    // Switched off so that the VIAs the tests expect on other layers come from the linking
    // handlers and not from the placement itself.
    canvas()->layerEditor().setThroughViaPlacement(false);
}

// The count of 5 includes the source VIA, so the array adds 4. Only those 4 get a Bottom VIA, a
// link and a place in the waiting set; the source was in the project before and stays as it was.
// That is why TOP holds 5 and BOTTOM 4, while INNER stays empty.
void AppViaLinkingTest::arrayOnMasterLayerIsOneUndoStep() {
    CADProject project = board(0.02, true, true);
    addVia(project, QStringLiteral("top"), via(QStringLiteral("source"), QPointF(100, 300)));
    open(std::move(project), QStringLiteral("top"));
    selectByIndex(*canvas(), ObjectKind::Via, 0);
    // Set up before the call below, because the pattern dialog is modal and the call returns only
    // once it is closed. The fields are found by position: the first QSpinBox takes the count and
    // the first QDoubleSpinBox the spacing in mm, so another spin box placed before them in the
    // dialog would receive these values instead.
    whenDialogShows([](QDialog *dialog) {
        dialog->findChildren<QSpinBox *>().first()->setValue(5);
        dialog->findChildren<QDoubleSpinBox *>().first()->setValue(1.0);
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    QVERIFY(canvas()->startLinearViaPattern());

    QCOMPARE(viaCount(context(), QStringLiteral("top")), 5);
    QCOMPARE(viaCount(context(), QStringLiteral("bottom")), 4);
    QCOMPARE(viaCount(context(), QStringLiteral("inner")), 0);
    QCOMPARE(context().project->viaLinks().size(), 4);
    QCOMPARE(context().session->waitingMasterVias.size(), 4);
    QCOMPARE(status(),
             QStringLiteral("MASTER VIA: Bottom Copper создана и связана автоматически. Inner/Middle остаются "
                            "в ожидании (4)."));
    // Copies kept from before the undo. The redo has to bring back these same VIAs and links, not
    // newly made ones that merely have the same count.
    const QList<CADVia> bottom = context().project->findLayer(QStringLiteral("bottom"))->vias();
    const QList<ViaLinking::Link> links = context().project->viaLinks();

    QVERIFY(canvas()->undo());
    QCOMPARE(viaCount(context(), QStringLiteral("top")), 1);
    QCOMPARE(viaCount(context(), QStringLiteral("bottom")), 0);
    QVERIFY(context().project->viaLinks().isEmpty());
    QVERIFY(canvas()->redo());
    QCOMPARE(viaCount(context(), QStringLiteral("top")), 5);
    QCOMPARE(context().project->findLayer(QStringLiteral("bottom"))->vias(), bottom);
    QCOMPARE(context().project->viaLinks().size(), 4);
    // Looks up each link by value, which leaves the order after the redo open; the size check
    // above rules out extra ones.
    for (const ViaLinking::Link &link : links)
        QVERIFY(context().project->viaLinks().contains(link));
}

// Placing the VIA makes the one undo step, and registerMasterVia then adds the Bottom VIA and the
// link to that same step. The count therefore stays 1, and a single undo empties both layers.
void AppViaLinkingTest::viaClickOnMasterLayerIsOneUndoStep() {
    open(board(0.02, true, true), QStringLiteral("top"));
    CADLayerEditor &editor = canvas()->layerEditor();
    editor.setTool(6);
    QVERIFY(editor.placeVia(QPointF(400, 400), 2.0));
    QCOMPARE(editor.undoStepCount(), 1);
    registerMasterVia(context(), canvas()->activeLayer(), 0);
    QCOMPARE(viaCount(context(), QStringLiteral("bottom")), 1);
    QCOMPARE(context().project->viaLinks().size(), 1);
    QCOMPARE(editor.undoStepCount(), 1);

    QVERIFY(canvas()->undo());
    QCOMPARE(viaCount(context(), QStringLiteral("top")), 0);
    QCOMPARE(viaCount(context(), QStringLiteral("bottom")), 0);
    QVERIFY(context().project->viaLinks().isEmpty());
    QVERIFY(canvas()->redo());
    QCOMPARE(viaCount(context(), QStringLiteral("bottom")), 1);
    QCOMPARE(context().project->viaLinks().size(), 1);
}

void AppViaLinkingTest::captureZone_data() {
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("offsetPixels");
    QTest::addColumn<QString>("message");
    QTest::newRow("0.2 mm at 0.02 mm per pixel stays")
        << 0.02 << 10.0
        << "VIA оставлена без связи: ближайший ожидающий MASTER-центр находится на расстоянии 0.200 мм (зона захвата "
           "0.160 мм).";
    QTest::newRow("0.1 mm at 0.02 mm per pixel links")
        << 0.02 << 5.0
        << "VIA совмещена с MASTER (Δ 0.100 мм). Эта MASTER-VIA продолжает ждать остальные слои; можно "
           "устанавливать следующие VIA.";
    QTest::newRow("0.01 mm per pixel: the zone is 0.1 mm at least")
        << 0.01 << 12.0
        << "VIA оставлена без связи: ближайший ожидающий MASTER-центр находится на расстоянии 0.120 мм (зона захвата "
           "0.100 мм).";
}

// The MASTER VIA is put into the waiting set by hand, since it came with the project and was never
// registered. registerMasterVia then runs for a VIA on INNER, where it looks for a waiting centre
// nearby instead of starting a new MASTER VIA.
void AppViaLinkingTest::captureZone() {
    QFETCH(double, scale);
    QFETCH(double, offsetPixels);
    QFETCH(QString, message);
    CADProject project = board(scale, true, true);
    addVia(project, QStringLiteral("top"), via(QStringLiteral("m"), QPointF(300, 300)));
    addVia(project, QStringLiteral("inner"), via(QStringLiteral("i"), QPointF(300 + offsetPixels, 300)));
    open(std::move(project), QStringLiteral("inner"));
    context().session->waitingMasterVias.insert(key(QStringLiteral("top"), QStringLiteral("m")));

    registerMasterVia(context(), canvas()->activeLayer(), 0);
    QCOMPARE(status(), message);
    // Looked up only after the handler has run, so that the pointer refers to the VIA as it is now
    // in the project.
    const CADVia *inner = findVia(*context().project, QStringLiteral("inner"), QStringLiteral("i"));
    const bool linked = !inner->inter_layer_link_id.isEmpty();
    // The expected message also decides the expected outcome: only the row whose text starts with
    // these words must have linked.
    QCOMPARE(linked, message.startsWith(QStringLiteral("VIA совмещена")));
    if (linked) {
        // Linking moves the INNER VIA from x = 305 onto the exact MASTER centre at 300. Without a
        // link it stays where it was placed, as the other branch checks.
        QCOMPARE(*inner->precise_image_center, QPointF(300, 300));
        QCOMPARE(findVia(*context().project, QStringLiteral("top"), QStringLiteral("m"))->inter_layer_link_id,
                 inner->inter_layer_link_id);
        QVERIFY(context().session->waitingMasterVias.contains(key(QStringLiteral("top"), QStringLiteral("m"))));
    } else {
        QCOMPARE(*inner->precise_image_center, QPointF(300 + offsetPixels, 300));
    }
}

// The positions are chosen to meet exactly: the MASTER VIAs lie at x = 130, 160 and so on up to
// 700, and the array starts at x = 100 with 0.6 mm spacing, which is 30 pixels at 0.02 mm per
// pixel. Array VIA number i thus lands on the centre of MASTER VIA m(i).
void AppViaLinkingTest::twentyArrayViasLinkWithoutRebuild() {
    CADProject project = board(0.02, true, true);
    for (int i = 1; i <= 20; ++i) {
        const QString id = QStringLiteral("m%1").arg(i);
        addVia(project, QStringLiteral("top"), via(id, QPointF(100 + 30 * i, 300)));
    }
    addVia(project, QStringLiteral("inner"), via(QStringLiteral("source"), QPointF(100, 300)));
    // A record that any rebuild of the VIA contacts would drop.
    ElectricalConnection sentinel;
    sentinel.id = QStringLiteral("connection_sentinel");
    sentinel.network_id = QStringLiteral("net_sentinel");
    sentinel.kind = ConnectionKind::TraceVia;
    project.setElectricalConnections({sentinel});
    open(std::move(project), QStringLiteral("inner"));
    for (int i = 1; i <= 20; ++i)
        context().session->waitingMasterVias.insert(key(QStringLiteral("top"), QStringLiteral("m%1").arg(i)));

    selectByIndex(*canvas(), ObjectKind::Via, 0);
    whenDialogShows([](QDialog *dialog) {
        dialog->findChildren<QSpinBox *>().first()->setValue(21);
        dialog->findChildren<QDoubleSpinBox *>().first()->setValue(0.6);
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    QVERIFY(canvas()->startLinearViaPattern());
    const QList<CADVia> &inner = context().project->findLayer(QStringLiteral("inner"))->vias();
    // The source plus 20 new VIAs. The loop below starts at 1 because index 0 is the source, which
    // lies 0.6 mm from the nearest MASTER VIA and gets no link.
    QCOMPARE(inner.size(), 21);
    for (int i = 1; i <= 20; ++i)
        QVERIFY2(!inner.at(i).inter_layer_link_id.isEmpty(), qPrintable(inner.at(i).id));
    QCOMPARE(context().project->viaLinks().size(), 20);

    // One undo takes the array and its links on TOP back.
    QVERIFY(canvas()->undo());
    QCOMPARE(viaCount(context(), QStringLiteral("inner")), 1);
    for (const CADVia &master : context().project->findLayer(QStringLiteral("top"))->vias())
        QVERIFY(master.inter_layer_link_id.isEmpty());
    QVERIFY(context().project->viaLinks().isEmpty());
}

void AppViaLinkingTest::cancelLinkIsOneUndoStep() {
    CADProject project = board(0.02, true, true);
    addVia(project, QStringLiteral("top"), via(QStringLiteral("m"), QPointF(300, 300)));
    open(std::move(project), QStringLiteral("top"));
    registerMasterVia(context(), canvas()->activeLayer(), 0);
    QCOMPARE(context().project->viaLinks().size(), 1);
    const QString waiting = key(QStringLiteral("top"), QStringLiteral("m"));
    QVERIFY(context().session->waitingMasterVias.contains(waiting));
    // Read after registerMasterVia, so that only the step made by the cancelling is counted below.
    const int steps = int(canvas()->layerEditor().undoStepCount());

    QVERIFY(!pendingMasterViaKey(*context().session, canvas()->activeLayer(), 0).isEmpty());
    // The last argument chooses the action: false cancels the link, true only ends the waiting, as
    // finishAndLockedLayer shows.
    endViaPropagationOrUnlink(context(), canvas()->activeLayer(), 0, false);
    QCOMPARE(status(), QStringLiteral("Связь этой VIA отменена; геометрия VIA оставлена без межслойной связи."));
    QVERIFY(!context().session->waitingMasterVias.contains(waiting));
    QVERIFY(context().project->viaLinks().isEmpty());
    // Cancelling clears the link id at both ends but deletes no VIA: first() still finds the one
    // that was created on BOTTOM.
    for (const QString &layer : {QStringLiteral("top"), QStringLiteral("bottom")})
        QVERIFY(context().project->findLayer(layer)->vias().first().inter_layer_link_id.isEmpty());
    QCOMPARE(int(canvas()->layerEditor().undoStepCount()), steps + 1);

    QVERIFY(canvas()->undo());
    QCOMPARE(context().project->viaLinks().size(), 1);
    QVERIFY(!context().project->findLayer(QStringLiteral("bottom"))->vias().first().inter_layer_link_id.isEmpty());
}

void AppViaLinkingTest::finishAndLockedLayer() {
    CADProject project = board(0.02, true, true);
    addVia(project, QStringLiteral("top"), via(QStringLiteral("m"), QPointF(300, 300)));
    open(std::move(project), QStringLiteral("top"));
    registerMasterVia(context(), canvas()->activeLayer(), 0);
    const int steps = int(canvas()->layerEditor().undoStepCount());

    // Cancelling a link that reaches a locked layer is refused and names it.
    context().project->findLayer(QStringLiteral("bottom"))->setLocked(true);
    endViaPropagationOrUnlink(context(), canvas()->activeLayer(), 0, false);
    QCOMPARE(status(), QStringLiteral("Слой «BOTTOM» заблокирован: связь VIA не изменена."));
    QCOMPARE(context().project->viaLinks().size(), 1);
    // A refused cancel must not leave an empty undo step behind.
    QCOMPARE(int(canvas()->layerEditor().undoStepCount()), steps);

    // Finishing changes only the waiting set.
    endViaPropagationOrUnlink(context(), canvas()->activeLayer(), 0, true);
    // BOTTOM is still locked at this point. Finishing goes through all the same, because it
    // changes neither a VIA nor a link.
    QCOMPARE(status(), QStringLiteral("Ожидание этой MASTER VIA завершено; уже принятые связи сохранены."));
    QVERIFY(context().session->waitingMasterVias.isEmpty());
    QCOMPARE(context().project->viaLinks().size(), 1);
    QVERIFY(pendingMasterViaKey(*context().session, canvas()->activeLayer(), 0).isEmpty());
}

// The VIAs taken1 and taken3 occupy via_link_1 and via_link_3 on two different layers. The new
// pair must get via_link_2, which shows that the first free number is used, not the highest plus
// one, and that ids on both layers count as taken.
void AppViaLinkingTest::pairDialogSavesAndRemoves() {
    CADProject project = board(0.02, true, true);
    addVia(project, QStringLiteral("top"), via(QStringLiteral("s"), QPointF(300, 300)));
    addVia(project, QStringLiteral("top"),
           via(QStringLiteral("taken1"), QPointF(500, 300), QStringLiteral("via_link_1")));
    addVia(project, QStringLiteral("bottom"),
           via(QStringLiteral("taken3"), QPointF(500, 500), QStringLiteral("via_link_3")));
    addVia(project, QStringLiteral("inner"), via(QStringLiteral("t"), QPointF(300, 300)));
    open(std::move(project), QStringLiteral("top"));

    // Filled while the dialog is open and compared after it has closed, when its label can no
    // longer be read. The label is read after the target layer is chosen, since its pair count
    // refers to the two selected layers.
    QString statusShown;
    whenDialogShows([&statusShown](QDialog *dialog) {
        auto *combo = dialog->findChild<QComboBox *>(QStringLiteral("viaLinkTargetLayer"));
        combo->setCurrentIndex(combo->findData(QStringLiteral("inner")));
        statusShown = dialog->findChild<QLabel *>(QStringLiteral("viaLinkStatus"))->text();
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    linkViaBetweenLayers(context(), canvas()->activeLayer(), 0);
    QCOMPARE(statusShown, QStringLiteral("Сохранённых пар между выбранными слоями: 0. Для совмещения нужно от 2 до 6 "
                                         "пар.\nВыбор ещё не сохранён. Нажмите «Сохранить пару VIA», затем свяжите "
                                         "следующую пару отверстий."));
    QCOMPARE(findVia(*context().project, QStringLiteral("top"), QStringLiteral("s"))->inter_layer_link_id,
             QStringLiteral("via_link_2"));
    QCOMPARE(findVia(*context().project, QStringLiteral("inner"), QStringLiteral("t"))->inter_layer_link_id,
             QStringLiteral("via_link_2"));
    // Only s and t count as a pair. The VIA taken1 has a link id too, but no VIA on INNER shares
    // it, so the total is 1.
    QCOMPARE(status(), QStringLiteral("Пара VIA сохранена: TOP ↔ INNER (via_link_2). Всего соответствующих пар: 1; "
                                      "минимум для совмещения: 2."));
    // The pairing changed VIAs on two layers, yet it must be a single undo step.
    QCOMPARE(canvas()->layerEditor().undoStepCount(), 1);

    whenDialogShows(
        [](QDialog *dialog) { dialog->findChild<QPushButton *>(QStringLiteral("viaLinkRemoveButton"))->click(); });
    linkViaBetweenLayers(context(), canvas()->activeLayer(), 0);
    // Removing clears only the VIA the dialog was opened for; its partner on INNER keeps
    // via_link_2.
    QVERIFY(findVia(*context().project, QStringLiteral("top"), QStringLiteral("s"))->inter_layer_link_id.isEmpty());
    QCOMPARE(findVia(*context().project, QStringLiteral("inner"), QStringLiteral("t"))->inter_layer_link_id,
             QStringLiteral("via_link_2"));
    QCOMPARE(status(), QStringLiteral("Связь VIA между слоями удалена."));

    // A locked layer opens no dialog and says so.
    canvas()->activeLayer()->setLocked(true);
    linkViaBetweenLayers(context(), canvas()->activeLayer(), 0);
    QCOMPARE(status(), QStringLiteral("Слой «TOP» заблокирован: связь VIA не изменена."));
    // Unlocked again so that the lock plays no part in the undos that follow.
    canvas()->activeLayer()->setLocked(false);

    // Each was one undo step: two undos give both VIAs back unlinked, the inner one included.
    QVERIFY(canvas()->undo());
    // The first undo took back the removal, so s had via_link_2 again; this one takes back the
    // pairing itself and clears both ends.
    QVERIFY(canvas()->undo());
    QVERIFY(findVia(*context().project, QStringLiteral("top"), QStringLiteral("s"))->inter_layer_link_id.isEmpty());
    QVERIFY(findVia(*context().project, QStringLiteral("inner"), QStringLiteral("t"))->inter_layer_link_id.isEmpty());
}

VELMORA_TEST_MAIN_ON_SCREEN(AppViaLinkingTest, 1600, 1000)
#include "test_app_vialinking.moc"
