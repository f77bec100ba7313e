/*
 * Checks the toolbar that buildPhotoUnderlayToolbar adds to a main window: object names, menu
 * structure, value ranges, button layout, texts in two languages and the way its actions are
 * wired. Each test builds a Window of its own, so none sees changes made by another. Widgets are
 * reached through the returned controls, by object name, or from an action to the button that
 * shows it. The builder also links the toolbar to two things the window already has, the View menu
 * and the command for replacing the photo.
 */
#include "applicationmenutranslator.h"
#include "photounderlaytoolbar.h"
#include "uitextcatalog.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

namespace {

// A main window with the two things the builder is given. View already has one entry, so a test
// can see that the toolbar's entry is added after it.
struct Window {
    // Owns the View menu and the command, so the pointers to them are good only as long as this
    // struct lives.
    QMainWindow window;
    QMenu *view = nullptr;
    QAction *command = nullptr;
    PhotoUnderlayToolbarControls controls;

    Window() {
        view = window.menuBar()->addMenu(QStringLiteral("View"));
        view->addAction(QStringLiteral("Canvas Tools"));
        command = new QAction(QStringLiteral("Заменить фото под CAD..."), &window);
        controls = buildPhotoUnderlayToolbar(&window, view, command);
    }
};

// Looks among the widgets below the action's parent, so the action has to be a child of the
// submenu that holds its button. Gives nullptr if no button there has it as default action.
QToolButton *buttonFor(QAction *action) {
    for (QToolButton *button : action->parent()->findChildren<QToolButton *>()) {
        if (button->defaultAction() == action) {
            return button;
        }
    }
    return nullptr;
}

// Row and column of the button that shows action, in its panel's grid.
QPoint gridCell(QAction *action) {
    // Must not be null here: arrowsAndPivot checks buttonFor with QVERIFY2 before it asks for the
    // cell.
    QToolButton *button = buttonFor(action);
    // The grid is either the panel's own layout or nested in it. In the second case the last grid
    // found is taken, so a panel with several grids must have its buttons in the last one.
    auto *grid = qobject_cast<QGridLayout *>(button->parentWidget()->layout());
    if (!grid) {
        grid = button->parentWidget()->layout()->findChildren<QGridLayout *>().last();
    }
    int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(grid->indexOf(button), &row, &column, &rowSpan, &columnSpan);
    // x is the column and y the row: (2, 1) is the third column of the second row.
    return QPoint(column, row);
}

QStringList labelTexts(QMenu *menu) {
    QStringList texts;
    for (QLabel *label : menu->findChildren<QLabel *>()) {
        texts.append(label->text());
    }
    return texts;
}

QStringList items(const QComboBox *box) {
    QStringList texts;
    for (int i = 0; i < box->count(); ++i) {
        texts.append(box->itemText(i));
    }
    return texts;
}

} // namespace

class TestPhotoUnderlayToolbar : public QObject {
    Q_OBJECT

private slots:
    void controls();
    void valueBoxes_data();
    void valueBoxes();
    void arrowsAndPivot();
    void viewMenu();
    void chooseRunsTheWindowCommandOnce();
    void englishInterfaceShowsThePairs();
};

