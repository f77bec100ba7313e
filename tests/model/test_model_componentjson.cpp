/*
 * Checks the JSON writers and readers for component instances, component definitions and footprint
 * definitions. The error tests write a valid fixture, replace or remove one value by its path,
 * read the result and compare the exact message, so a changed wording or path fails here. Reading
 * has two stages that the messages tell apart: field checks name the path of the bad value, while
 * rule checks on the parsed object start with Invalid. A reader of a whole object must leave its
 * output alone on failure and clear the error text on success. The small field readers are also
 * tested alone, and the last test uses very long arrays.
 */
#include "componentfixtures.h"
#include "componentjson.h"

#include <QJsonDocument>
#include <QtTest>

#include <limits>

using namespace ComponentLibrary;
namespace F = ComponentFixtures;

namespace {

// A full round trip through the bytes of a JSON document, as the project file and the catalog do.
QJsonObject throughText(const QJsonObject &object) {
    QJsonParseError parseError;
    // Numbers pass through their decimal text here, so doubles must be written with enough digits
    // to come back unchanged.
    const QJsonDocument document = QJsonDocument::fromJson(QJsonDocument(object).toJson(), &parseError);
    return document.object();
}

// QJsonObject reports an absent key as Undefined, and F::setAt given this value drops the key at
// the path. Null would not do, since a null is a value that is present.
const QJsonValue kRemove = QJsonValue(QJsonValue::Undefined);

// Puts the path of the snapshot's component in front of the tail, so rows name only the part below
// it. In a path, a string is an object key and a number is a zero-based array index.
QVariantList comp(QVariantList tail) {
    return QVariantList{QStringLiteral("definition_snapshot"), QStringLiteral("component")} + tail;
}

// Same as comp, for the footprint half of the snapshot.
QVariantList foot(QVariantList tail) {
    return QVariantList{QStringLiteral("definition_snapshot"), QStringLiteral("footprint")} + tail;
}

// Messages for nested fields begin with the path from the root object. These two match the paths
// built by comp and foot.
const QString kSnapshotComponent = QStringLiteral("component_instance.definition_snapshot.component");
const QString kSnapshotFootprint = QStringLiteral("component_instance.definition_snapshot.footprint");

} // namespace

class TestComponentJson : public QObject {
    Q_OBJECT

private slots:
    void roundTrip();
    void optionalKeysAndDefaults();
    void instanceErrors_data();
    void instanceErrors();
    void definitionErrors_data();
    void definitionErrors();
    void failedReadLeavesOutputUnchanged();
    void fieldReaders_data();
    void fieldReaders();
    void hugeArrays();
};

