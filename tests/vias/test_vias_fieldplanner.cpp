/*
 * Plans whole VIA fields on a small test board and checks the resulting plan. A test takes
 * Parameters from a FieldBoard, may change the board or the field, and calls plan(). A ready plan
 * carries the project state before and after, while a refused one carries an error and, once the
 * grid exists, its candidates with their conflicts. The first test also passes its plan to
 * CADLayerEditor to follow apply, undo and redo. The board has 100 pixels to the millimetre, which
 * links the pixel and millimetre values expected here.
 */
#include "cadlayereditor.h"
#include "viafieldfixture.h"

#include <QSet>
#include <QtTest>

#include <cmath>

using fieldfixtures::FieldBoard;
using fieldfixtures::px;
using fieldfixtures::rectangle;

namespace {

// Compared literally with the conflict text of a candidate, so both languages and the punctuation
// count.
const QString kSpacing = QStringLiteral("Grid pitch violates drill/copper spacing / Недостаточный шаг.");

// The error of a field with conflicts: their number, the advice to exclude the red points or
// change the parameters, and the first conflict. Both values go in through one arg() call, so a
// percent sign and digit inside the first conflict would not be taken for a placeholder.
QString summary(int count, const QString &first) {
    return QStringLiteral("Конфликтов: %1. Исключите красные точки или измените параметры. Первый: %2")
        .arg(QString::number(count), first);
}

// Adds up the VIAs of all layer entries in one state. An entry holds the full list of its layer,
// old VIAs included, so only the difference between two states tells how many a plan adds.
int viaCount(const ViaStack::UndoState &state) {
    int count = 0;
    for (const ViaStack::LayerVias &entry : state.layers)
        count += int(entry.vias.size());
    return count;
}

// Applies one named change to the board and the field; the field is the five-VIA strip on TOP.
void prepare(const QString &change, FieldBoard &board, ViaField::Parameters &field) {
    // A reference to the project's own list, so the edits below act on the board directly. A name
    // that matches no branch changes nothing; the table in failures_data() must therefore spell
    // the names exactly.
    QList<ProjectImage> &layers = board.project.layers();
    if (change == QLatin1String("outline 1 % larger")) {
        // The pixels of the calibration stay as they are and only the length they stand for
        // changes, so the outline's scale no longer agrees with the copper's.
        board.layer(QStringLiteral("outline")).setCalibrationMillimeters(1.01);
    } else if (change == QLatin1String("mirrored outline")) {
        // The outline's pixels are the copper's mirrored left to right, and its square is drawn mirrored too.
        ProjectImage &outline = board.layer(QStringLiteral("outline"));
        // Maps x to 3000 - x: the corner drawn at 29 mm, pixel 2900, lands on pixel 100. The
        // outline thus covers 1 to 29 mm of the board again, and the plan is expected to succeed.
        outline.setSynchronizationTransform(QTransform(-1, 0, 0, 1, 3000, 0));
        outline.setTraces(
            {fieldfixtures::closedTrace(QStringLiteral("edge"), {px(29, 1), px(1, 1), px(1, 29), px(29, 29)})});
    } else if (change == QLatin1String("inner layer added")) {
        // The field's stack was recorded before this layer existed, so the two no longer match.
        layers.insert(3, fieldfixtures::fieldLayer(QStringLiteral("inner3"), QStringLiteral("COPPER"),
                                                   QStringLiteral("INNER"), 3));
    } else if (change == QLatin1String("inner numbers swapped")) {
        // The set of layers stays the same and only their order changes, which has an error of its
        // own.
        board.layer(QStringLiteral("inner1")).setGerberLayerIndex(2);
        board.layer(QStringLiteral("inner2")).setGerberLayerIndex(1);
    } else if (change == QLatin1String("uncalibrated active layer")) {
        board.layer(QStringLiteral("top")).setCalibrationPixels(0.0);
    } else if (change == QLatin1String("two outlines")) {
        // A copy rather than a reference, because it gets an id of its own and because append()
        // may move the list's storage.
        ProjectImage second = board.layer(QStringLiteral("outline"));
        second.setId(QStringLiteral("outline2"));
        layers.append(second);
    } else if (change == QLatin1String("uncalibrated outline")) {
        board.layer(QStringLiteral("outline")).setCalibrationPixels(0.0);
    } else if (change == QLatin1String("outline without traces")) {
        board.layer(QStringLiteral("outline")).setTraces({});
    } else if (change == QLatin1String("uncalibrated inner layer")) {
        board.layer(QStringLiteral("inner1")).setCalibrationPixels(0.0);
    } else if (change == QLatin1String("inner layer at another scale")) {
        board.layer(QStringLiteral("inner1")).setCalibrationMillimeters(1.1);
    } else if (change == QLatin1String("inner layer without canvas")) {
        board.layer(QStringLiteral("inner1")).setImageWidth(0);
    } else if (change == QLatin1String("plain VIA on BOTTOM")) {
        // Only an id and a centre are set, with no link to a physical VIA. The planner cannot tell
        // which layers such a VIA passes through and has to refuse.
        CADVia via;
        via.id = QStringLiteral("lonely");
        via.center = px(5, 25);
        board.layer(QStringLiteral("bottom")).setVias({via});
    } else if (change == QLatin1String("trace far outside")) {
        // 200000000 pixels are 2 km at the board's scale. The trace is on a layer that the field
        // merely passes, which shows that obstacles there are examined as well.
        board.layer(QStringLiteral("inner2"))
            .setTraces(
                {fieldfixtures::segment(QStringLiteral("far"), QPoint(200000000, 0), QPoint(200000100, 0), 0.2)});
    } else if (change == QLatin1String("no region")) {
        field.regions.clear();
    } else if (change == QLatin1String("silkscreen active")) {
        layers.append(
            fieldfixtures::fieldLayer(QStringLiteral("silk"), QStringLiteral("SILKSCREEN"), QStringLiteral("TOP"), 0));
        field.activeLayerId = QStringLiteral("silk");
    } else if (change == QLatin1String("no outline")) {
        // Relies on the outline being the last layer of the board.
        layers.removeLast();
    }
}

} // namespace

