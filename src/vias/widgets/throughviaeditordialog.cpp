/*
 * Shows one through VIA as a table with a row per layer of its stack, plus the net, hole and
 * passage clearance shared by all rows, and checks the edit without writing it to the project. The
 * constructor fills the controls from the stack of the VIA's link. Each later change goes to
 * scheduleValidation, which blocks the apply button and starts a delay; validate then builds the
 * stack with editedStack, makes a dry run and checks the passages against the inner copper
 * gathered at the start. The lists of modes, coppers and rings share one index, the row, which is
 * also the layer's place in the stack.
 */
#include "throughviaeditordialog.h"

#include "applicationmenutranslator.h"
#include "phrasepairs.h"
#include "throughviaedits.h"
#include "throughviamodel.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace ViaStack {

namespace {

// Positions in the mode box; they must match the order in which the constructor adds its items.
// Contact and isolated are both stored as Contact and differ only in isolate_from_planes.
constexpr int kContactIndex = 0;
constexpr int kPassageIndex = 1;
constexpr int kIsolatedIndex = 2;

// The decimals are set first because the range is rounded to them, and the range before the value
// because the value is clamped to it. Without keyboard tracking a half-typed number starts no
// validation.
QDoubleSpinBox *millimetreBox(QWidget *parent, double minimum, double maximum, double value) {
    auto *box = new QDoubleSpinBox(parent);
    box->setDecimals(6);
    box->setSingleStep(0.05);
    box->setSuffix(QStringLiteral(" мм"));
    box->setKeyboardTracking(false);
    box->setRange(minimum, maximum);
    box->setValue(value);
    return box;
}

} // namespace

