/*
 * Drives a canvas with synthetic mouse events, menu triggers and queued prompt answers, and checks
 * how a component or bare footprint gets onto a CAD layer. A start creates a draft that follows
 * the cursor; a drag or the menu fixes its position, and an accept then stores it as an instance.
 * Moving, rotating or flipping a stored instance goes back through the same draft, which either
 * replaces the stored values or is dropped. The checks compare the draft, the stored instances,
 * the change notices and the recorded prompts, so a step that reports twice or stores too early
 * fails as well as one that ends in the wrong place.
 */
#include "placementcanvasfixture.h"
#include "smdfootprintpresets.h"

#include <QTest>

using namespace testing;
using ComponentLibrary::BoardSide;

// Qt Test runs the private slots in declaration order and feeds a slot from the one with the same
// name plus _data. The test slots build their own PlacementCanvas, so no draft, instance or queued
// answer passes from one to the next.
class CanvasPlacementTest : public QObject {
    Q_OBJECT

private slots:
    void startRefusals_data();
    void startRefusals();
    void draftStartsAtThePictureCentre_data();
    void draftStartsAtThePictureCentre();
    void pressAndReleaseHoldTheDraft();
    void missesAndOutsideReleases();
    void acceptStoresOneInstance();
    void movedInstanceCommitsOnRelease();
    void refusedMoveCancelsWithAWarning();
    void rotateFlipAndDeleteFromItsMenu();
    void rightPressWhileDraggingTurnsTheDraft();
};

namespace {

// A snapshot made from a footprint alone, the input for startFootprintPlacement; the component
// tests use transistorSnapshot() instead.
ComponentLibrary::DefinitionSnapshot footprintSnapshot() {
    return ComponentLibrary::makeUnassignedFootprintComponent(ComponentLibrary::chip1206Footprint(), QString());
}

} // namespace

// Both messages are listed because the component and the footprint start word their refusals
// differently. The six setups fall into three groups: no editable CAD layer, a CAD layer that
// cannot be edited as shown, and a CAD layer without a scale. Showing the original counts as the
// second group, with the same text as a locked or hidden layer.
void CanvasPlacementTest::startRefusals_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("componentError");
    QTest::addColumn<QString>("footprintError");
    QTest::newRow("no layer") << "none"
                              << "Open a CAD layer before placing a component."
                              << "Select an editable CAD layer first.";
    QTest::newRow("photo layer") << "photo"
                                 << "Open a CAD layer before placing a component."
                                 << "Select an editable CAD layer first.";
    QTest::newRow("original shown") << "original"
                                    << "The active CAD layer is hidden or locked."
                                    << "The active CAD layer is read-only, locked, or hidden.";
    QTest::newRow("locked") << "locked"
                            << "The active CAD layer is hidden or locked."
                            << "The active CAD layer is read-only, locked, or hidden.";
    QTest::newRow("hidden") << "hidden"
                            << "The active CAD layer is hidden or locked."
                            << "The active CAD layer is read-only, locked, or hidden.";
    QTest::newRow("uncalibrated") << "uncalibrated"
                                  << "Calibrate the CAD layer before placing a component."
                                  << "Calibrate the CAD layer before placing a footprint.";
}

