/*
 * Checks what happens when another image or layer becomes the active one: the picture and mode of
 * the canvas, the status text, the prompts, and the order in which dependent views are refreshed.
 * Each test starts with a new window on the project from board(), whose layers cover both usable
 * and refused cases. Tests switch by id or by record and then look at the canvas and context, or
 * replace the hooks in activeLayerViews to record the calls. Pictures are made in memory,
 * including a PNG that is oversized only by its header.
 */
#include "mainwindowfixture.h"
#include "projectfilefixtures.h"

#include "activelayerswitch.h"
#include "cadcanvas.h"
#include "pcbboardviewpanel.h"
#include "projectworkspace.h"

#include <QMainWindow>
#include <QStatusBar>
#include <QTabWidget>
#include <QtEndian>
#include <QtTest>

using namespace ProjectFileFixtures;

namespace {

// Builds one PNG chunk: big-endian data length, four type bytes, data and checksum. The length
// counts the data only, while the checksum covers type and data. An empty chunk such as IEND
// therefore takes 4 + 4 + 0 + 4 = 12 bytes.
QByteArray pngChunk(const char *type, const QByteArray &data) {
    const quint32 length = qToBigEndian(quint32(data.size()));
    QByteArray body(type, 4);
    body.append(data);
    // CRC-32 starts with all bits set and is inverted at the end; without either step a PNG reader
    // would reject the chunk.
    quint32 crc = 0xffffffffu;
    for (char c : body) {
        crc ^= quint8(c);
        // Handles one bit per pass. Subtracting the lowest bit from zero gives a mask of all ones
        // or all zeros, so the polynomial is applied only when that bit is set.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    const quint32 sum = qToBigEndian(crc ^ 0xffffffffu);
    return QByteArray(reinterpret_cast<const char *>(&length), 4) + body +
           QByteArray(reinterpret_cast<const char *>(&sum), 4);
}

// A PNG whose header claims 20000 x 30000 pixels and which holds almost none of them.
QByteArray hugePng() {
    QByteArray header;
    const quint32 width = qToBigEndian<quint32>(20000);
    const quint32 height = qToBigEndian<quint32>(30000);
    header.append(reinterpret_cast<const char *>(&width), 4);
    header.append(reinterpret_cast<const char *>(&height), 4);
    // The explicit length is needed because the text holds zero bytes, which would otherwise end
    // it early. With the two sizes this makes the 13 bytes an IHDR chunk must have.
    header.append("\x08\x02\x00\x00\x00", 5);
    // qCompress() puts a four-byte length of its own before the zlib stream; mid(4) drops it,
    // since IDAT holds the bare stream.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
           pngChunk("IDAT", qCompress(QByteArray(64, '\0')).mid(4)) + pngChunk("IEND", QByteArray());
}

// An empty byte array gives a layer without a picture of its own. The name is always the id
// followed by " name", which the expected status texts rely on.
ProjectImage derived(const QString &id, const QString &kind, const QByteArray &bytes) {
    ProjectImage layer;
    layer.setId(id);
    layer.setName(id + QStringLiteral(" name"));
    layer.setLayerKind(kind);
    layer.setImageData(bytes);
    return layer;
}

// A TOP photo, a Crop, two CAD layers of one synchronization group over that Crop, and layers that cannot
// be shown.
CADProject board() {
    CADProject project;
    project.images() = {
        photo(QStringLiteral("image_1"), QStringLiteral("TOP"), QStringLiteral("WITH_COMPONENTS"), Qt::red)};
    // The Crop is 300 x 200 while the photo and the picture of cad_own are 16 x 12, so the size on
    // the canvas tells which picture was taken.
    ProjectImage crop = derived(QStringLiteral("crop"), QStringLiteral("CROP"), pngBytes(Qt::green, QSize(300, 200)));
    ProjectImage cadA = derived(QStringLiteral("cad_a"), QStringLiteral("CAD"), QByteArray());
    cadA.setProcessingSourceLayerId(QStringLiteral("crop"));
    cadA.setSynchronizationGroupId(QStringLiteral("cad_sync_group_1"));
    cadA.setSynchronizationReferenceLayerId(QStringLiteral("cad_a"));
    // Copied after the source and group are set, so cad_b shares the Crop, the group and the
    // reference layer cad_a. Only its id, name and lock differ.
    ProjectImage cadB = cadA;
    cadB.setId(QStringLiteral("cad_b"));
    cadB.setName(QStringLiteral("cad_b name"));
    cadB.setLocked(true);
    ProjectImage ownPicture = derived(QStringLiteral("cad_own"), QStringLiteral("CAD"), pngBytes(Qt::blue));
    // No layer has this id, so the Crop lookup fails and only the layer's own picture is left.
    ownPicture.setProcessingSourceLayerId(QStringLiteral("gone"));
    // The order matters: canvasIsBoundToTheProjectsOwnRecord() takes cad_a by its index 1.
    project.layers() = {crop,
                        cadA,
                        cadB,
                        ownPicture,
                        derived(QStringLiteral("empty_copy"), QStringLiteral("WORKING_COPY"), QByteArray()),
                        derived(QStringLiteral("bare_cad"), QStringLiteral("CAD"), QByteArray()),
                        derived(QStringLiteral("garbage"), QStringLiteral("WORKING_COPY"), QByteArray("garbage")),
                        derived(QStringLiteral("huge"), QStringLiteral("CROP"), hugePng())};
    return project;
}

} // namespace

class TestAppActiveLayer : public QObject {
    Q_OBJECT

private slots:
    void init();
    // Destroys the window after each test, also when a check has failed and returned early.
    void cleanup() { m_fixture.reset(); }
    void refusalsLeaveEverythingAsItWas_data();
    void refusalsLeaveEverythingAsItWas();
    void photoIsImageOnlyAndCadLayerFollowsTheDisplayMode();
    void cadLayerWithoutItsCropShowsItsOwnPicture();
    void dependentViewsInOrder();
    void cleanPcbPageGivesWayToTheCanvas();
    void canvasIsBoundToTheProjectsOwnRecord();

private:
    MainWindowContext &context() { return *m_fixture->context; }
    CADCanvas *canvas() { return context().canvas; }
    QString status() { return context().window->statusBar()->currentMessage(); }

