/*
 * Lets the user place, change, drag and delete silkscreen texts and component outlines over a
 * picture of the copper and the mask openings. Impl holds the widgets and an EditorModel; buttons,
 * drags and placing clicks call a model method, and apply() shows the returned outcome. refresh()
 * then rebuilds the list and the scene from the model. An object's index in the model is also its
 * list row and the data(0) of its scene item, so these numbers hold only until the next refresh.
 * The synchronizing flag stops list and scene from answering each other's changes.
 */
#include "silkscreeneditordialog.h"

#include "applicationmenutranslator.h"
#include "objectidentity.h"
#include "phrasepairs.h"
#include "silkscreenobjects.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>
#include <functional>

namespace Silkscreen {

namespace {

// The editor's view: a placing mode in which mouse moves preview a text and a left press places it.
class View : public QGraphicsView {
public:
    using ClickCallback = std::function<void(const QPointF &scenePoint, bool committed)>;

    View(QGraphicsScene *scene, QWidget *parent) : QGraphicsView(scene, parent) {}
    ~View() override = default;

    // Switched on by Impl::startPlacing(). A right press clears it here, and Impl::onViewClick()
    // clears it once a text is placed; a left press with a refused text leaves it on.
    bool placing = false;
    // Called with committed true for a left press, and false both for a move and for a cancel. The
    // receiver tells the last two apart by the placing flag.
    ClickCallback clicked;

protected:
    // While placing, left and right presses do not reach the base class, so they neither select an
    // object nor start a drag.
    void mousePressEvent(QMouseEvent *event) override {
        if (placing && event->button() == Qt::LeftButton) {
            m_swallowRelease = true;
            if (clicked)
                clicked(mapToScene(event->position().toPoint()), true);
            event->accept();
            return;
        }
        if (placing && event->button() == Qt::RightButton) {
            m_swallowRelease = true;
            // Must be cleared before the callback: onViewClick() takes a false flag as the cancel
            // and ignores the point. With the flag still set, the call would preview a text at
            // 0,0.
            placing = false;
            if (clicked)
                clicked(QPointF(0, 0), false);
            event->accept();
            return;
        }
        QGraphicsView::mousePressEvent(event);
    }

    void mouseMoveEvent(QMouseEvent *event) override {
        if (placing && clicked)
            clicked(mapToScene(event->position().toPoint()), false);
        QGraphicsView::mouseMoveEvent(event);
    }

    // The release of a press that placed or cancelled a text is not a click on the scene (which would clear the
    // new text's selection).
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (m_swallowRelease) {
            m_swallowRelease = false;
            event->accept();
            return;
        }
        QGraphicsView::mouseReleaseEvent(event);
    }

    // The two factors are reciprocal, so one step in and one step out restore the zoom. The base
    // class is not called, which keeps the wheel from scrolling the view as well.
    void wheelEvent(QWheelEvent *event) override {
        const double factor = event->angleDelta().y() > 0 ? 1.2 : 1.0 / 1.2;
        scale(factor, factor);
        event->accept();
    }

private:
    // Set by a press that placing mode consumed and cleared by the next release, so just one
    // release is dropped.
    bool m_swallowRelease = false;
};

// One object in the scene; reports where it was dropped, relative to where it was drawn.
class MovablePath : public QGraphicsPathItem {
public:
    using MovedCallback = std::function<void(const QPointF &displacement)>;

    // The path is given in scene coordinates and the item itself stays at 0,0. After a drag pos()
    // is therefore the displacement: 12,-5 means 12 pixels right and 5 up.
    explicit MovablePath(const QPainterPath &path) : QGraphicsPathItem(path) {}
    ~MovablePath() override = default;

    MovedCallback moved;

protected:
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override {
        // The base class ends the drag first. A plain click leaves pos() at 0,0 and reports
        // nothing.
        QGraphicsPathItem::mouseReleaseEvent(event);
        if (pos() != QPointF(0, 0) && moved)
            moved(pos());
    }
};

// Range and decimals are set before the value, because setValue() clamps and rounds to those in
// force. With the defaults of 0 to 99.99 and two decimals, a negative or three-decimal value would
// be altered.
QDoubleSpinBox *spinBox(double minimum, double maximum, double value, int decimals, const QString &suffix) {
    auto *box = new QDoubleSpinBox;
    box->setRange(minimum, maximum);
    box->setDecimals(decimals);
    box->setValue(value);
    box->setSuffix(suffix);
    return box;
}

QPushButton *button(const QString &text, const char *name) {
    auto *pushButton = new QPushButton(text);
    pushButton->setObjectName(QLatin1String(name));
    return pushButton;
}

QString shown(const QString &text) {
    return Localization::interfaceText(text);
}

} // namespace

