/*
 * Tests deleting, rubber-band selecting, copying, cutting, pasting and duplicating objects on a
 * layer, driving the editor and the selection directly. The helpers on top build small objects
 * with known pixel positions, write and read back a project, and model the deletion of several
 * through VIAs step by step. Most tests follow one path: fill a layer, keep a copy of its state,
 * act, compare the objects and the undo step count, then undo and compare with the copy. Selection
 * tests bind the selection to a layer first, then begin, drag and finish a band before they copy,
 * cut or delete.
 */
#include "cadlayereditor.h"
#include "editorfixture.h"
#include "objectat.h"
#include "objectselection.h"
#include "throughviadeletion.h"
#include "throughviamodel.h"
#include "viaeditorfixture.h"
#include "vialinks.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

using namespace fixtures;

// The default width of 0.2 mm is 2 pixels at the fixture's 0.1 mm per pixel, so a trace's box
// reaches 1 pixel beyond its points on each side. The rubber-band limits and the expected
// selection bounds rest on this.
CADTrace trace(const QString &id, const QPoint &from, const QPoint &to, double widthMm = 0.2) {
    CADTrace result;
    result.id = id;
    result.points = {from, to};
    result.width_mm = widthMm;
    return result;
}

// The size of 1 mm matches a rectangle of 10 by 10 pixels at 0.1 mm per pixel. Rows that use
// another rectangle test ids, not sizes.
CADPad pad(const QString &id, const QRect &rect) {
    CADPad result;
    result.id = id;
    result.rect = rect;
    result.width_mm = 1.0;
    result.height_mm = 1.0;
    return result;
}

// The centre is stored twice, rounded to whole pixels and exact, and the paste test on another
// scale compares the exact one. The radius is in pixels, so it has to change with the scale, while
// the drill is in millimetres.
CADVia via(const QString &id, const QPointF &centre, double radius = 4.0) {
    CADVia result;
    result.id = id;
    result.center = centre.toPoint();
    result.precise_image_center = centre;
    result.radius_px = radius;
    result.drill_diameter_mm = 0.3;
    return result;
}

// One object of each kind on the first layer of the editor fixture.
void fillLayer(ProjectImage &layer) {
    // The positions decide which bands catch what: a band from (0, 0) to (200, 200) encloses the
    // trace and the pad, one to (600, 600) encloses all four objects. Moving an object here
    // changes the expected counts and bounds in several tests.
    layer.setTraces({trace(QStringLiteral("trace_1"), QPoint(10, 10), QPoint(50, 10))});
    layer.setPads({pad(QStringLiteral("pad_1"), QRect(100, 100, 10, 10))});
    layer.setVias({via(QStringLiteral("via_1"), QPointF(300, 300))});
    layer.setCopperAreas(
        {makeRectangleCopperArea(QStringLiteral("copper_area_1"), QPoint(400, 400), QPoint(500, 500))});
}

// Returns an empty string on success, so callers compare with QString() and a failure shows its
// message in the test log. It checks that the project can be written and that the reader accepts
// the result; the project read back is not compared with the one written.
QString roundTrip(const CADProject &project) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("edits.vlm"));
    QString error;
    CADProject read;
    // The read is skipped when the write fails, so the error belongs to the step that failed
    // first. A failure without a message becomes "failed" below, since an empty string would count
    // as success.
    if (!writeProjectFile(path, project, &error) || !readProjectFile(path, &read, &error))
        return error.isEmpty() ? QStringLiteral("failed") : error;
    return QString();
}

// A linear pattern of three elements: the source pad and two generated ones. The ids must match
// the pads that the test puts on the layer, or the pattern refers to pads that do not exist.
PatternTools::Pattern padPattern(const QString &layerId) {
    PatternTools::Pattern pattern;
    pattern.id = QStringLiteral("pattern_pads");
    pattern.type = PatternTools::PatternType::Linear;
    pattern.source_type = PatternTools::PatternSourceType::Pad;
    pattern.source_layer_id = layerId;
    pattern.source_object_id = QStringLiteral("pad_source");
    pattern.element_count = 3;
    pattern.target_layer_ids = {layerId};
    // The source pad is named apart from the generated objects. Deleting a generated pad therefore
    // shortens this list, while deleting the source ends the pattern.
    pattern.generated_objects = {{layerId, QStringLiteral("pad_a")}, {layerId, QStringLiteral("pad_b")}};
    return pattern;
}

// Takes the list by value, so the caller's list keeps its order. Used where undo may bring links
// back in another order.
QList<ViaLinking::Link> sortedById(QList<ViaLinking::Link> links) {
    std::sort(links.begin(), links.end(),
              [](const ViaLinking::Link &a, const ViaLinking::Link &b) { return a.id < b.id; });
    return links;
}