// Sets optional fields to values other than the reader's defaults, because a field that was lost
// in writing would otherwise be filled in again and go unnoticed.
void TestComponentJson::roundTrip() {
    ComponentInstance instance = F::instance();
    instance.placement_content = PlacementContent::FOOTPRINT_ONLY;
    instance.commutation_role = kCommutationRoleResistorDc;
    instance.confirmed_pad_nets.insert(QStringLiteral("pad_2"), QStringLiteral("GND"));
    // The Cyrillic text checks that characters outside ASCII survive the UTF-8 bytes of the
    // document.
    instance.confirmed_pad_nets.insert(QStringLiteral("pad_1"), QStringLiteral("Сеть 1"));
    instance.definition_snapshot.component.image_asset_keys = {QStringLiteral("image.top")};
    instance.definition_snapshot.component.datasheets[0].local_cache_key = QStringLiteral("pdf.main");
    // Sixty-four hexadecimal digits, the length of a SHA-256 digest in text form.
    instance.definition_snapshot.component.datasheets[0].sha256 = QString(64, QLatin1Char('a'));
    instance.definition_snapshot.component.pins[2].electrical_type = PinElectricalType::NOT_CONNECTED;
    FootprintPad &pad = instance.definition_snapshot.footprint.pads[2];
    pad.shape = PadShape::OVAL;
    // The drill has to stay smaller than the pad's copper, or the reader would refuse the
    // footprint.
    pad.drill_diameter_mm = 0.3;
    pad.drill_plated = false;
    pad.roundrect_radius_ratio = 0.1;
    // The sum gives 0.30000000000000004 and a third has no exact binary form, so a writer that
    // rounds would be noticed when the two written objects are compared below.
    pad.center_mm = QPointF(0.1 + 0.2, -1.0 / 3.0);
    instance.definition_snapshot.footprint.mount_technology = MountTechnology::MIXED;

    const QJsonObject written = writeComponentInstance(instance);
    ComponentInstance read;
    // Starts with text in it, so that the empty check after the read proves something.
    QString error = QStringLiteral("stale");
    QVERIFY2(readComponentInstance(throughText(written), read, &error), qPrintable(error));
    QVERIFY(error.isEmpty());
    QCOMPARE(read, instance);
    // Writing the result again must give the same object. This would also catch a lost field that
    // the equality operator did not compare.
    QCOMPARE(writeComponentInstance(read), written);
    // A round trip would still pass if writer and reader both changed a name together, yet stored
    // files would no longer load. These checks pin the names themselves.
    QCOMPARE(written.value(QStringLiteral("board_side")).toString(), QStringLiteral("BOTTOM"));
    QCOMPARE(written.value(QStringLiteral("placement_content")).toString(), QStringLiteral("FOOTPRINT_ONLY"));
    QCOMPARE(written.value(QStringLiteral("confirmed_pad_nets")).toObject().value(QStringLiteral("pad_1")).toString(),
             QStringLiteral("Сеть 1"));

    ComponentDefinition definition;
    // Both halves of the snapshot must also be readable on their own, without an instance around
    // them.
    QVERIFY(readComponentDefinition(throughText(writeComponentDefinition(instance.definition_snapshot.component)),
                                    definition, &error));
    QCOMPARE(definition, instance.definition_snapshot.component);
    FootprintDefinition footprint;
    QVERIFY(readFootprintDefinition(throughText(writeFootprintDefinition(instance.definition_snapshot.footprint)),
                                    footprint, &error));
    QCOMPARE(footprint, instance.definition_snapshot.footprint);

    // Every enumeration value survives by name.
    for (int type = 0; type <= 8; ++type) {
        PinElectricalType parsed = PinElectricalType::UNSPECIFIED;
        ComponentPin pin;
        // The cast walks the enumeration by number from 0 to 8, so an enumerator added after 8 is
        // not covered until the loop bound grows.
        pin.electrical_type = PinElectricalType(type);
        // The name goes from the pin writer straight to the parser, so no valid component has to
        // be built around each type.
        QVERIFY(
            parsePinElectricalType(writeComponentPin(pin).value(QStringLiteral("electrical_type")).toString(), parsed));
        QCOMPARE(parsed, PinElectricalType(type));
    }
    // UNSPECIFIED is left out because the reader refuses an instance without a side, as a row of
    // instanceErrors_data shows.
    for (BoardSide side : {BoardSide::TOP, BoardSide::BOTTOM, BoardSide::INNER}) {
        ComponentInstance sided = F::instance();
        sided.board_side = side;
        QVERIFY(readComponentInstance(writeComponentInstance(sided), read, &error));
        QCOMPARE(read.board_side, side);
    }
    for (PadShape shape : {PadShape::RECTANGLE, PadShape::ROUNDED_RECTANGLE, PadShape::ROUND, PadShape::OVAL}) {
        FootprintDefinition shaped = F::footprint();
        shaped.pads[0].shape = shape;
        QVERIFY(readFootprintDefinition(writeFootprintDefinition(shaped), footprint, &error));
        QCOMPARE(footprint.pads[0].shape, shape);
    }
}

