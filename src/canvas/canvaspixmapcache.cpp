/*
 * Keeps decoded layer pictures under their encoded bytes, most recently used first, within a byte
 * budget and a limit on entries. pictureFor() is the main path: it looks the bytes up and, on a
 * miss, probes them, frees room, decodes at a reduction fit for display and stores the result. The
 * list, its entry count and its byte total must change together, which removeAt(), insert() and
 * clear() see to.
 */
#include "canvaspixmapcache.h"

#include "imagedecoding.h"
#include "perftrace.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr qint64 kDefaultMegabytes = 1536;
constexpr qint64 kMaximumMegabytes = 2048;

} // namespace

// Text that is no integer leaves the default of 1536 MB; a number below 1 gives 0 and one above
// 2048 gives 2048. "512" yields 536870912 bytes. With a budget of 0 nothing is stored, as an
// entry's cost is above 0.
qint64 CanvasPixmapCache::budgetBytes() {
    const QString text = qEnvironmentVariable("VELMORA_CANVAS_CACHE_MB").trimmed();
    qint64 megabytes = kDefaultMegabytes;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (ok) {
        megabytes = value;
    } else {
        // An integer too long for 64 bits still says "very much" or "very little".
        static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
        if (digits.match(text).hasMatch())
            megabytes = text.startsWith(QLatin1Char('-')) ? 0 : kMaximumMegabytes;
    }
    if (megabytes < 1)
        megabytes = 0;
    // Capping before the multiplication keeps a huge setting from overflowing 64 bits.
    megabytes = std::min(megabytes, kMaximumMegabytes);
    return megabytes * 1048576;
}

// Counts the encoded bytes too, because the entry holds them as its key. A pixel counts as at
// least 4 bytes, so a 1000 x 500 pixmap of depth 32 costs 2000000 plus the key.
qint64 CanvasPixmapCache::entryCost(const QByteArray &bytes, const QPixmap &pixmap) {
    const qint64 bytesPerPixel = std::max<qint64>(4, (qint64(pixmap.depth()) + 7) / 8);
    return qint64(bytes.size()) + qint64(pixmap.width()) * qint64(pixmap.height()) * bytesPerPixel;
}

// Finds the smallest whole factor at which both the pixel count and the longer side fit their
// limits. Lengths are divided rounding up, so 10 reduced by 3 is 4. An empty size gives 1, which
// keeps the result usable as a divisor.
int CanvasPixmapCache::displayReduction(const QSize &size) {
    if (!size.isValid() || size.isEmpty())
        return 1;
    const qint64 width = size.width();
    const qint64 height = size.height();
    qint64 factor = 1;
    auto reduced = [](qint64 length, qint64 by) { return (length + by - 1) / by; };
    while (reduced(width, factor) * reduced(height, factor) > kLargestWholePicture ||
           std::max(reduced(width, factor), reduced(height, factor)) > kLargestSide)
        ++factor;
    return int(factor);
}

LayerPicture CanvasPixmapCache::displayPicture(const QImage &image) {
    LayerPicture picture;
    if (image.isNull())
        return picture;
    // The size stays that of the full image while the pixmap may be smaller; reduction links the
    // two.
    picture.size = image.size();
    picture.reduction = displayReduction(image.size());
    picture.pixmap = QPixmap::fromImage(reduceImage(image, picture.reduction));
    return picture;
}

CanvasPixmapCache::CanvasPixmapCache(qint64 budget) : m_budget(std::max<qint64>(0, budget)) {}

// A hit moves the entry to the front and returns 0, whatever its place was; a miss returns -1.
// This reordering is what makes the last entry the least recently used. Indices taken before a
// call may no longer fit.
qsizetype CanvasPixmapCache::lookup(const QByteArray &bytes) {
    if (bytes.isEmpty() || m_entries.isEmpty())
        return -1;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const QByteArray &key = m_entries.at(i).key;
        if (key.size() != bytes.size())
            continue;
        // The layer usually hands over the very bytes the entry holds: no need to compare megabytes.
        if (key.constData() == bytes.constData() || key == bytes) {
            if (i > 0)
                m_entries.move(i, 0);
            return 0;
        }
    }
    return -1;
}

void CanvasPixmapCache::removeAt(qsizetype index) {
    m_bytesInUse -= m_entries.at(index).cost;
    m_entries.removeAt(index);
    m_entryCount = int(m_entries.size());
}

// Drops entries from the back until the extra bytes fit and a place is free. If the extra alone
// exceeds the budget, the cache ends up empty.
void CanvasPixmapCache::makeRoom(qint64 extra) {
    while (!m_entries.isEmpty()) {
        if (m_budget >= m_bytesInUse + extra && m_entryCount < kMaximumEntries)
            return;
        removeAt(m_entries.size() - 1);
    }
}

LayerPicture CanvasPixmapCache::findPicture(const QByteArray &bytes) {
    const qsizetype index = lookup(bytes);
    return index < 0 ? LayerPicture() : m_entries.at(index).picture;
}

void CanvasPixmapCache::insert(const QByteArray &bytes, const QPixmap &pixmap) {
    insert(bytes, LayerPicture{pixmap, pixmap.size(), 1});
}

void CanvasPixmapCache::insert(const QByteArray &bytes, const LayerPicture &picture) {
    if (bytes.isEmpty() || picture.isNull())
        return;
    // The old entry for the same bytes goes first, so its cost is not counted twice and no
    // duplicate key arises.
    if (lookup(bytes) == 0)
        removeAt(0);
    const qint64 cost = entryCost(bytes, picture.pixmap);
    // Tested before makeRoom(), so a picture that can never fit does not push out the others.
    if (cost > m_budget)
        return;
    makeRoom(cost);
    m_entries.prepend(Entry{bytes, picture, cost});
    m_entryCount = int(m_entries.size());
    m_bytesInUse += cost;
}

void CanvasPixmapCache::clear() {
    m_entries.clear();
    m_entryCount = 0;
    m_bytesInUse = 0;
}

LayerPicture CanvasPixmapCache::pictureFor(const QByteArray &bytes) {
    PerfTrace trace("canvas.image", 0.0);
    if (bytes.isEmpty())
        return LayerPicture();
    const qsizetype index = lookup(bytes);
    if (index >= 0)
        return m_entries.at(index).picture;

    // Refused data returns before makeRoom() is reached and so evicts nothing. Failures are not
    // remembered: the next call with these bytes probes them again.
    const ImageProbe probe = probeImage(bytes);
    if (!probe.readable || !probe.withinMemoryLimit)
        return LayerPicture();
    const int reduction = displayReduction(probe.size);
    // Rounds up as displayReduction() does: a width of 4001 reduced by 2 is 2001. The cost is
    // estimated at 4 bytes per pixel; insert() works it out again from the real pixmap.
    const qint64 reducedWidth = (qint64(probe.size.width()) + reduction - 1) / reduction;
    const qint64 reducedHeight = (qint64(probe.size.height()) + reduction - 1) / reduction;
    // Free the memory before decoding, not after.
    makeRoom(qint64(bytes.size()) + reducedWidth * reducedHeight * 4);
    ++m_decodeCount;
    QImage image = reduction == 1 ? decodeImage(bytes) : decodeImageReduced(bytes, reduction);
    if (image.isNull())
        return LayerPicture();
    LayerPicture picture;
    picture.size = probe.size;
    picture.reduction = reduction;
    picture.pixmap = QPixmap::fromImage(std::move(image));
    if (picture.isNull())
        return picture;
    // May store nothing when the real cost is above the budget; the caller still gets the picture.
    insert(bytes, picture);
    return picture;
}
