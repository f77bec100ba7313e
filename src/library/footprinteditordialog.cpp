/*
 * Lets the user edit a surface-mount footprint and save it to the library. The pad table holds the
 * working copy even while hidden; the side panel writes into its cells, and their signals call
 * refreshFromEditor, which rebuilds a definition from the widgets, validates it and redraws the
 * preview. Pad ids tie together table rows, the pad choice and the scene items. m_updating
 * silences refreshes while rows are filled or removed. Saving runs on a worker with the controls
 * locked, and finishSave takes over its result.
 */
#include "footprinteditordialog.h"

#include "builtinfootprints.h"
#include "catalogfile.h"
#include "footprintpadgeometry.h"
#include "objectidentity.h"
#include "phrasepairs.h"
#include "workerguard.h"
#include "workerpool.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace FootprintGenerator {

namespace {

using ComponentLibrary::FootprintDefinition;
using ComponentLibrary::FootprintPad;
using ComponentLibrary::PadShape;

// Scene units per millimetre of the preview.
constexpr double kSceneScale = 50.0;

// Columns from FirstValueColumn on hold spin boxes in the order of kPadValueRanges, so entry k
// belongs to column k + 2: entry 0 is X in column 2, entry 5 the radius in column 7. A new column
// has to be added to both, and to padValue and footprintFromEditor.
enum PadColumn { NumberColumn = 0, ShapeColumn = 1, FirstValueColumn = 2, RadiusColumn = 7, ColumnCount = 8 };

// Label and limits of one pad value. The side panel uses all three fields; the table cells take
// only the limits, so both places clamp a value alike.
struct ValueRange {
    const char *label;
    double minimum;
    double maximum;
};

// The pad values in column order from X on; the angle's lower bound is the coordinates' one, not -360.
constexpr ValueRange kPadValueRanges[] = {
    {"X, mm", -1000.0, 1000.0},    {"Y, mm", -1000.0, 1000.0}, {"Ширина, мм", 0.001, 1000.0},
    {"Высота, мм", 0.001, 1000.0}, {"Угол °", -1000.0, 360.0}, {"Радиус %", 0.0, 50.0},
};

// The position of a name is the number stored with its combo box entry and later cast to PadShape,
// so the order must follow the enumeration's values.
const char *const kShapeNames[] = {"Прямоугольник", "Скруглённый", "Круг", "Овал"};

// Callers read the shape from the entry's data, not from its text, so a translated name does not
// change what is stored.
QComboBox *createShapeBox(QWidget *parent) {
    auto *box = new QComboBox(parent);
    for (int shape = 0; shape < 4; ++shape)
        box->addItem(Localization::interfaceText(QString::fromUtf8(kShapeNames[shape])), shape);
    return box;
}

// A shape without an entry leaves the current choice as it is.
void selectShape(QComboBox *box, PadShape shape) {
    const int index = box->findData(int(shape));
    if (index >= 0)
        box->setCurrentIndex(index);
}

// The stored ratio is shown in percent: 0.25 appears as 25, and footprintFromEditor divides by 100
// again. The default branch serves the radius column.
double padValue(const FootprintPad &pad, int column) {
    switch (column) {
    case 2:
        return pad.center_mm.x();
    case 3:
        return pad.center_mm.y();
    case 4:
        return pad.size_mm.width();
    case 5:
        return pad.size_mm.height();
    case 6:
        return pad.rotation_degrees;
    default:
        return pad.roundrect_radius_ratio * 100.0;
    }
}

// Decides which catalog footprints the editor offers: surface mount, not too many pads and no
// drilled pad. The dialog writes a drill of 0 for each pad, so a drilled footprint would lose its
// holes here. One without pads passes.
bool isTemplateCandidate(const FootprintDefinition &footprint) {
    if (footprint.mount_technology != ComponentLibrary::MountTechnology::SURFACE_MOUNT ||
        footprint.pads.size() > ComponentLibrary::kMaximumGeneratedFootprintPads)
        return false;
    for (const FootprintPad &pad : footprint.pads) {
        // Written as a negated equality so that a NaN diameter is rejected as well.
        if (!(pad.drill_diameter_mm == 0.0))
            return false;
    }
    return true;
}

// The version tells apart entries that share a display name, as several versions of one footprint
// do.
QString templateText(const FootprintDefinition &footprint) {
    return footprint.display_name + QStringLiteral("  [") + footprint.version + QLatin1Char(']');
}

const QString kPreviewStatus =
    QStringLiteral("Предпросмотр. Перед производством проверьте размеры, зазоры и соответствие корпусу.");

} // namespace

// Makes the spin boxes of the table, the panel and the body size, so that they share one
// precision. A value outside the range is clamped and one with more than four decimals is rounded,
// which also applies to footprints being loaded.
QDoubleSpinBox *createValueSpinBox(QWidget *parent, double value, double minimum, double maximum) {
    auto *box = new QDoubleSpinBox(parent);
    // Must come before the range: with the default two decimals a minimum of 0.001 would be
    // rounded to 0.
    box->setDecimals(4);
    box->setRange(minimum, maximum);
    box->setSingleStep(0.05);
    box->setValue(value);
    // valueChanged then waits until typing ends, so a half-typed number does not trigger
    // validation and a redraw.
    box->setKeyboardTracking(false);
    return box;
}

