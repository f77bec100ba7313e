/*
 * Estimates, from header fields and without decoding, how many bytes are held while a TIFF, JPEG,
 * PNG or WebP picture is decoded. decoderHeldBytes picks the parser by format name; the TIFF and
 * JPEG parsers walk the file through the bounds-checked Bytes, the other two look at fixed offsets
 * after a size check. Zero means that there is no estimate, because the format is another one, the
 * header cannot be followed or the picture is of a kind that is not charged.
 */
#include "decoderfootprint.h"

#include <QList>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <optional>

namespace {

constexpr qint64 kCap = qint64(1) << 62;

qint64 product(std::initializer_list<qint64> factors) {
    qint64 result = 1;
    for (const qint64 factor : factors) {
        if (factor <= 0)
            return 0;
        // Dividing the cap keeps the test itself from overflowing: at 2^40 with a factor of 2^30,
        // kCap / factor is 2^32, so the cap is returned before multiplying.
        if (result > kCap / factor)
            return kCap;
        result *= factor;
    }
    return result;
}

qint64 sum(std::initializer_list<qint64> terms) {
    qint64 result = 0;
    for (const qint64 term : terms)
        result = std::min(kCap, result + std::clamp<qint64>(term, 0, kCap));
    return result;
}

// Rounds up: 17 bits need (17 + 7) / 8 = 3 bytes.
qint64 ceilDivide(qint64 value, qint64 divisor) {
    return divisor <= 0 ? 0 : (value + divisor - 1) / divisor;
}

// Unsigned integers of 1 to 8 bytes at an offset, in the byte order of the file; nothing past the end.
class Bytes {
public:
    Bytes(const QByteArray &bytes, bool littleEndian) : m_bytes(bytes), m_little(littleEndian) {}

