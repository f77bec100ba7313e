/*
 * Drives the dialog that fits a new photo to the CAD canvas, using real mouse clicks on its point
 * views. A click on the CAD view sets a pending point, and a click on the photo view completes the
 * pair; the pairs then decide the status text, the accept button and the overlay transform. Once
 * encoded source pictures are supplied, a click opens a modal fragment picker first, so the tests
 * have to queue their answer before they click. Expected texts are Russian except in the last
 * test, which switches the shared translator.
 */
#include "applicationmenutranslator.h"
#include "photofitpointview.h"
#include "photofitpreviewdialog.h"
#include "photounderlayfixtures.h"
#include "uitextcatalog.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <functional>
#include <memory>

using namespace UnderlayFixture;
using PhotoUnderlay::FitPair;
using PhotoUnderlay::Fit::PointView;
using PhotoUnderlay::Fit::PreviewDialog;

namespace {

const QSize kCad(400, 300);
// Leads from photo to CAD coordinates: photo point (44, 36) belongs to CAD point (50, 40).
const QTransform kSync = QTransform::fromTranslate(6, 4);
// Tests take the first n points. The first four lie near the corners, so even the smallest valid
// fit is well spread.
const QList<QPointF> kSix{{20, 20}, {380, 30}, {30, 280}, {370, 270}, {200, 150}, {210, 290}};

// The red value 30 stays below the threshold in featureCentre, so a plain picture contains no
// feature.
QImage plain(const QSize &size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(30, 60, 90));
    return image;
}

// Returns only when the window is exposed, so the views are laid out before a test clicks on them.
// Failure aborts through qFatal, since QVERIFY contains a plain return and cannot be used in a
// function that returns a value.
std::unique_ptr<PreviewDialog> openDialog(const QSize &cadSize = kCad, const QTransform &sync = kSync) {
    auto dialog =
        std::make_unique<PreviewDialog>(plain(cadSize), cadSize, plain(QSize(400, 300)), QSize(400, 300), sync);
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog.get())) {
        qFatal("dialog not exposed");
    }
    return dialog;
}

// Looks a view up by object name. A missing view aborts the run at once instead of handing a null
// pointer to the caller.
PointView *view(QWidget *dialog, const char *name) {
    auto *found = dialog->findChild<PointView *>(QString::fromLatin1(name));
    if (!found) {
        qFatal("no view %s", name);
    }
    return found;
}

PointView *cadView(QWidget *dialog) {
    return view(dialog, "photoFitCadView");
}
PointView *photoView(QWidget *dialog) {
    return view(dialog, "photoFitPhotoView");
}
PointView *overlayView(QWidget *dialog) {
    return view(dialog, "photoFitOverlayView");
}

QString status(QWidget *dialog) {
    return dialog->findChild<QLabel *>(QStringLiteral("photoFitStatus"))->text();
}

bool accepting(QWidget *dialog) {
    return dialog->findChild<QPushButton *>(QStringLiteral("photoFitAccept"))->isEnabled();
}

void removeLastPair(QWidget *dialog) {
    dialog->findChild<QPushButton *>(QStringLiteral("photoFitRemoveLastPair"))->click();
}

// Goes through the view's own transform and then rounds to a whole widget pixel. The point the
// dialog receives can therefore differ slightly from the one asked for, which is why the checks on
// clicked points allow a tolerance.
void clickAt(PointView *target, const QPointF &logical) {
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->viewTransform().map(logical).toPoint());
}

// The tolerance holds for each axis separately, not for the distance.
bool near(const QPointF &a, const QPointF &b, double tolerance) {
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

// Runs inside the next modal dialog (the fragment picker) once it is shown.
void inFragment(std::function<void(QDialog *, PointView *)> work) {
    QTimer::singleShot(0, [work] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        PointView *fragment = dialog ? dialog->findChild<PointView *>(QStringLiteral("photoFitFragmentView")) : nullptr;
        if (!fragment) {
            if (dialog) {
                // Without closing the dialog here its event loop would go on and the test would
                // hang.
                dialog->reject();
            }
            // QFAIL returns from this lambda only. The failure is recorded, but the test itself
            // goes on after the click.
            QFAIL("no fragment dialog");
        }
        work(dialog, fragment);
    });
}

