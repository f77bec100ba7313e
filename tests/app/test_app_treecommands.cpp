/*
 * Drives the project tree of a complete main window without real mouse or menu input. Before each
 * test a new fixture opens the board from menuBoard(); a test then finds an item by the kind and
 * id stored in its roles, emits itemClicked or runs a menu entry by its text, and checks the
 * project, session, canvas and recorded prompts. Answers to prompts must be queued before the
 * entry that asks for them runs. Menus are built anew for each step, because their texts and
 * enabled states follow the current state of the board.
 */
#include "wiringfixtures.h"

#include "cadcanvas.h"
#include "layerstack.h"
#include "pcbboardviewpanel.h"
#include "projecttree.h"
#include "projecttreecommands.h"
#include "cadcanvas.h"

#include <QDockWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QtTest>

using namespace WiringFixtures;

namespace {

// Returns the first item in tree order with this kind; an empty id accepts any item of the kind,
// which suits roots and actions that occur once. The result is null when nothing matches.
QTreeWidgetItem *itemOf(const QTreeWidget *tree, const QString &kind, const QString &id = QString()) {
    // The iterator takes only a non-const tree; nothing is changed through it here.
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget *>(tree)); *it; ++it) {
        if ((*it)->data(0, ProjectTree::KindRole).toString() == kind &&
            (id.isEmpty() || (*it)->data(0, ProjectTree::IdRole).toString() == id))
            return *it;
    }
    return nullptr;
}

// Reduces a menu to its texts so that a whole menu can be compared in one step. Entries without
// text become "-", so the place of each separator is checked too.
QStringList texts(const QList<ProjectTreeMenuEntry> &entries) {
    QStringList result;
    for (const ProjectTreeMenuEntry &entry : entries)
        result.append(entry.text.isEmpty() ? QStringLiteral("-") : entry.text);
    return result;
}

// Runs the first entry with this exact text and ignores its enabled flag, which
// lastExportFolderEntry() relies on. A missing entry fails the test, but QFAIL leaves only this
// helper: the caller goes on with its next line.
void run(const QList<ProjectTreeMenuEntry> &entries, const QString &text) {
    for (const ProjectTreeMenuEntry &entry : entries) {
        if (entry.text == text) {
            entry.run();
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no entry ") + text));
}

// A board with every kind of layer the menus tell apart.
CADProject menuBoard() {
    CADProject project = board();
    ProjectImage copy;
    copy.setId(QStringLiteral("copy_1"));
    copy.setName(QStringLiteral("Working copy"));
    copy.setLayerKind(QStringLiteral("WORKING_COPY"));
    copy.setImageData(ProjectFileFixtures::pngBytes(Qt::gray, QSize(30, 20)));
    // On the TOP side like cad_top, so the two menus differ by the Gerber type and not by the
    // side.
    ProjectImage mask = cadLayer(QStringLiteral("cad_mask"), QStringLiteral("Mask"), QStringLiteral("TOP"));
    mask.setGerberLayerType(QStringLiteral("SOLDER_MASK"));
    ProjectImage inner = cadLayer(QStringLiteral("cad_inner"), QStringLiteral("Inner"), QStringLiteral("INNER"));
    inner.setGerberLayerIndex(2);
    ProjectImage lockedHidden =
        cadLayer(QStringLiteral("cad_locked"), QStringLiteral("Locked"), QStringLiteral("BOTTOM"));
    // Locked and hidden together, so a single menu row covers both reversed entries, "Show" and
    // "Unlock".
    lockedHidden.setLocked(true);
    lockedHidden.setVisible(false);
    project.layers().append({copy, mask, inner, lockedHidden});
    return project;
}

} // namespace

// The Project Explorer: what a click on each kind of item runs, and the three context menus.
class TestAppTreeCommands : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around each test function and around each data row, so
    // changes to the board never reach the next row.
    void init();
    void cleanup() { m_fixture.reset(); }
    void clickRunsTheCommandOfTheKind_data();
    void clickRunsTheCommandOfTheKind();
    void clickingALayerWithoutPhotosDisablesTheWorkingCopy();
    void clickEndsASynchronizationByPoints();
    void menusOfferTheirEntriesPerKind_data();
    void menusOfferTheirEntriesPerKind();
    void emptySpaceOpensNoMenu();
    void hidingTheActiveLayerCancelsItsTool();
    void lockingTheActiveLayerSwitchesEditingOff();
    void renameKeepsTheNameForBlanks();
    void gerberTypeRenamesCadLayers();
    void colourAndOpacity();
    void lastExportFolderEntry();

private:
    MainWindowContext &context() { return *m_fixture->context; }
    QTreeWidget *tree() { return context().projectTree; }
    ScriptedUserPrompts &prompts() { return m_fixture->prompts; }
    // Builds the menu from the state at the time of the call. A null item gives an empty list, so
    // a wrong kind or id shows up as a missing entry in run().
    QList<ProjectTreeMenuEntry> menuOf(const QString &kind, const QString &id = QString()) {
        return projectTreeMenuEntries(context(), itemOf(tree(), kind, id));
    }

    std::unique_ptr<MainWindowFixture> m_fixture;
};

