#include "builtinfootprints.h"
#include "placementcontroller.h"
#include "smdfootprintpresets.h"

#include <QtTest>

#include <cmath>

using namespace ComponentLibrary;

class TestPlacementController : public QObject {
    Q_OBJECT

private slots:
    void startRefusals();
    void commitNeedsAHeldPosition();
    void sidesAndMirror();
    void rotationIsNormalised_data();
    void rotationIsNormalised();
    void footprintPlacement();
    void editsFollowTheInstanceNotItsIndex();
    void vanishedEditIsRefused();
    void removeSelected();
    void instanceAtPrefersTheLaterAndSkipsTheEdited();
    void bodyBandAndDraftBody();
    void padShapes_data();
    void padShapes();
};

namespace {

DefinitionSnapshot transistor() {
    return DefinitionSnapshot{bc817Component(), sot23Footprint()};
}

// A placed instance with a 10 x 6 mm body and no pads unless given, at the position.
ComponentInstance placed(const QString &id, const QString &layerId, const QPointF &position,
                         const QList<FootprintPad> &pads = {}) {
    ComponentInstance instance;
    instance.id = id;
    instance.reference_designator = id.toUpper();
    instance.layer_id = layerId;
    instance.board_side = BoardSide::TOP;
    instance.position_mm = position;
    instance.definition_snapshot.footprint.body_size_mm = QSizeF(10.0, 6.0);
    instance.definition_snapshot.footprint.pads = pads;
    return instance;
}

// A valid placed transistor, as a commit accepts it.
ComponentInstance transistorAt(const QString &id, const QPointF &position) {
    ComponentInstance instance;
    instance.id = id;
    instance.reference_designator = id.toUpper();
    instance.layer_id = QStringLiteral("cad");
    instance.board_side = BoardSide::TOP;
    instance.position_mm = position;
    instance.definition_snapshot = transistor();
    return instance;
}

FootprintPad pad(PadShape shape, const QSizeF &size, const QPointF &centre = QPointF(), double rotation = 0.0) {
    FootprintPad result;
    result.id = QStringLiteral("p");
    result.pin_number = QStringLiteral("1");
    result.shape = shape;
    result.size_mm = size;
    result.center_mm = centre;
    result.rotation_degrees = rotation;
    return result;
}

QStringList ids(const QList<ComponentInstance> &instances) {
    QStringList result;
    for (const ComponentInstance &instance : instances)
        result << instance.id;
    return result;
}

} // namespace

void TestPlacementController::startRefusals() {
    QString error = QStringLiteral("old");
    PlacementController detached;
    QVERIFY(!detached.begin(transistor(), QStringLiteral("cad"), BoardSide::TOP, QStringLiteral("Q1"), {}, &error));
    QCOMPARE(error, QStringLiteral("Component project storage is unavailable."));

    QList<ComponentInstance> instances;
    PlacementController controller(&instances);
    DefinitionSnapshot broken = transistor();
    broken.footprint.pads.clear();
    QVERIFY(!controller.begin(broken, QStringLiteral("cad"), BoardSide::TOP, QStringLiteral("Q1"), {}, &error));
    QVERIFY2(error.startsWith(QStringLiteral("Invalid component definition: ")), qPrintable(error));
    QVERIFY(!controller.begin(transistor(), QStringLiteral("cad"), BoardSide::UNSPECIFIED, QStringLiteral("Q1"), {},
                              &error));
    QVERIFY2(error.startsWith(QStringLiteral("Cannot start component placement: ")), qPrintable(error));
    QVERIFY(!controller.begin(transistor(), QStringLiteral("cad"), BoardSide::TOP, QStringLiteral("  "), {}, &error));
    QVERIFY2(error.startsWith(QStringLiteral("Cannot start component placement: ")), qPrintable(error));
    // A pad larger than a board can be is refused here, as the save would refuse it.
    DefinitionSnapshot absurd = transistor();
    absurd.footprint.pads.first().size_mm = QSizeF(5000.0, 1.0);
    QVERIFY(!controller.begin(absurd, QStringLiteral("cad"), BoardSide::TOP, QStringLiteral("Q1"), {}, &error));
    QCOMPARE(error, QStringLiteral("Invalid component definition: Footprint: Pad size must be at most 1000 mm, the "
                                   "largest a board can be: ") +
                        absurd.footprint.pads.first().id);
    QVERIFY(!controller.isActive());
    QVERIFY(!controller.draft());
    QVERIFY(!controller.beginEditAtIndex(0, true, &error));
    QCOMPARE(error, QStringLiteral("Selected component does not exist."));
}

