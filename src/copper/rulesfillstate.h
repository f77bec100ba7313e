#pragma once

#include "areacontacts.h"
#include "layercontacts.h"
#include "npthholes.h"
#include "planegeometry.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTransform>

#include <functional>
#include <memory>

// What the copper rules fill of one area read and made, kept with the area (CopperArea::fill_cache) so that the
// next fill of any copy of it costs what changed: the layer's contacts it read, the area and its layer's areas as
// they were, per contact it took in whether it reached the area, whether the area joined it, its cut-out and its
// notes, per neighbouring area and per NPTH hole its cut-out, and the plane's copper. Immutable once made.
struct CopperFillCache {
    // The cut-out a contact makes in the plane: none, a circle round its centre, or its copper grown.
    enum class CutKind { None, Circle, GrownCopper };
    struct Input {
        std::shared_ptr<const LayerContacts::Entry> entry;
        quint64 serial = 0; // of the entry
        bool inReach = false;
        bool connected = false;
        bool ownConnect = false; // the area's own overrides connect it
        ContactMode mode = ContactMode::Auto;
        QString rootNet;
        bool rootConflict = false;
        CutKind cutKind = CutKind::None;
        double cutSize = 0.0; // the circle's radius or the growth, in mm
        CopperGeometry::Region cut;
        QString cutKey; // the cut-out's key in the plane's geometry, with its box (set with a cut that is not empty)
        QRectF cutBox;
        QStringList notes; // the notes of the contact pass, in order
        bool noGeometricContact = false;
    };
    struct Neighbour {
        CopperArea area; // its stored fields are what was read
        double clearance = 0.0;
        bool cuts = false;
        CopperGeometry::Region cut;
    };
    struct Hole {
        NpthHole hole;
        CopperGeometry::Region cut;
    };

    QString layerId;
    QString areaId;
    std::shared_ptr<const LayerContacts> contacts;
    QList<CopperArea> layerAreas; // the layer's areas as read (their stored fields)
    QList<NpthHole> layerHoles;   // the board's NPTH holes as the layer sees them
    QTransform toMillimeters;
    QPolygonF outline; // millimetres
    std::shared_ptr<const CopperGeometry::RegionIndex> outlineIndex;
    double clearance = 0.0; // of the contact group
    QString groupNet;
    bool hasRules = false;
    // The inputs were read (no refusal came before them).
    bool read = false;
    // The keys the area's own and its group's overrides name: a contact of one of them may matter wherever it is.
    QSet<QString> listedKeys;
    QStringList missingKeys; // the area's override keys that name nothing on the layer, in key order
    QRectF box;              // of the outline, millimetres

    QList<Input> inputs;
    // Per input (as far as known), where its entry stood in `contacts` when the inputs were read: a hint to the next
    // fill that follows these inputs, which checks it against the entry there.
    QList<int> inputPositions;
    QList<Neighbour> neighbours;
    QList<Hole> holes; // those whose clearance reaches the outline, in the layer's hole order
    std::shared_ptr<const CopperGeometry::PlaneGeometry> geometry;
    // The fill path and polygons made of that geometry (a fill that failed on its copper makes none).
    QPainterPath fillPath;
    CopperFillPolygons fillPolygons;
    // The inputs' geometric contact was asked of this geometry (a fill that failed on its copper never asks).
    bool contactsAsked = false;
    // The last fill that computed copper, from which the next is made (this one when it did).
    std::shared_ptr<const CopperFillCache> base;
    QByteArray key; // of what the fill read: equal keys, equal fills
};

// One copper rules fill of `area` (an element of the caller's working copy of the layer's areas) from the
// layer's contacts and the board's NPTH holes as the layer sees them (npthHolesOnLayer), exactly as the plain fill
// computes it, taking over from the area's last fill (its fill_cache) everything whose inputs are the same. Returns the
// fill error (empty on success); sets fill_path, fill_polygons, fill_valid and fill_warnings as the plain fill does,
// and fill_cache. When `staleIfChanged` is set and what the fill reads changed since the area's last fill, nothing is
// computed: the area is left for the caller to mark stale and the return is the refill-required text. `parallel` as
// for PlaneGeometry::make. `madeFill`, when given, is called with the area as soon as a new fill of it is made
// (fill_path set, fill_valid), beside the check of the contacts it connects, which only adds warnings.
struct RulesFillOutcome {
    bool current = false; // what it reads is what the last fill read: the area was left as it was
    bool stale = false;   // it changed, and staleIfChanged kept the fill from running
    QString error;
};
RulesFillOutcome fillWithCopperRules(const ProjectImage &layer, CopperArea &area,
                                     const std::shared_ptr<const LayerContacts> &contacts, const QList<NpthHole> &holes,
                                     bool staleIfChanged, bool parallel = true,
                                     const std::function<void(const CopperArea &)> &madeFill = {});
