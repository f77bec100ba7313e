#include "../model/componentfixtures.h"
#include "connectionmodel.h"
#include "copperrefill.h"
#include "electricalaudit.h"
#include "electricalfixtures.h"
#include "electricalrebuild.h"
#include "generatedboard.h"
#include "incrementalconnectivity.h"
#include "inputsignature.h"
#include "networks.h"
#include "projectfile.h"
#include "rebuildcounters.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace Electrical;

namespace {

fixtures::BoardRecipe smallCopperBoard() {
    fixtures::BoardRecipe recipe;
    recipe.traceSegments = 1200;
    recipe.vias = 400;
    recipe.pads = 200;
    recipe.sizePx = 900.0;
    recipe.copperAreasPerLayer = 3;
    recipe.footprintsPerLayer = 6;
    return recipe;
}

// The seven public detectors one after the other, as the rebuild's contract describes it.
RebuildStats chainOfDetectors(CADProject &project) {
    const QList<ElectricalConnection> before = project.electricalConnections();
    RebuildStats stats;
    stats.traceVia = detectTraceVia(project, -1.0);
    stats.tracePad = detectTracePad(project, -1.0);
    stats.traceTrace = detectTraceTrace(project, -1.0);
    stats.traceCopperArea = detectTraceCopperArea(project, -1.0);
    stats.areaContacts = detectAreaContacts(project, -1.0);
    stats.traceComponentPad = detectTraceComponentPad(project, -1.0);
    stats.viaComponentPad = detectViaComponentPad(project);
    stats.connectionCount = int(project.electricalConnections().size());
    QSet<QString> networks;
    for (const ElectricalConnection &c : project.electricalConnections())
        networks.insert(c.network_id);
    networks.remove(QString());
    stats.networkCount = int(networks.size());
    stats.changed = project.electricalConnections() != before;
    return stats;
}

ElectricalConnection tracePadRecord(const QString &layer, const QString &trace, const QString &pad) {
    ElectricalConnection c;
    c.id = QStringLiteral("connection_stale_") + pad;
    c.network_id = QStringLiteral("net_stale");
    c.kind = ConnectionKind::TracePad;
    c.first.kind = ObjectKind::Trace;
    c.first.layerId = layer;
    c.first.objectId = trace;
    c.first_terminal = kTerminalStart;
    c.second.kind = ObjectKind::Pad;
    c.second.layerId = layer;
    c.second.objectId = pad;
    c.second_terminal = kTerminalBody;
    return c;
}

} // namespace

class RebuildTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void emptyProject();
    void rebuildEqualsTheChainOfDetectors_data();
    void rebuildEqualsTheChainOfDetectors();
    void secondRebuildChangesNothing();
    void changedAreaCopperIsNotServedStale();
    void viaRebuild();
    void traceLayerRebuild();
    void traceLayerOfNoCadLayerRebuildsEverything();
    void layersWithoutCopperTakeNoPart_data();
    void layersWithoutCopperTakeNoPart();
    void stoppedRebuildRunsNoDetector();
    void rebuiltProjectSavesAndReadsBack();

private:
    QTemporaryDir m_dir;
};

void RebuildTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    // Read once per process, before the first scope.
    qputenv("VELMORA_PERF_LOG", m_dir.filePath(QStringLiteral("perf.log")).toLocal8Bit());
}

void RebuildTest::emptyProject() {
    CADProject project;
    const RebuildStats stats = rebuildAll(project);
    for (const int value : counters(stats))
        QCOMPARE(value, 0);
    QVERIFY(!rebuildVias(project).changed);
}

void RebuildTest::rebuildEqualsTheChainOfDetectors_data() {
    QTest::addColumn<int>("start");
    // The board on the calling thread alone, and with a thread for every 100 objects, its scans in parts on the
    // pool.
    QTest::addColumn<bool>("threads");
    for (const bool threads : {false, true}) {
        const char *on = threads ? ", on the pool" : ", on one thread";
        QTest::addRow("from no connections%s", on) << 0 << threads;
        QTest::addRow("from the settled list%s", on) << 1 << threads;
        QTest::addRow("from a settled list whose network ids are stale%s", on) << 2 << threads;
        QTest::addRow("from a list of other records%s", on) << 3 << threads;
        QTest::addRow("from a settled list with one record's terminal changed%s", on) << 4 << threads;
        QTest::addRow("from a settled list without its last record%s", on) << 5 << threads;
    }
}

