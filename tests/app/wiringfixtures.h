#pragma once

#include "mainwindowfixture.h"
#include "projectfilefixtures.h"

#include "activelayerswitch.h"
#include "cadcanvas.h"
#include "cadproject.h"
#include "projectworkspace.h"

// Projects for the tests of the main window's wiring: what the canvas, the docks and the menus act on.
namespace WiringFixtures {

inline ProjectImage cadLayer(const QString &id, const QString &name, const QString &side) {
    ProjectImage layer;
    layer.setId(id);
    layer.setName(name);
    layer.setLayerKind(QStringLiteral("CAD"));
    layer.setProcessingSourceLayerId(QStringLiteral("crop_top"));
    layer.setGerberLayerType(QStringLiteral("COPPER"));
    layer.setGerberLayerSide(side);
    layer.setColor(QStringLiteral("#c83232"));
    // 100 px measure 10 mm: 0.1 mm per pixel.
    layer.setCalibrationStart(QPoint(0, 0));
    layer.setCalibrationEnd(QPoint(100, 0));
    layer.setCalibrationPixels(100.0);
    layer.setCalibrationMillimeters(10.0);
    return layer;
}

// A TOP photo, a Crop of 300 x 200 px cut from it, and two copper CAD layers over that Crop: "cad_top" with a VIA,
// a trace of three points that starts on the VIA and a pad, and "cad_bottom" without objects. No connections are
// stored, so that every rebuild shows in the connection list.
inline CADProject board() {
    using namespace ProjectFileFixtures;
    CADProject project;
    project.setName(QStringLiteral("Wiring board"));
    project.images() = {
        photo(QStringLiteral("image_top"), QStringLiteral("TOP"), QStringLiteral("WITH_COMPONENTS"), Qt::darkGreen)};
    ProjectImage crop;
    crop.setId(QStringLiteral("crop_top"));
    crop.setName(QStringLiteral("Crop TOP"));
    crop.setLayerKind(QStringLiteral("CROP"));
    crop.setSourceImageId(QStringLiteral("image_top"));
    crop.setImageData(pngBytes(Qt::darkGreen, QSize(300, 200)));
    crop.setImageFormat(QStringLiteral("png"));
    crop.setImageWidth(300);
    crop.setImageHeight(200);

    ProjectImage top = cadLayer(QStringLiteral("cad_top"), QStringLiteral("CAD TOP"), QStringLiteral("TOP"));
    top.setSourceImageId(QStringLiteral("image_top"));
    CADVia via;
    via.id = QStringLiteral("via_1");
    via.center = QPoint(20, 20);
    via.radius_px = 6.0;
    via.drill_diameter_mm = 0.3;
    via.copper_diameter_mm = 1.2;
    CADTrace trace;
    trace.id = QStringLiteral("trace_1");
    trace.points = {QPoint(20, 20), QPoint(80, 20), QPoint(80, 80)};
    trace.width_mm = 0.25;
    CADPad pad;
    pad.id = QStringLiteral("pad_1");
    pad.rect = QRect(150, 100, 20, 10);
    pad.width_mm = 2.0;
    pad.height_mm = 1.0;
    top.setVias({via});
    top.setTraces({trace});
    top.setPads({pad});
    ProjectImage bottom =
        cadLayer(QStringLiteral("cad_bottom"), QStringLiteral("CAD BOTTOM"), QStringLiteral("BOTTOM"));
    project.layers() = {crop, top, bottom};
    project.setActiveImageId(QStringLiteral("cad_top"));
    project.setActiveImageIsLayer(true);
    return project;
}

// The same board with a GND plane on "cad_bottom".
inline CADProject boardWithGroundPlane() {
    CADProject project = board();
    CopperArea plane = makeRectangleCopperArea(QStringLiteral("plane_1"), QPoint(10, 10), QPoint(290, 190));
    plane.ground_plane = true;
    project.findLayer(QStringLiteral("cad_bottom"))->setCopperAreas({plane});
    return project;
}

// Builds the window, gives it the project and shows the CAD layer "cad_top" for editing.
inline MainWindowContext &openBoard(MainWindowFixture &fixture, const CADProject &project) {
    MainWindowContext &context = fixture.build();
    beginProjectSession(context, QString(), project);
    ProjectWorkspace::refreshProjectTree(context);
    context.canvas->resize(900, 600);
    switchActiveLayerById(context, QStringLiteral("cad_top"), true);
    fixture.prompts.clearPrompts();
    return context;
}

} // namespace WiringFixtures
