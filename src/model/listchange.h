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
#include <array>
#include <mutex>
#include <optional>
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
// The last comparisons of each kind of record named here are kept there, with both lists: while it holds them, their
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

// How many comparisons of a kind are kept: those of the last lists compared. A through VIA's edit writes the VIA lists
// of every layer it passes, which the record and the VIA link upkeep then compare one after the other; any other
// kind keeps one (an old list of traces is large).
template <typename T> inline constexpr size_t kKeptComparisons = 1;
template <> inline constexpr size_t kKeptComparisons<CADVia> = 6;

// The complete comparisons kept on the application thread, handed to the follows of an edit on other threads (the
// follow of a copy of the project on the worker compares the very lists the edit's record and its followers compared):
// slot for slot the kept ones that hold a whole answer, so that they hold no list longer than those. Read and written
// under the lock.
template <typename T> struct HandedListComparisons {
    std::mutex mutex;
    std::array<LastListComparison<T>, kKeptComparisons<T>> entries;
};

template <typename T> HandedListComparisons<T> &handedListComparisons() {
    static HandedListComparisons<T> handed;
    return handed;
}

// Puts the comparison (or nothing, where it holds no whole answer) into the handed slot.
template <typename T> void handComparison(size_t slot, const LastListComparison<T> &comparison) {
    LastListComparison<T> entry;
    if (comparison.valid && comparison.change.ok)
        entry = comparison;
    HandedListComparisons<T> &handed = handedListComparisons<T>();
    {
        const std::lock_guard<std::mutex> lock(handed.mutex);
        std::swap(handed.entries[slot], entry);
    }
    // The lists given up are often the last holders of the old records.
    releaseOnPool(std::move(entry));
}

// The whole answer handed over for the two lists, when there is one.
template <typename T> std::optional<ListChange<T>> handedComparison(const QList<T> &before, const QList<T> &after) {
    HandedListComparisons<T> &handed = handedListComparisons<T>();
    const std::lock_guard<std::mutex> lock(handed.mutex);
    for (const LastListComparison<T> &entry : handed.entries) {
        if (entry.valid && entry.before.isSharedWith(before) && entry.before.size() == before.size() &&
            entry.after.isSharedWith(after) && entry.after.size() == after.size())
            return entry.change;
    }
    return std::nullopt;
}

template <typename T> struct KeptListComparisons {
    std::array<LastListComparison<T>, kKeptComparisons<T>> entries;
    size_t newest = 0;

    // The one kept of the two lists, or null.
    LastListComparison<T> *find(const QList<T> &before, const QList<T> &after) {
        for (LastListComparison<T> &entry : entries) {
            if (entry.valid && entry.before.isSharedWith(before) && entry.before.size() == before.size() &&
                entry.after.isSharedWith(after) && entry.after.size() == after.size())
                return &entry;
        }
        return nullptr;
    }
    // Keeps a comparison in place of the one of the same lists, or of the oldest. The lists given up are often the
    // last holders of the old records: they are freed on the pool.
    void keep(LastListComparison<T> comparison) {
        LastListComparison<T> *same = find(comparison.before, comparison.after);
        if (same) {
            newest = size_t(same - entries.data());
        } else {
            newest = (newest + 1) % entries.size();
            same = &entries[newest];
        }
        handComparison(size_t(same - entries.data()), comparison);
        releaseOnPool(std::exchange(*same, std::move(comparison)));
    }
    void clear() {
        for (LastListComparison<T> &entry : entries) {
            handComparison(size_t(&entry - entries.data()), LastListComparison<T>{});
            releaseOnPool(std::exchange(entry, LastListComparison<T>{}));
        }
    }
};

template <typename T> KeptListComparisons<T> &keptListComparisons() {
    static KeptListComparisons<T> kept;
    return kept;
}

