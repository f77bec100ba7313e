/*
 * Checks how the strokes of a silkscreen layer are grouped into editor objects, and what adding
 * bodies, trimming, moving, placing, updating, deleting and undoing do to them. A test builds a
 * layer from fixtures, hands it to an EditorModel, runs an operation and compares the
 * EditorOutcome with the model's objects and undo depth. Mask openings have to be handed over
 * before a trim can work. Fixture geometry is in millimetres while positions and offsets in the
 * model are pixels, at 0.1 mm per pixel.
 */
#include "cadobjectjson.h"
#include "silkscreenfixtures.h"
#include "silkscreenobjects.h"

#include <QtTest>

using namespace Silkscreen;
using silkfixtures::component;
using silkfixtures::copperLayer;
using silkfixtures::rectMm;
using silkfixtures::silkLayer;
using silkfixtures::strokeMm;

namespace {

EditorFields fields(const QString &text = QStringLiteral("U1")) {
    EditorFields f;
    f.text = text;
    return f;
}

QStringList ids(const QList<EditorObject> &objects) {
    QStringList list;
    for (const EditorObject &object : objects)
        list.append(object.id);
    return list;
}

// The layer's strokes written to and read back from their stored JSON form.
ProjectImage savedAndReopened(ProjectImage layer, const QList<CADTrace> &strokes) {
    // Whatever the JSON form does not carry is lost here, so regrouping has to work from stored
    // data alone. The layer is taken by value, and the caller's copy keeps its strokes.
    QList<CADTrace> reread;
    for (const CADTrace &stroke : strokes)
        reread.append(readCadTrace(writeCadTrace(stroke)));
    layer.setTraces(reread);
    return layer;
}

} // namespace

class SilkscreenObjectsTest : public QObject {
    Q_OBJECT

private slots:
    void interleavedStrokesGroupIntoObjects();
    void componentBodiesAndReferenceTexts();
    void bodyOutlineFollowsThePlacement();
    void trimmingIsAllOrNothing();
    void trimmedOutlineReopensAsOneObjectWithItsComment();
    void trimmingNeedsUsableOpenings();
    void undoKeepsThirtySteps();
    void movingOutlinesAndTexts();
    void textThatCannotBeRebuiltMovesByOffsets();
    void placeAndUpdateText();
};

void SilkscreenObjectsTest::interleavedStrokesGroupIntoObjects() {
    ProjectImage layer = silkLayer();
    TextRecord a;
    a.id = QStringLiteral("a");
    a.text = QStringLiteral("AB");
    TextRecord b = a;
    b.id = QStringLiteral("b");
    b.text = QStringLiteral("H");
    const QList<CADTrace> first = buildTextStrokes(layer, a);
    const QList<CADTrace> second = buildTextStrokes(layer, b);
    const CADTrace plain1 = strokeMm(layer, QStringLiteral("p1"), {QPointF(1, 1), QPointF(2, 1)});
    const CADTrace plain2 = strokeMm(layer, QStringLiteral("p2"), {QPointF(1, 2), QPointF(2, 2)});
    // The order is a, p1, b, a, b, a, p2. An object takes the place of its first stroke, which
    // gives a, p1, b, p2. Of the four strokes of AB three are put in, and of the three of H two,
    // hence the sizes 3 and 2 below.
    layer.setTraces({first.at(0), plain1, second.at(0), first.at(1), second.at(1), first.at(2), plain2});
    const QList<EditorObject> objects = objectsFromLayer(layer);
    QCOMPARE(ids(objects), (QStringList{"a", "p1", "b", "p2"}));
    QCOMPARE(objects.at(0).strokes.size(), 3);
    QCOMPARE(objects.at(0).label, QStringLiteral("AB"));
    QVERIFY(objects.at(0).text);
    // The number in the label is the object's place in the list counted from one: p2 is the
    // seventh stroke but the fourth object.
    QCOMPARE(objects.at(1).label, QStringLiteral("Контур 2"));
    QCOMPARE(objects.at(2).strokes.size(), 2);
    QCOMPARE(objects.at(3).label, QStringLiteral("Контур 4"));
    QVERIFY(!objects.at(3).text);
}

