/*
 * Supplies the table of SMD footprint presets, finds a preset by id and reads the id used last
 * from the settings. The table is built anew on each call: four chip sizes give a resistor and a
 * capacitor each, and three larger packages follow, eleven in total. The remembered id is not
 * checked against the table, so a caller looking it up must be ready for null.
 */
#include "footprintpresetlist.h"

#include "applicationsettings.h"

namespace {

// Adds a resistor and a capacitor that share body size and pad count. Code "0603" with
// "1608Metric" gives the id "resistor_0603" named "Resistor_SMD:R_0603_1608Metric", then
// "capacitor_0603" named "Capacitor_SMD:C_0603_1608Metric".
void addChip(QList<FootprintPreset> &list, const QString &code, const QString &metric, const QString &display,
             double width, double height) {
    const QString source = QStringLiteral("Vishay 53017 rev. 2026-03-26, IPC-7351A land pattern");
    // The initializers below are positional, so their order must follow the fields of
    // FootprintPreset.
    list.append({QStringLiteral("resistor_") + code, QStringLiteral("Resistor_SMD:R_%1_%2").arg(code, metric), 0,
                 display, 2, width, height, source});
    list.append({QStringLiteral("capacitor_") + code, QStringLiteral("Capacitor_SMD:C_%1_%2").arg(code, metric), 1,
                 display, 2, width, height, source});
}

} // namespace

QList<FootprintPreset> footprintPresetList() {
    QList<FootprintPreset> list;
    addChip(list, QStringLiteral("0402"), QStringLiteral("1005Metric"), QStringLiteral("0402 (1005 Metric)"), 1.0, 0.5);
    addChip(list, QStringLiteral("0603"), QStringLiteral("1608Metric"), QStringLiteral("0603 (1608 Metric)"), 1.6, 0.8);
    addChip(list, QStringLiteral("0805"), QStringLiteral("2012Metric"), QStringLiteral("0805 (2012 Metric)"), 2.0,
            1.25);
    addChip(list, QStringLiteral("1206"), QStringLiteral("3216Metric"), QStringLiteral("1206 (3216 Metric)"), 3.2, 1.6);
    list.append({QStringLiteral("transistor_sot23"), QStringLiteral("Package_TO_SOT_SMD:SOT-23"), 2,
                 QStringLiteral("SOT-23-3 (Nexperia reflow)"), 3, 2.9, 1.3,
                 QStringLiteral("datasheet.nexperia.bc817_series.rev8")});
    // The tab counts as a pad of its own, hence four.
    list.append({QStringLiteral("transistor_sot223"), QStringLiteral("Package_TO_SOT_SMD:SOT-223"), 2,
                 QStringLiteral("SOT-223-3 + Tab"), 4, 3.5, 6.5,
                 QStringLiteral("Nexperia SOT223 / SC-73 package information (2.3 mm pitch)")});
    list.append({QStringLiteral("ic_soic8"), QStringLiteral("Package_SO:SOIC-8_3.9x4.9mm_P1.27mm"), 3,
                 QStringLiteral("SOIC-8 3.9x4.9 P1.27"), 8, 3.9, 4.9, QString()});
    return list;
}

// The result points into the caller's list, so that list must outlive it and stay unmodified. The
// comparison is case-sensitive: "Resistor_0603" finds nothing.
const FootprintPreset *findFootprintPreset(const QList<FootprintPreset> &presets, const QString &id) {
    for (const FootprintPreset &preset : presets) {
        if (preset.id == id) {
            return &preset;
        }
    }
    return nullptr;
}

// The default applies only when the key is missing; a stored id that matches no preset is returned
// unchanged.
QString loadRememberedFootprintPreset(const QString &settingsPath) {
    const auto settings = openApplicationSettings(settingsPath);
    return settings->value(QStringLiteral("drawing/smdFootprint/lastPreset"), QStringLiteral("resistor_0603"))
        .toString();
}
