/*
 * Checks the window's opening geometry, first as plain calculations on screen rectangles and then
 * on a shown window, and the fit of a large photo. The fit test opens a 4000 x 3000 photo from a
 * file, and verifyFitted maps its corners and centre through the canvas's view transform to
 * compare them with the scroll area's viewport. The same check runs after opening and again after
 * zooming and a double click. Events are processed after resizing and after opening, so that
 * layout has settled before anything is measured.
 */
#include "mainwindowfixture.h"
#include "projectfilefixtures.h"

#include "cadcanvas.h"
#include "cadproject.h"
#include "mainwindowcontext.h"
#include "projectcommands.h"

#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtTest>

using namespace ProjectFileFixtures;

// The real main window on a 1920 x 1080 screen: where it opens, and a fitted photo shown whole and centred in
// the part of the canvas the user can see, at any window size.
class TestAppWorkspaceView : public QObject {
    Q_OBJECT

private slots:
    void opensAtItsSize();
    void initialGeometry_data();
    void initialGeometry();
    void fitShowsTheWholePhoto_data();
    void fitShowsTheWholePhoto();

private:
    // Private but not a slot, so QtTest does not run it as a test. A failed check returns from
    // this helper only, and the caller goes on.
    static void verifyFitted(const MainWindowContext &context);
};

void TestAppWorkspaceView::opensAtItsSize() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    showMainWindow(context);
    QVERIFY(QTest::qWaitForWindowExposed(context.window.get()));
    QCOMPARE(context.window->size(), QSize(1500, 900));
    QVERIFY(!context.window->isMaximized());
    // size() leaves out the window frame, while frameGeometry() includes it, so the title bar must
    // fit on the screen too.
    QVERIFY(context.window->screen()->availableGeometry().contains(context.window->frameGeometry()));
    context.window->close();
}

void TestAppWorkspaceView::initialGeometry_data() {
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("expected");
    QTest::addColumn<bool>("maximized");
    // The spare space is halved: (1920 - 1500) / 2 = 210 and (1040 - 900) / 2 = 70.
    QTest::newRow("large screen: centred") << QRect(0, 0, 1920, 1040) << QRect(210, 70, 1500, 900) << false;
    // An exact fit is not maximized; only a smaller screen is.
    QTest::newRow("exactly the size") << QRect(0, 0, 1500, 900) << QRect(0, 0, 1500, 900) << false;
    QTest::newRow("1280 x 768 screen") << QRect(0, 0, 1280, 738) << QRect(0, 0, 1280, 738) << true;
    // One short side is enough to maximize. The height is cut to 700, and x counts from the
    // screen's own left edge: 1920 + (2560 - 1500) / 2 = 2450.
    QTest::newRow("wide but low, second screen") << QRect(1920, 0, 2560, 700) << QRect(2450, 0, 1500, 700) << true;
}

void TestAppWorkspaceView::initialGeometry() {
    QFETCH(QRect, available);
    QFETCH(QRect, expected);
    QFETCH(bool, maximized);
    QCOMPARE(initialWindowGeometry(available), expected);
    QCOMPARE(opensMaximized(available), maximized);
}

void TestAppWorkspaceView::verifyFitted(const MainWindowContext &context) {
    const CADCanvas *canvas = context.canvas;
    const auto *scroll = context.window->findChild<QScrollArea *>(QStringLiteral("cadCenter"));
    QVERIFY(scroll);
    // No scroll bar that would move the canvas under its own view.
    QVERIFY(!scroll->horizontalScrollBar()->isVisible());
    QVERIFY(!scroll->verticalScrollBar()->isVisible());
    // The viewport's rectangle in canvas coordinates, the same coordinates that the view transform
    // maps image points to.
    const QRectF visible(QPointF(canvas->mapFrom(scroll->viewport(), QPoint(0, 0))),
                         QSizeF(scroll->viewport()->size()));
    const QTransform view = canvas->viewTransform();
    // Must match the size of the photo made in fitShowsTheWholePhoto.
    const QRectF photo(0, 0, 4000, 3000);
    for (const QPointF &corner : {photo.topLeft(), photo.topRight(), photo.bottomRight(), photo.bottomLeft()}) {
        const QPointF shown = view.map(corner);
        // Half a pixel of slack on each side absorbs rounding. Four corners inside are enough,
        // since the rest of the photo lies between them.
        QVERIFY2(visible.adjusted(-0.5, -0.5, 0.5, 0.5).contains(shown),
                 qPrintable(QStringLiteral("corner (%1, %2) shown at (%3, %4) outside %5 x %6")
                                .arg(corner.x())
                                .arg(corner.y())
                                .arg(shown.x())
                                .arg(shown.y())
                                .arg(visible.width())
                                .arg(visible.height())));
    }
    const QPointF centre = view.map(photo.center());
    QVERIFY2(QLineF(centre, visible.center()).length() <= 1.5,
             qPrintable(QStringLiteral("centre at (%1, %2), view centre (%3, %4)")
                            .arg(centre.x())
                            .arg(centre.y())
                            .arg(visible.center().x())
                            .arg(visible.center().y())));
}

void TestAppWorkspaceView::fitShowsTheWholePhoto_data() {
    QTest::addColumn<QSize>("windowSize");
    QTest::newRow("1500 x 900") << QSize(1500, 900);
    QTest::newRow("1024 x 700") << QSize(1024, 700);
}

void TestAppWorkspaceView::fitShowsTheWholePhoto() {
    QFETCH(QSize, windowSize);
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    showMainWindow(context);
    // Resized after showing, because showMainWindow gives the window its own opening size.
    context.window->resize(windowSize);
    QVERIFY(QTest::qWaitForWindowExposed(context.window.get()));
    QCoreApplication::processEvents();

    CADProject project;
    project.setName(QStringLiteral("fit"));
    ProjectImage large =
        photo(QStringLiteral("image_1"), QStringLiteral("TOP"), QStringLiteral("WITH_COMPONENTS"), Qt::darkGreen);
    // Larger than either window, so fitting has to shrink it: at 1024 x 700 the scale cannot
    // exceed 700 / 3000, about 0.23.
    large.setImageData(pngBytes(Qt::darkGreen, QSize(4000, 3000)));
    large.setImageWidth(4000);
    large.setImageHeight(3000);
    project.images() = {large};
    const QString path = fixture.dir.filePath(QStringLiteral("fit/fit.vlm"));
    QVERIFY(write(path, project));
    QVERIFY(openProjectFromPath(context, path));
    QCoreApplication::processEvents();

    // The first view.
    verifyFitted(context);

    // Zoomed in and panned away, then a double click fits again.
    CADCanvas *canvas = context.canvas;
    const QPointF cursor(40, 40);
    // An angle delta of 120 is one notch of a common mouse wheel; sendEvent delivers it at once,
    // so both notches are handled before the double click.
    QWheelEvent wheel(cursor, canvas->mapToGlobal(cursor), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas, &wheel);
    QApplication::sendEvent(canvas, &wheel);
    QTest::mouseDClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(60, 60));
    verifyFitted(context);
    context.window->close();
}

VELMORA_TEST_MAIN_ON_SCREEN(TestAppWorkspaceView, 1920, 1080)
#include "test_app_workspaceview.moc"
