/*
 * Checks how placed components, the selection overlay and object labels become drawing data, and
 * how that data is painted. Most tests describe the view in a ComponentScene (layer, instances,
 * draft, marks), pass it to a build function and compare the colours, texts and geometry that come
 * back, with no painter involved. The painting tests feed such results to a QPainter on a
 * recording device, which yields the drawn texts, or on a QImage, which yields pixels. A scene
 * holds pointers to the test's own layer, list and draft, so these must outlive the build calls.
 */
#include "builtinfootprints.h"
#include "canvasfixture.h"
#include "componentpainter.h"
#include "objectidentity.h"
#include "objectselection.h"
#include "paintrecorder.h"
#include "selectionoverlaypainter.h"

#include <QImage>
#include <QPainter>
#include <QTest>

using namespace ComponentLibrary;

class CanvasComponentPaintTest : public QObject {
    Q_OBJECT

private slots:
    void onlyCalibratedCadLayers();
    void editedInstanceIsDrawnOnceAsTheDraft();
    void itemColours();
    void padStates_data();
    void padStates();
    void pinNumberSizes_data();
    void pinNumberSizes();
    void netLabelOfTheHighlightedPin();
    void draftLabel();
    void paintedPixels();
    void selectionOverlay();
    void objectLabels();
    void labelPainting();
};

namespace {

// 0.1 mm per pixel, shown 1:1: a millimetre is 10 widget pixels.
ProjectImage layer(double millimetersPerPixel = 0.1, const QString &kind = QStringLiteral("CAD")) {
    ProjectImage result = CanvasFixture::cadLayer(QStringLiteral("cad_1"), 200, 200, millimetersPerPixel);
    result.setLayerKind(kind);
    return result;
}

// Makes a BC817 in a SOT-23 footprint on layer cad_1. The designator is the id in capitals, so
// "u1" appears as "U1" in labels, and a bottom-side instance starts out mirrored.
ComponentInstance instance(const QString &id, const QPointF &position, BoardSide side = BoardSide::TOP) {
    ComponentInstance result;
    result.id = id;
    result.reference_designator = id.toUpper();
    result.layer_id = QStringLiteral("cad_1");
    result.board_side = side;
    result.mirrored = side == BoardSide::BOTTOM;
    result.position_mm = position;
    result.definition_snapshot = DefinitionSnapshot{bc817Component(), sot23Footprint()};
    return result;
}

// Stores the addresses of both arguments. Pass named variables that live as long as the scene; a
// temporary would be destroyed at the end of the calling statement and leave a dangling pointer.
ComponentScene sceneOf(const ProjectImage &shown, const QList<ComponentInstance> &instances) {
    ComponentScene scene;
    scene.layer = &shown;
    scene.instances = &instances;
    return scene;
}

QStringList labelsOf(const ComponentSceneItems &items) {
    QStringList labels;
    for (const ComponentRenderItem &item : items.items)
        labels << item.label;
    return labels;
}

} // namespace

void CanvasComponentPaintTest::onlyCalibratedCadLayers() {
    const QList<ComponentInstance> instances = {instance(QStringLiteral("u1"), QPointF(5, 5))};
    const ProjectImage calibrated = layer();
    QCOMPARE(buildComponentSceneItems(sceneOf(calibrated, instances)).items.size(), 1);
    // A scale of 0.0 mm per pixel makes the layer uncalibrated. The photo layer fails the other
    // way round: it has a scale but the wrong kind.
    const ProjectImage uncalibrated = layer(0.0);
    const ProjectImage photo = layer(0.1, QStringLiteral("CROP"));
    for (const ProjectImage *shown : {&uncalibrated, &photo}) {
        ComponentScene scene = sceneOf(*shown, instances);
        scene.draft = &instances.first(); // not even the draft
        QVERIFY(buildComponentSceneItems(scene).items.isEmpty());
    }
}

