/*
 * Builds a CADProject in memory that a test can extend and then hand to the field planner. The
 * constructor creates the layers, and obstacles() and addThroughVia() write into the same project
 * through layer(). parameters() derives the stack from the layers as they stand when it is called,
 * so changes to the layers belong before it, and plan() reads the project without changing it.
 * Regions, field origins and component positions are in millimetres, while traces, pads, copper
 * areas and hole centres are in pixels.
 */
#pragma once

// A board for the VIA field: one synchronization group of four copper layers TOP, INNER 1, INNER 2, BOTTOM (listed
// TOP, INNER 2, INNER 1, BOTTOM), 3000 x 3000 pixels at 0.01 mm per pixel (30 x 30 mm, layer millimetres =
// pixels / 100), identity synchronization, and a Board Outline layer with a square outline from 1 to 29 mm.
// With obstacles() it holds one of every kind a field VIA must keep away from, none of them near the strip
// y = 10..11 mm, x = 10..15 mm where fiveField() plans five VIAs.

#include "cadproject.h"
#include "copperarea.h"
#include "throughviamodel.h"
#include "viafieldplan.h"

#include <QPainterPath>
#include <QString>

namespace fieldfixtures {

inline QPoint px(double x, double y) {
    return QPoint(qRound(x * 100.0), qRound(y * 100.0));
}

inline ProjectImage fieldLayer(const QString &id, const QString &type, const QString &side, int index) {
    ProjectImage layer;
    layer.setId(id);
    layer.setName(id.toUpper());
    layer.setLayerKind(QStringLiteral("CAD"));
    layer.setGerberLayerType(type);
    layer.setGerberLayerSide(side);
    layer.setGerberLayerIndex(index);
    layer.setSynchronizationGroupId(QStringLiteral("group"));
    layer.setSynchronizationReferenceLayerId(QStringLiteral("top"));
    layer.setImageWidth(3000);
    layer.setImageHeight(3000);
    // 100 pixels for 1.0 mm gives 0.01 mm per pixel. px() and the factor 100.0 in addThroughVia()
    // rest on this ratio, so all three must change together.
    layer.setCalibrationPixels(100.0);
    layer.setCalibrationMillimeters(1.0);
    return layer;
}

// Repeats the first corner at the end, so four corners become five points and four joined
// segments. The list must not be empty, since first() needs an element.
inline CADTrace closedTrace(const QString &id, const QList<QPoint> &corners) {
    CADTrace trace;
    trace.id = id;
    trace.points = corners;
    trace.points.append(corners.first());
    trace.width_mm = 0.1;
    return trace;
}

inline CADTrace segment(const QString &id, const QPoint &a, const QPoint &b, double widthMm) {
    CADTrace trace;
    trace.id = id;
    trace.points = {a, b};
    trace.width_mm = widthMm;
    return trace;
}

// Takes millimetres, not pixels, because the path serves as a field region.
inline QPainterPath rectangle(double x, double y, double width, double height) {
    QPainterPath path;
    path.addRect(x, y, width, height);
    return path;
}

struct FieldBoard {
    CADProject project;

    // Without the outline the board has only its four copper layers, and obstacles() then leaves
    // out the mechanical hole.
    explicit FieldBoard(bool withOutline = true) {
        QList<ProjectImage> &layers = project.layers();
        layers.append(fieldLayer(QStringLiteral("top"), QStringLiteral("COPPER"), QStringLiteral("TOP"), 0));
        // INNER 2 comes before INNER 1 on purpose of the layout above: code that went by list
        // position instead of side and index would swap the two inner layers.
        layers.append(fieldLayer(QStringLiteral("inner2"), QStringLiteral("COPPER"), QStringLiteral("INNER"), 2));
        layers.append(fieldLayer(QStringLiteral("inner1"), QStringLiteral("COPPER"), QStringLiteral("INNER"), 1));
        layers.append(fieldLayer(QStringLiteral("bottom"), QStringLiteral("COPPER"), QStringLiteral("BOTTOM"), 0));
        if (withOutline) {
            ProjectImage outline =
                fieldLayer(QStringLiteral("outline"), QStringLiteral("BOARD_OUTLINE"), QStringLiteral("BOARD"), 0);
            outline.setTraces({closedTrace(QStringLiteral("edge"), {px(1, 1), px(29, 1), px(29, 29), px(1, 29)})});
            layers.append(outline);
        }
    }

    // The id must exist on the board, because the search result is dereferenced unchecked. The
    // reference is good only until the layer list changes.
    ProjectImage &layer(const QString &id) { return *ViaStack::findLayerById(project.layers(), id); }

