/*
 * Builds the outline editor's window and connects its controls to a model that holds the contours,
 * the holes and the undo steps. A command reads its input boxes, asks the model to change, and
 * only on success refills the lists, rebuilds the vertex handles and refreshes the preview. The
 * refresh disables Accept and starts a short timer, whose validation enables it again if the
 * outline passes. Model positions are layer pixels while the boxes show board millimetres, so
 * values are converted in both directions. List refills block signals to keep the model's
 * selection intact.
 */
#include "boardoutlineeditordialog.h"

#include "applicationmenutranslator.h"
#include "boardoutlineeditorimpl.h"
#include "checkindicatorstyle.h"
#include "imagedecoding.h"
#include "projectimage.h"
#include "uitextcatalog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGraphicsEllipseItem>
#include <QGraphicsPathItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace Gerber {

namespace {

// refreshPreview chooses between these two by the preview's styled flag: a solid yellow line when
// it is set, a dashed red one when it is not.
const QColor kStyledContour(QStringLiteral("#ffe24a"));
const QColor kRefusedContour(QStringLiteral("#ff5555"));

QString millimeters(double value) {
    return QString::number(value, 'f', 3);
}

// A cosmetic pen keeps its width in screen pixels at any zoom, so outlines stay thin when a small
// corner is enlarged.
QPen cosmeticPen(const QColor &colour, double width, Qt::PenStyle style = Qt::SolidLine) {
    QPen pen(colour, width, style);
    pen.setCosmetic(true);
    return pen;
}

// The contour, vertex and hole lists are filled in the editor's language whenever they change, and a vertex list
// can hold 10,000 entries: the translation of the whole window after every edit passes them by.
void keepFilledTexts(QComboBox *combo) {
    Localization::keepUserTexts(combo);
}

// addPolygon does not close the path, so the last edge is drawn only if the list ends with its
// first point again.
QPainterPath polylinePath(const QPolygonF &points) {
    QPainterPath path;
    path.addPolygon(points);
    return path;
}

} // namespace

// Creates only the state and the model. The widget pointers are filled by buildInterface, which
// has to run before any method that touches a control.
BoardOutlineEditorDialog::Impl::Impl(BoardOutlineEditorDialog *owner, const ProjectImage &layer)
    : dialog(owner), model(layer) {}

QString BoardOutlineEditorDialog::Impl::text(const QString &russian) const {
    // This message begins like the vertex label "Вершина 3", which the translator composes from the word and the
    // rest as it stands; the whole sentence is put together here.
    static const QRegularExpression straightCorner(
        QStringLiteral("^Вершина (\\d+): для обработки нужен угол, а не прямая или разворот\\.$"));
    // Only English needs the special sentence. The pattern covers the whole message, so "Вершина
    // 3: …" with exactly this ending becomes "Vertex 3: …", while other texts starting with the
    // same word go to the general translator.
    if (language == kLanguageEnglish) {
        const QRegularExpressionMatch match = straightCorner.match(russian);
        if (match.hasMatch())
            return QStringLiteral("Vertex %1: a corner is needed for this treatment, not a straight line or a "
                                  "reversal.")
                .arg(match.captured(1));
    }
    return Localization::translateText(russian, language);
}

// Translates the message as it is set. Text already put together in the editor's language goes
// straight to the label instead, as applyEdgeNotch does.
void BoardOutlineEditorDialog::Impl::showStatus(const QString &russianOrEnglish) {
    status->setText(text(russianOrEnglish));
}

void BoardOutlineEditorDialog::Impl::translateTexts() {
    Localization::translateWidgetTree(dialog, language);
}

// ---------------------------------------------------------------------------------------------------------------
// Construction.

QDoubleSpinBox *BoardOutlineEditorDialog::Impl::makeSpinBox(const char *objectName, double minimum, double maximum) {
    auto *box = new QDoubleSpinBox(dialog);
    box->setObjectName(QString::fromLatin1(objectName));
    box->setRange(minimum, maximum);
    // Four decimals keep small limits usable: with the default two, a minimum of 0.001 or 0.0001
    // would round to zero.
    box->setDecimals(4);
    box->setSingleStep(0.1);
    box->setSuffix(QStringLiteral(" mm"));
    // valueChanged waits until the entry is finished by Enter or by leaving the box, so half-typed
    // numbers are not reported.
    box->setKeyboardTracking(false);
    return box;
}

QPushButton *BoardOutlineEditorDialog::Impl::makeButton(QLayout *layout, const char *russian, const char *objectName,
                                                        std::function<void()> command) {
    auto *button = new QPushButton(QString::fromUtf8(russian), dialog);
    button->setObjectName(QString::fromLatin1(objectName));
    // In a dialog, push buttons are auto-default and can be triggered by Enter. Turning that off
    // lets Enter finish a typed value without running a command.
    button->setAutoDefault(false);
    layout->addWidget(button);
    // The command moves into the connection and lives as long as it does. The dialog is the
    // context object, so the connection ends with the dialog.
    QObject::connect(button, &QPushButton::clicked, dialog, [command = std::move(command)] { command(); });
    return button;
}

// Sizes the window to 92% by 90% of the free screen area, capped at 1340 by 900, and centres it
// there. On 1280 by 720 that is 1177 by 648; on 1920 by 1040 both caps apply.
void BoardOutlineEditorDialog::Impl::placeWindow() {
    QRect available(0, 0, 1280, 720);
    // The parent's screen comes first, so the editor opens on the monitor the user is working on.
    // The preset rectangle serves only when no screen is found.
    QScreen *screen = dialog->parentWidget() ? dialog->parentWidget()->screen() : dialog->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        available = screen->availableGeometry();
    const int width = std::min(int(0.92 * available.width()), 1340);
    const int height = std::min(int(0.9 * available.height()), 900);
    dialog->resize(width, height);
    QRect frame(0, 0, width, height);
    frame.moveCenter(available.center());
    dialog->move(frame.topLeft());
}

