/*
 * Turns apertures and primitives into painter paths in board millimetres, and sorts and names
 * layers by their file function. A region becomes its own contour, a flash its aperture's outline
 * moved to the point, and a draw a stroked line. primitivePath works this out for one primitive;
 * LayerPrimitivePaths gives the same areas for a whole layer but keeps an index of apertures and
 * the outlines already made. The layer type tests and gerberFileName leave the reading of file
 * functions to ManufacturingLayers, so the rules for types and sides stay in one place.
 */
#include "gerbergeometry.h"

#include "gerberlayerchecks.h"
#include "manufacturinglayers.h"
#include "safefilename.h"

#include <QPainterPathStroker>
#include <QPolygonF>
#include <QStringList>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Gerber {

// The GerberMacroShape attribute is asked before the shape field and wins over it, so an aperture
// marked "RoundedRectangle" ignores its shape. Centring on the origin lets the final rotation turn
// about the middle and lets a flash be placed by a plain move.
QPainterPath aperturePath(const Aperture &aperture) {
    const double w = aperture.size.width();
    const double h = aperture.size.height();
    const QRectF rect(-w / 2.0, -h / 2.0, w, h);

    QPainterPath path;
    if (aperture.attributes.value(QStringLiteral("GerberMacroShape")) == QLatin1String("RoundedRectangle")) {
        bool ok = false;
        const double radius = aperture.attributes.value(QStringLiteral("CornerRadiusMillimeters")).toDouble(&ok);
        // "nan" converts, but is no number; the painter path would round it up to a stadium.
        if (ok && !std::isnan(radius))
            path.addRoundedRect(rect, radius, radius, Qt::AbsoluteSize);
        else
            path.addRect(rect);
    } else {
        switch (aperture.shape) {
        // The ellipse fills the whole rectangle, so it is round only when width and height are
        // equal.
        case ApertureShape::Circle:
            path.addEllipse(rect);
            break;
        case ApertureShape::Obround: {
            // Half the smaller side rounds the short ends fully: a 2 x 1 aperture gets radius 0.5
            // and keeps straight long edges of length 1.
            const double radius = std::min(w, h) * 0.5;
            path.addRoundedRect(rect, radius, radius, Qt::AbsoluteSize);
            break;
        }
        case ApertureShape::Polygon: {
            // With a count of zero or less the loop does not run, so nothing is divided by it and
            // the outline stays empty.
            const int n = aperture.vertexCount;
            QPolygonF polygon;
            for (int i = 0; i < n; ++i) {
                // The first vertex lies at -90 degrees and only the width counts: n = 4 and w = 2
                // give (0, -1), (1, 0), (0, 1), (-1, 0).
                const double theta = i * 2.0 * std::numbers::pi / n - std::numbers::pi / 2.0;
                polygon << QPointF(std::cos(theta) * w / 2.0, std::sin(theta) * w / 2.0);
            }
            // addPolygon leaves its outline open; closing the subpath adds the edge from the last
            // vertex back to the first.
            path.addPolygon(polygon);
            path.closeSubpath();
            break;
        }
        case ApertureShape::Rectangle:
        default:
            path.addRect(rect);
            break;
        }
    }

    QTransform rotation;
    // A positive angle takes the X axis towards the Y axis, which is counter-clockwise with Y
    // upwards.
    rotation.rotate(aperture.rotationDegrees);
    return rotation.map(path);
}

// The draw must have at least one point, because first() is called unchecked; primitivePath
// returns before this for an empty list. The aperture's shape and rotation play no part, only its
// larger dimension.
QPainterPath drawStrokePath(const Primitive &draw, const Aperture &aperture) {
    QPainterPath line;
    line.moveTo(draw.points.first());
    for (qsizetype i = 1; i < draw.points.size(); ++i)
        line.lineTo(draw.points.at(i));
    QPainterPathStroker stroker;
    stroker.setWidth(std::max(aperture.size.width(), aperture.size.height()));
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(line);
}

QPainterPath primitivePath(const Layer &layer, const Primitive &primitive) {
    if (primitive.points.isEmpty())
        return {};

    // Regions are handled before the aperture search, so they need no valid aperture id.
    if (primitive.kind == PrimitiveKind::Region) {
        QPainterPath path;
        path.moveTo(primitive.points.first());
        for (qsizetype i = 1; i < primitive.points.size(); ++i)
            path.lineTo(primitive.points.at(i));
        path.closeSubpath();
        return path;
    }

    const auto aperture = std::find_if(layer.apertures.cbegin(), layer.apertures.cend(),
                                       [&](const Aperture &candidate) { return candidate.id == primitive.apertureId; });
    if (aperture == layer.apertures.cend())
        return {};

    if (primitive.kind == PrimitiveKind::Flash)
        return aperturePath(*aperture).translated(primitive.points.first());

    return drawStrokePath(primitive, *aperture);
}

