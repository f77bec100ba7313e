// VIA arrays: the three builders, the preview operations and accepting a preview through the layer editor.

#include "cadlayereditor.h"
#include "cadproject.h"
#include "viapatternaccept.h"
#include "viapatternpreview.h"

#include <QtTest>

#include <cmath>

using namespace PatternTools;

namespace {

// A 1000 x 800 CAD layer at 0.1 mm per pixel with one VIA at (100, 100): radius 4 px, drill 0.3 mm, copper 0.8 mm.
ProjectImage layerWithVia() {
    // No precise centre, board centre or inter-layer link is set here, so the builders have to
    // work from the integer pixel centre and the calibration alone. Tests that need another source
    // VIA change their own copy of this layer.
    ProjectImage layer;
    layer.setId(QStringLiteral("top"));
    layer.setLayerKind(QStringLiteral("CAD"));
    // 10 px stand for 1 mm, so a spacing in mm becomes ten times that in the pixel positions
    // expected below: 2.54 mm moves a VIA by 25.4 px.
    layer.setCalibrationPixels(10.0);
    layer.setCalibrationMillimeters(1.0);
    layer.setImageWidth(1000);
    layer.setImageHeight(800);
    CADVia via;
    via.id = QStringLiteral("source");
    via.center = QPoint(100, 100);
    via.radius_px = 4.0;
    via.drill_diameter_mm = 0.3;
    via.copper_diameter_mm = 0.8;
    via.status = QStringLiteral("AI");
    via.annotation_function = QStringLiteral("GND stitch");
    layer.setVias({via});
    return layer;
}

// The precise centre wins over the integer one, because expected places such as x = 125.4 cannot
// be held by a QPoint.
QPointF position(const CADVia &via) {
    return via.precise_image_center.value_or(QPointF(via.center));
}

// Compares each axis with an absolute tolerance of 1e-6, since sines, cosines and the mm
// conversion leave rounding errors. A NaN coordinate makes the comparison false, so it fails the
// check.
bool near(const QPointF &a, const QPointF &b) {
    return std::abs(a.x() - b.x()) < 1e-6 && std::abs(a.y() - b.y()) < 1e-6;
}

// Puts the list into one string in list order, so a single comparison covers the number of VIAs,
// their order and their coordinates to three decimals. An empty list gives an empty string, which
// is what the rows with an error expect.
QString positions(const QList<CADVia> &vias) {
    QStringList text;
    for (const CADVia &via : vias)
        text.append(QStringLiteral("(%1,%2)").arg(position(via).x(), 0, 'f', 3).arg(position(via).y(), 0, 'f', 3));
    return text.join(QLatin1Char(' '));
}

} // namespace

// Qt Test runs a slot once for each row its _data partner adds, so linear, rectangular and
// circular serve both the accepted settings and the refused ones. The remaining slots run once and
// build their own layer.
class ViaPatternPreviewTest : public QObject {
    Q_OBJECT

private slots:
    void linear_data();
    void linear();
    void rectangular_data();
    void rectangular();
    void circular_data();
    void circular();
    void newViasCopyTheSource();
    void boardCentres();
    void copperDiameter();
    void previewOperations();
    void acceptThroughEditor();
};