// The widgets and the scene belong to their Qt parents, and the scene items to the scene, so the
// raw pointers here are never deleted by this class.
class EditorDialog::Impl {
public:
    Impl(EditorDialog *dialog, const ProjectImage &silkscreenLayer, const ProjectImage &copperLayer,
         const QList<ComponentLibrary::ComponentInstance> &components);

    void refresh(int row);
    void apply(const EditorOutcome &outcome);
    EditorFields fields() const;
    void setStatus(const QString &text) { status->setText(text); }
    void appendStatus(const QString &text) { status->setText(status->text() + text); }

    void onRowChanged(int row);
    void onSceneSelection();
    void onViewClick(const QPointF &point, bool committed);
    void startPlacing();
    void fit();
    void addCopperContext();

    // Also the context object of the connections and timers, so Qt drops them when the dialog is
    // destroyed.
    EditorDialog *dialog;
    EditorModel model;
    QGraphicsScene *scene = nullptr;
    View *view = nullptr;
    QLineEdit *text = nullptr;
    QDoubleSpinBox *height = nullptr;
    QDoubleSpinBox *lineWidth = nullptr;
    QDoubleSpinBox *rotation = nullptr;
    QDoubleSpinBox *clearance = nullptr;
    QListWidget *list = nullptr;
    QLabel *status = nullptr;
    // Owned by the scene and deleted with its other items; it is valid only from one refresh() to
    // the next.
    QGraphicsPathItem *preview = nullptr;
    // True while code rather than the user changes the list or the selection. onRowChanged() and
    // onSceneSelection() then return at once; without it each would trigger the other.
    bool synchronizing = false;
    double levelling = 0.0; // degrees the board frame turns the layer's axes
};

