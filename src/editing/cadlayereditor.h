#pragma once

#include "cadproject.h"
#include "editrecorder.h"
#include "hittesting.h"
#include "layersnapshot.h"
#include "layerspatialindex.h"
#include "objectkind.h"
#include "objectref.h"
#include "passageclearance.h"
#include "pcbdrawingtool.h"
#include "smdpadtool.h"
#include "snapshothistory.h"
#include "tracecorners.h"
#include "tracerouting.h"
#include "vertexpick.h"
#include "viafieldplan.h"
#include "viastackundo.h"

#include <QList>
#include <QMap>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSet>
#include <QString>

#include <optional>

// The editing controller of the one CAD layer that is active on the canvas. The canvas holds one editor for its
// whole life and hands it every click, drag, key and command that edits the traces, pads, VIAs and copper areas
// of the active layer. Results come back through return values and the texts it keeps (last error, last VIA).
//
// Every edit follows one order: cancel drafts and running drags where the operation requires it, record one
// undo step (a snapshot of the state before), build the new object lists on copies and store them back through
// the layer's setters. A refused edit leaves the layer untouched and records no step. The undo history belongs
// to the active layer (by its id): at most 100 steps, cleared when the layer, the project's layer or link list
// or the pattern list changes.
//
// It holds pointers into the open project (not owned) and runs on the GUI thread only. While a project layer
// list is held, the active layer must be one of its elements: a layer pointer that no longer points into that
// list (after the list was replaced or moved) is treated as no layer and never dereferenced.
class CADLayerEditor {
public:
    // Which slot of a drag is running, and where.
    struct ObjectMoveSlot {
        bool active = false;
        bool moved = false;
        std::optional<ObjectKind> objectKind; // a trace, pad, VIA or copper area while a move runs
        int objectIndex = -1;
        QPointF startPoint;
        LayerSnapshot start;
        // While a through VIA is dragged: the VIA lists of its layers as the last drag step (or the press) left them.
        QList<ViaStack::LayerVias> throughViaLists;
    };
    struct VertexDragSlot {
        bool active = false;
        bool moved = false;
        VertexPick target{-1, -1, 0.0};
        LayerSnapshot start;
    };

    static constexpr int kMaximumUndoSteps = 100;
    // The longest outline the editor draws or drags a vertex of: the outline check is quadratic in the worst case.
    static constexpr int kMaximumOutlineVertices = 4096;

    CADLayerEditor();
    ~CADLayerEditor();
    CADLayerEditor(const CADLayerEditor &) = delete;
    CADLayerEditor &operator=(const CADLayerEditor &) = delete;

    // Configuration.
    // Null when the canvas shows no CAD layer. Another layer (another pointer, or the same pointer now holding
    // another layer id) cancels pending work, resets the cursor and the tool and clears the history.
    void setActiveLayer(ProjectImage *layer);
    // The same layer found at another address after its list was detached, moved or appended to: the record
    // with the id the history belongs to. The pointer is taken and the history, drafts and drags stay; any
    // other layer is taken as setActiveLayer takes it.
    void rebindActiveLayer(ProjectImage *layer);
    // Either pointer different from the held one: both are taken and the history is cleared.
    void setProjectData(QList<ProjectImage> *layers, QList<ViaLinking::Link> *viaLinks);
    void setPatterns(QList<PatternTools::Pattern> *patterns);
    void setComponentInstances(QList<ComponentLibrary::ComponentInstance> *instances);
    void setThroughViaPlacement(bool enabled) { m_throughViaPlacement = enabled; }
    bool throughViaPlacement() const { return m_throughViaPlacement; }
    void setTool(int tool);
    int tool() const { return m_tool; }
    void setTraceRoutingMode(int mode) { m_routingMode = mode; }
    int traceRoutingMode() const { return m_routingMode; }
    // Millimetres, clamped to 0.001..1000; NaN stores 0.001.
    void setTraceWidth(double millimeters);
    double traceWidth() const { return m_traceWidth; }
    void setViaCopperDiameter(double millimeters);
    double viaCopperDiameter() const { return m_viaCopperDiameter; }
    void setViaDrillDiameter(double millimeters);
    double viaDrillDiameter() const { return m_viaDrillDiameter; }
    void setSmdPadToolSettings(const SmdPadToolSettings &settings);
    // The stored settings; with a pad tool the shape is the tool's.
    SmdPadToolSettings smdPadToolSettings() const;
    void rotatePendingPad();
    // Pad rotations given square to the board (the tool's and the pad dialog's) and as stored in the active layer:
    // they differ by the turn that levels the board on screen (none without levelling, when both are the same).
    double storedPadRotation(double boardDegrees) const;
    double boardPadRotation(double storedDegrees) const;

