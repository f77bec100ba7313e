#include "outlinefixtures.h"

#include "boardoutlineproposal.h"
#include "cadproject.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace Gerber;
using namespace outlinefixtures;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A 1001 x 801 pixel Crop at 0.1 mm per pixel in the synchronization group "group_1".
ProjectImage crop(const QString &id = QStringLiteral("layer_2")) {
    ProjectImage layer;
    layer.setId(id);
    layer.setName(QStringLiteral("Crop"));
    layer.setLayerKind(QStringLiteral("CROP"));
    layer.setImageWidth(1001);
    layer.setImageHeight(801);
    layer.setCalibrationPixels(1000.0);
    layer.setCalibrationMillimeters(100.0);
    layer.setSynchronizationGroupId(QStringLiteral("group_1"));
    layer.setSynchronizationReferenceLayerId(QStringLiteral("layer_2"));
    layer.setSourceImageId(QStringLiteral("image_1"));
    layer.setProcessingSourceLayerId(QStringLiteral("layer_1"));
    layer.setOriginalFilename(QStringLiteral("board.jpg"));
    layer.setImageData(QByteArrayLiteral("photo bytes"));
    return layer;
}

QRectF boundsOf(const ProjectImage &layer) {
    return QRectF(0.0, 0.0, layer.imageWidth() - 1, layer.imageHeight() - 1);
}

CADProject projectWithTwoCrops() {
    CADProject project;
    ProjectImage second = crop(QStringLiteral("layer_3"));
    second.setSynchronizationTransform(QTransform::fromTranslate(5.0, 7.0));
    project.layers() = {crop(), second};
    return project;
}

BoardOutlineProposal validProposal(const ProjectImage &source, double inset = 1.0) {
    return proposeBoardOutline(source, inset, boundsOf(source));
}

QList<QPoint> rectanglePoints(int left, int top, int right, int bottom) {
    return {QPoint(left, top), QPoint(right, top), QPoint(right, bottom), QPoint(left, bottom), QPoint(left, top)};
}

} // namespace

class TestBoardOutlineProposal : public QObject {
    Q_OBJECT

private slots:
    void proposal_data();
    void proposal();
    void proposalRefusals_data();
    void proposalRefusals();
    void creation();
    void creationRefusals_data();
    void creationRefusals();
    void creationTakesTheFirstFreeId();
    void creationFromCadLayerKeepsItsCrop();
    void rebuildKeepsCutouts();
    void rebuildWithoutTraces();
    void rebuildRefusals_data();
    void rebuildRefusals();
    void previewImage();
};

void TestBoardOutlineProposal::proposal_data() {
    QTest::addColumn<double>("inset");
    QTest::addColumn<QList<QPoint>>("points");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::newRow("no inset") << 0.0 << rectanglePoints(0, 0, 1000, 800) << 100.0 << 80.0;
    QTest::newRow("1 mm") << 1.0 << rectanglePoints(10, 10, 990, 790) << 98.0 << 78.0;
    // 0.25 mm is 2.5 pixels: rounded half away from zero on both sides.
    QTest::newRow("half pixel") << 0.25 << rectanglePoints(3, 3, 998, 798) << 99.5 << 79.5;
}

void TestBoardOutlineProposal::proposal() {
    QFETCH(double, inset);
    QFETCH(QList<QPoint>, points);
    QFETCH(double, width);
    QFETCH(double, height);
    const BoardOutlineProposal result = proposeBoardOutline(crop(), inset, boundsOf(crop()));
    QVERIFY2(result.isValid(), qPrintable(result.error));
    QCOMPARE(result.points, points);
    QCOMPARE(result.insetMillimeters, inset);
    QVERIFY(std::abs(result.widthMillimeters - width) < 1e-9);
    QVERIFY(std::abs(result.heightMillimeters - height) < 1e-9);
    QCOMPARE(QString::number(result.widthMillimeters, 'f', 3) + " x " +
                 QString::number(result.heightMillimeters, 'f', 3),
             QString::number(width, 'f', 3) + " x " + QString::number(height, 'f', 3));
}

