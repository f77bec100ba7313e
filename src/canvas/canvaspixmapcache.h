#pragma once

#include <QByteArray>
#include <QList>
#include <QPixmap>
#include <QtGlobal>

// The most recently used decoded layer pictures as display pixmaps, keyed by their encoded bytes, within a
// byte budget and at most eight entries. GUI thread only.
class CanvasPixmapCache {
public:
    static constexpr int kMaximumEntries = 8;

    // "VELMORA_CANVAS_CACHE_MB" in megabytes: 1536 when unset or not an integer, 0 (nothing cached) below 1,
    // at most 2048.
    static qint64 budgetBytes();
    // What an entry counts: the key (the cache holds a reference to it) and at least 4 bytes per pixel.
    static qint64 entryCost(const QByteArray &bytes, const QPixmap &pixmap);

    explicit CanvasPixmapCache(qint64 budget);

    // The cached pixmap, else the bytes decoded (within the decoding limit) and kept when they fit the budget.
    QPixmap pixmapFor(const QByteArray &bytes);
    // The cached pixmap or a null one; never decodes.
    QPixmap find(const QByteArray &bytes);
    void insert(const QByteArray &bytes, const QPixmap &pixmap);
    void clear();

    qint64 budget() const { return m_budget; }
    qint64 bytesInUse() const { return m_bytesInUse; }
    int entryCount() const { return m_entryCount; }
    // Pictures decoded so far: a paint that draws from decoded pictures leaves it unchanged.
    qint64 decodeCount() const { return m_decodeCount; }

private:
    struct Entry {
        QByteArray key;
        QPixmap pixmap;
        qint64 cost = 0;
    };

    // Index of the entry holding these bytes, moved to the front; -1 on a miss.
    qsizetype lookup(const QByteArray &bytes);
    void makeRoom(qint64 extra);
    void removeAt(qsizetype index);

    QList<Entry> m_entries; // most recently used first
    int m_entryCount = 0;
    qint64 m_budget = 0;
    qint64 m_bytesInUse = 0;
    qint64 m_decodeCount = 0;
};