    QList<ProjectImage> *projectLayers() const { return m_projectLayers; }
    QList<ViaLinking::Link> *projectViaLinks() const { return m_projectViaLinks; }
    QList<PatternTools::Pattern> *projectPatterns() const { return m_projectPatterns; }
    QList<ComponentLibrary::ComponentInstance> *projectComponentInstances() const { return m_componentInstances; }

    // State for painting and input routing.
    ProjectImage *activeLayer() const { return m_activeLayer; }
    // The id of the layer the undo history (and the drags' start snapshots) belong to; empty without one.
    const QString &historyLayerId() const { return m_historyLayerId; }
    bool isEditableLayerActive() const;
    bool canUndo() const;
    bool canRedo() const;
    bool hasPendingOperation() const;
    bool isObjectMoveActive() const { return m_objectMove.active; }
    bool isTraceVertexDragActive() const { return m_traceVertexDrag.active; }
    bool isAreaVertexDragActive() const { return m_areaVertexDrag.active; }
    bool isRectangleDraftActive() const { return m_rectangleDraftActive; }
    VertexPick traceVertexDragTarget() const { return m_traceVertexDrag.target; }
    VertexPick areaVertexDragTarget() const { return m_areaVertexDrag.target; }
    const QList<QPoint> &traceDraftPoints() const { return m_traceDraft; }
    const QList<QPointF> &traceDraftExactPoints() const { return m_traceDraftExact; }
    const QList<QPoint> &areaDraftPoints() const { return m_areaDraft; }
    QRect rectangleDraftRect() const;
    QPoint cursorPoint() const { return m_cursor; }
    QPointF cursorExactPoint() const { return m_cursorExact; }
    QString draftedTraceId() const { return m_draftedTraceId; }
    int selectedTraceIndex() const;
    double selectedTraceWidth() const;
    // Millimetres to layer pixels at the active layer's scale; 10 pixels per millimetre when uncalibrated.
    double millimetersToPixels(double millimeters) const;
    double viaPreviewRadiusPixels() const;
    QString lastError() const { return m_lastError; }
    QString lastViaId() const { return m_lastViaId; }
    bool lastViaPickedExisting() const { return m_lastViaPickedExisting; }

    // The spatial index of the active layer's objects, shared with the canvas's picks; it follows every change
    // of the layer by itself.
    LayerSpatialIndex &spatialIndex() const { return m_spatialIndex; }

    // What the commits since the last record changed (on the active layer, on the other layers an edit of a
    // through VIA carries along, in the VIA links, placed components and patterns), as the record of one edit
    // on the layer (the active one; the canvas takes it when it reports the commit). Changes made to the project
    // by others in between are in it too, so that whoever follows the records misses nothing.
    EditRecord takeEditRecord(EditCause cause, const QString &layerId);
    // The project as it is now is where the next record starts (a project opened or replaced).
    void restartEditRecord();
    // How the last record was made: the lists read only where the editor wrote them, and those compared whole.
    EditRecorder::Counts lastEditRecordCounts() const { return m_editRecorder.lastCounts(); }

    // Undo.
    LayerSnapshot captureSnapshot() const;
    void restoreSnapshot(const LayerSnapshot &snapshot);
    void pushUndoSnapshot(const LayerSnapshot &snapshot);
    void recordUndoStep();
    bool undo();
    bool redo();
    qsizetype undoStepCount() const;
    qsizetype redoStepCount() const;
    // Steps recorded under one non-empty run key, one after the other, are one undo step: it keeps the state from
    // before the first and gains only what later ones touched first. An empty key records every step apart.
    void setUndoRunKey(const QString &key) { m_undoRunKey = key; }
    QString undoRunKey() const { return m_undoRunKey; }
    // Takes back a running drag and drops drafts; records nothing.
    void cancelPendingOperations();

    // The calls that take an ObjectRef name their object by reference: it is looked up in the active layer's list
    // when the call runs (at `at`, where the caller last saw it, while that still holds it, else by its id), so that
    // a call made after the list changed edits the object it names, and one whose object is gone, that names another
    // layer or another kind than the call edits, edits nothing. An object without an id is found only at `at`.

