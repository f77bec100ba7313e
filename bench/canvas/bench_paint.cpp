// How long the canvas keeps the GUI thread in one paint on the real boards. The canvas is shown (offscreen) and
// driven by the events a user makes: every paint it gets is timed, whatever asked for it (an event, the interaction
// timer, a picture or raster that arrives from a worker). For every copper layer, as the board opens and after a
// refill, with the photo under the drawing and without, at the window's first size (1500 x 900) and at 1920 x 1080,
// it reports the median of the repeats' slowest paint of each kind of step and the slowest paint over all its repeats:
// the layer shown, repaints at fit, wheel steps in, wheel steps out and a pan. The photos of video4 and video8 are past
// the program's decoding limit: their layers are shown from a dark stand-in picture of the same size (the table says
// so). Then the 20,000-trace paint against
// raw QPainter::drawLines with the same pens, at fit and on wheel steps.
//
// Run by hand: bench_canvas_paint [--board FILE.vlm.xz]... [--repeats N] [--size WxH]... [--pictures FOLDER]
// [--layer ID]... [--photo under|without] [--planes opened|filled] [--step shown|fit|wheel-in|wheel-out|pan]...
// [--no-layers] [--no-traces] [--why MS] [--busy]. Without --step it times every kind of step; without --layer every
// copper layer; without --photo each layer with the photo under the drawing and without it. Without --board it paints
// video.vlm.xz, video4.vlm.xz and video8.vlm.xz beside the repository; without --size at 1500 x 900 and 1920 x 1080;
// without --planes the planes as the board opens and after a refill. --why MS lists every paint of at least MS
// milliseconds with what the GUI thread and the other threads of the process did while it ran. --busy times every layer
// while the board is refilled and its connectivity rebuilt over and over behind it on the program's worker pool (what
// follows every edit of a board with planes).

#include "activelayerpicture.h"
#include "benchsupport.h"
#include "cadcanvas.h"
#include "cadproject.h"
#include "canvaspaintframe.h"
#include "canvaspixmapcache.h"
#include "copperareapainter.h"
#include "copperislandcache.h"
#include "copperrefill.h"
#include "electricalrebuild.h"
#include "padviapainter.h"
#include "padviarastercache.h"
#include "projectfile.h"
#include "projectimage.h"
#include "tracepainting.h"
#include "workerpool.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMap>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>
#include <QThreadPool>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int kSegments = 20000;
constexpr int kRounds = 60;
// The frame budget of one paint on the GUI thread.
constexpr double kFrameMilliseconds = 33.0;

// The time a paint takes when nothing else on the machine gets in its way: the tenth percentile of many, in
// milliseconds (the machine is shared, so the median wanders with the load).
template <typename Paint> double quickMilliseconds(const Paint &paint, int rounds = 2 * kRounds) {
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        paint();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 10];
}

// What every thread of this process had run and waited to run (runnable, not on a processor), in nanoseconds, from
// the kernel's scheduler counts.
struct ThreadClock {
    unsigned long long ran = 0;
    unsigned long long waited = 0;
};

std::map<int, ThreadClock> threadClocks() {
    std::map<int, ThreadClock> clocks;
    DIR *tasks = opendir("/proc/self/task");
    if (!tasks)
        return clocks;
    while (const dirent *entry = readdir(tasks)) {
        const int tid = std::atoi(entry->d_name);
        if (tid <= 0)
            continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/task/%d/schedstat", tid);
        if (FILE *file = std::fopen(path, "r")) {
            ThreadClock clock;
            if (std::fscanf(file, "%llu %llu", &clock.ran, &clock.waited) == 2)
                clocks[tid] = clock;
            std::fclose(file);
        }
    }
    closedir(tasks);
    return clocks;
}

std::string threadName(int tid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/comm", tid);
    std::string name;
    if (FILE *file = std::fopen(path, "r")) {
        char text[64] = {};
        if (std::fgets(text, sizeof text, file))
            name = text;
        std::fclose(file);
    }
    while (!name.empty() && (name.back() == '\n' || name.back() == ' '))
        name.pop_back();
    return name;
}

// Tasks runnable on the whole machine at this moment (the fourth field of the load average).
int runnableTasks() {
    int runnable = 0;
    if (FILE *file = std::fopen("/proc/loadavg", "r")) {
        double a = 0, b = 0, c = 0;
        if (std::fscanf(file, "%lf %lf %lf %d", &a, &b, &c, &runnable) != 4)
            runnable = 0;
        std::fclose(file);
    }
    return runnable;
}

