#pragma once

#include "layersnapshot.h"
#include "listchange.h"

#include <QList>

#include <memory>

// The undo or redo list of the layer editor. Consecutive steps of one layer differ in a few objects, so a
// stored step keeps its object lists as slices of implicitly shared lists and takes over, from the step it is
// stored next to, every part that it holds unchanged: a hundred single-object edits of a large layer cost a few
// slices each rather than a hundred copies of the layer, and the first step of a layer holds its lists as they are.
//
// Which parts are unchanged is known without reading them when the editor tells where it wrote the lists of the
// active layer since the newest step (`noteWrite`): a list the next step holds that came from the newest step's by
// the writes told takes over the parts carried through them. Any other list is compared from both ends.
class SnapshotHistory {
public:
    SnapshotHistory();
    ~SnapshotHistory();
    SnapshotHistory(const SnapshotHistory &) = delete;
    SnapshotHistory &operator=(const SnapshotHistory &) = delete;

    bool isEmpty() const;
    qsizetype size() const;
    // Drops every step (the lists given up are freed on the pool).
    void clear();

    // Appends a step; parts equal to those of the newest step of `like` (this or another history, or null: this
    // one's own newest) are shared, and so are parts carried over through the writes told to the history whose
    // newest step that is.
    void append(const LayerSnapshot &snapshot, const SnapshotHistory *like = nullptr);
    // Drops the oldest step.
    void removeFirst();
    // The newest step, and removing it.
    LayerSnapshot last() const;
    void removeLast();
    // The newest step without its object and pattern lists (those are left empty), and replacing what it holds
    // besides them (the through-VIA state, drills and other layers' pads) while its lists stay as stored.
    LayerSnapshot lastWithoutLists() const;
    void replaceLastWithoutLists(const LayerSnapshot &snapshot);

    // A list of the active layer about to be stored: `after` made from `before` by the splices in turn. Defined for
    // traces, pads, VIAs, holes and copper areas.
    template <typename T>
    void noteWrite(const QList<T> &before, const QList<T> &after, const QList<ListDerivation::Splice> &splices);

private:
    struct Stored;
    struct Known;
    QList<Stored> m_steps;
    // The lists whose way from the newest step's lists is known.
    std::unique_ptr<Known> m_known;
};
