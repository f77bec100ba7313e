#pragma once

#include "layersnapshot.h"

#include <QList>

// The undo or redo list of the layer editor. Consecutive steps of one layer differ in a few objects, so a
// stored step keeps its object lists in implicitly shared runs of objects and takes over, from the step it is
// stored next to, every run that it holds unchanged: a hundred single-object edits of a large layer cost a few
// runs each rather than a hundred copies of the layer.
class SnapshotHistory {
public:
    SnapshotHistory();
    ~SnapshotHistory();
    SnapshotHistory(const SnapshotHistory &) = delete;
    SnapshotHistory &operator=(const SnapshotHistory &) = delete;

    bool isEmpty() const;
    qsizetype size() const;
    void clear();

    // Appends a step; runs equal to those of `like` (a step of this or another history, or null) are shared.
    void append(const LayerSnapshot &snapshot, const SnapshotHistory *like = nullptr);
    // Drops the oldest step.
    void removeFirst();
    // The newest step, and removing it.
    LayerSnapshot last() const;
    void removeLast();

private:
    struct Stored;
    QList<Stored> m_steps;
};