    std::unique_ptr<MainWindowFixture> m_fixture;
};

void TestAppActiveLayer::init() {
    m_fixture = std::make_unique<MainWindowFixture>();
    m_fixture->build();
    beginProjectSession(context(), QString(), board());
    // A fixed canvas size gives zoom and view centre the same basis in each test.
    canvas()->resize(1028, 628);
}

// A refusal is reported in one of two ways, and the other column is empty: missing picture data
// gives a status message, while data that cannot be decoded or is too large gives a warning
// prompt.
void TestAppActiveLayer::refusalsLeaveEverythingAsItWas_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("statusText");
    QTest::addColumn<QString>("warning");
    QTest::newRow("layer without bytes") << "empty_copy"
                                         << "The selected image layer has no image data."
                                         << "";
    QTest::newRow("CAD layer without Crop or picture") << "bare_cad"
                                                       << "CAD layer has no available Crop background."
                                                       << "";
    QTest::newRow("not an image") << "garbage"
                                  << ""
                                  << "The selected image cannot be decoded.";
    // At four bytes per pixel, 20000 x 30000 pixels take 2,400,000,000 bytes, which is 2288 MB
    // when divided by 1048576 and rounded down. The size is known from the header, so the file
    // itself can stay tiny.
    QTest::newRow("over the decoding limit")
        << "huge"
        << ""
        << "The image requires approximately 2288 MB when decoded; the safe limit is 2048 MB.";
}

void TestAppActiveLayer::refusalsLeaveEverythingAsItWas() {
    QFETCH(QString, id);
    QFETCH(QString, statusText);
    QFETCH(QString, warning);
    int resets = 0;
    context().activeLayerViews.resetCropProcessingPreview = [&resets] { ++resets; };
    // A usable layer has to be active first, or there would be no earlier state for the refusal to
    // preserve.
    QVERIFY(switchActiveLayerById(context(), QStringLiteral("cad_a"), true));
    const ProjectImage *before = canvas()->activeLayer();
    const QPixmap picture = canvas()->layerPixmap();
    // The successful switch above also calls this hook, so counting restarts here. Prompts and
    // status text are cleared for the same reason: an empty expected text then means that the
    // refusal wrote nothing.
    resets = 0;
    m_fixture->prompts.clearPrompts();
    context().window->statusBar()->clearMessage();

    QVERIFY(!switchActiveLayerById(context(), id, true));
    QCOMPARE(context().activeImageId(), QStringLiteral("cad_a"));
    QVERIFY(context().activeImageIsLayer());
    QCOMPARE(canvas()->activeLayer(), before);
    // Equal cache keys mean the canvas still holds the very same pixmap, not just one that looks
    // alike.
    QCOMPARE(canvas()->layerPixmap().cacheKey(), picture.cacheKey());
    QVERIFY(!canvas()->isShowingOriginal());
    QCOMPARE(resets, 0); // the Crop preview and selection are left alone
    QCOMPARE(status(), statusText);
    if (warning.isEmpty()) {
        QVERIFY(m_fixture->prompts.prompts().isEmpty());
    } else {
        // The count is checked first because a failed comparison leaves the test before first()
        // could be called on an empty list.
        QCOMPARE(m_fixture->prompts.prompts().size(), 1);
        QCOMPARE(m_fixture->prompts.prompts().first().title, QStringLiteral("High Resolution"));
        QCOMPARE(m_fixture->prompts.prompts().first().text, warning);
    }
}

