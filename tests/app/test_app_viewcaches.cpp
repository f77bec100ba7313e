// The caches behind the views that the layer-edit handler refreshes: after every change they give exactly what the
// plain computation over the whole project gives, also where a change would leave a careless cache stale.

#include "../electrical/generatedboard.h"
#include "../electrical/randomedits.h"
#include "../vias/vialinkfixture.h"
#include "activelayerswitch.h"
#include "automaticbottomvia.h"
#include "cadcanvas.h"
#include "cadproject.h"
#include "connectionlistchange.h"
#include "connectionmodel.h"
#include "electricalmarkercache.h"
#include "electricalrebuild.h"
#include "incrementalconnectivity.h"
#include "layeredithandler.h"
#include "mainwindowcontext.h"
#include "mainwindowfixture.h"
#include "objectidentity.h"
#include "objectkindtext.h"
#include "synchronizedviaindex.h"
#include "vialinks.h"
#include "viaprojectionmarkers.h"

#include <QtTest>

#include <algorithm>

namespace {

QString describe(const ElectricalLayerMarkers &markers) {
    QStringList parts;
    for (const QSet<QString> &set : markers.sets) {
        QStringList ids(set.cbegin(), set.cend());
        std::sort(ids.begin(), ids.end());
        parts.append(QString::number(ids.size()) + QLatin1Char(':') + ids.join(QLatin1Char(',')));
    }
    QStringList ends;
    for (const QPoint &point : markers.danglingEnds)
        ends.append(QStringLiteral("%1/%2").arg(point.x()).arg(point.y()));
    parts.append(ends.join(QLatin1Char(' ')));
    return parts.join(QLatin1Char('\n'));
}

void compareWithPlain(ElectricalMarkerCache &cache, const CADProject &project, const ProjectImage &layer) {
    const ElectricalLayerMarkers &cached = cache.markersOf(project, layer);
    const ElectricalLayerMarkers plain = plainElectricalMarkers(project, layer);
    QCOMPARE(cached.danglingEnds, plain.danglingEnds);
    QCOMPARE(describe(cached), describe(plain));
}

QList<int> cadLayers(const CADProject &project) {
    QList<int> indexes;
    for (int i = 0; i < project.layers().size(); ++i) {
        if (project.layers().at(i).layerKind() == QLatin1String("CAD") && !project.layers().at(i).traces().isEmpty())
            indexes.append(i);
    }
    return indexes;
}

ElectricalConnection record(const QString &id, ObjectKind firstType, const QString &firstLayer, const QString &firstId,
                            const QString &firstTerminal, ObjectKind secondType, const QString &secondLayer,
                            const QString &secondId) {
    const QString texts[11] = {id,
                               QStringLiteral("net_") + id,
                               QStringLiteral("TRACE_VIA"),
                               connectionObjectTypeText(firstType),
                               firstLayer,
                               firstId,
                               firstTerminal,
                               connectionObjectTypeText(secondType),
                               secondLayer,
                               secondId,
                               QStringLiteral("BODY")};
    return connectionFromTexts(texts);
}

} // namespace

class AppViewCachesTest : public QObject {
    Q_OBJECT

private slots:
    void markersFollowEdits_data();
    void markersFollowEdits();
    void markersFollowHandMadeLists();
    void viaViewsFollowEdits_data();
    void viaViewsFollowEdits();
};

void AppViewCachesTest::markersFollowEdits_data() {
    QTest::addColumn<bool>("areasAndFootprints");
    QTest::addColumn<bool>("oddities");
    QTest::addColumn<bool>("incremental");
    // The cache is told each change the engine made.
    QTest::addColumn<bool>("told");
    QTest::newRow("traces, pads and VIAs, followed in place") << false << false << true << false;
    QTest::newRow("traces, pads and VIAs, told by the engine") << false << false << true << true;
    QTest::newRow("islands and footprints, followed in place") << true << false << true << false;
    QTest::newRow("islands and footprints, told by the engine") << true << false << true << true;
    QTest::newRow("islands and footprints, full rebuilds") << true << false << false << false;
    QTest::newRow("odd records, full rebuilds") << false << true << false << false;
    // Told the difference of each rebuilt list from the one before, as a published background rebuild tells it.
    QTest::newRow("islands and footprints, full rebuilds, told the difference") << true << false << false << true;
    QTest::newRow("odd records, full rebuilds, told the difference") << false << true << false << true;
}

