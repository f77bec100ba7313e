#include "copperregions.h"

#include "boardpointmapper.h"
#include "copperclearance.h"
#include "gerberidentity.h"
#include "perftrace.h"
#include "polygonboolean.h"
#include "polygonedgecrossing.h"
#include "sidebyside.h"
#include "simplecontours.h"
#include "workerpool.h"
#include "workerwait.h"

#include <QPolygonF>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace Gerber {

namespace {

constexpr QChar kUnitSeparator(0x001F);
// Booleans of the clearance flatten curves to within this many millimetres (the fill paths are polygons already).
constexpr double kClearanceFlatnessMillimeters = 0.0005;

bool fail(QString *error, const QString &message) {
    if (error)
        *error = message;
    return false;
}

bool isGroundPlane(const CopperArea &area) {
    return area.ground_plane && !area.copper_void;
}

// Each point mapped to the board (Y up); false when one cannot be.
bool mapToBoard(const QPolygonF &pixels, const BoardPointMapper &coordinates, QList<QPointF> &board) {
    board.clear();
    board.reserve(pixels.size());
    for (const QPointF &pixel : pixels) {
        const std::optional<QPointF> point = coordinates.toBoardYUp(pixel);
        if (!point)
            return false;
        board.append(*point);
    }
    return true;
}

// Whether every point maps to the board.
bool mapsToBoard(const QPolygonF &pixels, const BoardPointMapper &coordinates) {
    return std::all_of(pixels.cbegin(), pixels.cend(),
                       [&](const QPointF &pixel) { return coordinates.toBoardYUp(pixel).has_value(); });
}

Primitive makeRegion(const QString &id, const QList<QPointF> &points, bool dark, const QString &cadLayerId,
                     const QString &objectId, const QString &objectType) {
    Primitive region;
    region.id = id;
    region.kind = PrimitiveKind::Region;
    region.points = points;
    region.darkPolarity = dark;
    region.sourceLayerId = cadLayerId;
    region.sourceObjectId = objectId;
    region.attributes.insert(QStringLiteral("ObjectType"), objectType);
    return region;
}

// Consecutive equal points (fuzzy, as Qt compares points) dropped, and a closing point that repeats the first.
QPolygonF withoutRepeatedPoints(const QList<QPointF> &points) {
    QPolygonF contour;
    contour.reserve(points.size());
    for (const QPointF &point : points) {
        if (contour.isEmpty() || !(point == contour.constLast()))
            contour.append(point);
    }
    if (contour.size() > 2 && contour.constLast() == contour.constFirst())
        contour.removeLast();
    return contour;
}

double shoelaceArea(const QPolygonF &contour) {
    double sum = 0.0;
    for (qsizetype i = 0; i < contour.size(); ++i) {
        const QPointF &a = contour.at(i);
        const QPointF &b = contour.at((i + 1) % contour.size());
        sum += a.x() * b.y() - b.x() * a.y();
    }
    return std::abs(sum) * 0.5;
}

double flatnessFor(const ProjectImage &cadLayer) {
    const double mmPerPixel = cadLayer.millimetersPerPixel();
    return std::isfinite(mmPerPixel) && mmPerPixel > 0.0 ? kClearanceFlatnessMillimeters / mmPerPixel : 0.01;
}

// The outline's box grown on every side by its larger extent and a pixel.
QRectF aroundOutline(const QPolygonF &outline) {
    const QRectF box = outline.boundingRect();
    const double margin = std::max(box.width(), box.height()) + 1.0;
    return box.adjusted(-margin, -margin, margin, margin);
}

// The area's dark region and, for a GND plane with `antipads`, its antipads as clear regions. Without `antipads`
// they are only checked to map to the board, so that both ways fail alike.
bool appendCopperAreaRegions(const ProjectImage &cadLayer, const CopperArea &area, const BoardPointMapper &coordinates,
                             bool antipads, Layer &gerberLayer, MappedDocument &mapped, QString *error) {
    if (area.copper_void)
        return true;
    for (const QString &issue : area.fill_warnings)
        mapped.notes.append(cadLayer.id() + QStringLiteral(" / ") + area.id + QStringLiteral(": ") + issue);
    const bool groundPlane = isGroundPlane(area);
    if (groundPlane && (!area.fill_valid || !area.fill_error.isEmpty()))
        return fail(error, QStringLiteral("GND plane requires a valid refill: ") + area.id + QLatin1Char(' ') +
                               area.fill_error);

    const QString description = describeObject(QStringLiteral("COPPER_AREA"), area.id);
    if (cadLayer.gerberLayerType().trimmed().toUpper() != QLatin1String("COPPER"))
        return fail(error, description + QStringLiteral(" is allowed only on a copper CAD layer."));
    if (area.id.trimmed().isEmpty() || area.outline.size() < 3)
        return fail(error, QStringLiteral("Invalid ") + description + QStringLiteral(" on CAD layer '") +
                               cadLayer.id() + QStringLiteral("'."));

    QList<QPointF> board;
    const QPolygonF outline = CopperArea::outlinePolygon(area);
    if (!mapToBoard(outline, coordinates, board))
        return fail(error, QStringLiteral("Cannot transform ") + description + QLatin1Char('.'));
    const QPolygonF contour = withoutRepeatedPoints(board);
    if (contour.size() < 3 || shoelaceArea(contour) <= 1e-6 || polygonHasCrossingEdges(contour))
        return fail(error, description + QStringLiteral(" has an empty or self-intersecting outline."));

    const QString regionId = stablePrimitiveId(QStringLiteral("region"), cadLayer.id() + kUnitSeparator + area.id);
    Primitive region = makeRegion(regionId, QList<QPointF>(contour.cbegin(), contour.cend()), true, cadLayer.id(),
                                  area.id, QStringLiteral("COPPER_AREA"));
    region.attributes.insert(QStringLiteral("Status"), area.status);
    if (groundPlane && !area.explicit_copper_rules)
        region.attributes.insert(QStringLiteral("NetName"), QStringLiteral("GND"));
    else if (groundPlane && !area.copper_net.isEmpty())
        region.attributes.insert(QStringLiteral("NetName"), area.copper_net);
    gerberLayer.primitives.append(region);

    // Without `antipads` the fill polygons are only checked. Those the copper fill engine makes when read are what the
    // plane's cut-outs take out of its outline, so they lie within the outline's box (give or take the rounding of
    // its boolean): where every point of a box well around it maps to the board, so does every point of theirs, and
    // they are not made for the check.
    const bool antipadsChecked = groundPlane && !antipads && area.fill_polygons.isMade() &&
                                 coordinates.mapsEveryPointWithin(aroundOutline(outline));
    if (groundPlane && !antipadsChecked) {
        int k = 0;
        const QList<QPolygonF> antipadPolygons = area.fill_polygons.list();
        for (const QPolygonF &antipad : antipadPolygons) {
            ++k;
            if (!antipads) {
                if (!mapsToBoard(antipad, coordinates))
                    return fail(error, QStringLiteral("Cannot transform GND antipad."));
                continue;
            }
            if (!mapToBoard(antipad, coordinates, board))
                return fail(error, QStringLiteral("Cannot transform GND antipad."));
            if (board.size() <= 2)
                continue;
            gerberLayer.primitives.append(makeRegion(regionId + QStringLiteral("_antipad_") + QString::number(k), board,
                                                     false, cadLayer.id(), area.id, QStringLiteral("GND_ANTIPAD")));
        }
    }
    ++mapped.statistics.copperAreaCount;
    return true;
}

// Contours per piece of work when the clearance's contours are mapped side by side.
constexpr qsizetype kContoursPerPart = 256;

} // namespace

