/*
 * Turns a project and its mapped Gerber and drill documents into a flat list of warning texts.
 * Three independent checks feed it: findings of the electrical audit are filtered and reworded,
 * plated holes are probed against the drawn copper of the outer layers, and the outline's longest
 * edge is measured against the axes. The first check works on the CAD project, the other two only
 * on the mapped documents. Nothing is kept between calls, and the copper index built for the hole
 * check lives only as long as that call.
 */
#include "packagecheckwarnings.h"

#include "cadproject.h"
#include "electricalaudit.h"
#include "electricalrebuild.h"
#include "gerbergeometry.h"
#include "npthcopper.h"
#include "uniformrectgrid.h"

#include <QHash>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace Gerber {

namespace {

// The audit's findings are recognised by comparing their whole message with these three texts, so
// a rewording on either side makes the matching warnings disappear without an error.
const QString kUnconnectedArea = QStringLiteral("Copper area has no electrical contact");
const QString kDanglingStart = QStringLiteral("Dangling TRACE start");
const QString kDanglingEnd = QStringLiteral("Dangling TRACE end");

QString layerName(const ProjectImage &layer) {
    return layer.name().isEmpty() ? layer.id() : layer.name();
}

// The first copper area of the layer whose drawn outline holds the point.
const CopperArea *areaAround(const ProjectImage &layer, const QPointF &point) {
    for (const CopperArea &area : layer.copperAreas()) {
        // An area without an id is skipped as well, because the warning has to name the area.
        // Where outlines overlap, the earlier area in the list is the one named.
        if (area.copper_void || area.id.isEmpty() || !area.isValid())
            continue;
        if (CopperArea::outlinePath(area).contains(point))
            return &area;
    }
    return nullptr;
}

// The shapes of one copper layer in file order, with a grid over their boxes.
struct LayerCopper {
    // Null means that no copper layer was found for the number. The pointer refers into the
    // Document, which must outlive this index.
    const Layer *layer = nullptr;
    // `shapes`, `dark` and the boxes given to the grid share one index, the primitive's position
    // in the file.
    QList<QPainterPath> shapes;
    QList<bool> dark;
    std::optional<UniformRectGrid> grid;
};

LayerCopper indexCopper(const Layer &layer) {
    QHash<QString, const Aperture *> apertures;
    for (const Aperture &aperture : layer.apertures) {
        // The first aperture with a given id wins; later duplicates are ignored.
        if (!apertures.contains(aperture.id))
            apertures.insert(aperture.id, &aperture);
    }
    LayerCopper copper;
    copper.layer = &layer;
    QList<QRectF> boxes;
    for (const Primitive &primitive : layer.primitives) {
        const QPainterPath path = npthCopperPath(primitive, apertures.value(primitive.apertureId));
        // Primitives without area are stored too, with an empty path and a null box; leaving them
        // out would shift the later indices away from those of the grid.
        copper.shapes.append(path);
        copper.dark.append(primitive.darkPolarity);
        boxes.append(path.isEmpty() ? QRectF() : path.boundingRect());
    }
    copper.grid.emplace(boxes);
    return copper;
}

// Copper as the layer draws it at the point: the last shape drawn there decides, dark adds and clear removes.
bool copperAt(const LayerCopper &copper, const QPointF &point) {
    // The grid only narrows the choice by bounding box; the exact test is made on the path below.
    // The backward walk needs the candidates in ascending file order.
    const QList<qsizetype> near = copper.grid->candidates(QRectF(point, QSizeF(0.0, 0.0)));
    // With a dark pad at 0, a clear void at 1 and a dark trace at 2, a point inside all three is
    // decided by 2 and has copper, while a point inside only 0 and 1 is decided by 1 and has none.
    for (auto it = near.crbegin(); it != near.crend(); ++it) {
        const QPainterPath &shape = copper.shapes.at(*it);
        if (!shape.isEmpty() && shape.contains(point))
            return copper.dark.at(*it);
    }
    return false;
}

QString gerberLayerName(const Layer &layer) {
    const QString name = layer.attributes.value(QStringLiteral("SourceLayerName"));
    return name.isEmpty() ? layer.fileFunction : name;
}

} // namespace