// Takes the optional keys away, checks the defaults the reader puts in their place, and then
// checks what is written for those defaults.
void TestComponentJson::optionalKeysAndDefaults() {
    QJsonObject object = writeComponentInstance(F::instance());
    // Two kinds of optional key: the role and the nets are left out of the file here, while
    // image_asset_keys is written as an array even though the reader can do without it.
    QVERIFY(!object.contains(QStringLiteral("commutation_role")));
    QVERIFY(!object.contains(QStringLiteral("confirmed_pad_nets")));
    QVERIFY(object.value(QStringLiteral("definition_snapshot"))
                .toObject()
                .value(QStringLiteral("component"))
                .toObject()
                .value(QStringLiteral("image_asset_keys"))
                .isArray());

    // F::setAt returns the whole changed root as a value, so each result is turned back into an
    // object and carries the earlier edits along.
    object = F::setAt(object, {QStringLiteral("placement_content")}, kRemove).toObject();
    object = F::setAt(object, comp({QStringLiteral("image_asset_keys")}), kRemove).toObject();
    object = F::setAt(object, foot({QStringLiteral("pads"), 0, QStringLiteral("roundrect_radius_ratio")}), kRemove)
                 .toObject();
    object = F::setAt(object, foot({QStringLiteral("pads"), 0, QStringLiteral("drill_plated")}), kRemove).toObject();
    // An empty role and an empty net object are accepted and mean the same as a missing key.
    object = F::setAt(object, {QStringLiteral("commutation_role")}, QString()).toObject();
    object = F::setAt(object, {QStringLiteral("confirmed_pad_nets")}, QJsonObject()).toObject();
    // Keys the reader does not know are ignored, not refused. They are also not kept, so they are
    // gone after the next write.
    object = F::setAt(object, {QStringLiteral("unknown_key")}, 42).toObject();

    ComponentInstance read;
    QString error;
    QVERIFY2(readComponentInstance(object, read, &error), qPrintable(error));
    QCOMPARE(read.placement_content, PlacementContent::ASSIGNED_COMPONENT);
    QVERIFY(read.commutation_role.isEmpty());
    QVERIFY(read.confirmed_pad_nets.isEmpty());
    QVERIFY(read.definition_snapshot.component.image_asset_keys.isEmpty());
    // Markings may hold an empty string, which must keep its place in the list. Image asset keys
    // and compatible footprint ids refuse blank elements.
    QCOMPARE(read.definition_snapshot.component.markings, (QStringList{QStringLiteral("6C"), QString()}));
    // Pad 0 lost both keys above, so 0.25 and true are the reader's defaults.
    QCOMPARE(read.definition_snapshot.footprint.pads[0].roundrect_radius_ratio, 0.25);
    QCOMPARE(read.definition_snapshot.footprint.pads[0].drill_plated, true);

    const QJsonObject written = writeComponentInstance(read);
    QVERIFY(!written.contains(QStringLiteral("commutation_role")));
    QVERIFY(!written.contains(QStringLiteral("confirmed_pad_nets")));
    QVERIFY(!written.contains(QStringLiteral("unknown_key")));
    const QJsonObject pad = written.value(QStringLiteral("definition_snapshot"))
                                .toObject()
                                .value(QStringLiteral("footprint"))
                                .toObject()
                                .value(QStringLiteral("pads"))
                                .toArray()
                                .at(0)
                                .toObject();
    // The defaults are written out explicitly, so a saved file no longer depends on what the
    // reader assumes for a missing key.
    QCOMPARE(pad.value(QStringLiteral("roundrect_radius_ratio")).toDouble(), 0.25);
    QCOMPARE(pad.value(QStringLiteral("drill_plated")).toBool(), true);
}

