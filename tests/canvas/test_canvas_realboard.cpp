#include "activelayerpicture.h"
#include "cadcanvas.h"
#include "cadproject.h"
#include "canvaseditorfixture.h"
#include "canvasselection.h"
#include "copperrefill.h"
#include "imagedecoding.h"
#include "projectfile.h"
#include "projectimage.h"
#include "tracepainting.h"

#include <QFile>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <QPainter>

#include <cmath>

// KiCad's video demo board as a project: one 31405 x 10869 photo at 0.01 mm per pixel under four copper layers.
class CanvasRealBoardTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void tracesAtTheirRealWidth();
    void largePhotoShownAtDisplayResolution();
    void finalPictureAsRenderedOnTheGuiThread_data();
    void finalPictureAsRenderedOnTheGuiThread();
    void restingPictureAfterTheCombinedStandIn_data();
    void restingPictureAfterTheCombinedStandIn();
    void tracesAsDrawnOneByOne_data();
    void tracesAsDrawnOneByOne();

private:
    void showTopLayer(CADCanvas &canvas);
    int topLayerIndex() const;
    int filledCadLayerIndex(const QString &side) const;

    QTemporaryDir m_folder;
    CADProject m_project;
    CADProject m_filled; // the same board with its planes filled
};

// The CAD layer of the filled board on the given side, -1 if there is none.
int CanvasRealBoardTest::filledCadLayerIndex(const QString &side) const {
    for (int i = 0; i < m_filled.layers().size(); ++i) {
        const ProjectImage &layer = m_filled.layers().at(i);
        if (layer.layerKind() == QLatin1String("CAD") && layer.gerberLayerSide() == side)
            return i;
    }
    return -1;
}

void CanvasRealBoardTest::initTestCase() {
    QVERIFY(m_folder.isValid());
    const QString packed = QStringLiteral("/work/shared/boards/video.vlm.xz");
    if (!QFile::exists(packed))
        QSKIP("The real board is not on this machine.");
    const QString path = m_folder.filePath(QStringLiteral("video.vlm"));
    QProcess xz;
    xz.setStandardOutputFile(path);
    xz.start(QStringLiteral("xz"), {QStringLiteral("-dc"), packed});
    QVERIFY(xz.waitForFinished(60000));
    QCOMPARE(xz.exitCode(), 0);
    QString error;
    QVERIFY2(readProjectFile(path, &m_project, &error), qPrintable(error));
    m_filled = m_project;
    refillCopperAreas(m_filled.layers(), m_filled.viaLinks(), &m_filled.componentInstances(), true);
}

int CanvasRealBoardTest::topLayerIndex() const {
    for (int i = 0; i < m_project.layers().size(); ++i) {
        const ProjectImage &layer = m_project.layers().at(i);
        if (layer.layerKind() == QLatin1String("CAD") && layer.gerberLayerSide() == QLatin1String("TOP"))
            return i;
    }
    return -1;
}

void CanvasRealBoardTest::showTopLayer(CADCanvas &canvas) {
    const int index = topLayerIndex();
    QVERIFY(index >= 0);
    canvas.resize(800, 600);
    canvas.setProjectData(&m_project.layers(), &m_project.viaLinks());
    canvas.setProjectPhotos(&m_project.images());
    canvas.setActiveLayer(&m_project.layers()[index]);
    const ActiveLayerPicture picture = activeLayerPicture(m_project.layers(), m_project.layers().at(index), true);
    QVERIFY(picture.hasBackground);
    QVERIFY(canvas.loadLayerPixmap(picture.bytes));
    canvas.setShowingOriginal(false);
}

