/*
 * Drives the dialog that previews a replacement photo under a CAD layer much as a user would: it
 * changes the photo choice, the shift boxes, the canvas and the buttons, then reads back the
 * selection, fit points, shift, transform and status text. Board supplies the layers; a test first
 * changes board.cad or board.layers as it needs and then calls open(), which hands them to a new
 * dialog. Child widgets are found by object name. One translator serves the whole run and is set
 * to Russian before the first test, so the texts expected outside the English test are Russian.
 */
#include "applicationmenutranslator.h"
#include "photofitpointview.h"
#include "photofitpreviewdialog.h"
#include "photounderlayfixtures.h"
#include "photounderlaypreviewcanvas.h"
#include "photounderlaypreviewdialog.h"
#include "photounderlaytransform.h"
#include "uitextcatalog.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <memory>

using namespace UnderlayFixture;
using PhotoUnderlay::FitPair;
using PhotoUnderlay::PreviewCanvas;
using PhotoUnderlay::PreviewDialog;

namespace {

const QSize kCad(400, 300);
// A pure shift, so the place of the photo's origin shows the sum of all shifts directly.
const QTransform kNewSync = QTransform::fromTranslate(6, 4);
// Five and six points spread over the new photo.
const QList<QPointF> kSix{{20, 20}, {380, 30}, {30, 280}, {370, 270}, {200, 150}, {210, 290}};
const QString kOriginal = QStringLiteral("Исходное фото (без замены)");

QByteArray photo(const QSize &size, const QColor &colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return pngBytes(image);
}

// The layers given to the dialog. Tests count on their order: layers[0] is the Crop the CAD layer
// was drawn on and layers[5] is crop_named. In the photo list crop_new is entry 1 and crop_named
// entry 2, because the layers between them are left out.
struct Board {
    // Tests set the stored replacement here before open(). The entry at the end of layers was
    // added by the constructor and does not follow these changes.
    ProjectImage cad = cadLayer("cad", kCad, "crop_old");
    QList<ProjectImage> layers;
    QByteArray oldBytes = photo(kCad, QColor(30, 60, 90));

    Board() {
        ProjectImage newCrop = cropLayer("crop_new", kCad, kGroup, kNewSync, photo(kCad, QColor(200, 120, 40)));
        // Shown in the status as 3/4: inliers first, then points.
        newCrop.setSynchronizationPointCount(4);
        newCrop.setSynchronizationInlierCount(3);
        ProjectImage named = cropLayer("crop_named", QSize(200, 150), kGroup, QTransform::fromScale(2, 2),
                                       photo(QSize(200, 150), QColor(90, 90, 90)));
        // Markup in the name and a full Windows path: the list has to show the tags as typed and
        // only board.jpg from the path.
        named.setName(QStringLiteral("<b>x</b>"));
        named.setOriginalFilename(QStringLiteral("C:\\photos\\board.jpg"));
        ProjectImage copy = cropLayer("working", kCad);
        copy.setLayerKind(QStringLiteral("WORKING_COPY"));
        // crop_far is in another group, crop_empty has no picture and working is a copy, so each
        // fails one condition for being offered.
        layers << cropLayer("crop_old", kCad, kGroup, QTransform(), oldBytes) << newCrop
               << cropLayer("crop_far", kCad, QStringLiteral("group_b"), QTransform(), photo(kCad, Qt::gray))
               << cropLayer("crop_empty", kCad, kGroup, QTransform(), QByteArray()) << copy << named << cad;
    }

