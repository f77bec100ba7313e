// Pass-through resistors: which placed components count, the search over networks joined by them, the path
// result with its messages, and the two setters of a footprint's role and confirmed pin nets.

#include "cadproject.h"
#include "connectionmodel.h"
#include "objectidentity.h"
#include "resistorpassthrough.h"

#include <QtTest>

using ComponentLibrary::ComponentInstance;
using ComponentLibrary::FootprintPad;
using ComponentLibrary::PlacementContent;

namespace {

// One layer shared by the components and by both ends of the connections built here, so a layer
// mismatch cannot be what makes a row pass or fail.
const QString kLayer = QStringLiteral("top");

// Pad id and pin number are separate values: confirmed nets are keyed by the id ("p1"), while the
// check for two different pins looks at the pin number ("1").
FootprintPad footprintPad(const QString &id, const QString &pin) {
    FootprintPad pad;
    pad.id = id;
    pad.pin_number = pin;
    return pad;
}

// Builds an unplaced-in-project instance; the caller appends it. The designator is the id in upper
// case, which is why a resistor made as "r1" is expected back as "R1". The defaults give an
// assigned component with two pads and no role.
ComponentInstance component(const QString &id, const QString &category, int pads = 2,
                            PlacementContent content = PlacementContent::ASSIGNED_COMPONENT,
                            const QString &role = QString()) {
    ComponentInstance c;
    c.id = id;
    c.reference_designator = id.toUpper();
    c.layer_id = kLayer;
    c.placement_content = content;
    c.commutation_role = role;
    c.definition_snapshot.component.category = category;
    // Pads count from 1 while the index counts from 0: i = 0 gives id "p1" with pin "1", i = 1
    // gives "p2" with pin "2". padInNetwork takes the index, the confirmed nets take the id.
    for (int i = 0; i < pads; ++i)
        c.definition_snapshot.footprint.pads.append(
            footprintPad(QStringLiteral("p%1").arg(i + 1), QString::number(i + 1)));
    return c;
}

// A connection that puts the component's pad into the network (joined to a trace of that network).
ElectricalConnection padInNetwork(const ComponentInstance &c, int pad, const QString &network) {
    // The pad argument is an index into the footprint's pads and must be in range, since it is
    // read with at().
    ElectricalConnection e;
    e.network_id = network;
    // The pad index is part of the id so that two pads of one component on the same network still
    // get different connections: connection_r1_0_net_s and connection_r1_1_net_s.
    e.id = QStringLiteral("connection_%1_%2_%3").arg(c.id).arg(pad).arg(network);
    e.kind = ConnectionKind::TraceComponentPad;
    e.first.kind = ObjectKind::Trace;
    e.first.layerId = kLayer;
    e.first.objectId = QStringLiteral("trace_") + network;
    e.first_terminal = QStringLiteral("START");
    e.second.kind = ObjectKind::ComponentPad;
    e.second.layerId = kLayer;
    // The component id goes in along with the pad id, because every component made here has a "p1"
    // and the pad id alone would not tell them apart.
    e.second.objectId = makeComponentPadId(c.id, c.definition_snapshot.footprint.pads.at(pad).id);
    e.second_terminal = c.definition_snapshot.footprint.pads.at(pad).pin_number;
    return e;
}

// Gives a network a connection that touches no component pad. The network then exists in the
// project without any resistor being attached to it.
ElectricalConnection lonelyNetwork(const QString &network) {
    ElectricalConnection e;
    e.network_id = network;
    e.id = QStringLiteral("connection_lonely_") + network;
    e.kind = ConnectionKind::TraceTrace;
    e.first.kind = ObjectKind::Trace;
    e.first.layerId = kLayer;
    e.first.objectId = QStringLiteral("trace_") + network;
    e.second.kind = ObjectKind::Trace;
    e.second.layerId = kLayer;
    e.second.objectId = QStringLiteral("other_") + network;
    return e;
}

// Places a resistor between two networks.
void addResistor(CADProject &project, QList<ElectricalConnection> &connections, const ComponentInstance &c,
                 const QString &a, const QString &b) {
    // Only the component reaches the project here. The two connections gather in the caller's
    // list, which has to be handed to setElectricalConnections once all resistors are added. Pad 0
    // joins network a and pad 1 joins network b, so the component needs at least two pads.
    project.componentInstances().append(c);
    connections.append(padInNetwork(c, 0, a));
    connections.append(padInNetwork(c, 1, b));
}

} // namespace

