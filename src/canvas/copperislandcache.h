#pragma once

#include "copperislands.h"

#include <QByteArray>
#include <QHash>
#include <QString>

struct CopperArea;

// A cheap key of everything the copper an area pours depends on: its id, flags, fill and void signatures,
// outline points and offset, and the size and bounds of its stored paths. Two areas with equal keys pour the
// same copper; building and comparing keys never compares whole paths.
QByteArray copperAreaKey(const CopperArea &area);

// The islands of the copper areas of the active layer, split again only when an area's key changed since its
// last split. Held by the canvas and dropped when the active layer changes. GUI thread only.
class CopperIslandCache {
public:
    // The islands of the area whose copperAreaKey is `key`.
    Electrical::KeyedPathList islandsFor(const CopperArea &area, const QByteArray &key);
    // Forgets the entries that no islandsFor call asked for since the previous prune.
    void prune();
    void clear();

    int entryCount() const { return int(m_entries.size()); }
    // Island splits made so far.
    qint64 splitCount() const { return m_splits; }

private:
    struct Entry {
        QByteArray key;
        Electrical::KeyedPathList islands;
        bool used = false;
    };

    QHash<QString, Entry> m_entries;
    qint64 m_splits = 0;
};
