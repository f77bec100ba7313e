/*
 * Turns encoded image bytes held in memory into pixels: whole, scaled, reduced by a whole factor,
 * cut to a rectangle, or worked through tile by tile. A signature check names the decoder, a probe
 * reads the header and estimates the memory, and the decoding functions hold such an estimate
 * against a process-wide limit before they read pixels. The probe and the read after it each open
 * their own BufferReader, so no reader state passes between them. What calls do share is the limit
 * and a once flag that settles who first hands it to QImageReader.
 */
#include "imagedecoding.h"

#include "decoderfootprint.h"
#include "rowbands.h"

#include <QBuffer>
#include <QImageIOHandler>
#include <QImageReader>
#include <QTransform>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

constexpr int kDefaultLimitMegabytes = 2048;
constexpr int kMinimumLimitMegabytes = 256;
constexpr int kMaximumLimitMegabytes = 4096;

std::atomic<int> g_limitMegabytes{kDefaultLimitMegabytes};
// Used up by whichever comes first, the first BufferReader or setImageAllocationLimit; after that
// ensureReaderLimit changes nothing.
std::once_flag g_readerLimitOnce;

// The reader library starts with a lower limit of its own; hand ours on before the first read.
void ensureReaderLimit() {
    std::call_once(g_readerLimitOnce, [] { QImageReader::setAllocationLimit(g_limitMegabytes.load()); });
}

// A reader over an in-memory buffer that only ever uses the decoder of the recognised format: bytes from a
// project file never reach a plugin that merely claims them.
class BufferReader {
public:
    // Returns early, leaving m_open false, when the signature is unknown or the buffer will not
    // open. Callers must test isOpen() before they touch reader().
    BufferReader(const QByteArray &bytes, bool autoTransform) {
        ensureReaderLimit();
        const QByteArray format = supportedImageFormat(bytes);
        if (format.isEmpty())
            return;
        m_buffer.setData(bytes);
        if (!m_buffer.open(QIODevice::ReadOnly))
            return;
        m_reader.setDevice(&m_buffer);
        m_reader.setFormat(format);
        // With detection left on, the reader would go on to test the content against other plugins
        // when the one for the set format turns it down.
        m_reader.setAutoDetectImageFormat(false);
        m_reader.setAutoTransform(autoTransform);
        m_open = true;
    }

    bool isOpen() const { return m_open; }
    QImageReader &reader() { return m_reader; }

    // Maps stored pixels onto displayed pixels: mirror, flip, then a clockwise quarter turn, as the reader
    // applies them.
    QTransform orientation(const QSize &storedSize) {
        // Only three bits need testing, because a half turn is mirror plus flip and a 270 degree
        // turn is all three. The offsets bring the result back to positive coordinates. For a
        // stored 100 x 60 picture with a quarter turn, the point (10, 20) lands at (60 - 20, 10) =
        // (40, 10) in the displayed 60 x 100. Mirror and flip come before the turn, so w and h
        // remain the stored extents throughout.
        const QImageIOHandler::Transformations t = m_reader.transformation();
        const double w = storedSize.width();
        const double h = storedSize.height();
        QTransform result;
        if (t & QImageIOHandler::TransformationMirror)
            result *= QTransform(-1.0, 0.0, 0.0, 1.0, w, 0.0);
        if (t & QImageIOHandler::TransformationFlip)
            result *= QTransform(1.0, 0.0, 0.0, -1.0, 0.0, h);
        if (t & QImageIOHandler::TransformationRotate90)
            result *= QTransform(0.0, 1.0, -1.0, 0.0, h, 0.0);
        return result;
    }

    // The quarter-turn bit is also part of the 270 degree and the mirrored quarter-turn values, so
    // this one test covers every case where width and height change places.
    bool swapsAxes() { return m_reader.transformation() & QImageIOHandler::TransformationRotate90; }

private:
    // Declared before the reader, and so destroyed after it: m_reader keeps a pointer to this
    // buffer.
    QBuffer m_buffer;
    QImageReader m_reader;
    bool m_open = false;
};

// Whether decoding that takes this many bytes stays inside the limit.
bool fitsLimit(qint64 bytes) {
    // Widened before multiplying, since 2048 x 1048576 is already one more than an int can hold. A
    // need of exactly the limit still fits.
    return qint64(imageAllocationLimitMegabytes()) * 1048576 >= bytes;
}