void TestPhotoUnderlayToolbar::controls() {
    Window w;
    const PhotoUnderlayToolbarControls &c = w.controls;
    // Each control with its object name. The names are what findChild needs, as in valueBoxes, and
    // a null control fails before its name is read.
    const QList<QPair<QObject *, QString>> named{{c.toolbar, "photoUnderlayToolbar"},
                                                 {c.menuButton, "photoUnderlayToolsMenuButton"},
                                                 {c.choosePhoto, "photoUnderlayChoosePhoto"},
                                                 {c.moveMenu, "photoUnderlayMoveMenu"},
                                                 {c.rotationMenu, "photoUnderlayRotationMenu"},
                                                 {c.shiftStep, "photoUnderlayShiftStep"},
                                                 {c.offsetX, "photoUnderlayOffsetX"},
                                                 {c.offsetY, "photoUnderlayOffsetY"},
                                                 {c.rotationStep, "photoUnderlayRotationStep"},
                                                 {c.pivot, "photoUnderlayRotationPivot"},
                                                 {c.moveUp, "photoUnderlayMoveUp"},
                                                 {c.moveDown, "photoUnderlayMoveDown"},
                                                 {c.moveLeft, "photoUnderlayMoveLeft"},
                                                 {c.moveRight, "photoUnderlayMoveRight"},
                                                 {c.rotateLeft, "photoUnderlayRotateLeft"},
                                                 {c.rotateRight, "photoUnderlayRotateRight"}};
    QCOMPARE(named.size(), 16);
    for (const auto &[control, name] : named) {
        QVERIFY2(control, qPrintable(name));
        QCOMPARE(control->objectName(), name);
    }

    QCOMPARE(w.window.toolBarArea(c.toolbar), Qt::TopToolBarArea);
    QCOMPARE(c.toolbar->windowTitle(), QStringLiteral("Фото под CAD"));
    QVERIFY(!c.toolbar->isMovable());
    QVERIFY(!c.toolbar->isFloatable());
    QCOMPARE(c.toolbar->iconSize(), QSize(22, 22));

    QCOMPARE(c.toolbar->widgetForAction(c.toolbar->actions().first()), c.menuButton);
    QCOMPARE(c.menuButton->popupMode(), QToolButton::InstantPopup);
    QCOMPARE(c.menuButton->toolButtonStyle(), Qt::ToolButtonIconOnly);
    QCOMPARE(c.menuButton->iconSize(), QSize(22, 22));
    QCOMPARE(c.menuButton->toolTip(), QStringLiteral("Фото под CAD: выбор, смещение и поворот"));
    QMenu *tools = c.menuButton->menu();
    QVERIFY(tools);
    QCOMPARE(tools->objectName(), QStringLiteral("photoUnderlayToolsMenu"));
    QCOMPARE(tools->actions(),
             QList<QAction *>({c.choosePhoto, c.moveMenu->menuAction(), c.rotationMenu->menuAction()}));
    QCOMPARE(c.choosePhoto->text(), QStringLiteral("Выбрать или заменить фото…"));
    QCOMPARE(c.choosePhoto->toolTip(), QStringLiteral("Выбрать или подогнать сменное фото под активный CAD-слой"));
    QCOMPARE(c.moveMenu->title(), QStringLiteral("Смещение и шаг…"));
    QCOMPARE(c.rotationMenu->title(), QStringLiteral("Поворот по пяти точкам…"));
    QVERIFY(c.rotationMenu->icon().isNull());

    // Each submenu holds one panel, and every value control lives in one of them.
    for (QMenu *menu : {c.moveMenu, c.rotationMenu}) {
        QCOMPARE(menu->actions().size(), 1);
        // A QMenu takes a panel of widgets through a QWidgetAction, so this tells a panel from a
        // plain entry.
        QVERIFY(qobject_cast<QWidgetAction *>(menu->actions().first()));
    }
    for (QWidget *control : QList<QWidget *>{c.offsetX, c.offsetY, c.shiftStep}) {
        QVERIFY(c.moveMenu->isAncestorOf(control));
    }
    for (QWidget *control : QList<QWidget *>{c.rotationStep, c.pivot}) {
        QVERIFY(c.rotationMenu->isAncestorOf(control));
    }
    QCOMPARE(labelTexts(c.moveMenu), QStringList({"X, px", "Y, px", "Шаг, px"}));
    QCOMPARE(labelTexts(c.rotationMenu), QStringList({"Опорная точка", "Шаг, °"}));
}

void TestPhotoUnderlayToolbar::valueBoxes_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("step");
    QTest::addColumn<double>("value");
    // 0 marks a box whose width and tooltip are not checked.
    QTest::addColumn<int>("minimumWidth");
    QTest::newRow("shift step") << "photoUnderlayShiftStep" << 0.01 << 20.0 << 0.1 << 0.25 << 0;
    // These bounds are far wider than the shift nudgeUnderlay accepts, 75 px on a 400 by 300
    // canvas, so the box range alone does not keep an offset within that limit.
    QTest::newRow("X offset") << "photoUnderlayOffsetX" << -10000.0 << 10000.0 << 0.25 << 0.0 << 90;
    QTest::newRow("Y offset") << "photoUnderlayOffsetY" << -10000.0 << 10000.0 << 0.25 << 0.0 << 90;
    QTest::newRow("rotation step") << "photoUnderlayRotationStep" << 0.01 << 5.0 << 0.05 << 0.05 << 0;
}

