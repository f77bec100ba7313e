#pragma once

#include <QList>
#include <QString>

// The SMD footprint presets of Draw Tools > Add footprint, with what their menu entries show. The
// component library will supply the presets with their placeable footprints; until it is part of the build
// the main window keeps this list of their menu data.
struct FootprintPreset {
    QString id;   // stored as the action property "smdPresetCode"
    QString name; // KiCad-style footprint name
    int kind = 0; // 0 resistor, 1 capacitor, 2 SOT package, 3 IC package
    QString displayName;
    int padCount = 0;
    double bodyWidthMm = 0.0;
    double bodyHeightMm = 0.0;
    QString sourceReference;
};

// The eleven presets in menu order.
QList<FootprintPreset> footprintPresetList();
// The preset with exactly that id, or null; the pointer refers into the list.
const FootprintPreset *findFootprintPreset(const QList<FootprintPreset> &presets, const QString &id);
// The preset id stored under "drawing/smdFootprint/lastPreset", "resistor_0603" when absent.
QString loadRememberedFootprintPreset(const QString &settingsPath);