// Keeps only findings on layers the project knows and with one of the three messages; the rest are
// dropped. The warnings stay in the audit's order.
QStringList copperContactWarnings(const CADProject &project) {
    QStringList warnings;
    const ElectricalConnectivityAuditReport report = Electrical::runAudit(project, -1.0);
    for (const ElectricalAuditFinding &finding : report.findings) {
        const ProjectImage *layer = project.findLayer(finding.layerId);
        if (!layer)
            continue;
        if (finding.message == kUnconnectedArea) {
            warnings.append(QStringLiteral("Медная область '%1' на слое '%2' не имеет электрического контакта: фабрика "
                                           "изготовит её как изолированную медь. Соедините её с дорожкой, VIA или "
                                           "площадкой либо удалите.")
                                .arg(finding.objectId, layerName(*layer)));
            continue;
        }
        const bool start = finding.message == kDanglingStart;
        if (!start && finding.message != kDanglingEnd)
            continue;
        // The test uses the area's outline, not its copper after clearances, so a trace end
        // standing in a clearance gap still finds its area. An end outside every area gives no
        // warning here.
        const CopperArea *area = areaAround(*layer, finding.position);
        if (!area)
            continue;
        const QString text = start ? QStringLiteral("Начало дорожки '%1' на слое '%2' лежит внутри медной области "
                                                    "'%3', но отделено от неё зазором. Чтобы соединить их, выберите "
                                                    "для этой дорожки «Соединить» в \"Медная область — контакты и "
                                                    "зазоры / Copper contacts...\".")
                                   : QStringLiteral("Конец дорожки '%1' на слое '%2' лежит внутри медной области '%3', "
                                                    "но отделён от неё зазором. Чтобы соединить их, выберите для этой "
                                                    "дорожки «Соединить» в \"Медная область — контакты и зазоры / "
                                                    "Copper contacts...\".");
        // All three values go in with one call, so a "%1" inside an object or layer name is not
        // taken for a placeholder.
        warnings.append(text.arg(finding.objectId, layerName(*layer), area->id));
    }
    return warnings;
}

// For each plated hole, looks up the outer layers within its span and tests the drawn copper at
// its centre. A hole bare on both sides gives two warnings.
QStringList platedHoleWarnings(const Document &document, const DrillDocument &drill) {
    QStringList warnings;
    QHash<int, LayerCopper> outer; // by copper layer number, made when a hole first asks
    QHash<QString, QString> sourceNames;
    for (const Layer &layer : document.layers) {
        const QString id = layer.attributes.value(QStringLiteral("SourceLayerId"));
        if (!id.isEmpty() && !sourceNames.contains(id))
            sourceNames.insert(id, gerberLayerName(layer));
    }
    const auto copperOf = [&](int number) -> const LayerCopper * {
        auto found = outer.find(number);
        if (found == outer.end()) {
            // A number without a copper layer is stored as an empty entry, so the layers are
            // searched only once for it.
            LayerCopper copper;
            for (const Layer &layer : document.layers) {
                if (layer.copperLayerNumber == number && isCopperLayer(layer)) {
                    copper = indexCopper(layer);
                    break;
                }
            }
            found = outer.insert(number, copper);
        }
        // The pointer leads into the hash, and a later insert may move the entries: use it before
        // the next call, as the loop below does.
        return found->layer ? &*found : nullptr;
    };
    // A board with one copper layer has only layer 1 to check; with four, the list is 1 and 4.
    QList<int> outerNumbers{1};
    if (drill.copperLayerCount > 1)
        outerNumbers.append(drill.copperLayerCount);
    for (const DrillHole &hole : drill.holes) {
        if (hole.plating != DrillPlating::Plated)
            continue;
        for (const int number : std::as_const(outerNumbers)) {
            // On a four-layer board a hole from 1 to 2 is checked on layer 1 only, and one from 2
            // to 3 on neither.
            if (number < hole.firstCopperLayer || number > hole.lastCopperLayer)
                continue;
            const LayerCopper *copper = copperOf(number);
            if (!copper || copperAt(*copper, hole.center))
                continue;
            warnings.append(QStringLiteral("Металлизированное отверстие '%1' (слой '%2') не имеет меди на внешнем "
                                           "слое '%3': фабрика металлизирует его без площадки. Добавьте там площадку "
                                           "(свяжите VIA с этим слоем) или удалите отверстие.")
                                .arg(hole.sourceObjectId, sourceNames.value(hole.sourceLayerId, hole.sourceLayerId),
                                     gerberLayerName(*copper->layer)));
        }
    }
    return warnings;
}

