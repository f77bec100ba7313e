/*
 * Builds the form that picks a stack entry and a name for a new CAD layer, and hands the choices
 * back through getters; it creates no layer itself. The combo box is filled from the stack in
 * order, so a row number is also an index into the stack, and the getters rely on that. A change
 * of row goes through followEntry, which may rewrite the name.
 */
#include "cadlayerdialog.h"

#include "applicationmenutranslator.h"
#include "derivedlayerrecords.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
// The inner copper layers the dialog offers.
constexpr int kInnerCopperLayers = 8;
} // namespace

CadLayerDialog::CadLayerDialog(const QString &cropName, const QString &cropSlot, QWidget *parent)
    : QDialog(parent), m_stack(defaultLayerStack(kInnerCopperLayers)) {
    setObjectName(QStringLiteral("cadLayerDialog"));
    setWindowTitle(QStringLiteral("Create CAD layer"));

    // The Crop's name is the user's: shown as written, never as markup and never translated.
    m_crop = new QLabel(cropName, this);
    m_crop->setObjectName(QStringLiteral("cadLayerCropName"));
    m_crop->setTextFormat(Qt::PlainText);
    Localization::keepUserTexts(m_crop);

    m_entries = new QComboBox(this);
    m_entries->setObjectName(QStringLiteral("cadLayerGerberLayer"));
    for (const LayerStackEntry &entry : std::as_const(m_stack))
        m_entries->addItem(entry.name);
    const int preselected = preselectedStackEntry(m_stack, cropSlot);
    // Filling the box and setting this row both happen before the signal is connected, so
    // followEntry cannot run while m_name is still null.
    m_entries->setCurrentIndex(preselected);

    m_name = new QLineEdit(proposedCadLayerName(m_stack.value(preselected)), this);
    m_name->setObjectName(QStringLiteral("cadLayerName"));

    // The combo's texts follow the interface language; the name proposed is built from the entry itself.
    connect(m_entries, &QComboBox::currentIndexChanged, this, [this](int index) { followEntry(index); });

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Crop background:"), m_crop);
    form->addRow(QStringLiteral("Gerber layer:"), m_entries);
    form->addRow(QStringLiteral("CAD layer name:"), m_name);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

int CadLayerDialog::entryIndex() const {
    return m_entries->currentIndex();
}

// With no current row the index is -1, and value() then returns a default-constructed entry
// instead of reading out of range.
LayerStackEntry CadLayerDialog::entry() const {
    return m_stack.value(m_entries->currentIndex());
}

QString CadLayerDialog::layerName() const {
    return m_name->text().trimmed();
}

// The test looks at the present text, not at whether it was edited, so a name typed back into the
// proposed form follows the entry again.
void CadLayerDialog::followEntry(int index) {
    if (index >= 0 && index < m_stack.size() && cadLayerNameFollowsEntry(m_name->text()))
        m_name->setText(proposedCadLayerName(m_stack.at(index)));
}
