/*
 * Qt Test cases pin down how CADProject and ProjectImage store what their setters receive: the
 * defaults, the normalising of text and numbers, and the resets that one setter triggers in other
 * fields. Plain slots build an object on the stack, change it and read it back through the
 * getters. Slots with a _data partner run once per table row and fetch that row's columns by name.
 * The class holds no fields, so slots share no state and can run in any order.
 */
#include "cadproject.h"

#include <QtTest>

#include <limits>

class TestModelDocument : public QObject {
    Q_OBJECT

private slots:
    void defaultProject();
    // Qt Test finds the table for a slot by appending _data to the slot's name, so both functions
    // of a pair must be renamed together or QFETCH finds no columns.
    void cadDisplayMode_data();
    void cadDisplayMode();
    void savedView();
    void manufacturerRules();
    void copiesAreIndependent();

    void defaultImage();
    void textNormalisers_data();
    void textNormalisers();
    void clampingSetters_data();
    void clampingSetters();
    void integerNormalisers();
    void derivedManufacturingRole_data();
    void derivedManufacturingRole();
    void photoUnderlayIdResetsFit();
    void pairedPoints();
};

void TestModelDocument::defaultProject() {
    // A const object can be read only through const getters, so this test also requires each
    // getter used below to be callable without write access.
    const CADProject project;
    QVERIFY(project.name().isEmpty());
    QVERIFY(project.softwareVersion().isEmpty());
    QVERIFY(project.images().isEmpty());
    QVERIFY(project.layers().isEmpty());
    QVERIFY(project.electricalConnections().isEmpty());
    QVERIFY(project.componentInstances().isEmpty());
    QVERIFY(!project.manufacturerRules().has_value());
    QVERIFY(project.solderMaskSettings().isDefault());
    QCOMPARE(project.cadDisplayMode(), QStringLiteral("IMAGE_AND_CAD"));
    QVERIFY(!project.hasSavedView());
    // QCOMPARE allows doubles a small relative difference, but with an expected value of zero that
    // tolerance shrinks to nothing, so this is an exact check.
    QCOMPARE(project.viewScale(), 0.0);
    QCOMPARE(project.viewCenter(), QPointF(0, 0));
}

void TestModelDocument::cadDisplayMode_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("stored");
    // Outer blanks are dropped and case is ignored: " cad_only " is stored as "CAD_ONLY".
    QTest::newRow("lower case with blanks") << " cad_only "
                                            << "CAD_ONLY";
    QTest::newRow("image only lower") << "image_only"
                                      << "IMAGE_ONLY";
    // The underscore is part of the word. A hyphen or an inner blank makes the text unknown, and
    // unknown text is stored as the default mode.
    QTest::newRow("hyphen") << "IMAGE-ONLY"
                            << "IMAGE_AND_CAD";
    QTest::newRow("blank inside") << "IMAGE ONLY"
                                  << "IMAGE_AND_CAD";
    QTest::newRow("empty") << ""
                           << "IMAGE_AND_CAD";
    QTest::newRow("other word") << "photos"
                                << "IMAGE_AND_CAD";
}

void TestModelDocument::cadDisplayMode() {
    QFETCH(QString, input);
    QFETCH(QString, stored);
    CADProject project;
    // Starting from a mode other than the default makes the fallback rows meaningful: after
    // "photos" the getter must return IMAGE_AND_CAD, which shows that bad input resets the mode
    // instead of leaving CAD_ONLY in place.
    project.setCadDisplayMode(QStringLiteral("CAD_ONLY"));
    project.setCadDisplayMode(input);
    QCOMPARE(project.cadDisplayMode(), stored);
}

