#pragma once

#include "componentcatalog.h"

#include <QList>
#include <QString>

// The quick SMD footprint presets of the main window's "Add footprint" menu, the last preset used, and the
// footprint-only component that makes any footprint placeable without a real component.
namespace ComponentLibrary {

// Which submenu lists a preset.
enum class SmdFootprintKind : qint32 { RESISTOR = 0, CAPACITOR = 1, TRANSISTOR = 2, IC = 3 };

struct SmdFootprintPreset {
    QString id;   // preset code, for instance "resistor_0603"; the menu action's "smdPresetCode"
    QString name; // KiCad-style footprint name, for instance "Resistor_SMD:R_0603_1608Metric"
    QString reference;
    SmdFootprintKind kind = SmdFootprintKind::RESISTOR;
    DefinitionSnapshot snapshot; // what is placed
};

inline const QString kLastSmdFootprintPresetKey = QStringLiteral("drawing/smdFootprint/lastPreset");
inline const QString kDefaultSmdFootprintPreset = QStringLiteral("resistor_0603");

// The eleven presets in menu order, built anew on every call.
QList<SmdFootprintPreset> smdFootprintPresets();
// The first preset whose id equals the code exactly; null when none. The pointer refers into the list.
const SmdFootprintPreset *findSmdFootprintPreset(const QList<SmdFootprintPreset> &presets, const QString &code);
// The code stored in the settings store of the path (empty: the native store), "resistor_0603" when absent.
QString loadLastSmdFootprintPreset(const QString &settingsPath);
// Stores the code and writes the store to disk at once.
void saveLastSmdFootprintPreset(const QString &settingsPath, const QString &code);

SmdFootprintPreset makeSmdFootprintPreset(const QString &id, const QString &name, const QString &reference, qint32 kind,
                                          const FootprintDefinition &footprint);
// Appends the resistor and then the capacitor preset of one chip size.
void addChipPresets(QList<SmdFootprintPreset> &presets, const QString &code, const FootprintDefinition &footprint);

// The snapshot of a footprint placed without a component: a generated component whose pins are the distinct
// pin numbers of the pads, named after the name (the footprint's display name when the name is empty). The
// footprint's source document becomes the component's datasheet when it can be given an address of its own:
// a KiCad file, a datasheet of the catalog or of the built-in components with that id, or the land-pattern
// pages of the built-in chip and SOT-223 footprints. Otherwise there is no datasheet and the snapshot's copy of
// the footprint drops the reference, so that every snapshot made here is valid.
DefinitionSnapshot makeUnassignedFootprintComponent(const FootprintDefinition &footprint, const QString &name,
                                                    const ComponentCatalog &catalog = ComponentCatalog());
// The same; what the main window calls to place a footprint chosen in the library dock.
DefinitionSnapshot forwardUnassignedFootprintComponent(const FootprintDefinition &footprint, const QString &name,
                                                       const ComponentCatalog &catalog = ComponentCatalog());

// The addresses of the built-in land-pattern references.
inline const QString kVishayLandPatternAddress = QStringLiteral("https://www.vishay.com/doc?53017=");
inline const QString kNexperiaSot223Address = QStringLiteral("https://www.nexperia.com/packages/SOT223.html");

} // namespace ComponentLibrary
