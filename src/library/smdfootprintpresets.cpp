/*
 * Wraps a bare footprint in a generated component so that it can be placed like a complete
 * definition, and builds the quick presets from the built-in footprints in the same way. Each
 * preset passes through makeSmdFootprintPreset, which has makeUnassignedFootprintComponent create
 * the pins and settle the source document: the reference either gains an address and becomes a
 * datasheet, or is dropped. The preset list is not kept here, so a caller holds its own copy and
 * searches that. The last two functions carry the most recent preset code to and from the settings
 * store, opening it afresh each time.
 */
#include "smdfootprintpresets.h"

#include "applicationsettings.h"
#include "builtinfootprints.h"

#include <QSet>
#include <QSettings>
#include <QUrl>

namespace ComponentLibrary {

namespace {

// Marks a reference whose remainder is the path of a local file.
const QString kKicadPrefix = QStringLiteral("KiCad:");

// The official address of the datasheet with that id, among the catalog's components and then the built-in
// component; empty when no such datasheet has one.
QString datasheetAddress(const QString &id, const ComponentCatalog &catalog) {
    // An entry whose address is blank is passed over, so a later datasheet with the same id can
    // still supply one.
    const auto addressIn = [&id](const ComponentDefinition &component) {
        for (const DatasheetReference &datasheet : component.datasheets) {
            if (datasheet.id == id && !datasheet.official_url.trimmed().isEmpty())
                return datasheet.official_url;
        }
        return QString();
    };
    // The catalog is searched first, so its address wins over that of the built-in component for
    // the same id.
    for (const ComponentDefinition &component : catalog.components) {
        const QString address = addressIn(component);
        if (!address.isEmpty())
            return address;
    }
    return addressIn(bc817Component());
}

// Where the footprint's source document can be read; empty when it has no address of its own.
QString sourceDocumentAddress(const QString &reference, const ComponentCatalog &catalog) {
    if (reference.startsWith(kKicadPrefix))
        return QUrl::fromLocalFile(reference.mid(kKicadPrefix.size())).toString();
    const QString address = datasheetAddress(reference, catalog);
    if (!address.isEmpty())
        return address;
    // These loose matches on part of the reference come after the exact id search, so a datasheet
    // registered under the full reference takes precedence.
    if (reference.startsWith(QLatin1String("Vishay")))
        return kVishayLandPatternAddress;
    if (reference.contains(QLatin1String("SOT223")))
        return kNexperiaSot223Address;
    return QString();
}

} // namespace

DefinitionSnapshot makeUnassignedFootprintComponent(const FootprintDefinition &footprint, const QString &name,
                                                    const ComponentCatalog &catalog) {
    DefinitionSnapshot snapshot;
    snapshot.footprint = footprint;
    ComponentDefinition &component = snapshot.component;
    // The id depends on the footprint alone, so two snapshots of one footprint share it even when
    // they were given different names.
    component.id = QStringLiteral("component.unassigned_footprint.") + footprint.id;
    component.version = QStringLiteral("1.0");
    component.display_name =
        QStringLiteral("Unassigned footprint: ") + (name.isEmpty() ? footprint.display_name : name);
    component.manufacturer = QStringLiteral("Unassigned");
    component.category = QStringLiteral("PCB footprint");
    component.description = QStringLiteral("PCB footprint only; no electronic component or value is assigned. Verify "
                                           "the exact land pattern before manufacturing.");
    component.default_footprint_id = footprint.id;
    component.compatible_footprint_ids = {footprint.id};

    const QString reference = footprint.source_document_reference;
    if (!reference.trimmed().isEmpty()) {
        const QString address = sourceDocumentAddress(reference, catalog);
        if (address.isEmpty()) {
            // Only the snapshot's copy is changed; the footprint passed in keeps its reference.
            snapshot.footprint.source_document_reference.clear();
        } else {
            DatasheetReference datasheet;
            // The datasheet takes the reference as its id, so the footprint's
            // source_document_reference names a datasheet that the component really has.
            datasheet.id = reference;
            datasheet.title = reference;
            datasheet.official_url = address;
            component.datasheets = {datasheet};
        }
    }

    // Several pads may share a number, but the component gets one pin for it. Pads numbered 1, 2,
    // 2, 3 give the pins 1, 2 and 3, in the order in which the numbers first appear.
    QSet<QString> numbers;
    for (const FootprintPad &pad : footprint.pads) {
        if (numbers.contains(pad.pin_number))
            continue;
        numbers.insert(pad.pin_number);
        ComponentPin pin;
        pin.id = QStringLiteral("pin_") + pad.pin_number;
        pin.number = pad.pin_number;
        pin.name = QStringLiteral("P") + pad.pin_number;
        component.pins.append(pin);
    }
    return snapshot;
}

DefinitionSnapshot forwardUnassignedFootprintComponent(const FootprintDefinition &footprint, const QString &name,
                                                       const ComponentCatalog &catalog) {
    return makeUnassignedFootprintComponent(footprint, name, catalog);
}

// The kind arrives as an integer and is cast without a range check, so it must be the value of a
// SmdFootprintKind enumerator.
SmdFootprintPreset makeSmdFootprintPreset(const QString &id, const QString &name, const QString &reference, qint32 kind,
                                          const FootprintDefinition &footprint) {
    SmdFootprintPreset preset;
    preset.id = id;
    preset.name = name;
    preset.reference = reference;
    preset.kind = static_cast<SmdFootprintKind>(kind);
    // No catalog is passed, so the reference can be resolved only through the KiCad prefix, the
    // built-in component or the two land-pattern pages.
    preset.snapshot = makeUnassignedFootprintComponent(footprint, name);
    return preset;
}

void addChipPresets(QList<SmdFootprintPreset> &presets, const QString &code, const FootprintDefinition &footprint) {
    // The starting value belongs to 1206, the one size without a branch below. Another chip size
    // needs its own branch, or it would be named 3216Metric too. For "0603" the results are
    // "resistor_0603" and "Resistor_SMD:R_0603_1608Metric".
    QString suffix = QStringLiteral("3216Metric");
    if (code == QLatin1String("0402"))
        suffix = QStringLiteral("1005Metric");
    else if (code == QLatin1String("0603"))
        suffix = QStringLiteral("1608Metric");
    else if (code == QLatin1String("0805"))
        suffix = QStringLiteral("2012Metric");
    const QString reference = QStringLiteral("REF");
    presets.append(makeSmdFootprintPreset(QStringLiteral("resistor_") + code,
                                          QStringLiteral("Resistor_SMD:R_%1_%2").arg(code, suffix), reference,
                                          qint32(SmdFootprintKind::RESISTOR), footprint));
    presets.append(makeSmdFootprintPreset(QStringLiteral("capacitor_") + code,
                                          QStringLiteral("Capacitor_SMD:C_%1_%2").arg(code, suffix), reference,
                                          qint32(SmdFootprintKind::CAPACITOR), footprint));
}

// Four chip sizes with two presets each, plus three packages, make the eleven entries. The ids are
// what the settings store, so renaming one leaves a saved code without a match;
// kDefaultSmdFootprintPreset must also stay among them.
QList<SmdFootprintPreset> smdFootprintPresets() {
    QList<SmdFootprintPreset> presets;
    addChipPresets(presets, QStringLiteral("0402"), chip0402Footprint());
    addChipPresets(presets, QStringLiteral("0603"), chip0603Footprint());
    addChipPresets(presets, QStringLiteral("0805"), chip0805Footprint());
    addChipPresets(presets, QStringLiteral("1206"), chip1206Footprint());
    const QString reference = QStringLiteral("REF");
    presets.append(makeSmdFootprintPreset(QStringLiteral("transistor_sot23"),
                                          QStringLiteral("Package_TO_SOT_SMD:SOT-23"), reference,
                                          qint32(SmdFootprintKind::TRANSISTOR), sot23Footprint()));
    presets.append(makeSmdFootprintPreset(QStringLiteral("transistor_sot223"),
                                          QStringLiteral("Package_TO_SOT_SMD:SOT-223"), reference,
                                          qint32(SmdFootprintKind::TRANSISTOR), sot223Footprint()));
    presets.append(makeSmdFootprintPreset(QStringLiteral("ic_soic8"),
                                          QStringLiteral("Package_SO:SOIC-8_3.9x4.9mm_P1.27mm"), reference,
                                          qint32(SmdFootprintKind::IC), soic8Footprint()));
    return presets;
}

// The list has to outlive the returned pointer, so the temporary result of smdFootprintPresets()
// must be stored before it is searched.
const SmdFootprintPreset *findSmdFootprintPreset(const QList<SmdFootprintPreset> &presets, const QString &code) {
    for (const SmdFootprintPreset &preset : presets) {
        if (preset.id == code)
            return &preset;
    }
    return nullptr;
}

// The stored text is returned as it is. It may name no existing preset, in which case
// findSmdFootprintPreset returns null.
QString loadLastSmdFootprintPreset(const QString &settingsPath) {
    const auto settings = openApplicationSettings(settingsPath);
    return settings->value(kLastSmdFootprintPresetKey, kDefaultSmdFootprintPreset).toString();
}

void saveLastSmdFootprintPreset(const QString &settingsPath, const QString &code) {
    const auto settings = openApplicationSettings(settingsPath);
    settings->setValue(kLastSmdFootprintPresetKey, code);
    settings->sync();
}

} // namespace ComponentLibrary