// The comparison kept last.
template <typename T> LastListComparison<T> &lastListComparison() {
    KeptListComparisons<T> &kept = keptListComparisons<T>();
    return kept.entries[kept.newest];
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
            KeptListComparisons<T> &kept = keptListComparisons<T>();
            const LastListComparison<T> *last = kept.find(before, after);
            ListChange<T> over;
            over.ok = false;
            if (last && last->change.ok)
                return exceedsLimit(last->change, before.size(), after.size(), limit) ? over : last->change;
            if (last && limit >= 0 && last->limit >= 0 && limit <= last->limit)
                return over;
            ListChange<T> change = compareListsOnce(before, after, limit);
            kept.keep(LastListComparison<T>{before, after, change, limit, true});
            return change;
        }
        // Elsewhere (the follow of the edit on a copy of the project), the whole answer the application thread found.
        if (before.constData() != after.constData()) {
            std::optional<ListChange<T>> handed = handedComparison(before, after);
            if (handed && !exceedsLimit(*handed, before.size(), after.size(), limit))
                return std::move(*handed);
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

// How the writer of a list made it from the list it replaced: runs of records carried over unchanged from a place in
// the earlier list, and runs of records it wrote itself. The writer knows where it wrote; a comparison that is told
// so reads the written records and the ends of the runs, and passes the records carried over in place unread.
class ListDerivation {
public:
    // What the ids of written records are: those of the records they replace one for one, ids just made (held by no
    // other record of the list), or not known.
    enum class Ids : unsigned char { Kept, Fresh, Unknown };
    struct Run {
        qsizetype from = -1; // where the run's first record stood in the earlier list; -1 for written records
        qsizetype length = 0;
        Ids ids = Ids::Unknown; // of written records
    };
    // One place written: `removed` records from `at` on replaced by `inserted` new ones.
    struct Splice {
        qsizetype at = 0;
        qsizetype removed = 0;
        qsizetype inserted = 0;
        Ids ids = Ids::Kept;
    };

    ListDerivation() = default;
    // The list as it was: one run carried over whole.
    explicit ListDerivation(qsizetype size) : m_earlierSize(size), m_size(size) {
        if (size > 0)
            m_runs.push_back(Run{0, size, Ids::Kept});
    }

    bool isValid() const { return m_valid; }
    qsizetype earlierSize() const { return m_earlierSize; }
    qsizetype size() const { return m_size; }
    const std::vector<Run> &runs() const { return m_runs; }

    // `removed` records from `at` on were replaced by `inserted` written ones. A derivation that would need more runs
    // than a comparison gains from reading past them is given up (no longer valid).
    void replace(const Splice &splice) { replace(splice.at, splice.removed, splice.inserted, splice.ids); }
    void replace(qsizetype at, qsizetype removed, qsizetype inserted, Ids ids) {
        if (!m_valid || at < 0 || removed < 0 || inserted < 0 || at + removed > m_size) {
            m_valid = false;
            return;
        }
        // Records that kept their ids in place of written records with fresh ids keep those fresh ids.
        if (ids == Ids::Kept && removed == inserted && removed > 0 && coveredByFresh(at, removed))
            ids = Ids::Fresh;
        std::vector<Run> runs;
        runs.reserve(m_runs.size() + 2);
        qsizetype position = 0;
        bool placed = false;
        const auto place = [&] {
            if (!placed && inserted > 0)
                push(runs, Run{-1, inserted, ids});
            placed = true;
        };
        for (const Run &run : m_runs) {
            const qsizetype end = position + run.length;
            // The part before the replaced span, and the part after it.
            if (position < at)
                push(runs, Run{run.from, std::min(end, at) - position, run.ids});
            if (end > at + removed) {
                place();
                const qsizetype start = std::max(position, at + removed);
                push(runs, Run{run.from < 0 ? -1 : run.from + (start - position), end - start, run.ids});
            }
            position = end;
        }
        place();
        m_runs = std::move(runs);
        m_size += inserted - removed;
        if (m_runs.size() > kMostRuns)
            m_valid = false;
    }

private:
    static constexpr size_t kMostRuns = 64;

    static void push(std::vector<Run> &runs, const Run &run) {
        if (run.length <= 0)
            return;
        if (!runs.empty()) {
            Run &last = runs.back();
            const bool carried = last.from >= 0 && run.from >= 0 && last.from + last.length == run.from;
            const bool written = last.from < 0 && run.from < 0 && last.ids == run.ids;
            if (carried || written) {
                last.length += run.length;
                return;
            }
        }
        runs.push_back(run);
    }

    bool coveredByFresh(qsizetype at, qsizetype count) const {
        qsizetype position = 0;
        for (const Run &run : m_runs) {
            const qsizetype end = position + run.length;
            if (end > at && position < at + count && (run.from >= 0 || run.ids != Ids::Fresh))
                return false;
            position = end;
        }
        return true;
    }

    std::vector<Run> m_runs;
    qsizetype m_earlierSize = 0;
    qsizetype m_size = 0;
    bool m_valid = true;
};

// Where each run of `derivation` starts in the later list (one more entry than there are runs), or nothing where the
// derivation does not fit an earlier list of `n0` records and a later one of `n1`.
inline std::vector<qsizetype> derivedRunStarts(const ListDerivation &derivation, qsizetype n0, qsizetype n1) {
    if (!derivation.isValid() || derivation.earlierSize() != n0 || derivation.size() != n1)
        return {};
    const std::vector<ListDerivation::Run> &runs = derivation.runs();
    std::vector<qsizetype> starts(runs.size() + 1, 0);
    for (size_t r = 0; r < runs.size(); ++r) {
        if (runs[r].from >= 0 && runs[r].from + runs[r].length > n0)
            return {};
        starts[r + 1] = starts[r] + runs[r].length;
    }
    return starts;
}

// The answer compareListsOnce(before, after, -1) gives, read from how `after` was derived from `before`: the records
// carried over in place are passed without being read (a record carried over equals itself), the others are compared
// as there. False where the derivation cannot tell (an id it added that a record carried over might hold, one that is
// empty or repeated), where it does not fit the two lists, or where a comparison bounded by `limit` gives up; the
// caller then compares the lists whole.
//
// `overLimit`, when given, tells the last case apart: then compareLists(before, after, limit) gives up too.
template <typename T>
bool compareDerived(const QList<T> &before, const QList<T> &after, const ListDerivation &derivation, int limit,
                    ListChange<T> &change, bool *overLimit = nullptr) {
    if (overLimit)
        *overLimit = false;
    const qsizetype n0 = before.size();
    const qsizetype n1 = after.size();
    const std::vector<qsizetype> starts = derivedRunStarts(derivation, n0, n1); // where each run starts in `after`
    if (starts.empty())
        return false;
    const std::vector<ListDerivation::Run> &runs = derivation.runs();
    change = ListChange<T>();
    qsizetype head = 0;
    for (size_t r = 0; head < n0 && head < n1;) {
        while (starts[r + 1] <= head)
            ++r;
        if (runs[r].from >= 0 && runs[r].from == starts[r]) {
            head = starts[r + 1]; // carried over in place: the same records in both lists
            continue;
        }
        if (before.at(head).id != after.at(head).id)
            break;
        if (!(before.at(head) == after.at(head))) {
            change.removed.append(before.at(head));
            change.added.append(after.at(head));
            change.changedAt.append(head);
        }
        ++head;
    }
    const qsizetype inHead = change.changedAt.size();
    qsizetype tail = 0;
    for (size_t r = runs.size(); tail < n0 - head && tail < n1 - head;) {
        const qsizetype at = n1 - 1 - tail;
        while (starts[r - 1] > at)
            --r;
        const ListDerivation::Run &run = runs[r - 1];
        if (run.from >= 0 && run.from - starts[r - 1] == n0 - n1) {
            tail = std::min({n1 - starts[r - 1], n0 - head, n1 - head});
            continue;
        }
        if (before.at(n0 - 1 - tail).id != after.at(at).id)
            break;
        if (!(before.at(n0 - 1 - tail) == after.at(at))) {
            change.removed.append(before.at(n0 - 1 - tail));
            change.added.append(after.at(at));
            change.changedAt.append(at);
        }
        ++tail;
    }
    change.head = head;
    change.tail = tail;
    if (limit >= 0 &&
        (inHead > limit || (n0 - head - tail) + (n1 - head - tail) + change.changedAt.size() > 2 * qsizetype(limit))) {
        if (overLimit)
            *overLimit = true;
        return false;
    }
    for (qsizetype i = head; i < n0 - tail; ++i)
        change.removed.append(before.at(i));
    for (qsizetype i = head; i < n1 - tail; ++i)
        change.added.append(after.at(i));

    // keepsIdsApart without its pass over the whole list: an id that came (not one of those that went) is held only
    // by written records, when those were written with fresh ids; then it is counted among the written records.
    QSet<QString> removedIds;
    for (const T &object : std::as_const(change.removed)) {
        if (object.id.isEmpty())
            return false;
        removedIds.insert(object.id);
    }
    QSet<QString> fresh;
    QSet<QString> addedIds;
    const auto runAt = [&](qsizetype at) {
        return std::upper_bound(starts.cbegin() + 1, starts.cend(), at) - (starts.cbegin() + 1);
    };
    for (qsizetype k = 0; k < change.added.size(); ++k) {
        const T &object = change.added.at(k);
        if (object.id.isEmpty() || addedIds.contains(object.id))
            return false;
        addedIds.insert(object.id);
        if (removedIds.contains(object.id))
            continue;
        const qsizetype at =
            k < change.changedAt.size() ? change.changedAt.at(k) : head + (k - change.changedAt.size());
        const ListDerivation::Run &run = runs[size_t(runAt(at))];
        if (run.from >= 0 || run.ids != ListDerivation::Ids::Fresh)
            return false;
        fresh.insert(object.id);
    }
    if (!fresh.isEmpty()) {
        qsizetype seen = 0;
        for (size_t r = 0; r < runs.size(); ++r) {
            if (runs[r].from >= 0)
                continue;
            for (qsizetype i = starts[r]; i < starts[r + 1]; ++i)
                seen += fresh.contains(after.at(i).id) ? 1 : 0;
        }
        if (seen != fresh.size())
            return false;
    }
    return true;
}

// Keeps an answer made without compareLists as the last comparison of its kind, as compareLists would have kept it,
// so that the followers of the same two lists read it there.
template <typename T> void keepComparison(const QList<T> &before, const QList<T> &after, const ListChange<T> &change) {
    if constexpr (kKeepsLastComparison<T>) {
        if (before.constData() != after.constData() && onApplicationThread())
            keptListComparisons<T>().keep(LastListComparison<T>{before, after, change, -1, true});
    }
}

// Keeps, as compareLists would, that a comparison of the two lists bounded by `limit` gives up, for the followers that
// ask the same.
template <typename T> void keepGivenUp(const QList<T> &before, const QList<T> &after, int limit) {
    if constexpr (kKeepsLastComparison<T>) {
        if (before.constData() != after.constData() && onApplicationThread()) {
            ListChange<T> over;
            over.ok = false;
            keptListComparisons<T>().keep(LastListComparison<T>{before, after, over, limit, true});
        }
    }
}

// walkLists' answer for two lists of which `derivation` tells how the later came from the earlier: where the walk
// stands at a record of a run carried over and at the record of the earlier list it came from, it passes the rest of
// the run at once, unread (a record carried over equals itself); everywhere else it steps as walkLists does. False
// where walkLists gives up, or where the derivation does not fit the two lists.
template <typename T, typename Same>
bool walkDerived(const QList<T> &before, const QList<T> &after, const ListDerivation &derivation, qsizetype limit,
                 QList<qsizetype> &went, QList<qsizetype> &came, const Same &same) {
    const qsizetype n0 = before.size();
    const qsizetype n1 = after.size();
    const std::vector<qsizetype> starts = derivedRunStarts(derivation, n0, n1); // where each run starts in `after`
    if (starts.empty())
        return false;
    const std::vector<ListDerivation::Run> &runs = derivation.runs();
    qsizetype i = 0;
    qsizetype j = 0;
    size_t r = 0;
    const auto tooMany = [&] { return went.size() + came.size() > limit; };
    while (i < n0 && j < n1 && !tooMany()) {
        while (starts[r + 1] <= j)
            ++r;
        const ListDerivation::Run &run = runs[r];
        if (run.from >= 0 && run.from + (j - starts[r]) == i) {
            const qsizetype step = starts[r + 1] - j;
            i += step;
            j += step;
        } else if (same(before.at(i), after.at(j))) {
            ++i;
            ++j;
        } else if (i + 1 < n0 && same(before.at(i + 1), after.at(j))) {
            went.append(i++);
        } else if (j + 1 < n1 && same(before.at(i), after.at(j + 1))) {
            came.append(j++);
        } else {
            went.append(i++);
            came.append(j++);
        }
    }
    for (; i < n0 && !tooMany(); ++i)
        went.append(i);
    for (; j < n1 && !tooMany(); ++j)
        came.append(j);
    return !tooMany();
}

// The places a walk of two lists found (walkLists within `limit`), kept for the followers of the same two lists as the
// comparisons are; one per kind.
template <typename T> struct LastListWalk {
    QList<T> before;
    QList<T> after;
    qsizetype limit = 0;
    QList<qsizetype> went;
    QList<qsizetype> came;
    bool valid = false;
};

template <typename T> LastListWalk<T> &lastListWalk() {
    static LastListWalk<T> walk;
    return walk;
}

template <typename T>
void keepWalk(const QList<T> &before, const QList<T> &after, qsizetype limit, const QList<qsizetype> &went,
              const QList<qsizetype> &came) {
    if constexpr (kKeepsLastComparison<T>) {
        if (before.constData() != after.constData() && onApplicationThread())
            releaseOnPool(std::exchange(lastListWalk<T>(), LastListWalk<T>{before, after, limit, went, came, true}));
    }
}

// The walk kept of the two lists within the same bound, or null.
template <typename T> const LastListWalk<T> *keptWalk(const QList<T> &before, const QList<T> &after, qsizetype limit) {
    if constexpr (kKeepsLastComparison<T>) {
        const LastListWalk<T> &walk = lastListWalk<T>();
        if (onApplicationThread() && walk.valid && walk.limit == limit && walk.before.isSharedWith(before) &&
            walk.before.size() == before.size() && walk.after.isSharedWith(after) && walk.after.size() == after.size())
            return &walk;
    }
    return nullptr;
}