void CanvasComponentPaintTest::editedInstanceIsDrawnOnceAsTheDraft() {
    const ProjectImage shown = layer();
    QList<ComponentInstance> instances = {instance(QStringLiteral("u1"), QPointF(5, 5)),
                                          instance(QStringLiteral("u2"), QPointF(10, 10)),
                                          instance(QStringLiteral("u3"), QPointF(15, 15))};
    instances[2].layer_id = QStringLiteral("cad_2");
    // A copy, so moving the draft to (12, 12) leaves the list entry at (10, 10), where it must not
    // be painted.
    ComponentInstance draft = instances.at(1);
    draft.position_mm = QPointF(12, 12);
    ComponentScene scene = sceneOf(shown, instances);
    // The draft stands for the list entry at editIndex. selectedIndex names the same entry to see
    // that the yellow draft look wins over the cyan selected one.
    scene.editIndex = 1;
    scene.selectedIndex = 1;
    scene.draft = &draft;
    const ComponentSceneItems items = buildComponentSceneItems(scene);
    QCOMPARE(items.items.size(), 2);
    QCOMPARE(items.items.last().outline, QColor(QStringLiteral("#ffd43b")));
    // u1 is neither selected nor a draft and so has no text; u3 is missing because it lies on
    // cad_2. The draft's text ends with its rotation, which a merely selected item does not show.
    QCOMPARE(labelsOf(items), (QStringList{QString(), QStringLiteral("U2  SOT-23-3 (Nexperia reflow)  0°")}));
    // The draft sits where it was moved: its origin 12 mm = 120 px, plus (7, -7).
    QCOMPARE(items.items.last().labelOrigin, QPointF(127, 113));
}

// Calls the item builder directly. Its two flags choose the look: both off gives the plain one,
// the first alone the selected one with a label, both together the draft with a dashed outline.
void CanvasComponentPaintTest::itemColours() {
    const ProjectImage shown = layer();
    QList<ComponentInstance> instances = {instance(QStringLiteral("u1"), QPointF(5, 5)),
                                          instance(QStringLiteral("u2"), QPointF(10, 10))};
    instances[1].placement_content = PlacementContent::FOOTPRINT_ONLY;
    ComponentScene scene = sceneOf(shown, instances);
    ComponentRenderItem item = buildComponentRenderItem(scene, instances[0], false, false);
    QCOMPARE(item.outline, QColor(QStringLiteral("#d6e2e8")));
    QCOMPARE(item.outlineWidth, 1.5);
    QCOMPARE(item.outlineStyle, Qt::SolidLine);
    QVERIFY(!item.filled);
    QVERIFY(item.label.isEmpty());
    // The body: 2.9 x 1.3 mm about (5, 5) mm, 10 px per mm.
    QCOMPARE(item.body.boundingRect(), QRectF(35.5, 43.5, 29, 13));
    item = buildComponentRenderItem(scene, instances[1], false, false);
    QCOMPARE(item.outline, QColor(QStringLiteral("#d05cff")));
    // Selection outranks the content colour: the same bare footprint turns from violet to cyan,
    // and its label takes the same cyan.
    item = buildComponentRenderItem(scene, instances[1], true, false);
    QCOMPARE(item.outline, QColor(QStringLiteral("#00e5ff")));
    QCOMPARE(item.outlineWidth, 2.5);
    QCOMPARE(item.outlineStyle, Qt::SolidLine);
    QVERIFY(!item.filled);
    QCOMPARE(item.label, QStringLiteral("U2  SOT-23-3 (Nexperia reflow)"));
    QCOMPARE(item.labelColor, QColor(QStringLiteral("#00e5ff")));
    item = buildComponentRenderItem(scene, instances[0], true, true);
    QCOMPARE(item.outlineStyle, Qt::DashLine);
    QVERIFY(item.filled);
    QCOMPARE(item.fill, QColor(0x28, 0x34, 0x3a, 135));
    // A bare footprint's draft is not filled.
    QVERIFY(!buildComponentRenderItem(scene, instances[1], true, true).filled);
}