// Draws the icon in code: a chip body, three contacts on either side and a plus sign. It needs a
// running GUI application, because it paints on a QPixmap.
QIcon editorIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(QStringLiteral("#57d8cb")), 2));
    painter.setBrush(QColor(QStringLiteral("#233944")));
    painter.drawRoundedRect(QRectF(9, 6, 14, 20), 2, 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(QStringLiteral("#ffd568")));
    // The contacts are 7 wide and reach one unit into the body: the left ones span 3 to 10, and
    // the body starts at 9.
    for (int x : {3, 22}) {
        for (int y : {8, 14, 20})
            painter.drawRect(QRectF(x, y, 7, 4));
    }
    painter.setPen(QPen(Qt::white, 2));
    painter.drawLine(QPointF(13, 16), QPointF(19, 16));
    painter.drawLine(QPointF(16, 13), QPointF(16, 19));
    // Painting has to end before the pixmap is handed to the icon.
    painter.end();
    return QIcon(pixmap);
}

EditorDialog::EditorDialog(const QString &libraryRoot, const ComponentLibrary::ComponentCatalog &catalog,
                           QWidget *parent)
    : QDialog(parent), m_libraryRoot(libraryRoot) {
    setObjectName(QStringLiteral("footprintEditorDialog"));
    setWindowTitle(QStringLiteral("Генератор / редактор футпринтов — SMD"));
    resize(1080, 650);

    // Filled before buildWidgets, which makes one template entry per element; from then on an
    // index in m_templateBox is also an index in m_templates.
    m_templates = ComponentLibrary::builtinFootprints();
    for (const FootprintDefinition &footprint : catalog.footprints) {
        if (isTemplateCandidate(footprint))
            m_templates.append(footprint);
    }
    // The widgets must exist before wireWidgets, which looks several of them up by object name,
    // and the signals must be connected before the first footprint is loaded.
    buildWidgets();
    wireWidgets();
    loadFootprint(ComponentLibrary::chip0603Footprint());
}

EditorDialog::~EditorDialog() {
    // A running save finishes writing the library; its result has nowhere to go any more.
    m_saveWatcher.disconnect(this);
    // Blocks until the worker is done. The worker holds its own copies of the root and the
    // footprint and does not use the dialog's members.
    m_saveWatcher.waitForFinished();
}

