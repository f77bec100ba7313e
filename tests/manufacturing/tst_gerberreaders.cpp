// Obround, rounded and rotated pads, flashed through the writer's apertures and macros, must look the same in
// every common Gerber reader as the same pads written as plain regions. Two independent readers render both files:
// gerbv, and gerber-to-svg (the tracespace reader) rasterised by resvg. A reader that draws the flashed pads
// otherwise is named with the place and the pad where its picture first differs.
//
// The real board's copper layers whose planes use copper contact rules carry the copper clearance as many clear
// contours cut open through their holes, side by side: every reader must draw those layers as the program does.

#include "gerberfixtures.h"
#include "gerbergeometry.h"
#include "gerberwriter.h"
#include "gerbvharness.h"
#include "manufacturingdata.h"
#include "realboard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <iterator>

using namespace Gerber;
using namespace GerberFixtures;
using namespace GerbvHarness;

namespace {

constexpr double kPixelsPerMillimetre = 40.0;

struct Pad {
    enum Kind { Obround, Rounded, Rectangle } kind;
    double w;
    double h;
    double rotation;
    const char *radius = nullptr; // rounded rectangles
};

// Sizes and turns that take every branch of the writer: the standard obround, both obround macros (wider, higher,
// square), the rounded-rectangle macro and the rotated rectangle, at angles in every quadrant and negative ones.
const Pad kPads[] = {
    {Pad::Obround, 2, 1, 0},
    {Pad::Obround, 2, 1, 30},
    {Pad::Obround, 1, 2, 30},
    {Pad::Obround, 2.4, 1, 45},
    {Pad::Obround, 1.2, 0.6, 90},
    {Pad::Obround, 0.8, 1.6, 135},
    {Pad::Obround, 1, 1, 45},
    {Pad::Obround, 3, 0.8, -20},
    {Pad::Obround, 1.5, 1, 200},
    {Pad::Obround, 1, 2.5, 300},
    {Pad::Rounded, 1, 2, 0, "0.3"},
    {Pad::Rounded, 2, 1, 30, "0.4"},
    {Pad::Rounded, 1.5, 0.8, 90, "0.2"},
    {Pad::Rounded, 3, 1.2, -45, "0.5"},
    {Pad::Rounded, 1.2, 1.2, 137.5, "0.25"},
    {Pad::Rounded, 2.4, 1.6, 315, "0.79"},
    {Pad::Rectangle, 1, 2, 30},
    {Pad::Rectangle, 2, 0.5, -60},
};
constexpr int kColumns = 6;
// The side of the tiles in which a real board's layer is drawn, in pixels.
constexpr int kTilePixels = 1600;

QString describe(const Pad &pad) {
    const char *kind = pad.kind == Pad::Obround   ? "obround"
                       : pad.kind == Pad::Rounded ? "rounded rectangle"
                                                  : "rectangle";
    QString text = QStringLiteral("%1 %2 x %3 mm").arg(QLatin1String(kind)).arg(pad.w).arg(pad.h);
    if (pad.radius)
        text += QStringLiteral(" radius %1").arg(QLatin1String(pad.radius));
    return text + QStringLiteral(" turned %1").arg(pad.rotation);
}

QPointF padCentre(int index) {
    return QPointF(3 + 5 * (index % kColumns), 3 + 5 * (index / kColumns));
}

// The pads flashed through apertures, and the same pads as regions (the outlines the program itself computes).
Layer flashedPads() {
    Layer paste = layer(QStringLiteral("paste"), QStringLiteral("Paste,Top"), QStringLiteral("TOP"));
    const QString function = QStringLiteral("OtherPad,PasteOpening");
    int index = 0;
    for (const Pad &pad : kPads) {
        const QString id = QStringLiteral("pad%1").arg(index);
        if (pad.kind == Pad::Rounded)
            paste.apertures << roundedRectangle(id, pad.w, pad.h, QLatin1String(pad.radius), pad.rotation, function);
        else
            paste.apertures << aperture(id,
                                        pad.kind == Pad::Obround ? ApertureShape::Obround : ApertureShape::Rectangle,
                                        pad.w, pad.h, function, pad.rotation);
        paste.primitives << flash(id, id, padCentre(index));
        ++index;
    }
    return paste;
}

Layer padsAsRegions(const Layer &flashed) {
    Layer regions = flashed;
    // One aperture, unused, so that gerbv takes the file for RS-274X rather than guessing.
    regions.apertures = {circle(QStringLiteral("unused"), 0.1, QStringLiteral("OtherPad,PasteOpening"))};
    regions.primitives.clear();
    for (const Primitive &primitive : flashed.primitives)
        for (const QPolygonF &polygon : primitivePath(flashed, primitive).toFillPolygons())
            regions.primitives << region(primitive.id, QList<QPointF>(polygon.cbegin(), polygon.cend()));
    return regions;
}

// One reader: renders a file into a picture of the window, or says why it could not.
struct Reader {
    QString name;
    std::function<QImage(const QString &file, const Window &window, QString *problem)> render;
};

Reader gerbvReader(const QString &gerbv) {
    return {QStringLiteral("gerbv"), [gerbv](const QString &file, const Window &window, QString *problem) {
                const GerbvRun run = runGerbv(gerbv, file, window, file + QStringLiteral(".gerbv.png"));
                if (!run.started)
                    *problem = QStringLiteral("gerbv did not run");
                else if (!run.unexpectedLines.isEmpty())
                    *problem = run.unexpectedLines.join(QLatin1Char('\n'));
                return run.image;
            }};
}

Reader tracespaceReader(const QString &node, const QString &modules, const QString &script) {
    return {QStringLiteral("gerber-to-svg"), [=](const QString &file, const Window &window, QString *problem) {
                const QString png = file + QStringLiteral(".tracespace.png");
                QProcess process;
                process.setProcessChannelMode(QProcess::MergedChannels);
                QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
                environment.insert(QStringLiteral("NODE_PATH"), modules);
                process.setProcessEnvironment(environment);
                process.start(node,
                              {script, file, png, QString::number(window.origin.x()),
                               QString::number(window.origin.y()), QString::number(window.pixels.width()),
                               QString::number(window.pixels.height()), QString::number(window.pixelsPerMillimetre)});
                if (!process.waitForStarted(10000) || !process.waitForFinished(120000)) {
                    *problem = QStringLiteral("node did not run the reader");
                    return QImage();
                }
                const QString output = QString::fromUtf8(process.readAll()).trimmed();
                if (process.exitCode() != 0 || !output.isEmpty())
                    *problem = output.isEmpty() ? QStringLiteral("the reader failed") : output;
                return QImage(png);
            }};
}

QString writeFile(const QString &path, const Layer &layer) {
    Document document;
    document.layers << layer;
    PackageOptions options;
    options.creationTime = QDateTime(QDate(2026, 1, 2), QTime(9, 30), Qt::UTC);
    QString error;
    const EncodedGerberFile encoded = writeGerberX2(document, layer, options, &error);
    if (!encoded.ok)
        return error;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(encoded.content) != encoded.content.size())
        return QStringLiteral("cannot write ") + path;
    return QString();
}

