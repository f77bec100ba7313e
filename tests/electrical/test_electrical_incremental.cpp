#include "connectionlistchange.h"
#include "connectionmodel.h"
#include "electricalrebuild.h"
#include "incrementalconnectivity.h"
#include "randomedits.h"
#include "realboard.h"
#include "rebuildcounters.h"
#include "throughviamodel.h"
#include "throughviaplacement.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace Electrical;

// The incremental update against a full rebuild of the same edited project, edit after edit, on the real board.
namespace {

bool hasPlaneOrVoid(const ProjectImage &layer) {
    const QList<CopperArea> &areas = layer.copperAreas();
    return std::any_of(areas.cbegin(), areas.cend(),
                       [](const CopperArea &area) { return area.ground_plane || area.copper_void; });
}

// The project rebuilt with every fill made anew (nothing taken over from the fills before).
CADProject rebuiltAnew(CADProject project, RebuildStats *stats = nullptr) {
    for (ProjectImage &layer : project.layers()) {
        QList<CopperArea> areas = layer.copperAreas();
        for (CopperArea &area : areas) {
            area.fill_cache.reset();
            area.fill_signature.clear();
            area.fill_valid = false;
            area.fill_path = QPainterPath();
            area.fill_polygons.clear();
        }
        layer.setCopperAreas(areas);
    }
    const RebuildStats rebuilt = rebuildAll(project);
    if (stats)
        *stats = rebuilt;
    return project;
}

// Empty when what the engine told of the update from `before` to `after` is what a walk of both lists finds (the
// records taken out, put in and renamed, and where they stand), else what differs: the views follow either.
QString toldDifferently(const IncrementalConnectivity &engine, const QList<ElectricalConnection> &before,
                        const QList<ElectricalConnection> &after) {
    const std::shared_ptr<const ConnectionListChange> walked = connectionListDifference(before, after);
    const std::shared_ptr<const ConnectionListChange> told = engine.changes()->between(before, after);
    if (!told) {
        const bool same = walked->removed.isEmpty() && walked->added.isEmpty() && walked->renamed.isEmpty();
        return same ? QString() : QStringLiteral("no change told");
    }
    if (told->removed != walked->removed || told->removedAt != walked->removedAt)
        return QStringLiteral("records taken out");
    if (told->added != walked->added || told->addedAt != walked->addedAt)
        return QStringLiteral("records put in");
    if (told->renamed.size() != walked->renamed.size())
        return QStringLiteral("%1 renamed told, %2 found").arg(told->renamed.size()).arg(walked->renamed.size());
    for (qsizetype i = 0; i < told->renamed.size(); ++i) {
        const ConnectionListChange::Renamed &a = told->renamed.at(i);
        const ConnectionListChange::Renamed &b = walked->renamed.at(i);
        if (a.at != b.at || a.networkBefore != b.networkBefore || a.networkAfter != b.networkAfter)
            return QStringLiteral("renamed record %1 (at %2, found at %3)").arg(i).arg(a.at).arg(b.at);
    }
    return QString();
}

} // namespace

class IncrementalTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void randomEditsMatchFullRebuilds_data();
    void randomEditsMatchFullRebuilds();
    void throughViaEditsFollowAsFillsMadeAnew();
    void planeEditsWaitForAnUpdateWithoutBudget();
    void updatePastItsBudgetChangesNothing();

private:
    QTemporaryDir m_dir;
    CADProject m_project;
    QList<int> m_copperLayers; // copper CAD layers with traces
    int m_planeLayer = -1;     // one of them with a plane
    int m_plainLayer = -1;     // one without planes or copper voids
    RandomEdits m_edits{54};
};

void IncrementalTest::initTestCase() {
    if (!realBoardExists())
        QSKIP(qPrintable(QStringLiteral("The real board is not at %1.").arg(realBoardPath())));
    QVERIFY(m_dir.isValid());
    QString error;
    QVERIFY2(readRealBoard(m_dir, &m_project, &error), qPrintable(error));
    rebuildAll(m_project);
    for (int i = 0; i < m_project.layers().size(); ++i) {
        const ProjectImage &layer = m_project.layers().at(i);
        if (layer.layerKind() != QLatin1String("CAD") || layer.gerberLayerType() != QLatin1String("COPPER") ||
            layer.traces().isEmpty())
            continue;
        m_copperLayers.append(i);
        (hasPlaneOrVoid(layer) ? m_planeLayer : m_plainLayer) = i;
    }
    QVERIFY(m_planeLayer >= 0 && m_plainLayer >= 0);
}

void IncrementalTest::randomEditsMatchFullRebuilds_data() {
    QTest::addColumn<bool>("withPlanes");
    QTest::addColumn<int>("edits");
    // Edits on the planes' layers and VIAs every plane of the group takes in are refilled and followed too.
    QTest::newRow("the board as drawn") << true << 200;
    QTest::newRow("the board without its planes") << false << 39;
}

