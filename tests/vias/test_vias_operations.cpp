/*
 * Drives the through VIA operations on a four-layer board: placing, restoring, moving, stack
 * editing, array generation, deletion and detaching a layer. Apart from detaching, which edits the
 * lists it is given and returns a bool, the operations report a ThroughViaChange with before and
 * after states, and apply() writes the after state to the board. A test that skips apply() goes on
 * with the board as it was. The array generator instead keeps its committed elements itself.
 * Expected positions come from the fixture's onLayer(), which turns a TOP pixel into the matching
 * pixel of the named layer.
 */
#include "pointhelpers.h"
#include "throughviadeletion.h"
#include "throughviaedits.h"
#include "throughviafixture.h"
#include "throughviaplacement.h"

#include <QRandomGenerator>
#include <QtTest>

using fixtures::ThroughViaBoard;

namespace {

// The usual hole position in TOP pixels. It lies within TOP 250..750, the part INNER 2 shows, so
// every layer of the stack accepts it.
const QPointF kMaster(400.0, 300.0);

// Writes the after half of a change to the board through the same function that restores undo
// states. A failed check returns before the restore, so the board then keeps its state.
void apply(ThroughViaBoard &board, const ViaStack::ThroughViaChange &change) {
    QVERIFY2(change.handled && change.error.isEmpty(), qPrintable(change.error));
    ViaStack::restoreUndoState(board.layers, board.links, change.after);
}

// Places a through VIA by a click on TOP at the MASTER point and applies it.
ViaLinking::Link placeThroughVia(ThroughViaBoard &board, const QPointF &master = kMaster) {
    const ViaStack::ThroughViaChange change =
        ViaStack::placeThroughVia(board.layers, board.links, QStringLiteral("top"), master, 0.6, 0.3, 2.0);
    apply(board, change);
    return board.links.last();
}

// Finds the first VIA that carries the link id, or null when the layer has none. The pointer
// refers to an element of the layer's list, so use it before that layer's VIAs are set again.
const CADVia *viaOfLink(const ProjectImage &layer, const QString &linkId) {
    for (const CADVia &via : layer.vias()) {
        if (via.inter_layer_link_id == linkId)
            return &via;
    }
    return nullptr;
}

// Lists the layer ids in physical stack order. The link must have a through stack, as it is
// dereferenced unchecked.
QStringList stackIds(const ViaLinking::Link &link) {
    QStringList ids;
    for (const ThroughViaStackLayer &entry : link.through_stack->layers)
        ids.append(entry.layer_id);
    return ids;
}

} // namespace

// The slots build a fresh board for themselves, so they can run in any order or alone.
class ViaOperationsTest : public QObject {
    Q_OBJECT

private slots:
    void newThroughViaOnTopOrBottom();
    void clicksLeftToTheOrdinaryVia();
    void innerClickAddsContactThenSelects();
    void innerClickOverOrdinaryViaProjection();
    void locks();
    void restoresMissingLinkedVia();
    void moveFollowsOnEveryLayer();
    void stackEdit();
    void arrayElement();
    void arrayGridMatchesPlainLoop();
    void deleteContact();
    void detachLayer();
};