// A paint over the threshold of --why and what else went on in the process while it ran.
struct SlowPaint {
    std::string where;
    double milliseconds = 0.0;
    double ran = 0.0;    // the GUI thread on a processor, ms
    double waited = 0.0; // the GUI thread runnable but not running, ms
    long faults = 0;     // page faults of the GUI thread (minor + major)
    long waits = 0;      // times the GUI thread slept (a lock, a wait for the pool's pieces of a fill)
    long preempted = 0;  // times it was taken off the processor
    int qtPoolBusy = 0;  // threads of Qt's pool busy as the paint began / ended
    int qtPoolBusyAfter = 0;
    int workersBusy = 0; // threads of the program's worker pool busy as the paint began / ended
    int workersBusyAfter = 0;
    int runnable = 0;                                   // runnable tasks on the machine as the paint ended
    std::vector<std::pair<double, std::string>> others; // what other threads of the process ran meanwhile, ms
};

// The canvas with every paint timed.
class TimedCanvas : public CADCanvas {
public:
    std::vector<double> paints;
    // --why: paints of at least this many milliseconds are kept with what went on around them.
    static inline double whyThreshold = 0.0;
    static inline std::string where;
    static inline std::vector<SlowPaint> slowPaints;

protected:
    void paintEvent(QPaintEvent *event) override {
        if (whyThreshold <= 0.0) {
            QElapsedTimer timer;
            timer.start();
            CADCanvas::paintEvent(event);
            paints.push_back(timer.nsecsElapsed() / 1e6);
            return;
        }
        const int gui = int(gettid());
        const std::map<int, ThreadClock> before = threadClocks();
        rusage usageBefore{};
        getrusage(RUSAGE_THREAD, &usageBefore);
        const int qtBusy = QThreadPool::globalInstance()->activeThreadCount();
        const int workersBusy = workerPool()->activeThreadCount();
        QElapsedTimer timer;
        timer.start();
        CADCanvas::paintEvent(event);
        const double elapsed = timer.nsecsElapsed() / 1e6;
        paints.push_back(elapsed);
        if (elapsed < whyThreshold)
            return;
        rusage usageAfter{};
        getrusage(RUSAGE_THREAD, &usageAfter);
        const std::map<int, ThreadClock> after = threadClocks();
        SlowPaint slow;
        slow.where = where;
        slow.milliseconds = elapsed;
        slow.qtPoolBusy = qtBusy;
        slow.qtPoolBusyAfter = QThreadPool::globalInstance()->activeThreadCount();
        slow.workersBusy = workersBusy;
        slow.workersBusyAfter = workerPool()->activeThreadCount();
        slow.runnable = runnableTasks();
        slow.faults = (usageAfter.ru_minflt - usageBefore.ru_minflt) + (usageAfter.ru_majflt - usageBefore.ru_majflt);
        slow.waits = usageAfter.ru_nvcsw - usageBefore.ru_nvcsw;
        slow.preempted = usageAfter.ru_nivcsw - usageBefore.ru_nivcsw;
        for (const auto &[tid, clock] : after) {
            const auto was = before.find(tid);
            const ThreadClock start = was == before.end() ? ThreadClock() : was->second;
            const double ran = (clock.ran - start.ran) / 1e6;
            if (tid == gui) {
                slow.ran = ran;
                slow.waited = (clock.waited - start.waited) / 1e6;
            } else if (ran >= 0.5) {
                slow.others.emplace_back(ran, threadName(tid) + "/" + std::to_string(tid));
            }
        }
        std::sort(slow.others.rbegin(), slow.others.rend());
        slowPaints.push_back(std::move(slow));
    }
};

void printSlowPaints() {
    std::printf("\nPaints of at least %.0f ms and what went on in the process meanwhile (the GUI thread: ran on a "
                "processor / waited runnable, page faults, sleeps, preemptions; pools busy at start -> end: Qt's, the "
                "workers'; runnable tasks on the machine; other threads that ran, ms):\n",
                TimedCanvas::whyThreshold);
    for (const SlowPaint &slow : TimedCanvas::slowPaints) {
        std::printf("  %-58s %6.1f ms: ran %5.1f waited %5.1f faults %5ld sleeps %4ld preempted %3ld; qt pool %d->%d "
                    "workers %d->%d; runnable %d;",
                    slow.where.c_str(), slow.milliseconds, slow.ran, slow.waited, slow.faults, slow.waits,
                    slow.preempted, slow.qtPoolBusy, slow.qtPoolBusyAfter, slow.workersBusy, slow.workersBusyAfter,
                    slow.runnable);
        double rest = 0.0;
        for (std::size_t i = 0; i < slow.others.size(); ++i) {
            if (i < 6)
                std::printf(" %s %.1f", slow.others[i].second.c_str(), slow.others[i].first);
            else
                rest += slow.others[i].first;
        }
        if (rest > 0.0)
            std::printf(" (others %.1f)", rest);
        std::printf("\n");
    }
}

