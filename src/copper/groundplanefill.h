#pragma once

#include "coppergeometrycache.h"

#include <QByteArray>
#include <QList>
#include <QPolygonF>
#include <QString>

// The legacy GND plane of an INNER layer: it contacts every through VIA with a CONTACT recipe and keeps a
// round antipad around every VIA that passes. Everything it checks is checked first (cheap); the result of
// the checks decides the fill, and its digest is the area's fill key.
struct GroundPlaneFillPlan {
    QString layerId;
    QString areaId;
    QString issue;       // the first problem found, without the "GND [...]" frame; empty when the plane can be filled
    QPolygonF outline;   // v, in layer pixels
    bool simple = false; // a rectangle whose antipads lie inside it and apart
    QList<QPolygonF> antipads; // those whose box meets the outline's: passing VIAs in link order, then NPTH holes
    QList<QPolygonF> cutouts;  // the antipads' parts inside the outline, closed
};

GroundPlaneFillPlan planGroundPlaneFill(const ProjectImage &layer, const CopperArea &area,
                                        const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &viaLinks,
                                        const QList<ComponentLibrary::ComponentInstance> *componentInstances,
                                        CopperGeometryCache &cache);
QByteArray groundPlaneFillKey(const GroundPlaneFillPlan &plan);
// Writes the plan's result into the area (whose fill results the caller has cleared).
void fillFromGroundPlanePlan(const GroundPlaneFillPlan &plan, const ProjectImage &layer, CopperArea &area);

// Records "GND [layer / area]: message" as the area's fill error unless it already has one.
void formatGndIssue(CopperArea &area, const ProjectImage &layer, const QString &message);