void TestAppTreeCommands::init() {
    m_fixture = std::make_unique<MainWindowFixture>();
    openBoard(*m_fixture, menuBoard());
}

void TestAppTreeCommands::clickRunsTheCommandOfTheKind_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("id");
    // The id expected to be active after the click. The root row expects cad_top, the layer that
    // is active before the click, and so proves that nothing was switched.
    QTest::addColumn<QString>("activeImage");
    QTest::newRow("photo") << "image"
                           << "image_top"
                           << "image_top";
    QTest::newRow("Crop layer") << "layer"
                                << "crop_top"
                                << "crop_top";
    QTest::newRow("CAD layer") << "cad_layer"
                               << "cad_bottom"
                               << "cad_bottom";
    // The manufacturing entries run the real commands, tested with them.
    QTest::newRow("a root does nothing") << "cad_layers_root"
                                         << ""
                                         << "cad_top";
}

void TestAppTreeCommands::clickRunsTheCommandOfTheKind() {
    QFETCH(QString, kind);
    QFETCH(QString, id);
    QFETCH(QString, activeImage);
    QTreeWidgetItem *item = itemOf(tree(), kind, id);
    QVERIFY2(item, qPrintable(kind));
    // Emitting the signal reaches the connected handler directly, with no need for a visible
    // window or a mouse position.
    emit tree()->itemClicked(item, 0);
    QCOMPARE(context().activeImageId(), activeImage);
    QVERIFY(prompts().prompts().isEmpty());
    // The suffix covers both "layer" and "cad_layer"; "cad_layers_root" ends differently and is
    // left out, since a root activates nothing.
    if (kind == QLatin1String("image") || kind.endsWith(QLatin1String("layer")))
        QVERIFY(context().workingCopyButton->isEnabled());
}

void TestAppTreeCommands::clickingALayerWithoutPhotosDisablesTheWorkingCopy() {
    // The photos are removed straight from the project, so the tree has to be refreshed before an
    // item is looked up in it.
    context().project->images().clear();
    ProjectWorkspace::refreshProjectTree(context());
    emit tree()->itemClicked(itemOf(tree(), QStringLiteral("cad_layer"), QStringLiteral("cad_bottom")), 0);
    QCOMPARE(context().activeImageId(), QStringLiteral("cad_bottom"));
    QVERIFY(!context().workingCopyButton->isEnabled());

    // The clean view entry shows its tab; the library entry opens the library dock.
    emit tree()->itemClicked(itemOf(tree(), QStringLiteral("pcb_clean_view_action")), 0);
    QCOMPARE(context().mainTabs->currentWidget(), context().cleanPcbPanel);
    emit tree()->itemClicked(itemOf(tree(), QStringLiteral("component_library")), 0);
    // isHidden() tells whether the dock itself was hidden, so the check does not depend on its
    // parent window being on screen.
    QVERIFY(!context().componentLibraryDock->isHidden());
}

void TestAppTreeCommands::clickEndsASynchronizationByPoints() {
    SynchronizationPreviewState &synchronization = context().synchronizationPreview;
    PendingSynchronization &pending = context().session->pendingSynchronization;
    // Sets up by hand a synchronization that is half done: one reference point picked, the bar
    // shown and the canvas waiting for the next point. The click on a photo has to clear all of
    // this and still activate the photo.
    pending.pending = true;
    pending.referencePoints = {QPoint(1, 2)};
    synchronization.bar->show();
    CADCanvas::InputToolState &input = context().canvas->inputToolState();
    input.pointPickArmed = true;
    emit tree()->itemClicked(itemOf(tree(), QStringLiteral("image"), QStringLiteral("image_top")), 0);
    QVERIFY(!pending.pending);
    QVERIFY(pending.referencePoints.isEmpty());
    QVERIFY(synchronization.bar->isHidden());
    QVERIFY(!input.pointPickArmed);
    QCOMPARE(context().activeImageId(), QStringLiteral("image_top"));
}

