#include "combinedrasters.h"
#include "viewportraster.h"

#include <QImage>
#include <QPainter>
#include <QTest>

// Two rasters of opaque squares, combined into one picture that stands in for both.
class CanvasCombinedRastersTest : public QObject {
    Q_OBJECT

private slots:
    void standsInForTheRastersItCombines();
    void drawsTheRastersCarriedWithTheView();
    void coveredRasterDrawsNothingUntilRenderedAgain();

private:
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 120;
    static ViewportRaster::Painter square(const QRect &rect, const QColor &colour) {
        return [rect, colour](QPainter &raster, const QRect &) {
            raster.fillRect(rect, colour);
            return QRectF(rect);
        };
    }
    static QImage blank() {
        QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        return image;
    }
    // Renders both rasters for the view, drawn onto `target` in their order.
    void renderBoth(const QTransform &view, QImage &target) {
        QPainter painter(&target);
        QVERIFY(m_copper.render(painter, view, m_viewport, 1.0, ViewportRaster::kMaximumPixels,
                                square(QRect(20, 10, 90, 60), QColor(200, 40, 40))));
        QVERIFY(m_pads.render(painter, view, m_viewport, 1.0, ViewportRaster::kMaximumPixels,
                              square(QRect(70, 40, 60, 50), QColor(40, 200, 90))));
    }
    QList<const ViewportRaster *> rasters() const { return {&m_copper, &m_pads}; }

    QRect m_viewport = QRect(0, 0, kWidth, kHeight);
    ViewportRaster m_copper;
    ViewportRaster m_pads;
};

void CanvasCombinedRastersTest::standsInForTheRastersItCombines() {
    QImage drawn = blank();
    renderBoth(QTransform(), drawn);
    CombinedRasters combined;
    QVERIFY(!combined.shows(QStringLiteral("layer"), rasters(), m_viewport, 1.0));
    combined.combine(QStringLiteral("layer"), rasters(), QTransform(), m_viewport, 1.0);
    QVERIFY(combined.isCombining());
    // The same request again while it runs starts nothing new.
    combined.combine(QStringLiteral("layer"), rasters(), QTransform(), m_viewport, 1.0);
    combined.waitForCombining();
    QCOMPARE(combined.combineCount(), qint64(1));
    QVERIFY(combined.shows(QStringLiteral("layer"), rasters(), m_viewport, 1.0));
    // Another layer, another viewport, or one of the rasters rendered again: it shows something else.
    QVERIFY(!combined.shows(QStringLiteral("other"), rasters(), m_viewport, 1.0));
    QVERIFY(!combined.shows(QStringLiteral("layer"), rasters(), QRect(0, 0, 100, 100), 1.0));
    QImage again = blank();
    {
        QPainter painter(&again);
        QVERIFY(m_pads.render(painter, QTransform(), m_viewport, 1.0, ViewportRaster::kMaximumPixels,
                              square(QRect(70, 40, 60, 50), QColor(40, 200, 90))));
    }
    QVERIFY(!combined.shows(QStringLiteral("layer"), rasters(), m_viewport, 1.0));

    // A raster that is not exactly the picture of the view is not combined; one picture alone neither.
    CombinedRasters other;
    other.combine(QStringLiteral("layer"), rasters(), QTransform::fromScale(1.5, 1.5), m_viewport, 1.0);
    QVERIFY(!other.isCombining());
    other.combine(QStringLiteral("layer"), {&m_copper}, QTransform(), m_viewport, 1.0);
    QVERIFY(!other.isCombining());
}

void CanvasCombinedRastersTest::drawsTheRastersCarriedWithTheView() {
    const QTransform view = QTransform::fromTranslate(5, 3);
    QImage drawn = blank();
    renderBoth(view, drawn);
    CombinedRasters combined;
    combined.combine(QStringLiteral("layer"), rasters(), view, m_viewport, 1.0);
    combined.waitForCombining();

    // Under the view it was combined at, the opaque squares are where the rasters drew them.
    QImage stoodIn = blank();
    {
        QPainter painter(&stoodIn);
        QVERIFY(combined.drawStandIn(painter, view));
    }
    QCOMPARE(stoodIn, drawn);

    // Moved with the view, the picture moves along: a pan by whole pixels is the rasters moved alike.
    const QTransform panned = view * QTransform::fromTranslate(-30, 12);
    QImage expected = blank();
    {
        QPainter painter(&expected);
        QVERIFY(m_copper.drawStandIn(painter, panned, 1.0));
        QVERIFY(m_pads.drawStandIn(painter, panned, 1.0));
    }
    QImage moved = blank();
    {
        QPainter painter(&moved);
        QVERIFY(combined.drawStandIn(painter, panned));
    }
    QCOMPARE(moved, expected);
    QCOMPARE(combined.standInCount(), qint64(2));

    // Scaled with a zoom, the squares grow by the zoom's change: the copper's corner (20, 10) comes to (30, 15).
    QImage zoomed = blank();
    {
        QPainter painter(&zoomed);
        QVERIFY(combined.drawStandIn(painter, view * QTransform::fromScale(1.5, 1.5)));
    }
    QCOMPARE(zoomed.pixelColor(28, 13), QColor(Qt::black));
    QCOMPARE(zoomed.pixelColor(60, 30), QColor(200, 40, 40));
    QCOMPARE(zoomed.pixelColor(190, 100), QColor(40, 200, 90));
}

void CanvasCombinedRastersTest::coveredRasterDrawsNothingUntilRenderedAgain() {
    QImage drawn = blank();
    renderBoth(QTransform(), drawn);
    m_copper.setCovered(m_copper.image().cacheKey());
    QImage covered = blank();
    {
        QPainter painter(&covered);
        QVERIFY(m_copper.drawExactly(painter, QTransform(), m_viewport, 1.0));
    }
    QCOMPARE(covered, blank());
    // A raster rendered since is not the picture that was covered: it is drawn.
    QImage rendered = blank();
    {
        QPainter painter(&rendered);
        QVERIFY(m_copper.render(painter, QTransform(), m_viewport, 1.0, ViewportRaster::kMaximumPixels,
                                square(QRect(20, 10, 90, 60), QColor(200, 40, 40))));
    }
    QCOMPARE(rendered.pixelColor(30, 20), QColor(200, 40, 40));
    m_copper.setCovered(0);
}

QTEST_MAIN(CanvasCombinedRastersTest)
#include "test_canvas_combinedrasters.moc"
