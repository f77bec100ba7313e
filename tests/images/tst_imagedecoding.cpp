/*
 * Checks the decoding functions by feeding them bytes built in memory and comparing sizes, pixels
 * and memory figures with values worked out by hand. Real pictures come from the image writer;
 * headers that claim huge sizes are assembled or patched byte by byte, so the memory limit can be
 * tested without allocating gigabytes. A probe is usually checked first, since it answers from the
 * header, and then the whole, scaled, region or tiled decode of the same bytes. The limit is
 * shared state that some tests change, so it is set back before each test function and each data
 * row.
 */
#include "imagedecoding.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QTest>
#include <QtEndian>

namespace {

// Returns an empty array when the writer fails, which callers check with isEmpty(). A negative
// quality leaves the writer's own default in place.
QByteArray encode(const QImage &image, const char *format, int quality = -1) {
    QByteArray bytes;
    // The buffer writes straight into bytes and keeps a pointer to it, so bytes is declared first
    // and outlives it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0)
        writer.setQuality(quality);
    if (!writer.write(image))
        return QByteArray();
    return bytes;
}

// Builds one PNG chunk: big-endian length, four type letters, data, then the checksum. Exactly
// four characters are read from type.
QByteArray pngChunk(const char *type, const QByteArray &data) {
    QByteArray chunk;
    // The length counts the data alone, neither type nor checksum, so IEND gets 0.
    quint32 length = qToBigEndian(quint32(data.size()));
    chunk.append(reinterpret_cast<const char *>(&length), 4);
    QByteArray body(type, 4);
    body.append(data);
    chunk.append(body);
    // CRC-32 of type and data, as PNG requires.
    quint32 crc = 0xffffffffu;
    for (char c : body) {
        // One byte is folded in and then shifted out bit by bit, lowest bit first. 0u - (crc & 1u)
        // is all ones when the low bit is set and zero otherwise, so the polynomial is applied
        // without a branch.
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    // The register starts as all ones and is inverted at the end; PNG readers compare the result
    // in big-endian order.
    quint32 sum = qToBigEndian(crc ^ 0xffffffffu);
    chunk.append(reinterpret_cast<const char *>(&sum), 4);
    return chunk;
}

// A PNG whose header claims width x height but whose data holds only the start of the first rows.
QByteArray pngClaiming(quint32 width, quint32 height) {
    QByteArray ihdr;
    quint32 w = qToBigEndian(width);
    quint32 h = qToBigEndian(height);
    ihdr.append(reinterpret_cast<const char *>(&w), 4);
    ihdr.append(reinterpret_cast<const char *>(&h), 4);
    // The explicit length is needed because the bytes contain zeros, at which a plain C string
    // would end.
    ihdr.append("\x08\x02\x00\x00\x00", 5); // 8-bit RGB
    // qCompress puts a four-byte length of its own before the zlib stream; PNG wants the bare
    // stream, so mid(4) drops it. At a width of 30000 one row takes 1 + 3 * 30000 = 90001 bytes,
    // so these 4096 do not fill even the first.
    const QByteArray zlib = qCompress(QByteArray(4096, '\0')).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", zlib) +
           pngChunk("IEND", QByteArray());
}

// A real JPEG whose frame header is rewritten to claim another size; the reader fills missing data.
QByteArray jpegClaiming(int width, int height) {
    QImage image(64, 64, QImage::Format_Grayscale8);
    image.fill(128);
    // If the JPEG cannot be written, bytes is empty, the loop below does not run and the caller
    // gets an empty array.
    QByteArray bytes = encode(image, "jpeg", 90);
    // Starts behind the two-byte start marker. The bound keeps i + 8, the last byte patched below,
    // inside the array.
    for (qsizetype i = 2; i + 9 < bytes.size(); ++i) {
        // 0xffc0 opens a baseline frame header and 0xffc2 a progressive one. After the marker come
        // two length bytes and one precision byte, which puts the height at i + 5 and the width at
        // i + 7.
        if (quint8(bytes[i]) == 0xff && (quint8(bytes[i + 1]) == 0xc0 || quint8(bytes[i + 1]) == 0xc2)) {
            // Height comes before width, each as two big-endian bytes: 20000 is 0x4e20, stored as
            // 0x4e, 0x20. Values above 65535 would lose their upper bits.
            bytes[i + 5] = char(height >> 8);
            bytes[i + 6] = char(height & 0xff);
            bytes[i + 7] = char(width >> 8);
            bytes[i + 8] = char(width & 0xff);
            return bytes;
        }
    }
    return QByteArray();
}

// The same as a progressive JPEG, whose decoder keeps the coefficients of the whole picture.
QByteArray progressiveJpegClaiming(int width, int height) {
    QImage image(64, 64, QImage::Format_Grayscale8);
    image.fill(128);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // Must be set before write(). encode() has no such switch, so the writer is set up here.
    writer.setProgressiveScanWrite(true);
    if (!writer.write(image))
        return QByteArray();
    for (qsizetype i = 2; i + 9 < bytes.size(); ++i) {
        // Accepts the progressive marker only. Had the writer produced a baseline file, the result
        // would be empty and the test would fail at its isEmpty() check instead of measuring the
        // wrong kind of JPEG.
        if (quint8(bytes[i]) == 0xff && quint8(bytes[i + 1]) == 0xc2) {
            bytes[i + 5] = char(height >> 8);
            bytes[i + 6] = char(height & 0xff);
            bytes[i + 7] = char(width >> 8);
            bytes[i + 8] = char(width & 0xff);
            return bytes;
        }
    }
    return QByteArray();
}

// The header of a deflate-compressed 8-bit RGBA TIFF (little endian) in strips of the given rows, each strip's data
// a few bytes: what the reader is told to expect, not pixels.
QByteArray tiffClaiming(quint32 width, quint32 height, quint32 rowsPerStrip) {
    // Division rounded up, so a shorter last strip still counts; rowsPerStrip must not be 0. 22000
    // rows in strips of 16 give 22015 / 16 = 1375 strips, and in strips of 22000 rows just one.
    const quint32 strips = (height + rowsPerStrip - 1) / rowsPerStrip;
    QByteArray bytes("II*\0", 4);
    const auto add32 = [](QByteArray &to, quint32 value) {
        const quint32 little = qToLittleEndian(value);
        to.append(reinterpret_cast<const char *>(&little), 4);
    };
    const auto add16 = [](QByteArray &to, quint16 value) {
        const quint16 little = qToLittleEndian(value);
        to.append(reinterpret_cast<const char *>(&little), 2);
    };
    struct Entry {
        quint16 tag;
        quint16 type;
        quint32 count;
        quint32 value;
    };
    // Must equal the length of the entries list below, because every offset that follows is
    // computed from it before the list exists.
    const quint32 entryCount = 11;
    const quint32 directory = 8;
    // The directory is a two-byte count, 12 bytes an entry and a four-byte link to the next one: 8
    // + 2 + 132 + 4 = 146. For 1375 strips the offsets then start at 154, the byte counts at 5654
    // and the data at 11154. The appends further down must keep this same order, or the offsets
    // point at the wrong bytes.
    const quint32 bitsAt = directory + 2 + entryCount * 12 + 4;
    const quint32 offsetsAt = bitsAt + 8;
    const quint32 countsAt = offsetsAt + 4 * strips;
    const quint32 dataAt = countsAt + 4 * strips;
    // Fields are tag, type (3 is a 16-bit SHORT, 4 a 32-bit LONG), count and value. TIFF wants the
    // entries in ascending order of tag.
    const QList<Entry> entries = {
        {256, 4, 1, width},
        {257, 4, 1, height},
        {258, 3, 4, bitsAt},
        {259, 3, 1, 8},
        {262, 3, 1, 2},
        {273, 4, strips, offsetsAt},
        {277, 3, 1, 4},
        {278, 4, 1, rowsPerStrip},
        {279, 4, strips, countsAt},
        {284, 3, 1, 1},
        {338, 3, 1, 2},
    };
    add32(bytes, directory);
    add16(bytes, quint16(entries.size()));
    for (const Entry &entry : entries) {
        add16(bytes, entry.tag);
        add16(bytes, entry.type);
        add32(bytes, entry.count);
        // A single SHORT occupies the first two bytes of the four-byte value field and is padded
        // with zeros. The four SHORTs of tag 258 need eight bytes, so that entry holds the offset
        // bitsAt instead.
        if (entry.type == 3 && entry.count == 1) {
            add16(bytes, quint16(entry.value));
            add16(bytes, 0);
        } else {
            add32(bytes, entry.value);
        }
    }
    // A zero link ends the chain of directories.
    add32(bytes, 0);
    // The four 16-bit sample depths that tag 258 points to, eight bytes starting at bitsAt.
    for (int i = 0; i < 4; ++i)
        add16(bytes, 8);
    const QByteArray strip = qCompress(QByteArray(64, '\0')).mid(4);
    // All strips share the one piece of data at the end, so the file stays small however many
    // strips it declares.
    for (quint32 i = 0; i < strips; ++i)
        add32(bytes, dataAt);
    for (quint32 i = 0; i < strips; ++i)
        add32(bytes, quint32(strip.size()));
    return bytes + strip;
}

// Inserts an EXIF block with the given orientation tag right after the JPEG start marker.
QByteArray withExifOrientation(const QByteArray &jpeg, quint16 orientation) {
    // The EXIF block is a small TIFF of its own: little-endian mark, then the offset 8 of its
    // directory, which follows at once.
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    tiff.append("\x01\x00", 2);         // one entry
    tiff.append("\x12\x01\x03\x00", 4); // tag 0x0112, SHORT
    tiff.append("\x01\x00\x00\x00", 4); // count 1
    // The SHORT value goes low byte first, as the little-endian mark demands, and two zero bytes
    // fill the rest of its field.
    tiff.append(char(orientation & 0xff));
    tiff.append(char(orientation >> 8));
    tiff.append("\x00\x00", 2);
    tiff.append("\x00\x00\x00\x00", 4); // no next directory
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xff\xe1", 2);
    // A JPEG segment length counts its own two bytes but not the marker. The TIFF part is 26 bytes
    // and the payload 32, so 34 is written, high byte first, unlike the numbers inside the block.
    const quint16 length = quint16(payload.size() + 2);
    segment.append(char(length >> 8));
    segment.append(char(length & 0xff));
    segment.append(payload);
    // The first two bytes are the start marker, which has to stay in front; the rest of the JPEG
    // follows the new segment unchanged.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// Stored 40 x 20: left half dark, right half light; grayscale so that the JPEG keeps it crisp.
QImage halves() {
    // A new QImage has undefined pixels; the two rectangles together cover all of it. Gray levels
    // 20 and 235 leave room for JPEG losses around the limits of 60 and 200 used in the checks.
    QImage image(40, 20, QImage::Format_Grayscale8);
    QPainter painter(&image);
    painter.fillRect(0, 0, 20, 20, QColor(20, 20, 20));
    painter.fillRect(20, 0, 20, 20, QColor(235, 235, 235));
    return image;
}

// For a gray pixel qGray gives back the level itself, and pixel() reads any format, so decoded
// pictures need no conversion first.
int grayAt(const QImage &image, int x, int y) {
    return qGray(image.pixel(x, y));
}

// A picture in which a shift by a few pixels shows. Alpha runs from 200 to 255, so no pixel is
// fully transparent. At (300, 10) red is 44, green 10, blue 2130 % 256 = 82 and alpha 200 + 310 %
// 56 = 230.
QImage gradient(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba(x % 256, y % 256, (x * 7 + y * 3) % 256, 200 + (x + y) % 56));
    return image;
}

} // namespace

class ImageDecodingTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init() before each test function and each data row, so a limit changed by one
    // test does not reach the next. The figures below assume these 2048 MB.
    void init() { setImageAllocationLimit(2048); }
    void allocationLimitIsClamped();
    // Qt Test runs a slot ending in _data first and then the slot of the plain name once for each
    // row it added.
    void highResolution_data();
    void highResolution();
    void emptyAndForeignBytes();
    void supportedFormatsDecode_data();
    void supportedFormatsDecode();
    void formatsOutsideTheSupportedSetAreRefused();
    void hugeHeaderIsRefusedWithoutDecoding();
    void regionOfAHugeJpegStillDecodes();
    void decoderMemoryCounts_data();
    void decoderMemoryCounts();
    void exifOrientationIsTheDisplayedTruth();
    void scaledDecode();
    void regions();
    void tilePlan();
    void tiledProcessingMatchesWholeDecode_data();
    void tiledProcessingMatchesWholeDecode();
    void tiledProcessingRefusesWrongSizedResults();
};