// The centre of the bright feature square in a picture.
QPointF featureCentre(const QImage &image) {
    double x = 0, y = 0;
    int count = 0;
    for (int row = 0; row < image.height(); ++row) {
        for (int column = 0; column < image.width(); ++column) {
            if (qRed(image.pixel(column, row)) > 200) {
                // Adds half a pixel because the logical coordinates of a pixel's centre lie at its
                // index plus 0.5.
                x += column + 0.5;
                y += row + 0.5;
                ++count;
            }
        }
    }
    // A picture without a bright pixel gives (-1, -1), a point outside it, and avoids a division
    // by zero.
    return count ? QPointF(x / count, y / count) : QPointF(-1, -1);
}

} // namespace

class TestPhotoFitPreviewDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void rightPickFirstAddsNothing();
    void secondLeftPickReplacesThePending();
    void removeLastPairDropsThePendingPointFirst();
    void statusByPairCount_data();
    void statusByPairCount();
    void pendingPointBlocksAccepting();
    void overlayFollowsTheFit();
    void marginClickDoesNothing();
    void exactPickNearACorner();
    void exactPickOnALargerOldPhoto();
    void undecodableFragmentAddsNothing();
    void englishInterface();

private:
    // Lives as long as the test object, because the language set in initTestCase has to hold for
    // all the dialogs opened later.
    std::unique_ptr<Localization::ApplicationMenuTranslator> m_translator;
};

void TestPhotoFitPreviewDialog::initTestCase() {
    m_translator = std::make_unique<Localization::ApplicationMenuTranslator>(qApp);
    // Runs once before the other tests, whose literal texts are Russian.
    m_translator->setLanguage(kLanguageRussian);
}

void TestPhotoFitPreviewDialog::rightPickFirstAddsNothing() {
    const auto dialog = openDialog();
    // A photo click needs a pending CAD point. Here there is none, so the click only changes the
    // status text.
    clickAt(photoView(dialog.get()), QPointF(100, 100));
    QVERIFY(dialog->pairs().isEmpty());
    QCOMPARE(status(dialog.get()), QStringLiteral("Сначала выберите соответствующую точку слева (CAD)."));
    QVERIFY(!cadView(dialog.get())->isPendingMarkerShown());
    QVERIFY(!photoView(dialog.get())->isExpectedMarkerShown());

    clickAt(cadView(dialog.get()), QPointF(50, 40));
    clickAt(photoView(dialog.get()), QPointF(44, 36));
    QCOMPARE(dialog->pairs().size(), 1);
    const FitPair pair = dialog->pairs().first();
    QVERIFY(near(QPointF(pair.cadX, pair.cadY), QPointF(50, 40), 0.5));
    QVERIFY(near(QPointF(pair.photoX, pair.photoY), QPointF(44, 36), 0.5));
    QCOMPARE(status(dialog.get()), QStringLiteral("Пар: 1. Добавьте минимум 4 пары."));
}

void TestPhotoFitPreviewDialog::secondLeftPickReplacesThePending() {
    const auto dialog = openDialog();
    dialog->setPairs(pairsThrough(kSync, kSix.mid(0, 2)));
    clickAt(cadView(dialog.get()), QPointF(100, 100));
    // Replaces the point at (100, 100) instead of queueing a second one.
    clickAt(cadView(dialog.get()), QPointF(250, 60));
    PointView *left = cadView(dialog.get());
    QVERIFY(left->isPendingMarkerShown());
    QVERIFY(near(left->pendingMarker(), QPointF(250, 60), 0.5));
    // Numbered n + 1 after the n pairs.
    QCOMPARE(left->markers().size(), 2);
    QCOMPARE(dialog->pairs().size(), 2);
    QCOMPARE(status(dialog.get()),
             QStringLiteral("Точка CAD выбрана. Теперь нажмите ту же точку на новом фото справа."));
    // The orange cross stands where the synchronization puts the pending point on the new photo.
    PointView *right = photoView(dialog.get());
    QVERIFY(right->isExpectedMarkerShown());
    // The synchronization is undone to get there: (250, 60) on the CAD side is expected at (244,
    // 56) on the photo. The tight tolerance works because it starts from the stored marker, not
    // from the clicked position.
    QVERIFY(near(right->expectedMarker(), left->pendingMarker() - QPointF(6, 4), 1e-9));
    QCOMPARE(right->orientation(), kSync);
}

