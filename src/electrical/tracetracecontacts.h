#pragma once

#include "cadobjects.h"
#include "cadproject.h"
#include "electricalconnection.h"
#include "projectimage.h"

#include <QPointF>
#include <QString>

// TRACE_TRACE: traces of one layer that touch, an end on the other trace or segment to segment.
namespace Electrical {

struct TraceTraceContact {
    bool found = false;
    QString firstLayerId;
    QString firstTraceId;
    QString firstTerminal;
    QString secondLayerId;
    QString secondTraceId;
    QString secondTerminal;
};

struct TraceTraceStats {
    qint32 traces = 0;          // traces examined on all CAD layers
    qint32 connections = 0;     // TRACE_TRACE records produced
    qint32 segmentContacts = 0; // of these, found segment to segment
    qint32 networks = 0;
    bool changed = false;
};

// Replaces every TRACE_TRACE record of the project and reassigns all networks. A negative or NaN tolerance
// (pixels) selects each layer's default contact tolerance.
struct RebuildPass;
TraceTraceStats detectTraceTrace(CADProject &project, double tolerance, RebuildPass *pass = nullptr);

// Where a point touches a trace within reach: the nearer end (START on a tie), else the nearest segment
// (the first among equals); empty when out of reach.
QString tracePointTerminal(const CADTrace &trace, const QPointF &point, double reach);

// The end of trace A (terminal "START" or "END", at endPoint) against trace B.
TraceTraceContact traceEndTouchesTrace(const ProjectImage &layer, const CADTrace &a, const QString &terminalOfA,
                                       const QPointF &endPoint, const CADTrace &b, double tolerance);

// The closest pair of segments within reach (the later pair among equals); crossing segments count 0.
TraceTraceContact traceSegmentContact(const ProjectImage &layer, const CADTrace &a, const CADTrace &b,
                                      double tolerance);

// A TRACE_TRACE record found segment to segment (both terminals inside segments).
bool isSegmentToSegmentRecord(const ElectricalConnection &record);

// The record of a found contact, ends in canonical order so that either trace's view gives the same record.
ElectricalConnection makeTraceTraceConnection(const TraceTraceContact &contact);

} // namespace Electrical