void CanvasPlacementTest::startRefusals() {
    QFETCH(QString, setup);
    QFETCH(QString, componentError);
    QFETCH(QString, footprintError);
    // A scale of 0 stands for a layer that was never calibrated. The other rows get 0.05 mm per
    // pixel, so that the scale cannot be the reason for their refusal.
    PlacementCanvas f(setup == QLatin1String("uncalibrated") ? 0.0 : 0.05);
    if (setup == QLatin1String("none"))
        f.canvas.setActiveLayer(nullptr);
    else if (setup == QLatin1String("photo"))
        f.layer().setLayerKind(QStringLiteral("CROP"));
    else if (setup == QLatin1String("original"))
        f.canvas.setShowingOriginal(true);
    else if (setup == QLatin1String("locked"))
        f.layer().setLocked(true);
    else if (setup == QLatin1String("hidden"))
        f.layer().setVisible(false);
    int reports = 0;
    f.canvas.setPlacementStateCallback([&reports](bool, bool) { ++reports; });
    // Drops whatever was counted while the callback was being set, so that the count checked below
    // belongs to the two start calls alone.
    reports = 0;

    // Starts with a stale text, which shows that a refusal overwrites the caller's string. The
    // footprint start in turn has to replace the component's message.
    QString error = QStringLiteral("old");
    QVERIFY(!f.canvas.startComponentPlacement(transistorSnapshot(), QStringLiteral("Q1"), &error));
    QCOMPARE(error, componentError);
    QVERIFY(!f.canvas.startFootprintPlacement(footprintSnapshot(), &error));
    QCOMPARE(error, footprintError);
    // A refused start leaves nothing behind: no draft, no state report and no prompt. The caller
    // learns the reason from the error string alone.
    QVERIFY(!f.canvas.placement().isActive());
    QCOMPARE(reports, 0);
    QVERIFY(f.prompts.prompts().isEmpty());
}

// The layer's side decides when it is given, and the slot is consulted when the side is empty: TOP
// with a BOTTOM slot stays on top, while no side with a BOTTOM slot goes to the bottom. Letter
// case does not matter, and INNER falls back to the top.
void CanvasPlacementTest::draftStartsAtThePictureCentre_data() {
    QTest::addColumn<QString>("side");
    QTest::addColumn<QString>("slot");
    QTest::addColumn<bool>("bottom");
    QTest::newRow("TOP") << "TOP"
                         << "BOTTOM" << false;
    QTest::newRow("BOTTOM") << "BOTTOM"
                            << "" << true;
    QTest::newRow("lower-case side") << "bottom"
                                     << "" << true;
    QTest::newRow("no side, BOTTOM slot") << ""
                                          << "BOTTOM" << true;
    QTest::newRow("no side, lower-case slot") << ""
                                              << "bottom" << true;
    QTest::newRow("no side, TOP slot") << ""
                                       << "TOP" << false;
    QTest::newRow("INNER") << "INNER"
                           << "" << false;
}

void CanvasPlacementTest::draftStartsAtThePictureCentre() {
    QFETCH(QString, side);
    QFETCH(QString, slot);
    QFETCH(bool, bottom);
    PlacementCanvas f(0.05, side, slot);
    QList<QPair<bool, bool>> states;
    f.canvas.setPlacementStateCallback([&states](bool active, bool set) { states.append({active, set}); });
    // Reports made while the callback was being set are discarded; the list compared below must
    // hold exactly one entry, active but with no position set.
    states.clear();
    QString error;
    QVERIFY2(f.canvas.startComponentPlacement(transistorSnapshot(), QStringLiteral("Q3"), &error), qPrintable(error));
    const ComponentLibrary::ComponentInstance *draft = f.canvas.placement().draft();
    QVERIFY(draft);
    // At 0.05 mm per pixel this is the image point (200, 150), since 200 x 0.05 = 10.0 and 150 x
    // 0.05 = 7.5.
    QCOMPARE(draft->position_mm, QPointF(10.0, 7.5));
    QCOMPARE(draft->layer_id, QStringLiteral("cad_1"));
    QCOMPARE(draft->board_side, bottom ? BoardSide::BOTTOM : BoardSide::TOP);
    // Side and mirroring go together: a draft started on the bottom is mirrored from the outset,
    // one on the top is not.
    QCOMPARE(draft->mirrored, bottom);
    QVERIFY(f.canvas.placement().isFollowingCursor());
    QCOMPARE(states, (QList<QPair<bool, bool>>{{true, false}}));
    QCOMPARE(f.canvas.cursor().shape(), Qt::CrossCursor);
    QVERIFY(!f.canvas.isPlacingFootprintOnly());

    // A second start replaces the first.
    QVERIFY(f.canvas.startFootprintPlacement(footprintSnapshot(), &error));
    QVERIFY(f.canvas.isPlacingFootprintOnly());
    // No designator is passed to a footprint start, so the draft carries this placeholder. The
    // draft is fetched again here because the pointer taken above belongs to the placement that
    // was just replaced.
    QCOMPARE(f.canvas.placement().draft()->reference_designator, QStringLiteral("REF**"));
    QCOMPARE(f.canvas.placement().draft()->position_mm, QPointF(10.0, 7.5));
    QVERIFY(f.instances.isEmpty());
}