// Builds the page for resizing and shifting. The label and box pointers it stores are used later
// by updateSelectionPanel and resizeContour, so the page must exist before the first refresh.
QWidget *BoardOutlineEditorDialog::Impl::buildContourTab() {
    auto *page = new QWidget(dialog);
    auto *layout = new QVBoxLayout(page);

    auto *sizeGroup = new QGroupBox(QStringLiteral("Размер выбранного контура"), page);
    auto *sizeLayout = new QVBoxLayout(sizeGroup);
    extentLabel = new QLabel(sizeGroup);
    extentLabel->setObjectName(QStringLiteral("outlineActualSize"));
    extentLabel->setWordWrap(true);
    sizeLayout->addWidget(extentLabel);
    auto *sizeForm = new QFormLayout;
    widthBox = makeSpinBox("outlineWidth", 0.001, 100000.0);
    heightBox = makeSpinBox("outlineHeight", 0.001, 100000.0);
    resizeAnchor = new QComboBox(dialog);
    resizeAnchor->setObjectName(QStringLiteral("outlineResizeAnchor"));
    resizeAnchor->addItems({QStringLiteral("Центр"), QStringLiteral("Левый верхний угол"),
                            QStringLiteral("Правый верхний угол"), QStringLiteral("Левый нижний угол"),
                            QStringLiteral("Правый нижний угол")});
    // Index 3 is the lower left corner, the one choice for which width grows to the right and
    // height upwards. The row labels below and the anchor handler in buildInterface rely on this
    // number, and the index goes to the model as it is, so the order of the entries matters.
    resizeAnchor->setCurrentIndex(3);
    widthRowLabel = new QLabel(QStringLiteral("Ширина (увеличение →):"), sizeGroup);
    heightRowLabel = new QLabel(QStringLiteral("Высота (увеличение ↑):"), sizeGroup);
    sizeForm->addRow(widthRowLabel, widthBox);
    sizeForm->addRow(heightRowLabel, heightBox);
    sizeForm->addRow(QStringLiteral("Оставить на месте:"), resizeAnchor);
    sizeLayout->addLayout(sizeForm);
    auto *resizeNote = new QLabel(QStringLiteral("По осям изображения, по опорным точкам. По умолчанию низ и левая "
                                                 "сторона неподвижны: высота растёт вверх, ширина вправо.\nРадиусы "
                                                 "сохраняются. Вырезы, фото и CAD не масштабируются."),
                                  sizeGroup);
    resizeNote->setWordWrap(true);
    sizeLayout->addWidget(resizeNote);
    makeButton(sizeLayout, "Применить размер", "outlineResize", [this] { resizeContour(); });
    layout->addWidget(sizeGroup);

    auto *shiftGroup = new QGroupBox(QStringLiteral("Сдвинуть контур целиком"), page);
    auto *shiftLayout = new QVBoxLayout(shiftGroup);
    moveAll = new QCheckBox(QStringLiteral("Все контуры вместе (включая вырезы)"), shiftGroup);
    moveAll->setObjectName(QStringLiteral("outlineMoveAll"));
    shiftLayout->addWidget(moveAll);
    auto *stepForm = new QFormLayout;
    shiftStep = makeSpinBox("outlineShiftStep", 0.0001, 1000.0);
    shiftStep->setValue(0.1);
    stepForm->addRow(QStringLiteral("Шаг стрелок:"), shiftStep);
    shiftLayout->addLayout(stepForm);
    auto *arrows = new QGridLayout;
    // Directions are unit steps in axes whose Y points down, so the up arrow carries -1 in dy.
    const struct {
        const char *text;
        const char *name;
        int row;
        int column;
        double dx;
        double dy;
    } arrowButtons[] = {
        {"↑", "outlineShiftUp", 0, 1, 0.0, -1.0},
        {"←", "outlineShiftLeft", 1, 0, -1.0, 0.0},
        {"↓", "outlineShiftDown", 1, 1, 0.0, 1.0},
        {"→", "outlineShiftRight", 1, 2, 1.0, 0.0},
    };
    for (const auto &arrow : arrowButtons) {
        auto *button = new QPushButton(QString::fromUtf8(arrow.text), dialog);
        button->setObjectName(QString::fromLatin1(arrow.name));
        button->setAutoDefault(false);
        arrows->addWidget(button, arrow.row, arrow.column);
        // The offsets are copied because the table is local to this function, while the click
        // handler runs long after it returns.
        const double dx = arrow.dx;
        const double dy = arrow.dy;
        QObject::connect(button, &QPushButton::clicked, dialog, [this, dx, dy] {
            // The step is read at the moment of the click. With 0.1 mm set, the left arrow asks
            // for a shift of (-0.1, 0).
            const double step = shiftStep->value();
            shiftContours(dx * step, dy * step);
        });
    }
    shiftLayout->addLayout(arrows);
    auto *shiftForm = new QFormLayout;
    shiftX = makeSpinBox("outlineShiftX", -100000.0, 100000.0);
    shiftY = makeSpinBox("outlineShiftY", -100000.0, 100000.0);
    shiftForm->addRow(QStringLiteral("Сдвиг X (+ вправо):"), shiftX);
    shiftForm->addRow(QStringLiteral("Сдвиг Y (+ вниз):"), shiftY);
    shiftLayout->addLayout(shiftForm);
    makeButton(shiftLayout, "Применить сдвиг", "outlineShiftApply", [this] {
        shiftContours(shiftX->value(), shiftY->value());
        // The offsets return to zero after use, so pressing the button again does not shift the
        // contours a second time.
        shiftX->setValue(0.0);
        shiftY->setValue(0.0);
    });
    layout->addWidget(shiftGroup);
    layout->addStretch(1);
    return page;
}

// Builds the page for the selected vertex. Its two boxes serve both ways: updateSelectionPanel
// writes the position into them and moveVertex reads it back.
QWidget *BoardOutlineEditorDialog::Impl::buildPointsTab() {
    auto *page = new QWidget(dialog);
    auto *layout = new QVBoxLayout(page);
    vertexLabel = new QLabel(page);
    vertexLabel->setObjectName(QStringLiteral("outlineVertexPosition"));
    layout->addWidget(vertexLabel);
    auto *form = new QFormLayout;
    vertexX = makeSpinBox("outlineVertexX", -100000.0, 100000.0);
    vertexY = makeSpinBox("outlineVertexY", -100000.0, 100000.0);
    form->addRow(QStringLiteral("X выбранной точки:"), vertexX);
    form->addRow(QStringLiteral("Y выбранной точки:"), vertexY);
    layout->addLayout(form);
    makeButton(layout, "Применить координаты точки", "outlineMoveVertex", [this] { moveVertex(); });
    makeButton(layout, "Добавить точку после выбранной", "outlineInsertVertex", [this] { insertVertexAfterCurrent(); });
    // The pointer is kept because updateSelectionPanel switches this button with the number of
    // vertices.
    removeVertexButton = makeButton(layout, "Удалить точку", "outlineRemoveVertex", [this] { removeVertex(); });
    layout->addStretch(1);
    return page;
}

QWidget *BoardOutlineEditorDialog::Impl::buildCornersTab() {
    auto *page = new QWidget(dialog);
    auto *layout = new QVBoxLayout(page);
    auto *note = new QLabel(QStringLiteral("Выберите область применения. Для одного угла выберите его номер выше или "
                                           "нажмите на точку на рисунке."),
                            page);
    note->setWordWrap(true);
    layout->addWidget(note);
    cornerStyle = new QComboBox(dialog);
    cornerStyle->setObjectName(QStringLiteral("outlineCornerStyle"));
    // The second argument is the style code kept with a vertex, the first is only the visible
    // text. applyCorners hands over the code and showCornerOfCurrentVertex searches by it, so the
    // codes must stay the same in every language.
    cornerStyle->addItem(QStringLiteral("Острый угол"), QStringLiteral("SHARP"));
    cornerStyle->addItem(QStringLiteral("Скругление (радиус)"), QStringLiteral("ROUND"));
    cornerStyle->addItem(QStringLiteral("Срез / фаска (отступ)"), QStringLiteral("CHAMFER"));
    layout->addWidget(cornerStyle);
    layout->addWidget(new QLabel(QStringLiteral("Радиус / отступ вдоль ребра:"), page));
    cornerSize = makeSpinBox("outlineCornerSize", 0.0, 10000.0);
    cornerSize->setValue(1.0);
    layout->addWidget(cornerSize);
    layout->addWidget(new QLabel(QStringLiteral("К чему применить:"), page));
    cornerScope = new QComboBox(dialog);
    cornerScope->setObjectName(QStringLiteral("outlineCornerScope"));
    // The position in this list is cast directly to OutlineCornerScope in applyCorners, so the
    // entries must keep the order of that enumeration.
    cornerScope->addItems({QStringLiteral("Все углы выбранного контура"), QStringLiteral("Только выбранный угол"),
                           QStringLiteral("Все углы всех контуров")});
    layout->addWidget(cornerScope);
    makeButton(layout, "Применить к углу / углам", "outlineApplyCorner", [this] { applyCorners(); });
    layout->addStretch(1);
    return page;
}

