/*
 * Checks the data that undo and redo of VIA edits rest on. A change holds a before and an after
 * half with the same keys; restoring one half writes VIA lists and links into plain lists, and
 * capturing reads the live state under the keys of a given half. Drill edits of linked VIAs have
 * their own entries, captured and applied in the same way. The capturing calls answer with no
 * value where the state cannot be put back, so the tests check refusals next to values.
 */
#include "linkedviadrills.h"
#include "viastackundo.h"

#include <QtTest>

namespace {

ProjectImage layer(const QString &id, const QList<CADVia> &vias = {}) {
    ProjectImage result;
    result.setId(id);
    result.setLayerKind(QStringLiteral("CAD"));
    result.setSynchronizationGroupId(QStringLiteral("group"));
    result.setVias(vias);
    return result;
}

// The position stays at its default, because these tests tell VIAs apart by id, link id and drill.
CADVia via(const QString &id, const QString &link, double drill) {
    CADVia result;
    result.id = id;
    result.inter_layer_link_id = link;
    result.drill_diameter_mm = drill;
    return result;
}

// Links are found by id and group together, so links with an equal key are told apart here by
// their drill.
ViaLinking::Link link(const QString &id, const QString &group, double drill = 0.3) {
    ViaLinking::Link result;
    result.id = id;
    result.synchronization_group_id = group;
    result.finished_drill_diameter_mm = drill;
    return result;
}

} // namespace

class ViaUndoStateTest : public QObject {
    Q_OBJECT

private slots:
    void newLinkUndoneAndRedone();
    void captureNamesTheLiveState();
    void restoreSkipsMissingLayers();
    void linkedDrills();
};

// Recording describes the edit without making it: the new VIA list and the new link form the after
// half, the layer's present list and an absent link the before half. The lists change at the
// restore calls.
void ViaUndoStateTest::newLinkUndoneAndRedone() {
    QList<ProjectImage> layers{layer(QStringLiteral("top")), layer(QStringLiteral("bottom"))};
    QList<ViaLinking::Link> links{link(QStringLiteral("other"), QStringLiteral("group"))};
    ViaStack::ThroughViaChange change;
    change.recordLayerVias(layers.at(0), {via(QStringLiteral("v1"), QStringLiteral("through"), 0.3)});
    change.recordLink(link(QStringLiteral("through"), QStringLiteral("group")), std::nullopt);
    QCOMPARE(change.before.links, (QList<ViaStack::LinkState>{{"through", "group", std::nullopt}}));
    QCOMPARE(change.after.links.first().link, std::optional(link(QStringLiteral("through"), QStringLiteral("group"))));

    ViaStack::restoreUndoState(layers, links, change.after);
    QCOMPARE(layers.at(0).vias().size(), qsizetype(1));
    QCOMPARE(links.last().id, QStringLiteral("through"));
    ViaStack::restoreUndoState(layers, links, change.before);
    QVERIFY(layers.at(0).vias().isEmpty());
    // The unrelated link must survive both directions unchanged, so undo may not rebuild the list
    // from the change alone.
    QCOMPARE(links, (QList<ViaLinking::Link>{link(QStringLiteral("other"), QStringLiteral("group"))}));

    // An absent link removes every link of that key, duplicates too; a restored one goes to the end.
    links = {link(QStringLiteral("through"), QStringLiteral("group")),
             link(QStringLiteral("other"), QStringLiteral("group")),
             link(QStringLiteral("through"), QStringLiteral("group"), 0.5)};
    // Of the three links both with the key through/group go, whatever their drill, which leaves
    // the one named other.
    ViaStack::restoreUndoState(layers, links, change.before);
    QCOMPARE(links.size(), qsizetype(1));
    ViaStack::restoreUndoState(layers, links, change.after);
    QCOMPARE(links.last().id, QStringLiteral("through"));
}

// The keys say which layers and links to read; their own contents are ignored. The empty VIA list
// given for top therefore comes back holding v1.
void ViaUndoStateTest::captureNamesTheLiveState() {
    QList<ProjectImage> layers{layer(QStringLiteral("top"), {via(QStringLiteral("v1"), QString(), 0.3)})};
    // The third link has the same id but another group, so its 0.5 must not be taken although it
    // stands last.
    const QList<ViaLinking::Link> links{link(QStringLiteral("l"), QStringLiteral("group"), 0.3),
                                        link(QStringLiteral("l"), QStringLiteral("group"), 0.4),
                                        link(QStringLiteral("l"), QStringLiteral("elsewhere"), 0.5)};
    ViaStack::UndoState keys;
    keys.layers = {{QStringLiteral("top"), {}}};
    keys.links = {
        {QStringLiteral("l"), QStringLiteral("group"), std::nullopt},
        {QStringLiteral("gone"), QStringLiteral("group"), link(QStringLiteral("gone"), QStringLiteral("group"))}};
    const std::optional<ViaStack::UndoState> state = ViaStack::captureUndoState(layers, links, keys);
    QVERIFY(state);
    QCOMPARE(state->layers.first().vias, layers.at(0).vias());
    QCOMPARE(state->links.at(0).link->finished_drill_diameter_mm, 0.4); // the later of two
    // The key carries a link, but the live list has none, so it is captured as absent. Restoring
    // that state would remove the link again.
    QVERIFY(!state->links.at(1).link);
    // One locked layer among the keys makes the whole capture fail; no partial state is returned.
    layers[0].setLocked(true);
    QVERIFY(!ViaStack::captureUndoState(layers, links, keys));
    // The locked layer is no longer named here, so this refusal comes from the unknown id alone.
    keys.layers = {{QStringLiteral("missing"), {}}};
    QVERIFY(!ViaStack::captureUndoState(layers, links, keys));
}

