#pragma once

#include "componentrecords.h"

#include <QList>
#include <QPointF>
#include <QString>

namespace ComponentLibrary {

// The placement of one new component or footprint on a CAD layer, or the edit of one already placed, and the
// selected placed component. The controller owns the draft instance the canvas draws while the user moves,
// turns and mirrors it, validates it and writes it into the project's instance list when it is confirmed. It
// draws nothing and handles no input: the canvas drives it. GUI thread only.
//
// The edited and the selected instance are held by their ids (with the index they had as a hint), not by list
// positions: an instance inserted or removed elsewhere in the list while an edit runs never makes a commit
// overwrite another instance.
class PlacementController {
public:
    // `storage` is the project's instance list (not owned, may be null). Whoever replaces the project's contents
    // constructs a new controller over the list.
    explicit PlacementController(QList<ComponentInstance> *storage = nullptr);

    QList<ComponentInstance> *instances() const { return m_storage; }

    bool isActive() const { return m_active; }
    // Active and editing a placed instance.
    bool isEditing() const { return m_active && m_editing; }
    // Active and the draft follows the pointer.
    bool isFollowingCursor() const { return m_active && m_following; }
    // Active and the draft's position is set: it waits for confirmation.
    bool isPositionSet() const { return m_active && !m_following; }
    // The instance being placed or edited; null while idle.
    const ComponentInstance *draft() const { return m_active ? &m_draft : nullptr; }
    // The list index of the instance being edited; -1 when a new instance is placed, when idle, or when the
    // edited instance has left the list.
    int editIndex() const;
    // The list index of the selected placed instance; -1 for none.
    int selectedIndex() const;

    // Starts placing a new component at the position (layer millimetres); a BOTTOM draft is mirrored. False with
    // the problems in the error text when there is no list or the definition or the new instance is invalid.
    bool begin(const DefinitionSnapshot &snapshot, const QString &layerId, BoardSide side,
               const QString &referenceDesignator, const QPointF &positionMillimeters, QString *error = nullptr);
    // begin with the reference "REF**" for a bare footprint.
    bool beginFootprint(const DefinitionSnapshot &snapshot, const QString &layerId, BoardSide side,
                        const QPointF &positionMillimeters, QString *error = nullptr);
    // Copies the placed instance into the draft and selects it.
    bool beginEditAtIndex(int index, bool followCursor, QString *error = nullptr);

    // Each does nothing unless a placement is active. Non-finite values are ignored.
    void setPosition(const QPointF &positionMillimeters);
    // Normalised into [0, 360).
    void setRotation(double degrees);
    void toggleMirror();
    void followCursor();
    void holdPosition();

    // Stores the new or edited instance and ends the placement; refuses while the draft follows the cursor.
    bool commit(QString *error = nullptr);
    // Drops the draft and ends the placement; the selection stays.
    void cancel();
    // Removes the selected instance while no placement is active; the others keep their order.
    bool removeSelected();

    // -1, or an index outside the list, selects none.
    void setSelectedIndex(int index);

    // The highest index of an instance on the layer (exact id) that contains the point in the picking sense,
    // skipping the instance being edited; -1 for none. A negative tolerance counts as 0.
    int instanceAt(const QString &layerId, const QPointF &pointMillimeters, double toleranceMillimeters) const;
    // Active and the draft contains the point with its whole body.
    bool draftContains(const QPointF &pointMillimeters, double toleranceMillimeters) const;
    // The footprint of the instance contains the point (layer millimetres): a pad, or the body grown by the
    // tolerance. Without the whole-body flag only a band of twice the tolerance along the body outline counts
    // of the body, so that a large body picks its instance only near its edge or through its pads.
    static bool footprintContainsPoint(const ComponentInstance &instance, const QPointF &pointMillimeters,
                                       double toleranceMillimeters, bool wholeBody);

private:
    int resolve(const QString &id, int hint) const;

    QList<ComponentInstance> *m_storage = nullptr;
    ComponentInstance m_draft;
    bool m_active = false;
    bool m_following = false;
    bool m_editing = false;
    QString m_editId;
    int m_editHint = -1;
    bool m_selected = false;
    QString m_selectedId;
    int m_selectedHint = -1;
};

} // namespace ComponentLibrary
