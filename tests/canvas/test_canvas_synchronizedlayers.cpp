/*
 * Draws layers of one synchronization group over an active layer and checks the resulting pixels.
 * The first tests call the image and CAD renderers directly with an active layer, a drawn layer
 * and a transform. The overlay tests go the longer way: layers are put in a project, planning
 * picks those that may be drawn and copies them into a request, and composing turns that request
 * into one picture. The last two cover delivery and cost: a composer that drops results overtaken
 * by newer work, and a cache that decodes a picture again only when it has to.
 */
#include "cadproject.h"
#include "canvasfixture.h"
#include "synchronizedlayerrenderer.h"
#include "synchronizedoverlay.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <limits>

using namespace CanvasFixture;

namespace {

// The group the test layers share. A layer given another id, such as the one in overlayRules,
// counts as a stranger to the overlay.
const QString kGroup = QStringLiteral("sync_group_1");

// The PNG bytes and the stored size agree here. Tests that need a mismatch change one of the two
// afterwards, so the failure has a single cause.
ProjectImage cropLayer(const QString &id, int width, int height, QRgb colour = qRgb(200, 40, 40)) {
    ProjectImage layer;
    layer.setId(id);
    layer.setName(id);
    layer.setLayerKind(QStringLiteral("CROP"));
    layer.setImageData(plainPng(width, height, colour));
    layer.setImageWidth(width);
    layer.setImageHeight(height);
    return layer;
}

// The active layer joins with its own id as master, the others with the id of the active layer.
// Without a transform a layer lies exactly over the reference.
void joinGroup(ProjectImage &layer, const QString &master, const QTransform &transform = QTransform()) {
    layer.setSynchronizationGroupId(kGroup);
    layer.setSynchronizationReferenceLayerId(master);
    layer.setSynchronizationTransform(transform);
}

// The widest run of painted pixels across column x.
int paintedHeight(const QImage &image, int x) {
    // Adds up the pixels in the column with any alpha at all, so faint antialiased edge rows count
    // as well as solid ones.
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return count;
}

// pixelColor divides the alpha back out of a premultiplied image. Colours can therefore be
// compared with the layer colour even where the picture is mostly transparent.
QColor unpremultiplied(const QImage &image, const QPoint &point) {
    return image.pixelColor(point);
}

} // namespace

// The class has no fields, so the slots can run alone or in any order. A slot ending in _data
// feeds its rows to the slot of the same name without the ending.
class TestSynchronizedLayers : public QObject {
    Q_OBJECT

private slots:
    void imageLayer();
    void cadLayerOpacityAndColour_data();
    void cadLayerOpacityAndColour();
    void uncalibratedTraceKeepsASaneWidth();
    void viaPairsAreNumbered();
    void pairColoursRepeat();
    void overlayRules();
    void overlayComposesInListOrder();
    void overlayRequestSharesNoPathWithTheProject();
    void overlaySkipsUndecodableCropAndProbesTheFrame();
    void composerKeepsOnlyTheNewestResult();
    void cacheDecodesOncePerPhoto();
};

void TestSynchronizedLayers::imageLayer() {
    // The result takes the size of the active layer, not of the drawn one. The 20 x 20 picture
    // moved by (10, 5) covers x 10 to 29 and y 5 to 24, so (0, 0) must stay clear and (15, 10)
    // must be painted.
    const ProjectImage active = cropLayer("a", 40, 30);
    ProjectImage drawn = cropLayer("b", 20, 20, qRgb(0, 0, 255));
    const QImage image = renderSynchronizedImageLayer(&active, &drawn, QTransform::fromTranslate(10, 5));
    QCOMPARE(image.size(), QSize(40, 30));
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    // Pictures are drawn at 0.42 opacity: 0.42 * 255 = 107.1, rounded to 107. The margin of 2
    // absorbs rounding in the blend.
    QVERIFY(qAbs(qAlpha(image.pixel(15, 10)) - qRound(0.42 * 255)) <= 2);
    QVERIFY(unpremultiplied(image, QPoint(15, 10)).blue() > 240);

    // The stored size stays valid at 20 x 20, so the null image can only come from bytes that do
    // not decode.
    drawn.setImageData(QByteArray("not a picture"));
    QVERIFY(renderSynchronizedImageLayer(&active, &drawn, QTransform()).isNull());
    QVERIFY(renderSynchronizedImageLayer(nullptr, &active, QTransform()).isNull());
}

