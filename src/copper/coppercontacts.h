#pragma once

#include "componentrecords.h"
#include "footprintpadgeometry.h"
#include "projectimage.h"
#include "vialink.h"

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

// One copper object of a CAD copper layer that a copper area can touch, in the layer's millimetre frame.
struct CopperContact {
    QPainterPath copperPath;
    QRectF bounds; // of copperPath
    QString net;   // the confirmed net of a physical VIA; empty for every other kind
    QString key;   // override key: kind, ":" and id
    QString label; // shown to the user and used in fill messages
    bool isolatedFromPlanes = false;
    bool passage = false;          // a physical VIA that only passes through this layer
    QPointF center;                // VIA centre; (0, 0) for traces and pads
    double radius = 0.0;           // VIA copper radius in mm; 0 for traces and pads
    double passageClearance = 0.0; // of a physical VIA's through stack
};

// Appends the layer's contacts to `contacts` (VIAs of physical VIAs, plain VIAs, finished traces, standalone
// pads, pads of components placed on the layer) and returns an empty text, or the first problem: a VIA that
// pierces the layer without a layer recipe, a broken physical VIA, or a drilled footprint pad anywhere. The
// contacts appended before a problem stay in the list. `layers` holds the layer and every layer a link names.
QString collectCopperContacts(const ProjectImage &layer, const QList<ProjectImage> &layers,
                              const QList<ViaLinking::Link> &viaLinks,
                              const QList<ComponentLibrary::ComponentInstance> *componentInstances,
                              QList<CopperContact> &contacts);

// Appends a contact with key kind + ":" + id and bounds from the path; nothing for an empty path.
void appendCopperContact(QList<CopperContact> &contacts, const QPainterPath &copperPath, const QString &kind,
                         const QString &id, const QString &label, const QString &net, bool isolated, bool passage,
                         const QPointF &center, double radius, double passageClearance);

// The copper of a finished trace in layer pixels: its points joined and stroked with round caps and joins at
// its width (10 pixels per millimetre on an uncalibrated layer), round in millimetres also on an anisotropically
// calibrated layer; empty without points.
QPainterPath traceStrokePath(const ProjectImage &layer, const CADTrace &trace);
