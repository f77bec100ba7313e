/*
 * Exercises the outline editor's model, and the hole and circle functions around it, on synthetic
 * layers and without a window. Vertices and hole centres are in pixels, while sizes, shifts and
 * diameters are in millimetres, so at 0.1 mm per pixel an expected coordinate moves ten pixels for
 * each millimetre. The model tests open a model on a layer, edit it through calls that return
 * whether the edit was accepted, then read back contours, selection, undo depth and resulting
 * traces. An edit can also be accepted and still leave a pending error, which validation then
 * reports. Tests share the fixtures and helpers below but no state.
 */
#include "outlinefixtures.h"

#include "boardoutlinecontours.h"
#include "outlineeditormodel.h"
#include "outlinevalidation.h"

#include <QLineF>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>

using namespace Gerber;
using namespace outlinefixtures;

namespace {

// A 100 x 60 mm board at 0.1 mm per pixel from (100, 100), with one 10 x 10 mm cutout.
ProjectImage board() {
    // With 0.1 mm per pixel the outer contour spans x 100 to 1100 and y 100 to 700, and the cutout
    // x 500 to 600 and y 300 to 400. The expected numbers in the tests below rest on these limits.
    return layerWithOutline(QRectF(100, 100, 1000, 600), {QRectF(500, 300, 100, 100)});
}

// Snapshot of what a refused edit must leave alone: geometry, ids, holes, undo depth and
// selection. The clipboard and the pending error are not captured, so a comparison says nothing
// about them.
struct ModelState {
    QList<OutlineEditorModel::Contour> contours;
    QStringList ids;
    QList<MechanicalHole> holes;
    // Only the depth of the undo history is kept, not its content: a refused edit that pushed a
    // step without dropping it again would show up here.
    int undo = 0;
    int contour = 0;
    int vertex = 0;

    explicit ModelState(const OutlineEditorModel &m)
        : contours(m.contours()), ids(m.contourTraceIds()), holes(m.holes()), undo(m.undoDepth()),
          contour(m.currentContour()), vertex(m.currentVertex()) {}
    // The defaulted comparison covers all members, so a field added to the snapshot is compared
    // without further work, provided the constructor fills it.
    bool operator==(const ModelState &) const = default;
};

// Bounding box, in pixels, of the control points alone. Corner styles are ignored, so a rounded or
// chamfered corner still counts with its full sharp vertex.
QRectF boundsOf(const QList<OutlineControl> &contour) {
    QPolygonF polygon;
    for (const OutlineControl &c : contour)
        polygon.append(c.point);
    return polygon.boundingRect();
}

} // namespace

// Qt Test runs the private slots one by one, and a slot with a matching _data function once per
// row. The class has no fields, so each test builds what it needs and does not depend on the order
// of the others.
class TestOutlineEditorModel : public QObject {
    Q_OBJECT

private slots:
    void opening();
    void undoKeepsFiftySteps();
    void undoAfterCutoutClampsTheSelection();
    void refusedEditsChangeNothing_data();
    void refusedEditsChangeNothing();
    void edgeNotch();
    void convertCutoutToNotch();
    void cornerScopes();
    void resizeAndShift();
    void levelledBoardIsMeasuredAlongItsAxes();
    void vertexLimits();
    void deleteAndCopy();
    void circleVertexCounts_data();
    void circleVertexCounts();
    void refusedCornerKeepsRawVertices();
    void refreshFollowsEveryChange();
    void holesInMaterial_data();
    void holesInMaterial();
    void holesMatchThePlainCheck();
    void outerContour();
};

void TestOutlineEditorModel::opening() {
    ProjectImage layer = board();
    QList<CADTrace> traces = layer.traces();
    // These attributes are not part of the geometry the editor works on. Setting them to
    // distinctive values makes the trace comparison further down fail if the model rebuilds an
    // untouched trace instead of handing it back.
    traces[0].status = QStringLiteral("Automatic");
    traces[0].width_mm = 0.25;
    traces[0].comment = QStringLiteral("from KiCad");
    traces[0].annotation_function = QStringLiteral("edge");
    layer.setTraces(traces);
    layer.setMechanicalHoles({MechanicalHole{QStringLiteral("npth_a"), QPointF(300, 300), 3.0}});
    OutlineEditorModel model(layer);
    QCOMPARE(model.contours().size(), qsizetype(2));
    QCOMPARE(model.contourTraceIds(), (QStringList{"board_outline_1", "cutout_1"}));
    QCOMPARE(model.holes(), layer.mechanicalHoles());
    QCOMPARE(model.currentContour(), 0);
    QCOMPARE(model.currentVertex(), 0);
    QCOMPARE(model.undoDepth(), 0);
    QCOMPARE(model.pendingError(), QString());
    QVERIFY(model.validate());
    // Untouched contours come back as the layer's traces.
    QCOMPARE(model.resultTraces(), layer.traces());
    QCOMPARE(model.sx(), 0.1);
    QCOMPARE(model.sy(), 0.1);

    // A contour added in the editor is a manual trace of 0.1 mm.
    QVERIFY(model.insertCutout(rectangle(QRectF(800, 300, 100, 100))));
    const CADTrace &added = model.resultTraces().last();
    QVERIFY(added.id.startsWith(QStringLiteral("board_cutout_")));
    // 36 characters is the length of a UUID written with hyphens and without braces. The id
    // differs from run to run, so only its prefix and length can be checked.
    QCOMPARE(added.id.size(), QStringLiteral("board_cutout_").size() + 36);
    QCOMPARE(added.status, QStringLiteral("Manual"));
    QCOMPARE(added.width_mm, 0.1);
    // The new contour is appended after the two existing ones and becomes the selected one; other
    // tests rely on this to act on a cutout right after inserting it.
    QCOMPARE(model.currentContour(), 2);
}