void CanvasPlacementTest::pressAndReleaseHoldTheDraft() {
    PlacementCanvas f;
    QVERIFY(f.canvas.startComponentPlacement(transistorSnapshot(), QStringLiteral("Q1")));
    QList<QPair<bool, bool>> states;
    f.canvas.setPlacementStateCallback([&states](bool active, bool set) { states.append({active, set}); });
    states.clear();

    // The draft follows the cursor.
    f.move(f.widgetAtMillimeters(QPointF(5.0, 5.0)));
    QCOMPARE(f.canvas.placement().draft()->position_mm, QPointF(5.0, 5.0));
    // A press on it grabs it (the offset from the press is kept) and the release holds it.
    f.press(f.widgetAtMillimeters(QPointF(5.5, 5.0)));
    QVERIFY(f.canvas.isPlacementDragging());
    QCOMPARE(f.canvas.cursor().shape(), Qt::ClosedHandCursor);
    f.move(f.widgetAtMillimeters(QPointF(8.5, 6.0)), Qt::LeftButton);
    QCOMPARE(f.canvas.placement().draft()->position_mm, QPointF(8.0, 6.0));
    // No move event precedes this point, so the release itself has to apply its position: (9.5,
    // 7.0) less the 0.5 mm offset gives (9.0, 7.0).
    f.release(f.widgetAtMillimeters(QPointF(9.5, 7.0)));
    QCOMPARE(f.canvas.placement().draft()->position_mm, QPointF(9.0, 7.0));
    QVERIFY(!f.canvas.isPlacementDragging());
    QVERIFY(f.canvas.placement().isPositionSet());
    // Following, grabbing and dragging report nothing; the single entry comes from the change to a
    // fixed position.
    QCOMPARE(states, (QList<QPair<bool, bool>>{{true, true}}));
    // A held draft stays where it is.
    f.move(f.widgetAtMillimeters(QPointF(2.0, 2.0)));
    QCOMPARE(f.canvas.placement().draft()->position_mm, QPointF(9.0, 7.0));
    QVERIFY(f.instances.isEmpty());
    QCOMPARE(f.layerModified, 0);
}

void CanvasPlacementTest::missesAndOutsideReleases() {
    PlacementCanvas f;
    // The pad lies under the press at pixel (20, 20), so a press that got past the placement would
    // have something to select. Without it the check for an empty selection would prove nothing.
    f.layer().setPads({CanvasFixture::pad(QStringLiteral("pad_1"), QRect(10, 10, 20, 20))});
    QVERIFY(f.canvas.startComponentPlacement(transistorSnapshot(), QStringLiteral("Q1")));
    // A press that misses the draft (it still sits at the centre) is taken by the placement: nothing is selected.
    f.press(f.widgetAt(QPointF(20, 20)));
    f.release(f.widgetAt(QPointF(20, 20)));
    QVERIFY(f.canvas.placement().isFollowingCursor());
    QCOMPARE(f.canvas.selectedObjectKind(), std::nullopt);
    QCOMPARE(f.canvas.placement().draft()->position_mm, QPointF(10.0, 7.5));

    // Released outside the picture: the draft keeps its last place but is held there.
    f.move(f.widgetAtMillimeters(QPointF(10.0, 7.5)));
    f.press(f.widgetAtMillimeters(QPointF(10.0, 7.5)));
    // This is the last point inside the picture and therefore the place the draft must keep. The
    // move and the release at (30, 30) that follow must neither carry it along nor clamp it to the
    // edge.
    f.move(f.widgetAtMillimeters(QPointF(19.0, 14.0)), Qt::LeftButton);
    f.move(f.widgetAtMillimeters(QPointF(30.0, 30.0)), Qt::LeftButton);
    f.release(f.widgetAtMillimeters(QPointF(30.0, 30.0)));
    QCOMPARE(f.canvas.placement().draft()->position_mm, QPointF(19.0, 14.0));
    QVERIFY(f.canvas.placement().isPositionSet());
}