void CanvasRealBoardTest::tracesAtTheirRealWidth() {
    CADCanvas canvas;
    // Read back at once, as the GUI thread strokes them: with rasters on the pool the board's traces would arrive
    // from a raster a moment later (finalPictureAsRenderedOnTheGuiThread compares the two).
    canvas.setRastersInBackground(false);
    showTopLayer(canvas);
    const ProjectImage &layer = *canvas.activeLayer();
    QCOMPARE(layer.millimetersPerPixel(), 0.01);
    // The longest horizontal trace, looked at in the middle at zoom 1.
    int chosen = -1;
    double longest = 0.0;
    for (int i = 0; i < layer.traces().size(); ++i) {
        const QPolygonF points = tracePolygon(layer.traces().at(i));
        if (points.size() == 2 && std::abs(points[0].y() - points[1].y()) < 1e-9 &&
            std::abs(points[0].x() - points[1].x()) > longest) {
            longest = std::abs(points[0].x() - points[1].x());
            chosen = i;
        }
    }
    QVERIFY(chosen >= 0 && longest > 500.0);
    const CADTrace &trace = layer.traces().at(chosen);
    const QPolygonF points = tracePolygon(trace);
    const QPointF middle = (points[0] + points[1]) / 2.0;
    canvas.setZoomAt(1.0, middle);
    const QPoint centre = canvas.viewTransform().map(middle).toPoint();
    const int expected = int(std::lround(trace.width_mm / 0.01));

    auto run = [&](const QImage &shot, const QColor &colour) {
        int top = centre.y();
        int bottom = centre.y();
        while (top > 0 && QColor(shot.pixel(centre.x(), top - 1)) == colour)
            --top;
        while (bottom + 1 < shot.height() && QColor(shot.pixel(centre.x(), bottom + 1)) == colour)
            ++bottom;
        return bottom - top + 1;
    };
    const QImage shot = canvas.grab().toImage();
    QCOMPARE(QColor(shot.pixel(centre)), QColor(layer.color()));
    QVERIFY2(std::abs(run(shot, QColor(layer.color())) - expected) <= 1, qPrintable(QString::number(expected)));

    selectByIndex(canvas, ObjectKind::Trace, chosen);
    const QImage selected = canvas.grab().toImage();
    const QColor cyan(0x39, 0xf5, 0xff);
    QCOMPARE(QColor(selected.pixel(centre)), cyan);
    QVERIFY(std::abs(run(selected, cyan) - expected) <= 1);
    // The halo shows just outside the body on both sides.
    const int half = run(selected, cyan) / 2;
    for (int side : {-1, 1}) {
        const QColor halo(selected.pixel(centre.x(), centre.y() + side * (half + 2)));
        QVERIFY2(halo.green() > 150 && halo.blue() > 150 && halo.red() < 100, qPrintable(halo.name()));
    }
}

void CanvasRealBoardTest::largePhotoShownAtDisplayResolution() {
    CADCanvas canvas;
    showTopLayer(canvas);
    QCOMPARE(canvas.layerPictureSize(), QSize(31405, 10869));
    QCOMPARE(canvas.pixmapCache().decodeCount(), 1);
    // Held reduced by a whole factor: far below the 1.3 GB of the whole picture in 32 bits.
    const QSize held = canvas.layerPixmap().size();
    QVERIFY(qint64(held.width()) * held.height() <= 25165824);
    const int reduction = (31405 + held.width() - 1) / held.width();
    QVERIFY(reduction > 1);
    QCOMPARE(held, QSize((31405 + reduction - 1) / reduction, (10869 + reduction - 1) / reduction));

    // At fit the reduced picture is sharp enough; zoomed in, the part on screen arrives at full resolution.
    canvas.grab();
    QCOMPARE(canvas.detailPicture().decodeCount(), 0);
    const QPointF at(15000.5, 5000.5);
    canvas.setZoomAt(1.0, at);
    canvas.grab();
    QCOMPARE(canvas.detailPicture().decodeCount(), 1);
    const_cast<CanvasDetailPicture &>(canvas.detailPicture()).waitForIdle();
    QCOMPARE(canvas.detailPicture().reduction(), 1);
    const QRect covered = canvas.detailPicture().rect();
    QVERIFY(covered.contains(canvas.mapToImage(QPointF(0, 0)).toPoint()));
    QVERIFY(covered.contains(canvas.mapToImage(QPointF(799, 599)).toPoint()));

    // The photo pixels under the traces match the photo itself, pixel for pixel, outside the rulers.
    canvas.setDisplayMode(0);
    const QImage shot = canvas.grab().toImage();
    const QPoint origin = canvas.viewTransform().map(QPointF(0, 0)).toPoint();
    const QRect region(-origin, QSize(800, 600));
    const QImage photo = decodeImageRegion(m_project.layers().at(1).imageData(), region);
    QCOMPARE(photo.size(), QSize(800, 600));
    int compared = 0;
    for (int y = 29; y < 600; y += 7)
        for (int x = 29; x < 800; x += 7) {
            QCOMPARE(QColor(shot.pixel(x, y)).rgb(), QColor(photo.pixel(x, y)).rgb());
            ++compared;
        }
    QVERIFY(compared > 8000);
}