void TestOutlineEditorModel::undoKeepsFiftySteps() {
    OutlineEditorModel model(board());
    // One shift more than the history holds. Each moves the outer contour 0.1 mm, which is one
    // pixel, so its first vertex goes from x = 100 to 151, and fifty undos bring it back to 101
    // rather than 100.
    for (int i = 0; i < 51; ++i)
        QVERIFY(model.shiftContours(0.1, 0.0, false));
    QCOMPARE(model.undoDepth(), 50);
    for (int i = 0; i < 50; ++i)
        QVERIFY(model.undo());
    QVERIFY(!model.undo());
    // The oldest step was dropped: the contour stays one shift to the right.
    QVERIFY(std::abs(model.contours().first().first().point.x() - 101.0) < 1e-9);
}

void TestOutlineEditorModel::undoAfterCutoutClampsTheSelection() {
    OutlineEditorModel model(board());
    const QList<CADTrace> before = model.resultTraces();
    QVERIFY(model.insertCutout(rectangle(QRectF(800, 300, 100, 100))));
    QCOMPARE(model.currentContour(), 2);
    // Vertex 3 is the last one of a four-vertex rectangle. It also exists in the cutout that gets
    // selected after the undo, so only the contour index has to change.
    model.setCurrentVertex(3);
    QVERIFY(model.undo());
    QCOMPARE(model.contours().size(), qsizetype(2));
    QCOMPARE(model.contourTraceIds().size(), qsizetype(2));
    QCOMPARE(model.resultTraces(), before);
    // Index 2 no longer exists once the inserted contour is gone, so the selection falls back to
    // the last remaining contour, not to the outer one.
    QCOMPARE(model.currentContour(), 1);
    QCOMPARE(model.currentVertex(), 3);
}

// The operation number selects the case in the switch of the test function, so the two lists must
// be kept in step. Contour ids generated during the run appear as placeholders in the expected
// text and are filled in there.
void TestOutlineEditorModel::refusedEditsChangeNothing_data() {
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("error");
    QTest::newRow("cutout touching the outer edge")
        << 0 << "Board Outline traces '%1' and 'board_outline_1' cross or touch.";
    // The 40 pixel square is centred on the hole, so its edges are 20 pixels, or 2 mm, away. The
    // distance exceeds the 1.5 mm radius and the edit is still refused, because the hole's centre
    // would no longer lie in material.
    QTest::newRow("cutout over a hole")
        << 1
        << "VIA copper/hole is outside board material or crosses Board Outline 'cutout_2' (edge distance 2.0000 "
           "mm, radius 1.5000 mm).";
    QTest::newRow("notch off the edge") << 2 << "Начните выемку на прямом участке жёлтого внешнего контура.";
    QTest::newRow("convert the outer contour") << 3 << "Выберите внутренний прямоугольный вырез, не внешний контур.";
    // The cutout's nearest outer edge is the top one: y = 300 against y = 100, a gap of 200 pixels
    // or 20 mm.
    QTest::newRow("convert a far cutout") << 4 << "Вырез не находится рядом с одним прямым внешним краем.";
    // The centre at x = 110 is 10 pixels, or 1 mm, from the left edge at x = 100, less than the
    // radius of 1.5 mm.
    QTest::newRow("hole at the edge")
        << 5
        << "VIA copper/hole is outside board material or crosses Board Outline 'board_outline_1' (edge "
           "distance 1.0000 mm, radius 1.5000 mm).";
}

