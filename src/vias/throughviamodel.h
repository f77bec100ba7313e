#pragma once

#include "cadobjects.h"
#include "photounderlaytransform.h"
#include "projectimage.h"
#include "vialink.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>
#include <QTransform>

#include <optional>

// A through VIA is one drilled hole from TOP to BOTTOM copper: one VIA link with a through stack (the
// authoritative record) and one contact VIA on every layer where the stack makes contact. The layers of one
// board each have their own pixel grid, tied together by their synchronization group; these queries carry a
// VIA centre from one copper layer to another and find the pieces of a through VIA. None of them changes the
// project.
namespace ViaStack {

inline constexpr const char *kThroughViaContactStatus = "Through VIA contact";

// Layer id -> VIA id -> VIA centre in that layer's pixels. A repeated VIA id on one layer: the later one wins.
using ViaCentreIndex = QHash<QString, QHash<QString, QPointF>>;

// A through VIA that passes a layer without contact.
struct PassageMark {
    QString linkId;
    QPointF centre; // pixels of the layer
    double finishedDrillMillimeters = 0.0;
    double passageClearanceMillimeters = 0.0;

    bool operator==(const PassageMark &) const = default;
};

// A layer of kind "CAD" (exactly) with a synchronization group and the manufacturing type "COPPER" (exactly).
bool isSynchronizedCopperLayer(const ProjectImage &layer);

// The first layer with that id; null when none. The pointer is valid only while the list is unchanged.
const ProjectImage *findLayerById(const QList<ProjectImage> &layers, const QString &layerId);
ProjectImage *findLayerById(QList<ProjectImage> &layers, const QString &layerId);

// The through VIA of the layer's VIA with that id: the first link with a through stack whose id is the VIA's link
// id and whose group is the layer's group. Null when none; valid only while the list is unchanged.
const ViaLinking::Link *findThroughViaLink(const QList<ViaLinking::Link> &links, const ProjectImage &layer,
                                           const QString &viaId);

// Length of the image of the unit x vector under the layer's synchronization transform.
double synchronizationScaleX(const ProjectImage &layer);

// Sets the error (when given) to "Слой «name» [id]: reason"; always yields no point.
std::optional<QPointF> formatLayerMessage(QString *error, const ProjectImage &layer, const QString &reason);

// A VIA centre: its precise centre when present, else its whole-pixel centre.
QPointF viaCentre(const CADVia &via);

// A point of the source layer carried onto the target layer of the same group of copper layers, refused with
// the reason (inside "Слой «name» [id]: ...", naming the target) for other groups, a broken alignment, missing
// or unequal calibration and a point outside the target's canvas (its image united with its replacement photo).
std::optional<QPointF> mapViaCentreToLayer(LayerCanvasRectCache &cache, const ProjectImage &source,
                                           const QPointF &sourcePixel, const ProjectImage &target,
                                           QString *error = nullptr);

ViaCentreIndex indexViaCentres(const QList<ProjectImage> &layers);

// mapViaCentreToLayer for many points of one pair of layers: the checks that do not depend on the point are made
// once, and every point gets the answer mapViaCentreToLayer gives it (the same point or the same reason).
class LayerPairMapper {
public:
    LayerPairMapper(const ProjectImage &source, const ProjectImage &target);
    std::optional<QPointF> map(LayerCanvasRectCache &cache, const QPointF &sourcePixel, QString *error = nullptr) const;

private:
    const ProjectImage *m_target;
    QString m_error; // why the layers do not map, when they do not
    QTransform m_sourceTransform;
    QTransform m_targetInverse;
    bool m_valid = false;
};

// masterCentreOnLayer for many links and one target layer without indexing every VIA of every layer: per MASTER
// layer id, its VIA centres and its mapping onto the target are made when a link first needs them. Valid only
// while the layers stay unchanged.
class MasterCentresOnLayer {
public:
    MasterCentresOnLayer(LayerCanvasRectCache &cache, const QList<ProjectImage> &layers, const ProjectImage &target);
    std::optional<QPointF> centre(const ViaLinking::Link &link);

private:
    struct Master {
        QHash<QString, QPointF> centres; // of every layer with that id, the later one winning
        std::optional<LayerPairMapper> mapper;
    };
    LayerCanvasRectCache &m_cache;
    const QList<ProjectImage> &m_layers;
    const ProjectImage &m_target;
    QHash<QString, Master> m_masters;
};

// The centre of the link's reference VIA on its MASTER layer as masterCentreOnLayer finds it (the last VIA with that
// id of every layer with the MASTER id); none when the layer or the VIA is missing.
std::optional<QPointF> masterViaCentre(const QList<ProjectImage> &layers, const ViaLinking::Link &link);

// The centre of the link's reference VIA carried onto the target layer; none when the reference layer or VIA is
// missing or the mapping fails.
std::optional<QPointF> masterCentreOnLayer(LayerCanvasRectCache &cache, const QList<ProjectImage> &layers,
                                           const ViaLinking::Link &link, const ProjectImage &target,
                                           const ViaCentreIndex &centres);

// A new contact VIA of the link on the layer at the centre with that copper diameter.
CADVia makeContactView(const ViaLinking::Link &link, const ProjectImage &layer, const QPointF &centre,
                       double copperDiameterMillimeters);

// The prefix followed by a new random UUID without braces.
QString makePrefixedUuid(const QString &prefix);

// The through VIAs of the active layer's group that pass the active layer without contact, in link order.
QList<PassageMark> projectThroughViaContacts(const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &links,
                                             const ProjectImage &activeLayer);

// A canvas-rectangle cache over the layer list, for one operation.
LayerCanvasRectCache makeCanvasRectCache(const QList<ProjectImage> &layers);

} // namespace ViaStack
