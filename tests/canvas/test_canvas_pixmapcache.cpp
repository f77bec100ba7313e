/*
 * Checks the cache that keeps decoded canvas pictures, keyed by their encoded bytes. It is limited
 * twice, by a number of entries and by a budget in bytes that can come from an environment
 * variable, and when either limit is passed the least recently used entry goes first. The tests
 * reach it by two ways: pixmapFor() decodes real PNGs and keeps the result if it fits, while
 * insert() and find() work with made-up keys and blank pixmaps, so that order and cost can be
 * tested without decoding.
 */
#include "canvaspixmapcache.h"
#include "imagedecoding.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

namespace {

// Each combination of size and colour gives different bytes, and so a different cache key.
QByteArray pngOf(int width, int height, QRgb colour) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A small PNG whose header is rewritten to claim width x height, far above the decoding limit.
QByteArray pngClaiming(quint32 width, quint32 height) {
    QByteArray bytes = pngOf(4, 4, qRgb(0, 0, 0));
    // The IHDR data starts at byte 16 with width and height, each 4 bytes with the highest first:
    // 30000 is written as 00 00 75 30.
    for (int i = 0; i < 4; ++i) {
        bytes[16 + i] = char(width >> (24 - 8 * i));
        bytes[20 + i] = char(height >> (24 - 8 * i));
    }
    // CRC-32 of the IHDR type and data, as PNG requires.
    quint32 crc = 0xffffffffu;
    // Bytes 12 to 28 are the 4 of the chunk type and the 13 of its data. With a stale checksum the
    // picture could be refused as damaged, and the size limit would go untested.
    for (int i = 12; i < 29; ++i) {
        crc ^= quint8(bytes[i]);
        // The subtraction gives a mask of all ones when the low bit is set and zero otherwise, so
        // the polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xffffffffu;
    for (int i = 0; i < 4; ++i)
        bytes[29 + i] = char(crc >> (24 - 8 * i));
    return bytes;
}

// For insert(), where the size counts and the content does not.
QPixmap pixmapOf(int width, int height) {
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::gray);
    return pixmap;
}

// Sets the budget variable for one test and removes it at the end of the scope, also when a failed
// check returns early. It doesn't bring back a value that was set before.
class ScopedEnvironment {
public:
    // A null array means unset, which differs from setting an empty value; the "unset" row depends
    // on that.
    explicit ScopedEnvironment(const QByteArray &value) {
        if (value.isNull())
            qunsetenv("VELMORA_CANVAS_CACHE_MB");
        else
            qputenv("VELMORA_CANVAS_CACHE_MB", value);
    }
    ~ScopedEnvironment() { qunsetenv("VELMORA_CANVAS_CACHE_MB"); }
};

} // namespace

class CanvasPixmapCacheTest : public QObject {
    Q_OBJECT

private slots:
    void budgetFromTheEnvironment_data();
    void budgetFromTheEnvironment();
    void zeroBudgetKeepsNothing();
    void ninthPictureEvictsTheLeastRecentlyUsed();
    void hitMakesAnEntryTheMostRecent();
    void budgetEvictsByBytes();
    void sameBytesTwiceCountOnce();
    void equalBytesHitWithoutSharing();
    void tooLargeForTheBudgetIsReturnedButNotKept();
    void unreadableOrOversizedGiveNull();
    void negativeBudgetIsZero();
};

// Whole numbers are clamped to 0 to 2048, and text that is no whole number gives the default of
// 1536. A number too long for an integer still counts as large, not as unreadable.
void CanvasPixmapCacheTest::budgetFromTheEnvironment_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("megabytes");
    QTest::newRow("unset") << QByteArray() << qint64(1536);
    QTest::newRow("0") << QByteArray("0") << qint64(0);
    QTest::newRow("-3") << QByteArray("-3") << qint64(0);
    QTest::newRow("1") << QByteArray("1") << qint64(1);
    QTest::newRow("512") << QByteArray("512") << qint64(512);
    QTest::newRow("2048") << QByteArray("2048") << qint64(2048);
    QTest::newRow("5000") << QByteArray("5000") << qint64(2048);
    QTest::newRow("abc") << QByteArray("abc") << qint64(1536);
    QTest::newRow("1.5") << QByteArray("1.5") << qint64(1536);
    QTest::newRow("huge") << QByteArray("99999999999999999999999") << qint64(2048);
}