void TestPhotoFitPreviewDialog::removeLastPairDropsThePendingPointFirst() {
    const auto dialog = openDialog();
    const QList<FitPair> pairs = pairsThrough(kSync, kSix.mid(0, 3));
    dialog->setPairs(pairs);
    clickAt(cadView(dialog.get()), QPointF(100, 100));
    // The first press uses itself up on the pending point and leaves all three pairs; only the
    // next one removes a pair.
    removeLastPair(dialog.get());
    QCOMPARE(dialog->pairs(), pairs);
    QVERIFY(!cadView(dialog.get())->isPendingMarkerShown());
    QVERIFY(!photoView(dialog.get())->isExpectedMarkerShown());
    removeLastPair(dialog.get());
    QCOMPARE(dialog->pairs(), pairs.mid(0, 2));
    QCOMPARE(cadView(dialog.get())->markers().size(), 2);
    QCOMPARE(overlayView(dialog.get())->markers().size(), 2);
    dialog->setPairs({});
    // With no pair and no pending point the button has nothing to remove, and the list stays
    // empty.
    removeLastPair(dialog.get());
    QVERIFY(dialog->pairs().isEmpty());
}

void TestPhotoFitPreviewDialog::statusByPairCount_data() {
    QTest::addColumn<int>("pairs");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("status");
    const QString tail = QStringLiteral(". Среднее отклонение: 0.00 px; максимальное: 0.00 px. Проверьте удалённые от "
                                        "точек области платы на вкладке «Наложение». Ошибки по точкам: ");
    QTest::newRow("3") << 3 << false << "Пар: 3. Добавьте минимум 4 пары.";
    // Four pairs are the minimum, five still give a linear fit, and the sixth turns it into a
    // perspective one. The pairs follow one translation exactly, so every deviation reads as zero.
    QTest::newRow("5") << 5 << true << "Пар: 5 (линейная подгонка)" + tail + "0.0, 0.0, 0.0, 0.0, 0.0 px.";
    QTest::newRow("6") << 6 << true << "Пар: 6 (перспектива)" + tail + "0.0, 0.0, 0.0, 0.0, 0.0, 0.0 px.";
    // One pair above the limit of 64. The reason appears in English inside the Russian sentence.
    QTest::newRow("65") << 65 << false
                        << "Пар: 65. Подгонка заблокирована: At most 64 photo/CAD point pairs can be fitted. Удалите "
                           "неверную пару или выберите точки шире.";
}

void TestPhotoFitPreviewDialog::statusByPairCount() {
    QFETCH(int, pairs);
    QFETCH(bool, valid);
    QFETCH(QString, status);
    QList<QPointF> points = kSix.mid(0, pairs);
    // Beyond the six fixed points more are computed, all inside the 400 x 300 picture: the first
    // is (40, 237), the last for 65 pairs is (330, 223). The varying y keeps them off a single
    // line.
    while (points.size() < pairs) {
        points.append(QPointF(10 + points.size() * 5, 15 + (points.size() * 37) % 270));
    }
    const auto dialog = openDialog();
    dialog->setPairs(pairsThrough(kSync, points));
    // The global qualifier is needed because the fetched column of the same name hides the helper.
    QCOMPARE(::status(dialog.get()), status);
    QCOMPARE(dialog->isFitValid(), valid);
    QCOMPARE(accepting(dialog.get()), valid);
    if (pairs == 65) {
        // One pair fewer is what a project can hold, and it fits.
        removeLastPair(dialog.get());
        QVERIFY(dialog->isFitValid() && accepting(dialog.get()));
    }
}