void TestAppActiveLayer::photoIsImageOnlyAndCadLayerFollowsTheDisplayMode() {
    QVERIFY(switchActiveLayerById(context(), QStringLiteral("cad_a"), true));
    // The mode is chosen while a CAD layer is active. The photo below is shown in mode 0, yet
    // going back to cad_a brings mode 2 back, so the choice outlives the detour.
    ProjectWorkspace::setCanvasDisplayMode(context(), 2);
    QCOMPARE(canvas()->displayMode(), 2);

    QVERIFY(switchActiveLayerById(context(), QStringLiteral("image_1"), false));
    QCOMPARE(canvas()->displayMode(), 0);
    QVERIFY(canvas()->isShowingOriginal());
    QCOMPARE(canvas()->activeLayer(), context().project->findImage(QStringLiteral("image_1")));
    QCOMPARE(status(), QStringLiteral("Original image: view only — image_1.png — 16 x 12"));

    QVERIFY(switchActiveLayerById(context(), QStringLiteral("cad_a"), true));
    QCOMPARE(canvas()->displayMode(), 2);
    QVERIFY(!canvas()->isShowingOriginal());
    QCOMPARE(canvas()->layerPixmap().size(), QSize(300, 200)); // the Crop's picture
    QCOMPARE(status(), QStringLiteral("CAD layer active: cad_a name (crop name background) — 300 x 200"));

    // A locked CAD layer is view only.
    QVERIFY(switchActiveLayerById(context(), QStringLiteral("cad_b"), true));
    // View only does not mean image only: the locked layer is shown like an original but keeps the
    // chosen display mode.
    QVERIFY(canvas()->isShowingOriginal());
    QCOMPARE(canvas()->displayMode(), 2);
}

void TestAppActiveLayer::cadLayerWithoutItsCropShowsItsOwnPicture() {
    // The layer names a Crop that does not exist but has picture data, so the switch succeeds and
    // the status text mentions the missing background. With neither of the two, as in bare_cad, it
    // is refused.
    QVERIFY(switchActiveLayerById(context(), QStringLiteral("cad_own"), true));
    QCOMPARE(canvas()->layerPixmap().size(), QSize(16, 12));
    QCOMPARE(status(), QStringLiteral("CAD layer active: cad_own name (missing Crop background) — 16 x 12"));
}

