/*
 * Builds the four side docks of the main window and keeps their widgets in the MainWindowContext
 * for later use. Two docks share the left side as tabs and two the right, and the second dock of a
 * pair is tabbed onto the first through the pointer the first builder stored, so the builders must
 * run in the order buildDocks gives them. The window, the View menu and the quick footprint action
 * and button are taken from the context and not made here. Once the docks stand, the quick
 * footprint action is wired and the docks' toggles go into the View menu.
 */
#include "docks.h"

#include "actionfactory.h"
#include "applicationmenutranslator.h"
#include "componentlibrarycommands.h"
#include "layerinfotable.h"
#include "librarypanel.h"
#include "mainwindowcontext.h"
#include "propertiespanel.h"
#include "splittoolbutton.h"

#include <QAbstractItemView>
#include <QAction>
#include <QDockWidget>
#include <QHeaderView>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

void buildProjectExplorer(MainWindowContext &context) {
    QMainWindow *window = context.window.get();
    auto *dock = new QDockWidget(QStringLiteral("Project Explorer"), window);
    // QMainWindow::saveState and restoreState tell docks apart by object name, so the name has to
    // stay unique and unchanged for a saved layout to find its dock again.
    dock->setObjectName(QStringLiteral("projectExplorerDock"));
    dock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);

    auto *contents = new QWidget(dock);
    auto *layout = new QVBoxLayout(contents);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *tree = new QTreeWidget(contents);
    tree->setObjectName(QStringLiteral("projectTree"));
    tree->setHeaderLabel(QStringLiteral("Velmora Project"));
    // With this policy the tree emits customContextMenuRequested on a right click instead of
    // opening a menu itself; without a slot connected to that signal nothing appears.
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(tree);
    auto *workingCopy = new QPushButton(QStringLiteral("Create Working Copy"), contents);
    // Starts disabled and nothing here enables it; that is left to code that reaches the button
    // through the context.
    workingCopy->setEnabled(false);
    layout->addWidget(workingCopy);
    dock->setWidget(contents);

    window->addDockWidget(Qt::LeftDockWidgetArea, dock);
    context.projectExplorerDock = dock;
    context.projectTree = tree;
    context.workingCopyButton = workingCopy;
}

// The Component Library dock with the library's panel; it also holds the hidden quick footprint button.
void buildComponentLibrary(MainWindowContext &context) {
    QMainWindow *window = context.window.get();
    auto *dock = new QDockWidget(QStringLiteral("Component Library"), window);
    dock->setObjectName(QStringLiteral("componentLibraryDock"));
    // Unlike the other three docks this one may not be moved to the right side.
    dock->setAllowedAreas(Qt::LeftDockWidgetArea);

    auto *contents = new QWidget(dock);
    auto *layout = new QVBoxLayout(contents);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(5);
    // The panel comes back through context.componentLibrary.panel, so this call must precede the
    // line that adds it to the layout.
    buildComponentLibraryPanel(context, contents);
    layout->addWidget(context.componentLibrary.panel, 1);
    // The button may be null, and then the dock holds the panel alone. Otherwise it becomes a
    // child of the contents, and the explicit hide keeps it from appearing together with the dock
    // when that is shown.
    if (QToolButton *quick = context.toolbars.quickFootprintButton) {
        quick->setParent(contents);
        quick->setVisible(false);
        layout->addWidget(quick);
    }
    dock->setWidget(contents);

    window->addDockWidget(Qt::LeftDockWidgetArea, dock);
    window->setTabPosition(Qt::LeftDockWidgetArea, QTabWidget::North);
    // Needs the Project Explorer dock to be in the window already. Hiding the new tab and raising
    // the explorer makes the explorer the one seen at start; the View menu toggle brings the
    // library up.
    window->tabifyDockWidget(context.projectExplorerDock, dock);
    dock->hide();
    context.projectExplorerDock->raise();
    context.componentLibraryDock = dock;
}