// A row with an empty error text must succeed. The positions list only the new VIAs, because the
// source VIA counts as the first element but is not generated again.
void ViaPatternPreviewTest::linear_data() {
    QTest::addColumn<LinearViaPatternSettings>("settings");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("positions");
    QTest::newRow("count 2 adds one") << LinearViaPatternSettings{2, 2.54, 0.0} << ""
                                      << "(125.400,100.000)";
    // Angles turn from +x towards +y, and y grows down the image, so 90 degrees adds 10 px to y
    // for each 1 mm step.
    QTest::newRow("down the layer") << LinearViaPatternSettings{3, 1.0, 90.0} << ""
                                    << "(100.000,110.000) (100.000,120.000)";
    // One above the upper limit; the row below is one under the lower limit of 2, since an array
    // of one would be the source alone.
    QTest::newRow("count 10001") << LinearViaPatternSettings{10001, 2.54, 0.0}
                                 << "VIA count must be between 2 and 10000."
                                 << "";
    QTest::newRow("count 1") << LinearViaPatternSettings{1, 2.54, 0.0} << "VIA count must be between 2 and 10000."
                             << "";
    QTest::newRow("zero spacing") << LinearViaPatternSettings{2, 0.0, 0.0} << "VIA spacing must be greater than zero."
                                  << "";
    QTest::newRow("angle not finite") << LinearViaPatternSettings{2, 1.0, qQNaN()} << "Pattern angle must be finite."
                                      << "";
    // The third element would stand at x = 100 - 2 x 50 = 0, less than its radius from the edge.
    QTest::newRow("third element outside")
        << LinearViaPatternSettings{4, 5.0, 180.0} << "VIA 3 of 4 would be outside the CAD canvas."
        << "";
}

// Runs the builder on the VIA at index 0 with an empty name, so the name compared further down is
// the default one.
void ViaPatternPreviewTest::linear() {
    QFETCH(LinearViaPatternSettings, settings);
    QFETCH(QString, error);
    QFETCH(QString, positions);
    const ViaPatternPreviewResult result =
        buildLinearViaPatternPreview(layerWithVia(), 0, settings, QStringLiteral("pattern_1"), QString());
    QCOMPARE(result.errorText, error);
    // The flag and the text must agree: a result is ok exactly when it carries no error.
    QCOMPARE(result.ok, error.isEmpty());
    // The leading :: is needed because QFETCH declares a local variable named positions that hides
    // the helper function.
    QCOMPARE(::positions(result.vias), positions);
    if (!result.ok) {
        // A refused build must leave a default pattern record, with nothing half filled in.
        QCOMPARE(result.pattern, Pattern());
        return;
    }
    QCOMPARE(result.pattern.type, PatternType::Linear);
    QCOMPARE(result.pattern.name, QStringLiteral("Linear VIA pattern"));
    QCOMPARE(result.pattern.element_count, settings.count);
    // The record lists one generated object for each new VIA while element_count includes the
    // source: a count of 3 goes with 2 generated objects.
    QCOMPARE(result.pattern.generated_objects.size(), result.vias.size());
    QCOMPARE(result.pattern.target_layer_ids, QStringList{QStringLiteral("top")});
}

void ViaPatternPreviewTest::rectangular_data() {
    QTest::addColumn<RectangularViaPatternSettings>("settings");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("positions");
    // Settings are columns, rows, column spacing, row spacing, angle. Three columns 10 px apart
    // and two rows 20 px apart make six places; the first is the source, so five VIAs are new, the
    // rest of the first row coming before the second row.
    QTest::newRow("row by row") << RectangularViaPatternSettings{3, 2, 1.0, 2.0, 0.0} << ""
                                << "(110.000,100.000) (120.000,100.000) (100.000,120.000) (110.000,120.000) "
                                   "(120.000,120.000)";
    // With one column there is no step between columns, so a zero column spacing is accepted; the
    // second row stands 1.5 mm = 15 px lower.
    QTest::newRow("one column ignores its spacing") << RectangularViaPatternSettings{1, 2, 0.0, 1.5, 0.0} << ""
                                                    << "(100.000,115.000)";
    QTest::newRow("1 x 1") << RectangularViaPatternSettings{1, 1, 1.0, 1.0, 0.0}
                           << "The rectangular VIA pattern must contain 2 to 10000 VIA."
                           << "";
    // The limit applies to the product of columns and rows: 200 x 100 = 20000 is refused though
    // neither number alone exceeds 10000.
    QTest::newRow("200 x 100") << RectangularViaPatternSettings{200, 100, 1.0, 1.0, 0.0}
                               << "The rectangular VIA pattern must contain 2 to 10000 VIA."
                               << "";
    // With two rows the row spacing is in use, so here zero is an error, unlike the unused spacing
    // of a single column.
    QTest::newRow("used row spacing zero")
        << RectangularViaPatternSettings{2, 2, 1.0, 0.0, 0.0} << "Row and column spacing must be greater than zero."
        << "";
    // 40 mm is 400 px, so row 2 stands at y = 500 and fits, while row 3 would stand at y = 900 on
    // a layer 800 px high. Rows and columns in the message count from 1.
    QTest::newRow("outside names row and column") << RectangularViaPatternSettings{2, 3, 1.0, 40.0, 0.0}
                                                  << "VIA at row 3, column 1 would be outside the CAD canvas."
                                                  << "";
}