void TestModelDocument::savedView() {
    CADProject project;
    // A scale of zero means that no view is saved, yet the centre passed with it is still stored
    // and readable.
    project.setSavedView(0.0, QPointF(3, 4));
    QVERIFY(!project.hasSavedView());
    QCOMPARE(project.viewCenter(), QPointF(3, 4));
    // NaN is not equal to zero, so testing the scale for non-zero would wrongly report a saved
    // view here; the expected answer is that none exists.
    project.setSavedView(std::numeric_limits<double>::quiet_NaN(), QPointF(1, 1));
    QVERIFY(!project.hasSavedView());
    project.setSavedView(1.5, QPointF(5, 6));
    QVERIFY(project.hasSavedView());
    QCOMPARE(project.viewScale(), 1.5);
    // Clearing has to reset both parts. The centre was (5, 6) just before, so the zeros checked
    // below can come only from this call.
    project.clearSavedView();
    QVERIFY(!project.hasSavedView());
    QCOMPARE(project.viewScale(), 0.0);
    QCOMPARE(project.viewCenter(), QPointF(0, 0));
}

void TestModelDocument::manufacturerRules() {
    CADProject project;
    project.setManufacturerRules(std::nullopt);
    QVERIFY(!project.manufacturerRules().has_value());
    // A first profile with different values is set so that the next call has to replace an
    // existing one, not merely fill an empty optional.
    project.setManufacturerRules(ManufacturerRules{QStringLiteral("A"), 1, 2, 3, 4, 5});
    const ManufacturerRules replacement{QStringLiteral("B"), 0.1, 0.2, 0.3, 0.4, 0.5};
    project.setManufacturerRules(replacement);
    QVERIFY(project.manufacturerRules().has_value());
    // Dereferencing is valid because a failed QVERIFY returns from the function, so this line is
    // reached only when a profile is present.
    QCOMPARE(*project.manufacturerRules(), replacement);
    project.setManufacturerRules(std::nullopt);
    QVERIFY(!project.manufacturerRules().has_value());
}

// Checks that a copied project behaves as a separate value down to the points inside a trace:
// edits at three depths of the copy (layer list, layer name, trace points) must not show in the
// source.
void TestModelDocument::copiesAreIndependent() {
    CADProject source;
    ProjectImage layer;
    layer.setId(QStringLiteral("cad_layer_1"));
    CADTrace trace;
    trace.id = QStringLiteral("trace_a");
    trace.points = {QPoint(0, 0), QPoint(10, 0)};
    layer.setTraces({trace});
    source.layers().append(layer);

    CADProject copy = source;
    // The layers() getter of a non-const project gives access to the stored list itself, so this
    // renames the copy's own layer in place.
    copy.layers().first().setName(QStringLiteral("renamed"));
    // The traces are edited in a local list, so the added point reaches the layer only through the
    // setTraces call that follows.
    QList<CADTrace> traces = copy.layers().first().traces();
    traces.first().points.append(QPoint(20, 0));
    copy.layers().first().setTraces(traces);
    copy.layers().append(ProjectImage());

    // The source must still show one unnamed layer whose trace has two points, although the copy
    // now has two layers and a third point.
    QCOMPARE(source.layers().size(), 1);
    QVERIFY(source.layers().first().name().isEmpty());
    QCOMPARE(source.layers().first().traces().first().points.size(), 2);
    QCOMPARE(copy.layers().size(), 2);
}

void TestModelDocument::defaultImage() {
    const ProjectImage image;
    QCOMPARE(image.layerKind(), QStringLiteral("WORKING_COPY"));
    QVERIFY(image.isVisible());
    QVERIFY(!image.isLocked());
    // This default is also what setColor stores for blank input, as the "color blanks" row below
    // expects, so the two values must change together.
    QCOMPARE(image.color(), QStringLiteral("#ffdc00"));
    QCOMPARE(image.opacity(), 1.0);
    QCOMPARE(image.canvasFineScale(), 1.0);
    QCOMPARE(image.rotationPivotAnchor(), 2);
    QCOMPARE(image.photoUnderlayRotationPivot(), 0);
    QVERIFY(image.synchronizationTransform().isIdentity());
    QVERIFY(image.directionalCalibrationTransform().isIdentity());
    QVERIFY(!image.hasControlPoint());
    QVERIFY(!image.hasAlignmentPoint());
    QVERIFY(image.traces().isEmpty() && image.pads().isEmpty() && image.vias().isEmpty());
    QVERIFY(image.copperAreas().isEmpty() && image.mechanicalHoles().isEmpty());
    QVERIFY(image.synchronizationPoints().isEmpty() && image.photoUnderlayFitPoints().isEmpty());
    QVERIFY(!image.hasSynchronizationGroup());
    QVERIFY(!image.hasTraceWidthCalibrationLine());
}