void TestBoardOutlineProposal::proposalRefusals_data() {
    QTest::addColumn<ProjectImage>("source");
    QTest::addColumn<double>("inset");
    QTest::addColumn<QRectF>("bounds");
    QTest::addColumn<QString>("error");
    ProjectImage workingCopy = crop();
    workingCopy.setLayerKind(QStringLiteral("WORKING_COPY"));
    ProjectImage uncalibrated = crop();
    uncalibrated.setCalibrationPixels(0.0);
    ProjectImage narrow = crop();
    narrow.setImageWidth(1);
    const QRectF bounds = boundsOf(crop());
    QTest::newRow("working copy") << workingCopy << 0.0 << bounds
                                  << "The automatic Board Outline source must be a Crop or CAD layer.";
    // The calibration is checked before the bounds.
    QTest::newRow("uncalibrated") << uncalibrated << 0.0 << QRectF() << "Calibrate the synchronized Crop group first.";
    QTest::newRow("one pixel wide") << narrow << 0.0 << bounds << "The Crop canvas has no usable width or height.";
    QTest::newRow("negative inset") << crop() << -0.1 << bounds << "The Board Outline inset must be zero or positive.";
    QTest::newRow("NaN inset") << crop() << kNaN << bounds << "The Board Outline inset must be zero or positive.";
    QTest::newRow("empty bounds") << crop() << 0.0 << QRectF(0, 0, 0, 10) << "Invalid photo bounds or calibration.";
    QTest::newRow("far bounds") << crop() << 0.0 << QRectF(0, 0, 2e8, 10) << "Invalid photo bounds or calibration.";
    QTest::newRow("inset to the middle") << crop() << 40.0 << bounds
                                         << "The inset leaves a Board Outline with zero width or height.";
    QTest::newRow("huge inset") << crop() << 1000.0 << bounds
                                << "The inset leaves a Board Outline with zero width or height.";
}

void TestBoardOutlineProposal::proposalRefusals() {
    QFETCH(ProjectImage, source);
    QFETCH(double, inset);
    QFETCH(QRectF, bounds);
    QFETCH(QString, error);
    const BoardOutlineProposal result = proposeBoardOutline(source, inset, bounds);
    QCOMPARE(result.error, error);
    QVERIFY(!result.isValid());
    QVERIFY(result.points.isEmpty());
}

