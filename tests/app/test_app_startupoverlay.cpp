/*
 * Checks that the startup overlay covers its parent, follows its size and removes itself when its
 * time is up.
 */
#include "startupoverlay.h"

#include <QPointer>
#include <QtTest>

class TestAppStartupOverlay : public QObject {
    Q_OBJECT

private slots:
    void nothingWithoutParent();
    void coversParentAndFollowsIt();
    void shortLifeClosesSoon();
};

void TestAppStartupOverlay::nothingWithoutParent() {
    QVERIFY(!LoadingAnimation::showStartupOverlay(nullptr, false, 4000));
}

void TestAppStartupOverlay::coversParentAndFollowsIt() {
    QWidget parent;
    parent.resize(640, 480);
    parent.show();
    StartupOverlay *overlay = LoadingAnimation::showStartupOverlay(&parent, false, 4000);
    QVERIFY(overlay);
    QVERIFY(overlay->isVisible());
    QCOMPARE(overlay->geometry(), parent.rect());
    parent.resize(900, 300);
    // No event loop turn is needed first: a visible widget gets its resize event at once.
    QCOMPARE(overlay->geometry(), QRect(0, 0, 900, 300));
}

void TestAppStartupOverlay::shortLifeClosesSoon() {
    QWidget parent;
    parent.resize(200, 200);
    parent.show();
    // QPointer becomes null when the overlay is destroyed, so the wait below never touches a dead
    // object.
    QPointer<StartupOverlay> overlay = LoadingAnimation::showStartupOverlay(&parent, true, 0);
    QVERIFY(overlay);
    // A duration of 0 is raised to 1 ms.
    QCOMPARE(overlay->durationMs(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(overlay.isNull(), 2000);
}

QTEST_MAIN(TestAppStartupOverlay)
#include "test_app_startupoverlay.moc"
