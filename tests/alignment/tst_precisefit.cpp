#include "imagecanvastransform.h"
#include "precisefit.h"
#include "projectimage.h"

#include <QTest>

#include <cmath>

namespace {

const QString kGroup = QStringLiteral("sync_group_1");

ProjectImage layer(const QString &id, const QString &kind, const QString &group = QString(),
                   const QString &master = QString(), const QTransform &transform = QTransform()) {
    ProjectImage l;
    l.setId(id);
    l.setName(id);
    l.setLayerKind(kind);
    l.setImageWidth(200);
    l.setImageHeight(100);
    l.setSynchronizationGroupId(group);
    l.setSynchronizationReferenceLayerId(master);
    l.setSynchronizationTransform(transform);
    return l;
}

ProjectImage drawing(const QString &id, const QString &crop, const ProjectImage &source) {
    ProjectImage l = source;
    l.setId(id);
    l.setName(id);
    l.setLayerKind(QStringLiteral("CAD"));
    l.setProcessingSourceLayerId(crop);
    l.setImageData(QByteArray());
    return l;
}

// n VIAs of radius 2 on a row at y 50, the last one at x 190 (10 px from the right edge of a 200 px canvas).
QList<CADVia> viaRow(int n) {
    QList<CADVia> vias;
    for (int i = 0; i < n; ++i) {
        CADVia via;
        via.id = QStringLiteral("v%1").arg(i);
        via.center = QPoint(10 + (180 * i) / (n - 1), 50);
        via.radius_px = 2.0;
        vias.append(via);
    }
    return vias;
}

bool near(const QPointF &a, const QPointF &b) {
    return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9;
}

PreciseFitSession sessionFor(const QList<ProjectImage> &layers, bool referenceMode, const QString &reference,
                             const QString &fitted) {
    PreciseFitSession session;
    session.referenceMode = referenceMode;
    session.referenceLayerId = reference;
    session.fittedLayerId = fitted;
    session.movingLayerIds = preciseFitMovingLayerIds(layers, fitted);
    session.fittedImageSize = QSize(200, 100);
    session.backups = backupPreciseFitLayers(layers, session.movingLayerIds);
    return session;
}

PreciseFitValues angle(double degrees, int anchor = 2) {
    PreciseFitValues values;
    values.angleDegrees = degrees;
    values.pivotAnchor = anchor;
    return values;
}

} // namespace

class TestPreciseFit : public QObject {
    Q_OBJECT

private slots:
    void choice_data();
    void choice();
    void movingLayersAndPicture();
    void stepsStartFromTheBackup();
    void oneObjectOutsideBlocks();
    void referenceWithoutCadOrInverse();
    void localModeMovesCropAndDrawing();
    void restoreGivesBackEverything();
};

void TestPreciseFit::choice_data() {
    QTest::addColumn<QList<ProjectImage>>("layers");
    QTest::addColumn<QString>("active");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QStringList>("candidates");
    QTest::addColumn<bool>("fromGroup");

    const QString wc = QStringLiteral("WORKING_COPY");
    const QString crop = QStringLiteral("CROP");
    QTest::newRow("member working copy finds its MASTER")
        << QList<ProjectImage>{layer("w1", wc, kGroup, "w0"), layer("w0", wc, kGroup, "w0")} << "w1" << true << "w0"
        << QStringList{"w1"} << true;
    QTest::newRow("MASTER working copy fits locally")
        << QList<ProjectImage>{layer("w0", wc, kGroup, "w0"), layer("w1", wc, kGroup, "w0")} << "w0" << true << "w0"
        << QStringList() << false;
    QTest::newRow("unsynchronized Crop fits locally")
        << QList<ProjectImage>{layer("c", crop), layer("d", crop)} << "c" << true << "c" << QStringList() << false;
    ProjectImage hidden = layer("c9", crop, kGroup, "c0");
    hidden.setVisible(false);
    QTest::newRow("MASTER Crop offers the visible members")
        << QList<ProjectImage>{layer("c1", crop, kGroup, "c0"),
                               layer("c0", crop, kGroup, "c0"),
                               hidden,
                               layer("x", crop, "sync_group_2", "x"),
                               layer("c2", crop, kGroup, "c0"),
                               layer("c3", crop, kGroup, "c0")}
        << "c0" << true << "c0" << QStringList{"c1", "c2", "c3"} << false;
    // A CAD layer drawn on the MASTER Crop stands for it.
    const ProjectImage master = layer("c0", crop, kGroup, "c0");
    QTest::newRow("CAD member finds the drawing of the MASTER")
        << QList<ProjectImage>{master, drawing("d1", "c1", layer("c1", crop, kGroup, "c0")),
                               drawing("d0", "c0", master)}
        << "d1" << true << "d0" << QStringList{"d1"} << true;
    QTest::newRow("an id that is not a derived layer")
        << QList<ProjectImage>{layer("c", crop)} << "zz" << false << QString() << QStringList() << false;
}