void IncrementalTest::randomEditsMatchFullRebuilds() {
    QFETCH(bool, withPlanes);
    QFETCH(int, edits);
    CADProject project = m_project;
    if (!withPlanes) {
        for (ProjectImage &layer : project.layers())
            layer.setCopperAreas({});
        rebuildAll(project);
    }
    IncrementalConnectivity engine;
    engine.adopt(project);
    QVERIFY(engine.hasReference());
    int applied = 0;
    int onPlanes = 0;
    QList<int> perKind(RandomEdits::kKinds, 0);
    QList<int> appliedPerKind(RandomEdits::kKinds, 0);
    for (int serial = 0; serial < edits; ++serial) {
        const int layer = m_copperLayers.at(m_edits.random().bounded(int(m_copperLayers.size())));
        const RandomEdits::Kind kind = RandomEdits::Kind(serial % RandomEdits::kKinds);
        if (!m_edits.apply(project, layer, kind, serial))
            continue;
        ++applied;
        ++appliedPerKind[int(kind)];
        onPlanes += hasPlaneOrVoid(project.layers().at(layer)) ? 1 : 0;
        engine.markLayerDirty(project.layers().at(layer).id());
        CADProject expected = project;
        const QList<ElectricalConnection> before = project.electricalConnections();
        RebuildStats stats;
        const IncrementalConnectivity::Outcome outcome = engine.update(project, &stats);
        const RebuildStats full = rebuildAll(expected);
        const QByteArray where = QStringLiteral("edit %1 of kind %2").arg(serial).arg(int(kind)).toUtf8();
        QVERIFY2(outcome != IncrementalConnectivity::Outcome::Deferred, where.constData());
        if (outcome == IncrementalConnectivity::Outcome::NeedsFullRebuild) {
            project = expected;
            engine.adopt(project);
        } else {
            ++perKind[int(kind)];
            QCOMPARE(counters(stats), counters(full));
            const QString told = toldDifferently(engine, before, project.electricalConnections());
            QVERIFY2(told.isEmpty(), qPrintable(told + QStringLiteral(", ") + QString::fromUtf8(where)));
            QVERIFY2(fillsOf(project) == fillsOf(expected), where.constData());
        }
        QVERIFY2(project.electricalConnections() == expected.electricalConnections(), where.constData());
    }
    // Every kind of edit went the incremental way.
    QCOMPARE(perKind, appliedPerKind);
    QVERIFY(applied >= edits * 8 / 10);
    if (withPlanes)
        QVERIFY(onPlanes > applied / 5);
    // The fills followed edit by edit are those filled anew.
    if (withPlanes) {
        const CADProject fresh = rebuiltAnew(project);
        QCOMPARE(fillsOf(fresh), fillsOf(project));
        QCOMPARE(fresh.electricalConnections(), project.electricalConnections());
    }
}

void IncrementalTest::throughViaEditsFollowAsFillsMadeAnew() {
    // The VIA tool on a plane's layer of the synchronization group places a through VIA: a link and its VIAs on every
    // layer of the group, which every plane of the group reads. A link deleted alone leaves VIAs that no physical VIA
    // holds, and every plane of the group fails; restored, they fill again; the through VIA deleted takes both away.
    // Each is followed as the fills and records made anew give it.
    CADProject project = m_project;
    QVERIFY(ViaStack::isSynchronizedCopperLayer(project.layers().at(m_planeLayer)));
    IncrementalConnectivity engine;
    engine.adopt(project);
    const auto followed = [&](const char *what) {
        engine.markLayerDirty(project.layers().at(m_planeLayer).id());
        RebuildStats full;
        const CADProject expected = rebuiltAnew(project, &full);
        const QList<ElectricalConnection> before = project.electricalConnections();
        RebuildStats stats;
        QCOMPARE(engine.update(project, &stats), IncrementalConnectivity::Outcome::Updated);
        const QString told = toldDifferently(engine, before, project.electricalConnections());
        QVERIFY2(told.isEmpty(), qPrintable(told + QStringLiteral(", ") + QString::fromUtf8(what)));
        QVERIFY2(fillsOf(project) == fillsOf(expected), what);
        QVERIFY2(project.electricalConnections() == expected.electricalConnections(), what);
        QCOMPARE(counters(stats), counters(full));
    };
    const auto failedPlanes = [&] {
        int failed = 0;
        for (const CopperArea &area : project.layers().at(m_planeLayer).copperAreas())
            failed += area.fill_error.contains(QLatin1String("requires a physical layer recipe")) ? 1 : 0;
        return failed;
    };
    // On an end of a trace of the plane's layer, clicked on an outer layer of the group (an inner layer only picks
    // the through VIAs that are there).
    ViaStack::ThroughViaChange placed;
    const auto place = [&] {
        for (const CADTrace &trace : project.layers().at(m_planeLayer).traces()) {
            for (const ProjectImage &outer : project.layers()) {
                if (!ViaStack::isSynchronizedCopperLayer(outer) ||
                    outer.synchronizationGroupId() != project.layers().at(m_planeLayer).synchronizationGroupId())
                    continue;
                placed = ViaStack::placeThroughVia(project.layers(), project.viaLinks(), outer.id(),
                                                   tracePoint(trace, 0), 0.8, 0.4, 0.0);
                if (placed.handled && placed.error.isEmpty() && !placed.after.layers.isEmpty())
                    return;
            }
        }
    };
    place();
    QVERIFY(placed.handled && placed.error.isEmpty() && placed.after.layers.size() >= 2);
    const QList<ViaLinking::Link> linksBefore = project.viaLinks();
    ViaStack::restoreUndoState(project.layers(), project.viaLinks(), placed.after);
    QCOMPARE(project.viaLinks().size(), linksBefore.size() + 1);
    followed("placed");
    QCOMPARE(failedPlanes(), 0);

    const QList<ViaLinking::Link> linksPlaced = project.viaLinks();
    project.viaLinks() = linksBefore;
    followed("its link deleted alone");
    QVERIFY(failedPlanes() > 0);
    project.viaLinks() = linksPlaced;
    followed("its link restored");
    QCOMPARE(failedPlanes(), 0);

    ViaStack::restoreUndoState(project.layers(), project.viaLinks(), placed.before);
    QCOMPARE(project.viaLinks().size(), linksBefore.size());
    followed("deleted");
    QCOMPARE(failedPlanes(), 0);
}

