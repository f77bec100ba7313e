/*
 * Converts component definitions, footprint definitions and placed instances between JSON objects
 * and records. Reading is strict and stops at the first malformed field: small field readers check
 * the JSON type of one key and compose a message with its path, record readers chain them, and the
 * top-level readers then run a validator. The top-level readers fill a local record and move it to
 * the caller only on success. Writing has no failure path; it produces the keys the readers expect
 * and shares the enumeration tables with them.
 */
#include "componentjson.h"

#include "componentvalidation.h"
#include "patternjson.h"

#include <QJsonValue>

#include <cmath>
#include <limits>

namespace ComponentLibrary {

namespace {

// Roots of the paths shown in error messages. Nested readers extend them, so a bad pad inside an
// instance is located as component_instance.definition_snapshot.footprint.pads[2].
const QString kInstancePath = QStringLiteral("component_instance");
const QString kComponentPath = QStringLiteral("component_definition");
const QString kFootprintPath = QStringLiteral("footprint_definition");

// Pairs an enumerator with its JSON spelling. Names are compared and written through
// QLatin1String, so they must stay within Latin-1.
template <typename Enum> struct EnumName {
    Enum value;
    const char *name;
};

// One table serves reading and writing. A new enumerator needs its own row: without it enumName
// writes the first row's name instead, and parseEnum refuses the new name. The first row should
// therefore stay the neutral UNSPECIFIED.
constexpr EnumName<PinElectricalType> kPinTypeNames[] = {
    {PinElectricalType::UNSPECIFIED, "UNSPECIFIED"},
    {PinElectricalType::PASSIVE, "PASSIVE"},
    {PinElectricalType::POWER_INPUT, "POWER_INPUT"},
    {PinElectricalType::POWER_OUTPUT, "POWER_OUTPUT"},
    {PinElectricalType::INPUT, "INPUT"},
    {PinElectricalType::OUTPUT, "OUTPUT"},
    {PinElectricalType::BIDIRECTIONAL, "BIDIRECTIONAL"},
    {PinElectricalType::GROUND, "GROUND"},
    {PinElectricalType::NOT_CONNECTED, "NOT_CONNECTED"},
};
// There is no neutral entry here, so a value outside the table is written as SURFACE_MOUNT,
// whereas an unknown name is refused on reading.
constexpr EnumName<MountTechnology> kMountNames[] = {
    {MountTechnology::SURFACE_MOUNT, "SURFACE_MOUNT"},
    {MountTechnology::THROUGH_HOLE, "THROUGH_HOLE"},
    {MountTechnology::MIXED, "MIXED"},
};
// This vocabulary differs from the one of CADPad, whose default shape "RECT" would not be
// recognised here.
constexpr EnumName<PadShape> kShapeNames[] = {
    {PadShape::RECTANGLE, "RECTANGLE"},
    {PadShape::ROUNDED_RECTANGLE, "ROUNDED_RECTANGLE"},
    {PadShape::ROUND, "ROUND"},
    {PadShape::OVAL, "OVAL"},
};
constexpr EnumName<BoardSide> kSideNames[] = {
    {BoardSide::UNSPECIFIED, "UNSPECIFIED"},
    {BoardSide::TOP, "TOP"},
    {BoardSide::BOTTOM, "BOTTOM"},
    {BoardSide::INNER, "INNER"},
};
// An instance without this key keeps the record's own default and does not pass through this
// table.
constexpr EnumName<PlacementContent> kContentNames[] = {
    {PlacementContent::ASSIGNED_COMPONENT, "ASSIGNED_COMPONENT"},
    {PlacementContent::FOOTPRINT_ONLY, "FOOTPRINT_ONLY"},
};

// Exact, case-sensitive comparison: the JSON form spells every enumeration name exactly.
template <typename Enum, std::size_t N>
bool parseEnum(const EnumName<Enum> (&table)[N], const QString &name, Enum &value) {
    // The output is assigned only on a match, so a failed look-up leaves the caller's enumerator
    // as it was.
    for (const EnumName<Enum> &entry : table) {
        if (name == QLatin1String(entry.name)) {
            value = entry.value;
            return true;
        }
    }
    return false;
}

// An out-of-range stored value (a corrupted cast) is written as the enumeration's zero value.
template <typename Enum, std::size_t N> QString enumName(const EnumName<Enum> (&table)[N], Enum value) {
    for (const EnumName<Enum> &entry : table) {
        if (entry.value == value)
            return QLatin1String(entry.name);
    }
    return QLatin1String(table[0].name);
}

// Returns false itself, so that a reader can report and leave in one statement. A null error
// pointer is accepted and simply drops the text.
bool fail(QString *error, const QString &message) {
    if (error)
        *error = message;
    return false;
}

// The placeholders are filled in one arg() call, so percent signs inside a path or key are not
// taken for further placeholders. Path "component_definition" with key "id" and the tail for
// blanks gives: Component field 'component_definition.id' cannot be empty.
QString fieldMessage(const QString &path, const QString &key, const char *tail) {
    return QStringLiteral("Component field '%1.%2' %3").arg(path, key, QLatin1String(tail));
}

// The index is zero-based: "component_definition", "pins" and 2 give component_definition.pins[2].
QString indexedPath(const QString &path, const char *array, qsizetype index) {
    return QStringLiteral("%1.%2[%3]").arg(path, QLatin1String(array)).arg(index);
}

// A missing key yields an undefined value, which fails the type test just as a wrong type does.
// Nothing is converted, so 1 or "true" is refused.
bool readBoolField(const QJsonObject &object, const QString &key, const QString &path, bool &value, QString *error) {
    const QJsonValue field = object.value(key);
    if (!field.isBool())
        return fail(error, fieldMessage(path, key, "must be Boolean."));
    value = field.toBool();
    return true;
}

// Reads an array of texts; blank elements are refused unless allowed. Elements are stored untrimmed.
bool readTextArray(const QJsonArray &array, const QString &path, const char *key, bool allowBlank, QStringList &values,
                   QString *error) {
    // Old contents go first, so reading into a used list does not append to it.
    values.clear();
    values.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue element = array.at(i);
        // Trimming serves the blank test alone. With blanks refused, the array "A", " " fails at
        // index 1, and "A" is already in the list by then.
        if (!element.isString() || (!allowBlank && element.toString().trimmed().isEmpty())) {
            const char *tail = allowBlank ? "must be a string." : "must be a non-empty string.";
            return fail(error, QStringLiteral("Component field '%1.%2[%3]' %4")
                                   .arg(path, QLatin1String(key))
                                   .arg(i)
                                   .arg(QLatin1String(tail)));
        }
        values.append(element.toString());
    }
    return true;
}

// An empty list becomes an empty array instead of a missing key, which the required array fields
// need when they are read back.
QJsonArray textArray(const QStringList &values) {
    QJsonArray array;
    for (const QString &value : values)
        array.append(value);
    return array;
}

} // namespace