void RebuildTest::rebuildEqualsTheChainOfDetectors() {
    // One rebuild names the networks once; its records, networks and every detector's counters and changed flag
    // must be those of the detectors run one by one.
    QFETCH(int, start);
    QFETCH(bool, threads);
    const qsizetype objectsPerThread = objectsPerRebuildThread();
    const auto restore = qScopeGuard([objectsPerThread] { setObjectsPerRebuildThread(objectsPerThread); });
    CADProject board = fixtures::generateBoard(smallCopperBoard());
    qsizetype objects = 0;
    for (const ProjectImage &layer : board.layers())
        objects += layer.traces().size() + layer.vias().size() + layer.pads().size() + layer.copperAreas().size();
    for (const ComponentLibrary::ComponentInstance &instance : board.componentInstances())
        objects += instance.definition_snapshot.footprint.pads.size();
    setObjectsPerRebuildThread(threads ? 100 : objects);
    refillCopperAreas(board.layers(), board.viaLinks(), &board.componentInstances(), false);
    if (start >= 1) {
        CADProject settled = board;
        chainOfDetectors(settled);
        board.setElectricalConnections(settled.electricalConnections());
    }
    if (start == 2) {
        QList<ElectricalConnection> list = board.electricalConnections();
        for (ElectricalConnection &c : list)
            c.network_id = QStringLiteral("net_old");
        board.setElectricalConnections(list);
    }
    if (start == 3)
        board.setElectricalConnections(
            {tracePadRecord(QStringLiteral("layer_0"), QStringLiteral("trace_0_0"), QStringLiteral("gone"))});
    if (start == 4 || start == 5) {
        // Every record but one is what the detectors find: the rebuild must still see the difference.
        QList<ElectricalConnection> list = board.electricalConnections();
        if (start == 4)
            list[list.size() / 2].second_terminal = QStringLiteral("SEGMENT:999");
        else
            list.removeLast();
        board.setElectricalConnections(list);
    }
    CADProject chained = board;
    CADProject rebuilt = board;
    const RebuildStats expected = chainOfDetectors(chained);
    const RebuildStats stats = rebuildAll(rebuilt);
    QCOMPARE(rebuilt.electricalConnections(), chained.electricalConnections());
    QCOMPARE(counters(stats), counters(expected));
    QVERIFY(stats.connectionCount > 500);
    // Again from the same start, with the islands that rebuild split kept.
    CADProject warm = board;
    const RebuildStats again = rebuildAll(warm);
    QCOMPARE(warm.electricalConnections(), chained.electricalConnections());
    QCOMPARE(counters(again), counters(expected));
}

void RebuildTest::secondRebuildChangesNothing() {
    CADProject project = fixtures::generateBoard(smallCopperBoard());
    QVERIFY(rebuildAll(project).changed);
    const QList<ElectricalConnection> first = project.electricalConnections();
    const RebuildStats again = rebuildAll(project);
    QVERIFY(!again.changed);
    QCOMPARE(project.electricalConnections(), first);
    QVERIFY(!rebuildVias(project).changed);
    QVERIFY(!rebuildTraceLayer(project, QStringLiteral("layer_2")).changed);
    QCOMPARE(project.electricalConnections(), first);
}

void RebuildTest::changedAreaCopperIsNotServedStale() {
    // The rebuild after the areas moved splits their copper again: its records are those of the detectors run on
    // the moved areas, not of the islands the first rebuild split.
    CADProject board = fixtures::generateBoard(smallCopperBoard());
    rebuildAll(board);
    const QList<ElectricalConnection> first = board.electricalConnections();
    for (ProjectImage &layer : board.layers()) {
        QList<CopperArea> areas = layer.copperAreas();
        for (CopperArea &area : areas) {
            for (QPoint &point : area.outline)
                point += QPoint(37, 23);
        }
        layer.setCopperAreas(areas);
    }
    CADProject chained = board;
    refillCopperAreas(chained.layers(), chained.viaLinks(), &chained.componentInstances(), false);
    const RebuildStats expected = chainOfDetectors(chained);
    const RebuildStats stats = rebuildAll(board);
    QCOMPARE(board.electricalConnections(), chained.electricalConnections());
    QCOMPARE(counters(stats), counters(expected));
    QVERIFY(board.electricalConnections() != first);
}