// Builds the widgets first, then connects them, and fills list and scene last, because refresh()
// uses the list, the scene, the clearance box and the status label.
EditorDialog::Impl::Impl(EditorDialog *owner, const ProjectImage &silkscreenLayer, const ProjectImage &copperLayer,
                         const QList<ComponentLibrary::ComponentInstance> &components)
    : dialog(owner), model(silkscreenLayer, copperLayer, components) {
    dialog->setWindowTitle(
        QStringLiteral("Шелкография %1 — текст и контуры компонентов").arg(silkscreenLayer.gerberLayerSide()));
    QSize size(1180, 780);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize() - QSize(40, 70));
    dialog->resize(size);

    auto *layout = new QVBoxLayout(dialog);
    auto *row = new QHBoxLayout;
    layout->addLayout(row, 1);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setMinimumWidth(350);
    scroll->setMaximumWidth(380);
    auto *panel = new QWidget;
    auto *panelLayout = new QVBoxLayout(panel);
    auto *help = new QLabel(QStringLiteral(
        "ЛКМ — выбрать и перетащить надпись или контур. Колесо — масштаб. После «Надпись мышью» укажите место на "
        "плате. ПКМ — отменить установку."));
    help->setWordWrap(true);
    panelLayout->addWidget(help);

    auto *form = new QFormLayout;
    text = new QLineEdit(QStringLiteral("U1"));
    text->setObjectName(QStringLiteral("silkText"));
    // Matches the length limit in buildTextStrokes(), which still checks again after upper-casing.
    text->setMaxLength(120);
    Localization::keepUserTexts(text);
    height = spinBox(0.3, 30.0, 1.2, 2, QStringLiteral(" mm"));
    height->setObjectName(QStringLiteral("silkHeight"));
    // This range does not depend on the height, so a width above a third of the height can be
    // entered here. buildTextStrokes() is what refuses it, for example 0.5 mm at a height of 1.2
    // mm.
    lineWidth = spinBox(0.05, 2.0, 0.15, 2, QStringLiteral(" mm"));
    lineWidth->setObjectName(QStringLiteral("silkLineWidth"));
    rotation = spinBox(-360.0, 360.0, 0.0, 1, QStringLiteral("°"));
    rotation->setObjectName(QStringLiteral("silkRotation"));
    clearance = spinBox(0.0, 2.0, 0.15, 3, QStringLiteral(" mm"));
    clearance->setObjectName(QStringLiteral("silkClearance"));
    clearance->setSingleStep(0.05);
    clearance->setToolTip(
        QStringLiteral("Зазор от края краски до окна маски. 0,15 мм — стартовое значение, не правило изготовителя."));
    form->addRow(QStringLiteral("Надпись:"), text);
    form->addRow(QStringLiteral("Высота:"), height);
    form->addRow(QStringLiteral("Толщина линии:"), lineWidth);
    form->addRow(QStringLiteral("Поворот:"), rotation);
    form->addRow(QStringLiteral("Зазор до маски:"), clearance);
    panelLayout->addLayout(form);

    QPushButton *place = button(QStringLiteral("Надпись мышью"), "silkPlaceText");
    QPushButton *update = button(QStringLiteral("Обновить выбранную надпись"), "silkUpdateText");
    QPushButton *bodies = button(QStringLiteral("Контуры и обозначения компонентов"), "silkComponents");
    QPushButton *trim = button(QStringLiteral("Обрезать контуры у площадок"), "silkClip");
    for (QPushButton *b : {place, update, bodies, trim})
        panelLayout->addWidget(b);
    list = new QListWidget;
    list->setObjectName(QStringLiteral("silkObjects"));
    Localization::keepUserTexts(list);
    panelLayout->addWidget(list, 1);
    QPushButton *remove = button(QStringLiteral("Удалить выбранное"), "silkDelete");
    QPushButton *undo = button(QStringLiteral("Отменить шаг"), "silkUndo");
    QPushButton *fitButton = button(QStringLiteral("Вписать плату"), "silkFit");
    for (QPushButton *b : {remove, undo, fitButton})
        panelLayout->addWidget(b);
    scroll->setWidget(panel);
    row->addWidget(scroll);

    scene = new QGraphicsScene(dialog);
    view = new View(scene, dialog);
    view->setObjectName(QStringLiteral("silkView"));
    // Without tracking, move events arrive only while a button is held, and the preview would not
    // follow the pointer.
    view->setMouseTracking(true);
    view->viewport()->setMouseTracking(true);
    view->setRenderHint(QPainter::Antialiasing);
    view->setBackgroundBrush(QColor(QStringLiteral("#172127")));
    view->setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    // Dragging empty space pans the view, while a press on a movable object drags that object.
    view->setDragMode(QGraphicsView::ScrollHandDrag);
    row->addWidget(view, 1);

    status = new QLabel;
    status->setObjectName(QStringLiteral("silkStatus"));
    status->setWordWrap(true);
    layout->addWidget(status);
    auto *buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("Принять"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);

    QObject::connect(place, &QPushButton::clicked, dialog, [this] { startPlacing(); });
    QObject::connect(update, &QPushButton::clicked, dialog,
                     [this] { apply(model.updateSelectedText(fields(), list->currentRow())); });
    QObject::connect(bodies, &QPushButton::clicked, dialog, [this] { apply(model.addComponentBodies(fields())); });
    QObject::connect(trim, &QPushButton::clicked, dialog, [this] { apply(model.trimGroupAtPads(fields())); });
    QObject::connect(remove, &QPushButton::clicked, dialog, [this] { apply(model.deleteObject(list->currentRow())); });
    QObject::connect(undo, &QPushButton::clicked, dialog, [this] { apply(model.undoStep()); });
    QObject::connect(fitButton, &QPushButton::clicked, dialog, [this] { fit(); });

    QObject::connect(list, &QListWidget::currentRowChanged, dialog, [this](int r) { onRowChanged(r); });
    QObject::connect(scene, &QGraphicsScene::selectionChanged, dialog, [this] { onSceneSelection(); });
    view->clicked = [this](const QPointF &point, bool committed) { onViewClick(point, committed); };
    // Only the violations depend on the clearance, but they show in colours, labels and the count,
    // so everything is rebuilt. The row is read before the list is cleared, which keeps the
    // selection.
    QObject::connect(clearance, &QDoubleSpinBox::valueChanged, dialog, [this] { refresh(list->currentRow()); });
    refresh(-1);
    // Delayed until the event loop runs, because the view does not have its laid-out size yet
    // inside the constructor.
    QTimer::singleShot(0, dialog, [this] { fit(); });
}