// Qt Test runs each private slot; where a slot has a partner ending in _data, that one fills a
// table first and the test then runs once per row. Each run builds its own CADProject, so rows do
// not affect one another.
class ResistorPassThroughTest : public QObject {
    Q_OBJECT

private slots:
    void countsAsResistor_data();
    void countsAsResistor();
    void chainReachesBothNetworksOnce();
    void pathStatus_data();
    void pathStatus();
    void commutationKindsOnlyResistorAvailable();
    void confirmPinNets_data();
    void confirmPinNets();
    void roleAlone();
};

void ResistorPassThroughTest::countsAsResistor_data() {
    QTest::addColumn<QString>("category");
    QTest::addColumn<int>("pads");
    QTest::addColumn<bool>("footprintOnly");
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("expected");
    // Spaces around the category and the part after the slash do not stop it from matching.
    QTest::newRow("category resistor / smd") << " Resistor / SMD " << 2 << false << QString() << true;
    QTest::newRow("russian category") << "Резистор" << 2 << false << QString() << true;
    // The match is on the whole word: a longer word that merely starts with "Resistor" does not
    // count.
    QTest::newRow("resistors is not resistor") << "Resistors" << 2 << false << QString() << false;
    // With an empty category the role is the only thing left to qualify the part, and it does so
    // even for a bare footprint.
    QTest::newRow("footprint only with role") << "" << 2 << true << "RESISTOR_DC" << true;
    // The counterpart of the row above: for a bare footprint the category is not enough without
    // the role.
    QTest::newRow("footprint only resistor category") << "Resistor" << 2 << true << QString() << false;
    // Both category and role speak for a resistor here, so the refusal comes from the third pad
    // alone.
    QTest::newRow("three pads with role") << "Resistor" << 3 << false << "RESISTOR_DC" << false;
}

void ResistorPassThroughTest::countsAsResistor() {
    QFETCH(QString, category);
    QFETCH(int, pads);
    QFETCH(bool, footprintOnly);
    QFETCH(QString, role);
    QFETCH(bool, expected);
    const ComponentInstance c =
        component(QStringLiteral("r1"), category, pads,
                  footprintOnly ? PlacementContent::FOOTPRINT_ONLY : PlacementContent::ASSIGNED_COMPONENT, role);
    QCOMPARE(Electrical::isPassThroughResistor(c), expected);
}

void ResistorPassThroughTest::chainReachesBothNetworksOnce() {
    // S - R1 - N1 - R2 - N2, and R3 a second resistor between S and N1.
    CADProject project;
    // Filled by the three addResistor calls and set on the project in one go afterwards.
    QList<ElectricalConnection> connections;
    addResistor(project, connections, component(QStringLiteral("r1"), QStringLiteral("Resistor")),
                QStringLiteral("net_s"), QStringLiteral("net_n1"));
    addResistor(project, connections, component(QStringLiteral("r2"), QStringLiteral("Resistor")),
                QStringLiteral("net_n1"), QStringLiteral("net_n2"));
    // R3 lies parallel to R1 and closes a loop S - N1 - S, so the search has to cope with meeting
    // a network it has already reached.
    addResistor(project, connections, component(QStringLiteral("r3"), QStringLiteral("Resistor")),
                QStringLiteral("net_s"), QStringLiteral("net_n1"));
    project.setElectricalConnections(connections);

    const Electrical::ResistorReach reach = Electrical::reachThroughResistors(project, QStringLiteral("net_s"));
    // The start network is not part of the result, although the loop through R1 and R3 leads back
    // to it.
    QCOMPARE(reach.reachedNetworks, (QSet<QString>{QStringLiteral("net_n1"), QStringLiteral("net_n2")}));
    // R1 and R3 both lead to N1, but a reference is listed for a resistor that opened a new
    // network. R1 does so for N1 and R2 for N2, which leaves nothing for R3.
    QCOMPARE(reach.resistorReferences, (QStringList{QStringLiteral("R1"), QStringLiteral("R2")}));
    const Electrical::ResistorPathResult path = Electrical::resistorPassThroughPath(project, QStringLiteral("net_s"));
    QCOMPARE(path.status, 0);
    QCOMPARE(path.reachedNetworks, reach.reachedNetworks);
    // The counts take in R3 as well, so they are 3 where the reference list above has 2 entries.
    QCOMPARE(path.resistorCount, 3);
    QCOMPARE(path.usableResistorCount, 3);
    QVERIFY(Electrical::resistorPassThroughMessage(path).isEmpty());
    // A start network that no connection mentions gives an empty reach instead of an error.
    QVERIFY(Electrical::reachThroughResistors(project, QStringLiteral("net_unknown")).reachedNetworks.isEmpty());
}

