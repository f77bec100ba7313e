#pragma once

#include "electricalconnection.h"
#include "sidebyside.h"

#include <QList>

#include <algorithm>
#include <cstddef>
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

// A splice's records that stay and move, [from, to) by `offset`.
struct SpliceRun {
    qsizetype from;
    qsizetype to;
    qsizetype offset;
};

// Moves the runs (ascending, as spliceSorted makes them) as plain bytes. Runs that move down go first, front to back,
// then those that move up, back to front: no run lands on records not moved yet. From `sideBySideFrom` records on,
// when every run moves the same way, the runs are moved in groups side by side: each group first puts aside the
// records that leave its span (towards the group before when they move down, the group after when up), then moves
// the rest within its span, where no other group reads or writes; the records put aside go to their places once
// every group is done.
inline void relocateSpliceRuns(ElectricalConnection *data, const std::vector<SpliceRun> &runs,
                               qsizetype sideBySideFrom) {
    using Record = ElectricalConnection;
    const auto relocate = [data](qsizetype from, qsizetype to, qsizetype offset) {
        if (to > from)
            std::memmove(static_cast<void *>(data + from + offset), static_cast<const void *>(data + from),
                         size_t(to - from) * sizeof(Record));
    };
    qsizetype moved = 0;
    bool down = false;
    bool up = false;
    for (const SpliceRun &run : runs) {
        moved += run.to - run.from;
        down = down || run.offset < 0;
        up = up || run.offset > 0;
    }
    constexpr size_t kGroups = 8;
    if (moved < sideBySideFrom || (down && up) || runs.size() < 2) {
        for (const SpliceRun &run : runs) {
            if (run.offset < 0)
                relocate(run.from, run.to, run.offset);
        }
        for (auto run = runs.crbegin(); run != runs.crend(); ++run) {
            if (run->offset > 0)
                relocate(run->from, run->to, run->offset);
        }
        return;
    }
    // Groups of runs of about as many records each.
    std::vector<size_t> groupBegin{0};
    {
        qsizetype sum = 0;
        for (size_t r = 0; r + 1 < runs.size() && groupBegin.size() < kGroups; ++r) {
            sum += runs[r].to - runs[r].from;
            if (sum * qsizetype(kGroups) >= moved * qsizetype(groupBegin.size()))
                groupBegin.push_back(r + 1);
        }
        groupBegin.push_back(runs.size());
    }
    const size_t groups = groupBegin.size() - 1;
    // Per group, the records put aside: the first `count` records of a run when moving down, the last when up.
    struct Aside {
        size_t run;
        qsizetype count;
    };
    std::vector<std::vector<Aside>> asides(groups);
    std::vector<std::vector<std::byte>> bytes(groups);
    SideBySide::forEach(qsizetype(groups), [&](qsizetype g) {
        const size_t first = groupBegin[size_t(g)];
        const size_t last = groupBegin[size_t(g) + 1];
        std::vector<Aside> &aside = asides[size_t(g)];
        qsizetype total = 0;
        if (down) {
            // Below the group's first record lie the records of the groups before.
            const qsizetype bound = runs[first].from;
            for (size_t r = first; r < last; ++r) {
                const qsizetype length = runs[r].to - runs[r].from;
                const qsizetype out = std::clamp(bound - (runs[r].from + runs[r].offset), qsizetype(0), length);
                if (out == 0)
                    break;
                aside.push_back({r, out});
                total += out;
                if (out < length)
                    break;
            }
        } else {
            // From the group's last record on lie the records of the groups after.
            const qsizetype bound = runs[last - 1].to;
            for (size_t r = last; r-- > first;) {
                const qsizetype length = runs[r].to - runs[r].from;
                const qsizetype out = std::clamp(runs[r].to + runs[r].offset - bound, qsizetype(0), length);
                if (out == 0)
                    break;
                aside.push_back({r, out});
                total += out;
                if (out < length)
                    break;
            }
        }
        std::vector<std::byte> &kept = bytes[size_t(g)];
        kept.resize(size_t(total) * sizeof(Record));
        size_t at = 0;
        for (const Aside &piece : aside) {
            const SpliceRun &run = runs[piece.run];
            const Record *source = down ? data + run.from : data + run.to - piece.count;
            std::memcpy(static_cast<void *>(kept.data() + at), static_cast<const void *>(source),
                        size_t(piece.count) * sizeof(Record));
            at += size_t(piece.count) * sizeof(Record);
        }
        // The rest of each run, which stays within the group's span.
        // The pieces put aside are of the group's first runs (moving down) or its last ones (up), one each.
        const auto outOf = [&](size_t r) {
            const size_t k = down ? r - first : last - 1 - r;
            return k < aside.size() ? aside[k].count : qsizetype(0);
        };
        if (down) {
            for (size_t r = first; r < last; ++r)
                relocate(runs[r].from + outOf(r), runs[r].to, runs[r].offset);
        } else {
            for (size_t r = last; r-- > first;)
                relocate(runs[r].from, runs[r].to - outOf(r), runs[r].offset);
        }
    });
    SideBySide::forEach(qsizetype(groups), [&](qsizetype g) {
        size_t at = 0;
        for (const Aside &piece : asides[size_t(g)]) {
            const SpliceRun &run = runs[piece.run];
            Record *target = down ? data + run.from + run.offset : data + run.to - piece.count + run.offset;
            std::memcpy(static_cast<void *>(target), static_cast<const void *>(bytes[size_t(g)].data() + at),
                        size_t(piece.count) * sizeof(Record));
            at += size_t(piece.count) * sizeof(Record);
        }
    });
}

// Takes the records at the ascending positions `gone` out of the id-ordered list and puts the id-ordered `added`
// in (their ids are not among those that stay), keeping the id order. The list must be held here alone.
//
// One pass: every record that stays moves at most once, straight to its place. The records before the first
// change do not move, those between the first and the last change move by runs, and those after the last
// change move once by the difference in size (not at all when as many records come in as go out). A record
// is eleven strings, which Qt relocates as plain bytes: none is copied, and only the added ones are compared.
//
// `at` is where each added record goes in among the records before the change, as insertionPlace gives it. From
// `sideBySideFrom` records moved on, the moves are made side by side (see relocateSpliceRuns).
inline void spliceSorted(QList<ElectricalConnection> &list, const std::vector<qsizetype> &gone,
                         QList<ElectricalConnection> &added, const std::vector<qsizetype> &at,
                         qsizetype sideBySideFrom = qsizetype(1) << 15) {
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
    std::vector<SpliceRun> runs;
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
    relocateSpliceRuns(data, runs, sideBySideFrom);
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
                         QList<ElectricalConnection> &added, qsizetype sideBySideFrom = qsizetype(1) << 15) {
    std::vector<qsizetype> at(static_cast<size_t>(added.size()));
    for (qsizetype a = 0; a < added.size(); ++a)
        at[size_t(a)] = insertionPlace(list, added.at(a));
    spliceSorted(list, gone, added, at, sideBySideFrom);
}

} // namespace Electrical
