/*
 * Checks how a replacement photo (a Crop layer) is placed under a CAD drawing layer. The tests
 * build small boards with the fixture helpers and call the PhotoUnderlay functions, the canvas
 * rectangle cache and the shift limit, then compare transforms, rectangles and exact error texts.
 * Most cases come in pairs: a data slot fills a table and the slot of the same name runs once per
 * row. An empty expected error stands for success, so a reworded message in the tested code also
 * has to change here. The last test repeats the whole evaluation on several threads and expects
 * the results of a single thread.
 */
#include "photocropalignment.h"
#include "photounderlayfixtures.h"
#include "photounderlaytransform.h"

#include <QTest>
#include <QtConcurrent>

#include <cmath>
#include <limits>
#include <numeric>

using namespace UnderlayFixture;
using PhotoUnderlay::FitPair;
using PhotoUnderlay::UnderlayTransform;

// Lets QtTest store a list of fit points in a data column and fetch it back. The macro has to
// stand at global scope, so it comes before the anonymous namespace. The rows stream
// QList<FitPair> into this column, which works because both names denote the same type.
Q_DECLARE_METATYPE(QList<PhotoUnderlayFitPoint>)

namespace {

// Fed into offsets and scales to check that non-finite input is refused or ignored instead of
// spreading into a result.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Full expected texts, shared by several rows of compose_data; the comparison is for equality, not
// for a part of the text.
const QString kShiftRefused = QStringLiteral("The manual photo shift is invalid or too large.");
const QString kRotationRefused = QStringLiteral("The manual photo rotation or pivot is invalid.");

// Four pairs spread over a 400 x 300 photo.
const QList<QPointF> kSpread{{20, 20}, {380, 30}, {30, 280}, {370, 270}};

// Compares each axis on its own against an absolute tolerance. A NaN coordinate fails, because a
// comparison with NaN is false. QVERIFY2 returns from this helper only, so a mismatch marks the
// test as failed while the calling test function runs on. The 17 digits in the message are enough
// to tell any two different doubles apart.
void verifyClose(const QPointF &actual, const QPointF &expected, double tolerance = 1e-9) {
    QVERIFY2(std::abs(actual.x() - expected.x()) <= tolerance && std::abs(actual.y() - expected.y()) <= tolerance,
             qPrintable(QStringLiteral("(%1, %2) != (%3, %4)")
                            .arg(actual.x(), 0, 'g', 17)
                            .arg(actual.y(), 0, 'g', 17)
                            .arg(expected.x(), 0, 'g', 17)
                            .arg(expected.y(), 0, 'g', 17)));
}

// Takes the CAD layer by value and returns the changed copy, so the caller's layer keeps its
// state. With the defaults only a photo is attached: no saved fit pairs, no rotation, pivot 0 and
// no offset.
ProjectImage withUnderlay(ProjectImage cad, const QString &cropId, const QList<FitPair> &pairs = {},
                          double rotation = 0.0, int pivot = 0, const QPointF &offset = QPointF()) {
    cad.setPhotoUnderlayLayerId(cropId);
    cad.setPhotoUnderlayFitPoints(pairs);
    cad.setPhotoUnderlayRotationDegrees(rotation);
    cad.setPhotoUnderlayRotationPivot(pivot);
    cad.setPhotoUnderlayOffset(offset);
    return cad;
}

// An outline is an ordinary CAD layer whose Gerber type is BOARD_OUTLINE. That type alone decides
// whether resolveBoardOutlinePhoto accepts it, as the end of boardOutline shows.
ProjectImage outlineLayer(const QString &id, const QString &sourceCropId, const QTransform &synchronization) {
    ProjectImage outline = cadLayer(id, QSize(400, 300), sourceCropId, kGroup, synchronization);
    outline.setGerberLayerType(QStringLiteral("BOARD_OUTLINE"));
    return outline;
}

// Everything the underlay can be, for the comparison across threads.
QList<ProjectImage> mixedBoard() {
    // Qt applies chained calls to a point in reverse order: it is scaled by 1.01 first, then
    // rotated by 2 degrees, then moved by (12, -7).
    const QTransform newSync = QTransform().translate(12, -7).rotate(2.0).scale(1.01, 1.01);
    QList<ProjectImage> layers;
    // The order of the list matters, because threadsGiveSingleThreadResults reads results by
    // index: 3 is cad_plain, 4 is cad_fit and 5 is cad_failing. Append new layers at the end.
    layers << cropLayer("crop_old", QSize(400, 300)) << cropLayer("crop_new", QSize(400, 300), kGroup, newSync)
           << cropLayer("crop_other", QSize(400, 300), QStringLiteral("group_b"));
    // A slight perspective: the divisor is 1 + 2e-6 * x + 1e-6 * y, which reaches 1.0011 at (400,
    // 300). It stays far from zero over the whole photo, so the fit has no pole there.
    const QTransform fit = QTransform(1.002, 0.004, 2e-6, -0.003, 0.998, 1e-6, 14.0, -5.0, 1.0);
    const QList<QPointF> six{{20, 20}, {380, 30}, {30, 280}, {370, 270}, {200, 15}, {210, 290}};
    // cad_plain relies on synchronization alone, while cad_fit adds six pairs, a rotation, a pivot
    // and a shift. cad_failing points to a Crop of another group and must be refused. cad_without
    // has no photo, and the outline has none of its own, so it goes through the search among the
    // drawings.
    layers << withUnderlay(cadLayer("cad_plain", QSize(400, 300), "crop_old"), "crop_new")
           << withUnderlay(cadLayer("cad_fit", QSize(400, 300), "crop_old"), "crop_new", pairsThrough(fit, six), 3.5, 2,
                           QPointF(4.25, -8.5))
           << withUnderlay(cadLayer("cad_failing", QSize(400, 300), "crop_old"), "crop_other")
           << cadLayer("cad_without", QSize(400, 300), "crop_old")
           << outlineLayer("outline", "crop_outline", QTransform::fromTranslate(3, 9));
    return layers;
}

// What one layer yields, in a form that can be compared between runs. The photo pointer is left
// out on purpose: it points into the layer list, so it would differ for every detached copy even
// when the results agree. The defaulted comparison goes member by member; QTransform compares its
// elements exactly, while QRectF uses Qt's approximate equality.
struct Outcome {
    bool ok = false;
    QString error;
    QTransform transform;
    QRectF rect;
    QString rectError;
    bool operator==(const Outcome &) const = default;
};

// Evaluates each layer in both ways, directly and through the cache, and keeps the order of the
// list. The cache is local, so every call computes its rectangles anew; a shared one would turn
// later rounds into mere lookups. It holds a pointer to the list, which has to stay alive and
// unchanged meanwhile.
QList<Outcome> outcomes(const QList<ProjectImage> &layers) {
    QList<Outcome> all;
    LayerCanvasRectCache cache;
    cache.layers = &layers;
    for (const ProjectImage &layer : layers) {
        Outcome outcome;
        UnderlayTransform underlay;
        outcome.ok = PhotoUnderlay::underlayTransformFor(layer, layers, &underlay, &outcome.error);
        outcome.transform = underlay.transform;
        outcome.rect = cache.canvasRect(layer, &outcome.rectError);
        all.append(outcome);
    }
    return all;
}

} // namespace