// Lets the event loop run for `milliseconds`: updates, timers and results from workers are delivered.
void pump(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::msleep(1);
    } while (timer.elapsed() < milliseconds);
}

// Until the interaction timer has fired and whatever the canvas does in the background has arrived and been
// painted.
void settle() {
    pump(700);
}

void wheelStep(QWidget &widget, const QPointF &at, int delta) {
    QWheelEvent event(at, widget.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&widget, &event);
}

void mouse(QWidget &widget, QEvent::Type type, const QPointF &at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, widget.mapToGlobal(at), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

enum Step { Shown, Fit, WheelIn, WheelOut, Pan, StepCount };
const char *const kStepNames[StepCount] = {"shown", "fit", "wheel in", "wheel out", "pan"};

// Shows the picture of the layer. The program refuses to open a layer whose picture is over its decoding limit
// (video4's, 64626 x 23090): such a layer gets a dark picture of the same size here, held reduced as the canvas
// holds a large picture, so that the paints of the board can be timed. `fromStandIn` tells which was shown.
bool showLayerPicture(CADCanvas &canvas, const QByteArray &picture, bool *fromStandIn = nullptr) {
    static bool told = false;
    if (fromStandIn)
        *fromStandIn = false;
    if (canvas.loadLayerPixmap(picture))
        return true;
    QBuffer buffer;
    buffer.setData(picture);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid())
        return false;
    LayerPicture standIn;
    standIn.size = size;
    standIn.reduction = CanvasPixmapCache::displayReduction(size);
    QPixmap pixmap((size.width() + standIn.reduction - 1) / standIn.reduction,
                   (size.height() + standIn.reduction - 1) / standIn.reduction);
    pixmap.fill(QColor(24, 40, 32));
    standIn.pixmap = pixmap;
    const_cast<CanvasPixmapCache &>(canvas.pixmapCache()).insert(picture, standIn);
    if (fromStandIn)
        *fromStandIn = true;
    if (!told) {
        told = true;
        std::printf("  (the layer picture is over the program's decoding limit, which refuses to open the layer; a "
                    "dark picture of its size stands in for it here)\n");
    }
    return canvas.loadLayerPixmap(picture);
}

// The slowest paint of each kind of step on one layer in one setting: of every repeat its slowest paint; the
// slowest of those, and their median.
struct LayerTimes {
    QString board;
    QString layer;
    QString side;
    QString state;
    QSize size;
    bool photo = false;
    bool standIn = false; // the layer picture is past the decoding limit: a stand-in of its size is shown
    std::array<double, StepCount> slowest{};
    std::array<double, StepCount> median{};
    std::array<int, StepCount> paints{};
    qint64 combined = 0; // pictures of the rasters combined, and paints they stood in for
    qint64 standIns = 0;
};

// Runs one step `repeats` times from `prepare` (untimed) and keeps the slowest paint of all and the median of each
// repeat's slowest.
// --step: the kinds of step timed (all without it).
std::array<bool, StepCount> stepsTimed = {true, true, true, true, true};

template <typename Prepare, typename Act>
void timeStep(TimedCanvas &canvas, LayerTimes &times, Step step, int repeats, const Prepare &prepare, const Act &act) {
    if (!stepsTimed[step]) {
        // A step left out still leaves the layer shown for the next.
        if (step == Shown) {
            prepare();
            act();
            settle();
        }
        return;
    }
    std::vector<double> slowestOfEach;
    int count = 0;
    for (int r = 0; r < repeats; ++r) {
        prepare();
        settle();
        canvas.paints.clear();
        TimedCanvas::where = QStringLiteral("%1 %2 %3 %4x%5 %6 %7 #%8")
                                 .arg(times.board, times.layer, times.state)
                                 .arg(times.size.width())
                                 .arg(times.size.height())
                                 .arg(times.photo ? QStringLiteral("photo") : QStringLiteral("cad"),
                                      QString::fromLatin1(kStepNames[step]))
                                 .arg(r + 1)
                                 .toStdString();
        act();
        settle();
        slowestOfEach.push_back(canvas.paints.empty() ? 0.0
                                                      : *std::max_element(canvas.paints.begin(), canvas.paints.end()));
        count = std::max(count, int(canvas.paints.size()));
    }
    std::sort(slowestOfEach.begin(), slowestOfEach.end());
    times.slowest[step] = slowestOfEach.back();
    times.median[step] = slowestOfEach[slowestOfEach.size() / 2];
    times.paints[step] = count;
}