// The state text is a list of words that padStates searches for, so the wording of a row decides
// which marks are set. The other columns are the blink phase and the look expected of the pad.
void CanvasComponentPaintTest::padStates_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("blinkVisible");
    QTest::addColumn<QColor>("fill");
    QTest::addColumn<QColor>("outline");
    QTest::addColumn<double>("width");
    const QColor top(QStringLiteral("#e0443e"));
    QTest::newRow("plain TOP pad") << "" << true << QColor(0xe0, 0x44, 0x3e, 220) << top.lighter(145) << 1.3;
    QTest::newRow("pin one") << "pin one" << true << QColor(0xff, 0xd4, 0x3b, 220) << QColor(QStringLiteral("#fff4b0"))
                             << 2.5;
    QTest::newRow("connected wins") << "connected unconnected" << true << QColor(70, 255, 120, 220)
                                    << QColor(170, 255, 195) << 2.5;
    QTest::newRow("unconnected") << "unconnected" << true << QColor(255, 82, 82, 220) << QColor(255, 175, 175) << 2.5;
    // This row and the next share one state and differ in the blink phase. When it is shown, the
    // highlight covers the marker with opaque yellow; when it is hidden, the red of the
    // unconnected marker comes through.
    QTest::newRow("highlighted, blink shown")
        << "highlighted unconnected" << true << QColor(QStringLiteral("#fff176")) << QColor(Qt::white) << 2.5;
    QTest::newRow("highlighted, blink hidden: the marker shows")
        << "highlighted unconnected" << false << QColor(255, 82, 82, 220) << QColor(255, 175, 175) << 2.5;
    QColor bottom(QStringLiteral("#2684ff"));
    QColor bottomFill = bottom;
    bottomFill.setAlpha(220);
    QTest::newRow("plain BOTTOM pad") << "bottom" << true << bottomFill << bottom.lighter(145) << 1.3;
    // A draft pad starts from the side colour made lighter by 125, and its outline is lightened a
    // second time by 145. The row also sets a highlight and a connected marker, which must not
    // show.
    QColor draft = top.lighter(125);
    draft.setAlpha(185);
    QTest::newRow("draft ignores markers")
        << "draft highlighted connected" << true << draft << top.lighter(125).lighter(145) << 1.3;
}

void CanvasComponentPaintTest::padStates() {
    QFETCH(QString, state);
    QFETCH(bool, blinkVisible);
    QFETCH(QColor, fill);
    QFETCH(QColor, outline);
    QFETCH(double, width);
    const ProjectImage shown = layer();
    const QList<ComponentInstance> instances = {
        instance(QStringLiteral("u1"), QPointF(5, 5),
                 state.contains(QLatin1String("bottom")) ? BoardSide::BOTTOM : BoardSide::TOP)};
    ComponentScene scene = sceneOf(shown, instances);
    // Pad 2 of SOT-23 is not pin one; pad 1 is.
    const QString padId = state.contains(QLatin1String("pin one")) ? QStringLiteral("pad_1") : QStringLiteral("pad_2");
    const QString key = makeComponentPadId(QStringLiteral("u1"), padId);
    // On in all rows, so a plain pad is plain because it is in no marker set, not because markers
    // are switched off.
    scene.marks.electricalMarkersEnabled = true;
    if (state.contains(QLatin1String("highlighted"))) {
        scene.marks.networkHighlight[HighlightFootprintPads].insert(key);
        scene.marks.networkHighlightActive = true;
    }
    scene.marks.blinkVisible = blinkVisible;
    // "unconnected" contains "connected", so a search for the shorter word alone would also hit
    // the unconnected rows. For "highlighted unconnected" this condition fails, and the last
    // branch below marks the pad as unconnected only.
    if (state.contains(QLatin1String("connected")) && !state.contains(QLatin1String("unconnected")))
        scene.marks.electricalMarkerSets[ConnectedFootprintPads].insert(key);
    if (state.contains(QLatin1String("connected unconnected"))) {
        scene.marks.electricalMarkerSets[ConnectedFootprintPads].insert(key);
        scene.marks.electricalMarkerSets[UnconnectedFootprintPads].insert(key);
    } else if (state.contains(QLatin1String("unconnected"))) {
        scene.marks.electricalMarkerSets[UnconnectedFootprintPads].insert(key);
    }
    const bool draft = state.contains(QLatin1String("draft"));
    const ComponentRenderItem item = buildComponentRenderItem(scene, instances.first(), draft, draft);
    const ComponentPadRenderItem &pad = item.pads.at(padId == QLatin1String("pad_1") ? 0 : 1);
    QCOMPARE(pad.fill, fill);
    QCOMPARE(pad.outline, outline);
    QCOMPARE(pad.outlineWidth, width);
    QCOMPARE(pad.isPinOne, padId == QLatin1String("pad_1"));
}

// 0 is the result for a pad with no room for a number. The first two rows miss one limit each,
// 10.9 against a width of 11 and 8.9 against a height of 9; the third meets both exactly and gets
// size 7.
void CanvasComponentPaintTest::pinNumberSizes_data() {
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<int>("pixels");
    QTest::newRow("too narrow") << QSizeF(10.9, 40) << 0;
    QTest::newRow("too low") << QSizeF(40, 8.9) << 0;
    QTest::newRow("smallest") << QSizeF(11, 9) << 7;
    QTest::newRow("middle") << QSizeF(20, 22) << 9;
    QTest::newRow("large, at most 12") << QSizeF(80, 60) << 12;
}