// QtTest runs the private slots in the order of their declaration and finds a data slot by the
// suffix _data. Renaming a test without its data slot would leave its QFETCH calls without
// columns.
class TestPhotoUnderlayTransform : public QObject {
    Q_OBJECT

private slots:
    void largestShift_data();
    void largestShift();
    void compose_data();
    void compose();
    void boardOutline_data();
    void boardOutline();
    void plainCadLayerNeedsItsOwnPhoto();
    void canvasRectCache();
    void unitedRect();
    void chooseCrop_data();
    void chooseCrop();
    void applyCropAlignment();
    void cropBelongsToDrawing_data();
    void cropBelongsToDrawing();
    void threadsGiveSingleThreadResults();
};

void TestPhotoUnderlayTransform::largestShift_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("expected");
    QTest::newRow("400 x 300") << QSize(400, 300) << 75.0;
    QTest::newRow("100 x 100") << QSize(100, 100) << 25.0;
    // An empty size still allows 25 px, so the limit has a lower bound and does not shrink to zero
    // with the image.
    QTest::newRow("empty") << QSize(0, 0) << 25.0;
}

void TestPhotoUnderlayTransform::largestShift() {
    QFETCH(QSize, size);
    QFETCH(double, expected);
    QCOMPARE(maximumManualPhotoShift(size), expected);
}