EditorFields EditorDialog::Impl::fields() const {
    EditorFields f;
    f.text = text->text();
    f.height = height->value();
    f.stroke = lineWidth->value();
    // The box shows the angle as seen on the levelled board, while a record stores it relative to
    // the layer's axes. With a levelling of 2 degrees, 90 in the box is stored as 88;
    // onRowChanged() does the reverse.
    f.angle = levelling == 0.0 ? rotation->value() : rotation->value() - levelling;
    f.clearance = clearance->value();
    return f;
}

void EditorDialog::Impl::fit() {
    if (levelling != 0.0) {
        // fitInView() changes only the scale and rotate() adds to the present transform. Without
        // the reset, a second fit at 2 degrees would show the board turned by 4.
        view->resetTransform();
        view->rotate(levelling);
    }
    view->fitInView(scene->sceneRect(), Qt::KeepAspectRatio);
}

// The refresh has to come first, since it ends by writing its own summary to the status line. The
// outcome's message then replaces that summary or is added to it.
void EditorDialog::Impl::apply(const EditorOutcome &outcome) {
    if (outcome.refresh)
        refresh(outcome.row);
    if (outcome.status.isEmpty())
        return;
    if (outcome.appendStatus)
        appendStatus(shown(outcome.status));
    else
        setStatus(shown(outcome.status));
}

void EditorDialog::Impl::startPlacing() {
    QString error;
    // A trial build at 0,0 whose strokes are thrown away; it only finds out whether the text is
    // acceptable. Placing mode starts only if it is, and otherwise the reason is shown.
    if (buildTextStrokes(model.silkscreenLayer(), recordFromFields(fields(), QPointF(0, 0)), &error).isEmpty()) {
        setStatus(shown(error));
        return;
    }
    view->placing = true;
    view->viewport()->setCursor(Qt::CrossCursor);
    setStatus(shown(QStringLiteral("Укажите ЛКМ верхний левый угол надписи.")));
}

// Handles three cases: placing already off means a cancel, an uncommitted point moves the preview,
// and a committed one places the text.
void EditorDialog::Impl::onViewClick(const QPointF &point, bool committed) {
    if (!view->placing) {
        if (preview)
            preview->hide();
        view->viewport()->unsetCursor();
        setStatus(shown(QStringLiteral("Установка отменена. Выберите объект для перемещения или новую надпись.")));
        return;
    }
    QString error;
    const QList<CADTrace> strokes =
        buildTextStrokes(model.silkscreenLayer(), recordFromFields(fields(), point), &error);
    // The fields can be edited during placing, so the text may have become invalid. Placing mode
    // stays on, and the user can correct the text and press again.
    if (strokes.isEmpty()) {
        setStatus(shown(error));
        return;
    }
    if (committed) {
        const EditorOutcome outcome = model.placeText(fields(), point);
        // Placing ends whatever the model answered. A refresh inside apply() also removes the
        // preview along with the other items.
        view->placing = false;
        view->viewport()->unsetCursor();
        apply(outcome);
        return;
    }
    if (preview) {
        preview->setPath(strokesPath(model.silkscreenLayer(), strokes));
        preview->setPen(Qt::NoPen);
        preview->setBrush(QColor(QStringLiteral("#63e7ff")));
        preview->show();
    }
}

void EditorDialog::Impl::onRowChanged(int row) {
    // Row -1 is normal here: it means that no row is current.
    if (synchronizing || row < 0 || row >= model.objects().size())
        return;
    // Only a text fills the input fields; choosing an outline leaves them as they were.
    if (const std::optional<TextRecord> &record = model.objects().at(row).text) {
        text->setText(record->text);
        height->setValue(record->height);
        lineWidth->setValue(record->stroke);
        // Turns the stored angle into the one seen on the levelled board and wraps it to within
        // 180 degrees either way: 179 with a levelling of 2 gives 181, shown as -179.
        rotation->setValue(levelling == 0.0 ? record->angle : std::remainder(record->angle + levelling, 360.0));
    }
    synchronizing = true;
    for (QGraphicsItem *item : scene->items()) {
        // Copper, openings and the preview are not selectable and carry no index. Their empty
        // data(0) would read as 0 and pass for the first row.
        if (item->flags() & QGraphicsItem::ItemIsSelectable)
            item->setSelected(item->data(0).toInt() == row);
    }
    synchronizing = false;
}

