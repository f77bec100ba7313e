/*
 * Checks which actions of the main window are enabled for a given layer state. Most tests fill a
 * LayerActionState by hand, pass it with the window's action table to updateToolActions() and then
 * read the flags off the actions themselves. The last test instead puts a layer into the project
 * and session and goes through refreshActiveLayerActions(), so the state is worked out from real
 * data. The window and its open project are rebuilt around each test, so flags left by one test
 * cannot reach the next.
 */
#include "mainwindowfixture.h"

#include "activelayeractions.h"
#include "cadproject.h"

#include <QToolButton>
#include <QtTest>

// The enabling rules of the layer-dependent actions, on the window's own action table.
class TestAppActionRules : public QObject {
    Q_OBJECT

private slots:
    // QtTest finds init() and cleanup() by name and runs them around each test slot; under another
    // name they would run as tests themselves.
    void init();
    void cleanup();

    void noProjectDisablesEverything();
    void editingWithoutLayerAllowsPicks();
    void lockedCadLayer();
    void editableCadLayerWithoutCopper();
    void uncalibratedCadLayer();
    void traceCornersNeedThreePoints();
    void centreGuidesCheckWithoutSignal();
    void boardOutlineLayerShowsOutlineTool();

private:
    // Flattens the table into one list so that a rule can be checked on all its entries in a loop.
    static QList<QAction *> tableActions(const LayerActionTable &table);
    // The starting state in which CAD editing is allowed; tests change a condition from here, so a
    // switched-off action can be put down to that change.
    LayerActionState editableCad() const;

    // Created in init() and deleted in cleanup(); m_context is only borrowed from it and must not
    // be used once it is gone.
    MainWindowFixture *m_fixture = nullptr;
    MainWindowContext *m_context = nullptr;
};

void TestAppActionRules::init() {
    m_fixture = new MainWindowFixture;
    m_context = &m_fixture->build();
    // The rules are checked on an open project.
    beginProjectSession(*m_context, QString());
}

// QtTest also runs this after a failed check, which returns early from the test slot, so the
// window is released either way.
void TestAppActionRules::cleanup() {
    delete m_fixture;
}

// Menus are represented by their menuAction(), whose enabled flag governs the whole submenu. A
// menu missing from the table yields a null entry, which stays in the list so that the caller can
// detect it.
QList<QAction *> TestAppActionRules::tableActions(const LayerActionTable &t) {
    const auto menuAction = [](QMenu *menu) { return menu ? menu->menuAction() : nullptr; };
    QList<QAction *> all = t.pickActions + t.processingActions + t.presetActions;
    all += {t.dimension,
            t.regionSnapshot,
            t.horizontalCalibrationLine,
            t.verticalCalibrationLine,
            t.horizontalCalibration,
            t.verticalCalibration,
            menuAction(t.aiImageProcessingMenu),
            menuAction(t.aiMenu),
            t.removeActiveLayerFromGroup,
            t.fineRotation,
            t.fineCanvasAlignment,
            t.assignMaster,
            t.centerAndGuides,
            t.createCadLayer,
            t.imageOnly,
            t.imageAndCad,
            t.cadOnly,
            t.selectObject,
            t.drawTrace,
            t.rectangularCopperArea,
            t.polygonCopperArea,
            t.editCopperAreaCorners,
            menuAction(t.traceRoutingMenu),
            t.routingFree,
            t.routing45,
            t.routing90,
            t.traceOverlay,
            t.moveTraceNode,
            t.traceCorners,
            t.continueTrace,
            t.rectanglePad,
            t.roundedRectanglePad,
            t.ovalPad,
            t.roundPad,
            t.quickFootprint,
            menuAction(t.addFootprintMenu),
            t.placeVia,
            t.linearArray,
            t.rectangularArray,
            t.circularArray,
            t.viaField,
            menuAction(t.viaArrayMenu),
            t.viaLoupe,
            t.alignDrawingsByVia,
            t.rebuildConnections,
            t.auditConnections,
            t.showElectricalState,
            menuAction(t.overlayCadLayersMenu),
            menuAction(t.guidesMenu),
            t.circleGuide,
            t.squareGuide,
            t.removeLayerGuide,
            t.removeAllGuides,
            t.moveObject,
            t.cancelObject,
            t.undo,
            t.redo,
            t.deleteObject};
    return all;
}

