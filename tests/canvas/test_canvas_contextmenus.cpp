/*
 * Opens the canvas's context menus for objects, components, placements, multi-selections and
 * dimensions, compares their entries, and triggers single actions to see what they change. Menus
 * are normally returned instead of shown, so a test can hold one, alter the data behind it and
 * then trigger an entry. Results are read from the fixture's layer, instances and measurements,
 * and from counters in callbacks. Input boxes take answers queued in prompts, and dialogs are run
 * by a function the test supplies. In the listed texts "[off]" marks a disabled entry, ">" a
 * submenu and "-" a separator.
 */
#include "canvasselection.h"
#include "objectannotationdialog.h"
#include "placementcanvasfixture.h"
#include "smdfootprintpresets.h"

#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

using namespace testing;

// Every test makes its own PlacementCanvas, so the undo steps, selections and queued answers of
// one do not reach the next.
class CanvasContextMenusTest : public QObject {
    Q_OBJECT

private slots:
    void objectMenuEntries_data();
    void objectMenuEntries();
    void objectMenuSelectsWhatItOpensFor();
    void objectMenuEffects();
    void objectMenuActsOnItsObjectAfterAListChange();
    void waitingViaEntries();
    void outsideThePictureOnlyTheLibraries();
    void uncalibratedLayerHasNoComponentPick();
    void placementMenuEntries();
    void placedComponentMenu();
    void projectTextsReadAsWritten();
    void multiSelectionMenu();
    void dimensionMenu();
    void refusedNoteAndDimensionEdits();
};

namespace {

// A copper layer with a trace (a corner at (100, 100)), a pad, a VIA and a copper area, each away from the others.
void addObjects(ProjectImage &layer) {
    // The lists are set on the layer directly and not through the editor, so they leave no undo
    // step and the menus start with Undo disabled.
    layer.setTraces(
        {CanvasFixture::trace(QStringLiteral("trace_1"), {QPoint(40, 100), QPoint(100, 100), QPoint(100, 40)}, 0.2)});
    layer.setPads({CanvasFixture::pad(QStringLiteral("pad_1"), QRect(190, 30, 20, 20))});
    layer.setVias({CanvasFixture::via(QStringLiteral("via_1"), QPoint(300, 50), 6.0)});
    CopperArea area;
    area.id = QStringLiteral("copper_area_1");
    area.outline = {QPoint(200, 180), QPoint(280, 180), QPoint(280, 260), QPoint(200, 260)};
    layer.setCopperAreas({area});
}

// Where each object of addObjects is picked; the empty board elsewhere.
QPointF objectPoint(const QString &kind) {
    if (kind == QLatin1String("trace corner"))
        return QPointF(100, 100);
    // On the first segment, 20 pixels from its end at (40, 100) and 40 from the corner, too far
    // for the entry that edits the nearest corner.
    if (kind == QLatin1String("trace"))
        return QPointF(60, 100);
    if (kind == QLatin1String("pad"))
        return QPointF(200, 40);
    if (kind.startsWith(QLatin1String("via")))
        return QPointF(300, 50);
    if (kind == QLatin1String("area"))
        return QPointF(240, 220);
    // Names not listed above, "empty" among them, end on free board to the right of the copper
    // area.
    return QPointF(360, 250);
}

// Both close the object menus below and are all that remains where nothing can be edited, such as
// outside the picture.
const QStringList kLibraries = {QStringLiteral("Component Library..."), QStringLiteral("Footprint Library...")};
// Undo and Redo are off because nothing has been edited yet. The separators belong to this block,
// so a menu without history has to bring its own.
const QStringList kHistory = {QStringLiteral("-"), QStringLiteral("Undo [off]"), QStringLiteral("Redo [off]"),
                              QStringLiteral("-")};

// Describes a through via whose master is the given via. The second contact is only named:
// addObjects creates no via "v".
ViaLinking::Link linkOf(const QString &layerId, const QString &viaId) {
    ViaLinking::Link link;
    link.id = QStringLiteral("via_link_1");
    link.master_layer_id = layerId;
    link.master_via_id = viaId;
    link.members = {ViaLinking::Member{layerId, viaId},
                    ViaLinking::Member{QStringLiteral("cad_2"), QStringLiteral("v")}};
    return link;
}

} // namespace