void TestModelDocument::textNormalisers_data() {
    QTest::addColumn<QString>("setter");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("stored");
    QTest::newRow("kind cad") << "kind"
                              << "  cad "
                              << "CAD";
    QTest::newRow("kind crop") << "kind"
                               << "Crop"
                               << "CROP";
    // An unrecognised kind does not stay empty; it becomes the same WORKING_COPY that a new image
    // starts with.
    QTest::newRow("kind other") << "kind"
                                << "LAYER"
                                << "WORKING_COPY";
    QTest::newRow("color blanks") << "color"
                                  << "   "
                                  << "#ffdc00";
    // Colours are only trimmed. Upper-case digits survive, unlike kinds, types and sides, whose
    // case is changed.
    QTest::newRow("color case kept") << "color"
                                     << "#00FF00 "
                                     << "#00FF00";
    QTest::newRow("type silkscreen") << "type"
                                     << "silkscreen"
                                     << "SILKSCREEN";
    QTest::newRow("type outline") << "type"
                                  << " board_outline"
                                  << "BOARD_OUTLINE";
    // Types must match a whole known word, so "SILK" is not accepted for SILKSCREEN. Unknown types
    // and sides are stored as empty text, not as a default word.
    QTest::newRow("type unknown") << "type"
                                  << "SILK"
                                  << "";
    QTest::newRow("side board") << "side"
                                << "board"
                                << "BOARD";
    QTest::newRow("side unknown") << "side"
                                  << "INNER_1"
                                  << "";
}

void TestModelDocument::textNormalisers() {
    QFETCH(QString, setter);
    QFETCH(QString, input);
    QFETCH(QString, stored);
    ProjectImage image;
    // The first column selects the setter and getter to exercise. Any name not tested here falls
    // through to the side branch, so a new setter needs its own branch as well as its rows.
    if (setter == QLatin1String("kind")) {
        image.setLayerKind(input);
        QCOMPARE(image.layerKind(), stored);
    } else if (setter == QLatin1String("color")) {
        image.setColor(input);
        QCOMPARE(image.color(), stored);
    } else if (setter == QLatin1String("type")) {
        image.setGerberLayerType(input);
        // The stored value is read because gerberLayerType() can derive a type from other fields,
        // which would hide what the setter kept.
        QCOMPARE(image.storedGerberLayerType(), stored);
    } else {
        image.setGerberLayerSide(input);
        QCOMPARE(image.storedGerberLayerSide(), stored);
    }
}

void TestModelDocument::clampingSetters_data() {
    QTest::addColumn<QString>("setter");
    QTest::addColumn<double>("input");
    QTest::addColumn<double>("stored");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("opacity above") << "opacity" << 1.5 << 1.0;
    QTest::newRow("opacity below") << "opacity" << -0.2 << 0.0;
    // NaN is expected to land on the lower bound of each range: 0 for opacity, 0.01 for scale,
    // -180 for rotation and -1000000 for both shifts.
    QTest::newRow("opacity nan") << "opacity" << nan << 0.0;
    QTest::newRow("scale zero") << "scale" << 0.0 << 0.01;
    QTest::newRow("scale twenty") << "scale" << 20.0 << 10.0;
    QTest::newRow("scale nan") << "scale" << nan << 0.01;
    // Fine rotation is clamped, not wrapped: 270 becomes 180, where wrapping would give -90. The
    // whole-degree canvas rotation tested further down does wrap.
    QTest::newRow("rotation 270") << "rotation" << 270.0 << 180.0;
    QTest::newRow("rotation nan") << "rotation" << nan << -180.0;
    QTest::newRow("shift x big") << "x" << 5e6 << 1000000.0;
    QTest::newRow("shift x nan") << "x" << nan << -1000000.0;
    QTest::newRow("shift y small") << "y" << -5e6 << -1000000.0;
    QTest::newRow("shift y nan") << "y" << nan << -1000000.0;
}

