/*
 * Runs the placing and editing of component instances and finds which instance lies under a point.
 * begin, beginFootprint or beginEditAtIndex fill a draft, the setters change that draft, and
 * commit writes it into the list given to the constructor. A draft that follows the cursor cannot
 * be committed, so holdPosition has to come first. The selected and the edited instance are
 * remembered by id with an index as a hint, because the list may change between calls. Hit tests
 * carry the point into the footprint's frame and compare it with body and pads.
 */
#include "placementcontroller.h"

#include "componentvalidation.h"
#include "objectidentity.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ComponentLibrary {

namespace {

bool fail(QString *error, const QString &message) {
    if (error)
        *error = message;
    return false;
}

// A point of the layer in the footprint's own frame: the inverse of the placement mapping (translation,
// rotation, then side and mirror).
QPointF toFootprintFrame(const ComponentInstance &instance, const QPointF &point) {
    const QPointF d = point - instance.position_mm;
    const double angle = instance.rotation_degrees * std::numbers::pi / 180.0;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // Turns the offset back by the rotation: an instance at (10, 5) rotated 90 degrees and the
    // point (10, 7) give d = (0, 2) and, before any flip, the footprint point (2, 0).
    double x = d.x() * c + d.y() * s;
    double y = -d.x() * s + d.y() * c;
    if (instance.board_side == BoardSide::BOTTOM) {
        if (!instance.mirrored)
            y = -y;
    } else if (instance.mirrored) {
        x = -x;
    }
    return QPointF(x, y);
}

// Expects the point in the footprint's frame and turns it into the pad's own axes. The tolerance
// is added to each half size, so a pad 2 x 1 with tolerance 0.1 is tested with 1.1 and 0.6.
bool padContains(const FootprintPad &pad, const QPointF &local, double tolerance) {
    const QPointF d = local - pad.center_mm;
    const double angle = pad.rotation_degrees * std::numbers::pi / 180.0;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double u = d.x() * c + d.y() * s;
    const double v = -d.x() * s + d.y() * c;
    const double a = pad.size_mm.width() / 2.0 + tolerance;
    const double b = pad.size_mm.height() / 2.0 + tolerance;
    switch (pad.shape) {
    case PadShape::ROUND:
        // A round pad with unequal sizes counts as a circle of the larger one.
        return std::hypot(u, v) <= std::max(a, b);
    case PadShape::OVAL:
        return a > 0.0 && b > 0.0 && (u / a) * (u / a) + (v / b) * (v / b) <= 1.0;
    case PadShape::RECTANGLE:
    // Rounded corners are not cut off: a point in the corner of the enclosing rectangle is a hit.
    case PadShape::ROUNDED_RECTANGLE:
        break;
    }
    return std::abs(u) <= a && std::abs(v) <= b;
}

} // namespace

PlacementController::PlacementController(QList<ComponentInstance> *storage) : m_storage(storage) {}

// The hint saves the search while it still points at the same id. After an earlier entry is
// removed, an instance known at 3 sits at 2: the id test at 3 fails and the scan finds it. Should
// two entries share an id, a matching hint wins, else the lowest index.
int PlacementController::resolve(const QString &id, int hint) const {
    if (!m_storage)
        return -1;
    if (hint >= 0 && hint < m_storage->size() && m_storage->at(hint).id == id)
        return hint;
    for (int i = 0; i < m_storage->size(); ++i) {
        if (m_storage->at(i).id == id)
            return i;
    }
    return -1;
}

// Gives -1 when idle, for a new placement, and when the edited instance has left the list.
int PlacementController::editIndex() const {
    return m_active && m_editing ? resolve(m_editId, m_editHint) : -1;
}

int PlacementController::selectedIndex() const {
    return m_selected ? resolve(m_selectedId, m_selectedHint) : -1;
}

bool PlacementController::begin(const DefinitionSnapshot &snapshot, const QString &layerId, BoardSide side,
                                const QString &referenceDesignator, const QPointF &positionMillimeters,
                                QString *error) {
    if (error)
        error->clear();
    if (!m_storage)
        return fail(error, QStringLiteral("Component project storage is unavailable."));
    const QStringList definitionProblems = validateDefinitionSnapshot(snapshot);
    if (!definitionProblems.isEmpty())
        return fail(error,
                    QStringLiteral("Invalid component definition: ") + definitionProblems.join(QLatin1Char(' ')));
    ComponentInstance instance;
    instance.id = makeUuidText();
    instance.reference_designator = referenceDesignator.trimmed();
    instance.layer_id = layerId.trimmed();
    instance.board_side = side;
    instance.mirrored = side == BoardSide::BOTTOM;
    instance.position_mm = positionMillimeters;
    instance.rotation_degrees = 0.0;
    instance.status = QStringLiteral("Manual");
    instance.definition_snapshot = snapshot;
    const QStringList problems = validateComponentInstance(instance);
    if (!problems.isEmpty())
        return fail(error, QStringLiteral("Cannot start component placement: ") + problems.join(QLatin1Char(' ')));
    // No member has changed up to here, so a refused start leaves a running placement and the
    // selection as they were. From here on an older draft is replaced without being stored.
    m_draft = instance;
    m_active = true;
    m_following = true;
    m_editing = false;
    m_editId.clear();
    m_editHint = -1;
    setSelectedIndex(-1);
    return true;
}

bool PlacementController::beginFootprint(const DefinitionSnapshot &snapshot, const QString &layerId, BoardSide side,
                                         const QPointF &positionMillimeters, QString *error) {
    if (!begin(snapshot, layerId, side, QStringLiteral("REF**"), positionMillimeters, error))
        return false;
    m_draft.placement_content = PlacementContent::FOOTPRINT_ONLY;
    m_draft.value = snapshot.footprint.display_name;
    m_draft.marking.clear();
    return true;
}