// A selection deleted as written out, on the whole project: each selected through VIA after the other on
// copies of every layer and link, then the selected VIAs off the layer.
ProjectState deletedOneByOne(const CADProject &project, const QString &layerId, const QSet<QString> &viaIds) {
    // These copies become the result and are changed once, at the end. The project itself stays as
    // it is, so the caller can run the real deletion on it afterwards.
    QList<ProjectImage> layers = project.layers();
    QList<ViaLinking::Link> links = project.viaLinks();
    // Refers to the project's own layer, not to a copy, so the loop below walks the original list
    // of VIAs while the copies change. The layer id must exist, as the pointer is dereferenced at
    // once.
    const ProjectImage &active = *project.findLayer(layerId);
    std::optional<ViaStack::UndoState> before;
    std::optional<ViaStack::UndoState> after;
    // The working copies take each deletion in turn, so the next VIA is collected from layers and
    // links that no longer hold the previous ones.
    QList<ProjectImage> layerCopies = layers;
    QList<ViaLinking::Link> linkCopies = links;
    for (const CADVia &via : active.vias()) {
        // Selected VIAs without a through link are passed over here; the filter on the active
        // layer near the end removes them.
        if (!viaIds.contains(via.id) || !ViaStack::findThroughViaLink(links, active, via.id))
            continue;
        const ViaStack::ThroughViaChange change =
            ViaStack::collectThroughViaDeletion(layerCopies, linkCopies, layerId, via.id);
        // An empty state stands for a step that could not be carried out. The caller checks that
        // the expected state has VIAs before it compares anything with it.
        if (!change.handled || !change.error.isEmpty())
            return ProjectState();
        if (!before)
            before = ViaStack::UndoState();
        // Each layer is entered once, from the first change that touches it. A later change sees
        // that layer with earlier VIAs already gone, so its version must not replace or repeat the
        // first.
        for (const ViaStack::LayerVias &entry : change.before.layers) {
            if (std::none_of(before->layers.cbegin(), before->layers.cend(),
                             [&entry](const ViaStack::LayerVias &b) { return b.layerId == entry.layerId; }))
                before->layers.append(entry);
        }
        // Links are appended for every change, unlike layers, because each step brings the links
        // of its own VIA.
        before->links.append(change.before.links);
        ViaStack::restoreUndoState(layerCopies, linkCopies, change.after);
        // Captured anew after each step for all the layers and links gathered so far, so the last
        // capture covers the whole series and earlier ones can be overwritten.
        after = ViaStack::captureUndoState(layerCopies, linkCopies, *before);
    }
    // Stays unset when the selection holds no through VIA; the layers and links are then still
    // those of the project.
    if (after)
        ViaStack::restoreUndoState(layers, links, *after);
    // Starts from the original VIAs of the active layer and drops every selected id, plain or
    // through. Without this step the plain VIAs passed over by the loop would remain in the
    // expected state.
    QList<CADVia> kept = active.vias();
    kept.removeIf([&viaIds](const CADVia &via) { return viaIds.contains(via.id); });
    ViaStack::findLayerById(layers, layerId)->setVias(kept);
    ProjectState state;
    // One list of VIAs per layer, in project order, so a VIA on the wrong layer shows up as a
    // difference.
    for (const ProjectImage &layer : layers)
        state.vias.append(layer.vias());
    state.links = links;
    // Patterns are taken over unchanged, so this model suits projects in which the deletion
    // touches no pattern.
    state.patterns = project.patterns();
    return state;
}

