/*
 * Tests the editing of a via that may share a link with vias on other layers. The table-driven
 * check calls applyLinkedViaEdit directly and compares its message, radius and list of member
 * drills. The undo test goes through CADLayerEditor and follows one edit across the edited via,
 * the linked via and the link record, back and forth again. The last test applies drill entries
 * straight to the layers to show that locked ones are left alone. The tests build on LinkedBoard,
 * whose editor works on the board's own project data.
 */
#include "cadlayereditor.h"
#include "linkedviaedit.h"
#include "objectat.h"
#include "viafieldfixture.h"

#include <QtTest>

using fieldfixtures::FieldBoard;

namespace {

// TOP, INNER 2, INNER 1 and BOTTOM at 0.01 mm per pixel; VIA "a" on TOP and "b" on BOTTOM form the link "L"
// (drill 0.3, copper 0.6), listed in the project's links; INNER 1 holds an unlinked VIA "c" of copper 0.8.
struct LinkedBoard : FieldBoard {
    // Works through pointers to lists inside this board's project, so it belongs to this one board
    // and must not be used beyond its life.
    CADLayerEditor editor;

    LinkedBoard() : FieldBoard(false) {
        // The two linked vias are tied by the link id "L" stored in each of them, and again by the
        // member list of the link record below. The orphan case further down relies on the ids
        // alone.
        layer(QStringLiteral("top")).setVias({via(QStringLiteral("a"), QStringLiteral("L"), 0.6)});
        layer(QStringLiteral("bottom")).setVias({via(QStringLiteral("b"), QStringLiteral("L"), 0.6)});
        layer(QStringLiteral("inner1")).setVias({via(QStringLiteral("c"), QString(), 0.8)});
        ViaLinking::Link link;
        link.id = QStringLiteral("L");
        link.synchronization_group_id = QStringLiteral("group");
        link.master_layer_id = QStringLiteral("top");
        link.master_via_id = QStringLiteral("a");
        link.finished_drill_diameter_mm = 0.3;
        link.members = {{QStringLiteral("top"), QStringLiteral("a")}, {QStringLiteral("bottom"), QStringLiteral("b")}};
        project.viaLinks() = {link};
        // The editor gets the addresses of the project's lists, not copies, so the tests can read
        // the result of an edit straight from the project.
        editor.setProjectData(&project.layers(), &project.viaLinks());
        editor.setPatterns(&project.patterns());
        editor.setComponentInstances(&project.componentInstances());
        editor.setActiveLayer(&layer(QStringLiteral("top")));
    }

    // Builds a via whose copper is given by its pixel radius; copper_diameter_mm is not set here.
    static CADVia via(const QString &id, const QString &linkId, double copper) {
        CADVia via;
        via.id = id;
        via.inter_layer_link_id = linkId;
        via.center = QPoint(1000, 1000);
        // At 0.01 mm per pixel, copper of 0.6 mm is 60 pixels across, so the radius is 30, or 0.6
        // * 50.
        via.radius_px = copper * 50.0;
        via.drill_diameter_mm = 0.3;
        return via;
    }

    // Looks the via up anew on each call. The tests call it again after each edit, undo or redo
    // instead of holding on to a reference.
    const CADVia &viaOn(const QString &layerId) { return layer(layerId).vias().first(); }
};

} // namespace

class LinkedEditTest : public QObject {
    Q_OBJECT

private slots:
    void check_data();
    void check();
    void editIsOneUndoStep();
    void lockedLayersAreNeverWritten();
};