// Makes the file-local table usable from outside. Since matching is exact, "passive" returns false
// and leaves the type unchanged.
bool parsePinElectricalType(const QString &name, PinElectricalType &type) {
    return parseEnum(kPinTypeNames, name, type);
}

// Reads a required text. A missing key and a value of another type give the same message.
bool readStringField(const QJsonObject &object, const QString &key, const QString &path, QString &value,
                     bool allowBlank, QString *error) {
    const QJsonValue field = object.value(key);
    if (!field.isString())
        return fail(error, fieldMessage(path, key, "must be a string."));
    // Stored before the blank test and without trimming, so a refused blank text has already
    // replaced the caller's value.
    value = field.toString();
    if (!allowBlank && value.trimmed().isEmpty())
        return fail(error, fieldMessage(path, key, "cannot be empty."));
    return true;
}

// Reads a required number and changes the output only on success. A number written as text, such
// as "1.5", is refused.
bool readNumberField(const QJsonObject &object, const QString &key, const QString &path, double &value,
                     QString *error) {
    const QJsonValue field = object.value(key);
    if (!field.isDouble())
        return fail(error, fieldMessage(path, key, "must be numeric."));
    const double number = field.toDouble();
    // JSON text cannot spell NaN or infinity, but a QJsonObject built in memory can hold them, so
    // the type test alone is not enough.
    if (!std::isfinite(number))
        return fail(error, fieldMessage(path, key, "must be finite."));
    value = number;
    return true;
}

// Builds on readNumberField because JSON has a single number type. 3 and 3.0 are accepted; 3.5 and
// 2147483648 are refused with the same message.
bool readIntegerField(const QJsonObject &object, const QString &key, const QString &path, qint32 &value,
                      QString *error) {
    double number = 0.0;
    if (!readNumberField(object, key, path, number, error))
        return false;
    // The range must be tested before the cast, as converting an out-of-range double to qint32 is
    // undefined behaviour. Both limits are exactly representable as double, so the limits
    // themselves still pass.
    if (std::trunc(number) != number || number < double(std::numeric_limits<qint32>::min()) ||
        number > double(std::numeric_limits<qint32>::max()))
        return fail(error, fieldMessage(path, key, "must be an integer."));
    value = qint32(number);
    return true;
}

