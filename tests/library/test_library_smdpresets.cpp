/*
 * Checks the list of quick SMD presets, the lookup by id, the stored last choice, and the
 * component that is built around a bare footprint. The presets already carry such a component in
 * their snapshot, so several tests reach it through findSmdFootprintPreset, while others call
 * makeUnassignedFootprintComponent directly. Snapshots from both routes are passed to
 * validateDefinitionSnapshot, which returns a list of problems that must be empty. The data-driven
 * tests take their rows from the function of the same name ending in _data.
 */
#include "builtinfootprints.h"
#include "componentvalidation.h"
#include "footprintsave.h"
#include "kicadfootprintreader.h"
#include "libraryfixtures.h"
#include "smdfootprintpresets.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

using namespace ComponentLibrary;
namespace L = LibraryFixtures;

namespace {

// Changes only the source of a 0603 chip, so a difference between the datasheet rows can come from
// nothing but that text.
FootprintDefinition footprintWithSource(const QString &source) {
    FootprintDefinition footprint = chip0603Footprint();
    footprint.source_document_reference = source;
    return footprint;
}

QString kicadFixture(const QString &name) {
    // The macro is joined to the neighbouring literal at compile time, so it must expand to a
    // string literal, not to a variable.
    return QStringLiteral(VELMORA_TEST_DATA_DIR "/library/kicad/Test_Lib.pretty/") + name;
}

} // namespace

// The quick SMD presets, the remembered last preset, and the footprint-only component every footprint can be
// placed with.
class TestSmdPresets : public QObject {
    Q_OBJECT

private slots:
    void presetList();
    void lookupIsExact_data();
    void lookupIsExact();
    void lastPresetIsRemembered();
    void chipSuffixes();
    void unassignedComponent();
    void pinsOnePerNumber();
    void datasheetAddresses_data();
    void datasheetAddresses();
    void everyFootprintSourceGivesAValidSnapshot();
};

void TestSmdPresets::presetList() {
    const QList<SmdFootprintPreset> presets = smdFootprintPresets();
    QStringList ids;
    for (const SmdFootprintPreset &preset : presets) {
        ids << preset.id;
        QCOMPARE(preset.reference, QStringLiteral("REF"));
    }
    // The order is part of the check, and the indexes used below depend on it: 2 and 3 are the
    // 0603 pair, 9 is the SOT-223 and 10 the SOIC-8.
    QCOMPARE(ids, QStringList({"resistor_0402", "capacitor_0402", "resistor_0603", "capacitor_0603", "resistor_0805",
                               "capacitor_0805", "resistor_1206", "capacitor_1206", "transistor_sot23",
                               "transistor_sot223", "ic_soic8"}));
    QCOMPARE(presets.at(3).name, QStringLiteral("Capacitor_SMD:C_0603_1608Metric"));
    QCOMPARE(presets.at(3).kind, SmdFootprintKind::CAPACITOR);
    QCOMPARE(presets.at(9).kind, SmdFootprintKind::TRANSISTOR);
    QCOMPARE(presets.at(10).kind, SmdFootprintKind::IC);
    // The resistor and the capacitor of one size share the chip footprint.
    QCOMPARE(presets.at(2).snapshot.footprint, presets.at(3).snapshot.footprint);
    QCOMPARE(presets.at(2).snapshot.footprint, chip0603Footprint());
}

void TestSmdPresets::lookupIsExact_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("found");
    // ic_soic8 has to remain the last preset in the list, because lookupIsExact compares the match
    // with presets.last().
    QTest::newRow("exact") << "ic_soic8" << true;
    QTest::newRow("capitals") << "IC_SOIC8" << false;
    QTest::newRow("leading space") << " ic_soic8" << false;
    QTest::newRow("empty") << "" << false;
}

void TestSmdPresets::lookupIsExact() {
    QFETCH(QString, code);
    QFETCH(bool, found);
    const QList<SmdFootprintPreset> presets = smdFootprintPresets();
    // The result is a pointer into the list passed in, or null when no id matches. Comparing
    // addresses below proves that it is the list's own element and not an equal copy, so the list
    // has to outlive the pointer.
    const SmdFootprintPreset *preset = findSmdFootprintPreset(presets, code);
    QCOMPARE(preset != nullptr, found);
    if (preset)
        QCOMPARE(preset, &presets.last());
}

void TestSmdPresets::lastPresetIsRemembered() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    // The file does not exist yet, so this is the default for a missing value.
    QCOMPARE(loadLastSmdFootprintPreset(path), QStringLiteral("resistor_0603"));
    saveLastSmdFootprintPreset(path, QStringLiteral("capacitor_1206"));
    // Reads the key directly instead of through the load function. If save and load both moved to
    // a new key, the round trip below would still pass, but this check would not.
    QCOMPARE(QSettings(path, QSettings::IniFormat).value(QStringLiteral("drawing/smdFootprint/lastPreset")).toString(),
             QStringLiteral("capacitor_1206"));
    QCOMPARE(loadLastSmdFootprintPreset(path), QStringLiteral("capacitor_1206"));
    // A code that names no preset comes back as stored; the caller falls back.
    saveLastSmdFootprintPreset(path, QStringLiteral("resistor_2512"));
    QCOMPARE(loadLastSmdFootprintPreset(path), QStringLiteral("resistor_2512"));
}

