/*
 * Builds a toolbar with one button whose menu holds the photo choice and two submenus, one for
 * shifting and one for rotating. The submenus are ordinary widget panels wrapped in menu actions,
 * which is how spin boxes and arrow buttons come to sit inside a menu. Pointers to the controls
 * are gathered in one struct on the way and returned, so that the caller can connect them.
 */
#include "photounderlaytoolbar.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {

// The leading ":/" makes these Qt resource paths, so the icons have to be compiled into the
// program's resources under these names.
const char *const kUnderlayIcon = ":/resources/photo_underlay.xpm";
const char *const kNudgeIcon = ":/resources/photo_nudge.xpm";

QDoubleSpinBox *makeSpinBox(QWidget *parent, const char *objectName, double minimum, double maximum, double step,
                            double value) {
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(QString::fromLatin1(objectName));
    box->setDecimals(2);
    // The range has to precede the value: a QDoubleSpinBox clamps to the range it has at that
    // moment, by default 0 to 99.99.
    box->setRange(minimum, maximum);
    box->setSingleStep(step);
    box->setValue(value);
    return box;
}

// An action of the submenu shown by a text-only tool button of a fixed size inside the submenu's panel.
QAction *addArrow(QMenu *menu, QWidget *panel, QGridLayout *grid, int row, int column, const QString &text,
                  const char *objectName, const QString &toolTip, const QSize &size) {
    // The menu owns the action, but the action is not added to the menu's list, so it appears just
    // as the button in the panel. Through setDefaultAction the button takes over text, tooltip and
    // enabled state, and a click triggers the action; callers therefore deal with the action
    // alone.
    auto *action = new QAction(text, menu);
    action->setObjectName(QString::fromLatin1(objectName));
    action->setToolTip(toolTip);
    auto *button = new QToolButton(panel);
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setFixedSize(size);
    grid->addWidget(button, row, column);
    return action;
}

void addPanel(QMenu *menu, QWidget *panel) {
    auto *action = new QWidgetAction(menu);
    // The action takes ownership of the panel, and the menu owns the action, so the whole submenu
    // goes away with its menu.
    action->setDefaultWidget(panel);
    menu->addAction(action);
}

void buildMoveMenu(QMenu *tools, PhotoUnderlayToolbarControls &c) {
    QMenu *menu = tools->addMenu(QIcon(QString::fromLatin1(kNudgeIcon)), QStringLiteral("Смещение и шаг…"));
    menu->setObjectName(QStringLiteral("photoUnderlayMoveMenu"));
    c.moveMenu = menu;

    auto *panel = new QWidget(menu);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(9, 7, 9, 7);
    layout->setSpacing(5);

    auto *values = new QGridLayout;
    values->setHorizontalSpacing(6);
    values->setVerticalSpacing(4);
    const QString offsetTip = QStringLiteral("Точное смещение сменного фото в пикселях CAD-канвы");
    // Arrow keys and the wheel change these boxes by a fixed 0.25. The step box below does not
    // feed into that by itself.
    c.offsetX = makeSpinBox(panel, "photoUnderlayOffsetX", -10000.0, 10000.0, 0.25, 0.0);
    c.offsetY = makeSpinBox(panel, "photoUnderlayOffsetY", -10000.0, 10000.0, 0.25, 0.0);
    for (QDoubleSpinBox *box : {c.offsetX, c.offsetY}) {
        box->setMinimumWidth(90);
        box->setToolTip(offsetTip);
    }
    // The minimum of 0.01 is the smallest value that two decimals can show, so the step cannot
    // become zero and leave the arrows without effect.
    c.shiftStep = makeSpinBox(panel, "photoUnderlayShiftStep", 0.01, 20.0, 0.1, 0.25);
    values->addWidget(new QLabel(QStringLiteral("X, px"), panel), 0, 0);
    values->addWidget(c.offsetX, 0, 1);
    values->addWidget(new QLabel(QStringLiteral("Y, px"), panel), 1, 0);
    values->addWidget(c.offsetY, 1, 1);
    values->addWidget(new QLabel(QStringLiteral("Шаг, px"), panel), 2, 0);
    values->addWidget(c.shiftStep, 2, 1);
    layout->addLayout(values);

    auto *arrows = new QGridLayout;
    arrows->setSpacing(4);
    const QString moveTip = QStringLiteral("Сдвинуть только сменное фото под CAD на заданное число пикселей");
    const QSize size(36, 28);
    // Row and column lay the four buttons out as a cross on a 3x3 grid with the centre cell (1, 1)
    // left empty.
    c.moveUp = addArrow(menu, panel, arrows, 0, 1, QStringLiteral("↑"), "photoUnderlayMoveUp", moveTip, size);
    c.moveLeft = addArrow(menu, panel, arrows, 1, 0, QStringLiteral("←"), "photoUnderlayMoveLeft", moveTip, size);
    c.moveRight = addArrow(menu, panel, arrows, 1, 2, QStringLiteral("→"), "photoUnderlayMoveRight", moveTip, size);
    c.moveDown = addArrow(menu, panel, arrows, 2, 1, QStringLiteral("↓"), "photoUnderlayMoveDown", moveTip, size);
    layout->addLayout(arrows);

    addPanel(menu, panel);
}

