/*
 * Checks how connection records are grouped into networks and how networks are then queried and
 * named. Records are built by hand without a network id; assignNetworks sorts the list in place,
 * writes network_id into it and returns the number of networks. Query tests then store that list
 * in a CADProject, because the query functions read the ids from the project and not from the
 * local list. So the order is build, assign, store, ask, and after a list is changed the same
 * steps are repeated. The tests share only the small builders at the top and no state.
 */
#include "connectionmodel.h"
#include "electricalfixtures.h"
#include "netnames.h"
#include "networks.h"
#include "objectidentity.h"

#include <QtTest>

#include <algorithm>

using namespace Electrical;

namespace {

// Builds a record with network_id left empty, so that an id found later can only come from
// assignNetworks or from the test itself. Only the first end's terminal can be chosen; the second
// is fixed to BODY. A VIA end with an empty layer id names an inter-layer link instead of a VIA on
// one layer.
ElectricalConnection link(const QString &id, ObjectKind firstType, const QString &firstLayer,
                          const QString &firstObject, ObjectKind secondType, const QString &secondLayer,
                          const QString &secondObject, const QString &firstTerminal = QStringLiteral("BODY")) {
    ElectricalConnection c;
    c.id = id;
    c.kind = ConnectionKind::Foreign;
    c.foreign_texts = {QStringLiteral("TEST"), connectionObjectTypeText(firstType),
                       connectionObjectTypeText(secondType)};
    c.first.kind = firstType;
    c.first.layerId = firstLayer;
    c.first.objectId = firstObject;
    c.first_terminal = firstTerminal;
    c.second.kind = secondType;
    c.second.layerId = secondLayer;
    c.second.objectId = secondObject;
    c.second_terminal = QStringLiteral("BODY");
    return c;
}

// Both ends lie on layer L1, so two records share a node exactly when they repeat a trace id.
ElectricalConnection tracePair(const QString &id, const QString &a, const QString &b) {
    return link(id, ObjectKind::Trace, QStringLiteral("L1"), a, ObjectKind::Trace, QStringLiteral("L1"), b);
}

// Looks records up by id because assignNetworks reorders the list and positions do not survive it.
// With a repeated id the first record wins. A record that is not found gives a non-empty text, so
// a check that a record has no network fails if the record itself was lost.
QString networkOf(const QList<ElectricalConnection> &list, const QString &id) {
    for (const ElectricalConnection &c : list) {
        if (c.id == id)
            return c.network_id;
    }
    return QStringLiteral("<missing>");
}

// The instance has two pads, p1 and p2, with the pin numbers 1 and 2 cut from those ids. The keys
// of the confirmed map must be these bare pad ids, not the ids that makeComponentPadId builds for
// connection ends.
ComponentLibrary::ComponentInstance component(const QString &id, const QString &layerId,
                                              const QMap<QString, QString> &confirmed) {
    ComponentLibrary::ComponentInstance instance;
    instance.id = id;
    instance.layer_id = layerId;
    for (const QString &padId : {QStringLiteral("p1"), QStringLiteral("p2")}) {
        ComponentLibrary::FootprintPad pad;
        pad.id = padId;
        pad.pin_number = padId.mid(1);
        instance.definition_snapshot.footprint.pads.append(pad);
    }
    instance.confirmed_pad_nets = confirmed;
    return instance;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a new test has to be declared
// here to run at all.
class NetworksTest : public QObject {
    Q_OBJECT

private slots:
    void networkIdIsDigestOfSortedKeys();
    void emptyListHasNoNetworks();
    void chainIsOneNetworkWhateverTheOrder();
    void incompleteRecordsJoinNothing();
    void traceTouchedTwiceIsOneNode();
    void assignmentSortsById();
    void networkQueries();
    void objectsOfNetworkFollowLinkedVias();
    void netNamesAreTrimmedUpperCasedAndMerged();
    void conflictingNamesAreListed();
    void padLabels();
};

// The expected ids are fixed texts, so a change to the key format, the digest or its length shows
// up here even if grouping still works. The second case has Cyrillic layer and object ids, which
// also pins how non-ASCII text enters the digest.
void NetworksTest::networkIdIsDigestOfSortedKeys() {
    const QStringList keys = {objectKey(ObjectKind::Trace, QStringLiteral("L1"), QStringLiteral("t1")),
                              objectKey(ObjectKind::Via, QString(), QStringLiteral("link_7"))};
    QCOMPARE(networkIdFor(keys), QStringLiteral("net_bbfd1dabb544e7216099"));
    QCOMPARE(networkIdFor({objectKey(ObjectKind::Pad, QStringLiteral("слой"), QStringLiteral("п1"))}),
             QStringLiteral("net_c49ba8305d448bd6b5b7"));
}

void NetworksTest::emptyListHasNoNetworks() {
    QList<ElectricalConnection> list;
    QCOMPARE(assignNetworks(list), 0);
    QVERIFY(list.isEmpty());
}

// c_ab and c_bc share trace B, so A, B and C form one network, while X and Y form the second. The
// third order also uses c_bc with its ends swapped, which must not change the id either.
void NetworksTest::chainIsOneNetworkWhateverTheOrder() {
    const ElectricalConnection ab = tracePair(QStringLiteral("c_ab"), QStringLiteral("A"), QStringLiteral("B"));
    const ElectricalConnection bc = tracePair(QStringLiteral("c_bc"), QStringLiteral("B"), QStringLiteral("C"));
    const ElectricalConnection cb = tracePair(QStringLiteral("c_bc"), QStringLiteral("C"), QStringLiteral("B"));
    const ElectricalConnection xy = tracePair(QStringLiteral("c_xy"), QStringLiteral("X"), QStringLiteral("Y"));

    QStringList keys;
    for (const QString &t : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")})
        keys.append(objectKey(ObjectKind::Trace, QStringLiteral("L1"), t));
    // The expected id is taken over the sorted keys of all three traces, not over the keys of a
    // single record.
    std::sort(keys.begin(), keys.end());
    const QString expected = networkIdFor(keys);

    const QList<QList<ElectricalConnection>> orders = {{ab, bc, xy}, {bc, xy, ab}, {xy, cb, ab}};
    // Each list is taken by value because assignNetworks sorts it and writes into it.
    for (QList<ElectricalConnection> list : orders) {
        QCOMPARE(assignNetworks(list), 2);
        QCOMPARE(networkOf(list, QStringLiteral("c_ab")), expected);
        QCOMPARE(networkOf(list, QStringLiteral("c_bc")), expected);
        QVERIFY(networkOf(list, QStringLiteral("c_xy")) != expected);
        QVERIFY(!networkOf(list, QStringLiteral("c_xy")).isEmpty());
    }
}

// Only c1 is complete, so it alone forms a network, out of A and B. A record without an id adds no
// objects to a network, but it can still receive the id of one that holds its end; a record with
// an end that lacks an object id gets nothing.
void NetworksTest::incompleteRecordsJoinNothing() {
    QList<ElectricalConnection> list = {
        tracePair(QStringLiteral("c1"), QStringLiteral("A"), QStringLiteral("B")),
        tracePair(QString(), QStringLiteral("B"), QStringLiteral("X")), // no id: X joins nothing
        tracePair(QString(), QStringLiteral("Y"), QStringLiteral("Z")),
        tracePair(QStringLiteral("c2"), QString(), QStringLiteral("A")), // no object id
    };
    QCOMPARE(assignNetworks(list), 1);
    // The digest covers A and B alone. Had the record without an id pulled X in, the network id
    // would be a different one.
    const QString ab = networkIdFor({objectKey(ObjectKind::Trace, QStringLiteral("L1"), QStringLiteral("A")),
                                     objectKey(ObjectKind::Trace, QStringLiteral("L1"), QStringLiteral("B"))});
    // Sorted by id: the two records without id come first, in their old order.
    QCOMPARE(list.at(0).first.objectId, QStringLiteral("B"));
    // This record has no id of its own but names B, which c1 has put in the network, so it carries
    // that network's id.
    QCOMPARE(list.at(0).network_id, ab);
    QCOMPARE(list.at(1).first.objectId, QStringLiteral("Y"));
    // Neither Y nor Z occurs in a complete record, so there is no network to take over.
    QVERIFY(list.at(1).network_id.isEmpty());
    QCOMPARE(networkOf(list, QStringLiteral("c1")), ab);
    // The other end names A, which does have a network, yet the empty object id keeps the record
    // out.
    QVERIFY(networkOf(list, QStringLiteral("c2")).isEmpty());
}

// The two records touch t1 at different terminals, START and SEGMENT:3. A node is the kind, layer
// and object id without the terminal, so v1 and p1 meet at t1 in one network.
void NetworksTest::traceTouchedTwiceIsOneNode() {
    QList<ElectricalConnection> list = {
        link(QStringLiteral("c1"), ObjectKind::Trace, QStringLiteral("L1"), QStringLiteral("t1"), ObjectKind::Via,
             QStringLiteral("L1"), QStringLiteral("v1"), QStringLiteral("START")),
        link(QStringLiteral("c2"), ObjectKind::Trace, QStringLiteral("L1"), QStringLiteral("t1"), ObjectKind::Pad,
             QStringLiteral("L1"), QStringLiteral("p1"), QStringLiteral("SEGMENT:3")),
    };
    QCOMPARE(assignNetworks(list), 1);
    QCOMPARE(list.at(0).network_id, list.at(1).network_id);
}

void NetworksTest::assignmentSortsById() {
    // Capital C comes before small c by character code, so C_z goes first although z is the last
    // letter here; an order ignoring case would put it last.
    QList<ElectricalConnection> list = {tracePair(QStringLiteral("c_b"), QStringLiteral("A"), QStringLiteral("B")),
                                        tracePair(QStringLiteral("c_a"), QStringLiteral("C"), QStringLiteral("D")),
                                        tracePair(QStringLiteral("C_z"), QStringLiteral("E"), QStringLiteral("F"))};
    assignNetworks(list);
    QCOMPARE(list.at(0).id, QStringLiteral("C_z")); // exact, case-sensitive order
    QCOMPARE(list.at(1).id, QStringLiteral("c_a"));
    QCOMPARE(list.at(2).id, QStringLiteral("c_b"));
}

void NetworksTest::networkQueries() {
    CADProject project;
    QList<ElectricalConnection> list = {tracePair(QStringLiteral("c1"), QStringLiteral("A"), QStringLiteral("B")),
                                        tracePair(QStringLiteral("c2"), QStringLiteral("C"), QStringLiteral("D"))};
    assignNetworks(list);
    project.setElectricalConnections(list);
    const QString netAB = networkOf(list, QStringLiteral("c1"));

    QVERIFY(hasNetwork(project, netAB));
    QVERIFY(!hasNetwork(project, QString()));
    QVERIFY(!hasNetwork(project, QStringLiteral("net_00000000000000000000")));

    QCOMPARE(networksOfObject(project, ObjectKind::Trace, QStringLiteral("L1"), QStringLiteral("B")),
             QStringList{netAB});
    // Each of these four lookups departs from the stored end in one part: the object id, the
    // layer, the kind, and last an empty id. All parts have to match.
    QVERIFY(networksOfObject(project, ObjectKind::Trace, QStringLiteral("L1"), QStringLiteral("Q")).isEmpty());
    QVERIFY(networksOfObject(project, ObjectKind::Trace, QStringLiteral("L2"), QStringLiteral("B")).isEmpty());
    QVERIFY(networksOfObject(project, ObjectKind::Pad, QStringLiteral("L1"), QStringLiteral("B")).isEmpty());
    QVERIFY(networksOfObject(project, ObjectKind::Trace, QStringLiteral("L1"), QString()).isEmpty());
}

// c1 and c2 meet at link_7, and c4 ties the copper island to t9, so one network spans both layers.
// Asked for one layer, the query turns the link into the VIA of that layer which carries it: v1 on
// L1 and v9 on L2. The unlinked v2 stays out.
void NetworksTest::objectsOfNetworkFollowLinkedVias() {
    ProjectImage top = fixtures::cadLayer(QStringLiteral("L1"));
    top.setVias({fixtures::via(QStringLiteral("v1"), QPointF(0, 0), 2, QStringLiteral("link_7")),
                 fixtures::via(QStringLiteral("v2"), QPointF(5, 0), 2)});
    ProjectImage bottom = fixtures::cadLayer(QStringLiteral("L2"));
    bottom.setVias({fixtures::via(QStringLiteral("v9"), QPointF(0, 0), 2, QStringLiteral("link_7"))});
    CADProject project = fixtures::projectWith({top, bottom, fixtures::cadLayer(QStringLiteral("L3"))});
    QList<ElectricalConnection> list = {
        link(QStringLiteral("c1"), ObjectKind::Trace, QStringLiteral("L1"), QStringLiteral("t1"), ObjectKind::Via,
             QString(), QStringLiteral("link_7")),
        link(QStringLiteral("c2"), ObjectKind::Trace, QStringLiteral("L2"), QStringLiteral("t9"), ObjectKind::Via,
             QString(), QStringLiteral("link_7")),
        link(QStringLiteral("c3"), ObjectKind::CopperArea, QStringLiteral("L2"), QStringLiteral("a_island_1"),
             ObjectKind::ComponentPad, QStringLiteral("L2"), QStringLiteral("cp")),
        link(QStringLiteral("c4"), ObjectKind::CopperArea, QStringLiteral("L2"), QStringLiteral("a_island_1"),
             ObjectKind::Trace, QStringLiteral("L2"), QStringLiteral("t9")),
    };
    QCOMPARE(assignNetworks(list), 1);
    project.setElectricalConnections(list);
    const QString net = list.first().network_id;

    const NetworkObjects onTop = objectsOfNetwork(project, net, project.layers().at(0));
    QCOMPARE(onTop.traces, QSet<QString>{QStringLiteral("t1")});
    QCOMPARE(onTop.vias, QSet<QString>{QStringLiteral("v1")});
    QVERIFY(onTop.pads.isEmpty() && onTop.componentPads.isEmpty() && onTop.copperAreas.isEmpty());

    const NetworkObjects onBottom = objectsOfNetwork(project, net, project.layers().at(1));
    QCOMPARE(onBottom.traces, QSet<QString>{QStringLiteral("t9")});
    QCOMPARE(onBottom.vias, QSet<QString>{QStringLiteral("v9")});
    // The island id is returned as the record has it, not cut down to the id of its area.
    QCOMPARE(onBottom.copperAreas, QSet<QString>{QStringLiteral("a_island_1")});
    QCOMPARE(onBottom.componentPads, QSet<QString>{QStringLiteral("cp")});

    // L3 has no object in this network, and an empty network id matches nothing; both give an
    // empty result, not an error.
    QVERIFY(objectsOfNetwork(project, net, project.layers().at(2)).isEmpty());
    QVERIFY(objectsOfNetwork(project, QString(), project.layers().at(0)).isEmpty());
}

void NetworksTest::netNamesAreTrimmedUpperCasedAndMerged() {
    ProjectImage layer = fixtures::cadLayer(QStringLiteral("L1"));
    CopperArea area;
    area.id = QStringLiteral("area");
    area.copper_net = QStringLiteral("GND");
    CopperArea voidArea;
    voidArea.id = QStringLiteral("hole");
    voidArea.copper_void = true;
    voidArea.copper_net = QStringLiteral("VOID_NET");
    layer.setCopperAreas({area, voidArea});
    CADProject project = fixtures::projectWith({layer});
    project.setComponentInstances(
        {component(QStringLiteral("U1"), QStringLiteral("L1"), {{QStringLiteral("p1"), QStringLiteral("gnd ")}})});
    const QString pin = makeComponentPadId(QStringLiteral("U1"), QStringLiteral("p1"));

    // The ends are chosen so that the three records stay three networks. All use the pin's id
    // text, but c2 and c3 use it as a trace id, on L1 and L9, so neither meets the real component
    // pad of c1 nor the other.
    QList<ElectricalConnection> list = {
        link(QStringLiteral("c1"), ObjectKind::CopperArea, QStringLiteral("L1"), QStringLiteral("area_island_2"),
             ObjectKind::ComponentPad, QStringLiteral("L1"), pin),
        link(QStringLiteral("c2"), ObjectKind::CopperArea, QStringLiteral("L1"), QStringLiteral("hole"),
             ObjectKind::Trace, QStringLiteral("L1"), pin),
        link(QStringLiteral("c3"), ObjectKind::CopperArea, QStringLiteral("L1"), QStringLiteral("area_island_x"),
             ObjectKind::Trace, QStringLiteral("L9"), pin),
    };
    assignNetworks(list);
    project.setElectricalConnections(list);
    const QString net = networkOf(list, QStringLiteral("c1"));
    // The area gives "GND" and the pin "gnd "; trimmed and upper-cased they are equal, so the name
    // is listed once and is no conflict.
    QCOMPARE(netNamesOfNetwork(project, net), QStringList{QStringLiteral("GND")});
    QCOMPARE(networkNetLabel(project, net), QStringLiteral("GND"));
    // Neither a void nor an id that only looks like an island carries a name.
    QVERIFY(netNamesOfNetwork(project, networkOf(list, QStringLiteral("c2"))).isEmpty());
    // Only a number after "_island_" leads back to the area, as in area_island_2; with "x" the
    // area's GND is not found.
    QVERIFY(netNamesOfNetwork(project, networkOf(list, QStringLiteral("c3"))).isEmpty());
    QVERIFY(netNamesOfNetwork(project, QString()).isEmpty());
    QVERIFY(networkNetLabel(project, networkOf(list, QStringLiteral("c3"))).isEmpty());
}

void NetworksTest::conflictingNamesAreListed() {
    ProjectImage layer = fixtures::cadLayer(QStringLiteral("L1"));
    layer.setVias({fixtures::via(QStringLiteral("v1"), QPointF(0, 0), 2, QStringLiteral("phys"))});
    CopperArea area;
    area.id = QStringLiteral("area");
    area.copper_net = QStringLiteral(" gnd");
    layer.setCopperAreas({area});
    CADProject project = fixtures::projectWith({layer});
    ViaLinking::Link physical;
    physical.id = QStringLiteral("phys");
    physical.members = {{QStringLiteral("L1"), QStringLiteral("v1")}};
    // The stack has to be assigned before the next line writes a net name through it.
    physical.through_stack = ThroughViaStack{};
    physical.through_stack->confirmed_net = QStringLiteral("Vcc");
    project.setViaLinks({physical});

    QList<ElectricalConnection> list = {
        link(QStringLiteral("c1"), ObjectKind::CopperArea, QStringLiteral("L1"), QStringLiteral("area"),
             ObjectKind::Via, QStringLiteral("L1"), QStringLiteral("v1")),
    };
    assignNetworks(list);
    project.setElectricalConnections(list);
    const QString net = list.first().network_id;
    // The VIA end names v1 on L1, and the name comes from the link that lists v1 as a member. "
    // gnd" and "Vcc" are normalised and returned in sorted order.
    QCOMPARE(netNamesOfNetwork(project, net), (QStringList{QStringLiteral("GND"), QStringLiteral("VCC")}));
    QCOMPARE(networkNetLabel(project, net), QStringLiteral("Конфликт цепей: GND / VCC"));

    // The link itself (a VIA end with an empty layer id) carries the name too.
    list = {link(QStringLiteral("c9"), ObjectKind::Trace, QStringLiteral("L1"), QStringLiteral("t"), ObjectKind::Via,
                 QString(), QStringLiteral("phys"))};
    assignNetworks(list);
    project.setElectricalConnections(list);
    // The new list no longer names the area, so GND has left the network and VCC stands alone,
    // without the conflict text.
    QCOMPARE(networkNetLabel(project, list.first().network_id), QStringLiteral("VCC"));
}

void NetworksTest::padLabels() {
    CADProject project = fixtures::projectWith({fixtures::cadLayer(QStringLiteral("L1"))});
    project.setComponentInstances(
        {component(QStringLiteral("U1"), QStringLiteral("L1"),
                   {{QStringLiteral("p1"), QStringLiteral(" 3v3 ")}, {QStringLiteral("p2"), QStringLiteral("gnd")}})});
    const QString pin1 = makeComponentPadId(QStringLiteral("U1"), QStringLiteral("p1"));
    const QString pin2 = makeComponentPadId(QStringLiteral("U1"), QStringLiteral("p2"));

    // Unconnected: the confirmed name still shows.
    QCOMPARE(padNetLabel(project, QStringLiteral("L1"), pin1), QStringLiteral("3V3"));
    // The component sits on L1, so the same pin id asked for on L2 has no label.
    QVERIFY(padNetLabel(project, QStringLiteral("L2"), pin1).isEmpty());
    QVERIFY(padNetLabel(project, QStringLiteral("L1"), QStringLiteral("component_pad_unknown")).isEmpty());

    QList<ElectricalConnection> list = {
        link(QStringLiteral("c1"), ObjectKind::Trace, QStringLiteral("L1"), QStringLiteral("t1"),
             ObjectKind::ComponentPad, QStringLiteral("L1"), pin1),
        link(QStringLiteral("c2"), ObjectKind::Trace, QStringLiteral("L1"), QStringLiteral("t2"),
             ObjectKind::ComponentPad, QStringLiteral("L1"), pin2),
    };
    assignNetworks(list);
    project.setElectricalConnections(list);
    QCOMPARE(padNetLabel(project, QStringLiteral("L1"), pin1), QStringLiteral("3V3"));

    // t3 joins through pin1, so the network grows to t1, t3 and the pin. Its id changes with its
    // members, but the pin is still in one network and keeps its label.
    list.append(link(QStringLiteral("c3"), ObjectKind::Trace, QStringLiteral("L1"), QStringLiteral("t3"),
                     ObjectKind::ComponentPad, QStringLiteral("L1"), pin1));
    assignNetworks(list);
    project.setElectricalConnections(list);
    QCOMPARE(padNetLabel(project, QStringLiteral("L1"), pin1), QStringLiteral("3V3")); // one network still

    // After assignment an object is in one network; a list whose ids are stale can put it in two.
    QList<ElectricalConnection> stored = project.electricalConnections();
    stored.append(link(QStringLiteral("c9"), ObjectKind::Trace, QStringLiteral("L1"), QStringLiteral("t9"),
                       ObjectKind::ComponentPad, QStringLiteral("L1"), pin1));
    // The id is set by hand and assignNetworks is deliberately not run afterwards: it would join
    // t9 through pin1 and leave one network again. As stored, pin1 is in two networks, and the
    // ambiguity text replaces the confirmed name.
    stored.last().network_id = QStringLiteral("net_other");
    project.setElectricalConnections(stored);
    QCOMPARE(padNetLabel(project, QStringLiteral("L1"), pin1), QStringLiteral("Неоднозначная цепь"));
}

// These tests work on data only, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(NetworksTest)
#include "test_electrical_networks.moc"
