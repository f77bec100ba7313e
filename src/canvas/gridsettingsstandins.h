#pragma once

#include "canvasgridsettings.h"

#include <QDialog>
#include <QString>

// Stands for the canvas and cursor settings dialog until it is built: shows that the settings cannot be changed in
// this version yet, and answers the settings it was given.
class CanvasGridSettingsDialog : public QDialog {
public:
    CanvasGridSettingsDialog(const CanvasGridSettings &settings, QWidget *parent = nullptr);

    CanvasGridSettings settings() const { return m_settings; }

private:
    CanvasGridSettings m_settings;
};

// Stands for writing the canvas keys of the settings store until they are read: writes nothing.
void saveCanvasGridSettings(const QString &settingsPath, const CanvasGridSettings &settings);