// Unlike capturing, restoring does not give up on an unknown layer: that entry is passed over, and
// the later entries and the links are still written.
void ViaUndoStateTest::restoreSkipsMissingLayers() {
    QList<ProjectImage> layers{layer(QStringLiteral("top"))};
    QList<ViaLinking::Link> links;
    ViaStack::UndoState state;
    state.layers = {{QStringLiteral("gone"), {via(QStringLiteral("x"), QString(), 0.3)}},
                    {QStringLiteral("top"), {via(QStringLiteral("a"), QString(), 0.3)}},
                    {QStringLiteral("top"), {via(QStringLiteral("b"), QString(), 0.3)}}};
    state.links = {{QStringLiteral("l"), QStringLiteral("group"), link(QStringLiteral("l"), QStringLiteral("group"))}};
    ViaStack::restoreUndoState(layers, links, state);
    QCOMPARE(layers.at(0).vias().first().id, QStringLiteral("b")); // the later entry wins
    QCOMPARE(links.size(), qsizetype(1));
}

void ViaUndoStateTest::linkedDrills() {
    QList<ProjectImage> layers{layer(QStringLiteral("top"), {via(QStringLiteral("v1"), QStringLiteral("l"), 0.3)}),
                               layer(QStringLiteral("bottom"), {via(QStringLiteral("v2"), QStringLiteral("l"), 0.3)})};
    // The entry names the bottom VIA by layer, VIA, link and group, and asks for 0.5 while the
    // board still has 0.3.
    const QList<LinkedViaDrillEntry> entries{
        {QStringLiteral("bottom"), QStringLiteral("v2"), QStringLiteral("l"), QStringLiteral("group"), 0.5}};
    // With nothing to capture, a null layer list gives an empty result, not a failure. With an
    // entry to look up it gives no value.
    QCOMPARE(ViaEditing::captureLinkedViaDrills(nullptr, {}), std::optional(QList<LinkedViaDrillEntry>{}));
    QVERIFY(!ViaEditing::captureLinkedViaDrills(nullptr, entries));
    // The captured drill is the live 0.3, not the entry's 0.5: the entries serve as keys, as in
    // captureUndoState.
    QCOMPARE(ViaEditing::captureLinkedViaDrills(&layers, entries)->first().drillMillimeters, 0.3);
    layers[1].setLocked(true);
    QVERIFY(!ViaEditing::captureLinkedViaDrills(&layers, entries)); // restoring it would change a locked layer
    ViaEditing::applyLinkedViaDrills(&layers, entries);             // a locked layer is never written
    QCOMPARE(layers.at(1).vias().first().drill_diameter_mm, 0.3);
    layers[1].setLocked(false);
    ViaEditing::applyLinkedViaDrills(&layers, entries);
    QCOMPARE(layers.at(1).vias().first().drill_diameter_mm, 0.5);
    layers[1].setLocked(true);
    QVERIFY(ViaEditing::captureLinkedViaDrills(&layers, entries)); // same drill: nothing would change
    // The lock alone did not refuse in the check before, so here it is the vanished VIA that does.
    layers[1].setVias({});
    QVERIFY(!ViaEditing::captureLinkedViaDrills(&layers, entries));

    QList<ViaLinking::Link> links{link(QStringLiteral("l"), QStringLiteral("group")),
                                  link(QStringLiteral("l"), QStringLiteral("elsewhere"))};
    const QList<ViaLinking::Link> wanted{link(QStringLiteral("l"), QStringLiteral("group"), 0.7)};
    // The match comes back as it stands in the live list, with its old drill of 0.3 and not the
    // wanted 0.7, so it can serve as the state to return to.
    QCOMPARE(ViaEditing::matchingLinks(&links, wanted), QList<ViaLinking::Link>{links.first()});
    QVERIFY(ViaEditing::matchingLinks(nullptr, wanted).isEmpty());
    // Id and group must both match: the first link goes from 0.3 to 0.7, while the one with the
    // same id in another group keeps 0.3.
    ViaEditing::copyLinkDrillDiameters(&links, wanted);
    QCOMPARE(links.at(0).finished_drill_diameter_mm, 0.7);
    QCOMPARE(links.at(1).finished_drill_diameter_mm, 0.3);
}

QTEST_GUILESS_MAIN(ViaUndoStateTest)
#include "test_vias_undostate.moc"