// Creates and lays out the controls without connecting their signals, so the initial values set
// here cause no refresh. Object names matter: wireWidgets finds the buttons that have no member by
// them, and a renamed one would no longer be found.
void EditorDialog::buildWidgets() {
    auto *layout = new QVBoxLayout(this);

    auto *info = new QLabel(QStringLiteral("Все размеры в мм. X вправо, Y вниз — как на плате и в предпросмотре "
                                           "библиотеки; положительный угол поворачивает площадку по часовой "
                                           "стрелке. Начало координат — центр футпринта.\nСохранение создаёт новую "
                                           "версию в библиотеке; размещённые на плате экземпляры не меняются."),
                            this);
    info->setObjectName(QStringLiteral("footprintEditorInfo"));
    info->setWordWrap(true);
    layout->addWidget(info);

    auto *templateRow = new QHBoxLayout;
    m_templateBox = new QComboBox(this);
    m_templateBox->setObjectName(QStringLiteral("footprintTemplates"));
    for (const FootprintDefinition &footprint : std::as_const(m_templates))
        m_templateBox->addItem(templateText(footprint));
    templateRow->addWidget(m_templateBox, 1);
    auto *loadButton = new QPushButton(QStringLiteral("Открыть шаблон / версию"), this);
    loadButton->setObjectName(QStringLiteral("loadFootprintTemplate"));
    templateRow->addWidget(loadButton);
    layout->addLayout(templateRow);

    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("Имя:"), this));
    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setObjectName(QStringLiteral("footprintName"));
    nameRow->addWidget(m_nameEdit, 2);
    nameRow->addWidget(new QLabel(QStringLiteral("Корпус:"), this));
    m_packageEdit = new QLineEdit(this);
    m_packageEdit->setObjectName(QStringLiteral("footprintPackage"));
    nameRow->addWidget(m_packageEdit, 1);
    nameRow->addWidget(new QLabel(QStringLiteral("Габарит X × Y:"), this));
    m_bodyX = createValueSpinBox(this, 1.6, 0.001, 1000.0);
    m_bodyX->setObjectName(QStringLiteral("footprintBodyX"));
    m_bodyY = createValueSpinBox(this, 0.8, 0.001, 1000.0);
    m_bodyY->setObjectName(QStringLiteral("footprintBodyY"));
    nameRow->addWidget(m_bodyX);
    nameRow->addWidget(m_bodyY);
    layout->addLayout(nameRow);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    auto *panel = new QWidget(splitter);
    panel->setObjectName(QStringLiteral("footprintPadPanel"));
    panel->setMinimumWidth(255);
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 8, 0);
    panelLayout->addWidget(new QLabel(QStringLiteral("Выбранная площадка"), panel));
    m_padChoice = new QComboBox(panel);
    m_padChoice->setObjectName(QStringLiteral("footprintPadChoice"));
    panelLayout->addWidget(m_padChoice);
    auto *form = new QFormLayout;
    m_padNumber = new QLineEdit(panel);
    m_padNumber->setObjectName(QStringLiteral("selectedPadNumber"));
    form->addRow(QStringLiteral("Номер"), m_padNumber);
    m_padShape = createShapeBox(panel);
    m_padShape->setObjectName(QStringLiteral("selectedPadShape"));
    form->addRow(QStringLiteral("Форма"), m_padShape);
    // Box k edits table column k + 2, and its object name carries the column: selectedPadValue2
    // for X up to selectedPadValue7 for the radius.
    for (int k = 0; k < 6; ++k) {
        const ValueRange &range = kPadValueRanges[k];
        QDoubleSpinBox *box = createValueSpinBox(panel, 0.0, range.minimum, range.maximum);
        box->setObjectName(QStringLiteral("selectedPadValue%1").arg(k + FirstValueColumn));
        form->addRow(QString::fromUtf8(range.label), box);
        m_padValues.append(box);
    }
    panelLayout->addLayout(form);
    panelLayout->addStretch();

    m_scene = new QGraphicsScene(this);
    m_view = new QGraphicsView(m_scene, splitter);
    m_view->setObjectName(QStringLiteral("footprintPreview"));
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setBackgroundBrush(QColor(QStringLiteral("#142029")));
    m_view->setToolTip(QStringLiteral("Клик — выбрать площадку; колесо — масштаб; перетащить фон — переместить вид."));
    m_view->setMinimumSize(360, 280);
    m_view->setDragMode(QGraphicsView::ScrollHandDrag);
    m_view->setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    m_view->setResizeAnchor(QGraphicsView::AnchorViewCenter);
    // Hiding the bars does not stop dragging, which still moves them within the scene rectangle;
    // refreshFromEditor keeps that rectangle larger than the drawing.
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Wheel and mouse events reach the viewport, not the view itself, so the filter has to sit
    // there.
    m_view->viewport()->installEventFilter(this);

    splitter->addWidget(panel);
    splitter->addWidget(m_view);
    splitter->setChildrenCollapsible(false);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({270, 790});
    layout->addWidget(splitter, 1);

    auto *toolRow = new QHBoxLayout;
    auto *advanced = new QToolButton(this);
    advanced->setObjectName(QStringLiteral("footprintAdvanced"));
    advanced->setText(QStringLiteral("Дополнительно — таблица площадок"));
    advanced->setCheckable(true);
    advanced->setChecked(false);
    advanced->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    advanced->setArrowType(Qt::RightArrow);
    toolRow->addWidget(advanced);
    toolRow->addStretch();
    auto *fitButton = new QPushButton(QStringLiteral("Вписать и центрировать"), this);
    fitButton->setObjectName(QStringLiteral("fitFootprintPreview"));
    toolRow->addWidget(fitButton);
    layout->addLayout(toolRow);

    m_padTable = new QTableWidget(0, ColumnCount, this);
    m_padTable->setObjectName(QStringLiteral("footprintPads"));
    QStringList headers;
    for (const char *header : {"Номер", "Форма", "X", "Y", "Ширина", "Высота", "Угол °", "Радиус %"})
        headers << Localization::interfaceText(QString::fromUtf8(header));
    m_padTable->setHorizontalHeaderLabels(headers);
    const int widths[ColumnCount] = {85, 145, 85, 85, 85, 85, 85, 85};
    for (int column = 0; column < ColumnCount; ++column)
        m_padTable->setColumnWidth(column, widths[column]);
    m_padTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_padTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_padTable->setMaximumHeight(180);
    // Hidden at first but still in use: the table stores the pads, and the panel edits them
    // through it.
    m_padTable->setVisible(false);
    layout->addWidget(m_padTable);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("footprintEditorStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_status);

    auto *buttonRow = new QHBoxLayout;
    auto *addButton = new QPushButton(QStringLiteral("+ Площадка"), this);
    addButton->setObjectName(QStringLiteral("addFootprintPad"));
    auto *removeButton = new QPushButton(QStringLiteral("Удалить выбранную"), this);
    removeButton->setObjectName(QStringLiteral("removeFootprintPad"));
    m_saveCopy = new QPushButton(QStringLiteral("Сохранить как…"), this);
    m_saveCopy->setObjectName(QStringLiteral("saveFootprintCopy"));
    m_saveCopy->setToolTip(QStringLiteral("Задать имя и сохранить отдельный футпринт, не изменяя исходный"));
    m_saveVersion = new QPushButton(QStringLiteral("Сохранить версию"), this);
    m_saveVersion->setObjectName(QStringLiteral("saveFootprint"));
    m_saveVersion->setToolTip(QStringLiteral("Добавить версию текущего футпринта; предыдущие версии сохраняются"));
    auto *closeButton = new QPushButton(QStringLiteral("Закрыть"), this);
    closeButton->setObjectName(QStringLiteral("closeFootprintEditor"));
    buttonRow->addWidget(addButton);
    buttonRow->addWidget(removeButton);
    buttonRow->addStretch();
    buttonRow->addWidget(m_saveCopy);
    buttonRow->addWidget(m_saveVersion);
    buttonRow->addWidget(closeButton);
    layout->addLayout(buttonRow);

    // Locking the panel also locks the controls inside it. The preview, its fit button and the
    // table toggle are left out, so the drawing can still be looked at during a save.
    m_lockedWhileSaving = {m_templateBox, loadButton, m_nameEdit,   m_packageEdit, m_bodyX,       m_bodyY,    panel,
                           m_padTable,    addButton,  removeButton, m_saveCopy,    m_saveVersion, closeButton};
}

