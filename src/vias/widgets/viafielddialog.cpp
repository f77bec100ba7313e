/*
 * Lets the user draw regions over the active layer, fills them with a grid of VIAs and checks that
 * grid against the stack before it is handed out as a plan. A changed setting drops the current
 * plan, rereads the form and starts a short timer that redraws an unchecked preview. A check runs
 * the planner on a worker thread with its own copies; its result is kept only if no setting
 * changed meanwhile. Refused VIAs are grouped by the object they hit, and the user can permit such
 * a contact or click a VIA away, which both start a new check. The dialog accepts only with a
 * ready plan, and scene coordinates are millimetres of the active layer.
 */
#include "viafielddialog.h"

#include "applicationmenutranslator.h"
#include "copperarea.h"
#include "coppercontacts.h"
#include "phrasepairs.h"
#include "separatedpaths.h"
#include "viafieldregionview.h"
#include "workerguard.h"
#include "workerpool.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFutureWatcher>
#include <QGraphicsEllipseItem>
#include <QGraphicsPathItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineF>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace ViaField {

namespace {

// Holds layer id, "/" and object key. The contact list, the conflict list and contactPaths share
// this form, so a conflict row can be matched with its outline and its check box.
constexpr int kKeyRole = Qt::UserRole;
constexpr int kPermissibleRole = Qt::UserRole + 1;
constexpr int kPreviewDelayMilliseconds = 120;
// Measured on the screen, so a VIA is equally easy to hit at any zoom; addRegionPoint converts it
// to millimetres.
constexpr double kPickScreenPixels = 8.0;
constexpr double kSmallestRegionMillimeters = 0.001;
constexpr double kFocusRadiusMillimeters = 1.0;
constexpr double kOverlayZ = 10.0;

QDoubleSpinBox *makeSpinBox(QWidget *parent, double minimum, double maximum, double value) {
    auto *box = new QDoubleSpinBox(parent);
    // Decimals and range come before the value, because QDoubleSpinBox rounds and clamps what it
    // is given. With the default two decimals 0.126 would become 0.13, and with the default range
    // of 0 to 99.99 a negative value would become 0.
    box->setDecimals(3);
    box->setSingleStep(0.05);
    box->setRange(minimum, maximum);
    box->setValue(value);
    return box;
}

QLabel *plainLabel(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Tool tips are shown as rich text when they look like it; keys and names must appear as written.
QString plainToolTip(const QString &text) {
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

QPainterPath circlePath(const QPointF &centre, double radius) {
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

QString layerName(const QList<ProjectImage> &layers, const QString &layerId) {
    for (const ProjectImage &layer : layers) {
        if (layer.id() == layerId)
            return layer.name();
    }
    // An id without a layer is shown as it is, so a conflict row never has an empty name for that
    // reason.
    return layerId;
}

} // namespace

// Runs on the worker thread and touches no widget. The instances go to the planner by address, so
// the caller's list has to live until the call returns; check() ensures this by keeping it in the
// task itself.
Plan runCheck(const Planner &planner, const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &links,
              const QList<ComponentLibrary::ComponentInstance> &instances, const Parameters &parameters) {
    return WorkerGuard::run([&] { return planner(layers, links, &instances, parameters); },
                            QStringLiteral("Field validation failed / Ошибка проверки поля."),
                            WorkerGuard::failedWith(&Plan::error));
}

// Everything behind the dialog: the copied project data, the widgets and the state of drawing and
// checking. The widgets belong to the dialog through Qt parents, so the pointers here own nothing.
// The signal handlers capture this object, which is why the destructor silences the children
// before it goes away.
struct Dialog::State {
    Dialog *dialog = nullptr;
    QList<ProjectImage> layers;
    QList<ViaLinking::Link> links;
    QList<ComponentLibrary::ComponentInstance> instances;
    Parameters parameters;
    // Empty until a check has finished, and emptied again by each change of a setting. A preview
    // does not fill it, so a ready plan always belongs to the current parameters.
    Plan plan;
    Planner planner = buildPlan;
    QString stackError;
    // These addresses stay valid only while `layers` is neither changed nor reassigned. That is
    // why check() prepares a separate list for the worker and leaves this one alone.
    QList<const ProjectImage *> stack; // into `layers`
    const ProjectImage *activeLayer = nullptr;

    QComboBox *purpose = nullptr;
    QComboBox *regionKind = nullptr;
    QCheckBox *multi = nullptr;
    QDoubleSpinBox *drill = nullptr;
    QDoubleSpinBox *copper = nullptr;
    QDoubleSpinBox *pitchX = nullptr;
    QDoubleSpinBox *pitchY = nullptr;
    QDoubleSpinBox *angle = nullptr;
    QDoubleSpinBox *margin = nullptr;
    QDoubleSpinBox *clearance = nullptr;
    QDoubleSpinBox *holeGap = nullptr;
    QCheckBox *stagger = nullptr;
    QLineEdit *net = nullptr;
    QList<QComboBox *> layerModes;
    QTreeWidget *contacts = nullptr;
    QLineEdit *search = nullptr;
    QLabel *status = nullptr;
    QTreeWidget *conflicts = nullptr;
    QLabel *hint = nullptr;
    QPushButton *permit = nullptr;
    QLabel *outlineNote = nullptr;
    QPushButton *addRegion = nullptr;
    QPushButton *clearRegions = nullptr;
    QPushButton *restorePoints = nullptr;
    QPushButton *fit = nullptr;
    QPushButton *checkButton = nullptr;
    QPushButton *insertButton = nullptr;
    QGraphicsScene *scene = nullptr;
    RegionView *view = nullptr;

    // Items that rebuildScene() deletes and draws again. Photo, copper areas and contact outlines
    // are not listed here and stay for the life of the scene.
    QList<QGraphicsItem *> overlay;
    QHash<QString, QPainterPath> contactPaths; // layer id, "/" and contact key -> outline in active millimetres
    QPainterPath highlight;
    QFutureWatcher<Plan> watcher;
    QTimer *previewTimer = nullptr; // a child of the dialog
    bool checking = false;
    // Goes up with each change of the parameters. check() stores it in checkedRequest, and a
    // difference at the end of the check shows that the result is outdated.
    int requestCounter = 0;
    int checkedRequest = 0;
    QList<QPointF> pendingPoints;
    // Second point of the shape being drawn: the opposite corner of a rectangle, the rim of a
    // circle, or the loose end of a polygon.
    QPointF hoverPoint;
    // Decides what a click in the view means: with true it draws a region, with false it removes
    // the nearest VIA of the checked plan.
    bool drawing = true;
    // Remembers that the running check was started by the insert button, so that success closes
    // the dialog. A changed setting cancels this wish.
    bool insertAfterCheck = false;

    void build(const QPixmap &photo, const QTransform &photoTransform);
    QWidget *buildForm();
    void fillContactsAndScene(const QPixmap &photo, const QTransform &photoTransform);
    void connectSignals();
    void setStatus(const QString &text);

    void readParameters();
    void onParametersChanged(bool clearExcluded);
    void updatePreviewText();
    QPainterPath regionShapePath(bool closed) const;
    void addRegionPoint(const QPointF &point, bool right);
    void completeRegion();
    void hover(const QPointF &point);
    void rebuildScene(const QList<Candidate> &candidates);
    void check(bool insert);
    void onCheckFinished();
    void setPlanStatus();
    void showPlanResult();
    void showConflict(QTreeWidgetItem *item);
    void permitSelectedContact();
    void insert();
    void filterContacts(const QString &text);
};

Dialog::Dialog(const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &links,
               const QList<ComponentLibrary::ComponentInstance> *instances, const QString &activeLayerId,
               const QPixmap &photo, const QTransform &photoTransform, QWidget *parent)
    : QDialog(parent), d(std::make_unique<State>()) {
    setObjectName(QStringLiteral("viaFieldDialog"));
    setWindowTitle(QStringLiteral("Поле тепловых / силовых переходов"));
    QScreen *screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        // Leaves a border on small screens: 1024 available pixels give a width of 984, while 1920
        // give the full 1150.
        const QRect available = screen->availableGeometry();
        resize(std::min(available.width() - 40, 1150), std::min(available.height() - 80, 740));
    }
    d->dialog = this;
    // Lists of their own, not shares of the project's: a shared list would make the project's next change copy
    // its layers to new places, and the layer editor holds its active layer by address.
    d->layers = QList<ProjectImage>(layers.cbegin(), layers.cend());
    d->links = QList<ViaLinking::Link>(links.cbegin(), links.cend());
    if (instances)
        d->instances = QList<ComponentLibrary::ComponentInstance>(instances->cbegin(), instances->cend());
    // Set before build(), which looks up the active layer by this id.
    d->parameters.activeLayerId = activeLayerId;
    d->parameters.stack.passage_clearance_mm = 0.2;
    d->build(photo, photoTransform);
}

Dialog::~Dialog() {
    // The running check finishes on its own copies; nothing of it may reach the widgets that go away now.
    d->watcher.disconnect();
    d->previewTimer->stop();
    // State is destroyed as a member of this class, before the base class deletes the child
    // widgets. A signal sent by a child while it is being deleted would otherwise run a handler on
    // a State that no longer exists.
    for (QObject *child : findChildren<QObject *>())
        child->blockSignals(true);
}

const Plan &Dialog::plan() const {
    return d->plan;
}

const Parameters &Dialog::parameters() const {
    return d->parameters;
}

bool Dialog::isChecking() const {
    return d->checking;
}

// Takes effect with the next check, since a running one works with its own copy of the planner.
void Dialog::setPlanner(Planner planner) {
    d->planner = std::move(planner);
}

// The order matters: the stack is needed for the layer rows of the form, the form creates the
// contact list that fillContactsAndScene() fills, and the handlers are connected only when all of
// these widgets exist.
void Dialog::State::build(const QPixmap &photo, const QTransform &photoTransform) {
    stack = validateLayerStack(layers, parameters, &stackError);
    // Adds one entry per layer in stack order. With four layers, 0 and 3 get contact with 0.6 mm
    // of copper and 1 and 2 get passage with none. The form starts with the same choices, and
    // readParameters() overwrites mode and copper by index, so both lists must keep this order.
    for (qsizetype i = 0; i < stack.size(); ++i) {
        const bool outer = i == 0 || i == stack.size() - 1;
        parameters.stack.layers.append(ThroughViaStackLayer{
            stack.at(i)->id(), outer ? ThroughViaStackLayer::Contact : ThroughViaStackLayer::Passage, outer ? 0.6 : 0.0,
            false});
        if (stack.at(i)->id() == parameters.activeLayerId)
            activeLayer = stack.at(i);
    }

    auto *layout = new QVBoxLayout(dialog);
    auto *intro = new QLabel(QStringLiteral("Сквозные металлизированные VIA TOP–BOTTOM. Фото — ориентир, не "
                                            "электрическая цепь.\nПрямоугольник: два угла; круг: центр и радиус; "
                                            "многоугольник: ЛКМ — вершины, ПКМ — закончить. Колесо — масштаб."),
                             dialog);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    scene = new QGraphicsScene(dialog);
    view = new RegionView(scene, dialog);
    view->setObjectName(QStringLiteral("viaFieldView"));
    auto *scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setMaximumWidth(430);
    // The form is created without a parent; the scroll area takes ownership of it here.
    scroll->setWidget(buildForm());
    auto *splitter = new QSplitter(Qt::Horizontal, dialog);
    splitter->addWidget(scroll);
    splitter->addWidget(view);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);

    status = plainLabel(QString(), dialog);
    status->setObjectName(QStringLiteral("viaFieldStatus"));
    status->setWordWrap(true);
    status->setMinimumHeight(48);
    // Marked so that the interface translation leaves the composed text alone; setStatus() and the
    // callers that fill templates translate before they set it.
    Localization::keepUserTexts(status); // composed with layer names and keys; set in the interface language
    layout->addWidget(status);

    conflicts = new QTreeWidget(dialog);
    conflicts->setObjectName(QStringLiteral("viaFieldConflicts"));
    Localization::keepUserTexts(conflicts); // layer names and object keys
    conflicts->setHeaderLabels({Localization::pick("Conflict layer", "Слой конфликта"),
                                Localization::pick("Object", "Объект"), QStringLiteral("VIA")});
    conflicts->setColumnWidth(0, 180);
    conflicts->setColumnWidth(1, 410);
    conflicts->setRootIsDecorated(false);
    conflicts->setMaximumHeight(90);
    conflicts->hide();
    layout->addWidget(conflicts);

    hint = plainLabel(QString(), dialog);
    hint->setWordWrap(true);
    Localization::keepUserTexts(hint);
    hint->hide();
    layout->addWidget(hint);

    permit = new QPushButton(QStringLiteral("Разрешить контакт с выбранной трассой / площадкой"), dialog);
    permit->setObjectName(QStringLiteral("viaFieldPermitContact"));
    permit->setAutoDefault(false);
    permit->setToolTip(QStringLiteral("Разрешает только выбранный объект. VIA, отверстия и режим «Проход» не "
                                      "обходятся. После разрешения проверка запускается заново."));
    permit->hide();
    layout->addWidget(permit);

    outlineNote = new QLabel(QStringLiteral("Контур платы не задан: отступы от края и вырезов не проверены."), dialog);
    outlineNote->setObjectName(QStringLiteral("viaFieldOutlineNote"));
    outlineNote->setWordWrap(true);
    layout->addWidget(outlineNote);

    fillContactsAndScene(photo, photoTransform);

    bool hasOutline = false;
    if (activeLayer) {
        for (const ProjectImage &layer : std::as_const(layers)) {
            // Only an outline of the active layer's synchronization group counts; one from another
            // group would not describe this board.
            hasOutline = hasOutline || (layer.synchronizationGroupId() == activeLayer->synchronizationGroupId() &&
                                        layer.gerberLayerType() == QLatin1String("BOARD_OUTLINE"));
        }
    }
    outlineNote->setVisible(!hasOutline);

    auto *buttonRow = new QHBoxLayout;
    addRegion = new QPushButton(QStringLiteral("Добавить область"), dialog);
    addRegion->setObjectName(QStringLiteral("viaFieldSelect"));
    clearRegions = new QPushButton(QStringLiteral("Очистить области"), dialog);
    restorePoints = new QPushButton(QStringLiteral("Вернуть точки"), dialog);
    fit = new QPushButton(QStringLiteral("Вписать"), dialog);
    for (QPushButton *button : {addRegion, clearRegions, restorePoints, fit}) {
        button->setAutoDefault(false);
        buttonRow->addWidget(button);
    }
    buttonRow->addStretch(1);
    layout->addLayout(buttonRow);

    auto *buttons = new QDialogButtonBox(dialog);
    buttons->addButton(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    checkButton = buttons->addButton(QStringLiteral("Проверить"), QDialogButtonBox::ActionRole);
    checkButton->setObjectName(QStringLiteral("viaFieldValidate"));
    checkButton->setAutoDefault(false);
    insertButton = buttons->addButton(QStringLiteral("ОК — вставить"), QDialogButtonBox::AcceptRole);
    insertButton->setObjectName(QStringLiteral("viaFieldInsert"));
    // The other buttons made here have autoDefault switched off or get no default role, so Enter
    // goes to the insert button.
    insertButton->setDefault(true);
    layout->addWidget(buttons);
    // The accept role leads to insert() and not straight to accept(), because the dialog may close
    // with success only when a ready plan exists.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [this] { insert(); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QObject::connect(checkButton, &QPushButton::clicked, dialog, [this] { check(false); });

    // Connected after the widgets have their start values, so filling the form runs no handler.
    // The preview timer used by onParametersChanged() is created in here too.
    connectSignals();
    view->onPress = [this](const QPointF &point, bool right) { addRegionPoint(point, right); };
    view->onMove = [this](const QPointF &point) { hover(point); };

    readParameters();
    if (stackError.isEmpty()) {
        setStatus(QStringLiteral("Выберите размеры и контакты слоёв, затем выделите область. «ОК — вставить» "
                                 "проверит поле перед установкой."));
    } else {
        setStatus(stackError);
        checkButton->setEnabled(false);
        insertButton->setEnabled(false);
        addRegion->setEnabled(false);
    }
    // Waits for the event loop, because the view has no final size while the constructor runs and
    // a fit made now would use the wrong one. With the dialog as context, the call is dropped if
    // the dialog is gone by then.
    QTimer::singleShot(0, dialog, [this] { view->fitInView(scene->sceneRect(), Qt::KeepAspectRatio); });
}

QWidget *Dialog::State::buildForm() {
    auto *form = new QWidget;
    auto *rows = new QFormLayout(form);
    rows->setRowWrapPolicy(QFormLayout::WrapLongRows);
    rows->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    purpose = new QComboBox(form);
    purpose->addItems({QStringLiteral("Тепловые"), QStringLiteral("Силовые"), QStringLiteral("Тепловые + силовые")});
    purpose->setToolTip(QStringLiteral("Назначение поля; размеры выбирает оператор. Допустимый ток и тепловой режим "
                                       "здесь не рассчитываются."));
    rows->addRow(QStringLiteral("Назначение"), purpose);
    regionKind = new QComboBox(form);
    regionKind->addItems({QStringLiteral("Прямоугольник"), QStringLiteral("Круг"), QStringLiteral("Многоугольник")});
    rows->addRow(QStringLiteral("Область"), regionKind);
    multi = new QCheckBox(QStringLiteral("Multi: несколько областей"), form);
    rows->addRow(multi);

    drill = makeSpinBox(form, 0.05, 10.0, 0.3);
    copper = makeSpinBox(form, 0.06, 20.0, 0.6);
    pitchX = makeSpinBox(form, 0.01, 100.0, 1.0);
    pitchY = makeSpinBox(form, 0.01, 100.0, 1.0);
    angle = makeSpinBox(form, -180.0, 180.0, 0.0);
    margin = makeSpinBox(form, 0.0, 100.0, 0.15);
    clearance = makeSpinBox(form, 0.01, 10.0, 0.2);
    holeGap = makeSpinBox(form, 0.01, 10.0, 0.25);
    rows->addRow(QStringLiteral("Готовое отверстие, мм"), drill);
    rows->addRow(QStringLiteral("Диаметр меди, мм"), copper);
    rows->addRow(QStringLiteral("Шаг X, мм"), pitchX);
    rows->addRow(QStringLiteral("Шаг Y, мм"), pitchY);
    rows->addRow(QStringLiteral("Угол сетки, °"), angle);
    rows->addRow(QStringLiteral("Отступ от границы, мм"), margin);
    rows->addRow(QStringLiteral("Зазор меди / прохода, мм"), clearance);
    rows->addRow(QStringLiteral("Между краями отверстий, мм"), holeGap);
    stagger = new QCheckBox(QStringLiteral("Сдвиг нечётных рядов на полшага"), form);
    rows->addRow(stagger);
    net = new QLineEdit(form);
    net->setMaxLength(80);
    net->setPlaceholderText(QStringLiteral("Не назначена; GND не подразумевается"));
    rows->addRow(QStringLiteral("Подтверждённая цепь"), net);

    for (qsizetype i = 0; i < stack.size(); ++i) {
        auto *mode = new QComboBox(form);
        mode->setObjectName(QStringLiteral("viaFieldLayerMode_") + stack.at(i)->id());
        const bool outer = i == 0 || i == stack.size() - 1;
        // The number is the item's data, and readParameters() uses it instead of the index. Outer
        // layers have no passage item, so index 1 means isolated copper (2) there but passage (1)
        // on an inner layer.
        mode->addItem(QStringLiteral("Контакт"), 0);
        if (!outer)
            mode->addItem(QStringLiteral("Проход (без меди)"), 1);
        mode->addItem(QStringLiteral("Медь, изолировать от заливок"), 2);
        if (!outer)
            mode->setCurrentIndex(1);
        layerModes.append(mode);
        QLabel *name = plainLabel(stack.at(i)->name(), form);
        Localization::keepUserTexts(name);
        rows->addRow(name, mode);
    }

    contacts = new QTreeWidget(form);
    contacts->setObjectName(QStringLiteral("viaFieldContacts"));
    Localization::keepUserTexts(contacts); // layer names and object labels
    contacts->setHeaderLabels({Localization::pick("Explicitly permit contact with a pad / trace",
                                                  "Явно разрешить контакт с площадкой / трассой")});
    contacts->setRootIsDecorated(false);
    contacts->setMinimumHeight(130);
    contacts->setToolTip(Localization::pick(
        "Only pads and traces you checked. A connection to an unknown net is not derived from the photo.",
        "Только проверенные вами площадки и трассы. Связь с неизвестной цепью не определяется по фото."));
    rows->addRow(contacts);
    search = new QLineEdit(form);
    search->setPlaceholderText(QStringLiteral("Поиск площадки / трассы"));
    rows->addRow(search);
    return form;
}

// Collects the objects a VIA can touch on each layer of the stack and draws the fixed background.
// Outlines are brought into millimetres of the active layer, so objects of different layers lie
// over each other in one scene. Without an active layer only the contact list is filled.
void Dialog::State::fillContactsAndScene(const QPixmap &photo, const QTransform &photoTransform) {
    QTransform activeFromMaster;
    QTransform activeMillimeters;
    if (activeLayer) {
        // QTransform products apply the left factor first: shared coordinates go back to pixels of
        // the active layer, then to its millimetres.
        activeFromMaster =
            activeLayer->synchronizationTransform().inverted() * activeLayer->pixelToMillimeterTransform();
        activeMillimeters = activeLayer->pixelToMillimeterTransform();
    }
    QList<QTreeWidgetItem *> items;
    for (const ProjectImage *layer : std::as_const(stack)) {
        QList<CopperContact> found;
        collectCopperContacts(*layer, layers, links, &instances, found);
        // The full chain is layer millimetres, layer pixels, shared coordinates, active pixels,
        // active millimetres. It is used only when an active layer exists.
        const QTransform toActive =
            layer->pixelToMillimeterTransform().inverted() * layer->synchronizationTransform() * activeFromMaster;
        for (const CopperContact &contact : std::as_const(found)) {
            const QString key = layer->id() + QLatin1Char('/') + contact.key;
            if (activeLayer) {
                // Outlines of the active layer are already in its millimetres and skip the chain,
                // which would only add rounding.
                const QPainterPath outline =
                    layer == activeLayer ? contact.copperPath : toActive.map(contact.copperPath);
                // Outlines of the other layers are stored as well, though they are not drawn now:
                // showConflict() needs them to highlight an object on a layer that is not the
                // active one.
                contactPaths.insert(key, outline);
                if (layer == activeLayer) {
                    auto *item =
                        scene->addPath(outline, QPen(QColor(255, 150, 30), 0), QBrush(QColor(255, 150, 30, 55)));
                    item->setZValue(0.0);
                }
            }
            // VIAs keep their outline for the highlight but get no row, so contact with them
            // cannot be permitted by a check box.
            if (contact.key.startsWith(QLatin1String("via:")))
                continue;
            auto *item = new QTreeWidgetItem({layer->name() + QStringLiteral(" / ") + contact.label});
            item->setData(0, kKeyRole, key);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, Qt::Unchecked);
            items.append(item);
        }
    }
    contacts->addTopLevelItems(items);

    if (!activeLayer)
        return;
    if (!photo.isNull()) {
        QGraphicsPixmapItem *picture = scene->addPixmap(photo);
        // Photo pixels become layer pixels through photoTransform and then millimetres, the unit
        // of the scene.
        picture->setTransform(photoTransform * activeMillimeters);
        picture->setOpacity(0.6);
        // Below the contacts and copper areas at 0, and far below the overlay at 10.
        picture->setZValue(-1.0);
    }
    for (const CopperArea &area : activeLayer->copperAreas()) {
        const QPainterPath copperPath = copperAreaPath(area);
        if (!copperPath.isEmpty())
            scene->addPath(activeMillimeters.map(copperPath), Qt::NoPen, QBrush(QColor(200, 180, 40, 60)));
    }
    // The whole canvas of the layer stays reachable, also when only a few small objects lie on it.
    const QRectF canvas =
        activeMillimeters.mapRect(QRectF(0.0, 0.0, activeLayer->imageWidth(), activeLayer->imageHeight()));
    scene->setSceneRect(scene->items().isEmpty() ? canvas : canvas.united(scene->itemsBoundingRect()));
}

void Dialog::State::connectSignals() {
    // These values change the geometry of the field, so VIAs the user had clicked away come back.
    // The handlers for layer modes, net and contacts pass false and keep those exclusions.
    for (QDoubleSpinBox *box : {drill, copper, pitchX, pitchY, angle, margin, clearance, holeGap})
        QObject::connect(box, &QDoubleSpinBox::valueChanged, dialog, [this] { onParametersChanged(true); });
    QObject::connect(stagger, &QCheckBox::toggled, dialog, [this] { onParametersChanged(true); });
    // Restoring points needs no code of its own: clearing the exclusions is what the true argument
    // does.
    QObject::connect(restorePoints, &QPushButton::clicked, dialog, [this] { onParametersChanged(true); });
    for (QComboBox *mode : std::as_const(layerModes))
        QObject::connect(mode, &QComboBox::currentIndexChanged, dialog, [this] { onParametersChanged(false); });
    QObject::connect(net, &QLineEdit::textChanged, dialog, [this] { onParametersChanged(false); });
    QObject::connect(contacts, &QTreeWidget::itemChanged, dialog, [this] { onParametersChanged(false); });
    QObject::connect(regionKind, &QComboBox::currentIndexChanged, dialog, [this] {
        // Points taken for one kind of region have no meaning for another, so a half-drawn shape
        // is dropped.
        pendingPoints.clear();
        drawing = true;
        onParametersChanged(false);
    });
    QObject::connect(addRegion, &QPushButton::clicked, dialog, [this] {
        onParametersChanged(false);
        drawing = true;
        pendingPoints.clear();
        setStatus(QStringLiteral("Выберите область мышью."));
    });
    QObject::connect(clearRegions, &QPushButton::clicked, dialog, [this] {
        // Cleared before the call below, so the preview it schedules already works without
        // regions.
        parameters.regions.clear();
        pendingPoints.clear();
        drawing = true;
        onParametersChanged(true);
    });
    QObject::connect(fit, &QPushButton::clicked, dialog,
                     [this] { view->fitInView(scene->sceneRect(), Qt::KeepAspectRatio); });
    QObject::connect(search, &QLineEdit::textChanged, dialog, [this](const QString &text) { filterContacts(text); });
    QObject::connect(conflicts, &QTreeWidget::currentItemChanged, dialog,
                     [this](QTreeWidgetItem *current) { showConflict(current); });
    QObject::connect(permit, &QPushButton::clicked, dialog, [this] { permitSelectedContact(); });

    previewTimer = new QTimer(dialog);
    previewTimer->setObjectName(QStringLiteral("viaFieldPreviewTimer"));
    // Each start() begins the wait again, so a burst of changes gives one preview: edits at 0, 50
    // and 100 ms lead to a single redraw at about 220 ms.
    previewTimer->setSingleShot(true);
    previewTimer->setInterval(kPreviewDelayMilliseconds);
    QObject::connect(previewTimer, &QTimer::timeout, dialog, [this] { updatePreviewText(); });
    QObject::connect(&watcher, &QFutureWatcher<Plan>::finished, dialog, [this] { onCheckFinished(); });
}

// Translates the text as a whole and so suits fixed phrases. Texts with numbers or names filled in
// are translated as a template first and set on the label directly.
void Dialog::State::setStatus(const QString &text) {
    status->setText(Localization::interfaceText(text));
}

// Copies the form into the parameters. Regions, grid origin and excluded cells are not touched,
// since they come from the mouse and not from a widget.
void Dialog::State::readParameters() {
    parameters.pitchX = pitchX->value();
    parameters.pitchY = pitchY->value();
    parameters.angleDegrees = angle->value();
    parameters.margin = margin->value();
    parameters.drill = drill->value();
    parameters.copperClearance = clearance->value();
    // One box feeds both the clearance of the copper and that of the passage, so the two cannot
    // differ.
    parameters.stack.passage_clearance_mm = clearance->value();
    parameters.holeGap = holeGap->value();
    parameters.staggered = stagger->isChecked();
    parameters.stack.confirmed_net = net->text().trimmed();
    for (qsizetype i = 0; i < layerModes.size() && i < parameters.stack.layers.size(); ++i) {
        const int mode = layerModes.at(i)->currentData().toInt();
        ThroughViaStackLayer &entry = parameters.stack.layers[i];
        // With 0.6 mm of copper, mode 0 gives a contact of 0.6, mode 1 a passage of 0.0, and mode
        // 2 a contact of 0.6 that is isolated from planes.
        entry.mode = mode == 1 ? ThroughViaStackLayer::Passage : ThroughViaStackLayer::Contact;
        entry.copper_diameter_mm = mode == 1 ? 0.0 : copper->value();
        entry.isolate_from_planes = mode == 2;
    }
    // Built anew from the check boxes, so removing a check also takes the permission back. Rows
    // hidden by the search are read too.
    parameters.permittedContacts.clear();
    for (int i = 0; i < contacts->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = contacts->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked)
            parameters.permittedContacts.insert(item->data(0, kKeyRole).toString());
    }
}