// A through-VIA array of two elements made from a through VIA on TOP.
PatternTools::Pattern throughArray(ViaEditorFixture &f) {
    // The source VIA has to exist first, because the pattern names it by its master VIA id. The
    // elements then stand 20 and 40 pixels to its right.
    const ViaLinking::Link source = f.throughVia();
    QList<CADVia> elements;
    for (int i = 1; i <= 2; ++i)
        elements.append(plainVia(QStringLiteral("element_%1").arg(i), QString(),
                                 f.onLayer(QStringLiteral("top"), kMaster + QPointF(20.0 * i, 0))));
    PatternTools::Pattern pattern = arrayPattern(QStringLiteral("top"), source.master_via_id, elements);
    QString error;
    // QVERIFY2 contains a plain return, which does not compile in a function that returns a value,
    // so it sits in a lambda without a result. On failure it leaves the lambda, not this function.
    [&] { QVERIFY2(f.editor.applyViaPatternTransaction(elements, pattern, &error), qPrintable(error)); }();
    // Returns the pattern as the project stores it, not the one built above, since later revisions
    // and references are compared with the stored one.
    return f.project.patterns().last();
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the table whose rows
// the slot of the same name runs through. Each test creates its own fixture, so no test depends on
// what another left behind.
class DeletePasteTest : public QObject {
    Q_OBJECT

private slots:
    void deletingEachKindIsOneStep_data();
    void deletingEachKindIsOneStep();
    void deletingTheDraftedTraceEndsTheDraft();
    void padPatternsFollowDeletions();
    void throughViaDeletionLeavesNoPatternReference_data();
    void throughViaDeletionLeavesNoPatternReference();
    void selectionOfTwoThroughViasIsOneStep();
    void throughViaSelectionsMatchTheOneByOneDeletion_data();
    void throughViaSelectionsMatchTheOneByOneDeletion();
    void selectionWithALockedMemberLayerIsRefusedWhole();
    void selectionOfVanishedIdsIsRefused();
    void deletedLinkedViasLeaveTheirLinks();
    void pasteRefusals_data();
    void pasteRefusals();
    void duplicatePadGoesBeyondTheEdge();
    void rubberBand_data();
    void rubberBand();
    void throughContactsAreNotCopied();
    void pastedGroupsGetNewIdsAndLoseLinks();
    void pastedPadKeepsItsSubPixelRest();
    void pastedOutlineTracesAreFinished();
    void pasteOnAnotherScaleKeepsMillimetres();
    void cutIsOneStep();
};

// One row for each kind that fillLayer puts on the layer. Mechanical holes have no row, as the
// test uses them for a refused deletion.
void DeletePasteTest::deletingEachKindIsOneStep_data() {
    QTest::addColumn<ObjectKind>("kind");
    QTest::newRow("trace") << ObjectKind::Trace;
    QTest::newRow("pad") << ObjectKind::Pad;
    QTest::newRow("VIA") << ObjectKind::Via;
    QTest::newRow("copper area") << ObjectKind::CopperArea;
}

void DeletePasteTest::deletingEachKindIsOneStep() {
    QFETCH(ObjectKind, kind);
    EditorFixture f;
    fillLayer(f.layer());
    const LayerSnapshot before = f.editor.captureSnapshot();
    // The layer holds one object of each kind, so index 0 is the sole valid one: 1 lies just past
    // the end and -1 before the start. These refusals come first, so the step count of 0 below
    // covers them all.
    QVERIFY(!f.editor.deleteObject(objectAt(f.editor, kind, 1), 1));
    QVERIFY(!f.editor.deleteObject(objectAt(f.editor, kind, -1), -1));
    QVERIFY(!f.editor.deleteObject(objectAt(f.editor, ObjectKind::MechanicalHole, 0), 0));
    QCOMPARE(f.editor.undoStepCount(), 0);
    QVERIFY(f.editor.deleteObject(objectAt(f.editor, kind, 0), 0));
    QCOMPARE(f.editor.undoStepCount(), 1);
    // Four objects less one. Counting all kinds together shows that exactly one object went; the
    // undo comparison then covers each list.
    QCOMPARE(f.layer().traces().size() + f.layer().pads().size() + f.layer().vias().size() +
                 f.layer().copperAreas().size(),
             3);
    QCOMPARE(roundTrip(f.project), QString());
    QVERIFY(f.editor.undo());
    // All four lists are compared, not just the deleted kind, so an undo that disturbs another
    // kind fails as well.
    QCOMPARE(f.editor.captureSnapshot().traces, before.traces);
    QCOMPARE(f.editor.captureSnapshot().pads, before.pads);
    QCOMPARE(f.editor.captureSnapshot().vias, before.vias);
    QCOMPARE(f.editor.captureSnapshot().copperAreas, before.copperAreas);
}

void DeletePasteTest::deletingTheDraftedTraceEndsTheDraft() {
    EditorFixture f;
    f.editor.setTool(PCBDrawingToolTrace);
    QVERIFY(f.editor.addTracePoint(QPointF(10, 10), 0.0));
    // The second point already puts a trace on the layer while the draft stays open for more
    // points. That gives the state this test needs: an object that can be deleted and is still
    // being drawn.
    QVERIFY(f.editor.addTracePoint(QPointF(60, 10), 0.0));
    const QList<CADTrace> drawn = f.layer().traces();
    QCOMPARE(drawn.size(), 1);
    QVERIFY(f.editor.hasPendingOperation());
    QVERIFY(f.editor.deleteObject(objectAt(f.editor, ObjectKind::Trace, 0), 0));
    // A draft left pending would belong to a trace that is no longer on the layer.
    QVERIFY(!f.editor.hasPendingOperation());
    QVERIFY(f.layer().traces().isEmpty());
    // One undo takes back the deletion, not the drawing, so the two-point trace returns as it was.
    QVERIFY(f.editor.undo());
    QCOMPARE(f.layer().traces(), drawn);
}

void DeletePasteTest::padPatternsFollowDeletions() {
    EditorFixture f;
    const QString layerId = f.layer().id();
    f.layer().setPads({pad(QStringLiteral("pad_source"), QRect(0, 0, 10, 10)),
                       pad(QStringLiteral("pad_a"), QRect(20, 0, 10, 10)),
                       pad(QStringLiteral("pad_b"), QRect(40, 0, 10, 10))});
    f.project.patterns() = {padPattern(layerId)};
    // Shows that the pattern is valid before any deletion, so a failure further down comes from
    // the deletion and not from the setup.
    QCOMPARE(roundTrip(f.project), QString());

    // Index 1 is pad_a, a generated pad. The pattern survives with pad_b as its one generated
    // object, and its revision goes up to 2.
    QVERIFY(f.editor.deleteObject(objectAt(f.editor, ObjectKind::Pad, 1), 1));
    QCOMPARE(f.project.patterns().size(), 1);
    QCOMPARE(f.project.patterns().first().generated_objects,
             QList<PatternTools::GeneratedObject>({{layerId, QStringLiteral("pad_b")}}));
    QCOMPARE(f.project.patterns().first().revision, 2);
    QCOMPARE(roundTrip(f.project), QString());

    // Index 0 is the source pad. The pattern cannot stand without it and is removed as a whole.
    QVERIFY(f.editor.deleteObject(objectAt(f.editor, ObjectKind::Pad, 0), 0));
    QVERIFY(f.project.patterns().isEmpty());
    QCOMPARE(roundTrip(f.project), QString());
    // Two undos for two deletions. The pattern must match the original again, with both generated
    // pads, so undo has to cover patterns as well as pads.
    QVERIFY(f.editor.undo());
    QVERIFY(f.editor.undo());
    QCOMPARE(f.project.patterns(), QList<PatternTools::Pattern>({padPattern(layerId)}));
}

// The same VIA is deleted through two entry points of the editor, by index and by id, with the
// same result expected from both.
void DeletePasteTest::throughViaDeletionLeavesNoPatternReference_data() {
    QTest::addColumn<bool>("asSelection");
    QTest::newRow("one VIA") << false;
    QTest::newRow("in a selection") << true;
}

void DeletePasteTest::throughViaDeletionLeavesNoPatternReference() {
    QFETCH(bool, asSelection);
    ViaEditorFixture f;
    const PatternTools::Pattern pattern = throughArray(f);
    QCOMPARE(pattern.generated_objects.size(), 4); // two elements, contacts on TOP and BOTTOM
    QCOMPARE(f.roundTrip(), QString());
    f.snap();
    QString element;
    // Takes the first generated contact on TOP. The order of the list is not relied on, since
    // BOTTOM contacts stand in it too.
    for (const PatternTools::GeneratedObject &object : pattern.generated_objects) {
        if (object.layer_id == QLatin1String("top") && element.isEmpty())
            element = object.object_id;
    }
    const int index = f.indexOf(QStringLiteral("top"), element);
    QVERIFY(index >= 0);
    const bool deleted = asSelection ? f.editor.deleteSelection({}, {}, {element}, {})
                                     : f.editor.deleteObject(objectAt(f.editor, ObjectKind::Via, index), index);
    QVERIFY2(deleted, qPrintable(f.editor.lastError()));
    // Building the array has already made undo steps, so the count is compared with the mark taken
    // by snap and not with 0.
    QCOMPARE(f.editor.undoStepCount(), f.markSteps + 1);
    // The element's contacts on every layer are gone, and so are the pattern's references to them.
    const PatternTools::Pattern &after = f.project.patterns().last();
    // Four references less the two contacts of the deleted element. The loop below checks that the
    // remaining two still lead to existing VIAs.
    QCOMPARE(after.generated_objects.size(), 2);
    for (const PatternTools::GeneratedObject &object : after.generated_objects)
        QVERIFY(f.indexOf(object.layer_id, object.object_id) >= 0);
    QVERIFY(after.revision > pattern.revision);
    QCOMPARE(f.roundTrip(), QString());
    QVERIFY(f.editor.undo());
    QCOMPARE(f.state().vias, f.mark.vias);
    QCOMPARE(f.state().patterns, f.mark.patterns);
    // The link comes back at the end of the list; the order of links carries no meaning.
    QCOMPARE(sortedById(f.state().links), sortedById(f.mark.links));
}

void DeletePasteTest::selectionOfTwoThroughViasIsOneStep() {
    ViaEditorFixture f;
    const ViaLinking::Link first = f.throughVia(kMaster);
    // The second VIA is 40 pixels to the right, so the two have separate links and separate
    // contacts.
    const ViaLinking::Link second = f.throughVia(kMaster + QPointF(40, 0));
    f.snap();
    QVERIFY2(f.editor.deleteSelection({}, {}, {first.master_via_id, second.master_via_id}, {}),
             qPrintable(f.editor.lastError()));
    QCOMPARE(f.editor.undoStepCount(), f.markSteps + 1);
    QVERIFY(f.project.viaLinks().isEmpty());
    // Each layer is checked, because a through VIA has contacts on other layers than the one it is
    // deleted from.
    for (const ProjectImage &layer : f.project.layers())
        QVERIFY2(layer.vias().isEmpty(), qPrintable(layer.id()));
    QCOMPARE(f.roundTrip(), QString());
    QVERIFY(f.editor.undo());
    // The state is compared as a whole here, without sorting the links: a single undo has to bring
    // both VIAs back.
    QCOMPARE(f.state(), f.mark);
}

void DeletePasteTest::throughViaSelectionsMatchTheOneByOneDeletion_data() {
    QTest::addColumn<QString>("layerId");
    QTest::addColumn<quint32>("seed");
    // Three layers with three seeds give nine rows. The deletion must give the same result
    // whichever layer of the VIA it starts from.
    for (const QString layer : {"top", "inner2", "bottom"}) {
        for (quint32 seed : {1u, 2u, 3u})
            QTest::addRow("%s, seed %u", qPrintable(layer), seed) << layer << seed;
    }
}

void DeletePasteTest::throughViaSelectionsMatchTheOneByOneDeletion() {
    QFETCH(QString, layerId);
    QFETCH(quint32, seed);
    // A fixed seed makes a failing row repeatable. Each draw shifts the ones after it, so adding
    // or moving a call to the generator changes the cases of every row.
    QRandomGenerator random(seed);
    ViaEditorFixture f;
    // Five rows of six give 30 through VIAs, 30 pixels apart.
    for (int row = 0; row < 5; ++row) {
        for (int column = 0; column < 6; ++column) {
            const QPointF centre = kMaster + QPointF(30.0 * column, 30.0 * row);
            f.throughVia(centre);
            // Some through VIAs make contact on INNER 2 as well.
            if (random.bounded(3) == 0)
                QVERIFY2(f.click(QStringLiteral("inner2"), centre), qPrintable(f.editor.lastError()));
        }
    }
    f.activate(layerId);
    QList<CADVia> vias = f.layer(layerId).vias();
    // Lies halfway between four grid points and has no through link, so each selection mixes plain
    // and through VIAs. It is put into the selection outright, whatever the draws say.
    vias.append(plainVia(QStringLiteral("via_plain"), QString(), f.onLayer(layerId, kMaster + QPointF(15, 15))));
    f.layer(layerId).setVias(vias);
    QSet<QString> selected{QStringLiteral("via_plain")};
    // Draws for about half of the VIAs on this layer. The plain VIA is in the list too; inserting
    // its id again changes nothing, as the selection is a set.
    for (const CADVia &via : std::as_const(vias)) {
        if (random.bounded(2) == 0)
            selected.insert(via.id);
    }
    f.snap();
    // Has to be worked out before the real deletion, because it reads the same project.
    const ProjectState expected = deletedOneByOne(f.project, layerId, selected);
    QVERIFY(!expected.vias.isEmpty());
    QVERIFY2(f.editor.deleteSelection({}, {}, selected, {}), qPrintable(f.editor.lastError()));
    // Links are compared in their order here, so the deletion in one go must also leave them in
    // the order that the step-by-step model does.
    QCOMPARE(f.state(), expected);
    QCOMPARE(f.roundTrip(), QString());
    QVERIFY(f.editor.undo());
    QCOMPARE(f.state().vias, f.mark.vias);
    QCOMPARE(sortedById(f.state().links), sortedById(f.mark.links));
}

void DeletePasteTest::selectionWithALockedMemberLayerIsRefusedWhole() {
    ViaEditorFixture f;
    const ViaLinking::Link first = f.throughVia(kMaster);
    const ViaLinking::Link second = f.throughVia(kMaster + QPointF(40, 0));
    // The trace could be deleted by itself. It is in the selection to show that a refused VIA
    // holds back the other kinds too.
    f.layer(QStringLiteral("top")).setTraces({trace(QStringLiteral("trace_1"), QPoint(10, 10), QPoint(50, 10))});
    // The locked layer is not the one the selection is on; it holds the other contacts of the same
    // VIAs. Locked after the VIAs are placed and before the mark is taken.
    f.layer(QStringLiteral("bottom")).setLocked(true);
    f.snap();
    // Kept apart from the mark, because the project state is made up of VIAs, links and patterns.
    const QList<CADTrace> traces = f.layer(QStringLiteral("top")).traces();
    QVERIFY(
        !f.editor.deleteSelection({QStringLiteral("trace_1")}, {}, {first.master_via_id, second.master_via_id}, {}));
    // The text is compared letter by letter, so a change of wording in the editor has to be made
    // here as well.
    QCOMPARE(f.editor.lastError(), QStringLiteral("Связанный слой отсутствует или заблокирован."));
    QCOMPARE(f.state(), f.mark);
    QCOMPARE(f.layer(QStringLiteral("top")).traces(), traces);
    QCOMPARE(f.editor.undoStepCount(), f.markSteps);
}

void DeletePasteTest::selectionOfVanishedIdsIsRefused() {
    EditorFixture f;
    fillLayer(f.layer());
    // An empty selection is refused and must not leave an empty undo step behind.
    QVERIFY(!f.editor.deleteSelection({}, {}, {}, {}));
    // The id trace_1 exists, but it is passed in the set for pads, where it matches nothing. Ids
    // are looked up by kind, so the trace stays.
    QVERIFY(!f.editor.deleteSelection({QStringLiteral("gone")}, {QStringLiteral("trace_1")}, {}, {}));
    QCOMPARE(f.editor.undoStepCount(), 0);
    QCOMPARE(f.layer().traces().size(), 1);
}

void DeletePasteTest::deletedLinkedViasLeaveTheirLinks() {
    // Plain VIAs linked across the group: the links are derived from the VIAs after every VIA deletion, as the
    // layer-edit handler does when the canvas reports a VIA deletion.
    ViaEditorFixture f;
    // The link ids pair the VIAs across the layers: a with c, and b with d. Both lie at the same
    // places of the board, mapped to each layer.
    f.layer(QStringLiteral("top"))
        .setVias({plainVia(QStringLiteral("a"), QStringLiteral("via_link_a"), kMaster),
                  plainVia(QStringLiteral("b"), QStringLiteral("via_link_b"), kMaster + QPointF(40, 0))});
    f.layer(QStringLiteral("bottom"))
        .setVias({plainVia(QStringLiteral("c"), QStringLiteral("via_link_a"), f.onLayer("bottom", kMaster)),
                  plainVia(QStringLiteral("d"), QStringLiteral("via_link_b"),
                           f.onLayer("bottom", kMaster + QPointF(40, 0)))});
    // Setting VIAs on a layer does not update the project's links, so the index is rebuilt from
    // the link ids that the VIAs carry.
    f.project.setViaLinks(rebuildViaLinkIndex(f.project.layers(), f.project.viaLinks()));
    QCOMPARE(f.project.viaLinks().size(), 2);
    QCOMPARE(f.roundTrip(), QString());

    ObjectSelection selection;
    selection.bindLayer(&f.layer(QStringLiteral("top")));
    // Dragged to the right, so the VIAs must lie wholly inside. The band runs from 10 pixels left
    // of the first to 10 pixels right of the second, which stands at 40.
    selection.beginRubberBand(kMaster - QPointF(10, 10));
    selection.dragRubberBand(kMaster + QPointF(50, 10));
    selection.finishRubberBand();
    QCOMPARE(selection.viaIds(), QSet<QString>({QStringLiteral("a"), QStringLiteral("b")}));
    QCOMPARE(deletedKindOf(selection), ObjectKind::Via);
    QVERIFY(deleteSelectionObjects(selection, f.editor));
    QVERIFY(!selection.hasSelection());
    // After the deletion c and d are alone with their link ids. A link needs VIAs on more than one
    // layer, so the rebuilt index is empty.
    f.project.setViaLinks(rebuildViaLinkIndex(f.project.layers(), f.project.viaLinks()));
    QVERIFY(f.project.viaLinks().isEmpty());
    QCOMPARE(f.roundTrip(), QString());
}

// The lists serve as column types in the table below, which needs them known to Qt's type system.
// The declarations must stand outside any function or namespace and before their first use.
Q_DECLARE_METATYPE(QList<CADTrace>)
Q_DECLARE_METATYPE(QList<CADPad>)
Q_DECLARE_METATYPE(QList<CADVia>)
Q_DECLARE_METATYPE(QList<CopperArea>)

void DeletePasteTest::pasteRefusals_data() {
    QTest::addColumn<QString>("layerType");
    QTest::addColumn<QList<CADTrace>>("traces");
    QTest::addColumn<QList<CADPad>>("pads");
    QTest::addColumn<QList<CADVia>>("vias");
    QTest::addColumn<QList<CopperArea>>("areas");
    QTest::addColumn<QString>("message");
    const QString copper = QStringLiteral("COPPER");
    CADVia contact = via(QStringLiteral("via_new"), QPointF(10, 10));
    // The status text is what marks a VIA as a contact of a through VIA; in other respects it is
    // an ordinary VIA with an unused id.
    contact.status = QStringLiteral("Through VIA contact");
    const CopperArea area = makeRectangleCopperArea(QStringLiteral("copper_area_new"), QPoint(0, 0), QPoint(9, 9));
    // A valid trace that goes along in most rows, so a refusal caused by another object must hold
    // it back as well.
    const CADTrace fresh = trace(QStringLiteral("trace_new"), QPoint(0, 0), QPoint(5, 5));

    QTest::newRow("nothing") << copper << QList<CADTrace>() << QList<CADPad>() << QList<CADVia>() << QList<CopperArea>()
                             << QString();
    // The id pad_1 is already taken by the pad from fillLayer. Ids must be unique on the layer
    // across kinds, not just among traces.
    QTest::newRow("trace with a pad's id") << copper << QList<CADTrace>({trace("pad_1", QPoint(0, 0), QPoint(5, 5))})
                                           << QList<CADPad>() << QList<CADVia>() << QList<CopperArea>() << QString();
    QTest::newRow("blank id") << copper << QList<CADTrace>({fresh})
                              << QList<CADPad>({pad(QStringLiteral("  "), QRect(0, 0, 4, 4))}) << QList<CADVia>()
                              << QList<CopperArea>() << QString();
    // Neither id is on the layer yet; the clash is between two objects of the same paste, of
    // different kinds.
    QTest::newRow("one id twice") << copper << QList<CADTrace>({fresh})
                                  << QList<CADPad>({pad(QStringLiteral("trace_new"), QRect(0, 0, 4, 4))})
                                  << QList<CADVia>() << QList<CopperArea>() << QString();
    QTest::newRow("through VIA contact") << copper << QList<CADTrace>({fresh}) << QList<CADPad>()
                                         << QList<CADVia>({contact}) << QList<CopperArea>() << QString();
    QTest::newRow("area on a silkscreen layer")
        << QStringLiteral("SILKSCREEN") << QList<CADTrace>({fresh}) << QList<CADPad>() << QList<CADVia>()
        << QList<CopperArea>({area})
        << QStringLiteral("Copper areas and copper voids can only be pasted onto a copper layer.");
}

void DeletePasteTest::pasteRefusals() {
    QFETCH(QString, layerType);
    QFETCH(QList<CADTrace>, traces);
    QFETCH(QList<CADPad>, pads);
    QFETCH(QList<CADVia>, vias);
    QFETCH(QList<CopperArea>, areas);
    QFETCH(QString, message);
    // The layer type comes from the row. fillLayer uses the layer's own setters, so a copper area
    // is there even on the silkscreen layer, and the refusal concerns the pasted one.
    EditorFixture f(layerType);
    fillLayer(f.layer());
    const LayerSnapshot before = f.editor.captureSnapshot();
    QVERIFY(!f.editor.insertPastedObjects(traces, pads, vias, areas));
    // Apart from the silkscreen row the message is empty, so these refusals are silent. The lists
    // below show that no part of the paste got through.
    QCOMPARE(f.editor.lastError(), message);
    QCOMPARE(f.editor.undoStepCount(), 0);
    QCOMPARE(f.layer().traces(), before.traces);
    QCOMPARE(f.layer().pads(), before.pads);
    QCOMPARE(f.layer().vias(), before.vias);
    QCOMPARE(f.layer().copperAreas(), before.copperAreas);
}

void DeletePasteTest::duplicatePadGoesBeyondTheEdge() {
    EditorFixture f;
    CADPad edge = pad(QStringLiteral("pad_edge"), QRect(990, 500, 10, 10));
    // Offset and rotation differ from the defaults, so a copy that lost them would not match.
    edge.placement_offset_px = QPointF(0.25, 0);
    edge.rotation_degrees = 45;
    f.layer().setPads({edge});
    // There is no pad at index 1, so the result is -1. The next call returns the index of the
    // copy, which is 1 as it is appended after the original.
    QCOMPARE(f.editor.duplicatePad(objectAt(f.editor, ObjectKind::Pad, 1)), -1);
    QCOMPARE(f.editor.duplicatePad(objectAt(f.editor, ObjectKind::Pad, 0)), 1);
    const CADPad copy = f.layer().pads().at(1);
    QVERIFY(copy.id.startsWith(QLatin1String("pad_")) && copy.id != edge.id);
    // The copy lies 12 pixels further right and down: 990 + 12 = 1002 and 500 + 12 = 512. It is
    // not pulled back towards the image.
    QCOMPARE(copy.rect, QRect(1002, 512, 10, 10));
    // Starts from the original and replaces the id and the rectangle, so all other fields are
    // required to be equal.
    CADPad expected = edge;
    expected.id = copy.id;
    expected.rect = copy.rect;
    QCOMPARE(copy, expected);
    QCOMPARE(f.editor.undoStepCount(), 1);
    QCOMPARE(roundTrip(f.project), QString());
}

void DeletePasteTest::rubberBand_data() {
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<QStringList>("traces");
    // trace_1 spans x 10..50 at y 10, widened by 1 pixel (0.2 mm at 0.1 mm per pixel, half on each side).
    QTest::newRow("rightwards, box inside") << QPointF(8.9, 8.9) << QPointF(51.1, 11.1) << QStringList{"trace_1"};
    // A drag to the right selects what it encloses. The box starts at x 9 and the band at 9.5, so
    // half a pixel sticks out and the trace is left alone.
    QTest::newRow("rightwards, box sticks out") << QPointF(9.5, 8) << QPointF(60, 20) << QStringList{};
    // A drag to the left selects what it touches. This band covers x 40 to 60 and the box ends at
    // 51, so they overlap; in the next row the band starts at 52 and misses it.
    QTest::newRow("leftwards, box touched") << QPointF(60, 20) << QPointF(40, 5) << QStringList{"trace_1"};
    QTest::newRow("leftwards, box missed") << QPointF(60, 20) << QPointF(52, 5) << QStringList{};
    QTest::newRow("under 1 pixel high") << QPointF(0, 10) << QPointF(100, 10.9) << QStringList{};
}

void DeletePasteTest::rubberBand() {
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(QStringList, traces);
    EditorFixture f;
    fillLayer(f.layer());
    ObjectSelection selection;
    selection.bindLayer(&f.layer());
    // A previous selection is replaced, also by an empty one.
    selection.beginRubberBand(QPointF(0, 0));
    selection.dragRubberBand(QPointF(600, 600));
    selection.finishRubberBand();
    QCOMPARE(selection.count(), 4);
    // The bounds start at 9, the edge of the widened trace, and end at 500, the far corner of the
    // copper area: 9 + 491 = 500.
    QCOMPARE(selectionBounds(selection), QRectF(9, 9, 491, 491));
    selection.beginRubberBand(from);
    QVERIFY(selection.isRubberBandActive());
    selection.dragRubberBand(to);
    selection.finishRubberBand();
    QVERIFY(!selection.isRubberBandActive());
    QCOMPARE(QStringList(selection.traceIds().cbegin(), selection.traceIds().cend()), traces);
    // The total equals the number of traces, so the band picked up no object of another kind.
    QCOMPARE(selection.count(), int(traces.size()));
}

void DeletePasteTest::throughContactsAreNotCopied() {
    EditorFixture f;
    fillLayer(f.layer());
    ObjectSelection selection;
    selection.bindLayer(&f.layer());
    selection.beginRubberBand(QPointF(0, 0));
    selection.dragRubberBand(QPointF(200, 200));
    selection.finishRubberBand();
    QVERIFY(copySelection(selection));
    // A copy of the clipboard, to be compared after the refused copy and cut.
    const CanvasClipboard kept = selection.clipboard();
    QCOMPARE(kept.traces.size() + kept.pads.size(), 2);

    QList<CADVia> vias = f.layer().vias();
    // The VIA turns into a contact after the first copy, so the clipboard already holds something
    // that a refused copy could spoil.
    vias.first().status = QStringLiteral("Through VIA contact");
    f.layer().setVias(vias);
    selection.beginRubberBand(QPointF(0, 0));
    selection.dragRubberBand(QPointF(600, 600));
    selection.finishRubberBand();
    // One contact in the selection refuses the copy as a whole; the trace, pad and area are not
    // copied without it. Cut refuses too and leaves the layer, the selection and the undo steps
    // alone.
    QVERIFY(!copySelection(selection));
    QVERIFY(!cutSelection(selection, f.editor));
    QCOMPARE(selection.clipboard().traces, kept.traces);
    QCOMPARE(selection.clipboard().pads, kept.pads);
    QCOMPARE(selection.count(), 4);
    QCOMPARE(f.editor.undoStepCount(), 0);
}

void DeletePasteTest::pastedGroupsGetNewIdsAndLoseLinks() {
    EditorFixture f;
    fillLayer(f.layer());
    QList<CADVia> vias = f.layer().vias();
    // The link id and the board position tie this VIA to its place and its partners. Both are set
    // so that the loop below can tell that the pasted VIAs dropped them.
    vias.first().inter_layer_link_id = QStringLiteral("via_link_x");
    vias.first().board_center_mm = QPointF(30, 30);
    f.layer().setVias(vias);
    ObjectSelection selection;
    selection.bindLayer(&f.layer());
    selection.beginRubberBand(QPointF(0, 0));
    selection.dragRubberBand(QPointF(600, 600));
    selection.finishRubberBand();
    QVERIFY(copySelection(selection));
    QVERIFY(pasteCanvasObjects(selection, f.editor, QPointF(700, 700)));
    // Pastes again from the same clipboard, which a paste does not use up. The ids must differ
    // from the original and from the first paste too.
    QVERIFY(pasteCanvasObjects(selection, f.editor, QPointF(200, 700)));
    QCOMPARE(f.editor.undoStepCount(), 2);
    QSet<QString> ids;
    for (const CADVia &v : f.layer().vias())
        ids.insert(v.id);
    // One original and two pasted VIAs. A repeated id would make the set smaller.
    QCOMPARE(ids.size(), 3);
    // Index 0 is the original, which keeps its link, so the loop starts at 1.
    for (int i = 1; i < 3; ++i) {
        const CADVia &pasted = f.layer().vias().at(i);
        QVERIFY(pasted.id.startsWith(QLatin1String("via_")));
        QVERIFY(pasted.inter_layer_link_id.isEmpty());
        QVERIFY(!pasted.board_center_mm.has_value());
    }
    // The second paste is the selection now, centred on its point.
    QCOMPARE(selection.count(), 4);
    QVERIFY(selection.viaIds().contains(f.layer().vias().last().id));
    QCOMPARE(selectionBounds(selection).center(), QPointF(200, 700));
    QCOMPARE(roundTrip(f.project), QString());
}

void DeletePasteTest::pastedPadKeepsItsSubPixelRest() {
    EditorFixture f;
    CADPad offset = pad(QStringLiteral("pad_1"), QRect(100, 100, 10, 10));
    offset.placement_offset_px = QPointF(0.4, 0);
    f.layer().setPads({offset});
    ObjectSelection selection;
    selection.bindLayer(&f.layer());
    selection.beginRubberBand(QPointF(90, 90));
    selection.dragRubberBand(QPointF(120, 120));
    selection.finishRubberBand();
    QVERIFY(copySelection(selection));
    // The rectangle's centre is 105 and the offset adds 0.4, so the clipboard bounds include the
    // part of a pixel.
    QCOMPARE(selection.clipboard().bounds.center(), QPointF(105.4, 105));
    QVERIFY(pasteCanvasObjects(selection, f.editor, QPointF(105.7, 105)));
    const CADPad pasted = f.layer().pads().last();
    // The paste moves the pad by 105.7 - 105.4 = 0.3, which makes an offset of 0.7. The rectangle
    // takes the nearest whole pixel, 101, and the rest is 0.7 - 1 = -0.3. Dropping the rest would
    // shift the pad a little with each paste.
    QCOMPARE(pasted.rect, QRect(101, 100, 10, 10));
    QVERIFY(qAbs(pasted.placement_offset_px.x() + 0.3) < 1e-12);
}

void DeletePasteTest::pastedOutlineTracesAreFinished() {
    EditorFixture f(QStringLiteral("BOARD_OUTLINE"));
    CADTrace open = trace(QStringLiteral("trace_outline"), QPoint(10, 10), QPoint(50, 10));
    open.unfinished = true;
    f.layer().setTraces({open});
    ObjectSelection selection;
    selection.bindLayer(&f.layer());
    selection.beginRubberBand(QPointF(0, 0));
    selection.dragRubberBand(QPointF(100, 100));
    selection.finishRubberBand();
    QVERIFY(copySelection(selection));
    QVERIFY(pasteCanvasObjects(selection, f.editor, QPointF(200, 200)));
    // The source keeps its unfinished mark; the pasted trace, last in the list, has it cleared.
    QVERIFY(f.layer().traces().first().unfinished);
    QVERIFY(!f.layer().traces().last().unfinished);
}

void DeletePasteTest::pasteOnAnotherScaleKeepsMillimetres() {
    EditorFixture f; // both layers at 0.1 mm per pixel
    fillLayer(f.layer());
    f.otherLayer().setCalibrationMillimeters(5.0); // 0.05 mm per pixel
    ObjectSelection selection;
    selection.bindLayer(&f.layer());
    selection.beginRubberBand(QPointF(0, 0));
    selection.dragRubberBand(QPointF(600, 600));
    selection.finishRubberBand();
    QVERIFY(copySelection(selection));
    // The bounds run from 9 to 500, so the centre is 254.5 on both axes. The expected positions
    // below are measured from it.
    const QPointF sourceCentre = selection.clipboard().bounds.center();

    // The editor and the selection each keep their own layer, so both must be switched. Binding
    // clears the selection but not the clipboard, which the paste then uses.
    f.editor.setActiveLayer(&f.otherLayer());
    selection.bindLayer(&f.otherLayer());
    QVERIFY(!selection.hasSelection());
    QVERIFY(pasteCanvasObjects(selection, f.editor, QPointF(500, 500)));
    QCOMPARE(selection.count(), 4);
    const ProjectImage &target = f.otherLayer();
    // The scale is 0.1 / 0.05 = 2. The trace's first point at 10 lands at 500 + (10 - 254.5) * 2 =
    // 11, and the pad's centre at 105 lands at 201.
    const auto mapped = [&sourceCentre](const QPointF &p) { return QPointF(500, 500) + (p - sourceCentre) * 2.0; };
    QCOMPARE(tracePoint(target.traces().first(), 0), mapped(QPointF(10, 10)));
    QCOMPARE(tracePoint(target.traces().first(), 1), mapped(QPointF(50, 10)));
    QCOMPARE(target.pads().first().rect.size(), QSize(20, 20)); // 1 mm at 0.05 mm per pixel
    // The rectangle holds whole pixels, so the offset has to be added before the centre is
    // compared.
    QCOMPARE(QRectF(target.pads().first().rect).translated(target.pads().first().placement_offset_px).center(),
             mapped(QPointF(105, 105)));
    // The radius is in pixels and doubles from 4 to 8, which keeps its size in millimetres.
    QCOMPARE(target.vias().first().radius_px, 8.0);
    QCOMPARE(*target.vias().first().precise_image_center, mapped(QPointF(300, 300)));
    // The side of 100 pixels becomes 200, and an integer bounding rectangle counts both end
    // pixels, hence 201.
    QCOMPARE(target.copperAreas().first().boundingRect().width(), 201);
    QCOMPARE(selectionBounds(selection).center(), QPointF(500, 500));
    QCOMPARE(roundTrip(f.project), QString());
    // The copied layer is untouched.
    QCOMPARE(f.layer().traces().size(), 1);
}

void DeletePasteTest::cutIsOneStep() {
    EditorFixture f;
    fillLayer(f.layer());
    const LayerSnapshot before = f.editor.captureSnapshot();
    ObjectSelection selection;
    selection.bindLayer(&f.layer());
    // The band covers 250 to 600 on both axes. The VIA around 300 and the area from 400 to 500
    // fall in it; the trace and the pad, which end at 110 or before, do not.
    selection.beginRubberBand(QPointF(600, 600));
    selection.dragRubberBand(QPointF(250, 250)); // leftwards: the VIA and the area it touches
    selection.finishRubberBand();
    QCOMPARE(selection.count(), 2);
    QVERIFY(cutSelection(selection, f.editor));
    QVERIFY(!selection.hasSelection());
    QCOMPARE(selection.clipboard().vias.size(), 1);
    QCOMPARE(selection.clipboard().copperAreas.size(), 1);
    QVERIFY(f.layer().vias().isEmpty() && f.layer().copperAreas().isEmpty());
    // Two kinds of object go in a single step, so the one undo below must bring both back.
    QCOMPARE(f.editor.undoStepCount(), 1);
    QCOMPARE(roundTrip(f.project), QString());
    QVERIFY(f.editor.undo());
    QCOMPARE(f.layer().vias(), before.vias);
    QCOMPARE(f.layer().copperAreas(), before.copperAreas);
}

// Runs without a GUI application, which is enough because no widget is created. The moc file is
// included below since the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(DeletePasteTest)
#include "test_editing_deletepaste.moc"