// Connects the controls. Edits in the panel go to the table, and the table's signals lead to
// refreshFromEditor; the way back, from table to panel, runs in updateSelectedPadPanel with
// signals blocked, which keeps the two from answering each other endlessly.
void EditorDialog::wireWidgets() {
    for (int k = 0; k < m_padValues.size(); ++k) {
        connect(m_padValues[k], &QDoubleSpinBox::valueChanged, this, [this, k](double value) {
            const int row = selectedPadRow();
            if (row < 0)
                return;
            // Writing the cell is enough: its own valueChanged starts the refresh, and an equal
            // value emits nothing.
            if (auto *box = qobject_cast<QDoubleSpinBox *>(m_padTable->cellWidget(row, k + FirstValueColumn)))
                box->setValue(value);
        });
    }
    auto *advanced = findChild<QToolButton *>(QStringLiteral("footprintAdvanced"));
    connect(advanced, &QToolButton::toggled, this, [this, advanced](bool checked) {
        advanced->setArrowType(checked ? Qt::DownArrow : Qt::RightArrow);
        m_padTable->setVisible(checked);
    });
    connect(findChild<QPushButton *>(QStringLiteral("fitFootprintPreview")), &QPushButton::clicked, this,
            [this] { fitPreview(); });
    connect(m_padChoice, &QComboBox::currentIndexChanged, this, [this] {
        const int row = selectedPadRow();
        if (row >= 0)
            m_padTable->setCurrentCell(row, NumberColumn);
        // Called here as well because the table emits no currentCellChanged when that cell is
        // already current.
        updateSelectedPadPanel();
    });
    connect(m_padTable, &QTableWidget::currentCellChanged, this, [this](int row) {
        // While rows are being inserted or removed, the pad choice still lists the former pads, so
        // a change of the current cell is ignored until the refresh that follows.
        if (m_updating || row < 0 || row >= m_padTable->rowCount())
            return;
        if (const QTableWidgetItem *item = m_padTable->item(row, NumberColumn)) {
            // Without the blocker, the choice would send the table back to the number column while
            // the user is moving through another one.
            const QSignalBlocker blocker(m_padChoice);
            const int index = m_padChoice->findData(item->data(Qt::UserRole));
            if (index >= 0)
                m_padChoice->setCurrentIndex(index);
        }
        updateSelectedPadPanel();
    });
    // textEdited reports typing but not setText, so filling the field from the table does not come
    // back here.
    connect(m_padNumber, &QLineEdit::textEdited, this, [this](const QString &text) {
        const int row = selectedPadRow();
        // The item needs no null check: selectedPadRow returns a row only after finding the id in
        // its number item.
        if (row >= 0)
            m_padTable->item(row, NumberColumn)->setText(text);
    });
    connect(m_padShape, &QComboBox::currentIndexChanged, this, [this] {
        const int row = selectedPadRow();
        if (row < 0)
            return;
        if (auto *box = qobject_cast<QComboBox *>(m_padTable->cellWidget(row, ShapeColumn)))
            selectShape(box, PadShape(m_padShape->currentData().toInt()));
    });
    connect(findChild<QPushButton *>(QStringLiteral("loadFootprintTemplate")), &QPushButton::clicked, this,
            [this] { openSelectedTemplate(); });
    connect(findChild<QPushButton *>(QStringLiteral("addFootprintPad")), &QPushButton::clicked, this,
            [this] { addPad(); });
    connect(findChild<QPushButton *>(QStringLiteral("removeFootprintPad")), &QPushButton::clicked, this,
            [this] { removeSelectedPad(); });
    // In practice this reports the pad number, as the other columns hold cell widgets with
    // connections of their own, made in appendPadRow.
    connect(m_padTable, &QTableWidget::itemChanged, this, [this] { refreshFromEditor(true); });
    // Name and package do not appear in the drawing, so they are validated without a redraw; the
    // body size below changes the outline and needs one.
    connect(m_nameEdit, &QLineEdit::textChanged, this, [this] { refreshFromEditor(false); });
    connect(m_packageEdit, &QLineEdit::textChanged, this, [this] { refreshFromEditor(false); });
    connect(m_bodyX, &QDoubleSpinBox::valueChanged, this, [this] { refreshFromEditor(true); });
    connect(m_bodyY, &QDoubleSpinBox::valueChanged, this, [this] { refreshFromEditor(true); });
    connect(m_saveVersion, &QPushButton::clicked, this, [this] { saveFootprint(false); });
    connect(m_saveCopy, &QPushButton::clicked, this, [this] { saveFootprint(true); });
    connect(findChild<QPushButton *>(QStringLiteral("closeFootprintEditor")), &QPushButton::clicked, this,
            [this] { reject(); });
    connect(&m_saveWatcher, &QFutureWatcher<SaveOutcome>::finished, this, [this] { finishSave(); });
}

// Adds one table row for a pad. Callers set m_updating first, because the table emits signals
// while the row still lacks its cell widgets, and a refresh at that moment would read the absent
// values as 0.
void EditorDialog::appendPadRow(const FootprintPad &pad) {
    const int row = m_padTable->rowCount();
    m_padTable->insertRow(row);
    auto *number = new QTableWidgetItem(pad.pin_number);
    // The id travels with the item and identifies the pad. The visible number cannot do so, since
    // the user may change it or give it to two pads.
    number->setData(Qt::UserRole, pad.id);
    m_padTable->setItem(row, NumberColumn, number);

    QComboBox *shape = createShapeBox(m_padTable);
    selectShape(shape, pad.shape);
    m_padTable->setCellWidget(row, ShapeColumn, shape);

    QDoubleSpinBox *radius = nullptr;
    for (int column = FirstValueColumn; column < ColumnCount; ++column) {
        const ValueRange &range = kPadValueRanges[column - FirstValueColumn];
        QDoubleSpinBox *box = createValueSpinBox(m_padTable, padValue(pad, column), range.minimum, range.maximum);
        m_padTable->setCellWidget(row, column, box);
        // Connected after the box has received its value, so creating a row does not count as an
        // edit.
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] { refreshFromEditor(true); });
        // After the loop this points to the last box, which is the radius because RadiusColumn is
        // the last column.
        radius = box;
    }
    radius->setToolTip(
        QStringLiteral("Радиус в процентах от меньшей стороны; только для скруглённого прямоугольника."));
    radius->setEnabled(pad.shape == PadShape::ROUNDED_RECTANGLE);
    // Capturing both boxes is possible because they share a row: the table owns them and deletes
    // them together.
    connect(shape, &QComboBox::currentIndexChanged, this, [this, shape, radius] {
        radius->setEnabled(PadShape(shape->currentData().toInt()) == PadShape::ROUNDED_RECTANGLE);
        refreshFromEditor(true);
    });
}