// Hands out the nested object for further reading by the caller. A null value is refused here,
// while an empty object passes and is caught when its required keys are read.
bool readObjectField(const QJsonObject &object, const QString &key, const QString &path, QJsonObject &value,
                     QString *error) {
    const QJsonValue field = object.value(key);
    if (!field.isObject())
        return fail(error, fieldMessage(path, key, "must be an object."));
    value = field.toObject();
    return true;
}

// Checks the container only. Element types are left to the caller, which knows the index to put in
// the message; an empty array is accepted.
bool readArrayField(const QJsonObject &object, const QString &key, const QString &path, QJsonArray &value,
                    QString *error) {
    const QJsonValue field = object.value(key);
    if (!field.isArray())
        return fail(error, fieldMessage(path, key, "must be an array."));
    value = field.toArray();
    return true;
}

// The path must already name the point itself, for example end in ".center_mm", so that a message
// can point at center_mm.x. Both coordinates go through locals, so the point stays unchanged if
// either one fails.
bool readPointMm(const QJsonObject &object, const QString &path, QPointF &point, QString *error) {
    double x = 0.0;
    double y = 0.0;
    if (!readNumberField(object, QStringLiteral("x"), path, x, error) ||
        !readNumberField(object, QStringLiteral("y"), path, y, error))
        return false;
    point = QPointF(x, y);
    return true;
}

// Works like readPointMm with other keys. Zero and negative sizes pass at this level, which tests
// type and finiteness alone.
bool readSizeMm(const QJsonObject &object, const QString &path, QSizeF &size, QString *error) {
    double width = 0.0;
    double height = 0.0;
    if (!readNumberField(object, QStringLiteral("width"), path, width, error) ||
        !readNumberField(object, QStringLiteral("height"), path, height, error))
        return false;
    size = QSizeF(width, height);
    return true;
}

// Fills the pin field by field, so a failure midway leaves it partly filled;
// readComponentDefinitionFields then drops it. Name and description may be blank, but their keys
// must exist.
bool readComponentPin(const QJsonObject &object, const QString &path, ComponentPin &pin, QString *error) {
    QString typeName;
    if (!readStringField(object, QStringLiteral("id"), path, pin.id, false, error) ||
        !readStringField(object, QStringLiteral("number"), path, pin.number, false, error) ||
        !readStringField(object, QStringLiteral("name"), path, pin.name, true, error) ||
        !readStringField(object, QStringLiteral("electrical_type"), path, typeName, false, error) ||
        !readStringField(object, QStringLiteral("description"), path, pin.description, true, error))
        return false;
    // Tested after the plain fields, so a pin with a missing description and an unknown type
    // reports the description first.
    if (!parsePinElectricalType(typeName, pin.electrical_type))
        return fail(error, QStringLiteral("Unknown PIN electrical type '%1' at '%2'.").arg(typeName, path));
    return true;
}

// Only the id must hold visible text; the other texts may be blank but not missing. The chain
// stops at the first failing field, and those read before it stay in the record. Page numbers may
// be any 32-bit integer here, negative ones included.
bool readDatasheetReference(const QJsonObject &object, const QString &path, DatasheetReference &datasheet,
                            QString *error) {
    return readStringField(object, QStringLiteral("id"), path, datasheet.id, false, error) &&
           readStringField(object, QStringLiteral("title"), path, datasheet.title, true, error) &&
           readStringField(object, QStringLiteral("official_url"), path, datasheet.official_url, true, error) &&
           readStringField(object, QStringLiteral("local_cache_key"), path, datasheet.local_cache_key, true, error) &&
           readStringField(object, QStringLiteral("revision"), path, datasheet.revision, true, error) &&
           readStringField(object, QStringLiteral("sha256"), path, datasheet.sha256, true, error) &&
           readStringField(object, QStringLiteral("language"), path, datasheet.language, true, error) &&
           readIntegerField(object, QStringLiteral("pinout_page"), path, datasheet.pinout_page, error) &&
           readIntegerField(object, QStringLiteral("package_dimensions_page"), path, datasheet.package_dimensions_page,
                            error) &&
           readIntegerField(object, QStringLiteral("recommended_footprint_page"), path,
                            datasheet.recommended_footprint_page, error);
}