void IncrementalTest::planeEditsWaitForAnUpdateWithoutBudget() {
    // A VIA moved on a plane's layer needs the plane refilled: an update within a frame's budget changes nothing and
    // keeps its reference; one without a budget (a worker's) refills and follows it as a full rebuild would.
    CADProject project = m_project;
    IncrementalConnectivity engine;
    engine.adopt(project);
    QVERIFY(m_edits.apply(project, m_planeLayer, RandomEdits::Kind::ViaMoved, 1000));
    const QList<ElectricalConnection> before = project.electricalConnections();
    const QList<CopperArea> areasBefore = project.layers().at(m_planeLayer).copperAreas();
    QVERIFY(engine.planeWorkPending(project));
    QCOMPARE(engine.update(project, nullptr, 10.0), IncrementalConnectivity::Outcome::Deferred);
    QVERIFY(project.electricalConnections().isSharedWith(before));
    QVERIFY(project.layers().at(m_planeLayer).copperAreas().isSharedWith(areasBefore));
    QVERIFY(engine.hasReference());

    CADProject expected = project;
    const RebuildStats full = rebuildAll(expected);
    RebuildStats stats;
    QCOMPARE(engine.update(project, &stats), IncrementalConnectivity::Outcome::Updated);
    QCOMPARE(counters(stats), counters(full));
    QCOMPARE(fillsOf(project), fillsOf(expected));
    QCOMPARE(project.electricalConnections(), expected.electricalConnections());
    QVERIFY(!engine.planeWorkPending(project));

    // A connection list changed behind its back is not taken.
    engine.adopt(project);
    QList<ElectricalConnection> changed = project.electricalConnections();
    changed.removeLast();
    project.setElectricalConnections(changed);
    QCOMPARE(engine.update(project), IncrementalConnectivity::Outcome::NeedsFullRebuild);
    QVERIFY(!engine.hasReference());
}

void IncrementalTest::updatePastItsBudgetChangesNothing() {
    // A trace drawn onto another one changes the records; an update without time for it leaves them as they were
    // and keeps its reference, and the next update follows the edit.
    CADProject project = m_project;
    IncrementalConnectivity engine;
    engine.adopt(project);
    QVERIFY(m_edits.apply(project, m_plainLayer, RandomEdits::Kind::TraceDrawn, 2000));
    const QList<ElectricalConnection> before = project.electricalConnections();
    engine.markLayerDirty(project.layers().at(m_plainLayer).id());
    QCOMPARE(engine.update(project, nullptr, 0.0), IncrementalConnectivity::Outcome::Deferred);
    QVERIFY(project.electricalConnections().isSharedWith(before));
    QVERIFY(engine.hasReference());
    CADProject expected = project;
    rebuildAll(expected);
    QVERIFY(expected.electricalConnections() != before);
    QCOMPARE(engine.update(project), IncrementalConnectivity::Outcome::Updated);
    QCOMPARE(project.electricalConnections(), expected.electricalConnections());
}

QTEST_GUILESS_MAIN(IncrementalTest)
#include "test_electrical_incremental.moc"