void TestModelDocument::clampingSetters() {
    QFETCH(QString, setter);
    QFETCH(double, input);
    QFETCH(double, stored);
    ProjectImage image;
    double actual = 0.0;
    if (setter == QLatin1String("opacity")) {
        image.setOpacity(input);
        actual = image.opacity();
    } else if (setter == QLatin1String("scale")) {
        image.setCanvasFineScale(input);
        actual = image.canvasFineScale();
    } else if (setter == QLatin1String("rotation")) {
        image.setCanvasFineRotationDegrees(input);
        actual = image.canvasFineRotationDegrees();
    } else if (setter == QLatin1String("x")) {
        image.setCanvasFineTranslationX(input);
        actual = image.canvasFineTranslationX();
    } else {
        image.setCanvasFineTranslationY(input);
        actual = image.canvasFineTranslationY();
    }
    // The single comparison serves all branches, each of which has put its getter's result into
    // actual.
    QCOMPARE(actual, stored);
}

void TestModelDocument::integerNormalisers() {
    ProjectImage image;
    // Whole degrees wrap into 0 to 359, for negative input too: 725 - 720 = 5 and -450 + 720 =
    // 270. A bare C++ remainder would leave -450 at -90.
    const QList<QPair<int, int>> rotations = {{-90, 270}, {360, 0}, {725, 5}, {-450, 270}, {0, 0}};
    for (const auto &[input, stored] : rotations) {
        image.setCanvasRotationDegrees(input);
        QCOMPARE(image.canvasRotationDegrees(), stored);
    }
    // The pivot anchor is clamped to 0 to 4, so 7 gives 4 and -1 gives 0, while 3 passes
    // unchanged.
    image.setRotationPivotAnchor(7);
    QCOMPARE(image.rotationPivotAnchor(), 4);
    image.setRotationPivotAnchor(-1);
    QCOMPARE(image.rotationPivotAnchor(), 0);
    image.setRotationPivotAnchor(3);
    QCOMPARE(image.rotationPivotAnchor(), 3);
    // Negative layer indexes are raised to zero; positive ones are kept.
    image.setGerberLayerIndex(-3);
    QCOMPARE(image.storedGerberLayerIndex(), 0);
    image.setGerberLayerIndex(2);
    QCOMPARE(image.storedGerberLayerIndex(), 2);
}

// Each row gives the kind, slot and stored overrides of an image, followed by the type, side and
// index that must be derived from them.
void TestModelDocument::derivedManufacturingRole_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QString>("storedType");
    QTest::addColumn<QString>("storedSide");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("side");
    QTest::addColumn<int>("index");
    // The number after the underscore becomes the inner index: MIDDLE_3 gives 3. Without a number,
    // as in the next row, the index is 1, while outer sides use 0.
    QTest::newRow("inner 3") << "CAD"
                             << "MIDDLE_3"
                             << ""
                             << ""
                             << "COPPER"
                             << "INNER" << 3;
    QTest::newRow("inner no number") << "CAD"
                                     << "MIDDLE"
                                     << ""
                                     << ""
                                     << "COPPER"
                                     << "INNER" << 1;
    QTest::newRow("bottom") << "CAD"
                            << "BOTTOM"
                            << ""
                            << ""
                            << "COPPER"
                            << "BOTTOM" << 0;
    QTest::newRow("top lower case") << "CAD"
                                    << " top "
                                    << ""
                                    << ""
                                    << "COPPER"
                                    << "TOP" << 0;
    // An outline needs no slot: with the side left empty, the type alone yields the side BOARD.
    QTest::newRow("board outline") << "CAD"
                                   << ""
                                   << "BOARD_OUTLINE"
                                   << ""
                                   << "BOARD_OUTLINE"
                                   << "BOARD" << 0;
    // Only the kind differs from a normal top layer here, and that is enough to leave the image
    // without any manufacturing role, even though its slot is TOP.
    QTest::newRow("crop on top") << "CROP"
                                 << "TOP"
                                 << ""
                                 << ""
                                 << ""
                                 << "" << 0;
    // A stored side wins over the slot. The index follows the resulting side, so it is 1 for INNER
    // although the slot is TOP and no index was stored.
    QTest::newRow("stored inner, slot top") << "CAD"
                                            << "TOP"
                                            << ""
                                            << "INNER"
                                            << "COPPER"
                                            << "INNER" << 1;
    // The setter already turns "SILK" into empty text, so the type is derived from the slot as if
    // none had been given.
    QTest::newRow("unknown type falls back") << "CAD"
                                             << "TOP"
                                             << "SILK"
                                             << ""
                                             << "COPPER"
                                             << "TOP" << 0;
}

