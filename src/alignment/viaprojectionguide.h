#pragma once

#include <QPointF>
#include <QString>

class ProjectImage;

// One projected VIA mark shown on a CAD layer: a VIA of another layer of the synchronization group at the
// place where it lies on the shown layer, possibly paired with a VIA of the shown layer. Built by the VIA
// projection and the VIA commands, stored and painted by the canvas. Units: pixels of the shown layer,
// millimetres where the name says so.
struct ViaProjectionGuide {
    QPointF center;                         // projected centre of the source VIA
    double copperDiameterMillimeters = 0.0; // copper diameter of the source VIA
    double drillDiameterMillimeters = 0.0;  // drill of the source VIA
    QString sourceLayerName;                // label text; the VIA id is shown when it is empty
    QString sourceViaId;
    QString liveViaId;         // a VIA of the shown layer whose centre is measured when painted
    bool hasTargetVia = false; // a VIA of the shown layer is paired with the mark
    bool accepted = false;     // that VIA sits at the mark (snapped or already linked)
    QPointF targetViaCenter;
    double offsetMillimeters = 0.0;          // distance of the paired VIA from the mark
    double warningOffsetMillimeters = 0.0;   // amber above this (plus the allowance)
    double maximumOffsetMillimeters = 0.05;  // red above this (plus the allowance); printed as the maximum
    double offsetAllowanceMillimeters = 0.0; // added to both limits
    double millimetersPerPixel = 0.0;        // scale of the shown layer for measuring liveViaId
    bool compactMarker = false;              // a small marker with a status label instead of the full guide
    bool passage = false;                    // the VIA only passes this layer (a through-VIA passage)
    double passageClearanceMillimeters = 0.0;

    bool operator==(const ViaProjectionGuide &) const = default;
};

// Projects VIA `viaIndex` of the source layer onto the target layer of the same synchronization group and
// fills `out` (centre, copper and drill diameters, source layer name and VIA id; every other field default).
// On failure `out` is left unchanged and the error text names the reason; it is cleared on success.
bool projectViaToLayer(const ProjectImage &source, int viaIndex, const ProjectImage &target, ViaProjectionGuide *out,
                       QString *error = nullptr);
