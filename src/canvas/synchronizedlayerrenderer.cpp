/*
 * Renders one layer of a synchronization group into a transparent picture that has the active
 * layer's pixel size, either as a photo with its drawn objects or as a CAD layer. The world
 * transform carries drawn-layer pixels to active-layer pixels, so objects are painted in their own
 * coordinates. For a CAD layer, the highlight is gathered from the project first and handed over
 * as copies, and the renderer then needs no project. Objects are painted in a fixed order, with
 * the VIA pair markers on top. Failure is reported as a null picture.
 */
#include "synchronizedlayerrenderer.h"

#include "cadproject.h"
#include "calibratedgeometry.h"
#include "componentrecords.h"
#include "copperarea.h"
#include "imagedecoding.h"
#include "inversecalibrationwithoffset.h"
#include "objectidentity.h"
#include "projectimage.h"
#include "smdpadtool.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

const QColor kDrawnObjectYellow(255, 220, 0);
const QColor kDetectedFrameCyan(0, 230, 255);
const QColor kFallbackLayerColour(0, 220, 255);
const QColor kViaRed(255, 70, 70);

QPen solidPen(const QColor &colour, double width) {
    QPen pen(colour, width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    return pen;
}

QColor withAlpha(QColor colour, int alpha) {
    colour.setAlpha(alpha);
    return colour;
}

// A new QImage has undefined pixels, hence the fill. The picture is null for an empty size or when
// memory runs out, so callers test it before opening a painter on it.
QImage transparentFrame(const QSize &size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (!image.isNull())
        image.fill(Qt::transparent);
    return image;
}

// A copper area is drawn as its region when its fill is up to date or its outline precise.
bool areaFilled(const CopperArea &area) {
    return area.fill_valid || area.has_precise_outline;
}

// Turns the centre line and its width in millimetres into an outline to be filled, so the callers
// paint it with a brush and no pen.
QPainterPath traceOutline(const ProjectImage &layer, const CADTrace &trace) {
    return strokedPolylineOutline(layer, tracePolygon(trace), trace.width_mm);
}

QPointF viaCentre(const CADVia &via) {
    return via.precise_image_center.value_or(QPointF(via.center));
}

} // namespace

// Components of the layer are gathered even when no network is given, because they are drawn
// either way; the network just decides which pads light up.
SynchronizedCadHighlight synchronizedCadHighlight(const CADProject &project, const QString &networkId,
                                                  const ProjectImage &layer) {
    SynchronizedCadHighlight highlight;
    if (!networkId.isEmpty())
        highlight.objects = Electrical::objectsOfNetwork(project, networkId, layer);
    for (const ComponentLibrary::ComponentInstance &instance : project.componentInstances()) {
        if (instance.layer_id == layer.id())
            highlight.components.append(instance);
    }
    return highlight;
}

QImage renderSynchronizedImageLayerDecoded(const QSize &frame, const QImage &drawnPicture, const ProjectImage &drawn,
                                           const QTransform &transform) {
    if (drawnPicture.isNull() || frame.width() <= 0 || frame.height() <= 0)
        return {};
    QImage target = transparentFrame(frame);
    if (target.isNull())
        return {};
    QPainter painter(&target);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // From here on coordinates are pixels of the drawn layer.
    painter.setWorldTransform(transform);

    painter.setOpacity(0.42);
    painter.drawImage(QPointF(0, 0), drawnPicture);

    // Painter opacity multiplies the colour's alpha: the copper fill ends up at 105 / 255 x 0.88,
    // about 36 percent.
    painter.setOpacity(0.88);
    painter.setPen(solidPen(kDrawnObjectYellow, 1.5));
    painter.setBrush(withAlpha(kDrawnObjectYellow, 105));
    for (const CopperArea &area : drawn.copperAreas())
        fillPathClippedStroke(&painter, copperAreaPath(area), areaFilled(area));
    // The outline already includes the trace width; a pen would make the trace wider.
    painter.setPen(Qt::NoPen);
    painter.setBrush(kDrawnObjectYellow);
    for (const CADTrace &trace : drawn.traces()) {
        if (trace.points.size() >= 2)
            painter.drawPath(traceOutline(drawn, trace));
    }

    QPen framePen = solidPen(kDetectedFrameCyan, 2.0);
    framePen.setStyle(Qt::DashLine);
    painter.setPen(framePen);
    // Without this the frames would be filled with the yellow left from the traces.
    painter.setBrush(Qt::NoBrush);
    for (const DetectedComponent &component : drawn.detectedComponents())
        painter.drawRect(component.rect);
    // Painting has to end before the picture is handed out, as a picture should not be copied
    // while a painter is open on it.
    painter.end();
    return target;
}