void TestPhotoUnderlayTransform::compose_data() {
    // Each row streams its values in exactly this column order, and QtTest checks the types only
    // at run time. A new column therefore needs a value at the same place in every row, as well as
    // a QFETCH in compose.
    QTest::addColumn<QSize>("cadSize");
    QTest::addColumn<QString>("cropId");
    QTest::addColumn<QString>("cropGroup");
    QTest::addColumn<bool>("cropHasData");
    QTest::addColumn<QTransform>("cropSync");
    QTest::addColumn<QList<PhotoUnderlayFitPoint>>("pairs");
    QTest::addColumn<double>("rotation");
    QTest::addColumn<int>("pivot");
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<bool>("adjust");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QPointF>("photoPoint"); // with error empty: where this photo point must land
    QTest::addColumn<QPointF>("cadPoint");

    const QSize size(400, 300);
    const QString crop = QStringLiteral("crop_new");
    const QList<FitPair> none;
    const QTransform identity;
    // The photo point on the CAD layer's bottom-right corner, under a plain synchronization.
    const QPointF corner(400, 300);
    // The mirror maps x to 400 - x, so (20, 20) goes to (380, 20). Its determinant is -1, which is
    // what the orientation check has to notice. The second list is a plain move by (3, 2), from
    // which the fit must recover that same move.
    const QList<FitPair> mirrored = pairsThrough(QTransform(-1, 0, 0, 1, 400, 0), kSpread);
    const QList<FitPair> shifted = pairsThrough(QTransform::fromTranslate(3, 2), kSpread);

    QTest::newRow("synchronization only")
        << size << crop << kGroup << true << QTransform::fromTranslate(10, 5) << none << 0.0 << 0 << QPointF() << true
        << QString() << QPointF(0, 0) << QPointF(10, 5);
    // The offset (45, 60) is sqrt(45 * 45 + 60 * 60) = 75 px long, exactly the limit for 400 x
    // 300. It must be accepted, so the bound itself is included.
    QTest::newRow("largest shift of 400 x 300")
        << size << crop << kGroup << true << identity << none << 0.0 << 0 << QPointF(45, 60) << true << QString()
        << QPointF(0, 0) << QPointF(45, 60);
    QTest::newRow("0.01 px past it") << size << crop << kGroup << true << identity << none << 0.0 << 0
                                     << QPointF(75.01, 0) << true << kShiftRefused << QPointF() << QPointF();
    // The Crop stays 400 x 300 in compose while the CAD layer is 100 x 100 here. The limit follows
    // the CAD layer: 25 px pass and 25.01 px are refused in the next row, although a limit taken
    // from the photo would be 75.
    QTest::newRow("largest shift of 100 x 100")
        << QSize(100, 100) << crop << kGroup << true << identity << none << 0.0 << 0 << QPointF(0, -25) << true
        << QString() << QPointF(0, 0) << QPointF(0, -25);
    QTest::newRow("0.01 px past 25") << QSize(100, 100) << crop << kGroup << true << identity << none << 0.0 << 0
                                     << QPointF(0, -25.01) << true << kShiftRefused << QPointF() << QPointF();
    QTest::newRow("NaN shift") << size << crop << kGroup << true << identity << none << 0.0 << 0 << QPointF(kNaN, 0)
                               << true << kShiftRefused << QPointF() << QPointF();
    // Pivot 0 is the centre, so (200, 150) stays where it is under the largest permitted rotation.
    // The next two rows go 0.001 degrees past the limit in either direction.
    QTest::newRow("15 degrees about the centre")
        << size << crop << kGroup << true << identity << none << 15.0 << 0 << QPointF() << true << QString()
        << QPointF(200, 150) << QPointF(200, 150);
    QTest::newRow("15.001 degrees") << size << crop << kGroup << true << identity << none << 15.001 << 0 << QPointF()
                                    << true << kRotationRefused << QPointF() << QPointF();
    QTest::newRow("-15.001 degrees") << size << crop << kGroup << true << identity << none << -15.001 << 0 << QPointF()
                                     << true << kRotationRefused << QPointF() << QPointF();
    // A pivot outside the known range is refused even with a rotation of zero, where it would have
    // no effect on the result.
    QTest::newRow("pivot 5") << size << crop << kGroup << true << identity << none << 0.0 << 5 << QPointF() << true
                             << kRotationRefused << QPointF() << QPointF();
    QTest::newRow("pivot -1") << size << crop << kGroup << true << identity << none << 0.0 << -1 << QPointF() << true
                              << kRotationRefused << QPointF() << QPointF();
    QTest::newRow("10 degrees about the bottom right") << size << crop << kGroup << true << identity << none << 10.0
                                                       << 3 << QPointF() << true << QString() << corner << corner;
    // Fixes the order of the two adjustments. Rotating about the corner leaves it at (400, 300),
    // and the shift then takes it to (395, 307). With the shift first, the corner would be off the
    // pivot when the rotation comes and would land elsewhere.
    QTest::newRow("rotation then shift") << size << crop << kGroup << true << identity << none << 10.0 << 3
                                         << QPointF(-5, 7) << true << QString() << corner << corner + QPointF(-5, 7);
    QTest::newRow("Crop of another group")
        << size << crop << QStringLiteral("group_b") << true << identity << none << 0.0 << 0 << QPointF() << true
        << QStringLiteral("Synchronize the new Crop with the CAD layer first.") << QPointF() << QPointF();
    QTest::newRow("Crop without image data")
        << size << crop << kGroup << false << identity << none << 0.0 << 0 << QPointF() << true
        << QStringLiteral("The selected Crop photo is unavailable or invalid.") << QPointF() << QPointF();
    QTest::newRow("unknown Crop") << size << QStringLiteral("crop_gone") << kGroup << true << identity << none << 0.0
                                  << 0 << QPointF() << true
                                  << QStringLiteral("The selected Crop photo is unavailable or invalid.") << QPointF()
                                  << QPointF();
    QTest::newRow("no Crop id") << size << QString() << kGroup << true << identity << none << 0.0 << 0 << QPointF()
                                << true << QStringLiteral("Select a synchronized Crop photo.") << QPointF()
                                << QPointF();
    QTest::newRow("saved fit replaces the synchronization")
        << size << crop << kGroup << true << identity << shifted << 0.0 << 0 << QPointF() << true << QString()
        << QPointF(0, 0) << QPointF(3, 2);
    QTest::newRow("saved fit that mirrors")
        << size << crop << kGroup << true << identity << mirrored << 0.0 << 0 << QPointF() << true
        << QStringLiteral("Saved photo fit is invalid: The new fit reverses the photo orientation; check point pairs.")
        << QPointF() << QPointF();
    // The three pairs are correct in themselves; they are refused for their number alone, since a
    // fit needs at least four.
    QTest::newRow("saved fit of three pairs")
        << size << crop << kGroup << true << identity << shifted.mid(0, 3) << 0.0 << 0 << QPointF() << true
        << QStringLiteral("Saved photo fit is invalid: At least four photo/CAD point pairs are required.") << QPointF()
        << QPointF();
    // With adjust false, the mirrored fit, 99 degrees, pivot 7 and the NaN shift must not even be
    // validated. Only the identity synchronization remains, so (17, 23) maps onto itself.
    QTest::newRow("without adjustments bad stored values are ignored")
        << size << crop << kGroup << true << identity << mirrored << 99.0 << 7 << QPointF(1e9, kNaN) << false
        << QString() << QPointF(17, 23) << QPointF(17, 23);
    // The divisor is 1 - 0.01 * x, which becomes zero at x = 100, well inside the 400 px wide
    // photo. Points near that column would run off to infinity.
    QTest::newRow("projection pole") << size << crop << kGroup << true << QTransform(1, 0, -0.01, 0, 1, 0, 0, 0, 1)
                                     << none << 0.0 << 0 << QPointF() << true
                                     << QStringLiteral("The photo fit has a projection pole inside the image.")
                                     << QPointF() << QPointF();
    // Scaled by 0.001, the 400 x 300 photo would measure 0.4 x 0.3 px, less than one pixel either
    // way.
    QTest::newRow("photo collapses") << size << crop << kGroup << true << QTransform::fromScale(0.001, 0.001) << none
                                     << 0.0 << 0 << QPointF() << true
                                     << QStringLiteral("The synchronized photo collapses to an invalid size.")
                                     << QPointF() << QPointF();
}

