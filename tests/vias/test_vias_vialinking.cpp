// VIA link edits (cancel, pair, remove), the registration batch against the general Automatic Bottom VIA, the VIA
// markers of the active layer and the VIA geometry after a synchronization.

#include "automaticbottomvia.h"
#include "synchronizedviaindex.h"
#include "throughviafixture.h"
#include "throughviaplacement.h"
#include "viaalignmentsession.h"
#include "vialinkedits.h"
#include "vialinkfixture.h"
#include "vialinks.h"
#include "viaprojectionmarkers.h"
#include "viaregistrationbatch.h"

#include <QtTest>

#include <algorithm>

using namespace ViaLinkFixture;

namespace {

// The project with every random id of an Automatic Bottom VIA and its link replaced by a name taken from its MASTER
// VIA, and the links sorted by id: two runs that made the same links compare equal.
struct NormalizedBoard {
    // One list per layer in project order. These lists are not sorted, so two boards with the same
    // VIAs in a different order compare unequal.
    QList<QList<CADVia>> vias;
    QList<ViaLinking::Link> links;
    bool operator==(const NormalizedBoard &) const = default;
};

// Works in two passes: the links first give the new names, then VIAs, links and members are
// renamed by them. For the MASTER VIA new_03 the link becomes L:new_03 and its generated BOTTOM
// VIA B:new_03, in whichever run they were made. This needs a MASTER VIA to belong to one link, or
// two links would get the same name.
NormalizedBoard normalized(const CADProject &project) {
    QHash<QString, QString> names;
    for (const ViaLinking::Link &link : project.viaLinks()) {
        names.insert(link.id, QStringLiteral("L:") + link.master_via_id);
        for (const ViaLinking::Member &member : link.members) {
            // Only members with the generated prefix are renamed. VIAs the test named itself keep
            // their ids, so a mix-up between them still shows as a difference.
            if (member.via_id.startsWith(QStringLiteral("via_auto_bottom_")))
                names.insert(member.via_id, QStringLiteral("B:") + link.master_via_id);
        }
    }
    // An id without a new name is returned as it is, which also leaves the empty link id of an
    // unlinked VIA empty.
    auto rename = [&names](const QString &id) { return names.value(id, id); };
    NormalizedBoard board;
    for (const ProjectImage &layer : project.layers()) {
        QList<CADVia> vias = layer.vias();
        for (CADVia &via : vias) {
            via.id = rename(via.id);
            via.inter_layer_link_id = rename(via.inter_layer_link_id);
        }
        board.vias.append(vias);
    }
    board.links = project.viaLinks();
    for (ViaLinking::Link &link : board.links) {
        link.id = rename(link.id);
        link.master_via_id = rename(link.master_via_id);
        for (ViaLinking::Member &member : link.members)
            member.via_id = rename(member.via_id);
        // Sorted after the renaming, because the random ids would put the members in a different
        // order in each run. The layer id decides first, the VIA id among members of one layer.
        std::sort(link.members.begin(), link.members.end(), [](const auto &a, const auto &b) {
            return a.layer_id != b.layer_id ? a.layer_id < b.layer_id : a.via_id < b.via_id;
        });
    }
    // This too has to follow the renaming: before it, the order would depend on the random link
    // ids.
    std::sort(board.links.begin(), board.links.end(),
              [](const ViaLinking::Link &a, const ViaLinking::Link &b) { return a.id < b.id; });
    return board;
}

QList<QList<CADVia>> allVias(const QList<ProjectImage> &layers) {
    QList<QList<CADVia>> lists;
    for (const ProjectImage &layer : layers)
        lists.append(layer.vias());
    return lists;
}

// A TOP, INNER, BOTTOM board with two linked VIAs already there and `added` new VIAs at the end of TOP's list.
CADProject boardWithNewVias(int added, bool withInner = true) {
    // The first argument is the scale in millimetres per pixel.
    CADProject project = board(0.02, withInner);
    addVia(project, QStringLiteral("top"), via(QStringLiteral("old_top"), QPointF(50, 50), QStringLiteral("old")));
    addVia(project, QStringLiteral("bottom"),
           via(QStringLiteral("old_bottom"), QPointF(50, 50), QStringLiteral("old")));
    // The shared id old on the two VIAs becomes a link here, before the new VIAs are added. The
    // board therefore starts with exactly one link, which the counts in the batch tests rely on.
    project.setViaLinks(rebuildViaLinkIndex(project.layers(), project.viaLinks()));
    // The numbers are padded to two digits, so the ids sort as text in the order they were added
    // (new_02 before new_10). The centres lie 30 px apart on one row, clear of the old pair: with
    // 12 VIAs x runs from 100 to 430.
    for (int i = 0; i < added; ++i)
        addVia(project, QStringLiteral("top"),
               via(QStringLiteral("new_%1").arg(i, 2, 10, QLatin1Char('0')), QPointF(100 + 30 * i, 300)));
    return project;
}

} // namespace