bool readFootprintPad(const QJsonObject &object, const QString &path, FootprintPad &pad, QString *error) {
    QString shapeName;
    QJsonObject center;
    QJsonObject size;
    // The order in this chain matters: readObjectField has to fetch each nested object before
    // readPointMm or readSizeMm looks inside it.
    if (!readStringField(object, QStringLiteral("id"), path, pad.id, false, error) ||
        !readStringField(object, QStringLiteral("pin_number"), path, pad.pin_number, false, error) ||
        !readStringField(object, QStringLiteral("shape"), path, shapeName, false, error) ||
        !readObjectField(object, QStringLiteral("center_mm"), path, center, error) ||
        !readPointMm(center, path + QStringLiteral(".center_mm"), pad.center_mm, error) ||
        !readObjectField(object, QStringLiteral("size_mm"), path, size, error) ||
        !readSizeMm(size, path + QStringLiteral(".size_mm"), pad.size_mm, error) ||
        !readNumberField(object, QStringLiteral("rotation_degrees"), path, pad.rotation_degrees, error) ||
        !readNumberField(object, QStringLiteral("drill_diameter_mm"), path, pad.drill_diameter_mm, error))
        return false;
    if (!parseEnum(kShapeNames, shapeName, pad.shape))
        return fail(error, QStringLiteral("Unknown PAD shape '%1' at '%2'.").arg(shapeName, path));
    // This key and the next are optional: without them the pad keeps the values it came with. If
    // present they must have the right type, and an explicit null is refused.
    if (object.contains(QStringLiteral("roundrect_radius_ratio")) &&
        !readNumberField(object, QStringLiteral("roundrect_radius_ratio"), path, pad.roundrect_radius_ratio, error))
        return false;
    if (object.contains(QStringLiteral("drill_plated")) &&
        !readBoolField(object, QStringLiteral("drill_plated"), path, pad.drill_plated, error))
        return false;
    return true;
}

// Serves both the standalone reader and the snapshot inside an instance; the path tells the two
// apart in messages. It checks the form only and leaves the validator to its callers. After a
// failure the definition may be partly overwritten, so callers must discard it.
bool readComponentDefinitionFields(const QJsonObject &object, const QString &path, ComponentDefinition &definition,
                                   QString *error) {
    QJsonArray markings;
    QJsonArray pins;
    QJsonArray compatible;
    QJsonArray datasheets;
    QJsonArray assetKeys;
    // Arrays are merely fetched here and unpacked further down, so a missing required key is
    // reported before a bad array element.
    if (!readStringField(object, QStringLiteral("id"), path, definition.id, false, error) ||
        !readStringField(object, QStringLiteral("version"), path, definition.version, false, error) ||
        !readStringField(object, QStringLiteral("display_name"), path, definition.display_name, false, error) ||
        !readStringField(object, QStringLiteral("manufacturer"), path, definition.manufacturer, true, error) ||
        !readStringField(object, QStringLiteral("part_number"), path, definition.part_number, true, error) ||
        !readStringField(object, QStringLiteral("category"), path, definition.category, true, error) ||
        !readStringField(object, QStringLiteral("description"), path, definition.description, true, error) ||
        !readArrayField(object, QStringLiteral("markings"), path, markings, error) ||
        !readArrayField(object, QStringLiteral("pins"), path, pins, error) ||
        !readStringField(object, QStringLiteral("default_footprint_id"), path, definition.default_footprint_id, false,
                         error) ||
        !readArrayField(object, QStringLiteral("compatible_footprint_ids"), path, compatible, error) ||
        !readArrayField(object, QStringLiteral("datasheets"), path, datasheets, error))
        return false;
    // Without the key the local array stays empty, and readTextArray below then clears the list
    // instead of failing.
    if (object.contains(QStringLiteral("image_asset_keys")) &&
        !readArrayField(object, QStringLiteral("image_asset_keys"), path, assetKeys, error))
        return false;

    // Markings tolerate blank elements, while a blank footprint id or asset key is refused with
    // its index.
    if (!readTextArray(markings, path, "markings", true, definition.markings, error) ||
        !readTextArray(compatible, path, "compatible_footprint_ids", false, definition.compatible_footprint_ids,
                       error) ||
        !readTextArray(assetKeys, path, "image_asset_keys", false, definition.image_asset_keys, error))
        return false;

    // Cleared first because the given definition may already hold pins, which would otherwise mix
    // with the new ones.
    definition.pins.clear();
    definition.pins.reserve(pins.size());
    for (qsizetype i = 0; i < pins.size(); ++i) {
        const QString pinPath = indexedPath(path, "pins", i);
        // toObject() turns any other type into an empty object, which would lead to a misleading
        // complaint about the pin's id, so the type is tested first.
        if (!pins.at(i).isObject())
            return fail(error, QStringLiteral("Component field '%1' must be an object.").arg(pinPath));
        ComponentPin pin;
        if (!readComponentPin(pins.at(i).toObject(), pinPath, pin, error))
            return false;
        definition.pins.append(pin);
    }

    // Same scheme as for the pins: one bad entry rejects the whole definition rather than being
    // skipped.
    definition.datasheets.clear();
    definition.datasheets.reserve(datasheets.size());
    for (qsizetype i = 0; i < datasheets.size(); ++i) {
        const QString datasheetPath = indexedPath(path, "datasheets", i);
        if (!datasheets.at(i).isObject())
            return fail(error, QStringLiteral("Component field '%1' must be an object.").arg(datasheetPath));
        DatasheetReference datasheet;
        if (!readDatasheetReference(datasheets.at(i).toObject(), datasheetPath, datasheet, error))
            return false;
        definition.datasheets.append(datasheet);
    }
    return true;
}