// Walks the edges between neighbouring points of each Profile primitive, keeping the longest edge
// and the box around all points. Primitives are not joined to each other, so a gap between two of
// them never counts as an edge.
std::optional<double> outlineTiltDegrees(const Document &document) {
    double longest = 0.0;
    QPointF direction;
    double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
    bool any = false;
    for (const Layer &layer : document.layers) {
        if (!layer.fileFunction.startsWith(QLatin1String("Profile,")))
            continue;
        for (const Primitive &primitive : layer.primitives) {
            for (qsizetype i = 0; i < primitive.points.size(); ++i) {
                const QPointF &p = primitive.points.at(i);
                // The first point sets the box instead of widening it; otherwise the initial zeros
                // would pull the origin in and enlarge a board lying away from it.
                minX = any ? std::min(minX, p.x()) : p.x();
                minY = any ? std::min(minY, p.y()) : p.y();
                maxX = any ? std::max(maxX, p.x()) : p.x();
                maxY = any ? std::max(maxY, p.y()) : p.y();
                any = true;
                if (i == 0)
                    continue;
                const QPointF d = p - primitive.points.at(i - 1);
                const double length = std::hypot(d.x(), d.y());
                // Of equally long edges the first one stays.
                if (length > longest) {
                    longest = length;
                    direction = d;
                }
            }
        }
    }
    // A curved outline (a round board) has no edge of its own: only an edge of a quarter of the board counts.
    if (!any || !(longest > 0.0) || longest < 0.25 * std::max(maxX - minX, maxY - minY))
        return std::nullopt;
    const double degrees = std::atan2(direction.y(), direction.x()) * 180.0 / std::numbers::pi;
    // Folds the direction to the nearest axis, so the way the edge is drawn does not matter: 178
    // gives 88 and then 2, and -2 gives 2 directly.
    double offAxis = std::fmod(std::abs(degrees), 90.0);
    if (offAxis > 45.0)
        offAxis = 90.0 - offAxis;
    return offAxis;
}

QStringList outlineTiltWarnings(const Document &document) {
    const std::optional<double> tilt = outlineTiltDegrees(document);
    // A tilt of exactly the limit gives no warning.
    if (!tilt || !(*tilt > kOutlineTiltWarningDegrees))
        return {};
    return {QStringLiteral("Самая длинная кромка контура платы стоит под углом %1° к осям: фото платы снято с "
                           "наклоном, и комплект выйдет повёрнутым. Выровняйте плату: сделайте активным MASTER-слой "
                           "и выполните «Точный поворот относительно точки...» (Инструменты CAD → Преобразование "
                           "канвы), пока кромка не встанет ровно.")
                .arg(QString::number(*tilt, 'f', 2))};
}

QStringList packageCheckWarnings(const CADProject &project, const Document &document, const DrillDocument &drill,
                                 bool connectionsCurrent) {
    QStringList copper;
    if (connectionsCurrent) {
        copper = copperContactWarnings(project);
    } else {
        // The rebuild writes into the project it is given, hence the copy, and it has to run
        // before the audit that reads the connections.
        CADProject connected = project;
        Electrical::rebuildAll(connected);
        copper = copperContactWarnings(connected);
    }
    return copper + platedHoleWarnings(document, drill) + outlineTiltWarnings(document);
}

} // namespace Gerber
