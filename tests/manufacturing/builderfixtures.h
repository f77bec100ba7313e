/*
 * Builds CAD layers, pads and component instances for tests, and computes the board coordinates
 * and text descriptions to compare results with. The layer helpers put their layers in the group
 * "board", and mappingContext derives the millimetre scale, origin and board size from the outline
 * layer before it maps the other layers. VIA link centres come last, because they are computed
 * through the coordinate systems just stored. The describe functions turn a Gerber document into
 * lines of text, so that a failed comparison shows the record that differs.
 */
#pragma once

// Small boards for the CAD-to-Gerber builder: a Board Outline layer and CAD layers of one synchronization group,
// and the board coordinates that the manufacturing mapping builds for them.

#include "boardcoordinatesystem.h"
#include "cadproject.h"
#include "copperfixtures.h"
#include "gerbermapping.h"
#include "vialinks.h"

#include <QLineF>
#include <QPolygonF>
#include <QString>
#include <QStringList>
#include <QTransform>

#include <algorithm>
#include <optional>

namespace BuilderFixtures {

// A CAD layer of any manufacturing type in the board's group, 0.1 mm per pixel unless given.
inline ProjectImage cadLayer(const QString &id, const QString &type, const QString &side, double mmPerPixel = 0.1) {
    // The copper fixture supplies the calibration and the group; the type is then replaced, so the
    // side is the only other thing that tells layers apart.
    ProjectImage layer = fixtures::copperLayer(id, side, mmPerPixel, QStringLiteral("board"));
    layer.setGerberLayerType(type);
    return layer;
}

inline ProjectImage copperLayer(const QString &id, const QString &side, double mmPerPixel = 0.1) {
    return cadLayer(id, QStringLiteral("COPPER"), side, mmPerPixel);
}

// A Board Outline layer whose one closed trace is the rectangle (0, 0) - (width, height) px.
inline ProjectImage outlineLayer(double widthPx, double heightPx, double mmPerPixel = 0.1) {
    ProjectImage layer =
        cadLayer(QStringLiteral("outline"), QStringLiteral("BOARD_OUTLINE"), QStringLiteral("BOARD"), mmPerPixel);
    // The first corner is repeated at the end to close the contour. At 0.1 mm per pixel, 100 x 50
    // px describes a board of about 10 x 5 mm.
    layer.setTraces({fixtures::trace(
        QStringLiteral("edge"),
        {QPointF(0, 0), QPointF(widthPx, 0), QPointF(widthPx, heightPx), QPointF(0, heightPx), QPointF(0, 0)}, 0.1)});
    return layer;
}

// The board coordinates the manufacturing mapping builds: the Board Outline fixes the millimetres per unit of
// the synchronized frame, the origin (its minimum corner) and the board size; every CAD layer maps through its
// synchronization; every VIA link is centred on its MASTER VIA.
inline std::optional<Gerber::CoordinateContext> mappingContext(const CADProject &project, qint64 revision = 1) {
    // The first matching layer wins. The type is compared trimmed and in upper case, so "
    // board_outline" also counts.
    const QList<ProjectImage> &layers = project.layers();
    const auto outline = std::find_if(layers.cbegin(), layers.cend(), [](const ProjectImage &layer) {
        return layer.layerKind() == QLatin1String("CAD") &&
               layer.gerberLayerType().trimmed().toUpper() == QLatin1String("BOARD_OUTLINE");
    });
    if (outline == layers.cend())
        return std::nullopt;
    const QTransform outlineTransform =
        outline->hasSynchronizationGroup() ? outline->synchronizationTransform() : QTransform();
    // Millimetres per unit of the synchronized frame: dividing by the transform's scale undoes its
    // enlargement. With 0.1 mm per pixel and a scale of 2, one frame unit is 0.05 mm.
    const double unit = outline->millimetersPerPixel() / transformScale(outlineTransform);
    const QTransform outlineCalibration = outline->synchronizedDirectionalCalibration();
    QPointF low;
    QPointF high;
    // Lets the first point set both corners. Starting from (0, 0) instead would stretch the extent
    // to the origin for an outline that lies away from it.
    bool first = true;
    for (const CADTrace &trace : outline->traces()) {
        if (trace.unfinished)
            continue;
        for (const QPointF &p : tracePolygon(trace)) {
            // The order matters: image pixels first go into the synchronized frame, and only then
            // is the directional calibration applied. The extent is therefore in frame units, not
            // in pixels or millimetres.
            const QPointF q = outlineCalibration.map(outlineTransform.map(p));
            low = first ? q : QPointF(std::min(low.x(), q.x()), std::min(low.y(), q.y()));
            high = first ? q : QPointF(std::max(high.x(), q.x()), std::max(high.y(), q.y()));
            first = false;
        }
    }
    // first is still true when no finished trace gave a point. The negated comparison also rejects
    // a unit that is NaN, which a plain test for unit <= 0 would let through.
    if (first || !(unit > 0.0))
        return std::nullopt;
    const QRectF extent(low, high);

    Gerber::CoordinateContext context;
    context.sourceRevision = revision;
    for (const ProjectImage &layer : layers) {
        if (layer.layerKind() != QLatin1String("CAD"))
            continue;
        BoardCoordinateSystem system;
        // A layer outside a group stays in its own pixel frame through the identity transform, the
        // same rule as for the outline above.
        system.synchronizedTransform =
            layer.hasSynchronizationGroup() ? layer.synchronizationTransform() : QTransform();
        system.directionalCalibration = layer.synchronizedDirectionalCalibration();
        // Origin and board size are the same for each CAD layer, which is what puts them all in
        // one board frame.
        system.imageOrigin = extent.topLeft();
        // Turns the unit back into millimetres per pixel of this layer. With a unit of 0.05, a
        // layer of scale 2 gets 0.1 and one of scale 4 gets 0.2.
        system.calibrationScale = transformScale(system.synchronizedTransform) * unit;
        system.boardSize = QSizeF(extent.width() * unit, extent.height() * unit);
        context.coordinateSystems.insert(layer.id(), system);
    }
    // Runs after the loop above, since each centre is mapped through the coordinate system of its
    // master layer.
    for (const ViaLinking::Link &link : rebuildViaLinkIndex(layers, project.viaLinks())) {
        if (link.id.trimmed().isEmpty())
            continue;
        const ProjectImage *master = project.findLayer(link.master_layer_id);
        // A link whose master layer is absent or is not a CAD layer makes the whole context fail,
        // not just that link.
        if (!master || !context.coordinateSystems.contains(master->id()))
            return std::nullopt;
        for (const CADVia &via : master->vias()) {
            if (via.id != link.master_via_id)
                continue;
            // The precise centre is preferred when it is set, because the plain one may be
            // coarser. The point is in image pixels of the master layer, and toBoardYUp converts
            // it to board coordinates.
            const QPointF pixel = via.precise_image_center ? *via.precise_image_center : QPointF(via.center);
            const std::optional<QPointF> center = context.coordinateSystems.value(master->id()).toBoardYUp(pixel);
            if (!center)
                return std::nullopt;
            // Keyed by the link's id, so vias joined by one link share the single centre of the
            // master. A link whose master via is not found on the layer gets no entry.
            context.linkCenters.insert(link.id, *center);
            break;
        }
    }
    return context;
}

// Returns the project's own layer, so changes made through the reference reach the project. The
// reference lasts only while the layer list is not rebuilt. An unknown id ends the test program,
// so callers need no check.
inline ProjectImage &layerOf(CADProject &project, const QString &id) {
    for (ProjectImage &layer : project.layers()) {
        if (layer.id() == id)
            return layer;
    }
    qFatal("no layer %s", qPrintable(id));
}

inline ComponentLibrary::FootprintPad
footprintPad(const QString &id, const QPointF &centerMm, const QSizeF &sizeMm,
             ComponentLibrary::PadShape shape = ComponentLibrary::PadShape::RECTANGLE) {
    ComponentLibrary::FootprintPad pad;
    // One text serves as pad id and pin number, so pads made here with different ids also belong
    // to different pins.
    pad.id = id;
    pad.pin_number = id;
    pad.shape = shape;
    pad.center_mm = centerMm;
    pad.size_mm = sizeMm;
    return pad;
}

inline ComponentLibrary::ComponentInstance component(const QString &id, const QString &layerId,
                                                     const QPointF &positionMm,
                                                     const QList<ComponentLibrary::FootprintPad> &pads,
                                                     const QString &designator = QStringLiteral("R1")) {
    ComponentLibrary::ComponentInstance instance;
    instance.id = id;
    instance.reference_designator = designator;
    instance.layer_id = layerId;
    // The side is fixed to the top whatever layer id is given; a test for the bottom has to change
    // it on the returned instance.
    instance.board_side = ComponentLibrary::BoardSide::TOP;
    instance.position_mm = positionMm;
    // The pads go straight into the instance's snapshot, so no catalog is needed. The other
    // snapshot fields keep their defaults.
    instance.definition_snapshot.footprint.pads = pads;
    return instance;
}

// Gives text such as {AperFunction=Profile}, or {} for an empty map, so a missing attribute
// differs visibly from one with an empty value.
inline QString describeAttributes(const Gerber::AttributeMap &attributes) {
    QStringList parts;
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        parts.append(it.key() + QLatin1Char('=') + it.value());
    return QLatin1Char('{') + parts.join(QLatin1Char(';')) + QLatin1Char('}');
}

inline QString describePoints(const QList<QPointF> &points) {
    QStringList parts;
    // 17 significant digits are enough to tell any two different finite doubles apart, so the text
    // comparison is exact and has no tolerance: 0.1 is printed as 0.10000000000000001.
    for (const QPointF &p : points)
        parts.append(QString::number(p.x(), 'g', 17) + QLatin1Char(',') + QString::number(p.y(), 'g', 17));
    return parts.join(QLatin1Char(' '));
}

// Every field of the document as text, one line per record, to compare two documents whole.
inline QStringList describeDocument(const Gerber::Document &document) {
    QStringList lines{document.projectName + QLatin1Char('|') + document.generationSoftware + QLatin1Char('|') +
                      QString::number(document.sourceRevision) + QLatin1Char('|') +
                      describeAttributes(document.attributes)};
    for (const Gerber::Layer &layer : document.layers) {
        // Each arg() call fills the lowest-numbered markers still left, so the calls have to stay
        // in the order of the numbers. The lines keep the order of the document, and two documents
        // with the same records in another order do not compare equal.
        lines.append(QStringLiteral("layer %1|%2|%3|%4|%5|%6")
                         .arg(layer.id, layer.fileFunction, layer.side)
                         .arg(layer.copperLayerNumber)
                         .arg(layer.sourceRevision)
                         .arg(describeAttributes(layer.attributes)));
        for (const Gerber::Aperture &a : layer.apertures)
            lines.append(QStringLiteral(" aperture %1|%2|%3x%4|%5|%6|%7")
                             .arg(a.id)
                             .arg(int(a.shape))
                             .arg(a.size.width(), 0, 'g', 17)
                             .arg(a.size.height(), 0, 'g', 17)
                             .arg(a.vertexCount)
                             .arg(a.rotationDegrees, 0, 'g', 17)
                             .arg(describeAttributes(a.attributes)));
        // The kind is printed as its enum number and the polarity as 1 or 0. A region shows an
        // empty aperture field when its aperture id is empty.
        for (const Gerber::Primitive &p : layer.primitives)
            lines.append(QStringLiteral(" primitive %1|%2|%3|%4|%5|%6|%7|%8")
                             .arg(p.id)
                             .arg(int(p.kind))
                             .arg(p.apertureId, describePoints(p.points))
                             .arg(p.darkPolarity)
                             .arg(p.sourceLayerId, p.sourceObjectId, describeAttributes(p.attributes)));
    }
    return lines;
}

} // namespace BuilderFixtures