// "index" is the via's place in its layer's list. "count" is the number of vias in the link, the
// edited one included, and "memberDrills" the number of other vias whose drill has to follow. Rows
// that expect an error leave both at 0, and these are then not compared.
void LinkedEditTest::check_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("layer");
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("copper");
    QTest::addColumn<double>("hole");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("memberDrills");

    // One message covers a hole that is too small, a hole that doesn't fit its copper, and copper
    // that is out of range or not a number.
    const QString diameter = QStringLiteral("Диаметр отверстия должен быть не меньше 0,001 мм и меньше наружной меди.");
    const QString unavailable = QStringLiteral("VIA недоступна для редактирования.");
    // 1000 mm is still accepted and 1000.5 is not. The accepted radius is 50000 pixels.
    QTest::newRow("unlinked, copper 1000") << ""
                                           << "inner1" << 0 << 1000.0 << 0.3 << "" << 1 << 0;
    QTest::newRow("unlinked, copper past 1000") << ""
                                                << "inner1" << 0 << 1000.5 << 0.3 << diameter << 0 << 0;
    QTest::newRow("hole 0.0009") << ""
                                 << "inner1" << 0 << 0.6 << 0.0009 << diameter << 0 << 0;
    // The hole has to be strictly smaller than the copper, so equal diameters are refused.
    QTest::newRow("hole equals copper") << ""
                                        << "top" << 0 << 0.6 << 0.6 << diameter << 0 << 0;
    // Comparisons with NaN are false, so a test such as "hole >= copper" alone would let this
    // value through.
    QTest::newRow("NaN copper") << ""
                                << "top" << 0 << qQNaN() << 0.3 << diameter << 0 << 0;
    // The layer holds one via, so index 1 is the first one past the end.
    QTest::newRow("index past the list") << ""
                                         << "top" << 1 << 0.6 << 0.3 << unavailable << 0 << 0;
    QTest::newRow("locked layer") << "lock top"
                                  << "top" << 0 << 0.6 << 0.3 << unavailable << 0 << 0;
    QTest::newRow("not a CAD layer") << "crop top"
                                     << "top" << 0 << 0.6 << 0.3 << unavailable << 0 << 0;
    QTest::newRow("uncalibrated") << "uncalibrate top"
                                  << "top" << 0 << 0.6 << 0.3 << "Сначала откалибруйте CAD-слой." << 0 << 0;
    // The millimetre value of the calibration is set to 1e-318, so small that dividing a diameter
    // by the scale leaves the range of a double.
    QTest::newRow("radius not representable")
        << "tiny scale"
        << "top" << 0 << 0.6 << 0.3 << "Невозможно преобразовать диаметр в координаты слоя." << 0 << 0;
    // Only the copper changes. Both vias of the link are counted, but the member on BOTTOM has
    // nothing to take over.
    QTest::newRow("linked, same hole") << ""
                                       << "top" << 0 << 0.7 << 0.3 << "" << 2 << 0;
    QTest::newRow("linked, new hole") << ""
                                      << "top" << 0 << 0.7 << 0.4 << "" << 2 << 1;
    // Without the layers the other members can't be found, so a linked via is refused even though
    // the edited layer itself is at hand.
    QTest::newRow("linked without layer list")
        << "no layers"
        << "top" << 0 << 0.7 << 0.4 << "Для изменения связанной VIA нужен контекст слоёв проекта." << 0 << 0;
    // The new hole of 0.5 fits the edited via's copper of 0.7 but not the member's copper of 0.5.
    // The message names the member's layer and via, with both diameters to six decimals.
    QTest::newRow("member copper too small")
        << "small member"
        << "top" << 0 << 0.7 << 0.5
        << "Слой «BOTTOM», VIA b: отверстие 0.500000 мм не помещается в медь 0.500000 мм. Сначала увеличьте медь на "
           "этом слое или уменьшите отверстие."
        << 0 << 0;
    // A locked member stands in the way only when its drill would change: at 0.3 the edit passes,
    // at 0.35 it is refused.
    QTest::newRow("locked member, same drill") << "lock bottom"
                                               << "top" << 0 << 0.7 << 0.3 << "" << 2 << 0;
    QTest::newRow("locked member, new drill")
        << "lock bottom"
        << "top" << 0 << 0.7 << 0.35 << "Связанный слой «BOTTOM» заблокирован. Изменения не применены." << 0 << 0;
    // A link may have one via per layer. The drill stays at 0.3 in this row and the next, so the
    // refusal doesn't depend on a new hole.
    QTest::newRow("two VIAs of the link on another layer")
        << "second on bottom"
        << "top" << 0 << 0.7 << 0.3 << "В одном слое две VIA используют одну связь. Сначала исправьте связь." << 0 << 0;
    QTest::newRow("two VIAs of the link on the edited layer")
        << "second on top"
        << "top" << 0 << 0.7 << 0.3 << "В одном слое две VIA используют одну связь. Сначала исправьте связь." << 0 << 0;
}