void RebuildTest::viaRebuild() {
    // A TRACE_PAD record of a deleted pad survives the VIA rebuild; the full rebuild removes it. Without GND
    // planes or copper voids the trace-to-area detector does not run.
    ProjectImage layer = fixtures::cadLayer(QStringLiteral("L1"));
    layer.setTraces({fixtures::trace(QStringLiteral("t"), {{0, 0}, {100, 0}})});
    layer.setVias({fixtures::via(QStringLiteral("v"), QPointF(100, 0), 3)});
    CADProject project = fixtures::projectWith({layer});
    project.setElectricalConnections({tracePadRecord(QStringLiteral("L1"), QStringLiteral("t"), QStringLiteral("p"))});
    const RebuildStats vias = rebuildVias(project);
    QCOMPARE(vias.traceVia.connections, 1);
    QCOMPARE(vias.traceCopperArea.traces, 0);
    QCOMPARE(vias.tracePad.connections, 0);
    QCOMPARE(project.electricalConnections().size(), 2);
    QCOMPARE(rebuildAll(project).connectionCount, 1);
    QCOMPARE(project.electricalConnections().first().kind, ConnectionKind::TraceVia);

    // With a copper void somewhere, trace-to-area runs too.
    CopperArea voidArea = fixtures::copperArea(QStringLiteral("v1"), {fixtures::box(500, 500, 10, 10)});
    voidArea.copper_void = true;
    project.layers()[0].setCopperAreas({voidArea});
    QCOMPARE(rebuildVias(project).traceCopperArea.traces, 1);
}

void RebuildTest::traceLayerRebuild() {
    CADProject project = fixtures::generateBoard(smallCopperBoard());
    rebuildAll(project);
    const QList<ElectricalConnection> before = project.electricalConnections();
    // Move a trace of layer_1 and rebuild that layer only.
    QList<CADTrace> traces = project.layers().at(1).traces();
    for (QPointF &p : traces[3].precise_points)
        p += QPointF(37, 11);
    for (QPoint &p : traces[3].points)
        p += QPoint(37, 11);
    project.layers()[1].setTraces(traces);
    const RebuildStats stats = rebuildTraceLayer(project, QStringLiteral("layer_1"));
    QVERIFY(stats.changed);
    QSet<QString> ids;
    for (const ElectricalConnection &c : project.electricalConnections()) {
        QVERIFY(!ids.contains(c.id));
        ids.insert(c.id);
    }
    // Records of other layers are untouched (network ids apart).
    const auto onOtherLayers = [](const QList<ElectricalConnection> &list) {
        QStringList result;
        for (const ElectricalConnection &c : list) {
            if (c.first.layerId != QLatin1String("layer_1") && c.second.layerId != QLatin1String("layer_1"))
                result.append(c.id + connectionKindText(c.kind) + c.first.objectId + c.first_terminal +
                              c.second.objectId + c.second_terminal);
        }
        return result;
    };
    QCOMPARE(onOtherLayers(project.electricalConnections()), onOtherLayers(before));
    // What the layer rebuild found for the moved trace is what a full rebuild finds.
    CADProject full = project;
    rebuildAll(full);
    const auto ofTrace = [&](const QList<ElectricalConnection> &list) {
        QStringList result;
        for (const ElectricalConnection &c : list) {
            if (c.first.objectId == traces.at(3).id || c.second.objectId == traces.at(3).id)
                result.append(c.id);
        }
        return result;
    };
    QCOMPARE(ofTrace(project.electricalConnections()), ofTrace(full.electricalConnections()));
}