void ViaOperationsTest::newThroughViaOnTopOrBottom() {
    for (const QString clicked : {"top", "bottom"}) {
        ThroughViaBoard board;
        // The click is given in the clicked layer's own pixels, so both passes mean the same place
        // on the board and must produce the same kind of link.
        const ViaStack::ThroughViaChange change = ViaStack::placeThroughVia(
            board.layers, board.links, clicked, board.onLayer(clicked, kMaster), 0.6, 0.3, 2.0);
        QVERIFY(change.handled);
        QVERIFY2(change.error.isEmpty(), qPrintable(change.error));
        QCOMPARE(change.after.links.size(), qsizetype(1));
        // An empty link in the before state means that the link did not exist, so going back to
        // that state removes it.
        QCOMPARE(change.before.links.first().link, std::nullopt);
        const ViaLinking::Link link = *change.after.links.first().link;
        QVERIFY(link.id.startsWith(QLatin1String("via_physical_")));
        QCOMPARE(stackIds(link), (QStringList{"top", "inner1", "inner2", "bottom"}));
        QCOMPARE(link.through_stack->layers.at(1).mode, qint32(ThroughViaStackLayer::Passage));
        // The clearance is not among the arguments; placement supplies 0.2 mm itself.
        QCOMPARE(link.through_stack->passage_clearance_mm, 0.2);
        // TOP is the master even when BOTTOM was clicked, and it also comes first among the
        // members.
        QCOMPARE(link.master_layer_id, QStringLiteral("top"));
        QCOMPARE(link.finished_drill_diameter_mm, 0.3);
        QCOMPARE(link.members.size(), qsizetype(2));
        QCOMPARE(link.members.at(0).layer_id, QStringLiteral("top"));
        QCOMPARE(link.members.at(1).layer_id, QStringLiteral("bottom"));
        QCOMPARE(link.master_via_id, link.members.at(0).via_id);
        // The reported VIA is the one on the clicked layer, so it is member 0 for TOP and member 1
        // for BOTTOM.
        QCOMPARE(change.viaId, link.members.at(clicked == QLatin1String("top") ? 0 : 1).via_id);
        QCOMPARE(link.board_center_mm,
                 std::optional(board.layer(QStringLiteral("top")).synchronizedOffsetMillimeters(kMaster)));

        apply(board, change);
        for (const QString id : {"top", "bottom"}) {
            const CADVia *via = viaOfLink(board.layer(id), link.id);
            QVERIFY(via);
            QVERIFY(QLineF(*via->precise_image_center, board.onLayer(id, kMaster)).length() < 1e-9);
            // 0.6 mm of copper at 0.05 mm per pixel gives a radius of 6 px.
            QCOMPARE(via->radius_px, 0.6 / (2 * 0.05));
        }
        // A passage exists in the stack alone; no VIA is stored on such a layer.
        QVERIFY(board.layer(QStringLiteral("inner1")).vias().isEmpty());
        QVERIFY(board.layer(QStringLiteral("inner2")).vias().isEmpty());
    }
}

void ViaOperationsTest::clicksLeftToTheOrdinaryVia() {
    ThroughViaBoard board;
    // A layer of type TOP but without a group: the type by itself does not make it an outer layer
    // of a stack. The next two cases are an unknown layer id and a group that has lost its BOTTOM.
    ProjectImage loose = fixtures::copperLayer(QStringLiteral("loose"), QStringLiteral("TOP"), 0, 0.05, QTransform());
    loose.setSynchronizationGroupId(QString());
    board.layers.append(loose);
    // An unhandled result is different from an error: it leaves the click to the ordinary VIA
    // tool, whereas an error refuses it.
    QVERIFY(
        !ViaStack::placeThroughVia(board.layers, board.links, QStringLiteral("loose"), kMaster, 0.6, 0.3, 2).handled);
    QVERIFY(
        !ViaStack::placeThroughVia(board.layers, board.links, QStringLiteral("gone"), kMaster, 0.6, 0.3, 2).handled);
    board.layers.removeIf([](const ProjectImage &layer) { return layer.id() == QLatin1String("bottom"); });
    QVERIFY(!ViaStack::placeThroughVia(board.layers, board.links, QStringLiteral("top"), kMaster, 0.6, 0.3, 2).handled);
}

