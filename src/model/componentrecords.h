/*
 * Plain value types that hold a part's description, its footprint and its placement, and that the
 * JSON readers and writers fill and emit. Records nest by value, so copying an instance copies its
 * whole snapshot, while cross-references such as a pad or footprint id are bare strings that
 * nothing here checks. Each struct compares member by member, so list order counts: the same pins
 * in another order make two definitions unequal.
 */
#pragma once

#include <QList>
#include <QMap>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

// Records of the component library and of placed components. A placed component carries a full snapshot of
// its definitions, so a project works without the library.
namespace ComponentLibrary {

// Zero means unspecified here, so an untouched pin makes no claim about its electrical role.
enum class PinElectricalType : qint32 {
    UNSPECIFIED = 0,
    PASSIVE = 1,
    POWER_INPUT = 2,
    POWER_OUTPUT = 3,
    INPUT = 4,
    OUTPUT = 5,
    BIDIRECTIONAL = 6,
    GROUND = 7,
    NOT_CONNECTED = 8,
};

// Unlike the pin type, zero is a real choice here and in PadShape, so a field never set looks the
// same as a deliberate SURFACE_MOUNT or RECTANGLE.
enum class MountTechnology : qint32 { SURFACE_MOUNT = 0, THROUGH_HOLE = 1, MIXED = 2 };
enum class PadShape : qint32 { RECTANGLE = 0, ROUNDED_RECTANGLE = 1, ROUND = 2, OVAL = 3 };
enum class BoardSide : qint32 { UNSPECIFIED = 0, TOP = 1, BOTTOM = 2, INNER = 3 };
enum class PlacementContent : qint32 { ASSIGNED_COMPONENT = 0, FOOTPRINT_ONLY = 1 };

// The only non-empty commutation role: a two-pin resistor that passes a net from one pad to the other.
inline const QString kCommutationRoleResistorDc = QStringLiteral("RESISTOR_DC");

struct ComponentPin {
    QString id;
    // Text, not an integer: "A1" fits, and "1" and "01" are different numbers.
    QString number;
    QString name;
    PinElectricalType electrical_type = PinElectricalType::UNSPECIFIED;
    QString description;

    bool operator==(const ComponentPin &) const = default;
};

struct DatasheetReference {
    QString id;
    QString title;
    QString official_url;
    QString local_cache_key;
    QString revision;
    QString sha256;
    QString language;
    // -1 cannot be a page number, so an unset page stays distinct from a real one.
    qint32 pinout_page = -1;
    qint32 package_dimensions_page = -1;
    qint32 recommended_footprint_page = -1;

    bool operator==(const DatasheetReference &) const = default;
};

struct ComponentDefinition {
    QString id;
    QString version;
    QString display_name;
    QString manufacturer;
    QString part_number;
    QString category;
    QString description;
    QStringList markings;
    QStringList image_asset_keys;
    QList<ComponentPin> pins;
    QString default_footprint_id;
    QStringList compatible_footprint_ids;
    QList<DatasheetReference> datasheets;

    bool operator==(const ComponentDefinition &) const = default;
};

struct FootprintPad {
    QString id;
    QString pin_number;
    PadShape shape = PadShape::RECTANGLE;
    QPointF center_mm;
    // Negative sides make QSizeF::isValid() false, which tells an unset size from a 0 x 0 one.
    QSizeF size_mm = QSizeF(-1.0, -1.0);
    double rotation_degrees = 0.0;
    double drill_diameter_mm = 0.0;
    bool drill_plated = true;
    // Compared for every shape, so two RECTANGLE pads with ratios 0.25 and 0.3 are unequal.
    double roundrect_radius_ratio = 0.25;

    bool operator==(const FootprintPad &) const = default;
};

struct FootprintDefinition {
    QString id;
    QString version;
    QString display_name;
    QString package_name;
    MountTechnology mount_technology = MountTechnology::SURFACE_MOUNT;
    QSizeF body_size_mm = QSizeF(-1.0, -1.0);
    QList<FootprintPad> pads;
    QString pin_one_pad_id;
    QString source_document_reference;

    bool operator==(const FootprintDefinition &) const = default;
};

struct DefinitionSnapshot {
    ComponentDefinition component;
    FootprintDefinition footprint;

    bool operator==(const DefinitionSnapshot &) const = default;
};

// A component or a bare footprint placed on one CAD layer.
struct ComponentInstance {
    QString id;
    QString reference_designator;
    QString layer_id;
    BoardSide board_side = BoardSide::UNSPECIFIED;
    PlacementContent placement_content = PlacementContent::ASSIGNED_COMPONENT;
    QPointF position_mm;
    double rotation_degrees = 0.0;
    bool mirrored = false;
    QString value;
    QString marking;
    QString status = QStringLiteral("Manual");
    QString comment;
    QString commutation_role;
    // One net per pad, sorted by pad id. Reading an absent pad with operator[] on a non-const map
    // inserts an empty net and changes equality; value() does not.
    QMap<QString, QString> confirmed_pad_nets; // footprint pad id -> confirmed net name
    DefinitionSnapshot definition_snapshot;

    bool operator==(const ComponentInstance &) const = default;
};

// An input row of part matching.
struct DetectedPart {
    int detected_index = -1;
    QString reference_designator;
    QString component_type;
    QString value_or_marking;
    double confidence = 0.0;

    // The confidence is compared exactly, so 0.1 + 0.2 does not equal 0.3.
    bool operator==(const DetectedPart &) const = default;
};

} // namespace ComponentLibrary