// Builds the page for notches and cutouts. Its buttons either start a mouse tool, which then works
// through the view's callbacks, or run a command at once from the numbers in the boxes.
QWidget *BoardOutlineEditorDialog::Impl::buildCutoutsTab() {
    auto *page = new QWidget(dialog);
    auto *layout = new QVBoxLayout(page);
    auto *note = new QLabel(QStringLiteral("Прямоугольник у внешнего края автоматически станет открытой выемкой без "
                                           "верхней перемычки. Прямоугольник внутри платы останется замкнутым "
                                           "отверстием. Для старого квадрата у края: выберите его в списке контуров и "
                                           "нажмите «Преобразовать». Esc отменяет рисунок."),
                            page);
    note->setWordWrap(true);
    layout->addWidget(note);
    makeButton(layout, "Открытая выемка от края мышью", "outlineDrawEdgeNotch",
               [this] { startTool(OutlineEditorTool::EdgeNotch); });
    makeButton(layout, "Преобразовать выбранный квадрат в выемку от края", "outlineConvertCutoutToEdgeNotch",
               [this] { convertCutoutToNotch(); });
    cutoutShape = new QComboBox(dialog);
    cutoutShape->setObjectName(QStringLiteral("outlineCutoutShape"));
    // Index 1 means a circle here, in the drawing button, in addCutout and in the handler that
    // disables the height box. A new shape has to be considered in all of them.
    cutoutShape->addItems({QStringLiteral("Прямоугольник / произвольный контур"), QStringLiteral("Круг")});
    layout->addWidget(cutoutShape);
    auto *form = new QFormLayout;
    cutoutX = makeSpinBox("outlineCutoutX", -100000.0, 100000.0);
    cutoutY = makeSpinBox("outlineCutoutY", -100000.0, 100000.0);
    cutoutWidth = makeSpinBox("outlineCutoutWidth", 0.001, 100000.0);
    cutoutHeight = makeSpinBox("outlineCutoutHeight", 0.001, 100000.0);
    form->addRow(QStringLiteral("Центр X:"), cutoutX);
    form->addRow(QStringLiteral("Центр Y:"), cutoutY);
    form->addRow(QStringLiteral("Ширина / диаметр:"), cutoutWidth);
    form->addRow(QStringLiteral("Высота:"), cutoutHeight);
    layout->addLayout(form);
    makeButton(layout, "Рисовать прямоугольник / круг мышью", "outlineDrawCutout", [this] {
        startTool(cutoutShape->currentIndex() == 1 ? OutlineEditorTool::CircleCutout
                                                   : OutlineEditorTool::RectangleCutout);
    });
    makeButton(layout, "Рисовать вырез по точкам", "outlineDrawPolygon",
               [this] { startTool(OutlineEditorTool::PolygonCutout); });
    makeButton(layout, "Обрезать в пересечении и замкнуть", "outlineTrimClosePolygon",
               [this] { trimAndClosePolygon(); });
    makeButton(layout, "Замкнуть контур", "outlineClosePolygon", [this] { closePolygon(); });
    makeButton(layout, "Добавить вырез", "outlineAddCutout", [this] { addCutout(); });
    makeButton(layout, "Копировать выбранный вырез", "outlineCopyCutout", [this] { copyCutout(); });
    makeButton(layout, "Вставить копию мышью", "outlinePasteCutout", [this] {
        // The clipboard may hold a hole instead of a cutout, so its kind is checked before the
        // tool starts. The NPTH page makes the matching check for holes.
        if (model.clipboardKind() == OutlineClipboardKind::Cutout)
            startTool(OutlineEditorTool::PasteCutout);
        else
            showStatus(QStringLiteral("Сначала выберите и скопируйте внутренний вырез."));
    });
    makeButton(layout, "Удалить выбранный вырез", "outlineDeleteCutout", [this] { deleteCutout(); });
    layout->addStretch(1);
    return page;
}

// Builds the page for unplated holes. The picker's row number is also the index into the model's
// hole list, and selectedHole depends on this.
QWidget *BoardOutlineEditorDialog::Impl::buildNpthTab() {
    auto *page = new QWidget(dialog);
    auto *layout = new QVBoxLayout(page);
    auto *note = new QLabel(QStringLiteral("Крепёжное отверстие без металлизации: кликните центр и протяните мышь до "
                                           "края отверстия (или кликните центр, затем край). Полученный диаметр — "
                                           "готовое сверление. Esc отменяет рисунок."),
                            page);
    note->setWordWrap(true);
    layout->addWidget(note);
    npthPicker = new QComboBox(dialog);
    npthPicker->setObjectName(QStringLiteral("outlineNpthPicker"));
    keepFilledTexts(npthPicker);
    layout->addWidget(npthPicker);
    auto *form = new QFormLayout;
    npthX = makeSpinBox("outlineNpthX", -100000.0, 100000.0);
    npthY = makeSpinBox("outlineNpthY", -100000.0, 100000.0);
    npthDiameter = makeSpinBox("outlineNpthDiameter", 0.001, 1000.0);
    npthDiameter->setValue(2.0);
    form->addRow(QStringLiteral("Центр X:"), npthX);
    form->addRow(QStringLiteral("Центр Y:"), npthY);
    form->addRow(QStringLiteral("Диаметр:"), npthDiameter);
    layout->addLayout(form);
    makeButton(layout, "Рисовать NPTH мышью", "outlineDrawNpth", [this] { startTool(OutlineEditorTool::DrawNpth); });
    makeButton(layout, "Изменить диаметр выбранного NPTH мышью", "outlineResizeNpth", [this] {
        // Without a selected hole the button does nothing, so the resize tool starts only with a
        // hole to work on. Moving follows the same rule.
        if (selectedHole() >= 0)
            startTool(OutlineEditorTool::ResizeNpth);
    });
    makeButton(layout, "Переместить выбранное NPTH мышью", "outlineMoveNpth", [this] {
        if (selectedHole() >= 0)
            startTool(OutlineEditorTool::MoveNpth);
    });
    makeButton(layout, "Копировать выбранное NPTH", "outlineCopyNpth", [this] { copyNpth(); });
    makeButton(layout, "Вставить копию мышью", "outlinePasteNpth", [this] {
        if (model.clipboardKind() == OutlineClipboardKind::Npth)
            startTool(OutlineEditorTool::PasteNpth);
        else
            showStatus(QStringLiteral("Сначала выберите и скопируйте NPTH."));
    });
    makeButton(layout, "Добавить NPTH", "outlineAddNpth", [this] { addNpth(); });
    makeButton(layout, "Применить размер и положение", "outlineEditNpth", [this] { editNpth(); });
    makeButton(layout, "Удалить выбранное NPTH", "outlineDeleteNpth", [this] { deleteNpth(); });
    layout->addStretch(1);
    return page;
}