    // One obstacle of every kind, away from the five-VIA strip.
    void obstacles() {
        layer(QStringLiteral("top")).setTraces({segment(QStringLiteral("t_top"), px(2, 2), px(8, 2), 0.25)});
        CADPad pad;
        pad.id = QStringLiteral("pad_bottom");
        // Covers 4.5 to 5.5 mm in both directions, which agrees with the 1.0 mm width and height
        // set below.
        pad.rect = QRect(450, 450, 100, 100);
        pad.width_mm = 1.0;
        pad.height_mm = 1.0;
        layer(QStringLiteral("bottom")).setPads({pad});

        ComponentLibrary::ComponentInstance instance;
        instance.id = QStringLiteral("u1");
        instance.reference_designator = QStringLiteral("U1");
        instance.layer_id = QStringLiteral("top");
        instance.board_side = ComponentLibrary::BoardSide::TOP;
        // Given in millimetres, unlike the pad above; on the layer this is pixel (2000, 500).
        instance.position_mm = QPointF(20.0, 5.0);
        ComponentLibrary::FootprintPad footprintPad;
        footprintPad.id = QStringLiteral("1");
        footprintPad.pin_number = QStringLiteral("1");
        footprintPad.size_mm = QSizeF(1.0, 1.0);
        instance.definition_snapshot.footprint.pads = {footprintPad};
        project.componentInstances() = {instance};

        addThroughVia(QStringLiteral("via_physical_old"), QPointF(20.0, 20.0), QStringLiteral("GND"));

        layer(QStringLiteral("inner1"))
            .setCopperAreas({makeRectangleCopperArea(QStringLiteral("area_in1"), px(2, 20), px(8, 26))});
        // The plane fills the same square as the outline, so the five-VIA strip lies over its
        // copper, while the void at x = 20..24 mm stays clear of the strip.
        CopperArea plane = makeRectangleCopperArea(QStringLiteral("plane_in2"), px(1, 1), px(29, 29));
        plane.ground_plane = true;
        CopperArea cutout = makeRectangleCopperArea(QStringLiteral("void_in2"), px(20, 8), px(24, 12));
        cutout.copper_void = true;
        cutout.void_points = {QPointF(px(20, 8)), QPointF(px(24, 8)), QPointF(px(24, 12)), QPointF(px(20, 12))};
        layer(QStringLiteral("inner2")).setCopperAreas({plane, cutout});

        MechanicalHole hole;
        hole.id = QStringLiteral("npth");
        hole.center = QPointF(px(25, 25));
        hole.diameter_mm = 1.0;
        if (ProjectImage *outline = ViaStack::findLayerById(project.layers(), QStringLiteral("outline")))
            outline->setMechanicalHoles({hole});
    }

    // A through VIA (drill 0.3, copper 0.6 on TOP and BOTTOM, passing the inner layers) at a board point.
    void addThroughVia(const QString &linkId, const QPointF &millimeters, const QString &net = QString()) {
        // Link and VIAs refer to each other by id: each VIA stores the link id, and each member
        // stores a layer id and a VIA id. The link id must therefore be unique on the board;
        // "via_physical_old" yields "via_physical_old_top" and "via_physical_old_bottom".
        ViaLinking::Link link;
        link.id = linkId;
        link.synchronization_group_id = QStringLiteral("group");
        link.master_layer_id = QStringLiteral("top");
        link.finished_drill_diameter_mm = 0.3;
        ThroughViaStack stack;
        stack.confirmed_net = net;
        // Runs in physical order from TOP to BOTTOM, not in the order of the layer list. Inner
        // layers get a stack entry with copper 0.0 but neither a CADVia nor a link member.
        for (const QString id : {"top", "inner1", "inner2", "bottom"}) {
            const bool outer = id == QLatin1String("top") || id == QLatin1String("bottom");
            stack.layers.append(ThroughViaStackLayer{
                id, outer ? ThroughViaStackLayer::Contact : ThroughViaStackLayer::Passage, outer ? 0.6 : 0.0, false});
            if (!outer)
                continue;
            CADVia via;
            via.id = linkId + QStringLiteral("_") + id;
            via.inter_layer_link_id = linkId;
            // Keeps the fraction that the integer centre below loses: 10.504 mm is 1050.4 here and
            // 1050 there.
            via.precise_image_center = millimeters * 100.0;
            via.center = (millimeters * 100.0).toPoint();
            // Half of the 0.6 mm copper at 100 pixels per millimetre.
            via.radius_px = 30.0;
            via.drill_diameter_mm = 0.3;
            via.copper_diameter_mm = 0.6;
            ProjectImage &target = layer(id);
            target.setVias(target.vias() + QList<CADVia>{via});
            link.members.append(ViaLinking::Member{id, via.id});
            if (id == QLatin1String("top"))
                link.master_via_id = via.id;
        }
        // The link takes a copy, so this has to wait until the loop has filled the stack, and the
        // link in turn is appended last.
        link.through_stack = stack;
        project.viaLinks().append(link);
    }

    // The dialog's defaults for the stack of the active layer: copper 0.6 on TOP and BOTTOM, passages between.
    ViaField::Parameters parameters(const QString &activeLayerId, const QList<QPainterPath> &regions) const {
        ViaField::Parameters parameters;
        parameters.activeLayerId = activeLayerId;
        parameters.regions = regions;
        // Active layer and regions are filled in first because the call receives them. The
        // returned pointers refer to layers of this project, and an empty result leaves the stack
        // without entries.
        const QList<const ProjectImage *> stack = ViaField::validateLayerStack(project.layers(), parameters);
        for (qsizetype i = 0; i < stack.size(); ++i) {
            // Position decides, not the id: with four layers, indexes 0 and 3 become contacts with
            // 0.6 mm copper, and 1 and 2 become passages.
            const bool outer = i == 0 || i == stack.size() - 1;
            parameters.stack.layers.append(ThroughViaStackLayer{
                stack.at(i)->id(), outer ? ThroughViaStackLayer::Contact : ThroughViaStackLayer::Passage,
                outer ? 0.6 : 0.0, false});
        }
        return parameters;
    }

    // Five candidates at x = 10.5 .. 14.5, y = 10.5 mm.
    ViaField::Parameters fiveField(const QString &activeLayerId = QStringLiteral("top")) const {
        ViaField::Parameters field = parameters(activeLayerId, {rectangle(10.0, 10.0, 5.0, 1.0)});
        // Half a millimetre inside the region's corner at (10, 10), which centres the row in the 1
        // mm high strip. The spacing is not set here, so the count of five rests on the default in
        // ViaField::Parameters.
        field.originX = 10.5;
        field.originY = 10.5;
        return field;
    }

    ViaField::Plan plan(const ViaField::Parameters &parameters) const {
        return ViaField::buildPlan(project.layers(), project.viaLinks(), &project.componentInstances(), parameters);
    }
};

} // namespace fieldfixtures