// Each row breaks one value of an otherwise valid instance, so the expected message can come from
// that value alone. Rows run from the instance's own fields through the snapshot's component to
// its footprint.
void TestComponentJson::instanceErrors_data() {
    QTest::addColumn<QVariantList>("path");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("expected");

    const double inf = std::numeric_limits<double>::infinity();
    // The parameter types convert braces and literals to the exact column types. Streaming them
    // into newRow directly would not work, because Qt Test requires the type declared by
    // addColumn.
    auto row = [](const char *name, const QVariantList &path, const QJsonValue &value, const QString &expected) {
        QTest::newRow(name) << path << value << expected;
    };

    row("id missing", {"id"}, kRemove, "Component field 'component_instance.id' must be a string.");
    // A single space counts as empty: the blank check ignores white space, and the tab in the
    // board side row below is treated alike.
    row("id blank", {"id"}, " ", "Component field 'component_instance.id' cannot be empty.");
    row("designator number", {"reference_designator"}, 1,
        "Component field 'component_instance.reference_designator' must be a string.");
    row("layer blank", {"layer_id"}, "", "Component field 'component_instance.layer_id' cannot be empty.");
    // Enumeration names must match exactly. Neither case nor padding is forgiven, and the message
    // quotes the value untrimmed so that a stray space can be seen.
    row("side lower case", {"board_side"}, "top", "Unknown board side 'top' at 'component_instance'.");
    row("side padded", {"board_side"}, " TOP", "Unknown board side ' TOP' at 'component_instance'.");
    row("side blank", {"board_side"}, "\t", "Component field 'component_instance.board_side' cannot be empty.");
    // This is a known name, so parsing succeeds and the refusal comes from the rule check that
    // follows. Hence the different form of the message.
    row("side unspecified", {"board_side"}, "UNSPECIFIED", "Invalid component instance: Board side is required.");
    row("position array", {"position_mm"}, QJsonArray{1, 2},
        "Component field 'component_instance.position_mm' must be an object.");
    row("position x text", {"position_mm", "x"}, "1",
        "Component field 'component_instance.position_mm.x' must be numeric.");
    // Infinity is a number and passes the type check, then fails the finite check. JSON text has
    // no form for it, which is one reason why these rows edit the object in memory.
    row("position y infinite", {"position_mm", "y"}, inf,
        "Component field 'component_instance.position_mm.y' must be finite.");
    row("rotation null", {"rotation_degrees"}, QJsonValue::Null,
        "Component field 'component_instance.rotation_degrees' must be numeric.");
    // Types are not converted: 1 is not taken for true, just as the text 1 is not taken for a
    // number above.
    row("mirrored number", {"mirrored"}, 1, "Component field 'component_instance.mirrored' must be Boolean.");
    row("mirrored missing", {"mirrored"}, kRemove, "Component field 'component_instance.mirrored' must be Boolean.");
    row("value missing", {"value"}, kRemove, "Component field 'component_instance.value' must be a string.");
    row("comment object", {"comment"}, QJsonObject(), "Component field 'component_instance.comment' must be a string.");
    row("snapshot array", {"definition_snapshot"}, QJsonArray(),
        "Component field 'component_instance.definition_snapshot' must be an object.");
    row("snapshot component missing", {"definition_snapshot", "component"}, kRemove,
        "Component field 'component_instance.definition_snapshot.component' must be an object.");
    row("snapshot footprint text", {"definition_snapshot", "footprint"}, "x",
        "Component field 'component_instance.definition_snapshot.footprint' must be an object.");
    // This key may be missing, but once present it must hold a known name; there is no fallback to
    // the default.
    row("content lower case", {"placement_content"}, "footprint_only",
        "Unknown placement content 'footprint_only' at 'component_instance'.");
    // A number yields an empty name, so the message quotes nothing. The next row shows that this
    // key has no separate blank check either.
    row("content number", {"placement_content"}, 1, "Unknown placement content '' at 'component_instance'.");
    row("content blank", {"placement_content"}, " ", "Unknown placement content ' ' at 'component_instance'.");
    row("role number", {"commutation_role"}, 5,
        "Component field 'component_instance.commutation_role' must be a string.");
    // The message for a role gives the place but not the value, unlike those for the other
    // enumerations.
    row("role lower case", {"commutation_role"}, "resistor_dc", "Unknown commutation role at 'component_instance'.");
    // The messages for the shape of the nets carry no path.
    row("nets array", {"confirmed_pad_nets"}, QJsonArray(), "confirmed_pad_nets must be an object.");
    row("net number", {"confirmed_pad_nets"}, QJsonObject{{"pad_1", 5}}, "PAD net name must be a string.");
    // The JSON is well formed here. The rule check then looks up each pad id in the snapshot's
    // footprint and finds no pad called nope.
    row("net unknown pad", {"confirmed_pad_nets"}, QJsonObject{{"nope", "GND"}},
        "Invalid component instance: PAD net references a missing pad: nope");
    // The pad exists but its net name contains a tab. The message names the pad, not the net.
    row("net with tab", {"confirmed_pad_nets"}, QJsonObject{{"pad_2", "A\tB"}},
        "Invalid component instance: Invalid PAD net name: pad_2");

    // Indexes in messages start at zero, so the third pin is pins[2].
    row("pin without number", comp({"pins", 2, "number"}), kRemove,
        "Component field '" + kSnapshotComponent + ".pins[2].number' must be a string.");
    row("pin not object", comp({"pins", 1}), 5,
        "Component field '" + kSnapshotComponent + ".pins[1]' must be an object.");
    row("pin type lower case", comp({"pins", 0, "electrical_type"}), "passive",
        "Unknown PIN electrical type 'passive' at '" + kSnapshotComponent + ".pins[0]'.");
    row("pin type blank", comp({"pins", 0, "electrical_type"}), "",
        "Component field '" + kSnapshotComponent + ".pins[0].electrical_type' cannot be empty.");
    // An empty array passes the field checks. The rule check then gathers its findings instead of
    // stopping at the first: one for the missing pins and one for each of the pads that refer to
    // pins 1, 2 and 3, joined by spaces.
    row("no pins", comp({"pins"}), QJsonArray(),
        "Invalid component instance: Definition: Component: At least one component pin is required. "
        "Definition: Footprint pad references unknown component pin: 1 "
        "Definition: Footprint pad references unknown component pin: 2 "
        "Definition: Footprint pad references unknown component pin: 3");
    row("markings element number", comp({"markings", 1}), 3,
        "Component field '" + kSnapshotComponent + ".markings[1]' must be a string.");
    row("markings object", comp({"markings"}), QJsonObject(),
        "Component field '" + kSnapshotComponent + ".markings' must be an array.");
    // Elements of this list may not be blank, so its message asks for a non-empty string where the
    // one for markings asks just for a string.
    row("compatible blank", comp({"compatible_footprint_ids", 0}), "",
        "Component field '" + kSnapshotComponent + ".compatible_footprint_ids[0]' must be a non-empty string.");
    row("asset keys text", comp({"image_asset_keys"}), "x",
        "Component field '" + kSnapshotComponent + ".image_asset_keys' must be an array.");
    row("asset key blank", comp({"image_asset_keys"}), QJsonArray{"a", " "},
        "Component field '" + kSnapshotComponent + ".image_asset_keys[1]' must be a non-empty string.");
    row("default footprint blank", comp({"default_footprint_id"}), " ",
        "Component field '" + kSnapshotComponent + ".default_footprint_id' cannot be empty.");
    row("datasheet not object", comp({"datasheets", 0}), "x",
        "Component field '" + kSnapshotComponent + ".datasheets[0]' must be an object.");
    row("page fraction", comp({"datasheets", 0, "pinout_page"}), 2.5,
        "Component field '" + kSnapshotComponent + ".datasheets[0].pinout_page' must be an integer.");
    // 3e9 is a whole number but lies above 2147483647, so it is refused with the same text as a
    // fraction.
    row("page beyond 32 bits", comp({"datasheets", 0, "recommended_footprint_page"}), 3e9,
        "Component field '" + kSnapshotComponent + ".datasheets[0].recommended_footprint_page' must be an integer.");
    // Converting a double this large to an integer type is undefined in C++, so the range has to
    // be checked before the cast.
    row("page absurd", comp({"datasheets", 0, "package_dimensions_page"}), 1e300,
        "Component field '" + kSnapshotComponent + ".datasheets[0].package_dimensions_page' must be an integer.");
    row("page text", comp({"datasheets", 0, "pinout_page"}), "2",
        "Component field '" + kSnapshotComponent + ".datasheets[0].pinout_page' must be numeric.");
    row("datasheet language missing", comp({"datasheets", 0, "language"}), kRemove,
        "Component field '" + kSnapshotComponent + ".datasheets[0].language' must be a string.");

    row("mount lower case", foot({"mount_technology"}), "smd",
        "Unknown mount technology 'smd' at '" + kSnapshotFootprint + "'.");
    row("body width missing", foot({"body_size_mm", "width"}), kRemove,
        "Component field '" + kSnapshotFootprint + ".body_size_mm.width' must be numeric.");
    row("pads object", foot({"pads"}), QJsonObject(),
        "Component field '" + kSnapshotFootprint + ".pads' must be an array.");
    row("pad not object", foot({"pads", 2}), QJsonArray(),
        "Component field '" + kSnapshotFootprint + ".pads[2]' must be an object.");
    row("pad shape case", foot({"pads", 0, "shape"}), "Round",
        "Unknown PAD shape 'Round' at '" + kSnapshotFootprint + ".pads[0]'.");
    // A null counts as present but not numeric and gives the same message as a missing key.
    row("pad centre y null", foot({"pads", 1, "center_mm", "y"}), QJsonValue::Null,
        "Component field '" + kSnapshotFootprint + ".pads[1].center_mm.y' must be numeric.");
    row("pad size array", foot({"pads", 0, "size_mm"}), QJsonArray(),
        "Component field '" + kSnapshotFootprint + ".pads[0].size_mm' must be an object.");
    row("pad ratio text", foot({"pads", 0, "roundrect_radius_ratio"}), "0.2",
        "Component field '" + kSnapshotFootprint + ".pads[0].roundrect_radius_ratio' must be numeric.");
    row("pad plated number", foot({"pads", 0, "drill_plated"}), 1,
        "Component field '" + kSnapshotFootprint + ".pads[0].drill_plated' must be Boolean.");
    // The drill diameter is required, while the plating flag and the corner ratio of the same pad
    // have defaults.
    row("pad drill missing", foot({"pads", 0, "drill_diameter_mm"}), kRemove,
        "Component field '" + kSnapshotFootprint + ".pads[0].drill_diameter_mm' must be numeric.");
    row("pin one missing", foot({"pin_one_pad_id"}), kRemove,
        "Component field '" + kSnapshotFootprint + ".pin_one_pad_id' must be a string.");
    // The value is finite, so the number reader accepts it, and only the rule check on the parsed
    // pad turns it down.
    row("pad absurd size", foot({"pads", 0, "size_mm", "width"}), -1e308,
        "Invalid component instance: Definition: Footprint: Pad size must be positive: pad_1");
}

