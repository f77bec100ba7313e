// The network query index answers every question exactly as the plain queries over the whole connection list do,
// after edits followed in place or rebuilt, and after changes of the list that no rebuild makes.

#include "connectionlistchange.h"
#include "connectionmodel.h"
#include "electricalrebuild.h"
#include "generatedboard.h"
#include "incrementalconnectivity.h"
#include "netnames.h"
#include "networkqueryindex.h"
#include "networks.h"
#include "objectidentity.h"
#include "randomedits.h"

#include <QtTest>

#include <algorithm>

using namespace Electrical;

namespace {

using EndKey = NetworkQueryIndex::EndKey;

// The records naming the object on either end, and their networks, as the Properties dock counted them.
NetworkQueryIndex::ObjectConnections plainConnections(const CADProject &project, const EndKey &key) {
    NetworkQueryIndex::ObjectConnections result;
    for (const ElectricalConnection &c : project.electricalConnections()) {
        const bool first =
            c.first.kind == key.type && c.first.layerId == key.layerId && c.first.objectId == key.objectId;
        const bool second =
            c.second.kind == key.type && c.second.layerId == key.layerId && c.second.objectId == key.objectId;
        if (!first && !second)
            continue;
        ++result.records;
        if (!c.network_id.isEmpty() && !result.networks.contains(c.network_id))
            result.networks.append(c.network_id);
    }
    std::sort(result.networks.begin(), result.networks.end());
    return result;
}

QString describe(const NetworkObjects &objects) {
    QStringList parts;
    for (const QSet<QString> *set :
         {&objects.traces, &objects.pads, &objects.vias, &objects.componentPads, &objects.copperAreas}) {
        QStringList ids(set->cbegin(), set->cend());
        std::sort(ids.begin(), ids.end());
        parts.append(ids.join(QLatin1Char(',')));
    }
    return parts.join(QLatin1Char('|'));
}

// Every object the list or the layers name, and every network of the list (with one that is gone and none).
void compareWithPlain(NetworkQueryIndex &index, const CADProject &project) {
    QList<EndKey> keys;
    QSet<QString> networks{QStringLiteral("net_gone"), QString()};
    for (const ElectricalConnection &c : project.electricalConnections()) {
        keys.append({c.first.kind, c.first.layerId, c.first.objectId});
        keys.append({c.second.kind, c.second.layerId, c.second.objectId});
        networks.insert(c.network_id);
    }
    for (const ProjectImage &layer : project.layers()) {
        for (const CADTrace &trace : layer.traces())
            keys.append({ObjectKind::Trace, layer.id(), trace.id});
        for (const CADVia &via : layer.vias()) {
            keys.append({ObjectKind::Via, layer.id(), via.id});
            keys.append({ObjectKind::Via, QString(), via.inter_layer_link_id});
        }
        for (const CopperArea &area : layer.copperAreas())
            keys.append({ObjectKind::CopperArea, layer.id(), area.id});
    }
    for (const EndKey &key : std::as_const(keys)) {
        const NetworkQueryIndex::ObjectConnections indexed =
            index.connectionsOf(project, key.type, key.layerId, key.objectId);
        const NetworkQueryIndex::ObjectConnections plain = plainConnections(project, key);
        const QString name =
            connectionObjectTypeText(key.type) + QLatin1Char('/') + key.layerId + QLatin1Char('/') + key.objectId;
        QVERIFY2(indexed.records == plain.records, qPrintable(name));
        QVERIFY2(indexed.networks == plain.networks, qPrintable(name));
        QVERIFY2(index.networksOfObject(project, key.type, key.layerId, key.objectId) ==
                     Electrical::networksOfObject(project, key.type, key.layerId, key.objectId),
                 qPrintable(name));
    }
    QStringList sorted(networks.cbegin(), networks.cend());
    std::sort(sorted.begin(), sorted.end());
    for (const QString &network : std::as_const(sorted)) {
        QVERIFY2(index.hasNetwork(project, network) == Electrical::hasNetwork(project, network), qPrintable(network));
        QVERIFY2(index.netNamesOfNetwork(project, network) == Electrical::netNamesOfNetwork(project, network),
                 qPrintable(network));
        QVERIFY2(index.networkNetLabel(project, network) == Electrical::networkNetLabel(project, network),
                 qPrintable(network));
        for (const ProjectImage &layer : project.layers()) {
            QVERIFY2(describe(index.objectsOfNetwork(project, network, layer)) ==
                         describe(Electrical::objectsOfNetwork(project, network, layer)),
                     qPrintable(network + QLatin1Char('@') + layer.id()));
        }
    }
}

ElectricalConnection record(const QString &id, const QString &network, ObjectKind firstType, const QString &firstLayer,
                            const QString &firstId, ObjectKind secondType, const QString &secondLayer,
                            const QString &secondId) {
    ElectricalConnection c;
    c.id = id;
    c.network_id = network;
    c.kind = ConnectionKind::Foreign;
    c.foreign_texts = {QStringLiteral("TEST"), connectionObjectTypeText(firstType),
                       connectionObjectTypeText(secondType)};
    c.first.kind = firstType;
    c.first.layerId = firstLayer;
    c.first.objectId = firstId;
    c.first_terminal = QStringLiteral("BODY");
    c.second.kind = secondType;
    c.second.layerId = secondLayer;
    c.second.objectId = secondId;
    c.second_terminal = QStringLiteral("BODY");
    return c;
}

ElectricalConnection traces(const QString &id, const QString &network, const QString &a, const QString &b) {
    return record(id, network, ObjectKind::Trace, QStringLiteral("cad"), a, ObjectKind::Trace, QStringLiteral("cad"),
                  b);
}

} // namespace

