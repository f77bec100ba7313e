#include "boardcanvas.h"
#include "boardfixtures.h"
#include "mainwindowfixture.h"

#include "cadcanvas.h"
#include "pcbboardviewpanel.h"

#include <QBuffer>
#include <QImage>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>

using namespace boardfixtures;

namespace {

QByteArray png(const QSize &size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// The clean PCB tab in the real main window: it is built when its tab is shown, and a problem row opens its copper
// area's layer in the CAD tab.
class TestBoardviewMainWindow : public QObject {
    Q_OBJECT

private slots:
    void issueOpensItsLayerInCad();
};

void TestBoardviewMainWindow::issueOpensItsLayerInCad() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    CADProject project = boardWithFillIssues();
    // Each CAD layer shows a picture of its own on the canvas.
    for (ProjectImage &layer : project.layers()) {
        layer.setImageData(png(QSize(1200, 700)));
        layer.setImageFormat(QStringLiteral("png"));
        layer.setImageWidth(1200);
        layer.setImageHeight(700);
    }
    beginProjectSession(context, QString(), project);
    PcbBoardView::Panel *panel = context.cleanPcbPanel;
    QVERIFY(panel->hasOpenInCadCallback());

    context.mainTabs->setCurrentWidget(panel);
    QVERIFY(panel->isBuilding());
    QTRY_VERIFY_WITH_TIMEOUT(!panel->isBuilding(), 20000);
    QVERIFY(panel->canvas()->snapshot());
    auto *issues = panel->findChild<QTreeWidget *>(QStringLiteral("cleanPcbIssues"));
    QCOMPARE(issues->topLevelItemCount(), 3);
    QCOMPARE(issues->currentItem()->text(1), QStringLiteral("top / area_fails"));

    panel->findChild<QPushButton *>(QStringLiteral("openPcbIssue"))->click();
    QCOMPARE(context.mainTabs->currentWidget(), context.cadWorkspace);
    QCOMPARE(context.activeImageId(), QStringLiteral("top"));
    QVERIFY(context.activeImageIsLayer());
    QCOMPARE(context.canvas->activeLayer(), context.project->findLayer(QStringLiteral("top")));
}

QTEST_MAIN(TestBoardviewMainWindow)
#include "mainwindowtest.moc"
