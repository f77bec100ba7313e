#pragma once

#include "electricalconnection.h"

#include <QList>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace Electrical {

// Where the id-ordered `added` records go in among the records of the id-ordered list, one after the other: the
// place of the first record whose id is not less than theirs (a record of the same id that leaves is passed over).
inline qsizetype insertionPlace(const QList<ElectricalConnection> &list, const ElectricalConnection &added) {
    return qsizetype(std::lower_bound(list.cbegin(), list.cend(), added,
                                      [](const ElectricalConnection &x, const ElectricalConnection &y) {
                                          return x.id < y.id;
                                      }) -
                     list.cbegin());
}

// Where a record that stays moves from `at` (its place before the change) once spliceSorted made the change: the
// gone records before it less, the added ones placed before it more. `gone` and `placed` ascending.
inline qsizetype placeAfterSplice(qsizetype at, const std::vector<qsizetype> &gone,
                                  const std::vector<qsizetype> &placed) {
    const auto goneBefore = std::lower_bound(gone.cbegin(), gone.cend(), at) - gone.cbegin();
    const auto addedBefore = std::upper_bound(placed.cbegin(), placed.cend(), at) - placed.cbegin();
    return at - qsizetype(goneBefore) + qsizetype(addedBefore);
}

// Takes the records at the ascending positions `gone` out of the id-ordered list and puts the id-ordered `added`
// in (their ids are not among those that stay), keeping the id order. The list must be held here alone.
//
// One pass: every record that stays moves at most once, straight to its place. The records before the first
// change do not move, those between the first and the last change move by runs, and those after the last
// change move once by the difference in size (not at all when as many records come in as go out). A record
// is eleven strings, which Qt relocates as plain bytes: none is copied, and only the added ones are compared.
//
// `at` is where each added record goes in among the records before the change, as insertionPlace gives it.
inline void spliceSorted(QList<ElectricalConnection> &list, const std::vector<qsizetype> &gone,
                         QList<ElectricalConnection> &added, const std::vector<qsizetype> &at) {
    using Record = ElectricalConnection;
    // Moved by memmove: every member is a relocatable Qt value or an enum (a new member must be one too).
    static_assert(QTypeInfo<QString>::isRelocatable && QTypeInfo<QStringList>::isRelocatable &&
                  sizeof(Record) ==
                      4 * sizeof(QString) + 2 * sizeof(ObjectRef) + sizeof(QStringList) + alignof(Record));
    if (gone.empty() && added.isEmpty())
        return;
    const qsizetype size = list.size();
    const qsizetype goneCount = qsizetype(gone.size());
    const qsizetype addedCount = added.size();
    const qsizetype finalSize = size - goneCount + addedCount;

    // The records that stay, in runs that move by one offset each: the records of the added ones before them
    // less the gone ones before them.
    struct Run {
        qsizetype from;
        qsizetype to;
        qsizetype offset;
    };
    std::vector<Run> runs;
    {
        qsizetype i = size;
        if (goneCount > 0)
            i = std::min(i, gone.front());
        if (addedCount > 0)
            i = std::min(i, at.front());
        size_t g = 0;
        size_t a = 0;
        while (i < size) {
            while (a < at.size() && at[a] <= i)
                ++a;
            if (g < gone.size() && gone[g] == i) {
                ++g;
                ++i;
                continue;
            }
            qsizetype end = size;
            if (g < gone.size())
                end = std::min(end, gone[g]);
            if (a < at.size())
                end = std::min(end, at[a]);
            const qsizetype offset = qsizetype(a) - qsizetype(g);
            if (offset != 0)
                runs.push_back({i, end, offset});
            i = end;
        }
    }

    // Room first (empty records, which own nothing and are overwritten), then the gone records freed.
    if (finalSize > size)
        list.resize(finalSize);
    Record *data = list.data();
    for (const qsizetype g : gone)
        data[g].~Record();
    const auto relocate = [data](const Run &run) {
        std::memmove(static_cast<void *>(data + run.from + run.offset), static_cast<const void *>(data + run.from),
                     size_t(run.to - run.from) * sizeof(Record));
    };
    // Runs that move down go first, front to back, then those that move up, back to front: no run lands on
    // records not moved yet.
    for (const Run &run : runs) {
        if (run.offset < 0)
            relocate(run);
    }
    for (auto run = runs.crbegin(); run != runs.crend(); ++run) {
        if (run->offset > 0)
            relocate(*run);
    }
    // The added records into the slots left between.
    size_t g = 0;
    for (qsizetype a = 0; a < addedCount; ++a) {
        while (g < gone.size() && gone[g] < at[size_t(a)])
            ++g;
        new (data + at[size_t(a)] - qsizetype(g) + a) Record(std::move(added[a]));
    }
    // The slots left behind at the end hold records that now live elsewhere: they become empty ones.
    if (finalSize < size) {
        for (qsizetype i = finalSize; i < size; ++i)
            new (data + i) Record();
        list.resize(finalSize);
    }
}

inline void spliceSorted(QList<ElectricalConnection> &list, const std::vector<qsizetype> &gone,
                         QList<ElectricalConnection> &added) {
    std::vector<qsizetype> at(static_cast<size_t>(added.size()));
    for (qsizetype a = 0; a < added.size(); ++a)
        at[size_t(a)] = insertionPlace(list, added.at(a));
    spliceSorted(list, gone, added, at);
}

} // namespace Electrical
