/*
 * Translates CAD objects between their structs and the JSON of a project file, with a reader and a
 * writer for each kind. Readers return an object even from incomplete input: a missing key falls
 * back to a default, and optional geometry that breaks a rule is dropped while the rest stays.
 * Writers leave out some values that are unset, not finite or switched off, so a reader's defaults
 * and its writer's omissions have to agree. The placement offset, precise points and outline
 * controls have helpers of their own with their own rules for what is stored.
 */
#include "cadobjectjson.h"

#include "projectjsonfields.h"

#include <QJsonArray>

#include <cmath>

using namespace ProjectJson;

namespace {

constexpr int kMinimumOutlineControls = 3;
constexpr int kMaximumOutlineControls = 10000;

bool isFinitePoint(const QPointF &p) {
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

bool isPositiveFinite(double value) {
    return std::isfinite(value) && value > 0.0;
}

} // namespace

CADVia readCadVia(const QJsonObject &object) {
    CADVia via;
    via.id = text(object, "id");
    via.inter_layer_link_id = text(object, "inter_layer_link_id");
    // The position is kept up to three times: as whole numbers in center, which fall back to 0,
    // and as two optional real-valued points that stay unset when finiteRealPoint gives nothing.
    via.center = QPoint(integer(object, "x", 0), integer(object, "y", 0));
    via.precise_image_center = finiteRealPoint(object.value(QLatin1String("precise_image_center")));
    via.board_center_mm = finiteRealPoint(object.value(QLatin1String("board_center_mm")));
    via.radius_px = number(object, "radius_px", 3.0);
    // Takes the diameter only when it is a JSON number above zero. Zero, a negative number, text
    // or null leave the field as CADVia starts it, and for an unset field writeCadVia derives the
    // diameter from the radius.
    const QJsonValue copper = object.value(QLatin1String("copper_diameter_mm"));
    if (copper.isDouble() && isPositiveFinite(copper.toDouble()))
        via.copper_diameter_mm = copper.toDouble();
    via.drill_diameter_mm = number(object, "drill_diameter_mm", 0.0);
    via.confidence = number(object, "confidence", 1.0);
    via.status = sharedText(object, "status", QStringLiteral("AI"));
    via.comment = sharedText(object, "comment");
    via.annotation_function = sharedText(object, "annotation_function");
    return via;
}

QJsonObject writeCadVia(const CADVia &via, double millimetersPerPixel) {
    // A usable stored diameter wins; without one the radius decides: 3 pixels at 0.05 mm per pixel
    // give 3 * 2 * 0.05 = 0.3 mm. As the result is written under the same key, the next read takes
    // it as an explicit diameter, no longer tied to the radius or the scale.
    const double copper = via.copper_diameter_mm.has_value() && isPositiveFinite(*via.copper_diameter_mm)
                              ? *via.copper_diameter_mm
                              : via.radius_px * 2.0 * millimetersPerPixel;
    QJsonObject object;
    object.insert(QStringLiteral("id"), via.id);
    object.insert(QStringLiteral("x"), via.center.x());
    object.insert(QStringLiteral("y"), via.center.y());
    object.insert(QStringLiteral("inter_layer_link_id"), via.inter_layer_link_id);
    object.insert(QStringLiteral("radius_px"), via.radius_px);
    object.insert(QStringLiteral("drill_diameter_mm"), via.drill_diameter_mm);
    object.insert(QStringLiteral("confidence"), via.confidence);
    object.insert(QStringLiteral("status"), via.status);
    object.insert(QStringLiteral("comment"), via.comment);
    object.insert(QStringLiteral("annotation_function"), via.annotation_function);
    if (isPositiveFinite(copper))
        object.insert(QStringLiteral("copper_diameter_mm"), copper);
    if (via.board_center_mm.has_value() && isFinitePoint(*via.board_center_mm))
        object.insert(QStringLiteral("board_center_mm"), realPointObject(*via.board_center_mm));
    if (via.precise_image_center.has_value() && isFinitePoint(*via.precise_image_center))
        object.insert(QStringLiteral("precise_image_center"), realPointObject(*via.precise_image_center));
    return object;
}

CopperArea readCopperArea(const QJsonObject &object) {
    CopperArea area;
    area.id = text(object, "id");
    // Raised to upper case, so a file may state the shape in either case: "rectangle" becomes
    // "RECTANGLE". The writer stores the text as it stands.
    area.shape = text(object, "shape", QStringLiteral("RECTANGLE")).toUpper();
    area.confidence = number(object, "confidence", 1.0);
    area.status = text(object, "status", QStringLiteral("Manual"));
    area.comment = text(object, "comment");
    area.annotation_function = text(object, "annotation_function");
    area.ground_plane = flag(object, "ground_plane", false);
    area.explicit_copper_rules = flag(object, "explicit_copper_rules", false);
    area.copper_net = text(object, "copper_net");

    // The key alone marks the rules as present, whatever its value.
    area.has_copper_contact_rules = object.contains(QLatin1String("copper_contact_rules"));
    if (area.has_copper_contact_rules) {
        // A value that is not an object turns into an empty one: with null under the key the rules
        // count as present, auto_refill is true and no overrides are read.
        const QJsonObject rules = object.value(QLatin1String("copper_contact_rules")).toObject();
        area.auto_refill = flag(rules, "auto_refill", true);
        const QJsonArray overrides = rules.value(QLatin1String("overrides")).toArray();
        for (const QJsonValue &element : overrides) {
            const QJsonObject entry = element.toObject();
            // The mode is stored as the enumerator's number, so renumbering ContactMode would
            // change the meaning of existing files.
            area.overrides.insert(text(entry, "key"), static_cast<ContactMode>(integer(entry, "mode", 0)));
        }
    }

    // Void points and clearance are read whatever the flags say, while writeCopperArea stores them
    // only when copper_void or ground_plane is set.
    area.copper_void = flag(object, "copper_void", false);
    area.void_points = realPointList(object.value(QLatin1String("void_points")));
    area.ground_clearance_mm = number(object, "ground_clearance_mm", 0.2);
    area.placement_offset_px = readPlacementOffset(object);
    area.outline = pointList(object.value(QLatin1String("outline")));
    return area;
}

QJsonObject writeCopperArea(const CopperArea &area) {
    QJsonObject object;
    object.insert(QStringLiteral("id"), area.id);
    object.insert(QStringLiteral("shape"), area.shape);
    object.insert(QStringLiteral("outline"), pointArray(area.outline));
    object.insert(QStringLiteral("confidence"), area.confidence);
    object.insert(QStringLiteral("status"), area.status);
    object.insert(QStringLiteral("comment"), area.comment);
    object.insert(QStringLiteral("annotation_function"), area.annotation_function);
    writePlacementOffset(&object, area.placement_offset_px);
    // Written even with an empty overrides list, because the key itself is what tells the reader
    // that rules exist.
    if (area.has_copper_contact_rules) {
        QJsonArray overrides;
        for (auto it = area.overrides.cbegin(); it != area.overrides.cend(); ++it) {
            QJsonObject entry;
            entry.insert(QStringLiteral("key"), it.key());
            entry.insert(QStringLiteral("mode"), static_cast<qint32>(it.value()));
            overrides.append(entry);
        }
        QJsonObject rules;
        rules.insert(QStringLiteral("auto_refill"), area.auto_refill);
        rules.insert(QStringLiteral("overrides"), overrides);
        object.insert(QStringLiteral("copper_contact_rules"), rules);
    }
    if (area.copper_void) {
        object.insert(QStringLiteral("copper_void"), true);
        object.insert(QStringLiteral("void_points"), realPointArray(area.void_points));
    }
    // The clearance goes out only for a ground plane, and the net only when explicit rules are set
    // as well. For an area that is not a ground plane the next read therefore gives the default
    // clearance of 0.2.
    if (area.ground_plane) {
        object.insert(QStringLiteral("ground_plane"), true);
        object.insert(QStringLiteral("ground_clearance_mm"), area.ground_clearance_mm);
        if (area.explicit_copper_rules) {
            object.insert(QStringLiteral("explicit_copper_rules"), true);
            object.insert(QStringLiteral("copper_net"), area.copper_net);
        }
    }
    return object;
}

QPointF readPlacementOffset(const QJsonObject &object) {
    return finiteRealPoint(object.value(QLatin1String("placement_offset_px"))).value_or(QPointF(0.0, 0.0));
}

// Leaves the key out when the offset is not finite or both axes lie within 1e-9 of zero;
// readPlacementOffset then gives (0, 0). An offset of (0, 0.5) is stored, as one axis is enough,
// while (1e-10, 0) is not.
void writePlacementOffset(QJsonObject *object, const QPointF &offset) {
    if (!isFinitePoint(offset))
        return;
    if (std::abs(offset.x()) <= 1e-9 && std::abs(offset.y()) <= 1e-9)
        return;
    object->insert(QStringLiteral("placement_offset_px"), realPointObject(offset));
}

// trace->points must be read first, as the lengths are compared: the lists are parallel, one
// precise point for each whole-number one. The new list is built aside and assigned at the end, so
// one bad point leaves precise_points empty instead of shifted against points. Four points with
// three precise ones give none.
void readPrecisePoints(const QJsonObject &object, CADTrace *trace) {
    trace->precise_points.clear();
    const QJsonArray array = object.value(QLatin1String("precise_points")).toArray();
    if (array.size() != trace->points.size())
        return;
    QList<QPointF> points;
    points.reserve(array.size());
    for (const QJsonValue &element : array) {
        const std::optional<QPointF> p = finiteRealPoint(element.toObject());
        if (!p.has_value())
            return;
        points.append(*p);
    }
    trace->precise_points = points;
}

// Applies the reader's own rule beforehand: the list is stored whole or not at all. When points
// were added or removed without updating precise_points, the sizes differ and the key is left out,
// so the next read has only the plain points.
void writePrecisePoints(QJsonObject *object, const CADTrace &trace) {
    if (trace.precise_points.isEmpty() || trace.precise_points.size() != trace.points.size())
        return;
    for (const QPointF &p : trace.precise_points) {
        if (!isFinitePoint(p))
            return;
    }
    object->insert(QStringLiteral("precise_points"), realPointArray(trace.precise_points));
}

// All or nothing like readPrecisePoints, since leaving out one corner would give another outline.
// A missing key or a value that is not an array counts as an array of size 0 and falls under the
// minimum of three.
void readTraceOutlineControls(const QJsonObject &object, CADTrace *trace) {
    trace->outline_controls.clear();
    const QJsonArray array = object.value(QLatin1String("outline_controls")).toArray();
    if (array.size() < kMinimumOutlineControls || array.size() > kMaximumOutlineControls)
        return;
    QList<OutlineControl> controls;
    controls.reserve(array.size());
    for (const QJsonValue &element : array) {
        const QJsonObject entry = element.toObject();
        const QJsonValue x = entry.value(QLatin1String("x"));
        const QJsonValue y = entry.value(QLatin1String("y"));
        const QJsonValue size = entry.value(QLatin1String("size_mm"));
        const QString style = text(entry, "style");
        // These three must be JSON numbers. Unlike most fields here they get no default, as a
        // corner put at 0 would distort the shape.
        if (!x.isDouble() || !y.isDouble() || !size.isDouble())
            return;
        OutlineControl control;
        control.point = QPointF(x.toDouble(), y.toDouble());
        control.size_mm = size.toDouble();
        control.style = style;
        if (!isFinitePoint(control.point) || !std::isfinite(control.size_mm) || control.size_mm < 0.0)
            return;
        // The comparison is exact: "round" in lower case rejects the whole list, whereas the
        // shapes of pads and areas are raised to upper case on reading.
        if (style != QLatin1String("SHARP") && style != QLatin1String("ROUND") && style != QLatin1String("CHAMFER"))
            return;
        controls.append(control);
    }
    trace->outline_controls = controls;
}

// Checks nothing but emptiness. Code that sets the controls has to keep to the reader's limits for
// the list to come back on the next read: 3 to 10000 corners, finite values, sizes from 0 up and
// one of the three styles.
void writeTraceOutlineControls(QJsonObject *object, const CADTrace &trace) {
    if (trace.outline_controls.isEmpty())
        return;
    QJsonArray array;
    for (const OutlineControl &control : trace.outline_controls) {
        QJsonObject entry;
        entry.insert(QStringLiteral("x"), control.point.x());
        entry.insert(QStringLiteral("y"), control.point.y());
        entry.insert(QStringLiteral("style"), control.style);
        entry.insert(QStringLiteral("size_mm"), control.size_mm);
        array.append(entry);
    }
    object->insert(QStringLiteral("outline_controls"), array);
}

DetectedComponent readDetectedComponent(const QJsonObject &object) {
    DetectedComponent component;
    component.reference_designator = text(object, "reference_designator");
    component.component_type = text(object, "component_type");
    component.value_or_marking = text(object, "value_or_marking");
    // A missing confidence counts as 0 here, while VIAs, areas, traces and pads take 1.
    component.confidence = number(object, "confidence", 0.0);
    component.rect = rect(object);
    // A frame read from a file without a state was recognised, not merely proposed.
    component.status = text(object, "status", QStringLiteral("Recognized"));
    return component;
}

QJsonObject writeDetectedComponent(const DetectedComponent &component) {
    QJsonObject object;
    object.insert(QStringLiteral("reference_designator"), component.reference_designator);
    object.insert(QStringLiteral("component_type"), component.component_type);
    object.insert(QStringLiteral("value_or_marking"), component.value_or_marking);
    object.insert(QStringLiteral("confidence"), component.confidence);
    insertRect(&object, component.rect);
    object.insert(QStringLiteral("status"), component.status);
    return object;
}

CADTrace readCadTrace(const QJsonObject &object) {
    CADTrace trace;
    trace.id = text(object, "id");
    trace.points = pointList(object.value(QLatin1String("points")));
    trace.corner_control_points = pointList(object.value(QLatin1String("corner_control_points")));
    trace.corner_style = sharedText(object, "corner_style", QStringLiteral("SHARP"));
    trace.corner_radius_mm = number(object, "corner_radius_mm", 0.0);
    // Without the key the index is -1, which cannot be mistaken for the first entry of a list, 0.
    trace.corner_target_index = integer(object, "corner_target_index", -1);
    trace.width_mm = number(object, "width_mm", 0.5);
    trace.confidence = number(object, "confidence", 1.0);
    trace.status = sharedText(object, "status", QStringLiteral("Manual"));
    trace.comment = sharedText(object, "comment");
    trace.annotation_function = sharedText(object, "annotation_function");
    trace.unfinished = flag(object, "unfinished", false);
    trace.placement_offset_px = readPlacementOffset(object);
    readPrecisePoints(object, &trace);
    readTraceOutlineControls(object, &trace);
    return trace;
}

QJsonObject writeCadTrace(const CADTrace &trace) {
    QJsonObject object;
    object.insert(QStringLiteral("id"), trace.id);
    object.insert(QStringLiteral("points"), pointArray(trace.points));
    object.insert(QStringLiteral("corner_control_points"), pointArray(trace.corner_control_points));
    object.insert(QStringLiteral("corner_style"), trace.corner_style);
    object.insert(QStringLiteral("corner_radius_mm"), trace.corner_radius_mm);
    object.insert(QStringLiteral("corner_target_index"), trace.corner_target_index);
    object.insert(QStringLiteral("width_mm"), trace.width_mm);
    object.insert(QStringLiteral("confidence"), trace.confidence);
    object.insert(QStringLiteral("status"), trace.status);
    object.insert(QStringLiteral("comment"), trace.comment);
    object.insert(QStringLiteral("annotation_function"), trace.annotation_function);
    object.insert(QStringLiteral("unfinished"), trace.unfinished);
    writePlacementOffset(&object, trace.placement_offset_px);
    writePrecisePoints(&object, trace);
    writeTraceOutlineControls(&object, trace);
    return object;
}

// Returns a pad in either case and leaves the decision to the caller through `usable`, which may
// be null. The test reads the JSON again rather than pad.rect, so it judges the numbers as the
// file states them.
CADPad readCadPad(const QJsonObject &object, bool *usable) {
    CADPad pad;
    pad.id = text(object, "id");
    pad.rect = rect(object);
    pad.shape = text(object, "shape", QStringLiteral("RECT")).toUpper();
    pad.width_mm = number(object, "width_mm", 0.0);
    pad.height_mm = number(object, "height_mm", 0.0);
    pad.corner_radius_mm = number(object, "corner_radius_mm", 0.0);
    pad.rotation_degrees = number(object, "rotation_degrees", 0.0);
    pad.pin_number = text(object, "pin_number");
    pad.confidence = number(object, "confidence", 1.0);
    pad.status = text(object, "status", QStringLiteral("AI"));
    pad.comment = sharedText(object, "comment");
    pad.annotation_function = sharedText(object, "annotation_function");
    pad.placement_offset_px = readPlacementOffset(object);
    if (usable)
        *usable = isUsableCadPad(object);
    return pad;
}

// A missing width or height counts as 0 and fails: 12 by 0 is unusable, 1 by 1 passes when
// rectFits agrees too. These are the whole-number sizes of the frame; width_mm and height_mm play
// no part.
bool isUsableCadPad(const QJsonObject &object) {
    return integer(object, "width", 0) >= 1 && integer(object, "height", 0) >= 1 && rectFits(object);
}

QJsonObject writeCadPad(const CADPad &pad) {
    QJsonObject object;
    object.insert(QStringLiteral("id"), pad.id);
    insertRect(&object, pad.rect);
    object.insert(QStringLiteral("shape"), pad.shape);
    object.insert(QStringLiteral("width_mm"), pad.width_mm);
    object.insert(QStringLiteral("height_mm"), pad.height_mm);
    object.insert(QStringLiteral("corner_radius_mm"), pad.corner_radius_mm);
    object.insert(QStringLiteral("rotation_degrees"), pad.rotation_degrees);
    object.insert(QStringLiteral("pin_number"), pad.pin_number);
    object.insert(QStringLiteral("confidence"), pad.confidence);
    object.insert(QStringLiteral("status"), pad.status);
    object.insert(QStringLiteral("comment"), pad.comment);
    object.insert(QStringLiteral("annotation_function"), pad.annotation_function);
    writePlacementOffset(&object, pad.placement_offset_px);
    return object;
}

// The centre is read as real numbers, where a VIA's x and y are integers: 10.5 keeps its fraction.
MechanicalHole readMechanicalHole(const QJsonObject &object) {
    MechanicalHole hole;
    hole.id = text(object, "id");
    hole.center = QPointF(number(object, "x", 0.0), number(object, "y", 0.0));
    hole.diameter_mm = number(object, "diameter_mm", 0.0);
    return hole;
}

QJsonObject writeMechanicalHole(const MechanicalHole &hole) {
    QJsonObject object;
    object.insert(QStringLiteral("id"), hole.id);
    object.insert(QStringLiteral("x"), hole.center.x());
    object.insert(QStringLiteral("y"), hole.center.y());
    object.insert(QStringLiteral("diameter_mm"), hole.diameter_mm);
    return object;
}