void ViaOperationsTest::innerClickAddsContactThenSelects() {
    ThroughViaBoard board;
    const ViaLinking::Link link = placeThroughVia(board);
    const QPointF centre = board.onLayer(QStringLiteral("inner2"), kMaster);

    // With pick radius 0 only the exact centre picks the through VIA.
    const ViaStack::ThroughViaChange miss = ViaStack::placeThroughVia(
        board.layers, board.links, QStringLiteral("inner2"), centre + QPointF(0.5, 0), 0.7, 0.3, 0.0);
    QCOMPARE(miss.error,
             QStringLiteral("На INNER выберите центр существующей сквозной VIA. Новую VIA установите на TOP "
                            "или BOTTOM."));
    // The exact centre still hits with radius 0, so the distance limit is inclusive.
    const ViaStack::ThroughViaChange add =
        ViaStack::placeThroughVia(board.layers, board.links, QStringLiteral("inner2"), centre, 0.7, 0.3, 0.0);
    QVERIFY2(add.handled && add.error.isEmpty(), qPrintable(add.error));
    // INNER 2 is the one layer whose VIAs change; TOP and BOTTOM keep theirs and are left out of
    // the change.
    QCOMPARE(add.after.layers.size(), qsizetype(1));
    // The before state holds the whole earlier link, not just the fields that differ, which lets
    // undo put it back as it was.
    QCOMPARE(add.before.links.first().link, std::optional(link));
    const ViaLinking::Link changed = *add.after.links.first().link;
    QCOMPARE(changed.through_stack->layers.at(2).mode, qint32(ThroughViaStackLayer::Contact));
    QCOMPARE(changed.through_stack->layers.at(2).copper_diameter_mm, 0.7);
    QCOMPARE(changed.members.last(), (ViaLinking::Member{QStringLiteral("inner2"), add.viaId}));
    QVERIFY(add.viaId.startsWith(QLatin1String("via_stack_view_")));
    apply(board, add);
    const CADVia *contact = viaOfLink(board.layer(QStringLiteral("inner2")), link.id);
    // INNER 2 has 0.025 mm per pixel, half of TOP's value, so 0.7 mm of copper gives 14 px.
    QCOMPARE(contact->radius_px, 0.7 / (2 * 0.025));
    QCOMPARE(*contact->precise_image_center, centre);

    // A second click selects that contact and changes nothing.
    const ViaStack::ThroughViaChange again = ViaStack::placeThroughVia(
        board.layers, board.links, QStringLiteral("inner2"), centre + QPointF(1, 1), 0.7, 0.3, 2.0);
    QVERIFY(again.handled && again.error.isEmpty());
    QCOMPARE(again.viaId, add.viaId);
    // Empty lists in a handled change mean selection only, so there is nothing to apply or to
    // undo.
    QVERIFY(again.after.layers.isEmpty() && again.after.links.isEmpty());
}

void ViaOperationsTest::innerClickOverOrdinaryViaProjection() {
    ThroughViaBoard board;
    // This VIA has neither a link id nor a precise centre, so its integer centre is what gets
    // projected onto INNER 1.
    CADVia ordinary;
    ordinary.id = QStringLiteral("plain");
    ordinary.center = QPoint(100, 100);
    board.layer(QStringLiteral("top")).setVias({ordinary});
    const QPointF projected = board.onLayer(QStringLiteral("inner1"), QPointF(100, 100));
    // The pick radius counts pixels: an offset of 1 is within 2 and the click goes to the ordinary
    // tool, while the offset of 10 below is refused. Taken as millimetres, 10 px at 0.05 would be
    // 0.5 mm and would still hit.
    QVERIFY(!ViaStack::placeThroughVia(board.layers, board.links, QStringLiteral("inner1"), projected + QPointF(1, 0),
                                       0.6, 0.3, 2.0)
                 .handled);
    QCOMPARE(
        ViaStack::placeThroughVia(board.layers, board.links, QStringLiteral("inner1"), projected + QPointF(10, 0), 0.6,
                                  0.3, 2.0)
            .error,
        QStringLiteral("На INNER выберите центр существующей сквозной VIA. Новую VIA установите на TOP или BOTTOM."));
}

void ViaOperationsTest::locks() {
    ThroughViaBoard board;
    // INNER 1 becomes a passage and receives no VIA, so its lock does not stand in the way of the
    // new hole.
    board.layer(QStringLiteral("inner1")).setLocked(true);
    placeThroughVia(board);
    board.layer(QStringLiteral("top")).setLocked(true);
    // The click is on the unlocked BOTTOM, yet it is refused because the hole also needs a contact
    // on TOP. The point (600, 600) is far from the first hole, so this is a new placement and not
    // a pick.
    QCOMPARE(ViaStack::placeThroughVia(board.layers, board.links, QStringLiteral("bottom"),
                                       board.onLayer(QStringLiteral("bottom"), QPointF(600, 600)), 0.6, 0.3, 2.0)
                 .error,
             QStringLiteral("TOP или BOTTOM заблокирован. Сквозная VIA не создана."));
}

