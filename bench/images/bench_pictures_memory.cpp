// What decoding a large picture takes, against what the probe says it takes: for each case the probe's picture and
// decoder bytes, whether the picture is within the 2048 MB limit, and, when it is, the time and the peak memory of
// the whole decode (measured in a child process of its own). The cases are deflate TIFFs of 8-bit RGBA made here,
// stored in one strip or in strips of 16 rows, and progressive and baseline JPEGs.
// Usage: bench_images_pictures_memory [side of the TIFFs, default 22000] [side of the accepted one-strip TIFF, 15000]

#include "imagedecoding.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <zlib.h>

#include <cstdio>
#include <cstdlib>

namespace {

void add16(QByteArray &to, quint16 value) {
    const quint16 little = qToLittleEndian(value);
    to.append(reinterpret_cast<const char *>(&little), 2);
}

void add32(QByteArray &to, quint32 value) {
    const quint32 little = qToLittleEndian(value);
    to.append(reinterpret_cast<const char *>(&little), 4);
}

// A grey deflate-compressed RGBA TIFF of side x side pixels in strips of `rows` rows, each strip compressed on its
// own (a one-strip picture of 22000 pixels holds 1.9 GB of pixels in a few megabytes).
QByteArray grayTiff(quint32 side, quint32 rows) {
    const quint32 strips = (side + rows - 1) / rows;
    const QByteArray row(qsizetype(side) * 4, char(0x80));
    QList<QByteArray> compressed;
    for (quint32 s = 0; s < strips; ++s) {
        z_stream stream{};
        deflateInit(&stream, 6);
        QByteArray out;
        char buffer[65536];
        const quint32 count = std::min(rows, side - s * rows);
        for (quint32 r = 0; r < count; ++r) {
            stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(row.constData()));
            stream.avail_in = uInt(row.size());
            const int flush = r + 1 == count ? Z_FINISH : Z_NO_FLUSH;
            do {
                stream.next_out = reinterpret_cast<Bytef *>(buffer);
                stream.avail_out = sizeof(buffer);
                deflate(&stream, flush);
                out.append(buffer, qsizetype(sizeof(buffer) - stream.avail_out));
            } while (stream.avail_out == 0);
        }
        deflateEnd(&stream);
        compressed.append(out);
    }
    const quint32 entryCount = 11;
    const quint32 bitsAt = 8 + 2 + entryCount * 12 + 4;
    const quint32 offsetsAt = bitsAt + 8;
    const quint32 countsAt = offsetsAt + 4 * strips;
    QByteArray bytes("II*\0", 4);
    add32(bytes, 8);
    add16(bytes, quint16(entryCount));
    const auto entry = [&bytes](quint16 tag, quint16 type, quint32 count, quint32 value) {
        add16(bytes, tag);
        add16(bytes, type);
        add32(bytes, count);
        if (type == 3 && count == 1) {
            add16(bytes, quint16(value));
            add16(bytes, 0);
        } else {
            add32(bytes, value);
        }
    };
    entry(256, 4, 1, side);
    entry(257, 4, 1, side);
    entry(258, 3, 4, bitsAt);
    entry(259, 3, 1, 8);
    entry(262, 3, 1, 2);
    entry(273, 4, strips, strips == 1 ? countsAt + 4 : offsetsAt);
    entry(277, 3, 1, 4);
    entry(278, 4, 1, rows);
    entry(279, 4, strips, strips == 1 ? quint32(compressed.first().size()) : countsAt);
    entry(284, 3, 1, 1);
    entry(338, 3, 1, 2);
    add32(bytes, 0);
    for (int i = 0; i < 4; ++i)
        add16(bytes, 8);
    quint32 data = countsAt + 4 * strips;
    if (strips > 1) {
        for (const QByteArray &strip : compressed) {
            add32(bytes, data);
            data += quint32(strip.size());
        }
        for (const QByteArray &strip : compressed)
            add32(bytes, quint32(strip.size()));
    } else {
        bytes.resize(countsAt + 4);
    }
    for (const QByteArray &strip : compressed)
        bytes.append(strip);
    return bytes;
}

// A JPEG of the side, grey, made by the writer itself.
QByteArray grayJpeg(int side, bool progressive) {
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(128);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

double peakMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0.0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0.0;
}

// In the child: decodes the file whole and prints the time and the peak.
int decodeOne(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = file.readAll();
    file.close();
    const double before = peakMegabytes();
    QElapsedTimer timer;
    timer.start();
    const QImage image = decodeImage(bytes);
    std::printf("    decoded %s in %.0f ms, peak %.0f MB (%.0f MB before)\n",
                image.isNull() ? "nothing" : "the picture", double(timer.nsecsElapsed()) / 1e6, peakMegabytes(),
                before);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    setImageAllocationLimit(2048);
    if (argc == 3 && QByteArray(argv[1]) == "--decode")
        return decodeOne(QString::fromLocal8Bit(argv[2]));
    const quint32 side = argc > 1 ? quint32(std::atoi(argv[1])) : 22000;
    const quint32 accepted = argc > 2 ? quint32(std::atoi(argv[2])) : 15000;
    QTemporaryDir folder;
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"TIFF, one deflate strip", grayTiff(side, side)},
        {"TIFF, strips of 16 rows", grayTiff(side, 16)},
        {"TIFF, one deflate strip, smaller", grayTiff(accepted, accepted)},
        {"JPEG, progressive", grayJpeg(20000, true)},
        {"JPEG, baseline", grayJpeg(20000, false)},
    };
    for (const auto &c : cases) {
        QElapsedTimer timer;
        timer.start();
        const ImageProbe probe = probeImage(c.bytes);
        const double probeMs = double(timer.nsecsElapsed()) / 1e6;
        std::printf("%s: %d x %d, %.1f MB encoded; probe %.2f ms: picture %.0f MB + decoder %.0f MB = %.0f MB, %s\n",
                    c.name, probe.size.width(), probe.size.height(), c.bytes.size() / 1048576.0, probeMs,
                    probe.decodedBytes / 1048576.0, probe.decoderBytes / 1048576.0, probe.requiredBytes / 1048576.0,
                    probe.withinMemoryLimit ? "within the limit" : "refused");
        timer.restart();
        if (!probe.withinMemoryLimit) {
            const bool refused = decodeImage(c.bytes).isNull();
            std::printf("    decode %s in %.2f ms\n", refused ? "refused" : "DECODED",
                        double(timer.nsecsElapsed()) / 1e6);
            continue;
        }
        const QString path = folder.filePath(QStringLiteral("picture"));
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(c.bytes) != c.bytes.size())
            return 1;
        out.close();
        std::fflush(stdout);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--decode"), path});
        child.waitForFinished(-1);
    }
    return 0;
}