class NetworkQueryIndexTest : public QObject {
    Q_OBJECT

private slots:
    void followsEdits_data();
    void followsEdits();
    void followsHandMadeLists();
};

void NetworkQueryIndexTest::followsEdits_data() {
    QTest::addColumn<bool>("incremental");
    QTest::addColumn<bool>("oddities");
    // The index is told each change the engine made (and asked after every edit, or after every third, when the
    // change told is not the one from the list it holds).
    QTest::addColumn<bool>("told");
    QTest::addColumn<int>("askedEvery");
    QTest::newRow("followed in place") << true << false << false << 1;
    QTest::newRow("followed in place, told by the engine") << true << false << true << 1;
    QTest::newRow("followed in place, told, asked now and then") << true << false << true << 3;
    QTest::newRow("full rebuilds") << false << false << false << 1;
    QTest::newRow("odd records, full rebuilds") << false << true << false << 1;
    // Told the difference of each rebuilt list from the one before, as a published background rebuild tells it.
    QTest::newRow("full rebuilds, told the difference") << false << false << true << 1;
    QTest::newRow("odd records, full rebuilds, told, asked now and then") << false << true << true << 3;
}

// Edits of every kind, the connections followed as the layer-edit handler follows them, and now and then a net name
// given; after each the index answers as the plain queries do, also where a network was renamed, split or merged.
void NetworkQueryIndexTest::followsEdits() {
    QFETCH(bool, incremental);
    QFETCH(bool, oddities);
    QFETCH(bool, told);
    QFETCH(int, askedEvery);
    fixtures::BoardRecipe recipe;
    recipe.layers = 3;
    recipe.traceSegments = 700;
    recipe.vias = 180;
    recipe.pads = 60;
    recipe.sizePx = 1600.0;
    recipe.oddities = oddities;
    recipe.copperAreasPerLayer = 2;
    recipe.footprintsPerLayer = 2;
    CADProject project = fixtures::generateBoard(recipe);
    // Names on areas and pins, so that networks carry names and conflicts.
    for (ProjectImage &layer : project.layers()) {
        QList<CopperArea> areas = layer.copperAreas();
        for (qsizetype i = 0; i < areas.size(); ++i)
            areas[i].copper_net = i % 2 == 0 ? QStringLiteral(" gnd ") : QStringLiteral("VCC");
        layer.setCopperAreas(areas);
    }
    for (ComponentLibrary::ComponentInstance &instance : project.componentInstances()) {
        if (!instance.definition_snapshot.footprint.pads.isEmpty())
            instance.confirmed_pad_nets.insert(instance.definition_snapshot.footprint.pads.first().id,
                                               QStringLiteral("sig"));
    }
    Electrical::rebuildAll(project);
    Electrical::IncrementalConnectivity engine;
    engine.adopt(project);
    QList<int> layers;
    for (int i = 0; i < project.layers().size(); ++i) {
        if (project.layers().at(i).layerKind() == QLatin1String("CAD") && !project.layers().at(i).traces().isEmpty())
            layers.append(i);
    }
    QVERIFY(!layers.isEmpty());

    NetworkQueryIndex index;
    auto differences = std::make_shared<ConnectionChangeLog>();
    if (told)
        index.followChangesOf(incremental ? engine.changes() : differences);
    compareWithPlain(index, project);
    RandomEdits random(23);
    for (int serial = 1; serial <= 40; ++serial) {
        const int layer = layers.at(random.random().bounded(int(layers.size())));
        if (!random.apply(project, layer, RandomEdits::Kind(serial % RandomEdits::kKinds), serial))
            continue;
        if (incremental) {
            engine.markLayerDirty(project.layers().at(layer).id());
            if (engine.update(project) != Electrical::IncrementalConnectivity::Outcome::Updated) {
                Electrical::rebuildAll(project);
                engine.adopt(project);
            }
        } else {
            const QList<ElectricalConnection> before = project.electricalConnections();
            Electrical::rebuildAll(project);
            differences->record(connectionListDifference(before, project.electricalConnections()));
        }
        if (serial % 9 == 0) {
            // A name given while the connections stay.
            QList<CopperArea> areas = project.layers().at(layer).copperAreas();
            if (!areas.isEmpty()) {
                areas[0].copper_net = QStringLiteral("NET%1").arg(serial);
                project.layers()[layer].setCopperAreas(areas);
            }
        }
        if (serial % askedEvery != 0)
            continue;
        // The layer asked last (whose VIAs the index keeps) asked first, so that an edit of its VIAs is followed.
        const ProjectImage &last = project.layers().last();
        QSet<QString> networks;
        for (const ElectricalConnection &c : project.electricalConnections())
            networks.insert(c.network_id);
        QStringList sorted(networks.cbegin(), networks.cend());
        std::sort(sorted.begin(), sorted.end());
        for (const QString &network : std::as_const(sorted)) {
            QVERIFY2(describe(index.objectsOfNetwork(project, network, last)) ==
                         describe(Electrical::objectsOfNetwork(project, network, last)),
                     qPrintable(network));
        }
        compareWithPlain(index, project);
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("after edit %1").arg(serial)));
    }
}