void TestModelDocument::derivedManufacturingRole() {
    QFETCH(QString, kind);
    QFETCH(QString, slot);
    QFETCH(QString, storedType);
    QFETCH(QString, storedSide);
    ProjectImage image;
    image.setLayerKind(kind);
    image.setSlot(slot);
    image.setGerberLayerType(storedType);
    image.setGerberLayerSide(storedSide);
    // QTEST fetches the named column itself and compares it with the value, so the expected
    // columns need no QFETCH above.
    QTEST(image.gerberLayerType(), "type");
    QTEST(image.gerberLayerSide(), "side");
    QTEST(image.gerberLayerIndex(), "index");
}

void TestModelDocument::photoUnderlayIdResetsFit() {
    ProjectImage image;
    image.setPhotoUnderlayLayerId(QStringLiteral("layer_1"));
    // The fit points, offset, rotation and pivot all get values other than their defaults, so that
    // both keeping and resetting them can be seen.
    image.setPhotoUnderlayFitPoints(QList<PhotoUnderlayFitPoint>(4, PhotoUnderlayFitPoint{1, 2, 3, 4}));
    image.setPhotoUnderlayOffset(QPointF(12, -4));
    image.setPhotoUnderlayRotationDegrees(3.5);
    image.setPhotoUnderlayRotationPivot(2);

    // Setting the same id again must leave the fit untouched; a setter that reset unconditionally
    // would lose the four points here.
    image.setPhotoUnderlayLayerId(QStringLiteral("layer_1"));
    QCOMPARE(image.photoUnderlayFitPoints().size(), 4);
    QCOMPARE(image.photoUnderlayOffset(), QPointF(12, -4));

    // A different id drops the whole fit, since those values belonged to the previous underlay.
    // Code that sets both must therefore set the id first and the fit values afterwards.
    image.setPhotoUnderlayLayerId(QStringLiteral("layer_2"));
    QCOMPARE(image.photoUnderlayLayerId(), QStringLiteral("layer_2"));
    QVERIFY(image.photoUnderlayFitPoints().isEmpty());
    QCOMPARE(image.photoUnderlayOffset(), QPointF(0, 0));
    QCOMPARE(image.photoUnderlayRotationDegrees(), 0.0);
    QCOMPARE(image.photoUnderlayRotationPivot(), 0);
}

void TestModelDocument::pairedPoints() {
    ProjectImage image;
    // The origin is a valid control point, so presence cannot be deduced from non-zero
    // coordinates.
    image.setControlPoint(QPoint(0, 0));
    QVERIFY(image.hasControlPoint());
    image.setAlignmentPoint(QPoint(5, 6));
    QVERIFY(image.hasAlignmentPoint());
    image.clearAlignmentPoint();
    QVERIFY(!image.hasAlignmentPoint());
    QCOMPARE(image.alignmentPoint(), QPoint(0, 0));
    // Two equal ends form a line of zero length, which does not count as a calibration line; ends
    // one unit apart do.
    image.setTraceWidthCalibrationLine(QPoint(1, 1), QPoint(1, 1));
    QVERIFY(!image.hasTraceWidthCalibrationLine());
    image.setTraceWidthCalibrationLine(QPoint(1, 1), QPoint(1, 2));
    QVERIFY(image.hasTraceWidthCalibrationLine());
}

// The generated main creates a QCoreApplication, so no display is needed. The moc output is
// included below because a Q_OBJECT class defined in a .cpp file needs its meta-object code in the
// same translation unit.
QTEST_GUILESS_MAIN(TestModelDocument)
#include "test_model_document.moc"