void SilkscreenObjectsTest::componentBodiesAndReferenceTexts() {
    // One component per case: c1 has blanks around its reference, c2 the placeholder REF**, c3 a
    // blank reference, c4 no width, c5 another layer, c6 a comma, which has no glyph.
    const QList<ComponentLibrary::ComponentInstance> components{
        component(QStringLiteral("c1"), QStringLiteral(" R1 "), QPointF(20, 20), QSizeF(2, 1)),
        component(QStringLiteral("c2"), QStringLiteral("REF**"), QPointF(40, 20), QSizeF(2, 1)),
        component(QStringLiteral("c3"), QStringLiteral("  "), QPointF(50, 20), QSizeF(2, 1)),
        component(QStringLiteral("c4"), QStringLiteral("C4"), QPointF(60, 20), QSizeF(0, 1)),
        component(QStringLiteral("c5"), QStringLiteral("C5"), QPointF(70, 20), QSizeF(2, 1),
                  QStringLiteral("cad_copper_bottom")),
        component(QStringLiteral("c6"), QStringLiteral("R,6"), QPointF(30, 40), QSizeF(2, 1)),
    };
    EditorModel model(silkLayer(), copperLayer(), components);
    EditorOutcome outcome = model.addComponentBodies(fields());
    QVERIFY(outcome.refresh);
    QCOMPARE(outcome.row, -1);
    QVERIFY(outcome.appendStatus);
    // c1, c2, c3 and c6 get a body and c4 is counted as lacking a size. c5 appears in neither
    // number, because its layer is not the copper layer the model works over. A reference text
    // comes with c1 alone; a reference that gives no text does not hold back the body.
    QCOMPARE(outcome.status, QStringLiteral(" Добавлено корпусов: 4; без размеров: 1."));
    QCOMPARE(ids(model.objects()),
             (QStringList{"silk_body_c1", "ref_c1", "silk_body_c2", "silk_body_c3", "silk_body_c6"}));
    QCOMPARE(model.objects().at(0).label, QStringLiteral("Корпус  R1 "));
    const EditorObject &reference = model.objects().at(1);
    QCOMPARE(reference.label, QStringLiteral("R1"));
    QCOMPARE(reference.text->text, QStringLiteral("R1"));
    // One letter height (1.2 mm = 12 px) above the outline, whose top is at y = 19.5 mm.
    QVERIFY(qAbs(reference.text->x - 190.0) < 1e-6);
    QVERIFY(qAbs(reference.text->y - (195.0 - 24.0)) < 1e-6);
    QCOMPARE(model.undoDepth(), 1);

    // The second run finds the bodies present and adds none, yet it still counts c4 and still
    // takes an undo step, so the depth goes to 2.
    outcome = model.addComponentBodies(fields());
    QCOMPARE(outcome.status, QStringLiteral(" Добавлено корпусов: 0; без размеров: 1."));
    QCOMPARE(model.objects().size(), 5);
    QCOMPARE(model.undoDepth(), 2);
}