void TestAppTreeCommands::menusOfferTheirEntriesPerKind_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QStringList>("entries");
    // Shared by the PCB root, the Gerber root and the validation entry. The export folder entry
    // has to stay last, because lastExportFolderEntry() takes it with last().
    const QStringList manufacturing = {"Обновить все Gerber-слои",
                                       "Проверить производственный комплект",
                                       "Правила изготовителя для меди...",
                                       "Параметры паяльной маски...",
                                       "-",
                                       "Экспортировать в новую папку...",
                                       "Экспортировать ZIP...",
                                       "Открыть папку последнего экспорта"};
    // The common end of the menu for a visible, unlocked CAD layer. The hidden locked row spells
    // out its own list, since its first two texts are reversed.
    const QStringList cadEnd = {"Hide CAD layer", "Lock CAD layer", "Rename...", "Gerber layer type...",
                                "Color...",       "Opacity...",     "-",         "Delete layer..."};
    QTest::newRow("PCB root") << "pcb_root"
                              << "" << manufacturing;
    QTest::newRow("Gerber root") << "pcb_gerber_root"
                                 << "" << manufacturing;
    QTest::newRow("validation entry") << "gerber_validate_action"
                                      << "" << manufacturing;
    QTest::newRow("photos root") << "images_root"
                                 << "" << QStringList({"Загрузить фото..."});
    QTest::newRow("photo") << "image"
                           << "image_top" << QStringList({"Загрузить фото...", "-", "Удалить фото..."});
    QTest::newRow("CAD layers root") << "cad_layers_root"
                                     << "" << QStringList({"Create CAD layer..."});
    QTest::newRow("layers root") << "layers_root"
                                 << "" << QStringList({"Load layer..."});
    QTest::newRow("working copy") << "layer"
                                  << "copy_1" << QStringList({"Select layer", "-", "Delete layer..."});
    QTest::newRow("Crop") << "layer"
                          << "crop_top" << QStringList({"Select layer", "Create CAD layer...", "-", "Delete layer..."});
    // The silkscreen entry appears for copper on an outer side; the next two rows each change one
    // condition, first the type and then the side.
    QTest::newRow("copper CAD layer") << "cad_layer"
                                      << "cad_top"
                                      << QStringList({"Select layer", "Create CAD layer...", "-",
                                                      "Шелкография — текст и контуры…"}) +
                                             cadEnd;
    QTest::newRow("solder mask has no silkscreen")
        << "cad_layer"
        << "cad_mask" << QStringList({"Select layer", "Create CAD layer...", "-"}) + cadEnd;
    QTest::newRow("inner copper has no silkscreen")
        << "cad_layer"
        << "cad_inner" << QStringList({"Select layer", "Create CAD layer...", "-"}) + cadEnd;
    // Being hidden or locked does not remove the silkscreen entry from an outer layer.
    QTest::newRow("hidden locked layer") << "cad_layer"
                                         << "cad_locked"
                                         << QStringList({"Select layer", "Create CAD layer...", "-",
                                                         "Шелкография — текст и контуры…", "Show CAD layer",
                                                         "Unlock CAD layer", "Rename...", "Gerber layer type...",
                                                         "Color...", "Opacity...", "-", "Delete layer..."});
    // An empty list here means that the item exists but offers no menu.
    QTest::newRow("clean view has none") << "pcb_clean_view_action"
                                         << "" << QStringList();
    QTest::newRow("library has none") << "component_library"
                                      << "" << QStringList();
}

void TestAppTreeCommands::menusOfferTheirEntriesPerKind() {
    QFETCH(QString, kind);
    QFETCH(QString, id);
    QFETCH(QStringList, entries);
    // Checked first because a missing item also gives an empty menu, and the rows that expect no
    // entries would then pass for the wrong reason.
    QVERIFY2(itemOf(tree(), kind, id), qPrintable(kind));
    QCOMPARE(texts(menuOf(kind, id)), entries);
}