void ViaPatternPreviewTest::rectangular() {
    QFETCH(RectangularViaPatternSettings, settings);
    QFETCH(QString, error);
    QFETCH(QString, positions);
    const ViaPatternPreviewResult result =
        buildRectangularViaPatternPreview(layerWithVia(), 0, settings, QStringLiteral("pattern_1"), QString());
    QCOMPARE(result.errorText, error);
    QCOMPARE(::positions(result.vias), positions);
    if (result.ok) {
        QCOMPARE(result.pattern.type, PatternType::Rectangular);
        // The element count is not the rectangular array's: it keeps the record's default.
        QCOMPARE(result.pattern.element_count, 2);
        QCOMPARE(result.pattern.columns, settings.columns);
        QCOMPARE(result.pattern.rows, settings.rows);
    }
}

void ViaPatternPreviewTest::circular_data() {
    QTest::addColumn<CircularViaPatternSettings>("settings");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("positions");
    // The type is held as an int so that refused rows can give -1; the test returns before
    // comparing it for them.
    QTest::addColumn<int>("type");
    // Radius 3 mm = 30 px; the source at angle 0, so the centre is (70, 100).
    QTest::newRow("4 over a full turn") << CircularViaPatternSettings{4, 3.0, 0.0, 360.0} << ""
                                        << "(70.000,130.000) (40.000,100.000) (70.000,70.000)"
                                        << int(PatternType::Circular);
    // An arc has elements at both ends, so 4 elements split 180 degrees into 3 steps of 60: the
    // first new one is at x = 70 + 30 cos 60 = 85, y = 100 + 30 sin 60 = 125.981. A full turn
    // divides by 4 instead, as its last step would land on the source again.
    QTest::newRow("4 over 180 is an arc")
        << CircularViaPatternSettings{4, 3.0, 0.0, 180.0} << ""
        << "(85.000,125.981) (55.000,125.981) (40.000,100.000)" << int(PatternType::Arc);
    // Two steps of -45 degrees lead up the image: 30 cos 45 = 21.213, which gives (91.213,
    // 78.787), and the end at -90 degrees is (70, 70).
    QTest::newRow("minus 90 runs the other way") << CircularViaPatternSettings{3, 3.0, 0.0, -90.0} << ""
                                                 << "(91.213,78.787) (70.000,70.000)" << int(PatternType::Arc);
    // This sweep is above zero but still refused, so the lower limit is a small tolerance and not
    // an exact comparison with zero.
    QTest::newRow("sweep too small") << CircularViaPatternSettings{4, 5.0, 0.0, 0.0000005}
                                     << "Sweep angle must be greater than zero and at most 360 degrees."
                                     << "" << -1;
    QTest::newRow("sweep 360.1") << CircularViaPatternSettings{4, 5.0, 0.0, 360.1}
                                 << "Sweep angle must be greater than zero and at most 360 degrees."
                                 << "" << -1;
    QTest::newRow("radius zero") << CircularViaPatternSettings{4, 0.0, 0.0, 360.0}
                                 << "Pattern radius must be greater than zero."
                                 << "" << -1;
    // Radius 8 mm puts the circle's left side at x = 20 - 80 = -60: the element at 180 degrees is out.
    QTest::newRow("element 3 of 4 outside")
        << CircularViaPatternSettings{4, 8.0, 0.0, 360.0} << "VIA 3 of 4 would be outside the CAD canvas."
        << "" << -1;
}

