/*
 * These tests feed small in-memory boards to collectCopperContacts and compare the contacts it
 * appends and the error text it returns. A test starts from threeLayers(), changes layers, links
 * or component instances, and calls collect() with a layer index; an empty string back means
 * success. Contacts are checked by key, order, label and millimetre geometry, and failures by
 * their exact message. Tests that reuse a contact list clear it before the next call. The last
 * test skips the collection and compares footprint pad outlines with the shared placement
 * functions.
 */
#include "coppercontacts.h"
#include "copperfixtures.h"
#include "objectidentity.h"
#include "polygonregion.h"

#include <QtTest>

using namespace fixtures;

namespace {

// Holds by value what the collection reads, so a test can damage one layer, link or instance
// without touching another test.
struct Board {
    QList<ProjectImage> layers;
    QList<ViaLinking::Link> links;
    QList<ComponentLibrary::ComponentInstance> instances;
};

// Layers "top", "inner", "bottom" of one board at 0.1 mm per pixel.
Board threeLayers() {
    Board board;
    // The position in this list is the index collect() takes: 0 is top, 1 is inner, 2 is bottom.
    board.layers = {copperLayer("top", "TOP"), copperLayer("inner"), copperLayer("bottom", "BOTTOM")};
    return board;
}

// Returns the error text, empty on success. The asked layer is also part of the full list passed
// along, because contacts of one layer depend on links and VIAs of the others. The index must be
// valid, since at() does not check it gracefully.
QString collect(const Board &board, int layer, QList<CopperContact> &contacts) {
    return collectCopperContacts(board.layers.at(layer), board.layers, board.links, &board.instances, contacts);
}

// Keeps the list order, so comparing the result checks the sequence as well as the content.
QStringList keys(const QList<CopperContact> &contacts) {
    QStringList list;
    for (const CopperContact &c : contacts)
        list.append(c.key);
    return list;
}

// Builds a component at (10, 20) mm with two 0.8 by 0.6 mm pads, 1 mm to either side of its
// origin. With drilled set only pad 2 gets a hole, so pad 1 stays an ordinary surface pad.
ComponentLibrary::ComponentInstance instance(const QString &id, const QString &layer, bool drilled = false) {
    ComponentLibrary::ComponentInstance i;
    i.id = id;
    i.reference_designator = QStringLiteral("R1");
    i.layer_id = layer;
    i.position_mm = QPointF(10.0, 20.0);
    ComponentLibrary::FootprintPad a;
    a.id = QStringLiteral("1");
    a.pin_number = QStringLiteral("1");
    a.center_mm = QPointF(-1.0, 0.0);
    a.size_mm = QSizeF(0.8, 0.6);
    ComponentLibrary::FootprintPad b = a;
    b.id = QStringLiteral("2");
    b.pin_number = QStringLiteral("2");
    b.center_mm = QPointF(1.0, 0.0);
    if (drilled)
        b.drill_diameter_mm = 0.6;
    i.definition_snapshot.footprint.pads = {a, b};
    return i;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the table for the test of
// the same name, which then runs once per row.
class TestCopperContacts : public QObject {
    Q_OBJECT

private slots:
    void emptyLayerGivesNothing();
    void everyKindInOrderWithKeysAndLabels();
    void physicalViaListedOnceUnderItsLink();
    void physicalViaRadiusAndFailures_data();
    void physicalViaRadiusAndFailures();
    void viasOfOtherLayersNeedARecipeOrALink();
    void drilledFootprintPadAnywhereFails();
    void footprintPadsFollowTheComponentPlacement_data();
    void footprintPadsFollowTheComponentPlacement();
};

// An empty layer is a success with no contacts, not an error.
void TestCopperContacts::emptyLayerGivesNothing() {
    const Board board = threeLayers();
    QList<CopperContact> contacts;
    QCOMPARE(collect(board, 0, contacts), QString());
    QVERIFY(contacts.isEmpty());
}

// The expected order is VIAs, traces, pads, then footprint pads. Three entries must be left out:
// t2 because it is unfinished, t3 because it has no points, and c2 because it sits on the bottom
// layer.
void TestCopperContacts::everyKindInOrderWithKeysAndLabels() {
    Board board = threeLayers();
    ProjectImage &top = board.layers[0];
    top.setVias({via("v1", QPointF(100, 100), 5.0)});
    CADTrace unfinished = trace("t2", {QPointF(0, 0), QPointF(50, 0)}, 0.3);
    unfinished.unfinished = true;
    top.setTraces({trace("t1", {QPointF(0, 50), QPointF(80, 50)}, 0.3), unfinished, trace("t3", {}, 0.3)});
    top.setPads({pad("p1", QRect(200, 200, 20, 10), 2.0, 1.0)});
    board.instances = {instance("c1", "top"), instance("c2", "bottom")};

    QList<CopperContact> contacts;
    QCOMPARE(collect(board, 0, contacts), QString());
    // Both components number their pads 1 and 2, so the footprint key is built from the component
    // id together with the pad id.
    const QString padA = makeComponentPadId("c1", "1"), padB = makeComponentPadId("c1", "2");
    QCOMPARE(keys(contacts), QStringList({"via:v1", "trace:t1", "pad:p1", "footprint:" + padA, "footprint:" + padB}));
    QCOMPARE(contacts.at(0).label, QString("VIA v1"));
    QCOMPARE(contacts.at(1).label, QString("Трасса / Trace t1"));
    QCOMPARE(contacts.at(2).label, QString("Площадка / Pad 1 p1"));
    QCOMPARE(contacts.at(3).label, QString("R1 — площадка / pad 1"));

    // The plain VIA: centre and radius in millimetres, round copper of that radius.
    QCOMPARE(contacts.at(0).center, QPointF(10.0, 10.0));
    // A radius of 5 pixels at 0.1 mm per pixel gives 0.5 mm, hence bounds 1.0 mm wide.
    QCOMPARE(contacts.at(0).radius, 0.5);
    QVERIFY(qAbs(contacts.at(0).bounds.width() - 1.0) < 1e-9);
    // The trace: 8 mm long, 0.3 mm wide with round caps.
    QVERIFY(qAbs(contacts.at(1).bounds.width() - 8.3) < 1e-6);
    // The round caps add 0.15 mm at each end, so the length grows from 8.0 to 8.3 mm while the
    // height stays at the trace width.
    QVERIFY(qAbs(contacts.at(1).bounds.height() - 0.3) < 1e-6);
    // Nothing here comes from a link with a net or a recipe, so nets and flags stay unset. The
    // stored bounds must agree with the path they were taken from.
    for (const CopperContact &c : contacts) {
        QVERIFY(c.net.isEmpty());
        QVERIFY(!c.passage && !c.isolatedFromPlanes);
        QCOMPARE(c.bounds, c.copperPath.boundingRect());
    }
}

// The contact takes its key and label from the link, not from the VIA objects on the layers, so
// one through VIA gives one entry.
void TestCopperContacts::physicalViaListedOnceUnderItsLink() {
    Board board = threeLayers();
    board.links = {throughVia(board.layers, "link1", QPointF(300, 300), 0.4,
                              {recipe("top", ThroughViaStackLayer::Contact, 0.9),
                               recipe("inner", ThroughViaStackLayer::Contact, 0.8, true),
                               recipe("bottom", ThroughViaStackLayer::Contact, 0.9)},
                              "GND", 0.3)};
    QList<CopperContact> contacts;
    QCOMPARE(collect(board, 1, contacts), QString());
    QCOMPARE(keys(contacts), QStringList({"via:link1"}));
    const CopperContact &c = contacts.first();
    QCOMPARE(c.label, QString("VIA link1"));
    QCOMPARE(c.net, QString("GND"));
    QVERIFY(c.isolatedFromPlanes);
    // The radius is half of the inner recipe's 0.8 mm copper. The outer recipes would give 0.45
    // and the 0.4 mm drill 0.2, so this shows that the recipe of the asked layer is used.
    QCOMPARE(c.radius, 0.4);
    QCOMPARE(c.center, QPointF(30.0, 30.0));
    QCOMPARE(c.passageClearance, 0.3);
}

// The mode and copper columns go into the inner recipe. The breakage column names the one thing
// the test damages, and the radius column is not compared when an error is expected.
void TestCopperContacts::physicalViaRadiusAndFailures_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("copper");
    QTest::addColumn<QString>("breakage");
    QTest::addColumn<QString>("error");
    QTest::addColumn<double>("radius");
    // A passage has no copper contact, so the 0.4 mm drill sets the radius to 0.2 and the 0.9 mm
    // copper is ignored.
    QTest::newRow("passage takes the drill") << int(ThroughViaStackLayer::Passage) << 0.9 << ""
                                             << "" << 0.2;
    QTest::newRow("contact takes the copper") << int(ThroughViaStackLayer::Contact) << 0.9 << ""
                                              << "" << 0.45;
    QTest::newRow("contact without copper") << int(ThroughViaStackLayer::Contact) << 0.0 << ""
                                            << "Invalid physical VIA: link1" << 0.0;
    QTest::newRow("no recipe for the layer") << int(ThroughViaStackLayer::Contact) << 0.9 << "recipe"
                                             << "Physical VIA is missing a layer recipe: link1" << 0.0;
    QTest::newRow("MASTER VIA gone") << int(ThroughViaStackLayer::Contact) << 0.9 << "master"
                                     << "Missing physical VIA or alignment: link1" << 0.0;
    QTest::newRow("layer alignment not invertible") << int(ThroughViaStackLayer::Contact) << 0.9 << "alignment"
                                                    << "Missing physical VIA or alignment: link1" << 0.0;
}

void TestCopperContacts::physicalViaRadiusAndFailures() {
    QFETCH(int, mode);
    QFETCH(double, copper);
    QFETCH(QString, breakage);
    QFETCH(QString, error);
    QFETCH(double, radius);
    Board board = threeLayers();
    QList<ThroughViaStackLayer> recipes = {recipe("top", ThroughViaStackLayer::Contact), recipe("inner", mode, copper),
                                           recipe("bottom", ThroughViaStackLayer::Contact)};
    // Index 1 is the inner recipe. It has to go before throughVia builds the link from this list.
    if (breakage == "recipe")
        recipes.removeAt(1);
    board.links = {throughVia(board.layers, "link1", QPointF(300, 300), 0.4, recipes)};
    if (breakage == "master")
        board.links[0].master_via_id = "gone";
    // An all-zero matrix has determinant 0 and so no inverse, which leaves no way to map the VIA
    // into this layer.
    if (breakage == "alignment")
        board.layers[1].setSynchronizationTransform(QTransform(0, 0, 0, 0, 0, 0));
    QList<CopperContact> contacts;
    QCOMPARE(collect(board, 1, contacts), error);
    if (!error.isEmpty())
        return;
    QCOMPARE(contacts.size(), 1);
    QCOMPARE(contacts.first().radius, radius);
    QCOMPARE(contacts.first().passage, mode == ThroughViaStackLayer::Passage);
}

// Three collections of the top layer follow: one where the link pairs the foreign VIA, one with an
// unpaired VIA, and one with that VIA's layer moved to another group.
void TestCopperContacts::viasOfOtherLayersNeedARecipeOrALink() {
    Board board = threeLayers();
    board.layers[0].setVias({via("va", QPointF(10, 10), 3.0, "L1")});
    board.layers[1].setVias({via("vb", QPointF(10, 10), 3.0, "L1")});
    ViaLinking::Link link;
    link.id = "L1";
    link.synchronization_group_id = "group_1";
    link.master_layer_id = "top";
    link.master_via_id = "va";
    // The link has no layer recipes, only this pairing of va with vb. It is enough for vb on the
    // inner layer to be accepted without an error.
    link.members = {{"top", "va"}, {"inner", "vb"}};
    board.links = {link};

    QList<CopperContact> contacts;
    QCOMPARE(collect(board, 0, contacts), QString());
    // Only va is listed, because vb belongs to the inner layer.
    QCOMPARE(keys(contacts), QStringList({"via:va"}));

    // The same VIA on the bottom layer carries a link that names no member here: it needs a recipe.
    board.layers[2].setVias({via("vc", QPointF(10, 10), 3.0, "L1")});
    contacts.clear();
    QCOMPARE(collect(board, 0, contacts), QString("VIA on another layer requires a physical layer recipe: vc"));
    // A layer of another board is not looked at.
    board.layers[2].setSynchronizationGroupId("group_2");
    contacts.clear();
    QCOMPARE(collect(board, 0, contacts), QString());
}

// Component c2 is on the bottom layer, yet collecting the inner or the top layer fails on it, so
// the drill check covers components of other layers too.
void TestCopperContacts::drilledFootprintPadAnywhereFails() {
    Board board = threeLayers();
    board.instances = {instance("c1", "top"), instance("c2", "bottom", true)};
    QList<CopperContact> contacts;
    QCOMPARE(collect(board, 1, contacts), QString("Through-hole footprint padstack requires review: c2"));
    // The pads appended before the failure stay.
    contacts.clear();
    QCOMPARE(collect(board, 0, contacts), QString("Through-hole footprint padstack requires review: c2"));
    // Both are pads of c1, which comes before c2 in the instance list.
    QCOMPARE(contacts.size(), 2);
}

// The four rows combine both board sides with both mirror states, since each can flip the pad's
// position and its direction of rotation.
void TestCopperContacts::footprintPadsFollowTheComponentPlacement_data() {
    QTest::addColumn<int>("side");
    QTest::addColumn<bool>("mirrored");
    QTest::newRow("top") << int(ComponentLibrary::BoardSide::TOP) << false;
    QTest::newRow("top mirrored") << int(ComponentLibrary::BoardSide::TOP) << true;
    QTest::newRow("bottom") << int(ComponentLibrary::BoardSide::BOTTOM) << false;
    QTest::newRow("bottom mirrored") << int(ComponentLibrary::BoardSide::BOTTOM) << true;
}

// The pad lies off both axes and has its own 20 degree turn on top of the component's 30, so a
// swapped axis or a wrong sign moves the corners.
void TestCopperContacts::footprintPadsFollowTheComponentPlacement() {
    QFETCH(int, side);
    QFETCH(bool, mirrored);
    ComponentLibrary::ComponentInstance component = instance("c1", "top");
    component.board_side = ComponentLibrary::BoardSide(side);
    component.mirrored = mirrored;
    component.rotation_degrees = 30.0;
    // This refers to the pad inside the component, so later changes to it are seen through both
    // arguments of the placement calls.
    ComponentLibrary::FootprintPad &pad = component.definition_snapshot.footprint.pads[0];
    pad.center_mm = QPointF(1.5, 0.7);
    pad.rotation_degrees = 20.0;
    // The rectangle's corners land where the shared placement puts them, whatever the side.
    const QPainterPath copper = footprintPadCopperPath(component, pad);
    // One ring of four points means a plain rectangle, with no hole and no repeated closing point.
    const CopperGeometry::Region region = CopperGeometry::regionFromPath(copper, 1e-6);
    QCOMPARE(region.rings.size(), 1);
    const QPolygonF expected = footprintPadBoardPolygon(component, pad);
    QCOMPARE(region.rings.first().size(), 4);
    // Corners are matched by distance rather than index, because the ring may start at another
    // corner or run the other way round.
    for (const QPointF &corner : expected) {
        const bool found = std::any_of(region.rings.first().cbegin(), region.rings.first().cend(),
                                       [&](const QPointF &p) { return QLineF(p, corner).length() < 1e-9; });
        QVERIFY2(found, qPrintable(QString("corner %1 %2").arg(corner.x()).arg(corner.y())));
    }
    // A round pad is centred on the pad's board centre.
    pad.shape = ComponentLibrary::PadShape::ROUND;
    const QRectF round = footprintPadCopperPath(component, pad).boundingRect();
    const QPointF centre = mapFootprintPadCenterToBoard(component, pad);
    QVERIFY(QLineF(round.center(), centre).length() < 1e-9);
}

// No application object is created, so tests in this class must not use widgets.
QTEST_APPLESS_MAIN(TestCopperContacts)
#include "test_copper_contacts.moc"