void SilkscreenObjectsTest::bodyOutlineFollowsThePlacement() {
    ComponentLibrary::ComponentInstance rotated =
        component(QStringLiteral("c1"), QStringLiteral("U1"), QPointF(10, 10), QSizeF(4, 2));
    rotated.rotation_degrees = 90.0;
    const QList<CADTrace> outline = bodyOutlineStrokes(copperLayer(), rotated, 0.2);
    QCOMPARE(outline.size(), 1);
    const CADTrace &stroke = outline.first();
    QCOMPARE(stroke.id, QStringLiteral("silk_body_c1"));
    QCOMPARE(stroke.comment, QStringLiteral("VLM_SILK_BODY:c1"));
    QCOMPARE(stroke.width_mm, 0.2);
    QCOMPARE(stroke.precise_points.size(), 5);
    QCOMPARE(stroke.precise_points.first(), stroke.precise_points.last());
    const QRectF bounds = tracePolygon(stroke).boundingRect();
    QVERIFY(qAbs(bounds.width() - 20.0) < 1e-6); // the 4 mm side turned upright
    QVERIFY(qAbs(bounds.height() - 40.0) < 1e-6);
    ProjectImage uncalibrated = copperLayer();
    uncalibrated.setCalibrationPixels(0.0);
    QVERIFY(bodyOutlineStrokes(uncalibrated, rotated, 0.2).isEmpty());
}

void SilkscreenObjectsTest::trimmingIsAllOrNothing() {
    ProjectImage layer = silkLayer();
    // Runs along y = 11 mm straight through the opening, which spans 10 to 12 mm both ways; by
    // itself it could be trimmed.
    const CADTrace crossing = strokeMm(layer, QStringLiteral("cross"), {QPointF(5, 11), QPointF(17, 11)});
    // A stroke whose recorded width is not usable is cut at an opening grown too little, so its pieces still
    // come too close; the outline trimmed before it in the same run must not change either.
    CADTrace stuck = strokeMm(layer, QStringLiteral("stuck"), {QPointF(11, 5), QPointF(11, 17)}, -1.0);
    layer.setTraces({crossing, stuck});
    EditorModel model(layer, copperLayer(), {});
    model.setMaskOpenings({rectMm(QRectF(10, 10, 2, 2))}, QString());
    QCOMPARE(model.violations(0.15), (QList<bool>{true, true}));
    const QList<EditorObject> before = model.objects();
    const EditorOutcome outcome = model.trimGroupAtPads(fields());
    QCOMPARE(outcome.status, QStringLiteral("Не удалось получить безопасный зазор. Контуры не изменены."));
    QVERIFY(!outcome.refresh);
    QCOMPARE(ids(model.objects()), ids(before));
    QCOMPARE(model.objects().first().strokes, before.first().strokes);
    // A refused trim leaves no undo step either; otherwise an undo would seem to do nothing.
    QCOMPARE(model.undoDepth(), 0);
}