void TestPlacementController::commitNeedsAHeldPosition() {
    QList<ComponentInstance> instances = {placed(QStringLiteral("a"), QStringLiteral("cad"), QPointF(50, 50))};
    PlacementController controller(&instances);
    controller.setSelectedIndex(0);
    QString error;
    QVERIFY(controller.begin(transistor(), QStringLiteral(" cad "), BoardSide::TOP, QStringLiteral(" Q7 "),
                             QPointF(3.0, 4.0), &error));
    QVERIFY(error.isEmpty());
    QCOMPARE(controller.selectedIndex(), -1);
    QVERIFY(controller.isFollowingCursor());
    QCOMPARE(controller.draft()->reference_designator, QStringLiteral("Q7"));
    QCOMPARE(controller.draft()->layer_id, QStringLiteral("cad"));
    QCOMPARE(controller.draft()->position_mm, QPointF(3.0, 4.0));
    QCOMPARE(controller.draft()->status, QStringLiteral("Manual"));
    QCOMPARE(controller.draft()->id.size(), 36);

    QVERIFY(!controller.commit(&error));
    QCOMPARE(error, QStringLiteral("Fix the component position on the CAD layer first."));
    QCOMPARE(instances.size(), 1);
    QVERIFY(controller.isActive());

    controller.setPosition(QPointF(std::nan(""), 1.0));
    QCOMPARE(controller.draft()->position_mm, QPointF(3.0, 4.0));
    controller.holdPosition();
    QVERIFY(controller.isPositionSet());
    QVERIFY(controller.commit(&error));
    QVERIFY(error.isEmpty());
    QCOMPARE(instances.size(), 2);
    QCOMPARE(instances.last().reference_designator, QStringLiteral("Q7"));
    QCOMPARE(controller.selectedIndex(), 1);
    QVERIFY(!controller.isActive());
    QVERIFY(!controller.draft());
    QVERIFY(!controller.commit(&error));
    QCOMPARE(error, QStringLiteral("Fix the component position on the CAD layer first."));
}

void TestPlacementController::sidesAndMirror() {
    QList<ComponentInstance> instances;
    PlacementController controller(&instances);
    QVERIFY(controller.begin(transistor(), QStringLiteral("cad"), BoardSide::BOTTOM, QStringLiteral("Q1"), {}));
    QVERIFY(controller.draft()->mirrored);
    controller.toggleMirror();
    QVERIFY(!controller.draft()->mirrored);
    QVERIFY(controller.begin(transistor(), QStringLiteral("cad"), BoardSide::TOP, QStringLiteral("Q1"), {}));
    QVERIFY(!controller.draft()->mirrored);
    controller.cancel();
    controller.toggleMirror(); // idle: nothing
    QVERIFY(!controller.draft());
}

void TestPlacementController::rotationIsNormalised_data() {
    QTest::addColumn<double>("degrees");
    QTest::addColumn<double>("stored");
    QTest::newRow("-90") << -90.0 << 270.0;
    QTest::newRow("720") << 720.0 << 0.0;
    QTest::newRow("450") << 450.0 << 90.0;
    QTest::newRow("NaN is ignored") << std::nan("") << 30.0;
    QTest::newRow("infinity is ignored") << HUGE_VAL << 30.0;
}

void TestPlacementController::rotationIsNormalised() {
    QFETCH(double, degrees);
    QFETCH(double, stored);
    QList<ComponentInstance> instances;
    PlacementController controller(&instances);
    QVERIFY(controller.begin(transistor(), QStringLiteral("cad"), BoardSide::TOP, QStringLiteral("Q1"), {}));
    controller.setRotation(30.0);
    controller.setRotation(degrees);
    QCOMPARE(controller.draft()->rotation_degrees, stored);
}

void TestPlacementController::footprintPlacement() {
    QList<ComponentInstance> instances;
    PlacementController controller(&instances);
    const DefinitionSnapshot snapshot = makeUnassignedFootprintComponent(chip0603Footprint(), QString());
    QString error;
    QVERIFY2(controller.beginFootprint(snapshot, QStringLiteral("cad"), BoardSide::TOP, QPointF(1, 2), &error),
             qPrintable(error));
    QCOMPARE(controller.draft()->reference_designator, QStringLiteral("REF**"));
    QCOMPARE(controller.draft()->placement_content, PlacementContent::FOOTPRINT_ONLY);
    QCOMPARE(controller.draft()->value, snapshot.footprint.display_name);
    QVERIFY(controller.draft()->marking.isEmpty());
}