// The length is passed in because some signatures contain a zero byte, where a C string would end.
// The size test comes first and keeps memcmp inside the buffer, so short or empty input simply
// does not match.
bool startsWith(const QByteArray &bytes, const char *signature, qsizetype length, qsizetype offset = 0) {
    return bytes.size() >= offset + length && std::memcmp(bytes.constData() + offset, signature, length) == 0;
}

} // namespace

void setImageAllocationLimit(int megabytes) {
    // Out-of-range requests are moved to the nearest bound, not refused: 100 becomes 256 and 10000
    // becomes 4096.
    const int limit = std::clamp(megabytes, kMinimumLimitMegabytes, kMaximumLimitMegabytes);
    g_limitMegabytes.store(limit);
    // The empty call uses up the flag, so a later first reader does not set the limit again. It
    // also waits for an ensureReaderLimit call already under way, whose possibly older value could
    // otherwise overwrite the one set on the next line.
    std::call_once(g_readerLimitOnce, [] {});
    QImageReader::setAllocationLimit(limit);
}

int imageAllocationLimitMegabytes() {
    return g_limitMegabytes.load();
}

// Looks at the leading bytes only, so a match does not promise that the rest decodes. The name
// returned also goes to QImageReader::setFormat and must stay one that Qt's plugins answer to.
QByteArray supportedImageFormat(const QByteArray &bytes) {
    if (startsWith(bytes, "\x89PNG\r\n\x1a\n", 8))
        return QByteArrayLiteral("png");
    if (startsWith(bytes, "\xff\xd8\xff", 3))
        return QByteArrayLiteral("jpeg");
    if (startsWith(bytes, "BM", 2))
        return QByteArrayLiteral("bmp");
    // TIFF comes in two byte orders: the number 42 ('*') follows low byte first after II and high
    // byte first after MM.
    if (startsWith(bytes, "II*\0", 4) || startsWith(bytes, "MM\0*", 4))
        return QByteArrayLiteral("tiff");
    // RIFF is a container for other kinds of content too. Its bytes 4 to 7 hold a length, which is
    // why the tag that settles the matter is compared at offset 8.
    if (startsWith(bytes, "RIFF", 4) && startsWith(bytes, "WEBP", 4, 8))
        return QByteArrayLiteral("webp");
    return QByteArray();
}

// Width and height are not interchangeable here: 4096 x 6144 is ordinary, while 6144 x 4096, with
// the same number of pixels, is high resolution because of its width.
bool isHighResolution(const QSize &size) {
    if (!size.isValid())
        return false;
    // Wider than 4096, taller than 6144 or more pixels than 4096 x 6144: a 4096 x 6144 portrait photo is the
    // largest ordinary picture.
    const qint64 pixels = qint64(size.width()) * qint64(size.height());
    return size.width() > 4096 || size.height() > 6144 || pixels > qint64(4096) * 6144;
}

// Each early return hands back a partly filled probe: encodedBytes is set, but size and the other
// byte counts keep their defaults. Callers therefore test readable before they rely on the rest.
ImageProbe probeImage(const QByteArray &bytes) {
    ImageProbe probe;
    probe.encodedBytes = bytes.size();
    if (bytes.isEmpty())
        return probe;
    BufferReader source(bytes, true);
    if (!source.isOpen())
        return probe;
    QImageReader &reader = source.reader();
    const bool canRead = reader.canRead();
    const QSize stored = reader.size();
    probe.format = reader.format();
    if (!canRead || !stored.isValid())
        return probe;
    probe.readable = true;
    // The reader reports the size as stored even when it will turn the picture on reading. A
    // stored 4000 x 3000 photo with a quarter turn becomes 3000 x 4000 here.
    probe.size = source.swapsAxes() ? stored.transposed() : stored;
    // For 4000 x 3000 this gives 48000000 bytes. The factors are widened first so that large
    // dimensions cannot overflow an int.
    probe.decodedBytes = qint64(probe.size.height()) * qint64(probe.size.width()) * 4;
    probe.decoderBytes = decoderHeldBytes(bytes, probe.format, stored);
    probe.requiredBytes = probe.decodedBytes + probe.decoderBytes;
    probe.highResolution = isHighResolution(probe.size);
    probe.withinMemoryLimit = fitsLimit(probe.requiredBytes);
    return probe;
}

QImage decodeImage(const QByteArray &bytes) {
    const ImageProbe probe = probeImage(bytes);
    if (!probe.readable || !probe.withinMemoryLimit)
        return QImage();
    BufferReader source(bytes, true);
    if (!source.isOpen())
        return QImage();
    return source.reader().read();
}