void SilkscreenObjectsTest::trimmedOutlineReopensAsOneObjectWithItsComment() {
    ProjectImage layer = silkLayer();
    const CADTrace logo = strokeMm(layer, QStringLiteral("logo1"), {QPointF(5, 11), QPointF(17, 11), QPointF(17, 30)},
                                   0.15, QStringLiteral("logo"));
    // The body spans x 8 to 14 and y 11.5 to 14.5 mm, so its top edge runs through the opening,
    // which ends at y = 12.
    const QList<CADTrace> body = bodyOutlineStrokes(
        copperLayer(), component(QStringLiteral("c1"), QStringLiteral("U1"), QPointF(11, 13), QSizeF(6, 3)), 0.15);
    TextRecord text;
    text.id = QStringLiteral("t");
    text.text = QStringLiteral("T");
    text.x = 105;
    text.y = 105; // on the opening: texts are never trimmed
    layer.setTraces(QList<CADTrace>{logo} + body + buildTextStrokes(layer, text));
    EditorModel model(layer, copperLayer(), {});
    model.setMaskOpenings({rectMm(QRectF(10, 10, 2, 2))}, QString());
    const EditorOutcome outcome = model.trimGroupAtPads(fields());
    QVERIFY(outcome.refresh);
    QCOMPARE(model.undoDepth(), 1);
    QCOMPARE(model.violations(0.15), (QList<bool>{false, false, true}));
    const QList<CADTrace> result = model.resultStrokes();
    // Untrimmed it would be 1 + 1 + 2 = 4 strokes, T having two; a fifth proves that something was
    // cut.
    QVERIFY(result.size() > 4);

    const QList<EditorObject> reopened = objectsFromLayer(savedAndReopened(layer, result));
    QCOMPARE(ids(reopened), (QStringList{"logo1", "silk_body_c1", "t"}));
    // The group marker comes first, then a line feed and the earlier comment, so cutting does not
    // lose what was written there.
    for (const CADTrace &piece : reopened.first().strokes)
        QCOMPARE(piece.comment, QStringLiteral("VLM_SILK_GROUP:logo1\nlogo"));
    // The body marker already ties the pieces together, so no group marker is put in front of it.
    for (const CADTrace &piece : reopened.at(1).strokes)
        QCOMPARE(piece.comment, QStringLiteral("VLM_SILK_BODY:c1"));

    // Trimming again replaces the group marker instead of nesting it.
    EditorModel again(savedAndReopened(layer, result), copperLayer(), {});
    again.setMaskOpenings({rectMm(QRectF(10, 10, 2, 2))}, QString());
    again.trimGroupAtPads(fields(QStringLiteral("U1")));
    EditorFields wider = fields();
    // Asking for 0.5 mm takes the pieces, which carry the marker by now, through another trim.
    // Nesting would show as a second VLM_SILK_GROUP in the comment.
    wider.clearance = 0.5;
    again.trimGroupAtPads(wider);
    for (const CADTrace &piece : again.objects().first().strokes)
        QCOMPARE(piece.comment, QStringLiteral("VLM_SILK_GROUP:logo1\nlogo"));
    // A stored group marker without a line feed reads as before.
    QCOMPARE(groupIdOfComment(QStringLiteral("VLM_SILK_GROUP:old")), QStringLiteral("old"));
}

void SilkscreenObjectsTest::trimmingNeedsUsableOpenings() {
    EditorModel model(silkLayer(), copperLayer(), {});
    // No openings have been handed over yet, so the status says that the check is not loaded.
    EditorOutcome outcome = model.trimGroupAtPads(fields());
    QCOMPARE(outcome.status, QStringLiteral("Обрезка недоступна: Проверка окон маски не загружена."));
    model.setMaskOpenings({}, QStringLiteral("Board Outline not found."));
    outcome = model.trimGroupAtPads(fields());
    QCOMPARE(outcome.status, QStringLiteral("Обрезка недоступна: Board Outline not found."));
    QVERIFY(!outcome.refresh);
}

void SilkscreenObjectsTest::undoKeepsThirtySteps() {
    EditorModel model(silkLayer(), copperLayer(), {});
    // Thirty-one placements against a history of thirty: the last one pushes out the step that
    // would bring back the empty layer.
    for (int i = 0; i < 31; ++i)
        QVERIFY(model.placeText(fields(QString::number(i)), QPointF(10 * i, 10)).refresh);
    QCOMPARE(model.objects().size(), 31);
    QCOMPARE(model.undoDepth(), 30);
    for (int i = 0; i < 30; ++i)
        QVERIFY(model.undoStep().refresh);
    QCOMPARE(model.objects().size(), 1); // the first placement is beyond reach
    QVERIFY(!model.undoStep().refresh);
    QCOMPARE(model.objects().size(), 1);
}