// The object column names the spot to click, resolved by objectPoint, and setup is a keyword that
// objectMenuEntries turns into a change of the fixture. Whole lists are compared, so the order of
// the entries counts too.
void CanvasContextMenusTest::objectMenuEntries_data() {
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("entries");
    const QString properties = QStringLiteral("Свойства >");
    // On a corner the menu has one entry more than in the next row: "Edit nearest Trace
    // corner...".
    QTest::newRow("trace at a corner") << "trace corner"
                                       << ""
                                       << QStringList{"Trace properties on right [off]",
                                                      properties,
                                                      "Continue trace from last point",
                                                      "Move trace node",
                                                      "Edit all Trace corners...",
                                                      "Edit nearest Trace corner...",
                                                      "Edit trace width...",
                                                      "Move Trace",
                                                      "Delete Trace"} +
                                              kHistory + kLibraries;
    QTest::newRow("trace away from its corners") << "trace"
                                                 << ""
                                                 << QStringList{"Trace properties on right [off]",
                                                                properties,
                                                                "Continue trace from last point",
                                                                "Move trace node",
                                                                "Edit all Trace corners...",
                                                                "Edit trace width...",
                                                                "Move Trace",
                                                                "Delete Trace"} +
                                                        kHistory + kLibraries;
    QTest::newRow("pad") << "pad"
                         << ""
                         << QStringList{"Pad properties on right [off]",
                                        properties,
                                        "Edit SMD PAD properties...",
                                        "Rotate PAD 90 degrees",
                                        "Set PAD rotation angle...",
                                        "Duplicate PAD",
                                        "Move PAD to layer...",
                                        "Move Pad",
                                        "Delete Pad"} +
                                kHistory + kLibraries;
    QTest::newRow("via") << "via"
                         << ""
                         << QStringList{"Via properties on right [off]", properties,  "Редактор VIA...", "Move Via",
                                        "Link Via to layers...",         "Delete Via"} +
                                kHistory + kLibraries;
    // A linked via is no longer moved, linked or deleted on its own: those three entries give way
    // to two that speak of the whole through via.
    QTest::newRow("linked via on TOP") << "via"
                                       << "linked"
                                       << QStringList{"Via properties on right [off]", properties, "Редактор VIA...",
                                                      "Переместить сквозную VIA (все контакты)",
                                                      "Удалить сквозную VIA на всех слоях"} +
                                              kHistory + kLibraries;
    // On an INNER layer the delete entry offers to remove this layer's contact and keep the
    // passage, whereas on TOP it offers to remove the via from all layers.
    QTest::newRow("linked via on INNER") << "via"
                                         << "linked inner"
                                         << QStringList{"Via properties on right [off]", properties, "Редактор VIA...",
                                                        "Переместить сквозную VIA (все контакты)",
                                                        "Удалить контакт INNER (сохранить проход)"} +
                                                kHistory + kLibraries;
    // While a via waits, the entries for moving, linking and deleting make room for finishing or
    // cancelling the link.
    QTest::newRow("via waiting for its MASTER")
        << "via"
        << "waiting"
        << QStringList{"Via properties on right [off]", properties, "Редактор VIA...", "Завершить распространение",
                       "Отменить связь"} +
               kHistory + kLibraries;
    QTest::newRow("copper area") << "area"
                                 << ""
                                 << QStringList{"Copper Area properties on right [off]",
                                                properties,
                                                "Edit Copper Area corners",
                                                "Медная область — контакты и зазоры / Copper contacts...",
                                                "Move Copper Area",
                                                "Delete Copper Area"} +
                                        kHistory + kLibraries;
    QTest::newRow("empty board") << "empty"
                                 << ""
                                 << QStringList{"Draw trace...", "Place SMD PAD >", "Place via...",
                                                "Draw rectangular Copper Area", "Draw polygon Copper Area"} +
                                        kHistory + kLibraries;
    // Copper areas are listed but disabled here, while traces, pads and vias stay available.
    QTest::newRow("empty board of a silkscreen layer")
        << "empty"
        << "silkscreen"
        << QStringList{"Draw trace...", "Place SMD PAD >", "Place via...", "Draw rectangular Copper Area [off]",
                       "Draw polygon Copper Area [off]"} +
               kHistory + kLibraries;
    // Locking takes the drawing and history entries out altogether instead of disabling them. An
    // object still keeps its two properties entries, as the next row shows.
    QTest::newRow("empty board of a locked layer") << "empty"
                                                   << "locked" << kLibraries;
    QTest::newRow("pad of a locked layer")
        << "pad"
        << "locked" << QStringList{"Pad properties on right [off]", properties, "-"} + kLibraries;
    QTest::newRow("board outline") << "empty"
                                   << "outline"
                                   << QStringList{"Board Outline — редактор контура…",
                                                  "-",
                                                  "Draw trace...",
                                                  "Place SMD PAD >",
                                                  "Place via...",
                                                  "Draw rectangular Copper Area [off]",
                                                  "Draw polygon Copper Area [off]"} +
                                          kHistory + kLibraries;
}

// Applies the setup before opening the menu, because the entries are decided when the menu is
// built.
void CanvasContextMenusTest::objectMenuEntries() {
    QFETCH(QString, object);
    QFETCH(QString, setup);
    QFETCH(QStringList, entries);
    PlacementCanvas f;
    addObjects(f.layer());
    if (setup.startsWith(QLatin1String("linked"))) {
        f.links = {linkOf(QStringLiteral("cad_1"), QStringLiteral("via_1"))};
        if (setup.endsWith(QLatin1String("inner")))
            f.layer().setGerberLayerSide(QStringLiteral("INNER"));
    } else if (setup == QLatin1String("waiting")) {
        // The first callback answers whether a via is waiting, here the one at index 0. The second
        // would receive the user's choice and is not reached, as this test triggers nothing.
        f.canvas.setViaLinkCallbacks([](ProjectImage *, int index) { return index == 0; },
                                     [](ProjectImage *, int, bool) {});
    } else if (setup == QLatin1String("silkscreen")) {
        f.layer().setGerberLayerType(QStringLiteral("SILKSCREEN"));
    } else if (setup == QLatin1String("locked")) {
        f.layer().setLocked(true);
    } else if (setup == QLatin1String("outline")) {
        f.layer().setGerberLayerType(QStringLiteral("BOARD_OUTLINE"));
        // An empty action callback is enough, since only the entries are compared.
        f.canvas.setActivateActionCallback([] {});
    }
    std::unique_ptr<QMenu> menu = f.canvas.objectContextMenu(f.widgetAt(objectPoint(object)), QPoint());
    QVERIFY(menu);
    QCOMPARE(menu->objectName(), QStringLiteral("canvasObjectContextMenu"));
    QCOMPARE(menuEntries(menu.get()), entries);
    if (object != QLatin1String("empty")) {
        const QMenu *properties = menuEntry(menu.get(), QStringLiteral("Свойства"))->menu();
        QCOMPARE(menuEntries(properties), QStringList{setup == QLatin1String("locked") ? "Функция / комментарий… [off]"
                                                                                       : "Функция / комментарий…"});
    } else if (setup != QLatin1String("locked")) {
        // The empty board of a locked layer is left out, as its menu has no pad submenu to look
        // into.
        QCOMPARE(menuEntries(menuEntry(menu.get(), QStringLiteral("Place SMD PAD"))->menu()),
                 (QStringList{"Rectangle...", "Rounded rectangle...", "Oval...", "Round..."}));
    }
}