    // Drawing tools (layer pixels; tolerances in layer pixels).
    bool addTracePoint(const QPointF &point, double tolerance);
    bool finishTraceDraft();
    // Takes the trace up again at its last point with the trace tool (a trace with an id and two points or more).
    bool continueTrace(const ObjectRef &trace, int at = -1);
    QList<QPointF> tracePreviewSegment() const;
    QPointF snapToViaCenter(const QPointF &point, double tolerance) const;
    void updateCursor(const QPoint &mousePoint, double tolerance);
    void setCursorPoint(const QPointF &point);
    bool placeSmdPad(const QPoint &point);
    bool applyPadSettings(const ObjectRef &pad, const SmdPadToolSettings &settings, int at = -1);
    bool placeVia(const QPointF &point, double tolerance);
    bool beginRectangleArea(const QPoint &point);
    bool commitRectangleArea(const QPoint &point);
    bool addAreaPolygonPoint(const QPoint &point);
    bool commitCopperArea();

    // Corners of a trace, as one undo step.
    bool editSelectedTraceCorners(const ObjectRef &trace, const TraceCornerOptions &options, QString *error = nullptr,
                                  int at = -1);

    // Vertex drags: begin on press, a step per mouse move (always from the drag-start state), finish on release
    // (true when an undo step was recorded).
    bool beginTraceVertexDrag(const QPoint &point, double tolerance);
    bool dragTraceVertex(const QPoint &point);
    bool finishTraceVertexDrag();
    // A vertex of the preferred copper area (the selected one, when it is still there) wins over the others nearby.
    bool beginAreaVertexDrag(const QPoint &point, double tolerance, const std::optional<ObjectRef> &preferredArea = {},
                             int at = -1);
    bool dragAreaVertex(const QPoint &point);
    bool finishAreaVertexDrag();

    // Moving one object with tool 12 (a trace, pad, VIA or copper area; other kinds are refused). A VIA of a
    // through VIA takes its contacts on every layer along. Every step starts again from the state at the press;
    // the release records one undo step when the object moved (false otherwise, or with the reason in lastError
    // when a through VIA's new place is refused, in which case the move is taken back on every layer).
    bool beginObjectMove(const ObjectRef &object, const QPointF &startPoint, int at = -1);
    bool dragObject(const QPointF &point);
    bool finishObjectMove();

    // Deleting, pasting and duplicating, each one undo step. A VIA of a through VIA is deleted with its contacts
    // on the other layers, or not at all (the reason in lastError); a selection holding such VIAs is deleted whole
    // or not at all. Deleted pads and VIAs leave the VIA patterns that name them.
    bool deleteObject(const ObjectRef &object, int at = -1);
    bool deleteSelection(const QSet<QString> &traceIds, const QSet<QString> &padIds, const QSet<QString> &viaIds,
                         const QSet<QString> &areaIds);
    // Objects that already carry their new ids and positions; the whole paste is refused (nothing inserted) for
    // an empty or clashing id, a through-VIA contact, or copper areas on a layer that is not a copper layer (the
    // reason in lastError).
    bool insertPastedObjects(const QList<CADTrace> &traces, const QList<CADPad> &pads, const QList<CADVia> &vias,
                             const QList<CopperArea> &areas);
    // A copy with a new id, 12 pixels right and down, appended to the pads; the index of the copy, -1 when refused.
    int duplicatePad(const ObjectRef &pad, int at = -1);
    // Moves the pad to another unlocked CAD layer of the project (position, rotation and size carried over
    // through the synchronization or the millimetres of both layers) as one undo step that covers both layers.
    bool movePadToLayer(const ObjectRef &pad, const QString &destinationLayerId, QString *error = nullptr, int at = -1);

