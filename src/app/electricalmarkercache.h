#pragma once

#include "canvasobjectmarks.h"
#include "componentrecords.h"
#include "connectionlistchange.h"
#include "electricalconnection.h"

#include <QHash>
#include <QList>
#include <QPoint>
#include <QSet>
#include <QString>

#include <memory>
#include <vector>

class CADProject;
class ProjectImage;
struct CADTrace;
struct CADPad;
struct CADVia;
struct CopperArea;

// The electrical markers of one CAD layer as the canvas draws them: the objects that take part in a connection and
// those that take part in none, and the trace ends where no connection starts or ends.
struct ElectricalLayerMarkers {
    ElectricalMarkerSets sets;
    QList<QPoint> danglingEnds;
};

// The markers computed from the whole connection list and the layer, the plain way.
ElectricalLayerMarkers plainElectricalMarkers(const CADProject &project, const ProjectImage &layer);

// The same markers, followed from one state to the next at the cost of what changed: the cache holds the connection
// list, the layer's object lists and the placed components it last saw (shared copies, never pointers), counts the
// connection ends that fall on the layer, and after a change counts again only the records that differ (a walk over
// both lists in id order that passes the shared records at once) and recomputes only the sets whose inputs changed.
// An unchanged state costs a few comparisons. Lives as long as the open project.
class ElectricalMarkerCache {
public:
    const ElectricalLayerMarkers &markersOf(const CADProject &project, const ProjectImage &layer);
    // Forgets everything: the next call counts the whole list again.
    void clear();
    // Where the changes of the connection list are told: a change from the list counted to the project's is then
    // followed from the records it took out and put in, without a walk over the lists.
    void followChangesOf(std::shared_ptr<const Electrical::ConnectionChangeLog> changes) {
        m_changes = std::move(changes);
    }

private:
    struct TraceEnds {
        int any = 0;
        int start = 0;
        int end = 0;
    };
    // What a count change touched, so that only the sets that depend on it are made again.
    struct Touched {
        bool terminals = false;
        bool pads = false;
        bool componentPads = false;
        bool areas = false;
        bool vias = false;
        QSet<QString> terminalTraces; // the traces whose start or end came to be connected or stopped being
        QSet<QString> viaIds;         // the VIA ids and link ids whose ends came or went
        QSet<QString> linkIds;
    };

    void countAll(const QList<ElectricalConnection> &connections, Touched &touched);
    void countRecord(const ElectricalConnection &record, int delta, Touched &touched);
    void countEnd(ObjectKind type, const QString &layerId, const QString &objectId, const QString &terminal, int delta,
                  Touched &touched);
    void followConnections(const QList<ElectricalConnection> &connections, Touched &touched);
    // Where a trace of the layer ends unconnected, kept per trace beside the trace list.
    struct TraceMark {
        bool start = false;
        bool end = false;
        QPoint startPoint;
        QPoint endPoint;
    };
    TraceMark traceMark(const CADTrace &trace) const;
    void followTraceMarks(const QList<CADTrace> &traces, bool tracesChanged, const Touched &touched);
    void followViaSets(const QList<CADVia> &vias, bool viasChanged, const Touched &touched);
    bool viaConnected(const QString &id, const QStringList &links) const;

    std::shared_ptr<const Electrical::ConnectionChangeLog> m_changes;
    bool m_valid = false;
    QString m_layerId;
    QList<ElectricalConnection> m_connections;
    QList<CADTrace> m_traces;
    QList<CADPad> m_pads;
    QList<CADVia> m_vias;
    QList<CopperArea> m_areas;
    QList<ComponentLibrary::ComponentInstance> m_instances;

    // Connection ends on the layer, by object id; a VIA end that names a link is counted by the link id.
    QHash<QString, TraceEnds> m_traceEnds;
    QHash<QString, int> m_padEnds;
    QHash<QString, int> m_componentPadEnds;
    QHash<QString, int> m_areaEnds;
    QHash<QString, int> m_viaEnds;
    QHash<QString, int> m_linkEnds;
    // The connected sets that depend on the connections alone, kept in step with the counts.
    QSet<QString> m_connectedTraces;
    QSet<QString> m_connectedPads;
    QSet<QString> m_connectedFootprintPads;
    QSet<QString> m_connectedAreaEnds;
    std::vector<TraceMark> m_traceMarks; // per trace of m_traces
    // The VIAs of m_vias: the link id of each VIA by its id (empty without link), and the ids of each link's VIAs.
    bool m_viaSetsValid = false;
    QHash<QString, QStringList> m_viaLinksById;
    QHash<QString, QStringList> m_viaIdsByLink;
    // The footprint pad ids of the placed components on the layer, in order.
    QStringList m_footprintPadIds;

    ElectricalLayerMarkers m_markers;
};