void buildProperties(MainWindowContext &context) {
    QMainWindow *window = context.window.get();
    auto *dock = new QDockWidget(QStringLiteral("Properties"), window);
    dock->setObjectName(QStringLiteral("propertiesDock"));
    dock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);

    auto *contents = new QWidget(dock);
    auto *layout = new QVBoxLayout(contents);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *table = new QTableWidget(5, 2, contents);
    table->setHorizontalHeaderLabels({QStringLiteral("Property"), QStringLiteral("Value")});
    table->horizontalHeader()->setStretchLastSection(true);
    // Stored before the next call because showNoLayerInfo receives the context and nothing else,
    // so it can find the table only there.
    context.layerInfoTable = table;
    showNoLayerInfo(context);
    layout->addWidget(table, 1);

    QWidget *group = buildPropertiesPanel(context, contents);
    // Stretch 0 against the table's 1: spare height goes to the table, while the group stays near
    // its preferred height.
    layout->addWidget(group, 0);
    dock->setWidget(contents);

    window->addDockWidget(Qt::RightDockWidgetArea, dock);
    context.propertiesDock = dock;
}

void buildTopComponents(MainWindowContext &context) {
    QMainWindow *window = context.window.get();
    auto *dock = new QDockWidget(QStringLiteral("TOP Components"), window);
    dock->setObjectName(QStringLiteral("topComponentsDock"));
    dock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);

    auto *contents = new QWidget(dock);
    auto *layout = new QVBoxLayout(contents);
    layout->setContentsMargins(0, 0, 0, 0);
    // Starts without rows. The column count and the nine labels below go together: a new column
    // needs both changed.
    auto *table = new QTableWidget(0, 9, contents);
    table->setHorizontalHeaderLabels({QStringLiteral("Ref"), QStringLiteral("Type"), QStringLiteral("Marking"),
                                      QStringLiteral("Confidence"), QStringLiteral("X"), QStringLiteral("Y"),
                                      QStringLiteral("Width"), QStringLiteral("Height"), QStringLiteral("Status")});
    // A click selects a whole row, and at most one row is selected at a time.
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->horizontalHeader()->setStretchLastSection(true);
    // The cells hold what was recognised or typed: the translator leaves them (and the headers, which follow
    // the language through the recognition commands) alone.
    Localization::keepUserTexts(table);
    layout->addWidget(table);
    auto *remove = new QPushButton(QStringLiteral("Delete selected"), contents);
    remove->setEnabled(false);
    layout->addWidget(remove);
    dock->setWidget(contents);

    window->addDockWidget(Qt::RightDockWidgetArea, dock);
    window->setTabPosition(Qt::RightDockWidgetArea, QTabWidget::North);
    window->tabifyDockWidget(context.propertiesDock, dock);
    context.propertiesDock->raise();
    context.topComponentsDock = dock;
    context.componentFrameTable = table;
    context.componentFrameDeleteButton = remove;
}

// The quick footprint action names the remembered preset and repeats its placement.
void connectQuickFootprint(MainWindowContext &context) {
    // Without the action there is nothing to name or connect.
    QAction *quick = context.toolbars.quickFootprintAction;
    if (!quick) {
        return;
    }
    // A remembered id that matches no preset leaves the action's look alone, but the action is
    // still connected below.
    if (const ComponentLibrary::SmdFootprintPreset *preset =
            ComponentLibrary::findSmdFootprintPreset(context.footprintPresets, context.rememberedFootprintPresetId)) {
        showRepeatFootprintPreset(context, *preset);
    }
    // The handler keeps a pointer, so the context must live as long as the window, whose
    // destruction ends the connection. The remembered id is read at each trigger, so a preset
    // remembered later is the one repeated.
    MainWindowContext *ctx = &context;
    QObject::connect(quick, &QAction::triggered, context.window.get(),
                     [ctx] { repeatFootprintPlacement(*ctx, ctx->rememberedFootprintPresetId); });
}

} // namespace

void buildDocks(MainWindowContext &context) {
    buildProjectExplorer(context);
    buildComponentLibrary(context);
    buildProperties(context);
    buildTopComponents(context);
    connectQuickFootprint(context);

    // Each toggle belongs to its dock and follows the dock's visibility, so the menu check stays
    // right when a dock is closed by its own button. The docks must exist by now.
    QMenu *view = context.menus.view;
    view->addAction(context.componentLibraryDock->toggleViewAction());
    view->addAction(context.projectExplorerDock->toggleViewAction());
    view->addAction(context.propertiesDock->toggleViewAction());
    view->addAction(context.topComponentsDock->toggleViewAction());
}