void TestBoardOutlineProposal::creation() {
    CADProject project = projectWithTwoCrops();
    ProjectImage &source = project.layers()[0];
    source.setControlPoint(QPoint(3, 4));
    source.setCanvasRotationDegrees(90);
    source.setMirroredHorizontally(true);
    QVERIFY(source.setDirectionalCalibration(0.1, QTransform(1.02, 0.0, 0.0, 0.98, 0.0, 0.0)));
    const BoardOutlineProposal proposal = validProposal(source);
    QString error = QStringLiteral("stale");
    // The source is a record of the list that grows: everything is read from it before the append.
    const QString id = createBoardOutlineLayer(project, project.layers().at(0), proposal, &error);
    QCOMPARE(error, QString());
    QCOMPARE(id, QStringLiteral("cad_board_outline_1"));
    QCOMPARE(project.layers().size(), qsizetype(3));
    const ProjectImage &layer = project.layers().last();
    const ProjectImage &from = project.layers().first();
    QCOMPARE(layer.id(), id);
    QCOMPARE(layer.name(), QStringLiteral("Board Outline"));
    QCOMPARE(layer.layerKind(), QStringLiteral("CAD"));
    QCOMPARE(layer.gerberLayerType(), QStringLiteral("BOARD_OUTLINE"));
    QCOMPARE(layer.gerberLayerSide(), QStringLiteral("BOARD"));
    QCOMPARE(layer.color(), QStringLiteral("#ffff00"));
    QCOMPARE(layer.slot(), QStringLiteral("BOARD"));
    QCOMPARE(layer.content(), QStringLiteral("CAD_DRAWING"));
    QCOMPARE(layer.sourceImageId(), QStringLiteral("image_1"));
    QCOMPARE(layer.processingSourceLayerId(), QStringLiteral("layer_2"));
    QCOMPARE(layer.originalFilename(), QStringLiteral("board.jpg"));
    QVERIFY(layer.imageData().isEmpty());
    QCOMPARE(QSize(layer.imageWidth(), layer.imageHeight()), QSize(1001, 801));
    QCOMPARE(layer.canvasRotationDegrees(), 90);
    QVERIFY(layer.isMirroredHorizontally());
    QCOMPARE(layer.controlPoint(), QPoint(3, 4));
    QCOMPARE(layer.synchronizationGroupId(), QStringLiteral("group_1"));
    QCOMPARE(layer.synchronizationReferenceLayerId(), QStringLiteral("layer_2"));
    QCOMPARE(layer.millimetersPerPixel(), from.millimetersPerPixel());
    QCOMPARE(layer.directionalCalibrationTransform(), from.directionalCalibrationTransform());
    // Same pixels, same millimetres: the proposal is valid in the new layer.
    QCOMPARE(layer.mapPixelToMillimeters(QPointF(990, 790)), from.mapPixelToMillimeters(QPointF(990, 790)));
    QCOMPARE(layer.traces().size(), qsizetype(1));
    const CADTrace &trace = layer.traces().first();
    QCOMPARE(trace.id, QStringLiteral("board_outline_1"));
    QCOMPARE(trace.points, proposal.points);
    QCOMPARE(trace.width_mm, 0.1);
    QCOMPARE(trace.status, QStringLiteral("Automatic"));
    QCOMPARE(trace.comment, QStringLiteral("Generated from synchronized Crop; inset 1.000 mm"));
    QVERIFY(!trace.unfinished);
    QVERIFY(hasBoardOutlineLayer(project));
}

void TestBoardOutlineProposal::creationRefusals_data() {
    QTest::addColumn<CADProject>("project");
    QTest::addColumn<BoardOutlineProposal>("proposal");
    QTest::addColumn<QString>("error");
    const CADProject two = projectWithTwoCrops();
    BoardOutlineProposal refused = proposeBoardOutline(crop(), 40.0, boundsOf(crop()));
    BoardOutlineProposal silent = validProposal(crop());
    silent.points.removeLast();
    QTest::newRow("refused proposal") << two << refused
                                      << "The inset leaves a Board Outline with zero width or height.";
    QTest::newRow("invalid proposal without reason") << two << silent << "The proposed Board Outline is invalid.";
    CADProject alone;
    alone.layers() = {crop()};
    QTest::newRow("one Crop in the group")
        << alone << validProposal(crop()) << "Synchronize at least two Crop or CAD layers first.";
    CADProject withOutline = two;
    ProjectImage outline = boardOutlineLayer();
    outline.setGerberLayerType(QStringLiteral(" board_outline "));
    withOutline.layers().append(outline);
    QTest::newRow("second outline") << withOutline << validProposal(crop())
                                    << "The project already contains a Board Outline layer.";
}

void TestBoardOutlineProposal::creationRefusals() {
    QFETCH(CADProject, project);
    QFETCH(BoardOutlineProposal, proposal);
    QFETCH(QString, error);
    const qsizetype before = project.layers().size();
    QString reason;
    QCOMPARE(createBoardOutlineLayer(project, crop(), proposal, &reason), QString());
    QCOMPARE(reason, error);
    QCOMPARE(project.layers().size(), before);
}

void TestBoardOutlineProposal::creationTakesTheFirstFreeId() {
    CADProject project = projectWithTwoCrops();
    for (int number : {1, 2}) {
        ProjectImage other = crop(QStringLiteral("cad_board_outline_%1").arg(number));
        other.setSynchronizationGroupId(QString());
        project.layers().append(other);
    }
    QVERIFY(!hasBoardOutlineLayer(project));
    QCOMPARE(countSynchronizedLayers(project, QStringLiteral("group_1"), QStringLiteral("CROP")), 2);
    QCOMPARE(countSynchronizedLayers(project, QString(), QStringLiteral("CROP")), 0);
    QCOMPARE(createBoardOutlineLayer(project, crop(), validProposal(crop())), QStringLiteral("cad_board_outline_3"));
}

