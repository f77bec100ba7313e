/*
 * Checks which contact records detectAreaContacts() writes into a project for copper areas
 * touching pads, VIAs, footprint pads and other areas. Small scenes are built with the fixtures,
 * the detector runs on the project in place, and the records are read back as sorted text next to
 * the returned statistics. A table covers single-layer geometry, while separate tests cover VIAs
 * shared between layers, footprint pads, and repeated runs on one project. Coordinates are in
 * pixels, except for footprints, which are placed in millimetres.
 */
#include "areacontactdetector.h"
#include "connectionmodel.h"
#include "electricalfixtures.h"
#include "objectidentity.h"

#include <QtTest>

using namespace Electrical;
using fixtures::box;
using fixtures::copperArea;

namespace {

// One table row's input: the objects of a single layer and the tolerance for the detector.
// sceneProject() does not use the tolerance; contacts() passes it on itself.
struct Scene {
    QList<CopperArea> areas;
    QList<CADPad> pads;
    QList<CADVia> vias;
    double tolerance = 0.5;
};

// Turns the records that start at a copper area into lines such as "COPPER_AREA_PAD L1/a ->
// L1/p:BODY". Records of other kinds are passed over, and sorting makes the comparison independent
// of the order in which contacts were found. A repeated record would show up as a repeated line.
QStringList records(const CADProject &project) {
    QStringList lines;
    for (const ElectricalConnection &c : project.electricalConnections()) {
        if (c.first.kind == ObjectKind::CopperArea)
            lines.append(connectionKindText(c.kind) + QLatin1Char(' ') + c.first.layerId + QLatin1Char('/') +
                         c.first.objectId + QStringLiteral(" -> ") + c.second.layerId + QLatin1Char('/') +
                         c.second.objectId + QLatin1Char(':') + c.second_terminal);
    }
    lines.sort();
    return lines;
}

// The fixture layer gets no scale and no group here, so these scenes exercise pixel geometry and
// VIAs that belong to one layer.
CADProject sceneProject(const Scene &scene) {
    ProjectImage layer = fixtures::cadLayer(QStringLiteral("L1"));
    layer.setCopperAreas(scene.areas);
    layer.setPads(scene.pads);
    layer.setVias(scene.vias);
    return fixtures::projectWith({layer});
}

// A component with a single square pin of 0.2 mm. The instance id is fixed, so the expected
// component pad id can be built from "U1" and "p1".
ComponentLibrary::ComponentInstance footprint(const QString &layerId, const QPointF &positionMm) {
    ComponentLibrary::ComponentInstance instance;
    instance.id = QStringLiteral("U1");
    instance.layer_id = layerId;
    instance.position_mm = positionMm;
    ComponentLibrary::FootprintPad pin;
    pin.id = QStringLiteral("p1");
    pin.pin_number = QStringLiteral("1");
    pin.size_mm = QSizeF(0.2, 0.2);
    instance.definition_snapshot.footprint.pads = {pin};
    return instance;
}

} // namespace

// Lets the table's columns carry a Scene. The macro specialises a template, so it has to stand
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Scene)

class AreaContactsTest : public QObject {
    Q_OBJECT

private slots:
    void recordLayout();
    void contacts_data();
    void contacts();
    void commonVias();
    void footprintPads();
    void otherKindsStayAndSecondRunChangesNothing();
};

// Fixes the layout of a record without running the detector. The empty layer id of the second
// object is the case of a VIA named by its link, and it must still take its place in the parts
// that make up the connection id.
void AreaContactsTest::recordLayout() {
    ProjectImage layer = fixtures::cadLayer(QStringLiteral("L1"));
    const ElectricalConnection c =
        makeAreaConnection(layer, KeyedPath{QStringLiteral("a_island_1"), {}}, ConnectionKind::CopperAreaVia,
                           ObjectKind::Via, QString(), QStringLiteral("k"));
    QCOMPARE(c.id, connectionIdFor({QStringLiteral("COPPER_AREA_VIA"), QStringLiteral("L1"),
                                    QStringLiteral("a_island_1"), QString(), QStringLiteral("k")}));
    QCOMPARE(c.first.kind, ObjectKind::CopperArea);
    QCOMPARE(c.first_terminal, QStringLiteral("BODY"));
    QCOMPARE(c.second.layerId, QString());
    QCOMPARE(c.second_terminal, QStringLiteral("BODY"));
}