class ViaLinkingTest : public QObject {
    Q_OBJECT

private slots:
    void nextFreeLinkId();
    void cancelLinkOnEveryLayer();
    void cancelRefusedOnLockedLayer();
    void savePairKeepsOneViaPerLink();
    void removeLinkOnlyFromSource();
    void batchEqualsGeneralPath_data();
    void batchEqualsGeneralPath();
    void batchBeforeStateRestoresTheStart();
    void batchLockedBottom();
    void geometryAfterSync();
    void markersOfInnerLayer();
    void alignmentSourceMarker();
};

// The ids in use are read from the VIAs of all layers, since the link list is not rebuilt here.
// With 1 on TOP and 3 on INNER taken, the answer is the first gap, 2, and not the number after the
// highest.
void ViaLinkingTest::nextFreeLinkId() {
    CADProject project = board();
    QCOMPARE(ViaLinking::nextFreeViaLinkId(project), QStringLiteral("via_link_1"));
    addVia(project, QStringLiteral("top"), via(QStringLiteral("a"), QPointF(10, 10), QStringLiteral("via_link_1")));
    addVia(project, QStringLiteral("inner"), via(QStringLiteral("b"), QPointF(10, 10), QStringLiteral("via_link_3")));
    QCOMPARE(ViaLinking::nextFreeViaLinkId(project), QStringLiteral("via_link_2"));
}

void ViaLinkingTest::cancelLinkOnEveryLayer() {
    CADProject project = board();
    for (const QString &layer : {QStringLiteral("top"), QStringLiteral("inner"), QStringLiteral("bottom")}) {
        CADVia linked = via(layer + QStringLiteral("_v"), QPointF(200, 200), QStringLiteral("shared"));
        // Gives the cancelled VIAs a board centre, so that the check further down can see it being
        // cleared.
        linked.board_center_mm = QPointF(4.0, 4.0);
        addVia(project, layer, linked);
        // The second VIA of each layer belongs to another link and shows that cancelling matches
        // the id, not the layer.
        addVia(project, layer, via(layer + QStringLiteral("_other"), QPointF(400, 200), QStringLiteral("kept")));
    }
    project.setViaLinks(rebuildViaLinkIndex(project.layers(), project.viaLinks()));
    // Six VIAs carry two different link ids, which makes two links.
    QCOMPARE(project.viaLinks().size(), 2);

    // The id is given with spaces around it and must still be found, so it is trimmed before the
    // search. The call leaves the project as it was and returns the edit as a change, which is
    // applied below to copies of the lists.
    const ViaStack::ThroughViaChange change = ViaLinking::cancelViaLink(project, QStringLiteral(" shared "));
    QVERIFY(change.handled);
    QVERIFY(change.error.isEmpty());
    QCOMPARE(change.after.layers.size(), 3);
    QCOMPARE(change.after.links.size(), 1);
    // An entry without a link tells the restore to remove the link with that key.
    QVERIFY(!change.after.links.first().link.has_value());
    QList<ProjectImage> layers = project.layers();
    QList<ViaLinking::Link> links = project.viaLinks();
    ViaStack::restoreUndoState(layers, links, change.after);
    for (const ProjectImage &layer : layers) {
        QVERIFY(layer.vias().at(0).inter_layer_link_id.isEmpty());
        // Cancelling drops the link id and the shared board centre, but the VIA stays at its pixel
        // position.
        QVERIFY(!layer.vias().at(0).board_center_mm.has_value());
        QCOMPARE(layer.vias().at(0).center, QPoint(200, 200));
        QCOMPARE(layer.vias().at(1).inter_layer_link_id, QStringLiteral("kept"));
    }
    QCOMPARE(links.size(), 1);
    QCOMPARE(links.first().id, QStringLiteral("kept"));
    // The before half puts everything back.
    ViaStack::restoreUndoState(layers, links, change.before);
    // The project still holds the state before the cancellation, so it serves as the expected
    // value.
    QCOMPARE(allVias(layers), allVias(project.layers()));
    QCOMPARE(links.size(), 2);
}

