// Stands in for the placement controller's removal of the selected instance until component placement on the
// canvas arrives: the instance leaves the list and nothing is selected.

#include "placementcontroller.h"

namespace ComponentLibrary {

bool PlacementController::removeSelected() {
    if (!m_instances || m_selectedIndex < 0 || m_selectedIndex >= m_instances->size())
        return false;
    m_instances->removeAt(m_selectedIndex);
    m_selectedIndex = -1;
    return true;
}

} // namespace ComponentLibrary
