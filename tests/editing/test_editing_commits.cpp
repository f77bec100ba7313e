/*
 * Checks what happens when a finished set of outlines, silkscreen strokes or copper voids is
 * committed to a layer through the editor. An accepted commit replaces the earlier objects of its
 * kind and adds one undo step; a refused one leaves the layer and the undo history alone. The
 * board outline cases run from a table of small edits to a valid input, and several tests also
 * save and reload the project to show that the result can be stored. The last test covers clearing
 * the unfinished flag on traces, which works on a list of layers without the editor.
 */
#include "cadlayereditor.h"
#include "coppervoidshapes.h"
#include "editorfixture.h"
#include "projectfile.h"
#include "unfinishedtraces.h"

#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <limits>

namespace {

using namespace fixtures;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A closed square contour through exact points, starting at the origin.
CADTrace contour(const QString &id, double closingGap = 0.0) {
    CADTrace trace;
    trace.id = id;
    trace.width_mm = 0.1;
    // The gap shifts only the last point, along x. A gap such as 1e-6 disappears when the integer
    // points are rounded, so it exists in precise_points alone.
    trace.precise_points = {QPointF(0, 0), QPointF(100, 0), QPointF(100, 100), QPointF(0, 100), QPointF(closingGap, 0)};
    for (const QPointF &p : trace.precise_points)
        trace.points.append(p.toPoint());
    return trace;
}

MechanicalHole hole(const QString &id, double diameter = 1.0) {
    // The centre of the contour's 100 px square, so the hole lies inside the board. The diameter
    // is in millimetres.
    return MechanicalHole{id, QPointF(50, 50), diameter};
}

CADTrace stroke(const QString &id, const QList<QPoint> &points) {
    CADTrace trace;
    trace.id = id;
    // Only integer points are filled in; precise_points stays empty, unlike in contour.
    trace.points = points;
    trace.width_mm = 0.15;
    return trace;
}

CopperArea squareVoid(const QPointF &corner, double side = 20) {
    // The corners run around the square in order, each one side length from the last. Tests that
    // need a certain id overwrite the one makeVoidArea leaves.
    return CopperVoid::makeVoidArea(
        {corner, corner + QPointF(side, 0), corner + QPointF(side, side), corner + QPointF(0, side)});
}

QString roundTrip(const CADProject &project) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("commits.vlm"));
    QString error;
    CADProject read;
    // An empty result means success, so a failure without a message is turned into the word
    // failed. Only the success of writing and reading is tested; the project read back is not
    // compared with the original.
    if (!writeProjectFile(path, project, &error) || !readProjectFile(path, &read, &error))
        return error.isEmpty() ? QStringLiteral("failed") : error;
    return QString();
}

ProjectImage layerOf(const QString &kind, const QString &type, const QList<CADTrace> &traces) {
    // The type is normalized for the id alone: " board_outline " gives layer_board_outline, while
    // the layer itself keeps the spaces and the case that the test wants to try.
    ProjectImage layer = editorLayer(QStringLiteral("layer_") + type.trimmed().toLower(), type);
    layer.setLayerKind(kind);
    layer.setTraces(traces);
    return layer;
}

using OutlineEdit = std::function<void(QList<CADTrace> &, QList<MechanicalHole> &)>;

} // namespace

// Registers the function type with Qt's metatype system so that it can be a column of test data.
// The macro specializes a Qt template and therefore stands outside the anonymous namespace.
Q_DECLARE_METATYPE(OutlineEdit)

class CommitsTest : public QObject {
    Q_OBJECT

private slots:
    void boardOutline_data();
    void boardOutline();
    void silkscreen();
    void copperVoids();
    void separationStrokeSplitsAnArea();
    void unfinishedFlags_data();
    void unfinishedFlags();
};