void TestComponentJson::instanceErrors() {
    QFETCH(QVariantList, path);
    QFETCH(QJsonValue, value);
    QFETCH(QString, expected);

    // Editing the written fixture keeps all other fields valid, so the first error met is the one
    // the row is about.
    const QJsonObject object = F::setAt(writeComponentInstance(F::instance()), path, value).toObject();
    ComponentInstance read;
    QString error;
    QVERIFY(!readComponentInstance(object, read, &error));
    QCOMPARE(error, expected);
    // The output began as a default instance and must still equal one: fields parsed before the
    // error may not leak into it.
    QCOMPARE(read, ComponentInstance());
}

// One table serves both definition readers, and the flag selects which. The paths start at the
// definition itself, so messages begin with component_definition or footprint_definition instead
// of the longer snapshot path.
void TestComponentJson::definitionErrors_data() {
    QTest::addColumn<bool>("isFootprint");
    QTest::addColumn<QVariantList>("path");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("component page 2.5")
        << false << QVariantList{"datasheets", 0, "pinout_page"} << QJsonValue(2.5)
        << "Component field 'component_definition.datasheets[0].pinout_page' must be an integer.";
    QTest::newRow("component third pin without number")
        << false << QVariantList{"pins", 2, "number"} << kRemove
        << "Component field 'component_definition.pins[2].number' must be a string.";
    QTest::newRow("component first compatible empty")
        << false << QVariantList{"compatible_footprint_ids", 0} << QJsonValue("")
        << "Component field 'component_definition.compatible_footprint_ids[0]' must be a non-empty string.";
    // Replacing the first compatible id leaves the default footprint out of the list. Each field
    // is fine alone, so only the rule check can notice.
    QTest::newRow("component invalid")
        << false << QVariantList{"compatible_footprint_ids", 0} << QJsonValue("footprint.SOT23")
        << "Invalid component definition: Default footprint must be listed as compatible.";
    // Without the URL, and with no local cache key in the fixture, the datasheet has no source
    // left. The error names the datasheet by its id.
    QTest::newRow("component datasheet without source")
        << false << QVariantList{"datasheets", 0, "official_url"} << QJsonValue("")
        << "Invalid component definition: Datasheet requires an official URL or local cache key: ds.main";
    QTest::newRow("footprint pad height")
        << true << QVariantList{"pads", 0, "size_mm", "height"} << QJsonValue(true)
        << "Component field 'footprint_definition.pads[0].size_mm.height' must be numeric.";
    // 0.6 is a valid number for the field but is not smaller than the copper of pad_1.
    QTest::newRow("footprint invalid")
        << true << QVariantList{"pads", 0, "drill_diameter_mm"} << QJsonValue(0.6)
        << "Invalid footprint definition: Pad drill must be smaller than the copper pad: pad_1";
    QTest::newRow("footprint mount") << true << QVariantList{"mount_technology"} << QJsonValue("THROUGH-HOLE")
                                     << "Unknown mount technology 'THROUGH-HOLE' at 'footprint_definition'.";
}