void CanvasContextMenusTest::objectMenuSelectsWhatItOpensFor() {
    PlacementCanvas f;
    addObjects(f.layer());
    int selections = 0;
    f.canvas.setSelectionChangedCallback(
        [&selections](ProjectImage *, const std::optional<ObjectRef> &) { ++selections; });
    selections = 0;
    // The returned menu is not kept, so it is destroyed at the end of this statement, which stands
    // for a menu closed without a choice.
    f.canvas.objectContextMenu(f.widgetAt(objectPoint(QStringLiteral("pad"))), QPoint());
    QCOMPARE(f.canvas.selectedObjectKind(), ObjectKind::Pad);
    QCOMPARE(f.canvas.selectedObjectIndex(), 0);
    QCOMPARE(selections, 1);
    // Closing the menu without a choice keeps that selection; empty board selects nothing.
    f.canvas.objectContextMenu(f.widgetAt(objectPoint(QStringLiteral("trace"))), QPoint());
    QCOMPARE(f.canvas.selectedObjectKind(), ObjectKind::Trace);
    QCOMPARE(f.canvas.selectedTraceIndex(), 0);
    f.canvas.objectContextMenu(f.widgetAt(objectPoint(QStringLiteral("empty"))), QPoint());
    QCOMPARE(f.canvas.selectedObjectKind(), std::nullopt);
    QCOMPARE(f.canvas.selectedObjectIndex(), -1);
    // One report each for the pad, the trace and the cleared selection.
    QCOMPARE(selections, 3);
}