void TestSmdPresets::chipSuffixes() {
    QList<SmdFootprintPreset> presets;
    // Each call appends a resistor and then a capacitor, so indexes 0 and 1 come from the first
    // call and 3 is the capacitor of the second. The size code goes into the id and the name as
    // given: 2512 with the 1206 footprint yields R_2512_3216Metric.
    addChipPresets(presets, QStringLiteral("2512"), chip1206Footprint());
    addChipPresets(presets, QStringLiteral("0805"), chip0805Footprint());
    QCOMPARE(presets.size(), 4);
    QCOMPARE(presets.at(0).id, QStringLiteral("resistor_2512"));
    QCOMPARE(presets.at(0).name, QStringLiteral("Resistor_SMD:R_2512_3216Metric"));
    QCOMPARE(presets.at(1).name, QStringLiteral("Capacitor_SMD:C_2512_3216Metric"));
    QCOMPARE(presets.at(3).name, QStringLiteral("Capacitor_SMD:C_0805_2012Metric"));
}

void TestSmdPresets::unassignedComponent() {
    // The list is kept: the preset points into it.
    const QList<SmdFootprintPreset> presets = smdFootprintPresets();
    const SmdFootprintPreset *preset = findSmdFootprintPreset(presets, QStringLiteral("resistor_0603"));
    QVERIFY(preset);
    // A reference into the preset's snapshot, valid only as long as the list above exists.
    const ComponentDefinition &component = preset->snapshot.component;
    QCOMPARE(component.id, QStringLiteral("component.unassigned_footprint.footprint.0603_1608metric"));
    QCOMPARE(component.version, QStringLiteral("1.0"));
    QCOMPARE(component.display_name, QStringLiteral("Unassigned footprint: Resistor_SMD:R_0603_1608Metric"));
    QCOMPARE(component.manufacturer, QStringLiteral("Unassigned"));
    QCOMPARE(component.category, QStringLiteral("PCB footprint"));
    // The footprint is both the default and the single compatible one, so the two fields have to
    // name the same id.
    QCOMPARE(component.default_footprint_id, chip0603Footprint().id);
    QCOMPARE(component.compatible_footprint_ids, QStringList{chip0603Footprint().id});
    // The two pads of the chip give two pins; the pin id is pin_ plus the pad's number and the
    // name is P plus that number.
    QCOMPARE(component.pins.size(), 2);
    QCOMPARE(component.pins.at(1).id, QStringLiteral("pin_2"));
    QCOMPARE(component.pins.at(1).name, QStringLiteral("P2"));

    // Only an empty name falls back to the footprint's display name; blanks are a name.
    const FootprintDefinition footprint = sot23Footprint();
    QCOMPARE(makeUnassignedFootprintComponent(footprint, QString()).component.display_name,
             QStringLiteral("Unassigned footprint: ") + footprint.display_name);
    // The two blanks are kept after the prefix, which itself ends in a space, so three spaces
    // follow the colon.
    QCOMPARE(makeUnassignedFootprintComponent(footprint, QStringLiteral("  ")).component.display_name,
             QStringLiteral("Unassigned footprint:   "));
    // The forwarding function has to give an equal snapshot for the same footprint and name.
    QCOMPARE(forwardUnassignedFootprintComponent(footprint, QStringLiteral("x")),
             makeUnassignedFootprintComponent(footprint, QStringLiteral("x")));
}

void TestSmdPresets::pinsOnePerNumber() {
    FootprintDefinition footprint = sot23Footprint();
    // Two pads now share number 1. Pins are made per distinct number, not per pad, so the
    // component gets pin_1 and pin_2 and the repeated number adds none.
    footprint.pads[2].pin_number = QStringLiteral("1");
    const DefinitionSnapshot snapshot = makeUnassignedFootprintComponent(footprint, QString());
    QCOMPARE(snapshot.component.pins.size(), 2);
    QCOMPARE(snapshot.component.pins.at(0).id, QStringLiteral("pin_1"));
    QCOMPARE(snapshot.component.pins.at(1).id, QStringLiteral("pin_2"));
    // Several pads on one pin must still pass validation.
    QVERIFY(validateDefinitionSnapshot(snapshot).isEmpty());
}