void ViaOperationsTest::restoresMissingLinkedVia() {
    for (const QString clicked : {"bottom", "top"}) {
        ThroughViaBoard board;
        const QString opposite = clicked == QLatin1String("top") ? QStringLiteral("bottom") : QStringLiteral("top");
        // The starting state is a VIA that names a link which is not in board.links and has no
        // partner on the other side.
        CADVia old;
        old.id = QStringLiteral("old");
        old.inter_layer_link_id = QStringLiteral("via_link_old");
        old.precise_image_center = board.onLayer(opposite, kMaster);
        // Both centres describe one point, so the integer one is derived from the precise one by
        // rounding.
        old.center = roundPointClamped(*old.precise_image_center);
        old.drill_diameter_mm = 0.35;
        board.layer(opposite).setVias({old});
        const QPointF projected = board.onLayer(clicked, kMaster);
        // The click misses the projected centre by 1.5 px, within the radius of 2. The restored
        // VIA must sit on the projection itself, not where the click fell.
        const ViaStack::ThroughViaChange change =
            ViaStack::placeThroughVia(board.layers, board.links, clicked, projected + QPointF(1.5, 0), 0.6, 0.3, 2.0);
        QVERIFY2(change.handled && change.error.isEmpty(), qPrintable(change.error));
        QCOMPARE(change.before.links.first().link, std::nullopt);
        const ViaLinking::Link link = *change.after.links.first().link;
        // The link is rebuilt under the id the surviving VIA already holds, so that VIA becomes a
        // member again.
        QCOMPARE(link.id, QStringLiteral("via_link_old"));
        QVERIFY(!link.through_stack);
        // The drill comes from the surviving VIA: 0.35 mm wins over the 0.3 mm passed in.
        QCOMPARE(link.finished_drill_diameter_mm, 0.35);
        // TOP is the master in both passes; what differs is whether its VIA is the surviving one
        // or the one just created.
        if (clicked == QLatin1String("bottom")) {
            QCOMPARE(link.master_layer_id, QStringLiteral("top"));
            QCOMPARE(link.master_via_id, QStringLiteral("old"));
        } else {
            QCOMPARE(link.master_layer_id, QStringLiteral("top"));
            QCOMPARE(link.master_via_id, change.viaId);
        }
        QCOMPARE(link.members.size(), qsizetype(2));
        // The new VIA is appended, so it is the last in the clicked layer's list.
        const CADVia restored = change.after.layers.first().vias.last();
        QCOMPARE(restored.status, QStringLiteral("Restored linked VIA"));
        QVERIFY(QLineF(*restored.precise_image_center, projected).length() < 1e-9);
        QCOMPARE(restored.drill_diameter_mm, 0.35);

        // Copper not larger than the old drill cannot restore it.
        QCOMPARE(ViaStack::placeThroughVia(board.layers, board.links, clicked, projected, 0.35, 0.3, 2.0).error,
                 QStringLiteral("Для восстановления VIA задайте площадку больше существующего сверления; проверьте "
                                "диаметр отверстия на противоположной стороне."));
    }
}

void ViaOperationsTest::moveFollowsOnEveryLayer() {
    ThroughViaBoard board;
    board.layer(QStringLiteral("inner1")).setLocked(true); // a locked passage only has to accept the centre
    const ViaLinking::Link link = placeThroughVia(board);
    const QString bottomVia = link.members.at(1).via_id;
    const QPointF target(420.25, 310.75);
    // The drag starts from the BOTTOM contact, not from the master, and its target is given in
    // BOTTOM pixels. The TOP VIA has to follow all the same.
    const ViaStack::ThroughViaChange move =
        ViaStack::moveThroughVia(board.layers, board.links, QStringLiteral("bottom"), bottomVia,
                                 board.onLayer(QStringLiteral("bottom"), target));
    apply(board, move);
    QCOMPARE(move.viaId, bottomVia);
    for (const QString id : {"top", "bottom"}) {
        const CADVia *via = viaOfLink(board.layer(id), link.id);
        QVERIFY(QLineF(*via->precise_image_center, board.onLayer(id, target)).length() < 1e-9);
        // Both centre fields must be updated together; moving the precise one alone would leave
        // code that reads the integer centre at the old place.
        QCOMPARE(via->center, roundPointClamped(*via->precise_image_center));
    }
    QCOMPARE(board.links.last().board_center_mm,
             std::optional(board.layer(QStringLiteral("top")).synchronizedOffsetMillimeters(target)));

    // Off a passage layer's canvas (INNER 2 shows TOP 250..750): refused with that layer's bounds.
    const ViaStack::ThroughViaChange outside = ViaStack::moveThroughVia(
        board.layers, board.links, QStringLiteral("top"), link.members.at(0).via_id, QPointF(100, 500));
    QVERIFY(outside.error.startsWith(QStringLiteral("Слой «INNER2» [inner2]: центр VIA (-300.000; 500.000 px)")));
    // BOTTOM carries a contact that would have to move, so its lock refuses the move, unlike the
    // lock on the INNER 1 passage.
    board.layer(QStringLiteral("bottom")).setLocked(true);
    QCOMPARE(
        ViaStack::moveThroughVia(board.layers, board.links, QStringLiteral("top"), link.members.at(0).via_id, target)
            .error,
        QStringLiteral("Связанный слой отсутствует или заблокирован."));
    QVERIFY(!ViaStack::moveThroughVia(board.layers, board.links, QStringLiteral("top"), QStringLiteral("nope"), target)
                 .handled);
}