// Common path for each change of a setting. Raising the counter outdates a check that is still
// running, and emptying the plan prevents an insertion that was checked with other values.
// clearExcluded also brings back the VIAs the user had removed.
void Dialog::State::onParametersChanged(bool clearExcluded) {
    ++requestCounter;
    plan = Plan();
    insertAfterCheck = false;
    // During a check the button stays disabled; onCheckFinished() enables it again.
    insertButton->setEnabled(!checking);
    highlight = QPainterPath();
    conflicts->clear();
    conflicts->hide();
    permit->hide();
    hint->hide();
    if (clearExcluded)
        parameters.excludedCells.clear();
    readParameters();
    previewTimer->start();
}

void Dialog::State::updatePreviewText() {
    // Only places the grid and checks nothing against the copper. The candidates go to the scene
    // and not into `plan`, so insert() still asks for a check.
    const GridResult grid = generateGrid(parameters);
    rebuildScene(grid.candidates);
    if (!grid.error.isEmpty())
        setStatus(grid.error);
    else
        status->setText(
            Localization::interfaceText(QStringLiteral("Предпросмотр: %1 VIA. «ОК — вставить» проверит и установит "
                                                       "поле. «Проверить» — только проверка."))
                .arg(grid.candidates.size()));
}

// Shape of the region being drawn, built from the clicked points and the hover point. `closed`
// matters only for polygons: the finished one joins its clicked points, the unfinished one runs on
// to the cursor. Without points the path is empty.
QPainterPath Dialog::State::regionShapePath(bool closed) const {
    QPainterPath path;
    if (pendingPoints.isEmpty())
        return path;
    const QPointF first = pendingPoints.first();
    switch (regionKind->currentIndex()) {
    case 0:
        // Normalized, because the second corner may lie left of or above the first.
        path.addRect(QRectF(first, hoverPoint).normalized());
        break;
    case 1: {
        // The first click is the centre and the second lies on the rim: (10, 10) and (13, 14) give
        // a radius of 5.
        const double radius = QLineF(first, hoverPoint).length();
        path.addEllipse(first, radius, radius);
        break;
    }
    default:
        path.moveTo(first);
        for (qsizetype i = 1; i < pendingPoints.size(); ++i)
            path.lineTo(pendingPoints.at(i));
        if (closed)
            path.closeSubpath();
        else
            path.lineTo(hoverPoint);
        break;
    }
    return path;
}