void CanvasPixmapCacheTest::budgetFromTheEnvironment() {
    QFETCH(QByteArray, value);
    QFETCH(qint64, megabytes);
    ScopedEnvironment environment(value);
    // The variable is read again on each call; a value remembered from the first row would fail
    // the later ones.
    QCOMPARE(CanvasPixmapCache::budgetBytes(), megabytes * 1048576);
}

void CanvasPixmapCacheTest::zeroBudgetKeepsNothing() {
    ScopedEnvironment environment("0");
    CanvasPixmapCache cache(CanvasPixmapCache::budgetBytes());
    const QByteArray bytes = pngOf(32, 16, qRgb(200, 10, 10));
    // Without a budget the picture is still decoded and returned, it just isn't stored.
    const QPixmap first = cache.pixmapFor(bytes);
    QCOMPARE(first.size(), QSize(32, 16));
    QCOMPARE(cache.entryCount(), 0);
    QCOMPARE(cache.bytesInUse(), 0);
    QVERIFY(cache.find(bytes).isNull());
    QVERIFY(!cache.pixmapFor(bytes).isNull()); // decoded again
}

void CanvasPixmapCacheTest::ninthPictureEvictsTheLeastRecentlyUsed() {
    // Far more than nine tiny pictures need, so only the entry limit can evict here.
    CanvasPixmapCache cache(1024 * 1048576LL);
    QList<QByteArray> keys;
    for (int i = 0; i < 9; ++i) {
        keys.append(pngOf(8 + i, 8, qRgb(i * 20, 0, 0)));
        QVERIFY(!cache.pixmapFor(keys.last()).isNull());
    }
    QCOMPARE(cache.entryCount(), CanvasPixmapCache::kMaximumEntries);
    QVERIFY(cache.find(keys.first()).isNull());
    // Asking for the survivors changes their order, which does no harm as nothing is inserted
    // afterwards.
    for (int i = 1; i < 9; ++i)
        QCOMPARE(cache.find(keys.at(i)).size(), QSize(8 + i, 8));
}

void CanvasPixmapCacheTest::hitMakesAnEntryTheMostRecent() {
    CanvasPixmapCache cache(1024 * 1048576LL);
    QList<QByteArray> keys;
    for (int i = 0; i < 8; ++i) {
        keys.append(QByteArray("key ") + QByteArray::number(i));
        cache.insert(keys.last(), pixmapOf(4, 4));
    }
    QVERIFY(!cache.find(keys.at(0)).isNull()); // now the most recent; key 1 is the oldest
    // The ninth entry pushes out key 1, because the find() above counted as a use of key 0.
    // Eviction by age alone would have dropped key 0.
    cache.insert("key 8", pixmapOf(4, 4));
    QVERIFY(!cache.find(keys.at(0)).isNull());
    QVERIFY(cache.find(keys.at(1)).isNull());
    QCOMPARE(cache.entryCount(), 8);
}

void CanvasPixmapCacheTest::budgetEvictsByBytes() {
    const QPixmap pixmap = pixmapOf(100, 100);
    const qint64 cost = CanvasPixmapCache::entryCost("aaaa", pixmap);
    // The cost is the key's length plus 4 bytes per pixel: 4 + 40000 = 40004. The budget of three
    // such entries is 120012, so a fourth can't fit.
    QCOMPARE(cost, 4 + 100 * 100 * 4);
    CanvasPixmapCache cache(3 * cost);
    // The entries share one pixmap, yet each is charged in full.
    cache.insert("aaaa", pixmap);
    cache.insert("bbbb", pixmap);
    cache.insert("cccc", pixmap);
    QCOMPARE(cache.entryCount(), 3);
    QCOMPARE(cache.bytesInUse(), 3 * cost);
    QVERIFY(!cache.find("aaaa").isNull()); // b is now the oldest
    cache.insert("dddd", pixmap);
    QCOMPARE(cache.entryCount(), 3);
    QVERIFY(cache.find("bbbb").isNull());
    QVERIFY(!cache.find("aaaa").isNull());
    QVERIFY(cache.bytesInUse() <= cache.budget());
}

