/*
 * Refuses a board on which a non-plated hole from the outline layer meets copper that is really
 * left there. Each copper layer is turned once into painter paths with a grid over their boxes,
 * and each such hole is then compared with the shapes near it. A quick path test finds dark shapes
 * under the hole; only if clear shapes follow them is the remaining copper worked out with polygon
 * booleans. Drawing order decides the result, so shapes stay in the order of the layer's
 * primitives throughout.
 */
#include "npthcopper.h"

#include "gerbergeometry.h"
#include "polygonboolean.h"
#include "uniformrectgrid.h"

#include <QHash>
#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace Gerber {

namespace {

// Curves are flattened to within this many millimetres where a clear primitive has to be taken off the copper.
constexpr double kFlatnessMillimeters = 0.0001;

// Returns false in every case, so that a caller can set the message and leave in one statement;
// `error` may be null.
bool fail(QString *error, const QString &message) {
    if (error)
        *error = message;
    return false;
}

struct CopperShape {
    // Index into the layer's primitives, kept to name the copper object in the message. It can be
    // higher than the shape's own position, because primitives with an empty path are skipped.
    qsizetype primitive = -1;
    QPainterPath path;
    QRectF box;
    bool dark = true;
};

// The shapes of one copper layer with a grid over their boxes, made when the first hole asks about the layer.
struct LayerShapes {
    QList<CopperShape> shapes;
    // Holds a value once indexLayer returns, and the hole check dereferences it without asking.
    // Its candidate numbers are positions in `shapes`.
    std::optional<UniformRectGrid> grid;
};

LayerShapes indexLayer(const Layer &layer) {
    QHash<QString, const Aperture *> apertures;
    // The first aperture with a given id wins. An id that is not found gives a null pointer below,
    // which npthCopperPath accepts.
    for (const Aperture &aperture : layer.apertures) {
        if (!apertures.contains(aperture.id))
            apertures.insert(aperture.id, &aperture);
    }
    LayerShapes indexed;
    QList<QRectF> boxes;
    for (qsizetype i = 0; i < layer.primitives.size(); ++i) {
        const Primitive &primitive = layer.primitives.at(i);
        QPainterPath path = npthCopperPath(primitive, apertures.value(primitive.apertureId));
        if (path.isEmpty())
            continue;
        const QRectF box = path.boundingRect();
        indexed.shapes.append(CopperShape{i, path, box, primitive.darkPolarity});
        boxes.append(box);
    }
    indexed.grid.emplace(boxes);
    return indexed;
}

// The part of a dark shape that the clear shapes drawn after it leave near the hole touches the hole.
bool remainingCopperTouches(const CopperShape &dark, const QList<const CopperShape *> &laterClears,
                            const QPainterPath &hole, const QRectF &holeBox) {
    using namespace CopperGeometry;
    // Clipping to a window around the hole keeps the booleans small. The window is a little wider
    // than the hole so that its cut edges stay off the hole's outline: a 3 mm hole gets 0.0004 +
    // 0.003 = 0.0034 mm on each side.
    const double margin = 4.0 * kFlatnessMillimeters + 1e-3 * std::max(holeBox.width(), holeBox.height());
    Region piece = intersect(regionFromPath(dark.path, kFlatnessMillimeters),
                             regionFromRect(holeBox.adjusted(-margin, -margin, margin, margin)));
    for (const CopperShape *clear : laterClears) {
        if (piece.isEmpty())
            return false;
        piece = subtract(piece, regionFromPath(clear->path, kFlatnessMillimeters));
    }
    return !piece.isEmpty() && regionsIntersect(piece, regionFromPath(hole, kFlatnessMillimeters));
}

} // namespace

