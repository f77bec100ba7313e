/*
 * Ties three boxes, copper, hole and ring, for one VIA of one layer and checks their values
 * without changing the project. A change of copper or hole runs updateRing, a change of ring runs
 * applyRing and then updateRing, and both paths end in validate, whose dry run switches the OK
 * button. Only the copper and hole diameters can be read back, as the ring follows from them. The
 * layer and the layer list are held by pointer and must stay valid while the dialog is used.
 */
#include "linkedviaeditordialog.h"

#include "applicationmenutranslator.h"
#include "linkedviaedit.h"
#include "phrasepairs.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace ViaEditing {

namespace {

// Decimals come before the range and the range before the value: at the default two decimals a
// minimum of 0.001 would round to 0, and the default range would cut values above 99.99. With
// keyboard tracking off, valueChanged waits until typing is committed.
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

EditorDialog::EditorDialog(const ProjectImage *layer, int viaIndex, const QList<ProjectImage> *layers, QWidget *parent)
    : QDialog(parent), m_layer(layer), m_viaIndex(viaIndex), m_layers(layers) {
    setObjectName(QStringLiteral("viaEditorDialog"));
    setWindowTitle(QStringLiteral("Редактор VIA"));
    CADVia via;
    // A null layer or an index outside the list leaves a default VIA and a copper of 0, which the
    // box raises to its minimum of 0.001.
    const bool known = layer && viaIndex >= 0 && viaIndex < layer->vias().size();
    if (known)
        via = layer->vias().at(viaIndex);
    const double copper = known ? viaCopperDiameterMillimeters(via, layer->millimetersPerPixel()) : 0.0;
    const double hole = via.drill_diameter_mm > 0.0 ? via.drill_diameter_mm : 0.001;

    auto *layout = new QVBoxLayout(this);
    auto *identity = new QLabel(this);
    identity->setTextFormat(Qt::PlainText);
    identity->setWordWrap(true);
    identity->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Localization::keepUserTexts(identity); // the layer name and ids
    identity->setText(
        Localization::interfaceText(QStringLiteral("Слой: %1\nVIA: %2\nСвязь: %3"))
            .arg(layer ? layer->name() : QString(), via.id,
                 via.inter_layer_link_id.isEmpty() ? Localization::pick("none", "нет") : via.inter_layer_link_id));
    layout->addWidget(identity);

    auto *form = new QFormLayout;
    m_copper = millimetreBox(this, 0.001, 1000.0, copper);
    m_copper->setObjectName(QStringLiteral("viaEditorCopper"));
    form->addRow(QStringLiteral("Наружная медь — текущий слой:"), m_copper);
    m_hole = millimetreBox(this, 0.001, 999.999999, hole);
    m_hole->setObjectName(QStringLiteral("viaEditorDrill"));
    form->addRow(QStringLiteral("Готовое отверстие — общая связь:"), m_hole);
    // Wide enough for whatever the other two boxes give: the extremes are about -499.9995 and
    // 499.9995.
    m_ring = millimetreBox(this, -500.0, 500.0, (m_copper->value() - m_hole->value()) / 2.0);
    m_ring->setObjectName(QStringLiteral("viaEditorRing"));
    form->addRow(QStringLiteral("Кольцо / задать наружную медь:"), m_ring);
    layout->addLayout(form);

    auto *explanation = new QLabel(
        QStringLiteral("Кольцо = (медь − отверстие) / 2 при совпадении центров.\nПри вводе кольца пересчитывается "
                       "наружная медь текущего слоя. Изменение отверстия применяется ко всем VIA этой связи в группе. "
                       "Медь других слоёв не меняется.\nЭто геометрическое кольцо по готовому отверстию, не толщина "
                       "металлизации стенки и не производственный допуск."),
        this);
    explanation->setWordWrap(true);
    layout->addWidget(explanation);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("viaEditorStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    Localization::keepUserTexts(m_status); // layer names in refusals, set in the interface language
    layout->addWidget(m_status);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->setObjectName(QStringLiteral("viaEditorButtons"));
    m_buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Применить"));
    m_buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    layout->addWidget(m_buttons);

    connect(m_copper, &QDoubleSpinBox::valueChanged, this, &EditorDialog::updateRing);
    connect(m_hole, &QDoubleSpinBox::valueChanged, this, &EditorDialog::updateRing);
    connect(m_ring, &QDoubleSpinBox::valueChanged, this, &EditorDialog::applyRing);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &EditorDialog::onAccepted);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Must follow the creation of the status label and the buttons, which validate uses.
    updateRing();
    resize(510, sizeHint().height());
}

EditorDialog::~EditorDialog() = default;

double EditorDialog::outerCopperDiameter() const {
    return m_copper->value();
}

double EditorDialog::finishedHoleDiameter() const {
    return m_hole->value();
}

void EditorDialog::updateRing() {
    {
        // Unblocked, the new ring would call applyRing and rewrite the copper from a ring rounded
        // to six decimals. Copper 0.8 and hole 0.3 give a ring of 0.25.
        const QSignalBlocker blocker(m_ring);
        m_ring->setValue((m_copper->value() - m_hole->value()) * 0.5);
    }
    validate();
}

// Hole 0.3 and ring 0.25 give copper 0.8. A ring of -0.2 would give -0.1, which the copper box
// clamps to 0.001; updateRing then shows the ring that really results, -0.1495.
void EditorDialog::applyRing() {
    {
        const QSignalBlocker blocker(m_copper);
        m_copper->setValue(m_hole->value() + 2.0 * m_ring->value());
    }
    updateRing();
}

void EditorDialog::validate() {
    QString error;
    // The copper and hole are tried on the layer as it is now; just the verdict, the VIA count and
    // the error text are used.
    const LinkedViaEdit edit =
        m_layer ? applyLinkedViaEdit(*m_layer, m_viaIndex, m_copper->value(), m_hole->value(), m_layers, &error)
                : LinkedViaEdit();
    if (!m_layer)
        error = QStringLiteral("VIA недоступна для редактирования.");
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(edit.ok);
    if (edit.ok) {
        m_status->setStyleSheet(QString());
        m_status->setText(Localization::interfaceText(QStringLiteral("VIA в связи: %1. Изменения ещё не применены."))
                              .arg(edit.linkViaCount));
    } else {
        m_status->setStyleSheet(QStringLiteral("color: #e04040;"));
        m_status->setText(Localization::interfaceText(error));
    }
}

// Commits text still being typed, which may run updateRing or applyRing, then validates once more
// so that the button state tested below belongs to the final values.
void EditorDialog::onAccepted() {
    m_copper->interpretText();
    m_hole->interpretText();
    m_ring->interpretText();
    validate();
    if (m_buttons->button(QDialogButtonBox::Ok)->isEnabled())
        accept();
}

} // namespace ViaEditing