// Lists no rebuild makes: a whole network renamed, two networks merged under an id one of them had, a network split
// (in two, and in three parts of unequal sizes), a network merged whole into a smaller one, two ids swapped, records
// without network, the same id with other ends, objects gone and others in their place, objects without id, VIA ends
// naming links with the names of a through VIA, island keys; each change of the list alone, and asked twice. The
// changes are told as a rebuild tells them, and once more without the places of the records (as a change that does
// not know them).
void NetworkQueryIndexTest::followsHandMadeLists() {
    CADProject project;
    ProjectImage layer;
    layer.setId(QStringLiteral("cad"));
    layer.setLayerKind(QStringLiteral("CAD"));
    CADVia via;
    via.id = QStringLiteral("v1");
    via.inter_layer_link_id = QStringLiteral("link");
    CADVia lone;
    lone.id = QStringLiteral("v2");
    layer.setVias({via, lone});
    CopperArea area;
    area.id = QStringLiteral("a1");
    area.copper_net = QStringLiteral("gnd");
    layer.setCopperAreas({area});
    project.layers().append(layer);
    ViaLinking::Link through;
    through.id = QStringLiteral("link");
    through.members = {{QStringLiteral("cad"), QStringLiteral("v2")}};
    ThroughViaStack stack;
    stack.confirmed_net = QStringLiteral("vcc");
    through.through_stack = stack;
    project.setViaLinks({through});

    const ObjectKind t = ObjectKind::Trace;
    const ObjectKind v = ObjectKind::Via;
    const ObjectKind a = ObjectKind::CopperArea;
    const QList<QList<ElectricalConnection>> states = {
        {traces("c1", "n1", "t1", "t2"), traces("c2", "n1", "t2", "t3"), traces("c3", "n2", "t4", "t5")},
        // n1 renamed as a whole.
        {traces("c1", "n3", "t1", "t2"), traces("c2", "n3", "t2", "t3"), traces("c3", "n2", "t4", "t5")},
        // n3 merged into n2, which keeps its id.
        {traces("c1", "n2", "t1", "t2"), traces("c2", "n2", "t2", "t3"), traces("c3", "n2", "t4", "t5"),
         traces("c4", "n2", "t3", "t4")},
        // Split in two, one part keeping the id.
        {traces("c1", "n2", "t1", "t2"), traces("c2", "n2", "t2", "t3"), traces("c3", "n4", "t4", "t5")},
        // The two ids swapped.
        {traces("c1", "n4", "t1", "t2"), traces("c2", "n4", "t2", "t3"), traces("c3", "n2", "t4", "t5")},
        // Renamed to an id that a new record brings too, and a record without network.
        {traces("c1", "n5", "t1", "t2"), traces("c2", "n5", "t2", "t3"), traces("c3", "n2", "t4", "t5"),
         traces("c5", "n5", "t3", "t6"), traces("c6", "", "t7", "t8")},
        // The same ids with other ends, an object without id, and one record naming an object on both ends.
        {traces("c1", "n5", "t1", "t9"), traces("c2", "n5", "", "t3"), traces("c3", "n2", "t4", "t4"),
         traces("c6", "n6", "t7", "t8")},
        // VIA ends naming a link and a VIA, areas and their islands, names in conflict.
        {record("c1", "n7", t, "cad", "t1", v, "", "link"), record("c2", "n7", t, "cad", "t1", v, "cad", "v2"),
         record("c3", "n7", t, "cad", "t2", a, "cad", "a1_island_1"),
         record("c4", "n8", a, "cad", "a1", v, "cad", "v1")},
        // Out of id order, an id given twice, the link's network renamed.
        {record("c4", "n8", a, "cad", "a1", v, "cad", "v1"), record("c1", "n9", t, "cad", "t1", v, "", "link"),
         record("c1", "n9", t, "cad", "t1", v, "cad", "v2"),
         record("c3", "n9", t, "cad", "t2", a, "cad", "a1_island_1")},
        // One network split in three of unequal sizes, the largest under the id that sorts first.
        {traces("c1", "n10", "t1", "t2"), traces("c2", "n10", "t2", "t3"), traces("c3", "n10", "t3", "t4"),
         traces("c4", "n10", "t4", "t5")},
        {traces("c1", "n11", "t1", "t2"), traces("c2", "n11", "t2", "t3"), traces("c3", "n13", "t3", "t4"),
         traces("c4", "n12", "t4", "t5")},
        // Part of a network moved to a new id, one of its records naming an object on both ends.
        {traces("c1", "n20", "t1", "t2"), traces("c2", "n20", "t2", "t3"), traces("c3", "n20", "t3", "t3"),
         traces("c4", "n20", "t1", "t4")},
        {traces("c1", "n20", "t1", "t2"), traces("c2", "n21", "t2", "t3"), traces("c3", "n21", "t3", "t3"),
         traces("c4", "n20", "t1", "t4")},
        // A network merged whole into one with fewer objects, which names one of its objects too.
        {traces("c1", "n30", "t1", "t2"), traces("c2", "n30", "t2", "t3"), traces("c3", "n30", "t3", "t4"),
         traces("c4", "n31", "t5", "t6")},
        {traces("c1", "n31", "t1", "t2"), traces("c2", "n31", "t2", "t3"), traces("c3", "n31", "t3", "t4"),
         traces("c4", "n31", "t5", "t6"), traces("c5", "n31", "t4", "t5")},
        // Objects gone and others in their place, in a network that keeps its id.
        {traces("c2", "n31", "t2", "t3"), traces("c3", "n31", "t3", "t4"), traces("c5", "n31", "t4", "t5"),
         traces("c6", "n31", "t7", "t2"), traces("c7", "n31", "t8", "t7")},
        // Records taken out first, last and in the middle, others put in before the first, after the last and where
        // one went, the records between renamed, split and given objects that came.
        {traces("c1", "n40", "t1", "t2"), traces("c2", "n40", "t2", "t3"), traces("c3", "n40", "t3", "t4"),
         traces("c4", "n40", "t4", "t5"), traces("c5", "n41", "t6", "t7")},
        {traces("c0", "n42", "t0", "t2"), traces("c2", "n42", "t2", "t3"), traces("c3", "n43", "t3", "t4"),
         traces("c35", "n43", "t4", "t9"), traces("c6", "n44", "t6", "t8")},
        {},
        {traces("c1", "n1", "t1", "t2")},
    };
    NetworkQueryIndex index;
    // A second index is told the difference of each list from the one before.
    NetworkQueryIndex told;
    auto differences = std::make_shared<ConnectionChangeLog>();
    told.followChangesOf(differences);
    NetworkQueryIndex toldWithoutPlaces;
    auto withoutPlaces = std::make_shared<ConnectionChangeLog>();
    toldWithoutPlaces.followChangesOf(withoutPlaces);
    for (qsizetype s = 0; s < states.size(); ++s) {
        const std::shared_ptr<const ConnectionListChange> change =
            connectionListDifference(project.electricalConnections(), states.at(s));
        differences->record(change);
        auto bare = std::make_shared<ConnectionListChange>(*change);
        bare->removedAt.clear();
        bare->addedAt.clear();
        withoutPlaces->record(bare);
        project.setElectricalConnections(states.at(s));
        compareWithPlain(index, project);
        compareWithPlain(index, project);
        compareWithPlain(told, project);
        compareWithPlain(toldWithoutPlaces, project);
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("state %1").arg(s)));
    }
    // What the queries read besides the connections changes while they stay.
    project.setElectricalConnections(states.at(7));
    compareWithPlain(index, project);
    project.layers()[0].setVias({lone});
    compareWithPlain(index, project);
    QList<CopperArea> areas = project.layers().at(0).copperAreas();
    areas[0].copper_net = QStringLiteral("vcc");
    project.layers()[0].setCopperAreas(areas);
    compareWithPlain(index, project);
    project.setViaLinks({});
    compareWithPlain(index, project);
    index.clear();
    compareWithPlain(index, project);
}

QTEST_MAIN(NetworkQueryIndexTest)
#include "test_electrical_networkqueryindex.moc"
