#pragma once

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>

#include "releaseonpool.h"

#include <algorithm>
#include <utility>
#include <vector>

// What changed between two versions of a list of records with ids (traces, pads, VIAs, copper areas, links): the
// old forms of the records removed or changed and the new forms of those added or changed. The lists are walked
// from both ends, so that an edit in place, an append and a delete cost one pass without hashing; records copied
// from one another compare equal without being read (their texts and lists share storage).
template <typename T> struct ListChange {
    QList<T> removed;
    QList<T> added;
    bool ok = true;             // false when an id is empty or repeated, or when more records changed than allowed
    qsizetype head = 0;         // records before the changed span, the same in both lists
    qsizetype tail = 0;         // records after it
    QList<qsizetype> changedAt; // records of the new list changed in place within the head or the tail

    bool isEmpty() const { return removed.isEmpty() && added.isEmpty(); }
};

// Whether the records added to a list (in place of those removed) leave its ids apart: none empty, none added twice,
// and a new id (not one of the removed ones) repeats none already in the list `after`.
template <typename T> bool keepsIdsApart(const QList<T> &removed, const QList<T> &added, const QList<T> &after) {
    QSet<QString> removedIds;
    for (const T &object : removed) {
        if (object.id.isEmpty())
            return false;
        removedIds.insert(object.id);
    }
    QSet<QString> addedIds;
    for (const T &object : added) {
        if (object.id.isEmpty() || addedIds.contains(object.id))
            return false;
        addedIds.insert(object.id);
    }
    const QSet<QString> fresh = addedIds - removedIds;
    if (fresh.isEmpty())
        return true;
    qsizetype seen = 0;
    if (fresh.size() <= 4) {
        // A record or a few placed: their ids compared with each id of the list cost less than hashing it.
        const QStringList few(fresh.cbegin(), fresh.cend());
        for (const T &object : after)
            seen +=
                std::any_of(few.cbegin(), few.cend(), [&object](const QString &id) { return object.id == id; }) ? 1 : 0;
    } else {
        for (const T &object : after)
            seen += fresh.contains(object.id) ? 1 : 0;
    }
    return seen == fresh.size();
}

struct CADTrace;
struct CADPad;
struct CADVia;
namespace ViaLinking {
struct Link;
}

// The followers of an edit (the edit record, the in-place connectivity update, the electrical markers, the network
// index, the VIA link upkeep) compare the same two versions of a layer's lists one after another on the GUI thread.
// The last comparison of each kind of record named here is kept there, with both lists: while it holds them, their
// data can be neither changed nor reused, so the same two lists give the same answer. Copper areas are not kept
// (an old list would hold its fills).
template <typename T> inline constexpr bool kKeepsLastComparison = false;
template <> inline constexpr bool kKeepsLastComparison<CADTrace> = true;
template <> inline constexpr bool kKeepsLastComparison<CADPad> = true;
template <> inline constexpr bool kKeepsLastComparison<CADVia> = true;
template <> inline constexpr bool kKeepsLastComparison<ViaLinking::Link> = true;

template <typename T> struct LastListComparison {
    QList<T> before;
    QList<T> after;
    ListChange<T> change;
    int limit = -1; // the bound `change` was made under: where it is not ok, a larger bound may still follow
    bool valid = false;
};

template <typename T> LastListComparison<T> &lastListComparison() {
    static LastListComparison<T> last;
    return last;
}

