#pragma once

#include "photounderlaytransform.h"
#include "projectimage.h"
#include "vialink.h"
#include "viastackundo.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>

#include <utility>
#include <vector>

// Edits of an existing through VIA, named by a layer and the id of one of its VIAs there. Each is computed as a
// change on the lists passed in, which stay untouched; the editor applies the change as one undo step.
namespace ViaStack {

// What of a move its caller reads. The refusals and the before-state are the same in both forms.
enum class MoveParts {
    Whole, // the change to write
    // What the passage check at the release of a drag reads: the link after the move, and the VIA lists after it only
    // when the link passes some layer (the check then looks up the reference centre there); without a passage
    // `after.layers` and the writes stay empty
    Check,
};

// Every contact follows a new centre (pixels of the given layer) and the link takes the new board centre;
// passage layers only have to accept the centre. viaId is the given VIA.
ThroughViaChange moveThroughVia(const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &links,
                                const QString &layerId, const QString &viaId, const QPointF &newCentre,
                                MoveParts parts = MoveParts::Whole);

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
// seeing the ones before it. One canvas-rectangle cache serves every element, the VIAs near a new centre are
// found through a grid of each layer's VIA centres that grows with the elements, and elements are appended to
// working VIA lists, so an array of thousands of elements neither scans nor copies every VIA of the board per
// element.
class ThroughViaArrayGenerator {
public:
    // One generated element: its new link and its contacts in stack order.
    struct Element {
        bool handled = false;
        QString error;
        QString viaId; // the contact on the active layer
        ViaLinking::Link link;
        QList<std::pair<QString, CADVia>> contacts; // layer id, new contact
    };

    ThroughViaArrayGenerator(const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &links);
    ThroughViaArrayGenerator(const ThroughViaArrayGenerator &) = delete;
    ThroughViaArrayGenerator &operator=(const ThroughViaArrayGenerator &) = delete;

    // One element at the centre on the current working lists; nothing changes until it is committed.
    Element generateElement(const QString &activeLayerId, const QString &sourceViaId, const QPointF &newCentre,
                            const QString &requestedViaId);
    // The element as a change of the current working lists.
    ThroughViaChange toChange(const Element &element) const;
    // Appends a successful element's contacts and link to the working lists.
    void commit(const Element &element);

    // The layers with the working VIA lists, and the links.
    QList<ProjectImage> layers() const;
    const QList<ViaLinking::Link> &links() const { return m_links; }

private:
    // VIA centres of one layer's working list in square cells.
    struct CentreGrid {
        double cellSize = 0.0;
        QHash<quint64, std::vector<int>> cells;
    };

    const QList<CADVia> &viasOf(const ProjectImage &layer) const;
    const ViaLinking::Link *sourceLink(const ProjectImage &active, const QString &sourceViaId);
    void indexVia(CentreGrid &grid, const CADVia &via, int index) const;
    bool hasForeignViaNear(const ProjectImage &layer, const QPointF &centre, double radius, const QString &linkId);

    QList<ProjectImage> m_layers;
    QList<ViaLinking::Link> m_links;
    LayerCanvasRectCache m_cache;
    QHash<QString, QList<CADVia>> m_working;
    QHash<QString, CentreGrid> m_grids;
    QHash<QString, qsizetype> m_sourceLinks;
};

} // namespace ViaStack