// Handles a click in the view. For a polygon, left adds a corner and right closes it; for the
// other kinds, the first left click starts, the second completes and right discards. Outside
// drawing, a left click removes the nearest VIA from the checked plan.
void Dialog::State::addRegionPoint(const QPointF &point, bool right) {
    if (drawing) {
        // The click itself becomes the second point, so the finished shape ends where the user
        // pressed even if no move event came before.
        hoverPoint = point;
        if (regionKind->currentIndex() == 2) {
            if (!right) {
                pendingPoints.append(point);
                rebuildScene({});
            } else if (pendingPoints.size() >= 3) {
                completeRegion();
            }
            return;
        }
        if (right) {
            pendingPoints.clear();
            rebuildScene({});
        } else if (pendingPoints.isEmpty()) {
            onParametersChanged(false);
            pendingPoints.append(point);
            rebuildScene({});
        } else {
            completeRegion();
        }
        return;
    }
    if (right)
        return;
    // m11 is the horizontal scale in screen pixels per millimetre: at 40 pixels per millimetre the
    // reach is 8 / 40 = 0.2 mm. The strict comparison below then finds the nearest centre within
    // that distance.
    const double reach = kPickScreenPixels / view->transform().m11();
    double nearest = reach;
    QString key;
    for (const Candidate &candidate : std::as_const(plan.candidates)) {
        const double distance = QLineF(candidate.position, point).length();
        if (distance < nearest) {
            nearest = distance;
            key = candidate.key;
        }
    }
    if (key.isEmpty())
        return;
    parameters.excludedCells.insert(key);
    // Comes before check(), which records the counter. In the reverse order the new check would
    // count as outdated as soon as it ended.
    onParametersChanged(false);
    check(false);
}