void TestOutlineEditorModel::refusedEditsChangeNothing() {
    QFETCH(int, operation);
    QFETCH(QString, error);
    ProjectImage layer = board();
    layer.setMechanicalHoles({MechanicalHole{QStringLiteral("npth_a"), QPointF(300, 300), 3.0}});
    OutlineEditorModel model(layer);
    // Two opposite shifts put real steps into the history before the snapshot. A refused edit that
    // added or removed a step would then change the depth in either direction, which an empty
    // history could not show.
    QVERIFY(model.shiftContours(0.1, 0.0, false));
    QVERIFY(model.shiftContours(-0.1, 0.0, false));
    // Contour and vertex are both set away from 0, so that an edit which resets the selection
    // before it is refused does not go unnoticed.
    model.setCurrentContour(1);
    model.setCurrentVertex(2);
    const ModelState before(model);
    QString reason;
    // Starts as true so that an operation number without a case fails the check after the switch
    // instead of passing as a refusal.
    bool done = true;
    switch (operation) {
    case 0:
        // The square starts at x = 100, so its left side lies on the outer contour's left edge.
        // Touching is refused just like crossing.
        done = model.insertCutout(rectangle(QRectF(100, 400, 50, 50)), &reason);
        // The message quotes the new contour's id first. Splitting at the apostrophes, section 1
        // is the text between the first pair, which is the generated id to put into the expected
        // message.
        error = error.arg(reason.section(QLatin1Char('\''), 1, 1));
        QVERIFY(reason.section(QLatin1Char('\''), 1, 1).startsWith(QStringLiteral("board_cutout_")));
        break;
    case 1:
        done = model.insertCutout(rectangle(QRectF(280, 280, 40, 40)), &reason);
        error.replace(QStringLiteral("cutout_2"), reason.section(QLatin1Char('\''), 1, 1));
        break;
    case 2:
        // The start point (600, 400) is in the middle of the board, 300 pixels from the nearest
        // outer edge, so there is no straight edge to cut from.
        done = model.applyEdgeNotch(QPointF(600, 400), QPointF(700, 500), 2.0, &reason);
        break;
    case 3:
        model.setCurrentContour(0);
        done = model.convertCutoutToNotch(&reason);
        // Puts the selection back, since the snapshot includes it and this case had to select the
        // outer contour first. The comparison also needs vertex 2 to survive the two switches.
        model.setCurrentContour(1);
        break;
    case 4:
        done = model.convertCutoutToNotch(&reason);
        break;
    case 5: {
        QList<MechanicalHole> holes = model.holes();
        // Works on a copy of the hole list, which is offered as a whole. When it is refused the
        // model must keep the old list, not the one with the extra hole.
        holes.append(OutlineEditorModel::makeHole(QPointF(110, 400), 3.0));
        done = model.commitHoles(holes, &reason);
        break;
    }
    }
    QVERIFY(!done);
    QCOMPARE(reason, error);
    QVERIFY(ModelState(model) == before);
}

void TestOutlineEditorModel::edgeNotch() {
    OutlineEditorModel model(board());
    // The cutout is selected on purpose: the notch is cut into the outer contour whatever the
    // selection, and the selection then moves to the outer contour's first vertex.
    model.setCurrentContour(1);
    // From the straight bottom edge (y = 700) up into the board.
    QString error;
    QVERIFY2(model.applyEdgeNotch(QPointF(200, 700), QPointF(300, 600), 2.0, &error), qPrintable(error));
    // Four corners of the board plus four vertices for the rectangular notch: two on the bottom
    // edge and two inside the board.
    QCOMPARE(model.contours().first().size(), qsizetype(8));
    QCOMPARE(model.currentContour(), 0);
    QCOMPARE(model.currentVertex(), 0);
    QCOMPARE(model.undoDepth(), 1);
    QVERIFY(model.validate());
    // A notch whose cut would reach the cutout crosses it.
    QVERIFY(!model.applyEdgeNotch(QPointF(520, 700), QPointF(580, 350), 2.0, &error));
    QVERIFY(error.contains(QStringLiteral("cross or touch")));
    // Without exactly one outer contour nothing is cut.
    ProjectImage two = board();
    QList<CADTrace> traces = two.traces();
    // Moves the second contour to x = 1500, beyond the board's right edge at 1100. Neither contour
    // then encloses the other, so there are two outer ones.
    traces[1] = outlineTrace(two, QStringLiteral("apart"), rectangle(QRectF(1500, 100, 100, 100)));
    two.setTraces(traces);
    OutlineEditorModel apart(two);
    QVERIFY(!apart.applyEdgeNotch(QPointF(200, 700), QPointF(300, 600), 2.0, &error));
    QCOMPARE(error, QStringLiteral("Нужен ровно один внешний контур платы."));
}