    // Property edits of one object, each one undo step; a refused edit changes nothing.
    // Width clamped to 0.001..1000 mm (NaN 0.001); a step is recorded even for the same width.
    bool editTraceWidth(const ObjectRef &trace, double millimeters, int at = -1);
    // Copper and drill diameters of a VIA (a drill not above 0 keeps the current one). A through VIA goes through
    // the stack edit; a linked VIA takes its drill to the VIAs of its link on the other layers and to the link.
    // Nothing to change: true without a step.
    bool editVia(const ObjectRef &via, double copperMillimeters, double drillMillimeters, QString *error = nullptr,
                 int at = -1);
    // Degrees wrapped into [0, 360); NaN and infinities are refused.
    bool setPadRotation(const ObjectRef &pad, double degrees, int at = -1);
    // The trimmed function label and the comment as given; false, without a step, when both are unchanged.
    bool setObjectAnnotation(const ObjectRef &object, const QString &function, const QString &comment, int at = -1);
    // The status text as given; false, without a step, when unchanged.
    bool setObjectStatus(const ObjectRef &object, const QString &status, int at = -1);
    // The comment as given; false when unchanged. Consecutive comment edits of one object with no other step in
    // between share one undo step, so that typing a comment is undone as a whole.
    bool setObjectComment(const ObjectRef &object, const QString &comment, int at = -1);
    // Explicit copper rules of a copper area: the area and the areas its overrides name take part in the contact
    // rules, the layer's areas are refilled on a copy and stored as one undo step. message receives the area's fill
    // issues after the refill (preceded by the refill's own message).
    bool applyCopperAreaRules(const ObjectRef &area, double clearanceMillimeters, const QString &netName,
                              bool autoRefill, const QMap<QString, ContactMode> &overrides, QString *message = nullptr,
                              int at = -1);
    // Pattern upkeep after a pad or VIA was deleted: a pattern of that source type whose source it was goes; a
    // pattern that generated it forgets it and raises its revision by 1.
    void removeObjectFromPatterns(PatternTools::PatternSourceType sourceType, const QString &layerId,
                                  const QString &objectId);

    // Whole results of the Board Outline, copper void and silkscreen editors, each one undo step or nothing.
    bool commitBoardOutline(const QList<CADTrace> &traces, const QList<MechanicalHole> &holes);
    bool commitCopperVoid(const QList<CopperArea> &voids, QString *error = nullptr);
    bool commitSilkscreen(const QList<CADTrace> &traces);

    // Multi-layer VIA transactions. Each success is one undo step of the active layer whose step also holds the
    // VIA lists of the other touched layers and the touched links; a refusal changes nothing.
    // The passage check of a through-VIA change against the copper of its passage layers; sets the last error.
    bool validateThroughViaEdit(const ViaStack::ThroughViaChange &change, const ProjectImage *workingLayer = nullptr);
    // Applies the after state of a handled change without error after the passage check; false with the last
    // error set on a refusal. The VIA the change names becomes the last VIA.
    bool applyThroughViaChange(const ViaStack::ThroughViaChange &change);
    // The VIA of the active layer belongs to a through VIA.
    bool isThroughViaMember(const ObjectRef &via, int at = -1) const;
    // The VIA of the active layer belongs to a VIA link or a through VIA of the project.
    bool isLinkedVia(const ObjectRef &via, int at = -1) const;
    bool editThroughViaStack(const ObjectRef &via, const ThroughViaStack &stack, double drillMillimeters,
                             QString *error = nullptr, int at = -1);
    bool applyViaFieldPlan(const ViaField::Plan &plan, QString *error = nullptr);
    bool applyViaPatternTransaction(const QList<CADVia> &vias, const PatternTools::Pattern &pattern,
                                    QString *error = nullptr);

