/*
 * Adds the controls that depend on toolbars and actions built earlier. completeToolBars runs the
 * builders in turn; they take actions, toolbars and the window from the context, and those that
 * create widgets store them back there for later updates. The actions must exist by then, since
 * the commutation button reads the state of resistorPath at once. Qt parents own the created menus
 * and buttons.
 */
#include "toolbarcompletion.h"

#include "actionfactory.h"
#include "coppervoidtoolicon.h"
#include "mainwindowcontext.h"
#include "menubuilders.h"
#include "photounderlaycommands.h"
#include "photounderlaytoolbar.h"
#include "splittoolbutton.h"

#include <QAbstractButton>
#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QToolBar>
#include <QToolButton>

namespace {

QIcon commutationIcon() {
    QPixmap pixmap(24, 24);
    // A new pixmap has undefined contents, so it is cleared before anything is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(QStringLiteral("#72e8f4")), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawLine(QPointF(2, 12), QPointF(7, 12));
    painter.drawLine(QPointF(17, 12), QPointF(22, 12));
    painter.drawEllipse(QRectF(1, 10, 4, 4));
    painter.drawEllipse(QRectF(19, 10, 4, 4));
    painter.setPen(QPen(QColor(QStringLiteral("#ffdd55")), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    // The zigzag runs from x = 7 to x = 17 at y = 12, exactly where the two leads drawn above end.
    const QPolygonF zigzag(
        {QPointF(7, 12), QPointF(9, 8), QPointF(11, 16), QPointF(13, 8), QPointF(15, 16), QPointF(17, 12)});
    painter.drawPolyline(zigzag);
    // Painting has to be finished before the icon takes the pixmap.
    painter.end();
    return QIcon(pixmap);
}

void buildCommutationButton(MainWindowContext &context) {
    MainWindowActions &a = context.actions;
    QMainWindow *window = context.window.get();

    // The window is the parent because QToolButton::setMenu does not take ownership of the menu.
    auto *menu = new QMenu(window);
    menu->setObjectName(QStringLiteral("componentCommutationMenu"));
    menu->addAction(a.resistorPath);
    menu->addSeparator();
    QAction *assign = menu->addAction(QStringLiteral("Назначить выбранный футпринт резистором (DC)"));
    assign->setObjectName(QStringLiteral("assignResistorRoleAction"));
    assign->setToolTip(QStringLiteral("Явно отметить выбранный двухвыводный футпринт для просмотра пути. "
                                      "Библиотечный компонент не назначается автоматически."));
    QAction *clear = menu->addAction(QStringLiteral("Снять назначение резистора"));
    clear->setObjectName(QStringLiteral("clearResistorRoleAction"));
    menu->addSeparator();

    auto *button = new QToolButton(window);
    button->setObjectName(QStringLiteral("componentCommutationButton"));
    button->setIcon(commutationIcon());
    button->setIconSize(QSize(22, 22));
    button->setText(QStringLiteral("Через коммутацию"));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // A click anywhere on the button opens the menu; the button has no action of its own.
    button->setPopupMode(QToolButton::InstantPopup);
    button->setMenu(menu);
    // The toggled signal reports only changes, so the tip for the initial state is set by hand.
    // With the button as the connection's context object, the lambda is disconnected when the
    // button is destroyed.
    updateResistorPathToolTip(button, a.resistorPath->isChecked());
    QObject::connect(a.resistorPath, &QAction::toggled, button,
                     [button](bool on) { updateResistorPathToolTip(button, on); });
    context.commutationButton = button;

    QToolBar *canvasTools = context.toolbars.canvasTools;
    // Puts the button in front of the tools already there. An empty toolbar is handled apart,
    // because first() must not be called on an empty list.
    const QList<QAction *> existing = canvasTools->actions();
    if (existing.isEmpty()) {
        canvasTools->addWidget(button);
    } else {
        canvasTools->insertWidget(existing.first(), button);
    }
}

void addCopperVoidTools(MainWindowContext &context) {
    const QList<QAction *> &voids = context.actions.copperVoids;
    QToolBar *pcbDrawing = context.toolbars.pcbDrawing;
    // The void tools go to the end of the toolbar, the separation shovels before the copper-area corner editor.
    using CopperVoid::VoidTool;
    // The list is indexed by the tool's enum value; value() gives null for an index outside it, so
    // a tool without an action is skipped.
    for (const VoidTool tool : {VoidTool::CircleVoid, VoidTool::RectangleVoid, VoidTool::RemoveCopperByPoints}) {
        if (QAction *action = voids.value(int(tool)))
            pcbDrawing->addAction(action);
    }
    // Each action is inserted directly before the same anchor, which keeps the loop's order:
    // straight, spline, then the corner editor. Qt appends the action instead if the anchor is
    // null or not in this toolbar.
    for (const VoidTool tool : {VoidTool::StraightSeparation, VoidTool::SplineSeparation}) {
        if (QAction *action = voids.value(int(tool)))
            pcbDrawing->insertAction(context.actions.editCopperAreaCorners, action);
    }
}

void buildBoardOutlineButton(MainWindowContext &context) {
    MainWindowActions &a = context.actions;
    auto *button = new SplitToolButton(context.window.get());
    button->setObjectName(QStringLiteral("boardOutlineToolButton"));
    // The default action supplies the button's click and its text, so setFixedText comes later.
    // The same action also heads the menu.
    button->setDefaultAction(a.editBoardOutline);
    auto *menu = new QMenu(button);
    menu->addAction(a.editBoardOutline);
    menu->addAction(a.rebuildOutlineFromPhoto);
    button->setMenu(menu);
    button->setPopupMode(QToolButton::MenuButtonPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setFixedText(QStringLiteral("Контур / вырезы / NPTH"));
    // A child widget that is not hidden explicitly would appear together with the window. The
    // pointer in the context lets other code show the button.
    button->setVisible(false);
    context.boardOutlineButton = button;
}

// The "Фото под CAD" toolbar; its choose entry runs "Заменить фото под CAD...". Everything starts disabled and
// follows the active layer from then on.
void addPhotoUnderlayToolbar(MainWindowContext &context) {
    const PhotoUnderlayToolbarControls controls =
        buildPhotoUnderlayToolbar(context.window.get(), context.menus.view, context.actions.replacePhotoUnderCad);
    context.photoUnderlayControls = controls;
    context.photoUnderlayToolbar = controls.toolbar;
    // Receives only the context, so the controls must be stored there first.
    updatePhotoUnderlayControls(context);
}

} // namespace

void updateResistorPathToolTip(QAbstractButton *button, bool resistorPathOn) {
    if (!button) {
        return;
    }
    button->setToolTip(resistorPathOn
                           ? QStringLiteral("Путь через двухвыводные резисторы включён. Другие элементы в разработке.")
                           : QStringLiteral("Путь через элементы: резисторы доступны, другие элементы в разработке."));
}

void completeToolBars(MainWindowContext &context) {
    // Both toolbars are checked before anything is built, so a missing one leaves the window
    // without a half-finished set. Call this once per window: a second call would insert another
    // commutation button.
    if (!context.toolbars.canvasTools || !context.toolbars.pcbDrawing) {
        return;
    }
    buildCommutationButton(context);
    addFootprintEditorAction(context);
    addCopperVoidTools(context);
    buildBoardOutlineButton(context);
    addPhotoUnderlayToolbar(context);
    addRegionSnapshotAction(context);
}