void ViaPatternPreviewTest::circular() {
    QFETCH(CircularViaPatternSettings, settings);
    QFETCH(QString, error);
    QFETCH(QString, positions);
    QFETCH(int, type);
    const ViaPatternPreviewResult result =
        buildCircularViaPatternPreview(layerWithVia(), 0, settings, QStringLiteral("pattern_1"), QString());
    QCOMPARE(result.errorText, error);
    if (!result.ok)
        return;
    QCOMPARE(::positions(result.vias), positions);
    QCOMPARE(int(result.pattern.type), type);
    // The end angle is a plain sum that is not wrapped: a full turn from 0 ends at 360, and the
    // negative sweep ends at -90.
    QCOMPARE(result.pattern.end_angle_degrees, settings.startAngle + settings.sweepAngle);
    // The origin of a circular pattern is its centre, not the source VIA: (70, 100) px at 0.1 mm
    // per pixel is (7, 10) mm.
    QVERIFY(near(result.pattern.origin_mm, QPointF(7.0, 10.0)));
}

// The name passed in is only blanks, which has to count as no name and give the default.
void ViaPatternPreviewTest::newViasCopyTheSource() {
    const ViaPatternPreviewResult result = buildLinearViaPatternPreview(
        layerWithVia(), 0, LinearViaPatternSettings{3, 1.0, 0.0}, QStringLiteral("pattern_x"), QStringLiteral("  "));
    QVERIFY(result.ok);
    QCOMPARE(result.pattern.name, QStringLiteral("Linear VIA pattern"));
    QSet<QString> ids;
    for (const CADVia &via : result.vias) {
        QVERIFY(via.id.startsWith(QStringLiteral("via_")));
        ids.insert(via.id);
        // The source has the status AI; a generated VIA takes its function and radius from the
        // source but not its status.
        QCOMPARE(via.status, QStringLiteral("Manual"));
        QCOMPARE(via.comment, QStringLiteral("Generated by pattern pattern_x"));
        QCOMPARE(via.annotation_function, QStringLiteral("GND stitch"));
        QCOMPARE(via.radius_px, 4.0);
        QVERIFY(via.inter_layer_link_id.isEmpty());
    }
    // The set drops duplicates, so a size of 2 proves that the two new VIAs got different ids.
    QCOMPARE(ids.size(), 2);
    // The integer centre rounds half away from zero.
    QCOMPARE(result.vias.first().center, QPoint(110, 100));
}

void ViaPatternPreviewTest::boardCentres() {
    ProjectImage layer = layerWithVia();
    const ViaPatternPreviewResult linear =
        buildLinearViaPatternPreview(layer, 0, LinearViaPatternSettings{2, 1.0, 0.0}, QStringLiteral("p"), QString());
    const ViaPatternPreviewResult rectangular = buildRectangularViaPatternPreview(
        layer, 0, RectangularViaPatternSettings{2, 1, 1.0, 1.0, 0.0}, QStringLiteral("p"), QString());
    const ViaPatternPreviewResult circular = buildCircularViaPatternPreview(
        layer, 0, CircularViaPatternSettings{2, 1.0, 0.0, 360.0}, QStringLiteral("p"), QString());
    // The source has no board centre. The linear and rectangular builders then leave it unset in
    // the new VIAs, whereas the circular one fills it in.
    QVERIFY(!linear.vias.first().board_center_mm.has_value());
    QVERIFY(!rectangular.vias.first().board_center_mm.has_value());
    QVERIFY(circular.vias.first().board_center_mm.has_value());
    // Without a board centre the origin comes from the pixel centre: 100 px x 0.1 mm = 10 mm on
    // both axes.
    QVERIFY(near(linear.pattern.origin_mm, QPointF(10.0, 10.0)));

    QList<CADVia> vias = layer.vias();
    // This board centre deliberately differs from the (10, 10) mm that the calibration gives, so
    // the checks below can tell which of the two was used.
    vias[0].board_center_mm = QPointF(3.0, 4.0);
    layer.setVias(vias);
    const ViaPatternPreviewResult moved =
        buildLinearViaPatternPreview(layer, 0, LinearViaPatternSettings{2, 1.0, 90.0}, QStringLiteral("p"), QString());
    // The step is added to the source's board centre in mm: 1 mm at 90 degrees turns (3, 4) into
    // (3, 5).
    QVERIFY(near(*moved.vias.first().board_center_mm, QPointF(3.0, 5.0)));
    QVERIFY(near(moved.pattern.origin_mm, QPointF(3.0, 4.0)));
}

