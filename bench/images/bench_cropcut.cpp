// Times the creation of a Crop layer from a 24 MP photo: probe, cut of the region, PNG encoding, as the crop
// command runs it on a worker, for a JPEG and a PNG source.
// Usage: bench_images_cropcut [width height [repeats]]

#include "boardpicture.h"
#include "derivedlayerrecords.h"
#include "imagedecoding.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImageWriter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

QByteArray encode(const QImage &image, const char *format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (QByteArray(format) == "jpeg")
        writer.setQuality(92);
    writer.write(image);
    return bytes;
}

} // namespace

int main(int argc, char **argv) {
    const int width = argc > 2 ? std::atoi(argv[1]) : 6000;
    const int height = argc > 2 ? std::atoi(argv[2]) : 4000;
    const int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    setImageAllocationLimit(2048);
    const QImage picture = makeBoardPicture(width, height).convertToFormat(QImage::Format_RGB32);
    std::printf("source %d x %d (%.1f MP), best of %d runs\n", width, height, width * double(height) / 1e6, repeats);

    // The board usually fills most of the photo: a crop of 90 % of each side, and a small one for comparison.
    const QRect large(width / 20, height / 20, width * 9 / 10, height * 9 / 10);
    const QRect small(width / 3, height / 3, 800, 600);
    for (const char *format : {"jpeg", "png"}) {
        const QByteArray bytes = encode(picture, format);
        std::printf("%s source: %.1f MB\n", format, bytes.size() / 1048576.0);
        for (const QRect &rect : {large, small}) {
            qint64 best = -1;
            qint64 pngBytes = 0;
            for (int run = 0; run < repeats; ++run) {
                QElapsedTimer timer;
                timer.start();
                const CropCut cut = cutCropRegion(bytes, rect);
                const qint64 elapsed = timer.elapsed();
                if (cut.outcome != CropCut::Cut) {
                    std::fprintf(stderr, "cut failed\n");
                    return 1;
                }
                pngBytes = cut.png.size();
                best = best < 0 ? elapsed : std::min(best, elapsed);
            }
            // Where the time goes: the decoding of the region, then the PNG encoding.
            QElapsedTimer stage;
            stage.start();
            const QImage region = decodeImageRegion(bytes, rect);
            const qint64 decoding = stage.restart();
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter(&buffer, "png").write(region);
            const qint64 encoding = stage.elapsed();
            std::printf("  crop %5d x %-5d %7lld ms  (decode %lld ms, PNG encode %lld ms, PNG %.1f MB)\n", rect.width(),
                        rect.height(), static_cast<long long>(best), static_cast<long long>(decoding),
                        static_cast<long long>(encoding), pngBytes / 1048576.0);
        }
    }
    return 0;
}