// The limit is held within 256 to 4096 MB: 100 is raised to 256, 5000 lowered to 4096, and 1024 is
// taken as it is.
void ImageDecodingTest::allocationLimitIsClamped() {
    QCOMPARE(imageAllocationLimitMegabytes(), 2048);
    setImageAllocationLimit(100);
    QCOMPARE(imageAllocationLimitMegabytes(), 256);
    setImageAllocationLimit(5000);
    QCOMPARE(imageAllocationLimitMegabytes(), 4096);
    setImageAllocationLimit(1024);
    QCOMPARE(imageAllocationLimitMegabytes(), 1024);
}

// Width above 4096 or height above 6144 is enough by itself, whatever the pixel count: 10 x 6145
// is high. The bounds belong to their axes, so 4096 x 6144 is not high while the same size turned
// on its side is.
void ImageDecodingTest::highResolution_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("high");
    QTest::newRow("4096 x 6144") << QSize(4096, 6144) << false;
    QTest::newRow("4097 x 10") << QSize(4097, 10) << true;
    QTest::newRow("4096 x 6145") << QSize(4096, 6145) << true;
    QTest::newRow("6144 x 4096") << QSize(6144, 4096) << true;
    QTest::newRow("10 x 6145") << QSize(10, 6145) << true;
    // QSize() is -1 x -1, which must not count as high.
    QTest::newRow("invalid") << QSize() << false;
}