// Counterpart of readComponentDefinitionFields with the same contract: form only, and possibly a
// partly filled record after a failure. The pin one pad id and the source document reference may
// be blank but must be present.
bool readFootprintDefinitionFields(const QJsonObject &object, const QString &path, FootprintDefinition &footprint,
                                   QString *error) {
    QString mountName;
    QJsonObject body;
    QJsonArray pads;
    if (!readStringField(object, QStringLiteral("id"), path, footprint.id, false, error) ||
        !readStringField(object, QStringLiteral("version"), path, footprint.version, false, error) ||
        !readStringField(object, QStringLiteral("display_name"), path, footprint.display_name, false, error) ||
        !readStringField(object, QStringLiteral("package_name"), path, footprint.package_name, false, error) ||
        !readStringField(object, QStringLiteral("mount_technology"), path, mountName, false, error) ||
        !readObjectField(object, QStringLiteral("body_size_mm"), path, body, error) ||
        !readSizeMm(body, path + QStringLiteral(".body_size_mm"), footprint.body_size_mm, error) ||
        !readArrayField(object, QStringLiteral("pads"), path, pads, error) ||
        !readStringField(object, QStringLiteral("pin_one_pad_id"), path, footprint.pin_one_pad_id, true, error) ||
        !readStringField(object, QStringLiteral("source_document_reference"), path, footprint.source_document_reference,
                         true, error))
        return false;
    // Checked between the plain fields and the pads, so an unknown mount technology is reported
    // before any fault inside a pad.
    if (!parseEnum(kMountNames, mountName, footprint.mount_technology))
        return fail(error, QStringLiteral("Unknown mount technology '%1' at '%2'.").arg(mountName, path));

    footprint.pads.clear();
    footprint.pads.reserve(pads.size());
    for (qsizetype i = 0; i < pads.size(); ++i) {
        const QString padPath = indexedPath(path, "pads", i);
        if (!pads.at(i).isObject())
            return fail(error, QStringLiteral("Component field '%1' must be an object.").arg(padPath));
        // A fresh pad for each entry keeps optional values from leaking onward: a pad without
        // "drill_plated" gets the record's default, not the value of the pad before it.
        FootprintPad pad;
        if (!readFootprintPad(pads.at(i).toObject(), padPath, pad, error))
            return false;
        footprint.pads.append(pad);
    }
    return true;
}

// Works in stages: clear the old message, read the form, then run the validator on the finished
// record. The caller can thus tell a stale message from a new one.
bool readComponentDefinition(const QJsonObject &object, ComponentDefinition &definition, QString *error) {
    if (error)
        error->clear();
    // Reading into a local record leaves the caller's definition unchanged whichever stage fails.
    ComponentDefinition read;
    if (!readComponentDefinitionFields(object, kComponentPath, read, error))
        return false;
    // The validator returns a list, so several problems can reach the user in one message, joined
    // by spaces, whereas the field readers stop at the first.
    const QStringList problems = validateComponentDefinition(read);
    if (!problems.isEmpty())
        return fail(error, QStringLiteral("Invalid component definition: ") + problems.join(QLatin1Char(' ')));
    definition = std::move(read);
    return true;
}