void Dialog::State::completeRegion() {
    // Read before the points are cleared, since the shape is built from them.
    const QPainterPath path = regionShapePath(true);
    pendingPoints.clear();
    const QRectF bounds = path.boundingRect();
    // Drops a shape without real width or height, such as two clicks on the same spot, and leaves
    // drawing switched on for another try.
    if (bounds.width() < kSmallestRegionMillimeters || bounds.height() < kSmallestRegionMillimeters) {
        rebuildScene({});
        return;
    }
    if (!multi->isChecked())
        parameters.regions.clear();
    // The first region fixes the grid origin, and regions added later in multi mode share it, so
    // their VIAs lie on one common grid.
    if (parameters.regions.isEmpty()) {
        // Keeps the first copper disc inside the border by the margin: 0.15 + 0.5 * 0.6 = 0.45 mm,
        // so a region starting at 10 gets its origin at 10.450001. The tiny extra keeps rounding
        // from pushing that VIA over the limit.
        const double inset = margin->value() + 0.5 * copper->value() + 0.000001;
        parameters.originX = bounds.left() + inset;
        parameters.originY = bounds.top() + inset;
        // The exclusions were made on the former grid and would hit other places after the origin
        // moves.
        parameters.excludedCells.clear();
    }
    parameters.regions.append(path);
    onParametersChanged(false);
    // In multi mode the next click starts another region; otherwise clicks now pick VIAs of a
    // checked plan.
    drawing = multi->isChecked();
}