LayerTimes timeLayer(const CADProject &original, int layerIndex, bool photo, const QString &board, const QString &state,
                     const QSize &size, int repeats, const QString &pictures) {
    CADProject project = original;
    ProjectImage &layer = project.layers()[layerIndex];
    LayerTimes times;
    times.board = board;
    times.layer = layer.id();
    times.side = layer.gerberLayerSide();
    times.state = state;
    times.size = size;
    times.photo = photo;

    TimedCanvas canvas;
    canvas.resize(size);
    canvas.setProjectData(&project.layers(), &project.viaLinks());
    canvas.setProjectPhotos(&project.images());
    canvas.setComponentInstances(&project.componentInstances());
    canvas.show();
    const QByteArray picture = activeLayerPicture(project.layers(), layer, true).bytes;
    const QPointF middle(size.width() / 2.0, size.height() / 2.0);
    const QPointF layerMiddle(layer.imageWidth() / 2.0, layer.imageHeight() / 2.0);

    auto showLayer = [&] {
        canvas.setActiveLayer(&layer);
        showLayerPicture(canvas, picture, &times.standIn);
        canvas.setShowingOriginal(false);
        canvas.setDisplayMode(photo ? 1 : 2);
        canvas.fitToWindow();
    };
    auto fit = [&] { canvas.fitToWindow(); };
    auto zoomed = [&] { canvas.setZoomAt(0.5, layerMiddle); };
    // Switching away and back: the layer is shown as new.
    timeStep(
        canvas, times, Shown, repeats,
        [&] {
            canvas.setActiveLayer(nullptr);
            canvas.clearImages();
        },
        showLayer);
    timeStep(canvas, times, Fit, repeats, fit, [&] {
        for (int i = 0; i < 5; ++i) {
            canvas.update();
            pump(20);
        }
    });
    // Wheel steps a user makes in a row, about 40 ms apart.
    auto wheelSteps = [&](int delta) {
        for (int i = 0; i < 8; ++i) {
            wheelStep(canvas, middle, delta);
            pump(40);
        }
    };
    timeStep(canvas, times, WheelIn, repeats, fit, [&] { wheelSteps(120); });
    timeStep(canvas, times, WheelOut, repeats, zoomed, [&] { wheelSteps(-120); });
    // A drag with the middle button, 400 px across and 250 px down, zoomed in.
    timeStep(canvas, times, Pan, repeats, zoomed, [&] {
        QPointF at = middle;
        mouse(canvas, QEvent::MouseButtonPress, at, Qt::MiddleButton, Qt::MiddleButton);
        for (int i = 0; i < 10; ++i) {
            at -= QPointF(40.0, 25.0);
            mouse(canvas, QEvent::MouseMove, at, Qt::NoButton, Qt::MiddleButton);
            pump(20);
        }
        mouse(canvas, QEvent::MouseButtonRelease, at, Qt::MiddleButton, Qt::NoButton);
    });

    times.combined = canvas.combinedRasters().combineCount();
    times.standIns = canvas.combinedRasters().standInCount();
    if (!pictures.isEmpty()) {
        const QString stem = QStringLiteral("%1_%2_%3_%4_%5x%6")
                                 .arg(board, layer.id(), state, photo ? QStringLiteral("photo") : QStringLiteral("cad"))
                                 .arg(size.width())
                                 .arg(size.height());
        // The pictures show the view at rest with everything rendered behind it arrived, however busy the machine.
        auto rested = [&] {
            settle();
            QElapsedTimer waited;
            waited.start();
            while (waited.elapsed() < 20000 &&
                   (canvas.backgroundCache().isRendering() || canvas.copperRasterCache().isRendering() ||
                    canvas.padViaRasterCache().isRendering() || canvas.componentRasterCache().isRendering()))
                pump(50);
            pump(1500);
        };
        fit();
        rested();
        canvas.grab().save(QDir(pictures).filePath(stem + QStringLiteral("_fit.png")));
        zoomed();
        rested();
        canvas.grab().save(QDir(pictures).filePath(stem + QStringLiteral("_zoom05.png")));
    }
    return times;
}

// --busy: while a layer is timed, the board's planes are refilled and its connectivity rebuilt over and over on the
// program's worker pool, as after each edit of a board with planes the refill and the connectivity run behind the
// window.
class BusyRefills {
public:
    explicit BusyRefills(const CADProject *project) {
        if (!project)
            return;
        m_running = QtConcurrent::run(workerPool(), [this, board = *project] {
            while (!m_stop) {
                CADProject copy = board;
                refillCopperAreas(copy.layers(), copy.viaLinks(), &copy.componentInstances(), true);
                Electrical::rebuildAll(copy, &m_stop);
                ++m_refills;
            }
        });
    }
    ~BusyRefills() {
        m_stop = true;
        m_running.waitForFinished();
    }
    BusyRefills(const BusyRefills &) = delete;
    BusyRefills &operator=(const BusyRefills &) = delete;
    int refills() const { return m_refills; }

private:
    std::atomic_bool m_stop = false;
    std::atomic_int m_refills = 0;
    QFuture<void> m_running;
};