// Builds the definition that the widgets currently describe, without changing the dialog. It
// starts from a copy of m_currentFootprint, so the id, the version and whatever has no control
// here are carried over; the pads are rebuilt from the table in row order.
FootprintDefinition EditorDialog::footprintFromEditor() const {
    FootprintDefinition footprint = m_currentFootprint;
    footprint.display_name = m_nameEdit->text().trimmed();
    footprint.package_name = m_packageEdit->text().trimmed();
    footprint.body_size_mm = QSizeF(m_bodyX->value(), m_bodyY->value());
    footprint.pads.clear();
    auto value = [this](int row, int column) {
        const auto *box = qobject_cast<const QDoubleSpinBox *>(m_padTable->cellWidget(row, column));
        return box ? box->value() : 0.0;
    };
    for (int row = 0; row < m_padTable->rowCount(); ++row) {
        FootprintPad pad;
        if (const QTableWidgetItem *item = m_padTable->item(row, NumberColumn)) {
            pad.id = item->data(Qt::UserRole).toString();
            pad.pin_number = item->text().trimmed();
        }
        if (const auto *shape = qobject_cast<const QComboBox *>(m_padTable->cellWidget(row, ShapeColumn)))
            pad.shape = PadShape(shape->currentData().toInt());
        pad.center_mm = QPointF(value(row, 2), value(row, 3));
        pad.size_mm = QSizeF(value(row, 4), value(row, 5));
        pad.rotation_degrees = value(row, 6);
        pad.roundrect_radius_ratio = value(row, RadiusColumn) / 100.0;
        pad.drill_diameter_mm = 0.0;
        pad.drill_plated = true;
        footprint.pads.append(pad);
    }
    // The first pad is the fallback. The loop does not stop at a match, so of several pads
    // numbered "1" the last wins: numbers 2, 1, 1 select the third pad, numbers A, B the first.
    footprint.pin_one_pad_id = footprint.pads.isEmpty() ? QString() : footprint.pads.first().id;
    for (const FootprintPad &pad : std::as_const(footprint.pads)) {
        if (pad.pin_number == QLatin1String("1"))
            footprint.pin_one_pad_id = pad.id;
    }
    return footprint;
}

QString EditorDialog::selectedPadId() const {
    return m_padChoice->currentData().toString();
}

// Finds the row by pad id, because the order of the choice list is not relied on. Returns -1 when
// nothing is chosen or when the chosen pad has left the table, as happens between removing a row
// and rebuilding the choice.
int EditorDialog::selectedPadRow() const {
    const QVariant chosen = m_padChoice->currentData();
    if (!chosen.isValid())
        return -1;
    const QString id = chosen.toString();
    for (int row = 0; row < m_padTable->rowCount(); ++row) {
        const QTableWidgetItem *item = m_padTable->item(row, NumberColumn);
        if (item && item->data(Qt::UserRole).toString() == id)
            return row;
    }
    return -1;
}

// The common end of edits: marks the footprint unsaved, validates it and, if the geometry changed,
// redraws. It cannot tell a real change from a reload, so loadFootprint clears m_unsaved
// afterwards.
void EditorDialog::refreshFromEditor(bool geometryChanged) {
    if (m_updating)
        return;
    m_unsaved = true;
    const FootprintDefinition footprint = footprintFromEditor();
    showValidation(ComponentLibrary::validateGeneratedFootprint(footprint));
    if (!geometryChanged)
        return;

    // The choice comes first, since updateSelectedPadPanel at the end reads the selected pad from
    // it.
    rebuildPadChoice(footprint);
    const QRect viewport = m_view->viewport()->rect();
    // Centre and visible area are taken before the scene is cleared and restored below, so the
    // view does not jump while the user edits. The zoom is left untouched.
    const QPointF centre = m_view->mapToScene(viewport.center());
    const QRectF visible = m_view->mapToScene(viewport).boundingRect();
    m_scene->clear();
    drawPreview(footprint);
    // The margin of 20 scene units is 0.4 mm at 50 units per millimetre; fitPreview shows exactly
    // this area.
    m_previewBounds = m_scene->itemsBoundingRect().adjusted(-20, -20, 20, 20);
    // Adding 1000 units, or 20 mm, on each side leaves room for dragging. Including the visible
    // area keeps centerOn from being pulled back when the drawing has shrunk.
    m_scene->setSceneRect(m_previewBounds.united(visible).adjusted(-1000, -1000, 1000, 1000));
    m_view->centerOn(centre);
    updateSelectedPadPanel();
}