void SilkscreenObjectsTest::movingOutlinesAndTexts() {
    ProjectImage layer = silkLayer();
    const CADTrace outline = strokeMm(layer, QStringLiteral("o"), {QPointF(1, 1), QPointF(5, 1)});
    layer.setTraces({outline});
    EditorModel model(layer, copperLayer(), {});
    model.placeText(fields(QStringLiteral("A")), QPointF(100, 100));
    const QList<CADTrace> textBefore = model.objects().at(1).strokes;
    EditorOutcome outcome = model.moveObject(0, QPointF(10, -5));
    QCOMPARE(outcome.row, 0);
    const CADTrace moved = model.objects().at(0).strokes.first();
    // An outline moves by its placement offset and its points stay as drawn.
    QCOMPARE(moved.points, outline.points);
    QCOMPARE(moved.placement_offset_px, QPointF(10, -5));
    outcome = model.moveObject(1, QPointF(10, -5));
    QCOMPARE(outcome.row, 1);
    QVERIFY(outcome.status.isEmpty());
    const EditorObject &text = model.objects().at(1);
    QCOMPARE(text.text->x, 110.0);
    // A text is built anew at its moved position instead: x goes from 100 to 110, the points
    // themselves shift by (10, -5) and the offset stays zero. Setting the offset as well would
    // move it twice.
    QCOMPARE(text.strokes.first().placement_offset_px, QPointF(0, 0));
    QCOMPARE(text.strokes.first().precise_points.first(), textBefore.first().precise_points.first() + QPointF(10, -5));
    QVERIFY(!model.moveObject(7, QPointF(1, 1)).refresh);
    QCOMPARE(model.undoDepth(), 3);
}

void SilkscreenObjectsTest::textThatCannotBeRebuiltMovesByOffsets() {
    ProjectImage layer = silkLayer();
    // The marker has an id, so the stroke counts as a text, but it has no height. That reads as
    // zero, which the text builder refuses.
    CADTrace stroke = strokeMm(layer, QStringLiteral("old"), {QPointF(1, 1), QPointF(5, 1)}, 0.15,
                               QStringLiteral("VLM_SILK_TEXT:{\"id\":\"t\",\"text\":\"A\",\"x\":10,\"y\":10}"));
    layer.setTraces({stroke});
    EditorModel model(layer, copperLayer(), {});
    QVERIFY(model.objects().first().text);
    const EditorOutcome outcome = model.moveObject(0, QPointF(3, 4));
    // The move still happens, by offset as for an outline, and the status carries the reason why
    // the text was not rebuilt.
    QVERIFY(outcome.refresh);
    QVERIFY(outcome.status.contains(textInputMessage()));
    QCOMPARE(model.objects().first().strokes.size(), 1);
    QCOMPARE(model.objects().first().strokes.first().placement_offset_px, QPointF(3, 4));
    QCOMPARE(model.objects().first().strokes.first().points, stroke.points);
}

void SilkscreenObjectsTest::placeAndUpdateText() {
    EditorModel model(silkLayer(), copperLayer(), {});
    EditorOutcome outcome = model.placeText(fields(QStringLiteral("A,B")), QPointF(0, 0));
    QCOMPARE(outcome.status, QStringLiteral("Не поддерживается символ: ,"));
    QCOMPARE(model.undoDepth(), 0);
    outcome = model.placeText(fields(QStringLiteral("ab")), QPointF(50, 60));
    QCOMPARE(outcome.row, 0);
    const QString id = model.objects().first().id;
    QCOMPARE(model.objects().first().label, QStringLiteral("AB"));
    EditorFields bigger = fields(QStringLiteral("xy"));
    bigger.height = 2.0;
    outcome = model.updateSelectedText(bigger, 0);
    QCOMPARE(outcome.row, 0);
    const EditorObject &updated = model.objects().first();
    QCOMPARE(updated.id, id);
    QCOMPARE(updated.label, QStringLiteral("XY"));
    QCOMPARE(updated.text->height, 2.0);
    // Position and id come from the existing record; text and height come from the fields.
    QCOMPARE(QPointF(updated.text->x, updated.text->y), QPointF(50, 60));
    QCOMPARE(model.updateSelectedText(bigger, -1).status, QStringLiteral("Выберите надпись на рисунке или в списке."));
    QVERIFY(model.deleteObject(0).refresh);
    QVERIFY(model.objects().isEmpty());
    QVERIFY(!model.deleteObject(-1).refresh);
}

QTEST_GUILESS_MAIN(SilkscreenObjectsTest)
#include "tst_silkscreenobjects.moc"