void TestPhotoUnderlayToolbar::valueBoxes() {
    QFETCH(QString, name);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(double, step);
    QFETCH(double, value);
    QFETCH(int, minimumWidth);
    Window w;
    auto *box = w.window.findChild<QDoubleSpinBox *>(name);
    QVERIFY(box);
    QCOMPARE(box->minimum(), minimum);
    QCOMPARE(box->maximum(), maximum);
    // A spin box rounds its value to its decimals. With one decimal the start value 0.25 and the
    // steps of 0.05 and 0.25 could not be kept.
    QCOMPARE(box->decimals(), 2);
    QCOMPARE(box->singleStep(), step);
    QCOMPARE(box->value(), value);
    if (minimumWidth > 0) {
        QCOMPARE(box->minimumWidth(), minimumWidth);
        QCOMPARE(box->toolTip(), QStringLiteral("Точное смещение сменного фото в пикселях CAD-канвы"));
    }
}

void TestPhotoUnderlayToolbar::arrowsAndPivot() {
    Window w;
    const PhotoUnderlayToolbarControls &c = w.controls;
    const QString moveTip = QStringLiteral("Сдвинуть только сменное фото под CAD на заданное число пикселей");
    // In the table below the move buttons form a cross: up at (1, 0), left and right at (0, 1) and
    // (2, 1), down at (1, 2). The rotation buttons sit in the other panel's grid, so (1, 2) can
    // occur twice.
    const struct {
        QAction *action;
        QString text;
        QPoint cell;
        QSize size;
        QString tip;
    } arrows[] = {
        {c.moveUp, "↑", QPoint(1, 0), QSize(36, 28), moveTip},
        {c.moveLeft, "←", QPoint(0, 1), QSize(36, 28), moveTip},
        {c.moveRight, "→", QPoint(2, 1), QSize(36, 28), moveTip},
        {c.moveDown, "↓", QPoint(1, 2), QSize(36, 28), moveTip},
        {c.rotateLeft, "↶", QPoint(1, 2), QSize(44, 28),
         "Повернуть сменное фото против часовой стрелки вокруг выбранной точки"},
        {c.rotateRight, "↷", QPoint(2, 2), QSize(44, 28),
         "Повернуть сменное фото по часовой стрелке вокруг выбранной точки"},
    };
    for (const auto &arrow : arrows) {
        QCOMPARE(arrow.action->text(), arrow.text);
        QCOMPARE(arrow.action->toolTip(), arrow.tip);
        QToolButton *button = buttonFor(arrow.action);
        QVERIFY2(button, qPrintable(arrow.text));
        QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextOnly);
        // Equal minimum and maximum fix the size, so neither the panel's width nor the font can
        // change it.
        QCOMPARE(button->minimumSize(), arrow.size);
        QCOMPARE(button->maximumSize(), arrow.size);
        QCOMPARE(gridCell(arrow.action), arrow.cell);
    }
    for (QAction *move : {c.moveUp, c.moveDown, c.moveLeft, c.moveRight}) {
        QCOMPARE(move->parent(), c.moveMenu);
    }
    for (QAction *rotate : {c.rotateLeft, c.rotateRight}) {
        QCOMPARE(rotate->parent(), c.rotationMenu);
    }

    // The order matters, not just the texts: the nudge tests number the pivots the same way, 0 for
    // the centre and 1 to 4 for the corners.
    QCOMPARE(items(c.pivot), QStringList({"Центр", "Левый верх", "Правый верх", "Правый низ", "Левый низ"}));
    QCOMPARE(c.pivot->currentIndex(), 0);
    QCOMPARE(c.pivot->toolTip(), QStringLiteral("Точка поворота фото: центр или один из четырёх углов CAD-канвы"));
}

void TestPhotoUnderlayToolbar::viewMenu() {
    Window w;
    QCOMPARE(w.view->actions().size(), 2);
    QAction *toggle = w.view->actions().last();
    // The entry is the toolbar's own toggleViewAction, so Qt does the showing and hiding and keeps
    // the check mark right when the toolbar is hidden by other means.
    QCOMPARE(toggle, w.controls.toolbar->toggleViewAction());
    QCOMPARE(toggle->text(), QStringLiteral("Фото под CAD"));
    // isVisible() is false for a child of a hidden window, so the window is shown before the entry
    // is tried.
    w.window.show();
    QVERIFY(w.controls.toolbar->isVisible());
    toggle->trigger();
    QVERIFY(!w.controls.toolbar->isVisible());
    toggle->trigger();
    QVERIFY(w.controls.toolbar->isVisible());

    QMainWindow bare;
    // Both the menu and the command may be null. The toolbar is still built, and triggering
    // choosePhoto with no command to run only has to return.
    const PhotoUnderlayToolbarControls alone = buildPhotoUnderlayToolbar(&bare, nullptr, nullptr);
    QVERIFY(alone.toolbar && alone.choosePhoto);
    alone.choosePhoto->trigger();
}

