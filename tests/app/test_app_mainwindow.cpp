/*
 * Builds the main window through a fixture and checks the state it starts in: menus, shortcuts,
 * icons, action groups, enabled actions, labels, toolbars, docks and console. The application is
 * prepared once, then QtTest calls init and cleanup around each test function and each data row,
 * so no row sees a window that another one has changed. The checks reach the window through
 * m_context, which is valid only while m_fixture lives. Application-wide state, such as the style
 * sheet and the window icon, outlives the single windows.
 */
#include "mainwindowfixture.h"

#include "applicationmenutranslator.h"
#include "applicationstylesheet.h"
#include "imagedecoding.h"
#include "languagesettings.h"
#include "uitextcatalog.h"

#include <QActionGroup>
#include <QDockWidget>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

// The window as main builds it, before the event loop: frame, menus, actions and their first state.
class TestAppMainWindow : public QObject {
    Q_OBJECT

private slots:
    // QtTest finds these slots by name. initTestCase runs once before the others, init and cleanup
    // run around each test, and a slot ending in _data is not a test itself but fills the table
    // for the slot without that ending. The remaining slots run in the order of declaration.
    void initTestCase();
    void init();
    void cleanup();

    void applicationSetUp();
    void frame();
    void menuBarOrder();
    void menus_data();
    void menus();
    void shortcuts();
    void icons();
    void groups();
    void footprintPresets_data();
    void footprintPresets();
    void initialStates();
    void statusLabels();
    void cornerButton();
    void toolbarsAndDocks();
    void console();

private:
    // Owned by this class: created in init, deleted in cleanup, null between tests.
    MainWindowFixture *m_fixture = nullptr;
    // Address of the context that build() returns by reference. It is reset together with the
    // fixture and must not be used after it.
    MainWindowContext *m_context = nullptr;
};