void EditorDialog::Impl::onSceneSelection() {
    if (synchronizing)
        return;
    const QList<QGraphicsItem *> selected = scene->selectedItems();
    // Only the first selected item counts. Changing the row runs onRowChanged(), which leaves just
    // that row's item selected. An empty selection keeps the current row, so the buttons still act
    // on it.
    if (!selected.isEmpty())
        list->setCurrentRow(selected.first()->data(0).toInt());
}

// Draws the copper as a passive background: these items lie below the openings and the objects and
// cannot be selected or moved. Traces, vias and pads enter the scene in copper-layer pixels
// without conversion, so both layers have to share one pixel frame.
void EditorDialog::Impl::addCopperContext() {
    const ProjectImage &copper = model.copperLayer();
    const double m = model.silkscreenLayer().millimetersPerPixel();
    const QPen padPen(QColor(QStringLiteral("#577880")));
    const QBrush padFill(QColor(QStringLiteral("#27434a")));
    for (const CADTrace &trace : copper.traces()) {
        QPainterPath path = polylinePath(tracePolygon(trace));
        QPen pen(QColor(QStringLiteral("#426a72")));
        // Converts millimetres to scene pixels: 0.25 mm at 0.05 mm per pixel is a 5-pixel pen. A
        // scale that is not positive, or NaN, falls back to one pixel.
        pen.setWidthF(m > 0.0 ? trace.width_mm / m : 1.0);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        scene->addPath(path, pen, Qt::NoBrush)->setZValue(-2);
    }
    for (const CADVia &via : copper.vias()) {
        const QPointF centre = via.precise_image_center ? *via.precise_image_center : QPointF(via.center);
        scene
            ->addEllipse(QRectF(centre - QPointF(via.radius_px, via.radius_px), QSizeF(2, 2) * via.radius_px), padPen,
                         padFill)
            ->setZValue(-2);
    }
    for (const CADPad &pad : copper.pads()) {
        scene->addRect(QRectF(pad.rect).translated(finiteOffsetOrZero(pad.placement_offset_px)), padPen, padFill)
            ->setZValue(-2);
    }
    for (const ComponentLibrary::ComponentInstance &component : model.components()) {
        // Footprint pads are drawn only for components on this copper layer. Unlike the pads
        // above, they come in millimetres and are converted point by point.
        if (component.layer_id != copper.id())
            continue;
        for (const ComponentLibrary::FootprintPad &pad : component.definition_snapshot.footprint.pads) {
            QPolygonF polygon = footprintPadBoardPolygon(component, pad);
            for (QPointF &point : polygon)
                point = copper.mapMillimetersToPixel(point);
            scene->addPolygon(polygon, padPen, padFill)->setZValue(-2);
        }
    }
}