void ImageDecodingTest::highResolution() {
    QFETCH(QSize, size);
    QFETCH(bool, high);
    QCOMPARE(isHighResolution(size), high);
}

void ImageDecodingTest::emptyAndForeignBytes() {
    const ImageProbe empty = probeImage(QByteArray());
    QVERIFY(!empty.size.isValid());
    QCOMPARE(empty.encodedBytes, 0);
    QCOMPARE(empty.decodedBytes, 0);
    // An unreadable input is reported as outside the limit too, although it needs no memory.
    QVERIFY(!empty.readable && !empty.highResolution && !empty.withinMemoryLimit);

    const QByteArray text("this is not a picture at all");
    const ImageProbe foreign = probeImage(text);
    // The byte count is filled in even when the content is not recognised.
    QCOMPARE(foreign.encodedBytes, text.size());
    QVERIFY(!foreign.readable);
    QVERIFY(decodeImage(text).isNull());
    QVERIFY(decodeImage(QByteArray()).isNull());

    // A known signature with nothing behind it.
    QVERIFY(!probeImage(QByteArray("\x89PNG\r\n\x1a\n", 8)).readable);
}

void ImageDecodingTest::supportedFormatsDecode_data() {
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("png") << QByteArray("png");
    QTest::newRow("jpeg") << QByteArray("jpeg");
    QTest::newRow("bmp") << QByteArray("bmp");
    QTest::newRow("tiff") << QByteArray("tiff");
    QTest::newRow("webp") << QByteArray("webp");
}