QImage renderSynchronizedImageLayer(const ProjectImage *active, const ProjectImage *drawn,
                                    const QTransform &transform) {
    if (!active || !drawn)
        return {};
    // The active photo is decoded just for its size and to make sure it is readable; its pixels
    // are not painted.
    const QImage activePicture = decodeImage(active->imageData());
    const QImage drawnPicture = decodeImage(drawn->imageData());
    if (activePicture.isNull() || drawnPicture.isNull())
        return {};
    return renderSynchronizedImageLayerDecoded(activePicture.size(), drawnPicture, *drawn, transform);
}

QImage renderSynchronizedCadLayer(const SynchronizedCadHighlight &highlight, const ProjectImage *active,
                                  const ProjectImage *drawn, const QTransform &transform,
                                  const QList<ViaPair> &viaPairs) {
    if (!active || !drawn || active->imageWidth() <= 0 || active->imageHeight() <= 0)
        return {};
    QImage target = transparentFrame(QSize(active->imageWidth(), active->imageHeight()));
    if (target.isNull())
        return {};
    QPainter painter(&target);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setWorldTransform(transform);

    // Limits the layer opacity to 0.15 to 1, so a nearly invisible layer still shows: 0.05 becomes
    // 0.15, and a value that is not finite counts as 1.
    const double base = std::max(0.15, std::min(1.0, std::isfinite(drawn->opacity()) ? drawn->opacity() : 1.0));
    QColor colour(drawn->color());
    if (!colour.isValid())
        colour = kFallbackLayerColour;
    // lighter() scales the colour's HSV value, 100 meaning unchanged. The strongest shade outlines
    // highlighted objects, the middle one fills them and the weakest outlines the rest. Black
    // stays black in all three, leaving pen width, alpha and opacity to mark a highlight.
    const QColor strong = colour.lighter(235);
    const QColor soft = colour.lighter(175);
    const QColor rim = colour.lighter(130);
    const Electrical::NetworkObjects &lit = highlight.objects;
    // Opacity stays set on the painter, so this has to be called for each object before drawing
    // it, or it inherits the previous object's emphasis.
    auto opacityFor = [&](bool highlighted) { painter.setOpacity(highlighted ? 1.0 : base); };

    for (const CopperArea &area : drawn->copperAreas()) {
        const bool on = lit.copperAreas.contains(area.id);
        opacityFor(on);
        painter.setPen(on ? solidPen(strong, 3.0) : solidPen(rim, 1.5));
        painter.setBrush(on ? withAlpha(soft, 180) : withAlpha(colour, 115));
        fillPathClippedStroke(&painter, copperAreaPath(area), areaFilled(area));
    }

    painter.setPen(Qt::NoPen);
    for (const CADTrace &trace : drawn->traces()) {
        if (trace.points.size() < 2)
            continue;
        const bool on = lit.traces.contains(trace.id);
        opacityFor(on);
        painter.setBrush(on ? colour.lighter(185) : colour);
        painter.drawPath(traceOutline(*drawn, trace));
    }

    for (const CADPad &pad : drawn->pads()) {
        const bool on = lit.pads.contains(pad.id);
        opacityFor(on);
        painter.setPen(on ? solidPen(strong, 4.0) : solidPen(rim, 2.0));
        painter.setBrush(on ? withAlpha(soft, 210) : withAlpha(colour, 70));
        painter.drawPath(smdPadOutlinePath(*drawn, pad));
    }

    for (const CADVia &via : drawn->vias()) {
        const bool on = lit.vias.contains(via.id);
        opacityFor(on);
        painter.setPen(on ? solidPen(strong, 4.0) : solidPen(kViaRed, 2.0));
        painter.setBrush(on ? withAlpha(soft, 220) : withAlpha(kViaRed, 80));
        // At least one pixel, so a VIA with a zero radius still leaves a mark.
        const double radius = std::max(1.0, via.radius_px);
        QPainterPath circle;
        // Built around the origin, because the transform below is given the centre and puts the
        // circle there; adding the centre here would count it twice.
        circle.addEllipse(QPointF(0, 0), radius, radius);
        painter.drawPath(inverseCalibrationWithOffset(*drawn, viaCentre(via)).map(circle));
    }

    // Footprint pads are laid out in board millimetres and need a scale to become pixels; without
    // a usable one the components are left out and the rest is still drawn.
    const double scale = drawn->millimetersPerPixel();
    if (scale > 0.0 && std::isfinite(scale)) {
        for (const ComponentLibrary::ComponentInstance &instance : highlight.components) {
            // Keeps the result right for a highlight that was filled with components of several
            // layers.
            if (instance.layer_id != drawn->id())
                continue;
            for (const ComponentLibrary::FootprintPad &pad : instance.definition_snapshot.footprint.pads) {
                // The id joins instance and pad, since instances of the same footprint can repeat
                // the pad ids.
                const bool on = lit.componentPads.contains(makeComponentPadId(instance.id, pad.id));
                opacityFor(on);
                painter.setPen(on ? solidPen(strong, 3.0) : solidPen(rim, 1.5));
                painter.setBrush(on ? withAlpha(soft, 220) : withAlpha(colour, 90));
                QPolygonF polygon;
                for (const QPointF &corner : footprintPadBoardPolygon(instance, pad))
                    polygon.append(drawn->mapMillimetersToPixel(corner));
                painter.drawPolygon(polygon);
            }
        }
    }

    // The last object may have left the layer's base opacity behind; the markers are to be fully
    // opaque.
    painter.setOpacity(1.0);
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < viaPairs.size(); ++i) {
        painter.setPen(solidPen(viaPairColour(i), 4.0));
        const QPointF p = viaPairs.at(i).targetCenter;
        // Still under the world transform, so the cross marks the target centre in drawn-layer
        // pixels and its arms scale and turn with the layer.
        painter.drawLine(p + QPointF(-9, -9), p + QPointF(9, 9));
        painter.drawLine(p + QPointF(9, -9), p + QPointF(-9, 9));
    }

    // Reference centres are already active-layer pixels, so the transform must go before they are
    // drawn. It also keeps rings and numbers at a fixed size and upright.
    painter.resetTransform();
    QFont font = painter.font();
    font.setWeight(QFont::Bold);
    font.setPixelSize(16);
    painter.setFont(font);
    for (int i = 0; i < viaPairs.size(); ++i) {
        const ViaPair &pair = viaPairs.at(i);
        const QColor pairColour = viaPairColour(i);
        const QPointF reference = pair.referenceCenter;
        // Mapped by hand now that the painter has no transform, so the dashed line ends on the
        // cross drawn above. Its length shows how far the pair is from matching: zero when the
        // transform brings both centres together.
        const QPointF mapped = transform.map(QPointF(pair.targetCenter));
        QPen dashed = solidPen(pairColour, 3.0);
        dashed.setStyle(Qt::DashLine);
        painter.setPen(dashed);
        painter.drawLine(reference, mapped);
        painter.setPen(solidPen(pairColour, 4.0));
        painter.drawEllipse(reference, 14.0, 14.0);
        // Numbers start at 1 while colours go by the index from 0, so pair "1" has the colour of
        // index 0, the same as its cross.
        painter.drawText(reference + QPointF(17, -8), QString::number(i + 1));
    }
    painter.end();
    return target;
}