// Cancelling is all or nothing: TOP could be changed, but the locked BOTTOM holds a VIA of the
// same link, so the whole edit is refused. The message names the layer that stands in the way.
void ViaLinkingTest::cancelRefusedOnLockedLayer() {
    CADProject project = board();
    addVia(project, QStringLiteral("top"), via(QStringLiteral("t"), QPointF(200, 200), QStringLiteral("shared")));
    addVia(project, QStringLiteral("bottom"), via(QStringLiteral("b"), QPointF(200, 200), QStringLiteral("shared")));
    project.findLayer(QStringLiteral("bottom"))->setLocked(true);
    const ViaStack::ThroughViaChange change = ViaLinking::cancelViaLink(project, QStringLiteral("shared"));
    QCOMPARE(change.error, QStringLiteral("Слой «BOTTOM» заблокирован: связь VIA не изменена."));
}

// A link has at most one VIA on a layer. Pairing the source with t, at index 1 of INNER, therefore
// takes the id L away from old at index 0, in the same VIA list write.
void ViaLinkingTest::savePairKeepsOneViaPerLink() {
    CADProject project = board();
    addVia(project, QStringLiteral("top"), via(QStringLiteral("s"), QPointF(200, 200), QStringLiteral("L")));
    addVia(project, QStringLiteral("inner"), via(QStringLiteral("old"), QPointF(100, 100), QStringLiteral("L")));
    addVia(project, QStringLiteral("inner"), via(QStringLiteral("t"), QPointF(200, 200)));
    const ViaStack::ThroughViaChange change =
        ViaLinking::saveViaPair(project, QStringLiteral("top"), 0, QStringLiteral("inner"), 1, QStringLiteral("L"));
    QVERIFY(change.error.isEmpty());
    QCOMPARE(change.after.layers.size(), 1); // the source already carried the id
    const QList<CADVia> &inner = change.after.layers.first().vias;
    QVERIFY(inner.at(0).inter_layer_link_id.isEmpty());
    QCOMPARE(inner.at(1).inter_layer_link_id, QStringLiteral("L"));

    // This time the layer that would be written is locked, so the pair is refused with the same
    // kind of message as a cancellation.
    project.findLayer(QStringLiteral("inner"))->setLocked(true);
    QCOMPARE(ViaLinking::saveViaPair(project, QStringLiteral("top"), 0, QStringLiteral("inner"), 1, QStringLiteral("L"))
                 .error,
             QStringLiteral("Слой «INNER» заблокирован: связь VIA не изменена."));
}

// Removing differs from cancelling: the VIA on INNER carries the same id, yet the change has no
// entry for that layer and t keeps its link id. No link entry is recorded either.
void ViaLinkingTest::removeLinkOnlyFromSource() {
    CADProject project = board();
    addVia(project, QStringLiteral("top"), via(QStringLiteral("s"), QPointF(200, 200), QStringLiteral("L")));
    addVia(project, QStringLiteral("inner"), via(QStringLiteral("t"), QPointF(200, 200), QStringLiteral("L")));
    const ViaStack::ThroughViaChange change = ViaLinking::removeViaLinkId(project, QStringLiteral("top"), 0);
    QCOMPARE(change.after.layers.size(), 1);
    QCOMPARE(change.after.layers.first().layerId, QStringLiteral("top"));
    QVERIFY(change.after.layers.first().vias.first().inter_layer_link_id.isEmpty());
    QVERIFY(change.after.links.isEmpty());
}

// The two boards differ in the expected completeness: with an INNER layer a link of TOP and BOTTOM
// still lacks a contact, without it the link is complete.
void ViaLinkingTest::batchEqualsGeneralPath_data() {
    QTest::addColumn<bool>("withInner");
    QTest::newRow("TOP, INNER, BOTTOM") << true;
    QTest::newRow("TOP, BOTTOM") << false;
}

