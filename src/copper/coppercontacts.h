#pragma once

#include "componentrecords.h"
#include "footprintpadgeometry.h"
#include "projectimage.h"
#include "vialink.h"

#include <QHash>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>

#include <optional>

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

// Layers by id (the first of repeated ids) -> position.
QHash<QString, int> layerIndexById(const QList<ProjectImage> &layers);
// The VIAs of other layers of the board linked to a VIA of this layer without a through stack, as layer id,
// U+001F, VIA id: collectCopperContacts counts them as covered.
QSet<QString> viasLinkedToLayer(const ProjectImage &layer, const QList<ProjectImage> &layers,
                                const QHash<QString, int> &layerIndex, const QList<ViaLinking::Link> &viaLinks);

// The contacts of single objects, as collectCopperContacts makes them (none for an object that pours no copper
// there). A physical VIA's contact on the layer from its recipe there and its MASTER VIA; on a broken one the error
// text is set.
const ThroughViaStackLayer *layerRecipe(const ViaLinking::Link &link, const QString &layerId);
// A VIA's or a trace's contact is labelled with traceContactLabel or viaContactLabel of its id unless the label is left
// out (for one who makes it from the key when it is read).
enum class ContactLabel { Made, LeftOut };
std::optional<CopperContact> physicalViaContact(const ProjectImage &layer, const ViaLinking::Link &link,
                                                const ThroughViaStackLayer &recipe, const ProjectImage &masterLayer,
                                                const CADVia &master, QString *error,
                                                ContactLabel label = ContactLabel::Made);
std::optional<CopperContact> plainViaContact(const ProjectImage &layer, const CADVia &via,
                                             ContactLabel label = ContactLabel::Made);
std::optional<CopperContact> traceContact(const ProjectImage &layer, const CADTrace &trace,
                                          ContactLabel label = ContactLabel::Made);
QString traceContactLabel(QStringView traceId);
QString viaContactLabel(QStringView viaId); // the id of a plain VIA, or of a physical VIA's link
std::optional<CopperContact> padContact(const ProjectImage &layer, const CADPad &pad);
// With `padIndices`, the position of each contact's pad in the footprint's pads is appended there (a pad without
// copper has no contact).
QList<CopperContact> footprintPadContacts(const ComponentLibrary::ComponentInstance &instance,
                                          QList<qsizetype> *padIndices = nullptr);
// The refusal of a component with a drilled pad (which is not modelled), or an empty text.
QString drilledFootprintPadText(const ComponentLibrary::ComponentInstance &instance);

// Appends a contact with key kind + ":" + id and bounds from the path; nothing for an empty path.
void appendCopperContact(QList<CopperContact> &contacts, const QPainterPath &copperPath, const QString &kind,
                         const QString &id, const QString &label, const QString &net, bool isolated, bool passage,
                         const QPointF &center, double radius, double passageClearance);

// The copper of a finished trace in layer pixels: its points joined and stroked with round caps and joins at
// its width (10 pixels per millimetre on an uncalibrated layer), round in millimetres also on an anisotropically
// calibrated layer; empty without points.
QPainterPath traceStrokePath(const ProjectImage &layer, const CADTrace &trace);
// The same from the layer's directional calibration and scale and the trace's points (tracePolygon) and width.
QPainterPath traceStrokePath(const QTransform &calibration, double millimetersPerPixel, const QPolygonF &points,
                             double widthMillimeters);