void TestPhotoUnderlayTransform::compose() {
    QFETCH(QSize, cadSize);
    QFETCH(QString, cropId);
    QFETCH(QString, cropGroup);
    QFETCH(bool, cropHasData);
    QFETCH(QTransform, cropSync);
    QFETCH(QList<PhotoUnderlayFitPoint>, pairs);
    QFETCH(double, rotation);
    QFETCH(int, pivot);
    QFETCH(QPointF, offset);
    QFETCH(bool, adjust);
    QFETCH(QString, error);
    QFETCH(QPointF, photoPoint);
    QFETCH(QPointF, cadPoint);

    // The list must outlive the result, because on success result.photo points at an element of
    // it. A Crop without image data is made by passing an empty byte array.
    const QList<ProjectImage> layers{
        cropLayer("crop_old", cadSize),
        cropLayer("crop_new", QSize(400, 300), cropGroup, cropSync, cropHasData ? QByteArray("png") : QByteArray())};
    const ProjectImage cad = withUnderlay(cadLayer("cad", cadSize, "crop_old"), cropId, pairs, rotation, pivot, offset);

    // Both outputs start with values that the function would not produce for these rows. This
    // shows that success clears an old message and that failure leaves the transform and the photo
    // pointer untouched.
    UnderlayTransform result;
    result.transform = QTransform::fromTranslate(-1, -1);
    QString message = QStringLiteral("stale");
    const bool ok = PhotoUnderlay::composeUnderlayTransform(cad, layers, cropId, &result, &message, adjust);
    // The message is compared before the flag, so that an unexpected refusal shows its reason in
    // the test log.
    QCOMPARE(message, error);
    QCOMPARE(ok, error.isEmpty());
    if (!ok) {
        QVERIFY(!result.photo);
        QCOMPARE(result.transform, QTransform::fromTranslate(-1, -1));
        return;
    }
    // Compares addresses, not contents: the result has to refer to the caller's own layer and not
    // to a copy.
    QCOMPARE(result.photo, &layers.at(1));
    verifyClose(mapProjective(result.transform, photoPoint), cadPoint, 1e-6);
}