void TestBoardOutlineProposal::creationFromCadLayerKeepsItsCrop() {
    CADProject project;
    ProjectImage top = crop(QStringLiteral("cad_layer_3"));
    top.setLayerKind(QStringLiteral("CAD"));
    top.setProcessingSourceLayerId(QStringLiteral("layer_2"));
    ProjectImage bottom = top;
    bottom.setId(QStringLiteral("cad_layer_4"));
    project.layers() = {top, bottom};
    const QString id = createBoardOutlineLayer(project, top, validProposal(top));
    QCOMPARE(project.findLayer(id)->processingSourceLayerId(), QStringLiteral("layer_2"));
}

void TestBoardOutlineProposal::rebuildKeepsCutouts() {
    ProjectImage layer = layerWithOutline(QRectF(100, 100, 800, 600), {QRectF(300, 300, 50, 50)});
    QList<CADTrace> traces = layer.traces();
    // A rounded outer perimeter after the cutout in the list: the largest trace is found wherever it is.
    QList<OutlineControl> rounded = rectangle(QRectF(100, 100, 800, 600));
    rounded[0].style = QStringLiteral("ROUND");
    rounded[0].size_mm = 5.0;
    CADTrace outer = outlineTrace(layer, QStringLiteral("board_outline_1"), rounded);
    outer.width_mm = 0.2;
    outer.comment = QStringLiteral("hand made");
    traces = {traces.at(1), outer};
    layer.setTraces(traces);
    layer.setMechanicalHoles({MechanicalHole{QStringLiteral("npth_1"), QPointF(500, 500), 3.0}});

    const ProjectImage source = [] {
        ProjectImage s = crop();
        s.setImageWidth(2000);
        s.setImageHeight(1500);
        return s;
    }();
    const BoardOutlineProposal proposal = proposeBoardOutline(source, 1.0, QRectF(0, 0, 1200, 1000));
    QString error;
    QVERIFY2(rebuildOuterPerimeter(layer, proposal, &error), qPrintable(error));
    QCOMPARE(layer.traces().size(), qsizetype(2));
    QCOMPARE(layer.traces().at(0), traces.at(0));
    const CADTrace &rebuilt = layer.traces().at(1);
    QCOMPARE(rebuilt.id, QStringLiteral("board_outline_1"));
    QCOMPARE(rebuilt.width_mm, 0.2);
    QCOMPARE(rebuilt.comment, QStringLiteral("hand made"));
    QCOMPARE(rebuilt.status, QStringLiteral("Manual"));
    QCOMPARE(rebuilt.points, rectanglePoints(10, 10, 1190, 990));
    QVERIFY(rebuilt.precise_points.isEmpty());
    QVERIFY(rebuilt.outline_controls.isEmpty());
    QCOMPARE(layer.mechanicalHoles().size(), qsizetype(1));
}

void TestBoardOutlineProposal::rebuildWithoutTraces() {
    ProjectImage layer = boardOutlineLayer();
    QVERIFY(rebuildOuterPerimeter(layer, validProposal(crop())));
    QCOMPARE(layer.traces().size(), qsizetype(1));
    QCOMPARE(layer.traces().first().id, QStringLiteral("board_outline_1"));
    QCOMPARE(layer.traces().first().width_mm, 0.1);
    QCOMPARE(layer.traces().first().comment, QString());
}