void AreaContactsTest::contacts_data() {
    QTest::addColumn<Scene>("scene");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("areas");
    using fixtures::pad;
    using fixtures::via;
    const CopperArea plate = copperArea(QStringLiteral("a"), {box(0, 0, 100, 100)});
    // Two islands with a gap from y = 48 to y = 52. An area in several pieces is named per island,
    // "a_island_0" and "a_island_1", while one in a single piece keeps its plain id.
    const CopperArea split = copperArea(QStringLiteral("a"), {box(0, 0, 100, 48), box(0, 52, 100, 48)});

    QTest::newRow("island over a pad") << Scene{{plate}, {pad("p", QRect(40, 40, 10, 10))}, {}}
                                       << QStringList{"COPPER_AREA_PAD L1/a -> L1/p:BODY"} << 1;
    // QRect(100, ...) starts one pixel right of the copper's edge at 100 when its left is 100.3.
    Scene near{{plate}, {}, {}};
    CADPad outside = pad("p", QRect(0, 40, 10, 10));
    // QRect holds whole pixels only, so the fraction comes from the offset: the left edge lands at
    // 0 + 100.3, which is 0.3 past the copper.
    outside.placement_offset_px = QPointF(100.3, 0);
    near.pads = {outside};
    QTest::newRow("pad 0.3 px away, tolerance 0.5") << near << QStringList{"COPPER_AREA_PAD L1/a -> L1/p:BODY"} << 1;
    // The row above already holds its own copy of the scene, so this changes the next row only.
    near.tolerance = 0.0;
    QTest::newRow("pad 0.3 px away, tolerance 0") << near << QStringList{} << 1;
    // The VIA spans y = 45 to 55 and so reaches over the gap into both islands, which gives two
    // records for one VIA.
    QTest::newRow("VIA over two islands")
        << Scene{{split}, {}, {via("v", QPointF(50, 50), 5)}}
        << QStringList{"COPPER_AREA_VIA L1/a_island_0 -> L1/v:BODY", "COPPER_AREA_VIA L1/a_island_1 -> L1/v:BODY"} << 1;
    // With half a pixel as radius the VIA reaches back from 100.4 to 99.9, just inside the copper.
    // The tolerance is 0 so that it cannot be what makes the contact.
    QTest::newRow("VIA of radius 0 counts half a pixel") << Scene{{plate}, {}, {via("v", QPointF(100.4, 50), 0)}, 0.0}
                                                         << QStringList{"COPPER_AREA_VIA L1/a -> L1/v:BODY"} << 1;
    QTest::newRow("VIA without id and not common is left out")
        << Scene{{plate}, {}, {via("", QPointF(50, 50), 5, "link")}} << QStringList{} << 1;
    // The areas overlap from x = 80 to 100. "b" is listed first, so the expected order must come
    // from the ids and not from the list.
    QTest::newRow("overlapping areas: the smaller id first")
        << Scene{{copperArea(QStringLiteral("b"), {box(80, 0, 100, 100)}), plate}, {}, {}}
        << QStringList{"COPPER_AREA_AREA L1/a -> L1/b:BODY"} << 2;
    // The squares share only the corner (100, 100), and even the default tolerance of 0.5 must not
    // turn that into a contact.
    QTest::newRow("areas touching in a point only")
        << Scene{{plate, copperArea(QStringLiteral("b"), {box(100, 100, 50, 50)})}, {}, {}} << QStringList{} << 2;
    // The pad lies in both areas, which would give the same record twice; one is expected, though
    // both areas are counted.
    QTest::newRow("two areas with one id: no contact between them, no repeated record")
        << Scene{{plate, copperArea(QStringLiteral("a"), {box(50, 0, 100, 100)})},
                 {pad("p", QRect(60, 40, 10, 10))},
                 {}}
        << QStringList{"COPPER_AREA_PAD L1/a -> L1/p:BODY"} << 2;
    // Keeps the plate's copper and adds the void flag and outline, so the flag alone must keep it
    // out of the contacts and out of the area count.
    CopperArea voidArea = plate;
    voidArea.copper_void = true;
    const QPolygonF square = box(0, 0, 100, 100);
    voidArea.void_points = QList<QPointF>(square.cbegin(), square.cend());
    QTest::newRow("copper void over a pad")
        << Scene{{voidArea}, {pad("p", QRect(40, 40, 10, 10))}, {}} << QStringList{} << 0;
    // Unlike the void, the plane is still counted as an area, but without a valid fill it has no
    // copper to touch the pad.
    CopperArea plane = makeRectangleCopperArea(QStringLiteral("g"), QPoint(0, 0), QPoint(100, 100));
    plane.ground_plane = true;
    QTest::newRow("GND plane without a valid fill")
        << Scene{{plane}, {pad("p", QRect(40, 40, 10, 10))}, {}} << QStringList{} << 1;
}

