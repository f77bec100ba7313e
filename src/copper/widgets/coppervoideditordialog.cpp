/*
 * Builds the void editor dialog and keeps its picture, its list of voids and the verdict of the
 * fill engine in step. An edit first puts a snapshot on the undo stack, then changes `voids`, then
 * calls voidListChanged, which raises the generation number and restarts the check delay, and then
 * has refresh rebuild the list rows and scene items. When the delay runs out, the checker runs the
 * separation and refill on a snapshot, and showVerdict takes the answer, recolours the outlines
 * and completes a waiting OK. The scene works in image pixels of the layer, while sizes shown and
 * typed are in millimetres.
 */
#include "coppervoideditordialog.h"

#include "coppercontacts.h"
#include "coppervoideditorimpl.h"
#include "coppervoids.h"
#include "coppervoidtoolicon.h"
#include "inversecalibrationwithoffset.h"
#include "objectidentity.h"
#include "objecttranslation.h"
#include "smdpadtool.h"

#include <QAction>
#include <QActionGroup>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

namespace CopperVoid {

namespace {

// Fills of the flat copper picture. kPadCopper serves the layer's own pads, the VIA circles and
// the pads of placed components alike.
const QColor kAreaCopper(QStringLiteral("#657b2a"));
const QColor kTraceCopper(QStringLiteral("#37636c"));
const QColor kPadCopper(QStringLiteral("#69a9b4"));
// The outline pair is picked by whether errorText is empty; kMarks draws the draft shape, the size
// label and the cross of a selected circle.
const QColor kAcceptedOutline(QStringLiteral("#8ce7ff"));
const QColor kRefusedOutline(QStringLiteral("#ff6060"));
const QColor kMarks(QStringLiteral("#ffdd55"));

// Three fixed decimals, the same as the size boxes show: 2.0 becomes "2.000".
QString millimeters(double value) {
    return QString::number(value, 'f', 3);
}

// A filled shape without outline that takes no mouse buttons, so that a press on it pans the view.
QGraphicsPathItem *addCopper(QGraphicsScene *scene, const QPainterPath &path, const QColor &colour, double z) {
    auto *item = scene->addPath(path, Qt::NoPen, colour);
    // Stacking used in this scene: area copper at -1, fixed copper at 0, voids at 5, the circle's
    // cross at 7, the size label at 8 and the draft shape at 10.
    item->setZValue(z);
    item->setAcceptedMouseButtons(Qt::NoButton);
    return item;
}

// A cosmetic pen keeps its width in screen pixels whatever the zoom, so outlines stay readable on
// a tiny void and on a whole board. Width 0, used for the draft, still draws a one-pixel line.
QPen dashedPen(const QColor &colour, double width) {
    QPen pen(colour, width, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin);
    pen.setCosmetic(true);
    return pen;
}

// The layer's copper areas that are not voids, without the voided copper of the voids stored with them.
QList<CopperArea> areasWithoutVoidResults(const ProjectImage &layer) {
    QList<CopperArea> areas;
    // The loop variable is a copy on purpose: the fields cleared below belong to that copy, and
    // the layer keeps its stored results.
    for (CopperArea area : layer.copperAreas()) {
        if (area.copper_void)
            continue;
        // The precise outline and the signature describe the result of an earlier set of voids.
        // Dropping both sends the plain area into the check together with the set being edited
        // now.
        area.has_precise_outline = false;
        area.precise_outline_path = QPainterPath();
        area.void_signature.clear();
        areas.append(area);
    }
    return areas;
}

} // namespace

QString validationMessage(const QString &error, bool russian) {
    if (!russian)
        return error;
    // Pairs of English prefix and Russian text. What follows a prefix in the message, such as a
    // detail added by the engine, stays as it came, and a message matching no pair is returned in
    // English. A changed English prefix in the engine needs the same change here, as the match is
    // exact and case-sensitive.
    static const char *const replacements[][2] = {
        {"Copper void: invalid geometry/layer:", "Недопустимая геометрия пустой площади или слой:"},
        {"Invalid copper separation geometry:", "Недопустимая геометрия разрыва:"},
        {"Copper separation needs a manual area without plane contact rules:",
         "Для разрыва нужна ручная медная область без правил контактов:"},
        {"Copper separation cannot resolve islands:", "Не удалось разделить медные части:"},
        {"Copper separation produces an invalid island:", "После разрыва получена недопустимая часть меди:"},
    };
    QString message = error;
    for (const auto &replacement : replacements)
        message.replace(QString::fromUtf8(replacement[0]), QString::fromUtf8(replacement[1]), Qt::CaseSensitive);
    return message;
}

EditorDialog::Impl::Impl(EditorDialog *owner, const ProjectImage &layerCopy,
                         const QList<ComponentLibrary::ComponentInstance> &instances, bool russianTexts)
    : dialog(owner), layer(layerCopy), componentInstances(instances), russian(russianTexts) {
    // The voids already on the layer become the list being edited. `layer` keeps its own areas,
    // which supply the first picture of the copper and the fixed areas of the check.
    for (const CopperArea &area : layer.copperAreas()) {
        if (area.copper_void)
            voids.append(area);
    }
}

// The literals hold Cyrillic as UTF-8 bytes, hence fromUtf8 for both languages.
QString EditorDialog::Impl::text(const char *russianText, const char *englishText) const {
    return QString::fromUtf8(russian ? russianText : englishText);
}

// The leading space is part of the unit, so it can serve directly as a spin box suffix or be
// appended to a number.
QString EditorDialog::Impl::millimeterUnit() const {
    return text(" мм", " mm");
}

// Stands in the message line while there is no error. It depends on `tool`, so that must be set
// before a refresh for the right text to appear.
QString EditorDialog::Impl::toolInfoText() const {
    if (tool == SeparationStroke)
        return text("Лопатка вырезает медную заливку только выбранного слоя. Разделённые части становятся "
                    "отдельными областями. Дорожки TRACE, PAD и VIA не разрезаются. Удаление полосы не склеивает "
                    "области обратно.",
                    "The shovel cuts only the selected layer's copper pour. Separated parts become independent "
                    "areas. TRACE, PAD and VIA are not cut. Removing the stroke does not rejoin areas.");
    return text("Пустая площадь убирает только заливку выбранного слоя. Плата не прорезается. Пересечения с "
                "дорожками и контактами запрещены.",
                "Voids remove only this layer's copper pour, not board material. Tracks and contacts must not "
                "intersect voids.");
}

// Runs once, from the constructor. The order matters towards the end: the fixed copper, the draft
// item and the check must exist before the first refresh, which uses the copper bounds, writes to
// the draft item and reads the set of voids.
void EditorDialog::Impl::buildInterface(int initialTool) {
    dialog->setObjectName(QStringLiteral("copperVoidEditor"));
    dialog->setWindowTitle(text("Пустая площадь — без меди / ", "Copper void — no copper / ") + layer.name());
    QSize size(1280, 840);
    // Leaves room for the window frame and the taskbar edge. With 1366 × 768 available the limit
    // is 1326 × 698, so the dialog opens at 1280 × 698.
    if (const QScreen *screen = dialog->screen())
        size = size.boundedTo(screen->availableGeometry().size() - QSize(40, 70));
    dialog->resize(size);

    auto *layout = new QVBoxLayout(dialog);
    auto *toolbar = new QToolBar(dialog);
    auto *tools = new QActionGroup(dialog);
    tools->setExclusive(true);
    // Captures by reference are fine here because the helper is called only inside this function.
    // The connected slot outlives it and therefore takes the tool number and the flag by value.
    auto addTool = [&](const char *russianText, const char *englishText, const char *name, std::optional<VoidTool> icon,
                       int toolNumber, bool drawingTool) {
        QAction *action = toolbar->addAction(text(russianText, englishText));
        action->setCheckable(true);
        tools->addAction(action);
        if (name)
            action->setObjectName(QString::fromLatin1(name));
        if (icon)
            action->setIcon(toolIcon(*icon));
        // `triggered` comes from a user's click or from trigger(), not from setChecked, so code
        // may change the checked tool without starting setTool through this connection.
        QObject::connect(action, &QAction::triggered, dialog,
                         [this, toolNumber, drawingTool] { setTool(toolNumber, drawingTool); });
        return action;
    };
    // Selecting has the bare number 1 and is not a drawing tool; it gets neither an object name
    // nor an icon.
    selectAction = addTool("Выбрать / двигать", "Select / move", nullptr, std::nullopt, 1, false);
    circleAction = addTool("Круг / диаметр", "Circle / diameter", "voidCircle", VoidTool::CircleVoid, Circle, true);
    rectangleAction = addTool("Прямоугольник", "Rectangle", "voidRectangle", VoidTool::RectangleVoid, Rectangle, true);
    polygonAction = addTool("Многоугольник", "Polygon", "voidPolygon", VoidTool::RemoveCopperByPoints, Polygon, true);
    separationAction = addTool("Разделительная дорожка", "Copper separation", "voidStroke",
                               VoidTool::StraightSeparation, SeparationStroke, true);
    layout->addWidget(toolbar);

    auto *row = new QHBoxLayout;
    auto *side = new QWidget(dialog);
    side->setFixedWidth(300);
    auto *sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    auto *help = new QLabel(text("Лопатка: укажите путь разрыва точками, ширину задайте ниже; Enter завершает. Круг: "
                                 "центр → радиус. Прямоугольник: диагональ. Многоугольник: точки → Enter. ПКМ/Esc — "
                                 "отмена. Колесо — масштаб.",
                                 "Shovel: click the separation path, set its width below, press Enter. Circle: centre "
                                 "and radius. Rectangle: diagonal. Polygon: vertices then Enter. Right click/Esc "
                                 "cancels. Wheel zooms."),
                            side);
    help->setWordWrap(true);
    sideLayout->addWidget(help);
    auto *form = new QFormLayout;
    auto makeSize = [&](const char *russianText, const char *englishText, const char *name) {
        auto *box = new QDoubleSpinBox(side);
        box->setObjectName(QString::fromLatin1(name));
        // The lower limit keeps typed sizes above zero, so a resize cannot collapse a void to a
        // line or a point.
        box->setRange(0.01, 2000.0);
        box->setDecimals(3);
        box->setSingleStep(0.1);
        box->setValue(2.0);
        box->setSuffix(millimeterUnit());
        form->addRow(text(russianText, englishText), box);
        return box;
    };
    diameterBox = makeSize("Диаметр", "Diameter", "voidDiameter");
    widthBox = makeSize("Ширина", "Width", "voidWidth");
    heightBox = makeSize("Высота", "Height", "voidHeight");
    sideLayout->addLayout(form);

    auto makeButton = [&](const char *russianText, const char *englishText, const char *name,
                          std::function<void()> action) {
        auto *button = new QPushButton(text(russianText, englishText), side);
        button->setObjectName(QString::fromLatin1(name));
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then
        // click one of them. Enter is needed for finishing a polygon or a separation path.
        button->setAutoDefault(false);
        QObject::connect(button, &QPushButton::clicked, dialog, std::move(action));
        return button;
    };
    sideLayout->addWidget(
        makeButton("Применить размеры выбранной", "Resize selected", "voidResize", [this] { resizeSelected(); }));
    closeButton = makeButton("Замкнуть многоугольник", "Close polygon", "voidClose", [this] { finishShape(); });
    sideLayout->addWidget(closeButton);
    voidList = new QListWidget(side);
    voidList->setObjectName(QStringLiteral("voidList"));
    sideLayout->addWidget(voidList, 1);
    QPushButton *deleteButton = makeButton("Удалить", "Delete", "voidDelete", [this] { deleteSelected(); });
    QPushButton *copyButton = makeButton("Копировать", "Copy", "voidCopy", [this] { copySelected(); });
    QPushButton *pasteButton = makeButton("Вставить копию", "Paste copy", "voidPaste", [this] { pasteCopy(); });
    QPushButton *undoButton = makeButton("Отменить шаг", "Undo step", "voidUndo", [this] { undo(); });
    for (QPushButton *button : {deleteButton, copyButton, pasteButton, undoButton})
        sideLayout->addWidget(button);
    sideLayout->addWidget(makeButton("Вписать слой", "Fit layer", "voidFit", [this] { fitView(); }));
    row->addWidget(side);

    view = new View(dialog);
    view->setObjectName(QStringLiteral("voidView"));
    view->setMouseTracking(true);
    // Mouse events of a graphics view arrive at its viewport, so tracking must be on there too;
    // otherwise moves without a pressed button would not be reported.
    view->viewport()->setMouseTracking(true);
    view->setRenderHint(QPainter::Antialiasing);
    view->setBackgroundBrush(QColor(QStringLiteral("#142229")));
    view->setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    // Mouse and key input in the view goes to the two handlers first; their bool result is
    // returned to the view.
    view->setPointerHandler([this](const QPointF &point, int kind) { return handlePointer(point, kind); });
    view->setKeyHandler([this](int key) { return handleKey(key); });
    scene = new QGraphicsScene(dialog);
    view->setScene(scene);
    row->addWidget(view, 1);
    layout->addLayout(row, 1);

    // Each shortcut clicks its button, so keyboard and mouse take the same path through the edit
    // methods.
    const QList<std::pair<QKeySequence, QPushButton *>> shortcuts = {
        {QKeySequence(Qt::Key_Delete), deleteButton},
        {QKeySequence(QKeySequence::Copy), copyButton},
        {QKeySequence(QKeySequence::Paste), pasteButton},
        {QKeySequence(QKeySequence::Undo), undoButton},
    };
    for (const auto &[keys, button] : shortcuts) {
        auto *shortcut = new QShortcut(keys, view);
        // Limited to the view and its children: Delete, Copy, Paste and Undo typed in a size box
        // keep their usual meaning for the text there.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(shortcut, &QShortcut::activated, button, &QPushButton::click);
    }

    sizeLabel = new QLabel(dialog);
    sizeLabel->setObjectName(QStringLiteral("voidSize"));
    // Plain text mode shows characters such as < and & as they are instead of reading them as
    // markup; the message label below receives engine errors and needs the same.
    sizeLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(sizeLabel);
    messageLabel = new QLabel(dialog);
    messageLabel->setObjectName(QStringLiteral("voidMessage"));
    messageLabel->setTextFormat(Qt::PlainText);
    messageLabel->setWordWrap(true);
    messageLabel->setMinimumHeight(40);
    layout->addWidget(messageLabel);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QPushButton *apply = buttons->button(QDialogButtonBox::Ok);
    apply->setText(text("Принять", "Apply"));
    apply->setObjectName(QStringLiteral("voidApply"));
    buttons->button(QDialogButtonBox::Cancel)->setText(text("Отмена", "Cancel"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &EditorDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &EditorDialog::reject);
    layout->addWidget(buttons);

    QObject::connect(voidList, &QListWidget::currentRowChanged, dialog, [this](int current) { selectVoid(current); });
    // Picking a void in the scene moves the list's current row, and the row change then leads to
    // selectVoid. `syncing` breaks the loop while refresh deletes and selects items itself. An
    // empty selection leaves the current row alone.
    QObject::connect(scene, &QGraphicsScene::selectionChanged, dialog, [this] {
        if (syncing)
            return;
        const QList<QGraphicsItem *> selected = scene->selectedItems();
        if (!selected.isEmpty())
            voidList->setCurrentRow(selected.first()->data(0).toInt());
    });

    addFixedCopper();
    draftItem = scene->addPath(QPainterPath(), dashedPen(kMarks, 0.0), Qt::NoBrush);
    draftItem->setZValue(10);
    // The copper as stored on the layer is shown until the first successful check replaces it with
    // freshly computed areas.
    showAreaCopper(layer.copperAreas());
    setUpCheck();
    tool = initialTool;
    refresh(-1);
    // trigger() both checks the action and runs setTool through the connection made above. A
    // number that matches none of the three falls back to the polygon.
    QAction *initial = initialTool == Circle             ? circleAction
                       : initialTool == Rectangle        ? rectangleAction
                       : initialTool == SeparationStroke ? separationAction
                                                         : polygonAction;
    initial->trigger();
    // Waits for the event loop, since the view has its real size only after the dialog is laid
    // out, and fitting earlier would scale to a provisional one. With the view as context the call
    // is dropped if the view is gone.
    QTimer::singleShot(0, view, [this] {
        fitView();
        view->setFocus();
    });
}

// Draws traces, pads, VIAs and component pads, the copper that stays the same during editing, and
// gathers their bounds for updateSceneRect. It is called once, whereas the area copper is redrawn
// after checks.
void EditorDialog::Impl::addFixedCopper() {
    QRectF bounds;
    auto add = [&](const QPainterPath &path, const QColor &colour) {
        if (path.isEmpty())
            return;
        // These items stay at position (0, 0), so their own bounding rectangle is already in scene
        // coordinates.
        bounds |= addCopper(scene, path, colour, 0.0)->boundingRect();
    };
    for (const CADTrace &trace : layer.traces())
        add(traceStrokePath(layer, trace), kTraceCopper);
    for (const CADPad &pad : layer.pads())
        add(smdPadOutlinePath(layer, pad), kPadCopper);
    for (const CADVia &via : layer.vias()) {
        // A radius of NaN or infinity would spoil the united bounds and with them the scene
        // rectangle, so such a VIA is not drawn.
        if (!std::isfinite(via.radius_px))
            continue;
        QPainterPath circle;
        circle.addEllipse(QPointF(0.0, 0.0), via.radius_px, via.radius_px);
        // The circle is made about the origin and brought to its place by the transform, which
        // receives the centre. A stored precise centre takes precedence over via.center.
        const QPointF centre = via.precise_image_center ? *via.precise_image_center : QPointF(via.center);
        add(inverseCalibrationWithOffset(layer, centre).map(circle), kPadCopper);
    }
    for (const ComponentLibrary::ComponentInstance &instance : componentInstances) {
        if (instance.layer_id != layer.id())
            continue;
        for (const ComponentLibrary::FootprintPad &pad : instance.definition_snapshot.footprint.pads) {
            // Footprint corners come in board millimetres and are mapped one by one to pixels, the
            // unit of the scene.
            QPolygonF polygon;
            for (const QPointF &corner : footprintPadBoardPolygon(instance, pad))
                polygon.append(layer.mapMillimetersToPixel(corner));
            QPainterPath path;
            path.addPolygon(polygon);
            path.closeSubpath();
            add(path, kPadCopper);
        }
    }
    fixedCopperBounds = bounds;
}

// Prepares a private one-layer project for the checker. It lives as long as the dialog state,
// because the provider hands out a pointer to it; later edits replace just the areas of its first
// layer.
void EditorDialog::Impl::setUpCheck() {
    fixedAreas = areasWithoutVoidResults(layer);
    ProjectImage working = layer;
    working.setCopperAreas(fixedAreas + voids);
    checkedProject.layers().append(working);
    checkedProject.setComponentInstances(componentInstances);
    checker.setProjectProvider([this] { return &checkedProject; });
    // The worker captures nothing and uses its snapshot alone, so it shares no dialog state with
    // the GUI thread.
    checker.setWorker([](const CopperRefillRunner::Snapshot &snapshot) {
        CopperRefillRunner::Result result;
        result.layers = snapshot.layers;
        if (!result.layers.isEmpty())
            result.problems = separateAndRefillCopperVoids(result.layers.first());
        // `ok` says that the check ran to its end, not that the voids are accepted. A refused set
        // comes back with ok true and a text in `problems`.
        result.ok = true;
        return result;
    });
    checker.setFinished([this](const CopperRefillRunner::Outcome &outcome) {
        // A finished check brings both a verdict and new copper. A failed one has no areas, so
        // nullptr leaves the picture as it is, and its error is shown only if no newer check is
        // waiting or running that will answer instead.
        if (outcome.ok) {
            const QList<CopperArea> checked =
                outcome.layers.isEmpty() ? QList<CopperArea>() : outcome.layers.first().copperAreas();
            showVerdict(outcome.problems, &checked);
        } else if (!checkDelay.isActive() && !checker.isBusy()) {
            showVerdict(outcome.error, nullptr);
        }
    });
    // Starting a running single-shot timer again restarts it, so a quick series of edits ends in
    // one request, made after the last of them.
    checkDelay.setSingleShot(true);
    checkDelay.setInterval(kCheckDelayMilliseconds);
    QObject::connect(&checkDelay, &QTimer::timeout, dialog, [this] { checker.request(); });
    // The set the dialog opens with is checked at once, without the delay.
    checker.request();
}

// To be called after each change of `voids`. The new generation number makes the shown verdict
// outdated, and clearing acceptWhenChecked takes back an OK that was waiting for the earlier set.
// The project copy is updated immediately, while the request waits for the timer.
void EditorDialog::Impl::voidListChanged() {
    ++listGeneration;
    acceptWhenChecked = false;
    checkedProject.layers().first().setCopperAreas(fixedAreas + voids);
    checkDelay.start();
}

// Takes over a verdict: an empty text means accepted. A null checkedAreas keeps the copper already
// drawn.
void EditorDialog::Impl::showVerdict(const QString &verdict, const QList<CopperArea> *checkedAreas) {
    errorText = verdict;
    // isVerdictCurrent compares these two numbers. If the list is at 4, the verdict is stamped 4;
    // the next edit raises the list to 5 and the verdict no longer counts as current.
    verdictGeneration = listGeneration;
    if (checkedAreas)
        showAreaCopper(*checkedAreas);
    colourVoidItems();
    updateSceneRect();
    messageLabel->setText(errorText.isEmpty()
                              ? toolInfoText()
                              : text("Не принято: ", "Cannot apply: ") + validationMessage(errorText, russian));
    if (checkFinished)
        checkFinished(errorText);
    // The waiting OK is used up by this verdict either way, so after a refusal the user has to
    // press it again. The visibility test keeps a dialog that was cancelled meanwhile from being
    // accepted.
    if (acceptWhenChecked) {
        acceptWhenChecked = false;
        if (errorText.isEmpty() && dialog->isVisible())
            dialog->QDialog::accept();
    }
}

void EditorDialog::Impl::showAreaCopper(const QList<CopperArea> &areas) {
    // Deleting a QGraphicsItem also takes it out of its scene; the list must be cleared right
    // after, or it would hold dangling pointers.
    qDeleteAll(areaItems);
    areaItems.clear();
    for (const CopperArea &area : areas) {
        // Voids have their own movable items, made in refresh.
        if (area.copper_void)
            continue;
        const QPainterPath path = copperAreaPath(area);
        if (!path.isEmpty())
            areaItems.append(addCopper(scene, path, kAreaCopper, -1.0));
    }
}

// The verdict is about the whole set, so the voids share one colour; red does not point at the
// void that caused the refusal. The cast relies on voidItems holding Movable objects, as refresh
// puts there.
void EditorDialog::Impl::colourVoidItems() {
    const QPen pen = dashedPen(errorText.isEmpty() ? kAcceptedOutline : kRefusedOutline, 1.5);
    for (QGraphicsItem *item : std::as_const(voidItems))
        static_cast<Movable *>(item)->setPen(pen);
}

// Unites the image area with the copper and the voids, so that shapes reaching beyond the image
// can still be scrolled to. With nothing outside a 1000 × 800 image the result starts at (-20,
// -20) and measures 1040 × 840.
void EditorDialog::Impl::updateSceneRect() {
    QRectF rect = fixedCopperBounds | QRectF(0.0, 0.0, layer.imageWidth(), layer.imageHeight());
    for (const QList<QGraphicsItem *> *items : {&areaItems, &voidItems}) {
        for (const QGraphicsItem *item : *items)
            rect |= item->sceneBoundingRect();
    }
    scene->setSceneRect(rect.adjusted(-20.0, -20.0, 20.0, 20.0));
}

// Gives -1 for an unknown id, which refresh accepts as "nothing selected".
int EditorDialog::Impl::indexOfVoid(const QString &id) const {
    for (qsizetype i = 0; i < voids.size(); ++i) {
        if (voids.at(i).id == id)
            return int(i);
    }
    return -1;
}

QString EditorDialog::Impl::voidSizeText(const CopperArea &area) const {
    const QRectF bounds = voidBoundsMillimeters(layer, area);
    if (area.shape == QLatin1String("CIRCLE"))
        return QStringLiteral("Ø %1").arg(millimeters(bounds.width())) + millimeterUnit();
    return QStringLiteral("%1 × %2").arg(millimeters(bounds.width()), millimeters(bounds.height())) + millimeterUnit();
}

void EditorDialog::Impl::showVoidSize(const CopperArea &area) {
    const QRectF bounds = voidBoundsMillimeters(layer, area);
    // With signals blocked, filling the boxes to show a size sends no valueChanged, so it cannot
    // pass for typing by the user.
    for (QDoubleSpinBox *box : {widthBox, heightBox, diameterBox})
        box->blockSignals(true);
    widthBox->setValue(bounds.width());
    heightBox->setValue(bounds.height());
    diameterBox->setValue(bounds.width());
    for (QDoubleSpinBox *box : {widthBox, heightBox, diameterBox})
        box->blockSignals(false);
    sizeLabel->setText(voidSizeText(area));
}

// Takes its text from sizeLabel, so showVoidSize has to run first for the same void. An index
// outside the list just removes the old marks.
void EditorDialog::Impl::showSelectionMarks(int index) {
    qDeleteAll(selectionMarks);
    selectionMarks.clear();
    if (index < 0 || index >= voids.size())
        return;
    const CopperArea &area = voids.at(index);
    const QRectF bounds = CopperArea::outlinePolygon(area).boundingRect();
    auto *label = scene->addSimpleText(sizeLabel->text());
    label->setBrush(kMarks);
    label->setFlag(QGraphicsItem::ItemIgnoresTransformations);
    label->setZValue(8);
    label->setAcceptedMouseButtons(Qt::NoButton);
    // The label ignores the zoom but its position does not, so the gap of 18 screen pixels is
    // converted to scene units: 9 at scale 2, 36 at scale 0.5. The fallback of 1 avoids dividing
    // by zero.
    const double scale = view->transform().m11() > 0.0 ? view->transform().m11() : 1.0;
    label->setPos(bounds.left(), bounds.top() - 18.0 / scale);
    selectionMarks.append(label);
    if (area.shape == QLatin1String("CIRCLE")) {
        QPainterPath cross;
        cross.moveTo(bounds.left(), bounds.center().y());
        cross.lineTo(bounds.right(), bounds.center().y());
        cross.moveTo(bounds.center().x(), bounds.top());
        cross.lineTo(bounds.center().x(), bounds.bottom());
        auto *crosshair = scene->addPath(cross, dashedPen(kMarks, 1.0), Qt::NoBrush);
        crosshair->setZValue(7);
        crosshair->setAcceptedMouseButtons(Qt::NoButton);
        selectionMarks.append(crosshair);
    }
}

// Rebuilds the rows, void items and marks from `voids` and selects `index`; -1 selects nothing. It
// deletes the void items, so it must not run inside a mouse event of one of them; moveVoid
// postpones it for that reason.
void EditorDialog::Impl::refresh(int index) {
    syncing = true;
    qDeleteAll(voidItems);
    voidItems.clear();
    qDeleteAll(selectionMarks);
    selectionMarks.clear();
    voidList->clear();
    for (qsizetype i = 0; i < voids.size(); ++i) {
        const CopperArea &area = voids.at(i);
        const QRectF bounds = voidBoundsMillimeters(layer, area);
        const QString type = area.shape == QLatin1String("CIRCLE")      ? text("Круг", "Circle")
                             : area.shape == QLatin1String("RECTANGLE") ? text("Прямоугольник", "Rectangle")
                             : isSeparationStroke(area)                 ? text("Разрыв", "Separation")
                                                                        : text("Многоугольник", "Polygon");
        voidList->addItem(
            QStringLiteral("%1 %2 — %3 × %4")
                .arg(type, QString::number(i + 1), millimeters(bounds.width()), millimeters(bounds.height())) +
            millimeterUnit());
        auto *item = new Movable(CopperArea::outlinePath(area));
        // The position in `voids`, read back when the scene selection changes. It holds until the
        // next refresh, which numbers the items anew.
        item->setData(0, int(i));
        item->setFlags(QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemIsSelectable);
        item->setBrush(QColor(90, 210, 245, 25));
        item->setZValue(5);
        // The move callback remembers the id rather than the index, since an index may mean
        // another void after a deletion or an undo.
        const QString id = area.id;
        item->setMovedCallback([this, id](const QPointF &offset) { moveVoid(id, offset); });
        scene->addItem(item);
        voidItems.append(item);
    }
    colourVoidItems();
    draftItem->setPath(QPainterPath());
    voidList->setCurrentRow(index);
    if (index >= 0 && index < voids.size()) {
        showVoidSize(voids.at(index));
        for (QGraphicsItem *item : std::as_const(voidItems))
            item->setSelected(item->data(0).toInt() == index);
        showSelectionMarks(index);
    }
    updateSceneRect();
    messageLabel->setText(errorText.isEmpty()
                              ? toolInfoText()
                              : text("Не принято: ", "Cannot apply: ") + validationMessage(errorText, russian));
    syncing = false;
}

// Must be called before the change, because it stores the whole list as it stands. Beyond
// kMaximumUndoSteps the oldest snapshot is lost.
void EditorDialog::Impl::pushUndoSnapshot() {
    undoStack.append(voids);
    if (undoStack.size() > kMaximumUndoSteps)
        undoStack.removeFirst();
}

// A circle is resized about its centre; other shapes keep the top left corner of their millimetre
// bounds. The outcome is a new area that takes over the old id.
void EditorDialog::Impl::resizeSelected() {
    const int row = voidList->currentRow();
    if (row < 0 || row >= voids.size())
        return;
    const CopperArea &old = voids.at(row);
    const QRectF bounds = voidBoundsMillimeters(layer, old);
    CopperArea resized;
    if (old.shape == QLatin1String("CIRCLE")) {
        resized = makeShapeVoid(layer, Circle, bounds.center(), diameterBox->value(), 0.0);
    } else if (old.shape == QLatin1String("RECTANGLE")) {
        resized = makeShapeVoid(layer, Rectangle, bounds.topLeft(), widthBox->value(), heightBox->value());
    } else {
        // Written as a negated comparison so that NaN is turned away along with zero, which would
        // be a divisor below.
        if (!(bounds.width() > 0.0) || !(bounds.height() > 0.0))
            return;
        // Scales the outline about its top left corner. For bounds 4 × 2 mm starting at x = 10 and
        // boxes set to 6 and 3, both factors are 1.5, and a point at x = 12 goes to 10 + 2 · 1.5 =
        // 13. For a separation stroke this stretches the outline, its width included.
        const double sx = widthBox->value() / bounds.width();
        const double sy = heightBox->value() / bounds.height();
        QList<QPointF> points;
        for (const QPointF &p : CopperArea::outlinePolygon(old)) {
            const QPointF mm = layer.mapPixelToMillimeters(p);
            points.append(layer.mapMillimetersToPixel(
                bounds.topLeft() + QPointF((mm.x() - bounds.left()) * sx, (mm.y() - bounds.top()) * sy)));
        }
        resized = makeVoidArea(points);
        // A resized separation stroke still separates.
        if (isSeparationStroke(old))
            resized.shape = old.shape;
    }
    resized.id = old.id;
    // Tested before the snapshot, so a rejected size leaves neither a change nor an empty undo
    // step.
    if (!resized.isValidVoid())
        return;
    pushUndoSnapshot();
    voids[row] = resized;
    voidListChanged();
    refresh(row);
}

void EditorDialog::Impl::deleteSelected() {
    const int row = voidList->currentRow();
    if (row < 0 || row >= voids.size())
        return;
    pushUndoSnapshot();
    voids.removeAt(row);
    voidListChanged();
    refresh(-1);
}

// Keeps a copy by value inside the editor, so it can still be pasted after the original was
// changed or deleted.
void EditorDialog::Impl::copySelected() {
    const int row = voidList->currentRow();
    if (row >= 0 && row < voids.size())
        clipboard = voids.at(row);
}

void EditorDialog::Impl::pasteCopy() {
    if (!clipboard)
        return;
    pushUndoSnapshot();
    CopperArea copy = *clipboard;
    // A new id is needed because indexOfVoid returns the first match: with a shared id, dragging
    // the copy would move the original.
    copy.id = makeObjectId(QStringLiteral("copper_void"));
    // Subtracting the mapped origin leaves a pure offset for 1 mm in both directions. At 10 pixels
    // per millimetre with the origin at (50, 50) it is (60, 60) - (50, 50) = (10, 10). The offset
    // counts from the copied void, not from the last paste.
    translateCopperArea(copy, layer.mapMillimetersToPixel(QPointF(1.0, 1.0)) -
                                  layer.mapMillimetersToPixel(QPointF(0.0, 0.0)));
    voids.append(copy);
    voidListChanged();
    refresh(int(voids.size()) - 1);
}

// Puts back the latest snapshot and has it checked like any other change, as the verdict on the
// undone set says nothing about this one.
void EditorDialog::Impl::undo() {
    if (undoStack.isEmpty())
        return;
    voids = undoStack.takeLast();
    voidListChanged();
    refresh(-1);
}

// Called by a Movable with its offset in scene units, which are pixels of the layer. The id is
// looked up again in the delayed refresh, since the list may change before it runs.
void EditorDialog::Impl::moveVoid(const QString &id, const QPointF &offset) {
    const int index = indexOfVoid(id);
    if (index < 0)
        return;
    pushUndoSnapshot();
    translateCopperArea(voids[index], offset);
    voidListChanged();
    // The item whose mouse event is still running goes with the refresh, so the refresh waits.
    QTimer::singleShot(0, dialog, [this, id] { refresh(indexOfVoid(id)); });
}

void EditorDialog::Impl::fitView() {
    view->fitInView(scene->sceneRect(), Qt::KeepAspectRatio);
}

EditorDialog::EditorDialog(const ProjectImage &layer,
                           const QList<ComponentLibrary::ComponentInstance> &componentInstances, Shape initialTool,
                           bool russian, QWidget *parent)
    : QDialog(parent), d(std::make_unique<Impl>(this, layer, componentInstances, russian)) {
    // Called after `d` is set, not from the Impl constructor, because methods of the dialog reach
    // their state through `d`.
    d->buildInterface(initialTool);
}

EditorDialog::~EditorDialog() {
    // Selection signals sent while the children are torn down must not reach the state that goes first.
    d->scene->disconnect(this);
    // Both connections were made with the dialog as context object, so naming it as the receiver
    // removes them.
    d->voidList->disconnect(this);
}

QList<CopperArea> EditorDialog::resultAreas() const {
    return d->voids;
}

// OK closes at once when the current set already has an accepting verdict, stays open when that
// verdict is a refusal, and otherwise leaves the closing to showVerdict. A half-drawn shape or a
// running drag stops it before any of this.
void EditorDialog::accept() {
    if (d->dragging || !d->draftPoints.isEmpty()) {
        d->messageLabel->setText(
            d->text("Завершите фигуру или отмените её клавишей Esc.", "Finish the shape or cancel it with Esc."));
        return;
    }
    // Rewrites the message line, so an earlier hint such as the one about an unfinished shape
    // gives way to the reason of a refusal.
    d->refresh(d->voidList->currentRow());
    if (isVerdictCurrent()) {
        if (d->errorText.isEmpty())
            QDialog::accept();
        return;
    }
    // The set is still being checked: close when its verdict arrives and accepts it.
    d->acceptWhenChecked = true;
    // Written after refresh, which would overwrite it; showVerdict replaces it when the answer
    // arrives.
    d->messageLabel->setText(d->text("Проверка пустых площадей…", "Checking the voids…"));
}

// Holds one callback; a new one replaces the former. showVerdict calls it after the labels and
// colours are updated and before a waiting OK closes the dialog.
void EditorDialog::setCheckFinishedCallback(std::function<void(const QString &verdict)> callback) {
    d->checkFinished = std::move(callback);
}

bool EditorDialog::isVerdictCurrent() const {
    return d->verdictGeneration == d->listGeneration;
}

} // namespace CopperVoid