namespace {

// Rounds up for positive values: 10 by 4 is (10 + 3) / 4 = 3. The sum is made in 64 bits so that a
// value near the top of int does not overflow.
int ceilDivide(int value, int divisor) {
    return int((qint64(value) + divisor - 1) / divisor);
}

// The JPEG decoder scales while it decodes (fewer coefficients per block); the other decoders would decode
// the whole picture and scale it in 32 bits.
bool decoderScales(const QByteArray &format) {
    return format == "jpeg";
}

QImage decodeScaledByReader(const QByteArray &bytes, const ImageProbe &probe, const QSize &target) {
    // The decoder holds what it holds whatever it scales to; the picture it makes is the target.
    if (!fitsLimit(probe.decoderBytes + qint64(target.width()) * qint64(target.height()) * 4))
        return QImage();
    BufferReader source(bytes, true);
    if (!source.isOpen())
        return QImage();
    // target is in displayed orientation, but the reader scales before it turns. With a quarter
    // turn, a displayed 300 x 400 has to be requested as 400 x 300.
    if (target != probe.size)
        source.reader().setScaledSize(source.swapsAxes() ? target.transposed() : target);
    return source.reader().read();
}

// One-bit pictures (scans, line art) are reduced from their bits: each block's count of set pixels gives the
// mix of the two colours, with no 32-bit copy of the rows.
bool reduceOneBitRows(const QImage &image, int factor, QImage &output, int firstRow, int endRow) {
    const bool msbFirst = image.format() == QImage::Format_Mono;
    // False means that nothing has been written to output and the caller must use reduceRows
    // instead. A colour table with fewer than two entries goes that way too.
    if ((!msbFirst && image.format() != QImage::Format_MonoLSB) || image.colorCount() < 2)
        return false;
    const bool alpha = output.format() == QImage::Format_ARGB32_Premultiplied;
    // Averaging needs premultiplied colours, or a transparent entry would tint the mix. Without
    // alpha in the output the top byte is forced to 0xff instead.
    auto premultiplied = [alpha](QRgb colour) { return alpha ? qPremultiply(colour) : (colour | 0xff000000u); };
    const QRgb zero = premultiplied(image.color(0));
    const QRgb one = premultiplied(image.color(1));
    const int width = image.width();
    const int height = image.height();
    const int outWidth = output.width();
    // Built once, even if several bands get here together, and only read afterwards.
    static const std::array<quint8, 256> bitsSet = [] {
        std::array<quint8, 256> table{};
        for (int value = 0; value < 256; ++value)
            table[size_t(value)] = quint8(std::popcount(unsigned(value)));
        return table;
    }();
    std::vector<quint32> ones(static_cast<size_t>(outWidth));
    for (int row = firstRow; row < endRow; ++row) {
        std::fill(ones.begin(), ones.end(), 0u);
        const int top = row * factor;
        const int bottom = std::min(height, top + factor);
        for (int y = top; y < bottom; ++y) {
            const uchar *bits = image.constScanLine(y);
            for (int ox = 0; ox < outWidth; ++ox) {
                const int start = ox * factor;
                const int end = std::min(width, start + factor);
                quint32 count = 0;
                // Visits each byte that the block touches; end is exclusive, hence end - 1. With
                // factor 10, block 1 covers pixels 10 to 19: bits 2 to 7 of byte 1 and bits 0 to 3
                // of byte 2, counted from the byte's first pixel.
                for (int byte = start >> 3; byte <= (end - 1) >> 3; ++byte) {
                    const int lo = std::max(start, byte * 8) - byte * 8;
                    const int hi = std::min(end, byte * 8 + 8) - byte * 8;
                    // Keeps pixels lo up to, but not including, hi. In the example above, most
                    // significant bit first, the masks are 0x3f and 0xf0, which count 6 + 4 = 10
                    // pixels; with the other bit order they are 0xfc and 0x0f.
                    const unsigned mask = msbFirst ? ((0xffu >> lo) & (0xffu << (8 - hi))) & 0xffu
                                                   : ((0xffu << lo) & (0xffu >> (8 - hi))) & 0xffu;
                    count += bitsSet[bits[byte] & mask];
                }
                ones[size_t(ox)] += count;
            }
        }
        QRgb *out = reinterpret_cast<QRgb *>(output.scanLine(row));
        for (int ox = 0; ox < outWidth; ++ox) {
            // Pixels really in the block, fewer at the right and bottom edges: with width 10 and
            // factor 4 the third block is min(10, 12) - 8 = 2 wide. It is never zero, because the
            // output size is the source size divided and rounded up.
            const quint32 total = quint32(bottom - top) * quint32(std::min(width, (ox + 1) * factor) - ox * factor);
            const quint32 set = ones[size_t(ox)];
            // Weighted mean rounded to nearest. With 4 of 16 pixels set, colour 0 at 0 and colour
            // 1 at 255, it is (0 x 12 + 255 x 4 + 8) / 16 = 64.
            auto mix = [total, set](int a, int b) {
                return int((quint32(a) * (total - set) + quint32(b) * set + total / 2) / total);
            };
            out[ox] = qRgba(mix(qRed(zero), qRed(one)), mix(qGreen(zero), qGreen(one)), mix(qBlue(zero), qBlue(one)),
                            mix(qAlpha(zero), qAlpha(one)));
        }
    }
    return true;
}

// Sums one band of source rows into output rows [firstRow, endRow) of the reduction.
void reduceRows(const QImage &image, int factor, QImage &output, int firstRow, int endRow) {
    const int width = image.width();
    const int height = image.height();
    const int outWidth = output.width();
    // A few output rows at a time: the converted band stays small however wide the picture is.
    const qint64 bandBytes = qint64(width) * factor * 4;
    // Aims at about 4 MB of converted rows per step. Width 8000 and factor 4 need 128000 bytes per
    // output row, so 32 rows go together. The lower bound of 1 keeps the loop moving for very wide
    // pictures.
    const int rowsPerStep = int(std::clamp<qint64>((qint64(4) << 20) / std::max<qint64>(1, bandBytes), 1, 64));
    std::vector<quint32> sums(size_t(outWidth) * 4);
    std::vector<quint32> counts(static_cast<size_t>(outWidth));
    const QImage::Format format = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    for (int outRow = firstRow; outRow < endRow; outRow += rowsPerStep) {
        const int stepEnd = std::min(endRow, outRow + rowsPerStep);
        const int sourceTop = outRow * factor;
        const int sourceBottom = std::min(height, stepEnd * factor);
        // copy() keeps the source's own pixel format, so only this strip ever exists in 32 bits.
        // Converting the whole image first would lose that saving.
        const QImage band = image.copy(0, sourceTop, width, sourceBottom - sourceTop).convertToFormat(format);
        for (int row = outRow; row < stepEnd; ++row) {
            std::fill(sums.begin(), sums.end(), 0u);
            std::fill(counts.begin(), counts.end(), 0u);
            // Rows are counted within the strip from here on: for output row 5, factor 4 and a
            // strip starting at source row 16, the block begins at 20 - 16 = 4.
            const int top = row * factor - sourceTop;
            const int bottom = std::min(band.height(), top + factor);
            for (int y = top; y < bottom; ++y) {
                const QRgb *line = reinterpret_cast<const QRgb *>(band.constScanLine(y));
                for (int x = 0; x < width; ++x) {
                    const int ox = x / factor;
                    const QRgb pixel = line[x];
                    quint32 *sum = &sums[size_t(ox) * 4];
                    sum[0] += qRed(pixel);
                    sum[1] += qGreen(pixel);
                    sum[2] += qBlue(pixel);
                    sum[3] += qAlpha(pixel);
                    ++counts[size_t(ox)];
                }
            }
            QRgb *out = reinterpret_cast<QRgb *>(output.scanLine(row));
            for (int ox = 0; ox < outWidth; ++ox) {
                const quint32 count = std::max(1u, counts[size_t(ox)]);
                const quint32 *sum = &sums[size_t(ox) * 4];
                // Adding half the count rounds to nearest: a total of 10 over 4 pixels gives 3,
                // not 2.
                auto average = [count](quint32 total) { return int((total + count / 2) / count); };
                out[ox] = qRgba(average(sum[0]), average(sum[1]), average(sum[2]), average(sum[3]));
            }
        }
    }
}

} // namespace

