/*
 * Builds a new main window for each test, adds picture records to its project and calls
 * switchActiveLayer, then checks the canvas, the active id, the status bar and the prompts. The
 * pictures are encoded in memory, including one with a huge claimed size. The switch takes
 * pointers into the project's lists, so each test finishes appending before it takes an address,
 * because growing a list can move its elements.
 */
#include "activelayerswitch.h"
#include "cadcanvas.h"
#include "cadproject.h"
#include "mainwindowbuilder.h"
#include "scripteduserprompts.h"

#include <QApplication>
#include <QBuffer>
#include <QMainWindow>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <QtEndian>

namespace {

QByteArray png(int width, int height, QRgb colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Lays out one chunk as length, type, data and checksum. The length counts the data alone, while
// the checksum covers type and data, which is why both are joined in body before the loop.
QByteArray pngChunk(const char *type, const QByteArray &data) {
    const quint32 length = qToBigEndian(quint32(data.size()));
    QByteArray body(type, 4);
    body.append(data);
    quint32 crc = 0xffffffffu;
    for (char c : body) {
        crc ^= quint8(c);
        // 0u - (crc & 1u) is all ones when the lowest bit is set and zero otherwise, so the
        // polynomial is mixed in only for a set bit.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    const quint32 sum = qToBigEndian(crc ^ 0xffffffffu);
    return QByteArray(reinterpret_cast<const char *>(&length), 4) + body +
           QByteArray(reinterpret_cast<const char *>(&sum), 4);
}

// A PNG that claims a picture far above the decoding limit and holds only a few bytes of it.
QByteArray hugePng() {
    QByteArray header;
    const quint32 width = qToBigEndian<quint32>(30000);
    const quint32 height = qToBigEndian<quint32>(20000);
    header.append(reinterpret_cast<const char *>(&width), 4);
    header.append(reinterpret_cast<const char *>(&height), 4);
    header.append("\x08\x02\x00\x00\x00", 5);
    // qCompress puts a four-byte size before the zlib stream; mid(4) drops it, as IDAT holds the
    // bare stream.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
           pngChunk("IDAT", qCompress(QByteArray(64, '\0')).mid(4)) + pngChunk("IEND", QByteArray());
}

ProjectImage record(const QString &id, const QString &kind, const QByteArray &bytes) {
    ProjectImage image;
    image.setId(id);
    image.setName(id);
    image.setOriginalFilename(id + QStringLiteral(".png"));
    image.setLayerKind(kind);
    image.setImageData(bytes);
    return image;
}

} // namespace

class LayerSwitchTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup() { m_context.reset(); }
    void photoIsShownViewOnly();
    void cadLayerShowsItsCropBackground();
    void refusalsLeaveTheActiveImage();

private:
    CADCanvas *canvas() const { return m_context->canvas; }
    QString statusText() const { return m_context->window->statusBar()->currentMessage(); }

    QTemporaryDir m_dir;
    ScriptedUserPrompts m_prompts;
    // Declared after m_prompts and so destroyed before it, since the window's options were given
    // the address of that object.
    std::unique_ptr<MainWindowContext> m_context;
};

void LayerSwitchTest::init() {
    // Must come before the window is built, so that standard paths looked up during the build
    // already point to test locations.
    QStandardPaths::setTestModeEnabled(true);
    m_prompts.clearPrompts();
    MainWindowOptions options;
    options.settingsPath = m_dir.filePath(QStringLiteral("settings.ini"));
    options.prompts = &m_prompts;
    m_context = buildMainWindow(*qApp, options);
    QVERIFY(m_context && m_context->canvas);
    // Layers are switched in an open project.
    beginProjectSession(*m_context, QString());
    canvas()->resize(1028, 628);
}

void LayerSwitchTest::photoIsShownViewOnly() {
    m_context->project->images().append(
        record(QStringLiteral("image_1"), QStringLiteral("WORKING_COPY"), png(2000, 1000, qRgb(200, 30, 30))));
    ProjectImage *photo = &m_context->project->images().first();
    switchActiveLayer(*m_context, photo, false);
    QCOMPARE(m_context->activeImageId(), QStringLiteral("image_1"));
    QVERIFY(!m_context->activeImageIsLayer());
    QCOMPARE(canvas()->activeLayer(), photo);
    QVERIFY(canvas()->isShowingOriginal());
    QCOMPARE(canvas()->displayMode(), 0);
    // Width limits the fit: 1028 / 2000 is 0.514, while 628 / 1000 is 0.628. Zoom 0.5 makes the
    // picture 1000 pixels wide and leaves 28 of the canvas width free.
    QCOMPARE(canvas()->zoom(), 0.5);
    QCOMPARE(statusText(), QStringLiteral("Original image: view only — image_1.png — 2000 x 1000"));
    const QImage shot = canvas()->grab().toImage();
    QCOMPARE(QColor(shot.pixel(500, 300)), QColor(200, 30, 30));

    // The wheel zooms about the cursor in the running window too.
    const QPointF cursor(300, 200);
    // Taken before the wheel event, as this image point has to map back to within one pixel of the
    // cursor afterwards.
    const QPointF under = canvas()->mapToImage(cursor);
    QWheelEvent wheel(cursor, canvas()->mapToGlobal(cursor), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // (The grab above let the window's layout give the canvas its own size; the fit followed it.)
    const double fitted = canvas()->zoom();
    QApplication::sendEvent(canvas(), &wheel);
    QCOMPARE(canvas()->zoom(), fitted * 1.15);
    QVERIFY(QLineF(canvas()->viewTransform().map(under), cursor).length() <= 1.0);
}

void LayerSwitchTest::cadLayerShowsItsCropBackground() {
    QList<ProjectImage> &layers = m_context->project->layers();
    layers.append(record(QStringLiteral("layer_1"), QStringLiteral("CROP"), png(300, 200, qRgb(30, 200, 30))));
    ProjectImage cad = record(QStringLiteral("cad_layer_2"), QStringLiteral("CAD"), QByteArray());
    // The CAD record has no picture of its own; the 300 x 200 size checked below is that of
    // layer_1.
    cad.setProcessingSourceLayerId(QStringLiteral("layer_1"));
    layers.append(cad);
    ProjectImage *cadLayer = &layers.last();
    switchActiveLayer(*m_context, cadLayer, true);
    QCOMPARE(canvas()->activeLayer(), cadLayer);
    QVERIFY(!canvas()->isShowingOriginal());
    QCOMPARE(canvas()->displayMode(), 1);
    QCOMPARE(canvas()->layerPixmap().size(), QSize(300, 200));
    QCOMPARE(statusText(), QStringLiteral("CAD layer active: cad_layer_2 (layer_1 background) — 300 x 200"));

    // Locked: view only.
    cadLayer->setLocked(true);
    switchActiveLayer(*m_context, cadLayer, true);
    QVERIFY(canvas()->isShowingOriginal());
}

void LayerSwitchTest::refusalsLeaveTheActiveImage() {
    QList<ProjectImage> &images = m_context->project->images();
    images.append(record(QStringLiteral("image_1"), QStringLiteral("WORKING_COPY"), png(40, 20, qRgb(1, 2, 3))));
    images.append(record(QStringLiteral("image_2"), QStringLiteral("WORKING_COPY"), hugePng()));
    images.append(record(QStringLiteral("image_3"), QStringLiteral("WORKING_COPY"), QByteArray("garbage")));
    images.append(record(QStringLiteral("image_4"), QStringLiteral("WORKING_COPY"), QByteArray()));
    switchActiveLayer(*m_context, &images[0], false);
    QCOMPARE(m_context->activeImageId(), QStringLiteral("image_1"));
    // Drops whatever the first switch recorded, so that the count below covers one refusal alone.
    m_prompts.clearPrompts();

    switchActiveLayer(*m_context, &images[1], false);
    QCOMPARE(m_prompts.prompts().size(), 1);
    QCOMPARE(m_prompts.prompts().first().title, QStringLiteral("High Resolution"));
    // 30000 x 20000 pixels at 4 bytes each are 2,400,000,000 bytes, or 2288.8 MB of 1,048,576
    // bytes, cut to 2288. At 3 bytes per pixel it would be about 1716 MB, below the limit.
    QCOMPARE(m_prompts.prompts().first().text,
             QStringLiteral("The image requires approximately 2288 MB when decoded; the safe limit is 2048 MB."));

    // The prompts are not cleared here, so last() is read; without a new prompt it would still
    // give the High Resolution text and the comparison would fail.
    switchActiveLayer(*m_context, &images[2], false);
    QCOMPARE(m_prompts.prompts().last().text, QStringLiteral("The selected image cannot be decoded."));

    switchActiveLayer(*m_context, &images[3], false);
    QCOMPARE(statusText(), QStringLiteral("The selected image layer has no image data."));

    // After three refusals the id, the layer pointer and the 40 x 20 picture must all still be
    // those of image_1.
    QCOMPARE(m_context->activeImageId(), QStringLiteral("image_1"));
    QCOMPARE(canvas()->activeLayer(), &images[0]);
    QCOMPARE(canvas()->layerPixmap().size(), QSize(40, 20));
}

QTEST_MAIN(LayerSwitchTest)
#include "layerswitchtest.moc"
