/*
 * Builds the widget tree of the main window's centre and the console dock, and stores the widgets
 * in the context for other code to reach. The order matters: the canvas comes first because the
 * overlay row receives the context and the board panel copies the canvas's background mode, and
 * the console pointers are set before the first log lines. Ownership passes to Qt parents as
 * layouts, scroll areas, tabs and window take the widgets in, so the context's raw pointers to
 * them own nothing.
 */
#include "workspace.h"

#include "cadcanvas.h"
#include "cadproject.h"
#include "componentcommutation.h"
#include "electricalviews.h"
#include "layeroverlays.h"
#include "mainwindowcontext.h"
#include "pcbboardviewpanel.h"
#include "showcadobject.h"

#include <QAction>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The bar has no parent until the workspace layout takes it. The style sheets select by object
// name, so a renamed bar loses its background and border.
QWidget *makePreviewBar(const QString &objectName, const QString &styleSheet) {
    auto *bar = new QWidget;
    bar->setObjectName(objectName);
    bar->setStyleSheet(styleSheet);
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(10, 4, 10, 4);
    // A child hidden explicitly stays hidden when its window is shown, so the bar waits for its
    // own show.
    bar->setVisible(false);
    return bar;
}

QWidget *buildOverlayRow(MainWindowContext &context) {
    auto *contents = new QWidget;
    contents->setObjectName(QStringLiteral("synchronizationOverlayContents"));
    auto *contentsLayout = new QHBoxLayout(contents);
    contentsLayout->setContentsMargins(8, 2, 8, 2);
    contentsLayout->setSpacing(10);

    auto *row = new QScrollArea;
    row->setObjectName(QStringLiteral("synchronizationOverlayBar"));
    // The contents must have their layout before this call, as QScrollArea requires; the scroll
    // area then owns them.
    row->setWidget(contents);
    // The contents stretch to the row's width and scroll sideways once they need more than that.
    row->setWidgetResizable(true);
    row->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    row->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    row->setMaximumHeight(34);
    row->setFrameShape(QFrame::NoFrame);
    row->setStyleSheet(QStringLiteral(
        "QScrollArea#synchronizationOverlayBar { background: #11191d; border: 1px solid #2c5961; }"
        "QWidget#synchronizationOverlayContents { background: #11191d; }"
        "QLabel { color: #72e8f4; }"
        "QCheckBox { color: #dddddd; spacing: 2px; }"
        "QCheckBox::indicator { width: 13px; height: 13px; background-color: #ffffff; border: 1px solid #9aa6aa; }"
        "QCheckBox::indicator:disabled { background-color: #ffffff; border-color: #68757a; }"
        "QCheckBox::indicator:checked { image: url(:/resources/checkbox_check.xpm); }"
        "QToolButton { color: #d8e1e4; border: none; padding: 1px 3px; background: transparent; font-weight: 600; }"
        "QToolButton:hover { color: #72e8f4; }"
        "QToolButton:checked { color: #00d9f5; background: #18343b; border-bottom: 2px solid #00d9f5; }"
        "QToolButton::menu-indicator { image: none; width: 0px; }"));
    row->setVisible(false);
    // context.overlayRow is assigned only after this function returns, so the panel has to work
    // with the row passed here.
    installLayerOverlayPanel(context, row, contentsLayout);
    return row;
}

QWidget *buildCropBar(CropPreviewState &crop) {
    QWidget *bar = makePreviewBar(QStringLiteral("cropPreviewBar"),
                                  QStringLiteral("QWidget#cropPreviewBar { background: #11191d; border: 1px solid "
                                                 "#d4aa00; }QLabel { color: #f0d650; }QPushButton { min-width: 90px; "
                                                 "padding: 5px 10px; }"));
    // The cast holds because makePreviewBar gives each bar a QHBoxLayout; another layout type
    // there must be changed in all three bar builders.
    auto *layout = static_cast<QHBoxLayout *>(bar->layout());
    crop.bar = bar;
    crop.label = new QLabel(QStringLiteral("Crop preview"), bar);
    layout->addWidget(crop.label);
    layout->addStretch();
    crop.accept = new QPushButton(QStringLiteral("Accept"), bar);
    layout->addWidget(crop.accept);
    crop.cancel = new QPushButton(QStringLiteral("Cancel"), bar);
    layout->addWidget(crop.cancel);
    return bar;
}