void ViaOperationsTest::stackEdit() {
    ThroughViaBoard board;
    const ViaLinking::Link link = placeThroughVia(board);
    // Drag the BOTTOM contact off the centre: a stack edit puts it back.
    QList<CADVia> bottom = board.layer(QStringLiteral("bottom")).vias();
    // Moves a copy of the list, which the next line writes back to the layer. The 3 px shift is
    // 0.15 mm, far above the 1e-9 tolerance used below.
    bottom[0].precise_image_center = *bottom[0].precise_image_center + QPointF(3, 0);
    board.layer(QStringLiteral("bottom")).setVias(bottom);

    ThroughViaStack stack = *link.through_stack;
    // Entry 1 is INNER 1. A contact needs a copper diameter, while a passage keeps 0.0, so mode
    // and diameter are changed together here and further down.
    stack.layers[1].mode = ThroughViaStackLayer::Contact;
    stack.layers[1].copper_diameter_mm = 0.8;
    ViaStack::ThroughViaChange edit =
        ViaStack::applyStackEdit(board.layers, board.links, QStringLiteral("top"), link.master_via_id, stack, 0.35);
    apply(board, edit);
    QCOMPARE(edit.viaId, link.master_via_id);
    const CADVia *inner = viaOfLink(board.layer(QStringLiteral("inner1")), link.id);
    QVERIFY(inner && inner->id.startsWith(QLatin1String("via_stack_view_")));
    QVERIFY(QLineF(*inner->precise_image_center, board.onLayer(QStringLiteral("inner1"), kMaster)).length() < 1e-9);
    const CADVia *bottomVia = viaOfLink(board.layer(QStringLiteral("bottom")), link.id);
    // The BOTTOM contact keeps its VIA id: the edit corrects the existing VIA in place, so
    // references to it from the link stay valid.
    QCOMPARE(bottomVia->id, link.members.at(1).via_id);
    QVERIFY(QLineF(*bottomVia->precise_image_center, board.onLayer(QStringLiteral("bottom"), kMaster)).length() < 1e-9);
    QCOMPARE(bottomVia->drill_diameter_mm, 0.35);
    QCOMPARE(board.links.last().finished_drill_diameter_mm, 0.35);
    QCOMPARE(board.links.last().members.size(), qsizetype(3));

    // Back to a passage: the contact and its member go.
    stack.layers[1].mode = ThroughViaStackLayer::Passage;
    stack.layers[1].copper_diameter_mm = 0.0;
    apply(board,
          ViaStack::applyStackEdit(board.layers, board.links, QStringLiteral("top"), link.master_via_id, stack, 0.35));
    QVERIFY(!viaOfLink(board.layer(QStringLiteral("inner1")), link.id));
    QCOMPARE(board.links.last().members.size(), qsizetype(2));

    // The same layers in another order.
    ThroughViaStack swapped = stack;
    // Entries 1 and 2 are INNER 1 and INNER 2. The set of layers is the same, so the refusal rests
    // on the order alone.
    std::swap(swapped.layers[1], swapped.layers[2]);
    QCOMPARE(
        ViaStack::applyStackEdit(board.layers, board.links, QStringLiteral("top"), link.master_via_id, swapped, 0.35)
            .error,
        QStringLiteral("Порядок физических слоёв изменять здесь нельзя."));
}

