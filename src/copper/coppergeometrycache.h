#pragma once

#include "coppercontacts.h"
#include "npthholes.h"
#include "polygonregion.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <memory>

// How far curves of the fill geometry may stray from their polylines, in millimetres: well inside the
// 0.002 mm that every clearance adds.
inline constexpr double kFillFlatnessMillimeters = 0.0005;
// An area outline with more vertices than this is refused before any geometry is built (a real board's
// largest plane has about 3,200).
inline constexpr qsizetype kMaximumAreaOutlineVertices = 20000;

// The outline of one area in millimetres, with its grown forms by clearance.
struct CopperOutlineEntry {
    QPainterPath path;
    QRectF bounds;
    CopperGeometry::Region region;
    QMap<double, CopperGeometry::Region> grown;
};

// The contacts of one layer and how they touch: roots, nets and conflicts of the union-find over touching
// contacts, run once per layer and pass and shared by the fills and fill keys of the layer's areas.
struct LayerContactAnalysis {
    struct Conflict {
        int root = -1; // final root of the component where the conflict arose
        QString message;
    };
    QString error; // of collectCopperContacts; nothing below is set then
    QList<CopperContact> contacts;
    QList<CopperGeometry::Region> copper; // each contact's copper, flattened
    QList<int> root;
    QList<QString> rootNet; // per contact: the net of its root
    QList<bool> rootConflict;
    QList<Conflict> conflicts; // in the order the plain pairwise loop meets them
};

// Geometry of one layer kept for one refill pass, never longer.
struct CopperGeometryCache {
    QTransform transform; // the layer's pixel-to-millimetre transform
    QMap<QString, CopperOutlineEntry> outlines;
    std::shared_ptr<const QByteArray> legacyViaFailure; // first VIA of the project without a through stack
    std::shared_ptr<const QList<NpthHole>> npthHoles;   // the NPTH holes of the layer's board
};

// The layer's board holes (npthHolesOnLayer) of the pass, found on first use.
const QList<NpthHole> &cachedNpthHoles(CopperGeometryCache &cache, const ProjectImage &layer,
                                       const QList<ProjectImage> &layers);

CopperOutlineEntry &cachedAreaOutlinePath(CopperGeometryCache &cache, const CopperArea &area);
// The outline grown by the clearance plus 0.002 mm with round corners; computed once per clearance value.
const CopperGeometry::Region &cachedStrokedPath(CopperOutlineEntry &entry, double clearance);

// The union-find of touching contacts (neither a passage, their boxes and copper meeting), pairs met in the order
// of the plain loop over i and k < i: per contact the root, its net and conflict, and the conflicts as they arose.
struct TouchingContacts {
    QList<int> root;
    QList<QString> rootNet;
    QList<bool> rootConflict;
    QList<LayerContactAnalysis::Conflict> conflicts;
};
TouchingContacts joinTouchingContacts(const QList<const CopperContact *> &contacts,
                                      const QList<const CopperGeometry::Region *> &copper);

// Collects the layer's contacts and joins those whose copper touches, pairs taken through a spatial index in
// the order of the plain pairwise loop.
LayerContactAnalysis analyseLayerContacts(const ProjectImage &layer, const QList<ProjectImage> &layers,
                                          const QList<ViaLinking::Link> &viaLinks,
                                          const QList<ComponentLibrary::ComponentInstance> *componentInstances);

// Path halving: while parents[i] is not i, parents[i] becomes its grandparent and i moves up.
int unionFindRoot(QList<int> &parents, int i);