// An edit holds the instance, not its list position: instances removed or inserted elsewhere meanwhile never make
// the commit overwrite another instance.
void TestPlacementController::editsFollowTheInstanceNotItsIndex() {
    QList<ComponentInstance> instances = {transistorAt(QStringLiteral("a"), QPointF(0, 0)),
                                          transistorAt(QStringLiteral("b"), QPointF(20, 0)),
                                          transistorAt(QStringLiteral("c"), QPointF(40, 0))};
    PlacementController controller(&instances);
    QVERIFY(controller.beginEditAtIndex(2, false));
    QVERIFY(controller.isEditing());
    QCOMPARE(controller.editIndex(), 2);
    QCOMPARE(controller.selectedIndex(), 2);
    controller.setPosition(QPointF(41, 1));

    instances.removeAt(0);
    QCOMPARE(controller.editIndex(), 1);
    instances.prepend(transistorAt(QStringLiteral("x"), QPointF(90, 0)));
    instances.prepend(transistorAt(QStringLiteral("y"), QPointF(90, 0)));
    QCOMPARE(controller.editIndex(), 3);
    QCOMPARE(controller.selectedIndex(), 3);

    QString error;
    QVERIFY2(controller.commit(&error), qPrintable(error));
    QCOMPARE(ids(instances), (QStringList{"y", "x", "b", "c"}));
    QCOMPARE(instances.at(3).position_mm, QPointF(41, 1));
    QCOMPARE(instances.at(2).position_mm, QPointF(20, 0));
    QCOMPARE(controller.selectedIndex(), 3);
}

void TestPlacementController::vanishedEditIsRefused() {
    QList<ComponentInstance> instances = {transistorAt(QStringLiteral("a"), QPointF(0, 0)),
                                          transistorAt(QStringLiteral("b"), QPointF(20, 0)),
                                          transistorAt(QStringLiteral("c"), QPointF(40, 0))};
    PlacementController controller(&instances);
    QVERIFY(controller.beginEditAtIndex(2, false));
    instances.removeAt(2);
    QString error;
    QVERIFY(!controller.commit(&error));
    QCOMPARE(error, QStringLiteral("The edited component was removed before confirmation."));
    QCOMPARE(ids(instances), (QStringList{"a", "b"}));
    QVERIFY(controller.isActive());
    QCOMPARE(controller.editIndex(), -1);
    controller.cancel();
    QVERIFY(!controller.isActive());
}

void TestPlacementController::removeSelected() {
    QList<ComponentInstance> instances = {placed(QStringLiteral("a"), QStringLiteral("cad"), QPointF(0, 0)),
                                          placed(QStringLiteral("b"), QStringLiteral("cad"), QPointF(20, 0)),
                                          placed(QStringLiteral("c"), QStringLiteral("cad"), QPointF(40, 0))};
    PlacementController controller(&instances);
    controller.setSelectedIndex(1);
    QVERIFY(controller.begin(transistor(), QStringLiteral("cad"), BoardSide::TOP, QStringLiteral("Q1"), {}));
    controller.setSelectedIndex(1);
    QVERIFY(!controller.removeSelected()); // a placement is active
    QCOMPARE(instances.size(), 3);
    controller.cancel();
    QCOMPARE(controller.selectedIndex(), 1); // the selection survives a cancel
    QVERIFY(controller.removeSelected());
    QCOMPARE(ids(instances), (QStringList{"a", "c"}));
    QCOMPARE(controller.selectedIndex(), -1);
    QVERIFY(!controller.removeSelected());
    controller.setSelectedIndex(7);
    QCOMPARE(controller.selectedIndex(), -1);
}

void TestPlacementController::instanceAtPrefersTheLaterAndSkipsTheEdited() {
    QList<ComponentInstance> instances = {placed(QStringLiteral("a"), QStringLiteral("cad"), QPointF(0, 0)),
                                          placed(QStringLiteral("b"), QStringLiteral("cad"), QPointF(0, 0)),
                                          placed(QStringLiteral("c"), QStringLiteral("other"), QPointF(0, 0))};
    PlacementController controller(&instances);
    const QPointF edge(5.0, 0.0);
    QCOMPARE(controller.instanceAt(QStringLiteral("cad"), edge, 0.1), 1);
    QCOMPARE(controller.instanceAt(QStringLiteral("other"), edge, 0.1), 2);
    QCOMPARE(controller.instanceAt(QStringLiteral("CAD"), edge, 0.1), -1);
    QVERIFY(controller.beginEditAtIndex(1, true));
    QCOMPARE(controller.instanceAt(QStringLiteral("cad"), edge, 0.1), 0);
    controller.cancel();
    QCOMPARE(controller.instanceAt(QStringLiteral("cad"), edge, 0.1), 1);
    QCOMPARE(PlacementController().instanceAt(QStringLiteral("cad"), edge, 0.1), -1);
}

