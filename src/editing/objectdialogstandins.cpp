/*
 * Builds a modal form for pad settings and turns its fields back into a settings value. The
 * constructor fills the widgets from the settings it is given, and settings() later reads the same
 * widgets, so nothing is written back to the caller's copy. Two helpers make the number fields and
 * the button row, which ends the dialog as accepted or rejected.
 */
#include "objectdialogstandins.h"

#include "phrasepairs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// The buttons only set the dialog's result and close it; no field is checked here, so limits come
// from the spin boxes and from normalized().
QDialogButtonBox *okCancel(QDialog *dialog) {
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// The order matters: a new box holds two decimals and stops at 99.99, so setting the value first
// would turn 0.125 into 0.13 and cut 150 down to 99.99.
QDoubleSpinBox *spinBox(QWidget *parent, double minimum, double maximum, double value) {
    auto *box = new QDoubleSpinBox(parent);
    box->setDecimals(3);
    box->setRange(minimum, maximum);
    box->setValue(value);
    return box;
}

} // namespace

SmdPadToolDialog::SmdPadToolDialog(const SmdPadToolSettings &settings, QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("smdPadToolDialog"));
    setWindowTitle(Localization::pick("SMD PAD", "SMD PAD"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_shape = new QComboBox(this);
    m_shape->addItem(QStringLiteral("RECT"), SmdPadShapeRect);
    m_shape->addItem(QStringLiteral("ROUNDED_RECT"), SmdPadShapeRoundedRect);
    m_shape->addItem(QStringLiteral("OVAL"), SmdPadShapeOval);
    m_shape->addItem(QStringLiteral("ROUND"), SmdPadShapeRound);
    // findData gives -1 for a shape code that is not in the list; the maximum with 0 then shows
    // RECT.
    m_shape->setCurrentIndex(std::max(0, m_shape->findData(settings.shape)));
    m_width = spinBox(this, 0.01, 1000.0, settings.widthMillimeters);
    m_height = spinBox(this, 0.01, 1000.0, settings.heightMillimeters);
    m_radius = spinBox(this, 0.0, 500.0, settings.cornerRadiusMillimeters);
    m_rotation = spinBox(this, -360.0, 360.0, settings.rotationDegrees);
    m_pinNumber = new QLineEdit(settings.pinNumber, this);
    form->addRow(Localization::pick("Shape:", "Форма:"), m_shape);
    form->addRow(Localization::pick("Width (mm):", "Ширина (мм):"), m_width);
    form->addRow(Localization::pick("Height (mm):", "Высота (мм):"), m_height);
    form->addRow(Localization::pick("Corner radius (mm):", "Радиус угла (мм):"), m_radius);
    form->addRow(Localization::pick("Rotation (degrees):", "Поворот (градусы):"), m_rotation);
    form->addRow(Localization::pick("Pin number:", "Номер вывода:"), m_pinNumber);
    // The form was made without a parent; adding it here hands it to the dialog's layout, which
    // then owns it.
    layout->addLayout(form);
    layout->addWidget(okCancel(this));
}

SmdPadToolDialog::~SmdPadToolDialog() = default;

// The shape comes from the item's data, not its index or text, so entries can be reordered or
// renamed without changing the stored code.
SmdPadToolSettings SmdPadToolDialog::settings() const {
    SmdPadToolSettings result;
    result.shape = m_shape->currentData().toInt();
    result.widthMillimeters = m_width->value();
    result.heightMillimeters = m_height->value();
    result.cornerRadiusMillimeters = m_radius->value();
    result.rotationDegrees = m_rotation->value();
    result.pinNumber = m_pinNumber->text();
    return result.normalized();
}