class FieldPlannerTest : public QObject {
    Q_OBJECT

private slots:
    void fiveCandidatesGiveOneUndoStep();
    void passageLayerActive();
    void failures_data();
    void failures();
    void spacingRuleEqualsEveryPair_data();
    void spacingRuleEqualsEveryPair();
    void conflictsAreCollected();
};

void FieldPlannerTest::fiveCandidatesGiveOneUndoStep() {
    FieldBoard board;
    // The board then already holds a physical VIA, so the lists in the plan are not empty at the
    // start and new entries must be told from old ones.
    board.obstacles();
    const ViaField::Parameters field = board.fiveField();
    const ViaField::Plan plan = board.plan(field);
    QVERIFY2(plan.isReady(), qPrintable(plan.error));
    QCOMPARE(plan.activeLayerId, QStringLiteral("top"));
    QCOMPARE(plan.candidates.size(), 5);
    QVERIFY(plan.change.handled && plan.change.error.isEmpty());
    // The fingerprint stands for the layers, links and component instances as they were when the
    // plan was made. It is what ties a plan to one state of the project.
    QCOMPARE(plan.fingerprint, ViaField::layerStackFingerprint(board.project.layers(), board.project.viaLinks(),
                                                               &board.project.componentInstances()));

    // TOP and BOTTOM make contact, the inner layers are passed: two layer entries, five new links, ten VIAs.
    const ViaStack::UndoState &before = plan.change.before;
    const ViaStack::UndoState &after = plan.change.after;
    QCOMPARE(after.layers.size(), 2);
    QCOMPARE(before.layers.size(), 2);
    QCOMPARE(before.layers.at(0).layerId, QStringLiteral("top"));
    QCOMPARE(after.layers.at(1).layerId, QStringLiteral("bottom"));
    // The entry repeats the complete VIA list of the layer, so undo can put the whole list back.
    QCOMPARE(before.layers.at(0).vias, board.layer(QStringLiteral("top")).vias());
    QCOMPARE(viaCount(after) - viaCount(before), 10);
    QCOMPARE(after.links.size(), 5);
    QCOMPARE(before.links.size(), 5);
    for (int i = 0; i < 5; ++i) {
        // A link entry without a value in the state before means that the link did not exist yet,
        // so undo has to remove it.
        QVERIFY(!before.links.at(i).link.has_value());
        const ViaLinking::Link &link = *after.links.at(i).link;
        QVERIFY(link.id.startsWith(QLatin1String("via_physical_")));
        QCOMPARE(link.synchronization_group_id, QStringLiteral("group"));
        QCOMPARE(link.master_layer_id, QStringLiteral("top"));
        QCOMPARE(link.finished_drill_diameter_mm, 0.3);
        // The link records the full stack with its passage layers, whereas its members are only
        // the two layers that receive a VIA.
        QCOMPARE(*link.through_stack, field.stack);
        QCOMPARE(link.members.size(), 2);
        QCOMPARE(link.members.at(0).layer_id, QStringLiteral("top"));
        QCOMPARE(link.members.at(1).layer_id, QStringLiteral("bottom"));
        QCOMPARE(link.master_via_id, link.members.at(0).via_id);
        // New VIAs follow the old ones in the order of the candidates, hence the offset by the old
        // list's size.
        const CADVia &topVia = after.layers.at(0).vias.at(before.layers.at(0).vias.size() + i);
        QCOMPARE(topVia.id, link.master_via_id);
        QVERIFY(topVia.id.startsWith(QLatin1String("via_stack_view_")));
        QCOMPARE(topVia.inter_layer_link_id, link.id);
        // The first centre at 10.5 mm is pixel 1050, and the pitch of 1 mm moves each further one
        // by 100 pixels.
        QCOMPARE(*topVia.precise_image_center, QPointF(1050.0 + 100.0 * i, 1050.0));
        QCOMPARE(topVia.center, QPoint(1050 + 100 * i, 1050));
        QCOMPARE(*topVia.board_center_mm, QPointF(10.5 + i, 10.5));
        QCOMPARE(*link.board_center_mm, QPointF(10.5 + i, 10.5));
        // Half the copper diameter in pixels: 0.6 / 2 * 100 = 30.
        QCOMPARE(topVia.radius_px, 30.0);
        QCOMPARE(*topVia.copper_diameter_mm, 0.6);
        QCOMPARE(topVia.drill_diameter_mm, 0.3);
        QCOMPARE(topVia.status, QStringLiteral("Via field"));
        QCOMPARE(topVia.confidence, 1.0);
    }
    // The VIA named by the change is the last one of the field, on the active layer.
    QCOMPARE(plan.change.viaId, after.links.last().link->master_via_id);

    // The layer editor inserts the whole field as one undo step of the active layer.
    CADLayerEditor editor;
    // The editor gets pointers to the board's own lists, so what it does can be read back from the
    // board below.
    editor.setProjectData(&board.project.layers(), &board.project.viaLinks());
    editor.setPatterns(&board.project.patterns());
    editor.setComponentInstances(&board.project.componentInstances());
    editor.setActiveLayer(&board.project.layers()[0]);
    // A copy of the links taken before the plan is applied, for the comparison after undo.
    const QList<ViaLinking::Link> linksBefore = board.project.viaLinks();
    QString error;
    QVERIFY2(editor.applyViaFieldPlan(plan, &error), qPrintable(error));
    QCOMPARE(editor.undoStepCount(), 1);
    QCOMPARE(editor.lastViaId(), plan.change.viaId);
    QCOMPARE(board.project.viaLinks().size(), linksBefore.size() + 5);
    QCOMPARE(board.layer(QStringLiteral("bottom")).vias(), after.layers.at(1).vias);
    QVERIFY(board.layer(QStringLiteral("inner1")).vias().isEmpty());
    // The same plan again is stale: the project it was checked on has changed.
    QVERIFY(!editor.applyViaFieldPlan(plan, &error));
    QCOMPARE(error, QStringLiteral("Project changed. Reopen and validate the field / Проект изменился. Повторите "
                                   "проверку поля."));
    // One undo must restore the state before the first call, which also shows that the refused
    // second call added no step.
    QVERIFY(editor.undo());
    QCOMPARE(board.project.viaLinks(), linksBefore);
    QCOMPARE(board.layer(QStringLiteral("bottom")).vias(), before.layers.at(1).vias);
    QCOMPARE(board.layer(QStringLiteral("top")).vias(), before.layers.at(0).vias);
    QVERIFY(editor.redo());
    QCOMPARE(board.layer(QStringLiteral("top")).vias(), after.layers.at(0).vias);
}

