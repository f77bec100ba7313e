#pragma once

#include <QByteArray>
#include <QSize>
#include <QtGlobal>

// What a decoder holds in memory beside the picture it decodes (counted at 4 bytes per pixel), read from the
// header of the encoded bytes without decoding. The picture limit counts both, so that a picture whose decoder needs
// several times the picture's size is refused before it is decoded:
// - TIFF: the largest strip or tile, uncompressed (a picture stored as one strip is held whole once more) and
//   compressed, and the wider pixels of 16-bit colour;
// - JPEG: the coefficients of the whole picture (2 bytes per sample) for a progressive picture or one whose colour
//   components come in scans of their own, which the decoder keeps until the last scan, also when it scales;
// - PNG: the wider pixels of 16-bit colour;
// - WebP: a second full picture for a lossless or extended (animated) one, which the decoder composes in;
// - BMP, and the formats above without these: nothing beyond the picture.
// `size` is the picture's size as stored (before its orientation). Malformed headers count what they state, at most
// 2^62 bytes.
qint64 decoderHeldBytes(const QByteArray &bytes, const QByteArray &format, const QSize &size);