void CanvasContextMenusTest::objectMenuEffects() {
    PlacementCanvas f;
    addObjects(f.layer());
    QList<int> tools;
    f.canvas.setToolRequestCallback([&tools](PCBDrawingTool tool) { tools.append(int(tool)); });
    int libraries = 0;
    // The two callbacks add 1 and 10, so after one trigger of each library entry the sum is 11;
    // calling one of them twice would give 2 or 20.
    f.canvas.setOpenComponentLibraryCallback([&libraries] { libraries += 1; });
    f.canvas.setOpenFootprintLibraryCallback([&libraries] { libraries += 10; });

    // Drawing tools go to the owner's command by number.
    std::unique_ptr<QMenu> menu = f.canvas.objectContextMenu(f.widgetAt(objectPoint(QStringLiteral("empty"))), {});
    // menuEntry also finds entries inside submenus: the four pad shapes sit below "Place SMD PAD".
    for (const char *entry :
         {"Draw trace...", "Rectangle...", "Rounded rectangle...", "Oval...", "Round...", "Place via...",
          "Draw rectangular Copper Area", "Draw polygon Copper Area", "Component Library...", "Footprint Library..."})
        menuEntry(menu.get(), QString::fromUtf8(entry))->trigger();
    // Eight drawing entries were triggered, and each passes its own number, 1 to 8, in the order
    // used above.
    QCOMPARE(tools, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    QCOMPARE(libraries, 11);

    // A cancelled width input still reports the layer, the state and the selection.
    f.layerModified = 0;
    int states = 0;
    f.canvas.setStateChangedCallback([&states] { ++states; });
    states = 0;
    menu = f.canvas.objectContextMenu(f.widgetAt(objectPoint(QStringLiteral("trace"))), {});
    // No answer is queued, so the width prompt counts as cancelled and the width stays 0.2.
    menuEntry(menu.get(), QStringLiteral("Edit trace width..."))->trigger();
    QCOMPARE(f.prompts.prompts().last().title, QStringLiteral("Trace width"));
    QCOMPARE(f.prompts.prompts().last().text, QStringLiteral("Width (mm):"));
    QCOMPARE(f.layer().traces().first().width_mm, 0.2);
    QCOMPARE(f.layerModified, 1);
    QCOMPARE(states, 1);
    f.prompts.addAnswer(0.35);
    menuEntry(menu.get(), QStringLiteral("Edit trace width..."))->trigger();
    QCOMPARE(f.layer().traces().first().width_mm, 0.35);

    // The annotation dialog's texts go to the editor as one edit, without a layer notice.
    f.canvas.setDialogRunner([](QDialog &dialog) {
        // The runner stands in for the user: it finds the fields by object name, fills them and
        // accepts. The blanks around GND are removed before the text is stored.
        dialog.findChild<QComboBox *>(QStringLiteral("annotationFunction"))->setCurrentText(QStringLiteral(" GND "));
        dialog.findChild<QTextEdit *>(QStringLiteral("annotationComment"))->setPlainText(QStringLiteral("return"));
        return int(QDialog::Accepted);
    });
    f.layerModified = 0;
    menu = f.canvas.objectContextMenu(f.widgetAt(objectPoint(QStringLiteral("pad"))), {});
    menuEntry(menu.get(), QStringLiteral("Функция / комментарий…"))->trigger();
    QCOMPARE(f.layer().pads().first().annotation_function, QStringLiteral("GND"));
    QCOMPARE(f.layer().pads().first().comment, QStringLiteral("return"));
    QCOMPARE(f.layerModified, 0);

    // Duplicate selects the copy; Delete removes the picked object; Undo brings it back.
    menuEntry(menu.get(), QStringLiteral("Duplicate PAD"))->trigger();
    QCOMPARE(f.layer().pads().size(), 2);
    QCOMPARE(f.canvas.selectedObjectKind(), ObjectKind::Pad);
    // The copy is appended behind the original and takes over the selection.
    QCOMPARE(f.canvas.selectedObjectIndex(), 1);
    // A new menu is opened because an entry acts on the object its menu was opened for, and that
    // has to be the area now, not the pad.
    menu = f.canvas.objectContextMenu(f.widgetAt(objectPoint(QStringLiteral("area"))), {});
    menuEntry(menu.get(), QStringLiteral("Delete Copper Area"))->trigger();
    QVERIFY(f.layer().copperAreas().isEmpty());
    menu = f.canvas.objectContextMenu(f.widgetAt(objectPoint(QStringLiteral("empty"))), {});
    QAction *undo = menuEntry(menu.get(), QStringLiteral("Undo"));
    QVERIFY(undo->isEnabled());
    undo->trigger();
    QCOMPARE(f.layer().copperAreas().size(), 1);

    // The pad editors on an uncalibrated layer say why they cannot open.
    f.layer().setDirectionalCalibration(0.0, QTransform());
    // Both calibration values are cleared, the directional one and the plain one, so neither can
    // supply a scale.
    f.layer().setCalibrationPixels(0.0);
    f.prompts.clearPrompts();
    menu = f.canvas.objectContextMenu(f.widgetAt(objectPoint(QStringLiteral("pad"))), {});
    menuEntry(menu.get(), QStringLiteral("Edit SMD PAD properties..."))->trigger();
    QCOMPARE(f.prompts.prompts().size(), 1);
    QCOMPARE(f.prompts.prompts().first().title, QStringLiteral("CAD size"));
    QCOMPARE(f.prompts.prompts().first().text, QStringLiteral("Calibrate the CAD layer first."));
}

void CanvasContextMenusTest::objectMenuActsOnItsObjectAfterAListChange() {
    // The menu opened on pad_1 stays open while the pad list changes (a pad put before it, then pad_1 gone).
    PlacementCanvas f;
    addObjects(f.layer());
    // Opened while pad_1 is at index 0. The entries must find their pad by identity, since that
    // index will soon belong to another pad.
    const std::unique_ptr<QMenu> menu = f.canvas.objectContextMenu(f.widgetAt(objectPoint(QStringLiteral("pad"))), {});
    QList<CADPad> pads = f.layer().pads();
    // pad_1 moves from index 0 to 1. An action that had kept the index would now turn pad_0.
    pads.prepend(CanvasFixture::pad(QStringLiteral("pad_0"), QRect(20, 200, 20, 20)));
    f.layer().setPads(pads);
    menuEntry(menu.get(), QStringLiteral("Rotate PAD 90 degrees"))->trigger();
    QCOMPARE(f.layer().pads().at(0).rotation_degrees, 0.0);
    QCOMPARE(f.layer().pads().at(1).rotation_degrees, 90.0);
    // The copy goes to the end of the list and brings along the 90 degrees that only pad_1 has.
    menuEntry(menu.get(), QStringLiteral("Duplicate PAD"))->trigger();
    QCOMPARE(f.layer().pads().size(), 3);
    QCOMPARE(f.layer().pads().at(2).rotation_degrees, 90.0); // the copy is of pad_1

    // Keeps pad_0 and the copy and drops pad_1. The copy looks like pad_1 and now stands at its
    // index 1, yet it is a different pad and must not be changed in its place.
    f.layer().setPads({f.layer().pads().at(0), f.layer().pads().at(2)});
    const QList<CADPad> before = f.layer().pads();
    // Both entries find their pad gone and do nothing, so the list still equals the copy taken
    // before.
    menuEntry(menu.get(), QStringLiteral("Rotate PAD 90 degrees"))->trigger();
    menuEntry(menu.get(), QStringLiteral("Duplicate PAD"))->trigger();
    QCOMPARE(f.layer().pads(), before);
}

void CanvasContextMenusTest::waitingViaEntries() {
    PlacementCanvas f;
    addObjects(f.layer());
    QStringList calls;
    f.canvas.setViaLinkCallbacks([](ProjectImage *, int) { return true; },
                                 [&calls](ProjectImage *layer, int index, bool finish) {
                                     // The flag prints as 1 or 0, so "cad_1 0 1" means layer
                                     // cad_1, via index 0, finish, and "cad_1 0 0" is the
                                     // cancellation.
                                     calls << QStringLiteral("%1 %2 %3").arg(layer->id()).arg(index).arg(finish);
                                 });
    std::unique_ptr<QMenu> menu = f.canvas.objectContextMenu(f.widgetAt(objectPoint(QStringLiteral("via"))), {});
    menuEntry(menu.get(), QStringLiteral("Завершить распространение"))->trigger();
    menuEntry(menu.get(), QStringLiteral("Отменить связь"))->trigger();
    QCOMPARE(calls, (QStringList{"cad_1 0 1", "cad_1 0 0"}));
}

void CanvasContextMenusTest::outsideThePictureOnlyTheLibraries() {
    PlacementCanvas f;
    // Even with a placement running, or a component reaching past the edge.
    QVERIFY(f.canvas.startComponentPlacement(transistorSnapshot(), QStringLiteral("Q1")));
    // The click lies 10 pixels left of the picture. Object and placement entries are left out, and
    // opening this menu does not end the running placement.
    std::unique_ptr<QMenu> menu = f.canvas.objectContextMenu(f.widgetAt(QPointF(-10, 150)), QPoint());
    QCOMPARE(menu->objectName(), QStringLiteral("canvasLibraryMenu"));
    QCOMPARE(menuEntries(menu.get()), kLibraries);
    QVERIFY(f.canvas.placement().isActive());
    // Not a CAD layer: no object menu at all.
    f.layer().setLayerKind(QStringLiteral("CROP"));
    // The result is null and not an empty menu, so a caller has to test it before use.
    QVERIFY(!f.canvas.objectContextMenu(f.widgetAt(QPointF(100, 100)), QPoint()));
}

void CanvasContextMenusTest::uncalibratedLayerHasNoComponentPick() {
    // Without a scale every click would map to (0, 0) mm, where this footprint lies.
    PlacementCanvas f(0.0);
    // No position is set, which leaves the footprint at the origin of the board.
    ComponentLibrary::ComponentInstance instance;
    instance.id = QStringLiteral("u1");
    instance.reference_designator = QStringLiteral("U1");
    instance.layer_id = QStringLiteral("cad_1");
    instance.board_side = ComponentLibrary::BoardSide::TOP;
    instance.definition_snapshot = transistorSnapshot();
    f.instances = {instance};
    std::unique_ptr<QMenu> menu = f.canvas.objectContextMenu(f.widgetAt(QPointF(5, 5)), QPoint());
    QCOMPARE(menu->objectName(), QStringLiteral("canvasObjectContextMenu"));
    QCOMPARE(f.canvas.placement().selectedIndex(), -1);
}

// Walks a placement through its states: following the cursor, fixed, following again, cancelled.
// The menu is opened anew to see the entries of a new state.
void CanvasContextMenusTest::placementMenuEntries() {
    PlacementCanvas f;
    QVERIFY(f.canvas.startComponentPlacement(transistorSnapshot(), QStringLiteral("Q1")));
    std::unique_ptr<QMenu> menu = f.canvas.placementContextMenu(f.widgetAt(QPointF(100, 100)));
    // The first entry is a heading and therefore disabled. A draft that still follows the cursor
    // cannot be accepted, so "Accept component" stays off until the position is fixed.
    QCOMPARE(
        menuEntries(menu.get()),
        (QStringList{"Q1 — component placement [off]", "Fix position here", "Set rotation angle...", "Flip component",
                     "-", "Accept component [off]", "Cancel component", "-", "Component Library..."}));
    // Outside the picture the position cannot be fixed there.
    menu = f.canvas.placementContextMenu(f.widgetAt(QPointF(-20, 100)));
    QVERIFY(!menuEntry(menu.get(), QStringLiteral("Fix position here"))->isEnabled());
    // Flipping and rotating do not depend on where the click was, so they work from this menu too.
    menuEntry(menu.get(), QStringLiteral("Flip component"))->trigger();
    QVERIFY(f.canvas.placement().draft()->mirrored);
    // The angle is brought into the positive range before it is stored: -30 + 360 = 330.
    f.prompts.addAnswer(-30.0);
    menuEntry(menu.get(), QStringLiteral("Set rotation angle..."))->trigger();
    QCOMPARE(f.canvas.placement().draft()->rotation_degrees, 330.0);

    menu = f.canvas.placementContextMenu(f.widgetAt(QPointF(100, 100)));
    menuEntry(menu.get(), QStringLiteral("Fix position here"))->trigger();
    menu = f.canvas.placementContextMenu(f.widgetAt(QPointF(100, 100)));
    QCOMPARE(menuEntries(menu.get()),
             (QStringList{"Q1 — component placement [off]", "Move component again", "Set rotation angle...",
                          "Flip component", "-", "Accept component", "Cancel component", "-", "Component Library..."}));
    menuEntry(menu.get(), QStringLiteral("Move component again"))->trigger();
    QVERIFY(f.canvas.placement().isFollowingCursor());
    menuEntry(menu.get(), QStringLiteral("Cancel component"))->trigger();
    QVERIFY(!f.canvas.placement().isActive());
    QVERIFY(f.instances.isEmpty());

    // A footprint, and a placed component being moved.
    int footprintLibrary = 0;
    f.canvas.setOpenFootprintLibraryCallback([&footprintLibrary] { ++footprintLibrary; });
    QVERIFY(f.canvas.startFootprintPlacement(
        ComponentLibrary::makeUnassignedFootprintComponent(ComponentLibrary::chip0805Footprint(), QString())));
    menu = f.canvas.placementContextMenu(f.widgetAt(QPointF(100, 100)));
    // A bare footprint changes the wording: title and entries speak of a footprint, and the
    // library entry leads to the footprint library.
    QCOMPARE(menuEntries(menu.get()).first(), QStringLiteral("REF** — footprint placement [off]"));
    menuEntry(menu.get(), QStringLiteral("Footprint Library..."))->trigger();
    QCOMPARE(footprintLibrary, 1);
    menuEntry(menu.get(), QStringLiteral("Fix position here"))->trigger();
    QVERIFY(f.canvas.commitComponentPlacement());
    // Index 0 is the footprint just committed, as the cancelled Q1 left no entry behind.
    menu = f.canvas.componentContextMenu(0);
    menuEntry(menu.get(), QStringLiteral("Move footprint"))->trigger();
    menu = f.canvas.placementContextMenu(f.widgetAt(QPointF(100, 100)));
    // Something already placed is moved by dragging, so a disabled hint stands where "Fix position
    // here" was, and accepting is off when the move begins.
    QCOMPARE(menuEntries(menu.get()),
             (QStringList{"REF** — footprint placement [off]", "Drag footprint with the left mouse button [off]",
                          "Set rotation angle...", "Flip footprint", "-", "Accept footprint [off]", "Cancel footprint",
                          "-", "Footprint Library..."}));
}

void CanvasContextMenusTest::placedComponentMenu() {
    PlacementCanvas f;
    QVERIFY(f.canvas.startComponentPlacement(transistorSnapshot(), QStringLiteral("Q1")));
    // In the fixture (200, 150) pixels is (10, 7.5) mm, that is 0.05 mm per pixel; the edge point
    // further down relies on this.
    std::unique_ptr<QMenu> menu = f.canvas.placementContextMenu(f.widgetAt(QPointF(200, 150)));
    menuEntry(menu.get(), QStringLiteral("Fix position here"))->trigger();
    QVERIFY(f.canvas.commitComponentPlacement());
    // Index -1 clears the selection, so the one checked below can only come from opening the menu.
    selectByIndex(f.canvas, ObjectKind::Trace, -1);

    // Over its body's edge the object menu hands over to the component's own menu and selects it.
    const QPointF edge = f.widgetAtMillimeters(QPointF(10.0 + 1.45, 7.5));
    // The point is the centre at x = 10 mm plus 1.45 mm, half the width of the body, so it just
    // touches the component.
    menu = f.canvas.objectContextMenu(edge, QPoint());
    QCOMPARE(menu->objectName(), QStringLiteral("placedComponentContextMenu"));
    QCOMPARE(f.canvas.placement().selectedIndex(), 0);
    // No assignment callback is set yet, so the commutation submenu is disabled; with the callback
    // in place the next menu enables it.
    QCOMPARE(menuEntries(menu.get()), (QStringList{"Q1 — BC817-40 [off]", "Через коммутацию > [off]", "-",
                                                   "Move component", "Set rotation angle...", "Flip component", "-",
                                                   "Delete component", "-", "Component Library..."}));
    const QMenu *commutation = menu->findChild<QMenu *>(QStringLiteral("componentCommutationContextMenu"));
    QVERIFY(commutation);
    const QMenu *inspect = menu->findChild<QMenu *>(QStringLiteral("componentElectricalInspectMenu"));
    QCOMPARE(menuEntries(inspect), (QStringList{"Ножка 1 — pad_1", "Ножка 2 — pad_2", "Ножка 3 — pad_3"}));

    QStringList calls;
    f.canvas.setComponentAssignmentCallback([&calls](const QString &id, const QString &pad, bool all) {
        calls << id + QLatin1Char('|') + pad + QLatin1Char('|') + (all ? "all" : "pad");
    });
    // Built again, since the menu above was made before the callback was set.
    menu = f.canvas.componentContextMenu(0);
    QVERIFY(menu->findChild<QMenu *>(QStringLiteral("componentCommutationContextMenu"))->menuAction()->isEnabled());
    menu->findChild<QAction *>(QStringLiteral("componentElectricalAssignmentsAction"))->trigger();
    menu->findChild<QAction *>(QStringLiteral("inspectComponentPad_pad_2"))->trigger();
    const QString id = f.instances.first().id;
    // The entry for all assignments passes an empty pad id and true, while the inspect entry names
    // pad_2 and passes false.
    QCOMPARE(calls, (QStringList{id + "||all", id + "|pad_2|pad"}));

    // A locked layer offers the entries that change nothing only.
    f.layer().setLocked(true);
    menu = f.canvas.componentContextMenu(0);
    // Entries that would alter the component are disabled but still listed. The commutation
    // submenu can be opened, though the assignments action inside it is off.
    QCOMPARE(menuEntries(menu.get()),
             (QStringList{"Q1 — BC817-40 [off]", "Через коммутацию >", "-", "Move component [off]",
                          "Set rotation angle... [off]", "Flip component [off]", "-", "Delete component [off]", "-",
                          "Component Library..."}));
    QVERIFY(!menu->findChild<QAction *>(QStringLiteral("componentElectricalAssignmentsAction"))->isEnabled());
    // Only one instance exists, so index 1 is out of range and yields no menu.
    QVERIFY(!f.canvas.componentContextMenu(1));
}

void CanvasContextMenusTest::projectTextsReadAsWritten() {
    PlacementCanvas f;
    ComponentLibrary::DefinitionSnapshot snapshot = transistorSnapshot();
    // A menu takes a single & as the mark of a shortcut letter and does not show it, so project
    // texts have to arrive with it doubled: Q&1 as Q&&1.
    snapshot.component.display_name = QStringLiteral("R&D part");
    snapshot.footprint.pads[1].id = QStringLiteral("pad&2");
    QString error;
    QVERIFY2(f.canvas.startComponentPlacement(snapshot, QStringLiteral("Q&1"), &error), qPrintable(error));
    std::unique_ptr<QMenu> menu = f.canvas.placementContextMenu(f.widgetAt(QPointF(200, 150)));
    QCOMPARE(menuEntries(menu.get()).first(), QStringLiteral("Q&&1 — component placement [off]"));
    menuEntry(menu.get(), QStringLiteral("Fix position here"))->trigger();
    QVERIFY(f.canvas.commitComponentPlacement());
    menu = f.canvas.componentContextMenu(0);
    QCOMPARE(menuEntries(menu.get()).first(), QStringLiteral("Q&&1 — R&&D part [off]"));
    // The object name keeps the pad id as it is, with one &; only the visible text has it doubled.
    QCOMPARE(menu->findChild<QAction *>(QStringLiteral("inspectComponentPad_pad&2"))->text(),
             QStringLiteral("Ножка 2 — pad&&2"));
}

void CanvasContextMenusTest::multiSelectionMenu() {
    PlacementCanvas f;
    addObjects(f.layer());
    // Zoomed in, so that the margin around the selection is seen to be counted in screen pixels
    // and not in picture pixels.
    f.canvas.setZoomAt(2.0, QPointF(200, 40));
    ObjectSelection &selection = f.canvas.objectSelection();
    // The band from (180, 20) to (220, 60) encloses the pad, which spans (190, 30) to (210, 50),
    // and nothing else.
    selection.beginRubberBand(QPointF(180, 20));
    selection.dragRubberBand(QPointF(220, 60));
    selection.finishRubberBand();
    QCOMPARE(selection.count(), 1);
    const QRectF bounds = f.canvas.viewTransform().mapRect(selectionBounds(selection));

    // 5 screen pixels outside the selection's box still belong to it, 10 do not.
    std::unique_ptr<QMenu> menu = f.canvas.selectionContextMenu(QPointF(bounds.right() + 5.0, bounds.center().y()));
    QVERIFY(menu);
    // Nothing has been copied yet, so the paste entry is off; after the copy below, a newly opened
    // menu has it on.
    QCOMPARE(menuEntries(menu.get()),
             (QStringList{"Выбрано объектов: 1 [off]", "-", "Копировать", "Вырезать", "Вставить [off]", "Удалить"}));
    QVERIFY(!f.canvas.selectionContextMenu(QPointF(bounds.right() + 10.0, bounds.center().y())));
    QVERIFY(!f.canvas.selectionContextMenu(QPointF(bounds.center().x(), bounds.top() - 10.0)));

    menuEntry(menu.get(), QStringLiteral("Копировать"))->trigger();
    menu = f.canvas.selectionContextMenu(bounds.center());
    QVERIFY(menuEntry(menu.get(), QStringLiteral("Вставить"))->isEnabled());
    f.layerModified = 0;
    menuEntry(menu.get(), QStringLiteral("Удалить"))->trigger();
    QVERIFY(f.layer().pads().isEmpty());
    QCOMPARE(f.layerModified, 1);
    // The deletion emptied the selection, and without one there is no menu, even at the same spot.
    QVERIFY(!f.canvas.selectionContextMenu(bounds.center()));

    // A locked layer has no multi-selection menu.
    selection.beginRubberBand(QPointF(20, 20));
    // Takes in the remaining objects, so the missing menu below is due to the lock and not to an
    // empty selection.
    selection.dragRubberBand(QPointF(390, 290));
    selection.finishRubberBand();
    QVERIFY(selection.hasSelection());
    f.layer().setLocked(true);
    QVERIFY(!f.canvas.selectionContextMenu(f.widgetAt(QPointF(200, 150))));
}

void CanvasContextMenusTest::dimensionMenu() {
    PlacementCanvas f;
    Measurement measurement;
    measurement.id = QStringLiteral("m1");
    measurement.layer_id = QStringLiteral("cad_1");
    measurement.start = QPointF(50, 200);
    measurement.end = QPointF(150, 260);
    measurement.mode = MeasurementMode::Horizontal; // drawn along y = 260
    measurement.value_mm = 5.0;
    f.measurements = {measurement};
    // A twin at the same place but on cad_2. It must not be picked here, and it serves later as
    // the neighbour that edits have to spare.
    Measurement elsewhere = measurement;
    elsewhere.id = QStringLiteral("m2");
    elsewhere.layer_id = QStringLiteral("cad_2");
    f.measurements.append(elsewhere);

    // y = 200 is the height of the start point, but the line is drawn at 260, so there is nothing
    // to hit. The next click, at 262, is 2 pixels off the line and still counts.
    QVERIFY(!f.canvas.dimensionContextMenu(f.widgetAt(QPointF(100, 200))));
    std::unique_ptr<QMenu> menu = f.canvas.dimensionContextMenu(f.widgetAt(QPointF(100, 262)));
    QVERIFY(menu);
    QCOMPARE(f.canvas.selectedMeasurementIndex(), 0);
    QCOMPARE(menuEntries(menu.get()), (QStringList{"Размер 5.000 мм [off]", "Изменить комментарий...", "Удалить"}));
    f.prompts.addAnswer(QStringLiteral("  gap  "));
    menuEntry(menu.get(), QStringLiteral("Изменить комментарий..."))->trigger();
    QCOMPARE(f.prompts.prompts().last().title, QStringLiteral("Комментарий размера"));
    QCOMPARE(f.measurements.first().comment, QStringLiteral("gap"));
    // A single edit has taken the revision to 2, and the stored comment has lost its outer blanks.
    QCOMPARE(f.measurements.first().revision, 2);
    menuEntry(menu.get(), QStringLiteral("Удалить"))->trigger();
    QCOMPARE(f.measurements.size(), 1);
    QCOMPARE(f.measurements.first().id, QStringLiteral("m2"));
    QCOMPARE(f.canvas.selectedMeasurementIndex(), -1);

    // Dismissed without a choice, the menu still reports the layer.
    f.measurements = {measurement};
    f.layerModified = 0;
    // Showing the menu blocks until it is closed. The timer fires during that wait and closes the
    // popup; without it the test would hang.
    QTimer::singleShot(50, [] {
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    });
    const QPointF at = f.widgetAt(QPointF(100, 262));
    QMouseEvent click(QEvent::MouseButtonPress, at, f.canvas.mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QVERIFY(f.canvas.showDimensionContextMenu(&click));
    QCOMPARE(f.layerModified, 1);
    QCOMPARE(f.measurements.size(), 1);

    // Chosen after the list changed, an entry acts on the dimension it was opened for, and on nothing once it is
    // gone; the selection follows it the same way.
    menu = f.canvas.dimensionContextMenu(f.widgetAt(QPointF(100, 262)));
    // m1 moves from index 0 to 1 and its twin takes index 0, so an entry that had kept the index
    // would edit m2.
    f.measurements.prepend(elsewhere);
    QCOMPARE(f.canvas.selectedMeasurementIndex(), 1);
    f.prompts.addAnswer(QStringLiteral("moved"));
    menuEntry(menu.get(), QStringLiteral("Изменить комментарий..."))->trigger();
    QCOMPARE(f.measurements.at(0).comment, QString());
    QCOMPARE(f.measurements.at(1).comment, QStringLiteral("moved"));
    // Removes m1. The selection falls back to -1 instead of passing to m2, and the delete entry
    // triggered next changes nothing.
    f.measurements.removeLast();
    QCOMPARE(f.canvas.selectedMeasurementIndex(), -1);
    menuEntry(menu.get(), QStringLiteral("Удалить"))->trigger();
    QCOMPARE(f.measurements.size(), 1);
    QCOMPARE(f.measurements.first().id, QStringLiteral("m2"));
}

// Covers edits that must leave no mark: a text accepted unchanged, a layer locked during the edit,
// and a dimension on a locked layer.
void CanvasContextMenusTest::refusedNoteAndDimensionEdits() {
    PlacementCanvas f;
    addObjects(f.layer());
    QStringList status;
    f.canvas.setStatusMessageCallback([&status](const QString &text, int) { status.append(text); });

    int projectEdits = 0;
    f.canvas.setProjectEditedCallback([&projectEdits] { ++projectEdits; });

    // Accepting the texts as they are records nothing; a changed text is one project change.
    f.canvas.setDialogRunner([](QDialog &) { return int(QDialog::Accepted); });
    std::unique_ptr<QMenu> menu = f.canvas.objectContextMenu(f.widgetAt(objectPoint(QStringLiteral("via"))), {});
    menuEntry(menu.get(), QStringLiteral("Функция / комментарий…"))->trigger();
    // An accepted but unchanged text must not leave an undo step that would do nothing.
    QVERIFY(!f.canvas.layerEditor().canUndo());
    QCOMPARE(projectEdits, 0);
    QString typed = QStringLiteral(" VBAT ");
    // typed is captured by reference, so assigning it later changes what this same runner enters
    // the next time.
    f.canvas.setDialogRunner([&f, &typed](QDialog &dialog) {
        dialog.findChild<QComboBox *>(QStringLiteral("annotationFunction"))->setCurrentText(typed);
        // With GND the layer is locked while the dialog is open, when the menu entry has already
        // been let through. The lock therefore has to be checked again after the dialog returns.
        f.layer().setLocked(typed == QLatin1String("GND"));
        return int(QDialog::Accepted);
    });
    menuEntry(menu.get(), QStringLiteral("Функция / комментарий…"))->trigger();
    QCOMPARE(f.layer().vias().first().annotation_function, QStringLiteral("VBAT"));
    QCOMPARE(projectEdits, 1);
    QVERIFY(status.isEmpty());

    // A layer locked while the dialog was open keeps its texts and says so.
    typed = QStringLiteral("GND");
    menuEntry(menu.get(), QStringLiteral("Функция / комментарий…"))->trigger();
    QCOMPARE(f.layer().vias().first().annotation_function, QStringLiteral("VBAT"));
    QCOMPARE(projectEdits, 1);
    QCOMPARE(status, QStringList{"The layer is locked: the function and comment were not changed."});

    // The dimensions of a locked layer can be looked at, not changed: not from the menu, not with Delete.
    Measurement measurement;
    measurement.id = QStringLiteral("m1");
    measurement.layer_id = QStringLiteral("cad_1");
    measurement.start = QPointF(50, 200);
    measurement.end = QPointF(150, 200);
    measurement.value_mm = 5.0;
    f.measurements = {measurement};
    // The angle brackets would be lost if the name were read as markup; the status text has to
    // repeat them unchanged.
    f.layer().setName(QStringLiteral("Top <copper>"));
    menu = f.canvas.dimensionContextMenu(f.widgetAt(QPointF(100, 200)));
    // The menu opens in spite of the lock and selects the dimension, which is what the Delete key
    // below then acts on.
    QCOMPARE(menuEntries(menu.get()),
             (QStringList{"Размер 5.000 мм [off]", "Изменить комментарий... [off]", "Удалить [off]"}));
    QCOMPARE(f.canvas.selectedMeasurementIndex(), 0);
    QTest::keyClick(&f.canvas, Qt::Key_Delete);
    QCOMPARE(f.measurements.size(), 1);
    QCOMPARE(status.last(), QStringLiteral("Layer “Top <copper>” is locked: the dimension was not changed."));
    // The refused attempt kept the selection, so after unlocking the same key deletes the
    // dimension.
    f.layer().setLocked(false);
    QTest::keyClick(&f.canvas, Qt::Key_Delete);
    QVERIFY(f.measurements.isEmpty());
}

// QTEST_MAIN supplies the main function with the application object that widgets and popups need.
// The class is declared in a source file, so its moc output has to be included after it.
QTEST_MAIN(CanvasContextMenusTest)
#include "test_canvas_contextmenus.moc"