void TestPhotoUnderlayTransform::boardOutline_data() {
    QTest::addColumn<QStringList>("sourceCrops"); // processing sources of the drawings with replacement photos
    QTest::addColumn<bool>("ownPhoto");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("drawing"); // whose photo is used

    // Names which drawing supplies the photo. One that shares the outline's processing source,
    // crop_bottom, wins over the others. Without such a match a single candidate is taken, while
    // several are refused as ambiguous.
    QTest::newRow("one drawing shares the outline's source")
        << QStringList{"crop_top", "crop_bottom"} << false << QString() << "cad_crop_bottom";
    QTest::newRow("two drawings, neither shares it")
        << QStringList{"crop_top", "crop_inner"} << false
        << "Several replacement photos are available. Select a photo for Board Outline explicitly." << QString();
    QTest::newRow("the only drawing is used") << QStringList{"crop_top"} << false << QString() << "cad_crop_top";
    QTest::newRow("two drawings share it") << QStringList{"crop_bottom", "crop_bottom"} << false
                                           << "Several CAD drawings match the Board Outline photo." << QString();
    QTest::newRow("no drawing") << QStringList{} << false
                                << "No replacement photo is attached to the Board Outline source." << QString();
    // A photo attached to the outline itself settles the matter before the drawings are searched;
    // the same two drawings without it are refused above.
    QTest::newRow("its own photo comes first")
        << QStringList{"crop_top", "crop_inner"} << true << QString() << "outline";
}

void TestPhotoUnderlayTransform::boardOutline() {
    QFETCH(QStringList, sourceCrops);
    QFETCH(bool, ownPhoto);
    QFETCH(QString, error);
    QFETCH(QString, drawing);

    // Each drawing's photo lies 10 px further right; the outline sits 5 px down in the MASTER frame.
    QList<ProjectImage> layers;
    // The index gives each photo its own id and its own position, photo_0 at x = 10 and photo_1 at
    // x = 20, so that a wrong choice also shows in the transform.
    int index = 0;
    for (const QString &source : sourceCrops) {
        const QString photo = QStringLiteral("photo_%1").arg(index);
        layers << cropLayer(photo, QSize(400, 300), kGroup, QTransform::fromTranslate(10.0 * (index + 1), 0));
        layers << withUnderlay(cadLayer("cad_" + source, QSize(400, 300), source), photo);
        ++index;
    }
    layers << cropLayer("photo_own", QSize(400, 300), kGroup, QTransform::fromTranslate(0, 40));
    // A drawing of another group and a second outline never count as sources.
    layers << withUnderlay(cadLayer("cad_other", QSize(400, 300), "crop_bottom", QStringLiteral("group_b")), "photo_0");
    // Both extra layers have the outline's source crop_bottom. If either were counted, it would
    // give the "no drawing" row a photo and disturb the choice in the rows that expect one
    // particular drawing.
    ProjectImage other = outlineLayer("outline_2", "crop_bottom", QTransform());
    layers << withUnderlay(other, "photo_own");
    ProjectImage outline = outlineLayer("outline", "crop_bottom", QTransform::fromTranslate(0, 5));
    if (ownPhoto) {
        outline.setPhotoUnderlayLayerId("photo_own");
    }

    // Asks the resolver directly and then through the general entry point, which must send an
    // outline the same way. A refused row uses continue, so that the second route and the type
    // check after the loop still run.
    for (const bool routed : {false, true}) {
        UnderlayTransform result;
        QString message;
        const bool ok = routed ? PhotoUnderlay::underlayTransformFor(outline, layers, &result, &message)
                               : PhotoUnderlay::resolveBoardOutlinePhoto(outline, layers, &result, &message);
        QCOMPARE(message, error);
        QCOMPARE(ok, error.isEmpty());
        if (!ok) {
            continue;
        }
        // The outline is not in the list, so source stays null when the outline uses its own
        // photo, and the choice below does not dereference it then. Ids repeat only in the row
        // with two crop_bottom drawings, which is refused before this lookup.
        const ProjectImage *source = nullptr;
        for (const ProjectImage &layer : layers) {
            if (layer.id() == drawing) {
                source = &layer;
            }
        }
        const ProjectImage &used = drawing == "outline" ? outline : *source;
        QCOMPARE(result.photo->id(), used.photoUnderlayLayerId());
        // The photo's own offset in the MASTER frame, seen from the outline 5 px further down.
        const QPointF photoOrigin = result.photo->synchronizationTransform().map(QPointF(0, 0));
        // For the first row the photo is photo_1 with its origin at (20, 0) in the MASTER frame,
        // which the outline sees at (20, -5). The outline's own photo at (0, 40) appears at (0,
        // 35).
        verifyClose(mapProjective(result.transform, QPointF(0, 0)), photoOrigin - QPointF(0, 5));
    }

    ProjectImage notOutline = outline;
    notOutline.setGerberLayerType(QStringLiteral("COPPER"));
    UnderlayTransform result;
    QString message;
    QVERIFY(!PhotoUnderlay::resolveBoardOutlinePhoto(notOutline, layers, &result, &message));
    QCOMPARE(message, QStringLiteral("Select a Board Outline CAD layer first."));
}

