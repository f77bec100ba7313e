/*
 * Builds the main window through the fixture, shows it on a screen whose size the test main fixes,
 * and compares rectangles in global coordinates.
 */
#include "mainwindowfixture.h"

#include "mainwindowcontext.h"

#include <QDockWidget>
#include <QMainWindow>
#include <QScreen>
#include <QStatusBar>
#include <QtTest>

// The real main window on a 1280 x 768 screen: it opens maximised within the screen, so that its right dock
// and its status bar are on it.
class TestAppSmallScreen : public QObject {
    Q_OBJECT

private slots:
    void opensWithinTheScreen();
};

void TestAppSmallScreen::opensWithinTheScreen() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    showMainWindow(context);
    QVERIFY(QTest::qWaitForWindowExposed(context.window.get()));
    // Lets queued layout and state events run before the geometry is read.
    QCoreApplication::processEvents();
    QMainWindow *window = context.window.get();
    const QRect available = window->screen()->availableGeometry();
    // Checks the set-up itself: on a larger screen the checks below could pass without proving the
    // point.
    QCOMPARE(available.size(), QSize(1280, 768));
    QVERIFY(window->isMaximized());
    QVERIFY2(available.contains(window->frameGeometry()),
             qPrintable(
                 QStringLiteral("%1 x %2").arg(window->frameGeometry().width()).arg(window->frameGeometry().height())));
    for (QWidget *part :
         {static_cast<QWidget *>(context.propertiesDock), static_cast<QWidget *>(window->statusBar())}) {
        // A child's position is relative to its parent, so its corner is mapped to global
        // coordinates first.
        const QRect onScreen(part->mapToGlobal(QPoint(0, 0)), part->size());
        QVERIFY2(available.contains(onScreen), qPrintable(part->objectName()));
    }
    window->close();
}

VELMORA_TEST_MAIN_ON_SCREEN(TestAppSmallScreen, 1280, 768)
#include "test_app_smallscreen.moc"