bool PlacementController::beginEditAtIndex(int index, bool followCursor, QString *error) {
    if (error)
        error->clear();
    if (!m_storage || index < 0 || index >= m_storage->size())
        return fail(error, QStringLiteral("Selected component does not exist."));
    // The draft is a copy with the same id, so cancel leaves the stored instance untouched, and
    // commit can find it again by that id.
    m_draft = m_storage->at(index);
    m_active = true;
    m_following = followCursor;
    m_editing = true;
    m_editId = m_draft.id;
    m_editHint = index;
    setSelectedIndex(index);
    return true;
}

void PlacementController::setPosition(const QPointF &positionMillimeters) {
    if (m_active && std::isfinite(positionMillimeters.x()) && std::isfinite(positionMillimeters.y()))
        m_draft.position_mm = positionMillimeters;
}

void PlacementController::setRotation(double degrees) {
    if (m_active && std::isfinite(degrees))
        m_draft.rotation_degrees = normalizeDegrees360(degrees);
}

void PlacementController::toggleMirror() {
    if (m_active)
        m_draft.mirrored = !m_draft.mirrored;
}

void PlacementController::followCursor() {
    if (m_active)
        m_following = true;
}

void PlacementController::holdPosition() {
    if (m_active)
        m_following = false;
}

// A refused commit keeps an active draft as it is, so the caller can correct it and try again or
// call cancel.
bool PlacementController::commit(QString *error) {
    if (error)
        error->clear();
    if (!m_storage || !m_active || m_following)
        return fail(error, QStringLiteral("Fix the component position on the CAD layer first."));
    const QStringList problems = validateComponentInstance(m_draft);
    if (!problems.isEmpty())
        return fail(error, QStringLiteral("Invalid placed component: ") + problems.join(QLatin1Char(' ')));
    int stored = -1;
    if (!m_editing) {
        m_storage->append(m_draft);
        stored = int(m_storage->size()) - 1;
    } else {
        // The edited instance is found by its id: another instance added or removed meanwhile is never
        // overwritten.
        stored = resolve(m_editId, m_editHint);
        if (stored < 0)
            return fail(error, QStringLiteral("The edited component was removed before confirmation."));
        (*m_storage)[stored] = m_draft;
    }
    setSelectedIndex(stored);
    m_active = false;
    m_following = false;
    m_editing = false;
    m_editId.clear();
    m_editHint = -1;
    return true;
}

// The selection is left alone: after a cancelled edit the instance is still selected, while begin
// had already cleared the selection for a new placement.
void PlacementController::cancel() {
    m_draft = ComponentInstance();
    m_active = false;
    m_following = false;
    m_editing = false;
    m_editId.clear();
    m_editHint = -1;
}

bool PlacementController::removeSelected() {
    // Removal waits until no placement is active, so it cannot take away the instance being
    // edited.
    const int index = selectedIndex();
    if (!m_storage || m_active || index < 0)
        return false;
    m_storage->removeAt(index);
    setSelectedIndex(-1);
    return true;
}

void PlacementController::setSelectedIndex(int index) {
    if (m_storage && index >= 0 && index < m_storage->size()) {
        m_selected = true;
        m_selectedId = m_storage->at(index).id;
        m_selectedHint = index;
    } else {
        m_selected = false;
        m_selectedId.clear();
        m_selectedHint = -1;
    }
}

int PlacementController::instanceAt(const QString &layerId, const QPointF &pointMillimeters,
                                    double toleranceMillimeters) const {
    if (!m_storage)
        return -1;
    const double tolerance = std::max(0.0, toleranceMillimeters);
    const int edited = editIndex();
    // Runs from the end, so of overlapping instances the one latest in the list wins. The edited
    // one is skipped because its stored copy may be out of step with the draft.
    for (int i = int(m_storage->size()) - 1; i >= 0; --i) {
        if (i == edited)
            continue;
        const ComponentInstance &instance = m_storage->at(i);
        if (instance.layer_id == layerId && footprintContainsPoint(instance, pointMillimeters, tolerance, false))
            return i;
    }
    return -1;
}

bool PlacementController::draftContains(const QPointF &pointMillimeters, double toleranceMillimeters) const {
    return m_active && footprintContainsPoint(m_draft, pointMillimeters, std::max(0.0, toleranceMillimeters), true);
}

bool PlacementController::footprintContainsPoint(const ComponentInstance &instance, const QPointF &pointMillimeters,
                                                 double toleranceMillimeters, bool wholeBody) {
    const double t = std::max(0.0, toleranceMillimeters);
    const QPointF local = toFootprintFrame(instance, pointMillimeters);
    const FootprintDefinition &footprint = instance.definition_snapshot.footprint;
    const double halfWidth = footprint.body_size_mm.width() / 2.0;
    const double halfHeight = footprint.body_size_mm.height() / 2.0;
    const double lx = std::abs(local.x());
    const double ly = std::abs(local.y());
    if (lx <= halfWidth + t && ly <= halfHeight + t) {
        // Without wholeBody just a band of t on either side of the outline counts, so a click in
        // the middle of a large body can reach another instance there. With a 10 x 4 body and t =
        // 0.5, (4.6, 0) hits since 4.6 >= 4.5, while (3, 0) is left to the pads. draftContains
        // passes true, so the draft is hit anywhere on its body.
        if (wholeBody || lx >= halfWidth - t || ly >= halfHeight - t)
            return true;
    }
    for (const FootprintPad &pad : footprint.pads) {
        if (padContains(pad, local, t))
            return true;
    }
    return false;
}

} // namespace ComponentLibrary