// Components and footprints take the same path and differ in the start call, the wording of the
// accept entry and the flag given to the owner, so one loop covers both.
void CanvasPlacementTest::acceptStoresOneInstance() {
    for (const bool footprint : {false, true}) {
        PlacementCanvas f;
        QString error;
        QVERIFY(footprint ? f.canvas.startFootprintPlacement(footprintSnapshot())
                          : f.canvas.startComponentPlacement(transistorSnapshot(), QStringLiteral("Q1")));
        // The draft still follows the cursor here, so a direct commit is refused with a message.
        // The menu expresses the same rule by disabling its accept entry.
        QVERIFY(!f.canvas.commitComponentPlacement(&error));
        QCOMPARE(error, QStringLiteral("Fix the component position on the CAD layer first."));
        std::unique_ptr<QMenu> menu = f.canvas.placementContextMenu(f.widgetAtMillimeters(QPointF(4.0, 3.0)));
        QVERIFY(menu);
        QVERIFY(!menuEntry(menu.get(), footprint ? "Accept footprint" : "Accept component")->isEnabled());
        // The entry uses the point the menu was opened at, not the position of the mouse, so no
        // mouse event is needed to fix a draft.
        menuEntry(menu.get(), QStringLiteral("Fix position here"))->trigger();
        QCOMPARE(f.canvas.placement().draft()->position_mm, QPointF(4.0, 3.0));
        // The menu is built again after the position is fixed, and the accept entry is looked up
        // in the new one, where it must be enabled.
        menu = f.canvas.placementContextMenu(f.widgetAtMillimeters(QPointF(4.0, 3.0)));
        QAction *accept = menuEntry(menu.get(), footprint ? "Accept footprint" : "Accept component");
        QVERIFY(accept->isEnabled());
        accept->trigger();
        QCOMPARE(f.instances.size(), 1);
        QCOMPARE(f.instances.first().position_mm, QPointF(4.0, 3.0));
        // The stored instance becomes the selected one, and the placement ends with the accept.
        QCOMPARE(f.canvas.placement().selectedIndex(), 0);
        QVERIFY(!f.canvas.placement().isActive());
        // The owner hears of the layer once, told whether a new bare footprint was placed.
        QCOMPARE(f.footprintPlacementNotices, QList<bool>{footprint});
        QCOMPARE(f.canvas.reportCause(), EditCause::Edit);
        QVERIFY(f.prompts.prompts().isEmpty());
    }
}

void CanvasPlacementTest::movedInstanceCommitsOnRelease() {
    PlacementCanvas f;
    QVERIFY(f.canvas.startComponentPlacement(transistorSnapshot(), QStringLiteral("Q1")));
    // Opening the placement menu at a point, fixing the position there and committing is the short
    // way to a stored instance at a known place, here (6.0, 6.0).
    std::unique_ptr<QMenu> menu = f.canvas.placementContextMenu(f.widgetAtMillimeters(QPointF(6.0, 6.0)));
    menuEntry(menu.get(), QStringLiteral("Fix position here"))->trigger();
    QVERIFY(f.canvas.commitComponentPlacement());
    // The accept has already been counted; from here on the counter shows what the move alone
    // reports.
    f.layerModified = 0;

    // "Move component" from its menu: the component follows only a drag.
    menu = f.canvas.componentContextMenu(0);
    menuEntry(menu.get(), QStringLiteral("Move component"))->trigger();
    QVERIFY(f.canvas.placement().isEditing());
    QVERIFY(f.canvas.placement().isFollowingCursor());
    QCOMPARE(f.canvas.cursor().shape(), Qt::OpenHandCursor);
    f.move(f.widgetAtMillimeters(QPointF(12.0, 12.0)));
    QCOMPARE(f.canvas.placement().draft()->position_mm, QPointF(6.0, 6.0));
    // While it is being moved the stored copy is not offered to picks: only the draft is.
    QCOMPARE(f.canvas.placement().instanceAt(QStringLiteral("cad_1"), QPointF(6.0, 6.0), 2.0), -1);

    // Pressing exactly on the draft's origin makes the offset zero, so the instance must end at
    // the release point, (12.0, 9.0). That release also commits, unlike the one that ends a drag
    // of a new draft, which just holds it.
    f.press(f.widgetAtMillimeters(QPointF(6.0, 6.0)));
    f.move(f.widgetAtMillimeters(QPointF(11.0, 8.0)), Qt::LeftButton);
    f.release(f.widgetAtMillimeters(QPointF(12.0, 9.0)));
    QVERIFY(!f.canvas.placement().isActive());
    QCOMPARE(f.instances.size(), 1);
    QCOMPARE(f.instances.first().position_mm, QPointF(12.0, 9.0));
    // One notice covers the whole drag; the move on the way must not report. The flag checked next
    // is false because moving an instance places no new footprint.
    QCOMPARE(f.layerModified, 1);
    QCOMPARE(f.footprintPlacementNotices.last(), false);
    QVERIFY(f.prompts.prompts().isEmpty());
}