void LinkedEditTest::check() {
    QFETCH(QString, change);
    QFETCH(QString, layer);
    QFETCH(int, index);
    QFETCH(double, copper);
    QFETCH(double, hole);
    QFETCH(QString, error);
    QFETCH(int, count);
    QFETCH(int, memberDrills);
    LinkedBoard board;
    ProjectImage &top = board.layer(QStringLiteral("top"));
    ProjectImage &bottom = board.layer(QStringLiteral("bottom"));
    // Each change is made before the call and touches only this row's board.
    if (change == QLatin1String("lock top"))
        top.setLocked(true);
    else if (change == QLatin1String("crop top"))
        top.setLayerKind(QStringLiteral("CROP"));
    else if (change == QLatin1String("uncalibrate top"))
        top.setCalibrationPixels(0.0);
    else if (change == QLatin1String("tiny scale"))
        top.setCalibrationMillimeters(1e-318);
    else if (change == QLatin1String("lock bottom"))
        bottom.setLocked(true);
    else if (change == QLatin1String("small member"))
        bottom.setVias({LinkedBoard::via(QStringLiteral("b"), QStringLiteral("L"), 0.5)});
    else if (change == QLatin1String("second on bottom"))
        bottom.setVias(bottom.vias() + QList<CADVia>{LinkedBoard::via(QStringLiteral("b2"), QStringLiteral("L"), 0.6)});
    else if (change == QLatin1String("second on top"))
        top.setVias(top.vias() + QList<CADVia>{LinkedBoard::via(QStringLiteral("a2"), QStringLiteral("L"), 0.6)});
    const QList<ProjectImage> *layers = change == QLatin1String("no layers") ? nullptr : &board.project.layers();

    // Preset so that a successful call must clear the message itself; the expected text is then
    // empty.
    QString message = QStringLiteral("stale");
    const ViaEditing::LinkedViaEdit edit =
        ViaEditing::applyLinkedViaEdit(board.layer(layer), index, copper, hole, layers, &message);
    QCOMPARE(message, error);
    QCOMPARE(edit.ok, error.isEmpty());
    // A refused edit is judged by its message and the ok flag alone.
    if (!edit.ok)
        return;
    QCOMPARE(edit.linkViaCount, count);
    QCOMPARE(edit.finishedHole, hole);
    QCOMPARE(edit.radiusPixels, copper * 50.0);
    QCOMPARE(edit.memberDrills.size(), memberDrills);
    // The entry carries 0.3, the drill the member had before the edit, and not the new 0.4. It is
    // the value an undo needs to restore.
    if (memberDrills)
        QCOMPARE(edit.memberDrills.first(), (LinkedViaDrillEntry{QStringLiteral("bottom"), QStringLiteral("b"),
                                                                 QStringLiteral("L"), QStringLiteral("group"), 0.3}));
}