void CanvasRealBoardTest::finalPictureAsRenderedOnTheGuiThread_data() {
    QTest::addColumn<QString>("side");
    QTest::addColumn<int>("view"); // 0 fit, 1 three wheel steps in, 2 zoom 1 and a pan of 37 x 23 px

    for (const char *side : {"TOP", "INNER"}) {
        QTest::addRow("%s at fit", side) << side << 0;
        QTest::addRow("%s after wheel steps", side) << side << 1;
        QTest::addRow("%s zoomed in and panned", side) << side << 2;
    }
}

// The copper, the traces, the pads and VIAs and the placed components of the real board are rendered on the thread
// pool and shown once they arrive: the picture the canvas settles on is the one rendered on the GUI thread.
void CanvasRealBoardTest::finalPictureAsRenderedOnTheGuiThread() {
    QFETCH(QString, side);
    QFETCH(int, view);

    const int index = filledCadLayerIndex(side);
    QVERIFY(index >= 0);
    ProjectImage &layer = m_filled.layers()[index];
    // The inner layer's plane is filled; the top layer carries the placed components.
    QVERIFY(side == QLatin1String("TOP") || std::any_of(layer.copperAreas().cbegin(), layer.copperAreas().cend(),
                                                        [](const CopperArea &area) { return area.fill_valid; }));
    const QByteArray picture = activeLayerPicture(m_filled.layers(), layer, true).bytes;
    CADCanvas background;
    CADCanvas direct;
    direct.setRastersInBackground(false);
    for (CADCanvas *canvas : {&background, &direct}) {
        canvas->resize(900, 600);
        canvas->setProjectData(&m_filled.layers(), &m_filled.viaLinks());
        canvas->setProjectPhotos(&m_filled.images());
        canvas->setComponentInstances(&m_filled.componentInstances());
        canvas->setActiveLayer(&layer);
        QVERIFY(canvas->loadLayerPixmap(picture));
        canvas->setShowingOriginal(false);
        canvas->setDisplayMode(1);
        canvas->fitToWindow();
        canvas->grab();
        // What is large is not rendered within the paint.
        QCOMPARE(canvas->isRenderingRasters(), canvas == &background);
        if (view == 1) {
            for (int step = 0; step < 3; ++step) {
                QWheelEvent wheel(QPointF(450, 300), canvas->mapToGlobal(QPointF(450, 300)), QPoint(), QPoint(0, 120),
                                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(canvas, &wheel);
                canvas->grab();
            }
        } else if (view == 2) {
            canvas->setZoomAt(1.0, QPointF(layer.imageWidth() / 2.0, layer.imageHeight() / 2.0));
            canvas->grab();
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(450, 300), canvas->mapToGlobal(QPointF(450, 300)),
                              Qt::MiddleButton, Qt::MiddleButton, Qt::NoModifier);
            QCoreApplication::sendEvent(canvas, &press);
            QMouseEvent move(QEvent::MouseMove, QPointF(413, 277), canvas->mapToGlobal(QPointF(413, 277)), Qt::NoButton,
                             Qt::MiddleButton, Qt::NoModifier);
            QCoreApplication::sendEvent(canvas, &move);
            canvas->grab();
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(413, 277), canvas->mapToGlobal(QPointF(413, 277)),
                                Qt::MiddleButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(canvas, &release);
        }
    }
    // The wheel and the pan make their paints interactive for a while; then the view rests.
    QTest::qWait(400);
    QVERIFY(!direct.isRenderingRasters());
    background.grab();
    // The base picture of a view at rest is rendered on the pool too; the one carried along stands in meanwhile.
    QTRY_VERIFY_WITH_TIMEOUT(!background.isRenderingRasters() && !background.backgroundCache().isRendering(), 120000);
    const QImage settled = background.grab().toImage();
    QVERIFY(!background.isRenderingRasters());
    const QImage expected = direct.grab().toImage();
    QCOMPARE(settled.size(), expected.size());
    QVERIFY(testing::largestChannelDifference(settled, expected) <= 2);
}