void TestAppMainWindow::initTestCase() {
    // Has to come before the first init, so that each window is built in an application that is
    // already prepared.
    prepareApplication(*qApp);
    // Checked before any window sets the application style sheet, which wraps the style.
    QCOMPARE(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
}

void TestAppMainWindow::init() {
    m_fixture = new MainWindowFixture;
    m_context = &m_fixture->build();
}

// Resetting both pointers makes a second call harmless, since deleting null does nothing.
// footprintPresets relies on this function in the middle of a test to drop the window from init,
// and QtTest calls it again when the row ends.
void TestAppMainWindow::cleanup() {
    delete m_fixture;
    m_fixture = nullptr;
    m_context = nullptr;
}

void TestAppMainWindow::applicationSetUp() {
    QVERIFY(!QApplication::windowIcon().isNull());
    // An icon made from a file name is not null even if the file cannot be read. Asking for a 32 x
    // 32 pixmap forces the picture to be loaded and gives null when there is nothing to draw.
    QVERIFY(!QApplication::windowIcon().pixmap(QSize(32, 32)).isNull());
    QCOMPARE(imageAllocationLimitMegabytes(), 2048);
    QCOMPARE(qApp->styleSheet(), applicationStyleSheet());
    // The comparison above would also hold if both sides were empty, so the start of the text is
    // pinned to a literal as well.
    QVERIFY(qApp->styleSheet().startsWith(QStringLiteral("QMainWindow#mainWindow { background: #071014;")));
    // The leading ":/" reads from the Qt resources built into the program. The image is null if
    // the entry is missing there or cannot be decoded.
    QVERIFY(!QImage(QStringLiteral(":/resources/Velmora_circuit_background_v1.png")).isNull());
}

void TestAppMainWindow::frame() {
    QMainWindow *window = m_context->window.get();
    // The style sheet selects the window as QMainWindow#mainWindow, so its rule stops applying if
    // the object name changes.
    QCOMPARE(window->objectName(), QStringLiteral("mainWindow"));
    QCOMPARE(window->windowTitle(), QStringLiteral("Velmora Corvane"));
    QCOMPARE(window->size(), QSize(1500, 900));
    QVERIFY(!window->isVisible());
    // No project at start: no session, no document.
    QVERIFY(!m_context->session);
    QVERIFY(!m_context->project);
    QVERIFY(m_context->projectPath().isEmpty());
    QVERIFY(!m_context->recoveryTimer->isActive());
    // A single-shot timer stops after its timeout and stays stopped until it is started again, so
    // nothing repeats by itself.
    QVERIFY(m_context->recoveryTimer->isSingleShot());
    // The literal texts expected elsewhere in this class are the English ones and depend on this
    // start value. In the same state cornerButton reads "Language: English".
    QCOMPARE(m_context->language->language(), 0);
}

void TestAppMainWindow::menuBarOrder() {
    QStringList titles;
    for (const QAction *action : m_context->window->menuBar()->actions()) {
        titles.append(action->text());
    }
    QCOMPARE(titles,
             QStringList({"File", "View", "Settings", "Image Processing", "Synchronization", "CAD Tools", "Libraries",
                          "Draw Tools", "AI", "Electrical circuits", "Help", "About", "Velmora-Prog"}));
    // The list above has thirteen titles, so the indexes run from 0 to 12, with 11 for "About" and
    // 12 for the last entry. A failed QCOMPARE returns from the function, so these indexes are
    // reached only when the count is right. Both entries are bare actions without a menu, so
    // clicking them triggers the action directly.
    const QList<QAction *> bar = m_context->window->menuBar()->actions();
    QVERIFY(!bar[11]->menu());
    QCOMPARE(bar[11]->objectName(), QStringLiteral("aboutProgramAction"));
    QVERIFY(!bar[12]->menu());
    QCOMPARE(bar[12]->toolTip(), QStringLiteral("Open the external Velmora ECU Programmer application"));
}

// The "menu" column is a path from the menu bar with "/" between the titles, and "entries" is the
// whole content of that menu in order. In the entries, "> " marks a submenu and "-" a separator,
// the same notation that menuEntries has to return. A title used in a path must not contain "/"
// itself: "Thermal / power VIA field…" works because it appears only as an entry. The row names
// are free labels for the test log, such as "guides".
void TestAppMainWindow::menus_data() {
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("entries");

    QTest::newRow("File") << "File"
                          << QStringList({"New Project", "Open Project...", "> Open Recent", "-", "Save Project",
                                          "Save Project As...", "Close Project", "-", "Exit"});
    // Holds only as long as the fixture starts with an empty list of recent projects.
    QTest::newRow("Open Recent") << "File/Open Recent" << QStringList({"(No recent projects)"});
    QTest::newRow("View") << "View"
                          << QStringList({"Set Coordinate Origin", "Horizontal Calibration Line", "Dimension",
                                          "Vertical Calibration Line", "VIA loupe", "Canvas Tools", "PCB Drawing",
                                          "Photo under CAD", "Components and Footprints", "Project Explorer",
                                          "Properties", "TOP Components", "Clean PCB", "Engineering Console"});
    QTest::newRow("Settings") << "Settings" << QStringList({"Canvas and cursor...", "Project recovery..."});
    QTest::newRow("Image Processing") << "Image Processing"
                                      << QStringList({"Replace photo under CAD...", "-", "Set START CORNER (0,0)",
                                                      "Set END CORNER", "Cancel crop selection", "-",
                                                      "> AI image processing"});
    QTest::newRow("AI image processing") << "Image Processing/AI image processing"
                                         << QStringList({"Remove glare", "Enhance image", "Make markings visible"});
    QTest::newRow("Synchronization") << "Synchronization"
                                     << QStringList({"Synchronize layers by points...", "> Overlay synchronized layers",
                                                     "Clear overlay selections", "Remove active layer from group",
                                                     "Align drawings by VIA..."});
    QTest::newRow("CAD Tools") << "CAD Tools"
                               << QStringList({"Create CAD layer...", "Rebuild Board Outline from photo...",
                                               "Edit Board Outline...", "Silkscreen — text and outlines...",
                                               "Copper void — circle", "Copper void — rectangle",
                                               "Remove copper by points", "Shovel — straight break", "Shovel — spline",
                                               "-", "Select component", "Control point", "Horizontal calibration",
                                               "Vertical calibration", "Alignment reference point",
                                               "Manual component frame", "AI component frame", "> Canvas transform"});
    QTest::newRow("Canvas transform") << "CAD Tools/Canvas transform"
                                      << QStringList({"Rotate canvas 90 degrees clockwise",
                                                      "Fine rotation around a point...", "Fine canvas alignment...",
                                                      "Designate active layer MASTER", "Centre and four guides",
                                                      "Mirror canvas horizontally", "Mirror canvas vertically"});
    QTest::newRow("Libraries") << "Libraries" << QStringList({"Open Component Library", "Open Footprint Library"});
    // The texts are compared character by character. Some entries end in three full stops, such as
    // "Place via...", and others in the single character "…", such as "Thermal / power VIA
    // field…", and the two are not interchangeable. The order matters too, including the places of
    // the separators.
    QTest::newRow("Draw Tools") << "Draw Tools"
                                << QStringList({"Draw trace...",
                                                "> Trace routing",
                                                "TRACE OVERLAY",
                                                "Continue selected trace",
                                                "> Place SMD PAD",
                                                "> Add footprint",
                                                "Place via...",
                                                "Thermal / power VIA field…",
                                                "> VIA patterns",
                                                "Move selected object",
                                                "Move trace node",
                                                "Trace corners...",
                                                "Rectangular Copper Area",
                                                "Polygon Copper Area",
                                                "Edit Copper Area corners",
                                                "-",
                                                "Rebuild electrical connections",
                                                "Audit electrical circuits...",
                                                "Show electrical connectivity",
                                                "> Overlay synchronized CAD layers",
                                                "> Temporary synchronization guides",
                                                "Cancel current object",
                                                "-",
                                                "Undo CAD edit",
                                                "Redo CAD edit",
                                                "Delete selected CAD object",
                                                "-",
                                                "Image Only",
                                                "Image + CAD",
                                                "CAD Only",
                                                "Footprint generator / editor…",
                                                "Region snapshot / component search…"});
    QTest::newRow("Trace routing") << "Draw Tools/Trace routing"
                                   << QStringList({"FREE - follow cursor", "45 degrees", "90 degrees"});
    QTest::newRow("Place SMD PAD") << "Draw Tools/Place SMD PAD"
                                   << QStringList({"Rectangle...", "Rounded rectangle...", "Oval...", "Round..."});
    QTest::newRow("Add footprint") << "Draw Tools/Add footprint"
                                   << QStringList({"> Resistor footprints", "> Capacitor footprints", "> SOT packages",
                                                   "> IC packages"});
    QTest::newRow("Resistor footprints") << "Draw Tools/Add footprint/Resistor footprints"
                                         << QStringList(
                                                {"Resistor_SMD:R_0402_1005Metric", "Resistor_SMD:R_0603_1608Metric",
                                                 "Resistor_SMD:R_0805_2012Metric", "Resistor_SMD:R_1206_3216Metric"});
    QTest::newRow("SOT packages") << "Draw Tools/Add footprint/SOT packages"
                                  << QStringList({"Package_TO_SOT_SMD:SOT-23", "Package_TO_SOT_SMD:SOT-223"});
    QTest::newRow("IC packages") << "Draw Tools/Add footprint/IC packages"
                                 << QStringList({"Package_SO:SOIC-8_3.9x4.9mm_P1.27mm"});
    // Its last entry has the same text as one directly in Draw Tools, so renaming it means
    // changing both rows.
    QTest::newRow("VIA patterns") << "Draw Tools/VIA patterns"
                                  << QStringList({"Linear pattern...", "Rectangular pattern...", "Circular pattern...",
                                                  "-", "Thermal / power VIA field…"});
    QTest::newRow("guides") << "Draw Tools/Temporary synchronization guides"
                            << QStringList({"Circle with crosshair...", "Square with crosshair...", "-",
                                            "Remove active layer guide", "Remove all temporary guides"});
    QTest::newRow("AI") << "AI" << QStringList({"Analyze TOP components"});
    QTest::newRow("Electrical circuits") << "Electrical circuits"
                                         << QStringList({"Rebuild electrical connections",
                                                         "Audit electrical circuits...", "Show electrical connectivity",
                                                         "-", "Show continuation through resistors (DC)"});
    QTest::newRow("Help") << "Help"
                          << QStringList({"Full user guide…", "> Guide stages", "-", "> Quick help (English)"});
}

// Walks down the path one title at a time, starting from the actions of the menu bar. For "Draw
// Tools/Add footprint/SOT packages" it finds Draw Tools in the bar, Add footprint among the
// actions of that menu, and SOT packages among the actions of the next, whose entries are then
// compared.
void TestAppMainWindow::menus() {
    QFETCH(QString, menu);
    QFETCH(QStringList, entries);
    const QStringList path = menu.split(QLatin1Char('/'));
    QList<QAction *> level = m_context->window->menuBar()->actions();
    QMenu *found = nullptr;
    for (const QString &title : path) {
        // Reset at each step, so that a missing title fails here with its own name. Otherwise the
        // menu of the step before would remain and be compared in its place.
        found = nullptr;
        for (QAction *action : level) {
            // Only actions that carry a menu count, so a plain entry with the same text is passed
            // over. The path title goes through the same translation as the entries below.
            if (action->menu() && action->text() == Localization::translateText(title, kLanguageEnglish)) {
                found = action->menu();
            }
        }
        QVERIFY2(found, qPrintable(title));
        level = found->actions();
    }
    // Entries written in Russian only show their English form in the English interface.
    QStringList english;
    for (const QString &entry : std::as_const(entries)) {
        // The marker is taken off before translating and put back afterwards, so translateText
        // gets the bare title: "> Trace routing" is passed on as "Trace routing".
        english.append(entry.startsWith(QStringLiteral("> "))
                           ? QStringLiteral("> ") + Localization::translateText(entry.mid(2), kLanguageEnglish)
                           : Localization::translateText(entry, kLanguageEnglish));
    }
    QCOMPARE(menuEntries(found), english);
}

void TestAppMainWindow::shortcuts() {
    const MainWindowActions &a = m_context->actions;
    // A standard key can have no binding on a platform and then gives an empty sequence, which
    // equals the shortcut of an action that has none. This line makes sure that the comparison for
    // New is not one between two empty sequences.
    QVERIFY(!QKeySequence(QKeySequence::New).isEmpty());
    QCOMPARE(a.newProject->shortcut(), QKeySequence(QKeySequence::New));
    QCOMPARE(a.openProject->shortcut(), QKeySequence(QKeySequence::Open));
    QCOMPARE(a.saveProject->shortcut(), QKeySequence(QKeySequence::Save));
    QCOMPARE(a.saveProjectAs->shortcut(), QKeySequence(QKeySequence::SaveAs));
    QCOMPARE(a.closeProject->shortcut(), QKeySequence(QKeySequence::Close));
    QVERIFY(a.exit->shortcut().isEmpty());
    QCOMPARE(a.undo->shortcut(), QKeySequence(QKeySequence::Undo));
    QCOMPARE(a.redo->shortcut(), QKeySequence(QKeySequence::Redo));
    QCOMPARE(a.deleteObject->shortcut(), QKeySequence(QKeySequence::Delete));
    // The two library shortcuts are fixed key combinations, unlike the standard keys above, which
    // Qt maps for each platform.
    QCOMPARE(a.openLibrary->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    QCOMPARE(a.openFootprintLibrary->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));

    // No two actions of the window share a key sequence.
    QHash<QKeySequence, QString> seen;
    // The search is recursive, so actions owned by toolbars, docks and menus inside the window are
    // covered as well. A sequence shared by two active actions is ambiguous to Qt, and pressing it
    // triggers neither of them.
    for (QAction *action : m_context->window->findChildren<QAction *>()) {
        // shortcuts() also returns alternative sequences, while shortcut() gives only the first.
        // An action without a shortcut yields an empty list and adds nothing. The map keeps the
        // text of the earlier owner so that the failure message can name both.
        for (const QKeySequence &sequence : action->shortcuts()) {
            QVERIFY2(!seen.contains(sequence), qPrintable(action->text() + " / " + seen.value(sequence)));
            seen.insert(sequence, action->text());
        }
    }
}

void TestAppMainWindow::icons() {
    const MainWindowActions &a = m_context->actions;
    // addFootprint and viaArray are menus, so their icon is read from the menuAction() that
    // represents them in a parent menu or on a toolbar.
    QList<QAction *> withIcons = {a.dimension,
                                  a.viaLoupe,
                                  a.editBoardOutline,
                                  a.horizontalCalibration,
                                  a.verticalCalibration,
                                  a.rotate90,
                                  a.fineRotation,
                                  a.fineCanvasAlignment,
                                  a.assignMaster,
                                  a.centerAndGuides,
                                  a.mirrorHorizontal,
                                  a.mirrorVertical,
                                  a.selectObject,
                                  a.drawTrace,
                                  a.routingFree,
                                  a.routing45,
                                  a.routing90,
                                  a.traceOverlay,
                                  a.continueTrace,
                                  a.rectanglePad,
                                  a.roundedRectanglePad,
                                  a.ovalPad,
                                  a.roundPad,
                                  a.addFootprint->menuAction(),
                                  a.placeVia,
                                  a.viaField,
                                  a.viaArray->menuAction(),
                                  a.linearArray,
                                  a.rectangularArray,
                                  a.circularArray,
                                  a.moveObject,
                                  a.moveTraceNode,
                                  a.traceCorners,
                                  a.rectangularCopperArea,
                                  a.polygonCopperArea,
                                  a.editCopperAreaCorners,
                                  a.footprintEditor,
                                  a.photoCapture,
                                  m_context->toolbars.quickFootprintAction};
    withIcons += a.copperVoids;
    for (QAction *action : withIcons) {
        // Drawn at 22 x 22, the icon size that toolbarsAndDocks expects on "Canvas Tools". As with
        // the window icon, the pixmap shows whether there is a picture, which the icon alone does
        // not.
        QVERIFY2(!action->icon().pixmap(QSize(22, 22)).isNull(), qPrintable(action->text()));
    }
    const QList<QAction *> withoutIcons = {a.newProject,     a.exit,        a.coordinateOrigin,
                                           a.canvasSettings, a.openLibrary, a.analyzeTopComponents,
                                           a.resistorPath,   a.about};
    for (QAction *action : withoutIcons) {
        // Here the icon itself is asked, which is the stricter check in this direction: it fails
        // as soon as an icon file was set, even one that cannot be drawn.
        QVERIFY2(action->icon().isNull(), qPrintable(action->text()));
    }
    // The centre guides show another picture while they are on.
    const QIcon centre = a.centerAndGuides->icon();
    // Qt takes the On picture while a checkable action is checked and the Off picture otherwise.
    // The pixmaps are turned into images because QImage compares pixel by pixel, while QPixmap has
    // no comparison of its content.
    QVERIFY(centre.pixmap(QSize(22, 22), QIcon::Normal, QIcon::On).toImage() !=
            centre.pixmap(QSize(22, 22), QIcon::Normal, QIcon::Off).toImage());
    // iconText is the short caption a tool button uses, while menus show the longer text, such as
    // "Rotate canvas 90 degrees clockwise". Qt derives it from the action text when it is not set,
    // so these literals show that it was set on purpose.
    QCOMPARE(a.rotate90->iconText(), QStringLiteral("Rotate 90°"));
    QCOMPARE(a.centerAndGuides->iconText(), QStringLiteral("Center +"));
    QCOMPARE(a.viaField->iconText(), QStringLiteral("VIA field"));
}

void TestAppMainWindow::groups() {
    const MainWindowActions &a = m_context->actions;
    // In an exclusive group, checking one tool unchecks the one before, so at most one is active.
    // That works only for checkable actions, hence the check in the loop.
    QVERIFY(a.drawingTools->isExclusive());
    QStringList tools;
    for (const QAction *action : a.drawingTools->actions()) {
        QVERIFY(action->isCheckable());
        tools.append(action->text());
    }
    // The group returns its actions in the order they were added, so this pins that order as well.
    // The four pad shapes are separate tools here, and a new drawing tool has to be added to this
    // list.
    QCOMPARE(tools, QStringList({"Select CAD object", "Draw trace...", "Rectangle...", "Rounded rectangle...",
                                 "Oval...", "Round...", "Place via...", "Move selected object", "Move trace node",
                                 "Rectangular Copper Area", "Polygon Copper Area", "Edit Copper Area corners"}));
    QCOMPARE(a.drawingTools->checkedAction(), a.selectObject);
    QCOMPARE(a.traceRoutingModes->actions().size(), 3);
    QCOMPARE(a.traceRoutingModes->checkedAction(), a.routingFree);
    // Compares the actions themselves, not their texts, so both the members and their order are
    // fixed.
    QCOMPARE(a.displayModes->actions(), QList<QAction *>({a.imageOnly, a.imageAndCad, a.cadOnly}));
    QCOMPARE(a.displayModes->checkedAction(), a.imageAndCad);
    QCOMPARE(a.footprintPresetGroup->actions().size(), 11);
    QVERIFY(a.footprintPresetGroup->isExclusive());

    // "Select CAD object" lives on the drawing toolbar only.
    QVERIFY(a.selectObject->associatedObjects().contains(m_context->toolbars.pcbDrawing));
    // associatedObjects() lists the widgets an action was added to. A QMenu among them would mean
    // that the action also appears in a menu.
    for (QObject *owner : a.selectObject->associatedObjects()) {
        QVERIFY(!qobject_cast<QMenu *>(owner));
    }
    // The electrical actions are one object in two menus.
    QVERIFY(a.showElectricalState->associatedObjects().contains(m_context->menus.drawTools));
    QVERIFY(a.showElectricalState->associatedObjects().contains(m_context->menus.electrical));
}

void TestAppMainWindow::footprintPresets_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("checked");
    // An invalid QVariant stands for a setting that was never written, which the test tells apart
    // with isValid().
    QTest::newRow("none stored") << QVariant() << QStringLiteral("resistor_0603");
    QTest::newRow("stored preset") << QVariant(QStringLiteral("capacitor_1206")) << QStringLiteral("capacitor_1206");
    // No preset has this code, so the choice falls back to the same default as with nothing
    // stored.
    QTest::newRow("unknown preset") << QVariant(QStringLiteral("resistor_2512")) << QStringLiteral("resistor_0603");
    // The preset exists as "ic_soic8", but the code is compared with regard to case, so this
    // spelling counts as unknown and gives the default.
    QTest::newRow("differs in case") << QVariant(QStringLiteral("IC_SOIC8")) << QStringLiteral("resistor_0603");
}

