#pragma once

#include "areacontacts.h"
#include "coppergeometrycache.h"

#include <QByteArray>
#include <QList>
#include <QPolygonF>
#include <QString>
#include <QStringList>
#include <QTransform>

// Fills an explicit-rules area: its contact group decides the net and clearance, each contact of the layer is
// joined (by its override or, in Auto, by the net of the copper it touches) or cut out, neighbouring areas and
// the board's NPTH holes are kept at their clearance, and the copper left must be one piece. Returns the fill error
// (empty on success); on success fill_path, fill_polygons and fill_valid are set; fill_warnings are rebuilt in every
// case. `cache` (may be null) is the layer's cache of the running pass.
QString fillAreaWithCopperRules(const ProjectImage &layer, CopperArea &area, const QList<ProjectImage> &layers,
                                const QList<ViaLinking::Link> &viaLinks,
                                const QList<ComponentLibrary::ComponentInstance> *componentInstances,
                                CopperGeometryCache *cache);

// Everything an explicit-rules fill reads, gathered once: the fill is computed from this alone, and its
// digest is the area's fill key. Contacts enter only when they reach the area within its clearance or when
// the group's overrides name them; each carries what its touching copper says (root net, conflict), so copper
// elsewhere on the layer changes nothing here.
struct CopperRulesFillInputs {
    struct Contact {
        CopperContact contact; // copper path not kept: `copper` is its flattened form
        CopperGeometry::Region copper;
        QString rootNet;
        bool rootConflict = false;
        bool inReach = false;
    };
    struct Neighbour {
        CopperArea area; // the fields the fill reads
        QRectF bounds;   // of the outline in millimetres
    };

    QString layerId;
    bool calibratedCopperLayer = false;
    QTransform toMillimeters;
    bool invertible = false;
    CopperArea area; // the fields the fill reads
    AreaContactGroup group;
    qsizetype outlineVertexCount = 0;
    QPolygonF outline; // in millimetres
    QString contactsError;
    QStringList missingContacts;
    QStringList conflicts; // of the components that matter here, in the order they arose
    QList<Contact> contacts;
    QList<Neighbour> neighbours; // the other areas whose grown outline reaches this one's box
    QList<NpthHole> holes;       // the board's NPTH holes whose clearance reaches the outline
};

CopperRulesFillInputs gatherCopperRulesFillInputs(const ProjectImage &layer, const CopperArea &area,
                                                  const QList<ProjectImage> &layers,
                                                  const QList<ViaLinking::Link> &viaLinks,
                                                  const QList<ComponentLibrary::ComponentInstance> *componentInstances,
                                                  CopperGeometryCache &cache);
QByteArray copperRulesFillKey(const CopperRulesFillInputs &inputs);
QString fillFromCopperRulesInputs(const CopperRulesFillInputs &inputs, CopperArea &area, CopperGeometryCache &cache);

// The layer's contact analysis of the pass, computed on first use.
const LayerContactAnalysis &cachedContactAnalysis(CopperGeometryCache &cache, const ProjectImage &layer,
                                                  const QList<ProjectImage> &layers,
                                                  const QList<ViaLinking::Link> &viaLinks,
                                                  const QList<ComponentLibrary::ComponentInstance> *componentInstances);

// Collects one cut-out of a fill; the fill subtracts the union of all of them. Each shape keeps its own fill
// rule, so overlapping cut-outs unite while a shape's own holes stay holes (a ring of trace leaves the plane
// inside it poured).
void addClearancePolygons(QList<CopperGeometry::Region> &clearance, const CopperGeometry::Region &shape);

// The text of an outline over the vertex limit, naming the area.
QString outlineTooLargeMessage(const QString &areaId);