void TestComponentJson::definitionErrors() {
    QFETCH(bool, isFootprint);
    QFETCH(QVariantList, path);
    QFETCH(QJsonValue, value);
    QFETCH(QString, expected);

    QString error;
    if (isFootprint) {
        const QJsonObject object = F::setAt(writeFootprintDefinition(F::footprint()), path, value).toObject();
        FootprintDefinition read = F::footprint();
        // The JSON comes from the same fixture, so an unchanged target would look the same after a
        // partial read. The other name makes an overwrite visible.
        read.display_name = QStringLiteral("kept");
        const FootprintDefinition before = read;
        QVERIFY(!readFootprintDefinition(object, read, &error));
        QCOMPARE(read, before);
    } else {
        const QJsonObject object = F::setAt(writeComponentDefinition(F::component()), path, value).toObject();
        // This branch starts from an empty definition instead, so a single copied field would
        // show.
        ComponentDefinition read;
        QVERIFY(!readComponentDefinition(object, read, &error));
        QCOMPARE(read, ComponentDefinition());
    }
    QCOMPARE(error, expected);
}

void TestComponentJson::failedReadLeavesOutputUnchanged() {
    ComponentInstance kept = F::instance();
    // The comment differs from the fixture's, so the successful read further down visibly replaces
    // the target.
    kept.comment = QStringLiteral("kept");
    ComponentInstance target = kept;
    QString error = QStringLiteral("stale");
    QVERIFY(!readComponentInstance(QJsonObject(), target, &error));
    // An empty object lacks every field, and the message names the first one checked. Changing the
    // order of the checks in the reader would change this text.
    QCOMPARE(error, QStringLiteral("Component field 'component_instance.id' must be a string."));
    QCOMPARE(target, kept);

    // Without an error text the reader still works and still refuses.
    QVERIFY(!readComponentInstance(QJsonObject(), target, nullptr));
    // The null error pointer must be accepted on the successful path too.
    QVERIFY(readComponentInstance(writeComponentInstance(F::instance()), target, nullptr));
    QCOMPARE(target, F::instance());

    // A successful read clears an earlier message.
    error = QStringLiteral("stale");
    FootprintDefinition footprint;
    QVERIFY(readFootprintDefinition(writeFootprintDefinition(F::footprint()), footprint, &error));
    QVERIFY(error.isEmpty());
}