void CanvasComponentPaintTest::pinNumberSizes() {
    QFETCH(QSizeF, size);
    QFETCH(int, pixels);
    QCOMPARE(pinNumberPixelSize(QRectF(QPointF(3, 4), size)), pixels);
}

// The label needs a placed instance on the shown layer and a pin with a net name. After the good
// case each later check breaks one of these conditions.
void CanvasComponentPaintTest::netLabelOfTheHighlightedPin() {
    const ProjectImage shown = layer();
    const QList<ComponentInstance> instances = {instance(QStringLiteral("u1"), QPointF(5, 5))};
    ComponentScene scene = sceneOf(shown, instances);
    const QString key = makeComponentPadId(QStringLiteral("u1"), QStringLiteral("pad_3"));
    scene.highlightedPin = {QStringLiteral("cad_1"), key, QStringLiteral("GND")};
    ComponentSceneItems items = buildComponentSceneItems(scene);
    QVERIFY(items.hasNetLabel);
    QCOMPARE(items.netLabelText, QStringLiteral("U1:3  GND"));
    QCOMPARE(items.netLabelAnchor, items.items.first().pads.at(2).polygon.boundingRect().topRight());
    // Another layer, no net name, or only the draft: no label.
    scene.highlightedPin = {QStringLiteral("cad_2"), key, QStringLiteral("GND")};
    QVERIFY(!buildComponentSceneItems(scene).hasNetLabel);
    scene.highlightedPin = {QStringLiteral("cad_1"), key, QString()};
    QVERIFY(!buildComponentSceneItems(scene).hasNetLabel);
    scene.highlightedPin = {QStringLiteral("cad_1"), key, QStringLiteral("GND")};
    // With the only instance under edit, the draft takes its place and no placed pad is left to
    // carry the label.
    scene.editIndex = 0;
    scene.draft = &instances.first();
    QVERIFY(!buildComponentSceneItems(scene).hasNetLabel);
}

void CanvasComponentPaintTest::draftLabel() {
    const ProjectImage shown = layer();
    ComponentInstance draft = instance(QStringLiteral("u1"), QPointF(5, 5), BoardSide::BOTTOM);
    // Already within 0 to 360, so it is not wrapped, and rounding to whole degrees then gives 360°
    // instead of 0°.
    draft.rotation_degrees = 359.6;
    draft.comment = QStringLiteral("  near the connector ");
    const QList<ComponentInstance> none;
    ComponentScene scene = sceneOf(shown, none);
    scene.draft = &draft;
    QCOMPARE(buildComponentSceneItems(scene).items.first().label,
             QStringLiteral("U1  SOT-23-3 (Nexperia reflow) — near the connector  360°  MIRROR"));
    // Negative angles are brought into the positive range: -90 + 360 = 270.
    draft.rotation_degrees = -90.0;
    // The side is still BOTTOM, yet MIRROR disappears from the label: the word follows the
    // mirrored flag and not the board side.
    draft.mirrored = false;
    draft.comment.clear();
    QCOMPARE(buildComponentSceneItems(scene).items.first().label,
             QStringLiteral("U1  SOT-23-3 (Nexperia reflow)  270°"));
}

void CanvasComponentPaintTest::paintedPixels() {
    // A large footprint at 20 px per mm: pads carry their numbers, the body its outline.
    const ProjectImage shown = layer(0.05);
    const QList<ComponentInstance> instances = {instance(QStringLiteral("u1"), QPointF(5, 5))};
    ComponentScene scene = sceneOf(shown, instances);
    scene.selectedIndex = 0;
    const ComponentSceneItems items = buildComponentSceneItems(scene);
    testing::RecordingDevice device(200, 200);
    {
        QPainter painter(&device);
        paintComponentItems(painter, items.items);
        paintComponentNetLabel(painter, QPointF(150, 150), QStringLiteral("U1:1  GND"));
    }
    // The list is in painting order: the pad numbers, the item's own label, then the net label, so
    // a later text lies over an earlier one.
    QCOMPARE(device.engine.texts, (QStringList{"1", "2", "3", "U1  SOT-23-3 (Nexperia reflow)", "U1:1  GND"}));

    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        paintComponentItems(painter, items.items);
    }
    // The selected outline passes the body's left edge at x = 71 (5 mm - 1.45 mm at 20 px per mm).
    const QColor edge = image.pixelColor(71, 100);
    // Limits are used instead of an exact colour, since smoothing may blend the line with the
    // black ground. The cyan #00e5ff has full blue and no red, whereas the unselected outline
    // #d6e2e8 has a red of 0xd6 = 214.
    QVERIFY2(edge.blue() > 200 && edge.red() < 80, qPrintable(edge.name()));
}