LayerActionState TestAppActionRules::editableCad() const {
    LayerActionState state;
    state.editing = true;
    state.hasLayer = true;
    state.layerKind = QStringLiteral("CAD");
    state.gerberLayerType = QStringLiteral("COPPER");
    state.visible = true;
    state.synchronized = true;
    state.hasImage = true;
    // Any positive scale will do for the rules; at 0.05 a distance of 100 pixels is 5 mm.
    // uncalibratedCadLayer() sets it to zero.
    state.millimetersPerPixel = 0.05;
    state.cancelText = QStringLiteral("Cancel current object");
    return state;
}

void TestAppActionRules::noProjectDisablesEverything() {
    // Enable everything first so that the rules have something to switch off.
    const QList<QAction *> all = tableActions(m_context->layerActions);
    // The 58 counts the single entries added in tableActions(), and the other three numbers make
    // up the 30 entries of the joined lists, 88 in all. An action added to or removed from the
    // table has to be reflected here, which keeps tableActions() from silently falling behind.
    QCOMPARE(all.size(), 16 + 3 + 11 + 58);
    for (QAction *action : all) {
        QVERIFY(action);
        action->setEnabled(true);
    }
    updateToolActions(m_context->layerActions, LayerActionState());
    for (QAction *action : all) {
        // The action's text goes into the failure message, because the line number alone would not
        // tell which pass of the loop failed.
        QVERIFY2(!action->isEnabled(), qPrintable(action->text()));
    }
}

void TestAppActionRules::editingWithoutLayerAllowsPicks() {
    LayerActionState state;
    state.editing = true;
    updateToolActions(m_context->layerActions, state);
    // The four calibration picks also need a visible, unlocked layer: their own rule comes later in the table
    // and decides.
    const MainWindowActions &a = m_context->actions;
    const QList<QAction *> calibration = {a.horizontalCalibrationLine, a.verticalCalibrationLine,
                                          a.horizontalCalibration, a.verticalCalibration};
    // The two flags must differ: a calibration pick has to be disabled and any other pick enabled.
    // One comparison thus covers both halves of the rule.
    for (QAction *action : m_context->layerActions.pickActions) {
        QVERIFY2(action->isEnabled() != calibration.contains(action), qPrintable(action->text()));
    }
    // Measuring needs a layer even while editing is on, whereas the AI menu opens without one.
    QVERIFY(!m_context->actions.dimension->isEnabled());
    QVERIFY(m_context->menus.ai->menuAction()->isEnabled());
    QVERIFY(!m_context->actions.drawTrace->isEnabled());
}

void TestAppActionRules::lockedCadLayer() {
    LayerActionState state = editableCad();
    state.locked = true;
    updateToolActions(m_context->layerActions, state);
    const MainWindowActions &a = m_context->actions;
    // Locking stops changes to the layer, not looking at it: display modes, the loupe, selection
    // and measuring stay available, while the drawing, placing and calibration actions below go
    // off.
    for (QAction *action : {a.imageOnly, a.imageAndCad, a.cadOnly, a.viaLoupe, a.selectObject, a.dimension}) {
        QVERIFY2(action->isEnabled(), qPrintable(action->text()));
    }
    for (QAction *action : {a.drawTrace, a.rectanglePad, a.placeVia, a.rectangularCopperArea, a.linearArray, a.viaField,
                            a.horizontalCalibration, a.coordinateOrigin}) {
        QVERIFY2(!action->isEnabled(), qPrintable(action->text()));
    }
    // The state is still locked, so hiding the layer is the only difference from the update above,
    // and it takes selection away too.
    state.visible = false;
    updateToolActions(m_context->layerActions, state);
    QVERIFY(!a.selectObject->isEnabled());
}

void TestAppActionRules::editableCadLayerWithoutCopper() {
    LayerActionState state = editableCad();
    state.gerberLayerType = QStringLiteral("SILKSCREEN");
    updateToolActions(m_context->layerActions, state);
    const MainWindowActions &a = m_context->actions;
    // Traces, pads, vias and linear arrays depend on the layer being an editable CAD layer, not on
    // its Gerber type.
    for (QAction *action : {a.drawTrace, a.rectanglePad, a.roundPad, a.placeVia, a.linearArray}) {
        QVERIFY2(action->isEnabled(), qPrintable(action->text()));
    }
    for (QAction *action : {a.rectangularCopperArea, a.polygonCopperArea, a.viaField, a.editCopperAreaCorners}) {
        QVERIFY2(!action->isEnabled(), qPrintable(action->text()));
    }
    // Only the type changes back, which shows that the type alone held back the copper area and
    // via field actions.
    state.gerberLayerType = QStringLiteral("COPPER");
    updateToolActions(m_context->layerActions, state);
    QVERIFY(a.rectangularCopperArea->isEnabled());
    QVERIFY(a.viaField->isEnabled());
}