void TestPhotoUnderlayToolbar::chooseRunsTheWindowCommandOnce() {
    Window w;
    QSignalSpy command(w.command, &QAction::triggered);
    QSignalSpy choose(w.controls.choosePhoto, &QAction::triggered);
    // One trigger has to reach the window's command exactly once; a second connection would count
    // 2.
    w.controls.choosePhoto->trigger();
    QCOMPARE(choose.count(), 1);
    QCOMPARE(command.count(), 1);
    // The window's own action does not loop back into the entry.
    w.command->trigger();
    // One run came through the entry and one directly. choose stays at 1, so the link goes from
    // the entry to the command and not back, where the two could trigger each other without end.
    QCOMPARE(command.count(), 2);
    QCOMPARE(choose.count(), 1);
}

void TestPhotoUnderlayToolbar::englishInterfaceShowsThePairs() {
    Window w;
    const PhotoUnderlayToolbarControls &c = w.controls;
    Localization::ApplicationMenuTranslator translator(nullptr);
    Localization::translateApplication(&translator, kLanguageEnglish);
    // Only the top menu is passed, yet the labels, tooltips and pivot entries checked below are in
    // the panels of its submenus, so the translation has to go down into them.
    Localization::translateMenu(&translator, c.menuButton->menu());

    QCOMPARE(c.toolbar->windowTitle(), QStringLiteral("Photo under CAD"));
    QCOMPARE(c.toolbar->toggleViewAction()->text(), QStringLiteral("Photo under CAD"));
    QCOMPARE(c.menuButton->toolTip(), QStringLiteral("Photo under CAD: choose, move and rotate"));
    QCOMPARE(c.choosePhoto->text(), QStringLiteral("Choose or replace photo..."));
    QCOMPARE(c.choosePhoto->toolTip(),
             QStringLiteral("Choose or align the replacement photo with the active CAD layer"));
    QCOMPARE(c.moveMenu->title(), QStringLiteral("Offset and step..."));
    QCOMPARE(c.rotationMenu->title(), QStringLiteral("Rotate around five points..."));
    QCOMPARE(labelTexts(c.moveMenu), QStringList({"X, px", "Y, px", "Step, px"}));
    QCOMPARE(labelTexts(c.rotationMenu), QStringList({"Pivot point", "Step, °"}));
    QCOMPARE(c.offsetX->toolTip(), QStringLiteral("Precise replacement-photo offset in CAD canvas pixels"));
    QCOMPARE(items(c.pivot), QStringList({"Center", "Top left", "Top right", "Bottom right", "Bottom left"}));
    QCOMPARE(c.pivot->toolTip(), QStringLiteral("Photo pivot: center or one of four CAD canvas corners"));
    QCOMPARE(c.moveLeft->toolTip(),
             QStringLiteral("Move only the replacement photo under CAD by the specified pixels"));
    QCOMPARE(c.moveLeft->text(), QStringLiteral("←"));
    QCOMPARE(c.rotateLeft->toolTip(),
             QStringLiteral("Rotate replacement photo counterclockwise around selected point"));
    QCOMPARE(c.rotateRight->toolTip(), QStringLiteral("Rotate replacement photo clockwise around selected point"));

    // Going back starts from widgets that already show English, so the Russian texts have to be
    // found again from there. The dots show it: the English entry ends in three of them, the
    // Russian one in the single character …
    Localization::translateApplication(&translator, kLanguageRussian);
    Localization::translateMenu(&translator, c.menuButton->menu());
    QCOMPARE(c.toolbar->windowTitle(), QStringLiteral("Фото под CAD"));
    QCOMPARE(c.choosePhoto->text(), QStringLiteral("Выбрать или заменить фото…"));
    QCOMPARE(items(c.pivot).first(), QStringLiteral("Центр"));
    QCOMPARE(c.rotateRight->toolTip(),
             QStringLiteral("Повернуть сменное фото по часовой стрелке вокруг выбранной точки"));
}

// Q_OBJECT in a .cpp file needs its moc output included after the class, under the name of this
// file.
QTEST_MAIN(TestPhotoUnderlayToolbar)
#include "tst_photounderlaytoolbar.moc"