QWidget *buildImageProcessingBar(ImageProcessingPreviewState &processing) {
    QWidget *bar = makePreviewBar(
        QStringLiteral("imageProcessingPreviewBar"),
        QStringLiteral("QWidget#imageProcessingPreviewBar { background: #11191d; border: 1px solid #6fbf73; }QLabel { "
                       "color: #b9e9bd; }QPushButton { min-width: 90px; padding: 5px 10px; }QSlider { min-width: "
                       "150px; }"));
    auto *layout = static_cast<QHBoxLayout *>(bar->layout());
    processing.bar = bar;
    processing.title = new QLabel(QStringLiteral("Предпросмотр обработки"), bar);
    layout->addWidget(processing.title);
    layout->addSpacing(8);
    processing.strengthLabel = new QLabel(QStringLiteral("Сила: 60%"), bar);
    layout->addWidget(processing.strengthLabel);
    processing.strength = new QSlider(Qt::Horizontal, bar);
    processing.strength->setObjectName(QStringLiteral("imageProcessingStrength"));
    processing.strength->setRange(0, 100);
    // The start value stands twice, here and in the "60%" of the label above; nothing is connected
    // to the slider yet, so setting it does not update the text.
    processing.strength->setValue(60);
    processing.strength->setMaximumWidth(190);
    layout->addWidget(processing.strength);
    processing.status = new QLabel(QString(), bar);
    layout->addWidget(processing.status);
    layout->addStretch();
    processing.accept = new QPushButton(QStringLiteral("Принять"), bar);
    // Starts disabled, unlike the accept buttons of the other two bars, so a result cannot be
    // accepted before other code enables it.
    processing.accept->setEnabled(false);
    layout->addWidget(processing.accept);
    processing.cancel = new QPushButton(QStringLiteral("Отмена"), bar);
    layout->addWidget(processing.cancel);
    return bar;
}

QWidget *buildSynchronizationBar(SynchronizationPreviewState &synchronization) {
    QWidget *bar = makePreviewBar(QStringLiteral("synchronizationPreviewBar"),
                                  QStringLiteral("QWidget#synchronizationPreviewBar { background: #11191d; border: 1px "
                                                 "solid #00b8d4; }QLabel { color: #72e8f4; }QPushButton { min-width: "
                                                 "90px; padding: 5px 10px; }"));
    auto *layout = static_cast<QHBoxLayout *>(bar->layout());
    synchronization.bar = bar;
    synchronization.label = new QLabel(QStringLiteral("Synchronization preview"), bar);
    layout->addWidget(synchronization.label);
    layout->addStretch();
    synchronization.accept = new QPushButton(QStringLiteral("Accept"), bar);
    layout->addWidget(synchronization.accept);
    synchronization.cancel = new QPushButton(QStringLiteral("Cancel"), bar);
    layout->addWidget(synchronization.cancel);
    return bar;
}

} // namespace

