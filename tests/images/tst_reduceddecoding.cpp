/*
 * Checks reduced decoding by encoding pictures built in memory and comparing the result with
 * values worked out here by plainer means. PNG loses nothing, so the block tests can hand the same
 * pixels to the decoder and to blockAverage and demand equal colours, while the JPEG and smooth
 * scaling tests allow a small difference. Each test builds its own input, so they share no state
 * and can run in any order.
 */
#include "imagedecoding.h"

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>

namespace {

QByteArray encode(const QImage &image, const char *format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Quality 100 keeps the JPEG loss small; for PNG it affects only the compression, not the
    // pixels.
    image.save(&buffer, format, 100);
    return bytes;
}

// A noisy colour picture with odd sizes, so that the last blocks are partial.
QImage noise(int width, int height, quint32 seed) {
    QImage image(width, height, QImage::Format_RGB32);
    // A fixed seed repeats the same picture on each run, so a failure can be reproduced.
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(int(random.bounded(256)), int(random.bounded(256)), (x * 7 + y * 3) % 256));
    return image;
}

// The average of each factor x factor block, written out.
QRgb blockAverage(const QImage &image, int ox, int oy, int factor) {
    int r = 0, g = 0, b = 0, count = 0;
    // The upper bounds are clipped to the picture, so an edge block averages only the pixels it
    // has: at width 67 and factor 4, block 16 covers x 64 to 66. The block must overlap the
    // picture, or count stays zero and the division below fails.
    for (int y = oy * factor; y < std::min(image.height(), (oy + 1) * factor); ++y)
        for (int x = ox * factor; x < std::min(image.width(), (ox + 1) * factor); ++x) {
            const QRgb pixel = image.pixel(x, y);
            r += qRed(pixel);
            g += qGreen(pixel);
            b += qBlue(pixel);
            ++count;
        }
    // Adding half the count rounds halves up: a total of 10 over 4 pixels gives (10 + 2) / 4 = 3.
    auto round = [count](int total) { return (total + count / 2) / count; };
    return qRgb(round(r), round(g), round(b));
}

} // namespace

class ReducedDecodingTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs the private slots as tests, but one ending in _data only supplies the rows for
    // the slot it is named after.
    void blocksAreAveraged_data();
    void blocksAreAveraged();
    void oneBitPictureReducesFromItsOwnFormat();
    void regionReducesLikeTheWhole();
    void jpegIsScaledByItsDecoder();
    void scaledPngIsCloseToASmoothScale();
    void refusals();
};

void ReducedDecodingTest::blocksAreAveraged_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("factor");
    QTest::newRow("exact blocks") << 64 << 48 << 4;
    QTest::newRow("partial blocks") << 67 << 45 << 4;
    // Both sides leave a remainder of 1, so the last corner block is a single pixel.
    QTest::newRow("factor 3, tall") << 13 << 301 << 3;
    QTest::newRow("factor 1") << 20 << 10 << 1;
}

void ReducedDecodingTest::blocksAreAveraged() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, factor);
    const QImage source = noise(width, height, 5);
    const QImage reduced = decodeImageReduced(encode(source, "PNG"), factor);
    // The size rounds up to count partial blocks: 67 x 45 at factor 4 gives 17 x 12. A failed
    // QCOMPARE leaves the test, so the loops below never ask blockAverage for a block outside the
    // source.
    QCOMPARE(reduced.size(), QSize((width + factor - 1) / factor, (height + factor - 1) / factor));
    for (int y = 0; y < reduced.height(); ++y)
        for (int x = 0; x < reduced.width(); ++x)
            QCOMPARE(reduced.pixel(x, y), blockAverage(source, x, y, factor));
}