// Same stages as readComponentDefinition with the footprint's validator; the caller's footprint is
// replaced only when that returns no problems.
bool readFootprintDefinition(const QJsonObject &object, FootprintDefinition &footprint, QString *error) {
    if (error)
        error->clear();
    FootprintDefinition read;
    if (!readFootprintDefinitionFields(object, kFootprintPath, read, error))
        return false;
    const QStringList problems = validateFootprintDefinition(read);
    if (!problems.isEmpty())
        return fail(error, QStringLiteral("Invalid footprint definition: ") + problems.join(QLatin1Char(' ')));
    footprint = std::move(read);
    return true;
}

// Loads an instance together with its embedded snapshot. The snapshot goes through the field
// readers rather than the top-level ones, because these would start their messages at
// component_definition and lose the position inside the instance.
bool readComponentInstance(const QJsonObject &object, ComponentInstance &instance, QString *error) {
    if (error)
        error->clear();
    const QString &path = kInstancePath;
    const QString snapshotPath = path + QStringLiteral(".definition_snapshot");
    ComponentInstance read;
    QString sideName;
    QJsonObject position;
    QJsonObject snapshot;
    QJsonObject component;
    QJsonObject footprint;
    // Containers come before their contents here: the position before its coordinates, and the
    // snapshot before the component and footprint taken from it.
    if (!readStringField(object, QStringLiteral("id"), path, read.id, false, error) ||
        !readStringField(object, QStringLiteral("reference_designator"), path, read.reference_designator, false,
                         error) ||
        !readStringField(object, QStringLiteral("layer_id"), path, read.layer_id, false, error) ||
        !readStringField(object, QStringLiteral("board_side"), path, sideName, false, error) ||
        !readObjectField(object, QStringLiteral("position_mm"), path, position, error) ||
        !readPointMm(position, path + QStringLiteral(".position_mm"), read.position_mm, error) ||
        !readNumberField(object, QStringLiteral("rotation_degrees"), path, read.rotation_degrees, error) ||
        !readBoolField(object, QStringLiteral("mirrored"), path, read.mirrored, error) ||
        !readStringField(object, QStringLiteral("value"), path, read.value, true, error) ||
        !readStringField(object, QStringLiteral("marking"), path, read.marking, true, error) ||
        !readStringField(object, QStringLiteral("status"), path, read.status, true, error) ||
        !readStringField(object, QStringLiteral("comment"), path, read.comment, true, error) ||
        !readObjectField(object, QStringLiteral("definition_snapshot"), path, snapshot, error) ||
        !readObjectField(snapshot, QStringLiteral("component"), snapshotPath, component, error) ||
        !readObjectField(snapshot, QStringLiteral("footprint"), snapshotPath, footprint, error))
        return false;

    // An absent key keeps the default. A value that is not text becomes an empty name and takes
    // the same refusal as an unknown one, with empty quotes in the message.
    if (object.contains(QStringLiteral("placement_content"))) {
        const QJsonValue content = object.value(QStringLiteral("placement_content"));
        const QString contentName = content.isString() ? content.toString() : QString();
        if (contentName.trimmed().isEmpty() || !parseEnum(kContentNames, contentName, read.placement_content))
            return fail(error, QStringLiteral("Unknown placement content '%1' at '%2'.").arg(contentName, path));
    }
    if (object.contains(QStringLiteral("commutation_role"))) {
        if (!readStringField(object, QStringLiteral("commutation_role"), path, read.commutation_role, true, error))
            return false;
        // An empty text is accepted like an absent key; anything else must equal the one known
        // role exactly.
        if (!read.commutation_role.isEmpty() && read.commutation_role != kCommutationRoleResistorDc)
            return fail(error, QStringLiteral("Unknown commutation role at '") + path + QStringLiteral("'."));
    }
    // The side is required, unlike the placement content. An undecided side must be spelled out as
    // "UNSPECIFIED".
    if (!parseEnum(kSideNames, sideName, read.board_side))
        return fail(error, QStringLiteral("Unknown board side '%1' at '%2'.").arg(sideName, path));

    if (!readComponentDefinitionFields(component, snapshotPath + QStringLiteral(".component"),
                                       read.definition_snapshot.component, error) ||
        !readFootprintDefinitionFields(footprint, snapshotPath + QStringLiteral(".footprint"),
                                       read.definition_snapshot.footprint, error))
        return false;

    // Optional map from key to net name. One value that is not text rejects the whole instance;
    // keys and names are otherwise taken over untouched, blank ones included, before the validator
    // sees them.
    if (object.contains(QStringLiteral("confirmed_pad_nets"))) {
        const QJsonValue nets = object.value(QStringLiteral("confirmed_pad_nets"));
        if (!nets.isObject())
            return fail(error, QStringLiteral("confirmed_pad_nets must be an object."));
        const QJsonObject netObject = nets.toObject();
        for (auto it = netObject.constBegin(); it != netObject.constEnd(); ++it) {
            if (!it.value().isString())
                return fail(error, QStringLiteral("PAD net name must be a string."));
            read.confirmed_pad_nets.insert(it.key(), it.value().toString());
        }
    }

    // Runs last because it needs the assembled record, snapshot and nets included. The caller's
    // instance is still untouched at this point.
    const QStringList problems = validateComponentInstance(read);
    if (!problems.isEmpty())
        return fail(error, QStringLiteral("Invalid component instance: ") + problems.join(QLatin1Char(' ')));
    instance = std::move(read);
    return true;
}