void CanvasComponentPaintTest::selectionOverlay() {
    ProjectImage shown = layer();
    shown.setTraces({CanvasFixture::trace(QStringLiteral("t1"), {QPoint(10, 10), QPoint(50, 10), QPoint(50, 40)}, 0.2),
                     CanvasFixture::trace(QStringLiteral("t2"), {QPoint(70, 70)}, 0.2)});
    shown.setVias({CanvasFixture::via(QStringLiteral("v1"), QPoint(100, 100), 3.0)});
    ObjectSelection selection;
    selection.bindLayer(&shown);
    // Dragged from right to left, so the start is not the top left corner and the overlay has to
    // normalise the rectangle: x from 5 to 120 is 115 wide, y from 5 to 110 is 105 high.
    selection.beginRubberBand(QPointF(120, 5));
    selection.dragRubberBand(QPointF(5, 110));
    SelectionOverlay overlay = buildSelectionOverlay(shown, selection, QTransform(), 1.0);
    QVERIFY(overlay.rubberBandShown);
    QVERIFY(overlay.rubberBandLeftward);
    QCOMPARE(overlay.rubberBand, QRectF(5, 5, 115, 105));
    // Objects under the band are not selected while it is being dragged; finishRubberBand makes
    // the selection.
    QVERIFY(!overlay.hasSelection);
    selection.finishRubberBand();
    QVERIFY(selection.traceIds().contains(QStringLiteral("t1")));
    QVERIFY(selection.viaIds().contains(QStringLiteral("v1")));

    // At a very low zoom a VIA still shows a circle of 2 px; a one-point trace gives no segment.
    overlay = buildSelectionOverlay(shown, selection, QTransform::fromScale(0.1, 0.1), 0.1);
    QVERIFY(!overlay.rubberBandShown);
    QVERIFY(overlay.hasSelection);
    QCOMPARE(overlay.traceSegments.size(), 2);
    QCOMPARE(overlay.viaCircles.size(), 1);
    // The centre follows the view, 100 x 0.1 = 10, while the size stops at its minimum of 2.
    QCOMPARE(overlay.viaCircles.first().first, QPointF(10, 10));
    QCOMPARE(overlay.viaCircles.first().second, 2.0);
    QVERIFY(!overlay.bounds.isEmpty());

    // Left to right the band is the blue, solid one; a photo layer has no overlay.
    selection.beginRubberBand(QPointF(5, 5));
    // The band is left unfinished, since the checks below need it to be shown.
    selection.dragRubberBand(QPointF(20, 20));
    QVERIFY(!buildSelectionOverlay(shown, selection, QTransform(), 1.0).rubberBandLeftward);
    shown.setLayerKind(QStringLiteral("CROP"));
    QVERIFY(!buildSelectionOverlay(shown, selection, QTransform(), 1.0).rubberBandShown);
    // The layer kind is compared without regard to case and outer blanks.
    shown.setLayerKind(QStringLiteral(" cad "));
    QVERIFY(buildSelectionOverlay(shown, selection, QTransform(), 1.0).rubberBandShown);

    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        paintSelectionOverlay(painter, buildSelectionOverlay(shown, selection, QTransform(), 1.0));
    }
    // x = 5 is the left edge of the band, which runs from (5, 5) to (20, 20), and y = 12 is clear
    // of its corners.
    const QColor band = image.pixelColor(5, 12);
    QVERIFY2(band.blue() > 150 && band.red() < 100, qPrintable(band.name()));
}