void CommitsTest::boardOutline_data() {
    QTest::addColumn<OutlineEdit>("edit");
    QTest::addColumn<bool>("accepted");
    // Each edit starts from a valid pair, one closed contour and one hole, and spoils or stretches
    // a single property. A refusal can thus be traced to that property.
    const auto row = [](const char *name, bool accepted, const OutlineEdit &edit) {
        QTest::newRow(name) << edit << accepted;
    };
    // Together with the next row this brackets the closing tolerance: an end point 1e-7 px from
    // the start still closes the contour, one 1e-6 px away does not.
    row("closed within 1e-7 px", true,
        [](QList<CADTrace> &traces, QList<MechanicalHole> &) { traces[0] = contour(QStringLiteral("outline"), 1e-7); });
    row("open by 1e-6 px", false,
        [](QList<CADTrace> &traces, QList<MechanicalHole> &) { traces[0] = contour(QStringLiteral("outline"), 1e-6); });
    // The smallest diameter accepted here; the next row, just below it, is refused.
    row("hole of 0.001 mm", true,
        [](QList<CADTrace> &, QList<MechanicalHole> &holes) { holes[0].diameter_mm = 0.001; });
    row("hole of 0.0009 mm", false,
        [](QList<CADTrace> &, QList<MechanicalHole> &holes) { holes[0].diameter_mm = 0.0009; });
    // Traces and holes share one set of ids, so a hole may not reuse the id of a contour.
    row("hole with a trace's id", false,
        [](QList<CADTrace> &, QList<MechanicalHole> &holes) { holes[0].id = QStringLiteral("outline"); });
    row("hole centre not finite", false,
        [](QList<CADTrace> &, QList<MechanicalHole> &holes) { holes[0].center.setX(kNaN); });
    row("two contours, one id", false,
        [](QList<CADTrace> &traces, QList<MechanicalHole> &) { traces.append(contour(QStringLiteral("outline"))); });
    row("no id", false, [](QList<CADTrace> &traces, QList<MechanicalHole> &) { traces[0].id.clear(); });
    row("unfinished", false, [](QList<CADTrace> &traces, QList<MechanicalHole> &) { traces[0].unfinished = true; });
    // Removing two points from index 1 leaves (0, 0), (0, 100) and (0, 0): still closed, but a
    // line back and forth that encloses nothing. Both lists are cut alike so that they stay the
    // same length.
    row("three points", false, [](QList<CADTrace> &traces, QList<MechanicalHole> &) {
        traces[0].points.remove(1, 2);
        traces[0].precise_points.remove(1, 2);
    });
    row("no width", false, [](QList<CADTrace> &traces, QList<MechanicalHole> &) { traces[0].width_mm = 0.0; });
    row("width not a number", false,
        [](QList<CADTrace> &traces, QList<MechanicalHole> &) { traces[0].width_mm = kNaN; });
    row("point not finite", false,
        [](QList<CADTrace> &traces, QList<MechanicalHole> &) { traces[0].precise_points[2].setY(kNaN); });
    // An outline commit needs a contour, whereas an empty silkscreen commit is accepted and clears
    // the layer.
    row("no contour", false, [](QList<CADTrace> &traces, QList<MechanicalHole> &) { traces.clear(); });
}

void CommitsTest::boardOutline() {
    QFETCH(OutlineEdit, edit);
    QFETCH(bool, accepted);
    EditorFixture f(QStringLiteral("BOARD_OUTLINE"));
    // Something must already be on the layer, so that the test can tell replacing from adding and
    // see that a refusal keeps the old trace.
    f.layer().setTraces({stroke(QStringLiteral("old"), {QPoint(5, 5), QPoint(9, 9)})});
    const QList<CADTrace> before = f.layer().traces();
    QList<CADTrace> traces{contour(QStringLiteral("outline"))};
    QList<MechanicalHole> holes{hole(QStringLiteral("npth_1"))};
    edit(traces, holes);
    QCOMPARE(f.editor.commitBoardOutline(traces, holes), accepted);
    QCOMPARE(f.editor.undoStepCount(), accepted ? 1 : 0);
    QCOMPARE(f.layer().traces(), accepted ? traces : before);
    QCOMPARE(f.layer().mechanicalHoles(), accepted ? holes : QList<MechanicalHole>());
    // Runs for refused rows as well, since the project has to stay storable either way.
    QCOMPARE(roundTrip(f.project), QString());
    if (accepted) {
        QVERIFY(f.editor.undo());
        QCOMPARE(f.layer().traces(), before);
    }
}