void Dialog::State::hover(const QPointF &point) {
    if (!drawing || pendingPoints.isEmpty())
        return;
    hoverPoint = point;
    rebuildScene({});
}

// Draws the changing part of the scene again: regions, the shape in progress, the highlight and
// the given candidates. An empty list hides the VIAs, which the drawing code uses while a shape is
// open.
void Dialog::State::rebuildScene(const QList<Candidate> &candidates) {
    for (QGraphicsItem *item : std::as_const(overlay)) {
        // removeItem() hands ownership back to the caller, so the delete after it is needed.
        scene->removeItem(item);
        delete item;
    }
    overlay.clear();
    const auto add = [this](QGraphicsItem *item) {
        item->setZValue(kOverlayZ);
        overlay.append(item);
    };
    const QPen regionPen(QColor(0, 230, 255), 2);
    QPen cosmeticRegionPen = regionPen;
    cosmeticRegionPen.setCosmetic(true);
    for (const QPainterPath &region : std::as_const(parameters.regions))
        add(scene->addPath(region, cosmeticRegionPen, QBrush(QColor(0, 190, 220, 25))));
    if (!pendingPoints.isEmpty())
        add(scene->addPath(regionShapePath(false), cosmeticRegionPen, Qt::NoBrush));
    if (!highlight.isEmpty()) {
        QPen pen(QColor(255, 70, 225), 3);
        pen.setCosmetic(true);
        add(scene->addPath(highlight, pen, QBrush(QColor(255, 70, 225, 65))));
    }
    // Sizes come from the boxes and not from the candidates. They fit a checked plan as well,
    // because changing either box empties that plan.
    const double copperRadius = copper->value() / 2.0;
    const double holeRadius = drill->value() / 2.0;
    QPen acceptedPen(QColor(30, 240, 90), 0);
    QPen refusedPen(QColor(255, 65, 65), 0);
    for (const Candidate &candidate : candidates) {
        const bool refused = !candidate.conflict.isEmpty();
        QGraphicsEllipseItem *disc = scene->addEllipse(
            QRectF(candidate.position.x() - copperRadius, candidate.position.y() - copperRadius, 2 * copperRadius,
                   2 * copperRadius),
            refused ? refusedPen : acceptedPen, QBrush(refused ? QColor(255, 65, 65, 170) : QColor(30, 240, 90, 120)));
        if (refused)
            disc->setToolTip(plainToolTip(candidate.key + QLatin1Char('\n') + candidate.conflict));
        add(disc);
        // All overlay items have the same z value, so the order of insertion decides: the hole has
        // to be added after its disc to be seen on top of it.
        add(scene->addEllipse(QRectF(candidate.position.x() - holeRadius, candidate.position.y() - holeRadius,
                                     2 * holeRadius, 2 * holeRadius),
                              Qt::NoPen, QBrush(QColor(20, 24, 27))));
    }
}

