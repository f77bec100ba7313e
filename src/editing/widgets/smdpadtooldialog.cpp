/*
 * Edits the shape, size, corner radius, rotation and pin number of a pad, keeping dependent fields
 * in step while the user types. Settings pass through normalized() on the way in and again on the
 * way out. A shape change runs applyShapeRules, a width change followWidth and a height change
 * updateCornerRadiusMaximum; the first two also end in updateCornerRadiusMaximum, so the radius
 * limit follows each of the three inputs it depends on.
 */
#include "smdpadtooldialog.h"

#include "phrasepairs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QDoubleSpinBox *numberBox(QWidget *parent, const char *name, double minimum, double maximum, const QString &suffix) {
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    // The decimals must be set before the range: QDoubleSpinBox rounds its limits to the current
    // decimals, and with the default of two a minimum of 0.001 would become 0.
    box->setDecimals(3);
    box->setRange(minimum, maximum);
    box->setSuffix(suffix);
    return box;
}

} // namespace

SmdPadToolDialog::SmdPadToolDialog(const SmdPadToolSettings &settings, QWidget *parent) : QDialog(parent) {
    using Localization::pick;
    const SmdPadToolSettings initial = settings.normalized();
    setObjectName(QStringLiteral("smdPadToolDialog"));
    setWindowTitle(pick("SMD PAD", "SMD PAD / Контактная площадка"));
    setMinimumWidth(410);

    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_shape = new QComboBox(this);
    m_shape->setObjectName(QStringLiteral("smdPadShape"));
    // Each entry carries its shape value as item data. Both the initial selection and currentShape
    // go by that value, so the entries can be reordered, but the rectangle must stay first as the
    // fallback for index 0.
    m_shape->addItem(pick("Rectangle", "Rectangle / Прямоугольный"), int(SmdPadShapeRect));
    m_shape->addItem(pick("Rounded", "Rounded / Скруглённый"), int(SmdPadShapeRoundedRect));
    m_shape->addItem(pick("Oval", "Oval / Овальный"), int(SmdPadShapeOval));
    m_shape->addItem(pick("Round", "Round / Круглый"), int(SmdPadShapeRound));
    // A shape value outside the four is a rectangle wherever it is read.
    m_shape->setCurrentIndex(std::max(0, m_shape->findData(initial.shape)));

    const QString millimetres = QStringLiteral(" mm");
    m_width = numberBox(this, "smdPadWidth", 0.001, 1000.0, millimetres);
    m_height = numberBox(this, "smdPadHeight", 0.001, 1000.0, millimetres);
    m_cornerRadius = numberBox(this, "smdPadCornerRadius", 0.0, 1000.0, millimetres);
    m_rotation = numberBox(this, "smdPadRotation", -360.0, 360.0, QStringLiteral("°"));
    m_width->setValue(initial.widthMillimeters);
    m_height->setValue(initial.heightMillimeters);
    // Set while the maximum is still 1000, so the value is not cut before both sides are known;
    // applyShapeRules below applies the real limit.
    m_cornerRadius->setValue(initial.cornerRadiusMillimeters);
    m_rotation->setValue(initial.rotationDegrees);
    m_pinNumber = new QLineEdit(initial.pinNumber, this);
    m_pinNumber->setObjectName(QStringLiteral("smdPadPinNumber"));
    m_pinNumber->setPlaceholderText(pick("e.g. 1, G, A1", "например: 1, G, A1"));

    form->addRow(pick("Shape:", "Shape / Форма:"), m_shape);
    form->addRow(pick("Width:", "Width / Ширина:"), m_width);
    form->addRow(pick("Height:", "Height / Высота:"), m_height);
    form->addRow(pick("Corner radius:", "Corner radius / Радиус:"), m_cornerRadius);
    form->addRow(pick("Rotation:", "Rotation / Поворот:"), m_rotation);
    form->addRow(pick("Pin number:", "Pin number / Контакт:"), m_pinNumber);
    layout->addLayout(form);

    auto *hint = new QLabel(pick("Left click places a PAD; right click before placing turns it by 90°; Esc cancels "
                                 "the tool.",
                                 "ЛКМ — установить PAD; ПКМ до установки — повернуть на 90°; Esc — отменить "
                                 "инструмент."),
                            this);
    hint->setObjectName(QStringLiteral("smdPadHint"));
    hint->setWordWrap(true);
    layout->addWidget(hint);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Nothing is connected yet, so the rules have to be applied once by hand. Sides of 2 and 1
    // with a radius of 0.8 open with the radius cut to 0.5.
    applyShapeRules();
    connect(m_shape, &QComboBox::currentIndexChanged, this, [this] { applyShapeRules(); });
    connect(m_width, &QDoubleSpinBox::valueChanged, this, [this] { followWidth(); });
    // followWidth and applyShapeRules also set the height, so this handler can run inside them; it
    // only recomputes the limit from the current sides, and the repeat changes nothing.
    connect(m_height, &QDoubleSpinBox::valueChanged, this, [this] { updateCornerRadiusMaximum(); });
}

SmdPadToolDialog::~SmdPadToolDialog() = default;

int SmdPadToolDialog::currentShape() const {
    return m_shape->currentData().toInt();
}

// Disabling a field only blocks input: its value stays and settings() still reads it. The height
// is therefore overwritten for a round pad; a 2 by 1 pad made round becomes 2 by 2 and stays so
// when another shape is chosen.
void SmdPadToolDialog::applyShapeRules() {
    const int shape = currentShape();
    m_height->setEnabled(shape != SmdPadShapeRound);
    if (shape == SmdPadShapeRound)
        m_height->setValue(m_width->value());
    m_cornerRadius->setEnabled(shape == SmdPadShapeRoundedRect);
    updateCornerRadiusMaximum();
}

// The height is copied before the limit is computed, so both sides are already equal there:
// widening a round pad from 1 to 3 sets the height to 3 and the radius limit to 1.5.
void SmdPadToolDialog::followWidth() {
    if (currentShape() == SmdPadShapeRound)
        m_height->setValue(m_width->value());
    updateCornerRadiusMaximum();
}

// Sides of 2 and 1.2 give a limit of 0.6, which cuts a radius of 0.75 to 0.6. Enlarging the pad
// later raises the limit only; the earlier radius does not come back.
void SmdPadToolDialog::updateCornerRadiusMaximum() {
    // Lowering the maximum also lowers a larger value to it.
    m_cornerRadius->setMaximum(std::min(m_width->value(), m_height->value()) / 2.0);
}

SmdPadToolSettings SmdPadToolDialog::settings() const {
    SmdPadToolSettings result;
    result.shape = currentShape();
    result.widthMillimeters = m_width->value();
    result.heightMillimeters = m_height->value();
    result.cornerRadiusMillimeters = m_cornerRadius->value();
    result.rotationDegrees = m_rotation->value();
    result.pinNumber = m_pinNumber->text();
    // The pin number is passed on as typed and the shape as its stored value; any further
    // adjustment is left to normalized().
    return result.normalized();
}