// The window, the view menu and the resistorPath action must already exist, as they are used
// unchecked; the board outline button may be null.
void buildCentralWorkspace(MainWindowContext &context) {
    QMainWindow *window = context.window.get();

    auto *canvas = new CADCanvas;
    canvas->setUserPrompts(context.prompts);
    canvas->setGridSettings(loadCanvasGridSettings(context.settingsPath));
    canvas->layerEditor().setThroughViaPlacement(true);
    // Set before buildOverlayRow, which hands the context on to the overlay panel.
    context.canvas = canvas;

    auto *workspace = new QWidget;
    workspace->setObjectName(QStringLiteral("cadWorkspace"));
    auto *layout = new QVBoxLayout(workspace);
    auto *topRow = new QHBoxLayout;
    topRow->setContentsMargins(0, 0, 0, 0);
    // The stretch pushes the button to the right edge.
    topRow->addStretch();
    if (context.boardOutlineButton) {
        topRow->addWidget(context.boardOutlineButton);
    }
    layout->addLayout(topRow);
    context.overlayRow = buildOverlayRow(context);
    layout->addWidget(context.overlayRow);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("cadCenter"));
    scroll->setWidget(canvas);
    scroll->setWidgetResizable(true);
    // The canvas pans and zooms its own view and shrinks to the visible area; scroll bars of the scroll area
    // could only move the widget under its own view.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Stretch factor 1 gives spare height to the canvas; a hidden preview bar takes no space, and
    // a shown one takes its height from the canvas.
    layout->addWidget(scroll, 1);
    layout->addWidget(buildCropBar(context.cropPreview));
    layout->addWidget(buildImageProcessingBar(context.processingPreview));
    layout->addWidget(buildSynchronizationBar(context.synchronizationPreview));
    context.cadWorkspace = workspace;

    auto *tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("mainTabs"));
    tabs->addTab(workspace, QStringLiteral("CAD"));

    auto *clean = new PcbBoardView::Panel;
    // Reads the settings loaded into the canvas above, so it must come after setGridSettings.
    clean->setBackgroundMode(canvas->gridSettings().backgroundMode);
    clean->setObjectName(QStringLiteral("cleanPcbPanel"));
    // toggled reports changes only, so the action's present state is copied once by hand and the
    // connection below follows it from there.
    clean->setShowElectricalPath(context.actions.resistorPath->isChecked());
    tabs->addTab(clean, QStringLiteral("Чистая PCB"));
    context.mainTabs = tabs;
    context.cleanPcbPanel = clean;

    // The callbacks keep this pointer, so the context must outlive the panel and the window.
    MainWindowContext *ctx = &context;
    // A callback already installed on the panel is kept.
    if (!clean->hasOpenInCadCallback())
        clean->setOpenInCadCallback(
            [ctx](const PcbBoardView::Selection &selection) { showCadObject(*ctx, selection); });
    QObject::connect(context.actions.resistorPath, &QAction::toggled, window,
                     [ctx](bool) { showSelectedPinNet(*ctx); });
    // With the panel as receiver, Qt drops the connection when the panel is destroyed, so the
    // captured pointer is not used afterwards. Slots run in connection order: the pin's net is
    // shown before the panel switches its path display.
    QObject::connect(context.actions.resistorPath, &QAction::toggled, clean,
                     [clean](bool on) { clean->setShowElectricalPath(on); });

    context.actions.cleanPcbView = context.menus.view->addAction(QStringLiteral("Чистая PCB"));
    QObject::connect(context.actions.cleanPcbView, &QAction::triggered, tabs,
                     [tabs, clean] { tabs->setCurrentWidget(clean); });
    // Covers a click on the tab as well as the menu action, since both change the current tab.
    // Choosing the action while the panel is already current emits nothing and refreshes nothing.
    QObject::connect(tabs, &QTabWidget::currentChanged, clean, [tabs, clean](int index) {
        if (tabs->widget(index) == clean) {
            clean->refreshIssues();
        }
    });

    window->setCentralWidget(tabs);

    auto *console = new QDockWidget(QStringLiteral("Engineering Console"), window);
    console->setObjectName(QStringLiteral("engineeringConsoleDock"));
    console->setAllowedAreas(Qt::BottomDockWidgetArea);
    auto *log = new QTextEdit(console);
    log->setReadOnly(true);
    console->setWidget(log);
    window->addDockWidget(Qt::BottomDockWidgetArea, console);
    // Both pointers must be set before the first appendConsoleLine: it tests the console alone and
    // then uses the dock too.
    context.consoleDock = console;
    context.console = log;
    appendConsoleLine(context, QStringLiteral("[Velmora] Corvane initialized."));
    appendConsoleLine(context, QStringLiteral("[System] Qt GUI initialized."));
    context.menus.view->addAction(console->toggleViewAction());
}

// A line that arrives before the console is built is dropped. Each later one also reopens the dock
// if the user has closed it.
void appendConsoleLine(MainWindowContext &context, const QString &line) {
    if (!context.console) {
        return;
    }
    context.consoleDock->show();
    // Lines are plain text: a line that looks like markup is shown as written.
    QTextCursor cursor(context.console->document());
    // A cursor of its own writes at the end of the document, wherever the user has left the
    // visible cursor.
    cursor.movePosition(QTextCursor::End);
    // An empty document already holds one block: the first line goes into it and the second opens
    // a new one, so the log does not begin with a blank line.
    if (!context.console->document()->isEmpty()) {
        cursor.insertBlock();
    }
    cursor.insertText(line);
    // The newest line stays in view.
    context.console->moveCursor(QTextCursor::End);
    context.console->ensureCursorVisible();
}