// Each row holds the layer's opacity and colour, then the alpha and colour expected in the middle
// of the trace. The limits show up as 0 raised to 0.15, alpha 38, and 2 lowered to 1, alpha 255.
void TestSynchronizedLayers::cadLayerOpacityAndColour_data() {
    QTest::addColumn<double>("opacity");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<bool>("highlighted");
    QTest::addColumn<int>("alpha");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("opacity 0 draws at 0.15") << 0.0 << "#00ff00" << false << qRound(0.15 * 255) << QColor(0, 255, 0);
    QTest::newRow("opacity 2 counts as 1") << 2.0 << "#00ff00" << false << 255 << QColor(0, 255, 0);
    // "none" is not a colour to draw with, so the renderer falls back to a fixed cyan instead of
    // leaving the trace out.
    QTest::newRow("colour none") << 1.0 << "none" << false << 255 << QColor(0, 220, 255);
    // The highlight overrides the layer: opacity 0.3 would give an alpha of about 77, but 255 is
    // expected.
    QTest::newRow("highlighted trace is opaque and lighter")
        << 0.3 << "#008000" << true << 255 << QColor(0x00, 0x80, 0x00).lighter(185);
}

void TestSynchronizedLayers::cadLayerOpacityAndColour() {
    QFETCH(double, opacity);
    QFETCH(QString, colour);
    QFETCH(bool, highlighted);
    const ProjectImage active = cadLayer("a", 60, 40, 0.1);
    ProjectImage drawn = cadLayer("b", 60, 40, 0.1);
    drawn.setOpacity(opacity);
    drawn.setColor(colour);
    // The trace runs level through y 20, so the sample at (30, 20) sits on its centre line, far
    // from both ends, where antialiasing cannot thin the colour.
    drawn.setTraces({trace("t1", {QPoint(5, 20), QPoint(55, 20)}, 1.0)});
    // The highlight names objects by id. It stays empty in the rows that are not highlighted, and
    // "t1" must match the id of the trace above.
    SynchronizedCadHighlight highlight;
    if (highlighted)
        highlight.objects.traces.insert("t1");
    const QImage image = renderSynchronizedCadLayer(highlight, &active, &drawn, QTransform());
    QVERIFY(!image.isNull());
    const QColor pixel = unpremultiplied(image, QPoint(30, 20));
    QFETCH(int, alpha);
    // The message prints the alpha actually found, since QVERIFY2 alone would report only that the
    // condition failed.
    QVERIFY2(qAbs(pixel.alpha() - alpha) <= 2, qPrintable(QString::number(pixel.alpha())));
    QFETCH(QColor, expected);
    QVERIFY2(qAbs(pixel.red() - expected.red()) <= 3 && qAbs(pixel.green() - expected.green()) <= 3 &&
                 qAbs(pixel.blue() - expected.blue()) <= 3,
             qPrintable(pixel.name()));

    // The active layer sets the size of the result. With a width of 0 there is no frame to paint
    // in, so a null image is expected even though the drawn layer is fine.
    ProjectImage sizeless = active;
    sizeless.setImageWidth(0);
    QVERIFY(renderSynchronizedCadLayer(highlight, &sizeless, &drawn, QTransform()).isNull());
}

// With a scale of 0 the width of 0.3 cannot be converted to pixels. The trace must neither vanish
// nor swell, so a range is accepted instead of one exact width.
void TestSynchronizedLayers::uncalibratedTraceKeepsASaneWidth() {
    const ProjectImage active = cadLayer("a", 200, 200, 0.0);
    ProjectImage drawn = cadLayer("b", 200, 200, 0.0);
    drawn.setTraces({trace("t", {QPoint(10, 100), QPoint(190, 100)}, 0.3)});
    const QImage image = renderSynchronizedCadLayer({}, &active, &drawn, QTransform());
    // Column 100 is halfway between the ends at 10 and 190, so line caps do not affect the count.
    const int height = paintedHeight(image, 100);
    QVERIFY2(height >= 2 && height <= 5, qPrintable(QString::number(height)));
}