// The kind column selects the reader, and every row is read from key k under path p, which gives
// p.k in the messages.
void TestComponentJson::fieldReaders_data() {
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("expected");

    // Both ends of the 32-bit range are allowed: -2147483648 and 2147483647 pass, and 2147483648
    // does not.
    QTest::newRow("integer max") << QJsonValue(2147483647.0) << "integer" << true << QString();
    QTest::newRow("integer min") << QJsonValue(-2147483648.0) << "integer" << true << QString();
    QTest::newRow("integer above") << QJsonValue(2147483648.0) << "integer" << false
                                   << "Component field 'p.k' must be an integer.";
    // The message speaks of finite and not of integer, so the finite check comes before the
    // whole-number check.
    QTest::newRow("integer nan") << QJsonValue(std::numeric_limits<double>::quiet_NaN()) << "integer" << false
                                 << "Component field 'p.k' must be finite.";
    QTest::newRow("number bool") << QJsonValue(false) << "number" << false << "Component field 'p.k' must be numeric.";
    // Close to the largest double, about 1.8e308, but still finite, so the number reader sets no
    // limit of its own.
    QTest::newRow("number huge") << QJsonValue(1e308) << "number" << true << QString();
    // The same single space is accepted or refused depending only on the allow-blank argument,
    // which the kind blank string turns on.
    QTest::newRow("string blank allowed") << QJsonValue(" ") << "blank string" << true << QString();
    QTest::newRow("string blank") << QJsonValue(" ") << "string" << false << "Component field 'p.k' cannot be empty.";
    QTest::newRow("object array") << QJsonValue(QJsonArray()) << "object" << false
                                  << "Component field 'p.k' must be an object.";
    QTest::newRow("array object") << QJsonValue(QJsonObject()) << "array" << false
                                  << "Component field 'p.k' must be an array.";
}