// Keeps the errors in m_errors so that finishSave can show them again, and allows saving only
// without errors and while no save is running. It replaces the status text, so a message of
// another kind must be set after this call.
void EditorDialog::showValidation(const QStringList &errors) {
    m_errors = errors;
    const bool savable = errors.isEmpty() && !isSaving();
    m_saveVersion->setEnabled(savable);
    m_saveCopy->setEnabled(savable);
    m_status->setText(Localization::interfaceText(errors.isEmpty() ? kPreviewStatus : errors.join(QLatin1Char('\n'))));
}

void EditorDialog::rebuildPadChoice(const FootprintDefinition &footprint) {
    // Read before the list is cleared, since the selection is gone afterwards.
    const QString remembered = selectedPadId();
    const QSignalBlocker blocker(m_padChoice);
    m_padChoice->clear();
    for (const FootprintPad &pad : footprint.pads)
        m_padChoice->addItem(Localization::interfaceText(QStringLiteral("Площадка ") + pad.pin_number), pad.id);
    const int index = m_padChoice->findData(remembered);
    // If the remembered pad no longer exists, the first one is selected; an empty list gets -1,
    // which disables the panel.
    m_padChoice->setCurrentIndex(index >= 0 ? index : (m_padChoice->count() > 0 ? 0 : -1));
}

// Draws into a scene that the caller has cleared. Lengths are multiplied by kSceneScale: a body of
// 1.6 x 0.8 mm becomes 80 x 40 units with its corner at (-40, -20), centred on the origin cross.
void EditorDialog::drawPreview(const FootprintDefinition &footprint) {
    const QTransform toScene = QTransform::fromScale(kSceneScale, kSceneScale);
    QPen body(QColor(QStringLiteral("#95b3bd")), 0, Qt::DashLine);
    body.setCosmetic(true);
    const QSizeF bodySize = footprint.body_size_mm * kSceneScale;
    m_scene->addRect(QRectF(QPointF(-bodySize.width() / 2.0, -bodySize.height() / 2.0), bodySize), body);
    QPen origin(QColor(QStringLiteral("#47606b")), 0);
    origin.setCosmetic(true);
    m_scene->addLine(-15, 0, 15, 0, origin);
    m_scene->addLine(0, -15, 0, 15, origin);

    for (const FootprintPad &pad : footprint.pads) {
        const QColor fill(pad.pin_number == QLatin1String("1") ? QStringLiteral("#ffd568") : QStringLiteral("#e3796d"));
        QGraphicsPathItem *item =
            m_scene->addPath(toScene.map(ComponentLibrary::footprintPadOutline(pad)), Qt::NoPen, fill);
        // The click handling and the highlight find the pad through this id; the body outline and
        // the origin lines carry none.
        item->setData(0, pad.id);
    }
    // A second pass, so that the numbers lie above the pads even where pads overlap. They carry
    // the id too, so a click on a number selects its pad.
    for (const FootprintPad &pad : footprint.pads) {
        QGraphicsSimpleTextItem *text = m_scene->addSimpleText(pad.pin_number);
        text->setBrush(Qt::black);
        const QRectF box = text->boundingRect();
        text->setPos(toScene.map(pad.center_mm) - QPointF(box.width() / 2.0, box.height() / 2.0));
        text->setData(0, pad.id);
    }
}

// Copies the selected row into the panel and highlights its pad in the preview. Signals are
// blocked throughout, as each copied value would otherwise be written back to the table as an
// edit. Without a row the controls are disabled and the number is cleared, while the other values
// stay as they were.
void EditorDialog::updateSelectedPadPanel() {
    const int row = selectedPadRow();
    const bool hasRow = row >= 0;
    m_padNumber->setEnabled(hasRow);
    m_padShape->setEnabled(hasRow);
    {
        const QSignalBlocker numberBlocker(m_padNumber);
        const QSignalBlocker shapeBlocker(m_padShape);
        const QTableWidgetItem *item = hasRow ? m_padTable->item(row, NumberColumn) : nullptr;
        m_padNumber->setText(item ? item->text() : QString());
        if (const auto *shape = hasRow ? qobject_cast<QComboBox *>(m_padTable->cellWidget(row, ShapeColumn)) : nullptr)
            selectShape(m_padShape, PadShape(shape->currentData().toInt()));
    }
    // Read after the shape has been copied from the row, so that the radius box follows the pad
    // now selected.
    const bool rounded = PadShape(m_padShape->currentData().toInt()) == PadShape::ROUNDED_RECTANGLE;
    for (int k = 0; k < m_padValues.size(); ++k) {
        QDoubleSpinBox *box = m_padValues[k];
        const QSignalBlocker blocker(box);
        box->setEnabled(hasRow && (k + FirstValueColumn != RadiusColumn || rounded));
        if (const auto *cell = hasRow ? qobject_cast<QDoubleSpinBox *>(m_padTable->cellWidget(row, k + 2)) : nullptr)
            box->setValue(cell->value());
    }
    const QString id = hasRow ? selectedPadId() : QString();
    QPen highlight(QColor(QStringLiteral("#45e5ff")), 2);
    highlight.setCosmetic(true);
    // Of the drawn items only the pads are path items, so the cast leaves out the body, the lines
    // and the numbers.
    for (QGraphicsItem *item : m_scene->items()) {
        if (auto *path = qgraphicsitem_cast<QGraphicsPathItem *>(item))
            path->setPen(hasRow && path->data(0).toString() == id ? highlight : QPen(Qt::NoPen));
    }
}