void CanvasPixmapCacheTest::sameBytesTwiceCountOnce() {
    CanvasPixmapCache cache(1048576);
    const QByteArray bytes = pngOf(10, 10, qRgb(1, 2, 3));
    cache.insert(bytes, pixmapOf(10, 10));
    const qint64 once = cache.bytesInUse();
    // The same key replaces the pixmap and its cost. Adding the new cost without taking off the
    // old one would make the total drift from what is held.
    cache.insert(bytes, pixmapOf(12, 10));
    QCOMPARE(cache.entryCount(), 1);
    QCOMPARE(cache.bytesInUse(), CanvasPixmapCache::entryCost(bytes, pixmapOf(12, 10)));
    QVERIFY(once > 0);
    QCOMPARE(cache.find(bytes).size(), QSize(12, 10));
    // An empty key and a null pixmap are both ignored, so the count stays at 1.
    cache.insert(QByteArray(), pixmapOf(2, 2));
    cache.insert("x", QPixmap());
    QCOMPARE(cache.entryCount(), 1);
    cache.clear();
    QCOMPARE(cache.entryCount(), 0);
    QCOMPARE(cache.bytesInUse(), 0);
}

void CanvasPixmapCacheTest::equalBytesHitWithoutSharing() {
    CanvasPixmapCache cache(16 * 1048576LL);
    const QByteArray bytes = pngOf(20, 20, qRgb(9, 9, 9));
    const QPixmap decoded = cache.pixmapFor(bytes);
    QByteArray copy(bytes.constData(), bytes.size()); // same content, other storage
    QVERIFY(copy.constData() != bytes.constData());
    // An equal cacheKey() means the same pixmap data, so the lookup went by content and nothing
    // was decoded a second time.
    QCOMPARE(cache.find(copy).cacheKey(), decoded.cacheKey());
    QCOMPARE(cache.pixmapFor(copy).cacheKey(), decoded.cacheKey());
    QVERIFY(cache.find(QByteArray()).isNull());
}

void CanvasPixmapCacheTest::tooLargeForTheBudgetIsReturnedButNotKept() {
    // The picture needs 64 * 64 * 4 = 16384 bytes for its pixels alone.
    CanvasPixmapCache cache(1000);
    const QByteArray bytes = pngOf(64, 64, qRgb(0, 90, 0));
    const QPixmap pixmap = cache.pixmapFor(bytes);
    QCOMPARE(pixmap.size(), QSize(64, 64));
    QCOMPARE(cache.entryCount(), 0);
}

void CanvasPixmapCacheTest::unreadableOrOversizedGiveNull() {
    CanvasPixmapCache cache(16 * 1048576LL);
    QVERIFY(cache.pixmapFor(QByteArray()).isNull());
    QVERIFY(cache.pixmapFor("not a picture").isNull());
    QCOMPARE(cache.entryCount(), 0);

    // A header claiming 30000 x 20000 is refused by its probe, before any room is made for it.
    const QByteArray kept = pngOf(16, 16, qRgb(5, 6, 7));
    QVERIFY(!cache.pixmapFor(kept).isNull());
    const QByteArray huge = pngClaiming(30000, 20000);
    const ImageProbe probe = probeImage(huge);
    // The patched header still reads as a valid PNG, so the refusal below comes from the claimed
    // size and not from damage.
    QVERIFY(probe.readable);
    QCOMPARE(probe.size, QSize(30000, 20000));
    QVERIFY(!probe.withinMemoryLimit);
    QVERIFY(cache.pixmapFor(huge).isNull());
    // The refused picture neither took a place nor pushed out the one kept before.
    QCOMPARE(cache.entryCount(), 1);
    QVERIFY(!cache.find(kept).isNull());
}

void CanvasPixmapCacheTest::negativeBudgetIsZero() {
    // A negative budget is stored as 0 and then behaves like one: the insert leaves nothing
    // behind.
    CanvasPixmapCache cache(-5);
    QCOMPARE(cache.budget(), 0);
    cache.insert("k", pixmapOf(2, 2));
    QCOMPARE(cache.entryCount(), 0);
}

// Also creates the application object, which has to exist before any QPixmap is made.
QTEST_MAIN(CanvasPixmapCacheTest)
#include "test_canvas_pixmapcache.moc"