void TestComponentJson::fieldReaders() {
    QFETCH(QJsonValue, value);
    QFETCH(QString, kind);
    QFETCH(bool, ok);
    QFETCH(QString, expected);

    const QJsonObject object{{QStringLiteral("k"), value}};
    const QString key = QStringLiteral("k");
    const QString path = QStringLiteral("p");
    QString error;
    bool result = false;
    if (kind == QLatin1String("integer")) {
        qint32 out = 7;
        result = readIntegerField(object, key, path, out, &error);
        // The starting value 7 must survive a failed read. The conversion is evaluated only on
        // success, so 2147483648 and NaN are never cast to qint32, which would be undefined.
        QCOMPARE(out, result ? qint32(value.toDouble()) : 7);
    } else if (kind == QLatin1String("number")) {
        double out = 7.0;
        result = readNumberField(object, key, path, out, &error);
    } else if (kind.endsWith(QLatin1String("string"))) {
        QString out;
        // Both string kinds end in string and reach this branch. The one that starts with blank
        // passes true to allow blank text.
        result = readStringField(object, key, path, out, kind.startsWith(QLatin1String("blank")), &error);
        QCOMPARE(out, value.toString()); // stored before the blank check
    } else if (kind == QLatin1String("object")) {
        QJsonObject out;
        result = readObjectField(object, key, path, out, &error);
    } else {
        // The remaining kind is array; a misspelled kind in the table would end up here as well.
        QJsonArray out;
        result = readArrayField(object, key, path, out, &error);
    }
    QCOMPARE(result, ok);
    QCOMPARE(error, expected);
}

void TestComponentJson::hugeArrays() {
    // Large arrays are read in one pass; a bad element far down the list is named by its index.
    ComponentDefinition big = F::component();
    big.markings.clear();
    // Each marking is the text of its index, from 0 to 99999.
    for (int i = 0; i < 100000; ++i)
        big.markings.append(QString::number(i));
    QJsonObject object = writeComponentDefinition(big);
    ComponentDefinition read;
    QString error;
    QVERIFY2(readComponentDefinition(object, read, &error), qPrintable(error));
    QCOMPARE(read.markings.size(), 100000);

    // Replaces the last element. The null is not a string, so the reader has to go through the
    // whole list before it fails.
    object = F::setAt(object, {QStringLiteral("markings"), 99999}, QJsonValue::Null).toObject();
    QVERIFY(!readComponentDefinition(object, read, &error));
    QCOMPARE(error, QStringLiteral("Component field 'component_definition.markings[99999]' must be a string."));

    FootprintDefinition footprint = F::footprint();
    footprint.pads.clear();
    // Pads get distinct ids, pin numbers and positions, as the rule check expects of real data. A
    // step that compared each pad with every other would need about 5 billion comparisons, so the
    // run time would show it.
    for (int i = 0; i < 100000; ++i)
        footprint.pads.append(F::pad(QStringLiteral("pad_%1").arg(i + 1), QString::number(i + 1), QPointF(i, 0.0)));
    footprint.source_document_reference.clear();
    FootprintDefinition readFootprint;
    // This time the data also passes through JSON text, so writing and parsing a document of this
    // size are covered too.
    QVERIFY2(readFootprintDefinition(throughText(writeFootprintDefinition(footprint)), readFootprint, &error),
             qPrintable(error));
    // The comparison covers all pads in order, not just their number.
    QCOMPARE(readFootprint, footprint);
}

// Supplies main for this test program. JSON needs only the core library, so no window system is
// started.
QTEST_GUILESS_MAIN(TestComponentJson)
#include "test_model_componentjson.moc"