EditorDialog::EditorDialog(const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &links,
                           const QString &layerId, const QString &viaId,
                           const QList<ComponentLibrary::ComponentInstance> *instances, QWidget *parent)
    : QDialog(parent), m_layers(layers), m_links(links), m_layerId(layerId), m_viaId(viaId) {
    setObjectName(QStringLiteral("throughViaEditor"));
    setWindowTitle(QStringLiteral("Сквозная VIA — площадки по слоям"));
    // Stands when the layer or the link is not found; the stack then keeps its default contents.
    double initialDrill = 0.3;
    if (const ProjectImage *layer = findLayerById(layers, layerId)) {
        // The stack is dereferenced without a test, so findThroughViaLink has to return only links
        // that hold one.
        if (const ViaLinking::Link *link = findThroughViaLink(links, *layer, viaId)) {
            m_stack = *link->through_stack;
            initialDrill = link->finished_drill_diameter_mm;
        }
    }
    // The copper of the inner layers, once: each validation only re-runs the dry edit and the passage check.
    QList<ProjectImage> inner;
    // Leaves out the first and last entries, whose rows do not offer the passage mode: four layers
    // give entries 1 and 2, two layers give none. Layers that are not found are skipped.
    for (qsizetype i = 1; i + 1 < m_stack.layers.size(); ++i) {
        if (const ProjectImage *layer = findLayerById(layers, m_stack.layers.at(i).layer_id))
            inner.append(*layer);
    }
    m_innerCopper = layerCopperGeometry(inner, instances);

    auto *layout = new QVBoxLayout(this);
    auto *intro = new QLabel(
        QStringLiteral("Одно отверстие TOP–BOTTOM, одна подтверждённая цепь. Контакт сохраняет площадку и соединяется "
                       "с управляемой заливкой только при совпадении цепи. Проход — без площадки; изолированная "
                       "площадка — с зазором. Пустая цепь не означает GND. Старые области переведите в режим «Только "
                       "подтверждённые цепи». В сверловке остаётся одно отверстие. / One physical VIA, one confirmed "
                       "net; unknown nets stay isolated."),
        this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto *form = new QFormLayout;
    m_net = new QLineEdit(m_stack.confirmed_net, this);
    m_net->setObjectName(QStringLiteral("throughViaConfirmedNet"));
    m_net->setMaxLength(80);
    m_net->setPlaceholderText(QStringLiteral("Неизвестна — сохранять зазор / Unknown — keep clearance"));
    form->addRow(QStringLiteral("Подтверждённая цепь VIA / Confirmed net:"), m_net);
    m_drill = millimetreBox(this, 0.001, 1000.0, initialDrill);
    m_drill->setObjectName(QStringLiteral("throughViaDrill"));
    form->addRow(QStringLiteral("Готовое отверстие — все слои:"), m_drill);
    m_clearance = millimetreBox(this, 0.0, 1000.0, m_stack.passage_clearance_mm);
    m_clearance->setObjectName(QStringLiteral("throughViaClearance"));
    form->addRow(QStringLiteral("Зазор от края отверстия в режиме Проход:"), m_clearance);
    layout->addLayout(form);

    auto *table = new QTableWidget(int(m_stack.layers.size()), 4, this);
    table->setObjectName(QStringLiteral("throughViaLayers"));
    Localization::keepUserTexts(table); // layer names; the controls in its cells are still translated
    table->setHorizontalHeaderLabels({Localization::pick("Layer", "Слой"), Localization::pick("Mode", "Режим"),
                                      Localization::pick("Copper diameter", "Диаметр меди"),
                                      Localization::pick("Ring", "Кольцо")});
    table->verticalHeader()->hide();
    for (qsizetype row = 0; row < m_stack.layers.size(); ++row) {
        const ThroughViaStackLayer &entry = m_stack.layers.at(row);
        const ProjectImage *layer = findLayerById(layers, entry.layer_id);
        auto *name = new QTableWidgetItem(
            layer ? layer->name() + QStringLiteral(" [") + entry.layer_id + QLatin1Char(']') : entry.layer_id);
        name->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        table->setItem(int(row), 0, name);

        auto *mode = new QComboBox(table);
        mode->setObjectName(QStringLiteral("throughViaMode_") + entry.layer_id);
        mode->addItems({QStringLiteral("Контакт — авто по цепи"), QStringLiteral("Проход — без площадки"),
                        QStringLiteral("Площадка — изолировать от заливки")});
        const bool passage = entry.mode == ThroughViaStackLayer::Passage;
        // Passage is tested first, so the isolation flag counts only for a layer with a pad.
        mode->setCurrentIndex(passage ? kPassageIndex : entry.isolate_from_planes ? kIsolatedIndex : kContactIndex);
        // The outer layers keep their pad: the item stays in the list, so the indexes still match,
        // but the user cannot choose it.
        if (row == 0 || row == m_stack.layers.size() - 1) {
            if (auto *model = qobject_cast<QStandardItemModel *>(mode->model()))
                model->item(kPassageIndex)->setEnabled(false);
        }
        table->setCellWidget(int(row), 1, mode);
        m_modes.append(mode);

        // A passage has no copper diameter of its own, so its box gets a starting value for a
        // switch back to a pad: a hole of 0.3 gives 0.8, since 0.7 is below the floor, and a hole
        // of 0.6 gives 1.0.
        auto *copper =
            millimetreBox(table, 0.001, 1000.0, passage ? std::max(initialDrill + 0.4, 0.8) : entry.copper_diameter_mm);
        copper->setObjectName(QStringLiteral("throughViaCopper_") + entry.layer_id);
        table->setCellWidget(int(row), 2, copper);
        m_coppers.append(copper);

        auto *ring = new QLabel(table);
        ring->setTextFormat(Qt::PlainText);
        // Wide enough for any ring the boxes allow, so that the column sized to its contents never cuts it.
        ring->setMinimumWidth(ring->fontMetrics().horizontalAdvance(QStringLiteral("-000.0000 мм")) + 8);
        table->setCellWidget(int(row), 3, ring);
        m_rings.append(ring);
    }
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // After the call for all columns, which would otherwise overwrite the stretch of the name
    // column.
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    layout->addWidget(table, 1);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("throughViaStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Localization::keepUserTexts(m_status); // layer names and messages, set in the interface language
    // Limits the height of the status, so a long list of problems scrolls instead of squeezing the
    // table.
    auto *statusScroll = new QScrollArea(this);
    statusScroll->setFrameShape(QFrame::NoFrame);
    statusScroll->setWidgetResizable(true);
    statusScroll->setMinimumHeight(64);
    statusScroll->setMaximumHeight(150);
    statusScroll->setWidget(m_status);
    layout->addWidget(statusScroll);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->setObjectName(QStringLiteral("throughViaButtons"));
    m_apply = m_buttons->button(QDialogButtonBox::Ok);
    m_apply->setText(QStringLiteral("Применить"));
    m_buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    layout->addWidget(m_buttons);

    m_validationTimer = new QTimer(this);
    m_validationTimer->setSingleShot(true);
    m_validationTimer->setInterval(kValidationDelayMilliseconds);
    m_validationTimer->setObjectName(QStringLiteral("throughViaValidationTimer"));
    connect(m_validationTimer, &QTimer::timeout, this, &EditorDialog::validate);
    connect(m_net, &QLineEdit::textChanged, this, &EditorDialog::scheduleValidation);
    connect(m_drill, &QDoubleSpinBox::valueChanged, this, &EditorDialog::scheduleValidation);
    connect(m_clearance, &QDoubleSpinBox::valueChanged, this, &EditorDialog::scheduleValidation);
    for (QComboBox *mode : std::as_const(m_modes))
        connect(mode, &QComboBox::currentIndexChanged, this, &EditorDialog::scheduleValidation);
    for (QDoubleSpinBox *copper : std::as_const(m_coppers))
        connect(copper, &QDoubleSpinBox::valueChanged, this, &EditorDialog::scheduleValidation);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &EditorDialog::onAccepted);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Called directly, without the delay, so that the rings, the status and the button are right
    // before the dialog is first shown.
    validate();
    resize(780, 520);
}

EditorDialog::~EditorDialog() {
    // The timer is a child, deleted only by the base destructor after this class's members are
    // gone; once stopped it cannot call validate in between.
    m_validationTimer->stop();
}

double EditorDialog::drillDiameter() const {
    return m_drill->value();
}

// Starts from a copy of the loaded stack, so layer ids, their order and whatever has no control
// here carry over. A net of blanks only becomes empty.
ThroughViaStack EditorDialog::editedStack() const {
    ThroughViaStack stack = m_stack;
    stack.passage_clearance_mm = m_clearance->value();
    stack.confirmed_net = m_net->text().trimmed();
    for (qsizetype row = 0; row < stack.layers.size() && row < m_modes.size(); ++row) {
        ThroughViaStackLayer &entry = stack.layers[row];
        const int mode = m_modes.at(row)->currentIndex();
        entry.mode = mode == kPassageIndex ? ThroughViaStackLayer::Passage : ThroughViaStackLayer::Contact;
        // A passage is stored with copper 0, while the disabled box keeps its number and gives it
        // back when the mode changes again.
        entry.copper_diameter_mm = mode == kPassageIndex ? 0.0 : m_coppers.at(row)->value();
        entry.isolate_from_planes = mode == kIsolatedIndex;
    }
    return stack;
}

void EditorDialog::validate() {
    const double hole = m_drill->value();
    for (qsizetype row = 0; row < m_modes.size(); ++row) {
        const bool passage = m_modes.at(row)->currentIndex() == kPassageIndex;
        m_coppers.at(row)->setEnabled(!passage);
        // Copper 0.8 with a hole of 0.3 shows 0.2500; a hole wider than the copper shows a
        // negative ring.
        m_rings.at(row)->setText(passage ? QStringLiteral("—")
                                         : QString::number((m_coppers.at(row)->value() - hole) * 0.5, 'f', 4) +
                                               Localization::interfaceText(QStringLiteral(" мм")));
    }
    const ThroughViaChange change = applyStackEdit(m_layers, m_links, m_layerId, m_viaId, editedStack(), hole);
    const QStringList problems = checkPassageClearance(m_layers, change, m_innerCopper);
    // An edit that is not handled is no through-VIA case and counts as invalid even when it
    // carries no error.
    const bool valid = change.handled && change.error.isEmpty() && problems.isEmpty();
    m_apply->setEnabled(valid);
    if (valid) {
        m_status->setStyleSheet(QString());
        m_status->setText(Localization::interfaceText(
            QStringLiteral("Размеры и зазоры проходов проверены. Изменения ещё не применены.")));
    } else {
        m_status->setStyleSheet(QStringLiteral("color: #e04040;"));
        m_status->setText(Localization::interfaceText(problems.join(QLatin1Char('\n'))));
    }
}

// The last verdict no longer fits the values, so applying is blocked at once and only validate can
// allow it again. Starting a running timer restarts it, so a burst of changes is checked once,
// after the last one.
void EditorDialog::scheduleValidation() {
    m_apply->setEnabled(false);
    m_validationTimer->start();
}

// Commits numbers still being typed; the net needs no such step, as its text is read directly. A
// number that changes here schedules a validation and disables the button, so the timer is stopped
// and validate run at once before the button is tested.
void EditorDialog::onAccepted() {
    m_drill->interpretText();
    m_clearance->interpretText();
    for (QDoubleSpinBox *copper : std::as_const(m_coppers))
        copper->interpretText();
    m_validationTimer->stop();
    validate();
    if (m_apply->isEnabled())
        accept();
}

} // namespace ViaStack