// The setup number selects what pathStatus puts into the project; the status is the expected
// result code, and each non-zero one comes with its own message.
void ResistorPassThroughTest::pathStatus_data() {
    QTest::addColumn<int>("setup");
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    // An empty start is answered with status 1, ahead of the missing resistors that would give
    // status 2.
    QTest::newRow("no network") << 0 << "" << 1 << "Выберите ножку с определённой сетью.";
    QTest::newRow("three footprint only, no resistor")
        << 1 << "net_s" << 2
        << "Переход через резистор не показан: назначенных резисторов нет; 3 объектов — только футпринты.";
    // Setup 2 has no branch in pathStatus: the project keeps just the lonely network, and the
    // message ends without the part about footprints.
    QTest::newRow("no resistor at all") << 2 << "net_s" << 2
                                        << "Переход через резистор не показан: назначенных резисторов нет.";
    QTest::newRow("both pins on one network")
        << 3 << "net_s" << 3
        << "Переход через резистор не показан: обе его ножки должны быть связаны с разными сетями.";
    QTest::newRow("usable resistor elsewhere")
        << 4 << "net_s" << 4 << "От выбранной сети нет подтверждённого перехода через резистор.";
}

void ResistorPassThroughTest::pathStatus() {
    QFETCH(int, setup);
    QFETCH(QString, start);
    QFETCH(int, status);
    QFETCH(QString, message);
    CADProject project;
    // Keeps net_s present in every setup, also where no resistor is attached to it.
    QList<ElectricalConnection> connections{lonelyNetwork(QStringLiteral("net_s"))};
    if (setup == 1) {
        // These carry the category "Resistor" but are bare footprints without a role, so they do
        // not count as resistors. They are only tallied, which puts the 3 into the expected
        // message.
        for (int i = 0; i < 3; ++i)
            project.componentInstances().append(component(QStringLiteral("fp%1").arg(i), QStringLiteral("Resistor"), 2,
                                                          PlacementContent::FOOTPRINT_ONLY));
    } else if (setup == 3) {
        // Both pads land on net_s. The part counts as a resistor but leads to no other network,
        // hence status 3 and not 2.
        addResistor(project, connections, component(QStringLiteral("r1"), QStringLiteral("Resistor")),
                    QStringLiteral("net_s"), QStringLiteral("net_s"));
    } else if (setup == 4) {
        // This resistor properly joins two networks, yet neither is net_s, so the start has no way
        // to it and the status is 4.
        addResistor(project, connections, component(QStringLiteral("r1"), QStringLiteral("Resistor")),
                    QStringLiteral("net_a"), QStringLiteral("net_b"));
    }
    project.setElectricalConnections(connections);
    const Electrical::ResistorPathResult result = Electrical::resistorPassThroughPath(project, start);
    QCOMPARE(result.status, status);
    QCOMPARE(Electrical::resistorPassThroughMessage(result), message);
}

void ResistorPassThroughTest::commutationKindsOnlyResistorAvailable() {
    const QList<Electrical::CommutationElement> kinds = Electrical::commutationElementKinds();
    QCOMPARE(kinds.size(), 5);
    QCOMPARE(kinds.at(0).label, QStringLiteral("Резистор · DC"));
    QVERIFY(kinds.at(0).available);
    // From the second entry on, the code equals the position in the list, and none of these kinds
    // can be chosen yet. Reordering the list would break this.
    for (int i = 1; i < kinds.size(); ++i) {
        QCOMPARE(kinds.at(i).code, i);
        QVERIFY(!kinds.at(i).available);
    }
    QCOMPARE(kinds.at(3).label, QStringLiteral("Транзистор / MOSFET"));
}

// p1 is the value entered for pad p1, while p2Key and p2 form a second entry whose key is free, so
// that a row can name a pad the footprint lacks. An empty error means the call must succeed;
// storedP1 is compared only then.
void ResistorPassThroughTest::confirmPinNets_data() {
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("p1");
    QTest::addColumn<QString>("p2Key");
    QTest::addColumn<QString>("p2");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("storedP1");
    QTest::newRow("trimmed and upper-cased, blank dropped") << "RESISTOR_DC"
                                                            << " gnd "
                                                            << "p2"
                                                            << "   "
                                                            << ""
                                                            << "GND";
    QTest::newRow("81 characters") << "" << QString(81, QLatin1Char('a')) << "p2"
                                   << ""
                                   << "Имя цепи: не более 80 символов."
                                   << "";
    // Exactly at the limit, one less than the row above: it is accepted and stored in upper case.
    // The role is empty here, so the setter also takes nets without a role.
    QTest::newRow("80 characters") << "" << QString(80, QLatin1Char('a')) << "p2"
                                   << ""
                                   << "" << QString(80, QLatin1Char('A'));
    // The tab sits between two letters, where trimming the ends cannot remove it.
    QTest::newRow("tab inside") << ""
                                << "A\tB"
                                << "p2"
                                << ""
                                << "Имя цепи содержит управляющие символы."
                                << "";
    // The entry for p1 is valid by itself, but the unknown p9 makes the whole call fail and p1
    // keeps its old net.
    QTest::newRow("pad gone refuses valid entries too") << ""
                                                        << "GND"
                                                        << "p9"
                                                        << "VCC"
                                                        << "Ножка больше не существует: p9"
                                                        << "";
    QTest::newRow("unsupported role") << "CAPACITOR"
                                      << "GND"
                                      << "p2"
                                      << ""
                                      << "Этот тип коммутации пока не поддерживается."
                                      << "";
}