void CanvasRealBoardTest::restingPictureAfterTheCombinedStandIn_data() {
    QTest::addColumn<QString>("side");
    QTest::addColumn<int>("delta"); // of each wheel step; 0: a pan by whole pixels within the rasters' margin
    for (const char *side : {"TOP", "INNER"}) {
        QTest::addRow("%s wheel in", side) << side << 120;
        QTest::addRow("%s wheel out", side) << side << -120;
        QTest::addRow("%s pan", side) << side << 0;
    }
}

// While the view changes, the layer's rasters combined into one picture stand in for them; once the view rests and
// every raster of the new view has arrived, the picture is the one the rasters give drawn each by itself.
void CanvasRealBoardTest::restingPictureAfterTheCombinedStandIn() {
    QFETCH(QString, side);
    QFETCH(int, delta);
    const int index = filledCadLayerIndex(side);
    QVERIFY(index >= 0);
    ProjectImage &layer = m_filled.layers()[index];
    CADCanvas canvas;
    canvas.resize(900, 600);
    canvas.setProjectData(&m_filled.layers(), &m_filled.viaLinks());
    canvas.setProjectPhotos(&m_filled.images());
    canvas.setComponentInstances(&m_filled.componentInstances());
    canvas.setActiveLayer(&layer);
    QVERIFY(canvas.loadLayerPixmap(activeLayerPicture(m_filled.layers(), layer, true).bytes));
    canvas.setShowingOriginal(false);
    canvas.setDisplayMode(1);
    canvas.setZoomAt(delta > 0 ? 0.05 : 0.2, QPointF(layer.imageWidth() / 2.0, layer.imageHeight() / 2.0));
    // Without anything that decides otherwise, the pan is by whole pixels.
    QCOMPARE(canvas.viewTransform().dx(), std::round(canvas.viewTransform().dx()));
    canvas.grab();
    auto rest = [&canvas] {
        QTest::qWait(400);
        canvas.grab();
        QTRY_VERIFY_WITH_TIMEOUT(!canvas.isRenderingRasters() && !canvas.backgroundCache().isRendering(), 120000);
        canvas.grab();
    };
    rest();
    QTRY_VERIFY_WITH_TIMEOUT(!canvas.combinedRasters().isCombining(), 20000);
    QVERIFY(canvas.combinedRasters().combineCount() >= 1);

    QPointF at(450, 300);
    if (delta == 0) {
        QMouseEvent press(QEvent::MouseButtonPress, at, canvas.mapToGlobal(at), Qt::MiddleButton, Qt::MiddleButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &press);
    }
    for (int step = 0; step < 3; ++step) {
        if (delta == 0) {
            at -= QPointF(17.0, 9.0);
            QMouseEvent move(QEvent::MouseMove, at, canvas.mapToGlobal(at), Qt::NoButton, Qt::MiddleButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(&canvas, &move);
        } else {
            QWheelEvent wheel(at, canvas.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(&canvas, &wheel);
        }
        canvas.grab();
        QCOMPARE(canvas.combinedRasters().standInCount(), qint64(step + 1));
    }
    if (delta == 0) {
        QMouseEvent release(QEvent::MouseButtonRelease, at, canvas.mapToGlobal(at), Qt::MiddleButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &release);
    }

    // The view rests: the sharp rasters of the new view are rendered and arrive one by one; as long as any is still
    // being rendered, the combined picture goes on standing in for all of them.
    QTest::qWait(400);
    canvas.grab();
    while (canvas.isRenderingRasters()) {
        QTest::qWait(5);
        const qint64 before = canvas.combinedRasters().standInCount();
        canvas.grab();
        // Still rendering after the paint: it was when the paint began.
        if (canvas.isRenderingRasters())
            QCOMPARE(canvas.combinedRasters().standInCount(), before + 1);
    }
    rest();
    const qint64 atRest = canvas.combinedRasters().standInCount();
    const QImage settled = canvas.grab().toImage();
    QCOMPARE(canvas.combinedRasters().standInCount(), atRest);
    canvas.combinedRasters().reset();
    QCOMPARE(canvas.grab().toImage(), settled);
}

void CanvasRealBoardTest::tracesAsDrawnOneByOne_data() {
    QTest::addColumn<bool>("zoomed"); // at fit every trace is drawn; zoomed in, those near the view
    QTest::addColumn<QString>("state");
    for (const bool zoomed : {false, true}) {
        const char *view = zoomed ? "zoomed in" : "at fit";
        QTest::addRow("%s", view) << zoomed << QStringLiteral("plain");
        QTest::addRow("%s, highlight and markers", view) << zoomed << QStringLiteral("marked");
        QTest::addRow("%s, half opaque", view) << zoomed << QStringLiteral("translucent");
        QTest::addRow("%s, a trace selected", view) << zoomed << QStringLiteral("selected");
    }
}

// The canvas strokes most traces in runs from a copy of their points; the picture is the one of drawing each
// trace on its own from its own points, before and after an edit of the traces.
void CanvasRealBoardTest::tracesAsDrawnOneByOne() {
    QFETCH(bool, zoomed);
    QFETCH(QString, state);
    CADProject project = m_project;
    const int top = topLayerIndex();
    QVERIFY(top >= 0);
    ProjectImage &layer = project.layers()[top];
    // The board's segments, traces of several points made from them, and shifted copies.
    QList<CADTrace> traces = layer.traces();
    QVERIFY(traces.size() > 1000);
    for (int i = 0; i + 2 < 600; i += 3) {
        CADTrace joined = traces.at(i);
        joined.id += QStringLiteral("_joined");
        for (const int next : {i + 1, i + 2}) {
            joined.points.append(traces.at(next).points);
            joined.precise_points.append(traces.at(next).precise_points);
        }
        traces.append(joined);
    }
    for (int i = 0; i < 800; ++i) {
        CADTrace copy = traces.at(i);
        copy.id += QStringLiteral("_copy");
        copy.placement_offset_px = QPointF(41.5, 27.25);
        traces.append(copy);
    }
    layer.setTraces(traces);
    layer.setPads({});
    layer.setVias({});
    layer.setCopperAreas({});
    if (state == QLatin1String("translucent"))
        layer.setOpacity(0.5);

    CADCanvas canvas;
    // The runs the GUI thread strokes; a raster of them, rendered on the pool, is compared with these in
    // finalPictureAsRenderedOnTheGuiThread.
    canvas.setRastersInBackground(false);
    canvas.resize(800, 600);
    canvas.setProjectData(&project.layers(), &project.viaLinks());
    canvas.setProjectPhotos(&project.images());
    canvas.setActiveLayer(&layer);
    QVERIFY(canvas.loadLayerPixmap(activeLayerPicture(project.layers(), layer, true).bytes));
    canvas.setShowingOriginal(false);
    CanvasGridSettings grid = canvas.gridSettings();
    grid.visible = false;
    canvas.setGridSettings(grid);
    canvas.fitToWindow();
    if (zoomed)
        canvas.setZoomAt(0.3, QPointF(layer.imageWidth() / 2.0, layer.imageHeight() / 2.0));
    QSet<QString> highlighted;
    QSet<QString> connected;
    if (state == QLatin1String("marked")) {
        for (int i = 0; i < traces.size(); ++i) {
            if (i % 3 == 0)
                highlighted.insert(traces.at(i).id);
            if (i % 5 == 0)
                connected.insert(traces.at(i).id);
        }
        NetworkHighlightSets highlight;
        highlight[HighlightTraces] = highlighted;
        canvas.setNetworkHighlight(highlight);
        ElectricalMarkerSets markers;
        markers[ConnectedTraces] = connected;
        canvas.setElectricalMarkers(true, markers, {}, {});
    }
    int selected = -1;
    auto compare = [&] {
        const QList<CADTrace> &now = layer.traces();
        if (state == QLatin1String("selected")) {
            selected = int(now.size()) / 2;
            selectByIndex(canvas, ObjectKind::Trace, selected);
        }
        canvas.setDisplayMode(0);
        QImage expected = canvas.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        canvas.setDisplayMode(1);
        const QImage shown = canvas.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(canvas.lastTraceItemCount() == now.size(), !zoomed);

        // Each trace as an item of its own, from its own points, in list order.
        const QTransform view = canvas.viewTransform();
        const QColor layerColour(layer.color());
        const QColor cyan(0x39, 0xf5, 0xff);
        QPainter painter(&expected);
        for (int i = 0; i < now.size(); ++i) {
            const CADTrace &trace = now.at(i);
            TraceRenderItem item;
            item.width = traceWidgetWidth(trace.width_mm, layer.millimetersPerPixel(), canvas.zoom());
            item.selected = i == selected;
            const bool isHighlighted = highlighted.contains(trace.id);
            const bool isConnected = connected.contains(trace.id);
            QColor colour = isHighlighted   ? (canvas.blinkVisible() ? cyan : layerColour)
                            : item.selected ? cyan
                            : isConnected   ? layerColour.lighter(145)
                                            : layerColour;
            colour.setAlphaF(isHighlighted || isConnected ? 1.0 : layer.opacity());
            item.color = colour;
            const QPolygonF polygon = view.map(tracePolygon(trace));
            if (polygon.size() == 2 && !item.selected) {
                item.segment = true;
                item.line = QLineF(polygon.at(0), polygon.at(1));
            } else {
                item.polyline = polygon;
            }
            item.selectionPath = polygon;
            item.selectionWidth = item.width + 6.0;
            paintTraceRenderItems(painter, {item});
        }
        painter.end();
        // Outside the rulers, which are drawn over the traces.
        const QRect inside(29, 29, shown.width() - 29, shown.height() - 29);
        QCOMPARE(testing::largestChannelDifference(shown.copy(inside), expected.copy(inside)), 0);
    };
    compare();
    if (QTest::currentTestFailed())
        return;
    // An edit after a paint: a trace moved, one widened, one removed, one added.
    QList<CADTrace> edited = layer.traces();
    edited[0].placement_offset_px = QPointF(1500.0, 900.0);
    edited[edited.size() / 3].width_mm *= 3.0;
    edited.removeAt(edited.size() / 4);
    const CADTrace seventh = edited.at(7);
    edited.append(seventh);
    edited.last().id = QStringLiteral("appended");
    edited.last().points[1] += QPoint(3000, 2000);
    edited.last().precise_points.clear();
    layer.setTraces(edited);
    compare();
}

QTEST_MAIN(CanvasRealBoardTest)
#include "test_canvas_realboard.moc"