void TestAppActionRules::uncalibratedCadLayer() {
    LayerActionState state = editableCad();
    // Zero stands for a layer without a scale. Arrays and via fields then go off, but a trace can
    // still be drawn.
    state.millimetersPerPixel = 0.0;
    updateToolActions(m_context->layerActions, state);
    const MainWindowActions &a = m_context->actions;
    QVERIFY(a.drawTrace->isEnabled());
    for (QAction *action : {a.linearArray, a.rectangularArray, a.circularArray, a.viaArray->menuAction(), a.viaField}) {
        QVERIFY2(!action->isEnabled(), qPrintable(action->text()));
    }
}

void TestAppActionRules::traceCornersNeedThreePoints() {
    LayerActionState state = editableCad();
    state.anySelected = true;
    state.traceSelected = true;
    // With a trace selected, continuing and deleting it are possible at once; only the corner
    // action waits for the third point.
    state.traceHasThreePoints = false;
    updateToolActions(m_context->layerActions, state);
    QVERIFY(!m_context->actions.traceCorners->isEnabled());
    QVERIFY(m_context->actions.continueTrace->isEnabled());
    QVERIFY(m_context->actions.deleteObject->isEnabled());
    state.traceHasThreePoints = true;
    // A tool in use makes cancelling possible. The new label differs from the one in
    // editableCad(), so the comparison below shows that the second update replaced the text.
    state.noTool = false;
    state.cancelText = QStringLiteral("Отменить текущий объект");
    updateToolActions(m_context->layerActions, state);
    QVERIFY(m_context->actions.traceCorners->isEnabled());
    QVERIFY(m_context->actions.cancelObject->isEnabled());
    QCOMPARE(m_context->actions.cancelObject->text(), QStringLiteral("Отменить текущий объект"));
}

void TestAppActionRules::centreGuidesCheckWithoutSignal() {
    LayerActionState state = editableCad();
    // The check mark follows this flag, so the update has to set it from code. The fixture's list
    // of prompts then shows whether that set off a command that asks the user something.
    state.hasAlignmentPoint = true;
    updateToolActions(m_context->layerActions, state);
    QVERIFY(m_context->actions.centerAndGuides->isEnabled());
    QVERIFY(m_context->actions.centerAndGuides->isChecked());
    // Setting the mark ran no command.
    QVERIFY(m_fixture->prompts.prompts().isEmpty());
}

void TestAppActionRules::boardOutlineLayerShowsOutlineTool() {
    ProjectImage layer;
    layer.setId(QStringLiteral("layer_outline"));
    layer.setLayerKind(QStringLiteral("CAD"));
    layer.setGerberLayerType(QStringLiteral("BOARD_OUTLINE"));
    layer.setVisible(true);
    // The project stores a copy, so later changes must go to the record in layers() and not to the
    // local variable.
    m_context->project->layers().append(layer);
    m_context->session->activeImageId = layer.id();
    // Goes together with the id: it tells whether the id names a layer or an original image.
    m_context->session->activeImageIsLayer = true;

    refreshActiveLayerActions(*m_context, true);
    // isHidden() reports the button's own flag, while isVisible() would also depend on the window
    // being shown.
    QVERIFY(!m_context->boardOutlineButton->isHidden());
    QVERIFY(m_context->actions.editBoardOutline->isEnabled());
    QVERIFY(m_context->actions.imageAndCad->isEnabled());

    // The test counts on the new project having started without layers, so first() is the outline
    // layer. Locking it disables the tool but leaves its button in place.
    m_context->project->layers().first().setLocked(true);
    refreshActiveLayerActions(*m_context, true);
    QVERIFY(!m_context->boardOutlineButton->isHidden());
    QVERIFY(!m_context->actions.editBoardOutline->isEnabled());

    // The session still names the outline layer here, so it is the argument that hides the button
    // and disables the display modes.
    refreshActiveLayerActions(*m_context, false);
    QVERIFY(m_context->boardOutlineButton->isHidden());
    QVERIFY(!m_context->actions.imageAndCad->isEnabled());
}

QTEST_MAIN(TestAppActionRules)
#include "test_app_actionrules.moc"