void TestAppMainWindow::footprintPresets() {
    QFETCH(QVariant, stored);
    QFETCH(QString, checked);
    // init has already built a window without the stored value. The preset is chosen while the
    // window is being built, so that window is dropped and a new fixture gets the setting before
    // build() is called.
    cleanup();
    m_fixture = new MainWindowFixture;
    if (stored.isValid()) {
        m_fixture->setSetting(QStringLiteral("drawing/smdFootprint/lastPreset"), stored);
    }
    m_context = &m_fixture->build();

    QAction *checkedAction = m_context->actions.footprintPresetGroup->checkedAction();
    QVERIFY(checkedAction);
    // The dynamic property carries the preset code, which links the action to its entry in the
    // preset list independently of the text shown.
    QCOMPARE(checkedAction->property("smdPresetCode").toString(), checked);

    QAction *soic = m_context->actions.footprintPresets.last();
    QCOMPARE(soic->property("smdPresetCode").toString(), QStringLiteral("ic_soic8"));
    // The tooltip has two lines, the size and then the source of the land pattern. This preset
    // shows no source, so the text ends right after the line break, whereas the first preset below
    // has its second line filled. Lengths are written with three decimals, so 4.9 becomes 4.900.
    QCOMPARE(soic->toolTip(), QStringLiteral("Footprint only: SOIC-8 3.9x4.9 P1.27 — 8 PAD, body 3.900 x 4.900 mm\n"));
    QAction *first = m_context->actions.footprintPresets.first();
    QCOMPARE(first->toolTip(), QStringLiteral("Footprint only: 0402 (1005 Metric) — 2 PAD, body 1.000 x 0.500 mm\n"
                                              "Vishay 53017 rev. 2026-03-26, IPC-7351A land pattern"));

    const ComponentLibrary::SmdFootprintPreset *preset =
        ComponentLibrary::findSmdFootprintPreset(m_context->footprintPresets, checked);
    QVERIFY(preset);
    QAction *quick = m_context->toolbars.quickFootprintAction;
    // The button shows the display name of the footprint, while the tooltip below uses the name of
    // the preset, which is a different field.
    QCOMPARE(quick->text(), QStringLiteral("FP ") + preset->snapshot.footprint.display_name);
    QCOMPARE(quick->toolTip(), QStringLiteral("Repeat footprint placement: %1").arg(preset->name));
}