void TestPhotoFitPreviewDialog::pendingPointBlocksAccepting() {
    const auto dialog = openDialog();
    dialog->setPairs(pairsThrough(kSync, kSix.mid(0, 5)));
    // Taken before the pending point is set. While a fit is valid, its statistics must stay in the
    // status and not give way to the prompt seen with only two pairs.
    const QString statistics = status(dialog.get());
    QVERIFY(accepting(dialog.get()));
    clickAt(cadView(dialog.get()), QPointF(300, 200));
    QVERIFY(dialog->isFitValid());
    // The fit over five pairs is still valid, but a half-finished pair keeps the button disabled
    // until the photo click completes it.
    QVERIFY(!accepting(dialog.get()));
    QCOMPARE(status(dialog.get()), statistics);
    QCOMPARE(cadView(dialog.get())->markers().size(), 5);
    clickAt(photoView(dialog.get()), QPointF(294, 196));
    QCOMPARE(dialog->pairs().size(), 6);
    QVERIFY(accepting(dialog.get()));
}

void TestPhotoFitPreviewDialog::overlayFollowsTheFit() {
    const auto dialog = openDialog();
    const QTransform fit = QTransform::fromTranslate(9, 2);
    QCOMPARE(overlayView(dialog.get())->overlayTransform(), kSync);
    dialog->setPairs(pairsThrough(fit, kSix.mid(0, 3)));
    // Three pairs are too few for a fit, so the overlay keeps showing the synchronization.
    QCOMPARE(overlayView(dialog.get())->overlayTransform(), kSync);
    dialog->setPairs(pairsThrough(fit, kSix.mid(0, 4)));
    const QTransform shown = overlayView(dialog.get())->overlayTransform();
    // Checking two opposite corners shows that the fit is a pure shift, without scale or rotation.
    QVERIFY(near(shown.map(QPointF(0, 0)), QPointF(9, 2), 1e-9));
    QVERIFY(near(shown.map(QPointF(400, 300)), QPointF(409, 302), 1e-9));
    QCOMPARE(overlayView(dialog.get())->overlayImage().size(), QSize(400, 300));
    // A mirrored fit is refused and the synchronization is shown again.
    dialog->setPairs(pairsThrough(QTransform(-1, 0, 0, 1, 400, 0), kSix.mid(0, 4)));
    QCOMPARE(overlayView(dialog.get())->overlayTransform(), kSync);
    QVERIFY(status(dialog.get()).startsWith("Пар: 4. Подгонка заблокирована: The new fit reverses the photo"));
}

