/*
 * Builds two toolbars from actions that are made elsewhere and shared with the menus, so a state
 * change of an action shows in both places; a null action simply gets no place on the bar. The
 * image tools sit either in a popup menu or directly on the toolbar, and a layout button moves
 * them, with one shared list recording what is currently spread out. The split buttons for pads
 * and VIA arrays repeat the last choice: whenever one of their actions is triggered, it becomes
 * the button's default.
 */
#include "canvastoolbars.h"

#include "actionfactory.h"
#include "splittoolbutton.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>

#include <memory>

namespace {

const QString kCollapsedTip = QStringLiteral("Показать инструменты изображения на панели");
const QString kExpandedTip = QStringLiteral("Свернуть инструменты изображения в меню");

QToolBar *addDrawingToolBar(QMainWindow *window, const QString &title, const QString &objectName) {
    QToolBar *toolbar = window->addToolBar(title);
    // QMainWindow::saveState() and restoreState() recognise toolbars by object name, so each name
    // has to be unique and stay the same.
    toolbar->setObjectName(objectName);
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setIconSize(QSize(22, 22));
    toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return toolbar;
}

// QToolBar::addAction() must not be given null, and a set of actions may be incomplete.
void addIfPresent(QToolBar *toolbar, QAction *action) {
    if (action) {
        toolbar->addAction(action);
    }
}

// Moves the image tools between the menu button and the toolbar itself.
void toggleImageToolsLayout(QToolBar *toolbar, const QList<QAction *> &menuActions,
                            const std::shared_ptr<QList<QAction *>> &expanded, QAction *menuButtonAction,
                            QToolButton *layoutButton) {
    // A filled list means the tools are spread out. It holds exactly what the other branch
    // inserted, so collapsing removes these entries and leaves the rest of the toolbar alone.
    if (!expanded->isEmpty()) {
        for (QAction *action : std::as_const(*expanded)) {
            toolbar->removeAction(action);
            // Separators were created for the toolbar by insertSeparator() and would pile up with
            // each switch. The tools themselves are shared with the menu and must only be removed,
            // not deleted.
            if (action->isSeparator()) {
                action->deleteLater();
            }
        }
        expanded->clear();
        menuButtonAction->setVisible(true);
        layoutButton->setIcon(imageToolsLayoutIcon(false));
        layoutButton->setToolTip(kCollapsedTip);
        return;
    }
    // Inserting each item before the same anchor keeps the menu's order: A, then B, before the
    // menu button M gives A B M.
    for (QAction *action : menuActions) {
        if (action->isSeparator()) {
            // The menu's separator is only a marker here; the toolbar gets its own, remembered so
            // that it can be deleted later.
            expanded->append(toolbar->insertSeparator(menuButtonAction));
        } else {
            toolbar->insertAction(menuButtonAction, action);
            expanded->append(action);
        }
    }
    // A widget placed with addWidget() has to be hidden through its action, since the toolbar's
    // layout goes by that. The hidden action stays on the toolbar and keeps serving as the anchor.
    menuButtonAction->setVisible(false);
    layoutButton->setIcon(imageToolsLayoutIcon(true));
    layoutButton->setToolTip(kExpandedTip);
}

void buildCanvasToolsToolBar(QMainWindow *window, const ToolbarActionSet &a, ToolbarBuildResult &result) {
    QToolBar *toolbar = addDrawingToolBar(window, QStringLiteral("Canvas Tools"), QStringLiteral("canvasToolsToolbar"));
    result.canvasTools = toolbar;

    auto *menu = new QMenu(QStringLiteral("Инструменты изображения"), toolbar);
    menu->setObjectName(QStringLiteral("imageToolsPopupMenu"));
    const auto addToMenu = [menu](QAction *action) {
        if (action) {
            menu->addAction(action);
        }
    };
    addToMenu(a.horizontalCalibration);
    addToMenu(a.verticalCalibration);
    menu->addSeparator();
    addToMenu(a.fineCanvasAlignment);
    addToMenu(a.fineRotation);
    addToMenu(a.rotate90);
    addToMenu(a.mirrorHorizontal);
    addToMenu(a.mirrorVertical);
    menu->addSeparator();
    addToMenu(a.assignMaster);
    addToMenu(a.centerAndGuides);

    auto *menuButton = new QToolButton(toolbar);
    menuButton->setObjectName(QStringLiteral("imageToolsMenuButton"));
    menuButton->setIcon(resourceIcon(QStringLiteral("calibration_center.xpm")));
    menuButton->setIconSize(QSize(22, 22));
    menuButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The button has no action of its own, so a click anywhere on it opens the menu.
    menuButton->setPopupMode(QToolButton::InstantPopup);
    menuButton->setToolTip(QStringLiteral("Инструменты изображения: калибровка, центр, поворот и зеркало"));
    menuButton->setMenu(menu);

    auto *layoutButton = new QToolButton(toolbar);
    layoutButton->setObjectName(QStringLiteral("imageToolsLayoutButton"));
    layoutButton->setIconSize(QSize(22, 22));
    layoutButton->setIcon(imageToolsLayoutIcon(false));
    layoutButton->setToolTip(kCollapsedTip);

    // The layout button comes first, so the spread tools appear between it and the separator and
    // the layout button stays under the mouse.
    toolbar->addWidget(layoutButton);
    QAction *menuButtonAction = toolbar->addWidget(menuButton);
    toolbar->addSeparator();
    addIfPresent(toolbar, a.dimension);

    // Taken once the menu is complete: an action added to the menu later would not be moved to the
    // toolbar.
    const QList<QAction *> menuActions = menu->actions();
    // The list must survive from click to click, so the lambda shares ownership of it. A list
    // captured by value could not be changed in a non-mutable lambda.
    auto expanded = std::make_shared<QList<QAction *>>();
    QObject::connect(layoutButton, &QToolButton::clicked, toolbar,
                     [toolbar, menuActions, expanded, menuButtonAction, layoutButton] {
                         toggleImageToolsLayout(toolbar, menuActions, expanded, menuButtonAction, layoutButton);
                     });

    if (a.viewMenu) {
        a.viewMenu->addAction(toolbar->toggleViewAction());
    }
}

// The main part of the button runs the default action, the arrow opens the menu. QToolButton does
// not take ownership of the menu, so the menu needs another owner.
SplitToolButton *makeSplitButton(QMainWindow *window, const QString &objectName, QAction *defaultAction, QMenu *menu) {
    auto *button = new SplitToolButton(window);
    button->setObjectName(objectName);
    if (defaultAction) {
        button->setDefaultAction(defaultAction);
    }
    button->setMenu(menu);
    button->setPopupMode(QToolButton::MenuButtonPopup);
    return button;
}

void buildPcbDrawingToolBar(QMainWindow *window, const ToolbarActionSet &a, ToolbarBuildResult &result) {
    QToolBar *toolbar = addDrawingToolBar(window, QStringLiteral("PCB Drawing"), QStringLiteral("pcbDrawingToolbar"));
    result.pcbDrawing = toolbar;

    addIfPresent(toolbar, a.selectObject);
    addIfPresent(toolbar, a.moveObject);
    toolbar->addSeparator();
    for (QAction *action :
         {a.drawTrace, a.routingFree, a.routing45, a.routing90, a.traceOverlay, a.continueTrace, a.moveTraceNode,
          a.traceCorners, a.rectangularCopperArea, a.polygonCopperArea, a.editCopperAreaCorners}) {
        addIfPresent(toolbar, action);
    }
    toolbar->addSeparator();

    SplitToolButton *padButton = makeSplitButton(window, QStringLiteral("smdPadButton"), a.rectanglePad, a.smdPadMenu);
    padButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    padButton->setAutoRaise(true);
    padButton->setFixedToolTip(QStringLiteral("SMD PAD: основная часть повторяет последнюю форму, стрелка открывает "
                                              "прямоугольный, скруглённый, овальный и круглый PAD."));
    QPointer<SplitToolButton> padGuard(padButton);
    // The connection hangs on the action, so it does not matter where the shape was chosen:
    // picking the oval pad in any menu makes the next click on the main part draw ovals again.
    for (QAction *shape : {a.rectanglePad, a.roundedRectanglePad, a.ovalPad, a.roundPad}) {
        if (!shape) {
            continue;
        }
        QObject::connect(shape, &QAction::triggered, padButton, [padGuard, shape] {
            if (padGuard) {
                padGuard->setDefaultAction(shape);
                // The fixed tip describes the button as a whole; from the first choice on, the tip
                // comes from the chosen action's text.
                padGuard->setToolTipSource(SplitToolButton::TipSource::ActionText);
            }
        });
    }
    toolbar->addWidget(padButton);

    // Starts disabled and is returned together with its button, so that code holding the result
    // can set and enable it. The window owns the action.
    auto *quickAction = new QAction(QStringLiteral("SMD"), window);
    quickAction->setIcon(resourceIcon(QStringLiteral("draw_smd_footprint.xpm")));
    quickAction->setEnabled(false);
    SplitToolButton *quickButton =
        makeSplitButton(window, QStringLiteral("quickSmdPresetButton"), quickAction, a.addFootprintMenu);
    quickButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    result.quickFootprintAction = quickAction;
    result.quickFootprintButton = quickButton;

    toolbar->addSeparator();
    addIfPresent(toolbar, a.placeVia);
    if (a.viaField) {
        toolbar->addAction(a.viaField);
        // The toolbar creates the button itself in addAction(), so it can only be fetched and
        // restyled afterwards. The cast gives null if the action brought another kind of widget.
        if (auto *fieldButton = qobject_cast<QToolButton *>(toolbar->widgetForAction(a.viaField))) {
            fieldButton->setObjectName(QStringLiteral("viaFieldToolbarButton"));
            fieldButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        }
    }

    SplitToolButton *arrayButton =
        makeSplitButton(window, QStringLiteral("viaPatternButton"), a.linearArray, a.viaArrayMenu);
    arrayButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    arrayButton->setAutoRaise(true);
    arrayButton->setFixedToolTip(QStringLiteral("Массив VIA: основная часть повторяет последний тип, стрелка "
                                                "открывает линейный, прямоугольный и круговой массивы."));
    QPointer<SplitToolButton> arrayGuard(arrayButton);
    // Works like the pad button above, except that the tip is taken from the action's tool tip,
    // not its text.
    for (QAction *kind : {a.linearArray, a.rectangularArray, a.circularArray}) {
        if (!kind) {
            continue;
        }
        QObject::connect(kind, &QAction::triggered, arrayButton, [arrayGuard, kind] {
            if (arrayGuard) {
                arrayGuard->setDefaultAction(kind);
                arrayGuard->setToolTipSource(SplitToolButton::TipSource::ActionToolTip);
            }
        });
    }
    toolbar->addWidget(arrayButton);

    addIfPresent(toolbar, a.viaLoupe);
    if (a.viewMenu) {
        a.viewMenu->addAction(toolbar->toggleViewAction());
    }
}

} // namespace