void RebuildTest::traceLayerOfNoCadLayerRebuildsEverything() {
    CADProject project = fixtures::generateBoard(smallCopperBoard());
    ProjectImage crop;
    crop.setId(QStringLiteral("crop"));
    crop.setLayerKind(QStringLiteral("CROP"));
    project.layers().append(crop);
    for (const QString &id : {QStringLiteral("nowhere"), QStringLiteral("crop")}) {
        CADProject full = project;
        CADProject layer = project;
        const RebuildStats expected = rebuildAll(full);
        const RebuildStats stats = rebuildTraceLayer(layer, id);
        QCOMPARE(counters(stats), counters(expected));
        QCOMPARE(layer.electricalConnections(), full.electricalConnections());
    }
    QFile log(m_dir.filePath(QStringLiteral("perf.log")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray lines = log.readAll();
    QVERIFY(lines.contains(",electrical.rebuild.trace_layer,"));
    QVERIFY(lines.contains(",electrical.rebuild.full,"));
    QVERIFY(lines.contains(",electrical.full.area_contacts,"));
}

void RebuildTest::layersWithoutCopperTakeNoPart_data() {
    QTest::addColumn<QString>("type");
    QTest::newRow("silkscreen") << QStringLiteral("SILKSCREEN");
    QTest::newRow("board outline") << QStringLiteral("BOARD_OUTLINE");
    QTest::newRow("solder mask") << QStringLiteral("SOLDER_MASK");
    QTest::newRow("paste") << QStringLiteral("SOLDER_PASTE");
}

void RebuildTest::layersWithoutCopperTakeNoPart() {
    // Strokes of text and an outline drawn on a CAD layer of another type, over the copper and in its group, change
    // none of the copper's records, networks, counters or audit findings, and no signature that decides a rebuild.
    QFETCH(QString, type);
    CADProject project = fixtures::generateBoard(smallCopperBoard());
    rebuildAll(project);
    const RebuildStats settled = rebuildAll(project);
    const QList<ElectricalConnection> records = project.electricalConnections();
    const ElectricalConnectivityAuditReport audit = runAudit(project, -1.0);
    QVERIFY(audit.unconnectedTraceEnds > 0);

    // The other layer holds what the first copper layer holds (strokes on its traces, VIAs of its links, its pads
    // and footprints) and a closed outline around the board.
    ProjectImage other = project.layers().at(0);
    other.setId(QStringLiteral("other"));
    other.setGerberLayerType(type);
    QList<CADTrace> strokes = other.traces();
    strokes.append(fixtures::trace(QStringLiteral("outline"), {{-5, -5}, {905, -5}, {905, 905}, {-5, 905}, {-5, -5}}));
    other.setTraces(strokes);
    project.layers().append(other);
    for (ComponentLibrary::ComponentInstance instance : QList(project.componentInstances())) {
        if (instance.layer_id != QLatin1String("layer_0"))
            continue;
        instance.id += QStringLiteral("_other");
        instance.layer_id = other.id();
        project.componentInstances().append(instance);
    }
    const QByteArray signature = inputSignature(project);

    const RebuildStats stats = rebuildAll(project);
    QCOMPARE(project.electricalConnections(), records);
    QCOMPARE(counters(stats), counters(settled));
    QCOMPARE(runAudit(project, -1.0), audit);
    QVERIFY(!rebuildVias(project).changed);
    QVERIFY(!rebuildTraceLayer(project, other.id()).changed);
    QCOMPARE(project.electricalConnections(), records);

    // An edit of its strokes is no edit of connectivity, for the incremental update as for the signatures.
    IncrementalConnectivity engine;
    engine.adopt(project);
    QList<CADTrace> moved = project.layers().last().traces();
    for (QPoint &p : moved[0].points)
        p += QPoint(3, 0);
    moved[0].precise_points.clear();
    project.layers().last().setTraces(moved);
    engine.markLayerDirty(other.id());
    QCOMPARE(engine.update(project), IncrementalConnectivity::Outcome::Updated);
    QCOMPARE(project.electricalConnections(), records);
    QCOMPARE(inputSignature(project), signature);
    // Made copper, the same layer takes part.
    project.layers().last().setGerberLayerType(QStringLiteral("COPPER"));
    QVERIFY(inputSignature(project) != signature);
    QVERIFY(rebuildAll(project).connectionCount > records.size());
}

void RebuildTest::stoppedRebuildRunsNoDetector() {
    CADProject project = fixtures::generateBoard(smallCopperBoard());
    const std::atomic_bool stop = true;
    const RebuildStats stats = rebuildAll(project, &stop);
    QCOMPARE(stats.connectionCount, 0);
    QCOMPARE(stats.traceVia.connections, 0);
    QVERIFY(!stats.changed);
}

void RebuildTest::rebuiltProjectSavesAndReadsBack() {
    // Every record of every kind, island keys and footprint pads included, passes the file's validation.
    // The generated footprints carry no component definitions, which a file needs: placed SOT-23s stand in.
    fixtures::BoardRecipe recipe = smallCopperBoard();
    recipe.footprintsPerLayer = 0;
    CADProject project = fixtures::generateBoard(recipe);
    for (int i = 0; i < 40; ++i) {
        ComponentLibrary::ComponentInstance instance = ComponentFixtures::instance();
        instance.id = QStringLiteral("sot23_%1").arg(i);
        instance.reference_designator = QStringLiteral("Q%1").arg(i + 1);
        instance.layer_id = QStringLiteral("layer_%1").arg(i % 4);
        instance.position_mm = QPointF(2.0 + (i % 8) * 2.5, 2.0 + (i / 8) * 4.0);
        project.componentInstances().append(instance);
    }
    for (const auto &rebuild : {+[](CADProject &p) { rebuildAll(p); }, +[](CADProject &p) { rebuildVias(p); },
                                +[](CADProject &p) { rebuildTraceLayer(p, QStringLiteral("layer_3")); }}) {
        rebuild(project);
        const QString path = m_dir.filePath(QStringLiteral("board.vlm"));
        QString error;
        QVERIFY2(writeProjectFile(path, project, &error), qPrintable(error));
        CADProject read;
        QVERIFY2(readProjectFile(path, &read, &error), qPrintable(error));
        QCOMPARE(read.electricalConnections(), project.electricalConnections());
    }
    QSet<ConnectionKind> kinds;
    for (const ElectricalConnection &c : project.electricalConnections())
        kinds.insert(c.kind);
    QCOMPARE(kinds.size(), 10);
}

QTEST_GUILESS_MAIN(RebuildTest)
#include "test_electrical_rebuild.moc"