// Edits of every kind on every layer, the connections followed as the handler follows them; the markers of the
// watched layer, and now and then of another one, are those of the plain computation after each edit.
void AppViewCachesTest::markersFollowEdits() {
    QFETCH(bool, areasAndFootprints);
    QFETCH(bool, oddities);
    QFETCH(bool, incremental);
    QFETCH(bool, told);
    fixtures::BoardRecipe recipe;
    recipe.layers = 3;
    recipe.traceSegments = 900;
    recipe.vias = 240;
    recipe.pads = 90;
    recipe.sizePx = 1800.0;
    recipe.oddities = oddities;
    recipe.copperAreasPerLayer = areasAndFootprints ? 3 : 0;
    recipe.footprintsPerLayer = areasAndFootprints ? 3 : 0;
    CADProject project = fixtures::generateBoard(recipe);
    Electrical::rebuildAll(project);
    Electrical::IncrementalConnectivity engine;
    engine.adopt(project);
    const QList<int> layers = cadLayers(project);
    QVERIFY(layers.size() >= 2);

    ElectricalMarkerCache cache;
    auto differences = std::make_shared<Electrical::ConnectionChangeLog>();
    if (told)
        cache.followChangesOf(incremental ? engine.changes() : differences);
    RandomEdits random(11);
    const QString watched = project.layers().at(layers.first()).id();
    compareWithPlain(cache, project, *std::as_const(project).findLayer(watched));
    for (int serial = 1; serial <= 60; ++serial) {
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
            differences->record(Electrical::connectionListDifference(before, project.electricalConnections()));
        }
        const QString shown = serial % 10 == 0 ? project.layers().at(layers.last()).id() : watched;
        compareWithPlain(cache, project, *std::as_const(project).findLayer(shown));
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("after edit %1").arg(serial)));
    }
}

// Lists no rebuild makes: a record whose ends change under the same id, records out of id order and ids given
// twice, VIA ends that name a link, island keys of an area and footprint pads; each change of the list alone.
void AppViewCachesTest::markersFollowHandMadeLists() {
    CADProject project;
    ProjectImage layer;
    layer.setId(QStringLiteral("cad"));
    layer.setLayerKind(QStringLiteral("CAD"));
    CADTrace trace;
    trace.id = QStringLiteral("t1");
    trace.points = {QPoint(0, 0), QPoint(50, 0)};
    CADTrace other = trace;
    other.id = QStringLiteral("t2");
    other.points = {QPoint(0, 20), QPoint(50, 20)};
    layer.setTraces({trace, other});
    CADVia via;
    via.id = QStringLiteral("v1");
    via.inter_layer_link_id = QStringLiteral("link");
    CADVia lone;
    lone.id = QStringLiteral("v2");
    layer.setVias({via, lone});
    CADPad pad;
    pad.id = QStringLiteral("p1");
    layer.setPads({pad});
    CopperArea area;
    area.id = QStringLiteral("a1");
    area.outline = {QPoint(0, 0), QPoint(10, 0), QPoint(10, 10)};
    layer.setCopperAreas({area});
    project.layers().append(layer);
    ComponentLibrary::ComponentInstance component;
    component.id = QStringLiteral("u1");
    component.layer_id = QStringLiteral("cad");
    for (const char *padId : {"1", "2"}) {
        ComponentLibrary::FootprintPad footprintPad;
        footprintPad.id = QString::fromLatin1(padId);
        component.definition_snapshot.footprint.pads.append(footprintPad);
    }
    project.componentInstances().append(component);
    const QString pin = makeComponentPadId(QStringLiteral("u1"), QStringLiteral("1"));

    const ObjectKind t = ObjectKind::Trace;
    const ObjectKind v = ObjectKind::Via;
    const QList<QList<ElectricalConnection>> states = {
        {record("c1", t, "cad", "t1", "START", v, "", "link")},
        // The same id, other ends: the start is free again, the end is taken.
        {record("c1", t, "cad", "t1", "END", v, "cad", "v2")},
        // Out of id order, and an id given twice.
        {record("c3", t, "cad", "t2", "START", ObjectKind::Pad, "cad", "p1"),
         record("c1", t, "cad", "t1", "END", v, "cad", "v2"),
         record("c1", t, "cad", "t2", "END", ObjectKind::CopperArea, "cad", "a1_island_0")},
        {record("c1", t, "cad", "t2", "END", ObjectKind::CopperArea, "cad", "a1_island_0"),
         record("c2", t, "other", "t1", "START", v, "", "link"),
         record("c4", ObjectKind::ComponentPad, "cad", pin, "1", v, "", "elsewhere")},
        {record("c4", ObjectKind::ComponentPad, "cad", "fp", "1", v, "", "elsewhere")},
        {},
    };
    ElectricalMarkerCache cache;
    // A second cache is told the difference of each list from the one before.
    ElectricalMarkerCache told;
    auto differences = std::make_shared<Electrical::ConnectionChangeLog>();
    told.followChangesOf(differences);
    for (const QList<ElectricalConnection> &state : states) {
        differences->record(Electrical::connectionListDifference(project.electricalConnections(), state));
        project.setElectricalConnections(state);
        compareWithPlain(cache, project, project.layers().first());
        // Asked again without a change.
        compareWithPlain(cache, project, project.layers().first());
        compareWithPlain(told, project, project.layers().first());
    }
    // The layer's own lists and the placed components change while the connections stay.
    project.setElectricalConnections(states.at(3));
    compareWithPlain(cache, project, project.layers().first());
    project.componentInstances()[0].definition_snapshot.footprint.pads.removeFirst();
    compareWithPlain(cache, project, project.layers().first());
    project.componentInstances()[0].layer_id = QStringLiteral("other");
    compareWithPlain(cache, project, project.layers().first());
    project.setElectricalConnections(states.at(2));
    compareWithPlain(cache, project, project.layers().first());
    project.layers()[0].setVias({lone});
    compareWithPlain(cache, project, project.layers().first());
    project.layers()[0].setCopperAreas({});
    project.layers()[0].setPads({});
    trace.unfinished = true;
    project.layers()[0].setTraces({trace, other});
    compareWithPlain(cache, project, project.layers().first());
}