inline bool onApplicationThread() {
    const QCoreApplication *application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

// Whether the whole answer `change` is one that a comparison bounded by `limit` gives up on.
template <typename T> bool exceedsLimit(const ListChange<T> &change, qsizetype n0, qsizetype n1, int limit) {
    if (!change.ok)
        return true;
    if (limit < 0)
        return false;
    const qsizetype inHead = std::count_if(change.changedAt.cbegin(), change.changedAt.cend(),
                                           [&change](qsizetype at) { return at < change.head; });
    return inHead > limit ||
           (n0 - change.head - change.tail) + (n1 - change.head - change.tail) + change.changedAt.size() >
               2 * qsizetype(limit);
}

template <typename T> ListChange<T> compareListsOnce(const QList<T> &before, const QList<T> &after, int limit);

// `limit` bounds the records an answer may hold (a negative limit bounds nothing); past it `ok` is false and the
// answer is incomplete.
template <typename T> ListChange<T> compareLists(const QList<T> &before, const QList<T> &after, int limit) {
    if constexpr (kKeepsLastComparison<T>) {
        if (before.constData() != after.constData() && onApplicationThread()) {
            LastListComparison<T> &last = lastListComparison<T>();
            const bool same = last.valid && last.before.isSharedWith(before) && last.before.size() == before.size() &&
                              last.after.isSharedWith(after) && last.after.size() == after.size();
            ListChange<T> over;
            over.ok = false;
            if (same && last.change.ok)
                return exceedsLimit(last.change, before.size(), after.size(), limit) ? over : last.change;
            if (same && limit >= 0 && last.limit >= 0 && limit <= last.limit)
                return over;
            ListChange<T> change = compareListsOnce(before, after, limit);
            // The lists held before are often the last holders of the old records.
            releaseOnPool(std::exchange(last, LastListComparison<T>{before, after, change, limit, true}));
            return change;
        }
    }
    return compareListsOnce(before, after, limit);
}

// One comparison, made anew.
template <typename T> ListChange<T> compareListsOnce(const QList<T> &before, const QList<T> &after, int limit) {
    ListChange<T> change;
    const qsizetype n0 = before.size();
    const qsizetype n1 = after.size();
    // The same list: every record is before the (empty) changed span.
    if (before.constData() == after.constData() && n0 == n1) {
        change.head = n0;
        return change;
    }
    const auto over = [limit](qsizetype count) { return limit >= 0 && count > limit; };
    qsizetype head = 0;
    for (; head < n0 && head < n1 && before.at(head).id == after.at(head).id; ++head) {
        if (!(before.at(head) == after.at(head))) {
            change.removed.append(before.at(head));
            change.added.append(after.at(head));
            change.changedAt.append(head);
            if (over(change.added.size())) {
                change.ok = false;
                return change;
            }
        }
    }
    qsizetype tail = 0;
    for (; tail < n0 - head && tail < n1 - head && before.at(n0 - 1 - tail).id == after.at(n1 - 1 - tail).id; ++tail) {
        if (!(before.at(n0 - 1 - tail) == after.at(n1 - 1 - tail))) {
            change.removed.append(before.at(n0 - 1 - tail));
            change.added.append(after.at(n1 - 1 - tail));
            change.changedAt.append(n1 - 1 - tail);
        }
    }
    change.head = head;
    change.tail = tail;
    if (limit >= 0 && (n0 - head - tail) + (n1 - head - tail) + change.added.size() > 2 * qsizetype(limit)) {
        change.ok = false;
        return change;
    }
    for (qsizetype i = head; i < n0 - tail; ++i)
        change.removed.append(before.at(i));
    for (qsizetype i = head; i < n1 - tail; ++i)
        change.added.append(after.at(i));

    change.ok = keepsIdsApart(change.removed, change.added, after);
    return change;
}

// The places where two lists differ, found by walking them beside each other: a record both hold at the places
// reached is passed (`passed(i, j)`), one that only the old list holds there (the next old record is the new one)
// went, one that only the new list holds came, and otherwise the one went and the other came. Unlike the walk from
// both ends this follows a record taken out and put back at the end (as undo states put back a changed VIA link),
// which shifts every record after its old place. False when more than `limit` records went and came.
template <typename T, typename Same, typename Passed>
bool walkLists(const QList<T> &before, const QList<T> &after, qsizetype limit, QList<qsizetype> &went,
               QList<qsizetype> &came, const Same &same, const Passed &passed) {
    qsizetype i = 0;
    qsizetype j = 0;
    const auto tooMany = [&] { return went.size() + came.size() > limit; };
    while (i < before.size() && j < after.size() && !tooMany()) {
        if (same(before.at(i), after.at(j))) {
            passed(i++, j++);
        } else if (i + 1 < before.size() && same(before.at(i + 1), after.at(j))) {
            went.append(i++);
        } else if (j + 1 < after.size() && same(before.at(i), after.at(j + 1))) {
            came.append(j++);
        } else {
            went.append(i++);
            came.append(j++);
        }
    }
    for (; i < before.size() && !tooMany(); ++i)
        went.append(i);
    for (; j < after.size() && !tooMany(); ++j)
        came.append(j);
    return !tooMany();
}

// For each record of the changed span of `after` (the records between `change`'s head and tail), where the same
// record stood, unchanged, in the changed span of `before`; -1 where it did not. An edit that takes a record out
// and puts its new form at the end (as undo states do with VIA links) leaves every record after its old place in
// the span, each the same record at a new place.
template <typename T>
std::vector<qsizetype> unchangedInChangedSpan(const QList<T> &before, const QList<T> &after,
                                              const ListChange<T> &change) {
    const qsizetype beforeEnd = before.size() - change.tail, afterEnd = after.size() - change.tail;
    std::vector<qsizetype> from(size_t(std::max<qsizetype>(afterEnd - change.head, 0)), -1);
    if (change.head >= beforeEnd || change.head >= afterEnd)
        return from;
    QHash<QString, qsizetype> position;
    position.reserve(beforeEnd - change.head);
    for (qsizetype i = change.head; i < beforeEnd; ++i)
        position.insert(before.at(i).id, i);
    for (qsizetype i = change.head; i < afterEnd; ++i) {
        const qsizetype was = position.value(after.at(i).id, -1);
        if (was >= 0 && before.at(was) == after.at(i))
            from[size_t(i - change.head)] = was;
    }
    return from;
}
