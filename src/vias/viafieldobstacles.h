#pragma once

#include "flatoutline.h"
#include "viafieldgrid.h"

#include <QHash>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>
#include <vector>

namespace ViaField {

// What a new field VIA must keep away from on one copper layer, in that layer's millimetres.
struct Obstacle {
    QPainterPath path;      // copper or hole outline
    QRectF bounds;          // of path
    QString key;            // "via:", "trace:", "pad:", "footprint:", "area:" or "hole:" and the object id
    QString net;            // empty when the object has none
    bool isPassage = false; // a bare hole on this layer: a through VIA passing without copper, or an NPTH hole
    bool hasHole = false;   // drilled: a VIA or an NPTH hole
    QPointF centre;         // of a VIA or hole
    double radius = 0.0;    // copper radius of a VIA or hole
    double passageClearance = 0.0;
    double holeRadius = 0.0;
    // The path as straight edges, made when a candidate first comes near (most obstacles are never asked).
    mutable std::shared_ptr<const FlatOutline> outline;
};

// The obstacles of one layer with a coarse spatial hash of 2 mm cells. Obstacles covering more than 256 cells
// are kept apart and returned by every query.
struct ObstacleIndex {
    static constexpr double kCellsPerMillimeter = 0.5;
    static constexpr double kMaximumFiledCells = 256.0;

    QList<Obstacle> obstacles; // an obstacle's index is its position
    QHash<quint64, std::vector<int>> cells;
    std::vector<int> largeObstacles;
    double maxPassageClearance = 0.0;

    void insert(const Obstacle &obstacle);
    // The indices of the obstacles that may meet the rectangle, ascending and each once.
    std::vector<int> query(const QRectF &rect) const;
};

// What the conflict check needs of the field besides the layer's index.
struct LayerCheck {
    QString layerId;
    QString layerName;
    bool passage = false;        // the field VIA only passes this layer
    double copperDiameter = 0.0; // on a contact layer
};

// Gathers the obstacles of a stack layer: its copper contacts, its copper areas other than GND planes, and the
// NPTH holes of its whole synchronization group. Returns an empty text, or the reason the field cannot be planned.
QString gatherObstacles(const ProjectImage &layer, const QList<ProjectImage> &layers,
                        const QList<ViaLinking::Link> &links,
                        const QList<ComponentLibrary::ComponentInstance> *instances, const Parameters &parameters,
                        ObstacleIndex &index);

// Checks one candidate whose centre is already in the layer's millimetres; records the first conflicting
// obstacle in the candidate and answers true, or leaves it unchanged and answers false.
bool checkCandidateOnLayer(Candidate &candidate, const QPointF &layerMillimeters, const LayerCheck &layer,
                           const ObstacleIndex &index, const Parameters &parameters);

} // namespace ViaField