QIcon imageToolsLayoutIcon(bool expanded) {
    QPixmap pixmap(24, 24);
    // A new QPixmap has undefined contents, so it is cleared before painting.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(77, 218, 230), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    // Three frames, each 5 wide with a gap of 1, stand for the row of tools.
    for (int x : {3, 9, 15}) {
        painter.drawRoundedRect(QRectF(x, 5, 5, 8), 1, 1);
    }
    painter.setPen(QPen(QColor(255, 179, 75), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(QPointF(12, 21), QPointF(19, 15));
    // The orange line runs from (12, 21) to (19, 15), and one short stroke marks which end it
    // points to: the lower left when expanded, the upper right when collapsed.
    if (expanded) {
        painter.drawLine(QPointF(12, 21), QPointF(17, 21));
    } else {
        painter.drawLine(QPointF(19, 15), QPointF(19, 20));
    }
    // Painting has to end before the pixmap is handed to the icon.
    painter.end();
    return QIcon(pixmap);
}

// The order of the two calls sets the order of the toolbars in the window and of their toggles in
// the View menu.
ToolbarBuildResult createCanvasToolBars(QMainWindow *window, const ToolbarActionSet &actions) {
    ToolbarBuildResult result;
    if (!window) {
        return result;
    }
    buildCanvasToolsToolBar(window, actions, result);
    buildPcbDrawingToolBar(window, actions, result);
    return result;
}