void buildRotationMenu(QMenu *tools, PhotoUnderlayToolbarControls &c) {
    QMenu *menu = tools->addMenu(QStringLiteral("Поворот по пяти точкам…"));
    menu->setObjectName(QStringLiteral("photoUnderlayRotationMenu"));
    c.rotationMenu = menu;

    auto *panel = new QWidget(menu);
    auto *grid = new QGridLayout(panel);
    grid->setContentsMargins(9, 7, 9, 7);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(5);

    c.pivot = new QComboBox(panel);
    c.pivot->setObjectName(QStringLiteral("photoUnderlayRotationPivot"));
    // The position in this list is the pivot code, so the order must not change: 0 is the centre,
    // then the corners run clockwise from the top left as 1, 2, 3 and 4. Translating or rewording
    // the texts does no harm.
    c.pivot->addItems({QStringLiteral("Центр"), QStringLiteral("Левый верх"), QStringLiteral("Правый верх"),
                       QStringLiteral("Правый низ"), QStringLiteral("Левый низ")});
    c.pivot->setToolTip(QStringLiteral("Точка поворота фото: центр или один из четырёх углов CAD-канвы"));
    grid->addWidget(new QLabel(QStringLiteral("Опорная точка"), panel), 0, 0);
    // Spans columns 1 and 2, as the step box does, so that the two rotation buttons fit side by
    // side underneath.
    grid->addWidget(c.pivot, 0, 1, 1, 2);

    // Steps from 0.01 to 5 degrees. The sign is not part of the value: the direction comes from
    // which of the two buttons is pressed.
    c.rotationStep = makeSpinBox(panel, "photoUnderlayRotationStep", 0.01, 5.0, 0.05, 0.05);
    grid->addWidget(new QLabel(QStringLiteral("Шаг, °"), panel), 1, 0);
    grid->addWidget(c.rotationStep, 1, 1, 1, 2);

    const QSize size(44, 28);
    c.rotateLeft =
        addArrow(menu, panel, grid, 2, 1, QStringLiteral("↶"), "photoUnderlayRotateLeft",
                 QStringLiteral("Повернуть сменное фото против часовой стрелки вокруг выбранной точки"), size);
    c.rotateRight = addArrow(menu, panel, grid, 2, 2, QStringLiteral("↷"), "photoUnderlayRotateRight",
                             QStringLiteral("Повернуть сменное фото по часовой стрелке вокруг выбранной точки"), size);

    addPanel(menu, panel);
}

} // namespace

PhotoUnderlayToolbarControls buildPhotoUnderlayToolbar(QMainWindow *window, QWidget *viewMenu,
                                                       QAction *choosePhotoCommand) {
    PhotoUnderlayToolbarControls c;
    if (!window) {
        // Without a window every pointer in the result stays null, so a caller that may pass null
        // has to check before connecting.
        return c;
    }
    const QIcon underlayIcon(QString::fromLatin1(kUnderlayIcon));

    QToolBar *toolbar = window->addToolBar(QStringLiteral("Фото под CAD"));
    // QMainWindow::saveState and restoreState recognise toolbars by object name; renaming it would
    // lose a saved layout for this toolbar.
    toolbar->setObjectName(QStringLiteral("photoUnderlayToolbar"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setIconSize(QSize(22, 22));
    c.toolbar = toolbar;

    // Parented to the toolbar because QToolButton::setMenu does not take ownership of the menu.
    auto *tools = new QMenu(toolbar);
    tools->setObjectName(QStringLiteral("photoUnderlayToolsMenu"));

    auto *button = new QToolButton(toolbar);
    button->setObjectName(QStringLiteral("photoUnderlayToolsMenuButton"));
    button->setIcon(underlayIcon);
    button->setIconSize(QSize(22, 22));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The button has no action of its own, so a plain press opens the menu at once.
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolTip(QStringLiteral("Фото под CAD: выбор, смещение и поворот"));
    button->setMenu(tools);
    toolbar->addWidget(button);
    c.menuButton = button;

    QAction *choose = tools->addAction(underlayIcon, QStringLiteral("Выбрать или заменить фото…"));
    choose->setObjectName(QStringLiteral("photoUnderlayChoosePhoto"));
    choose->setToolTip(QStringLiteral("Выбрать или подогнать сменное фото под активный CAD-слой"));
    if (choosePhotoCommand) {
        // Forwards to the existing command instead of repeating its work. Without a command the
        // entry is still shown and returned, but choosing it does nothing until the caller
        // connects it.
        QObject::connect(choose, &QAction::triggered, choosePhotoCommand, &QAction::trigger);
    }
    c.choosePhoto = choose;

    buildMoveMenu(tools, c);
    buildRotationMenu(tools, c);

    if (viewMenu) {
        // The toggle action belongs to the toolbar and follows its visibility, so its check mark
        // needs no further upkeep.
        viewMenu->addAction(toolbar->toggleViewAction());
    }
    return c;
}
