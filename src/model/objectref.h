#pragma once

#include "objectkind.h"

#include <QHashFunctions>
#include <QString>

#include <compare>

// One object of the project named by value: its kind, the layer that holds it (empty for a VIA link or a
// pattern, which belong to no layer) and its id. Never a pointer or an index, so that it stays true across
// changes of the lists. Ordered by kind, then layer id, then object id (exact text order).
struct ObjectRef {
    ObjectKind kind = ObjectKind::Trace;
    QString layerId;
    QString objectId;

    friend bool operator==(const ObjectRef &a, const ObjectRef &b) {
        return a.kind == b.kind && a.layerId == b.layerId && a.objectId == b.objectId;
    }
    friend std::strong_ordering operator<=>(const ObjectRef &a, const ObjectRef &b) {
        if (a.kind != b.kind)
            return a.kind <=> b.kind;
        if (const int c = a.layerId.compare(b.layerId); c != 0)
            return c <=> 0;
        return a.objectId.compare(b.objectId) <=> 0;
    }
};

inline size_t qHash(const ObjectRef &ref, size_t seed = 0) noexcept {
    return qHashMulti(seed, ref.kind, ref.layerId, ref.objectId);
}