void ViaPatternPreviewTest::copperDiameter() {
    ProjectImage layer = layerWithVia();
    QList<CADVia> vias = layer.vias();
    // Without a stored copper diameter the builder has to derive one from the pixel radius and the
    // calibration.
    vias[0].copper_diameter_mm.reset();
    layer.setVias(vias);
    const ViaPatternPreviewResult derived =
        buildLinearViaPatternPreview(layer, 0, LinearViaPatternSettings{2, 1.0, 0.0}, QStringLiteral("p"), QString());
    QVERIFY(derived.ok);
    QCOMPARE(*derived.vias.first().copper_diameter_mm, 0.8); // 2 x 4 px x 0.1 mm

    // Copper equal to the 0.3 mm drill leaves no ring around the hole, so equality is refused too.
    vias[0].copper_diameter_mm = 0.3;
    layer.setVias(vias);
    QCOMPARE(
        buildLinearViaPatternPreview(layer, 0, LinearViaPatternSettings{2, 1.0, 0.0}, QStringLiteral("p"), QString())
            .errorText,
        QStringLiteral("The source VIA must have valid copper and drill diameters."));
}

// One preview object goes through the whole sequence, so each step depends on the state left by
// the one before; the order of the blocks matters.
void ViaPatternPreviewTest::previewOperations() {
    const ProjectImage layer = layerWithVia();
    LinearViaPatternPreview preview;
    QString error;
    QVERIFY(!beginLinearViaPatternPreview(preview, nullptr, 0, LinearViaPatternSettings(), &error));
    QCOMPARE(error, QStringLiteral("No active CAD layer."));
    QVERIFY(!beginLinearViaPatternPreview(preview, &layer, -1, LinearViaPatternSettings(), &error));
    QCOMPARE(error, QStringLiteral("No active linear VIA pattern preview."));
    QVERIFY(!isViaPatternPreviewActive(preview));
    QVERIFY(!updateLinearViaPatternPreview(preview, LinearViaPatternSettings(), &error));
    QCOMPARE(error, QStringLiteral("No active linear VIA pattern preview."));
    QVERIFY(!beginLinearViaPatternPreview(preview, &layer, 0, LinearViaPatternSettings{10001, 1.0, 0.0}, &error));
    QVERIFY(viaPatternPreviewVias(preview).isEmpty());

    QVERIFY(beginLinearViaPatternPreview(preview, &layer, 0, LinearViaPatternSettings{3, 1.0, 0.0}, &error));
    // The text still held the message of the refused begin above, so a successful begin must clear
    // it.
    QVERIFY(error.isEmpty());
    const QString patternId = preview.patternId;
    QVERIFY(patternId.startsWith(QStringLiteral("pattern_")));
    const QString firstId = viaPatternPreviewVias(preview).first().id;
    // An update rebuilds the VIAs with new ids but keeps the pattern id, so ids read from a
    // preview are stale after the next update.
    QVERIFY(updateLinearViaPatternPreview(preview, LinearViaPatternSettings{3, 2.0, 0.0}, &error));
    QCOMPARE(preview.patternId, patternId);
    QVERIFY(viaPatternPreviewVias(preview).first().id != firstId);

    // A failed update keeps the preview running with no VIAs; accepting it is refused.
    QVERIFY(!updateLinearViaPatternPreview(preview, LinearViaPatternSettings{3, 60.0, 180.0}, &error));
    // 60 mm at 180 degrees puts the second element at x = 100 - 600 = -500.
    QCOMPARE(error, QStringLiteral("VIA 2 of 3 would be outside the CAD canvas."));
    QVERIFY(isViaPatternPreviewActive(preview));
    QVERIFY(viaPatternPreviewVias(preview).isEmpty());
    CADLayerEditor editor;
    QVERIFY(!acceptLinearViaPatternPreview(preview, editor, &error));
    QCOMPARE(error, QStringLiteral("No valid VIA pattern preview to accept."));

    CircularViaPatternPreview circle;
    // A preview that was never begun has no centre to report and answers with (0, 0).
    QCOMPARE(circularViaPatternCentre(circle), QPointF(0.0, 0.0));
    QVERIFY(beginCircularViaPatternPreview(circle, &layer, 0, CircularViaPatternSettings{4, 3.0, 0.0, 360.0}));
    // This centre is in layer pixels, unlike the pattern record's origin, which is in mm.
    QVERIFY(near(circularViaPatternCentre(circle), QPointF(70.0, 100.0)));
    resetViaPatternPreview(circle);
    QVERIFY(!isViaPatternPreviewActive(circle));
    // Resetting ends the preview but leaves its settings as they were given to begin.
    QCOMPARE(circle.settings.count, 4);
}

