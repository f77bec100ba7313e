#pragma once

#include "componentrecords.h"

#include <QList>
#include <QPointF>
#include <QString>

namespace ComponentLibrary {

// The placement of one component instance on the canvas and the selected placed component. This form holds
// the project's instance list, the selection and an idle placement; starting, moving and committing a
// placement arrive with component placement on the canvas.
class PlacementController {
public:
    void setInstances(QList<ComponentInstance> *instances);
    QList<ComponentInstance> *instances() const { return m_instances; }

    bool isActive() const { return m_active; }
    bool isEditing() const { return m_active && m_editIndex >= 0; }
    bool isFollowingCursor() const { return m_active && m_following; }
    bool isAwaitingAccept() const { return m_active && !m_following; }
    // The instance being placed or edited; null while idle.
    const ComponentInstance *draft() const { return m_active ? &m_draft : nullptr; }
    int editIndex() const { return m_editIndex; }

    // Drops the draft and ends the placement.
    void cancel();
    // Degrees, normalised into [0, 360); only while active.
    void setRotation(double degrees);

    int selectedIndex() const { return m_selectedIndex; }
    // -1 or an index outside the list selects none.
    void setSelectedIndex(int index);

    // The topmost placed instance of the layer whose footprint body contains the point (millimetres) within
    // the tolerance, skipping the instance being edited; -1 when none.
    int instanceAt(const QString &layerId, const QPointF &pointMillimeters, double toleranceMillimeters) const;

    // Canvas input: removes the selected placed instance from the project's list; false when none is selected.
    bool removeSelected();

private:
    QList<ComponentInstance> *m_instances = nullptr;
    ComponentInstance m_draft;
    bool m_active = false;
    bool m_following = false;
    int m_editIndex = -1;
    int m_selectedIndex = -1;
};

} // namespace ComponentLibrary