void TestSmdPresets::datasheetAddresses_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("address"); // empty: no datasheet, and the snapshot's footprint drops the source
    // The path contains SOT-223 on purpose of the row below: the KiCad prefix has to win over a
    // package name, giving the address of the local file instead of the built-in SOT-223 page.
    const QString kicadPath = QStringLiteral("/usr/share/kicad/footprints/Package_TO_SOT_SMD.pretty/SOT-223.kicad_mod");
    QTest::newRow("none") << QString() << QString();
    QTest::newRow("blank") << QStringLiteral("  ") << QString();
    QTest::newRow("KiCad file, even named SOT223")
        << QStringLiteral("KiCad:") + kicadPath << QUrl::fromLocalFile(kicadPath).toString();
    QTest::newRow("built-in chip land pattern")
        << chip0402Footprint().source_document_reference << kVishayLandPatternAddress;
    QTest::newRow("built-in SOT-223 package") << sot223Footprint().source_document_reference << kNexperiaSot223Address;
    // The source is the id of a data sheet held by a built-in component, and the expected address
    // is read from that component, so the row follows a change of the address there.
    QTest::newRow("built-in data sheet id")
        << sot23Footprint().source_document_reference << bc817Component().datasheets.first().official_url;
    // This id is resolved through the catalog that datasheetAddresses passes in, not through the
    // built-in components.
    QTest::newRow("data sheet id of the catalog")
        << QStringLiteral("ds") << QStringLiteral("https://example.com/r.pdf");
    QTest::newRow("user footprint") << kGeneratedFootprintSource << QString();
    QTest::newRow("anything else") << QStringLiteral("Some vendor drawing") << QString();
}

void TestSmdPresets::datasheetAddresses() {
    QFETCH(QString, source);
    QFETCH(QString, address);
    ComponentCatalog catalog;
    // The catalog holds one component, which supplies the data sheet for the "ds" row; the other
    // rows get the same catalog and must not be affected by it.
    catalog.components = {L::packComponent(QStringLiteral("component.pack"), QStringLiteral("footprint.pack"))};
    const DefinitionSnapshot snapshot =
        makeUnassignedFootprintComponent(footprintWithSource(source), QStringLiteral("Name"), catalog);
    if (address.isEmpty()) {
        QVERIFY(snapshot.component.datasheets.isEmpty());
        // A blank source is left exactly as it was, so two blanks stay two blanks. A source with
        // text but no address, such as "Some vendor drawing", is cleared in the snapshot's
        // footprint.
        QCOMPARE(snapshot.footprint.source_document_reference, source.trimmed().isEmpty() ? source : QString());
    } else {
        QCOMPARE(snapshot.component.datasheets.size(), 1);
        const DatasheetReference &datasheet = snapshot.component.datasheets.first();
        // The datasheet's id is the source text itself, so the reference kept in the footprint
        // still names a datasheet of the component.
        QCOMPARE(datasheet.id, source);
        QCOMPARE(datasheet.title, source);
        QCOMPARE(datasheet.official_url, address);
        // No pinout page is known for a datasheet made from a source text, and -1 stands for that.
        QCOMPARE(datasheet.pinout_page, -1);
        QCOMPARE(snapshot.footprint.source_document_reference, source);
    }
    // Holds for both branches: with a datasheet the reference matches its id, and without one it
    // is blank.
    QCOMPARE(validateDefinitionSnapshot(snapshot), QStringList());
}

void TestSmdPresets::everyFootprintSourceGivesAValidSnapshot() {
    // Gathers footprints of each origin in one list: built-in, preset, user-made, library pack and
    // KiCad file. The loop at the end then wraps them all in the same way.
    QList<FootprintDefinition> footprints = builtinFootprints();
    for (const SmdFootprintPreset &preset : smdFootprintPresets()) {
        QCOMPARE(validateDefinitionSnapshot(preset.snapshot), QStringList());
        footprints.append(preset.snapshot.footprint);
    }
    FootprintDefinition user = chip0805Footprint();
    // The prefix and the generated source are what make this copy of the 0805 chip a user
    // footprint.
    user.id = kUserFootprintIdPrefix + QStringLiteral("my_chip");
    user.version = QStringLiteral("1");
    user.source_document_reference = kGeneratedFootprintSource;
    footprints.append(user);
    footprints.append(L::packFootprint(QStringLiteral("footprint.pack"), QStringLiteral("1.0")));
    ExternalFootprintEntry entry;
    entry.source = QStringLiteral("kicad");
    entry.library = QStringLiteral("Test_Lib");
    entry.footprintName = QStringLiteral("Chip_Two_Pads");
    entry.filePath = kicadFixture(QStringLiteral("Chip_Two_Pads.kicad_mod"));
    FootprintDefinition kicad;
    QString error;
    // QVERIFY2 leaves the test on failure, so a half-read footprint is never appended, and the
    // message carries the reader's error.
    QVERIFY2(readKicadFootprint(entry, kicad, &error), qPrintable(error));
    footprints.append(kicad);
    // as_const keeps the range loop from detaching the list.
    for (const FootprintDefinition &footprint : std::as_const(footprints)) {
        const DefinitionSnapshot snapshot = makeUnassignedFootprintComponent(footprint, footprint.display_name);
        // The message names the footprint and its problems, since the line number alone would not
        // tell which entry of the list failed.
        QVERIFY2(validateDefinitionSnapshot(snapshot).isEmpty(),
                 qPrintable(footprint.id + QStringLiteral(": ") + validateDefinitionSnapshot(snapshot).join(' ')));
    }
}

// Creates only a core application, so the tests here must not use widgets or pixmaps.
QTEST_GUILESS_MAIN(TestSmdPresets)
#include "test_library_smdpresets.moc"