void ImageDecodingTest::supportedFormatsDecode() {
    QFETCH(QByteArray, format);
    // Writing some formats depends on the installed plugins; without one the row is skipped, not
    // failed.
    if (!QImageWriter::supportedImageFormats().contains(format))
        QSKIP("The image library here cannot write this format.");
    // Odd, unequal sides make a swapped or rounded size show up.
    const QByteArray bytes = encode(gradient(33, 17), format.constData());
    QVERIFY(!bytes.isEmpty());
    QCOMPARE(supportedImageFormat(bytes), format);
    const ImageProbe probe = probeImage(bytes);
    QVERIFY(probe.readable);
    QCOMPARE(probe.size, QSize(33, 17));
    // Counted as four bytes a pixel for every format, 33 * 17 * 4 = 2244, even where the file
    // stores fewer channels.
    QCOMPARE(probe.decodedBytes, qint64(33 * 17 * 4));
    QVERIFY(probe.withinMemoryLimit);
    QVERIFY(!probe.highResolution);
    QCOMPARE(decodeImage(bytes).size(), QSize(33, 17));
}

void ImageDecodingTest::formatsOutsideTheSupportedSetAreRefused() {
    // Formats the image library reads but the program does not take from a project file.
    const QByteArray xpm = encode(gradient(8, 8), "xpm");
    // Without this check an XPM writer that failed would give empty bytes, and the refusals below
    // would pass for the wrong reason.
    QVERIFY(!xpm.isEmpty());
    QVERIFY(supportedImageFormat(xpm).isEmpty());
    QVERIFY(!probeImage(xpm).readable);
    QVERIFY(decodeImage(xpm).isNull());
    // Every way in must refuse by itself: probe, whole, scaled and region decode.
    QVERIFY(decodeImageScaled(xpm, QSize(4, 4)).isNull());
    QVERIFY(decodeImageRegion(xpm, QRect(0, 0, 4, 4)).isNull());

    const QByteArray svg("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                         "<rect width=\"10\" height=\"10\" fill=\"red\"/></svg>");
    QVERIFY(!probeImage(svg).readable);
    QVERIFY(decodeImage(svg).isNull());

    // A PNG signature in front of other content is not handed to another decoder.
    const QByteArray bmp = encode(gradient(8, 8), "bmp");
    QVERIFY(decodeImage(QByteArray("\x89PNG\r\n\x1a\n", 8) + bmp).isNull());
}

