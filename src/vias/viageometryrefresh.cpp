/*
 * Recomputes the derived VIA geometry of a project in place, in three passes whose order matters.
 * The first indexes layers and pixel centres, the second maps each link's master centre to
 * millimetres, and the third hands those link centres to the VIAs, so it needs the second
 * finished.
 */
#include "viageometryrefresh.h"

#include "cadproject.h"
#include "projectimage.h"
#include "vialink.h"

#include <QHash>

#include <cmath>

namespace {

// The separator keeps pairs such as "a" + "bc" and "ab" + "c" apart.
QString viaKey(const QString &layerId, const QString &viaId) {
    return layerId + QChar(0x1F) + viaId;
}

} // namespace

void refreshViaGeometryAfterSync(CADProject &project) {
    QList<ProjectImage> &layers = project.layers();
    QHash<QString, qsizetype> layerIndex;
    QHash<QString, QPointF> viaCentres;
    for (qsizetype i = 0; i < layers.size(); ++i) {
        const ProjectImage &layer = layers.at(i);
        layerIndex.insert(layer.id(), i);
        for (const CADVia &via : layer.vias())
            viaCentres.insert(viaKey(layer.id(), via.id), via.precise_image_center.value_or(QPointF(via.center)));
    }

    QHash<QString, QPointF> linkCentres;
    for (ViaLinking::Link &link : project.viaLinks()) {
        const auto layer = layerIndex.constFind(link.master_layer_id);
        const auto centre = viaCentres.constFind(viaKey(link.master_layer_id, link.master_via_id));
        // A link whose master layer or VIA is not found keeps its old centre and stays out of
        // linkCentres, so its VIAs are treated below as unlinked.
        if (layer == layerIndex.constEnd() || centre == viaCentres.constEnd())
            continue;
        link.board_center_mm = layers.at(*layer).synchronizedOffsetMillimeters(*centre);
        linkCentres.insert(link.id, *link.board_center_mm);
    }

    for (ProjectImage &layer : layers) {
        QList<CADVia> vias = layer.vias();
        const double scale = layer.millimetersPerPixel();
        for (CADVia &via : vias) {
            if (via.copper_diameter_mm && std::isfinite(*via.copper_diameter_mm) && *via.copper_diameter_mm > 0.0 &&
                std::isfinite(scale) && scale > 0.0) {
                // Half the diameter divided by millimetres per pixel: 0.6 mm at 0.05 mm per pixel
                // gives 6 pixels.
                const double radius = *via.copper_diameter_mm / (2.0 * scale);
                if (std::isfinite(radius) && radius > 0.0)
                    via.radius_px = radius;
            }
            // Without a link centre, only a VIA that already had a board centre gets a new one;
            // the others stay without.
            const auto linked = linkCentres.constFind(via.inter_layer_link_id);
            if (!via.inter_layer_link_id.isEmpty() && linked != linkCentres.constEnd())
                via.board_center_mm = *linked;
            else if (via.board_center_mm)
                via.board_center_mm =
                    layer.mapPixelToMillimeters(via.precise_image_center.value_or(QPointF(via.center)));
        }
        layer.setVias(vias);
    }
}
