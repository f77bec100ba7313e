/*
 * Shows a dialog that keeps a normalised copy of the settings it is given and offers just a
 * message and a Close button, next to a save function with an empty body.
 */
#include "gridsettingsstandins.h"

#include "phrasepairs.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

CanvasGridSettingsDialog::CanvasGridSettingsDialog(const CanvasGridSettings &settings, QWidget *parent)
    : QDialog(parent), m_settings(normalizeCanvasGridSettings(settings)) {
    setObjectName(QStringLiteral("canvasGridSettingsDialog"));
    setWindowTitle(Localization::pick("Canvas and cursor", "Канва и мышь"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(Localization::pick("This feature is not available in this version yet.",
                                                    "Эта функция пока недоступна в этой версии программы."),
                                 this));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close carries the reject role, so the box emits rejected for it and the dialog ends as
    // Rejected, not Accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void saveCanvasGridSettings(const QString &, const CanvasGridSettings &) {}