QImage reduceImage(const QImage &image, int factor) {
    if (image.isNull() || factor < 1)
        return QImage();
    if (factor == 1)
        return image;
    // Must stay the same choice as in reduceRows, which writes its averaged pixels into output
    // without converting them.
    const QImage::Format format = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    QImage output(ceilDivide(image.width(), factor), ceilDivide(image.height(), factor), format);
    if (output.isNull())
        return QImage();
    const int bands = imageBandCount(qint64(image.width()) * image.height(), output.height());
    // Each call writes only the rows from firstRow up to endRow and keeps its own sums, so no band
    // depends on another's result.
    forEachImageBand(bands, output.height(), [&](int, int firstRow, int endRow) {
        if (!reduceOneBitRows(image, factor, output, firstRow, endRow))
            reduceRows(image, factor, output, firstRow, endRow);
    });
    return output;
}

QImage decodeImageReduced(const QByteArray &bytes, int factor) {
    const ImageProbe probe = probeImage(bytes);
    if (!probe.readable || factor < 1)
        return QImage();
    if (factor == 1)
        return decodeImage(bytes);
    const QSize target(ceilDivide(probe.size.width(), factor), ceilDivide(probe.size.height(), factor));
    // Comes before the whole-picture limit test on purpose: decodeScaledByReader makes its own
    // check against the smaller target.
    if (decoderScales(probe.format))
        return decodeScaledByReader(bytes, probe, target);
    // The remaining formats are decoded whole before they are reduced, so the full estimate has to
    // fit however large the factor is.
    if (!probe.withinMemoryLimit)
        return QImage();
    BufferReader source(bytes, true);
    if (!source.isOpen())
        return QImage();
    // In the decoder's own format: a 1-bit or paletted picture stays small here.
    return reduceImage(source.reader().read(), factor);
}