void TestAppTreeCommands::emptySpaceOpensNoMenu() {
    // The height of 2000 px leaves free space under the last row even with all branches expanded.
    tree()->resize(300, 2000);
    tree()->expandAll();
    const QPoint below(5, tree()->viewport()->height() - 2);
    // Confirms that the chosen point, 2 px above the lower edge of the viewport, really misses
    // every item; otherwise the following checks would test an item's menu.
    QVERIFY(!tree()->itemAt(below));
    QVERIFY(projectTreeMenuEntries(context(), tree()->itemAt(below)).isEmpty());
    // The handler returns without a menu (a menu would wait here for the user).
    showProjectTreeContextMenu(context(), below);
}

void TestAppTreeCommands::hidingTheActiveLayerCancelsItsTool() {
    CADCanvas *canvas = context().canvas;
    canvas->startTrace();
    // The tool is compared as a number: 1 after startTrace(), 0 once no tool is active.
    QCOMPARE(int(canvas->drawingTool()), 1);
    // Another layer: the tool goes on.
    run(menuOf(QStringLiteral("cad_layer"), QStringLiteral("cad_bottom")), QStringLiteral("Hide CAD layer"));
    QVERIFY(!context().project->findLayer(QStringLiteral("cad_bottom"))->isVisible());
    QCOMPARE(int(canvas->drawingTool()), 1);
    // The active layer: the tool ends.
    const quint64 changes = context().session->changeCount;
    run(menuOf(QStringLiteral("cad_layer"), QStringLiteral("cad_top")), QStringLiteral("Hide CAD layer"));
    QVERIFY(!context().project->findLayer(QStringLiteral("cad_top"))->isVisible());
    QCOMPARE(int(canvas->drawingTool()), 0);
    QVERIFY(context().session->changeCount > changes);
    // Its menu now offers to show it again.
    QVERIFY(texts(menuOf(QStringLiteral("cad_layer"), QStringLiteral("cad_top"))).contains("Show CAD layer"));
}

void TestAppTreeCommands::lockingTheActiveLayerSwitchesEditingOff() {
    // Editing has to be possible at the start, or the check after locking would prove nothing.
    QVERIFY(context().canvas->layerEditor().isEditableLayerActive());
    run(menuOf(QStringLiteral("cad_layer"), QStringLiteral("cad_top")), QStringLiteral("Lock CAD layer"));
    QVERIFY(context().project->findLayer(QStringLiteral("cad_top"))->isLocked());
    QVERIFY(!context().canvas->layerEditor().isEditableLayerActive());
    // The trace action has to follow the lock as well, not just the state of the canvas.
    QVERIFY(!context().actions.drawTrace->isEnabled());
}

// The answer is trimmed before use: three blanks leave nothing and "CAD BOTTOM" stays, while "
// Lower copper  " is stored as "Lower copper".
void TestAppTreeCommands::renameKeepsTheNameForBlanks() {
    prompts().addAnswer(QStringLiteral("   "));
    run(menuOf(QStringLiteral("cad_layer"), QStringLiteral("cad_bottom")), QStringLiteral("Rename..."));
    QCOMPARE(context().project->findLayer(QStringLiteral("cad_bottom"))->name(), QStringLiteral("CAD BOTTOM"));
    prompts().addAnswer(QStringLiteral("  Lower copper  "));
    run(menuOf(QStringLiteral("cad_layer"), QStringLiteral("cad_bottom")), QStringLiteral("Rename..."));
    QCOMPARE(context().project->findLayer(QStringLiteral("cad_bottom"))->name(), QStringLiteral("Lower copper"));
    // The item is looked up again after the rename, and contains() allows the label to hold more
    // than the name.
    QCOMPARE(
        itemOf(tree(), QStringLiteral("cad_layer"), QStringLiteral("cad_bottom"))->text(0).contains("Lower copper"),
        true);
}