// Starts a check on the worker thread, at most one at a time. `insert` tells whether a ready
// result should close the dialog. An unfinished region stops it with a message, because the check
// would not include that shape.
void Dialog::State::check(bool insert) {
    if (checking)
        return;
    if (!pendingPoints.isEmpty()) {
        setStatus(QStringLiteral("Завершите область: второй клик для прямоугольника/круга, ПКМ для многоугольника."));
        return;
    }
    insertAfterCheck = insert;
    readParameters();
    // A preview still waiting would replace the status and the checked VIAs with unchecked ones.
    previewTimer->stop();
    insertButton->setEnabled(false);
    checkButton->setEnabled(false);
    drawing = false;
    pendingPoints.clear();
    // Taken together with the parameters that go to the worker, so the two describe the same
    // state.
    checkedRequest = requestCounter;
    setStatus(QStringLiteral("Проверка геометрии на всех слоях…"));
    checking = true;
    // The check reads bounds of copper area paths while the GUI thread paints the same areas: the worker's
    // copy gets paths of its own, since a path caches what it computes inside the data its copies share.
    QList<ProjectImage> separate = layers;
    separateCopperAreaPaths(separate);
    // The task holds all its input by value. The form can therefore be edited during the check,
    // and the dialog can even be closed, without the worker reading data that changes or
    // disappears.
    watcher.setFuture(QtConcurrent::run(
        workerPool(), [planner = planner, layers = std::move(separate), links = links, instances = instances,
                       parameters = parameters] { return runCheck(planner, layers, links, instances, parameters); }));
}