QByteArray displayOrientedImageBytes(const QByteArray &bytes, QByteArray *format) {
    const QByteArray own = supportedImageFormat(bytes);
    bool turned = false;
    {
        // The scope lets this reader go before decodeImage opens others. Only the header's
        // orientation is asked for, so pictures that need no turning are never decoded.
        BufferReader source(bytes, true);
        turned = source.isOpen() && source.reader().transformation() != QImageIOHandler::TransformationNone;
    }
    // Bytes of an unrecognised format also count as not turned: they come back unchanged, with an
    // empty format.
    if (!turned) {
        if (format)
            *format = own;
        return bytes;
    }
    const QImage image = decodeImage(bytes);
    QByteArray png;
    if (!image.isNull()) {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // A failed save may leave part of a file behind; clearing it makes empty the one sign of
        // failure, for the bytes and the format alike.
        if (!image.save(&buffer, "PNG"))
            png.clear();
    }
    if (format)
        *format = png.isEmpty() ? QByteArray() : QByteArrayLiteral("png");
    return png;
}

QImage decodeImageRegionReduced(const QByteArray &bytes, const QRect &rect, int factor) {
    if (factor < 1)
        return QImage();
    return reduceImage(decodeImageRegion(bytes, rect), factor);
}

QImage decodeImageScaled(const QByteArray &bytes, const QSize &maximumSize) {
    const ImageProbe probe = probeImage(bytes);
    if (!probe.readable || !maximumSize.isValid())
        return QImage();
    QSize target = probe.size;
    if (target.width() > maximumSize.width() || target.height() > maximumSize.height()) {
        target = target.scaled(maximumSize, Qt::KeepAspectRatio);
        // A very slender picture must not scale to nothing.
        target = target.expandedTo(QSize(1, 1));
    }
    if (target == probe.size || decoderScales(probe.format))
        return decodeScaledByReader(bytes, probe, target);
    // A whole reduction first, then the last smooth step from a picture at most twice the target.
    const int factor =
        std::max(1, std::min(probe.size.width() / target.width(), probe.size.height() / target.height()));
    // The factor is the smaller of the two ratios, so the reduced picture is not below the target
    // on either axis. A 4000 x 3000 PNG bound for 900 x 675 has factor 4, is reduced to 1000 x 750
    // and then smoothed down to size.
    const QImage reduced = decodeImageReduced(bytes, factor);
    if (reduced.isNull() || reduced.size() == target)
        return reduced;
    return reduced.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage decodeImageRegion(const QByteArray &bytes, const QRect &rect) {
    const ImageProbe probe = probeImage(bytes);
    if (!probe.readable)
        return QImage();
    const QRect clip = rect.intersected(QRect(QPoint(0, 0), probe.size));
    if (!clip.isValid() || clip.width() < 1 || clip.height() < 1)
        return QImage();
    BufferReader source(bytes, true);
    if (!source.isOpen())
        return QImage();
    QImageReader &reader = source.reader();
    // A decoder that cannot clip decodes the whole picture; one that can still holds what it holds.
    const qint64 clipBytes = qint64(clip.width()) * qint64(clip.height()) * 4;
    if (!(reader.supportsOption(QImageIOHandler::ClipRect) ? fitsLimit(probe.decoderBytes + clipBytes)
                                                           : probe.withinMemoryLimit))
        return QImage();
    // The clip is given to the decoder in stored pixels; the orientation is applied after clipping.
    const QSize stored = source.swapsAxes() ? probe.size.transposed() : probe.size;
    // orientation() maps stored to displayed, so its inverse takes the clip back. For a stored 100
    // x 60 picture shown turned as 60 x 100, the displayed clip at (40, 10) of 20 x 30 becomes the
    // stored clip at (10, 0) of 30 x 20. QRectF carries the true outer edges through the mapping.
    const QRect storedClip = source.orientation(stored).inverted().mapRect(QRectF(clip)).toRect();
    reader.setClipRect(storedClip);
    const QImage image = reader.read();
    // The size tells what the decoder did: the clip's size is the region itself, the whole
    // picture's size means the clip was not applied and is cut here, and anything else is refused.
    if (image.size() == clip.size())
        return image;
    if (image.size() == probe.size)
        return image.copy(clip);
    return QImage();
}

QList<ImageTile> planImageTiles(const QSize &size, int tileEdge, int halo) {
    QList<ImageTile> plan;
    if (!size.isValid())
        return plan;
    // The tile rectangles cover the picture without overlap; only the halos overlap. For 2500 x
    // 1000 with edge 1024 and halo 32, the tiles start at x 0, 1024 and 2048, the last 452 wide,
    // and the second one's halo spans x 992 to 2079.
    const int edge = std::clamp(tileEdge, 256, 8192);
    const int margin = std::max(0, std::min(halo, edge / 3));
    const QRect bounds(QPoint(0, 0), size);
    for (int y = 0; y < size.height(); y += edge) {
        for (int x = 0; x < size.width(); x += edge) {
            ImageTile tile;
            tile.rect = QRect(x, y, std::min(edge, size.width() - x), std::min(edge, size.height() - y));
            tile.halo = tile.rect.adjusted(-margin, -margin, margin, margin).intersected(bounds);
            plan.append(tile);
        }
    }
    return plan;
}

QImage processImageInTiles(const QByteArray &bytes, const std::function<QImage(const QImage &)> &operation,
                           int tileEdge, int halo) {
    const ImageProbe probe = probeImage(bytes);
    if (!probe.readable || !probe.withinMemoryLimit || !operation)
        return QImage();
    QImage result(probe.size, QImage::Format_ARGB32);
    if (result.isNull())
        return QImage();

    bool decodesClips = false;
    {
        BufferReader source(bytes, false);
        decodesClips = source.isOpen() && source.reader().supportsOption(QImageIOHandler::ClipRect);
    }
    QImage whole;
    // Without clip support each region would cost a full decode, so the picture is decoded once
    // and the tiles are copied out of it.
    if (!decodesClips) {
        whole = decodeImage(bytes);
        if (whole.isNull())
            return QImage();
    }

    for (const ImageTile &tile : planImageTiles(probe.size, tileEdge, halo)) {
        const QImage region = decodesClips ? decodeImageRegion(bytes, tile.halo) : whole.copy(tile.halo);
        if (region.isNull())
            return QImage();
        const QImage processed = operation(region);
        // The row copies below index the result with the region's coordinates, so a different
        // size, including that of a null image, has to stop here.
        if (processed.size() != region.size())
            return QImage();
        const QImage argb = processed.convertToFormat(QImage::Format_ARGB32);
        // Where the tile starts inside its halo region: 1024 - 992 = 32 for an inner tile, but 0
        // at the picture's left or top edge, where the halo was clipped. Only the tile's own
        // pixels are copied, and the halo's are dropped.
        const QPoint from = tile.rect.topLeft() - tile.halo.topLeft();
        const qsizetype rowBytes = qsizetype(tile.rect.width()) * 4;
        for (int row = 0; row < tile.rect.height(); ++row) {
            const uchar *src = argb.constScanLine(from.y() + row) + qsizetype(from.x()) * 4;
            uchar *dst = result.scanLine(tile.rect.y() + row) + qsizetype(tile.rect.x()) * 4;
            std::memcpy(dst, src, size_t(rowBytes));
        }
    }
    return result;
}