    // Writes that followed the newest undo step as part of the same edit (Bottom VIAs and links made for the
    // VIAs it placed): their VIA lists of other layers and their links, with the values from before the edit, join
    // that step, so that one undo takes them back too. Keys the step already holds keep their older value; the
    // active layer is left to the step's own snapshot. False when there is no step of the active layer.
    bool extendLastUndoStep(const ViaStack::UndoState &before);

private:
    bool activeLayerHasType(const char *type) const;
    bool activeLayerIsReachable() const;
    bool historyBelongsToActiveLayer() const;
    void clearHistory();
    void resetDrags();
    bool undoOrRedo(SnapshotHistory &from, SnapshotHistory &to, bool undoing);
    bool joinsUndoRun() const;
    void joinLastUndoStep(const LayerSnapshot &snapshot);
    bool refuseTransaction(QString *error, const QString &text);
    EditRecorder::Sources editSources() const;
    // Tells the edit record and the undo history where a list of the active layer is about to be written (`removed`
    // records from `at` on replaced by `inserted` new ones in `after`), so that the record reads only there and the
    // next undo step takes over the rest. Called right before the list is stored; a write not told of is compared
    // whole.
    template <typename T>
    void noteWrite(const QList<T> &before, const QList<T> &after, const QList<ListDerivation::Splice> &splices) {
        if (activeLayerIsReachable()) {
            m_editRecorder.noteWrite(m_activeLayer->id(), before, after, splices);
            m_undo.noteWrite(before, after, splices);
        }
    }
    // The same for one record changed in place, for records appended with ids no other record holds, and for
    // records taken out (at their places in `before`, in order).
    template <typename T> void noteChangedAt(const QList<T> &before, const QList<T> &after, qsizetype at) {
        noteWrite(before, after, {{at, 1, 1, ListDerivation::Ids::Kept}});
    }
    template <typename T> void noteAppended(const QList<T> &before, const QList<T> &after) {
        noteWrite(before, after, {{before.size(), 0, after.size() - before.size(), ListDerivation::Ids::Fresh}});
    }
    template <typename T>
    void noteRemovedAt(const QList<T> &before, const QList<T> &after, const QList<qsizetype> &places) {
        QList<ListDerivation::Splice> splices;
        for (qsizetype k = places.size() - 1; k >= 0; --k)
            splices.append({places.at(k), 1, 0, ListDerivation::Ids::Kept});
        noteWrite(before, after, splices);
    }
    QRect padRectangle(const QPoint &centre, const SmdPadToolSettings &settings) const;
    // Where the object is in the active layer's list now; -1 when it is gone, names another layer or no layer is
    // reachable.
    int indexOfObject(const ObjectRef &object, int at) const;
    // The same for a call that edits one kind: -1 for a reference of another kind too.
    int indexOfObject(ObjectKind kind, const ObjectRef &object, int at) const;
    bool isThroughViaMemberAt(int viaIndex) const;
    // Whether the project holds what the running through-VIA drag left: the press state but for the VIA lists of
    // the through VIA's layers, which are those its last step wrote, and its link, whose board centre alone moved.
    bool holdsThroughViaDragState() const;
    bool applyThroughViaDeletion(const ViaStack::ThroughViaChange &change);
    // Writes the after state of a change into the project, telling the edit record what the change says it wrote.
    void writeThroughViaChange(const ViaStack::ThroughViaChange &change);
    // Writes the state into the project, telling the edit record where the links were written.
    void writeThroughViaState(const ViaStack::UndoState &state, bool linksAppended = false);
    bool collectThroughViaDeletions(const QList<CADVia> &vias, const QSet<QString> &viaIds,
                                    std::optional<ViaStack::UndoState> *before,
                                    std::optional<ViaStack::UndoState> *after);
    void removeDeletedViasFromPatterns(const ViaStack::UndoState &before, const ViaStack::UndoState &after);
    template <typename Edit> bool editObjectText(const ObjectRef &object, int at, Edit edit);

    ProjectImage *m_activeLayer = nullptr;
    QList<ProjectImage> *m_projectLayers = nullptr;
    QList<ViaLinking::Link> *m_projectViaLinks = nullptr;
    QList<ComponentLibrary::ComponentInstance> *m_componentInstances = nullptr;
    bool m_throughViaPlacement = false;
    QString m_lastError;
    QString m_lastViaId;
    bool m_lastViaPickedExisting = false;
    QList<PatternTools::Pattern> *m_projectPatterns = nullptr;
    int m_tool = PCBDrawingToolNone;
    double m_traceWidth = 0.25;
    int m_routingMode = TraceRoutingFree;
    double m_viaCopperDiameter = 0.8;
    double m_viaDrillDiameter = 0.4;
    SmdPadToolSettings m_smdPadSettings;
    QList<QPoint> m_traceDraft;
    QList<QPointF> m_traceDraftExact;
    QString m_draftedTraceId;
    bool m_draftUndoRecorded = false;
    QPoint m_cursor{-1, -1};
    QPointF m_cursorExact{-1.0, -1.0};
    QPoint m_rectangleCorner1;
    QPoint m_rectangleCorner2;
    bool m_rectangleDraftActive = false;
    QList<QPoint> m_areaDraft;
    ObjectMoveSlot m_objectMove;
    VertexDragSlot m_traceVertexDrag;
    VertexDragSlot m_areaVertexDrag;
    SnapshotHistory m_undo;
    SnapshotHistory m_redo;
    // The id of the layer the history (and the drags' start snapshots) belong to.
    QString m_historyLayerId;
    // The object whose comment the newest undo step recorded; further comment edits of it join that step.
    QString m_commentStepObject;
    // The run key steps are recorded under now, and the one the newest step was recorded under.
    QString m_undoRunKey;
    QString m_lastStepRunKey;
    mutable LayerSpatialIndex m_spatialIndex;
    EditRecorder m_editRecorder;
    // The boxes of the passage layers' traces and VIAs that the last passage checks made, used again while those
    // layers hold the same lists.
    ViaStack::PassageBoxes m_passageBoxes;
};
