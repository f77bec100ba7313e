#pragma once

#include "listchange.h"

#include <QList>
#include <QRectF>

#include <algorithm>
#include <utility>
#include <vector>

namespace Electrical {

// What patchNearBoxes replaced, to put the boxes of the list before back.
struct NearBoxPatch {
    qsizetype head = 0;
    qsizetype addedSpan = 0;                           // boxes put in at `head`
    QList<QRectF> removedSpan;                         // the boxes they replaced
    std::vector<std::pair<qsizetype, QRectF>> changed; // boxes replaced in the head or the tail, as they were
};

// The boxes of the objects of a list before a change become those of the list after it (`change` is how the two
// lists differ): the boxes of the objects that stayed stay where they lie, only the changed objects' are made, by
// `boxOf`. A layer's lists are long and one edit changes a few of their objects: they are changed where they lie
// rather than copied whole.
template <typename T, typename BoxOf>
NearBoxPatch patchNearBoxes(QList<QRectF> &boxes, const QList<T> &after, const ListChange<T> &change, BoxOf boxOf) {
    NearBoxPatch patch;
    patch.head = change.head;
    const qsizetype removedSpan = boxes.size() - change.head - change.tail;
    patch.addedSpan = after.size() - change.head - change.tail;
    patch.removedSpan = boxes.mid(change.head, removedSpan);
    if (patch.addedSpan > removedSpan)
        boxes.insert(change.head + removedSpan, patch.addedSpan - removedSpan, QRectF());
    else if (patch.addedSpan < removedSpan)
        boxes.remove(change.head + patch.addedSpan, removedSpan - patch.addedSpan);
    QRectF *data = boxes.data();
    for (qsizetype i = change.head; i < change.head + patch.addedSpan; ++i)
        data[i] = boxOf(after.at(i));
    patch.changed.reserve(size_t(change.changedAt.size()));
    for (const qsizetype i : change.changedAt) {
        patch.changed.emplace_back(i, data[i]);
        data[i] = boxOf(after.at(i));
    }
    return patch;
}

// Puts back the boxes patchNearBoxes replaced: the boxes are again those of the list before.
inline void unpatchNearBoxes(QList<QRectF> &boxes, const NearBoxPatch &patch) {
    for (auto it = patch.changed.crbegin(); it != patch.changed.crend(); ++it)
        boxes[it->first] = it->second;
    const qsizetype removedSpan = patch.removedSpan.size();
    if (removedSpan > patch.addedSpan)
        boxes.insert(patch.head + patch.addedSpan, removedSpan - patch.addedSpan, QRectF());
    else if (removedSpan < patch.addedSpan)
        boxes.remove(patch.head + removedSpan, patch.addedSpan - removedSpan);
    std::copy(patch.removedSpan.cbegin(), patch.removedSpan.cend(), boxes.begin() + patch.head);
}

} // namespace Electrical
