/*
 * Checks how a CADProject becomes the BoardSnapshot that the board view draws, without opening a
 * window. Tests of the builder start from a fixture board, change some records where needed, call
 * buildBoardSnapshot and compare the result with values worked out by hand. In the fixture a pixel
 * is 0.1 mm and the outline starts at pixel (100, 100), so a layer pixel p lands on p * 0.1 - 10
 * mm on either axis. The remaining tests cover the background job's copy of the project, the hint
 * chosen for a fill message and the path of a footprint pad.
 */
#include "boardfixtures.h"
#include "boardsnapshot.h"
#include "boardsnapshotjob.h"
#include "fillissuehint.h"
#include "objectidentity.h"
#include "projectfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>

using namespace boardfixtures;
using namespace PcbBoardView;

using Mutation = std::function<void(CADProject &)>;
// Lets QTest keep the function in a data column and QFETCH take it out again, so each failure row
// can carry its own edit of the board.
Q_DECLARE_METATYPE(Mutation)

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The pointer aims into the snapshot, which must outlive it; null when no layer has the id.
const BoardLayer *findBoardLayer(const BoardSnapshot &snapshot, const QString &id) {
    for (const BoardLayer &layer : snapshot.layers) {
        if (layer.id == id)
            return &layer;
    }
    return nullptr;
}

// The centre of the bounding box, not the centre of mass, so the number and spacing of the
// polygon's points do not shift it.
QPointF centerOf(const QList<QPointF> &polygon) {
    return QPolygonF(polygon).boundingRect().center();
}