void TestOutlineEditorModel::convertCutoutToNotch() {
    // The cutout lies 0.5 pixels inside the left edge; it comes first in the list, before the outer contour.
    ProjectImage layer = layerWithOutline(QRectF(100, 100, 1000, 600));
    layer.setTraces({outlineTrace(layer, QStringLiteral("old_square"), rectangle(QRectF(100.5, 300, 50, 80))),
                     layer.traces().first()});
    OutlineEditorModel model(layer);
    QCOMPARE(model.outerContourIndex(), 1);
    model.setCurrentContour(0);
    QString error;
    QVERIFY2(model.convertCutoutToNotch(&error), qPrintable(error));
    // The cutout disappears as a contour of its own, and the outer contour moves from index 1 to
    // 0. The selection has to follow it there.
    QCOMPARE(model.contours().size(), qsizetype(1));
    QCOMPARE(model.contourTraceIds(), QStringList{"board_outline_1"});
    QCOMPARE(model.currentContour(), 0);
    QCOMPARE(model.contours().first().size(), qsizetype(8));
    // The notch must open exactly on the edge. Unchanged bounds show that bridging the gap of half
    // a pixel did not push a vertex beyond x = 100.
    QCOMPARE(boundsOf(model.contours().first()), QRectF(100, 100, 1000, 600));
    QVERIFY(model.validate());
    // A cutout with a rounded corner is not converted.
    layer.setTraces({layer.traces().at(1)});
    OutlineEditorModel rounded(layer);
    QList<OutlineControl> square = rectangle(QRectF(100.5, 300, 50, 80));
    // Index 2 is the lower right corner, away from the board edge. A single rounded corner is
    // enough to refuse the conversion, wherever it is.
    square[2] = vertex(150.5, 380, "ROUND", 0.5);
    QVERIFY(rounded.insertCutout(square));
    QVERIFY(!rounded.convertCutoutToNotch(&error));
    QCOMPARE(error, QStringLiteral("Преобразование поддерживает прямоугольный вырез без скруглений."));
}

void TestOutlineEditorModel::cornerScopes() {
    // A vertex in the middle of the top edge lies on a straight run.
    ProjectImage layer = boardOutlineLayer();
    layer.setTraces(
        {outlineTrace(layer, QStringLiteral("board_outline_1"),
                      {vertex(100, 100), vertex(600, 100), vertex(1100, 100), vertex(1100, 700), vertex(100, 700)})});
    OutlineEditorModel model(layer);
    model.setCurrentVertex(1);
    // With contour scope, vertices on a straight run are passed over. Vertex 1 keeps its sharp
    // style and zero size, so the result still validates.
    QVERIFY(model.applyCorners(QStringLiteral("ROUND"), 2.0, OutlineCornerScope::CurrentContour));
    const OutlineEditorModel::Contour &all = model.contours().first();
    QCOMPARE(all.at(1).style, QStringLiteral("SHARP"));
    QCOMPARE(all.at(1).size_mm, 0.0);
    for (int k : {0, 2, 3, 4}) {
        QCOMPARE(all.at(k).style, QStringLiteral("ROUND"));
        QCOMPARE(all.at(k).size_mm, 2.0);
    }
    QVERIFY(model.validate());
    // With vertex scope the style is set on the selected vertex even where it cannot be built. The
    // edit returns true, and the problem appears only as the pending error.
    QVERIFY(model.applyCorners(QStringLiteral("ROUND"), 2.0, OutlineCornerScope::CurrentVertex));
    QCOMPARE(model.contours().first().at(1).style, QStringLiteral("ROUND"));
    // The straight run cannot be rounded: the refresh reports it and validation keeps it out.
    QCOMPARE(model.pendingError(), QStringLiteral("Вершина 2: для обработки нужен угол, а не прямая или разворот."));
    QString error;
    QVERIFY(!model.validate(&error));
    QCOMPARE(error, model.pendingError());
    // Both corner edits are undo steps, including the one that left a pending error, so the user
    // can step back out of it.
    QCOMPARE(model.undoDepth(), 2);
    // Every corner of every contour.
    OutlineEditorModel boardModel(board());
    QVERIFY(boardModel.applyCorners(QStringLiteral("CHAMFER"), 1.0, OutlineCornerScope::AllContours));
    for (const OutlineEditorModel::Contour &contour : boardModel.contours())
        for (const OutlineControl &control : contour)
            QCOMPARE(control.style, QStringLiteral("CHAMFER"));
}