void CanvasPlacementTest::refusedMoveCancelsWithAWarning() {
    PlacementCanvas f;
    ComponentLibrary::ComponentInstance instance;
    instance.id = QStringLiteral("u1");
    instance.reference_designator = QStringLiteral("U1");
    instance.layer_id = QStringLiteral("cad_1");
    instance.board_side = BoardSide::TOP;
    instance.position_mm = QPointF(10.0, 7.5);
    instance.definition_snapshot = transistorSnapshot();
    // A damaged snapshot from a file: the move cannot be stored.
    instance.definition_snapshot.component.version.clear();
    // The instance is put straight into the list, since the version cleared above is what makes
    // the commit refuse it. Its layer id matches the active layer, and its position is where the
    // press below grabs it.
    f.instances = {instance};
    std::unique_ptr<QMenu> menu = f.canvas.componentContextMenu(0);
    menuEntry(menu.get(), QStringLiteral("Move component"))->trigger();
    f.press(f.widgetAtMillimeters(QPointF(10.0, 7.5)));
    f.move(f.widgetAtMillimeters(QPointF(11.0, 7.5)), Qt::LeftButton);
    f.release(f.widgetAtMillimeters(QPointF(11.0, 7.5)));
    // The failed commit ends the edit instead of leaving a draft to retry. The stored instance
    // keeps its old position, the user gets one warning, and the owner is not told of a change.
    QVERIFY(!f.canvas.placement().isActive());
    QCOMPARE(f.instances.first().position_mm, QPointF(10.0, 7.5));
    QCOMPARE(f.prompts.prompts().size(), 1);
    QCOMPARE(f.prompts.prompts().first().kind, QStringLiteral("warning"));
    QCOMPARE(f.prompts.prompts().first().title, QStringLiteral("Move component"));
    QVERIFY(f.prompts.prompts().first().text.startsWith(QStringLiteral("Invalid placed component: ")));
    QCOMPARE(f.layerModified, 0);
}