void ViaPatternPreviewTest::acceptThroughEditor() {
    CADProject project;
    project.layers().append(layerWithVia());
    CADLayerEditor editor;
    // The editor works on the project's own lists through these pointers, so accept and undo show
    // up directly in the project. The project is declared first and therefore outlives the editor.
    editor.setProjectData(&project.layers(), &project.viaLinks());
    editor.setPatterns(&project.patterns());
    editor.setActiveLayer(&project.layers()[0]);

    // Same geometry under another layer id: a preview begun on it must be refused while the
    // project's layer is the active one.
    ProjectImage other = layerWithVia();
    other.setId(QStringLiteral("other"));
    RectangularViaPatternPreview elsewhere;
    QVERIFY(beginRectangularViaPatternPreview(elsewhere, &other, 0, RectangularViaPatternSettings()));
    QString error;
    QVERIFY(!acceptViaPatternPreview(elsewhere, editor, &error));
    QCOMPARE(error, QStringLiteral("The active CAD layer changed during pattern preview."));

    RectangularViaPatternPreview preview;
    QVERIFY(beginRectangularViaPatternPreview(preview, &project.layers().first(), 0, RectangularViaPatternSettings()));
    // Copied before accepting, because a successful accept ends the preview.
    const QList<CADVia> added = viaPatternPreviewVias(preview);
    QVERIFY(acceptViaPatternPreview(preview, editor, &error));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(!isViaPatternPreviewActive(preview));
    // The source stays at index 0, and the accepted VIAs follow it in preview order, equal to what
    // the preview showed.
    QCOMPARE(project.layers().first().vias().mid(1), added);
    QCOMPARE(project.patterns().size(), 1);
    // One undo step must take back both the VIAs and the pattern record.
    QVERIFY(editor.undo());
    QCOMPARE(project.layers().first().vias().size(), 1);
    QVERIFY(project.patterns().isEmpty());
}

// Runs the tests without a GUI application. The moc include after it is needed because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(ViaPatternPreviewTest)
#include "test_vias_patternpreview.moc"