void ViaOperationsTest::arrayElement() {
    ThroughViaBoard board;
    const ViaLinking::Link link = placeThroughVia(board);
    const QString sourceId = link.master_via_id;
    // The source's own contacts never refuse an element, however close.
    const ViaStack::ThroughViaChange near = ViaStack::generateThroughViaArray(
        board.layers, board.links, QStringLiteral("top"), sourceId, kMaster + QPointF(0.2, 0), QStringLiteral("req"));
    QVERIFY2(near.handled && near.error.isEmpty(), qPrintable(near.error));
    // The requested id goes to the VIA on the layer the array is made from; the other contacts get
    // generated ids.
    QCOMPARE(near.viaId, QStringLiteral("req"));
    const ViaLinking::Link element = *near.after.links.first().link;
    QVERIFY(element.id != link.id && element.id.startsWith(QLatin1String("via_physical_")));
    QCOMPARE(element.master_via_id, QStringLiteral("req"));
    // The new VIA is appended to the layer's list, so the last entry is the element's contact and
    // not the source's.
    for (const ViaStack::LayerVias &entry : near.after.layers) {
        const CADVia &via = entry.vias.last();
        QCOMPARE(via.status, QStringLiteral("Manual"));
        QCOMPARE(via.comment, QStringLiteral("Generated through VIA array"));
        QCOMPARE(via.inter_layer_link_id, element.id);
        if (entry.layerId != QLatin1String("top"))
            QVERIFY(via.id.startsWith(QLatin1String("via_stack_view_")));
    }
    // A foreign VIA within 0.05 mm on a stack layer (a passage layer here) refuses.
    CADVia foreign;
    foreign.id = QStringLiteral("foreign");
    // INNER 2 has 0.025 mm per pixel, so 1.9 px is 0.0475 mm, just under the limit. Read at TOP's
    // scale it would be 0.095 mm and would not refuse, so the distance must be taken at that
    // layer's own scale.
    foreign.precise_image_center = board.onLayer(QStringLiteral("inner2"), QPointF(600, 600)) + QPointF(1.9, 0);
    board.layer(QStringLiteral("inner2")).setVias({foreign});
    QCOMPARE(ViaStack::generateThroughViaArray(board.layers, board.links, QStringLiteral("top"), sourceId,
                                               QPointF(600, 600), QString())
                 .error,
             QStringLiteral("Массив сквозных VIA пересекается с существующей VIA на слое «INNER2»."));
    // 100 px further down on TOP is 5 mm away from the foreign VIA, so the same call goes through.
    QVERIFY(ViaStack::generateThroughViaArray(board.layers, board.links, QStringLiteral("top"), sourceId,
                                              QPointF(600, 700), QString())
                .error.isEmpty());
}