void TestOutlineEditorModel::resizeAndShift() {
    OutlineEditorModel model(board());
    const QRectF extent = model.contourExtent();
    // The extent is in millimetres, position included: pixel 100 gives 10 mm, and 1000 by 600
    // pixels give 100 by 60 mm.
    QCOMPARE(extent, QRectF(10, 10, 100, 60));
    const OutlineEditorModel::Contour before = model.contours().first();
    // The measured size leaves the contour exactly as it was.
    QVERIFY(model.resizeCurrentContour(extent.width(), extent.height(), 3));
    QCOMPARE(model.contours().first(), before);
    // 50 mm wide, anchored at the bottom-left corner: the left and the bottom edge stay.
    QVERIFY(model.resizeCurrentContour(50.0, extent.height(), 3));
    QCOMPARE(boundsOf(model.contours().first()), QRectF(100, 100, 500, 600));
    // 30 mm high about the centre.
    QVERIFY(model.resizeCurrentContour(50.0, 30.0, 0));
    // The centre stays at y = 400, so 300 pixels of height reach from 250 to 550. The width asked
    // for equals the current one, so x does not change.
    QCOMPARE(boundsOf(model.contours().first()), QRectF(100, 250, 500, 300));
    // The cutout was not touched.
    QCOMPARE(boundsOf(model.contours().at(1)), QRectF(500, 300, 100, 100));

    // A shift by zero returns false even though nothing is wrong with it, so callers must not read
    // every false as an error to show.
    QVERIFY(!model.shiftContours(0.0, 0.0, true));
    // The last argument tells whether all contours move or just the selected one: 1 mm takes the
    // outer contour from x = 100 to 110 and leaves the cutout. The next call moves both by 20
    // pixels, and positive y is downwards in the picture.
    QVERIFY(model.shiftContours(1.0, 0.0, false));
    QCOMPARE(boundsOf(model.contours().first()), QRectF(110, 250, 500, 300));
    QCOMPARE(boundsOf(model.contours().at(1)), QRectF(500, 300, 100, 100));
    QVERIFY(model.shiftContours(0.0, 2.0, true));
    QCOMPARE(boundsOf(model.contours().first()), QRectF(110, 270, 500, 300));
    QCOMPARE(boundsOf(model.contours().at(1)), QRectF(500, 320, 100, 100));
}

void TestOutlineEditorModel::levelledBoardIsMeasuredAlongItsAxes() {
    // The 100 x 60 mm board photographed 1.5 degrees askew and levelled on screen: the editor measures, sizes and
    // shifts it along the board's own axes, not along the picture's.
    const QPointF centre(600, 400);
    // QTransform products apply from left to right: the centre goes to the origin, the board is
    // rotated there, then moved back. In another order the board would also swing away from its
    // place.
    const QTransform askew = QTransform::fromTranslate(-centre.x(), -centre.y()) * QTransform().rotate(-1.5) *
                             QTransform::fromTranslate(centre.x(), centre.y());
    QList<OutlineControl> corners = rectangle(QRectF(100, 100, 1000, 600));
    for (OutlineControl &corner : corners)
        corner.point = askew.map(corner.point);
    ProjectImage layer = boardOutlineLayer();
    layer.setTraces({outlineTrace(layer, QStringLiteral("board_outline_1"), corners)});
    OutlineEditorModel model(layer);
    // Without the turn the box follows the picture's axes and is too large: 100 cos 1.5° + 60 sin
    // 1.5° is about 101.5 mm. This shows that the turn set next is what corrects the measurement.
    QVERIFY(model.contourExtent().width() > 100.5);
    model.setBoardTurnDegrees(1.5);
    const auto near = [](double a, double b) { return std::abs(a - b) < 1e-9; };
    QRectF extent = model.contourExtent();
    QVERIFY2(near(extent.width(), 100.0) && near(extent.height(), 60.0),
             qPrintable(QStringLiteral("%1 x %2").arg(extent.width()).arg(extent.height())));

    // 50 mm wide from its top-left corner: still a rectangle square to the board, its top-left corner in place.
    QVERIFY(model.resizeCurrentContour(50.0, 60.0, 1));
    extent = model.contourExtent();
    QVERIFY(near(extent.width(), 50.0) && near(extent.height(), 60.0));
    const QList<OutlineControl> &resized = model.contours().first();
    QVERIFY(QLineF(model.boardAxes(resized.first().point), model.boardAxes(corners.first().point)).length() < 1e-9);
    for (qsizetype i = 0; i < resized.size(); ++i) {
        const QPointF edge =
            model.boardAxes(resized.at((i + 1) % resized.size()).point) - model.boardAxes(resized.at(i).point);
        // An edge square to the board has almost no length along one of the board's two axes, so
        // the smaller component must vanish for each edge, including the closing one reached
        // through the modulo.
        QVERIFY(std::min(std::abs(edge.x()), std::abs(edge.y())) < 1e-9);
    }
    // A shift to the right moves it along the board's X axis only.
    const QPointF before = model.boardMillimeters(resized.first().point);
    QVERIFY(model.shiftContours(2.0, 0.0, true));
    const QPointF after = model.boardMillimeters(model.contours().first().first().point);
    QVERIFY(near(after.x() - before.x(), 2.0) && near(after.y(), before.y()));
    // The conversion back to pixels must undo the conversion to board millimetres with the turn
    // still applied.
    QVERIFY(QLineF(model.pixelFromBoardMillimeters(after), model.contours().first().first().point).length() < 1e-9);
}