void TestPlacementController::bodyBandAndDraftBody() {
    ComponentInstance instance = placed(QStringLiteral("a"), QStringLiteral("cad"), QPointF(10, 10),
                                        {pad(PadShape::RECTANGLE, QSizeF(1.0, 1.0), QPointF(-3.0, 0.0))});
    // The middle of the body, away from the pad: only the whole body (the draft) contains it.
    QVERIFY(!PlacementController::footprintContainsPoint(instance, QPointF(11, 10), 0.2, false));
    QVERIFY(PlacementController::footprintContainsPoint(instance, QPointF(11, 10), 0.2, true));
    // The outline band picks, inside or just outside, and so does the pad.
    QVERIFY(PlacementController::footprintContainsPoint(instance, QPointF(14.9, 10), 0.2, false));
    QVERIFY(PlacementController::footprintContainsPoint(instance, QPointF(15.15, 12), 0.2, false));
    QVERIFY(!PlacementController::footprintContainsPoint(instance, QPointF(15.3, 10), 0.2, false));
    QVERIFY(PlacementController::footprintContainsPoint(instance, QPointF(7, 10.4), 0.0, false));
    // A negative tolerance counts as 0.
    QVERIFY(PlacementController::footprintContainsPoint(instance, QPointF(15, 10), -1.0, false));

    // Turned a quarter and mirrored on TOP: the pad at footprint (-3, 0) lies at board (10, 7) without the mirror
    // and at (10, 13) with it.
    instance.rotation_degrees = 90.0;
    QVERIFY(PlacementController::footprintContainsPoint(instance, QPointF(10, 7), 0.0, false));
    instance.mirrored = true;
    QVERIFY(PlacementController::footprintContainsPoint(instance, QPointF(10, 13), 0.0, false));
    QVERIFY(!PlacementController::footprintContainsPoint(instance, QPointF(10, 7), 0.0, false));

    QList<ComponentInstance> instances;
    PlacementController controller(&instances);
    QVERIFY(!controller.draftContains(QPointF(0, 0), 1.0));
    QVERIFY(
        controller.begin(transistor(), QStringLiteral("cad"), BoardSide::TOP, QStringLiteral("Q1"), QPointF(10, 10)));
    QVERIFY(controller.draftContains(QPointF(10, 10), 0.0));
    QVERIFY(!controller.draftContains(QPointF(20, 10), 0.5));
}

void TestPlacementController::padShapes_data() {
    QTest::addColumn<int>("shape");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<bool>("hit");
    const int round = int(PadShape::ROUND);
    const int oval = int(PadShape::OVAL);
    const int rectangle = int(PadShape::RECTANGLE);
    QTest::newRow("round along x") << round << QPointF(0.5, 0.0) << true;
    QTest::newRow("round along y: the larger half size counts") << round << QPointF(0.0, 0.5) << true;
    QTest::newRow("round diagonal") << round << QPointF(0.35, 0.35) << true;
    QTest::newRow("round beyond") << round << QPointF(0.0, 0.51) << false;
    QTest::newRow("oval along x") << oval << QPointF(0.5, 0.0) << true;
    QTest::newRow("oval along y") << oval << QPointF(0.0, 0.5) << false;
    QTest::newRow("oval corner") << oval << QPointF(0.45, 0.28) << false;
    QTest::newRow("rectangle corner") << rectangle << QPointF(0.49, 0.29) << true;
    QTest::newRow("rectangle beyond") << rectangle << QPointF(0.5, 0.31) << false;
}

void TestPlacementController::padShapes() {
    QFETCH(int, shape);
    QFETCH(QPointF, point);
    QFETCH(bool, hit);
    // A body far away, so that only the pad can be hit.
    ComponentInstance instance =
        placed(QStringLiteral("a"), QStringLiteral("cad"), QPointF(0, 0), {pad(PadShape(shape), QSizeF(1.0, 0.6))});
    instance.definition_snapshot.footprint.body_size_mm = QSizeF(100.0, 100.0);
    QCOMPARE(PlacementController::footprintContainsPoint(instance, point, 0.0, false), hit);
    // The pad's own rotation turns its frame: a quarter turn swaps the axes.
    instance.definition_snapshot.footprint.pads[0].rotation_degrees = 90.0;
    QCOMPARE(PlacementController::footprintContainsPoint(instance, QPointF(-point.y(), point.x()), 0.0, false), hit);
}

QTEST_GUILESS_MAIN(TestPlacementController)
#include "test_library_placementcontroller.moc"
