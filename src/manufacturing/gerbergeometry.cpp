#include "gerbergeometry.h"

#include "safefilename.h"

#include <QPainterPathStroker>
#include <QPolygonF>
#include <QStringList>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Gerber {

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
        case ApertureShape::Circle:
            path.addEllipse(rect);
            break;
        case ApertureShape::Obround: {
            const double radius = std::min(w, h) * 0.5;
            path.addRoundedRect(rect, radius, radius, Qt::AbsoluteSize);
            break;
        }
        case ApertureShape::Polygon: {
            const int n = aperture.vertexCount;
            QPolygonF polygon;
            for (int i = 0; i < n; ++i) {
                const double theta = i * 2.0 * std::numbers::pi / n - std::numbers::pi / 2.0;
                polygon << QPointF(std::cos(theta) * w / 2.0, std::sin(theta) * w / 2.0);
            }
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
    rotation.rotate(aperture.rotationDegrees);
    return rotation.map(path);
}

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

bool isCopperLayer(const Layer &layer) {
    return layer.fileFunction.startsWith(QLatin1String("Copper,"));
}

bool isLegendLayer(const Layer &layer) {
    return layer.fileFunction.startsWith(QLatin1String("Legend,"));
}

bool isPasteLayer(const Layer &layer) {
    return layer.fileFunction.startsWith(QLatin1String("Paste,"));
}

QString fileFunctionSide(const QString &fileFunction) {
    const QStringList parts = fileFunction.split(QLatin1Char(','));
    if (parts.size() >= 2) {
        if (parts.at(1) == QLatin1String("Top"))
            return QStringLiteral("TOP");
        if (parts.at(1) == QLatin1String("Bot"))
            return QStringLiteral("BOTTOM");
    }
    return {};
}

QString gerberFileName(const Layer &layer) {
    const QString &function = layer.fileFunction;
    if (function == QLatin1String("Profile,NP") || function == QLatin1String("Profile,P"))
        return QStringLiteral("Board_Outline.gbr");

    QString sideWord;
    if (layer.side == QLatin1String("TOP"))
        sideWord = QStringLiteral("Top");
    else if (layer.side == QLatin1String("BOTTOM"))
        sideWord = QStringLiteral("Bottom");

    const QStringList fields = function.split(QLatin1Char(','));
    const QString suffix = fields.size() >= 3 ? QStringLiteral("_") + fields.at(2) : QString();

    if (function.startsWith(QLatin1String("Soldermask,")))
        return sideWord + QStringLiteral("_Solder_Mask") + suffix + QStringLiteral(".gbr");
    if (function.startsWith(QLatin1String("Legend,")))
        return sideWord + QStringLiteral("_Silkscreen") + suffix + QStringLiteral(".gbr");
    if (function.startsWith(QLatin1String("Paste,")))
        return sideWord + QStringLiteral("_Paste.gbr");

    if (layer.side == QLatin1String("TOP"))
        return QStringLiteral("Top_Copper.gbr");
    if (layer.side == QLatin1String("BOTTOM"))
        return QStringLiteral("Bottom_Copper.gbr");
    if (layer.side == QLatin1String("INNER"))
        return QStringLiteral("Inner_Copper_L%1.gbr").arg(layer.copperLayerNumber);
    // A layer id is the user's text: it becomes one file name that stays in the package folder and fits the disk.
    const QString extension = QStringLiteral(".gbr");
    return fitFileName(safeFileNameComponent(layer.id + extension).chopped(extension.size()), extension);
}

} // namespace Gerber