int padAt(const QPointF &board) {
    for (int index = 0; index < int(std::size(kPads)); ++index) {
        if (QRectF(padCentre(index) - QPointF(2.5, 2.5), QSizeF(5, 5)).contains(board))
            return index;
    }
    return -1;
}

// Where two pictures differ: the first place in board millimetres, and every pad whose cell holds a difference
// (a pixel unlike the other picture although the other is the same all around it).
QString differencesText(const QImage &actual, const QImage &expected, const Window &window) {
    const QTransform toBoard = boardToImage(window).inverted();
    QPoint first;
    const int count = interiorDifferences(actual, expected, &first);
    QList<int> pads;
    visitInteriorDifferences(actual, expected, [&](const QPoint &p) {
        const int pad = padAt(toBoard.map(QPointF(p) + QPointF(0.5, 0.5)));
        if (pad >= 0 && !pads.contains(pad))
            pads.append(pad);
    });
    std::sort(pads.begin(), pads.end());
    QStringList names;
    for (const int pad : std::as_const(pads))
        names << QStringLiteral("pad%1 (%2)").arg(pad).arg(describe(kPads[pad]));
    const QPointF at = toBoard.map(QPointF(first) + QPointF(0.5, 0.5));
    return QStringLiteral("%1 pixels differ, the first at (%2, %3) mm; pads: %4")
        .arg(count)
        .arg(at.x(), 0, 'f', 3)
        .arg(at.y(), 0, 'f', 3)
        .arg(names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", ")));
}