void TestOutlineEditorModel::vertexLimits() {
    ProjectImage layer = boardOutlineLayer();
    layer.setTraces(
        {outlineTrace(layer, QStringLiteral("triangle"), {vertex(100, 100), vertex(900, 100), vertex(500, 700)})});
    OutlineEditorModel model(layer);
    model.setCurrentVertex(1);
    // Three vertices are the minimum for a closed contour, so removing one from a triangle is
    // refused.
    QVERIFY(!model.removeCurrentVertex());
    // The new vertex goes in after the given index and becomes the selected one: inserting at 1
    // gives index 2. The point is the middle of the side from (900, 100) to (500, 700).
    QVERIFY(model.insertVertex(1, QPointF(700, 400)));
    QCOMPARE(model.currentVertex(), 2);
    QCOMPARE(model.contours().first().at(2), vertex(700, 400));
    QVERIFY(model.removeCurrentVertex());
    QCOMPARE(model.contours().first().size(), qsizetype(3));
    // After the removal the same index refers to the triangle's old third vertex, which is the one
    // moved next.
    QCOMPARE(model.currentVertex(), 2);
    QVERIFY(model.moveCurrentVertex(QPointF(520, 710)));
    QCOMPARE(model.contours().first().at(2).point, QPointF(520, 710));

    // At 10000 vertices no vertex is added.
    QList<OutlineControl> many;
    // Places the vertices on a circle of 900 pixels radius, so the contour is closed and does not
    // cross itself, and the vertex limit is the only thing in play.
    for (int i = 0; i < 10000; ++i) {
        const double angle = 2.0 * M_PI * i / 10000;
        many.append(vertex(1000 + 900 * std::cos(angle), 1000 + 900 * std::sin(angle)));
    }
    ProjectImage big = boardOutlineLayer(0.1, 3000, 3000);
    big.setTraces({outlineTrace(big, QStringLiteral("big"), many)});
    OutlineEditorModel full(big);
    QCOMPARE(full.contours().first().size(), qsizetype(10000));
    QVERIFY(!full.insertVertex(0, QPointF(1900.5, 0.5)));
    // The refused insertion must not leave an undo step that would restore an identical state.
    QCOMPARE(full.undoDepth(), 0);
}

void TestOutlineEditorModel::deleteAndCopy() {
    OutlineEditorModel model(board());
    // The outer contour is selected when a model opens, and it can be neither copied nor deleted
    // as a cutout. The clipboard has to stay empty after the attempt.
    QVERIFY(!model.copyCurrentCutout());
    QVERIFY(!model.deleteCurrentCutout());
    QCOMPARE(model.clipboardKind(), OutlineClipboardKind::None);
    model.setCurrentContour(1);
    QVERIFY(model.copyCurrentCutout());
    QCOMPARE(model.clipboardKind(), OutlineClipboardKind::Cutout);
    // The anchor is the centre of the copied cutout: halfway between 500 and 600 in x, and between
    // 300 and 400 in y.
    QCOMPARE(model.clipboardAnchor(), QPointF(550, 350));
    QCOMPARE(model.clipboardContour(), model.contours().at(1));
    model.setCurrentVertex(3);
    QVERIFY(model.deleteCurrentCutout());
    QCOMPARE(model.contours().size(), qsizetype(1));
    QCOMPARE(model.currentContour(), 0);
    // Vertex 3 would be valid in the outer contour too, so deleting a cutout resets the vertex
    // instead of clamping it as undo does.
    QCOMPARE(model.currentVertex(), 0);
    QVERIFY(!model.copyHole(0));
    QVERIFY(model.commitHoles({OutlineEditorModel::makeHole(QPointF(300, 300), 2.5)}));
    QVERIFY(model.holes().first().id.startsWith(QStringLiteral("npth_")));
    QVERIFY(model.copyHole(0));
    // The clipboard holds one thing at a time, so copying a hole replaces the cutout copied
    // earlier.
    QCOMPARE(model.clipboardKind(), OutlineClipboardKind::Npth);
    QCOMPARE(model.clipboardDiameter(), 2.5);
    QVERIFY(model.deleteHole(0));
    QVERIFY(model.holes().isEmpty());
    QVERIFY(!model.deleteHole(0));
}