// The search among other drawings is reserved for outlines: a plain CAD layer without a photo is
// refused although a usable Crop is in the list. A layer of the wrong kind and a null result
// pointer share one message.
void TestPhotoUnderlayTransform::plainCadLayerNeedsItsOwnPhoto() {
    const QList<ProjectImage> layers{cropLayer("crop_new", QSize(400, 300))};
    UnderlayTransform result;
    QString message;
    QVERIFY(
        !PhotoUnderlay::underlayTransformFor(cadLayer("cad", QSize(400, 300), "crop_old"), layers, &result, &message));
    QCOMPARE(message, QStringLiteral("No replacement photo is selected."));
    ProjectImage notCad = cropLayer("crop_x", QSize(400, 300));
    QVERIFY(!PhotoUnderlay::composeUnderlayTransform(notCad, layers, "crop_new", &result, &message, true));
    QCOMPARE(message, QStringLiteral("Select a CAD drawing layer first."));
    QVERIFY(!PhotoUnderlay::composeUnderlayTransform(cadLayer("cad", QSize(400, 300), "crop_old"), layers, "crop_new",
                                                     nullptr, &message, true));
    QCOMPARE(message, QStringLiteral("Select a CAD drawing layer first."));
}

void TestPhotoUnderlayTransform::canvasRectCache() {
    // The Crop is 100 x 50 and sits at (-30, 380), so it reaches beyond the drawing to the left
    // and below. It starts in another group, which makes the first request fail.
    QList<ProjectImage> layers{
        cropLayer("crop_new", QSize(100, 50), QStringLiteral("group_b"), QTransform::fromTranslate(-30, 380)),
        withUnderlay(cadLayer("cad", QSize(400, 300), "crop_old"), "crop_new"),
        cadLayer("cad_plain", QSize(200, 100), "crop_old")};
    LayerCanvasRectCache cache;
    cache.layers = &layers;
    QString error = QStringLiteral("stale");
    // A photo that cannot be used does not leave the layer without a rectangle: the cache returns
    // the layer's own 400 x 300 area and reports the reason separately.
    QCOMPARE(cache.canvasRect(layers.at(1), &error), QRectF(0, 0, 400, 300));
    QCOMPARE(error, QStringLiteral("Synchronize the new Crop with the CAD layer first."));

    // Remembered: a change of the layers is not seen by a cache filled before it.
    layers[0].setSynchronizationGroupId(kGroup);
    // Emptied so that the text checked next must come from the second call. The cache has to
    // remember the error together with the rectangle.
    error.clear();
    QCOMPARE(cache.canvasRect(layers.at(1), &error), QRectF(0, 0, 400, 300));
    QCOMPARE(error, QStringLiteral("Synchronize the new Crop with the CAD layer first."));

    LayerCanvasRectCache fresh;
    fresh.layers = &layers;
    // The photo covers x from -30 to 70 and y from 380 to 430. United with the drawing's 0 to 400
    // and 0 to 300, this gives x from -30 to 400 and y from 0 to 430, hence 430 x 430.
    QCOMPARE(fresh.canvasRect(layers.at(1), &error), QRectF(-30, 0, 430, 430));
    QVERIFY(error.isEmpty());
    QCOMPARE(fresh.canvasRect(layers.at(2), &error), QRectF(0, 0, 200, 100));
    QVERIFY(error.isEmpty());
    // One entry for each layer asked for so far; the Crop itself was not asked for. A layer
    // without a photo is remembered too.
    QCOMPARE(fresh.entries.size(), 2);

    // With no list set, the photo cannot be looked up. The cache answers as for a missing Crop and
    // still returns the layer's own area.
    LayerCanvasRectCache withoutLayers;
    QCOMPARE(withoutLayers.canvasRect(layers.at(1), &error), QRectF(0, 0, 400, 300));
    QCOMPARE(error, QStringLiteral("The selected Crop photo is unavailable or invalid."));
}

void TestPhotoUnderlayTransform::unitedRect() {
    const QTransform shift = QTransform::fromTranslate(-10, 20);
    // An invalid size of -1 x -1 and a size with only one side zero both count as no photo, so the
    // shift has no influence on the rectangle.
    QCOMPARE(unitedUnderlayRect(QSize(100, 50), QSize(), shift), QRectF(0, 0, 100, 50));
    QCOMPARE(unitedUnderlayRect(QSize(100, 50), QSize(0, 40), shift), QRectF(0, 0, 100, 50));
    // The 30 x 40 photo moved by (-10, 20) covers x from -10 to 20 and y from 20 to 60. Together
    // with 100 x 50 this spans x from -10 to 100 and y from 0 to 60. A NaN scale, checked next,
    // leaves the plain CAD area.
    QCOMPARE(unitedUnderlayRect(QSize(100, 50), QSize(30, 40), shift), QRectF(-10, 0, 110, 60));
    QCOMPARE(unitedUnderlayRect(QSize(100, 50), QSize(30, 40), QTransform::fromScale(kNaN, 1)), QRectF(0, 0, 100, 50));
}