// Interior differences that fill a block of two by two pixels: contours that share a cut line may leave a seam one
// pixel wide where a reader's edges meet, which is no difference of shape.
int blockDifferences(const QImage &actual, const QImage &expected, QPoint *first) {
    QSet<qint64> differing;
    const auto key = [](int x, int y) { return (qint64(y) << 32) | quint32(x); };
    visitInteriorDifferences(actual, expected, [&](const QPoint &p) { differing.insert(key(p.x(), p.y())); });
    int count = 0;
    for (const qint64 k : std::as_const(differing)) {
        const int x = int(quint32(k & 0xffffffff));
        const int y = int(k >> 32);
        if (differing.contains(key(x + 1, y)) && differing.contains(key(x, y + 1)) &&
            differing.contains(key(x + 1, y + 1))) {
            if (count++ == 0 && first)
                *first = QPoint(x, y);
        }
    }
    return count;
}

bool holdsClearance(const Layer &layer) {
    return std::any_of(layer.primitives.cbegin(), layer.primitives.cend(), [](const Primitive &primitive) {
        return primitive.attributes.value(QStringLiteral("ObjectType")) == QLatin1String("COPPER_CLEARANCE");
    });
}

} // namespace

class TestGerberReaders : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void flashedPadsMatchRegions_data();
    void flashedPadsMatchRegions();
    void clearanceLayersMatchProgram_data();
    void clearanceLayersMatchProgram();

private:
    QTemporaryDir m_dir;
    QList<Reader> m_readers;
    Document m_board; // the real board's mapping, made once
};

void TestGerberReaders::initTestCase() {
    QVERIFY(m_dir.isValid());
    // scripts/test.sh installs both readers first (scripts/setup.sh) and asks for them; a bare ctest run without
    // them skips, naming what is missing.
    const bool required = qEnvironmentVariableIntValue("VELMORA_REQUIRE_GERBER_READERS") != 0;
    QStringList missing;
    const QString gerbv = QStandardPaths::findExecutable(QStringLiteral("gerbv"));
    if (gerbv.isEmpty())
        missing << QStringLiteral("gerbv is not on PATH (Debian package gerbv)");
    QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty())
        node = QStandardPaths::findExecutable(QStringLiteral("nodejs"));
    const QString modules = QStringLiteral(VELMORA_GERBER_READERS_DIR "/node_modules");
    if (node.isEmpty())
        missing << QStringLiteral("Node.js is not on PATH");
    else if (!QFileInfo::exists(modules + QStringLiteral("/gerber-to-svg")) ||
             !QFileInfo::exists(modules + QStringLiteral("/@resvg/resvg-js")))
        missing << QStringLiteral("gerber-to-svg and @resvg/resvg-js are not installed in ") + modules;
    if (!missing.isEmpty()) {
        const QString message = missing.join(QStringLiteral("; ")) + QStringLiteral(": run scripts/setup.sh");
        if (required)
            QFAIL(qPrintable(message));
        QSKIP(qPrintable(message));
    }
    m_readers << gerbvReader(gerbv)
              << tracespaceReader(node, modules,
                                  QStringLiteral(VELMORA_SOURCE_DIR "/tests/manufacturing/readers/render.js"));
}

void TestGerberReaders::flashedPadsMatchRegions_data() {
    QTest::addColumn<int>("reader");
    QTest::newRow("gerbv") << 0;
    QTest::newRow("gerber-to-svg") << 1;
}