// Each axis is compared on its own, in millimetres. A coordinate that is not a number fails the
// comparison, so it is never near anything.
bool near(const QPointF &a, const QPointF &b, double tolerance = 1e-6) {
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

// Returns an empty array when writing or reading fails. Two failures would compare equal, so a
// caller has to check one result for emptiness first.
QByteArray writtenBytes(const CADProject &project, const QString &path) {
    if (!writeProjectFile(path, project))
        return QByteArray();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// A slot ending in _data fills the table for the slot of the same name, which QTest then runs once
// for each row. The tests share no members, so none depends on another having run.
class TestBoardviewSnapshot : public QObject {
    Q_OBJECT

private slots:
    void failures_data();
    void failures();
    void calibrationWithinAMillionth();
    void layerContents();
    void synchronizedAndUnsynchronizedBoardsAgree();
    void componentPadsFollowTheBoardSide();
    void fillIssuesOfAnAreaErrorFirst();
    void failedVoidsMakeEveryVoidAnIssue();
    void buildLeavesTheProjectAsItWas();
    void jobCopySharesNoPathWithTheProject();
    void fillIssueHints_data();
    void fillIssueHints();
    void footprintPadShapes_data();
    void footprintPadShapes();
    void brokenRecordsAreLeftOut();
};

// Each row pairs an edit of the valid fixture board with the exact error expected. Rows with two
// faults at once pin down which of them is reported.
void TestBoardviewSnapshot::failures_data() {
    QTest::addColumn<Mutation>("mutation");
    QTest::addColumn<QString>("message");

    // The number of outlines is checked before their calibration, so the missing calibration of
    // the first one must not show up in the message.
    QTest::newRow("second outline, first uncalibrated") << Mutation([](CADProject &p) {
        layer(p, "outline").setCalibrationPixels(0.0);
        p.layers().append(outlineLayer(QRectF(0, 0, 10, 10), kMillimetersPerPixel, {}, "outline_2"));
    }) << "Exactly one Board Outline CAD layer is required.";
    // The outline is the first layer of the fixture, so removeFirst takes away just that one.
    QTest::newRow("no outline") << Mutation([](CADProject &p) { p.layers().removeFirst(); })
                                << "Create one Board Outline CAD layer first.";
    QTest::newRow("outline type on a Crop layer")
        << Mutation([](CADProject &p) { layer(p, "outline").setLayerKind(QStringLiteral("CROP")); })
        << "Create one Board Outline CAD layer first.";
    QTest::newRow("outline uncalibrated")
        << Mutation([](CADProject &p) { layer(p, "outline").setCalibrationPixels(0.0); })
        << "Calibrate the Board Outline CAD layer first.";
    // The edit is made on a copy of the trace list and takes effect only through setTraces.
    QTest::newRow("outline point not finite") << Mutation([](CADProject &p) {
        QList<CADTrace> traces = layer(p, "outline").traces();
        traces[0].precise_points[2] = QPointF(kNaN, 5.0);
        layer(p, "outline").setTraces(traces);
    }) << "Board Outline has invalid coordinates.";
    // An unfinished trace does not count as accepted geometry, so the layer is present but has
    // nothing to measure.
    QTest::newRow("outline only unfinished") << Mutation([](CADProject &p) {
        QList<CADTrace> traces = layer(p, "outline").traces();
        traces[0].unfinished = true;
        layer(p, "outline").setTraces(traces);
    }) << "Board Outline needs accepted geometry with a non-zero size.";
    // The points span 100 pixels in x and none in y. A width alone is not enough; the height must
    // be non-zero too.
    QTest::newRow("outline on one line") << Mutation([](CADProject &p) {
        layer(p, "outline").setTraces({trace("line", {QPointF(0, 0), QPointF(50, 0), QPointF(100, 0)})});
    }) << "Board Outline needs accepted geometry with a non-zero size.";
    QTest::newRow("copper layer uncalibrated")
        << Mutation([](CADProject &p) { layer(p, "top").setCalibrationPixels(0.0); })
        << "Calibrate CAD layer 'top' first.";
    // Here top has 0.2 mm per pixel against the outline's 0.1, and bottom has no calibration at
    // all. Only the fault of top is reported.
    QTest::newRow("only the first failing layer") << Mutation([](CADProject &p) {
        layer(p, "top").setCalibrationMillimeters(200.0);
        layer(p, "bottom").setCalibrationPixels(0.0);
    }) << "CAD layer 'top' does not share the Board Outline calibration.";
    // A relative difference of 0.002 is refused, while calibrationWithinAMillionth accepts about
    // 0.000001, so the tolerance lies between the two.
    QTest::newRow("calibration 0.1 against 0.1002")
        << Mutation([](CADProject &p) { layer(p, "top").setCalibrationMillimeters(100.2); })
        << "CAD layer 'top' does not share the Board Outline calibration.";
    // The scale of bottom is unchanged here; being in a group while the outline is in none is
    // enough to get the calibration message.
    QTest::newRow("synchronized layer, unsynchronized outline")
        << Mutation([](CADProject &p) { layer(p, "bottom").setSynchronizationGroupId(QStringLiteral("g")); })
        << "CAD layer 'bottom' does not share the Board Outline calibration.";
    QTest::newRow("layer outside the outline's group") << Mutation([](CADProject &p) {
        for (ProjectImage &l : p.layers())
            l.setSynchronizationGroupId(QStringLiteral("g"));
        layer(p, "bottom").setSynchronizationGroupId(QStringLiteral("other"));
    }) << "CAD layer 'bottom' is outside the Board Outline synchronization group.";
    // All layers share one group, so the group check passes and the transform is looked at. Its
    // linear part is zero: it sends each point to (5, 5) and has no inverse.
    QTest::newRow("collapsing synchronization transform") << Mutation([](CADProject &p) {
        for (ProjectImage &l : p.layers())
            l.setSynchronizationGroupId(QStringLiteral("g"));
        layer(p, "top").setSynchronizationTransform(QTransform(0, 0, 0, 0, 5, 5));
    }) << "CAD layer 'top' has an invalid synchronization transform.";
}

void TestBoardviewSnapshot::failures() {
    QFETCH(Mutation, mutation);
    QFETCH(QString, message);
    CADProject project = board();
    mutation(project);
    // The old text has to be replaced by the exact message, which shows that the builder wrote the
    // error itself.
    QString error = QStringLiteral("stale");
    QVERIFY(!buildBoardSnapshot(project, &error));
    QCOMPARE(error, message);
}

void TestBoardviewSnapshot::calibrationWithinAMillionth() {
    CADProject project = board();
    // The outline gets 0.1000001 mm per pixel and the other layers keep 0.1, a difference that
    // must pass. On success the builder also clears the old error text.
    layer(project, "outline").setCalibrationMillimeters(100.0001);
    QString error = QStringLiteral("stale");
    QVERIFY2(buildBoardSnapshot(project, &error), qPrintable(error));
    QCOMPARE(error, QString());
}

void TestBoardviewSnapshot::layerContents() {
    CADProject project = board();
    ProjectImage &outline = layer(project, "outline");
    MechanicalHole hole;
    hole.id = QStringLiteral("npth");
    // Pixel 200 is 20 mm on the layer and 10 mm from the outline's corner, which is the centre
    // expected below.
    hole.center = QPointF(200, 200);
    hole.diameter_mm = 3.0;
    outline.setMechanicalHoles({hole});

    ProjectImage &top = layer(project, "top");
    CADTrace unfinished = trace("unfinished", {QPointF(100, 100), QPointF(200, 100)});
    unfinished.unfinished = true;
    // Only "kept" may survive: "single" has one point and therefore no segment, and the third is
    // marked unfinished.
    top.setTraces(
        {trace("kept", {QPointF(300, 300), QPointF(400, 300)}, 0.3), trace("single", {QPointF(300, 300)}), unfinished});
    CADVia via;
    via.id = QStringLiteral("via");
    via.inter_layer_link_id = QStringLiteral("link");
    via.center = QPoint(600, 300);
    // The half pixel tells the two centres apart: 600.5 gives 50.05 mm, while the integer centre
    // 600 would give 50.0 and fail the comparison below.
    via.precise_image_center = QPointF(600.5, 300.5);
    via.radius_px = 4.0;
    via.drill_diameter_mm = 0.3;
    top.setVias({via});
    CopperArea manual = makeRectangleCopperArea(QStringLiteral("manual"), QPoint(700, 400), QPoint(800, 500));
    // In board millimetres the area spans 60 to 70 by 30 to 40, and the void is the triangle (61,
    // 31), (65, 31), (65, 35).
    top.setCopperAreas({manual, copperVoid("void", {QPointF(710, 410), QPointF(750, 410), QPointF(750, 450)})});
    ComponentLibrary::ComponentInstance bare = component(QStringLiteral("u1"), QStringLiteral("top"), QPointF(20, 20));
    // A negative size stands for a body that cannot be drawn; it must cost the component its body
    // only.
    bare.definition_snapshot.footprint.body_size_mm = QSizeF(-1, -1);
    project.setComponentInstances({bare});

    QString error;
    const std::optional<BoardSnapshot> snapshot = buildBoardSnapshot(project, &error);
    QVERIFY2(snapshot, qPrintable(error));
    QCOMPARE(snapshot->sizeMm, QSizeF(100.0, 50.0));
    QCOMPARE(snapshot->layers.size(), 3);
    // The outline layer is listed with its trace; its hole only among the holes.
    const BoardLayer &outlineLayer = snapshot->layers.at(0);
    QCOMPARE(outlineLayer.id, QStringLiteral("outline"));
    QCOMPARE(outlineLayer.traces.size(), 1);
    QCOMPARE(snapshot->holes.size(), 1);
    QVERIFY(near(snapshot->holes.first().center, QPointF(10.0, 10.0)));
    QCOMPARE(snapshot->holes.first().diameterMm, 3.0);

    // From here on board is the layer of the snapshot and hides the fixture function of the same
    // name.
    const BoardLayer &board = *findBoardLayer(*snapshot, "top");
    QCOMPARE(board.type, QStringLiteral("COPPER"));
    QCOMPARE(board.side, QStringLiteral("TOP"));
    QCOMPARE(board.traces.size(), 1);
    QCOMPARE(board.traces.first().id, QStringLiteral("kept"));
    QVERIFY(near(board.traces.first().points.first(), QPointF(20.0, 20.0)));
    QCOMPARE(board.traces.first().widthMm, 0.3);
    QCOMPARE(board.vias.size(), 1);
    QCOMPARE(board.vias.first().linkId, QStringLiteral("link"));
    QVERIFY(near(board.vias.first().center, QPointF(50.05, 20.05)));
    // The radius of 4 pixels doubled is 8 pixels, or 0.8 mm. The drill is given in millimetres and
    // passes through unscaled.
    QCOMPARE(board.vias.first().diameterMm, 0.8);
    QCOMPARE(board.vias.first().drillMm, 0.3);
    // A void is never an area of its own; an area without rules pours its outline.
    QCOMPARE(board.copperAreas.size(), 1);
    QCOMPARE(board.copperAreas.first().id, QStringLiteral("manual"));
    QVERIFY(!board.copperAreas.first().unfilled);
    // The point (69, 39) lies in the copper near the far corner, and (64, 32) lies inside the
    // triangle of the void.
    QVERIFY(board.copperAreas.first().fillPath.contains(QPointF(69.0, 39.0)));
    QVERIFY(!board.copperAreas.first().fillPath.contains(QPointF(64.0, 32.0)));
    // A component without a body size keeps its pads.
    QCOMPARE(board.components.size(), 1);
    QVERIFY(board.components.first().body.isEmpty());
    QCOMPARE(board.components.first().pads.size(), 2);
    // The pad's id in the snapshot is composed from the component's id and the footprint pad's id,
    // so equal footprints on different components keep distinct pads.
    QCOMPARE(board.components.first().pads.first().id, makeComponentPadId("u1", "p1"));
    QCOMPARE(board.components.first().pads.first().ownerId, QStringLiteral("u1"));
    QCOMPARE(board.components.first().pads.first().pinNumber, QStringLiteral("1"));
}

// The same board drawn on a layer of half the resolution, synchronized onto the outline's frame, lands on the same
// millimetres as when every layer shares one calibration.
void TestBoardviewSnapshot::synchronizedAndUnsynchronizedBoardsAgree() {
    CADProject plain = board();
    layer(plain, "top").setTraces({trace("t", {QPointF(300, 200), QPointF(700, 450)})});
    CADPad pad;
    pad.id = QStringLiteral("pad");
    pad.rect = QRect(590, 290, 20, 20);
    layer(plain, "top").setPads({pad});

    // Copied after the trace and the pad are in place, so the two projects differ only in what is
    // changed from here on.
    CADProject synchronized = plain;
    for (ProjectImage &l : synchronized.layers())
        l.setSynchronizationGroupId(QStringLiteral("g"));
    ProjectImage &top = layer(synchronized, "top");
    top.setSynchronizationTransform(QTransform::fromScale(2.0, 2.0));
    // One pixel of top is now 0.2 mm and the transform doubles its coordinates onto the outline's
    // frame. Without a group this scale would be refused, as the failures table shows.
    top.setCalibrationMillimeters(200.0);
    top.setTraces({trace("t", {QPointF(150, 100), QPointF(350, 225)})});
    pad.rect = QRect(295, 145, 10, 10);
    top.setPads({pad});

    const std::optional<BoardSnapshot> a = buildBoardSnapshot(plain);
    const std::optional<BoardSnapshot> b = buildBoardSnapshot(synchronized);
    QVERIFY(a && b);
    QCOMPARE(a->sizeMm, b->sizeMm);
    const BoardLayer &la = *findBoardLayer(*a, "top");
    const BoardLayer &lb = *findBoardLayer(*b, "top");
    for (int i = 0; i < 2; ++i)
        QVERIFY(near(la.traces.first().points.at(i), lb.traces.first().points.at(i)));
    // Agreement alone could hide an error common to both boards, so the values are fixed too.
    // Pixel (700, 450) gives (60, 35); on the synchronized layer (350, 225) is first doubled to
    // the same pixel.
    QVERIFY(near(la.traces.first().points.at(1), QPointF(60.0, 35.0)));
    QVERIFY(near(centerOf(la.pads.first().polygon), centerOf(lb.pads.first().polygon)));
    // The pad starts at (590, 290) and is 20 pixels wide and high, so its centre is pixel (600,
    // 300), or (50, 20) mm.
    QVERIFY(near(centerOf(la.pads.first().polygon), QPointF(50.0, 20.0)));
}

// A placed part on the bottom is seen from the top: its footprint's y is mirrored, as everywhere else the
// placement is mapped.
void TestBoardviewSnapshot::componentPadsFollowTheBoardSide() {
    CADProject project = board();
    ComponentLibrary::ComponentInstance top = component("top_part", "top", QPointF(40.0, 30.0));
    top.rotation_degrees = 90.0;
    ComponentLibrary::ComponentInstance bottom =
        component("bottom_part", "bottom", QPointF(40.0, 30.0), ComponentLibrary::BoardSide::BOTTOM);
    // The pad is moved off both axes of the footprint, so that a missing mirror or rotation would
    // change where it lands.
    for (ComponentLibrary::ComponentInstance *instance : {&top, &bottom})
        instance->definition_snapshot.footprint.pads.first().center_mm = QPointF(-1.0, 0.5);
    project.setComponentInstances({top, bottom});
    const std::optional<BoardSnapshot> snapshot = buildBoardSnapshot(project);
    QVERIFY(snapshot);
    // Layer millimetres of the outline's origin (100, 100) px are (10, 10).
    const QPointF origin(10.0, 10.0);
    // The shared mapping function gives layer millimetres, so the origin is subtracted to compare
    // with the snapshot, whose zero is the outline's corner.
    for (const ComponentLibrary::ComponentInstance &instance : {top, bottom}) {
        const BoardComponent &placed = findBoardLayer(*snapshot, instance.layer_id)->components.first();
        const ComponentLibrary::FootprintPad &pad = instance.definition_snapshot.footprint.pads.first();
        QVERIFY(
            near(centerOf(placed.pads.first().polygon), mapFootprintPadCenterToBoard(instance, pad) - origin, 1e-3));
        QVERIFY(placed.body.size() >= 4);
    }
    const BoardComponent &flipped = findBoardLayer(*snapshot, "bottom")->components.first();
    // On the bottom y changes sign: (-1, 0.5) becomes (-1, -0.5), added to (40, 30) gives (39,
    // 29.5), and less the origin (29, 19.5).
    QVERIFY(near(centerOf(flipped.pads.first().polygon), QPointF(29.0, 19.5), 1e-3));
    const BoardComponent &turned = findBoardLayer(*snapshot, "top")->components.first();
    // On the top a quarter turn takes (-1, 0.5) to (-0.5, -1), so the pad lands on (39.5, 29),
    // less the origin (29.5, 19).
    QVERIFY(near(centerOf(turned.pads.first().polygon), QPointF(29.5, 19.0), 1e-3));
}

void TestBoardviewSnapshot::fillIssuesOfAnAreaErrorFirst() {
    const std::optional<BoardSnapshot> snapshot = buildBoardSnapshot(boardWithFillIssues());
    QVERIFY(snapshot);
    const QList<BoardIssue> &issues = snapshot->issues;
    // Issues follow the order of the areas, so the warning of the first area precedes the error of
    // the second. Within one area the error comes before its warnings.
    QCOMPARE(issues.size(), 3);
    QCOMPARE(issues.at(0).objectId, QStringLiteral("area_warns"));
    QVERIFY(!issues.at(0).isError);
    QVERIFY(issues.at(0).reason.endsWith("Missing contact: via:gone"));
    QCOMPARE(issues.at(0).hint, fillIssueHint("Missing contact:"));
    QCOMPARE(issues.at(1).objectId, QStringLiteral("area_fails"));
    QVERIFY(issues.at(1).isError);
    // The reason has an explanation for the user on its first line and the refill's own message on
    // the second; the hint is kept apart from both.
    QCOMPARE(issues.at(1).reason, QStringLiteral("Заливка разделилась на несвязанные части.\n"
                                                 "Copper area is split into disconnected islands: area_fails"));
    QCOMPARE(issues.at(1).hint,
             QStringLiteral("Исправьте узкий перешеек или разделите независимые участки на отдельные области."));
    QCOMPARE(issues.at(2).objectId, QStringLiteral("area_fails"));
    QVERIFY(!issues.at(2).isError);
    QVERIFY(issues.at(2).reason.endsWith("Missing contact: via:lost"));
    for (const BoardIssue &issue : issues) {
        QCOMPARE(issue.layerId, QStringLiteral("top"));
        QCOMPARE(issue.polygon.size(), 4);
    }
    // The polygon is in board millimetres as well: (40, 5) is pixel (500, 150) of the layer.
    QVERIFY(near(QPolygonF(issues.at(1).polygon).boundingRect().topLeft(), QPointF(40.0, 5.0)));

    // The failed plane is drawn as an outline only; the one that warns is poured.
    const BoardLayer &top = *findBoardLayer(*snapshot, "top");
    QCOMPARE(top.copperAreas.size(), 2);
    QVERIFY(!top.copperAreas.at(0).unfilled);
    QVERIFY(!top.copperAreas.at(0).fillPath.isEmpty());
    QVERIFY(top.copperAreas.at(1).unfilled);
    QVERIFY(top.copperAreas.at(1).fillPath.isEmpty());
}

void TestBoardviewSnapshot::failedVoidsMakeEveryVoidAnIssue() {
    CADProject project = board();
    ProjectImage &top = layer(project, "top");
    // The void "broken" has only two points and encloses nothing, while "fine" is a proper
    // triangle. The refill fails for the voids as a whole, so both are reported as errors with one
    // common reason that names "broken".
    top.setCopperAreas({plane("plane", QRect(150, 150, 300, 200)),
                        copperVoid("broken", {QPointF(200, 200), QPointF(220, 200)}),
                        copperVoid("fine", {QPointF(300, 200), QPointF(340, 200), QPointF(340, 240)})});
    const std::optional<BoardSnapshot> snapshot = buildBoardSnapshot(project);
    QVERIFY(snapshot);
    QCOMPARE(snapshot->issues.size(), 2);
    QCOMPARE(snapshot->issues.at(0).objectId, QStringLiteral("broken"));
    QCOMPARE(snapshot->issues.at(1).objectId, QStringLiteral("fine"));
    QCOMPARE(snapshot->issues.at(0).reason, snapshot->issues.at(1).reason);
    QVERIFY(snapshot->issues.at(0).reason.startsWith("Copper void: invalid geometry/layer: top / broken"));
    QVERIFY(snapshot->issues.at(0).isError && snapshot->issues.at(1).isError);
    const BoardLayer &board = *findBoardLayer(*snapshot, "top");
    QCOMPARE(board.copperAreas.size(), 1);
    // With its voids unusable the plane is not poured at all; it stays in the list as an outline
    // with an empty fill path.
    QVERIFY(board.copperAreas.first().unfilled);
    QVERIFY(board.copperAreas.first().fillPath.isEmpty());
}

void TestBoardviewSnapshot::buildLeavesTheProjectAsItWas() {
    CADProject project = boardWithFillIssues();
    QTemporaryDir dir;
    const QByteArray before = writtenBytes(project, dir.filePath("before.vlm"));
    // Guards the comparison below, which would also succeed if both writes had failed and returned
    // nothing.
    QVERIFY(!before.isEmpty());
    QVERIFY(buildBoardSnapshot(project));
    QCOMPARE(writtenBytes(project, dir.filePath("after.vlm")), before);
    // Nothing of the refill reached the project's own areas.
    for (const CopperArea &area : layer(project, "top").copperAreas())
        QVERIFY(!area.fill_valid && area.fill_path.isEmpty() && area.fill_warnings.isEmpty());
}

void TestBoardviewSnapshot::jobCopySharesNoPathWithTheProject() {
    // The GUI thread keeps painting the project while the copy is built on; a path shared between them would
    // have both threads write the bounds it caches. Copies of the probe are equal only while they share.
    CADProject project = boardWithFillIssues();
    QPainterPath probe(QPointF(0, 0));
    probe.lineTo(1, 0);
    probe.lineTo(1, 1);
    // lineTo ignores a point that is not finite, so the NaN is put in afterwards. NaN differs from
    // itself, so comparing element by element fails, and two paths are equal only when they hold
    // the same data.
    probe.setElementPositionAt(1, kNaN, 0);
    QList<CopperArea> areas = layer(project, "top").copperAreas();
    QVERIFY(!areas.isEmpty());
    areas[0].fill_path = probe;
    areas[0].precise_outline_path = probe;
    for (ProjectImage &image : project.layers()) {
        if (image.id() == QLatin1String("top"))
            image.setCopperAreas(areas);
    }
    BoardSnapshotJob job;
    std::optional<CopperArea> seen;
    // The builder is replaced by one that only keeps the first area of the project copy it is
    // given, so the test can look at what the job really works on.
    job.setBuilder([&seen](const CADProject &copy) {
        for (const ProjectImage &image : copy.layers()) {
            if (image.id() == QLatin1String("top"))
                seen = image.copperAreas().first();
        }
        return BoardSnapshotResult();
    });
    bool done = false;
    job.setFinishedCallback([&done](const BoardSnapshotResult &) { done = true; });
    job.request(project);
    // The wait runs the event loop, through which the job can report back. Once done is set the
    // builder has returned, and seen can be read.
    QVERIFY(QTest::qWaitFor([&] { return done; }, 10000));
    QVERIFY(seen);
    const CopperArea &own = layer(project, "top").copperAreas().first();
    QVERIFY(seen->fill_path != own.fill_path);
    QVERIFY(seen->precise_outline_path != own.precise_outline_path);
    // Equal element counts show that the paths differ because they were copied deeply, and not
    // because one arrived empty.
    QCOMPARE(seen->fill_path.elementCount(), own.fill_path.elementCount());
}

void TestBoardviewSnapshot::fillIssueHints_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("hint");
    QTest::newRow("missing contact")
        << "Объект контакта отсутствует / Missing contact: via:x"
        << "В «Контакты и зазоры» уберите отсутствующие связи; выберите существующий объект заново.";
    QTest::newRow("point contact") << "Касание в точке, нет медной перемычки / Point-only area contact: a"
                                   << "Сделайте перекрытие с ненулевой шириной или нарисуйте медную перемычку. Затем "
                                      "пересчитайте.";
    QTest::newRow("no area contact") << "Нет контакта между областями / No area contact: a"
                                     << "Проверьте стык выбранных областей. «Соединить» разрешает контакт, но не "
                                        "рисует перемычку через зазор.";
    QTest::newRow("no geometric contact") << "Нет контакта с заливкой / No geometric contact: VIA v"
                                          << "Покажите выбранную дорожку/площадку в «Контакты и зазоры» и проверьте "
                                             "фактическое касание заливки.";
    QTest::newRow("clearances") << "Copper clearances erase the area: a"
                                << "Проверьте размеры области и контакты с пересекающими её объектами. Не "
                                   "отключайте все зазоры; удаляйте область только если она лишняя.";
    QTest::newRow("islands") << "Copper area is split into disconnected islands: a"
                             << "Исправьте узкий перешеек или разделите независимые участки на отдельные области.";
    QTest::newRow("void splits") << "Copper void erases or splits a copper area: a"
                                 << "Исправьте узкий перешеек или разделите независимые участки на отдельные "
                                    "области.";
    // The message contains two known phrases. The hint follows the order of the hint table and not
    // the order in the text, so "Missing contact:" wins although it comes second.
    QTest::newRow("first row wins") << "No area contact: a; Missing contact: b"
                                    << "В «Контакты и зазоры» уберите отсутствующие связи; выберите существующий "
                                       "объект заново.";
    // Phrases are matched with their case, so the lower-case form finds no row and gets the
    // general hint, as does a message that contains none of them.
    QTest::newRow("case matters") << "missing contact: a"
                                  << "Откройте объект в CAD, проверьте его геометрию и правила контактов, затем "
                                     "пересчитайте.";
}

void TestBoardviewSnapshot::fillIssueHints() {
    QFETCH(QString, message);
    QFETCH(QString, hint);
    QCOMPARE(fillIssueHint(message), hint);
}

void TestBoardviewSnapshot::footprintPadShapes_data() {
    // The shape travels as an int and is cast back in the test. The two points of each row lie
    // close to the expected edge, one on either side.
    QTest::addColumn<int>("shape");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<double>("rotation");
    QTest::addColumn<QPointF>("inside");
    QTest::addColumn<QPointF>("outside");
    // A 2 x 1 mm pad centred on (5, 5).
    const int rect = int(ComponentLibrary::PadShape::RECTANGLE);
    const int rounded = int(ComponentLibrary::PadShape::ROUNDED_RECTANGLE);
    // The pad reaches from 4 to 6 in x and from 4.5 to 5.5 in y, so a point just inside the sharp
    // corner must belong to it.
    QTest::newRow("rectangle corner") << rect << 0.25 << 0.0 << QPointF(5.98, 5.48) << QPointF(6.05, 5.0);
    // For an ellipse over the full 2 x 1 box the outside point gives 0.9² + 0.9² = 1.62, well
    // above 1, although it lies inside the box.
    QTest::newRow("round") << int(ComponentLibrary::PadShape::ROUND) << 0.25 << 0.0 << QPointF(5.95, 5.0)
                           << QPointF(5.9, 5.45);
    // The ends are half circles of radius 0.5, the right one centred on (5.5, 5). The inside point
    // is about 0.49 from that centre and the outside point about 0.65.
    QTest::newRow("oval") << int(ComponentLibrary::PadShape::OVAL) << 0.25 << 0.0 << QPointF(5.7, 5.45)
                          << QPointF(5.97, 5.45);
    // A ratio past one half rounds no more than an oval.
    QTest::newRow("ratio clamped") << rounded << 0.9 << 0.0 << QPointF(5.7, 5.45) << QPointF(5.97, 5.45);
    // After a quarter turn the long side runs along y, so the two points swap their roles.
    QTest::newRow("turned a quarter") << rect << 0.25 << 90.0 << QPointF(5.0, 5.95) << QPointF(5.95, 5.0);
    // A rotation that is not a number counts as no rotation; the pad keeps its long side along x.
    QTest::newRow("rotation not a number") << rect << 0.25 << std::nan("") << QPointF(5.95, 5.0) << QPointF(5.0, 5.95);
}

void TestBoardviewSnapshot::footprintPadShapes() {
    QFETCH(int, shape);
    QFETCH(double, ratio);
    QFETCH(double, rotation);
    QFETCH(QPointF, inside);
    QFETCH(QPointF, outside);
    ComponentLibrary::FootprintPad pad = footprintPad("p", "1", QPointF(5, 5), QSizeF(2, 1));
    pad.shape = ComponentLibrary::PadShape(shape);
    pad.roundrect_radius_ratio = ratio;
    pad.rotation_degrees = rotation;
    const QPainterPath path = footprintPadPath(pad);
    QVERIFY(path.contains(inside));
    QVERIFY(!path.contains(outside));
}

// Records that cannot be drawn (points that are not numbers) are left out of the picture; the rest of the board is
// built, and texts such as ids are kept as they are.
void TestBoardviewSnapshot::brokenRecordsAreLeftOut() {
    CADProject project = board();
    ProjectImage &top = layer(project, "top");
    CADTrace broken = trace("<b>broken</b>", {QPointF(300, 300), QPointF(400, 300)});
    // One bad point is enough to drop the whole trace; it is not shortened to the points that
    // remain.
    broken.precise_points[1] = QPointF(std::numeric_limits<double>::infinity(), 300);
    top.setTraces({broken, trace("<i>fine</i>", {QPointF(300, 320), QPointF(400, 320)})});
    CADVia via;
    via.id = QStringLiteral("via");
    via.precise_image_center = QPointF(kNaN, 1.0);
    top.setVias({via});
    // The position is what cannot be used here. The component still appears in its layer, but
    // without a body and without pads, since neither can be placed.
    ComponentLibrary::ComponentInstance part = component("part", "top", QPointF(kNaN, 10.0));
    project.setComponentInstances({part});
    // A layer with nothing on it must still be listed in the snapshot.
    ProjectImage empty = copperLayer(QStringLiteral("empty"), QStringLiteral("INNER"));
    project.layers().append(empty);

    const std::optional<BoardSnapshot> snapshot = buildBoardSnapshot(project);
    QVERIFY(snapshot);
    const BoardLayer &board = *findBoardLayer(*snapshot, "top");
    QCOMPARE(board.traces.size(), 1);
    QCOMPARE(board.traces.first().id, QStringLiteral("<i>fine</i>"));
    QVERIFY(board.vias.isEmpty());
    QCOMPARE(board.components.size(), 1);
    QVERIFY(board.components.first().body.isEmpty());
    QVERIFY(board.components.first().pads.isEmpty());
    QVERIFY(findBoardLayer(*snapshot, "empty"));
}

// The snapshot, job and path code tested here needs no widgets, so a core application is enough;
// it still supplies the event loop that the job test waits on.
QTEST_GUILESS_MAIN(TestBoardviewSnapshot)
#include "test_boardview_snapshot.moc"
