// Saves a user footprint into a large library (2,000 footprints, 50 PDF data sheets of 5 MB) and reports the
// time of the whole save and of its parts: reading the catalog (which verifies every asset), verifying the
// assets alone, and writing the catalog (which verifies them again).
// Usage: bench_library_footprintsave [folder [runs]]

#include "builtinfootprints.h"
#include "catalogassets.h"
#include "catalogfile.h"
#include "footprintsave.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// The three constants fix the workload: 50 assets of 5,242,880 bytes put 262,144,000 bytes on
// disk, so a pass that verifies every asset has that much to read.
constexpr int kFootprints = 2000;
constexpr int kAssets = 50;
// Keep this a multiple of four. buildLibrary fills the buffer in whole 32-bit words (5,242,880 / 4
// = 1,310,720), and a remainder would stay uninitialized.
constexpr qsizetype kAssetBytes = 5 * 1024 * 1024;

using namespace ComponentLibrary;

bool buildLibrary(const QString &root) {
    ComponentCatalog catalog;
    const QList<FootprintDefinition> shapes = builtinFootprints();
    for (int i = 0; i < kFootprints; ++i) {
        // The built-in shapes repeat in turn, so the list must not be empty. The new id keeps
        // copies of the same shape apart.
        FootprintDefinition footprint = shapes.at(i % shapes.size());
        footprint.id = QStringLiteral("bench.footprint.%1").arg(i);
        footprint.display_name = QStringLiteral("Bench footprint %1").arg(i);
        catalog.footprints.append(footprint);
    }
    // This creates the root as well as the assets folder. QFile creates no folders, so the opens
    // below depend on it.
    QDir().mkpath(QDir(root).filePath(QStringLiteral("assets")));
    // The fixed seed gives the same asset bytes on each start, which keeps results comparable.
    QRandomGenerator generator(45);
    for (int i = 0; i < kAssets; ++i) {
        QByteArray bytes(kAssetBytes, Qt::Uninitialized);
        generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        // Five bytes replace five, so the size stays kAssetBytes while the content gets the PDF
        // signature that fits the media type below.
        bytes.replace(0, 5, "%PDF-");
        const QString relative = QStringLiteral("assets/datasheet-%1.pdf").arg(i);
        QFile file(QDir(root).filePath(relative));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return false;
        CatalogAsset asset;
        asset.id = QStringLiteral("datasheet.%1").arg(i);
        asset.kind = CatalogAssetKind::DATASHEET;
        asset.title = QStringLiteral("Data sheet %1").arg(i);
        asset.relative_path = relative;
        asset.media_type = QStringLiteral("application/pdf");
        // The hash has to be taken after the signature is in place, because it must match the
        // bytes written to the file.
        asset.sha256 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        catalog.assets.append(asset);
    }
    QString error;
    if (!writeCatalogFile(root, catalog, &error)) {
        std::fprintf(stderr, "cannot write the library: %s\n", qPrintable(error));
        return false;
    }
    return true;
}

// The median of the runs, in milliseconds.
double medianMilliseconds(int runs, const std::function<bool()> &work) {
    QList<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        // A failed run ends the series with -1, a value that no elapsed time can have; main tests
        // for it.
        if (!work())
            return -1.0;
        times.append(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    // With 5 runs this is index 2, the true middle; with 4 runs it is also index 2, the slower of
    // the two middle times. At least one run is required.
    return times.at(times.size() / 2);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    // The temporary folder exists only when no folder is given, and it is removed with its library
    // when main ends. A library built in a given folder stays there.
    std::unique_ptr<QTemporaryDir> temporary;
    QString folder = arguments.value(1);
    if (folder.isEmpty()) {
        temporary = std::make_unique<QTemporaryDir>();
        folder = temporary->path();
    }
    // Text that is not a number converts to 0 and is raised to 1, so the median has a time to
    // pick.
    const int runs = std::max(1, arguments.value(2, QStringLiteral("5")).toInt());
    const QString root = QDir(folder).filePath(QStringLiteral("library"));
    if (!buildLibrary(root))
        return 1;

    ComponentCatalog catalog;
    QString error;
    // The read comes first because it fills the catalog that the next two measurements verify and
    // write back.
    const double read = medianMilliseconds(runs, [&] { return readCatalogFile(root, catalog, &error); });
    const double verify = medianMilliseconds(runs, [&] { return verifyCatalogAssets(root, catalog, &error); });
    const double write = medianMilliseconds(runs, [&] { return writeCatalogFile(root, catalog, &error); });
    FootprintDefinition footprint = chip0603Footprint();
    // The save is measured last because it changes the library that the other three work on.
    const double save = medianMilliseconds(runs, [&] {
        FootprintDefinition saved;
        ComponentCatalog written;
        const bool ok = saveUserFootprint(root, footprint, saved, written, &error);
        footprint = saved; // the next run saves the next version
        return ok;
    });
    if (read < 0 || verify < 0 || write < 0 || save < 0) {
        std::fprintf(stderr, "failed: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("library: %d footprints, %d assets of %lld MB (median of %d runs)\n", kFootprints, kAssets,
                static_cast<long long>(kAssetBytes / (1024 * 1024)), runs);
    std::printf("read catalog (verifies assets): %8.1f ms\n", read);
    std::printf("verify assets alone:            %8.1f ms\n", verify);
    std::printf("write catalog (verifies again): %8.1f ms\n", write);
    std::printf("save user footprint:            %8.1f ms (version %s)\n", save, qPrintable(footprint.version));
    return 0;
}