void TestAppMainWindow::initialStates() {
    const MainWindowActions &a = m_context->actions;
    // Having no project does not switch everything off. Turning by 90 degrees and mirroring are
    // available while fine rotation is not, and the SMD pad submenu can be opened although the
    // four pad actions in it are disabled. An action whose start state changes has to move between
    // this list and the next.
    const QList<QAction *> enabled = {a.newProject,
                                      a.openProject,
                                      a.openRecent->menuAction(),
                                      a.exit,
                                      a.canvasSettings,
                                      a.recoverySettings,
                                      a.replacePhotoUnderCad,
                                      a.rebuildOutlineFromPhoto,
                                      a.silkscreenEditor,
                                      a.canvasTransform->menuAction(),
                                      a.rotate90,
                                      a.mirrorHorizontal,
                                      a.mirrorVertical,
                                      a.openLibrary,
                                      a.openFootprintLibrary,
                                      a.smdPad->menuAction(),
                                      a.footprintEditor,
                                      a.resistorPath,
                                      a.about,
                                      a.programmer,
                                      a.cleanPcbView};
    for (QAction *action : enabled + a.copperVoids) {
        QVERIFY2(action->isEnabled(), qPrintable(action->text()));
    }
    // Submenus are listed as well as the actions inside them. A disabled submenu entry says
    // nothing about its actions, which can also be reached from a toolbar or by a shortcut, so
    // each one is checked by itself.
    QList<QAction *> disabled = {a.saveProject,
                                 a.saveProjectAs,
                                 a.closeProject,
                                 a.coordinateOrigin,
                                 a.horizontalCalibrationLine,
                                 a.dimension,
                                 a.verticalCalibrationLine,
                                 a.viaLoupe,
                                 a.startCorner,
                                 a.endCorner,
                                 a.cancelCrop,
                                 a.aiImageProcessing->menuAction(),
                                 a.removeGlare,
                                 a.enhanceImage,
                                 a.revealText,
                                 a.synchronizeByPoints,
                                 a.overlayLayers->menuAction(),
                                 a.clearOverlays,
                                 a.removeActiveLayerFromGroup,
                                 a.alignDrawingsByVia,
                                 a.createCadLayer,
                                 a.editBoardOutline,
                                 a.selectComponent,
                                 a.controlPoint,
                                 a.horizontalCalibration,
                                 a.verticalCalibration,
                                 a.alignmentPoint,
                                 a.manualComponentFrame,
                                 a.aiComponentFrame,
                                 a.fineRotation,
                                 a.fineCanvasAlignment,
                                 a.assignMaster,
                                 a.centerAndGuides,
                                 m_context->menus.ai->menuAction(),
                                 a.selectObject,
                                 a.drawTrace,
                                 a.traceRouting->menuAction(),
                                 a.routingFree,
                                 a.routing45,
                                 a.routing90,
                                 a.traceOverlay,
                                 a.continueTrace,
                                 a.rectanglePad,
                                 a.roundedRectanglePad,
                                 a.ovalPad,
                                 a.roundPad,
                                 a.addFootprint->menuAction(),
                                 a.placeVia,
                                 a.viaField,
                                 a.viaArray->menuAction(),
                                 a.linearArray,
                                 a.rectangularArray,
                                 a.circularArray,
                                 a.moveObject,
                                 a.moveTraceNode,
                                 a.traceCorners,
                                 a.rectangularCopperArea,
                                 a.polygonCopperArea,
                                 a.editCopperAreaCorners,
                                 a.rebuildConnections,
                                 a.auditConnections,
                                 a.showElectricalState,
                                 a.overlayCadLayers->menuAction(),
                                 a.synchronizationGuides->menuAction(),
                                 a.circleGuide,
                                 a.squareGuide,
                                 a.removeLayerGuide,
                                 a.removeAllGuides,
                                 a.cancelObject,
                                 a.undo,
                                 a.redo,
                                 a.deleteObject,
                                 a.imageOnly,
                                 a.imageAndCad,
                                 a.cadOnly,
                                 a.photoCapture,
                                 m_context->toolbars.quickFootprintAction};
    // All presets are disabled along with the addFootprint submenu, although one of them is
    // already checked, as footprintPresets shows.
    disabled += a.footprintPresets;
    for (QAction *action : disabled) {
        QVERIFY2(!action->isEnabled(), qPrintable(action->text()));
    }
    // Whether an action is enabled and whether it is checked are independent: resistorPath is
    // enabled at the start, the other four are not, and all five are off.
    for (QAction *action : {a.viaLoupe, a.traceOverlay, a.showElectricalState, a.resistorPath, a.centerAndGuides}) {
        QVERIFY2(action->isCheckable() && !action->isChecked(), qPrintable(action->text()));
    }
    // These three are in the disabled list above and still checked. Each group thus has a valid
    // choice before a project exists, and that choice is in force once its actions are enabled.
    QVERIFY(a.selectObject->isChecked());
    QVERIFY(a.routingFree->isChecked());
    QVERIFY(a.imageAndCad->isChecked());
    // The window is not shown in these tests, so isVisible() would be false for each of its
    // children and prove nothing. isHidden() tells whether the widget itself is hidden, meaning
    // that it would stay away even after the window is shown. The same holds for the labels and
    // the library dock checked further down.
    QVERIFY(m_context->boardOutlineButton->isHidden());
    // Only the Open Recent placeholder is there, and it cannot be chosen.
    QCOMPARE(a.openRecent->actions().size(), 1);
    QVERIFY(!a.openRecent->actions().first()->isEnabled());
}