void ImageDecodingTest::hugeHeaderIsRefusedWithoutDecoding() {
    const QByteArray bytes = pngClaiming(30000, 20000);
    const ImageProbe probe = probeImage(bytes);
    // Readable although nearly all pixel data is absent, because the probe goes by the header.
    QVERIFY(probe.readable);
    QCOMPARE(probe.size, QSize(30000, 20000));
    // 30000 * 20000 * 4 = 2,400,000,000 bytes, beyond both a signed 32-bit integer and the limit
    // of 2048 * 1048576 = 2,147,483,648.
    QCOMPARE(probe.decodedBytes, qint64(2400000000));
    QVERIFY(probe.highResolution);
    QVERIFY(!probe.withinMemoryLimit);
    QVERIFY(decodeImage(bytes).isNull());
    // Working in tiles is no way around the limit: the assembled result would be just as large.
    QVERIFY(processImageInTiles(
                bytes, [](const QImage &image) { return image; }, 2048, 64)
                .isNull());

    // The same header is within a 4096 MB limit.
    setImageAllocationLimit(4096);
    QVERIFY(probeImage(bytes).withinMemoryLimit);
}

// The limit refuses the whole picture, yet a small region of the same JPEG is still delivered.
void ImageDecodingTest::regionOfAHugeJpegStillDecodes() {
    const QByteArray bytes = jpegClaiming(30000, 20000);
    QVERIFY(!bytes.isEmpty());
    const ImageProbe probe = probeImage(bytes);
    QCOMPARE(probe.size, QSize(30000, 20000));
    QVERIFY(!probe.withinMemoryLimit);
    QVERIFY(decodeImage(bytes).isNull());
    const QImage part = decodeImageRegion(bytes, QRect(0, 0, 48, 32));
    // Only the size is compared. The file codes just 64 x 64 pixels, and a claimed row of 30000
    // lays them out differently from the source.
    QCOMPARE(part.size(), QSize(48, 32));
}