void TestPhotoFitPreviewDialog::marginClickDoesNothing() {
    const auto dialog = openDialog();
    // This position is in widget pixels and bypasses clickAt, so it falls into the margin around
    // the picture.
    QTest::mouseClick(cadView(dialog.get()), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    QVERIFY(!cadView(dialog.get())->isPendingMarkerShown());
    // A position that would be accepted with the left button: here the right button is what makes
    // the click ineffective.
    QTest::mouseClick(cadView(dialog.get()), Qt::RightButton, Qt::NoModifier,
                      cadView(dialog.get())->viewTransform().map(QPointF(100, 100)).toPoint());
    QVERIFY(!cadView(dialog.get())->isPendingMarkerShown());
}

void TestPhotoFitPreviewDialog::exactPickNearACorner() {
    const auto dialog = openDialog();
    // From here on a click opens the fragment picker. Without these bytes, as in the tests above,
    // a click sets the point directly.
    dialog->setSourceImageBytes(pngBytes(featureImage(kCad, QPoint(389, 284))), pngBytes(plain(QSize(400, 300))));
    QSize fragmentSize;
    QPointF found;
    inFragment([&](QDialog *fragmentDialog, PointView *fragment) {
        QCOMPARE(fragmentDialog->windowTitle(), QStringLiteral("Точный центр — нажмите на нужную точку"));
        fragmentSize = fragment->logicalSize();
        found = featureCentre(fragment->image());
        clickAt(fragment, found);
    });
    clickAt(cadView(dialog.get()), QPointF(395, 290));
    // Clipped at the picture's corner: smaller than 512 x 512, and the point comes back in full coordinates.
    QVERIFY(fragmentSize.width() < 512 && fragmentSize.height() < 512);
    // The fragment reaches 256 pixels to each side of the click, so it starts at 395 - 256 = 139
    // and 290 - 256 = 34 and is cut off at the right and lower edges, leaving 261 x 266.
    QCOMPARE(fragmentSize, QSize(400 - 139, 300 - 34));
    QVERIFY(cadView(dialog.get())->isPendingMarkerShown());
    // The feature lies at (250.5, 250.5) in the fragment; adding its origin (139, 34) gives
    // (389.5, 284.5).
    QVERIFY(near(cadView(dialog.get())->pendingMarker(), QPointF(389.5, 284.5), 0.3));
}

void TestPhotoFitPreviewDialog::exactPickOnALargerOldPhoto() {
    // The old photo has twice the pixels of the CAD canvas it is stretched over.
    const auto dialog = openDialog(QSize(200, 150), QTransform::fromScale(0.5, 0.5));
    dialog->setSourceImageBytes(pngBytes(featureImage(QSize(400, 300), QPoint(300, 220))),
                                pngBytes(featureImage(QSize(400, 300), QPoint(120, 80))));
    inFragment([](QDialog *, PointView *fragment) { clickAt(fragment, featureCentre(fragment->image())); });
    clickAt(cadView(dialog.get()), QPointF(150, 110));
    // The feature's centre (300.5, 220.5) in photo pixels is halved to reach the canvas: (150.25,
    // 110.25).
    QVERIFY(near(cadView(dialog.get())->pendingMarker(), QPointF(150.25, 110.25), 0.2));

    // The new photo's own pixels are its logical frame; its fragment is shown as the view orients it.
    QTransform fragmentOrientation;
    inFragment([&](QDialog *, PointView *fragment) {
        fragmentOrientation = fragment->orientation();
        clickAt(fragment, featureCentre(fragment->image()));
    });
    // A click lands on whole widget pixels; the fragment shows a logical pixel 1.75 widget pixels wide.
    clickAt(photoView(dialog.get()), QPointF(120, 80));
    QCOMPARE(dialog->pairs().size(), 1);
    // Half a widget pixel is about 0.29 logical pixels at that magnification, just within the 0.35
    // allowed. No scaling applies to the new photo.
    QVERIFY(near(QPointF(dialog->pairs().first().photoX, dialog->pairs().first().photoY), QPointF(120.5, 80.5), 0.35));
    // The picker takes over the synchronization's scale of 0.5 as its orientation.
    QCOMPARE(fragmentOrientation.m11(), 0.5);
}

void TestPhotoFitPreviewDialog::undecodableFragmentAddsNothing() {
    const auto dialog = openDialog();
    dialog->setSourceImageBytes(QByteArray("not a picture"), QByteArray());
    QString warning;
    // Queued before the click for the same reason as in inFragment: the message box blocks until
    // it is accepted. If no box appears, the text stays empty and the comparison below fails.
    QTimer::singleShot(0, [&warning] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box) {
            warning = box->windowTitle() + "|" + box->text();
            box->accept();
        }
    });
    clickAt(cadView(dialog.get()), QPointF(100, 100));
    QCOMPARE(warning,
             QStringLiteral("Точный выбор точки|Не удалось открыть фрагмент исходного фото. Точка не добавлена."));
    QVERIFY(!cadView(dialog.get())->isPendingMarkerShown());
    QVERIFY(dialog->pairs().isEmpty());
}

void TestPhotoFitPreviewDialog::englishInterface() {
    // Set before the dialog is built, so its texts are created in English.
    m_translator->setLanguage(kLanguageEnglish);
    const auto dialog = openDialog();
    dialog->setPairs(pairsThrough(kSync, kSix.mid(0, 3)));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Fit photo to CAD — control points"));
    QCOMPARE(status(dialog.get()), QStringLiteral("Pairs: 3. Add at least 4 pairs."));
    const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    // Goes through every label and button, so a text that was left untranslated is found even if
    // no test names it.
    for (QLabel *label : dialog->findChildren<QLabel *>()) {
        QVERIFY2(!label->text().contains(cyrillic), qPrintable(label->text()));
    }
    for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
        QVERIFY2(!button->text().contains(cyrillic), qPrintable(button->text()));
    }
    auto *tabs = dialog->findChild<QTabWidget *>(QStringLiteral("photoFitTabs"));
    QCOMPARE(tabs->tabText(0), QStringLiteral("Points"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Overlay 50%"));
    // Back to the language set in initTestCase, on which the other tests' expected texts depend.
    m_translator->setLanguage(kLanguageRussian);
}

// Widgets need a full QApplication, which this macro creates before the test object.
QTEST_MAIN(TestPhotoFitPreviewDialog)
#include "tst_photofitpreviewdialog.moc"