bool hasCopperContactRules(const ProjectImage &cadLayer) {
    const QList<CopperArea> &areas = cadLayer.copperAreas();
    return std::any_of(areas.cbegin(), areas.cend(),
                       [](const CopperArea &area) { return area.has_copper_contact_rules; });
}

bool addCopperAreaRegions(const ProjectImage &cadLayer, const CopperArea &area,
                          const BoardCoordinateSystem &coordinates, Layer &gerberLayer, MappedDocument &mapped,
                          QString *error) {
    return appendCopperAreaRegions(cadLayer, area, BoardPointMapper(coordinates), true, gerberLayer, mapped, error);
}

bool addContactRulesAreaRegions(const ProjectImage &cadLayer, const BoardCoordinateSystem &coordinates,
                                Layer &gerberLayer, MappedDocument &mapped, QString *error) {
    const double flatness = flatnessFor(cadLayer);
    // Each area's dark region, its checks and its operands of the clearance are made side by side, and taken in
    // list order.
    struct AreaWork {
        const CopperArea *area = nullptr;
        // A plane filled by its rules makes its fill polygons each time they are read: where its operands read them
        // as well as its antipad check, both read one list, made once, through a copy of the area that holds it.
        // Otherwise only the check reads them, beside the clearance.
        std::optional<CopperArea> madeOnce;
        Layer regions;
        MappedDocument part;
        QString error;
        bool ok = false;
    };
    QList<AreaWork> work;
    QList<ClearanceArea> clearanceAreas;
    for (const CopperArea &area : cadLayer.copperAreas()) {
        if (area.copper_void)
            continue;
        AreaWork item;
        item.area = &area;
        work.append(std::move(item));
    }
    if (work.isEmpty())
        return true;
    clearanceAreas.resize(work.size());
    AreaWork *const items = work.data();
    const std::function<void(qsizetype)> operands = [&](qsizetype k) {
        AreaWork &item = items[k];
        if (item.area->fill_polygons.isMade() && isGroundPlane(*item.area) && clearanceReadsFillPolygons(*item.area)) {
            // The fill polygons are made beside the region of the area's copper, which does not read them.
            CopperGeometry::Region copper;
            SideBySide::forEach(2, [&](qsizetype part) {
                if (part == 0) {
                    item.madeOnce.emplace(*item.area);
                    item.madeOnce->fill_polygons = CopperFillPolygons(item.area->fill_polygons.list());
                } else {
                    copper = clearanceCopper(*item.area, flatness);
                }
            });
            item.area = &*item.madeOnce;
            clearanceAreas[k] = clearanceArea(*item.area, flatness, std::move(copper));
            return;
        }
        clearanceAreas[k] = clearanceArea(*item.area, flatness);
    };
    SideBySide::forEach(work.size(), operands);
    const std::function<void(AreaWork &)> prepare = [&](AreaWork &item) {
        // The antipads are not drawn here: the clearance below covers everything the fill removed.
        item.ok = appendCopperAreaRegions(cadLayer, *item.area, BoardPointMapper(coordinates), false, item.regions,
                                          item.part, &item.error);
    };
    // One simple contour per region: a clearance ring around an island of copper is cut into pieces instead of
    // being joined to its hole by bridge edges, which no Gerber reader has to accept. The clearance reads only the
    // areas' geometry, so it is worked beside their regions and checks (a large plane's check maps every one of its
    // antipads); an area that fails them fails the layer as before, and its clearance is dropped.
    QList<QPolygonF> contours;
    const std::function<void(qsizetype)> regionsAndClearance = [&](qsizetype part) {
        if (part == 0) {
            const PerfTrace chain("manufacturing.gerber.clearance", 0.0);
            contours = copperClearanceContours(clearanceAreas);
        } else {
            Workers::blockingMap(work, prepare);
        }
    };
    SideBySide::forEach(2, regionsAndClearance);
    clearanceAreas.clear();
    for (AreaWork &item : work) {
        mapped.notes.append(item.part.notes);
        mapped.statistics.copperAreaCount += item.part.statistics.copperAreaCount;
        if (!item.ok)
            return fail(error, item.error);
        gerberLayer.primitives.append(std::move(item.regions.primitives));
    }
    work.clear();

    // The contours as clear regions, in parts side by side; the first contour that cannot be mapped fails.
    struct ContourPart {
        qsizetype from = 0;
        qsizetype to = 0;
        QList<Primitive> regions;
        bool ok = true;
    };
    QList<ContourPart> parts;
    for (qsizetype from = 0; from < contours.size(); from += kContoursPerPart) {
        ContourPart part;
        part.from = from;
        part.to = std::min(contours.size(), from + kContoursPerPart);
        parts.append(std::move(part));
    }
    const std::function<void(ContourPart &)> mapPart = [&](ContourPart &part) {
        const BoardPointMapper mapper(coordinates);
        QList<QPointF> board;
        for (qsizetype e = part.from; e < part.to; ++e) {
            if (!mapToBoard(contours.at(e), mapper, board)) {
                part.ok = false;
                return;
            }
            if (board.size() <= 2)
                continue;
            const QString id = stablePrimitiveId(QStringLiteral("copper_clearance"),
                                                 cadLayer.id() + QLatin1Char(':') + QString::number(e));
            part.regions.append(
                makeRegion(id, board, false, cadLayer.id(), QString(), QStringLiteral("COPPER_CLEARANCE")));
        }
    };
    Workers::blockingMap(parts, mapPart);
    for (ContourPart &part : parts) {
        if (!part.ok)
            return fail(error, QStringLiteral("Invalid copper clearance coordinates."));
        gerberLayer.primitives.append(std::move(part.regions));
    }
    return true;
}

bool addCopperVoidRegions(const ProjectImage &cadLayer, const BoardCoordinateSystem &coordinates, Layer &gerberLayer,
                          QString *error) {
    const BoardPointMapper mapper(coordinates);
    QList<QPointF> board;
    for (const CopperArea &area : cadLayer.copperAreas()) {
        if (!area.copper_void)
            continue;
        if (!mapToBoard(CopperArea::outlinePolygon(area), mapper, board))
            return fail(error, QStringLiteral("Cannot transform copper void."));
        gerberLayer.primitives.append(
            makeRegion(stablePrimitiveId(QStringLiteral("copper_void"), cadLayer.id() + area.id), board, false,
                       cadLayer.id(), area.id, QStringLiteral("COPPER_VOID")));
    }
    return true;
}

} // namespace Gerber
