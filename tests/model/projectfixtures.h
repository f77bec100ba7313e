/*
 * Assembles whole CAD projects in memory and turns them into JSON documents that tests can alter.
 * The small helpers make single layers, VIAs, traces, areas and connections; stackProject() joins
 * some of them into three copper layers, and fullProject() extends that result with the remaining
 * records. Records point at each other by id text such as "cad_top" or "through_1", so the ids in
 * the helpers and in both projects have to stay in step. From there documentOf() yields the JSON
 * of a project, and changed() applies a list of edits to it through setPath().
 */
#pragma once

#include "cadproject.h"
#include "componentfixtures.h"
#include "objectidentity.h"
#include "objectkindtext.h"
#include "projectdocument.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QVariantList>

// Small projects that use every kind of record, shared by the project file and validation tests.
namespace ProjectFixtures {

inline ProjectImage cadLayer(const QString &id, const QString &side, int index) {
    ProjectImage layer;
    layer.setId(id);
    layer.setName(QStringLiteral("CAD ") + id);
    layer.setLayerKind(QStringLiteral("CAD"));
    layer.setGerberLayerType(QStringLiteral("COPPER"));
    layer.setGerberLayerSide(side);
    layer.setGerberLayerIndex(index);
    layer.setSynchronizationGroupId(QStringLiteral("grp"));
    // Every layer made here names "cad_top" as its reference, including cad_top itself, so a
    // project using this helper needs a layer with that id.
    layer.setSynchronizationReferenceLayerId(QStringLiteral("cad_top"));
    return layer;
}

// The link id ties together VIAs on different layers: those carrying the same text belong to one
// link. An empty link leaves the VIA on its own.
inline CADVia via(const QString &id, const QString &link, const QPoint &center) {
    CADVia v;
    v.id = id;
    v.inter_layer_link_id = link;
    v.center = center;
    v.radius_px = 6.0;
    v.drill_diameter_mm = 0.3;
    v.status = QStringLiteral("Manual");
    return v;
}

inline CADTrace trace(const QString &id, const QList<QPoint> &points) {
    CADTrace t;
    t.id = id;
    t.points = points;
    t.width_mm = 0.25;
    return t;
}

inline CopperArea groundPlane(const QString &id, const QPoint &a, const QPoint &b) {
    CopperArea area = makeRectangleCopperArea(id, a, b);
    area.ground_plane = true;
    // Differs from the 0.2 mm that a new area starts with, so a clearance lost on the way through
    // a file shows up in a comparison.
    area.ground_clearance_mm = 0.3;
    return area;
}

inline ViaLinking::Link throughLink() {
    ViaLinking::Link link;
    link.id = QStringLiteral("through_1");
    link.synchronization_group_id = QStringLiteral("grp");
    link.master_layer_id = QStringLiteral("cad_top");
    link.master_via_id = QStringLiteral("via_t1");
    // The member VIAs sit at pixel (50, 65), so the fixture works at 0.1 mm per pixel: 50 * 0.1 =
    // 5.0 and 65 * 0.1 = 6.5. Move both together.
    link.board_center_mm = QPointF(5.0, 6.5);
    link.finished_drill_diameter_mm = 0.3;
    // These layer and VIA pairs have to match the VIAs that stackProject() places, and the master
    // named above is the first of them.
    link.members = {{QStringLiteral("cad_top"), QStringLiteral("via_t1")},
                    {QStringLiteral("cad_inner"), QStringLiteral("via_t2")},
                    {QStringLiteral("cad_bottom"), QStringLiteral("via_t3")}};
    ThroughViaStack stack;
    // One entry for each member layer, in the same order. The outer layers make contact with 0.6,
    // while the inner one is only passed through and carries 0.0.
    stack.layers = {{QStringLiteral("cad_top"), ThroughViaStackLayer::Contact, 0.6, false},
                    {QStringLiteral("cad_inner"), ThroughViaStackLayer::Passage, 0.0, false},
                    {QStringLiteral("cad_bottom"), ThroughViaStackLayer::Contact, 0.6, false}};
    link.through_stack = stack;
    return link;
}

inline ElectricalConnection connection(const QString &id, const QString &kind, const QStringList &first,
                                       const QStringList &second) {
    // The position in this array decides which field a text fills: id, net and kind come first,
    // then four texts for each end, so 3 + 4 + 4 = 11. value() returns an empty string past the
    // end of a list, which lets a caller pass a short or empty list for an end.
    const QString texts[11] = {id,
                               QStringLiteral("net_1"),
                               kind,
                               first.value(0),
                               first.value(1),
                               first.value(2),
                               first.value(3),
                               second.value(0),
                               second.value(1),
                               second.value(2),
                               second.value(3)};
    return connectionFromTexts(texts);
}

// Three synchronized copper layers with a through VIA and a two-layer VIA link, and nothing newer than 0.16.
inline CADProject stackProject() {
    CADProject project;
    project.setName(QStringLiteral("Stack"));
    ProjectImage top = cadLayer(QStringLiteral("cad_top"), QStringLiteral("TOP"), 0);
    // "through_1" appears on all three layers, while "link_1" appears on top and bottom only. Just
    // the first has a full link record, added through setViaLinks() below.
    top.setVias({via(QStringLiteral("via_t1"), QStringLiteral("through_1"), QPoint(50, 65)),
                 via(QStringLiteral("via_top"), QStringLiteral("link_1"), QPoint(20, 20))});
    ProjectImage inner = cadLayer(QStringLiteral("cad_inner"), QStringLiteral("INNER"), 1);
    inner.setVias({via(QStringLiteral("via_t2"), QStringLiteral("through_1"), QPoint(50, 65))});
    ProjectImage bottom = cadLayer(QStringLiteral("cad_bottom"), QStringLiteral("BOTTOM"), 0);
    bottom.setVias({via(QStringLiteral("via_t3"), QStringLiteral("through_1"), QPoint(50, 65)),
                    via(QStringLiteral("via_bottom"), QStringLiteral("link_1"), QPoint(20, 20))});
    // The list takes copies, so the VIAs have to be set before this line; later changes to the
    // local layers would not reach the project.
    project.layers() = {top, inner, bottom};
    project.setViaLinks({throughLink()});
    return project;
}

// Every kind of record, written by the program in format 0.23; small enough to read in a test failure.
inline CADProject fullProject() {
    CADProject project = stackProject();
    project.setName(QStringLiteral("Плата управления"));
    project.setCategory(QStringLiteral("Controller"));
    project.setManufacturer(QStringLiteral("Maker"));
    project.setModel(QStringLiteral("M-1"));
    project.setPartNumber(QStringLiteral("PN-7"));
    project.setHardwareVersion(QStringLiteral("rev B"));
    project.setSoftwareVersion(QStringLiteral("1.2"));

    ProjectImage photo;
    photo.setId(QStringLiteral("photo_top"));
    photo.setSlot(QStringLiteral("TOP"));
    photo.setContent(QStringLiteral("WITH_COMPONENTS"));
    photo.setOriginalFilename(QStringLiteral("top.jpg"));
    static const char photoBytes[] = "\xff\xd8\xff\xe0 photo bytes \x00\x01\x02";
    // The bytes contain a zero, so the length is passed explicitly; a constructor that looks for
    // the terminator would stop there. Subtracting 1 leaves out the terminator that the compiler
    // adds to the literal.
    photo.setImageData(QByteArray(photoBytes, sizeof(photoBytes) - 1));
    photo.setImageFormat(QStringLiteral("jpg"));
    photo.setImageWidth(640);
    photo.setImageHeight(480);
    project.images() = {photo};

    ProjectImage crop;
    crop.setId(QStringLiteral("crop_top"));
    crop.setName(QStringLiteral("Crop TOP"));
    crop.setLayerKind(QStringLiteral("CROP"));
    crop.setSourceImageId(QStringLiteral("photo_top"));
    // The length counts one escaped byte, "PNG", a space and "crop": 1 + 3 + 1 + 4 = 9. It has to
    // follow any change of the text.
    crop.setImageData(QByteArray("\x89PNG crop", 9));
    crop.setImageFormat(QStringLiteral("png"));

    // This is a reference into the project, as are top and inner below, so edits through them
    // change the project directly.
    QList<ProjectImage> &layers = project.layers();
    ProjectImage &top = layers[0];
    // Completes a chain of sources: cad_top comes from crop_top, which in turn names the image
    // photo_top.
    top.setProcessingSourceLayerId(QStringLiteral("crop_top"));
    top.setTraces({trace(QStringLiteral("trace_1"), {QPoint(10, 10), QPoint(20, 10), QPoint(20, 20)}),
                   trace(QStringLiteral("trace_2"), {QPoint(40, 40), QPoint(60, 40)})});
    CADPad pad;
    pad.id = QStringLiteral("pad_1");
    pad.rect = QRect(30, 30, 8, 6);
    top.setPads({pad});
    // Works on a copy and stores it back, which keeps the two VIAs from stackProject() in front of
    // the new one. via_gen has no link and is the object that the pattern below lists as
    // generated.
    QList<CADVia> topVias = top.vias();
    topVias.append(via(QStringLiteral("via_gen"), QString(), QPoint(80, 20)));
    top.setVias(topVias);
    CopperArea copperVoid;
    copperVoid.id = QStringLiteral("void_1");
    copperVoid.copper_void = true;
    copperVoid.outline = {QPoint(10, 10), QPoint(50, 10), QPoint(50, 50)};
    // Deliberately not the same shape as the outline: the outline is a triangle of three
    // whole-pixel points, while these four points form a square.
    copperVoid.void_points = {QPointF(10, 10), QPointF(50, 10), QPointF(50, 50), QPointF(10, 50)};
    // Starts from a ground plane because the writer stores explicit copper rules and their net
    // only for such an area.
    CopperArea managed = groundPlane(QStringLiteral("area_1"), QPoint(0, 0), QPoint(100, 100));
    managed.explicit_copper_rules = true;
    managed.copper_net = QStringLiteral("GND");
    managed.has_copper_contact_rules = true;
    // An override key is the kind of object, a colon and its id. The first key names an area that
    // this project does not hold, the second a trace that it does.
    managed.overrides = {{QStringLiteral("area:area_x"), ContactMode::Isolate},
                         {QStringLiteral("trace:trace_1"), ContactMode::Connect}};
    CopperArea plain = makeRectangleCopperArea(QStringLiteral("area_2"), QPoint(0, 0), QPoint(30, 30));
    top.setCopperAreas({copperVoid, managed, plain});

    ProjectImage &inner = layers[1];
    inner.setCopperAreas({groundPlane(QStringLiteral("area_in"), QPoint(0, 0), QPoint(100, 100))});

    ProjectImage outline;
    outline.setId(QStringLiteral("outline"));
    outline.setName(QStringLiteral("Board outline"));
    outline.setLayerKind(QStringLiteral("CAD"));
    outline.setGerberLayerType(QStringLiteral("BOARD_OUTLINE"));
    outline.setMechanicalHoles({MechanicalHole{QStringLiteral("hole_1"), QPointF(5, 5), 3.2}});
    // Inserting moves the other layers and invalidates the references top and inner, so it comes
    // after their last use. The final order is crop_top, cad_top, cad_inner, cad_bottom, outline.
    layers.insert(0, crop);
    layers.append(outline);

    ComponentLibrary::ComponentInstance instance = ComponentFixtures::instance();
    // The shared instance names "layer_top", which is no layer of this project, so it is moved to
    // one that exists.
    instance.layer_id = QStringLiteral("cad_top");
    project.setComponentInstances({instance});

    PatternTools::Pattern pattern;
    pattern.id = QStringLiteral("pattern_1");
    pattern.source_layer_id = QStringLiteral("cad_top");
    pattern.source_object_id = QStringLiteral("via_top");
    pattern.target_layer_ids = {QStringLiteral("cad_top")};
    pattern.generated_objects = {{QStringLiteral("cad_top"), QStringLiteral("via_gen")}};
    project.setPatterns({pattern});

    Measurement measurement;
    measurement.id = QStringLiteral("measurement_1");
    measurement.layer_id = QStringLiteral("crop_top");
    measurement.start = QPointF(1, 2);
    measurement.end = QPointF(30, 2);
    // Agrees with the scale of the through link: from x = 1 to x = 30 is 29 pixels, and 29 * 0.1 =
    // 2.9 mm.
    measurement.value_mm = 2.9;
    project.setMeasurements({measurement});

    // Combines the instance id with a pad id of its footprint. That "pad_1" is a different object
    // from the CAD pad of the same name on cad_top.
    const QString padId = makeComponentPadId(instance.id, QStringLiteral("pad_1"));
    // Each end reads as object kind, layer, object id and place on the object. A VIA can be named
    // by its own id on a layer, or by its link id with an empty layer. The last connection has an
    // unlisted kind and no ends, so its eight end texts are empty.
    project.setElectricalConnections(
        {connection("c_trace_via", "TRACE_VIA", {"TRACE", "cad_top", "trace_1", "START"},
                    {"VIA", "cad_top", "via_top", "BODY"}),
         connection("c_trace_pad", "TRACE_PAD", {"TRACE", "cad_top", "trace_1", "SEGMENT:1"},
                    {"PAD", "cad_top", "pad_1", "BODY"}),
         connection("c_trace_cpad", "TRACE_COMPONENT_PAD", {"TRACE", "cad_top", "trace_2", "END"},
                    {"COMPONENT_PAD", "cad_top", padId, "1"}),
         connection("c_via_cpad", "VIA_COMPONENT_PAD", {"VIA", "", "link_1", "BODY"},
                    {"COMPONENT_PAD", "cad_top", padId, "1"}),
         connection("c_trace_trace", "TRACE_TRACE", {"TRACE", "cad_top", "trace_1", "END"},
                    {"TRACE", "cad_top", "trace_2", "START"}),
         connection("c_trace_area", "TRACE_COPPER_AREA", {"TRACE", "cad_top", "trace_2", "START"},
                    {"COPPER_AREA", "cad_top", "area_1_island_2", "BODY"}),
         connection("c_area_area", "COPPER_AREA_AREA", {"COPPER_AREA", "cad_top", "area_1", "BODY"},
                    {"COPPER_AREA", "cad_top", "area_2", "BODY"}),
         connection("c_area_pad", "COPPER_AREA_PAD", {"COPPER_AREA", "cad_top", "area_2", "BODY"},
                    {"PAD", "cad_top", "pad_1", "BODY"}),
         connection("c_area_via", "COPPER_AREA_VIA", {"COPPER_AREA", "cad_top", "area_1", "BODY"},
                    {"VIA", "", "through_1", "BODY"}),
         connection("c_other", "SOMETHING_ELSE", {}, {})});

    ManufacturerRules rules;
    rules.name = QStringLiteral("Fab");
    rules.viaAnnularRingMm = 0.15;
    project.setManufacturerRules(rules);
    SolderMaskSettings mask;
    mask.expansionMillimeters = 0.05;
    mask.viaOpeningMode = SolderMaskSettings::OPEN_SELECTED;
    // These are link ids, not VIA ids, so one entry covers the VIAs of that link on every layer.
    mask.openedViaLinkIds = {QStringLiteral("link_1"), QStringLiteral("through_1")};
    project.setSolderMaskSettings(mask);

    // The id is looked up among layers rather than images because of the flag on the next line;
    // the two have to change together.
    project.setActiveImageId(QStringLiteral("cad_top"));
    project.setActiveImageIsLayer(true);
    project.setCadDisplayMode(QStringLiteral("CAD_ONLY"));
    project.setSavedView(1.5, QPointF(120.25, -4));
    return project;
}

// The document the writer builds for a project (image bytes as placeholders); empty when it cannot be built.
inline QJsonObject documentOf(const CADProject &project, QString *error = nullptr) {
    ProjectDocument document;
    // An empty object stands for failure, so a caller that wants the reason has to pass error.
    if (!buildProjectDocument(project, QStringLiteral("0"), &document, error))
        return QJsonObject();
    return document.root;
}

// Sets the value at a path of object keys and array indices; an index one past the end appends, and an
// undefined value removes the entry.
inline QJsonValue setPath(const QJsonValue &root, const QVariantList &path, const QJsonValue &value, int depth = 0) {
    // Ends the recursion: the value replaces whatever the path led to. An empty path therefore
    // replaces the whole root.
    if (depth == path.size())
        return value;
    const QVariant &step = path.at(depth);
    const bool last = depth + 1 == path.size();
    if (step.typeId() == QMetaType::Int) {
        QJsonArray array = root.toArray();
        const int index = step.toInt();
        // Removal is tested before appending, so an undefined value never adds an element. It
        // expects an index that exists, and later elements move down by one.
        if (last && value.isUndefined())
            array.removeAt(index);
        else if (index == array.size())
            array.append(setPath(QJsonValue(), path, value, depth + 1));
        else
            array.replace(index, setPath(array.at(index), path, value, depth + 1));
        return array;
    }
    // A missing or non-object value converts to an empty object, so a path can create what it
    // passes through. With five layers, the path "layers", 5, "id" appends a sixth layer holding
    // only that id.
    QJsonObject object = root.toObject();
    const QString key = step.toString();
    if (last && value.isUndefined())
        object.remove(key);
    else
        object.insert(key, setPath(object.value(key), path, value, depth + 1));
    return object;
}

// One change of a document: a path of keys and indices, and the new value (undefined removes the entry).
using Change = QPair<QVariantList, QJsonValue>;

// The changes apply in order, each to the result of the one before. After a change that removes
// element 0 of an array, a later index 0 means the former element 1. The document is taken by
// value, so the caller's copy stays as it was.
inline QJsonObject changed(QJsonObject document, const QList<Change> &changes) {
    for (const Change &change : changes)
        document = setPath(document, change.first, change.second).toObject();
    return document;
}

} // namespace ProjectFixtures