QPainterPath npthApertureOutline(const Aperture &aperture) {
    const double w = aperture.size.width();
    const double h = aperture.size.height();
    if (!std::isfinite(w) || !std::isfinite(h) || w <= 0.0 || h <= 0.0)
        return {};
    const QRectF rect(-w / 2.0, -h / 2.0, w, h);
    QPainterPath path;
    switch (aperture.shape) {
    case ApertureShape::Circle:
        path.addEllipse(rect);
        break;
    case ApertureShape::Rectangle:
        path.addRect(rect);
        break;
    case ApertureShape::Obround: {
        // Half the shorter side makes the ends semicircles: a 2 by 1 mm obround has radius 0.5 and
        // straight sides 1 mm long.
        const double radius = std::min(w, h) / 2.0;
        path.addRoundedRect(rect, radius, radius, Qt::AbsoluteSize);
        break;
    }
    case ApertureShape::Polygon: {
        // Fewer than three vertices are raised to three. The larger size is the diameter of the
        // circle through the vertices, and the first vertex lies on the +X axis before rotation.
        const int n = std::max(3, aperture.vertexCount);
        const double radius = std::max(w, h) / 2.0;
        QPolygonF polygon;
        for (int k = 0; k < n; ++k) {
            const double angle = 2.0 * std::numbers::pi * k / n;
            polygon << QPointF(radius * std::cos(angle), radius * std::sin(angle));
        }
        path.addPolygon(polygon);
        path.closeSubpath();
        break;
    }
    default:
        return {};
    }
    QTransform rotation;
    rotation.rotate(aperture.rotationDegrees);
    return rotation.map(path);
}

QPainterPath npthCopperPath(const Primitive &primitive, const Aperture *aperture) {
    if (primitive.points.isEmpty())
        return {};
    // A region is its own outline and needs no aperture, so it is handled before the null test.
    if (primitive.kind == PrimitiveKind::Region) {
        QPainterPath path;
        path.addPolygon(QPolygonF(primitive.points));
        path.closeSubpath();
        return path;
    }
    if (!aperture)
        return {};
    if (primitive.kind == PrimitiveKind::Flash)
        return npthApertureOutline(*aperture).translated(primitive.points.first());
    return drawStrokePath(primitive, *aperture);
}

bool checkNpthAgainstCopper(const Document &document, const DrillDocument &drills, const QString &outlineLayerId,
                            QString *error) {
    if (error)
        error->clear();
    // Keyed by layer index and shared by all holes, so a layer's paths are built at most once per
    // call.
    QHash<qsizetype, LayerShapes> indexed;
    for (const DrillHole &hole : drills.holes) {
        if (hole.plating != DrillPlating::NonPlated || hole.sourceLayerId != outlineLayerId)
            continue;
        QPainterPath disc;
        disc.addEllipse(hole.center, hole.diameter / 2.0, hole.diameter / 2.0);
        const QRectF holeBox = disc.boundingRect();
        for (qsizetype l = 0; l < document.layers.size(); ++l) {
            const Layer &layer = document.layers.at(l);
            if (!layer.fileFunction.startsWith(QLatin1String("Copper"), Qt::CaseInsensitive))
                continue;
            auto shapes = indexed.find(l);
            if (shapes == indexed.end())
                shapes = indexed.insert(l, indexLayer(layer));
            QList<const CopperShape *> near;
            for (qsizetype candidate : shapes->grid->candidates(holeBox)) {
                const CopperShape &shape = shapes->shapes.at(candidate);
                // The grid only narrows the choice; boxes that merely share an edge with the
                // hole's box are dropped here.
                if (shape.box.intersects(holeBox))
                    near.append(&shape);
            }
            for (qsizetype n = 0; n < near.size(); ++n) {
                const CopperShape &shape = *near.at(n);
                if (!shape.dark || !shape.path.intersects(disc))
                    continue;
                QList<const CopperShape *> laterClears;
                // A clear shape removes only copper drawn before it, so the search starts after
                // the dark shape and relies on the candidates coming in ascending order. With a
                // pour, then a clearance around the hole, then a pad over the hole, the pour is
                // let through and the pad is reported.
                for (qsizetype m = n + 1; m < near.size(); ++m) {
                    if (!near.at(m)->dark)
                        laterClears.append(near.at(m));
                }
                if (!laterClears.isEmpty() && !remainingCopperTouches(shape, laterClears, disc, holeBox))
                    continue;
                // The first conflict ends the check, so the message names one hole and one copper
                // object even if there are more.
                return fail(error, QStringLiteral("NPTH '%1' intersects copper '%2' on layer '%3'. Move the hole or "
                                                  "copper before export.")
                                       .arg(hole.sourceObjectId, layer.primitives.at(shape.primitive).sourceObjectId,
                                            layer.id));
            }
        }
    }
    return true;
}

} // namespace Gerber