// The middle rows fit chords that stray at most 0.001 mm from the circle: for radius 1 mm, pi /
// acos(0.999) is about 70.2, rounded up to 71. The other rows show the limits, at least 64
// vertices for small circles and at most 4096 for large ones.
void TestOutlineEditorModel::circleVertexCounts_data() {
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("vertices");
    QTest::newRow("1 mm") << 1.0 << 64;
    QTest::newRow("2 mm") << 2.0 << 71;
    QTest::newRow("10 mm") << 10.0 << 158;
    QTest::newRow("2000 mm") << 2000.0 << 2222;
    QTest::newRow("7000 mm") << 7000.0 << 4096;
    QTest::newRow("0.001 mm") << 0.001 << 64;
}

void TestOutlineEditorModel::circleVertexCounts() {
    QFETCH(double, width);
    QFETCH(int, vertices);
    QCOMPARE(outlineCircleVertexCount(width / 2.0), vertices);
    const ProjectImage layer = boardOutlineLayer(0.1);
    const QList<OutlineControl> circle = outlineCircleContour(layer, QPointF(50, 40), width / 2.0);
    QCOMPARE(circle.size(), qsizetype(vertices));
    // The first vertex lies directly to the right of the centre, at angle zero.
    QCOMPARE(circle.first().point, layer.mapMillimetersToPixel(QPointF(50 + width / 2.0, 40)));
}

void TestOutlineEditorModel::refusedCornerKeepsRawVertices() {
    OutlineEditorModel model(board());
    // 40 mm on both ends of the 60 mm side: too large.
    QVERIFY(model.applyCorners(QStringLiteral("CHAMFER"), 40.0, OutlineCornerScope::CurrentContour));
    QCOMPARE(model.pendingError(), QStringLiteral("Скругление/срез слишком велик у ребра 2. Уменьшите размер."));
    QVERIFY(!model.previews().first().styled);
    // The failure stays with its own contour: the cutout's preview is still built with its styles.
    QVERIFY(model.previews().at(1).styled);
    // What is drawn, measured and picked is the edited vertex list, closed.
    QCOMPARE(model.previews().first().points, QPolygonF({QPointF(100, 100), QPointF(1100, 100), QPointF(1100, 700),
                                                         QPointF(100, 700), QPointF(100, 100)}));
    // Four vertices plus the repeated first one. The controls compared next still carry the
    // chamfer that could not be built, so the user's setting is not lost.
    QCOMPARE(model.resultTraces().first().precise_points.size(), qsizetype(5));
    QCOMPARE(model.resultTraces().first().outline_controls, model.contours().first());
    QVERIFY(model.undo());
    QCOMPARE(model.pendingError(), QString());
    QVERIFY(model.validate());
}

void TestOutlineEditorModel::refreshFollowsEveryChange() {
    OutlineEditorModel model(board());
    const QList<CADTrace> opened = model.resultTraces();
    // Dragging does not record undo steps itself. The caller pushes one step before the first
    // move, so a whole drag is undone at once: the single undo below goes back past both
    // positions.
    model.pushUndo();
    model.dragVertex(1, QPointF(1150, 100));
    QCOMPARE(model.resultTraces().at(1), opened.at(1));
    QCOMPARE(model.resultTraces().first().precise_points.at(1), QPointF(1150, 100));
    // A second move of the same vertex checks that the trace is rebuilt on each change and not
    // served from the first one.
    model.dragVertex(1, QPointF(1160, 100));
    QCOMPARE(model.resultTraces().first().precise_points.at(1), QPointF(1160, 100));
    QVERIFY(model.undo());
    QCOMPARE(model.resultTraces(), opened);
    // The same contour under another id is a different trace.
    model.setCurrentContour(1);
    QVERIFY(model.copyCurrentCutout());
    QVERIFY(model.deleteCurrentCutout());
    // Geometry and position in the list match the deleted cutout, so a result looked up by shape
    // or index alone would wrongly bring back the old id and attributes.
    QVERIFY(model.insertCutout(model.clipboardContour()));
    QCOMPARE(model.resultTraces().at(1).precise_points, opened.at(1).precise_points);
    QVERIFY(model.resultTraces().at(1).id != opened.at(1).id);
    QCOMPARE(model.resultTraces().at(1).status, QStringLiteral("Manual"));
}