void CommitsTest::silkscreen() {
    EditorFixture f(QStringLiteral("SILKSCREEN"));
    const QList<CADTrace> one{stroke(QStringLiteral("s1"), {QPoint(10, 10), QPoint(40, 10)})};
    // A single point is no stroke, and the next line shows that two strokes may not share an id.
    QVERIFY(!f.editor.commitSilkscreen({stroke(QStringLiteral("dot"), {QPoint(10, 10)})}));
    QVERIFY(!f.editor.commitSilkscreen({one.first(), one.first()}));
    QVERIFY(f.editor.commitSilkscreen(one));
    QCOMPARE(f.layer().traces(), one);
    QCOMPARE(roundTrip(f.project), QString());
    QVERIFY(f.editor.commitSilkscreen({}));
    QVERIFY(f.layer().traces().isEmpty());
    // One step for the stroke and one for clearing it; the two refused commits added none.
    QCOMPARE(f.editor.undoStepCount(), 2);

    // The fixture's default layer is copper, which takes neither silkscreen nor a board outline.
    EditorFixture copper;
    QVERIFY(!copper.editor.commitSilkscreen(one));
    QVERIFY(!copper.editor.commitBoardOutline({contour(QStringLiteral("outline"))}, {}));
}

void CommitsTest::copperVoids() {
    EditorFixture f;
    const CopperArea area =
        makeRectangleCopperArea(QStringLiteral("copper_area_1"), QPoint(100, 100), QPoint(300, 300));
    const CopperArea old = squareVoid(QPointF(500, 500));
    f.layer().setCopperAreas({area, old});
    QString error;

    // The shape is valid; only the id, already used by the copper area, causes the refusal.
    CopperArea clash = squareVoid(QPointF(150, 150));
    clash.id = area.id;
    QVERIFY(!f.editor.commitCopperVoid({clash}, &error));
    QCOMPARE(error, QStringLiteral("Invalid or duplicate copper void."));
    CopperArea flat = squareVoid(QPointF(150, 150));
    // Three points on the line y = 150 enclose no area.
    flat.void_points = {QPointF(150, 150), QPointF(160, 150), QPointF(170, 150)};
    QVERIFY(!f.editor.commitCopperVoid({flat}, &error));
    QCOMPARE(error, QStringLiteral("Invalid or duplicate copper void."));
    QCOMPARE(f.editor.undoStepCount(), 0);

    // The result replaces the layer's voids; the areas stay and get their voided copper.
    const CopperArea fresh = squareVoid(QPointF(150, 150));
    QVERIFY2(f.editor.commitCopperVoid({fresh}, &error), qPrintable(error));
    // The string still held the last refusal, so this shows that a successful commit clears it.
    QCOMPARE(error, QString());
    QCOMPARE(f.layer().copperAreas().size(), 2);
    QCOMPARE(f.layer().copperAreas().at(0).id, area.id);
    // The new void covers 150 to 170 px in both directions and lies inside the area, so the area
    // now carries an outline with that copper removed.
    QVERIFY(f.layer().copperAreas().at(0).has_precise_outline);
    QCOMPARE(f.layer().copperAreas().at(1).id, fresh.id);
    QCOMPARE(roundTrip(f.project), QString());

    QVERIFY(f.editor.commitCopperVoid({}, &error));
    QCOMPARE(f.layer().copperAreas().size(), 1);
    QCOMPARE(f.editor.undoStepCount(), 2);
    // Two undos step back over the clearing and the replacement, and the old void returns with the
    // area as it was.
    QVERIFY(f.editor.undo());
    QVERIFY(f.editor.undo());
    QCOMPARE(f.layer().copperAreas(), QList<CopperArea>({area, old}));

    // A polygon with one point placed is still being drawn, and the editor refuses the commit
    // until that is finished.
    f.editor.setTool(PCBDrawingToolPolygonCopperArea);
    QVERIFY(f.editor.addAreaPolygonPoint(QPoint(600, 600)));
    QVERIFY(!f.editor.commitCopperVoid({fresh}, &error));
    QCOMPARE(error, QStringLiteral("Select an editable copper layer and finish drawing."));
    EditorFixture silk(QStringLiteral("SILKSCREEN"));
    QVERIFY(!silk.editor.commitCopperVoid({fresh}, &error));
    QCOMPARE(error, QStringLiteral("Select an editable copper layer and finish drawing."));
}