void AreaContactsTest::contacts() {
    QFETCH(Scene, scene);
    QFETCH(QStringList, expected);
    QFETCH(int, areas);
    CADProject project = sceneProject(scene);
    const AreaContactStats stats = detectAreaContacts(project, scene.tolerance);
    QCOMPARE(records(project), expected);
    QCOMPARE(stats.areas, areas);
    // The four counters together must match the number of records, so a contact counted but not
    // written, or the reverse, fails here.
    QCOMPARE(stats.padContacts + stats.viaContacts + stats.areaAreaContacts + stats.componentPadContacts,
             qint32(expected.size()));
}

void AreaContactsTest::commonVias() {
    // Link "k" on two layers of group G is one physical VIA: named by the link. On a layer without a group, or
    // with a link id found on one layer only, a VIA keeps its own id.
    const CopperArea plate = copperArea(QStringLiteral("a"), {box(0, 0, 100, 100)});
    // The same plate and VIA position on each layer, so that only group and link decide how a VIA
    // is named.
    QList<ProjectImage> layers;
    for (const auto &[id, group, link] : {std::tuple{"top", "G", "k"}, std::tuple{"bottom", "G", "k"},
                                          std::tuple{"loose", "", "k"}, std::tuple{"single", "G", "m"}}) {
        ProjectImage layer = fixtures::cadLayer(QString::fromLatin1(id), 0.0, QString::fromLatin1(group));
        layer.setCopperAreas({plate});
        layer.setVias({fixtures::via(QStringLiteral("v_") + QString::fromLatin1(id), QPointF(50, 50), 5,
                                     QString::fromLatin1(link))});
        layers.append(layer);
    }
    CADProject project = fixtures::projectWith(layers);
    detectAreaContacts(project, -1.0);
    QCOMPARE(records(project),
             (QStringList{"COPPER_AREA_VIA bottom/a -> /k:BODY", "COPPER_AREA_VIA loose/a -> loose/v_loose:BODY",
                          "COPPER_AREA_VIA single/a -> single/v_single:BODY", "COPPER_AREA_VIA top/a -> /k:BODY"}));
    // Both copies are one node: the two areas share a network.
    QCOMPARE(project.electricalConnections().size(), 4);
    // Only the records of the shared VIA are gathered, from "top" and "bottom"; a set of size 1
    // means they carry the same network id.
    QSet<QString> networks;
    for (const ElectricalConnection &c : project.electricalConnections()) {
        if (c.second.objectId == QLatin1String("k"))
            networks.insert(c.network_id);
    }
    QCOMPARE(networks.size(), 1);
}