void TestOutlineEditorModel::holesInMaterial_data() {
    QTest::addColumn<QPointF>("center");
    QTest::addColumn<double>("diameter");
    QTest::addColumn<QString>("error");
    // The board edge is at x = 100 pixels, 0.1 mm per pixel.
    QTest::newRow("radius equal to the edge distance") << QPointF(115, 400) << 3.0 << QString();
    QTest::newRow("1 mm from the edge")
        << QPointF(110, 400) << 3.0
        << "VIA copper/hole is outside board material or crosses Board Outline 'board_outline_1' (edge distance "
           "1.0000 mm, radius 1.5000 mm).";
    // Even a hole of zero diameter is refused here: the distance of 5 mm is larger than the
    // radius, but the centre lies in the cutout and not in material.
    QTest::newRow("in the cutout") << QPointF(550, 350) << 0.0
                                   << "VIA copper/hole is outside board material or crosses Board Outline "
                                      "'cutout_1' (edge distance 5.0000 mm, radius 0.0000 mm).";
    QTest::newRow("off the board") << QPointF(50, 400) << 1.0
                                   << "VIA copper/hole is outside board material or crosses Board Outline "
                                      "'board_outline_1' (edge distance 5.0000 mm, radius 0.5000 mm).";
    // A centre that is not a number has no distance to any contour, so a general message without
    // id and figures is expected.
    QTest::newRow("not a number") << QPointF(qQNaN(), 400) << 1.0 << "Отверстие NPTH выходит за материал платы.";
}

void TestOutlineEditorModel::holesInMaterial() {
    QFETCH(QPointF, center);
    QFETCH(double, diameter);
    QFETCH(QString, error);
    const ProjectImage layer = board();
    // The first hole fits and stands before the tested one, so the check has to go on past a good
    // hole to find the bad one.
    const QList<MechanicalHole> holes{MechanicalHole{QStringLiteral("ok"), QPointF(300, 300), 2.0},
                                      MechanicalHole{QStringLiteral("h"), center, diameter}};
    // The old text must be gone even when the holes are accepted, as the comparison with the empty
    // expected error requires.
    QString reason = QStringLiteral("stale");
    QCOMPARE(checkNpthInsideMaterial(layer, layer.traces(), holes, &reason), error.isEmpty());
    QCOMPARE(reason, error);
    // Without contours the outline's own message comes first.
    QVERIFY(!checkNpthInsideMaterial(layer, {}, holes, &reason));
    QCOMPARE(reason, QStringLiteral("Board Outline has no closed traces."));
}

void TestOutlineEditorModel::holesMatchThePlainCheck() {
    // Holes checked against the material built once give exactly the per-hole answers.
    const ProjectImage layer =
        layerWithOutline(QRectF(100, 100, 1000, 600), {QRectF(200, 200, 100, 100), QRectF(700, 300, 200, 50)});
    BoardCoordinateSystem system = outlineEditorCoordinateSystem(layer);
    const BoardOutlineContours contours = buildBoardOutlineContours(layer, system);
    // Ends the test here if no contours could be built, since the loop dereferences them.
    QVERIFY(contours);
    // The fixed seed gives the same holes in each run, so a failure can be repeated.
    QRandomGenerator random(41);
    for (int i = 0; i < 300; ++i) {
        // Centres range over x 0 to 1200 and y 0 to 800, a margin of 100 pixels around the board,
        // so holes can fall inside, outside, in a cutout or close to an edge.
        const MechanicalHole hole{QStringLiteral("h%1").arg(i), QPointF(random.bounded(1200.0), random.bounded(800.0)),
                                  random.bounded(8.0)};
        QString plain;
        const bool expected =
            checkViaInsideBoard(*contours, *system.toBoard(hole.center), hole.diameter_mm / 2.0, &plain);
        QString indexed;
        QCOMPARE(checkNpthInsideMaterial(layer, layer.traces(), {hole}, &indexed), expected);
        // The messages must agree as well as the verdicts, so both ways have to name the same
        // contour and the same distance.
        QCOMPARE(indexed, plain);
    }
}

void TestOutlineEditorModel::outerContour() {
    OutlineEditorModel model(board());
    QVERIFY(model.isOuterContour(0));
    QVERIFY(!model.isOuterContour(1));
    // Index 2 is past the end of the two contours; the query answers false for it.
    QVERIFY(!model.isOuterContour(2));
    QCOMPARE(model.outerContourIndex(), 0);
    // A layer without traces: the first cutout drawn becomes the outer contour.
    OutlineEditorModel empty(boardOutlineLayer());
    // With no contours the index is -1 and the extent an empty rectangle, so callers must check
    // the index before using it to fetch a contour.
    QCOMPARE(empty.outerContourIndex(), -1);
    QCOMPARE(empty.contourExtent(), QRectF());
    QString error;
    QVERIFY(!empty.validate(&error));
    QCOMPARE(error, QStringLiteral("Board Outline has no closed traces."));
    QVERIFY(empty.insertCutout(rectangle(QRectF(100, 100, 500, 500)), &error));
    QCOMPARE(empty.outerContourIndex(), 0);
    QVERIFY(empty.validate());
}

// The guiless main creates a QCoreApplication, so the tests run without a display. The moc file is
// included after it because the class with Q_OBJECT is declared in a source file and not in a
// header.
QTEST_GUILESS_MAIN(TestOutlineEditorModel)
#include "tst_outlineeditormodel.moc"