// Runs the same placements twice from equal copies, one call at a time through the general path
// and then through the batch. Messages, completeness after each placement and the final boards
// must agree, so a change to one path has to be made in the other too.
void ViaLinkingTest::batchEqualsGeneralPath() {
    QFETCH(bool, withInner);
    const int added = 12;
    const CADProject start = boardWithNewVias(added, withInner);
    // The new VIAs stand at the end of TOP's list: 13 VIAs less 12 added gives 1, the index after
    // old_top.
    const int first = int(start.findLayer(QStringLiteral("top"))->vias().size()) - added;

    CADProject general = start;
    QList<bool> generalComplete;
    QStringList generalMessages;
    for (int i = 0; i < added; ++i) {
        // Taken as a copy, because the placement changes the project and a reference into its VIA
        // list might not outlive that.
        const CADVia masterVia = general.findLayer(QStringLiteral("top"))->vias().at(first + i);
        const AutomaticBottomViaResult result = placeAutomaticBottomVia(general, QStringLiteral("top"), masterVia);
        generalMessages.append(result.message);
        generalComplete.append(isViaLinkComplete(general, QStringLiteral("top"), masterVia.id));
    }

    CADProject batched = start;
    ViaRegistrationBatch batch(batched);
    QList<bool> batchComplete;
    QStringList batchMessages;
    for (int i = 0; i < added; ++i) {
        // The new VIAs belong to no through VIA, so the ordinary BOTTOM placement is the right one
        // for them.
        QVERIFY(!batch.throughLink(QStringLiteral("top"), first + i));
        const QString id = batched.findLayer(QStringLiteral("top"))->vias().at(first + i).id;
        const AutomaticBottomViaResult result = batch.placeBottomVia(QStringLiteral("top"), first + i);
        QVERIFY(result.created);
        batchMessages.append(result.message);
        // Asked between placements and before finish, so the batch has to answer for links it has
        // just made.
        batchComplete.append(batch.isViaLinkComplete(QStringLiteral("top"), id));
    }
    // The batch must be finished before the project is compared. The before state it returns is
    // not needed here; batchBeforeStateRestoresTheStart checks it.
    batch.finish(QStringLiteral("top"));

    QCOMPARE(batchMessages, generalMessages);
    QCOMPARE(batchComplete, generalComplete);
    // The first new link is complete exactly when there is no INNER layer. This pins the value
    // itself, as two paths that were wrong in the same way would still agree.
    QCOMPARE(batchComplete.first(), !withInner);
    // Twelve new links and the old one make 13.
    QCOMPARE(batched.viaLinks().size(), added + 1);
    QVERIFY(normalized(batched) == normalized(general));
    // The links stand in the link index's order.
    QCOMPARE(batched.viaLinks(), rebuildViaLinkIndex(batched.layers(), batched.viaLinks()));
}

// The state returned by finish must undo the whole batch in one step, not just the last placement.
void ViaLinkingTest::batchBeforeStateRestoresTheStart() {
    const CADProject start = boardWithNewVias(5);
    CADProject project = start;
    ViaRegistrationBatch batch(project);
    // TOP has 6 VIAs, so the new ones start at index 1.
    const int first = int(project.findLayer(QStringLiteral("top"))->vias().size()) - 5;
    for (int i = 0; i < 5; ++i)
        batch.placeBottomVia(QStringLiteral("top"), first + i);
    const ViaStack::UndoState before = batch.finish(QStringLiteral("top"));
    // The MASTER layer is left to the placement's own step; BOTTOM and the five new links are in the state.
    QCOMPARE(before.layers.size(), 1);
    QCOMPARE(before.layers.first().layerId, QStringLiteral("bottom"));
    // The link old existed before the batch and was not changed by it, so it is not among the
    // entries.
    QCOMPARE(before.links.size(), 5);
    QList<ProjectImage> layers = project.layers();
    QList<ViaLinking::Link> links = project.viaLinks();
    ViaStack::restoreUndoState(layers, links, before);
    // The state has no entry for TOP, so its list is put back by hand before the boards are
    // compared.
    layers[0].setVias(start.layers().at(0).vias());
    QCOMPARE(allVias(layers), allVias(start.layers()));
    // The five new links are gone and the old one is unchanged, as the lists are compared whole.
    QCOMPARE(links, start.viaLinks());
}