// Must use the keys that readSizeMm asks for, or written sizes would not load again.
QJsonObject sizeToJson(const QSizeF &size) {
    QJsonObject object;
    object.insert(QStringLiteral("width"), size.width());
    object.insert(QStringLiteral("height"), size.height());
    return object;
}

// Blank texts are written too, because readComponentPin refuses a pin with a missing key.
QJsonObject writeComponentPin(const ComponentPin &pin) {
    QJsonObject object;
    object.insert(QStringLiteral("id"), pin.id);
    object.insert(QStringLiteral("number"), pin.number);
    object.insert(QStringLiteral("name"), pin.name);
    object.insert(QStringLiteral("electrical_type"), enumName(kPinTypeNames, pin.electrical_type));
    object.insert(QStringLiteral("description"), pin.description);
    return object;
}

// Blank texts and zero pages are inserted as well, since the reader treats no datasheet key as
// optional.
QJsonObject writeDatasheetReference(const DatasheetReference &datasheet) {
    QJsonObject object;
    object.insert(QStringLiteral("id"), datasheet.id);
    object.insert(QStringLiteral("title"), datasheet.title);
    object.insert(QStringLiteral("official_url"), datasheet.official_url);
    object.insert(QStringLiteral("local_cache_key"), datasheet.local_cache_key);
    object.insert(QStringLiteral("revision"), datasheet.revision);
    object.insert(QStringLiteral("sha256"), datasheet.sha256);
    object.insert(QStringLiteral("language"), datasheet.language);
    object.insert(QStringLiteral("pinout_page"), qint64(datasheet.pinout_page));
    object.insert(QStringLiteral("package_dimensions_page"), qint64(datasheet.package_dimensions_page));
    object.insert(QStringLiteral("recommended_footprint_page"), qint64(datasheet.recommended_footprint_page));
    return object;
}

QJsonObject writeFootprintPad(const FootprintPad &pad) {
    QJsonObject object;
    object.insert(QStringLiteral("id"), pad.id);
    object.insert(QStringLiteral("pin_number"), pad.pin_number);
    object.insert(QStringLiteral("shape"), enumName(kShapeNames, pad.shape));
    // pointToJson has to produce numeric "x" and "y", which readPointMm requires.
    object.insert(QStringLiteral("center_mm"), pointToJson(pad.center_mm));
    object.insert(QStringLiteral("size_mm"), sizeToJson(pad.size_mm));
    object.insert(QStringLiteral("rotation_degrees"), pad.rotation_degrees);
    object.insert(QStringLiteral("drill_diameter_mm"), pad.drill_diameter_mm);
    // This value and the plating flag are written whatever the shape or drill, so a saved pad does
    // not depend on the defaults used when the keys are absent.
    object.insert(QStringLiteral("roundrect_radius_ratio"), pad.roundrect_radius_ratio);
    object.insert(QStringLiteral("drill_plated"), pad.drill_plated);
    return object;
}