void EditorDialog::addPad() {
    if (m_padTable->rowCount() >= ComponentLibrary::kMaximumGeneratedFootprintPads)
        return;
    QSet<QString> numbers;
    for (const FootprintPad &pad : footprintFromEditor().pads)
        numbers.insert(pad.pin_number);
    // Takes the lowest free number: with pads 1, 2 and 4 the new one is 3. The number also sets
    // the position, here 3 mm to the right of the origin.
    qint64 number = 1;
    while (numbers.contains(QString::number(number)))
        ++number;

    FootprintPad pad;
    pad.id = QStringLiteral("pad_") + makeUuidText();
    pad.pin_number = QString::number(number);
    pad.shape = PadShape::ROUNDED_RECTANGLE;
    pad.center_mm = QPointF(double(number), 0.0);
    pad.size_mm = QSizeF(0.8, 0.95);
    pad.rotation_degrees = 0.0;
    pad.drill_diameter_mm = 0.0;
    pad.drill_plated = true;
    pad.roundrect_radius_ratio = 0.25;

    m_updating = true;
    appendPadRow(pad);
    m_updating = false;
    // The refresh puts the new pad into the choice list; selecting it earlier would find no entry
    // and clear the selection.
    refreshFromEditor(true);
    m_padChoice->setCurrentIndex(m_padChoice->findData(pad.id));
}

void EditorDialog::removeSelectedPad() {
    const int row = selectedPadRow();
    if (row < 0)
        return;
    // Removing a row can change the table's current cell while the choice still lists the pad. The
    // refresh afterwards drops it from the list and selects the first remaining pad.
    m_updating = true;
    m_padTable->removeRow(row);
    m_updating = false;
    refreshFromEditor(true);
}

// Replaces the editor's contents with the given footprint. Under m_updating the setters cause no
// refresh, which would otherwise validate a mixture of old and new values; a single refresh
// follows once everything is in place.
void EditorDialog::loadFootprint(const FootprintDefinition &footprint) {
    m_updating = true;
    // Has to be set before the refresh, because footprintFromEditor starts from this copy.
    m_currentFootprint = footprint;
    for (int i = 0; i < m_templates.size(); ++i) {
        if (m_templates[i].id == footprint.id && m_templates[i].version == footprint.version) {
            m_templateBox->setCurrentIndex(i);
            break;
        }
    }
    m_nameEdit->setText(footprint.display_name);
    m_packageEdit->setText(footprint.package_name);
    m_bodyX->setValue(footprint.body_size_mm.width());
    m_bodyY->setValue(footprint.body_size_mm.height());
    m_padTable->setRowCount(0);
    for (const FootprintPad &pad : footprint.pads)
        appendPadRow(pad);
    m_updating = false;

    refreshFromEditor(true);
    // Must follow the refresh, which has just marked the footprint as changed.
    m_unsaved = false;
    m_fitPending = true;
    scheduleFit();
}

// Choosing an entry in the list does nothing by itself; the footprint is loaded by the button, and
// the user can still keep unsaved edits.
void EditorDialog::openSelectedTemplate() {
    const int index = m_templateBox->currentIndex();
    if (index < 0 || index >= m_templates.size() || !confirmDiscardChanges())
        return;
    loadFootprint(m_templates.at(index));
}

// True means the caller may go on. Cancel is the default answer, and anything but Discard keeps
// the edits. m_unsaved stays set here; loading a footprint clears it.
bool EditorDialog::confirmDiscardChanges() {
    if (!m_unsaved)
        return true;
    return ComponentLibrary::askQuestion(
               m_services, this, Localization::interfaceText(QStringLiteral("Несохранённые изменения")),
               Localization::interfaceText(QStringLiteral("Отбросить несохранённые изменения футпринта?")),
               QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Cancel) == QMessageBox::Discard;
}

// An empty optional means the user cancelled, which saveFootprint passes over silently; an empty
// name is a different answer and gets a message there. A supplied askText replaces the dialog.
std::optional<QString> EditorDialog::askNewFootprintName(const QString &proposal) {
    const QString title = Localization::interfaceText(QStringLiteral("Сохранить футпринт как…"));
    const QString label = Localization::interfaceText(
        QStringLiteral("Название нового футпринта в библиотеке:\nИсходный футпринт останется без изменений."));
    if (m_services.askText)
        return m_services.askText(this, title, label, proposal);
    QInputDialog input(this);
    input.setObjectName(QStringLiteral("footprintSaveAsDialog"));
    input.setWindowTitle(title);
    input.setLabelText(label);
    input.setInputMode(QInputDialog::TextInput);
    input.setTextValue(proposal);
    input.setOkButtonText(ComponentLibrary::interfaceChoice("Сохранить", "Save"));
    input.setCancelButtonText(Localization::interfaceText(QStringLiteral("Отмена")));
    if (input.exec() != QDialog::Accepted)
        return std::nullopt;
    return input.textValue();
}