void CommitsTest::separationStrokeSplitsAnArea() {
    EditorFixture f;
    f.layer().setCopperAreas(
        {makeRectangleCopperArea(QStringLiteral("copper_area_1"), QPoint(100, 100), QPoint(300, 300))});
    // The stroke runs from y = 50 to y = 350 and so passes both edges of the area at 100 and 300.
    // A cut that ended inside would leave the copper in one piece.
    const CopperArea cut =
        CopperVoid::makeSeparationStroke(f.layer(), {QPointF(200, 50), QPointF(200, 350)}, 0.5, false);
    QVERIFY(!cut.id.isEmpty());
    QString error;
    QVERIFY2(f.editor.commitCopperVoid({cut}, &error), qPrintable(error));
    int pieces = 0;
    // The stroke itself stays in the list as a void, so only entries that are copper count as
    // pieces.
    for (const CopperArea &area : f.layer().copperAreas())
        pieces += area.copper_void ? 0 : 1;
    QCOMPARE(pieces, 2);
    QCOMPARE(f.editor.undoStepCount(), 1);
    QCOMPARE(roundTrip(f.project), QString());
    QVERIFY(f.editor.undo());
    QCOMPARE(f.layer().copperAreas().size(), 1);
}

void CommitsTest::unfinishedFlags_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("nonOutline");
    QTest::addColumn<unsigned>("changed");
    QTest::newRow("copper") << QStringLiteral("CAD") << QStringLiteral("COPPER") << true << 1u;
    // The kind is matched regardless of case and outer spaces, and a row below shows the same for
    // the outline type.
    QTest::newRow("silkscreen, kind in other case")
        << QStringLiteral(" cad ") << QStringLiteral("SILKSCREEN") << true << 1u;
    QTest::newRow("board outline") << QStringLiteral("CAD") << QStringLiteral("BOARD_OUTLINE") << false << 0u;
    QTest::newRow("board outline, other case")
        << QStringLiteral("CAD") << QStringLiteral(" board_outline ") << false << 0u;
    QTest::newRow("crop layer") << QStringLiteral("CROP") << QStringLiteral("COPPER") << false << 0u;
}

void CommitsTest::unfinishedFlags() {
    QFETCH(QString, kind);
    QFETCH(QString, type);
    QFETCH(bool, nonOutline);
    QFETCH(unsigned, changed);
    // Three points make a trace that can be finished; the single point of the second one cannot,
    // so at most one flag is cleared.
    CADTrace open = stroke(QStringLiteral("open"), {QPoint(0, 0), QPoint(10, 0), QPoint(10, 10)});
    open.unfinished = true;
    CADTrace dot = stroke(QStringLiteral("dot"), {QPoint(5, 5)});
    dot.unfinished = true;
    QList<ProjectImage> layers{layerOf(kind, type, {open, dot})};
    QCOMPARE(isNonOutlineCadLayer(layers.first()), nonOutline);
    QCOMPARE(markUnfinishedTracesFinished(layers), changed);
    QCOMPARE(layers.first().traces().at(0).unfinished, !nonOutline);
    QVERIFY(layers.first().traces().at(1).unfinished); // one point: nothing to finish
    // A second pass changes nothing, although the single-point trace still has its flag: it is
    // skipped and not counted.
    QCOMPARE(markUnfinishedTracesFinished(layers), 0u);
}

// No widget is created here, so the tests run without a GUI application.
QTEST_GUILESS_MAIN(CommitsTest)
#include "test_editing_commits.moc"