// Creates all widgets first, then sets their opening values, and connects the selection signals
// last. With the connections made earlier, filling the tabs and boxes would already run handlers
// that refresh a half-built window.
void BoardOutlineEditorDialog::Impl::buildInterface() {
    dialog->setObjectName(QStringLiteral("boardOutlineEditor"));
    dialog->setWindowTitle(QStringLiteral("Board Outline — редактор контура платы"));
    dialog->setStyleSheet(checkIndicatorStyleSheet());
    placeWindow();

    auto *layout = new QVBoxLayout(dialog);
    auto *help = new QLabel(QStringLiteral("ЛКМ — перетянуть жёлтую вершину. Двойной клик по ребру — добавить точку. "
                                           "Колесо — масштаб; перетаскивание пустого места — обзор. Голубой — прежний "
                                           "контур. Изменяется только Board Outline, не фото и не медные слои."),
                            dialog);
    help->setWordWrap(true);
    layout->addWidget(help);
    showDimensions = new QCheckBox(QStringLiteral("Размеры в мм, центры отверстий и пунктирные оси X/Y"), dialog);
    showDimensions->setObjectName(QStringLiteral("outlineShowDimensions"));
    showDimensions->setChecked(true);
    showDimensions->setToolTip(QStringLiteral("X/Y — локальные координаты калиброванного слоя. Разметка служит для "
                                              "редактирования и не экспортируется."));
    layout->addWidget(showDimensions);

    auto *row = new QHBoxLayout;
    view = new OutlineEditor::OutlineView(dialog);
    view->setObjectName(QStringLiteral("outlineEditorView"));
    view->setMinimumSize(240, 180);
    view->setRenderHint(QPainter::Antialiasing);
    view->setBackgroundBrush(QColor(QStringLiteral("#161b22")));
    // Zooming keeps the scene point under the cursor in place, so the wheel enlarges the spot the
    // user points at.
    view->setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    view->setDragMode(QGraphicsView::ScrollHandDrag);
    // Without tracking, move events arrive only while a button is held. Tools used by clicking
    // twice need them between the clicks as well.
    view->setMouseTracking(true);
    view->viewport()->setMouseTracking(true);
    // The scene belongs to the dialog, because a view does not take ownership of the scene it is
    // given.
    scene = new QGraphicsScene(dialog);
    view->setScene(scene);
    row->addWidget(view, 1);

    auto *scroll = new QScrollArea(dialog);
    scroll->setObjectName(QStringLiteral("outlineSettingsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setMinimumWidth(280);
    scroll->setMaximumWidth(500);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *column = new QWidget(scroll);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->addWidget(new QLabel(QStringLiteral("Замкнутый контур:"), column));
    loopCombo = new QComboBox(dialog);
    loopCombo->setObjectName(QStringLiteral("outlineLoop"));
    keepFilledTexts(loopCombo);
    columnLayout->addWidget(loopCombo);
    loopHint = new QLabel(column);
    loopHint->setObjectName(QStringLiteral("outlineLoopHint"));
    loopHint->setWordWrap(true);
    columnLayout->addWidget(loopHint);
    columnLayout->addWidget(new QLabel(QStringLiteral("Точка / угол (номер на рисунке):"), column));
    pointPicker = new QComboBox(dialog);
    pointPicker->setObjectName(QStringLiteral("outlinePointPicker"));
    keepFilledTexts(pointPicker);
    columnLayout->addWidget(pointPicker);
    tabs = new QTabWidget(dialog);
    tabs->setObjectName(QStringLiteral("outlineEditorTabs"));
    tabs->setMinimumWidth(390);
    tabs->addTab(buildContourTab(), QStringLiteral("Контур"));
    tabs->addTab(buildPointsTab(), QStringLiteral("Точки"));
    tabs->addTab(buildCornersTab(), QStringLiteral("Углы"));
    tabs->addTab(buildCutoutsTab(), QStringLiteral("Вырезы"));
    tabs->addTab(buildNpthTab(), QStringLiteral("Отверстия NPTH"));
    columnLayout->addWidget(tabs, 1);
    scroll->setWidget(column);
    // Undo and the view commands stay in sight below the settings: the longest tab needs more height than a
    // 1080-line screen gives the editor, and its column scrolls.
    auto *side = new QVBoxLayout;
    side->setContentsMargins(0, 0, 0, 0);
    side->addWidget(scroll, 1);
    undoButton = makeButton(side, "Отменить последнюю правку", "outlineUndo", [this] { undo(); });
    makeButton(side, "Показать все контуры", "outlineFit", [this] { fitAll(); });
    makeButton(side, "Приблизить выбранный контур", "outlineFitSelected", [this] { fitSelected(); });
    row->addLayout(side, 0);
    layout->addLayout(row, 1);

    status = new QLabel(dialog);
    status->setObjectName(QStringLiteral("outlineEditorStatus"));
    status->setWordWrap(true);
    status->setTextFormat(Qt::PlainText);
    status->setMinimumHeight(36);
    layout->addWidget(status);

    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
    ok->setText(QStringLiteral("Принять"));
    ok->setObjectName(QStringLiteral("outlineAccept"));
    // Keeps Enter from accepting the outline, as makeButton does for the other buttons.
    ok->setAutoDefault(false);
    QPushButton *cancel = buttons->button(QDialogButtonBox::Cancel);
    cancel->setText(QStringLiteral("Отмена"));
    cancel->setObjectName(QStringLiteral("outlineCancel"));
    cancel->setAutoDefault(false);
    layout->addWidget(buttons);
    // The outline is validated again at the moment of acceptance. If it fails, the dialog stays
    // open with the reason in the status line and the button disabled.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [this] {
        if (validateNow())
            dialog->accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);

    // Spin box values at opening: the first trace's centre for new cutouts and holes.
    const QList<CADTrace> &traces = model.layer().traces();
    // A layer without traces gets a nominal box of 100 by 100 pixels, which puts the opening
    // centre at pixel (50, 50).
    const QRectF box = traces.isEmpty() ? QRectF(0.0, 0.0, 100.0, 100.0) : tracePolygon(traces.first()).boundingRect();
    const QPointF centre = model.boardMillimeters(box.center());
    cutoutX->setValue(centre.x());
    cutoutY->setValue(centre.y());
    // A new cutout opens at a tenth of the first trace's box, but no less than 0.1 mm. A box 100
    // pixels wide at 0.05 mm per pixel gives 10 pixels, or 0.5 mm. Each axis is measured
    // separately because the calibration may differ by direction.
    cutoutWidth->setValue(
        std::max(0.1, model.layer().distanceMillimeters(QPointF(0.0, 0.0), QPointF(0.1 * box.width(), 0.0))));
    cutoutHeight->setValue(
        std::max(0.1, model.layer().distanceMillimeters(QPointF(0.0, 0.0), QPointF(0.0, 0.1 * box.height()))));
    npthX->setValue(centre.x());
    npthY->setValue(centre.y());

    // A newly chosen contour starts at vertex 0, since the previous vertex number may not exist in
    // it. The handles are rebuilt before the preview, which colours them by vertex.
    QObject::connect(loopCombo, &QComboBox::currentIndexChanged, dialog, [this](int index) {
        model.setCurrentContour(index);
        model.setCurrentVertex(0);
        rebuildHandles();
        refreshPreview();
    });
    // Runs when a vertex is picked from the list, and only then loads its corner treatment into
    // the controls. Programmatic selection in updateSelectionPanel is blocked, so it does not
    // overwrite a style the user is preparing.
    QObject::connect(pointPicker, &QComboBox::currentIndexChanged, dialog, [this](int index) {
        const OutlineEditorModel::Contour *contour = model.currentContourVertices();
        if (!contour || index < 0 || index >= contour->size())
            return;
        model.setCurrentVertex(index);
        updateSelectionPanel();
        showCornerOfCurrentVertex();
    });
    // Copies the chosen hole into the boxes, so editNpth starts from its present values. An
    // emptied picker reports index -1, which is ignored.
    QObject::connect(npthPicker, &QComboBox::currentIndexChanged, dialog, [this](int index) {
        if (index < 0 || index >= model.holes().size())
            return;
        const MechanicalHole &hole = model.holes().at(index);
        const QPointF mm = model.boardMillimeters(hole.center);
        npthX->setValue(mm.x());
        npthY->setValue(mm.y());
        npthDiameter->setValue(hole.diameter_mm);
        view->viewport()->update();
    });
    // A tool started on one page must not go on taking mouse events after the user has turned to
    // another.
    QObject::connect(tabs, &QTabWidget::currentChanged, dialog, [this] {
        cancelTool();
        view->viewport()->update();
    });
    QObject::connect(showDimensions, &QCheckBox::toggled, dialog, [this] { view->viewport()->update(); });
    // A circle takes its diameter from the width box, so the height has no effect for it.
    QObject::connect(cutoutShape, &QComboBox::currentIndexChanged, dialog,
                     [this](int index) { cutoutHeight->setEnabled(index == 0); });
    // The growth arrows are true only with the lower left corner fixed. For other anchors the
    // labels drop them.
    QObject::connect(resizeAnchor, &QComboBox::currentIndexChanged, dialog, [this](int index) {
        widthRowLabel->setText(text(index == 3 ? QStringLiteral("Ширина (увеличение →):") : QStringLiteral("Ширина:")));
        heightRowLabel->setText(
            text(index == 3 ? QStringLiteral("Высота (увеличение ↑):") : QStringLiteral("Высота:")));
    });
    // As a single-shot timer it validates once after a run of edits, because refreshPreview starts
    // it anew each time.
    validationTimer.setSingleShot(true);
    QObject::connect(&validationTimer, &QTimer::timeout, dialog, [this] { validateNow(); });
    connectView();
}

// Routes the view's mouse, keyboard and painting events to the editor. The callbacks capture this
// object, so they may be called only while it exists.
void BoardOutlineEditorDialog::Impl::connectView() {
    view->insertPointCallback = [this](const QPointF &p) { insertVertexOnEdge(p); };
    view->pressCallback = [this](const QPointF &p) { return toolPress(p); };
    view->moveCallback = [this](const QPointF &p) { return toolMove(p); };
    view->releaseCallback = [this](const QPointF &p) { return toolRelease(p); };
    view->doubleClickCallback = [this](const QPointF &p) { return toolDoubleClick(p); };
    view->escapeCallback = [this] {
        // Returns false when no tool is active and true after cancelling one, so the view can tell
        // whether Escape was used here.
        if (tool == OutlineEditorTool::None)
            return false;
        cancelTool();
        return true;
    };
    view->selectCallback = [this](const QPointF &p) { return selectAt(p); };
    view->copyCallback = [this] { return copySelection(); };
    view->pasteCallback = [this] { return startPaste(); };
    view->contextMenuCallback = [this](const QPointF &p, const QPoint &global) { showContextMenu(p, global); };
    view->foregroundCallback = [this](QPainter *painter) { paintForeground(painter); };
}

// Draws the layer's own traces once as a dashed reference for comparison. They lie at depth 0,
// above the photo at -10 and below the edited contours at 2 and the holes at 4.
void BoardOutlineEditorDialog::Impl::addPreviousContours() {
    for (const CADTrace &trace : model.layer().traces()) {
        auto *item = scene->addPath(polylinePath(tracePolygon(trace)),
                                    cosmeticPen(QColor(QStringLiteral("#00bbd4")), 1.0, Qt::DashLine));
        item->setZValue(0.0);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Refresh and validation.

void BoardOutlineEditorDialog::Impl::syncContourItems() {
    // Items are matched to contours by position alone. Deleting a graphics item also removes it
    // from the scene, and an item that now stands for a different contour gets its path and pen
    // corrected by refreshPreview.
    while (contourItems.size() > model.contours().size())
        delete contourItems.takeLast().item;
    while (contourItems.size() < model.contours().size()) {
        ContourItem entry;
        entry.item = scene->addPath(QPainterPath());
        entry.item->setZValue(2.0);
        contourItems.append(entry);
    }
}

// Recomputes the model's previews, then brings the scene into line with them. The item count is
// matched before the loop, which reads one preview per item. Acceptance stays blocked until the
// delayed validation has judged the new state.
void BoardOutlineEditorDialog::Impl::refreshPreview() {
    model.refresh();
    syncContourItems();
    const QList<OutlineEditorModel::ContourPreview> &previews = model.previews();
    for (qsizetype i = 0; i < contourItems.size(); ++i) {
        ContourItem &entry = contourItems[i];
        const OutlineEditorModel::ContourPreview &preview = previews.at(i);
        // Only what changed is handed to the scene: a handle drag moves one contour of many.
        if (!entry.shown.isSharedWith(preview.points) || entry.shown != preview.points) {
            // The stored list shares its buffer with the model's. While that remains so, the next
            // refresh sees an unchanged contour and leaves its path alone.
            entry.shown = preview.points;
            entry.item->setPath(polylinePath(preview.points));
        }
        const bool current = i == model.currentContour();
        // Packs both flags into one number from 0 to 3: a refused contour that is selected gives
        // 2, a styled and selected one 3. The pen is replaced only when this number changes.
        const int look = (preview.styled ? 1 : 0) + (current ? 2 : 0);
        if (look != entry.look) {
            entry.look = look;
            entry.item->setPen(cosmeticPen(preview.styled ? kStyledContour : kRefusedContour, current ? 2.5 : 1.5,
                                           preview.styled ? Qt::SolidLine : Qt::DashLine));
        }
    }
    updateSelectionPanel();
    // The last verdict belonged to the previous geometry, so acceptance is withdrawn until
    // validateNow has run.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
    showStatus(model.pendingError().isEmpty() ? QStringLiteral("Проверка замыкания и пересечений…")
                                              : model.pendingError());
    translateTexts();
    // Starting a running timer begins its delay again, so during a drag the full validation waits
    // for a pause.
    validationTimer.start(kValidationDelayMilliseconds);
    view->viewport()->update();
}

// Runs the model's full check and shows the verdict in the button, the status text and its colour.
// Called by the timer and by the accept handler, which closes the dialog only on true.
bool BoardOutlineEditorDialog::Impl::validateNow() {
    // A direct call makes the waiting one needless, so the same state is not validated twice.
    validationTimer.stop();
    QString error;
    const bool valid = model.validate(&error);
    buttons->button(QDialogButtonBox::Ok)->setEnabled(valid);
    showStatus(valid ? QStringLiteral("Контур замкнут, самопересечений нет. После принятия обновите Gerber и "
                                      "проверьте зазоры VIA.")
                     : error);
    translateTexts();
    status->setStyleSheet(valid ? QStringLiteral("color:#69d98c") : QStringLiteral("color:#ff8080"));
    return valid;
}

void BoardOutlineEditorDialog::Impl::refreshContourList() {
    // Clearing and filling a combo box changes its current index. Unblocked, those signals would
    // reach the handler that overwrites the model's contour and resets its vertex to 0.
    const QSignalBlocker blocker(loopCombo);
    loopCombo->clear();
    const QString outerName = text(QStringLiteral("Внешний контур %1"));
    const QString cutoutName = text(QStringLiteral("Внутренний вырез %1"));
    for (int i = 0; i < model.contours().size(); ++i) {
        // Numbers follow the position among all contours, not within a kind: with the board edge
        // first, the first cutout is shown as number 2.
        loopCombo->addItem((model.isOuterContour(i) ? outerName : cutoutName).arg(i + 1));
        loopCombo->setItemData(i, model.contourTraceIds().at(i), Qt::ToolTipRole);
    }
    loopCombo->setEnabled(loopCombo->count() > 1);
    // The hint follows the contours there are now: a cutout added in the editor makes the outline one of several.
    loopHint->setText(model.contours().size() == 1
                          ? QStringLiteral("Один контур платы. Точки и углы выбираются ниже.")
                          : QStringLiteral("Контур — вся граница платы или отдельного выреза."));
    loopCombo->setCurrentIndex(model.currentContour());
    translateTexts();
}

// Returns the picker's row as a hole index, or -1 when nothing is selected or the row has no hole
// behind it.
int BoardOutlineEditorDialog::Impl::selectedHole() const {
    const int index = npthPicker->currentIndex();
    return index >= 0 && index < model.holes().size() ? index : -1;
}

void BoardOutlineEditorDialog::Impl::refreshNpthList() {
    // Read before the list is cleared, since clearing loses the selection.
    const int remembered = npthPicker->currentIndex();
    const QSignalBlocker blocker(npthPicker);
    npthPicker->clear();
    qDeleteAll(npthItems);
    npthItems.clear();
    const double sx = model.safeSx();
    const double sy = model.safeSy();
    const QString itemText = text(QStringLiteral("NPTH %1 — Ø %2 мм"));
    const QList<MechanicalHole> &holes = model.holes();
    for (qsizetype i = 0; i < holes.size(); ++i) {
        const MechanicalHole &hole = holes.at(i);
        npthPicker->addItem(itemText.arg(i + 1).arg(QString::number(hole.diameter_mm, 'f', 3)));
        // Converts the diameter to a radius in pixels for each axis. A 3 mm hole at 0.05 mm per
        // pixel in X and 0.06 in Y becomes 30 by 25 pixels, an ellipse in the image that stands
        // for a round hole.
        const double rx = hole.diameter_mm / (2.0 * sx);
        const double ry = hole.diameter_mm / (2.0 * sy);
        auto *item = scene->addEllipse(QRectF(hole.center.x() - rx, hole.center.y() - ry, 2.0 * rx, 2.0 * ry),
                                       cosmeticPen(QColor(QStringLiteral("#e77cff")), 2.0), Qt::NoBrush);
        item->setZValue(4.0);
        npthItems.append(item);
    }
    // Keeps the old row where possible: row 4 becomes row 2 when three holes remain. For an empty
    // list the result is 0, which the combo box treats as no selection.
    int index = remembered;
    if (index > npthPicker->count() - 1)
        index = npthPicker->count() - 1;
    if (index < 0)
        index = 0;
    npthPicker->setCurrentIndex(index);
}

// Writes the model's current selection into the controls without changing the model. Without a
// valid selection it stops early, leaving only the buttons and the message updated.
void BoardOutlineEditorDialog::Impl::updateSelectionPanel() {
    undoButton->setEnabled(model.undoDepth() > 0);
    const OutlineEditorModel::Contour *contour = model.currentContourVertices();
    // Four vertices are the least from which one can go, leaving a triangle. The validity test
    // stands first because the contour pointer may be used only when it passes.
    removeVertexButton->setEnabled(model.hasValidSelection() && contour->size() >= 4);
    if (!model.hasValidSelection()) {
        vertexLabel->setText(text(QStringLiteral("Нет контура. Сначала создайте Board Outline.")));
        return;
    }
    const int vertex = model.currentVertex();
    const QPointF mm = model.boardMillimeters(contour->at(vertex).point);
    vertexX->setValue(mm.x());
    vertexY->setValue(mm.y());
    const QRectF extent = model.contourExtent();
    widthBox->setValue(extent.width());
    heightBox->setValue(extent.height());
    // Read back from the boxes on purpose, because they round to four decimals. resizeContour
    // compares with these values to tell whether the user typed a new size.
    shownWidth = widthBox->value();
    shownHeight = heightBox->value();
    QRectF actual;
    const QList<CADTrace> &traces = model.resultTraces();
    // The real size comes from the finished trace, with its corner treatment, whereas the boxes
    // above use the control points. If no finished trace exists for this contour, the size reads 0
    // by 0.
    if (model.currentContour() < traces.size() && !traces.at(model.currentContour()).precise_points.isEmpty()) {
        QPolygonF scaled;
        for (const QPointF &p : traces.at(model.currentContour()).precise_points)
            scaled.append(model.boardAxes(p));
        actual = scaled.boundingRect();
    }
    extentLabel->setText(text(QStringLiteral("Фактический габарит: %1 × %2 мм")
                                  .arg(millimeters(actual.width()), millimeters(actual.height()))));
    vertexLabel->setText(text(QStringLiteral("Вершина %1 из %2").arg(vertex + 1).arg(contour->size())));
    {
        // Without the blocker this would call the picker's handler, which calls this method again
        // and also reloads the corner controls.
        const QSignalBlocker blocker(pointPicker);
        pointPicker->setCurrentIndex(vertex);
    }
    // The position of a handle equals its vertex number, so the handles must already match the
    // current contour.
    for (qsizetype i = 0; i < handleItems.size(); ++i)
        handleItems.at(i)->setBrush(QColor(i == vertex ? QStringLiteral("#ff8c00") : QStringLiteral("#ffe24a")));
    view->viewport()->update();
}

// Shows the treatment stored at the selected vertex. A style code not in the list leaves the style
// choice as it was.
void BoardOutlineEditorDialog::Impl::showCornerOfCurrentVertex() {
    if (!model.hasValidSelection())
        return;
    const OutlineControl &control = model.currentContourVertices()->at(model.currentVertex());
    const int styleIndex =
        cornerStyle->findData(control.style, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (styleIndex >= 0)
        cornerStyle->setCurrentIndex(styleIndex);
    // A vertex without a size, such as a sharp corner, shows 1.0, the same value the box opens
    // with.
    cornerSize->setValue(control.size_mm > 0.0 ? control.size_mm : 1.0);
}

double BoardOutlineEditorDialog::Impl::viewScale() const {
    // The view may be turned with the levelled board: its scale is the length of the image of the X axis.
    const QTransform t = view->transform();
    // A view scaled by 2 and turned by 30 degrees has about 1.732 and 1.0 here, whose length is 2
    // again. Reading m11 alone would give a scale that shrinks with the turn.
    return std::hypot(t.m11(), t.m12());
}

// ---------------------------------------------------------------------------------------------------------------
// Commands.

void BoardOutlineEditorDialog::Impl::afterContourChange() {
    // The handles go first, because refreshPreview ends in updateSelectionPanel, which colours
    // them by vertex number and would otherwise work on those of the old contour.
    rebuildHandles();
    refreshPreview();
}

// Refills both lists, since an undone step may concern contours or holes. Both are rebuilt before
// the handles and the preview.
void BoardOutlineEditorDialog::Impl::undo() {
    if (!model.undo())
        return;
    refreshContourList();
    refreshNpthList();
    afterContourChange();
}

// The typed position is in board millimetres and is converted to a layer pixel first. The window
// is refreshed only when the model reports a change.
void BoardOutlineEditorDialog::Impl::moveVertex() {
    if (model.moveCurrentVertex(model.pixelFromBoardMillimeters(QPointF(vertexX->value(), vertexY->value()))))
        afterContourChange();
}

void BoardOutlineEditorDialog::Impl::insertVertexAfterCurrent() {
    if (!model.hasValidSelection())
        return;
    const OutlineEditorModel::Contour &contour = *model.currentContourVertices();
    const int vertex = model.currentVertex();
    const QPointF a = contour.at(vertex).point;
    // The remainder closes the ring: after vertex 3 of four comes vertex 0, so a point can also be
    // added on the closing edge.
    const QPointF b = contour.at((vertex + 1) % contour.size()).point;
    // The new point is the middle of the edge: between (0, 0) and (10, 0) it lies at (5, 0). Both
    // ends were copied beforehand, because the contour reference points into the list that is
    // about to change.
    if (model.insertVertex(vertex, (a + b) / 2.0))
        afterContourChange();
}

void BoardOutlineEditorDialog::Impl::removeVertex() {
    if (model.removeCurrentVertex())
        afterContourChange();
}

void BoardOutlineEditorDialog::Impl::applyCorners() {
    const auto scope = static_cast<OutlineCornerScope>(cornerScope->currentIndex());
    // Corner treatment leaves the control points where they are, so the handles stay and only the
    // preview is refreshed.
    if (model.applyCorners(cornerStyle->currentData().toString(), cornerSize->value(), scope))
        refreshPreview();
}

void BoardOutlineEditorDialog::Impl::resizeContour() {
    if (!model.hasValidSelection())
        return;
    const QRectF extent = model.contourExtent();
    // An untouched box passes on the exact extent instead of its rounded display. With an extent
    // of 50.12345678 the box shows 50.1235, and changing only the height must not alter the width
    // by that difference.
    const double width = widthBox->value() == shownWidth ? extent.width() : widthBox->value();
    const double height = heightBox->value() == shownHeight ? extent.height() : heightBox->value();
    if (model.resizeCurrentContour(width, height, resizeAnchor->currentIndex()))
        afterContourChange();
}

// Moves the selected contour, or all of them when the box is ticked. The offsets are millimetres
// with Y pointing down, as the arrows and the two input boxes supply them.
void BoardOutlineEditorDialog::Impl::shiftContours(double dxMillimeters, double dyMillimeters) {
    if (model.shiftContours(dxMillimeters, dyMillimeters, moveAll->isChecked()))
        afterContourChange();
}

void BoardOutlineEditorDialog::Impl::addCutout() {
    // A cutout needs a board to lie in, so an editor without contours ignores the command.
    if (model.contours().isEmpty())
        return;
    const double cx = cutoutX->value();
    const double cy = cutoutY->value();
    // Half the width is the reach to each side for a rectangle and the radius for a circle.
    const double w = cutoutWidth->value() / 2.0;
    QList<OutlineControl> contour;
    if (cutoutShape->currentIndex() == 1) {
        // The circle builder takes its centre in layer millimetres, not in the board coordinates
        // shown in the boxes, hence the conversion.
        contour = outlineCircleContour(model.layer(), model.layerMillimetersFromBoard(QPointF(cx, cy)), w);
    } else {
        // Centre (10, 5) with width 4 and height 2 gives the corners (8, 4), (12, 4), (12, 6) and
        // (8, 6) in order around the ring. Each is converted to pixels by itself, and the closing
        // point is not repeated.
        const double h = cutoutHeight->value() / 2.0;
        for (const QPointF &mm :
             {QPointF(cx - w, cy - h), QPointF(cx + w, cy - h), QPointF(cx + w, cy + h), QPointF(cx - w, cy + h)})
            contour.append(OutlineControl{model.pixelFromBoardMillimeters(mm), QStringLiteral("SHARP"), 0.0});
    }
    insertCutout(contour);
}

// The contour list is refilled before the handles and the preview, so the picker already shows the
// model's new selection when they are drawn.
void BoardOutlineEditorDialog::Impl::deleteCutout() {
    if (!model.deleteCurrentCutout())
        return;
    refreshContourList();
    afterContourChange();
}

// The result tells the caller whether a copy was made; in both cases the status line says what to
// do next. The outer contour is refused.
bool BoardOutlineEditorDialog::Impl::copyCutout() {
    if (!model.copyCurrentCutout()) {
        showStatus(QStringLiteral("Выберите внутренний вырез, не внешний контур платы."));
        return false;
    }
    showStatus(QStringLiteral("Вырез скопирован. Выберите «Вставить копию мышью» и укажите место."));
    return true;
}

// With nothing selected the model is given -1, and its refusal leads to the request to choose a
// hole.
bool BoardOutlineEditorDialog::Impl::copyNpth() {
    if (!model.copyHole(selectedHole())) {
        showStatus(QStringLiteral("Сначала выберите NPTH на рисунке или в списке."));
        return false;
    }
    showStatus(QStringLiteral("NPTH скопировано. Выберите «Вставить копию мышью» и укажите центр."));
    return true;
}

// Offers a complete new hole list to the model. A refusal leaves the picker and the drawn holes as
// they are and shows the reason. After acceptance the given row is selected; the caller still has
// to refresh the preview.
bool BoardOutlineEditorDialog::Impl::commitHoles(const QList<MechanicalHole> &candidate, int selectHole) {
    QString error;
    if (!model.commitHoles(candidate, &error)) {
        showStatus(error);
        return false;
    }
    refreshNpthList();
    // Set after the refill, whose signal blocker is gone by now. A changed row therefore runs the
    // picker's handler, which loads that hole into the boxes.
    npthPicker->setCurrentIndex(selectHole);
    return true;
}

void BoardOutlineEditorDialog::Impl::addNpth() {
    QList<MechanicalHole> candidate = model.holes();
    candidate.append(OutlineEditorModel::makeHole(
        model.pixelFromBoardMillimeters(QPointF(npthX->value(), npthY->value())), npthDiameter->value()));
    // The new hole is the last in the list, so its row is the size minus one.
    if (commitHoles(candidate, int(candidate.size()) - 1))
        refreshPreview();
}

void BoardOutlineEditorDialog::Impl::editNpth() {
    const int hole = selectedHole();
    if (hole < 0)
        return;
    // The edit is made on a copy, so a position or diameter the model refuses does not reach the
    // accepted holes. Fields other than centre and diameter keep their values.
    QList<MechanicalHole> candidate = model.holes();
    candidate[hole].center = model.pixelFromBoardMillimeters(QPointF(npthX->value(), npthY->value()));
    candidate[hole].diameter_mm = npthDiameter->value();
    if (commitHoles(candidate, hole))
        refreshPreview();
}

void BoardOutlineEditorDialog::Impl::deleteNpth() {
    if (!model.deleteHole(selectedHole()))
        return;
    // The refill keeps the row number where it can, so the hole that moved up into the place of
    // the deleted one becomes selected.
    refreshNpthList();
    refreshPreview();
}

void BoardOutlineEditorDialog::Impl::convertCutoutToNotch() {
    QString error;
    if (!model.convertCutoutToNotch(&error)) {
        showStatus(error);
        return;
    }
    // The conversion changes the contours, so a drawing begun on the old ones is ended before the
    // lists and handles are rebuilt.
    cancelTool();
    refreshContourList();
    afterContourChange();
}

// Returns false with the reason in the status line and leaves any active tool running, so the user
// can try again. Success ends the tool and refreshes the whole selection.
bool BoardOutlineEditorDialog::Impl::insertCutout(const QList<OutlineControl> &contour) {
    QString error;
    if (!model.insertCutout(contour, &error)) {
        showStatus(error);
        return false;
    }
    cancelTool();
    refreshContourList();
    afterContourChange();
    return true;
}

// Start and end are the corners of the dragged rectangle as scene positions. As with a cutout, a
// refusal keeps the tool active for another attempt.
bool BoardOutlineEditorDialog::Impl::applyEdgeNotch(const QPointF &start, const QPointF &end) {
    QString error;
    if (!model.applyEdgeNotch(start, end, edgeNotchTolerance(), &error)) {
        QString message = text(error);
        // The test reads the untranslated error, because its wording would differ after
        // translation. The advice to delete an older cutout is added only when there is a second
        // contour that could be one.
        if (model.contours().size() >= 2 && error.contains(QLatin1String("cross or touch")))
            message += text(QStringLiteral(" Удалите прежний внутренний вырез в этом месте и повторите."));
        // Both parts are already in the editor's language, so they bypass showStatus, which would
        // translate the joined text again.
        status->setText(message);
        return false;
    }
    cancelTool();
    refreshContourList();
    afterContourChange();
    return true;
}

// Fits everything in the scene, including the photo and the previous contours. An empty scene
// falls back to the layer's image size, so the view always has an area to fit.
void BoardOutlineEditorDialog::Impl::fitAll() {
    QRectF rect = scene->itemsBoundingRect();
    if (rect.isEmpty())
        rect = QRectF(0.0, 0.0, model.layer().imageWidth(), model.layer().imageHeight());
    scene->setSceneRect(rect.adjusted(-20.0, -20.0, 20.0, 20.0));
    view->fitInView(scene->sceneRect(), Qt::KeepAspectRatio);
    // Zooming out by a further 18% leaves free space around the outline in addition to the margin
    // of 20 units.
    view->scale(0.82, 0.82);
}

// Zooms to the selected contour's item. The index is checked against the items because that list
// is the one being read.
void BoardOutlineEditorDialog::Impl::fitSelected() {
    const int contour = model.currentContour();
    if (contour < 0 || contour >= contourItems.size())
        return;
    view->fitInView(contourItems.at(contour).item->boundingRect().adjusted(-10.0, -10.0, 10.0, 10.0),
                    Qt::KeepAspectRatio);
}

// ---------------------------------------------------------------------------------------------------------------
// The dialog.

BoardOutlineEditorDialog::BoardOutlineEditorDialog(const ProjectImage &layer, QWidget *parent)
    : QDialog(parent), d(std::make_unique<Impl>(this, layer)) {
    // The widgets must exist before anything is added to the scene. The lists and handles then
    // follow from the model, and refreshPreview comes last because it uses all of them and starts
    // the first validation.
    d->buildInterface();
    d->addPreviousContours();
    d->syncContourItems();
    d->refreshContourList();
    d->refreshNpthList();
    d->rebuildHandles();
    d->refreshPreview();
    // Deferred to the event loop, when the layout has given the view its size; fitting now would
    // use a provisional one. With the dialog as context, the call is dropped if the dialog is gone
    // by then.
    QTimer::singleShot(0, this, [impl = d.get()] { impl->fitAll(); });
}

BoardOutlineEditorDialog::~BoardOutlineEditorDialog() {
    // The widgets are destroyed after the state their handlers use: they must not report anything on the way.
    d->validationTimer.stop();
    for (QObject *child : findChildren<QObject *>())
        child->blockSignals(true);
}

void BoardOutlineEditorDialog::setLanguage(int language) {
    // Stored first, because the refills below read it through text().
    d->language = language;
    Localization::translateWidgetTree(this, language);
    // The lists and the handles are filled again in the new language.
    d->refreshContourList();
    d->refreshNpthList();
    d->rebuildHandles();
    d->updateSelectionPanel();
}

// Turns only the view; the contours keep their pixel positions. The reset also removes the zoom,
// which is why the view is fitted again at the end.
void BoardOutlineEditorDialog::setBoardTurnDegrees(double degrees) {
    d->model.setBoardTurnDegrees(degrees);
    d->view->resetTransform();
    if (d->model.boardTurnDegrees() != 0.0)
        d->view->rotate(d->model.boardTurnDegrees());
    // The coordinates and sizes shown follow the board's axes, so they are computed again for the
    // new angle.
    d->updateSelectionPanel();
    d->fitAll();
}

// Unusable bytes or sizes leave the present background in place, since the old item is deleted
// only after the new image has been decoded.
void BoardOutlineEditorDialog::setBackgroundPhoto(const QByteArray &bytes, const QSize &size,
                                                  const QTransform &photoToLayer) {
    if (bytes.isEmpty() || !size.isValid())
        return;
    const QImage image = decodeImageScaled(bytes, QSize(1600, 1200));
    if (image.isNull())
        return;
    delete d->backgroundItem;
    d->backgroundItem = d->scene->addPixmap(QPixmap::fromImage(image));
    d->backgroundItem->setTransformationMode(Qt::SmoothTransformation);
    d->backgroundItem->setZValue(-10.0);
    d->backgroundItem->setOpacity(0.75);
    // Clicks pass through the photo to the view and to the items the user edits.
    d->backgroundItem->setAcceptedMouseButtons(Qt::NoButton);
    // The left transform is applied first: it stretches the reduced picture to the full photo
    // size, then photoToLayer places it on the layer. A photo of 4000 by 3000 decoded at 1600 by
    // 1200 is enlarged 2.5 times.
    d->backgroundItem->setTransform(
        QTransform::fromScale(double(size.width()) / image.width(), double(size.height()) / image.height()) *
        photoToLayer);
    d->fitAll();
}

QList<CADTrace> BoardOutlineEditorDialog::resultTraces() const {
    return d->model.resultTraces();
}

QList<MechanicalHole> BoardOutlineEditorDialog::resultMechanicalHoles() const {
    return d->model.holes();
}

void BoardOutlineEditorDialog::keyPressEvent(QKeyEvent *event) {
    // Escape ends a mouse tool wherever the focus is; only without one does it close the editor. Enter never
    // closes it: it finishes typing a value.
    if (event->key() == Qt::Key_Escape && d->tool != OutlineEditorTool::None) {
        d->cancelTool();
        event->accept();
        return;
    }
    // QDialog's own handler would click the default button on these keys, so they are consumed
    // here.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace Gerber