void TestAppMainWindow::statusLabels() {
    // Searched by object name below the status bar and then compared with the pointer in the
    // context, which shows both where the label sits and that the context refers to this one.
    QLabel *rebuild =
        m_context->window->statusBar()->findChild<QLabel *>(QStringLiteral("interactiveConnectivityStatus"));
    QVERIFY(rebuild);
    QCOMPARE(rebuild, m_context->interactiveRebuildLabel);
    QCOMPARE(rebuild->text(), QStringLiteral("Recalculating fill and connections… preview"));
    QVERIFY(rebuild->isHidden());

    QLabel *audit = m_context->auditLabel;
    QVERIFY(audit);
    // Without an object name this label cannot be found the way the other one is, so it is reached
    // through the context alone.
    QVERIFY(audit->objectName().isEmpty());
    QCOMPARE(audit->text(), QStringLiteral("Checking connections…"));
    QCOMPARE(audit->toolTip(), QStringLiteral("Background audit. Until it finishes, the absence of markers does not "
                                              "mean the absence of errors."));
    QVERIFY(audit->isHidden());
    // The rebuild label was found directly or indirectly under the status bar, so sharing its
    // parent places the audit label there too.
    QCOMPARE(audit->parentWidget(), rebuild->parentWidget());
}

void TestAppMainWindow::cornerButton() {
    // The corner widget is a container with a layout of its own, and the button is a child of it.
    // That is why the button is searched for inside it and the margins are read from its layout.
    QWidget *corner = m_context->window->menuBar()->cornerWidget(Qt::TopRightCorner);
    QVERIFY(corner);
    auto *button = corner->findChild<QToolButton *>(QStringLiteral("languageSwitchButton"));
    QVERIFY(button);
    QCOMPARE(button, m_context->languageButton);
    QCOMPARE(button->text(), QStringLiteral("ENG/RU"));
    // The tooltip names the current language and the one a click leads to, while the caption
    // "ENG/RU" names both.
    QCOMPARE(button->toolTip(), QStringLiteral("Language: English. Click to switch to Russian."));
    QVERIFY(button->autoRaise());
    QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextOnly);
    const QMargins margins = corner->layout()->contentsMargins();
    // QMargins takes left, top, right and bottom, so this is 6 pixels at the sides and 2 above and
    // below.
    QCOMPARE(margins, QMargins(6, 2, 6, 2));
}