// Rebuilds everything from the model instead of patching items, so rows, item indices and model
// indices agree again. Pass -1 to leave no row selected.
void EditorDialog::Impl::refresh(int row) {
    synchronizing = true;
    scene->clear();
    // clear() has just deleted this item; the pointer must not outlive it.
    preview = nullptr;
    list->clear();
    addCopperContext();

    const ProjectImage &silk = model.silkscreenLayer();
    const bool usable = model.openingsUsable();
    if (usable && !model.maskOpenings().isEmpty()) {
        bool invertible = false;
        // The openings are held in millimetres and the scene works in pixels, hence the inverse
        // transform. If the scale cannot be inverted, they are drawn unconverted.
        const QTransform toPixels = silk.pixelToMillimeterTransform().inverted(&invertible);
        QPainterPath openings;
        openings.setFillRule(Qt::WindingFill);
        for (const QPainterPath &opening : model.maskOpenings())
            openings.addPath(invertible ? toPixels.map(opening) : opening);
        QPen pen(QColor(QStringLiteral("#b28b5c")));
        // A cosmetic pen keeps its width on screen at any zoom, so the outlines stay thin when
        // enlarged.
        pen.setCosmetic(true);
        scene->addPath(openings, pen, Qt::NoBrush)->setZValue(-1);
    }

    // Indexed in step with the objects below. An entry is read for every object even when the
    // openings are unusable, so the list must be as long as the object list.
    const QList<bool> violating = model.violations(clearance->value());
    int violations = 0;
    const QList<EditorObject> &objects = model.objects();
    for (int i = 0; i < objects.size(); ++i) {
        const EditorObject &object = objects.at(i);
        // A text's label holds what the user typed and is shown unchanged; other labels go through
        // the interface translation.
        QString label = object.text ? object.label : shown(object.label);
        auto *entry = new QListWidgetItem;
        if (usable && violating.at(i)) {
            ++violations;
            entry->setForeground(QColor(QStringLiteral("#ff6868")));
            label += shown(QStringLiteral(" — у маски"));
        }
        entry->setText(label);
        list->addItem(entry);

        auto *item = new MovablePath(strokesPath(silk, object.strokes));
        item->setPen(Qt::NoPen);
        item->setBrush(QColor(violating.at(i) ? QStringLiteral("#ff6868") : QStringLiteral("#fff9c0")));
        item->setFlags(QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemIsSelectable);
        // onRowChanged() and onSceneSelection() use this index to match the item with its list
        // row.
        item->setData(0, i);
        item->setCursor(Qt::SizeAllCursor);
        item->moved = [this, i](const QPointF &displacement) {
            // The move replaces every scene item, this one too: let the release handling return first.
            QTimer::singleShot(0, dialog, [this, i, displacement] { apply(model.moveObject(i, displacement)); });
        };
        scene->addItem(item);
    }

    // Recreated on each refresh with an empty path, so nothing shows until placing mode supplies
    // one. It lies above the objects, which keep the default height of 0.
    preview = scene->addPath(QPainterPath());
    preview->setZValue(5);

    // Covers the whole image, anything reaching beyond it and a margin of 20 pixels. As the
    // rectangle is set explicitly, it does not grow while an object is dragged, and fit() gets a
    // stable target.
    QRectF bounds(0, 0, silk.imageWidth(), silk.imageHeight());
    bounds = bounds.united(scene->itemsBoundingRect());
    scene->setSceneRect(bounds.adjusted(-20, -20, 20, 20));

    // Cleared before the row is set, because here onRowChanged() must run: it loads the text's
    // fields and selects the matching item.
    synchronizing = false;
    if (row >= 0)
        list->setCurrentRow(row);

    QString line = shown(QStringLiteral("Шелкография: %1 объектов. ").arg(objects.size()));
    if (usable)
        line += shown(QStringLiteral("Нарушений зазора: %1. Красные надписи перенесите; контуры можно обрезать "
                                     "кнопкой. Охрой — окна маски, серым — медь.")
                          .arg(violations));
    else
        line += shown(QStringLiteral("Зазор не проверен: %1").arg(shown(model.openingsStatus())));
    setStatus(line);
}

EditorDialog::EditorDialog(const ProjectImage &silkscreenLayer, const ProjectImage &copperLayer,
                           const QList<ComponentLibrary::ComponentInstance> &components, QWidget *parent)
    : QDialog(parent) {
    m_impl = std::make_unique<Impl>(this, silkscreenLayer, copperLayer, components);
}

// Defined here because destroying the pointer to Impl needs the complete type, which only this
// source file has.
EditorDialog::~EditorDialog() = default;

void EditorDialog::setBoardLevellingDegrees(double degrees) {
    // A value that is not finite counts as no levelling. The records stay untouched: only the view
    // and the angle conversion change. At 3 degrees a rotation of 0 in the box is stored as -3,
    // which looks level in the turned view.
    m_impl->levelling = std::isfinite(degrees) ? degrees : 0.0;
    m_impl->fit();
}

void EditorDialog::setMaskOpenings(const QList<QPainterPath> &openings, const QString &status) {
    m_impl->model.setMaskOpenings(openings, status);
    // New openings can change every violation, so all is rebuilt with the current clearance. This
    // also clears the selection.
    m_impl->refresh(-1);
}

// Returns the model's present strokes whether the dialog was accepted or rejected; the caller has
// to check the dialog's result first.
QList<CADTrace> EditorDialog::resultObjects() const {
    return m_impl->model.resultStrokes();
}

} // namespace Silkscreen
