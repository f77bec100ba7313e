/*
 * Queries a record's three object lists and folds a later record into an earlier one. Merging
 * restates the objects relative to the state before the first record, then sorts the lists and
 * drops duplicates so that they stay in ObjectRef order.
 */
#include "editrecord.h"

#include <QSet>

#include <algorithm>

namespace {

bool hasKind(const QList<ObjectRef> &refs, ObjectKind kind) {
    return std::any_of(refs.cbegin(), refs.cend(), [kind](const ObjectRef &ref) { return ref.kind == kind; });
}

void sortUnique(QList<ObjectRef> &refs) {
    // std::unique drops only neighbouring equals, so the sort must come first.
    std::sort(refs.begin(), refs.end());
    refs.erase(std::unique(refs.begin(), refs.end()), refs.end());
}

} // namespace

bool EditRecord::touches(ObjectKind kind) const {
    return hasKind(added, kind) || hasKind(removed, kind) || hasKind(changed, kind);
}

QStringList EditRecord::layerIds() const {
    QStringList ids;
    for (const QList<ObjectRef> *refs : {&added, &removed, &changed}) {
        for (const ObjectRef &ref : *refs) {
            if (!ref.layerId.isEmpty())
                ids.append(ref.layerId);
        }
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

QString EditRecord::onlyAdded(ObjectKind kind) const {
    QString found;
    for (const ObjectRef &ref : added) {
        if (ref.kind != kind || ref.layerId != layerId)
            continue;
        // A second match gives an empty result, the same as no match.
        if (!found.isEmpty())
            return QString();
        found = ref.objectId;
    }
    return found;
}

void EditRecord::append(const EditRecord &later) {
    layersChanged = layersChanged || later.layersChanged;
    // A mere layer switch gives way to the later cause; any other earlier cause stays.
    if (cause == EditCause::LayerSwitch)
        cause = later.cause;
    if (layerId.isEmpty())
        layerId = later.layerId;
    // Copies, since the loops below edit both lists while still testing the earlier contents.
    const QSet<ObjectRef> wasAdded(added.cbegin(), added.cend());
    const QSet<ObjectRef> wasRemoved(removed.cbegin(), removed.cend());
    for (const ObjectRef &ref : later.added) {
        // Removed earlier and back now: a change of the object, or none at all, which the lists cannot tell apart.
        if (wasRemoved.contains(ref)) {
            removed.removeOne(ref);
            changed.append(ref);
        } else {
            added.append(ref);
        }
    }
    for (const ObjectRef &ref : later.removed) {
        if (wasAdded.contains(ref)) {
            added.removeOne(ref);
        } else {
            // An object changed earlier and removed now counts only as removed.
            changed.removeOne(ref);
            removed.append(ref);
        }
    }
    for (const ObjectRef &ref : later.changed) {
        // An object added earlier is still new to the merged record, so its later change is
        // dropped.
        if (!wasAdded.contains(ref))
            changed.append(ref);
    }
    sortUnique(added);
    sortUnique(removed);
    sortUnique(changed);
}