// Starts a save and returns at once; finishSave continues when the worker is done. The edited
// definition is a local copy, so m_currentFootprint still describes the opened footprint if the
// save fails or is cancelled.
void EditorDialog::saveFootprint(bool asNewFootprint) {
    if (isSaving())
        return;
    FootprintDefinition footprint = footprintFromEditor();
    if (asNewFootprint) {
        const std::optional<QString> name = askNewFootprintName(footprint.display_name);
        if (!name)
            return;
        const QString trimmed = name->trimmed();
        if (trimmed.isEmpty()) {
            m_status->setText(
                Localization::interfaceText(QStringLiteral("Не сохранено: укажите непустое название футпринта.")));
            return;
        }
        footprint.display_name = trimmed;
        // A copy must not go on under the opened footprint's id and version, so both are replaced
        // before saving.
        footprint.id = QStringLiteral("new.footprint");
        footprint.version = QStringLiteral("1");
    }

    // The library's assets are hashed before and after the write, which takes seconds for a large library:
    // the save runs on a worker while the dialog waits with its controls locked.
    setSavingState(true);
    m_status->setText(Localization::interfaceText(QStringLiteral("Сохранение футпринта в библиотеку…")));
    // Copied so that the worker's function captures values instead of the dialog. Its outcome
    // returns through the watcher.
    const QString root = m_libraryRoot;
    m_saveWatcher.setFuture(QtConcurrent::run(workerPool(), [root, footprint]() {
        return WorkerGuard::run(
            [&] {
                SaveOutcome outcome;
                outcome.ok = ComponentLibrary::saveUserFootprint(root, footprint, outcome.saved, outcome.catalog,
                                                                 &outcome.error);
                return outcome;
            },
            QStringLiteral("Не удалось сохранить футпринт: внутренняя ошибка."),
            WorkerGuard::failedWith(&SaveOutcome::error));
    }));
}

// Takes the outcome back in the dialog. After a failure the edits stay unsaved and can be saved
// again; after a success the stored definition becomes the current one, so the next save starts
// from it.
void EditorDialog::finishSave() {
    const SaveOutcome outcome = m_saveWatcher.result();
    setSavingState(false);
    if (!outcome.ok) {
        // Unlocking has just enabled both save buttons, so they are set again according to the
        // remembered errors.
        showValidation(m_errors);
        ComponentLibrary::showWarning(m_services, this, Localization::interfaceText(QStringLiteral("Не сохранено")),
                                      Localization::interfaceText(outcome.error));
        return;
    }
    m_currentFootprint = outcome.saved;
    m_unsaved = false;
    {
        // Without the blocker, a changed name would trigger a refresh and mark the saved footprint
        // as unsaved.
        const QSignalBlocker blocker(m_nameEdit);
        m_nameEdit->setText(outcome.saved.display_name);
    }
    // List and box grow together, which keeps their indices equal for openSelectedTemplate.
    m_templates.append(outcome.saved);
    m_templateBox->addItem(templateText(outcome.saved));
    m_templateBox->setCurrentIndex(m_templateBox->count() - 1);
    showValidation(m_errors);
    // Comes after showValidation, which would overwrite this message.
    m_status->setText(Localization::interfaceText(
        QStringLiteral("Сохранено: %1, версия %2\n%3")
            .arg(outcome.saved.display_name, outcome.saved.version, ComponentLibrary::catalogFilePath(m_libraryRoot))));
    if (m_catalogSaved)
        m_catalogSaved(outcome.catalog);
}

void EditorDialog::setSavingState(bool saving) {
    m_saving = saving;
    for (QWidget *widget : std::as_const(m_lockedWhileSaving))
        widget->setEnabled(!saving);
    // The panel is enabled as a whole again; this call then settles which of its controls apply to
    // the selected pad.
    if (!saving)
        updateSelectedPadPanel();
}

// QDialog sends Escape and the window's close button here too, so each of these ways out waits for
// a running save and asks about unsaved edits.
void EditorDialog::reject() {
    if (isSaving() || !confirmDiscardChanges())
        return;
    QDialog::reject();
}

// The zero timer runs after control returns to the event loop, when a pending layout has usually
// been done. If several are queued, the first to fit clears m_fitPending and the rest do nothing.
// In a hidden view the flag stays set, and the viewport's Show event schedules again.
void EditorDialog::scheduleFit() {
    QTimer::singleShot(0, this, [this] {
        if (m_fitPending && m_view->isVisible())
            fitPreview();
    });
}

void EditorDialog::fitPreview() {
    // Nothing has been drawn yet, so there is no area to fit.
    if (m_previewBounds.isEmpty())
        return;
    m_view->fitInView(m_previewBounds, Qt::KeepAspectRatio);
    m_view->centerOn(m_previewBounds.center());
    m_fitPending = false;
}

// Handles the preview's mouse and resize events; returning true keeps an event from the view, and
// other events pass on unchanged.
bool EditorDialog::eventFilter(QObject *watched, QEvent *event) {
    if (watched != m_view->viewport())
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Show:
        if (m_fitPending)
            scheduleFit();
        break;
    case QEvent::Wheel: {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        // A usual wheel notch reports 120 and zooms by 1.15; two notches give 1.15 squared, or
        // 1.3225, and smaller touchpad steps give fractions of a notch.
        const double factor = std::pow(1.15, wheel->angleDelta().y() / 120.0);
        const double scale = m_view->transform().m11() * factor;
        // The limits apply to the resulting scale. A step that would cross one is dropped as a
        // whole, not shortened.
        if (scale >= 0.005 && scale <= 500.0)
            m_view->scale(factor, factor);
        event->accept();
        return true;
    }
    case QEvent::MouseButtonPress: {
        const auto *press = static_cast<QMouseEvent *>(event);
        if (press->button() != Qt::LeftButton)
            break;
        // The items come topmost first, so the uppermost pad at the point is selected. Returning
        // true then keeps the view from starting a drag; a press on the background falls through
        // and moves the view.
        for (QGraphicsItem *item : m_view->items(press->position().toPoint())) {
            const int index = m_padChoice->findData(item->data(0));
            if (item->data(0).isValid() && index >= 0) {
                m_padChoice->setCurrentIndex(index);
                return true;
            }
        }
        break;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace FootprintGenerator
