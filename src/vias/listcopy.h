#pragma once

#include "cadobjects.h"
#include "sidebyside.h"
#include "vialink.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <new>
#include <vector>

namespace ViaStack {

// Copying a VIA or a link adds a holder to each of its texts and lists: each such count lives in its own block,
// scattered over the heap, and the locked increment waits for that block to arrive, one record after the other.
// Asking for the blocks of the records a few places ahead lets them arrive while the records before are copied.
namespace CopyAhead {

// Blocks of the implicitly shared data start this far before their data (the alignment of the records here is
// at most 8); a wrong guess only asks for a line that is not used.
constexpr qsizetype kHeaderBytes = 16;
constexpr qsizetype kRecordsAhead = 16;

inline void ask(const QString &text) {
    if (const auto *block = const_cast<QString &>(text).data_ptr().d_ptr())
        __builtin_prefetch(block, 1);
}

template <typename T> void ask(const QList<T> &list) {
    if (!list.isEmpty())
        __builtin_prefetch(reinterpret_cast<const char *>(list.constData()) - kHeaderBytes, 1);
}

inline void askHeld(const CADVia &via) {
    ask(via.id);
    ask(via.inter_layer_link_id);
    ask(via.status);
    ask(via.comment);
    ask(via.annotation_function);
}

inline void askHeld(const ViaLinking::Link &link) {
    ask(link.id);
    ask(link.synchronization_group_id);
    ask(link.master_layer_id);
    ask(link.master_via_id);
    ask(link.members);
    if (link.through_stack) {
        ask(link.through_stack->layers);
        ask(link.through_stack->confirmed_net);
    }
}

// Any other record: nothing asked.
template <typename T> void askHeld(const T &) {}

// Calls copyRun(at, runEnd) for the runs of [begin, end) of `records`, the held blocks of the next run asked for
// before each run is copied.
template <typename T, typename CopyRun>
void inRunsAhead(const T *records, qsizetype begin, qsizetype end, const CopyRun &copyRun) {
    for (qsizetype ahead = begin; ahead < std::min(end, begin + kRecordsAhead); ++ahead)
        askHeld(records[ahead]);
    for (qsizetype at = begin; at < end; at += kRecordsAhead) {
        const qsizetype runEnd = std::min(end, at + kRecordsAhead);
        for (qsizetype ahead = runEnd; ahead < std::min(end, runEnd + kRecordsAhead); ++ahead)
            askHeld(records[ahead]);
        copyRun(at, runEnd);
    }
}

// Appends [begin, end) of `from` to `copy`, the held blocks asked for ahead of the records copied.
template <typename T> void append(QList<T> &copy, const QList<T> &from, qsizetype begin, qsizetype end) {
    inRunsAhead(from.constData(), begin, end, [&](qsizetype at, qsizetype runEnd) {
        copy.append(from.constBegin() + at, from.constBegin() + runEnd);
    });
}

// Copies [begin, end) of `records` into the raw places from `out` on, asking ahead the same way.
template <typename T> void construct(T *out, const T *records, qsizetype begin, qsizetype end) {
    inRunsAhead(records, begin, end, [&](qsizetype at, qsizetype runEnd) {
        for (qsizetype i = at; i < runEnd; ++i)
            new (out + (i - begin)) T(records[i]);
    });
}

} // namespace CopyAhead

// A list of a board's size is copied side by side, in runs of this many records: one VIA list of a large board
// (13,000 records) took 1-4 ms to copy on one thread, waiting for the counts' blocks and for fresh pages, and a
// through VIA's edit copies one list per layer and the links.
constexpr qsizetype kSideBySideRun = 2048;

// A copy of a list without the records at `skipped` (ascending places) and with room for `room` more, made in one
// pass: a board's VIA and link lists hold tens of thousands of records, and taking a record out of a shared list, or
// appending to it, would copy it and then shift or grow it again.
// A long list is copied side by side into the copy's reserved places, which it then counts as its records: the
// records' copies only add holders to shared data and never throw.
template <typename T>
QList<T> copiedList(const QList<T> &from, const QList<qsizetype> &skipped = {}, qsizetype room = 0) {
    const qsizetype size = from.size() - skipped.size();
    const qsizetype capacity = size + std::max<qsizetype>(room, 0);
    if (size < 2 * kSideBySideRun) {
        QList<T> copy;
        copy.reserve(capacity);
        qsizetype begin = 0;
        for (const qsizetype at : skipped) {
            CopyAhead::append(copy, from, begin, at);
            begin = at + 1;
        }
        CopyAhead::append(copy, from, begin, from.size());
        return copy;
    }
    // Runs of the records kept, none across a record skipped: where each starts in `from` and in the copy.
    struct Run {
        qsizetype begin;
        qsizetype end;
        qsizetype to;
    };
    std::vector<Run> runs;
    qsizetype begin = 0;
    qsizetype to = 0;
    const auto addRuns = [&](qsizetype end) {
        for (qsizetype at = begin; at < end; at += kSideBySideRun) {
            const qsizetype runEnd = std::min(end, at + kSideBySideRun);
            runs.push_back(Run{at, runEnd, to});
            to += runEnd - at;
        }
    };
    for (const qsizetype at : skipped) {
        addRuns(at);
        begin = at + 1;
    }
    addRuns(from.size());
    QArrayDataPointer<T> places(QTypedArrayData<T>::allocate(capacity));
    T *const out = places.data();
    const T *const records = from.constData();
    SideBySide::forEach(qsizetype(runs.size()), [&](qsizetype r) {
        const Run &run = runs[size_t(r)];
        CopyAhead::construct(out + run.to, records, run.begin, run.end);
    });
    places.size = size;
    return QList<T>(std::move(places));
}

// Makes the list the only holder of its records, with room for `room` more.
template <typename T> void detachList(QList<T> &list, qsizetype room = 0) {
    if (!list.isDetached())
        list = copiedList(list, {}, room);
}

// detachList for several lists at once, the long ones side by side together: a through VIA's move copies the VIA list
// of every layer of its group, and one after the other each copy's last runs left the helpers idle.
template <typename T> void detachLists(const std::vector<QList<T> *> &lists) {
    struct Copy {
        QList<T> *list;
        QArrayDataPointer<T> places;
    };
    struct Run {
        qsizetype copy;
        qsizetype begin;
        qsizetype end;
    };
    std::vector<Copy> copies;
    std::vector<Run> runs;
    for (QList<T> *list : lists) {
        if (list->isDetached())
            continue;
        if (list->size() < 2 * kSideBySideRun) {
            detachList(*list);
            continue;
        }
        copies.push_back(Copy{list, QArrayDataPointer<T>(QTypedArrayData<T>::allocate(list->size()))});
        for (qsizetype at = 0; at < list->size(); at += kSideBySideRun)
            runs.push_back(Run{qsizetype(copies.size()) - 1, at, std::min(list->size(), at + kSideBySideRun)});
    }
    SideBySide::forEach(qsizetype(runs.size()), [&](qsizetype r) {
        const Run &run = runs[size_t(r)];
        Copy &copy = copies[size_t(run.copy)];
        CopyAhead::construct(copy.places.data() + run.begin, std::as_const(*copy.list).constData(), run.begin, run.end);
    });
    for (Copy &copy : copies) {
        copy.places.size = copy.list->size();
        *copy.list = QList<T>(std::move(copy.places));
    }
}

} // namespace ViaStack