void TestPreciseFit::choice() {
    QFETCH(QList<ProjectImage>, layers);
    QFETCH(QString, active);
    QFETCH(bool, ok);
    QFETCH(QString, reference);
    QFETCH(QStringList, candidates);
    QFETCH(bool, fromGroup);
    const PreciseFitChoice choice = choosePreciseFitLayers(layers, active);
    QCOMPARE(choice.ok, ok);
    if (!ok)
        return;
    QCOMPARE(choice.referenceLayerId, reference);
    QCOMPARE(choice.candidateLayerIds, candidates);
    QCOMPARE(choice.referenceFromGroup, fromGroup);
    QCOMPARE(choice.referenceMode(), !candidates.isEmpty());
}

void TestPreciseFit::movingLayersAndPicture() {
    ProjectImage crop = layer("c", "CROP");
    crop.setImageData("crop bytes");
    const QList<ProjectImage> layers = {crop, drawing("d1", "c", crop), layer("x", "CAD"), drawing("d2", "c", crop)};
    QCOMPARE(preciseFitMovingLayerIds(layers, "c"), QStringList({"c", "d1", "d2"}));
    QCOMPARE(preciseFitMovingLayerIds(layers, "d1"), QStringList({"d1"}));
    QCOMPARE(preciseFitPictureBytes(layers, "d1"), QByteArray("crop bytes"));
    QVERIFY(preciseFitPictureBytes(layers, "x").isEmpty());
}

void TestPreciseFit::stepsStartFromTheBackup() {
    const QTransform backup = QTransform::fromTranslate(7, -3) * QTransform::fromScale(1.5, 1.5);
    ProjectImage crop = layer("c", "CROP", kGroup, "m", backup);
    QList<ProjectImage> layers = {layer("m", "CROP", kGroup, "m"), crop, drawing("d", "c", crop)};
    const PreciseFitSession session = sessionFor(layers, true, "m", "c");

    // Two presses of +0.1°: the previews see 0.1 and then 0.2, each from the backup.
    applyPreciseFitPreview(layers, session, angle(0.1, 0));
    const PreciseFitPreview preview = applyPreciseFitPreview(layers, session, angle(0.2, 0));

    // The backed-up transform followed by one turn of 0.2° about the mapped pivot (the top-left corner).
    const QPointF pivot = backup.map(QPointF(0, 0));
    QTransform turn;
    turn.rotate(0.2);
    const QTransform expected = backup * QTransform::fromTranslate(-pivot.x(), -pivot.y()) * turn *
                                QTransform::fromTranslate(pivot.x(), pivot.y());
    for (const QPointF &p : {QPointF(0, 0), QPointF(200, 0), QPointF(37, 91)}) {
        QVERIFY(near(layers[1].synchronizationTransform().map(p), expected.map(p)));
        QVERIFY(near(layers[2].synchronizationTransform().map(p), expected.map(p)));
    }
    QVERIFY(preview.ok);
    QVERIFY(preview.overlayValid);
    QCOMPARE(preview.pivot, QPointF(0, 0));
    QVERIFY(near(preview.overlayTransform.map(QPointF(37, 91)), expected.map(QPointF(37, 91))));
}

void TestPreciseFit::oneObjectOutsideBlocks() {
    ProjectImage crop = layer("c", "CROP", kGroup, "m");
    ProjectImage cad = drawing("d", "c", crop);
    cad.setVias(viaRow(40));
    QList<ProjectImage> layers = {layer("m", "CROP", kGroup, "m"), crop, cad};
    const PreciseFitSession session = sessionFor(layers, true, "m", "c");

    PreciseFitValues values;
    values.translationX = 7.0; // the last VIA's right edge at 199: inside
    PreciseFitPreview preview = applyPreciseFitPreview(layers, session, values);
    QVERIFY(preview.ok);
    QCOMPARE(preview.objectCount, 40);
    QCOMPARE(preview.outsideCount, 0);

    values.translationX = 9.0; // right edge at 201, more than 0.51 px beyond the 200 px canvas
    preview = applyPreciseFitPreview(layers, session, values);
    QVERIFY(!preview.ok);
    QCOMPARE(preview.objectCount, 40);
    QCOMPARE(preview.outsideCount, 1);
}