void ImageDecodingTest::decoderMemoryCounts_data() {
    // What a decoder holds beside the picture counts toward the limit: a one-strip TIFF is held whole once more
    // while it is decoded, a progressive JPEG keeps the coefficients of the whole picture. None of these is decoded.
    QTest::addColumn<QByteArray>("bytes");
    // The picture's own bytes, equal within each pair of rows; what differs inside a pair is the
    // memory the decoder needs besides.
    QTest::addColumn<qint64>("decoded");
    QTest::addColumn<bool>("within");
    // 1,936,000,000 bytes, under the limit of 2,147,483,648. Holding the single strip as well
    // doubles that to 3,872,000,000, while a strip of 16 rows adds only about 1.4 million.
    const qint64 tiff = qint64(22000) * 22000 * 4;
    QTest::newRow("TIFF in one deflate strip") << tiffClaiming(22000, 22000, 22000) << tiff << false;
    QTest::newRow("TIFF in strips of 16 rows") << tiffClaiming(22000, 22000, 16) << tiff << true;
    // 1,600,000,000 bytes fit alone; with the 800,000,000 for progressive coefficients the sum is
    // 2,400,000,000 and does not.
    const qint64 jpeg = qint64(20000) * 20000 * 4;
    QTest::newRow("progressive JPEG") << progressiveJpegClaiming(20000, 20000) << jpeg << false;
    QTest::newRow("baseline JPEG") << jpegClaiming(20000, 20000) << jpeg << true;
}

void ImageDecodingTest::decoderMemoryCounts() {
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, decoded);
    QFETCH(bool, within);
    QVERIFY(!bytes.isEmpty());
    const ImageProbe probe = probeImage(bytes);
    QVERIFY(probe.readable);
    QCOMPARE(probe.decodedBytes, decoded);
    // The picture alone would fit the 2048 MB limit.
    QVERIFY(probe.decodedBytes <= qint64(2048) * 1048576);
    // The limit is judged on this sum, not on the picture alone.
    QCOMPARE(probe.requiredBytes, probe.decodedBytes + probe.decoderBytes);
    QCOMPARE(probe.withinMemoryLimit, within);
    // Rows within the limit stop here, as decoding them would really allocate the claimed picture.
    if (!within) {
        QVERIFY(decodeImage(bytes).isNull());
        // A TIFF decodes whole for a reduced picture too; a JPEG scales as it decodes and keeps only its
        // coefficients (800 MB here) beside a small picture.
        if (probe.format == "tiff") {
            QVERIFY(decodeImageReduced(bytes, 64).isNull());
            QVERIFY(decodeImageScaled(bytes, QSize(100, 100)).isNull());
        }
    }
}

void ImageDecodingTest::exifOrientationIsTheDisplayedTruth() {
    // Orientation 6: the stored picture is shown turned a quarter clockwise, so its left half is on top.
    const QByteArray bytes = withExifOrientation(encode(halves(), "jpeg", 100), 6);
    const ImageProbe probe = probeImage(bytes);
    QVERIFY(probe.readable);
    // The probe reports the size as displayed: 40 x 20 stored becomes 20 x 40.
    QCOMPARE(probe.size, QSize(20, 40));

    const QImage whole = decodeImage(bytes);
    QCOMPARE(whole.size(), QSize(20, 40));
    QVERIFY(grayAt(whole, 10, 5) < 60);
    QVERIFY(grayAt(whole, 10, 35) > 200);

    // A region drawn by the user on the displayed picture is cut from the same place.
    const QImage top = decodeImageRegion(bytes, QRect(2, 2, 16, 12));
    // The turn takes stored (x, y) to displayed (19 - y, x). The displayed rectangle at (2, 2), 16
    // x 12, is therefore cut from stored x 2 to 13 and y 2 to 17, inside the dark half.
    QCOMPARE(top.size(), QSize(16, 12));
    QVERIFY(grayAt(top, 8, 6) < 60);
    // Displayed rows 26 to 39 are stored columns 26 to 39, the light half. Taken as stored
    // coordinates, the rectangle would lie below the 20 rows there are.
    const QImage bottom = decodeImageRegion(bytes, QRect(0, 26, 20, 14));
    QCOMPARE(bottom.size(), QSize(20, 14));
    QVERIFY(grayAt(bottom, 10, 7) > 200);

    const QImage scaled = decodeImageScaled(bytes, QSize(10, 10));
    // The box is fitted to the displayed shape: 20 x 40 into 10 x 10 gives 5 x 10. Fitting the
    // stored shape would give 10 x 5.
    QCOMPARE(scaled.size(), QSize(5, 10));
    QVERIFY(grayAt(scaled, 2, 1) < 60);
    QVERIFY(grayAt(scaled, 2, 8) > 200);

    // Orientation 3 (half turn) keeps the size and swaps the halves.
    const QImage turned = decodeImage(withExifOrientation(encode(halves(), "jpeg", 100), 3));
    QCOMPARE(turned.size(), QSize(40, 20));
    QVERIFY(grayAt(turned, 5, 10) > 200);
    QVERIFY(grayAt(turned, 35, 10) < 60);

    // Bytes handed to a reader that ignores the orientation (the recognition service) carry the displayed
    // picture, so that the rectangles it answers lie where the user sees them.
    QByteArray format;
    // A turned photo has to be encoded anew, and the format reported back changes to PNG with it.
    const QByteArray upright = displayOrientedImageBytes(bytes, &format);
    QCOMPARE(format, QByteArray("png"));
    QImage plainRead;
    QVERIFY(plainRead.loadFromData(upright, "PNG"));
    QCOMPARE(plainRead.size(), QSize(20, 40));
    QVERIFY(grayAt(plainRead, 10, 5) < 60);
    QVERIFY(grayAt(plainRead, 10, 35) > 200);
    const QByteArray plain = encode(halves(), "jpeg", 100);
    // Without an orientation to apply, the very same bytes come back, so the JPEG suffers no
    // second loss.
    QCOMPARE(displayOrientedImageBytes(plain, &format), plain);
    QCOMPARE(format, QByteArray("jpeg"));
}