void TestGerberReaders::flashedPadsMatchRegions() {
    QFETCH(int, reader);
    const Reader &r = m_readers.at(reader);
    const Layer flashed = flashedPads();
    const Layer regions = padsAsRegions(flashed);
    const Window window = windowAround(layerBounds(flashed), kPixelsPerMillimetre);
    const QString flashedFile = m_dir.filePath(r.name + QStringLiteral("_flashed.gbr"));
    const QString regionsFile = m_dir.filePath(r.name + QStringLiteral("_regions.gbr"));
    QCOMPARE(writeFile(flashedFile, flashed), QString());
    QCOMPARE(writeFile(regionsFile, regions), QString());

    QString problem;
    const QImage asRegions = r.render(regionsFile, window, &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(r.name + QStringLiteral(" on the regions: ") + problem));
    QVERIFY2(!asRegions.isNull() && asRegions.size() == window.pixels, qPrintable(r.name + " wrote no picture"));
    const QImage asFlashes = r.render(flashedFile, window, &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(r.name + QStringLiteral(" on the flashed pads: ") + problem));
    QVERIFY2(!asFlashes.isNull() && asFlashes.size() == window.pixels, qPrintable(r.name + " wrote no picture"));

    // The regions as the reader draws them are the pads as the program draws them (so neither picture is empty or
    // out of place), and the flashed pads are drawn as the regions.
    QPoint first;
    const QImage expected = expectedImage(regions, window);
    const bool regionsRight = interiorDifferences(asRegions, expected, &first) == 0;
    const bool flashesRight = interiorDifferences(asFlashes, asRegions, &first) == 0;
    if (!regionsRight || !flashesRight) {
        asFlashes.save(flashedFile + QStringLiteral(".png"));
        asRegions.save(regionsFile + QStringLiteral(".png"));
        m_dir.setAutoRemove(false);
    }
    QVERIFY2(regionsRight, qPrintable(QStringLiteral("%1 draws the regions unlike the program: %2; files in %3")
                                          .arg(r.name, differencesText(asRegions, expected, window), m_dir.path())));
    QVERIFY2(flashesRight,
             qPrintable(QStringLiteral("%1 draws the flashed pads unlike the same pads as regions: %2; files in %3")
                            .arg(r.name, differencesText(asFlashes, asRegions, window), m_dir.path())));
}

void TestGerberReaders::clearanceLayersMatchProgram_data() {
    flashedPadsMatchRegions_data();
}

void TestGerberReaders::clearanceLayersMatchProgram() {
    QFETCH(int, reader);
    if (!realBoardExists())
        QSKIP("The real board video.vlm.xz is not beside the repository.");
    if (m_board.layers.isEmpty()) {
        QTemporaryDir folder;
        CADProject project;
        QString error;
        QVERIFY2(readRealBoard(folder, &project, &error), qPrintable(error));
        const std::optional<ManufacturingData> data = mapProjectToManufacturing(project, 1767346200000, &error);
        QVERIFY2(data, qPrintable(error));
        m_board = data->document;
    }
    const Reader &r = m_readers.at(reader);
    int layers = 0;
    for (const Layer &layer : std::as_const(m_board.layers)) {
        if (!holdsClearance(layer))
            continue;
        ++layers;
        const QString file = m_dir.filePath(r.name + QLatin1Char('_') + layer.id + QStringLiteral(".gbr"));
        QCOMPARE(writeFile(file, layer), QString());
        // gerbv draws at most 2000 pixels a side: the layer is drawn in tiles.
        const Window whole = windowAround(layerBounds(layer));
        for (int left = 0; left < whole.pixels.width(); left += kTilePixels) {
            for (int top = 0; top < whole.pixels.height(); top += kTilePixels) {
                const QSize size(std::min(kTilePixels, whole.pixels.width() - left),
                                 std::min(kTilePixels, whole.pixels.height() - top));
                // Pixel rows count down from the top, board millimetres up from the bottom.
                const Window window{whole.origin + QPointF(left, whole.pixels.height() - top - size.height()) /
                                                       whole.pixelsPerMillimetre,
                                    size, whole.pixelsPerMillimetre};
                QString problem;
                const QImage drawn = r.render(file, window, &problem);
                QVERIFY2(problem.isEmpty(),
                         qPrintable(r.name + QStringLiteral(" on ") + layer.id + QStringLiteral(": ") + problem));
                QVERIFY2(!drawn.isNull() && drawn.size() == window.pixels, qPrintable(r.name + " wrote no picture"));
                QPoint first;
                const int differences = blockDifferences(drawn, expectedImage(layer, window), &first);
                if (differences > 0) {
                    drawn.save(file + QStringLiteral("_%1_%2.png").arg(left).arg(top));
                    m_dir.setAutoRemove(false);
                }
                const QPointF at = boardToImage(window).inverted().map(QPointF(first) + QPointF(0.5, 0.5));
                QVERIFY2(differences == 0,
                         qPrintable(QStringLiteral("%1 draws %2 unlike the program: %3 pixels, the first at (%4, %5) "
                                                   "mm; files in %6")
                                        .arg(r.name, layer.id)
                                        .arg(differences)
                                        .arg(at.x(), 0, 'f', 3)
                                        .arg(at.y(), 0, 'f', 3)
                                        .arg(m_dir.path())));
            }
        }
    }
    QVERIFY(layers > 0);
}

QTEST_MAIN(TestGerberReaders)
#include "tst_gerberreaders.moc"