// The parts of this test build on one another: each starts from the drill, copper and undo count
// that the one before left behind, so their order matters.
void LinkedEditTest::editIsOneUndoStep() {
    LinkedBoard board;
    CADLayerEditor &editor = board.editor;
    QString error;

    // The same values again, or a drill of 0 that keeps the drill: nothing to do, no step.
    QVERIFY(editor.editVia(objectAt(editor, ObjectKind::Via, 0), 0.6, 0.3, &error));
    QVERIFY(editor.editVia(objectAt(editor, ObjectKind::Via, 0), 0.6, 0.0, &error));
    QCOMPARE(editor.undoStepCount(), 0);

    // Only the copper: one step without member drills; undo gives the copper back.
    QVERIFY2(editor.editVia(objectAt(editor, ObjectKind::Via, 0), 0.8, 0.0, &error), qPrintable(error));
    QCOMPARE(editor.undoStepCount(), 1);
    // Copper of 0.8 gives a radius of 0.8 * 50 = 40 pixels, and the diameter in millimetres is now
    // stored as well.
    QCOMPARE(board.viaOn(QStringLiteral("top")).radius_px, 40.0);
    QCOMPARE(*board.viaOn(QStringLiteral("top")).copper_diameter_mm, 0.8);
    QCOMPARE(board.viaOn(QStringLiteral("top")).drill_diameter_mm, 0.3);
    QVERIFY(editor.undo());
    QCOMPARE(board.viaOn(QStringLiteral("top")).radius_px, 30.0);

    // A new hole reaches the member on BOTTOM and the link record, in one step.
    QVERIFY2(editor.editVia(objectAt(editor, ObjectKind::Via, 0), 0.7, 0.4, &error), qPrintable(error));
    // Still one step: the copper edit was undone before, and this edit adds its own.
    QCOMPARE(editor.undoStepCount(), 1);
    QCOMPARE(board.viaOn(QStringLiteral("bottom")).drill_diameter_mm, 0.4);
    // The linked via takes over the hole only. Its copper stays at 0.6 mm, a radius of 30, while
    // the edited via gets 0.7.
    QCOMPARE(board.viaOn(QStringLiteral("bottom")).radius_px, 30.0);
    QCOMPARE(board.project.viaLinks().first().finished_drill_diameter_mm, 0.4);
    QVERIFY(editor.undo());
    QCOMPARE(board.viaOn(QStringLiteral("top")).drill_diameter_mm, 0.3);
    QCOMPARE(board.viaOn(QStringLiteral("bottom")).drill_diameter_mm, 0.3);
    QCOMPARE(board.project.viaLinks().first().finished_drill_diameter_mm, 0.3);
    QVERIFY(editor.redo());
    QCOMPARE(board.viaOn(QStringLiteral("bottom")).drill_diameter_mm, 0.4);
    QCOMPARE(board.project.viaLinks().first().finished_drill_diameter_mm, 0.4);

    // Once BOTTOM is locked the step cannot be taken back: refused, with the layer named, and nothing moves.
    board.layer(QStringLiteral("bottom")).setLocked(true);
    QVERIFY(!editor.undo());
    QCOMPARE(editor.lastError(), QStringLiteral("Отмена невозможна: слой «BOTTOM» заблокирован или удалён."));
    // The refused step stays on the undo side and does not move to redo, so the counts still match
    // what the board shows.
    QCOMPARE(editor.undoStepCount(), 1);
    QCOMPARE(editor.redoStepCount(), 0);
    QCOMPARE(board.viaOn(QStringLiteral("top")).drill_diameter_mm, 0.4);
    QCOMPARE(board.viaOn(QStringLiteral("bottom")).drill_diameter_mm, 0.4);

    // A refused edit says why and records nothing.
    QVERIFY(!editor.editVia(objectAt(editor, ObjectKind::Via, 0), 0.7, 0.45, &error));
    QCOMPARE(error, QStringLiteral("Связанный слой «BOTTOM» заблокирован. Изменения не применены."));
    QCOMPARE(editor.undoStepCount(), 1);
    editor.setTool(PCBDrawingToolTrace);
    // Starts a trace and leaves it open. The edit that follows asks for the values the via already
    // has, which would otherwise succeed as nothing to do, so the open operation must be checked
    // first.
    QVERIFY(editor.addTracePoint(QPointF(10, 10), 0.0));
    QVERIFY(!editor.editVia(objectAt(editor, ObjectKind::Via, 0), 0.7, 0.4, &error));
    QCOMPARE(error, QStringLiteral("Завершите текущую операцию перед изменением VIA."));

    // A link id without a link record: the step remembers a record of that id and group with the old drill.
    LinkedBoard orphan;
    // The vias keep their link id "L", so the member on BOTTOM can still be found through the
    // layers.
    orphan.project.viaLinks().clear();
    QVERIFY(orphan.editor.editVia(objectAt(orphan.editor, ObjectKind::Via, 0), 0.7, 0.4, &error));
    // Neither the edit nor its undo may put a link record into the project where there was none.
    QVERIFY(orphan.project.viaLinks().isEmpty());
    QCOMPARE(orphan.viaOn(QStringLiteral("bottom")).drill_diameter_mm, 0.4);
    QVERIFY(orphan.editor.undo());
    QVERIFY(orphan.project.viaLinks().isEmpty());
    QCOMPARE(orphan.viaOn(QStringLiteral("bottom")).drill_diameter_mm, 0.3);
}

void LinkedEditTest::lockedLayersAreNeverWritten() {
    LinkedBoard board;
    board.layer(QStringLiteral("bottom")).setLocked(true);
    // The locked layer comes first on purpose: skipping its entry must not keep the one for TOP
    // from being applied.
    const QList<LinkedViaDrillEntry> entries{
        {QStringLiteral("bottom"), QStringLiteral("b"), QStringLiteral("L"), QStringLiteral("group"), 0.5},
        {QStringLiteral("top"), QStringLiteral("a"), QStringLiteral("L"), QStringLiteral("group"), 0.5}};
    ViaEditing::applyLinkedViaDrills(&board.project.layers(), entries);
    QCOMPARE(board.viaOn(QStringLiteral("bottom")).drill_diameter_mm, 0.3);
    QCOMPARE(board.viaOn(QStringLiteral("top")).drill_diameter_mm, 0.5);
    // Capturing such entries refuses, since restoring them would change the locked layer.
    QVERIFY(!ViaEditing::captureLinkedViaDrills(&board.project.layers(), entries));
}

// Uses QTEST_MAIN, not the guiless variant of the other tests, so Qt chooses the application
// object by the modules in use.
QTEST_MAIN(LinkedEditTest)
#include "test_vias_linkededit.moc"