void FieldPlannerTest::passageLayerActive() {
    FieldBoard board;
    // An inner layer is only passed by the drill and gets no VIA. There is then no new VIA to name
    // on the active layer and viaId stays empty, although the five links are still made.
    const ViaField::Plan plan = board.plan(board.fiveField(QStringLiteral("inner1")));
    QVERIFY2(plan.isReady(), qPrintable(plan.error));
    QVERIFY(plan.change.viaId.isEmpty());
    QCOMPARE(plan.change.after.links.size(), 5);
}

void FieldPlannerTest::failures_data() {
    // The change is a name that prepare() knows and may differ from the title of the row. An empty
    // error marks a board on which the plan must succeed.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("error");
    QTest::newRow("no outline") << "no outline"
                                << "";
    QTest::newRow("mirrored outline") << "mirrored outline"
                                      << "";
    QTest::newRow("outline 1 % larger") << "outline 1 % larger"
                                        << "Board Outline calibration differs from copper.";
    QTest::newRow("grid") << "no region"
                          << "Invalid field dimensions or selection / Некорректные параметры поля.";
    QTest::newRow("stack") << "silkscreen active"
                           << "Select a synchronized CAD copper layer / Выберите синхронизированный слой меди CAD.";
    QTest::newRow("inner layer added") << "inner layer added"
                                       << "Layer stack changed. Reopen field editor.";
    QTest::newRow("inner numbers swapped") << "inner numbers swapped"
                                           << "Layer stack order changed.";
    QTest::newRow("uncalibrated active layer") << "uncalibrated active layer"
                                               << "Calibrate the active layer first.";
    QTest::newRow("two outlines") << "two outlines"
                                  << "Several Board Outline layers in the group.";
    QTest::newRow("uncalibrated outline") << "uncalibrated outline"
                                          << "Invalid Board Outline alignment.";
    QTest::newRow("outline without traces") << "outline without traces"
                                            << "Board Outline has no closed traces.";
    QTest::newRow("uncalibrated inner layer") << "uncalibrated inner layer"
                                              << "Invalid calibration: INNER1";
    QTest::newRow("inner layer at another scale") << "inner layer at another scale"
                                                  << "Inconsistent physical calibration: INNER1";
    // The space at the end of the expected text is part of the message and is compared too.
    QTest::newRow("inner layer without canvas") << "inner layer without canvas"
                                                << "Invalid canvas bounds: INNER1 ";
    QTest::newRow("contact collection") << "plain VIA on BOTTOM"
                                        << "VIA on another layer requires a physical layer recipe: lonely";
    QTest::newRow("unusable obstacle") << "trace far outside"
                                       << "Invalid obstacle geometry: trace:far";
}