// A refused placement is reported by created and the message, and the batch can still be finished
// afterwards. As no link was made, the returned state has none to undo.
void ViaLinkingTest::batchLockedBottom() {
    CADProject project = boardWithNewVias(2);
    project.findLayer(QStringLiteral("bottom"))->setLocked(true);
    ViaRegistrationBatch batch(project);
    // The last of TOP's three VIAs, index 2, which is a new one without a link.
    const int index = int(project.findLayer(QStringLiteral("top"))->vias().size()) - 1;
    const AutomaticBottomViaResult result = batch.placeBottomVia(QStringLiteral("top"), index);
    QVERIFY(!result.created);
    QCOMPARE(result.message, QStringLiteral("Bottom Copper is locked; the projected guide remains available."));
    QVERIFY(batch.finish(QStringLiteral("top")).links.isEmpty());
}

// The board centres set here are all out of date on purpose: none equals the pixel centre times
// the scale of 0.05, so a centre that was not recomputed would fail its check.
void ViaLinkingTest::geometryAfterSync() {
    CADProject project = board(0.05);
    CADVia master = via(QStringLiteral("m"), QPointF(100, 200), QStringLiteral("L"));
    master.board_center_mm = QPointF(0.0, 0.0);
    addVia(project, QStringLiteral("top"), master);
    // Lies 5 px away from the MASTER in both directions. Computed from its own pixels its board
    // centre would be (5.25, 10.25), so the expected (5, 10) can only come from the MASTER.
    CADVia member = via(QStringLiteral("b"), QPointF(105, 205), QStringLiteral("L"));
    member.board_center_mm = QPointF(9.0, 9.0);
    addVia(project, QStringLiteral("bottom"), member);
    CADVia plain = via(QStringLiteral("p"), QPointF(300, 100));
    // Without a copper diameter there is no size in millimetres to turn into a radius.
    plain.copper_diameter_mm.reset();
    plain.board_center_mm = QPointF(1.0, 1.0);
    addVia(project, QStringLiteral("inner"), plain);
    project.setViaLinks(rebuildViaLinkIndex(project.layers(), project.viaLinks()));
    // Locked before the refresh, to show that the lock which refuses link edits does not hold back
    // the derived geometry.
    project.findLayer(QStringLiteral("bottom"))->setLocked(true);

    ViaLinking::refreshViaGeometryAfterSync(project);
    const CADVia *m = findVia(project, QStringLiteral("top"), QStringLiteral("m"));
    const CADVia *b = findVia(project, QStringLiteral("bottom"), QStringLiteral("b"));
    const CADVia *p = findVia(project, QStringLiteral("inner"), QStringLiteral("p"));
    // Half of 0.8 mm is 0.4 mm, and 0.4 / 0.05 gives 8 px.
    QCOMPARE(m->radius_px, 8.0); // 0.8 mm at 0.05 mm per pixel
    // The pixel centre times the scale: 100 * 0.05 = 5 and 200 * 0.05 = 10.
    QCOMPARE(*m->board_center_mm, QPointF(5.0, 10.0));
    // Every member takes the MASTER's centre, also on a locked layer.
    QCOMPARE(*b->board_center_mm, QPointF(5.0, 10.0));
    // Not the 8 px of the VIA with a copper diameter, as this one has none to convert.
    QCOMPARE(p->radius_px, 20.0);
    // A VIA without a link takes its own centre: 300 * 0.05 = 15 and 100 * 0.05 = 5.
    QCOMPARE(*p->board_center_mm, QPointF(15.0, 5.0));
    // The link stores the centre as well and has to be refreshed together with its members.
    QCOMPARE(*project.viaLinks().first().board_center_mm, QPointF(5.0, 10.0));
}

