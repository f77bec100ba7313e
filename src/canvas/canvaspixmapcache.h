#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QSize>
#include <QtGlobal>

// A decoded layer picture for the screen: the pixmap and the size of the picture it shows, in the layer's own
// pixels. A picture larger than the screen needs is held reduced by a whole factor (layer pixels per pixmap
// pixel along each axis); the canvas draws it stretched over the layer's rectangle.
struct LayerPicture {
    QPixmap pixmap;
    QSize size;
    int reduction = 1;

    bool isNull() const { return pixmap.isNull(); }
};

// The most recently used decoded layer pictures as display pixmaps, keyed by their encoded bytes, within a
// byte budget and at most eight entries. GUI thread only.
class CanvasPixmapCache {
public:
    static constexpr int kMaximumEntries = 8;
    // Pictures up to this many pixels (a 24 MP photo) are held whole; larger ones are reduced to at most this
    // many, and no side beyond kLargestSide.
    static constexpr qint64 kLargestWholePicture = 25165824;
    static constexpr int kLargestSide = 16384;

    // The whole factor by which a picture of this size is reduced for the screen (1 for most photos).
    static int displayReduction(const QSize &size);
    // The image as it is held for the screen: reduced by displayReduction and turned into a pixmap.
    static LayerPicture displayPicture(const QImage &image);

    // "VELMORA_CANVAS_CACHE_MB" in megabytes: 1536 when unset or not an integer, 0 (nothing cached) below 1,
    // at most 2048.
    static qint64 budgetBytes();
    // What an entry counts: the key (the cache holds a reference to it) and at least 4 bytes per pixel.
    static qint64 entryCost(const QByteArray &bytes, const QPixmap &pixmap);

    explicit CanvasPixmapCache(qint64 budget);

    // The cached picture, else the bytes decoded for the screen (within the decoding limit) and kept when they
    // fit the budget.
    LayerPicture pictureFor(const QByteArray &bytes);
    QPixmap pixmapFor(const QByteArray &bytes) { return pictureFor(bytes).pixmap; }
    // The cached picture or a null one; never decodes.
    LayerPicture findPicture(const QByteArray &bytes);
    QPixmap find(const QByteArray &bytes) { return findPicture(bytes).pixmap; }
    void insert(const QByteArray &bytes, const LayerPicture &picture);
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
        LayerPicture picture;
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