void CanvasPlacementTest::rotateFlipAndDeleteFromItsMenu() {
    PlacementCanvas f;
    QVERIFY(f.canvas.startComponentPlacement(transistorSnapshot(), QStringLiteral("Q1")));
    std::unique_ptr<QMenu> menu = f.canvas.placementContextMenu(f.widgetAtMillimeters(QPointF(6.0, 6.0)));
    menuEntry(menu.get(), QStringLiteral("Fix position here"))->trigger();
    QVERIFY(f.canvas.commitComponentPlacement());
    f.layerModified = 0;

    // Rotation commits at once, normalised.
    f.prompts.addAnswer(450.0);
    menu = f.canvas.componentContextMenu(0);
    menuEntry(menu.get(), QStringLiteral("Set rotation angle..."))->trigger();
    QCOMPARE(f.prompts.prompts().last().title, QStringLiteral("Component rotation"));
    QCOMPARE(f.prompts.prompts().last().text, QStringLiteral("Rotation angle (degrees):"));
    QCOMPARE(f.instances.first().rotation_degrees, 90.0);
    QVERIFY(!f.canvas.placement().isActive());
    QCOMPARE(f.layerModified, 1);

    // A flip waits, held, for the accept of the placement menu.
    menu = f.canvas.componentContextMenu(0);
    menuEntry(menu.get(), QStringLiteral("Flip component"))->trigger();
    QVERIFY(f.canvas.placement().isEditing());
    QVERIFY(f.canvas.placement().isPositionSet());
    // The flip exists in the draft alone until it is accepted; the stored instance must still be
    // unmirrored here.
    QVERIFY(!f.instances.first().mirrored);
    // While a draft is active, the general context menu gives way to the placement menu, even at a
    // point well away from the component at (6.0, 6.0).
    menu = f.canvas.objectContextMenu(f.widgetAtMillimeters(QPointF(1.0, 1.0)), QPoint());
    QCOMPARE(menu->objectName(), QStringLiteral("componentPlacementContextMenu"));
    QCOMPARE(menuEntries(menu.get()).first(), QStringLiteral("Q1 — component placement [off]"));
    menuEntry(menu.get(), QStringLiteral("Accept component"))->trigger();
    QVERIFY(f.instances.first().mirrored);
    QCOMPARE(f.instances.size(), 1);
    QCOMPARE(f.layerModified, 2);

    // Delete asks first; No keeps it.
    menu = f.canvas.componentContextMenu(0);
    // No answer is queued for this question, and the component must survive it. The second attempt
    // queues Yes first.
    menuEntry(menu.get(), QStringLiteral("Delete component"))->trigger();
    QCOMPARE(f.prompts.prompts().last().kind, QStringLiteral("question"));
    QCOMPARE(f.prompts.prompts().last().title, QStringLiteral("Delete component"));
    QCOMPARE(f.prompts.prompts().last().text, QStringLiteral("Delete Q1 from the CAD layer?"));
    QCOMPARE(f.instances.size(), 1);
    QCOMPARE(f.layerModified, 2);
    f.prompts.addAnswer(int(QMessageBox::Yes));
    menu = f.canvas.componentContextMenu(0);
    menuEntry(menu.get(), QStringLiteral("Delete component"))->trigger();
    QVERIFY(f.instances.isEmpty());
    QCOMPARE(f.canvas.placement().selectedIndex(), -1);
    // The rotation, the accepted flip and the confirmed delete account for the three notices; the
    // declined delete added none.
    QCOMPARE(f.layerModified, 3);
}

// With the left button held, a right press turns the draft by 90 degrees instead of opening a menu
// or ending the drag. Four presses give 90, 180, 270 and then 0, not 360, and the callback hears
// of each.
void CanvasPlacementTest::rightPressWhileDraggingTurnsTheDraft() {
    PlacementCanvas f;
    QVERIFY(f.canvas.startComponentPlacement(transistorSnapshot(), QStringLiteral("Q1")));
    QList<double> reported;
    f.canvas.setPlacementRotationCallback([&reported](double degrees) { reported.append(degrees); });
    const QPointF centre = f.widgetAtMillimeters(QPointF(10.0, 7.5));
    f.move(centre);
    f.press(centre);
    // The button argument names the right button as the one just pressed, while the buttons
    // argument keeps the left one down; this is how the canvas can tell a turn during a drag from
    // an ordinary right click.
    f.send(QEvent::MouseButtonPress, centre, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
    f.send(QEvent::MouseButtonPress, centre, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
    f.send(QEvent::MouseButtonPress, centre, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
    f.send(QEvent::MouseButtonPress, centre, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
    QCOMPARE(f.canvas.placement().draft()->rotation_degrees, 0.0);
    QCOMPARE(reported, (QList<double>{90.0, 180.0, 270.0, 0.0}));
    // Releasing the left button after the turns still ends the drag in the usual way, with the
    // draft held in place.
    f.release(centre);
    QVERIFY(f.canvas.placement().isPositionSet());
}

// The class with Q_OBJECT is defined in a .cpp file, so its generated meta-object code has to be
// included below, after the class definition.
QTEST_MAIN(CanvasPlacementTest)
#include "test_canvas_placement.moc"