// Does not validate: a definition with a blank id is written without complaint but refused when
// read. The arrays are completed before being inserted, because the object keeps its own copy and
// later additions would not reach it.
QJsonObject writeComponentDefinition(const ComponentDefinition &definition) {
    QJsonArray pins;
    for (const ComponentPin &pin : definition.pins)
        pins.append(writeComponentPin(pin));
    QJsonArray datasheets;
    for (const DatasheetReference &datasheet : definition.datasheets)
        datasheets.append(writeDatasheetReference(datasheet));

    QJsonObject object;
    object.insert(QStringLiteral("id"), definition.id);
    object.insert(QStringLiteral("version"), definition.version);
    object.insert(QStringLiteral("display_name"), definition.display_name);
    object.insert(QStringLiteral("manufacturer"), definition.manufacturer);
    object.insert(QStringLiteral("part_number"), definition.part_number);
    object.insert(QStringLiteral("category"), definition.category);
    object.insert(QStringLiteral("description"), definition.description);
    object.insert(QStringLiteral("markings"), textArray(definition.markings));
    // Written even when empty, although the reader would accept its absence.
    object.insert(QStringLiteral("image_asset_keys"), textArray(definition.image_asset_keys));
    object.insert(QStringLiteral("pins"), pins);
    object.insert(QStringLiteral("default_footprint_id"), definition.default_footprint_id);
    object.insert(QStringLiteral("compatible_footprint_ids"), textArray(definition.compatible_footprint_ids));
    object.insert(QStringLiteral("datasheets"), datasheets);
    return object;
}

// Pads go out in list order, and the reader restores that order.
QJsonObject writeFootprintDefinition(const FootprintDefinition &footprint) {
    QJsonArray pads;
    for (const FootprintPad &pad : footprint.pads)
        pads.append(writeFootprintPad(pad));

    QJsonObject object;
    object.insert(QStringLiteral("id"), footprint.id);
    object.insert(QStringLiteral("version"), footprint.version);
    object.insert(QStringLiteral("display_name"), footprint.display_name);
    object.insert(QStringLiteral("package_name"), footprint.package_name);
    object.insert(QStringLiteral("mount_technology"), enumName(kMountNames, footprint.mount_technology));
    object.insert(QStringLiteral("body_size_mm"), sizeToJson(footprint.body_size_mm));
    object.insert(QStringLiteral("pads"), pads);
    object.insert(QStringLiteral("pin_one_pad_id"), footprint.pin_one_pad_id);
    object.insert(QStringLiteral("source_document_reference"), footprint.source_document_reference);
    return object;
}

// Embeds the full component and footprint instead of just their ids, so that an instance can be
// read back without looking anything up in a library.
QJsonObject writeComponentInstance(const ComponentInstance &instance) {
    QJsonObject snapshot;
    snapshot.insert(QStringLiteral("component"), writeComponentDefinition(instance.definition_snapshot.component));
    snapshot.insert(QStringLiteral("footprint"), writeFootprintDefinition(instance.definition_snapshot.footprint));

    QJsonObject object;
    object.insert(QStringLiteral("id"), instance.id);
    object.insert(QStringLiteral("reference_designator"), instance.reference_designator);
    object.insert(QStringLiteral("layer_id"), instance.layer_id);
    object.insert(QStringLiteral("board_side"), enumName(kSideNames, instance.board_side));
    object.insert(QStringLiteral("placement_content"), enumName(kContentNames, instance.placement_content));
    object.insert(QStringLiteral("position_mm"), pointToJson(instance.position_mm));
    // Qt serialises a NaN or infinite number as null, which readNumberField would then refuse, so
    // the record's numbers must be finite for the output to load again.
    object.insert(QStringLiteral("rotation_degrees"), instance.rotation_degrees);
    object.insert(QStringLiteral("mirrored"), instance.mirrored);
    object.insert(QStringLiteral("value"), instance.value);
    object.insert(QStringLiteral("marking"), instance.marking);
    object.insert(QStringLiteral("status"), instance.status);
    object.insert(QStringLiteral("comment"), instance.comment);
    object.insert(QStringLiteral("definition_snapshot"), snapshot);
    // The role and the pad nets are the two keys left out when empty; the reader accepts the
    // absence of both.
    if (!instance.commutation_role.isEmpty())
        object.insert(QStringLiteral("commutation_role"), instance.commutation_role);
    if (!instance.confirmed_pad_nets.isEmpty()) {
        QJsonObject nets;
        for (auto it = instance.confirmed_pad_nets.cbegin(); it != instance.confirmed_pad_nets.cend(); ++it)
            nets.insert(it.key(), it.value());
        object.insert(QStringLiteral("confirmed_pad_nets"), nets);
    }
    return object;
}

} // namespace ComponentLibrary