void ResistorPassThroughTest::confirmPinNets() {
    QFETCH(QString, role);
    QFETCH(QString, p1);
    QFETCH(QString, p2Key);
    QFETCH(QString, p2);
    QFETCH(QString, error);
    QFETCH(QString, storedP1);
    CADProject project;
    ComponentInstance c = component(QStringLiteral("r1"), QStringLiteral("Resistor"));
    // An earlier net makes both outcomes visible: success must replace "OLD", failure must leave
    // it in place.
    c.confirmed_pad_nets.insert(QStringLiteral("p1"), QStringLiteral("OLD"));
    project.componentInstances().append(c);
    const CADProject before = project;

    // A non-empty start value shows that the setter clears the message on success as well as
    // filling it on failure.
    QString message = QStringLiteral("stale");
    const bool ok = Electrical::setResistorPassThrough(
        project, QStringLiteral("r1"), role, QMap<QString, QString>{{QStringLiteral("p1"), p1}, {p2Key, p2}}, &message);
    QCOMPARE(message, error);
    QCOMPARE(ok, error.isEmpty());
    if (!ok) {
        // A refused call leaves the components exactly as they were, role and nets included.
        QCOMPARE(project.componentInstances(), before.componentInstances());
        return;
    }
    const ComponentInstance &stored = project.componentInstances().first();
    QCOMPARE(stored.commutation_role, role);
    // The whole map is compared, so a blank entry must leave no key behind rather than an empty
    // value.
    QCOMPARE(stored.confirmed_pad_nets, (QMap<QString, QString>{{QStringLiteral("p1"), storedP1}}));
}

void ResistorPassThroughTest::roleAlone() {
    CADProject project;
    // The category is empty, so nothing but the role can mark this part as a resistor.
    ComponentInstance resistor = component(QStringLiteral("r1"), QString());
    resistor.confirmed_pad_nets.insert(QStringLiteral("p1"), QStringLiteral("GND"));
    project.componentInstances().append(resistor);
    ComponentInstance samePins = component(QStringLiteral("r2"), QString());
    // The pad ids stay "p1" and "p2" but both pads now carry pin "1", so the footprint has no two
    // different pins.
    samePins.definition_snapshot.footprint.pads[1].pin_number = QStringLiteral("1");
    project.componentInstances().append(samePins);

    QString error;
    QVERIFY(Electrical::setFootprintResistorRole(project, QStringLiteral("r1"), true, &error));
    QVERIFY(error.isEmpty());
    QCOMPARE(project.componentInstances().at(0).commutation_role, QStringLiteral("RESISTOR_DC"));
    // Setting the role alone must not touch nets confirmed earlier.
    QCOMPARE(project.componentInstances().at(0).confirmed_pad_nets.value(QStringLiteral("p1")), QStringLiteral("GND"));
    QVERIFY(Electrical::setFootprintResistorRole(project, QStringLiteral("r1"), false, &error));
    QVERIFY(project.componentInstances().at(0).commutation_role.isEmpty());

    QVERIFY(!Electrical::setFootprintResistorRole(project, QStringLiteral("r2"), true, &error));
    QCOMPARE(error, QStringLiteral("Для резисторного перехода нужны две разные ножки выбранного футпринта."));
    // The component is looked up even when the role is only being taken away, so an unknown id
    // fails here too.
    QVERIFY(!Electrical::setFootprintResistorRole(project, QStringLiteral("nope"), false, &error));
    QCOMPARE(error, QStringLiteral("Выбранный футпринт не найден."));
    // The other setter refuses the same footprint with a wording of its own, even with no nets
    // given.
    QVERIFY(
        !Electrical::setResistorPassThrough(project, QStringLiteral("r2"), QStringLiteral("RESISTOR_DC"), {}, &error));
    QCOMPARE(error, QStringLiteral("Для резисторного перехода нужны две разные ножки."));
}

// Runs with a QCoreApplication, so no display is needed. The .moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(ResistorPassThroughTest)
#include "test_electrical_resistorpassthrough.moc"
