#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QtGlobal>

#include <functional>

// The one place where encoded image bytes become pixels. Every reader here accepts only the formats the
// program works with (PNG, JPEG, BMP, TIFF, WebP), recognised by their signature, and applies the picture's
// own orientation: sizes, regions and tiles are all in the orientation the user sees.

// What the header of encoded bytes says, without decoding pixels.
struct ImageProbe {
    QSize size = QSize(-1, -1); // as displayed, after the picture's orientation
    QByteArray format;
    qint64 encodedBytes = 0;
    qint64 decodedBytes = 0;  // width x height x 4, whatever the real pixel format
    qint64 decoderBytes = 0;  // what the format's decoder holds beside the picture while it decodes
    qint64 requiredBytes = 0; // both: what decoding the whole picture takes, and what the limit is compared with
    bool readable = false;
    bool highResolution = false;
    bool withinMemoryLimit = false;
};

// One entry of a tile plan: the tile and the tile grown by the halo, clipped to the picture.
struct ImageTile {
    QRect rect;
    QRect halo;
};

// Process-wide decoding limit in megabytes, clamped to 256..4096 and handed on to the image reader as its own
// allocation limit. 2048 until set. Set once at start-up, before any background work.
void setImageAllocationLimit(int megabytes);
int imageAllocationLimitMegabytes();

// The short format name of supported bytes ("png", "jpeg", "bmp", "tiff", "webp"), empty for anything else.
QByteArray supportedImageFormat(const QByteArray &bytes);

ImageProbe probeImage(const QByteArray &bytes);

// Wider than 4096, taller than 6144, or more than 4096 x 6144 pixels.
bool isHighResolution(const QSize &size);

// Null on any failure, and without decoding when the probe finds the picture unreadable or over the limit.
QImage decodeImage(const QByteArray &bytes);

// Decoded to fit inside maximumSize, keeping the aspect ratio; never enlarged.
QImage decodeImageScaled(const QByteArray &bytes, const QSize &maximumSize);

// The bytes as the picture is displayed, for a reader that may not turn it: a picture whose file asks to be turned
// or mirrored (an EXIF orientation) comes back decoded and written as PNG, with format set to "png"; any other
// comes back unchanged with its own format. Empty when the turned picture cannot be decoded.
QByteArray displayOrientedImageBytes(const QByteArray &bytes, QByteArray *format);

// One rectangle of the picture (clipped to it); null when nothing of it lies inside.
QImage decodeImageRegion(const QByteArray &bytes, const QRect &rect);

// The picture reduced by a whole factor along both axes: every pixel the average of a factor x factor block of
// the picture (blocks at the right and bottom edges may be smaller), so the size is the picture's divided by the
// factor and rounded up. The decoder's own pixel format is reduced in bands of rows, so that the picture never
// exists whole in 32 bits; a JPEG is scaled by its decoder. Null on failure or for a factor below 1.
QImage decodeImageReduced(const QByteArray &bytes, int factor);
// One rectangle of the picture (clipped to it) reduced likewise; null when nothing of it lies inside.
QImage decodeImageRegionReduced(const QByteArray &bytes, const QRect &rect, int factor);
// The box average by a whole factor of a decoded image (32-bit, premultiplied when it has alpha); a factor of 1
// gives the image itself.
QImage reduceImage(const QImage &image, int factor);

// Tiles of tileEdge (clamped to 256..8192) row by row; the halo is at most a third of the edge.
QList<ImageTile> planImageTiles(const QSize &size, int tileEdge, int halo);

// Runs operation on each tile's halo region and assembles the tiles into one 32-bit ARGB picture, so that only
// one region is worked on at a time. The operation must return an image of its input's size.
QImage processImageInTiles(const QByteArray &bytes, const std::function<QImage(const QImage &)> &operation,
                           int tileEdge, int halo);
