#pragma once

#include "cadobjects.h"
#include "vialink.h"

#include <QList>
#include <QPointF>
#include <QString>

#include <optional>

class CADProject;
class ProjectImage;

// A VIA found on a layer of the project: the layer and the VIA's index in its VIA list; (null, -1) when absent.
struct ViaOnLayer {
    const ProjectImage *layer = nullptr;
    int index = -1;
};
struct ViaOnLayerForEdit {
    ProjectImage *layer = nullptr;
    int index = -1;
};

// Only the first layer with the id is searched; the first VIA with the id on it is taken.
ViaOnLayer findViaOnLayer(const CADProject &project, const QString &layerId, const QString &viaId);
// The same from the project's writable layer list, so that the caller may replace the layer's VIA list.
ViaOnLayerForEdit findViaOnLayerForEdit(CADProject &project, const QString &layerId, const QString &viaId);
// The first VIA link of the project with that synchronization group id and id (both exact).
std::optional<ViaLinking::Link> findViaLink(const CADProject &project, const QString &synchronizationGroupId,
                                            const QString &linkId);
// The layer's trimmed synchronization reference layer id is not empty and names the layer itself or the
// layer it was processed from.
bool isMasterLayer(const ProjectImage &layer);

// The board centre of a point of a layer: millimetres from the layer's calibration control point in the
// synchronized (MASTER) frame, Y downwards, after the directional calibration. Empty when the layer has no
// usable scale or synchronization transform.
std::optional<QPointF> viaBoardCenterMillimeters(const ProjectImage &layer, const QPointF &layerPixel);

// One exact VIA alignment: pick the MASTER (source) VIA, pick the VIA of another CAD layer of the same
// synchronization group (target), move the target exactly onto the projection of the source, and record both
// as members of one VIA link. Every VIA the session changes is remembered, so the whole operation can be
// undone until it is accepted. Lives on the GUI thread with the project it edits.
class ViaAlignmentSession {
public:
    enum State : int {
        Idle = 0,
        SourceChosen = 1,
        TargetChosen = 2,
        Snapped = 3,
    };

    // The record of a VIA before the session changed it.
    struct MovedVia {
        QString layerId;
        QString viaId;
        CADVia via;
    };

    struct SnapResult {
        double offsetBeforeMillimeters = 0.0; // target offset measured before the target moved
        bool copperRingEnlarged = false;      // the target's radius grew to hold the drill
    };

    // Each operation that fails writes its message into `error`; a successful start, selectTarget, snap and
    // accept clear it.
    bool start(CADProject &project, const QString &layerId, const QString &viaId, QString *error = nullptr);
    bool selectTarget(CADProject &project, const QString &layerId, const QString &viaId, QString *error = nullptr);
    bool snap(CADProject &project, SnapResult *result = nullptr, QString *error = nullptr);
    bool accept(CADProject &project, QString *error = nullptr);
    // Puts the target back and re-indexes the links; other remembered VIAs stay as they are.
    void cancel(CADProject &project);
    // Puts the target back and forgets it; the source stays chosen.
    void clearTarget(CADProject &project);
    // Puts back every VIA the session changed and the link list as it stood after start, then resets.
    void restoreMovedVias(CADProject &project);
    // Distance in millimetres of the target VIA from the link's board centre; 0 without a target.
    double targetOffsetMillimeters(const CADProject &project) const;

    State state() const { return m_state; }
    bool isActive() const { return m_state != Idle; }
    bool hasTarget() const { return m_state == TargetChosen || m_state == Snapped; }
    bool isSnapped() const { return m_state == Snapped; }
    QString sourceLayerId() const { return m_sourceLayerId; }
    QString sourceViaId() const { return m_sourceViaId; }
    QString targetLayerId() const { return m_targetLayerId; }
    QString targetViaId() const { return m_targetViaId; }
    QString synchronizationGroupId() const { return m_synchronizationGroupId; }
    QString linkId() const { return m_linkId; }
    std::optional<QPointF> masterCenterMillimeters() const { return m_masterCenterMillimeters; }
    const QList<MovedVia> &movedVias() const { return m_movedVias; }

private:
    void reset();
    void restoreTargetVia(CADProject &project);
    void rememberOriginalVia(const QString &layerId, const CADVia &via);

    State m_state = Idle;
    QString m_sourceLayerId;
    QString m_sourceViaId;
    QString m_targetLayerId;
    QString m_targetViaId;
    QString m_synchronizationGroupId; // of the source layer, as stored
    QString m_linkId;                 // empty until a link is known or created
    std::optional<QPointF> m_masterCenterMillimeters;
    CADVia m_capturedTargetVia; // the target as it was when it was selected
    bool m_hasCapturedTargetVia = false;
    QList<MovedVia> m_movedVias; // at most one per (layer id, VIA id): the first copy wins
    QList<ViaLinking::Link> m_linksAtStart;
};