void ViaOperationsTest::arrayGridMatchesPlainLoop() {
    // Many elements over scattered VIAs: the grid refuses exactly where the plain loop over every VIA does.
    ThroughViaBoard board;
    const ViaLinking::Link link = placeThroughVia(board, QPointF(500, 500));
    // The fixed seed repeats the same positions on every run, so a mismatch can be reproduced.
    QRandomGenerator random(29);
    QList<CADVia> scattered = board.layer(QStringLiteral("bottom")).vias();
    for (int i = 0; i < 3000; ++i) {
        CADVia via;
        via.id = QStringLiteral("s%1").arg(i);
        // Starts at 260 and adds less than 480, so both coordinates stay below 740.
        via.precise_image_center = QPointF(260.0 + random.bounded(480.0), 260.0 + random.bounded(480.0));
        scattered.append(via);
    }
    board.layer(QStringLiteral("bottom")).setVias(scattered);
    // Created after the scattered VIAs are on the layer, since they are what the elements are
    // checked against.
    ViaStack::ThroughViaArrayGenerator generator(board.layers, board.links);
    QList<QPointF> placed; // BOTTOM pixels of committed elements
    int refusedCount = 0;
    for (int i = 0; i < 600; ++i) {
        // Inside every layer's canvas (INNER 2 shows TOP 250..750).
        const QPointF centre(260.0 + random.bounded(480.0), 260.0 + random.bounded(480.0));
        const ViaStack::ThroughViaArrayGenerator::Element element =
            generator.generateElement(QStringLiteral("top"), link.master_via_id, centre, QString());
        const QPointF onBottom = board.onLayer(QStringLiteral("bottom"), centre);
        bool plain = false;
        // The reference answer: a plain scan over the existing VIAs and then over the elements
        // committed so far. The limit is inclusive, matching the rule the generator applies.
        for (const CADVia &via : scattered)
            plain = plain || QLineF(ViaStack::viaCentre(via), onBottom).length() <= 1.0;
        for (const QPointF &p : std::as_const(placed))
            plain = plain || QLineF(p, onBottom).length() <= 1.0;
        // Only BOTTOM holds foreign VIAs; 0.05 mm is 1 pixel there.
        QCOMPARE(!element.error.isEmpty(), plain);
        refusedCount += plain ? 1 : 0;
        if (element.error.isEmpty()) {
            // Commit makes the element an obstacle for later ones. The plain list must grow at the
            // same moment, or the two answers would drift apart.
            generator.commit(element);
            placed.append(onBottom);
        }
    }
    // Guards against an empty comparison. 3000 circles of 1 px radius cover about 4% of a 480 by
    // 480 px square, so refusals among 600 tries are few but expected.
    QVERIFY(refusedCount > 0);
    // The one extra link is the source hole placed at the start; a refused element adds none.
    QCOMPARE(generator.links().size(), qsizetype(1 + placed.size()));
}

void ViaOperationsTest::deleteContact() {
    ThroughViaBoard board;
    ViaLinking::Link link = placeThroughVia(board);
    const QPointF centre = board.onLayer(QStringLiteral("inner2"), kMaster);
    apply(board, ViaStack::placeThroughVia(board.layers, board.links, QStringLiteral("inner2"), centre, 0.6, 0.3, 1));
    // Read again because the copy taken at placement lacks the INNER 2 contact just added. That
    // contact is the last member.
    link = board.links.last();
    const QString innerVia = link.members.last().via_id;

    // TOP: the whole hole goes, from every layer.
    ViaStack::ThroughViaChange outer =
        ViaStack::collectThroughViaDeletion(board.layers, board.links, QStringLiteral("top"), link.master_via_id);
    QVERIFY(outer.handled && outer.error.isEmpty() && outer.viaId.isEmpty());
    // TOP, INNER 2 and BOTTOM lose a VIA. INNER 1 is a passage with nothing to remove, so it is
    // not in the change.
    QCOMPARE(outer.after.layers.size(), qsizetype(3));
    // An empty link in the after state means removal. The empty viaId above fits this: no VIA of
    // the hole is left to select.
    QCOMPARE(outer.after.links.first().link, std::nullopt);
    {
        // Applied to a copy so that the hole is still there for the inner deletion below.
        ThroughViaBoard copy = board;
        apply(copy, outer);
        QVERIFY(copy.links.isEmpty());
        for (const ProjectImage &layer : std::as_const(copy.layers))
            QVERIFY(layer.vias().isEmpty());
    }
    // Inner: that contact alone goes and the layer becomes a passage.
    const ViaStack::ThroughViaChange inner =
        ViaStack::collectThroughViaDeletion(board.layers, board.links, QStringLiteral("inner2"), innerVia);
    QCOMPARE(inner.after.layers.size(), qsizetype(1));
    const ViaLinking::Link after = *inner.after.links.first().link;
    // Entry 2, INNER 2, stays in the stack because the hole still runs through that layer. Its
    // copper diameter returns to 0, the value a passage has.
    QCOMPARE(after.through_stack->layers.at(2).mode, qint32(ThroughViaStackLayer::Passage));
    QCOMPARE(after.through_stack->layers.at(2).copper_diameter_mm, 0.0);
    QCOMPARE(after.members.size(), qsizetype(2));

    // Locks: a locked inner contact layer blocks deleting the hole, not deleting another inner contact.
    board.layer(QStringLiteral("inner2")).setLocked(true);
    // The request names the BOTTOM VIA and BOTTOM is unlocked, but removing the hole would also
    // take the contact from the locked INNER 2.
    QCOMPARE(ViaStack::collectThroughViaDeletion(board.layers, board.links, QStringLiteral("bottom"),
                                                 link.members.at(1).via_id)
                 .error,
             QStringLiteral("Связанный слой отсутствует или заблокирован."));
    QVERIFY(!ViaStack::collectThroughViaDeletion(board.layers, board.links, QStringLiteral("top"), QStringLiteral("x"))
                 .handled);
}