    // Shown without exec(), so the test goes on at once with the dialog open. The caller owns it,
    // and pointers to its children end with it.
    std::unique_ptr<PreviewDialog> open() const {
        auto dialog = std::make_unique<PreviewDialog>(cad, layers, oldBytes);
        dialog->show();
        return dialog;
    }
};

template <typename T> T *child(QWidget *dialog, const char *name) {
    T *found = dialog->findChild<T *>(QString::fromLatin1(name));
    if (!found) {
        // QVERIFY cannot be used in a function that returns a value, and it would not end the
        // calling test. Stopping the program keeps the callers free of null checks.
        qFatal("no child %s", name);
    }
    return found;
}

QString status(QWidget *dialog) {
    return child<QLabel>(dialog, "photoUnderlayStatus")->text();
}

bool accepting(QWidget *dialog) {
    return child<QPushButton>(dialog, "photoUnderlayAccept")->isEnabled();
}

// Sends the event straight to the widget and returns after it is handled. Positions are QPointF,
// because a drag of 10 times the view scale need not be whole pixels, and QTest's mouse functions
// take whole ones.
void sendMouse(QWidget *widget, QEvent::Type type, const QPointF &at, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// A move event names no button of its own; the held one is in the last argument, which is empty on
// release. The stop halfway gives the canvas two moves, so a shift counted twice would show in the
// result.
void drag(QWidget *widget, const QPointF &from, const QPointF &to) {
    sendMouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    sendMouse(widget, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    sendMouse(widget, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    sendMouse(widget, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

double length(const QPointF &p) {
    return std::hypot(p.x(), p.y());
}

QStringList itemTexts(const QComboBox *box) {
    QStringList texts;
    for (int i = 0; i < box->count(); ++i) {
        texts << box->itemText(i);
    }
    return texts;
}

} // namespace

class TestPhotoUnderlayPreviewDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void listsOnlySynchronizedCrops();
    void withoutNewCropsTheIntroExplains();
    void storedCropIsPreselected();
    void dragAndTypingStopAtTheLimit();
    void eachCropKeepsItsOwnEdits();
    void resetReturnsToTheSynchronization();
    void statusNamesTheFit_data();
    void statusNamesTheFit();
    void failuresBlockAccepting();
    void oldPhotoRemovesTheReplacement();
    void refineTakesTheAcceptedPairs();
    void englishInterface();

private:
    // Shared by all tests. englishInterface switches it and sets it back to Russian at its end.
    std::unique_ptr<Localization::ApplicationMenuTranslator> m_translator;
};

void TestPhotoUnderlayPreviewDialog::initTestCase() {
    m_translator = std::make_unique<Localization::ApplicationMenuTranslator>(qApp);
    m_translator->setLanguage(kLanguageRussian);
}

void TestPhotoUnderlayPreviewDialog::listsOnlySynchronizedCrops() {
    Board board;
    const auto dialog = board.open();
    auto *combo = child<QComboBox>(dialog.get(), "photoUnderlayPhotoChoice");
    // The layer's own Crop, another group, a Crop without picture and a working copy are not offered; a name the
    // user gave is shown as it is.
    QCOMPARE(itemTexts(combo), QStringList({kOriginal, "crop_new", "<b>x</b> — board.jpg"}));
    QCOMPARE(combo->itemData(1).toString(), QStringLiteral("crop_new"));
    QCOMPARE(combo->itemData(2).toString(), QStringLiteral("crop_named"));
    QVERIFY(child<QLabel>(dialog.get(), "photoUnderlayIntro")->text().startsWith("Выберите синхронизированный Crop."));
    // Left to itself, QLabel guesses the format from the text and could render tags in it as
    // markup.
    QCOMPARE(child<QLabel>(dialog.get(), "photoUnderlayStatus")->textFormat(), Qt::PlainText);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Фото-подложка CAD — предпросмотр"));
}

void TestPhotoUnderlayPreviewDialog::withoutNewCropsTheIntroExplains() {
    Board board;
    board.layers = {board.layers.at(0), board.cad};
    const auto dialog = board.open();
    QCOMPARE(itemTexts(child<QComboBox>(dialog.get(), "photoUnderlayPhotoChoice")), QStringList({kOriginal}));
    QVERIFY(child<QLabel>(dialog.get(), "photoUnderlayIntro")
                ->text()
                .startsWith("Новое фото пока не совмещено с CAD. Откройте «Синхронизация → Synchronize layers by"));
    QVERIFY(!child<QPushButton>(dialog.get(), "photoUnderlayRefine")->isEnabled());
    QVERIFY(!child<QDoubleSpinBox>(dialog.get(), "photoUnderlayOffsetX")->isEnabled());
}

void TestPhotoUnderlayPreviewDialog::storedCropIsPreselected() {
    Board board;
    board.cad.setPhotoUnderlayLayerId("crop_new");
    board.cad.setPhotoUnderlayOffset(QPointF(3, -4));
    auto dialog = board.open();
    QCOMPARE(dialog->selectedPhotoLayerId(), QStringLiteral("crop_new"));
    QCOMPARE(child<QDoubleSpinBox>(dialog.get(), "photoUnderlayOffsetX")->value(), 3.0);
    QCOMPARE(child<QDoubleSpinBox>(dialog.get(), "photoUnderlayOffsetY")->value(), -4.0);
    auto *canvas = child<PreviewCanvas>(dialog.get(), "photoUnderlayPreviewCanvas");
    QVERIFY(!canvas->replacementPhoto().isNull());
    QCOMPARE(canvas->replacementSize(), kCad);
    // Synchronization first, then the manual shift: (6, 4) + (3, -4) = (9, 0).
    QCOMPARE(canvas->replacementTransform().map(QPointF(0, 0)), QPointF(9, 0));
    QVERIFY(child<QPushButton>(dialog.get(), "photoUnderlayReset")->isEnabled());

    // A stored Crop that is no longer offered opens on the old photo.
    board.cad.setPhotoUnderlayLayerId("crop_far");
    // The assignment deletes the first dialog, so canvas must not be used from here on and is
    // looked up again below.
    dialog = board.open();
    QCOMPARE(dialog->selectedPhotoLayerId(), QString());
    QVERIFY(child<PreviewCanvas>(dialog.get(), "photoUnderlayPreviewCanvas")->replacementPhoto().isNull());
}

void TestPhotoUnderlayPreviewDialog::dragAndTypingStopAtTheLimit() {
    Board board;
    board.cad.setPhotoUnderlayLayerId("crop_new");
    const auto dialog = board.open();
    // Waits for the window, so that the canvas has its laid-out size before viewScale() is read.
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    auto *canvas = child<PreviewCanvas>(dialog.get(), "photoUnderlayPreviewCanvas");
    auto *x = child<QDoubleSpinBox>(dialog.get(), "photoUnderlayOffsetX");
    auto *y = child<QDoubleSpinBox>(dialog.get(), "photoUnderlayOffsetY");
    const double limit = maximumManualPhotoShift(kCad);
    QCOMPARE(limit, 75.0);
    QCOMPARE(x->maximum(), 75.0);
    QCOMPARE(y->minimum(), -75.0);
    QCOMPARE(x->suffix(), QStringLiteral(" px"));
    // The cache key changes when the picture is decoded anew; it is compared again at the end.
    const qint64 decoded = canvas->replacementPhoto().cacheKey();

    // A small drag moves by widget pixels divided by the view scale.
    const double a = canvas->viewScale();
    QVERIFY(a > 0.5);
    // Divided by the scale this is a shift of (10, -4) in CAD pixels, so the origin goes from (6,
    // 4) to (16, 0).
    drag(canvas, QPointF(300, 200), QPointF(300 + 10 * a, 200 - 4 * a));
    QPointF offset = dialog->manualOffsetForSelection();
    QVERIFY(std::abs(offset.x() - 10) < 1e-9 && std::abs(offset.y() + 4) < 1e-9);
    QCOMPARE(canvas->replacementTransform().map(QPointF(0, 0)), QPointF(16, 0));

    // Far past the limit along (3, 4): the shift stops at length M in the drag direction.
    x->setValue(0);
    y->setValue(0);
    QCOMPARE(dialog->manualOffsetForSelection(), QPointF(0, 0));
    // The direction (3, 4) has length 5, so 75 px along it is 75 * 3/5 = 45 and 75 * 4/5 = 60. The
    // ratio 0.75 shows that the direction is kept; cutting each axis by itself would give (75,
    // 75).
    drag(canvas, QPointF(100, 100), QPointF(100 + 3000, 100 + 4000));
    offset = dialog->manualOffsetForSelection();
    QVERIFY(length(offset) <= limit && length(offset) > limit - 1e-9);
    QVERIFY(std::abs(offset.x() / offset.y() - 0.75) < 1e-9);
    QCOMPARE(x->value(), 45.0);
    QCOMPARE(y->value(), 60.0);
    QVERIFY(accepting(dialog.get()));

    // M typed into both boxes: length M along the diagonal, not M times the square root of two.
    x->setValue(0);
    y->setValue(0);
    // (75, 75) is 106.07 px long and is shortened to 75 / sqrt(2) = 53.033 on each axis. The boxes
    // show 53.03, but that would be only 74.996 px long, so the dialog has to keep the unrounded
    // shift to pass the check within 1e-9.
    x->setValue(75);
    y->setValue(75);
    offset = dialog->manualOffsetForSelection();
    QVERIFY(length(offset) <= limit && length(offset) > limit - 1e-9);
    QVERIFY(std::abs(offset.x() - offset.y()) < 1e-9);
    QCOMPARE(x->value(), 53.03);
    QVERIFY(accepting(dialog.get()));

    // Dragging and typing only recompute transforms: the preview decoded on opening is still the one shown.
    QCOMPARE(canvas->replacementPhoto().cacheKey(), decoded);
}

void TestPhotoUnderlayPreviewDialog::eachCropKeepsItsOwnEdits() {
    Board board;
    board.cad.setPhotoUnderlayLayerId("crop_new");
    board.cad.setPhotoUnderlayOffset(QPointF(5, 5));
    board.cad.setPhotoUnderlayRotationDegrees(2.0);
    const auto dialog = board.open();
    auto *combo = child<QComboBox>(dialog.get(), "photoUnderlayPhotoChoice");
    auto *canvas = child<PreviewCanvas>(dialog.get(), "photoUnderlayPreviewCanvas");
    const QTransform stored = canvas->replacementTransform();

    // Another Crop shows its plain synchronization, without the stored rotation and shift.
    combo->setCurrentIndex(2);
    QCOMPARE(dialog->manualOffsetForSelection(), QPointF(0, 0));
    QCOMPARE(canvas->replacementTransform(), QTransform::fromScale(2, 2));
    // This edit belongs to crop_named alone and has to be there again after a visit to crop_new.
    child<QDoubleSpinBox>(dialog.get(), "photoUnderlayOffsetX")->setValue(7);
    QCOMPARE(dialog->manualOffsetForSelection(), QPointF(7, 0));

    // Back on the stored Crop: its rotation and shift again.
    combo->setCurrentIndex(1);
    QCOMPARE(dialog->manualOffsetForSelection(), QPointF(5, 5));
    QCOMPARE(canvas->replacementTransform(), stored);
    combo->setCurrentIndex(2);
    QCOMPARE(dialog->manualOffsetForSelection(), QPointF(7, 0));
}

void TestPhotoUnderlayPreviewDialog::resetReturnsToTheSynchronization() {
    Board board;
    board.cad.setPhotoUnderlayLayerId("crop_new");
    // The fit takes the place of the synchronization: (7, 5) + (-2, 1) = (5, 6). On the
    // synchronization the origin would be at (4, 5), so the two cannot be confused.
    board.cad.setPhotoUnderlayFitPoints(pairsThrough(QTransform::fromTranslate(7, 5), kSix.mid(0, 5)));
    board.cad.setPhotoUnderlayOffset(QPointF(-2, 1));
    const auto dialog = board.open();
    auto *canvas = child<PreviewCanvas>(dialog.get(), "photoUnderlayPreviewCanvas");
    auto *reset = child<QPushButton>(dialog.get(), "photoUnderlayReset");
    QCOMPARE(canvas->replacementTransform().map(QPointF(0, 0)), QPointF(5, 6));
    QVERIFY(reset->isEnabled());

    // Clears the fit points and the manual shift but keeps the chosen Crop. Nothing is left to
    // reset, so the button turns off, while the plain synchronization can still be accepted.
    reset->click();
    QVERIFY(dialog->fitPointsForSelection().isEmpty());
    QCOMPARE(dialog->manualOffsetForSelection(), QPointF(0, 0));
    QCOMPARE(canvas->replacementTransform(), kNewSync);
    QVERIFY(!reset->isEnabled());
    QVERIFY(accepting(dialog.get()));
    QCOMPARE(dialog->selectedPhotoLayerId(), QStringLiteral("crop_new"));
}

// The total shift in the first row is the synchronization plus the manual shift: 6 + 2.5 = 8.5 and
// 4 - 2 = 2. With fit points the text names the kind of fit instead, linear for 5 pairs and
// perspective for 6.
void TestPhotoUnderlayPreviewDialog::statusNamesTheFit_data() {
    QTest::addColumn<int>("pairs");
    QTest::addColumn<QString>("status");
    const QString checks = QStringLiteral("Проверьте также участки между точками. CAD не меняется.");
    QTest::newRow("none") << 0
                          << "Совмещение: 3/4 контрольных точек; масштаб 1.00000, поворот 0.000°, общий сдвиг (8.50, "
                             "2.00) px; ручной сдвиг X=2.50, Y=-2.00 px. Проверьте совпадение на наложении перед "
                             "принятием.";
    QTest::newRow("five") << 5
                          << "Линейная подгонка по 5 парам: среднее отклонение 0.00 px, максимальное 0.00 px. Ручной "
                             "сдвиг X=2.50, Y=-2.00 px. " +
                                 checks;
    QTest::newRow("six") << 6
                         << "Перспективная подгонка по 6 парам: среднее отклонение 0.00 px, максимальное 0.00 px. "
                            "Ручной сдвиг X=2.50, Y=-2.00 px. " +
                                checks;
}

void TestPhotoUnderlayPreviewDialog::statusNamesTheFit() {
    QFETCH(int, pairs);
    QFETCH(QString, status);
    Board board;
    board.cad.setPhotoUnderlayLayerId("crop_new");
    // The pairs lie exactly on the synchronization, which makes both deviations 0.00 px. With 0
    // pairs the list is empty and there is no fit.
    board.cad.setPhotoUnderlayFitPoints(pairsThrough(kNewSync, kSix.mid(0, pairs)));
    board.cad.setPhotoUnderlayOffset(QPointF(2.5, -2));
    const auto dialog = board.open();
    // The fetched status hides the helper of that name, so :: is needed to reach the helper.
    QCOMPARE(::status(dialog.get()), status);
    QCOMPARE(dialog->fitPointsForSelection().size(), pairs);
}

void TestPhotoUnderlayPreviewDialog::failuresBlockAccepting() {
    Board board;
    // These bytes are not empty, so crop_named stays in the list, unlike crop_empty, and fails
    // only when it is decoded.
    board.layers[5].setImageData("not a picture");
    board.cad.setPhotoUnderlayLayerId("crop_new");
    // Mirrors x: (20, 20) goes to (380, 20). The determinant is -1, which the fit refuses.
    board.cad.setPhotoUnderlayFitPoints(pairsThrough(QTransform(-1, 0, 0, 1, 400, 0), kSix.mid(0, 4)));
    const auto dialog = board.open();
    auto *combo = child<QComboBox>(dialog.get(), "photoUnderlayPhotoChoice");
    auto *canvas = child<PreviewCanvas>(dialog.get(), "photoUnderlayPreviewCanvas");
    // The reason is the transform's own; the solver's detail after it stays as the solver wrote it.
    QCOMPARE(::status(dialog.get()),
             QStringLiteral("Сохранённая подгонка фото недействительна: The new fit reverses the photo orientation; "
                            "check point pairs."));
    QVERIFY(!accepting(dialog.get()));
    QVERIFY(canvas->replacementPhoto().isNull());

    // A Crop that cannot be decoded.
    combo->setCurrentIndex(2);
    QCOMPARE(::status(dialog.get()), QStringLiteral("Предпросмотр нового Crop не удалось декодировать."));
    QVERIFY(!accepting(dialog.get()));
    QVERIFY(canvas->replacementPhoto().isNull());

    // A change that succeeds enables accepting again.
    combo->setCurrentIndex(1);
    child<QPushButton>(dialog.get(), "photoUnderlayReset")->click();
    QVERIFY(accepting(dialog.get()));
    QVERIFY(!canvas->replacementPhoto().isNull());
    QVERIFY(::status(dialog.get()).startsWith("Совмещение: 3/4"));
}

void TestPhotoUnderlayPreviewDialog::oldPhotoRemovesTheReplacement() {
    Board board;
    board.cad.setPhotoUnderlayLayerId("crop_new");
    board.cad.setPhotoUnderlayFitPoints(pairsThrough(kNewSync, kSix.mid(0, 4)));
    board.cad.setPhotoUnderlayOffset(QPointF(1, 1));
    const auto dialog = board.open();
    // The stored pairs and shift belong to crop_new, so the original photo shows none of them, and
    // accepting it means taking the replacement away.
    child<QComboBox>(dialog.get(), "photoUnderlayPhotoChoice")->setCurrentIndex(0);
    QCOMPARE(dialog->selectedPhotoLayerId(), QString());
    QVERIFY(dialog->fitPointsForSelection().isEmpty());
    QCOMPARE(dialog->manualOffsetForSelection(), QPointF(0, 0));
    QVERIFY(accepting(dialog.get()));
    QVERIFY(!child<QPushButton>(dialog.get(), "photoUnderlayReset")->isEnabled());
    QVERIFY(child<PreviewCanvas>(dialog.get(), "photoUnderlayPreviewCanvas")->replacementPhoto().isNull());
    QCOMPARE(::status(dialog.get()), QStringLiteral("Показано исходное фото. Принять — убрать сменную подложку."));
    child<QPushButton>(dialog.get(), "photoUnderlayAccept")->click();
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
}

void TestPhotoUnderlayPreviewDialog::refineTakesTheAcceptedPairs() {
    Board board;
    board.cad.setPhotoUnderlayLayerId("crop_new");
    const QList<FitPair> stored = pairsThrough(kNewSync, kSix.mid(0, 4));
    board.cad.setPhotoUnderlayFitPoints(stored);
    board.cad.setPhotoUnderlayOffset(QPointF(1, 1));
    const auto dialog = board.open();
    auto *refine = child<QPushButton>(dialog.get(), "photoUnderlayRefine");
    const QList<FitPair> refined = pairsThrough(QTransform::fromTranslate(8, 3), kSix);

    // The fit dialog starts from the stored pairs under the bare synchronization; its accepted pairs are taken.
    QList<FitPair> offered;
    QTransform synchronization;
    // click() below does not return until the fit dialog is closed, so the work on that dialog is
    // queued first and runs from its event loop. The captured locals are still alive then.
    QTimer::singleShot(0, [&] {
        auto *fit = qobject_cast<PhotoUnderlay::Fit::PreviewDialog *>(QApplication::activeModalWidget());
        QVERIFY(fit);
        offered = fit->pairs();
        // Without pairs the overlay falls back to the synchronization, which shows that the manual
        // shift (1, 1) is not part of it. The offered pairs have to be read before this clears
        // them.
        fit->setPairs({});
        synchronization = child<PhotoUnderlay::Fit::PointView>(fit, "photoFitOverlayView")->overlayTransform();
        fit->setPairs(refined);
        QVERIFY(fit->isFitValid());
        fit->accept();
    });
    refine->click();
    QCOMPARE(offered, stored);
    QCOMPARE(synchronization, kNewSync);
    QCOMPARE(dialog->fitPointsForSelection(), refined);
    QCOMPARE(dialog->manualOffsetForSelection(), QPointF(1, 1));
    QVERIFY(::status(dialog.get()).startsWith("Перспективная подгонка по 6 парам"));

    // Cancelled: nothing changes.
    QTimer::singleShot(0, [] {
        auto *fit = qobject_cast<PhotoUnderlay::Fit::PreviewDialog *>(QApplication::activeModalWidget());
        QVERIFY(fit);
        // Emptied before cancelling, so that taking over the pairs of a cancelled dialog would
        // show up below.
        fit->setPairs({});
        fit->reject();
    });
    refine->click();
    QCOMPARE(dialog->fitPointsForSelection(), refined);
}

void TestPhotoUnderlayPreviewDialog::englishInterface() {
    m_translator->setLanguage(kLanguageEnglish);
    Board board;
    board.cad.setPhotoUnderlayLayerId("crop_new");
    const auto dialog = board.open();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("CAD photo underlay — preview"));
    QVERIFY(::status(dialog.get()).startsWith("Alignment: 3/4 control points; scale 1.00000"));
    // Every text the dialog shows is English except the names the user gave.
    const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    // findChildren also searches nested widgets, so texts in inner panels are checked too, and a
    // failure prints the text that was left in Russian.
    for (QLabel *label : dialog->findChildren<QLabel *>()) {
        QVERIFY2(!label->text().contains(cyrillic), qPrintable(label->text()));
    }
    for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
        QVERIFY2(!button->text().contains(cyrillic), qPrintable(button->text()));
    }
    QCOMPARE(child<QComboBox>(dialog.get(), "photoUnderlayPhotoChoice")->itemText(0),
             QStringLiteral("Original photo (no replacement)"));
    QCOMPARE(child<QPushButton>(dialog.get(), "photoUnderlayAccept")->text(), QStringLiteral("Accept"));
    m_translator->setLanguage(kLanguageRussian);
}

QTEST_MAIN(TestPhotoUnderlayPreviewDialog)
#include "tst_photounderlaypreviewdialog.moc"
