/*
 * Builds one matching set of component records: an NPN transistor definition, its SOT-23 footprint
 * and an instance placed on a board. The builders nest: pad() and pin() fill footprint() and
 * component(), snapshot() pairs those two, and instance() embeds the snapshot. The records refer
 * to each other by id text, so an id changed in one builder has to change in the others too. Each
 * builder returns a fresh value that a test may alter freely. setAt() works on JSON instead and
 * returns a copy of a tree with one entry replaced or removed.
 */
#pragma once

#include "componentrecords.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>
#include <QVariantList>

// Small valid component records shared by the component tests.
namespace ComponentFixtures {

inline ComponentLibrary::FootprintPad pad(const QString &id, const QString &pinNumber, const QPointF &center) {
    ComponentLibrary::FootprintPad result;
    result.id = id;
    result.pin_number = pinNumber;
    result.shape = ComponentLibrary::PadShape::ROUNDED_RECTANGLE;
    result.center_mm = center;
    result.size_mm = QSizeF(0.9, 0.6);
    result.rotation_degrees = 90.0;
    return result;
}

inline ComponentLibrary::ComponentPin pin(const QString &id, const QString &number, const QString &name,
                                          ComponentLibrary::PinElectricalType type) {
    ComponentLibrary::ComponentPin result;
    result.id = id;
    result.number = number;
    result.name = name;
    result.electrical_type = type;
    // The description is derived from the name: a pin named "B" gets "B pin".
    result.description = name + QStringLiteral(" pin");
    return result;
}

inline ComponentLibrary::FootprintDefinition footprint() {
    ComponentLibrary::FootprintDefinition result;
    result.id = QStringLiteral("footprint.sot23");
    result.version = QStringLiteral("1.1");
    result.display_name = QStringLiteral("SOT-23");
    result.package_name = QStringLiteral("SOT-23 / TO-236AB");
    result.body_size_mm = QSizeF(2.9, 1.3);
    result.pads = {pad(QStringLiteral("pad_1"), QStringLiteral("1"), QPointF(-0.95, 0.95)),
                   pad(QStringLiteral("pad_2"), QStringLiteral("2"), QPointF(0.95, 0.95)),
                   pad(QStringLiteral("pad_3"), QStringLiteral("3"), QPointF(0.0, -0.95))};
    // This is a pad id, not the pin number "1", and has to match one of the pads listed above.
    result.pin_one_pad_id = QStringLiteral("pad_1");
    // Refers to the datasheet that component() declares under the same id.
    result.source_document_reference = QStringLiteral("ds.main");
    return result;
}

inline ComponentLibrary::ComponentDefinition component() {
    using ComponentLibrary::PinElectricalType;
    ComponentLibrary::ComponentDefinition result;
    result.id = QStringLiteral("component.npn");
    result.version = QStringLiteral("1.0");
    result.display_name = QStringLiteral("NPN transistor");
    result.manufacturer = QStringLiteral("Maker");
    result.part_number = QStringLiteral("NPN-40");
    result.category = QStringLiteral("Transistor / NPN");
    result.description = QStringLiteral("Общего назначения, 45 V");
    // The second marking is an empty string, so the list has two entries but only one with text.
    result.markings = {QStringLiteral("6C"), QString()};
    result.pins = {pin(QStringLiteral("pin_1"), QStringLiteral("1"), QStringLiteral("B"), PinElectricalType::INPUT),
                   pin(QStringLiteral("pin_2"), QStringLiteral("2"), QStringLiteral("E"), PinElectricalType::PASSIVE),
                   pin(QStringLiteral("pin_3"), QStringLiteral("3"), QStringLiteral("C"), PinElectricalType::OUTPUT)};
    result.default_footprint_id = QStringLiteral("footprint.sot23");
    result.compatible_footprint_ids = {QStringLiteral("footprint.sot23")};
    ComponentLibrary::DatasheetReference datasheet;
    datasheet.id = QStringLiteral("ds.main");
    datasheet.title = QStringLiteral("Data sheet");
    datasheet.official_url = QStringLiteral("https://example.com/npn.pdf");
    datasheet.revision = QStringLiteral("Rev. 8");
    datasheet.language = QStringLiteral("en");
    datasheet.pinout_page = 2;
    datasheet.package_dimensions_page = 9;
    result.datasheets = {datasheet};
    return result;
}

inline ComponentLibrary::DefinitionSnapshot snapshot() {
    return ComponentLibrary::DefinitionSnapshot{component(), footprint()};
}

inline ComponentLibrary::ComponentInstance instance() {
    ComponentLibrary::ComponentInstance result;
    result.id = QStringLiteral("0f5c2d7e-8a51-4a3c-9d0b-2f1e6c7a9b10");
    result.reference_designator = QStringLiteral("Q1");
    result.layer_id = QStringLiteral("layer_top");
    result.board_side = ComponentLibrary::BoardSide::BOTTOM;
    // The x value uses about as many digits as a double can hold, so writing it with fewer digits
    // would read back as a different number.
    result.position_mm = QPointF(12.345678901234567, -0.1);
    result.rotation_degrees = 270.5;
    result.mirrored = true;
    result.value = QStringLiteral("BC817");
    result.marking = QStringLiteral("6C");
    result.status = QStringLiteral("Confirmed");
    result.comment = QStringLiteral("near U1");
    result.definition_snapshot = snapshot();
    return result;
}

// Sets (or, with an undefined value, removes) the value at a path of object keys and array indices.
inline QJsonValue setAt(const QJsonValue &root, const QVariantList &path, const QJsonValue &value, int depth = 0) {
    // The path is used up, so the new value replaces what stood here. For the path "pads", 1, "id"
    // this happens at depth 3, below an object, an array and another object.
    if (depth == path.size())
        return value;
    const QVariant &step = path.at(depth);
    // Only a step stored as an int selects an array element; a step of another type becomes text
    // and is used as an object key.
    if (step.typeId() == QMetaType::Int) {
        QJsonArray array = root.toArray();
        const int index = step.toInt();
        // Removal happens one level above the entry, because only its container can drop it. Both
        // branches need an index that already exists, as nothing here extends the array.
        if (depth + 1 == path.size() && value.isUndefined())
            array.removeAt(index);
        else
            array[index] = setAt(array.at(index), path, value, depth + 1);
        return array;
    }
    // A missing key reads as an undefined value, which converts to an empty object, so objects
    // absent along the path are created on the way down.
    QJsonObject object = root.toObject();
    const QString key = step.toString();
    if (depth + 1 == path.size() && value.isUndefined())
        object.remove(key);
    else
        object.insert(key, setAt(object.value(key), path, value, depth + 1));
    return object;
}

} // namespace ComponentFixtures

// The macro has to be used outside the namespace. It lets these records travel in a QVariant, as
// columns of test data do.
Q_DECLARE_METATYPE(ComponentLibrary::ComponentDefinition)
Q_DECLARE_METATYPE(ComponentLibrary::FootprintDefinition)
Q_DECLARE_METATYPE(ComponentLibrary::DefinitionSnapshot)
Q_DECLARE_METATYPE(ComponentLibrary::ComponentInstance)