void FieldPlannerTest::failures() {
    QFETCH(QString, change);
    QFETCH(QString, error);
    FieldBoard board;
    board.obstacles();
    ViaField::Parameters field = board.fiveField();
    // The field was taken from the board before this call, so a changed layer stack looks like an
    // edit made after the field was opened.
    prepare(change, board, field);
    const ViaField::Plan plan = board.plan(field);
    QCOMPARE(plan.error, error);
    QCOMPARE(plan.isReady(), error.isEmpty());
    // The active layer is reported for a refused plan too, even when it is not a copper layer.
    QCOMPARE(plan.activeLayerId, field.activeLayerId);
    if (!error.isEmpty()) {
        // A refused plan must hold nothing that could be applied: no change, no states and no
        // fingerprint.
        QVERIFY(!plan.change.handled);
        QVERIFY(plan.change.after.layers.isEmpty() && plan.change.after.links.isEmpty());
        QVERIFY(plan.fingerprint.isEmpty());
        // A failure after the grid keeps its candidates, so that the dialog can still show them.
        QCOMPARE(plan.candidates.size(), change == QLatin1String("no region") ? 0 : 5);
    }
}

void FieldPlannerTest::spacingRuleEqualsEveryPair_data() {
    QTest::addColumn<double>("pitch");
    QTest::addColumn<double>("pitchY");
    QTest::addColumn<double>("angle");
    QTest::addColumn<bool>("staggered");
    QTest::addColumn<QString>("net");
    QTest::addColumn<int>("conflicts");
    // Spacing 0.8 (copper 0.6 + clearance 0.2), or 0.55 (drill 0.3 + hole gap 0.25) with a confirmed net.
    // Conflicts: -1 every candidate but the first, 0 none, -2 some.
    QTest::newRow("pitch 0.5") << 0.5 << 0.5 << 0.0 << false << "" << -1;
    QTest::newRow("pitch 0.5, confirmed net") << 0.5 << 0.5 << 0.0 << false << "GND" << -1;
    QTest::newRow("pitch 1") << 1.0 << 1.0 << 0.0 << false << "" << 0;
    // The limit itself is allowed, since only a distance below the spacing is a conflict.
    QTest::newRow("pitch 0.8 exactly") << 0.8 << 0.8 << 0.0 << false << "" << 0;
    // 0.6 is too close for 0.8 but keeps the 0.55 of a confirmed net, and turning the grid leaves
    // the distances as they are.
    QTest::newRow("pitch 0.6, turned, confirmed net") << 0.6 << 0.6 << 33.0 << false << "GND" << 0;
    // Within a row the 0.85 keeps the spacing of 0.8. Rows are 0.45 apart and the nearest
    // neighbour is at most half a pitch to the side, so it is no further than hypot(0.425, 0.45) =
    // 0.62 away.
    QTest::newRow("staggered, rows close") << 0.85 << 0.45 << 0.0 << true << "" << -2;
    // The same case with a confirmed net: 0.6 within a row keeps 0.55, but the next row comes
    // within hypot(0.3, 0.3) = 0.42.
    QTest::newRow("staggered, turned, rows close") << 0.6 << 0.3 << 71.0 << true << "GND" << -2;
    QTest::newRow("staggered, rows apart") << 0.9 << 0.9 << 0.0 << true << "" << 0;
}