bool isCopperLayer(const ProjectImage &layer) {
    return layer.layerKind() == QLatin1String("CAD") && layer.gerberLayerType() == QLatin1String("COPPER");
}

// What the copper and the pads and VIAs of a layer cost when they are rendered afresh (a new view): painted
// directly at fit, tenth percentile.
void printRenderCosts(const CADProject &original, int layerIndex) {
    CADProject project = original;
    ProjectImage &layer = project.layers()[layerIndex];
    CADCanvas canvas;
    canvas.resize(1500, 900);
    canvas.setProjectData(&project.layers(), &project.viaLinks());
    canvas.setProjectPhotos(&project.images());
    canvas.setActiveLayer(&layer);
    showLayerPicture(canvas, activeLayerPicture(project.layers(), layer, true).bytes);
    canvas.setShowingOriginal(false);
    canvas.fitToWindow();
    QImage target(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    CanvasPaintFrame frame;
    frame.layer = &layer;
    frame.view = canvas.viewTransform();
    frame.zoom = canvas.zoom();
    frame.widgetRect = canvas.rect();
    frame.paintRect = canvas.rect();
    frame.layerImageRect = canvas.layerImageRect();
    const double padsVias = quickMilliseconds(
        [&] {
            QPainter painter(&target);
            PadViaRasterCache cache;
            cache.paint(painter, layer, frame, CanvasObjectMarks(), nullptr, false, ViewportRaster::kMaximumPixels);
        },
        20);
    CopperIslandCache islands;
    const double copper =
        layer.copperAreas().isEmpty()
            ? 0.0
            : quickMilliseconds(
                  [&] {
                      QPainter painter(&target);
                      paintCopperScene(painter, buildCopperPaintScene(layer, frame, CanvasObjectMarks(),
                                                                      canvas.layerEditor(), islands));
                  },
                  10);
    std::printf("    %-14s %-6s %5lld traces %5lld VIAs %5lld pads %2lld areas: pads and VIAs into a new raster "
                "%6.1f ms, copper painted directly %6.1f ms\n",
                qPrintable(layer.id()), qPrintable(layer.gerberLayerSide()),
                static_cast<long long>(layer.traces().size()), static_cast<long long>(layer.vias().size()),
                static_cast<long long>(layer.pads().size()), static_cast<long long>(layer.copperAreas().size()),
                padsVias, copper);
}

void timeBoardLayers(const CADProject &project, const QString &board, const QString &state, const QList<QSize> &sizes,
                     int repeats, const QString &pictures, const QStringList &only, const QList<bool> &photos, bool busy,
                     QList<LayerTimes> &all) {
    std::printf("\n%s, %s: what a fresh render costs at fit (tenth percentile)\n", qPrintable(board),
                qPrintable(state));
    auto timed = [&](const ProjectImage &layer) {
        return isCopperLayer(layer) && (only.isEmpty() || only.contains(layer.id()));
    };
    for (int i = 0; i < project.layers().size(); ++i) {
        if (timed(project.layers().at(i)))
            printRenderCosts(project, i);
    }
    for (int i = 0; i < project.layers().size(); ++i) {
        if (!timed(project.layers().at(i)))
            continue;
        for (const QSize &size : sizes) {
            for (const bool photo : photos) {
                int refills = 0;
                {
                    const BusyRefills background(busy ? &project : nullptr);
                    all.append(timeLayer(project, i, photo, board, state, size, repeats, pictures));
                    refills = background.refills();
                }
                const LayerTimes &times = all.last();
                std::printf("  %-14s %-6s %-7s %4dx%-4d %-8s", qPrintable(times.layer), qPrintable(times.side),
                            qPrintable(times.state), size.width(), size.height(),
                            !times.photo    ? "cad"
                            : times.standIn ? "stand-in"
                                            : "photo");
                for (int step = 0; step < StepCount; ++step)
                    std::printf("  %s %5.1f / %5.1f ms (%2d)", kStepNames[step], times.median[step],
                                times.slowest[step], times.paints[step]);
                std::printf("  (rasters combined %lld times, standing in for %lld paints)",
                            static_cast<long long>(times.combined), static_cast<long long>(times.standIns));
                if (busy)
                    std::printf("  (%d refills and rebuilds behind)", refills);
                std::printf("\n");
                std::fflush(stdout);
            }
        }
    }
}

void printSummary(const QList<LayerTimes> &all) {
    std::printf("\nSlowest paint on the GUI thread, ms: the median of the repeats' slowest / the slowest of all "
                "repeats (budget %.0f ms); photo \"stand-in\": the photo is past the decoding limit and a dark picture "
                "of its size is shown in its place\n",
                kFrameMilliseconds);
    std::printf("%-8s %-14s %-6s %-7s %-9s %-8s", "board", "layer", "side", "planes", "size", "photo");
    for (int step = 0; step < StepCount; ++step)
        std::printf(" %13s", kStepNames[step]);
    std::printf("\n");
    for (const LayerTimes &times : all) {
        std::printf("%-8s %-14s %-6s %-7s %4dx%-4d %-8s", qPrintable(times.board), qPrintable(times.layer),
                    qPrintable(times.side), qPrintable(times.state), times.size.width(), times.size.height(),
                    !times.photo    ? "no"
                    : times.standIn ? "stand-in"
                                    : "yes");
        for (int step = 0; step < StepCount; ++step)
            std::printf(" %5.1f / %5.1f", times.median[step], times.slowest[step]);
        std::printf("\n");
    }
    std::printf("\nper layer (all settings and steps):\n");
    QMap<QString, double> perLayer;
    for (const LayerTimes &times : all) {
        const QString key = times.board + QLatin1Char(' ') + times.layer + QLatin1Char(' ') + times.side;
        for (int step = 0; step < StepCount; ++step)
            perLayer[key] = std::max(perLayer.value(key), times.slowest[step]);
    }
    for (auto it = perLayer.cbegin(); it != perLayer.cend(); ++it)
        std::printf("  %-40s %7.1f ms%s\n", qPrintable(it.key()), it.value(),
                    it.value() > kFrameMilliseconds ? "  over budget" : "");
    std::printf("per kind of step (all layers):\n");
    for (int step = 0; step < StepCount; ++step) {
        double slowest = 0.0;
        for (const LayerTimes &times : all)
            slowest = std::max(slowest, times.slowest[step]);
        std::printf("  %-12s %7.1f ms%s\n", kStepNames[step], slowest,
                    slowest > kFrameMilliseconds ? "  over budget" : "");
    }
    QMap<QString, double> perSize;
    for (const LayerTimes &times : all) {
        const QString key = QStringLiteral("%1 x %2").arg(times.size.width()).arg(times.size.height());
        for (int step = 0; step < StepCount; ++step)
            perSize[key] = std::max(perSize.value(key), times.slowest[step]);
    }
    std::printf("per size (all layers and steps):\n");
    for (auto it = perSize.cbegin(); it != perSize.cend(); ++it)
        std::printf("  %-12s %7.1f ms%s\n", qPrintable(it.key()), it.value(),
                    it.value() > kFrameMilliseconds ? "  over budget" : "");
    for (const char *planes : {"opened", "filled"}) {
        for (const bool photo : {true, false}) {
            double slowest = 0.0;
            for (const LayerTimes &times : all) {
                if (times.state == QLatin1String(planes) && times.photo == photo) {
                    for (int step = 0; step < StepCount; ++step)
                        slowest = std::max(slowest, times.slowest[step]);
                }
            }
            std::printf("  planes %-6s %-17s %7.1f ms%s\n", planes, photo ? "photo under" : "without the photo",
                        slowest, slowest > kFrameMilliseconds ? "  over budget" : "");
        }
    }
}

// The trace paint: every copper trace of the board on its top layer, then shifted copies among them, up to 20,000
// segments (the board's own first, cut at 20,000), on a layer that holds nothing else.
void timeTraces(const CADProject &original, const QString &board) {
    CADProject project = original;
    int top = -1;
    QList<CADTrace> traces;
    qsizetype segments = 0;
    auto segmentsOf = [](const CADTrace &trace) { return std::max<qsizetype>(0, trace.points.size() - 1); };
    for (int i = 0; i < project.layers().size(); ++i) {
        const ProjectImage &layer = project.layers().at(i);
        if (!isCopperLayer(layer))
            continue;
        if (layer.gerberLayerSide() == QLatin1String("TOP"))
            top = i;
        for (const CADTrace &trace : layer.traces()) {
            if (segments + segmentsOf(trace) > kSegments)
                break;
            segments += segmentsOf(trace);
            traces.append(trace);
        }
    }
    if (top < 0 || traces.isEmpty())
        return;
    const QList<CADTrace> board0 = traces;
    const QPointF shifts[] = {QPointF(41, 27), QPointF(-33, 52), QPointF(67, -19)};
    for (int copy = 0; segments < kSegments; ++copy) {
        for (CADTrace trace : board0) {
            if (segments + segmentsOf(trace) > kSegments)
                break;
            trace.id += QStringLiteral("_copy%1").arg(copy);
            trace.placement_offset_px = shifts[copy % 3];
            segments += segmentsOf(trace);
            traces.append(trace);
        }
        if (segments + 1 > kSegments)
            break;
    }
    ProjectImage &layer = project.layers()[top];
    layer.setTraces(traces);
    layer.setPads({});
    layer.setVias({});
    layer.setCopperAreas({});

    CADCanvas canvas;
    canvas.resize(1500, 900);
    canvas.setProjectData(&project.layers(), &project.viaLinks());
    canvas.setProjectPhotos(&project.images());
    canvas.setActiveLayer(&layer);
    if (!showLayerPicture(canvas, activeLayerPicture(project.layers(), layer, true).bytes)) {
        std::printf("\n%s: the picture of the top copper layer cannot be shown; no trace paint\n", qPrintable(board));
        return;
    }
    canvas.setShowingOriginal(false);
    canvas.setDisplayMode(1);
    // The trace pass alone: the grid, drawn with the CAD objects only, is not part of it.
    CanvasGridSettings grid = canvas.gridSettings();
    grid.visible = false;
    canvas.setGridSettings(grid);
    canvas.fitToWindow();

    QImage target(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    auto render = [&] { canvas.render(&target); };
    // The raw reference: the same segments in widget coordinates, one drawLines per pen.
    auto raw = [&] {
        const QTransform view = canvas.viewTransform();
        const double scale = layer.millimetersPerPixel();
        QMap<double, std::vector<QLineF>> byWidth;
        for (const CADTrace &trace : std::as_const(traces)) {
            const QPolygonF points = view.map(tracePolygon(trace));
            std::vector<QLineF> &lines = byWidth[traceWidgetWidth(trace.width_mm, scale, canvas.zoom())];
            for (int k = 0; k + 1 < points.size(); ++k)
                lines.emplace_back(points[k], points[k + 1]);
        }
        QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
        const QColor colour(layer.color());
        return quickMilliseconds([&] {
            QPainter painter(&image);
            for (auto it = byWidth.cbegin(); it != byWidth.cend(); ++it) {
                painter.setPen(QPen(colour, it.key(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                painter.drawLines(it.value().data(), int(it.value().size()));
            }
        });
    };
    // The trace stage: the whole paint less the same paint with the picture alone.
    auto stage = [&](const std::function<void()> &before) {
        canvas.setDisplayMode(1);
        render();
        const double with = quickMilliseconds([&] {
            before();
            render();
        });
        canvas.setDisplayMode(0);
        render();
        const double without = quickMilliseconds([&] {
            before();
            render();
        });
        canvas.setDisplayMode(1);
        return std::pair(with, without);
    };

    std::printf("\n%s: %lld trace segments (%lld traces) on the top copper layer alone, 1500 x 900\n",
                qPrintable(board), static_cast<long long>(segments), static_cast<long long>(traces.size()));
    const auto [fitWith, fitWithout] = stage([] {});
    const double fitRaw = raw();
    std::printf("  at fit (zoom %.4f):  whole paint %7.2f ms, picture only %7.2f ms, traces %7.2f ms, raw drawLines "
                "%7.2f ms: traces / raw %5.2f\n",
                canvas.zoom(), fitWith, fitWithout, fitWith - fitWithout, fitRaw, (fitWith - fitWithout) / fitRaw);
    // Wheel steps between 0.1 and 0.115 at the board's middle: a new view every paint.
    const QPointF middle(layer.imageWidth() / 2.0, layer.imageHeight() / 2.0);
    canvas.setZoomAt(0.1, middle);
    const double rawLow = raw();
    canvas.setZoomAt(0.115, middle);
    const double rawHigh = raw();
    int step = 0;
    const auto [wheelWith, wheelWithout] = stage([&] { canvas.setZoomAt(++step % 2 == 0 ? 0.1 : 0.115, middle); });
    const double wheelRaw = (rawLow + rawHigh) / 2.0;
    std::printf("  wheel steps 0.1 / 0.115: whole paint %7.2f ms, picture only %7.2f ms, traces %7.2f ms, raw "
                "drawLines %7.2f ms: traces / raw %5.2f\n",
                wheelWith, wheelWithout, wheelWith - wheelWithout, wheelRaw, (wheelWith - wheelWithout) / wheelRaw);
    canvas.setZoomAt(2.0, middle);
    render();
    const double zoomed = quickMilliseconds(render);
    std::printf("  zoom 2 in the middle: whole paint %7.2f ms (%d trace items)\n", zoomed, canvas.lastTraceItemCount());
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QStringList args = application.arguments().mid(1);
    QStringList boards;
    QString pictures;
    int repeats = 3;
    QList<QSize> sizes;
    QStringList only;
    QList<bool> photos = {true, false};
    bool layers = true;
    bool tracesToo = true;
    bool busy = false;
    bool stepsChosen = false;
    QString planes;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (arg == QLatin1String("--board") && i + 1 < args.size())
            boards.append(args.at(++i));
        else if (arg == QLatin1String("--pictures") && i + 1 < args.size())
            pictures = args.at(++i);
        else if (arg == QLatin1String("--repeats") && i + 1 < args.size())
            repeats = std::max(1, args.at(++i).toInt());
        else if (arg == QLatin1String("--size") && i + 1 < args.size()) {
            const QStringList wh = args.at(++i).split(QLatin1Char('x'));
            if (wh.size() == 2 && wh.at(0).toInt() > 0 && wh.at(1).toInt() > 0)
                sizes.append(QSize(wh.at(0).toInt(), wh.at(1).toInt()));
        } else if (arg == QLatin1String("--layer") && i + 1 < args.size())
            only.append(args.at(++i));
        else if (arg == QLatin1String("--photo") && i + 1 < args.size() &&
                 (args.at(i + 1) == QLatin1String("under") || args.at(i + 1) == QLatin1String("without")))
            photos = {args.at(++i) == QLatin1String("under")};
        else if (arg == QLatin1String("--planes") && i + 1 < args.size())
            planes = args.at(++i);
        else if (arg == QLatin1String("--no-layers"))
            layers = false;
        else if (arg == QLatin1String("--no-traces"))
            tracesToo = false;
        else if (arg == QLatin1String("--busy"))
            busy = true;
        else if (arg == QLatin1String("--step") && i + 1 < args.size()) {
            const QString name = args.at(++i);
            if (!stepsChosen)
                stepsTimed.fill(false);
            stepsChosen = true;
            bool known = false;
            for (int step = 0; step < StepCount; ++step) {
                if (name == QString::fromLatin1(kStepNames[step]).replace(QLatin1Char(' '), QLatin1Char('-'))) {
                    stepsTimed[step] = true;
                    known = true;
                }
            }
            if (!known) {
                std::fprintf(stderr, "unknown step %s (shown, fit, wheel-in, wheel-out, pan)\n", qPrintable(name));
                return 2;
            }
        } else if (arg == QLatin1String("--why") && i + 1 < args.size())
            TimedCanvas::whyThreshold = std::max(0.0, args.at(++i).toDouble());
        else {
            std::fprintf(stderr, "usage: bench_canvas_paint [--board FILE.vlm.xz]... [--repeats N] [--size WxH]... "
                                 "[--pictures FOLDER] [--layer ID]... [--photo under|without] [--planes opened|filled] "
                                 "[--step KIND]... "
                                 "[--no-layers] [--no-traces] [--why MS] [--busy]\n");
            return 2;
        }
    }
    if (sizes.isEmpty())
        sizes = {QSize(1500, 900), QSize(1920, 1080)};
    if (boards.isEmpty()) {
        const QDir folder = QFileInfo(QStringLiteral(VELMORA_VIDEO_BOARD)).absoluteDir();
        boards = {folder.filePath(QStringLiteral("video.vlm.xz")), folder.filePath(QStringLiteral("video4.vlm.xz")),
                  folder.filePath(QStringLiteral("video8.vlm.xz"))};
    }

    std::printf("load before: %s\n", qPrintable(machineLoad()));
    // The window has drawn text long before a layer is shown: the fonts are ready, as they are here.
    {
        QImage warm(64, 32, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&warm);
        painter.drawText(QPointF(2.0, 20.0), QStringLiteral("0 mm 10 20"));
    }
    QList<LayerTimes> all;
    for (const QString &packed : std::as_const(boards)) {
        QTemporaryDir folder;
        const QString path = unpackRealBoard(folder, packed);
        if (path.isEmpty())
            return 1;
        CADProject project;
        QString error;
        if (!readProjectFile(path, &project, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        const QString board = QFileInfo(packed).fileName().section(QLatin1Char('.'), 0, 0);
        if (tracesToo)
            timeTraces(project, board);
        if (!layers)
            continue;
        if (planes != QLatin1String("filled"))
            timeBoardLayers(project, board, QStringLiteral("opened"), sizes, repeats, pictures, only, photos, busy, all);
        if (planes == QLatin1String("opened"))
            continue;
        QElapsedTimer refill;
        refill.start();
        const QString problems =
            refillCopperAreas(project.layers(), project.viaLinks(), &project.componentInstances(), true);
        std::printf("\n%s refill: %.0f ms%s%s\n", qPrintable(board), refill.nsecsElapsed() / 1e6,
                    problems.isEmpty() ? "" : ", ", qPrintable(problems));
        timeBoardLayers(project, board, QStringLiteral("filled"), sizes, repeats, pictures, only, photos, busy, all);
    }
    if (!all.isEmpty())
        printSummary(all);
    if (TimedCanvas::whyThreshold > 0.0)
        printSlowPaints();
    std::printf("load after: %s\n", qPrintable(machineLoad()));
    return 0;
}