void TestAppTreeCommands::gerberTypeRenamesCadLayers() {
    // The third inner copper layer, chosen by its name.
    const QList<LayerStackEntry> stack = defaultLayerStack(8);
    QString third;
    for (const LayerStackEntry &entry : stack) {
        if (entry.side == QLatin1String("INNER") && entry.copperIndex == 3)
            third = entry.name;
    }
    // An empty name would mean that the stack has no such entry, and the scripted choice below
    // would be meaningless.
    QVERIFY(!third.isEmpty());
    prompts().addAnswer(third);
    run(menuOf(QStringLiteral("cad_layer"), QStringLiteral("cad_bottom")), QStringLiteral("Gerber layer type..."));
    // Looked up after the command has run, so the checks read the stored layer. Its old name "CAD
    // BOTTOM" starts with "CAD " and is therefore replaced by "CAD — " and the chosen name.
    const ProjectImage *renamed = context().project->findLayer(QStringLiteral("cad_bottom"));
    QCOMPARE(renamed->name(), QStringLiteral("CAD — ") + third);
    QCOMPARE(renamed->gerberLayerSide(), QStringLiteral("INNER"));
    QCOMPARE(renamed->gerberLayerIndex(), 3);
    // The dialog preselected the layer's own role (bottom copper).
    QCOMPARE(prompts().itemChoices().size(), 1);
    const ScriptedUserPrompts::ItemChoice &choice = prompts().itemChoices().first();
    // The dialog lists the same number of entries as the stack of 8 copper layers, which lets its
    // current index be used on the stack below.
    QCOMPARE(choice.items.size(), stack.size());
    QCOMPARE(stack.at(choice.current).side, QStringLiteral("BOTTOM"));
    QCOMPARE(stack.at(choice.current).manufacturingType, QStringLiteral("COPPER"));

    // A layer whose name does not start with "CAD " keeps it.
    prompts().addAnswer(third);
    run(menuOf(QStringLiteral("cad_layer"), QStringLiteral("cad_mask")), QStringLiteral("Gerber layer type..."));
    QCOMPARE(context().project->findLayer(QStringLiteral("cad_mask"))->name(), QStringLiteral("Mask"));
    // The type changes from SOLDER_MASK to COPPER although the name stays: only the renaming
    // depends on the "CAD " prefix.
    QCOMPARE(context().project->findLayer(QStringLiteral("cad_mask"))->gerberLayerType(), QStringLiteral("COPPER"));
}

void TestAppTreeCommands::colourAndOpacity() {
    prompts().addAnswer(QColor(QStringLiteral("#12AB34")));
    run(menuOf(QStringLiteral("cad_layer"), QStringLiteral("cad_bottom")), QStringLiteral("Color..."));
    // The colour is stored as lower-case text, so the answer #12AB34 comes back as #12ab34.
    QCOMPARE(context().project->findLayer(QStringLiteral("cad_bottom"))->color(), QStringLiteral("#12ab34"));
    // The recorded prompt carries #c83232 and not the colour just chosen.
    QCOMPARE(prompts().prompts().last().text, QStringLiteral("#c83232"));

    // A start value that differs from the answer makes the change visible. The answer is a whole
    // percentage: 40 is stored as 0.4.
    context().project->findLayer(QStringLiteral("cad_bottom"))->setOpacity(0.335);
    prompts().addAnswer(40);
    run(menuOf(QStringLiteral("cad_layer"), QStringLiteral("cad_bottom")), QStringLiteral("Opacity..."));
    QCOMPARE(context().project->findLayer(QStringLiteral("cad_bottom"))->opacity(), 0.4);
    // Cancelled: nothing changes.
    run(menuOf(QStringLiteral("cad_layer"), QStringLiteral("cad_bottom")), QStringLiteral("Opacity..."));
    QCOMPARE(context().project->findLayer(QStringLiteral("cad_bottom"))->opacity(), 0.4);
}

void TestAppTreeCommands::lastExportFolderEntry() {
    // This list is kept and run below in its disabled state; a disabled entry still has a command,
    // which reports that there is no export yet.
    const QList<ProjectTreeMenuEntry> before = menuOf(QStringLiteral("pcb_root"));
    QVERIFY(!before.last().enabled);
    run(before, QStringLiteral("Открыть папку последнего экспорта"));
    QCOMPARE(prompts().prompts().size(), 1);
    QCOMPARE(prompts().prompts().first().title, QStringLiteral("Gerber folder"));
    QCOMPARE(prompts().prompts().first().text, QStringLiteral("No Gerber export has been made in this session yet."));

    // The folder of the fixture stands for a finished export. The menu must be built again,
    // because the list in "before" keeps the flag it was built with.
    context().session->lastExportFolder = m_fixture->dir.path();
    QVERIFY(menuOf(QStringLiteral("pcb_root")).last().enabled);
}

QTEST_MAIN(TestAppTreeCommands)
#include "test_app_treecommands.moc"