void FieldPlannerTest::spacingRuleEqualsEveryPair() {
    QFETCH(double, pitch);
    QFETCH(double, pitchY);
    QFETCH(double, angle);
    QFETCH(bool, staggered);
    QFETCH(QString, net);
    QFETCH(int, conflicts);
    FieldBoard board(false);
    ViaField::Parameters field = board.parameters(QStringLiteral("top"), {rectangle(9.0, 9.0, 12.0, 12.0)});
    field.pitchX = pitch;
    field.pitchY = pitchY;
    field.angleDegrees = angle;
    field.staggered = staggered;
    field.originX = 15.03;
    field.originY = 14.98;
    field.stack.confirmed_net = net;
    const ViaField::Plan plan = board.plan(field);
    // Enough candidates are needed for the comparison of pairs to mean anything.
    QVERIFY(plan.candidates.size() > 10);
    const double spacing = net.isEmpty() ? 0.8 : 0.55;
    int refused = 0;
    // The reference answer, found by comparing each candidate with every earlier one. Earlier
    // candidates count even when they were refused themselves: at a pitch of 0.5 the third in a
    // row is 1.0 from the first, yet it conflicts with the refused second.
    for (qsizetype j = 0; j < plan.candidates.size(); ++j) {
        bool close = false;
        for (qsizetype i = 0; i < j && !close; ++i) {
            const QPointF d = plan.candidates.at(i).position - plan.candidates.at(j).position;
            // The small tolerance keeps rounding in the grid positions from turning a distance of
            // exactly 0.8 into a conflict.
            close = std::hypot(d.x(), d.y()) < spacing - 1e-8;
        }
        QCOMPARE(plan.candidates.at(j).conflict, close ? kSpacing : QString());
        refused += close ? 1 : 0;
    }
    // The strict upper limit in the last case keeps "some" apart from "every candidate but the
    // first".
    if (conflicts == -1)
        QCOMPARE(refused, plan.candidates.size() - 1);
    else if (conflicts == 0)
        QCOMPARE(refused, 0);
    else
        QVERIFY(refused > 0 && refused < plan.candidates.size() - 1);
    // A single refused candidate is enough to refuse the whole field.
    QCOMPARE(plan.error, refused ? summary(refused, kSpacing) : QString());
}

