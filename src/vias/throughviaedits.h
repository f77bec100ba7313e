#pragma once

#include "photounderlaytransform.h"
#include "projectimage.h"
#include "vialink.h"
#include "viastackundo.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>

#include <vector>

// Edits of an existing through VIA, named by a layer and the id of one of its VIAs there. Each is computed as a
// change on the lists passed in, which stay untouched; the editor applies the change as one undo step.
namespace ViaStack {

// Every contact follows a new centre (pixels of the given layer) and the link takes the new board centre;
// passage layers only have to accept the centre. viaId is the given VIA.
ThroughViaChange moveThroughVia(const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &links,
                                const QString &layerId, const QString &viaId, const QPointF &newCentre);

// The stack editor's result: modes, copper, isolation, passage clearance, confirmed net and the finished drill
// written into the link and its contact VIAs, which all return to the reference centre. The set and order of
// layers cannot change. viaId is the contact on the given layer while it stays a contact.
ThroughViaChange applyStackEdit(const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &links,
                                const QString &layerId, const QString &viaId, const ThroughViaStack &editedStack,
                                double finishedDrillMillimeters);

// One element of a VIA array made from a through VIA: a copy with a new link at a new centre (pixels of the
// active layer), contacts on the same layers. The active layer's new VIA takes the requested id when it is not
// empty. viaId is that VIA.
ThroughViaChange generateThroughViaArray(const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &links,
                                         const QString &activeLayerId, const QString &sourceViaId,
                                         const QPointF &newCentre, const QString &requestedViaId);

// Generates the elements of one VIA array one after another on its own copies of the lists, each element
// seeing the ones before it. One canvas-rectangle cache serves every element, and the VIAs near a new centre
// are found through a grid of each layer's VIA centres that grows with the elements, so an array of thousands
// of elements does not scan every VIA of the board per element.
class ThroughViaArrayGenerator {
public:
    ThroughViaArrayGenerator(const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &links);
    ThroughViaArrayGenerator(const ThroughViaArrayGenerator &) = delete;
    ThroughViaArrayGenerator &operator=(const ThroughViaArrayGenerator &) = delete;

    // As generateThroughViaArray on the current copies.
    ThroughViaChange generate(const QString &activeLayerId, const QString &sourceViaId, const QPointF &newCentre,
                              const QString &requestedViaId);
    // Writes a change's after state into the copies.
    void apply(const ThroughViaChange &change);

    const QList<ProjectImage> &layers() const { return m_layers; }
    const QList<ViaLinking::Link> &links() const { return m_links; }

private:
    // VIA centres of one layer in square cells, with the link id of each VIA.
    struct CentreGrid {
        double cellSize = 0.0;
        qsizetype indexedCount = 0;
        QString lastIndexedId;
        QHash<quint64, std::vector<int>> cells;
    };

    CentreGrid &gridFor(const ProjectImage &layer, double radius);
    void indexVias(CentreGrid &grid, const QList<CADVia> &vias, qsizetype from);
    bool hasForeignViaNear(const ProjectImage &layer, const QPointF &centre, double radius, const QString &linkId);

    QList<ProjectImage> m_layers;
    QList<ViaLinking::Link> m_links;
    LayerCanvasRectCache m_cache;
    QHash<QString, CentreGrid> m_grids;
};

} // namespace ViaStack