// The main window's VIA views after each change, reported to the layer-edit handler as the canvas reports an edit:
// the VIA links, the waiting MASTER VIAs and the projection markers of the inner layer are those that the upkeep
// and the markers give when they run on the same state from scratch. Changes that only the cached views could miss
// come first among them: a moved MASTER VIA, a deleted member, a changed synchronization, a new waiting VIA, a
// pinned marker. With no MASTER VIA waiting, the passages are kept apart from the other VIAs of the board.
void AppViewCachesTest::viaViewsFollowEdits_data() {
    QTest::addColumn<bool>("waits");
    QTest::newRow("a MASTER VIA waits") << true;
    QTest::newRow("nothing waits") << false;
}

void AppViewCachesTest::viaViewsFollowEdits() {
    QFETCH(bool, waits);
    using namespace ViaLinkFixture;
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    CADProject project = board(0.02, true, true);
    for (const char *layer : {"top", "inner", "bottom"})
        addVia(project, QString::fromLatin1(layer),
               via(QStringLiteral("l1_") + QString::fromLatin1(layer), QPointF(200, 200), QStringLiteral("L1")));
    // A through VIA that passes the inner layer, and a MASTER VIA that waits for its VIAs on the other layers.
    addVia(project, QStringLiteral("top"), via(QStringLiteral("through"), QPointF(400, 300), QStringLiteral("T1")));
    addVia(project, QStringLiteral("bottom"),
           via(QStringLiteral("through_b"), QPointF(400, 300), QStringLiteral("T1")));
    addVia(project, QStringLiteral("top"), via(QStringLiteral("waiting"), QPointF(600, 300), QStringLiteral("W1")));
    QList<ViaLinking::Link> links = rebuildViaLinkIndex(project.layers(), {});
    ViaLinking::Link through;
    through.id = QStringLiteral("T1");
    through.synchronization_group_id = QStringLiteral("grp");
    through.master_layer_id = QStringLiteral("top");
    through.master_via_id = QStringLiteral("through");
    through.finished_drill_diameter_mm = 0.3;
    through.members = {{QStringLiteral("top"), QStringLiteral("through")},
                       {QStringLiteral("bottom"), QStringLiteral("through_b")}};
    ThroughViaStack stack;
    stack.layers = {{QStringLiteral("top"), ThroughViaStackLayer::Contact, 0.8, false},
                    {QStringLiteral("inner"), ThroughViaStackLayer::Passage, 0.0, false},
                    {QStringLiteral("bottom"), ThroughViaStackLayer::Contact, 0.8, false}};
    through.through_stack = stack;
    links.append(through);
    project.setViaLinks(links);
    beginProjectSession(context, QString(), project);
    QVERIFY(switchActiveLayerById(context, QStringLiteral("inner"), true));
    if (waits)
        context.session->waitingMasterVias.insert(
            joinWithUnitSeparator(QStringLiteral("top"), QStringLiteral("waiting")));

    const auto check = [&](const char *step) {
        // The upkeep from scratch on a copy of the state the handler sees.
        CADProject expected = *context.project;
        removeOrphanAutomaticBottomVias(expected);
        const QSet<QString> waiting = prunePendingMasterVias(expected, context.session->waitingMasterVias);
        expected.setViaLinks(rebuildViaLinkIndex(expected.layers(), expected.viaLinks()));
        onCadLayerModified(context, context.project->findLayer(QStringLiteral("inner")), EditRecord());
        const CADProject &now = *context.project;
        QVERIFY2(now.viaLinks() == expected.viaLinks(), step);
        QVERIFY2(context.session->waitingMasterVias == waiting, step);
        for (qsizetype i = 0; i < now.layers().size(); ++i)
            QVERIFY2(now.layers().at(i).vias() == expected.layers().at(i).vias(), step);
        const ElectricalViewState &state = context.session->electricalViews;
        const QList<ViaProjectionGuide> markers = ViaLinking::collectViaProjectionMarkers(
            now, *now.findLayer(QStringLiteral("inner")), context.session->waitingMasterVias, state.pinnedViaMarker,
            state.viaAlignment, state.automaticViaLinkInProgress);
        QVERIFY2(context.canvas->viaProjections() == markers, step);
    };
    const auto moveVia = [&](const QString &layerId, const QString &viaId, const QPointF &to) {
        ProjectImage &layer = *context.project->findLayer(layerId);
        QList<CADVia> vias = layer.vias();
        for (CADVia &v : vias) {
            if (v.id == viaId) {
                v.center = to.toPoint();
                v.precise_image_center = to;
            }
        }
        layer.setVias(vias);
    };

    check("opened");
    // The passage of the through VIA and the waiting MASTER VIA are both shown.
    QCOMPARE(context.canvas->viaProjections().size(), waits ? 2 : 1);
    check("nothing changed");
    ProjectImage &inner = *context.project->findLayer(QStringLiteral("inner"));
    CADTrace trace;
    trace.id = QStringLiteral("trace_1");
    trace.points = {QPoint(10, 10), QPoint(90, 10)};
    inner.setTraces({trace});
    check("a trace drawn");
    moveVia(QStringLiteral("top"), QStringLiteral("through"), QPointF(420, 310));
    check("the through VIA's MASTER moved");
    moveVia(QStringLiteral("top"), QStringLiteral("waiting"), QPointF(640, 320));
    check("the waiting MASTER VIA moved");
    addVia(*context.project, QStringLiteral("inner"), via(QStringLiteral("lone"), QPointF(100, 700)));
    check("a VIA without link placed");
    // VIAs of a link that no link record names yet: the upkeep makes the link.
    addVia(*context.project, QStringLiteral("top"),
           via(QStringLiteral("n_top"), QPointF(800, 500), QStringLiteral("N1")));
    check("a VIA of a new link placed");
    addVia(*context.project, QStringLiteral("bottom"),
           via(QStringLiteral("n_bottom"), QPointF(800, 500), QStringLiteral("N1")));
    check("its VIA on another layer placed");
    QVERIFY(std::any_of(context.project->viaLinks().cbegin(), context.project->viaLinks().cend(),
                        [](const ViaLinking::Link &link) { return link.id == QLatin1String("N1"); }));
    {
        ProjectImage &layer = *context.project->findLayer(QStringLiteral("inner"));
        QList<CADVia> vias = layer.vias();
        vias.erase(
            std::remove_if(vias.begin(), vias.end(), [](const CADVia &v) { return v.id == QLatin1String("l1_inner"); }),
            vias.end());
        layer.setVias(vias);
    }
    check("a member of a link deleted");
    {
        ProjectImage &top = *context.project->findLayer(QStringLiteral("top"));
        top.setSynchronizationTransform(QTransform::fromTranslate(5.0, -3.0));
    }
    check("the MASTER layer's synchronization changed");
    moveVia(QStringLiteral("bottom"), QStringLiteral("through_b"), QPointF(430, 320));
    check("a member of the through VIA moved");
    ViaProjectionGuide pinned;
    pinned.center = QPointF(50.0, 60.0);
    context.session->electricalViews.pinnedViaMarker = ViaLinking::PinnedViaMarker{QStringLiteral("inner"), pinned};
    check("a marker pinned on the layer");
    moveVia(QStringLiteral("top"), QStringLiteral("through"), QPointF(380, 290));
    check("the through VIA's MASTER moved again");
    context.session->electricalViews.pinnedViaMarker.reset();
    check("the pinned marker taken away");
    context.session->waitingMasterVias.insert(joinWithUnitSeparator(QStringLiteral("top"), QStringLiteral("l1_top")));
    check("a VIA waits");
    {
        ProjectImage &top = *context.project->findLayer(QStringLiteral("top"));
        QList<CADVia> vias = top.vias();
        vias.removeLast();
        top.setVias(vias);
    }
    check("the waiting MASTER VIA deleted");
}

QTEST_MAIN(AppViewCachesTest)
#include "test_app_viewcaches.moc"