void TestSynchronizedLayers::viaPairsAreNumbered() {
    const ProjectImage active = cadLayer("a", 300, 200, 0.1);
    const ProjectImage drawn = cadLayer("b", 300, 200, 0.1);
    QList<ViaPair> pairs;
    // The pairs step 90 pixels to the right, which keeps their labels apart. The third has its
    // reference centre at 60 + 2 * 90 = 240, y 120.
    for (int i = 0; i < 3; ++i)
        pairs.append(ViaPair{QString("link%1").arg(i), "r", "t", QPoint(60 + 90 * i, 120), QPoint(20 + 90 * i, 180)});
    const QImage image = renderSynchronizedCadLayer({}, &active, &drawn, QTransform(), pairs);

    // The label beside the third pair's reference centre is the digit 3, in the third pair colour.
    QImage expected(image.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. Without the fill the comparison below would meet random
    // values around the digit.
    expected.fill(Qt::transparent);
    QPainter painter(&expected);
    // The pixels are compared exactly, so antialiasing, font weight, pixel size and pen colour
    // must all match what the renderer uses. Changing the label style there means changing it here
    // too.
    painter.setRenderHint(QPainter::Antialiasing, true);
    QFont font = painter.font();
    font.setWeight(QFont::Bold);
    font.setPixelSize(16);
    painter.setFont(font);
    painter.setPen(QPen(viaPairColour(2), 4.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    // Text is placed by its baseline: (240, 120) plus (17, -8) puts the start of the digit at
    // (257, 112).
    const QPointF anchor = QPointF(pairs[2].referenceCenter) + QPointF(17, -8);
    painter.drawText(anchor, QStringLiteral("3"));
    // Painting has to be finished before the image is read.
    painter.end();
    // The box spans x 257 to 272 and y 94 to 115, enough for a 16 pixel digit above the baseline
    // at 112. Only this part is compared, because the rest of the rendered image holds markers
    // that the expected image lacks.
    const QRect label = QRect(anchor.toPoint() + QPoint(0, -18), QSize(16, 22));
    int painted = 0;
    for (int y = label.top(); y <= label.bottom(); ++y) {
        for (int x = label.left(); x <= label.right(); ++x) {
            QCOMPARE(image.pixel(x, y), expected.pixel(x, y));
            painted += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        }
    }
    // Two empty areas would also match, so this makes sure that a digit was really drawn.
    QVERIFY(painted > 10);
}

// The colours repeat after six, so pair 6 looks like pair 0. An index of -1 must give a colour as
// well; in C++ -1 % 6 is -1, so a bare remainder would not do as a list index.
void TestSynchronizedLayers::pairColoursRepeat() {
    QCOMPARE(viaPairColour(0), QColor("#ff3b30"));
    QCOMPARE(viaPairColour(6), viaPairColour(0));
    QCOMPARE(viaPairColour(-1), QColor("#ff8c00"));
}

void TestSynchronizedLayers::overlayRules() {
    CADProject project;
    // The active layer and the four after it differ in one respect each: one is hidden, one is a
    // crop under a CAD layer, one is in another group, and "member" meets the conditions.
    ProjectImage active = cadLayer("a", 50, 50, 0.1);
    joinGroup(active, "a");
    ProjectImage hidden = cadLayer("hidden", 50, 50, 0.1);
    joinGroup(hidden, "a");
    hidden.setVisible(false);
    ProjectImage crop = cropLayer("crop", 50, 50);
    joinGroup(crop, "a");
    ProjectImage other = cadLayer("other", 50, 50, 0.1);
    other.setSynchronizationGroupId("sync_group_2");
    ProjectImage member = cadLayer("member", 50, 50, 0.1);
    joinGroup(member, "a");
    project.layers() = {active, hidden, crop, other, member};
    // "member" is left out on purpose. The four ids named here must yield nothing, which also
    // shows that the active layer does not count as its own overlay.
    const QSet<QString> all = {"a", "hidden", "crop", "other"};
    QVERIFY(!hasOverlayableLayer(project.layers(), active, all));
    QVERIFY(!planSynchronizedOverlay(project, "a", all, {}).valid);
    QVERIFY(hasOverlayableLayer(project.layers(), active, all + QSet<QString>{"member"}));
    // Adding the one missing id makes the plan valid, and the request then holds that layer alone
    // even though the other ids are still asked for.
    const OverlayCompositionPlan plan = planSynchronizedOverlay(project, "a", all + QSet<QString>{"member"}, {});
    QVERIFY(plan.valid);
    QCOMPARE(plan.request.drawn.size(), 1);
    QCOMPARE(plan.request.drawn.first().id(), QStringLiteral("member"));
    QVERIFY(plan.request.cad);

    // An unsynchronized active layer (a working copy, an original photo) gives no overlay.
    project.layers()[0].setSynchronizationGroupId(QString());
    QVERIFY(!planSynchronizedOverlay(project, "a", all + QSet<QString>{"member"}, {}).valid);
    // No layer has the id "photo", so this covers an active id that is not found in the project.
    QVERIFY(!planSynchronizedOverlay(project, "photo", all, {}).valid);
}

void TestSynchronizedLayers::overlayComposesInListOrder() {
    CADProject project;
    ProjectImage active = cadLayer("a", 50, 50, 0.1);
    joinGroup(active, "a");
    ProjectImage first = cadLayer("first", 50, 50, 0.1);
    first.setColor("#0000ff");
    first.setTraces({trace("t", {QPoint(5, 25), QPoint(45, 25)}, 1.0)});
    joinGroup(first, "a", QTransform::fromTranslate(0, 0));
    // The copy keeps the trace, the group and the transform, so both layers cover the same pixels
    // and only the colour tells which one ended on top.
    ProjectImage second = first;
    second.setId("second");
    second.setColor("#00ff00");
    project.layers() = {active, first, second};
    // The ids come as a set, which has no order. The drawing order has to be taken from the
    // project's layer list, where "second" comes last and must hide the blue trace.
    const OverlayCompositionPlan plan = planSynchronizedOverlay(project, "a", {"first", "second"}, {});
    QVERIFY(plan.valid);
    const QImage image = composeSynchronizedOverlayImage(plan.request, nullptr);
    const QColor pixel = unpremultiplied(image, QPoint(25, 25));
    QVERIFY2(pixel.green() > 240 && pixel.blue() < 10, qPrintable(pixel.name()));
}

void TestSynchronizedLayers::overlayRequestSharesNoPathWithTheProject() {
    // Copies of the probe compare equal only while they share one path data: apart, the NaN point differs.
    QPainterPath probe(QPointF(5, 5));
    probe.lineTo(40, 5);
    probe.lineTo(40, 40);
    // The NaN goes in after the path is built, because lineTo ignores points that are not finite.
    // NaN is unequal even to itself, so comparing two separate copies element by element gives a
    // difference.
    probe.setElementPositionAt(1, std::numeric_limits<double>::quiet_NaN(), 5);
    CopperArea area;
    area.id = QStringLiteral("area");
    area.outline = {QPoint(5, 5), QPoint(40, 5), QPoint(40, 40)};
    area.fill_path = probe;
    area.precise_outline_path = probe;
    CADProject project;
    ProjectImage active = cadLayer("a", 50, 50, 0.1);
    joinGroup(active, "a");
    ProjectImage drawn = cadLayer("drawn", 50, 50, 0.1);
    drawn.setCopperAreas({area});
    joinGroup(drawn, "a");
    project.layers() = {active, drawn};
    const OverlayCompositionPlan plan = planSynchronizedOverlay(project, "a", {"drawn"}, {});
    QVERIFY(plan.valid);
    QCOMPARE(plan.request.drawn.size(), 1);
    const CopperArea &copy = plan.request.drawn.first().copperAreas().first();
    const CopperArea &own = project.layers().at(1).copperAreas().first();
    // The paths must differ here: equality would mean that the request still shares path data with
    // the project. Both path fields are checked because each has to be detached.
    QVERIFY(copy.fill_path != own.fill_path);
    QVERIFY(copy.precise_outline_path != own.precise_outline_path);
    // The equal element count shows that the copy still holds the whole path and is not unequal
    // just because it is empty.
    QCOMPARE(copy.fill_path.elementCount(), own.fill_path.elementCount());
}

void TestSynchronizedLayers::overlaySkipsUndecodableCropAndProbesTheFrame() {
    CADProject project;
    ProjectImage active = cropLayer("a", 30, 20);
    joinGroup(active, "a");
    active.setImageWidth(-1); // no stored size: the bytes tell it
    ProjectImage broken = cropLayer("broken", 30, 20);
    // Size and group stay valid, so planning has no reason to reject this layer. The bad bytes
    // come to light only when the picture is composed, and must not stop the good layer from being
    // drawn.
    broken.setImageData("broken bytes");
    joinGroup(broken, "a");
    ProjectImage good = cropLayer("good", 30, 20, qRgb(0, 0, 255));
    joinGroup(good, "a", QTransform::fromTranslate(-10, 0));
    project.layers() = {active, broken, good};
    const OverlayCompositionPlan plan = planSynchronizedOverlay(project, "a", {"broken", "good"}, {});
    QVERIFY(plan.valid);
    const QImage image = composeSynchronizedOverlayImage(plan.request, nullptr);
    QCOMPARE(image.size(), QSize(30, 20));
    // Moved by -10, the 30 pixel wide picture covers x 0 to 19 of the frame, so x 5 is painted.
    QVERIFY(qAlpha(image.pixel(5, 5)) > 0);
    QCOMPARE(qAlpha(image.pixel(25, 5)), 0); // moved left by ten pixels: the right edge stays clear

    // Only the undecodable layer left: nothing drawn, the overlay is cleared.
    const OverlayCompositionPlan brokenOnly = planSynchronizedOverlay(project, "a", {"broken"}, {});
    QVERIFY(composeSynchronizedOverlayImage(brokenOnly.request, nullptr).isNull());
}

void TestSynchronizedLayers::composerKeepsOnlyTheNewestResult() {
    CADProject project;
    ProjectImage active = cadLayer("a", 40, 40, 0.1);
    joinGroup(active, "a");
    ProjectImage member = cadLayer("m", 40, 40, 0.1);
    member.setTraces({trace("t", {QPoint(5, 20), QPoint(35, 20)}, 1.0)});
    joinGroup(member, "a");
    project.layers() = {active, member};
    const OverlayCompositionRequest request = planSynchronizedOverlay(project, "a", {"m"}, {}).request;

    SynchronizedOverlayComposer composer;
    // Each callback leaves its own number: 1 for the first request, 2 for the second with a
    // picture, 0 for the second without one, 3 for the one made stale.
    QList<int> applied;
    composer.compose(request, [&](const QImage &) { applied.append(1); });
    // This follows at once, with no event loop run in between, so the first request is overtaken
    // before its result can be delivered.
    composer.compose(request, [&](const QImage &image) { applied.append(image.isNull() ? 0 : 2); });
    // QTRY_COMPARE keeps the event loop running until the list matches or time runs out. The list
    // must be exactly {2}: a 1 before it would mean that the old result was applied too.
    QTRY_COMPARE(applied, QList<int>{2});

    // A preview set meanwhile makes the running composition stale.
    composer.compose(request, [&](const QImage &) { applied.append(3); });
    composer.invalidate();
    // The work has to finish before events are handled, otherwise a result delivered later would
    // go unnoticed. The extra 20 ms give a late callback the chance to show up as a 3.
    composer.waitForIdle();
    QCoreApplication::processEvents();
    QTest::qWait(20);
    QCOMPARE(applied, QList<int>{2});
}

void TestSynchronizedLayers::cacheDecodesOncePerPhoto() {
    // A picture takes 30 * 20 * 4 = 2400 bytes, so the budget is 4800 and a third picture forces
    // one out.
    OverlayPictureCache cache(qint64(30) * 20 * 4 * 2); // room for two pictures of 30 x 20
    const ProjectImage a = cropLayer("a", 30, 20);
    const ProjectImage b = cropLayer("b", 30, 20);
    const ProjectImage c = cropLayer("c", 30, 20);
    QVERIFY(!cache.picture("a", a.imageData()).isNull());
    QVERIFY(!cache.picture("a", a.imageData()).isNull());
    // The second request for the same id and bytes was answered from the cache.
    QCOMPARE(cache.decodeCount(), 1);
    cache.picture("b", b.imageData());
    cache.picture("c", c.imageData()); // over the budget: the least recently used picture goes
    QVERIFY(cache.usedBytes() <= qint64(30) * 20 * 4 * 2);
    cache.picture("a", a.imageData());
    // The count is a, b, c and then a again, which had been dropped to make room for c. Fetching a
    // pushes out b, the oldest by then, so c is still held for the next step.
    QCOMPARE(cache.decodeCount(), 4);
    // New bytes of the same layer are decoded anew.
    cache.picture("c", plainPng(30, 20, qRgb(1, 2, 3)));
    // The old picture of c is still in the cache, so the fifth decode shows that the id alone is
    // not enough for a hit.
    QCOMPARE(cache.decodeCount(), 5);
}

// QTEST_MAIN supplies main and the application object that text drawing and the event loop rely
// on. The .moc include follows because a Q_OBJECT class defined in a .cpp file needs its generated
// code in the same file.
QTEST_MAIN(TestSynchronizedLayers)
#include "test_canvas_synchronizedlayers.moc"