void TestPhotoUnderlayTransform::chooseCrop_data() {
    // The number selects a case of the switch in chooseCrop, and 0 changes nothing. The function
    // returns its message directly, so an empty answer means that the pair can be aligned.
    QTest::addColumn<int>("change");
    QTest::addColumn<QString>("answer");
    const QString reference = "Select an already synchronized CAD layer as the fixed reference.";
    const QString crop = "Select a valid new Crop photo as the layer to align.";
    QTest::newRow("valid") << 0 << QString();
    QTest::newRow("reference is a Crop") << 1 << reference;
    QTest::newRow("reference without group") << 2 << reference;
    QTest::newRow("reference transform singular") << 3 << reference;
    QTest::newRow("layer to align is a CAD layer") << 4 << crop;
    QTest::newRow("Crop without image data") << 5 << crop;
    QTest::newRow("Crop without height") << 6 << crop;
    QTest::newRow("Crop already synchronized")
        << 7 << "The Crop is already synchronized. Select a new unsynchronized Crop.";
    QTest::newRow("Crop already has a drawing") << 8 << "This Crop already has a CAD drawing. Select a new photo Crop.";
}

void TestPhotoUnderlayTransform::chooseCrop() {
    QFETCH(int, change);
    QFETCH(QString, answer);
    ProjectImage reference = cadLayer("cad", QSize(400, 300), "crop_old");
    ProjectImage crop = cropLayer("crop_new", QSize(400, 300), QString());
    // The list holds copies made before the switch. Cases 1 to 7 alter only the layers passed as
    // arguments, so the refusal has to come from those and not from their entries in the list.
    QList<ProjectImage> layers{cropLayer("crop_old", QSize(400, 300)), reference, crop};
    switch (change) {
    case 1:
        reference.setLayerKind("CROP");
        break;
    case 2:
        reference.setSynchronizationGroupId(QString());
        break;
    case 3:
        // A matrix of zeros has determinant 0 and cannot be inverted, so it is of no use as a
        // fixed reference frame.
        reference.setSynchronizationTransform(QTransform(0, 0, 0, 0, 0, 0));
        break;
    case 4:
        crop.setLayerKind("CAD");
        break;
    case 5:
        crop.setImageData(QByteArray());
        break;
    case 6:
        crop.setImageHeight(0);
        break;
    case 7:
        crop.setSynchronizationGroupId(kGroup);
        break;
    case 8:
        // The added drawing has crop_new as its source but belongs to no group. Having a drawing
        // is enough for the refusal, whether that drawing is synchronized or not.
        layers << cadLayer("cad_new", QSize(400, 300), "crop_new", QString());
        break;
    }
    QCOMPARE(PhotoUnderlay::chooseCropToAlign(reference, crop, layers), answer);
}

void TestPhotoUnderlayTransform::applyCropAlignment() {
    ProjectImage reference = cadLayer("cad", QSize(400, 300), "crop_old");
    const ProjectImage fresh = cropLayer("crop_new", QSize(400, 300), QString());
    const QList<ProjectImage> layers{cropLayer("crop_old", QSize(400, 300)), reference, fresh};
    const QList<QPoint> three{{1, 2}, {300, 20}, {40, 250}};
    const QTransform alignment = QTransform().translate(5, 6).rotate(1.5);
    QString error;

    ProjectImage crop = fresh;
    // Four inliers out of three points are impossible. The next call has a consistent count, but a
    // single point is too few for an alignment.
    QVERIFY(!PhotoUnderlay::applyCropAlignment(reference, crop, layers, alignment, three, 4, &error));
    QCOMPARE(error, QStringLiteral("The photo alignment transform or point set is invalid."));
    QVERIFY(!PhotoUnderlay::applyCropAlignment(reference, crop, layers, alignment, three.mid(0, 1), 1, &error));
    QCOMPARE(error, QStringLiteral("The photo alignment transform or point set is invalid."));
    // The divisor is 1 - 0.0025 * x and becomes zero at x = 400, exactly on the right edge of the
    // Crop. The corners there have no finite position, so the edge belongs to the checked area.
    QVERIFY(!PhotoUnderlay::applyCropAlignment(reference, crop, layers, QTransform(1, 0, -0.0025, 0, 1, 0, 0, 0, 1),
                                               three, 3, &error));
    QCOMPARE(error, QStringLiteral("The photo alignment has invalid coordinates."));
    ProjectImage wrongReference = reference;
    wrongReference.setLayerKind("WORKING_COPY");
    QVERIFY(!PhotoUnderlay::applyCropAlignment(wrongReference, crop, layers, alignment, three, 3, &error));
    QCOMPARE(error, QStringLiteral("Select an already synchronized CAD layer as the fixed reference."));
    // The same crop went through all four refused calls. It must still be unsynchronized, since a
    // partly written alignment would make the valid call below fail as well.
    QVERIFY(!crop.hasSynchronizationGroup());

    // The reference's own id stands in for an empty MASTER id.
    QVERIFY(PhotoUnderlay::applyCropAlignment(reference, crop, layers, alignment, three, 3, &error));
    QVERIFY(error.isEmpty());
    QCOMPARE(crop.synchronizationGroupId(), kGroup);
    QCOMPARE(crop.synchronizationReferenceLayerId(), QStringLiteral("cad"));
    QCOMPARE(crop.synchronizationTransform(), alignment);
    QCOMPARE(crop.synchronizationPoints(), three);
    QCOMPARE(crop.synchronizationPointCount(), 3);
    QCOMPARE(crop.synchronizationInlierCount(), 3);

    reference.setSynchronizationReferenceLayerId("master");
    // Starts again from the unsynchronized layer, because a Crop that already has a group is
    // refused. The reference now names a MASTER of its own, and that id is passed on instead of
    // "cad". Two inliers of three points are accepted.
    crop = fresh;
    QVERIFY(PhotoUnderlay::applyCropAlignment(reference, crop, layers, alignment, three, 2, &error));
    QCOMPARE(crop.synchronizationReferenceLayerId(), QStringLiteral("master"));
    QCOMPARE(crop.synchronizationInlierCount(), 2);
}