void TestAppMainWindow::toolbarsAndDocks() {
    // The bars are looked up by object name, which Qt also uses to recognise toolbars in a saved
    // window state. The visible titles are checked separately below.
    QToolBar *canvasTools = m_context->window->findChild<QToolBar *>(QStringLiteral("canvasToolsToolbar"));
    QToolBar *pcbDrawing = m_context->window->findChild<QToolBar *>(QStringLiteral("pcbDrawingToolbar"));
    QVERIFY(canvasTools && pcbDrawing);
    QCOMPARE(canvasTools->windowTitle(), QStringLiteral("Canvas Tools"));
    QCOMPARE(pcbDrawing->windowTitle(), QStringLiteral("PCB Drawing"));
    QVERIFY(!canvasTools->isMovable() && !canvasTools->isFloatable());
    QCOMPARE(canvasTools->iconSize(), QSize(22, 22));
    // The commutation button stands first on "Canvas Tools".
    QCOMPARE(canvasTools->widgetForAction(canvasTools->actions().first()), m_context->commutationButton);
    // The photo-underlay toolbar: its menu button first, the region snapshot after it; the choose entry runs the
    // window's own "Заменить фото под CAD..." once.
    const PhotoUnderlayToolbarControls &underlay = m_context->photoUnderlayControls;
    QCOMPARE(m_context->window->findChild<QToolBar *>(QStringLiteral("photoUnderlayToolbar")), underlay.toolbar);
    QCOMPARE(m_context->photoUnderlayToolbar, underlay.toolbar);
    // A widget placed on a toolbar is represented there by an action, and widgetForAction() leads
    // back from that action to the widget.
    QCOMPARE(underlay.toolbar->widgetForAction(underlay.toolbar->actions().first()), underlay.menuButton);
    QCOMPARE(underlay.toolbar->actions().last(), m_context->actions.photoCapture);
    QVERIFY(!underlay.menuButton->icon().isNull());
    // The spy records only signals sent after it was created, so it has to exist before the
    // trigger.
    QSignalSpy replace(m_context->actions.replacePhotoUnderCad, &QAction::triggered);
    // trigger() has no effect on a disabled action, so the entry is enabled first. A count of 1
    // then rules out both a missing connection and one made twice. The action it leads to is
    // already enabled at the start, as initialStates checks.
    underlay.choosePhoto->setEnabled(true);
    underlay.choosePhoto->trigger();
    QCOMPARE(replace.count(), 1);

    auto *tabs = m_context->window->findChild<QTabWidget *>(QStringLiteral("mainTabs"));
    QVERIFY(tabs);
    // Being the central widget, the tabs take the space that the docks and toolbars leave free.
    QCOMPARE(m_context->window->centralWidget(), tabs);
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->tabText(0), QStringLiteral("CAD"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Clean PCB"));
    QCOMPARE(tabs->currentIndex(), 0);

    QMainWindow *window = m_context->window.get();
    QCOMPARE(window->dockWidgetArea(m_context->projectExplorerDock), Qt::LeftDockWidgetArea);
    QCOMPARE(window->dockWidgetArea(m_context->componentLibraryDock), Qt::LeftDockWidgetArea);
    QCOMPARE(window->dockWidgetArea(m_context->propertiesDock), Qt::RightDockWidgetArea);
    QCOMPARE(window->dockWidgetArea(m_context->topComponentsDock), Qt::RightDockWidgetArea);
    QCOMPARE(window->dockWidgetArea(m_context->consoleDock), Qt::BottomDockWidgetArea);
    // The list holds the other docks in the same tab group, not the dock that is asked about. One
    // entry therefore means that exactly two docks share the place. The library dock is counted
    // although it is hidden.
    QCOMPARE(window->tabifiedDockWidgets(m_context->projectExplorerDock),
             QList<QDockWidget *>({m_context->componentLibraryDock}));
    QVERIFY(m_context->componentLibraryDock->isHidden());
    QCOMPARE(window->tabifiedDockWidgets(m_context->propertiesDock),
             QList<QDockWidget *>({m_context->topComponentsDock}));
}

void TestAppMainWindow::console() {
    QCOMPARE(m_context->consoleDock->windowTitle(), QStringLiteral("Engineering Console"));
    QVERIFY(m_context->console->isReadOnly());
    const QStringList lines = m_context->console->toPlainText().split(QLatin1Char('\n'));
    // toPlainText() puts a line break between paragraphs, so two messages give exactly two
    // strings. A further message during start-up, or an empty line at the end, would add a third
    // and fail the test.
    QCOMPARE(lines, QStringList({"[Velmora] Corvane initialized.", "[System] Qt GUI initialized."}));
}

QTEST_MAIN(TestAppMainWindow)
#include "test_app_mainwindow.moc"