void ReducedDecodingTest::oneBitPictureReducesFromItsOwnFormat() {
    QImage mono(203, 97, QImage::Format_Mono);
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    // In an indexed format setPixel takes a colour table index, here 0 or 1. The 3 x 2 cells do
    // not line up with the 4 x 4 blocks, so blocks mix both colours: the first has 8 white pixels
    // of 16 and averages to grey 128, which the source format cannot hold.
    for (int y = 0; y < mono.height(); ++y)
        for (int x = 0; x < mono.width(); ++x)
            mono.setPixel(x, y, (x / 3 + y / 2) % 2);
    const QImage reduced = decodeImageReduced(encode(mono, "PNG"), 4);
    const QImage wide = mono.convertToFormat(QImage::Format_RGB32);
    QCOMPARE(reduced.size(), QSize(51, 25));
    for (int y = 0; y < reduced.height(); ++y)
        for (int x = 0; x < reduced.width(); ++x)
            QCOMPARE(reduced.pixel(x, y), blockAverage(wide, x, y, 4));
}

void ReducedDecodingTest::regionReducesLikeTheWhole() {
    const QImage source = noise(120, 80, 9);
    const QByteArray bytes = encode(source, "PNG");
    const QImage whole = decodeImageReduced(bytes, 2);
    // A region starting on whole blocks is the matching part of the whole reduction.
    const QImage region = decodeImageRegionReduced(bytes, QRect(20, 10, 60, 40), 2);
    QCOMPARE(region.size(), QSize(30, 20));
    // The origin shrinks by the factor as well, so (20, 10) in the source becomes (10, 5) in the
    // reduction.
    QCOMPARE(region, whole.copy(10, 5, 30, 20));
    QVERIFY(decodeImageRegionReduced(bytes, QRect(500, 500, 10, 10), 2).isNull());
}

void ReducedDecodingTest::jpegIsScaledByItsDecoder() {
    // A single flat colour leaves no detail for JPEG to blur, so only small rounding differences
    // remain for the tolerance of 3.
    QImage plain(160, 120, QImage::Format_RGB32);
    plain.fill(qRgb(200, 120, 40));
    const QImage reduced = decodeImageReduced(encode(plain, "JPEG"), 4);
    QCOMPARE(reduced.size(), QSize(40, 30));
    const QColor centre = reduced.pixelColor(20, 15);
    QVERIFY(std::abs(centre.red() - 200) <= 3 && std::abs(centre.green() - 120) <= 3 &&
            std::abs(centre.blue() - 40) <= 3);
}

void ReducedDecodingTest::scaledPngIsCloseToASmoothScale() {
    // Smooth gradients: a whole reduction followed by a smooth step stays within a few levels of one smooth step.
    QImage source(600, 400, QImage::Format_RGB32);
    // The divisors are the largest x, y and x + y, so each channel runs from 0 to 255 across the
    // picture.
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, qRgb(x * 255 / 599, y * 255 / 399, (x + y) * 255 / 998));
    const QImage scaled = decodeImageScaled(encode(source, "PNG"), QSize(130, 130));
    // The inner call fits 600 x 400 into the square as 130 x 86; the image is then scaled to
    // exactly that size.
    const QImage reference = source.scaled(QSize(600, 400).scaled(QSize(130, 130), Qt::KeepAspectRatio),
                                           Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QCOMPARE(scaled.size(), reference.size());
    int worst = 0;
    // The outermost pixels are left out, so differences in edge handling do not count.
    for (int y = 1; y < scaled.height() - 1; ++y)
        for (int x = 1; x < scaled.width() - 1; ++x) {
            const QColor a = scaled.pixelColor(x, y);
            const QColor b = reference.pixelColor(x, y);
            worst = std::max(
                {worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
        }
    QVERIFY2(worst <= 4, qPrintable(QString::number(worst)));
}

// A refusal is a null image, whether the bytes are no picture, the factor is zero or the source
// image is null.
void ReducedDecodingTest::refusals() {
    QVERIFY(decodeImageReduced(QByteArray("not a picture"), 2).isNull());
    QVERIFY(decodeImageReduced(encode(noise(8, 8, 1), "PNG"), 0).isNull());
    QVERIFY(reduceImage(QImage(), 2).isNull());
}

QTEST_MAIN(ReducedDecodingTest)
#include "tst_reduceddecoding.moc"