void ImageDecodingTest::scaledDecode() {
    const QByteArray bytes = encode(gradient(200, 100), "png");
    // The requested size is a box to fit into, and a picture is never enlarged to fill it.
    QCOMPARE(decodeImageScaled(bytes, QSize(1000, 1000)).size(), QSize(200, 100));
    QCOMPARE(decodeImageScaled(bytes, QSize(50, 50)).size(), QSize(50, 25));
    // The tighter side decides: 20 / 100 is smaller than 200 / 200, so both sides shrink to a
    // fifth, 40 x 20.
    QCOMPARE(decodeImageScaled(bytes, QSize(200, 20)).size(), QSize(40, 20));
    QVERIFY(decodeImageScaled(bytes, QSize()).isNull());
}

void ImageDecodingTest::regions() {
    const QImage source = gradient(64, 48);
    const QByteArray bytes = encode(source, "png");
    // A rectangle wholly outside the picture, or one without area, gives a null image.
    QVERIFY(decodeImageRegion(bytes, QRect(100, 100, 10, 10)).isNull());
    QVERIFY(decodeImageRegion(bytes, QRect(10, 10, 0, 5)).isNull());
    // The part that overlaps is returned: columns 50 to 63 make 14, rows 40 to 47 make 8.
    const QImage clipped = decodeImageRegion(bytes, QRect(50, 40, 30, 30));
    QCOMPARE(clipped.size(), QSize(14, 8));
    // QImage equality also looks at the format, so the decoded part is brought to the format of
    // the source.
    QCOMPARE(clipped.convertToFormat(QImage::Format_ARGB32), source.copy(50, 40, 14, 8));
}

void ImageDecodingTest::tilePlan() {
    // 5000 leaves 904 after two tiles of 2048, and 3000 leaves 952 after one, hence three columns
    // by two rows.
    const QList<ImageTile> plan = planImageTiles(QSize(5000, 3000), 2048, 64);
    QCOMPARE(plan.size(), 6);
    const int widths[] = {2048, 2048, 904};
    const int heights[] = {2048, 952};
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 3; ++column) {
            // Tiles are listed row by row, from left to right.
            const ImageTile &tile = plan.at(row * 3 + column);
            QCOMPARE(tile.rect, QRect(column * 2048, row * 2048, widths[column], heights[row]));
        }
    }
    // The halo is the tile plus its margin, cut at the picture's edges. The first tile can grow
    // only right and down, to 2048 + 64 = 2112.
    QCOMPARE(plan.first().halo, QRect(0, 0, 2112, 2112));
    // The middle tile of the lower row grows on three sides; its bottom is the picture's edge,
    // 1984 + 1016 = 3000.
    QCOMPARE(plan.at(4).halo, QRect(2048 - 64, 2048 - 64, 2048 + 128, 952 + 64));

    // A tile side of 100 is raised to 256, which gives 3 x 2 tiles.
    const QList<ImageTile> small = planImageTiles(QSize(600, 300), 100, 0);
    QCOMPARE(small.size(), 6);
    QCOMPARE(small.first().rect, QRect(0, 0, 256, 256));
    const QList<ImageTile> wideHalo = planImageTiles(QSize(5000, 5000), 2048, 1000);
    // A halo is held to a third of the tile side, 2048 / 3 = 682. Tile 4 is the centre of 3 x 3,
    // so no edge cuts it and the cap shows on all four sides.
    QCOMPARE(wideHalo.at(4).halo, wideHalo.at(4).rect.adjusted(-682, -682, 682, 682));
    QVERIFY(planImageTiles(QSize(), 2048, 64).isEmpty());
    // A negative halo counts as none.
    QCOMPARE(planImageTiles(QSize(300, 300), 256, -5).first().halo, QRect(0, 0, 256, 256));
}