void TestBoardOutlineProposal::rebuildRefusals_data() {
    QTest::addColumn<ProjectImage>("layer");
    QTest::addColumn<BoardOutlineProposal>("proposal");
    QTest::addColumn<QString>("error");
    const ProjectImage base = layerWithOutline(QRectF(100, 100, 800, 600), {QRectF(300, 300, 50, 50)});
    // (10, 10)-(990, 790) in the 1001 x 801 Crop.
    const BoardOutlineProposal proposal = validProposal(crop());
    const QString unlocked = QStringLiteral("Select an unlocked Board Outline with a valid proposal.");
    ProjectImage locked = base;
    locked.setLocked(true);
    ProjectImage copper = base;
    copper.setGerberLayerType(QStringLiteral("COPPER"));
    QTest::newRow("locked") << locked << proposal << unlocked;
    QTest::newRow("not an outline") << copper << proposal << unlocked;
    QTest::newRow("invalid proposal") << base << proposeBoardOutline(crop(), 40.0, boundsOf(crop())) << unlocked;

    const QString open = QStringLiteral("Finish or remove open outline traces before rebuilding the perimeter.");
    ProjectImage openTrace = base;
    CADTrace line;
    line.id = QStringLiteral("line");
    line.points = {QPoint(0, 0), QPoint(10, 0), QPoint(10, 10), QPoint(0, 11)};
    openTrace.setTraces({line});
    QTest::newRow("only trace open") << openTrace << proposal << open;
    ProjectImage unfinished = base;
    QList<CADTrace> traces = unfinished.traces();
    traces[1].unfinished = true;
    unfinished.setTraces(traces);
    QTest::newRow("unfinished cutout") << unfinished << proposal << open;
    ProjectImage flat = base;
    CADTrace degenerate;
    degenerate.id = QStringLiteral("flat");
    degenerate.points = {QPoint(0, 0), QPoint(10, 0), QPoint(20, 0), QPoint(0, 0)};
    flat.setTraces({degenerate});
    QTest::newRow("zero area") << flat << proposal << "The current perimeter has zero area.";
    // The cutout touches the new perimeter: (300..350) against a rectangle whose top is 300.
    const QString cutout = QStringLiteral("The new perimeter would intersect or exclude an internal cutout.");
    ProjectImage source = crop();
    source.setImageWidth(3000);
    source.setImageHeight(3000);
    QTest::newRow("cutout on the new edge")
        << base << proposeBoardOutline(source, 0.0, QRectF(0, 300, 1200, 700)) << cutout;
    QTest::newRow("cutout outside") << base << proposeBoardOutline(source, 0.0, QRectF(0, 0, 200, 200)) << cutout;
}

void TestBoardOutlineProposal::rebuildRefusals() {
    QFETCH(ProjectImage, layer);
    QFETCH(BoardOutlineProposal, proposal);
    QFETCH(QString, error);
    const QList<CADTrace> before = layer.traces();
    QString reason;
    QVERIFY(!rebuildOuterPerimeter(layer, proposal, &reason));
    QCOMPARE(reason, error);
    QCOMPARE(layer.traces(), before);
}

void TestBoardOutlineProposal::previewImage() {
    ProjectImage source = layerWithOutline(QRectF(200, 200, 600, 400));
    const BoardOutlineProposal proposal = proposeBoardOutline(source, 0.0, QRectF(0, 0, 1000, 800));
    BoardOutlineProposalScene scene;
    scene.source = &source;
    scene.photo = QImage(10, 8, QImage::Format_RGB32);
    scene.photo.fill(QColor(200, 0, 0));
    scene.photoSize = QSize(1000, 800);
    scene.bounds = QRectF(0, 0, 1000, 800);
    const QImage image = renderBoardOutlineProposal(scene, proposal);
    QCOMPARE(image.size(), QSize(720, 420));
    // Scale 0.5 about the centre: layer (0, 0) at (110, 10), (1000, 800) at (610, 410).
    QCOMPARE(image.pixelColor(50, 200), QColor(QStringLiteral("#202830")));
    QCOMPARE(image.pixelColor(360, 150), QColor(200, 0, 0));
    QCOMPARE(image.pixelColor(110, 210).name(), QStringLiteral("#ffff00"));
    const QColor cyan = image.pixelColor(210, 210);
    QVERIFY2(cyan.green() > 150 && cyan.blue() > 150 && cyan.red() < 100, qPrintable(cyan.name()));
}

QTEST_GUILESS_MAIN(TestBoardOutlineProposal)
#include "tst_boardoutlineproposal.moc"