void Dialog::State::onCheckFinished() {
    checking = false;
    checkButton->setEnabled(true);
    insertButton->setEnabled(true);
    // If a check began at counter 7 and a box was changed since, the counter is now 8. The result
    // describes old settings, so it is not stored and the user is asked to check again.
    if (requestCounter != checkedRequest) {
        setStatus(QStringLiteral("Параметры изменились. Повторите проверку."));
        insertAfterCheck = false;
        return;
    }
    plan = watcher.result();
    showPlanResult();
    setPlanStatus();
    // Evaluated before the flag is reset. The flag is cleared in either case, so a later plain
    // check cannot close the dialog.
    const bool acceptNow = insertAfterCheck && plan.isReady();
    insertAfterCheck = false;
    if (acceptNow)
        dialog->accept();
}

// Shows the outcome in the interface language. Numbers, layer names and object keys are filled in
// after the translation, so that they remain as they are.
void Dialog::State::setPlanStatus() {
    if (plan.isReady()) {
        status->setText(
            Localization::interfaceText(
                QStringLiteral("Готово: %1 физических VIA. Одна операция Undo. Заливки пересчитаются после вставки; "
                               "неизвестная цепь не соединяется автоматически.\nПроверка здесь не заменяет DRC перед "
                               "Gerber."))
                .arg(plan.candidates.size()));
        return;
    }
    // The conflict summary holds a layer name and an object key: its template is translated, not the whole text.
    const auto isRefused = [](const Candidate &candidate) { return !candidate.conflict.isEmpty(); };
    const auto first = std::find_if(plan.candidates.cbegin(), plan.candidates.cend(), isRefused);
    if (first != plan.candidates.cend()) {
        const QString count =
            QString::number(std::count_if(plan.candidates.cbegin(), plan.candidates.cend(), isRefused));
        const QString summary = QString::fromUtf8(kConflictSummary);
        // Rebuilds the summary from the number of refused VIAs and the first conflict. Only if
        // this equals the plan's error is the template translated by itself; other errors go
        // through setStatus() as whole phrases.
        if (plan.error == summary.arg(count, first->conflict)) {
            status->setText(Localization::interfaceText(summary).arg(count, first->conflict));
            return;
        }
    }
    setStatus(plan.error);
}