void TestPreciseFit::referenceWithoutCadOrInverse() {
    QList<ProjectImage> layers = {layer("m", "CROP", kGroup, "m"), layer("c", "CROP", kGroup, "m")};
    PreciseFitSession session = sessionFor(layers, true, "m", "c");
    PreciseFitPreview preview = applyPreciseFitPreview(layers, session, angle(30.0));
    QVERIFY(preview.ok);
    QCOMPARE(preview.objectCount, 0);

    layers[0].setSynchronizationTransform(QTransform(0, 0, 0, 0, 0, 0));
    preview = applyPreciseFitPreview(layers, session, angle(30.0));
    QVERIFY(!preview.ok);
    QVERIFY(!preview.overlayValid);
    QCOMPARE(preview.outsideCount, 0);
}

void TestPreciseFit::localModeMovesCropAndDrawing() {
    // A 200 x 100 picture turned a quarter: its canvas is 100 x 200. A VIA near the bottom of the picture lands
    // near the left edge of the turned canvas.
    ProjectImage crop = layer("c", "CROP");
    crop.setCanvasRotationDegrees(90);
    ProjectImage cad = drawing("d", "c", crop);
    CADVia via;
    via.center = QPoint(100, 95);
    via.radius_px = 2.0;
    cad.setVias({via});
    QList<ProjectImage> layers = {crop, cad};
    const PreciseFitSession session = sessionFor(layers, false, "c", "c");

    PreciseFitValues values;
    values.scalePercent = 1000.0;
    values.angleDegrees = -12.5;
    values.translationX = 3.0;
    values.translationY = -4.0;
    values.pivotAnchor = 4;
    applyPreciseFitPreview(layers, session, values);
    for (const ProjectImage &l : layers) {
        QCOMPARE(l.canvasFineScale(), 10.0);
        QCOMPARE(l.canvasFineRotationDegrees(), -12.5);
        QCOMPARE(l.canvasFineTranslationX(), 3.0);
        QCOMPARE(l.canvasFineTranslationY(), -4.0);
        QCOMPARE(l.rotationPivotAnchor(), 4);
    }

    // Only the CAD layer is checked, against the turned canvas: the VIA at x 3..7 is inside after a shift of -2,
    // outside after -5.
    values = PreciseFitValues();
    values.translationX = -2.0;
    PreciseFitPreview preview = applyPreciseFitPreview(layers, session, values);
    QVERIFY(preview.ok);
    QCOMPARE(preview.objectCount, 1);
    values.translationX = -5.0;
    preview = applyPreciseFitPreview(layers, session, values);
    QVERIFY(!preview.ok);
    QCOMPARE(preview.outsideCount, 1);
    QVERIFY(!preview.overlayValid);
}

void TestPreciseFit::restoreGivesBackEverything() {
    ProjectImage crop = layer("c", "CROP", kGroup, "m", QTransform(0.98, 0.01, -0.01, 0.98, 4.25, -1.5));
    crop.setCanvasFineRotationDegrees(1.25);
    crop.setCanvasFineScale(0.75);
    crop.setCanvasFineTranslationX(-2.5);
    crop.setCanvasFineTranslationY(8.0);
    crop.setRotationPivotAnchor(1);
    QList<ProjectImage> layers = {layer("m", "CROP", kGroup, "m"), crop, drawing("d", "c", crop)};
    const QList<ProjectImage> before = layers;
    for (const bool referenceMode : {true, false}) {
        const PreciseFitSession session = sessionFor(layers, referenceMode, "m", "c");
        for (double a : {0.1, 0.2, -3.0}) {
            PreciseFitValues values = angle(a, 3);
            values.scalePercent = 101.5;
            values.translationY = 2.0;
            applyPreciseFitPreview(layers, session, values);
        }
        restorePreciseFitLayers(layers, session.backups);
        for (qsizetype i = 0; i < layers.size(); ++i) {
            QCOMPARE(layers[i].synchronizationTransform(), before[i].synchronizationTransform());
            QCOMPARE(layers[i].canvasFineRotationDegrees(), before[i].canvasFineRotationDegrees());
            QCOMPARE(layers[i].canvasFineScale(), before[i].canvasFineScale());
            QCOMPARE(layers[i].canvasFineTranslationX(), before[i].canvasFineTranslationX());
            QCOMPARE(layers[i].canvasFineTranslationY(), before[i].canvasFineTranslationY());
            QCOMPARE(layers[i].rotationPivotAnchor(), before[i].rotationPivotAnchor());
        }
    }
}

QTEST_GUILESS_MAIN(TestPreciseFit)
#include "tst_precisefit.moc"
