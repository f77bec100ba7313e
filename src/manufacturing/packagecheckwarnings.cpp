#include "packagecheckwarnings.h"

#include "cadproject.h"
#include "electricalaudit.h"
#include "electricalrebuild.h"
#include "gerbergeometry.h"
#include "npthcopper.h"
#include "uniformrectgrid.h"

#include <QHash>
#include <QPainterPath>

#include <optional>

namespace Gerber {

namespace {

const QString kUnconnectedArea = QStringLiteral("Copper area has no electrical contact");
const QString kDanglingStart = QStringLiteral("Dangling TRACE start");
const QString kDanglingEnd = QStringLiteral("Dangling TRACE end");

QString layerName(const ProjectImage &layer) {
    return layer.name().isEmpty() ? layer.id() : layer.name();
}

// The first copper area of the layer whose drawn outline holds the point.
const CopperArea *areaAround(const ProjectImage &layer, const QPointF &point) {
    for (const CopperArea &area : layer.copperAreas()) {
        if (area.copper_void || area.id.isEmpty() || !area.isValid())
            continue;
        if (CopperArea::outlinePath(area).contains(point))
            return &area;
    }
    return nullptr;
}

// The shapes of one copper layer in file order, with a grid over their boxes.
struct LayerCopper {
    const Layer *layer = nullptr;
    QList<QPainterPath> shapes;
    QList<bool> dark;
    std::optional<UniformRectGrid> grid;
};

LayerCopper indexCopper(const Layer &layer) {
    QHash<QString, const Aperture *> apertures;
    for (const Aperture &aperture : layer.apertures) {
        if (!apertures.contains(aperture.id))
            apertures.insert(aperture.id, &aperture);
    }
    LayerCopper copper;
    copper.layer = &layer;
    QList<QRectF> boxes;
    for (const Primitive &primitive : layer.primitives) {
        const QPainterPath path = npthCopperPath(primitive, apertures.value(primitive.apertureId));
        copper.shapes.append(path);
        copper.dark.append(primitive.darkPolarity);
        boxes.append(path.isEmpty() ? QRectF() : path.boundingRect());
    }
    copper.grid.emplace(boxes);
    return copper;
}

// Copper as the layer draws it at the point: the last shape drawn there decides, dark adds and clear removes.
bool copperAt(const LayerCopper &copper, const QPointF &point) {
    const QList<qsizetype> near = copper.grid->candidates(QRectF(point, QSizeF(0.0, 0.0)));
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
        warnings.append(text.arg(finding.objectId, layerName(*layer), area->id));
    }
    return warnings;
}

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
            LayerCopper copper;
            for (const Layer &layer : document.layers) {
                if (layer.copperLayerNumber == number && isCopperLayer(layer)) {
                    copper = indexCopper(layer);
                    break;
                }
            }
            found = outer.insert(number, copper);
        }
        return found->layer ? &*found : nullptr;
    };
    QList<int> outerNumbers{1};
    if (drill.copperLayerCount > 1)
        outerNumbers.append(drill.copperLayerCount);
    for (const DrillHole &hole : drill.holes) {
        if (hole.plating != DrillPlating::Plated)
            continue;
        for (const int number : std::as_const(outerNumbers)) {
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

QStringList packageCheckWarnings(const CADProject &project, const Document &document, const DrillDocument &drill) {
    CADProject connected = project;
    Electrical::rebuildAll(connected);
    return copperContactWarnings(connected) + platedHoleWarnings(document, drill);
}

} // namespace Gerber