// The object holds a reference to the layer and finds outlines by aperture position. The layer
// must outlive it, and its apertures must not change or move meanwhile.
LayerPrimitivePaths::LayerPrimitivePaths(const Layer &layer)
    : m_layer(layer), m_outlines(size_t(layer.apertures.size())) {
    m_apertureOfId.reserve(layer.apertures.size());
    for (qsizetype a = 0; a < layer.apertures.size(); ++a) {
        // The first aperture with an id must win, as in primitivePath; a plain insert would let a
        // later duplicate replace it.
        if (!m_apertureOfId.contains(layer.apertures.at(a).id))
            m_apertureOfId.insert(layer.apertures.at(a).id, a);
    }
}

// Only flashes gain from a kept outline. The area of a draw or region depends on its own points,
// so those go to primitivePath each time.
QPainterPath LayerPrimitivePaths::of(const Primitive &primitive) {
    if (primitive.points.isEmpty() || primitive.kind != PrimitiveKind::Flash)
        return primitivePath(m_layer, primitive);
    const auto found = m_apertureOfId.constFind(primitive.apertureId);
    if (found == m_apertureOfId.cend())
        return {};
    const QPointF &at = primitive.points.first();
    // A move by nothing would leave the flash's path sharing the outline's data (and its lazily made boxes).
    if (at.x() == 0.0 && at.y() == 0.0)
        return aperturePath(m_layer.apertures.at(*found));
    // The optional tells "not made yet" from "made but empty", so an empty outline is not built
    // again.
    std::optional<QPainterPath> &outline = m_outlines[size_t(*found)];
    if (!outline)
        outline = aperturePath(m_layer.apertures.at(*found));
    return outline->translated(at);
}

namespace {

// A function of no known type gives an empty optional, which equals no type, so all the layer
// tests below answer false for it.
bool hasType(const Layer &layer, ManufacturingLayers::Type type) {
    return ManufacturingLayers::typeOfFileFunction(layer.fileFunction) == type;
}

} // namespace

bool isCopperLayer(const Layer &layer) {
    return hasType(layer, ManufacturingLayers::Type::Copper);
}

bool isSolderMaskLayer(const Layer &layer) {
    return hasType(layer, ManufacturingLayers::Type::SolderMask);
}

bool isLegendLayer(const Layer &layer) {
    return hasType(layer, ManufacturingLayers::Type::Silkscreen);
}

bool isPasteLayer(const Layer &layer) {
    return hasType(layer, ManufacturingLayers::Type::SolderPaste);
}

bool isProfileLayer(const Layer &layer) {
    return hasType(layer, ManufacturingLayers::Type::BoardOutline);
}

QString fileFunctionSide(const QString &fileFunction) {
    const std::optional<ManufacturingLayers::Side> side =
        ManufacturingLayers::technologicalSideOfFileFunction(fileFunction);
    return side ? ManufacturingLayers::text(*side) : QString();
}

// The name is tried by type first, then by copper side and number, and last from the layer id.
// Different layers can get the same name; validateManufacturingSet refuses such a set.
QString gerberFileName(const Layer &layer) {
    using ManufacturingLayers::Type;
    const QString &function = layer.fileFunction;
    const std::optional<ManufacturingLayers::Side> side = ManufacturingLayers::sideFromText(layer.side);
    if (const std::optional<Type> type = ManufacturingLayers::typeOfFileFunction(function)) {
        // A third field becomes a suffix: "A,B,C" gives "_C", while "A,B" gives none.
        const QStringList fields = function.split(QLatin1Char(','));
        const QString suffix = fields.size() >= 3 ? QStringLiteral("_") + fields.at(2) : QString();
        switch (*type) {
        case Type::BoardOutline:
            // One outline file, whatever side it names; a function the writer does not know is named as others are.
            if (isValidFileFunction(function))
                return ManufacturingLayers::fileName(*type, ManufacturingLayers::onlyRoleOf(*type)->side, 0, QString());
            break;
        case Type::SolderMask:
        case Type::Silkscreen:
        case Type::SolderPaste:
            return ManufacturingLayers::fileName(*type, side, 0, suffix);
        case Type::Copper:
            break;
        }
    }
    // Copper, and a function of no known type, is named by its side alone.
    if (side && ManufacturingLayers::roleFor(Type::Copper, *side))
        return ManufacturingLayers::fileName(Type::Copper, side, layer.copperLayerNumber, QString());
    // A layer id is the user's text: it becomes one file name that stays in the package folder and fits the disk.
    const QString extension = QStringLiteral(".gbr");
    // The extension is attached while the name is made safe, so the whole name is judged, then
    // taken off so that fitFileName receives stem and extension apart.
    return fitFileName(safeFileNameComponent(layer.id + extension).chopped(extension.size()), extension);
}

} // namespace Gerber