// Turns the refused candidates into rows, one per object that was hit, and selects the first row.
// The scene is redrawn once in either case: through showConflict() when there are rows, directly
// when there are none.
void Dialog::State::showPlanResult() {
    {
        // Blocked so that no change of the current row reaches showConflict() while the list is
        // being emptied.
        const QSignalBlocker blocker(conflicts);
        conflicts->clear();
    }
    highlight = QPainterPath();
    QHash<QString, QTreeWidgetItem *> items;
    QList<QTreeWidgetItem *> ordered;
    for (const Candidate &candidate : std::as_const(plan.candidates)) {
        // A candidate may be refused without naming an object. It gets no row here, but
        // rebuildScene() still paints it red if it has a conflict text.
        if (candidate.conflictObjectKey.isEmpty())
            continue;
        const QString key = candidate.conflictLayerId + QLatin1Char('/') + candidate.conflictObjectKey;
        // A reference into the hash: a new key starts as null and is filled below. Nothing else is
        // inserted before the reference goes out of scope, so it stays valid.
        QTreeWidgetItem *&item = items[key];
        if (!item) {
            item = new QTreeWidgetItem(
                {layerName(layers, candidate.conflictLayerId), candidate.conflictObjectKey, QStringLiteral("0")});
            item->setToolTip(1, plainToolTip(candidate.conflictObjectKey));
            item->setData(0, kKeyRole, key);
            item->setData(0, kPermissibleRole, candidate.permissible);
            ordered.append(item);
        }
        // The row starts at 0 and counts one for each candidate, so five VIAs on the same pad give
        // one row with 5.
        item->setText(2, QString::number(item->text(2).toInt() + 1));
    }
    {
        const QSignalBlocker blocker(conflicts);
        conflicts->addTopLevelItems(ordered);
    }
    const bool any = !ordered.isEmpty();
    conflicts->setVisible(any);
    permit->setVisible(any);
    hint->setVisible(any);
    if (any)
        conflicts->setCurrentItem(ordered.first());
    else
        rebuildScene(plan.candidates);
}

// Highlights the object of the selected row, zooms to the VIAs that hit it and finds its check box
// in the contact list. A null item, as after clearing the list, leaves nothing highlighted and the
// permit button disabled.
void Dialog::State::showConflict(QTreeWidgetItem *item) {
    highlight = QPainterPath();
    permit->setEnabled(false);
    if (!item)
        return;
    const QString key = item->data(0, kKeyRole).toString();
    // An unknown key gives an empty path, and rebuildScene() then draws no highlight.
    highlight = contactPaths.value(key);
    permit->setEnabled(item->data(0, kPermissibleRole).toBool());
    hint->setText(Localization::interfaceText(QStringLiteral("Розовым: %1 / %2. Контур совмещён с текущим слоем; фото "
                                                             "под ним не переключается."))
                      .arg(item->text(0), item->text(1)));
    QPainterPath focus;
    for (const Candidate &candidate : std::as_const(plan.candidates)) {
        if (candidate.conflictLayerId + QLatin1Char('/') + candidate.conflictObjectKey == key)
            focus.addPath(circlePath(candidate.position, kFocusRadiusMillimeters));
    }
    rebuildScene(plan.candidates);
    // Circles of 1 mm plus 1 mm on each side give the view some surroundings: a single VIA at (20,
    // 30) shows at least 18 to 22 by 28 to 32.
    if (!focus.isEmpty())
        view->fitInView(focus.boundingRect().adjusted(-1.0, -1.0, 1.0, 1.0), Qt::KeepAspectRatio);
    for (int i = 0; i < contacts->topLevelItemCount(); ++i) {
        QTreeWidgetItem *contact = contacts->topLevelItem(i);
        if (contact->data(0, kKeyRole).toString() == key) {
            // The search may have hidden this row; it is shown again so that the user sees which
            // permission is meant.
            contact->setHidden(false);
            contacts->setCurrentItem(contact);
            contacts->scrollToItem(contact);
            break;
        }
    }
}

void Dialog::State::permitSelectedContact() {
    QTreeWidgetItem *current = conflicts->currentItem();
    if (!current || !current->data(0, kPermissibleRole).toBool() || checking)
        return;
    // Copied first, because checking the box below leads through itemChanged to
    // onParametersChanged(), which clears the conflict list and deletes `current`.
    const QString key = current->data(0, kKeyRole).toString();
    for (int i = 0; i < contacts->topLevelItemCount(); ++i) {
        QTreeWidgetItem *contact = contacts->topLevelItem(i);
        if (contact->data(0, kKeyRole).toString() == key) {
            // The signal of this change has already updated the parameters and the counter when
            // check() starts on the next line.
            contact->setCheckState(0, Qt::Checked);
            check(false);
            return;
        }
    }
}

// Closes at once if the plan is ready and no shape is open. Otherwise a check runs first, and
// onCheckFinished() closes the dialog if it succeeds, so one press is enough.
void Dialog::State::insert() {
    if (checking)
        return;
    if (plan.isReady() && pendingPoints.isEmpty())
        dialog->accept();
    else
        check(true);
}

// Only changes what is visible. A hidden row keeps its check mark and its permission, and an empty
// search shows all rows again.
void Dialog::State::filterContacts(const QString &text) {
    for (int i = 0; i < contacts->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = contacts->topLevelItem(i);
        item->setHidden(!text.isEmpty() && !item->text(0).contains(text, Qt::CaseInsensitive));
    }
}

} // namespace ViaField