// Puts two sources of markers on one board: a through VIA whose hole passes the inner layer, and a
// MASTER VIA of TOP that still waits for its counterpart.
void ViaLinkingTest::markersOfInnerLayer() {
    fixtures::ThroughViaBoard through;
    const ViaStack::ThroughViaChange placed = ViaStack::placeThroughVia(
        through.layers, through.links, QStringLiteral("top"), QPointF(300, 300), 0.6, 0.3, 2.0);
    // The placement only describes the new VIA; this call writes it into the lists that the
    // project takes over below.
    ViaStack::restoreUndoState(through.layers, through.links, placed.after);
    CADProject project;
    project.layers() = through.layers;
    project.setViaLinks(through.links);
    // A waiting MASTER VIA of TOP, not yet on INNER 1.
    CADVia waiting = via(QStringLiteral("w"), QPointF(600, 600));
    // setVias replaces the whole list, so the waiting VIA is appended to a copy that keeps the
    // through VIA.
    QList<CADVia> vias = project.findLayer(QStringLiteral("top"))->vias();
    vias.append(waiting);
    project.findLayer(QStringLiteral("top"))->setVias(vias);
    // A pending VIA is named by its layer id and VIA id joined into one string, so equal VIA ids
    // on two layers stay apart.
    const QSet<QString> pending{joinWithUnitSeparator(QStringLiteral("top"), QStringLiteral("w"))};

    // A session that was never started adds no marker of its own.
    ViaAlignmentSession idle;
    const QList<ViaProjectionGuide> markers = ViaLinking::collectViaProjectionMarkers(
        project, *project.findLayer(QStringLiteral("inner1")), pending, std::nullopt, idle, false);
    // The order counts for the checks below: the passage comes first, the waiting VIA after it.
    QCOMPARE(markers.size(), 2);
    QVERIFY(markers.at(0).passage && markers.at(0).compactMarker);
    // The drill given to the placement above.
    QCOMPARE(markers.at(0).drillDiameterMillimeters, 0.3);
    QVERIFY(!markers.at(1).passage && markers.at(1).compactMarker);
    QCOMPARE(markers.at(1).sourceViaId, QStringLiteral("w"));
    // The MASTER layer shows no guide of its own waiting VIA; a pinned marker of another layer stays away.
    ViaLinking::PinnedViaMarker pinned{QStringLiteral("bottom"), ViaProjectionGuide()};
    QVERIFY(ViaLinking::collectViaProjectionMarkers(project, *project.findLayer(QStringLiteral("top")), pending, pinned,
                                                    idle, false)
                .isEmpty());
    // On its own layer the pinned marker is shown, although no pending VIAs are passed.
    QCOMPARE(ViaLinking::collectViaProjectionMarkers(project, *project.findLayer(QStringLiteral("bottom")), {}, pinned,
                                                     idle, false)
                 .size(),
             1);
}

// Follows one alignment through its steps, which need this order: start with the MASTER VIA,
// select the target on another layer, then snap.
void ViaLinkingTest::alignmentSourceMarker() {
    CADProject project = board(0.02);
    addVia(project, QStringLiteral("top"), via(QStringLiteral("m"), QPointF(200, 200)));
    // The target is 3 px and 4 px off the MASTER, a distance of exactly 5 px.
    addVia(project, QStringLiteral("inner"), via(QStringLiteral("t"), QPointF(203, 204)));
    ViaAlignmentSession session;
    QVERIFY(session.start(project, QStringLiteral("top"), QStringLiteral("m")));
    QVERIFY(session.selectTarget(project, QStringLiteral("inner"), QStringLiteral("t")));
    const ProjectImage &inner = *project.findLayer(QStringLiteral("inner"));

    QList<ViaProjectionGuide> markers =
        ViaLinking::collectViaProjectionMarkers(project, inner, {}, std::nullopt, session, false);
    QCOMPARE(markers.size(), 1);
    // The marker of an alignment is drawn in full, unlike the compact ones for passages and
    // waiting VIAs.
    QVERIFY(!markers.first().compactMarker);
    QVERIFY(markers.first().hasTargetVia);
    // Selecting a target does not accept it: the offset of 0.1 mm is still there until the snap.
    QVERIFY(!markers.first().accepted);
    QCOMPARE(markers.first().targetViaCenter, QPointF(203, 204));
    QCOMPARE(markers.first().offsetMillimeters, 0.1); // 5 px at 0.02 mm

    QVERIFY(session.snap(project));
    // The layer is looked up again instead of using the reference from above, because the snap
    // works on the project.
    markers = ViaLinking::collectViaProjectionMarkers(project, *project.findLayer(QStringLiteral("inner")), {},
                                                      std::nullopt, session, false);
    QVERIFY(markers.first().accepted);
    // With the last argument set the same session gives no marker, although it is still under way.
    QVERIFY(ViaLinking::collectViaProjectionMarkers(project, *project.findLayer(QStringLiteral("inner")), {},
                                                    std::nullopt, session, true)
                .isEmpty());
    // The layer of the MASTER VIA shows nothing either; the marker belongs to the layer of the
    // target.
    QVERIFY(ViaLinking::collectViaProjectionMarkers(project, *project.findLayer(QStringLiteral("top")), {},
                                                    std::nullopt, session, false)
                .isEmpty());
}

QTEST_GUILESS_MAIN(ViaLinkingTest)
#include "test_vias_vialinking.moc"