void ImageDecodingTest::tiledProcessingMatchesWholeDecode_data() {
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("png decodes whole") << QByteArray("png");
    QTest::newRow("jpeg decodes clips") << QByteArray("jpeg");
}

void ImageDecodingTest::tiledProcessingMatchesWholeDecode() {
    QFETCH(QByteArray, format);
    // Grayscale JPEG so that a clipped decode gives the very pixels of the whole decode.
    const QImage source =
        format == "jpeg" ? gradient(600, 300).convertToFormat(QImage::Format_Grayscale8) : gradient(600, 300);
    QByteArray bytes = encode(source, format.constData(), 95);
    // The turn makes the displayed picture 300 x 600, so tile rectangles must be mapped back to
    // stored coordinates for each clip.
    if (format == "jpeg")
        bytes = withExifOrientation(bytes, 6);
    const QImage whole = decodeImage(bytes).convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!whole.isNull());

    // The identity: a tile copied from the wrong place of its halo region, or put in the wrong place, shows.
    int calls = 0;
    const QImage identity = processImageInTiles(
        bytes,
        [&calls](const QImage &region) {
            ++calls;
            return region;
        },
        256, 20);
    QCOMPARE(identity.format(), QImage::Format_ARGB32);
    QCOMPARE(identity.size(), whole.size());
    // One call for each planned tile, six for either row.
    QCOMPARE(calls, planImageTiles(whole.size(), 256, 20).size());
    int worst = 0;
    // Keeps the largest difference in gray over all pixels, so a single misplaced tile cannot
    // vanish in an average.
    for (int y = 0; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x)
            worst = std::max(worst, qAbs(qGray(identity.pixel(x, y)) - qGray(whole.pixel(x, y))));
    QVERIFY2(worst <= 2, qPrintable(QString::number(worst)));
    // PNG loses nothing, so here every channel must match, alpha included, which the gray
    // comparison cannot see.
    if (format == "png")
        QCOMPARE(identity, whole);
}

void ImageDecodingTest::tiledProcessingRefusesWrongSizedResults() {
    const QByteArray bytes = encode(gradient(300, 300), "png");
    // A callback must return an image as large as the region it was given, halo included;
    // otherwise the whole result is null.
    QVERIFY(processImageInTiles(
                bytes, [](const QImage &region) { return region.copy(0, 0, 10, 10); }, 256, 8)
                .isNull());
    // An empty callback gives a null result too.
    QVERIFY(processImageInTiles(bytes, {}, 256, 8).isNull());
    // Alpha survives the assembly.
    const QImage transparent = processImageInTiles(
        bytes,
        [](const QImage &region) {
            QImage out(region.size(), QImage::Format_ARGB32);
            out.fill(qRgba(1, 2, 3, 0));
            return out;
        },
        256, 8);
    // The last pixel lies in the fourth tile, which starts at 256. Its colour must survive with
    // alpha 0; passing through premultiplied pixels would turn it into 0, 0, 0.
    QCOMPARE(transparent.pixel(299, 299), qRgba(1, 2, 3, 0));
}

QTEST_MAIN(ImageDecodingTest)
#include "tst_imagedecoding.moc"