void FieldPlannerTest::conflictsAreCollected() {
    // A netless trace on TOP crosses the first three of the five VIAs.
    FieldBoard board;
    // The trace ends at 12.6 and the VIAs stand at 10.5, 11.5 and so on. The fourth, at 13.5, is
    // 0.9 from that end, or 0.8 from its copper, and stays free.
    board.layer(QStringLiteral("top"))
        .setTraces({fieldfixtures::segment(QStringLiteral("tr"), px(10, 10.5), px(12.6, 10.5), 0.2)});
    ViaField::Plan plan = board.plan(board.fiveField());
    QCOMPARE(plan.error, summary(3, QStringLiteral("TOP: trace:tr")));
    QCOMPARE(plan.candidates.size(), 5);
    for (int i = 0; i < 5; ++i) {
        const ViaField::Candidate &candidate = plan.candidates.at(i);
        QCOMPARE(candidate.conflict, i < 3 ? QStringLiteral("TOP: trace:tr") : QString());
        QCOMPARE(candidate.conflictLayerId, i < 3 ? QStringLiteral("top") : QString());
        QCOMPARE(candidate.conflictObjectKey, i < 3 ? QStringLiteral("trace:tr") : QString());
        // A trace without a net on a contact layer may be permitted, so these conflicts are marked
        // as ones that can be lifted.
        QCOMPARE(candidate.permissible, i < 3);
    }
    // Permitted on TOP, the trace no longer refuses the field.
    ViaField::Parameters permitted = board.fiveField();
    // The entry joins the layer id and the object key with a slash, the same two values that the
    // refused candidates report.
    permitted.permittedContacts.insert(QStringLiteral("top/trace:tr"));
    plan = board.plan(permitted);
    QVERIFY2(plan.isReady(), qPrintable(plan.error));

    // 0.1 mm inside the board edge a VIA of radius 0.5 (copper 0.6 and clearance 0.2) crosses the outline.
    ViaField::Parameters edge = board.parameters(QStringLiteral("top"), {rectangle(0.75, 10.0, 0.7, 1.0)});
    edge.margin = 0.0;
    // The board edge is at x = 1, so this centre is 0.1 inside it. The region is just large enough
    // for this one candidate.
    edge.originX = 1.1;
    edge.originY = 10.5;
    plan = board.plan(edge);
    QCOMPARE(plan.candidates.size(), 1);
    QVERIFY2(plan.candidates.first().conflict.startsWith(QLatin1String("Board Outline: ")),
             qPrintable(plan.candidates.first().conflict));
    QVERIFY(plan.candidates.first().conflict.contains(QLatin1String("'edge'")));
    // A conflict with the outline belongs to no copper layer, so it carries no layer id.
    QVERIFY(plan.candidates.first().conflictLayerId.isEmpty());
    QCOMPARE(plan.error, summary(1, plan.candidates.first().conflict));

    // A copper layer whose image ends before the field refuses the VIAs beyond it.
    FieldBoard narrow;
    // 1200 pixels are 12 mm: the centres at 10.5 and 11.5 lie on the image, and the three from
    // 12.5 on lie beyond it.
    narrow.layer(QStringLiteral("bottom")).setImageWidth(1200);
    plan = narrow.plan(narrow.fiveField());
    QCOMPARE(plan.error, summary(3, QStringLiteral("Outside layer bounds: BOTTOM")));
    QCOMPARE(plan.candidates.at(1).conflict, QString());
    QCOMPARE(plan.candidates.at(2).conflict, QStringLiteral("Outside layer bounds: BOTTOM"));
}

// Creates the application object that fits the Qt modules in use before the tests run, so the
// layer editor is never built without one.
QTEST_MAIN(FieldPlannerTest)
#include "test_vias_fieldplanner.moc"