void ViaOperationsTest::detachLayer() {
    ThroughViaBoard board;
    const ViaLinking::Link link = placeThroughVia(board);
    // A link of the same group without a through stack. It must outlive every detach here, which
    // shows that the group alone does not select links for removal.
    ViaLinking::Link other;
    other.id = QStringLiteral("via_link_plain");
    other.synchronization_group_id = QStringLiteral("group");
    // Put in front so that links.last() is still the through VIA.
    board.links.prepend(other);

    // A layer no through VIA crosses.
    ThroughViaBoard unchanged = board;
    // A successful call must clear the old text, not just leave it alone.
    QString error = QStringLiteral("stale");
    QVERIFY(ViaStack::detachDeletedLayer(unchanged.layers, unchanged.links, QStringLiteral("elsewhere"), &error));
    QVERIFY(error.isEmpty());
    QCOMPARE(unchanged.links, board.links);

    // An inner passage leaves the stack; the link and its VIAs stay.
    ThroughViaBoard inner = board;
    // The function works from the layer id and changes the stack; the layer object is still in the
    // list in this test.
    QVERIFY(ViaStack::detachDeletedLayer(inner.layers, inner.links, QStringLiteral("inner1"), &error));
    QCOMPARE(stackIds(inner.links.last()), (QStringList{"top", "inner2", "bottom"}));
    QCOMPARE(inner.links.last().members, link.members);
    QVERIFY(viaOfLink(inner.layer(QStringLiteral("top")), link.id));

    // BOTTOM: the whole hole goes from every layer, also a VIA of the link on a layer that is no member.
    ThroughViaBoard outer = board;
    // Keeps the link id of the TOP VIA but gets its own VIA id. INNER 1 is a passage and so no
    // member, hence removal has to search the layers for the link id and cannot rely on the member
    // list.
    CADVia stray = *viaOfLink(outer.layer(QStringLiteral("top")), link.id);
    stray.id = QStringLiteral("stray");
    outer.layer(QStringLiteral("inner1")).setVias({stray});
    QVERIFY(ViaStack::detachDeletedLayer(outer.layers, outer.links, QStringLiteral("bottom"), &error));
    QCOMPARE(outer.links, (QList<ViaLinking::Link>{other}));
    QVERIFY(outer.layer(QStringLiteral("top")).vias().isEmpty());
    QVERIFY(outer.layer(QStringLiteral("inner1")).vias().isEmpty());

    // A locked layer that would lose a VIA refuses, member or not, and nothing changes.
    for (const QString locked : {"top", "inner1"}) {
        ThroughViaBoard refused = board;
        refused.layer(QStringLiteral("inner1")).setVias({stray});
        refused.layer(locked).setLocked(true);
        // Taken after the set-up and before the call, so the comparison below covers what the call
        // itself did.
        const ThroughViaBoard before = refused;
        QVERIFY(!ViaStack::detachDeletedLayer(refused.layers, refused.links, QStringLiteral("bottom"), &error));
        QCOMPARE(error, QStringLiteral("Сначала разблокируйте слои связанных сквозных VIA."));
        QCOMPARE(refused.links, before.links);
        // Compares the VIAs layer by layer: the locks must be checked before the first removal, or
        // the unlocked layers would already have lost theirs.
        for (qsizetype i = 0; i < refused.layers.size(); ++i)
            QCOMPARE(refused.layers.at(i).vias(), before.layers.at(i).vias());
    }
}

QTEST_GUILESS_MAIN(ViaOperationsTest)
#include "test_vias_operations.moc"