void AreaContactsTest::footprintPads() {
    // A footprint pad under an island joins it, named by its component pad id with its pin number as terminal;
    // on an uncalibrated layer footprint pads take no part.
    ProjectImage calibrated = fixtures::cadLayer(QStringLiteral("L1"), 0.01);
    calibrated.setCopperAreas({copperArea(QStringLiteral("a"), {box(0, 0, 100, 100)})});
    ProjectImage uncalibrated = fixtures::cadLayer(QStringLiteral("L2"));
    uncalibrated.setCopperAreas({copperArea(QStringLiteral("b"), {box(0, 0, 100, 100)})});
    CADProject project = fixtures::projectWith({calibrated, uncalibrated});
    // Both footprints sit at the same place over copper, so the missing record for L2 can only
    // come from its missing scale. At 0.01 mm per pixel, 0.5 mm is pixel 50, the middle of the
    // plate.
    project.setComponentInstances(
        {footprint(QStringLiteral("L1"), QPointF(0.5, 0.5)), footprint(QStringLiteral("L2"), QPointF(0.5, 0.5))});
    const AreaContactStats stats = detectAreaContacts(project, -1.0);
    const QString padId = makeComponentPadId(QStringLiteral("U1"), QStringLiteral("p1"));
    QCOMPARE(records(project), (QStringList{"COPPER_AREA_COMPONENT_PAD L1/a -> L1/" + padId + ":1"}));
    QCOMPARE(stats.componentPadContacts, 1);

    // A footprint pad far from the copper touches nothing.
    project.setComponentInstances({footprint(QStringLiteral("L1"), QPointF(5.0, 5.0))});
    // Runs on the project that still holds the earlier record, so this also checks that a contact
    // no longer there is removed.
    detectAreaContacts(project, -1.0);
    QCOMPARE(records(project), QStringList{});
}

void AreaContactsTest::otherKindsStayAndSecondRunChangesNothing() {
    CADProject project =
        sceneProject(Scene{{copperArea(QStringLiteral("a"), {box(0, 0, 100, 48), box(0, 52, 100, 48)})},
                           {fixtures::pad(QStringLiteral("p"), QRect(40, 10, 10, 10))},
                           {fixtures::via(QStringLiteral("v"), QPointF(50, 50), 5)}});
    // A record of a kind this detector does not produce; it has to survive each of the runs below
    // untouched.
    ElectricalConnection other;
    other.id = QStringLiteral("kept");
    other.kind = ConnectionKind::TracePad;
    other.first.kind = ObjectKind::Trace;
    other.first.layerId = QStringLiteral("L1");
    other.first.objectId = QStringLiteral("t");
    other.second.kind = ObjectKind::Pad;
    other.second.layerId = QStringLiteral("L1");
    other.second.objectId = QStringLiteral("p");
    project.setElectricalConnections({other});
    QVERIFY(detectAreaContacts(project, -1.0).changed);
    const QList<ElectricalConnection> settled = project.electricalConnections();
    // The kept record, one for the pad in the upper island, and two for the VIA across the gap.
    QCOMPARE(settled.size(), 4);
    QVERIFY(!detectAreaContacts(project, -1.0).changed);
    // Compares whole records in their order, so the second run may neither rewrite nor reorder
    // them.
    QCOMPARE(project.electricalConnections(), settled);

    // The areas deleted: every record of the area kinds goes, the other one stays.
    project.layers()[0].setCopperAreas({});
    const AreaContactStats stats = detectAreaContacts(project, -1.0);
    QVERIFY(stats.changed);
    QCOMPARE(project.electricalConnections().size(), 1);
    QCOMPARE(project.electricalConnections().first().id, QStringLiteral("kept"));
}

// Runs with a core application only, so the test needs no display. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(AreaContactsTest)
#include "test_electrical_areacontacts.moc"