    std::optional<quint64> read(quint64 offset, int width) const {
        // Compares the remaining size instead of offset + width, which could wrap for a huge
        // offset taken from the file.
        if (offset > quint64(m_bytes.size()) || quint64(m_bytes.size()) - offset < quint64(width))
            return std::nullopt;
        const auto *data = reinterpret_cast<const uchar *>(m_bytes.constData()) + offset;
        quint64 value = 0;
        // i counts from the least significant byte, so the bytes 01 02 read as 513 in
        // little-endian and 258 in big-endian order.
        for (int i = 0; i < width; ++i)
            value |= quint64(data[m_little ? i : width - 1 - i]) << (8 * i);
        return value;
    }

private:
    // Only a reference: the byte array must outlive the reader.
    const QByteArray &m_bytes;
    bool m_little;
};

// The first image of a TIFF file (classic or BigTIFF).
qint64 tiffHeldBytes(const QByteArray &bytes, const QSize &size) {
    if (bytes.size() < 8)
        return 0;
    const Bytes in(bytes, bytes.at(0) == 'I');
    // Version 43 marks BigTIFF, which widens offsets and counts to 8 bytes and directory entries
    // from 12 to 20.
    const bool big = in.read(2, 2).value_or(0) == 43;
    const int offsetWidth = big ? 8 : 4;
    const std::optional<quint64> first = big ? in.read(8, 8) : in.read(4, 4);
    if (!first)
        return 0;
    const std::optional<quint64> entries = in.read(*first, big ? 8 : 2);
    if (!entries)
        return 0;
    const quint64 entrySize = big ? 20 : 12;
    // A damaged entry count cannot make the loop longer than the file has room for.
    const quint64 entryCount = std::min<quint64>(*entries, quint64(bytes.size()) / entrySize);

    qint64 width = size.width();
    qint64 height = size.height();
    qint64 samples = 1;
    qint64 bits = 1;
    qint64 rowsPerStrip = -1;
    qint64 tileWidth = 0;
    qint64 tileHeight = 0;
    qint64 largestChunk = 0;
    for (quint64 e = 0; e < entryCount; ++e) {
        const quint64 at = *first + (big ? 8 : 2) + e * entrySize;
        const std::optional<quint64> tag = in.read(at, 2);
        const std::optional<quint64> type = in.read(at + 2, 2);
        const std::optional<quint64> count = in.read(at + 4, offsetWidth);
        if (!tag || !type || !count)
            break;
        // Only the unsigned integer types of 2, 4 and 8 bytes are read; entries of other types are
        // skipped.
        const int valueWidth = *type == 3 ? 2 : (*type == 4 ? 4 : (*type == 16 ? 8 : 0));
        if (valueWidth == 0 || *count == 0)
            continue;
        const quint64 valueField = at + 4 + quint64(offsetWidth);
        // Values that fit the entry's value field are stored in it, otherwise the field holds
        // their offset. Three 2-byte values take 6 bytes: outside the entry in a classic file,
        // inside it in BigTIFF.
        const bool inline_ = *count * quint64(valueWidth) <= quint64(offsetWidth);
        const quint64 values = inline_ ? valueField : in.read(valueField, offsetWidth).value_or(quint64(-1));
        const auto value = [&](quint64 index) -> qint64 {
            return qint64(std::min<quint64>(in.read(values + index * quint64(valueWidth), valueWidth).value_or(0),
                                            quint64(kCap)));
        };
        // The cases only collect values, which are combined after the loop, so the estimate does
        // not depend on the order of these tags.
        switch (*tag) {
        case 256:
            width = value(0);
            break;
        case 257:
            height = value(0);
            break;
        case 258:
            // Samples may differ in depth; the widest of the first 16 stands for them all.
            for (quint64 i = 0; i < std::min<quint64>(*count, 16); ++i)
                bits = std::max(bits, value(i));
            break;
        case 277:
            samples = value(0);
            break;
        case 278:
            rowsPerStrip = value(0);
            break;
        case 322:
            tileWidth = value(0);
            break;
        case 323:
            tileHeight = value(0);
            break;
        case 279:
        case 325: {
            // The compressed chunks are read whole; a count can be no larger than the file.
            const quint64 chunks = std::min<quint64>(*count, quint64(bytes.size()) / quint64(valueWidth));
            for (quint64 i = 0; i < chunks; ++i)
                largestChunk = std::max(largestChunk, std::min<qint64>(value(i), bytes.size()));
            break;
        }
        default:
            break;
        }
    }
    // A missing strip height, or one larger than the picture, means a single strip over the full
    // height.
    const qint64 rows = rowsPerStrip <= 0 ? height : std::min(rowsPerStrip, height);
    // One uncompressed tile or strip, with rows padded to whole bytes: 1000 pixels of 3 samples at
    // 8 bits make 3000 bytes a row, so 16 rows take 48000.
    const qint64 uncompressed = tileWidth > 0 && tileHeight > 0
                                    ? product({ceilDivide(product({tileWidth, samples, bits}), 8), tileHeight})
                                    : product({ceilDivide(product({width, samples, bits}), 8), rows});
    // 16-bit colour decodes into 8 bytes per pixel.
    const qint64 wide = bits > 8 && samples >= 3 ? product({width, height, 4}) : 0;
    return sum({uncompressed, largestChunk, wide});
}

// The three codes left out lie in the same range but do not start a frame, so their segments are
// skipped by length.
bool isStartOfFrame(int marker) {
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

bool isProgressive(int marker) {
    return marker == 0xc2 || marker == 0xc6 || marker == 0xca || marker == 0xce;
}

// Walks the marker segments up to the first scan header, because only the frame and that scan
// decide whether coefficients of the whole picture must be kept.
qint64 jpegHeldBytes(const QByteArray &bytes, const QSize &size) {
    const Bytes in(bytes, false);
    quint64 at = 2;
    struct Component {
        int h = 1;
        int v = 1;
    };
    QList<Component> components;
    bool progressive = false;
    qint64 width = size.width();
    qint64 height = size.height();
    int scanComponents = -1;
    while (scanComponents < 0) {
        if (in.read(at, 1).value_or(0) != 0xff)
            return 0;
        // Extra 0xff bytes may pad the space before a marker code.
        while (in.read(at + 1, 1).value_or(0) == 0xff)
            ++at;
        const std::optional<quint64> marker = in.read(at + 1, 1);
        if (!marker)
            return 0;
        // These markers stand alone, with no length field to skip by.
        if (*marker == 0xd8 || *marker == 0x01 || (*marker >= 0xd0 && *marker <= 0xd7)) {
            at += 2;
            continue;
        }
        // The length counts its own two bytes, so less than 2 is invalid and the step to the next
        // marker is 2 + length.
        const std::optional<quint64> length = in.read(at + 2, 2);
        if (!length || *length < 2)
            return 0;
        const quint64 body = at + 4;
        if (isStartOfFrame(int(*marker))) {
            progressive = isProgressive(int(*marker));
            // A frame may leave its height to a later marker: the probed size stands in.
            const qint64 frameHeight = qint64(in.read(body + 1, 2).value_or(0));
            const qint64 frameWidth = qint64(in.read(body + 3, 2).value_or(0));
            height = frameHeight > 0 ? frameHeight : height;
            width = frameWidth > 0 ? frameWidth : width;
            const int count = int(in.read(body + 5, 1).value_or(0));
            for (int c = 0; c < count; ++c) {
                // Each component takes 3 bytes, the second holding the horizontal factor in its
                // high half and the vertical one in its low half: 0x21 gives 2 and 1. Zero is
                // raised to 1, as hMax and vMax later divide.
                const int factors = int(in.read(body + 6 + quint64(c) * 3 + 1, 1).value_or(0x11));
                components.append(Component{std::max(1, factors >> 4), std::max(1, factors & 0x0f)});
            }
        } else if (*marker == 0xda) {
            scanComponents = int(in.read(body, 1).value_or(0));
        } else if (*marker == 0xd9) {
            return 0;
        }
        at += 2 + *length;
    }
    // A sequential picture whose first scan carries all components can be decoded as it is read;
    // otherwise later scans need the coefficients kept.
    if (components.isEmpty() || (!progressive && scanComponents >= components.size()))
        return 0;
    // The whole picture's coefficients: 64 per block of 8 x 8 samples, 2 bytes each.
    int hMax = 1;
    int vMax = 1;
    for (const Component &c : components) {
        hMax = std::max(hMax, c.h);
        vMax = std::max(vMax, c.v);
    }
    qint64 total = 0;
    for (const Component &c : components) {
        // For 1000 x 600 with factors 2x2, 1x1 and 1x1, the first component has 125 x 75 blocks
        // and the others 63 x 38 each, in total 1812864 bytes.
        const qint64 blocksAcross = ceilDivide(ceilDivide(product({width, c.h}), hMax), 8);
        const qint64 blocksDown = ceilDivide(ceilDivide(product({height, c.v}), vMax), 8);
        total = sum({total, product({blocksAcross, blocksDown, 128})});
    }
    return total;
}

qint64 pngHeldBytes(const QByteArray &bytes, const QSize &size) {
    // The signature and chunk length put the IHDR name at byte 12, and depth and colour type at 24
    // and 25, hence the minimum of 26 bytes.
    if (bytes.size() < 26 || std::memcmp(bytes.constData() + 12, "IHDR", 4) != 0)
        return 0;
    const int depth = uchar(bytes.at(24));
    const int colourType = uchar(bytes.at(25));
    const bool colourOrAlpha = colourType == 2 || colourType == 4 || colourType == 6;
    return depth == 16 && colourOrAlpha ? product({size.width(), size.height(), 4}) : 0;
}

qint64 webpHeldBytes(const QByteArray &bytes, const QSize &size) {
    if (bytes.size() < 16)
        return 0;
    // The first chunk's name follows the 12-byte RIFF header. VP8X does not tell by itself how the
    // picture is coded, so it is charged like lossless VP8L.
    const QByteArray chunk = bytes.mid(12, 4);
    return chunk == "VP8L" || chunk == "VP8X" ? product({size.width(), size.height(), 4}) : 0;
}

} // namespace

// Names must match exactly, in lower case; "jpg" would give 0.
qint64 decoderHeldBytes(const QByteArray &bytes, const QByteArray &format, const QSize &size) {
    if (format == "tiff")
        return tiffHeldBytes(bytes, size);
    if (format == "jpeg")
        return jpegHeldBytes(bytes, size);
    if (format == "png")
        return pngHeldBytes(bytes, size);
    if (format == "webp")
        return webpHeldBytes(bytes, size);
    return 0;
}