void TestPhotoUnderlayTransform::cropBelongsToDrawing_data() {
    QTest::addColumn<QString>("cropGroup");
    QTest::addColumn<QTransform>("cropSync");
    QTest::addColumn<bool>("drawingSynchronized");
    QTest::addColumn<bool>("belongs");
    const QTransform drawing = QTransform::fromTranslate(4, 4);
    // The answer is true when the Crop is the source of a synchronized drawing but its own
    // alignment differs from it, by a missing group, another group or another transform. A
    // difference of 1 px, (4, 5) against (4, 4), is enough. Without a synchronized drawing there
    // is nothing to belong to.
    QTest::newRow("aligned as its drawing") << kGroup << drawing << true << false;
    QTest::newRow("not synchronized") << QString() << QTransform() << true << true;
    QTest::newRow("another group") << QStringLiteral("group_b") << drawing << true << true;
    QTest::newRow("another transform") << kGroup << QTransform::fromTranslate(4, 5) << true << true;
    QTest::newRow("drawing not synchronized") << QString() << QTransform() << false << false;
}

void TestPhotoUnderlayTransform::cropBelongsToDrawing() {
    QFETCH(QString, cropGroup);
    QFETCH(QTransform, cropSync);
    QFETCH(bool, drawingSynchronized);
    QFETCH(bool, belongs);
    const ProjectImage crop = cropLayer("crop_old", QSize(400, 300), cropGroup, cropSync);
    // cad_elsewhere is synchronized in a group that no row uses for the Crop, but its source is
    // another Crop. If it were counted, the rows that expect false would turn true.
    const QList<ProjectImage> layers{
        crop,
        cadLayer("cad", QSize(400, 300), "crop_old", drawingSynchronized ? kGroup : QString(),
                 QTransform::fromTranslate(4, 4)),
        cadLayer("cad_elsewhere", QSize(400, 300), "crop_other", QStringLiteral("group_c"))};
    QCOMPARE(PhotoUnderlay::cropBelongsToSynchronizedDrawing(crop, layers), belongs);
    ProjectImage notCrop = crop;
    notCrop.setLayerKind("WORKING_COPY");
    QVERIFY(!PhotoUnderlay::cropBelongsToSynchronizedDrawing(notCrop, layers));
}

void TestPhotoUnderlayTransform::threadsGiveSingleThreadResults() {
    const QList<ProjectImage> layers = mixedBoard();
    const QList<Outcome> expected = outcomes(layers);
    // Guards against an empty comparison: if every layer failed alike, the threads would agree
    // without having done any fitting. At least the plain and the fitted drawing must work, and
    // the Crop of another group must fail with a rectangle error.
    QVERIFY(expected.at(3).ok && expected.at(4).ok);
    QVERIFY(!expected.at(5).ok && !expected.at(5).rectError.isEmpty());

    // Sixteen tasks of 40 rounds each run on Qt's global thread pool. The task number itself is
    // not used; it only gives the mapping something to iterate over.
    QList<int> tasks(16);
    std::iota(tasks.begin(), tasks.end(), 0);
    const QList<bool> same = QtConcurrent::blockingMapped(tasks, [&layers, &expected](int) {
        QList<ProjectImage> copy = layers;
        // Copying a QList only shares its storage. Detaching gives each task a list of its own, so
        // the photo pointers found there refer to this task's layers.
        copy.detach();
        for (int round = 0; round < 40; ++round) {
            if (outcomes(copy) != expected) {
                return false;
            }
        }
        return true;
    });
    // The tasks only return a flag, and the check is made here on the test thread, where a failed
    // QCOMPARE can leave the test function properly.
    QCOMPARE(same, QList<bool>(16, true));
}

// Starts with a QCoreApplication, so the test needs no display. The moc file included after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPhotoUnderlayTransform)
#include "tst_photounderlaytransform.moc"