void CanvasComponentPaintTest::objectLabels() {
    ProjectImage shown = layer();
    CADTrace trace =
        CanvasFixture::trace(QStringLiteral("t1"), {QPoint(0, 0), QPoint(40, 0), QPoint(40, 40), QPoint(80, 40)}, 0.2);
    trace.annotation_function = QStringLiteral("CLK");
    // Runs of blanks shrink to one and the outer ones go, leaving "to the MCU".
    trace.comment = QStringLiteral("  to   the MCU ");
    CADTrace silent = CanvasFixture::trace(QStringLiteral("t2"), {QPoint(0, 100), QPoint(50, 100)}, 0.2);
    silent.comment = QStringLiteral("no function: no label");
    CADPad note = CanvasFixture::pad(QStringLiteral("p1"), QRect(100, 100, 20, 10));
    // With the function NOTE the comment alone is the text, so the word NOTE is not shown. p2, a
    // note without a comment, therefore has no label at all.
    note.annotation_function = QStringLiteral("NOTE");
    note.comment = QStringLiteral("test point");
    CADPad emptyNote = CanvasFixture::pad(QStringLiteral("p2"), QRect(150, 150, 10, 10));
    emptyNote.annotation_function = QStringLiteral("NOTE");
    CopperArea area;
    area.id = QStringLiteral("a1");
    area.annotation_function = QStringLiteral("GND");
    area.outline = {QPoint(20, 120), QPoint(60, 120), QPoint(60, 180), QPoint(20, 180)};
    shown.setTraces({trace, silent});
    shown.setPads({note, emptyNote});
    shown.setCopperAreas({area});

    ObjectSelection selection;
    selection.bindLayer(&shown);
    // The single selection: the trace, labelled at the middle of its middle segment.
    QList<ObjectLabel> labels = buildObjectLabels(shown, selection, ObjectKind::Trace, 0, QTransform());
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels.first().text, QStringLiteral("CLK — to the MCU"));
    // Of the trace's three segments the middle one runs from (40, 0) to (40, 40), which puts its
    // centre at (40, 20).
    QCOMPARE(labels.first().anchor, QPointF(40, 20));
    QVERIFY(buildObjectLabels(shown, selection, ObjectKind::Trace, 1, QTransform()).isEmpty());
    QVERIFY(buildObjectLabels(shown, selection, std::nullopt, -1, QTransform()).isEmpty());

    // A multi-selection labels every selected object that has a text, in list order.
    selection.beginRubberBand(QPointF(-10, -10));
    selection.dragRubberBand(QPointF(190, 190));
    selection.finishRubberBand();
    // The same kind and index as before are passed, but now the multi-selection decides which
    // objects are labelled.
    labels = buildObjectLabels(shown, selection, ObjectKind::Trace, 0, QTransform());
    QStringList texts;
    for (const ObjectLabel &label : labels)
        texts << label.text;
    // Traces come before pads, and pads before copper areas. t2 and p2 are inside the band too,
    // but have no text and drop out.
    QCOMPARE(texts, (QStringList{"CLK — to the MCU", "test point", "GND"}));
    QCOMPARE(labels.at(1).anchor, QPointF(110, 105));
    // The area's label sits at the middle of its top edge: halfway between x = 20 and x = 60, at y
    // = 120.
    QCOMPARE(labels.at(2).anchor, QPointF(40, 120));
}

void CanvasComponentPaintTest::labelPainting() {
    const QRect widget(0, 0, 200, 200);
    auto drawnTexts = [&widget](const ObjectLabel &label) {
        testing::RecordingDevice device(200, 200);
        QPainter painter(&device);
        QFont font = painter.font();
        font.setPixelSize(12);
        painter.setFont(font);
        paintObjectLabel(painter, label, widget);
        painter.end();
        return device.engine.texts;
    };
    // The anchor may lie a little outside the widget: 15 pixels off is still drawn, while 25
    // pixels, to the left or below the bottom edge at 200, is not.
    QCOMPARE(drawnTexts({QPointF(-15, 100), QStringLiteral("GND")}), QStringList{"GND"});
    QVERIFY(drawnTexts({QPointF(-25, 100), QStringLiteral("GND")}).isEmpty());
    QVERIFY(drawnTexts({QPointF(100, 225), QStringLiteral("GND")}).isEmpty());
    // 200 wide letters do not fit into a widget of 200 pixels, so the text is shortened and ends
    // with the ellipsis U+2026.
    const QStringList elided = drawnTexts({QPointF(100, 100), QString(200, QLatin1Char('W'))});
    QCOMPARE(elided.size(), 1);
    QVERIFY(elided.first().endsWith(QChar(0x2026)));
    QVERIFY(elided.first().size() < 200);
}

QTEST_MAIN(CanvasComponentPaintTest)
#include "test_canvas_componentpaint.moc"