void TestAppActiveLayer::dependentViewsInOrder() {
    // Each hook appends a line with its name and argument, so comparing the list checks the order,
    // the arguments and the absence of extra calls in one go.
    QStringList calls;
    ActiveLayerViews &views = context().activeLayerViews;
    views.storeGroupViewAnchor = [&calls](const ProjectImage &layer, const LayerView &view) {
        calls.append(QStringLiteral("store %1 %2").arg(layer.id()).arg(view.zoom));
    };
    views.restoreGroupViewAnchor = [&calls](const ProjectImage &layer) -> std::optional<LayerView> {
        calls.append(QStringLiteral("restore ") + layer.id());
        // The point is the middle of the 300 x 200 Crop. The same view is returned for any layer,
        // so zoom 2 later on the canvas shows that the restored view was really applied.
        return LayerView{2.0, QPointF(150, 100)};
    };
    views.resetCropProcessingPreview = [&calls] { calls.append(QStringLiteral("reset preview")); };
    views.clearCropSelection = [&calls] { calls.append(QStringLiteral("clear crop")); };
    views.showReplacementPhotoUnderCad = [&calls](ProjectImage *layer) {
        calls.append(QStringLiteral("replacement ") + (layer ? layer->id() : QStringLiteral("none")));
    };
    // Only the switch's own refreshes are looked at here, not those of the canvas's reports on the way.
    canvas()->setSelectionChangedCallback({});
    canvas()->setStateChangedCallback({});
    context().refreshActiveLayerActions = [&calls](bool isLayer) {
        // The flag is written as a number, hence "actions 1" for a layer and "actions 0" for a
        // photo.
        calls.append(QStringLiteral("actions %1").arg(isLayer));
    };
    views.fillComponentFrameTable = [&calls](ProjectImage *layer) {
        calls.append(QStringLiteral("frames ") + (layer ? layer->id() : QStringLiteral("none")));
    };
    views.refreshLayerOverlayPanel = [&calls] { calls.append(QStringLiteral("overlay panel")); };
    views.composeSynchronizedOverlay = [&calls] { calls.append(QStringLiteral("compose")); };
    views.refreshViaProjections = [&calls] { calls.append(QStringLiteral("via projections")); };
    views.compareSynchronizationGuides = [&calls] { calls.append(QStringLiteral("guides")); };
    views.updateElectricalMarkers = [&calls] { calls.append(QStringLiteral("electrical")); };

    QVERIFY(switchActiveLayerById(context(), QStringLiteral("cad_a"), true));
    const double zoomA = canvas()->zoom();
    QCOMPARE(zoomA, 2.0); // the group's view
    // The first switch only sets the scene; its calls are dropped so that the list below belongs
    // to the move from cad_a to cad_b.
    calls.clear();

    // Leaving a synchronized layer keeps its view; the locked member is view only but gets the group's view.
    QVERIFY(switchActiveLayerById(context(), QStringLiteral("cad_b"), true));
    // The view of cad_a must be stored first, while the canvas still shows it. The group's view is
    // restored before the actions, tables and overlays are refreshed.
    QCOMPARE(calls, QStringList({"store cad_a 2", "reset preview", "clear crop", "replacement cad_b", "restore cad_b",
                                 "actions 1", "frames cad_b", "overlay panel", "compose", "via projections", "guides",
                                 "electrical"}));
    QCOMPARE(canvas()->zoom(), 2.0);
    // The centre may be off by less than one image pixel.
    QVERIFY(QLineF(canvas()->viewCenterInImage(), QPointF(150, 100)).length() < 1.0);

    calls.clear();
    QVERIFY(switchActiveLayerById(context(), QStringLiteral("image_1"), false));
    // The view of the locked cad_b is stored on leaving as well. A photo belongs to no group, so
    // there is no restore call, and the hooks that take a layer get null.
    QCOMPARE(calls,
             QStringList({"store cad_b 2", "reset preview", "clear crop", "replacement none", "actions 0",
                          "frames none", "overlay panel", "compose", "via projections", "guides", "electrical"}));

    // A refusal after the probe still keeps the view of the layer being left, and nothing else runs.
    QVERIFY(switchActiveLayerById(context(), QStringLiteral("cad_a"), true));
    calls.clear();
    // This layer has bytes, so it fails only when they are decoded.
    QVERIFY(!switchActiveLayerById(context(), QStringLiteral("garbage"), true));
    QCOMPARE(calls, QStringList({"store cad_a 2"}));
}

void TestAppActiveLayer::cleanPcbPageGivesWayToTheCanvas() {
    // Starts on another page, since a switch made there must bring the canvas workspace to the
    // front for the new layer to be seen.
    context().mainTabs->setCurrentWidget(context().cleanPcbPanel);
    QVERIFY(switchActiveLayerById(context(), QStringLiteral("crop"), true));
    QCOMPARE(context().mainTabs->currentWidget(), context().cadWorkspace);
    QCOMPARE(status(), QStringLiteral("Layer active: crop name — 300 x 200"));
}

void TestAppActiveLayer::canvasIsBoundToTheProjectsOwnRecord() {
    // A record taken before a copy of the project shares the list (as a snapshot does) lies in storage the
    // copy still holds: the canvas must edit the project's record, not the copy's.
    ProjectImage *taken = &context().project->layers()[1];
    // The copy must come after the pointer is taken. Both projects then share one list until the
    // project's own is next accessed for writing; that gives the project new storage and leaves
    // the pointer in the copy's.
    const CADProject snapshot = *context().project;
    switchActiveLayer(context(), taken, true);
    QCOMPARE(context().activeImageId(), QStringLiteral("cad_a"));
    ProjectImage *own = context().project->findLayer(QStringLiteral("cad_a"));
    QCOMPARE(canvas()->activeLayer(), own);
    // Confirms that the two lists have really separated; if they still shared storage, the
    // comparison above would prove nothing.
    QVERIFY(own != snapshot.findLayer(QStringLiteral("cad_a")));

    // A record of neither list changes nothing.
    ProjectImage stranger = *own;
    // Apart from the id this is an exact copy of cad_a, so only the id can give it away. Binding
    // it would leave the canvas with a pointer to a local variable.
    stranger.setId(QStringLiteral("stranger"));
    switchActiveLayer(context(), &stranger, true);
    QCOMPARE(context().activeImageId(), QStringLiteral("cad_a"));
    QCOMPARE(canvas()->activeLayer(), own);
}

QTEST_MAIN(TestAppActiveLayer)
#include "test_app_activelayer.moc"
